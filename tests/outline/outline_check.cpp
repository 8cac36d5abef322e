// Checks of the outline fonts that need a rasterizer or an image reader:
//
//   outline_check iou FONT GLYPHFILE METRICFILE MIN [--near N]
//     FreeType renders every glyph of FONT at the glyph file's resolution, loaded as FreeType
//     loads glyphs by default (its CFF renderer keeps the fractions of the coordinates only
//     so, and only below 2000 pixels to the em) and drawn in black and white; per glyph, the
//     pixels it sets are compared with the glyph file's as intersection over union, or with
//     --near N as the share of the pixels either sets that the other sets within N pixels.
//     Prints each glyph's figure, the least, and the black pixels of both in all; fails when a
//     glyph is missing from the font, the least figure is below MIN or the black pixels differ
//     by more than 15%.
//   outline_check ink PNG BOXES
//     Every box of the file BOXES (lines "box X Y WIDTH HEIGHT" in pixels, as the specimen page
//     reports its samples of text) that lies inside the screenshot PNG holds dark pixels;
//     fails when one is blank or when fewer than five boxes lie inside.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "outline_font.h"
#include "zvread.h"

namespace {

// The black pixels of the whole font, FreeType's against the glyph file's, may differ by this
// share: the agreement within a pixel alone would let every stroke grow by a pixel.
constexpr double INK_TOLERANCE = 0.15;
// A pixel of the screenshot darker than this grey level (of 255) is ink: the page sets its
// comparison samples in mid grey.
constexpr int INK_LEVEL = 200;

bool load(const std::string& path, zvread::Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// How far the glyph file's pixels and FreeType's bitmap of the same glyph (its top left corner
// at (left, top)) agree: of the pixels that either sets, the share that both set. With `near`
// above 0, a pixel set by one counts as agreeing when the other sets a pixel at most `near`
// pixels away (across, up or diagonally); with 0 this is the intersection over union.
double agreement(const zvread::Bitmap& ours, const FT_Bitmap& ft, int left, int top, int near, int64_t& ink_ours,
                 int64_t& ink_ft) {
  auto ft_at = [&](int32_t x, int32_t y) {
    const int i = x - left, j = top - 1 - y;  // FreeType's row j covers [top - j - 1, top - j]
    if (i < 0 || j < 0 || i >= static_cast<int>(ft.width) || j >= static_cast<int>(ft.rows)) return false;
    return (ft.buffer[j * ft.pitch + i / 8] & (0x80 >> (i % 8))) != 0;
  };
  const int32_t x0 = std::min(ours.left, left) - near, x1 = std::max(ours.left + ours.width, left + static_cast<int>(ft.width)) + near;
  const int32_t y0 = std::min(ours.top - ours.height + 1, top - static_cast<int>(ft.rows)) - near;
  const int32_t y1 = std::max(ours.top + 1, top) + near;
  const size_t w = static_cast<size_t>(x1 - x0), h = static_cast<size_t>(y1 - y0);
  std::vector<uint8_t> a(w * h), b(w * h);
  for (size_t j = 0; j < h; ++j)
    for (size_t i = 0; i < w; ++i) {
      const int32_t x = x0 + static_cast<int32_t>(i), y = y0 + static_cast<int32_t>(j);
      a[j * w + i] = ours.width > 0 && ours.at(x, y);
      b[j * w + i] = ft_at(x, y);
    }
  // the pixels within `near` of a set pixel, by a square dilation
  auto dilated = [&](const std::vector<uint8_t>& m) {
    std::vector<uint8_t> d(m);
    for (int step = 0; step < near; ++step) {
      std::vector<uint8_t> e(d);
      for (size_t j = 1; j + 1 < h; ++j)
        for (size_t i = 1; i + 1 < w; ++i)
          if (!e[j * w + i])
            for (int dj = -1; dj <= 1 && !e[j * w + i]; ++dj)
              for (int di = -1; di <= 1; ++di)
                if (d[(j + static_cast<size_t>(dj)) * w + i + static_cast<size_t>(di)]) e[j * w + i] = 1;
      d.swap(e);
    }
    return d;
  };
  const std::vector<uint8_t> near_a = dilated(a), near_b = dilated(b);
  int64_t agree = 0, either = 0;
  for (size_t k = 0; k < w * h; ++k) {
    ink_ours += a[k], ink_ft += b[k];
    if (!a[k] && !b[k]) continue;
    ++either;
    agree += (!a[k] || near_b[k]) && (!b[k] || near_a[k]);
  }
  return either == 0 ? 1.0 : static_cast<double>(agree) / static_cast<double>(either);
}

int check_iou(const std::string& font, const std::string& glyph_path, const std::string& metric_path, double min,
              int near) {
  zvread::Bytes gb, mb;
  if (!load(glyph_path, gb) || !load(metric_path, mb)) {
    std::fprintf(stderr, "cannot read %s or %s\n", glyph_path.c_str(), metric_path.c_str());
    return 2;
  }
  const zvread::GlyphFile g = zvread::read_glyph_file(gb);
  const zvread::MetricFile m = zvread::read_metric_file(mb);
  const std::vector<zvread::PairRule> rules = zvread::pair_rules(m);
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, font.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "FreeType cannot open %s\n", font.c_str());
    return 2;
  }
  const double design = g.design_size / 1048576.0;
  const double ppem_x = design * g.h_ppp / 65536.0, ppem_y = design * g.v_ppp / 65536.0;
  FT_Set_Char_Size(face, std::lround(ppem_x * 64), std::lround(ppem_y * 64), 72, 72);
  std::printf("%s at %.4f pixels to the em against %s\n", font.c_str(), ppem_x, glyph_path.c_str());
  double least = 1;
  std::string least_name;
  int64_t ink_ours = 0, ink_ft = 0;
  int failed = 0, count = 0;
  for (const zvread::Locator& l : g.locators) {
    const zvread::GlyphRecord* rec = nullptr;
    for (const zvread::GlyphRecord& r : g.glyphs)
      if (r.start == l.pointer) rec = &r;
    if (!rec) continue;
    const zvread::GlyphName name = zvread::glyph_name(l.code, rules);
    FT_UInt index = name.unicode >= 0 ? FT_Get_Char_Index(face, static_cast<FT_ULong>(name.unicode)) : 0;
    if (index == 0) index = FT_Get_Name_Index(face, name.name.c_str());
    if (index == 0) {
      std::printf("glyph %d (%s): not in the font\n", l.code, name.name.c_str());
      ++failed;
      continue;
    }
    zvread::Bitmap ours;
    std::string why;
    if (!zvread::render_glyph(*rec, ours, why) ||
        FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) {
      std::printf("glyph %d (%s): cannot be rendered %s\n", l.code, name.name.c_str(), why.c_str());
      ++failed;
      continue;
    }
    const FT_GlyphSlot slot = face->glyph;
    int64_t ignored = 0;
    const double v = agreement(ours, slot->bitmap, slot->bitmap_left, slot->bitmap_top, near, ink_ours, ink_ft);
    const double exact = near == 0 ? v : agreement(ours, slot->bitmap, slot->bitmap_left, slot->bitmap_top, 0, ignored, ignored);
    std::printf("glyph %d (%s): %.4f", l.code, name.name.c_str(), v);
    if (near > 0) std::printf(" (intersection over union %.4f)", exact);
    std::printf("\n");
    ++count;
    if (v < least || least_name.empty()) least = std::min(least, v), least_name = name.name;
  }
  const double ink = ink_ours > 0 ? static_cast<double>(ink_ft) / static_cast<double>(ink_ours) : 0;
  std::printf("black pixels: FreeType %lld, the glyph file %lld (ratio %.4f, required within %.2f of 1)\n",
              static_cast<long long>(ink_ft), static_cast<long long>(ink_ours), ink, INK_TOLERANCE);
  std::printf("%d glyphs; the least agreement %.4f (%s), required %.4f\n", count, least, least_name.c_str(), min);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return failed > 0 || count == 0 || least < min || std::fabs(ink - 1) > INK_TOLERANCE ? 1 : 0;
}

int check_ink(const std::string& png_path, const std::string& boxes_path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, png_path.c_str())) {
    std::fprintf(stderr, "cannot read %s: %s\n", png_path.c_str(), img.message);
    return 2;
  }
  img.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
    std::fprintf(stderr, "cannot decode %s: %s\n", png_path.c_str(), img.message);
    return 2;
  }
  std::ifstream in(boxes_path);
  std::string line;
  int inside = 0, blank = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string word;
    double x, y, w, h;
    if (!(ls >> word >> x >> y >> w >> h) || word != "box") continue;
    const long x0 = std::lround(x), y0 = std::lround(y), x1 = std::lround(x + w), y1 = std::lround(y + h);
    if (x0 < 0 || y0 < 0 || x1 > static_cast<long>(img.width) || y1 > static_cast<long>(img.height) || w < 1 || h < 1) continue;
    ++inside;
    long dark = 0;
    for (long yy = y0; yy < y1; ++yy)
      for (long xx = x0; xx < x1; ++xx) dark += px[static_cast<size_t>(yy) * img.width + static_cast<size_t>(xx)] < INK_LEVEL;
    if (dark == 0) {
      std::printf("blank: %s\n", line.c_str());
      ++blank;
    }
  }
  std::printf("%d boxes of text inside the %ux%u screenshot, %d of them blank\n", inside, img.width, img.height, blank);
  return inside >= 5 && blank == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "iou" && argc == 6) return check_iou(argv[2], argv[3], argv[4], std::atof(argv[5]), 0);
  if (cmd == "iou" && argc == 8 && std::string(argv[6]) == "--near")
    return check_iou(argv[2], argv[3], argv[4], std::atof(argv[5]), std::atoi(argv[7]));
  if (cmd == "ink" && argc == 4) return check_ink(argv[2], argv[3]);
  std::fputs("usage: outline_check iou FONT GLYPHFILE METRICFILE MIN | ink PNG BOXES\n", stderr);
  return 2;
}

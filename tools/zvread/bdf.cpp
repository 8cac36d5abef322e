// BDF export and checking. A BDF font (version 2.1) is plain text: a header with the font's
// name, size and bounding box, then per glyph
//
//   STARTCHAR name / ENCODING code / SWIDTH w 0 / DWIDTH w 0 / BBX w h xoff yoff / BITMAP /
//   h lines of hexadecimal rows (each row padded to whole bytes, leftmost pixel = high bit) /
//   ENDCHAR
//
// and ENDFONT. SWIDTH is the width in 1/1000 of the point size (taken from the metric file
// when one is given, else from the glyph file's locator); DWIDTH is the escapement in pixels.
// The bounding box of each glyph is its tight box of black pixels (an empty glyph: 0 0 0 0).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "zvread.h"

namespace zvread {

namespace {

struct Box {
  int64_t x0, x1, y0, y1;  // black pixels in [x0, x1) x [y0, y1); empty when x0 >= x1
};

Box tight_box(const Bitmap& bm) {
  Box b{INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
  for (int32_t j = 0; j < bm.height; ++j)
    for (int32_t i = 0; i < bm.width; ++i)
      if (bm.pixels[static_cast<size_t>(j) * static_cast<size_t>(bm.width) + static_cast<size_t>(i)]) {
        const int64_t x = int64_t{bm.left} + i, y = int64_t{bm.top} - j;
        b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x + 1);
        b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y + 1);
      }
  if (b.x0 > b.x1) b = Box{0, 0, 0, 0};
  return b;
}

long rounded(double v) { return std::lround(v); }

}  // namespace

std::string export_bdf(const GlyphFile& g, const MetricFile* m, const std::string& name) {
  const double design = g.design_size / 1048576.0;
  const double hppp = g.h_ppp / 65536.0, vppp = g.v_ppp / 65536.0;
  const long xres = rounded(hppp * 72.27), yres = rounded(vppp * 72.27);
  const long pixel_size = rounded(design * vppp);
  struct Out {
    int32_t code;
    Bitmap bm;
    Box box;
    long swidth, dwidth;
  };
  std::vector<Out> glyphs;
  int64_t budget = 4 * BITMAP_PIXEL_LIMIT;  // pixels rendered in all; a damaged file stops early
  // the last glyph shipped with a code is the one the postamble points at
  for (const Locator& l : g.locators) {
    const GlyphRecord* r = nullptr;
    for (const GlyphRecord& x : g.glyphs)
      if (x.start == l.pointer) r = &x;
    if (!r) continue;
    budget -= (int64_t{r->max_col} - r->min_col + 1) * (int64_t{r->max_row} - r->min_row + 1);
    if (budget < 0) break;
    Out o{l.code, {}, {}, 0, 0};
    std::string why;
    if (!render_glyph(*r, o.bm, why)) continue;
    o.box = tight_box(o.bm);
    const int32_t w = m && m->glyph(l.code) ? m->width_of(l.code) : l.width;
    o.swidth = rounded(w / 1048576.0 * 1000.0);
    o.dwidth = rounded(l.dx / 65536.0);
    glyphs.push_back(std::move(o));
  }
  Box all{0, 0, 0, 0};
  bool first = true;
  for (const Out& o : glyphs) {
    if (o.box.x0 >= o.box.x1) continue;
    if (first) all = o.box, first = false;
    all.x0 = std::min(all.x0, o.box.x0), all.x1 = std::max(all.x1, o.box.x1);
    all.y0 = std::min(all.y0, o.box.y0), all.y1 = std::max(all.y1, o.box.y1);
  }
  std::ostringstream s;
  s << "STARTFONT 2.1\n";
  s << "FONT -zorvant-" << name << "-medium-r-normal--" << pixel_size << "-" << rounded(design * 10)
    << "-" << xres << "-" << yres << "-p-0-fontspecific-0\n";
  s << "SIZE " << rounded(design) << " " << xres << " " << yres << "\n";
  s << "FONTBOUNDINGBOX " << all.x1 - all.x0 << " " << all.y1 - all.y0 << " " << all.x0 << " " << all.y0 << "\n";
  s << "STARTPROPERTIES 3\nFONT_ASCENT " << std::max<int64_t>(all.y1, 0) << "\nFONT_DESCENT "
    << std::max<int64_t>(-all.y0, 0) << "\nDEFAULT_CHAR " << (glyphs.empty() ? 0 : glyphs[0].code)
    << "\nENDPROPERTIES\n";
  s << "CHARS " << glyphs.size() << "\n";
  for (const Out& o : glyphs) {
    char cname[16];
    std::snprintf(cname, sizeof cname, "C%03d", o.code);
    const int64_t w = o.box.x1 - o.box.x0, h = o.box.y1 - o.box.y0;
    s << "STARTCHAR " << cname << "\nENCODING " << o.code << "\nSWIDTH " << o.swidth << " 0\nDWIDTH "
      << o.dwidth << " 0\nBBX " << w << " " << h << " " << o.box.x0 << " " << o.box.y0 << "\nBITMAP\n";
    for (int64_t y = o.box.y1 - 1; y >= o.box.y0; --y) {
      for (int64_t x = o.box.x0; x < o.box.x0 + ((w + 7) / 8) * 8; x += 8) {
        int byte = 0;
        for (int k = 0; k < 8; ++k)
          if (x + k < o.box.x1 && o.bm.at(static_cast<int32_t>(x + k), static_cast<int32_t>(y))) byte |= 0x80 >> k;
        static const char HEX[] = "0123456789ABCDEF";
        s << HEX[byte >> 4] << HEX[byte & 15];
      }
      s << "\n";
    }
    s << "ENDCHAR\n";
  }
  s << "ENDFONT\n";
  return s.str();
}

std::vector<Problem> check_bdf(const std::string& text, int& glyph_count) {
  std::vector<Problem> p;
  auto problem = [&](long line, const std::string& what) {
    if (p.size() < 200) p.push_back({line, what});
  };
  std::istringstream in(text);
  std::string line;
  long n = 0;
  auto next = [&](std::string& key, std::vector<long>& nums) {
    if (!std::getline(in, line)) return false;
    ++n;
    std::istringstream ls(line);
    key.clear();
    nums.clear();
    ls >> key;
    long v;
    while (ls >> v) nums.push_back(v);
    return true;
  };
  std::string key;
  std::vector<long> nums;
  glyph_count = 0;
  if (!next(key, nums) || key != "STARTFONT") {
    problem(1, "does not begin with STARTFONT");
    return p;
  }
  bool seen_font = false, seen_size = false, seen_box = false;
  long chars = -1;
  while (next(key, nums)) {
    if (key == "FONT") seen_font = true;
    else if (key == "SIZE") seen_size = nums.size() == 3;
    else if (key == "FONTBOUNDINGBOX") seen_box = nums.size() == 4;
    else if (key == "CHARS") {
      chars = nums.size() == 1 ? nums[0] : -1;
      break;
    }
  }
  if (!seen_font || !seen_size || !seen_box) problem(n, "FONT, SIZE or FONTBOUNDINGBOX missing or malformed");
  if (chars < 0) {
    problem(n, "no CHARS line");
    return p;
  }
  for (;;) {
    if (!next(key, nums)) {
      problem(n, "file ends before ENDFONT");
      break;
    }
    if (key == "ENDFONT") break;
    if (key != "STARTCHAR") {
      problem(n, "expected STARTCHAR, found " + key);
      break;
    }
    bool enc = false, sw = false, dw = false;
    long w = -1, h = -1;
    while (next(key, nums) && key != "BITMAP") {
      if (key == "ENCODING") enc = nums.size() >= 1;
      else if (key == "SWIDTH") sw = nums.size() == 2;
      else if (key == "DWIDTH") dw = nums.size() == 2;
      else if (key == "BBX" && nums.size() == 4) w = nums[0], h = nums[1];
    }
    if (key != "BITMAP") {
      problem(n, "file ends inside a glyph");
      break;
    }
    if (!enc || !sw || !dw || w < 0 || h < 0) problem(n, "a glyph lacks ENCODING, SWIDTH, DWIDTH or BBX");
    const size_t digits = static_cast<size_t>(std::max<long>(w, 0) + 7) / 8 * 2;
    for (long r = 0; r < h; ++r) {
      if (!std::getline(in, line)) break;
      ++n;
      if (line.size() != digits || line.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        problem(n, "bitmap row is not " + std::to_string(digits) + " hexadecimal digits");
    }
    if (!next(key, nums) || key != "ENDCHAR") {
      problem(n, "expected ENDCHAR");
      break;
    }
    ++glyph_count;
  }
  if (glyph_count != chars) problem(n, "CHARS says " + std::to_string(chars) + ", the file has " + std::to_string(glyph_count));
  return p;
}

}  // namespace zvread

// Listing a glyph file, and rendering its glyphs: bitmaps, PNG images (libpng, written to
// memory) and the proof sheet. The proof sheet puts every glyph in a cell of one common frame
// that includes the origin and the escapement; the code is written above each cell in a small
// digit font drawn here, the baseline (y = 0) is a red line, the origin a green and the
// escapement a blue vertical line.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "zvread.h"
#include "canvas.h"

namespace zvread {

// Formats the fixed-point number v, with frac_bits bits after the binary point, by splitting its
// magnitude into a whole part and millionths. With 16 bits, 98304 gives whole 1 and places 500000,
// printed as "1.5". Rounding works on the magnitude, so v and -v give the same digits.
std::string decimal(int64_t v, int frac_bits) {
  const bool negative = v < 0;
  // Adding 1 before negating keeps the smallest int64_t in range, since its plain negation would
  // overflow.
  const uint64_t mag = negative ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
  const uint64_t one = uint64_t{1} << frac_bits;
  uint64_t whole = mag >> frac_bits;
  // six decimal places, rounded half up
  const unsigned __int128 frac = static_cast<unsigned __int128>(mag & (one - 1)) * 1000000;
  uint64_t places = static_cast<uint64_t>((frac + one / 2) >> frac_bits);
  // A fraction just below one can round up to a full million, which must carry into the whole
  // part. With 40 bits, 2^40 - 1 gives places 1000000 and becomes "1".
  if (places >= 1000000) ++whole, places -= 1000000;
  std::string s;
  // The sign is decided after rounding, so a tiny negative value prints as "0" and not "-0": -1
  // with 40 bits rounds to nothing.
  if (negative && (whole || places)) s.push_back('-');
  s.append(std::to_string(whole));
  // places is not zero here, so f holds at least one nonzero digit, and the loop that strips
  // trailing zeros stops before f is empty.
  if (places) {
    std::string f(6, '0');
    for (int k = 5; k >= 0; --k, places /= 10) f[static_cast<size_t>(k)] = static_cast<char>('0' + places % 10);
    while (f.back() == '0') f.pop_back();
    s.push_back('.');
    s.append(f);
  }
  return s;
}

// Pixels are stored row by row from the top, so the row index is top - y while the column index is
// x - left. A position outside the bitmap reads as white, so callers need no range check of their
// own.
bool Bitmap::at(int32_t x, int32_t y) const {
  const int64_t cx = int64_t{x} - left, cy = int64_t{top} - y;
  if (cx < 0 || cy < 0 || cx >= width || cy >= height) return false;
  return pixels[static_cast<size_t>(cy * width + cx)] != 0;
}

// Paints the runs into a bitmap of the glyph's own bounding box, clipping what lies outside it.
// False, with `why` set and `out` untouched, when the box is inverted or passes the limits.
bool render_glyph(const GlyphRecord& g, Bitmap& out, std::string& why) {
  // max_col is the edge after the last column, but max_row is itself a row, hence the + 1 for the
  // height only. Columns 2..5 and rows -1..4 give 3 by 6 pixels. A width of 0 is accepted and
  // yields an empty bitmap.
  const int64_t w = int64_t{g.max_col} - g.min_col, h = int64_t{g.max_row} - g.min_row + 1;
  if (w < 0 || h < 0 || w * h > BITMAP_PIXEL_LIMIT || w > (1 << 20) || h > (1 << 20)) {
    why = "glyph " + std::to_string(g.code) + " is too large to render";
    return false;
  }
  out.left = g.min_col;
  out.top = g.max_row;
  out.width = static_cast<int32_t>(w);
  out.height = static_cast<int32_t>(h);
  out.pixels.assign(static_cast<size_t>(w * h), 0);
  for (const BlackRun& r : g.runs) {
    const int64_t y = int64_t{g.max_row} - r.row;
    if (y < 0 || y >= h) continue;
    const int64_t a = std::max<int64_t>(r.col, g.min_col), z = std::min<int64_t>(r.col_end, g.max_col);
    for (int64_t x = a; x < z; ++x) out.pixels[static_cast<size_t>(y * w + (x - g.min_col))] = 1;
  }
  return true;
}

// ---- listing --------------------------------------------------------------------------------

namespace {

// Keeps a listed string on one line and unambiguous: quotes, backslashes, control bytes and bytes
// from 127 up become \xNN, so a quote inside the text shows as \x22. The loop variable is unsigned
// so that a high byte prints as two hex digits without sign extension.
std::string quoted(const std::string& t) {
  std::string s = "\"";
  for (unsigned char ch : t) {
    if (ch >= 32 && ch < 127 && ch != '"' && ch != '\\') {
      s += static_cast<char>(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", ch);
      s += buf;
    }
  }
  return s + "\"";
}

// A numeric special carries 16 fractional bits, so a value of 65536 is listed as "number 1".
std::string special_line(const Special& s) {
  return "special at byte " + std::to_string(s.offset) + ": " +
         (s.numeric ? "number " + decimal(s.value, 16) : quoted(s.text)) + "\n";
}

void list_pixels(const GlyphRecord& r, std::string& out) {
  Bitmap bm;
  std::string why;
  // Both tests allow 500 pixels: the columns use > because max_col is exclusive, the rows >=
  // because max_row is inclusive. They come before render_glyph, so a large glyph costs no bitmap.
  if (int64_t{r.max_col} - r.min_col > 500 || int64_t{r.max_row} - r.min_row >= 500 ||
      !render_glyph(r, bm, why)) {
    out += "  (too large to show)\n";
    return;
  }
  for (int32_t y = bm.top; y > bm.top - bm.height; --y) {
    out += "  ";
    for (int32_t x = bm.left; x < bm.left + bm.width; ++x) out += bm.at(x, y) ? '*' : '.';
    out += "  " + std::to_string(y) + "\n";
  }
}

}  // namespace

// Follows the order of the file: each glyph's specials come before its own line, and the trailing
// specials before the postamble. Without a postamble that whole section, locators included, is
// left out.
std::string list_glyph_file(const GlyphFile& g, bool with_pixels) {
  std::string out = "preamble: " + quoted(g.comment) + "\n";
  for (const GlyphRecord& r : g.glyphs) {
    for (const Special& s : r.specials) out += special_line(s);
    // The count is the sum of the run lengths as read, without clipping to the bounding box, so
    // for a damaged glyph it can differ from the pixels shown.
    int64_t black = 0;
    for (const BlackRun& run : r.runs) black += int64_t{run.col_end} - run.col;
    out += "glyph " + std::to_string(r.code) + " at byte " + std::to_string(r.offset) +
           ": columns " + std::to_string(r.min_col) + ".." + std::to_string(r.max_col) +
           " rows " + std::to_string(r.min_row) + ".." + std::to_string(r.max_row) + ", " +
           std::to_string(black) + " black pixels" +
           (r.back_pointer >= 0 ? ", earlier glyph at byte " + std::to_string(r.back_pointer) : "") +
           "\n";
    // Locators are looked up by the code modulo 256. The second % brings negative codes into
    // 0..255: -1 becomes 255, and 257 becomes 1. The width and the design size each have 20
    // fractional bits, so their product has 40: 0.5 (524288) times 10pt (10485760) prints as 5pt.
    if (const Locator* l = locator_of(g, ((r.code % 256) + 256) % 256))
      out += "  escapement " + decimal(l->dx, 16) + "," + decimal(l->dy, 16) + " pixels, width " +
             decimal(int64_t{l->width} * g.design_size, 40) + "pt\n";
    if (with_pixels) list_pixels(r, out);
  }
  for (const Special& s : g.trailing_specials) out += special_line(s);
  if (g.has_postamble) {
    char cs[16];
    std::snprintf(cs, sizeof cs, "%08X", g.check_sum);
    out += "postamble at byte " + std::to_string(g.postamble_offset) + ": design size " +
           decimal(g.design_size, 20) + "pt, check sum " + cs + ", " + decimal(g.h_ppp, 16) +
           " x " + decimal(g.v_ppp, 16) + " pixels per point\n";
    out += "  bounds: columns " + std::to_string(g.min_col) + ".." + std::to_string(g.max_col) +
           " rows " + std::to_string(g.min_row) + ".." + std::to_string(g.max_row) + "\n";
    for (const Locator& l : g.locators)
      out += "  locator " + std::to_string(l.code) + " at byte " + std::to_string(l.offset) +
             ": dx " + decimal(l.dx, 16) + " dy " + decimal(l.dy, 16) + " width " +
             decimal(l.width, 20) + " pointer " + std::to_string(l.pointer) + "\n";
  }
  return out;
}

// ---- PNG --------------------------------------------------------------------------------------

namespace {

// The context that libpng hands back to the write callback. It only borrows the byte vector, which
// must outlive the encoding.
struct PngSink {
  Bytes* out;
};

void png_write_to_memory(png_structp p, png_bytep data, png_size_t n) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(p));
  sink->out->insert(sink->out->end(), data, data + n);
}

// Memory output has nothing to flush, but libpng still needs a function here: given a null one it
// falls back to its default, which treats the I/O pointer as a FILE*.
void png_flush_nothing(png_structp) {}

}  // namespace

// Encodes width x height pixels, packed as 0xRRGGBB and stored from the top row down, as an 8-bit
// RGB PNG. The bytes are appended to `out`, which is not cleared first, and a failure halfway
// leaves there what was already written.
bool encode_png(const std::vector<uint32_t>& rgb, int32_t width, int32_t height, Bytes& out,
                std::string& why) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    why = "empty image";
    return false;
  }
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = p ? png_create_info_struct(p) : nullptr;
  if (!p || !info) {
    png_destroy_write_struct(&p, nullptr);
    why = "libpng could not start";
    return false;
  }
  // The row buffer and the sink are made before setjmp, so that a jump back out of libpng passes
  // over no constructor or destructor and both are still alive in the error branch.
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  PngSink sink{&out};
  // An error in one of the libpng calls below returns here with a nonzero value. p and info are
  // not changed after this point, so they are still valid to destroy.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    why = "libpng failed to encode the image";
    return false;
  }
  png_set_write_fn(p, &sink, png_write_to_memory, png_flush_nothing);
  png_set_IHDR(p, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The bytes are split by shifting, independent of the machine's byte order: 0xE06000 is
      // written as E0, 60, 00.
      const uint32_t c = rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      row[static_cast<size_t>(x) * 3] = static_cast<uint8_t>(c >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(c >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(c);
    }
    png_write_row(p, row.data());
  }
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return true;
}

namespace {

// Why glyph g cannot be drawn at `scale` (empty when it can), and its cost in pixels.
std::string too_large(const GlyphRecord& g, int scale, int64_t& cost) {
  const int64_t w = int64_t{g.max_col} - g.min_col, h = int64_t{g.max_row} - g.min_row + 1;
  if (w < 0 || h < 0 || w * h > BITMAP_PIXEL_LIMIT || w > (1 << 20) || h > (1 << 20))
    return "glyph " + std::to_string(g.code) + " is too large to render";
  // An empty side counts as one pixel, matching the image that glyph_png makes.
  const int64_t scaled = std::max<int64_t>(w, 1) * std::max<int64_t>(h, 1) * scale * scale;
  if (scaled > 4 * BITMAP_PIXEL_LIMIT)
    return "glyph " + std::to_string(g.code) + " is too large at this magnification";
  // The cost covers both the bitmap and the magnified image: 10 x 20 pixels at scale 4 cost 200 +
  // 3200 = 3400. It is set only when the glyph can be drawn.
  cost = w * h + scaled;
  return "";
}

}  // namespace

// Spends the budget greedily in file order. A skipped glyph costs nothing, so a smaller one after
// it may still fit: with a budget of 5000, costs of 3400, 3400 and 1000 draw the first and third.
// plan.drawn points into g.glyphs, so g must outlive the plan unchanged.
PngPlan plan_glyph_pngs(const GlyphFile& g, int scale, int64_t budget) {
  PngPlan plan;
  const int64_t whole = budget;
  for (const GlyphRecord& r : g.glyphs) {
    int64_t cost = 0;
    const std::string why = too_large(r, scale, cost);
    const std::string where = "glyph " + std::to_string(r.code) + " at byte " + std::to_string(r.offset);
    if (!why.empty()) {
      // The word "magnification" in the message of too_large tells its two refusals apart, so that
      // wording must change together with this search.
      plan.skipped.push_back({r.offset, where + " not drawn: it is too large" +
                                            (why.find("magnification") != std::string::npos ? " at this scale" : "")});
    } else if (cost > budget) {
      plan.skipped.push_back({r.offset, where + " not drawn: its " + std::to_string(cost) +
                                            " pixels pass what is left of the run's budget of " +
                                            std::to_string(whole) + " pixels"});
    } else {
      budget -= cost;
      plan.drawn.push_back(&r);
    }
  }
  return plan;
}

bool glyph_png(const GlyphRecord& g, int scale, Bytes& out, std::string& why) {
  int64_t cost = 0;
  why = too_large(g, scale, cost);
  Bitmap bm;
  if (!why.empty() || !render_glyph(g, bm, why)) return false;
  // A glyph with no columns still gives a valid picture, one white pixel magnified, because
  // encode_png refuses an empty image.
  const int64_t w = std::max<int64_t>(bm.width, 1) * scale, h = std::max<int64_t>(bm.height, 1) * scale;
  std::vector<uint32_t> rgb(static_cast<size_t>(w * h), WHITE);
  Canvas cv{rgb, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  for (int32_t j = 0; j < bm.height; ++j)
    for (int32_t i = 0; i < bm.width; ++i)
      if (bm.pixels[static_cast<size_t>(j) * static_cast<size_t>(bm.width) + static_cast<size_t>(i)])
        cv.box(int64_t{i} * scale, int64_t{j} * scale, scale, scale, BLACK);
  return encode_png(rgb, cv.width, cv.height, out, why);
}

namespace {

// Key points labelled by the program: a text special "label NAME" followed by two numeric
// specials, the point's x and y in pixels, is drawn as a small cross with the name beside it.
// Anything else among the specials is left alone.
void mark_labelled_points(Canvas& cv, const GlyphRecord& r, int64_t ox, int64_t oy, int scale) {
  constexpr uint32_t POINT_MARK = 0xE06000;
  constexpr int dot = 3;
  const std::vector<Special>& sp = r.specials;
  // Written as i + 2 < size rather than i < size - 2, which would wrap around for a list of fewer
  // than two specials.
  for (size_t i = 0; i + 2 < sp.size(); ++i) {
    if (sp[i].numeric || sp[i].text.rfind("label ", 0) != 0) continue;
    if (!sp[i + 1].numeric || !sp[i + 2].numeric) continue;
    // The coordinates have 16 fractional bits and are scaled before the division, so that
    // fractions of a pixel survive magnification: x = 2.5 (163840) at scale 4 lands 10 image
    // pixels right of ox. y is subtracted because image rows grow downwards.
    const int64_t px = ox + (int64_t{sp[i + 1].value} * scale + 32768) / 65536;
    const int64_t py = oy - (int64_t{sp[i + 2].value} * scale + 32768) / 65536;
    // The bars reach 9 pixels each way from the centre and are 3 thick, whatever the scale: 19
    // pixels from px - 9 to px + 9.
    cv.box(px - 3 * dot, py - 1, 6 * dot + 1, 3, POINT_MARK);
    cv.box(px - 1, py - 3 * dot, 3, 6 * dot + 1, POINT_MARK);
    cv.digits(px + 2 * dot, py + 2 * dot, sp[i].text.substr(6), dot, POINT_MARK);
    // Together with the loop's own step this passes the two coordinates just used. A label without
    // them is passed alone, so the next special is still examined.
    i += 2;
  }
}

// Heights of the font that the program wrote for the proof sheet: a text special "height NAME"
// followed by one numeric special, the height in pixels, is drawn as a dotted line across the
// glyph's cell (behind the glyph) when it falls inside the frame.
void mark_height_lines(Canvas& cv, const GlyphRecord& r, int64_t left, int64_t width, int64_t oy,
                       int64_t top, int64_t bottom, int scale) {
  constexpr uint32_t HEIGHT_LINE = 0x80A8E0;
  const std::vector<Special>& sp = r.specials;
  for (size_t i = 0; i + 1 < sp.size(); ++i) {
    if (sp[i].numeric || sp[i].text.rfind("height ", 0) != 0 || !sp[i + 1].numeric) continue;
    const int64_t py = oy - (int64_t{sp[i + 1].value} * scale + 32768) / 65536;
    if (py >= top && py <= bottom)
      for (int64_t x = left; x < left + width; x += 4) cv.box(x, py, 2, 1, HEIGHT_LINE);
    // Skips the height's number, whether or not its line fell inside the frame.
    ++i;
  }
}

}  // namespace

// Works in two passes: the first finds one frame that holds the boxes and escapements of all
// glyphs, the second draws each glyph in its cell, from back to front. Using the same frame in
// each cell makes sizes and baselines comparable across the sheet.
bool proof_sheet_pixels(const GlyphFile& g, int scale, std::vector<uint32_t>& rgb,
                        int32_t& width, int32_t& height, std::string& why) {
  if (g.glyphs.empty()) {
    why = "no glyphs to show";
    return false;
  }
  // The common frame, in pixel edges: x in [x0, x1), y in [y0, y1).
  int64_t x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  for (const GlyphRecord& r : g.glyphs) {
    x0 = std::min<int64_t>(x0, r.min_col);
    x1 = std::max<int64_t>(x1, r.max_col);
    y0 = std::min<int64_t>(y0, r.min_row);
    y1 = std::max<int64_t>(y1, int64_t{r.max_row} + 1);
    // The escapement is rounded up and given one more column, so its line has room even when it
    // lies beyond the black pixels: 8.25 pixels widen the frame to at least 10.
    if (const Locator* l = locator_of(g, ((r.code % 256) + 256) % 256))
      x1 = std::max<int64_t>(x1, (int64_t{l->dx} + 65535) / 65536 + 1);
  }
  const int64_t dot = 2, label = 7 * dot, margin = 5;
  // A frame of 30 x 40 pixels at scale 2 gives a cell of 70 x 104: the scaled frame, a margin of 5
  // on each side and 14 rows for the code.
  const int64_t cell_w = (x1 - x0) * scale + 2 * margin, cell_h = (y1 - y0) * scale + label + 2 * margin;
  const int64_t n = static_cast<int64_t>(g.glyphs.size());
  int64_t cols = 1;
  while (cols * cols < n) ++cols;
  // cols is the smallest number whose square reaches n, and the rows are rounded up: 10 glyphs
  // take 4 columns and 3 rows.
  const int64_t rows = (n + cols - 1) / cols;
  // The frame's sides are tested first, so the product is formed only for frames of at most 65536
  // pixels a side. The whole test must precede the narrowing to int32_t and the allocation below.
  if (x1 - x0 > (1 << 16) || y1 - y0 > (1 << 16) || cell_w * cols * cell_h * rows > 4 * BITMAP_PIXEL_LIMIT) {
    why = "the proof sheet would be too large";
    return false;
  }
  width = static_cast<int32_t>(cell_w * cols);
  height = static_cast<int32_t>(cell_h * rows);
  rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), WHITE);
  Canvas cv{rgb, width, height};
  for (int64_t k = 0; k < n; ++k) {
    const GlyphRecord& r = g.glyphs[static_cast<size_t>(k)];
    const int64_t cx = (k % cols) * cell_w, cy = (k / cols) * cell_h;
    // Each cell draws only its top and left edges; the neighbours to the right and below supply
    // the others.
    cv.box(cx, cy, cell_w, 1, GREY);
    cv.box(cx, cy, 1, cell_h, GREY);
    cv.number(cx + margin, cy + margin, r.code, static_cast<int>(dot));
    const int64_t ox = cx + margin + (0 - x0) * scale;          // x = 0
    // oy is the first image row below the pixels of row 0. At scale 4, row 0 fills oy - 4 to oy -
    // 1 and the red line lies on oy, which falls in the bottom margin when nothing descends below
    // the baseline.
    const int64_t oy = cy + label + margin + (y1 - 0) * scale;  // y = 0 (the baseline)
    const int64_t top = cy + label + margin, bottom = top + (y1 - y0) * scale;
    // the lines lie just outside the pixels they bound, so black pixels never hide them
    mark_height_lines(cv, r, cx + margin, (x1 - x0) * scale, oy, top, bottom, scale);
    cv.box(cx + margin, oy, (x1 - x0) * scale, 1, RED);
    cv.box(ox - 1, top, 1, bottom - top, GREEN);
    if (const Locator* l = locator_of(g, ((r.code % 256) + 256) % 256)) {
      const int64_t ex = ox + (int64_t{l->dx} * scale + 32768) / 65536;
      cv.box(ex - 1, top, 1, bottom - top, BLUE);
    }
    for (const BlackRun& run : r.runs) {
      if (run.row < y0 || run.row >= y1) continue;  // outside the frame (a damaged file)
      // Runs are clipped to the common frame, not to the glyph's own box as in render_glyph, so a
      // run that leaves its box can still show here.
      const int64_t a = std::max<int64_t>(run.col, x0), z = std::min<int64_t>(run.col_end, x1);
      for (int64_t x = a; x < z; ++x)
        cv.box(ox + x * scale, oy - (int64_t{run.row} + 1) * scale, scale, scale, BLACK);
    }
    // Drawn after the black pixels, so that a mark placed on a stroke stays visible.
    mark_labelled_points(cv, r, ox, oy, scale);
  }
  return true;
}

// The && matters: w and h are set by the first call, and encoding is tried only when it succeeds,
// so `why` comes from the step that failed.
bool proof_sheet_png(const GlyphFile& g, int scale, Bytes& out, std::string& why) {
  std::vector<uint32_t> rgb;
  int32_t w = 0, h = 0;
  return proof_sheet_pixels(g, scale, rgb, w, h, why) && encode_png(rgb, w, h, out, why);
}

}  // namespace zvread

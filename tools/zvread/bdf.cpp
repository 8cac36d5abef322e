// BDF export and checking. A BDF font (version 2.1) is plain text: a header with the font's
// name, size, bounding box and properties, then per glyph
//
//   an opening line with its name (BDF_GLYPH_OPEN) / ENCODING code / SWIDTH w 0 / DWIDTH w 0 /
//   BBX w h xoff yoff / BITMAP / h lines of hexadecimal rows (each row padded to whole bytes,
//   leftmost pixel = high bit) / a closing line (BDF_GLYPH_CLOSE)
//
// and ENDFONT. SWIDTH is the width in 1/1000 of the point size (taken from the metric file
// when one is given, else from the glyph file's locator); DWIDTH is the escapement in pixels.
// The bounding box of each glyph is its tight box of black pixels (an empty glyph: 0 0 0 0).
//
// The export streams: a first pass over the postamble's locators picks the glyphs and their
// tight boxes from the black runs (nothing is rendered), so that CHARS, the font's bounding box
// and its ascent and descent are known before the first glyph is written; the second pass
// writes each glyph's rows straight from its runs, one row buffer at a time. The bitmaps of one
// export hold at most `pixel_budget` pixels in all (a sound font of 256 glyphs at an em of
// 4000 pixels stays far below the default), and no glyph is more than BDF_SIDE_LIMIT pixels
// wide or tall (the interpreter's pictures stay below 8192): a glyph beyond either, a locator
// that points at no glyph, and a glyph that no locator names are left out, each named in the
// result.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>

#include "zvread.h"

namespace zvread {

namespace {

struct Box {
  int64_t x0, x1, y0, y1;  // black pixels in [x0, x1) x [y0, y1); empty when x0 >= x1
  int64_t area() const { return (x1 - x0) * (y1 - y0); }
};

Box tight_box(const GlyphRecord& r) {
  Box b{INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
  for (const BlackRun& run : r.runs) {
    if (run.col_end <= run.col) continue;
    b.x0 = std::min<int64_t>(b.x0, run.col), b.x1 = std::max<int64_t>(b.x1, run.col_end);
    b.y0 = std::min<int64_t>(b.y0, run.row), b.y1 = std::max<int64_t>(b.y1, int64_t{run.row} + 1);
  }
  if (b.x0 >= b.x1) b = Box{0, 0, 0, 0};
  return b;
}

long rounded(double v) { return std::lround(v); }

std::string glyph_name(const GlyphRecord& r) {
  return "glyph " + std::to_string(r.code) + " at byte " + std::to_string(r.offset);
}

struct Chosen {
  int32_t code;
  const GlyphRecord* glyph;  // null: a code with metrics but no glyph written (an empty glyph)
  Box box;
  long swidth, dwidth;
};

// The rows of one glyph, top row first, from its runs (sorted here, so that a damaged file's
// order does no harm).
void write_rows(const GlyphRecord& r, const Box& box, std::ostream& out) {
  std::vector<BlackRun> runs;
  for (const BlackRun& run : r.runs)
    if (run.col_end > run.col) runs.push_back(run);
  std::sort(runs.begin(), runs.end(), [](const BlackRun& a, const BlackRun& b) {
    return a.row != b.row ? a.row > b.row : a.col < b.col;
  });
  const size_t bytes = static_cast<size_t>((box.x1 - box.x0 + 7) / 8);
  std::vector<uint8_t> row(bytes);
  std::string hex(2 * bytes + 1, '\n');
  static const char HEX[] = "0123456789ABCDEF";
  size_t k = 0;
  for (int64_t y = box.y1 - 1; y >= box.y0; --y) {
    std::fill(row.begin(), row.end(), 0);
    for (; k < runs.size() && runs[k].row == y; ++k)
      for (int64_t x = runs[k].col; x < runs[k].col_end; ++x) {
        const int64_t i = x - box.x0;
        row[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(0x80 >> (i % 8));
      }
    for (size_t i = 0; i < bytes; ++i) hex[2 * i] = HEX[row[i] >> 4], hex[2 * i + 1] = HEX[row[i] & 15];
    out << hex;
  }
}

}  // namespace

BdfExport export_bdf(const GlyphFile& g, const MetricFile* m, const FontNames& names,
                     std::ostream& out, int64_t pixel_budget) {
  BdfExport result;
  const double design = g.design_size / 1048576.0;
  const double hppp = g.h_ppp / 65536.0, vppp = g.v_ppp / 65536.0;
  const long xres = rounded(hppp * 72.27), yres = rounded(vppp * 72.27);
  const long pixel_size = rounded(design * vppp);
  std::map<long, const GlyphRecord*> at_start;  // the glyph whose data begins at an offset
  for (const GlyphRecord& r : g.glyphs) at_start[r.start] = &r;
  std::map<const GlyphRecord*, bool> named;  // the glyphs some locator points at
  std::vector<Chosen> chosen;
  for (const Locator& l : g.locators) {
    const auto it = at_start.find(l.pointer);
    if (l.pointer != -1 && it == at_start.end()) {
      result.left_out.push_back({l.offset, "code " + std::to_string(l.code) +
                                               ": its locator points at no glyph; left out"});
      continue;
    }
    const GlyphRecord* r = l.pointer == -1 ? nullptr : it->second;
    if (r) named[r] = true;
    Chosen c{l.code, r, r ? tight_box(*r) : Box{0, 0, 0, 0}, 0, 0};
    const int64_t w = c.box.x1 - c.box.x0, h = c.box.y1 - c.box.y0;
    const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
    if (w > BDF_SIDE_LIMIT || h > BDF_SIDE_LIMIT) {
      result.left_out.push_back({r->offset, glyph_name(*r) + ": its " + size + " are wider or taller than " +
                                                std::to_string(BDF_SIDE_LIMIT) + "; left out"});
      continue;
    }
    if (c.box.area() > pixel_budget) {
      result.left_out.push_back({r->offset, glyph_name(*r) + ": its " + size +
                                                " pass what is left of the export's budget (" +
                                                std::to_string(pixel_budget) + " pixels); left out"});
      continue;
    }
    pixel_budget -= c.box.area();
    const int32_t width = m && m->glyph(l.code) ? m->width_of(l.code) : l.width;
    c.swidth = rounded(width / 1048576.0 * 1000.0);
    c.dwidth = rounded(l.dx / 65536.0);
    chosen.push_back(c);
  }
  std::map<int32_t, const GlyphRecord*> last_of_code;  // earlier glyphs of a code are replaced
  for (const GlyphRecord& r : g.glyphs) last_of_code[((r.code % 256) + 256) % 256] = &r;
  for (const auto& [code, r] : last_of_code)
    if (!named.count(r)) result.left_out.push_back({r->offset, glyph_name(*r) + ": no locator names it; left out"});
  std::sort(result.left_out.begin(), result.left_out.end(),
            [](const Problem& a, const Problem& b) { return a.where < b.where; });

  Box all{0, 0, 0, 0};
  bool first = true, same_width = true, ascii = true;
  int64_t width_sum = 0;
  for (const Chosen& c : chosen) {
    same_width = same_width && c.dwidth == chosen[0].dwidth;
    ascii = ascii && c.code >= 32 && c.code < 127;
    width_sum += c.dwidth;
    if (c.box.x0 >= c.box.x1) continue;
    if (first) all = c.box, first = false;
    all.x0 = std::min(all.x0, c.box.x0), all.x1 = std::max(all.x1, c.box.x1);
    all.y0 = std::min(all.y0, c.box.y0), all.y1 = std::max(all.y1, c.box.y1);
  }
  const char* spacing = same_width && !chosen.empty() ? "M" : "P";
  const long average = chosen.empty() ? 0 : rounded(10.0 * static_cast<double>(width_sum) / static_cast<double>(chosen.size()));
  // Codes of printable ASCII mean those characters; other codes mean what the font says.
  const char* registry = ascii ? "ISO8859" : "FontSpecific";
  const char* encoding = ascii ? "1" : "0";
  int32_t default_char = chosen.empty() ? 0 : chosen[0].code;
  for (const Chosen& c : chosen)
    if (c.code == ' ') default_char = ' ';
  const long point_size = rounded(design * 10);
  out << "STARTFONT 2.1\n";
  out << "FONT -zorvant-" << names.family << "-" << names.weight << "-" << names.slant << "-Normal--"
      << pixel_size << "-" << point_size << "-" << xres << "-" << yres << "-" << spacing << "-"
      << average << "-" << registry << "-" << encoding << "\n";
  out << "SIZE " << rounded(design) << " " << xres << " " << yres << "\n";
  out << "FONTBOUNDINGBOX " << all.x1 - all.x0 << " " << all.y1 - all.y0 << " " << all.x0 << " " << all.y0 << "\n";
  out << "STARTPROPERTIES 16\n"
      << "FOUNDRY \"zorvant\"\nFAMILY_NAME \"" << names.family << "\"\nWEIGHT_NAME \"" << names.weight
      << "\"\nSLANT \"" << names.slant << "\"\nSETWIDTH_NAME \"Normal\"\nPIXEL_SIZE " << pixel_size
      << "\nPOINT_SIZE " << point_size << "\nRESOLUTION_X " << xres << "\nRESOLUTION_Y " << yres
      << "\nSPACING \"" << spacing << "\"\nAVERAGE_WIDTH " << average << "\nCHARSET_REGISTRY \""
      << registry << "\"\nCHARSET_ENCODING \"" << encoding << "\"\nFONT_ASCENT "
      << std::max<int64_t>(all.y1, 0) << "\nFONT_DESCENT " << std::max<int64_t>(-all.y0, 0)
      << "\nDEFAULT_CHAR " << default_char << "\nENDPROPERTIES\n";
  out << "CHARS " << chosen.size() << "\n";
  for (const Chosen& c : chosen) {
    char cname[16];
    std::snprintf(cname, sizeof cname, "C%03d", c.code);
    out << BDF_GLYPH_OPEN << " " << cname << "\nENCODING " << c.code << "\nSWIDTH " << c.swidth << " 0\nDWIDTH "
        << c.dwidth << " 0\nBBX " << c.box.x1 - c.box.x0 << " " << c.box.y1 - c.box.y0 << " " << c.box.x0
        << " " << c.box.y0 << "\nBITMAP\n";
    if (c.glyph) write_rows(*c.glyph, c.box, out);
    out << BDF_GLYPH_CLOSE << "\n";
  }
  out << "ENDFONT\n";
  result.exported = chosen.size();
  return result;
}

namespace {

// A BDF text read line by line: each line's keyword and its numbers, the line count, and the
// problems found (at most 200).
struct BdfLines {
  std::istringstream in;
  std::string line;
  long n = 0;
  std::vector<Problem> problems;

  void problem(long at, const std::string& what) {
    if (problems.size() < 200) problems.push_back({at, what});
  }
  bool next(std::string& key, std::vector<long>& nums) {
    if (!std::getline(in, line)) return false;
    ++n;
    std::istringstream ls(line);
    key.clear();
    nums.clear();
    ls >> key;
    long v;
    while (ls >> v) nums.push_back(v);
    return true;
  }
};

// STARTFONT and the properties up to CHARS; the number CHARS gives, or -1 when the header is
// unusable (reported).
long check_bdf_header(BdfLines& b) {
  std::string key;
  std::vector<long> nums;
  if (!b.next(key, nums) || key != "STARTFONT") {
    b.problem(1, "does not begin with STARTFONT");
    return -1;
  }
  bool seen_font = false, seen_size = false, seen_box = false;
  long chars = -1;
  while (b.next(key, nums)) {
    if (key == "FONT") seen_font = true;
    else if (key == "SIZE") seen_size = nums.size() == 3;
    else if (key == "FONTBOUNDINGBOX") seen_box = nums.size() == 4;
    else if (key == "CHARS") {
      chars = nums.size() == 1 ? nums[0] : -1;
      break;
    }
  }
  if (!seen_font || !seen_size || !seen_box) b.problem(b.n, "FONT, SIZE or FONTBOUNDINGBOX missing or malformed");
  if (chars < 0) b.problem(b.n, "no CHARS line");
  return chars;
}

// One glyph after its opening line, up to its closing line; false when the file cannot be read
// on (reported).
bool check_bdf_glyph(BdfLines& b) {
  std::string key;
  std::vector<long> nums;
  bool enc = false, sw = false, dw = false;
  long w = -1, h = -1;
  while (b.next(key, nums) && key != "BITMAP") {
    if (key == "ENCODING") enc = nums.size() >= 1;
    else if (key == "SWIDTH") sw = nums.size() == 2;
    else if (key == "DWIDTH") dw = nums.size() == 2;
    else if (key == "BBX" && nums.size() == 4) w = nums[0], h = nums[1];
  }
  if (key != "BITMAP") {
    b.problem(b.n, "file ends inside a glyph");
    return false;
  }
  if (!enc || !sw || !dw || w < 0 || h < 0) b.problem(b.n, "a glyph lacks ENCODING, SWIDTH, DWIDTH or BBX");
  const size_t digits = static_cast<size_t>(std::max<long>(w, 0) + 7) / 8 * 2;
  for (long r = 0; r < h; ++r) {
    if (!std::getline(b.in, b.line)) break;
    ++b.n;
    if (b.line.size() != digits || b.line.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
      b.problem(b.n, "bitmap row is not " + std::to_string(digits) + " hexadecimal digits");
  }
  if (!b.next(key, nums) || key != BDF_GLYPH_CLOSE) {
    b.problem(b.n, "expected " + std::string(BDF_GLYPH_CLOSE));
    return false;
  }
  return true;
}

}  // namespace

std::vector<Problem> check_bdf(const std::string& text, int& glyph_count) {
  BdfLines b;
  b.in.str(text);
  glyph_count = 0;
  const long chars = check_bdf_header(b);
  if (chars < 0) return b.problems;
  std::string key;
  std::vector<long> nums;
  for (;;) {
    if (!b.next(key, nums)) {
      b.problem(b.n, "file ends before ENDFONT");
      break;
    }
    if (key == "ENDFONT") break;
    if (key != BDF_GLYPH_OPEN) {
      b.problem(b.n, "expected " + std::string(BDF_GLYPH_OPEN) + ", found " + key);
      break;
    }
    if (!check_bdf_glyph(b)) break;
    ++glyph_count;
  }
  if (glyph_count != chars) b.problem(b.n, "CHARS says " + std::to_string(chars) + ", the file has " + std::to_string(glyph_count));
  return b.problems;
}

}  // namespace zvread

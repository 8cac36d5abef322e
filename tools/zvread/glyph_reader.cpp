// Reading and checking a glyph file. Byte map (integers big-endian, four-byte values signed):
//
//   preamble   247, 131, k, k comment bytes
//   body       per glyph: its specials, a begin command, row commands, 69 (end of glyph);
//              specials may also stand between glyphs and after the last one
//   postamble  248, p[4] (offset just after the last 69), design size[4] (x 2^20 pt),
//              check sum[4], h_ppp[4], v_ppp[4] (Fix16 pixels per point),
//              min_col[4], max_col[4], min_row[4], max_row[4], then one locator per code:
//                245 code dx[4] dy[4] width[4] pointer[4]   or
//                246 code dx_pixels[1] width[4] pointer[4]
//              249, q[4] (offset of the 248), 131, then 4..7 bytes 223 (length a multiple of 4)
//
// Begin commands: 67 code[4] back_pointer[4] min_col[4] max_col[4] min_row[4] max_row[4], or
// 68 code[1] (max_col - min_col)[1] max_col[1] (max_row - min_row)[1] max_row[1] (no earlier
// glyph with this code). A glyph starts at row max_row, column min_col, painting white.
// Row commands: 0..63 paint that many pixels then switch colour; 64 d[1] and 65 d[2] the same;
// 70 next row down, at min_col, white; 71 k[1] and 72 k[2] skip k rows, then as 70; 74..238
// next row down with the first black pixel at column min_col + (opcode - 74).
// Specials: 239 k[1] text, 241 k[3] text, 243 value[4] (a Fix16).
//
// A glyph's data starts with the specials written just before its begin command: back
// pointers and locator pointers point there. A locator with pointer -1 gives the metrics of a
// code whose glyph was not written.
// The column bounds are transition columns (black pixels lie in [min_col, max_col)); the row
// bounds are pixel rows. Bounds may be loose: black need not touch them.
#include <algorithm>
#include <cstdio>
#include <map>

#include "zvread.h"

namespace zvread {

namespace {

// Bounds-checked big-endian reads; any read past the end marks the cursor failed.
struct Cursor {
  const Bytes& b;
  size_t pos;
  bool failed = false;
  bool has(size_t n) const { return !failed && pos <= b.size() && b.size() - pos >= n; }
  uint32_t take(size_t n) {
    if (!has(n)) {
      failed = true;
      pos = b.size();
      return 0;
    }
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) v = (v << 8) | b[pos++];
    return v;
  }
  int32_t s32() { return static_cast<int32_t>(take(4)); }
};

std::string decimal_text(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%d", v);
  return buf;
}

struct Parser {
  const Bytes& b;
  GlyphFile& g;
  Cursor c;
  long last_end = 0;  // offset just after the last end-of-glyph command
  std::vector<Special> pending;

  void problem(long where, const std::string& what) {
    if (g.problems.size() < 200) g.problems.push_back({where, what});
  }

  bool read_special(int op, long at, Special& s) {
    s.offset = at;
    if (op == 243) {
      s.numeric = true;
      s.value = c.s32();
    } else {
      s.numeric = false;
      s.value = 0;
      const uint32_t len = c.take(op == 239 ? 1 : 3);
      if (!c.has(len)) {
        problem(at, "text special runs past the end of the file");
        c.failed = true;
        return false;
      }
      s.text.assign(b.begin() + static_cast<long>(c.pos), b.begin() + static_cast<long>(c.pos + len));
      c.pos += len;
    }
    if (c.failed) problem(at, "special runs past the end of the file");
    return !c.failed;
  }

  void read_preamble() {
    if (b.size() < 3 || b[0] != 247) {
      problem(0, "no preamble: the file does not begin with 247");
      c.failed = true;
      return;
    }
    if (b[1] != 131) problem(1, "identification byte is " + decimal_text(b[1]) + ", expected 131");
    c.pos = 2;
    const uint32_t k = c.take(1);
    if (!c.has(k)) {
      problem(2, "preamble comment runs past the end of the file");
      c.failed = true;
      return;
    }
    g.comment.assign(b.begin() + static_cast<long>(c.pos), b.begin() + static_cast<long>(c.pos + k));
    c.pos += k;
    last_end = static_cast<long>(c.pos);
  }

  // The fields of a glyph's begin command (op 67 the long form, else the short one, already read
  // at `at`) with their checks; false when the command runs past the end of the file.
  bool read_glyph_begin(int op, long at, GlyphRecord& r) {
    if (op == 67) {
      r.code = c.s32();
      r.back_pointer = c.s32();
      r.min_col = c.s32();
      r.max_col = c.s32();
      r.min_row = c.s32();
      r.max_row = c.s32();
    } else {
      r.code = static_cast<int32_t>(c.take(1));
      r.back_pointer = -1;
      const int32_t dm = static_cast<int32_t>(c.take(1));
      r.max_col = static_cast<int32_t>(c.take(1));
      r.min_col = r.max_col - dm;
      const int32_t dn = static_cast<int32_t>(c.take(1));
      r.max_row = static_cast<int32_t>(c.take(1));
      r.min_row = r.max_row - dn;
    }
    if (c.failed) {
      problem(at, "begin of glyph runs past the end of the file");
      return false;
    }
    if (r.min_col > r.max_col || r.min_row > r.max_row + 1)
      problem(at, "begin of glyph has its minimum above its maximum");
    return true;
  }

  // Where the painting of a glyph's rows stands.
  struct RowPosition {
    int64_t row, col;       // the current row and column
    bool black;             // the next paint is black
    bool outside_reported;  // black outside the bounds has been reported (once per glyph)
  };

  // A paint of d columns at `here`: black ones become a run of r (those outside its bounds
  // are reported); the colour changes.
  void paint(GlyphRecord& r, RowPosition& at, int64_t d, long here) {
    if (at.black && d > 0) {
      if (!at.outside_reported && (at.row < r.min_row || at.row > r.max_row ||
                                   at.col < r.min_col || at.col + d > r.max_col)) {
        problem(here, "black pixels outside the glyph's bounds");
        at.outside_reported = true;
      }
      if (at.row >= INT32_MIN && at.row <= INT32_MAX && at.col >= INT32_MIN &&
          at.col + d <= INT32_MAX)
        r.runs.push_back({static_cast<int32_t>(at.row), static_cast<int32_t>(at.col),
                          static_cast<int32_t>(at.col + d)});
    }
    at.col += d;
    at.black = !at.black;
    if (at.col > r.max_col && !at.outside_reported) {
      problem(here, "a row runs past the glyph's right edge");
      at.outside_reported = true;
    }
  }

  // The commands of glyph r up to its end; false when the file ends or goes wrong first.
  bool read_glyph_rows(GlyphRecord& r) {
    RowPosition at{r.max_row, r.min_col, false, false};
    for (;;) {
      const long here = static_cast<long>(c.pos);
      if (!c.has(1)) {
        problem(here, "file ends inside glyph " + std::to_string(r.code));
        return false;
      }
      const int cmd = static_cast<int>(c.take(1));
      int64_t d = -1;
      if (cmd < 64) d = cmd;
      else if (cmd == 64) d = c.take(1);
      else if (cmd == 65) d = c.take(2);
      if (d >= 0) {
        if (c.failed) {
          problem(here, "paint command runs past the end of the file");
          return false;
        }
        paint(r, at, d, here);
        continue;
      }
      if (cmd == 69) return true;
      if (cmd == 70 || cmd == 71 || cmd == 72) {
        int64_t k = cmd == 70 ? 0 : c.take(cmd == 71 ? 1 : 2);
        at.row -= k + 1;
        at.col = r.min_col;
        at.black = false;
      } else if (cmd >= 74 && cmd <= 238) {
        at.row -= 1;
        at.col = static_cast<int64_t>(r.min_col) + (cmd - 74);
        at.black = true;
      } else if (cmd == 239 || cmd == 241 || cmd == 243) {
        problem(here, "special inside a glyph (specials stand between glyphs)");
        Special s;
        if (!read_special(cmd, here, s)) return true;
        r.specials.push_back(std::move(s));
      } else {
        problem(here, "command " + std::to_string(cmd) + " cannot stand inside a glyph");
        return false;
      }
      if (c.failed) {
        problem(here, "row command runs past the end of the file");
        return false;
      }
    }
  }

  // One glyph, from its begin command (already read as `op` at `at`) to its end. The glyph is
  // kept as far as it was read, also when its rows go wrong.
  bool read_glyph(int op, long at) {
    GlyphRecord r;
    r.offset = at;
    if (!read_glyph_begin(op, at, r)) return false;
    r.specials = std::move(pending);
    pending.clear();
    r.start = r.specials.empty() ? at : r.specials.front().offset;
    const bool whole = read_glyph_rows(r);
    if (whole) last_end = static_cast<long>(c.pos);
    g.glyphs.push_back(std::move(r));
    return whole;
  }

  // Glyphs and specials up to the postamble; returns the offset of its 248, or -1.
  long read_body() {
    while (!c.failed) {
      const long here = static_cast<long>(c.pos);
      if (!c.has(1)) {
        problem(here, "file ends before the postamble");
        return -1;
      }
      const int cmd = static_cast<int>(c.take(1));
      if (cmd == 248) return here;
      if (cmd == 67 || cmd == 68) {
        if (!read_glyph(cmd, here)) return -1;
      } else if (cmd == 239 || cmd == 241 || cmd == 243) {
        Special s;
        if (!read_special(cmd, here, s)) return -1;
        pending.push_back(std::move(s));
      } else {
        problem(here, "command " + std::to_string(cmd) + " cannot stand between glyphs");
        return -1;
      }
    }
    return -1;
  }

  // The postamble's position as its trailer gives it: 249 q[4] 131 223... at the end.
  long find_postamble() {
    const size_t n = b.size();
    size_t k = n;
    while (k > 0 && b[k - 1] == 223) --k;
    const size_t fill = n - k;
    if (fill < 4 || fill > 7) problem(static_cast<long>(k), "the file should end in 4 to 7 bytes 223");
    if (n % 4 != 0) problem(static_cast<long>(n), "file length is not a multiple of 4");
    if (k < 6 || b[k - 1] != 131 || b[k - 6] != 249) {
      problem(static_cast<long>(k), "no postamble trailer (249, pointer, 131) at the end");
      return -1;
    }
    Cursor q{b, k - 5};
    const int32_t p = q.s32();
    if (p < 0 || static_cast<size_t>(p) >= n || b[static_cast<size_t>(p)] != 248) {
      problem(static_cast<long>(k - 5), "the trailer's pointer does not point at a 248");
      return -1;
    }
    return p;
  }

  void read_postamble(long at) {
    g.has_postamble = true;
    g.postamble_offset = at;
    c.failed = false;
    c.pos = static_cast<size_t>(at) + 1;
    g.last_end_pointer = c.s32();
    g.design_size = c.s32();
    g.check_sum = static_cast<uint32_t>(c.s32());
    g.h_ppp = c.s32();
    g.v_ppp = c.s32();
    g.min_col = c.s32();
    g.max_col = c.s32();
    g.min_row = c.s32();
    g.max_row = c.s32();
    if (c.failed) {
      problem(at, "postamble runs past the end of the file");
      return;
    }
    if (g.design_size <= 0) problem(at + 5, "design size is not positive");
    for (;;) {
      const long here = static_cast<long>(c.pos);
      const int cmd = static_cast<int>(c.take(1));
      if (c.failed) {
        problem(here, "postamble ends before its 249");
        return;
      }
      if (cmd == 249) break;
      Locator l{here, 0, 0, 0, 0, 0};
      if (cmd == 245) {
        l.code = static_cast<int32_t>(c.take(1));
        l.dx = c.s32();
        l.dy = c.s32();
      } else if (cmd == 246) {
        l.code = static_cast<int32_t>(c.take(1));
        l.dx = static_cast<int32_t>(c.take(1)) * 65536;
      } else {
        problem(here, "command " + std::to_string(cmd) + " cannot stand in the postamble");
        return;
      }
      l.width = c.s32();
      l.pointer = c.s32();
      if (c.failed) {
        problem(here, "locator runs past the end of the file");
        return;
      }
      g.locators.push_back(l);
    }
    const long trailer = static_cast<long>(c.pos);
    const int32_t q = c.s32();
    if (c.failed || q != at) problem(trailer, "the trailer's pointer differs from the postamble's offset");
    if (c.take(1) != 131) problem(trailer + 4, "the trailer's identification byte is not 131");
    while (c.has(1)) {
      if (c.take(1) != 223) {
        problem(static_cast<long>(c.pos) - 1, "bytes other than 223 after the trailer");
        break;
      }
    }
  }

  // Pointers, locators and overall bounds against what the body holds.
  void cross_check() {
    if (g.last_end_pointer != last_end)
      problem(g.postamble_offset + 1, "the postamble's pointer is " +
                                          std::to_string(g.last_end_pointer) + ", expected " +
                                          std::to_string(last_end));
    std::map<int32_t, long> last_of_code;
    for (const GlyphRecord& r : g.glyphs) {
      const int32_t k = ((r.code % 256) + 256) % 256;
      auto it = last_of_code.find(k);
      const long expected = it == last_of_code.end() ? -1 : it->second;
      if (r.back_pointer != expected)
        problem(r.offset, "bad back pointer " + std::to_string(r.back_pointer) + ", expected " +
                              std::to_string(expected));
      last_of_code[k] = r.start;
      for (const BlackRun& run : r.runs)
        if (run.row < g.min_row || run.row > g.max_row || run.col < g.min_col ||
            run.col_end > g.max_col) {
          problem(r.offset, "black pixels outside the postamble's bounds");
          break;
        }
    }
    std::map<int32_t, int> seen;
    for (const Locator& l : g.locators) {
      if (++seen[l.code] > 1) problem(l.offset, "second locator for code " + std::to_string(l.code));
      auto it = last_of_code.find(l.code);
      if (it == last_of_code.end()) {
        if (l.pointer != -1)
          problem(l.offset, "locator for code " + std::to_string(l.code) + ", which has no glyph");
      } else if (it->second != l.pointer)
        problem(l.offset, "locator pointer " + std::to_string(l.pointer) + ", expected " +
                              std::to_string(it->second));
    }
    for (const auto& [code, offset] : last_of_code)
      if (!seen.count(code)) problem(offset, "glyph code " + std::to_string(code) + " has no locator");
  }
};

}  // namespace

bool looks_like_glyph_file(const Bytes& b) { return b.size() >= 2 && b[0] == 247 && b[1] == 131; }

GlyphFile read_glyph_file(const Bytes& b) {
  GlyphFile g;
  Parser p{b, g, Cursor{b, 0}, 0, {}};
  p.read_preamble();
  if (p.c.failed) return g;
  const long body_end = p.read_body();
  g.trailing_specials = std::move(p.pending);
  const long post = p.find_postamble();
  if (post < 0) return g;
  if (body_end >= 0 && body_end != post)
    p.problem(body_end, "the postamble found here is not the one the trailer points at");
  p.read_postamble(post);
  if (body_end >= 0) p.cross_check();
  return g;
}

const Locator* locator_of(const GlyphFile& g, int32_t code) {
  for (const Locator& l : g.locators)
    if (l.code == code) return &l;
  return nullptr;
}

}  // namespace zvread

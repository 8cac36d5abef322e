// Tracing a glyph's pixels into cubic outlines with libpotrace.
//
// The glyph's black runs are set into a potrace bitmap whose scanline k is the glyph's pixel
// row min_row + k, so that potrace's coordinates are the glyph file's pixel coordinates
// shifted by (min_col, min_row). Potrace outlines each connected region of black, and each
// hole in it, as one closed curve of corners and cubic segments; its positive paths (the outer
// boundaries) run counter-clockwise in these y-up coordinates and its negative ones (the holes)
// clockwise, which is the direction of PostScript outlines, so the curves are kept as they come.
//
// Parameters, tuned for type drawn at an em of several thousand pixels:
//   turdsize 0      no speck is dropped: every black pixel counts in the outline;
//   alphamax 0.9    a little below potrace's default, so that the corners of stems and
//                   serifs stay sharp instead of being smoothed into tight curves;
//   opttolerance 0.2  joins neighbouring curve segments only where the joined curve stays within
//                   a fifth of a pixel of them (potrace's default): fewer points, same shape.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "outline_font.h"

#if defined(ZVREAD_HAVE_POTRACE)
#include <potracelib.h>
#endif

namespace zvread {

#if defined(ZVREAD_HAVE_POTRACE)

namespace {

constexpr double CORNER_THRESHOLD = 0.9;
constexpr double CURVE_TOLERANCE = 0.2;
constexpr int WORD_BITS = 8 * sizeof(potrace_word);

// The runs of a glyph as a potrace bitmap (rows from min_row up). Returns false for a glyph
// whose bounds are empty or larger than the rendering limit.
bool glyph_bitmap(const GlyphRecord& g, std::vector<potrace_word>& words, potrace_bitmap_t& bm) {
  const int64_t w = int64_t{g.max_col} - g.min_col + 1, h = int64_t{g.max_row} - g.min_row + 1;
  if (w <= 0 || h <= 0 || w * h > BITMAP_PIXEL_LIMIT) return false;
  bm.w = static_cast<int>(w);
  bm.h = static_cast<int>(h);
  bm.dy = static_cast<int>((w + WORD_BITS - 1) / WORD_BITS);
  words.assign(static_cast<size_t>(bm.dy) * static_cast<size_t>(bm.h), 0);
  constexpr potrace_word HIGH_BIT = potrace_word{1} << (WORD_BITS - 1);
  for (const BlackRun& r : g.runs) {
    if (r.row < g.min_row || r.row > g.max_row) continue;
    potrace_word* line = words.data() + static_cast<size_t>(r.row - g.min_row) * static_cast<size_t>(bm.dy);
    const int32_t from = std::max(r.col, g.min_col) - g.min_col, to = std::min(r.col_end, g.max_col + 1) - g.min_col;
    for (int32_t x = from; x < to; ++x) line[x / WORD_BITS] |= HIGH_BIT >> (x % WORD_BITS);
  }
  bm.map = words.data();
  return true;
}

OutlinePoint shifted(const potrace_dpoint_t& p, const GlyphRecord& g) {
  return {p.x + g.min_col, p.y + g.min_row};
}

// Potrace ends the line of a corner halfway along the next edge, so a straight edge between two
// corners comes as two lines in one direction; such a pair becomes one line, and a line of no
// length goes.
void join_straight_lines(Contour& c) {
  constexpr double SAME = 1e-6;  // pixels: a point this close to a line lies on it
  for (bool changed = true; changed && c.size() > 2;) {
    changed = false;
    for (size_t k = 0; k < c.size() && c.size() > 2; ++k) {
      const OutlineSegment& prev = c[(k + c.size() - 1) % c.size()];
      OutlineSegment& cur = c[k];
      const OutlineSegment& next = c[(k + 1) % c.size()];
      if (cur.cubic) continue;
      const OutlinePoint a = prev.end, b = cur.end, e = next.end;
      const double len = std::hypot(b.x - a.x, b.y - a.y);
      const double ex = e.x - a.x, ey = e.y - a.y, elen = std::hypot(ex, ey);
      const bool empty = len < SAME;
      const bool straight = !next.cubic && elen > SAME &&
                            std::fabs((b.x - a.x) * ey - (b.y - a.y) * ex) / elen < SAME &&
                            (b.x - a.x) * ex + (b.y - a.y) * ey > 0 && len < elen;
      if (empty || straight) {
        c.erase(c.begin() + static_cast<std::ptrdiff_t>(k));
        changed = true;
        --k;
      }
    }
  }
}

}  // namespace

bool tracer_available() { return true; }

bool trace_glyph(const GlyphRecord& g, std::vector<Contour>& out, std::string& why) {
  out.clear();
  if (g.runs.empty()) return true;
  std::vector<potrace_word> words;
  potrace_bitmap_t bm;
  if (!glyph_bitmap(g, words, bm)) {
    why = "glyph " + std::to_string(g.code) + " is too large to trace";
    return false;
  }
  potrace_param_t* param = potrace_param_default();
  if (!param) {
    why = std::string("the tracer could not start: ") + std::strerror(errno);
    return false;
  }
  param->turdsize = 0;
  param->alphamax = CORNER_THRESHOLD;
  param->opticurve = 1;
  param->opttolerance = CURVE_TOLERANCE;
  potrace_state_t* st = potrace_trace(param, &bm);
  potrace_param_free(param);
  if (!st || st->status != POTRACE_STATUS_OK) {
    why = "the tracer failed on glyph " + std::to_string(g.code) + ": " + std::strerror(errno);
    if (st) potrace_state_free(st);
    return false;
  }
  for (const potrace_path_t* p = st->plist; p; p = p->next) {
    const potrace_curve_t& c = p->curve;
    Contour contour;
    for (int i = 0; i < c.n; ++i) {
      if (c.tag[i] == POTRACE_CURVETO) {
        contour.push_back({true, shifted(c.c[i][0], g), shifted(c.c[i][1], g), shifted(c.c[i][2], g)});
      } else {  // a corner: a line to c[1], then a line on to c[2]
        const OutlinePoint corner = shifted(c.c[i][1], g);
        contour.push_back({false, corner, corner, corner});
        const OutlinePoint end = shifted(c.c[i][2], g);
        contour.push_back({false, end, end, end});
      }
    }
    join_straight_lines(contour);
    if (!contour.empty()) out.push_back(std::move(contour));
  }
  potrace_state_free(st);
  return true;
}

#else

bool tracer_available() { return false; }

bool trace_glyph(const GlyphRecord&, std::vector<Contour>& out, std::string& why) {
  out.clear();
  why = "zvread was built without libpotrace (install libpotrace-dev and build again)";
  return false;
}

#endif

}  // namespace zvread

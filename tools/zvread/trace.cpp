// Tracing a glyph's pixels into cubic outlines with libpotrace.
//
// The glyph's black runs are set into a potrace bitmap whose scanline k is the glyph's pixel
// row min_row + k, so that potrace's coordinates are the glyph file's pixel coordinates
// shifted by (min_col, min_row). Potrace outlines each connected region of black, and each
// hole in it, as one closed curve of corners and cubic segments; its positive paths (the outer
// boundaries) run counter-clockwise in these y-up coordinates and its negative ones (the holes)
// clockwise, which is the direction of PostScript outlines, so the curves are kept as they come.
//
// Two changes follow, neither of which moves the outline: a straight edge that potrace gives as
// two lines becomes one, and each cubic is split at its horizontal and vertical extremes.
//
// Parameters, tuned for type drawn at an em of a few thousand pixels (1800 in the outline mode):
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

// The times in (0, 1) at which a cubic from p0 through p1 and p2 to p3 turns in one coordinate
// (its derivative, a quadratic, is zero there), given that coordinate of the four points.
void turning_times(double p0, double p1, double p2, double p3, std::vector<double>& out) {
  constexpr double EDGE = 1e-3;  // a turn this close to an end is the end itself
  const double a = p1 - p0, b = p2 - p1, c = p3 - p2;  // the derivative is 3((1-t)^2 a + 2t(1-t) b + t^2 c)
  const double qa = a - 2 * b + c, qb = 2 * (b - a), qc = a;
  std::vector<double> roots;
  if (std::fabs(qa) < 1e-12) {
    if (std::fabs(qb) > 1e-12) roots.push_back(-qc / qb);
  } else {
    const double disc = qb * qb - 4 * qa * qc;
    if (disc >= 0) {
      const double r = std::sqrt(disc);
      roots.push_back((-qb + r) / (2 * qa));
      roots.push_back((-qb - r) / (2 * qa));
    }
  }
  for (double t : roots)
    if (t > EDGE && t < 1 - EDGE) out.push_back(t);
}

OutlinePoint between(const OutlinePoint& a, const OutlinePoint& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Every cubic split where it turns across or up, so that each of its horizontal and vertical
// extremes is an on-curve point, as type design tools and hinters expect (the shape stays
// exactly the same: each split is de Casteljau's).
void split_at_extremes(Contour& c) {
  Contour out;
  OutlinePoint start = c.empty() ? OutlinePoint{0, 0} : c.back().end;
  for (const OutlineSegment& seg : c) {
    if (!seg.cubic) {
      out.push_back(seg);
      start = seg.end;
      continue;
    }
    std::vector<double> times;
    turning_times(start.x, seg.c1.x, seg.c2.x, seg.end.x, times);
    turning_times(start.y, seg.c1.y, seg.c2.y, seg.end.y, times);
    std::sort(times.begin(), times.end());
    OutlinePoint p0 = start, p1 = seg.c1, p2 = seg.c2;
    const OutlinePoint p3 = seg.end;
    double done = 0;  // the part of the original segment already split off
    for (double t : times) {
      const double u = (t - done) / (1 - done);  // t in the rest of the segment
      if (u <= 1e-6 || u >= 1 - 1e-6) continue;
      const OutlinePoint a = between(p0, p1, u), b = between(p1, p2, u), d = between(p2, p3, u);
      const OutlinePoint e = between(a, b, u), f = between(b, d, u), m = between(e, f, u);
      out.push_back({true, a, e, m});
      p0 = m, p1 = f, p2 = d;
      done = t;
    }
    out.push_back({true, p1, p2, p3});
    start = seg.end;
  }
  // A turn too close to an end to split at leaves a control point a hair beyond the ends: it is
  // moved back to their range, which makes that end the extreme.
  for (size_t k = 0; k < out.size(); ++k) {
    OutlineSegment& seg = out[k];
    if (!seg.cubic) continue;
    const OutlinePoint& from = out[(k + out.size() - 1) % out.size()].end;
    for (OutlinePoint* q : {&seg.c1, &seg.c2}) {
      q->x = std::clamp(q->x, std::min(from.x, seg.end.x), std::max(from.x, seg.end.x));
      q->y = std::clamp(q->y, std::min(from.y, seg.end.y), std::max(from.y, seg.end.y));
    }
  }
  c.swap(out);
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
    split_at_extremes(contour);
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

// Cyclic cubic contours for the picture tests and the fill benchmark: the contour record,
// its rounding to Fix16, the knot list made from it, ellipses of eight arcs and random smooth
// blobs. Knows nothing of the test framework, so the benchmarks can use it too.
#pragma once
#include <cmath>
#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#include "base/basic_types.h"
#include "geometry/path_choices.h"

namespace zv::test {

// One cubic of a cyclic contour: its start point and two controls (the end is the next start).
struct Cubic {
  double x0, y0, x1, y1, x2, y2;
};
using Contour = std::vector<Cubic>;

inline Fix16 to_fix(double v) { return static_cast<Fix16>(std::lround(v * 65536.0)); }
inline double to_real(Fix16 v) { return v / 65536.0; }

// The contour's coordinates rounded to Fix16, so that both computations see the same curve.
inline Contour snapped(const Contour& c) {
  Contour r = c;
  for (Cubic& k : r) {
    for (double* v : {&k.x0, &k.y0, &k.x1, &k.y1, &k.x2, &k.y2}) *v = to_real(to_fix(*v));
  }
  return r;
}

// The contour in Fix16, six words per cubic in the order of Cubic's fields.
inline std::vector<Fix16> fix_words(const Contour& c) {
  std::vector<Fix16> f;
  for (const Cubic& k : c)
    for (double v : {k.x0, k.y0, k.x1, k.y1, k.x2, k.y2}) f.push_back(to_fix(v));
  return f;
}

// A cyclic knot list with explicit controls from six Fix16 words per cubic (fix_words): each
// knot's right control starts its cubic, its left control ends the cubic before it.
inline NodeRef path_from_fix_words(const std::vector<Fix16>& f) {
  NodeRef first = NULL_REF, last = NULL_REF;
  for (size_t i = 0; i < f.size(); i += 6) {
    const NodeRef p = new_explicit_knot(f[i], f[i + 1], 0, 0, f[i + 2], f[i + 3]);
    if (first == NULL_REF) first = p; else set_knot_next(last, p);
    last = p;
  }
  set_knot_next(last, first);
  NodeRef p = first;
  for (size_t i = 0; i < f.size(); i += 6) {
    p = knot_next(p);
    set_left_x(p, f[i + 4]);
    set_left_y(p, f[i + 5]);
  }
  return first;
}

// An ellipse with axes a, b turned by angle t around (cx, cy), from eight 45-degree arcs, so
// that every octant piece has a monotone control polygon and the subdivision keeps the curve;
// counterclockwise unless reversed. Not rounded.
inline Contour ellipse_contour(double cx, double cy, double a, double b, double t,
                               bool clockwise = false) {
  const double k = 4.0 / 3.0 * std::tan(M_PI / 16);  // control distance of a 45-degree arc
  const double s = clockwise ? -1 : 1;
  Contour c;
  for (int i = 0; i < 8; ++i) {
    const double u0 = s * i * M_PI / 4, u1 = u0 + s * M_PI / 4;
    auto at = [&](double u, double dx, double dy) {
      const double x = a * (std::cos(u) + dx), y = b * (std::sin(u) + dy);
      return std::pair<double, double>{cx + x * std::cos(t) - y * std::sin(t),
                                       cy + x * std::sin(t) + y * std::cos(t)};
    };
    const auto p0 = at(u0, 0, 0);
    const auto p1 = at(u0, -s * k * std::sin(u0), s * k * std::cos(u0));
    const auto p2 = at(u1, s * k * std::sin(u1), -s * k * std::cos(u1));
    c.push_back({p0.first, p0.second, p1.first, p1.second, p2.first, p2.second});
  }
  return c;
}

// A smooth closed blob around (cx, cy): n knots at increasing angles with random radii, joined
// by cubics whose controls follow the tangents (a Catmull-Rom construction); counterclockwise
// unless reversed. Rounded to Fix16 (snapped).
inline Contour random_blob(std::mt19937& rng, double cx, double cy, double r, int n,
                           bool clockwise = false) {
  std::uniform_real_distribution<double> radius(0.6 * r, r), jitter(-0.3, 0.3);
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < n; ++i) {
    const double a = (i + 0.5 + jitter(rng)) * 2 * M_PI / n * (clockwise ? -1 : 1);
    const double rr = radius(rng);
    pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  Contour c;
  for (int i = 0; i < n; ++i) {
    const auto& p0 = pts[(i + n - 1) % n];
    const auto& p1 = pts[i];
    const auto& p2 = pts[(i + 1) % n];
    const auto& p3 = pts[(i + 2) % n];
    c.push_back({p1.first, p1.second, p1.first + (p2.first - p0.first) / 6,
                 p1.second + (p2.second - p0.second) / 6, p2.first - (p3.first - p1.first) / 6,
                 p2.second - (p3.second - p1.second) / 6});
  }
  return snapped(c);
}

}  // namespace zv::test

// Envelopes against an independent floating-point model of the region a round pen sweeps:
// every pixel whose centre lies within d/2 of the path (or inside a filled contour, or within
// d/2 of it) must be covered once, every other pixel not at all, apart from a band of one
// pixel at the region's border where rounding decides. Also the offsets stamped on a run, and
// straight lines as edges.
#include "geometry/pen_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "base/internal_table.h"
#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "geometry/pens.h"
#include "knot_test_support.h"
#include "memory/node_alloc.h"
#include "test_support.h"
#include "text/error_report.h"

namespace zv {
namespace {

constexpr Fix16 fix(double v) { return static_cast<Fix16>(std::lround(v * 65536.0)); }

struct P {
  double x, y;
};
// A cubic segment by its four control points.
struct Cubic {
  P a, b, c, d;
  P at(double t) const {
    const double u = 1 - t;
    return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
            u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
  }
};

class PenSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_with_pens();
    init_octants();
    init_fill_contour();
    init_edge_struct();
    init_pen_sweep();
  }

  static NodeRef round_pen(double d) {
    const NodeRef e = ellipse_polygon(fix(d), fix(d), 0);
    const NodeRef pen = build_pen(e);
    free_path(e);
    return pen;
  }

  // The pen of a convex polygon, its vertices counterclockwise.
  static NodeRef polygon_pen(const std::vector<P>& poly) {
    test::KnotRing ring;
    for (P z : poly) ring.add(fix(z.x), fix(z.y));
    const NodeRef pen = build_pen(ring.close());
    free_path(ring.first);
    return pen;
  }

  // The knots of the cubics, explicit; a closed chain becomes a cycle, an open one is doubled
  // back on itself as a stroke is (out along the path, back along its reversal).
  static NodeRef knots(const std::vector<Cubic>& cs, bool cycle) {
    std::vector<Cubic> all = cs;
    if (!cycle) {
      for (auto it = cs.rbegin(); it != cs.rend(); ++it) all.push_back({it->d, it->c, it->b, it->a});
    }
    test::KnotRing ring;
    for (size_t k = 0; k < all.size(); ++k) {
      const Cubic& c = all[k];
      const Cubic& prev = all[(k + all.size() - 1) % all.size()];
      ring.add(fix(c.a.x), fix(c.a.y), fix(prev.c.x), fix(prev.c.y), fix(c.b.x), fix(c.b.y));
    }
    return ring.close();
  }

  // Draws the path with the pen into a new picture; returns the pixel values by (column, row).
  static std::map<std::pair<int, int>, int> draw(NodeRef path, NodeRef pen, bool contour) {
    const NodeRef pic = new_picture();
    set_cycle_options(pen, contour ? PATH_KIND_CONTOUR : PATH_KIND_DOUBLE, false);
    const NodeRef h = build_octant_cycle(path, pen_max_coord(pen), 0);
    set_current_picture(pic, 1);
    fill_pen_sweep(h);
    std::map<std::pair<int, int>, int> px;
    sort_all_rows(pic);
    for (RowWalk w = first_row_of(pic); w.row != pic; next_row_of(w)) {
      TransitionWalk t = transitions_of(pic, w.row);
      int32_t col, change, value = 0, from = 0;
      bool any = false;
      while (next_transition(t, col, change)) {
        if (any && value != 0) {
          for (int c = from; c < col; ++c) px[{c, w.number}] = value;
        }
        value += change;
        from = col;
        any = true;
      }
      EXPECT_EQ(value, 0) << "row " << w.number << " does not come back to 0";
    }
    free_picture(pic);
    return px;
  }

  // Distance from q to the cubics, by dense sampling.
  static double distance(const std::vector<Cubic>& cs, P q) {
    double best = 1e300;
    for (const Cubic& c : cs) {
      for (int k = 0; k <= 400; ++k) {
        const P z = c.at(k / 400.0);
        best = std::min(best, std::hypot(z.x - q.x, z.y - q.y));
      }
    }
    return best;
  }

  // Every pixel whose centre is inside (distance below r - band) is covered, every pixel clearly
  // outside (above r + band) is not; returns the number checked. Where a curve bends more
  // tightly than the pen, the envelope folds over itself and covers pixels twice.
  static int compare(const std::map<std::pair<int, int>, int>& px, const std::vector<Cubic>& cs,
                     double r, bool filled_inside, int lo_x, int hi_x, int lo_y, int hi_y) {
    int checked = 0;
    for (int y = lo_y; y < hi_y; ++y) {
      for (int x = lo_x; x < hi_x; ++x) {
        const P c{x + 0.5, y + 0.5};
        double dist = distance(cs, c);
        if (filled_inside && winding(cs, c) != 0) dist = 0;
        auto it = px.find({x, y});
        const int v = it == px.end() ? 0 : it->second;
        if (dist < r - 1.0) {
          EXPECT_GE(v, 1) << "pixel " << x << "," << y << " at " << dist;
          ++checked;
        } else if (dist > r + 1.0) {
          EXPECT_EQ(v, 0) << "pixel " << x << "," << y << " at " << dist;
          ++checked;
        }
        EXPECT_GE(v, 0) << "pixel " << x << "," << y;
        EXPECT_LE(v, 2) << "pixel " << x << "," << y;
      }
    }
    return checked;
  }

  // A stroke or a contour with a polygon pen covers the pixels whose centre c has c - z inside
  // the polygon for some point z of the path (or c inside the contour), tested by the depth of
  // c - z in the polygon, apart from a band of one pixel at the border; returns the number
  // checked in the box.
  static int minkowski_compare(const std::map<std::pair<int, int>, int>& px,
                               const std::vector<Cubic>& path, const std::vector<P>& poly,
                               bool contour, int lo_x, int hi_x, int lo_y, int hi_y) {
    // depth of point q in the polygon (positive inside): the least distance to an edge line
    auto depth = [&](P q) {
      double d = 1e300;
      for (size_t j = 0; j < poly.size(); ++j) {
        const P a = poly[j], b = poly[(j + 1) % poly.size()];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        d = std::min(d, ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x)) / len);
      }
      return d;
    };
    int checked = 0;
    for (int y = lo_y; y < hi_y; ++y) {
      for (int x = lo_x; x < hi_x; ++x) {
        const P c{x + 0.5, y + 0.5};
        double best = contour && winding(path, c) != 0 ? 1e300 : -1e300;
        for (const Cubic& cu : path) {
          for (int t = 0; t <= 400 && best < 1.5; ++t) {
            const P z = cu.at(t / 400.0);
            best = std::max(best, depth({c.x - z.x, c.y - z.y}));
          }
        }
        auto it = px.find({x, y});
        const int v = it == px.end() ? 0 : it->second;
        if (best > 1.0) {
          EXPECT_GE(v, 1) << x << "," << y;
          ++checked;
        } else if (best < -1.0) {
          EXPECT_EQ(v, 0) << x << "," << y;
          ++checked;
        }
      }
    }
    return checked;
  }

  // Winding number of the closed chain of cubics around q (by a fine polygon).
  static int winding(const std::vector<Cubic>& cs, P q) {
    double total = 0;
    P prev = cs.front().a;
    for (const Cubic& c : cs) {
      for (int k = 1; k <= 200; ++k) {
        const P z = c.at(k / 200.0);
        total += std::atan2((prev.x - q.x) * (z.y - q.y) - (prev.y - q.y) * (z.x - q.x),
                            (prev.x - q.x) * (z.x - q.x) + (prev.y - q.y) * (z.y - q.y));
        prev = z;
      }
    }
    return static_cast<int>(std::lround(total / (2 * M_PI)));
  }
};

// A straight stroke with a pen of diameter 10: the pixels within 5 of the segment, with round
// caps at both ends.
TEST_F(PenSweepTest, StraightStrokeHasRoundCaps) {
  const std::vector<Cubic> line = {{{0, 0}, {100.0 / 3, 0}, {200.0 / 3, 0}, {100, 0}}};
  const NodeRef pen = round_pen(10);
  const auto px = draw(knots(line, false), pen, false);
  EXPECT_GT(compare(px, line, 5, false, -10, 110, -10, 10), 1500);
  for (const auto& [at, v] : px) EXPECT_EQ(v, 1) << at.first << "," << at.second;  // no folds
  drop_pen_reference(pen);
}

// Curved strokes, thin and thick pens, and a contour filled with a round pen.
TEST_F(PenSweepTest, CurvedStrokesAndContoursFollowTheModel) {
  const std::vector<Cubic> s_curve = {{{0, 0}, {20, 40}, {50, -30}, {70, 10}},
                                      {{70, 10}, {80, 30}, {60, 50}, {40, 45}}};
  const std::vector<Cubic> blob = {{{0, 0}, {20, -10}, {40, -10}, {50, 10}},
                                   {{50, 10}, {60, 30}, {30, 50}, {10, 40}},
                                   {{10, 40}, {-10, 30}, {-20, 10}, {0, 0}}};
  for (double d : {3.0, 8.0, 21.0}) {
    const NodeRef pen = round_pen(d);
    auto px = draw(knots(s_curve, false), pen, false);
    EXPECT_GT(compare(px, s_curve, d / 2, false, -15, 90, -30, 70), 1000) << "stroke " << d;
    px = draw(knots(blob, true), pen, true);
    EXPECT_GT(compare(px, blob, d / 2, true, -35, 70, -25, 65), 1000) << "contour " << d;
    drop_pen_reference(pen);
  }
}

// Pens that are not round: a stroke or a contour covers the pixels whose centre c has
// c - z inside the pen polygon for some point z of the path (or c inside the contour), tested
// by the depth of c - z in the polygon, apart from a band of one pixel at the border.
TEST_F(PenSweepTest, PolygonPensSweepTheirMinkowskiSum) {
  const std::vector<Cubic> s_curve = {{{0, 0}, {20, 40}, {50, -30}, {70, 10}},
                                      {{70, 10}, {80, 30}, {60, 50}, {40, 45}}};
  const std::vector<Cubic> blob = {{{0, 0}, {20, -10}, {40, -10}, {50, 10}},
                                   {{50, 10}, {60, 30}, {30, 50}, {10, 40}},
                                   {{10, 40}, {-10, 30}, {-20, 10}, {0, 0}}};
  std::vector<NodeRef> pens;
  std::vector<std::vector<P>> shapes;
  // a triangle, and an ellipse turned by 30 degrees (its polygon read back from the pen)
  const std::vector<P> tri = {{-4, -3}, {5, -1}, {0, 6}};
  pens.push_back(polygon_pen(tri));
  shapes.push_back(tri);
  const NodeRef e = ellipse_polygon(fix(14), fix(5), 30 * ANGLE_ONE_DEGREE);
  pens.push_back(build_pen(e));
  free_path(e);
  const NodeRef outline = pen_to_path(pens.back());
  std::vector<P> ell;
  NodeRef k = outline;
  do {
    ell.push_back({knot_x(k) / 65536.0, knot_y(k) / 65536.0});
    k = knot_next(k);
  } while (k != outline);
  free_path(outline);
  shapes.push_back(ell);
  for (size_t i = 0; i < pens.size(); ++i) {
    for (bool contour : {false, true}) {
      const std::vector<Cubic>& path = contour ? blob : s_curve;
      const auto px = draw(knots(path, contour), pens[i], contour);
      EXPECT_GT(minkowski_compare(px, path, shapes[i], contour, -35, 90, -30, 70), 5000)
          << "pen " << i << (contour ? " contour" : " stroke");
    }
    drop_pen_reference(pens[i]);
  }
}

// A stroke whose direction turns from 30 degrees down to about 7 and back up within the first
// octant leaves the offset of the triangle pen's edge at 12.5 degrees and comes back to it: the
// piece is split twice for the one offset, and the envelope is still the Minkowski sum.
TEST_F(PenSweepTest, ADirectionThatLeavesAnOffsetAndComesBackSplitsTwice) {
  const std::vector<Cubic> dip = {{{0, 0}, {10, 5.77}, {50, 5.77}, {60, 11.54}}};
  const std::vector<P> tri = {{-4, -3}, {5, -1}, {0, 6}};
  const NodeRef pen = polygon_pen(tri);
  const auto px = draw(knots(dip, false), pen, false);
  EXPECT_GT(minkowski_compare(px, dip, tri, false, -10, 70, -10, 25), 800);
  drop_pen_reference(pen);
}

// Rounding key points to the raster (once, and also at diagonal transitions, with the pen's
// own edges) and smoothing move the envelope by less than the band the model leaves open.
TEST_F(PenSweepTest, KeyPointRoundedAndSmoothedStrokesStayWithinTheBand) {
  const std::vector<Cubic> arc = {{{0, 0}, {10, 30}, {40, 30}, {50, 0}}};
  for (Fix16 rounding : {FIX_ONE, 2 * FIX_ONE}) {
    set_internal(INT_ROUND_KEY_POINTS, rounding);
    set_internal(INT_SMOOTH_EDGES, FIX_ONE);
    for (double d : {4.0, 9.0}) {
      const NodeRef pen = round_pen(d);
      const auto px = draw(knots(arc, false), pen, false);
      EXPECT_GT(compare(px, arc, d / 2, false, -10, 60, -10, 35), 500) << rounding << " " << d;
      drop_pen_reference(pen);
    }
  }
}

// A one-point pen away from the origin takes the envelope path and gives the filled contour
// shifted by its point.
TEST_F(PenSweepTest, OnePointPenAwayFromTheOriginShiftsTheFill) {
  const std::vector<Cubic> square = {{{0, 0}, {3, 0}, {7, 0}, {10, 0}},
                                     {{10, 0}, {10, 3}, {10, 7}, {10, 10}},
                                     {{10, 10}, {7, 10}, {3, 10}, {0, 10}},
                                     {{0, 10}, {0, 7}, {0, 3}, {0, 0}}};
  const NodeRef k = new_knot(fix(5), fix(2));
  set_left_kind(k, SIDE_EXPLICIT);
  const NodeRef pen = build_pen(k);
  free_path(k);
  ASSERT_NE(pen_max_coord(pen), 0);
  const auto px = draw(knots(square, true), pen, true);
  int covered = 0;
  for (const auto& [at, v] : px) {
    EXPECT_EQ(v, 1);
    EXPECT_GE(at.first, 5);
    EXPECT_LT(at.first, 15);
    EXPECT_GE(at.second, 2);
    EXPECT_LT(at.second, 12);
    ++covered;
  }
  EXPECT_EQ(covered, 100);
  drop_pen_reference(pen);
}

// Straight lines as edges: each row whose centre line the line crosses gets one edge, with the
// weight's sign by the direction; a line within one row adds nothing.
TEST_F(PenSweepTest, StraightLinesBecomeOneEdgePerRow) {
  const NodeRef pic = new_picture();
  set_current_picture(pic, 2);
  straight_line_edges(fix(0), fix(0.2), fix(10), fix(0.4));  // within row 0: nothing
  EXPECT_TRUE(picture_is_empty(pic));
  straight_line_edges(fix(0), fix(0), fix(10), fix(5));       // up through rows 0..4
  straight_line_edges(fix(3), fix(5), fix(3), fix(0));        // down, column 3
  sort_all_rows(pic);
  int rows = 0;
  for (RowWalk w = first_row_of(pic); w.row != pic; next_row_of(w)) {
    TransitionWalk t = transitions_of(pic, w.row);
    std::vector<std::pair<int32_t, int32_t>> got;
    int32_t col, change;
    while (next_transition(t, col, change)) got.push_back({col, change});
    // the rising line crosses y = n + 1/2 at x = 2n + 1: column 2n + 1 (halves round up)
    const int32_t up_col = 2 * w.number + 1;
    std::vector<std::pair<int32_t, int32_t>> want = {{3, 2}};
    if (up_col == 3) {
      want = {};
    } else if (up_col < 3) {
      want = {{up_col, -2}, {3, 2}};
    } else {
      want = {{3, 2}, {up_col, -2}};
    }
    EXPECT_EQ(got, want) << "row " << w.number;
    ++rows;
  }
  EXPECT_EQ(rows, 5);
  free_picture(pic);
}

// Random lines as edges against the loop the edge writer took: one edge per row whose centre
// the line crosses, at the rounded crossing line_crossing gives (so the row counts that decide
// where the one-division columns may be taken are checked too).
TEST_F(PenSweepTest, StraightLinesCrossTheRowsAsTheLoopDid) {
  std::mt19937 gen(41);
  std::uniform_int_distribution<int32_t> coord(-300 * FIX_ONE, 300 * FIX_ONE);
  std::uniform_int_distribution<int32_t> near(-3 * FIX_ONE, 3 * FIX_ONE);
  for (int i = 0; i < 400; ++i) {
    const Fix16 x0 = coord(gen), y0 = coord(gen);
    const Fix16 x1 = i % 4 == 0 ? x0 + near(gen) : coord(gen);
    const Fix16 y1 = i % 4 == 1 ? y0 + near(gen) : coord(gen);
    std::map<std::pair<int32_t, int32_t>, int32_t> want;  // (row, column) -> weight
    const int32_t row0 = round_fix16_to_int(y0), row1 = round_fix16_to_int(y1);
    const int32_t delx = x1 - x0, dely = y1 - y0, yt = FIX_ONE * row0 - FIX_HALF;
    if (row0 < row1) {
      for (int32_t row = row0, y = FIX_ONE - (y0 - yt); row < row1; ++row, y += FIX_ONE) {
        const int32_t tx = loop_form::line_crossing(CrossingForm::FLOOR, delx, y, dely);
        want[{row, round_fix16_to_int(x0 + tx)}] -= 1;
      }
    } else {
      for (int32_t row = row0 - 1, y = y0 - yt; row >= row1; --row, y += FIX_ONE) {
        const int32_t tx = loop_form::line_crossing(CrossingForm::CEILING, delx, y, dely);
        want[{row, round_fix16_to_int(x0 - tx)}] += 1;
      }
    }
    std::erase_if(want, [](const auto& e) { return e.second == 0; });
    const NodeRef pic = new_picture();
    set_current_picture(pic, 1);
    straight_line_edges(x0, y0, x1, y1);
    sort_all_rows(pic);
    std::map<std::pair<int32_t, int32_t>, int32_t> got;
    for (RowWalk w = first_row_of(pic); w.row != pic; next_row_of(w)) {
      TransitionWalk t = transitions_of(pic, w.row);
      int32_t col, change;
      while (next_transition(t, col, change)) got[{w.number, col}] = change;
    }
    ASSERT_EQ(got, want) << x0 << " " << y0 << " " << x1 << " " << y1;
    free_picture(pic);
  }
}

// A value of random sign with a random number of bits, at most max_bits.
int32_t spread_value(std::mt19937_64& gen, int max_bits) {
  const uint64_t r = gen();
  const int bits = static_cast<int>(r % (max_bits + 1));
  const auto m = static_cast<int32_t>((r >> 33) & ((uint64_t{1} << bits) - 1));
  return (r >> 8) & 1 ? -m : m;
}
constexpr CrossingForm CROSSING_FORMS[] = {CrossingForm::FLOOR, CrossingForm::CEILING,
                                           CrossingForm::BELOW};

// The columns by one division against line_crossing and the column it gives, along runs of
// rows: mostly runs within the line, some reaching past it, heights below 0, slopes of 2^28 and
// more, and x at 2^30 and more (where line_crossing is taken).
TEST(PenSweepLoopForms, CrossingColumnsDivideAsTheCrossingsDo) {
  std::mt19937_64 gen(43);
  auto spread = [&gen](int max_bits) { return spread_value(gen, max_bits); };
  int divided = 0;
  for (int i = 0; i < 200000; ++i) {
    const CrossingForm form = CROSSING_FORMS[i % 3];
    const bool rounded = (i / 3) % 2 == 0;
    const int32_t delx = i % 50 == 0 ? spread(31) : spread(28);
    const Fix16 x = i % 40 == 0 ? spread(31) / 2 : spread(30);
    int32_t dely = spread(31);
    if (dely == 0) continue;
    if (i % 9 != 0) dely = form == CrossingForm::CEILING ? -std::abs(dely) : std::abs(dely);
    const int64_t reach = std::abs(int64_t{dely});
    const int64_t fit = std::min<int64_t>(40, reach / FIX_ONE + 1);  // rows that fit the line
    const int64_t rows = 1 + static_cast<int64_t>(gen() % (i % 7 == 0 ? 40 : fit));
    int64_t first = static_cast<int64_t>(gen() % (reach + 1));
    if (i % 5 == 0) first = std::max<int64_t>(0, reach - (rows - 1) * FIX_ONE);  // ends at b
    if (i % 11 == 0) first = spread(20);
    if (first > INT32_MAX - rows * FIX_ONE) continue;
    const CrossingColumns columns(form, rounded, x, delx, dely, static_cast<int32_t>(first), rows);
    divided += first >= 0 && first + (rows - 1) * FIX_ONE <= reach &&
               std::abs(int64_t{delx}) < (int64_t{1} << 28) &&
               std::abs(int64_t{x}) < (int64_t{1} << 30) &&
               (form == CrossingForm::CEILING) == (dely < 0);
    for (int64_t j = 0; j < rows; ++j) {
      const auto y = static_cast<int32_t>(first + j * FIX_ONE);
      const int32_t t = loop_form::line_crossing(form, delx, y, dely);
      const Fix16 z = form == CrossingForm::CEILING ? wrap_sub(x, t) : wrap_add(x, t);
      const int32_t want = rounded ? round_fix16_to_int(z) : floor_fix16_to_int(z);
      ASSERT_EQ(columns.at(y), want) << static_cast<int>(form) << " " << rounded << " " << x << " "
                                     << delx << " " << y << " " << dely << " " << first << " "
                                     << rows;
    }
  }
  EXPECT_GT(divided, 100000);
}

// The crossings by one division against the loop form, for lines of every length and slope:
// mostly heights within the line (where the division is taken), some outside it and slopes of
// 2^28 and more (where the loop form is).
TEST(PenSweepLoopForms, LineCrossingsDivideAsTheCorrectedProductsDo) {
  std::mt19937_64 gen(37);
  auto spread = [&gen](int max_bits) { return spread_value(gen, max_bits); };
  int inside = 0;
  for (int i = 0; i < 600000; ++i) {
    const CrossingForm form = CROSSING_FORMS[i % 3];
    const int32_t delx = i % 50 == 0 ? spread(31) : spread(29);
    int32_t dely = spread(31);
    if (dely == 0) continue;
    if (i % 7 != 0) dely = form == CrossingForm::CEILING ? -std::abs(dely) : std::abs(dely);
    const int64_t reach = std::abs(int64_t{dely});
    int32_t y;
    switch (gen() % 8) {
      case 0: y = 0; break;
      case 1: y = static_cast<int32_t>(std::min<int64_t>(reach, INT32_MAX)); break;
      case 2: y = spread(31); break;
      default: y = static_cast<int32_t>(gen() % (std::min<int64_t>(reach, INT32_MAX) + 1));
    }
    inside += y >= 0 && y <= reach && std::abs(int64_t{delx}) < (int64_t{1} << 28);
    ASSERT_EQ(line_crossing(form, delx, y, dely), loop_form::line_crossing(form, delx, y, dely))
        << static_cast<int>(form) << " " << delx << " " << y << " " << dely;
  }
  EXPECT_GT(inside, 300000);
  for (int32_t delx : {(1 << 28) - 1, 1 - (1 << 28), 1, -1, 0}) {
    for (int32_t dely : {1, 2, 3, 65536, 65537, INT32_MAX}) {
      for (int32_t y : {0, 1, dely / 2, dely - 1, dely}) {
        for (CrossingForm form : CROSSING_FORMS) {
          const int32_t d = form == CrossingForm::CEILING ? -dely : dely;
          ASSERT_EQ(line_crossing(form, delx, y, d), loop_form::line_crossing(form, delx, y, d))
              << static_cast<int>(form) << " " << delx << " " << y << " " << d;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zv

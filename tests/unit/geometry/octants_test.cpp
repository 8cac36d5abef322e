// The octant cycle: the sign-change bisection against the roots of the quadratic, the octant
// tables and frames, turning numbers, and the halving of pieces whose control polygon runs
// backward: compared with the plain subdivision (the same fill, entry for entry, wherever every
// piece's polygon runs forward) and with an independent winding-number computation of the true
// curve (wherever one does not).
#include "geometry/octants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "picture_test_support.h"

namespace zv {
namespace {

using test::Contour;
using test::PictureTest;
using test::polygon;

// ---- first_sign_change ---------------------------------------------------------------------------

struct SignCase {
  int32_t a, b, c;
  Frac28 want;  // exact result, or -1 for "compare with the root"
};

TEST(FirstSignChangeTest, EndCasesAndTheNoCrossingRule) {
  const SignCase cases[] = {
      {-1, 5, 5, 0},                                   // starts negative
      {0, -1, 5, 0},                                   // starts at 0 and goes down
      {0, 0, -3, 0},                                   // a = b = 0, then down
      {5, 5, 5, NO_SIGN_CHANGE},                       // never negative
      {0, 0, 0, NO_SIGN_CHANGE},                       // constant 0
      {5, 1, 0, FRAC_ONE},                             // reaches 0 only at the end
      {1 << 27, 1 << 27, -(1 << 27), -1},              // one crossing
      {1 << 27, -(1 << 28), 1 << 27, -1},              // dips below and comes back
      {1 << 27, -(1 << 27), 1 << 27, NO_SIGN_CHANGE},  // touches 0 at t = 1/2 only
      {100000000, 50000000, -200000000, -1},
  };
  for (const SignCase& k : cases) {
    const Frac28 t = first_sign_change(k.a, k.b, k.c);
    if (k.want >= 0) {
      EXPECT_EQ(t, k.want) << k.a << " " << k.b << " " << k.c;
      continue;
    }
    // the first root of a(1-t)^2 + 2bt(1-t) + ct^2 = (a - 2b + c)t^2 + 2(b - a)t + a
    const double qa = double(k.a) - 2.0 * k.b + k.c, qb = 2.0 * (double(k.b) - k.a), qc = k.a;
    const double disc = std::sqrt(qb * qb - 4 * qa * qc);
    double r1 = (-qb - disc) / (2 * qa), r2 = (-qb + disc) / (2 * qa);
    if (r1 > r2) std::swap(r1, r2);
    const double root = r1 >= 0 ? r1 : r2;
    EXPECT_NEAR(t / double(FRAC_ONE), root, 1e-6) << k.a << " " << k.b << " " << k.c;
  }
}

TEST(FirstSignChangeTest, RandomQuadraticsAgreeWithTheirRoots) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> d(-(1 << 27), 1 << 27);
  for (int i = 0; i < 2000; ++i) {
    const int32_t a = std::abs(d(rng)) + 1, b = d(rng), c = d(rng);
    const Frac28 t = first_sign_change(a, b, c);
    auto f = [&](double s) { return a * (1 - s) * (1 - s) + 2.0 * b * s * (1 - s) + c * s * s; };
    if (t == NO_SIGN_CHANGE) {
      for (int j = 0; j <= 200; ++j)
        EXPECT_GE(f(j / 200.0), -1e-3 * a) << a << " " << b << " " << c;
      continue;
    }
    ASSERT_LE(t, FRAC_ONE);
    const double s = t / double(FRAC_ONE);
    // positive before t (up to rounding), about zero at t
    EXPECT_LE(std::fabs(f(s)), 64.0 * (std::abs(a) + std::abs(b) + std::abs(c)) / FRAC_ONE + 8)
        << a << " " << b << " " << c;
    for (int j = 0; j < 50; ++j) EXPECT_GT(f(s * j / 50.0), -1.0);
  }
}

// ---- octant codes and frames ------------------------------------------------------------------

TEST(OctantCodesTest, TablesAreInverseAndFramesRoundTrip) {
  for (int o = 1; o <= 8; ++o) EXPECT_EQ(OCTANT_OF_CODE[CODE_OF_OCTANT[o]], o);
  const Fix16 pts[][2] = {{3, 7}, {-12345, 67890}, {65536 * 100, -65536 * 33}, {0, 0}};
  for (int c = 1; c <= 8; ++c) {
    for (const auto& p : pts) {
      const FixPoint f = to_octant_frame(p[0], p[1], c);
      const FixPoint t = from_octant_frame(f.x, f.y, c);
      EXPECT_EQ(t.x, p[0]);
      EXPECT_EQ(t.y, p[1]);
    }
  }
}

TEST(OctantCodesTest, EveryDirectionOfAnOctantLooksRightAndUpInItsFrame) {
  for (int o = 1; o <= 8; ++o) {
    const double a = (o - 0.5) * M_PI / 4;  // the middle of octant o
    const Fix16 x = test::to_fix(100 * std::cos(a)), y = test::to_fix(100 * std::sin(a));
    const FixPoint f = to_octant_frame(x, y, CODE_OF_OCTANT[o]);
    EXPECT_GT(f.x, 0) << "octant " << o;  // X - Y > 0: less steep than the diagonal
    EXPECT_GT(f.y, 0) << "octant " << o;  // Y > 0: upward
  }
  // reflect_between negates x for a change of the lowest bit, y across the 2 | 3 boundary
  EXPECT_EQ(reflect_between(5, 7, 1, 2).x, -5);
  EXPECT_EQ(reflect_between(5, 7, 1, 2).y, 7);
  EXPECT_EQ(reflect_between(5, 7, 2, 4).y, -7);
  EXPECT_EQ(reflect_between(5, 7, 3, 4).y, 7);
}

// ---- turning numbers -------------------------------------------------------------------------

TEST_F(PictureTest, TurningNumbersOfLoops) {
  const double k = 10 * 0.55228475;
  const Contour ccw = test::snapped({{10, 0, 10, k, k, 10},
                                     {0, 10, -k, 10, -10, k},
                                     {-10, 0, -10, -k, -k, -10},
                                     {0, -10, k, -10, 10, -k}});
  Contour cw;  // the same circle run the other way
  for (int i = 3; i >= 0; --i) {
    const auto& a = ccw[static_cast<size_t>(i)];
    const auto& b = ccw[static_cast<size_t>((i + 1) % 4)];
    cw.push_back({b.x0, b.y0, a.x2, a.y2, a.x1, a.y1});
  }
  const Contour eight =
      polygon({{0, 0}, {10, 10}, {20, 0}, {10, -10}, {0, 0}, {-10, 10}, {-20, 0}, {-10, -10}});
  const Contour twice =
      polygon({{10, 0}, {0, 10}, {-10, 0}, {0, -10}, {10, 0}, {0, 10}, {-10, 0}, {0, -10}});
  struct Case {
    const Contour* c;
    int want;
  } cases[] = {{&ccw, 1}, {&cw, -1}, {&eight, 0}, {&twice, 2}};
  for (const Case& t : cases) {
    free_octant_cycle(build_octant_cycle(make_path(*t.c), 0, 0));
    EXPECT_EQ(g_octants.turning_number, t.want);
  }
  // straight out and back: both reversals turn the preferred way (sin of the turn is 0)
  for (bool clockwise : {false, true}) {
    g_octants.prefer_clockwise = clockwise;
    free_octant_cycle(build_octant_cycle(make_path(polygon({{0, 0}, {10, 3}})), 0, 0));
    EXPECT_EQ(g_octants.turning_number, clockwise ? -1 : 1);
  }
  // a single point: a ring of eight transitions, one turn either way
  for (bool clockwise : {false, true}) {
    g_octants.prefer_clockwise = clockwise;
    const NodeRef h = build_octant_cycle(make_path(polygon({{3, 4}})), 0, 0);
    int nodes = 0;
    NodeRef p = h;
    do {
      EXPECT_EQ(right_kind(p), SIDE_ENDPOINT);
      p = knot_next(p);
      ++nodes;
    } while (p != h);
    EXPECT_EQ(nodes, 8);
    EXPECT_EQ(g_octants.turning_number, clockwise ? -1 : 1);
    free_octant_cycle(h);
  }
  g_octants.prefer_clockwise = false;
}

// ---- pieces whose control polygon runs backward --------------------------------------------------

// The point of a cubic's blossom at (u, v, w): the de Casteljau steps with three times.
struct Pt {
  double x, y;
};
Pt blossom(const Pt (&p)[4], double u, double v, double w) {
  auto mix = [](Pt a, Pt b, double t) { return Pt{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
  const Pt q0 = mix(p[0], p[1], u), q1 = mix(p[1], p[2], u), q2 = mix(p[2], p[3], u);
  return mix(mix(q0, q1, v), mix(q1, q2, v), w);
}

// The least Bernstein difference, in Fix16 units and in the direction the piece runs on each
// axis, of the pieces into which a contour falls when each cubic is cut wherever dx/dt or
// dy/dt changes sign (the roots of the derivative's quadratic, in floating point). Below zero
// when some piece is monotone while its control polygon runs backward.
double least_polygon_step(const Contour& c) {
  double least = 1e300;
  for (size_t i = 0; i < c.size(); ++i) {
    const test::Cubic& k = c[i];
    const test::Cubic& n = c[(i + 1) % c.size()];
    const Pt p[4] = {{k.x0, k.y0}, {k.x1, k.y1}, {k.x2, k.y2}, {n.x0, n.y0}};
    std::vector<double> cuts{0, 1};
    for (int axis = 0; axis < 2; ++axis) {
      auto v = [&](int j) { return axis == 0 ? p[j].x : p[j].y; };
      const double a = v(1) - v(0), b = v(2) - v(1), d = v(3) - v(2);
      const double qa = a - 2 * b + d, qb = 2 * (b - a), qc = a;  // qa t^2 + qb t + qc
      if (std::fabs(qa) < 1e-12) {
        if (qb != 0) cuts.push_back(-qc / qb);
      } else if (const double disc = qb * qb - 4 * qa * qc; disc > 0) {
        cuts.push_back((-qb - std::sqrt(disc)) / (2 * qa));
        cuts.push_back((-qb + std::sqrt(disc)) / (2 * qa));
      }
    }
    cuts.erase(std::remove_if(cuts.begin(), cuts.end(), [](double t) { return t < 0 || t > 1; }),
               cuts.end());
    std::sort(cuts.begin(), cuts.end());
    for (size_t j = 0; j + 1 < cuts.size(); ++j) {
      const double t0 = cuts[j], t1 = cuts[j + 1];
      if (t1 - t0 < 1e-9) continue;
      const Pt s[4] = {blossom(p, t0, t0, t0), blossom(p, t0, t0, t1), blossom(p, t0, t1, t1),
                       blossom(p, t1, t1, t1)};
      for (int axis = 0; axis < 2; ++axis) {
        auto v = [&](int m) { return (axis == 0 ? s[m].x : s[m].y) * 65536.0; };
        const double run = v(3) - v(0);
        if (std::fabs(run) < 1) continue;  // constant on this axis
        const double dir = run > 0 ? 1 : -1;
        for (int m = 0; m < 3; ++m) least = std::min(least, dir * (v(m + 1) - v(m)));
      }
    }
  }
  return least;
}

// Every entry of every row of h, in list order: the fill entry for entry.
std::vector<std::vector<int32_t>> entries(NodeRef h) {
  std::vector<std::vector<int32_t>> rows;
  for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
    std::vector<int32_t> row;
    for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e))
      row.push_back(entry_packed(e));
    row.push_back(-1);
    for (NodeRef e = unsorted_edges(r); e > UNSORTED_SHOWN; e = entry_next(e))
      row.push_back(entry_packed(e));
    rows.push_back(row);
  }
  return rows;
}

// The contour reversed: the same curve run the other way.
Contour reversed(const Contour& c) {
  Contour r;
  for (size_t i = c.size(); i-- > 0;) {
    const test::Cubic& a = c[i];
    const test::Cubic& b = c[(i + 1) % c.size()];
    r.push_back({b.x0, b.y0, a.x2, a.y2, a.x1, a.y1});
  }
  return r;
}

class PolygonTest : public PictureTest {
 protected:
  void TearDown() override { set_polygon_straightening(true); }

  // The entries of c filled alone, with the halving on or off.
  static std::vector<std::vector<int32_t>> filled(const Contour& c, bool halving) {
    set_polygon_straightening(halving);
    const NodeRef h = new_picture();
    fill(h, c, 1);
    std::vector<std::vector<int32_t>> e = entries(h);
    free_picture(h);
    set_polygon_straightening(true);
    return e;
  }
};

// A y-monotone cubic whose y polygon runs back by 9 pixels (the first of the first contour),
// a blob, a turned ellipse of four knots and a blob of seven that the path choices made (from
// the random pictures of the glyph tests and the output corpus): without the halving the
// octant pass's clamps moved controls far off the curve and filled 245, 3, 86 and 39 pixels
// wrongly.
const Contour BACKWARD_CONTOURS[] = {
    test::snapped({{-196.4848, -35.3177, -198.1545, -50.9627, -103.1825, -38.2704},
                   {-83.6915, -62.8797, -64.2005, -87.489, -96.1688, -178.9013},
                   {-79.5387, -182.9733, -79.5387, -182.9733, -196.4848, -182.9733},
                   {-196.4848, -182.9733, -196.4848, -182.9733, -196.4848, -35.3177}}),
    test::snapped({{7.14085, 5.0283, 10.13902, 4.91028, 13.30486, 4.44037},
                   {15.85121, 6.04927, 21.70425, 9.7475, 19.9881, 18.71797},
                   {13.44037, 23.97966, -1.67368, 36.12514, -19.22429, 23.67082},
                   {-14.30667, 11.76048, -11.18517, 4.2003, -1.2911, 5.36023}}),
    test::snapped({{-484.90417, 60.18356, -507.65404, -136.1885, -237.1105, -126.1753},
                   {-16.49881, -151.73334, 204.1129, -177.29137, 465.20111, -248.89449},
                   {487.95096, -52.52243, 510.70082, 143.84962, 240.1573, 133.83644},
                   {19.5456, 159.39447, -201.06613, 184.95248, -462.15433, 256.55563}}),
    test::snapped({{112.02243, 41.46928, 96.6388, 69.06345, 71.23479, 89.15472},
                   {42.74911, 102.80612, 18.3557, 114.49635, -9.28249, 121.30582},
                   {-34.11835, 110.92325, -70.09396, 95.88373, -82.83104, 54.73196},
                   {-88.72314, 15.39703, -92.15294, -7.49985, -93.53313, -32.2409},
                   {-78.36795, -49.50058, -59.57722, -70.88654, -27.94434, -67.69716},
                   {0.08829, -71.43965, 28.39919, -75.2193, 57.06282, -87.50198},
                   {83.87312, -76.92444, 127.41115, -59.74725, 136.95631, -3.2555}}),
};

TEST_F(PolygonTest, BackwardPolygonsFillTheTrueCurveBothWaysRound) {
  for (const Contour& c : BACKWARD_CONTOURS) {
    EXPECT_LT(least_polygon_step(c), -16);         // the fixture has such a piece
    EXPECT_NE(filled(c, true), filled(c, false));  // and the halving changes its fill
    for (const Contour& k : {c, reversed(c)}) {
      const NodeRef h = new_picture();
      fill(h, k, 1);
      EXPECT_GT(test::compare_with_winding(pixels(h), {k}, {1}), 100);
      free_picture(h);
    }
  }
}

// Circles and ellipses of every size and slant, either way round: every piece's polygon runs
// forward, and the fill is the plain subdivision's, entry for entry.
TEST_F(PolygonTest, CirclesAndEllipsesFillEntryForEntryAsBefore) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> pos(-2000, 2000), rad(0.3, 600), turn(0, M_PI);
  for (int i = 0; i < 300; ++i) {
    const double a = rad(rng), b = i % 3 == 0 ? a : rad(rng);
    const Contour c = test::snapped(
        test::ellipse_contour(pos(rng), pos(rng), a, b, i % 5 == 0 ? 0 : turn(rng), i % 2 == 1));
    ASSERT_GE(least_polygon_step(c), -4) << i;
    EXPECT_EQ(filled(c, true), filled(c, false)) << i;
  }
}

// Random contours, loops, cusps and crossings included: where every piece's polygon runs forward
// (up to split rounding) the fill is the plain subdivision's, entry for entry; where one runs
// backward the fill is that of the true curve at every pixel centre not within 0.01 of it.
TEST_F(PolygonTest, RandomContoursFillAsBeforeOrNowTheTrueCurve) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> pos(-250, 250), rad(2, 150);
  std::uniform_int_distribution<int> knots(1, 8);
  int forward = 0, backward = 0;
  for (int i = 0; i < 400; ++i) {
    const Contour c =
        i % 2 ? test::random_scribble(rng, pos(rng), pos(rng), rad(rng), knots(rng))
              : test::random_blob(rng, pos(rng), pos(rng), rad(rng), knots(rng) + 2, i % 4 == 0);
    const double least = least_polygon_step(c);
    if (least >= -4) {
      ++forward;
      EXPECT_EQ(filled(c, true), filled(c, false)) << i;
    } else if (least <= -16) {
      ++backward;
      const NodeRef h = new_picture();
      fill(h, c, 1);
      test::compare_with_winding(pixels(h), {c}, {1});
      free_picture(h);
    }
  }
  EXPECT_GT(forward, 150);
  EXPECT_GT(backward, 50);
}

// ---- the fast forms against the step-at-a-time forms -----------------------------------------

// A draw of every bit length and sign, as the octant pass and the envelopes feed them.
int32_t spread_draw(std::mt19937_64& gen) {
  const uint64_t r = gen();
  const int bits = static_cast<int>(r % 32);
  const auto m = static_cast<int32_t>(static_cast<uint32_t>(r >> 33) >> (31 - bits));
  return (r >> 8) & 1 ? -m : m;
}

TEST(OctantLoopForms, FirstSignChangeSelectsAsTheBranchesDo) {
  std::mt19937_64 gen(29);
  std::vector<int32_t> edge = {0,
                               1,
                               -1,
                               2,
                               -2,
                               FRAC_ONE,
                               -FRAC_ONE,
                               FRAC_ONE - 1,
                               1 << 27,
                               -(1 << 27),
                               (1 << 29) - 1,
                               -(1 << 29),
                               1 << 30,
                               -(1 << 30),
                               INT32_MAX,
                               INT32_MIN};
  for (int32_t a : edge)
    for (int32_t b : edge)
      for (int32_t c : edge)
        ASSERT_EQ(first_sign_change(a, b, c), loop_form::first_sign_change(a, b, c));
  // every small triple: ties of the halving's test and last polygons that touch 0 are
  // common among them, and the stops with no crossing after all come at every step
  int stops = 0;
  for (int32_t a = 0; a <= 40; ++a)
    for (int32_t b = -40; b <= 40; ++b)
      for (int32_t c = -40; c <= 40; ++c) {
        const Frac28 t = first_sign_change(a, b, c);
        ASSERT_EQ(t, loop_form::first_sign_change(a, b, c)) << a << " " << b << " " << c;
        stops += t == NO_SIGN_CHANGE && (c < 0 || b < 0);  // a stop of the bisection
      }
  EXPECT_GT(stops, 1000);
  int crossings = 0;
  for (int i = 0; i < 2000000; ++i) {
    // the differences of one scaled cubic: of one size, or each of its own
    const int32_t a = spread_draw(gen), b = i % 3 ? spread_draw(gen) : a / 3, c = spread_draw(gen);
    const Frac28 t = first_sign_change(a, b, c);
    ASSERT_EQ(t, loop_form::first_sign_change(a, b, c)) << a << " " << b << " " << c;
    crossings += t > 0 && t < FRAC_ONE;
  }
  EXPECT_GT(crossings, 100000);  // the bisection itself ran, not only the early answers
}

TEST(OctantLoopForms, FramesByMasksAsCodeByCode) {
  std::mt19937_64 gen(37);
  const int32_t edge[] = {0, 1, -1, INT32_MAX, INT32_MIN, INT32_MIN + 1, 1 << 30, -(1 << 30)};
  auto same = [](Fix16 x, Fix16 y, int c) {
    const FixPoint a = to_octant_frame(x, y, c), b = loop_form::to_octant_frame(x, y, c);
    const FixPoint e = from_octant_frame(x, y, c), f = loop_form::from_octant_frame(x, y, c);
    return a.x == b.x && a.y == b.y && e.x == f.x && e.y == f.y;
  };
  for (int c = 1; c <= 8; ++c) {
    for (int32_t x : edge)
      for (int32_t y : edge) ASSERT_TRUE(same(x, y, c)) << x << " " << y << " code " << c;
    for (int i = 0; i < 100000; ++i) {
      const int32_t x = spread_draw(gen), y = spread_draw(gen);
      ASSERT_TRUE(same(x, y, c)) << x << " " << y << " code " << c;
    }
  }
}

TEST(OctantLoopForms, DeltasScaleInOneStepAsTheLoopDoes) {
  std::mt19937_64 gen(31);
  for (int i = 0; i < 2000000; ++i) {
    const int32_t p0 = spread_draw(gen), s = static_cast<int32_t>(gen() % 32);
    // points close together (small differences) and far apart (above 2^30, halved)
    auto near = [&](int32_t v) { return static_cast<int32_t>(v + (spread_draw(gen) >> s)); };
    const int32_t p1 = near(p0), p2 = i % 5 ? near(p1) : p1,
                  p3 = i % 7 ? near(p2) : spread_draw(gen);
    const Deltas a = deltas_of(p0, p1, p2, p3), b = loop_form::deltas_of(p0, p1, p2, p3);
    ASSERT_EQ(a.sign, b.sign);
    ASSERT_EQ(a.d1, b.d1) << p0 << " " << p1 << " " << p2 << " " << p3;
    ASSERT_EQ(a.d2, b.d2);
    ASSERT_EQ(a.d3, b.d3);
  }
  for (int32_t v : {INT32_MIN, INT32_MAX, 0, 1, -1}) {
    const Deltas a = deltas_of(v, -v, v, INT32_MAX), b = loop_form::deltas_of(v, -v, v, INT32_MAX);
    ASSERT_EQ(a.d1, b.d1);
    ASSERT_EQ(a.d2, b.d2);
    ASSERT_EQ(a.d3, b.d3);
  }
}

}  // namespace
}  // namespace zv

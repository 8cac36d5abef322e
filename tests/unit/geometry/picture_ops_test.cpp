// Whole-picture operations, as properties over random contours: sums, differences, negation,
// reflections, quarter turns and integer shifts of pictures equal the pictures of the
// transformed contours filled directly; integer scalings replicate pixels; culling maps pixel
// values; the total weight is the sum of the pixel values. Then the edge cases of the axis swap
// and the transformation rules.
#include "geometry/picture_ops.h"

#include <gtest/gtest.h>

#include <random>

#include "picture_test_support.h"

namespace zv {
namespace {

using test::Contour;
using test::PictureTest;
using test::PixelMap;

// The contour mapped point by point (exactly, for the maps used here).
template <class F>
Contour mapped(const Contour& c, F f) {
  Contour r;
  for (const test::Cubic& k : c) {
    const auto a = f(k.x0, k.y0), b = f(k.x1, k.y1), d = f(k.x2, k.y2);
    r.push_back({a.first, a.second, b.first, b.second, d.first, d.second});
  }
  return r;
}

class PictureOpsTest : public PictureTest {
 protected:
  std::mt19937 rng{17};

  Contour random_contour() {
    std::uniform_real_distribution<double> pos(-150, 150), rad(2, 80);
    std::uniform_int_distribution<int> kind(0, 2), knots(1, 6);
    if (kind(rng) == 0) return test::random_scribble(rng, pos(rng), pos(rng), rad(rng), knots(rng));
    return test::random_blob(rng, pos(rng), pos(rng), rad(rng), knots(rng) + 2, kind(rng) == 1);
  }

  NodeRef filled(const Contour& c, int32_t w = 1) {
    const NodeRef h = new_picture();
    fill(h, c, w);
    return h;
  }
};

TEST_F(PictureOpsTest, SumsDifferencesAndNegationsMatchFillingBothContours) {
  for (int i = 0; i < 30; ++i) {
    const Contour a = random_contour(), b = random_contour();
    const NodeRef both = new_picture();
    fill(both, a, 2);
    fill(both, b, -1);
    // (2a) + -(b), done on pictures
    const NodeRef pa = filled(a, 2), pb = filled(b, 1);
    negate_picture(pb);
    g_edge_struct.current_picture = pa;
    merge_pictures(pb);
    EXPECT_EQ(pixels(pa), pixels(both));
    EXPECT_EQ(picture_weight(pa), picture_weight(both));
    int64_t sum = 0;
    for (const auto& [key, v] : pixels(pa)) sum += v;
    EXPECT_EQ(picture_weight(pa), sum);
    negate_picture(pa);  // twice gives back what it was
    negate_picture(pa);
    EXPECT_EQ(pixels(pa), pixels(both));
    free_picture(pa);
    free_picture(pb);
    free_picture(both);
  }
}

TEST_F(PictureOpsTest, ReflectionsQuarterTurnsAndShiftsMatchTheTransformedContours) {
  struct Map {
    const char* name;
    Fix16 tx, ty, txx, txy, tyx, tyy;
  };
  const Map maps[] = {
      {"x -> -x", 0, 0, -FIX_ONE, 0, 0, FIX_ONE},
      {"y -> -y", 0, 0, FIX_ONE, 0, 0, -FIX_ONE},
      {"swap", 0, 0, 0, FIX_ONE, FIX_ONE, 0},
      {"quarter turn", 0, 0, 0, -FIX_ONE, FIX_ONE, 0},
      {"half turn and shift", 7 * FIX_ONE, -3 * FIX_ONE, -FIX_ONE, 0, 0, -FIX_ONE},
      {"shift", -40 * FIX_ONE, 25 * FIX_ONE, FIX_ONE, 0, 0, FIX_ONE},
  };
  for (const Map& t : maps) {
    SCOPED_TRACE(t.name);
    for (int i = 0; i < 12; ++i) {
      const Contour c = random_contour();
      const Contour moved = mapped(c, [&](double x, double y) {
        return std::pair<double, double>{test::to_real(t.tx) + test::to_real(t.txx) * x + test::to_real(t.txy) * y,
                                         test::to_real(t.ty) + test::to_real(t.tyx) * x + test::to_real(t.tyy) * y};
      });
      const NodeRef direct = filled(moved);
      NodeRef p = filled(c);
      g_edge_struct.current_picture = p;
      p = transform_picture(t.tx, t.ty, t.txx, t.txy, t.tyx, t.tyy);
      // a map that turns the plane over runs the contour the other way round
      const bool turned_over = int64_t{t.txx} * t.tyy - int64_t{t.txy} * t.tyx < 0;
      if (turned_over) negate_picture(direct);
      EXPECT_EQ(pixels(p), pixels(direct));
      // a filling after the transformation lands where it should (the cursor stayed sound)
      fill(p, c, 1);
      fill(direct, c, 1);
      EXPECT_EQ(pixels(p), pixels(direct));
      free_picture(p);
      free_picture(direct);
    }
  }
}

TEST_F(PictureOpsTest, IntegerScalingsReplicatePixelsAndLaterFillsStillLandRight) {
  for (int i = 0; i < 20; ++i) {
    const Contour c = random_contour();
    const int32_t sx = 1 + i % 3, sy = 1 + (i / 3) % 4;
    NodeRef p = filled(c);
    const PixelMap before = pixels(p);
    g_edge_struct.current_picture = p;
    p = transform_picture(0, 0, sx * FIX_ONE, 0, 0, sy * FIX_ONE);
    PixelMap want;
    for (const auto& [key, v] : before)
      for (int32_t a = 0; a < sx; ++a)
        for (int32_t b = 0; b < sy; ++b) want[{key.first * sx + a, key.second * sy + b}] = v;
    EXPECT_EQ(pixels(p), want);
    // rows added by the scaling keep the cursor valid: a new fill adds exactly its own pixels
    const Contour d = random_contour();
    fill(p, d, 1);
    const NodeRef alone = filled(d);
    for (const auto& [key, v] : pixels(alone)) want[key] += v;
    for (auto it = want.begin(); it != want.end();) it = it->second == 0 ? want.erase(it) : std::next(it);
    EXPECT_EQ(pixels(p), want);
    free_picture(alone);
    free_picture(p);
  }
}

TEST_F(PictureOpsTest, CullingMapsEveryPixelValue) {
  struct Cull {
    int32_t lo, hi, outside, inside;
  };
  const Cull culls[] = {{1, 1, 0, 1}, {0, 0, 2, 0}, {2, 5, 0, -3}, {-2, 1, 1, 0}, {-9, -1, 0, 1}};
  for (const Cull& k : culls) {
    for (int i = 0; i < 10; ++i) {
      const NodeRef p = new_picture();
      for (int j = 0; j < 3; ++j) fill(p, random_contour(), 1 + j % 2);
      const PixelMap before = pixels(p);
      g_edge_struct.current_picture = p;
      cull_picture(k.lo, k.hi, k.outside, k.inside);
      PixelMap want;
      for (const auto& [key, v] : before) {
        const int32_t nv = (k.lo <= v && v <= k.hi) ? k.inside : k.outside;
        if (nv != 0) want[key] = nv;
      }
      EXPECT_EQ(pixels(p), want);
      if (want.empty()) {
        EXPECT_TRUE(picture_is_empty(p));
        EXPECT_EQ(row_min(p), EDGE_BOUND_MAX);
        EXPECT_EQ(col_max(p), 1);
      } else {  // the bounds are trimmed to what is left
        int32_t lo_row = INT32_MAX, hi_row = INT32_MIN;
        for (const auto& [key, v] : want) {
          lo_row = std::min(lo_row, key.second);
          hi_row = std::max(hi_row, key.second);
        }
        EXPECT_EQ(row_min(p) - EDGE_ZERO, lo_row);
        EXPECT_EQ(row_max(p) - EDGE_ZERO, hi_row);
        EXPECT_EQ(cursor_row(p), row_max(p) + 1);
      }
      free_picture(p);
    }
  }
}

// ---- edge cases ------------------------------------------------------------------------------------

// A picture of one row whose value steps from 0 to v at column 0 and back at column 1.
NodeRef one_pixel(int32_t v) {
  const NodeRef h = new_picture();
  g_edge_struct.current_picture = h;
  prepare_edges(0, 1, 0, 1);
  for (int32_t k = 0; k < std::abs(v); ++k) {
    push_edge(first_row(h), 0, v > 0 ? 1 : -1);
    push_edge(first_row(h), 1, v > 0 ? -1 : 1);
  }
  return h;
}

TEST_F(PictureTest, TheAxisSwapSplitsAStepOfFiveIntoThreeAndTwo) {
  const NodeRef h = one_pixel(5);
  swap_axes();
  ASSERT_FALSE(picture_is_empty(h));
  std::vector<int32_t> weights;
  for (NodeRef e = sorted_edges(first_row(h)); e != LIST_SENTINEL; e = entry_next(e))
    weights.push_back(entry_weight(e));
  std::sort(weights.begin(), weights.end());
  EXPECT_EQ(weights, (std::vector<int32_t>{-3, -2, 2, 3}));
  EXPECT_EQ(pixels(h), (test::PixelMap{{{0, 0}, 5}}));
  EXPECT_EQ(picture_weight(h), 5);
  free_picture(h);
}

TEST_F(PictureTest, ASinglePixelWeighsOneWhateverItsColumnOffset) {
  const NodeRef h = one_pixel(1);
  for (Fix16 shift : {100 * FIX_ONE, -3000 * FIX_ONE, 4000 * FIX_ONE}) {
    g_edge_struct.current_picture = h;
    transform_picture(shift, 0, FIX_ONE, 0, 0, FIX_ONE);
    EXPECT_EQ(picture_weight(h), 1);
  }
  free_picture(h);
}

// (The refused transformations are errors of the language: the end-to-end cases show them.)
TEST_F(PictureTest, ShiftsRoundToWholePixelsAndScalingByZeroEmpties) {
  const NodeRef h = one_pixel(1);
  g_edge_struct.current_picture = h;
  transform_picture(test::to_fix(0.4), test::to_fix(0.6), FIX_ONE, 0, 0, FIX_ONE);
  EXPECT_EQ(pixels(h), (test::PixelMap{{{0, 1}, 1}}));
  transform_picture(0, 0, 0, 0, 0, FIX_ONE);
  EXPECT_TRUE(picture_is_empty(h));
  EXPECT_EQ(cursor_row(h), row_max(h) + 1);
  free_picture(h);
}

// Shifts move the column offset instead of the entries; once it would leave its range the
// entries are rewritten for offset 4096 (recentring), by a shift or by a later fill that widens
// the picture far to the other side. Worked by hand: a pixel at -3000 shifted by 3000 leaves
// the offset at 1096; 2000 more would make it -904, so the shift recentres first and ends at
// 4096 - 2000. A pixel at 0 shifted by 3000 (offset 1096) and then a fill at column -3500
// (bound 596, and |1096 + 596 - 8192| >= 4096) recentres to 4096.
TEST_F(PictureTest, ColumnOffsetsRecentreWhenAShiftOrAFillWouldLeaveTheirRange) {
  const NodeRef a = new_picture();
  fill(a, test::polygon({{-3000, 0}, {-2999, 0}, {-2999, 1}, {-3000, 1}}), 1);
  g_edge_struct.current_picture = a;
  transform_picture(3000 * FIX_ONE, 0, FIX_ONE, 0, 0, FIX_ONE);
  EXPECT_EQ(col_offset(a), 1096);
  transform_picture(2000 * FIX_ONE, 0, FIX_ONE, 0, 0, FIX_ONE);
  EXPECT_EQ(col_offset(a), 2096);
  EXPECT_EQ(pixels(a), (test::PixelMap{{{2000, 0}, 1}}));
  const NodeRef b = one_pixel(2);
  transform_picture(3000 * FIX_ONE, 0, FIX_ONE, 0, 0, FIX_ONE);
  EXPECT_EQ(col_offset(b), 1096);
  fill(b, test::polygon({{-3500, 0}, {-3499, 0}, {-3499, 1}, {-3500, 1}}), -1);
  EXPECT_EQ(col_offset(b), EDGE_ZERO);
  EXPECT_EQ(pixels(b), (test::PixelMap{{{3000, 0}, 2}, {{-3500, 0}, -1}}));
  free_picture(a);
  free_picture(b);
}

// Pictures whose column offsets differ add pixel by pixel, either way round: a pixel of value 2
// at (3010, 0) (shifted there, offset 1096) and one of 1 at the same place plus one of -1 at
// (-5, 3) (filled there, offset 4096) give 3 and -1.
TEST_F(PictureTest, PicturesWithDifferentColumnOffsetsMergePixelByPixel) {
  for (bool shifted_first : {true, false}) {
    const NodeRef s = one_pixel(2);
    transform_picture(3010 * FIX_ONE, 0, FIX_ONE, 0, 0, FIX_ONE);
    const NodeRef f = new_picture();
    fill(f, test::polygon({{3010, 0}, {3011, 0}, {3011, 1}, {3010, 1}}), 1);
    fill(f, test::polygon({{-5, 3}, {-4, 3}, {-4, 4}, {-5, 4}}), -1);
    ASSERT_NE(col_offset(s), col_offset(f));
    const NodeRef into = shifted_first ? s : f, from = shifted_first ? f : s;
    g_edge_struct.current_picture = into;
    merge_pictures(from);
    EXPECT_EQ(pixels(into), (test::PixelMap{{{3010, 0}, 3}, {{-5, 3}, -1}}));
    free_picture(s);
    free_picture(f);
  }
}

TEST_F(PictureTest, TheAxisSwapTakesASpreadOf4999AndStopsTheJobAt5000) {
  for (int32_t spread : {4999, 5000}) {
    const NodeRef h = new_picture();
    g_edge_struct.current_picture = h;
    prepare_edges(-2000, -2000 + spread, 0, 1);
    push_edge(first_row(h), -2000, 1);
    push_edge(first_row(h), -2000 + spread, -1);
    if (spread < MOVE_TABLE_ROWS) {
      swap_axes();
      EXPECT_EQ(picture_weight(h), spread);
      EXPECT_EQ(row_max(h) - row_min(h) + 1, spread);
      free_picture(h);
    } else {
      EXPECT_THROW(swap_axes(), TerminateJob);
    }
  }
}

}  // namespace
}  // namespace zv

// Operations that are easier to pin down alone: the reversed copy of a path (ring order, sides
// and control data exchanged) and the transformation of a point by the six parameters.
#include "expr/operations.h"

#include <gtest/gtest.h>

#include "expr/values.h"
#include "geometry/path_choices.h"
#include "memory/node_alloc.h"
#include "../test_support.h"

namespace zv {
namespace {

class OperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_runtime_bare();
    init_word_memory();
    init_memory_from_nothing();
    init_operations();
  }
};

TEST_F(OperationsTest, ReverseCopyOfAnOpenPath) {
  // k1 -> k2 -> k3 (open): the copy of k1 is returned, and its successor is k3's copy.
  NodeRef k[3];
  for (int i = 0; i < 3; ++i) {
    k[i] = new_knot(i * FIX_ONE, 0);
    set_left_kind(k[i], SIDE_EXPLICIT);
    set_right_kind(k[i], SIDE_EXPLICIT);
    set_left_x(k[i], 10 + i);
    set_left_y(k[i], 20 + i);
    set_right_x(k[i], 30 + i);
    set_right_y(k[i], 40 + i);
  }
  set_left_kind(k[0], SIDE_ENDPOINT);
  set_right_kind(k[2], SIDE_ENDPOINT);
  set_knot_next(k[0], k[1]);
  set_knot_next(k[1], k[2]);
  set_knot_next(k[2], k[0]);

  const NodeRef c1 = reverse_copy(k[0]);
  EXPECT_EQ(g_operations.reversal_last_knot, k[2]);
  EXPECT_EQ(right_kind(c1), SIDE_ENDPOINT);  // c1 ends the reversed path
  const NodeRef c3 = knot_next(c1), c2 = knot_next(c3);
  EXPECT_EQ(knot_next(c2), c1);
  EXPECT_EQ(knot_x(c3), 2 * FIX_ONE);
  EXPECT_EQ(left_kind(c3), SIDE_ENDPOINT);  // c3 starts it
  EXPECT_EQ(knot_x(c2), FIX_ONE);
  EXPECT_EQ(left_x(c2), 31);   // old right control becomes the left one
  EXPECT_EQ(right_y(c2), 21);  // and the old left control the right one
  EXPECT_EQ(knot_next(k[0]), k[1]);  // the original is untouched
  free_path(c1);
  free_path(k[0]);
}

TEST_F(OperationsTest, ReverseCopyOfOneKnot) {
  const NodeRef k = new_knot(FIX_ONE, 2 * FIX_ONE);
  const NodeRef c = reverse_copy(k);
  EXPECT_EQ(knot_next(c), c);
  EXPECT_EQ(knot_y(c), 2 * FIX_ONE);
  free_path(c);
  free_path(k);
}

TEST_F(OperationsTest, TransformPointUsesBothOldCoordinates) {
  OperationsState& o = g_operations;
  o.txx = 0;           // x' = -y + 1
  o.txy = -FIX_ONE;
  o.tx = FIX_ONE;
  o.tyx = FIX_ONE;     // y' = x + 0.5y
  o.tyy = FIX_ONE / 2;
  o.ty = 0;
  Fix16 x = 2 * FIX_ONE, y = 4 * FIX_ONE;
  transform_point(x, y);
  EXPECT_EQ(x, -3 * FIX_ONE);
  EXPECT_EQ(y, 4 * FIX_ONE);
}

}  // namespace
}  // namespace zv

// Operations that are easier to pin down alone: the reversed copy of a path (ring order, sides
// and control data exchanged), the transformation of a point by the six parameters, and the
// numeric operations at the edges of the Fix16 range (saturation, the overflow report, the
// errors of the elementary functions, wrap-around of angles and character codes).
#include "expr/operations.h"

#include <gtest/gtest.h>

#include <string>

#include "expr/values.h"
#include "geometry/path_choices.h"
#include "input/command_codes.h"
#include "memory/node_alloc.h"
#include "../test_support.h"

namespace zv {
namespace {

class OperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_runtime();
    init_word_memory();
    init_memory_from_nothing();
    init_values();
    init_operations();
    g_error.interaction_mode = INTERACT_BATCH;  // errors are counted, not discussed
  }

  // A known numeric through unary operation c; the errors it reported go to *errors.
  static void unary(int c, Fix16 v, int* errors) {
    const int before = g_error.error_streak;
    g_result.result_type = VT_NUM;
    g_result.result_value = v;
    apply_unary(c);
    *errors = g_error.error_streak - before;
  }
  // Known numerics a c b.
  static void binary(Fix16 a, int c, Fix16 b, int* errors) {
    const int before = g_error.error_streak;
    const NodeRef p = new_value_node(VT_NUM);
    set_value(p, a);
    g_result.result_type = VT_NUM;
    g_result.result_value = b;
    apply_binary(p, c);
    *errors = g_error.error_streak - before;
  }
  static std::string result_text() {
    return g_result.result_type == VT_STR ? string_text(g_result.result_value) : "(not a string)";
  }
};

constexpr Fix16 MOST_NEGATIVE = INT32_MIN;  // floor(-FIX_MAX) reaches it

struct NumericCase {
  int op;
  Fix16 operand;
  Fix16 value;
  int errors;  // 1: the overflow report, or the complaint of the function
};

// floor can reach -2^31; negation and absolute value saturate there and report the overflow.
TEST_F(OperationsTest, FloorNegationAndLengthAtTheBottomOfTheRange) {
  const NumericCase cases[] = {
      {OP_FLOOR, -FIX_MAX, MOST_NEGATIVE, 0},
      {OP_FLOOR, MOST_NEGATIVE, MOST_NEGATIVE, 0},
      {OP_FLOOR, FIX_MAX, 32767 * FIX_ONE, 0},
      {OP_FLOOR, -1, -FIX_ONE, 0},
      {OP_FLOOR, -FIX_ONE - 1, -2 * FIX_ONE, 0},
      {OP_MINUS, MOST_NEGATIVE, FIX_MAX, 1},
      {OP_MINUS, -FIX_MAX, FIX_MAX, 0},
      {OP_MINUS, FIX_MAX, -FIX_MAX, 0},
      {OP_PLUS, MOST_NEGATIVE, MOST_NEGATIVE, 0},
      {OP_LENGTH, -FIX_MAX, FIX_MAX, 0},
      {OP_LENGTH, MOST_NEGATIVE, FIX_MAX, 1},  // |-2^31| does not fit
  };
  for (const NumericCase& c : cases) {
    int errors = 0;
    unary(c.op, c.operand, &errors);
    EXPECT_EQ(g_result.result_type, VT_NUM) << c.op << " of " << c.operand;
    EXPECT_EQ(g_result.result_value, c.value) << c.op << " of " << c.operand;
    EXPECT_EQ(errors, c.errors) << c.op << " of " << c.operand;
    EXPECT_FALSE(g_error.arith_overflow_flag);  // reported and cleared by the operation
  }
}

// Sums saturate at +-FIX_MAX (never -2^31); products and quotients round half away from zero
// and saturate with the overflow report.
TEST_F(OperationsTest, SumsProductsAndQuotientsAtTheEdges) {
  struct Case {
    Fix16 a;
    int op;
    Fix16 b;
    Fix16 value;
    int errors;
  } cases[] = {
      {FIX_MAX, OP_PLUS, 1, FIX_MAX, 1},
      {-FIX_MAX, OP_MINUS, 1, -FIX_MAX, 1},
      {MOST_NEGATIVE, OP_PLUS, 0, -FIX_MAX, 1},
      {MOST_NEGATIVE, OP_PLUS, 1, -FIX_MAX, 0},
      {0, OP_MINUS, MOST_NEGATIVE, FIX_MAX, 1},  // 2^31 does not fit
      {-FIX_ONE / 65536, OP_MINUS, MOST_NEGATIVE, FIX_MAX, 0},  // -1/65536 + 2^31 fits exactly
      {FIX_MAX, OP_MINUS, FIX_MAX, 0, 0},
      {FIX_MAX, OP_TIMES, FIX_ONE, FIX_MAX, 0},
      {FIX_MAX, OP_TIMES, FIX_ONE + 1, FIX_MAX, 1},
      {FIX_MAX, OP_TIMES, -FIX_ONE, -FIX_MAX, 0},
      {-FIX_MAX, OP_TIMES, 2 * FIX_ONE, -FIX_MAX, 1},
      {MOST_NEGATIVE, OP_TIMES, FIX_ONE, -FIX_MAX, 1},
      {FIX_MAX, OP_TIMES, FIX_ONE / 2, 1073741824, 0},   // 1073741823.5 rounds up
      {-FIX_MAX, OP_TIMES, FIX_ONE / 2, -1073741824, 0},  // and down for the negative
      {181 * FIX_ONE, OP_TIMES, 181 * FIX_ONE, 32761 * FIX_ONE, 0},
      {182 * FIX_ONE, OP_TIMES, 181 * FIX_ONE, FIX_MAX, 1},
      {FIX_MAX, OP_DIVIDE, FIX_ONE, FIX_MAX, 0},
      {FIX_MAX, OP_DIVIDE, -FIX_ONE, -FIX_MAX, 0},
      {FIX_MAX, OP_DIVIDE, FIX_ONE / 2, FIX_MAX, 1},
      {FIX_MAX, OP_DIVIDE, FIX_ONE + 1, 2147450880, 0},
      {-FIX_MAX, OP_DIVIDE, 1, -FIX_MAX, 1},
      {32767 * FIX_ONE, OP_DIVIDE, 1, FIX_MAX, 1},
      {1, OP_DIVIDE, FIX_MAX, 0, 0},
      {FIX_MAX, OP_DIVIDE, FIX_MAX, FIX_ONE, 0},
      {MOST_NEGATIVE, OP_DIVIDE, MOST_NEGATIVE, FIX_ONE, 0},
      {MOST_NEGATIVE, OP_DIVIDE, FIX_ONE, -FIX_MAX, 1},
  };
  for (const Case& c : cases) {
    int errors = 0;
    binary(c.a, c.op, c.b, &errors);
    EXPECT_EQ(g_result.result_type, VT_NUM) << c.a << " op " << c.op << " " << c.b;
    EXPECT_EQ(g_result.result_value, c.value) << c.a << " op " << c.op << " " << c.b;
    EXPECT_EQ(errors, c.errors) << c.a << " op " << c.op << " " << c.b;
  }
}

// Square root, exponential and logarithm at the ends of their domains: the largest and smallest
// arguments, where exp starts to overflow or vanishes, and the arguments that are errors.
TEST_F(OperationsTest, RootExponentialAndLogarithmEdges) {
  const NumericCase cases[] = {
      {OP_SQUARE_ROOT, FIX_MAX, 11863283, 0},
      {OP_SQUARE_ROOT, 1, 256, 0},
      {OP_SQUARE_ROOT, 0, 0, 0},
      {OP_SQUARE_ROOT, -1, 0, 1},
      {OP_SQUARE_ROOT, MOST_NEGATIVE, 0, 1},
      {OP_EXPONENTIAL, 174436200, FIX_MAX, 0},  // the largest argument that still fits
      {OP_EXPONENTIAL, 174436201, FIX_MAX, 1},
      {OP_EXPONENTIAL, FIX_MAX, FIX_MAX, 1},
      {OP_EXPONENTIAL, 127919879, 134217723, 0},  // the two sides of the change of method
      {OP_EXPONENTIAL, 127919880, 134217727, 0},
      {OP_EXPONENTIAL, -197694359, 0, 0},
      {OP_EXPONENTIAL, MOST_NEGATIVE, 0, 0},
      {OP_LOGARITHM, 1, -186065279, 0},
      {OP_LOGARITHM, FIX_MAX, 174436199, 0},
      {OP_LOGARITHM, 0, 0, 1},
      {OP_LOGARITHM, MOST_NEGATIVE, 0, 1},
  };
  for (const NumericCase& c : cases) {
    int errors = 0;
    unary(c.op, c.operand, &errors);
    EXPECT_EQ(g_result.result_value, c.value) << c.op << " of " << c.operand;
    EXPECT_EQ(errors, c.errors) << c.op << " of " << c.operand;
  }
}

// Sine and cosine take the argument modulo 360 with its sign, so the largest angles land on
// small ones: FIX_MAX is 7.99998 degrees past a multiple of 360, -2^31 exactly -8 degrees.
TEST_F(OperationsTest, SineCosineAndAngleOfLargeValues) {
  struct Case {
    Fix16 degrees;
    Fix16 sine, cosine;
  } cases[] = {
      {FIX_MAX, 9121, 64898},
      {MOST_NEGATIVE, -9121, 64898},
      {-FIX_MAX, -9121, 64898},
      {91 * 360 * FIX_ONE, 0, FIX_ONE},
      {(90 * 360 + 90) * FIX_ONE, FIX_ONE, 0},
      {30 * FIX_ONE, 32768, 56756},
      {-30 * FIX_ONE, -32768, 56756},
  };
  for (const Case& c : cases) {
    int errors = 0;
    unary(OP_SINE, c.degrees, &errors);
    EXPECT_EQ(g_result.result_value, c.sine) << "sin " << c.degrees;
    unary(OP_COSINE, c.degrees, &errors);
    EXPECT_EQ(g_result.result_value, c.cosine) << "cos " << c.degrees;
    EXPECT_EQ(errors, 0);
  }
  // The angle of a vector from the extreme coordinates (the sign of -2^31 is taken exactly).
  struct AngleCase {
    Fix16 x, y, degrees;
  } angles[] = {
      {MOST_NEGATIVE, 0, 180 * FIX_ONE},
      {0, MOST_NEGATIVE, -90 * FIX_ONE},
      {MOST_NEGATIVE, MOST_NEGATIVE, -135 * FIX_ONE},
      {FIX_MAX, FIX_MAX, 45 * FIX_ONE},
      {-1, 0, 180 * FIX_ONE},
  };
  for (const AngleCase& c : angles) {
    const int before = g_error.error_streak;
    set_result_pair(c.x, c.y);
    apply_unary(OP_ANGLE_OF);
    EXPECT_EQ(g_result.result_type, VT_NUM);
    EXPECT_EQ(g_result.result_value, c.degrees) << c.x << ", " << c.y;
    EXPECT_EQ(g_error.error_streak, before);
  }
}

// Pythagorean sum and difference at the top of the range.
TEST_F(OperationsTest, PythagoreanSumAndDifferenceEdges) {
  struct Case {
    Fix16 a;
    int op;
    Fix16 b;
    Fix16 value;
    int errors;
  } cases[] = {
      {FIX_MAX, OP_HYPOT_ADD, 0, 2147483644, 0},  // a large sum loses its two lowest bits
      {FIX_MAX, OP_HYPOT_ADD, FIX_MAX, FIX_MAX, 1},
      {MOST_NEGATIVE, OP_HYPOT_ADD, 0, FIX_MAX, 1},
      {FIX_MAX / 2, OP_HYPOT_ADD, FIX_MAX / 2, 1518500244, 0},
      {FIX_MAX, OP_HYPOT_SUB, FIX_MAX, 0, 0},
      {FIX_MAX, OP_HYPOT_SUB, FIX_MAX - 1, 96068, 0},
      {FIX_MAX, OP_HYPOT_SUB, 0, 2147483646, 0},
      {MOST_NEGATIVE, OP_HYPOT_SUB, 0, 2147483646, 0},  // -2^31 counts as -FIX_MAX here
      {FIX_ONE, OP_HYPOT_SUB, 2 * FIX_ONE, 0, 1},
  };
  for (const Case& c : cases) {
    int errors = 0;
    binary(c.a, c.op, c.b, &errors);
    EXPECT_EQ(g_result.result_value, c.value) << c.a << " op " << c.op << " " << c.b;
    EXPECT_EQ(errors, c.errors) << c.a << " op " << c.op << " " << c.b;
  }
}

// The operations that round to an integer and reduce it: odd (halves round upward, so -1.5 is
// -1 and odd) and char (mod 256, taken non-negative), with the inverse code of a string.
TEST_F(OperationsTest, OddAndCharacterCodesWrapAround) {
  struct OddCase {
    Fix16 v;
    bool odd;
  } odds[] = {
      {FIX_MAX, false},        // rounds to 32768
      {MOST_NEGATIVE, false},  // -32768
      {-98304, true},          // -1.5 -> -1
      {-98305, false},         // -> -2
      {163840, true},          // 2.5 -> 3
      {-163840, false},        // -2.5 -> -2
  };
  for (const OddCase& c : odds) {
    int errors = 0;
    unary(OP_IS_ODD, c.v, &errors);
    EXPECT_EQ(g_result.result_type, VT_BOOL);
    EXPECT_EQ(g_result.result_value, c.odd ? BOOL_TRUE : BOOL_FALSE) << c.v;
  }
  struct CharCase {
    Fix16 v;
    int code;
  } chars[] = {
      {-FIX_ONE, 255}, {256 * FIX_ONE, 0}, {FIX_MAX, 0}, {MOST_NEGATIVE, 0},
      {65 * FIX_ONE + FIX_ONE / 2, 66}, {-98305, 254}, {-FIX_ONE / 2, 0},
  };
  for (const CharCase& c : chars) {
    int errors = 0;
    unary(OP_CODE_CHAR, c.v, &errors);
    ASSERT_EQ(g_result.result_type, VT_STR) << c.v;
    const StrNum s = g_result.result_value;
    ASSERT_EQ(string_length(s), 1) << c.v;
    EXPECT_EQ(g_pool.pool_chars[g_pool.string_starts[s]], c.code) << c.v;
    // ... and back: code_of a one-character string is its code.
    apply_unary(OP_CHAR_CODE);
    EXPECT_EQ(g_result.result_value, c.code * FIX_ONE) << c.v;
    EXPECT_EQ(errors, 0);
  }
  g_result.result_type = VT_STR;
  g_result.result_value = make_string("");
  apply_unary(OP_CHAR_CODE);
  EXPECT_EQ(g_result.result_value, -FIX_ONE);
}

// decimal prints with as few fraction digits as identify the value; the most negative value is
// exactly -32768.
TEST_F(OperationsTest, DecimalOfTheExtremes) {
  struct Case {
    Fix16 v;
    const char* text;
  } cases[] = {
      {FIX_MAX, "32767.99998"}, {-FIX_MAX, "-32767.99998"}, {MOST_NEGATIVE, "-32768"},
      {1, "0.00002"},           {-1, "-0.00002"},           {FIX_ONE - 1, "0.99998"},
      {-98304, "-1.5"},
  };
  for (const Case& c : cases) {
    int errors = 0;
    unary(OP_TO_DECIMAL, c.v, &errors);
    EXPECT_EQ(result_text(), c.text) << c.v;
    EXPECT_EQ(errors, 0);
  }
}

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

  NodeRef last = NULL_REF;
  const NodeRef c1 = reverse_copy(k[0], last);
  EXPECT_EQ(last, k[2]);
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

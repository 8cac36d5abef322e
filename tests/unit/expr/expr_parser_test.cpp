// The expression parser on short inputs: fractions against implicit multiplication, the
// mediation a[b,c], pairs, where each level stops, and the operations it applies on the way.
#include "expr/expr_parser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "expr/linear_deps.h"
#include "expr/operations.h"
#include "statements/statements.h"
#include "geometry/path_choices.h"
#include "input/cond_loops.h"
#include "input/input_fixture.h"
#include "platform/host_system.h"
#include "text/error_report.h"

namespace zv {
namespace {

class ParserTest : public test::InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    init_linear_deps();
    init_expr_parser();
    init_operations();
    init_cond_loops();
    init_statements();
    init_path_choices();
    const SymRef l = sym("("), r = sym(")");
    set_sym_cmd(l, CMD_OPEN_DELIM);
    set_sym_mod(l, r);
    set_sym_cmd(r, CMD_CLOSE_DELIM);
    set_sym_mod(r, l);
  }
  // Parses one expression from text; the token after it stays current.
  static void parse(const char* text) {
    feed(text);
    get_expanded_token();
    parse_expression();
  }
  static Fix16 part(int k) { return value_of(value_of(g_result.result_value) + 2 * k); }
};

TEST_F(ParserTest, KnownNumericResults) {
  struct Case {
    const char* text;
    Fix16 value;
    int next_cmd = CMD_SEMICOLON;  // the token the expression stops at
  } cases[] = {
      {"2/3 3;", 43691, CMD_NUMBER_CONST},  // a number after a fraction does not multiply
      {"3/0;", 3 * FIX_ONE},         // division by zero keeps the numerator
      {"2[3,5];", 7 * FIX_ONE},      // 3 + 2(5 - 3)
      {"-2*3;", -6 * FIX_ONE},
      {"sqrt 4 + 1;", 3 * FIX_ONE},
      {"1 + 2 * 3 = 7;", BOOL_TRUE},
      {"2 pyth_plus 3 > 3;", BOOL_TRUE},
      {"length \"abc\" * 2;", 6 * FIX_ONE},
      {"x_part ((1,2) rotated 90);", -2 * FIX_ONE},
  };
  for (const Case& c : cases) {
    parse(c.text);
    ASSERT_TRUE(g_result.result_type == VT_NUM || g_result.result_type == VT_BOOL) << c.text;
    EXPECT_EQ(g_result.result_value, c.value) << c.text;
    EXPECT_EQ(g_tokenizer.token_cmd, c.next_cmd) << c.text;
  }
}

TEST_F(ParserTest, ProperFractionScalesPairsImproperOneMultiplies) {
  parse("1/3(3,0);");  // frac_div / frac_mul: exactly 1.0
  ASSERT_EQ(g_result.result_type, VT_PAIR);
  EXPECT_EQ(part(0), FIX_ONE);
  parse("(1/3)*(3,0);");  // the rounded third times 3 falls one unit short
  EXPECT_EQ(part(0), FIX_ONE - 1);
  parse("3/2(2,4);");
  EXPECT_EQ(part(0), 3 * FIX_ONE);
  EXPECT_EQ(part(1), 6 * FIX_ONE);
}

TEST_F(ParserTest, PairIsNotMediated) {
  parse("(1,2)[3,4];");
  ASSERT_EQ(g_result.result_type, VT_PAIR);
  EXPECT_EQ(part(0), FIX_ONE);
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_OPEN_BRACKET);
}

TEST_F(ParserTest, EqualsEndsTheLeftSideOfAnAssignment) {
  g_expr_parser.reference_stop = CMD_ASSIGN;
  parse("1 = 2;");
  EXPECT_EQ(g_result.result_type, VT_NUM);
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_EQUALS);
  parse("1 = 1;");  // reference_stop was used up by the first primary only
  EXPECT_EQ(g_result.result_type, VT_BOOL);
}

TEST_F(ParserTest, PathJoinsAndCycles) {
  parse("(0,0)..(3,0)..(3,3)..cycle;");
  ASSERT_EQ(g_result.result_type, VT_PATH);
  const NodeRef p = g_result.result_value;
  EXPECT_EQ(path_knot_count(p), 3);
  EXPECT_NE(left_kind(p), SIDE_ENDPOINT);
  parse("(0,0)..(1,0) & (1,0)..(2,1);");  // & splices the shared knot away
  ASSERT_EQ(g_result.result_type, VT_PATH);
  const NodeRef q = g_result.result_value;
  EXPECT_EQ(path_knot_count(q), 3);
  EXPECT_EQ(left_kind(q), SIDE_ENDPOINT);
  EXPECT_EQ(knot_x(knot_next(q)), FIX_ONE);
}

TEST_F(ParserTest, TensionBoundary) {
  parse("(0,0)..tension 0.75..(1,0);");  // exactly 0.75 is accepted
  ASSERT_EQ(g_result.result_type, VT_PATH);
  EXPECT_EQ(g_error.error_streak, 0);
  parse("(0,0)..tension 0.74..(1,0);");  // replaced by 1 with an error
  ASSERT_EQ(g_result.result_type, VT_PATH);
  EXPECT_EQ(g_error.error_streak, 1);
}

// A recursion that checks the stack at each level as the parser's levels do; it records how
// deep it got and the least room any level saw.
int g_levels = 0;
long g_least_room = 0;
[[gnu::noinline]] int nest_until_stopped(int depth) {
  check_stack_room();
  g_levels = depth;
  g_least_room = std::min(g_least_room, host_stack_room());
  volatile char pad[400];
  pad[depth % 400] = static_cast<char>(depth);
  if (depth == INT32_MAX) return 0;  // never reached: the check stops the recursion first
  return nest_until_stopped(depth + 1) + pad[depth % 400];
}

// The check ends the job once the room left falls below the margin (give or take the frame of
// one level), and not much earlier; a new job measures again and nests as deep.
TEST_F(ParserTest, DeepNestingEndsTheJobAtTheMargin) {
  host_mark_stack_base();
  int depth[2];
  for (int& d : depth) {
    init_expr_parser();
    g_least_room = host_stack_room();
    EXPECT_THROW(nest_until_stopped(0), TerminateJob);
    d = g_levels;
    EXPECT_GE(g_least_room, g_expr_parser.stack_margin - 1024);
    EXPECT_LT(g_least_room, g_expr_parser.stack_margin + 4096);
  }
  EXPECT_GT(depth[0], 1000);
  EXPECT_EQ(depth[0], depth[1]);
}

}  // namespace
}  // namespace zv

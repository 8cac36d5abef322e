// Statements run on a fed terminal line, checked by the state they leave: solved equations,
// assignments that empty the variable first, collective declarations, let and delimiters,
// declare_internal up to its capacity, and the stop statement's modifier.
#include "statements/statements.h"

#include <gtest/gtest.h>

#include <string>

#include "base/internal_table.h"
#include "expr/expr_parser.h"
#include "expr/linear_deps.h"
#include "expr/operations.h"
#include "expr/values.h"
#include "geometry/path_choices.h"
#include "input/input_fixture.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "text/error_report.h"

namespace zv {
namespace {

class StatementsTest : public test::InputTest {
 public:
  void SetUp() override {
    InputTest::SetUp();
    init_linear_deps();
    init_expr_parser();
    init_operations();
    init_path_choices();
    init_statements();
  }

  // Runs the statements of text, which must end with the stop statement; returns its modifier.
  static int run(const char* text) {
    feed(text);
    return run_statements();
  }

  // The value node of a variable written as name tokens (a name, or a name and a subscript).
  static NodeRef variable(const char* name, int subscript = -1) {
    NodeRef t = new_symbol_token(sym(name));
    if (subscript >= 0) set_token_link(t, make_numeric_token(subscript * FIX_ONE));
    NodeRef p = locate_variable(t);
    release_node_list(t);
    return p;
  }
};

TEST_F(StatementsTest, EquationsAreSolvedAndChainsFromTheRight) {
  EXPECT_EQ(run("numeric a,b,c,d; a+b=3; a-b=1; c = d = b + 1; end"), 0);
  struct Want {
    const char* name;
    Fix16 value;
  };
  for (const Want& w : {Want{"a", 2 * FIX_ONE}, Want{"b", FIX_ONE}, Want{"c", 2 * FIX_ONE}, Want{"d", 2 * FIX_ONE}}) {
    NodeRef p = variable(w.name);
    ASSERT_NE(p, NULL_REF) << w.name;
    EXPECT_EQ(value_type(p), VT_NUM) << w.name;
    EXPECT_EQ(value_of(p), w.value) << w.name;
  }
  EXPECT_EQ(g_error.error_streak, 0);
}

TEST_F(StatementsTest, AssignmentUsesTheOldValueAndEmptiesTheVariable) {
  run("numeric n, m; n := 5; n := n * n + 1; m = n; m := m; string s; s := \"x\"; end");
  EXPECT_EQ(value_of(variable("n")), 26 * FIX_ONE);
  EXPECT_EQ(value_type(variable("m")), VT_NUM);
  EXPECT_EQ(value_of(variable("m")), 26 * FIX_ONE);
  NodeRef s = variable("s");
  EXPECT_EQ(value_type(s), VT_STR);
  EXPECT_TRUE(string_equals(value_of(s), "x"));
  // An internal quantity takes a known value; an unknown one leaves it alone.
  run("granularity := 3; numeric w; granularity := w; end");
  EXPECT_EQ(internal(INT_GRANULARITY), 3 * FIX_ONE);
}

TEST_F(StatementsTest, CollectiveDeclarationsGiveElementsTheirType) {
  run("pair z[]; path p; boolean b; end");
  EXPECT_EQ(value_type(variable("z", 5)), VT_PAIR);
  EXPECT_EQ(value_type(variable("p")), VT_PATH_UNK);
  EXPECT_EQ(value_type(variable("b")), VT_BOOL_UNK);
  // Redeclaring a variable drops its value.
  run("numeric k; k = 4; numeric k; end");
  EXPECT_EQ(value_type(variable("k")), VT_NUM_UNK);
}

TEST_F(StatementsTest, LetDelimitersAndDeclaredInternals) {
  run("let eq = =; delimiters <| |>; declare_internal depth; numeric v; v eq <|2|>; "
      "depth := v; end");
  EXPECT_EQ(sym_cmd(sym("eq")), CMD_EQUALS);
  EXPECT_EQ(sym_cmd(sym("<|")), CMD_OPEN_DELIM);
  EXPECT_EQ(sym_mod(sym("<|")), sym("|>"));
  EXPECT_EQ(sym_cmd(sym("|>")), CMD_CLOSE_DELIM);
  const SymRef depth = sym("depth");
  ASSERT_EQ(sym_cmd(depth), CMD_INTERNAL_VAR);
  EXPECT_EQ(sym_mod(depth), INT_BUILTIN_COUNT + 1);
  EXPECT_EQ(internal(sym_mod(depth)), 2 * FIX_ONE);
}

TEST_F(StatementsTest, DeclareInternalStopsAtItsCapacity) {
  std::string text = "declare_internal";
  for (int k = INT_BUILTIN_COUNT + 1; k <= MAX_INTERNALS; ++k) {  // names qaa, qab, ...
    text += k == INT_BUILTIN_COUNT + 1 ? " q" : ", q";
    text += static_cast<char>('a' + k / 26);
    text += static_cast<char>('a' + k % 26);
  }
  text += "; end";
  run(text.c_str());
  EXPECT_EQ(g_internal_table.count, MAX_INTERNALS);
  EXPECT_THROW(run("declare_internal onemore; end"), TerminateJob);
}

TEST_F(StatementsTest, StopStatementModifierAndGroupValues) {
  EXPECT_EQ(run("numeric a; a := group 2 + 3 endgroup; dump"), 1);
  EXPECT_EQ(value_of(variable("a")), 5 * FIX_ONE);
}

}  // namespace
}  // namespace zv

/*
 * Checks the exact text printed for linear forms, variable names and pair values. Linear forms are
 * chained by hand from dependency nodes that end in a constant term. Names start as token lists,
 * which locate_variable turns into variable nodes whose printed names must lead back to the same
 * spelling. The fixture adds nothing to DisplayTest.
 */
#include "expr/value_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/linear_deps.h"
#include "expr/values.h"
#include "input/display_fixture.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"

namespace zv {
namespace {

using test::logged;

class ValueDisplayTest : public test::DisplayTest {};

TEST_F(ValueDisplayTest, LinearFormsAndVariableNames) {
  NodeRef a = make_root_node(lookup_name("a"));
  NodeRef b = make_root_node(lookup_name("bb"));
  make_independent(a);
  make_independent(b);
  set_value(a, value_of(a) + 3);  // a scale exponent of 3 prints "*4" twice
  // 2a - bb + 0.5, Frac28 coefficients; terms by decreasing serial number
  NodeRef t1 = alloc_node(DEP_NODE_SIZE), t2 = alloc_node(DEP_NODE_SIZE),
          f = alloc_node(DEP_NODE_SIZE);
  set_dep_var(t1, b);
  set_dep_coef(t1, -FRAC_ONE);
  set_dep_next(t1, t2);
  set_dep_var(t2, a);
  set_dep_coef(t2, 2 * FRAC_ONE);
  set_dep_next(t2, f);
  // A null variable marks the constant term. Its coefficient is a Fix16, while the terms before it
  // hold Frac28 values.
  set_dep_var(f, NULL_REF);
  set_dep_coef(f, FIX_ONE / 2);
  EXPECT_EQ(test::printed([&] { display_linear_form(t1, VT_NUM_DEP); }), "-bb+2a*4*4+0.5");
  // The constant alone, and a zero constant after terms, which is left out.
  EXPECT_EQ(test::printed([&] { display_linear_form(f, VT_NUM_DEP); }), "0.5");
  set_dep_coef(f, 0);
  // Under VT_NUM_DEPX the same coefficient is read as a Fix16, so 2 * 2^28 / 2^16 prints as 8192
  // instead of 2.
  EXPECT_EQ(test::printed([&] { display_linear_form(t2, VT_NUM_DEPX); }), "8192a*4*4");
}

TEST_F(ValueDisplayTest, NamesOfSubscriptsAttributesAndParts) {
  auto located = [&](std::vector<Tok> toks) {
    NodeRef t = list(toks);
    NodeRef v = locate_variable(t);
    release_node_list(t);
    return v;
  };
  NodeRef v1 = located({{"x", 0}, {nullptr, 3 * FIX_ONE}});
  NodeRef v2 = located({{"x", 0}, {nullptr, -FIX_ONE}, {"y", 0}});
  NodeRef v3 = located({{"x", 0}, {"y", 0}});
  EXPECT_EQ(test::printed([&] { display_variable_name(v1); }), "x3");
  EXPECT_EQ(test::printed([&] { display_variable_name(v2); }), "x[-1]y");
  EXPECT_EQ(test::printed([&] { display_variable_name(v3); }), "x.y");
  NodeRef pr = located({{"p", 0}});
  set_value_type(pr, VT_PAIR);
  make_parts(pr);
  // The x part is at value_of(pr) and the y part two references further on.
  EXPECT_EQ(test::printed([&] { display_variable_name(value_of(pr) + 2); }), "y_part p");
  EXPECT_EQ(test::printed([&] { display_value(pr, 0); }), "(x_part p,y_part p)");
}

}  // namespace
}  // namespace zv

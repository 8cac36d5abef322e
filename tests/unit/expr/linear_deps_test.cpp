// Dependency lists and the equation solver: list merges with their drop thresholds, the pivot
// choice, solving a small system, rescaling of large coefficients, and the release of an
// independent that dependents still refer to.
#include "expr/linear_deps.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "arith/fixed_point.h"
#include "expr/values.h"
#include "input/symbols.h"
#include "memory/node_alloc.h"
#include "../test_support.h"

namespace zv {
namespace {

using Terms = std::vector<std::pair<NodeRef, int32_t>>;  // (independent, coefficient)

class LinearDepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_value_tables();
  }

  static NodeRef independent() {
    const NodeRef p = new_value_node(VT_NUM_UNK);
    set_name_kind(p, NK_ROOT);  // a named variable, not a capsule
    make_independent(p);
    return p;
  }
  // A list from terms given in decreasing serial order, then the constant.
  static NodeRef list(const Terms& terms, Fix16 constant) {
    NodeRef tail = dep_from_constant(constant);
    const NodeRef final = tail;
    for (auto it = terms.rbegin(); it != terms.rend(); ++it) {
      const NodeRef s = alloc_node(DEP_NODE_SIZE);
      write_word(s, MemWord{tail, it->first});
      write_word(s + 1, MemWord{it->second, 0});
      tail = s;
    }
    g_linear_deps.last_final_term = final;
    return tail;
  }
  static NodeRef dependent(const Terms& terms, Fix16 constant, int t = VT_NUM_DEP) {
    const NodeRef q = new_value_node(t);
    set_name_kind(q, NK_ROOT);
    attach_dependency(q, list(terms, constant));
    return q;
  }
  static Terms terms_of(NodeRef p) {
    Terms out;
    for (; !is_constant_list(p); p = dep_next(p)) out.emplace_back(dep_var(p), dep_coef(p));
    return out;
  }
  static Fix16 constant_of(NodeRef p) { return dep_coef(final_term_of(p)); }
  // The dependents in chain order, checking the backward links on the way.
  static std::vector<NodeRef> chain() {
    std::vector<NodeRef> out;
    NodeRef back = DEP_CHAIN_HEAD;
    for (NodeRef q = read_first_half(DEP_CHAIN_HEAD); q != DEP_CHAIN_HEAD;) {
      EXPECT_EQ(prev_dep(q), back);
      out.push_back(q);
      back = final_term_of(dep_list(q));
      q = dep_next(back);
    }
    EXPECT_EQ(prev_dep(DEP_CHAIN_HEAD), back);
    return out;
  }
};

TEST_F(LinearDepsTest, AddDependenciesMergesAndDrops) {
  const NodeRef x = independent(), y = independent(), z = independent();
  // (y - x + 1) + (tiny z + almost x + 2): the x terms cancel below the drop bound.
  const NodeRef p = list({{y, FRAC_ONE}, {x, -FRAC_ONE}}, FIX_ONE);
  const NodeRef q = list({{z, 100}, {x, FRAC_ONE - 2000}}, 2 * FIX_ONE);
  const NodeRef r = add_dependencies(p, q, VT_NUM_DEP);
  // z's tiny term is copied (no bound for copies); x's sum -2000 is dropped (below 2685).
  EXPECT_EQ(terms_of(r), (Terms{{z, 100}, {y, FRAC_ONE}}));
  EXPECT_EQ(constant_of(r), 3 * FIX_ONE);
  EXPECT_EQ(g_linear_deps.last_final_term, final_term_of(r));
  EXPECT_EQ(terms_of(q).size(), 2u);  // q is not changed
}

TEST_F(LinearDepsTest, AddScaledDependencyKeepsOnlyProductsAboveHalfBound) {
  const NodeRef x = independent(), y = independent();
  const NodeRef p = list({}, FIX_ONE);
  const NodeRef q = list({{y, 2 * 1342}, {x, 2 * 1343}}, FIX_ONE);
  const NodeRef r = add_scaled_dependency(p, FRAC_ONE / 2, q, VT_NUM_DEP, VT_NUM_DEP);
  EXPECT_EQ(terms_of(r), (Terms{{x, 1343}}));
  EXPECT_EQ(constant_of(r), FIX_ONE + FIX_ONE / 2);
}

TEST_F(LinearDepsTest, CoefficientAtLimitMarksIndependentUnlessWatchIsOff) {
  const NodeRef x = independent();
  add_dependencies(list({{x, COEF_LIMIT - 1}}, 0), list({{x, 1}}, 0), VT_NUM_DEP);
  EXPECT_EQ(value_type(x), VT_UNDEFINED);
  EXPECT_TRUE(g_linear_deps.rescale_needed);
  set_value_type(x, VT_NUM_FREE);
  g_linear_deps.rescale_needed = false;
  g_linear_deps.coef_overflow_watch = false;
  add_dependencies(list({{x, COEF_LIMIT - 1}}, 0), list({{x, 1}}, 0), VT_NUM_DEP);
  EXPECT_EQ(value_type(x), VT_NUM_FREE);
  EXPECT_FALSE(g_linear_deps.rescale_needed);
}

TEST_F(LinearDepsTest, DependencyOfIndependentFollowsScaleExponent) {
  const NodeRef x = independent();
  set_value(x, value_of(x) + 4);
  NodeRef l = dependency_of_independent(x);
  EXPECT_EQ(terms_of(l), (Terms{{x, FRAC_ONE / 16}}));
  set_value(x, value_of(x) - 4 + 30);
  l = dependency_of_independent(x);
  EXPECT_TRUE(is_constant_list(l));
  EXPECT_EQ(dep_coef(l), 0);
}

TEST_F(LinearDepsTest, SolvesTwoEquations) {
  // a + b = 3 and a - b = 1.
  const NodeRef a = independent(), b = independent();
  solve_linear(list({{b, FRAC_ONE}, {a, FRAC_ONE}}, -3 * FIX_ONE), VT_NUM_DEP);
  // Equal coefficients: the earlier term (b, the larger serial) is the pivot.
  ASSERT_EQ(value_type(b), VT_NUM_DEP);
  EXPECT_EQ(value_type(a), VT_NUM_FREE);
  EXPECT_EQ(terms_of(dep_list(b)), (Terms{{a, -FRAC_ONE}}));
  EXPECT_EQ(constant_of(dep_list(b)), 3 * FIX_ONE);
  EXPECT_EQ(chain(), (std::vector<NodeRef>{b}));

  // Left side a - b as a detached dependent, right side the known 1.
  const NodeRef l = new_value_node(VT_NUM_DEP);
  attach_dependency(l, add_scaled_dependency(dependency_of_independent(a), -FRAC_ONE,
                                             dep_list(b), VT_NUM_DEP, VT_NUM_DEP));
  const NodeRef r = new_value_node(VT_NUM);
  set_value(r, FIX_ONE);
  equate_numerics(l, r);
  EXPECT_EQ(value_type(a), VT_NUM);
  EXPECT_EQ(value_of(a), 2 * FIX_ONE);
  EXPECT_EQ(value_type(b), VT_NUM);
  EXPECT_EQ(value_of(b), FIX_ONE);
  EXPECT_EQ(value_type(l), VT_NUM);  // its list went into the equation
  EXPECT_TRUE(chain().empty());
}

TEST_F(LinearDepsTest, SolutionTakesLargestPivotAndDropsTinyTerms) {
  const NodeRef x = independent(), y = independent(), z = independent();
  const NodeRef d = dependent({{z, FRAC_ONE}, {x, FRAC_ONE}}, 0);
  // 2x + y - 1000 z = 0 in Fix16 coefficients: pivot z (largest magnitude).
  solve_linear(list({{z, -1000 * FIX_ONE}, {y, FIX_ONE}, {x, 2 * FIX_ONE}}, FIX_ONE),
               VT_NUM_DEPX);
  ASSERT_EQ(value_type(z), VT_NUM_DEP);
  EXPECT_EQ(terms_of(dep_list(z)),
            (Terms{{y, frac_div(FIX_ONE, 1000 * FIX_ONE)}, {x, frac_div(2 * FIX_ONE, 1000 * FIX_ONE)}}));
  EXPECT_EQ(constant_of(dep_list(z)), -scaled_div(FIX_ONE, -1000 * FIX_ONE));
  // d = z + x with z substituted.
  const Terms dt = terms_of(dep_list(d));
  ASSERT_EQ(dt.size(), 2u);
  EXPECT_EQ(dt[0].first, y);
  EXPECT_EQ(dt[1].first, x);
  EXPECT_EQ(dt[1].second, FRAC_ONE + frac_div(2 * FIX_ONE, 1000 * FIX_ONE));
  EXPECT_EQ(chain(), (std::vector<NodeRef>{z, d}));
}

TEST_F(LinearDepsTest, LastUnknownEliminatedMakesDependentKnown) {
  const NodeRef x = independent();
  const NodeRef d = dependent({{x, 2 * FRAC_ONE}}, FIX_ONE);  // d = 2x + 1
  g_result = {VT_NUM_DEP, d};
  solve_linear(list({{x, FRAC_ONE}}, -5 * FIX_ONE), VT_NUM_DEP);  // x = 5
  EXPECT_EQ(value_type(x), VT_NUM);
  EXPECT_EQ(value_of(x), 5 * FIX_ONE);
  // d was the result's node: the result is now the number 11 and the node is gone.
  EXPECT_EQ(g_result.result_type, VT_NUM);
  EXPECT_EQ(g_result.result_value, 11 * FIX_ONE);
  EXPECT_TRUE(chain().empty());
}

TEST_F(LinearDepsTest, LargeCoefficientIsRescaled) {
  const NodeRef x = independent();
  const NodeRef d = dependent({{x, FRAC_ONE}}, 0);
  const int32_t serial = value_of(x);
  multiply_dependent(d, 0x26000000, false);  // times 2.375 (Frac28): reaches COEF_LIMIT
  EXPECT_FALSE(g_linear_deps.rescale_needed);
  EXPECT_EQ(value_type(x), VT_NUM_FREE);
  EXPECT_EQ(value_of(x), serial + 2);
  EXPECT_EQ(terms_of(dep_list(d)), (Terms{{x, 0x26000000 / 4}}));
}

TEST_F(LinearDepsTest, MultiplyByLargeFix16SwitchesToFix16Coefficients) {
  const NodeRef x = independent();
  const NodeRef d = dependent({{x, FRAC_ONE}}, FIX_ONE);
  multiply_dependent(d, 300 * FIX_ONE, true);
  ASSERT_EQ(value_type(d), VT_NUM_DEPX);
  EXPECT_EQ(terms_of(dep_list(d)), (Terms{{x, 300 * FIX_ONE}}));
  EXPECT_EQ(constant_of(dep_list(d)), 300 * FIX_ONE);
  divide_dependent(d, 3 * FIX_ONE);
  EXPECT_EQ(terms_of(dep_list(d)), (Terms{{x, 100 * FIX_ONE}}));
}

TEST_F(LinearDepsTest, ReleasedIndependentIsReplacedByLargestDependent) {
  const NodeRef x = independent();
  const NodeRef d1 = dependent({{x, 2 * FRAC_ONE}}, FIX_ONE);  // d1 = 2x + 1
  const NodeRef d2 = dependent({{x, FRAC_ONE}}, 0);            // d2 = x
  release_value(x);
  EXPECT_EQ(value_type(x), VT_UNDEFINED);
  ASSERT_EQ(value_type(d1), VT_NUM_FREE);
  ASSERT_EQ(value_type(d2), VT_NUM_DEP);
  // d2 = (d1 - 1) / 2.
  EXPECT_EQ(terms_of(dep_list(d2)), (Terms{{d1, FRAC_ONE / 2}}));
  EXPECT_EQ(constant_of(dep_list(d2)), -FIX_ONE / 2);
  EXPECT_EQ(chain(), (std::vector<NodeRef>{d2}));
}

TEST_F(LinearDepsTest, SubstituteLeavesListWithoutTheVariable) {
  const NodeRef x = independent(), y = independent();
  const NodeRef p = list({{y, FRAC_ONE}}, 0);
  EXPECT_EQ(substitute_variable(p, x, list({}, FIX_ONE), VT_NUM_DEP), p);
}

}  // namespace
}  // namespace zv

// Values and variables: variable trees with attributes and subscripts, the collective type of
// x[], releasing matched variables, stashing and copying values, parts of pairs, and rings of
// equal unknowns.
#include "expr/values.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "expr/linear_deps.h"
#include "input/symbols.h"
#include "memory/node_alloc.h"
#include "input/command_codes.h"
#include "../test_support.h"

namespace zv {
namespace {

// One element of a variable reference: a symbol, or a numeric subscript.
struct RefPart {
  bool subscript;
  int32_t value;  // SymRef (0 = collective subscript) or Fix16 subscript
};

class ValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_value_tables();
    x_ = lookup_name("x");
    a_ = lookup_name("a");
    b_ = lookup_name("b");
  }

  // Builds a token list: the variable's symbol, then attribute symbols and subscripts.
  static NodeRef reference(SymRef sym, std::initializer_list<RefPart> parts) {
    const NodeRef head = alloc_word();
    write_second_half(head, sym);
    NodeRef last = head;
    for (const RefPart& r : parts) {
      NodeRef t;
      if (r.subscript) {
        t = make_numeric_token(r.value);
      } else {
        t = alloc_word();
        write_second_half(t, r.value);
      }
      write_first_half(last, t);
      last = t;
    }
    return head;
  }
  static void free_reference(NodeRef t) {
    while (t != NULL_REF) {
      const NodeRef next = read_first_half(t);
      if (is_one_word_node(t)) release_word(t); else release_node(t, TOKEN_VALUE_SIZE);
      t = next;
    }
  }
  NodeRef locate(SymRef sym, std::initializer_list<RefPart> parts) {
    const NodeRef t = reference(sym, parts);
    const NodeRef p = locate_variable(t);
    free_reference(t);
    return p;
  }
  static std::vector<Fix16> subscripts_of(NodeRef compound) {
    std::vector<Fix16> out;
    for (NodeRef q = subscript_head(compound); name_kind(q) == NK_SUBSCRIPT; q = value_link(q)) {
      out.push_back(subscript_of(q));
    }
    return out;
  }

  SymRef x_ = 0, a_ = 0, b_ = 0;
};

TEST_F(ValuesTest, BareVariableBecomesSelfNodeOfCompound) {
  const NodeRef bare = locate(x_, {});
  ASSERT_NE(bare, NULL_REF);
  EXPECT_EQ(value_type(bare), VT_NUM_UNK);
  EXPECT_EQ(name_kind(bare), NK_ROOT);
  EXPECT_EQ(sym_mod(x_), bare);

  const NodeRef attr = locate(x_, {{false, a_}});
  ASSERT_NE(attr, NULL_REF);
  EXPECT_EQ(name_kind(attr), NK_ATTRIBUTE);
  EXPECT_EQ(attr_key(attr), a_);
  const NodeRef root = sym_mod(x_);
  EXPECT_EQ(value_type(root), VT_COMPOUND);
  EXPECT_EQ(name_kind(root), NK_ROOT);
  EXPECT_EQ(attr_parent(attr), root);
  // The bare name still reaches the old node, now the self node, with its own type.
  EXPECT_EQ(locate(x_, {}), bare);
  EXPECT_EQ(name_kind(bare), NK_SELF);
  EXPECT_EQ(value_type(bare), VT_NUM_UNK);
  // Attribute list: self, collective subscript, a, sentinel.
  const NodeRef any = value_link(bare);
  EXPECT_EQ(attr_key(any), ANY_SUBSCRIPT);
  EXPECT_EQ(value_link(any), attr);
  EXPECT_EQ(value_link(attr), TEMP_VALUE_LOC);
  EXPECT_EQ(locate(x_, {{false, a_}}), attr);
}

TEST_F(ValuesTest, SubscriptsStaySortedAndTakeTheCollectiveType) {
  const NodeRef collective = locate(x_, {{false, ANY_SUBSCRIPT}});
  ASSERT_NE(collective, NULL_REF);
  set_value_type(collective, VT_PAIR);  // as a declaration "pair x[]" leaves it
  set_value(collective, NULL_REF);

  const NodeRef five = locate(x_, {{true, 5 * FIX_ONE}});
  const NodeRef three = locate(x_, {{true, 3 * FIX_ONE}});
  ASSERT_NE(five, NULL_REF);
  EXPECT_EQ(value_type(five), VT_PAIR);
  EXPECT_EQ(value_of(five), NULL_REF);
  EXPECT_EQ(name_kind(five), NK_SUBSCRIPT);
  EXPECT_EQ(locate(x_, {{true, 5 * FIX_ONE}}), five);
  EXPECT_NE(three, five);
  EXPECT_EQ(subscripts_of(sym_mod(x_)), (std::vector<Fix16>{3 * FIX_ONE, 5 * FIX_ONE}));

  // The largest subscript is an element of its own, not the collective node.
  const NodeRef top = locate(x_, {{true, 0x7FFFFFFF}});
  EXPECT_NE(top, collective);
  EXPECT_EQ(name_kind(top), NK_SUBSCRIPT);
  EXPECT_EQ(subscripts_of(sym_mod(x_)).size(), 3u);
  EXPECT_EQ(attr_parent(value_link(attr_head(sym_mod(x_)))), sym_mod(x_));  // word restored
}

TEST_F(ValuesTest, SuffixOfMacroIsNotAVariable) {
  const NodeRef bare = locate(x_, {});
  set_value_type(bare, VT_MACRO);
  EXPECT_EQ(locate(x_, {{false, a_}}), NULL_REF);
  // a compound whose own value (its self node) is a macro names no variable either
  const NodeRef self = locate(a_, {});
  ASSERT_NE(locate(a_, {{false, b_}}), NULL_REF);
  set_value_type(self, VT_MACRO);
  EXPECT_EQ(locate(a_, {}), NULL_REF);
  set_sym_cmd(b_, CMD_DEFINE);
  EXPECT_EQ(locate(b_, {}), NULL_REF);
}

TEST_F(ValuesTest, ReleaseMatchingCollectiveKeepsCompoundElements) {
  const NodeRef one = locate(x_, {{true, FIX_ONE}});
  set_value_type(one, VT_NUM);
  set_value(one, 7);
  const NodeRef two_b = locate(x_, {{true, 2 * FIX_ONE}, {false, b_}});
  ASSERT_NE(two_b, NULL_REF);
  const NodeRef two = locate(x_, {{true, 2 * FIX_ONE}});
  set_value_type(two, VT_NUM);
  const NodeRef pattern = reference(ANY_SUBSCRIPT, {});  // the suffix list "[]"
  release_matching(sym_mod(x_), pattern, false);
  release_word(pattern);
  // x[1] had no suffixes: removed. x[2] has x[2]b: it stays, only its own value goes.
  EXPECT_EQ(subscripts_of(sym_mod(x_)), (std::vector<Fix16>{2 * FIX_ONE}));
  EXPECT_EQ(value_type(two), VT_UNDEFINED);
  EXPECT_EQ(value_type(two_b), VT_NUM_UNK);
}

TEST_F(ValuesTest, ReleaseBelowReturnsEveryNode) {
  const int32_t before = g_node_alloc.low_words_used;
  locate(x_, {{false, a_}, {true, 4 * FIX_ONE}});
  locate(x_, {{true, FIX_ONE}, {false, b_}});
  const NodeRef root = sym_mod(x_);
  release_below(root);
  release_node(root, VALUE_NODE_SIZE);
  set_sym_mod(x_, NULL_REF);
  EXPECT_EQ(g_node_alloc.low_words_used, before);
}

TEST_F(ValuesTest, StashAndUnstash) {
  const int32_t before = g_node_alloc.low_words_used;
  g_result = {VT_NUM, 5 * FIX_ONE};
  const NodeRef p = push_result_to_node();
  EXPECT_EQ(value_link(p), VOID_LINK);
  EXPECT_EQ(name_kind(p), NK_DETACHED);
  EXPECT_EQ(g_result.result_type, VT_VOID);
  pop_result_from_node(p);
  EXPECT_EQ(g_result.result_type, VT_NUM);
  EXPECT_EQ(g_result.result_value, 5 * FIX_ONE);
  EXPECT_EQ(g_node_alloc.low_words_used, before);

  // A pair keeps its node.
  set_result_pair(FIX_ONE, 2 * FIX_ONE);
  const NodeRef node = g_result.result_value;
  EXPECT_EQ(push_result_to_node(), node);
  pop_result_from_node(node);
  EXPECT_EQ(g_result.result_value, node);
  flush_result(0);
  EXPECT_EQ(g_node_alloc.low_words_used, before);
}

TEST_F(ValuesTest, ExtractPartOfKnownPair) {
  const int32_t before = g_node_alloc.low_words_used;
  set_result_pair(3 * FIX_ONE, -4 * FIX_ONE);
  EXPECT_TRUE(is_known_pair(g_result.result_value, g_result.result_type));
  extract_part(OP_PART_Y);
  EXPECT_EQ(g_result.result_type, VT_NUM);
  EXPECT_EQ(g_result.result_value, -4 * FIX_ONE);
  EXPECT_EQ(g_node_alloc.low_words_used, before);
}

TEST_F(ValuesTest, IdentityTransformParts) {
  const NodeRef t = make_identity_transform();
  const NodeRef q = value_of(t);
  const Fix16 expected[6] = {0, 0, FIX_ONE, 0, 0, FIX_ONE};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(value_type(q + 2 * k), VT_NUM);
    EXPECT_EQ(value_of(q + 2 * k), expected[k]) << k;
    EXPECT_EQ(name_kind(q + 2 * k), NK_PART_X + k);
  }
  EXPECT_EQ(value_link(q), t);
}

TEST_F(ValuesTest, CopyOfPairWithoutPartsDependsOnFreshIndependents) {
  const NodeRef z = locate(x_, {});
  set_value_type(z, VT_PAIR);
  set_value(z, NULL_REF);
  copy_into_result(z);
  ASSERT_NE(value_of(z), NULL_REF);
  const NodeRef zp = value_of(z);
  EXPECT_EQ(value_type(zp), VT_NUM_FREE);
  EXPECT_EQ(value_type(zp + 2), VT_NUM_FREE);
  EXPECT_GT(serial_of(zp), serial_of(zp + 2));  // parts are made from the last to the first
  EXPECT_TRUE(has_free_part(z));

  ASSERT_EQ(g_result.result_type, VT_PAIR);
  const NodeRef cp = value_of(g_result.result_value);
  for (int k = 0; k < 2; ++k) {
    const NodeRef part = cp + 2 * k;
    ASSERT_EQ(value_type(part), VT_NUM_DEP);
    const NodeRef l = dep_list(part);
    EXPECT_EQ(dep_var(l), zp + 2 * k);
    EXPECT_EQ(dep_coef(l), FRAC_ONE);
    EXPECT_TRUE(is_constant_list(dep_next(l)));
    EXPECT_EQ(dep_coef(dep_next(l)), 0);
  }
  EXPECT_FALSE(has_free_part(g_result.result_value));
  flush_result(0);
  // Both copies have left the dependent chain.
  EXPECT_EQ(read_first_half(DEP_CHAIN_HEAD), DEP_CHAIN_HEAD);
}

TEST_F(ValuesTest, CopyOfNumericUnknownMakesItIndependent) {
  const NodeRef n = locate(x_, {});
  copy_into_result(n);
  EXPECT_EQ(value_type(n), VT_NUM_FREE);
  EXPECT_EQ(serial_of(n), SERIAL_STEP);
  ASSERT_EQ(g_result.result_type, VT_NUM_DEP);
  EXPECT_EQ(dep_var(dep_list(g_result.result_value)), n);
  // Beyond scale exponent 28 the copy is the constant 0.
  flush_result(0);
  set_value(n, SERIAL_STEP + 30);
  copy_into_result(n);
  EXPECT_EQ(g_result.result_type, VT_NUM);
  EXPECT_EQ(g_result.result_value, 0);
}

TEST_F(ValuesTest, RingsOfEqualUnknownStrings) {
  const NodeRef s = locate(x_, {});
  set_value_type(s, VT_STR_UNK);
  set_value(s, NULL_REF);
  copy_into_result(s);
  const NodeRef c1 = push_result_to_node();
  copy_into_result(s);
  const NodeRef c2 = push_result_to_node();
  // Ring s -> c2 -> c1 -> s.
  EXPECT_EQ(value_of(s), c2);
  EXPECT_EQ(value_of(c2), c1);
  EXPECT_EQ(value_of(c1), s);
  release_value(c2);
  free_value_node(c2);
  EXPECT_EQ(value_of(s), c1);
  EXPECT_EQ(value_of(c1), s);
  release_value(c1);
  free_value_node(c1);
  EXPECT_EQ(value_of(s), s);  // alone again
  release_value(s);           // alone: nothing else changes
  EXPECT_EQ(value_type(s), VT_UNDEFINED);
}

TEST_F(ValuesTest, StoreResultMovesDependentIntoPart) {
  const NodeRef pair = new_value_node(VT_PAIR);
  make_parts(pair);
  const NodeRef n = locate(x_, {});
  copy_into_result(n);  // VT_NUM_DEP on the new independent n
  const NodeRef xpart = value_of(pair);
  release_value(xpart);
  store_result_in(xpart);
  EXPECT_EQ(g_result.result_type, VT_VOID);
  EXPECT_EQ(value_type(xpart), VT_NUM_DEP);
  EXPECT_EQ(read_first_half(DEP_CHAIN_HEAD), xpart);  // took the node's chain position
  EXPECT_EQ(dep_var(dep_list(xpart)), n);
  release_value(pair);
  free_value_node(pair);
  EXPECT_EQ(read_first_half(DEP_CHAIN_HEAD), DEP_CHAIN_HEAD);
}

}  // namespace
}  // namespace zv

/*
 * Checks the symbol table: how names get their slots, how primitives are entered and copied, and
 * how meanings are protected, saved and restored. The first group of tests runs on a bare table,
 * because it predicts exact slots and counts; the later ones use the InputTest fixture and look
 * names up among the registered primitives. State lives in the globals g_symbols, g_pool and
 * g_error, so many checks compare counters before and after a call. Tests that read tokens call
 * feed first, then the function under test.
 */
#include "input/symbols.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/internal_table.h"
#include "input_fixture.h"
#include "text/error_report.h"
#include "text/string_pool.h"

namespace zv::test {
namespace {

// The hash table on its own, before any primitive is entered.
class SymbolHashTest : public ::testing::Test {
 protected:
  // No primitives are registered here. The tests below rely on that: they expect a symbol count
  // that starts at 0 and free slots right up to HASH_LAST.
  void SetUp() override {
    reset_runtime_bare();
    init_symbols();
  }
};

// A one-character name needs no hashing: its symbol is the character code plus one, so "a" (97)
// gives 98. Neither the symbol count nor the low-water mark moves, which shows that no hashed slot
// was used.
TEST_F(SymbolHashTest, OneCharacterNamesAreTheirCodePlusOne) {
  EXPECT_EQ(lookup_name("a"), 98);
  EXPECT_EQ(sym_text(98), 'a');
  EXPECT_EQ(lookup_name(";"), ';' + 1);
  EXPECT_EQ(g_symbols.symbol_count, 0);
  EXPECT_EQ(g_symbols.hash_low_water, HASH_LAST + 1);
}

TEST_F(SymbolHashTest, NamesThatHashAlikeTakeSlotsFromTheTopDown) {
  // "aae", "abc", "aca" and "baa" all hash to 683: the first gets its home slot.
  SymRef first = lookup_name("abc");
  EXPECT_EQ(first, 683 + HASH_FIRST);
  SymRef second = lookup_name("aae");
  SymRef third = lookup_name("baa");
  // The home slot is already held by "abc", so the search for a free slot starts at the top of the
  // table and works down. Later colliding names are linked at the end of the chain, giving first,
  // second, third, then 0 as the end mark.
  EXPECT_EQ(second, HASH_LAST);
  EXPECT_EQ(third, HASH_LAST - 1);
  EXPECT_EQ(sym_next(first), second);
  EXPECT_EQ(sym_next(second), third);
  EXPECT_EQ(sym_next(third), 0);
  // Found again along the chain, without new strings.
  int32_t strings = g_pool.string_count;
  EXPECT_EQ(lookup_name("baa"), third);
  EXPECT_EQ(lookup_name("abc"), first);
  EXPECT_EQ(g_pool.string_count, strings);
  EXPECT_TRUE(string_equals(sym_text(second), "aae"));
  // The table holds on to the name's string for good, so its reference count is set to the
  // permanent value rather than to an ordinary count.
  EXPECT_EQ(g_pool.string_refs[sym_text(second)], REF_PERMANENT);
  EXPECT_EQ(g_symbols.symbol_count, 3);
}

TEST_F(SymbolHashTest, TheTableHoldsFourThousandNamesAndNoMore) {
  // Strings run out long before 4000 names could be spelled, so every slot but one is marked
  // taken directly; the last free slot is found by the downward search.
  const SymRef home = lookup_name("abc");
  // A slot counts as taken once its text is nonzero, so any nonzero text will do. The home slot is
  // skipped to keep "abc" intact, and HASH_FIRST is left as the single free slot.
  for (SymRef p = HASH_FIRST; p <= HASH_LAST; ++p)
    if (p != home && p != HASH_FIRST) set_sym_text(p, 'x');
  EXPECT_EQ(lookup_name("aae"), HASH_FIRST);
  EXPECT_EQ(g_symbols.hash_low_water, HASH_FIRST);
  // The low-water mark has reached the bottom, so another new name on this chain has nowhere to go
  // and the job ends as fatal.
  EXPECT_THROW(lookup_name("baa"), TerminateJob);
  EXPECT_EQ(g_error.run_status, STATUS_FATAL);
}

// ---- registration ------------------------------------------------------------------------------

using SymbolTest = InputTest;

TEST_F(SymbolTest, PrimitivesHaveTheirCommandsAndModifiers) {
  struct Case {
    const char* name;
    CmdCode cmd;
    ModCode mod;
  };
  const Case cases[] = {
      {"trace_titles", CMD_INTERNAL_VAR, 1}, {"boundary_char", CMD_INTERNAL_VAR, 41},
      {"if", CMD_COND_BEGIN, 1},           {"elseif", CMD_COND_BRANCH, 4},
      {"for", CMD_LOOP, 4270},             {"for_suffixes", CMD_LOOP, 4420},
      {"endfor", CMD_LOOP, 0},             {"\\", CMD_NOTHING, 0},
      {"tertiary_op", CMD_DEFINE, 49},     {"numeric", CMD_TYPE_WORD, 15},
      {"angle", CMD_PREFIX_OP, 67},        {"pen_offset", CMD_OF_OP, 100},
      {"..", CMD_JOIN, 0},                 {"<=", CMD_E_BINARY_OP, 78},
      {"<", CMD_E_BINARY_OP, 77},          {"<>", CMD_E_BINARY_OP, 82},
      {"&", CMD_AMP, 83},                  {"*", CMD_S_BINARY_OP, 71},
      {"text", CMD_PARAM_KIND, 4570},      {"@", CMD_MACRO_SPECIAL, 2},
      {"@#", CMD_MACRO_SPECIAL, 3},        {"with_weight", CMD_WITH_OPTION, 16},
      {"lig_keep_both_skip_two", CMD_LIG_KERN_OP, 11}, {"kern", CMD_LIG_KERN_OP, 128},
      {":=", CMD_ASSIGN, 0},               {"::", CMD_DOUBLE_COLON, 0},
      {";", CMD_SEMICOLON, 0},             {"dump", CMD_STOP_WORD, 1},
  };
  for (const Case& c : cases) {
    SymRef p = sym(c.name);
    EXPECT_EQ(sym_cmd(p), c.cmd) << c.name;
    EXPECT_EQ(sym_mod(p), c.mod) << c.name;
    EXPECT_TRUE(string_equals(sym_text(p), c.name)) << c.name;
  }
}

// The order of registration decides which names share hash chains; the ligature operations
// go in the order of their modifiers 0, 1, 5, 2, 6, 3, 7, 11, 128.
TEST_F(SymbolTest, LigatureOperationsAreRegisteredInTheirFixedOrder) {
  std::vector<ModCode> order;
  for (int k = 0; k < k_primitive_count; ++k)
    if (k_primitives[k].cmd == CMD_LIG_KERN_OP) order.push_back(k_primitives[k].mod);
  EXPECT_EQ(order, (std::vector<ModCode>{0, 1, 5, 2, 6, 3, 7, 11, 128}));
}

TEST_F(SymbolTest, EveryPoolKeywordIsRegisteredUnderItsOwnString) {
  for (StrNum s = S_IQ_TRACE_TITLES; s <= S_KW_DUMP; ++s) {
    // The lookup is given the spelling, not the string number. Getting s back therefore proves
    // that the table kept the pool's own string instead of a fresh copy.
    SymRef p = lookup_name(string_text(s).c_str());
    EXPECT_EQ(sym_text(p), s) << string_text(s);
    EXPECT_NE(sym_cmd(p), CMD_NAME) << string_text(s);
    // primitive_keyword is the reverse mapping, from command and modifier back to the string. It
    // can only return s if no two pool keywords share the same pair.
    EXPECT_EQ(primitive_keyword(sym_cmd(p), sym_mod(p)), s) << string_text(s);
  }
  // 41 internal names and 168 keywords are hashed; the copies made for the lookup are gone.
  EXPECT_EQ(g_symbols.symbol_count, S_KW_DUMP - S_IQ_TRACE_TITLES + 1);
  // A one-character keyword comes back as its character code, and a pair that belongs to no
  // primitive gives 0.
  EXPECT_EQ(primitive_keyword(CMD_SIGN_OP, OP_MINUS), '-');
  EXPECT_EQ(primitive_keyword(CMD_SIGN_OP, OP_TIMES), 0);
}

TEST_F(SymbolTest, RegistrationLeavesNoStringsBehind) {
  int32_t strings = g_pool.string_count;
  int32_t used = g_pool.pool_used;
  // Starts again from an empty table while the pool keeps its strings. Any temporary string that a
  // lookup failed to give back would show up in the two counts below.
  init_symbols();
  register_primitives();
  EXPECT_EQ(g_pool.string_count, strings);
  EXPECT_EQ(g_pool.pool_used, used);
}

TEST_F(SymbolTest, FrozenSymbolsCopyTheirPrimitives) {
  const std::pair<SymRef, const char*> copies[] = {
      {SYM_FROZEN_LEFT_BRACKET, "["}, {SYM_FROZEN_SLASH, "/"},       {SYM_FROZEN_COLON, ":"},
      {SYM_FROZEN_SEMICOLON, ";"},    {SYM_FROZEN_END_LOOP, "endfor"}, {SYM_FROZEN_END_DEF, "endmacro"},
      {SYM_FROZEN_END_COND, "endif"}, {SYM_FROZEN_END_GROUP, "endgroup"},
  };
  for (const auto& [frozen, name] : copies) {
    SymRef p = sym(name);
    EXPECT_EQ(sym_text(frozen), sym_text(p)) << name;
    EXPECT_EQ(sym_cmd(frozen), sym_cmd(p)) << name;
    EXPECT_EQ(sym_mod(frozen), sym_mod(p)) << name;
  }
  // The tag is added to the command code itself, so code comparing commands has to allow for the
  // tagged value.
  EXPECT_EQ(sym_cmd(SYM_FROZEN_REPEAT), CMD_LOOP_REPEAT + OUTER_TAG);
  EXPECT_EQ(sym_text(SYM_FROZEN_RIGHT_PAREN), ')');
  EXPECT_EQ(sym_cmd(SYM_FROZEN_RIGHT_PAREN), CMD_CLOSE_DELIM);
  EXPECT_EQ(sym_mod(SYM_FROZEN_BAD_VAR_MACRO), BAD_VAR_MACRO_NODE);
  EXPECT_TRUE(string_equals(sym_text(SYM_INACCESSIBLE), "UNREACHABLE"));
  EXPECT_EQ(sym_text(SYM_UNDEFINED), 0);
  EXPECT_EQ(sym_cmd(SYM_UNDEFINED), CMD_NAME);
  EXPECT_EQ(g_symbols.group_begin_sym, sym("group"));
  EXPECT_EQ(g_symbols.group_end_sym, sym("endgroup"));
  // Redefining the primitive leaves its frozen copy alone.
  set_sym_cmd(sym(";"), CMD_NAME);
  EXPECT_EQ(sym_cmd(SYM_FROZEN_SEMICOLON), CMD_SEMICOLON);
}

// ---- protection and the save stack -------------------------------------------------------------

TEST_F(SymbolTest, OuterAddsTheTagAndInnerRemovesIt) {
  SymRef foo = sym("foo"), bar = sym("bar");
  // Gives bar a command other than CMD_NAME, to show that the tag goes on top of whatever meaning
  // the symbol already has.
  set_sym_cmd(bar, CMD_INTERNAL_VAR);
  feed("outer foo, bar; inner bar, bar;");
  // do_protection expects "outer" or "inner" to be the current token already. It stops with the
  // semicolon as the current token, so the next statement needs another get_next_token.
  get_next_token();
  do_protection();
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_SEMICOLON);
  EXPECT_EQ(sym_cmd(foo), CMD_NAME + OUTER_TAG);
  EXPECT_EQ(sym_cmd(bar), CMD_INTERNAL_VAR + OUTER_TAG);
  get_next_token();
  do_protection();  // inner twice: the second time there is no tag left to remove
  EXPECT_EQ(sym_cmd(bar), CMD_INTERNAL_VAR);
  EXPECT_EQ(sym_cmd(foo), CMD_NAME + OUTER_TAG);
}

// Saving records a meaning above the boundary and clears the symbol; restoring unwinds the stack
// through that boundary. The values set in between, CMD_SEMICOLON and 7, must both be lost.
TEST_F(SymbolTest, AGroupRestoresSavedMeaningsAndInternals) {
  SymRef a = sym("a_sym"), b = sym("b_sym");
  set_sym_cmd(a, CMD_INTERNAL_VAR);
  set_sym_mod(a, 5);
  NodeRef v = make_root_node(b);
  ASSERT_EQ(sym_mod(b), v);
  set_internal(INT_GRANULARITY, 3 * FIX_ONE);
  push_save_boundary();
  save_symbol(a);
  save_symbol(b);
  push_internal_save(INT_GRANULARITY);
  EXPECT_EQ(sym_cmd(a), CMD_NAME);
  EXPECT_EQ(sym_mod(a), NULL_REF);
  EXPECT_EQ(sym_mod(b), NULL_REF);
  // The root node is not released while its symbol is cleared. It is only marked as saved, so that
  // restoring can attach the same node v again.
  EXPECT_EQ(name_kind(v), NK_SAVED_ROOT);
  set_sym_cmd(a, CMD_SEMICOLON);
  set_internal(INT_GRANULARITY, 7);
  restore_saved();
  EXPECT_EQ(sym_cmd(a), CMD_INTERNAL_VAR);
  EXPECT_EQ(sym_mod(a), 5);
  EXPECT_EQ(sym_mod(b), v);
  EXPECT_EQ(name_kind(v), NK_ROOT);
  EXPECT_EQ(internal(INT_GRANULARITY), 3 * FIX_ONE);
  // The boundary entry is gone as well, leaving the stack empty.
  EXPECT_EQ(g_symbols.save_top, NULL_REF);
}

TEST_F(SymbolTest, OutsideAGroupSavingOnlyClears) {
  SymRef a = sym("a_sym");
  NodeRef v = make_root_node(a);
  (void)v;
  // With no boundary on the stack there is nothing to restore to later, so the old meaning is
  // dropped and no entry is pushed.
  save_symbol(a);
  EXPECT_EQ(sym_mod(a), NULL_REF);
  EXPECT_EQ(g_symbols.save_top, NULL_REF);
  push_internal_save(INT_GRANULARITY);
  EXPECT_EQ(g_symbols.save_top, NULL_REF);
}

TEST_F(SymbolTest, RestoringIsTracedWhenAsked) {
  g_print.selector = OUT_NEW_STRING;
  SymRef a = sym("a_sym");
  set_internal(INT_TRACE_RESTORES, FIX_ONE);
  set_internal(INT_TRACE_TO_TERMINAL, FIX_ONE);
  push_save_boundary();
  save_symbol(a);
  push_internal_save(INT_FILL_IN);
  std::string out = printed([] { restore_saved(); });
  EXPECT_NE(out.find("{restoring fill_in=0}"), std::string::npos) << out;
  EXPECT_NE(out.find("{restoring a_sym}"), std::string::npos) << out;
}

TEST_F(SymbolTest, ANonSymbolIsReplacedByTheUnreachableName) {
  feed("12 x");
  // The number 12 is consumed and reported as an ordinary error, not a fatal one. The caller still
  // receives a usable symbol, and the next call moves on to x.
  EXPECT_EQ(take_symbol_token(), SYM_INACCESSIBLE);
  EXPECT_EQ(g_error.run_status, STATUS_ERROR);
  EXPECT_EQ(take_symbol_token(), sym("x"));
}

}  // namespace
}  // namespace zv::test

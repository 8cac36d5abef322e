#include "input/tokenizer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "base/internal_table.h"
#include "input_fixture.h"
#include "memory/node_alloc.h"
#include "text/error_report.h"
#include "text/string_pool.h"

namespace zv::test {
namespace {

using TokenizerTest = InputTest;

// The current token in a short notation: a symbol by its name, a number as "#" and its Fix16
// value, a string as '"' and its text.
std::string current_token() {
  const TokenizerState& t = g_tokenizer;
  if (t.token_sym != 0) return string_text(sym_text(t.token_sym));
  if (t.token_cmd == CMD_NUMBER_CONST) return "#" + std::to_string(t.token_mod);
  if (t.token_cmd == CMD_STRING_CONST) return "\"" + string_text(t.token_mod);
  return "?";
}

// The tokens of a line, up to the ";" added at its end.
std::vector<std::string> tokens_of(const char* line) {
  std::string text = std::string(line) + " ;";
  InputTest::feed(text.c_str());
  std::vector<std::string> out;
  for (get_next_token(); g_tokenizer.token_sym != ';' + 1; get_next_token())
    out.push_back(current_token());
  return out;
}

TEST_F(TokenizerTest, SplitsLinesIntoTokensByCharacterClass) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"a.b", {"a", "b"}},
      {"a..b", {"a", "..", "b"}},
      {"<=>", {"<=>"}},
      {"((", {"(", "("}},
      {"ab_c1", {"ab_c", "#65536"}},
      {"x:=y+-z", {"x", ":=", "y", "+-", "z"}},
      {"a[3]`'", {"a", "[", "#196608", "]", "`'"}},
      {"  \t\f p  ", {"p"}},
      {"#@ $ !? ^~ {}", {"#@", "$", "!?", "^~", "{}"}},
      {"\"hello\" \"x\" \"\"", {"\"hello", "\"x", "\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.line), c.tokens) << c.line;
  EXPECT_EQ(g_error.run_status, STATUS_CLEAN);
}

TEST_F(TokenizerTest, NumbersAreRoundedToFix16) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"3.14159", {"#205887"}},
      {".5", {"#32768"}},
      {"1.", {"#65536"}},  // the period after it is ignored
      {"0.00001", {"#1"}},
      {"0.000007", {"#0"}},
      {"4095.99998", {"#268435455"}},
      {"2.99999999999999999999", {"#196608"}},  // digits beyond 17 are dropped
      {"0012", {"#786432"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.line), c.tokens) << c.line;
  EXPECT_EQ(g_error.run_status, STATUS_CLEAN);
}

TEST_F(TokenizerTest, EnormousNumbersAreReportedAndReduced) {
  for (const char* line : {"12345", "4096", "4095.999999", "99999999999999999999.5"}) {
    clear_run_status();
    EXPECT_EQ(tokens_of(line), std::vector<std::string>{"#268435455"}) << line;
    EXPECT_EQ(g_error.run_status, STATUS_ERROR) << line;
  }
  EXPECT_TRUE(g_error.token_deletion_allowed);
}

TEST_F(TokenizerTest, InvalidCharactersAreReportedAndSkipped) {
  EXPECT_EQ(tokens_of("a\x01" "b\x7f" "c"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(g_error.run_status, STATUS_ERROR);
  EXPECT_EQ(g_error.error_streak, 2);
}

TEST_F(TokenizerTest, AnUnfinishedStringIsDroppedWithTheRestOfTheLine) {
  feed("x \"abc ; y");
  get_next_token();
  int32_t strings = g_pool.string_count;
  // The scanner reports the string and goes on at the line's end: the next line is asked for
  // at the terminal, which in batch mode ends the job.
  EXPECT_THROW(get_next_token(), TerminateJob);
  EXPECT_EQ(g_pool.string_count, strings);
  EXPECT_EQ(g_error.run_status, STATUS_FATAL);
  EXPECT_EQ(g_error.error_streak, 1);  // the string error, before the job's end
}

TEST_F(TokenizerTest, ACommentEndsTheLine) {
  feed("p % q ; r");
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_sym, sym("p"));
  EXPECT_THROW(get_next_token(), TerminateJob);  // batch mode: no further line to read
  EXPECT_EQ(g_error.run_status, STATUS_FATAL);
}

TEST_F(TokenizerTest, OneCharacterStringsAreTheCharacterStrings) {
  int32_t strings = g_pool.string_count;
  feed("\"q\"");
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_STRING_CONST);
  EXPECT_EQ(g_tokenizer.token_mod, 'q');
  EXPECT_EQ(g_pool.string_count, strings);
}

TEST_F(TokenizerTest, SymbolsCarryTheirMeaning) {
  feed("if foo");
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_COND_BEGIN);
  EXPECT_EQ(g_tokenizer.token_mod, 1);
  EXPECT_EQ(g_tokenizer.token_sym, sym("if"));
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_NAME);
  EXPECT_EQ(g_tokenizer.token_mod, NULL_REF);
}

// ---- token lists ---------------------------------------------------------------------------------

TEST_F(TokenizerTest, TokenListsReplayTheirNodesThenReadingGoesOnBelow) {
  feed("after ;");
  NodeRef a = new_symbol_token(sym("inside"));
  NodeRef n = make_numeric_token(5 * FIX_ONE / 2);
  StrNum s = make_string("txt");
  NodeRef t = new_string_token(s);
  set_token_link(a, n);
  set_token_link(n, t);
  begin_token_level(a, TL_PUSHED_BACK);
  std::vector<std::string> seen;
  for (int k = 0; k < 3; ++k) {
    get_next_token();
    seen.push_back(current_token());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"inside", "#163840", "\"txt"}));
  EXPECT_EQ(g_pool.string_refs[s], 2);  // the token holds a reference of its own
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_sym, sym("after"));
  EXPECT_EQ(g_input_stack.input_ptr, 0);
  EXPECT_EQ(g_pool.string_refs[s], 1);  // the list was released with its level
}

TEST_F(TokenizerTest, BackTokenReadsTheSameTokenAgain) {
  feed("x 2.5 \"str\" y");
  for (int k = 0; k < 3; ++k) {
    get_next_token();
    CmdCode cmd = g_tokenizer.token_cmd;
    ModCode mod = g_tokenizer.token_mod;
    SymRef s = g_tokenizer.token_sym;
    back_token();
    EXPECT_EQ(g_input_stack.cur.level_kind, TL_PUSHED_BACK);
    get_next_token();
    EXPECT_EQ(g_tokenizer.token_cmd, cmd);
    EXPECT_EQ(g_tokenizer.token_mod, mod);
    EXPECT_EQ(g_tokenizer.token_sym, s);
  }
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_sym, sym("y"));
  EXPECT_EQ(g_input_stack.input_ptr, 0);
}

TEST_F(TokenizerTest, ParametersComeFromTheArgumentStack) {
  feed(";");
  NodeRef suffix = new_symbol_token(sym("sfx"));
  NodeRef value = new_value_node(VT_NUM);
  set_value_link(value, VOID_LINK);
  push_argument(value);
  push_argument(suffix);
  // A body "<expr 0> <suffix 1> <text 1>" read at a level whose parameters start at 0.
  NodeRef body = new_symbol_token(EXPR_PARAM_BASE + 0);
  NodeRef p1 = new_symbol_token(SUFFIX_PARAM_BASE + 1);
  NodeRef p2 = new_symbol_token(TEXT_PARAM_BASE + 1);
  set_token_link(body, p1);
  set_token_link(p1, p2);
  begin_token_level(body, TL_LOOP_BODY);
  g_input_stack.cur.line_limit = 0;
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_VALUE_TOKEN);
  EXPECT_EQ(g_tokenizer.token_mod, value);
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_sym, sym("sfx"));
  EXPECT_EQ(g_input_stack.cur.level_kind, TL_PARAMETER);
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_sym, sym("sfx"));
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_sym, ';' + 1);
  EXPECT_EQ(g_input_stack.param_top, 0);  // the loop body's level took its arguments along
}

// Passing over plain tokens leaves what reading them one by one (and releasing each string)
// leaves: the same tokens of interest in the same order, the same string references,
// parameter stack and levels. A string is passed over too, unless reading it would make it
// permanent; then it is given, and ends permanent as the one-by-one reading leaves it.
TEST_F(TokenizerTest, PassingPlainTokensMatchesReadingThemOneByOne) {
  const SymRef iff = sym("iff"), fi = sym("fi"), outer = sym("outer_word");
  set_sym_cmd(iff, CMD_COND_BEGIN);
  set_sym_cmd(fi, CMD_COND_BRANCH);
  set_sym_cmd(outer, CMD_NAME + OUTER_TAG);
  const StrNum s = make_string("txt");
  struct Seen {
    std::vector<std::string> tokens;
    int32_t refs, param_top, input_ptr;  // refs: the string's count at the end
  };
  const auto run = [&](bool passing, int32_t refs_at_start) {
    feed("after fi ;");
    NodeRef suffix = new_symbol_token(fi);  // a suffix argument holding a token of interest
    NodeRef value = new_value_node(VT_NUM);
    set_value_link(value, VOID_LINK);
    push_argument(value);
    push_argument(suffix);
    NodeRef capsule = new_value_node(VT_NUM);
    g_pool.string_refs[s] = static_cast<uint8_t>(refs_at_start);  // the token's own among them
    const NodeRef nodes[] = {
        new_symbol_token(sym("a")), new_symbol_token(iff), make_numeric_token(5 * FIX_ONE / 2),
        new_symbol_token(EXPR_PARAM_BASE + 0), new_string_token(s), capsule,
        new_symbol_token(sym("b")), new_symbol_token(fi), new_symbol_token(SUFFIX_PARAM_BASE + 1),
        new_symbol_token(outer), new_symbol_token(sym("c")), new_symbol_token(fi)};
    for (size_t k = 0; k + 1 < std::size(nodes); ++k) set_token_link(nodes[k], nodes[k + 1]);
    begin_token_level(nodes[0], TL_LOOP_BODY);
    g_input_stack.cur.line_limit = 0;
    Seen seen;
    for (;;) {
      if (passing) {
        get_next_token_of_interest(CMD_COND_BEGIN, CMD_COND_BRANCH);
      } else {
        get_next_token();
      }
      const TokenizerState& t = g_tokenizer;
      if (t.token_sym == ';' + 1) break;
      if (t.token_cmd == CMD_COND_BEGIN || t.token_cmd == CMD_COND_BRANCH ||
          t.token_cmd == CMD_STRING_CONST)
        seen.tokens.push_back(current_token());
      if (t.token_cmd == CMD_STRING_CONST) release_string_ref(t.token_mod);
    }
    seen.refs = g_pool.string_refs[s];
    seen.param_top = g_input_stack.param_top;
    seen.input_ptr = g_input_stack.input_ptr;
    return seen;
  };
  const std::vector<std::string> with_string{"iff", "\"txt", "fi", "fi", "fi", "fi"};
  const std::vector<std::string> without_string{"iff", "fi", "fi", "fi", "fi"};
  struct Case {
    int32_t refs_at_start;
    const std::vector<std::string>* passed;  // the tokens the passing run is given
  };
  const Case cases[] = {{2, &without_string},
                        {REF_PERMANENT - 2, &without_string},
                        {REF_PERMANENT - 1, &with_string},
                        {REF_PERMANENT, &without_string}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refs_at_start);
    const Seen one_by_one = run(false, c.refs_at_start);
    EXPECT_EQ(one_by_one.tokens, with_string);
    const Seen passing = run(true, c.refs_at_start);
    EXPECT_EQ(passing.tokens, *c.passed);
    EXPECT_EQ(passing.refs, one_by_one.refs);
    EXPECT_EQ(passing.param_top, one_by_one.param_top);
    EXPECT_EQ(passing.input_ptr, one_by_one.input_ptr);
  }
  EXPECT_EQ(g_error.run_status, STATUS_CLEAN);
}

TEST_F(TokenizerTest, CapacitiesOfTheStacksEndTheJob) {
  NodeRef p = new_symbol_token(sym("x"));
  for (int k = 0; k < PARAM_STACK_SIZE; ++k) push_argument(NULL_REF);
  EXPECT_THROW(push_argument(p), TerminateJob);
  init_input_stack();
  for (int k = 0; k < INPUT_STACK_SIZE; ++k) begin_token_level(NULL_REF, TL_PUSHED_BACK);
  EXPECT_THROW(begin_token_level(p, TL_PUSHED_BACK), TerminateJob);
  EXPECT_EQ(g_input_stack.max_input_ptr, INPUT_STACK_SIZE);
}

// ---- the break key --------------------------------------------------------------------------------

// The tokenizer polls the break flag when a token list ends and when a new line has been read;
// each poll here answers the dialogue with an empty line, and reading goes on.
TEST_F(TokenizerTest, TheBreakKeyIsPolledWhenAListEndsAndWhenALineIsRead) {
  std::FILE* replies = std::tmpfile();
  std::fputs("\nlater\n\n", replies);  // dialogue, next terminal line, dialogue
  std::rewind(replies);
  std::FILE* saved_stdin = stdin;
  stdin = replies;
  g_error.interaction_mode = INTERACT_ERRORSTOP;
  feed("below");
  begin_token_level(new_symbol_token(sym("listed")), TL_PUSHED_BACK);
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_sym, sym("listed"));
  g_error.interrupt_pending = 1;
  get_next_token();  // the list ends: the interruption is reported
  EXPECT_EQ(g_error.interrupt_pending, 0);
  EXPECT_EQ(g_error.run_status, STATUS_ERROR);
  EXPECT_EQ(g_tokenizer.token_sym, sym("below"));
  g_error.interrupt_pending = 1;
  clear_run_status();
  get_next_token();  // the terminal gives "later", then the interruption is reported
  stdin = saved_stdin;
  std::fclose(replies);
  EXPECT_EQ(g_error.interrupt_pending, 0);
  EXPECT_EQ(g_error.run_status, STATUS_ERROR);
  EXPECT_EQ(g_tokenizer.token_sym, sym("later"));
}

// ---- outer tokens ------------------------------------------------------------------------------

TEST_F(TokenizerTest, AnOuterTokenReadsNormallyOutsideScans) {
  SymRef w = sym("w");
  set_sym_cmd(w, CMD_SHIP + OUTER_TAG);
  feed("w");
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_SHIP);
  EXPECT_EQ(g_tokenizer.token_sym, w);
}

TEST_F(TokenizerTest, AnOuterTokenInsideAScanIsPrecededByTheClosingToken) {
  struct Case {
    int state;
    int32_t origin;
    SymRef inserted;
  };
  const Case cases[] = {
      {SCAN_COND_SKIP, 12, SYM_FROZEN_END_COND},
      {SCAN_DISCARDING, 0, SYM_FROZEN_SEMICOLON},
      {SCAN_TEXT_ARG, 0, SYM_FROZEN_END_GROUP},
      {SCAN_TEXT_ARG, 41, SYM_FROZEN_RIGHT_PAREN},
      {SCAN_OPDEF_BODY, 300, SYM_FROZEN_END_DEF},
      {SCAN_LOOP_BODY, 300, SYM_FROZEN_END_LOOP},
  };
  SymRef w = sym("w");
  set_sym_cmd(w, CMD_SHIP + OUTER_TAG);
  for (const Case& c : cases) {
    init_input_stack();
    g_input_stack.scanner_state = c.state;
    g_input_stack.scan_origin = c.origin;
    feed("w");
    get_next_token();
    EXPECT_EQ(g_tokenizer.token_sym, c.inserted) << c.state;
    if (c.inserted == SYM_FROZEN_RIGHT_PAREN) {
      EXPECT_EQ(g_tokenizer.token_mod, c.origin);
    }
    g_input_stack.scanner_state = SCAN_NORMAL;
    get_next_token();
    EXPECT_EQ(g_tokenizer.token_sym, w) << c.state;
    EXPECT_EQ(g_tokenizer.token_cmd, CMD_SHIP);
  }
  EXPECT_EQ(g_error.error_streak, 6);
  EXPECT_TRUE(g_error.token_deletion_allowed);
}

}  // namespace
}  // namespace zv::test

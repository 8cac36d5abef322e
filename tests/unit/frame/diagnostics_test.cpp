/*
 * Compares the diagnostic displays with exact strings: token lists, macros, pending scans, command
 * and type names, linear forms, variables and the input context. The fixture rebuilds memory,
 * symbols and input state before each test, because the displays read global tables instead of
 * taking all they need as arguments. Tests build token lists or input levels by hand, then capture
 * the output through test::printed, or through logged for displays whose line breaks matter.
 */
#include "frame/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "expr/linear_deps.h"
#include "expr/values.h"
#include "frame/job_stages.h"
#include "input/command_codes.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "pool_strings.h"
#include "test_support.h"

namespace zv {
namespace {

// Everything f prints on the transcript selector, line ends included.
template <class F>
std::string logged(F f) {
  // The log file and the selector are global, so both are saved here and put back once f has run;
  // otherwise later output would go to a closed file.
  FILE* saved_log = g_print.log_file;
  int saved_selector = g_print.selector;
  FILE* tmp = std::tmpfile();
  g_print.log_file = tmp;
  g_print.selector = OUT_LOG;
  // Starting at column 0 keeps the captured text from depending on what was logged before.
  g_print.log_column = 0;
  f();
  g_print.selector = saved_selector;
  g_print.log_file = saved_log;
  std::string out;
  // One stream is written and then read, and C requires a repositioning call between the two.
  std::rewind(tmp);
  // c is an int because fgetc reports EOF as a value outside the range of character codes.
  for (int c; (c = std::fgetc(tmp)) != EOF;) out += static_cast<char>(c);
  std::fclose(tmp);
  return out;
}

class DiagnosticsTest : public ::testing::Test {
 protected:
  // Memory comes before the symbols and values, which are stored in it, and the symbol table
  // before register_primitives, which enters names into it.
  void SetUp() override {
    test::reset_runtime();
    init_word_memory();
    init_memory_from_nothing();
    init_symbols();
    register_primitives();
    init_input_stack();
    init_tokenizer();
    init_values();
    init_value_locations();
    init_linear_deps();
    init_diagnostics();
  }

  // A token list from symbols (names) and numbers (Fix16 values), in order.
  struct Tok {
    // A null name selects a numeric token made from value; with a name set, value is ignored and
    // the tests write 0.
    const char* name;
    Fix16 value;
  };
  // Appends at the tail, so the tokens keep the order of toks; an empty vector gives NULL_REF. The
  // nodes belong to the caller, which releases them with release_node_list or hands them to an
  // input level.
  NodeRef list(std::vector<Tok> toks) {
    NodeRef head = NULL_REF, tail = NULL_REF;
    for (const Tok& t : toks) {
      NodeRef p = t.name ? new_symbol_token(lookup_name(t.name)) : make_numeric_token(t.value);
      if (tail == NULL_REF)
        head = p;
      else
        set_token_link(tail, p);
      tail = p;
    }
    return head;
  }
};

// What goes between two tokens depends on both neighbours, so each case is a short sequence around
// one boundary. The limit of 1000 is far above these lengths and keeps the cut-off out of play.
TEST_F(DiagnosticsTest, TokenListsAreSpacedByCharacterClass) {
  struct Case {
    std::vector<Tok> toks;
    const char* text;
  } cases[] = {
      {{{"ab", 0}, {"cd", 0}}, "ab.cd"},                        // two letter runs: a period
      {{{nullptr, 3 * FIX_ONE}, {nullptr, FIX_ONE / 2}}, "3 0.5"},  // two numbers: a blank
      {{{"[", 0}, {nullptr, -3 * FIX_ONE / 2}}, "[ [-1.5]"},    // negative after a bracket
      {{{"x", 0}, {nullptr, 7 * FIX_ONE}}, "x7"},
      {{{"<=", 0}, {">", 0}}, "<= >"},                          // same class other than letters
      {{{",", 0}, {",", 0}, {";", 0}}, ",,;"},                  // never combined: no space
  };
  for (const Case& c : cases) {
    NodeRef p = list(c.toks);
    EXPECT_EQ(test::printed([&] { display_tokens(p, NULL_REF, 1000, 0); }), c.text) << c.text;
    release_node_list(p);
  }
}

TEST_F(DiagnosticsTest, ParameterCodesAndCutOffLists) {
  // The printed number is the offset from the base of the parameter's kind: EXPR_PARAM_BASE + 2
  // gives (expr2), TEXT_PARAM_BASE itself gives (text0).
  NodeRef p = new_symbol_token(EXPR_PARAM_BASE + 2);
  NodeRef q = new_symbol_token(TEXT_PARAM_BASE);
  NodeRef r = new_symbol_token(ANY_SUBSCRIPT);
  set_token_link(p, q);
  set_token_link(q, r);
  EXPECT_EQ(test::printed([&] { display_tokens(p, NULL_REF, 1000, 0); }), "(expr2)(text0)[]");
  // The limit stops the display after the token that reached it and marks the cut.
  EXPECT_EQ(test::printed([&] { display_tokens(p, NULL_REF, 3, 0); }), "(expr2)...");
  release_node_list(p);
}

TEST_F(DiagnosticsTest, StringsCapsulesAndClobberedPointers) {
  NodeRef str = new_string_token(make_string("a\x01"));  // an unprintable code in its visible form
  NodeRef cap = new_value_node(VT_NUM);                   // a capsule holding 2.5
  set_value(cap, 5 * FIX_ONE / 2);
  NodeRef sym = new_symbol_token(lookup_name("ab"));
  set_token_link(str, cap);
  set_token_link(cap, sym);
  // The neighbours show how the kinds differ: a string token appears in quotes, a capsule's value
  // in parentheses, a symbol bare.
  EXPECT_EQ(test::printed([&] { display_tokens(str, NULL_REF, 1000, 0); }), "\"a^^A\"(2.5)ab");
  // A pointer outside the memory ends the whole display, without the cut-off mark.
  set_token_link(sym, MEM_MAX_REF);
  EXPECT_EQ(test::printed([&] { display_tokens(sym, NULL_REF, 1000, 0); }), "ab[bad pointer]");
  // The bad link must go before the release, which follows the links and would otherwise walk out
  // of memory.
  set_token_link(sym, NULL_REF);
  release_node_list(str);
}

// Each macro is chained from back to front as head node, optional delimited parameter, kind node,
// body. The kind node supplies the undelimited parameters shown before the arrow, and
// MACRO_KIND_NONE adds nothing there.
TEST_F(DiagnosticsTest, MacroBodiesShowParametersKindAndBody) {
  struct Case {
    bool delimited;  // one delimited expression parameter before the kind node
    int32_t kind;
    const char* text;
  } cases[] = {
      {true, MACRO_KIND_NONE, "(expr0)->(expr0)+1"},
      {false, MACRO_KIND_PRIMARY, "<primary>->(expr0)+1"},
      {false, MACRO_KIND_EXPR_OF, "<expr>of<primary>->(expr0)+1"},
      {true, MACRO_KIND_TEXT, "(expr0)<text>->(expr0)+1"},
  };
  for (const Case& c : cases) {
    NodeRef body = list({{"+", 0}, {nullptr, FIX_ONE}});
    // The same symbol code stands for the parameter's declaration before the kind node and for its
    // use in the body, so both print as (expr0).
    NodeRef use = new_symbol_token(EXPR_PARAM_BASE);
    set_token_link(use, body);
    NodeRef kind = new_symbol_token(c.kind);
    set_token_link(kind, use);
    NodeRef head = kind;
    if (c.delimited) {
      head = new_symbol_token(EXPR_PARAM_BASE);
      set_token_link(head, kind);
    }
    // display_macro is given this head node, whose own content is not printed; the text begins
    // with the node after it. Releasing from here later frees the whole chain.
    NodeRef ref = new_symbol_token(0);
    set_token_link(ref, head);
    EXPECT_EQ(test::printed([&] { display_macro(ref, NULL_REF, 1000); }), c.text) << c.text;
    release_node_list(ref);
  }
}

TEST_F(DiagnosticsTest, PendingScanShowsOnlyRealScans) {
  NodeRef p = list({{"ab", 0}, {";", 0}});
  // The display finds the tokens collected so far through TEMP_HEAD. They are linked for both
  // checks, so the empty first result comes from the scanner state alone.
  set_token_link(TEMP_HEAD, p);
  g_input_stack.scanner_state = SCAN_DISCARDING;  // flushing a statement: nothing to show
  EXPECT_EQ(logged([] { display_pending_scan(); }), "");
  g_input_stack.scanner_state = SCAN_LOOP_BODY;
  EXPECT_EQ(logged([] { display_pending_scan(); }), "Cut off while reading a loop body\nab;");
  // TEMP_HEAD is shared, so it is detached first and does not keep pointing at released nodes.
  set_token_link(TEMP_HEAD, NULL_REF);
  release_node_list(p);
}

// The text depends on the modifier as well as the command: CMD_NAME prints [new name] for 0 but
// [variable] for 7. For a delimiter the modifier is the symbol of its partner, hence rr in the
// text. Codes without a name give [unknown command].
TEST_F(DiagnosticsTest, CommandNames) {
  SymRef right = lookup_name("rr");
  struct Case {
    CmdCode cmd;
    ModCode mod;
    const char* text;
  } cases[] = {
      {CMD_NOTHING, 0, "\\"},
      {CMD_NUMBER_CONST, 0, "[unknown command]"},
      {200, 0, "[unknown command]"},
      {CMD_OPEN_DELIM, right, "left delimiter matching rr"},
      {CMD_COND_BRANCH, 3, "else"},
      {CMD_COND_BEGIN, 2, "endif"},  // codes 1 and 2 share the rule by modifier
      {CMD_SHOW, 4, "show_deps"},
      {CMD_SAVE, 0, "save"},
      {CMD_TYPE_WORD, VT_PAIR, "pair"},
      {CMD_INTERNAL_VAR, 13, "trace_to_terminal"},
      {CMD_S_BINARY_OP, OP_TIMES, "*"},
      {CMD_S_BINARY_OP, OP_SCALE, "scaled"},
      {CMD_PARAM_KIND, SUFFIX_PARAM_BASE, "suffix"},
      {CMD_MACRO_SPECIAL, 2, "@"},
      {CMD_MACRO_SPECIAL, 3, "@#"},
      {CMD_NAME, 0, "[new name]"},
      {CMD_SEMICOLON, 0, ";"},
      {CMD_JOIN, 0, ".."},
      {CMD_LOOP_REPEAT, 0, "[end of loop body]"},
      {CMD_MACRO, 5, "[macro]"},
      {CMD_CLOSE_DELIM, right, "right delimiter matching rr"},
      {CMD_COND_BEGIN, 4, "elseif"},
      {CMD_NAME, 7, "[variable]"},
      {CMD_PARAM_KIND, 1, "primary"},
      {CMD_DEFINE, CMD_T_MACRO_OP, "secondary_op"},
      {CMD_CYCLE, OP_IS_CYCLE, "cycle"},
      {CMD_LOOP, SUFFIX_PARAM_BASE, "for_suffixes"},
      {CMD_VALUE_TOKEN, 0, "[unknown command]"},
      {CMD_OPEN_BRACE, 0, "{"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::printed([&] { display_command(c.cmd, c.mod); }), c.text) << c.cmd;
}

// Operation and type codes go through the same function, so VT_STR works there too. Codes 20 and
// 150 fall back to "..", the text OP_NO_ACTION also has.
TEST_F(DiagnosticsTest, OperationAndTypeNames) {
  struct Case {
    int op;
    const char* text;
  } cases[] = {{OP_PLUS, "+"},      {OP_CONCAT, "&"},  {OP_NO_ACTION, ".."}, {VT_STR, "string"},
               {OP_SQUARE_ROOT, "sqrt"}, {OP_TRUE, "true"}, {20, ".."},     {150, ".."},
               {VT_BOOL_UNK, "unknown boolean"}, {VT_NUM_UNK, "numeric"}};
  for (const Case& c : cases)
    EXPECT_EQ(test::printed([&] { display_operation_name(c.op); }), c.text) << c.op;
  EXPECT_EQ(test::printed([] { display_type_name(VT_NUM); }), "known numeric");
  EXPECT_EQ(test::printed([] { display_type_name(0); }), "undefined");
}

TEST_F(DiagnosticsTest, LinearFormsAndVariableNames) {
  NodeRef a = make_root_node(lookup_name("a"));
  NodeRef b = make_root_node(lookup_name("bb"));
  // Made independent first, a gets the lower serial number, which is why bb leads the form below.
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
  set_dep_var(f, NULL_REF);
  set_dep_coef(f, FIX_ONE / 2);
  // A coefficient of -1 prints as the sign alone, while 2 is written out before its variable.
  EXPECT_EQ(test::printed([&] { display_linear_form(t1, VT_NUM_DEP); }), "-bb+2a*4*4+0.5");
  // The constant alone, and a zero constant after terms, which is left out.
  EXPECT_EQ(test::printed([&] { display_linear_form(f, VT_NUM_DEP); }), "0.5");
  set_dep_coef(f, 0);
  EXPECT_EQ(test::printed([&] { display_linear_form(t2, VT_NUM_DEPX); }), "8192a*4*4");
}

TEST_F(DiagnosticsTest, NamesOfSubscriptsAttributesAndParts) {
  auto located = [&](std::vector<Tok> toks) {
    NodeRef t = list(toks);
    NodeRef v = locate_variable(t);
    // The token list served only for the lookup; the located node belongs to the variable tree and
    // outlives it.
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
  // A located variable starts as an unknown numeric, so it is given the pair type before its parts
  // are made.
  set_value_type(pr, VT_PAIR);
  make_parts(pr);
  EXPECT_EQ(test::printed([&] { display_variable_name(value_of(pr) + 2); }), "y_part p");
  // Neither part has a value yet, so each is shown by its name.
  EXPECT_EQ(test::printed([&] { display_value(pr, 0); }), "(x_part p,y_part p)");
}

TEST_F(DiagnosticsTest, ContextOfALongFileLineIsCutAtBothEnds) {
  // A file level reading a 120-character line, the reading position at 80.
  std::string text;
  // Numbered words make each stretch of the line different, so a window shifted by one character
  // fails the comparison.
  for (int k = 0; text.size() < 120; ++k) {
    text += 'w';
    text += std::to_string(k);
    text += ' ';
  }
  text.resize(120);
  int32_t start = 1;
  for (size_t k = 0; k < text.size(); ++k) g_line.line_buffer[start + k] = text[k];
  g_line.line_buffer[start + 120] = '%';
  // After the first field come the line's start, reading position and limit, as buffer positions:
  // 1, 81 and 121. The '%' stored at the limit is not displayed.
  g_input_stack.cur = InputLevel{1, start, start + 80, start + 120, make_string("f.zv")};
  g_input_stack.line_number = 7;
  std::string out = logged([] { display_input_context(); });
  // line 1: label, ellipsis and the 42-character window ending at the reading position
  std::string label = "line 7 ";
  // The label takes 7 of the 42 columns and the ellipsis 3, leaving 32 for text: characters 48 to
  // 79, the last ones read.
  std::string line1 = label + "..." + text.substr(80 - (42 - 3 - label.size()), 42 - 3 - label.size());
  // The unread text starts under column 42. Of its 40 characters 27 fit, since 42 + 27 + 3 fills
  // the 72 columns.
  std::string line2 = std::string(42, ' ') + text.substr(80, 72 - 42 - 3) + "...";
  EXPECT_EQ(out, line1 + "\n" + line2);
}

TEST_F(DiagnosticsTest, ContextAtTheStartOfALineShowsOnlyTheLabel) {
  const char* text = "abc;";
  for (int k = 0; k < 4; ++k) g_line.line_buffer[1 + k] = text[k];
  g_input_stack.cur = InputLevel{1, 1, 1, 5, make_string("f.zv")};
  g_input_stack.line_number = 2;
  EXPECT_EQ(logged([] { display_input_context(); }), "line 2 \n       abc;");
}

TEST_F(DiagnosticsTest, FullyReadBackedUpListsAreSkippedBelowTheTop) {
  g_line.line_buffer[1] = 'q';
  g_line.line_buffer[2] = '%';
  // The terminal level has its reading position at the limit, so q is shown as read and its second
  // line holds only the 5 blanks matching "<*> q".
  g_input_stack.cur = InputLevel{0, 1, 2, 2, NAME_TERMINAL};
  NodeRef a = list({{"aa", 0}});
  begin_token_level(a, TL_PUSHED_BACK);
  // This has to happen before the next begin_token_level, while cur is still the level of list a.
  g_input_stack.cur.read_pos = NULL_REF;  // read completely
  NodeRef b = list({{"bb", 0}});
  begin_token_level(b, TL_RECOVERY_INSERT);
  // Levels are listed from the top down. The inserted list is unread, so bb goes on the second
  // line, below the 11 characters of its label; aa does not appear at all.
  EXPECT_EQ(logged([] { display_input_context(); }),
            "<inserted> \n           bb\n<*> q\n     ");
}

}  // namespace
}  // namespace zv

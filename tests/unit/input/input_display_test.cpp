/*
 * Tests the text shown for token lists, macros, a scan in progress and the stack of input levels.
 * Each test builds its nodes or input levels by hand, captures the display and compares it
 * character by character, since spacing and cut-off marks are part of the result. Lists are linked
 * through their nodes, so releasing the head gives back everything behind it, and links into
 * shared or invalid places must be undone first.
 */
#include "input/input_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/values.h"
#include "input/command_codes.h"
#include "input/display_fixture.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"

namespace zv {
namespace {

using test::logged;

class InputDisplayTest : public test::DisplayTest {};

TEST_F(InputDisplayTest, TokenListsAreSpacedByCharacterClass) {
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
  // The limit of 1000 is far above the length of any row, so only the spacing rules shape the
  // result. The expected text doubles as the failure label.
  for (const Case& c : cases) {
    NodeRef p = list(c.toks);
    EXPECT_EQ(test::printed([&] { display_tokens(p, NULL_REF, 1000, 0); }), c.text) << c.text;
    release_node_list(p);
  }
}

TEST_F(InputDisplayTest, ParameterCodesAndCutOffLists) {
  // A parameter is a symbol token whose code is a base plus the parameter's number, so
  // EXPR_PARAM_BASE + 2 prints as "(expr2)".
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

TEST_F(InputDisplayTest, StringsCapsulesAndClobberedPointers) {
  NodeRef str = new_string_token(make_string("a\x01"));  // an unprintable code in its visible form
  NodeRef cap = new_value_node(VT_NUM);                   // a capsule holding 2.5
  // 5 * FIX_ONE / 2 is 2.5 in fixed point. The capsule shows its value in parentheses, and no
  // separator is needed before "ab".
  set_value(cap, 5 * FIX_ONE / 2);
  NodeRef sym = new_symbol_token(lookup_name("ab"));
  set_token_link(str, cap);
  set_token_link(cap, sym);
  EXPECT_EQ(test::printed([&] { display_tokens(str, NULL_REF, 1000, 0); }), "\"a^^A\"(2.5)ab");
  // A pointer outside the memory ends the whole display, without the cut-off mark.
  set_token_link(sym, MEM_MAX_REF);
  EXPECT_EQ(test::printed([&] { display_tokens(sym, NULL_REF, 1000, 0); }), "ab[bad pointer]");
  // Restore the end of the list first, or the release would follow the link out of the memory.
  set_token_link(sym, NULL_REF);
  release_node_list(str);
}

TEST_F(InputDisplayTest, MacroBodiesShowParametersKindAndBody) {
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
    // The list is built from back to front: the body "+", 1, then the parameter use before it,
    // then the kind node, then the optional delimited parameter, and at last the leading node that
    // display_macro() is given. The kind node separates the parameters from the body, so it is
    // present even for MACRO_KIND_NONE, which prints nothing.
    NodeRef body = list({{"+", 0}, {nullptr, FIX_ONE}});
    NodeRef use = new_symbol_token(EXPR_PARAM_BASE);
    set_token_link(use, body);
    NodeRef kind = new_symbol_token(c.kind);
    set_token_link(kind, use);
    NodeRef head = kind;
    if (c.delimited) {
      head = new_symbol_token(EXPR_PARAM_BASE);
      set_token_link(head, kind);
    }
    NodeRef ref = new_symbol_token(0);
    set_token_link(ref, head);
    EXPECT_EQ(test::printed([&] { display_macro(ref, NULL_REF, 1000); }), c.text) << c.text;
    release_node_list(ref);
  }
}

TEST_F(InputDisplayTest, PendingScanShowsOnlyRealScans) {
  NodeRef p = list({{"ab", 0}, {";", 0}});
  // The display finds the tokens read so far behind TEMP_HEAD, so the list is hung there by hand.
  set_token_link(TEMP_HEAD, p);
  g_input_stack.scanner_state = SCAN_DISCARDING;  // flushing a statement: nothing to show
  EXPECT_EQ(logged([] { display_pending_scan(); }), "");
  g_input_stack.scanner_state = SCAN_LOOP_BODY;
  EXPECT_EQ(logged([] { display_pending_scan(); }), "Cut off while reading a loop body\nab;");
  // TEMP_HEAD outlives the test's list and must not keep pointing at released nodes.
  set_token_link(TEMP_HEAD, NULL_REF);
  release_node_list(p);
}

TEST_F(InputDisplayTest, ContextOfALongFileLineIsCutAtBothEnds) {
  // A file level reading a 120-character line, the reading position at 80.
  std::string text;
  // Numbered words make each stretch of the line different, so a window shifted by even one
  // character fails the comparison. The last word may run past 120 and is trimmed below.
  for (int k = 0; text.size() < 120; ++k) {
    text += 'w';
    text += std::to_string(k);
    text += ' ';
  }
  text.resize(120);
  int32_t start = 1;
  for (size_t k = 0; k < text.size(); ++k) g_line.line_buffer[start + k] = text[k];
  g_line.line_buffer[start + 120] = '%';
  // The positions are indexes into the line buffer: the line starts at 1, reading stands at 81,
  // and the limit 121 holds the end-of-line "%", which is not shown.
  g_input_stack.cur = InputLevel{1, start, start + 80, start + 120, make_string("f.zv")};
  g_input_stack.line_number = 7;
  std::string out = logged([] { display_input_context(); });
  // line 1: label, ellipsis and the 42-character window ending at the reading position
  std::string label = "line 7 ";
  // The label takes 7 and the dots 3 of the 42 columns, which leaves 42 - 3 - 7 = 32 characters:
  // text[48] up to text[79].
  std::string line1 = label + "..." + text.substr(80 - (42 - 3 - label.size()), 42 - 3 - label.size());
  // The unread part starts below the column where the read part ended. Of 72 columns, 42 are blank
  // and 3 hold dots, so 27 characters remain: text[80] up to text[106].
  std::string line2 = std::string(42, ' ') + text.substr(80, 72 - 42 - 3) + "...";
  EXPECT_EQ(out, line1 + "\n" + line2);
}

TEST_F(InputDisplayTest, ContextAtTheStartOfALineShowsOnlyTheLabel) {
  const char* text = "abc;";
  for (int k = 0; k < 4; ++k) g_line.line_buffer[1 + k] = text[k];
  g_input_stack.cur = InputLevel{1, 1, 1, 5, make_string("f.zv")};
  g_input_stack.line_number = 2;
  EXPECT_EQ(logged([] { display_input_context(); }), "line 2 \n       abc;");
}

TEST_F(InputDisplayTest, FullyReadBackedUpListsAreSkippedBelowTheTop) {
  g_line.line_buffer[1] = 'q';
  g_line.line_buffer[2] = '%';
  // The bottom level is a terminal line read to its end, so "q" appears on its first line and the
  // second holds only 5 blanks, the width of "<*> q".
  g_input_stack.cur = InputLevel{0, 1, 2, 2, NAME_TERMINAL};
  NodeRef a = list({{"aa", 0}});
  begin_token_level(a, TL_PUSHED_BACK);
  g_input_stack.cur.read_pos = NULL_REF;  // read completely
  NodeRef b = list({{"bb", 0}});
  begin_token_level(b, TL_RECOVERY_INSERT);
  // The levels are shown from the top down. "aa" lies between the two that appear, and its absence
  // proves the skip.
  EXPECT_EQ(logged([] { display_input_context(); }),
            "<inserted> \n           bb\n<*> q\n     ");
}

}  // namespace
}  // namespace zv

/*
 * Checks the printed words for command codes with their modifiers, for operation codes and for
 * types. Rows of codes and expected texts run through the display functions, and the captured
 * output is compared whole, so a stray blank or a missing bracket fails too. The fixture registers
 * the primitives before each test.
 */
#include "input/command_names.h"

#include <gtest/gtest.h>

#include <string>

#include "input/command_codes.h"
#include "input/display_fixture.h"
#include "pool_strings.h"

namespace zv {
namespace {

using test::logged;

class CommandNamesTest : public test::DisplayTest {};

TEST_F(CommandNamesTest, CommandNames) {
  // Both delimiter commands take the partner's symbol as modifier, so this one symbol serves the
  // left and the right row.
  SymRef right = lookup_name("rr");
  // The modifier's meaning depends on the command: SUFFIX_PARAM_BASE gives "suffix" under
  // CMD_PARAM_KIND but "for_suffixes" under CMD_LOOP.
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

TEST_F(CommandNamesTest, OperationAndTypeNames) {
  // Type codes go through the same function as operation codes, so the two ranges must not
  // overlap. Numbers without a name, such as 20 and 150, print as "..", just like OP_NO_ACTION.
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

}  // namespace
}  // namespace zv

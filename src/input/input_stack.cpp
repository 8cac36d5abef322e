/*
 * Keeps the stack of sources that tokens are read from. Beginning a level saves cur on the stack
 * and fills it anew; ending one first gives back what the level holds (tokens, arguments, buffer
 * space, a stream) and then restores cur. The token functions turn the current token into a node
 * and begin a level over it, so that it is read again. The scanning checks use this to insert the
 * token that closes an interrupted scan, guided by scanner_state and scan_origin.
 */
#include "input/input_stack.h"

#include "base/internal_table.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "input/file_names.h"
#include "input/input_display.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

InputStackState g_input_stack;

// ---- the levels -----------------------------------------------------------------------------------
// The current level lives in g_input_stack.cur; push_input_level copies it onto the stack and
// pop_input_level copies the top back. g_line.read_pos and g_line.line_limit point at the two
// fields of cur for good, so the line input and the start-up see the current level's values
// whatever level that is.

void init_input_stack() {
  // The start position 1 lies beyond the limit 0, so the terminal level begins with no characters
  // to read.
  g_input_stack.cur = InputLevel{0, 1, 1, 0, NAME_TERMINAL};
  for (InputLevel& l : g_input_stack.stack) l = InputLevel{0, 0, 0, 0, 0};
  g_input_stack.input_ptr = 0;
  g_input_stack.max_input_ptr = 0;
  g_input_stack.open_files = 0;
  for (int k = 0; k <= MAX_TEXT_LEVELS; ++k) {
    g_input_stack.text_files[k] = nullptr;
    g_input_stack.saved_line[k] = 0;
  }
  g_input_stack.line_number = 0;
  for (NodeRef& a : g_input_stack.argument_stack) a = NULL_REF;
  g_input_stack.param_top = 0;
  g_input_stack.max_param_top = 0;
  g_input_stack.scanner_state = SCAN_NORMAL;
  g_input_stack.scan_origin = 0;
  g_input_stack.force_file_end = false;
  point_line_at(&g_input_stack.cur.read_pos, &g_input_stack.cur.line_limit);
  point_line_number_at(&g_input_stack.line_number);
}

// Start-up: only the terminal level, nothing open, the statistics at zero. Files left open by
// an earlier job in the same process are closed.
void empty_input_stack() {
  // Must come before init_input_stack, which overwrites the stream pointers with null.
  for (int k = 1; k <= MAX_TEXT_LEVELS; ++k) close_text(g_input_stack.text_files[k]);
  init_input_stack();
  reset_file_marks();
  set_line_start(1);
}

// Push calls this only when input_ptr exceeds the old high mark. The first arrival at
// INPUT_STACK_SIZE is necessarily such a high, so ordinary pushes need no capacity test.
void note_input_level_high() {
  g_input_stack.max_input_ptr = g_input_stack.input_ptr;
  if (g_input_stack.input_ptr == INPUT_STACK_SIZE)
    raise_capacity(S_INPUT_STACK_SIZE, INPUT_STACK_SIZE);
}

namespace {

// Restores cur from the top saved level.
void pop_input_level() { g_input_stack.cur = g_input_stack.stack[--g_input_stack.input_ptr]; }

}  // namespace

// Pushed-back and inserted lists belong to their level and are freed; a macro body only loses the
// reference call_macro added. Loop bodies and parameter lists are left alone here, since a
// parameter's list still sits on the argument stack.
void end_token_level() {
  InputLevel& c = g_input_stack.cur;
  if (c.level_kind == TL_PUSHED_BACK || c.level_kind == TL_RECOVERY_INSERT) {
    release_token_list(c.level_start);
  } else if (c.level_kind == TL_MACRO) {
    drop_token_ref(c.level_start);
  }
  // line_limit holds param_top as it was when the level began. If that was 4 and three arguments
  // followed, slots 6, 5 and 4 are released in that order.
  while (g_input_stack.param_top > c.line_limit) {
    NodeRef p = g_input_stack.argument_stack[--g_input_stack.param_top];
    // An empty suffix or text argument is stored as NULL_REF and owns nothing.
    if (p == NULL_REF) continue;
    // VOID_LINK marks a single stashed value; anything else is the head of a token list.
    if (value_link(p) == VOID_LINK) {
      release_value(p);
      free_value_node(p);
    } else {
      release_token_list(p);
    }
  }
  pop_input_level();
  // Handled only after the pop, when the stack is consistent again.
  if (g_error.interrupt_pending) handle_interrupt();
}

// Sets no read_pos or line_limit: cur still has those of the level below, so the caller must set
// them, as read_string_as_line does. With two files open the new level gets kind 3, which also
// indexes text_files and saved_line.
void begin_file_level() {
  if (g_input_stack.open_files == MAX_TEXT_LEVELS)
    raise_capacity(S_INPUT_TEXT_LEVELS, MAX_TEXT_LEVELS);
  if (g_line.line_start == LINE_BUFFER_SIZE) line_buffer_full();
  ++g_input_stack.open_files;
  push_input_level();
  g_input_stack.cur.level_kind = g_input_stack.open_files;
  g_input_stack.saved_line[g_input_stack.open_files] = g_input_stack.line_number;
  g_input_stack.cur.level_start = g_line.line_start;
  g_input_stack.cur.level_name = NAME_TERMINAL;
}

// Works through c, a reference to cur, so everything that needs level_kind or level_start must
// precede the pop.
void end_file_level() {
  InputLevel& c = g_input_stack.cur;
  set_line_start(c.level_start);
  g_input_stack.line_number = g_input_stack.saved_line[c.level_kind];
  if (c.level_kind != g_input_stack.open_files) raise_internal(S_INPUT_LEVEL_MISMATCH);
  if (c.level_name > NAME_STRING) close_text(g_input_stack.text_files[c.level_kind]);
  pop_input_level();
  --g_input_stack.open_files;
}

// scan_parameters passes the index of the parameter being declared, so an overlong header already
// fails at the definition.
void check_param_room(int32_t used) {
  if (used >= PARAM_STACK_SIZE) raise_capacity(S_INPUT_PARAM_STACK_SIZE, PARAM_STACK_SIZE);
}

// ---- token nodes ----------------------------------------------------------------------------------

NodeRef new_symbol_token(int32_t s) {
  NodeRef p = alloc_word();
  write_second_half(p, s);
  return p;
}

NodeRef new_string_token(StrNum s) {
  NodeRef p = alloc_node(TOKEN_VALUE_SIZE);
  // Cleared first, because the type and name kind set next are packed into this half.
  write_second_half(p, 0);
  set_value_type(p, VT_STR);
  set_name_kind(p, NK_TOKEN);
  set_value(p, s);
  return p;
}

// A nonzero token_sym decides first, whatever the command. That is how the parameter codes
// scan_body puts in token_sym become one-word nodes.
NodeRef make_token_node() {
  const TokenizerState& t = g_tokenizer;
  if (t.token_sym != 0) return new_symbol_token(t.token_sym);
  if (t.token_cmd == CMD_VALUE_TOKEN) {
    NodeRef p = copy_detached(t.token_mod);  // a capsule
    // Makes the copy a complete one-token list that release_token_list can walk to its end.
    set_value_link(p, NULL_REF);
    return p;
  }
  if (t.token_cmd == CMD_NUMBER_CONST) return make_numeric_token(t.token_mod);
  return new_string_token(t.token_mod);
}

// The node is made before exhausted levels are popped, since popping can release arguments the
// current token may still refer to. The popping keeps finished levels from piling up.
void back_token() {
  NodeRef p = make_token_node();
  pop_exhausted_token_levels();
  begin_token_level(p, TL_PUSHED_BACK);
}

// end_token_level frees both kinds alike, so changing the kind after the push is harmless to
// ownership.
void insert_token() {
  back_token();
  g_input_stack.cur.level_kind = TL_RECOVERY_INSERT;
}

// The level takes over the list and frees it when it ends. Exhausted levels below are not popped
// first.
void back_token_list(NodeRef p) { begin_token_level(p, TL_PUSHED_BACK); }

void error_after_backup() {
  // Putting the token back can end levels, and end_token_level may start the interrupt dialogue;
  // this holds it off meanwhile.
  allow_interrupt(false);
  back_token();
  allow_interrupt(true);
  report_error();
}

void error_after_insert() {
  allow_interrupt(false);
  insert_token();
  allow_interrupt(true);
  report_error();
}

void push_start_token() {
  if (g_symbols.start_token != 0) back_token_list(new_symbol_token(g_symbols.start_token));
}

// ---- scanning checks ------------------------------------------------------------------------------

namespace {

// The error for an outer token or a file end met while a definition, an argument, a loop body
// or the rest of a statement was being read; returns the frozen token that closes that scan.
SymRef report_runaway_scan(bool file_ended) {
  display_pending_scan();
  start_error_message(file_ended ? S_INPUT_FILE_ENDED : S_INPUT_FORBIDDEN_TOKEN);
  emit_string(S_INPUT_WHILE_SCANNING);
  StrNum last_help = S_INPUT_OUTER_HELP_STATEMENT;
  SymRef fix = SYM_FROZEN_SEMICOLON;
  int32_t origin = g_input_stack.scan_origin;
  switch (g_input_stack.scanner_state) {
    case SCAN_DISCARDING:
      emit_string(S_INPUT_SCAN_STATEMENT);
      break;
    case SCAN_TEXT_ARG:
      emit_string(S_INPUT_SCAN_TEXT_ARG);
      last_help = S_INPUT_OUTER_HELP_TEXT_ARG;
      // An undelimited argument stops at an endgroup when its balance is 1; at balance 2 the
      // inserted one only lowers it to 1.
      if (origin == 0) {
        fix = SYM_FROZEN_END_GROUP;
      } else {
        fix = SYM_FROZEN_RIGHT_PAREN;
        // collect_text_argument accepts a closing delimiter only if its token_mod equals the left
        // delimiter, so the frozen one must carry origin.
        set_sym_mod(SYM_FROZEN_RIGHT_PAREN, origin);
      }
      break;
    case SCAN_VAR_MACRO_BODY:
    case SCAN_OPDEF_BODY:
      emit_string(S_INPUT_SCAN_DEFINITION);
      if (g_input_stack.scanner_state == SCAN_OPDEF_BODY)
        emit_string(sym_text(origin));
      else
        display_variable_name(origin);
      last_help = S_INPUT_OUTER_HELP_DEFINITION;
      fix = SYM_FROZEN_END_DEF;
      break;
    default:  // SCAN_LOOP_BODY
      emit_string(S_INPUT_SCAN_LOOP);
      emit_string(sym_text(origin));
      last_help = S_INPUT_OUTER_HELP_LOOP;
      fix = SYM_FROZEN_END_LOOP;
      break;
  }
  set_help({S_INPUT_OUTER_HELP1, S_INPUT_OUTER_HELP2, S_INPUT_OUTER_HELP3, last_help});
  return fix;
}

}  // namespace

bool check_outer_token() {
  if (g_input_stack.scanner_state == SCAN_NORMAL) return true;
  // Held off until the report is over, so that the inserted closing token stays in place.
  allow_token_deletion(false);
  const TokenizerState& t = g_tokenizer;
  bool file_ended = t.token_sym == 0;
  // Put back before the closing token is inserted above it, so the scan is closed first and the
  // outer token read afterwards.
  if (!file_ended) back_token_list(new_symbol_token(t.token_sym));
  SymRef fix;
  if (g_input_stack.scanner_state > SCAN_COND_SKIP) {
    fix = report_runaway_scan(file_ended);
  } else {
    start_error_message(S_INPUT_INCOMPLETE_IF);
    emit_integer(g_input_stack.scan_origin);
    set_help({S_INPUT_INCOMPLETE_IF_HELP1, S_INPUT_INCOMPLETE_IF_HELP2,
              file_ended ? S_INPUT_INCOMPLETE_IF_FILE_END : S_INPUT_INCOMPLETE_IF_HELP3});
    fix = SYM_FROZEN_END_COND;
  }
  // error_after_insert puts back the current token, so the closing token has to become that first.
  set_current_token(sym_base_cmd(fix), sym_mod(fix), fix);
  error_after_insert();
  allow_token_deletion(true);
  return false;
}

void confirm_line() {
  InputLevel& c = g_input_stack.cur;
  c.line_limit = g_line.line_end;
  if (internal(INT_CONFIRM_LINES) > 0 && g_error.interaction_mode > INTERACT_NONSTOP) {
    end_line();
    for (int32_t k = c.level_start; k < c.line_limit; ++k) emit_string(g_line.line_buffer[k]);
    // Moves the start past the shown line so that the reply does not overwrite it.
    set_line_start(c.line_limit);
    emit_string(S_INPUT_REPLACEMENT_PROMPT);
    read_terminal_reply();
    int32_t first = g_line.line_start, last = g_line.line_end;
    // An empty reply keeps the line. Otherwise, with level_start 100 and a reply of 5 characters,
    // these move to 100..104 and line_limit becomes 105.
    if (last > first) {
      copy_to_line(c.level_start, g_line.line_buffer + first, last - first);
      c.line_limit = c.level_start + last - first;
    }
  }
}

}  // namespace zv

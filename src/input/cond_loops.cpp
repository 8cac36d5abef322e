#include "input/cond_loops.h"

#include <cstdint>

#include "base/internal_table.h"
#include "expr/expr_parser.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "input/command_codes.h"
#include "input/command_names.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

namespace {

void resume_loop();
void stop_loop();

}  // namespace

// Conditionals.
//
// The conditional in progress is described by three globals (cond_limit, cond_kind, cond_line);
// each "if" pushes the enclosing conditional's three values in a CondNode. cond_limit says which
// branch keywords may come next: COND_IF while the condition is read (a colon is due),
// COND_ELSE_IF inside a branch taken after a condition (elseif, else or endif may follow),
// COND_END inside an else branch (only endif). A keyword whose code is above the limit is
// extra. Branches not taken are skipped by skip_conditional_text without expansion, counting
// nested if/endif pairs; so the skipped text needs only balanced keywords.
//
// Loops.
//
// A loop reads its header, then its body up to the balancing endfor with scan_body, ending the
// stored body with the frozen end-of-body marker (an outer symbol of CMD_LOOP_REPEAT). Each
// pass pushes the body as a token level and the pass's value as its one argument; when the
// marker is read the next pass begins. The LoopNode on loop_top owns the body and the values
// not yet used, or a ProgressionNode, or is marked endless.

CondLoopState g_cond_loops;

namespace {

// A progression whose next value would not fit in 32 bits is over; word 0 of the node, unused
// otherwise, records that.
constexpr int32_t PROGRESSION_EXHAUSTED = 1;

TokenizerState& tok() { return g_tokenizer; }
CondLoopState& cl() { return g_cond_loops; }

// ---- the condition stack ---------------------------------------------------------------------

void push_condition() {
  NodeRef p = alloc_node(COND_NODE_SIZE);
  write_first_half(p, cl().cond_top);
  write_type_byte(p, static_cast<uint8_t>(cl().cond_limit));
  write_name_kind_byte(p, static_cast<uint8_t>(cl().cond_kind));
  write_first_half(p + 1, cl().cond_line);
  write_second_half(p + 1, 0);
  cl().cond_top = p;
  cl().cond_limit = COND_IF;
  cl().cond_kind = COND_IF;
  cl().cond_line = g_input_stack.line_number;
}

void pop_condition() {
  NodeRef p = cl().cond_top;
  cl().cond_line = read_first_half(p + 1);
  cl().cond_kind = read_name_kind_byte(p);
  cl().cond_limit = read_type_byte(p);
  cl().cond_top = read_first_half(p);
  release_node(p, COND_NODE_SIZE);
}

void trace_boolean() {
  if (internal(INT_TRACE_COMMANDS) > FIX_ONE)
    display_command_trace(CMD_CONSTANT_OP, g_result.result_value);
}

// ---- loop nodes ------------------------------------------------------------------------------

NodeRef loop_body(NodeRef s) { return read_second_half(s); }
int32_t loop_kind(NodeRef s) { return read_second_half(s + 1); }
NodeRef loop_values(NodeRef s) { return read_first_half(s + 1); }

// Reports a progression value that is not a known number and replaces it by 0; `what` names it.
void require_known_progression_value(StrNum what) {
  if (g_result.result_type == VT_NUM) return;
  show_bad_expression(NULL_REF, S_MAC_IMPROPER);
  emit_string(what);
  emit_string(S_MAC_REPLACED_BY_ZERO);
  set_help({S_MAC_PROGRESSION_HELP1, S_MAC_PROGRESSION_HELP2, S_MAC_PROGRESSION_HELP3,
            S_MAC_PROGRESSION_HELP4});
  backup_error_read_flush(0);
}

// progression ::= expression step expression until expression
// The start value is in the result register.
NodeRef scan_progression() {
  require_known_progression_value(S_MAC_INITIAL_VALUE);
  NodeRef pp = alloc_node(PROGRESSION_NODE_SIZE);
  write_word(pp, MemWord{0, 0});
  write_first_half(pp + 1, g_result.result_value);
  get_expanded_token();
  parse_expression();
  require_known_progression_value(S_MAC_STEP_SIZE);
  write_first_half(pp + 2, g_result.result_value);
  if (tok().token_cmd != CMD_UNTIL_WORD) {
    report_missing(S_KW_UNTIL);
    set_help({S_MAC_UNTIL_HELP1, S_MAC_UNTIL_HELP2});
    error_after_backup();
  }
  get_expanded_token();
  parse_expression();
  require_known_progression_value(S_MAC_FINAL_VALUE);
  write_first_half(pp + 3, g_result.result_value);
  set_result_type(VT_VOID);
  return pp;
}

// values ::= value { "," value } | progression
// Fills loop node s; m is the loop's parameter base.
void scan_loop_values(NodeRef s, int32_t m) {
  NodeRef tail = s + 1;  // the value list hangs from first_half of word 1
  write_first_half(tail, NULL_REF);
  write_second_half(s + 1, LOOP_LIST);
  do {
    get_expanded_token();
    if (m != EXPR_PARAM_BASE) {
      parse_suffix_list();
    } else {
      if (tok().token_cmd == CMD_COLON || tok().token_cmd == CMD_COMMA) continue;
      parse_expression();
      if (tok().token_cmd == CMD_STEP_WORD && tail == s + 1) {
        write_second_half(s + 1, scan_progression());
        return;
      }
      set_result_value(push_result_to_node());
    }
    NodeRef q = new_symbol_token(g_result.result_value);
    write_first_half(tail, q);
    tail = q;
    set_result_type(VT_VOID);
  } while (tok().token_cmd == CMD_COMMA);
}

[[gnu::cold]] void trace_loop_value(NodeRef q) {
  open_diagnostic();
  emit_on_fresh_line(S_MAC_LOOP_VALUE);
  if (q != NULL_REF && value_link(q) == VOID_LINK)
    display_value(q, 1);
  else
    display_tokens(q, NULL_REF, 50, 0);
  emit_char('}');
  close_diagnostic(false);
}

// The next value of a progression into q (stashed); false when the progression is over.
bool next_progression_value(NodeRef pp, NodeRef& q) {
  if (read_first_half(pp) == PROGRESSION_EXHAUSTED) return false;
  const Fix16 v = read_first_half(pp + 1);
  const Fix16 step = read_first_half(pp + 2);
  const Fix16 last = read_first_half(pp + 3);
  if ((step > 0 && v > last) || (step < 0 && v < last)) return false;
  set_result(VT_NUM, v);
  q = push_result_to_node();
  const int64_t next = static_cast<int64_t>(v) + step;
  if (next > INT32_MAX || next < INT32_MIN)
    write_first_half(pp, PROGRESSION_EXHAUSTED);  // beyond every final value
  else
    write_first_half(pp + 1, static_cast<int32_t>(next));
  return true;
}

}  // namespace

void init_cond_loops() {
  cl().cond_limit = COND_NONE;
  cl().cond_kind = COND_NONE;
  cl().cond_line = 0;
  cl().cond_top = NULL_REF;
  cl().loop_top = NULL_REF;
}

// ---- conditionals ----------------------------------------------------------------------------

namespace {

// The colon after a condition; anything else is reported and the colon taken as read.
void require_colon() {
  if (tok().token_cmd == CMD_COLON) return;
  report_missing(':');
  set_help({S_MAC_COLON_HELP1, S_MAC_COLON_HELP2});
  error_after_backup();
}

// Sets the limit of the conditional whose "if" pushed CondNode p: the current limit when p is
// cond_top, else the one saved in the CondNode pushed after p.
void update_condition_limit(int limit, NodeRef p) {
  if (p == cl().cond_top) {
    cl().cond_limit = limit;
    return;
  }
  for (NodeRef q = cl().cond_top; q != NULL_REF; q = read_first_half(q)) {
    if (read_first_half(q) == p) {
      write_type_byte(q, static_cast<uint8_t>(limit));
      return;
    }
  }
  raise_internal(S_MAC_INTERNAL_COND);
}

// Skips raw tokens up to an elseif, else or endif at this nesting level (left current).
void skip_conditional_text() {
  TokenizerState& t = tok();
  set_scanner_state(SCAN_COND_SKIP);
  set_scan_origin(g_input_stack.line_number);
  int level = 0;
  for (;;) {
    get_next_token_of_interest(CMD_COND_BEGIN, CMD_COND_BRANCH);
    if (t.token_cmd == CMD_COND_BEGIN) {
      ++level;
    } else if (t.token_cmd == CMD_COND_BRANCH) {
      if (level == 0) break;
      if (t.token_mod == COND_END) --level;
    } else if (t.token_cmd == CMD_STRING_CONST) {
      release_string_ref(t.token_mod);
    }
  }
  set_scanner_state(SCAN_NORMAL);
}

}  // namespace

// conditional: if condition : text { elseif condition : text } [ else : text ] endif
void begin_conditional() {
  push_condition();
  const NodeRef save = cl().cond_top;
  for (;;) {  // one pass per condition (the if and each elseif reached)
    parse_condition();
    int new_limit = COND_ELSE_IF;
    trace_boolean();
    for (;;) {  // found: the condition's value is known, its colon is due
      require_colon();
      if (g_result.result_value == BOOL_TRUE) {
        update_condition_limit(new_limit, save);
        return;
      }
      for (;;) {
        skip_conditional_text();
        if (cl().cond_top == save) break;
        if (tok().token_mod == COND_END) pop_condition();
      }
      cl().cond_kind = tok().token_mod;
      cl().cond_line = g_input_stack.line_number;
      if (tok().token_mod == COND_END) {
        pop_condition();
        return;
      }
      if (tok().token_mod == COND_ELSE_IF) break;  // read the next condition
      set_result_value(BOOL_TRUE);  // else: its branch is taken
      new_limit = COND_END;
      get_expanded_token();
    }
  }
}

// branch ::= elseif condition ":" | else ":" | endif, met while a branch is read
void conditional_branch() {
  TokenizerState& t = tok();
  if (t.token_mod > cl().cond_limit) {
    if (cl().cond_limit == COND_IF) {
      // The condition is still being read: a colon goes in before this keyword.
      report_missing(':');
      set_help({S_MAC_COLON_HELP1, S_MAC_COLON_HELP2});
      back_token();
      t.token_sym = SYM_FROZEN_COLON;
      t.token_cmd = sym_base_cmd(SYM_FROZEN_COLON);
      t.token_mod = sym_mod(SYM_FROZEN_COLON);
      error_after_insert();
    } else {
      start_error_message(S_MAC_EXTRA);
      display_command(CMD_COND_BRANCH, t.token_mod);
      set_help({S_MAC_EXTRA_COND_HELP});
      report_error();
    }
    return;
  }
  while (t.token_mod != COND_END) skip_conditional_text();
  pop_condition();
}

void report_open_conditionals() {
  while (cl().cond_top != NULL_REF) {
    emit_on_fresh_line(S_MAC_OPEN_COND);
    display_command(CMD_COND_BRANCH, cl().cond_kind);
    if (cl().cond_line != 0) {
      emit_string(S_MAC_OPEN_COND_LINE);
      emit_integer(cl().cond_line);
    }
    emit_string(S_MAC_OPEN_COND_END);
    pop_condition();
  }
}

// ---- loops -----------------------------------------------------------------------------------

// loop: forever : body endfor
//     | for symbol = values : body endfor  |  for_suffixes symbol = suffixes : body endfor
void begin_loop() {
  TokenizerState& t = tok();
  const int32_t m = t.token_mod;
  if (m == LOOP_END_WORD) {
    start_error_message(S_MAC_EXTRA);
    emit_string(S_KW_ENDFOR);
    set_help({S_MAC_EXTRA_LOOP_HELP1, S_MAC_EXTRA_LOOP_HELP2});
    report_error();
    return;
  }
  const SymRef keyword = t.token_sym;
  NodeRef s = alloc_node(LOOP_NODE_SIZE);
  write_word(s, MemWord{NULL_REF, NULL_REF});
  write_word(s + 1, MemWord{NULL_REF, LOOP_LIST});
  NodeRef subst = NULL_REF;
  if (m == LOOP_ENDLESS_MARK) {
    write_second_half(s + 1, LOOP_ENDLESS_MARK);
    get_expanded_token();
  } else {
    subst = add_substitution(NULL_REF, take_symbol_token(), m);
    get_expanded_token();
    if (t.token_cmd != CMD_EQUALS && t.token_cmd != CMD_ASSIGN) {
      report_missing('=');
      set_help({S_MAC_LOOP_EQUALS_HELP1, S_MAC_LOOP_EQUALS_HELP2, S_MAC_LOOP_EQUALS_HELP3});
      error_after_backup();
    }
    scan_loop_values(s, m);
  }
  if (t.token_cmd != CMD_COLON) {
    report_missing(':');
    set_help({S_MAC_COLON_HELP1, S_MAC_COLON_HELP2, S_MAC_LOOP_COLON_HELP});
    error_after_backup();
  }
  NodeRef tail = new_symbol_token(SYM_FROZEN_REPEAT);
  set_scanner_state(SCAN_LOOP_BODY);
  set_scan_origin(keyword);
  write_second_half(s, scan_body(CMD_LOOP, subst, tail, 0));
  set_scanner_state(SCAN_NORMAL);
  write_first_half(s, cl().loop_top);
  cl().loop_top = s;
  resume_loop();
}

namespace {

// Starts the next pass of loop_top, or stops it.
void resume_loop() {
  const NodeRef s = cl().loop_top;
  const int32_t kind = loop_kind(s);
  NodeRef q = NULL_REF;
  if (kind == LOOP_ENDLESS_MARK) {
    begin_token_level(loop_body(s), TL_LOOP_ENDLESS);
    return;
  }
  if (kind > LOOP_ENDLESS_MARK) {
    if (!next_progression_value(kind, q)) {
      stop_loop();
      return;
    }
  } else {
    NodeRef cell = loop_values(s);
    if (cell == NULL_REF) {
      stop_loop();
      return;
    }
    write_first_half(s + 1, token_link(cell));
    q = read_second_half(cell);
    release_word(cell);
  }
  begin_token_level(loop_body(s), TL_LOOP_BODY);
  push_argument(q);
  if (internal(INT_TRACE_COMMANDS) > FIX_ONE) trace_loop_value(q);
}

// Frees loop_top with its remaining values and body.
void stop_loop() {
  const NodeRef s = cl().loop_top;
  const int32_t kind = loop_kind(s);
  if (kind > LOOP_ENDLESS_MARK) {
    release_node(kind, PROGRESSION_NODE_SIZE);
  } else if (kind == LOOP_LIST) {
    NodeRef cell = loop_values(s);
    while (cell != NULL_REF) {
      NodeRef v = read_second_half(cell);
      if (v != NULL_REF) {
        if (value_link(v) == VOID_LINK) {
          release_value(v);
          free_value_node(v);
        } else {
          release_token_list(v);
        }
      }
      NodeRef next = token_link(cell);
      release_word(cell);
      cell = next;
    }
  }
  cl().loop_top = read_first_half(s);
  release_token_list(loop_body(s));
  release_node(s, LOOP_NODE_SIZE);
}

}  // namespace

void loop_repeat() {
  pop_exhausted_token_levels();
  if (cl().loop_top == NULL_REF) {
    start_error_message(S_MAC_LOST_LOOP);
    set_help({S_MAC_LOST_LOOP_HELP1, S_MAC_LOST_LOOP_HELP2});
    report_error();
    return;
  }
  resume_loop();
}

// exit_if condition ;
void exit_loop() {
  parse_condition();
  trace_boolean();
  if (g_result.result_value != BOOL_TRUE) {
    if (tok().token_cmd != CMD_SEMICOLON) {
      report_missing(';');
      set_help({S_MAC_EXIT_HELP1, S_MAC_EXIT_HELP2});
      error_after_backup();
    }
    return;
  }
  if (cl().loop_top == NULL_REF) {
    start_error_message(S_MAC_NO_LOOP);
    set_help({S_MAC_NO_LOOP_HELP});
    if (tok().token_cmd == CMD_SEMICOLON)
      report_error();
    else
      error_after_backup();
    return;
  }
  // Leave every level down to and including the body of the innermost loop.
  NodeRef body = NULL_REF;
  do {
    if (at_file_level()) {
      if (at_terminal_bottom()) break;  // no body level is left to find
      end_file_level();
    } else {
      if (g_input_stack.cur.level_kind <= TL_LOOP_BODY) body = g_input_stack.cur.level_start;
      end_token_level();
    }
  } while (body == NULL_REF);
  if (body != loop_body(cl().loop_top)) raise_fatal(S_MAC_LOOP_CONFUSION);
  stop_loop();
}

}  // namespace zv

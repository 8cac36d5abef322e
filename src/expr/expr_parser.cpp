#include "expr/expr_parser.h"

#include <cstdlib>

#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "expr/operations.h"
#include "expr/path_expr.h"
#include "statements/statements.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "input/command_codes.h"
#include "input/command_names.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "platform/host_system.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"
#include "text/string_pool.h"

// How the parser works
// --------------------
// There is no syntax tree. Each of the four levels scans its first operand into the result
// register, and while the current token is one of its operators it stashes the left operand
// in a detached value node, scans the right operand and applies the operation at once
// (operations.h). A level ends with the first token that does not belong to it as the
// current token; the callers rely on that.
//
//   primary    ::= number [ "/" number ] [ primary ] | variable | "(" expr ")" | "(" expr "," expr ")"
//                | group ... endgroup | constant | prefix_op primary | of_op expr "of" primary
//                | name_of suffix | capsule | string | internal
//                  each optionally followed by the mediation  "[" expr "," expr "]"
//   secondary  ::= primary { (and | "*" | "/" | scaled ... | secondary macro) primary }
//   tertiary   ::= secondary { ("+" | "-" | pyth_plus ... | tertiary macro) secondary }
//   expression ::= tertiary { (relations | "=" | "&" | expression macro) tertiary }
//                | path expression (tertiaries joined by "..", "&", directions, cycle)
//
// An operator macro at any level restarts that level after the call: the macro's expansion
// is then the input, with the stashed operands as its two expression arguments.
//
// reference_stop: a statement that needs a variable itself rather than its value (the left
// side of ":=", the picture of add_to and cull) sets it; the primary copies and clears it, and
// a variable name followed by exactly that command yields the name's token list. The
// expression level keeps its own copy so that "=" stays the statement's when it is ":=".
//
// Path expressions (tertiaries joined by directions, "..", "&" and cycle) are scanned by
// path_expr.cpp once parse_expression meets their first join.

namespace zv {

ExprParserState g_expr_parser;

void init_expr_parser() {
  g_expr_parser.reference_stop = 0;
  g_expr_parser.stack_total = 0;
  g_expr_parser.stack_margin = 0;
  g_expr_parser.stack_floor = UINTPTR_MAX;
}

// A share of the stack (STACK_MARGIN_SHARE, at least STACK_MARGIN_MIN bytes) stays free for the
// error report and the end of the run. The stack is measured at the first check of a job; the
// room left falls by one byte for each byte the stack grows, so the address at which it drops
// below the margin is known from then on.
void check_stack_room_measured() {
  ExprParserState& e = g_expr_parser;
  if (e.stack_total == 0) {
    e.stack_total = host_stack_room();
    const long share = e.stack_total / STACK_MARGIN_SHARE;
    e.stack_margin = share > STACK_MARGIN_MIN ? share : STACK_MARGIN_MIN;
  }
  const long room = host_stack_room();
  const long above_floor = room - e.stack_margin;  // bytes the stack may still grow by
  if (above_floor <= 0) {
    e.stack_floor = UINTPTR_MAX;  // every check comes here and reports
  } else {
    const uintptr_t at = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t grow = static_cast<uintptr_t>(above_floor);
    e.stack_floor = at > grow ? at - grow : 0;
  }
  if (room < e.stack_margin)
    raise_capacity(S_TEXT_NESTING_DEPTH, static_cast<int32_t>(e.stack_total >> 10));
}

namespace {

inline void read_token() { get_expanded_token(); }

inline bool can_start_operand(int cmd) { return cmd >= CMD_TYPE_WORD && cmd <= CMD_SIGN_OP; }

// The current token cannot start an operand of this level: report it, put it back behind an
// inserted 0 and read that 0 (with reference_stop cleared for the one read).
[[gnu::cold]] void report_bad_start(StrNum message) {
  start_error_message(message);
  display_command(cur_cmd(), cur_mod());
  set_help({S_PARSER_BAD_START_HELP1, S_PARSER_BAD_START_HELP2, S_PARSER_BAD_START_HELP3,
            S_PARSER_BAD_START_HELP4});
  back_token();
  set_current_token(CMD_NUMBER_CONST, 0, 0);
  error_after_insert();
  const int32_t saved = g_expr_parser.reference_stop;
  g_expr_parser.reference_stop = 0;
  read_token();
  g_expr_parser.reference_stop = saved;
}

// Puts the current token, then the current expression (as a capsule), back into the input,
// and makes the permanent left bracket current: "[" was not the start of what it seemed.
void back_bracket_and_expression() {
  back_token();
  const NodeRef p = push_result_to_node();
  set_value_link(p, NULL_REF);
  back_token_list(p);
  set_current_token(CMD_OPEN_BRACKET, 0, SYM_FROZEN_LEFT_BRACKET);
}

[[gnu::cold]] void report_bad_subscript() {
  show_bad_expression(NULL_REF, S_PARSER_BAD_SUBSCRIPT);
  set_help({S_PARSER_SUBSCRIPT_HELP1, S_PARSER_SUBSCRIPT_HELP2, S_PARSER_USED_ZERO});
  error_then_flush(0);
}

[[gnu::cold]] void report_missing_bracket() {
  report_missing(']');
  set_help({S_PARSER_BRACKET_HELP1, S_PARSER_AS_IF_THERE, S_PARSER_CHECK_BRACKETS});
  error_after_backup();
}

// One argument node of a macro call: a one-word node whose second half is the argument.
NodeRef argument_node(int32_t argument, NodeRef next) {
  const NodeRef a = alloc_word();
  set_token_link(a, next);
  write_second_half(a, argument);
  return a;
}

// ======================================================================================
// Primaries
// ======================================================================================

// "(" expression [ "," expression ] ")"; the left delimiter is current.
void scan_delimited_primary() {
  const SymRef l_delim = g_tokenizer.token_sym;
  const SymRef r_delim = cur_mod();
  read_token();
  parse_expression();
  if (cur_cmd() == CMD_COMMA && result_type() >= VT_NUM) {
    const NodeRef p = new_value_node(VT_PAIR);
    make_parts(p);
    const NodeRef parts = value_of(p);
    store_result_in(parts);
    read_token();
    parse_expression();
    if (result_type() < VT_NUM) {
      show_bad_expression(NULL_REF, S_PARSER_PAIR_Y);
      set_help({S_PARSER_PAIR_HELP1, S_PARSER_PAIR_HELP2, S_PARSER_USED_ZERO, S_PARSER_GO_ON});
      backup_error_read_flush(0);
    }
    store_result_in(parts + 2);
    set_result(VT_PAIR, p);
  }
  expect_delimiter_match(l_delim, r_delim);
}

// primary ::= group statement { ";" statement } endgroup
// The group's value is what its last statement left.
void scan_group_primary() {
  const int32_t group_line = g_input_stack.line_number;
  if (internal(INT_TRACE_COMMANDS) > 0) display_command_trace(cur_cmd(), cur_mod());
  push_save_boundary();
  do {
    execute_statement();
  } while (cur_cmd() == CMD_SEMICOLON);
  if (cur_cmd() != CMD_GROUP_END) {
    start_error_message(S_PARSER_GROUP_OPEN);
    emit_integer(group_line);
    emit_string(S_PARSER_GROUP_OPEN2);
    set_help({S_PARSER_GROUP_HELP1, S_PARSER_GROUP_HELP2});
    error_after_backup();
    set_current_token(CMD_GROUP_END, cur_mod(), cur_sym());
  }
  restore_saved();
  if (internal(INT_TRACE_COMMANDS) > 0) display_command_trace(cur_cmd(), cur_mod());
}

// primary ::= number [ "/" number ] [ primary ]
// A number, a fraction n/d, and an implicit product with a following primary. The number is
// current; ends with the token after the primary (the caller does not read again).
void scan_numeric_primary() {
  set_result(VT_NUM, cur_mod());
  read_token();
  Fix16 num = 0, denom = 0;
  if (cur_cmd() == CMD_SLASH) {
    read_token();
    if (cur_cmd() != CMD_NUMBER_CONST) {
      // "/" followed by something else stays the division operator.
      back_token();
      set_current_token(CMD_SLASH, OP_DIVIDE, SYM_FROZEN_SLASH);
      return;
    }
    num = result_value();
    denom = cur_mod();
    if (denom == 0) {
      start_error_message(S_PARSER_FRACTION_ZERO);
      set_help({S_PARSER_FRACTION_ZERO_HELP});
      report_error();
    } else {
      set_result_value(scaled_div(num, denom));
    }
    check_arith();
    read_token();
  }
  if (cur_cmd() >= CMD_TYPE_WORD && cur_cmd() < CMD_NUMBER_CONST) {
    const NodeRef p = push_result_to_node();
    parse_primary();
    if (std::abs(num) >= std::abs(denom) || result_type() < VT_PAIR) {
      apply_binary(p, OP_TIMES);
    } else {
      scale_by_fraction(num, denom);
      free_value_node(p);
    }
  }
}

// The type the name collected so far designates, walking the variable tree along the
// collective path (subscripts go to the ANY_SUBSCRIPT node); VT_UNDEFINED when the walk
// fails. `node` receives the node reached.
int designated_type(NodeRef list, NodeRef& node) {
  NodeRef p = list;
  const SymRef s = token_node_symbol(p);
  const CmdCode c = sym_cmd(s);
  if (c != CMD_NAME && c != CMD_NAME + OUTER_TAG) return VT_UNDEFINED;
  NodeRef q = sym_mod(s);
  if (q == NULL_REF) return VT_UNDEFINED;
  for (;;) {
    p = token_link(p);
    if (p == NULL_REF) {
      node = q;
      return value_type(q);
    }
    if (value_type(q) != VT_COMPOUND) return VT_UNDEFINED;
    q = value_link(attr_head(q));  // the ANY_SUBSCRIPT node
    if (is_symbolic_token_node(p)) {
      const int32_t key = token_node_symbol(p);
      do {
        q = value_link(q);
      } while (attr_key(q) < key);
      if (attr_key(q) > key) return VT_UNDEFINED;
    }
  }
}

// subscript ::= "[" expression "]"
// "[" expression "]" after a name: a known numeric subscript becomes the current token (a
// number); otherwise the bracket and the expression are put back.
void scan_subscript_in_name() {
  read_token();
  parse_expression();
  if (cur_cmd() != CMD_CLOSE_BRACKET) {
    back_bracket_and_expression();
    return;
  }
  if (result_type() != VT_NUM) report_bad_subscript();
  set_current_token(CMD_NUMBER_CONST, result_value(), 0);
}

[[gnu::cold]] void report_obliterated(NodeRef name) {
  start_error_message(S_PARSER_OBLITERATED);
  display_tokens(name, NULL_REF, 1000, 0);
  emit_string(S_PARSER_OBLITERATED2);
  set_help({S_PARSER_OBLITERATED_HELP1, S_PARSER_OBLITERATED_HELP2, S_PARSER_OBLITERATED_HELP3,
            S_PARSER_USED_ZERO, S_PARSER_GO_ON});
  backup_error_read_flush(0);
}

// primary ::= name { suffix | subscript }
// A variable name (with suffixes and subscripts), or a macro stored in a variable. Returns
// true when a macro was called and the primary must start again.
bool scan_variable_primary(int32_t my_stop) {
  NodeRef head = NULL_REF;       // the name's token list
  NodeRef tail = NULL_REF;       // last node appended (in head's list or after post_head)
  NodeRef post_head = NULL_REF;  // suffixed macro: its own token, then the suffix after it
  NodeRef macro_body = NULL_REF;
  int tt = VT_VOID;              // designated type; VT_UNDEFINED stops the walks
  for (;;) {
    const NodeRef t = make_token_node();
    if (tail == NULL_REF) {
      head = t;
    } else {
      set_token_link(tail, t);
    }
    if (tt != VT_UNDEFINED) {
      NodeRef q = NULL_REF;
      tt = designated_type(head, q);
      if (tt >= VT_MACRO) {
        // t names a macro: detach it from the name
        if (tail == NULL_REF) {
          head = NULL_REF;
        } else {
          set_token_link(tail, NULL_REF);
        }
        if (tt == VT_MACRO_SFX) {
          post_head = t;
          tt = VT_UNDEFINED;
          macro_body = value_of(q);
          add_token_ref(macro_body);
        } else {
          const NodeRef args = argument_node(head, argument_node(t, NULL_REF));
          call_macro(value_of(q), args, 0);
          read_token();
          return true;
        }
      }
    }
    read_token();
    tail = t;
    if (cur_cmd() == CMD_OPEN_BRACKET) scan_subscript_in_name();
    if (cur_cmd() < CMD_INTERNAL_VAR || cur_cmd() > CMD_NUMBER_CONST) break;
  }
  if (post_head != NULL_REF) {
    back_token();
    const NodeRef suffix = token_link(post_head);
    set_token_link(post_head, NULL_REF);
    const NodeRef args =
        argument_node(head, argument_node(post_head, argument_node(suffix, NULL_REF)));
    call_macro(macro_body, args, 0);
    drop_token_ref(macro_body);
    read_token();
    return true;
  }
  if (cur_cmd() == my_stop) {
    set_result(VT_TOKENS, head);
    return false;
  }
  const NodeRef p = locate_variable(head);
  if (p != NULL_REF) {
    copy_into_result(p);
  } else {
    report_obliterated(head);
  }
  release_node_list(head);
  return false;
}

// primary ::= primary "[" expression "," expression "]"
// a[b,c] after a numeric primary a: b + a(c - b). Without the comma the bracket is put back.
void scan_mediation() {
  const NodeRef p = push_result_to_node();
  read_token();
  parse_expression();
  if (cur_cmd() != CMD_COMMA) {
    back_bracket_and_expression();
    pop_result_from_node(p);
    return;
  }
  const NodeRef q = push_result_to_node();
  read_token();
  parse_expression();
  if (cur_cmd() != CMD_CLOSE_BRACKET) report_missing_bracket();
  const NodeRef r = push_result_to_node();
  copy_into_result(q);
  apply_binary(r, OP_MINUS);
  apply_binary(p, OP_TIMES);
  apply_binary(q, OP_PLUS);
  read_token();
}

}  // namespace

namespace {

// A capsule (a macro's expression argument, most often) as the whole primary, the commonest
// case, without the general primary's frame: the same steps as its loop and its end take.
// False, with nothing done, when the general primary must run.
inline bool take_capsule_primary() {
  if (cur_cmd() != CMD_VALUE_TOKEN || g_error.arith_overflow_flag ||
      (g_error.interrupt_pending != 0 && g_error.interrupt_allowed))
    return false;
  g_expr_parser.reference_stop = 0;
  copy_into_result(cur_mod());
  read_token();
  if (cur_cmd() == CMD_OPEN_BRACKET && result_type() >= VT_NUM) scan_mediation();
  return true;
}

[[gnu::noinline]] void parse_general_primary();

}  // namespace

// primary ::= number | variable | "(" ... ")" | group | constant | operator primary | ...
void parse_primary() {
  check_stack_room();
  if (!take_capsule_primary()) parse_general_primary();
}

namespace {

void parse_general_primary() {
  const int32_t my_stop = g_expr_parser.reference_stop;
  g_expr_parser.reference_stop = 0;
  bool read_after = true;
  for (bool restart = true; restart;) {
    restart = false;
    read_after = true;
    check_arith();
    if (g_error.interrupt_pending != 0 && g_error.interrupt_allowed) {
      back_token();
      handle_interrupt();
      read_token();
    }
    switch (cur_cmd()) {
      case CMD_OPEN_DELIM: scan_delimited_primary(); break;
      case CMD_GROUP_BEGIN: scan_group_primary(); break;
      case CMD_STRING_CONST: set_result(VT_STR, cur_mod()); break;
      case CMD_NUMBER_CONST:
        scan_numeric_primary();
        read_after = false;
        break;
      case CMD_CONSTANT_OP: apply_constant_op(cur_mod()); break;
      case CMD_TYPE_WORD: case CMD_PREFIX_OP: case CMD_CYCLE: case CMD_SIGN_OP: {
        const int c = cur_mod();
        read_token();
        parse_primary();
        apply_unary(c);
        read_after = false;
        break;
      }
      case CMD_OF_OP: {
        const int c = cur_mod();
        read_token();
        parse_expression();
        if (cur_cmd() != CMD_OF_WORD) {
          report_missing(S_KW_OF);
          set_help({S_PARSER_MISSING_OF_HELP});
          error_after_backup();
        }
        const NodeRef p = push_result_to_node();
        read_token();
        parse_primary();
        apply_binary(p, c);
        read_after = false;
        break;
      }
      case CMD_STRINGIFY: {
        read_token();
        parse_suffix_list();
        const NodeRef list = result_value();
        const StrNum name = print_to_string([list] { display_tokens(list, NULL_REF, 100000, 0); });
        release_node_list(list);
        set_result(VT_STR, name);
        read_after = false;
        break;
      }
      case CMD_INTERNAL_VAR: {
        const int32_t q = cur_mod();
        if (my_stop == CMD_ASSIGN) {
          read_token();
          if (cur_cmd() == CMD_ASSIGN) {
            // the left side of an internal assignment: the assignment sign stays current
            set_result(VT_TOKENS, new_symbol_token(q + SAVED_INTERNAL_BASE));
            read_after = false;
            break;
          }
          back_token();
        }
        set_result(VT_NUM, internal(q));
        break;
      }
      case CMD_VALUE_TOKEN: copy_into_result(cur_mod()); break;
      case CMD_NAME:
        restart = scan_variable_primary(my_stop);
        read_after = false;
        break;
      default:
        report_bad_start(S_PARSER_BAD_PRIMARY);
        restart = true;
        break;
    }
  }
  if (read_after) read_token();
  if (cur_cmd() == CMD_OPEN_BRACKET && result_type() >= VT_NUM) scan_mediation();
}

}  // namespace

// ======================================================================================
// Secondaries, tertiaries, expressions
// ======================================================================================

namespace {

// Calls an operator macro with the stashed left operand `left` and the current result (right
// operand) as two expression arguments; `name` is the operator's symbol.
void call_operator_macro(NodeRef left, NodeRef macro, SymRef name) {
  const NodeRef right = push_result_to_node();
  const NodeRef args = argument_node(left, argument_node(right, NULL_REF));
  call_macro(macro, args, name);
}

// A binary operator just read, with its left operand stashed. A macro operator's macro
// stays referenced until the call is made.
struct PendingOperator {
  NodeRef left;      // the stashed left operand
  int32_t mod;       // the operator's modifier (operation code, or the macro)
  int cmd;           // its command code
  SymRef macro_name; // the symbol it was named by, when it is the macro operator
};

PendingOperator take_operator(int macro_cmd) {
  PendingOperator op{push_result_to_node(), cur_mod(), cur_cmd(), 0};
  if (op.cmd == macro_cmd) {
    op.macro_name = g_tokenizer.token_sym;
    add_token_ref(op.mod);
  }
  return op;
}

// With the right operand in the result: applies the operator, or calls the macro operator
// and reads the first token of its expansion. Returns true for a macro call, after which the
// level must restart.
bool finish_operator(const PendingOperator& op, int macro_cmd) {
  if (op.cmd != macro_cmd) {
    apply_binary(op.left, op.mod);
    return false;
  }
  back_token();
  call_operator_macro(op.left, op.mod, op.macro_name);
  drop_token_ref(op.mod);
  read_token();
  return true;
}

// The operator loop shared by the secondary and tertiary levels: operators are the commands
// first_op..last_op, macro_cmd the macro operator among them, and `operand` scans one
// operand. Returns true when a macro operator was called and the level must restart.
bool operator_loop(int first_op, int last_op, int macro_cmd, void (*operand)()) {
  while (cur_cmd() >= first_op && cur_cmd() <= last_op) {
    const PendingOperator op = take_operator(macro_cmd);
    read_token();
    operand();
    if (finish_operator(op, macro_cmd)) return true;
  }
  return false;
}

}  // namespace

namespace {

inline bool secondary_operator_follows() {
  return cur_cmd() >= CMD_AND_WORD && cur_cmd() <= CMD_S_BINARY_OP;
}
inline bool tertiary_operator_follows() {
  return cur_cmd() >= CMD_SIGN_OP && cur_cmd() <= CMD_T_BINARY_OP;
}
// An expression operator (or a path join); "=" is not one when the expression is the left side
// of an assignment.
inline bool expression_operator_follows(int32_t my_stop) {
  return cur_cmd() >= CMD_OPEN_BRACE && cur_cmd() <= CMD_EQUALS &&
         (cur_cmd() != CMD_EQUALS || my_stop != CMD_ASSIGN);
}

// The rest of each level once its first operand is scanned and an operator of the level
// follows; most operands have none, and the levels then return without this loop's frame.
[[gnu::noinline]] void continue_secondary() {
  while (operator_loop(CMD_AND_WORD, CMD_S_BINARY_OP, CMD_S_MACRO_OP, parse_primary)) {
    if (!can_start_operand(cur_cmd())) report_bad_start(S_PARSER_BAD_SECONDARY);
    parse_primary();
  }
}

[[gnu::noinline]] void continue_tertiary() {
  while (operator_loop(CMD_SIGN_OP, CMD_T_BINARY_OP, CMD_T_MACRO_OP, parse_secondary)) {
    if (!can_start_operand(cur_cmd())) report_bad_start(S_PARSER_BAD_TERTIARY);
    parse_secondary();
    if (result_type() == VT_PEN_PENDING) make_pending_pen_real();
  }
}

[[gnu::noinline]] void continue_expression(int32_t my_stop) {
  for (;;) {
    bool restart = false;
    while (expression_operator_follows(my_stop)) {
      const PendingOperator op = take_operator(CMD_E_MACRO_OP);
      const int d = op.cmd;
      if (d < CMD_AMP || (d == CMD_AMP && (value_type(op.left) == VT_PAIR ||
                                           value_type(op.left) == VT_PATH))) {
        if (!scan_path_expression(op.left, d)) return;
        continue;
      }
      read_token();
      parse_tertiary();
      if (finish_operator(op, CMD_E_MACRO_OP)) {
        restart = true;
        break;
      }
    }
    if (!restart) return;
    if (!can_start_operand(cur_cmd())) report_bad_start(S_PARSER_BAD_EXPRESSION);
    parse_tertiary();
  }
}

}  // namespace

// secondary ::= primary { secondary_op primary }
void parse_secondary() {
  if (!can_start_operand(cur_cmd())) report_bad_start(S_PARSER_BAD_SECONDARY);
  parse_primary();
  if (secondary_operator_follows()) continue_secondary();
}

// tertiary ::= secondary { tertiary_op secondary }
void parse_tertiary() {
  if (!can_start_operand(cur_cmd())) report_bad_start(S_PARSER_BAD_TERTIARY);
  parse_secondary();
  if (result_type() == VT_PEN_PENDING) make_pending_pen_real();
  if (tertiary_operator_follows()) continue_tertiary();
}

// expression ::= tertiary { expression_op tertiary } | path expression
void parse_expression() {
  const int32_t my_stop = g_expr_parser.reference_stop;
  if (!can_start_operand(cur_cmd())) report_bad_start(S_PARSER_BAD_EXPRESSION);
  parse_tertiary();
  if (expression_operator_follows(my_stop)) continue_expression(my_stop);
}

// ======================================================================================
// Suffixes, pairs, conditions
// ======================================================================================

// suffixes ::= { name | number | "[" expression "]" }
void parse_suffix_list() {
  NodeRef head = NULL_REF, tail = NULL_REF;
  for (;;) {
    if (cur_cmd() == CMD_OPEN_BRACKET) {
      read_token();
      parse_expression();
      if (result_type() != VT_NUM) report_bad_subscript();
      if (cur_cmd() != CMD_CLOSE_BRACKET) report_missing_bracket();
      set_current_token(CMD_NUMBER_CONST, result_value(), 0);
    }
    NodeRef p;
    if (cur_cmd() == CMD_NUMBER_CONST) {
      p = make_numeric_token(cur_mod());
    } else if (cur_cmd() == CMD_NAME || cur_cmd() == CMD_INTERNAL_VAR) {
      p = new_symbol_token(g_tokenizer.token_sym);
    } else {
      break;
    }
    if (tail == NULL_REF) {
      head = p;
    } else {
      set_token_link(tail, p);
    }
    tail = p;
    read_token();
  }
  set_result(VT_TOKENS, head);
}

KnownPair require_known_pair() {
  const StrNum help[] = {S_PARSER_COORD_HELP1, S_PARSER_COORD_HELP2, S_PARSER_COORD_HELP3,
                         S_PARSER_COORD_HELP4, S_PARSER_COORD_HELP5};
  if (result_type() != VT_PAIR) {
    show_bad_expression(NULL_REF, S_PARSER_NOT_A_POINT);
    set_help({help[0], help[1], help[2], help[3], help[4]});
    backup_error_read_flush(0);
    return KnownPair{0, 0};
  }
  const NodeRef parts = value_of(result_value());
  const NodeRef xp = parts, yp = parts + 2;
  KnownPair known{0, 0};
  if (value_type(xp) == VT_NUM) {
    known.x = value_of(xp);
  } else {
    show_bad_expression(xp, S_PARSER_POINT_X);
    set_help({help[0], help[1], help[2], help[3], help[4]});
    backup_error_then_read();
    release_value(xp);
  }
  if (value_type(yp) == VT_NUM) {
    known.y = value_of(yp);
  } else {
    show_bad_expression(yp, S_PARSER_POINT_Y);
    set_help({help[0], help[1], help[2], help[3], help[4]});
    backup_error_then_read();
    release_value(yp);
  }
  flush_result(0);
  return known;
}

// condition ::= expression, of type boolean
void parse_condition() {
  read_token();
  parse_expression();
  if (result_type() != VT_BOOL) {
    show_bad_expression(NULL_REF, S_PARSER_BAD_CONDITION);
    set_help({S_PARSER_CONDITION_HELP1, S_PARSER_CONDITION_HELP2});
    backup_error_read_flush(BOOL_FALSE);
    set_result_type(VT_BOOL);
  }
}

}  // namespace zv

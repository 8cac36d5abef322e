#include "statements/statements.h"

#include "arith/elementary.h"
#include "base/internal_table.h"
#include "expr/equations.h"
#include "expr/expr_parser.h"
#include "expr/linear_deps.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "input/command_codes.h"
#include "input/command_names.h"
#include "input/file_names.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "memory/node_alloc.h"
#include "output/ship_out.h"
#include "pool_strings.h"
#include "statements/metric_statements.h"
#include "statements/picture_statements.h"
#include "statements/ship_statements.h"
#include "statements/window_statements.h"
#include "text/error_report.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

namespace {

void equation_statement();
void assignment_statement();

}  // namespace

StatementsState g_statements;

void init_statements() { g_statements.long_help_given = false; }

namespace {

constexpr Fix16 TRACE_OPERATIONS = 2 * FIX_ONE;  // command tracing above this shows equations

inline bool tracing_commands() { return internal(INT_TRACE_COMMANDS) > 0; }
inline bool tracing_equations_too() { return internal(INT_TRACE_COMMANDS) > TRACE_OPERATIONS; }

// The undefined type of the kind of value node p: what an assignment empties it to.
int undefined_type_of(NodeRef p) {
  switch (value_type(p)) {
    case VT_UNDEFINED:
    case VT_VOID:
      return VT_UNDEFINED;
    case VT_BOOL:
    case VT_BOOL_UNK:
      return VT_BOOL_UNK;
    case VT_STR:
    case VT_STR_UNK:
      return VT_STR_UNK;
    case VT_PEN:
    case VT_PEN_UNK:
    case VT_PEN_PENDING:
      return VT_PEN_UNK;
    case VT_PATH:
    case VT_PATH_UNK:
      return VT_PATH_UNK;
    case VT_PIC:
    case VT_PIC_UNK:
      return VT_PIC_UNK;
    case VT_XFORM:
    case VT_PAIR:
    case VT_NUM_UNK:
      return value_type(p);
    default:  // the known and unknown numerics
      return VT_NUM_UNK;
  }
}

// ================================================================================================
// Equations and assignments
// ================================================================================================

// "{(left)=(right)}" for command tracing above 2.
[[gnu::cold]] void trace_equation(NodeRef lhs) {
  open_diagnostic();
  emit_on_fresh_line('{');
  emit_char('(');
  display_value(lhs, 0);
  emit_char(')');
  emit_char('=');
  emit_char('(');
  display_value(NULL_REF, 0);
  emit_char(')');
  emit_char('}');
  close_diagnostic(false);
}

// "{target:=value}" for command tracing above 2; the target is an internal quantity's name or a
// variable's token list.
[[gnu::cold]] void trace_assignment(NodeRef lhs) {
  open_diagnostic();
  emit_on_fresh_line('{');
  int32_t slot = token_node_symbol(lhs);
  if (slot > SYMBOL_COUNT)
    emit_string(g_internal_table.name[slot - SYMBOL_COUNT]);
  else
    display_tokens(lhs, NULL_REF, 1000, 0);
  emit_string(S_KW_ASSIGN);
  display_value(NULL_REF, 0);
  emit_char('}');
  close_diagnostic(false);
}

// The internal quantity behind reference lhs receives the result.
void assign_internal(NodeRef lhs) {
  int k = token_node_symbol(lhs) - SYMBOL_COUNT;
  if (g_result.result_type == VT_NUM) {
    set_internal(k, g_result.result_value);
    return;
  }
  show_bad_expression(NULL_REF, S_STMT_INTERNAL_KNOWN);
  emit_string(g_internal_table.name[k]);
  set_help({S_STMT_INTERNAL_H1, S_STMT_INTERNAL_H2});
  backup_error_then_read();
}

// The variable named by lhs is emptied and equated to the result: an assignment is an equation
// with a freshly emptied variable (the right side was computed before it was emptied).
void assign_variable(NodeRef lhs) {
  NodeRef p = locate_variable(lhs);
  if (p == NULL_REF) {
    start_error_message(S_STMT_OBLITERATED);
    display_tokens(lhs, NULL_REF, 1000, 0);
    set_help({S_STMT_OBLIT_H1, S_STMT_OBLIT_H2, S_STMT_OBLIT_H3, S_STMT_OBLIT_H4,
              S_STMT_OBLIT_H5});
    backup_error_then_read();
    return;
  }
  NodeRef value = push_result_to_node();
  int t = undefined_type_of(p);
  release_value(p);
  set_value_type(p, t);
  set_value(p, NULL_REF);
  copy_into_result(p);
  NodeRef left = push_result_to_node();
  pop_result_from_node(value);
  equate_values(left);
}

// right_side ::= expression [ ( "=" | ":=" ) right_side ]
// After "=" or ":=": the expression on the right, then the rest of the chain when another "="
// or ":=" follows it.
void scan_right_side() {
  get_expanded_token();
  stop_reference_at(CMD_ASSIGN);
  parse_expression();
  if (cur_cmd() == CMD_EQUALS)
    equation_statement();
  else if (cur_cmd() == CMD_ASSIGN)
    assignment_statement();
}

// equation ::= expression "=" right_side
// Entered with the left side in the result register and "=" current.
void equation_statement() {
  NodeRef lhs = push_result_to_node();
  scan_right_side();
  if (tracing_equations_too()) trace_equation(lhs);
  if (g_result.result_type == VT_PATH_UNK && value_type(lhs) == VT_PAIR) {
    // The pair goes to the right, where equate_values turns it into a one-knot path.
    NodeRef p = push_result_to_node();
    pop_result_from_node(lhs);
    lhs = p;
  }
  equate_values(lhs);
}

// assignment ::= variable ":=" right_side
// Entered with the left side in the result register and ":=" current.
void assignment_statement() {
  if (g_result.result_type != VT_TOKENS) {
    show_bad_expression(NULL_REF, S_STMT_ASSIGN_AS_EQ);
    set_help({S_STMT_ASSIGN_H1, S_STMT_ASSIGN_H2});
    report_error();
    equation_statement();
    return;
  }
  NodeRef lhs = g_result.result_value;
  set_result_type(VT_VOID);
  scan_right_side();
  if (tracing_equations_too()) trace_assignment(lhs);
  if (token_node_symbol(lhs) > SYMBOL_COUNT)
    assign_internal(lhs);
  else
    assign_variable(lhs);
  release_token_list(lhs);
}

// ================================================================================================
// Commands on symbols and variables
// ================================================================================================

// numeric, string, boolean, path, pen, picture, transform, pair: each declared variable (a name
// with attributes and [] for collective subscripts) loses its old value and gets the unknown
// kind of the type (pair, transform and numeric are their own unknown kinds).
void type_declaration() {
  const int t = cur_mod() >= VT_XFORM ? cur_mod() : cur_mod() + 1;
  do {
    NodeRef pattern = read_declared_variable();
    SymRef sym = token_node_symbol(pattern);
    if (sym_base_cmd(sym) == CMD_NAME && sym_mod(sym) != NULL_REF)
      release_matching(sym_mod(sym), token_link(pattern), false);
    NodeRef q = locate_variable(pattern);
    if (q != NULL_REF) {
      set_value_type(q, t);
      set_value(q, NULL_REF);
    } else {
      start_error_message(S_STMT_DECL_CONFLICT);
      set_help({S_STMT_DECL_H1, S_STMT_DECL_H2});
      backup_error_then_read();
    }
    release_token_list(pattern);
    if (cur_cmd() < CMD_COMMA) {
      start_error_message(S_STMT_BAD_SUFFIX);
      set_help({S_STMT_SUFFIX_H1, S_STMT_SUFFIX_H2,
                cur_cmd() == CMD_NUMBER_CONST ? S_STMT_SUFFIX_H3N : S_STMT_SUFFIX_H3,
                S_STMT_SUFFIX_H4, S_STMT_SUFFIX_H5});
      backup_error_then_read();
      skip_raw_tokens(CMD_COMMA);
    }
  } while (cur_cmd() == CMD_COMMA);
}

// save a, b, ...: each symbol's meaning is kept for the end of the current group.
void save_statement() {
  do {
    SymRef s = take_symbol_token();
    save_symbol(s);
    get_expanded_token();
  } while (cur_cmd() == CMD_COMMA);
}

// locally q := value: the internal quantity q gets its old value back at the end of the group;
// the rest is an ordinary statement.
void locally_statement() {
  get_expanded_token();
  if (cur_cmd() != CMD_INTERNAL_VAR) {
    start_error_message(S_STMT_NOT_INTERNAL);
    if (cur_sym() == 0)
      emit_string(S_STMT_A_VALUE);
    else
      emit_string(sym_text(cur_sym()));
    set_help({S_STMT_NOT_INTERNAL_H});
    error_after_backup();
  } else {
    push_internal_save(cur_mod());
    back_token();
  }
  execute_statement();
  // A value the rest left for an enclosing group does not become the group's value (the
  // command makes it void), so it is released here instead of being lost.
  flush_result(0);
}

// let l = r: l takes r's meaning (a macro gains a reference).
void let_statement() {
  SymRef l = take_symbol_token();
  get_expanded_token();
  if (cur_cmd() != CMD_EQUALS && cur_cmd() != CMD_ASSIGN) {
    report_missing('=');
    set_help({S_STMT_LET_H1, S_STMT_LET_H2, S_STMT_LET_H3});
    error_after_backup();
  }
  take_symbol_token();
  const CmdCode c = cur_cmd();
  if (c == CMD_MACRO || c == CMD_T_MACRO_OP || c == CMD_E_MACRO_OP || c == CMD_S_MACRO_OP)
    add_token_ref(cur_mod());
  const ModCode m = cur_mod();
  clear_symbol_meaning(l, false);
  set_sym_cmd(l, c);
  set_sym_mod(l, c == CMD_NAME ? NULL_REF : m);
  get_expanded_token();
}

// declare_internal a, b, ...: new internal quantities, each starting at 0.
void declare_internal_statement() {
  do {
    if (g_internal_table.count >= MAX_INTERNALS) raise_capacity(S_STMT_INTERNALS, MAX_INTERNALS);
    SymRef s = take_symbol_token_cleared();
    const int k = declare_internal(sym_text(s));
    set_sym_cmd(s, CMD_INTERNAL_VAR);
    set_sym_mod(s, k);
    get_expanded_token();
  } while (cur_cmd() == CMD_COMMA);
}

// delimiters l r: l opens and r closes a pair of delimiters.
void delimiters_statement() {
  SymRef l = take_symbol_token_cleared();
  SymRef r = take_symbol_token_cleared();
  set_sym_cmd(l, CMD_OPEN_DELIM);
  set_sym_mod(l, r);
  set_sym_cmd(r, CMD_CLOSE_DELIM);
  set_sym_mod(r, l);
  get_expanded_token();
}

// batch_mode, nonstop_mode, scroll_mode, errorstop_mode.
void mode_statement() {
  end_line();
  set_interaction_mode(cur_mod());
  set_selector(g_error.interaction_mode == INTERACT_BATCH ? OUT_NONE : OUT_TERMINAL);
  if (g_file_names.log_opened) set_selector(g_print.selector + OUT_LOG);
  get_expanded_token();
}

// at_job_start s: s becomes the token read first in every later job of a memory image.
void job_start_statement() {
  set_start_token(take_symbol_token());
  get_expanded_token();
}

// random_seed := value. The seed is the value's Fix16 word itself.
void random_seed_statement() {
  get_expanded_token();
  if (cur_cmd() != CMD_ASSIGN) {
    report_missing(S_KW_ASSIGN);
    set_help({S_STMT_SEED_H});
    error_after_backup();
  }
  get_expanded_token();
  parse_expression();
  if (g_result.result_type != VT_NUM) {
    show_bad_expression(NULL_REF, S_STMT_SEED_UNKNOWN);
    set_help({S_STMT_SEED_H1, S_STMT_SEED_H2});
    backup_error_read_flush(0);
    return;
  }
  seed_random_pool(g_result.result_value);
}

// message s, error_message s, error_help s.
void message_statement() {
  const int m = cur_mod();
  get_expanded_token();
  parse_expression();
  if (g_result.result_type != VT_STR) {
    show_bad_expression(NULL_REF, S_STMT_NOT_STRING);
    set_help({S_STMT_NOT_STRING_H});
    backup_error_then_read();
  } else if (m == MESSAGE_PLAIN) {
    emit_on_fresh_line(S_TEXT_EMPTY);
    emit_string(g_result.result_value);
  } else if (m == MESSAGE_ERROR) {
    start_error_message(S_TEXT_EMPTY);
    emit_string(g_result.result_value);
    if (g_error.custom_help_text != 0) {
      use_custom_help(true);
    } else if (g_statements.long_help_given) {
      set_help({S_STMT_ERRMSG_AGAIN});
    } else {
      if (g_error.interaction_mode < INTERACT_ERRORSTOP) g_statements.long_help_given = true;
      set_help({S_STMT_ERRMSG_H1, S_STMT_ERRMSG_H2, S_STMT_ERRMSG_H3, S_STMT_ERRMSG_H4});
    }
    backup_error_then_read();
    use_custom_help(false);
  } else {
    set_custom_help(result_value());
  }
  flush_result(0);
}

// ================================================================================================
// The show commands
// ================================================================================================

// One token, as the show commands print it: a symbol with its meaning, or a constant.
void show_current_token() {
  emit_on_fresh_line(S_STMT_SHOW_MARK);
  if (cur_sym() == 0) {
    if (cur_cmd() == CMD_NUMBER_CONST) {
      emit_fix16(cur_mod());
    } else if (cur_cmd() == CMD_VALUE_TOKEN) {
      emit_char('(');
      display_value(cur_mod(), 0);
      emit_char(')');
    } else {
      emit_char('"');
      emit_string(cur_mod());
      emit_char('"');
      release_string_ref(cur_mod());
    }
    return;
  }
  emit_string(sym_text(cur_sym()));
  emit_char('=');
  if (sym_cmd(cur_sym()) >= OUTER_TAG) emit_string(S_STMT_OUTER_MARK);
  display_command(cur_cmd(), cur_mod());
  if (cur_cmd() == CMD_MACRO) {
    end_line();
    display_macro(cur_mod(), NULL_REF, 100000);
  }
}

// Every value below variable node p, self node first, then the collective subscript node, the
// attributes and the subscripted elements.
void show_variable_tree(NodeRef p) {
  const int t = value_type(p);
  if (t == VT_COMPOUND) {
    NodeRef q = attr_head(p);
    do {
      show_variable_tree(q);
      q = value_link(q);
    } while (q != TEMP_VALUE_LOC);
    for (q = subscript_head(p); name_kind(q) == NK_SUBSCRIPT; q = value_link(q))
      show_variable_tree(q);
  } else if (t >= VT_MACRO) {
    emit_on_fresh_line(S_TEXT_EMPTY);
    display_variable_name(p);
    if (t > VT_MACRO) emit_string(S_KW_SUFFIX_PARAM);
    emit_string(S_STMT_MACRO_LABEL);
    const int width = g_print.max_line_width;
    const int32_t limit =
        g_print.log_column >= width - 20 ? 5 : width - g_print.log_column - 15;
    display_macro(value_of(p), NULL_REF, limit);
  } else if (t != VT_UNDEFINED) {
    emit_on_fresh_line(S_TEXT_EMPTY);
    display_variable_name(p);
    emit_char('=');
    display_value(p, 0);
  }
}

void show_tokens() {
  do {
    get_next_token();
    show_current_token();
    get_expanded_token();
  } while (cur_cmd() == CMD_COMMA);
}

void show_stats() {
  emit_on_fresh_line(S_STMT_STATS_MEMORY);
  emit_integer(g_node_alloc.low_words_used);
  emit_char('&');
  emit_integer(g_node_alloc.high_words_used);
  emit_string(S_STMT_STATS_OPEN);
  emit_integer(g_node_alloc.high_bottom - g_node_alloc.low_top - 1);
  emit_string(S_STMT_STATS_CLOSE);
  end_line();
  emit_on_fresh_line(S_STMT_STATS_STRINGS);
  emit_integer(g_pool.string_count - g_pool.run_first_string);
  emit_char('&');
  emit_integer(g_pool.pool_used - g_pool.run_first_char);
  emit_string(S_STMT_STATS_OPEN);
  emit_integer(MAX_STRINGS - g_pool.string_count_high);
  emit_char('&');
  emit_integer(g_pool.pool_capacity - g_pool.pool_used_high);
  emit_string(S_STMT_STATS_CLOSE);
  end_line();
  get_expanded_token();
}

void show_expressions() {
  do {
    get_expanded_token();
    parse_expression();
    emit_on_fresh_line(S_STMT_SHOW_VALUE);
    display_value(NULL_REF, 2);
    flush_result(0);
  } while (cur_cmd() == CMD_COMMA);
}

void show_variables() {
  do {
    get_next_token();
    if (cur_sym() > 0 && cur_sym() <= SYMBOL_COUNT && cur_cmd() == CMD_NAME &&
        cur_mod() != NULL_REF)
      show_variable_tree(cur_mod());
    else
      show_current_token();
    get_expanded_token();
  } while (cur_cmd() == CMD_COMMA);
}

// Every traceable dependent variable with its linear form, in the order of the dependent chain.
void show_dependencies() {
  NodeRef p = value_link(DEP_CHAIN_HEAD);
  while (p != DEP_CHAIN_HEAD) {
    if (is_traceable(p)) {
      emit_on_fresh_line(S_TEXT_EMPTY);
      display_variable_name(p);
      if (value_type(p) == VT_NUM_DEP)
        emit_char('=');
      else
        emit_string(S_VAL_EQUALS_SPACED);
      display_linear_form(dep_list(p), value_type(p));
    }
    p = dep_next(final_term_of(dep_list(p)));
  }
  get_expanded_token();
}

// show_command ::= ( show_token | show_stats | show | show_var | show_deps ) list
void show_statement() {
  switch (cur_mod()) {
    case SHOW_TOKEN: show_tokens(); break;
    case SHOW_STATS: show_stats(); break;
    case SHOW_EXPR: show_expressions(); break;
    case SHOW_VAR: show_variables(); break;
    default: show_dependencies(); break;
  }
  if (internal(INT_STOP_AFTER_SHOW) > 0) {
    start_error_message(S_STMT_SHOWN);
    if (g_error.interaction_mode < INTERACT_ERRORSTOP) {
      set_help({});
      discount_error();
    } else {
      set_help({S_STMT_SHOWN_H});
    }
    if (cur_cmd() == CMD_SEMICOLON)
      report_error();
    else
      backup_error_then_read();
  }
}

// ================================================================================================
// One statement
// ================================================================================================

// A string result standing alone: shown when titles are traced, and sent to the glyph file as a
// title special when proof_level is positive.
void title_statement() {
  if (internal(INT_TRACE_TITLES) > 0) {
    emit_on_fresh_line(S_TEXT_EMPTY);
    emit_string(g_result.result_value);
    flush_terminal();
  }
  if (internal(INT_PROOF_LEVEL) > 0) title_special(g_result.result_value);
}

// statement ::= equation | assignment | title | expression (the value of a group)
// Codes 31..43: an equation, an assignment, a title, or the value of a group.
void expression_statement() {
  stop_reference_at(CMD_ASSIGN);
  parse_expression();
  if (cur_cmd() >= CMD_GROUP_END) return;  // the value of the enclosing group
  if (cur_cmd() == CMD_EQUALS) {
    equation_statement();
  } else if (cur_cmd() == CMD_ASSIGN) {
    assignment_statement();
  } else if (g_result.result_type == VT_STR) {
    title_statement();
  } else if (g_result.result_type != VT_VOID) {
    show_bad_expression(NULL_REF, S_STMT_ISOLATED);
    set_help({S_STMT_ISOLATED_H1, S_STMT_ISOLATED_H2, S_STMT_ISOLATED_H3});
    backup_error_then_read();
  }
  flush_result(0);
  set_result_type(VT_VOID);
}

// statement ::= command ..., dispatched by its command code
// Codes 11..30: the commands.
void command_statement() {
  if (tracing_commands()) display_command_trace(cur_cmd(), cur_mod());
  switch (cur_cmd()) {
    case CMD_TYPE_WORD: type_declaration(); break;
    case CMD_DEFINE: define_statement(); break;
    case CMD_SAVE: save_statement(); break;
    case CMD_INTERIM: locally_statement(); break;
    case CMD_LET: let_statement(); break;
    case CMD_DECLARE_INTERNAL: declare_internal_statement(); break;
    case CMD_PROTECT: do_protection(); break;
    case CMD_SHOW: show_statement(); break;
    case CMD_MODE: mode_statement(); break;
    case CMD_SEED: random_seed_statement(); break;
    case CMD_MESSAGE: message_statement(); break;
    case CMD_JOB_START_TOKEN: job_start_statement(); break;
    case CMD_DELIMITERS: delimiters_statement(); break;
    case CMD_ADD_TO: add_to_statement(); break;
    case CMD_CULL: cull_statement(); break;
    case CMD_SHIP: ship_statement(); break;
    case CMD_DISPLAY: display_statement(); break;
    case CMD_OPEN_WINDOW: open_window_statement(); break;
    case CMD_SPECIAL: special_statement(); break;
    case CMD_METRIC: metric_statement(); break;
    default: break;  // codes 11..30 are all listed above
  }
  set_result_type(VT_VOID);
}

}  // namespace

// Reads raw tokens, dropping the reference of every string constant, until one whose command
// is at least `stop`; the scanner is in the discarding state meanwhile.
void skip_raw_tokens(CmdCode stop) {
  set_scanner_state(SCAN_DISCARDING);
  do {
    get_next_token();
    if (cur_cmd() == CMD_STRING_CONST) release_string_ref(cur_mod());
  } while (cur_cmd() < stop);
  set_scanner_state(SCAN_NORMAL);
}

// statement ::= [ expression_statement | command_statement ] ( ";" | endgroup | end | dump )
void execute_statement() {
  check_stack_room();
  set_result_type(VT_VOID);
  get_expanded_token();
  if (cur_cmd() > CMD_SIGN_OP) {
    if (cur_cmd() < CMD_SEMICOLON) {
      start_error_message(S_STMT_BAD_START);
      display_command(cur_cmd(), cur_mod());
      set_help({S_STMT_BAD_START_H1, S_STMT_BAD_START_H2, S_STMT_BAD_START_H3,
                S_STMT_BAD_START_H4, S_STMT_BAD_START_H5});
      error_after_backup();
      get_expanded_token();
    }
  } else if (cur_cmd() > CMD_TYPE_WORD) {
    expression_statement();
  } else {
    command_statement();
  }
  if (cur_cmd() < CMD_SEMICOLON) {
    start_error_message(S_STMT_EXTRA_TOKENS);
    set_help({S_STMT_EXTRA_H1, S_STMT_EXTRA_H2, S_STMT_EXTRA_H3, S_STMT_EXTRA_H4,
              S_STMT_EXTRA_H5, S_STMT_EXTRA_H6});
    error_after_backup();
    skip_raw_tokens(CMD_SEMICOLON);
  }
  reset_error_streak();
}

int run_statements() {
  do {
    execute_statement();
    if (cur_cmd() == CMD_GROUP_END) {
      start_error_message(S_STMT_EXTRA_GROUP_END);
      set_help({S_STMT_GROUP_END_H1, S_STMT_GROUP_END_H2});
      error_then_flush(0);
    }
  } while (cur_cmd() != CMD_STOP_WORD);
  return cur_mod();
}

}  // namespace zv

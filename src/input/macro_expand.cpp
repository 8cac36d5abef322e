#include "input/macro_expand.h"

#include "base/capacities.h"
#include "base/internal_table.h"
#include "expr/expr_parser.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "input/command_codes.h"
#include "input/command_names.h"
#include "input/cond_loops.h"
#include "input/file_names.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

namespace {

void collect_text_argument(SymRef l, SymRef r);

}  // namespace

// How a definition is read.
//
// A definition is turned into a MacroBody (see the header) in three steps: the header
// (parameters in delimiter groups, then at most one undelimited parameter) produces one node per
// delimited parameter and a kind node; every parameter symbol is entered in a substitution list
// (two-word nodes: word 0 second_half = the symbol, word 1 first_half = its parameter code);
// then scan_body copies raw tokens up to the balancing end keyword, replacing each listed
// symbol by its code. Replaced symbols are given the do-nothing command while the body is
// copied, so a parameter named like an end keyword cannot end the body.
//
// A call reverses this: call_macro reads one argument per parameter node, then the undelimited
// one, and pushes the body as a TL_MACRO level whose parameter base is the first argument's
// slot on the parameter stack. The tokenizer turns each parameter code back into its argument:
// an expression argument becomes a capsule token, a suffix or text argument a TL_PARAMETER
// level replaying its token list.
//
// Every body carries a reference count (extra references in the first node): the symbol or
// variable holding the macro owns one, each active expansion another, so redefining a macro
// while it runs is safe.
//
// Nesting. An expansion that reads an expression (a macro's arguments, a condition, exit_if, a
// loop header, scan_string) reads it through get_expanded_token, which may start another
// expansion before the first one is over. When a macro or loop body keeps supplying such a
// construct in tail position ("macro r = if r endmacro", "forever: exit_if true endfor"), the
// finished input levels are popped as fast as new ones come, so the input stack never fills,
// but the nesting of C++ frames grows without bound. Every expand_command and call_macro frame
// therefore counts itself in expand_depth; beyond EXPANSION_DEPTH the capacity error ends the
// job before the machine stack runs out.

MacroExpandState g_macro_expand;

void init_macro_expand() { g_macro_expand.expand_depth = 0; }

namespace {

// One level of expansion nesting for the lifetime of the object (balanced on every exit,
// including the unwinding of end_job).
class ExpansionNesting {
 public:
  ExpansionNesting() {
    if (g_macro_expand.expand_depth >= EXPANSION_DEPTH)
      raise_capacity(S_MAC_EXPANSION_DEPTH, EXPANSION_DEPTH);
    ++g_macro_expand.expand_depth;
  }
  ~ExpansionNesting() { --g_macro_expand.expand_depth; }
  ExpansionNesting(const ExpansionNesting&) = delete;
  ExpansionNesting& operator=(const ExpansionNesting&) = delete;
};

constexpr int32_t SUBST_NODE_SIZE = 2;

TokenizerState& tok() { return g_tokenizer; }

// Appends a one-word node holding s after p; returns it.
NodeRef append_symbol_node(NodeRef p, int32_t s) {
  NodeRef q = new_symbol_token(s);
  set_token_link(p, q);
  return q;
}

// The parameter code substituted for symbol s, or 0 when s is not a parameter.
int32_t substitution_for(NodeRef subst, SymRef s) {
  for (NodeRef q = subst; q != NULL_REF; q = read_first_half(q))
    if (read_second_half(q) == s) return read_first_half(q + 1);
  return 0;
}

// "=" or ":=" must follow a definition's header.
void require_equals() {
  if (tok().token_cmd == CMD_EQUALS || tok().token_cmd == CMD_ASSIGN) return;
  report_missing('=');
  set_help({S_MAC_EQUALS_HELP1, S_MAC_EQUALS_HELP2, S_MAC_EQUALS_HELP3, S_MAC_EQUALS_HELP4,
            S_MAC_EQUALS_HELP5});
  error_after_backup();
}

// The argument now in the result register, as the parameter stack holds it: a token list as
// it is, any other value stashed in a value node.
NodeRef take_argument() {
  if (g_result.result_type == VT_TOKENS) {
    NodeRef p = g_result.result_value;
    set_result(VT_VOID, 0);
    return p;
  }
  return push_result_to_node();
}

void trace_argument(NodeRef arg, int32_t k, int32_t kind) {
  if (internal(INT_TRACE_MACROS) <= 0) return;
  open_diagnostic();
  display_macro_argument(arg, k, kind);
  close_diagnostic(false);
}

// State of one call while its arguments are collected.
struct CallArgs {
  NodeRef head;   // the argument list (one-word nodes, second_half = argument)
  NodeRef tail;   // its last node
  int32_t count;  // arguments in it
  SymRef name;    // the macro's symbol (0 for a variable macro)
};

void append_argument(CallArgs& a, NodeRef arg, int32_t kind) {
  NodeRef p = new_symbol_token(arg);
  trace_argument(arg, a.count, kind);
  if (a.head == NULL_REF)
    a.head = p;
  else
    set_token_link(a.tail, p);
  a.tail = p;
  ++a.count;
}

// The macro trace of a call: the name (a suffixed variable macro marked by @#), the body and
// the arguments supplied by the caller.
[[gnu::cold]] void trace_call(NodeRef body, const CallArgs& a) {
  open_diagnostic();
  end_line();
  display_macro_name(a.head, a.name);
  if (a.count == 3) emit_string(S_KW_SUFFIX_PARAM);
  display_macro(body, NULL_REF, TEXT_TRACE_LIMIT);
  int32_t k = 0;
  for (NodeRef p = a.head; p != NULL_REF; p = token_link(p), ++k)
    display_macro_argument(read_second_half(p), k, MACRO_KIND_NONE);
  close_diagnostic(false);
}

// arguments ::= { "(" argument { "," argument } ")" }
// Delimited arguments, one per parameter node from r on; returns the kind node.
NodeRef collect_delimited_arguments(NodeRef r, CallArgs& a) {
  SymRef l_delim = 0, r_delim = 0;
  tok().token_cmd = CMD_SEMICOLON;  // anything but a comma
  for (; read_second_half(r) >= EXPR_PARAM_BASE; r = token_link(r)) {
    const int32_t code = read_second_half(r);
    bool have_argument = false;
    if (tok().token_cmd != CMD_COMMA) {
      get_expanded_token();
      if (tok().token_cmd != CMD_OPEN_DELIM) {
        start_error_message(S_MAC_MISSING_ARG);
        display_macro_name(a.head, a.name);
        set_help({S_MAC_MISSING_ARG_HELP1, S_MAC_MISSING_ARG_HELP2, S_MAC_MISSING_ARG_HELP3});
        error_after_backup();
        if (code >= SUFFIX_PARAM_BASE) {
          set_result(VT_TOKENS, NULL_REF);
        } else {
          set_result(VT_NUM, 0);
        }
        tok().token_cmd = CMD_CLOSE_DELIM;  // as if the group had been closed
        have_argument = true;
      } else {
        l_delim = tok().token_sym;
        r_delim = tok().token_mod;
      }
    }
    if (!have_argument) {
      if (code >= TEXT_PARAM_BASE) {
        collect_text_argument(l_delim, r_delim);
      } else {
        get_expanded_token();
        if (code >= SUFFIX_PARAM_BASE)
          parse_suffix_list();
        else
          parse_expression();
      }
      if (tok().token_cmd != CMD_COMMA &&
          (tok().token_cmd != CMD_CLOSE_DELIM || tok().token_mod != l_delim)) {
        if (read_second_half(token_link(r)) >= EXPR_PARAM_BASE) {
          report_missing(',');
          set_help({S_MAC_COMMA_HELP1, S_MAC_COMMA_HELP2, S_MAC_COMMA_HELP3});
          error_after_backup();
          tok().token_cmd = CMD_COMMA;
        } else {
          report_missing(sym_text(r_delim));
          set_help({S_MAC_DELIM_HELP1, S_MAC_DELIM_HELP2});
          error_after_backup();
        }
      }
    }
    append_argument(a, take_argument(), code);
  }
  if (tok().token_cmd == CMD_COMMA) {
    start_error_message(S_MAC_TOO_MANY);
    display_macro_name(a.head, a.name);
    emit_string(S_MAC_TOO_MANY_END);
    emit_string(sym_text(r_delim));
    set_help({S_MAC_TOO_MANY_HELP1, S_MAC_TOO_MANY_HELP2, S_MAC_TOO_MANY_HELP3});
    report_error();
  }
  return r;
}

// suffix_argument ::= suffixes | "(" suffixes ")"
// A suffix argument, optionally in a delimiter pair, starting at the current token.
void scan_undelimited_suffix() {
  SymRef l_delim = 0, r_delim = 0;
  if (tok().token_cmd == CMD_OPEN_DELIM) {
    l_delim = tok().token_sym;
    r_delim = tok().token_mod;
    get_expanded_token();
  }
  parse_suffix_list();
  if (l_delim != 0) {
    if (tok().token_cmd != CMD_CLOSE_DELIM || tok().token_mod != l_delim) {
      report_missing(sym_text(r_delim));
      set_help({S_MAC_DELIM_HELP1, S_MAC_DELIM_HELP2});
      error_after_backup();
    }
    get_expanded_token();
  }
}

// argument ::= primary | secondary | tertiary | expression [ of primary ] | suffixes | text
// The undelimited argument of a macro of kind `kind` (1..7).
void collect_undelimited_argument(int32_t kind, CallArgs& a) {
  if (kind < MACRO_KIND_TEXT) {
    get_expanded_token();
    if (kind != MACRO_KIND_SUFFIX &&
        (tok().token_cmd == CMD_EQUALS || tok().token_cmd == CMD_ASSIGN))
      get_expanded_token();
  }
  switch (kind) {
    case MACRO_KIND_PRIMARY: parse_primary(); break;
    case MACRO_KIND_SECONDARY: parse_secondary(); break;
    case MACRO_KIND_TERTIARY: parse_tertiary(); break;
    case MACRO_KIND_EXPR: parse_expression(); break;
    case MACRO_KIND_EXPR_OF:
      parse_expression();
      append_argument(a, push_result_to_node(), MACRO_KIND_NONE);
      if (tok().token_cmd != CMD_OF_WORD) {
        report_missing(S_KW_OF);
        emit_string(S_MAC_FOR);
        display_macro_name(a.head, a.name);
        set_help({S_MAC_OF_HELP});
        error_after_backup();
      }
      get_expanded_token();
      parse_primary();
      break;
    case MACRO_KIND_SUFFIX: scan_undelimited_suffix(); break;
    default: collect_text_argument(0, 0); break;
  }
  back_token();
  append_argument(a, take_argument(), kind);
}

// scan_string: the string's characters become a one-line input level of their own.
void read_string_as_line(StrNum s) {
  begin_file_level();
  set_level_name(NAME_STRING);
  set_line_limit(store_string_line(s));
  set_read_pos(g_input_stack.cur.level_start);
}

// scan_string_command ::= scan_string primary, of type string
void scan_string_command() {
  get_expanded_token();
  parse_primary();
  if (g_result.result_type != VT_STR) {
    show_bad_expression(NULL_REF, S_MAC_NOT_STRING);
    set_help({S_MAC_NOT_STRING_HELP1, S_MAC_NOT_STRING_HELP2});
    // The token after the value is put back and stays there, so nothing is lost.
    error_after_backup();
    flush_result(0);
    return;
  }
  back_token();
  if (string_length(g_result.result_value) > 0) read_string_as_line(g_result.result_value);
  flush_result(0);
}

// expand_after: the token after the next one is expanded first, then the next one is read.
void expand_after_command() {
  get_next_token();
  NodeRef p = make_token_node();
  get_next_token();
  if (tok().token_cmd <= CMD_MACRO)
    expand_command();
  else
    back_token();
  begin_token_level(p, TL_PUSHED_BACK);
}

// header ::= { "(" kind symbol { "," symbol } ")" } [ kind symbol ]
// The header of a definition after its name: delimited parameter groups, then an optional
// undelimited parameter. Appends parameter nodes and the kind node after q; returns the kind
// node. k counts parameters from `first`.
NodeRef scan_parameters(NodeRef q, NodeRef& subst, int32_t first) {
  int32_t k = first;
  while (tok().token_cmd == CMD_OPEN_DELIM) {
    const SymRef l_delim = tok().token_sym;
    const SymRef r_delim = tok().token_mod;
    get_next_token();
    int32_t base = EXPR_PARAM_BASE;
    if (tok().token_cmd == CMD_PARAM_KIND && tok().token_mod >= EXPR_PARAM_BASE) {
      base = tok().token_mod;
    } else {
      start_error_message(S_MAC_NO_PARAM_TYPE);
      set_help({S_MAC_NO_PARAM_TYPE_HELP});
      error_after_backup();
    }
    do {
      q = append_symbol_node(q, base + k);
      const SymRef s = take_symbol_token();
      check_param_room(k);
      subst = add_substitution(subst, s, base + k);
      ++k;
      get_next_token();
    } while (tok().token_cmd == CMD_COMMA);
    expect_delimiter_match(l_delim, r_delim);
    get_next_token();
  }
  int32_t kind = MACRO_KIND_NONE;
  if (tok().token_cmd == CMD_PARAM_KIND) {
    int32_t code;
    const int32_t m = tok().token_mod;
    if (m < EXPR_PARAM_BASE) {
      kind = m;
      code = EXPR_PARAM_BASE + k;
    } else {
      code = m + k;
      kind = m == EXPR_PARAM_BASE ? MACRO_KIND_EXPR
                                  : (m == SUFFIX_PARAM_BASE ? MACRO_KIND_SUFFIX : MACRO_KIND_TEXT);
    }
    check_param_room(k);
    ++k;
    subst = add_substitution(subst, take_symbol_token(), code);
    get_next_token();
    if (kind == MACRO_KIND_EXPR && tok().token_cmd == CMD_OF_WORD) {
      kind = MACRO_KIND_EXPR_OF;
      check_param_room(k);
      subst = add_substitution(subst, take_symbol_token(), EXPR_PARAM_BASE + k);
      get_next_token();
    }
  }
  return append_symbol_node(q, kind);
}

}  // namespace

// ---- releasing token lists --------------------------------------------------------------------

void release_token_list(NodeRef p) {
  while (p != NULL_REF) {
    NodeRef q = p;
    p = token_link(p);
    if (is_one_word_node(q)) {
      release_word(q);
      continue;
    }
    switch (value_type(q)) {
      case VT_VOID:
      case VT_BOOL:
      case VT_NUM:
        break;
      case VT_STR:
        release_string_ref(value_of(q));
        break;
      case VT_BOOL_UNK: case VT_STR_UNK: case VT_PEN: case VT_PEN_UNK: case VT_PEN_PENDING:
      case VT_PATH: case VT_PATH_UNK: case VT_PIC: case VT_PIC_UNK: case VT_XFORM: case VT_PAIR:
      case VT_NUM_DEP: case VT_NUM_DEPX: case VT_NUM_FREE:
        release_value(q);
        break;
      default:
        raise_internal(S_MAC_INTERNAL_TOKEN);
    }
    release_node(q, TOKEN_VALUE_SIZE);
  }
}


// ---- definitions ------------------------------------------------------------------------------

NodeRef add_substitution(NodeRef list, SymRef s, int32_t c) {
  NodeRef p = alloc_node(SUBST_NODE_SIZE);
  write_first_half(p, list);
  write_second_half(p, s);
  write_first_half(p + 1, c);
  write_second_half(p + 1, 0);
  return p;
}

// body: { token } end-keyword, with nested keywords of the same command balancing.
NodeRef scan_body(int terminator, NodeRef subst, NodeRef tail, int suffix_count) {
  TokenizerState& t = tok();
  write_first_half(TEMP_HEAD, NULL_REF);
  NodeRef p = TEMP_HEAD;
  int balance = 1;
  for (;;) {
    get_next_token();
    if (t.token_sym > 0 && subst != NULL_REF) {
      const int32_t c = substitution_for(subst, t.token_sym);
      if (c != 0) {
        t.token_sym = c;
        t.token_cmd = CMD_NOTHING;
      }
    }
    if (t.token_cmd == terminator) {
      if (t.token_mod > 0) {  // a nested macro, var_macro, for or forever (not an end word)
        ++balance;
      } else if (--balance == 0) {
        break;
      }
    } else if (t.token_cmd == CMD_MACRO_SPECIAL) {
      if (t.token_mod == SPECIAL_QUOTE)
        get_next_token();
      else if (t.token_mod <= suffix_count)
        t.token_sym = SUFFIX_PARAM_BASE - 1 + t.token_mod;
    }
    NodeRef q = make_token_node();
    set_token_link(p, q);
    p = q;
  }
  set_token_link(p, tail);
  release_node_list(subst);
  NodeRef body = read_first_half(TEMP_HEAD);
  write_first_half(TEMP_HEAD, NULL_REF);
  return body;
}

namespace {

// definition: macro name header = body endmacro
//           | var_macro declared-variable [@#] header = body endmacro
// header:     { ( kind symbol {, symbol} ) } [ primary|secondary|tertiary|expr [of]|suffix|text symbol ]
void scan_definition() {
  const int32_t m = tok().token_mod;
  write_first_half(TEMP_HEAD, NULL_REF);
  NodeRef body = new_symbol_token(0);  // the reference count: one owner
  NodeRef subst = NULL_REF;
  NodeRef home = NULL_REF;  // the variable's node for a variable macro
  int32_t n = 0;
  if (m == DEF_MACRO) {
    const SymRef s = take_symbol_token_cleared();
    set_scan_origin(s);
    get_next_token();
    set_scanner_state(SCAN_OPDEF_BODY);
    set_sym_cmd(s, CMD_MACRO);
    set_sym_mod(s, body);
  } else {
    NodeRef name = read_declared_variable();
    release_matching(sym_mod(read_second_half(name)), token_link(name), true);
    home = locate_variable(name);
    release_token_list(name);
    if (home == NULL_REF) {
      start_error_message(S_MAC_VAR_HAS_MACRO);
      set_help({S_MAC_VAR_HAS_MACRO_HELP1, S_MAC_VAR_HAS_MACRO_HELP2});
      report_error();
      home = BAD_VAR_MACRO_NODE;  // the frozen name's fixed root: read the body, then drop it
    }
    set_scan_origin(home);
    set_scanner_state(SCAN_VAR_MACRO_BODY);
    n = 2;
    if (tok().token_cmd == CMD_MACRO_SPECIAL && tok().token_mod == SPECIAL_SUFFIX) {
      n = 3;
      get_next_token();
    }
    set_value_type(home, n == 2 ? VT_MACRO : VT_MACRO_SFX);
    set_value(home, body);
  }
  NodeRef q = scan_parameters(body, subst, n);
  require_equals();
  if (m == DEF_MACRO) {
    set_token_link(q, scan_body(CMD_DEFINE, subst, NULL_REF, n));
  } else {
    NodeRef open = append_symbol_node(q, g_symbols.group_begin_sym);
    NodeRef close = new_symbol_token(g_symbols.group_end_sym);
    set_token_link(open, scan_body(CMD_DEFINE, subst, close, n));
  }
  if (home == BAD_VAR_MACRO_NODE) {
    release_token_list(value_of(BAD_VAR_MACRO_NODE));
    set_value(BAD_VAR_MACRO_NODE, NULL_REF);
    set_value_type(BAD_VAR_MACRO_NODE, VT_UNDEFINED);  // no dangling body is left behind
  }
  set_scanner_state(SCAN_NORMAL);
  get_expanded_token();
}

// operator definition: primary_op|secondary_op|tertiary_op symbol name symbol = body endmacro
void scan_operator_definition() {
  const int32_t m = tok().token_mod;
  NodeRef subst = add_substitution(NULL_REF, take_symbol_token(), EXPR_PARAM_BASE);
  const SymRef s = take_symbol_token_cleared();
  set_scan_origin(s);
  subst = add_substitution(subst, take_symbol_token(), EXPR_PARAM_BASE + 1);
  get_next_token();
  require_equals();
  set_scanner_state(SCAN_OPDEF_BODY);
  NodeRef body = new_symbol_token(0);
  NodeRef kind = append_symbol_node(body, MACRO_KIND_NONE);
  set_token_link(kind, scan_body(CMD_DEFINE, subst, NULL_REF, 0));
  set_scanner_state(SCAN_NORMAL);
  set_sym_cmd(s, m);
  set_sym_mod(s, body);
  get_expanded_token();
}

}  // namespace

// definition ::= macro ... endmacro | var_macro ... endmacro | operator definition
void define_statement() {
  if (tok().token_mod > DEF_VAR_MACRO)
    scan_operator_definition();
  else if (tok().token_mod != DEF_END)
    scan_definition();
}

namespace {

// text argument: tokens up to the balancing right delimiter (delimited), or up to the first
// ";", endgroup or end outside nested groups (undelimited).
void collect_text_argument(SymRef l, SymRef r) {
  TokenizerState& t = tok();
  set_scan_origin(l);
  set_scanner_state(SCAN_TEXT_ARG);
  write_first_half(TEMP_HEAD, NULL_REF);
  NodeRef p = TEMP_HEAD;
  int balance = 1;
  for (;;) {
    get_next_token();
    if (l == 0) {
      if (t.token_cmd >= CMD_SEMICOLON) {
        if (balance == 1) break;
        if (t.token_cmd == CMD_GROUP_END) --balance;
      } else if (t.token_cmd == CMD_GROUP_BEGIN) {
        ++balance;
      }
    } else if (t.token_cmd == CMD_CLOSE_DELIM) {
      if (t.token_mod == l && --balance == 0) break;
    } else if (t.token_cmd == CMD_OPEN_DELIM && t.token_mod == r) {
      ++balance;
    }
    NodeRef q = make_token_node();
    set_token_link(p, q);
    p = q;
  }
  set_result(VT_TOKENS, read_first_half(TEMP_HEAD));
  write_first_half(TEMP_HEAD, NULL_REF);
  set_scanner_state(SCAN_NORMAL);
}

}  // namespace

// declared variable: symbol { symbol | internal-name | [ ] }
NodeRef read_declared_variable() {
  TokenizerState& t = tok();
  const SymRef x = take_symbol_token();
  if (t.token_cmd != CMD_NAME) clear_symbol_meaning(x, false);
  NodeRef h = new_symbol_token(x);
  NodeRef tail = h;
  for (;;) {
    get_expanded_token();
    if (t.token_sym == 0) break;
    int32_t s = t.token_sym;
    if (t.token_cmd != CMD_NAME && t.token_cmd != CMD_INTERNAL_VAR) {
      if (t.token_cmd != CMD_OPEN_BRACKET) break;
      const SymRef bracket = t.token_sym;
      get_expanded_token();
      if (t.token_cmd != CMD_CLOSE_BRACKET) {
        back_token();
        t.token_sym = bracket;
        t.token_cmd = CMD_OPEN_BRACKET;
        t.token_mod = sym_mod(bracket);
        break;
      }
      s = ANY_SUBSCRIPT;
    }
    tail = append_symbol_node(tail, s);
  }
  if (sym_base_cmd(x) != CMD_NAME) clear_symbol_meaning(x, false);
  if (sym_mod(x) == NULL_REF) make_root_node(x);
  return h;
}

// ---- calls ------------------------------------------------------------------------------------

void report_delimiter_mismatch(SymRef r) {
  if (tok().token_sym == r) {
    start_error_message(S_MAC_NOT_DELIM);
    emit_string(sym_text(r));
    set_help({S_MAC_NOT_DELIM_HELP1, S_MAC_NOT_DELIM_HELP2, S_MAC_NOT_DELIM_HELP3});
    report_error();
  } else {
    report_missing(sym_text(r));
    set_help({S_MAC_DELIM_HELP1, S_MAC_DELIM_HELP2});
    error_after_backup();
  }
}

void call_macro(NodeRef body, NodeRef args, SymRef name) {
  const ExpansionNesting nesting;
  add_token_ref(body);
  CallArgs a{args, args, 0, name};
  for (NodeRef p = args; p != NULL_REF; p = token_link(p)) {
    a.tail = p;
    ++a.count;
  }
  if (internal(INT_TRACE_MACROS) > 0) trace_call(body, a);
  NodeRef r = collect_delimited_arguments(token_link(body), a);
  const int32_t kind = read_second_half(r);
  if (kind != MACRO_KIND_NONE) collect_undelimited_argument(kind, a);
  r = token_link(r);
  pop_exhausted_token_levels();
  begin_token_level(body, TL_MACRO);
  set_level_name(name);
  set_read_pos(r);
  for (NodeRef p = a.head; p != NULL_REF; p = token_link(p)) push_argument(read_second_half(p));
  release_word_list(a.head);
}

// ---- the expander -----------------------------------------------------------------------------

void expand_command() {
  const ExpansionNesting nesting;
  TokenizerState& t = tok();
  if (internal(INT_TRACE_COMMANDS) > FIX_ONE && t.token_cmd != CMD_MACRO)
    display_command_trace(t.token_cmd, t.token_mod);
  switch (t.token_cmd) {
    case CMD_COND_BEGIN: begin_conditional(); break;
    case CMD_COND_BRANCH: conditional_branch(); break;
    case CMD_INPUT_FILE:
      if (t.token_mod == INPUT_END)
        end_input_at_line_end();
      else
        start_input_file();
      break;
    case CMD_LOOP: begin_loop(); break;
    case CMD_LOOP_REPEAT: loop_repeat(); break;
    case CMD_LOOP_EXIT: exit_loop(); break;
    case CMD_NOTHING: break;
    case CMD_SCAN_STRING: scan_string_command(); break;
    case CMD_PRE_EXPAND: expand_after_command(); break;
    case CMD_MACRO: call_macro(t.token_mod, NULL_REF, t.token_sym); break;
    default: break;
  }
}

}  // namespace zv

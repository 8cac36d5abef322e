/*
 * Turns a command code with its modifier, a value type or an operation code back into readable
 * words on the current print output. display_command is the main path: it settles codes with a
 * fixed spelling first, hands type words to display_type_name and operators to
 * display_operation_name, and looks the rest up in the primitive table. Operator macros lead back
 * into display_command for their defining keyword. Nothing is stored here, so the calls need no
 * particular order.
 */
#include "input/command_names.h"

#include "base/internal_table.h"
#include "expr/values.h"
#include "input/command_codes.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "pool_strings.h"
#include "text/printer.h"

namespace zv {

// Depends on the numbering of the type codes: each unknown kind must sit directly above its known
// kind, because the recursion names t - 1. Inserting a code between the two would print a wrong
// name. Codes without a case print the undefined word.
void display_type_name(int t) {
  switch (t) {
    case VT_BOOL: emit_string(S_KW_BOOLEAN); break;
    case VT_STR: emit_string(S_KW_STRING); break;
    case VT_PEN: emit_string(S_KW_PEN); break;
    case VT_PATH: emit_string(S_KW_PATH); break;
    case VT_PIC: emit_string(S_KW_PICTURE); break;
    case VT_XFORM: emit_string(S_KW_TRANSFORM); break;
    case VT_PAIR: emit_string(S_KW_PAIR); break;
    case VT_NUM_UNK: emit_string(S_KW_NUMERIC); break;
    case VT_BOOL_UNK:
    case VT_STR_UNK:
    case VT_PEN_UNK:
    case VT_PATH_UNK:
    case VT_PIC_UNK:  // "unknown" and the name of the known kind one below
      emit_string(S_KW_UNKNOWN);
      emit_char(' ');
      display_type_name(t - 1);
      break;
    case VT_VOID: emit_string(S_DIAG_VACUOUS); break;
    case VT_PEN_PENDING: emit_string(S_DIAG_FUTURE_PEN); break;
    case VT_NUM:
      emit_string(S_KW_KNOWN);
      emit_char(' ');
      emit_string(S_KW_NUMERIC);
      break;
    case VT_NUM_DEP: emit_string(S_DIAG_T_DEPENDENT); break;
    case VT_NUM_DEPX: emit_string(S_DIAG_T_PROTO_DEP); break;
    case VT_NUM_FREE: emit_string(S_DIAG_T_INDEPENDENT); break;
    case VT_TOKENS: emit_string(S_DIAG_T_TOKENS); break;
    case VT_COMPOUND: emit_string(S_DIAG_T_COMPOUND); break;
    case VT_MACRO: emit_string(S_DIAG_T_MACRO); break;
    case VT_MACRO_SFX: emit_string(S_DIAG_T_SUFFIX_MACRO); break;
    default: emit_string(S_DIAG_T_UNDEFINED); break;
  }
}

// ================================================================================================
// Commands and operations
// ================================================================================================

namespace {

// The keyword registered with exactly this code and modifier; 0 when there is none.
StrNum keyword_of(CmdCode cmd, ModCode mod) { return primitive_keyword(cmd, mod); }

// The first keyword registered with this code: for the codes that carry a single keyword the
// modifier plays no part.
StrNum sole_keyword_of(CmdCode cmd) {
  // Table order decides the result when several entries share the code, since the first match
  // wins.
  for (int k = 0; k < k_primitive_count; ++k)
    if (k_primitives[k].cmd == cmd) return k_primitives[k].text;
  return 0;
}

// These are the codes whose modifier is read as an operation code. The macro operators are left
// out because their modifier is a token list.
bool is_operator_code(CmdCode cmd) {
  switch (cmd) {
    case CMD_CONSTANT_OP: case CMD_PREFIX_OP: case CMD_CYCLE: case CMD_OF_OP:
    case CMD_SIGN_OP: case CMD_T_BINARY_OP: case CMD_AMP: case CMD_E_BINARY_OP:
    case CMD_EQUALS: case CMD_AND_WORD: case CMD_SLASH: case CMD_S_BINARY_OP:
      return true;
    default:
      return false;
  }
}

// The keyword of the operator primitive registered with operation code op; 0 when none.
StrNum operation_keyword(int op) {
  // The modifier alone does not identify a keyword, since commands number their modifiers
  // independently: 1 is both COND_IF and LOOP_FOREVER_WORD. Hence the extra test on the command
  // code.
  for (int k = 0; k < k_primitive_count; ++k)
    if (k_primitives[k].mod == op && is_operator_code(k_primitives[k].cmd))
      return k_primitives[k].text;
  return 0;
}

void print_keyword_or_unknown(StrNum s) { emit_string(s != 0 ? s : S_DIAG_UNKNOWN_CMD); }

// An operator macro: its defining keyword and its body after the parameter nodes.
void print_operator_macro(CmdCode cmd, ModCode body) {
  // The operator's own command code serves as the modifier of CMD_DEFINE, so CMD_S_MACRO_OP looks
  // up the entry (16, 53). CMD_DEFINE has no case of its own in display_command, so the recursion
  // goes one level deep.
  display_command(CMD_DEFINE, cmd);
  emit_string(S_DIAG_OP_MACRO);
  end_line();
  // Steps over the first two nodes without a null check, so body must be the head of a list that
  // has both.
  NodeRef list = token_link(token_link(body));
  display_tokens(list, NULL_REF, 1000, 0);
}

}  // namespace

void display_command(CmdCode cmd, ModCode mod) {
  switch (cmd) {
    case CMD_COND_BEGIN:
    case CMD_COND_BRANCH:
      emit_string(mod == COND_IF    ? S_KW_IF
                  : mod == COND_END ? S_KW_ENDIF
                  : mod == COND_ELSE ? S_KW_ELSE
                                     : S_KW_ELSEIF);
      return;
    case CMD_LOOP_REPEAT: emit_string(S_DIAG_LOOP_REPEAT); return;
    case CMD_NOTHING: emit_char('\\'); return;
    case CMD_MACRO: emit_string(S_DIAG_MACRO); return;
    case CMD_TYPE_WORD: display_type_name(mod); return;
    case CMD_OPEN_DELIM:
    case CMD_CLOSE_DELIM:
      emit_string(cmd == CMD_OPEN_DELIM ? S_DIAG_LEFT : S_DIAG_RIGHT);
      emit_string(S_DIAG_DELIM_MATCHES);
      // The modifier is the symbol number of the matching delimiter, and is range-checked before
      // it is used to fetch a name.
      if (mod > 0 && mod <= SYMBOL_COUNT)
        emit_string(sym_text(mod));
      else
        emit_string(S_DIAG_NO_NAME);
      return;
    case CMD_INTERNAL_VAR:
      if (mod >= 1 && mod <= g_internal_table.count)
        emit_string(g_internal_table.name[mod]);
      else
        emit_string(S_DIAG_UNKNOWN_CMD);
      return;
    case CMD_NAME: emit_string(mod == NULL_REF ? S_DIAG_NEW_NAME : S_DIAG_VARIABLE); return;
    case CMD_T_MACRO_OP:
    case CMD_E_MACRO_OP:
    case CMD_S_MACRO_OP: print_operator_macro(cmd, mod); return;
    case CMD_OPEN_BRACE: emit_char('{'); return;
    case CMD_OPEN_BRACKET: emit_char('['); return;
    case CMD_CLOSE_BRACKET: emit_char(']'); return;
    case CMD_CLOSE_BRACE: emit_char('}'); return;
    case CMD_COLON: emit_char(':'); return;
    case CMD_COMMA: emit_char(','); return;
    case CMD_SEMICOLON: emit_char(';'); return;
    case CMD_JOIN: emit_string(S_KW_JOIN); return;
    case CMD_MACRO_SPECIAL:
      if (mod == SPECIAL_AT) {
        emit_char('@');
        return;
      }
      print_keyword_or_unknown(keyword_of(cmd, mod));
      return;
    case CMD_VALUE_TOKEN:
    case CMD_STRING_CONST:
    case CMD_NUMBER_CONST: emit_string(S_DIAG_UNKNOWN_CMD); return;
    default: break;
  }
  // A code that still carries OUTER_TAG ends here: an outer semicolon is 83 + 86 = 169, above
  // CMD_MAX, and prints the unknown word.
  if (cmd < 1 || cmd > CMD_MAX) {
    emit_string(S_DIAG_UNKNOWN_CMD);
    return;
  }
  if (is_operator_code(cmd)) {
    display_operation_name(mod);
    return;
  }
  // Codes whose keywords differ by modifier, then those with one keyword only.
  StrNum s = keyword_of(cmd, mod);
  // Because of this fallback, an unregistered modifier of a command with several keywords prints
  // that command's first keyword, not the unknown word.
  if (s == 0) s = sole_keyword_of(cmd);
  print_keyword_or_unknown(s);
}

void display_command_trace(CmdCode cmd, ModCode mod) {
  open_diagnostic();
  emit_on_fresh_line('{');
  display_command(cmd, mod);
  emit_char('}');
  close_diagnostic(false);
}

void display_operation_name(int op) {
  // Type codes and operation codes share one number space, with types at the bottom and operations
  // from OP_TRUE = 30 up, so this test must come first.
  if (op >= 0 && op <= VT_NUM_UNK) {
    display_type_name(op);
    return;
  }
  switch (op) {
    case OP_PLUS: emit_char('+'); return;
    case OP_MINUS: emit_char('-'); return;
    case OP_TIMES: emit_char('*'); return;
    case OP_DIVIDE: emit_char('/'); return;
    case OP_LESS: emit_char('<'); return;
    case OP_GREATER: emit_char('>'); return;
    case OP_EQUAL: emit_char('='); return;
    case OP_CONCAT: emit_char('&'); return;
    default: break;
  }
  // OP_NO_ACTION (93) lies inside the range 30..100 and has to be excluded by name; like the
  // unassigned numbers below 30, it prints the path joiner.
  StrNum s = (op >= OP_TRUE && op <= OP_MAX && op != OP_NO_ACTION) ? operation_keyword(op) : 0;
  emit_string(s != 0 ? s : S_KW_JOIN);
}

}  // namespace zv

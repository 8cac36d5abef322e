// The expression parser: four mutually recursive levels (primary, secondary, tertiary,
// expression) that evaluate on the fly into the result register, plus suffix lists, path
// expressions with directions, curls, tensions and controls, conditions and the operator-macro
// hand-off. Owns ParserState g_parser (reference_stop). Called by the statements, the
// conditionals and loops and macro-argument scanning; relies on the tokenizer, the values, the
// operations (operations.h), the macro expander and the control-point chooser.
#pragma once
#include <cstdint>

#include "frame/basic_types.h"

namespace zv {

struct ParserState {
  int32_t reference_stop;  // CmdCode; a name followed by it yields its reference (VT_TOKENS).
                           // parse_primary copies and clears it; 0 = none
};
extern ParserState g_parser;

// reference_stop := 0. Called by init_job_tables and by test fixtures.
void init_parser();

// ---- the four levels ------------------------------------------------------------------------
// Each starts at the current token and ends with the first token that does not belong to it as
// the current token; the value is in g_result.
void parse_primary();
void parse_secondary();
void parse_tertiary();
void parse_expression();

// The same entry points under the names some callers know them by.
inline void scan_primary() { parse_primary(); }
inline void scan_secondary() { parse_secondary(); }
inline void scan_tertiary() { parse_tertiary(); }
inline void scan_expression() { parse_expression(); }

// ---- pieces used by the statements and the expander ----------------------------------------
// Collects a suffix (names, internal names, numbers, [expression] subscripts) starting at the
// current token into g_result as VT_TOKENS.
void parse_suffix_list();
// After "{": returns SIDE_CURL, SIDE_GIVEN or SIDE_FREE with the curl value or the direction
// (Angle20) in g_result.result_value; the token after "}" is current.
int parse_direction();
// Reads the next token, parses an expression; the result is always a VT_BOOL.
void parse_condition();
// Calls an operator macro with the stashed left operand `left` and the current result (right
// operand) as two expression arguments; `name` is the operator's symbol.
void call_operator_macro(NodeRef left, NodeRef macro, SymRef name);

// The current result must be a known pair: its parts go to g_operations.pair_x / pair_y and
// the result is flushed to VT_NUM 0. Anything else is reported and counts as (0, 0).
void require_known_pair();

// Error recovery: replaces the current expression by the known numeric v (releasing whatever
// the result held). Used by error_then_flush and backup_error_read_flush.
void flush_current_expression(int32_t v);

}  // namespace zv

// The expression parser: four mutually recursive levels (primary, secondary, tertiary,
// expression) that evaluate on the fly into the result register, plus suffix lists, path
// expressions with directions, curls, tensions and controls, conditions and the operator-macro
// hand-off. Owns ExprParserState g_expr_parser (reference_stop). Called by the statements, the
// conditionals and loops and macro-argument scanning; relies on the tokenizer, the values, the
// operations (operations.h), the macro expander and the control-point chooser.
#pragma once
#include <cstdint>

#include "base/basic_types.h"

namespace zv {

struct ExprParserState {
  int32_t reference_stop;  // CmdCode; a name followed by it yields its reference (VT_TOKENS).
                           // parse_primary copies and clears it; 0 = none
  long stack_total;        // bytes of stack free at the first check; 0 = not measured yet
  long stack_margin;       // bytes of stack that must stay free, set with stack_total
  // A frame below this address leaves less than stack_margin free; the highest address until
  // the stack is measured.
  uintptr_t stack_floor = UINTPTR_MAX;
};
extern ExprParserState g_expr_parser;

// reference_stop := 0, the stack not measured. Called by init_job_tables and by test fixtures.
void init_expr_parser();
// The next name followed by command stop yields its reference (an assignment's left side).
inline void stop_reference_at(CmdCode stop) { g_expr_parser.reference_stop = stop; }

// Called by the recursive parts of the parser and the statement loop: when the nesting of
// expressions and statements has used up all but a safety margin of the program's stack,
// raises the capacity error instead of letting the stack overflow. The usual case is one
// comparison of a frame's address with stack_floor.
void check_stack_room_measured();
inline void check_stack_room() {
  const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (frame < g_expr_parser.stack_floor) check_stack_room_measured();
}

// ---- the four levels ------------------------------------------------------------------------
// Each starts at the current token and ends with the first token that does not belong to it as
// the current token; the value is in g_result.
void parse_primary();
void parse_secondary();
void parse_tertiary();
void parse_expression();

// ---- pieces used by the statements and the expander ----------------------------------------
// Collects a suffix (names, internal names, numbers, [expression] subscripts) starting at the
// current token into g_result as VT_TOKENS.
void parse_suffix_list();
// Reads the next token, parses an expression; the result is always a VT_BOOL.
void parse_condition();

// The current result must be a known pair: its parts are returned and the result is flushed to
// VT_NUM 0. Anything else is reported and counts as (0, 0), as does a part that is not known.
struct KnownPair {
  Fix16 x;
  Fix16 y;
};
KnownPair require_known_pair();

}  // namespace zv

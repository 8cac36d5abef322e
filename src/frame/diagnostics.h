// The diagnostic displays: the two-line input context of every input level, token lists, macro
// bodies and calls, variable names, values, linear forms, command and operation names, the
// unfinished-scan note and trace headers. Owns DiagnosticsState (the split position).
// Called by the error reporter, the tracing of every subsystem and the show statements; relies
// on the printer (context ring, char_tally), the symbol table, the input stack and the values.
#pragma once
#include <cstdint>

#include "frame/basic_types.h"

namespace zv {

struct DiagnosticsState {
  int32_t split_count;  // char_tally at the reading position of the level being shown
};
extern DiagnosticsState g_diagnostics;

void init_diagnostics();

// ---- the input context (report_error, the interrupt) -----------------------------------------
void display_input_context();

// ---- token lists and macros -----------------------------------------------------------------
// Prints the token list p, spacing tokens by their character classes; the split is marked when
// token q is reached; stops (with a cut-off mark) once char_tally reaches limit.
void display_tokens(NodeRef p, NodeRef q, int32_t limit, int32_t start_tally);
// A macro's parameter list, its kind and its body (p is the reference-count word).
void display_macro(NodeRef p, NodeRef q, int32_t limit);
// The name of a macro being called: its symbol, or its prefix and suffix token lists.
void display_macro_name(NodeRef args, SymRef sym);
// Argument k of a macro call, on a fresh line, labelled by its kind.
void display_macro_argument(NodeRef q, int32_t k, int32_t kind);
// What was being scanned when the scan was cut off (nothing in scanner states 0..2).
void display_pending_scan();

// ---- values and variables -------------------------------------------------------------------
// The value in value node p, or the result register when p is NULL_REF. verbosity 0 is terse,
// 1 names unknown parts, 2 and more show paths in full.
void display_value(NodeRef p, int verbosity);
// The name of the variable (or capsule, or part of a pair or transform) owning value node p.
void display_variable_name(NodeRef p);
// A dependency list; kind is VT_DEPENDENT (Frac28 coefficients) or VT_PROTO_DEP (Fix16).
void display_linear_form(NodeRef p, int kind);
void display_type_name(int t);

// ---- commands and operations ----------------------------------------------------------------
// The keyword registered with this command code and modifier, or the fixed word for the codes
// that have no keyword of their own.
void display_command(CmdCode cmd, ModCode mod);
// "{" command "}" as one diagnostic (the command trace).
void display_command_trace(CmdCode cmd, ModCode mod);
// The keyword of an operation code; a type name for 0..15; the path joiner otherwise.
void display_operation_name(int op);

// ---- tracing ---------------------------------------------------------------------------------
// Opens a diagnostic and prints s, the line-number text, the current line number, t and ":".
void open_trace_header(StrNum s, StrNum t, bool fresh_line);

}  // namespace zv

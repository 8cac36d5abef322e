// The displays of the input layer: the two-line context of every input level, token lists,
// macro bodies, names and arguments and the unfinished-scan note. Owns
// InputDisplayState (the split position of the level being shown). Called by the error
// reporter, the tracing of every subsystem and the show statements; relies on the printer
// (context ring, char_tally), the symbol table, the input stack and, for capsules and loop
// values inside token lists, the value display.
#pragma once
#include <cstdint>

#include "base/basic_types.h"

namespace zv {

struct InputDisplayState {
  int32_t split_count;  // char_tally at the reading position of the level being shown
};
extern InputDisplayState g_input_display;

void init_input_display();

// ---- the input context (report_error, the interrupt) -----------------------------------------
void display_input_context();

// ---- token lists and macros -----------------------------------------------------------------
// Prints the token list p, spacing tokens by their character classes; the split is marked when
// token q is reached; stops (with a cut-off mark) once char_tally reaches limit.
void display_tokens(NodeRef p, NodeRef q, int32_t limit, int32_t start_tally);
// The pieces of display_tokens, for a caller that prints a name without building a token list
// (the fatal reports must not allocate): one symbol or one numeric token, spaced after a token
// of class prev; each returns the class of what it printed. TOKEN_CLASS_START is the class
// before the first token.
constexpr int TOKEN_CLASS_START = 3;
int display_symbol_part(SymRef s, int prev);
int display_number_part(Fix16 v, int prev);
// A macro's parameter list, its kind and its body (p is the reference-count word).
void display_macro(NodeRef p, NodeRef q, int32_t limit);
// The name of a macro being called: its symbol, or its prefix and suffix token lists.
void display_macro_name(NodeRef args, SymRef sym);
// Argument k of a macro call, on a fresh line, labelled by its kind.
void display_macro_argument(NodeRef q, int32_t k, int32_t kind);
// What was being scanned when the scan was cut off (nothing in scanner states 0..2).
void display_pending_scan();

}  // namespace zv

// The macro expander: reading macro definitions (ordinary macros, variable macros attached to a
// variable name, and operator macros of the three expression levels) into reference-counted
// token lists, calling macros by collecting their arguments onto the parameter stack, the other
// expandable commands (do-nothing, input/endinput, scan_string, expand_after), and the release of
// token lists. Called by the tokenizer (expand_command), the statements (the definition
// commands), the parser (call_macro, expect_delimiter_match) and everyone who frees token lists;
// relies on the input stack, the tokenizer, the symbol table, the values and the parser.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "input/command_codes.h"
#include "input/tokenizer.h"
#include "memory/word_memory.h"

namespace zv {

// Head word of the token list under construction (definitions, text arguments); the unfinished
// scan display shows what hangs from it.
constexpr NodeRef TEMP_HEAD = HIGH_STATIC_START;  // 262140

// ---- macro bodies ---------------------------------------------------------------------------
// A MacroBody is a list of one-word nodes linked through first_half:
//
//   ref node     | link | extra references (0 = one owner)          |
//   param nodes  | link | EXPR/SUFFIX/TEXT_PARAM_BASE + k, one per delimited parameter |
//   kind node    | link | MACRO_KIND_* (0..7)                        |
//   replacement  | ...  | SymRef, parameter code, or a two-word constant / capsule |
//
// Variable macros number their parameters from 2 (3 when the name ends in "@#"): suffix
// parameters 0, 1, 2 are the name before the macro, the macro's own name part, and the suffix.
constexpr int32_t MACRO_KIND_NONE = 0;       // no undelimited parameter
constexpr int32_t MACRO_KIND_PRIMARY = 1;
constexpr int32_t MACRO_KIND_SECONDARY = 2;
constexpr int32_t MACRO_KIND_TERTIARY = 3;
constexpr int32_t MACRO_KIND_EXPR = 4;
constexpr int32_t MACRO_KIND_EXPR_OF = 5;    // expr x of primary y: two parameters
constexpr int32_t MACRO_KIND_SUFFIX = 6;
constexpr int32_t MACRO_KIND_TEXT = 7;

// Adds one reference to a token list with a reference-count node (a macro body).
inline void add_token_ref(NodeRef p) { increment_second_half(p); }

// ---- state ----------------------------------------------------------------------------------
struct MacroExpandState {
  int32_t expand_depth;  // expand_command and call_macro frames now active, <= EXPANSION_DEPTH
};
extern MacroExpandState g_macro_expand;

// No expansion in progress (called from init_job_tables and by test fixtures).
void init_macro_expand();

// ---- releasing token lists ------------------------------------------------------------------
// Frees every node of the list p: symbols and parameter codes (one word), constants (a string
// loses a reference) and capsules (their values are released).
void release_token_list(NodeRef p);
// Drops one reference to the reference-counted list p; frees it with the last one.
inline void drop_token_ref(NodeRef p) {
  if (read_second_half(p) == 0)
    release_token_list(p);
  else
    decrement_second_half(p);
}

// ---- definitions (statements: CMD_DEFINE) ---------------------------------------------------
// The statement dispatch for CMD_DEFINE: modifier > 2 an operator, 1 or 2 a macro; modifier 0
// (an end keyword out of place) does nothing and leaves it current.
void define_statement();

// Reads the replacement text up to the end keyword of code `terminator` (CMD_DEFINE or
// CMD_LOOP) that balances; parameter symbols listed in subst (a substitution list, freed here)
// become their codes; tail is linked after the last token. Returns the first token.
NodeRef scan_body(int terminator, NodeRef subst, NodeRef tail, int suffix_count);
// A substitution entry (symbol s -> parameter code c) pushed on the list `list`; returns it.
NodeRef add_substitution(NodeRef list, SymRef s, int32_t c);

// A declared variable's name (types, variable macros): its symbol, then the suffix symbols and
// ANY_SUBSCRIPT for each "[]". Leaves the token after the name current.
NodeRef read_declared_variable();

// ---- calls ----------------------------------------------------------------------------------
// Calls the macro whose body is `body`; args holds already supplied arguments (one-word nodes
// whose second_half is an argument: the suffixes of a variable macro), or NULL_REF; name is the
// macro's symbol, or 0 for a variable macro (named by its suffix arguments). The body is pushed
// as a TL_MACRO level; the arguments go onto the parameter stack.
void call_macro(NodeRef body, NodeRef args, SymRef name);
// With the token after a delimited thing current: accepts the right delimiter of l, else
// reports a missing r (or r that is no longer a delimiter) and puts the token back.
// The match is taken inline; the rest is the report's.
[[gnu::noinline]] void report_delimiter_mismatch(SymRef r);
inline void expect_delimiter_match(SymRef l, SymRef r) {
  if (g_tokenizer.token_cmd == CMD_CLOSE_DELIM && g_tokenizer.token_mod == l) return;
  report_delimiter_mismatch(r);
}

// ---- the expander ---------------------------------------------------------------------------
// Expands the current token, an expandable command (token_cmd 1..10). Called by
// get_expanded_token; conditionals and loops are handed on to cond_loops.h.
void expand_command();

}  // namespace zv

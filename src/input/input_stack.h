// The input stack: the current input level and the saved levels below it (file levels reading
// lines into the shared line buffer, token-list levels replaying stored tokens), the open source
// files and their line numbers, the parameter stack of macro and loop arguments, the scanner
// state used by the outer-token check, and the token nodes of token lists. Owns
// InputStackState g_input_stack. Called by the tokenizer, the expander, file names, the error
// dialogue and the context display; relies on WordMemory, the value nodes and the line buffer.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"

namespace zv {

// ---- level kinds ----------------------------------------------------------------------------------
// 0 is the terminal (bottom level), 1..MAX_TEXT_LEVELS the file levels, then the token lists.
constexpr int TL_LOOP_ENDLESS = 7;     // body of an endless loop
constexpr int TL_LOOP_BODY = 8;        // body of a loop over values
constexpr int TL_PARAMETER = 9;        // a suffix or text argument being read
constexpr int TL_PUSHED_BACK = 10;     // tokens put back (back_token)
constexpr int TL_RECOVERY_INSERT = 11; // tokens inserted by error recovery
constexpr int TL_MACRO = 12;           // a macro body; level_name = the macro's SymRef
inline bool is_file_kind(int kind) { return kind <= MAX_TEXT_LEVELS; }

// level_name of a file level
constexpr int32_t NAME_TERMINAL = 0;   // the terminal
constexpr int32_t NAME_STRING = 2;     // a string read as input (scan_string)
// above 2: the StrNum of the file's name

// ---- scanner states (scanner_state, with scan_origin) --------------------------------------------
constexpr int SCAN_NORMAL = 0;
constexpr int SCAN_COND_SKIP = 1;    // scan_origin = line where the skipping began
constexpr int SCAN_DISCARDING = 2;   // the rest of a statement is being flushed
constexpr int SCAN_TEXT_ARG = 3;     // scan_origin = left delimiter's SymRef, or 0
constexpr int SCAN_VAR_MACRO_BODY = 4;  // scan_origin = the variable's value node
constexpr int SCAN_OPDEF_BODY = 5;   // scan_origin = the SymRef being defined
constexpr int SCAN_LOOP_BODY = 6;    // scan_origin = the loop keyword's SymRef

// ---- token nodes --------------------------------------------------------------------------------
// Symbolic token: one word (at or above high_bottom):
//        first_half            second_half
//   p  | link               | SymRef, or a parameter code EXPR/SUFFIX/TEXT_PARAM_BASE + k |
// Numeric or string constant: two words:
//   p  | link               | type VT_NUM / VT_STR | name kind NK_TOKEN |
//   p+1| Fix16 or StrNum    | - |
// Capsule: a value node of any other name kind, standing for its value.
constexpr int32_t EXPR_PARAM_BASE = 4270;    // expression parameter k: 4270 + k
constexpr int32_t SUFFIX_PARAM_BASE = 4420;  // suffix parameter k
constexpr int32_t TEXT_PARAM_BASE = 4570;    // text parameter k (read like a suffix)

inline NodeRef token_link(NodeRef p) { return read_first_half(p); }
inline void set_token_link(NodeRef p, NodeRef q) { write_first_half(p, q); }
inline bool is_symbolic_token_node(NodeRef p) { return is_one_word_node(p); }
inline int32_t token_node_symbol(NodeRef p) { return read_second_half(p); }  // one-word node
// A one-word symbolic token node holding s (a SymRef or a parameter code), link null.
NodeRef new_symbol_token(int32_t s);
// A two-word NK_TOKEN node: VT_STR holding string s (the reference passes to the node).
NodeRef new_string_token(StrNum s);

// ---- the levels ---------------------------------------------------------------------------------
struct InputLevel {
  int32_t level_kind;   // 0 terminal, 1..6 file level number, 7..12 TL_* kind
  int32_t level_start;  // file: buffer position of the line's start; list: head of the list
  int32_t read_pos;     // file: next buffer position; list: next token node, NULL_REF at the end
  int32_t line_limit;   // file: position of the end-of-line "%"; list: parameter base
  int32_t level_name;   // file: NAME_TERMINAL, NAME_STRING or the file name; TL_MACRO: SymRef
};

struct InputStackState {
  InputLevel cur;                         // the current (top) level
  InputLevel stack[INPUT_STACK_SIZE + 1]; // saved levels, stack[0] the bottom; cur is above
  int32_t input_ptr;                      // number of saved levels, 0..INPUT_STACK_SIZE
  int32_t max_input_ptr;                  // highest input_ptr reached (statistics)
  int32_t open_files;                     // file levels open, 0..MAX_TEXT_LEVELS
  FILE* text_files[MAX_TEXT_LEVELS + 1];  // stream of file level k (index = level_kind)
  int32_t saved_line[MAX_TEXT_LEVELS + 1];// line number of the level below file level k
  int32_t line_number;                    // line number of the current file level
  NodeRef argument_stack[PARAM_STACK_SIZE + 1];  // arguments of active macros and loops
  int32_t param_top;                      // entries in argument_stack
  int32_t max_param_top;                  // highest param_top reached (statistics)
  int scanner_state;                      // SCAN_*
  int32_t scan_origin;                    // datum of the scanner state (see SCAN_*)
  bool force_file_end;                    // the current file ends at the end of this line
};
extern InputStackState g_input_stack;

// Everything empty: the terminal level only, no files, no arguments, scanner normal; points
// g_line.read_pos / line_limit at the current level's fields. The start-up does this through
// empty_input_stack, once, before the first line is read; initialize_tables
// leaves the input stack alone, since the first line stays in use after a reload.
void init_input_stack();
void empty_input_stack();  // the start-up's call of init_input_stack

inline bool at_file_level() { return is_file_kind(g_input_stack.cur.level_kind); }
inline bool at_terminal_bottom() { return g_input_stack.input_ptr == 0; }

// ---- pushing and popping ------------------------------------------------------------------------
// A new high mark of saved levels; the capacity error when INPUT_STACK_SIZE are saved.
void note_input_level_high();
// Saves cur (the capacity error at INPUT_STACK_SIZE saved levels).
inline void push_input_level() {
  if (g_input_stack.input_ptr > g_input_stack.max_input_ptr) note_input_level_high();
  g_input_stack.stack[g_input_stack.input_ptr++] = g_input_stack.cur;
}
// Inline: every macro call, loop pass, parameter and token put back begins a level.
inline void begin_token_level(NodeRef p, int kind) {
  push_input_level();
  g_input_stack.cur.level_start = p;
  g_input_stack.cur.level_kind = kind;
  g_input_stack.cur.line_limit = g_input_stack.param_top;
  g_input_stack.cur.read_pos = p;
}
void end_token_level();
void begin_file_level();
void end_file_level();
// Ends token-list levels whose read_pos is NULL_REF, from the top down.
inline void pop_exhausted_token_levels() {
  while (!at_file_level() && g_input_stack.cur.read_pos == NULL_REF) end_token_level();
}
// The parameter stack's capacity error when `used` entries fill it (arguments being pushed, or
// parameters being declared).
void check_param_room(int32_t used);
// Capacity error beyond PARAM_STACK_SIZE entries. Inline: every macro call pushes its arguments.
inline void push_argument(NodeRef p) {
  if (g_input_stack.param_top >= PARAM_STACK_SIZE) check_param_room(g_input_stack.param_top);
  g_input_stack.argument_stack[g_input_stack.param_top++] = p;
  if (g_input_stack.param_top > g_input_stack.max_param_top)
    g_input_stack.max_param_top = g_input_stack.param_top;
}

// ---- the current level and the scanner state, for the tokenizer, the expander, the file names
// and the error dialogue -------------------------------------------------------------------------
inline void set_scanner_state(int state) { g_input_stack.scanner_state = state; }
inline void set_scan_origin(int32_t origin) { g_input_stack.scan_origin = origin; }
inline void set_level_name(StrNum name) { g_input_stack.cur.level_name = name; }
inline void set_read_pos(int32_t pos) { g_input_stack.cur.read_pos = pos; }
// The tokenizer's step along a file level's line: the position read, and the one after it.
inline int32_t take_read_pos() { return g_input_stack.cur.read_pos++; }
inline void advance_read_pos() { ++g_input_stack.cur.read_pos; }
inline void set_line_limit(int32_t limit) { g_input_stack.cur.line_limit = limit; }
inline void set_line_number(int32_t n) { g_input_stack.line_number = n; }
inline void set_text_file(int kind, FILE* f) { g_input_stack.text_files[kind] = f; }
// The current file ends at the end of its current line (the end-of-input command, a file's end).
inline void set_force_file_end(bool on) { g_input_stack.force_file_end = on; }
// The saved copy of the current level (stack[input_ptr]) is brought up to date.
inline void sync_current_level() {
  g_input_stack.stack[g_input_stack.input_ptr] = g_input_stack.cur;
}
// Calls show(level, k) for the saved levels from the top (k = input_ptr) down while it returns
// true; each level is the current one while it is shown, and the top one is current again at
// the end.
template <class Show>
void for_each_level_from_top(Show show) {
  const int32_t top = g_input_stack.input_ptr;
  sync_current_level();
  for (int32_t k = top; k >= 0; --k) {
    g_input_stack.cur = g_input_stack.stack[k];
    if (!show(g_input_stack.stack[k], k)) break;
  }
  g_input_stack.cur = g_input_stack.stack[top];
}

// ---- putting tokens back -------------------------------------------------------------------------
// A token node for the current token: one word for a symbol, a detached copy of a capsule,
// a two-word constant otherwise (a string's reference passes to the node).
NodeRef make_token_node();
void back_token();       // the current token is read again next
void insert_token();     // the same, as a recovery insertion (error_after_insert)
void back_token_list(NodeRef p);  // the list p is read next (TL_PUSHED_BACK)
// report_error with the current token put back first (as inserted text for error_after_insert).
[[gnu::cold]] void error_after_backup();
[[gnu::cold]] void error_after_insert();
void push_start_token();  // the job's start token, when there is one, becomes the first token read

// ---- scanning checks ----------------------------------------------------------------------------
// True when an outer token may appear now; otherwise reports, repairs by inserting the frozen
// end token the interrupted scan needs, and returns false.
bool check_outer_token();
// After a new file line has been read: line_limit := line_end, and, when confirm_lines is on in
// scroll or errorstop mode, shows the line and lets the user replace it.
void confirm_line();

}  // namespace zv

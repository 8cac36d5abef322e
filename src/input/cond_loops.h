// Conditionals and loops, expanded while tokens are read: if/elseif/else/endif with the
// skipping of branches not taken, the condition stack, loops over value lists, progressions and
// suffixes, endless loops, exit_if and the end-of-body marker. Owns CondLoopState g_cond_loops
// (the condition and loop stacks in WordMemory). Called by the expander (expand_command) and by
// finish_run (report_open_conditionals); relies on the parser for conditions and loop values,
// the macro expander for loop bodies and the input stack for the body levels and arguments.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "input/command_codes.h"

namespace zv {

constexpr int32_t LOOP_LIST = 0;          // LoopNode kind: a list of values
constexpr int32_t LOOP_ENDLESS_MARK = 1;  // LoopNode kind: forever; larger: a ProgressionNode

// CondNode (2 words):  p   | previous cond_top | saved cond_limit (type) | saved cond_kind |
//                      p+1 | saved cond_line   | - |
// LoopNode (2 words):  p   | enclosing loop    | body (token list) |
//                      p+1 | values not yet used (one-word cells) | kind |
// ProgressionNode (4 words): p+1 next value, p+2 step, p+3 final value (Fix16, first_half).
constexpr int32_t COND_NODE_SIZE = 2;
constexpr int32_t LOOP_NODE_SIZE = 2;
constexpr int32_t PROGRESSION_NODE_SIZE = 4;

struct CondLoopState {
  int cond_limit;     // COND_*: which branch keywords may come next
  int cond_kind;      // COND_*: the keyword that opened the current branch
  int32_t cond_line;  // line of that keyword; 0 when it came from no file line
  NodeRef cond_top;   // innermost CondNode; NULL_REF outside every conditional
  NodeRef loop_top;   // innermost LoopNode; NULL_REF outside every loop
};
extern CondLoopState g_cond_loops;

// Both stacks empty, limit 0 (called from init_job_tables and by test fixtures).
void init_cond_loops();

// ---- reached through expand_command ---------------------------------------------------------
void begin_conditional();   // CMD_COND_BEGIN
void conditional_branch();  // CMD_COND_BRANCH met while reading a branch normally
void begin_loop();          // CMD_LOOP (modifier 0, a stray endfor, is reported)
void loop_repeat();         // CMD_LOOP_REPEAT: the end of a loop body was reached
void exit_loop();           // CMD_LOOP_EXIT

// ---- the end of the run ----------------------------------------------------------------------
void report_open_conditionals();  // finish_run: reports conditionals still open

}  // namespace zv

// Statements and commands: the statement loop the run cycle enters, the execution of one
// statement (equations, assignments, titles, the value of a group, commands) and the commands
// that act on symbols, variables, modes and messages, the show commands and the stop statement.
// Owns StatementsState g_statements. Called by the run cycle (run_statements) and by the expression parser (execute_statement for groups); relies on the
// tokenizer, the symbol table, the parser, the values, the equation solver, the displays and
// the error reporter. The drawing, shipping, display, special and metric commands have their
// entry points here; in this build they report that they are not available.
#pragma once
#include <cstdint>

#include "base/basic_types.h"

namespace zv {

struct StatementsState {
  bool long_help_given;  // the long help of error_message was shown (outside error-stop mode)
};
extern StatementsState g_statements;

// Every field to its start value. Called by init_job_tables and by test fixtures.
void init_statements();

// ---- the statement loop and one statement ----------------------------------------------------
// Runs statements until the stop statement and returns its modifier (0 end, 1 dump).
int run_statements();

// One statement, from the token after the previous terminator; on return the current token is
// this statement's terminator (";", the group end or the stop word). An expression directly
// before a group end or stop word stays in the result register (the value of a group).
void execute_statement();

// ---- the picture commands (picture_commands.cpp) ------------------------------------------------
// Entered with the command current; on return the statement's terminator is current.
void add_to_statement();       // CMD_ADD_TO: a contour, a double path or a picture
void cull_statement();         // CMD_CULL

// ---- commands whose work belongs to later subsystems -------------------------------------------
// Each is entered with its command current, reports that the command is not available in this
// build, skips the rest of the statement and leaves the terminator current. The glyph files,
// metric files and windows that give them their work replace these bodies.
// Only execute_statement calls them today; they stay exported because those subsystems will
// define them in their own files.
void ship_statement();         // CMD_SHIP
void display_statement();      // CMD_DISPLAY
void open_window_statement();  // CMD_OPEN_WINDOW
void special_statement();      // CMD_SPECIAL
void metric_statement();       // CMD_METRIC

}  // namespace zv

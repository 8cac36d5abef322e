// Statements and commands: the statement loop the run cycle enters, the execution of one
// statement (equations, assignments, titles, the value of a group, commands) and the commands
// that act on symbols, variables, modes and messages, the show commands and the stop statement.
// Owns StatementsState g_statements. Called by the run cycle (run_statements) and by the
// expression parser (execute_statement for groups); relies on the tokenizer, the symbol table,
// the parser, the values, the equation solver, the displays and the error reporter. The
// picture, output-file and window commands have their entry points here.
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

// Reads raw tokens, dropping the reference of every string constant, until one whose command
// is at least stop (the rest of a statement after an error: stop = CMD_SEMICOLON).
void skip_raw_tokens(CmdCode stop);

// ---- the picture commands (picture_commands.cpp) ------------------------------------------------
// Entered with the command current; on return the statement's terminator is current.
void add_to_statement();       // CMD_ADD_TO: a contour, a double path or a picture
void cull_statement();         // CMD_CULL
// The picture held by the variable named by token list t (which is freed), or null after the
// error that the variable is gone or not a picture. Also used by ship.
NodeRef find_picture_variable(NodeRef t);
// scan_picture_reference reads the primary up to the keyword stop, which must be a variable
// reference: its token list, or null after the not-a-variable error (add_to, cull, display).
NodeRef scan_picture_reference(CmdCode stop);

// ---- the commands of the output files ---------------------------------------------------------
// Defined by the output layer, which the statement loop calls down into through these
// declarations. Entered with the command current; on return the terminator is current.
void ship_statement();         // CMD_SHIP (output/ship_out.cpp)
void special_statement();      // CMD_SPECIAL (output/ship_out.cpp)
void metric_statement();       // CMD_METRIC (output/font_metrics.cpp)
// A string statement's text as a title special of the glyph file (output/ship_out.cpp).
void title_special(StrNum s);

// ---- the window commands ------------------------------------------------------------------------
// Defined with the screen display (expr/window_statements.cpp); entered with the command
// current, they leave the terminator current.
void display_statement();      // CMD_DISPLAY
void open_window_statement();  // CMD_OPEN_WINDOW

}  // namespace zv

// Statements and commands: the statement loop the run cycle enters, the execution of one
// statement (equations, assignments, titles, the value of a group, commands) and the commands
// that act on symbols, variables, modes and messages, the show commands and the stop statement;
// the picture, output-file and window commands have modules of their own beside this one
// (picture_statements.h, ship_statements.h, metric_statements.h, window_statements.h).
// Owns StatementsState g_statements. Called by the run cycle (run_statements) and by the
// expression parser (execute_statement for groups); relies on the tokenizer, the symbol table,
// the parser, the values, the equation solver, the displays and the error reporter.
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

}  // namespace zv

// Error reporting and the non-local exits of a job. Owns ErrorState (interaction mode, help
// lines, error streak, interrupt and overflow flags, the edit request). Every subsystem reports
// language errors here: start_error_message, then set_help, then report_error or a variant.
// The job-ending errors (fatal, capacity, internal) unwind to the program entry via end_job.
#pragma once
#include <initializer_list>

#include "frame/basic_types.h"
#include "frame/capacities.h"

namespace zv {

constexpr int INTERACT_BATCH = 0;      // nothing on the terminal, never stops
constexpr int INTERACT_NONSTOP = 1;    // terminal output, never stops
constexpr int INTERACT_SCROLL = 2;     // terminal output, stops only for file names
constexpr int INTERACT_ERRORSTOP = 3;  // stops at every error and asks

struct ErrorState {
  int interaction_mode;             // INTERACT_*; initially INTERACT_ERRORSTOP
  int error_streak;                 // errors since the end of the last statement
  int help_count;                   // 0..MAX_HELP_LINES help lines set
  StrNum help_lines[MAX_HELP_LINES];  // last line first: help_lines[help_count-1] prints first
  bool custom_help_active;          // help is custom_help_text instead of help_lines
  StrNum custom_help_text;          // set by the error_help statement
  bool token_deletion_allowed;      // the digit replies are offered
  bool interrupt_allowed;           // the break key may interrupt now
  volatile int interrupt_pending;   // set to 1 by the break-key handler
  bool arith_overflow_flag;         // an arithmetic result overflowed since the last report
  bool edit_requested;              // the user asked for the editor
  StrNum edit_file;                 // file to edit
  int32_t edit_line;                // line to edit
};
extern ErrorState g_error;

void init_error_state();

// Reporting.
void start_error_message(StrNum message);
void set_help(std::initializer_list<StrNum> lines);  // lines in reading order
void report_error();
void report_arith_overflow();

// Job-ending errors; none of them returns.
[[noreturn]] void raise_fatal(StrNum help);
[[noreturn]] void raise_capacity(StrNum what, int32_t capacity);
[[noreturn]] void raise_internal(StrNum what);
[[noreturn]] void raise_memory_full();
[[noreturn]] void end_job();

// The last step of every run: the editor command file, when an edit was asked for and option a
// names the file. Never writes outside that file.
void write_editor_command();

}  // namespace zv

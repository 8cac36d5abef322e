// Error reporting, which every layer from the memory up calls: ErrorState (interaction mode,
// help lines, error streak, interrupt and overflow flags, the edit request), the message and
// its help, the counting, the job-ending errors (fatal, capacity, internal), which unwind to the
// program entry via end_job, and the interrupt check. A language error is start_error_message,
// then set_help, then report_error or a variant (the variants that back up the input or flush
// the current expression live with the input stack, the tokenizer and the values). What a
// report needs from the layers above (the input context, the transcript, the dialogue at an
// error stop) it reaches through ErrorHooks, which the shell installs at start. Relies on the
// printer and the string pool.
#pragma once
#include <csignal>
#include <initializer_list>

#include "base/basic_types.h"
#include "base/capacities.h"

namespace zv {

constexpr int INTERACT_BATCH = 0;      // nothing on the terminal, never stops
constexpr int INTERACT_NONSTOP = 1;    // terminal output, never stops
constexpr int INTERACT_SCROLL = 2;     // terminal output, stops only for file names
constexpr int INTERACT_ERRORSTOP = 3;  // stops at every error and asks

constexpr int STATUS_CLEAN = 0;    // run_status: nothing to report
constexpr int STATUS_WARNING = 1;  // a diagnostic went to the terminal
constexpr int STATUS_ERROR = 2;    // an error was reported
constexpr int STATUS_FATAL = 3;    // the job ended early, or the start-up failed

// The two non-local exits. Each is thrown by exactly one [[noreturn]] function and caught only
// by the program entry (run_program).
struct TerminateJob {};  // end_job(): finish the output files, then clean up
struct AbandonRun {};    // abandon_run(): failed start-up, clean up without finishing

struct ErrorState {
  int run_status;                   // STATUS_*; raised, never lowered, but cleared once when the
                                    // start-up ends; the exit code
  int interaction_mode;             // INTERACT_*; initially INTERACT_ERRORSTOP
  int error_streak;                 // errors since the end of the last statement
  int help_count;                   // 0..MAX_HELP_LINES help lines set
  StrNum help_lines[MAX_HELP_LINES];  // last line first: help_lines[help_count-1] prints first
  bool custom_help_active;          // help is custom_help_text instead of help_lines
  StrNum custom_help_text;          // set by error_help (which keeps its one reference); 0 none
  bool token_deletion_allowed;      // the digit replies are offered
  bool interrupt_allowed;           // the break key may interrupt now
  volatile std::sig_atomic_t interrupt_pending;  // set to 1 by the break-key handler
  bool arith_overflow_flag;         // an arithmetic result overflowed since the last report
  bool edit_requested;              // the user asked for the editor
  StrNum edit_file;                 // file to edit
  int32_t edit_line;                // line to edit
  bool opening_transcript;          // set_error_selector is opening the transcript now
  bool fatal_report_active;         // a job-ending report is being printed; a second one ends
                                    // the job at once
};
extern ErrorState g_error;

// What a report needs from the layers above the printer, installed by the shell at start (the
// entries stay until the next install_error_hooks; init_error_report leaves them). Before that
// every entry does nothing and no transcript is opened.
struct ErrorHooks {
  void (*show_context)();          // the input context after an error's message
  void (*show_pending_scan)();     // what was being scanned when the memory ran out
  bool (*transcript_started)();    // has the job a name (and a transcript) yet?
  void (*open_transcript)();       // names the job and opens its transcript
  void (*hold_dialogue)();         // the error-stop dialogue with the user
};
void install_error_hooks(const ErrorHooks& hooks);

// Every field to its start value; run_status is STATUS_FATAL until the start-up ends.
void init_error_report();

// Raise run_status to at least s.
inline void raise_run_status(int s) {
  if (g_error.run_status < s) g_error.run_status = s;
}
// The start-up is over: run_status := STATUS_CLEAN.
void clear_run_status();

// An arithmetic result overflowed (saturated); the next report_arith_overflow tells the user.
inline void note_arith_overflow() { g_error.arith_overflow_flag = true; }
void clear_arith_overflow();  // the overflow was reported by the caller's own message
void set_interaction_mode(int mode);  // INTERACT_*: the mode commands, options, memory images
inline void reset_error_streak() { g_error.error_streak = 0; }  // a statement ended
void discount_error();                // the error being reported is not counted in the streak
// Whether the error-stop dialogue offers the digit replies that delete tokens.
void allow_token_deletion(bool allowed);
void allow_interrupt(bool allowed);   // whether the break key may interrupt now
// The user asked to edit file at line: the editor command is written at the end of the run.
void request_edit(StrNum file, int32_t line);
// The next help line of the error in reading order, taken off the list; false when none is left.
bool take_help_line(StrNum& line);
// The user's help text for the error-message command: s (its reference is kept), or none when
// s is empty; use_custom_help says whether the next report shows it instead of its help lines.
void set_custom_help(StrNum s);
void use_custom_help(bool on);

// Reporting: start_error_message, set_help, then report_error or one of its variants. Reports
// are rare: these functions and the other reporting steps are marked cold, which keeps the
// code that calls them apart from the common path around the call.
[[gnu::cold]] void start_error_message(StrNum message);
// The help lines, in reading order, at most 6.
[[gnu::cold]] void set_help(std::initializer_list<StrNum> lines);
// Prints ".", the input context and, by interaction mode, runs the dialogue or copies the help
// to the transcript. Ends the job on the 100th error in a row outside error-stop mode.
[[gnu::cold]] void report_error();
// "Missing <s>" style start of an error; the caller sets the help and reports.
[[gnu::cold]] void report_missing(StrNum s);
[[gnu::cold]] void report_arith_overflow();
// Reports the overflow of the arithmetic since the flag was last cleared, if there was one.
inline void check_arith() {
  if (g_error.arith_overflow_flag) report_arith_overflow();
}

// The break key was pressed: an error stop with the interruption message, when allowed.
[[gnu::cold]] void handle_interrupt();
// The poll of a loop that a program can make long: handles a pending interrupt.
inline void check_interrupt() {
  if (g_error.interrupt_pending) handle_interrupt();
}
// Prints a user-supplied help text: "%" ends a line, "%%" prints one "%".
void print_custom_help(StrNum text);

// Job-ending errors; none of them returns.
[[noreturn]] void raise_fatal(StrNum help);
[[noreturn]] void raise_capacity(StrNum what, int32_t capacity);
[[noreturn]] void raise_internal(StrNum what);
[[noreturn]] void raise_memory_full();
[[noreturn]] void end_job();
// A step of the start-up failed (its message is printed): unwinds without finishing the job.
[[noreturn]] void abandon_run();

}  // namespace zv

#include "text/error_report.h"

#include <string>

#include "pool_strings.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

ErrorState g_error;

namespace {

void no_hook() {}
bool no_transcript_hook() { return true; }

// Set once per process by the shell (and by test fixtures through it), so it is kept apart from
// ErrorState, which every run resets.
ErrorHooks g_error_hooks = {no_hook, no_hook, no_transcript_hook, no_hook, no_hook};

// The common tail of the job-ending reports: in mode 2 or below report_error only writes the
// help to the transcript, so nothing waits for an answer.
[[noreturn]] void finish_fatal_report() {
  g_error.custom_help_active = false;  // the report carries its own help, even inside a dialogue
  if (g_error.interaction_mode == INTERACT_ERRORSTOP) g_error.interaction_mode = INTERACT_SCROLL;
  if (g_print.log_file) report_error();
  raise_run_status(STATUS_FATAL);
  end_job();
}

// Copies the help of the error to the transcript (the terminal is left out when it is on).
void print_help_to_transcript() {
  bool terminal_off = g_error.interaction_mode > INTERACT_BATCH;
  if (terminal_off) set_selector(g_print.selector - 1);
  if (g_error.custom_help_active) {
    emit_on_fresh_line(S_TEXT_EMPTY);
    print_custom_help(g_error.custom_help_text);
  } else {
    while (g_error.help_count > 0) emit_on_fresh_line(g_error.help_lines[--g_error.help_count]);
  }
  end_line();
  if (terminal_off) set_selector(g_print.selector + 1);
  end_line();
}

}  // namespace

void install_error_hooks(const ErrorHooks& hooks) { g_error_hooks = hooks; }

void init_error_report() {
  g_error.run_status = STATUS_FATAL;
  g_error.interaction_mode = INTERACT_ERRORSTOP;
  g_error.error_streak = 0;
  g_error.help_count = 0;
  for (StrNum& h : g_error.help_lines) h = 0;
  g_error.custom_help_active = false;
  g_error.custom_help_text = 0;
  g_error.token_deletion_allowed = true;
  g_error.interrupt_allowed = true;
  g_error.interrupt_pending = 0;
  g_error.arith_overflow_flag = false;
  g_error.edit_requested = false;
  g_error.edit_file = 0;
  g_error.edit_line = 0;
  g_error.opening_transcript = false;
  g_error.fatal_report_active = false;
}

void clear_run_status() { g_error.run_status = STATUS_CLEAN; }
void clear_arith_overflow() { g_error.arith_overflow_flag = false; }
void set_interaction_mode(int mode) { g_error.interaction_mode = mode; }
void discount_error() { --g_error.error_streak; }
void allow_token_deletion(bool allowed) { g_error.token_deletion_allowed = allowed; }
void allow_interrupt(bool allowed) { g_error.interrupt_allowed = allowed; }

void request_edit(StrNum file, int32_t line) {
  g_error.edit_requested = true;
  g_error.edit_line = line;
  g_error.edit_file = file;
}

bool take_help_line(StrNum& line) {
  if (g_error.help_count == 0) return false;
  line = g_error.help_lines[--g_error.help_count];
  return true;
}
void use_custom_help(bool on) { g_error.custom_help_active = on; }

void set_custom_help(StrNum s) {
  if (g_error.custom_help_text != 0) release_string_ref(g_error.custom_help_text);
  if (string_length(s) == 0) {
    g_error.custom_help_text = 0;
  } else {
    g_error.custom_help_text = s;
    bump_string_ref(s);
  }
}

// ---- reporting -------------------------------------------------------------------------------

void start_error_message(StrNum message) {
  emit_on_fresh_line(S_FRAME_ERROR_START);
  emit_string(message);
}

void set_help(std::initializer_list<StrNum> lines) {
  int n = static_cast<int>(lines.size());
  if (n > MAX_HELP_LINES) n = MAX_HELP_LINES;  // a longer list keeps its first six lines
  g_error.help_count = n;
  int k = n;
  for (StrNum s : lines) {
    if (k == 0) break;
    g_error.help_lines[--k] = s;
  }
}

void print_custom_help(StrNum text) {
  std::string chars = string_text(text);
  for (size_t k = 0; k < chars.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(chars[k]);
    if (c != '%') {
      emit_string(c);
    } else if (k + 1 < chars.size() && chars[k + 1] == '%') {
      emit_char('%');
      ++k;
    } else {
      end_line();
    }
  }
}

void report_error() {
  raise_run_status(STATUS_ERROR);
  emit_char('.');
  g_error_hooks.show_context();
  if (g_error.interaction_mode == INTERACT_ERRORSTOP) {
    g_error_hooks.hold_dialogue();
    return;
  }
  if (++g_error.error_streak == ERROR_STREAK_LIMIT) {
    emit_on_fresh_line(S_FRAME_HUNDRED_ERRORS);
    raise_run_status(STATUS_FATAL);
    end_job();
  }
  print_help_to_transcript();
}

void report_missing(StrNum s) {
  start_error_message(S_ERR_MISSING);
  emit_string(s);
  emit_string(S_ERR_MISSING_END);
}

void report_arith_overflow() {
  start_error_message(S_ERR_ARITH_OVERFLOW);
  set_help({S_ERR_ARITH_HELP1, S_ERR_ARITH_HELP2, S_ERR_ARITH_HELP3, S_ERR_ARITH_HELP4});
  report_error();
  g_error.arith_overflow_flag = false;
}

namespace {

// Makes sure a message reaches the terminal and the transcript (opens the transcript if the job
// has no name yet).
void set_error_selector() {
  set_selector(g_print.log_file ? OUT_BOTH : OUT_TERMINAL);
  // A job-ending error while the transcript is being opened must not try to open it again.
  if (!g_error_hooks.transcript_started() && !g_error.opening_transcript) {
    g_error.opening_transcript = true;
    g_error_hooks.open_transcript();
    g_error.opening_transcript = false;
  }
  if (g_error.interaction_mode == INTERACT_BATCH) set_selector(g_print.selector - 1);
}

}  // namespace

void handle_interrupt() {
  if (!g_error.interrupt_allowed) return;  // the flag stays set until the next poll
  g_error.interaction_mode = INTERACT_ERRORSTOP;
  if (g_print.selector == OUT_LOG || g_print.selector == OUT_NONE)
    set_selector(g_print.selector + 1);
  start_error_message(S_ERR_INTERRUPT);
  set_help({S_ERR_INTERRUPT_HELP1, S_ERR_INTERRUPT_HELP2, S_ERR_INTERRUPT_HELP3});
  g_error.token_deletion_allowed = false;
  report_error();
  g_error.token_deletion_allowed = true;
  g_error.interrupt_pending = 0;
}

// ---- ending the job --------------------------------------------------------------------------

namespace {

// Every job-ending report starts here. A report may fail while it prints, for instance when the
// context display or the transcript needs the memory whose exhaustion is being reported; such
// a second job-ending error ends the job at once, with the first report's status, instead of
// starting a report of its own (which could fail the same way, without end).
void begin_fatal_report() {
  if (g_error.fatal_report_active) {
    g_error.run_status = STATUS_FATAL;
    end_job();
  }
  g_error.fatal_report_active = true;
  set_error_selector();
}

}  // namespace

void raise_fatal(StrNum help) {
  begin_fatal_report();
  start_error_message(S_FRAME_EMERGENCY_STOP);
  set_help({help});
  finish_fatal_report();
}

void raise_capacity(StrNum what, int32_t capacity) {
  begin_fatal_report();
  start_error_message(S_FRAME_CAPACITY_EXCEEDED);
  emit_string(what);
  emit_char('=');
  emit_integer(capacity);
  emit_char(']');
  set_help({S_FRAME_CAPACITY_HELP1, S_FRAME_CAPACITY_HELP2});
  finish_fatal_report();
}

void raise_internal(StrNum what) {
  begin_fatal_report();
  if (g_error.run_status < STATUS_ERROR) {
    start_error_message(S_FRAME_INTERNAL_ERROR);
    emit_string(what);
    emit_char(')');
    set_help({S_FRAME_INTERNAL_HELP});
  } else {
    start_error_message(S_FRAME_CANNOT_GO_ON);
    set_help({S_FRAME_CANNOT_GO_ON_HELP1, S_FRAME_CANNOT_GO_ON_HELP2});
  }
  finish_fatal_report();
}

void raise_memory_full() {
  g_error_hooks.show_pending_scan();
  raise_capacity(S_MEM_MAIN_MEMORY_SIZE, MEM_MAX_REF);
}

void end_job() { throw TerminateJob{}; }
void abandon_run() { throw AbandonRun{}; }

}  // namespace zv

/*
 * Prints error reports and ends the job when it cannot continue. A reporter starts a message, may
 * append text, stores help lines and then calls report_error, which adds the period and uses up
 * the help. The job-ending variants choose the output selector first and finally leave by throwing
 * TerminateJob. Mode, help and streak travel between these steps in g_error, so set_help has to
 * come before the report that prints it.
 */
#include "frame/error_report.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "frame/job_stages.h"
#include "frame/run_cycle.h"
#include "platform/host_system.h"
#include "pool_strings.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

ErrorState g_error;

namespace {

// Makes sure the message reaches the terminal and the transcript.
void set_error_selector() {
  g_print.selector = g_print.log_file ? OUT_BOTH : OUT_TERMINAL;
  // One below either selector is the same output without the terminal, so batch mode writes to the
  // transcript alone, or nowhere when no log file is open.
  if (g_error.interaction_mode == INTERACT_BATCH) g_print.selector -= 1;
}

// The common tail of the job-ending reports.
[[noreturn]] void finish_fatal_report() {
  if (g_error.interaction_mode == INTERACT_ERRORSTOP) g_error.interaction_mode = INTERACT_SCROLL;
  if (g_print.log_file) report_error();
  // Assigned after report_error, which itself asks only for STATUS_ERROR.
  g_run.run_status = STATUS_FATAL;
  end_job();
}

void print_help_to_transcript() {
  // In batch mode the selector already leaves out the terminal, so lowering it again would pick a
  // wrong output. The test is repeated below to undo exactly this step.
  if (g_error.interaction_mode > INTERACT_BATCH) g_print.selector -= 1;
  while (g_error.help_count > 0) emit_on_fresh_line(g_error.help_lines[--g_error.help_count]);
  end_line();
  if (g_error.interaction_mode > INTERACT_BATCH) g_print.selector += 1;
  end_line();
}

// A file name of the job as an absolute host path. Letters keep their case: host file names
// are case-sensitive.
std::string absolute_host_path(StrNum name) {
  std::string text;
  for (unsigned char c : string_text(name)) text += static_cast<char>(g_print.char_to_text[c]);
  std::string path = host_path(text);
  if (!path.empty() && path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  return path;
}

}  // namespace

void init_error_state() {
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
}

void start_error_message(StrNum message) {
  emit_on_fresh_line(S_FRAME_ERROR_START);
  emit_string(message);
}

// Stores the lines backwards because printing counts help_count down: {A, B} puts A in
// help_lines[1] and B in help_lines[0], and A prints first. Callers must pass at most
// MAX_HELP_LINES lines.
void set_help(std::initializer_list<StrNum> lines) {
  int n = static_cast<int>(lines.size());
  g_error.help_count = n;
  int k = n;
  for (StrNum s : lines) g_error.help_lines[--k] = s;
}

void report_error() {
  raise_run_status(STATUS_ERROR);
  emit_char('.');
  // At the limit the job ends here directly, without printing the pending help.
  if (++g_error.error_streak == ERROR_STREAK_LIMIT) {
    emit_on_fresh_line(S_FRAME_HUNDRED_ERRORS);
    g_run.run_status = STATUS_FATAL;
    end_job();
  }
  print_help_to_transcript();
}

void report_arith_overflow() {
  report_error();
  g_error.arith_overflow_flag = false;
}

void raise_fatal(StrNum help) {
  set_error_selector();
  start_error_message(S_FRAME_EMERGENCY_STOP);
  set_help({help});
  finish_fatal_report();
}

void raise_capacity(StrNum what, int32_t capacity) {
  set_error_selector();
  start_error_message(S_FRAME_CAPACITY_EXCEEDED);
  emit_string(what);
  emit_char('=');
  emit_integer(capacity);
  emit_char(']');
  set_help({S_FRAME_CAPACITY_HELP1, S_FRAME_CAPACITY_HELP2});
  finish_fatal_report();
}

void raise_internal(StrNum what) {
  set_error_selector();
  // After an earlier error the inconsistency may be just its consequence, so the other branch
  // words the message differently and leaves out what.
  if (g_run.run_status < STATUS_ERROR) {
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

void raise_memory_full() { raise_capacity(S_MEM_MAIN_MEMORY_SIZE, MEM_MAX_REF); }

void end_job() { throw TerminateJob{}; }

// The command file holds one line: the template of OSTRAED with %1 the line, %2 the file to
// edit and %3 the transcript without its extension. It is only written, never run.
void write_editor_command() {
  if (!g_error.edit_requested || g_run.editor_command_file.empty()) return;
  std::string file = absolute_host_path(g_error.edit_file);
  size_t slash = file.find_last_of('/');
  // The search starts at the last slash, so a dot in a directory name does not count: /a.b/fig
  // becomes /a.b/fig.zv, while /a.b/fig.x stays.
  if (file.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) file += ".zv";
  std::string log;
  if (transcript_job_started() && transcript_name() != S_TEXT_EMPTY) {
    log = absolute_host_path(transcript_name());
    size_t dot = log.find_last_of('.');
    size_t log_slash = log.find_last_of('/');
    if (dot != std::string::npos && (log_slash == std::string::npos || dot > log_slash))
      log.resize(dot);
  }
  // Checked before fopen, so names that are too long leave an existing command file untouched.
  if (file.size() >= 257 || log.size() + 4 >= 257) return;
  FILE* out = std::fopen(host_path(g_run.editor_command_file).c_str(), "w");
  if (!out) return;
  std::string tmpl = host_env("OSTRAED");
  if (tmpl.empty()) tmpl = "ostraed %1 %2 %3";
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%') {
      std::fputc(tmpl[i], out);
      continue;
    }
    // A lone % at the end is dropped, as is an unknown pair such as %x; %% writes one %. With no
    // transcript, %3 writes nothing.
    if (++i == tmpl.size()) break;
    switch (tmpl[i]) {
      case '1': std::fprintf(out, "%ld", static_cast<long>(g_error.edit_line)); break;
      case '2': std::fputs(file.c_str(), out); break;
      case '3': std::fputs(log.c_str(), out); break;
      case '%': std::fputc('%', out); break;
      default: break;
    }
  }
  std::fputc('\n', out);
  std::fclose(out);
}

}  // namespace zv

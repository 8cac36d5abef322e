#include "shell/error_dialogue.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/capacities.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "input/command_codes.h"
#include "input/file_names.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/tokenizer.h"
#include "platform/checked_output.h"
#include "platform/host_system.h"
#include "pool_strings.h"
#include "shell/options.h"
#include "shell/run_cycle.h"
#include "text/line_input.h"
#include "text/output_failure.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

ErrorState g_error;

namespace {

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

// ---- the error-stop dialogue -----------------------------------------------------------------

// Terminal lines inserted earlier and read up are closed, so that the context shows what the
// program still has to read.
void prepare_error_prompt() {
  const InputLevel& cur = g_input_stack.cur;
  while (at_file_level() && cur.level_name == NAME_TERMINAL && !at_terminal_bottom() &&
         cur.read_pos >= cur.line_limit)
    end_file_level();
  end_line();
}

// The innermost level that reads a real file, or nullptr when only the terminal is read.
const InputLevel* innermost_file_level() {
  if (is_file_kind(g_input_stack.cur.level_kind) && g_input_stack.cur.level_name > NAME_STRING)
    return &g_input_stack.cur;
  for (int32_t k = g_input_stack.input_ptr - 1; k >= 0; --k) {
    const InputLevel& level = g_input_stack.stack[k];
    if (is_file_kind(level.level_kind) && level.level_name > NAME_STRING) return &level;
  }
  return nullptr;
}

void print_menu() {
  emit_string(S_ERR_MENU1);
  emit_on_fresh_line(S_ERR_MENU2);
  emit_on_fresh_line(S_ERR_MENU3);
  if (innermost_file_level() != nullptr) emit_string(S_ERR_MENU_EDIT);
  if (g_error.token_deletion_allowed) emit_on_fresh_line(S_ERR_MENU_DIGITS);
  emit_on_fresh_line(S_ERR_MENU_LAST);
}

// Drops n tokens of the input, read without expansion; the current token survives.
void delete_tokens(int n) {
  CmdCode cmd = g_tokenizer.token_cmd;
  ModCode mod = g_tokenizer.token_mod;
  SymRef sym = g_tokenizer.token_sym;
  g_error.interrupt_allowed = false;
  for (int k = 0; k < n; ++k) {
    get_next_token();
    if (g_tokenizer.token_cmd == CMD_STRING_CONST) release_string_ref(g_tokenizer.token_mod);
  }
  set_current_token(cmd, mod, sym);
  g_error.interrupt_allowed = true;
  set_help({S_ERR_DELETED_HELP1, S_ERR_DELETED_HELP2});
  display_input_context();
}

void give_help() {
  if (g_error.custom_help_active) {
    print_custom_help(g_error.custom_help_text);
    g_error.custom_help_active = false;
  } else {
    if (g_error.help_count == 0) set_help({S_ERR_NO_HELP1, S_ERR_NO_HELP2});
    do {
      emit_string(g_error.help_lines[--g_error.help_count]);
      end_line();
    } while (g_error.help_count > 0);
  }
  set_help({S_ERR_HELP_GIVEN1, S_ERR_HELP_GIVEN2, S_ERR_HELP_GIVEN3, S_ERR_HELP_GIVEN4});
}

// The reply "I": the rest of the reply, or a line typed at a second prompt, becomes a new
// terminal level that is read before anything else.
void insert_reply_text() {
  int32_t first = g_line.line_start;
  begin_file_level();
  if (g_line.line_end > first + 1) {
    set_read_pos(first + 1);
    set_line_byte(first, ' ');
  } else {
    emit_string(S_ERR_INSERT_PROMPT);
    read_terminal_reply();
    set_read_pos(first);
  }
  set_line_limit(g_line.line_end);
  close_line_at(g_line.line_end);
}

// Asks until a reply lets the run go on; E, X and a closed terminal end the job instead.
void run_dialogue() {
  for (;;) {
    prepare_error_prompt();
    emit_string(S_ERR_PROMPT);
    read_terminal_reply();
    int32_t first = g_line.line_start;
    if (g_line.line_end == first) return;
    int c = g_line.line_buffer[first];
    if (c >= 'a') c -= 32;
    if (c >= '0' && c <= '9' && g_error.token_deletion_allowed) {
      int n = c - '0';
      int second = g_line.line_end > first + 1 ? g_line.line_buffer[first + 1] : 0;
      if (second >= '0' && second <= '9') n = 10 * n + (second - '0');
      delete_tokens(n);
      continue;
    }
    switch (c) {
      case 'E':
        if (const InputLevel* file = innermost_file_level()) {
          emit_on_fresh_line(S_ERR_EDIT_REQUEST);
          emit_string(file->level_name);
          emit_string(S_DIAG_AT_LINE);
          emit_integer(g_input_stack.line_number);
          g_error.interaction_mode = INTERACT_SCROLL;
          g_error.edit_requested = true;
          g_error.edit_line = g_input_stack.line_number;
          g_error.edit_file = file->level_name;
          end_job();
        }
        break;
      case 'H':
        give_help();
        continue;
      case 'I':
        insert_reply_text();
        return;
      case 'Q':
      case 'R':
      case 'S': {
        static constexpr StrNum mode_names[] = {S_KW_BATCH_MODE, S_KW_NONSTOP_MODE,
                                                S_KW_SCROLL_MODE};
        g_error.error_streak = 0;
        g_error.interaction_mode = c - 'Q';
        emit_string(S_ERR_MODE_CHANGE);
        emit_string(mode_names[c - 'Q']);
        if (c == 'Q') set_selector(g_print.selector - 1);
        emit_string(S_ERR_MODE_CLOSING);
        end_line();
        return;
      }
      case 'X':
        g_error.interaction_mode = INTERACT_SCROLL;
        end_job();
      default:
        break;
    }
    print_menu();
  }
}

}  // namespace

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
void reset_error_streak() { g_error.error_streak = 0; }
void discount_error() { --g_error.error_streak; }
void allow_token_deletion(bool allowed) { g_error.token_deletion_allowed = allowed; }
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
  display_input_context();
  if (g_error.interaction_mode == INTERACT_ERRORSTOP) {
    run_dialogue();
    return;
  }
  if (++g_error.error_streak == ERROR_STREAK_LIMIT) {
    emit_on_fresh_line(S_FRAME_HUNDRED_ERRORS);
    raise_run_status(STATUS_FATAL);
    end_job();
  }
  print_help_to_transcript();
}

void error_after_backup() {
  g_error.interrupt_allowed = false;
  back_token();
  g_error.interrupt_allowed = true;
  report_error();
}

void error_after_insert() {
  g_error.interrupt_allowed = false;
  insert_token();
  g_error.interrupt_allowed = true;
  report_error();
}

void error_then_flush(int32_t v) {
  report_error();
  flush_result(v);
}

void backup_error_then_read() {
  error_after_backup();
  get_expanded_token();
}

void backup_error_read_flush(int32_t v) {
  backup_error_then_read();
  flush_result(v);
}

void show_bad_expression(NodeRef p, StrNum s) {
  emit_on_fresh_line(S_ERR_SHOW_PREFIX);
  display_value(p, 1);
  if (s != S_TEXT_EMPTY) start_error_message(s);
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
  if (!transcript_job_started() && !g_error.opening_transcript) {
    g_error.opening_transcript = true;
    open_transcript();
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
  display_pending_scan();
  raise_capacity(S_MEM_MAIN_MEMORY_SIZE, MEM_MAX_REF);
}

void end_job() { throw TerminateJob{}; }
void abandon_run() { throw AbandonRun{}; }

// ---- the editor hand-off ---------------------------------------------------------------------

namespace {

// A file name of the job as an absolute host path. Letters keep their case: host file names
// are case-sensitive, so lowering them could name a file that does not exist.
std::string absolute_host_path(StrNum name) {
  std::string text;
  for (unsigned char c : string_text(name)) text += static_cast<char>(g_print.char_to_text[c]);
  std::string path = host_path(text);
  if (!path.empty() && path[0] != '/') {
    char cwd[HOST_PATH_SIZE];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  return path;
}

// A name as one word of a shell command line: inside single quotes nothing is special, and a
// quote of the name itself becomes '\'' (close, an escaped quote, open again). File names come
// from the program's input, so a name such as ab$(id).zv must not run anything.
std::string shell_quoted(const std::string& name) {
  std::string quoted = "'";
  for (char c : name) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace

// The command file holds one line: the template of OSTRAED with %1 the line, %2 the file to
// edit and %3 the transcript without its extension (nothing when there is none), each name
// quoted for the shell. It is only written, never run.
void write_editor_command() {
  if (!g_error.edit_requested || g_options.editor_command_file.empty()) return;
  std::string file = absolute_host_path(g_error.edit_file);
  size_t slash = file.find_last_of('/');
  if (file.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) file += ".zv";
  std::string log;
  if (transcript_job_started() && transcript_name() != S_TEXT_EMPTY) {
    log = absolute_host_path(transcript_name());
    size_t dot = log.find_last_of('.');
    size_t log_slash = log.find_last_of('/');
    if (dot != std::string::npos && (log_slash == std::string::npos || dot > log_slash))
      log.resize(dot);
  }
  if (file.size() >= EDIT_NAME_LIMIT || log.size() + 4 >= EDIT_NAME_LIMIT) return;
  const std::string path = host_path(g_options.editor_command_file);
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return;
  WriteCheck written{0};
  std::string tmpl = host_env("OSTRAED");
  if (tmpl.empty()) tmpl = "ostraed %1 %2 %3";
  std::string line;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%') {
      line += tmpl[i];
      continue;
    }
    if (++i == tmpl.size()) break;
    switch (tmpl[i]) {
      case '1': line += std::to_string(static_cast<long>(g_error.edit_line)); break;
      case '2': line += shell_quoted(file); break;
      case '3':
        if (!log.empty()) line += shell_quoted(log);
        break;
      case '%': line += '%'; break;
      default: break;
    }
  }
  line += '\n';
  checked_text(out, written, line.c_str());
  if (const int failure = checked_close(out, written)) report_output_failure(path, failure);
}

}  // namespace zv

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

namespace {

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
  allow_interrupt(false);
  for (int k = 0; k < n; ++k) {
    get_next_token();
    if (g_tokenizer.token_cmd == CMD_STRING_CONST) release_string_ref(g_tokenizer.token_mod);
  }
  set_current_token(cmd, mod, sym);
  allow_interrupt(true);
  set_help({S_ERR_DELETED_HELP1, S_ERR_DELETED_HELP2});
  display_input_context();
}

void give_help() {
  if (g_error.custom_help_active) {
    print_custom_help(g_error.custom_help_text);
    use_custom_help(false);
  } else {
    if (g_error.help_count == 0) set_help({S_ERR_NO_HELP1, S_ERR_NO_HELP2});
    StrNum line;
    while (take_help_line(line)) {
      emit_string(line);
      end_line();
    }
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
          set_interaction_mode(INTERACT_SCROLL);
          request_edit(file->level_name, g_input_stack.line_number);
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
        reset_error_streak();
        set_interaction_mode(c - 'Q');
        emit_string(S_ERR_MODE_CHANGE);
        emit_string(mode_names[c - 'Q']);
        if (c == 'Q') set_selector(g_print.selector - 1);
        emit_string(S_ERR_MODE_CLOSING);
        end_line();
        return;
      }
      case 'X':
        set_interaction_mode(INTERACT_SCROLL);
        end_job();
      default:
        break;
    }
    print_menu();
  }
}

}  // namespace

void install_error_dialogue() {
  install_error_hooks(ErrorHooks{display_input_context, display_pending_scan,
                                 transcript_job_started, open_transcript, run_dialogue});
}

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
  OutputPlace place;
  int open_error = 0;
  FILE* out = open_output(path, place, open_error);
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
  if (const int failure = close_output(out, written, place)) report_output_failure(path, failure);
}

}  // namespace zv

#include "input/file_names.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "platform/checked_output.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

FileNamesState g_file_names;

namespace {

constexpr const char* MONTHS = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
constexpr const char* SOURCE_PATH_VARIABLE = "DIZORIV";

// The characters of s as host bytes, appended to out.
void append_host_text(std::string& out, StrNum s) {
  for (unsigned char c : string_text(s)) out += static_cast<char>(g_print.char_to_text[c]);
}


}  // namespace

void reset_file_marks() { g_file_names.open_file_marks = 0; }
void note_file_mark_closed() { --g_file_names.open_file_marks; }

void init_file_names() {
  g_file_names.dir_part = S_TEXT_EMPTY;
  g_file_names.name_part = S_TEXT_EMPTY;
  g_file_names.ext_part = S_TEXT_EMPTY;
  g_file_names.area_mark = 0;
  g_file_names.ext_mark = 0;
  g_file_names.job_stem = 0;
  g_file_names.log_name = 0;
  g_file_names.log_opened = false;
  g_file_names.open_file_marks = 0;
}

// ---- scanning a name ------------------------------------------------------------------------------
// The name is built as one string in the pool; area_mark and ext_mark remember where the last
// directory delimiter and the extension's period are, and end_file_name cuts the string there
// into up to three strings: directory (with its delimiter), base name, extension (with its
// period). A delimiter cancels a period seen before it, so only a period in the last component
// starts an extension, and the first such period does.

namespace {

// Starts a name: no directory and no extension seen yet.
void begin_file_name() {
  g_file_names.area_mark = 0;
  g_file_names.ext_mark = 0;
}

// Adds c to the name being scanned, noting where the directory and the extension end; false
// when c ends the name.
bool add_name_char(int c) {
  if (c <= ' ') return false;
  if (c == '/' || c == ':' || c == '\\') {
    g_file_names.area_mark = g_pool.pool_used;
    g_file_names.ext_mark = 0;
  } else if (c == '.' && g_file_names.ext_mark == 0) {
    g_file_names.ext_mark = g_pool.pool_used;
  }
  reserve_pool_room(1);
  append_char(c);
  return true;
}

// Splits the scanned name into dir_part, name_part and ext_part, three new strings.
void end_file_name() {
  check_string_room(3);
  if (g_file_names.area_mark == 0)
    g_file_names.dir_part = S_TEXT_EMPTY;
  else
    g_file_names.dir_part = close_string_at(g_file_names.area_mark + 1);
  if (g_file_names.ext_mark == 0) {
    g_file_names.ext_part = S_TEXT_EMPTY;
    g_file_names.name_part = close_string();
  } else {
    g_file_names.name_part = close_string_at(g_file_names.ext_mark);
    g_file_names.ext_part = close_string();
  }
}

}  // namespace

void read_file_name() {
  const uint8_t* buf = g_line.line_buffer;
  int32_t& pos = g_input_stack.cur.read_pos;
  begin_file_name();
  while (buf[pos] == ' ') ++pos;
  while (buf[pos] != ';' && buf[pos] != '%' && add_name_char(buf[pos])) ++pos;
  end_file_name();
}

// ---- composing names ----------------------------------------------------------------------------

void compose_file_name(StrNum name, StrNum area, StrNum ext) {
  std::string text;
  append_host_text(text, area);
  append_host_text(text, name);
  append_host_text(text, ext);
  set_file_name(text);  // keeps at most FILE_NAME_SIZE characters
}

void compose_job_file_name(StrNum ext) {
  g_file_names.dir_part = S_TEXT_EMPTY;
  g_file_names.ext_part = ext;
  g_file_names.name_part = g_file_names.job_stem;
  compose_file_name(g_file_names.name_part, g_file_names.dir_part, g_file_names.ext_part);
}

// Host file names are case-sensitive, so the name is remembered as it was opened (folding it to
// lower case would name a different file, or none, in messages and the editor hand-off).
StrNum name_string_of_file() {
  int32_t n = g_line.file_name_length;
  if (g_pool.pool_used + n > g_pool.pool_capacity || g_pool.string_count >= MAX_STRINGS)
    return '?';
  reserve_pool_room(n);
  for (int32_t k = 1; k <= n; ++k)
    append_char(g_print.text_to_char[static_cast<uint8_t>(g_line.file_name_buffer[k])]);
  return close_string();
}

namespace {

void print_file_parts(StrNum name, StrNum area, StrNum ext) {
  emit_string(area);
  emit_string(name);
  emit_string(ext);
}

}  // namespace

void ask_file_name(StrNum role, StrNum ext, int reason) {
  start_error_message(role == S_INPUT_ROLE_SOURCE ? S_INPUT_CANNOT_FIND : S_INPUT_CANNOT_WRITE);
  print_file_parts(g_file_names.name_part, g_file_names.dir_part, g_file_names.ext_part);
  if (reason != 0 && reason != ENOENT) {
    emit_string(S_ROBUST_REASON);
    emit_text(host_error_text(reason).c_str());
    emit_char('.');
  } else {
    emit_string(S_INPUT_NAME_CLOSE);
  }
  if (ext == S_INPUT_EXT_SOURCE) display_input_context();
  emit_on_fresh_line(S_INPUT_ASK_ANOTHER);
  emit_string(role);
  if (g_error.interaction_mode < INTERACT_SCROLL) raise_fatal(S_INPUT_FILE_ERROR_NONSTOP);
  emit_string(S_INPUT_NAME_PROMPT);
  read_terminal_reply();
  const uint8_t* buf = g_line.line_buffer;
  int32_t k = g_line.line_start;
  begin_file_name();
  while (k < g_line.line_end && buf[k] == ' ') ++k;
  while (k < g_line.line_end && add_name_char(buf[k])) ++k;
  end_file_name();
  if (string_length(g_file_names.ext_part) == 0) g_file_names.ext_part = ext;
  compose_file_name(g_file_names.name_part, g_file_names.dir_part, g_file_names.ext_part);
}

// ---- the transcript -------------------------------------------------------------------------------
// Its first line: the banner (written straight into the file), the memory image's
// identification, the date as "21 DEC 2026" and the time as "14:05"; then "**" and the job's
// first line.

namespace {

void write_first_transcript_line() {
  log_raw_text(BANNER);
  if (g_pool.image_ident != 0) emit_string(g_pool.image_ident);
  emit_string(S_INPUT_IDENT_SEPARATOR);
  emit_integer(round_fix16_to_int(internal(INT_DAY)));
  emit_char(' ');
  int32_t m = round_fix16_to_int(internal(INT_MONTH));
  for (int k = 0; k < 3; ++k)
    log_raw_char(m >= 1 && m <= 12 ? MONTHS[3 * (m - 1) + k] : '?');
  emit_char(' ');
  emit_integer(round_fix16_to_int(internal(INT_YEAR)));
  emit_char(' ');
  int32_t t = round_fix16_to_int(internal(INT_TIME));
  emit_two_digits(t / 60);
  emit_char(':');
  emit_two_digits(t % 60);
}

}  // namespace

void open_transcript() {
  int old_selector = g_print.selector;
  if (g_file_names.job_stem == 0) g_file_names.job_stem = S_INPUT_DEFAULT_JOB_NAME;
  compose_job_file_name(S_INPUT_EXT_TRANSCRIPT);
  FILE* f;
  while ((f = open_text_out(g_print.log_place)) == nullptr) {
    set_selector(OUT_TERMINAL);
    ask_file_name(S_INPUT_ROLE_TRANSCRIPT, S_INPUT_EXT_TRANSCRIPT, g_line.open_error);
  }
  attach_transcript(f);
  g_file_names.log_name = name_string_of_file();
  make_permanent(g_file_names.log_name);
  set_selector(OUT_LOG);
  g_file_names.log_opened = true;
  write_first_transcript_line();
  sync_current_level();  // the bottom level's record is current
  const InputLevel& bottom = g_input_stack.stack[0];
  emit_on_fresh_line(S_INPUT_FIRST_LINE_MARK);
  int32_t last = bottom.line_limit;
  if (g_line.line_buffer[last] == '%') --last;
  for (int32_t k = 1; k <= last; ++k) emit_string(g_line.line_buffer[k]);
  end_line();
  set_selector(old_selector + 2);
}

bool transcript_job_started() { return g_file_names.job_stem != 0; }

StrNum transcript_name() {
  return g_file_names.log_name != 0 ? g_file_names.log_name : S_TEXT_EMPTY;
}

// ---- source files ---------------------------------------------------------------------------------

void start_input_file() {
  pop_exhausted_token_levels();
  if (!at_file_level()) {
    start_error_message(S_INPUT_NAME_IN_MACRO);
    set_help({S_INPUT_NAME_IN_MACRO_HELP1, S_INPUT_NAME_IN_MACRO_HELP2,
              S_INPUT_NAME_IN_MACRO_HELP3});
    report_error();
  }
  if (at_file_level()) {
    read_file_name();
  } else {
    g_file_names.dir_part = g_file_names.name_part = g_file_names.ext_part = S_TEXT_EMPTY;
  }
  if (string_length(g_file_names.ext_part) == 0) g_file_names.ext_part = S_INPUT_EXT_SOURCE;
  compose_file_name(g_file_names.name_part, g_file_names.dir_part, g_file_names.ext_part);
  FILE* f;
  for (;;) {
    begin_file_level();
    if ((f = open_text_in()) != nullptr) break;
    // The name as given tells most about why it failed (a directory, no permission); the
    // places searched after it only add that they hold no such file.
    int reason = g_line.open_error;
    if (!search_pair(g_file_names.name_part, g_file_names.ext_part, SOURCE_PATH_VARIABLE))
      compose_file_name(g_file_names.name_part, S_INPUT_DEFAULT_SOURCE_DIR, g_file_names.ext_part);
    if ((f = open_text_in()) != nullptr) break;
    if (reason == ENOENT) reason = g_line.open_error;
    end_file_level();
    ask_file_name(S_INPUT_ROLE_SOURCE, S_INPUT_EXT_SOURCE, reason);
  }
  const InputLevel& c = g_input_stack.cur;
  set_text_file(c.level_kind, f);
  set_level_name(name_string_of_file());
  make_permanent(c.level_name);
  if (g_file_names.job_stem == 0) {
    g_file_names.job_stem = g_file_names.name_part;
    make_permanent(g_file_names.job_stem);  // the job name is never freed
    open_transcript();
  }
  if (g_print.terminal_column + string_length(c.level_name) > g_print.max_line_width - 2)
    end_line();
  else if (g_print.terminal_column > 0 || g_print.log_column > 0)
    emit_char(' ');
  emit_char('(');
  ++g_file_names.open_file_marks;
  emit_string(c.level_name);
  flush_terminal();
  // Line 1 from here on, so that a report while the first line is read (a line too long for
  // the buffer, the end of the terminal during confirm_line) names the right line.
  set_line_number(1);
  read_text_line(f);  // an empty file gives an empty first line
  confirm_line();
  close_line_at(c.line_limit);
  set_read_pos(c.level_start);
}

// Only an open source file can be ended. With none open (the command typed at the terminal, or
// read from a string there) it does nothing: a flag left set would cut the next file read short
// after its first line.
void end_input_at_line_end() {
  const InputLevel& cur = g_input_stack.cur;
  bool file_open = is_file_kind(cur.level_kind) && cur.level_name > NAME_STRING;
  for (int32_t k = 0; k < g_input_stack.input_ptr && !file_open; ++k) {
    const InputLevel& l = g_input_stack.stack[k];
    file_open = is_file_kind(l.level_kind) && l.level_name > NAME_STRING;
  }
  if (file_open) set_force_file_end(true);
}

void start_input_from_line() { start_input_file(); }

void report_open_file_marks() {
  while (g_file_names.open_file_marks > 0) {
    emit_string(S_INPUT_CLOSE_MARK);
    --g_file_names.open_file_marks;
  }
}

}  // namespace zv

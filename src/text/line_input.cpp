#include "text/line_input.h"

#include <cerrno>
#include <cstring>

#include "platform/host_system.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

LineState g_line;

namespace {


// A line that does not fit: before an image is loaded the run cannot report it properly.
[[noreturn]] void buffer_overflow() {
  if (g_pool.image_ident == 0) {
    std::fputs("Buffer size exceeded!\n", stdout);
    abandon_run();
  }
  *g_line.read_pos = g_line.line_start;
  *g_line.line_limit = g_line.line_end - 1;
  line_buffer_full();
}

// Host paths may be as long as the file-name buffer: a name that a directory search found
// must open as it was found, never cut to a shorter (and different) path.
constexpr int OPEN_PATH_LIMIT = FILE_NAME_SIZE + 1;

// The host path of file_name_buffer; "" (and ENAMETOOLONG as the reason) when it is too long.
std::string named_path() {
  resolve_drive_marker();
  std::string path = make_os_path(file_name_text(), OPEN_PATH_LIMIT);
  if (path.empty()) g_line.open_error = ENAMETOOLONG;
  return path;
}

FILE* open_named(const char* mode) {
  std::string path = named_path();
  if (path.empty()) return nullptr;
  // Only a regular file can be read: a directory would read as an empty file.
  return host_open(path, mode, g_line.open_error);
}

bool open_record(RecordFile& r, bool writing) {
  r.name = named_path();
  r.written = WriteCheck{0};
  r.place = OutputPlace{};
  r.at_end = true;
  r.stream = nullptr;
  if (r.name.empty()) return false;
  r.stream = writing ? open_output(r.name, r.place, g_line.open_error)
                     : host_open(r.name, "rb", g_line.open_error);  // no directories
  return r.stream != nullptr;
}

void read_lookahead(RecordFile& r) {
  size_t n = std::fread(r.lookahead, 1, static_cast<size_t>(r.element_size), r.stream);
  r.at_end = n != static_cast<size_t>(r.element_size);
}

}  // namespace

void init_line_input() {
  std::memset(g_line.line_buffer, 0, sizeof g_line.line_buffer);
  g_line.line_start = 1;
  g_line.line_end = 1;
  g_line.buffer_high = 0;
  std::memset(g_line.file_name_buffer, ' ', sizeof g_line.file_name_buffer);
  g_line.file_name_length = 0;
  g_line.open_error = 0;
  g_line.read_pos = &g_line.spare_pos;
  g_line.line_limit = &g_line.spare_pos;
  g_line.line_number = nullptr;
  g_line.drive_letter = 0;
}

void set_drive_letter(char d) { g_line.drive_letter = d; }

void line_buffer_full() { raise_capacity(S_TEXT_BUFFER_SIZE, LINE_BUFFER_SIZE); }

void copy_to_line(int32_t at, const uint8_t* src, int32_t n) {
  std::memmove(g_line.line_buffer + at, src, static_cast<size_t>(n));
}

int32_t store_string_line(StrNum s) {
  const int32_t first = g_line.line_start;
  const int32_t k = first + string_length(s);
  if (k >= g_line.buffer_high) {
    if (k >= LINE_BUFFER_SIZE) {
      g_line.buffer_high = LINE_BUFFER_SIZE;
      line_buffer_full();
    }
    g_line.buffer_high = k + 1;
  }
  copy_to_line(first, g_pool.pool_chars + g_pool.string_starts[s], k - first);
  close_line_at(k);
  return k;
}

void point_line_number_at(const int32_t* line_number) { g_line.line_number = line_number; }

void point_line_at(int32_t* read_pos, int32_t* line_limit) {
  g_line.read_pos = read_pos;
  g_line.line_limit = line_limit;
}

void store_text_line(const std::string& text) {
  int32_t k = g_line.line_start;
  int32_t last_nonblank = k;
  for (char c : text) {
    const uint8_t byte = static_cast<uint8_t>(c);
    g_line.line_buffer[k++] = g_print.text_to_char[byte];
    if (byte != ' ') last_nonblank = k;
  }
  if (k > g_line.buffer_high) g_line.buffer_high = k;
  g_line.line_end = last_nonblank;
}

// Reads bytes up to a line feed, a carriage return (with a following line feed) or the end of
// the file. Trailing blanks are dropped; line_end is left just after the last non-blank.
namespace {

// The next byte of a text file: the stream is only ever used by this one thread, so its lock
// is not taken for every byte.
inline int next_byte(FILE* f) { return getc_unlocked(f); }

}  // namespace

bool read_text_line(FILE* f) {
  g_line.line_end = g_line.line_start;
  if (!f) return false;
  int c = next_byte(f);
  if (c == EOF) return false;
  int32_t last_nonblank = g_line.line_start;
  while (c != EOF && c != '\n' && c != '\r') {
    if (g_line.line_end >= g_line.buffer_high) {
      g_line.buffer_high = g_line.line_end + 1;
      if (g_line.buffer_high >= LINE_BUFFER_SIZE) buffer_overflow();
    }
    uint8_t code = g_print.text_to_char[static_cast<uint8_t>(c)];
    g_line.line_buffer[g_line.line_end++] = code;
    if (code != ' ') last_nonblank = g_line.line_end;
    c = next_byte(f);
  }
  if (c == '\r') {
    int d = next_byte(f);
    if (d != '\n' && d != EOF) std::ungetc(d, f);
  }
  g_line.line_end = last_nonblank;
  return true;
}

bool read_terminal_line() {
  std::string typed;
  flush_terminal();
  if (!host_read_terminal_line(typed)) {
    g_line.line_end = g_line.line_start;
    return false;
  }
  g_line.line_end = g_line.line_start;
  int32_t k = g_line.line_start + static_cast<int32_t>(typed.size()) - 1;
  if (k >= g_line.buffer_high) {
    g_line.buffer_high = k;
    if (k >= LINE_BUFFER_SIZE) buffer_overflow();
  }
  int32_t last_nonblank = g_line.line_start;
  for (unsigned char c : typed) {
    if (c == 26) return false;  // the end-of-file key ends the terminal's input
    uint8_t code = g_print.text_to_char[c];
    g_line.line_buffer[g_line.line_end++] = code;
    if (code != ' ') last_nonblank = g_line.line_end;
  }
  g_line.line_end = last_nonblank;
  return true;
}

// A reply to a prompt: the terminal already shows it, so it is copied to the transcript only.
void read_terminal_reply() {
  if (!read_terminal_line()) raise_fatal(S_TEXT_TERMINAL_EOF);
  note_terminal_line_end();
  set_selector(g_print.selector - 1);
  if (g_line.line_end != g_line.line_start) {
    for (int32_t k = g_line.line_start; k < g_line.line_end; ++k)
      emit_string(g_line.line_buffer[k]);
  }
  end_line();
  g_line.line_buffer[g_line.line_end] = '%';
  set_selector(g_print.selector + 1);
}

FILE* open_text_in() { return open_named("rb"); }
FILE* open_text_out(OutputPlace& place) {
  std::string path = named_path();
  return path.empty() ? nullptr : open_output_in_place(path, place, g_line.open_error);
}
bool open_bytes_out(RecordFile& r) { return open_record(r, true); }
bool open_words_out(RecordFile& r) { return open_record(r, true); }
bool open_words_in(RecordFile& r) {
  if (!open_record(r, false)) return false;
  // Its reader takes large pieces of its own past the first record: a stream buffer would
  // only read ahead, into fresh memory, what is read again.
  std::setvbuf(r.stream, nullptr, _IONBF, 0);
  read_lookahead(r);
  return true;
}

void close_text(FILE*& f) {
  if (f) std::fclose(f);
  f = nullptr;
}

int close_record_file(RecordFile& r) {
  r.at_end = true;
  if (r.place.name.empty()) return checked_close(r.stream, r.written);
  r.written.error = close_output(r.stream, r.written, r.place);
  r.place = OutputPlace{};
  return r.written.error;
}

bool read_record(RecordFile& r, uint8_t* out) {
  if (!r.stream || r.at_end) return false;
  std::memcpy(out, r.lookahead, static_cast<size_t>(r.element_size));
  read_lookahead(r);
  return true;
}

void write_record(RecordFile& r, const uint8_t* element) {
  if (r.stream) checked_write(r.stream, r.written, element, static_cast<size_t>(r.element_size));
}

// "@:" names the drive of OSTRADRV or option pv; without one it is simply removed.
void resolve_drive_marker() {
  char* b = g_line.file_name_buffer;
  if (g_line.file_name_length >= 2 && b[1] == '@' && b[2] == ':') {
    if (g_line.drive_letter) {
      b[1] = g_line.drive_letter;
    } else {
      std::memmove(b + 1, b + 3, static_cast<size_t>(FILE_NAME_SIZE - 2));
      b[FILE_NAME_SIZE - 1] = ' ';
      b[FILE_NAME_SIZE] = ' ';
      g_line.file_name_length -= 2;
    }
  }
}

// The name ends at its first blank; "\" becomes "/" and a drive prefix is dropped, since the
// host has neither; components keep their full length. A path of limit or more characters is
// refused (empty result, so the open fails) rather than cut short.
std::string make_os_path(const std::string& name, int limit) {
  std::string cut = name.substr(0, name.find(' '));
  std::string path = host_path(cut);
  if (static_cast<int>(path.size()) > limit - 1) return std::string();
  return path;
}

bool search_path(const char* variable) {
  std::string name = make_os_path(file_name_text(), FILE_NAME_SIZE + 1);
  if (name.empty()) return false;
  std::string found;
  if (host_file_exists(name)) {
    found = name;
  } else {
    std::vector<std::string> dirs;
    std::string list = host_env(variable);
    size_t from = 0;
    while (from <= list.size()) {
      size_t semi = list.find(';', from);
      if (semi == std::string::npos) semi = list.size();
      if (semi > from) dirs.push_back(list.substr(from, semi - from));
      from = semi + 1;
    }
    for (const std::string& d : host_data_dirs()) dirs.push_back(d);
    for (const std::string& d0 : dirs) {
      std::string d = host_path(d0);
      if (!d.empty() && d.back() != '/') d += '/';
      if (host_file_exists(d + name)) {
        found = d + name;
        break;
      }
    }
  }
  if (found.empty() || static_cast<int>(found.size()) > FILE_NAME_SIZE) return false;
  set_file_name(found);
  return host_file_readable(found);
}

bool search_pair(StrNum s, StrNum t, const char* variable) {
  std::string name;
  for (StrNum x : {s, t})
    for (unsigned char c : string_text(x)) name += static_cast<char>(g_print.char_to_text[c]);
  if (name.size() > static_cast<size_t>(FILE_NAME_SIZE)) name.resize(FILE_NAME_SIZE);
  set_file_name(name);
  return search_path(variable);
}

int lower_case_letter(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

std::string file_name_text() {
  return std::string(g_line.file_name_buffer + 1, static_cast<size_t>(g_line.file_name_length));
}

void set_file_name(const std::string& name) {
  size_t n = name.size() > static_cast<size_t>(FILE_NAME_SIZE) ? FILE_NAME_SIZE : name.size();
  std::memset(g_line.file_name_buffer, ' ', sizeof g_line.file_name_buffer);
  std::memcpy(g_line.file_name_buffer + 1, name.data(), n);
  g_line.file_name_length = static_cast<int>(n);
}

}  // namespace zv

// Line input and the file primitives: the line buffer shared by all input levels, terminal and
// text-file line reads, the file-name buffer with the "@:" drive marker, directory searches
// along an environment variable's list, and the byte/word record files of the output formats.
// Owns LineState. Used by the tokenizer, the error dialogue, file names and the output files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "platform/checked_output.h"

namespace zv {

struct LineState {
  uint8_t line_buffer[LINE_BUFFER_SIZE + 1];  // internal codes; one spare for the end marker
  int32_t line_start;   // where the next line is stored
  int32_t line_end;     // after a read: just after the last non-blank character
  int32_t buffer_high;  // highest buffer position used (statistics)
  char file_name_buffer[FILE_NAME_SIZE + 2];  // positions 1..255, blank padded
  int file_name_length;  // characters before the padding
  int32_t* read_pos;     // the current input level's read position (set by the tokenizer)
  int32_t* line_limit;   // the current input level's line limit (set by the tokenizer)
  int32_t spare_pos;     // what read_pos and line_limit point at before the tokenizer's levels
  const int32_t* line_number;  // the current file's line number (the input stack's); null: 0
  char drive_letter;     // replaces "@" of "@:" in file names (OSTRADRV, option pv); 0 = none
  int open_error;        // the system's reason (errno) why the last open failed; 0 after success
};
extern LineState g_line;

// Empty buffers, no drive letter. The start-up calls it before the options are read.
void init_line_input();
// Stores text, each byte translated to its internal code, as the line at line_start, as a line
// read from a file is stored (text is the first line from the arguments, which always fits).
void store_text_line(const std::string& text);

// ---- positions in the buffer, for the input levels that store their lines in it -----------------
inline void set_line_start(int32_t k) { g_line.line_start = k; }
inline void set_buffer_high(int32_t k) { g_line.buffer_high = k; }
inline void set_line_byte(int32_t k, uint8_t c) { g_line.line_buffer[k] = c; }
inline void mark_line_end(int32_t k) { g_line.line_buffer[k] = '%'; }  // the tokenizer stops here
// The line stored up to limit is closed: its end mark goes at limit and the next line is stored
// after it.
inline void close_line_at(int32_t limit) {
  mark_line_end(limit);
  g_line.line_start = limit + 1;
}
// n bytes from src to positions at.. of the buffer (src may lie in the buffer above at).
void copy_to_line(int32_t at, const uint8_t* src, int32_t n);
// Stores string s at line_start as a line of its own and closes it; returns its limit. Raises
// the buffer's capacity error when it does not fit.
int32_t store_string_line(StrNum s);
// The line buffer's capacity error, raised by every reader whose line does not fit.
[[noreturn]] void line_buffer_full();
// The current input level's read position and line limit (the input stack's current level).
void point_line_at(int32_t* read_pos, int32_t* line_limit);
// The current file's line number, which trace headers name (the input stack's), and its value.
void point_line_number_at(const int32_t* line_number);
inline int32_t current_line_number() { return g_line.line_number ? *g_line.line_number : 0; }
// Through those pointers: the start-up's reading of the first line.
inline void set_current_read_pos(int32_t pos) { *g_line.read_pos = pos; }
inline void set_current_line_limit(int32_t limit) { *g_line.line_limit = limit; }
void set_drive_letter(char d);

// A byte file (element size 1) or a word file (element size 8, memory images).
struct RecordFile {
  std::string name;      // host path
  FILE* stream;          // open file, or nullptr
  int element_size;      // 1 or 8
  uint8_t lookahead[8];  // for reading: the element the next read delivers
  bool at_end;           // reading: no lookahead element is left
  WriteCheck written;    // writing: the first failure of a write or of the close
  OutputPlace place;     // writing: where the file goes when it is complete
};

bool read_text_line(FILE* f);
bool read_terminal_line();
void read_terminal_reply();

FILE* open_text_in();   // opens file_name_buffer; nullptr on failure, the reason in open_error
// Opens file_name_buffer for writing in place (the transcript, read while it grows).
FILE* open_text_out(OutputPlace& place);
// The glyph and metric files and memory images replace their name only when complete
// (platform/checked_output.h).
bool open_bytes_out(RecordFile& r);
bool open_words_in(RecordFile& r);  // unbuffered: meant for readers of large pieces (images)
bool open_words_out(RecordFile& r);
void close_text(FILE*& f);
// Closes the file; for a file being written, returns the system's reason for the first failed
// write, the failed close or a failure to put the file in its place (0 when everything reached
// the file and its name leads to it).
int close_record_file(RecordFile& r);
// Reading delivers the lookahead element into out (element_size bytes) and reads the next one.
bool read_record(RecordFile& r, uint8_t* out);
void write_record(RecordFile& r, const uint8_t* element);

void resolve_drive_marker();
// The host path of a name (up to its first blank): "\" -> "/", no drive prefix, full-length
// components; "" when it would need limit or more characters. Opens allow 255 characters.
std::string make_os_path(const std::string& name, int limit);
bool search_path(const char* variable);
bool search_pair(StrNum s, StrNum t, const char* variable);
int lower_case_letter(int c);

// The current file name without its blank padding, and a way to set it.
std::string file_name_text();
void set_file_name(const std::string& name);

}  // namespace zv

// The printing channels: everything the interpreter shows goes through emit_* to the terminal,
// the transcript, the context ring or a new pool string, as the selector says. Owns PrintState
// (selector, columns, tally, context ring, transcript stream) and the two character tables.
// Used by every subsystem; relies on the string pool. The line and context widths and the
// 8-bit choices are set by the options, after init_printer and before anything is printed.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "platform/checked_output.h"
#include "text/string_pool.h"

namespace zv {

constexpr int OUT_NONE = 0;
constexpr int OUT_TERMINAL = 1;
constexpr int OUT_LOG = 2;
constexpr int OUT_BOTH = 3;
constexpr int OUT_PSEUDO = 4;
constexpr int OUT_NEW_STRING = 5;

struct PrintState {
  int selector;                 // OUT_*; odd = terminal involved, >= 2 (and < 4) = transcript
  int terminal_column;          // characters on the current terminal line
  int log_column;               // characters on the current transcript line
  int32_t char_tally;           // characters printed since the last reset, on every selector
  uint8_t context_ring[CONTEXT_RING_MAX];  // last characters printed on OUT_PSEUDO
  int32_t ring_limit;           // OUT_PSEUDO stores only while char_tally < ring_limit
  int saved_selector;           // selector saved by open_diagnostic
  uint8_t digits[24];           // decimal digits, least significant first
  FILE* log_file;               // the transcript, or nullptr while it is not open
  WriteCheck log_written;       // the first failure of a transcript write
  OutputPlace log_place;        // the transcript's name and file, checked when it is closed
  WriteCheck terminal_written;  // the first failure of a write to the standard output
  uint8_t char_to_text[256];    // internal code -> byte written
  uint8_t text_to_char[256];    // byte read -> internal code
  int max_line_width;           // characters on a terminal or transcript line: 79 (trap 72)
  int context_width;            // characters of the context ring: 72 (trap 64), <= CONTEXT_RING_MAX
  int context_half_width;       // context shown before the reading position: 42 (trap 32)
  bool eight_bit_print;         // option o: codes 128..254 are printed as themselves
  bool eight_bit_table;         // option 8: codes 128..254 are read and written as themselves
};
extern PrintState g_print;

// Selector terminal, counters zero, no transcript, the normal widths, 7-bit tables.
void init_printer();
void build_char_tables();     // the two tables, from eight_bit_table and eight_bit_print
void set_print_widths(int max_line, int context, int context_half);  // option trap
// Options o (print_as_is) and 8 (read_as_is); the character tables are built anew.
void set_eight_bit_codes(bool print_as_is, bool read_as_is);

// The selector, the tally and the context ring's limit, for the displays that print a context
// and for the commands that change where output goes.
inline void set_selector(int s) { g_print.selector = s; }
inline void set_char_tally(int32_t n) { g_print.char_tally = n; }
inline void set_ring_limit(int32_t n) { g_print.ring_limit = n; }
void reset_print_counters();         // tally and both columns 0 (the banner starts a line)
void note_terminal_line_end();       // the terminal's own echo of a reply ended its line
void attach_transcript(FILE* f);     // the transcript is open; output may go to it
// Ends the transcript's last line, closes it, and the selector loses OUT_LOG; returns the
// system's reason for the first write that failed, or for a failed close (0 when the whole
// transcript was written).
int close_transcript();

// What emit prints, as a new string (its one reference belongs to the caller); the selector is
// restored afterwards.
template <class Emit>
StrNum print_to_string(Emit emit) {
  const int saved = g_print.selector;
  g_print.selector = OUT_NEW_STRING;
  emit();
  g_print.selector = saved;
  return close_string();
}

void end_line();
void emit_char(int c);
void emit_string(StrNum s);
void emit_string_visible(StrNum s);
void emit_on_fresh_line(StrNum s);
void emit_integer(int32_t n);
void emit_fix16(Fix16 s);
void emit_pair(Fix16 x, Fix16 y);
void emit_two_digits(int32_t n);
void emit_text(const char* text);  // plain ASCII characters, each through emit_char
void open_diagnostic();
void close_diagnostic(bool blank_line);
// Opens a diagnostic and prints s, the line-number text, the current line number (line
// input's current_line_number), t and ":".
void open_trace_header(StrNum s, StrNum t, bool fresh_line);
void flush_terminal();        // before the terminal is read

// Text written straight into the transcript (not counted in log_column): the banner of its
// first line and the usage statistics. Nothing happens while no transcript is open.
void log_raw_text(const char* text);
void log_raw_char(int byte);
void log_raw_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A whole line of its own, on a fresh transcript line.
void log_raw_line(const char* text);
// Flushes the standard output; returns the reason of its first failure (0 when none).
int finish_terminal();

}  // namespace zv

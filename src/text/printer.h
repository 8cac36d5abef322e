// The printing channels: everything the interpreter shows goes through emit_* to the terminal,
// the transcript, the context ring or a new pool string, as the selector says. Owns PrintState
// (selector, columns, tally, context ring, transcript stream) and the two character tables.
// Used by every subsystem; relies on the string pool and the run state (line width, 8-bit).
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "platform/checked_output.h"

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
  WriteCheck terminal_written;  // the first failure of a write to the standard output
  uint8_t char_to_text[256];    // internal code -> byte written
  uint8_t text_to_char[256];    // byte read -> internal code
};
extern PrintState g_print;

void init_printer();          // selector terminal, counters zero, no transcript
void build_char_tables();     // the two tables, from eight_bit_table and eight_bit_print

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
void flush_terminal();        // before the terminal is read

// Text written straight into the transcript (not counted in log_column): the banner of its
// first line and the usage statistics. Nothing happens while no transcript is open.
void log_raw_text(const char* text);
void log_raw_char(int byte);
void log_raw_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A whole line of its own, on a fresh transcript line.
void log_raw_line(const char* text);
// Ends the transcript with a line end and closes it; returns the system's reason for the first
// write that failed, or for a failed close (0 when the whole transcript was written).
int close_transcript();
// Flushes the standard output; returns the reason of its first failure (0 when none).
int finish_terminal();

}  // namespace zv

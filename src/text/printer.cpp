#include "text/printer.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "base/internal_table.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/string_pool.h"

namespace zv {

PrintState g_print;

namespace {

void put_terminal(uint8_t byte) { checked_put(stdout, g_print.terminal_written, byte); }
void put_log(uint8_t byte) {
  if (g_print.log_file) checked_put(g_print.log_file, g_print.log_written, byte);
}

}  // namespace

void init_printer() {
  g_print.selector = OUT_TERMINAL;
  g_print.terminal_column = 0;
  g_print.log_column = 0;
  g_print.char_tally = 0;
  std::memset(g_print.context_ring, 0, sizeof g_print.context_ring);
  g_print.ring_limit = 0;
  g_print.saved_selector = OUT_TERMINAL;
  std::memset(g_print.digits, 0, sizeof g_print.digits);
  g_print.log_file = nullptr;
  g_print.log_written = WriteCheck{0};
  g_print.log_place = OutputPlace{};
  g_print.terminal_written = WriteCheck{0};
  g_print.max_line_width = 79;
  g_print.context_width = 72;
  g_print.context_half_width = 42;
  g_print.eight_bit_print = false;
  g_print.eight_bit_table = false;
  build_char_tables();
}

void reset_print_counters() {
  g_print.char_tally = 0;
  g_print.terminal_column = 0;
  g_print.log_column = 0;
}

// The Enter key that ended a typed line has already moved the cursor; without this reset
// emit_on_fresh_line would add an empty line.
void note_terminal_line_end() { g_print.terminal_column = 0; }

void attach_transcript(FILE* f) { g_print.log_file = f; }

int close_transcript() {
  checked_put(g_print.log_file, g_print.log_written, '\n');
  g_print.log_written.error = close_output(g_print.log_file, g_print.log_written, g_print.log_place);
  g_print.selector -= 2;
  return g_print.log_written.error;
}

void set_print_widths(int max_line, int context, int context_half) {
  g_print.max_line_width = max_line;
  g_print.context_width = context;
  g_print.context_half_width = context_half;
}

void set_eight_bit_codes(bool print_as_is, bool read_as_is) {
  g_print.eight_bit_print = print_as_is;
  g_print.eight_bit_table = read_as_is;
  build_char_tables();
}

// Unprintable codes all share the output byte 127, so the input byte 127 maps back to the last
// code written with it (31) and bytes without a printable counterpart read as 127.
void build_char_tables() {
  uint8_t* out = g_print.char_to_text;
  uint8_t* in = g_print.text_to_char;
  for (int i = 0; i < 256; ++i) out[i] = 127;
  for (int i = 32; i <= 126; ++i) out[i] = static_cast<uint8_t>(i);
  // Either flag opens codes 128 to 254 in both directions, since the input table is inverted from
  // this one; 255 stays unprintable.
  if (g_print.eight_bit_table || g_print.eight_bit_print)
    for (int i = 128; i <= 254; ++i) out[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 256; ++i) in[i] = 127;
  // High codes go in before low ones so that the low code wins a shared output byte: in[127] is
  // 255 after this loop and 31 after the next.
  for (int i = 128; i <= 255; ++i) in[out[i]] = static_cast<uint8_t>(i);
  for (int i = 0; i <= 126; ++i) in[out[i]] = static_cast<uint8_t>(i);
  // Tab, form feed and null have no output byte of their own, so the inversion cannot restore
  // them.
  in[9] = 9;
  in[12] = 12;
  in[0] = 0;
}

void end_line() {
  switch (g_print.selector) {
    case OUT_TERMINAL:
      put_terminal('\n');
      g_print.terminal_column = 0;
      break;
    case OUT_LOG:
      put_log('\n');
      g_print.log_column = 0;
      break;
    case OUT_BOTH:
      put_terminal('\n');
      put_log('\n');
      g_print.terminal_column = 0;
      g_print.log_column = 0;
      break;
    default:
      break;
  }
}

// A full line is ended at once, so no printed line is longer than max_line_width.
void emit_char(int c) {
  const uint8_t byte = g_print.char_to_text[c & 255];
  const int width = g_print.max_line_width;
  switch (g_print.selector) {
    case OUT_TERMINAL:
      put_terminal(byte);
      if (++g_print.terminal_column == width) end_line();
      break;
    case OUT_LOG:
      put_log(byte);
      if (++g_print.log_column == width) end_line();
      break;
    case OUT_BOTH:
      put_terminal(byte);
      put_log(byte);
      // The two columns can differ, so each stream wraps by itself; end_line would break both
      // lines.
      if (++g_print.terminal_column == width) {
        put_terminal('\n');
        g_print.terminal_column = 0;
      }
      if (++g_print.log_column == width) {
        put_log('\n');
        g_print.log_column = 0;
      }
      break;
    case OUT_PSEUDO:
      // The ring keeps the untranslated code and overwrites its oldest entries: with width 72,
      // tally 75 lands in slot 3. From ring_limit on nothing is stored, but the tally still grows.
      if (g_print.char_tally < g_print.ring_limit)
        g_print.context_ring[g_print.char_tally % g_print.context_width] = static_cast<uint8_t>(c);
      break;
    case OUT_NEW_STRING:
      if (g_pool.pool_used < g_pool.pool_capacity) append_char(c);
      break;
    default:
      break;
  }
  ++g_print.char_tally;
}

void emit_string(StrNum s) {
  if (s < 0 || s >= g_pool.string_count) s = S_TEXT_BAD_STRING_NUMBER;
  for (int32_t j = g_pool.string_starts[s]; j < g_pool.string_starts[s + 1]; ++j)
    emit_char(g_pool.pool_chars[j]);
}

// Each code serves as a string number, so the pool's string of that number decides how it is
// shown.
void emit_string_visible(StrNum s) {
  if (s < 0 || s >= g_pool.string_count) s = S_TEXT_BAD_STRING_NUMBER;
  for (int32_t j = g_pool.string_starts[s]; j < g_pool.string_starts[s + 1]; ++j)
    emit_string(g_pool.pool_chars[j]);
}

void emit_on_fresh_line(StrNum s) {
  // The low bit of the selector stands for the terminal. Pseudo and string selectors may pass
  // these tests too, but end_line ignores them.
  if ((g_print.terminal_column > 0 && (g_print.selector & 1)) ||
      (g_print.log_column > 0 && g_print.selector >= OUT_LOG))
    end_line();
  emit_string(s);
}

namespace {

// Prints g_print.digits[k-1] down to digits[0]: the digits are stored least significant first.
void emit_digits(int k) {
  while (k > 0) emit_char('0' + g_print.digits[--k]);
}

}  // namespace

// The most negative numbers are split before negating so that nothing overflows.
void emit_integer(int32_t n) {
  int k = 0;
  if (n < 0) {
    emit_char('-');
    if (n > -100000000) {
      n = -n;
    } else {
      // For -100000000, m is 99999999, which splits into 9999999 and 9 + 1 = 10; ten is no digit,
      // so 0 is stored and the carry makes n 10000000.
      int32_t m = -1 - n;
      n = m / 10;
      m = (m % 10) + 1;
      k = 1;
      if (m < 10) {
        g_print.digits[0] = static_cast<uint8_t>(m);
      } else {
        g_print.digits[0] = 0;
        ++n;
      }
    }
  }
  do {
    g_print.digits[k++] = static_cast<uint8_t>(n % 10);
    n /= 10;
  } while (n != 0);
  emit_digits(k);
}

// Prints the shortest decimal that reads back as the same Fix16: each further digit is printed
// only while the remaining error could still exceed half a unit of the last place.
// The magnitude is taken in 64 bits, so even -2^31 (-32768) prints without overflow.
void emit_fix16(Fix16 value) {
  int64_t v = value;
  if (v < 0) {
    emit_char('-');
    v = -v;
  }
  emit_integer(static_cast<int32_t>(v / 65536));
  int32_t s = static_cast<int32_t>(10 * (v % 65536) + 5);
  if (s == 5) return;
  int32_t delta = 10;
  emit_char('.');
  do {
    // Once the tolerance exceeds one digit unit, this rounds the last digit. For 21845 (about
    // 1/3), after 0.3333 s goes from 235120 to 217888, giving a final 3; then 212800 is below
    // 1000000 and the loop stops.
    if (delta > 65536) s = s + 32768 - delta / 2;
    emit_char('0' + s / 65536);
    s = 10 * (s % 65536);
    delta *= 10;
  } while (s > delta);
}

void emit_pair(Fix16 x, Fix16 y) {
  emit_char('(');
  emit_fix16(x);
  emit_char(',');
  emit_fix16(y);
  emit_char(')');
}

// Keeps the last two digits without sign, zero padded: 7 prints as 07 and 1234 as 34.
void emit_two_digits(int32_t n) {
  n = (n < 0 ? -n : n) % 100;
  emit_char('0' + n / 10);
  emit_char('0' + n % 10);
}

void emit_text(const char* text) {
  while (*text) emit_char(static_cast<unsigned char>(*text++));
}

void open_diagnostic() {
  // There is one saved selector, so diagnostics cannot nest: a second open before the close would
  // lose the outer one.
  g_print.saved_selector = g_print.selector;
  if (internal(INT_TRACE_TO_TERMINAL) <= 0 && g_print.selector == OUT_BOTH) {
    g_print.selector = OUT_LOG;
    // finish_run uses this status to point the terminal's reader to the transcript.
    raise_run_status(STATUS_WARNING);
  }
}

void close_diagnostic(bool blank_line) {
  // The line is ended before the selector is restored, so the break goes where the diagnostic
  // went.
  emit_on_fresh_line(S_TEXT_EMPTY);
  if (blank_line) end_line();
  g_print.selector = g_print.saved_selector;
}

void open_trace_header(StrNum s, StrNum t, bool fresh_line) {
  open_diagnostic();
  if (fresh_line)
    emit_on_fresh_line(s);
  else
    emit_string(s);
  emit_string(S_DIAG_AT_LINE);
  emit_integer(current_line_number());
  emit_string(t);
  emit_char(':');
}

void flush_terminal() { checked_flush(stdout, g_print.terminal_written); }

void log_raw_text(const char* text) {
  if (g_print.log_file) checked_text(g_print.log_file, g_print.log_written, text);
}

void log_raw_char(int byte) { put_log(static_cast<uint8_t>(byte)); }

void log_raw_format(const char* format, ...) {
  if (!g_print.log_file) return;
  va_list args;
  va_start(args, format);
  checked_vformat(g_print.log_file, g_print.log_written, format, args);
  va_end(args);
}

void log_raw_line(const char* text) {
  if (!g_print.log_file) return;
  // Written directly because the selector may exclude the transcript at this point.
  if (g_print.log_column > 0) put_log('\n');
  log_raw_text(text);
  // Assumes that text ends with a line feed, as the line from report_output_failure does.
  g_print.log_column = 0;
}

int finish_terminal() {
  checked_flush(stdout, g_print.terminal_written);
  if (std::ferror(stdout)) {  // a write outside the printer failed; its reason is gone
    // Clearing errno keeps a stale value from an unrelated call from passing as the reason.
    errno = 0;
    note_write(g_print.terminal_written, false);
  }
  return g_print.terminal_written.error;
}

}  // namespace zv

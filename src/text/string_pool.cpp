#include "text/string_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host_system.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"

namespace zv {

PoolState g_pool;

namespace {

// The visible form of character code k: printable ASCII as itself, the rest as ^^ notation.
void append_visible_form(int k) {
  auto hex = [](int d) { return d < 10 ? '0' + d : 'a' + d - 10; };
  if (k >= 32 && k <= 126) {
    append_char(k);
  } else if (k >= 128 && k <= 254 && g_print.eight_bit_print) {
    append_char(k);
  } else if (k < 32 || k == 127) {
    append_char('^');
    append_char('^');
    append_char(k < 64 ? k + 64 : k - 64);
  } else {
    append_char('^');
    append_char('^');
    append_char(hex(k / 16));
    append_char(hex(k % 16));
  }
}

// The pool file's failure messages go to the standard output before the file is closed.
bool pool_file_fails(const char* message, FILE*& f) {
  std::fputs(message, stdout);
  close_text(f);
  return false;
}

// Finds zv.poo: the current directory, then BZVBAS and the data directories, then the fixed
// default place.
FILE* open_pool_file() {
  set_file_name("zv.poo");
  if (FILE* f = open_text_in()) return f;
  set_file_name("zv.poo");
  if (!search_path("BZVBAS")) set_file_name("@:\\ostra\\bzvbases\\zv.poo ");
  return open_text_in();
}

}  // namespace

void init_string_pool(int32_t pool_capacity) {
  if (g_pool.pool_chars) free_checked_array(g_pool.pool_chars);  // a second start in one process
  g_pool.pool_capacity = pool_capacity;
  g_pool.pool_chars =
      static_cast<uint8_t*>(alloc_checked_array(1, static_cast<size_t>(pool_capacity) + 1));
  std::memset(g_pool.string_starts, 0, sizeof g_pool.string_starts);
  std::memset(g_pool.string_refs, 0, sizeof g_pool.string_refs);
  g_pool.string_count = 0;
  g_pool.pool_used = 0;
  g_pool.string_count_high = 0;
  g_pool.pool_used_high = 0;
  g_pool.run_first_string = 0;
  g_pool.run_first_char = 0;
  g_pool.image_ident = 0;
}

void set_image_ident(StrNum s) { g_pool.image_ident = s; }

uint8_t* live_pool_chars() { return g_pool.pool_chars; }
int32_t* live_string_starts() { return g_pool.string_starts; }

void restore_pool(const uint8_t* chars, int32_t pool_used, const int32_t* starts,
                  int32_t string_count) {
  if (chars != g_pool.pool_chars)
    std::memcpy(g_pool.pool_chars, chars, static_cast<size_t>(pool_used));
  if (starts != g_pool.string_starts)
    std::copy(starts, starts + string_count + 1, g_pool.string_starts);
  std::fill(g_pool.string_refs, g_pool.string_refs + string_count,
            static_cast<uint8_t>(REF_PERMANENT));
  g_pool.pool_used = g_pool.pool_used_high = g_pool.run_first_char = pool_used;
  g_pool.string_count = g_pool.string_count_high = g_pool.run_first_string = string_count;
}

void mark_run_start() {
  g_pool.run_first_string = g_pool.string_count;
  g_pool.run_first_char = g_pool.pool_used;
}

void check_string_room(int32_t n) {
  if (g_pool.string_count + n > MAX_STRINGS)
    raise_capacity(S_TEXT_NUMBER_OF_STRINGS, MAX_STRINGS - g_pool.run_first_string);
}

StrNum close_string() {
  if (g_pool.string_count == g_pool.string_count_high) {
    check_string_room(1);
    ++g_pool.string_count_high;
  }
  g_pool.string_refs[g_pool.string_count] = 1;
  ++g_pool.string_count;
  g_pool.string_starts[g_pool.string_count] = g_pool.pool_used;
  return g_pool.string_count - 1;
}

// Only the top of the pool can shrink: an older string is marked unused, and the newest takes
// every unused string directly below it along when it goes.
StrNum close_string_at(int32_t end) {
  int32_t total = g_pool.pool_used;
  g_pool.pool_used = end;
  StrNum s = close_string();
  g_pool.pool_used = total;
  return s;
}

void forget_newest_string() {
  --g_pool.string_count;
  g_pool.pool_used = g_pool.string_starts[g_pool.string_count];
}

void drop_string(StrNum s) {
  if (s < g_pool.string_count - 1) {
    g_pool.string_refs[s] = 0;
  } else {
    do {
      --g_pool.string_count;
    } while (g_pool.string_count > 0 && g_pool.string_refs[g_pool.string_count - 1] == 0);
  }
  g_pool.pool_used = g_pool.string_starts[g_pool.string_count];
}

void reserve_pool_room(int32_t n) {
  if (g_pool.pool_used + n > g_pool.pool_used_high) {
    if (g_pool.pool_used + n > g_pool.pool_capacity)
      raise_capacity(S_TEXT_POOL_SIZE, g_pool.pool_capacity - g_pool.run_first_char);
    g_pool.pool_used_high = g_pool.pool_used + n;
  }
}

bool equals_buffer(StrNum s, int32_t k) {
  for (int32_t j = g_pool.string_starts[s]; j < g_pool.string_starts[s + 1]; ++j, ++k)
    if (g_pool.pool_chars[j] != g_line.line_buffer[k]) return false;
  return true;
}

int32_t compare_strings(StrNum s, StrNum t) {
  int32_t j = g_pool.string_starts[s], k = g_pool.string_starts[t];
  int32_t ls = string_length(s), lt = string_length(t);
  int32_t n = ls < lt ? ls : lt;
  for (int32_t i = 0; i < n; ++i)
    if (g_pool.pool_chars[j + i] != g_pool.pool_chars[k + i])
      return static_cast<int32_t>(g_pool.pool_chars[j + i]) - g_pool.pool_chars[k + i];
  return ls - lt;
}

void bump_string_ref(StrNum s) {
  if (g_pool.string_refs[s] < REF_PERMANENT) ++g_pool.string_refs[s];
}

void release_string_ref(StrNum s) {
  if (g_pool.string_refs[s] < REF_PERMANENT) {
    if (g_pool.string_refs[s] <= 1)
      drop_string(s);
    else
      --g_pool.string_refs[s];
  }
}

void make_character_strings() {
  g_pool.string_count = g_pool.string_count_high = 0;
  g_pool.pool_used = g_pool.pool_used_high = 0;
  g_pool.string_starts[0] = 0;
  for (int k = 0; k < 256; ++k) {
    reserve_pool_room(4);
    append_visible_form(k);
    make_permanent(close_string());
  }
}

// The pool file (zv.poo, written by the build from the .tbl fragments) is a text file of lines:
//
//   line 1 .. n   d d t t t ... t EOL     one string: two decimal digits give its length L
//                 |-2-|---- L -----|      (00..99), then L bytes of text; the strings become
//                                         numbers 256, 257, ... in the order of the lines
//   last line     * c c c c c c c c c     "*" and the nine digits of the build check sum
//
// EOL is LF, CR or CR LF. A line whose text ends before L bytes is padded with blanks; bytes
// past L up to the end of the line are skipped. Every byte, digits included, passes through
// text_to_char first. Anything after the check sum is ignored. The file is refused when a line
// does not begin with two digits, the file ends before the "*" line, the sum has fewer than
// nine digits or differs from POOL_CHECKSUM, or the strings do not fit the pool (leaving
// POOL_RUN_RESERVE characters for the run) or MAX_STRINGS.
bool read_pool_file() {
  make_character_strings();
  FILE* f = open_pool_file();
  if (!f) {
    std::fputs("! I can't read ZV.POOL.\n", stdout);
    return false;
  }
  const uint8_t* in = g_print.text_to_char;
  for (;;) {
    int c1 = std::fgetc(f);
    int c2 = std::fgetc(f);
    if (c2 == EOF) return pool_file_fails("! ZV.POOL has no check sum.\n", f);
    if (c1 == '*') {
      uint32_t sum = 0;
      int c = c2;
      for (int i = 0; i < 9; ++i) {
        if (i > 0) c = std::fgetc(f);
        int d = (c == EOF) ? -1 : in[c];
        if (d < '0' || d > '9')
          return pool_file_fails("! ZV.POOL check sum doesn't have nine digits.\n", f);
        sum = 10 * sum + static_cast<uint32_t>(d - '0');
      }
      if (sum != POOL_CHECKSUM)
        return pool_file_fails("! ZV.POOL doesn't match; SPINDLE me again.\n", f);
      close_text(f);
      return true;
    }
    int d1 = in[static_cast<uint8_t>(c1)], d2 = in[static_cast<uint8_t>(c2)];
    if (c1 == EOF || d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9')
      return pool_file_fails("! ZV.POOL line doesn't begin with two digits.\n", f);
    int n = 10 * (d1 - '0') + (d2 - '0');
    if (g_pool.pool_used + n + POOL_RUN_RESERVE > g_pool.pool_capacity)
      return pool_file_fails("! You have to increase POOLSIZE.\n", f);
    bool line_ended = false;
    for (int k = 0; k < n; ++k) {
      int c = ' ';
      if (!line_ended) {
        c = std::fgetc(f);
        if (c == '\n' || c == '\r' || c == EOF) {
          if (c == '\r') {
            int d = std::fgetc(f);
            if (d != '\n' && d != EOF) std::ungetc(d, f);
          }
          line_ended = true;
          c = ' ';
        }
      }
      append_char(in[static_cast<uint8_t>(c)]);
    }
    if (!line_ended) {
      int c;
      do c = std::fgetc(f);
      while (c != '\n' && c != '\r' && c != EOF);
      if (c == '\r') {
        int d = std::fgetc(f);
        if (d != '\n' && d != EOF) std::ungetc(d, f);
      }
    }
    if (g_pool.pool_used > g_pool.pool_used_high) g_pool.pool_used_high = g_pool.pool_used;
    // The error machinery has no messages yet, so a full string table is reported here.
    if (g_pool.string_count == MAX_STRINGS)
      return pool_file_fails("! ZV.POOL has too many strings.\n", f);
    make_permanent(close_string());
  }
}

std::string string_text(StrNum s) {
  if (s < 0 || s >= g_pool.string_count) return std::string();
  return std::string(reinterpret_cast<const char*>(g_pool.pool_chars + g_pool.string_starts[s]),
                     static_cast<size_t>(string_length(s)));
}

StrNum make_string(const std::string& text) {
  reserve_pool_room(static_cast<int32_t>(text.size()));
  for (unsigned char c : text) append_char(c);
  return close_string();
}

bool string_equals(StrNum s, const char* text) {
  size_t n = std::strlen(text);
  if (static_cast<size_t>(string_length(s)) != n) return false;
  return std::memcmp(g_pool.pool_chars + g_pool.string_starts[s], text, n) == 0;
}

}  // namespace zv

#include "shell/options.h"

#include <cstdio>
#include <cstring>

#include "base/capacities.h"
#include "text/line_input.h"
#include "text/printer.h"

namespace zv {

OptionsState g_options;

void init_options() {
  OptionsState& r = g_options;
  r.interaction_option = -1;
  r.ini_mode = false;
  std::memset(r.option_text, 0, sizeof r.option_text);
  r.option_length = 0;
  r.option_scan_on = true;
  r.arg_index = 1;
  r.arg_count = 0;
  r.arg_vector = nullptr;
  r.first_line_pending = false;
  r.editor_command_file.clear();
  r.adapter_letter = ' ';
  r.pool_capacity = POOL_DEFAULT;
  r.trap_mode = false;
  r.no_ems = false;
  r.show_paging_stats = false;
  r.screen_columns = 800;
  r.screen_rows = 600;
}

std::string take_first_line() {
  g_options.first_line_pending = false;
  return std::string(g_options.option_text + 1, static_cast<size_t>(g_options.option_length));
}

void set_arguments(int argc, char** argv) {
  g_options.arg_count = argc - 1;
  g_options.arg_vector = argv;
}

namespace {

// Reading position in g_options.option_text, 1-based; the text ends at g_options.option_length.
struct OptionCursor {
  int p;  // position of the next character in g_options.option_text, from 1
  int n;  // position of the last character of the option text
  char at(int i) const { return i <= n ? g_options.option_text[i] : '\0'; }
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

void skip_argument_prefix(OptionCursor& c) {
  if (c.at(c.p) == ':') ++c.p;
  if (c.at(c.p) == '=') ++c.p;
}

// A string argument runs to the end of the text, a blank or a "/"; 1..128 characters.
bool take_string(OptionCursor& c, std::string& out) {
  skip_argument_prefix(c);
  int from = c.p;
  while (c.p <= c.n && c.at(c.p) != ' ' && c.at(c.p) != '/') ++c.p;
  int len = c.p - from;
  if (len < 1 || len > OPTION_TEXT_SIZE) {
    out.clear();
    return false;
  }
  out.assign(g_options.option_text + from, static_cast<size_t>(len));
  return true;
}

// A numeric argument: decimal digits up to the first non-digit, within [lo, hi].
bool take_number(OptionCursor& c, int32_t lo, int32_t hi, int32_t& out) {
  skip_argument_prefix(c);
  int64_t v = 0;
  int digits = 0;
  while (c.at(c.p) >= '0' && c.at(c.p) <= '9') {
    if (v <= hi) v = 10 * v + (c.at(c.p) - '0');
    ++c.p;
    ++digits;
  }
  if (digits == 0 || v < lo || v > hi) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// One option letter at c.p (already lower-cased and passed); false if it is invalid.
bool apply_option(char letter, OptionCursor& c) {
  switch (letter) {
    case '8': set_eight_bit_codes(g_print.eight_bit_print, true); return true;
    case 'a': return take_string(c, g_options.editor_command_file);
    case 'b': g_options.interaction_option = 0; return true;
    case 'd': g_options.no_ems = true; return true;
    case 'e': g_options.interaction_option = 3; return true;
    case 'g': {
      char g = lower(c.at(c.p));
      if (c.p > c.n || (g != 'c' && g != 'e' && g != 'h' && g != 'v')) return false;
      ++c.p;
      g_options.adapter_letter = g;
      return true;
    }
    case 'i': g_options.ini_mode = true; return true;
    case 'm': {
      if (c.p > c.n || lower(c.at(c.p)) != 'p') return false;
      ++c.p;
      int32_t size = POOL_DEFAULT;
      bool ok = take_number(c, POOL_MIN, POOL_MAX, size);
      g_options.pool_capacity = ok ? size : POOL_DEFAULT;
      return ok;
    }
    case 'n': g_options.interaction_option = 1; return true;
    case 'o': set_eight_bit_codes(true, g_print.eight_bit_table); return true;
    case 'p': {
      if (c.p > c.n || lower(c.at(c.p)) != 'v') return false;
      ++c.p;
      std::string d;
      if (!take_string(c, d)) return false;
      char letter_d = lower(d[0]);
      if (d.size() != 1 || letter_d < 'a' || letter_d > 'z') return false;
      set_drive_letter(letter_d);
      return true;
    }
    case 's': g_options.interaction_option = 2; return true;
    case 't':
      if (c.at(c.p) != 'r' || c.at(c.p + 1) != 'a' || c.at(c.p + 2) != 'p' || c.p + 2 > c.n)
        return false;
      c.p += 3;
      g_options.trap_mode = true;
      set_print_widths(72, 64, 32);
      g_options.screen_columns = 100;
      g_options.screen_rows = 200;
      return true;
    case 'v':
      g_options.show_paging_stats = true;
      std::fputs("Word memory is one flat array here; it is never paged.\n", stdout);
      return true;
    default:
      return false;
  }
}

// Copies one option text into g_options.option_text[1..], at most OPTION_TEXT_SIZE characters.
void set_option_text(const char* text) {
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(OPTION_TEXT_SIZE)) n = OPTION_TEXT_SIZE;
  std::memcpy(g_options.option_text + 1, text, n);
  g_options.option_text[n + 1] = '\0';
  g_options.option_length = static_cast<int>(n);
}

// Said at once, on the terminal: a first line silently shorter than typed, or missing, would
// only fail later, far from its cause.
void report_dropped_arguments(int from, bool alone) {
  if (alone)
    std::printf("--- Argument %d is longer than %d characters and is dropped.\n", from,
                OPTION_TEXT_SIZE);
  else
    std::printf("--- The first line holds at most %d characters: argument %d and those after "
                "it are dropped.\n", OPTION_TEXT_SIZE, from);
}

// Joins the arguments left after the options into the first line: the first argument that would
// take it beyond OPTION_TEXT_SIZE characters (counting the blank before it) ends the joining.
void assemble_first_line() {
  g_options.first_line_pending = false;
  if (g_options.arg_index > g_options.arg_count) return;
  g_options.option_length = 0;
  for (int i = g_options.arg_index; i <= g_options.arg_count; ++i) {
    int len = static_cast<int>(std::strlen(g_options.arg_vector[i]));
    if (len + g_options.option_length + 1 > OPTION_TEXT_SIZE) {
      report_dropped_arguments(i, false);
      break;
    }
    if (g_options.first_line_pending) g_options.option_text[++g_options.option_length] = ' ';
    std::memcpy(g_options.option_text + g_options.option_length + 1, g_options.arg_vector[i],
                static_cast<size_t>(len));
    g_options.option_length += len;
    g_options.first_line_pending = true;
  }
  g_options.option_text[g_options.option_length + 1] = '\0';
}

// Reports the option text from `from` to its end and stops the option scan.
void invalid_option(int from) {
  g_options.option_scan_on = false;
  ++g_options.arg_index;
  std::fputs("\n--- Invalid command line option: ", stdout);
  for (int i = from; i <= g_options.option_length; ++i)
    std::fputc(g_options.option_text[i], stdout);
  std::fputc('\n', stdout);
}

}  // namespace

// Options follow each other directly or with blanks between them, each starting with "-" or
// "/": "-i-b" and "-i /b" are two options, "-ib" is an invalid one.
void parse_options() {
  OptionCursor c{1, g_options.option_length};
  bool accepted = false;
  for (;;) {
    while (c.p <= c.n && c.at(c.p) == ' ') ++c.p;
    if (c.p > c.n) return;
    const int start = c.p;
    const char lead = c.at(c.p);
    if (lead != '-' && lead != '/') {
      g_options.option_scan_on = false;
      if (!accepted) return;  // not an option text at all: the first line begins here
      invalid_option(start);
      return;
    }
    if (c.p == c.n) {
      invalid_option(start);
      return;
    }
    const char letter = lower(c.at(c.p + 1));
    c.p += 2;
    if (!apply_option(letter, c)) {
      invalid_option(start);
      return;
    }
    accepted = true;
  }
}

void scan_options(const std::string& env_options) {
  g_options.option_scan_on = true;
  g_options.arg_index = 1;
  set_option_text(env_options.c_str());
  parse_options();
  g_options.option_scan_on = true;
  g_options.arg_index = 1;  // only an invalid command-line argument is passed over
  while (g_options.arg_index <= g_options.arg_count && g_options.option_scan_on) {
    const char* arg = g_options.arg_vector[g_options.arg_index];
    if (std::strlen(arg) <= static_cast<size_t>(OPTION_TEXT_SIZE)) {
      set_option_text(arg);
      parse_options();
    } else {
      report_dropped_arguments(g_options.arg_index, true);
    }
    if (g_options.option_scan_on) ++g_options.arg_index;
  }
  assemble_first_line();
}

void set_screen_size(int columns, int rows) {
  if (g_options.trap_mode) return;
  g_options.screen_columns = columns;
  g_options.screen_rows = rows;
}

void print_usage() {
  std::fputs(
      "Usage: zorvant [options] [first line]\n"
      "  -i            initialisation run: read the pool file and enter the primitives\n"
      "  -b -n -s -e   batch, nonstop, scroll or error-stop interaction\n"
      "  -mpN          a string pool of N characters (20000..65500)\n"
      "  -o  -8        print, or read and write, codes 128..254 as themselves\n"
      "  -aFILE        write the editor command to FILE when you ask to edit\n"
      "  -pvX -gX      the drive for @: ; the display adapter (c, e, h or v)\n"
      "  -trap -v -d   test widths; memory statistics; no expanded memory\n"
      "The remaining arguments, joined by blanks (128 characters at most), are the first line:\n"
      "a source file to run, &name to load name.bas first, or \\ and statements.\n"
      "ZVOPT holds default options; BZVBAS and DIZORIV list directories to search for\n"
      "images and source files.\n",
      stdout);
}

}  // namespace zv

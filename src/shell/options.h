// The command-line and ZVOPT options: parse_options reads g_options.option_text and sets the
// option results of OptionsState; scan_options runs it over ZVOPT and the leading arguments and
// joins the arguments left over into the first line. Options that set up another module (the
// printer's widths and 8-bit tables, the drive letter) go through that module's functions.
// Called by initialize_run (and by the unit tests).
#pragma once
#include <cstdint>
#include <string>

#include "base/capacities.h"

namespace zv {

struct OptionsState {
  int interaction_option;      // -1 none, else 0..3 from options b, n, s, e
  bool ini_mode;               // option i: initialisation run
  char option_text[OPTION_TEXT_SIZE + 2];  // one option text, indexed from 1, NUL-terminated
  int option_length;           // characters in option_text[1..]
  bool option_scan_on;         // arguments are still examined as options
  int arg_index;               // next command-line argument to examine, from 1
  int arg_count;               // number of arguments after the program name
  char** arg_vector;           // the arguments, arg_vector[1..arg_count]
  bool first_line_pending;     // option_text holds the first line assembled from arguments
  std::string editor_command_file;  // option a; empty by default
  char adapter_letter;         // option g; blank by default
  int32_t pool_capacity;       // pool size in characters, POOL_MIN..POOL_MAX
  bool trap_mode;              // option trap
  bool no_ems;                 // option d
  bool show_paging_stats;      // option v
  int screen_columns;          // 800, or from the display start-up
  int screen_rows;             // 600, or from the display start-up
};
extern OptionsState g_options;

// Every option at its default, no arguments. Called by run_program and by test fixtures.
void init_options();
// The command line's arguments after the program name, argv[1..argc].
void set_arguments(int argc, char** argv);
// The first line assembled from the arguments (first_line_pending), which is then taken.
std::string take_first_line();

void parse_options();

// The screen size the display's start-up chose; trap mode keeps its 100 x 200.
void set_screen_size(int columns, int rows);

// The option text of ZVOPT (env_options, cut to 128 characters), then each leading argument of
// g_options.arg_vector[1..arg_count] while the scan is on; an invalid option in ZVOPT costs no
// argument. The arguments left over are joined with single blanks into g_options.option_text while
// the whole stays within 128 characters (first_line_pending tells whether any was taken).
void scan_options(const std::string& env_options);

// The short usage text of --help (after the banner), on the standard output.
void print_usage();

}  // namespace zv

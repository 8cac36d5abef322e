// The frame of every run: the program entry's two recovery points, the start-up sequence, the
// end-of-run sequence and the run-wide state of RunState (status, modes, option results, the
// first line assembled from the arguments, the image being loaded, the stack margin). Called
// by main(); the statement loop, memory images and output files are reached from here through
// their own modules.
#pragma once
#include <string>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "text/line_input.h"

namespace zv {

constexpr int STATUS_CLEAN = 0;
constexpr int STATUS_WARNING = 1;
constexpr int STATUS_ERROR = 2;
constexpr int STATUS_FATAL = 3;

// The two non-local exits. Each is thrown by exactly one [[noreturn]] function and caught only
// by run_program().
struct TerminateJob {};  // end_job(): finish the output files, then clean up
struct AbandonRun {};    // abandon_run(): failed start-up, clean up without finishing

struct RunState {
  int run_status;              // STATUS_*; raised, never lowered; the exit code
  int interaction_option;      // -1 none, else 0..3 from options b, n, s, e
  bool ini_mode;               // option i: initialisation run
  StrNum image_ident;          // identification of the loaded image; 0 = none
  char option_text[OPTION_TEXT_SIZE + 2];  // one option text, indexed from 1, NUL-terminated
  int option_length;           // characters in option_text[1..]
  bool option_scan_on;         // arguments are still examined as options
  int arg_index;               // next command-line argument to examine, from 1
  int arg_count;               // number of arguments after the program name
  char** arg_vector;           // the arguments, arg_vector[1..arg_count]
  bool first_line_pending;     // option_text holds the first line assembled from arguments
  std::string editor_command_file;  // option a; empty by default
  char drive_letter;           // replaces "@" of "@:" in file names; 0 = none
  char adapter_letter;         // option g; blank by default
  int32_t pool_capacity;       // pool size in characters, POOL_MIN..POOL_MAX
  bool trap_mode;              // option trap
  bool no_ems;                 // option d
  bool show_paging_stats;      // option v
  bool eight_bit_print;        // option o
  bool eight_bit_table;        // option 8
  int context_width;           // 72 (trap 64)
  int context_half_width;      // 42 (trap 32)
  int max_line_width;          // 79 (trap 72)
  int screen_columns;          // 800, or from the display start-up
  int screen_rows;             // 600, or from the display start-up
  SymRef start_token;          // symbol read first in every job; 0 = none
  RecordFile image_file;       // the memory image being loaded; closed outside the start-up
  long stack_total;            // bytes of stack free at the first check; 0 = not measured yet
  long stack_margin;           // bytes of stack that must stay free, set with stack_total
};
extern RunState g_run;

// Sets every field of g_run to its value before the options are read: the status fatal until
// the start-up ends, the default widths and sizes, no arguments, no image. Called by
// run_program before the start-up, and by test fixtures.
void init_run_cycle();

// The whole program: returns the exit code (the caller passes it to exit()).
int run_program(int argc, char** argv);

void initialize_run();
// The image named by "&name" at the read position of the first line, or the default one,
// opened into g_run.image_file; false (with its message) when neither can be found.
bool open_memory_image();
int clobbered_constants_case();  // the start-up's check of the width constants; 0 = fine
void initialize_tables();
void finish_run(bool dump_requested);
// Called by the recursive parts of the parser and the statement loop: when the nesting of
// expressions and statements has used up all but a safety margin of the program's stack,
// raises the capacity error instead of letting the stack overflow.
void check_stack_room();
void terminate_run();
[[noreturn]] void abandon_run();

// Raise run_status to at least s.
inline void raise_run_status(int s) {
  if (g_run.run_status < s) g_run.run_status = s;
}

}  // namespace zv

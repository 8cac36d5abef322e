// The frame of every run: the program entry's two recovery points, the start-up sequence, the
// end-of-run sequence and the run-wide state of RunState (option results, the first line
// assembled from the arguments, the image being loaded). Called by main(); the statement loop,
// memory images and output files are reached from here through their own modules.
#pragma once
#include <string>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "text/line_input.h"

namespace zv {

struct RunState {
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
  RecordFile image_file;       // the memory image being loaded; closed outside the start-up
};
extern RunState g_run;

// Sets every field of g_run to its value before the options are read: the default sizes, no
// arguments, no image. Called by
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
void terminate_run();

}  // namespace zv

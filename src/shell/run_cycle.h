// The frame of every run: the program entry's two recovery points, the start-up sequence, the
// end-of-run sequence and RunState (the image being loaded; the option results and the first
// line assembled from the arguments are the options' OptionsState). Called by main(); the
// statement loop, memory images and output files are reached through their own modules.
#pragma once
#include <string>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "text/line_input.h"

namespace zv {

struct RunState {
  RecordFile image_file;       // the memory image being loaded; closed outside the start-up
  bool fresh_process;          // no table has been touched yet: the program's one run, before
                               // its first initialisation (note_fresh_process)
};
extern RunState g_run;

// No image open. Called by run_program before the start-up, and by test fixtures. Called by
// run_program before the start-up, and by test fixtures.
void init_run_cycle();

// The whole program: returns the exit code (the caller passes it to exit()).
int run_program(int argc, char** argv);
// Called by main() alone, before run_program: every table of static storage is still zero.
// (Tests and other callers of run_program in a process that has run before do not call it.)
void note_fresh_process();

void initialize_run();
// The image named by "&name" at the read position of the first line, or the default one,
// opened into g_run.image_file; false (with its message) when neither can be found.
bool open_memory_image();
int clobbered_constants_case();  // the start-up's check of the width constants; 0 = fine
void initialize_tables();
void finish_run(bool dump_requested);
void terminate_run();

}  // namespace zv

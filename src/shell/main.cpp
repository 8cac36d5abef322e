// The zorvant program: everything happens in run_program, whose result is the exit code.
#include <cstdlib>

#include "shell/run_cycle.h"

int main(int argc, char** argv) {
  zv::note_fresh_process();
  std::exit(zv::run_program(argc, argv));
}

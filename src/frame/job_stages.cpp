// The stages whose own subsystems are not built yet: each does what this build can do, and a
// run that needs more stops where the stage is reached (a normal run finds no memory image it
// could load; an initialisation run ends its job after the first line).
#include "frame/job_stages.h"

#include <cstdio>

#include "frame/run_cycle.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

void init_ini_tables() { init_memory_from_nothing(); }
void register_primitives() {}
void init_job_tables() {}
void empty_input_stack() {}
bool transcript_job_started() { return true; }
void open_transcript() {}
void start_input_from_line() {}
void report_open_file_marks() {}
void report_open_conditionals() {}
void push_start_token(SymRef) {}
int run_statements() { return 0; }
bool load_memory_image(RecordFile&) {
  std::fputs("(this build cannot load memory images yet)\n", stdout);
  return false;
}
void dump_memory_image() {}
void finish_output_files() {}
void write_usage_statistics() {}
StrNum transcript_name() { return S_TEXT_EMPTY; }

}  // namespace zv

// The stages whose own subsystems are not built yet: each does what this build can do, and a
// run that needs more stops where the stage is reached (a normal run finds no memory image it
// could load; an initialisation run ends its job after the first line).
#include "frame/job_stages.h"

#include <cstdio>

#include "expr/expr_parser.h"
#include "expr/linear_deps.h"
#include "expr/operations.h"
#include "expr/statements.h"
#include "expr/values.h"
#include "frame/diagnostics.h"
#include "frame/run_cycle.h"
#include "geometry/path_choices.h"
#include "input/cond_loops.h"
#include "input/file_names.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

void init_job_tables() {
  init_diagnostics();
  init_values();
  init_linear_deps();
  init_symbols();
  init_tokenizer();
  init_file_names();
  init_statements();
  init_path_choices();
  init_cond_loops();
  init_macro_expand();
  init_parser();
  init_operations();
}
void finish_output_files() {}

}  // namespace zv

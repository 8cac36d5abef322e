// init_job_tables, which resets the per-job state of every language subsystem.
#include "shell/job_stages.h"

#include "base/internal_table.h"
#include "expr/expr_parser.h"
#include "expr/linear_deps.h"
#include "expr/operations.h"
#include "statements/statements.h"
#include "expr/values.h"
#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "geometry/key_point_rounding.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "geometry/path_queries.h"
#include "geometry/pen_sweep.h"
#include "geometry/pens.h"
#include "input/cond_loops.h"
#include "input/file_names.h"
#include "input/input_display.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "output/font_metrics.h"
#include "output/glyph_file.h"
#include "pool_strings.h"
#include "shell/run_cycle.h"
#include "text/error_report.h"
#include "text/printer.h"

namespace zv {

// An initialiser belongs here only while zero is its whole starting state: the first pass in a
// fresh process skips this list, so a nonzero default added to one of them would be missing there.
void clear_zeroed_tables() {
  init_path_choices();
  init_path_queries();
  init_pen_sweep();
  init_key_point_rounding();
}

// Serves repeated passes, as when an initialisation run meets a first line starting with "&" and
// initialize_tables runs a second time, with fresh_process already false.
void init_job_tables() {
  clear_zeroed_tables();
  init_job_tables_in_fresh_process();
}

void init_job_tables_in_fresh_process() {
  init_input_display();
  init_values();
  init_linear_deps();
  init_symbols();
  init_tokenizer();
  init_file_names();
  init_statements();
  // The null pen is set separately: in an initialisation run, initialize_run calls
  // init_pen_locations after init_ini_tables.
  init_pens();
  init_edge_struct();
  init_octants();
  init_fill_contour();
  init_cond_loops();
  init_macro_expand();
  init_expr_parser();
  init_operations();
  init_font_metrics();
  init_glyph_file();
}

}  // namespace zv

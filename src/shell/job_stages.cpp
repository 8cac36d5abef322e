// init_job_tables, which resets the per-job state of every language subsystem, and the one
// stage still without its subsystem: finish_output_files writes no metric or glyph file yet,
// since nothing can make one; it only says so when the job asked for a metric file.
#include "shell/job_stages.h"

#include "base/error_report.h"
#include "base/internal_table.h"
#include "expr/expr_parser.h"
#include "expr/linear_deps.h"
#include "expr/operations.h"
#include "expr/statements.h"
#include "expr/values.h"
#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "geometry/path_queries.h"
#include "geometry/pen_sweep.h"
#include "geometry/pens.h"
#include "geometry/picture_ops.h"
#include "input/cond_loops.h"
#include "input/file_names.h"
#include "input/input_display.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "shell/run_cycle.h"
#include "text/printer.h"

namespace zv {

void init_job_tables() {
  init_input_display();
  init_values();
  init_linear_deps();
  init_symbols();
  init_tokenizer();
  init_file_names();
  init_statements();
  init_path_choices();
  init_path_queries();
  init_pens();
  init_pen_sweep();
  init_edge_struct();
  init_picture_ops();
  init_octants();
  init_fill_contour();
  init_cond_loops();
  init_macro_expand();
  init_expr_parser();
  init_operations();
}
// A job that asked for a font metric file is told that none was written, rather than left to
// find no file.
void finish_output_files() {
  if (internal(INT_MAKE_METRICS) <= 0) return;
  emit_on_fresh_line(S_FRAME_NO_METRIC_FILE);
  raise_run_status(STATUS_WARNING);
}

}  // namespace zv

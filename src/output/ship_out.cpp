#include "output/ship_out.h"

#include "expr/statements.h"
#include "frame/job_stages.h"
#include "frame/run_cycle.h"
#include "input/internal_table.h"
#include "output/font_metrics.h"

namespace zv {

// The metric file first (it settles the widths and the check sum that the glyph file's
// postamble needs). A job ended while the metric file was being written (a fatal error at its
// file-name prompt) still gets its glyph file completed.
void finish_output_files() {
  try {
    if (internal(INT_MAKE_METRICS) > 0) prepare_widths();
    write_font_metric_file();
  } catch (const TerminateJob&) {
  }
}

}  // namespace zv

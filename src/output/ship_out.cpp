#include "output/ship_out.h"

#include "base/internal_table.h"
#include "expr/statements.h"
#include "output/font_metrics.h"

namespace zv {

void finish_metric_file() {
  if (internal(INT_MAKE_METRICS) > 0) prepare_widths();
  write_font_metric_file();
}

void finish_glyph_file() {}

}  // namespace zv

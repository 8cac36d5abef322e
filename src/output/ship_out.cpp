#include "output/ship_out.h"

#include "base/error_report.h"
#include "base/internal_table.h"
#include "expr/expr_parser.h"
#include "expr/statements.h"
#include "expr/values.h"
#include "input/tokenizer.h"
#include "output/font_metrics.h"
#include "output/glyph_file.h"
#include "pool_strings.h"

namespace zv {

// special s (modifier VT_STR) and num_special x (modifier VT_NUM): written where they are
// issued, unless proof_level is negative.
void special_statement() {
  const int wanted = g_tokenizer.token_mod;
  get_expanded_token();
  parse_expression();
  if (internal(INT_PROOF_LEVEL) >= 0) {
    if (g_result.result_type != wanted) {
      show_bad_expression(NULL_REF, S_GL_SPECIAL_TYPE);
      set_help({S_GL_SPECIAL_TYPE_H});
      backup_error_then_read();
    } else {
      open_glyph_file();
      if (wanted == VT_STR) glyph_special_text(g_result.result_value, 0);
      else glyph_number_special(g_result.result_value);
    }
  }
  flush_result(0);
}

void title_special(StrNum s) {
  open_glyph_file();
  glyph_special_text(S_GL_TITLE, s);
}

void finish_metric_file() {
  if (glyph_file_open() || internal(INT_MAKE_METRICS) > 0) prepare_widths();
  write_font_metric_file();
}

void finish_glyph_file() {
  if (!glyph_file_open()) return;
  prepare_widths();
  finish_raster_file();
}

}  // namespace zv

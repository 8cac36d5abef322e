/*
 * Ships pictures as glyphs and finishes the two outputs, the glyph file and the font metric file.
 * ship_glyph reads code, dimensions and escapement from the internal quantities as they stand at
 * the call, and records the metrics before ship_character writes any raster.
 */
#include "output/ship_out.h"

#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "geometry/edge_struct.h"
#include "output/font_metrics.h"
#include "output/glyph_file.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"

namespace zv {

namespace {

// Internal quantity k as a metric dimension: an enormous value is reported and reduced.
Fix16 limited_dimension(int k) {
  const Fix16 v = internal(k);
  if (v < METRIC_DIMENSION_LIMIT && v > -METRIC_DIMENSION_LIMIT) return v;
  start_error_message(S_GL_ENORMOUS);
  emit_string(g_internal_table.name[k]);
  emit_string(S_GL_REDUCED);
  set_help({S_GL_ENORMOUS_H});
  report_error();
  // Keeps the sign and stays strictly inside the limit: if that were 1000, then 1000 and 5000
  // would both give 999. The internal quantity itself is not changed here.
  return v > 0 ? METRIC_DIMENSION_LIMIT - 1 : 1 - METRIC_DIMENSION_LIMIT;
}

// Writes glyph c from picture h: the progress mark "[c]", the proof offsets, the rows from the
// top down (each sorted first), the end; then the trace of the shipped picture.
void ship_character(int32_t c, NodeRef h) {
  open_glyph_file();
  const int32_t f = round_fix16_to_int(internal(INT_GLYPH_EXT));
  const int32_t x_off = round_fix16_to_int(internal(INT_X_OFFSET));
  const int32_t y_off = round_fix16_to_int(internal(INT_Y_OFFSET));
  // With a line width of 79, column 71 starts a new line, while column 70 only gets a space.
  if (g_print.terminal_column > g_print.max_line_width - 9) end_line();
  else if (g_print.terminal_column > 0 || g_print.log_column > 0) emit_char(' ');
  emit_char('[');
  emit_integer(c);
  if (f != 0) {
    emit_char('.');
    emit_integer(f);
  }
  flush_terminal();
  begin_glyph(c, f);
  if (internal(INT_PROOF_LEVEL) > 0) {
    if (x_off != 0) {
      glyph_special_text(S_GL_X_OFFSET, 0);
      // The offset was rounded to whole units, so it is scaled back to fixed point here.
      glyph_number_special(x_off * FIX_ONE);
    }
    if (y_off != 0) {
      glyph_special_text(S_GL_Y_OFFSET, 0);
      glyph_number_special(y_off * FIX_ONE);
    }
  }
  write_glyph_rows(h, x_off, y_off);
  end_glyph();
  emit_char(']');
  flush_terminal();
  if (internal(INT_TRACE_OUTPUT) > 0) display_picture(S_GL_CAPTION, true, x_off, y_off);
}

}  // namespace

void ship_glyph(NodeRef h) {
  set_current_picture(h, g_edge_struct.current_weight);
  int32_t c = round_fix16_to_int(internal(INT_GLYPH_CODE)) % 256;
  // The remainder keeps the sign of the code: -3 stays -3 and becomes 253, while 259 has already
  // wrapped to 3.
  if (c < 0) c += 256;
  const Fix16 width = limited_dimension(INT_GLYPH_WIDTH);
  const Fix16 height = limited_dimension(INT_GLYPH_HEIGHT);
  const Fix16 depth = limited_dimension(INT_GLYPH_DEPTH);
  const Fix16 italic = limited_dimension(INT_GLYPH_ITALIC);
  record_glyph_metrics(c, width, height, depth, italic);
  record_escapement(c, internal(INT_GLYPH_DX), internal(INT_GLYPH_DY));
  // A negative proof level writes no raster, but the metrics are already recorded.
  if (internal(INT_PROOF_LEVEL) >= 0) ship_character(c, h);
}

void title_special(StrNum s) {
  open_glyph_file();
  glyph_special_text(S_GL_TITLE, s);
}

void finish_metric_file() {
  // An open glyph file needs the widths even when INT_MAKE_METRICS is not positive.
  if (glyph_file_open() || internal(INT_MAKE_METRICS) > 0) prepare_widths();
  write_font_metric_file();
}

void finish_glyph_file() {
  if (!glyph_file_open()) return;
  prepare_widths();
  finish_raster_file();
}

}  // namespace zv

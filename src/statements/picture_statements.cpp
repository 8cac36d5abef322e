// The commands that change picture variables: add_to (a contour, a double path or a picture)
// and cull. The filling itself is the geometry's (octants.h, fill_contour.h, picture_ops.h).
#include "statements/picture_statements.h"

#include <cstdint>

#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "expr/expr_parser.h"
#include "expr/operations.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "geometry/octants.h"
#include "geometry/pen_sweep.h"
#include "geometry/pens.h"
#include "geometry/picture_ops.h"
#include "input/command_codes.h"
#include "input/command_names.h"
#include "input/input_display.h"
#include "input/macro_expand.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"

namespace zv {

// The primary after add_to, cull or display, up to the word `stop`: a variable reference, or
// null after the not-a-variable error.
NodeRef scan_picture_reference(CmdCode stop) {
  get_expanded_token();
  stop_reference_at(stop);
  parse_primary();
  if (g_result.result_type != VT_TOKENS) {
    show_bad_expression(NULL_REF, S_PICCMD_NOT_VARIABLE);
    set_help({S_PICCMD_NOT_VAR_H1, S_PICCMD_NOT_VAR_H2, S_PICCMD_NOT_VAR_H3, S_PICCMD_IMPROPER_H2});
    backup_error_read_flush(0);
    return NULL_REF;
  }
  const NodeRef t = g_result.result_value;
  set_result_type(VT_VOID);
  return t;
}

// The picture held by the variable named by token list t (which is freed), or null after an
// error: the variable is gone, or it is not a picture.
NodeRef find_picture_variable(NodeRef t) {
  const NodeRef v = locate_variable(t);
  NodeRef pic = NULL_REF;
  if (v == NULL_REF) {
    start_error_message(S_PARSER_OBLITERATED);
    display_tokens(t, NULL_REF, 1000, 0);
    emit_string(S_PARSER_OBLITERATED2);
    set_help({S_PARSER_OBLITERATED_HELP1, S_PARSER_OBLITERATED_HELP2, S_PICCMD_GONE_H3,
              S_PICCMD_GONE_H4, S_PICCMD_NOTHING_DONE});
    backup_error_then_read();
  } else if (value_type(v) != VT_PIC) {
    start_error_message(S_PICCMD_WRONG_TYPE);
    display_tokens(t, NULL_REF, 1000, 0);
    emit_string(S_PICCMD_WRONG_TYPE2);
    display_type_name(value_type(v));
    set_help({S_PICCMD_WRONG_TYPE_H1, S_PICCMD_NOTHING_DONE});
    backup_error_then_read();
  } else {
    pic = value_of(v);
  }
  release_token_list(t);
  return pic;
}

namespace {

// The expression after with_pen (kind VT_PEN) or with_weight (VT_NUM); true when it fits. The
// pen or the weight is left in the result register.
bool scan_option(int kind) {
  set_result_type(VT_VOID);
  get_expanded_token();
  parse_expression();
  if (kind == VT_PEN && g_result.result_type == VT_PEN_PENDING) make_pending_pen_real();
  if (g_result.result_type != kind) {
    show_bad_expression(NULL_REF, S_PICCMD_BAD_OPTION);
    set_help({kind == VT_PEN ? S_PICCMD_BAD_PEN_H1 : S_PICCMD_BAD_WEIGHT_H1, S_PICCMD_OPTION_H2});
    backup_error_read_flush(0);
    return false;
  }
  if (kind == VT_PEN) return true;
  const int32_t w = round_fix16_to_int(g_result.result_value);
  if (w < -3 || w > 3 || w == 0) {
    show_bad_expression(NULL_REF, S_PICCMD_WEIGHT_RANGE);
    set_help({S_PICCMD_WEIGHT_RANGE_H});
    backup_error_read_flush(0);
    return false;
  }
  set_result_value(w);
  return true;
}

// A path that is not a cycle, run out and back: k1 .. kn then the copies of k(n-1) .. k2, with
// each end's outgoing control equal to its incoming one. A one-knot path becomes a point cycle.
NodeRef close_double_path(NodeRef k1) {
  if (knot_next(k1) == k1) {
    set_left_x(k1, knot_x(k1));
    set_left_y(k1, knot_y(k1));
    set_right_x(k1, knot_x(k1));
    set_right_y(k1, knot_y(k1));
    set_left_kind(k1, SIDE_EXPLICIT);
    set_right_kind(k1, SIDE_EXPLICIT);
    return k1;
  }
  NodeRef kn;
  const NodeRef c1 = reverse_copy(k1, kn);
  const NodeRef cn = knot_next(c1);
  // kn goes on along the reversal: it takes cn's right side (its own left side reversed)
  take_right_side(kn, cn);
  // c1 stands for k1: it leaves along the path
  take_right_side(c1, k1);
  return c1;
}

// Subdivides the cycle and adds it to the picture with the weight and the pen.
void fill_one_contour(NodeRef path, NodeRef pic, int kind, NodeRef pen, int32_t w,
                      bool reversed) {
  set_cycle_options(pen == NULL_PEN_LOC ? NULL_REF : pen,
                    kind == ADD_CONTOUR ? PATH_KIND_CONTOUR : PATH_KIND_DOUBLE, reversed);
  const NodeRef h = build_octant_cycle(path, pen_max_coord(pen), internal(INT_TRACE_OCTANTS));
  const int32_t turning = g_octants.turning_number;
  const bool real_pen = !pen_is_one_point(pen);
  if (kind == ADD_CONTOUR && turning <= 0 && internal(INT_CHECK_TURNING) > 0) {
    if (turning < 0 && !real_pen) {
      w = -w;
    } else if (turning < 0) {
      report_octant_summary(S_PICCMD_BACKWARDS);
      set_help({S_PICCMD_BACKWARDS_H1, S_PICCMD_BACKWARDS_H2, S_PICCMD_FILL_GOES_ON});
      backup_error_then_read();
    } else if (internal(INT_CHECK_TURNING) > FIX_ONE || real_pen) {
      report_octant_summary(S_PICCMD_STRANGE);
      set_help({S_PICCMD_STRANGE_H1, S_PICCMD_STRANGE_H2, S_PICCMD_FILL_GOES_ON});
      backup_error_then_read();
    }
  }
  set_current_picture(pic, w);
  if (pen_max_coord(pen) == 0) {
    fill_octant_cycle(h);
  } else {
    fill_pen_sweep(h);  // the envelope of the pen along the cycle
  }
}

void add_path(NodeRef ref, int kind) {
  if (g_result.result_type == VT_PAIR) make_point_path();
  if (g_result.result_type != VT_PATH) {
    show_bad_expression(NULL_REF, S_PICCMD_IMPROPER_ADD);
    set_help({S_PICCMD_IMPROPER_PATH_H1, S_PICCMD_IMPROPER_H2});
    backup_error_read_flush(0);
    release_token_list(ref);
    return;
  }
  NodeRef path = g_result.result_value;
  set_result_type(VT_VOID);
  NodeRef pen = NULL_PEN_LOC;
  bool pen_held = false;  // pen holds a reference of its own (taken from an option)
  int32_t w = 1;
  while (cur_cmd() == CMD_WITH_OPTION) {
    const int option = cur_mod();
    if (!scan_option(option)) continue;
    if (option == VT_PEN) {
      if (pen_held) drop_pen_reference(pen);
      pen = g_result.result_value;
      pen_held = true;
    } else {
      w = g_result.result_value;
    }
    set_result_type(VT_VOID);
  }
  const NodeRef pic = find_picture_variable(ref);
  if (pic == NULL_REF) {
    free_path(path);
    if (pen_held) drop_pen_reference(pen);
    return;
  }
  NodeRef second = NULL_REF;
  if (left_kind(path) != SIDE_ENDPOINT) {
    if (kind == ADD_DOUBLE_PATH) second = reverse_copy(path);
  } else if (kind == ADD_CONTOUR) {
    start_error_message(S_PICCMD_NOT_CYCLE);
    set_help({S_PICCMD_NOT_CYCLE_H1, S_PICCMD_NOT_CYCLE_H2});
    backup_error_then_read();
    free_path(path);
    if (pen_held) drop_pen_reference(pen);
    return;
  } else {
    path = close_double_path(path);
  }
  fill_one_contour(path, pic, kind, pen, w, false);
  if (second != NULL_REF) fill_one_contour(second, pic, kind, pen, w, true);
  if (pen_held) drop_pen_reference(pen);
}

}  // namespace

// add_to <variable> ( contour <path> | stroke <path> | also <picture> ) { with_pen <pen>
//                   | with_weight <number> }
void add_to_statement() {
  const NodeRef ref = scan_picture_reference(CMD_ADD_KIND);
  if (ref == NULL_REF) return;
  const int kind = cur_mod();
  set_result_type(VT_VOID);
  get_expanded_token();
  parse_expression();
  if (kind != ADD_PICTURE) {
    add_path(ref, kind);
    return;
  }
  const NodeRef pic = find_picture_variable(ref);
  if (pic == NULL_REF) {
    flush_result(0);
  } else if (g_result.result_type != VT_PIC) {
    show_bad_expression(NULL_REF, S_PICCMD_IMPROPER_ADD);
    set_help({S_PICCMD_IMPROPER_PIC_H1, S_PICCMD_IMPROPER_H2});
    backup_error_read_flush(0);
  } else {
    set_current_picture(pic, 1);
    merge_pictures(g_result.result_value);
    flush_result(0);
  }
}

// cull <variable> ( keeping | dropping ) <pair> { with_weight <number> }
void cull_statement() {
  int32_t w = 1;
  const NodeRef ref = scan_picture_reference(CMD_CULL_OPTION);
  if (ref == NULL_REF) return;
  const bool keep = cur_mod() == CULL_KEEP;
  bool have_pair = false;
  Fix16 a = 0, b = 0;
  if (cur_cmd() == CMD_CULL_OPTION) {
    get_expanded_token();
    parse_expression();
    if (g_result.result_type == VT_PAIR && is_known_pair(g_result.result_value, VT_PAIR)) {
      const KnownPair bounds = require_known_pair();
      a = bounds.x;
      b = bounds.y;
      have_pair = true;
    } else {
      flush_result(0);
    }
  }
  while (cur_cmd() == CMD_WITH_OPTION && cur_mod() == VT_NUM) {
    if (scan_option(VT_NUM)) w = g_result.result_value;
    set_result_type(VT_VOID);
  }
  const bool bad = !have_pair || a > b || (keep ? (a <= 0 && b >= 0) : (a > 0 || b < 0));
  if (bad) {
    start_error_message(S_PICCMD_BAD_CULL);
    set_help({S_PICCMD_BAD_CULL_H});
    backup_error_then_read();
    release_token_list(ref);
    return;
  }
  const NodeRef pic = find_picture_variable(ref);
  if (pic == NULL_REF) return;
  set_current_picture(pic, 1);
  const int32_t lo = floor_fix16_to_int(a + (FIX_ONE - 1)), hi = floor_fix16_to_int(b);
  if (keep) {
    cull_picture(lo, hi, 0, w);
  } else {
    cull_picture(lo, hi, w, 0);
  }
}

}  // namespace zv

#include "expr/operations.h"

#include <algorithm>

#include "arith/elementary.h"
#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "expr/expr_parser.h"
#include "expr/linear_deps.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "geometry/edge_struct.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "geometry/path_queries.h"
#include "geometry/pens.h"
#include "geometry/picture_ops.h"
#include "input/command_codes.h"
#include "input/command_names.h"
#include "input/file_names.h"
#include "input/input_stack.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

namespace {

void combine_numerics(NodeRef p, NodeRef q, int c);
void build_transform(int c);
void require_known_transform(int c);

}  // namespace

OperationsState g_operations;

void init_operations() {
  g_operations.tx = 0;
  g_operations.ty = 0;
  g_operations.txx = FIX_ONE;
  g_operations.txy = 0;
  g_operations.tyx = 0;
  g_operations.tyy = FIX_ONE;
  g_operations.intersect_t1 = 0;
  g_operations.intersect_t2 = 0;
  forget_shipped_glyphs();
}

bool glyph_shipped(int c) { return g_operations.shipped[c & 255]; }
void note_glyph_shipped(int c) { g_operations.shipped[c] = true; }
void forget_shipped_glyphs() {
  for (bool& s : g_operations.shipped) s = false;
}

namespace {

// -v for a known value. floor can yield -2^31, whose negation does not fit: it saturates at
// FIX_INFINITY and sets the overflow flag like every other overflowing result.
int32_t negated(int32_t v) {
  if (v == INT32_MIN) {
    note_arith_overflow();
    return FIX_INFINITY;
  }
  return -v;
}

// ======================================================================================
// Shared helpers
// ======================================================================================

constexpr Fix16 FULL_CIRCLE_DEGREES = 23592960;  // 360.0 as Fix16

inline bool tracing_operations() { return internal(INT_TRACE_COMMANDS) > 2 * FIX_ONE; }

inline bool is_numeric_type(int t) { return t >= VT_NUM; }  // 16..19 (nothing above reaches us)

inline NodeRef part_at(NodeRef parts, int k) { return parts + 2 * k; }
constexpr int PART_X = 0, PART_Y = 1, PART_XX = 2, PART_XY = 3, PART_YX = 4, PART_YY = 5;

void free_detached(NodeRef p) {
  release_value(p);
  free_value_node(p);
}

// A pair or transform node, or an independent, that must be copied before an operation so
// that the operation never works on an independent variable in place.
bool needs_sidestep(int t, NodeRef v) {
  if (t == VT_NUM_FREE) return true;
  if ((t == VT_PAIR || t == VT_XFORM) && value_of(v) != NULL_REF) return has_free_part(v);
  return false;
}

// "(type)" of an operand in the not-implemented messages.
void print_operand_type(int t, NodeRef v) {
  emit_char('(');
  if (t >= VT_NUM_DEP && t <= VT_NUM_FREE) {
    emit_string(S_PARSER_UNKNOWN_NUMERIC);
  } else if (t == VT_PAIR) {
    emit_string(is_known_pair(v, t) ? S_PARSER_KNOWN_PAIR : S_PARSER_UNKNOWN_PAIR);
  } else {
    display_type_name(t);
  }
  emit_char(')');
}

[[gnu::cold]] void report_bad_unary(int c) {
  show_bad_expression(NULL_REF, S_PARSER_NOT_IMPLEMENTED);
  display_operation_name(c);
  emit_char(' ');
  print_operand_type(result_type(), result_value());
  set_help({S_PARSER_NOT_IMPL_HELP1, S_PARSER_KEPT_VALUE, S_PARSER_NOT_IMPL_HELP3});
  backup_error_then_read();
}

[[gnu::cold]] void report_bad_binary(NodeRef p, int c) {
  show_bad_expression(p, S_TEXT_EMPTY);
  show_bad_expression(NULL_REF, S_PARSER_NOT_IMPLEMENTED);
  if (c >= OP_SUBSTRING) {
    display_operation_name(c);
    emit_char(' ');
  }
  print_operand_type(value_type(p), p);
  emit_char(' ');
  if (c >= OP_SUBSTRING) {
    emit_string(S_KW_OF);
  } else {
    display_operation_name(c);
  }
  emit_char(' ');
  print_operand_type(result_type(), result_value());
  set_help({S_PARSER_NOT_IMPL_HELP1, S_PARSER_KEPT_VALUE, S_PARSER_NOT_IMPL_HELP3});
  backup_error_then_read();
}

[[gnu::cold]] void trace_unary(int c) {
  open_diagnostic();
  emit_on_fresh_line('{');
  display_operation_name(c);
  emit_char('(');
  display_value(NULL_REF, 0);
  emit_char(')');
  emit_char('}');
  close_diagnostic(false);
}

[[gnu::cold]] void trace_binary(NodeRef p, int c) {
  open_diagnostic();
  emit_on_fresh_line('{');
  emit_char('(');
  display_value(p, 0);
  emit_char(')');
  display_operation_name(c);
  emit_char('(');
  display_value(NULL_REF, 0);
  emit_char(')');
  emit_char('}');
  close_diagnostic(false);
}

// The result becomes the boolean b (whatever it held is released).
void flush_to_boolean(bool b) {
  flush_result(b ? BOOL_TRUE : BOOL_FALSE);
  set_result_type(VT_BOOL);
}

// Number of segments of path p: knots, less one for an open path (Fix16).
Fix16 path_length(NodeRef p) {
  int32_t n = left_kind(p) == SIDE_ENDPOINT ? -1 : 0;
  NodeRef q = p;
  do {
    q = knot_next(q);
    ++n;
  } while (q != p);
  return n * FIX_ONE;
}

// sin/cos of a Fix16 angle in degrees, as Angle20 after reduction modulo 360.
SinCos sin_cos_of_degrees(Fix16 d) { return sin_cos((d % FULL_CIRCLE_DEGREES) * 16); }

// ======================================================================================
// Unary operations
// ======================================================================================

bool result_is_known() {
  const int t = result_type();
  switch (t) {
    case VT_VOID: case VT_BOOL: case VT_STR: case VT_PEN: case VT_PEN_PENDING: case VT_PATH:
    case VT_PIC: case VT_NUM:
      return true;
    case VT_XFORM: case VT_PAIR: {
      const NodeRef parts = value_of(result_value());
      if (parts == NULL_REF) return false;
      for (int k = parts_node_size(t) / 2 - 1; k >= 0; --k) {
        if (value_type(part_at(parts, k)) != VT_NUM) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// Octal or hexadecimal digits of the string result.
void string_to_number(int c) {
  const int32_t base = c == OP_FROM_OCTAL ? 8 : 16;
  const std::string text = string_text(result_value());
  int32_t n = 0;
  bool bad_char = false;
  for (unsigned char ch : text) {
    int32_t m;
    if (ch >= '0' && ch <= '9') {
      m = ch - '0';
    } else if (ch >= 'A' && ch <= 'F') {
      m = ch - 'A' + 10;
    } else if (ch >= 'a' && ch <= 'f') {
      m = ch - 'a' + 10;
    } else {
      bad_char = true;
      m = 0;
    }
    if (m >= base) {
      bad_char = true;
      m = 0;
    }
    n = n < 32768 / base ? n * base + m : 32767;
  }
  if (bad_char) {
    show_bad_expression(NULL_REF, S_PARSER_BAD_DIGITS);
    set_help({base == 8 ? S_PARSER_OCTAL_HELP : S_PARSER_HEX_HELP});
    backup_error_then_read();
  }
  if (n > 4095) {
    start_error_message(S_PARSER_TOO_LARGE);
    emit_integer(n);
    emit_char(')');
    set_help({S_PARSER_TOO_LARGE_HELP});
    backup_error_then_read();
  }
  flush_result(n * FIX_ONE);
}

void code_to_char() {
  int32_t n = round_fix16_to_int(result_value()) % 256;
  if (n < 0) n += 256;
  StrNum s = n;
  if (string_length(s) == 1) {
    bump_string_ref(s);
  } else {
    reserve_pool_room(1);
    append_char(n);
    s = close_string();
  }
  set_result(VT_STR, s);
}

// The total weight of picture h as a numeric. A sum that no numeric can hold (32768 or more
// in magnitude) is the arithmetic overflow, with the largest value of its sign.
Fix16 total_weight_of(NodeRef h) {
  const int64_t w = picture_weight(h);
  if (w >= 32768 || w <= -32768) {
    note_arith_overflow();
    return w > 0 ? FIX_INFINITY : -FIX_INFINITY;
  }
  return static_cast<Fix16>(w * FIX_ONE);
}

// The turning number of the cyclic path in the result, which is consumed.
void turning_number_of_result() {
  set_cycle_options(NULL_REF, PATH_KIND_CONTOUR, false);
  const NodeRef h = build_octant_cycle(result_value(), NO_CLAMP_MARGIN, 0);
  free_octant_cycle(h);
  set_result(VT_NUM, g_octants.turning_number * FIX_ONE);
}

// Negation: pictures have their own rule, pairs negate each part, numerics their value or list.
void negate_result() {
  const int t = result_type();
  if (t == VT_PAIR || t == VT_NUM_FREE) {
    const NodeRef q = result_value();
    copy_into_result(q);
    if (result_type() == VT_NUM_DEP || result_type() == VT_NUM_DEPX) {
      negate_dependency(dep_list(result_value()));
    } else if (result_type() == VT_PAIR) {
      const NodeRef parts = value_of(result_value());
      for (int k = PART_Y; k >= PART_X; --k) {
        const NodeRef r = part_at(parts, k);
        if (value_type(r) == VT_NUM) {
          set_value(r, negated(value_of(r)));
        } else {
          negate_dependency(dep_list(r));
        }
      }
    }  // a copy that came out known is 0, whose negation is itself
    free_detached(q);
  } else if (t == VT_NUM_DEP || t == VT_NUM_DEPX) {
    negate_dependency(dep_list(result_value()));
  } else if (t == VT_NUM) {
    set_result_value(negated(result_value()));
  } else if (t == VT_PIC) {
    negate_picture(result_value());
  } else {
    report_bad_unary(OP_MINUS);
  }
}

// The path `old` reversed (an open path starts at its old last knot); old is freed.
NodeRef reversed_path(NodeRef old) {
  NodeRef k = reverse_copy(old);
  if (right_kind(k) == SIDE_ENDPOINT) k = knot_next(k);
  free_path(old);
  return k;
}

void reverse_result() {
  if (result_type() == VT_PAIR) make_point_path();
  if (result_type() != VT_PATH) {
    report_bad_unary(OP_REVERSE_PATH);
    return;
  }
  set_result_value(reversed_path(result_value()));
}

// The pen result becomes the path through its vertices (the result's reference is dropped).
void pen_result_to_path() {
  const NodeRef pen = result_value();
  set_result(VT_PATH, pen_to_path(pen));
  drop_pen_reference(pen);
}

void angle_of_result() {
  const NodeRef parts = value_of(result_value());
  const Angle20 a = vector_angle(value_of(part_at(parts, PART_X)),
                                 value_of(part_at(parts, PART_Y)));
  flush_result(a >= 0 ? (a + 8) / 16 : (a - 8) / 16);
}

void type_test(int c) {
  const int t = result_type();
  bool b;
  if (c == VT_XFORM || c == VT_PAIR) {
    b = t == c;
  } else if (c == VT_NUM_UNK) {
    b = t >= VT_NUM && t <= VT_NUM_FREE;
  } else {
    b = t == c || t == c + 1 || (c == VT_PEN && t == VT_PEN_PENDING);
  }
  flush_to_boolean(b);
}

// Unary operations on a known numeric; false when the result is not one.
bool apply_numeric_unary(int c) {
  if (result_type() != VT_NUM) return false;
  const Fix16 v = result_value();
  switch (c) {
    case OP_IS_ODD:
      set_result(VT_BOOL, (round_fix16_to_int(v) & 1) != 0 ? BOOL_TRUE : BOOL_FALSE);
      break;
    case OP_TO_DECIMAL: {
      set_result(VT_STR, print_to_string([v] { emit_fix16(v); }));
      break;
    }
    case OP_CODE_CHAR: code_to_char(); break;
    case OP_LENGTH: set_result_value(v < 0 ? negated(v) : v); break;
    case OP_SQUARE_ROOT: set_result_value(square_root(v)); break;
    case OP_EXPONENTIAL: set_result_value(fix_exp(v)); break;
    case OP_LOGARITHM: set_result_value(fix_log(v)); break;
    case OP_SINE:
      set_result_value(round_frac28_to_fix16(sin_cos_of_degrees(v).sine));
      break;
    case OP_COSINE:
      set_result_value(round_frac28_to_fix16(sin_cos_of_degrees(v).cosine));
      break;
    case OP_FLOOR: set_result_value(floor_fix16(v)); break;
    case OP_UNIFORM_RANDOM: set_result_value(uniform_deviate(v)); break;
    case OP_HAS_CHAR: {
      int32_t n = round_fix16_to_int(v) % 256;
      if (n < 0) n += 256;
      set_result(VT_BOOL, glyph_shipped(n) ? BOOL_TRUE : BOOL_FALSE);
      break;
    }
    default: return false;
  }
  return true;
}

namespace {

// The tests: known, unknown, not, cycle. False when the operand does not suit c.
bool apply_test_unary(int c, int t) {
  switch (c) {
    case OP_IS_KNOWN: case OP_IS_UNKNOWN: {
      const bool known = result_is_known();
      flush_to_boolean(c == OP_IS_KNOWN ? known : !known);
      return true;
    }
    case OP_NOT:
      if (t != VT_BOOL) return false;
      set_result_value(BOOL_TRUE + BOOL_FALSE - result_value());
      return true;
    default:  // OP_IS_CYCLE
      flush_to_boolean(t == VT_PATH && left_kind(result_value()) != SIDE_ENDPOINT);
      return true;
  }
}

// Strings to numbers: octal and hexadecimal values, the code of the first character.
bool apply_string_unary(int c, int t) {
  if (t != VT_STR) return false;
  if (c == OP_CHAR_CODE) {
    const StrNum s = result_value();
    flush_result(string_length(s) == 0 ? -FIX_ONE
                                       : g_pool.pool_chars[g_pool.string_starts[s]] * FIX_ONE);
  } else {
    string_to_number(c);
  }
  return true;
}

// Pens, paths and pictures: conversions between them, the weight, the turning number.
bool apply_shape_unary(int c, int t) {
  switch (c) {
    case OP_PEN_TO_PATH:
      if (t == VT_PEN_PENDING) make_pending_pen_real();
      if (result_type() != VT_PEN) return false;
      pen_result_to_path();
      return true;
    case OP_PATH_TO_PEN:
      if (t == VT_PAIR) make_point_path();
      if (result_type() != VT_PATH) return false;
      set_result_type(VT_PEN_PENDING);
      return true;
    case OP_PICTURE_WEIGHT:
      if (t != VT_PIC) return false;
      flush_result(total_weight_of(result_value()));
      return true;
    default:  // OP_TURNING_NUMBER
      if (t == VT_PAIR) {
        flush_result(0);
      } else if (t != VT_PATH) {
        return false;
      } else if (left_kind(result_value()) == SIDE_ENDPOINT) {
        flush_result(0);
      } else {
        turning_number_of_result();
      }
      return true;
  }
}

// Lengths, angles and the parts of pairs and transforms.
bool apply_measure_unary(int c, int t) {
  switch (c) {
    case OP_LENGTH:
      if (t == VT_STR) {
        flush_result(string_length(result_value()) * FIX_ONE);
      } else if (t == VT_PATH) {
        flush_result(path_length(result_value()));
      } else if (t == VT_NUM) {
        apply_numeric_unary(c);
      } else if (is_known_pair(result_value(), t)) {
        const NodeRef parts = value_of(result_value());
        flush_result(hypot_sum(value_of(part_at(parts, PART_X)), value_of(part_at(parts, PART_Y))));
      } else {
        return false;
      }
      return true;
    case OP_PART_X: case OP_PART_Y:
      if (t != VT_PAIR && t != VT_XFORM) return false;
      extract_part(c);
      return true;
    case OP_PART_XX: case OP_PART_XY: case OP_PART_YX: case OP_PART_YY:
      if (t != VT_XFORM) return false;
      extract_part(c);
      return true;
    default:  // OP_ANGLE_OF
      if (!is_known_pair(result_value(), t)) return false;
      angle_of_result();
      return true;
  }
}

}  // namespace

void dispatch_unary(int c) {
  const int t = result_type();
  if (c >= VT_BOOL && c <= VT_NUM_UNK) {
    type_test(c);
    return;
  }
  bool done = true;  // false: the operand does not suit c
  switch (c) {
    case OP_IS_ODD: case OP_TO_DECIMAL: case OP_CODE_CHAR: case OP_SQUARE_ROOT:
    case OP_EXPONENTIAL: case OP_LOGARITHM: case OP_SINE: case OP_COSINE: case OP_FLOOR:
    case OP_UNIFORM_RANDOM: case OP_HAS_CHAR:
      done = apply_numeric_unary(c);
      break;
    case OP_IS_KNOWN: case OP_IS_UNKNOWN: case OP_NOT: case OP_IS_CYCLE:
      done = apply_test_unary(c, t);
      break;
    case OP_FROM_OCTAL: case OP_FROM_HEX: case OP_CHAR_CODE:
      done = apply_string_unary(c, t);
      break;
    case OP_PEN_TO_PATH: case OP_PATH_TO_PEN: case OP_PICTURE_WEIGHT: case OP_TURNING_NUMBER:
      done = apply_shape_unary(c, t);
      break;
    case OP_LENGTH: case OP_PART_X: case OP_PART_Y: case OP_PART_XX: case OP_PART_XY:
    case OP_PART_YX: case OP_PART_YY: case OP_ANGLE_OF:
      done = apply_measure_unary(c, t);
      break;
    case OP_REVERSE_PATH: reverse_result(); break;
    case OP_PLUS: done = t >= VT_PAIR || t == VT_PIC; break;
    case OP_MINUS: negate_result(); break;
    default: done = false; break;
  }
  if (!done) report_bad_unary(c);
}

// ======================================================================================
// Transformations
// ======================================================================================

// Part r of a transform takes the value of numeric node q: known values are copied,
// independents become a dependency on themselves, dependents copy their list.
void install_part(NodeRef r, NodeRef q) {
  const int tq = value_type(q);
  if (tq == VT_NUM) {
    set_value(r, value_of(q));
    set_value_type(r, VT_NUM);
  } else if (tq == VT_NUM_FREE) {
    set_from_independent(r, q);
  } else {
    set_value_type(r, tq);
    attach_dependency(r, copy_dependency(dep_list(q)));
  }
}

// Fills the identity transform in parts node q for operator c and operand p; false when p
// does not suit c.
bool install_transform(NodeRef q, NodeRef p, int c) {
  const int tp = value_type(p);
  switch (c) {
    case OP_ROTATE: {
      if (tp != VT_NUM) return false;
      const SinCos r = sin_cos_of_degrees(value_of(p));
      set_value(part_at(q, PART_XX), round_frac28_to_fix16(r.cosine));
      set_value(part_at(q, PART_YX), round_frac28_to_fix16(r.sine));
      set_value(part_at(q, PART_XY), -value_of(part_at(q, PART_YX)));
      set_value(part_at(q, PART_YY), value_of(part_at(q, PART_XX)));
      return true;
    }
    case OP_SLANT:
      if (!is_numeric_type(tp)) return false;
      install_part(part_at(q, PART_XY), p);
      return true;
    case OP_SCALE:
      if (!is_numeric_type(tp)) return false;
      install_part(part_at(q, PART_XX), p);
      install_part(part_at(q, PART_YY), p);
      return true;
    case OP_SHIFT: {
      if (tp != VT_PAIR) return false;
      const NodeRef r = value_of(p);
      install_part(part_at(q, PART_X), part_at(r, PART_X));
      install_part(part_at(q, PART_Y), part_at(r, PART_Y));
      return true;
    }
    case OP_SCALE_X:
      if (!is_numeric_type(tp)) return false;
      install_part(part_at(q, PART_XX), p);
      return true;
    case OP_SCALE_Y:
      if (!is_numeric_type(tp)) return false;
      install_part(part_at(q, PART_YY), p);
      return true;
    case OP_SCALE_Z: {
      if (tp != VT_PAIR) return false;
      const NodeRef r = value_of(p);
      install_part(part_at(q, PART_XX), part_at(r, PART_X));
      install_part(part_at(q, PART_YY), part_at(r, PART_X));
      install_part(part_at(q, PART_YX), part_at(r, PART_Y));
      const NodeRef ry = part_at(r, PART_Y);
      if (value_type(ry) == VT_NUM) {
        set_value(ry, -value_of(ry));
      } else {
        negate_dependency(dep_list(ry));
      }
      install_part(part_at(q, PART_XY), ry);
      return true;
    }
    default:
      return false;  // OP_TRANSFORM with a non-transform operand
  }
}

// ---- transforming pairs and transforms with unknown parts ----------------------------------

// Own part p (of the copy) := t * p + u * q + delta, q the other part of the original.
void combine_unknown_part(NodeRef p, Fix16 t, NodeRef q, Fix16 u, Fix16 delta) {
  if (t != FIX_ONE) multiply_dependent(p, t, true);
  if (u != 0) {
    if (value_type(q) == VT_NUM) {
      delta = wrap_add(delta, scaled_mul(value_of(q), u));
    } else {
      if (value_type(p) != VT_NUM_DEPX) {
        if (value_type(p) == VT_NUM) {
          attach_dependency(p, dep_from_constant(value_of(p)));
        } else {
          set_dep_list(p, multiply_dependency(dep_list(p), FIX_ONE, VT_NUM_DEP, VT_NUM_DEPX, true));
        }
        set_value_type(p, VT_NUM_DEPX);
      }
      set_dep_list(p, add_scaled_dependency(dep_list(p), u, dep_list(q), VT_NUM_DEPX,
                                            value_type(q)));
    }
  }
  if (value_type(p) == VT_NUM) {
    set_value(p, wrap_add(value_of(p), delta));
  } else {
    const NodeRef r = final_term_of(dep_list(p));
    delta = wrap_add(dep_coef(r), delta);
    if (r != dep_list(p)) {
      set_dep_coef(r, delta);
    } else {
      release_value(p);
      set_value_type(p, VT_NUM);
      set_value(p, delta);
    }
  }
  if (g_linear_deps.rescale_needed) rescale_independents();
}

// Adds v times transform part r to the list of part p.
void add_part_multiple(NodeRef p, Fix16 v, NodeRef r) {
  if (value_type(r) == VT_NUM) {
    const NodeRef f = final_term_of(dep_list(p));
    set_dep_coef(f, wrap_add(dep_coef(f), scaled_mul(value_of(r), v)));
  } else {
    set_dep_list(p, add_scaled_dependency(dep_list(p), v, dep_list(r), VT_NUM_DEPX, value_type(r)));
  }
}

// Known part p := own * t + v * u (+ shift q), t, u, q parts of an unknown transform.
void combine_with_unknown_transform(NodeRef p, NodeRef t, Fix16 v, NodeRef u, NodeRef q) {
  const Fix16 vv = value_of(p);
  set_value_type(p, VT_NUM_DEPX);
  attach_dependency(p, dep_from_constant(0));
  if (vv != 0) add_part_multiple(p, vv, t);
  if (v != 0) add_part_multiple(p, v, u);
  if (q != NULL_REF) add_part_multiple(p, FIX_ONE, q);
  const NodeRef l = dep_list(p);
  if (is_constant_list(l)) {
    const Fix16 c = dep_coef(l);
    release_value(p);
    set_value_type(p, VT_NUM);
    set_value(p, c);
  }
  // Rescaling waits until the whole part is summed: dividing the terms one by one would round
  // differently than dividing their sum.
  if (g_linear_deps.rescale_needed) rescale_independents();
}

// Known part p := t * p + u * v + delta.
void combine_known_part(NodeRef p, Fix16 t, Fix16 v, Fix16 u, Fix16 delta) {
  delta = t != FIX_ONE ? wrap_add(delta, scaled_mul(value_of(p), t)) : wrap_add(delta, value_of(p));
  set_value(p, u != 0 ? wrap_add(delta, scaled_mul(v, u)) : delta);
}

bool parts_all_known(NodeRef parts, int t) {
  for (int k = parts_node_size(t) / 2 - 1; k >= 0; --k) {
    if (value_type(part_at(parts, k)) != VT_NUM) return false;
  }
  return true;
}

// The parts of a transformed pair or transform, in the order they are computed: each own part
// with the part of the original it mixes with and the row of the transform that supplies its
// coefficients (own := diagonal * own + off-diagonal * other, plus the shift for X and Y). The
// four matrix parts come first, and only for a transform. The order matters: a step may
// rescale the independents that the later steps read.
struct PartStep {
  int own;     // the part computed
  int other;   // the original's part it mixes with
  bool y_row;  // the second row of the transform (tyy, tyx, ty), else the first (txx, txy, tx)
  bool shift;  // X or Y: the row's shift is added
};
constexpr PartStep PART_STEPS[] = {
    {PART_YY, PART_XY, true, false}, {PART_YX, PART_XX, true, false},
    {PART_XY, PART_YY, false, false}, {PART_XX, PART_YX, false, false},
    {PART_Y, PART_X, true, true},     {PART_X, PART_Y, false, true},
};

// The known transform's coefficients for step s; the shift is 0 for a matrix part.
struct RowCoefs {
  Fix16 diag;   // coefficient of the part itself (txx or tyy)
  Fix16 off;    // coefficient of the other part it mixes with (txy or tyx)
  Fix16 shift;  // the row's shift (tx or ty), 0 for a matrix part
};
RowCoefs row_coefs(const PartStep& s) {
  const OperationsState& o = g_operations;
  if (s.y_row) return {o.tyy, o.tyx, s.shift ? o.ty : 0};
  return {o.txx, o.txy, s.shift ? o.tx : 0};
}

// The pair or transform p transformed by the right operand of operator c. p stays for the
// caller to release; the result is a new value.
void transform_pair_or_transform(NodeRef p, int c) {
  const NodeRef q = value_of(p);
  const bool is_xform = value_type(p) == VT_XFORM;
  if (!parts_all_known(q, value_type(p))) {
    require_known_transform(c);
    copy_into_result(p);
    const NodeRef r = value_of(result_value());
    for (const PartStep& s : PART_STEPS) {
      if (!is_xform && !s.shift) continue;
      const RowCoefs k = row_coefs(s);
      combine_unknown_part(part_at(r, s.own), k.diag, part_at(q, s.other), k.off, k.shift);
    }
    return;
  }
  build_transform(c);
  if (result_type() == VT_NUM) {
    copy_into_result(p);
    const NodeRef r = value_of(result_value());
    for (const PartStep& s : PART_STEPS) {
      if (!is_xform && !s.shift) continue;
      const RowCoefs k = row_coefs(s);
      combine_known_part(part_at(r, s.own), k.diag, value_of(part_at(q, s.other)), k.off,
                         k.shift);
    }
    return;
  }
  // The transform has unknown parts: its row's parts take the place of the coefficients.
  const NodeRef pp = push_result_to_node();
  const NodeRef qq = value_of(pp);
  copy_into_result(p);
  const NodeRef r = value_of(result_value());
  for (const PartStep& s : PART_STEPS) {
    if (!is_xform && !s.shift) continue;
    const NodeRef diag = part_at(qq, s.y_row ? PART_YY : PART_XX);
    const NodeRef off = part_at(qq, s.y_row ? PART_YX : PART_XY);
    const NodeRef shift = s.shift ? part_at(qq, s.own) : NULL_REF;
    combine_with_unknown_transform(part_at(r, s.own), diag, value_of(part_at(q, s.other)), off,
                                   shift);
  }
  free_detached(pp);
}

// Picture p transformed by the right operand of c; the result is the transformed picture (p is
// consumed). Only the transformations that keep the raster exact are done (picture_ops.h).
void transform_picture_operand(NodeRef p, int c) {
  require_known_transform(c);
  pop_result_from_node(p);
  const OperationsState& o = g_operations;
  set_current_picture(result_value(), 1);
  set_result_value(transform_picture(o.tx, o.ty, o.txx, o.txy, o.tyx, o.tyy));
}

// Path, pending pen or pen p transformed by the right operand of c; the result is the
// transformed path (p is consumed).
void transform_path(NodeRef p, int c) {
  require_known_transform(c);
  pop_result_from_node(p);
  if (result_type() == VT_PEN) {
    // A pen whose every vertex is the origin stays itself under any transformation without a
    // shift; any other pen is transformed as its outline and made a pen again later.
    if (pen_max_coord(result_value()) == 0 && g_operations.tx == 0 && g_operations.ty == 0) return;
    pen_result_to_path();
    set_result_type(VT_PEN_PENDING);
  }
  const NodeRef h = result_value();
  NodeRef q = h;
  do {
    if (left_kind(q) != SIDE_ENDPOINT) {
      Fix16 x = left_x(q), y = left_y(q);
      transform_point(x, y);
      set_left_x(q, x);
      set_left_y(q, y);
    }
    Fix16 x = knot_x(q), y = knot_y(q);
    transform_point(x, y);
    set_knot_x(q, x);
    set_knot_y(q, y);
    if (right_kind(q) != SIDE_ENDPOINT) {
      x = right_x(q);
      y = right_y(q);
      transform_point(x, y);
      set_right_x(q, x);
      set_right_y(q, y);
    }
    q = knot_next(q);
  } while (q != h);
}

// ======================================================================================
// Binary operations
// ======================================================================================

// The known comparison result d as the boolean of operator c.
bool comparison_holds(int c, Fix16 d) {
  switch (c) {
    case OP_LESS: return d < 0;
    case OP_LESS_EQ: return d <= 0;
    case OP_GREATER: return d > 0;
    case OP_GREATER_EQ: return d >= 0;
    case OP_EQUAL: return d == 0;
    default: return d != 0;
  }
}

// Comparisons; false when the operands cannot be compared (already reported).
void compare_values(NodeRef p, int c) {
  const int t = result_type();
  const int tp = value_type(p);
  if (t > VT_PAIR && tp > VT_PAIR) {
    combine_numerics(p, NULL_REF, OP_MINUS);
  } else if (t != tp) {
    report_bad_binary(p, c);
    return;
  } else if (t == VT_STR) {
    flush_result(compare_strings(value_of(p), result_value()));
  } else if (t == VT_STR_UNK || t == VT_BOOL_UNK) {
    const NodeRef r = result_value();
    NodeRef q = value_of(r);
    while (q != NULL_REF && q != r && q != p) q = value_of(q);
    if (q == p) flush_result(0);
  } else if (t == VT_PAIR || t == VT_XFORM) {
    NodeRef q = value_of(result_value());
    NodeRef r = value_of(p);
    const NodeRef rr = r + parts_node_size(t) - 2;
    for (;;) {
      combine_numerics(r, q, OP_MINUS);
      if (value_type(q) != VT_NUM || value_of(q) != 0 || r == rr) break;
      r += 2;
      q += 2;
    }
    extract_part(name_kind(q) - NK_PART_X + OP_PART_X);
  } else if (t == VT_BOOL) {
    flush_result(result_value() - value_of(p));
  } else {
    report_bad_binary(p, c);
    return;
  }
  if (result_type() != VT_NUM) {
    if (result_type() < VT_NUM_DEP) {
      show_bad_expression(p, S_TEXT_EMPTY);
      show_bad_expression(NULL_REF, S_PARSER_UNKNOWN_RELATION);
      set_help({S_PARSER_RELATION_HELP_RING});
    } else {
      show_bad_expression(NULL_REF, S_PARSER_UNKNOWN_RELATION);
      set_help({S_PARSER_RELATION_HELP1, S_PARSER_RELATION_HELP2});
    }
    backup_error_read_flush(BOOL_FALSE);
  } else {
    set_result_value(comparison_holds(c, result_value()) ? BOOL_TRUE : BOOL_FALSE);
  }
  set_result_type(VT_BOOL);
}

void concatenate(NodeRef p) {
  const StrNum a = value_of(p), b = result_value();
  reserve_pool_room(string_length(a) + string_length(b));
  for (int32_t k = g_pool.string_starts[a]; k < g_pool.string_starts[a + 1]; ++k) {
    append_char(g_pool.pool_chars[k]);
  }
  for (int32_t k = g_pool.string_starts[b]; k < g_pool.string_starts[b + 1]; ++k) {
    append_char(g_pool.pool_chars[k]);
  }
  set_result_value(close_string());
  release_string_ref(b);
}

// Substring of the string result between the rounded bounds of known pair p.
void take_substring(NodeRef p) {
  const NodeRef parts = value_of(p);
  int32_t a = round_fix16_to_int(value_of(part_at(parts, PART_X)));
  int32_t b = round_fix16_to_int(value_of(part_at(parts, PART_Y)));
  const bool reversed = a > b;
  if (reversed) {
    const int32_t k = a;
    a = b;
    b = k;
  }
  const StrNum s = result_value();
  const int32_t l = string_length(s);
  if (a < 0) {
    a = 0;
    if (b < 0) b = 0;
  }
  if (b > l) {
    b = l;
    if (a > l) a = l;
  }
  reserve_pool_room(b - a);
  const int32_t start = g_pool.string_starts[s];
  if (reversed) {
    for (int32_t k = start + b - 1; k >= start + a; --k) append_char(g_pool.pool_chars[k]);
  } else {
    for (int32_t k = start + a; k < start + b; ++k) append_char(g_pool.pool_chars[k]);
  }
  set_result_value(close_string());
  release_string_ref(s);
}

// An unknown numeric times a known pair: the numeric moves into both parts of the pair.
// Either operand may be the left one; p is consumed.
void times_pair_by_unknown(NodeRef p) {
  if (value_type(p) == VT_PAIR) {
    const NodeRef q = push_result_to_node();
    pop_result_from_node(p);
    p = q;
  }
  const NodeRef r = value_of(result_value());
  const NodeRef xp = part_at(r, PART_X), yp = part_at(r, PART_Y);
  const Fix16 u = value_of(xp), v = value_of(yp);
  set_value_type(yp, value_type(p));
  attach_dependency(yp, copy_dependency(dep_list(p)));
  take_dependent_place(xp, p);
  free_value_node(p);
  multiply_dependent(xp, u, true);
  multiply_dependent(yp, v, true);
}

void multiply(NodeRef& p) {
  const int t = result_type(), tp = value_type(p);
  if (t < VT_PAIR || tp < VT_PAIR) {
    report_bad_binary(p, OP_TIMES);
  } else if (t == VT_NUM || tp == VT_NUM) {
    Fix16 v;
    if (tp == VT_NUM) {
      v = value_of(p);
      free_value_node(p);
    } else {
      v = result_value();
      pop_result_from_node(p);
    }
    p = NULL_REF;
    if (result_type() == VT_NUM) {
      set_result_value(scaled_mul(result_value(), v));
    } else if (result_type() == VT_PAIR) {
      const NodeRef parts = value_of(result_value());
      multiply_dependent(part_at(parts, PART_X), v, true);
      multiply_dependent(part_at(parts, PART_Y), v, true);
    } else {
      multiply_dependent(NULL_REF, v, true);
    }
  } else if ((is_known_pair(p, tp) && t > VT_PAIR) ||
             (is_known_pair(result_value(), t) && tp > VT_PAIR)) {
    times_pair_by_unknown(p);
    p = NULL_REF;
  } else {
    report_bad_binary(p, OP_TIMES);
  }
}

void divide(NodeRef& p) {
  if (result_type() != VT_NUM || value_type(p) < VT_PAIR) {
    report_bad_binary(p, OP_DIVIDE);
    return;
  }
  const Fix16 v = result_value();
  pop_result_from_node(p);
  p = NULL_REF;
  if (v == 0) {
    show_bad_expression(NULL_REF, S_PARSER_DIV_ZERO);
    set_help({S_PARSER_DIV_ZERO_HELP1, S_PARSER_DIV_ZERO_HELP2});
    backup_error_then_read();
  } else if (result_type() == VT_NUM) {
    set_result_value(scaled_div(result_value(), v));
  } else if (result_type() == VT_PAIR) {
    const NodeRef parts = value_of(result_value());
    divide_dependent(part_at(parts, PART_X), v);
    divide_dependent(part_at(parts, PART_Y), v);
  } else {
    divide_dependent(NULL_REF, v);
  }
}

void add_or_subtract(NodeRef p, int c) {
  const int t = result_type(), tp = value_type(p);
  if (t < VT_PAIR || tp < VT_PAIR) {
    if (t == VT_PIC && tp == VT_PIC) {
      if (c == OP_MINUS) negate_picture(result_value());
      set_current_picture(result_value(), 1);
      merge_pictures(value_of(p));
    } else {
      report_bad_binary(p, c);
    }
  } else if (t == VT_PAIR) {
    if (tp != VT_PAIR) {
      report_bad_binary(p, c);
    } else {
      const NodeRef q = value_of(result_value()), r = value_of(p);
      combine_numerics(part_at(r, PART_X), part_at(q, PART_X), c);
      combine_numerics(part_at(r, PART_Y), part_at(q, PART_Y), c);
    }
  } else if (tp == VT_PAIR) {
    report_bad_binary(p, c);
  } else {
    combine_numerics(p, NULL_REF, c);
  }
}

// The times where the paths p and result meet, as a known pair; pairs count as one-point
// paths. p may be replaced by the path made from it.
void intersection_times(NodeRef& p) {
  if (result_type() == VT_PAIR) make_point_path();
  if (value_type(p) == VT_PAIR) {
    const NodeRef r = push_result_to_node();
    pop_result_from_node(p);
    make_point_path();
    p = push_result_to_node();
    pop_result_from_node(r);
  }
  if (value_type(p) != VT_PATH || result_type() != VT_PATH) {
    report_bad_binary(p, OP_INTERSECTION);
    return;
  }
  const TimePair m = meeting_times(value_of(p), result_value());
  g_operations.intersect_t1 = m.t;
  g_operations.intersect_t2 = m.tt;
  flush_result(0);
  set_result_pair(m.t, m.tt);
}

// subpath, direction_time, point, pre_control and post_control: p the known pair or numeric
// before `of`, the result the path (a pair counts as a one-point path).
void path_query(NodeRef p, int c) {
  const int tp = value_type(p);
  if (result_type() == VT_PAIR) make_point_path();
  const bool left_fits = c >= OP_POINT_AT ? tp == VT_NUM : is_known_pair(p, tp);
  if (!left_fits || result_type() != VT_PATH) {
    report_bad_binary(p, c);
    return;
  }
  const NodeRef h = result_value();
  if (c >= OP_POINT_AT) {
    const KnotPart which = c == OP_POINT_AT      ? KnotPart::point
                           : c == OP_PRECONTROL_AT ? KnotPart::precontrol
                                                   : KnotPart::postcontrol;
    const PointPair z = point_at(value_of(p), h, which);
    flush_result(0);
    set_result_pair(z.x, z.y);
    return;
  }
  const NodeRef parts = value_of(p);
  const Fix16 a = value_of(part_at(parts, PART_X)), b = value_of(part_at(parts, PART_Y));
  if (c == OP_DIRECTION_TIME) {
    flush_result(time_of_direction(a, b, h));
  } else if (a <= b) {
    set_result_value(path_between_times(a, b, h));
  } else {
    set_result_value(reversed_path(path_between_times(b, a, h)));
  }
}

// The operation itself; p is set to NULL_REF when the operation consumed it.
void dispatch_binary(NodeRef& p, int c) {
  const int tp = value_type(p);
  switch (c) {
    case OP_PLUS: case OP_MINUS: add_or_subtract(p, c); break;
    case OP_TIMES: multiply(p); break;
    case OP_DIVIDE: divide(p); break;
    case OP_HYPOT_ADD: case OP_HYPOT_SUB:
      if (result_type() == VT_NUM && tp == VT_NUM) {
        set_result_value(c == OP_HYPOT_ADD ? hypot_sum(value_of(p), result_value())
                                                  : hypot_diff(value_of(p), result_value()));
      } else {
        report_bad_binary(p, c);
      }
      break;
    case OP_OR: case OP_AND:
      if (tp == VT_BOOL && result_type() == VT_BOOL) {
        if (value_of(p) == c - 45) set_result_value(value_of(p));
      } else {
        report_bad_binary(p, c);
      }
      break;
    case OP_LESS: case OP_LESS_EQ: case OP_GREATER: case OP_GREATER_EQ: case OP_EQUAL:
    case OP_NOT_EQUAL:
      compare_values(p, c);
      break;
    case OP_CONCAT:
      if (result_type() == VT_STR && tp == VT_STR) {
        concatenate(p);
      } else {
        report_bad_binary(p, c);
      }
      break;
    case OP_ROTATE: case OP_SLANT: case OP_SCALE: case OP_SHIFT: case OP_TRANSFORM:
    case OP_SCALE_X: case OP_SCALE_Y: case OP_SCALE_Z:
      if (tp == VT_PATH || tp == VT_PEN_PENDING || tp == VT_PEN) {
        transform_path(p, c);
        p = NULL_REF;
      } else if (tp == VT_PAIR || tp == VT_XFORM) {
        transform_pair_or_transform(p, c);
      } else if (tp == VT_PIC) {
        transform_picture_operand(p, c);
        p = NULL_REF;
      } else {
        report_bad_binary(p, c);
      }
      break;
    case OP_SUBSTRING:
      if (is_known_pair(p, tp) && result_type() == VT_STR) {
        take_substring(p);
      } else {
        report_bad_binary(p, c);
      }
      break;
    case OP_INTERSECTION: intersection_times(p); break;
    case OP_SUBPATH: case OP_DIRECTION_TIME: case OP_POINT_AT: case OP_PRECONTROL_AT:
    case OP_POSTCONTROL_AT:
      path_query(p, c);
      break;
    case OP_PEN_OFFSET:
      if (result_type() == VT_PEN_PENDING) make_pending_pen_real();
      if (is_known_pair(p, tp) && result_type() == VT_PEN) {
        const NodeRef parts = value_of(p), pen = result_value();
        const FixPoint z = pen_vertex_for_direction(value_of(part_at(parts, PART_X)),
                                                    value_of(part_at(parts, PART_Y)), pen);
        drop_pen_reference(pen);
        set_result_pair(z.x, z.y);
      } else {
        report_bad_binary(p, c);
      }
      break;
    default: report_bad_binary(p, c); break;
  }
}

}  // namespace

// ======================================================================================
// Exported operations
// ======================================================================================

void apply_constant_op(int c) {
  check_arith();
  if (tracing_operations()) display_command_trace(CMD_CONSTANT_OP, c);
  switch (c) {
    case OP_TRUE: case OP_FALSE: set_result(VT_BOOL, c); break;
    case OP_EMPTY_PICTURE: set_result(VT_PIC, new_picture()); break;
    case OP_EMPTY_PEN: set_result(VT_PEN, NULL_PEN_LOC); break;
    case OP_JOB_NAME:
      if (g_file_names.job_stem == 0) open_transcript();
      bump_string_ref(g_file_names.job_stem);
      set_result(VT_STR, g_file_names.job_stem);
      break;
    case OP_READ_LINE: {
      if (g_error.interaction_mode <= INTERACT_NONSTOP) raise_fatal(S_PARSER_READ_LINE_FATAL);
      begin_file_level();
      set_level_name(1);
      const int32_t start = g_line.line_start;
      read_terminal_reply();
      reserve_pool_room(g_line.line_end - start);
      for (int32_t k = start; k < g_line.line_end; ++k) append_char(g_line.line_buffer[k]);
      end_file_level();
      set_result(VT_STR, close_string());
      break;
    }
    case OP_CIRCLE_PEN: {
      const NodeRef k = new_knot(0, 0);
      set_left_kind(k, SIDE_FREE);
      set_right_kind(k, SIDE_FREE);
      set_left_x(k, FIX_ONE);
      set_left_y(k, 0);
      set_right_x(k, 0);
      set_right_y(k, FIX_ONE);
      set_result(VT_PEN_PENDING, k);
      break;
    }
    case OP_NORMAL_RANDOM: set_result(VT_NUM, normal_deviate()); break;
    default: raise_internal(S_PARSER_NOT_IMPLEMENTED);
  }
  check_arith();
}

void apply_unary(int c) {
  check_arith();
  if (tracing_operations()) trace_unary(c);
  dispatch_unary(c);
  check_arith();
}

namespace {

// Two known numbers under +, -, * or / (with a divisor other than 0), the commonest operations,
// done without the dispatch: the same arithmetic, and the operand's node released at the same
// point, as add_or_subtract, multiply and divide do it. False, with nothing done, otherwise.
bool apply_known_arithmetic(NodeRef p, int c) {
  if (value_type(p) != VT_NUM || result_type() != VT_NUM) return false;
  const Fix16 left = value_of(p), right = result_value();
  switch (c) {
    case OP_PLUS:
    case OP_MINUS:
      set_result_value(c == OP_MINUS ? checked_sub(left, right) : checked_add(left, right));
      free_detached(p);
      return true;
    case OP_TIMES:
      free_value_node(p);
      set_result_value(scaled_mul(right, left));
      return true;
    case OP_DIVIDE:
      if (right == 0) return false;
      free_value_node(p);
      set_result_value(scaled_div(left, right));
      return true;
    default: return false;
  }
}

}  // namespace

void apply_binary(NodeRef p, int c) {
  check_arith();
  if (tracing_operations()) trace_binary(p, c);
  if (apply_known_arithmetic(p, c)) {
    check_arith();
    return;
  }
  // Never operate on an independent in place: work on copies and release the originals after.
  NodeRef old_p = NULL_REF, old_exp = NULL_REF;
  if (needs_sidestep(value_type(p), p)) {
    const NodeRef q = push_result_to_node();
    old_p = p;
    copy_into_result(old_p);
    p = push_result_to_node();
    pop_result_from_node(q);
  }
  if (needs_sidestep(result_type(), result_value())) {
    old_exp = result_value();
    copy_into_result(old_exp);
  }
  dispatch_binary(p, c);
  if (p != NULL_REF) free_detached(p);
  check_arith();
  if (old_p != NULL_REF) free_detached(old_p);
  if (old_exp != NULL_REF) free_detached(old_exp);
}

namespace {

// Numeric p plus or minus (c = OP_PLUS / OP_MINUS) numeric q; q null means the result
// register. The sum replaces q's value (or the result's).
void combine_numerics(NodeRef p, NodeRef q, int c) {
  int t;
  int32_t v;
  if (q == NULL_REF) {
    t = result_type();
    v = t < VT_NUM_DEP ? result_value() : dep_list(result_value());
  } else {
    t = value_type(q);
    v = t < VT_NUM_DEP ? value_of(q) : dep_list(q);
  }
  if (t == VT_NUM) {
    if (value_type(p) == VT_NUM) {
      v = c == OP_MINUS ? checked_sub(value_of(p), v) : checked_add(value_of(p), v);
      if (q == NULL_REF) {
        set_result_value(v);
      } else {
        set_value(q, v);
      }
      return;
    }
    if (c == OP_MINUS) v = negated(v);
    const NodeRef r = final_term_of(dep_list(p));
    set_dep_coef(r, checked_add(dep_coef(r), v));
    if (q == NULL_REF) {
      q = new_value_node(value_type(p));
      set_result(value_type(p), q);
    }
    take_dependent_place(q, p);
    return;
  }
  if (c == OP_MINUS) negate_dependency(v);
  if (value_type(p) == VT_NUM) {
    const NodeRef r = final_term_of(v);
    set_dep_coef(r, checked_add(value_of(p), dep_coef(r)));
    return;
  }
  const int s = value_type(p);
  const NodeRef r = dep_list(p);
  // The sum of the two largest coefficients is compared in 64 bits: each may approach 2^31.
  if (t == VT_NUM_DEP && s == VT_NUM_DEP &&
      int64_t{max_coefficient(r)} + max_coefficient(v) < COEF_LIMIT) {
    v = add_dependencies(v, r, VT_NUM_DEP);
  } else {
    if (t == VT_NUM_DEP) {
      t = VT_NUM_DEPX;
      v = divide_dependency(v, FIX_ONE, VT_NUM_DEP, VT_NUM_DEPX);
    }
    v = s == VT_NUM_DEPX ? add_dependencies(v, r, VT_NUM_DEPX)
                         : add_scaled_dependency(v, FIX_ONE, r, VT_NUM_DEPX, VT_NUM_DEP);
  }
  finish_dependent_result(v, q, t);
}

// The transform of transformation operator c (OP_ROTATE .. OP_SCALE_Z) from the result: all
// known -> parameters in g_operations and g_result VT_NUM 0; otherwise g_result holds the
// transform.
void build_transform(int c) {
  if (c != OP_TRANSFORM || result_type() != VT_XFORM) {
    const NodeRef p = push_result_to_node();
    set_result(VT_XFORM, make_identity_transform());
    if (!install_transform(value_of(result_value()), p, c)) {
      show_bad_expression(p, S_PARSER_BAD_TRANSFORM);
      set_help({S_PARSER_XFORM_HELP1, S_PARSER_XFORM_HELP2, S_PARSER_IDENTITY_USED});
      backup_error_then_read();
    }
    free_detached(p);
  }
  const NodeRef q = value_of(result_value());
  if (!parts_all_known(q, VT_XFORM)) return;
  OperationsState& o = g_operations;
  o.txx = value_of(part_at(q, PART_XX));
  o.txy = value_of(part_at(q, PART_XY));
  o.tyx = value_of(part_at(q, PART_YX));
  o.tyy = value_of(part_at(q, PART_YY));
  o.tx = value_of(part_at(q, PART_X));
  o.ty = value_of(part_at(q, PART_Y));
  flush_result(0);
}

// build_transform, and a transform not all known is reported and replaced by the identity.
void require_known_transform(int c) {
  build_transform(c);
  if (result_type() == VT_NUM) return;
  show_bad_expression(NULL_REF, S_PARSER_XFORM_UNKNOWN);
  set_help({S_PARSER_XFORM_UNKNOWN_HELP1, S_PARSER_XFORM_UNKNOWN_HELP2, S_PARSER_IDENTITY_USED});
  backup_error_read_flush(0);
  OperationsState& o = g_operations;
  o.txx = FIX_ONE;
  o.txy = 0;
  o.tyx = 0;
  o.tyy = FIX_ONE;
  o.tx = 0;
  o.ty = 0;
}

}  // namespace

void transform_point(Fix16& x, Fix16& y) {
  const OperationsState& o = g_operations;
  const Fix16 v = wrap_add(wrap_add(scaled_mul(x, o.txx), scaled_mul(y, o.txy)), o.tx);
  y = wrap_add(wrap_add(scaled_mul(x, o.tyx), scaled_mul(y, o.tyy)), o.ty);
  x = v;
}

void make_point_path() {
  const NodeRef k = new_knot(0, 0);
  const KnownPair point = require_known_pair();
  set_knot_x(k, point.x);
  set_knot_y(k, point.y);
  set_result(VT_PATH, k);
}

NodeRef reverse_copy(NodeRef p, NodeRef& last_knot) {
  NodeRef first = NULL_REF, prev = NULL_REF, k = p, last = p;
  do {
    const NodeRef c = alloc_node(KNOT_NODE_SIZE);
    write_second_half(c, 0);  // the side kinds share this half; clear what a reused node held
    set_knot_x(c, knot_x(k));
    set_knot_y(c, knot_y(k));
    set_right_x(c, left_x(k));
    set_right_y(c, left_y(k));
    set_left_x(c, right_x(k));
    set_left_y(c, right_y(k));
    set_right_kind(c, left_kind(k));
    set_left_kind(c, right_kind(k));
    if (first == NULL_REF) {
      first = c;
    } else {
      set_knot_next(c, prev);
    }
    prev = c;
    last = k;
    k = knot_next(k);
  } while (k != p);
  set_knot_next(first, prev);
  last_knot = last;
  return first;
}

namespace {

// The knot of a transformed circle pen: its point is the shift of the transform and its two
// controls the images of (1, 0) and (0, 1). Freed and replaced by the polygon of the ellipse
// that the transform makes of the unit circle.
NodeRef ellipse_of_circle_pen(NodeRef q) {
  const int64_t tx = knot_x(q), ty = knot_y(q);
  const int64_t txx = left_x(q) - tx, tyx = left_y(q) - ty;
  const int64_t txy = right_x(q) - tx, tyy = right_y(q) - ty;
  free_path(q);
  auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -FIX_INFINITY, FIX_INFINITY)); };
  const int32_t ax = fit(txx - tyy), ay = fit(tyx + txy), bx = fit(txx + tyy), by = fit(tyx - txy);
  const int64_t a = hypot_sum(ax, ay), b = hypot_sum(bx, by);
  const Fix16 major = static_cast<Fix16>((a + b) / 2), minor = static_cast<Fix16>((a > b ? a - b : b - a) / 2);
  const Angle20 theta = major == minor ? 0 : (vector_angle(ax, ay) + vector_angle(bx, by)) / 2;
  const NodeRef h = ellipse_polygon(major, minor, theta);
  if (tx != 0 || ty != 0) {
    NodeRef k = h;
    do {
      set_knot_x(k, wrap_add(knot_x(k), static_cast<int32_t>(tx)));
      set_knot_y(k, wrap_add(knot_y(k), static_cast<int32_t>(ty)));
      k = knot_next(k);
    } while (k != h);
  }
  return h;
}

}  // namespace

void make_pending_pen_real() {
  NodeRef q = result_value();
  NodeRef pen = NULL_PEN_LOC;
  if (left_kind(q) == SIDE_ENDPOINT) {
    start_error_message(S_PARSER_PEN_NOT_CYCLE);
    set_help({S_PARSER_PEN_HELP1, S_PARSER_PEN_HELP2});
    backup_error_then_read();
  } else {
    if (left_kind(q) == SIDE_FREE) q = ellipse_of_circle_pen(q);
    pen = build_pen(q);
  }
  free_path(q);
  set_result(VT_PEN, pen);
}

void scale_by_fraction(Fix16 n, Fix16 d) {
  if (tracing_operations()) {
    open_diagnostic();
    emit_on_fresh_line('{');
    emit_char('(');
    emit_fix16(n);
    emit_char('/');
    emit_fix16(d);
    emit_char(')');
    emit_char('*');
    emit_char('(');
    display_value(NULL_REF, 0);
    emit_char(')');
    emit_char('}');
    close_diagnostic(false);
  }
  NodeRef old_exp = NULL_REF;
  if (needs_sidestep(result_type(), result_value())) {
    old_exp = result_value();
    copy_into_result(old_exp);
  }
  const Frac28 v = frac_div(n, d);
  if (result_type() == VT_NUM) {
    set_result_value(frac_mul(result_value(), v));
  } else if (result_type() == VT_PAIR) {
    const NodeRef parts = value_of(result_value());
    multiply_dependent(part_at(parts, PART_X), v, false);
    multiply_dependent(part_at(parts, PART_Y), v, false);
  } else {
    multiply_dependent(NULL_REF, v, false);
  }
  if (old_exp != NULL_REF) free_detached(old_exp);
}

}  // namespace zv

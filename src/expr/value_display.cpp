#include "expr/value_display.h"

#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "expr/linear_deps.h"
#include "expr/values.h"
#include "geometry/edge_struct.h"
#include "geometry/path_choices.h"
#include "geometry/pens.h"
#include "input/command_names.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"

namespace zv {

// ================================================================================================
// Values and variables
// ================================================================================================

namespace {

// An unknown's ring is shown by the first member that is not a capsule (a named variable);
// a ring of capsules only is shown by its first member.
void print_ring_member(NodeRef v) {
  NodeRef q = v;
  while (name_kind(q) == NK_DETACHED) {
    q = value_of(q);
    if (q == v || q == NULL_REF) {
      q = v;
      break;
    }
  }
  display_variable_name(q);
}

// A dependent numeric: the linear form, or only the word for one when nothing would be gained.
void print_dependent(NodeRef list, int t, int verbosity) {
  if (dep_var(list) != NULL_REF || verbosity > 0)
    display_linear_form(list, t);
  else
    emit_string(S_DIAG_LINEAR_FORM);
}

void print_parts(NodeRef p, int t, int verbosity) {
  NodeRef parts = value_of(p);
  if (parts == NULL_REF) {
    display_type_name(t);
    return;
  }
  emit_char('(');
  for (int32_t off = 0; off < parts_node_size(t); off += VALUE_NODE_SIZE) {
    if (off > 0) emit_char(',');
    NodeRef q = parts + off;
    int tq = value_type(q);
    if (tq == VT_NUM)
      emit_fix16(value_of(q));
    else if (tq == VT_NUM_FREE)
      display_variable_name(q);
    else if (tq == VT_NUM_DEP || tq == VT_NUM_DEPX)
      print_dependent(dep_list(q), tq, verbosity);
    else
      display_type_name(tq);
  }
  emit_char(')');
}

// Paths, pens and future pens at full verbosity. On the terminal only the type is named unless
// tracing goes there too; the shape itself goes where the diagnostic goes. Pictures are named
// by their type until they have a display.
void print_shape(NodeRef p, int t) {
  if (t != VT_PATH && t != VT_PEN_PENDING && t != VT_PEN && t != VT_PIC) {
    display_type_name(t);
    return;
  }
  if (g_print.selector == OUT_BOTH && internal(INT_TRACE_TO_TERMINAL) <= 0) {
    set_selector(OUT_TERMINAL);
    display_type_name(t);
    emit_char(' ');
    emit_string(S_FRAME_SEE_TRANSCRIPT);
    set_selector(OUT_BOTH);
  }
  if (t == VT_PEN) {
    show_pen(value_of(p), S_TEXT_EMPTY, false);
  } else if (t == VT_PIC) {
    show_picture(value_of(p), S_TEXT_EMPTY, false);
  } else {
    show_path(value_of(p), t == VT_PATH ? S_TEXT_EMPTY : S_DIAG_FUTURE_PEN_CAPTION, false);
  }
}

void show_value_node(NodeRef p, int verbosity) {
  int t = value_type(p);
  int32_t v = value_of(p);
  switch (t) {
    case VT_VOID: emit_string(S_DIAG_VACUOUS); break;
    case VT_BOOL: emit_string(v == BOOL_TRUE ? S_KW_TRUE : S_KW_FALSE); break;
    case VT_BOOL_UNK:
    case VT_STR_UNK:
    case VT_PEN_UNK:
    case VT_PATH_UNK:
    case VT_PIC_UNK:
    case VT_NUM_UNK:
      display_type_name(t);
      if (v != NULL_REF) {
        emit_char(' ');
        print_ring_member(v);
      }
      break;
    case VT_STR:
      emit_char('"');
      emit_string_visible(v);
      emit_char('"');
      break;
    case VT_PEN:
    case VT_PEN_PENDING:
    case VT_PATH:
    case VT_PIC:
      if (verbosity <= 1)
        display_type_name(t);
      else
        print_shape(p, t);
      break;
    case VT_XFORM:
    case VT_PAIR: print_parts(p, t, verbosity); break;
    case VT_NUM: emit_fix16(v); break;
    case VT_NUM_DEP:
    case VT_NUM_DEPX: print_dependent(v, t, verbosity); break;
    case VT_NUM_FREE: display_variable_name(p); break;
    default: raise_internal(S_DIAG_VALUE_DISPLAY);
  }
}

// One step of a variable's name from a node towards its root: the suffix the node stands for
// (none for the value of a compound variable used without suffix) and the node above it.
constexpr int NAME_PART_NONE = 0;
constexpr int NAME_PART_SUBSCRIPT = 1;
constexpr int NAME_PART_ATTRIBUTE = 2;
struct NameStep {
  NodeRef next;
  int kind;       // NAME_PART_*
  int32_t value;  // the subscript, or the attribute's symbol
};

NameStep name_step(NodeRef p) {
  switch (name_kind(p)) {
    case NK_SUBSCRIPT: {
      Fix16 v = subscript_of(p);
      do p = value_link(p);
      while (name_kind(p) != NK_ATTRIBUTE);
      return {attr_parent(p), NAME_PART_SUBSCRIPT, v};
    }
    case NK_SELF: return {attr_parent(value_link(p)), NAME_PART_NONE, 0};
    case NK_ATTRIBUTE: return {attr_parent(p), NAME_PART_ATTRIBUTE, attr_key(p)};
    default: raise_internal(S_DIAG_VALUE_DISPLAY);
  }
}

}  // namespace

void display_value(NodeRef p, int verbosity) {
  if (p != NULL_REF) {
    show_value_node(p, verbosity);
    return;
  }
  NodeRef held = push_result_to_node();
  show_value_node(held, verbosity);
  pop_result_from_node(held);
}

void display_variable_name(NodeRef p) {
  static constexpr StrNum part_names[] = {'x', 'y', S_DIAG_XX, S_DIAG_XY, S_DIAG_YX, S_DIAG_YY};
  while (name_kind(p) >= NK_PART_X) {
    int nk = name_kind(p);
    if (nk == NK_DETACHED || nk == NK_TOKEN) {
      emit_string(S_DIAG_CAPSULE);
      emit_integer(p);
      return;
    }
    emit_string(part_names[nk - NK_PART_X]);
    emit_string(S_DIAG_PART);
    p = part_owner(p);
  }
  // The name is printed root first. It is walked from p up to its root once to count the
  // suffixes, then once more for each suffix, so that nothing is allocated: a capacity report
  // that shows a loop value must not need memory itself.
  int32_t steps = 0;
  NodeRef root = p;
  while (name_kind(root) > NK_SAVED_ROOT) {
    root = name_step(root).next;
    ++steps;
  }
  if (name_kind(root) == NK_SAVED_ROOT) emit_string(S_DIAG_SAVED);
  int prev = display_symbol_part(value_link(root), TOKEN_CLASS_START);
  for (int32_t k = steps - 1; k >= 0; --k) {
    NodeRef q = p;
    for (int32_t j = 0; j < k; ++j) q = name_step(q).next;
    NameStep s = name_step(q);
    if (s.kind == NAME_PART_SUBSCRIPT)
      prev = display_number_part(s.value, prev);
    else if (s.kind == NAME_PART_ATTRIBUTE)
      prev = display_symbol_part(s.value, prev);
  }
}

void display_linear_form(NodeRef p, int kind) {
  NodeRef first = p;
  for (;; p = dep_next(p)) {
    NodeRef x = dep_var(p);
    int32_t c = dep_coef(p);
    if (x == NULL_REF) {  // the constant term
      if (c != 0 || p == first) {
        if (c > 0 && p != first) emit_char('+');
        emit_fix16(c);
      }
      return;
    }
    if (c < 0)
      emit_char('-');
    else if (p != first)
      emit_char('+');
    int32_t v = c < 0 ? -c : c;
    if (kind == VT_NUM_DEP) v = round_frac28_to_fix16(v);
    if (v != FIX_ONE) emit_fix16(v);
    if (value_type(x) != VT_NUM_FREE) raise_internal(S_DIAG_VALUE_DISPLAY);
    display_variable_name(x);
    for (int32_t r = serial_of(x) % SERIAL_STEP; r > 0; r -= 2) emit_string(S_DIAG_SCALE);
  }
}

void show_bad_expression(NodeRef p, StrNum s) {
  emit_on_fresh_line(S_ERR_SHOW_PREFIX);
  display_value(p, 1);
  if (s != S_TEXT_EMPTY) start_error_message(s);
}

}  // namespace zv

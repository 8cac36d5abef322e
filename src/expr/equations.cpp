/*
 * Dispatches an equation on the type of its left node and on the type in the result register,
 * repeating the dispatch when a pair has to become a one-point path first. For the five
 * non-numeric types the unknown code is the known code plus one, so a difference of one means that
 * one side supplies the value for the other's ring. Unknowns of equal value form a circular list
 * through their value fields. Numeric sides and parts go to equate_numerics.
 */
#include "expr/equations.h"

#include "expr/linear_deps.h"
#include "expr/operations.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "geometry/edge_struct.h"
#include "geometry/path_choices.h"
#include "input/command_names.h"
#include "input/tokenizer.h"
#include "memory/word_memory.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

namespace {

[[gnu::cold]] void report_inconsistent_known() {
  start_error_message(S_VAL_INCONSISTENT_KNOWN);
  set_help({S_VAL_INCONSISTENT_KNOWN_HELP1, S_VAL_INCONSISTENT_KNOWN_HELP2});
  backup_error_then_read();
}

// Types beyond VT_PAIR are all shown under the one name of VT_NUM_UNK.
void display_equation_type(int t) {
  display_type_name(t <= VT_PAIR ? t : VT_NUM_UNK);
}

[[gnu::cold]] void report_cannot_equate(NodeRef l) {
  show_bad_expression(l, S_TEXT_EMPTY);
  show_bad_expression(NULL_REF, S_VAL_CANNOT_EQUATE);
  display_equation_type(value_type(l));
  emit_char('=');
  display_equation_type(g_result.result_type);
  emit_char(')');
  set_help({S_VAL_CANNOT_EQUATE_HELP1, S_VAL_CANNOT_EQUATE_HELP2});
  backup_error_then_read();
}

// Known = known of the same type (2, 4, 6, 9, 11).
void equate_known_values(int t, int32_t v) {
  if (t == VT_BOOL || t == VT_STR) {
    // Strings are compared by content, so two different string numbers with equal text count as
    // redundant.
    const bool equal = t == VT_BOOL ? v == g_result.result_value
                                    : compare_strings(v, g_result.result_value) == 0;
    if (equal) report_redundant(); else report_inconsistent_known();
    return;
  }
  start_error_message(S_VAL_REDUNDANT_OR_INCONSISTENT);
  set_help({S_VAL_KNOWN_EQ_HELP1, S_VAL_KNOWN_EQ_HELP2});
  backup_error_then_read();
}

// Successor of p in its ring; a lone unknown may hold null there.
inline NodeRef ring_next(NodeRef p) {
  const NodeRef q = value_of(p);
  return q == NULL_REF ? p : q;
}

// Every member of the ring of equal unknowns of p becomes known with value v.
void assign_to_equal_ring(int32_t v, NodeRef p, bool p_is_detached) {
  // A detached p (the left side of the equation, about to be released) is not given the value:
  // the walk starts after it. Otherwise p itself is the first member visited.
  const int t = value_type(p) - 1;
  // The known type was computed above because a detached p is set to VT_VOID here. In a ring p, a,
  // b the walk then visits a and b; otherwise it visits p, a and b.
  NodeRef q = p;
  if (p_is_detached) {
    q = ring_next(p);
    set_value_type(p, VT_VOID);
    if (q == p) return;
  }
  const NodeRef stop = p;
  do {
    // The successor is fetched first, since set_value overwrites the field that links the ring.
    const NodeRef next = ring_next(q);
    set_value_type(q, t);
    switch (t) {
      case VT_BOOL: set_value(q, v); break;
      case VT_STR: set_value(q, v); bump_string_ref(v); break;
      case VT_PEN: set_value(q, v); increment_second_half(v); break;
      case VT_PATH: set_value(q, copy_path(v)); break;
      default: set_value(q, copy_picture(v)); break;
    }
    q = next;
  } while (q != stop);
}

// Joins the rings of equal unknowns of p and q; an equation between two members of one ring
// is reported as redundant.
void merge_equal_rings(NodeRef p, NodeRef q) {
  // A lone unknown is linked to itself, so that the walk below ends and the exchange of links
  // works.
  if (value_of(p) == NULL_REF) set_value(p, p);
  if (value_of(q) == NULL_REF) set_value(q, q);
  for (NodeRef r = value_of(p); r != p; r = value_of(r)) {
    if (r == q) {
      report_redundant();
      return;
    }
  }
  if (p == q) {
    report_redundant();
    return;
  }
  // Exchanging the successors of two separate rings joins them: p-a-p and q-b-q become p-b-q-a-p.
  // Within one ring the same exchange would split it, hence the checks before it.
  const NodeRef r = value_of(p);
  set_value(p, value_of(q));
  set_value(q, r);
}

}  // namespace

void equate_values(NodeRef l) {
  bool done = false;
  while (!done) {
    done = true;
    const int t = value_type(l);
    const int rt = g_result.result_type;
    bool performed = true;
    switch (t) {
      case VT_BOOL:
      case VT_STR:
      case VT_PEN:
      case VT_PATH:
      case VT_PIC:
        if (rt == t + 1) {
          const NodeRef node = g_result.result_value;
          // The right node is still in its ring here and receives the value too; only then is it
          // popped into the result register.
          assign_to_equal_ring(value_of(l), node, false);
          pop_result_from_node(node);
        } else if (rt == t) {
          equate_known_values(t, value_of(l));
        } else {
          performed = false;
        }
        break;
      case VT_BOOL_UNK:
      case VT_STR_UNK:
      case VT_PEN_UNK:
      case VT_PATH_UNK:
      case VT_PIC_UNK:
        if (rt == t - 1) {
          assign_to_equal_ring(g_result.result_value, l, true);
        } else if (rt == t) {
          merge_equal_rings(l, g_result.result_value);
        } else if (rt == VT_PAIR && t == VT_PATH_UNK) {
          make_point_path();
          // The result was a pair and is now a path, so the next pass takes the branch for a known
          // right side.
          done = false;
        } else {
          performed = false;
        }
        break;
      case VT_XFORM:
      case VT_PAIR:
        if (rt == t) {
          // A null value means that the parts have not been built yet; both sides need them before
          // they can be paired by offset.
          if (value_of(l) == NULL_REF) make_parts(l);
          const NodeRef rn = g_result.result_value;
          if (value_of(rn) == NULL_REF) make_parts(rn);
          const NodeRef lp = value_of(l), rp = value_of(rn);
          for (int32_t off = parts_node_size(t) - 2; off >= 0; off -= 2) {
            equate_numerics(lp + off, rp + off);
          }
        } else {
          performed = false;
        }
        break;
      case VT_NUM:
      case VT_NUM_DEP:
      case VT_NUM_DEPX:
      case VT_NUM_FREE:
        if (rt >= VT_NUM) equate_numerics(l, NULL_REF); else performed = false;
        break;
      default: performed = false; break;
    }
    // A mismatch is reported without returning, so l is released and freed below on this path as
    // well.
    if (!performed) report_cannot_equate(l);
  }
  if (g_error.arith_overflow_flag) report_arith_overflow();
  release_value(l);
  free_value_node(l);
}

}  // namespace zv

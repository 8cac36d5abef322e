// Linear dependencies and the solving of equations.
//
// Every unknown numeric is either an independent variable (VT_NUM_FREE, identified by a serial
// number) or a dependent one: a linear form c1*x1 + ... + cn*xn + c0 in independents, kept as a
// DependencyList of DepNodes in strictly decreasing serial order, ended by a final term that
// holds the constant c0. VT_NUM_DEP lists have Frac28 coefficients, VT_NUM_DEPX lists Fix16 ones;
// the constant is always Fix16. Every dependent value node is threaded into one circular chain
// through DEP_CHAIN_HEAD: forward through the final terms' links, backward through the value
// nodes' prev_dep slots, so that solving an equation can visit every dependent once.
//
// Solving p = 0 (solve_linear): choose the term with the largest coefficient as pivot x, divide
// the rest by -coefficient to get x = p', substitute p' for x in every dependent of the chain
// (a dependent that loses its last term becomes known), and make x dependent on p' (or known).
// Solved form is kept: after each equation, no dependent's list mentions a dependent variable.
//
// Scale. A serial number's low six bits count how often the independent's coefficients were
// divided by 4 (two per division): the true coefficient is the stored one times 2^exponent.
// A coefficient reaching COEF_LIMIT marks its independent (type VT_UNDEFINED); the next
// rescale_independents divides all its coefficients by 4 and adds 2 to the exponent. Tiny
// coefficients are dropped (the COEF_DROP_* / COEF_KEEP_* bounds), so lists stay short.
//
// Releasing an independent (remove_independent) must not lose the relations it carried: the
// dependent with the largest coefficient on it becomes a new independent, and the released
// variable's role is expressed through it in every other dependent.
//
// Every constant addition saturates (checked_add) and sets the arithmetic overflow flag;
// coefficient sums use plain 32-bit arithmetic (they stay far below 2^31 thanks to rescaling).
#include "expr/linear_deps.h"

#include "arith/fixed_point.h"
#include "base/capacities.h"
#include "base/error_report.h"
#include "base/internal_table.h"
#include "expr/operations.h"
#include "expr/value_display.h"
#include "geometry/edge_struct.h"
#include "geometry/path_choices.h"
#include "input/command_names.h"
#include "pool_strings.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

namespace {

void warn_large_value(Fix16 v);
void assign_to_equal_ring(int32_t v, NodeRef p, bool p_is_detached);
void merge_equal_rings(NodeRef p, NodeRef q);

}  // namespace

LinearDepsState g_linear_deps;

namespace {

inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
inline uint32_t mag(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

NodeRef new_dep_node(NodeRef x, int32_t coef) {
  const NodeRef s = alloc_node(DEP_NODE_SIZE);
  write_word(s, MemWord{NULL_REF, x});
  write_word(s + 1, MemWord{coef, 0});
  return s;
}

void mark_for_rescaling(NodeRef x) {
  set_value_type(x, VT_UNDEFINED);
  g_linear_deps.rescale_needed = true;
}

// Frees every node of a list, the final term included.
void free_dependency(NodeRef p) {
  for (;;) {
    const NodeRef next = dep_next(p);
    const bool last = is_constant_list(p);
    release_node(p, DEP_NODE_SIZE);
    if (last) return;
    p = next;
  }
}

void begin_trace_line(StrNum marker) {
  open_diagnostic();
  emit_on_fresh_line(marker);
}

// ---- the equation reports ---------------------------------------------------------------------

void report_redundant() {
  start_error_message(S_VAL_REDUNDANT);
  set_help({S_VAL_REDUNDANT_HELP1, S_VAL_REDUNDANT_HELP2});
  backup_error_then_read();
}

void report_inconsistent_known() {
  start_error_message(S_VAL_INCONSISTENT_KNOWN);
  set_help({S_VAL_INCONSISTENT_KNOWN_HELP1, S_VAL_INCONSISTENT_KNOWN_HELP2});
  backup_error_then_read();
}

void display_equation_type(int t) {
  display_type_name(t <= VT_PAIR ? t : VT_NUM_UNK);
}

void report_cannot_equate(NodeRef l) {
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

}  // namespace

void init_linear_deps() {
  g_linear_deps.serial_counter = 0;
  g_linear_deps.rescale_needed = false;
  g_linear_deps.coef_overflow_watch = true;
  g_linear_deps.last_final_term = NULL_REF;
}

void restore_serial_counter(int32_t serial) { g_linear_deps.serial_counter = serial; }

// ---- independents ---------------------------------------------------------------------------------

void make_independent(NodeRef p) {
  // The low six bits hold the scale exponent; the counter itself must stay a positive 32-bit
  // multiple of SERIAL_STEP.
  if (g_linear_deps.serial_counter > MAX_SERIAL_NUMBER - SERIAL_STEP) {
    raise_capacity(S_VAL_INDEPENDENTS, MAX_SERIAL_NUMBER / SERIAL_STEP);
  }
  g_linear_deps.serial_counter += SERIAL_STEP;
  set_value_type(p, VT_NUM_FREE);
  set_value(p, g_linear_deps.serial_counter);
}

bool is_traceable(NodeRef p) {
  if (internal(INT_TRACE_CAPSULES) > 0) return true;
  int nk = name_kind(p);
  if (is_part_kind(nk)) nk = name_kind(part_owner(p));
  return nk != NK_DETACHED;
}

// ---- list operations ------------------------------------------------------------------------------

NodeRef dep_from_constant(Fix16 v) {
  const NodeRef p = new_dep_node(NULL_REF, v);
  g_linear_deps.last_final_term = p;
  return p;
}

NodeRef dependency_of_independent(NodeRef x) {
  const int32_t e = value_of(x) % SERIAL_STEP;
  if (e > 28) return dep_from_constant(0);
  const NodeRef p = new_dep_node(x, int32_t{1} << (28 - e));
  set_dep_next(p, dep_from_constant(0));
  return p;
}

NodeRef copy_dependency(NodeRef p) {
  const NodeRef head = new_dep_node(dep_var(p), dep_coef(p));
  NodeRef last = head;
  while (!is_constant_list(p)) {
    p = dep_next(p);
    const NodeRef s = new_dep_node(dep_var(p), dep_coef(p));
    set_dep_next(last, s);
    last = s;
  }
  g_linear_deps.last_final_term = last;
  return head;
}

void attach_dependency(NodeRef q, NodeRef p) {
  set_dep_list(q, p);
  set_prev_dep(q, DEP_CHAIN_HEAD);
  const NodeRef r = read_first_half(DEP_CHAIN_HEAD);
  const NodeRef f = g_linear_deps.last_final_term;
  set_dep_next(f, r);
  set_prev_dep(r, f);
  write_first_half(DEP_CHAIN_HEAD, q);
}

void negate_dependency(NodeRef p) {
  for (;;) {
    set_dep_coef(p, wrap_neg(dep_coef(p)));
    if (is_constant_list(p)) return;
    p = dep_next(p);
  }
}

int32_t max_coefficient(NodeRef p) {
  uint32_t x = 0;
  for (; !is_constant_list(p); p = dep_next(p)) {
    if (mag(dep_coef(p)) > x) x = mag(dep_coef(p));
  }
  return static_cast<int32_t>(x);
}

// Both merges walk p and q in decreasing serial order, building the result from p's own nodes
// (head and tail r): equal independents combine in p's node, which is dropped below the
// threshold; a q term with the larger serial gets a new node; p's final term stays the final
// term (so a dependent's place in the chain survives), and its constant adds with saturation.
NodeRef add_dependencies(NodeRef p, NodeRef q, int t) {
  const int32_t threshold = t == VT_NUM_DEP ? COEF_DROP_FRAC : COEF_DROP_FIX;
  NodeRef head = NULL_REF, r = NULL_REF;
  auto append = [&](NodeRef s) {
    if (r == NULL_REF) head = s; else set_dep_next(r, s);
    r = s;
  };
  NodeRef pp = dep_var(p), qq = dep_var(q);
  for (;;) {
    if (pp == qq) {
      if (pp == NULL_REF) break;
      const int32_t v = wrap_add(dep_coef(p), dep_coef(q));
      set_dep_coef(p, v);
      const NodeRef s = p;
      p = dep_next(p);
      if (mag(v) < static_cast<uint32_t>(threshold)) {
        release_node(s, DEP_NODE_SIZE);
      } else {
        if (mag(v) >= static_cast<uint32_t>(COEF_LIMIT) && g_linear_deps.coef_overflow_watch) {
          mark_for_rescaling(qq);
        }
        append(s);
      }
      pp = dep_var(p);
      q = dep_next(q);
      qq = dep_var(q);
    } else if (serial_of(pp) < serial_of(qq)) {
      append(new_dep_node(qq, dep_coef(q)));
      q = dep_next(q);
      qq = dep_var(q);
    } else {
      append(p);
      p = dep_next(p);
      pp = dep_var(p);
    }
  }
  set_dep_coef(p, checked_add(dep_coef(p), dep_coef(q)));
  append(p);
  g_linear_deps.last_final_term = p;
  return head;
}

NodeRef add_scaled_dependency(NodeRef p, int32_t f, NodeRef q, int t, int tq) {
  const int32_t threshold = t == VT_NUM_DEP ? COEF_DROP_FRAC : COEF_DROP_FIX;
  auto product = [&](int32_t c) { return tq == VT_NUM_DEP ? frac_mul(c, f) : scaled_mul(c, f); };
  NodeRef head = NULL_REF, r = NULL_REF;
  auto append = [&](NodeRef s) {
    if (r == NULL_REF) head = s; else set_dep_next(r, s);
    r = s;
  };
  NodeRef pp = dep_var(p), qq = dep_var(q);
  for (;;) {
    if (pp == qq) {
      if (pp == NULL_REF) break;
      const int32_t v = wrap_add(dep_coef(p), product(dep_coef(q)));
      set_dep_coef(p, v);
      const NodeRef s = p;
      p = dep_next(p);
      if (mag(v) < static_cast<uint32_t>(threshold)) {
        release_node(s, DEP_NODE_SIZE);
      } else {
        if (mag(v) >= static_cast<uint32_t>(COEF_LIMIT) && g_linear_deps.coef_overflow_watch) {
          mark_for_rescaling(qq);
        }
        append(s);
      }
      pp = dep_var(p);
      q = dep_next(q);
      qq = dep_var(q);
    } else if (serial_of(pp) < serial_of(qq)) {
      const int32_t v = product(dep_coef(q));
      if (mag(v) > static_cast<uint32_t>(threshold / 2)) {
        if (mag(v) >= static_cast<uint32_t>(COEF_LIMIT) && g_linear_deps.coef_overflow_watch) {
          mark_for_rescaling(qq);
        }
        append(new_dep_node(qq, v));
      }
      q = dep_next(q);
      qq = dep_var(q);
    } else {
      append(p);
      p = dep_next(p);
      pp = dep_var(p);
    }
  }
  const int32_t c = t == VT_NUM_DEP ? frac_mul(dep_coef(q), f) : scaled_mul(dep_coef(q), f);
  set_dep_coef(p, checked_add(dep_coef(p), c));
  append(p);
  g_linear_deps.last_final_term = p;
  return head;
}

NodeRef multiply_dependency(NodeRef p, int32_t v, int t0, int t1, bool v_is_fix16) {
  const bool fraction_product = t0 != t1 || !v_is_fix16;
  const uint32_t threshold = t1 == VT_NUM_DEP ? COEF_KEEP_FRAC : COEF_KEEP_FIX;
  NodeRef head = NULL_REF, r = NULL_REF;
  while (!is_constant_list(p)) {
    const int32_t w = fraction_product ? frac_mul(v, dep_coef(p)) : scaled_mul(v, dep_coef(p));
    const NodeRef next = dep_next(p);
    if (mag(w) <= threshold) {
      release_node(p, DEP_NODE_SIZE);
    } else {
      if (mag(w) >= static_cast<uint32_t>(COEF_LIMIT)) mark_for_rescaling(dep_var(p));
      set_dep_coef(p, w);
      if (r == NULL_REF) head = p; else set_dep_next(r, p);
      r = p;
    }
    p = next;
  }
  if (r == NULL_REF) head = p; else set_dep_next(r, p);
  set_dep_coef(p, v_is_fix16 ? scaled_mul(dep_coef(p), v) : frac_mul(dep_coef(p), v));
  return head;
}

NodeRef divide_dependency(NodeRef p, Fix16 v, int t0, int t1) {
  const uint32_t threshold = t1 == VT_NUM_DEP ? COEF_KEEP_FRAC : COEF_KEEP_FIX;
  NodeRef head = NULL_REF, r = NULL_REF;
  while (!is_constant_list(p)) {
    int32_t w;
    if (t0 == t1) {
      w = scaled_div(dep_coef(p), v);
    } else if (mag(v) < 0x80000u) {
      w = scaled_div(dep_coef(p), v * 4096);
    } else {
      w = scaled_div(round_frac28_to_fix16(dep_coef(p)), v);
    }
    const NodeRef next = dep_next(p);
    if (mag(w) <= threshold) {
      release_node(p, DEP_NODE_SIZE);
    } else {
      if (mag(w) >= static_cast<uint32_t>(COEF_LIMIT)) mark_for_rescaling(dep_var(p));
      set_dep_coef(p, w);
      if (r == NULL_REF) head = p; else set_dep_next(r, p);
      r = p;
    }
    p = next;
  }
  if (r == NULL_REF) head = p; else set_dep_next(r, p);
  set_dep_coef(p, scaled_div(dep_coef(p), v));
  return head;
}

NodeRef substitute_variable(NodeRef p, NodeRef x, NodeRef q, int t) {
  const int32_t sx = serial_of(x);
  NodeRef r = NULL_REF, s = p;
  while (serial_of(dep_var(s)) > sx) {
    r = s;
    s = dep_next(s);
  }
  if (dep_var(s) != x) return p;
  if (r == NULL_REF) p = dep_next(s); else set_dep_next(r, dep_next(s));
  const int32_t v = dep_coef(s);
  release_node(s, DEP_NODE_SIZE);
  return add_scaled_dependency(p, v, q, t, VT_NUM_DEP);
}

// ---- the dependent chain --------------------------------------------------------------------------

void unthread_dependent(NodeRef p) {
  const NodeRef f = final_term_of(dep_list(p));
  const NodeRef next = dep_next(f);
  write_first_half(prev_dep(p), next);
  set_prev_dep(next, prev_dep(p));
}

void take_dependent_place(NodeRef q, NodeRef p) {
  set_value_type(q, value_type(p));
  write_word(q + 1, read_word(p + 1));
  write_first_half(prev_dep(p), q);  // the successor still points back at the same final term
  set_value_type(p, VT_NUM);
  set_value(p, 0);
}

// ---- dependent values -----------------------------------------------------------------------------

void finish_dependent_result(NodeRef v, NodeRef q, int t) {
  const NodeRef p = q == NULL_REF ? g_result.result_value : q;
  set_dep_list(p, v);
  set_value_type(p, t);
  if (is_constant_list(v)) {
    const Fix16 c = dep_coef(v);
    if (q == NULL_REF) {
      flush_result(c);
    } else {
      release_value(p);
      set_value_type(q, VT_NUM);
      set_value(q, c);
    }
  } else if (q == NULL_REF) {
    set_result_type(t);
  }
  if (g_linear_deps.rescale_needed) rescale_independents();
}

void multiply_dependent(NodeRef p, int32_t v, bool v_is_fix16) {
  NodeRef q;
  if (p == NULL_REF) {
    if (g_result.result_type == VT_NUM) {
      set_result_value(v_is_fix16 ? scaled_mul(g_result.result_value, v)
                                         : frac_mul(g_result.result_value, v));
      return;
    }
    q = g_result.result_value;
  } else if (value_type(p) != VT_NUM) {
    q = p;
  } else {
    set_value(p, v_is_fix16 ? scaled_mul(value_of(p), v) : frac_mul(value_of(p), v));
    return;
  }
  int t = value_type(q);
  const int s = t;
  const NodeRef l = dep_list(q);
  if (t == VT_NUM_DEP && v_is_fix16 &&
      compare_products(max_coefficient(l), static_cast<int32_t>(mag(v)), COEF_LIMIT - 1,
                       FIX_ONE) >= 0) {
    t = VT_NUM_DEPX;
  }
  finish_dependent_result(multiply_dependency(l, v, s, t, v_is_fix16), p, t);
}

void divide_dependent(NodeRef p, Fix16 v) {
  NodeRef q;
  if (p == NULL_REF) {
    if (g_result.result_type == VT_NUM) {
      set_result_value(scaled_div(g_result.result_value, v));
      return;
    }
    q = g_result.result_value;
  } else if (value_type(p) != VT_NUM) {
    q = p;
  } else {
    set_value(p, scaled_div(value_of(p), v));
    return;
  }
  int t = value_type(q);
  const int s = t;
  const NodeRef l = dep_list(q);
  if (t == VT_NUM_DEP &&
      compare_products(max_coefficient(l), FIX_ONE, COEF_LIMIT - 1,
                       static_cast<int32_t>(mag(v))) >= 0) {
    t = VT_NUM_DEPX;
  }
  finish_dependent_result(divide_dependency(l, v, s, t), p, t);
}

namespace {

// The dependent p has come down to its constant term f: p becomes the known numeric it holds,
// leaves the chain of dependents, and replaces the result when the result was p.
void settle_variable_value(NodeRef p, NodeRef f) {
  const NodeRef next = dep_next(f);
  set_prev_dep(next, prev_dep(p));
  write_first_half(prev_dep(p), next);
  const int t = value_type(p);
  set_value_type(p, VT_NUM);
  set_value(p, dep_coef(f));
  release_node(f, DEP_NODE_SIZE);
  if (mag(value_of(p)) >= static_cast<uint32_t>(LARGE_VALUE_LIMIT)) warn_large_value(value_of(p));
  if (internal(INT_TRACE_EQUATIONS) > 0 && is_traceable(p)) {
    begin_trace_line(S_VAL_KNOWN_MARK);
    display_variable_name(p);
    emit_char('=');
    emit_fix16(value_of(p));
    close_diagnostic(false);
  }
  if (g_result.result_value == p && g_result.result_type == t) {
    set_result(VT_NUM, value_of(p));
    free_value_node(p);
  }
}

}  // namespace

void rescale_independents() {
  NodeRef marked = NULL_REF;  // one-word nodes, second half = an independent being rescaled
  NodeRef r = read_first_half(DEP_CHAIN_HEAD);
  while (r != DEP_CHAIN_HEAD) {
    const NodeRef t = r;
    NodeRef s = t + 1;  // the link slot before q: first_half(t + 1) is t's list
    NodeRef q;
    for (;;) {
      q = read_first_half(s);
      const NodeRef x = dep_var(q);
      if (x == NULL_REF) break;
      if (value_type(x) <= VT_VOID) {
        if (value_type(x) < VT_VOID) {
          const NodeRef m = alloc_word();
          write_word(m, MemWord{marked, x});
          marked = m;
          set_value_type(x, VT_VOID);
        }
        set_dep_coef(q, dep_coef(q) / 4);
        if (dep_coef(q) == 0) {
          write_first_half(s, dep_next(q));
          release_node(q, DEP_NODE_SIZE);
          q = s;
        }
      }
      s = q;
    }
    r = dep_next(q);
    if (q == dep_list(t)) settle_variable_value(t, q);
  }
  while (marked != NULL_REF) {
    const NodeRef next = read_first_half(marked);
    const NodeRef x = read_second_half(marked);
    release_word(marked);
    marked = next;
    set_value_type(x, VT_NUM_FREE);
    set_value(x, value_of(x) + 2);
  }
  g_linear_deps.rescale_needed = false;
}

namespace {

// Reports the value v as too large; only when internal 40 (INT_WARN_LARGE) is positive.
void warn_large_value(Fix16 v) {
  if (internal(INT_WARN_LARGE) <= 0) return;
  start_error_message(S_VAL_TOO_LARGE);
  emit_fix16(v);
  emit_char(')');
  set_help({S_VAL_TOO_LARGE_HELP1, S_VAL_TOO_LARGE_HELP2, S_VAL_TOO_LARGE_HELP3,
            S_VAL_TOO_LARGE_HELP4});
  report_error();
}

}  // namespace

// ---- solving one equation -------------------------------------------------------------------------

void solve_linear(NodeRef p, int t) {
  // 1. The pivot: largest |coefficient|, the earliest on ties.
  NodeRef q = p;
  int32_t v = dep_coef(p);
  for (NodeRef r = dep_next(p); !is_constant_list(r); r = dep_next(r)) {
    if (mag(dep_coef(r)) > mag(v)) {
      q = r;
      v = dep_coef(r);
    }
  }
  const NodeRef x = dep_var(q);
  const int32_t n = value_of(x) % SERIAL_STEP;

  // 2. x = -(rest) / v, as a Frac28 list.
  NodeRef head = NULL_REF, tail = NULL_REF, r = p;
  while (!is_constant_list(r)) {
    const NodeRef next = dep_next(r);
    bool keep = false;
    if (r != q) {
      const int32_t w = frac_div(dep_coef(r), v);
      if (mag(w) > static_cast<uint32_t>(COEF_KEEP_FRAC)) {
        set_dep_coef(r, wrap_neg(w));
        keep = true;
      }
    }
    if (keep) {
      if (tail == NULL_REF) head = r; else set_dep_next(tail, r);
      tail = r;
    } else {
      release_node(r, DEP_NODE_SIZE);
    }
    r = next;
  }
  if (tail == NULL_REF) head = r; else set_dep_next(tail, r);
  if (t == VT_NUM_DEPX) {
    set_dep_coef(r, wrap_neg(scaled_div(dep_coef(r), v)));
  } else if (v != -FRAC_ONE) {
    set_dep_coef(r, wrap_neg(frac_div(dep_coef(r), v)));
  }
  const NodeRef final_node = r;
  p = head;

  // 3. Trace the new dependency.
  if (internal(INT_TRACE_EQUATIONS) > 0 && is_traceable(x)) {
    begin_trace_line(S_VAL_TRACE_MARK);
    display_variable_name(x);
    for (int32_t w = n; w > 0; w -= 2) emit_string(S_DIAG_SCALE);
    emit_char('=');
    display_linear_form(p, VT_NUM_DEP);
    close_diagnostic(false);
  }

  // 4. Substitute into every dependent.
  r = read_first_half(DEP_CHAIN_HEAD);
  while (r != DEP_CHAIN_HEAD) {
    NodeRef l = substitute_variable(dep_list(r), x, p, value_type(r));
    if (is_constant_list(l)) {
      const NodeRef next = dep_next(l);
      settle_variable_value(r, l);
      r = next;
    } else {
      set_dep_list(r, l);
      r = dep_next(final_term_of(l));
    }
  }

  // 5. Undo the pivot's scale on the solution.
  if (n > 0) {
    NodeRef prev = NULL_REF;
    r = p;
    for (;;) {
      const bool last = is_constant_list(r);
      const int32_t w = n > 30 ? 0 : dep_coef(r) / (int32_t{1} << n);
      const NodeRef next = dep_next(r);
      if (!last && mag(w) <= static_cast<uint32_t>(COEF_KEEP_FRAC)) {
        if (prev == NULL_REF) p = next; else set_dep_next(prev, next);
        release_node(r, DEP_NODE_SIZE);
      } else {
        set_dep_coef(r, w);
        prev = r;
      }
      if (last) break;
      r = next;
    }
  }

  // 6. x becomes known or dependent.
  if (is_constant_list(p)) {
    set_value_type(x, VT_NUM);
    set_value(x, dep_coef(p));
    if (mag(value_of(x)) >= static_cast<uint32_t>(LARGE_VALUE_LIMIT)) {
      warn_large_value(value_of(x));
    }
    release_node(p, DEP_NODE_SIZE);
    if (g_result.result_value == x && g_result.result_type == VT_NUM_FREE) {
      set_result(VT_NUM, value_of(x));
      free_value_node(x);
    }
  } else {
    set_value_type(x, VT_NUM_DEP);
    g_linear_deps.last_final_term = final_node;
    attach_dependency(x, p);
    if (g_result.result_value == x && g_result.result_type == VT_NUM_FREE) {
      set_result_type(VT_NUM_DEP);
    }
  }

  // 7.
  if (g_linear_deps.rescale_needed) rescale_independents();
}

// ---- equations of every type ----------------------------------------------------------------------

void equate_numerics(NodeRef l, NodeRef r) {
  // 1. p := -l as a list of type t; f is its final term.
  int t = value_type(l);
  NodeRef p, f;
  if (t == VT_NUM) {
    t = VT_NUM_DEP;
    p = dep_from_constant(wrap_neg(value_of(l)));
    f = p;
  } else if (t == VT_NUM_FREE) {
    t = VT_NUM_DEP;
    p = dependency_of_independent(l);
    set_dep_coef(p, wrap_neg(dep_coef(p)));
    f = g_linear_deps.last_final_term;
  } else {
    p = dep_list(l);
    negate_dependency(p);
    unthread_dependent(l);
    f = final_term_of(p);
    set_value_type(l, VT_NUM);
  }

  // 2. Add the right side.
  const int rt = r == NULL_REF ? g_result.result_type : value_type(r);
  if (rt == VT_NUM) {
    const int32_t c = r == NULL_REF ? g_result.result_value : value_of(r);
    set_dep_coef(f, wrap_add(dep_coef(f), c));
  } else {
    const NodeRef rn = r == NULL_REF ? g_result.result_value : r;
    int tt = rt;
    NodeRef pp;
    const bool temporary = tt == VT_NUM_FREE;
    if (temporary) {
      pp = dependency_of_independent(rn);
      tt = VT_NUM_DEP;
    } else {
      pp = dep_list(rn);
    }
    g_linear_deps.coef_overflow_watch = false;
    if (t == tt) {
      p = add_dependencies(p, pp, t);
    } else if (t == VT_NUM_DEPX) {
      p = add_scaled_dependency(p, FIX_ONE, pp, VT_NUM_DEPX, VT_NUM_DEP);
    } else {
      for (NodeRef s = p; !is_constant_list(s); s = dep_next(s)) {
        set_dep_coef(s, round_frac28_to_fix16(dep_coef(s)));
      }
      t = VT_NUM_DEPX;
      p = add_dependencies(p, pp, t);
    }
    g_linear_deps.coef_overflow_watch = true;
    if (temporary) free_dependency(pp);
  }

  // 3. Solve, or 4. judge the left-over constant.
  if (!is_constant_list(p)) {
    solve_linear(p, t);
    if (r == NULL_REF && g_result.result_type != VT_NUM &&
        value_type(g_result.result_value) == VT_NUM) {
      const NodeRef node = g_result.result_value;
      set_result(VT_NUM, value_of(node));
      free_value_node(node);
    }
    return;
  }
  const Fix16 c = dep_coef(p);
  release_node(p, DEP_NODE_SIZE);
  if (mag(c) > static_cast<uint32_t>(INCONSISTENCY_TOLERANCE)) {
    start_error_message(S_VAL_INCONSISTENT);
    emit_fix16(c);
    emit_char(')');
    set_help({S_VAL_INCONSISTENT_HELP1, S_VAL_INCONSISTENT_HELP2});
    backup_error_then_read();
  } else if (r == NULL_REF) {
    report_redundant();
  }
}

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
          done = false;
        } else {
          performed = false;
        }
        break;
      case VT_XFORM:
      case VT_PAIR:
        if (rt == t) {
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
    if (!performed) report_cannot_equate(l);
  }
  if (g_error.arith_overflow_flag) report_arith_overflow();
  release_value(l);
  free_value_node(l);
}

namespace {

// Every member of the ring of equal unknowns of p becomes known with value v.
void assign_to_equal_ring(int32_t v, NodeRef p, bool p_is_detached) {
  // A detached p (the left side of the equation, about to be released) is not given the value:
  // the walk starts after it. Otherwise p itself is the first member visited.
  const int t = value_type(p) - 1;
  NodeRef q = p;
  if (p_is_detached) {
    q = ring_next(p);
    set_value_type(p, VT_VOID);
    if (q == p) return;
  }
  const NodeRef stop = p;
  do {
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
  const NodeRef r = value_of(p);
  set_value(p, value_of(q));
  set_value(q, r);
}

}  // namespace

// ---- releasing an independent ---------------------------------------------------------------------

void remove_independent(NodeRef p) {
  // Index 0 for VT_NUM_DEP, 1 for VT_NUM_DEPX.
  uint32_t largest_coef[2] = {0, 0};
  NodeRef largest_term[2] = {NULL_REF, NULL_REF};
  NodeRef other_terms[2] = {NULL_REF, NULL_REF};

  // 2. File every term on p under its owner's type.
  NodeRef q = read_first_half(DEP_CHAIN_HEAD);
  while (q != DEP_CHAIN_HEAD) {
    NodeRef s = q + 1;  // link slot before r
    NodeRef r;
    for (;;) {
      r = read_first_half(s);
      if (dep_var(r) == NULL_REF) break;
      if (dep_var(r) != p) {
        s = r;
        continue;
      }
      const int k = value_type(q) == VT_NUM_DEP ? 0 : 1;
      write_first_half(s, dep_next(r));
      set_dep_var(r, q);
      if (mag(dep_coef(r)) > largest_coef[k]) {
        if (largest_coef[k] > 0) {
          set_dep_next(largest_term[k], other_terms[k]);
          other_terms[k] = largest_term[k];
        }
        largest_coef[k] = mag(dep_coef(r));
        largest_term[k] = r;
      } else {
        set_dep_next(r, other_terms[k]);
        other_terms[k] = r;
      }
    }
    q = dep_next(r);
  }
  if (largest_coef[0] == 0 && largest_coef[1] == 0) return;

  // 3. The type whose largest term is chosen.
  const int k = (largest_coef[0] >= static_cast<uint32_t>(FRAC_ONE) ||
                 largest_coef[0] / 4096 >= largest_coef[1]) ? 0 : 1;
  const int t = k == 0 ? VT_NUM_DEP : VT_NUM_DEPX;

  // 4. s := (old expression of pp) - pp; pp becomes a new independent.
  const NodeRef s = largest_term[k];
  const NodeRef pp = dep_var(s);
  const int32_t v = dep_coef(s);
  set_dep_coef(s, k == 0 ? -FRAC_ONE : -FIX_ONE);
  NodeRef r = dep_list(pp);
  set_dep_next(s, r);
  r = final_term_of(r);
  const NodeRef next = dep_next(r);
  set_dep_next(r, NULL_REF);
  set_prev_dep(next, prev_dep(pp));
  write_first_half(prev_dep(pp), next);
  make_independent(pp);
  if (g_result.result_value == pp && g_result.result_type == t) {
    set_result_type(VT_NUM_FREE);
  }

  // 5. Trace.
  if (internal(INT_TRACE_EQUATIONS) > 0 && is_traceable(p)) {
    begin_trace_line(S_VAL_RELEASE_MARK);
    if (v > 0) emit_char('-');
    const int32_t vv = k == 0 ? round_frac28_to_fix16(static_cast<int32_t>(largest_coef[0]))
                              : static_cast<int32_t>(largest_coef[1]);
    if (vv != FIX_ONE) emit_fix16(vv);
    display_variable_name(p);
    while (value_of(p) % SERIAL_STEP > 0) {
      emit_string(S_DIAG_SCALE);
      set_value(p, value_of(p) - 2);
    }
    if (k == 0) emit_char('='); else emit_string(S_VAL_EQUALS_SPACED);
    display_linear_form(s, t);
    close_diagnostic(false);
  }

  // 6. The other type's largest term is an ordinary one.
  const int other = 1 - k;
  if (largest_coef[other] > 0) {
    set_dep_next(largest_term[other], other_terms[other]);
    other_terms[other] = largest_term[other];
  }

  // 7. Express p through s in every other dependent.
  for (int j = 0; j < 2; ++j) {
    r = other_terms[j];
    while (r != NULL_REF) {
      const NodeRef owner = dep_var(r);
      if (k == 0) {
        set_dep_list(owner, add_scaled_dependency(dep_list(owner), frac_div(dep_coef(r), wrap_neg(v)),
                                                  s, value_type(owner), VT_NUM_DEP));
      } else {
        if (value_type(owner) == VT_NUM_DEP) {
          if (g_result.result_value == owner && g_result.result_type == VT_NUM_DEP) {
            set_result_type(VT_NUM_DEPX);
          }
          set_dep_list(owner, divide_dependency(dep_list(owner), FIX_ONE, VT_NUM_DEP, VT_NUM_DEPX));
          set_value_type(owner, VT_NUM_DEPX);
          set_dep_coef(r, round_frac28_to_fix16(dep_coef(r)));
        }
        set_dep_list(owner, add_scaled_dependency(dep_list(owner), scaled_div(dep_coef(r), wrap_neg(v)),
                                                  s, VT_NUM_DEPX, VT_NUM_DEPX));
      }
      if (is_constant_list(dep_list(owner))) settle_variable_value(owner, dep_list(owner));
      const NodeRef done = r;
      r = dep_next(r);
      release_node(done, DEP_NODE_SIZE);
    }
  }

  // 8.
  free_dependency(s);
  if (g_linear_deps.rescale_needed) rescale_independents();
  if (g_error.arith_overflow_flag) report_arith_overflow();
}

}  // namespace zv

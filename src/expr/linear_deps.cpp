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
#include "base/internal_table.h"
#include "expr/value_display.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

namespace {

void warn_large_value(Fix16 v);

}  // namespace

LinearDepsState g_linear_deps;

namespace {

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

}  // namespace

[[gnu::cold]] void report_redundant() {
  start_error_message(S_VAL_REDUNDANT);
  set_help({S_VAL_REDUNDANT_HELP1, S_VAL_REDUNDANT_HELP2});
  backup_error_then_read();
}

void init_linear_deps() {
  g_linear_deps.serial_counter = 0;
  g_linear_deps.rescale_needed = false;
  g_linear_deps.coef_overflow_watch = true;
  g_linear_deps.last_final_term = NULL_REF;
}

void restore_serial_counter(int32_t serial) { g_linear_deps.serial_counter = serial; }

// ---- independents ---------------------------------------------------------------------------------

void report_independents_exhausted() {
  raise_capacity(S_VAL_INDEPENDENTS, MAX_SERIAL_NUMBER / SERIAL_STEP);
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
    if (magnitude(dep_coef(p)) > x) x = magnitude(dep_coef(p));
  }
  return static_cast<int32_t>(x);
}

namespace {

// Both additions walk p and q in decreasing serial order, building the result from p's own
// nodes (head and tail r): equal independents combine in p's node, which is dropped below the
// threshold; a q term with the larger serial gets a new node; p's final term stays the final
// term (so a dependent's place in the chain survives), and its constant adds with saturation.
// Scaled is false for p + q, true for p + f q: q's coefficients are then multiplied by f (as
// Frac28 when q's type tq is VT_NUM_DEP, else as Fix16), a term of q's own is kept only above
// half the threshold, and q's constant is multiplied in the scale of p's type t.
template <bool Scaled>
NodeRef merge_dependencies(NodeRef p, NodeRef q, int t, int32_t f, int tq) {
  const int32_t threshold = t == VT_NUM_DEP ? COEF_DROP_FRAC : COEF_DROP_FIX;
  auto product = [&](int32_t c) {
    if constexpr (Scaled) return tq == VT_NUM_DEP ? frac_mul(c, f) : scaled_mul(c, f);
    return c;
  };
  // A coefficient this large marks its independent for rescaling (while the watch is on).
  auto watch = [](int32_t v, NodeRef x) {
    if (magnitude(v) >= static_cast<uint32_t>(COEF_LIMIT) && g_linear_deps.coef_overflow_watch)
      mark_for_rescaling(x);
  };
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
      if (magnitude(v) < static_cast<uint32_t>(threshold)) {
        release_node(s, DEP_NODE_SIZE);
      } else {
        watch(v, qq);
        append(s);
      }
      pp = dep_var(p);
      q = dep_next(q);
      qq = dep_var(q);
    } else if (serial_of(pp) < serial_of(qq)) {
      const int32_t v = product(dep_coef(q));
      if (!Scaled) {
        append(new_dep_node(qq, v));
      } else if (magnitude(v) > static_cast<uint32_t>(threshold / 2)) {
        watch(v, qq);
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
  int32_t c = dep_coef(q);
  if (Scaled) c = t == VT_NUM_DEP ? frac_mul(c, f) : scaled_mul(c, f);
  set_dep_coef(p, checked_add(dep_coef(p), c));
  append(p);
  g_linear_deps.last_final_term = p;
  return head;
}

}  // namespace

NodeRef add_dependencies(NodeRef p, NodeRef q, int t) {
  return merge_dependencies<false>(p, q, t, 0, t);
}

NodeRef add_scaled_dependency(NodeRef p, int32_t f, NodeRef q, int t, int tq) {
  return merge_dependencies<true>(p, q, t, f, tq);
}

NodeRef multiply_dependency(NodeRef p, int32_t v, int t0, int t1, bool v_is_fix16) {
  const bool fraction_product = t0 != t1 || !v_is_fix16;
  const uint32_t threshold = t1 == VT_NUM_DEP ? COEF_KEEP_FRAC : COEF_KEEP_FIX;
  NodeRef head = NULL_REF, r = NULL_REF;
  while (!is_constant_list(p)) {
    const int32_t w = fraction_product ? frac_mul(v, dep_coef(p)) : scaled_mul(v, dep_coef(p));
    const NodeRef next = dep_next(p);
    if (magnitude(w) <= threshold) {
      release_node(p, DEP_NODE_SIZE);
    } else {
      if (magnitude(w) >= static_cast<uint32_t>(COEF_LIMIT)) mark_for_rescaling(dep_var(p));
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
    } else if (magnitude(v) < 0x80000u) {
      w = scaled_div(dep_coef(p), v * 4096);
    } else {
      w = scaled_div(round_frac28_to_fix16(dep_coef(p)), v);
    }
    const NodeRef next = dep_next(p);
    if (magnitude(w) <= threshold) {
      release_node(p, DEP_NODE_SIZE);
    } else {
      if (magnitude(w) >= static_cast<uint32_t>(COEF_LIMIT)) mark_for_rescaling(dep_var(p));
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
      compare_products(max_coefficient(l), static_cast<int32_t>(magnitude(v)), COEF_LIMIT - 1,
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
                       static_cast<int32_t>(magnitude(v))) >= 0) {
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
  if (magnitude(value_of(p)) >= static_cast<uint32_t>(LARGE_VALUE_LIMIT))
    warn_large_value(value_of(p));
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

namespace {

// Which term is the pivot? The largest |coefficient|, the earliest on ties.
NodeRef choose_pivot(NodeRef p) {
  NodeRef q = p;
  int32_t v = dep_coef(p);
  for (NodeRef r = dep_next(p); !is_constant_list(r); r = dep_next(r)) {
    if (magnitude(dep_coef(r)) > magnitude(v)) {
      q = r;
      v = dep_coef(r);
    }
  }
  return q;
}

// What is the pivot's independent equal to? x = -(rest) / v as a Frac28 list, built from p's
// nodes (the pivot's and the negligible ones are released); final_node is its final term.
NodeRef solve_for_pivot(NodeRef p, NodeRef q, int t, NodeRef& final_node) {
  const int32_t v = dep_coef(q);
  NodeRef head = NULL_REF, tail = NULL_REF, r = p;
  while (!is_constant_list(r)) {
    const NodeRef next = dep_next(r);
    bool keep = false;
    if (r != q) {
      const int32_t w = frac_div(dep_coef(r), v);
      if (magnitude(w) > static_cast<uint32_t>(COEF_KEEP_FRAC)) {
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
  final_node = r;
  return head;
}

// The equation trace: x (with its scale marks) = the list p.
void trace_solution(NodeRef x, int32_t scale, NodeRef p) {
  if (internal(INT_TRACE_EQUATIONS) <= 0 || !is_traceable(x)) return;
  begin_trace_line(S_VAL_TRACE_MARK);
  display_variable_name(x);
  for (int32_t w = scale; w > 0; w -= 2) emit_string(S_DIAG_SCALE);
  emit_char('=');
  display_linear_form(p, VT_NUM_DEP);
  close_diagnostic(false);
}

// x = p goes into every dependent of the chain; those left with a constant become known.
void substitute_everywhere(NodeRef x, NodeRef p) {
  NodeRef r = read_first_half(DEP_CHAIN_HEAD);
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
}

// The pivot's scale undone on the solution: every coefficient divided by 2^scale, the terms
// that become negligible dropped. Returns the list's new head.
NodeRef unscale_solution(NodeRef p, int32_t scale) {
  if (scale <= 0) return p;
  NodeRef prev = NULL_REF, r = p;
  for (;;) {
    const bool last = is_constant_list(r);
    const int32_t w = scale > 30 ? 0 : dep_coef(r) / (int32_t{1} << scale);
    const NodeRef next = dep_next(r);
    if (!last && magnitude(w) <= static_cast<uint32_t>(COEF_KEEP_FRAC)) {
      if (prev == NULL_REF) p = next; else set_dep_next(prev, next);
      release_node(r, DEP_NODE_SIZE);
    } else {
      set_dep_coef(r, w);
      prev = r;
    }
    if (last) break;
    r = next;
  }
  return p;
}

// Does x become known (p is a constant) or a dependent on p? The result register follows when
// it held x.
void settle_pivot(NodeRef x, NodeRef p, NodeRef final_node) {
  if (is_constant_list(p)) {
    set_value_type(x, VT_NUM);
    set_value(x, dep_coef(p));
    if (magnitude(value_of(x)) >= static_cast<uint32_t>(LARGE_VALUE_LIMIT)) {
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
}

}  // namespace

void solve_linear(NodeRef p, int t) {
  const NodeRef q = choose_pivot(p);
  const NodeRef x = dep_var(q);
  const int32_t scale = value_of(x) % SERIAL_STEP;
  NodeRef final_node;
  p = solve_for_pivot(p, q, t, final_node);
  trace_solution(x, scale, p);
  substitute_everywhere(x, p);
  p = unscale_solution(p, scale);
  settle_pivot(x, p, final_node);
  if (g_linear_deps.rescale_needed) rescale_independents();  // did a coefficient grow too large?
}

// ---- numeric equations ----------------------------------------------------------------------------

namespace {

// What is -l as a list? Its type goes to t (a known or independent l gives a Frac28 list) and
// its final term to f; a dependent l leaves the chain and gives its list up (its type becomes
// known, so that releasing l frees nothing of it).
NodeRef negated_left_side(NodeRef l, int& t, NodeRef& f) {
  t = value_type(l);
  NodeRef p;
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
  return p;
}

// The list p (type t, final term f) plus the right side r (null: the result register); t
// becomes VT_NUM_DEPX when the two types differ.
NodeRef add_right_side(NodeRef p, NodeRef f, int& t, NodeRef r) {
  const int rt = r == NULL_REF ? g_result.result_type : value_type(r);
  if (rt == VT_NUM) {
    const int32_t c = r == NULL_REF ? g_result.result_value : value_of(r);
    set_dep_coef(f, wrap_add(dep_coef(f), c));
    return p;
  }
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
  return p;
}

// Nothing but the constant c is left: is the equation consistent (and does it tell anything)?
void judge_constant(Fix16 c, NodeRef r) {
  if (magnitude(c) > static_cast<uint32_t>(INCONSISTENCY_TOLERANCE)) {
    start_error_message(S_VAL_INCONSISTENT);
    emit_fix16(c);
    emit_char(')');
    set_help({S_VAL_INCONSISTENT_HELP1, S_VAL_INCONSISTENT_HELP2});
    backup_error_then_read();
  } else if (r == NULL_REF) {
    report_redundant();
  }
}

}  // namespace

void equate_numerics(NodeRef l, NodeRef r) {
  int t;
  NodeRef f;
  NodeRef p = negated_left_side(l, t, f);
  p = add_right_side(p, f, t, r);
  if (is_constant_list(p)) {
    const Fix16 c = dep_coef(p);
    release_node(p, DEP_NODE_SIZE);
    judge_constant(c, r);
    return;
  }
  solve_linear(p, t);
  // A result that was a dependent may have been solved to a known value.
  if (r == NULL_REF && g_result.result_type != VT_NUM &&
      value_type(g_result.result_value) == VT_NUM) {
    const NodeRef node = g_result.result_value;
    set_result(VT_NUM, value_of(node));
    free_value_node(node);
  }
}

// ---- releasing an independent ---------------------------------------------------------------------

namespace {

// The terms that mention a released independent, taken out of their dependents' lists and
// filed by the owner's type (index 0 for VT_NUM_DEP, 1 for VT_NUM_DEPX); each term's variable
// field then names its owner. The largest term of each type is kept apart.
struct TermsOnIndependent {
  uint32_t largest_coef[2] = {0, 0};
  NodeRef largest_term[2] = {NULL_REF, NULL_REF};
  NodeRef other_terms[2] = {NULL_REF, NULL_REF};
};

TermsOnIndependent collect_terms_on(NodeRef p) {
  TermsOnIndependent f;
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
      if (magnitude(dep_coef(r)) > f.largest_coef[k]) {
        if (f.largest_coef[k] > 0) {
          set_dep_next(f.largest_term[k], f.other_terms[k]);
          f.other_terms[k] = f.largest_term[k];
        }
        f.largest_coef[k] = magnitude(dep_coef(r));
        f.largest_term[k] = r;
      } else {
        set_dep_next(r, f.other_terms[k]);
        f.other_terms[k] = r;
      }
    }
    q = dep_next(r);
  }
  return f;
}

// The dependent owning term s (coefficient v on the released independent) becomes a new
// independent: s turns into (its old expression) - itself, the relation that survives it.
void free_owner_of(NodeRef s, int k, int t) {
  const NodeRef pp = dep_var(s);
  set_dep_coef(s, k == 0 ? -FRAC_ONE : -FIX_ONE);
  NodeRef r = dep_list(pp);
  set_dep_next(s, r);
  r = final_term_of(r);
  const NodeRef next = dep_next(r);
  set_dep_next(r, NULL_REF);
  set_prev_dep(next, prev_dep(pp));
  write_first_half(prev_dep(pp), next);
  make_independent(pp);
  if (g_result.result_value == pp && g_result.result_type == t) set_result_type(VT_NUM_FREE);
}

// The release trace: p (its scale marks counted off) = the relation s.
void trace_release(NodeRef p, NodeRef s, int32_t v, int k, int t, uint32_t largest) {
  if (internal(INT_TRACE_EQUATIONS) <= 0 || !is_traceable(p)) return;
  begin_trace_line(S_VAL_RELEASE_MARK);
  if (v > 0) emit_char('-');
  const int32_t vv = k == 0 ? round_frac28_to_fix16(static_cast<int32_t>(largest))
                            : static_cast<int32_t>(largest);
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

// Each term of the list terms (on the released independent) is replaced in its owner by the
// relation s scaled by the term's coefficient over -v; a Frac28 owner turns Fix16 when s is
// Fix16 (k = 1).
void express_through(NodeRef terms, NodeRef s, int32_t v, int k) {
  NodeRef r = terms;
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

}  // namespace

void remove_independent(NodeRef p) {
  TermsOnIndependent f = collect_terms_on(p);
  if (f.largest_coef[0] == 0 && f.largest_coef[1] == 0) return;
  // Which type's largest term becomes the relation? Frac28 unless the Fix16 one is far larger.
  const int k = (f.largest_coef[0] >= static_cast<uint32_t>(FRAC_ONE) ||
                 f.largest_coef[0] / 4096 >= f.largest_coef[1]) ? 0 : 1;
  const int t = k == 0 ? VT_NUM_DEP : VT_NUM_DEPX;
  const NodeRef s = f.largest_term[k];
  const int32_t v = dep_coef(s);
  free_owner_of(s, k, t);
  trace_release(p, s, v, k, t, f.largest_coef[k]);
  const int other = 1 - k;  // the other type's largest term is an ordinary one
  if (f.largest_coef[other] > 0) {
    set_dep_next(f.largest_term[other], f.other_terms[other]);
    f.other_terms[other] = f.largest_term[other];
  }
  for (int j = 0; j < 2; ++j) express_through(f.other_terms[j], s, v, k);
  free_dependency(s);
  if (g_linear_deps.rescale_needed) rescale_independents();
  if (g_error.arith_overflow_flag) report_arith_overflow();
}

}  // namespace zv

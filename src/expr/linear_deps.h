// Linear dependencies and numeric equations: dependency lists (linear forms in independent
// variables with Frac28 or Fix16 coefficients, sorted by serial number, ended by a constant
// term), their arithmetic, the serial counter of independents, the solving of one linear
// equation with the substitution into every dependent, rescaling and the removal of released
// independents. Owns LinearDepsState g_linear_deps. Called by values.cpp, the operations, the
// equations of equations.h and the displays; relies on values.h and fixed_point.h.
#pragma once
#include <cstdint>

#include "base/capacities.h"
#include "expr/values.h"

namespace zv {

// DepNode (2 words), one term of a DependencyList:
//    p   | next term                         | independent's value node (null: final term) |
//    p+1 | coefficient (Frac28 or Fix16; in the final term the constant, always Fix16) | - |
constexpr int32_t DEP_NODE_SIZE = 2;

inline NodeRef dep_next(NodeRef p) { return read_first_half(p); }
inline void set_dep_next(NodeRef p, NodeRef q) { write_first_half(p, q); }
inline NodeRef dep_var(NodeRef p) { return read_second_half(p); }
inline void set_dep_var(NodeRef p, NodeRef x) { write_second_half(p, x); }
inline int32_t dep_coef(NodeRef p) { return read_first_half(p + 1); }
inline void set_dep_coef(NodeRef p, int32_t v) { write_first_half(p + 1, v); }
// The list of a dependent value node (type 17 or 18) is its value.
inline NodeRef dep_list(NodeRef q) { return value_of(q); }
inline void set_dep_list(NodeRef q, NodeRef l) { set_value(q, l); }
// The final term of a list.
inline NodeRef final_term_of(NodeRef p) {
  while (dep_var(p) != NULL_REF) p = dep_next(p);
  return p;
}
inline bool is_constant_list(NodeRef p) { return dep_var(p) == NULL_REF; }

constexpr int32_t COEF_DROP_FRAC = 2685;        // dropped after an addition (Frac28 lists)
constexpr int32_t COEF_DROP_FIX = 8;            // the same for Fix16 lists
constexpr int32_t COEF_KEEP_FRAC = 1342;        // a new Frac28 coefficient is kept above this
constexpr int32_t COEF_KEEP_FIX = 4;            // the same for Fix16
constexpr int32_t COEF_LIMIT = 0x25555555;      // marks the independent for rescaling
constexpr Fix16 INCONSISTENCY_TOLERANCE = 64;   // about 0.001
constexpr Fix16 LARGE_VALUE_LIMIT = 0x10000000; // 4096.0

struct LinearDepsState {
  int32_t serial_counter;     // serial of the newest independent; multiple of SERIAL_STEP; grows
  bool rescale_needed;        // some independent is marked VT_UNDEFINED for rescaling
  bool coef_overflow_watch;   // while false, additions do not mark independents
  NodeRef last_final_term;    // final term of the list most recently built or copied
};
extern LinearDepsState g_linear_deps;

// Counter 0, no marks, watching on, the dependent chain empty (head linked to itself).
void init_linear_deps();
void restore_serial_counter(int32_t serial);  // the memory-image loader

// ---- independents ---------------------------------------------------------------------------
// Makes value node p a fresh independent: VT_NUM_FREE with the next serial number. Inline:
// every part of every new pair and transform is one.
[[noreturn, gnu::cold]] void report_independents_exhausted();  // the capacity error
inline void make_independent(NodeRef p) {
  // The low six bits hold the scale exponent; the counter itself must stay a positive 32-bit
  // multiple of SERIAL_STEP.
  if (g_linear_deps.serial_counter > MAX_SERIAL_NUMBER - SERIAL_STEP)
    report_independents_exhausted();
  g_linear_deps.serial_counter += SERIAL_STEP;
  set_value_type(p, VT_NUM_FREE);
  set_value(p, g_linear_deps.serial_counter);
}
// A node is traceable when internal 3 is positive or it (or, for a part, its owner) is not
// NK_DETACHED.
bool is_traceable(NodeRef p);

// ---- list operations (lists are consumed and returned unless said otherwise) ---------------
NodeRef dep_from_constant(Fix16 v);
NodeRef dependency_of_independent(NodeRef x);
NodeRef copy_dependency(NodeRef p);              // p is not changed
void attach_dependency(NodeRef q, NodeRef p);    // list p (last_final_term) into node q, chained
void negate_dependency(NodeRef p);
int32_t max_coefficient(NodeRef p);
NodeRef add_dependencies(NodeRef p, NodeRef q, int t);                    // q unchanged
NodeRef add_scaled_dependency(NodeRef p, int32_t f, NodeRef q, int t, int tq);  // q unchanged
NodeRef multiply_dependency(NodeRef p, int32_t v, int t0, int t1, bool v_is_fix16);
NodeRef divide_dependency(NodeRef p, Fix16 v, int t0, int t1);
NodeRef substitute_variable(NodeRef p, NodeRef x, NodeRef q, int t);

// ---- the dependent chain --------------------------------------------------------------------
// Takes dependent node p out of the chain (its list stays in its value word).
void unthread_dependent(NodeRef p);
// Node q takes over dependent p's list, type and chain position; p becomes VT_NUM 0.
void take_dependent_place(NodeRef q, NodeRef p);

// ---- dependent values -----------------------------------------------------------------------
void finish_dependent_result(NodeRef v, NodeRef q, int t);
void multiply_dependent(NodeRef p, int32_t v, bool v_is_fix16);  // p null: the result
void divide_dependent(NodeRef p, Fix16 v);                       // p null: the result
void rescale_independents();

// ---- equations ------------------------------------------------------------------------------
void solve_linear(NodeRef p, int t);
void equate_numerics(NodeRef l, NodeRef r);   // r null: the result register
void report_redundant();                      // an equation that tells nothing new
void remove_independent(NodeRef p);

}  // namespace zv

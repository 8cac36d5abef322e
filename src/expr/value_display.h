// The displays of values: a value node or the result register, the name of the variable that
// owns a value node, and linear forms. Keeps no state. Called by the error reporter, the show
// statements, the tracing of equations and operations, and the token display (capsules); relies
// on the values, the token display (suffixes of names) and the path display.
#pragma once

#include "base/basic_types.h"

namespace zv {

// The value in value node p, or the result register when p is NULL_REF. verbosity 0 is terse,
// 1 names unknown parts, 2 and more show paths in full.
void display_value(NodeRef p, int verbosity);
// The name of the variable (or capsule, or part of a pair or transform) owning value node p.
void display_variable_name(NodeRef p);
// A dependency list; kind is VT_DEPENDENT (Frac28 coefficients) or VT_PROTO_DEP (Fix16).
void display_linear_form(NodeRef p, int kind);
// Shows the value p (NULL_REF: the result register) on a fresh line; then, unless s is the
// empty string, starts the error message s.
[[gnu::cold]] void show_bad_expression(NodeRef p, StrNum s);

}  // namespace zv

// Equations of every type: the dispatch by the types of the two sides, the equations between
// known and unknown booleans, strings, pens, paths and pictures (rings of equal unknowns), and
// pairs and transforms part by part. Keeps no state. Called by the statements; relies on the
// values and on the linear equations of linear_deps.h for every numeric part.
#pragma once

#include "base/basic_types.h"

namespace zv {

// l = the result register, any types; consumes l (released and freed).
void equate_values(NodeRef l);

}  // namespace zv

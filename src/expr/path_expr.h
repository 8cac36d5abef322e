// Path expressions: the knots of the operands opened and joined by directions, curls,
// tensions and controls, "&" and cycle, and the finished path handed to choose_control_points.
// Keeps no state. Called by parse_expression when a join follows a pair or a path; relies on the
// parser for the operands and on the path choices of the geometry.
#pragma once

#include "base/basic_types.h"

namespace zv {

// A path expression whose left operand was stashed (node stashed) and whose join command d (a
// brace, ".." or "&") is current. Returns false, with the left operand as the result, when that
// operand is neither a pair nor a path.
bool scan_path_expression(NodeRef stashed, int d);

}  // namespace zv

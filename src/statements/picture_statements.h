// The commands that change picture variables: add_to (a contour, a double path or a picture)
// and cull, and the picture references they, ship and display read. Keeps no state. Called by
// the statement loop (statements.h) and the ship and window statements; relies on the parser,
// the values and the geometry's filling, envelopes and picture operations.
#pragma once
#include "base/basic_types.h"

namespace zv {

// Entered with the command current; on return the statement's terminator is current.
void add_to_statement();  // CMD_ADD_TO: a contour, a double path or a picture
void cull_statement();    // CMD_CULL
// The picture held by the variable named by token list t (which is freed), or null after the
// error that the variable is gone or not a picture. Also used by ship.
NodeRef find_picture_variable(NodeRef t);
// scan_picture_reference reads the primary up to the keyword stop, which must be a variable
// reference: its token list, or null after the not-a-variable error (add_to, cull, display).
NodeRef scan_picture_reference(CmdCode stop);

}  // namespace zv

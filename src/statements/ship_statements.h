// The statements of the glyph file: ship and the specials (special, num_special). Keeps no
// state. Called by the statement loop; relies on the parser and the output layer's ship_glyph.
#pragma once

namespace zv {

// Entered with the command current; on return the statement's terminator is current.
void ship_statement();     // CMD_SHIP
void special_statement();  // CMD_SPECIAL

}  // namespace zv

// The two window commands of the language, open_window and display. Keeps no state: the
// windows and the drawing are the display's (display/windows.h). Called by the statement loop.
#pragma once

namespace zv {

// Entered with the command current; on return the statement's terminator is current.
void display_statement();      // CMD_DISPLAY
void open_window_statement();  // CMD_OPEN_WINDOW

}  // namespace zv

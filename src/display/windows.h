// The display windows: the table of 16 windows, each a rectangle of the screen mapped to a
// rectangle of the raster plane, their opening (set_window) and the display of a picture in one
// of them, which paints only the rows that changed when the window still shows the picture.
// Owns WindowsState g_windows. Called by the window statements (statements/window_statements.cpp);
// relies on the screen driver for drawing and on the pictures for their rows.
#pragma once
#include <cstdint>

#include "base/basic_types.h"

namespace zv {

constexpr int WINDOW_COUNT = 16;  // windows 0..15
// Low static word whose first_half is the last use number given to a window. It lives in
// WordMemory, so a memory image carries it on: the run that loads the image goes on counting
// where the dumping run stopped, and no stamp a picture brought along from an earlier run can
// equal a use number of this run. 0 in a fresh memory.
constexpr NodeRef DISPLAY_CLOCK_LOC = 20;

struct ScreenWindow {
  bool open;           // opened once in this run (windows are never closed)
  int left, right;     // screen columns left..right-1
  int top, bottom;     // screen rows top..bottom-1
  int32_t col_offset;  // screen column = raster column + col_offset
  int32_t row_offset;  // screen row = row_offset - raster row
  int32_t uses;        // the display clock's value when the window was last opened or drawn
                       // into (0 before the first opening)
};

struct WindowsState {
  ScreenWindow windows[WINDOW_COUNT];
};
extern WindowsState g_windows;

void init_windows();  // every window closed, all fields 0
// The whole display to its state before the start-up: windows closed, screen not started, no
// back end. Called once per run before the options are read, and by test fixtures.
void init_display();

// Opens window k (0..15) on screen rows r0..r1 and columns c0..c1 (Fix16, rounded and clamped
// to the screen) with raster point (x, y) at the screen position (c0, r0) after clamping; the
// screen starts at the first opening, and the window is blanked.
void set_window(int k, Fix16 r0, Fix16 c0, Fix16 r1, Fix16 c1, Fix16 x, Fix16 y);

// Shows the current picture (pictures' current_picture) in the open window k: the whole window
// is blanked and painted unless it still shows this picture, in which case only the rows
// changed since are painted. Nothing happens when the screen is not usable or the window is
// empty.
void paint_picture_in_window(int k);

}  // namespace zv

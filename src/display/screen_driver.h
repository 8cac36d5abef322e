// The screen driver: the screen's mode and size, and the four primitive operations the windows
// draw with (start, blank a rectangle, paint a row, update), carried out by one of three back
// ends chosen when the screen starts: the trace lines of option -trap (trap_screen.h), an X11
// window (x11_screen.h) when DISPLAY names a server, or else the PNG screen (png_screen.h),
// which ZVSCREEN=png also asks for. The X and PNG back ends draw into the kept image
// (screen_image.h). Owns ScreenDriverState g_screen_driver. Called by the start-up (the mode),
// the windows (windows.h) and the final clean-up; relies on the printer (transcript, messages)
// and the job name.
#pragma once
#include <cstdint>
#include <string>

namespace zv {

enum ScreenBackEnd : uint8_t {
  SCREEN_NONE,  // not started, or no back end could start: drawing does nothing
  SCREEN_TRAP,  // trace lines to the transcript
  SCREEN_X11,   // a window on the X server of DISPLAY
  SCREEN_PNG,   // the kept image written as <job>.screen.png
};

// The modes of option g (the adapter letter): v 640 x 480 (also without the option),
// e 640 x 350, h 720 x 348, c 640 x 200. Option -trap has the fictitious 100 x 200.
constexpr int SCREEN_COLUMNS_MAX = 720;  // the widest mode
constexpr int TRAP_SCREEN_COLUMNS = 100;
constexpr int TRAP_SCREEN_ROWS = 200;

struct ScreenDriverState {
  bool trap_mode;         // option -trap: the trace back end, 100 x 200
  int columns;            // the mode's width in pixels
  int rows;               // the mode's height in pixels
  bool started;           // start_screen ran (it runs at most once per run)
  bool usable;            // ... and a back end started
  ScreenBackEnd back_end;
  bool png_failure_told;  // the PNG file could not be written, and the user was told once
};
extern ScreenDriverState g_screen_driver;

// Every field to its value before the start-up: not started, 640 x 480, no trap mode.
void init_screen_driver();

// The start-up's choice of mode (adapter letter ' ' when option g was not given); the screen
// size it returns is what screen_columns and screen_rows become, unless trap mode keeps 100 x
// 200. Nothing is drawn yet.
struct ScreenSize {
  int columns, rows;
};
ScreenSize choose_screen_mode(char adapter_letter, bool trap_mode);

// The four primitive operations. start_screen runs once per run (later calls return the first
// answer); the others do nothing unless the screen is usable.
bool start_screen();
void blank_rectangle(int left, int right, int top, int bottom);
// Row r: columns a[k]..a[k+1]-1, k = 0..n-1, the first run in colour start (1 ink,
// 0 background), alternating. Callers pass n >= 1.
void paint_row(int r, int start, const int16_t* a, int n);
void update_screen();

// The final clean-up: the PNG screen is written if it changed, the X window is closed.
void finish_screen();

// "<job>.screen.png", the PNG screen's file in the current directory.
std::string screen_png_name();

}  // namespace zv

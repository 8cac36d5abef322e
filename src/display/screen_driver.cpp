#include "display/screen_driver.h"

#include "display/png_screen.h"
#include "display/screen_image.h"
#include "display/trap_screen.h"
#include "display/x11_screen.h"
#include "input/file_names.h"
#include "platform/host_system.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

ScreenDriverState g_screen_driver;

namespace {

// Tells the user once per run that the PNG screen could not be written; like every output file
// that lost data, it makes the run's status an error.
void report_png_failure() {
  ScreenDriverState& s = g_screen_driver;
  raise_run_status(STATUS_ERROR);
  if (s.png_failure_told) return;
  s.png_failure_told = true;
  emit_on_fresh_line(S_DISPLAY_PNG_FAILED);
  emit_text(screen_png_name().c_str());
  end_line();
}

// The back end for a run that is not in trap mode: a window when DISPLAY names a server that
// answers and ZVSCREEN does not ask for the PNG screen, else the PNG screen (when built in).
ScreenBackEnd start_drawing_back_end() {
  const ScreenDriverState& s = g_screen_driver;
  // The image must have its final size before start_x11_screen, which hands the address of its
  // pixels to Xlib.
  init_screen_image(s.columns, s.rows);
  init_png_screen();
  const bool png_asked = host_env("ZVSCREEN") == "png";
  if (!png_asked && !host_env("DISPLAY").empty() && start_x11_screen(s.columns, s.rows))
    return SCREEN_X11;
  if (!png_screen_available()) return SCREEN_NONE;
  mark_image_unsaved();  // the first update writes even a blank screen
  return SCREEN_PNG;
}

}  // namespace

void init_screen_driver() {
  ScreenDriverState& s = g_screen_driver;
  s.trap_mode = false;
  s.columns = 640;
  s.rows = 480;
  s.started = false;
  s.usable = false;
  s.back_end = SCREEN_NONE;
  s.png_failure_told = false;
}

ScreenSize choose_screen_mode(char adapter_letter, bool trap_mode) {
  struct Mode {
    char letter;
    int columns, rows;
  };
  static constexpr Mode modes[] = {{'v', 640, 480}, {'e', 640, 350}, {'h', 720, 348},
                                   {'c', 640, 200}};
  ScreenDriverState& s = g_screen_driver;
  s.trap_mode = trap_mode;
  s.columns = modes[0].columns;  // mode v also without the option
  s.rows = modes[0].rows;
  // An unknown letter matches no entry and keeps the 640 x 480 set above.
  for (const Mode& m : modes) {
    if (m.letter == adapter_letter) {
      s.columns = m.columns;
      s.rows = m.rows;
    }
  }
  // Trap mode comes last so that its size wins over the adapter letter: 'h' with trap_mode gives
  // 100 x 200, not 720 x 348.
  if (trap_mode) {
    s.columns = TRAP_SCREEN_COLUMNS;
    s.rows = TRAP_SCREEN_ROWS;
  }
  return {s.columns, s.rows};
}

bool start_screen() {
  ScreenDriverState& s = g_screen_driver;
  // started stays true after finish_screen while usable becomes false, so a later call returns
  // false instead of opening a second screen.
  if (s.started) return s.usable;
  s.started = true;
  s.back_end = s.trap_mode ? SCREEN_TRAP : start_drawing_back_end();
  s.usable = s.back_end != SCREEN_NONE;
  return s.usable;
}

void blank_rectangle(int left, int right, int top, int bottom) {
  switch (g_screen_driver.back_end) {
    case SCREEN_TRAP: trap_blank_rectangle(g_print.log_file, left, right, top, bottom); break;
    case SCREEN_X11:
      // If the user has closed the window, blanking makes a new one; paint_row and update_screen
      // do not.
      x11_reopen_window();
      image_blank_rectangle(left, right, top, bottom);
      break;
    case SCREEN_PNG: image_blank_rectangle(left, right, top, bottom); break;
    case SCREEN_NONE: break;
  }
}

void paint_row(int r, int start, const int16_t* a, int n) {
  switch (g_screen_driver.back_end) {
    case SCREEN_TRAP: trap_paint_row(g_print.log_file, r, start, a, n); break;
    case SCREEN_X11:
    // Both back ends share the kept image, so nothing painted here is visible before the next
    // update_screen.
    case SCREEN_PNG: image_paint_row(r, start, a, n); break;
    case SCREEN_NONE: break;
  }
}

void update_screen() {
  switch (g_screen_driver.back_end) {
    case SCREEN_TRAP: trap_update_screen(g_print.log_file); break;
    case SCREEN_X11: x11_update_screen(); break;
    case SCREEN_PNG:
      if (!update_screen_png(screen_png_name(), false)) report_png_failure();
      break;
    case SCREEN_NONE: break;
  }
}

void finish_screen() {
  switch (g_screen_driver.back_end) {
    case SCREEN_X11: finish_x11_screen(); break;
    case SCREEN_PNG:
      if (!update_screen_png(screen_png_name(), true)) report_png_failure();
      break;
    case SCREEN_TRAP:
    case SCREEN_NONE: break;
  }
  // With no back end left, later drawing calls fall into the SCREEN_NONE cases and do nothing.
  g_screen_driver.back_end = SCREEN_NONE;
  g_screen_driver.usable = false;
}

std::string screen_png_name() {
  // A job_stem of 0 means no job name is set yet, and the default name is used.
  const StrNum stem = g_file_names.job_stem != 0 ? g_file_names.job_stem
                                                  : S_INPUT_DEFAULT_JOB_NAME;
  return host_path(string_text(stem) + ".screen.png");
}

}  // namespace zv

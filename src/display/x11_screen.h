// The window screen: an X11 window of the screen's size, white background and black ink, that
// shows the kept screen image (screen_image.h). Drawing goes to the image; an update sends the
// rows that changed; an exposure repaints from the image, so covering the window loses nothing.
// Never waits for the server's events; while the run waits for the terminal, the connection is
// answered too (host_set_terminal_wait). When the window manager closes the window the run goes
// on drawing into the image, and the next opened window brings a new X window. Owns
// X11ScreenState g_x11_screen. Called by the screen driver; without Xlib at build time
// x11_screen_available() is false and starting fails. When the server itself goes away, the
// run goes on without a window (where the Xlib of the build lets a program survive that).
#pragma once

namespace zv {

struct X11ScreenState {
  void* display;       // the server connection (Display*), or null
  unsigned long window;  // the X window, 0 while there is none (not made yet, or closed)
  void* gc;            // graphics context (GC): foreground black, background white
  void* image;         // XImage over g_screen_image.pixels (XYBitmap, most significant bit first)
  unsigned long delete_atom;  // WM_DELETE_WINDOW, the window manager's polite close
  int width, height;   // the window's size in pixels
  int errors_seen;     // protocol errors the server reported (counted, never fatal)
  bool connection_lost;  // the server went away: nothing more is sent, the run goes on
};
extern X11ScreenState g_x11_screen;

void init_x11_screen();

bool x11_screen_available();  // was the program built with Xlib?

// Connects to the server named by DISPLAY and maps a window of width x height showing the kept
// image (which must exist already). False when there is no server; nothing is left open then.
bool start_x11_screen(int width, int height);

// After a blank rectangle: when the window manager closed the window, a new one is mapped.
void x11_reopen_window();
// Sends the rows changed since the last update, answers pending events, flushes the output.
void x11_update_screen();
// Answers pending events (exposures, the window manager's close) without drawing anything new;
// also what a wait for terminal input calls when the connection has something to read.
void x11_handle_events();
// The connection's file descriptor, -1 when not connected.
int x11_connection_fd();
// Closes the window and the connection (the end of the run).
void finish_x11_screen();

}  // namespace zv

#include "display/x11_screen.h"

#include "display/screen_image.h"
#include "platform/host_system.h"

#ifdef ZV_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace zv {

X11ScreenState g_x11_screen;

#ifdef ZV_HAVE_X11
namespace {

// Xlib is loaded when a window is first opened, not at program start: most runs open none, and
// mapping the library with the libraries it needs costs more than the rest of a short run's
// start. Each entry is looked up by its own name; a missing library means no window (the PNG
// screen takes over), and the exit handler of newer Xlibs is used when the library has it.
#define ZV_XLIB_CALLS(X)                                                                        \
  X(XOpenDisplay) X(XCloseDisplay) X(XSetErrorHandler) X(XSetIOErrorHandler) X(XInternAtom)     \
  X(XCreateImage) X(XInitImage) X(XCreateGC) X(XSetForeground) X(XSetBackground) X(XPending)  \
  X(XNextEvent) X(XDestroyWindow) X(XFlush) X(XFreeGC) X(XPutImage) X(XCreateSimpleWindow)      \
  X(XChangeWindowAttributes) X(XAllocSizeHints) X(XSetWMNormalHints) X(XFree) X(XStoreName)     \
  X(XSetWMProtocols) X(XSelectInput) X(XMapWindow)
struct XlibCalls {
#define ZV_XLIB_ENTRY(name) decltype(&::name) name;
  ZV_XLIB_CALLS(ZV_XLIB_ENTRY)
#undef ZV_XLIB_ENTRY
#ifdef ZV_HAVE_XIO_EXIT_HANDLER
  decltype(&::XSetIOErrorExitHandler) XSetIOErrorExitHandler;  // null in an older library
#endif
};

// The library's entry points, loaded on the first call; null when the library or an entry
// point is missing (then no window can be opened).
const XlibCalls* xlib() {
  static XlibCalls calls;
  static int state = 0;
  return loaded_entries(calls, state, "libX11.so.6", [](void* lib) {
#define ZV_XLIB_LOAD(name) &&ZV_LOAD_ENTRY(calls, lib, name)
    const bool all = true ZV_XLIB_CALLS(ZV_XLIB_LOAD);
#undef ZV_XLIB_LOAD
#ifdef ZV_HAVE_XIO_EXIT_HANDLER
    static_cast<void>(ZV_LOAD_ENTRY(calls, lib, XSetIOErrorExitHandler));  // may be missing
#endif
    return all;
  });
}

Display* dpy() { return static_cast<Display*>(g_x11_screen.display); }
GC gc() { return static_cast<GC>(g_x11_screen.gc); }
XImage* ximage() { return static_cast<XImage*>(g_x11_screen.image); }

// The default handler of Xlib ends the process on a protocol error, for instance when a
// request names the window the window manager has just destroyed. Errors are counted instead.
int count_protocol_error(Display*, XErrorEvent*) {
  ++g_x11_screen.errors_seen;
  return 0;
}

#ifdef ZV_HAVE_XIO_EXIT_HANDLER
// A lost connection ends the process in Xlib's default handling, which would lose the output
// files. Instead the screen is marked lost and never touched again; the terminal is no longer
// watched for it.
int ignore_io_error(Display*) { return 0; }
void note_connection_lost(Display*, void*) {
  g_x11_screen.connection_lost = true;
  g_x11_screen.window = 0;
  host_set_terminal_wait(-1, nullptr);
}
#endif

// True while requests can be sent.
bool connected() { return g_x11_screen.display != nullptr && !g_x11_screen.connection_lost; }

// Rows top..bottom-1 of the kept image into the window.
void put_rows(int x, int y, int w, int h) {
  X11ScreenState& s = g_x11_screen;
  if (s.window == 0 || w <= 0 || h <= 0) return;
  xlib()->XPutImage(dpy(), s.window, gc(), ximage(), x, y, x, y, static_cast<unsigned>(w),
            static_cast<unsigned>(h));
}

// A window of the screen's size that keeps that size, titled with the program's name, asking
// for exposures, structure changes and the polite close of the window manager.
void make_window() {
  X11ScreenState& s = g_x11_screen;
  Display* d = dpy();
  const int screen = DefaultScreen(d);
  s.window = xlib()->XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0,
                                         static_cast<unsigned>(s.width),
                                         static_cast<unsigned>(s.height), 0,
                                         BlackPixel(d, screen), WhitePixel(d, screen));
  XSetWindowAttributes attributes{};
  attributes.backing_store = WhenMapped;
  xlib()->XChangeWindowAttributes(d, s.window, CWBackingStore, &attributes);
  XSizeHints* hints = xlib()->XAllocSizeHints();
  if (hints != nullptr) {
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = s.width;
    hints->min_height = hints->max_height = s.height;
    xlib()->XSetWMNormalHints(d, s.window, hints);
    xlib()->XFree(hints);
  }
  xlib()->XStoreName(d, s.window, "ZORVANT");
  Atom protocols[1] = {static_cast<Atom>(s.delete_atom)};
  xlib()->XSetWMProtocols(d, s.window, protocols, 1);
  xlib()->XSelectInput(d, s.window, ExposureMask | StructureNotifyMask);
  xlib()->XMapWindow(d, s.window);
  xlib()->XFlush(d);
}

}  // namespace
#endif

void init_x11_screen() {
  X11ScreenState& s = g_x11_screen;
  s.display = nullptr;
  s.window = 0;
  s.gc = nullptr;
  s.image = nullptr;
  s.delete_atom = 0;
  s.width = s.height = 0;
  s.errors_seen = 0;
  s.connection_lost = false;
}

bool x11_screen_available() {
#ifdef ZV_HAVE_X11
  return true;
#else
  return false;
#endif
}

#ifdef ZV_HAVE_X11

bool start_x11_screen(int width, int height) {
  X11ScreenState& s = g_x11_screen;
  if (xlib() == nullptr) return false;  // no Xlib on this system
  Display* d = xlib()->XOpenDisplay(nullptr);
  if (d == nullptr) return false;
  xlib()->XSetErrorHandler(count_protocol_error);
#ifdef ZV_HAVE_XIO_EXIT_HANDLER
  xlib()->XSetIOErrorHandler(ignore_io_error);
  if (xlib()->XSetIOErrorExitHandler)
    xlib()->XSetIOErrorExitHandler(d, note_connection_lost, nullptr);
#endif
  s.display = d;
  s.width = width;
  s.height = height;
  s.delete_atom = xlib()->XInternAtom(d, "WM_DELETE_WINDOW", False);
  const int screen = DefaultScreen(d);
  XImage* im = xlib()->XCreateImage(d, DefaultVisual(d, screen), 1, XYBitmap, 0,
                            reinterpret_cast<char*>(g_screen_image.pixels.data()),
                            static_cast<unsigned>(g_screen_image.width),
                            static_cast<unsigned>(g_screen_image.height), 8,
                            g_screen_image.bytes_per_row);
  if (im == nullptr) {
    xlib()->XCloseDisplay(d);
    init_x11_screen();
    return false;
  }
  im->byte_order = MSBFirst;
  im->bitmap_bit_order = MSBFirst;
  xlib()->XInitImage(im);
  s.image = im;
  GC g = xlib()->XCreateGC(d, RootWindow(d, screen), 0, nullptr);
  xlib()->XSetForeground(d, g, BlackPixel(d, screen));
  xlib()->XSetBackground(d, g, WhitePixel(d, screen));
  s.gc = g;
  make_window();
  // exposures are answered while the run waits for the terminal, too
  host_set_terminal_wait(ConnectionNumber(d), x11_handle_events);
  return true;
}

void x11_reopen_window() {
  if (connected() && g_x11_screen.window == 0) make_window();
}

void x11_handle_events() {
  X11ScreenState& s = g_x11_screen;
  if (!connected()) return;
  Display* d = dpy();
  while (!s.connection_lost && xlib()->XPending(d) > 0) {
    XEvent e;
    xlib()->XNextEvent(d, &e);  // an event is pending: this does not wait
    if (e.xany.window != s.window) continue;  // left over from a window already closed
    switch (e.type) {
      case Expose:
        put_rows(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
        break;
      case ClientMessage:
        if (static_cast<unsigned long>(e.xclient.data.l[0]) == s.delete_atom) {
          xlib()->XDestroyWindow(d, s.window);
          s.window = 0;
        }
        break;
      case DestroyNotify:
        s.window = 0;
        break;
      default:
        break;
    }
  }
  if (!s.connection_lost) xlib()->XFlush(d);
}

void x11_update_screen() {
  if (!connected()) return;
  int top, bottom;
  if (take_changed_rows(&top, &bottom)) put_rows(0, top, g_x11_screen.width, bottom - top);
  x11_handle_events();
}

int x11_connection_fd() { return connected() ? ConnectionNumber(dpy()) : -1; }

void finish_x11_screen() {
  X11ScreenState& s = g_x11_screen;
  if (s.display == nullptr) return;
  host_set_terminal_wait(-1, nullptr);
  Display* d = dpy();
  if (s.window != 0) xlib()->XDestroyWindow(d, s.window);  // never after a lost connection
  xlib()->XFreeGC(d, gc());  // after an I/O error this and the close only free client memory
  ximage()->data = nullptr;  // the pixels belong to the kept image
  XDestroyImage(ximage());
  xlib()->XCloseDisplay(d);
  init_x11_screen();
}

#else

bool start_x11_screen(int, int) { return false; }
void x11_reopen_window() {}
void x11_handle_events() {}
void x11_update_screen() {}
int x11_connection_fd() { return -1; }
void finish_x11_screen() {}

#endif

}  // namespace zv

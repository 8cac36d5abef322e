// A test tool: prints the ink of a screen as runs, one line per row that has ink,
// "row: a-b c-d ..." for the ink columns a..b-1, c..d-1. Two sources:
//   screen_pixels png FILE             the PNG screen a run wrote (black = ink)
//   screen_pixels x11 EXPECTED SECONDS [expose]
//       the window titled ZORVANT on the server of DISPLAY, captured until its runs equal the
//       file EXPECTED (exit 0) or the seconds pass (the last capture printed, exit 1). With
//       "expose", the window is first seen to match, then unmapped and mapped again, which
//       loses its contents on a server without backing store: only the program's repaint can
//       bring them back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#ifdef ZV_HAVE_PNG
#include <png.h>
#endif
#ifdef ZV_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

std::string runs_of(int width, int height, const std::function<bool(int, int)>& ink) {
  std::ostringstream out;
  for (int y = 0; y < height; ++y) {
    std::string line;
    for (int x = 0; x < width;) {
      if (!ink(x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (end < width && ink(end, y)) ++end;
      line += ' ';
      line += std::to_string(x);
      line += '-';
      line += std::to_string(end);
      x = end;
    }
    if (!line.empty()) out << y << ":" << line << "\n";
  }
  return out.str();
}

int from_png(const char* path) {
#ifdef ZV_HAVE_PNG
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "screen_pixels: cannot read %s\n", path);
    return 2;
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return 2;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  std::printf("%dx%d\n%s", w, h,
              runs_of(w, h, [&](int x, int y) { return bytes[size_t(y) * w + x] < 128; }).c_str());
  return 0;
#else
  (void)path;
  std::fprintf(stderr, "screen_pixels: built without libpng\n");
  return 2;
#endif
}

#ifdef ZV_HAVE_X11
// The top-level window titled ZORVANT, or 0.
Window find_window(Display* d) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned k = 0; k < n && found == 0; ++k) {
    char* name = nullptr;
    if (XFetchName(d, children[k], &name) && name != nullptr) {
      if (std::strcmp(name, "ZORVANT") == 0) found = children[k];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

std::string capture(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return "";
  XImage* im = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (im == nullptr) return "";
  const unsigned long black = BlackPixel(d, DefaultScreen(d));
  std::string text = std::to_string(a.width);
  text += 'x';
  text += std::to_string(a.height);
  text += '\n';
  text += runs_of(a.width, a.height, [&](int x, int y) { return XGetPixel(im, x, y) == black; });
  XDestroyImage(im);
  return text;
}
#endif

int from_x11(const char* expected_path, int seconds, bool expose) {
#ifdef ZV_HAVE_X11
  std::ifstream f(expected_path);
  std::stringstream want;
  want << f.rdbuf();
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "screen_pixels: no X server\n");
    return 2;
  }
  std::string last = "(no window titled ZORVANT)\n";
  for (int attempt = 0; attempt < seconds * 20; ++attempt) {
    const Window w = find_window(d);
    if (w != 0) {
      last = capture(d, w);
      if (last == want.str() && expose) {
        XUnmapWindow(d, w);
        XMapWindow(d, w);
        XSync(d, False);
        expose = false;
        last = "(not repainted after the exposure)\n";
      } else if (last == want.str()) {
        XCloseDisplay(d);
        return 0;
      }
    }
    usleep(50000);
  }
  XCloseDisplay(d);
  std::fputs(last.c_str(), stdout);
  return 1;
#else
  (void)expected_path;
  (void)seconds;
  (void)expose;
  std::fprintf(stderr, "screen_pixels: built without Xlib\n");
  return 2;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "png") == 0) return from_png(argv[2]);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "x11") == 0)
    return from_x11(argv[2], std::atoi(argv[3]), argc == 5 && std::strcmp(argv[4], "expose") == 0);
  std::fputs("usage: screen_pixels png FILE | screen_pixels x11 EXPECTED SECONDS [expose]\n",
             stderr);
  return 2;
}

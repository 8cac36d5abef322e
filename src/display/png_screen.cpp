#include "display/png_screen.h"

#include <chrono>
#include <cstdio>

#include "display/screen_image.h"
#include "platform/checked_output.h"
#include "platform/host_system.h"

#ifdef ZV_HAVE_PNG
#include <png.h>
#endif

namespace zv {

PngScreenState g_png_screen;

namespace {

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

#ifdef ZV_HAVE_PNG
// libpng (and the compression library under it) is loaded when the PNG screen first writes,
// not at program start: a run that shows no picture does not map it. Each entry is looked up
// by its own name; without the library there is no PNG screen.
#define ZV_PNG_CALLS(X)                                                                        \
  X(png_create_write_struct) X(png_create_info_struct) X(png_set_longjmp_fn)                   \
  X(png_destroy_write_struct) X(png_init_io) X(png_set_compression_level) X(png_set_IHDR)      \
  X(png_write_info) X(png_set_invert_mono) X(png_write_row) X(png_write_end)
struct PngCalls {
#define ZV_PNG_ENTRY(name) decltype(&::name) name;
  ZV_PNG_CALLS(ZV_PNG_ENTRY)
#undef ZV_PNG_ENTRY
};

// The library's entry points, loaded on the first call; null when it cannot be loaded.
const PngCalls* libpng() {
  static PngCalls calls;
  static int state = 0;
  return loaded_entries(calls, state, ZV_PNG_SONAME, [](void* lib) {
#define ZV_PNG_LOAD(name) &&ZV_LOAD_ENTRY(calls, lib, name)
    return true ZV_PNG_CALLS(ZV_PNG_LOAD);
#undef ZV_PNG_LOAD
  });
}

// The PNG stream itself. libpng reports errors by longjmp, so nothing here has a destructor.
// Image: width x height, bit depth 1, colour type grey, no interlace; the kept image stores
// 1 for ink, which PNG's grey reads as white, so the writer inverts the bits. The fastest
// compression level: the screen is rewritten often and compresses well anyway.
bool write_png_stream(std::FILE* f) {
  const PngCalls* l = libpng();
  if (l == nullptr) return false;
  png_structp png = l->png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = l->png_create_info_struct(png);
  if (info == nullptr || setjmp(*l->png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    l->png_destroy_write_struct(&png, &info);
    return false;
  }
  const ScreenImageState& s = g_screen_image;
  l->png_init_io(png, f);
  l->png_set_compression_level(png, 1);
  l->png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height),
                  1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                  PNG_FILTER_TYPE_DEFAULT);
  l->png_write_info(png, info);
  l->png_set_invert_mono(png);
  for (int y = 0; y < s.height; ++y) l->png_write_row(png, image_row(y));
  l->png_write_end(png, nullptr);
  l->png_destroy_write_struct(&png, &info);
  return true;
}
#endif

}  // namespace

void init_png_screen() { g_png_screen.last_write_ms = -1; }

bool png_screen_available() {
#ifdef ZV_HAVE_PNG
  return libpng() != nullptr;
#else
  return false;
#endif
}

// The picture replaces the file only when it is complete (platform/checked_output.h): a viewer
// never sees half a picture, and a failed write leaves the last one.
bool write_screen_png(const std::string& path) {
#ifdef ZV_HAVE_PNG
  OutputPlace place;
  int error = 0;
  std::FILE* f = open_output(path, place, error);
  if (f == nullptr) return false;
  WriteCheck written{0};
  note_write(written, write_png_stream(f));
  const bool ok = close_output(f, written, place) == 0;
  if (ok) mark_image_saved();
  return ok;
#else
  (void)path;
  return false;
#endif
}

bool update_screen_png(const std::string& path, bool final) {
  if (!g_screen_image.changed_since_saved) return true;
  const int64_t now = now_ms();
  PngScreenState& p = g_png_screen;
  if (!final && p.last_write_ms >= 0 && now - p.last_write_ms < PNG_REWRITE_INTERVAL_MS)
    return true;
  p.last_write_ms = now;
  return write_screen_png(path);
}

}  // namespace zv

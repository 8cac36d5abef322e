// The PNG screen: for runs without a window system (or when ZVSCREEN=png asks for it) the kept
// screen image (screen_image.h) is written as a 1-bit greyscale PNG, white background and black
// ink, so a headless user gets exactly what a window would have shown. Owns PngScreenState
// g_png_screen (when the file was last written). Called by the screen driver; relies on libpng
// (without it, nothing is written and png_screen_available() is false).
#pragma once
#include <cstdint>
#include <string>

namespace zv {

struct PngScreenState {
  int64_t last_write_ms;  // steady-clock milliseconds of the last write; < 0 = never written
};
extern PngScreenState g_png_screen;

void init_png_screen();

bool png_screen_available();  // was the program built with libpng?

// Writes the image to path (through a temporary file beside it, renamed at the end, so a
// viewer never sees half a file). False when the file cannot be written.
bool write_screen_png(const std::string& path);

// An update of the screen: when the image changed since it was last written, it is written
// now if final is set or at least PNG_REWRITE_INTERVAL_MS passed since the last write; a later
// update or the final one writes what is left. False when a write failed.
constexpr int64_t PNG_REWRITE_INTERVAL_MS = 500;
bool update_screen_png(const std::string& path, bool final);

}  // namespace zv

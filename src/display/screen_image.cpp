/*
 * Keeps the screen as a packed bitmap and records which rows really changed. Blanking and row
 * painting clip their columns and pass each piece to fill_span, which reports a row only if one of
 * its bytes got a new value. Two records result: a band of rows, emptied by take_changed_rows, and
 * a flag, cleared by mark_image_saved.
 */
#include "display/screen_image.h"

#include <algorithm>

namespace zv {

ScreenImageState g_screen_image;

namespace {

// Marks row y as changed.
void note_changed_row(int y) {
  ScreenImageState& s = g_screen_image;
  if (s.changed_top >= s.changed_bottom) {
    s.changed_top = y;
    s.changed_bottom = y + 1;
  } else {
    // The band is a single range, so changes in rows 10 and 50 give 10..51 with the untouched rows
    // between them included.
    s.changed_top = std::min(s.changed_top, y);
    s.changed_bottom = std::max(s.changed_bottom, y + 1);
  }
  s.changed_since_saved = true;
}

// Byte b with the bits of mask set (colour 1) or cleared (colour 0); true when it changed.
bool put_bits(uint8_t& b, uint8_t mask, int colour) {
  const uint8_t old = b;
  b = colour ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
  return b != old;
}

// Columns x0..x1-1 of row y (already inside the image, x0 < x1) in the colour: a partial first
// byte, whole bytes, a partial last byte.
void fill_span(int y, int x0, int x1, int colour) {
  ScreenImageState& s = g_screen_image;
  uint8_t* row = s.pixels.data() + static_cast<size_t>(y) * s.bytes_per_row;
  bool changed = false;
  int first = x0 >> 3, last = (x1 - 1) >> 3;
  // head keeps the bits from x0 rightwards, tail those up to x1-1. Columns 3..12 (x0 = 3, x1 = 13)
  // give head 0x1F in byte 0 and tail 0xF8 in byte 1; columns 2..4 lie in one byte, where 0x3F &
  // 0xF8 = 0x38.
  const uint8_t head = static_cast<uint8_t>(0xFF >> (x0 & 7));
  const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
  if (first == last) {
    changed = put_bits(row[first], static_cast<uint8_t>(head & tail), colour);
  } else {
    changed = put_bits(row[first], head, colour);
    const uint8_t whole = colour ? 0xFF : 0x00;
    for (int k = first + 1; k < last; ++k) {
      if (row[k] != whole) {
        row[k] = whole;
        changed = true;
      }
    }
    // put_bits stands left of the || so that the last byte is written even when changed is already
    // true.
    changed = put_bits(row[last], tail, colour) || changed;
  }
  if (changed) note_changed_row(y);
}

}  // namespace

void init_screen_image(int width, int height) {
  ScreenImageState& s = g_screen_image;
  s.width = std::max(width, 1);
  s.height = std::max(height, 1);
  s.bytes_per_row = (s.width + 7) / 8;
  // This may move the pixel buffer, so pointers from image_row, or held by an X image, do not
  // outlast it.
  s.pixels.assign(static_cast<size_t>(s.height) * s.bytes_per_row, 0);
  s.changed_top = s.changed_bottom = 0;
  s.changed_since_saved = false;
}

void image_blank_rectangle(int left, int right, int top, int bottom) {
  const ScreenImageState& s = g_screen_image;
  left = std::max(left, 0);
  // Clipping to the width, not to whole bytes, keeps the padding bits 0.
  right = std::min(right, s.width);
  top = std::max(top, 0);
  bottom = std::min(bottom, s.height);
  if (left >= right) return;
  for (int y = top; y < bottom; ++y) fill_span(y, left, right, 0);
}

void image_paint_row(int r, int start, const int16_t* a, int n) {
  const ScreenImageState& s = g_screen_image;
  if (r < 0 || r >= s.height) return;
  int colour = start;
  // The colour flips even after a run that is clipped away, so later runs keep theirs. With width
  // 640, start 1 and a = {-5, 10, 700}, columns 0..9 become ink and 10..639 background.
  for (int k = 0; k < n; ++k, colour = 1 - colour) {
    const int x0 = std::max<int>(a[k], 0), x1 = std::min<int>(a[k + 1], s.width);
    if (x0 < x1) fill_span(r, x0, x1, colour);
  }
}

int image_pixel(int x, int y) {
  const ScreenImageState& s = g_screen_image;
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  // Column 10 is in byte 1, shifted right by 7 - 2 = 5.
  return (image_row(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

const uint8_t* image_row(int y) {
  // There is no range check: y must be in 0..height-1.
  return g_screen_image.pixels.data() + static_cast<size_t>(y) * g_screen_image.bytes_per_row;
}

bool take_changed_rows(int* top, int* bottom) {
  ScreenImageState& s = g_screen_image;
  if (s.changed_top >= s.changed_bottom) return false;
  *top = s.changed_top;
  *bottom = s.changed_bottom;
  // changed_since_saved is left alone, so taking the band does not make the image count as saved.
  s.changed_top = s.changed_bottom = 0;
  return true;
}

void mark_image_saved() { g_screen_image.changed_since_saved = false; }
void mark_image_unsaved() { g_screen_image.changed_since_saved = true; }

}  // namespace zv

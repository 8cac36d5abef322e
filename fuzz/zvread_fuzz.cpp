// The companion reader on one input: the bytes are read as a glyph file (listed, and drawn on a
// proof sheet when small), as a font metric file (listed), and as a BDF font (checked); the
// glyph file read is also exported as BDF with the metric file's widths and checked again. Any
// input is either reported as faulty or read soundly, never crashed on.
#include <cstddef>
#include <cstdint>

#include "zvread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zvread::zvread_fuzz_input(data, size);
}

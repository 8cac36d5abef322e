// The memory image loader: the bytes are an image whose closing digest is recomputed first, so
// that mutations reach the loader's record and structure checks instead of stopping at the
// digest. A normal batch run loads it and runs a short job that shows and uses what a base
// usually defines; the image is either refused with the loader's message or runs soundly.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::fuzz::enter_scratch_directory();
  if (size < 16 || size % 8 != 0 || size > (1u << 22)) return -1;  // not an image's shape
  std::vector<uint8_t> image(data, data + size);
  uint32_t h = 2166136261u;  // the digest of every record before the last (the closing one)
  for (size_t i = 0; i + 8 < size; ++i) {
    h ^= image[i];
    h *= 16777619u;
  }
  for (int i = 0; i < 4; ++i) image[size - 4 + i] = static_cast<uint8_t>(h >> (8 * i));
  zv::fuzz::write_file("fuzzed.bas", image.data(), image.size());
  zv::fuzz::run_interpreter(
      {"-b", "&fuzzed", "\\ show_stats; show_var z, x, y, max, min; show z1, max(1,2); end"});
  return 0;
}

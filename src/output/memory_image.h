// Memory images: the state an initialisation run has built (string pool, WordMemory with its
// allocator state, symbol table, internal quantities and a few run-wide values) written to a
// file of 8-byte records and read back by later runs. The entry points are dump_memory_image
// (finish_run, initialisation runs) and load_memory_image (the start-up). Keeps no state of its
// own: it reads the state records of the pool, the allocators, the symbol table, the internals
// and the equations, and replaces them through their modules' restore functions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/line_input.h"

namespace zv {

// The last record of every image; a loader that does not find it refuses the file.
bool load_memory_image(RecordFile& image);  // false when the image is refused
void dump_memory_image();  // initialisation runs: writes the image named after the job

constexpr int32_t IMAGE_CLOSING_VALUE = 0x5A56B45E;

// The running FNV-1a digest of an image's bytes after one more 8-byte record.
uint32_t digest_image_record(uint32_t digest, const uint8_t* record);
// The same after `count` more records, one after the other from `records`.
uint32_t digest_image_records(uint32_t digest, const uint8_t* records, size_t count);


}  // namespace zv

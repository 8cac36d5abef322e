// WordMemory: the one flat array of 262144 MemWords that holds every dynamic structure, its
// field accessors, and the start/end bookkeeping of the memory layer (paging statistics and the
// checked heap arrays). Every module reaches WordMemory only through the inline accessors below;
// the node allocators (node_alloc.h) carve it into nodes. The words are directly addressable
// here, so no page mechanism runs behind the accessors; the paging record only keeps the counts
// that the option-v statistics line prints. Relies on base/basic_types.h and capacities.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/basic_types.h"
#include "base/capacities.h"

namespace zv {

// One MemWord, 8 bytes. Stored little-endian, the bytes are:
//
//     byte:   0    1    2    3    4    5    6    7
//           +----+----+----+----+----+----+----+----+
//           |     first_half    |    second_half    |
//           +----+----+----+----+----+----+----+----+
//                               |type|name|
//                               |byte|kind|
//
// first_half  32 bits: the link to the next node of a list, or the word's numeric value
//             (integer, Fix16, Frac28). A number kept in a word always sits here.
// second_half 32 bits: a second link, a size, a reference count, any other datum.
// type_byte   the low byte of second_half (byte 4): value type or node kind.
// name_kind_byte  the next byte of second_half (byte 5): name kind of a value node.
// Bytes 6-7 have no view of their own. The byte views are computed from second_half, so a
// byte write leaves the other three bytes alone on any host; memory image files write the two
// halves little-endian.
struct MemWord {
  int32_t first_half;   // a link or a number (see the picture above)
  int32_t second_half;  // a second link or datum; its low two bytes are the byte views
};
static_assert(sizeof(MemWord) == 8, "a MemWord is exactly 8 bytes");

// Layout of WordMemory (all addresses are NodeRefs):
//
//   0 .. 22             low static area: fixed nodes and list heads owned by their modules
//   23 .. low_top       variable-size nodes (node_alloc); word low_top is a zero terminator
//   .. high_bottom-1    gap, never allocated
//   high_bottom..262139 one-word nodes (node_alloc)
//   262140 .. 262142    high static one-word nodes; 262142 is LIST_SENTINEL
//   262143              never used (the value doubles as FREE_MARK)
constexpr NodeRef MAX_REF = MEM_MAX_REF;                 // highest NodeRef, 0x3FFFF
constexpr int32_t WORD_MEMORY_WORDS = MAX_REF + 1;       // 262144 words, 2 MB
constexpr int32_t LOW_STATIC_SIZE = 23;                  // words 0..22
constexpr NodeRef HIGH_STATIC_START = 0x3FFFC;           // 262140, first high static word
constexpr NodeRef LIST_SENTINEL = 262142;                // ends sorted edge lists; last word used
constexpr NodeRef HIGH_END = MEM_HIGH_END;               // 262142, top of the high region

// The statistics the paging layer keeps. With a flat array there are no frames, backing slots
// or swaps, so the counts stay 0; the record still follows the start-up order (reset, register,
// set up, finish) so that the size check and the statistics line behave as in a paged build.
struct PagingStats {
  bool array_registered;   // register_paged_array has been called since the reset
  uint32_t array_words;    // size of the registered array in words
  int32_t total_pages;     // pages of 256 words the registered array needs (set up)
  long frames_used;        // page frames holding a page: always 0 here
  long frames_spare;       // page frames obtained but unused: always 0 here
  long swap_count;         // evictions: always 0 here
  int finish_calls;        // times finish_paged_memory has run
};

struct WordMemoryState {
  MemWord words[WORD_MEMORY_WORDS];  // WordMemory itself; index = NodeRef
  PagingStats paging;                // counts for the statistics line
  bool in_use;  // false while every word is known to be zero: in a fresh process (the array is
                // static, so the system hands it over zeroed) and right after init_word_memory
};
extern WordMemoryState g_word_memory;

// ---- accessors ------------------------------------------------------------------------------
// In a checking build (ZV_CHECKING) every accessor stops the program on a NodeRef outside
// 0..MAX_REF; otherwise they are plain array accesses.

[[noreturn]] void fail_bad_node_ref(NodeRef p);  // prints the reference and aborts

// The one place that indexes the array; the accessors below are its only callers.
inline MemWord& word_at(NodeRef p) {
#ifdef ZV_CHECKING
  if (static_cast<uint32_t>(p) > static_cast<uint32_t>(MAX_REF)) fail_bad_node_ref(p);
#endif
  return g_word_memory.words[p];
}

inline int32_t read_first_half(NodeRef p) { return word_at(p).first_half; }
inline int32_t read_second_half(NodeRef p) { return word_at(p).second_half; }
inline uint8_t read_type_byte(NodeRef p) {
  return static_cast<uint8_t>(static_cast<uint32_t>(word_at(p).second_half) & 0xFFu);
}
inline uint8_t read_name_kind_byte(NodeRef p) {
  return static_cast<uint8_t>((static_cast<uint32_t>(word_at(p).second_half) >> 8) & 0xFFu);
}
inline MemWord read_word(NodeRef p) { return word_at(p); }

inline void write_first_half(NodeRef p, int32_t v) { word_at(p).first_half = v; }
inline void write_second_half(NodeRef p, int32_t v) { word_at(p).second_half = v; }
inline void write_type_byte(NodeRef p, uint8_t b) {
  MemWord& w = word_at(p);
  w.second_half = static_cast<int32_t>((static_cast<uint32_t>(w.second_half) & ~0xFFu) | b);
}
inline void write_name_kind_byte(NodeRef p, uint8_t b) {
  MemWord& w = word_at(p);
  w.second_half = static_cast<int32_t>((static_cast<uint32_t>(w.second_half) & ~0xFF00u) |
                                       (static_cast<uint32_t>(b) << 8));
}
inline void write_word(NodeRef p, MemWord w) { word_at(p) = w; }

// Reference counts: the whole 32-bit second_half changes by one, wrapping like unsigned.
inline void increment_second_half(NodeRef p) {
  MemWord& w = word_at(p);
  w.second_half = static_cast<int32_t>(static_cast<uint32_t>(w.second_half) + 1u);
}
inline void decrement_second_half(NodeRef p) {
  MemWord& w = word_at(p);
  w.second_half = static_cast<int32_t>(static_cast<uint32_t>(w.second_half) - 1u);
}

// Whether every word is still zero (see WordMemoryState::in_use), and the note that structures
// are being built in it from now on (the allocator's start, a loaded image). A loader can skip
// zeroing the words it does not fill while the memory is fresh: 2 MB a normal run need not touch.
inline bool word_memory_fresh() { return !g_word_memory.in_use; }
inline void note_word_memory_in_use() { g_word_memory.in_use = true; }

// For memory image files only: the whole array as WORD_MEMORY_WORDS consecutive MemWords.
MemWord* word_memory_data();
size_t word_memory_size();  // number of MemWords behind word_memory_data()

// ---- start and end of a run (program entry) -------------------------------------------------

void init_word_memory();            // reset_paged_memory and clear every word (tests, restarts)
void reset_paged_memory();          // first thing in the program: zero the paging record
void register_paged_array(uint32_t size_words);  // WordMemory's size, 262143 words
void setup_paged_memory();          // during start-up; exit code 241 if the size needs >1024 pages
void finish_paged_memory(bool show_stats);  // option v: prints "m0+0 s0"; may be called again

}  // namespace zv

#include "output/memory_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "arith/fixed_point.h"
#include "base/capacities.h"
#include "base/internal_table.h"
#include "expr/linear_deps.h"
#include "expr/values.h"
#include "input/file_names.h"
#include "input/symbols.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "output/image_check.h"
#include "platform/host_system.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/output_failure.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

// ---- the file ---------------------------------------------------------------------------------
//
// An image is a sequence of 8-byte records of three kinds:
//
//   integer    bytes 0-3: a 32-bit two's-complement value, least significant byte first;
//              bytes 4-7: written as 0, ignored when read
//   word       one MemWord: first_half in bytes 0-3, second_half in bytes 4-7, each
//              least significant byte first (name and meaning entries of the symbol table are
//              written the same way: text/next, modifier/command)
//   characters four pool characters in bytes 0-3
//
// In this order (I integer, W word, C characters):
//
//    1  I  build check sum of the pool table           must match
//    2  I  0, lowest memory word                        must match
//    3  I  262142, highest memory word                  must match
//    4  I  4000, hashed symbol slots                    must match
//    5  I  3391, hash prime                             must match
//    6  I  6, text input levels                         must match
//    7  I  pool_used                                    0 .. pool_capacity
//    8  I  string_count                                 0 .. 2200
//    9  I  string_starts[0 .. string_count]             rising, each 0 .. pool_used
//   10  C  pool characters at 0, 4, 8, ... while offset + 4 < pool_used (the one at 0
//          always), then one record with the last four characters (may overlap)
//   11  I  low_top                                      1022 .. 262139
//   12  I  free_ring_start                              23 .. low_top
//   13  W  the low region without the bodies of the free blocks: words 0 .. q+1 for the
//          first free block q, then from the end of each block through the next block's two
//          header words, then from the end of the last block through low_top
//   14  I  high_bottom                                  low_top + 1 .. 262140
//   15  I  word_free_list                               0 .. 262142
//   16  W  words high_bottom .. 262142
//   17  I  low_words_used, I high_words_used
//   18  I  lowest hashed slot handed out (hash_low_water)   257 .. 4257
//   19  I p, W name, W meaning for each symbol p up to item 18 that has a name, rising,
//          the last one being item 18 itself
//   20  W name, W meaning for each symbol from item 18 + 1 through 4269
//   21  I  symbol count
//   22  I  number of internal quantities                41 .. 100
//   23  I value, I name for each internal quantity      name a string of the image
//   24  I  start_token                                  0 .. 4257
//   25  I  interaction_mode                             0 .. 3
//   26  I  image_ident                                  a string of the image
//   27  I, I  the group-begin and group-end symbols     1 .. 4269 each
//   28  I  serial counter of independent variables
//   29  I  IMAGE_CLOSING_VALUE; bytes 4..7: the digest of all records before it
//                                                   must be present and match
//
// The loader reads everything into a staging copy and checks it on the way; only an image that
// passed every check replaces the live tables, so a refused image leaves the process as the
// start-up left it. (The pool, words and symbols go straight into the live tables while those hold
// nothing, as at a start-up; a refused image leaves them empty again.) Besides the range checks
// above, the loader makes sure that nothing it hands on can send the allocators or the table
// lookups outside their arrays: the free ring rises in address order with consistent back links
// and block sizes of at least two words, no free block overlaps the next one, the word behind a
// free block does not look free unless a ring block starts there, the terminator word low_top is
// zero, the one-word free list stays inside the high region and ends, and symbol names, chain
// links and command codes (1 .. 85, possibly plus the outer tag) are in range, and a symbol of an
// internal quantity names one that the image defines.

namespace {

constexpr int32_t IMAGE_LOW_TOP_MIN = 1022;      // smallest low_top an image may give
constexpr int32_t IMAGE_LOW_TOP_MAX = 262139;    // largest low_top an image may give
constexpr int RECORD_SIZE = 8;

// ---- records ------------------------------------------------------------------------------

void put_u32(uint8_t* b, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>((u >> (8 * i)) & 0xFFu);
}

int32_t get_u32(const uint8_t* b) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | b[i];
  return static_cast<int32_t>(u);
}

// Every record written or read also feeds a running FNV-1a digest of the image's bytes. The
// closing record carries the digest of everything before it in its unused bytes 4..7, so an
// image whose contents were damaged anywhere is refused, not loaded with broken links.
// One dump or load carries its digest with the file in an ImageStream.
constexpr uint32_t FNV_START = 2166136261u;

struct ImageStream {
  RecordFile& file;  // the image file being written
  uint32_t digest;   // digest of the records so far; FNV_START before the first
};

void feed_digest(ImageStream& f, const uint8_t* r) { f.digest = digest_image_record(f.digest, r); }

void put_record(ImageStream& f, const uint8_t* r) {
  feed_digest(f, r);
  write_record(f.file, r);
}

void write_int(ImageStream& f, int32_t v) {
  uint8_t r[RECORD_SIZE] = {};
  put_u32(r, v);
  put_record(f, r);
}

void write_halves(ImageStream& f, int32_t first, int32_t second) {
  uint8_t r[RECORD_SIZE];
  put_u32(r, first);
  put_u32(r + 4, second);
  put_record(f, r);
}

void write_mem_word(ImageStream& f, MemWord w) { write_halves(f, w.first_half, w.second_half); }

// A load reads the file in large pieces into a buffer of its own and takes the records from
// there, the long runs of words and symbols a piece at a time; the buffer is reused piece after
// piece, so that a load touches few fresh pages. The records join the digest as they are taken.
constexpr size_t LOAD_PIECE_SIZE = 16384;  // bytes a load reads at a time; a multiple of 8

struct ImageReader {
  RecordFile& file;                // the image file being read
  long long file_offset;           // where the next piece starts in the file, read past the
                                   // stream's buffer; -1: through the stream (not seekable)
  uint8_t bytes[LOAD_PIECE_SIZE];  // not zero-filled: every byte used comes from the file
  size_t size = 0;                 // bytes held
  size_t next = 0;                 // offset of the next record
  uint32_t digest = FNV_START;     // of every record taken so far

  explicit ImageReader(RecordFile& f)
      : file(f), file_offset(f.stream && fileno(f.stream) >= 0 ? ftello(f.stream) : -1) {}
};

// The next piece of the file behind what is left of the buffer; false when less than a record
// is left and the file has nothing more.
bool read_next_piece(ImageReader& f) {
  const size_t left = f.size - f.next;
  std::memmove(f.bytes, f.bytes + f.next, left);
  f.size = left;
  f.next = 0;
  if (f.file.stream && !f.file.at_end) {
    // One system call a piece where the file allows it (the stream would take two or three).
    const size_t wanted = LOAD_PIECE_SIZE - left;
    size_t got;
    if (f.file_offset >= 0) {
      const long r = host_read_at(f.file.stream, f.bytes + left, wanted, f.file_offset);
      got = r > 0 ? static_cast<size_t>(r) : 0;
      f.file_offset += static_cast<long long>(got);
    } else {
      got = std::fread(f.bytes + left, 1, wanted, f.file.stream);
    }
    f.size += got;
    if (got < wanted) f.file.at_end = true;
  }
  return f.size >= RECORD_SIZE;
}

// Up to `wanted` whole records from the buffer, in a multiple of `unit` records (at least one
// unit; `wanted` is a multiple of it): their first byte, the count in `got`; null when the file
// has less than a unit left.
const uint8_t* take_records(ImageReader& f, size_t wanted, size_t& got, size_t unit = 1) {
  if (f.size - f.next < unit * RECORD_SIZE && (!read_next_piece(f) || f.size < unit * RECORD_SIZE))
    return nullptr;
  got = std::min(wanted, (f.size - f.next) / RECORD_SIZE / unit * unit);
  const uint8_t* r = f.bytes + f.next;
  f.next += got * RECORD_SIZE;
  f.digest = digest_image_records(f.digest, r, got);
  return r;
}

const uint8_t* take_record(ImageReader& f) {
  size_t got;
  return take_records(f, 1, got);
}

bool read_int(ImageReader& f, int32_t& v) {
  const uint8_t* r = take_record(f);
  if (!r) return false;
  v = get_u32(r);
  return true;
}

bool read_halves(ImageReader& f, int32_t& first, int32_t& second) {
  const uint8_t* r = take_record(f);
  if (!r) return false;
  first = get_u32(r);
  second = get_u32(r + 4);
  return true;
}

// n word records into out[0 .. n-1].
bool read_mem_words(ImageReader& f, MemWord* out, size_t n) {
  while (n > 0) {
    size_t got;
    const uint8_t* r = take_records(f, n, got);
    if (!r) return false;
    for (size_t k = 0; k < got; ++k, r += RECORD_SIZE)
      out[k] = MemWord{get_u32(r), get_u32(r + 4)};
    out += got;
    n -= got;
  }
  return true;
}

// Reads an integer record that must lie in lo .. hi.
bool read_in_range(ImageReader& f, int32_t& v, int32_t lo, int32_t hi) {
  return read_int(f, v) && v >= lo && v <= hi;
}

// Calls record(k) for the offset k of each character record of a pool of n characters (item
// 10), in order: 0, then every multiple of 4 with k + 4 < n, then n - 4 for the last four
// characters. Stops early, with false, when record returns false.
template <typename Record>
bool for_each_character_record(int32_t n, Record record) {
  int32_t k = 0;
  do {
    if (!record(k)) return false;
    k += 4;
  } while (k + 4 < n);
  return record(n - 4);
}

// ---- the dump -----------------------------------------------------------------------------

// The identification " (image JOB yy.m.d)" becomes image_ident, a permanent string.
void make_identification() {
  set_selector(OUT_NEW_STRING);
  emit_string(S_IMAGE_IDENT_OPEN);
  emit_string(g_file_names.job_stem);
  emit_char(' ');
  emit_integer(round_fix16_to_int(internal(INT_YEAR)) % 100);
  emit_char('.');
  emit_integer(round_fix16_to_int(internal(INT_MONTH)));
  emit_char('.');
  emit_integer(round_fix16_to_int(internal(INT_DAY)));
  emit_char(')');
  set_selector(g_error.interaction_mode == INTERACT_BATCH ? OUT_LOG : OUT_BOTH);
  reserve_pool_room(1);
  const StrNum ident = close_string();
  make_permanent(ident);
  set_image_ident(ident);
}

// Items 1 .. 10.
void dump_header_and_pool(ImageStream& f) {
  write_int(f, static_cast<int32_t>(POOL_CHECKSUM));
  write_int(f, 0);
  write_int(f, HIGH_END);
  write_int(f, HASH_SIZE);
  write_int(f, HASH_PRIME);
  write_int(f, MAX_TEXT_LEVELS);
  const int32_t used = g_pool.pool_used;
  write_int(f, used);
  write_int(f, g_pool.string_count);
  for (int32_t s = 0; s <= g_pool.string_count; ++s) write_int(f, g_pool.string_starts[s]);
  for_each_character_record(used, [&f, used](int32_t k) {
    uint8_t r[RECORD_SIZE] = {};
    for (int32_t i = 0; i < 4; ++i)
      if (k + i >= 0 && k + i < used) r[i] = g_pool.pool_chars[k + i];
    put_record(f, r);
    return true;
  });
}

// Items 11 .. 17, the free ring being in address order; recounts both usage counters and
// returns the number of words written.
int32_t dump_memory_words(ImageStream& f) {
  const NodeAllocState& a = g_node_alloc;
  write_int(f, a.low_top);
  write_int(f, a.free_ring_start);
  int32_t dumped = 0, low_used = 0;
  NodeRef p = 0, q = a.free_ring_start;
  do {
    for (NodeRef k = p; k <= q + 1; ++k) write_mem_word(f, read_word(k));
    dumped += q + 2 - p;
    low_used += q - p;
    p = q + free_block_size(q);
    q = next_free_block(q);
  } while (q != a.free_ring_start);
  for (NodeRef k = p; k <= a.low_top; ++k) write_mem_word(f, read_word(k));
  dumped += a.low_top + 1 - p;
  low_used += a.low_top - p;

  write_int(f, a.high_bottom);
  write_int(f, a.word_free_list);
  for (NodeRef k = a.high_bottom; k <= HIGH_END; ++k) write_mem_word(f, read_word(k));
  const int32_t high_words = HIGH_END + 1 - a.high_bottom;
  dumped += high_words;
  int32_t free_words = 0;
  for (NodeRef r = a.word_free_list; r != NULL_REF && free_words < high_words;
       r = read_first_half(r))
    ++free_words;
  set_usage_counts(low_used, high_words - free_words);
  write_int(f, a.low_words_used);
  write_int(f, a.high_words_used);
  return dumped;
}

// Items 18 .. 21; returns the symbol count written.
int32_t dump_symbols(ImageStream& f) {
  const SymRef highest = g_symbols.hash_low_water;
  write_int(f, highest);
  int32_t count = HASH_LAST - highest;
  for (SymRef p = 1; p <= highest; ++p) {
    // The loader's list ends at the highest slot, which always has a name in practice; it is
    // written even if it had none, so that the list always ends where the loader expects.
    if (sym_text(p) == 0 && p != highest) continue;
    write_int(f, p);
    write_halves(f, sym_text(p), sym_next(p));
    write_halves(f, sym_mod(p), sym_cmd(p));
    ++count;
  }
  for (SymRef p = highest + 1; p <= SYMBOL_COUNT; ++p) {
    write_halves(f, sym_text(p), sym_next(p));
    write_halves(f, sym_mod(p), sym_cmd(p));
  }
  write_int(f, count);
  return count;
}

// Items 22 .. 29.
void dump_tables_and_close(ImageStream& f) {
  write_int(f, g_internal_table.count);
  for (int k = 1; k <= g_internal_table.count; ++k) {
    write_int(f, g_internal_table.value[k]);
    write_int(f, g_internal_table.name[k]);
  }
  write_int(f, g_symbols.start_token);
  write_int(f, g_error.interaction_mode);
  write_int(f, g_pool.image_ident);
  write_int(f, g_symbols.group_begin_sym);
  write_int(f, g_symbols.group_end_sym);
  write_int(f, g_linear_deps.serial_counter);
  write_halves(f, IMAGE_CLOSING_VALUE, static_cast<int32_t>(f.digest));
}

// ---- the load -----------------------------------------------------------------------------

enum ImageFault {
  FAULT_NONE,         // everything read and checked
  FAULT_BAD,          // any mismatch, range error or missing record
  FAULT_POOL_SIZE,    // the image's pool does not fit into pool_capacity
  FAULT_STRING_COUNT  // the image has more strings than the table holds
};

// Everything an image holds, read and checked before any of it goes live.
struct StagedImage {
  int32_t pool_used;                   // characters of the pool
  int32_t string_count;                // strings of the pool
  bool pool_in_place;                  // string_starts and pool_chars are the live arrays
  std::vector<int32_t> start_storage;  // the starts when not in place
  std::vector<uint8_t> char_storage;   // the characters when not in place
  int32_t* string_starts = nullptr;    // string_count + 1 entries
  uint8_t* pool_chars = nullptr;       // pool_used characters
  NodeAllocState alloc;                // allocator state; the counters as stored
  // The pool, words and symbols are read straight into the live tables while those hold nothing
  // (an empty pool, a fresh memory, free and undefined symbols), so that a start-up neither fills
  // nor copies a second set; a refused image leaves them empty. Otherwise into storage of their
  // own.
  bool words_in_place;                 // low_words and high_words point into the live memory
  bool symbols_in_place;               // names and meanings are the live arrays
  std::vector<MemWord> low_storage;    // the low words when not in place
  std::vector<MemWord> high_storage;   // the high words when not in place
  MemWord* low_words = nullptr;        // words 0 .. low_top; 0 in the bodies of free blocks
  MemWord* high_words = nullptr;       // words high_bottom .. HIGH_END
  SymRef hash_low_water;               // item 18
  int32_t symbol_count;                // item 21
  std::vector<SymbolName> name_storage;       // the names when not in place
  std::vector<SymbolMeaning> meaning_storage; // the meanings when not in place
  SymbolName* names = nullptr;         // SYMBOL_COUNT + 1 entries
  SymbolMeaning* meanings = nullptr;   // SYMBOL_COUNT + 1 entries
  int internal_count;                  // item 22
  Fix16 internal_values[MAX_INTERNALS + 1];  // by index 1 .. internal_count
  StrNum internal_names[MAX_INTERNALS + 1];  // by index 1 .. internal_count
  SymRef start_token;                  // item 24
  int interaction_mode;                // item 25
  StrNum image_ident;                  // item 26
  SymRef group_begin_sym;              // item 27
  SymRef group_end_sym;                // item 27
  int32_t serial_counter;              // item 28
};

bool is_string_of(const StagedImage& s, int32_t v) { return v >= 0 && v < s.string_count; }

// Items 1 .. 10.
ImageFault load_header_and_pool(ImageReader& f, StagedImage& s) {
  int32_t v;
  if (!read_int(f, v) || v != static_cast<int32_t>(POOL_CHECKSUM)) return FAULT_BAD;
  if (!read_int(f, v) || v != 0) return FAULT_BAD;
  if (!read_int(f, v) || v != HIGH_END) return FAULT_BAD;
  if (!read_int(f, v) || v != HASH_SIZE) return FAULT_BAD;
  if (!read_int(f, v) || v != HASH_PRIME) return FAULT_BAD;
  if (!read_int(f, v) || v != MAX_TEXT_LEVELS) return FAULT_BAD;
  if (!read_int(f, s.pool_used) || s.pool_used < 0) return FAULT_BAD;
  if (s.pool_used > g_pool.pool_capacity) return FAULT_POOL_SIZE;
  if (!read_int(f, s.string_count) || s.string_count < 0) return FAULT_BAD;
  if (s.string_count > MAX_STRINGS) return FAULT_STRING_COUNT;
  if (s.pool_in_place) {
    s.string_starts = live_string_starts();
    s.pool_chars = live_pool_chars();
  } else {
    s.start_storage.assign(static_cast<size_t>(s.string_count) + 1, 0);
    s.char_storage.assign(static_cast<size_t>(std::max(s.pool_used, 4)), 0);
    s.string_starts = s.start_storage.data();
    s.pool_chars = s.char_storage.data();
  }
  int32_t previous = 0;
  for (int32_t k = 0; k <= s.string_count; ++k) {
    // Rising starts keep every string's length non-negative.
    if (!read_in_range(f, v, previous, s.pool_used)) return FAULT_BAD;
    s.string_starts[k] = previous = v;
  }
  uint8_t* chars = s.pool_chars;
  const int32_t used = s.pool_used;
  const bool complete = for_each_character_record(used, [&f, chars, used](int32_t k) {
    const uint8_t* r = take_record(f);
    if (!r) return false;
    if (k >= 0 && k + 4 <= used) {
      std::memcpy(chars + k, r, 4);
    } else {
      for (int32_t i = 0; i < 4; ++i)
        if (k + i >= 0 && k + i < used) chars[k + i] = r[i];
    }
    return true;
  });
  return complete ? FAULT_NONE : FAULT_BAD;
}

// Items 11 .. 13: the low region, walked like the dump walks it.
ImageFault load_low_region(ImageReader& f, StagedImage& s) {
  NodeAllocState& a = s.alloc;
  int32_t v;
  if (!read_in_range(f, v, IMAGE_LOW_TOP_MIN, IMAGE_LOW_TOP_MAX)) return FAULT_BAD;
  a.low_top = v;
  if (!read_in_range(f, v, LOW_STATIC_SIZE, a.low_top)) return FAULT_BAD;
  a.free_ring_start = v;
  if (s.words_in_place) {
    s.low_words = word_memory_data();  // zero, as every word of a fresh memory
  } else {
    s.low_storage.assign(static_cast<size_t>(a.low_top) + 1, MemWord{0, 0});
    s.low_words = s.low_storage.data();
  }
  MemWord* w = s.low_words;
  std::vector<NodeRef> blocks;  // the free blocks in ring order, which is address order
  NodeRef p = 0, q = a.free_ring_start;
  do {
    if (q + 1 >= a.low_top) return FAULT_BAD;  // the block's header lies below low_top
    if (!read_mem_words(f, w + p, static_cast<size_t>(q + 2 - p))) return FAULT_BAD;
    const int32_t size = w[q].second_half;
    if (w[q].first_half != FREE_MARK || size < 2 || size > a.low_top - q) return FAULT_BAD;
    if (!blocks.empty() && w[q + 1].second_half != blocks.back()) return FAULT_BAD;
    p = q + size;
    const NodeRef next = w[q + 1].first_half;
    // The ring must rise, and a block must not reach into the next one.
    if (next != a.free_ring_start && (next < p || next > a.low_top)) return FAULT_BAD;
    blocks.push_back(q);
    q = next;
  } while (q != a.free_ring_start);
  if (w[a.free_ring_start + 1].second_half != blocks.back()) return FAULT_BAD;
  if (p <= a.low_top && !read_mem_words(f, w + p, static_cast<size_t>(a.low_top + 1 - p)))
    return FAULT_BAD;
  if (w[a.low_top].first_half != 0 || w[a.low_top].second_half != 0) return FAULT_BAD;
  // The allocator merges a block with whatever behind it looks free: only a ring block may.
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    const NodeRef behind = blocks[i] + w[blocks[i]].second_half;
    if (behind != blocks[i + 1] && w[behind].first_half == FREE_MARK) return FAULT_BAD;
  }
  const NodeRef last_end = blocks.back() + w[blocks.back()].second_half;
  if (last_end < a.low_top && w[last_end].first_half == FREE_MARK) return FAULT_BAD;
  return FAULT_NONE;
}

// Items 14 .. 17: the high region and the counters.
ImageFault load_high_region(ImageReader& f, StagedImage& s) {
  NodeAllocState& a = s.alloc;
  int32_t v;
  if (!read_in_range(f, v, a.low_top + 1, HIGH_STATIC_START)) return FAULT_BAD;
  a.high_bottom = v;
  if (!read_in_range(f, v, 0, HIGH_END)) return FAULT_BAD;
  a.word_free_list = v;
  a.high_end = HIGH_END;
  const size_t high_count = static_cast<size_t>(HIGH_END + 1 - a.high_bottom);
  if (s.words_in_place) {
    s.high_words = word_memory_data() + a.high_bottom;
  } else {
    s.high_storage.assign(high_count, MemWord{0, 0});
    s.high_words = s.high_storage.data();
  }
  if (!read_mem_words(f, s.high_words, high_count)) return FAULT_BAD;
  // The free one-word nodes lie in the high region below its static words, and the list ends.
  int32_t steps = HIGH_STATIC_START - a.high_bottom;
  for (NodeRef r = a.word_free_list; r != NULL_REF;
       r = s.high_words[static_cast<size_t>(r - a.high_bottom)].first_half) {
    if (r < a.high_bottom || r >= HIGH_STATIC_START || steps-- == 0) return FAULT_BAD;
  }
  if (!read_int(f, a.low_words_used) || !read_int(f, a.high_words_used)) return FAULT_BAD;
  return FAULT_NONE;
}

// The entry of symbol p from its two records (name word, meaning word), and whether it is sound.
bool decode_symbol_entry(const uint8_t* r, StagedImage& s, SymRef p) {
  SymbolName& n = s.names[p];
  SymbolMeaning& m = s.meanings[p];
  n = SymbolName{get_u32(r), get_u32(r + 4)};
  m = SymbolMeaning{get_u32(r + 8), get_u32(r + 12)};
  // A command code is 1 .. 85, plus OUTER_TAG when outer: 86 alone would be code 0.
  return (n.text == 0 || is_string_of(s, n.text)) && n.next >= 0 && n.next <= SYMBOL_COUNT &&
         m.sym_cmd >= 1 && m.sym_cmd < 2 * OUTER_TAG && m.sym_cmd % OUTER_TAG != 0;
}

// The entries of symbols first .. last, two records each.
bool read_symbol_entries(ImageReader& f, StagedImage& s, SymRef first, SymRef last) {
  constexpr size_t RECORDS_PER_ENTRY = 2;
  SymRef p = first;
  while (p <= last) {
    size_t got;
    const uint8_t* r = take_records(f, RECORDS_PER_ENTRY * static_cast<size_t>(last + 1 - p),
                                    got, RECORDS_PER_ENTRY);
    if (!r) return false;
    for (size_t k = 0; k < got; k += RECORDS_PER_ENTRY, r += RECORDS_PER_ENTRY * RECORD_SIZE)
      if (!decode_symbol_entry(r, s, p++)) return false;
  }
  return true;
}

// Items 18 .. 21.
ImageFault load_symbols(ImageReader& f, StagedImage& s) {
  if (s.symbols_in_place) {  // every entry already free and undefined
    s.names = live_symbol_names();
    s.meanings = live_symbol_meanings();
  } else {
    s.name_storage.assign(SYMBOL_COUNT + 1, SymbolName{0, 0});
    s.meaning_storage.assign(SYMBOL_COUNT + 1, SymbolMeaning{NULL_REF, CMD_NAME});
    s.names = s.name_storage.data();
    s.meanings = s.meaning_storage.data();
  }
  int32_t highest;
  if (!read_in_range(f, highest, HASH_FIRST, SYM_INACCESSIBLE)) return FAULT_BAD;
  s.hash_low_water = highest;
  int32_t p = 0;
  do {
    if (!read_in_range(f, p, p + 1, highest)) return FAULT_BAD;
    if (!read_symbol_entries(f, s, p, p)) return FAULT_BAD;
  } while (p != highest);
  if (!read_symbol_entries(f, s, highest + 1, SYMBOL_COUNT)) return FAULT_BAD;
  if (!read_int(f, s.symbol_count)) return FAULT_BAD;
  return FAULT_NONE;
}

// Items 22 .. 29.
ImageFault load_tables(ImageReader& f, StagedImage& s) {
  int32_t v;
  if (!read_in_range(f, v, INT_BUILTIN_COUNT, MAX_INTERNALS)) return FAULT_BAD;
  s.internal_count = v;
  for (int k = 1; k <= s.internal_count; ++k) {
    if (!read_int(f, s.internal_values[k])) return FAULT_BAD;
    if (!read_int(f, v) || !is_string_of(s, v)) return FAULT_BAD;
    s.internal_names[k] = v;
  }
  if (!read_in_range(f, v, 0, SYM_INACCESSIBLE)) return FAULT_BAD;
  s.start_token = v;
  if (!read_in_range(f, v, INTERACT_BATCH, INTERACT_ERRORSTOP)) return FAULT_BAD;
  s.interaction_mode = v;
  if (!read_int(f, v) || !is_string_of(s, v)) return FAULT_BAD;
  s.image_ident = v;
  if (!read_in_range(f, v, 1, SYMBOL_COUNT)) return FAULT_BAD;
  s.group_begin_sym = v;
  if (!read_in_range(f, v, 1, SYMBOL_COUNT)) return FAULT_BAD;
  s.group_end_sym = v;
  // the newest independent's serial: new ones count on from it, and the solver takes serials
  // apart by % and <<, so it must be one a run can reach
  if (!read_in_range(f, s.serial_counter, 0, MAX_SERIAL_NUMBER) ||
      s.serial_counter % SERIAL_STEP != 0)
    return FAULT_BAD;
  int32_t digest = 0;
  const uint32_t expected = f.digest;  // of every record before the closing one
  if (!read_halves(f, v, digest) || v != IMAGE_CLOSING_VALUE) return FAULT_BAD;
  if (static_cast<uint32_t>(digest) != expected) return FAULT_BAD;
  return FAULT_NONE;
}

// A symbol that names an internal quantity indexes the internal table with its modifier, so
// the modifier must be one of the quantities the image defines. (The free slots, most of them,
// are names: passed over before the division.)
ImageFault check_internal_symbols(const StagedImage& s) {
  for (SymRef p = 0; p <= SYMBOL_COUNT; ++p) {
    const SymbolMeaning& m = s.meanings[p];
    if (m.sym_cmd != CMD_NAME && m.sym_cmd % OUTER_TAG == CMD_INTERNAL_VAR &&
        (m.sym_mod < 1 || m.sym_mod > s.internal_count))
      return FAULT_BAD;
  }
  return FAULT_NONE;
}

ImageFault load_staged(ImageReader& f, StagedImage& s) {
  ImageFault fault = load_header_and_pool(f, s);
  if (fault == FAULT_NONE) fault = load_low_region(f, s);
  if (fault == FAULT_NONE) fault = load_high_region(f, s);
  if (fault == FAULT_NONE) fault = load_symbols(f, s);
  if (fault == FAULT_NONE) fault = load_tables(f, s);
  if (fault == FAULT_NONE) fault = check_internal_symbols(s);
  if (fault == FAULT_NONE) {
    const ImageView view{s.low_words,  s.alloc.low_top,     s.alloc.free_ring_start,
                         s.high_words, s.alloc.high_bottom, s.alloc.word_free_list,
                         s.meanings,   s.string_count};
    if (!check_image_structures(view)) fault = FAULT_BAD;
  }
  return fault;
}

// The checked image replaces the live pool, memory, symbols, internals and run-wide values.
void commit_staged(const StagedImage& s) {
  restore_pool(s.pool_chars, s.pool_used, s.string_starts, s.string_count);

  MemWord* memory = word_memory_data();
  if (!s.words_in_place) std::copy(s.low_words, s.low_words + s.alloc.low_top + 1, memory);
  // The gap between the regions is zero. In a fresh process it already is, and leaving it
  // alone spares touching 2 MB of pages; after earlier use of the memory it is cleared.
  if (!word_memory_fresh()) {
    std::fill(memory + s.alloc.low_top + 1, memory + s.alloc.high_bottom, MemWord{0, 0});
    std::fill(memory + HIGH_END + 1, memory + word_memory_size(), MemWord{0, 0});
  }
  note_word_memory_in_use();
  if (!s.words_in_place)
    std::copy(s.high_words, s.high_words + (HIGH_END + 1 - s.alloc.high_bottom),
              memory + s.alloc.high_bottom);
  restore_node_alloc(s.alloc);

  restore_symbols(s.names, s.meanings, s.hash_low_water, s.symbol_count,
                  s.group_begin_sym, s.group_end_sym);

  restore_internals(s.internal_count, s.internal_values, s.internal_names);
  set_start_token(s.start_token);
  set_interaction_mode(s.interaction_mode);
  set_image_ident(s.image_ident);
  restore_serial_counter(s.serial_counter);
}

// A refused image read in place gives back words and symbols as empty as they were (the pool
// stays empty: what the image put into its arrays lies past its used part).
void undo_in_place(const StagedImage& s) {
  if (s.words_in_place) {
    MemWord* memory = word_memory_data();
    if (s.low_words) std::fill(memory, memory + s.alloc.low_top + 1, MemWord{0, 0});
    if (s.high_words)
      std::fill(memory + s.alloc.high_bottom, memory + HIGH_END + 1, MemWord{0, 0});
  }
  if (s.symbols_in_place && s.names) clear_symbol_entries();
}

}  // namespace

// A zero byte only multiplies the digest by the prime, so the zero bytes at the top of a record
// (most records hold small numbers or four characters) take one multiplication by a power of
// the prime instead of one step each. Each step waits for the one before it; fewer steps are
// what makes the digest faster.
uint32_t digest_image_record(uint32_t digest, const uint8_t* record) {
  constexpr uint32_t PRIME = 16777619u;
  constexpr uint32_t PRIME_TO_4 = PRIME * PRIME * PRIME * PRIME;
  constexpr uint32_t PRIME_TO_6 = PRIME_TO_4 * PRIME * PRIME;
  const auto step = [&digest](uint8_t byte) { digest = (digest ^ byte) * PRIME; };
  const bool low_two_only = (record[2] | record[3] | record[4] | record[5] | record[6] |
                             record[7]) == 0;
  step(record[0]);
  step(record[1]);
  if (low_two_only) return digest * PRIME_TO_6;
  step(record[2]);
  step(record[3]);
  if ((record[4] | record[5] | record[6] | record[7]) == 0) return digest * PRIME_TO_4;
  for (int i = 4; i < RECORD_SIZE; ++i) step(record[i]);
  return digest;
}

// The same digest over many records. A zero byte only multiplies the digest by the prime, and
// (d ^ b) * P * P^z = (d ^ b) * P^(1 + z): so the digest is held as digest * P^owed, a run of
// zero bytes (within a record or across records) only adds to owed, and each non-zero byte
// takes one multiplication by the power owed and one xor. That is the whole chain of steps
// the processor must take one after another; the zeros leave it.
uint32_t digest_image_records(uint32_t digest, const uint8_t* records, size_t count) {
  constexpr uint32_t PRIME = 16777619u;
  constexpr unsigned MAX_OWED = 8 * RECORD_SIZE;  // owed is settled at a record end above this
  static constexpr auto powers = [] {
    std::array<uint32_t, MAX_OWED + RECORD_SIZE + 1> p{};
    p[0] = 1;
    for (size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * PRIME;
    return p;
  }();
  unsigned owed = 0;  // the digest so far is digest * PRIME^owed
  for (size_t r = 0; r < count; ++r, records += RECORD_SIZE) {
    const uint64_t word = static_cast<uint32_t>(get_u32(records)) |
                          uint64_t{static_cast<uint32_t>(get_u32(records + 4))} << 32;
    // bit 8i + 7 set where byte i is not zero
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
    uint64_t nonzero = (((word & LOW7) + LOW7) | word) & ~LOW7;
    unsigned next = 0;  // the byte after the last one taken
    while (nonzero != 0) {
      const unsigned i = static_cast<unsigned>(std::countr_zero(nonzero)) / 8;
      digest = digest * powers[owed + i - next] ^ records[i];
      owed = 1;
      next = i + 1;
      nonzero &= nonzero - 1;
    }
    owed += RECORD_SIZE - next;
    if (owed > MAX_OWED) {
      digest *= powers[owed];
      owed = 0;
    }
  }
  return digest * powers[owed];
}

// ---- entry points ---------------------------------------------------------------------------------

void dump_memory_image() {
  make_identification();

  RecordFile file{"", nullptr, RECORD_SIZE, {}, true, {}, {}};
  compose_job_file_name(S_IMAGE_EXTENSION);
  while (!open_words_out(file)) ask_file_name(S_IMAGE_ROLE, S_IMAGE_EXTENSION, g_line.open_error);

  emit_on_fresh_line(S_IMAGE_DUMPING);
  const StrNum name = name_string_of_file();
  emit_string(name);
  // Only a string made just now is given up; "?" (no room for the name) is a permanent one.
  if (name >= 256 && name == g_pool.string_count - 1) drop_string(name);
  emit_on_fresh_line(g_pool.image_ident);

  ImageStream out{file, FNV_START};
  dump_header_and_pool(out);
  end_line();
  emit_integer(g_pool.string_count);
  emit_string(S_IMAGE_STRINGS);
  emit_integer(g_pool.pool_used);

  prepare_free_ring();
  const int32_t dumped = dump_memory_words(out);
  end_line();
  emit_integer(dumped);
  emit_string(S_IMAGE_WORDS);
  emit_integer(g_node_alloc.low_words_used);
  emit_char('&');
  emit_integer(g_node_alloc.high_words_used);

  const int32_t symbols = dump_symbols(out);
  end_line();
  emit_integer(symbols);
  emit_string(S_IMAGE_SYMBOLS);

  dump_tables_and_close(out);
  set_internal(INT_TRACE_STATS, 0);
  const std::string path = file.name;
  // The image takes its name only when it is complete: a failed dump leaves an earlier image
  // of that name as it was, and removes what it wrote.
  const int failure = close_record_file(file);
  if (failure != 0) {
    if (failure != OUTPUT_NAME_LOST) {
      emit_on_fresh_line(S_IMAGE_WRITE_FAILED);
      end_line();
    }
    report_output_failure(path, failure);
  }
}

bool load_memory_image(RecordFile& image) {
  auto staged = std::make_unique<StagedImage>();
  staged->pool_in_place = pool_is_empty();
  staged->words_in_place = word_memory_fresh();
  staged->symbols_in_place = symbol_entries_untouched();
  ImageReader in(image);
  if (image.stream && !image.at_end) {  // the record looked ahead at the open comes first
    std::memcpy(in.bytes, image.lookahead, RECORD_SIZE);
    in.size = RECORD_SIZE;
  }
  const ImageFault fault = load_staged(in, *staged);
  if (fault == FAULT_NONE) {
    commit_staged(*staged);
    return true;
  }
  undo_in_place(*staged);
  if (fault == FAULT_POOL_SIZE) std::fputs("---! Must increase the string pool size\n", stdout);
  if (fault == FAULT_STRING_COUNT) std::fputs("---! Must increase the max strings\n", stdout);
  std::fputs("(Fatal base file error; I'm stymied)\n", stdout);
  return false;
}

}  // namespace zv

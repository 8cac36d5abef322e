// Helpers of the memory image tests: reading and changing records of an image held in memory,
// resealing its digest after a change, and finding where its items begin by walking the file
// the way the loader reads it (independent of the dump's own code).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace zv::test {

using Bytes = std::vector<uint8_t>;

inline int32_t record_int(const Bytes& b, size_t i) {
  int32_t v;
  std::memcpy(&v, b.data() + 8 * i, 4);  // the test hosts are little-endian, like the file
  return v;
}
inline void set_record_int(Bytes& b, size_t i, int32_t v) { std::memcpy(b.data() + 8 * i, &v, 4); }
inline int32_t record_second(const Bytes& b, size_t i) {
  int32_t v;
  std::memcpy(&v, b.data() + 8 * i + 4, 4);
  return v;
}
inline void set_record_second(Bytes& b, size_t i, int32_t v) { std::memcpy(b.data() + 8 * i + 4, &v, 4); }

// Writes the digest of every record before the closing one into the closing record, as the
// dump does, so that a damaged image reaches the loader's structural checks.
inline void reseal(Bytes& b) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i + 8 < b.size(); ++i) {
    h ^= b[i];
    h *= 16777619u;
  }
  for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = static_cast<uint8_t>(h >> (8 * i));
}

// Where the items of an image begin (record indices), found by walking the file the way the
// loader reads it: the character records by their count, the low region along its free ring,
// the symbol list up to the highest symbol. Independent of the dump's own code.
struct ImageItems {
  size_t chars, low_top, low_words, high_bottom, counts, highest, sym_list, sym_rest, sym_count,
      internals, start_token, end;  // end: one past the closing record
  size_t char_records;              // records of item 10
};

inline ImageItems locate_items(const Bytes& b) {
  ImageItems it{};
  const int32_t used = record_int(b, 6), strings = record_int(b, 7);
  it.chars = 9 + static_cast<size_t>(strings);
  size_t k = 1;  // offset 0 always, then each 4j with 4j + 4 < used; then the last four
  while (static_cast<int32_t>(4 * k) + 4 < used) ++k;
  it.char_records = k + 1;
  it.low_top = it.chars + it.char_records;
  it.low_words = it.low_top + 2;
  const int32_t low_top = record_int(b, it.low_top), start = record_int(b, it.low_top + 1);
  size_t at = it.low_words;  // record of word p
  int32_t p = 0, q = start;
  for (int guard = 0; guard < 100000; ++guard) {
    const size_t head = at + static_cast<size_t>(q - p);
    at += static_cast<size_t>(q + 2 - p);
    p = q + record_second(b, head);
    q = record_int(b, head + 1);
    if (q == start) break;
  }
  at += static_cast<size_t>(low_top + 1 - p);
  it.high_bottom = at;
  it.counts = at + 2 + static_cast<size_t>(262142 + 1 - record_int(b, at));
  it.highest = it.counts + 2;
  const int32_t highest = record_int(b, it.highest);
  size_t r = it.highest + 1;
  it.sym_list = r;
  while (r < b.size() / 8 && record_int(b, r) != highest) r += 3;
  it.sym_rest = r + 3;
  it.sym_count = it.sym_rest + 2 * static_cast<size_t>(4269 - highest);
  it.internals = it.sym_count + 1;
  it.start_token = it.internals + 1 + 2 * static_cast<size_t>(record_int(b, it.internals));
  it.end = it.start_token + 7;
  return it;
}

}  // namespace zv::test

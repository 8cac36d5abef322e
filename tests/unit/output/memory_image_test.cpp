// Memory images: the record layout of a dump, a dump followed by a load that restores every
// table, the free ring put in address order, the report lines, and refusal of foreign,
// truncated and damaged images without touching the live state.
#include "output/memory_image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/internal_table.h"
#include "expr/linear_deps.h"
#include "expr/values.h"
#include "input/file_names.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "output/image_records.h"
#include "pool_strings.h"
#include "shell/run_cycle.h"
#include "test_support.h"
#include "text/error_report.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv::test {
namespace {

// Everything an image restores, copied from the live tables.
struct Snapshot {
  int32_t pool_used, string_count;
  std::vector<int32_t> starts;
  std::string chars;
  NodeAllocState alloc;
  std::vector<MemWord> words;
  std::vector<SymbolName> names;
  std::vector<SymbolMeaning> meanings;
  SymRef hash_low_water;
  int32_t symbol_count;
  SymRef group_begin, group_end;
  int internal_count;
  std::vector<Fix16> values;
  std::vector<StrNum> internal_names;
  SymRef start_token;
  int interaction_mode;
  StrNum image_ident;
  int32_t serial_counter;

  static Snapshot take() {
    Snapshot s;
    s.pool_used = g_pool.pool_used;
    s.string_count = g_pool.string_count;
    s.starts.assign(g_pool.string_starts, g_pool.string_starts + s.string_count + 1);
    s.chars.assign(reinterpret_cast<const char*>(g_pool.pool_chars),
                   static_cast<size_t>(s.pool_used));
    s.alloc = g_node_alloc;
    s.words.assign(word_memory_data(), word_memory_data() + word_memory_size());
    s.names.assign(g_symbols.names, g_symbols.names + SYMBOL_COUNT + 1);
    s.meanings.assign(g_symbols.meanings, g_symbols.meanings + SYMBOL_COUNT + 1);
    s.hash_low_water = g_symbols.hash_low_water;
    s.symbol_count = g_symbols.symbol_count;
    s.group_begin = g_symbols.group_begin_sym;
    s.group_end = g_symbols.group_end_sym;
    s.internal_count = g_internal_table.count;
    const InternalTableState& t = g_internal_table;
    s.values.assign(t.value + 1, t.value + t.count + 1);
    s.internal_names.assign(t.name + 1, t.name + t.count + 1);
    s.start_token = g_symbols.start_token;
    s.interaction_mode = g_error.interaction_mode;
    s.image_ident = g_pool.image_ident;
    s.serial_counter = g_linear_deps.serial_counter;
    return s;
  }
};

// The cheap fingerprint of the live state that a refused image must leave alone.
struct Fingerprint {
  int32_t string_count, pool_used, low_top, ring, high_bottom, low_water, sym_text_a;
  int interaction_mode, internal_count;
  StrNum ident;
  MemWord word_100;
  bool operator==(const Fingerprint& o) const {
    return std::memcmp(this, &o, sizeof *this) == 0;
  }
  static Fingerprint take() {
    Fingerprint f;
    std::memset(&f, 0, sizeof f);
    f.string_count = g_pool.string_count;
    f.pool_used = g_pool.pool_used;
    f.low_top = g_node_alloc.low_top;
    f.ring = g_node_alloc.free_ring_start;
    f.high_bottom = g_node_alloc.high_bottom;
    f.low_water = g_symbols.hash_low_water;
    f.sym_text_a = sym_text('a' + 1);
    f.interaction_mode = g_error.interaction_mode;
    f.internal_count = g_internal_table.count;
    f.ident = g_pool.image_ident;
    f.word_100 = read_word(100);
    return f;
  }
};

class MemoryImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.entered());
    start_ini_run();
  }
  void TearDown() override { g_pool.pool_capacity = g_options.pool_capacity; }

  // As an initialisation run after its first line: pool file, primitives, fixed date.
  static void start_ini_run() {
    reset_runtime();
    initialize_tables();
    init_word_memory();
    init_ini_tables();
    register_primitives();
    g_pool.run_first_string = g_pool.string_count;
    g_pool.run_first_char = g_pool.pool_used;
    g_options.ini_mode = true;
    set_internal(INT_YEAR, 2026 * FIX_ONE);
    set_internal(INT_MONTH, 3 * FIX_ONE);
    set_internal(INT_DAY, 14 * FIX_ONE);
    g_error.interaction_mode = INTERACT_BATCH;
    g_print.selector = OUT_NONE;
    g_file_names.job_stem = make_string("imgjob");
    g_pool.string_refs[g_file_names.job_stem] = REF_PERMANENT;
  }

  // As a normal run before its image: an empty pool, tables and memory from the start-up.
  static void start_normal_run() {
    reset_runtime_bare();
    initialize_tables();
    init_word_memory();
    init_node_alloc();
  }

  // As the start-up of a normal run: no strings, the memory never used and every symbol free, so
  // that the loader reads the pool, words and symbols straight into the live tables.
  static void start_fresh_run() {
    reset_runtime_bare();
    initialize_tables();
    init_word_memory();
    init_string_pool(g_options.pool_capacity);
  }

  // Some work of a job: names with meanings, fragmented memory, one-word nodes given back, a
  // declared internal, a start token and a serial counter.
  static void do_some_work() {
    SymRef alpha = lookup_name("alpha");
    // A macro whose body is the one token "alpha": reference node, kind node, token.
    NodeRef token = alloc_word(), kind = alloc_word(), body = alloc_word();
    write_word(token, MemWord{NULL_REF, alpha});
    write_word(kind, MemWord{token, MACRO_KIND_NONE});
    write_word(body, MemWord{kind, 0});
    set_sym_cmd(alpha, CMD_MACRO);
    set_sym_mod(alpha, body);
    lookup_name("beta");
    lookup_name("aae");  // shares its hash chain with "abc": takes a slot from the top
    lookup_name("abc");
    std::vector<NodeRef> nodes;
    for (int i = 0; i < 40; ++i) {
      NodeRef p = alloc_node(2 + i % 9);
      write_second_half(p, 1000 + i);
      nodes.push_back(p);
    }
    for (int i : {3, 5, 4, 17, 30, 31, 12, 11}) release_node(nodes[i], 2 + i % 9);
    std::vector<NodeRef> words;
    for (int i = 0; i < 30; ++i) {
      NodeRef w = alloc_word();
      write_second_half(w, 77 + i);
      words.push_back(w);
    }
    for (int i : {2, 9, 20}) release_word(words[i]);
    g_internal_table.count = INT_BUILTIN_COUNT + 1;
    g_internal_table.value[g_internal_table.count] = 5 * FIX_ONE;
    g_internal_table.name[g_internal_table.count] = make_string("weight");
    set_internal(INT_GRANULARITY, 3 * FIX_ONE);
    set_start_token(alpha);
    g_linear_deps.serial_counter = 64 * 9;
    make_string("a string of the job");
  }

  // The image of the job above, dumped into imgjob.bas.
  static Bytes dump_and_read() {
    do_some_work();
    dump_memory_image();
    return file_bytes("imgjob.bas");
  }

  static Bytes file_bytes(const char* name) {
    Bytes b;
    FILE* f = std::fopen(name, "rb");
    if (!f) return b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return b;
  }

  // Loads an image held in memory, through a record file primed as open_words_in primes it:
  // a stream of the bytes (read through the stream), or a file of them (read past it).
  static bool load_bytes(const Bytes& b, bool from_file = false) {
    RecordFile r{"mem", nullptr, 8, {}, true, {}, {}};
    if (from_file) {
      FILE* out = std::fopen("copy.bas", "wb");
      if (!out || (!b.empty() && std::fwrite(b.data(), 1, b.size(), out) != b.size()) ||
          std::fclose(out) != 0) {
        ADD_FAILURE() << "copy.bas not written";
        return false;
      }
      r.stream = std::fopen("copy.bas", "rb");
    } else {
      r.stream = b.empty() ? std::tmpfile()
                           : fmemopen(const_cast<uint8_t*>(b.data()), b.size(), "rb");
    }
    if (!r.stream) {
      ADD_FAILURE() << "no stream";
      return false;
    }
    r.at_end = std::fread(r.lookahead, 1, 8, r.stream) != 8;
    bool ok = load_memory_image(r);
    close_record_file(r);
    return ok;
  }

  // load_bytes, with what it printed on the standard output.
  static bool load_bytes_printing(const Bytes& b, std::string& out, bool from_file = false) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    bool ok = load_bytes(b, from_file);
    std::fflush(stdout);
    out = ::testing::internal::GetCapturedStdout();
    return ok;
  }

  ScratchDirectory dir_{"zv_image_test"};
};

constexpr const char* kFatal = "(Fatal base file error; I'm stymied)\n";

// ---- layout -----------------------------------------------------------------------------------

TEST_F(MemoryImageTest, RecordsFollowTheLayout) {
  const Bytes b = dump_and_read();
  ASSERT_EQ(b.size() % 8, 0u);
  const size_t n = b.size() / 8;
  EXPECT_EQ(static_cast<uint32_t>(record_int(b, 0)), POOL_CHECKSUM);
  EXPECT_EQ(record_int(b, 1), 0);
  EXPECT_EQ(record_int(b, 2), 262142);
  EXPECT_EQ(record_int(b, 3), 4000);
  EXPECT_EQ(record_int(b, 4), 3391);
  EXPECT_EQ(record_int(b, 5), 6);
  const int32_t used = record_int(b, 6), strings = record_int(b, 7);
  EXPECT_EQ(used, g_pool.pool_used);
  EXPECT_EQ(strings, g_pool.string_count);
  for (int32_t s = 0; s <= strings; ++s)
    ASSERT_EQ(record_int(b, 8 + static_cast<size_t>(s)), g_pool.string_starts[s]) << s;
  // Integer records leave bytes 4..7 empty.
  for (size_t i = 0; i < 8; ++i)
    EXPECT_EQ(b[8 * i + 4] | b[8 * i + 5] | b[8 * i + 6] | b[8 * i + 7], 0) << i;
  // Characters: offsets 0, 4, ... while offset + 4 < used, then the last four.
  const size_t chars_at = 9 + static_cast<size_t>(strings);
  int32_t full = 1;  // records before the last: offset 0 and each 4k with 4k + 4 < used
  while (4 * full + 4 < used) ++full;
  for (int32_t r = 0; r < full; ++r)
    ASSERT_EQ(std::memcmp(b.data() + 8 * (chars_at + static_cast<size_t>(r)),
                          g_pool.pool_chars + 4 * r, 4), 0) << r;
  const size_t last = chars_at + static_cast<size_t>(full);
  EXPECT_EQ(std::memcmp(b.data() + 8 * last, g_pool.pool_chars + used - 4, 4), 0);
  EXPECT_EQ(record_int(b, last + 1), g_node_alloc.low_top);
  EXPECT_EQ(record_int(b, last + 2), g_node_alloc.free_ring_start);
  // The tail: start token, mode, identification, group words, serial counter, closing value.
  EXPECT_EQ(record_int(b, n - 7), g_symbols.start_token);
  EXPECT_EQ(record_int(b, n - 6), INTERACT_BATCH);
  EXPECT_EQ(record_int(b, n - 5), g_pool.image_ident);
  EXPECT_EQ(record_int(b, n - 4), g_symbols.group_begin_sym);
  EXPECT_EQ(record_int(b, n - 3), g_symbols.group_end_sym);
  EXPECT_EQ(record_int(b, n - 2), 64 * 9);
  EXPECT_EQ(record_int(b, n - 1), IMAGE_CLOSING_VALUE);
  EXPECT_TRUE(string_equals(g_pool.image_ident, " (image imgjob 26.3.14)"));
  EXPECT_EQ(g_pool.string_refs[g_pool.image_ident], REF_PERMANENT);

  // The middle: walked item by item, the file ends exactly after the closing record.
  const ImageItems it = locate_items(b);
  EXPECT_EQ(it.low_top, last + 1);
  EXPECT_EQ(it.start_token, n - 7);
  EXPECT_EQ(it.end, n);
  // Item 13 leaves out all of each free block but its two header words; item 17 holds the usage
  // recounted from the ring and the one-word free list.
  const NodeAllocState& a = g_node_alloc;
  int32_t free_words = 0, blocks = 0, free_list = 0;
  NodeRef q = a.free_ring_start;
  do {
    free_words += read_second_half(q);
    ++blocks;
    q = read_first_half(q + 1);
  } while (q != a.free_ring_start && blocks < 1000);
  ASSERT_GT(blocks, 1);
  for (NodeRef r = a.word_free_list; r != NULL_REF && free_list < 1000; r = read_first_half(r))
    ++free_list;
  ASSERT_GT(free_list, 0);
  EXPECT_EQ(it.high_bottom - it.low_words,
            static_cast<size_t>(a.low_top + 1 - free_words + 2 * blocks));
  EXPECT_EQ(record_int(b, it.high_bottom), a.high_bottom);
  EXPECT_EQ(record_int(b, it.high_bottom + 1), a.word_free_list);
  EXPECT_EQ(record_int(b, it.counts), a.low_top - free_words);
  EXPECT_EQ(record_int(b, it.counts + 1), HIGH_END + 1 - a.high_bottom - free_list);
  // Items 18 and 21: the low-water mark, and every slot from it to the last hashed one counted
  // with the named symbols below it (each of which is listed in item 19).
  const SymRef low_water = g_symbols.hash_low_water;
  EXPECT_EQ(record_int(b, it.highest), low_water);
  int32_t named = 0;
  for (SymRef p = 1; p <= low_water; ++p) named += sym_text(p) != 0;
  EXPECT_EQ(it.sym_rest - it.sym_list, 3 * static_cast<size_t>(named));
  EXPECT_EQ(record_int(b, it.sym_count), HASH_LAST - low_water + named);
  EXPECT_EQ(record_int(b, it.internals), INT_BUILTIN_COUNT + 1);
  // Item 23: value and name of each internal, the declared one last.
  const size_t declared = it.internals + 2 * (INT_BUILTIN_COUNT + 1) - 1;
  EXPECT_EQ(record_int(b, declared), 5 * FIX_ONE);
  EXPECT_TRUE(string_equals(record_int(b, declared + 1), "weight"));
}

// Item 10 for each length of the pool modulo 4: the job name's length moves the pool's end.
TEST_F(MemoryImageTest, CharacterRecordsCoverThePoolForEveryLength) {
  for (const char* stem : {"j", "jo", "job", "jobs"}) {
    start_ini_run();
    g_file_names.job_stem = make_string(stem);
    g_pool.string_refs[g_file_names.job_stem] = REF_PERMANENT;
    dump_memory_image();
    const Bytes b = file_bytes((std::string(stem) + ".bas").c_str());
    ASSERT_FALSE(b.empty()) << stem;
    const int32_t used = record_int(b, 6);
    ASSERT_EQ(used, g_pool.pool_used) << stem;
    const ImageItems it = locate_items(b);
    EXPECT_EQ(it.end, b.size() / 8) << stem;
    // Offsets 0, 4, ... while offset + 4 < used, then used - 4.
    size_t r = it.chars;
    for (int32_t k = 0; k == 0 || k + 4 < used; k += 4, ++r)
      ASSERT_EQ(std::memcmp(b.data() + 8 * r, g_pool.pool_chars + k, 4), 0) << stem << " " << k;
    EXPECT_EQ(std::memcmp(b.data() + 8 * r, g_pool.pool_chars + used - 4, 4), 0) << stem;
    EXPECT_EQ(r + 1, it.low_top) << stem;
  }
}

// ---- the free ring ----------------------------------------------------------------------------

TEST_F(MemoryImageTest, FreeRingIsMergedAndSortedBeforeTheDump) {
  // Five nodes cut from the top of the first block lie below each other; releasing the middle
  // three in a scrambled order leaves three neighbouring blocks out of address order.
  std::vector<NodeRef> x;
  for (int i = 0; i < 5; ++i) x.push_back(alloc_node(4));
  release_node(x[1], 4);
  release_node(x[3], 4);
  release_node(x[2], 4);
  int32_t free_before = 0;
  NodeRef p = g_node_alloc.free_ring_start;
  do {
    free_before += read_second_half(p);
    p = read_first_half(p + 1);
  } while (p != g_node_alloc.free_ring_start);

  prepare_free_ring();
  std::vector<std::pair<NodeRef, int32_t>> ring;
  p = g_node_alloc.free_ring_start;
  do {
    EXPECT_EQ(read_first_half(p), FREE_MARK);
    EXPECT_EQ(read_second_half(read_first_half(p + 1) + 1), p) << "back link of the next block";
    ring.emplace_back(p, read_second_half(p));
    p = read_first_half(p + 1);
  } while (p != g_node_alloc.free_ring_start && ring.size() < 100);
  const std::vector<std::pair<NodeRef, int32_t>> want{{23, x[4] - 23}, {x[3], 12}};
  EXPECT_EQ(ring, want);
  EXPECT_EQ(ring[0].second + ring[1].second, free_before);
  // The allocators work on the result: once the first block is nearly used up, the merged
  // block is taken whole.
  EXPECT_EQ(alloc_node(x[4] - 23 - 2), 25);
  EXPECT_EQ(alloc_node(12), x[3]);
}

// ---- round trip -------------------------------------------------------------------------------

// The gap between the regions is left alone only while the memory is known to be zero (a fresh
// process); memory used before is cleared there, and a fresh load marks the memory in use.
TEST_F(MemoryImageTest, LoadClearsTheGapOnlyWhenTheMemoryWasUsedBefore) {
  const Bytes b = dump_and_read();
  const NodeRef gap_word = g_node_alloc.low_top + 100;
  start_normal_run();  // the allocator has started: the memory counts as used
  write_word(gap_word, MemWord{12345, 678});
  ASSERT_TRUE(load_bytes(b));
  EXPECT_EQ(read_word(gap_word).first_half, 0);
  EXPECT_EQ(read_word(gap_word).second_half, 0);
  init_word_memory();  // all zero, as in a fresh process
  EXPECT_TRUE(word_memory_fresh());
  ASSERT_TRUE(load_bytes(b));
  EXPECT_FALSE(word_memory_fresh());
  EXPECT_EQ(read_word(gap_word).first_half, 0);
}

TEST_F(MemoryImageTest, LoadRestoresWhatTheDumpSaved) {
  const Bytes b = dump_and_read();
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(internal(INT_TRACE_STATS), 0);
  const SymRef aae = lookup_name("aae"), abc = lookup_name("abc");
  const Snapshot before = Snapshot::take();

  // Into storage of the loader's own (the tables were in use), then straight into the tables;
  // the image many pieces of the loader's buffer long, from a stream and from a file.
  ASSERT_GT(b.size(), 3 * 16384u);
  for (const int way : {0, 1, 2, 3}) {
    const bool fresh = way % 2 == 1, from_file = way >= 2;
    SCOPED_TRACE(std::string(fresh ? "read in place" : "read into storage of its own") +
                 (from_file ? " from a file" : " from a stream"));
    if (fresh) {
      start_fresh_run();
      ASSERT_TRUE(pool_is_empty());
      ASSERT_TRUE(word_memory_fresh());
      ASSERT_TRUE(symbol_entries_untouched());
    } else {
      start_normal_run();
    }
    std::string out;
    ASSERT_TRUE(load_bytes_printing(b, out, from_file)) << out;
    EXPECT_EQ(out, "");
    const Snapshot after = Snapshot::take();

    EXPECT_EQ(after.pool_used, before.pool_used);
    EXPECT_EQ(after.string_count, before.string_count);
    EXPECT_EQ(after.starts, before.starts);
    EXPECT_EQ(after.chars, before.chars);
    for (int32_t s = 0; s < after.string_count; ++s)
      ASSERT_EQ(g_pool.string_refs[s], REF_PERMANENT) << s;
    EXPECT_EQ(g_pool.run_first_string, before.string_count);
    EXPECT_EQ(g_pool.string_count_high, before.string_count);
    EXPECT_EQ(g_pool.run_first_char, before.pool_used);
    EXPECT_EQ(g_pool.pool_used_high, before.pool_used);

    EXPECT_EQ(std::memcmp(&after.alloc, &before.alloc, sizeof(NodeAllocState)), 0);
    // Every word but the bodies of free blocks comes back; those and the gap are empty.
    std::vector<bool> body(word_memory_size(), false);
    NodeRef q = before.alloc.free_ring_start;
    do {
      for (NodeRef k = q + 2; k < q + before.words[static_cast<size_t>(q)].second_half; ++k)
        body[static_cast<size_t>(k)] = true;
      q = before.words[static_cast<size_t>(q) + 1].first_half;
    } while (q != before.alloc.free_ring_start);
    for (size_t k = 0; k < word_memory_size(); ++k) {
      const bool kept = !body[k] && (k <= static_cast<size_t>(before.alloc.low_top) ||
                                     (k >= static_cast<size_t>(before.alloc.high_bottom) &&
                                      k <= static_cast<size_t>(HIGH_END)));
      const MemWord want = kept ? before.words[k] : MemWord{0, 0};
      ASSERT_EQ(after.words[k].first_half, want.first_half) << k;
      ASSERT_EQ(after.words[k].second_half, want.second_half) << k;
    }

    for (SymRef p = 1; p <= SYMBOL_COUNT; ++p) {
      ASSERT_EQ(after.names[p].text, before.names[p].text) << p;
      ASSERT_EQ(after.names[p].next, before.names[p].next) << p;
      ASSERT_EQ(after.meanings[p].sym_cmd, before.meanings[p].sym_cmd) << p;
      ASSERT_EQ(after.meanings[p].sym_mod, before.meanings[p].sym_mod) << p;
    }
    EXPECT_EQ(after.hash_low_water, before.hash_low_water);
    EXPECT_EQ(after.group_begin, before.group_begin);
    EXPECT_EQ(after.group_end, before.group_end);
    EXPECT_NE(after.group_begin, 0);
    EXPECT_EQ(after.internal_count, INT_BUILTIN_COUNT + 1);
    EXPECT_EQ(after.values, before.values);
    EXPECT_EQ(after.internal_names, before.internal_names);
    EXPECT_EQ(after.start_token, lookup_name("alpha"));
    EXPECT_EQ(after.interaction_mode, INTERACT_BATCH);
    EXPECT_EQ(after.image_ident, before.image_ident);
    EXPECT_EQ(after.serial_counter, 64 * 9);
    // The symbol count is the one the dump counted: names below the low-water mark plus every
    // slot from it to the last hashed one.
    int32_t named = 0;
    for (SymRef p = 1; p <= before.hash_low_water; ++p) named += before.names[p].text != 0;
    EXPECT_EQ(after.symbol_count, HASH_LAST - before.hash_low_water + named);
    // The loaded table works: old names are found without new strings, new ones are entered.
    const int32_t strings = g_pool.string_count;
    EXPECT_EQ(lookup_name("aae"), aae);
    EXPECT_EQ(lookup_name("abc"), abc);
    EXPECT_NE(aae, abc);
    EXPECT_EQ(g_pool.string_count, strings);
    EXPECT_EQ(sym_cmd(lookup_name("alpha")), CMD_MACRO);
    NodeRef node = alloc_node(5);
    EXPECT_GE(node, LOW_STATIC_SIZE);
    release_node(node, 5);
  }
}

// ---- the report -------------------------------------------------------------------------------

TEST_F(MemoryImageTest, DumpReportsTheFileAndTheStatistics) {
  do_some_work();
  g_error.interaction_mode = INTERACT_NONSTOP;
  set_internal(INT_TRACE_STATS, FIX_ONE);
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  dump_memory_image();
  std::fflush(stdout);
  const std::string with_stats = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(internal(INT_TRACE_STATS), 0);
  const std::string strings = std::to_string(g_pool.string_count) + string_text(S_IMAGE_STRINGS) +
                              std::to_string(g_pool.pool_used) + "\n";
  const std::string words = string_text(S_IMAGE_WORDS) +
                            std::to_string(g_node_alloc.low_words_used) + "&" +
                            std::to_string(g_node_alloc.high_words_used) + "\n";
  EXPECT_NE(with_stats.find(string_text(S_IMAGE_DUMPING) + "imgjob.bas\n (image imgjob 26.3.14)\n"),
            std::string::npos) << with_stats;
  EXPECT_NE(with_stats.find(strings), std::string::npos) << with_stats;
  EXPECT_NE(with_stats.find(words), std::string::npos) << with_stats;
  EXPECT_NE(with_stats.find(string_text(S_IMAGE_SYMBOLS)), std::string::npos) << with_stats;
  // The file name string was given up again; the identification stays.
  EXPECT_TRUE(string_equals(g_pool.string_count - 1, " (image imgjob 26.3.14)"));

  // The statistics lines come without the statistics request too; the request itself is
  // switched off in the image, so loading runs do not report their usage unasked.
  start_ini_run();
  do_some_work();
  g_error.interaction_mode = INTERACT_NONSTOP;
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  dump_memory_image();
  std::fflush(stdout);
  const std::string plain = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(plain.rfind(string_text(S_IMAGE_DUMPING) + "imgjob.bas\n (image imgjob 26.3.14)\n", 0),
            0u) << plain;
  EXPECT_NE(plain.find(string_text(S_IMAGE_SYMBOLS)), std::string::npos) << plain;
  EXPECT_EQ(internal(INT_TRACE_STATS), 0);
}

// ---- refusals ---------------------------------------------------------------------------------

TEST_F(MemoryImageTest, ForeignAndDamagedImagesAreRefusedWithTheirMessage) {
  const Bytes good = dump_and_read();
  const size_t n = good.size() / 8;
  const int32_t used = record_int(good, 6), strings = record_int(good, 7);
  int32_t full = 1;
  while (4 * full + 4 < used) ++full;
  const size_t low_top_at = 9 + static_cast<size_t>(strings) + static_cast<size_t>(full) + 1;
  const ImageItems it = locate_items(good);
  ASSERT_EQ(it.end, n);
  ASSERT_EQ(it.low_top, low_top_at);
  const std::string pool_msg = std::string("---! Must increase the string pool size\n") + kFatal;
  const std::string strings_msg = std::string("---! Must increase the max strings\n") + kFatal;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::string message;
  };
  const std::vector<Case> cases{
      {"other check sum", [](Bytes& b) { set_record_int(b, 0, record_int(b, 0) + 1); }, kFatal},
      {"other lowest word", [](Bytes& b) { set_record_int(b, 1, 1); }, kFatal},
      {"other memory size", [](Bytes& b) { set_record_int(b, 2, 262143); }, kFatal},
      {"other hash size", [](Bytes& b) { set_record_int(b, 3, 4001); }, kFatal},
      {"other hash prime", [](Bytes& b) { set_record_int(b, 4, 3389); }, kFatal},
      {"other file levels", [](Bytes& b) { set_record_int(b, 5, 7); }, kFatal},
      {"negative pool", [](Bytes& b) { set_record_int(b, 6, -1); }, kFatal},
      {"pool above capacity", [](Bytes& b) { set_record_int(b, 6, POOL_DEFAULT + 1); }, pool_msg},
      {"too many strings", [](Bytes& b) { set_record_int(b, 7, MAX_STRINGS + 1); }, strings_msg},
      {"string start past the pool", [&](Bytes& b) { set_record_int(b, 9, used + 1); }, kFatal},
      {"string starts falling", [](Bytes& b) { set_record_int(b, 300, record_int(b, 299) - 1); },
       kFatal},
      {"low top too small", [&](Bytes& b) { set_record_int(b, low_top_at, 1021); }, kFatal},
      {"ring start in the static words",
       [&](Bytes& b) { set_record_int(b, low_top_at + 1, 22); }, kFatal},
      {"ring start above low top",
       [&](Bytes& b) { set_record_int(b, low_top_at + 1, record_int(b, low_top_at) + 1); },
       kFatal},
      {"start token out of range", [&](Bytes& b) { set_record_int(b, n - 7, 4258); }, kFatal},
      {"interaction mode 4", [&](Bytes& b) { set_record_int(b, n - 6, 4); }, kFatal},
      {"identification not a string", [&](Bytes& b) { set_record_int(b, n - 5, strings); }, kFatal},
      {"group word 0", [&](Bytes& b) { set_record_int(b, n - 4, 0); }, kFatal},
      {"group word past the table", [&](Bytes& b) { set_record_int(b, n - 3, 4270); }, kFatal},
      {"other closing value", [&](Bytes& b) { set_record_int(b, n - 1, 0); }, kFatal},
      {"closing record missing", [](Bytes& b) { b.resize(b.size() - 8); }, kFatal},
      {"closing record cut short", [](Bytes& b) { b.resize(b.size() - 3); }, kFatal},
      {"empty file", [](Bytes& b) { b.clear(); }, kFatal},
      {"negative string count", [](Bytes& b) { set_record_int(b, 7, -1); }, kFatal},
      {"high bottom at low top",
       [&](Bytes& b) { set_record_int(b, it.high_bottom, record_int(b, it.low_top)); }, kFatal},
      {"high bottom in the static words", [&](Bytes& b) { set_record_int(b, it.high_bottom, 262141); },
       kFatal},
      {"word free list past the memory",
       [&](Bytes& b) { set_record_int(b, it.high_bottom + 1, 262143); }, kFatal},
      {"highest symbol 0", [&](Bytes& b) { set_record_int(b, it.highest, 0); }, kFatal},
      {"highest symbol frozen", [&](Bytes& b) { set_record_int(b, it.highest, 4258); }, kFatal},
      {"symbol list not rising",
       [&](Bytes& b) { set_record_int(b, it.sym_list + 3, record_int(b, it.sym_list)); }, kFatal},
      {"symbol list past the highest",
       [&](Bytes& b) { set_record_int(b, it.sym_list, record_int(b, it.highest) + 1); }, kFatal},
      {"symbol name not a string", [&](Bytes& b) { set_record_int(b, it.sym_list + 1, strings); },
       kFatal},
      {"command code 0", [&](Bytes& b) { set_record_second(b, it.sym_rest + 1, 0); }, kFatal},
      {"command code 86 alone",
       [&](Bytes& b) { set_record_second(b, it.sym_rest + 1, OUTER_TAG); }, kFatal},
      {"command code past outer", [&](Bytes& b) { set_record_second(b, it.sym_rest + 1, 172); },
       kFatal},
      {"40 internals", [&](Bytes& b) { set_record_int(b, it.internals, 40); }, kFatal},
      {"101 internals", [&](Bytes& b) { set_record_int(b, it.internals, 101); }, kFatal},
      {"internal name not a string",
       [&](Bytes& b) { set_record_int(b, it.internals + 2, strings); }, kFatal},
      {"negative internal name", [&](Bytes& b) { set_record_int(b, it.internals + 2, -1); },
       kFatal},
  };
  start_normal_run();
  const Fingerprint fresh = Fingerprint::take();
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    // With the digest made to match, each row is refused by its own check.
    if (b.size() == good.size()) reseal(b);
    std::string out;
    const bool loaded = load_bytes_printing(b, out);
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_EQ(out, c.message) << c.what;
    if (loaded) {  // the next rows start from a fresh state again
      start_normal_run();
      continue;
    }
    EXPECT_TRUE(Fingerprint::take() == fresh) << c.what << ": live state changed";
  }
}

TEST_F(MemoryImageTest, BytesAfterTheClosingRecordAreIgnored) {
  const Bytes good = dump_and_read();
  for (size_t extra : {3u, 8u, 21u}) {
    Bytes b = good;
    b.insert(b.end(), extra, 0xA5);
    start_normal_run();
    std::string out;
    EXPECT_TRUE(load_bytes_printing(b, out)) << extra << ": " << out;
  }
}

TEST_F(MemoryImageTest, PoolMustFitIntoThePoolCapacity) {
  const Bytes b = dump_and_read();
  const int32_t used = record_int(b, 6);
  start_normal_run();
  std::string out;
  g_pool.pool_capacity = used - 1;  // the character array itself stays as large as it is
  EXPECT_FALSE(load_bytes_printing(b, out));
  EXPECT_EQ(out, std::string("---! Must increase the string pool size\n") + kFatal);
  g_pool.pool_capacity = used;
  EXPECT_TRUE(load_bytes_printing(b, out)) << out;
  EXPECT_EQ(g_pool.pool_used, used);
}

TEST_F(MemoryImageTest, DamagedFreeRingIsRefused) {
  // A second free block gives the low region a walk of two steps.
  const Bytes good = dump_and_read();
  const int32_t used = record_int(good, 6), strings = record_int(good, 7);
  int32_t full = 1;
  while (4 * full + 4 < used) ++full;
  const size_t low_top_at = 9 + static_cast<size_t>(strings) + static_cast<size_t>(full) + 1;
  const int32_t start = record_int(good, low_top_at + 1);
  const size_t words_at = low_top_at + 2;  // item 13 begins with word 0
  const size_t head = words_at + static_cast<size_t>(start);  // the first block's first word
  const int32_t next = record_int(good, head + 1);
  ASSERT_NE(next, start) << "the job should leave more than one free block";
  auto set_half = [](Bytes& b, size_t rec, int half, int32_t v) {
    std::memcpy(b.data() + 8 * rec + 4 * half, &v, 4);
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const std::vector<Case> cases{
      {"block not marked free", [&](Bytes& b) { set_half(b, head, 0, 0); }},
      {"block of one word", [&](Bytes& b) { set_half(b, head, 1, 1); }},
      {"block past low top", [&](Bytes& b) { set_half(b, head, 1, 262000); }},
      {"ring falling", [&](Bytes& b) { set_half(b, head + 1, 0, start - 1); }},
      {"ring overlapping", [&](Bytes& b) { set_half(b, head + 1, 0, start + 1); }},
      {"back link wrong", [&](Bytes& b) { set_half(b, head + 1, 1, start); }},
  };
  start_normal_run();
  const Fingerprint fresh = Fingerprint::take();
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    reseal(b);  // refused by the ring checks, not by the digest
    std::string out;
    EXPECT_FALSE(load_bytes_printing(b, out)) << c.what;
    EXPECT_EQ(out, kFatal) << c.what;
    EXPECT_TRUE(Fingerprint::take() == fresh) << c.what;
  }
}

TEST_F(MemoryImageTest, SymbolOfAnInternalQuantityMustNameOneOfTheImage) {
  // do_some_work declares one internal past the built-in ones: a symbol may name it, but not
  // the one after it (outer or not, the modifier indexes the internal table).
  for (const int past : {0, 1}) {
    if (past) start_ini_run();
    const SymRef heavy = lookup_name("heavy");
    set_sym_cmd(heavy, CMD_INTERNAL_VAR + past * OUTER_TAG);
    set_sym_mod(heavy, INT_BUILTIN_COUNT + 1 + past);
    const Bytes b = dump_and_read();
    start_normal_run();
    const Fingerprint fresh = Fingerprint::take();
    std::string out;
    EXPECT_EQ(load_bytes_printing(b, out), past == 0) << out;
    if (past) {
      EXPECT_EQ(out, kFatal);
      EXPECT_TRUE(Fingerprint::take() == fresh);
    }
  }
}

TEST_F(MemoryImageTest, TruncationAtEveryRecordBoundaryIsRefused) {
  const Bytes good = dump_and_read();
  const size_t n = good.size() / 8;
  start_normal_run();
  const Fingerprint fresh = Fingerprint::take();
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  size_t accepted = 0;
  for (size_t k = 0; k < n; ++k) {
    Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(8 * k));
    // some cuts, among them those at the ends of the loader's pieces, from a file
    const bool from_file = k % 64 == 0 || (k + 1) % (16384 / 8) <= 2;
    if (load_bytes(b, from_file)) ++accepted;
    if (!(Fingerprint::take() == fresh)) {
      ADD_FAILURE() << "state changed after a cut at record " << k;
      break;
    }
  }
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(accepted, 0u);
  EXPECT_NE(out.find(kFatal), std::string::npos);
  EXPECT_TRUE(load_bytes(good));
}

// The record digest skips zero bytes at the top of a record with powers of the prime: it must
// agree with the plain byte-by-byte digest for every pattern of zero and non-zero bytes.
TEST(ImageDigest, RecordDigestEqualsTheByteLoop) {
  std::mt19937 random(20270104);
  uint32_t fast = 2166136261u, plain = fast;
  for (int round = 0; round < 200000; ++round) {
    uint8_t r[8];
    const unsigned zeros = round < 256 ? static_cast<unsigned>(round) : random();  // every mask
    for (int i = 0; i < 8; ++i)
      r[i] = (zeros >> i) & 1u ? 0 : static_cast<uint8_t>(random() % 255 + 1);
    if (round % 7 == 0) fast = plain = static_cast<uint32_t>(random());  // any running digest
    fast = digest_image_record(fast, r);
    for (uint8_t byte : r) plain = (plain ^ byte) * 16777619u;
    ASSERT_EQ(fast, plain) << "round " << round;
  }
}

// The digest over many records multiplies whole runs of zero bytes in at once, across record
// ends too: it must agree with the byte loop for runs of every length, records of zeros among
// them, and for no records at all.
TEST(ImageDigest, DigestOfManyRecordsEqualsTheByteLoop) {
  std::mt19937 random(20270105);
  for (int round = 0; round < 3000; ++round) {
    const size_t count = round % 50 == 0 ? 0 : 1 + random() % 40;
    std::vector<uint8_t> bytes(8 * count);
    const unsigned zero_share = random() % 101;  // percent of zero bytes, 0 to 100
    for (uint8_t& b : bytes)
      b = random() % 100 < zero_share ? 0 : static_cast<uint8_t>(random() % 255 + 1);
    const uint32_t start = round % 3 == 0 ? 2166136261u : static_cast<uint32_t>(random());
    uint32_t plain = start;
    for (uint8_t byte : bytes) plain = (plain ^ byte) * 16777619u;
    ASSERT_EQ(digest_image_records(start, bytes.data(), count), plain) << "round " << round;
  }
}

TEST_F(MemoryImageTest, AnyDamagedByteIsCaughtByTheDigest) {
  const Bytes good = dump_and_read();
  std::mt19937 random(20261222);
  start_normal_run();
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  size_t accepted = 0;
  for (int round = 0; round < 500; ++round) {
    Bytes b = good;
    b[random() % b.size()] ^= static_cast<uint8_t>(1 + random() % 255);
    if (load_bytes(b)) ++accepted;
  }
  std::fflush(stdout);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(accepted, 0u);
  Bytes resealed = good;
  reseal(resealed);
  EXPECT_EQ(resealed, good);  // the test's digest is the dump's
  EXPECT_TRUE(load_bytes(good));
}

// With the digest made to match, the structural checks alone must refuse or load cleanly.
TEST_F(MemoryImageTest, RandomByteFlipsAreRefusedCleanlyOrLoaded) {
  const Bytes good = dump_and_read();
  const size_t structure_end = 8 * (9 + static_cast<size_t>(record_int(good, 7)));
  std::mt19937 random(20260314);
  start_normal_run();
  Fingerprint fresh = Fingerprint::take();
  size_t refused = 0, loaded = 0;
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  for (int round = 0; round < 3000; ++round) {
    Bytes b = good;
    // Two thirds anywhere, one third among the header, the pool index and the tail.
    size_t at;
    if (round % 3 != 2) {
      at = random() % b.size();
    } else if (random() % 2) {
      at = random() % structure_end;
    } else {
      at = b.size() - 1 - random() % 80;
    }
    b[at] ^= static_cast<uint8_t>(1 + random() % 255);
    reseal(b);
    if (load_bytes(b)) {
      ++loaded;
      start_normal_run();  // back to the state a refusal must leave alone
      fresh = Fingerprint::take();
    } else {
      ++refused;
      if (!(Fingerprint::take() == fresh)) {
        ADD_FAILURE() << "state changed after a refused flip at byte " << at;
        break;
      }
    }
  }
  std::fflush(stdout);
  ::testing::internal::GetCapturedStdout();
  EXPECT_GT(refused, 100u);
  EXPECT_GT(loaded, 100u);
}

// Read straight into the live tables, a refused image leaves the pool empty, every word zero
// (the memory still counts as fresh) and every symbol free and undefined.
TEST_F(MemoryImageTest, ImageRefusedInPlaceLeavesTheTablesEmpty) {
  const Bytes good = dump_and_read();
  std::mt19937 random(20270104);
  start_fresh_run();
  size_t refused = 0;
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  std::string problem;  // the first state a refusal left behind, reported after the capture
  for (int round = 0; round < 400 && problem.empty(); ++round) {
    Bytes b = good;
    const size_t at = round % 4 == 0 ? b.size() - 8 * (1 + random() % 40) : random() % b.size();
    b[at] ^= static_cast<uint8_t>(1 + random() % 255);
    if (round % 2 == 0) reseal(b);  // the structural checks, or else the digest, refuse it
    if (load_bytes(b)) {
      start_fresh_run();
      continue;
    }
    ++refused;
    const std::string where = " after a refused flip at byte " + std::to_string(at);
    if (!pool_is_empty()) problem = "strings left" + where;
    if (!word_memory_fresh()) problem = "memory in use" + where;
    if (!symbol_entries_untouched()) problem = "symbols changed" + where;
    const MemWord* w = word_memory_data();
    for (size_t k = 0; k < word_memory_size() && problem.empty(); ++k)
      if (w[k].first_half != 0 || w[k].second_half != 0)
        problem = "word " + std::to_string(k) + " set" + where;
  }
  std::fflush(stdout);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(problem, "");
  EXPECT_GT(refused, 200u);
}

}  // namespace
}  // namespace zv::test

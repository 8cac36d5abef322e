// Node allocators: the fresh layout, first fit with lazy merging, growth into the gap, the
// one-word free list, exhaustion, and a randomised run against an independent record of the
// live nodes.
#include "memory/node_alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "text/error_report.h"

namespace zv {
namespace {

// Gives each test freshly laid out memory and two ways to look at it. A free block keeps FREE_MARK
// and its size in word 0 and its next and previous links in word 1, which is why no free block can
// be shorter than two words.
class NodeAllocTest : public ::testing::Test {
 protected:
  // The raw words are prepared first and the allocator's layout is then written over them. Tests
  // that loop over cases repeat this pair so that no case inherits blocks from the one before.
  void SetUp() override {
    init_word_memory();
    init_memory_from_nothing();
  }

  // The free ring as (address, size) pairs, checking the links in both directions.
  static std::vector<std::pair<NodeRef, int32_t>> ring() {
    std::vector<std::pair<NodeRef, int32_t>> blocks;
    const NodeRef start = g_node_alloc.free_ring_start;
    NodeRef p = start;
    // The test comes after the body because the ring is expected to hold at least one block. The
    // limit on the number of blocks ends the walk if broken links never lead back to the start.
    do {
      EXPECT_EQ(read_first_half(p), FREE_MARK) << "ring block " << p;
      const NodeRef next = read_first_half(p + 1);
      EXPECT_EQ(read_second_half(next + 1), p) << "prev_free of " << next;
      blocks.emplace_back(p, read_second_half(p));
      p = next;
    } while (p != start && blocks.size() <= 262144);
    return blocks;
  }

  // Looks for a block that starts exactly at b. A block merged into a lower neighbour is no longer
  // found under its old address.
  static bool in_ring(NodeRef b) {
    for (const auto& [addr, size] : ring())
      if (addr == b) return true;
    return false;
  }

  // Free list length, walking from word_free_list.
  static int free_words() {
    // Free words are linked through their first half, and NULL_REF ends the list.
    int n = 0;
    for (NodeRef p = g_node_alloc.word_free_list; p != NULL_REF; p = read_first_half(p)) ++n;
    return n;
  }
};

// The low area is 23 static words and one free block of 1000, so low_top is 23 + 1000 = 1023. The
// high area is the three words 262140 to 262142, which count as used from the start.
TEST_F(NodeAllocTest, MemoryFromNothing) {
  const NodeAllocState& a = g_node_alloc;
  EXPECT_EQ(a.free_ring_start, 23);
  EXPECT_EQ(a.low_top, 1023);
  EXPECT_EQ(a.high_bottom, 262140);
  EXPECT_EQ(a.high_end, 262142);
  EXPECT_EQ(a.word_free_list, NULL_REF);
  EXPECT_EQ(a.low_words_used, 23);
  EXPECT_EQ(a.high_words_used, 3);
  EXPECT_EQ(ring(), (std::vector<std::pair<NodeRef, int32_t>>{{23, 1000}}));
  for (NodeRef p : {1023, 262140, 262141, 262142}) {
    EXPECT_EQ(read_first_half(p), 0) << p;
    EXPECT_EQ(read_second_half(p), 0) << p;
  }
}

// Each node comes off the upper end: 1023 - 2 = 1021, then 1014, then 1011. The free block keeps
// its address and links, and only its size drops from 1000 to 988.
TEST_F(NodeAllocTest, FirstFitCutsFromTheTop) {
  EXPECT_EQ(alloc_node(2), 1021);
  EXPECT_EQ(alloc_node(7), 1014);
  EXPECT_EQ(alloc_node(3), 1011);
  EXPECT_EQ(ring(), (std::vector<std::pair<NodeRef, int32_t>>{{23, 988}}));
  EXPECT_EQ(g_node_alloc.low_words_used, 23 + 12);
  EXPECT_EQ(g_node_alloc.low_top, 1023);
}

TEST_F(NodeAllocTest, OnlyBlockOfExactSizeIsNotTaken) {
  write_first_half(23 + 5, 0x5555);  // inside the only free block
  // Taking the block whole would leave the ring empty, so memory grows by 1000 words and the new
  // block at 1023 is used instead.
  const NodeRef p = alloc_node(1000);
  EXPECT_EQ(p, 1023);  // the grown words, taken whole: the block at 23 stays
  EXPECT_EQ(g_node_alloc.low_top, 2023);
  EXPECT_EQ(ring(), (std::vector<std::pair<NodeRef, int32_t>>{{23, 1000}}));
  EXPECT_EQ(read_first_half(p), 0);
}

// Layout built by the fixture of this test:
//   23..24 free (2)   25..35 D (11)   36..37 C (2)   38..42 free (5)   43..1022 A (980)
TEST_F(NodeAllocTest, FitRulesOnASmallRing) {
  struct Case {
    int32_t s;
    NodeRef result;
    NodeRef low_top_after;
    const char* why;
  };
  // Block 38 has 5 words. A request for 4 would leave one word, too small for the two words a free
  // block needs, so it is cut from the growth at 2023 - 4 = 2019. A request for 3 leaves 38 and 39
  // free and returns 40.
  const Case cases[] = {
      {5, 38, 1023, "exact fit, not the only block: taken whole"},
      {4, 2019, 2023, "one word would stay: not split, memory grows"},
      {3, 40, 1023, "two words stay: cut from the top"},
      {2, 23, 1023, "the first block of the ring fits exactly"},
  };
  for (const Case& c : cases) {
    init_word_memory();
    init_memory_from_nothing();
    // Cutting from the top makes the addresses predictable: 1023 - 980 = 43, then 38, 36 and 25.
    // That leaves 23 and 24 free.
    ASSERT_EQ(alloc_node(980), 43);
    const NodeRef b = alloc_node(5);
    ASSERT_EQ(b, 38);
    ASSERT_EQ(alloc_node(2), 36);
    ASSERT_EQ(alloc_node(11), 25);
    // Puts a second block on the ring, so a block that fits exactly may now be taken whole. The
    // live nodes on both sides keep it from merging.
    release_node(b, 5);
    const int32_t used = g_node_alloc.low_words_used;

    EXPECT_EQ(alloc_node(c.s), c.result) << c.why;
    EXPECT_EQ(g_node_alloc.low_top, c.low_top_after) << c.why;
    EXPECT_EQ(g_node_alloc.low_words_used, used + c.s) << c.why;
    // A block leaves the ring only in the case that takes it whole; in the others it stays under
    // the same address.
    EXPECT_EQ(in_ring(23), c.s != 2) << c.why;
    EXPECT_EQ(in_ring(38), c.s != 5) << c.why;
  }
}

// Only the two released nodes together can serve 940 words: 900 + 40 is an exact fit starting at
// b. Both release orders are tried because the merge must not depend on which neighbour was freed
// first.
TEST_F(NodeAllocTest, AdjacentReleasedNodesMergeWithoutGrowth) {
  for (bool lower_first : {true, false}) {
    init_word_memory();
    init_memory_from_nothing();
    const NodeRef a = alloc_node(900);  // 123..1022
    const NodeRef b = alloc_node(40);   // 83..122
    ASSERT_EQ(alloc_node(40), 43);      // keeps 23..42 apart from b
    if (lower_first) {
      release_node(b, 40);
      release_node(a, 900);
    } else {
      release_node(a, 900);
      release_node(b, 40);
    }
    EXPECT_EQ(alloc_node(940), b) << lower_first;
    EXPECT_EQ(g_node_alloc.low_top, 1023) << lower_first;
    EXPECT_EQ(g_node_alloc.low_words_used, 23 + 40 + 940) << lower_first;
    // The block at 23 is untouched, since the live node at 43..82 separates it from the merged
    // one.
    EXPECT_EQ(ring(), (std::vector<std::pair<NodeRef, int32_t>>{{23, 20}})) << lower_first;
  }
}

// A ring released at once leaves every word and the state as its nodes released one by one:
// rings of one node and of many, with free blocks already in the free ring and live nodes
// between the ring's nodes, and the same later allocations.
TEST_F(NodeAllocTest, ARingReleasedAtOnceEndsAsOneByOne) {
  auto run = [](bool at_once, int ring_size, std::vector<MemWord>& words, NodeAllocState& state,
                std::vector<NodeRef>& later) {
    init_word_memory();
    init_memory_from_nothing();
    std::mt19937 rng(7 + ring_size);
    std::vector<NodeRef> nodes, loose;
    for (int i = 0; i < ring_size; ++i) {
      nodes.push_back(alloc_node(7));
      if (rng() % 3 == 0) loose.push_back(alloc_node(2 + static_cast<int32_t>(rng() % 5)));
    }
    std::shuffle(nodes.begin(), nodes.end(), rng);  // a ring in no order of the addresses
    for (size_t i = 0; i < nodes.size(); ++i) {
      write_first_half(nodes[i], nodes[(i + 1) % nodes.size()]);
      write_second_half(nodes[i], static_cast<int32_t>(i));
    }
    for (size_t i = 0; i < loose.size(); i += 2) release_node(loose[i], 2);  // in the ring now
    if (at_once) {
      release_ring(nodes[0], 7);
    } else {
      for (NodeRef n : nodes) release_node(n, 7);
    }
    for (int i = 0; i < 40; ++i) later.push_back(alloc_node(2 + i % 9));
    words.clear();
    for (NodeRef k = 0; k <= g_node_alloc.low_top; ++k) words.push_back(read_word(k));
    state = g_node_alloc;
  };
  for (int ring_size : {1, 2, 5, 60}) {
    std::vector<MemWord> w1, w2;
    NodeAllocState s1{}, s2{};
    std::vector<NodeRef> l1, l2;
    run(false, ring_size, w1, s1, l1);
    run(true, ring_size, w2, s2, l2);
    EXPECT_EQ(l1, l2) << ring_size;
    ASSERT_EQ(w1.size(), w2.size()) << ring_size;
    for (size_t k = 0; k < w1.size(); ++k) {
      ASSERT_EQ(w1[k].first_half, w2[k].first_half) << "word " << k << ", ring " << ring_size;
      ASSERT_EQ(w1[k].second_half, w2[k].second_half) << "word " << k << ", ring " << ring_size;
    }
    EXPECT_EQ(s1.free_ring_start, s2.free_ring_start);
    EXPECT_EQ(s1.low_words_used, s2.low_words_used);
    EXPECT_EQ(s1.low_top, s2.low_top);
  }
}

// Runs of adjacent blocks released in memory order, in the reverse order, and in a mixed one
// (each block's ring neighbours are then its memory neighbours, whose links each merge has
// just rewritten), with a live node or an older free block between runs: one search merges
// them, and the ring stays whole.
TEST_F(NodeAllocTest, RunsReleasedInEitherOrderMergeIntoOneBlock) {
  for (int order = 0; order < 3; ++order) {
    init_word_memory();
    init_memory_from_nothing();
    const NodeRef older = alloc_node(5);  // 1018..1022, released first: an older ring block
    std::vector<NodeRef> run;
    for (int i = 0; i < 12; ++i) run.push_back(alloc_node(3));  // 982..1015, downward
    const NodeRef live = alloc_node(4);                        // 978..981 stays
    for (int i = 0; i < 12; ++i) run.push_back(alloc_node(3));  // 942..977
    release_node(older, 5);
    if (order == 1) std::reverse(run.begin(), run.end());
    if (order == 2) std::rotate(run.begin(), run.begin() + 5, run.end());
    for (NodeRef n : run) release_node(n, 3);
    // the start block 23..941 reaches up to the runs: one merge swallows the lower run
    ASSERT_EQ(alloc_node(2), 976) << order;
    const auto blocks = ring();
    ASSERT_EQ(blocks.size(), 14u) << order;  // 23..975, the upper run's 12, the older block
    EXPECT_EQ(blocks[0], (std::pair<NodeRef, int32_t>{23, 953})) << order;
    // too big for the start block: the search goes round, each block of the upper run
    // merging what follows it, and the ring stays linked both ways (ring() checks it)
    const NodeRef big = alloc_node(960);
    int32_t free_words = 0;
    for (const auto& b : ring()) free_words += b.second;
    EXPECT_EQ(free_words + 2 + 4 + 960, g_node_alloc.low_top - LOW_STATIC_SIZE) << order;
    EXPECT_GT(big, 981) << order;  // above the live node: the merged upper blocks and growth
    EXPECT_EQ(live, 978);
  }
}

TEST_F(NodeAllocTest, NodeLargerThanOneGrowthStep) {
  // After two steps of 1000 the free words run from 23 to 3022, which is 3000 in all. Cutting 2500
  // from the top gives 523 and leaves 500 at address 23.
  const NodeRef p = alloc_node(2500);  // two growths; the block at 23 merges forward
  EXPECT_EQ(g_node_alloc.low_top, 3023);
  EXPECT_EQ(p, 3023 - 2500);
  EXPECT_EQ(ring(), (std::vector<std::pair<NodeRef, int32_t>>{{23, 500}}));
}

TEST_F(NodeAllocTest, GrowthDependsOnTheGap) {
  struct Case {
    int32_t gap;  // high_bottom - low_top before the request
    int32_t growth;
  };
  // For gaps up to 1998 the growth equals gap / 2 + 1 in integer division, for example 1997 / 2 +
  // 1 = 999 and 3 / 2 + 1 = 2. Above that it stays at 1000.
  const Case cases[] = {{100000, 1000}, {1998, 1000}, {1997, 999}, {1996, 999},
                        {1000, 501},    {4, 3},       {3, 2}};
  for (const Case& c : cases) {
    init_word_memory();
    init_memory_from_nothing();
    g_node_alloc.high_bottom = g_node_alloc.low_top + c.gap;
    alloc_node(1000);  // the only block is exactly this size, so memory must grow once
    EXPECT_EQ(g_node_alloc.low_top - 1023, c.growth) << "gap " << c.gap;
    // The word at the new low_top is cleared, just like the one at 1023 in the fresh layout.
    EXPECT_EQ(read_first_half(g_node_alloc.low_top), 0);
    EXPECT_EQ(read_second_half(g_node_alloc.low_top), 0);
  }
}

TEST_F(NodeAllocTest, NodeExhaustionEndsTheJob) {
  // With a gap of 2 the same halving would grow by 2 and make low_top meet high_bottom, so the
  // request must fail. The failure leaves low_top where it was.
  for (int32_t gap : {2, 1}) {
    init_word_memory();
    init_memory_from_nothing();
    g_node_alloc.high_bottom = g_node_alloc.low_top + gap;
    EXPECT_THROW(alloc_node(1000), TerminateJob) << "gap " << gap;
    EXPECT_EQ(g_node_alloc.low_top, 1023);
  }
}

TEST_F(NodeAllocTest, WordsComeFromTheGapThenFromTheFreeList) {
  // New words are taken downwards from high_bottom, so the first is 262140 - 1 = 262139.
  const NodeRef a = alloc_word();
  const NodeRef b = alloc_word();
  EXPECT_EQ(a, 262139);
  EXPECT_EQ(b, 262138);
  EXPECT_EQ(g_node_alloc.high_words_used, 5);
  write_first_half(a, 1234);
  release_word(a);
  release_word(b);
  // Releasing lowers the count of used words but does not give them back to the gap: high_bottom
  // is still 262138 at the end of the test.
  EXPECT_EQ(g_node_alloc.high_words_used, 3);
  EXPECT_EQ(alloc_word(), b);  // last in, first out
  EXPECT_EQ(alloc_word(), a);
  // The word held 1234 and then a free-list link, so zero here shows that a reused word has its
  // link half cleared.
  EXPECT_EQ(read_first_half(a), 0);
  EXPECT_EQ(g_node_alloc.high_bottom, 262138);
  EXPECT_TRUE(is_one_word_node(a));
  EXPECT_FALSE(is_one_word_node(g_node_alloc.low_top));
}

TEST_F(NodeAllocTest, WordExhaustionBoundary) {
  struct Case {
    int32_t gap;        // high_bottom - low_top before the call
    bool free_listed;   // one released word is waiting
    bool succeeds;
  };
  // A gap of 2 allows one more word, leaving high_bottom just above low_top. With a gap of 1 the
  // two would meet, so the call succeeds only if a released word is waiting.
  const Case cases[] = {{2, false, true}, {1, false, false}, {1, true, true}, {5, false, true}};
  for (const Case& c : cases) {
    init_word_memory();
    init_memory_from_nothing();
    NodeRef spare = NULL_REF;
    if (c.free_listed) {
      // The spare word is taken and released before the gap is set, because taking it moves
      // high_bottom.
      spare = alloc_word();
      release_word(spare);
    }
    g_node_alloc.high_bottom = g_node_alloc.low_top + c.gap;
    // A copy of the whole state, so that the results can be compared with the values just before
    // the call.
    const NodeAllocState before = g_node_alloc;
    if (c.succeeds) {
      const NodeRef p = alloc_word();
      EXPECT_EQ(p, c.free_listed ? spare : before.high_bottom - 1) << "gap " << c.gap;
      EXPECT_GT(p, g_node_alloc.low_top);
      EXPECT_EQ(g_node_alloc.high_words_used, before.high_words_used + 1);
    } else {
      EXPECT_THROW(alloc_word(), TerminateJob) << "gap " << c.gap;
      EXPECT_EQ(g_node_alloc.high_bottom, before.high_bottom);  // nothing taken
    }
  }
}

TEST_F(NodeAllocTest, WordListsEndAtLowLinksOrTheSentinel) {
  // Gives the sentinel a recognisable second half, so that the checks below notice if releasing a
  // list writes to it.
  write_second_half(LIST_SENTINEL, MAX_REF);
  const NodeRef two_word = alloc_node(2);
  for (NodeRef end : {NULL_REF, LIST_SENTINEL, two_word}) {
    const int32_t used = g_node_alloc.high_words_used;
    NodeRef cells[3];
    for (NodeRef& cell : cells) cell = alloc_word();
    // Read after the three cells are taken, because from the second round on they come off this
    // very list.
    const NodeRef old_free = g_node_alloc.word_free_list;
    write_first_half(cells[0], cells[1]);
    write_first_half(cells[1], cells[2]);
    write_first_half(cells[2], end);
    release_word_list(cells[0]);
    EXPECT_EQ(g_node_alloc.high_words_used, used) << "end " << end;
    // The whole list is put in front of the free list at once: its first cell becomes the head and
    // its last cell links to the old head. The link that ended the list is overwritten.
    EXPECT_EQ(g_node_alloc.word_free_list, cells[0]) << "end " << end;
    EXPECT_EQ(read_first_half(cells[2]), old_free) << "end " << end;
    EXPECT_EQ(read_first_half(LIST_SENTINEL), 0);
    EXPECT_EQ(read_second_half(LIST_SENTINEL), MAX_REF);
  }
  EXPECT_EQ(free_words(), 3);  // each list took its cells back from the free list
  const NodeAllocState before = g_node_alloc;
  // When the argument itself is one of the terminators, the list is empty and nothing may change.
  for (NodeRef p : {NULL_REF, LIST_SENTINEL, two_word}) {
    release_word_list(p);
    EXPECT_EQ(g_node_alloc.word_free_list, before.word_free_list) << p;
    EXPECT_EQ(g_node_alloc.high_words_used, before.high_words_used) << p;
  }
}

TEST_F(NodeAllocTest, MixedListReleasesEachKindItsWay) {
  const NodeRef w1 = alloc_word();
  const NodeRef n1 = alloc_node(2);
  const NodeRef w2 = alloc_word();
  const NodeRef n2 = alloc_node(2);
  // Both kinds of node keep their link in the first half of word 0, so one walk can cross from
  // words to two-word nodes and back.
  write_first_half(w1, n1);
  write_first_half(n1, w2);
  write_first_half(w2, n2);
  write_first_half(n2, NULL_REF);
  release_node_list(w1);
  EXPECT_EQ(g_node_alloc.low_words_used, 23);
  EXPECT_EQ(g_node_alloc.high_words_used, 3);
  EXPECT_EQ(free_words(), 2);
  // The two nodes are neighbours, yet each is still on the ring under its own address: merging
  // waits until a later allocation searches the ring.
  EXPECT_TRUE(in_ring(n1));
  EXPECT_TRUE(in_ring(n2));
  release_node_list(NULL_REF);
  EXPECT_EQ(free_words(), 2);
}

// Random requests of the sizes callers use (and some large ones) against a record of the live
// nodes. After every step: live nodes and ring blocks tile 23..low_top-1 without overlap, every
// free block has two words or more, the counters match, and each live node keeps its contents.
TEST_F(NodeAllocTest, RandomisedStress) {
  // The fixed seed makes a failure repeatable with the same sequence of requests.
  std::mt19937 rng(20240601);
  // Repeated entries act as weights, so 2 is drawn about three times in thirteen. The 1200 is
  // larger than one growth step of 1000.
  const int32_t sizes[] = {2, 2, 2, 3, 3, 4, 6, 7, 7, 10, 13, 150, 1200};
  std::map<NodeRef, int32_t> live;  // node -> size
  std::vector<NodeRef> words;
  // Ties the contents to the address and the offset, so a write that lands in the wrong node shows
  // up when that node is checked.
  auto stamp = [](NodeRef p, int32_t k) { return static_cast<int32_t>(p * 31 + k); };

  auto check = [&]() {
    std::vector<std::pair<NodeRef, int32_t>> tiles(live.begin(), live.end());
    for (const auto& blk : ring()) {
      EXPECT_GE(blk.second, 2) << "free block " << blk.first;
      tiles.push_back(blk);
    }
    // Sorted by address, live nodes and free blocks must follow one another exactly: each starts
    // where the one before it ended, up to low_top.
    std::sort(tiles.begin(), tiles.end());
    NodeRef next = LOW_STATIC_SIZE;
    for (const auto& [addr, size] : tiles) {
      ASSERT_EQ(addr, next) << "overlap or hole at " << addr;
      next = addr + size;
    }
    ASSERT_EQ(next, g_node_alloc.low_top);
    int32_t low = LOW_STATIC_SIZE;
    for (const auto& [addr, size] : live) low += size;
    EXPECT_EQ(g_node_alloc.low_words_used, low);
    EXPECT_EQ(g_node_alloc.high_words_used, 3 + static_cast<int32_t>(words.size()));
  };

  for (int step = 0; step < 20000; ++step) {
    const uint32_t action = static_cast<uint32_t>(rng() % 10);
    // Actions 0 to 3 allocate a node, 4 to 7 release one, 8 takes a word and 9 returns one. An
    // empty record forces an allocation, which also keeps the modulus by live.size() below from
    // being zero.
    if (action < 4 || live.empty()) {
      const int32_t s = sizes[rng() % std::size(sizes)];
      const NodeRef p = alloc_node(s);
      ASSERT_EQ(read_first_half(p), 0);
      ASSERT_TRUE(live.emplace(p, s).second) << "node " << p << " handed out twice";
      write_first_half(p, 0);  // word 0 stays a link, never FREE_MARK
      write_second_half(p, stamp(p, 0));
      // The second half holds the negated stamp, so exchanged halves are noticed too.
      for (int32_t k = 1; k < s; ++k) write_word(p + k, MemWord{stamp(p, k), -stamp(p, k)});
    } else if (action < 8) {
      auto it = live.begin();
      std::advance(it, static_cast<long>(rng() % live.size()));
      // The binding copies the pair, so p and s do not depend on the map entry that is erased
      // below.
      const auto [p, s] = *it;
      // The contents are compared before the release, because releasing turns the first words into
      // a free block's header.
      ASSERT_EQ(read_second_half(p), stamp(p, 0));
      for (int32_t k = 1; k < s; ++k) {
        ASSERT_EQ(read_first_half(p + k), stamp(p, k));
        ASSERT_EQ(read_second_half(p + k), -stamp(p, k));
      }
      release_node(p, s);
      live.erase(it);
    } else if (action == 8) {
      const NodeRef w = alloc_word();
      ASSERT_GE(w, g_node_alloc.high_bottom);
      ASSERT_LT(w, HIGH_STATIC_START);
      // A word still held by the test must not be handed out again.
      ASSERT_EQ(std::count(words.begin(), words.end(), w), 0);
      write_second_half(w, stamp(w, 9));
      words.push_back(w);
    } else if (!words.empty()) {
      const size_t i = rng() % words.size();
      ASSERT_EQ(read_second_half(words[i]), stamp(words[i], 9));
      release_word(words[i]);
      words.erase(words.begin() + static_cast<long>(i));
    }
    // The full walk covers the whole low area, so it runs at steps 0, 97, 194 and so on, and once
    // more after the loop.
    if (step % 97 == 0) check();
  }
  check();
  // Shows that the run did outgrow the first 1000 words, so growth was exercised along with reuse.
  EXPECT_GT(g_node_alloc.low_top, 1023);
}

// The allocator against its loop forms on random runs of the callers' patterns: bursts of
// nodes of one size, released last-in-first-out, first-in-first-out, shuffled or as one ring,
// the latest ones or any (which leaves holes to search through), with sizes from 2 to more
// than a growth step. Each call runs on both from the same memory;
// every word up to the low region's terminator and every state field must agree after it.
// (release_node is its own plain form: the nodes not in a ring go back through it alone.)
TEST(NodeAllocLoopForm, EveryWordAndFieldAgreeAfterEveryCall) {
  struct Image {
    std::vector<MemWord> words;  // 0 .. low_top
    NodeAllocState state;
  };
  auto capture = [] {
    Image m{{}, g_node_alloc};
    for (NodeRef k = 0; k <= g_node_alloc.low_top; ++k) m.words.push_back(read_word(k));
    return m;
  };
  auto restore = [](const Image& m, NodeRef clear_to) {  // words above m's low_top were zero
    for (NodeRef k = 0; k <= clear_to; ++k)
      write_word(k, k < static_cast<NodeRef>(m.words.size()) ? m.words[k] : MemWord{0, 0});
    restore_node_alloc(m.state);
  };
  auto same = [](const Image& x, const Image& y) {
    const NodeAllocState &a = x.state, &b = y.state;
    if (a.free_ring_start != b.free_ring_start || a.low_top != b.low_top ||
        a.high_bottom != b.high_bottom || a.word_free_list != b.word_free_list ||
        a.low_words_used != b.low_words_used || a.high_words_used != b.high_words_used)
      return false;
    for (size_t k = 0; k < x.words.size(); ++k)
      if (x.words[k].first_half != y.words[k].first_half ||
          x.words[k].second_half != y.words[k].second_half)
        return false;
    return true;
  };
  // Runs one call both ways from the present memory; the memory ends as both left it.
  int calls = 0;
  auto both = [&](auto fast, auto loop) {
    const Image before = capture();
    const NodeRef r1 = fast();
    const Image after_fast = capture();
    restore(before, after_fast.state.low_top);
    const NodeRef r2 = loop();
    const Image after_loop = capture();
    ++calls;
    EXPECT_EQ(r1, r2) << "call " << calls;
    return same(after_fast, after_loop) ? r1 : NULL_REF;
  };

  const int32_t sizes[] = {2, 2, 2, 2, 3, 4, 4, 7, 7, 10, 13, 150, 1200};
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    init_word_memory();
    init_memory_from_nothing();
    std::mt19937 rng(seed);
    std::vector<std::pair<NodeRef, int32_t>> live;
    while (calls < 1500 * static_cast<int>(seed)) {
      const uint32_t action = rng() % 8;
      if (action < 4 || live.size() < 4) {  // a burst of one size
        const int32_t s = sizes[rng() % std::size(sizes)];
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) {
          const NodeRef p = both([&] { return alloc_node(s); },
                                 [&] { return loop_form::alloc_node(s); });
          ASSERT_NE(p, NULL_REF) << "seed " << seed << ", call " << calls << ", size " << s;
          live.emplace_back(p, s);
        }
        continue;
      }
      // the latest nodes, or (leaving holes between live nodes) nodes from anywhere
      const size_t n = std::min(live.size(), size_t{1} + rng() % 8);
      if (rng() % 2) std::shuffle(live.begin(), live.end(), rng);
      std::vector<std::pair<NodeRef, int32_t>> batch(live.end() - static_cast<long>(n),
                                                     live.end());
      live.resize(live.size() - n);
      if (action == 5) std::reverse(batch.begin(), batch.end());  // first in, first out
      if (action == 6) std::shuffle(batch.begin(), batch.end(), rng);
      if (action == 7) {  // those of the last one's size, as one ring, the rest one by one
        const int32_t s = batch.back().second;
        std::vector<NodeRef> ring;
        for (const auto& [p, size] : batch)
          if (size == s) ring.push_back(p);
        std::shuffle(ring.begin(), ring.end(), rng);
        for (size_t i = 0; i < ring.size(); ++i)
          write_first_half(ring[i], ring[(i + 1) % ring.size()]);
        ASSERT_NE(both([&] { release_ring(ring[0], s); return 1; },
                       [&] { loop_form::release_ring(ring[0], s); return 1; }),
                  NULL_REF)
            << "seed " << seed << ", call " << calls << ", ring of " << ring.size();
        std::erase_if(batch, [s](const auto& b) { return b.second == s; });
      }
      for (const auto& [p, s] : batch)
        release_node(p, s);
    }
    EXPECT_GT(g_node_alloc.low_top, 3023) << "seed " << seed;  // the runs grew several times
  }
}

}  // namespace
}  // namespace zv

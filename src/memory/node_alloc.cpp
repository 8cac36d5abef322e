// Node allocation in WordMemory.
//
// Variable-size nodes: first fit from a roving start, with lazy merging.
//
//   Data. The free blocks of the low region form one circular, doubly linked ring (next_free,
//   prev_free in the block's second word); free_ring_start names some block of it. The ring
//   is not in address order. The low region 23..low_top-1 is always tiled exactly by allocated
//   nodes and ring blocks; word low_top is a terminator whose first_half is 0, so no block runs
//   past it.
//
//   Search. Starting at free_ring_start, each block p first swallows every free block that
//   follows it directly in memory (recognised by FREE_MARK in the first word), unlinking them
//   from the ring. A request of s words is then cut from the top of the merged block if at
//   least two words stay behind; it takes the whole block if the block is exactly s words and
//   not the ring's only block; otherwise the merged size is recorded and the search moves on.
//   Two invariants follow: every free block has at least two words (room for the ring links),
//   and the ring never becomes empty, so the search always has a starting point.
//
//   Growth. When one lap of the ring finds nothing, the low region grows into the gap: by
//   GROWTH_STEP words while the gap is at least 1998 words, else by half the gap plus one. The
//   new words form a block put just before free_ring_start, which becomes the new start, and
//   the search runs again. A request larger than one growth step is met after several growths,
//   when the block below the new words merges forward with them.
//
//   Release puts the block before free_ring_start without merging; the next search that
//   passes the block merges it with its free successors.
//
// One-word nodes come from word_free_list (LIFO) or, when it is empty, from the word just
// below high_bottom. Memory is exhausted when the high region would reach low_top.
#include "memory/node_alloc.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "pool_strings.h"
#include "text/error_report.h"

namespace zv {

NodeAllocState g_node_alloc;

namespace {

constexpr int32_t WIDE_GAP = 1998;  // from this gap size on, the low region grows by GROWTH_STEP

#ifdef ZV_CHECKING
// Checking build: stops on a request that would break the allocator's invariants.
void check_request(bool ok, const char* what, int32_t p, int32_t s) {
  if (ok) return;
  std::fprintf(stderr, "\nnode allocation: bad %s (node %ld, size %ld)\n", what,
               static_cast<long>(p), static_cast<long>(s));
  std::fflush(stderr);
  std::abort();
}
#endif

// Views of a free block's two header words.
inline void set_block_size(NodeRef b, int32_t n) { write_second_half(b, n); }
inline NodeRef prev_free(NodeRef b) { return read_second_half(b + 1); }
inline void set_next_free(NodeRef b, NodeRef n) { write_first_half(b + 1, n); }
inline void set_prev_free(NodeRef b, NodeRef n) { write_second_half(b + 1, n); }
inline bool is_free_block(NodeRef b) { return read_first_half(b) == FREE_MARK; }

// Links block b into the ring just before free_ring_start.
void link_before_start(NodeRef b) {
  NodeAllocState& a = g_node_alloc;
  const NodeRef last = prev_free(a.free_ring_start);
  set_prev_free(b, last);
  set_next_free(b, a.free_ring_start);
  set_prev_free(a.free_ring_start, b);
  set_next_free(last, b);
}

// Block p, merged up to the word q, gives a node of s words from its top when at least two
// words stay free below it, or whole when it fits exactly and is not the ring's only block; the
// ring then starts at p, or at the block after p. Otherwise the block keeps its merged size
// and NULL_REF is returned.
[[gnu::always_inline]] inline NodeRef take_from_merged(NodeRef p, NodeRef q, int32_t s) {
  NodeAllocState& a = g_node_alloc;
  const NodeRef r = q - s;
  if (r > p + 1) {
    set_block_size(p, r - p);
    a.free_ring_start = p;
    return r;
  }
  if (r == p && next_free_block(p) != p) {
    a.free_ring_start = next_free_block(p);
    const NodeRef t = prev_free(p);
    set_prev_free(a.free_ring_start, t);
    set_next_free(t, a.free_ring_start);
    return p;
  }
  set_block_size(p, q - p);
  return NULL_REF;
}

// One lap of the ring; returns the node found or NULL_REF.
NodeRef search_ring(int32_t s) {
  NodeAllocState& a = g_node_alloc;
  NodeRef p = a.free_ring_start;
  do {
    NodeRef q = p + free_block_size(p);  // the word just behind block p
    // Each block merged is unlinked from the ring; the two links that unlinking writes last
    // are kept at hand. Blocks released in the ring's order lie in memory so that the next
    // block merged is often one whose link was just written, and reading it back would wait
    // for that write.
    NodeRef next_known_at = NULL_REF, prev_known_at = NULL_REF, after = NULL_REF,
            before = NULL_REF;
    while (is_free_block(q)) {  // does another free block follow directly?
      after = q == next_known_at ? after : next_free_block(q);  // before's next is after
      before = q == prev_known_at ? before : prev_free(q);      // after's prev is before
      if (q == a.free_ring_start) a.free_ring_start = after;
      set_prev_free(after, before);
      set_next_free(before, after);
      next_known_at = before;
      prev_known_at = after;
      q += free_block_size(q);
    }
    if (const NodeRef r = take_from_merged(p, q, s); r != NULL_REF) return r;
    p = next_free_block(p);
  } while (p != a.free_ring_start);
  return NULL_REF;
}

// Moves low_top up into the gap and rings the new words as one block.
void grow_low_region() {
  NodeAllocState& a = g_node_alloc;
  if (a.low_top + 2 >= a.high_bottom || a.low_top + 2 > MAX_REF)  // no two words left?
    raise_capacity(S_MEM_MAIN_MEMORY_SIZE, MAX_REF);
  const int32_t gap = a.high_bottom - a.low_top;
  NodeRef t = gap >= WIDE_GAP ? a.low_top + GROWTH_STEP : a.low_top + 1 + gap / 2;
  if (t > MAX_REF) t = MAX_REF;
  const NodeRef q = a.low_top;
  link_before_start(q);
  write_first_half(q, FREE_MARK);
  set_block_size(q, t - q);
  a.low_top = t;
  write_word(t, MemWord{0, 0});
  a.free_ring_start = q;
}

// A node of s words from the given search of the ring, growing the low region until it finds one.
template <class Search>
NodeRef alloc_by(Search search, int32_t s) {
  NodeRef r = search(s);
  while (r == NULL_REF) {
    grow_low_region();
    r = search(s);
  }
  write_first_half(r, 0);
  g_node_alloc.low_words_used += s;
  return r;
}

}  // namespace

void init_node_alloc() {
  note_word_memory_in_use();
  NodeAllocState& a = g_node_alloc;
  a.free_ring_start = LOW_STATIC_SIZE;
  a.low_top = LOW_STATIC_SIZE + GROWTH_STEP;
  a.high_bottom = HIGH_STATIC_START;
  a.high_end = HIGH_END;
  a.word_free_list = NULL_REF;
  a.low_words_used = LOW_STATIC_SIZE;
  a.high_words_used = HIGH_END - HIGH_STATIC_START + 1;
}

void init_memory_from_nothing() {
  init_node_alloc();
  const NodeAllocState& a = g_node_alloc;
  const NodeRef b = a.free_ring_start;
  write_first_half(b, FREE_MARK);
  set_block_size(b, a.low_top - b);
  set_next_free(b, b);
  set_prev_free(b, b);
  write_word(a.low_top, MemWord{0, 0});
  for (NodeRef p = HIGH_STATIC_START; p <= HIGH_END; ++p) write_word(p, read_word(a.low_top));
}

NodeRef alloc_node_from_ring(int32_t s) {
#ifdef ZV_CHECKING
  check_request(s >= 2, "allocation size", NULL_REF, s);
#endif
  return alloc_by(search_ring, s);
}

void release_node(NodeRef p, int32_t s) {
#ifdef ZV_CHECKING
  check_request(s >= 2 && p >= LOW_STATIC_SIZE && p <= g_node_alloc.low_top - s,
                "node release", p, s);
#endif
  set_block_size(p, s);
  write_first_half(p, FREE_MARK);
  link_before_start(p);
  g_node_alloc.low_words_used -= s;
}

void release_ring(NodeRef p, int32_t s) {
#ifdef ZV_CHECKING
  NodeRef n = p;
  do {
    const NodeRef next = read_first_half(n);
    release_node(n, s);
    n = next;
  } while (n != p);
#else
  // Each release_node links its block between the ring's last block and free_ring_start and
  // makes it the last one; the last one stays in a register here.
  NodeAllocState& a = g_node_alloc;
  const NodeRef start = a.free_ring_start;
  NodeRef last = prev_free(start), n = p;
  int32_t count = 0;
  do {
    const NodeRef next = read_first_half(n);
    set_block_size(n, s);
    write_first_half(n, FREE_MARK);
    set_prev_free(n, last);
    set_next_free(n, start);
    set_next_free(last, n);
    last = n;
    n = next;
    ++count;
  } while (n != p);
  set_prev_free(start, last);
  a.low_words_used -= s * count;
#endif
}

NodeRef alloc_word_from_gap() {
  NodeAllocState& a = g_node_alloc;
  if (a.high_bottom - 1 <= a.low_top) raise_memory_full();  // the gap is empty
  a.high_bottom -= 1;
  const NodeRef p = a.high_bottom;
  write_first_half(p, 0);
  a.high_words_used += 1;
  return p;
}

void release_word_checked([[maybe_unused]] NodeRef p) {
#ifdef ZV_CHECKING
  check_request(p >= g_node_alloc.high_bottom && p <= HIGH_END, "word release", p, 1);
#endif
}

void release_word_list(NodeRef p) {
  NodeAllocState& a = g_node_alloc;
  if (p < a.high_bottom || p == LIST_SENTINEL) return;
  NodeRef q;
  NodeRef r = p;
  do {
    q = r;
    r = read_first_half(q);
    a.high_words_used -= 1;
  } while (r >= a.high_bottom && r != LIST_SENTINEL);
  write_first_half(q, a.word_free_list);
  a.word_free_list = p;
}

void release_node_list(NodeRef p) {
  while (p != NULL_REF) {
    const NodeRef next = read_first_half(p);
    if (p >= g_node_alloc.high_bottom)
      release_word(p);
    else
      release_node(p, 2);
    p = next;
  }
}

// The reference forms: every link read back from memory as it is needed, the ring's start read
// and written in place, one node released at a time.
namespace loop_form {
namespace {

void unlink_merged(NodeRef q) {
  NodeAllocState& a = g_node_alloc;
  const NodeRef t = next_free_block(q);
  const NodeRef u = prev_free(q);
  if (q == a.free_ring_start) a.free_ring_start = t;
  set_prev_free(t, u);
  set_next_free(u, t);
}

NodeRef search_ring(int32_t s) {
  NodeAllocState& a = g_node_alloc;
  NodeRef p = a.free_ring_start;
  do {
    NodeRef q = p + free_block_size(p);
    while (is_free_block(q)) {
      unlink_merged(q);
      q += free_block_size(q);
    }
    if (const NodeRef r = take_from_merged(p, q, s); r != NULL_REF) return r;
    p = next_free_block(p);
  } while (p != a.free_ring_start);
  return NULL_REF;
}

}  // namespace

NodeRef alloc_node(int32_t s) { return alloc_by(search_ring, s); }

void release_ring(NodeRef p, int32_t s) {
  NodeRef n = p;
  do {
    const NodeRef next = read_first_half(n);
    zv::release_node(n, s);
    n = next;
  } while (n != p);
}

}  // namespace loop_form

void restore_node_alloc(const NodeAllocState& a) { g_node_alloc = a; }

void set_usage_counts(int32_t low_words_used, int32_t high_words_used) {
  g_node_alloc.low_words_used = low_words_used;
  g_node_alloc.high_words_used = high_words_used;
}

void prepare_free_ring() {
  NodeAllocState& a = g_node_alloc;
  std::vector<NodeRef> blocks;
  const size_t limit = static_cast<size_t>(a.low_top) / 2 + 1;  // more would mean a broken ring
  NodeRef b = a.free_ring_start;
  do {
    blocks.push_back(b);
    b = next_free_block(b);
  } while (b != a.free_ring_start && blocks.size() <= limit);
  std::sort(blocks.begin(), blocks.end());
  std::vector<NodeRef> kept;
  for (NodeRef q : blocks) {
    if (!kept.empty() && kept.back() + free_block_size(kept.back()) == q) {
      write_second_half(kept.back(), free_block_size(kept.back()) + free_block_size(q));
    } else {
      kept.push_back(q);
    }
  }
  const size_t n = kept.size();
  for (size_t i = 0; i < n; ++i) {
    write_first_half(kept[i] + 1, kept[(i + 1) % n]);
    write_second_half(kept[i] + 1, kept[(i + n - 1) % n]);
  }
  a.free_ring_start = kept[0];
}

}  // namespace zv

// The node allocators of WordMemory and their state record NodeAllocState: first-fit
// variable-size nodes (2 words or more) in the low region, one-word nodes from a LIFO free list
// in the high region; the two regions grow toward each other through the gap. Called by every
// module that builds linked structures; the memory image reads and restores the state record.
// Relies on word_memory.h for the accessors and error_report.h for the exhaustion errors.
#pragma once
#include <cstdint>

#include "memory/word_memory.h"

namespace zv {

// A free variable-size block of n >= 2 words at b, linked into a circular ring that is not
// kept in address order:
//
//          first_half              second_half
//        +-----------------------+-----------------------+
//   b    | FREE_MARK (0x3FFFF)   | block size n          |
//        +-----------------------+-----------------------+
//   b+1  | next_free             | prev_free             |
//        +-----------------------+-----------------------+
//   b+2 .. b+n-1: unused
//
// An allocated node carries no size: whoever releases it passes the size it was allocated
// with. A NodeRef at or above high_bottom is a one-word node.
constexpr int32_t FREE_MARK = 262143;   // first_half of a free block's first word
// The size and the ring successor of the free block at b (read by the image writer too).
inline int32_t free_block_size(NodeRef b) { return read_second_half(b); }
inline NodeRef next_free_block(NodeRef b) { return read_first_half(b + 1); }
constexpr int32_t GROWTH_STEP = 1000;   // words the low region grows by while the gap is wide

struct NodeAllocState {
  NodeRef free_ring_start;  // some block of the free ring; the next first-fit search starts here
  NodeRef low_top;          // terminator word of the low region (both halves 0); only grows
  NodeRef high_bottom;      // lowest one-word node; only falls; > low_top
  NodeRef high_end;         // top of the high region, HIGH_END, fixed
  NodeRef word_free_list;   // released one-word nodes linked through first_half; NULL_REF = none
  int32_t low_words_used;   // words in allocated variable-size nodes, the 23 static ones included
  int32_t high_words_used;  // one-word nodes in use, the three high static words included
};
extern NodeAllocState g_node_alloc;

// Sets every field to its value for a memory built from nothing; touches no word.
void init_node_alloc();
// A memory image's allocator state replaces the live one (the words are restored apart).
void restore_node_alloc(const NodeAllocState& a);
// The usage counters, as the memory-image dump counts them.
void set_usage_counts(int32_t low_words_used, int32_t high_words_used);
// Merges every free block of the low region with the free blocks that follow it directly in
// memory, then links the free ring in increasing address order with free_ring_start at the
// lowest block. The dump calls it first; the allocators work on the result as on any ring.
void prepare_free_ring();
// Initialisation mode: init_node_alloc, then one free block of 1000 words at 23..1022 that
// forms the whole ring, terminator 1023, and the high static words cleared like word 1023.
// The owners of the static words fill them in afterwards.
void init_memory_from_nothing();

// Variable-size nodes. alloc_node(s), s >= 2: a node whose word 0 has first_half 0; the other
// words are undefined. Exhaustion raises the main-memory capacity error (does not return).
// Most requests are cut from the top of the block at free_ring_start with no free block behind
// it: that first step of the search is inline here, exactly as the search does it; everything
// else (merging, moving on along the ring, growing) is alloc_node_from_ring's.
NodeRef alloc_node_from_ring(int32_t s);
inline NodeRef alloc_node(int32_t s) {
#ifndef ZV_CHECKING
  NodeAllocState& a = g_node_alloc;
  const NodeRef p = a.free_ring_start;
  const NodeRef q = p + free_block_size(p);  // the word just behind block p
  const NodeRef r = q - s;
  if (read_first_half(q) != FREE_MARK && r > p + 1) {  // nothing to merge, two words stay free
    write_second_half(p, r - p);
    write_first_half(r, 0);
    a.low_words_used += s;
    return r;
  }
#endif
  return alloc_node_from_ring(s);
}
void release_node(NodeRef p, int32_t s);
// Releases a ring of s-word nodes linked through the first half of their first word, from p
// round to p, in that order: every word and the state end as release_node one node after
// another leaves them, without reading back the link each release has just written.
void release_ring(NodeRef p, int32_t s);
// One-word nodes. alloc_word: first_half is 0, second_half undefined. Exhaustion raises the
// memory-full error (does not return). Taking a released node is inline; a node from the gap
// comes from alloc_word_from_gap.
NodeRef alloc_word_from_gap();
inline NodeRef alloc_word() {
  NodeAllocState& a = g_node_alloc;
  const NodeRef p = a.word_free_list;
  if (p == NULL_REF) return alloc_word_from_gap();
  a.word_free_list = read_first_half(p);
  write_first_half(p, 0);
  a.high_words_used += 1;
  return p;
}
void release_word_checked(NodeRef p);  // stops on a node outside the high region
inline void release_word(NodeRef p) {
#ifdef ZV_CHECKING
  release_word_checked(p);
#endif
  write_first_half(p, g_node_alloc.word_free_list);
  g_node_alloc.word_free_list = p;
  g_node_alloc.high_words_used -= 1;
}
// Releases a list of one-word nodes linked through first_half; the list ends at the first link
// below high_bottom (usually NULL_REF) or at LIST_SENTINEL, which stays in place.
void release_word_list(NodeRef p);
// Releases a NULL_REF-ended list mixing one-word nodes and two-word nodes.
void release_node_list(NodeRef p);

// The variable-size allocator done the plain way, on the same memory and state: the search
// reads every link back from memory as it needs it, and a ring is released one node after
// another by release_node. The comparison test holds alloc_node and release_ring to these, word
// for word after every call.
namespace loop_form {
NodeRef alloc_node(int32_t s);
void release_ring(NodeRef p, int32_t s);
}  // namespace loop_form

// True when p is a one-word node (in the high region).
inline bool is_one_word_node(NodeRef p) { return p >= g_node_alloc.high_bottom; }

}  // namespace zv

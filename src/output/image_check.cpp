#include "output/image_check.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "expr/linear_deps.h"
#include "expr/values.h"
#include "geometry/edge_struct.h"
#include "geometry/path_choices.h"
#include "geometry/pens.h"
#include "input/command_codes.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "memory/node_alloc.h"

namespace zv {

// ---- the walk -------------------------------------------------------------------------------
//
// Data. One mark per word of the memory (0 .. HIGH_END): free (in a free block of the low
// region or on the one-word free list), taken as the body of a node, or taken as the first
// word of a node of a kind (a value node, a pen, a macro body, a picture row, anything else).
// A node is taken when a walk first reaches it; taking checks that all its words lie in the
// used part of the right region (the low region's dynamic part for nodes of two words and
// more, the high region below its static words for one-word nodes) and that none of them is
// free or already taken. Reaching a taken node again is a fault, except for the two kinds of
// node that are shared by design (macro bodies, which let and variable macros share, and pens),
// which are then recognised by their mark and not walked again.
//
// Phases. (1) Marks for the free blocks and free words. (2) The dependent chain from its head:
// each member must be a dependent value node, and its list must reach a final term, whose link
// is the next member. (3) Every symbol's meaning: variables from their root, macro bodies,
// delimiter partners, and for every other command a meaning some primitive has. Variables are
// walked with an explicit work list (no recursion, so a forged chain of suffixes cannot exhaust
// the stack): compounds with their self node, their attributes (keys rising, parent right,
// ending at the sentinel) and their subscripts (rising, ending at the collective node); values
// by type: strings, rings of equal unknowns, pairs and transforms, dependency lists, paths,
// pens, pictures, variable macros. (4) The links that point into structures owned elsewhere
// (a term's independent, ring members, chain members) must lead to value nodes of the right
// type that some walk has taken.
//
// Limits. Every step of a walk takes a node or is counted against a budget of twice the
// memory's size, so a forged cycle ends the walk with a fault instead of looping.

namespace {

constexpr uint8_t M_NONE = 0;
constexpr uint8_t M_FREE = 1;
constexpr uint8_t M_BODY = 2;
constexpr uint8_t M_VALUE = 3;  // the first word of a value node (or of a part)
constexpr uint8_t M_OTHER = 4;  // the first word of another node
constexpr uint8_t M_PEN = 5;
constexpr uint8_t M_MACRO = 6;
constexpr uint8_t M_ROW = 7;

constexpr int32_t PARAM_CODE_END = TEXT_PARAM_BASE + PARAM_STACK_SIZE;

struct Deferred {
  NodeRef node;
  int type_low, type_high;  // the node must be a taken value node of a type in this range
};

// The meanings of the primitives, for the question whether a symbol's meaning is one of them:
// the modifiers of each command together, so that the question looks only at the few modifiers
// of its own command (a search through all of them in order took longer than the rest of the
// symbol check).
class PrimitiveMeanings {
 public:
  PrimitiveMeanings() : mods_(static_cast<size_t>(k_primitive_count)) {
    const auto cmd_of = [](int k) { return static_cast<size_t>(k_primitives[k].cmd); };
    for (int k = 0; k < k_primitive_count; ++k) ++first_[cmd_of(k) + 1];
    for (size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
    std::array<int32_t, OUTER_TAG + 1> next = first_;
    for (int k = 0; k < k_primitive_count; ++k)
      mods_[static_cast<size_t>(next[cmd_of(k)]++)] = k_primitives[k].mod;
  }
  bool has(int cmd, int32_t mod) const {
    if (cmd < 0 || cmd >= OUTER_TAG) return false;
    const auto c = static_cast<size_t>(cmd);
    for (int32_t i = first_[c]; i < first_[c + 1]; ++i)
      if (mods_[static_cast<size_t>(i)] == mod) return true;
    return false;
  }

 private:
  std::array<int32_t, OUTER_TAG + 1> first_{};  // command c's modifiers: mods_[first_[c] ..]
  std::vector<int32_t> mods_;
};

// The marks, M_NONE (0) to begin with: one for each word of the two regions (0 .. low_top and
// high_bottom .. HIGH_END), nothing for the gap between them, whose words read as unmarked
// (every node that is marked was first found inside a region). A few kB from the heap: a table
// over the whole memory would be mapped from the system and given back at every start.
class MarkTable {
 public:
  MarkTable(NodeRef low_top, NodeRef high_bottom)
      : low_(static_cast<size_t>(low_top) + 1, M_NONE),
        high_(static_cast<size_t>(HIGH_END + 1 - high_bottom), M_NONE),
        low_top_(low_top),
        high_bottom_(high_bottom) {}
  // The mark of a word of the high region (high_bottom <= p <= HIGH_END).
  uint8_t& high(NodeRef p) { return high_[static_cast<size_t>(p - high_bottom_)]; }
  uint8_t& operator[](size_t p) {
    if (p <= static_cast<size_t>(low_top_)) return low_[p];
    if (p >= static_cast<size_t>(high_bottom_) && p <= static_cast<size_t>(HIGH_END))
      return high_[p - static_cast<size_t>(high_bottom_)];
    gap_ = M_NONE;  // a word of the gap, or outside the memory: unmarked, and stays so
    return gap_;
  }

 private:
  std::vector<uint8_t> low_, high_;
  NodeRef low_top_, high_bottom_;
  uint8_t gap_ = M_NONE;
};

struct Checker {
  const ImageView& v;
  MarkTable mark;
  std::vector<uint8_t> ring_done;  // members of rings of equal unknowns already walked
  std::vector<uint8_t> on_chain;   // members of the dependent chain
  std::vector<NodeRef> work;       // variable nodes taken, still to be checked
  std::vector<Deferred> deferred;
  int64_t budget;
  bool ok = true;
  bool null_pen_done = false;

  explicit Checker(const ImageView& view)
      : v(view),
        mark(view.low_top, view.high_bottom),
        ring_done(static_cast<size_t>(view.low_top) + 1, 0),
        on_chain(static_cast<size_t>(view.low_top) + 1, 0),
        budget(2 * static_cast<int64_t>(HIGH_END)) {}

  bool fail() { return ok = false; }

  // A word of the image; outside both regions the check fails and a zero word comes back.
  MemWord word(NodeRef p) {
    if (p >= 0 && p <= v.low_top) return v.low_words[p];
    if (p >= v.high_bottom && p <= HIGH_END) return v.high_words[p - v.high_bottom];
    fail();
    return MemWord{0, 0};
  }
  int32_t first(NodeRef p) { return word(p).first_half; }
  int32_t second(NodeRef p) { return word(p).second_half; }
  int type_of(NodeRef p) { return second(p) & 0xFF; }
  int kind_of(NodeRef p) { return (second(p) >> 8) & 0xFF; }

  bool step() { return --budget >= 0 || fail(); }

  bool in_low_dynamic(NodeRef p, int32_t size) {
    return p >= LOW_STATIC_SIZE && p <= v.low_top - size;  // low_top itself is the terminator
  }
  bool in_high_dynamic(NodeRef p) { return p >= v.high_bottom && p < HIGH_STATIC_START; }

  // Takes the node p of size words (1: a one-word node of the high region), marking its first
  // word with m. False (and the check failed) when it is out of place, free or taken.
  bool take(NodeRef p, int32_t size, uint8_t m) {
    if (!step()) return false;
    if (size == 1 ? !in_high_dynamic(p) : !in_low_dynamic(p, size)) return fail();
    for (int32_t k = 0; k < size; ++k)
      if (mark[static_cast<size_t>(p + k)] != M_NONE) return fail();
    mark[static_cast<size_t>(p)] = m;
    for (int32_t k = 1; k < size; ++k) mark[static_cast<size_t>(p + k)] = M_BODY;
    return true;
  }
  // take(p, 1, M_OTHER) for the commonest node, a one-word node such as a token of a macro
  // body, with its word: the same checks, in fewer steps.
  bool take_word(NodeRef p, MemWord& w) {
    if (!step() || !in_high_dynamic(p)) return fail();
    uint8_t& m = mark.high(p);
    if (m != M_NONE) return fail();
    m = M_OTHER;
    w = v.high_words[p - v.high_bottom];
    return true;
  }
  // The same for a shared node: 1 when taken now, 0 when it was taken before as the same kind
  // of node, -1 when it cannot be taken.
  int take_shared(NodeRef p, int32_t size, uint8_t m) {
    if (p >= 0 && p <= HIGH_END && mark[static_cast<size_t>(p)] == m) return 0;
    return take(p, size, m) ? 1 : -1;
  }

  bool is_string(int32_t s) { return (s >= 0 && s < v.string_count) || fail(); }

  // ---- phase 1 ----
  void mark_free_space() {
    NodeRef q = v.free_ring_start;
    do {
      const int32_t size = v.low_words[q].second_half;
      for (int32_t k = 0; k < size; ++k) mark[static_cast<size_t>(q + k)] = M_FREE;
      q = v.low_words[q + 1].first_half;
    } while (q != v.free_ring_start);
    for (NodeRef r = v.word_free_list; r != NULL_REF; r = v.high_words[r - v.high_bottom].first_half)
      mark[static_cast<size_t>(r)] = M_FREE;
  }

  // ---- phase 2 ----
  // The final term of the list that starts at p, walked without taking (the list is taken
  // when its owner is checked); NULL_REF when it has none.
  NodeRef final_term(NodeRef p) {
    while (ok && step()) {
      if (!in_low_dynamic(p, DEP_NODE_SIZE) || mark[static_cast<size_t>(p)] == M_FREE) break;
      if (second(p) == NULL_REF) return p;
      p = first(p);
    }
    fail();
    return NULL_REF;
  }

  void check_dependent_chain() {
    NodeRef r = first(DEP_CHAIN_HEAD);
    while (ok && r != DEP_CHAIN_HEAD && step()) {
      if (!in_low_dynamic(r, VALUE_NODE_SIZE) || on_chain[static_cast<size_t>(r)]) {
        fail();
        return;
      }
      on_chain[static_cast<size_t>(r)] = 1;
      deferred.push_back({r, VT_NUM_DEP, VT_NUM_DEPX});
      const NodeRef f = final_term(first(r + 1));
      if (!ok) return;
      r = first(f);
    }
  }

  // ---- values ----
  void check_dep_list(NodeRef owner, NodeRef p) {
    if (!on_chain[static_cast<size_t>(owner)]) {
      fail();
      return;
    }
    while (ok && take(p, DEP_NODE_SIZE, M_OTHER)) {
      const NodeRef x = second(p);
      if (x == NULL_REF) return;  // the final term; its link is the chain's, checked there
      deferred.push_back({x, VT_NUM_FREE, VT_NUM_FREE});
      p = first(p);
    }
  }

  void check_ring(NodeRef p, int t) {
    if (first(p + 1) == NULL_REF || ring_done[static_cast<size_t>(p)]) return;
    NodeRef q = p;
    do {
      ring_done[static_cast<size_t>(q)] = 1;
      q = first(q + 1);
      if (!in_low_dynamic(q, VALUE_NODE_SIZE) || !step()) {
        fail();
        return;
      }
      deferred.push_back({q, t, t});
    } while (q != p && ok);
  }

  void check_parts(NodeRef owner, NodeRef q, int t) {
    const int32_t size = parts_node_size(t);
    if (!take(q, size, M_VALUE)) return;
    for (int32_t off = 0; off < size && ok; off += VALUE_NODE_SIZE) {
      const NodeRef r = q + off;
      mark[static_cast<size_t>(r)] = M_VALUE;
      const int tr = type_of(r);
      if (kind_of(r) != NK_PART_X + off / 2 || first(r) != (off == 0 ? owner : NULL_REF) ||
          tr < VT_NUM_UNK || tr > VT_NUM_FREE) {
        fail();
        return;
      }
      check_value(r, tr, false);
    }
  }

  void check_path(NodeRef p) {
    NodeRef q = p;
    do {
      if (!take(q, KNOT_NODE_SIZE, M_OTHER)) return;
      if (type_of(q) > SIDE_CYCLE_MARK || kind_of(q) > SIDE_FREE) {
        fail();
        return;
      }
      q = first(q);
    } while (q != p && ok);
  }

  void check_pen(NodeRef p) {
    if (p == NULL_PEN_LOC) {
      if (null_pen_done) return;
      null_pen_done = true;
    } else if (take_shared(p, PEN_NODE_SIZE, M_PEN) != 1) {
      return;  // seen before, or failed
    }
    // Eight rings of offset nodes, linked both ways; the step count of each at most
    // MAX_PEN_STEPS. Every vertex lies within the pen's largest coordinate, which is below the
    // limit every pen keeps (so the envelopes' sums cannot overflow).
    const Fix16 largest = first(p + PEN_MAX_WORD);
    if (largest < 0 || largest >= PEN_COORD_LIMIT) fail();
    for (int32_t c = 1; c <= OCTANT_COUNT && ok; ++c) {
      const NodeRef s = first(p + c);
      if (second(p + c) < 0 || second(p + c) > MAX_PEN_STEPS) fail();
      if (s == NULL_REF) continue;
      NodeRef q = s;
      do {
        if (!take(q, OFFSET_NODE_SIZE, M_OTHER)) return;
        check_vertex(first(q + 1), first(q + 2), static_cast<int>(c), largest);
        const NodeRef next = first(q);
        if (second(next) != q) fail();
        q = next;
      } while (q != s && ok);
    }
  }

  // A vertex (x, y) in the frame of octant code c: back in the plain frame, within largest.
  // (The frames add or subtract the two coordinates, so the plain ones are at most twice as
  // large; checked first, so the frame change cannot wrap.)
  void check_vertex(Fix16 x, Fix16 y, int c, Fix16 largest) {
    const int64_t bound = largest;
    if (std::abs(int64_t{x}) > 2 * bound || std::abs(int64_t{y}) > 2 * bound) {
      fail();
      return;
    }
    const FixPoint z = from_octant_frame(x, y, c);
    if (std::abs(int64_t{z.x}) > bound || std::abs(int64_t{z.y}) > bound) fail();
  }

  // A row's list of one-word edge entries: a sorted list ends at LIST_SENTINEL, an unsorted
  // one at 0 or 1. An entry packs 8 x (column + offset) + weight + 4, the weight -3..3.
  void check_edge_list(NodeRef p, bool sorted, int32_t offset) {
    while (ok && (sorted ? p != LIST_SENTINEL : p > UNSORTED_SHOWN)) {
      if (!take(p, 1, M_OTHER)) return;
      const int32_t packed = second(p), w = weight_slot(packed);
      const int32_t m = packed_column(packed) - offset;
      if (packed < 0 || w < 1 || w > 7 || m < -EDGE_ZERO || m > EDGE_ZERO) fail();
      p = first(p);
    }
  }

  // An EdgeStructure: its header, the ring of rows through it (up through first halves, down
  // through second halves), each row's sorted list (first half of its second word) and unsorted
  // list (second half), the row cursor; stored bounds and entry weights in their ranges.
  void check_picture(NodeRef h) {
    if (!take(h, EDGE_HEADER_SIZE, M_OTHER)) return;
    for (int32_t k = 1; k <= 2; ++k) {
      const int32_t hi = first(h + k), lo = second(h + k);
      if (hi < 1 || hi > EDGE_BOUND_MAX || lo < 1 || lo > EDGE_BOUND_MAX) fail();
    }
    // The column offset keeps the packed columns of the bounds (-4095..4095) within
    // 0..EDGE_BOUND_MAX, so it is far from the limits of the arithmetic on entries.
    const int32_t offset = second(h + 3);
    if (offset < -EDGE_BOUND_MAX || offset > 2 * EDGE_BOUND_MAX) return (void)fail();
    std::vector<NodeRef> rows;
    for (NodeRef r = first(h); r != h && ok; r = first(r)) {
      if (!take(r, ROW_NODE_SIZE, M_ROW) || rows.size() > static_cast<size_t>(EDGE_BOUND_MAX))
        return (void)fail();
      rows.push_back(r);
      check_edge_list(first(r + 1), true, offset);
      check_edge_list(second(r + 1), false, offset);
    }
    // One row for each row number from row_min to row_max.
    if (ok && static_cast<int32_t>(rows.size()) != std::max(0, first(h + 1) - second(h + 1) + 1))
      fail();
    std::sort(rows.begin(), rows.end());
    auto row_or_header = [&](NodeRef r) {
      return r == h || std::binary_search(rows.begin(), rows.end(), r) || fail();
    };
    row_or_header(second(h));
    for (NodeRef r : rows) row_or_header(second(r));
    row_or_header(first(h + 5));
  }

  void check_macro(NodeRef p) {
    if (take_shared(p, 1, M_MACRO) != 1) return;
    NodeRef q = first(p);
    for (;;) {  // the parameter nodes, then the kind node
      if (!ok || !take(q, 1, M_OTHER)) return;
      const int32_t info = second(q);
      if (info >= 0 && info <= MACRO_KIND_TEXT) break;
      if (info < EXPR_PARAM_BASE || info >= PARAM_CODE_END) {
        fail();
        return;
      }
      q = first(q);
    }
    check_tokens(first(q));
  }

  void check_tokens(NodeRef p) {
    while (ok && p != NULL_REF) {
      if (p >= v.high_bottom) {  // a symbol or a parameter
        MemWord w;
        if (!take_word(p, w)) return;
        const int32_t r = w.second_half;
        if ((r < 0 || r > SYMBOL_COUNT) && (r < EXPR_PARAM_BASE || r >= PARAM_CODE_END)) {
          fail();
          return;
        }
        p = w.first_half;
        continue;
      }
      if (!take(p, TOKEN_VALUE_SIZE, M_VALUE)) return;
      const int t = type_of(p);
      if (kind_of(p) == NK_TOKEN && t == VT_NUM) {
      } else if (kind_of(p) == NK_TOKEN && t == VT_STR) {
        is_string(first(p + 1));
      } else if (kind_of(p) == NK_DETACHED && t >= VT_VOID && t <= VT_NUM_FREE) {
        check_value(p, t, false);
      } else {
        fail();
        return;
      }
      p = first(p);
    }
  }

  // The value of the value node p (taken) of type t; variable macros only in variables.
  void check_value(NodeRef p, int t, bool in_variable) {
    const int32_t val = first(p + 1);
    switch (t) {
      case VT_UNDEFINED:
      case VT_VOID:
      case VT_NUM_UNK:
      case VT_NUM: break;
      case VT_NUM_FREE:  // a serial number and scale, which the solver takes apart by % and <<
        if (val < 0) fail();
        break;
      case VT_BOOL:
        if (val != BOOL_TRUE && val != BOOL_FALSE) fail();
        break;
      case VT_STR: is_string(val); break;
      case VT_BOOL_UNK:
      case VT_STR_UNK:
      case VT_PEN_UNK:
      case VT_PATH_UNK:
      case VT_PIC_UNK: check_ring(p, t); break;
      case VT_PEN: check_pen(val); break;
      case VT_PEN_PENDING:
      case VT_PATH: check_path(val); break;
      case VT_PIC: check_picture(val); break;
      case VT_XFORM:
      case VT_PAIR:
        if (val != NULL_REF) check_parts(p, val, t);
        break;
      case VT_NUM_DEP:
      case VT_NUM_DEPX: check_dep_list(p, val); break;
      case VT_MACRO:
      case VT_MACRO_SFX:
        if (in_variable) check_macro(val); else fail();
        break;
      default: fail();
    }
  }

  // ---- variables ----
  void check_compound(NodeRef p) {
    const bool root = kind_of(p) == NK_ROOT || kind_of(p) == NK_SAVED_ROOT;
    const NodeRef self = second(p + 1);
    if (!take(self, root ? VALUE_NODE_SIZE : ATTR_NODE_SIZE, M_VALUE)) return;
    if (kind_of(self) != NK_SELF || type_of(self) == VT_COMPOUND) {
      fail();
      return;
    }
    work.push_back(self);
    NodeRef collective = NULL_REF;
    int32_t key = -1;
    for (NodeRef a = first(self); a != TEMP_VALUE_LOC && ok; a = first(a)) {
      if (!take(a, ATTR_NODE_SIZE, M_VALUE)) return;
      const int32_t k = second(a + 2);
      if (kind_of(a) != NK_ATTRIBUTE || first(a + 2) != p || k <= key || k > SYMBOL_COUNT) {
        fail();
        return;
      }
      if (k == ANY_SUBSCRIPT) collective = a;
      key = k;
      work.push_back(a);
    }
    bool first_subscript = true;
    Fix16 previous = 0;
    for (NodeRef s = first(p + 1); s != collective && ok; s = first(s)) {
      if (collective == NULL_REF || !take(s, SUBSCRIPT_NODE_SIZE, M_VALUE)) {
        fail();
        return;
      }
      const Fix16 sub = first(s + 2);
      if (kind_of(s) != NK_SUBSCRIPT || (!first_subscript && sub <= previous)) {
        fail();
        return;
      }
      first_subscript = false;
      previous = sub;
      work.push_back(s);
    }
  }

  void check_variables() {
    while (ok && !work.empty()) {
      const NodeRef p = work.back();
      work.pop_back();
      const int t = type_of(p);
      if (t == VT_COMPOUND)
        check_compound(p);
      else
        check_value(p, t, true);
    }
  }

  // ---- phase 3 ----
  void check_symbols() {
    const PrimitiveMeanings primitive;
    for (SymRef s = 1; s <= SYMBOL_COUNT && ok; ++s) {
      // Most slots are free: an undefined name, passed over before the division below.
      if (v.meanings[s].sym_cmd == CMD_NAME && v.meanings[s].sym_mod == NULL_REF) continue;
      const int cmd = v.meanings[s].sym_cmd % OUTER_TAG;
      const int32_t mod = v.meanings[s].sym_mod;
      switch (cmd) {
        case CMD_NAME:
          if (mod == NULL_REF) break;
          if (s == SYM_FROZEN_BAD_VAR_MACRO && mod == BAD_VAR_MACRO_NODE) {
            if (type_of(mod) == VT_COMPOUND) fail(); else work.push_back(mod);
          } else if (take(mod, VALUE_NODE_SIZE, M_VALUE)) {
            if ((kind_of(mod) != NK_ROOT && kind_of(mod) != NK_SAVED_ROOT) || first(mod) != s)
              fail();
            work.push_back(mod);
          }
          check_variables();
          break;
        case CMD_MACRO:
        case CMD_T_MACRO_OP:
        case CMD_E_MACRO_OP:
        case CMD_S_MACRO_OP: check_macro(mod); break;
        case CMD_OPEN_DELIM:
        case CMD_CLOSE_DELIM:
          if (mod < 0 || mod > SYMBOL_COUNT) fail();
          break;
        case CMD_INTERNAL_VAR: break;  // checked against the internal table by the loader
        case CMD_LOOP_REPEAT:
          if (mod != 0) fail();
          break;
        default:
          if (!primitive.has(cmd, mod)) fail();
      }
    }
  }

  // ---- the fixed sentinel ----
  // Every attribute search stops at the sentinel's key, which lies above every symbol; a lower
  // key would let a search run past the end of a list.
  void check_sentinel() {
    if (second(TEMP_VALUE_LOC + 2) != FIRST_NONSYMBOL_KEY) fail();
  }

  // ---- phase 4 ----
  void check_deferred() {
    for (const Deferred& d : deferred) {
      if (!ok) return;
      const int t = type_of(d.node);
      if (d.node < 0 || d.node > HIGH_END || mark[static_cast<size_t>(d.node)] != M_VALUE ||
          t < d.type_low || t > d.type_high)
        fail();
    }
  }
};

}  // namespace

bool check_image_structures(const ImageView& view) {
  Checker c(view);
  c.check_sentinel();
  c.mark_free_space();
  c.check_dependent_chain();
  if (c.ok) c.check_symbols();
  if (c.ok) c.check_deferred();
  return c.ok;
}

}  // namespace zv

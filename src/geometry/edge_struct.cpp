#include "geometry/edge_struct.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pool_strings.h"
#include "text/printer.h"

namespace zv {

EdgeStructState g_edge_struct;

void init_edge_struct() {
  g_edge_struct.current_picture = NULL_REF;
  g_edge_struct.current_weight = 1;
  g_edge_struct.sort_keys.clear();
  g_edge_struct.sort_nodes.clear();
}

void set_current_picture(NodeRef h, int32_t weight) {
  g_edge_struct.current_picture = h;
  g_edge_struct.current_weight = weight;
}

// ---- whole structures ---------------------------------------------------------------------------

void make_empty_picture(NodeRef h) {
  set_first_row(h, h);
  set_last_row(h, h);
  // The minimum starts above the maximum so that the first widening replaces both column bounds:
  // columns 0 to 10 give 4096 and 4106.
  set_row_min(h, EDGE_BOUND_MAX);
  set_col_min(h, EDGE_BOUND_MAX);
  set_row_max(h, 1);
  set_col_max(h, 1);
  set_col_offset(h, EDGE_ZERO);
  set_last_shown_window(h, 0);
  set_last_shown_stamp(h, 0);
  write_second_half(h + 4, 0);
  set_row_cursor(h, h);
  set_cursor_row(h, row_max(h) + 1);  // the header sits above the (absent) top row
}

NodeRef new_picture() {
  const NodeRef h = alloc_node(EDGE_HEADER_SIZE);
  make_empty_picture(h);
  return h;
}

// A copy of an edge list up to its terminator, which the copy keeps (LIST_SENTINEL, or the
// unsorted list's UNSORTED_EMPTY / UNSORTED_SHOWN).
NodeRef copy_edge_list(NodeRef p) {
  NodeRef head = NULL_REF, last = NULL_REF;
  // One loop serves both kinds of list, since it stops at either unsorted terminator as well as at
  // LIST_SENTINEL. Entries are appended, so the copy keeps their order.
  while (p > UNSORTED_SHOWN && p != LIST_SENTINEL) {
    const NodeRef e = alloc_word();
    set_entry_packed(e, entry_packed(p));
    if (head == NULL_REF) head = e; else set_entry_next(last, e);
    last = e;
    p = entry_next(p);
  }
  if (head == NULL_REF) return p;
  set_entry_next(last, p);
  return head;
}

// Releases an edge list; its terminator stays.
void free_edge_list(NodeRef p) {
  while (p > UNSORTED_SHOWN && p != LIST_SENTINEL) {
    // The link has to be read before the word is released.
    const NodeRef next = entry_next(p);
    release_word(p);
    p = next;
  }
}

NodeRef copy_picture(NodeRef h) {
  const NodeRef hh = alloc_node(EDGE_HEADER_SIZE);
  // Word 0 is skipped because it links to the rows of h; the copy gets its own links below.
  for (int32_t i = 1; i < EDGE_HEADER_SIZE; ++i) write_word(hh + i, read_word(h + i));
  NodeRef below = hh;  // the new row (or header) below the row being copied
  for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
    const NodeRef rr = alloc_node(ROW_NODE_SIZE);
    set_row_down(rr, below);
    // For the first row, below is the header hh, and this sets its first_row.
    set_row_up(below, rr);
    set_sorted_edges(rr, copy_edge_list(sorted_edges(r)));
    set_unsorted_edges(rr, copy_edge_list(unsorted_edges(r)));
    below = rr;
  }
  // Closes the ring. With no rows copied, below is still hh and the header links to itself, which
  // is the empty form.
  set_row_up(below, hh);
  set_row_down(hh, below);
  // The copied cursor word may name a row of h, so it is reset to the new header.
  set_row_cursor(hh, hh);
  set_cursor_row(hh, row_max(hh) + 1);
  return hh;
}

void clear_picture(NodeRef h) {
  NodeRef r = first_row(h);
  while (r != h) {
    const NodeRef next = row_up(r);
    free_edge_list(sorted_edges(r));
    free_edge_list(unsorted_edges(r));
    release_node(r, ROW_NODE_SIZE);
    r = next;
  }
  make_empty_picture(h);
}

// If h is the current picture, the caller must select another before anything uses current_picture
// again.
void free_picture(NodeRef h) {
  clear_picture(h);
  release_node(h, EDGE_HEADER_SIZE);
}

// ---- rows ---------------------------------------------------------------------------------------

namespace {

constexpr int32_t SHORT_ROW = 24;  // unsorted entries that the insertion sort handles directly
constexpr int32_t RANKED_ROW = 16;  // ... and that it handles by counting ranks

// The number of the first `width` keys below k: a count of fixed length without a branch on
// the keys, which the compiler does several keys at a time.
template <int32_t width>
int32_t keys_below(const int32_t* key, int32_t k) {
  int32_t below = 0;
  for (int32_t j = 0; j < width; ++j) below += key[j] < k;
  return below;
}

// The insertion sort's order of a list u of n <= RANKED_ROW entries (ascending packed, equal
// packed in the reverse of the list order), found by counting: entry i gets the key packed *
// 16 + (15 - i), distinct keys in that order (a packed entry is far below 2^27, so the key
// cannot overflow), and its place is the number of keys below its own; unused keys are
// INT32_MAX. An insertion's stop is a branch the processor mostly guesses wrong; these counts
// have none. A count over the first 4, 8 or 12 keys, the least that holds all n, is the count
// over all 16: the keys beyond n are INT32_MAX, never below another.
NodeRef ranked_copy_of_list(NodeRef u, int32_t n) {
  int32_t key[RANKED_ROW];
  NodeRef entry[RANKED_ROW], placed[RANKED_ROW];
  for (int32_t i = 0; i < RANKED_ROW; ++i) key[i] = INT32_MAX;
  for (int32_t i = 0; i < n; ++i, u = entry_next(u)) {
    entry[i] = u;
    key[i] = entry_packed(u) * RANKED_ROW + (RANKED_ROW - 1 - i);
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = key[i];
    placed[n <= 4    ? keys_below<4>(key, k)
           : n <= 8  ? keys_below<8>(key, k)
           : n <= 12 ? keys_below<12>(key, k)
                     : keys_below<RANKED_ROW>(key, k)] = entry[i];
  }
  NodeRef tmp = LIST_SENTINEL;
  while (n-- > 0) {
    set_entry_next(placed[n], tmp);
    tmp = placed[n];
  }
  return tmp;
}

// The insertion sort of a short unsorted list u: each entry, in list order, goes before the
// first entry of the growing list that is not below it. The growing list is an array of
// packed * 2^32 + entry (packed is never negative), ordered by packed alone, so that an entry
// moves by shifts within the array instead of along links; the links are written once at the
// end.
NodeRef sorted_copy_of_short_list(NodeRef u) {
  int64_t a[SHORT_ROW];
  int32_t n = 0;
  for (; u > UNSORTED_SHOWN; u = entry_next(u)) {
    const int32_t k = entry_packed(u);
    int32_t j = n++;
    for (; j > 0 && (a[j - 1] >> 32) >= k; --j) a[j] = a[j - 1];
    a[j] = int64_t{k} * (int64_t{1} << 32) + u;
  }
  NodeRef tmp = LIST_SENTINEL;
  while (n-- > 0) {
    const NodeRef e = static_cast<NodeRef>(a[n] & 0xFFFFFFFF);
    set_entry_next(e, tmp);
    tmp = e;
  }
  return tmp;
}

// The unsorted list u of n entries as the insertion sort above orders it, for long lists in
// O(n log n): ascending packed, and entries of equal packed in the reverse of their order in
// u (the insertion puts each entry before the first one not below it). The keys carry each
// entry's place in the reversed order, so a plain sort of distinct keys gives that order.
NodeRef sorted_copy_of_long_list(NodeRef u, int32_t n) {
  std::vector<int64_t>& keys = g_edge_struct.sort_keys;
  std::vector<NodeRef>& nodes = g_edge_struct.sort_nodes;
  keys.resize(static_cast<size_t>(n));
  nodes.resize(static_cast<size_t>(n));
  for (int32_t i = n - 1; u > UNSORTED_SHOWN; --i, u = entry_next(u)) {
    nodes[static_cast<size_t>(i)] = u;
    keys[static_cast<size_t>(i)] = int64_t{entry_packed(u)} * (int64_t{1} << 32) + i;
  }
  std::sort(keys.begin(), keys.end());
  NodeRef tmp = LIST_SENTINEL;
  for (size_t k = keys.size(); k-- > 0;) {
    const NodeRef e = nodes[static_cast<size_t>(keys[k] & 0xFFFFFFFF)];
    set_entry_next(e, tmp);
    tmp = e;
  }
  return tmp;
}

}  // namespace

void sort_row(NodeRef r) {
  int32_t low, high;
  if (sort_new_pair(r, low, high)) return;
  NodeRef u = unsorted_edges(r);
  set_unsorted_edges(r, UNSORTED_EMPTY);
  int32_t n = 0;
  for (NodeRef e = u; e > UNSORTED_SHOWN; e = entry_next(e)) ++n;
  merge_sorted_list(r, n <= RANKED_ROW  ? ranked_copy_of_list(u, n)
                       : n <= SHORT_ROW ? sorted_copy_of_short_list(u)
                                        : sorted_copy_of_long_list(u, n));
}

void merge_sorted_list(NodeRef r, NodeRef tmp) {
  // Each entry of tmp goes before the first entry of r's list that is not below it.
  NodeRef prev = NULL_REF, q = sorted_edges(r);
  while (tmp != LIST_SENTINEL) {
    if (q == LIST_SENTINEL) {  // the rest of tmp lies above every entry: its links stay
      if (prev == NULL_REF) set_sorted_edges(r, tmp); else set_entry_next(prev, tmp);
      return;
    }
    const NodeRef next = entry_next(tmp);
    const int32_t k = entry_packed(tmp);
    while (q != LIST_SENTINEL && entry_packed(q) < k) {
      prev = q;
      q = entry_next(q);
    }
    set_entry_next(tmp, q);
    if (prev == NULL_REF) set_sorted_edges(r, tmp); else set_entry_next(prev, tmp);
    prev = tmp;
    tmp = next;
  }
}

void sort_all_rows(NodeRef h) {
  for (NodeRef r = first_row(h); r != h; r = row_up(r))
    if (has_unsorted(r)) sort_row(r);
}

namespace {

// Row `upper` directly above row `lower` (either may be the header, which stands below the
// bottom row and above the top one).
void link_rows(NodeRef lower, NodeRef upper) {
  set_row_up(lower, upper);
  set_row_down(upper, lower);
}

// k new rows with empty lists below the bottom row, or above the top row, one after another,
// each linked to the header only once it is the last: the same words in the end as linking
// every new row in between, and the allocator, which only tests first words for FREE_MARK
// (never a link), meets the same memory.
template <bool below>
void add_rows(NodeRef h, int32_t k) {
  NodeRef end = below ? first_row(h) : last_row(h);
  for (; k > 0; --k) {
    const NodeRef r = alloc_node(ROW_NODE_SIZE);
    set_sorted_edges(r, LIST_SENTINEL);
    set_unsorted_edges(r, UNSORTED_SHOWN);
    if constexpr (below) link_rows(r, end); else link_rows(end, r);
    end = r;
  }
  if constexpr (below) link_rows(h, end); else link_rows(end, h);
}

}  // namespace

void prepare_edges(int32_t col_lo, int32_t col_hi, int32_t row_lo, int32_t row_hi) {
  const NodeRef h = g_edge_struct.current_picture;
  // the bounds written whether they move or not: the same words, no branch on them
  const int32_t lo = std::min(col_min(h), col_lo + EDGE_ZERO);
  const int32_t hi = std::max(col_max(h), col_hi + EDGE_ZERO);
  set_col_min(h, lo);
  set_col_max(h, hi);
  // the packed column m + col_offset must stay within 0..8191 for every column m of the bounds
  const int32_t off = col_offset(h);
  if (std::abs(off + lo - 2 * EDGE_ZERO) >= EDGE_ZERO ||
      std::abs(off + hi - 2 * EDGE_ZERO) >= EDGE_ZERO)
    recentre_columns();
  if (picture_is_empty(h)) {  // empty at row_hi; the header stays a valid cursor
    set_row_min(h, row_hi + EDGE_ZERO);
    set_row_max(h, row_hi + EDGE_ZERO - 1);
    if (row_cursor(h) == h) set_cursor_row(h, row_max(h) + 1);
  }
  if (row_lo + EDGE_ZERO < row_min(h)) {
    add_rows<true>(h, row_min(h) - row_lo - EDGE_ZERO);
    set_row_min(h, row_lo + EDGE_ZERO);
    if (row_cursor(h) == h) set_cursor_row(h, row_lo + EDGE_ZERO - 1);
  }
  if (row_hi + EDGE_ZERO - 1 > row_max(h)) {
    add_rows<false>(h, row_hi + EDGE_ZERO - 1 - row_max(h));
    set_row_max(h, row_hi + EDGE_ZERO - 1);
    if (row_cursor(h) == h) set_cursor_row(h, row_hi + EDGE_ZERO);
  }
}

void recentre_columns() {
  const NodeRef h = g_edge_struct.current_picture;
  const int32_t d = column_step(col_offset(h) - EDGE_ZERO);
  set_col_offset(h, EDGE_ZERO);
  if (d == 0) return;
  for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
    for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e))
      set_entry_packed(e, entry_packed(e) - d);
    for (NodeRef e = unsorted_edges(r); e > UNSORTED_SHOWN; e = entry_next(e))
      set_entry_packed(e, entry_packed(e) - d);
  }
}

// ---- reading the rows ---------------------------------------------------------------------------

RowWalk first_row_of(NodeRef h) { return RowWalk{first_row(h), row_min(h) - EDGE_ZERO}; }

void next_row_of(RowWalk& w) {
  // After the top row this yields the header, where the caller must stop; another step would
  // return to the bottom row with a number that no longer fits.
  w.row = row_up(w.row);
  ++w.number;
}

TransitionWalk transitions_of(NodeRef h, NodeRef r) {
  return TransitionWalk{sorted_edges(r), col_offset(h)};
}

bool next_transition(TransitionWalk& t, int32_t& column, int32_t& change) {
  while (t.entry != LIST_SENTINEL) {
    const int32_t c = packed_column(entry_packed(t.entry));
    int32_t sum = 0;
    while (t.entry != LIST_SENTINEL && packed_column(entry_packed(t.entry)) == c) {
      sum += entry_weight(t.entry);
      t.entry = entry_next(t.entry);
    }
    if (sum != 0) {
      column = c - t.offset;
      change = sum;
      return true;
    }
  }
  return false;
}

// ---- display ------------------------------------------------------------------------------------

namespace {

// " m" and the weight as "+" or "-" marks; a fresh line first once the transcript line is full.
void show_entry(NodeRef h, NodeRef e, int32_t x_off) {
  const int32_t v = entry_packed(e);
  const int32_t w = weight_slot(v);
  if (g_print.log_column > g_print.max_line_width - 9) {
    emit_on_fresh_line(' ');
  } else {
    emit_char(' ');
  }
  emit_integer(packed_column(v) - col_offset(h) + x_off);
  for (int32_t k = w; k > WEIGHT_BIAS; --k) emit_char('+');
  for (int32_t k = w; k < WEIGHT_BIAS; ++k) emit_char('-');
}

}  // namespace

void display_picture(StrNum caption, bool fresh_line, int32_t x_off, int32_t y_off) {
  const NodeRef h = g_edge_struct.current_picture;
  open_trace_header(S_PIC_TITLE, caption, fresh_line);
  int32_t n = row_max(h) - EDGE_ZERO;
  // The row number is lowered in the loop header so that it stays in step even when an empty row
  // is skipped.
  for (NodeRef p = last_row(h); p != h; p = row_down(p), --n) {
    const NodeRef u = unsorted_edges(p);
    const NodeRef r = sorted_edges(p);
    if (u <= UNSORTED_SHOWN && r == LIST_SENTINEL) continue;
    emit_on_fresh_line(S_PIC_ROW);
    emit_integer(n + y_off);
    emit_char(':');
    // Unsorted entries come first, in list order with the latest push in front, then the sorted
    // ones. Nothing is sorted here, so displaying leaves the picture unchanged.
    for (NodeRef e = u; e > UNSORTED_SHOWN; e = entry_next(e)) show_entry(h, e, x_off);
    emit_string(S_PIC_SEPARATOR);
    for (NodeRef e = r; e != LIST_SENTINEL; e = entry_next(e)) show_entry(h, e, x_off);
  }
  close_diagnostic(true);
}

void show_picture(NodeRef h, StrNum caption, bool fresh_line) {
  // display_picture reads only current_picture, so h takes its place for the call; current_weight
  // is not touched.
  const NodeRef saved = g_edge_struct.current_picture;
  g_edge_struct.current_picture = h;
  display_picture(caption, fresh_line, 0, 0);
  g_edge_struct.current_picture = saved;
}

}  // namespace zv

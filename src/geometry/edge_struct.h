// Pictures as edge structures: the EdgeStructure header, its ring of RowNodes and the one-word
// edge entries, with creation, copying, release, row sorting, widening and the picture display.
// Owns EdgeStructState g_edge_struct (current_picture, current_weight). Called by the values
// (copy, release, display), the picture operations (picture_ops.h), contour filling
// (fill_contour.h), the envelopes, the glyph writer and the screen display (which read the
// sorted rows through RowWalk and TransitionWalk). Relies on the node allocator and the printer.
#pragma once
#include <cstdint>
#include <vector>

#include "base/basic_types.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"

namespace zv {

// ---- coordinates ------------------------------------------------------------------------------
// Row n holds the pixels whose lower edge is y = n; a transition at column m lies between pixel
// m - 1 and pixel m. Stored bounds are offset by EDGE_ZERO and lie in 1..EDGE_BOUND_MAX.
constexpr int32_t EDGE_ZERO = 4096;        // offset of every stored row and column bound
constexpr int32_t EDGE_BOUND_MAX = 8191;   // largest stored bound (actual 4095)
constexpr int32_t WEIGHT_BIAS = 4;         // added to a weight -3..3 in its packed entry
constexpr int32_t WEIGHT_SLOTS = 8;        // packed entries per column: weight slots 0..7
constexpr int32_t EDGE_HEADER_SIZE = 6;    // words of an EdgeStructure header
constexpr int32_t ROW_NODE_SIZE = 2;       // words of a RowNode
constexpr int32_t UNSORTED_EMPTY = 0;      // terminator of an empty unsorted list
constexpr int32_t UNSORTED_SHOWN = 1;      // the same, and the row is shown on the screen as is

// EdgeStructure header h (alloc_node(EDGE_HEADER_SIZE)):
//
//          first_half                        second_half
//   h    | first_row (bottom row, or h)     | last_row (top row, or h)
//   h+1  | row_max  (top row + 4096)        | row_min (bottom row + 4096)
//   h+2  | col_max  (right column + 4096)   | col_min (left column + 4096)
//   h+3  | last_shown_window                | col_offset (of the packed entries)
//   h+4  | last_shown_stamp (0 = redisplay) | -
//   h+5  | row_cursor (a row or h)          | cursor_row (its row number + 4096)
//
// RowNode r, one per row from row_min to row_max, in a circular list through h, bottom to top:
//   r    | next row up (h after the top row) | next row down (h below the bottom row)
//   r+1  | sorted_edges (ends LIST_SENTINEL) | unsorted_edges (ends UNSORTED_EMPTY/SHOWN)
//
// Edge entry e (alloc_word): first_half = next entry; second_half = packed. A pixel's value is
// the sum of the weights w of its row's entries at columns up to its own. Sorted lists are in
// ascending column order (within a column the order does not matter: readers sum a column).
// Cursor invariant: row_cursor is a row whose number + 4096 is cursor_row, or the header with
// cursor_row = row_min - 1 or row_max + 1.
inline NodeRef first_row(NodeRef h) { return read_first_half(h); }
inline NodeRef last_row(NodeRef h) { return read_second_half(h); }
inline int32_t row_max(NodeRef h) { return read_first_half(h + 1); }
inline int32_t row_min(NodeRef h) { return read_second_half(h + 1); }
inline int32_t col_max(NodeRef h) { return read_first_half(h + 2); }
inline int32_t col_min(NodeRef h) { return read_second_half(h + 2); }
inline int32_t last_shown_window(NodeRef h) { return read_first_half(h + 3); }
inline int32_t col_offset(NodeRef h) { return read_second_half(h + 3); }
inline int32_t last_shown_stamp(NodeRef h) { return read_first_half(h + 4); }
inline NodeRef row_cursor(NodeRef h) { return read_first_half(h + 5); }
inline int32_t cursor_row(NodeRef h) { return read_second_half(h + 5); }
inline void set_first_row(NodeRef h, NodeRef r) { write_first_half(h, r); }
inline void set_last_row(NodeRef h, NodeRef r) { write_second_half(h, r); }
inline void set_row_max(NodeRef h, int32_t v) { write_first_half(h + 1, v); }
inline void set_row_min(NodeRef h, int32_t v) { write_second_half(h + 1, v); }
inline void set_col_max(NodeRef h, int32_t v) { write_first_half(h + 2, v); }
inline void set_col_min(NodeRef h, int32_t v) { write_second_half(h + 2, v); }
inline void set_last_shown_window(NodeRef h, int32_t v) { write_first_half(h + 3, v); }
inline void set_col_offset(NodeRef h, int32_t v) { write_second_half(h + 3, v); }
inline void set_last_shown_stamp(NodeRef h, int32_t v) { write_first_half(h + 4, v); }
inline void set_row_cursor(NodeRef h, NodeRef r) { write_first_half(h + 5, r); }
inline void set_cursor_row(NodeRef h, int32_t v) { write_second_half(h + 5, v); }

inline NodeRef row_up(NodeRef r) { return read_first_half(r); }
inline NodeRef row_down(NodeRef r) { return read_second_half(r); }
inline void set_row_up(NodeRef r, NodeRef q) { write_first_half(r, q); }
inline void set_row_down(NodeRef r, NodeRef q) { write_second_half(r, q); }
inline NodeRef sorted_edges(NodeRef r) { return read_first_half(r + 1); }
inline NodeRef unsorted_edges(NodeRef r) { return read_second_half(r + 1); }
inline void set_sorted_edges(NodeRef r, NodeRef e) { write_first_half(r + 1, e); }
inline void set_unsorted_edges(NodeRef r, NodeRef e) { write_second_half(r + 1, e); }
inline bool has_unsorted(NodeRef r) { return unsorted_edges(r) > UNSORTED_SHOWN; }
// The screen display's marks: row r is on the screen as it stands (a sorted row only), and
// picture h was last shown in window k when that window's use stamp was `stamp`.
inline bool row_marked_shown(NodeRef r) { return unsorted_edges(r) == UNSORTED_SHOWN; }
inline void mark_row_shown(NodeRef r) { set_unsorted_edges(r, UNSORTED_SHOWN); }
inline void mark_picture_shown(NodeRef h, int32_t k, int32_t stamp) {
  set_last_shown_window(h, k);
  set_last_shown_stamp(h, stamp);
}

inline NodeRef entry_next(NodeRef e) { return read_first_half(e); }
inline int32_t entry_packed(NodeRef e) { return read_second_half(e); }
inline void set_entry_next(NodeRef e, NodeRef f) { write_first_half(e, f); }
inline void set_entry_packed(NodeRef e, int32_t v) { write_second_half(e, v); }

// A packed entry: packed = WEIGHT_SLOTS * (m + col_offset) + (w + WEIGHT_BIAS) for column m and
// weight w (-3..3), so the slot w + WEIGHT_BIAS is 1..7, packed is never negative and packed
// order is column order. The packed column is m + col_offset; adding column_step(d) to a packed
// entry moves it d columns.
constexpr int32_t pack_entry(int32_t packed_column, int32_t w) {
  return WEIGHT_SLOTS * packed_column + w + WEIGHT_BIAS;
}
// (packed is never negative, so the unsigned division and remainder are a shift and a mask)
constexpr int32_t packed_column(int32_t packed) {
  return static_cast<int32_t>(static_cast<uint32_t>(packed) / WEIGHT_SLOTS);
}
constexpr int32_t weight_slot(int32_t packed) {
  return static_cast<int32_t>(static_cast<uint32_t>(packed) % WEIGHT_SLOTS);
}
constexpr int32_t packed_weight(int32_t packed) { return weight_slot(packed) - WEIGHT_BIAS; }
constexpr int32_t column_step(int32_t columns) { return WEIGHT_SLOTS * columns; }

// The true column and the weight of entry e of picture h.
inline int32_t entry_column(NodeRef h, NodeRef e) {
  return packed_column(entry_packed(e)) - col_offset(h);
}
inline int32_t entry_weight(NodeRef e) { return packed_weight(entry_packed(e)); }

inline bool picture_is_empty(NodeRef h) { return first_row(h) == h; }

// ---- module state -------------------------------------------------------------------------------
struct EdgeStructState {
  NodeRef current_picture;  // the EdgeStructure filling, culling, merging and transforms act on
  int32_t current_weight;   // the winding-number change of the contour being filled, -3..3
  std::vector<int64_t> sort_keys;  // sort_row's scratch for long rows: packed * 2^32 + place
  std::vector<NodeRef> sort_nodes;  // ... and the entries by place
};
extern EdgeStructState g_edge_struct;

void init_edge_struct();  // no current picture, weight 1

// The picture that filling, culling, merging and the transformations act on next, and the
// weight filling gives it (-3..3).
void set_current_picture(NodeRef h, int32_t weight);

// ---- whole structures ---------------------------------------------------------------------------
// Header h becomes an empty picture: no rows, row_min = col_min = 8191, row_max = col_max = 1,
// col_offset 4096, window and stamp 0, cursor the header with cursor_row = row_max + 1.
void make_empty_picture(NodeRef h);
NodeRef new_picture();                 // a fresh header made empty
NodeRef copy_picture(NodeRef h);       // full copy; cursor at its header (row_max + 1)
void free_picture(NodeRef h);          // every entry, every row, the header
void clear_picture(NodeRef h);         // every entry and row; h stays, made empty
// A copy of an edge list, keeping its terminator; the release of one (the terminator stays).
NodeRef copy_edge_list(NodeRef p);
void free_edge_list(NodeRef p);

// ---- rows ---------------------------------------------------------------------------------------
// Moves the unsorted entries of row r into its sorted list (the slot becomes UNSORTED_EMPTY).
// Call it only when has_unsorted(r).
void sort_row(NodeRef r);
// sort_row's commonest row of all, inline for the readers that sort row by row: two new
// entries and nothing sorted yet (a filled contour's left and right edge), the second put
// first unless it is above the first. Returns true and the two packed entries, the first one
// in low; false, with nothing done, for every other row.
inline bool sort_new_pair(NodeRef r, int32_t& low, int32_t& high) {
  const NodeRef u = unsorted_edges(r), v = entry_next(u);
  if (sorted_edges(r) != LIST_SENTINEL || v <= UNSORTED_SHOWN || entry_next(v) > UNSORTED_SHOWN)
    return false;
  const int32_t a = entry_packed(u), b = entry_packed(v);
  const bool swap = a >= b;
  const NodeRef first = swap ? v : u, second = swap ? u : v;
  set_unsorted_edges(r, UNSORTED_EMPTY);
  set_sorted_edges(r, first);
  set_entry_next(first, second);
  set_entry_next(second, LIST_SENTINEL);
  low = swap ? b : a;
  high = swap ? a : b;
  return true;
}
// Merges the ascending list l (ended by LIST_SENTINEL) into row r's sorted list.
void merge_sorted_list(NodeRef r, NodeRef l);
// Sorts every row of h that has unsorted entries (the readers' first step).
void sort_all_rows(NodeRef h);
// Widens current_picture to columns col_lo..col_hi and rows row_lo..row_hi - 1 (true
// coordinates); new rows start with UNSORTED_SHOWN.
void prepare_edges(int32_t col_lo, int32_t col_hi, int32_t row_lo, int32_t row_hi);
// Rewrites every entry of current_picture so that col_offset is 4096 again.
void recentre_columns();
// Pushes an entry (column m, weight w) onto the front of row r's unsorted list of
// current_picture; returns the entry.
inline NodeRef push_edge(NodeRef r, int32_t m, int32_t w) {
  const NodeRef e = alloc_word();
  set_entry_packed(e, pack_entry(m + col_offset(g_edge_struct.current_picture), w));
  set_entry_next(e, unsorted_edges(r));
  set_unsorted_edges(r, e);
  return e;
}

// ---- reading the rows (glyph output, screen display, tests) --------------------------------------
// Rows bottom to top with their true numbers. Usage:
//   for (RowWalk w = first_row_of(h); w.row != h; next_row_of(w)) ...
struct RowWalk {
  NodeRef row;     // the row, or the header when the walk is over
  int32_t number;  // its true row number
};
RowWalk first_row_of(NodeRef h);
void next_row_of(RowWalk& w);

// The transitions of one sorted row, column by column, each column's weights summed and
// columns whose sum is 0 skipped. The row must be sorted (sort_row / sort_all_rows first).
struct TransitionWalk {
  NodeRef entry;   // next entry not yet read
  int32_t offset;  // col_offset of the picture
};
TransitionWalk transitions_of(NodeRef h, NodeRef r);
// The next column with a non-zero change: true when there is one; column and change set.
bool next_transition(TransitionWalk& t, int32_t& column, int32_t& change);

// ---- display ------------------------------------------------------------------------------------
// display_picture of picture h (current_picture is restored afterwards).
void show_picture(NodeRef h, StrNum caption, bool fresh_line);
// Shows current_picture row by row, top to bottom, as a diagnostic opened with the picture
// title and caption; x_off and y_off are added to the columns and rows shown.
void display_picture(StrNum caption, bool fresh_line, int32_t x_off, int32_t y_off);

}  // namespace zv

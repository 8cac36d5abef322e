#include "geometry/picture_ops.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "arith/fixed_point.h"
#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "text/error_report.h"

namespace zv {

// Scratch for swap_axes: slot k heads the list being built for new row k. After a swap the slots
// still name lists that the picture's rows now own, so the next swap resets those it needs before
// use.
PictureOpsState g_picture_ops;


namespace {

inline NodeRef cur() { return g_edge_struct.current_picture; }

// The cursor becomes the header, above the top row.
void reset_cursor(NodeRef h) {
  set_row_cursor(h, h);
  // Reads row_max, so the new row bounds must be stored before this is called.
  set_cursor_row(h, row_max(h) + 1);
}

}  // namespace

// ---- merging and negation -----------------------------------------------------------------------

void merge_pictures(NodeRef h) {
  if (picture_is_empty(h)) return;
  NodeRef c = cur();
  if (col_min(h) < col_min(c) || col_max(h) > col_max(c) || row_min(h) < row_min(c) ||
      row_max(h) > row_max(c))
    prepare_edges(col_min(h) - EDGE_ZERO, col_max(h) - EDGE_ZERO, row_min(h) - EDGE_ZERO,
                  row_max(h) - EDGE_ZERO + 1);
  if (col_offset(h) != col_offset(c)) {
    const int32_t d = column_step(col_offset(c) - col_offset(h));
    for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
      for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e))
        set_entry_packed(e, entry_packed(e) + d);
      for (NodeRef e = unsorted_edges(r); e > UNSORTED_SHOWN; e = entry_next(e))
        set_entry_packed(e, entry_packed(e) + d);
    }
  }
  NodeRef rr = first_row(c);
  for (int32_t n = row_min(c); n < row_min(h); ++n) rr = row_up(rr);
  for (NodeRef r = first_row(h); r != h; r = row_up(r), rr = row_up(rr)) {
    NodeRef u = unsorted_edges(r);
    if (u > UNSORTED_SHOWN) {
      if (unsorted_edges(rr) <= UNSORTED_SHOWN) {
        set_unsorted_edges(rr, u);
      } else {
        NodeRef last = u;
        while (entry_next(last) > UNSORTED_SHOWN) last = entry_next(last);
        set_entry_next(last, unsorted_edges(rr));
        set_unsorted_edges(rr, u);
      }
      set_unsorted_edges(r, UNSORTED_EMPTY);
    }
    const NodeRef s = sorted_edges(r);
    if (s != LIST_SENTINEL) {
      if (unsorted_edges(rr) == UNSORTED_SHOWN) set_unsorted_edges(rr, UNSORTED_EMPTY);
      if (sorted_edges(rr) == LIST_SENTINEL) set_sorted_edges(rr, s); else merge_sorted_list(rr, s);
      set_sorted_edges(r, LIST_SENTINEL);
    }
  }
  set_last_shown_stamp(c, 0);
}

void negate_picture(NodeRef h) {
  auto negate = [](NodeRef e) {
    const int32_t v = entry_packed(e);
    set_entry_packed(e, v - 2 * packed_weight(v));
  };
  for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
    for (NodeRef e = unsorted_edges(r); e > UNSORTED_SHOWN; e = entry_next(e)) negate(e);
    NodeRef e = sorted_edges(r);
    if (e == LIST_SENTINEL) continue;
    for (NodeRef f = e; f != LIST_SENTINEL; f = entry_next(f)) negate(f);
    // The entries of one column now stand in descending order: reverse each maximal run in
    // which no entry lies above the run's first entry.
    NodeRef head = NULL_REF, tail = NULL_REF;
    while (e != LIST_SENTINEL) {
      const int32_t first = entry_packed(e);
      NodeRef run = NULL_REF, run_tail = e;
      while (e != LIST_SENTINEL && entry_packed(e) <= first) {
        const NodeRef next = entry_next(e);
        set_entry_next(e, run);
        run = e;
        e = next;
      }
      if (head == NULL_REF) head = run; else set_entry_next(tail, run);
      tail = run_tail;
    }
    set_entry_next(tail, LIST_SENTINEL);
    set_sorted_edges(r, head);
  }
  set_last_shown_stamp(h, 0);
}

// ---- reflections and scalings -------------------------------------------------------------------

void reflect_rows() {
  const NodeRef h = cur();
  const int32_t lo = row_min(h), hi = row_max(h);
  set_row_min(h, EDGE_BOUND_MAX - hi);
  set_row_max(h, EDGE_BOUND_MAX - lo);
  // The cursor stays on the same node and only its number is mirrored. A cursor on the header,
  // numbered row_max + 1, becomes the new row_min - 1, which is also next to the header in the
  // ring.
  set_cursor_row(h, EDGE_BOUND_MAX - cursor_row(h));
  // The header takes part in the exchange of links, which is what swaps first and last row. The
  // old up link is saved because it is overwritten before the walk moves on.
  NodeRef r = h;
  do {
    const NodeRef up = row_up(r);
    set_row_up(r, row_down(r));
    set_row_down(r, up);
    r = up;
  } while (r != h);
  set_last_shown_stamp(h, 0);
}

void reflect_columns() {
  const NodeRef h = cur();
  const int32_t lo = col_min(h), hi = col_max(h);
  set_col_min(h, EDGE_BOUND_MAX + 1 - hi);
  set_col_max(h, EDGE_BOUND_MAX + 1 - lo);
  // packed -> t - packed: m, w -> -m, -w
  const int32_t t = column_step(col_offset(h) + EDGE_ZERO + 1);
  set_col_offset(h, EDGE_ZERO);
  for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
    for (NodeRef e = unsorted_edges(r); e > UNSORTED_SHOWN; e = entry_next(e))
      set_entry_packed(e, t - entry_packed(e));
    NodeRef e = sorted_edges(r), reversed = LIST_SENTINEL;
    while (e != LIST_SENTINEL) {
      const NodeRef next = entry_next(e);
      set_entry_packed(e, t - entry_packed(e));
      set_entry_next(e, reversed);
      reversed = e;
      e = next;
    }
    set_sorted_edges(r, reversed);
  }
  set_last_shown_stamp(h, 0);
}

namespace {

void report_too_big(StrNum first_help) {
  start_error_message(S_PIC_TOO_BIG);
  set_help({first_help, S_PIC_TOO_BIG_H2, S_PIC_TOO_BIG_H3});
  backup_error_then_read();
}

}  // namespace

void scale_rows(int32_t s) {
  const NodeRef h = cur();
  // Computed in 64 bits so that a large s cannot overflow before the range test. Rows 0 to 2
  // scaled by 3 give top 9 and bottom 0, hence rows 0 to 8. A refusal comes before anything is
  // changed.
  const int64_t top = int64_t{s} * (row_max(h) - EDGE_ZERO + 1);
  const int64_t bottom = int64_t{s} * (row_min(h) - EDGE_ZERO);
  if (top >= EDGE_ZERO || bottom <= -EDGE_ZERO) {
    report_too_big(S_PIC_TOO_BIG_ROWS);
    return;
  }
  set_row_max(h, static_cast<int32_t>(top) + EDGE_ZERO - 1);
  set_row_min(h, static_cast<int32_t>(bottom) + EDGE_ZERO);
  for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
    // Since copies go below r, row_up(r) is still the next original row and no copy is copied
    // again. Each copy owns its own lists.
    for (int32_t k = 1; k < s; ++k) {  // a copy of r below r
      const NodeRef below = row_down(r);
      const NodeRef c = alloc_node(ROW_NODE_SIZE);
      set_sorted_edges(c, copy_edge_list(sorted_edges(r)));
      set_unsorted_edges(c, copy_edge_list(unsorted_edges(r)));
      set_row_down(c, below);
      set_row_up(c, r);
      set_row_up(below, c);
      set_row_down(r, c);
    }
  }
  reset_cursor(h);  // the old cursor row number no longer matches its row
  set_last_shown_stamp(h, 0);
}

void scale_columns(int32_t s) {
  const NodeRef h = cur();
  const int64_t right = int64_t{s} * (col_max(h) - EDGE_ZERO);
  const int64_t left = int64_t{s} * (col_min(h) - EDGE_ZERO);
  if (right >= EDGE_ZERO || left <= -EDGE_ZERO) {
    report_too_big(S_PIC_TOO_BIG_COLS);
    return;
  }
  if (col_max(h) == EDGE_ZERO && col_min(h) == EDGE_ZERO) return;
  set_col_max(h, static_cast<int32_t>(right) + EDGE_ZERO);
  set_col_min(h, static_cast<int32_t>(left) + EDGE_ZERO);
  const int32_t d = column_step(EDGE_ZERO - s * col_offset(h));
  set_col_offset(h, EDGE_ZERO);
  auto scale = [s, d](NodeRef e) {
    const int32_t v = entry_packed(e);
    set_entry_packed(e, column_step(s * packed_column(v)) + weight_slot(v) + d);
  };
  for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
    for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e)) scale(e);
    for (NodeRef e = unsorted_edges(r); e > UNSORTED_SHOWN; e = entry_next(e)) scale(e);
  }
  set_last_shown_stamp(h, 0);
}

// ---- the axis swap ------------------------------------------------------------------------------
// Row n of the old picture becomes column n of the new one. For each pair of adjacent old rows
// (upper p, lower q), the difference w of their pixel values over a column interval [m, mm) is
// a value step at the new column boundary between them (boundary_value, the packed value of a
// weight-0 entry there) in every new row c of the interval. The pairs run from the top down,
// so pushing at the front of each new row's list keeps it in ascending column order. A step
// beyond 3 in magnitude is split into steps of 3 and a remainder.

namespace {

// Adds the step w at boundary_value to new rows [m, mm) - base.
void push_column_steps(int32_t m, int32_t mm, int32_t w, int32_t base, int32_t spread,
                       int32_t boundary_value) {
  if (m < base || mm - base > spread) raise_internal(S_PIC_SWAP_INTERNAL);
  const int32_t sign = w > 0 ? 1 : -1;
  // Subtracting 1 first keeps the remainder between 1 and 3 in magnitude, never 0: a step of 7
  // gives 3, 3, 1 and a step of 6 gives 3, 3. The caller must not pass w = 0.
  const int32_t extras = (std::abs(w) - 1) / 3;
  for (int32_t c = m; c < mm; ++c) {
    NodeRef& list = g_picture_ops.new_rows[c - base];
    for (int32_t k = 0; k < extras; ++k) {
      const NodeRef e = alloc_word();
      set_entry_packed(e, boundary_value + 3 * sign);
      set_entry_next(e, list);
      list = e;
    }
    const NodeRef e = alloc_word();
    set_entry_packed(e, boundary_value + (w - extras * 3 * sign));
    set_entry_next(e, list);
    list = e;
  }
}

// The packed column of entry e; beyond every column at the end of the list.
inline int32_t column_or_end(NodeRef e) {
  return e == LIST_SENTINEL ? INT32_MAX : packed_column(entry_packed(e));
}

// The old rows of h from the top down, each against the one below it (a blank row stands
// beyond either end), become the value steps of the new rows in new_rows[0..spread - 1]; the
// old rows are released (h's row links are stale until install_swapped_rows).
void collect_column_steps(NodeRef h, int32_t base, int32_t spread) {
  NodeRef below = alloc_node(ROW_NODE_SIZE);
  set_sorted_edges(below, LIST_SENTINEL);
  set_unsorted_edges(below, UNSORTED_EMPTY);
  set_row_up(below, first_row(h));
  set_row_down(first_row(h), below);
  NodeRef p = alloc_node(ROW_NODE_SIZE);
  set_sorted_edges(p, LIST_SENTINEL);
  set_unsorted_edges(p, UNSORTED_EMPTY);
  set_row_down(p, last_row(h));
  int32_t boundary_value = pack_entry(row_max(h) + 1, 0);
  while (p != below) {
    const NodeRef q = row_down(p);
    if (has_unsorted(q)) sort_row(q);
    NodeRef a = sorted_edges(p), b = sorted_edges(q);
    int32_t w = 0;  // (value of p) - (value of q) after the columns passed
    while (a != LIST_SENTINEL || b != LIST_SENTINEL) {
      const int32_t m = std::min(column_or_end(a), column_or_end(b));
      while (column_or_end(a) == m) {
        w += entry_weight(a);
        const NodeRef next = entry_next(a);
        release_word(a);
        a = next;
      }
      while (column_or_end(b) == m) {
        w -= entry_weight(b);
        b = entry_next(b);
      }
      if (w != 0) {
        const int32_t mm = std::min(column_or_end(a), column_or_end(b));
        if (mm == INT32_MAX) raise_internal(S_PIC_SWAP_INTERNAL);  // a row that does not sum to 0
        push_column_steps(m, mm, w, base, spread, boundary_value);
      }
    }
    free_edge_list(unsorted_edges(p));
    release_node(p, ROW_NODE_SIZE);
    p = q;
    boundary_value -= column_step(1);
  }
  release_node(below, ROW_NODE_SIZE);
}

// The new rows j..jj of new_rows become the rows of h, whose rows were old_row_min..old_row_max
// and whose first column was old_col_min.
void install_swapped_rows(NodeRef h, int32_t j, int32_t jj, int32_t old_row_min,
                          int32_t old_row_max, int32_t old_col_min) {
  set_col_min(h, old_row_min);
  set_col_max(h, old_row_max + 1);
  set_col_offset(h, EDGE_ZERO);
  set_row_min(h, old_col_min + j);
  set_row_max(h, old_col_min + jj);
  NodeRef last = h;
  for (int32_t k = j; k <= jj; ++k) {
    const NodeRef r = alloc_node(ROW_NODE_SIZE);
    set_sorted_edges(r, g_picture_ops.new_rows[k]);
    set_unsorted_edges(r, UNSORTED_EMPTY);
    set_row_down(r, last);
    set_row_up(last, r);
    last = r;
  }
  set_row_up(last, h);
  set_row_down(h, last);
}

}  // namespace

void swap_axes() {
  const NodeRef h = cur();
  if (picture_is_empty(h)) return;
  const int32_t spread = col_max(h) - col_min(h);
  check_move_rows(spread);
  for (int32_t k = 0; k <= spread; ++k) g_picture_ops.new_rows[k] = LIST_SENTINEL;
  const int32_t base = col_min(h) + col_offset(h) - EDGE_ZERO;
  const int32_t old_row_min = row_min(h), old_row_max = row_max(h), old_col_min = col_min(h);
  collect_column_steps(h, base, spread);
  g_picture_ops.new_rows[spread] = NULL_REF;
  int32_t j = 0;
  while (j < spread && g_picture_ops.new_rows[j] == LIST_SENTINEL) ++j;
  if (j == spread) {
    make_empty_picture(h);
    return;
  }
  int32_t jj = spread - 1;
  while (g_picture_ops.new_rows[jj] == LIST_SENTINEL) --jj;
  install_swapped_rows(h, j, jj, old_row_min, old_row_max, old_col_min);
  reset_cursor(h);
  set_last_shown_stamp(h, 0);
}

// ---- transformations ----------------------------------------------------------------------------

namespace {

// Also right for negative values, whose remainder is 0 for whole multiples too.
inline bool whole(Fix16 v) { return v % FIX_ONE == 0; }

void report_picture_error(StrNum message, StrNum h1, StrNum h2, StrNum h3) {
  start_error_message(message);
  set_help({h1, h2, h3});
  backup_error_then_read();
}

// Moves current_picture by whole pixels, unless that leaves the raster.
void shift_picture(Fix16 x, Fix16 y) {
  const NodeRef h = cur();
  const int32_t tx = round_fix16_to_int(x), ty = round_fix16_to_int(y);
  if (!(col_min(h) + tx > 0 && col_max(h) + tx < EDGE_BOUND_MAX + 1 && row_min(h) + ty > 0 &&
        row_max(h) + ty < EDGE_BOUND_MAX && std::abs(tx) < EDGE_ZERO && std::abs(ty) < EDGE_ZERO)) {
    report_picture_error(S_PIC_SHIFT_TOO_FAR, S_PIC_SHIFT_H1, S_PIC_SHIFT_H2, S_PIC_SHIFT_H3);
    return;
  }
  if (tx != 0) {
    // Shifting columns alters only the bounds and the offset, in opposite directions, so stored
    // entries stay valid. An offset that would drift EDGE_ZERO or more from its centre is first
    // brought back by recentring.
    if (std::abs(col_offset(h) - tx - EDGE_ZERO) >= EDGE_ZERO) recentre_columns();
    set_col_min(h, col_min(h) + tx);
    set_col_max(h, col_max(h) + tx);
    set_col_offset(h, col_offset(h) - tx);
    set_last_shown_stamp(h, 0);
  }
  if (ty != 0) {
    set_row_min(h, row_min(h) + ty);
    set_row_max(h, row_max(h) + ty);
    set_cursor_row(h, cursor_row(h) + ty);
    set_last_shown_stamp(h, 0);
  }
}

}  // namespace

// Applies x' = txx * x + txy * y + tx and y' = tyx * x + tyy * y + ty, and returns the current
// picture's header even when the transformation is refused.
NodeRef transform_picture(Fix16 tx, Fix16 ty, Fix16 txx, Fix16 txy, Fix16 tyx, Fix16 tyy) {
  const NodeRef h = cur();
  if (picture_is_empty(h)) return h;
  if (txx == 0 && tyy == 0 && whole(txy) && whole(tyx)) {
    swap_axes();
    // After the swap the old y is the new x, so txy now scales columns and tyx scales rows.
    txx = txy;
    tyy = tyx;
    txy = tyx = 0;
    if (picture_is_empty(h)) return h;
  }
  // A picture that was swapped cannot fail here, since its factors were tested as whole, so this
  // refusal leaves the picture unaltered.
  if (txy != 0 || tyx != 0 || !whole(txx) || !whole(tyy)) {
    report_picture_error(S_PIC_TOO_HARD, S_PIC_TOO_HARD_H1, S_PIC_TOO_HARD_H2, S_PIC_TOO_HARD_H3);
    return h;
  }
  if (txx == 0 || tyy == 0) {
    clear_picture(h);
    return h;
  }
  // Reflections come first so that the scalings receive positive factors; the shift comes last
  // because tx and ty are in the scaled coordinates.
  if (txx < 0) {
    reflect_columns();
    txx = -txx;
  }
  if (tyy < 0) {
    reflect_rows();
    tyy = -tyy;
  }
  if (txx != FIX_ONE) scale_columns(txx / FIX_ONE);
  if (tyy != FIX_ONE) scale_rows(tyy / FIX_ONE);
  shift_picture(tx, ty);
  return h;
}

// ---- culling and weight -------------------------------------------------------------------------

void cull_picture(int32_t lo, int32_t hi, int32_t outside_value, int32_t inside_value) {
  const NodeRef h = cur();
  NodeRef low_row = NULL_REF, high_row = NULL_REF;
  int32_t low_n = 0, high_n = 0;
  int32_t least = INT32_MAX, greatest = INT32_MIN;  // smallest first, largest last packed
  int32_t n = row_min(h);
  for (NodeRef r = first_row(h); r != h; r = row_up(r), ++n) {
    if (has_unsorted(r)) sort_row(r);
    NodeRef e = sorted_edges(r);
    NodeRef head = LIST_SENTINEL, tail = NULL_REF;
    int32_t v = 0, out = 0;
    while (e != LIST_SENTINEL) {
      const int32_t c = packed_column(entry_packed(e));
      while (e != LIST_SENTINEL && packed_column(entry_packed(e)) == c) {
        v += entry_weight(e);
        const NodeRef next = entry_next(e);
        release_word(e);
        e = next;
      }
      const int32_t value = (lo <= v && v <= hi) ? inside_value : outside_value;
      if (value != out) {
        const NodeRef f = alloc_word();
        set_entry_packed(f, pack_entry(c, value - out));
        set_entry_next(f, LIST_SENTINEL);
        if (tail == NULL_REF) head = f; else set_entry_next(tail, f);
        tail = f;
        out = value;
      }
    }
    set_sorted_edges(r, head);
    if (head != LIST_SENTINEL) {
      if (low_row == NULL_REF) {
        low_row = r;
        low_n = n;
      }
      high_row = r;
      high_n = n;
      least = std::min(least, entry_packed(head));
      greatest = std::max(greatest, entry_packed(tail));
    }
  }
  set_last_shown_stamp(h, 0);
  if (low_row == NULL_REF) {
    clear_picture(h);
    return;
  }
  while (first_row(h) != low_row) {  // empty rows at the bottom
    const NodeRef r = first_row(h);
    free_edge_list(unsorted_edges(r));
    set_first_row(h, row_up(r));
    release_node(r, ROW_NODE_SIZE);
  }
  set_row_down(low_row, h);
  while (last_row(h) != high_row) {  // and at the top
    const NodeRef r = last_row(h);
    free_edge_list(unsorted_edges(r));
    set_last_row(h, row_down(r));
    release_node(r, ROW_NODE_SIZE);
  }
  set_row_up(high_row, h);
  set_row_min(h, low_n);
  set_row_max(h, high_n);
  reset_cursor(h);
  set_col_min(h, packed_column(least) - col_offset(h) + EDGE_ZERO);
  set_col_max(h, packed_column(greatest) - col_offset(h) + EDGE_ZERO);
}

int64_t picture_weight(NodeRef h) {
  int64_t sum = 0;
  auto add = [&sum](NodeRef e) {
    const int32_t v = entry_packed(e);
    sum -= int64_t{packed_column(v)} * packed_weight(v);
  };
  for (NodeRef r = first_row(h); r != h; r = row_up(r)) {
    for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e)) add(e);
    for (NodeRef e = unsorted_edges(r); e > UNSORTED_SHOWN; e = entry_next(e)) add(e);
  }
  return sum;
}

}  // namespace zv

// Edge structures: the packed edge entries and the sorting of a row's entries. Rows of any
// length end in exactly the order the insertion sort and merge give (ascending packed; equal
// values of the unsorted list in the reverse of their list order, and before equal values
// already sorted), which a memory image records node by node; long rows take an array sort.
#include "geometry/edge_struct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "picture_test_support.h"

namespace zv {
namespace {

using test::PictureTest;

// Every weight -3..3 at columns across the packed range comes back from its packed entry, and
// packed order is column order whatever the weights.
TEST(EdgeEntries, PackedEntriesKeepColumnAndWeightAndSortByColumn) {
  for (int32_t column : {0, 1, 4095, 4096, 8191}) {
    for (int32_t w = -3; w <= 3; ++w) {
      const int32_t v = pack_entry(column, w);
      EXPECT_EQ(packed_column(v), column) << column << " " << w;
      EXPECT_EQ(packed_weight(v), w) << column << " " << w;
      EXPECT_EQ(packed_column(v + column_step(5)), column + 5);
      EXPECT_EQ(packed_weight(v + column_step(5)), w);
      EXPECT_LT(v, pack_entry(column + 1, -3));
    }
  }
}

TEST_F(PictureTest, SortRowMergesUnsortedEntriesInColumnOrder) {
  const NodeRef h = new_picture();
  g_edge_struct.current_picture = h;
  prepare_edges(-20, 20, 0, 1);
  const NodeRef r = first_row(h);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> col(-20, 20), w(-3, 3);
  std::vector<int32_t> all;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 25; ++i) {
      const NodeRef e = push_edge(r, col(rng), w(rng));
      all.push_back(entry_packed(e));
    }
    sort_row(r);
    EXPECT_EQ(unsorted_edges(r), UNSORTED_EMPTY);
    std::vector<int32_t> seen;
    for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e))
      seen.push_back(entry_packed(e));
    std::vector<int32_t> want = all;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
  }
  free_picture(h);
}

// The order of the insertion rule: each unsorted entry, in list order, goes before the first
// entry of the growing list that is not below it; then each goes before the first entry of
// the sorted list not below it, in the growing list's order.
std::vector<NodeRef> insertion_order(const std::vector<NodeRef>& unsorted,
                                     const std::vector<NodeRef>& sorted) {
  std::vector<NodeRef> tmp;
  for (NodeRef u : unsorted) {
    size_t i = 0;
    while (i < tmp.size() && entry_packed(tmp[i]) < entry_packed(u)) ++i;
    tmp.insert(tmp.begin() + static_cast<std::ptrdiff_t>(i), u);
  }
  std::vector<NodeRef> out = sorted;
  size_t at = 0;
  for (NodeRef t : tmp) {
    while (at < out.size() && entry_packed(out[at]) < entry_packed(t)) ++at;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), t);
    ++at;
  }
  return out;
}

TEST_F(PictureTest, RowsOfEveryLengthSortLikeTheInsertionRule) {
  std::mt19937 rng(11);
  for (int round = 0; round < 440; ++round) {
    // the first rounds: the commonest row, two new entries in one column, often equal
    const bool pair = round < 40;
    const int n_unsorted = pair ? 2 : static_cast<int>(rng() % 60);
    const int n_sorted = pair ? 0 : static_cast<int>(rng() % 6);
    const int spread = pair ? 1 : 1 + static_cast<int>(rng() % 20);  // few columns: many equal
    const NodeRef h = new_picture();
    set_current_picture(h, 1);
    prepare_edges(0, 40, 0, 1);
    const NodeRef r = first_row(h);
    std::vector<NodeRef> sorted_before;
    std::vector<int32_t> cols;
    for (int i = 0; i < n_sorted; ++i) cols.push_back(static_cast<int32_t>(rng() % spread));
    std::sort(cols.begin(), cols.end());
    NodeRef last = NULL_REF;
    for (int32_t c : cols) {  // an already sorted list, built in place
      const NodeRef e = alloc_word();
      set_entry_packed(e, pack_entry(c + col_offset(h), static_cast<int32_t>(rng() % 7) - 3));
      set_entry_next(e, LIST_SENTINEL);
      if (last == NULL_REF)
        set_sorted_edges(r, e);
      else
        set_entry_next(last, e);
      last = e;
      sorted_before.push_back(e);
    }
    std::vector<NodeRef> unsorted_before;  // in list order: the newest first
    for (int i = 0; i < n_unsorted; ++i) {
      const NodeRef e =
          push_edge(r, static_cast<int32_t>(rng() % spread), static_cast<int32_t>(rng() % 7) - 3);
      unsorted_before.insert(unsorted_before.begin(), e);
    }
    const std::vector<NodeRef> want = insertion_order(unsorted_before, sorted_before);
    if (has_unsorted(r)) sort_row(r);
    std::vector<NodeRef> got;
    for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e)) got.push_back(e);
    ASSERT_EQ(got, want) << "round " << round << ": " << n_unsorted << " unsorted, " << n_sorted
                         << " sorted";
    if (n_unsorted > 0) {
      EXPECT_EQ(unsorted_edges(r), UNSORTED_EMPTY);
    }
    free_picture(h);
  }
}

}  // namespace
}  // namespace zv

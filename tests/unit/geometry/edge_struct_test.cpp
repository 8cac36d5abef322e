// Edge structures: the packed edge entries and the sorting of a row's entries.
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
    for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e)) seen.push_back(entry_packed(e));
    std::vector<int32_t> want = all;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);
  }
  free_picture(h);
}

}  // namespace
}  // namespace zv

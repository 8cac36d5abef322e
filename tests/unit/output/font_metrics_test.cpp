// Font metric tables: the reduction of a dimension list to its capacity (midpoints, indices,
// the largest move), the dimensions in design-size units with the clipping at 16 design sizes,
// and the width and check sum that the glyph file's postamble takes from them.
#include "output/font_metrics.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/internal_table.h"
#include "test_support.h"

namespace zv::test {
namespace {

class FontMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_runtime();
    init_font_metrics();
  }
};

// Seventeen distinct values into fifteen: the two closest pairs merge to their midpoints; every
// value keeps an index into the reduced list, and max_shift is the largest move.
TEST_F(FontMetricsTest, ReductionMergesClosestValuesToMidpoints) {
  start_dimension_list();
  std::vector<int32_t> nodes;
  // 1, 2, ..., 17 points, except that 5 and 12 have close neighbours 5.1 and 12.2
  std::vector<Fix16> values;
  for (int k = 1; k <= 15; ++k) values.push_back(k * FIX_ONE * 2);
  values.push_back(10 * FIX_ONE + FIX_ONE / 10);  // next to 10
  values.push_back(24 * FIX_ONE + FIX_ONE / 5);   // next to 24
  for (Fix16 v : values) nodes.push_back(insert_dimension(v));
  EXPECT_EQ(insert_dimension(2 * FIX_ONE), nodes[0]);  // an equal value shares its node
  EXPECT_EQ(reduce_dimension_list(15), 15);
  const auto& f = g_font_metrics;
  auto value = [&](int32_t n) { return f.nodes[static_cast<size_t>(n)].value; };
  auto index = [&](int32_t n) { return f.nodes[static_cast<size_t>(n)].index; };
  EXPECT_EQ(value(nodes[4]), 10 * FIX_ONE + FIX_ONE / 20);
  EXPECT_EQ(value(nodes[15]), value(nodes[4]));
  EXPECT_EQ(index(nodes[15]), index(nodes[4]));
  EXPECT_EQ(value(nodes[11]), 24 * FIX_ONE + FIX_ONE / 10);
  EXPECT_EQ(index(nodes[0]), 1);
  EXPECT_EQ(index(nodes[14]), 15);
  EXPECT_EQ(f.max_shift, FIX_ONE / 5 - FIX_ONE / 10);  // 24.2 moved down to its midpoint
  int in_list = 0;
  for (int32_t p = f.work_head; p != LIST_END; p = f.nodes[static_cast<size_t>(p)].link)
    ++in_list;
  EXPECT_EQ(in_list, 15);
}

TEST_F(FontMetricsTest, ReductionLeavesFewValuesAlone) {
  start_dimension_list();
  for (int k = 1; k <= 10; ++k) insert_dimension(k * 1000);
  EXPECT_EQ(reduce_dimension_list(15), 10);
  EXPECT_EQ(g_font_metrics.max_shift, 0);
}

// Many values into one: everything becomes the midpoint of the whole range.
TEST_F(FontMetricsTest, ReductionToOneValue) {
  start_dimension_list();
  for (int k = 0; k < 40; ++k) insert_dimension(k * 777 - 5000);
  EXPECT_EQ(reduce_dimension_list(1), 1);
  const auto& f = g_font_metrics;
  EXPECT_EQ(f.nodes[static_cast<size_t>(f.work_head)].value, -5000 + (39 * 777) / 2);
}

// With a design size of 10pt a dimension just below 160pt fits; 160pt itself would be 2^24,
// which the file cannot hold, and is clipped and counted.
TEST_F(FontMetricsTest, DimensionsClipJustBelowSixteenDesignSizes) {
  set_internal(INT_DESIGN_SIZE, 10 * FIX_ONE);
  record_glyph_metrics(65, 160 * FIX_ONE, 0, 0, 0);
  record_glyph_metrics(66, 3 * FIX_ONE, 0, 0, 0);
  prepare_widths();
  const auto& f = g_font_metrics;
  EXPECT_EQ(f.largest_dimension, 160 * FIX_ONE - 1 - 10 * FIX_ONE / (1 << 21));
  EXPECT_EQ(chosen_width(65), 160 * FIX_ONE);
  g_font_metrics.dims_clipped = 0;
  EXPECT_EQ(metric_dimension(160 * FIX_ONE), 16777215);
  EXPECT_EQ(metric_dimension(-160 * FIX_ONE), -16777215);
  EXPECT_EQ(metric_dimension(160 * FIX_ONE - 2), 16777213);  // 2^24 - 3.2, rounded
  EXPECT_EQ(metric_dimension(5 * FIX_ONE), 1 << 19);
  EXPECT_EQ(g_font_metrics.dims_clipped, 2);
  EXPECT_EQ(f.header[5], 0);  // 10pt x 2^20 = 0x00A00000
  EXPECT_EQ(f.header[6], 160);
  EXPECT_EQ(f.header[7], 0);
  EXPECT_EQ(f.header[8], 0);
}

// The check sum of two glyphs, worked by hand from the rule; set header bytes stop it.
TEST_F(FontMetricsTest, CheckSumFromWidthsOrFromTheHeader) {
  set_internal(INT_DESIGN_SIZE, 10 * FIX_ONE);
  record_glyph_metrics(65, 5 * FIX_ONE, 0, 0, 0);
  record_glyph_metrics(67, 0, 0, 0, 0);
  prepare_widths();
  int32_t b[4] = {65, 67, 65, 67};
  const int32_t mod[4] = {255, 253, 251, 247};
  for (int k : {65, 67}) {
    const int32_t x = (k == 65 ? (1 << 19) : 0) + (k + 4) * (1 << 22);
    for (int j = 0; j < 4; ++j) b[j] = (2 * b[j] + x) % mod[j];
  }
  for (int j = 0; j < 4; ++j) EXPECT_EQ(g_font_metrics.header[j + 1], b[j]) << j;

  init_font_metrics();
  g_font_metrics.header[2] = 7;
  prepare_widths();
  EXPECT_EQ(g_font_metrics.header[1], 0);
  EXPECT_EQ(g_font_metrics.header[2], 7);
  EXPECT_EQ(g_font_metrics.header[4], 0);
}

TEST_F(FontMetricsTest, IllegalDesignSizeBecomes128) {
  for (Fix16 d : {0, FIX_ONE / 2, 2048 * FIX_ONE}) {
    init_font_metrics();
    set_internal(INT_DESIGN_SIZE, d);
    prepare_widths();
    EXPECT_EQ(internal(INT_DESIGN_SIZE), 128 * FIX_ONE);
    EXPECT_EQ(g_font_metrics.header[5], 8);
  }
}

}  // namespace
}  // namespace zv::test

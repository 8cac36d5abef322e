// The per-job initialisation: what a fresh process leaves out is only ever a clearing to zero.
#include "shell/job_stages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "geometry/key_point_rounding.h"
#include "geometry/path_choices.h"
#include "geometry/path_queries.h"
#include "geometry/pen_sweep.h"
#include "output/font_metrics.h"

namespace zv {
namespace {

template <typename State>
bool all_zero(const State& s) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&s);
  for (size_t i = 0; i < sizeof s; ++i)
    if (b[i] != 0) return false;
  return true;
}

// The font metric state's bytes but for its list of nodes (a vector) and the padding.
std::vector<uint8_t> font_metric_bytes() {
  const FontMetricsState& f = g_font_metrics;
  const auto at = [](const void* p) { return static_cast<const uint8_t*>(p); };
  const uint8_t* front = at(&f.low_code);
  const uint8_t* tables = at(&f.header);
  const auto front_size = static_cast<size_t>(at(&f.widths_prepared) - front);
  const auto tables_size = static_cast<size_t>(at(&f.recipes + 1) - tables);
  std::vector<uint8_t> bytes(front_size + 1 + tables_size);
  std::memcpy(bytes.data(), front, front_size);
  bytes[front_size] = f.widths_prepared ? 1 : 0;
  std::memcpy(bytes.data() + front_size + 1, tables, tables_size);
  return bytes;
}

bool font_metrics_zero() {
  for (uint8_t b : font_metric_bytes())
    if (b != 0) return false;
  return true;
}

// The tables a fresh process does not clear start as zeros; their initialisers must leave
// zeros as they are. An initialiser that sets anything else cannot be left out: move it out of
// clear_zeroed_tables.
TEST(JobStages, TheTablesAFreshProcessLeavesAloneAreOnlyCleared) {
  std::memset(&g_path_choices, 0, sizeof g_path_choices);
  std::memset(&g_path_queries, 0, sizeof g_path_queries);
  std::memset(&g_pen_sweep, 0, sizeof g_pen_sweep);
  std::memset(&g_key_points, 0, sizeof g_key_points);
  g_font_metrics = FontMetricsState{};
  ASSERT_TRUE(font_metrics_zero());
  clear_zeroed_tables();
  EXPECT_TRUE(all_zero(g_path_choices));
  EXPECT_TRUE(all_zero(g_path_queries));
  EXPECT_TRUE(all_zero(g_pen_sweep));
  EXPECT_TRUE(all_zero(g_key_points));
  EXPECT_TRUE(font_metrics_zero());
}

// What the fresh process's start sets on the zeros it is handed is the whole state a full
// initialisation leaves after a job that used the tables.
TEST(JobStages, AFreshStartOfTheFontMetricsIsAFullOne) {
  init_font_metrics();
  record_glyph_metrics(65, 3 * FIX_ONE, FIX_ONE, 0, 0);
  FontMetricsState& f = g_font_metrics;
  f.code_tag[66] = TAG_LIST;
  f.char_rest[66] = 67;
  f.local_skip[9] = 4;
  f.header[3] = 12;
  f.params[2] = FIX_ONE;
  f.param_count = 2;
  f.label_steps[0] = 6;
  f.boundary_label = 2;
  f.list_size[1] = 5;
  f.widths_prepared = true;
  init_font_metrics();
  const std::vector<uint8_t> full = font_metric_bytes();
  const std::vector<DimNode> full_nodes = f.nodes;
  f = FontMetricsState{};
  start_font_metrics();
  EXPECT_TRUE(font_metric_bytes() == full);
  ASSERT_EQ(f.nodes.size(), full_nodes.size());
  for (size_t k = 0; k < full_nodes.size(); ++k) {
    EXPECT_EQ(f.nodes[k].link, full_nodes[k].link);
    EXPECT_EQ(f.nodes[k].value, full_nodes[k].value);
    EXPECT_EQ(f.nodes[k].index, full_nodes[k].index);
  }
}

// After earlier use they are cleared; in a fresh process they are left as they are.
TEST(JobStages, ALaterJobClearsWhatAFreshProcessLeaves) {
  g_pen_sweep.profile[3] = 7;
  g_path_choices.chord_len[2] = 5;
  g_key_points.entries = 4;
  g_font_metrics.dims[0][5] = 9;
  init_job_tables_in_fresh_process();
  EXPECT_EQ(g_pen_sweep.profile[3], 7);
  EXPECT_EQ(g_key_points.entries, 4);
  EXPECT_EQ(g_font_metrics.dims[0][5], 9);
  init_job_tables();
  EXPECT_EQ(g_font_metrics.dims[0][5], 0);
  EXPECT_EQ(g_pen_sweep.profile[3], 0);
  EXPECT_EQ(g_path_choices.chord_len[2], 0);
  EXPECT_EQ(g_key_points.entries, 0);
}

}  // namespace
}  // namespace zv

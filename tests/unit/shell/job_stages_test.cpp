// The per-job initialisation: what a fresh process leaves out is only ever a clearing to zero.
#include "shell/job_stages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "geometry/key_point_rounding.h"
#include "geometry/path_choices.h"
#include "geometry/path_queries.h"
#include "geometry/pen_sweep.h"

namespace zv {
namespace {

template <typename State>
bool all_zero(const State& s) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&s);
  for (size_t i = 0; i < sizeof s; ++i)
    if (b[i] != 0) return false;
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
  clear_zeroed_tables();
  EXPECT_TRUE(all_zero(g_path_choices));
  EXPECT_TRUE(all_zero(g_path_queries));
  EXPECT_TRUE(all_zero(g_pen_sweep));
  EXPECT_TRUE(all_zero(g_key_points));
}

// After earlier use they are cleared; in a fresh process they are left as they are.
TEST(JobStages, ALaterJobClearsWhatAFreshProcessLeaves) {
  g_pen_sweep.profile[3] = 7;
  g_path_choices.chord_len[2] = 5;
  g_key_points.entries = 4;
  init_job_tables_in_fresh_process();
  EXPECT_EQ(g_pen_sweep.profile[3], 7);
  EXPECT_EQ(g_key_points.entries, 4);
  init_job_tables();
  EXPECT_EQ(g_pen_sweep.profile[3], 0);
  EXPECT_EQ(g_path_choices.chord_len[2], 0);
  EXPECT_EQ(g_key_points.entries, 0);
}

}  // namespace
}  // namespace zv

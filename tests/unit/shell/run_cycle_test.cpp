/*
 * Tests the start and end of a run: the check of the print widths, the statistics written as the
 * transcript is closed, and the choice of the memory image. Each test loops over a table of cases,
 * sets the globals by hand, makes one call and compares the result or the printed text. These
 * globals outlive a test, so the widths, the usage counters, the data directory switch and the
 * working directory are put back at the end.
 */
#include "shell/run_cycle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "input/input_stack.h"
#include "input/symbols.h"
#include "memory/node_alloc.h"
#include "platform/host_system.h"
#include "test_support.h"

namespace zv {
namespace {

TEST(RunCycle, WidthConstantsAreCheckedAtStartUp) {
  // With half 32 a width of 47 passes and 46 gives 1; a line of 60 passes and 59 gives 2. The last
  // case breaks both rules, and 2 wins.
  struct Case { int width, half, line, expected; } cases[] = {
      {72, 42, 79, 0}, {64, 32, 72, 0}, {47, 32, 79, 0}, {46, 32, 79, 1},
      {72, 29, 79, 1}, {72, 42, 60, 0}, {72, 42, 59, 2}, {46, 32, 59, 2},
  };
  for (const Case& c : cases) {
    // The line width goes first here, unlike in Case.
    set_print_widths(c.line, c.width, c.half);
    EXPECT_EQ(clobbered_constants_case(), c.expected) << c.width << " " << c.half << " " << c.line;
  }
  set_print_widths(79, 72, 42);
}

// The usage statistics, written straight to the transcript before it is closed.
TEST(RunCycle, UsageStatisticsAtTheEndOfTheRun) {
  test::reset_runtime();
  // The made-up counters below do not match the real memory and tables, so the true values are
  // kept for later tests.
  const NodeAllocState saved_alloc = g_node_alloc;
  const int32_t saved_in = g_input_stack.max_input_ptr, saved_param = g_input_stack.max_param_top;
  const int32_t saved_symbols = g_symbols.symbol_count;
  const std::string path = "/tmp/zv_stats_" + std::to_string(getpid()) + ".log";
  struct Case { int32_t strings; const char* line; } cases[] = {
      {1, " 1 string out of "}, {2, " 2 strings out of "}, {0, " 0 strings out of "}};
  for (const Case& c : cases) {
    // The differences give the printed counts: 20345 - 20000 is 345 characters. Both memory ranges
    // include their ends: 0 to 5000 is 5001 words and 262000 to 262142 is 143, together 5144. The
    // buffer mark 60 is printed as 61.
    g_pool.run_first_string = 1000;
    g_pool.string_count_high = 1000 + c.strings;
    g_pool.run_first_char = 20000;
    g_pool.pool_used_high = 20345;
    g_node_alloc.low_top = 5000;
    g_node_alloc.high_bottom = 262000;
    g_node_alloc.high_end = 262142;
    g_input_stack.max_input_ptr = 4;
    g_input_stack.max_param_top = 17;
    g_symbols.symbol_count = 321;
    g_line.buffer_high = 60;
    set_internal(INT_TRACE_STATS, FIX_ONE);
    g_print.log_file = std::fopen(path.c_str(), "w");
    ASSERT_NE(g_print.log_file, nullptr);
    g_print.selector = OUT_LOG;
    terminate_run();
    EXPECT_EQ(g_print.log_file, nullptr);
    EXPECT_EQ(g_print.selector, OUT_NONE);
    std::ifstream in(path);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), std::string(" \nHere is how much of ZORVANT's memory you used:\n") +
                             c.line + "1200\n" +
                             " 345 string characters out of 15000\n"
                             " 5144 words of memory out of 262143\n"
                             " 321 symbolic tokens out of 4000\n"
                             " 4i,41n,0r,17p,61b stack positions out of 30i,100n,300r,150p,500b\n"
                             "\n");
  }
  // Without the statistics quantity only the closing line end is written.
  set_internal(INT_TRACE_STATS, 0);
  g_print.log_file = std::fopen(path.c_str(), "w");
  // The previous terminate_run left the selector at OUT_NONE, so it must be set again.
  g_print.selector = OUT_LOG;
  terminate_run();
  std::ifstream in(path);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "\n");
  std::remove(path.c_str());
  g_node_alloc = saved_alloc;
  g_input_stack.max_input_ptr = saved_in;
  g_input_stack.max_param_top = saved_param;
  g_symbols.symbol_count = saved_symbols;
}

// The first line selects the image: "&name" first, then the standard base, which the build
// puts into its data directory; without that directory neither is found.
TEST(RunCycle, TheImageComesFromTheFirstLineOrTheStandardBase) {
  test::reset_runtime();
  // The test moves to a new, empty directory so that a base file in the old one cannot be found.
  const std::filesystem::path old = std::filesystem::current_path();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zv_image_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  unsetenv("BZVBAS");
  struct Case {
    const char* line;
    bool data_dirs;
    bool found;
    const char* printed;
  } cases[] = {
      {"x", true, true, ""},
      {"&nosuch x", true, true, "Sorry, I can't find that base; will try CARDO.\n"},
      {"x", false, false, "I can't find the CARDO base file!\n"},
      {"&nosuch x", false, false,
       "Sorry, I can't find that base; will try CARDO.\nI can't find the CARDO base file!\n"},
  };
  for (const Case& c : cases) {
    const std::string line = c.line;
    for (size_t k = 0; k < line.size(); ++k) g_line.line_buffer[1 + k] = line[k];
    // The line starts at 1 and line_end is one past its last character: "&nosuch x" fills 1 to 9,
    // so line_end is 10.
    g_line.line_end = 1 + static_cast<int32_t>(line.size());
    *g_line.read_pos = 1;
    host_use_data_dirs(c.data_dirs);
    testing::internal::CaptureStdout();
    const bool found = open_memory_image();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.line;
    EXPECT_EQ(found, c.found) << c.line;
    if (found) {
      // Past the image name when there was one, else where it was.
      EXPECT_EQ(g_line.line_buffer[*g_line.read_pos], c.line[0] == '&' ? ' ' : 'x') << c.line;
      EXPECT_NE(g_run.image_file.name.find("cardo.bas"), std::string::npos);
      // On success the image file is left open, so each such case closes it before the next one
      // opens it again.
      close_record_file(g_run.image_file);
    }
  }
  host_use_data_dirs(true);
  // Leaves the directory before it is removed.
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zv

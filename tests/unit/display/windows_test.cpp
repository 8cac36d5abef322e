/*
 * Checks how windows are opened on a small trapped screen, where drawing calls leave text lines
 * that can be compared exactly. The fixture selects a 100 by 200 screen and attaches a temporary
 * transcript; tests then draw or open windows and compare both the stored window fields and the
 * text read back. A last test needs no transcript and checks only the size chosen for each adapter
 * letter.
 */
#include "display/windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "display/screen_driver.h"
#include "test_support.h"

namespace zv {
namespace {

// Trap mode with the transcript in a temporary file; trace() reads what was written.
class TrapScreen : public testing::Test {
 protected:
  void SetUp() override {
    test::reset_runtime_bare();
    init_display();
    const ScreenSize size = choose_screen_mode('v', true);
    // The clamped edges expected below depend on this size; the same letter with false gives 640
    // by 480.
    ASSERT_EQ(size.columns, 100);
    ASSERT_EQ(size.rows, 200);
    attach_transcript(std::tmpfile());
    ASSERT_NE(g_print.log_file, nullptr);
  }
  void TearDown() override {
    finish_screen();
    std::fclose(g_print.log_file);
    // Detaching after the close keeps the print state from holding a closed stream.
    attach_transcript(nullptr);
  }
  std::string trace() {
    std::string out;
    std::rewind(g_print.log_file);
    // An int, so that EOF stays distinct from every character value.
    int c;
    while ((c = std::fgetc(g_print.log_file)) != EOF) out += static_cast<char>(c);
    return out;
  }
};

TEST_F(TrapScreen, PrimitivesWriteTheirTraceLines) {
  ASSERT_TRUE(start_screen());
  blank_rectangle(1, 2, 3, 4);
  // A count of 2 runs needs 3 boundaries, so the array holds one entry more than the count passed.
  const int16_t a[] = {5, 7, 11};
  paint_row(9, 1, a, 2);
  const int16_t b[] = {0, 100};
  paint_row(199, 0, b, 1);
  update_screen();
  EXPECT_EQ(trace(),
            "\nCalling BLANKRECTANGLE(1,2,3,4)\n"
            "Calling PAINTROW(9,1;5,7,11)\n"
            "Calling PAINTROW(199,0;0,100)\n"
            "Calling UPDATESCREEN\n");
}

struct Opening {
  const char* what;
  int r0, c0, r1, c1, x, y;  // whole numbers, given to set_window as Fix16
  int left, right, top, bottom;
  // Expected as left - x and top + y - 1, using the clamped edges: off the top left, 0 - 3 = -3
  // and 0 + 4 - 1 = 3.
  int32_t col_offset, row_offset;
};

// A reversed window collapses to zero size: rows 150 to 100 become 150 and 150, but with the start
// beyond the screen, 300 to -10 becomes -10 and -10.
TEST_F(TrapScreen, OpeningClampsToTheScreenAndMovesThePictureWithTheClamp) {
  const Opening cases[] = {
      {"inside", 10, 20, 50, 60, 0, 0, 20, 60, 10, 50, 20, 9},
      {"raster point placed", 10, 20, 50, 60, 5, 7, 20, 60, 10, 50, 15, 16},
      {"off the top left edges", -5, -7, 300, 300, 3, 4, 0, 100, 0, 200, -3, 3},
      {"reversed on the screen", 150, 30, 100, 20, 0, 0, 30, 30, 150, 150, 30, 149},
      {"reversed from beyond the screen", 250, 130, 240, 120, 0, 0, 100, 100, 200, 200, 100,
       199},
      {"beyond the screen to below zero", 300, 10, -10, 20, 0, 0, 10, 20, -10, -10, 10, -11},
  };
  for (const Opening& o : cases) {
    set_window(3, o.r0 * FIX_ONE, o.c0 * FIX_ONE, o.r1 * FIX_ONE, o.c1 * FIX_ONE, o.x * FIX_ONE,
               o.y * FIX_ONE);
    const ScreenWindow& w = g_windows.windows[3];
    EXPECT_TRUE(w.open) << o.what;
    EXPECT_EQ(w.left, o.left) << o.what;
    EXPECT_EQ(w.right, o.right) << o.what;
    EXPECT_EQ(w.top, o.top) << o.what;
    EXPECT_EQ(w.bottom, o.bottom) << o.what;
    EXPECT_EQ(w.col_offset, o.col_offset) << o.what;
    EXPECT_EQ(w.row_offset, o.row_offset) << o.what;
  }
  // Reopening the same window adds to its count, one for each of the six cases.
  EXPECT_EQ(g_windows.windows[3].uses, 6u);
  EXPECT_EQ(trace(),
            "\nCalling BLANKRECTANGLE(20,60,10,50)\nCalling UPDATESCREEN\n"
            "\nCalling BLANKRECTANGLE(20,60,10,50)\nCalling UPDATESCREEN\n"
            "\nCalling BLANKRECTANGLE(0,100,0,200)\nCalling UPDATESCREEN\n"
            "\nCalling BLANKRECTANGLE(30,30,150,150)\nCalling UPDATESCREEN\n"
            "\nCalling BLANKRECTANGLE(100,100,200,200)\nCalling UPDATESCREEN\n"
            "\nCalling BLANKRECTANGLE(10,20,-10,-10)\nCalling UPDATESCREEN\n");
}

TEST_F(TrapScreen, CoordinatesRoundHalvesUpward) {
  // The top 0.5 becomes 1, the left 1.5 becomes 2, and a bottom one unit under 10.5 stays at 10.
  set_window(0, FIX_ONE / 2, 3 * FIX_ONE / 2, 10 * FIX_ONE + FIX_ONE / 2 - 1, 20 * FIX_ONE,
             -FIX_ONE / 2, FIX_ONE / 2);
  const ScreenWindow& w = g_windows.windows[0];
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.left, 2);
  EXPECT_EQ(w.bottom, 10);
  EXPECT_EQ(w.col_offset, 2);  // round(-0.5) = 0
  EXPECT_EQ(w.row_offset, 1);  // 1 + round(0.5) - 1
}

TEST(ScreenModes, AdapterLettersChooseTheMode) {
  struct {
    char letter;
    int columns, rows;
  } const modes[] = {{' ', 640, 480}, {'v', 640, 480}, {'e', 640, 350}, {'h', 720, 348},
                     {'c', 640, 200}};
  for (const auto& m : modes) {
    init_display();
    const ScreenSize size = choose_screen_mode(m.letter, false);
    EXPECT_EQ(size.columns, m.columns) << m.letter;
    EXPECT_EQ(size.rows, m.rows) << m.letter;
  }
  // Leaves the display state freshly initialised instead of in the last mode tried.
  init_display();
}

}  // namespace
}  // namespace zv

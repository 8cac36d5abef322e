#include "display/png_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/screen_driver.h"
#include "display/screen_image.h"
#include "display/windows.h"
#include "test_support.h"

#ifdef ZV_HAVE_PNG
#include <png.h>

namespace zv {
namespace {

// A PNG file read back as rows of 0 (black) and 1 (white) values; empty when unreadable.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::vector<int>> rows;
};

Picture read_png(const std::string& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  for (int y = 0; y < p.height; ++y) {
    std::vector<int> row;
    for (int x = 0; x < p.width; ++x) row.push_back(bytes[size_t(y) * p.width + x] > 127);
    p.rows.push_back(row);
  }
  return p;
}

// The PNG screen of a run without DISPLAY, in mode c (640 x 200).
class PngScreen : public testing::Test {
 protected:
  void SetUp() override {
    test::reset_runtime_bare();
    init_display();
    saved_display_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    choose_screen_mode('c', false);
    // a job of its own per test: the tests may run at the same time in one directory
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    g_file_names.job_stem = make_string(std::string("png_") + test->name());
    path_ = screen_png_name();
    std::remove(path_.c_str());
  }
  void TearDown() override {
    finish_screen();
    std::remove(path_.c_str());
    if (!saved_display_.empty()) setenv("DISPLAY", saved_display_.c_str(), 1);
  }
  std::string saved_display_, path_;
};

TEST_F(PngScreen, TheFileShowsWhatWasPainted) {
  ASSERT_TRUE(start_screen());
  EXPECT_EQ(g_screen_driver.back_end, SCREEN_PNG);
  EXPECT_EQ(path_, "png_TheFileShowsWhatWasPainted.screen.png");  // the job's name
  blank_rectangle(0, 640, 0, 200);
  const int16_t runs[] = {20, 30, 35, 639};  // ink 20..29, background, ink 35..638
  for (int r = 10; r < 20; ++r) paint_row(r, 1, runs, 3);
  update_screen();  // the first update writes at once
  const Picture p = read_png(path_);
  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool ink = y >= 10 && y < 20 && ((x >= 20 && x < 30) || (x >= 35 && x < 639));
      ASSERT_EQ(p.rows[y][x], ink ? 0 : 1) << x << "," << y;
    }
  }
}

TEST_F(PngScreen, TheFinalCleanUpWritesWhatTheLastUpdatesLeft) {
  ASSERT_TRUE(start_screen());
  const int16_t runs[] = {0, 5};
  paint_row(0, 1, runs, 1);
  update_screen();
  paint_row(199, 1, runs, 1);
  update_screen();  // may come too soon after the first write to be written
  finish_screen();
  const Picture p = read_png(path_);
  ASSERT_EQ(p.height, 200);
  EXPECT_EQ(p.rows[0][4], 0);
  EXPECT_EQ(p.rows[199][4], 0);
  EXPECT_EQ(p.rows[199][5], 1);
}

TEST_F(PngScreen, AFileThatCannotBeWrittenIsReportedOnce) {
  test::reset_runtime();  // with the pool file's messages
  g_file_names.job_stem = make_string("no-such-directory/job");
  path_ = screen_png_name();
  ASSERT_TRUE(start_screen());
  const int16_t runs[] = {0, 5};
  paint_row(0, 1, runs, 1);
  const std::string first = test::printed([] { update_screen(); });
  EXPECT_EQ(first, "The screen picture could not be written to no-such-directory/job.screen.png");
  paint_row(1, 1, runs, 1);
  EXPECT_EQ(test::printed([] { finish_screen(); }), "");
}

}  // namespace
}  // namespace zv
#endif

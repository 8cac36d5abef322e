// Shared by the output tests: a temporary working directory, the run-time and the output
// tables reset, and glyphs written the way ship writes them, from rows of transitions.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/internal_table.h"
#include "output/font_metrics.h"
#include "output/glyph_file.h"
#include "test_support.h"
#include "zvread.h"

namespace zv::test {

// A glyph as rows of transitions: entries (column, weight change) per row number.
struct TestGlyph {
  int32_t code = 65;
  int32_t col_min = 0, col_max = 0, row_min = 0, row_max = 0;  // true coordinates
  int32_t col_offset = 4096;
  std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> rows;
  Fix16 dx = 10 * FIX_ONE, dy = 0;
};

class OutputFilesTest : public ::testing::Test {
 protected:
  char dir_[64] = "/tmp/zv_glyph_XXXXXX";
  std::string old_dir_;

  void SetUp() override {
    char cwd[4096];
    old_dir_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_NE(mkdtemp(dir_), nullptr);
    ASSERT_EQ(chdir(dir_), 0);
    reset_runtime();
    init_font_metrics();
    init_glyph_file();
    set_internal(INT_DESIGN_SIZE, 10 * FIX_ONE);
    set_internal(INT_H_PIXELS_PER_PT, FIX_ONE);
    set_internal(INT_V_PIXELS_PER_PT, FIX_ONE);
  }
  void TearDown() override {
    init_glyph_file();  // closes a file a test left open
    EXPECT_EQ(chdir(old_dir_.c_str()), 0);
    std::system(("rm -rf " + std::string(dir_)).c_str());
  }

  // Writes one glyph the way ship does, from the top row down.
  void ship(const TestGlyph& t, int32_t x_off = 0, int32_t y_off = 0) {
    open_glyph_file();
    begin_glyph(t.code, 0);
    GlyphRowsEncoder e = start_glyph_rows(t.col_min + 4096, t.col_max + 4096, t.row_min + 4096,
                                          t.col_offset, x_off, y_off);
    for (int32_t n = t.row_max; n >= t.row_min; --n) {
      std::vector<int32_t> packed;
      auto it = t.rows.find(n);
      if (it != t.rows.end())
        for (auto [m, w] : it->second) packed.push_back(8 * (m + t.col_offset) + w + 4);
      std::sort(packed.begin(), packed.end());
      encode_glyph_row(e, n, packed.data(), static_cast<int32_t>(packed.size()));
    }
    end_glyph_rows(e);
    end_glyph();
    record_glyph_metrics(t.code, FIX_ONE, 0, 0, 0);
    record_escapement(t.code, t.dx, t.dy);
  }

  static zvread::Bytes load(const char* name) {
    std::ifstream f(name, std::ios::binary);
    return zvread::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // Completes the glyph file and reads it.
  zvread::Bytes finish() {
    prepare_widths();
    finish_raster_file();
    return load("u.72gl");
  }

};

}  // namespace zv::test

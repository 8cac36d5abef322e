// The glyph file's command encoder and row encoder, checked byte for byte on the edge cases of
// the format and pixel for pixel, through the independent reader zvread, on random rows of
// transitions; and the end of a file whose writes fail.
#include "output/glyph_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/internal_table.h"
#include "geometry/edge_struct.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "output/font_metrics.h"
#include "output/output_fixture.h"
#include "shell/run_cycle.h"
#include "text/printer.h"
#include "zvread.h"

namespace zv::test {
namespace {

class GlyphFileTest : public OutputFilesTest {
 protected:
  // The commands of the first glyph: from its begin command up to and including its end.
  static std::vector<int> first_glyph_bytes(const zvread::Bytes& b) {
    const size_t start = 3 + b[2];
    std::vector<int> out;
    for (size_t k = start; k < b.size(); ++k) {
      out.push_back(b[k]);
      if (b[k] == 69 && k >= start + 6) break;
    }
    return out;
  }
};

TEST_F(GlyphFileTest, EmptyGlyphIsABeginWithZeroBoundsAndAnEnd) {
  TestGlyph t;
  t.col_min = 3, t.col_max = 9, t.row_min = 0, t.row_max = 4;
  ship(t);
  EXPECT_EQ(first_glyph_bytes(finish()), (std::vector<int>{68, 65, 0, 0, 0, 0, 69}));
}

TEST_F(GlyphFileTest, OnePixelInTheLeftmostColumn) {
  TestGlyph t;
  t.col_max = 1;
  t.rows[0] = {{0, 1}, {1, -1}};
  ship(t);
  EXPECT_EQ(first_glyph_bytes(finish()), (std::vector<int>{68, 65, 1, 1, 0, 0, 0, 1, 69}));
}

TEST_F(GlyphFileTest, ThreeHundredBlankRowsAreOneWordSkip) {
  TestGlyph t;
  t.col_max = 2, t.row_max = 301;
  t.rows[301] = {{0, 1}, {2, -1}};
  t.rows[0] = {{0, 1}, {2, -1}};
  ship(t);
  const auto b = first_glyph_bytes(finish());
  // a long begin (301 rows do not fit one byte), paint 0, 2, then the skip of 300 rows
  ASSERT_EQ(b[0], 67);
  EXPECT_EQ(std::vector<int>(b.begin() + 25, b.end()),
            (std::vector<int>{0, 2, 72, 1, 44, 0, 2, 69}));
}

// The row just below starts 165 columns right of the edge: ROW_NEXT and a paint; 164 columns is
// the single byte 238.
TEST_F(GlyphFileTest, RowStartsNearAndFarFromTheEdge) {
  TestGlyph t;
  t.code = 1, t.col_max = 200, t.row_max = 1;
  t.rows[1] = {{0, 1}, {1, -1}};
  t.rows[0] = {{164, 1}, {165, -1}};
  ship(t);
  t.code = 2;
  t.rows[0] = {{165, 1}, {166, -1}};
  ship(t);
  const zvread::Bytes b = finish();
  const zvread::GlyphFile g = zvread::read_glyph_file(b);
  ASSERT_EQ(g.glyphs.size(), 2u);
  auto tail = [&](size_t k) {
    const size_t at = static_cast<size_t>(g.glyphs[k].offset) + 6;
    std::vector<int> out;
    for (size_t j = at; j < b.size() && (out.empty() || out.back() != 69); ++j) out.push_back(b[j]);
    return out;
  };
  EXPECT_EQ(tail(0), (std::vector<int>{0, 1, 238, 1, 69}));
  EXPECT_EQ(tail(1), (std::vector<int>{0, 1, 70, 64, 165, 1, 69}));
}

TEST_F(GlyphFileTest, SecondGlyphOfACodePointsBackAndLocatorsChooseTheirForm) {
  TestGlyph t;
  t.col_max = 1;
  t.rows[0] = {{0, 1}, {1, -1}};
  ship(t);
  const int32_t first = 3 + g_glyph_file.buffer[2];  // just after the preamble
  t.dx = 10 * FIX_ONE + FIX_ONE / 2;
  ship(t);
  TestGlyph u = t;
  u.code = 66;
  u.dx = 10 * FIX_ONE;
  ship(u);
  const zvread::GlyphFile g = zvread::read_glyph_file(finish());
  EXPECT_TRUE(g.problems.empty()) << g.problems[0].where << ": " << g.problems[0].what;
  ASSERT_EQ(g.glyphs.size(), 3u);
  EXPECT_EQ(g.glyphs[0].offset, first);
  EXPECT_EQ(g.glyphs[1].back_pointer, first);
  EXPECT_EQ(g.glyphs[2].back_pointer, -1);
  const zvread::Bytes b = finish();
  ASSERT_EQ(g.locators.size(), 2u);
  EXPECT_EQ(b[static_cast<size_t>(g.locators[0].offset)], 245);  // dx 10.5: the long form
  EXPECT_EQ(g.locators[0].dx, 10 * FIX_ONE + FIX_ONE / 2);
  EXPECT_EQ(b[static_cast<size_t>(g.locators[1].offset)], 246);  // dx 10: the short form
  EXPECT_EQ(g.locators[1].pointer, g.glyphs[2].offset);
}

// What the rows say: pixel (m, n) is black when the summed weights up to m are positive.
std::set<std::pair<int32_t, int32_t>> expected_black(const TestGlyph& t, int32_t x_off, int32_t y_off) {
  std::set<std::pair<int32_t, int32_t>> black;
  for (const auto& [n, entries] : t.rows) {
    std::map<int32_t, int32_t> change;
    for (auto [m, w] : entries) change[m] += w;
    int32_t value = 0;
    int32_t prev = 0;
    for (auto [m, w] : change) {
      if (value > 0)
        for (int32_t x = prev; x < m; ++x) black.insert({x + x_off, n + y_off});
      value += w;
      prev = m;
    }
  }
  return black;
}

std::set<std::pair<int32_t, int32_t>> read_black(const zvread::GlyphRecord& r) {
  std::set<std::pair<int32_t, int32_t>> black;
  for (const zvread::BlackRun& run : r.runs)
    for (int32_t x = run.col; x < run.col_end; ++x) black.insert({x, run.row});
  return black;
}

// 200 random glyphs: overlapping runs of weights -3..3 in rows with gaps, offsets, column
// offsets away from 4096, codes repeated; every one reads back exactly, and the file passes
// every check of the reader.
TEST_F(GlyphFileTest, RandomGlyphsReadBackPixelForPixel) {
  std::mt19937 rng(12345);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<TestGlyph> shipped;
  std::vector<std::pair<int32_t, int32_t>> offsets;
  for (int k = 0; k < 200; ++k) {
    TestGlyph t;
    t.code = pick(0, 40);
    t.col_min = pick(-300, 50);
    t.col_max = t.col_min + pick(0, 400);
    t.row_min = pick(-300, 50);
    t.row_max = t.row_min + pick(0, 350);
    t.col_offset = 4096 + pick(-2000, 2000);
    t.dx = pick(0, 1) ? pick(0, 300) * FIX_ONE : pick(-100000, 10000000);
    for (int32_t n = t.row_min; n <= t.row_max; ++n) {
      if (pick(0, 3) == 0) continue;  // blank rows, also long runs of them
      const int runs = pick(0, 4);
      for (int r = 0; r < runs && t.col_max > t.col_min; ++r) {
        const int32_t a = pick(t.col_min, t.col_max - 1), z = pick(a + 1, t.col_max);
        const int32_t w = pick(-3, 3);
        t.rows[n].push_back({a, w});
        t.rows[n].push_back({z, -w});
      }
    }
    const int32_t x_off = pick(-20, 20), y_off = pick(-20, 20);
    ship(t, x_off, y_off);
    shipped.push_back(t);
    offsets.push_back({x_off, y_off});
  }
  const zvread::GlyphFile g = zvread::read_glyph_file(finish());
  for (const auto& p : g.problems) ADD_FAILURE() << "byte " << p.where << ": " << p.what;
  ASSERT_EQ(g.glyphs.size(), shipped.size());
  for (size_t k = 0; k < shipped.size(); ++k) {
    const auto want = expected_black(shipped[k], offsets[k].first, offsets[k].second);
    EXPECT_EQ(read_black(g.glyphs[k]), want) << "glyph " << k;
    EXPECT_EQ(g.glyphs[k].code, shipped[k].code);
  }
}

// Pictures shipped by write_glyph_rows, which writes a row of one black run straight into the
// buffer, against the same rows, sorted, through encode_glyph_row, the plain walk of a row:
// the two files agree byte for byte. Most rows are one run (near and far from the left edge,
// short and long), the rest mixed: empty, a run that never ends, weights that cancel in one
// column or stay negative or do not cancel, several runs, entries already sorted; 300 glyphs
// carry the buffer over its limit at every place in a row. Each glyph's rightmost column and
// its warning of a row that ends in black are compared too.
TEST_F(GlyphFileTest, PicturesShipAsTheirRowsWalkedOneByOne) {
  init_word_memory();
  init_memory_from_nothing();
  init_edge_struct();
  g_print.selector = OUT_NONE;  // the warnings of the runs that never end
  std::mt19937 rng(777);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  struct Shipped {
    int32_t code, x_off, y_off;
    int32_t bounds[4];  // col_min, col_max, row_min, col_offset, as write_glyph_rows reads them
    int32_t top;
    std::vector<std::vector<int32_t>> rows;  // packed entries, from the top row down
    int32_t max_col;                         // the glyph's rightmost black column, noted
    bool warned;                             // a row that ends in black was reported
  };
  std::vector<Shipped> shipped;
  open_glyph_file();
  for (int k = 0; k < 300; ++k) {
    const NodeRef h = new_picture();
    set_current_picture(h, 1);
    // A wide picture's rows lie 257 apart, each a skip of two bytes and paints of two: its
    // single runs are the longest commands of all, its other rows many long paints.
    const bool wide = k % 5 == 0;
    const int32_t c0 = pick(-400, 100), c1 = c0 + (wide ? pick(3000, 3800) : pick(1, 700));
    const int32_t r0 = pick(-300, 50), r1 = r0 + (wide ? pick(3000, 3800) : pick(1, 400));
    prepare_edges(c0, c1, r0, r1);
    int32_t n = r0;
    for (NodeRef r = first_row(h); r != h; r = row_up(r), ++n) {
      if (wide) {
        if ((n - r0) % 257 != 0) continue;
        const int runs = pick(0, 1) ? 1 : pick(2, 5);
        for (int j = 0; j < runs; ++j) {
          const int32_t a = c0 + 300 + 600 * j + pick(0, 40);
          push_edge(r, a, 1);
          push_edge(r, a + pick(256, 290), -1);
        }
        continue;
      }
      const int kind = pick(0, 19);
      if (kind < 3 || (r1 - r0 > 300 && n > r0 + 20 && n < r1 - 280)) continue;  // blank rows
      if (kind == 3) sort_row((push_edge(r, c0, 1), r));  // a run with no end
      const int runs = kind < 14 ? 1 : pick(1, 3);
      for (int j = 0; j < runs; ++j) {
        const int32_t a = pick(c0, c1 - 1), b = kind == 4 ? a : pick(a + 1, c1);
        const int32_t w = kind < 14 ? pick(1, 3) : pick(-3, 3);
        push_edge(r, a, w);
        if (kind == 5) sort_row(r);
        push_edge(r, b, kind == 6 ? pick(-3, 3) : -w);  // kind 6: a pair that may not close
      }
    }
    Shipped s{pick(0, 255), pick(-20, 20), pick(-20, 20),
              {col_min(h), col_max(h), row_min(h), col_offset(h)}, row_max(h) - EDGE_ZERO, {}, 0, false};
    begin_glyph(s.code, 0);
    g_glyph_file.max_col = -GL_BOUND_START;  // this glyph's alone
    const int32_t tally = g_print.char_tally;
    write_glyph_rows(h, s.x_off, s.y_off);
    s.max_col = g_glyph_file.max_col;
    s.warned = g_print.char_tally != tally;
    end_glyph();
    record_glyph_metrics(s.code, FIX_ONE, 0, 0, 0);
    record_escapement(s.code, FIX_ONE, 0);
    for (NodeRef r = last_row(h); r != h; r = row_down(r)) {
      s.rows.emplace_back();
      for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e))
        s.rows.back().push_back(entry_packed(e));
    }
    free_picture(h);
    shipped.push_back(s);
  }
  const zvread::Bytes fast = finish();
  init_glyph_file();
  init_font_metrics();
  open_glyph_file();
  for (const Shipped& s : shipped) {
    begin_glyph(s.code, 0);
    GlyphRowsEncoder e =
        start_glyph_rows(s.bounds[0], s.bounds[1], s.bounds[2], s.bounds[3], s.x_off, s.y_off);
    int32_t n = s.top;
    g_glyph_file.max_col = -GL_BOUND_START;
    bool open_row = false;
    for (const std::vector<int32_t>& row : s.rows)
      open_row |= !encode_glyph_row(e, n--, row.data(), static_cast<int32_t>(row.size()));
    end_glyph_rows(e);
    EXPECT_EQ(g_glyph_file.max_col, s.max_col) << "glyph " << &s - shipped.data();
    EXPECT_EQ(open_row, s.warned) << "glyph " << &s - shipped.data();
    end_glyph();
    record_glyph_metrics(s.code, FIX_ONE, 0, 0, 0);
    record_escapement(s.code, FIX_ONE, 0);
  }
  const zvread::Bytes walked = finish();
  ASSERT_GT(walked.size(), 20000u);
  ASSERT_EQ(fast.size(), walked.size());
  size_t k = 0;
  while (k < fast.size() && fast[k] == walked[k]) ++k;
  EXPECT_EQ(k, fast.size()) << "the files differ from byte " << k;
}

// The file sits on a device that takes no bytes: the first full half fails, the job ends with
// the fatal error, and the end of the run reports the file as incomplete instead of finishing it.
TEST_F(GlyphFileTest, FailedWriteEndsTheJobAndLeavesTheFileReportedIncomplete) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(symlink("/dev/full", "u.72gl"), 0);
  g_error.interaction_mode = INTERACT_BATCH;
  TestGlyph t;
  t.col_max = 60, t.row_max = 500;
  for (int32_t n = 0; n <= 500; ++n) t.rows[n] = {{0, 1}, {1, -1}, {30, 1}, {31, -1}};
  EXPECT_THROW(ship(t), TerminateJob);
  EXPECT_TRUE(g_glyph_file.write_failed);
  finish_raster_file();
  EXPECT_FALSE(glyph_file_open());
  EXPECT_GE(g_error.run_status, STATUS_ERROR);
}

}  // namespace
}  // namespace zv::test

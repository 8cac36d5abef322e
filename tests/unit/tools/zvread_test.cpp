// The companion reader on files the interpreter wrote: sound files pass; every truncation is
// reported; targeted damage is reported at its byte; thousands of random mutations are read
// without a crash (the same entry the fuzz targets use); BDF export passes the reader's own
// check and a damaged BDF does not; decimals print exactly.
#include "zvread.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/internal_table.h"
#include "output/font_metrics.h"
#include "output/glyph_file.h"
#include "output/output_fixture.h"
#include "text/string_pool.h"

namespace zv::test {
namespace {

class ZvreadTest : public OutputFilesTest {
 protected:
  // Three glyphs (two with the same code), a special before one, and the metric file.
  void write_small_font(zvread::Bytes& gl, zvread::Bytes& fm) {
    TestGlyph t;
    t.col_min = -2, t.col_max = 12, t.row_min = -3, t.row_max = 9;
    for (int32_t n = -3; n <= 9; ++n) t.rows[n] = {{-2, 1}, {n + 3, -1}, {8, 2}, {12, -2}};
    ship(t);
    open_glyph_file();
    glyph_special_text(make_string("a special"), 0);
    t.code = 66;
    t.dx = 7 * FIX_ONE + 3;
    ship(t, 2, 1);
    t.code = 65;
    ship(t);
    set_internal(INT_MAKE_METRICS, FIX_ONE);
    write_font_metric_file();
    gl = finish();
    fm = load("u.zfm");
  }
  static long first_problem_at(const std::vector<zvread::Problem>& p) { return p.empty() ? -1 : p[0].where; }
};

TEST_F(ZvreadTest, SoundFilesPassAndEveryTruncationIsReported) {
  zvread::Bytes gl, fm;
  write_small_font(gl, fm);
  const zvread::GlyphFile g = zvread::read_glyph_file(gl);
  EXPECT_TRUE(g.problems.empty()) << g.problems[0].what;
  EXPECT_EQ(g.glyphs.size(), 3u);
  const zvread::MetricFile m = zvread::read_metric_file(fm);
  EXPECT_TRUE(m.problems.empty()) << m.problems[0].what;
  EXPECT_EQ(m.glyphs.size(), 2u);
  for (size_t n = 0; n < gl.size(); ++n) {
    const zvread::Bytes cut(gl.begin(), gl.begin() + static_cast<long>(n));
    EXPECT_FALSE(zvread::read_glyph_file(cut).problems.empty()) << "glyph file cut at " << n;
    zvread::zvread_fuzz_input(cut.data(), cut.size());
  }
  for (size_t n = 0; n < fm.size(); ++n) {
    const zvread::Bytes cut(fm.begin(), fm.begin() + static_cast<long>(n));
    EXPECT_FALSE(zvread::read_metric_file(cut).problems.empty()) << "metric file cut at " << n;
  }
}

TEST_F(ZvreadTest, DamageIsReportedAtItsByte) {
  zvread::Bytes gl, fm;
  write_small_font(gl, fm);
  const zvread::GlyphFile g = zvread::read_glyph_file(gl);
  ASSERT_EQ(g.glyphs.size(), 3u);
  {  // the third glyph's back pointer (bytes 5..8 of its long begin) names another place
    zvread::Bytes b = gl;
    b[static_cast<size_t>(g.glyphs[2].offset) + 8] ^= 1;
    EXPECT_EQ(first_problem_at(zvread::read_glyph_file(b).problems), g.glyphs[2].offset);
  }
  {  // an undefined command inside the first glyph, just after its begin command
    zvread::Bytes b = gl;
    const size_t at = static_cast<size_t>(g.glyphs[0].offset) + (gl[static_cast<size_t>(g.glyphs[0].offset)] == 68 ? 6 : 25);
    b[at] = 73;
    const auto p = zvread::read_glyph_file(b).problems;
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p[0].where, static_cast<long>(at));
    EXPECT_NE(p[0].what.find("73"), std::string::npos);
  }
  {  // a locator pointing at the wrong glyph
    zvread::Bytes b = gl;
    b[static_cast<size_t>(g.locators[0].offset) + 17] ^= 4;
    EXPECT_EQ(first_problem_at(zvread::read_glyph_file(b).problems), g.locators[0].offset);
  }
  {  // a width index beyond the width list
    zvread::Bytes b = fm;
    const zvread::MetricFile m = zvread::read_metric_file(fm);
    const size_t info = 4 * static_cast<size_t>(6 + m.lh);
    b[info] = 200;
    EXPECT_EQ(first_problem_at(zvread::read_metric_file(b).problems), static_cast<long>(info));
  }
}

TEST_F(ZvreadTest, RandomMutationsNeverCrash) {
  zvread::Bytes gl, fm;
  write_small_font(gl, fm);
  std::mt19937 rng(99);
  for (const zvread::Bytes* base : {&gl, &fm}) {
    for (int k = 0; k < 3000; ++k) {
      zvread::Bytes b = *base;
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits && !b.empty(); ++e) {
        const size_t at = rng() % b.size();
        switch (rng() % 4) {
          case 0: b[at] = static_cast<uint8_t>(rng()); break;
          case 1: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
          case 2: b.erase(b.begin() + static_cast<long>(at)); break;
          default: b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(rng())); break;
        }
      }
      zvread::zvread_fuzz_input(b.data(), b.size());
    }
  }
  SUCCEED();
}

TEST_F(ZvreadTest, BdfExportPassesItsCheckAndDamageDoesNot) {
  zvread::Bytes gl, fm;
  write_small_font(gl, fm);
  const zvread::GlyphFile g = zvread::read_glyph_file(gl);
  const zvread::MetricFile m = zvread::read_metric_file(fm);
  const std::string bdf = zvread::export_bdf(g, &m, "test");
  int glyphs = 0;
  EXPECT_TRUE(zvread::check_bdf(bdf, glyphs).empty());
  EXPECT_EQ(glyphs, 2);
  std::string bad = bdf;
  bad.erase(bad.find("ENDCHAR\n"), 8);
  EXPECT_FALSE(zvread::check_bdf(bad, glyphs).empty());
  bad = bdf;
  bad.replace(bad.find("BITMAP\n") + 7, 1, "G");
  const auto p = zvread::check_bdf(bad, glyphs);
  ASSERT_FALSE(p.empty());
  EXPECT_NE(p[0].what.find("hexadecimal"), std::string::npos);
}

// Every ligature operation is written and read back by its name.
TEST_F(ZvreadTest, EveryLigatureOperationReadsBackByName) {
  record_glyph_metrics('f', FIX_ONE, 0, 0, 0);
  record_glyph_metrics('x', FIX_ONE, 0, 0, 0);  // the ligatures' result
  FontMetricsState& f = g_font_metrics;
  f.code_tag['f'] = TAG_LIG;
  f.label_steps[1] = 0, f.label_codes[1] = 'f', f.label_count = 1;
  const int ops[] = {0, 1, 2, 3, 5, 6, 7, 11};
  for (int op : ops) f.steps[f.step_count++] = LigStep{0, static_cast<uint8_t>('a' + op), static_cast<uint8_t>(op), 'x'};
  f.steps[f.step_count - 1].skip = SKIP_STOP;
  set_internal(INT_MAKE_METRICS, FIX_ONE);
  prepare_widths();
  write_font_metric_file();
  const zvread::MetricFile m = zvread::read_metric_file(load("u.zfm"));
  EXPECT_TRUE(m.problems.empty()) << m.problems[0].what;
  const std::string text = zvread::list_metric_file(m);
  for (const char* name : {"\"f\" \"a\": lig \"x\"", "\"f\" \"b\": lig_keep_right \"x\"",
                           "\"f\" \"c\": lig_keep_left \"x\"", "\"f\" \"d\": lig_keep_both \"x\"",
                           "\"f\" \"f\": lig_keep_right_skip \"x\"",
                           "\"f\" \"g\": lig_keep_left_skip \"x\"",
                           "\"f\" \"h\": lig_keep_both_skip \"x\"",
                           "\"f\" \"l\": lig_keep_both_skip_two \"x\""})
    EXPECT_NE(text.find(name), std::string::npos) << name << " in\n" << text;
}

TEST(ZvreadDecimal, RoundsToSixPlacesAndDropsZeros) {
  EXPECT_EQ(zvread::decimal(3 * 65536, 16), "3");
  EXPECT_EQ(zvread::decimal(-65536 / 4, 16), "-0.25");
  EXPECT_EQ(zvread::decimal(1, 16), "0.000015");
  EXPECT_EQ(zvread::decimal(-1, 30), "0");
  EXPECT_EQ(zvread::decimal((int64_t{1} << 20) - 1, 20), "0.999999");
  EXPECT_EQ(zvread::decimal(INT64_MIN, 16), "-140737488355328");
}

}  // namespace
}  // namespace zv::test

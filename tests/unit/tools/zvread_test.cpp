// The companion reader on files the interpreter wrote: sound files pass; every truncation is
// reported; targeted damage is reported at its byte; thousands of random mutations are read
// without a crash (the same entry the fuzz targets use); BDF export passes the reader's own
// check and a damaged BDF does not; decimals print exactly.
#include "zvread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <tuple>
#include <sstream>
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

// The offsets that a report names: one for every "problem at byte N: ..." line, in order (-1
// where no number and colon follow the words).
std::vector<long> reported_offsets(const std::string& report) {
  std::vector<long> at;
  size_t k = report.find("problem at byte ");
  for (; k != std::string::npos; k = report.find("\nproblem at byte ", k + 1)) {
    const size_t digits = report.find("problem at byte ", k) + 16;
    char* end = nullptr;
    const long n = std::strtol(report.c_str() + digits, &end, 10);
    at.push_back(end != report.c_str() + digits && *end == ':' ? n : -1);
  }
  return at;
}

// Thousands of mutated files: `list` ends with status 0 or 1 (2 is for files it cannot read),
// 1 exactly when it reports problems; each problem names an offset inside the file; the
// report ends with its verdict. A mutated glyph file exports to BDF, naming within the file
// every glyph it leaves out. (Every reader and renderer also runs through the fuzz entry.)
TEST_F(ZvreadTest, RandomMutationsNeverCrash) {
  zvread::Bytes gl, fm;
  write_small_font(gl, fm);
  const zvread::MetricFile sound = zvread::read_metric_file(fm);
  std::mt19937 rng(99);
  int with_problems = 0;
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
      std::string report;
      const int status = zvread::list_file(b, true, report);
      ASSERT_TRUE(status == 0 || status == 1) << "status " << status << " for mutation " << k;
      const std::vector<long> offsets = reported_offsets(report);
      EXPECT_EQ(status == 1, !offsets.empty()) << report;
      const size_t last_line = report.rfind('\n', report.size() - 2) + 1;
      EXPECT_EQ(report.substr(last_line, 16), status == 0 ? "no problems foun" : "problem at byte ") << report;
      for (long at : offsets) {
        EXPECT_GE(at, 0) << report;
        EXPECT_LE(at, static_cast<long>(b.size())) << report;
      }
      with_problems += status;
      if (base == &gl) {
        std::ostringstream out;
        const zvread::BdfExport done =
            zvread::export_bdf(zvread::read_glyph_file(b), &sound, zvread::font_names("m", &sound), out);
        for (const zvread::Problem& p : done.left_out) {
          EXPECT_GE(p.where, 0) << p.what;
          EXPECT_LE(p.where, static_cast<long>(b.size())) << p.what;
        }
      }
      zvread::zvread_fuzz_input(b.data(), b.size());
    }
  }
  EXPECT_GT(with_problems, 3000);  // the mutations do damage files (most of them)
}

TEST_F(ZvreadTest, BdfExportPassesItsCheckAndDamageDoesNot) {
  zvread::Bytes gl, fm;
  write_small_font(gl, fm);
  const zvread::GlyphFile g = zvread::read_glyph_file(gl);
  const zvread::MetricFile m = zvread::read_metric_file(fm);
  std::ostringstream out;
  const zvread::BdfExport done = zvread::export_bdf(g, &m, zvread::font_names("test", &m), out);
  EXPECT_EQ(done.exported, 2u);
  EXPECT_TRUE(done.left_out.empty());
  const std::string bdf = out.str();
  int glyphs = 0;
  EXPECT_TRUE(zvread::check_bdf(bdf, glyphs).empty());
  EXPECT_EQ(glyphs, 2);
  std::string bad = bdf;
  bad.erase(bad.find(std::string(zvread::BDF_GLYPH_CLOSE) + "\n"), zvread::BDF_GLYPH_CLOSE.size() + 1);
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

// A glyph file made in memory: glyph k has code `codes[k]`, its data at byte 100 + 10 k, its
// bounds w x h with one black pixel in two opposite corners (so that its tight box is the
// whole of it), and a locator (escapement w pixels) pointing at it.
zvread::GlyphFile corner_glyphs(const std::vector<int32_t>& codes, int32_t w, int32_t h) {
  zvread::GlyphFile g;
  g.design_size = 10 << 20;
  g.h_ppp = g.v_ppp = 4 * 65536;
  for (size_t k = 0; k < codes.size(); ++k) {
    zvread::GlyphRecord r;
    r.start = r.offset = 100 + 10 * static_cast<long>(k);
    r.code = codes[k];
    r.back_pointer = -1;
    r.min_col = 0, r.max_col = w, r.min_row = 0, r.max_row = h - 1;
    r.runs = {{h - 1, 0, 1}, {0, w - 1, w}};
    g.glyphs.push_back(r);
    // The escapement in pixels times 65536, held inside 32 bits for the widest test glyphs.
    const auto dx = static_cast<int32_t>(std::min<int64_t>(int64_t{w} * 65536, INT32_MAX));
    g.locators.push_back({5000 + 18 * static_cast<long>(k), codes[k] % 256, dx, 0, 1 << 20,
                          static_cast<int32_t>(r.start)});
  }
  return g;
}

std::string exported(const zvread::GlyphFile& g, zvread::BdfExport& done,
                     int64_t budget = zvread::BDF_PIXEL_BUDGET) {
  std::ostringstream out;
  done = zvread::export_bdf(g, nullptr, zvread::font_names("t", nullptr), out, budget);
  return out.str();
}

// Large glyphs are streamed, not dropped: 200 glyphs of 720 x 720 pixels, and one of
// 8190 x 8190, all come out whole and the export passes its check.
TEST(ZvreadBdf, EveryGlyphOfALargeFontIsExported) {
  std::vector<int32_t> codes;
  for (int32_t c = 0; c < 200; ++c) codes.push_back(c);
  for (const auto& [g, count, side] : {std::tuple{corner_glyphs(codes, 720, 720), 200, 720},
                                       std::tuple{corner_glyphs({65}, 8190, 8190), 1, 8190}}) {
    zvread::BdfExport done;
    const std::string bdf = exported(g, done);
    EXPECT_EQ(done.exported, static_cast<size_t>(count));
    EXPECT_TRUE(done.left_out.empty());
    int glyphs = 0;
    EXPECT_TRUE(zvread::check_bdf(bdf, glyphs).empty());
    EXPECT_EQ(glyphs, count);
    EXPECT_NE(bdf.find("CHARS " + std::to_string(count) + "\n"), std::string::npos);
    const std::string bbx = "BBX " + std::to_string(side) + " " + std::to_string(side) + " 0 0\n";
    EXPECT_NE(bdf.find(bbx), std::string::npos);
    // the first row holds the top left pixel, the last one the bottom right
    const size_t rows = bdf.find("BITMAP\n", bdf.find(bbx)) + 7;
    EXPECT_EQ(bdf.substr(rows, 2), "80");
    const size_t end = bdf.find(zvread::BDF_GLYPH_CLOSE, rows);
    const char* last_byte = side % 8 == 0 ? "01" : "04";  // 720 = 90 x 8; 8190 = 1023 x 8 + 6
    EXPECT_EQ(bdf.substr(end - 3, 2), last_byte);
  }
}

// What cannot be exported is named with its byte, and the rest is still a sound font.
TEST(ZvreadBdf, GlyphsLeftOutAreNamed) {
  zvread::GlyphFile g = corner_glyphs({65, 66, 67, 68}, 30, 20);
  g.locators[1].pointer = 7;           // points at no glyph
  g.locators.erase(g.locators.begin() + 2);  // glyph 67 has no locator
  g.locators.push_back({6000, 32, 5 * 65536, 0, 1 << 19, -1});  // metrics only: an empty glyph
  zvread::GlyphFile wide = corner_glyphs({69}, 70000, 1);  // a row wider than any picture
  g.glyphs.push_back(wide.glyphs[0]);
  g.glyphs.back().start = g.glyphs.back().offset = 140;
  g.locators.push_back({6018, 69, 0, 0, 0, 140});
  zvread::BdfExport done;
  const std::string bdf = exported(g, done, 30 * 20);  // room for one of the two remaining
  ASSERT_EQ(done.left_out.size(), 5u);
  EXPECT_EQ(done.left_out[0].where, 110);  // glyph 66, whose locator went astray
  EXPECT_NE(done.left_out[0].what.find("glyph 66 at byte 110: no locator"), std::string::npos);
  EXPECT_EQ(done.left_out[1].where, 120);  // glyph 67
  EXPECT_NE(done.left_out[1].what.find("glyph 67 at byte 120: no locator"), std::string::npos);
  EXPECT_EQ(done.left_out[2].where, 130);  // glyph 68, past the budget
  EXPECT_EQ(done.left_out[2].what, "glyph 68 at byte 130: its 30 x 20 pixels pass what is left of the "
                                  "export's budget (0 pixels); left out");
  EXPECT_EQ(done.left_out[3].what, "glyph 69 at byte 140: its 70000 x 1 pixels are wider or taller than "
                                  "65536; left out");
  EXPECT_EQ(done.left_out[4].where, g.locators[1].offset);
  EXPECT_NE(done.left_out[4].what.find("code 66: its locator points at no glyph"), std::string::npos);
  EXPECT_EQ(done.exported, 2u);  // 65 and the empty 32
  int glyphs = 0;
  EXPECT_TRUE(zvread::check_bdf(bdf, glyphs).empty());
  EXPECT_EQ(glyphs, 2);
  EXPECT_NE(bdf.find("ENCODING 32\nSWIDTH 500 0\nDWIDTH 5 0\nBBX 0 0 0 0\nBITMAP\n" + std::string(zvread::BDF_GLYPH_CLOSE)), std::string::npos);
}

// The names in the BDF header come from the job name and the metric file's slant.
TEST(ZvreadBdf, FontNamesComeFromTheJobName) {
  struct Case {
    const char* job;
    int32_t slant;
    const char* family;
    const char* weight;
    const char* slant_name;
  };
  for (const Case& c : {Case{"demo_regular", 0, "Demo", "Regular", "R"}, Case{"demo_bold", 0, "Demo", "Bold", "R"},
                        Case{"my-serif_SemiBold_italic", 0, "My Serif", "Semibold", "I"},
                        Case{"cardo", 0, "Cardo", "Regular", "R"}, Case{"bold", 0, "Bold", "Regular", "R"},
                        Case{"demo_light", 1 << 18, "Demo", "Light", "O"}, Case{"__", 0, "Unnamed", "Regular", "R"}}) {
    zvread::MetricFile m;
    m.params = {c.slant};
    const zvread::FontNames n = zvread::font_names(c.job, &m);
    EXPECT_EQ(n.family, c.family) << c.job;
    EXPECT_EQ(n.weight, c.weight) << c.job;
    EXPECT_EQ(n.slant, c.slant_name) << c.job;
  }
  zvread::BdfExport done;
  const std::string bdf = exported(corner_glyphs({65, 66}, 3, 3), done);
  for (const char* line : {"FONT -zorvant-T-Regular-R-Normal--40-100-289-289-M-30-ISO8859-1\n",
                           "FAMILY_NAME \"T\"\n", "WEIGHT_NAME \"Regular\"\n", "PIXEL_SIZE 40\n",
                           "POINT_SIZE 100\n", "RESOLUTION_X 289\n", "SPACING \"M\"\n",
                           "FONT_ASCENT 3\n", "FONT_DESCENT 0\n", "DEFAULT_CHAR 65\n"})
    EXPECT_NE(bdf.find(line), std::string::npos) << line << " in\n" << bdf.substr(0, 600);
}

// One png run draws glyphs while its pixel budget lasts and names every one it skips: 300
// glyphs declared 4000 x 4000 (a few kilobytes of file) cost a bitmap and an image each, so
// eight are drawn; a small glyph after them still is; one that is too large at the scale is
// skipped whatever the budget.
TEST(ZvreadPng, OneRunDrawsWhileItsBudgetLasts) {
  std::vector<int32_t> codes(300, 65);
  zvread::GlyphFile g = corner_glyphs(codes, 4000, 4000);
  g.glyphs.push_back(corner_glyphs({66}, 10, 10).glyphs[0]);
  const zvread::PngPlan plan = zvread::plan_glyph_pngs(g, 1);
  ASSERT_EQ(plan.drawn.size(), 9u);
  EXPECT_EQ(plan.drawn[7], &g.glyphs[7]);
  EXPECT_EQ(plan.drawn[8], &g.glyphs[300]);
  ASSERT_EQ(plan.skipped.size(), 292u);
  EXPECT_EQ(plan.skipped[0].where, g.glyphs[8].offset);
  EXPECT_EQ(plan.skipped[0].what, "glyph 65 at byte 180 not drawn: its 32000000 pixels pass what is left "
                                  "of the run's budget of 268435456 pixels");
  const zvread::PngPlan scaled = zvread::plan_glyph_pngs(corner_glyphs({67}, 4096, 4096), 3);
  EXPECT_TRUE(scaled.drawn.empty());
  ASSERT_EQ(scaled.skipped.size(), 1u);
  EXPECT_EQ(scaled.skipped[0].what, "glyph 67 at byte 100 not drawn: it is too large at this scale");
}

// A metric file made in memory: glyphs A, B, C and L (code 128), each one design size wide;
// A's program: B with the ligature operation `op` making L, C kern -1/4; L's program: B kern
// +1/2. The space is 1/2 (parameter 2).
zvread::MetricFile small_metrics(uint32_t op) {
  zvread::MetricFile m;
  m.design_size = 10 << 20;
  m.widths = {0, 1 << 20};
  m.kerns = {-(1 << 18), 1 << 19};
  m.params = {0, 1 << 19};
  for (int32_t c : {int32_t{'A'}, int32_t{'B'}, int32_t{'C'}, int32_t{128}}) m.glyphs.push_back({c, 1, 0, 0, 0, 0, 0});
  m.glyphs[0].tag = 1, m.glyphs[0].remainder = 0;  // A: steps 0 and 1
  m.glyphs[3].tag = 1, m.glyphs[3].remainder = 2;  // L: step 2
  m.steps = {uint32_t{'B'} << 16 | op << 8 | 128, 128u << 24 | uint32_t{'C'} << 16 | 128u << 8 | 0,
             128u << 24 | uint32_t{'B'} << 16 | 128u << 8 | 1};
  m.nl = 3, m.nk = 2;
  return m;
}

std::vector<int32_t> codes_of(const zvread::SetLine& line) {
  std::vector<int32_t> c;
  for (const zvread::SetGlyph& g : line.glyphs) c.push_back(g.code);
  return c;
}

// Each ligature operation rewrites the pair as its name says, and the codes it passes over
// are set without their own programs (L's kern with B shows whether L was passed over).
TEST(ZvreadSample, LigatureOperationsRewriteThePairAsNamed) {
  constexpr int32_t L = 128, A = 'A', B = 'B';
  struct Case {
    uint32_t op;
    std::vector<int32_t> codes;
    size_t kerns;
  };
  for (const Case& c : {Case{0, {L}, 0}, Case{1, {L, B}, 1}, Case{2, {A, L}, 0}, Case{3, {A, L, B}, 1},
                        Case{5, {L, B}, 0}, Case{6, {A, L}, 0}, Case{7, {A, L, B}, 1}, Case{11, {A, L, B}, 0}}) {
    const zvread::SetLine line = zvread::set_text(small_metrics(c.op), "AB", 100);
    EXPECT_EQ(codes_of(line), c.codes) << "operation " << c.op;
    EXPECT_EQ(line.kerns.size(), c.kerns) << "operation " << c.op;
    EXPECT_EQ(line.ligatures, 1) << "operation " << c.op;
    EXPECT_DOUBLE_EQ(line.width, 100.0 * static_cast<double>(c.codes.size()) + 50.0 * static_cast<double>(c.kerns));
    EXPECT_TRUE(line.problems.empty()) << line.problems[0];
    for (const zvread::SetGlyph& g : line.glyphs) EXPECT_EQ(g.ligature, g.code == L);
  }
}

// A kerned pair is set closer than its two glyphs' widths; a space with no glyph is the font's
// space; a character the font lacks is named and left out; a ligature program that rewrites
// without end is cut off and named.
TEST(ZvreadSample, KernsSpacesUnknownCharactersAndLoops) {
  const zvread::SetLine kerned = zvread::set_text(small_metrics(0), "AC A", 100);
  EXPECT_EQ(codes_of(kerned), (std::vector<int32_t>{'A', 'C', 'A'}));
  ASSERT_EQ(kerned.kerns.size(), 1u);
  EXPECT_DOUBLE_EQ(kerned.kerns[0].x, 100);
  EXPECT_DOUBLE_EQ(kerned.kerns[0].amount, -25);
  EXPECT_DOUBLE_EQ(kerned.glyphs[1].x, 75);  // C: closer than A's width
  EXPECT_DOUBLE_EQ(kerned.glyphs[2].x, 225);  // after the space of 50
  EXPECT_DOUBLE_EQ(kerned.width, 325);
  const zvread::SetLine unknown = zvread::set_text(small_metrics(0), "AZB", 100);
  EXPECT_EQ(codes_of(unknown), (std::vector<int32_t>{128}));  // A and B still meet
  ASSERT_EQ(unknown.problems.size(), 1u);
  EXPECT_EQ(unknown.problems[0], "the metric file has no glyph for \"Z\" (code 90)");
  zvread::MetricFile loop = small_metrics(3);  // A B: |=:| makes A L B; A L: |=:| again
  loop.steps[1] = 128u << 24 | uint32_t{128} << 16 | 3u << 8 | 128;
  const zvread::SetLine looped = zvread::set_text(loop, "AB", 100);
  ASSERT_EQ(looped.problems.size(), 1u);
  EXPECT_EQ(looped.problems[0], "the lig/kern programs loop at \"A\" (code 65)");
  EXPECT_EQ(looped.glyphs.front().code, 'A');
  EXPECT_EQ(looped.glyphs.back().code, 'B');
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

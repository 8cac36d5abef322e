// The outline fonts' own pieces: the tracer's contours (where they lie, which way they run), the
// styles and weight classes of the font names, and the glyph names and Unicode values of codes.
#include "outline_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A glyph of black rows: a square of `side` pixels with its lower left corner at (x0, y0), less
// a square hole of `hole` pixels in its middle (none for 0).
zvread::GlyphRecord square(int32_t x0, int32_t y0, int32_t side, int32_t hole) {
  zvread::GlyphRecord r{};
  r.code = 79;
  r.back_pointer = -1;
  r.min_col = x0, r.max_col = x0 + side, r.min_row = y0, r.max_row = y0 + side - 1;
  const int32_t h0 = (side - hole) / 2, h1 = h0 + hole;
  for (int32_t row = y0 + side - 1; row >= y0; --row) {
    const int32_t k = row - y0;
    if (hole > 0 && k >= h0 && k < h1) {
      r.runs.push_back({row, x0, x0 + h0});
      r.runs.push_back({row, x0 + h1, x0 + side});
    } else {
      r.runs.push_back({row, x0, x0 + side});
    }
  }
  return r;
}

// Twice the area that a contour's on-curve points enclose: positive counter-clockwise (y up).
double twice_area(const zvread::Contour& c) {
  double a = 0;
  for (size_t k = 0; k < c.size(); ++k) {
    const zvread::OutlinePoint& p = c[k].end;
    const zvread::OutlinePoint& q = c[(k + 1) % c.size()].end;
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

struct Box {
  double x0, y0, x1, y1;
};
Box box(const zvread::Contour& c) {
  Box b{1e9, 1e9, -1e9, -1e9};
  for (const zvread::OutlineSegment& s : c)
    b = {std::min(b.x0, s.end.x), std::min(b.y0, s.end.y), std::max(b.x1, s.end.x), std::max(b.y1, s.end.y)};
  return b;
}

TEST(OutlineTrace, ASquareWithAHoleIsTwoContoursOfOppositeDirections) {
  if (!zvread::tracer_available()) GTEST_SKIP() << "built without libpotrace";
  std::vector<zvread::Contour> contours;
  std::string why;
  ASSERT_TRUE(zvread::trace_glyph(square(-20, 30, 200, 80), contours, why)) << why;
  ASSERT_EQ(contours.size(), 2u);
  const zvread::Contour& outer = twice_area(contours[0]) > 0 ? contours[0] : contours[1];
  const zvread::Contour& inner = &outer == &contours[0] ? contours[1] : contours[0];
  // the outer boundary counter-clockwise, the hole clockwise: PostScript's direction
  EXPECT_NEAR(twice_area(outer), 2.0 * 200 * 200, 1e-6);
  EXPECT_NEAR(twice_area(inner), -2.0 * 80 * 80, 1e-6);
  // four straight sides each, on the pixel edges of the glyph's own coordinates
  EXPECT_EQ(outer.size(), 4u);
  EXPECT_EQ(inner.size(), 4u);
  for (const zvread::Contour* c : {&outer, &inner})
    for (const zvread::OutlineSegment& s : *c) EXPECT_FALSE(s.cubic);
  const Box o = box(outer), i = box(inner);
  EXPECT_DOUBLE_EQ(o.x0, -20);
  EXPECT_DOUBLE_EQ(o.y0, 30);
  EXPECT_DOUBLE_EQ(o.x1, 180);
  EXPECT_DOUBLE_EQ(o.y1, 230);
  EXPECT_DOUBLE_EQ(i.x0, 40);
  EXPECT_DOUBLE_EQ(i.y0, 90);
  EXPECT_DOUBLE_EQ(i.x1, 120);
  EXPECT_DOUBLE_EQ(i.y1, 170);
}

TEST(OutlineTrace, CurvesTurnOnlyAtTheirEnds) {
  if (!zvread::tracer_available()) GTEST_SKIP() << "built without libpotrace";
  // a disc of radius 300 pixels with a hole of radius 150, off centre
  zvread::GlyphRecord disc{};
  disc.code = 79, disc.back_pointer = -1;
  disc.min_col = -300, disc.max_col = 300, disc.min_row = -300, disc.max_row = 299;
  for (int32_t row = 299; row >= -300; --row) {
    const double y = row + 0.5;
    const int32_t outer = static_cast<int32_t>(std::lround(std::sqrt(300.0 * 300 - y * y)));
    const double dy = y - 40;
    const int32_t inner = std::fabs(dy) < 150 ? static_cast<int32_t>(std::lround(std::sqrt(150.0 * 150 - dy * dy))) : 0;
    if (inner > 0) {
      disc.runs.push_back({row, -outer, 20 - inner});
      disc.runs.push_back({row, 20 + inner, outer});
    } else {
      disc.runs.push_back({row, -outer, outer});
    }
  }
  std::vector<zvread::Contour> contours;
  std::string why;
  ASSERT_TRUE(zvread::trace_glyph(disc, contours, why)) << why;
  ASSERT_EQ(contours.size(), 2u);
  int cubics = 0;
  for (const zvread::Contour& c : contours)
    for (size_t k = 0; k < c.size(); ++k) {
      if (!c[k].cubic) continue;
      ++cubics;
      const zvread::OutlinePoint& from = c[(k + c.size() - 1) % c.size()].end;
      for (const zvread::OutlinePoint* q : {&c[k].c1, &c[k].c2}) {  // within the ends' box
        EXPECT_GE(q->x, std::min(from.x, c[k].end.x) - 1e-9);
        EXPECT_LE(q->x, std::max(from.x, c[k].end.x) + 1e-9);
        EXPECT_GE(q->y, std::min(from.y, c[k].end.y) - 1e-9);
        EXPECT_LE(q->y, std::max(from.y, c[k].end.y) + 1e-9);
      }
    }
  EXPECT_GE(cubics, 8);  // at least the four quarters of each circle
  const Box o = box(twice_area(contours[0]) > 0 ? contours[0] : contours[1]);
  EXPECT_NEAR(o.x0, -300, 1);  // the extremes are points of the outline
  EXPECT_NEAR(o.x1, 300, 1);
  EXPECT_NEAR(o.y0, -300, 1);
  EXPECT_NEAR(o.y1, 300, 1);
}

TEST(OutlineTrace, AnEmptyGlyphHasNoContoursAndAHugeOneIsRefused) {
  if (!zvread::tracer_available()) GTEST_SKIP() << "built without libpotrace";
  std::vector<zvread::Contour> contours;
  std::string why;
  zvread::GlyphRecord empty{};
  EXPECT_TRUE(zvread::trace_glyph(empty, contours, why));
  EXPECT_TRUE(contours.empty());
  zvread::GlyphRecord huge = square(0, 0, 10, 0);
  huge.max_col = 1 << 20, huge.max_row = 1 << 20;  // bounds far beyond the rendering limit
  EXPECT_FALSE(zvread::trace_glyph(huge, contours, why));
  EXPECT_NE(why.find("too large"), std::string::npos) << why;
}

TEST(OutlineNames, StylesAndWeightClassesFollowTheWeightAndSlant) {
  struct Case {
    const char *weight, *slant, *style;
    int weight_class;
  };
  const Case cases[] = {{"Regular", "R", "Regular", 400}, {"Bold", "R", "Bold", 700},
                        {"Regular", "I", "Italic", 400},  {"Semibold", "O", "Semibold Oblique", 600},
                        {"Thin", "R", "Thin", 100},       {"Black", "I", "Black Italic", 900}};
  for (const Case& c : cases) {
    const zvread::OutlineNames n = zvread::outline_names({"Demo", c.weight, c.slant});
    EXPECT_EQ(n.family, "Demo");
    EXPECT_EQ(n.style, c.style) << c.weight << " " << c.slant;
    EXPECT_EQ(n.weight_class, c.weight_class) << c.weight;
  }
  EXPECT_EQ(zvread::weight_class_of("Extra Bold"), 800);
  EXPECT_EQ(zvread::weight_class_of("light-italic"), 300);
  EXPECT_EQ(zvread::weight_class_of("Fancy"), 400);
}

TEST(OutlineNames, GlyphNamesAndUnicodeValuesOfCodes) {
  const std::vector<zvread::PairRule> a_e = {{'A', 'E', false, 0, 0, 128}};
  const std::vector<zvread::PairRule> kept = {{'A', 'E', false, 0, 2, 128}};  // keeps the A
  struct Case {
    int32_t code;
    const std::vector<zvread::PairRule>* rules;
    const char* name;
    int32_t unicode;
  };
  const std::vector<zvread::PairRule> none;
  const Case cases[] = {{32, &none, "space", 32},          {'A', &none, "A", 'A'},
                        {'0', &none, "zero", '0'},         {126, &none, "asciitilde", 126},
                        {233, &none, "eacute", 0xE9},      {160, &none, "uni00A0", 0xA0},
                        {128, &a_e, "A_E", -1},            {128, &kept, "glyph128", -1},
                        {128, &none, "glyph128", -1},      {7, &none, "glyph7", -1}};
  for (const Case& c : cases) {
    const zvread::GlyphName n = zvread::glyph_name(c.code, *c.rules);
    EXPECT_EQ(n.name, c.name) << c.code;
    EXPECT_EQ(n.unicode, c.unicode) << c.code;
  }
}

}  // namespace

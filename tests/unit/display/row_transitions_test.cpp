/*
 * Feeds rows of pixel-value changes through the row scanner and checks the painted runs that come
 * out. A scan is begun with the window, given its entries in column order, and then finished,
 * which returns the number of runs. The changes add up from left to right, and a column is ink
 * while the sum is positive. The runs alternate in colour from start_colour, and their edges lie
 * in the array a. scan() turns this into a short string that the case table can compare.
 */
#include "display/row_transitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

struct Entry {
  int column;  // a column of the picture
  int change;  // the change of the pixel value there
};

// Scans one row of entries (sorted by column) in a window of columns left..right-1, the
// picture's columns shifted by offset, and gives "start;a0,a1,...,an", or "" when nothing is
// painted.
std::string scan(const std::vector<Entry>& entries, int left, int right, int offset,
                 bool already_there) {
  RowScan s;
  begin_row_scan(s, left, right, already_there);
  for (const Entry& e : entries)
    if (!scan_row_column(s, e.column + offset, e.change)) break;
  const int n = finish_row_scan(s);
  // With no runs, the start colour and the edges are not looked at.
  if (n == 0) return "";
  std::string out = std::to_string(s.start_colour) + ";";
  // n runs have n + 1 edges, so the last index is n itself: "1;2,8" is one ink run over columns 2
  // to 7.
  for (int k = 0; k <= n; ++k) {
    if (k > 0) out += ',';
    out += std::to_string(s.a[k]);
  }
  return out;
}

struct Case {
  const char* what;
  std::vector<Entry> entries;
  int left, right, offset;
  bool already_there;
  const char* runs;
};

TEST(RowTransitions, RunsOfEachKindOfRow) {
  // The already_there flag decides whether background must be painted. On a freshly blanked window
  // the outer background is left out, giving "1;2,8"; otherwise the runs cover the whole window,
  // giving "0;0,2,8,10".
  const Case cases[] = {
      {"one run, freshly blanked", {{2, 1}, {8, -1}}, 0, 10, 0, false, "1;2,8"},
      {"one run, window already there", {{2, 1}, {8, -1}}, 0, 10, 0, true, "0;0,2,8,10"},
      {"two runs", {{1, 1}, {3, -1}, {5, 1}, {7, -1}}, 0, 10, 0, false, "1;1,3,5,7"},
      {"ink from left of the window", {{1, 1}, {5, -1}}, 3, 10, 0, false, "1;3,5"},
      {"ink from the left column itself", {{3, 1}, {5, -1}}, 3, 10, 0, false, "1;3,5"},
      {"ink past the right column", {{6, 1}, {15, -1}}, 0, 10, 0, false, "1;6,10"},
      {"ink across the whole window", {{0, 2}, {20, -2}}, 2, 8, 0, true, "1;2,8"},
      {"entries that cancel in one column", {{4, 2}, {4, -2}}, 0, 10, 0, false, ""},
      {"cancelling entries, already there", {{4, 2}, {4, -2}}, 0, 10, 0, true, "0;0,10"},
      {"weight 2 falling to 1 stays ink", {{2, 2}, {5, -1}, {8, -1}}, 0, 10, 0, false, "1;2,8"},
      {"negative values are not ink", {{2, -1}, {5, 1}}, 0, 10, 0, false, ""},
      {"empty row, freshly blanked", {}, 0, 10, 0, false, ""},
      {"empty row, already there", {}, 0, 10, 0, true, "0;0,10"},
      {"shifted by the offset", {{2, 1}, {8, -1}}, 0, 20, 5, false, "1;7,13"},
      {"picture right of the window", {{2, 1}, {8, -1}}, 0, 10, 30, true, "0;0,10"},
      {"columns left of the screen", {{-9, 1}, {-2, -1}, {-1, 5}, {4, -5}}, 0, 10, 0, false,
       "1;0,4"},
      {"a large summed change", {{3, 40}, {6, -39}, {7, -1}}, 0, 10, 0, false, "1;3,7"},
      {"picture left of the window", {{2, 1}, {8, -1}}, 50, 60, 0, false, ""},
      {"entries beyond the right edge are not read", {{9, 1}, {12, 3}}, 0, 10, 0, false,
       "1;9,10"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scan(c.entries, c.left, c.right, c.offset, c.already_there), c.runs) << c.what;
}

TEST(RowTransitions, EveryColumnAnEdgeFillsTheArray) {
  // alternate ink and background at every column of the widest window
  std::vector<Entry> entries;
  // Odd columns add 1 and even ones take it away, so the sum alternates between 1 and 0 and each
  // column becomes a run of its own. Column 0 is background, since the entries start at 1.
  for (int m = 1; m < SCREEN_COLUMNS_MAX; ++m) entries.push_back({m, m % 2 ? 1 : -1});
  RowScan s;
  begin_row_scan(s, 0, SCREEN_COLUMNS_MAX, true);
  for (const Entry& e : entries) scan_row_column(s, e.column, e.change);
  const int n = finish_row_scan(s);
  EXPECT_EQ(n, SCREEN_COLUMNS_MAX);
  EXPECT_EQ(s.start_colour, 0);
  // Edge k lies at column k, up to the window's right end, so the array must hold
  // SCREEN_COLUMNS_MAX + 1 edges.
  for (int k = 0; k <= n; ++k) EXPECT_EQ(s.a[k], k);
}

}  // namespace
}  // namespace zv

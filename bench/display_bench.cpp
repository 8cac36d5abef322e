// The screen display on the PNG back end: a 1000 x 1000 picture displayed in a window that
// covers the whole 640 x 480 screen (blank, every visible row painted, the update), the same
// display again after one row changed (only that row is painted), and the writing of the
// screen's PNG file by itself. The updates inside the loops write the file at most twice a
// second, as in a long run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "display/png_screen.h"
#include "display/screen_driver.h"
#include "display/windows.h"
#include "geometry/edge_struct.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"

namespace {

using namespace zv;

constexpr int SIDE = 1000;  // rows and columns of the picture

// A picture of SIDE rows, each with three runs of ink whose ends move from row to row.
NodeRef make_picture() {
  const NodeRef h = new_picture();
  set_current_picture(h, 1);
  prepare_edges(0, SIDE, 0, SIDE);
  int y = 0;
  for (RowWalk w = first_row_of(h); w.row != h; next_row_of(w), ++y) {
    const int s = y % 200;
    const int ends[6] = {s, 200 + s, 300, 500 + s / 2, 600 + s, SIDE - 1};
    for (int k = 0; k < 6; ++k) push_edge(w.row, ends[k], k % 2 == 0 ? 1 : -1);
  }
  return h;
}

// The interpreter's tables, the PNG screen of mode v, and window 0 over the whole screen with
// the picture's top left corner (0, SIDE) at the screen's top left.
bool set_up_screen() {
  static bool done = false;
  if (done) return true;
  if (!bench::set_up_interpreter([] {})) return false;
  setenv("ZVSCREEN", "png", 1);
  init_display();
  choose_screen_mode('v', false);
  set_window(0, 0, 0, 480 * FIX_ONE, 640 * FIX_ONE, 0, SIDE * FIX_ONE);
  done = true;
  return true;
}

void BM_DisplayWholePicture(benchmark::State& state) {
  if (!set_up_screen()) return state.SkipWithError("no pool file");
  const NodeRef h = make_picture();
  for (auto _ : state) {
    set_last_shown_stamp(h, 0);  // forgotten: blank and paint everything
    paint_picture_in_window(0);
  }
  free_picture(h);
}
BENCHMARK(BM_DisplayWholePicture)->Unit(benchmark::kMicrosecond);

void BM_RedisplayAfterOneRowChanged(benchmark::State& state) {
  if (!set_up_screen()) return state.SkipWithError("no pool file");
  const NodeRef h = make_picture();
  paint_picture_in_window(0);
  RowWalk row = first_row_of(h);
  while (row.number != SIDE - 240) next_row_of(row);  // a row in the middle of the window
  for (auto _ : state) {
    set_unsorted_edges(row.row, UNSORTED_EMPTY);  // what any change of the row leaves
    paint_picture_in_window(0);
  }
  free_picture(h);
}
BENCHMARK(BM_RedisplayAfterOneRowChanged)->Unit(benchmark::kMicrosecond);

void BM_WriteScreenPng(benchmark::State& state) {
  if (!set_up_screen()) return state.SkipWithError("no pool file");
  const NodeRef h = make_picture();
  paint_picture_in_window(0);
  const std::string path = screen_png_name();
  for (auto _ : state) write_screen_png(path);
  std::remove(path.c_str());
  free_picture(h);
}
BENCHMARK(BM_WriteScreenPng)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

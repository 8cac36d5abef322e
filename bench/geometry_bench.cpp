// The geometry of paths and pens: intersection searches between random cubic paths (each
// iteration a batch of 100,000 searches), and strokes of random curved paths with round pens
// (each iteration 10,000 strokes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "geometry/path_queries.h"
#include "geometry/pen_sweep.h"
#include "geometry/pens.h"
#include "memory/node_alloc.h"

namespace {

using namespace zv;

void fresh_memory() {
  init_word_memory();
  init_memory_from_nothing();
  init_path_queries();
}

// An open path of `segments` cubics with random explicit control points in a 100 x 100 box.
NodeRef random_path(std::mt19937& rng, int segments) {
  std::uniform_int_distribution<int32_t> coord(0, 100 * 65536);
  NodeRef first = NULL_REF, last = NULL_REF;
  for (int k = 0; k <= segments; ++k) {
    const NodeRef p = new_knot(coord(rng), coord(rng));
    set_left_kind(p, k == 0 ? SIDE_ENDPOINT : SIDE_EXPLICIT);
    set_right_kind(p, k == segments ? SIDE_ENDPOINT : SIDE_EXPLICIT);
    set_left_x(p, coord(rng));
    set_left_y(p, coord(rng));
    set_right_x(p, coord(rng));
    set_right_y(p, coord(rng));
    if (first == NULL_REF) first = p; else set_knot_next(last, p);
    last = p;
  }
  set_knot_next(last, first);
  return first;
}

// 100,000 searches between pairs of random two-segment paths (most of them cross somewhere;
// the counter says how many met).
void BM_IntersectionSearches(benchmark::State& state) {
  constexpr int SEARCHES = 100000, POOL = 1000;
  fresh_memory();
  std::mt19937 rng(11);
  std::vector<NodeRef> paths;
  for (int k = 0; k < POOL; ++k) paths.push_back(random_path(rng, 2));
  int64_t met = 0;
  for (auto _ : state) {
    met = 0;
    for (int k = 0; k < SEARCHES; ++k) {
      const TimePair m = meeting_times(paths[k % POOL], paths[(k * 7 + 1) % POOL]);
      met += m.t >= 0;
    }
    benchmark::DoNotOptimize(met);
  }
  state.SetItemsProcessed(state.iterations() * SEARCHES);
  state.counters["met"] = static_cast<double>(met);
}
BENCHMARK(BM_IntersectionSearches)->Unit(benchmark::kMillisecond);

// The knots of an open path of two random cubics in a 200 x 200 box, doubled back on itself as
// a stroke is (out along the path and back along its reversal).
NodeRef random_stroke(std::mt19937& rng) {
  std::uniform_real_distribution<double> coord(0, 200);
  auto fx = [&] { return static_cast<Fix16>(coord(rng) * 65536); };
  Fix16 pts[7][2];
  for (auto& p : pts) {
    p[0] = fx();
    p[1] = fx();
  }
  // out along 0-1-2-3 and 3-4-5-6, back along 6-5-4-3 and 3-2-1-0: four knots
  const int point[4] = {0, 3, 6, 3}, right[4] = {1, 4, 5, 2}, left[4] = {1, 2, 5, 4};
  NodeRef first = NULL_REF, last = NULL_REF;
  for (int k = 0; k < 4; ++k) {
    const NodeRef p = new_knot(pts[point[k]][0], pts[point[k]][1]);
    set_left_kind(p, SIDE_EXPLICIT);
    set_right_kind(p, SIDE_EXPLICIT);
    set_right_x(p, pts[right[k]][0]);
    set_right_y(p, pts[right[k]][1]);
    set_left_x(p, pts[left[k]][0]);
    set_left_y(p, pts[left[k]][1]);
    if (first == NULL_REF) first = p; else set_knot_next(last, p);
    last = p;
  }
  set_knot_next(last, first);
  return first;
}

// 10,000 curved strokes with a round pen of the given diameter, 100 to a picture.
void BM_StrokeRoundPen(benchmark::State& state) {
  constexpr int STROKES = 10000;
  fresh_memory();
  init_pens();
  init_pen_locations();
  init_octants();
  init_fill_contour();
  init_edge_struct();
  init_pen_sweep();
  const NodeRef e = ellipse_polygon(static_cast<Fix16>(state.range(0) * 65536),
                                    static_cast<Fix16>(state.range(0) * 65536), 0);
  const NodeRef pen = build_pen(e);
  free_path(e);
  std::mt19937 rng(5);
  for (auto _ : state) {
    NodeRef pic = NULL_REF;
    for (int k = 0; k < STROKES; ++k) {
      if (k % 100 == 0) {
        if (pic != NULL_REF) free_picture(pic);
        pic = new_picture();
      }
      set_cycle_options(pen, PATH_KIND_DOUBLE, false);
      const NodeRef h = build_octant_cycle(random_stroke(rng), pen_max_coord(pen), 0);
      set_current_picture(pic, 1);
      fill_pen_sweep(h);
    }
    free_picture(pic);
  }
  state.SetItemsProcessed(state.iterations() * STROKES);
}
BENCHMARK(BM_StrokeRoundPen)->Arg(5)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

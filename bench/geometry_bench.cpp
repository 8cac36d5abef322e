// The geometry of paths and pens: intersection searches between random cubic paths (each
// iteration is a batch of 100,000 searches).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "geometry/path_choices.h"
#include "geometry/path_queries.h"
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

}  // namespace

BENCHMARK_MAIN();

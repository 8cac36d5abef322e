// Whole-picture operations on a large picture: the total weight, a cull of a copy, the merge of
// two copies, and what the copies alone cost.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/internal_table.h"
#include "geometry/contour_shapes.h"
#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "geometry/picture_ops.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"

namespace {

using namespace zv;

using FixOutline = std::vector<Fix16>;
using test::fix_words;
using test::path_from_fix_words;

void set_up() {
  static bool done = false;
  if (done) return;
  init_word_memory();
  init_memory_from_nothing();
  init_internal_table();
  init_edge_struct();
  init_octants();
  init_fill_contour();
  done = true;
}

// ---- large pictures ---------------------------------------------------------------------------

// A picture of 20 overlapping blobs of radius 200..900 (a total weight of about 10 million,
// some 30000 edge entries in 1231 rows; three of them fit the word memory easily), sorted.
NodeRef large_picture() {
  set_up();
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> r(200, 900);
  const NodeRef h = new_picture();
  set_current_picture(h, 1);
  for (int i = 0; i < 20; ++i) {
    const FixOutline f = fix_words(test::random_blob(rng, 0, 0, r(rng), 7));
    fill_octant_cycle(build_octant_cycle(path_from_fix_words(f), 0, 0));
  }
  sort_all_rows(h);
  return h;
}

void BM_PictureWeightSum(benchmark::State& state) {
  const NodeRef h = large_picture();
  int64_t entries = 0;
  for (NodeRef r = first_row(h); r != h; r = row_up(r))
    for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e)) ++entries;
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["rows"] = row_max(h) - row_min(h) + 1;
  state.counters["weight"] = static_cast<double>(picture_weight(h));
  for (auto _ : state) benchmark::DoNotOptimize(picture_weight(h));
  free_picture(h);
}
BENCHMARK(BM_PictureWeightSum)->Unit(benchmark::kMicrosecond);

void BM_CullCopy(benchmark::State& state) {
  const NodeRef h = large_picture();
  for (auto _ : state) {
    const NodeRef c = copy_picture(h);
    set_current_picture(c, 1);
    cull_picture(2, 1000, 0, 1);
    free_picture(c);
  }
  free_picture(h);
}
BENCHMARK(BM_CullCopy)->Unit(benchmark::kMicrosecond);

void BM_MergeCopy(benchmark::State& state) {
  const NodeRef h = large_picture();
  for (auto _ : state) {
    const NodeRef a = copy_picture(h), b = copy_picture(h);
    set_current_picture(a, 1);
    merge_pictures(b);
    free_picture(b);
    free_picture(a);
  }
  free_picture(h);
}
BENCHMARK(BM_MergeCopy)->Unit(benchmark::kMicrosecond);

void BM_CopyOnly(benchmark::State& state) {  // what the two benchmarks above spend on copies
  const NodeRef h = large_picture();
  for (auto _ : state) free_picture(copy_picture(h));
  free_picture(h);
}
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The load of a memory image in the process, and the structural check alone, for the image
// named by the environment variable ZV_IMAGE (bench/image_bench.sh passes the 1000-definition
// base). Without ZV_IMAGE both benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "input/symbols.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "output/image_check.h"
#include "output/memory_image.h"
#include "shell/run_cycle.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace {

using namespace zv;

// A normal run's state before its image, then the image loaded; false when it cannot be.
bool load_image(const char* path) {
  init_word_memory();
  init_node_alloc();
  RecordFile r{"", nullptr, 8, {}, true, {}, {}};
  set_file_name(path);
  if (!open_words_in(r)) return false;
  const bool ok = load_memory_image(r);
  close_record_file(r);
  return ok;
}

const char* image_path(benchmark::State& state) {
  const char* path = std::getenv("ZV_IMAGE");
  if (!path) state.SkipWithError("ZV_IMAGE names no image");
  return path;
}

void start_process_state() {
  init_run_cycle();
  init_string_pool(POOL_DEFAULT);
  init_printer();
  init_line_input();
  init_error_report();
}

void BM_LoadImage(benchmark::State& state) {
  const char* path = image_path(state);
  if (!path) return;
  start_process_state();
  for (auto _ : state)
    if (!load_image(path)) state.SkipWithError("the image does not load");
}
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond);

// The check over the image as it lies in memory after a load.
void BM_CheckImageStructures(benchmark::State& state) {
  const char* path = image_path(state);
  if (!path) return;
  start_process_state();
  if (!load_image(path)) {
    state.SkipWithError("the image does not load");
    return;
  }
  const NodeAllocState& a = g_node_alloc;
  const ImageView view{word_memory_data(), a.low_top, a.free_ring_start,
                       word_memory_data() + a.high_bottom, a.high_bottom, a.word_free_list,
                       g_symbols.meanings, g_pool.string_count};
  for (auto _ : state)
    if (!check_image_structures(view)) state.SkipWithError("the check refuses the image");
}
BENCHMARK(BM_CheckImageStructures)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

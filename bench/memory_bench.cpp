// Node allocation in the patterns the interpreter uses (2-, 3- and 7-word nodes, token cells)
// and the throughput of the word accessors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "memory/node_alloc.h"

namespace {

using namespace zv;

void fresh_memory() {
  init_word_memory();
  init_memory_from_nothing();
}

// Allocate a batch of equal nodes, then release them in the order given by the second
// argument: 0 last-in-first-out (expression temporaries), 1 first-in-first-out, 2 shuffled.
void BM_NodeBatch(benchmark::State& state) {
  const int32_t s = static_cast<int32_t>(state.range(0));
  const int order = static_cast<int>(state.range(1));
  constexpr int BATCH = 256;
  fresh_memory();
  std::vector<NodeRef> nodes(BATCH);
  std::vector<int> perm(BATCH);
  for (int i = 0; i < BATCH; ++i) perm[i] = order == 0 ? BATCH - 1 - i : i;
  if (order == 2) std::shuffle(perm.begin(), perm.end(), std::mt19937(7));
  for (auto _ : state) {
    for (int i = 0; i < BATCH; ++i) nodes[i] = alloc_node(s);
    for (int i = 0; i < BATCH; ++i) release_node(nodes[perm[i]], s);
  }
  state.SetItemsProcessed(state.iterations() * BATCH);
  state.counters["low_top"] = g_node_alloc.low_top;
}
BENCHMARK(BM_NodeBatch)->ArgsProduct({{2, 3, 7}, {0, 1, 2}});

// A working set of mixed sizes with random replacement, as in path and value building.
void BM_MixedWorkingSet(benchmark::State& state) {
  const int live_count = static_cast<int>(state.range(0));
  const int32_t sizes[] = {2, 2, 3, 3, 4, 6, 7, 7, 10};
  fresh_memory();
  std::mt19937 rng(11);
  std::vector<std::pair<NodeRef, int32_t>> live;
  for (int i = 0; i < live_count; ++i) {
    const int32_t s = sizes[rng() % 9];
    live.emplace_back(alloc_node(s), s);
  }
  std::vector<uint32_t> picks(4096);
  for (uint32_t& k : picks) k = static_cast<uint32_t>(rng());
  size_t n = 0;
  for (auto _ : state) {
    const uint32_t k = picks[n++ & 4095];
    auto& slot = live[k % static_cast<uint32_t>(live_count)];
    release_node(slot.first, slot.second);
    slot.second = sizes[(k >> 16) % 9];
    slot.first = alloc_node(slot.second);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["low_top"] = g_node_alloc.low_top;
}
BENCHMARK(BM_MixedWorkingSet)->Arg(100)->Arg(10000);

// The interpreter's own mix, as a demo font weight makes it: about 140000 requests, three in
// four of 2 words, the rest of 4 and 7 (and a few of 3), in bursts of one to six nodes that go
// back in a burst too, the latest first or in the order they came (a list), over a working set
// of older nodes that leaves holes. (In the font, seven requests in ten are cut from the first
// ring block directly; the others merge the blocks just released, three on average.) The
// argument picks the allocator: 0 the one in use, 1 its loop form (every link read back).
void BM_InterpreterMix(benchmark::State& state) {
  const bool plain = state.range(0) == 1;
  const int32_t sizes[] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 4, 4, 7, 7};
  fresh_memory();
  std::mt19937 rng(5);
  std::vector<std::pair<NodeRef, int32_t>> older;
  for (int i = 0; i < 300; ++i) {
    const int32_t s = sizes[rng() % std::size(sizes)];
    older.emplace_back(alloc_node(s), s);
  }
  for (size_t i = 0; i < older.size(); i += 3) release_node(older[i].first, older[i].second);
  struct Burst {
    int32_t size;
    int count;
    bool in_order;  // released in the order allocated (a list) rather than the latest first
  };
  std::vector<Burst> bursts(4096);
  for (Burst& b : bursts)
    b = {sizes[rng() % std::size(sizes)], 1 + static_cast<int>(rng() % 6), rng() % 2 == 0};
  NodeRef nodes[6];
  size_t n = 0;
  for (auto _ : state) {
    const Burst& b = bursts[n++ & 4095];
    for (int i = 0; i < b.count; ++i)
      nodes[i] = plain ? loop_form::alloc_node(b.size) : alloc_node(b.size);
    for (int i = 0; i < b.count; ++i) release_node(nodes[b.in_order ? i : b.count - 1 - i], b.size);
  }
  state.SetItemsProcessed(state.iterations() * 7);  // two calls for each of 3.5 nodes a burst
  state.counters["low_top"] = g_node_alloc.low_top;
}
BENCHMARK(BM_InterpreterMix)->Arg(0)->Arg(1);

// Token lists: build a list of one-word cells, then give it back in one step.
void BM_TokenList(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  fresh_memory();
  for (auto _ : state) {
    NodeRef head = NULL_REF;
    for (int i = 0; i < length; ++i) {
      const NodeRef p = alloc_word();
      write_first_half(p, head);
      write_second_half(p, i);
      head = p;
    }
    release_word_list(head);
  }
  state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_TokenList)->Arg(8)->Arg(200);

// Accessors: a sweep over a 64K-word range reading both halves and the type byte.
void BM_AccessorRead(benchmark::State& state) {
  fresh_memory();
  constexpr NodeRef BASE = 1000;
  constexpr int32_t SPAN = 65536;
  for (NodeRef p = BASE; p < BASE + SPAN; ++p) write_word(p, MemWord{p, p * 3});
  for (auto _ : state) {
    int64_t sum = 0;
    for (NodeRef p = BASE; p < BASE + SPAN; ++p)
      sum += read_first_half(p) + read_second_half(p) + read_type_byte(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * SPAN * 3);
}
BENCHMARK(BM_AccessorRead);

// Accessors: byte writes and reference-count updates over the same range.
void BM_AccessorWrite(benchmark::State& state) {
  fresh_memory();
  constexpr NodeRef BASE = 1000;
  constexpr int32_t SPAN = 65536;
  for (auto _ : state) {
    for (NodeRef p = BASE; p < BASE + SPAN; ++p) {
      write_type_byte(p, static_cast<uint8_t>(p));
      write_name_kind_byte(p, 7);
      increment_second_half(p);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * SPAN * 3);
}
BENCHMARK(BM_AccessorWrite);

// Following a linked list through first_half: the pattern of every list walk.
void BM_ListWalk(benchmark::State& state) {
  fresh_memory();
  constexpr int LENGTH = 10000;
  NodeRef head = NULL_REF;
  for (int i = 0; i < LENGTH; ++i) {
    const NodeRef p = alloc_node(2);
    write_first_half(p, head);
    write_second_half(p, i);
    head = p;
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (NodeRef p = head; p != NULL_REF; p = read_first_half(p)) sum += read_second_half(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * LENGTH);
}
BENCHMARK(BM_ListWalk);

}  // namespace

BENCHMARK_MAIN();

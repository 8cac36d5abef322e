// Arithmetic primitives: the 64-bit forms the interpreter calls against the loop forms, and
// the elementary functions. Each iteration runs one call on operands drawn beforehand from a
// table of 4096 values of mixed sizes, so the figures are per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "arith/elementary.h"
#include "arith/fixed_point.h"

namespace {

using namespace zv;

constexpr size_t N = 4096;

struct Operands {
  std::vector<int32_t> a, b, c, d;
};

// Magnitudes of every bit length below `bits`, both signs; divisors are never zero.
const Operands& operands(int bits) {
  static Operands by_bits[32];
  Operands& o = by_bits[bits];
  if (o.a.empty()) {
    std::mt19937_64 gen(static_cast<uint64_t>(bits));
    auto draw = [&gen, bits]() {
      const uint64_t r = gen();
      const int b = 1 + static_cast<int>(r % static_cast<uint64_t>(bits));
      const auto m = static_cast<int32_t>((static_cast<uint32_t>(r >> 33) >> (31 - b)) | 1);
      return (r >> 8) & 1 ? -m : m;
    };
    for (size_t i = 0; i < N; ++i) {
      o.a.push_back(draw());
      o.b.push_back(draw());
      o.c.push_back(draw());
      o.d.push_back(draw());
    }
  }
  return o;
}

template <int32_t (*F)(int32_t, int32_t)>
void binary(benchmark::State& state) {
  const Operands& o = operands(static_cast<int>(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(o.a[i], o.b[i]));
    i = (i + 1) & (N - 1);
  }
}

template <int (*F)(int32_t, int32_t, int32_t, int32_t)>
void quaternary(benchmark::State& state) {
  const Operands& o = operands(31);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(o.a[i], o.b[i], o.c[i], o.d[i]));
    i = (i + 1) & (N - 1);
  }
}

template <int32_t (*F)(int32_t)>
void unary(benchmark::State& state) {
  const Operands& o = operands(31);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(F(o.a[i]));
    i = (i + 1) & (N - 1);
  }
}

int32_t positive_sqrt(int32_t x) { return square_root(x & FIX_MAX); }
int32_t positive_log(int32_t x) { return fix_log((x & FIX_MAX) | 1); }
int32_t exp_in_range(int32_t x) { return fix_exp(x % 174436200); }
int32_t sin_cos_cos(int32_t z) { return sin_cos(z).cosine; }
int32_t ordered_diff(int32_t a, int32_t b) {  // |a| >= |b|, so never the domain error
  return (a < 0 ? -a : a) >= (b < 0 ? -b : b) ? hypot_diff(a, b) : hypot_diff(b, a);
}
int32_t uniform(int32_t x) { return uniform_deviate(x); }
int32_t normal(int32_t) { return normal_deviate(); }

// Operand sizes: 31 bits (every size, many overflows) and 24 bits (typical geometry values).
#define ZV_PAIR_BENCH(name, wide, loop)                                         \
  BENCHMARK(binary<wide>)->Name(name "/wide")->Arg(31)->Arg(24);                \
  BENCHMARK(binary<loop>)->Name(name "/loop")->Arg(31)->Arg(24)

ZV_PAIR_BENCH("frac_mul", frac_mul, loop_form::frac_mul);
ZV_PAIR_BENCH("scaled_mul", scaled_mul, loop_form::scaled_mul);
ZV_PAIR_BENCH("frac_div", frac_div, loop_form::frac_div);
ZV_PAIR_BENCH("scaled_div", scaled_div, loop_form::scaled_div);
BENCHMARK(quaternary<compare_products>)->Name("compare_products/wide");
BENCHMARK(quaternary<loop_form::compare_products>)->Name("compare_products/loop");
BENCHMARK(binary<checked_add>)->Name("checked_add")->Arg(31);

BENCHMARK(unary<positive_sqrt>)->Name("square_root");
BENCHMARK(binary<hypot_sum>)->Name("hypot_sum")->Arg(31)->Arg(24);
BENCHMARK(binary<ordered_diff>)->Name("hypot_diff")->Arg(24);
BENCHMARK(unary<positive_log>)->Name("fix_log");
BENCHMARK(unary<exp_in_range>)->Name("fix_exp");
BENCHMARK(binary<vector_angle>)->Name("vector_angle")->Arg(31)->Arg(24);
BENCHMARK(unary<sin_cos_cos>)->Name("sin_cos");
BENCHMARK(unary<uniform>)->Name("uniform_deviate");
BENCHMARK(unary<normal>)->Name("normal_deviate");

}  // namespace

int main(int argc, char** argv) {
  zv::init_arith();  // an unseeded pool is all zeros, on which normal_deviate never ends
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

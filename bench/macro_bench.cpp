// Macro expansion throughput: the expanding tokenizer on generated lines of macro calls
// (undelimited text arguments, delimited suffix arguments, calls nested three deep), on loop
// passes (a progression whose body calls a macro) and on reading definitions. Each iteration
// feeds one terminal line and reads its expanded tokens to the end marker; the figure to look
// at is the expanded tokens per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "shell/job_stages.h"

namespace {

using namespace zv;

// The interpreter set up by bench_support.h with every language module, and "(" and ")" as
// delimiters.
bool set_up_interpreter() {
  if (!bench::set_up_interpreter(init_job_tables)) return false;
  SymRef open = lookup_name("("), close = lookup_name(")");
  set_sym_cmd(open, CMD_OPEN_DELIM);
  set_sym_mod(open, close);
  set_sym_cmd(close, CMD_CLOSE_DELIM);
  set_sym_mod(close, open);
  return true;
}

void define(const char* text) {
  bench::feed(text);
  get_next_token();
  define_statement();
}

// Reads expanded tokens up to the symbol `stop`; returns how many there were.
int64_t expand_to(SymRef stop) {
  int64_t n = 0;
  for (get_expanded_token(); g_tokenizer.token_sym != stop; get_expanded_token()) ++n;
  return n;
}

void set_up_macros() {
  static bool done = false;
  if (done) return;
  if (!set_up_interpreter()) std::abort();
  define("macro t text x = a x b x c endmacro ;");
  define("macro s(suffix p, q) = p.q [ q ] endmacro ;");
  define("macro inner(text x) = < x > endmacro ;");
  define("macro middle(text x) = inner(x) inner(x) endmacro ;");
  define("macro outer(text x) = middle(x) middle(x) endmacro ;");
  define("macro body = u v w endmacro ;");
  done = true;
}

void run_line(benchmark::State& state, const std::string& line) {
  set_up_macros();
  const SymRef stop = lookup_name("stop");
  const std::string text = line + " stop";
  int64_t tokens = 0;
  for (auto _ : state) {
    bench::feed(text);
    tokens += expand_to(stop);
  }
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens),
                                                  benchmark::Counter::kIsRate);
}

std::string repeated(const char* call, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += call;
  return out;
}

void BM_TextArgumentCalls(benchmark::State& state) {
  run_line(state, repeated("t p q r ; ", 30));
}
BENCHMARK(BM_TextArgumentCalls);

void BM_SuffixArgumentCalls(benchmark::State& state) {
  run_line(state, repeated("s(a b, c) ", 30));
}
BENCHMARK(BM_SuffixArgumentCalls);

void BM_NestedCalls(benchmark::State& state) {
  run_line(state, repeated("outer(k l m) ", 20));
}
BENCHMARK(BM_NestedCalls);

void BM_LoopPasses(benchmark::State& state) {
  run_line(state, "for i = 1 step 1 until 200 : body i endfor");
}
BENCHMARK(BM_LoopPasses);

void BM_ReadDefinitions(benchmark::State& state) {
  set_up_macros();
  int64_t defs = 0;
  for (auto _ : state) {
    define("macro d(expr a, b)(suffix s) text t = if a > b : s t else : t s endif endmacro ;");
    ++defs;
  }
  state.counters["defs/s"] = benchmark::Counter(static_cast<double>(defs),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadDefinitions);

}  // namespace

BENCHMARK_MAIN();

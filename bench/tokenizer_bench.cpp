// The tokenizer on a large generated source file: symbols of a few hundred names, numbers with
// fractions, strings, comments and punctuation, read line by line through a file level until
// the file ends, as the interpreter reads a long program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "expr/values.h"
#include "input/input_display.h"
#include "input/symbols.h"

namespace {

using namespace zv;

// The interpreter set up by bench_support.h with the state of the modules the tokenizer
// reaches (messages and values).
bool set_up_interpreter() {
  return bench::set_up_interpreter([] {
    init_input_display();
    init_values();
  });
}

// A name made of letters only (digits would end it): "p", "qab", ...
std::string name_for(int k) {
  std::string n(1, static_cast<char>('p' + k % 8));
  for (k /= 8; k > 0; k /= 26) n += static_cast<char>('a' + k % 26);
  return n;
}

// A program of `lines` lines over a vocabulary of about 400 names.
std::string generate_source(int lines) {
  std::string text;
  char line[240];
  for (int i = 0; i < lines; ++i) {
    const std::string a = name_for(i % 397), b = name_for((i * 7) % 389);
    const std::string c = name_for((i * 13) % 401);
    const int k = (i * 31) % 1000;
    switch (i % 4) {
      case 0:
        std::snprintf(line, sizeof line,
                      "%s := (%d.%d, %s) shifted (3.14159, -2) scaled 1.5; %% point %d\n",
                      a.c_str(), k, i % 10, b.c_str(), i);
        break;
      case 1:
        std::snprintf(line, sizeof line, "if known %s: message \"label number %d\"; endif\n",
                      c.c_str(), i);
        break;
      case 2:
        std::snprintf(line, sizeof line, "%s_path := %s{curl 1}..tension at_least 1.2..%s..cycle;\n",
                      a.c_str(), b.c_str(), c.c_str());
        break;
      default:
        std::snprintf(line, sizeof line, "%s[%d]r := .5[%s,%s] + 0.000123 * %s <= %d; ;\n",
                      a.c_str(), k, b.c_str(), c.c_str(), a.c_str(), k);
        break;
    }
    text += line;
  }
  return text;
}

// Reads the whole file f as one source file (its level closes it at the end); returns the
// number of tokens.
int64_t read_all_tokens(FILE* f, SymRef sentinel) {
  std::rewind(f);
  // the terminal line holds the sentinel
  g_input_stack.cur.read_pos = g_input_stack.cur.level_start;
  begin_file_level();
  InputLevel& c = g_input_stack.cur;
  g_input_stack.text_files[c.level_kind] = f;
  c.level_name = S_INPUT_DEFAULT_JOB_NAME;  // any name above 2 marks a file
  read_text_line(f);
  confirm_line();
  g_line.line_buffer[c.line_limit] = '%';
  g_line.line_start = c.line_limit + 1;
  c.read_pos = c.level_start;
  g_input_stack.line_number = 1;
  int64_t n = 0;
  for (get_next_token(); g_tokenizer.token_sym != sentinel; get_next_token()) {
    if (g_tokenizer.token_sym == 0 && g_tokenizer.token_cmd == CMD_STRING_CONST)
      release_string_ref(g_tokenizer.token_mod);
    ++n;
  }
  g_file_names.open_file_marks = 0;
  return n;
}

void BM_TokenizeSourceFile(benchmark::State& state) {
  if (!set_up_interpreter()) {
    state.SkipWithError("the pool file was not found");
    return;
  }
  const std::string text = generate_source(static_cast<int>(state.range(0)));
  const SymRef sentinel = lookup_name("end_of_benchmark");
  bench::feed("end_of_benchmark");
  int64_t tokens = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FILE* f = std::tmpfile();
    if (f == nullptr) {
      state.SkipWithError("no temporary file");
      return;
    }
    std::fwrite(text.data(), 1, text.size(), f);
    state.ResumeTiming();
    tokens = read_all_tokens(f, sentinel);
    benchmark::DoNotOptimize(tokens);
  }
  state.SetItemsProcessed(state.iterations() * tokens);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["symbols"] = g_symbols.symbol_count;
}
BENCHMARK(BM_TokenizeSourceFile)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

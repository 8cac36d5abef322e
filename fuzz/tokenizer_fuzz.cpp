// The tokenizer on arbitrary lines: the bytes, split at line ends, are fed one line at a time to
// the terminal level of an initialisation run's tables, and every token of each line is read
// without expansion. Errors (invalid characters, unfinished strings, huge numbers) are reported
// in batch mode; the end of the job (100 errors, the closed terminal) ends the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "expr/values.h"
#include "fuzz_support.h"
#include "input/input_display.h"

namespace {

using namespace zv;

// The tables of an initialisation run, as the tokenizer benchmark sets them up.
void start_tables() {
  if (!bench::set_up_interpreter([] {
        init_input_display();
        init_values();
      }))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::fuzz::enter_scratch_directory();
  start_tables();
  try {
    size_t from = 0;
    while (from < size) {
      size_t to = from;
      while (to < size && data[to] != '\n') ++to;
      int32_t n = static_cast<int32_t>(to - from);
      if (n > LINE_BUFFER_SIZE / 2) n = LINE_BUFFER_SIZE / 2;  // the reader's own limit is tested elsewhere
      bench::feed(std::string(reinterpret_cast<const char*>(data + from), static_cast<size_t>(n)));
      for (int k = 0; k < 4 * LINE_BUFFER_SIZE; ++k) {
        const InputLevel& c = g_input_stack.cur;
        if (is_file_kind(c.level_kind) && c.read_pos >= c.line_limit) break;
        get_next_token();
        if (g_tokenizer.token_cmd == CMD_STRING_CONST) release_string_ref(g_tokenizer.token_mod);
      }
      from = to + 1;
    }
  } catch (const TerminateJob&) {
  } catch (const AbandonRun&) {
  }
  return 0;
}

// The tokenizer on arbitrary lines: the bytes, split at line ends, are fed one line at a time to
// the terminal level of an initialisation run's tables, and every token of each line is read
// without expansion. Errors (invalid characters, unfinished strings, huge numbers) are reported
// in batch mode; the end of the job (100 errors, the closed terminal) ends the input.
#include <cstdint>
#include <cstring>

#include "arith/elementary.h"
#include "base/error_report.h"
#include "base/internal_table.h"
#include "expr/values.h"
#include "fuzz_support.h"
#include "input/file_names.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace {

using namespace zv;

void start_tables() {
  init_run_cycle();
  init_string_pool(POOL_DEFAULT);
  set_image_ident(0);
  init_printer();
  init_line_input();
  init_error_report();
  clear_run_status();
  init_arith();
  init_internal_table();
  if (!read_pool_file()) std::abort();
  init_input_display();
  init_values();
  init_ini_tables();
  init_input_stack();
  init_tokenizer();
  init_file_names();
  register_primitives();
  g_file_names.job_stem = S_INPUT_DEFAULT_JOB_NAME;
  g_file_names.log_opened = true;  // no transcript file
  g_error.interaction_mode = INTERACT_BATCH;
  set_selector(OUT_NONE);
}

// The terminal level's line becomes text[0 .. n - 1], ended by the end-of-line mark.
void feed(const uint8_t* text, int32_t n) {
  std::memcpy(g_line.line_buffer + 1, text, static_cast<size_t>(n));
  InputLevel& c = g_input_stack.cur;
  c.level_start = 1;
  c.read_pos = 1;
  c.line_limit = 1 + n;
  g_line.line_buffer[c.line_limit] = '%';
  g_line.line_start = c.line_limit + 1;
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
      feed(data + from, n);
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

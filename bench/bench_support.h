// Set-up shared by the benchmarks that drive the tokenizer in-process: the tables of an
// initialisation run with every primitive, in batch mode with no output and a transcript
// marked open without a file, and feed(), which puts a text on the terminal line. Included by
// tokenizer_bench.cpp and macro_bench.cpp; relies on the module init functions only.
#pragma once
#include <cstring>
#include <string>

#include "base/internal_table.h"
#include "input/file_names.h"
#include "input/input_stack.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "shell/options.h"
#include "shell/run_cycle.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv::bench {

// Run-wide defaults, the pool file, the language modules' state (init_module_state, called
// before the tables are made from nothing) and the input side. False when the pool file is
// missing.
inline bool set_up_interpreter(void (*init_module_state)()) {
  init_run_cycle();
  init_options();
  g_options.pool_capacity = POOL_MAX;
  init_string_pool(POOL_MAX);
  init_printer();
  init_line_input();
  init_error_report();
  clear_run_status();
  init_internal_table();
  if (!read_pool_file()) return false;
  init_module_state();
  init_ini_tables();
  init_input_stack();
  init_tokenizer();
  init_file_names();
  register_primitives();
  g_file_names.job_stem = S_INPUT_DEFAULT_JOB_NAME;
  g_file_names.log_opened = true;
  g_error.interaction_mode = INTERACT_BATCH;
  g_print.selector = OUT_NONE;
  return true;
}

// The terminal line becomes text (followed by the end-of-line "%").
inline void feed(const std::string& text) {
  const int32_t n = static_cast<int32_t>(text.size());
  std::memcpy(g_line.line_buffer + 1, text.data(), text.size());
  InputLevel& c = g_input_stack.cur;
  c.level_start = 1;
  c.read_pos = 1;
  c.line_limit = 1 + n;
  g_line.line_buffer[c.line_limit] = '%';
  g_line.line_start = c.line_limit + 1;
}

}  // namespace zv::bench

// A fresh initialisation-run state for the input tests: the pool file, WordMemory from nothing,
// every primitive registered, an empty input stack, batch mode with no output and a job name
// and a transcript marked open without a file (so that none is created). feed() makes a text the terminal level's current line.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "expr/values.h"
#include "input/file_names.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "pool_strings.h"
#include "test_support.h"
#include "text/error_report.h"

namespace zv::test {

class InputTest : public ::testing::Test {
 public:
  void SetUp() override {
    reset_runtime();
    init_input_display();
    init_values();
    init_ini_tables();
    init_input_stack();
    init_tokenizer();
    init_file_names();
    register_primitives();
    g_file_names.job_stem = S_INPUT_DEFAULT_JOB_NAME;
    g_file_names.log_opened = true;  // no transcript file: its output goes nowhere
    g_error.interaction_mode = INTERACT_BATCH;
    g_print.selector = OUT_NONE;
  }

  // The terminal level's line becomes text (followed by the end-of-line "%").
  static void feed(const char* text) {
    int32_t n = static_cast<int32_t>(std::strlen(text));
    std::memcpy(g_line.line_buffer + 1, text, static_cast<size_t>(n));
    InputLevel& c = g_input_stack.cur;
    c.level_start = 1;
    c.read_pos = 1;
    c.line_limit = 1 + n;
    g_line.line_buffer[c.line_limit] = '%';
    g_line.line_start = c.line_limit + 1;
  }

  // The symbol of a name, looked up without disturbing the current line.
  static SymRef sym(const char* name) { return lookup_name(name); }
};

}  // namespace zv::test

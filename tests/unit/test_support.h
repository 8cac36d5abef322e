// Shared set-up for unit tests: the run-wide defaults of a start-up, an empty pool holding the
// single-character strings, the printer and the line buffer, without reading any file.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "arith/elementary.h"
#include "base/internal_table.h"
#include "expr/linear_deps.h"
#include "expr/values.h"
#include "input/file_names.h"
#include "input/symbols.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "shell/options.h"
#include "shell/run_cycle.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv::test {

// A fresh directory under /tmp for a test that makes files: entered when made, left and removed
// with everything in it when destroyed. entered() is false when it could not be made.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    char here[4096];
    if (!getcwd(here, sizeof here) || !mkdtemp(pattern.data())) return;
    old_ = here;
    dir_ = pattern;
    entered_ = chdir(dir_.c_str()) == 0;
  }
  ~ScratchDirectory() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) std::abort();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  bool entered() const { return entered_; }

 private:
  std::string dir_, old_;
  bool entered_ = false;
};

// Run-wide defaults and an empty pool holding only the single-character strings.
inline void reset_runtime_bare(int32_t pool_capacity = POOL_DEFAULT) {
  init_run_cycle();
  init_options();
  g_options.pool_capacity = pool_capacity;
  static bool pool_made = false;
  if (!pool_made || g_pool.pool_capacity != pool_capacity) {
    init_string_pool(pool_capacity);
    pool_made = true;
  }
  set_image_ident(0);
  init_printer();
  init_line_input();
  init_error_report();
  clear_run_status();
  init_arith();
  init_internal_table();
  make_character_strings();
  // A named job with no transcript: error reports in tests print but open no file.
  g_file_names.job_stem = 'u';
}

// As a start-up of an initialisation run: the defaults and the generated pool file.
inline void reset_runtime(int32_t pool_capacity = POOL_DEFAULT) {
  reset_runtime_bare(pool_capacity);
  if (!read_pool_file()) std::abort();
}

// The bare run-time with memory, symbols, values and dependency lists built from nothing.
inline void reset_value_tables() {
  reset_runtime_bare();
  init_word_memory();
  init_memory_from_nothing();
  init_symbols();
  init_values();
  init_linear_deps();
}

// A one-letter tag and a number, as one token name ("#3", "E1").
inline std::string tagged(char tag, long n) {
  std::string s(1, tag);
  s += std::to_string(n);
  return s;
}

// Everything printed by f while the selector is OUT_NEW_STRING, as text.
template <class F>
std::string printed(F f) {
  int saved = g_print.selector;
  g_print.selector = OUT_NEW_STRING;
  int32_t from = g_pool.pool_used;
  f();
  std::string out(reinterpret_cast<const char*>(g_pool.pool_chars + from),
                  static_cast<size_t>(g_pool.pool_used - from));
  g_pool.pool_used = from;
  g_print.selector = saved;
  return out;
}

}  // namespace zv::test

// The fixture of the display tests: memory, symbols, primitives, the input stack and the values
// built from nothing, a capture of what a display prints on the transcript selector, and token
// lists made from names and numbers.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "expr/linear_deps.h"
#include "expr/values.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "test_support.h"

namespace zv::test {

// Everything f prints on the transcript selector, line ends included.
template <class F>
std::string logged(F f) {
  FILE* saved_log = g_print.log_file;
  int saved_selector = g_print.selector;
  FILE* tmp = std::tmpfile();
  g_print.log_file = tmp;
  g_print.selector = OUT_LOG;
  g_print.log_column = 0;
  f();
  g_print.selector = saved_selector;
  g_print.log_file = saved_log;
  std::string out;
  std::rewind(tmp);
  for (int c; (c = std::fgetc(tmp)) != EOF;) out += static_cast<char>(c);
  std::fclose(tmp);
  return out;
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_runtime();
    init_word_memory();
    init_memory_from_nothing();
    init_symbols();
    register_primitives();
    init_input_stack();
    init_tokenizer();
    init_values();
    init_value_locations();
    init_linear_deps();
    init_input_display();
  }

  // A token list from symbols (names) and numbers (Fix16 values), in order.
  struct Tok {
    const char* name;
    Fix16 value;
  };
  NodeRef list(std::vector<Tok> toks) {
    NodeRef head = NULL_REF, tail = NULL_REF;
    for (const Tok& t : toks) {
      NodeRef p = t.name ? new_symbol_token(lookup_name(t.name)) : make_numeric_token(t.value);
      if (tail == NULL_REF)
        head = p;
      else
        set_token_link(tail, p);
      tail = p;
    }
    return head;
  }
};

}  // namespace zv::test

#include "input/cond_loops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input_fixture.h"
#include "memory/node_alloc.h"
#include "text/error_report.h"
#include "text/string_pool.h"

namespace zv::test {
namespace {


class CondLoopsTest : public InputTest {
 public:
  void SetUp() override {
    InputTest::SetUp();
    init_cond_loops();
    for (const char* name : {"done", "never"}) sym(name);  // their names are strings made now
  }
};

// The expanded tokens up to the symbol "done": symbols by name, capsules and numbers by their
// value in units (as "#<value>").
std::vector<std::string> expanded_tokens() {
  std::vector<std::string> out;
  const SymRef done = lookup_name("done");
  for (get_expanded_token(); g_tokenizer.token_sym != done; get_expanded_token()) {
    const TokenizerState& t = g_tokenizer;
    if (t.token_sym != 0)
      out.push_back(string_text(sym_text(t.token_sym)));
    else if (t.token_cmd == CMD_VALUE_TOKEN)
      out.push_back(tagged('#', value_of(t.token_mod) / FIX_ONE));
    else
      out.push_back(tagged('#', t.token_mod / FIX_ONE));
  }
  return out;
}

using V = std::vector<std::string>;

TEST_F(CondLoopsTest, BranchesAndLoopsExpandAndGiveBackEveryNode) {
  struct Case {
    const char* text;
    V tokens;
  };
  const Case cases[] = {
      {"if true: b else: c endif if false: d elseif 1 < 2: e else: f endif done", {"b", "e"}},
      {"if false: if true: x else: y endif z \"str\" endif w done", {"w"}},
      {"for i = 1, , 2: a i endfor done", {"a", "#1", "a", "#2"}},
      {"for i = : never endfor done", {}},
      {"for i = 1 step 2 until 6: i endfor done", {"#1", "#3", "#5"}},
      {"for_suffixes s = p, q r, : < s > endfor done", {"<", "p", ">", "<", "q", "r", ">", "<", ">"}},
      {"forever: a exit_if true; b endfor done", {"a"}},
      {"for i = 1, 2: for j = 3, 4: j endfor endfor done", {"#3", "#4", "#3", "#4"}},
      {"for i = 1, 2, 3: exit_if i > 1; i endfor done", {"#1"}},
      // loops left early give back the values they did not use
      {"for s = \"aa\", \"bb\", \"cc\": exit_if true; endfor done", {}},
      {"for_suffixes s = p, q r, t: exit_if true; endfor done", {}},
      {"for i = 1 step 1 until 9: exit_if i = 2; i endfor done", {"#1"}},
  };
  for (const Case& c : cases) {
    const int32_t low = g_node_alloc.low_words_used, high = g_node_alloc.high_words_used;
    const int32_t strings = g_pool.string_count;
    feed(c.text);
    EXPECT_EQ(expanded_tokens(), c.tokens) << c.text;
    EXPECT_EQ(g_cond_loops.cond_top, NULL_REF) << c.text;
    EXPECT_EQ(g_cond_loops.loop_top, NULL_REF) << c.text;
    EXPECT_EQ(g_input_stack.param_top, 0) << c.text;
    EXPECT_EQ(g_node_alloc.low_words_used, low) << c.text;
    EXPECT_EQ(g_node_alloc.high_words_used, high) << c.text;
    EXPECT_EQ(g_pool.string_count, strings) << c.text;  // the skipped string is dropped
  }
  EXPECT_EQ(g_error.run_status, STATUS_CLEAN);
}

TEST_F(CondLoopsTest, AProgressionStopsWhereItsNextValueWouldOverflow) {
  // 32000 + 700 is still below the final value, 33400 no longer fits in Fix16.
  feed("for i = 8*4000 step 700 until 8*4095.99: i endfor done");
  EXPECT_EQ(expanded_tokens(), (V{"#32000", "#32700"}));
  EXPECT_EQ(g_cond_loops.loop_top, NULL_REF);
}

TEST_F(CondLoopsTest, ErrorsAreReportedAndRecovered) {
  struct Case {
    const char* text;
    V tokens;
  };
  const Case cases[] = {
      {"if true a endif done", {"a"}},                         // missing colon
      {"if false endif b done", {"b"}},                        // colon inserted before endif
      // elseif after else is extra: it is ignored and its condition read as text
      {"if false: else: c elseif true: d endif done", {"c", "true", ":", "d"}},
      {"endif else e done", {"e"}},                            // extra keywords, ignored
      {"endfor f done", {"f"}},                                // extra endfor
      {"exit_if true; g done", {"g"}},                         // no loop in progress
      {"for i = \"s\" step 1 until 1: i endfor done", {"#0", "#1"}},  // improper start
  };
  for (const Case& c : cases) {
    clear_run_status();
    feed(c.text);
    EXPECT_EQ(expanded_tokens(), c.tokens) << c.text;
    EXPECT_EQ(g_error.run_status, STATUS_ERROR) << c.text;
    EXPECT_EQ(g_cond_loops.cond_top, NULL_REF) << c.text;
    EXPECT_EQ(g_cond_loops.loop_top, NULL_REF) << c.text;
  }
}

}  // namespace
}  // namespace zv::test

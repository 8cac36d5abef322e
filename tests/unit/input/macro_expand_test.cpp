#include "input/macro_expand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/expr_parser.h"
#include "input/cond_loops.h"
#include "input/input_stack.h"
#include "input_fixture.h"
#include "memory/node_alloc.h"
#include "text/error_report.h"
#include "text/string_pool.h"

namespace zv::test {
namespace {


class MacroExpandTest : public InputTest {
 public:
  void SetUp() override {
    InputTest::SetUp();
    init_cond_loops();
    init_macro_expand();
    // "(" and ")" as a pair of delimiters, as a delimiters statement would make them.
    set_sym_cmd(sym("("), CMD_OPEN_DELIM);
    set_sym_mod(sym("("), sym(")"));
    set_sym_cmd(sym(")"), CMD_CLOSE_DELIM);
    set_sym_mod(sym(")"), sym("("));
  }

  // Reads the definition at the start of the current line.
  static void define(const char* text) {
    feed(text);
    get_next_token();
    ASSERT_EQ(g_tokenizer.token_cmd, CMD_DEFINE);
    define_statement();
  }
};

// The entries of a token list in a short notation: a symbol by its name, a parameter code as
// E<k>, S<k> or T<k>, anything else as "#".
std::vector<std::string> entries(NodeRef p) {
  std::vector<std::string> out;
  for (; p != NULL_REF; p = token_link(p)) {
    if (!is_symbolic_token_node(p)) {
      out.push_back("#");
      continue;
    }
    int32_t s = token_node_symbol(p);
    if (s >= TEXT_PARAM_BASE)
      out.push_back(tagged('T', s - TEXT_PARAM_BASE));
    else if (s >= SUFFIX_PARAM_BASE)
      out.push_back(tagged('S', s - SUFFIX_PARAM_BASE));
    else if (s >= EXPR_PARAM_BASE)
      out.push_back(tagged('E', s - EXPR_PARAM_BASE));
    else
      out.push_back(string_text(sym_text(s)));
  }
  return out;
}

// The expanded tokens up to the symbol "done", by name (numbers and strings as "#").
std::vector<std::string> expanded_tokens() {
  std::vector<std::string> out;
  const SymRef done = lookup_name("done");
  for (get_expanded_token(); g_tokenizer.token_sym != done; get_expanded_token())
    out.push_back(g_tokenizer.token_sym != 0 ? string_text(sym_text(g_tokenizer.token_sym)) : "#");
  return out;
}

using V = std::vector<std::string>;

TEST_F(MacroExpandTest, DefinitionsStoreParametersKindAndSubstitutedBody) {
  define("macro f(expr a, b)(suffix s) text t = a s quote a t endmacro ;");
  const SymRef f = sym("f");
  ASSERT_EQ(sym_cmd(f), CMD_MACRO);
  const NodeRef body = sym_mod(f);
  EXPECT_EQ(read_second_half(body), 0);  // one owner
  NodeRef p = token_link(body);
  EXPECT_EQ(token_node_symbol(p), EXPR_PARAM_BASE + 0);
  EXPECT_EQ(token_node_symbol(token_link(p)), EXPR_PARAM_BASE + 1);
  p = token_link(token_link(p));
  EXPECT_EQ(token_node_symbol(p), SUFFIX_PARAM_BASE + 2);
  p = token_link(p);
  EXPECT_EQ(token_node_symbol(p), MACRO_KIND_TEXT);
  EXPECT_EQ(entries(token_link(p)), (V{"E0", "S2", "a", "T3"}));
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_SEMICOLON);  // the token after the definition
  EXPECT_EQ(g_input_stack.scanner_state, SCAN_NORMAL);
  EXPECT_EQ(g_error.run_status, STATUS_CLEAN);
}

TEST_F(MacroExpandTest, NestedDefinitionsAndLoopsStayInsideTheBody) {
  define("macro f = macro g = x endmacro ; for i = 1 : endfor y endmacro ;");
  EXPECT_EQ(entries(token_link(token_link(sym_mod(sym("f"))))),
            (V{"macro", "g", "=", "x", "endmacro", ";", "for", "i", "=", "#", ":", "endfor",
               "y"}));
  EXPECT_EQ(sym_cmd(sym("g")), CMD_NAME);  // not defined until f runs
}

TEST_F(MacroExpandTest, VariableMacrosNumberTheirSuffixParameters) {
  define("var_macro a.b @# (expr e) = #@ @ @# e endmacro ;");
  const NodeRef root = sym_mod(sym("a"));
  ASSERT_NE(root, NULL_REF);
  ASSERT_EQ(value_type(root), VT_COMPOUND);
  // The body: reference count, one expr parameter numbered 3, kind 0, then the group.
  NodeRef b = NULL_REF;
  for (NodeRef q = value_link(attr_head(root)); q != TEMP_VALUE_LOC; q = value_link(q))
    if (attr_key(q) == sym("b")) b = q;
  ASSERT_NE(b, NULL_REF);
  EXPECT_EQ(value_type(b), VT_MACRO_SFX);
  NodeRef p = token_link(value_of(b));
  EXPECT_EQ(token_node_symbol(p), EXPR_PARAM_BASE + 3);
  EXPECT_EQ(token_node_symbol(token_link(p)), MACRO_KIND_NONE);
  EXPECT_EQ(entries(token_link(token_link(p))), (V{"group", "S0", "S1", "S2", "E3", "endgroup"}));
}

TEST_F(MacroExpandTest, OperatorDefinitionsGetTheLevelsCommand) {
  define("secondary_op l ++ r = r l endmacro ;");
  const SymRef op = sym("++");
  EXPECT_EQ(sym_cmd(op), CMD_T_MACRO_OP);
  NodeRef kind = token_link(sym_mod(op));
  EXPECT_EQ(token_node_symbol(kind), MACRO_KIND_NONE);
  EXPECT_EQ(entries(token_link(kind)), (V{"E1", "E0"}));
}

TEST_F(MacroExpandTest, TextArgumentsWithAndWithoutDelimiters) {
  define("macro f(text a)(text b) = b [ a ] endmacro ;");
  feed("f(x(y)z)(w) done");
  EXPECT_EQ(expanded_tokens(), (V{"w", "[", "x", "(", "y", ")", "z", "]"}));
  define("macro g text t = < t > endmacro ;");
  // An undelimited text ends at the first ";" outside groups.
  feed("g p group q ; r endgroup s ; done");
  EXPECT_EQ(expanded_tokens(), (V{"<", "p", "group", "q", ";", "r", "endgroup", "s", ">", ";"}));
  EXPECT_EQ(g_input_stack.param_top, 0);  // every argument has been released
  EXPECT_EQ(g_error.run_status, STATUS_CLEAN);
}

TEST_F(MacroExpandTest, AMacroRedefinedWhileItRunsKeepsItsBody) {
  define("macro f = a macro f = b endmacro ; c endmacro ;");
  const NodeRef first = sym_mod(sym("f"));
  feed("f done");
  get_expanded_token();
  EXPECT_EQ(g_tokenizer.token_sym, sym("a"));
  get_expanded_token();
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_DEFINE);
  define_statement();  // the inner definition replaces f while f's body is still being read
  EXPECT_NE(sym_mod(sym("f")), first);
  EXPECT_EQ(g_tokenizer.token_cmd, CMD_SEMICOLON);
  EXPECT_EQ(expanded_tokens(), (V{"c"}));
  feed("f done");
  EXPECT_EQ(expanded_tokens(), (V{"b"}));
}

TEST_F(MacroExpandTest, QuoteStoresTheNextTokenLiterally) {
  define("macro f text t = quote t t quote endmacro endmacro ;");
  EXPECT_EQ(entries(token_link(token_link(sym_mod(sym("f"))))), (V{"t", "T0", "endmacro"}));
}

TEST_F(MacroExpandTest, ExpandAfterExpandsTheTokenAfterTheNextOne) {
  define("macro f = b c endmacro ;");
  feed("expand_after a f d done");
  EXPECT_EQ(expanded_tokens(), (V{"a", "b", "c", "d"}));
}

TEST_F(MacroExpandTest, AMissingArgumentIsReportedAndLeftEmpty) {
  define("macro f(text a) = a endmacro ;");
  feed("f(x, y) z done");
  // A text argument takes the comma; the delimiters still match, so nothing is wrong.
  EXPECT_EQ(expanded_tokens(), (V{"x", ",", "y", "z"}));
  EXPECT_EQ(g_error.run_status, STATUS_CLEAN);
  feed("f z done");  // the argument is missing: an empty one is used and z is read again
  EXPECT_EQ(expanded_tokens(), (V{"z"}));
  EXPECT_EQ(g_error.run_status, STATUS_ERROR);
}

// Parameter names: the 52 letters, then pairs of letters; at most 150 fit on one line.
std::string parameter_list(int count) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  for (int k = 0; k < count; ++k) {
    if (k) out += ",";
    if (k < 52)
      out += letters[k];
    else
      out += std::string{letters[(k - 52) / 26], letters[(k - 52) % 26]};
  }
  return out;
}

TEST_F(MacroExpandTest, ParameterNumber150ExceedsTheParameterStack) {
  define(("macro mac(text " + parameter_list(149) + ") text last = last endmacro ;").c_str());
  NodeRef p = token_link(sym_mod(sym("mac")));
  int delimited = 0;
  for (; token_node_symbol(p) >= EXPR_PARAM_BASE; p = token_link(p)) ++delimited;
  EXPECT_EQ(delimited, 149);
  EXPECT_EQ(entries(token_link(p)), (V{"T149"}));
  EXPECT_THROW(define(("macro mac(text " + parameter_list(150) + ") text last = last endmacro ;")
                          .c_str()),
               TerminateJob);
}

TEST_F(MacroExpandTest, ExpansionsThatRestartThemselvesStopAtTheDepthLimit) {
  // Each text restarts an expansion in tail position: finished levels are popped as new ones
  // come, so the input stack never fills and only the nesting of expansions grows.
  struct Case {
    std::vector<const char*> definitions;
    const char* text;
  };
  const Case cases[] = {
      {{"macro r = if r endmacro ;"}, "r"},
      {{}, "forever : exit_if true endfor"},
      {{"var_macro v expr x = x endmacro ;", "macro r = v r endmacro ;"}, "r"},
  };
  for (const Case& c : cases) {
    SetUp();
    for (const char* d : c.definitions) define(d);
    feed(c.text);
    EXPECT_THROW(
        {
          get_expanded_token();
          parse_expression();
        },
        TerminateJob)
        << c.text;
    EXPECT_EQ(g_macro_expand.expand_depth, 0) << c.text;  // every level was given back
  }
}

TEST_F(MacroExpandTest, DropTokenRefFreesTheListWithItsLastReference) {
  const int32_t used = g_node_alloc.high_words_used;
  NodeRef list = new_symbol_token(0);
  set_token_link(list, new_symbol_token(sym("x")));
  add_token_ref(list);
  drop_token_ref(list);
  EXPECT_EQ(g_node_alloc.high_words_used, used + 2);
  drop_token_ref(list);
  EXPECT_EQ(g_node_alloc.high_words_used, used);
}

}  // namespace
}  // namespace zv::test

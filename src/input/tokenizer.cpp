#include "input/tokenizer.h"

#include "arith/fixed_point.h"
#include "expr/values.h"
#include "input/command_codes.h"
#include "input/file_names.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

TokenizerState g_tokenizer;

void init_tokenizer() {
  g_tokenizer.token_cmd = 0;
  g_tokenizer.token_mod = 0;
  g_tokenizer.token_sym = 0;
  uint8_t* cls = g_tokenizer.char_class;
  for (int c = 0; c < 256; ++c) cls[c] = CC_INVALID;
  for (int c = '0'; c <= '9'; ++c) cls[c] = CC_DIGIT;
  for (int c = 'A'; c <= 'Z'; ++c) cls[c] = CC_LETTER;
  for (int c = 'a'; c <= 'z'; ++c) cls[c] = CC_LETTER;
  // Each character of `chars` gets the class `k` (indexed as an unsigned code).
  const auto set = [cls](const char* chars, uint8_t k) {
    for (; *chars != 0; ++chars) cls[static_cast<unsigned char>(*chars)] = k;
  };
  set("_", CC_LETTER);
  set(".", CC_PERIOD);
  set(" \t\f", CC_SPACE);
  set("%", CC_PERCENT);
  set("\"", CC_QUOTE);
  set(",", CC_COMMA);
  set(";", CC_SEMICOLON);
  set("(", CC_LEFT_PAREN);
  set(")", CC_RIGHT_PAREN);
  set("<=>:|", CC_RELATION);
  set("`'", CC_QUOTE_MARKS);
  set("+-", CC_SIGN);
  set("/*\\", CC_MULTIPLY);
  set("!?", CC_PUNCT);
  set("#&@$", CC_SPECIAL);
  set("^~", CC_CARET);
  set("[", CC_LEFT_BRACKET);
  set("]", CC_RIGHT_BRACKET);
  set("{}", CC_BRACE);
}

namespace {

// Reports an error of the scanner itself; the digit replies that delete tokens are not offered
// while the line is half read.
[[gnu::cold]] void report_scanner_error(StrNum message, std::initializer_list<StrNum> help) {
  start_error_message(message);
  set_help(help);
  allow_token_deletion(false);
  report_error();
  allow_token_deletion(true);
}

// ---- numbers ------------------------------------------------------------------------------------
// A numeric token is an integer part n, optionally followed by "." and fraction digits. The
// integer part stops growing at NUMBER_LIMIT (the remaining digits are read and skipped); the
// first 17 fraction digits are rounded to the nearest multiple of 2^-16 by
// round_decimal_digits, and a fraction that rounds up to 1 carries into n. A value of 4096 or
// more is reported and replaced by ENORMOUS_NUMBER_VALUE, just below 4096.

// Scans the fraction digits starting at read_pos and returns the rounded Fix16 fraction.
Fix16 scan_fraction() {
  const uint8_t* buf = g_line.line_buffer;
  int32_t& pos = g_input_stack.cur.read_pos;
  uint8_t digits[DIGIT_BUFFER_SIZE];
  int k = 0;
  do {
    if (k < DIGIT_BUFFER_SIZE) digits[k++] = static_cast<uint8_t>(buf[pos] - '0');
    ++pos;
  } while (char_class_of(buf[pos]) == CC_DIGIT);
  return round_decimal_digits(digits, k);
}

// The current token becomes the number whose integer part so far is n (its first digit, or 0
// for a number that begins with its period, in which case read_pos is on the first fraction
// digit and fraction_now is true).
void scan_number(int32_t n, bool fraction_now) {
  const uint8_t* buf = g_line.line_buffer;
  int32_t& pos = g_input_stack.cur.read_pos;
  Fix16 f = 0;
  bool has_fraction = fraction_now;
  if (!fraction_now) {
    while (char_class_of(buf[pos]) == CC_DIGIT) {
      if (n < NUMBER_LIMIT) n = 10 * n + (buf[pos] - '0');
      ++pos;
    }
    if (buf[pos] == '.' && char_class_of(buf[pos + 1]) == CC_DIGIT) {
      ++pos;
      has_fraction = true;
    }
  }
  if (has_fraction) {
    f = scan_fraction();
    if (f == FIX_ONE) {
      ++n;
      f = 0;
    }
  }
  g_tokenizer.token_cmd = CMD_NUMBER_CONST;
  if (n < NUMBER_LIMIT) {
    g_tokenizer.token_mod = n * FIX_ONE + f;
  } else {
    report_scanner_error(S_INPUT_ENORMOUS_NUMBER,
                         {S_INPUT_ENORMOUS_NUMBER_HELP1, S_INPUT_ENORMOUS_NUMBER_HELP2});
    g_tokenizer.token_mod = ENORMOUS_NUMBER_VALUE;
  }
}

// ---- strings --------------------------------------------------------------------------------------
// With read_pos just after the opening quote: the string token up to the next quote on the
// line. Returns false (after reporting) when the line ends first; the "%" at line_limit is then
// the next character read.
bool scan_string_token() {
  const uint8_t* buf = g_line.line_buffer;
  const InputLevel& c = g_input_stack.cur;
  int32_t k = c.read_pos;
  if (buf[k] == '"') {
    g_tokenizer.token_mod = S_TEXT_EMPTY;
  } else {
    int32_t pos = k;
    while (pos <= c.line_limit && buf[pos] != '"') ++pos;
    if (pos > c.line_limit) {
      set_read_pos(c.line_limit);
      report_scanner_error(S_INPUT_INCOMPLETE_STRING,
                           {S_INPUT_INCOMPLETE_STRING_HELP1, S_INPUT_INCOMPLETE_STRING_HELP2,
                            S_INPUT_INCOMPLETE_STRING_HELP3});
      return false;
    }
    set_read_pos(pos);
    if (pos == k + 1) {
      g_tokenizer.token_mod = buf[k];
    } else {
      reserve_pool_room(pos - k);
      for (int32_t j = k; j < pos; ++j) append_char(buf[j]);
      g_tokenizer.token_mod = close_string();
    }
  }
  advance_read_pos();
  g_tokenizer.token_cmd = CMD_STRING_CONST;
  return true;
}

// ---- line ends --------------------------------------------------------------------------------------
// The "%" of a comment or of the line's end was read at a file level. Returns true when the
// next line is ready at read_pos, false when the level ended and the caller must restart.
bool move_to_next_line() {
  const InputLevel& c = g_input_stack.cur;
  if (c.level_name > NAME_STRING) {
    set_line_number(g_input_stack.line_number + 1);
    set_line_start(c.level_start);
    if (!g_input_stack.force_file_end) {
      if (read_text_line(g_input_stack.text_files[c.level_kind]))
        confirm_line();
      else
        set_force_file_end(true);
    }
    if (g_input_stack.force_file_end) {
      emit_char(')');
      note_file_mark_closed();
      flush_terminal();
      set_force_file_end(false);
      end_file_level();
      check_outer_token();
      return false;
    }
    close_line_at(c.line_limit);
    set_read_pos(c.level_start);
    return true;
  }
  if (!at_terminal_bottom()) {
    end_file_level();
    return false;
  }
  if (!g_file_names.log_opened) open_transcript();
  if (g_error.interaction_mode <= INTERACT_NONSTOP) raise_fatal(S_INPUT_NO_LEGAL_END);
  if (c.line_limit == c.level_start) emit_on_fresh_line(S_INPUT_TYPE_COMMAND);
  end_line();
  set_line_start(c.level_start);
  emit_char('*');
  read_terminal_reply();
  set_line_limit(g_line.line_end);
  close_line_at(c.line_limit);
  set_read_pos(c.level_start);
  return true;
}

// ---- token lists --------------------------------------------------------------------------------
// Most tokens of a token list are taken without the general loop's frame: true when the token
// at read_pos is now the current token, with everything as the general loop would leave it;
// false, with nothing changed, at a file level, at the list's end, for a suffix or text
// parameter and for an outer symbol.
inline bool take_simple_list_token() {
  InputLevel& c = g_input_stack.cur;
  if (is_file_kind(c.level_kind)) return false;
  const NodeRef p = c.read_pos;
  if (p == NULL_REF) return false;
  TokenizerState& t = g_tokenizer;
  if (is_symbolic_token_node(p)) {
    const int32_t s = token_node_symbol(p);
    if (s < EXPR_PARAM_BASE) {
      const SymbolMeaning m = sym_meaning(s);
      if (m.sym_cmd >= OUTER_TAG) return false;
      c.read_pos = token_link(p);
      t.token_cmd = m.sym_cmd;
      t.token_mod = m.sym_mod;
      t.token_sym = s;
      return true;
    }
    if (s >= SUFFIX_PARAM_BASE) return false;
    c.read_pos = token_link(p);
    t.token_cmd = CMD_VALUE_TOKEN;
    t.token_mod = g_input_stack.argument_stack[c.line_limit + s - EXPR_PARAM_BASE];
    t.token_sym = 0;
    return true;
  }
  c.read_pos = token_link(p);
  t.token_sym = 0;
  if (name_kind(p) == NK_TOKEN) {
    t.token_mod = value_of(p);
    if (value_type(p) == VT_NUM) {
      t.token_cmd = CMD_NUMBER_CONST;
    } else {
      t.token_cmd = CMD_STRING_CONST;
      bump_string_ref(t.token_mod);
    }
  } else {
    t.token_mod = p;
    t.token_cmd = CMD_VALUE_TOKEN;
  }
  return true;
}

// The tokens of a token-list level that take_simple_list_token leaves. Returns true when the
// current token is complete, false when the caller must restart, and sets *symbol_found for
// an (outer) symbol whose meaning is still to be looked at.
bool next_list_token(bool* symbol_found) {
  const InputLevel& c = g_input_stack.cur;
  NodeRef p = c.read_pos;
  if (p == NULL_REF) {
    end_token_level();
    return false;
  }
  set_read_pos(token_link(p));
  int32_t s = token_node_symbol(p);  // a symbolic node: everything else is simple
  if (s < EXPR_PARAM_BASE) {
    g_tokenizer.token_sym = s;
    *symbol_found = true;
    return true;
  }
  if (s >= TEXT_PARAM_BASE) s -= TEXT_PARAM_BASE - SUFFIX_PARAM_BASE;
  begin_token_level(g_input_stack.argument_stack[c.line_limit + s - SUFFIX_PARAM_BASE],
                    TL_PARAMETER);
  return false;
}

// ---- file levels --------------------------------------------------------------------------------
// The next token of a file level, by the class of its first character. Same results as
// next_list_token.
bool next_file_token(bool* symbol_found) {
  uint8_t* buf = g_line.line_buffer;
  const InputLevel& c = g_input_stack.cur;
  TokenizerState& t = g_tokenizer;
  for (;;) {
    int ch = buf[take_read_pos()];
    int cls = char_class_of(ch);
    switch (cls) {
      case CC_SPACE:
        continue;
      case CC_DIGIT:
        scan_number(ch - '0', false);
        return true;
      case CC_PERIOD: {
        int next = char_class_of(buf[c.read_pos]);
        if (next > CC_PERIOD) continue;  // an isolated period is ignored
        if (next == CC_DIGIT) {
          scan_number(0, true);
          return true;
        }
        break;  // a run of periods is a symbol
      }
      case CC_PERCENT:
        if (!move_to_next_line()) return false;
        if (g_error.interrupt_pending) handle_interrupt();
        continue;
      case CC_QUOTE:
        return scan_string_token();
      case CC_COMMA:
      case CC_SEMICOLON:
      case CC_LEFT_PAREN:
      case CC_RIGHT_PAREN:
        t.token_sym = lookup_symbol(c.read_pos - 1, 1);
        *symbol_found = true;
        return true;
      case CC_INVALID:
        report_scanner_error(S_INPUT_INVALID_CHAR,
                             {S_INPUT_INVALID_CHAR_HELP1, S_INPUT_INVALID_CHAR_HELP2});
        return false;
      default:
        break;
    }
    // A run of characters of one class (the "%" at line_limit ends every run).
    int32_t start = c.read_pos - 1;
    while (char_class_of(buf[c.read_pos]) == cls) advance_read_pos();
    t.token_sym = lookup_symbol(start, c.read_pos - start);
    *symbol_found = true;
    return true;
  }
}

// The rest of get_next_token, once take_simple_list_token has declined the token: file levels,
// the ends of levels, suffix and text parameters and outer symbols; after a level ends, the
// simple path is tried again.
[[gnu::noinline]] void get_next_token_general() {
  TokenizerState& t = g_tokenizer;
  for (bool first = true;; first = false) {
    if (!first && take_simple_list_token()) return;
    t.token_sym = 0;
    bool symbol_found = false;
    bool done = at_file_level() ? next_file_token(&symbol_found) : next_list_token(&symbol_found);
    if (!done) continue;
    if (!symbol_found) return;
    t.token_cmd = sym_cmd(t.token_sym);
    t.token_mod = sym_mod(t.token_sym);
    if (t.token_cmd < OUTER_TAG) return;
    if (check_outer_token()) {
      t.token_cmd -= OUTER_TAG;
      return;
    }
  }
}

}  // namespace

void get_next_token() {
  if (!take_simple_list_token()) get_next_token_general();
}

namespace {

// Reading a string token takes a reference, which the skipping caller gives back at once: the
// count ends as it was, unless the reference taken makes the string permanent (the count one
// below REF_PERMANENT), which giving it back does not undo.
inline bool string_read_leaves_count(StrNum s) {
  return g_pool.string_refs[s] != REF_PERMANENT - 1;
}

}  // namespace

void get_next_token_of_interest(CmdCode a, CmdCode b) {
  InputLevel& c = g_input_stack.cur;
  if (!is_file_kind(c.level_kind)) {
    NodeRef p = c.read_pos;
    for (; p != NULL_REF; p = token_link(p)) {
      if (is_symbolic_token_node(p)) {
        const int32_t s = token_node_symbol(p);
        if (s >= SUFFIX_PARAM_BASE) break;
        if (s >= EXPR_PARAM_BASE) continue;
        const CmdCode cmd = sym_cmd(s);
        if (cmd >= OUTER_TAG || cmd == a || cmd == b) break;
      } else if (name_kind(p) == NK_TOKEN && value_type(p) != VT_NUM &&
                 !string_read_leaves_count(value_of(p))) {
        break;  // a string whose reading would make it permanent
      }
    }
    c.read_pos = p;
  }
  get_next_token();
}

namespace {

// The current token is expandable: expands it and every expandable token after it, with the
// result register kept across.
[[gnu::noinline]] void expand_to_unexpandable() {
  NodeRef saved = push_result_to_node();
  do {
    expand_command();
    get_next_token();
  } while (g_tokenizer.token_cmd <= CMD_MACRO);
  pop_result_from_node(saved);
}

}  // namespace

// Kept without a frame of its own: the two calls it may make are its last steps.
void get_expanded_token() {
  if (!take_simple_list_token()) get_next_token_general();
  if (g_tokenizer.token_cmd <= CMD_MACRO) expand_to_unexpandable();
}

void backup_error_then_read() {
  error_after_backup();
  get_expanded_token();
}

}  // namespace zv

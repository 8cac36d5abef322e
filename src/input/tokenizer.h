// The tokenizer: turns the top input level into the current token (token_cmd, token_mod,
// token_sym), by character classes for file levels and by replaying nodes for token lists, and
// get_expanded_token, which hands expandable commands (codes 1..10) to the expander first.
// Owns TokenizerState g_tokenizer (the current token and the character classes). Called by the
// expander, the parsers and the statements; relies on the input stack, the symbol table, the
// line buffer, the fixed-point rounding (its digit buffer holds a number's fraction digits)
// and the error reporter.
#pragma once
#include <cstdint>

#include "base/basic_types.h"

namespace zv {

// ---- character classes --------------------------------------------------------------------------
enum CharClass : uint8_t {
  CC_DIGIT = 0,        // 0..9
  CC_PERIOD = 1,       // .
  CC_SPACE = 2,        // space, tab, form feed
  CC_PERCENT = 3,      // % (comment; the end-of-line marker)
  CC_QUOTE = 4,        // "
  CC_COMMA = 5,
  CC_SEMICOLON = 6,
  CC_LEFT_PAREN = 7,
  CC_RIGHT_PAREN = 8,
  CC_LETTER = 9,       // A..Z a..z _
  CC_RELATION = 10,    // < = > : |
  CC_QUOTE_MARKS = 11, // ` '
  CC_SIGN = 12,        // + -
  CC_MULTIPLY = 13,    // / * backslash
  CC_PUNCT = 14,       // ! ?
  CC_SPECIAL = 15,     // # & @ $
  CC_CARET = 16,       // ^ ~
  CC_LEFT_BRACKET = 17,
  CC_RIGHT_BRACKET = 18,
  CC_BRACE = 19,       // { }
  CC_INVALID = 20      // codes 0..31 and 127..255 except tab and form feed
};

constexpr int32_t NUMBER_LIMIT = 4096;  // integer parts from here on are enormous
constexpr Fix16 ENORMOUS_NUMBER_VALUE = 268435455;  // 2^28 - 1, what an enormous number becomes

struct TokenizerState {
  // The modifier and the command lie in the order of a symbol's meaning, so that a symbol's
  // token is taken in one move of both.
  ModCode token_mod;  // modifier, numeric value, StrNum or capsule node
  CmdCode token_cmd;  // command code of the current token (outer tag removed)
  SymRef token_sym;   // symbol of the current token; 0 for numbers, strings and capsules
  uint8_t char_class[256];  // CharClass of each internal character code
};
extern TokenizerState g_tokenizer;

// The current token and the class table (token none).
void init_tokenizer();

inline int char_class_of(int c) { return g_tokenizer.char_class[c & 255]; }

// The current token, as the tokenizer leaves it, and its replacement by the parser and the
// error recovery (a token inserted or put in place of the one read).
inline CmdCode cur_cmd() { return g_tokenizer.token_cmd; }
inline ModCode cur_mod() { return g_tokenizer.token_mod; }
inline SymRef cur_sym() { return g_tokenizer.token_sym; }
inline void set_current_token(CmdCode cmd, ModCode mod, SymRef sym) {
  g_tokenizer.token_cmd = cmd;
  g_tokenizer.token_mod = mod;
  g_tokenizer.token_sym = sym;
}

// The next token, without expansion.
void get_next_token();
// The next token, without expansion, for a caller that looks only at the commands a and b and
// releases every string it is given: the plain tokens of a token list before it (symbols that
// are not outer and not a or b, numbers, capsules, expression parameters and strings, which
// leave nothing behind when they are read and passed over) are passed over without being made
// current. A string whose reading would make it permanent is still given. The skipping of a
// conditional's text uses it.
void get_next_token_of_interest(CmdCode a, CmdCode b);
// The next token after expanding macros, conditionals, loops and the other expandable commands;
// the result register is kept across the expansion.
void get_expanded_token();
// error_after_backup, then the next token is read with expansion.
[[gnu::cold]] void backup_error_then_read();

}  // namespace zv

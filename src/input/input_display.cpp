#include "input/input_display.h"

#include <cstdint>

#include "base/internal_table.h"
#include "expr/value_display.h"
#include "expr/values.h"
#include "input/command_names.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

InputDisplayState g_input_display;

void init_input_display() { g_input_display.split_count = 0; }

// ================================================================================================
// The two-line context
// ================================================================================================
//
// Each level is printed twice over: its label goes to the real selector, and its text goes to
// the context ring (OUT_PSEUDO), a ring of context_width characters indexed by char_tally. When
// the printing reaches the reading position, the split is marked: split_count remembers the
// tally there, and ring_limit stops storing once the ring could no longer hold what line 2 may
// show (context_width - context_half_width characters after the split, at least a full ring).
// Afterwards the ring holds the last characters before the split and the first ones after it:
//
//   line 1:  <label> [...] text just read          at most context_half_width characters
//   line 2:                  text still to come [...]   up to context_width in all
//
// A level printed to its end without reaching its reading position is split at the end.

namespace {

// This doubles as a flag: display_input_context compares ring_limit with it to learn that no split
// was marked. It lies above the limit of 100000 that print_level gives for token text.
constexpr int32_t NOT_SET = 1000000;  // ring_limit before the split is marked

void mark_split() {
  int32_t width = g_print.context_width;
  g_input_display.split_count = g_print.char_tally;
  set_ring_limit(g_print.char_tally + 1 + width - g_print.context_half_width);
  if (g_print.ring_limit < width) set_ring_limit(width);
}

// On entry char_tally holds what the label has printed, so it is saved as the label width before
// it restarts at 0 as the ring index. The selector stays at OUT_PSEUDO until display_input_context
// restores it.
void begin_pseudo_print(int32_t& label_width) {
  label_width = g_print.char_tally;
  set_char_tally(0);
  set_selector(OUT_PSEUDO);
  set_ring_limit(NOT_SET);
}

// The name of the macro a TL_MACRO level is reading; a variable macro has no symbol of its own
// and is named by its prefix and suffix lists, joined for the moment of printing.
void print_macro_level_name(const InputLevel& level) {
  if (level.level_name != 0) {
    emit_string(sym_text(level.level_name));
    return;
  }
  // For a token level line_limit is the height of argument_stack when the level began, so the two
  // entries from there on are the prefix and suffix. Passing the current char_tally as the start
  // keeps the label's count going instead of resetting it.
  NodeRef prefix = g_input_stack.argument_stack[level.line_limit];
  NodeRef suffix = g_input_stack.argument_stack[level.line_limit + 1];
  if (prefix == NULL_REF) {
    display_tokens(suffix, NULL_REF, 20, g_print.char_tally);
    return;
  }
  NodeRef last = prefix;
  while (token_link(last) != NULL_REF) last = token_link(last);
  set_token_link(last, suffix);
  display_tokens(prefix, NULL_REF, 20, g_print.char_tally);
  // The join must be undone: end_token_level releases prefix and suffix as separate lists, and a
  // lasting link would release the suffix twice.
  set_token_link(last, NULL_REF);
}

void print_token_level_label(const InputLevel& level) {
  switch (level.level_kind) {
    case TL_LOOP_ENDLESS:
      emit_on_fresh_line(S_DIAG_LOOP_BODY);
      break;
    case TL_LOOP_BODY: {
      emit_on_fresh_line(S_DIAG_LOOP_TEXT);
      // The level's first argument is the loop value. VOID_LINK in its link marks an expression
      // value; otherwise it is a token list, cut off once the tally reaches 20.
      NodeRef v = g_input_stack.argument_stack[level.line_limit];
      if (v != NULL_REF) {
        if (value_link(v) == VOID_LINK)
          display_value(v, 0);
        else
          display_tokens(v, NULL_REF, 20, g_print.char_tally);
      }
      emit_string(S_DIAG_LOOP_CLOSE);
      break;
    }
    case TL_PARAMETER:
      emit_on_fresh_line(S_DIAG_ARGUMENT);
      break;
    case TL_PUSHED_BACK:
      emit_on_fresh_line(level.read_pos == NULL_REF ? S_DIAG_JUST_READ : S_DIAG_READ_AGAIN);
      break;
    case TL_RECOVERY_INSERT:
      emit_on_fresh_line(S_DIAG_INSERTED);
      break;
    case TL_MACRO:
      end_line();
      print_macro_level_name(level);
      emit_string(S_DIAG_ARROW);
      break;
    default:
      emit_on_fresh_line('?');
      break;
  }
}

// Label and text of one level into the ring; returns the label's width.
int32_t print_level(const InputLevel& level, int k) {
  int32_t label_width = 0;
  if (is_file_kind(level.level_kind)) {
    if (level.level_name == NAME_TERMINAL && k == 0)
      emit_on_fresh_line(S_DIAG_TERMINAL);
    else if (level.level_name <= 1)
      emit_on_fresh_line(S_DIAG_INSERTED_LINE);
    else if (level.level_name == NAME_STRING)
      emit_on_fresh_line(S_DIAG_STRING_INPUT);
    else {
      emit_on_fresh_line(S_DIAG_LINE);
      emit_integer(g_input_stack.line_number);
    }
    emit_char(' ');
    begin_pseudo_print(label_width);
    if (level.line_limit > 0) {
      for (int32_t i = level.level_start; i < level.line_limit; ++i) {
        // A read_pos equal to line_limit is not met in this loop, so a line read to its end gets
        // its split from display_input_context.
        if (i == level.read_pos) mark_split();
        emit_string(g_line.line_buffer[i]);
      }
    }
  } else {
    print_token_level_label(level);
    begin_pseudo_print(label_width);
    if (level.level_kind == TL_MACRO)
      display_macro(level.level_start, level.read_pos, 100000);
    else
      display_tokens(level.level_start, level.read_pos, 100000, 0);
  }
  return label_width;
}

// Prints the two lines from the ring.
void print_two_lines(int32_t label_width) {
  int32_t width = g_print.context_width;
  int32_t half = g_print.context_half_width;
  int32_t split = g_input_display.split_count;
  int32_t tally = g_print.char_tally;
  int32_t m = tally < g_print.ring_limit ? tally - split : g_print.ring_limit - split;
  int32_t p, n;
  if (label_width + split <= half) {
    p = 0;
    n = label_width + split;
  } else {
    emit_string(S_DIAG_ELLIPSIS);
    p = label_width + split - half + 3;
    n = half;
  }
  for (int32_t q = p; q < split; ++q) emit_char(g_print.context_ring[q % width]);
  end_line();
  for (int32_t q = 0; q < n; ++q) emit_char(' ');
  p = m + n <= width ? split + m : split + (width - n - 3);
  for (int32_t q = split; q < p; ++q) emit_char(g_print.context_ring[q % width]);
  if (m + n > width) emit_string(S_DIAG_ELLIPSIS);
}

}  // namespace

void display_input_context() {
  const int32_t top = g_input_stack.input_ptr;
  for_each_level_from_top([top](const InputLevel& level, int32_t k) {
    // Returning true moves on to the next level outwards. A pushed-back list that has been read to
    // its end is left out unless it is the current level, where it shows the token just read.
    if (k != top && level.level_kind == TL_PUSHED_BACK && level.read_pos == NULL_REF) return true;
    set_char_tally(0);
    int saved_selector = g_print.selector;
    int32_t label_width = print_level(level, k);
    set_selector(saved_selector);
    if (g_print.ring_limit == NOT_SET) mark_split();
    print_two_lines(label_width);
    // The walk ends at the innermost level that reads a real file, or at level 0; terminal
    // insertions and string input above it do not stop it.
    return !(is_file_kind(level.level_kind) && (level.level_name > NAME_STRING || k == 0));
  });
}

// ================================================================================================
// Token lists
// ================================================================================================

namespace {


// Prints one token and returns its class, or -1 when p points outside the memory (the display
// stops there).
int show_token(NodeRef p, int prev) {
  // The range is checked before the node is touched, so a damaged list can still be shown in an
  // error report. The -1 makes display_tokens give up, since the link of such a node cannot be
  // followed.
  if (p < 0 || p > g_node_alloc.high_end) {
    emit_string(S_DIAG_BAD_POINTER);
    return -1;
  }
  if (!is_one_word_node(p)) {  // a constant or a capsule
    int t = value_type(p);
    if (name_kind(p) == NK_TOKEN) {
      if (t == VT_NUM) return display_number_part(value_of(p), prev);
      if (t == VT_STR) {
        emit_char('"');
        emit_string_visible(value_of(p));
        emit_char('"');
        return CC_QUOTE;
      }
      emit_string(S_DIAG_BAD_TOKEN);
      return CC_LETTER;
    }
    if (name_kind(p) == NK_DETACHED && t >= VT_VOID && t <= VT_NUM_FREE) {
      emit_char('(');
      display_value(p, 0);
      emit_char(')');
      return CC_RIGHT_PAREN;
    }
    emit_string(S_DIAG_BAD_TOKEN);
    return CC_LETTER;
  }
  int32_t r = token_node_symbol(p);
  // The parameter bases ascend from expression to suffix to text, so comparing with the next base
  // finds the kind and subtracting its own base gives the number. SUFFIX_PARAM_BASE + 2 prints the
  // suffix label, then 2 and a closing parenthesis.
  if (r >= EXPR_PARAM_BASE) {
    if (r < SUFFIX_PARAM_BASE) {
      emit_string(S_DIAG_EXPR_PARAM);
      r -= EXPR_PARAM_BASE;
    } else if (r < TEXT_PARAM_BASE) {
      emit_string(S_DIAG_SUFFIX_PARAM);
      r -= SUFFIX_PARAM_BASE;
    } else {
      emit_string(S_DIAG_TEXT_PARAM);
      r -= TEXT_PARAM_BASE;
    }
    emit_integer(r);
    emit_char(')');
    return CC_RIGHT_PAREN;
  }
  if (r < 0) {
    emit_string(S_DIAG_IMPOSSIBLE);
    return CC_LETTER;
  }
  return display_symbol_part(r, prev);
}

}  // namespace

// The space after a digit keeps 1 and 2 from reading as 12. A negative value goes in brackets,
// with a space first if a left bracket came before, so that the two brackets do not run together.
int display_number_part(Fix16 v, int prev) {
  if (prev == CC_DIGIT) emit_char(' ');
  if (v < 0) {
    if (prev == CC_LEFT_BRACKET) emit_char(' ');
    emit_char('[');
    emit_fix16(v);
    emit_char(']');
    return CC_RIGHT_BRACKET;
  }
  emit_fix16(v);
  return CC_DIGIT;
}

int display_symbol_part(SymRef r, int prev) {
  if (r == ANY_SUBSCRIPT) {
    if (prev == CC_LEFT_BRACKET) emit_char(' ');
    emit_string(S_DIAG_EMPTY_SUBSCRIPT);
    return CC_RIGHT_BRACKET;
  }
  if (r < 0 || r > SYMBOL_COUNT) {
    emit_string(S_DIAG_IMPOSSIBLE);
    return CC_LETTER;
  }
  StrNum s = sym_text(r);
  if (s < 0 || s >= g_pool.string_count) {
    emit_string(S_DIAG_NO_NAME);
    return CC_LETTER;
  }
  // The first character's class stands for the whole symbol, and an empty name counts as a letter.
  // If it equals the previous class, two letter symbols a and b print as a.b, classes from
  // CC_COMMA up to but not including CC_LETTER get no separator, and other classes get a space.
  int c = string_length(s) > 0 ? char_class_of(g_pool.pool_chars[g_pool.string_starts[s]])
                               : CC_LETTER;
  if (c == prev) {
    if (c < CC_COMMA || c > CC_LETTER)
      emit_char(' ');
    else if (c == CC_LETTER)
      emit_char('.');
  }
  emit_string(s);
  return c;
}

void display_tokens(NodeRef p, NodeRef q, int32_t limit, int32_t start_tally) {
  set_char_tally(start_tally);
  int prev = TOKEN_CLASS_START;
  while (p != NULL_REF && g_print.char_tally < limit) {
    if (p == q) mark_split();
    prev = show_token(p, prev);
    if (prev < 0) return;
    p = token_link(p);
  }
  if (p != NULL_REF) emit_string(S_DIAG_ELLIPSIS);
}

void display_macro(NodeRef p, NodeRef q, int32_t limit) {
  p = token_link(p);  // past the reference count
  // Parameter tokens have symbols above MACRO_KIND_TEXT; the first node at or below it holds the
  // macro's kind and ends the list.
  while (token_node_symbol(p) > MACRO_KIND_TEXT) {
    NodeRef r = token_link(p);
    // Cutting the link makes display_tokens print this one parameter without an ellipsis; it is
    // put back at once because the macro may be in use.
    set_token_link(p, NULL_REF);
    display_tokens(p, NULL_REF, limit, 0);
    set_token_link(p, r);
    p = r;
    // This test follows the display so that a used-up limit still leaves an ellipsis behind. As
    // display_tokens restarts the tally at 0, the subtraction below takes off just this parameter:
    // limit 100 less 8 printed characters leaves 92.
    if (limit <= 0) return;
    limit -= g_print.char_tally;
  }
  set_char_tally(0);
  int32_t kind = token_node_symbol(p);
  switch (kind) {
    case MACRO_KIND_NONE:
      emit_string(S_DIAG_ARROW);
      break;
    case MACRO_KIND_PRIMARY:
    case MACRO_KIND_SECONDARY:
    case MACRO_KIND_TERTIARY:
      emit_char('<');
      display_command(CMD_PARAM_KIND, kind);
      emit_string(S_DIAG_CLOSING_ARROW);
      break;
    case MACRO_KIND_EXPR_OF:
      emit_char('<');
      display_command(CMD_PARAM_KIND, EXPR_PARAM_BASE);
      emit_char('>');
      display_command(CMD_OF_WORD, 0);
      emit_char('<');
      display_command(CMD_PARAM_KIND, MACRO_KIND_PRIMARY);
      emit_string(S_DIAG_CLOSING_ARROW);
      break;
    default: {  // MACRO_KIND_EXPR, MACRO_KIND_SUFFIX, MACRO_KIND_TEXT
      // The three remaining kinds are translated to their parameter bases, the modifiers
      // display_command is given for them, whereas the primary, secondary and tertiary kinds are
      // passed as they are.
      ModCode base = kind == MACRO_KIND_EXPR     ? EXPR_PARAM_BASE
                     : kind == MACRO_KIND_SUFFIX ? SUFFIX_PARAM_BASE
                                                 : TEXT_PARAM_BASE;
      emit_char('<');
      display_command(CMD_PARAM_KIND, base);
      emit_string(S_DIAG_CLOSING_ARROW);
      break;
    }
  }
  // The tally restarts at 0 here, so in the context ring the body overwrites the parameter text
  // and a split at q counts from the start of the body.
  display_tokens(token_link(p), q, limit - g_print.char_tally, 0);
}

void display_macro_name(NodeRef args, SymRef sym) {
  if (sym != 0) {
    emit_string(sym_text(sym));
    return;
  }
  // The first two nodes of args are holders whose second halves refer to the prefix and suffix
  // lists. Without a prefix, the suffix node's own symbol gives the name.
  NodeRef prefix = read_second_half(args);
  NodeRef suffix = read_second_half(token_link(args));
  if (prefix == NULL_REF) {
    emit_string(sym_text(token_node_symbol(suffix)));
    return;
  }
  NodeRef last = prefix;
  while (token_link(last) != NULL_REF) last = token_link(last);
  set_token_link(last, suffix);
  display_tokens(prefix, NULL_REF, 1000, 0);
  set_token_link(last, NULL_REF);
}

void display_macro_argument(NodeRef q, int32_t k, int32_t kind) {
  // The argument's own link decides first, so kind matters just for token lists; it may be a
  // parameter symbol or a macro kind, hence the two tests for text.
  bool expression = value_link(q) == VOID_LINK;
  if (expression)
    emit_on_fresh_line(S_DIAG_EXPR_PARAM);
  else if (kind >= TEXT_PARAM_BASE || kind == MACRO_KIND_TEXT)
    emit_on_fresh_line(S_DIAG_TEXT_PARAM);
  else
    emit_on_fresh_line(S_DIAG_SUFFIX_PARAM);
  emit_integer(k);
  emit_string(S_DIAG_ARG_ARROW);
  if (expression)
    display_value(q, 1);
  else
    display_tokens(q, NULL_REF, 1000, 0);
}

void display_pending_scan() {
  int state = g_input_stack.scanner_state;
  if (state <= SCAN_DISCARDING) return;
  emit_on_fresh_line(S_DIAG_RUNAWAY);
  switch (state) {
    case SCAN_TEXT_ARG: emit_string(S_DIAG_RUNAWAY_ARG); break;
    case SCAN_LOOP_BODY: emit_string(S_DIAG_RUNAWAY_LOOP); break;
    default: emit_string(S_DIAG_RUNAWAY_DEF); break;  // the two kinds of definition body
  }
  end_line();
  // The tokens collected so far hang from TEMP_HEAD, so this must run before that list is reused
  // or released.
  display_tokens(token_link(TEMP_HEAD), NULL_REF, g_print.context_width - 10, 0);
}

}  // namespace zv

/*
 * Turns the interpreter's internal state into readable text for error messages and traces: the
 * place where input is being read, token lists, macros, values, variable names and commands. The
 * printers call one another: a token list can hold a capsule, whose value may name variables, and
 * a variable name is itself built as a temporary token list and handed back to the token printer.
 * They share g_print, where char_tally both measures length against limits and indexes the context
 * ring, so resetting it or not matters in each call. Several routines cut or join live lists while
 * printing and must restore the links before they return.
 */
#include "frame/diagnostics.h"

#include <climits>

#include "arith/fixed_point.h"
#include "expr/linear_deps.h"
#include "expr/values.h"
#include "frame/error_report.h"
#include "frame/run_cycle.h"
#include "geometry/edge_struct.h"
#include "geometry/path_choices.h"
#include "input/input_stack.h"
#include "input/internal_table.h"
#include "input/macro_expand.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

DiagnosticsState g_diagnostics;

void init_diagnostics() { g_diagnostics.split_count = 0; }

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

constexpr int32_t NOT_SET = 1000000;  // ring_limit before the split is marked

void mark_split() {
  int32_t width = g_run.context_width;
  g_diagnostics.split_count = g_print.char_tally;
  g_print.ring_limit = g_print.char_tally + 1 + width - g_run.context_half_width;
  if (g_print.ring_limit < width) g_print.ring_limit = width;
}

// Call this right after the label is printed: the tally reached so far is taken as the label's
// width, then counting restarts at 0 so that the level's text fills the ring from its first slot.
// The caller has to save the selector beforehand, because it is replaced here and not restored.
void begin_pseudo_print(int32_t& label_width) {
  label_width = g_print.char_tally;
  g_print.char_tally = 0;
  g_print.selector = OUT_PSEUDO;
  g_print.ring_limit = NOT_SET;
}

// The name of the macro a TL_MACRO level is reading; a variable macro has no symbol of its own
// and is named by its prefix and suffix lists, joined for the moment of printing.
void print_macro_level_name(const InputLevel& level) {
  if (level.level_name != 0) {
    emit_string(sym_text(level.level_name));
    return;
  }
  // In a token level line_limit is not the end of a line but an index into the argument stack,
  // where the level's arguments begin. For a macro without a symbol the first two slots hold the
  // prefix and the suffix.
  NodeRef prefix = g_input_stack.argument_stack[level.line_limit];
  NodeRef suffix = g_input_stack.argument_stack[level.line_limit + 1];
  if (prefix == NULL_REF) {
    display_tokens(suffix, NULL_REF, 20, g_print.char_tally);
    return;
  }
  NodeRef last = prefix;
  while (token_link(last) != NULL_REF) last = token_link(last);
  // The two lists are joined only while they are printed. Without the cut two lines below, the
  // prefix argument would keep the suffix tokens as its own tail, and both lists are still in use
  // as arguments. The limit of 20 may end the display early, but the cut is made all the same.
  set_token_link(last, suffix);
  display_tokens(prefix, NULL_REF, 20, g_print.char_tally);
  set_token_link(last, NULL_REF);
}

void print_token_level_label(const InputLevel& level) {
  switch (level.level_kind) {
    case TL_LOOP_ENDLESS:
      emit_on_fresh_line(S_DIAG_LOOP_BODY);
      break;
    case TL_LOOP_BODY: {
      emit_on_fresh_line(S_DIAG_LOOP_TEXT);
      NodeRef v = g_input_stack.argument_stack[level.line_limit];
      if (v != NULL_REF) {
        // VOID_LINK in the link field marks a loop value that is an expression; otherwise the
        // value is the head of a token list. Passing the current tally as start keeps the
        // characters of the label counted, so label_width comes out right and the limit of 20
        // covers the label too.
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
      // A pushed-back list whose read_pos is NULL_REF has been read to its end; otherwise some of
      // its tokens are still to be read.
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
    // The text runs from level_start up to, but not including, line_limit. When read_pos is at or
    // past line_limit the loop never meets it, and display_input_context marks the split
    // afterwards.
    if (level.line_limit > 0) {
      for (int32_t i = level.level_start; i < level.line_limit; ++i) {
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
  int32_t width = g_run.context_width;
  int32_t half = g_run.context_half_width;
  int32_t split = g_diagnostics.split_count;
  int32_t tally = g_print.char_tally;
  // Counts the characters stored after the split, which end at the tally or at ring_limit,
  // whichever is lower. It is worked out before anything is emitted, because printing the two
  // lines moves char_tally. Continuing the numbers of mark_split, a tally of 200 with ring_limit
  // 131 and split 100 gives m = 31.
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
  // When everything fits, all m characters are shown; otherwise room is kept for the dots. With
  // width 72, n = 42 and m = 31 the sum is 73, so p is 100 + 27 = 127: 42 blanks, 27 characters
  // and three dots make 72.
  p = m + n <= width ? split + m : split + (width - n - 3);
  for (int32_t q = split; q < p; ++q) emit_char(g_print.context_ring[q % width]);
  if (m + n > width) emit_string(S_DIAG_ELLIPSIS);
}

}  // namespace

void display_input_context() {
  int32_t top = g_input_stack.input_ptr;
  // The level being read lives in cur, outside the stack, so it is copied to the top slot before
  // the walk. The loop then overwrites cur with each level it visits, and the last line of the
  // function puts the real one back; leaving without that would resume reading at the wrong level.
  g_input_stack.stack[top] = g_input_stack.cur;
  for (int32_t k = top; k >= 0; --k) {
    const InputLevel& level = g_input_stack.stack[k];
    g_input_stack.cur = level;
    // Pushed-back lists that are used up tell the reader nothing, so they are skipped, except at
    // the top, where the list holds the tokens just read.
    if (k != top && level.level_kind == TL_PUSHED_BACK && level.read_pos == NULL_REF) continue;
    g_print.char_tally = 0;
    int saved_selector = g_print.selector;
    int32_t label_width = print_level(level, k);
    g_print.selector = saved_selector;
    if (g_print.ring_limit == NOT_SET) mark_split();
    print_two_lines(label_width);
    // The walk goes outward from the innermost level and stops at the first one that reads a real
    // file, or at the bottom of the stack. Levels that enclose that file are not shown.
    if (is_file_kind(level.level_kind) && (level.level_name > NAME_STRING || k == 0)) break;
  }
  g_input_stack.cur = g_input_stack.stack[top];
}

// ================================================================================================
// Token lists
// ================================================================================================

namespace {

constexpr int CLASS_START = 3;  // the class before the first token (that of the comment mark)

// Prints one token and returns its class, or -1 when p points outside the memory (the display
// stops there).
int show_token(NodeRef p, int prev) {
  // This test comes before any field of p is read, so that a damaged link ends the display with a
  // message instead of being followed.
  if (p < 0 || p > g_node_alloc.high_end) {
    emit_string(S_DIAG_BAD_POINTER);
    return -1;
  }
  if (!is_one_word_node(p)) {  // a constant or a capsule
    int t = value_type(p);
    if (name_kind(p) == NK_TOKEN) {
      if (t == VT_NUM) {
        Fix16 v = value_of(p);
        // A number right after a number needs a space, or 3 followed by 4 would show as 34. A
        // negative number is put in brackets and so reports the class of a right bracket, not of a
        // digit.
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
      if (t == VT_STR) {
        emit_char('"');
        emit_string_visible(value_of(p));
        emit_char('"');
        return CC_QUOTE;
      }
      emit_string(S_DIAG_BAD_TOKEN);
      return CC_LETTER;
    }
    // A capsule has no written form, so its value is shown in parentheses at the lowest verbosity.
    // The type range keeps display_value to types that can stand in an expression; other types are
    // reported as a bad token.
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
  // Parameters are stored as symbol numbers at or above EXPR_PARAM_BASE, in three rising ranges,
  // and taking off the base leaves the parameter's number: SUFFIX_PARAM_BASE + 2 prints 2. They
  // are dealt with first, so that the range check on ordinary symbols further down does not see
  // them.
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
  // The class of a symbol is that of its first character; an empty name counts as a letter.
  int c = string_length(s) > 0 ? char_class_of(g_pool.pool_chars[g_pool.string_starts[s]])
                               : CC_LETTER;
  // Two neighbours of the same class would run together, so they are kept apart: names x and y
  // print as x.y, and most other classes get a space. Classes from CC_COMMA up to just below
  // CC_LETTER get no separator.
  if (c == prev) {
    if (c < CC_COMMA || c > CC_LETTER)
      emit_char(' ');
    else if (c == CC_LETTER)
      emit_char('.');
  }
  emit_string(s);
  return c;
}

}  // namespace

// Both limit and start_tally are absolute tallies: with a start of 15 and a limit of 20 about five
// characters follow. The limit is tested between tokens, so the last token may run past it, and
// dots are added if tokens remain. The split is marked just before token q is printed; a q of
// NULL_REF never matches, so callers outside the context display pass that.
void display_tokens(NodeRef p, NodeRef q, int32_t limit, int32_t start_tally) {
  g_print.char_tally = start_tally;
  int prev = CLASS_START;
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
  // Parameter nodes come first and have symbol values above MACRO_KIND_TEXT; the first node at or
  // below it gives the macro's kind and ends the run.
  while (token_node_symbol(p) > MACRO_KIND_TEXT) {
    NodeRef r = token_link(p);
    // The node is cut off from the list so that display_tokens prints this one parameter and no
    // more, then linked back at once. Starting at tally 0 makes char_tally the length of that
    // parameter, which is what gets taken off the limit.
    set_token_link(p, NULL_REF);
    display_tokens(p, NULL_REF, limit, 0);
    set_token_link(p, r);
    p = r;
    // Once the limit is used up, display_tokens has printed only dots for this parameter, and the
    // kind and the body are left out.
    if (limit <= 0) return;
    limit -= g_print.char_tally;
  }
  g_print.char_tally = 0;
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
      // The kind is turned into the matching parameter base because display_command looks a
      // keyword up by its exact modifier. A modifier with no match would fall back to the first
      // CMD_PARAM_KIND keyword and could name the wrong kind.
      ModCode base = kind == MACRO_KIND_EXPR     ? EXPR_PARAM_BASE
                     : kind == MACRO_KIND_SUFFIX ? SUFFIX_PARAM_BASE
                                                 : TEXT_PARAM_BASE;
      emit_char('<');
      display_command(CMD_PARAM_KIND, base);
      emit_string(S_DIAG_CLOSING_ARROW);
      break;
    }
  }
  display_tokens(token_link(p), q, limit - g_print.char_tally, 0);
}

// For a macro without a symbol, the first two argument nodes hold the prefix and suffix in their
// second halves. With no prefix, the first token of the suffix list alone gives the name.
// Otherwise the lists are joined for printing and cut again, as in print_macro_level_name.
void display_macro_name(NodeRef args, SymRef sym) {
  if (sym != 0) {
    emit_string(sym_text(sym));
    return;
  }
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

// An expression argument is recognised by VOID_LINK in its link, whatever kind says. For the
// others kind may be either a parameter code or a macro kind, which is why both forms of text are
// tested; what remains is a suffix.
void display_macro_argument(NodeRef q, int32_t k, int32_t kind) {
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

// Does nothing unless the scanner is in the middle of an argument, a loop body or a definition.
// The tokens collected so far hang from TEMP_HEAD, and the limit of context_width - 10 keeps them
// to about one line.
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
  display_tokens(token_link(TEMP_HEAD), NULL_REF, g_run.context_width - 10, 0);
}

// ================================================================================================
// Values and variables
// ================================================================================================

namespace {

// An unknown's ring is shown by the first member that is not a capsule (a named variable);
// a ring of capsules only is shown by its first member.
void print_ring_member(NodeRef v) {
  NodeRef q = v;
  // Members are chained in a circle through their value fields, so coming back to v means that the
  // whole ring is capsules. A NULL_REF ends the search in the same way.
  while (name_kind(q) == NK_DETACHED) {
    q = value_of(q);
    if (q == v || q == NULL_REF) {
      q = v;
      break;
    }
  }
  display_variable_name(q);
}

// A dependent numeric: the linear form, or only the word for one when nothing would be gained.
void print_dependent(NodeRef list, int t, int verbosity) {
  if (dep_var(list) != NULL_REF || verbosity > 0)
    display_linear_form(list, t);
  else
    emit_string(S_DIAG_LINEAR_FORM);
}

void print_parts(NodeRef p, int t, int verbosity) {
  NodeRef parts = value_of(p);
  if (parts == NULL_REF) {
    display_type_name(t);
    return;
  }
  emit_char('(');
  // The parts are value nodes laid out one after another in a single block, so the size of the
  // block for type t decides how many are printed. A part can be known while its neighbour is not,
  // hence a form for each.
  for (int32_t off = 0; off < parts_node_size(t); off += VALUE_NODE_SIZE) {
    if (off > 0) emit_char(',');
    NodeRef q = parts + off;
    int tq = value_type(q);
    if (tq == VT_NUM)
      emit_fix16(value_of(q));
    else if (tq == VT_NUM_FREE)
      display_variable_name(q);
    else if (tq == VT_NUM_DEP || tq == VT_NUM_DEPX)
      print_dependent(dep_list(q), tq, verbosity);
    else
      display_type_name(tq);
  }
  emit_char(')');
}

// Paths, future pens and pictures at full verbosity. On the terminal only the type is named
// unless tracing goes there too; the shape itself goes where the diagnostic goes. Pens are
// named by their type until they have a shape display of their own.
void print_shape(NodeRef p, int t) {
  if (t != VT_PATH && t != VT_PEN_PENDING && t != VT_PIC) {
    display_type_name(t);
    return;
  }
  // The terminal gets only a short notice, then the selector goes back to OUT_BOTH before the
  // shape is shown, since the code that prints the shape works from the selector it finds.
  if (g_print.selector == OUT_BOTH && internal(INT_TRACE_TO_TERMINAL) <= 0) {
    g_print.selector = OUT_TERMINAL;
    display_type_name(t);
    emit_char(' ');
    emit_string(S_FRAME_SEE_TRANSCRIPT);
    g_print.selector = OUT_BOTH;
  }
  if (t == VT_PIC)
    show_picture(value_of(p), S_TEXT_EMPTY, false);
  else
    show_path(value_of(p), t == VT_PATH ? S_TEXT_EMPTY : S_DIAG_FUTURE_PEN_CAPTION, false);
}

void show_value_node(NodeRef p, int verbosity) {
  int t = value_type(p);
  int32_t v = value_of(p);
  switch (t) {
    case VT_VOID: emit_string(S_DIAG_VACUOUS); break;
    case VT_BOOL: emit_string(v == BOOL_TRUE ? S_KW_TRUE : S_KW_FALSE); break;
    case VT_BOOL_UNK:
    case VT_STR_UNK:
    case VT_PEN_UNK:
    case VT_PATH_UNK:
    case VT_PIC_UNK:
    case VT_NUM_UNK:
      display_type_name(t);
      if (v != NULL_REF) {
        emit_char(' ');
        print_ring_member(v);
      }
      break;
    case VT_STR:
      emit_char('"');
      emit_string_visible(v);
      emit_char('"');
      break;
    case VT_PEN:
    case VT_PEN_PENDING:
    case VT_PATH:
    case VT_PIC:
      // Verbosity 0 and 1 give only the type name for these large values; 2 and above print the
      // shape.
      if (verbosity <= 1)
        display_type_name(t);
      else
        print_shape(p, t);
      break;
    case VT_XFORM:
    case VT_PAIR: print_parts(p, t, verbosity); break;
    case VT_NUM: emit_fix16(v); break;
    case VT_NUM_DEP:
    case VT_NUM_DEPX: print_dependent(v, t, verbosity); break;
    case VT_NUM_FREE: display_variable_name(p); break;
    default: raise_internal(S_DIAG_VALUE_DISPLAY);
  }
}

}  // namespace

void display_value(NodeRef p, int verbosity) {
  if (p != NULL_REF) {
    show_value_node(p, verbosity);
    return;
  }
  // A p of NULL_REF stands for the current expression result. It is moved into a node so that the
  // same code can print it, and must be popped back afterwards, or showing the value would lose
  // the result.
  NodeRef held = push_result_to_node();
  show_value_node(held, verbosity);
  pop_result_from_node(held);
}

void display_variable_name(NodeRef p) {
  static constexpr StrNum part_names[] = {'x', 'y', S_DIAG_XX, S_DIAG_XY, S_DIAG_YX, S_DIAG_YY};
  // Part kinds are numbered from NK_PART_X in the order of part_names, so the difference is the
  // index. The loop climbs to the owner after each part and also catches the higher kinds of
  // capsules and tokens, which have no name and are shown by their node number.
  while (name_kind(p) >= NK_PART_X) {
    int nk = name_kind(p);
    if (nk == NK_DETACHED || nk == NK_TOKEN) {
      emit_string(S_DIAG_CAPSULE);
      emit_integer(p);
      return;
    }
    emit_string(part_names[nk - NK_PART_X]);
    emit_string(S_DIAG_PART);
    p = part_owner(p);
  }
  // The suffixes, collected from the bottom up into a temporary token list.
  NodeRef suffixes = NULL_REF;
  // Each step puts its suffix in front of the list, so climbing from the node to the root leaves
  // the suffixes in reading order. For x[3].a the list grows from a to 3 a, then the root adds x,
  // and it prints as x3a.
  while (name_kind(p) > NK_SAVED_ROOT) {
    NodeRef r;
    switch (name_kind(p)) {
      case NK_SUBSCRIPT:
        r = make_numeric_token(subscript_of(p));
        // Only an attribute node leads to the parent, so a subscript follows its list to the
        // attribute that ends it.
        do p = value_link(p);
        while (name_kind(p) != NK_ATTRIBUTE);
        break;
      case NK_SELF:
        // An NK_SELF node stands for its parent's own value, so it adds no suffix and only moves
        // up.
        p = attr_parent(value_link(p));
        continue;
      case NK_ATTRIBUTE:
        r = new_symbol_token(attr_key(p));
        break;
      default:
        raise_internal(S_DIAG_VALUE_DISPLAY);
    }
    set_token_link(r, suffixes);
    suffixes = r;
    p = attr_parent(p);
  }
  NodeRef name = new_symbol_token(value_link(p));
  set_token_link(name, suffixes);
  if (name_kind(p) == NK_SAVED_ROOT) emit_string(S_DIAG_SAVED);
  // Starting from the current tally keeps any part words or the saved mark printed before the name
  // in the count, which matters when the name goes to the context ring. The temporary tokens are
  // released right after.
  display_tokens(name, NULL_REF, INT32_MAX, g_print.char_tally);
  release_node_list(name);
}

void display_linear_form(NodeRef p, int kind) {
  NodeRef first = p;
  // The list ends with a constant term, the one without a variable, and that is where the loop
  // returns. A zero constant is dropped unless it is the whole form: terms 2x, -y and 0 print as
  // 2x-y, while a lone 0 prints as 0.
  for (;; p = dep_next(p)) {
    NodeRef x = dep_var(p);
    int32_t c = dep_coef(p);
    if (x == NULL_REF) {  // the constant term
      if (c != 0 || p == first) {
        if (c > 0 && p != first) emit_char('+');
        emit_fix16(c);
      }
      return;
    }
    if (c < 0)
      emit_char('-');
    else if (p != first)
      emit_char('+');
    int32_t v = c < 0 ? -c : c;
    // Coefficients of a VT_NUM_DEP list are fractions with 28 binary places and are rounded to the
    // 16 of a Fix16 before printing; those of VT_NUM_DEPX already have that form. A coefficient
    // that comes out as exactly one is left out, so x is not shown as 1x.
    if (kind == VT_NUM_DEP) v = round_frac28_to_fix16(v);
    if (v != FIX_ONE) emit_fix16(v);
    if (value_type(x) != VT_NUM_FREE) raise_internal(S_DIAG_VALUE_DISPLAY);
    display_variable_name(x);
    // The remainder of the serial number records the variable's scaling, two units for each
    // printed S_DIAG_SCALE: a remainder of 6 prints it three times.
    for (int32_t r = serial_of(x) % SERIAL_STEP; r > 0; r -= 2) emit_string(S_DIAG_SCALE);
  }
}

void display_type_name(int t) {
  switch (t) {
    case VT_BOOL: emit_string(S_KW_BOOLEAN); break;
    case VT_STR: emit_string(S_KW_STRING); break;
    case VT_PEN: emit_string(S_KW_PEN); break;
    case VT_PATH: emit_string(S_KW_PATH); break;
    case VT_PIC: emit_string(S_KW_PICTURE); break;
    case VT_XFORM: emit_string(S_KW_TRANSFORM); break;
    case VT_PAIR: emit_string(S_KW_PAIR); break;
    case VT_NUM_UNK: emit_string(S_KW_NUMERIC); break;
    case VT_BOOL_UNK:
    case VT_STR_UNK:
    case VT_PEN_UNK:
    case VT_PATH_UNK:
    case VT_PIC_UNK:  // "unknown" and the name of the known kind one below
      emit_string(S_KW_UNKNOWN);
      emit_char(' ');
      display_type_name(t - 1);
      break;
    case VT_VOID: emit_string(S_DIAG_VACUOUS); break;
    case VT_PEN_PENDING: emit_string(S_DIAG_FUTURE_PEN); break;
    case VT_NUM:
      emit_string(S_KW_KNOWN);
      emit_char(' ');
      emit_string(S_KW_NUMERIC);
      break;
    case VT_NUM_DEP: emit_string(S_DIAG_T_DEPENDENT); break;
    case VT_NUM_DEPX: emit_string(S_DIAG_T_PROTO_DEP); break;
    case VT_NUM_FREE: emit_string(S_DIAG_T_INDEPENDENT); break;
    case VT_TOKENS: emit_string(S_DIAG_T_TOKENS); break;
    case VT_COMPOUND: emit_string(S_DIAG_T_COMPOUND); break;
    case VT_MACRO: emit_string(S_DIAG_T_MACRO); break;
    case VT_MACRO_SFX: emit_string(S_DIAG_T_SUFFIX_MACRO); break;
    default: emit_string(S_DIAG_T_UNDEFINED); break;
  }
}

// ================================================================================================
// Commands and operations
// ================================================================================================

namespace {

// The keyword registered with exactly this code and modifier; 0 when there is none.
StrNum keyword_of(CmdCode cmd, ModCode mod) { return primitive_keyword(cmd, mod); }

// The first keyword registered with this code: for the codes that carry a single keyword the
// modifier plays no part.
StrNum sole_keyword_of(CmdCode cmd) {
  for (int k = 0; k < k_primitive_count; ++k)
    if (k_primitives[k].cmd == cmd) return k_primitives[k].text;
  return 0;
}

bool is_operator_code(CmdCode cmd) {
  switch (cmd) {
    case CMD_CONSTANT_OP: case CMD_PREFIX_OP: case CMD_CYCLE: case CMD_OF_OP:
    case CMD_SIGN_OP: case CMD_T_BINARY_OP: case CMD_AMP: case CMD_E_BINARY_OP:
    case CMD_EQUALS: case CMD_AND_WORD: case CMD_SLASH: case CMD_S_BINARY_OP:
      return true;
    default:
      return false;
  }
}

// The keyword of the operator primitive registered with operation code op; 0 when none.
StrNum operation_keyword(int op) {
  // The same modifier number can belong to unrelated commands, so the code must also be an
  // operator's before the keyword is taken.
  for (int k = 0; k < k_primitive_count; ++k)
    if (k_primitives[k].mod == op && is_operator_code(k_primitives[k].cmd))
      return k_primitives[k].text;
  return 0;
}

void print_keyword_or_unknown(StrNum s) { emit_string(s != 0 ? s : S_DIAG_UNKNOWN_CMD); }

// An operator macro: its defining keyword and its body after the parameter nodes.
void print_operator_macro(CmdCode cmd, ModCode body) {
  display_command(CMD_DEFINE, cmd);
  emit_string(S_DIAG_OP_MACRO);
  end_line();
  NodeRef list = token_link(token_link(body));
  display_tokens(list, NULL_REF, 1000, 0);
}

}  // namespace

// Commands that are not plain keywords, or whose text depends on the modifier, are handled in the
// first switch; the rest go through the keyword table. Out-of-range codes and modifiers print a
// fallback text instead of being used as an index, which matters for a routine that runs while
// errors are reported.
void display_command(CmdCode cmd, ModCode mod) {
  switch (cmd) {
    case CMD_COND_BEGIN:
    case CMD_COND_BRANCH:
      emit_string(mod == 1 ? S_KW_IF : mod == 2 ? S_KW_ENDIF : mod == 3 ? S_KW_ELSE : S_KW_ELSEIF);
      return;
    case CMD_LOOP_REPEAT: emit_string(S_DIAG_LOOP_REPEAT); return;
    case CMD_NOTHING: emit_char('\\'); return;
    case CMD_MACRO: emit_string(S_DIAG_MACRO); return;
    case CMD_TYPE_WORD: display_type_name(mod); return;
    case CMD_OPEN_DELIM:
    case CMD_CLOSE_DELIM:
      emit_string(cmd == CMD_OPEN_DELIM ? S_DIAG_LEFT : S_DIAG_RIGHT);
      emit_string(S_DIAG_DELIM_MATCHES);
      if (mod > 0 && mod <= SYMBOL_COUNT)
        emit_string(sym_text(mod));
      else
        emit_string(S_DIAG_NO_NAME);
      return;
    case CMD_INTERNAL_VAR:
      if (mod >= 1 && mod <= g_internal_table.count)
        emit_string(g_internal_table.name[mod]);
      else
        emit_string(S_DIAG_UNKNOWN_CMD);
      return;
    case CMD_NAME: emit_string(mod == NULL_REF ? S_DIAG_NEW_NAME : S_DIAG_VARIABLE); return;
    case CMD_T_MACRO_OP:
    case CMD_E_MACRO_OP:
    case CMD_S_MACRO_OP: print_operator_macro(cmd, mod); return;
    case CMD_OPEN_BRACE: emit_char('{'); return;
    case CMD_OPEN_BRACKET: emit_char('['); return;
    case CMD_CLOSE_BRACKET: emit_char(']'); return;
    case CMD_CLOSE_BRACE: emit_char('}'); return;
    case CMD_COLON: emit_char(':'); return;
    case CMD_COMMA: emit_char(','); return;
    case CMD_SEMICOLON: emit_char(';'); return;
    case CMD_JOIN: emit_string(S_KW_JOIN); return;
    case CMD_MACRO_SPECIAL:
      if (mod == 2) {
        emit_char('@');
        return;
      }
      print_keyword_or_unknown(keyword_of(cmd, mod));
      return;
    case CMD_VALUE_TOKEN:
    case CMD_STRING_CONST:
    case CMD_NUMBER_CONST: emit_string(S_DIAG_UNKNOWN_CMD); return;
    default: break;
  }
  if (cmd < 1 || cmd > CMD_MAX) {
    emit_string(S_DIAG_UNKNOWN_CMD);
    return;
  }
  // For operator commands the modifier is the operation code, so the name comes from that rather
  // than from the command.
  if (is_operator_code(cmd)) {
    display_operation_name(mod);
    return;
  }
  // Codes whose keywords differ by modifier, then those with one keyword only.
  StrNum s = keyword_of(cmd, mod);
  // The exact match has to be tried first: for a command with several keywords, the fallback would
  // return the first of them whatever the modifier.
  if (s == 0) s = sole_keyword_of(cmd);
  print_keyword_or_unknown(s);
}

void display_command_trace(CmdCode cmd, ModCode mod) {
  open_diagnostic();
  emit_on_fresh_line('{');
  display_command(cmd, mod);
  emit_char('}');
  close_diagnostic(false);
}

// Codes from 0 to VT_NUM_UNK are value types, used as operations that test for that type, so they
// print as type names. An operation with no registered keyword prints as S_KW_JOIN.
void display_operation_name(int op) {
  if (op >= 0 && op <= VT_NUM_UNK) {
    display_type_name(op);
    return;
  }
  switch (op) {
    case OP_PLUS: emit_char('+'); return;
    case OP_MINUS: emit_char('-'); return;
    case OP_TIMES: emit_char('*'); return;
    case OP_DIVIDE: emit_char('/'); return;
    case OP_LESS: emit_char('<'); return;
    case OP_GREATER: emit_char('>'); return;
    case OP_EQUAL: emit_char('='); return;
    case OP_CONCAT: emit_char('&'); return;
    default: break;
  }
  StrNum s = (op >= OP_TRUE && op <= OP_MAX && op != OP_NO_ACTION) ? operation_keyword(op) : 0;
  emit_string(s != 0 ? s : S_KW_JOIN);
}

// ================================================================================================
// Tracing
// ================================================================================================

void open_trace_header(StrNum s, StrNum t, bool fresh_line) {
  // The diagnostic is left open so that the caller can print its trace after the colon; the caller
  // must then call close_diagnostic.
  open_diagnostic();
  if (fresh_line)
    emit_on_fresh_line(s);
  else
    emit_string(s);
  emit_string(S_DIAG_AT_LINE);
  emit_integer(g_input_stack.line_number);
  emit_string(t);
  emit_char(':');
}

}  // namespace zv

#include "input/symbols.h"

#include <algorithm>
#include <cstring>

#include "base/internal_table.h"
#include "expr/values.h"
#include "input/input_stack.h"
#include "input/macro_expand.h"
#include "input/tokenizer.h"
#include "memory/node_alloc.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

SymbolState g_symbols;

// ---- hashing ------------------------------------------------------------------------------------
// A name of one character is its own symbol (code + 1) and never touches the hash. A longer
// name is hashed by h := 2h + c over its characters, reduced below HASH_PRIME whenever it
// reaches it, and starts its search at slot h + HASH_FIRST (257..3647). Each slot heads a
// chain through `next`; the chain is followed until the name is found or the chain ends.
//
// A new name goes into the slot where its chain ended if that slot is free. Otherwise the
// table hands out the highest free slot below hash_low_water, which falls from 4257 towards
// 257 and never rises again, and links it to the end of the chain. So the first names take
// their home slots, and colliding names fill the table from the top down; chains may pass
// through slots that are other chains' home slots, which is why a home slot can be found
// already taken by a name of a different chain. The table is full when hash_low_water would
// pass HASH_FIRST: that is the hash-size capacity error, after at most HASH_SIZE names.
//
// Names are pool strings with the permanent reference count; the primitives keep the pool
// keyword string itself as their name (register_primitive discards the copy lookup made).
// hash_low_water, the two arrays and symbol_count belong to the memory image.

void clear_symbol_entries() {
  for (SymRef p = 0; p <= SYMBOL_COUNT; ++p) {
    g_symbols.names[p] = SymbolName{0, 0};
    g_symbols.meanings[p] = SymbolMeaning{NULL_REF, CMD_NAME};
  }
}

// Every entry is asked, without stopping at the first that differs: a loop without an exit
// the compiler runs several entries a step.
bool symbol_entries_untouched() {
  int32_t differs = 0;
  for (SymRef p = 0; p <= SYMBOL_COUNT; ++p) {
    const SymbolName& n = g_symbols.names[p];
    const SymbolMeaning& m = g_symbols.meanings[p];
    differs |= n.text | n.next | (m.sym_mod ^ NULL_REF) | (m.sym_cmd ^ CMD_NAME);
  }
  return differs == 0;
}

SymbolName* live_symbol_names() { return g_symbols.names; }
SymbolMeaning* live_symbol_meanings() { return g_symbols.meanings; }

void init_symbols() {
  clear_symbol_entries();
  g_symbols.hash_low_water = HASH_LAST + 1;
  g_symbols.symbol_count = 0;
  g_symbols.save_top = NULL_REF;
  g_symbols.group_begin_sym = 0;
  g_symbols.group_end_sym = 0;
  g_symbols.start_token = 0;
}

void set_start_token(SymRef s) { g_symbols.start_token = s; }

void restore_symbols(const SymbolName* names, const SymbolMeaning* meanings,
                     SymRef hash_low_water, int32_t symbol_count, SymRef group_begin_sym,
                     SymRef group_end_sym) {
  if (names != g_symbols.names) std::copy(names, names + SYMBOL_COUNT + 1, g_symbols.names);
  if (meanings != g_symbols.meanings)
    std::copy(meanings, meanings + SYMBOL_COUNT + 1, g_symbols.meanings);
  g_symbols.hash_low_water = hash_low_water;
  g_symbols.symbol_count = symbol_count;
  g_symbols.group_begin_sym = group_begin_sym;
  g_symbols.group_end_sym = group_end_sym;
}

SymRef lookup_symbol(int32_t j, int32_t l) {
  const uint8_t* buf = g_line.line_buffer;
  if (l == 1) {
    SymRef p = buf[j] + 1;
    set_sym_text(p, buf[j]);
    return p;
  }
  int32_t h = buf[j];
  for (int32_t k = j + 1; k < j + l; ++k) {
    h = h + h + buf[k];
    if (h >= HASH_PRIME) h %= HASH_PRIME;
  }
  SymRef p = h + HASH_FIRST;
  for (;;) {
    StrNum t = sym_text(p);
    if (t > 0 && string_length(t) == l && equals_buffer(t, j)) return p;
    if (sym_next(p) == 0) break;
    p = sym_next(p);
  }
  if (sym_text(p) > 0) {
    do {
      if (g_symbols.hash_low_water == HASH_FIRST) raise_capacity(S_INPUT_HASH_SIZE, HASH_SIZE);
      --g_symbols.hash_low_water;
    } while (sym_text(g_symbols.hash_low_water) != 0);
    g_symbols.names[p].next = g_symbols.hash_low_water;
    p = g_symbols.hash_low_water;
  }
  reserve_pool_room(l);
  for (int32_t k = j; k < j + l; ++k) append_char(buf[k]);
  StrNum s = close_string();
  make_permanent(s);
  set_sym_text(p, s);
  ++g_symbols.symbol_count;
  return p;
}

SymRef lookup_name(const char* text) {
  int32_t n = static_cast<int32_t>(std::strlen(text));
  if (n == 0 || n > LINE_BUFFER_SIZE) return 0;
  uint8_t saved[LINE_BUFFER_SIZE];
  std::memcpy(saved, g_line.line_buffer, static_cast<size_t>(n));
  copy_to_line(0, reinterpret_cast<const uint8_t*>(text), n);
  SymRef p = lookup_symbol(0, n);
  copy_to_line(0, saved, n);
  return p;
}

// ---- the primitives ---------------------------------------------------------------------------

// Registration order: language order of the keywords, each single character beside the
// keywords of its command. Modifiers 4270/4420/4570 are the parameter-code bases.
constexpr PrimitiveEntry k_primitives[] = {
    {S_KW_IF, CMD_COND_BEGIN, COND_IF}, {S_KW_ENDIF, CMD_COND_BRANCH, COND_END},
    {S_KW_ELSE, CMD_COND_BRANCH, COND_ELSE}, {S_KW_ELSEIF, CMD_COND_BRANCH, COND_ELSE_IF},
    {S_KW_INPUT, CMD_INPUT_FILE, INPUT_OPEN}, {S_KW_ENDINPUT, CMD_INPUT_FILE, INPUT_END},
    {S_KW_FOR, CMD_LOOP, EXPR_PARAM_BASE}, {S_KW_FOR_SUFFIXES, CMD_LOOP, SUFFIX_PARAM_BASE},
    {S_KW_FOREVER, CMD_LOOP, LOOP_FOREVER_WORD}, {S_KW_ENDFOR, CMD_LOOP, LOOP_END_WORD},
    {S_KW_EXIT_IF, CMD_LOOP_EXIT, 0}, {'\\', CMD_NOTHING, 0},
    {S_KW_SCAN_STRING, CMD_SCAN_STRING, 0}, {S_KW_EXPAND_AFTER, CMD_PRE_EXPAND, 0},
    {S_KW_DISPLAY, CMD_DISPLAY, 0}, {S_KW_SAVE, CMD_SAVE, 0}, {S_KW_LOCALLY, CMD_INTERIM, 0},
    {S_KW_LET, CMD_LET, 0}, {S_KW_DECLARE_INTERNAL, CMD_DECLARE_INTERNAL, 0},
    {S_KW_MACRO, CMD_DEFINE, DEF_MACRO}, {S_KW_VAR_MACRO, CMD_DEFINE, DEF_VAR_MACRO},
    {S_KW_PRIMARY_OP, CMD_DEFINE, CMD_S_MACRO_OP}, {S_KW_SECONDARY_OP, CMD_DEFINE, CMD_T_MACRO_OP},
    {S_KW_TERTIARY_OP, CMD_DEFINE, CMD_E_MACRO_OP}, {S_KW_ENDMACRO, CMD_DEFINE, DEF_END},
    {S_KW_SHIP, CMD_SHIP, 0}, {S_KW_ADD_TO, CMD_ADD_TO, 0}, {S_KW_CULL, CMD_CULL, 0},
    {S_KW_NEXT_LARGER, CMD_METRIC, METRIC_NEXT_LARGER},
    {S_KW_LIG_KERN, CMD_METRIC, METRIC_LIG_KERN},
    {S_KW_EXTENSIBLE, CMD_METRIC, METRIC_EXTENSIBLE},
    {S_KW_HEADER_BYTE, CMD_METRIC, METRIC_HEADER_BYTE},
    {S_KW_FONT_PARAM, CMD_METRIC, METRIC_FONT_PARAM},
    {S_KW_INNER, CMD_PROTECT, PROTECT_INNER}, {S_KW_OUTER, CMD_PROTECT, PROTECT_OUTER},
    {S_KW_SHOW_TOKEN, CMD_SHOW, SHOW_TOKEN}, {S_KW_SHOW_STATS, CMD_SHOW, SHOW_STATS},
    {S_KW_SHOW, CMD_SHOW, SHOW_EXPR}, {S_KW_SHOW_VAR, CMD_SHOW, SHOW_VAR},
    {S_KW_SHOW_DEPS, CMD_SHOW, SHOW_DEPS},
    {S_KW_BATCH_MODE, CMD_MODE, INTERACT_BATCH}, {S_KW_NONSTOP_MODE, CMD_MODE, INTERACT_NONSTOP},
    {S_KW_SCROLL_MODE, CMD_MODE, INTERACT_SCROLL},
    {S_KW_ERRORSTOP_MODE, CMD_MODE, INTERACT_ERRORSTOP},
    {S_KW_RANDOM_SEED, CMD_SEED, 0},
    {S_KW_MESSAGE, CMD_MESSAGE, MESSAGE_PLAIN}, {S_KW_ERROR_MESSAGE, CMD_MESSAGE, MESSAGE_ERROR},
    {S_KW_ERROR_HELP, CMD_MESSAGE, MESSAGE_HELP},
    {S_KW_AT_JOB_START, CMD_JOB_START_TOKEN, 0}, {S_KW_DELIMITERS, CMD_DELIMITERS, 0},
    {S_KW_OPEN_WINDOW, CMD_OPEN_WINDOW, 0},
    {S_KW_SPECIAL, CMD_SPECIAL, VT_STR}, {S_KW_NUM_SPECIAL, CMD_SPECIAL, VT_NUM},
    {S_KW_NUMERIC, CMD_TYPE_WORD, VT_NUM_UNK}, {S_KW_STRING, CMD_TYPE_WORD, VT_STR},
    {S_KW_BOOLEAN, CMD_TYPE_WORD, VT_BOOL}, {S_KW_PATH, CMD_TYPE_WORD, VT_PATH},
    {S_KW_PEN, CMD_TYPE_WORD, VT_PEN}, {S_KW_PICTURE, CMD_TYPE_WORD, VT_PIC},
    {S_KW_TRANSFORM, CMD_TYPE_WORD, VT_XFORM}, {S_KW_PAIR, CMD_TYPE_WORD, VT_PAIR},
    {S_KW_GROUP, CMD_GROUP_BEGIN, 0},
    {S_KW_TRUE, CMD_CONSTANT_OP, OP_TRUE}, {S_KW_FALSE, CMD_CONSTANT_OP, OP_FALSE},
    {S_KW_EMPTY_PICTURE, CMD_CONSTANT_OP, OP_EMPTY_PICTURE},
    {S_KW_EMPTY_PEN, CMD_CONSTANT_OP, OP_EMPTY_PEN},
    {S_KW_JOB_NAME, CMD_CONSTANT_OP, OP_JOB_NAME}, {S_KW_READ_LINE, CMD_CONSTANT_OP, OP_READ_LINE},
    {S_KW_CIRCLE_PEN, CMD_CONSTANT_OP, OP_CIRCLE_PEN},
    {S_KW_NORMAL_RANDOM, CMD_CONSTANT_OP, OP_NORMAL_RANDOM},
    {S_KW_ODD, CMD_PREFIX_OP, OP_IS_ODD}, {S_KW_KNOWN, CMD_PREFIX_OP, OP_IS_KNOWN},
    {S_KW_UNKNOWN, CMD_PREFIX_OP, OP_IS_UNKNOWN}, {S_KW_NOT, CMD_PREFIX_OP, OP_NOT},
    {S_KW_DECIMAL, CMD_PREFIX_OP, OP_TO_DECIMAL}, {S_KW_REVERSE, CMD_PREFIX_OP, OP_REVERSE_PATH},
    {S_KW_TO_PATH, CMD_PREFIX_OP, OP_PEN_TO_PATH}, {S_KW_TO_PEN, CMD_PREFIX_OP, OP_PATH_TO_PEN},
    {S_KW_TOTAL_WEIGHT, CMD_PREFIX_OP, OP_PICTURE_WEIGHT},
    {S_KW_OCTAL, CMD_PREFIX_OP, OP_FROM_OCTAL}, {S_KW_HEX, CMD_PREFIX_OP, OP_FROM_HEX},
    {S_KW_CODE_OF, CMD_PREFIX_OP, OP_CHAR_CODE}, {S_KW_CHAR, CMD_PREFIX_OP, OP_CODE_CHAR},
    {S_KW_LENGTH, CMD_PREFIX_OP, OP_LENGTH},
    {S_KW_TURNING_NUMBER, CMD_PREFIX_OP, OP_TURNING_NUMBER},
    {S_KW_X_PART, CMD_PREFIX_OP, OP_PART_X}, {S_KW_Y_PART, CMD_PREFIX_OP, OP_PART_Y},
    {S_KW_XX_PART, CMD_PREFIX_OP, OP_PART_XX}, {S_KW_XY_PART, CMD_PREFIX_OP, OP_PART_XY},
    {S_KW_YX_PART, CMD_PREFIX_OP, OP_PART_YX}, {S_KW_YY_PART, CMD_PREFIX_OP, OP_PART_YY},
    {S_KW_SQRT, CMD_PREFIX_OP, OP_SQUARE_ROOT}, {S_KW_SCALED_EXP, CMD_PREFIX_OP, OP_EXPONENTIAL},
    {S_KW_SCALED_LOG, CMD_PREFIX_OP, OP_LOGARITHM}, {S_KW_SIN_DEG, CMD_PREFIX_OP, OP_SINE},
    {S_KW_COS_DEG, CMD_PREFIX_OP, OP_COSINE}, {S_KW_FLOOR, CMD_PREFIX_OP, OP_FLOOR},
    {S_KW_UNIFORM_RANDOM, CMD_PREFIX_OP, OP_UNIFORM_RANDOM},
    {S_KW_HAS_GLYPH, CMD_PREFIX_OP, OP_HAS_CHAR}, {S_KW_ANGLE, CMD_PREFIX_OP, OP_ANGLE_OF},
    {S_KW_NAME_OF, CMD_STRINGIFY, 0}, {S_KW_CYCLE, CMD_CYCLE, OP_IS_CYCLE},
    {S_KW_SUBSTRING, CMD_OF_OP, OP_SUBSTRING}, {S_KW_SUBPATH, CMD_OF_OP, OP_SUBPATH},
    {S_KW_DIRECTION_TIME, CMD_OF_OP, OP_DIRECTION_TIME}, {S_KW_POINT, CMD_OF_OP, OP_POINT_AT},
    {S_KW_PRE_CONTROL, CMD_OF_OP, OP_PRECONTROL_AT},
    {S_KW_POST_CONTROL, CMD_OF_OP, OP_POSTCONTROL_AT},
    {S_KW_PEN_OFFSET, CMD_OF_OP, OP_PEN_OFFSET},
    {S_KW_PYTH_PLUS, CMD_T_BINARY_OP, OP_HYPOT_ADD}, {S_KW_PYTH_MINUS, CMD_T_BINARY_OP, OP_HYPOT_SUB},
    {S_KW_OR, CMD_T_BINARY_OP, OP_OR},
    {S_KW_INTERSECTION_TIMES, CMD_T_BINARY_OP, OP_INTERSECTION},
    {'+', CMD_SIGN_OP, OP_PLUS}, {'-', CMD_SIGN_OP, OP_MINUS},
    {'{', CMD_OPEN_BRACE, 0}, {S_KW_JOIN, CMD_JOIN, 0}, {'&', CMD_AMP, OP_CONCAT},
    {'<', CMD_E_BINARY_OP, OP_LESS}, {S_KW_LESS_OR_EQUAL, CMD_E_BINARY_OP, OP_LESS_EQ},
    {'>', CMD_E_BINARY_OP, OP_GREATER}, {S_KW_GREATER_OR_EQUAL, CMD_E_BINARY_OP, OP_GREATER_EQ},
    {S_KW_UNEQUAL, CMD_E_BINARY_OP, OP_NOT_EQUAL}, {'=', CMD_EQUALS, OP_EQUAL},
    {S_KW_AND, CMD_AND_WORD, OP_AND}, {'/', CMD_SLASH, OP_DIVIDE},
    {'*', CMD_S_BINARY_OP, OP_TIMES},
    {S_KW_ROTATED, CMD_S_BINARY_OP, OP_ROTATE}, {S_KW_SLANTED, CMD_S_BINARY_OP, OP_SLANT},
    {S_KW_SCALED, CMD_S_BINARY_OP, OP_SCALE}, {S_KW_SHIFTED, CMD_S_BINARY_OP, OP_SHIFT},
    {S_KW_TRANSFORMED, CMD_S_BINARY_OP, OP_TRANSFORM},
    {S_KW_X_SCALED, CMD_S_BINARY_OP, OP_SCALE_X}, {S_KW_Y_SCALED, CMD_S_BINARY_OP, OP_SCALE_Y},
    {S_KW_Z_SCALED, CMD_S_BINARY_OP, OP_SCALE_Z},
    {S_KW_EXPR, CMD_PARAM_KIND, EXPR_PARAM_BASE}, {S_KW_SUFFIX, CMD_PARAM_KIND, SUFFIX_PARAM_BASE},
    {S_KW_TEXT, CMD_PARAM_KIND, TEXT_PARAM_BASE},
    {S_KW_PRIMARY, CMD_PARAM_KIND, MACRO_KIND_PRIMARY},
    {S_KW_SECONDARY, CMD_PARAM_KIND, MACRO_KIND_SECONDARY},
    {S_KW_TERTIARY, CMD_PARAM_KIND, MACRO_KIND_TERTIARY},
    {S_KW_CONTROLS, CMD_CONTROLS_WORD, 0}, {S_KW_TENSION, CMD_TENSION_WORD, 0},
    {S_KW_AT_LEAST, CMD_ATLEAST_WORD, 0}, {S_KW_CURL, CMD_CURL_WORD, 0},
    {S_KW_QUOTE, CMD_MACRO_SPECIAL, SPECIAL_QUOTE},
    {S_KW_PREFIX_PARAM, CMD_MACRO_SPECIAL, SPECIAL_PREFIX},
    {'@', CMD_MACRO_SPECIAL, SPECIAL_AT}, {S_KW_SUFFIX_PARAM, CMD_MACRO_SPECIAL, SPECIAL_SUFFIX},
    {'[', CMD_OPEN_BRACKET, 0}, {']', CMD_CLOSE_BRACKET, 0}, {'}', CMD_CLOSE_BRACE, 0},
    {S_KW_WITH_PEN, CMD_WITH_OPTION, VT_PEN}, {S_KW_WITH_WEIGHT, CMD_WITH_OPTION, VT_NUM},
    {S_KW_DROPPING, CMD_CULL_OPTION, CULL_DROP}, {S_KW_KEEPING, CMD_CULL_OPTION, CULL_KEEP},
    {S_KW_CONTOUR, CMD_ADD_KIND, ADD_CONTOUR}, {S_KW_STROKE, CMD_ADD_KIND, ADD_DOUBLE_PATH},
    {S_KW_ALSO, CMD_ADD_KIND, ADD_PICTURE},
    {S_KW_OF, CMD_OF_WORD, 0}, {S_KW_FROM, CMD_FROM_WORD, 0}, {S_KW_TO, CMD_TO_WORD, 0},
    {S_KW_AT, CMD_AT_WORD, 0}, {S_KW_IN_WINDOW, CMD_IN_WINDOW_WORD, 0},
    {S_KW_STEP, CMD_STEP_WORD, 0}, {S_KW_UNTIL, CMD_UNTIL_WORD, 0},
    // The ligature operations in their registration order 0, 1, 5, 2, 6, 3, 7, 11, 128.
    {S_KW_LIG, CMD_LIG_KERN_OP, 0}, {S_KW_LIG_KEEP_RIGHT, CMD_LIG_KERN_OP, 1},
    {S_KW_LIG_KEEP_RIGHT_SKIP, CMD_LIG_KERN_OP, 5}, {S_KW_LIG_KEEP_LEFT, CMD_LIG_KERN_OP, 2},
    {S_KW_LIG_KEEP_LEFT_SKIP, CMD_LIG_KERN_OP, 6}, {S_KW_LIG_KEEP_BOTH, CMD_LIG_KERN_OP, 3},
    {S_KW_LIG_KEEP_BOTH_SKIP, CMD_LIG_KERN_OP, 7},
    {S_KW_LIG_KEEP_BOTH_SKIP_TWO, CMD_LIG_KERN_OP, 11},
    {S_KW_KERN, CMD_LIG_KERN_OP, 128},
    {S_KW_ASSIGN, CMD_ASSIGN, 0}, {S_KW_SKIP_TO, CMD_SKIP_TO, 0},
    {S_KW_FROM_BOUNDARY, CMD_BOUNDARY_LABEL, 0}, {S_KW_DOUBLE_COLON, CMD_DOUBLE_COLON, 0},
    {':', CMD_COLON, 0}, {',', CMD_COMMA, 0}, {';', CMD_SEMICOLON, 0},
    {S_KW_ENDGROUP, CMD_GROUP_END, 0}, {S_KW_END, CMD_STOP_WORD, STOP_END},
    {S_KW_DUMP, CMD_STOP_WORD, STOP_DUMP},
};
const int k_primitive_count = static_cast<int>(sizeof k_primitives / sizeof(PrimitiveEntry));
constexpr int k_table_size = static_cast<int>(sizeof k_primitives / sizeof(PrimitiveEntry));
// 17 single characters and every keyword of the pool table, from S_KW_IF to S_KW_DUMP.
static_assert(k_table_size == 17 + (S_KW_DUMP - S_KW_IF + 1), "every keyword is registered");
static_assert(INT_BUILTIN_COUNT + k_table_size == 226, "226 primitives");

namespace {

// The frozen copy a primitive's meaning is given to, right after it is registered.
SymRef frozen_copy_of(StrNum s) {
  switch (s) {
    case '[': return SYM_FROZEN_LEFT_BRACKET;
    case '/': return SYM_FROZEN_SLASH;
    case ':': return SYM_FROZEN_COLON;
    case ';': return SYM_FROZEN_SEMICOLON;
    case S_KW_ENDFOR: return SYM_FROZEN_END_LOOP;
    case S_KW_ENDMACRO: return SYM_FROZEN_END_DEF;
    case S_KW_ENDIF: return SYM_FROZEN_END_COND;
    case S_KW_ENDGROUP: return SYM_FROZEN_END_GROUP;
    default: return 0;
  }
}

// The symbol a primitive was registered as.
SymRef lookup_primitive_symbol(StrNum s) {
  if (s < 256) return s + 1;
  int32_t n = string_length(s);
  copy_to_line(0, g_pool.pool_chars + g_pool.string_starts[s], n);
  return lookup_symbol(0, n);
}

// Enters the keyword s (a pool string, or a single character below 256) with command cmd and
// modifier mod; the keyword's own pool string becomes the symbol's name.
void register_primitive(StrNum s, CmdCode cmd, ModCode mod) {
  SymRef p;
  if (s < 256) {
    set_line_byte(0, static_cast<uint8_t>(s));
    p = lookup_symbol(0, 1);
  } else {
    int32_t n = string_length(s);
    copy_to_line(0, g_pool.pool_chars + g_pool.string_starts[s], n);
    p = lookup_symbol(0, n);
    // lookup_symbol made a copy of the name as the newest string: the keyword's own pool
    // string becomes the name instead, and the copy is given back.
    StrNum copy = sym_text(p);
    if (copy != s && copy == g_pool.string_count - 1) forget_newest_string();
    set_sym_text(p, s);
  }
  set_sym_cmd(p, cmd);
  set_sym_mod(p, mod);
}

}  // namespace

void register_primitives() {
  for (int k = 1; k <= INT_BUILTIN_COUNT; ++k)
    register_primitive(S_IQ_TRACE_TITLES + k - 1, CMD_INTERNAL_VAR, k);
  for (const PrimitiveEntry& e : k_primitives) {
    register_primitive(e.text, e.cmd, e.mod);
    SymRef frozen = frozen_copy_of(e.text);
    if (frozen != 0) {
      SymRef p = lookup_primitive_symbol(e.text);
      set_sym_text(frozen, sym_text(p));
      sym_meaning(frozen) = sym_meaning(p);
    }
    if (e.text == S_KW_GROUP) g_symbols.group_begin_sym = lookup_primitive_symbol(e.text);
    if (e.text == S_KW_ENDGROUP) g_symbols.group_end_sym = lookup_primitive_symbol(e.text);
  }
}

// WordMemory from nothing, then the symbol table: every slot free, and the frozen symbols
// that are not copies of a primitive.
void init_ini_tables() {
  init_memory_from_nothing();
  init_value_locations();
  init_symbols();
  set_sym_text(SYM_INACCESSIBLE, S_INPUT_SYM_INACCESSIBLE);
  set_sym_text(SYM_FROZEN_REPEAT, S_INPUT_SYM_REPEAT);
  sym_meaning(SYM_FROZEN_REPEAT) = SymbolMeaning{0, CMD_LOOP_REPEAT + OUTER_TAG};
  set_sym_text(SYM_FROZEN_RIGHT_PAREN, ')');
  sym_meaning(SYM_FROZEN_RIGHT_PAREN) = SymbolMeaning{0, CMD_CLOSE_DELIM};
  set_sym_text(SYM_FROZEN_BAD_VAR_MACRO, S_INPUT_SYM_BAD_VAR_MACRO);
  sym_meaning(SYM_FROZEN_BAD_VAR_MACRO) = SymbolMeaning{BAD_VAR_MACRO_NODE, CMD_NAME};
  // Its variable: a fixed root node that belongs to no list and is never freed.
  write_word(BAD_VAR_MACRO_NODE, MemWord{SYM_FROZEN_BAD_VAR_MACRO, 0});
  set_value_type(BAD_VAR_MACRO_NODE, VT_UNDEFINED);
  set_name_kind(BAD_VAR_MACRO_NODE, NK_ROOT);
  write_word(BAD_VAR_MACRO_NODE + 1, MemWord{NULL_REF, 0});
}

StrNum primitive_keyword(CmdCode cmd, ModCode mod) {
  if (cmd == CMD_INTERNAL_VAR)
    return mod >= 1 && mod <= g_internal_table.count ? g_internal_table.name[mod] : 0;
  for (const PrimitiveEntry& e : k_primitives)
    if (e.cmd == cmd && e.mod == mod) return e.text;
  return 0;
}

// ---- reading symbols ----------------------------------------------------------------------------

SymRef take_symbol_token() {
  for (;;) {
    get_next_token();
    SymRef s = g_tokenizer.token_sym;
    if (s > 0 && s <= SYM_INACCESSIBLE) return s;
    start_error_message(S_INPUT_MISSING_SYMBOL);
    if (s > 0) {
      set_help({S_INPUT_MISSING_SYMBOL_HELP1, S_INPUT_MISSING_SYMBOL_HELP2,
                S_INPUT_MISSING_SYMBOL_FROZEN});
    } else {
      set_help({S_INPUT_MISSING_SYMBOL_HELP1, S_INPUT_MISSING_SYMBOL_HELP2,
                S_INPUT_MISSING_SYMBOL_HELP3});
      if (g_tokenizer.token_cmd == CMD_STRING_CONST) release_string_ref(g_tokenizer.token_mod);
    }
    set_current_token(sym_cmd(SYM_INACCESSIBLE), sym_mod(SYM_INACCESSIBLE), SYM_INACCESSIBLE);
    error_after_insert();
  }
}

SymRef take_symbol_token_cleared() {
  SymRef s = take_symbol_token();
  clear_symbol_meaning(s, false);
  return s;
}

// ---- meanings and the save stack ----------------------------------------------------------------

void clear_symbol_meaning(SymRef p, bool saving) {
  int cmd = sym_base_cmd(p);
  ModCode mod = sym_mod(p);
  switch (cmd) {
    case CMD_MACRO:
    case CMD_T_MACRO_OP:
    case CMD_E_MACRO_OP:
    case CMD_S_MACRO_OP:
      if (!saving) drop_token_ref(mod);
      break;
    case CMD_NAME:
      if (mod != NULL_REF) {
        if (saving) {
          set_name_kind(mod, NK_SAVED_ROOT);
        } else {
          release_below(mod);
          free_value_node(mod);
        }
      }
      break;
    default:
      break;
  }
  sym_meaning(p) = sym_meaning(SYM_UNDEFINED);
}

void push_save_boundary() {
  NodeRef p = alloc_word();
  write_second_half(p, 0);
  write_first_half(p, g_symbols.save_top);
  g_symbols.save_top = p;
}

void save_symbol(SymRef q) {
  if (g_symbols.save_top != NULL_REF) {
    NodeRef p = alloc_node(2);
    write_second_half(p, q);
    write_first_half(p, g_symbols.save_top);
    write_first_half(p + 1, sym_mod(q));
    write_second_half(p + 1, sym_cmd(q));
    g_symbols.save_top = p;
  }
  clear_symbol_meaning(q, g_symbols.save_top != NULL_REF);
}

void push_internal_save(int k) {
  if (g_symbols.save_top == NULL_REF) return;
  NodeRef p = alloc_node(2);
  write_second_half(p, k + SAVED_INTERNAL_BASE);
  write_first_half(p, g_symbols.save_top);
  write_first_half(p + 1, internal(k));
  g_symbols.save_top = p;
}

namespace {

// "{restoring " name ["=" value] "}" as a diagnostic, when internal 8 is positive.
void trace_restoring(StrNum name, bool with_value, Fix16 value) {
  if (internal(INT_TRACE_RESTORES) <= 0) return;
  open_diagnostic();
  emit_on_fresh_line(S_INPUT_RESTORING);
  emit_string(name);
  if (with_value) {
    emit_char('=');
    emit_fix16(value);
  }
  emit_char('}');
  close_diagnostic(false);
}

}  // namespace

void restore_saved() {
  NodeRef& top = g_symbols.save_top;
  if (top == NULL_REF) return;  // no group is open: nothing was saved
  while (read_second_half(top) != 0) {
    int32_t q = read_second_half(top);
    if (q <= SYMBOL_COUNT) {
      trace_restoring(sym_text(q), false, 0);
      clear_symbol_meaning(q, false);
      sym_meaning(q) = SymbolMeaning{read_first_half(top + 1), read_second_half(top + 1)};
      if (sym_base_cmd(q) == CMD_NAME && sym_mod(q) != NULL_REF) set_name_kind(sym_mod(q), NK_ROOT);
    } else {
      int k = q - SAVED_INTERNAL_BASE;
      trace_restoring(g_internal_table.name[k], true, read_first_half(top + 1));
      set_internal(k, read_first_half(top + 1));
    }
    NodeRef p = top;
    top = read_first_half(p);
    release_node(p, 2);
  }
  NodeRef p = top;
  top = read_first_half(p);
  release_word(p);
}

void do_protection() {
  int m = g_tokenizer.token_mod;
  do {
    SymRef s = take_symbol_token();
    CmdCode t = sym_cmd(s);
    if (m == PROTECT_INNER) {
      if (t >= OUTER_TAG) set_sym_cmd(s, t - OUTER_TAG);
    } else if (t < OUTER_TAG) {
      set_sym_cmd(s, t + OUTER_TAG);
    }
    get_expanded_token();
  } while (g_tokenizer.token_cmd == CMD_COMMA);
}

}  // namespace zv

// Command codes (the meaning of a symbol, sym_cmd) and operation codes (the modifiers of the
// operator commands). The parsers rely on the order of the command codes: 1..10 are expanded
// before any parser sees them, 11..30 begin statements, 31..43 can begin a primary, 43..45 are
// tertiary operators, 46..51 expression operators, 52..55 secondary operators, and a statement
// ends at 83 or above. A symbol declared outer carries its code + OUTER_TAG.
#pragma once

namespace zv {

enum CommandCode : int {
  CMD_COND_BEGIN = 1, CMD_COND_BRANCH = 2, CMD_INPUT_FILE = 3, CMD_LOOP = 4,
  CMD_LOOP_REPEAT = 5, CMD_LOOP_EXIT = 6, CMD_NOTHING = 7, CMD_SCAN_STRING = 8,
  CMD_PRE_EXPAND = 9, CMD_MACRO = 10,
  CMD_DISPLAY = 11, CMD_SAVE = 12, CMD_INTERIM = 13, CMD_LET = 14, CMD_DECLARE_INTERNAL = 15,
  CMD_DEFINE = 16, CMD_SHIP = 17, CMD_ADD_TO = 18, CMD_CULL = 19, CMD_METRIC = 20,
  CMD_PROTECT = 21, CMD_SHOW = 22, CMD_MODE = 23, CMD_SEED = 24, CMD_MESSAGE = 25,
  CMD_JOB_START_TOKEN = 26, CMD_DELIMITERS = 27, CMD_OPEN_WINDOW = 28, CMD_SPECIAL = 29,
  CMD_TYPE_WORD = 30,
  CMD_OPEN_DELIM = 31, CMD_GROUP_BEGIN = 32, CMD_CONSTANT_OP = 33, CMD_PREFIX_OP = 34,
  CMD_STRINGIFY = 35, CMD_CYCLE = 36, CMD_OF_OP = 37, CMD_VALUE_TOKEN = 38,
  CMD_STRING_CONST = 39, CMD_INTERNAL_VAR = 40, CMD_NAME = 41, CMD_NUMBER_CONST = 42,
  CMD_SIGN_OP = 43, CMD_T_MACRO_OP = 44, CMD_T_BINARY_OP = 45, CMD_OPEN_BRACE = 46,
  CMD_JOIN = 47, CMD_AMP = 48, CMD_E_MACRO_OP = 49, CMD_E_BINARY_OP = 50, CMD_EQUALS = 51,
  CMD_AND_WORD = 52, CMD_S_MACRO_OP = 53, CMD_SLASH = 54, CMD_S_BINARY_OP = 55,
  CMD_PARAM_KIND = 56, CMD_CONTROLS_WORD = 57, CMD_TENSION_WORD = 58, CMD_ATLEAST_WORD = 59,
  CMD_CURL_WORD = 60, CMD_MACRO_SPECIAL = 61, CMD_CLOSE_DELIM = 62, CMD_OPEN_BRACKET = 63,
  CMD_CLOSE_BRACKET = 64, CMD_CLOSE_BRACE = 65, CMD_WITH_OPTION = 66, CMD_CULL_OPTION = 67,
  CMD_ADD_KIND = 68, CMD_OF_WORD = 69, CMD_FROM_WORD = 70, CMD_TO_WORD = 71, CMD_AT_WORD = 72,
  CMD_IN_WINDOW_WORD = 73, CMD_STEP_WORD = 74, CMD_UNTIL_WORD = 75, CMD_LIG_KERN_OP = 76,
  CMD_ASSIGN = 77, CMD_SKIP_TO = 78, CMD_BOUNDARY_LABEL = 79, CMD_DOUBLE_COLON = 80,
  CMD_COLON = 81, CMD_COMMA = 82, CMD_SEMICOLON = 83, CMD_GROUP_END = 84, CMD_STOP_WORD = 85,
  CMD_MAX = CMD_STOP_WORD
};
constexpr int OUTER_TAG = 86;  // added to sym_cmd of a symbol declared outer

enum OperationCode : int {
  OP_TRUE = 30, OP_FALSE, OP_EMPTY_PICTURE, OP_EMPTY_PEN, OP_JOB_NAME, OP_READ_LINE,
  OP_CIRCLE_PEN, OP_NORMAL_RANDOM,
  OP_IS_ODD = 38, OP_IS_KNOWN, OP_IS_UNKNOWN, OP_NOT, OP_TO_DECIMAL, OP_REVERSE_PATH,
  OP_PEN_TO_PATH, OP_PATH_TO_PEN, OP_PICTURE_WEIGHT, OP_FROM_OCTAL, OP_FROM_HEX, OP_CHAR_CODE,
  OP_CODE_CHAR, OP_LENGTH, OP_TURNING_NUMBER, OP_PART_X, OP_PART_Y, OP_PART_XX, OP_PART_XY,
  OP_PART_YX, OP_PART_YY, OP_SQUARE_ROOT, OP_EXPONENTIAL, OP_LOGARITHM, OP_SINE, OP_COSINE,
  OP_FLOOR, OP_UNIFORM_RANDOM, OP_HAS_CHAR, OP_ANGLE_OF, OP_IS_CYCLE,
  OP_PLUS = 69, OP_MINUS, OP_TIMES, OP_DIVIDE, OP_HYPOT_ADD, OP_HYPOT_SUB, OP_OR, OP_AND,
  OP_LESS, OP_LESS_EQ, OP_GREATER, OP_GREATER_EQ, OP_EQUAL, OP_NOT_EQUAL, OP_CONCAT,
  OP_ROTATE, OP_SLANT, OP_SCALE, OP_SHIFT, OP_TRANSFORM, OP_SCALE_X, OP_SCALE_Y, OP_SCALE_Z,
  OP_INTERSECTION = 92, OP_NO_ACTION = 93,
  OP_SUBSTRING = 94, OP_SUBPATH, OP_DIRECTION_TIME, OP_POINT_AT, OP_PRECONTROL_AT,
  OP_POSTCONTROL_AT, OP_PEN_OFFSET,
  OP_MAX = OP_PEN_OFFSET
};
static_assert(OP_IS_CYCLE == 68 && OP_CONCAT == 83 && OP_SCALE_Z == 91, "operation codes");

// ---- modifiers of the commands that carry several keywords ---------------------------------
// The primitive table (symbols.cpp) registers the keywords with these; the command display and
// the code that obeys a command read them back. Modifiers that are other codes (value types,
// parameter bases, macro kinds, interaction modes, operation codes) are named where they live.

// Conditionals (CMD_COND_BEGIN, CMD_COND_BRANCH), also the cond_limit / cond_kind codes.
constexpr int COND_NONE = 0;     // outside every conditional
constexpr int COND_IF = 1;       // the condition is being read; a colon is expected
constexpr int COND_END = 2;      // only endif may come
constexpr int COND_ELSE = 3;
constexpr int COND_ELSE_IF = 4;  // as a limit: elseif, else or endif may come
// CMD_INPUT_FILE: input, endinput.
constexpr int INPUT_OPEN = 0, INPUT_END = 1;
// CMD_LOOP besides for and for_suffixes (EXPR_PARAM_BASE, SUFFIX_PARAM_BASE): endfor, forever.
constexpr int LOOP_END_WORD = 0, LOOP_FOREVER_WORD = 1;
// CMD_DEFINE besides the operator definitions (CMD_S/T/E_MACRO_OP): endmacro, macro, var_macro.
constexpr int DEF_END = 0, DEF_MACRO = 1, DEF_VAR_MACRO = 2;
// CMD_METRIC.
constexpr int METRIC_NEXT_LARGER = 0, METRIC_LIG_KERN = 1, METRIC_EXTENSIBLE = 2,
              METRIC_HEADER_BYTE = 3, METRIC_FONT_PARAM = 4;
// CMD_PROTECT: inner, outer.
constexpr int PROTECT_INNER = 0, PROTECT_OUTER = 1;
// CMD_SHOW.
constexpr int SHOW_TOKEN = 0, SHOW_STATS = 1, SHOW_EXPR = 2, SHOW_VAR = 3, SHOW_DEPS = 4;
// CMD_MESSAGE: message, error_message, error_help.
constexpr int MESSAGE_PLAIN = 0, MESSAGE_ERROR = 1, MESSAGE_HELP = 2;
// CMD_MACRO_SPECIAL: the special tokens of definitions.
constexpr int SPECIAL_QUOTE = 0;   // quote: the next token is stored literally
constexpr int SPECIAL_PREFIX = 1;  // #@ : suffix parameter 0 of a variable macro
constexpr int SPECIAL_AT = 2;      // @  : suffix parameter 1
constexpr int SPECIAL_SUFFIX = 3;  // @# : suffix parameter 2
// CMD_ADD_KIND: stroke (a double path), contour, also (a picture).
constexpr int ADD_DOUBLE_PATH = 0, ADD_CONTOUR = 1, ADD_PICTURE = 2;
// CMD_CULL_OPTION: dropping, keeping.
constexpr int CULL_DROP = 0, CULL_KEEP = 1;
// CMD_STOP_WORD: end, dump.
constexpr int STOP_END = 0, STOP_DUMP = 1;

}  // namespace zv

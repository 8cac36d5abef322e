// Every fixed capacity of the interpreter, in one place. Each one is checked in exactly one
// routine, which raises the capacity error naming it (error_report.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zv {

constexpr int32_t MEM_MAX_REF = 262143;        // highest NodeRef; WordMemory has MEM_MAX_REF+1 words
constexpr int32_t MEM_HIGH_END = 262142;       // highest word in use (LIST_SENTINEL)
constexpr int32_t MAX_STRINGS = 2200;          // strings in the pool, checked by close_string
constexpr int32_t POOL_DEFAULT = 35000;        // default pool size in characters (option mp)
constexpr int32_t POOL_MIN = 20000;            // smallest pool size option mp accepts
constexpr int32_t POOL_MAX = 65500;            // largest pool size option mp accepts
constexpr int32_t POOL_RUN_RESERVE = 8000;     // characters read_pool_file leaves for the run
constexpr int32_t SYMBOL_CAPACITY = 4000;      // hashed symbols, checked by lookup_symbol
constexpr int32_t INPUT_STACK_SIZE = 30;       // input levels, checked when a level is pushed
constexpr int32_t MAX_TEXT_LEVELS = 6;         // open source files and read_line levels
constexpr int32_t LINE_BUFFER_SIZE = 500;      // line buffer positions 0..499, checked by line reads
constexpr int32_t PARAM_STACK_SIZE = 150;      // macro parameters, checked when arguments are stored
constexpr int32_t EXPANSION_DEPTH = 1000;      // expansions nested in one another, checked by macro_expand
constexpr int32_t MAX_INTERNALS = 100;         // internal quantities, checked by declare_internal
constexpr int32_t PATH_RUN_KNOTS = 300;        // knots in one run of choose_control_points
constexpr int32_t ROUNDING_TABLE_SIZE = 300;   // entries of the key-point rounding table
constexpr int32_t MOVE_TABLE_ROWS = 5000;      // rows of one move table in contour filling
constexpr int32_t MAX_PEN_STEPS = 255;         // pen offsets per octant
constexpr int32_t MAX_LIG_STEPS = 5000;        // lig_kern steps of one font (+1 for the boundary step)
constexpr int32_t MAX_KERNS = 500;             // distinct kern values of one font
constexpr int32_t MAX_EXT_RECIPES = 256;       // extensible recipes of one font
constexpr int32_t MAX_HEADER_BYTES = 100;      // metric file header bytes 1..100
constexpr int32_t MAX_FONT_PARAMS = 50;        // font parameters 1..50
constexpr int32_t OPTION_TEXT_SIZE = 128;      // one option text, and the first line from arguments
constexpr int32_t FILE_NAME_SIZE = 255;        // file_name_buffer positions 1..255
constexpr int32_t MAX_HELP_LINES = 6;          // help lines of one error
constexpr int32_t MAX_SERIAL_NUMBER = 0x7FFFFFC0;  // serial numbers of independents, checked by make_independent
constexpr int32_t ERROR_STREAK_LIMIT = 100;    // errors in a row that end the job
constexpr int CONTEXT_RING_MAX = 128;          // characters the printer keeps for a context line
constexpr int DIGIT_BUFFER_SIZE = 17;          // fraction digits the tokenizer keeps; more are dropped
constexpr size_t CHECKED_ARRAY_LIMIT = 65536;  // bytes of one checked array (a 16-bit segment)
constexpr int32_t PAGE_WORDS = 256;            // words per page of the paged layout
constexpr int32_t MAX_PAGES = 1024;            // pages all registered arrays may need together
constexpr int32_t TEXT_TRACE_LIMIT = 100000;   // characters of a macro body the trace shows
constexpr int STACK_MARGIN_SHARE = 4;          // 1/4 of the stack stays free for error reports
constexpr long STACK_MARGIN_MIN = 256L << 10;  // ... and never less than 256 kB of it
constexpr size_t HOST_PATH_SIZE = 4096;        // bytes of the working directory's name
constexpr size_t EDIT_NAME_LIMIT = 257;        // file names in the editor command stay below this

}  // namespace zv

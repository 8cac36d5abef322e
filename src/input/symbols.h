// The symbol table: every symbolic token's name (a pool string), its hash chain and its meaning
// (command code + modifier), the frozen symbols that error recovery inserts, the registration of
// the primitives in initialisation runs, outer/inner protection and the save stack that restores
// meanings at the end of a group. Owns SymbolState g_symbols. Called by the tokenizer, the
// expander, the parsers, the statements, the displays and the memory image; relies on the string
// pool, the node allocator, the value nodes (tag variables) and the error reporter.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "input/command_codes.h"

namespace zv {

// ---- symbol numbers ---------------------------------------------------------------------------
//   1 .. 256      single characters: symbol c + 1 is the character c
//   257 .. 4256   hashed symbols
//   4257 .. 4269  frozen symbols, out of lookup_symbol's reach
constexpr SymRef SYMBOL_COUNT = 4269;          // highest SymRef
constexpr SymRef HASH_FIRST = 257;             // first hashed slot
constexpr int32_t HASH_SIZE = SYMBOL_CAPACITY; // 4000 hashed slots, HASH_FIRST..HASH_LAST
constexpr SymRef HASH_LAST = HASH_FIRST + HASH_SIZE - 1;  // 4256
constexpr int32_t HASH_PRIME = 3391;           // hash values are reduced below this

constexpr SymRef SYM_INACCESSIBLE = 4257;        // undefined tag substituted for a missing symbol
constexpr SymRef SYM_FROZEN_REPEAT = 4258;       // end-of-loop-body marker, CMD_LOOP_REPEAT outer
constexpr SymRef SYM_FROZEN_RIGHT_PAREN = 4259;  // ")" as a right delimiter
constexpr SymRef SYM_FROZEN_LEFT_BRACKET = 4260; // copy of "["
constexpr SymRef SYM_FROZEN_SLASH = 4261;        // copy of "/"
constexpr SymRef SYM_FROZEN_COLON = 4262;        // copy of ":"
constexpr SymRef SYM_FROZEN_SEMICOLON = 4263;    // copy of ";"
constexpr SymRef SYM_FROZEN_END_LOOP = 4264;     // copy of the end-of-loop keyword
constexpr SymRef SYM_FROZEN_END_DEF = 4265;      // copy of the end-of-definition keyword
constexpr SymRef SYM_FROZEN_END_COND = 4266;     // copy of the end-of-conditional keyword
constexpr SymRef SYM_FROZEN_END_GROUP = 4267;    // copy of the end-of-group keyword
constexpr SymRef SYM_FROZEN_BAD_VAR_MACRO = 4268;   // tag whose variable is BAD_VAR_MACRO_NODE
constexpr SymRef SYM_UNDEFINED = 4269;           // the meaning every cleared symbol gets

constexpr NodeRef BAD_VAR_MACRO_NODE = 21;  // fixed value node for a variable macro that has no home
constexpr int32_t SAVED_INTERNAL_BASE = SYMBOL_COUNT;  // save node key of internal k: k + 4269

// ---- the table ----------------------------------------------------------------------------------
struct SymbolName {
  StrNum text;   // the name; 0 = free slot
  SymRef next;   // next symbol of the same hash chain; 0 = end
};
struct SymbolMeaning {
  ModCode sym_mod;  // modifier: operation code, internal index, macro body, variable root, ...
  CmdCode sym_cmd;  // command code, + OUTER_TAG when declared outer
};

struct SymbolState {
  SymbolName names[SYMBOL_COUNT + 1];        // indexed by SymRef; [0] unused
  SymbolMeaning meanings[SYMBOL_COUNT + 1];  // indexed by SymRef; [0] unused
  SymRef hash_low_water;   // lowest hashed slot handed out for a chain; starts at 4257
  int32_t symbol_count;    // hashed names entered, primitives included (statistics)
  NodeRef save_top;        // head of the save stack; NULL_REF outside every group
  SymRef group_begin_sym;  // the group-begin keyword (variable-macro bodies); in memory images
  SymRef group_end_sym;    // the group-end keyword
  SymRef start_token;      // read first in every job (the job-start statement); 0 = none
};
extern SymbolState g_symbols;

inline StrNum sym_text(SymRef p) { return g_symbols.names[p].text; }
inline SymRef sym_next(SymRef p) { return g_symbols.names[p].next; }
inline CmdCode sym_cmd(SymRef p) { return g_symbols.meanings[p].sym_cmd; }
inline ModCode sym_mod(SymRef p) { return g_symbols.meanings[p].sym_mod; }
inline void set_sym_text(SymRef p, StrNum s) { g_symbols.names[p].text = s; }
inline void set_sym_cmd(SymRef p, CmdCode c) { g_symbols.meanings[p].sym_cmd = c; }
inline void set_sym_mod(SymRef p, ModCode m) { g_symbols.meanings[p].sym_mod = m; }
inline SymbolMeaning& sym_meaning(SymRef p) { return g_symbols.meanings[p]; }
// The command a symbol's meaning dispatches on, without the outer tag.
inline CmdCode sym_base_cmd(SymRef p) { return sym_cmd(p) % OUTER_TAG; }

// Every entry free and undefined (tag, no variable), hash_low_water 4257, no save stack.
void init_symbols();
void set_start_token(SymRef s);  // the job-start statement and the memory-image loader
// For the memory-image loader, which can read an image's table straight into the live one while
// the live one is as init_symbols left it (every entry free and undefined): whether it is, the
// live arrays (SYMBOL_COUNT + 1 entries each), and the way back to free, undefined entries when
// the image is refused.
bool symbol_entries_untouched();
SymbolName* live_symbol_names();
SymbolMeaning* live_symbol_meanings();
void clear_symbol_entries();
// A memory image's table replaces the live one (names and meanings: SYMBOL_COUNT + 1 each; the
// live arrays themselves when the image was read into them).
void restore_symbols(const SymbolName* names, const SymbolMeaning* meanings,
                     SymRef hash_low_water, int32_t symbol_count, SymRef group_begin_sym,
                     SymRef group_end_sym);

// ---- start-up (initialisation runs) -------------------------------------------------------------
void init_ini_tables();      // WordMemory, symbols and tables from nothing; frozen symbols named
void register_primitives();  // every keyword with its command code and modifier; frozen copies

// The keywords and single-character primitives in registration order (after the internal
// quantities, which are registered first under CMD_INTERNAL_VAR with their index). text is a
// pool keyword or, below 256, the character itself.
struct PrimitiveEntry {
  StrNum text;   // spelling
  CmdCode cmd;   // command code
  ModCode mod;   // modifier
};
extern const PrimitiveEntry k_primitives[];
extern const int k_primitive_count;
// The spelling registered with exactly this command and modifier (internal quantities
// included), 0 when none.
StrNum primitive_keyword(CmdCode cmd, ModCode mod);

// ---- lookup -------------------------------------------------------------------------------------
// The symbol spelled by line_buffer[start .. start + length - 1]; entered when new.
SymRef lookup_symbol(int32_t start, int32_t length);
// The symbol of a name given as text (through the line buffer's spare top); for tests and tools.
SymRef lookup_name(const char* text);

// ---- reading symbols ----------------------------------------------------------------------------
// Next token (unexpanded) that is an ordinary symbol; anything else is reported and replaced by
// SYM_INACCESSIBLE.
SymRef take_symbol_token();
SymRef take_symbol_token_cleared();  // ... and its meaning cleared (not saving)

// ---- meanings and the save stack ----------------------------------------------------------------
// Forgets p's meaning (releasing a macro body or the variable, or only marking the variable
// saved when saving) and gives it the meaning of SYM_UNDEFINED.
void clear_symbol_meaning(SymRef p, bool saving);
void push_save_boundary();     // a group begins: a one-word boundary node on the save stack
void save_symbol(SymRef q);    // save q's meaning in the current group, then clear it
void push_internal_save(int k);  // save internal quantity k's value in the current group
void restore_saved();          // a group ends: restore everything saved since its boundary

// The outer/inner command (CMD_PROTECT, modifier 1 outer, 0 inner) with the current token
// being the command: protects each symbol of the comma-separated list that follows. Leaves the
// token after the list (read with get_expanded_token) as the current token.
void do_protection();

}  // namespace zv

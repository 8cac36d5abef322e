// The string pool: every string of the system as a slice of one character array, numbered by
// StrNum, with reference counts that saturate at REF_PERMANENT. Owns PoolState and reads the
// pool file zv.poo in initialisation runs. Used by every subsystem that prints or keeps names.
#pragma once
#include <cstdint>
#include <string>

#include "base/basic_types.h"
#include "base/capacities.h"

namespace zv {

constexpr int REF_PERMANENT = 127;  // a string with this count is never dropped

struct PoolState {
  uint8_t* pool_chars;              // pool_capacity + 1 characters (internal codes)
  int32_t pool_capacity;            // size of pool_chars less one
  int32_t string_starts[MAX_STRINGS + 1];  // start of string s; s ends where s + 1 starts
  uint8_t string_refs[MAX_STRINGS];  // reference counts; REF_PERMANENT = permanent
  int32_t string_count;             // number of strings, and the number of the next one
  int32_t pool_used;                // characters in use, the string under construction included
  int32_t string_count_high;        // highest string_count reached
  int32_t pool_used_high;           // highest pool_used reached
  int32_t run_first_string;         // string_count when the run's own work began
  int32_t run_first_char;           // pool_used when the run's own work began
  StrNum image_ident;               // identification of the pool file or image in place; 0 none
};
extern PoolState g_pool;

// Obtains the character array (pool_capacity + 1 bytes) and empties the pool.
void init_string_pool(int32_t pool_capacity);
void set_image_ident(StrNum s);  // the initialisation run and the memory-image loader
// For the memory-image loader, which reads an image's pool straight into the live arrays while
// the pool is empty (what lies past pool_used and string_count is unused): whether it is, and the
// arrays (pool_capacity + 1 characters, MAX_STRINGS + 1 starts).
inline bool pool_is_empty() { return g_pool.string_count == 0 && g_pool.pool_used == 0; }
uint8_t* live_pool_chars();
int32_t* live_string_starts();
// A memory image's pool replaces the live one: pool_used characters, string_count strings
// (string_count + 1 starts), every one permanent; the run's own strings begin after them. The
// characters and starts may be the live arrays themselves.
void restore_pool(const uint8_t* chars, int32_t pool_used, const int32_t* starts,
                  int32_t string_count);
// The strings made so far belong to the base; the run's own strings begin after them.
void mark_run_start();

inline int32_t string_length(StrNum s) {
  return g_pool.string_starts[s + 1] - g_pool.string_starts[s];
}
// Appends one character to the string under construction; reserve_pool_room must come first.
inline void append_char(int c) { g_pool.pool_chars[g_pool.pool_used++] = static_cast<uint8_t>(c); }

StrNum close_string();
// The capacity error of the string table when n more strings do not fit.
void check_string_room(int32_t n);
inline void make_permanent(StrNum s) { g_pool.string_refs[s] = REF_PERMANENT; }
// Closes the string under construction at pool position end (the rest stays in the pool as
// the start of the next string).
StrNum close_string_at(int32_t end);
void drop_string(StrNum s);
// The newest string is given back (its characters too), whatever its reference count.
void forget_newest_string();
void reserve_pool_room(int32_t n);
bool equals_buffer(StrNum s, int32_t k);
int32_t compare_strings(StrNum s, StrNum t);
void bump_string_ref(StrNum s);
void release_string_ref(StrNum s);
bool read_pool_file();
// The 256 single-character strings, in an empty pool (the first step of read_pool_file).
void make_character_strings();

// Conveniences for the C++ side: the characters of s as bytes (internal codes), and a new
// string made from bytes (reserve_pool_room is done here).
std::string string_text(StrNum s);
StrNum make_string(const std::string& text);
// Does string s consist of exactly these characters?
bool string_equals(StrNum s, const char* text);

}  // namespace zv

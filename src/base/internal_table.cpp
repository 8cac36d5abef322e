/*
 * Sets up, replaces and extends a table of numbered quantities, where one index selects both value
 * and name and count is the last index in use.
 */
#include "base/internal_table.h"

#include "pool_strings.h"

namespace zv {

InternalTableState g_internal_table;

void init_internal_table() {
  for (int k = 0; k <= MAX_INTERNALS; ++k) {
    g_internal_table.value[k] = 0;
    g_internal_table.name[k] = 0;
  }
  // The pool table lists the built-in names in index order.
  for (int k = 1; k <= INT_BUILTIN_COUNT; ++k) g_internal_table.name[k] = S_IQ_TRACE_TITLES + k - 1;
  g_internal_table.value[INT_BOUNDARY_CHAR] = -FIX_ONE;
  g_internal_table.count = INT_BUILTIN_COUNT;
}

void restore_internals(int count, const Fix16* values, const StrNum* names) {
  g_internal_table.count = count;
  // Slots above count keep their old contents; declare_internal overwrites both fields on reaching
  // them.
  for (int k = 1; k <= count; ++k) {
    g_internal_table.value[k] = values[k];
    g_internal_table.name[k] = names[k];
  }
}

int declare_internal(StrNum name) {
  // Incrementing first makes the new index 42 when only the 41 built-ins exist.
  const int k = ++g_internal_table.count;
  g_internal_table.name[k] = name;
  g_internal_table.value[k] = 0;
  return k;
}

}  // namespace zv

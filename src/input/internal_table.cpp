#include "input/internal_table.h"

#include "pool_strings.h"

namespace zv {

InternalState g_internals;

void init_internal_table() {
  for (int k = 0; k <= MAX_INTERNALS; ++k) {
    g_internals.value[k] = 0;
    g_internals.name[k] = 0;
  }
  // The pool table lists the built-in names in index order.
  for (int k = 1; k <= INT_BUILTIN_COUNT; ++k) g_internals.name[k] = S_IQ_TRACE_TITLES + k - 1;
  g_internals.value[INT_BOUNDARY_CHAR] = -FIX_ONE;
  g_internals.count = INT_BUILTIN_COUNT;
}

}  // namespace zv

// The internal quantities: 41 built-in Fix16 values (index 1..41) and those a program declares,
// up to MAX_INTERNALS, each with its name for printing. Owns InternalTableState. Read by tracing in
// every subsystem (internal(k)), written by assignments and by the start-up's date and time.
#pragma once
#include "base/basic_types.h"
#include "base/capacities.h"

namespace zv {

enum InternalIndex : int {
  INT_TRACE_TITLES = 1, INT_TRACE_EQUATIONS, INT_TRACE_CAPSULES, INT_TRACE_CHOICES,
  INT_TRACE_OCTANTS, INT_TRACE_PENS, INT_TRACE_COMMANDS, INT_TRACE_RESTORES, INT_TRACE_MACROS,
  INT_TRACE_EDGES, INT_TRACE_OUTPUT, INT_TRACE_STATS, INT_TRACE_TO_TERMINAL, INT_YEAR, INT_MONTH,
  INT_DAY, INT_TIME, INT_GLYPH_CODE, INT_GLYPH_EXT, INT_GLYPH_WIDTH, INT_GLYPH_HEIGHT,
  INT_GLYPH_DEPTH, INT_GLYPH_ITALIC, INT_GLYPH_DX, INT_GLYPH_DY, INT_DESIGN_SIZE,
  INT_H_PIXELS_PER_PT, INT_V_PIXELS_PER_PT, INT_X_OFFSET, INT_Y_OFFSET, INT_CONFIRM_LINES,
  INT_STOP_AFTER_SHOW, INT_MAKE_METRICS, INT_PROOF_LEVEL, INT_SMOOTH_EDGES, INT_ROUND_KEY_POINTS,
  INT_GRANULARITY, INT_FILL_IN, INT_CHECK_TURNING, INT_WARN_LARGE, INT_BOUNDARY_CHAR,
  INT_BUILTIN_COUNT = INT_BOUNDARY_CHAR
};

struct InternalTableState {
  Fix16 value[MAX_INTERNALS + 1];  // value[k] of internal quantity k, 1..count
  StrNum name[MAX_INTERNALS + 1];  // its name for printing
  int count;                       // quantities defined, INT_BUILTIN_COUNT..MAX_INTERNALS
};
extern InternalTableState g_internal_table;

// All values 0 except the boundary character (-1.0); names from the pool; count 41.
void init_internal_table();
// A memory image's quantities 1..count (values and names, indexed from 1) replace the live ones.
void restore_internals(int count, const Fix16* values, const StrNum* names);
// A new quantity named name, at 0; returns its index. The caller checks MAX_INTERNALS first.
int declare_internal(StrNum name);

inline Fix16 internal(int k) { return g_internal_table.value[k]; }
inline void set_internal(int k, Fix16 v) { g_internal_table.value[k] = v; }

}  // namespace zv

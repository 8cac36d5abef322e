// Shared by the geometry tests: building explicit paths knot by knot, the pen set-up that
// the pen and envelope tests start from, and a computation run with the break key pressed.
#pragma once
#include <cstdio>

#include "geometry/path_choices.h"
#include "geometry/pens.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "test_support.h"
#include "text/error_report.h"

namespace zv::test {

// Collects knots into a cyclic path in the order they are added.
struct KnotRing {
  NodeRef first = NULL_REF;
  NodeRef last = NULL_REF;

  // A knot at (x, y) with explicit sides and the given left and right controls (all Fix16).
  NodeRef add(Fix16 x, Fix16 y, Fix16 lx = 0, Fix16 ly = 0, Fix16 rx = 0, Fix16 ry = 0) {
    const NodeRef p = new_explicit_knot(x, y, lx, ly, rx, ry);
    if (first == NULL_REF) first = p; else set_knot_next(last, p);
    last = p;
    return p;
  }
  // Closes the ring; an open path gets its two endpoint sides. Returns the first knot.
  NodeRef close(bool cycle = true) {
    set_knot_next(last, first);
    if (!cycle) {
      set_left_kind(first, SIDE_ENDPOINT);
      set_right_kind(last, SIDE_ENDPOINT);
    }
    return first;
  }
};

// The run-time with the pool file, memory from nothing, the pens and the null pen, in batch
// mode so that errors print without stopping.
inline void reset_with_pens() {
  reset_runtime();
  init_word_memory();
  init_memory_from_nothing();
  init_pens();
  init_pen_locations();
  g_error.interaction_mode = INTERACT_BATCH;
}

// Runs f in error-stop mode with an interrupt pending and one empty line as the terminal's
// reply (the dialogue's "go on"); the caller looks at the flag and the run status after.
template <class F>
void run_with_break_key_pressed(F f) {
  std::FILE* replies = std::tmpfile();
  std::fputs("\n", replies);
  std::rewind(replies);
  std::FILE* saved_stdin = stdin;
  stdin = replies;
  g_error.interaction_mode = INTERACT_ERRORSTOP;
  g_error.interrupt_allowed = true;
  g_error.interrupt_pending = 1;
  f();
  stdin = saved_stdin;
  std::fclose(replies);
}

}  // namespace zv::test

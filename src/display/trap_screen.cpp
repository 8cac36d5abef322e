#include "display/trap_screen.h"

namespace zv {

// The lines, numbers in decimal without padding:
//   "\nCalling BLANKRECTANGLE(left,right,top,bottom)\n"  (a newline first: the transcript may
//                                                          be in the middle of a line)
//   "Calling PAINTROW(r,start;a0,a1,...,an)\n"           (the n + 1 transitions)
//   "Calling UPDATESCREEN\n"
// They go straight to the stream, past the printer, so its column count is not changed.

void trap_blank_rectangle(std::FILE* log, int left, int right, int top, int bottom) {
  if (log == nullptr) return;
  std::fprintf(log, "\nCalling BLANKRECTANGLE(%d,%d,%d,%d)\n", left, right, top, bottom);
}

void trap_paint_row(std::FILE* log, int r, int start, const int16_t* a, int n) {
  if (log == nullptr) return;
  std::fprintf(log, "Calling PAINTROW(%d,%d;", r, start);
  for (int k = 0; k <= n; ++k) std::fprintf(log, k == 0 ? "%d" : ",%d", a[k]);
  std::fputs(")\n", log);
}

void trap_update_screen(std::FILE* log) {
  if (log == nullptr) return;
  std::fputs("Calling UPDATESCREEN\n", log);
}

}  // namespace zv

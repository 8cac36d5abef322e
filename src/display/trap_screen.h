// The test screen of option -trap: it draws nothing and writes one trace line per primitive
// operation to the transcript stream it is given, in a fixed format that tests compare byte for
// byte. No state. Called by the screen driver (screen_driver.cpp) only.
#pragma once
#include <cstdint>
#include <cstdio>

namespace zv {

// Each does nothing when log is null (the transcript is not open).
void trap_blank_rectangle(std::FILE* log, int left, int right, int top, int bottom);
void trap_paint_row(std::FILE* log, int r, int start, const int16_t* a, int n);
void trap_update_screen(std::FILE* log);

}  // namespace zv

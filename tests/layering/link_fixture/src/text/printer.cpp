// Calls down into base (allowed), up into the shell (not named) and an inline function of a
// shell header (weak in every user, so it is no link).
#include "inline.h"
void report();
void run_shell();
void print() {
  report();
  run_shell();
  inline_helper();
}

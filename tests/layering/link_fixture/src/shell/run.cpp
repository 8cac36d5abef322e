/*
 * Supplies a hook that does nothing and a function that raises the shared counter by one.
 */
#include "inline.h"
void shell_hook() {}
void run_shell() { inline_helper(); }

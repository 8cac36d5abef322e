// Calls up into the shell through a named link.
void shell_hook();
void report() { shell_hook(); }

// The error dialogue: what the user answers at an error stop (help, deleting and inserting
// input, the mode changes, the editor and the end of the job), and the editor command file
// written at the end of a run. install_error_dialogue gives error reporting (text/error_report.h)
// its hooks: the dialogue, the input context and the transcript. Relies on the printer, the
// input stack and tokenizer and the input context display.
#pragma once

#include "text/error_report.h"

namespace zv {

// Installs the hooks of error reporting: called at start, before anything can be reported.
void install_error_dialogue();

// The last step of every run: the editor command file, when an edit was asked for and option a
// names the file. Never writes outside that file.
void write_editor_command();

}  // namespace zv

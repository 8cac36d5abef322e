// The error dialogue: the definitions of the error-reporting interface of base/error_report.h
// (the message, the input context, the help, the error-stop dialogue that deletes and inserts
// input, the job-ending errors) and the editor command file written at the end of a run. Owns
// ErrorState g_error. Relies on the printer, the input stack and tokenizer, the input context
// display and the result register (flushing).
#pragma once

#include "base/error_report.h"

namespace zv {

// The last step of every run: the editor command file, when an edit was asked for and option a
// names the file. Never writes outside that file.
void write_editor_command();

}  // namespace zv

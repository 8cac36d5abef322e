// The one report of an output file that lost data: "! Cannot write the file `NAME': REASON."
// with the system's reason, on the standard error stream (the standard output may be the very
// stream that failed) and in the transcript when that is open and writing well. The run's
// status becomes at least 2. Writers call it once per file, after its close; the checked
// writes themselves are platform/checked_output.h. Used by the transcript, the memory image,
// the standard output and the editor command file; meant for the glyph, metric and picture
// files as well.
#pragma once
#include <string>

namespace zv {

void report_output_failure(const std::string& name, int error);

}  // namespace zv

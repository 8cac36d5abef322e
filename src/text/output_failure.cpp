#include "text/output_failure.h"

#include <cstdio>

#include "platform/checked_output.h"
#include "text/error_report.h"
#include "text/printer.h"

namespace zv {

// A fixed text rather than a pool string: the standard output can fail before the pool is
// loaded (an abandoned start-up, --help), and the report must not depend on it.
void report_output_failure(const std::string& name, int error) {
  const std::string line =
      "! Cannot write the file `" + name + "': " + host_error_text(error) + ".\n";
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  if (g_print.log_written.error == 0) log_raw_line(line.c_str());
  raise_run_status(STATUS_ERROR);
}

}  // namespace zv

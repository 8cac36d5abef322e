#include "text/output_failure.h"

#include <cstdio>

#include "base/error_report.h"
#include "platform/checked_output.h"
#include "pool_strings.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

namespace {

void append_pool_text(std::string& out, StrNum s) {
  for (unsigned char c : string_text(s)) out += static_cast<char>(g_print.char_to_text[c]);
}

}  // namespace

void report_output_failure(const std::string& name, int error) {
  std::string line;
  append_pool_text(line, S_FRAME_ERROR_START);
  append_pool_text(line, S_INPUT_CANNOT_WRITE);
  line += name;
  append_pool_text(line, S_ROBUST_REASON);
  line += host_error_text(error) + ".\n";
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  if (g_print.log_written.error == 0) log_raw_line(line.c_str());
  raise_run_status(STATUS_ERROR);
}

}  // namespace zv

// The command-line and ZVOPT options: parse_options reads g_run.option_text and sets the option
// fields of RunState; scan_options runs it over ZVOPT and the leading arguments and joins the
// arguments left over into the first line. Called by initialize_run (and by the unit tests).
#pragma once
#include <string>

namespace zv {

void parse_options();

// The option text of ZVOPT (env_options, cut to 128 characters), then each leading argument of
// g_run.arg_vector[1..arg_count] while the scan is on; an invalid option in ZVOPT costs no
// argument. The arguments left over are joined with single blanks into g_run.option_text while
// the whole stays within 128 characters (first_line_pending tells whether any was taken).
void scan_options(const std::string& env_options);

// The short usage text of --help (after the banner), on the standard output.
void print_usage();

}  // namespace zv

// The command-line and ZVOPT options: parse_options reads g_run.option_text and sets the option
// fields of RunState. Called by initialize_run for ZVOPT and for each leading argument.
#pragma once

namespace zv {

void parse_options();

}  // namespace zv

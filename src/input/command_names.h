// The names of commands, value types and operations, as the symbol table's keywords spell
// them, for tracing and error messages. Keeps no state. Called by the command trace, the token
// and macro displays, the value display and the operations' error messages; relies on the
// primitive table of the symbol table and on the internal-quantity names.
#pragma once

#include "base/basic_types.h"

namespace zv {

void display_type_name(int t);
// The keyword registered with this command code and modifier, or the fixed word for the codes
// that have no keyword of their own.
void display_command(CmdCode cmd, ModCode mod);
// "{" command "}" as one diagnostic (the command trace).
// Cold, like the error reports: it runs only while commands are traced.
[[gnu::cold]] void display_command_trace(CmdCode cmd, ModCode mod);
// The keyword of an operation code; a type name for 0..15; the path joiner otherwise.
void display_operation_name(int op);

}  // namespace zv

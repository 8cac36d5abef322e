// The metric statements: next_larger, lig_kern, extensible, header_byte and font_param. They
// read and check their operands and leave the tables to the font metric file
// (output/font_metrics.h). Keeps no state. Called by the statement loop.
#pragma once

namespace zv {

// Entered with CMD_METRIC current; on return the statement's terminator is current.
void metric_statement();

}  // namespace zv

// Ship-out and the statements that write into the glyph file: ship, special and num_special,
// and the title special of a string statement; and the end-of-run completion of both output
// files, which the run cycle calls. Keeps no state of its own: the glyph file (glyph_file.h)
// and the font metric tables (font_metrics.h) own what it fills.
// Entered from the statement loop (expr/statements.h declares ship_statement and
// special_statement; title_special is called for string statements).
#pragma once
#include "base/basic_types.h"

namespace zv {

// The end of the run: the metric file first (it settles the widths and the check sum that the
// glyph file's postamble needs), then the glyph file. The run cycle completes the glyph file
// even when the job ends while the metric file is written (a fatal error at its name prompt).
void finish_metric_file();
void finish_glyph_file();

}  // namespace zv

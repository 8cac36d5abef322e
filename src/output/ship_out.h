// Ship-out and the statements that write into the glyph file: ship, special and num_special,
// and the title special of a string statement; and the end-of-run completion of both output
// files (finish_output_files, declared in frame/job_stages.h). Keeps no state of its own: the
// glyph file (glyph_file.h) and the font metric tables (font_metrics.h) own what it fills.
// Entered from the statement loop (expr/statements.h declares ship_statement and
// special_statement; title_special is called for string statements).
#pragma once
#include "frame/basic_types.h"

namespace zv {

// A string statement's text, sent as a title special when proof_level is positive.
void title_special(StrNum s);

}  // namespace zv

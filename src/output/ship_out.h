// Ship-out of a picture as a glyph with its metrics, the title special of a string statement,
// and the end-of-run completion of both output files, which the run cycle calls. Keeps no
// state of its own: the glyph file (glyph_file.h) and the font metric tables (font_metrics.h)
// own what it fills. Called by the ship and string statements (statements/) and the run cycle.
#pragma once
#include "base/basic_types.h"

namespace zv {

// Ships picture h as the glyph glyph_code mod 256: its metrics and escapement are recorded
// even when proof_level is negative, which writes no glyph. h becomes the current picture.
void ship_glyph(NodeRef h);
// A string statement's text as a title special of the glyph file.
void title_special(StrNum s);

// The end of the run: the metric file first (it settles the widths and the check sum that the
// glyph file's postamble needs), then the glyph file. The run cycle completes the glyph file
// even when the job ends while the metric file is written (a fatal error at its name prompt).
void finish_metric_file();
void finish_glyph_file();

}  // namespace zv

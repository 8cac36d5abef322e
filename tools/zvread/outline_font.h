// Outline fonts from a glyph file and a metric file: each glyph's pixels traced into cubic
// outlines (trace.cpp, with libpotrace), written as a UFO 3 source with the metric file's
// widths, kerns and ligatures (ufo.cpp), compiled into OpenType by fontmake (otf.cpp), and a
// specimen page that shows the fonts in a browser (html.cpp). main.cpp dispatches to them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zvread.h"

namespace zvread {

// ---- tracing ---------------------------------------------------------------------------------

// A point of an outline in pixels of the glyph file (x to the right of the glyph's origin, y up
// from its baseline; pixel (col, row) covers [col, col + 1] x [row, row + 1]).
struct OutlinePoint {
  double x, y;
};
// One segment of a closed contour: a line to `end`, or a cubic through c1 and c2 to `end`. It
// starts where the previous segment ends (the last one ends where the first starts).
struct OutlineSegment {
  bool cubic;
  OutlinePoint c1, c2, end;
};
using Contour = std::vector<OutlineSegment>;

// The glyph's black pixels as closed contours, outer ones counter-clockwise and holes
// clockwise (the direction of PostScript outlines). False, with a reason, when the tracer
// fails or was not built in.
bool trace_glyph(const GlyphRecord& g, std::vector<Contour>& out, std::string& why);
bool tracer_available();

// ---- the lig/kern programs as rules -----------------------------------------------------------

// One reachable step of a glyph's lig/kern program (a later step for the same right glyph is
// never reached and is not listed).
struct PairRule {
  int32_t left, right;  // codes; left 256 = the word boundary (from_boundary)
  bool kern;
  int32_t kern_value;   // design sizes x 2^20, for a kern
  uint32_t op;          // ligature operation, for a ligature (0 is the plain one)
  int32_t result;       // the ligature's code
};
std::vector<PairRule> pair_rules(const MetricFile& m);

// Text with & < > " and ' written as character references, for XML and HTML alike.
std::string xml_escaped(const std::string& text);

// ---- names -------------------------------------------------------------------------------------

// How an outline font is named: its family, its style (the weight, followed by "Italic" or
// "Oblique" for a slanted font, the weight "Regular" giving way to them) and its weight class
// (400 regular, 700 bold, ...); from the names that font_names finds in the job name.
struct OutlineNames {
  std::string family, style;
  int weight_class;
  bool bold() const { return weight_class >= 600; }
};
OutlineNames outline_names(const FontNames& n);
int weight_class_of(const std::string& style);

// The glyph name and Unicode value of a code: printable ASCII and 160..255 as Latin-1 with
// their usual names; other codes "glyphN" with no Unicode value (-1), or, when a plain
// ligature of two named glyphs makes the code, the names joined by "_" ("A_E").
struct GlyphName {
  std::string name;
  int32_t unicode;
};
GlyphName glyph_name(int32_t code, const std::vector<PairRule>& rules);

// ---- the UFO source and the compiled fonts --------------------------------------------------

// Writes the UFO source at `dir` (replacing an earlier UFO there, refusing anything else). Warnings
// (the ligature and kern steps that OpenType cannot express) go to `warning`, errors to `why`.
bool write_ufo(const GlyphFile& g, const MetricFile& m, const OutlineNames& names,
               const std::string& dir, std::string& warning, std::string& why);

// Compiles `ufo` with fontmake into OUT_DIR/STEM.otf (CFF) and OUT_DIR/STEM.ttf (autohinted).
// On failure `why` holds fontmake's own message.
bool compile_fonts(const std::string& ufo, const std::string& out_dir, std::string& why);

// ---- the specimen page ------------------------------------------------------------------------

struct SpecimenFont {
  std::string file;     // the font file, as the page refers to it
  OutlineNames names;
  MetricFile metrics;
};
// The page: @font-face for every font, a pangram, a waterfall, the kerned pairs, the ligatures
// and a grid of every glyph, with a script that measures the set text and reports its checks.
std::string specimen_html(const std::vector<SpecimenFont>& fonts);

// ---- the commands -------------------------------------------------------------------------------

// zvread ufo / otf / html with argv as main has it; the exit status (`usage` on a wrong line).
int outline_command(int argc, char** argv, const char* usage);

}  // namespace zvread

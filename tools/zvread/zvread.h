// zvread: a reader for the files the interpreter writes, kept apart from the interpreter's code
// so that it checks the files against their format and not against the writer. It reads glyph
// files (job.<dpi>gl), font metric files (job.zfm) and BDF bitmap fonts, reports every
// inconsistency with its byte offset (or line), renders glyphs to PNG, exports BDF and sets
// text in a font as a specimen.
// Every reader works on a byte vector in memory, never trusts a length or a pointer in the
// file, and never allocates more than a fixed budget, so that truncated and mutated files are
// reported, not crashed on (zvread_fuzz_input is the entry point for fuzzing).
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zvread {

using Bytes = std::vector<uint8_t>;

// One problem found in a file: where (byte offset, or line number for BDF) and what.
struct Problem {
  long where;
  std::string what;
};

// v / 2^frac_bits in decimal, rounded to 6 places, trailing zeros dropped ("1.5", "-0.25", "3").
std::string decimal(int64_t v, int frac_bits);

// ---- glyph files ----------------------------------------------------------------------------

// A run of black pixels [col, col_end) in one pixel row (row n lies above the line y = n).
struct BlackRun {
  int32_t row, col, col_end;
};

struct Special {
  long offset;      // of its command byte
  bool numeric;     // NUMBER_SPECIAL (value) or a text special (text)
  int32_t value;    // Fix16
  std::string text;
};

struct GlyphRecord {
  long start;                   // where its data begins: its first special, or its begin command
  long offset;                  // of its begin command
  int32_t code;                 // as written (code + 256 x extension in the long form)
  int32_t back_pointer;         // -1 for the short form
  int32_t min_col, max_col;     // transition columns: black pixels lie in [min_col, max_col)
  int32_t min_row, max_row;     // pixel rows
  std::vector<BlackRun> runs;   // in file order: rows from the top down
  std::vector<Special> specials;  // the specials written just before it
};

struct Locator {
  long offset;
  int32_t code;      // 0..255
  int32_t dx, dy;    // escapement, Fix16 pixels
  int32_t width;     // design-size units x 2^20
  int32_t pointer;   // start of the last glyph with this code; -1: metrics only, no glyph
};

struct GlyphFile {
  std::string comment;
  std::vector<GlyphRecord> glyphs;
  std::vector<Special> trailing_specials;  // after the last glyph
  bool has_postamble = false;
  long postamble_offset = -1;
  int32_t last_end_pointer = 0;  // the postamble's pointer past the last glyph
  int32_t design_size = 0;       // x 2^20 points
  uint32_t check_sum = 0;
  int32_t h_ppp = 0, v_ppp = 0;  // Fix16 pixels per point
  int32_t min_col = 0, max_col = 0, min_row = 0, max_row = 0;
  std::vector<Locator> locators;
  std::vector<Problem> problems;
};

// Parses and checks a whole glyph file.
GlyphFile read_glyph_file(const Bytes& b);
bool looks_like_glyph_file(const Bytes& b);  // starts with the preamble bytes 247 131
// The listing of `list`: preamble, every glyph (code, bounds, escapement, specials), postamble.
std::string list_glyph_file(const GlyphFile& g, bool with_pixels);

// ---- metric files ---------------------------------------------------------------------------

struct MetricGlyph {
  int32_t code;
  int width_index, height_index, depth_index, italic_index, tag, remainder;
};

struct MetricFile {
  int32_t lf = 0, lh = 0, bc = 0, ec = 0, nw = 0, nh = 0, nd = 0, ni = 0, nl = 0, nk = 0,
          ne = 0, np = 0;
  std::vector<uint8_t> header;  // 4 x lh bytes
  uint32_t check_sum = 0;
  int32_t design_size = 0;      // x 2^20 points
  std::vector<MetricGlyph> glyphs;  // the codes present, in code order
  std::vector<int32_t> widths, heights, depths, italics, kerns, params;
  std::vector<uint32_t> steps;      // lig/kern words as skip<<24 | next<<16 | op<<8 | rem
  std::vector<uint32_t> recipes;    // top<<24 | middle<<16 | bottom<<8 | repeated
  int32_t boundary_char = -1;       // from the first or the last step
  std::vector<Problem> problems;
  bool complete = false;            // the whole layout could be read

  const MetricGlyph* glyph(int32_t code) const;
  int32_t width_of(int32_t code) const;  // x 2^20 design sizes; 0 when absent
};

MetricFile read_metric_file(const Bytes& b);
// The indices of the steps of the lig/kern program that starts at step `start` (a redirection
// followed), in order, at most nl of them; empty when `start` lies outside the steps.
std::vector<int32_t> program_steps(const MetricFile& m, int32_t start);
// A ligature operation (below 128) as the source language spells it ("lig", "lig_keep_left",
// ...); "lig?" for a value no statement writes.
const char* lig_name(uint32_t op);
// The step of left's lig/kern program for the glyph `right` that comes next (left =
// BOUNDARY_LEFT: the boundary program, at the start of a word); false when there is none.
constexpr int32_t BOUNDARY_LEFT = 256;
bool lig_kern_step(const MetricFile& m, int32_t left, int32_t right, uint32_t& step);
std::string list_metric_file(const MetricFile& m);

// ---- rendering ------------------------------------------------------------------------------

// A glyph as a bitmap: pixel (x, y) with x in [left, left + width) and y in
// (top - height, top] (rows counted upward like the file's).
struct Bitmap {
  int32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels;  // row-major from the top row, 1 = black
  bool at(int32_t x, int32_t y) const;
};
constexpr int64_t BITMAP_PIXEL_LIMIT = 1 << 24;  // larger glyphs are refused, not rendered

// false (and a problem) when the glyph is too large to render.
bool render_glyph(const GlyphRecord& g, Bitmap& out, std::string& why);
// The escapement and width of a code from the postamble (false when it has no locator).
const Locator* locator_of(const GlyphFile& g, int32_t code);

// PNG images (libpng): one per glyph, scaled by `scale`, and a proof sheet of all glyphs with
// their codes, the baseline and the escapement marked. Return false with a message on failure.
bool encode_png(const std::vector<uint32_t>& rgb, int32_t width, int32_t height, Bytes& out,
                std::string& why);
bool glyph_png(const GlyphRecord& g, int scale, Bytes& out, std::string& why);
// The pixels that one `png` run may render and encode for its glyph images, all together: a
// glyph costs its bitmap and its magnified image. (The proof sheet has its own bound.)
constexpr int64_t PNG_RUN_PIXEL_BUDGET = int64_t{1} << 28;
struct PngPlan {
  std::vector<const GlyphRecord*> drawn;  // in file order
  std::vector<Problem> skipped;           // each glyph not drawn, and why
};
// Which glyphs of `g` one run draws at `scale`: in file order, while the budget lasts; a glyph
// too large to draw at all, or larger than what is left, is skipped (a later, smaller one may
// still be drawn).
PngPlan plan_glyph_pngs(const GlyphFile& g, int scale, int64_t budget = PNG_RUN_PIXEL_BUDGET);
bool proof_sheet_png(const GlyphFile& g, int scale, Bytes& out, std::string& why);
// The proof sheet as RGB pixels (also what the fuzz entry renders, without encoding).
bool proof_sheet_pixels(const GlyphFile& g, int scale, std::vector<uint32_t>& rgb,
                        int32_t& width, int32_t& height, std::string& why);

// ---- BDF ------------------------------------------------------------------------------------

// The family, weight and slant a font goes by, from its job name (demo_bold: "Demo", "Bold")
// and the metric file's slant (m may be null).
struct FontNames {
  std::string family, weight;
  std::string slant;  // "R" upright, "I" italic, "O" oblique
};
FontNames font_names(const std::string& job, const MetricFile* m);

// Pixels that the bitmaps of one BDF export may hold in all (1 GiB of hexadecimal text).
constexpr int64_t BDF_PIXEL_BUDGET = int64_t{1} << 32;
// A BDF font brackets each glyph's record between two lines whose words the format fixes: the
// record's keyword behind a start prefix and behind an end prefix. Every BDF reader looks for
// exactly these bytes.
constexpr std::string_view BDF_RECORD_KEYWORD = "CHAR";
inline const std::string BDF_GLYPH_OPEN = "START" + std::string(BDF_RECORD_KEYWORD);
inline const std::string BDF_GLYPH_CLOSE = "END" + std::string(BDF_RECORD_KEYWORD);
constexpr int64_t BDF_SIDE_LIMIT = 1 << 16;  // the widest and tallest glyph a BDF export writes
struct BdfExport {
  size_t exported = 0;             // glyphs written
  std::vector<Problem> left_out;   // each glyph not written, and why; in file order
};
// Streams a BDF font of the glyphs to `out`; widths from the metric file when one is given (m
// may be null). Every glyph the postamble names is written, unless its bitmap passes what is
// left of `pixel_budget`; a glyph that is not written is named in the result.
BdfExport export_bdf(const GlyphFile& g, const MetricFile* m, const FontNames& names,
                     std::ostream& out, int64_t pixel_budget = BDF_PIXEL_BUDGET);
// Checks a BDF file's structure; the count of glyphs read goes to `glyphs`.
std::vector<Problem> check_bdf(const std::string& text, int& glyphs);

// ---- specimens ------------------------------------------------------------------------------

struct SetGlyph {
  int32_t code;
  double x;       // its origin, in pixels from the start of the line
  bool ligature;  // made by a ligature step
};
struct SetKern {
  double x, amount;  // after the left glyph's advance at x, `amount` pixels (negative: closer)
};
struct SetLine {
  std::vector<SetGlyph> glyphs;
  std::vector<SetKern> kerns;
  double width = 0;                   // the line's advance, pixels
  int ligatures = 0;                  // ligature steps applied
  std::vector<std::string> problems;  // characters the font lacks, looping programs
};
// Sets `text` (one byte a code) with the metric file's widths, kerns and ligatures;
// pixels_per_unit = pixels per design size. Unknown characters are left out and named.
SetLine set_text(const MetricFile& m, const std::string& text, double pixels_per_unit);

struct Sample {
  std::vector<uint32_t> rgb;  // the image, or empty with `why`
  int32_t width = 0, height = 0;
  std::string why;
  std::vector<SetLine> lines;         // each text line as set with the first glyph file
  std::vector<std::string> problems;  // of all lines and files, each once
};
// The specimen of `lines` in the font of the metric file: drawn with the first glyph file at
// true size, magnified by `scale` and as a grey proof; or, as a waterfall, with every glyph
// file (several resolutions) at true size.
Sample make_sample(const std::vector<const GlyphFile*>& files, const MetricFile& m,
                   const std::vector<std::string>& lines, int scale, bool waterfall);

// ---- the list command ------------------------------------------------------------------------

// "problem at UNIT N: what" for each problem, one a line.
std::string problem_lines(const std::vector<Problem>& problems, const char* unit);
// The listing and problem report of a glyph, metric or BDF file, as `list` prints it; returns
// the exit status: 0 when no problem was found, else 1.
int list_file(const Bytes& b, bool pixels, std::string& out);

// ---- fuzzing --------------------------------------------------------------------------------
extern "C" int zvread_fuzz_input(const uint8_t* data, size_t size);

}  // namespace zvread

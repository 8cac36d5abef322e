// The raster glyph file job.<dpi>gl (job.gl without a resolution): its double buffer, the
// command encoder (paints, row moves, glyph begins, specials), the row encoder that turns the
// transitions of a glyph's rows into commands, the preamble and the postamble. Owns
// GlyphFileState g_glyph_file. Called by ship_out.cpp (ship, the specials, the end of the run);
// relies on the font metric tables for the postamble's widths and check sum.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "geometry/edge_struct.h"
#include "text/line_input.h"

namespace zv {

constexpr int32_t GL_BUFFER_SIZE = 800;   // two halves of 400, each written whole
constexpr int32_t GL_HALF = 400;
constexpr int32_t GL_BOUND_START = 4096;  // raster bounds before the first glyph (min; max = -)

// Command bytes of the glyph file.
enum GlyphCommand : int {
  GL_RUN_BYTE = 64, GL_RUN_WORD = 65, GL_CHAR_BEGIN = 67, GL_CHAR_BEGIN_SHORT = 68,
  GL_CHAR_END = 69, GL_ROW_NEXT = 70, GL_ROW_SKIP_BYTE = 71, GL_ROW_SKIP_WORD = 72,
  GL_ROW_AT_0 = 74, GL_TEXT_SHORT = 239, GL_TEXT_LONG = 241, GL_NUMBER_SPECIAL = 243,
  GL_LOCATOR = 245, GL_LOCATOR_SHORT = 246, GL_FILE_BEGIN = 247, GL_TABLE_BEGIN = 248,
  GL_TABLE_END = 249
};
constexpr int GL_IDENTIFICATION = 131;
constexpr int GL_FILLER = 223;
constexpr int32_t GL_ROW_AT_LIMIT = 164;  // the last column a single ROW_AT byte reaches

struct GlyphFileState {
  uint8_t buffer[GL_BUFFER_SIZE];
  int32_t ptr;                  // next free position in buffer
  int32_t limit;                // GL_BUFFER_SIZE or GL_HALF: flush when ptr reaches it
  int32_t offset;               // file offset of buffer[0]
  int32_t back_ptr;             // offset just after the last CHAR_END (or the preamble); 0 = not open
  int32_t min_col, max_col, min_row, max_row;  // bounds over all glyphs
  int32_t char_back_ptr[256];   // offset of the last glyph begun with this code; -1 = none
  int32_t chars_shipped;
  StrNum file_name;             // the open file's name; 0 = not open
  RecordFile file;
  bool preamble_written;
  bool write_failed;            // a write failed: nothing more goes to the file
  bool finishing;               // the postamble is being written: a failure is reported, not fatal
  Fix16 escape_x[256], escape_y[256];  // escapement of each code
  int32_t begin_code;           // code + 256 x extension of the glyph being written
  int32_t begin_back_ptr;       // its back pointer
};
extern GlyphFileState g_glyph_file;

void init_glyph_file();

// ---- the command encoder --------------------------------------------------------------------
// The buffer is at its limit: writes the half just completed (glyph_byte's slow step).
void glyph_half_full();
inline void glyph_byte(int32_t b) {
  GlyphFileState& g = g_glyph_file;
  g.buffer[g.ptr++] = static_cast<uint8_t>(b);
  if (g.ptr == g.limit) glyph_half_full();
}
void glyph_two(int32_t x);    // the low 2, 3 or 4 bytes, most significant first
void glyph_three(int32_t x);
void glyph_four(int32_t x);
// d pixels of the current colour, then the other colour.
void glyph_paint(int32_t d);
// A text special of s followed by t (t = 0: none). s = 0 writes only t's characters.
void glyph_special_text(StrNum s, StrNum t);
void glyph_number_special(Fix16 v);
void glyph_char_begin(int32_t min_col, int32_t max_col, int32_t min_row, int32_t max_row);
inline int32_t glyph_file_position() { return g_glyph_file.offset + g_glyph_file.ptr; }

// ---- the row encoder ------------------------------------------------------------------------
// One glyph's rows, from the top down: for each row its sorted packed entries (edge_struct.h's
// pack_entry). Bounds are the picture header's biased fields.
constexpr int32_t NO_ROW_YET = EDGE_BOUND_MAX - EDGE_ZERO + 1;  // above every true row number
struct GlyphRowsEncoder {
  int32_t col_min, col_max, row_min;  // header fields (+EDGE_ZERO)
  int32_t col_offset;
  int32_t x_off, y_off;
  int32_t left;     // packed column of the left edge (col_min - EDGE_ZERO + col_offset)
  int32_t prev_n;   // last row written; NO_ROW_YET = none yet
};
GlyphRowsEncoder start_glyph_rows(int32_t col_min, int32_t col_max, int32_t row_min,
                                  int32_t col_offset, int32_t x_off, int32_t y_off);
// Row n; false when the row ends inside black (its right edge is missing).
bool encode_glyph_row(GlyphRowsEncoder& e, int32_t n, const int32_t* packed, int32_t count);
// The empty-glyph begin when no row had black; the overall lowest row otherwise.
void end_glyph_rows(const GlyphRowsEncoder& e);
// Every row of picture h from the top down, each sorted first, with the proof offsets; a row
// that ends inside black gets the unbounded-black warning on the terminal.
void write_glyph_rows(NodeRef h, int32_t x_off, int32_t y_off);

// ---- the file -------------------------------------------------------------------------------
bool glyph_file_open();       // the file has been opened (its completion is due)
void open_glyph_file();       // names, opens and starts the file (prompting for a name)
// The escapement of code c, for its locator.
void record_escapement(int32_t c, Fix16 dx, Fix16 dy);
// Glyph c (0..255) with extension f begins: its code and back pointer for the begin command.
void begin_glyph(int32_t c, int32_t f);
void end_glyph();             // CHAR_END and the bookkeeping of a finished glyph
// The postamble (the widths must be prepared), the flush and the closing report.
void finish_raster_file();
// A failed write: the file is left, reported as incomplete at the end. Ends the job.
[[noreturn]] void glyph_write_failed();

}  // namespace zv

#include "output/glyph_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "expr/operations.h"
#include "geometry/edge_struct.h"
#include "input/file_names.h"
#include "output/font_metrics.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/output_failure.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

GlyphFileState g_glyph_file;

namespace {

constexpr int32_t BLACK_NONE = -(1 << 28);  // prev_m of a row with no black yet
constexpr int32_t END_MARK = 1 << 28;       // the column of the end mark after a row's entries
constexpr int32_t DPI_DIVISOR = 59429463;   // 2^32 / 72.27: Fix16 pixels per point to dpi
constexpr int32_t CLIPPED_WIDTH = 16777215;



}  // namespace

void init_glyph_file() {
  GlyphFileState& g = g_glyph_file;
  g.ptr = 0;
  g.limit = GL_BUFFER_SIZE;
  g.offset = 0;
  g.back_ptr = 0;
  g.min_col = GL_BOUND_START, g.max_col = -GL_BOUND_START;
  g.min_row = GL_BOUND_START, g.max_row = -GL_BOUND_START;
  for (int c = 0; c < 256; ++c) g.char_back_ptr[c] = -1, g.escape_x[c] = 0, g.escape_y[c] = 0;
  g.chars_shipped = 0;
  g.file_name = 0;
  if (g.file.stream) std::fclose(g.file.stream);
  g.file = RecordFile{"", nullptr, 1, {}, true, {}, {}};
  g.preamble_written = false;
  g.write_failed = false;
  g.begin_code = 0;
  g.begin_back_ptr = -1;
  g_glyph_file.finishing = false;
}

// ================================================================================================
// The double buffer and the commands
// ================================================================================================
//
// Bytes go into an 800-byte buffer used as two halves. When the pointer reaches the limit the
// half just completed is written: at 800 the first half (bytes 0..399) is written, the limit
// drops to 400 and the pointer wraps to 0 (the second half, still to be written, is the older
// one); at 400 the second half (400..799) is written and the limit is 800 again. So a half is
// always complete when it is written, every write is 400 bytes, and the file position of the
// next byte is offset + ptr, with offset advancing by 800 at each wrap.

namespace {

void write_range(int32_t from, int32_t n) {
  GlyphFileState& g = g_glyph_file;
  if (g.write_failed || n <= 0) return;
  if (!g.file.stream ? !note_write(g.file.written, false)
                     : !checked_write(g.file.stream, g.file.written, g.buffer + from,
                                      static_cast<size_t>(n))) {
    g.write_failed = true;
    if (!g_glyph_file.finishing) glyph_write_failed();
  }
}

}  // namespace

void glyph_half_full() {
  GlyphFileState& g = g_glyph_file;
  if (g.limit == GL_BUFFER_SIZE) {
    g.limit = GL_HALF;
    g.offset += GL_BUFFER_SIZE;
    g.ptr = 0;
    write_range(0, GL_HALF);
  } else {
    g.limit = GL_BUFFER_SIZE;
    write_range(GL_HALF, GL_HALF);
  }
}

namespace {

// ---- commands written straight into the buffer ----
//
// A put_ function writes one command at out and returns the position after it. through_buffer
// runs one when at least `most` bytes and one more are left before the limit, so that no half
// is due inside it; otherwise it writes into a scratch array that goes on byte by byte. Either
// way the file gets the same bytes and each half is written after the same byte as when every
// byte goes through glyph_byte.
constexpr int32_t PAINT_BYTES = 3;      // a paint of at most 2^16 - 1 pixels
constexpr int32_t ROW_START_BYTES = 6;  // a row move of at most 3 bytes and a paint
constexpr int32_t RUN_ROW_BYTES = ROW_START_BYTES + PAINT_BYTES;
constexpr int32_t CHAR_BEGIN_BYTES = 25;  // the long begin: the command and six words

template <class Put>
void through_buffer(int32_t most, Put put) {
  GlyphFileState& g = g_glyph_file;
  if (g.limit - g.ptr > most) {
    g.ptr = static_cast<int32_t>(put(g.buffer + g.ptr) - g.buffer);
    return;
  }
  uint8_t scratch[CHAR_BEGIN_BYTES];  // the longest command put
  const uint8_t* end = put(scratch);
  for (const uint8_t* b = scratch; b != end; ++b) glyph_byte(*b);
}

uint8_t* put_four(uint8_t* out, int32_t x) {
  out[0] = static_cast<uint8_t>(x >> 24);
  out[1] = static_cast<uint8_t>(x >> 16);
  out[2] = static_cast<uint8_t>(x >> 8);
  out[3] = static_cast<uint8_t>(x);
  return out + 4;
}

uint8_t* put_paint(uint8_t* out, int32_t d) {
  if (d < 64) {
    *out = static_cast<uint8_t>(d);
    return out + 1;
  }
  if (d < 256) {
    out[0] = GL_RUN_BYTE;
    out[1] = static_cast<uint8_t>(d);
    return out + 2;
  }
  out[0] = GL_RUN_WORD;
  out[1] = static_cast<uint8_t>(d >> 8);
  out[2] = static_cast<uint8_t>(d);
  return out + 3;
}

// The start of row n, whose first black pixel is k columns from the left edge, below a row
// already written (prev_n > n).
uint8_t* put_row_start(uint8_t* out, int32_t prev_n, int32_t n, int32_t k) {
  if (prev_n > n + 1) {
    const int32_t skip = prev_n - n - 1;
    if (skip < 256) {
      out[0] = GL_ROW_SKIP_BYTE;
      out[1] = static_cast<uint8_t>(skip);
      out += 2;
    } else {
      out[0] = GL_ROW_SKIP_WORD;
      out[1] = static_cast<uint8_t>(skip >> 8);
      out[2] = static_cast<uint8_t>(skip);
      out += 3;
    }
    return put_paint(out, k);
  }
  if (k > GL_ROW_AT_LIMIT) {
    *out = GL_ROW_NEXT;
    return put_paint(out + 1, k);
  }
  *out = static_cast<uint8_t>(GL_ROW_AT_0 + k);
  return out + 1;
}

}  // namespace

void glyph_two(int32_t x) {
  glyph_byte((x >> 8) & 255);
  glyph_byte(x & 255);
}

void glyph_three(int32_t x) {
  glyph_byte((x >> 16) & 255);
  glyph_two(x);
}

void glyph_four(int32_t x) {
  through_buffer(4, [x](uint8_t* out) { return put_four(out, x); });
}

void glyph_special_text(StrNum s, StrNum t) {
  if (s != 0) {
    const int32_t l = string_length(s) + (t != 0 ? string_length(t) : 0);
    if (l < 256) {
      glyph_byte(GL_TEXT_SHORT);
      glyph_byte(l);
    } else {
      glyph_byte(GL_TEXT_LONG);
      glyph_three(l);
    }
  }
  for (StrNum u : {s, t}) {
    if (u == 0) continue;
    for (int32_t k = g_pool.string_starts[u]; k < g_pool.string_starts[u + 1]; ++k)
      glyph_byte(g_pool.pool_chars[k]);
  }
}

void glyph_number_special(Fix16 v) {
  glyph_byte(GL_NUMBER_SPECIAL);
  glyph_four(v);
}

void glyph_char_begin(int32_t min_col, int32_t max_col, int32_t min_row, int32_t max_row) {
  GlyphFileState& g = g_glyph_file;
  if (min_col < g.min_col) g.min_col = min_col;
  if (max_row > g.max_row) g.max_row = max_row;
  auto byte = [](int32_t v) { return v >= 0 && v <= 255; };
  const bool short_form = g.begin_back_ptr == -1 && byte(g.begin_code) &&
                          byte(max_col - min_col) && byte(max_col) && byte(max_row - min_row) &&
                          byte(max_row);
  through_buffer(CHAR_BEGIN_BYTES, [&](uint8_t* out) {
    if (short_form) {
      const int32_t bytes[] = {GL_CHAR_BEGIN_SHORT, g.begin_code, max_col - min_col, max_col,
                               max_row - min_row, max_row};
      for (int32_t b : bytes) *out++ = static_cast<uint8_t>(b);
      return out;
    }
    *out++ = GL_CHAR_BEGIN;
    for (int32_t v : {g.begin_code, g.begin_back_ptr, min_col, max_col, min_row, max_row})
      out = put_four(out, v);
    return out;
  });
}

// ================================================================================================
// The row encoder
// ================================================================================================
//
// A picture row is a sorted list of transitions, packed as pack_entry(column + col_offset, w),
// where w is the change of the pixel value at that column. Walking the row, the weights of one
// column are summed (the order within a column does not matter), and w, the value to the right
// of the column just passed, decides the colour: black where w > 0. The glyph is written from
// its top row down:
//
//   first black row   begin-of-glyph with the header's bounds (plus the offsets), then a paint
//                     of the white from the left edge to the first black pixel
//   the row below the last one written: ROW_AT_k (one byte) when the first black pixel is k <=
//                     164 columns from the left edge, else ROW_NEXT and a paint of k
//   further down      ROW_SKIP (1 or 2 bytes of blank rows), then the paint from the left edge
//   within a row      alternate paints of black and white runs, each the distance between two
//                     colour changes; the last black run needs no white after it
//
// Rows without black write nothing. m values are packed columns (column + col_offset);
// -2^28 and 2^28 stand for "before every column" and the end mark.

GlyphRowsEncoder start_glyph_rows(int32_t col_min, int32_t col_max, int32_t row_min,
                                  int32_t col_offset, int32_t x_off, int32_t y_off) {
  return GlyphRowsEncoder{col_min, col_max, row_min, col_offset, x_off, y_off,
                          col_min - EDGE_ZERO + col_offset, NO_ROW_YET};
}

void glyph_paint(int32_t d) {
  through_buffer(PAINT_BYTES, [d](uint8_t* out) { return put_paint(out, d); });
}

namespace {

// The first black pixel of row n, at packed column m.
void start_black_row(GlyphRowsEncoder& e, int32_t n, int32_t m) {
  if (e.prev_n == NO_ROW_YET) {
    glyph_char_begin(e.col_min + e.x_off - EDGE_ZERO, e.col_max + e.x_off - EDGE_ZERO,
                     e.row_min + e.y_off - EDGE_ZERO, n + e.y_off);
    glyph_paint(m - e.left);
  } else {
    through_buffer(ROW_START_BYTES,
                   [&](uint8_t* out) { return put_row_start(out, e.prev_n, n, m - e.left); });
  }
  e.prev_n = n;
}

// The rightmost black pixel of a row ends before packed column m.
void note_right_edge(const GlyphRowsEncoder& e, int32_t m) {
  if (m - e.col_offset + e.x_off > g_glyph_file.max_col)
    g_glyph_file.max_col = m - e.col_offset + e.x_off;
}

// One row from its entries in column order: next(d) gives the next packed value and true, or
// false after the last. The weights of a column are summed before its colour is decided.
template <class Entries>
bool encode_row(GlyphRowsEncoder& e, int32_t n, Entries next) {
  int32_t m = BLACK_NONE, prev_m = BLACK_NONE;
  int32_t w = 0, ww = 0, prev_w = 0;
  int32_t mm;
  do {
    int32_t d;
    if (next(d)) {
      mm = packed_column(d);
      ww += packed_weight(d);
    } else {
      mm = END_MARK;
    }
    if (mm != m) {
      if (prev_w <= 0 && w > 0) {
        if (prev_m != BLACK_NONE) glyph_paint(m - prev_m);
        else start_black_row(e, n, m);
        prev_m = m;
        prev_w = w;
      } else if (prev_w > 0 && w <= 0) {
        glyph_paint(m - prev_m);
        prev_m = m;
        prev_w = w;
      }
      m = mm;
    }
    w = ww;
  } while (mm != END_MARK);
  if (prev_m != BLACK_NONE) note_right_edge(e, prev_m);
  return w == 0;
}

// The packed entries of sorted list p when it holds exactly two.
bool sorted_pair(NodeRef p, int32_t& low, int32_t& high) {
  if (p == LIST_SENTINEL) return false;
  const NodeRef q = entry_next(p);
  if (q == LIST_SENTINEL || entry_next(q) != LIST_SENTINEL) return false;
  low = entry_packed(p);
  high = entry_packed(q);
  return true;
}

// Whether packed entries a <= b are one black run: a positive weight at one column and its
// negative at a later one. (In one column the packed order is the weight order, so a positive
// weight followed by its negative cannot share a column.)
bool one_run(int32_t a, int32_t b) {
  return packed_weight(a) > 0 && packed_weight(a) + packed_weight(b) == 0;
}

// The commonest rows of all, below the first black row: blank, or one black run. Takes rows of
// picture h from row r (number n) down while they are such rows and the buffer has room for the
// longest one, each sorted as it comes, and writes what encode_row writes for them; returns the
// first row it did not take (h after the bottom row), with n its number. Its state stays in
// locals (a byte stored through a pointer may alias any global the compiler would otherwise
// have to read again), the rightmost black pixel noted once at the end.
NodeRef write_simple_rows(GlyphRowsEncoder& e, NodeRef h, NodeRef r, int32_t& n) {
  GlyphFileState& g = g_glyph_file;
  if (e.prev_n == NO_ROW_YET) return r;
  uint8_t* out = g.buffer + g.ptr;
  uint8_t* const last = g.buffer + g.limit - RUN_ROW_BYTES - 1;  // the last start with room
  const int32_t left = e.left;
  int32_t prev_n = e.prev_n, k = n, right = BLACK_NONE;
  for (; r != h && out <= last; r = row_down(r), --k) {
    int32_t a, b;
    if (has_unsorted(r)) {
      if (!sort_new_pair(r, a, b)) break;
    } else if (!sorted_pair(sorted_edges(r), a, b)) {
      if (sorted_edges(r) == LIST_SENTINEL) continue;  // a blank row writes nothing
      break;
    }
    if (!one_run(a, b)) break;
    const int32_t m = packed_column(a), mm = packed_column(b);
    out = put_paint(put_row_start(out, prev_n, k, m - left), mm - m);
    prev_n = k;
    right = std::max(right, mm);
  }
  g.ptr = static_cast<int32_t>(out - g.buffer);
  e.prev_n = prev_n;
  if (right != BLACK_NONE) note_right_edge(e, right);
  n = k;
  return r;
}

}  // namespace

bool encode_glyph_row(GlyphRowsEncoder& e, int32_t n, const int32_t* packed, int32_t count) {
  int32_t k = 0;
  return encode_row(e, n, [&](int32_t& d) { return k < count ? (d = packed[k++], true) : false; });
}

void end_glyph_rows(const GlyphRowsEncoder& e) {
  GlyphFileState& g = g_glyph_file;
  if (e.prev_n == NO_ROW_YET) {
    glyph_char_begin(0, 0, 0, 0);
    if (g.max_col < 0) g.max_col = 0;
    if (g.min_row > 0) g.min_row = 0;
  } else if (e.prev_n + e.y_off < g.min_row) {
    g.min_row = e.prev_n + e.y_off;
  }
}

void write_glyph_rows(NodeRef h, int32_t x_off, int32_t y_off) {
  GlyphRowsEncoder e =
      start_glyph_rows(col_min(h), col_max(h), row_min(h), col_offset(h), x_off, y_off);
  int32_t n = row_max(h) - EDGE_ZERO;
  for (NodeRef r = last_row(h); r != h; r = row_down(r), --n) {
    r = write_simple_rows(e, h, r, n);
    if (r == h) break;
    if (has_unsorted(r)) sort_row(r);
    NodeRef p = sorted_edges(r);
    const bool closed = encode_row(e, n, [&p](int32_t& d) {
      if (p == LIST_SENTINEL) return false;
      d = entry_packed(p);
      p = entry_next(p);
      return true;
    });
    if (!closed) emit_on_fresh_line(S_GL_UNBOUNDED);
  }
  end_glyph_rows(e);
}

void record_escapement(int32_t c, Fix16 dx, Fix16 dy) {
  g_glyph_file.escape_x[c] = dx;
  g_glyph_file.escape_y[c] = dy;
}

void begin_glyph(int32_t c, int32_t f) {
  GlyphFileState& g = g_glyph_file;
  g.begin_code = c + 256 * f;
  g.begin_back_ptr = g.char_back_ptr[c];
  g.char_back_ptr[c] = g.back_ptr;
}

void end_glyph() {
  GlyphFileState& g = g_glyph_file;
  glyph_byte(GL_CHAR_END);
  g.back_ptr = glyph_file_position();
  ++g.chars_shipped;
}

// ================================================================================================
// Opening, the preamble and the postamble
// ================================================================================================
//
// Byte map of the file (integers big-endian, four-byte values two's complement):
//
//   247 131 k comment[k]                         preamble; comment " ZORVANT output yyyy.mm.dd:hhmm"
//   per glyph, in the order shipped: its specials, then
//     67 code[4] back[4] min_col[4] max_col[4] min_row[4] max_row[4]   or
//     68 code max_col-min_col max_col max_row-min_row max_row           (no earlier same code)
//     row commands (0..65 paints, 70..72 row moves, 74..238 row starts), 69
//   specials of special statements where they were issued: 239 k text, 241 k[3] text, 243 v[4]
//   248 p[4] design_size[4] check_sum[4] h_ppp[4] v_ppp[4] min_col[4] max_col[4] min_row[4]
//       max_row[4]                                postamble (p: just after the last 69)
//   per shipped code: 245 c dx[4] dy[4] width[4] ptr[4]  or  246 c dx_pixels width[4] ptr[4]
//   249 q[4] 131 223 223 223 223 [223...]        q: offset of the 248; length a multiple of 4

bool glyph_file_open() { return g_glyph_file.file_name != 0; }

namespace {

void write_preamble() {
  GlyphFileState& g = g_glyph_file;
  glyph_byte(GL_FILE_BEGIN);
  glyph_byte(GL_IDENTIFICATION);
  const StrNum comment = print_to_string([] {
    emit_string(S_GL_IDENT);
    emit_integer(round_fix16_to_int(internal(INT_YEAR)));
    emit_char('.');
    emit_two_digits(round_fix16_to_int(internal(INT_MONTH)));
    emit_char('.');
    emit_two_digits(round_fix16_to_int(internal(INT_DAY)));
    emit_char(':');
    const int32_t t = round_fix16_to_int(internal(INT_TIME));
    emit_two_digits(t / 60);
    emit_two_digits(t % 60);
  });
  glyph_byte(string_length(comment));
  glyph_special_text(0, comment);
  drop_string(comment);
  g.back_ptr = glyph_file_position();
  g.preamble_written = true;
}

}  // namespace

void open_glyph_file() {
  GlyphFileState& g = g_glyph_file;
  if (g.file_name != 0) return;
  g.min_col = GL_BOUND_START, g.min_row = GL_BOUND_START;
  g.max_col = -GL_BOUND_START, g.max_row = -GL_BOUND_START;
  for (int32_t& p : g.char_back_ptr) p = -1;
  StrNum ext = S_GL_EXTENSION;
  if (internal(INT_H_PIXELS_PER_PT) > 0) {
    ext = print_to_string([] {
      emit_char('.');
      emit_integer(scaled_div(internal(INT_H_PIXELS_PER_PT), DPI_DIVISOR));
      emit_string(S_GL_SUFFIX);
    });
  }
  if (!transcript_job_started()) open_transcript();
  compose_job_file_name(ext);
  while (!open_bytes_out(g.file)) ask_file_name(S_GL_ROLE, ext, g_line.open_error);
  // The buffer's halves are the writes: without a second buffer a full disk shows at once.
  std::setvbuf(g.file.stream, nullptr, _IONBF, 0);
  g.file_name = name_string_of_file();
  write_preamble();
}

void glyph_write_failed() {
  GlyphFileState& g = g_glyph_file;
  g.write_failed = true;
  emit_on_fresh_line(S_GL_WRITE_FAILED);
  emit_string(g.file_name);
  raise_fatal(S_GL_WRITE_H);
}

namespace {

void write_locators() {
  GlyphFileState& g = g_glyph_file;
  const FontMetricsState& f = g_font_metrics;
  for (int k = 0; k < 256; ++k) {
    if (!glyph_shipped(k)) continue;
    const int32_t p = g.escape_x[k] / 65536;
    if (g.escape_y[k] != 0 || p < 0 || p > 255 || g.escape_x[k] != 65536 * p) {
      glyph_byte(GL_LOCATOR);
      glyph_byte(k);
      glyph_four(g.escape_x[k]);
      glyph_four(g.escape_y[k]);
    } else {
      glyph_byte(GL_LOCATOR_SHORT);
      glyph_byte(k);
      glyph_byte(p);
    }
    const Fix16 x = chosen_width(k);
    if (std::abs(static_cast<int64_t>(x)) > f.largest_dimension)
      glyph_four(x > 0 ? CLIPPED_WIDTH : -CLIPPED_WIDTH);
    else
      glyph_four(scaled_div(16 * x, internal(INT_DESIGN_SIZE)));
    glyph_four(g.char_back_ptr[k]);
  }
}

}  // namespace

void finish_raster_file() {
  GlyphFileState& g = g_glyph_file;
  if (g.file_name == 0) return;
  g_glyph_file.finishing = true;
  if (g.write_failed) {
    if (g.file.stream) close_record_file(g.file);
    emit_on_fresh_line(S_GL_INCOMPLETE);
    emit_string(g.file_name);
    emit_char(')');
    raise_run_status(STATUS_ERROR);
    g.file_name = 0;
    return;
  }
  if (!g.preamble_written) write_preamble();
  glyph_byte(GL_TABLE_BEGIN);
  glyph_four(g.back_ptr);
  g.back_ptr = glyph_file_position() - 5;
  glyph_four(internal(INT_DESIGN_SIZE) * 16);
  for (int k = 1; k <= 4; ++k) glyph_byte(g_font_metrics.header[k]);
  glyph_four(internal(INT_H_PIXELS_PER_PT));
  glyph_four(internal(INT_V_PIXELS_PER_PT));
  glyph_four(g.min_col);
  glyph_four(g.max_col);
  glyph_four(g.min_row);
  glyph_four(g.max_row);
  write_locators();
  glyph_byte(GL_TABLE_END);
  glyph_four(g.back_ptr);
  glyph_byte(GL_IDENTIFICATION);
  for (int32_t k = 4 + (GL_BUFFER_SIZE - g.ptr) % 4; k > 0; --k) glyph_byte(GL_FILLER);
  if (g.limit == GL_HALF) write_range(GL_HALF, GL_HALF);
  write_range(0, g.ptr);
  const int32_t length = glyph_file_position();
  const std::string path = g.file.name;
  const int failure = close_record_file(g.file);  // the file takes its name only now
  const StrNum name = g.file_name;
  g.file_name = 0;
  g_glyph_file.finishing = false;
  if (g.write_failed || failure != 0) {
    // Bytes that did not reach the file are the glyph file's own report; a file written whole
    // that could not take its name, or lost it, is reported with the system's reason.
    if (g.write_failed) {
      emit_on_fresh_line(S_GL_INCOMPLETE);
      emit_string(name);
      emit_char(')');
      raise_run_status(STATUS_ERROR);
    } else {
      report_output_failure(path, failure);
    }
    return;
  }
  emit_on_fresh_line(S_GL_WRITTEN);
  emit_string(name);
  emit_string(S_GL_COUNT_OPEN);
  emit_integer(g.chars_shipped);
  emit_string(S_GL_GLYPH_WORD);
  if (g.chars_shipped != 1) emit_char('s');
  emit_string(S_GL_SEPARATOR);
  emit_integer(length);
  emit_string(S_GL_BYTES);
}

}  // namespace zv

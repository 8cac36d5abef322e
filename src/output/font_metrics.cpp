#include "output/font_metrics.h"

#include <cstdio>
#include <cstdlib>

#include "arith/fixed_point.h"
#include "base/internal_table.h"
#include "expr/operations.h"
#include "input/file_names.h"
#include "pool_strings.h"
#include "text/error_report.h"
#include "text/line_input.h"
#include "text/output_failure.h"
#include "text/printer.h"
#include "text/string_pool.h"

namespace zv {

FontMetricsState g_font_metrics;

namespace {

constexpr int32_t LIST_END_VALUE = 1 << 30;    // above every dimension (|d| < 2^27)
constexpr Fix16 DEFAULT_DESIGN_SIZE = 1 << 23;  // 128.0
constexpr int32_t CLIPPED_DIMENSION = 16777215;  // what a dimension too large is written as
constexpr int32_t CLIPPED_SLANT = 2147483647;
constexpr int KIND_WIDTH = 0, KIND_HEIGHT = 1, KIND_DEPTH = 2, KIND_ITALIC = 3;
constexpr int32_t KIND_LIMIT[4] = {255, 15, 15, 63};  // distinct non-zero values of each list
constexpr int KIND_INTERNAL[4] = {INT_GLYPH_WIDTH, INT_GLYPH_HEIGHT, INT_GLYPH_DEPTH,
                                  INT_GLYPH_ITALIC};


FontMetricsState& fm() { return g_font_metrics; }

}  // namespace

void init_font_metrics() {
  clear_font_metrics();
  start_font_metrics();
}

void clear_font_metrics() {
  static_assert(TAG_NONE == 0 && LIST_END == 0, "cleared as zeros");
  FontMetricsState& f = fm();
  forget_shipped_glyphs();
  for (int c = 0; c < 256; ++c) {
    for (auto& d : f.dims) d[c] = 0;
    f.code_tag[c] = TAG_NONE;
    f.char_rest[c] = 0;
  }
  f.high_code = 0;
  for (auto& p : f.params) p = 0;
  f.param_count = 0;
  f.step_count = 0;
  f.kern_count = 0;
  f.recipe_count = 0;
  f.label_codes[0] = 0;
  f.label_count = 0;
  f.largest_dimension = 0;
  f.dims_clipped = 0;
  f.max_shift = 0;
  f.merges_left = 0;
  for (int32_t& h : f.list_head) h = LIST_END;
  f.work_head = LIST_END;
  f.widths_prepared = false;
}

void start_font_metrics() {
  FontMetricsState& f = fm();
  for (int32_t& s : f.local_skip) s = NO_SKIP;
  f.low_code = 255;
  for (auto& h : f.header) h = -1;
  f.label_steps[0] = -1;
  f.boundary_label = NO_SKIP;
  for (int32_t& n : f.list_size) n = 1;
  f.nodes.assign({DimNode{LIST_END, 0, LIST_END_VALUE}, DimNode{LIST_END, 0, 0}});
}

void record_glyph_metrics(int c, Fix16 width, Fix16 height, Fix16 depth, Fix16 italic) {
  FontMetricsState& f = fm();
  if (c < f.low_code) f.low_code = c;
  if (c > f.high_code) f.high_code = c;
  note_glyph_shipped(c);
  f.dims[KIND_WIDTH][c] = width;
  f.dims[KIND_HEIGHT][c] = height;
  f.dims[KIND_DEPTH][c] = depth;
  f.dims[KIND_ITALIC][c] = italic;
}

// ================================================================================================
// Dimension lists
// ================================================================================================
//
// Each of the four dimension kinds has at most a fixed number of distinct values in the file
// (255 widths, 15 heights, 15 depths, 63 italic corrections, besides the zero entry that every
// list starts with). The values of the shipped glyphs are collected in one sorted singly linked
// list (`nodes`, ending at LIST_END whose value 2^30 is above every dimension); every glyph keeps
// the index of the node standing for its value. When a list has too many values, it is reduced:
//
//   count_covers(d)     the number m of intervals [l, l+d] that cover all values, taken greedily
//                       from the smallest; max_shift becomes the smallest gap from an interval's
//                       start to the first value beyond it (the next d that changes the count).
//   find_merge_distance the smallest such gap d with count_covers(d) <= m, found by doubling
//                       and then stepping through the gaps; merges_left = values - m.
//   reduce(m)           greedy intervals of length d again; each interval's values become its
//                       midpoint l + (last - l) div 2 and leave the list but one node, and every
//                       node (kept or merged) records the interval's position as its index.
//                       Once merges_left reaches 0 the remaining values stay apart (d := 0), so
//                       exactly m distinct values remain. max_shift is then the largest move.
//
// Nodes are never freed, so a glyph's node index stays valid after its node left the list.
// Values are below 2^27 in magnitude and gaps below 2^31, so 64-bit sums never wrap; the
// comparisons give what 32-bit sums give on such values.

void start_dimension_list() { fm().work_head = LIST_END; }

namespace {

// The list being built or reduced hangs from work_head while it is worked on.
inline int32_t& head() { return fm().work_head; }
inline DimNode& node(int32_t p) { return fm().nodes[static_cast<size_t>(p)]; }

int32_t count_covers(int64_t d) {
  FontMetricsState& f = fm();
  f.max_shift = FIX_INFINITY;
  int32_t m = 0;
  int32_t p = head();
  while (p != LIST_END) {
    ++m;
    const int64_t l = node(p).value;
    do p = node(p).link; while (node(p).value <= l + d);
    if (node(p).value - l < f.max_shift) f.max_shift = static_cast<int32_t>(node(p).value - l);
  }
  return m;
}

int64_t find_merge_distance(int32_t m) {
  FontMetricsState& f = fm();
  f.merges_left = count_covers(0) - m;
  if (f.merges_left <= 0) return 0;
  int64_t d;
  do d = f.max_shift; while (count_covers(2 * d) > m);
  while (count_covers(d) > m) d = f.max_shift;
  return d;
}

}  // namespace

int32_t insert_dimension(Fix16 v) {
  int32_t q = -1, p = head();
  while (node(p).value < v) q = p, p = node(p).link;
  if (p != LIST_END && node(p).value == v) return p;
  const int32_t n = static_cast<int32_t>(fm().nodes.size());
  fm().nodes.push_back(DimNode{p, 0, v});
  if (q < 0) head() = n; else node(q).link = n;
  return n;
}

int32_t reduce_dimension_list(int32_t m) {
  FontMetricsState& f = fm();
  int64_t d = find_merge_distance(m);
  f.max_shift = 0;
  int32_t q = -1;  // the node before the current interval; -1 = the head
  int32_t count = 0;
  int32_t p = head();
  while (p != LIST_END) {
    ++count;
    const int32_t l = node(p).value;
    node(p).index = count;
    if (node(node(p).link).value <= l + d) {
      do {
        p = node(p).link;
        node(p).index = count;
        if (--f.merges_left == 0) d = 0;
      } while (node(node(p).link).value <= l + d);
      const int32_t v = l + (node(p).value - l) / 2;
      if (node(p).value - v > f.max_shift) f.max_shift = node(p).value - v;
      int32_t r = q < 0 ? head() : node(q).link;
      for (;;) {
        node(r).value = v;
        if (r == p) break;
        r = node(r).link;
      }
      if (q < 0) head() = p; else node(q).link = p;
    }
    q = p;
    p = node(p).link;
  }
  return count;
}

namespace {

// Collects, reduces and keeps list `kind`; a zero value of every kind but the widths is the
// zero node. Warns when a value moved by 1/16 point or more.
void settle_list(int kind) {
  FontMetricsState& f = fm();
  start_dimension_list();
  for (int c = f.low_code; c <= f.high_code; ++c) {
    if (!glyph_shipped(c)) continue;
    const Fix16 v = f.dims[kind][c];
    f.dims[kind][c] = (v == 0 && kind != KIND_WIDTH) ? ZERO_NODE : insert_dimension(v);
  }
  f.list_size[kind] = reduce_dimension_list(KIND_LIMIT[kind]) + 1;
  f.list_head[kind] = head();
  if (f.max_shift >= FIX_ONE / 16) {
    emit_on_fresh_line(S_FM_ADJUSTED1);
    emit_string(g_internal_table.name[KIND_INTERNAL[kind]]);
    emit_string(S_FM_ADJUSTED2);
    emit_fix16(f.max_shift);
    emit_string(S_FM_ADJUSTED3);
  }
}

}  // namespace

// ================================================================================================
// What the metric statements record
// ================================================================================================
//
// The statements themselves (statements/metric_statements.cpp) read their operands; these
// functions keep the tables.

void emit_glyph_name(int c) {
  if (c > ' ' && c < 127) {
    emit_string(c);
  } else if (c == BOUNDARY_CODE) {
    emit_string(S_FM_BOUNDARY);
  } else {
    emit_string(S_FM_CODE);
    emit_integer(c);
  }
}

bool assign_glyph_tag(int c, int tag, int32_t rest) {
  FontMetricsState& f = fm();
  if (f.code_tag[c] != TAG_NONE) return false;
  f.code_tag[c] = static_cast<uint8_t>(tag);
  f.char_rest[c] = rest;
  if (tag == TAG_LIG) {
    ++f.label_count;
    f.label_steps[f.label_count] = rest;
    f.label_codes[f.label_count] = c;
  }
  return true;
}

void check_recipe_room() {
  if (fm().recipe_count == MAX_EXT_RECIPES) raise_capacity(S_FM_CAP_RECIPES, MAX_EXT_RECIPES);
}

void set_recipe_part(int k, int c) {
  FontMetricsState& f = fm();
  f.recipes[f.recipe_count][k] = static_cast<uint8_t>(c);
}

void finish_recipe() { ++fm().recipe_count; }

void check_header_room(int32_t j) {
  if (j > MAX_HEADER_BYTES) raise_capacity(S_FM_CAP_HEADER, MAX_HEADER_BYTES);
}

void set_header_byte(int32_t j, int b) { fm().header[j] = b; }

void open_font_param(int32_t j) {
  FontMetricsState& f = fm();
  if (j > MAX_FONT_PARAMS) raise_capacity(S_FM_CAP_PARAMS, MAX_FONT_PARAMS);
  while (j > f.param_count) f.params[++f.param_count] = 0;
}

void set_font_param(int32_t j, Fix16 x) { fm().params[j] = x; }

// ---- lig_kern programs ----------------------------------------------------------------------------
//
// A "c::" label resolves every pending skip_to c: the chain of waiting steps is linked through
// their skip bytes (each holds the distance to the previous waiting step, 0 at the chain's
// start) and each gets the distance to the label. "skip_to c" makes the last step wait for c.

namespace {

void too_far_to_skip() {
  start_error_message(S_FM_TOO_FAR);
  set_help({S_FM_TOO_FAR_H});
  report_error();
}

// Every step of the waiting chain that ends at step l becomes a stop step.
void cancel_skips(int32_t l) {
  FontMetricsState& f = fm();
  int s;
  do {
    s = f.steps[l].skip;
    f.steps[l].skip = SKIP_STOP;
    l -= s;
  } while (s != 0);
}

}  // namespace

void resolve_local_label(int c) {
  FontMetricsState& f = fm();
  if (f.local_skip[c] >= NO_SKIP) return;
  int32_t l = f.local_skip[c];
  f.local_skip[c] = NO_SKIP;
  int s;
  do {
    s = f.steps[l].skip;
    if (f.step_count - l > 128) {
      too_far_to_skip();
      cancel_skips(l);
      return;
    }
    f.steps[l].skip = static_cast<uint8_t>(f.step_count - l - 1);
    l -= s;
  } while (s != 0);
}

void skip_to_label(int c) {
  FontMetricsState& f = fm();
  if (f.step_count - f.local_skip[c] > 128) {
    too_far_to_skip();
    cancel_skips(f.local_skip[c]);
    f.local_skip[c] = NO_SKIP;
  }
  f.steps[f.step_count - 1].skip = static_cast<uint8_t>(
      f.local_skip[c] == NO_SKIP ? 0 : f.step_count - f.local_skip[c] - 1);
  f.local_skip[c] = f.step_count - 1;
}

void set_boundary_label() { fm().boundary_label = fm().step_count; }

int32_t lig_step_count() { return fm().step_count; }

int32_t kern_index(Fix16 k) {
  FontMetricsState& f = fm();
  f.kerns[f.kern_count] = k;
  int32_t i = 0;
  while (f.kerns[i] != k) ++i;
  if (i == f.kern_count) {
    if (f.kern_count == MAX_KERNS) raise_capacity(S_FM_CAP_KERNS, MAX_KERNS);
    ++f.kern_count;
  }
  return i;
}

void add_lig_step(LigStep st) {
  FontMetricsState& f = fm();
  if (f.step_count == MAX_LIG_STEPS) raise_capacity(S_FM_CAP_STEPS, MAX_LIG_STEPS);
  f.steps[f.step_count++] = st;
}

void end_lig_program() {
  FontMetricsState& f = fm();
  if (f.steps[f.step_count - 1].skip < SKIP_STOP) f.steps[f.step_count - 1].skip = SKIP_STOP;
}

// ================================================================================================
// Design size, widths and check sum
// ================================================================================================

namespace {

// An illegal design size becomes 128pt (silently when it was 0); header bytes 5..8 default to
// it. A dimension may be at most just below 16 design sizes: 16 x d itself would be the word
// 2^24, which the file cannot hold.
void settle_design_size() {
  FontMetricsState& f = fm();
  Fix16 d = internal(INT_DESIGN_SIZE);
  if (d < FIX_ONE || d >= METRIC_DIMENSION_LIMIT) {
    if (d != 0) emit_on_fresh_line(S_FM_BAD_DESIGN);
    d = DEFAULT_DESIGN_SIZE;
    set_internal(INT_DESIGN_SIZE, d);
  }
  if (f.header[5] < 0 && f.header[6] < 0 && f.header[7] < 0 && f.header[8] < 0) {
    f.header[5] = d / (1 << 20);
    f.header[6] = (d / 4096) % 256;
    f.header[7] = (d / 16) % 256;
    f.header[8] = 16 * (d % 16);
  }
  f.largest_dimension = 16 * d - 1 - d / (1 << 21);
  if (f.largest_dimension >= METRIC_DIMENSION_LIMIT) f.largest_dimension = METRIC_DIMENSION_LIMIT - 1;
}

void settle_check_sum() {
  FontMetricsState& f = fm();
  if (f.header[1] >= 0 || f.header[2] >= 0 || f.header[3] >= 0 || f.header[4] >= 0) {
    for (int k = 1; k <= 4; ++k)
      if (f.header[k] < 0) f.header[k] = 0;
    return;
  }
  int32_t b1 = f.low_code, b2 = f.high_code, b3 = f.low_code, b4 = f.high_code;
  f.dims_clipped = 0;
  for (int k = f.low_code; k <= f.high_code; ++k) {
    if (!glyph_shipped(k)) continue;
    const int32_t x = metric_dimension(chosen_width(k)) + (k + 4) * (1 << 22);
    b1 = (2 * b1 + x) % 255;
    b2 = (2 * b2 + x) % 253;
    b3 = (2 * b3 + x) % 251;
    b4 = (2 * b4 + x) % 247;
  }
  f.header[1] = b1, f.header[2] = b2, f.header[3] = b3, f.header[4] = b4;
}

}  // namespace

void prepare_widths() {
  FontMetricsState& f = fm();
  if (f.widths_prepared) return;
  f.widths_prepared = true;
  settle_list(KIND_WIDTH);
  settle_design_size();
  settle_check_sum();
}

Fix16 chosen_width(int c) { return fm().nodes[static_cast<size_t>(fm().dims[KIND_WIDTH][c])].value; }

int32_t metric_dimension(Fix16 x) {
  FontMetricsState& f = fm();
  if (std::abs(static_cast<int64_t>(x)) > f.largest_dimension) {
    ++f.dims_clipped;
    return x > 0 ? CLIPPED_DIMENSION : -CLIPPED_DIMENSION;
  }
  return scaled_div(16 * x, internal(INT_DESIGN_SIZE));
}

// ================================================================================================
// The file
// ================================================================================================
//
// Byte map of job.zfm (every integer big-endian, a word is 4 bytes; lf counts words):
//
//   0     12 two-byte lengths: lf lh bc ec nw nh nd ni nl nk ne np
//         lf = 6 + lh + (ec-bc+1) + nw + nh + nd + ni + nl + nk + ne + np
//   24    header, lh words: check sum (4 bytes), design size (x 2^20), then bytes 9..4lh
//   ...   glyph info, one word per code bc..ec: width index; 16 x height index + depth index;
//         4 x italic index + tag; remainder (first step, next code or recipe). Absent: 0 0 0 0
//   ...   widths (nw words), heights (nh), depths (nd), italic corrections (ni): each list
//         starts with 0; values in design-size units with 20 fraction bits, |v| < 16
//   ...   lig/kern steps (nl words): redirection words, then skip, next, op, remainder
//   ...   kerns (nk words), extensible recipes (ne words: top, middle, bottom, repeated),
//         parameters (np words; the first, the slant, is a plain number x 2^20)
//
// bc > ec (bc = 1, ec = 0) when no glyph was shipped. A program whose labels start beyond step
// 255 gets redirection words in front of its steps; the boundary glyph's program is reached by
// a step 255 appended after the last one.

namespace {

struct ByteSink {
  std::vector<uint8_t> bytes;
  void one(int32_t b) { bytes.push_back(static_cast<uint8_t>(b)); }
  void two(int32_t x) { one(x >> 8), one(x); }
  void four(int32_t x) { one(x >> 24), one(x >> 16), one(x >> 8), one(x); }
};

// The glyphs' lig/kern remainders are made to fit one byte: when the last label lies beyond
// step 255, the last labels get redirection words at the start (one per distinct label step,
// from the last down, until the rest fit), and every remainder moves by their number. A
// boundary glyph alone takes the first word (offset 1), and then too every remainder moves.
struct ProgramLayout {
  int32_t boundary;   // the boundary glyph's code, -1 = none
  bool boundary_in_first;
  int32_t offset;     // words in front of the steps
};

ProgramLayout lay_out_program() {
  FontMetricsState& f = fm();
  ProgramLayout lay{round_fix16_to_int(internal(INT_BOUNDARY_CHAR)), true, 1};
  if (lay.boundary < 0 || lay.boundary > 255) lay = ProgramLayout{-1, false, 0};
  int32_t k = f.label_count;
  if (f.label_steps[k] + lay.offset > 255) {
    lay.offset = 0;
    lay.boundary_in_first = false;
    do {
      f.char_rest[f.label_codes[k]] = lay.offset;
      while (f.label_steps[k - 1] == f.label_steps[k]) {
        --k;
        f.char_rest[f.label_codes[k]] = lay.offset;
      }
      ++lay.offset;
      --k;
    } while (lay.offset + f.label_steps[k] >= 256);
  }
  if (lay.offset > 0)
    for (; k > 0; --k) f.char_rest[f.label_codes[k]] += lay.offset;
  if (f.boundary_label < NO_SKIP) {
    const int32_t at = f.boundary_label + lay.offset;
    f.steps[f.step_count++] = LigStep{255, 0, static_cast<uint8_t>(at / 256),
                                      static_cast<uint8_t>(at % 256)};
  }
  return lay;
}

// References to glyphs that were never shipped, one rule for all: what a reader would refuse
// is dropped, what is only useless is kept, and either way one warning names the glyph.
//   dropped  a next_larger link or an extensible piece (top, middle and bottom may be 0: none)
//            naming such a glyph takes the tag away; a ligature that makes such a glyph becomes
//            a kern of 0, so that the pair still gets nothing and the program keeps its shape
//   kept     a step whose next glyph is such a glyph (it never matches); the boundary glyph
//            need not be shipped, so steps for it are not reported

void warn_absent_glyph(int absent) {
  emit_on_fresh_line(S_FM_ABSENT);
  emit_glyph_name(absent);
  emit_string(S_FM_ABSENT2);
}

void drop_tags_to_absent_glyphs() {
  FontMetricsState& f = fm();
  for (int c = f.low_code; c <= f.high_code; ++c) {
    if (!glyph_shipped(c) || (f.code_tag[c] != TAG_LIST && f.code_tag[c] != TAG_EXT)) continue;
    int absent = -1;
    if (f.code_tag[c] == TAG_LIST) {
      if (!glyph_shipped(f.char_rest[c])) absent = f.char_rest[c];
    } else {
      const uint8_t* r = f.recipes[f.char_rest[c]];
      for (int k = 3; k >= 0; --k)
        if ((r[k] != 0 || k == 3) && !glyph_shipped(r[k])) absent = r[k];
    }
    if (absent < 0) continue;
    warn_absent_glyph(absent);
    emit_string(f.code_tag[c] == TAG_LIST ? S_FM_TAG_LIST_WORD : S_FM_TAG_EXT_WORD);
    emit_string(S_FM_ABSENT_OF);
    emit_glyph_name(c);
    emit_string(S_FM_ABSENT_DROPPED);
    f.code_tag[c] = TAG_NONE;
    f.char_rest[c] = 0;
  }
}

// The index of a kern of 0, added when there is none; -1 when the kern table is full.
int32_t zero_kern() {
  FontMetricsState& f = fm();
  for (int32_t k = 0; k < f.kern_count; ++k)
    if (f.kerns[k] == 0) return k;
  if (f.kern_count == MAX_KERNS) return -1;
  f.kerns[f.kern_count] = 0;
  return f.kern_count++;
}

void check_steps_for_absent_glyphs() {
  FontMetricsState& f = fm();
  const int32_t boundary = round_fix16_to_int(internal(INT_BOUNDARY_CHAR));
  bool made[256] = {}, followed[256] = {};
  for (int32_t k = 0; k < f.step_count; ++k) {
    LigStep& s = f.steps[k];
    if (s.skip > SKIP_STOP) continue;  // the stop step that stands for an illegal step
    if (s.op < OP_KERN_FLAG && !glyph_shipped(s.rem)) {
      made[s.rem] = true;
      const int32_t z = zero_kern();
      if (z < 0) {  // no room for it: the step stops the program instead
        s = LigStep{SKIP_ILLEGAL, 0, 0, 0};
        continue;
      }
      s.op = static_cast<uint8_t>(OP_KERN_FLAG + z / 256);
      s.rem = static_cast<uint8_t>(z % 256);
    }
    if (!glyph_shipped(s.next) && s.next != boundary) followed[s.next] = true;
  }
  for (int c = 0; c < 256; ++c) {
    if (made[c]) {
      warn_absent_glyph(c);
      emit_string(S_FM_ABSENT_LIGS);
    }
    if (followed[c]) {
      warn_absent_glyph(c);
      emit_string(S_FM_ABSENT_STEPS);
    }
  }
}

void settle_other_lists() {
  for (int kind = KIND_HEIGHT; kind <= KIND_ITALIC; ++kind) settle_list(kind);
}

int32_t header_words() {
  int j = MAX_HEADER_BYTES;
  while (j > 0 && fm().header[j] < 0) --j;
  return (j + 3) / 4;
}

void write_dimension_lists(ByteSink& out) {
  FontMetricsState& f = fm();
  for (int kind = 0; kind < 4; ++kind) {
    out.four(0);
    for (int32_t p = f.list_head[kind]; p != LIST_END; p = f.nodes[static_cast<size_t>(p)].link)
      out.four(metric_dimension(f.nodes[static_cast<size_t>(p)].value));
  }
}

void report_missing_local_labels() {
  FontMetricsState& f = fm();
  for (int k = 0; k < 256; ++k) {
    if (f.local_skip[k] >= NO_SKIP) continue;
    emit_on_fresh_line(S_FM_MISSING_LABEL);
    emit_integer(k);
    emit_string(S_FM_MISSING_LABEL2);
    cancel_skips(f.local_skip[k]);
    f.local_skip[k] = NO_SKIP;
  }
}

void write_program(ByteSink& out, const ProgramLayout& lay) {
  FontMetricsState& f = fm();
  if (lay.boundary_in_first) {
    out.one(255), out.one(lay.boundary), out.two(0);
  } else {
    int32_t labels = f.label_count;
    for (int32_t k = 0; k < lay.offset; ++k) {
      const int32_t ll = f.label_steps[labels];
      if (lay.boundary < 0) out.one(254), out.one(0);
      else out.one(255), out.one(lay.boundary);
      out.two(ll + lay.offset);
      do --labels; while (f.label_steps[labels] >= ll);
    }
  }
  for (int32_t k = 0; k < f.step_count; ++k) {
    const LigStep& s = f.steps[k];
    out.one(s.skip), out.one(s.next), out.one(s.op), out.one(s.rem);
  }
}

void write_parameters(ByteSink& out) {
  FontMetricsState& f = fm();
  for (int32_t j = 1; j <= f.param_count; ++j) {
    if (j > 1) {
      out.four(metric_dimension(f.params[j]));
    } else if (std::abs(static_cast<int64_t>(f.params[1])) < METRIC_DIMENSION_LIMIT) {
      out.four(16 * f.params[1]);
    } else {
      ++f.dims_clipped;
      out.four(f.params[1] > 0 ? CLIPPED_SLANT : -CLIPPED_SLANT);
    }
  }
}

void report_clipped() {
  FontMetricsState& f = fm();
  if (f.dims_clipped == 0) return;
  if (f.dims_clipped == 1) {
    emit_on_fresh_line(S_FM_ONE_CLIPPED);
  } else {
    emit_on_fresh_line(S_TEXT_EMPTY);
    emit_char('(');
    emit_integer(f.dims_clipped);
    emit_string(S_FM_MANY_CLIPPED);
  }
  emit_string(S_FM_CLIPPED);
}

// The lig/kern count is the program's own steps: neither the redirection words in front of them
// nor the step appended to reach the boundary glyph's program.
void write_statistics() {
  FontMetricsState& f = fm();
  if (internal(INT_TRACE_STATS) <= 0 || !g_print.log_file) return;
  int32_t nl = f.step_count;
  if (f.boundary_label < NO_SKIP) --nl;
  std::fprintf(g_print.log_file,
               " \n(You used %dw,%dh,%dd,%di,%dl,%dk,%de,%dp metric file positions\n"
               "  out of 256w,16h,16d,64i,%dl,%dk,256e,%dp)\n",
               f.list_size[0], f.list_size[1], f.list_size[2], f.list_size[3], nl, f.kern_count,
               f.recipe_count, f.param_count, MAX_LIG_STEPS, MAX_KERNS, MAX_FONT_PARAMS);
}

}  // namespace

void write_font_metric_file() {
  FontMetricsState& f = fm();
  if (internal(INT_MAKE_METRICS) <= 0) return;
  prepare_widths();
  settle_other_lists();
  set_internal(INT_MAKE_METRICS, 0);

  if (!transcript_job_started()) open_transcript();
  RecordFile file{"", nullptr, 1, {}, true, {}, {}};
  compose_job_file_name(S_FM_EXTENSION);
  while (!open_bytes_out(file)) ask_file_name(S_FM_ROLE, S_FM_EXTENSION, g_line.open_error);
  const StrNum name = name_string_of_file();

  drop_tags_to_absent_glyphs();
  check_steps_for_absent_glyphs();
  const int32_t lh = header_words();
  int32_t bc = f.low_code, ec = f.high_code;
  if (bc > ec) bc = 1;
  const ProgramLayout lay = lay_out_program();
  const int32_t nl = f.step_count + lay.offset;
  const int32_t glyphs = ec - bc + 1;

  ByteSink out;
  const int32_t lengths[12] = {
      6 + lh + glyphs + f.list_size[0] + f.list_size[1] + f.list_size[2] + f.list_size[3] + nl +
          f.kern_count + f.recipe_count + f.param_count,
      lh, bc, ec, f.list_size[0], f.list_size[1], f.list_size[2], f.list_size[3], nl,
      f.kern_count, f.recipe_count, f.param_count};
  for (int32_t v : lengths) out.two(v);
  for (int32_t j = 1; j <= 4 * lh; ++j) out.one(f.header[j] < 0 ? 0 : f.header[j]);
  for (int32_t k = bc; k <= ec; ++k) {
    if (!glyph_shipped(k)) {
      out.four(0);
      continue;
    }
    auto index = [&](int kind) { return f.nodes[static_cast<size_t>(f.dims[kind][k])].index; };
    out.one(index(KIND_WIDTH));
    out.one(16 * index(KIND_HEIGHT) + index(KIND_DEPTH));
    out.one(4 * index(KIND_ITALIC) + f.code_tag[k]);
    out.one(f.char_rest[k]);
  }
  f.dims_clipped = 0;
  write_dimension_lists(out);
  report_missing_local_labels();
  write_program(out, lay);
  for (int32_t k = 0; k < f.kern_count; ++k) out.four(metric_dimension(f.kerns[k]));
  for (int32_t k = 0; k < f.recipe_count; ++k)
    for (int b = 0; b < 4; ++b) out.one(f.recipes[k][b]);
  write_parameters(out);
  report_clipped();
  write_statistics();

  const bool written = checked_write(file.stream, file.written, out.bytes.data(),
                                     out.bytes.size()) &&
                       checked_flush(file.stream, file.written) == 0;
  const std::string path = file.name;
  const int failure = close_record_file(file);  // the file takes its name only now
  if (!written) {
    emit_on_fresh_line(S_FM_WRITE_FAILED);
    emit_string(name);
    raise_run_status(STATUS_ERROR);
    return;
  }
  if (failure != 0) {  // written whole, but it could not take its name or lost it
    report_output_failure(path, failure);
    return;
  }
  emit_on_fresh_line(S_FM_WRITTEN);
  emit_string(name);
  emit_char('.');
}

}  // namespace zv

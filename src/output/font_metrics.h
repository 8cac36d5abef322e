// The font metric file: the per-glyph dimensions that ship records, the tables the metric
// statements fill (tags, recipes, header bytes, parameters, lig/kern programs), the reduction
// of each dimension list to what the file can index, the check sum and the writer of job.zfm.
// Owns FontMetricsState g_font_metrics. Called by the metric statements
// (statements/metric_statements.cpp), by ship (record_glyph_metrics), by the glyph file (the
// chosen widths and the check sum) and by the end of the run (finish_output_files). Which
// glyphs were shipped is kept with the operations (glyph_shipped, for has_glyph).
#pragma once
#include <cstdint>
#include <vector>

#include "base/basic_types.h"
#include "base/capacities.h"

namespace zv {

constexpr int32_t NO_SKIP = 5000;          // local_skip and boundary_label: none pending
constexpr int32_t BOUNDARY_CODE = 256;     // the code that stands for the boundary glyph
constexpr Fix16 METRIC_DIMENSION_LIMIT = 1 << 27;  // 2048.0: metric dimensions stay below it

// Tags of a glyph's lig/kern program, next larger glyph or extensible recipe.
constexpr int TAG_NONE = 0, TAG_LIG = 1, TAG_LIST = 2, TAG_EXT = 3;
// Skip bytes with a meaning of their own.
constexpr int SKIP_STOP = 128;      // last step of its program
constexpr int SKIP_ILLEGAL = 129;   // stop step put in place of an illegal step
constexpr int OP_KERN_FLAG = 128;   // an operation byte from here on is a kern

struct LigStep {
  uint8_t skip, next, op, rem;
};

// One entry of a sorted dimension list: the lists are singly linked through `link`, in
// increasing value, and end at LIST_END (whose value is above every dimension).
struct DimNode {
  int32_t link;   // next node index; LIST_END ends every list
  int32_t index;  // position in the final list (1-based); 0 for the zero node
  int32_t value;  // Fix16; merged nodes take the midpoint of their group
};
constexpr int32_t LIST_END = 0;    // node index of the shared end node, value 2^30
constexpr int32_t ZERO_NODE = 1;   // stands for a zero height, depth or italic correction

// Everything a start sets to a value other than zero lies together at the front, so that a
// fresh process touches one page or two of it (start_font_metrics); the large tables behind
// start as zeros.
struct FontMetricsState {
  int32_t low_code, high_code;    // lowest and highest code shipped; 255 and 0 before any
  int32_t param_count;
  int32_t step_count;
  int32_t kern_count;
  int32_t recipe_count;
  int32_t label_count;
  int32_t boundary_label;         // step of the from_boundary label; NO_SKIP = none
  int32_t largest_dimension;      // largest magnitude that fits (set with the design size)
  int32_t dims_clipped;           // dimensions that had to be clipped while writing
  int32_t max_shift;              // largest move of a value in the last reduction (Fix16)
  int32_t merges_left;            // merges the current reduction still has to make
  int32_t list_head[4];           // first node of each reduced list
  int32_t work_head;              // first node of the list being built or reduced
  int32_t list_size[4];           // nw, nh, nd, ni (the zero entry included)
  bool widths_prepared;           // prepare_widths has run
  std::vector<DimNode> nodes;     // every list node ever made; indices stay valid
  int32_t header[MAX_HEADER_BYTES + 1];  // bytes 1..100, -1 = not set
  int32_t local_skip[256];        // step of the pending skip_to chain for this code; NO_SKIP
  int32_t label_steps[258];       // [0] = -1, then each label's step in the order set
  int32_t label_codes[258];
  int32_t dims[4][256];           // width, height, depth, italic: Fix16, then DimNode indices
  uint8_t code_tag[256];          // TAG_*
  int32_t char_rest[256];         // TAG_LIG first step, TAG_LIST next code, TAG_EXT recipe
  Fix16 params[MAX_FONT_PARAMS + 1];     // parameters 1..param_count
  LigStep steps[MAX_LIG_STEPS + 1];      // + the boundary step the writer appends
  Fix16 kerns[MAX_KERNS + 1];            // + the slot that stops the search
  uint8_t recipes[MAX_EXT_RECIPES][4];   // top, middle, bottom, repeated
};
extern FontMetricsState g_font_metrics;

// The state of a job's start: clear_font_metrics, then start_font_metrics.
void init_font_metrics();
// The part of it that only writes zeros (the dimensions, tags, rests, parameters, counts and
// the shipped glyphs): a fresh process, whose tables the system hands over zeroed, leaves it out.
void clear_font_metrics();
// The rest: the values that are not zero (codes, header bytes, skips, labels, list sizes) and
// the two fixed list nodes.
void start_font_metrics();

// ---- during the run -----------------------------------------------------------------------------
// ship: glyph c (0..255) exists with these (already limited) dimensions.
void record_glyph_metrics(int c, Fix16 width, Fix16 height, Fix16 depth, Fix16 italic);

// ---- what the metric statements record ------------------------------------------------------
// Prints glyph code c as the metric messages name it (a visible character, the boundary, or
// its number).
void emit_glyph_name(int c);
// Gives glyph c the tag and its rest (TAG_LIG: its program's first step, TAG_LIST: the next
// larger code, TAG_EXT: its recipe); false, changing nothing, when c has a tag already.
bool assign_glyph_tag(int c, int tag, int32_t rest);
// An extensible recipe: the capacity is checked before its operands are read, then its four
// glyphs (k = 0..3: top, middle, bottom, repeated) are set as they are read into recipe
// recipe_count, which finish_recipe counts.
void check_recipe_room();
void set_recipe_part(int k, int c);
void finish_recipe();
// Header byte j and font parameter j (j >= 1): the capacity is checked before the value is read
// (open_font_param also sets the parameters up to j that were not set to 0), then the value.
void check_header_room(int32_t j);
void set_header_byte(int32_t j, int b);
void open_font_param(int32_t j);
void set_font_param(int32_t j, Fix16 x);
// lig_kern: "c::" resolves the pending skip_to c; skip_to c makes the last step wait for the
// label c:: (a skip over more than 128 steps is reported and becomes a stop).
void resolve_local_label(int c);
void skip_to_label(int c);
void set_boundary_label();         // from_boundary: the next step begins the boundary's program
int32_t lig_step_count();          // steps so far, the index of the next one
int32_t kern_index(Fix16 k);       // the index of kern k, added when it is new
void add_lig_step(LigStep st);     // the next step of the current program
void end_lig_program();            // the last step stops its program

// ---- at the end of the run ----------------------------------------------------------------------
// Reduces the widths, settles the design size and the check sum (once).
void prepare_widths();
// The width the file gives code c after the reduction (Fix16); prepare_widths first.
Fix16 chosen_width(int c);
// x in design-size units with 20 fraction bits, or clipped (counted in dims_clipped).
int32_t metric_dimension(Fix16 x);
// Writes job.zfm when make_metrics is positive (and sets make_metrics to 0). A file that cannot
// be written completely is reported and raises the run status to an error.
void write_font_metric_file();

// The reduction of a dimension list, exported for its tests: values are inserted into an empty
// list, then reduce_dimension_list(m) merges them into at most m distinct values and returns
// their number. (The lists live in `nodes`, not in WordMemory: no memory has to be reorganised
// at the end of the run to make room for them.)
void start_dimension_list();
int32_t insert_dimension(Fix16 v);  // the node now standing for v
int32_t reduce_dimension_list(int32_t m);

}  // namespace zv

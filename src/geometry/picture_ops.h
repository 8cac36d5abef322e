// Whole-picture operations on edge structures: merging (pixel values add), negation, the
// transformations that keep the raster exact (reflections, integer scalings, the axis swap,
// integer shifts), culling by value and the total weight. Owns PictureOpsState g_picture_ops
// (the axis swap's column lists). Called by the picture operations of the expressions and by the
// add-to and cull statements; relies on edge_struct.h and the error reporter.
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "base/capacities.h"

namespace zv {

struct PictureOpsState {
  NodeRef new_rows[MOVE_TABLE_ROWS];  // axis swap: entry c collects new row c (column base + c);
                                      // each swap sets the entries it uses before it reads them,
                                      // so the table needs no start value
};
extern PictureOpsState g_picture_ops;

// current_picture += h (pixel values add); h's lists are emptied, its owner releases it.
void merge_pictures(NodeRef h);
// Every weight of picture h becomes its negative (h need not be current_picture).
void negate_picture(NodeRef h);

// The raster-exact transformations of current_picture.
void reflect_rows();           // y -> -y
void reflect_columns();        // x -> -x
void scale_rows(int32_t s);    // y -> s*y, s >= 1; too big: error, nothing changes
void scale_columns(int32_t s); // x -> s*x, s >= 1; too big: error, nothing changes
void swap_axes();              // x <-> y; column spread of 5000 or more ends the job

// current_picture transformed by the known transform (tx, ty, txx, txy, tyx, tyy), all Fix16.
// Axis swaps, reflections, integer scalings and integer shifts are done; anything else is the
// too-hard error and the picture stays as it was. current_picture may be replaced (scaling by
// 0 gives a new empty picture); the result is the picture to keep.
NodeRef transform_picture(Fix16 tx, Fix16 ty, Fix16 txx, Fix16 txy, Fix16 tyx, Fix16 tyy);

// Every pixel of current_picture whose value lies in lo..hi becomes inside_value, every other
// one outside_value (0 must map to 0); bounds and rows are trimmed to what is left.
void cull_picture(int32_t lo, int32_t hi, int32_t outside_value, int32_t inside_value);

// The sum of all pixel values of h, exact in 64 bits.
int64_t picture_weight(NodeRef h);

}  // namespace zv

// Contour filling against FreeType's monochrome rasterizer on the same outlines, and the
// whole-picture operations on large pictures.
//
// The outlines: 10,000 glyph-sized contours, circles and ellipses made of eight arcs and smooth
// blobs of 3..9 cubics, radius 20..200 pixels, drawn once from a fixed seed. Our fill is the
// whole road of an add_to without a pen: the path's knots (build_octant_cycle consumes them),
// the octant subdivision, the move generator and the edge writer; "and sort" adds the row
// sorting that the glyph writer and the screen display do first. FreeType gets each outline
// ready-made in 26.6 coordinates and renders it into a cleared 1-bit bitmap of its bounding box
// (FT_Outline_Get_Bitmap, the non-zero winding rule). The figure of both is filled pixels per
// second: the pixels inside the outlines (counted once, untimed) over the time taken.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "base/internal_table.h"
#include "geometry/contour_shapes.h"
#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "geometry/picture_ops.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"

#ifdef ZV_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#endif

namespace {

using namespace zv;

using test::Contour;
using test::Cubic;

const std::vector<Contour>& outlines() {
  static std::vector<Contour> all;
  if (all.empty()) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> rad(20, 200), turn(0, M_PI), frac(0, 1);
    std::uniform_int_distribution<int> knots(3, 9);
    for (int i = 0; i < 10000; ++i) {
      const double r = rad(rng);
      all.push_back(i % 2 ? test::random_blob(rng, 0, 0, r, knots(rng))
                          : test::ellipse_contour(frac(rng), frac(rng), r,
                                                  r * (0.5 + frac(rng) / 2), turn(rng)));
    }
  }
  return all;
}

// An outline in Fix16, six words per cubic, from which its path is made in the timed loop (all
// 10,000 paths at once would not fit into the word memory).
using FixOutline = std::vector<Fix16>;
using test::fix_words;
using test::path_from_fix_words;

void set_up() {
  static bool done = false;
  if (done) return;
  init_word_memory();
  init_memory_from_nothing();
  init_internal_table();
  init_edge_struct();
  init_picture_ops();
  init_octants();
  init_fill_contour();
  done = true;
}

struct Prepared {
  std::vector<FixOutline> paths;
  int64_t pixels = 0;  // inside all outlines
};

const Prepared& prepared() {
  static Prepared p;
  if (p.paths.empty()) {
    set_up();
    for (const Contour& c : outlines()) {
      p.paths.push_back(fix_words(c));
      const NodeRef h = new_picture();
      set_current_picture(h, 1);
      fill_octant_cycle(build_octant_cycle(path_from_fix_words(p.paths.back()), 0, 0));
      p.pixels += picture_weight(h);
      free_picture(h);
    }
  }
  return p;
}

void fill_all(benchmark::State& state, bool sort) {
  const Prepared& p = prepared();
  for (auto _ : state) {
    for (const FixOutline& path : p.paths) {
      const NodeRef h = new_picture();
      set_current_picture(h, 1);
      fill_octant_cycle(build_octant_cycle(path_from_fix_words(path), 0, 0));
      if (sort) sort_all_rows(h);
      benchmark::DoNotOptimize(first_row(h));
      free_picture(h);
    }
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(p.pixels) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
  state.counters["outlines/s"] = benchmark::Counter(
      static_cast<double>(p.paths.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Fill(benchmark::State& state) { fill_all(state, false); }
void BM_FillAndSort(benchmark::State& state) { fill_all(state, true); }
BENCHMARK(BM_Fill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAndSort)->Unit(benchmark::kMillisecond);

#ifdef ZV_HAVE_FREETYPE
// The same outlines as FreeType outlines (26.6), each with the bitmap of its bounding box.
struct FtOutline {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  FT_Outline outline;
  FT_Bitmap bitmap;
  std::vector<unsigned char> buffer;
  FT_Vector shift;
};

void BM_FreeTypeMono(benchmark::State& state) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) {
    state.SkipWithError("FreeType did not start");
    return;
  }
  std::vector<FtOutline> all(outlines().size());
  int64_t ft_pixels = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    FtOutline& o = all[i];
    auto pt = [](double x, double y) {
      return FT_Vector{static_cast<FT_Pos>(std::lround(x * 64)), static_cast<FT_Pos>(std::lround(y * 64))};
    };
    double lo_x = 1e9, lo_y = 1e9, hi_x = -1e9, hi_y = -1e9;
    for (const Cubic& k : outlines()[i]) {
      o.points.push_back(pt(k.x0, k.y0));
      o.points.push_back(pt(k.x1, k.y1));
      o.points.push_back(pt(k.x2, k.y2));
      o.tags.push_back(FT_CURVE_TAG_ON);
      o.tags.push_back(FT_CURVE_TAG_CUBIC);
      o.tags.push_back(FT_CURVE_TAG_CUBIC);
      for (double x : {k.x0, k.x1, k.x2}) lo_x = std::fmin(lo_x, x), hi_x = std::fmax(hi_x, x);
      for (double y : {k.y0, k.y1, k.y2}) lo_y = std::fmin(lo_y, y), hi_y = std::fmax(hi_y, y);
    }
    // move the box's corner to the origin (whole pixels, so the raster stays the same)
    o.shift = {static_cast<FT_Pos>(-std::floor(lo_x)) * 64, static_cast<FT_Pos>(-std::floor(lo_y)) * 64};
    for (FT_Vector& v : o.points) {
      v.x += o.shift.x;
      v.y += o.shift.y;
    }
    std::memset(&o.outline, 0, sizeof o.outline);
    o.outline.n_points = static_cast<short>(o.points.size());
    o.outline.n_contours = 1;
    o.outline.points = o.points.data();
    o.outline.tags = o.tags.data();
    o.outline.contours = new short[1]{static_cast<short>(o.points.size() - 1)};
    o.outline.flags = FT_OUTLINE_NONE;
    const unsigned width = static_cast<unsigned>(std::ceil(hi_x) - std::floor(lo_x)) + 2;
    const unsigned rows = static_cast<unsigned>(std::ceil(hi_y) - std::floor(lo_y)) + 2;
    std::memset(&o.bitmap, 0, sizeof o.bitmap);
    o.bitmap.width = width;
    o.bitmap.rows = rows;
    o.bitmap.pitch = static_cast<int>((width + 7) / 8);
    o.bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    o.bitmap.num_grays = 2;
    o.buffer.assign(static_cast<size_t>(o.bitmap.pitch) * rows, 0);
    o.bitmap.buffer = o.buffer.data();
    FT_Outline_Get_Bitmap(lib, &o.outline, &o.bitmap);
    for (unsigned char b : o.buffer) ft_pixels += __builtin_popcount(b);
  }
  for (auto _ : state) {
    for (FtOutline& o : all) {
      std::memset(o.buffer.data(), 0, o.buffer.size());
      FT_Outline_Get_Bitmap(lib, &o.outline, &o.bitmap);
      benchmark::DoNotOptimize(o.buffer.data());
    }
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(prepared().pixels) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
  state.counters["outlines/s"] = benchmark::Counter(static_cast<double>(all.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
  // how far the two rasters agree: FreeType's pixel count over ours
  state.counters["ft/ours pixels"] = static_cast<double>(ft_pixels) / static_cast<double>(prepared().pixels);
  for (FtOutline& o : all) delete[] o.outline.contours;
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeMono)->Unit(benchmark::kMillisecond);
#endif

// ---- large pictures ---------------------------------------------------------------------------

// A picture of 20 overlapping blobs of radius 200..900 (a total weight of about 10 million,
// some 30000 edge entries in 1231 rows; three of them fit the word memory easily), sorted.
NodeRef large_picture() {
  set_up();
  std::mt19937 rng(99);
  std::uniform_real_distribution<double> r(200, 900);
  const NodeRef h = new_picture();
  set_current_picture(h, 1);
  for (int i = 0; i < 20; ++i) {
    const FixOutline f = fix_words(test::random_blob(rng, 0, 0, r(rng), 7));
    fill_octant_cycle(build_octant_cycle(path_from_fix_words(f), 0, 0));
  }
  sort_all_rows(h);
  return h;
}

void BM_PictureWeightSum(benchmark::State& state) {
  const NodeRef h = large_picture();
  int64_t entries = 0;
  for (NodeRef r = first_row(h); r != h; r = row_up(r))
    for (NodeRef e = sorted_edges(r); e != LIST_SENTINEL; e = entry_next(e)) ++entries;
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["rows"] = row_max(h) - row_min(h) + 1;
  state.counters["weight"] = static_cast<double>(picture_weight(h));
  for (auto _ : state) benchmark::DoNotOptimize(picture_weight(h));
  free_picture(h);
}
BENCHMARK(BM_PictureWeightSum)->Unit(benchmark::kMicrosecond);

void BM_CullCopy(benchmark::State& state) {
  const NodeRef h = large_picture();
  for (auto _ : state) {
    const NodeRef c = copy_picture(h);
    set_current_picture(c, 1);
    cull_picture(2, 1000, 0, 1);
    free_picture(c);
  }
  free_picture(h);
}
BENCHMARK(BM_CullCopy)->Unit(benchmark::kMicrosecond);

void BM_MergeCopy(benchmark::State& state) {
  const NodeRef h = large_picture();
  for (auto _ : state) {
    const NodeRef a = copy_picture(h), b = copy_picture(h);
    set_current_picture(a, 1);
    merge_pictures(b);
    free_picture(b);
    free_picture(a);
  }
  free_picture(h);
}
BENCHMARK(BM_MergeCopy)->Unit(benchmark::kMicrosecond);

void BM_CopyOnly(benchmark::State& state) {  // what the two benchmarks above spend on copies
  const NodeRef h = large_picture();
  for (auto _ : state) free_picture(copy_picture(h));
  free_picture(h);
}
BENCHMARK(BM_CopyOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

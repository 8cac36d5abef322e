// Filling and stroking against FreeType, side by side in one process, on the same outlines.
//
// Fill: for each radius from 10 to 2000 pixels a set of outlines of that radius (circles, turned
// ellipses, random blobs of 3..9 cubics). Ours is the whole road of an add_to without a pen: the
// knots made from Fix16 words (build_octant_cycle consumes them), the octant subdivision, the
// move generator and the edge writer into a fresh picture; "fill+ship" adds what ship does with
// the picture: each row sorted and encoded as glyph file commands (written to /dev/null).
// FreeType gets each outline ready-made in 26.6 and renders it into a cleared 1-bit bitmap of
// its bounding box (FT_Outline_Get_Bitmap, non-zero winding), in two modes:
//   plain    FT_OUTLINE_IGNORE_DROPOUTS | FT_OUTLINE_SINGLE_PASS: what we do (one pass, no
//            dropout control);
//   default  no flags: dropout control and a second, horizontal pass (about twice the work).
// Strokes: random open paths of two cubics in a 200-pixel box, with round pens and turned
// elliptical pens (thickness a third of the width, 30 degrees) of widths 2 to 200. Ours is an
// add_to ... stroke: the path doubled back on itself, subdivided with the pen and swept
// (fill_pen_sweep); FreeType's is its stroker with round caps and joins (for an ellipse the path
// is mapped so that the pen becomes a circle, and the stroked outline mapped back), then the
// same rendering in either mode.
//
// Timing: every round times one batch of each contender in turn (interleaved, so a machine that
// gets busier slows all of them alike); each figure is the median over the rounds of the
// per-round ratio, our time over FreeType's. Pin it to one core: taskset -c 2 build/fill_bench.
// Options: --rounds N (default 9), --fill or --strokes for one table only, --radius R or --pen W
// for that column alone; --ours runs our fill batches alone, untimed, for a profiler.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/internal_table.h"
#include "geometry/contour_shapes.h"
#include "geometry/edge_struct.h"
#include "geometry/fill_contour.h"
#include "geometry/octants.h"
#include "geometry/path_choices.h"
#include "geometry/pen_sweep.h"
#include "geometry/pens.h"
#include "geometry/picture_ops.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "output/glyph_file.h"
#include "text/printer.h"

#ifdef ZV_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#endif

namespace {

using namespace zv;
using test::Contour;
using test::Cubic;
using FixOutline = std::vector<Fix16>;
using Clock = std::chrono::steady_clock;

constexpr int RADII[] = {10, 20, 50, 100, 200, 500, 1000, 2000};
constexpr int PEN_WIDTHS[] = {2, 5, 10, 20, 50, 100, 200};
constexpr int STROKES = 60;         // strokes per batch
constexpr double STROKE_BOX = 200;  // the strokes' paths lie in a box of this size
constexpr double ELLIPSE_THICKNESS = 1.0 / 3, ELLIPSE_TURN = 30;  // of the elliptical pens

void set_up() {
  init_word_memory();
  init_memory_from_nothing();
  init_internal_table();
  init_printer();
  g_print.selector = OUT_NONE;
  init_edge_struct();
  init_octants();
  init_fill_contour();
  init_pens();
  init_pen_locations();
  init_pen_sweep();
  init_glyph_file();
  g_glyph_file.file.stream = std::fopen("/dev/null", "wb");
}

// Outlines of one radius per batch: enough that a batch takes a millisecond or more.
int outlines_for(int radius) { return std::clamp(20000 / radius, 6, 2000); }

std::vector<Contour> outlines_of_radius(int radius, std::mt19937& rng) {
  std::uniform_real_distribution<double> frac(0, 1), turn(0, M_PI);
  std::uniform_int_distribution<int> knots(3, 9);
  std::vector<Contour> all;
  const double r = radius;
  for (int i = 0, n = outlines_for(radius); i < n; ++i) {
    const double cx = frac(rng), cy = frac(rng);
    switch (i % 3) {
      case 0: all.push_back(test::snapped(test::ellipse_contour(cx, cy, r, r, 0))); break;
      case 1:
        all.push_back(
            test::snapped(test::ellipse_contour(cx, cy, r, r * (0.5 + frac(rng) / 2), turn(rng))));
        break;
      default: all.push_back(test::random_blob(rng, cx, cy, r, knots(rng))); break;
    }
  }
  return all;
}

// Ship without the statement: the glyph's rows into the glyph file's buffer.
void ship_picture(NodeRef h) {
  static int code = 0;
  begin_glyph(code, 0);
  code = (code + 1) % 256;
  write_glyph_rows(h, 0, 0);
  end_glyph();
}

// Our fill of every outline, each into a fresh picture (and shipped).
void our_fills(const std::vector<FixOutline>& paths, bool ship) {
  for (const FixOutline& path : paths) {
    const NodeRef h = new_picture();
    set_current_picture(h, 1);
    fill_octant_cycle(build_octant_cycle(test::path_from_fix_words(path), 0, 0));
    if (ship) ship_picture(h);
    free_picture(h);
  }
}

int64_t our_pixels(const std::vector<FixOutline>& paths) {
  int64_t pixels = 0;
  for (const FixOutline& path : paths) {
    const NodeRef h = new_picture();
    set_current_picture(h, 1);
    fill_octant_cycle(build_octant_cycle(test::path_from_fix_words(path), 0, 0));
    pixels += picture_weight(h);
    free_picture(h);
  }
  return pixels;
}

// A stroke's path: two cubics p0 c c p3 c c p6 with random points in the box.
using StrokePath = std::array<double, 14>;

std::vector<StrokePath> stroke_paths(std::mt19937& rng) {
  std::uniform_real_distribution<double> coord(0, STROKE_BOX);
  std::vector<StrokePath> all(STROKES);
  for (StrokePath& s : all)
    for (double& v : s) v = test::to_real(test::to_fix(coord(rng)));
  return all;
}

// The knots of a stroke: out along 0-1-2-3 and 3-4-5-6, back along 6-5-4-3 and 3-2-1-0.
NodeRef stroke_knots(const StrokePath& s) {
  auto fx = [&](int point, int axis) { return test::to_fix(s[2 * point + axis]); };
  const int point[4] = {0, 3, 6, 3}, right[4] = {1, 4, 5, 2}, left[4] = {1, 2, 5, 4};
  NodeRef first = NULL_REF, last = NULL_REF;
  for (int k = 0; k < 4; ++k) {
    const NodeRef p = new_explicit_knot(fx(point[k], 0), fx(point[k], 1), fx(left[k], 0),
                                        fx(left[k], 1), fx(right[k], 0), fx(right[k], 1));
    if (first == NULL_REF)
      first = p;
    else
      set_knot_next(last, p);
    last = p;
  }
  set_knot_next(last, first);
  return first;
}

NodeRef our_pen(int width, bool elliptical) {
  const Fix16 w = width * FIX_ONE;
  const Fix16 t = elliptical ? test::to_fix(width * ELLIPSE_THICKNESS) : w;
  const NodeRef e =
      ellipse_polygon(w, t, elliptical ? static_cast<Angle20>(ELLIPSE_TURN * (1 << 20)) : 0);
  const NodeRef pen = build_pen(e);
  free_path(e);
  return pen;
}

int64_t our_strokes(const std::vector<StrokePath>& paths, NodeRef pen, bool ship, bool count) {
  int64_t pixels = 0;
  for (const StrokePath& s : paths) {
    set_cycle_options(pen, PATH_KIND_DOUBLE, false);
    const NodeRef c = build_octant_cycle(stroke_knots(s), pen_max_coord(pen), 0);
    const NodeRef h = new_picture();
    set_current_picture(h, 1);
    fill_pen_sweep(c);
    if (ship) ship_picture(h);
    if (count) {  // black pixels: where the winding number is positive
      cull_picture(1, EDGE_BOUND_MAX, 0, 1);
      pixels += picture_weight(h);
    }
    free_picture(h);
  }
  return pixels;
}

double seconds(const std::function<void()>& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One table row: a label and a figure per column.
void print_row(const std::string& label, const std::vector<double>& v, const char* format) {
  std::printf("| %s |", label.c_str());
  for (double x : v) {
    std::printf(" ");
    std::printf(format, x);
    std::printf(" |");
  }
  std::printf("\n");
}

void print_head(const char* first, const std::vector<std::string>& cols) {
  std::printf("\n| %s |", first);
  for (const std::string& c : cols) std::printf(" %s |", c.c_str());
  std::printf("\n|---|");
  for (size_t i = 0; i < cols.size(); ++i) std::printf("---|");
  std::printf("\n");
}

#ifdef ZV_HAVE_FREETYPE
constexpr int FT_PLAIN = FT_OUTLINE_IGNORE_DROPOUTS | FT_OUTLINE_SINGLE_PASS;
constexpr int FT_DEFAULT = FT_OUTLINE_NONE;

FT_Library g_ft;

FT_Pos ft_pos(double v) { return static_cast<FT_Pos>(std::lround(v * 64)); }

// A bitmap big enough for every rendering, cleared over the part a rendering uses.
struct FtCanvas {
  std::vector<unsigned char> buffer;
  FT_Bitmap bitmap;
};

// Moves the outline's box corner to the origin (whole pixels, so the raster stays the same)
// and sets the canvas's bitmap to the box.
void fit_canvas(FT_Outline& o, FtCanvas& c) {
  FT_BBox box;
  FT_Outline_Get_CBox(&o, &box);
  const FT_Pos x0 = box.xMin & ~63, y0 = box.yMin & ~63;
  FT_Outline_Translate(&o, -x0, -y0);
  const unsigned width = static_cast<unsigned>((box.xMax - x0 + 63) / 64) + 1;
  const unsigned rows = static_cast<unsigned>((box.yMax - y0 + 63) / 64) + 1;
  std::memset(&c.bitmap, 0, sizeof c.bitmap);
  c.bitmap.width = width;
  c.bitmap.rows = rows;
  c.bitmap.pitch = static_cast<int>((width + 7) / 8);
  c.bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
  c.bitmap.num_grays = 2;
  const size_t bytes = static_cast<size_t>(c.bitmap.pitch) * rows;
  if (c.buffer.size() < bytes) c.buffer.resize(bytes);
  c.bitmap.buffer = c.buffer.data();
}

int64_t ft_render(FT_Outline& o, FtCanvas& c, int flags, bool count) {
  std::memset(c.buffer.data(), 0, static_cast<size_t>(c.bitmap.pitch) * c.bitmap.rows);
  o.flags = flags;
  FT_Outline_Get_Bitmap(g_ft, &o, &c.bitmap);
  int64_t pixels = 0;
  if (count)
    for (size_t i = 0, n = static_cast<size_t>(c.bitmap.pitch) * c.bitmap.rows; i < n; ++i)
      pixels += __builtin_popcount(c.buffer[i]);
  return pixels;
}

// An outline of FreeType made from a contour, placed at the origin, with its own bitmap.
struct FtShape {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  short last;
  FT_Outline outline;
  FtCanvas canvas;
};

void make_ft_shape(const Contour& k, FtShape& s) {
  for (const Cubic& c : k) {
    s.points.push_back({ft_pos(c.x0), ft_pos(c.y0)});
    s.points.push_back({ft_pos(c.x1), ft_pos(c.y1)});
    s.points.push_back({ft_pos(c.x2), ft_pos(c.y2)});
    s.tags.insert(s.tags.end(), {FT_CURVE_TAG_ON, FT_CURVE_TAG_CUBIC, FT_CURVE_TAG_CUBIC});
  }
  s.last = static_cast<short>(s.points.size() - 1);
  std::memset(&s.outline, 0, sizeof s.outline);
  s.outline.n_points = static_cast<short>(s.points.size());
  s.outline.n_contours = 1;
  s.outline.points = s.points.data();
  s.outline.tags = s.tags.data();
  s.outline.contours = &s.last;
  fit_canvas(s.outline, s.canvas);
}

int64_t ft_fills(std::vector<FtShape>& shapes, int flags, bool count) {
  int64_t pixels = 0;
  for (FtShape& s : shapes) pixels += ft_render(s.outline, s.canvas, flags, count);
  return pixels;
}

// FreeType's stroker for one pen: round caps and joins, radius half the width; an elliptical
// pen is a circle of the width under the map m, so the path goes in mapped by m's inverse.
struct FtStroker {
  FT_Stroker stroker;
  FT_Matrix map;  // from the circle's frame to the picture
  bool mapped;
  std::vector<std::array<FT_Vector, 7>> paths;  // in the circle's frame
  FT_Outline out;                               // the stroked outline
  FtCanvas canvas;
};

void make_ft_stroker(int width, bool elliptical, const std::vector<StrokePath>& paths,
                     FtStroker& s) {
  FT_Stroker_New(g_ft, &s.stroker);
  FT_Stroker_Set(s.stroker, ft_pos(width / 2.0), FT_STROKER_LINECAP_ROUND,
                 FT_STROKER_LINEJOIN_ROUND, 0);
  const double t = elliptical ? ELLIPSE_TURN * M_PI / 180 : 0,
               k = elliptical ? ELLIPSE_THICKNESS : 1;
  // map = rotation(t) * diag(1, k); its inverse = diag(1, 1/k) * rotation(-t)
  s.mapped = elliptical;
  auto fix = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536)); };
  s.map = {fix(std::cos(t)), fix(-std::sin(t) * k), fix(std::sin(t)), fix(std::cos(t) * k)};
  for (const StrokePath& p : paths) {
    std::array<FT_Vector, 7> v;
    for (int i = 0; i < 7; ++i) {
      const double x = p[2 * i], y = p[2 * i + 1];
      const double u = std::cos(t) * x + std::sin(t) * y, w = -std::sin(t) * x + std::cos(t) * y;
      v[i] = {ft_pos(u), ft_pos(w / k)};
    }
    s.paths.push_back(v);
  }
  FT_Outline_New(g_ft, 8192, 16, &s.out);
}

int64_t ft_strokes(FtStroker& s, int flags, bool count) {
  static char tags[7] = {FT_CURVE_TAG_ON, FT_CURVE_TAG_CUBIC, FT_CURVE_TAG_CUBIC,
                         FT_CURVE_TAG_ON, FT_CURVE_TAG_CUBIC, FT_CURVE_TAG_CUBIC,
                         FT_CURVE_TAG_ON};
  static short last = 6;
  int64_t pixels = 0;
  for (auto& v : s.paths) {
    FT_Outline path;
    std::memset(&path, 0, sizeof path);
    path.n_points = 7;
    path.n_contours = 1;
    path.points = v.data();
    path.tags = tags;
    path.contours = &last;
    FT_Stroker_ParseOutline(s.stroker, &path, 1);
    FT_UInt points, contours;
    FT_Stroker_GetCounts(s.stroker, &points, &contours);
    if (points > 8192 || contours > 16) continue;
    s.out.n_points = 0;
    s.out.n_contours = 0;
    FT_Stroker_Export(s.stroker, &s.out);
    if (s.mapped) FT_Outline_Transform(&s.out, &s.map);
    fit_canvas(s.out, s.canvas);
    pixels += ft_render(s.out, s.canvas, flags, count);
  }
  return pixels;
}
#endif

// Times the contenders of one column, round after round; returns each contender's times.
std::vector<std::vector<double>> interleaved(int rounds,
                                             const std::vector<std::function<void()>>& fs) {
  std::vector<std::vector<double>> t(fs.size());
  for (const auto& f : fs) f();  // warm up
  for (int r = 0; r < rounds; ++r)
    for (size_t i = 0; i < fs.size(); ++i) t[i].push_back(seconds(fs[i]));
  return t;
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

int g_only_radius = 0;  // --radius: the one column of the fill table, or 0 for all
int g_only_pen = 0;     // --pen: the one column of the stroke tables, or 0 for all
bool g_ours_only = false;  // --ours: our batches alone, untimed (for a profiler)

void fill_table(int rounds) {
  std::vector<std::string> cols;
  std::vector<double> fp, fd, sp, sd, agree, us_fill, us_ship, us_plain, us_default;
  std::mt19937 rng(2024);
  for (int radius : RADII) {
    if (g_only_radius != 0 && radius != g_only_radius) continue;
    cols.push_back(std::to_string(radius));
    const std::vector<Contour> shapes = outlines_of_radius(radius, rng);
    std::vector<FixOutline> paths;
    for (const Contour& c : shapes) paths.push_back(test::fix_words(c));
    const double n = static_cast<double>(paths.size());
    if (g_ours_only) {
      for (int i = 0; i < rounds; ++i) {
        our_fills(paths, false);
        our_fills(paths, true);
      }
      continue;
    }
    std::vector<std::function<void()>> fs = {[&] { our_fills(paths, false); },
                                             [&] { our_fills(paths, true); }};
#ifdef ZV_HAVE_FREETYPE
    std::vector<FtShape> ft(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) make_ft_shape(shapes[i], ft[i]);
    fs.push_back([&] { ft_fills(ft, FT_PLAIN, false); });
    fs.push_back([&] { ft_fills(ft, FT_DEFAULT, false); });
    agree.push_back(static_cast<double>(ft_fills(ft, FT_PLAIN, true)) /
                    static_cast<double>(our_pixels(paths)));
#endif
    const auto t = interleaved(rounds, fs);
    us_fill.push_back(median(t[0]) * 1e6 / n);
    us_ship.push_back(median(t[1]) * 1e6 / n);
#ifdef ZV_HAVE_FREETYPE
    fp.push_back(median(ratios(t[0], t[2])));
    fd.push_back(median(ratios(t[0], t[3])));
    sp.push_back(median(ratios(t[1], t[2])));
    sd.push_back(median(ratios(t[1], t[3])));
    us_plain.push_back(median(t[2]) * 1e6 / n);
    us_default.push_back(median(t[3]) * 1e6 / n);
#endif
  }
  std::printf("Filling: our time over FreeType's, median of %d interleaved rounds\n", rounds);
  print_head("radius (px)", cols);
#ifdef ZV_HAVE_FREETYPE
  print_row("fill / plain", fp, "%.2f");
  print_row("fill+ship / plain", sp, "%.2f");
  print_row("fill / default", fd, "%.2f");
  print_row("fill+ship / default", sd, "%.2f");
  print_row("pixels, FreeType / ours", agree, "%.4f");
#endif
  print_row("us per outline: fill", us_fill, "%.2f");
  print_row("us per outline: fill+ship", us_ship, "%.2f");
#ifdef ZV_HAVE_FREETYPE
  print_row("us per outline: FreeType plain", us_plain, "%.2f");
  print_row("us per outline: FreeType default", us_default, "%.2f");
#endif
}

void stroke_table(int rounds, bool elliptical) {
  std::vector<std::string> cols;
  std::vector<double> p, d, sp, sd, agree, us, us_ship, us_plain;
  std::mt19937 rng(5);
  const std::vector<StrokePath> paths = stroke_paths(rng);
  for (int width : PEN_WIDTHS) {
    if (g_only_pen != 0 && width != g_only_pen) continue;
    cols.push_back(std::to_string(width));
    const NodeRef pen = our_pen(width, elliptical);
    std::vector<std::function<void()>> fs = {[&] { our_strokes(paths, pen, false, false); },
                                             [&] { our_strokes(paths, pen, true, false); }};
#ifdef ZV_HAVE_FREETYPE
    FtStroker ft;
    make_ft_stroker(width, elliptical, paths, ft);
    fs.push_back([&] { ft_strokes(ft, FT_PLAIN, false); });
    fs.push_back([&] { ft_strokes(ft, FT_DEFAULT, false); });
    agree.push_back(static_cast<double>(ft_strokes(ft, FT_PLAIN, true)) /
                    static_cast<double>(our_strokes(paths, pen, false, true)));
#endif
    const auto t = interleaved(rounds, fs);
    us.push_back(median(t[0]) * 1e6 / STROKES);
    us_ship.push_back(median(t[1]) * 1e6 / STROKES);
#ifdef ZV_HAVE_FREETYPE
    p.push_back(median(ratios(t[0], t[2])));
    d.push_back(median(ratios(t[0], t[3])));
    sp.push_back(median(ratios(t[1], t[2])));
    sd.push_back(median(ratios(t[1], t[3])));
    us_plain.push_back(median(t[2]) * 1e6 / STROKES);
    FT_Stroker_Done(ft.stroker);
    FT_Outline_Done(g_ft, &ft.out);
#endif
    drop_pen_reference(pen);
  }
  std::printf(
      "\nStrokes with %s pens: our time over FreeType's stroker and fill, median of %d "
      "interleaved rounds\n",
      elliptical ? "elliptical (1/3 thick, turned 30 degrees)" : "round", rounds);
  print_head("pen width (px)", cols);
#ifdef ZV_HAVE_FREETYPE
  print_row("stroke / plain", p, "%.2f");
  print_row("stroke+ship / plain", sp, "%.2f");
  print_row("stroke / default", d, "%.2f");
  print_row("stroke+ship / default", sd, "%.2f");
  print_row("pixels, FreeType / ours", agree, "%.4f");
#endif
  print_row("us per stroke: ours", us, "%.2f");
  print_row("us per stroke: ours+ship", us_ship, "%.2f");
#ifdef ZV_HAVE_FREETYPE
  print_row("us per stroke: FreeType plain", us_plain, "%.2f");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 9;
  bool fills = true, strokes = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--fill")
      strokes = false;
    else if (a == "--strokes")
      fills = false;
    else if (a == "--pen" && i + 1 < argc) g_only_pen = std::atoi(argv[++i]), fills = false;
    else if (a == "--ours")
      g_ours_only = true;
    else if (a == "--radius" && i + 1 < argc)
      g_only_radius = std::atoi(argv[++i]), strokes = false;
    else {
      std::fprintf(stderr,
                   "usage: fill_bench [--rounds N] [--ours] [--fill | --strokes | --radius R | "
                   "--pen W]\n");
      return 2;
    }
  }
  set_up();
#ifdef ZV_HAVE_FREETYPE
  if (FT_Init_FreeType(&g_ft) != 0) {
    std::fprintf(stderr, "FreeType did not start\n");
    return 1;
  }
#else
  std::printf("(built without FreeType: our times only)\n");
#endif
  if (fills) fill_table(rounds);
  if (strokes) {
    stroke_table(rounds, false);
    stroke_table(rounds, true);
  }
  return 0;
}

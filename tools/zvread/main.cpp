// zvread: lists and checks glyph files, metric files and BDF fonts, renders glyphs to PNG,
// exports BDF and draws specimens of set text. Exit status: 0 when the files are sound, 1 when
// problems were found (or a glyph or character was left out), 2 for a usage or file error;
// --help prints the usage and exits 0.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "outline_font.h"
#include "zvread.h"

namespace {

using zvread::Bytes;

// main writes this text to the standard output for --help and to the standard error for a call it
// cannot place, and hands it to outline_command for the commands run there. A change to the
// options parsed in main needs a matching change here.
const char* const USAGE =
    "usage: zvread list FILE [--pixels]       list and check a glyph, metric or BDF file\n"
    "       zvread png GLYPHFILE DIR [--scale N]  DIR/glyph_CODE.png for each glyph, DIR/proof.png\n"
    "       zvread bdf GLYPHFILE [METRICFILE] [-o OUT]  a BDF font (widths from the metric file)\n"
    "       zvread ufo GLYPHFILE METRICFILE -o FONT.ufo [--family NAME] [--style NAME]\n"
    "                                        the glyphs traced into an outline font source\n"
    "       zvread otf GLYPHFILE METRICFILE -o FONT.otf [--family NAME] [--style NAME]\n"
    "                                        FONT.ufo, then FONT.otf and FONT.ttf by fontmake\n"
    "       zvread html FONT METRICFILE [FONT METRICFILE ...] -o PAGE.html\n"
    "                                        a specimen page of the fonts (put it beside them)\n"
    "       zvread sample GLYPHFILE METRICFILE TEXT -o OUT.png [--scale N]\n"
    "              TEXT set with the font's widths, kerns and ligatures (a newline starts a line)\n"
    "       zvread sample --waterfall GLYPHFILE... METRICFILE TEXT -o OUT.png\n"
    "              TEXT at each glyph file's resolution\n";

// Files larger than this are refused: no output file comes near it, and a device that never
// ends (/dev/zero, /dev/full) is not read forever.
constexpr size_t LOAD_LIMIT = size_t{256} << 20;

// The whole file at `path` into `out`; false, with a message, when it cannot be opened or read
// (a directory, a read error) or is larger than LOAD_LIMIT.
bool load(const std::string& path, Bytes& out) {
  // errno is cleared first so that a value left by an earlier call is not reported as the reason
  // of this failure; EIO stands in when the library sets none.
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "zvread: cannot open %s: %s\n", path.c_str(),
                 std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  out.clear();
  uint8_t chunk[1 << 16];
  size_t n = 0;
  // The size is tested before each read, so the buffer passes the limit by at most one chunk of
  // 65536 bytes. That overshoot marks a file as too large; one of exactly 256 MiB reads 0 bytes
  // next and is accepted.
  while (out.size() <= LOAD_LIMIT && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    out.insert(out.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  // Taken before fclose, which may change errno.
  const int why = errno != 0 ? errno : EIO;
  std::fclose(f);
  if (failed) {
    std::fprintf(stderr, "zvread: cannot read %s: %s\n", path.c_str(), std::strerror(why));
  } else if (out.size() > LOAD_LIMIT) {
    std::fprintf(stderr, "zvread: %s is larger than %zu MiB\n", path.c_str(), LOAD_LIMIT >> 20);
  } else {
    return true;
  }
  // What was read so far is dropped, so a failed or oversized read leaves no part of a file in the
  // buffer.
  out.clear();
  return false;
}

// Replaces the file at `path` by n bytes; false, with a message, on failure, which the callers
// turn into exit status 2.
bool save(const std::string& path, const void* data, size_t n) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(data, 1, n, f) == n;
  // Buffered bytes may go out only in fclose, so a full disk can first show here, after fwrite has
  // reported success. Without this test a cut file would count as written.
  if (f && std::fclose(f) != 0) ok = false;
  const int why = errno != 0 ? errno : EIO;
  if (!ok) std::fprintf(stderr, "zvread: cannot write %s: %s\n", path.c_str(), std::strerror(why));
  return ok;
}

// The problems are part of the listing and go to the standard output with it. The 0 or 1 of
// list_file becomes the exit status; 2 means the file could not be loaded.
int list(const std::string& path, bool pixels) {
  Bytes b;
  if (!load(path, b)) return 2;
  std::string out;
  const int status = zvread::list_file(b, pixels, out);
  std::fputs(out.c_str(), stdout);
  return status;
}

// The folder is made when it does not exist yet, with its parents.
int png(const std::string& path, const std::string& dir, int scale) {
  Bytes b;
  if (!load(path, b)) return 2;
  std::error_code made;
  std::filesystem::create_directories(dir, made);
  if (made) {
    std::fprintf(stderr, "zvread: cannot make the folder %s: %s\n", dir.c_str(),
                 made.message().c_str());
    return 2;
  }
  const zvread::GlyphFile g = zvread::read_glyph_file(b);
  // Damage in the glyph file does not stop the drawing: status starts at 1 and the glyphs that
  // were read are still planned. From here on it can rise from 0 to 1 but is not lowered.
  int status = g.problems.empty() ? 0 : 1;
  std::fputs(zvread::problem_lines(g.problems, "byte").c_str(), stdout);
  std::string why;
  const zvread::PngPlan plan = zvread::plan_glyph_pngs(g, scale);
  for (const zvread::GlyphRecord* r : plan.drawn) {
    Bytes out;
    char name[32];
    // The code is brought into 0..255 for the name, and adding 256 keeps a negative one from
    // giving a minus sign: 65 gives glyph_065.png, -1 gives (-1 + 256) % 256 = 255, and 300 gives
    // glyph_044.png.
    std::snprintf(name, sizeof name, "/glyph_%03d.png", ((r->code % 256) + 256) % 256);
    // A glyph that cannot be drawn is named and the loop goes on; a failed write ends the command
    // and leaves the files written before it in place.
    if (!zvread::glyph_png(*r, scale, out, why)) {
      std::fprintf(stderr, "zvread: %s\n", why.c_str());
      status = 1;
    } else if (!save(dir + name, out.data(), out.size())) {
      return 2;
    }
  }
  for (const zvread::Problem& p : plan.skipped) std::fprintf(stderr, "zvread: %s\n", p.what.c_str());
  if (!plan.skipped.empty()) {
    std::fprintf(stderr, "zvread: %zu of %zu glyphs not drawn\n", plan.skipped.size(), g.glyphs.size());
    status = 1;
  }
  Bytes sheet;
  // The sheet comes last, so when it cannot be made the single glyphs are already on disk.
  if (!zvread::proof_sheet_png(g, scale, sheet, why)) {
    std::fprintf(stderr, "zvread: %s\n", why.c_str());
    return 1;
  }
  return save(dir + "/proof.png", sheet.data(), sheet.size()) ? status : 2;
}

// A damaged or empty metric file is refused with the report of `list`, and nothing is written.
// Each glyph left out of the export is named; then the exit status is 1.
int bdf(const std::string& path, const std::string& metric, const std::string& out) {
  Bytes b, mb;
  // An empty metric name means that none was given, and nothing is opened for it.
  if (!load(path, b) || (!metric.empty() && !load(metric, mb))) return 2;
  const zvread::GlyphFile g = zvread::read_glyph_file(b);
  zvread::MetricFile m;
  if (!metric.empty()) {
    m = zvread::read_metric_file(mb);
    if (!m.problems.empty()) {
      std::fputs(zvread::problem_lines(m.problems, "byte").c_str(), stderr);
      std::fprintf(stderr, "zvread: %s is not a sound metric file; no BDF written\n", metric.c_str());
      return 1;
    }
  }
  // The job is the file name up to its first dot: "fonts/zvjob.300gf" gives "zvjob". Without a
  // slash, npos + 1 wraps to 0 and the whole path is kept; without a dot, the second substr takes
  // everything.
  std::string job = path.substr(path.find_last_of('/') + 1);
  job = job.substr(0, job.find('.'));
  // A null pointer, not an empty MetricFile, stands for "no metrics" in the calls below.
  const zvread::MetricFile* metrics = metric.empty() ? nullptr : &m;
  const zvread::FontNames names = zvread::font_names(job, metrics);
  zvread::BdfExport done;
  // Without -o the font itself goes to the standard output, which is why the messages of this
  // command all go to the standard error.
  if (out.empty()) {
    done = zvread::export_bdf(g, metrics, names, std::cout);
    // Flushed before the test, as a write error may show only when the buffered text goes out.
    std::cout.flush();
    if (!std::cout) {
      std::fprintf(stderr, "zvread: cannot write the standard output\n");
      return 2;
    }
  } else {
    errno = 0;
    std::ofstream file(out, std::ios::binary);
    // Keeps the reason of a failed open before later calls can change errno.
    int why = file ? 0 : errno;
    if (file) done = zvread::export_bdf(g, metrics, names, file);
    // A stream still good after the export gets a clean errno, so that a failure in close is
    // reported with its own reason; a stream that went bad keeps the errno of the failed write.
    if (file) errno = 0;
    file.close();
    if (why == 0) why = errno != 0 ? errno : EIO;
    if (!file) {
      std::fprintf(stderr, "zvread: cannot write %s: %s\n", out.c_str(), std::strerror(why));
      std::error_code ignored;  // a partial file goes; a device (/dev/full) stays
      if (std::filesystem::is_regular_file(out, ignored)) std::remove(out.c_str());
      return 2;
    }
  }
  for (const zvread::Problem& p : done.left_out) std::fprintf(stderr, "zvread: %s\n", p.what.c_str());
  if (!done.left_out.empty())
    std::fprintf(stderr, "zvread: %zu glyphs of %s left out of the BDF font\n", done.left_out.size(), path.c_str());
  if (!g.problems.empty())
    std::fprintf(stderr, "zvread: %s has %zu problems (see zvread list)\n", path.c_str(), g.problems.size());
  return g.problems.empty() && done.left_out.empty() ? 0 : 1;
}

// The specimen; each line's setting is summed up on the standard output. A character the
// font lacks is named, left out, and makes the exit status 1.
int sample(const std::vector<std::string>& glyph_paths, const std::string& metric,
           const std::string& text, const std::string& out, int scale, bool waterfall) {
  Bytes mb;
  if (!load(metric, mb)) return 2;
  const zvread::MetricFile m = zvread::read_metric_file(mb);
  // Bad metrics end the command here, while a glyph file with problems, further down, is still
  // used and only makes the status 1.
  if (!m.problems.empty()) {
    std::fputs(zvread::problem_lines(m.problems, "byte").c_str(), stderr);
    std::fprintf(stderr, "zvread: %s is not a sound metric file\n", metric.c_str());
    return 1;
  }
  std::vector<zvread::GlyphFile> files;
  int status = 0;
  for (const std::string& path : glyph_paths) {
    Bytes b;
    if (!load(path, b)) return 2;
    files.push_back(zvread::read_glyph_file(b));
    if (!files.back().problems.empty()) {
      std::fprintf(stderr, "zvread: %s has %zu problems (see zvread list)\n", path.c_str(), files.back().problems.size());
      status = 1;
    }
  }
  // The pointers are taken only once `files` is full: a later push_back could move its elements
  // and leave them dangling.
  std::vector<const zvread::GlyphFile*> pointers;
  for (const zvread::GlyphFile& g : files) pointers.push_back(&g);
  std::vector<std::string> lines;
  // Empty lines are kept: a text ending in a newline gives an empty last line, and an empty text
  // gives one empty line. The piece with no newline after it ends the loop.
  for (size_t at = 0;;) {
    const size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  const zvread::Sample s = zvread::make_sample(pointers, m, lines, scale, waterfall);
  for (size_t k = 0; k < s.lines.size(); ++k)
    std::printf("line %zu: %zu glyphs, %zu kerns, %d ligatures, %ld pixels wide\n", k + 1,
                s.lines[k].glyphs.size(), s.lines[k].kerns.size(), s.lines[k].ligatures,
                std::lround(s.lines[k].width));
  for (const std::string& p : s.problems) std::fprintf(stderr, "zvread: %s; left out\n", p.c_str());
  if (!s.problems.empty()) status = 1;
  Bytes png;
  // Starts with the reason from make_sample, because an empty picture skips encode_png and its
  // message must come from there.
  std::string why = s.why;
  if (s.rgb.empty() || !zvread::encode_png(s.rgb, s.width, s.height, png, why)) {
    std::fprintf(stderr, "zvread: %s\n", why.c_str());
    return 1;
  }
  return save(out, png.data(), png.size()) ? status : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc < 3) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  const std::string cmd = argv[1];
  // These commands get the raw arguments before the loop below, which would count options such as
  // --family as unknown flags.
  if (cmd == "ufo" || cmd == "otf" || cmd == "html") return zvread::outline_command(argc, argv, USAGE);
  std::vector<std::string> args, flags;
  int scale = 4;
  std::string out;
  for (int k = 2; k < argc; ++k) {
    const std::string a = argv[k];
    // An option that stands last without its value fails this test and lands in flags, where no
    // command accepts it, so the usage is printed. A lone "-" is a plain argument.
    if (a == "--scale" && k + 1 < argc) {
      // atoi gives 0 for text that is not a number, and the range test after the loop refuses it.
      scale = std::atoi(argv[++k]);
    } else if (a == "-o" && k + 1 < argc) {
      out = argv[++k];
    } else if (a.size() > 1 && a[0] == '-') {
      flags.push_back(a);
    } else {
      args.push_back(a);
    }
  }
  if (scale < 1 || scale > 64) {
    std::fputs("zvread: the scale must lie in 1..64\n", stderr);
    return 2;
  }
  const bool pixels = flags.size() == 1 && flags[0] == "--pixels";
  if (cmd == "list" && args.size() == 1 && (flags.empty() || pixels)) return list(args[0], pixels);
  if (cmd == "png" && args.size() == 2 && flags.empty()) return png(args[0], args[1], scale);
  const bool waterfall = flags.size() == 1 && flags[0] == "--waterfall";
  // The last two arguments are the metric file and the text, those before them glyph files; more
  // than one needs --waterfall. At least three arguments are required, so end() - 2 stays in
  // range.
  if (cmd == "sample" && !out.empty() && (flags.empty() || waterfall) &&
      (args.size() == 3 || (waterfall && args.size() > 3)))
    return sample(std::vector<std::string>(args.begin(), args.end() - 2), args[args.size() - 2],
                  args.back(), out, scale, waterfall);
  if (cmd == "bdf" && (args.size() == 1 || args.size() == 2) && flags.empty())
    return bdf(args[0], args.size() == 2 ? args[1] : "", out);
  std::fputs(USAGE, stderr);
  return 2;
}

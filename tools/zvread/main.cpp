// zvread: lists and checks glyph files, metric files and BDF fonts, renders glyphs to PNG and
// exports BDF. Exit status: 0 when the files are sound, 1 when problems were found, 2 for a
// usage or file error; --help prints the usage and exits 0.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "outline_font.h"
#include "zvread.h"

namespace {

using zvread::Bytes;

const char* const USAGE =
    "usage: zvread list FILE [--pixels]       list and check a glyph, metric or BDF file\n"
    "       zvread png GLYPHFILE DIR [--scale N]  DIR/glyph_CODE.png for each glyph, DIR/proof.png\n"
    "       zvread bdf GLYPHFILE [METRICFILE] [-o OUT]  a BDF font (widths from the metric file)\n"
    "       zvread ufo GLYPHFILE METRICFILE -o FONT.ufo [--family NAME] [--style NAME]\n"
    "                                        the glyphs traced into an outline font source\n"
    "       zvread otf GLYPHFILE METRICFILE -o FONT.otf [--family NAME] [--style NAME]\n"
    "                                        FONT.ufo, then FONT.otf and FONT.ttf by fontmake\n"
    "       zvread html FONT METRICFILE [FONT METRICFILE ...] -o PAGE.html\n"
    "                                        a specimen page of the fonts (put it beside them)\n";

// Files larger than this are refused: no output file comes near it, and a device that never
// ends (/dev/zero, /dev/full) is not read forever.
constexpr size_t LOAD_LIMIT = size_t{256} << 20;

// The whole file at `path` into `out`; false, with a message, when it cannot be opened or read
// (a directory, a read error) or is larger than LOAD_LIMIT.
bool load(const std::string& path, Bytes& out) {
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
  while (out.size() <= LOAD_LIMIT && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    out.insert(out.end(), chunk, chunk + n);
  const bool failed = std::ferror(f) != 0;
  const int why = errno != 0 ? errno : EIO;
  std::fclose(f);
  if (failed) {
    std::fprintf(stderr, "zvread: cannot read %s: %s\n", path.c_str(), std::strerror(why));
  } else if (out.size() > LOAD_LIMIT) {
    std::fprintf(stderr, "zvread: %s is larger than %zu MiB\n", path.c_str(), LOAD_LIMIT >> 20);
  } else {
    return true;
  }
  out.clear();
  return false;
}

bool save(const std::string& path, const void* data, size_t n) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(data, 1, n, f) == n;
  if (f && std::fclose(f) != 0) ok = false;
  const int why = errno != 0 ? errno : EIO;
  if (!ok) std::fprintf(stderr, "zvread: cannot write %s: %s\n", path.c_str(), std::strerror(why));
  return ok;
}

int report(const std::vector<zvread::Problem>& problems, const char* unit) {
  if (problems.empty()) {
    std::printf("no problems found\n");
    return 0;
  }
  for (const auto& p : problems) std::printf("problem at %s %ld: %s\n", unit, p.where, p.what.c_str());
  return 1;
}

int list(const std::string& path, bool pixels) {
  Bytes b;
  if (!load(path, b)) return 2;
  if (zvread::looks_like_glyph_file(b)) {
    const zvread::GlyphFile g = zvread::read_glyph_file(b);
    std::fputs(zvread::list_glyph_file(g, pixels).c_str(), stdout);
    return report(g.problems, "byte");
  }
  if (b.size() >= 9 && std::memcmp(b.data(), "STARTFONT", 9) == 0) {
    int glyphs = 0;
    const auto problems = zvread::check_bdf(std::string(b.begin(), b.end()), glyphs);
    std::printf("BDF font with %d glyphs\n", glyphs);
    return report(problems, "line");
  }
  const zvread::MetricFile m = zvread::read_metric_file(b);
  std::fputs(zvread::list_metric_file(m).c_str(), stdout);
  return report(m.problems, "byte");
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
  int status = g.problems.empty() ? 0 : 1;
  if (status) report(g.problems, "byte");
  std::string why;
  for (const zvread::GlyphRecord& r : g.glyphs) {
    Bytes out;
    char name[32];
    std::snprintf(name, sizeof name, "/glyph_%03d.png", ((r.code % 256) + 256) % 256);
    if (!zvread::glyph_png(r, scale, out, why)) {
      std::fprintf(stderr, "zvread: %s\n", why.c_str());
      status = 1;
    } else if (!save(dir + name, out.data(), out.size())) {
      return 2;
    }
  }
  Bytes sheet;
  if (!zvread::proof_sheet_png(g, scale, sheet, why)) {
    std::fprintf(stderr, "zvread: %s\n", why.c_str());
    return 1;
  }
  return save(dir + "/proof.png", sheet.data(), sheet.size()) ? status : 2;
}

int bdf(const std::string& path, const std::string& metric, const std::string& out) {
  Bytes b, mb;
  if (!load(path, b) || (!metric.empty() && !load(metric, mb))) return 2;
  const zvread::GlyphFile g = zvread::read_glyph_file(b);
  zvread::MetricFile m;
  if (!metric.empty()) m = zvread::read_metric_file(mb);
  std::string name = path.substr(path.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  for (char& ch : name)
    if (ch == '-' || ch == ' ') ch = '_';
  const std::string text = zvread::export_bdf(g, metric.empty() ? nullptr : &m, name);
  if (out.empty()) std::fputs(text.c_str(), stdout);
  else if (!save(out, text.data(), text.size())) return 2;
  if (!g.problems.empty()) {
    std::fprintf(stderr, "zvread: %s has %zu problems (see zvread list)\n", path.c_str(), g.problems.size());
    return 1;
  }
  return 0;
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
  if (cmd == "ufo" || cmd == "otf" || cmd == "html") return zvread::outline_command(argc, argv, USAGE);
  std::vector<std::string> args, flags;
  int scale = 4;
  std::string out;
  for (int k = 2; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--scale" && k + 1 < argc) {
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
  if (cmd == "bdf" && (args.size() == 1 || args.size() == 2) && flags.empty())
    return bdf(args[0], args.size() == 2 ? args[1] : "", out);
  std::fputs(USAGE, stderr);
  return 2;
}

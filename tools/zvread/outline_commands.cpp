// The outline-font commands of zvread:
//
//   zvread ufo GLYPHFILE METRICFILE -o FONT.ufo [--family NAME] [--style NAME]
//   zvread otf GLYPHFILE METRICFILE -o FONT.otf [--family NAME] [--style NAME]
//   zvread html FONTFILE METRICFILE [FONTFILE METRICFILE ...] -o PAGE.html
//
// ufo traces the glyph file (best made in the library's outline mode) into a UFO source; otf
// writes FONT.ufo beside FONT.otf and compiles it into FONT.otf and FONT.ttf; html writes a
// specimen page of the fonts, which it names by their file names. The family and style come
// from the metric file's name (demo_bold.zfm: "Demo", "Bold") unless given. Exit status: 0
// done (a warning may have been printed), 1 the glyph file has problems (the font is written
// from what could be read), 2 a wrong command line, a file that cannot be read or written, or
// a failed step (with the message of the tool that failed).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "outline_font.h"

namespace zvread {

namespace {

constexpr std::uintmax_t READ_LIMIT = std::uintmax_t{256} << 20;  // no output file comes near it

bool read_all(const std::string& path, Bytes& out) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    std::fprintf(stderr, "zvread: cannot read %s: %s\n", path.c_str(), std::strerror(EISDIR));
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zvread: cannot open %s: %s\n", path.c_str(), std::strerror(errno != 0 ? errno : ENOENT));
    return false;
  }
  out.clear();
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    out.insert(out.end(), chunk, chunk + in.gcount());
    if (out.size() > READ_LIMIT) {
      std::fprintf(stderr, "zvread: %s is larger than %ju MiB\n", path.c_str(), READ_LIMIT >> 20);
      return false;
    }
  }
  if (in.bad()) {
    std::fprintf(stderr, "zvread: cannot read %s: %s\n", path.c_str(), std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  return true;
}

struct Command {
  std::vector<std::string> files;
  std::string out, family, style;
};

bool parse(int argc, char** argv, Command& c) {
  for (int k = 2; k < argc; ++k) {
    const std::string a = argv[k];
    const bool has_value = k + 1 < argc;
    if (a == "-o" && has_value) c.out = argv[++k];
    else if (a == "--family" && has_value) c.family = argv[++k];
    else if (a == "--style" && has_value) c.style = argv[++k];
    else if (a.size() > 1 && a[0] == '-') return false;
    else c.files.push_back(a);
  }
  return !c.out.empty();
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The names from the job name of `file` and the slant of `m`, unless the command line gives them.
OutlineNames names_for(const Command& c, const std::string& file, const MetricFile& m) {
  std::string job = std::filesystem::path(file).filename().string();
  job = job.substr(0, job.find('.'));
  OutlineNames n = outline_names(font_names(job, &m));
  if (!c.family.empty()) n.family = c.family;
  if (!c.style.empty()) n.style = c.style, n.weight_class = weight_class_of(c.style);
  return n;
}

// The UFO of a glyph file and a metric file, at `ufo`; -1 when it was written, else the status.
int make_ufo(const Command& c, const std::string& ufo, int& status) {
  Bytes gb, mb;
  if (!read_all(c.files[0], gb) || !read_all(c.files[1], mb)) return 2;
  const GlyphFile g = read_glyph_file(gb);
  const MetricFile m = read_metric_file(mb);
  status = 0;
  if (!g.problems.empty() || !m.problems.empty()) {
    std::fprintf(stderr, "zvread: %s and %s have %zu problems (see zvread list); the font has what could be read\n",
                 c.files[0].c_str(), c.files[1].c_str(), g.problems.size() + m.problems.size());
    status = 1;
  }
  std::string warning, why;
  if (!write_ufo(g, m, names_for(c, c.files[1], m), ufo, warning, why)) {
    std::fprintf(stderr, "zvread: %s\n", why.c_str());
    return 2;
  }
  if (!warning.empty()) std::fprintf(stderr, "zvread: warning: %s\n", warning.c_str());
  return -1;
}

}  // namespace

int outline_command(int argc, char** argv, const char* usage) {
  const std::string cmd = argv[1];
  Command c;
  const bool parsed = parse(argc, argv, c);
  int status = 0;
  if (parsed && cmd == "ufo" && c.files.size() == 2) {
    const int failed = make_ufo(c, c.out, status);
    return failed >= 0 ? failed : status;
  }
  if (parsed && cmd == "otf" && c.files.size() == 2) {
    if (!ends_with(c.out, ".otf")) {
      std::fputs("zvread: the font's name must end in .otf (the .ttf and the .ufo go beside it)\n", stderr);
      return 2;
    }
    const std::string stem = c.out.substr(0, c.out.size() - 4);
    const int failed = make_ufo(c, stem + ".ufo", status);
    if (failed >= 0) return failed;
    std::string dir = std::filesystem::path(c.out).parent_path().string(), why;
    if (!compile_fonts(stem + ".ufo", dir.empty() ? "." : dir, why)) {
      std::fprintf(stderr, "zvread: %s\n", why.c_str());
      return 2;
    }
    return status;
  }
  if (parsed && cmd == "html" && !c.files.empty() && c.files.size() % 2 == 0) {
    std::vector<SpecimenFont> fonts;
    for (size_t k = 0; k < c.files.size(); k += 2) {
      Bytes mb;
      if (!read_all(c.files[k + 1], mb)) return 2;
      SpecimenFont f{std::filesystem::path(c.files[k]).filename().string(), {}, read_metric_file(mb)};
      f.names = names_for(c, c.files[k], f.metrics);
      if (!f.metrics.complete) {
        std::fprintf(stderr, "zvread: %s cannot be read whole (see zvread list)\n", c.files[k + 1].c_str());
        return 2;
      }
      fonts.push_back(std::move(f));
    }
    const std::string page = specimen_html(fonts);
    std::ofstream out(c.out, std::ios::binary);
    if (!(out << page) || !out.flush()) {
      std::fprintf(stderr, "zvread: cannot write %s: %s\n", c.out.c_str(), std::strerror(errno != 0 ? errno : EIO));
      return 2;
    }
    return 0;
  }
  std::fputs(usage, stderr);
  return 2;
}

}  // namespace zvread

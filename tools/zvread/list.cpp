// The `list` command on a file in memory: which kind of file it is (a glyph file by its
// preamble, a BDF font by its first word, else a metric file), its listing, and the report of
// its problems, each naming its byte offset (its line, in a BDF font).
#include <cstring>

#include "zvread.h"

namespace zvread {

std::string problem_lines(const std::vector<Problem>& problems, const char* unit) {
  std::string out;
  for (const Problem& p : problems)
    out += "problem at " + std::string(unit) + " " + std::to_string(p.where) + ": " + p.what + "\n";
  return out;
}

int list_file(const Bytes& b, bool pixels, std::string& out) {
  std::vector<Problem> problems;
  const char* unit = "byte";
  if (looks_like_glyph_file(b)) {
    GlyphFile g = read_glyph_file(b);
    out = list_glyph_file(g, pixels);
    problems = std::move(g.problems);
  } else if (b.size() >= 9 && std::memcmp(b.data(), "STARTFONT", 9) == 0) {
    int glyphs = 0;
    problems = check_bdf(std::string(b.begin(), b.end()), glyphs);
    out = "BDF font with " + std::to_string(glyphs) + " glyphs\n";
    unit = "line";
  } else {
    MetricFile m = read_metric_file(b);
    out = list_metric_file(m);
    problems = std::move(m.problems);
  }
  if (problems.empty()) {
    out += "no problems found\n";
    return 0;
  }
  out += problem_lines(problems, unit);
  return 1;
}

}  // namespace zvread

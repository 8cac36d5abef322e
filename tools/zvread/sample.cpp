// Specimens: a line of text set with a metric file's widths, kerns and ligatures, and drawn
// with a glyph file's bitmaps.
//
// Setting. The text's bytes are character codes. Each word (a run of codes between spaces)
// becomes a work list, with a left boundary mark before it when the font has a boundary
// program and a right one after it when the font names a boundary glyph. A cursor walks the
// list: for the code under it (the left) and the one after it (the right) the left's lig/kern
// program is searched for the right. No step: the left is set and the cursor moves on. A kern:
// the left is set, then the kern, and the cursor moves on. A ligature step rewrites the list
// as its operation says (=: both become the ligature; =:| the left does; |=: the right does;
// |=:| the ligature goes between them) and the cursor then passes over as many codes as the
// operation's "pass" count (0, 1 or 2 for the operations 5, 6, 7 and 11); a code passed over
// is set without its own program. Boundary marks are never set. A space with no glyph of its
// own is the font's space (parameter 2). Widths and kerns are in design sizes; times
// `pixels_per_unit` they are pixels, and glyph origins are placed at the nearest pixel.
// A program that keeps rewriting without moving on (a cycle of ligatures) is cut off after
// 64 steps per code, with a problem that names it.
//
// Drawing. Without a waterfall, each line is drawn three times: at true size and magnified,
// black on white, then magnified as a grey proof: the glyphs in grey, each one's advance box
// outlined (a ligature's in green), the baseline in red and each kern as a red bar below the
// baseline, from the left glyph's advance to where the right glyph starts. With a waterfall,
// each line is drawn at true size once for each glyph file (each a resolution of the same
// font), the resolution in pixels per inch written beside it.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "canvas.h"
#include "zvread.h"

namespace zvread {

namespace {

std::string char_name(int32_t c) {
  if (c > 32 && c < 127) return std::string("\"") + static_cast<char>(c) + "\" (code " + std::to_string(c) + ")";
  return "code " + std::to_string(c);
}

constexpr int32_t BOUNDARY_RIGHT = 257;  // the right boundary mark of a word's work list

struct Work {
  int32_t code;
  bool ligature;  // made by a ligature step
};

// Sets one word (no spaces) into `line`, starting at line.width.
void set_word(const MetricFile& m, const std::vector<int32_t>& word, double pixels_per_unit,
              SetLine& line, std::set<std::string>& reported) {
  std::vector<Work> s;
  const bool left_boundary = m.nl > 0 && (m.steps[static_cast<size_t>(m.nl - 1)] >> 24) == 255;
  if (left_boundary) s.push_back({BOUNDARY_LEFT, false});
  for (int32_t c : word) s.push_back({c, false});
  if (m.boundary_char >= 0) s.push_back({BOUNDARY_RIGHT, false});
  auto set = [&](const Work& w) {
    if (w.code == BOUNDARY_LEFT || w.code == BOUNDARY_RIGHT) return;
    line.glyphs.push_back({w.code, line.width, w.ligature});
    line.width += m.width_of(w.code) / 1048576.0 * pixels_per_unit;
  };
  size_t i = 0;
  int rewrites = 0;
  const int rewrite_limit = 64 * static_cast<int>(s.size() + 1);
  while (i < s.size()) {
    uint32_t step = 0;
    const int32_t right = i + 1 < s.size() ? (s[i + 1].code == BOUNDARY_RIGHT ? m.boundary_char : s[i + 1].code) : -1;
    if (right < 0 || s[i].code == BOUNDARY_RIGHT || !lig_kern_step(m, s[i].code, right, step)) {
      set(s[i++]);
      continue;
    }
    const uint32_t op = (step >> 8) & 255, rem = step & 255;
    if (op >= 128) {
      set(s[i++]);
      const uint32_t k = 256 * (op - 128) + rem;
      const double amount = k < m.kerns.size() ? m.kerns[k] / 1048576.0 * pixels_per_unit : 0;
      line.kerns.push_back({line.width, amount});
      line.width += amount;
      continue;
    }
    if (++rewrites > rewrite_limit) {
      const std::string what = "the lig/kern programs loop at " + char_name(s[i].code);
      if (reported.insert(what).second) line.problems.push_back(what);
      set(s[i++]);
      continue;
    }
    ++line.ligatures;
    const Work made{static_cast<int32_t>(rem), true};
    switch (op) {
      case 0: s[i] = made, s.erase(s.begin() + static_cast<long>(i) + 1); break;  // =:
      case 1: case 5: s[i] = made; break;                                         // =:| =:|>
      case 2: case 6: s[i + 1] = made; break;                                     // |=: |=:>
      default: s.insert(s.begin() + static_cast<long>(i) + 1, made); break;       // |=:| and on
    }
    for (uint32_t pass = op >> 2; pass > 0 && i < s.size(); --pass) set(s[i++]);
  }
}

}  // namespace

SetLine set_text(const MetricFile& m, const std::string& text, double pixels_per_unit) {
  SetLine line;
  std::set<std::string> reported;
  std::vector<int32_t> word;
  auto flush = [&] {
    if (!word.empty()) set_word(m, word, pixels_per_unit, line, reported);
    word.clear();
  };
  for (unsigned char ch : text) {
    const int32_t c = ch;
    if (c == ' ' && !m.glyph(' ')) {
      flush();
      line.width += (m.params.size() > 1 ? m.params[1] : 0) / 1048576.0 * pixels_per_unit;
    } else if (!m.glyph(c)) {
      const std::string what = "the metric file has no glyph for " + char_name(c);
      if (reported.insert(what).second) line.problems.push_back(what);
    } else {
      word.push_back(c);
    }
  }
  flush();
  return line;
}

namespace {

// The glyph that the postamble names for each code.
std::map<int32_t, const GlyphRecord*> glyphs_by_code(const GlyphFile& g) {
  std::map<long, const GlyphRecord*> at_start;
  for (const GlyphRecord& r : g.glyphs) at_start[r.start] = &r;
  std::map<int32_t, const GlyphRecord*> by_code;
  for (const Locator& l : g.locators) {
    const auto it = at_start.find(l.pointer);
    by_code[l.code] = it == at_start.end() ? nullptr : it->second;
  }
  return by_code;
}

double pixels_per_unit(const GlyphFile& g, const MetricFile& m) {
  return m.design_size / 1048576.0 * g.h_ppp / 65536.0;
}

// One line as drawn: where it sits and how far it reaches, in pixels at scale 1.
struct Drawn {
  const GlyphFile* file;
  SetLine set;
  std::map<int32_t, const GlyphRecord*> bitmaps;
  int64_t left = 0, right = 1, top = 1, bottom = 0;  // ink and advance, x in [left, right), rows
                                                     // [bottom, top) above the baseline
};

Drawn lay_out(const GlyphFile& g, const MetricFile& m, const std::string& text) {
  Drawn d{&g, set_text(m, text, pixels_per_unit(g, m)), glyphs_by_code(g)};
  d.right = std::max<int64_t>(1, std::lround(d.set.width));
  for (const SetGlyph& sg : d.set.glyphs) {
    const auto it = d.bitmaps.find(sg.code);
    if (it == d.bitmaps.end()) {
      const std::string what = "the glyph file has no glyph for " + char_name(sg.code);
      if (std::find(d.set.problems.begin(), d.set.problems.end(), what) == d.set.problems.end())
        d.set.problems.push_back(what);
      continue;
    }
    const int64_t ox = std::lround(sg.x);
    d.right = std::max<int64_t>(d.right, ox + std::lround(m.width_of(sg.code) / 1048576.0 * pixels_per_unit(g, m)));
    if (!it->second) continue;
    for (const BlackRun& run : it->second->runs) {
      d.left = std::min<int64_t>(d.left, ox + run.col);
      d.right = std::max<int64_t>(d.right, ox + run.col_end);
      d.bottom = std::min<int64_t>(d.bottom, run.row);
      d.top = std::max<int64_t>(d.top, int64_t{run.row} + 1);
    }
  }
  return d;
}

constexpr uint32_t PROOF_INK = 0x989898, PROOF_BOX = 0x9CB4E4, PROOF_LIGATURE = 0x40B040;

// Draws line d at (x, baseline) magnified by `scale`: black glyphs, or the grey proof.
void draw(Canvas& cv, const Drawn& d, const MetricFile& m, int64_t x, int64_t baseline, int scale, bool proof) {
  const double ppu = pixels_per_unit(*d.file, m);
  const int64_t top = baseline - d.top * scale, bottom = baseline - d.bottom * scale;
  for (const SetGlyph& sg : d.set.glyphs) {
    const auto it = d.bitmaps.find(sg.code);
    const int64_t ox = x + std::lround(sg.x) * scale;
    if (proof) {
      const int64_t w = std::lround(m.width_of(sg.code) / 1048576.0 * ppu) * scale;
      const uint32_t c = sg.ligature ? PROOF_LIGATURE : PROOF_BOX;
      cv.box(ox, top, w + 1, 1, c), cv.box(ox, bottom, w + 1, 1, c);
      cv.box(ox, top, 1, bottom - top, c), cv.box(ox + w, top, 1, bottom - top, c);
    }
    if (it == d.bitmaps.end() || !it->second) continue;
    for (const BlackRun& run : it->second->runs)
      cv.box(ox + int64_t{run.col} * scale, baseline - (int64_t{run.row} + 1) * scale,
             (int64_t{run.col_end} - run.col) * scale, scale, proof ? PROOF_INK : BLACK);
  }
  if (!proof) return;
  cv.box(x + d.left * scale, baseline, (d.right - d.left) * scale, 1, RED);
  for (const SetKern& k : d.set.kerns) {
    const int64_t a = x + std::lround(k.x) * scale, b = x + std::lround(k.x + k.amount) * scale;
    cv.box(std::min(a, b), bottom + 2 * scale, std::max<int64_t>(1, std::llabs(b - a)), scale, RED);
  }
}

}  // namespace

Sample make_sample(const std::vector<const GlyphFile*>& files, const MetricFile& m,
                   const std::vector<std::string>& lines, int scale, bool waterfall) {
  Sample out;
  if (files.empty() || lines.empty()) {
    out.why = "nothing to set";
    return out;
  }
  std::vector<Drawn> drawn;  // line by line, file by file
  for (const std::string& text : lines)
    for (const GlyphFile* g : files) drawn.push_back(lay_out(*g, m, text));
  std::set<std::string> seen;
  for (size_t k = 0; k < drawn.size(); ++k) {
    if (k % files.size() == 0) out.lines.push_back(drawn[k].set);
    for (const std::string& p : drawn[k].set.problems)
      if (seen.insert(p).second) out.problems.push_back(p);
  }
  // Rows: (drawn line, scale, proof). The waterfall's rows are labelled with the resolution.
  struct Row {
    const Drawn* d;
    int scale;
    bool proof;
  };
  std::vector<Row> rows;
  for (const Drawn& d : drawn) {
    if (waterfall) {
      rows.push_back({&d, 1, false});
    } else {
      rows.push_back({&d, 1, false});
      rows.push_back({&d, scale, false});
      rows.push_back({&d, scale, true});
    }
  }
  constexpr int64_t margin = 16, dot = 2;
  const int64_t label = waterfall ? 5 * 4 * dot + margin : 0;
  int64_t width = 1, height = margin;
  for (const Row& r : rows) {
    width = std::max(width, label + (r.d->right - r.d->left) * r.scale + 2 * margin);
    height += (r.d->top - r.d->bottom + (r.proof ? 3 : 0)) * r.scale + margin;
  }
  if (width > (1 << 16) || height > (1 << 16) || width * height > 4 * BITMAP_PIXEL_LIMIT) {
    out.why = "the sample would be too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
    return out;
  }
  out.width = static_cast<int32_t>(width);
  out.height = static_cast<int32_t>(height);
  out.rgb.assign(static_cast<size_t>(width * height), WHITE);
  Canvas cv{out.rgb, out.width, out.height};
  int64_t y = margin;
  for (const Row& r : rows) {
    const int64_t baseline = y + r.d->top * r.scale;
    if (waterfall) {
      const int32_t ppi = static_cast<int32_t>(std::lround(r.d->file->h_ppp / 65536.0 * 72.27));
      cv.digits(margin, baseline - 5 * dot, std::to_string(ppi), static_cast<int>(dot), LABEL);
    }
    draw(cv, *r.d, m, label + margin - r.d->left * r.scale, baseline, r.scale, r.proof);
    y += (r.d->top - r.d->bottom + (r.proof ? 3 : 0)) * r.scale + margin;
  }
  return out;
}

}  // namespace zvread

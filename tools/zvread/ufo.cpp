// The UFO 3 source of an outline font, written from a glyph file and a metric file.
//
//   NAME.ufo/metainfo.plist       the format version (3) and the writer
//            fontinfo.plist       family and style names, weight class, units per em (1000, the
//                                 em being the design size), ascender, descender, x-height, cap
//                                 height, italic angle
//            kerning.plist        every kern of the lig/kern programs, in font units
//            features.fea         a liga feature of the plain ligatures (chains of them joined)
//            lib.plist            the glyph order and the ligature glyphs' category
//            layercontents.plist  the one layer, in glyphs/
//            glyphs/contents.plist, glyphs/*.glif   one glyph per code, its advance width
//                                 from the metric file, its Unicode value, its traced outline
//
// Font units from pixels: x * 1000 / (design size in points x horizontal pixels per point),
// and y likewise with the vertical pixels per point; from metric-file dimensions (design sizes
// x 2^20): d * 1000 / 2^20. Advance widths and kerns are rounded to whole units; outline
// coordinates keep two decimals, so that the compiled CFF outlines follow the trace closely.
//
// Glyph names: printable ASCII codes and 160..255 take the usual names of their Latin-1
// characters (space, exclam, ..., A, ..., asciitilde; exclamdown, ..., ydieresis) and those
// characters as Unicode values. Any other code made by a plain ligature of two named glyphs is
// named after them, joined by "_" (A and E make "A_E"), with no Unicode value: the liga feature
// reaches it; the rest are named "glyphN" (N the code), also with no Unicode value.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "outline_font.h"

namespace zvread {

namespace {

constexpr double UNITS_PER_EM = 1000;
constexpr double DIMENSION_ONE = 1048576.0;  // 2^20: one design size in metric-file dimensions
constexpr int32_t BOUNDARY = 256;            // the left "glyph" of the boundary program

const char* const ASCII_NAMES[95] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon",
    "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
    "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft",
    "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f",
    "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y",
    "z", "braceleft", "bar", "braceright", "asciitilde"};
const char* const LATIN1_NAMES[96] = {
    "uni00A0", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "uni00AD", "registered",
    "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph",
    "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter",
    "onehalf", "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde",
    "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis",
    "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute",
    "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex",
    "Udieresis", "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde",
    "adieresis", "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis",
    "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde", "ograve", "oacute",
    "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex",
    "udieresis", "yacute", "thorn", "ydieresis"};

const char* standard_name(int32_t code) {
  if (code >= 32 && code <= 126) return ASCII_NAMES[code - 32];
  if (code >= 160 && code <= 255) return LATIN1_NAMES[code - 160];
  return nullptr;
}

long units(int64_t dimension) { return std::lround(static_cast<double>(dimension) * UNITS_PER_EM / DIMENSION_ONE); }

// A coordinate with at most two decimals, no trailing zeros, and no "-0".
std::string coordinate(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// A property list of one dictionary, built key by key.
struct Plist {
  std::string body;
  void key(const std::string& k) { body += "  <key>" + xml_escaped(k) + "</key>\n"; }
  void string(const std::string& k, const std::string& v) { key(k), body += "  <string>" + xml_escaped(v) + "</string>\n"; }
  void integer(const std::string& k, long v) { key(k), body += "  <integer>" + std::to_string(v) + "</integer>\n"; }
  void real(const std::string& k, double v) { key(k), body += "  <real>" + coordinate(v) + "</real>\n"; }
  void raw(const std::string& k, const std::string& xml) { key(k), body += xml; }
  std::string text() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
  }
};

// The file name of a glyph in a UFO: capitals followed by "_", characters that some file
// systems refuse and a leading period replaced by "_".
std::string glif_file_name(const std::string& name) {
  std::string out;
  for (size_t k = 0; k < name.size(); ++k) {
    const unsigned char ch = static_cast<unsigned char>(name[k]);
    if (ch < 32 || ch == 127 || std::strchr("\"*+/:<>?[\\]|", ch) || (k == 0 && ch == '.')) out += '_';
    else if (ch >= 'A' && ch <= 'Z') out += static_cast<char>(ch), out += '_';
    else out += static_cast<char>(ch);
  }
  return out + ".glif";
}

bool write_file(const std::filesystem::path& path, const std::string& text, std::string& why) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) why = "cannot write " + path.string() + ": " + std::strerror(errno != 0 ? errno : EIO);
  return ok;
}

// One glyph of the font as it goes into the UFO.
struct FontGlyph {
  int32_t code;  // -1 for .notdef and an added space
  GlyphName name;
  long advance;  // font units
  std::string outline;  // the <outline> element's contours
};

FontGlyph added_glyph(const char* name, int32_t unicode, long advance, const std::string& outline) {
  FontGlyph g;
  g.code = -1;
  g.name.name = name;
  g.name.unicode = unicode;
  g.advance = advance;
  g.outline = outline;
  return g;
}

struct Units {
  double x_scale, y_scale;  // font units per pixel
};

std::string glif_point(const OutlinePoint& p, const Units& u, const char* type) {
  std::string s = "      <point x=\"" + coordinate(p.x * u.x_scale) + "\" y=\"" + coordinate(p.y * u.y_scale) + "\"";
  if (type) s += std::string(" type=\"") + type + "\"";
  return s + "/>\n";
}

std::string glif_contours(const std::vector<Contour>& contours, const Units& u) {
  std::string s;
  for (const Contour& c : contours) {
    s += "    <contour>\n";
    for (const OutlineSegment& seg : c) {
      if (seg.cubic) s += glif_point(seg.c1, u, nullptr) + glif_point(seg.c2, u, nullptr) + glif_point(seg.end, u, "curve");
      else s += glif_point(seg.end, u, "line");
    }
    s += "    </contour>\n";
  }
  return s;
}

// A box with a box-shaped hole, the usual form of the glyph shown for a missing character.
std::string notdef_outline(long width, long height) {
  const long m = 50, x0 = m, x1 = width - m, y1 = height, t = 50;
  auto pt = [](long x, long y) {
    return "      <point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" type=\"line\"/>\n";
  };
  return "    <contour>\n" + pt(x0, 0) + pt(x1, 0) + pt(x1, y1) + pt(x0, y1) + "    </contour>\n" +
         "    <contour>\n" + pt(x0 + t, t) + pt(x0 + t, y1 - t) + pt(x1 - t, y1 - t) + pt(x1 - t, t) +
         "    </contour>\n";
}

std::string glif(const FontGlyph& g) {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<glyph name=\"" + xml_escaped(g.name.name) +
                  "\" format=\"2\">\n  <advance width=\"" + std::to_string(g.advance) + "\"/>\n";
  if (g.name.unicode >= 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(g.name.unicode));
    s += std::string("  <unicode hex=\"") + hex + "\"/>\n";
  }
  if (!g.outline.empty()) s += "  <outline>\n" + g.outline + "  </outline>\n";
  return s + "</glyph>\n";
}

std::string lowered(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

// The font's vertical metrics in units, from the metric file: the cap height is that of H (or
// of the tallest capital), the x-height the font parameter (or the height of x), the ascender
// the tallest glyph, the descender the deepest.
struct VerticalMetrics {
  long ascender = 0, descender = 0, x_height = 0, cap_height = 0;
};

VerticalMetrics vertical_metrics(const MetricFile& m) {
  auto at = [](const std::vector<int32_t>& v, int i) { return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : 0; };
  VerticalMetrics vm;
  int32_t tallest = 0, deepest = 0, cap = 0, h_height = -1, x_height = -1;
  for (const MetricGlyph& g : m.glyphs) {
    const int32_t h = at(m.heights, g.height_index), d = at(m.depths, g.depth_index);
    tallest = std::max(tallest, h), deepest = std::max(deepest, d);
    if (g.code >= 'A' && g.code <= 'Z') cap = std::max(cap, h);
    if (g.code == 'H') h_height = h;
    if (g.code == 'x') x_height = h;
  }
  vm.ascender = units(tallest);
  vm.descender = -units(deepest);
  vm.cap_height = units(h_height >= 0 ? h_height : cap > 0 ? cap : tallest);
  const int32_t param = m.params.size() >= 5 ? m.params[4] : 0;
  vm.x_height = units(param > 0 ? param : x_height >= 0 ? x_height : 0);
  return vm;
}

std::string rule_text(const PairRule& r, const std::map<int32_t, std::string>& names) {
  auto name = [&](int32_t c) {
    if (c == BOUNDARY) return std::string("from_boundary");
    auto it = names.find(c);
    return it != names.end() ? it->second : "code " + std::to_string(c);
  };
  if (r.kern) return name(r.left) + " " + name(r.right) + " kern";
  return name(r.left) + " " + name(r.right) + " " + lig_name(r.op) + " " + name(r.result);
}

// Plain ligatures as component sequences: a b -> L, and on from L by the ligatures L c -> M
// (a b c -> M), since the glyph that a ligature makes meets the next glyph in turn.
void ligature_chains(const std::vector<PairRule>& rules, std::vector<std::vector<int32_t>>& seqs,
                     std::vector<int32_t>& results) {
  std::multimap<int32_t, const PairRule*> from;
  for (const PairRule& r : rules)
    if (!r.kern && r.op == 0 && r.left != BOUNDARY) from.insert({r.left, &r});
  struct Item {
    std::vector<int32_t> seq;
    int32_t result;
  };
  std::vector<Item> work;
  for (const auto& [left, r] : from) work.push_back({{r->left, r->right}, r->result});
  constexpr size_t LONGEST = 8;  // components; a chain that loops stops here
  while (!work.empty()) {
    Item it = work.back();
    work.pop_back();
    seqs.push_back(it.seq);
    results.push_back(it.result);
    if (it.seq.size() >= LONGEST) continue;
    auto range = from.equal_range(it.result);
    for (auto k = range.first; k != range.second; ++k) {
      Item next = it;
      next.seq.push_back(k->second->right);
      next.result = k->second->result;
      work.push_back(next);
    }
  }
}

}  // namespace

std::string xml_escaped(const std::string& text) {
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

// ---- the lig/kern programs as rules -----------------------------------------------------------

std::vector<PairRule> pair_rules(const MetricFile& m) {
  std::vector<PairRule> out;
  if (!m.complete) return out;
  auto program = [&](int32_t left, int32_t start) {
    std::set<int32_t> seen;
    for (int32_t k : program_steps(m, start)) {
      const uint32_t s = m.steps[static_cast<size_t>(k)];
      const uint32_t skip = s >> 24, op = (s >> 8) & 255, rem = s & 255;
      const int32_t next = static_cast<int32_t>((s >> 16) & 255);
      if (skip > 128 || !seen.insert(next).second) continue;  // a redirection; an unreachable step
      PairRule r{left, next, op >= 128, 0, op, static_cast<int32_t>(rem)};
      if (r.kern) {
        const uint32_t kn = 256 * (op - 128) + rem;
        if (kn >= m.kerns.size()) continue;
        r.kern_value = m.kerns[kn];
      }
      out.push_back(r);
    }
  };
  for (const MetricGlyph& g : m.glyphs)
    if (g.tag == 1) program(g.code, g.remainder);
  if (m.nl > 0) {
    const uint32_t last = m.steps[static_cast<size_t>(m.nl - 1)];
    if ((last >> 24) == 255) program(BOUNDARY, static_cast<int32_t>(256 * ((last >> 8) & 255) + (last & 255)));
  }
  return out;
}

// ---- names -------------------------------------------------------------------------------------

int weight_class_of(const std::string& style) {
  static const std::pair<const char*, int> WEIGHTS[] = {
      {"thin", 100}, {"hairline", 100}, {"extralight", 200}, {"ultralight", 200}, {"light", 300},
      {"semilight", 350}, {"book", 400}, {"regular", 400}, {"normal", 400}, {"medium", 500},
      {"semibold", 600}, {"demibold", 600}, {"bold", 700}, {"extrabold", 800}, {"ultrabold", 800},
      {"black", 900}, {"heavy", 900}};
  std::string s = lowered(style);
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '-' || c == '_'; }), s.end());
  for (const char* slant : {"italic", "oblique"})
    if (s.size() > std::strlen(slant) && s.compare(s.size() - std::strlen(slant), std::string::npos, slant) == 0)
      s.resize(s.size() - std::strlen(slant));
  for (const auto& [word, weight] : WEIGHTS)
    if (s == word) return weight;
  return 400;
}

OutlineNames outline_names(const FontNames& n) {
  OutlineNames o{n.family, n.weight, weight_class_of(n.weight)};
  if (n.slant == "I" || n.slant == "O") {
    const std::string slant = n.slant == "I" ? "Italic" : "Oblique";
    o.style = o.style == "Regular" ? slant : o.style + " " + slant;
  }
  return o;
}

GlyphName glyph_name(int32_t code, const std::vector<PairRule>& rules) {
  if (const char* n = standard_name(code)) return {n, code};
  for (const PairRule& r : rules)
    if (!r.kern && r.op == 0 && r.result == code && r.left != BOUNDARY && r.left != code && r.right != code) {
      const char *a = standard_name(r.left), *b = standard_name(r.right);
      if (a && b) return {std::string(a) + "_" + b, -1};
    }
  return {"glyph" + std::to_string(code), -1};
}

// ---- the UFO source --------------------------------------------------------------------------

namespace {

// The glyphs: every code of the metric file and of the glyph file's postamble, traced, then a
// space when the font has none and .notdef first; `name_of` gets each code's glyph name.
bool font_glyphs(const GlyphFile& g, const MetricFile& m, const std::vector<PairRule>& rules, const Units& u,
                 long notdef_height, std::vector<FontGlyph>& glyphs, std::map<int32_t, std::string>& name_of,
                 std::string& why) {
  std::map<int32_t, const Locator*> located;
  for (const Locator& l : g.locators) located[l.code] = &l;
  std::set<int32_t> codes;
  for (const MetricGlyph& mg : m.glyphs) codes.insert(mg.code);
  for (const auto& [code, l] : located) codes.insert(code);
  std::set<std::string> used{".notdef"};
  for (int32_t code : codes) {
    FontGlyph fg{code, glyph_name(code, rules), 0, ""};
    for (int k = 1; !used.insert(fg.name.name).second; ++k) fg.name.name = "glyph" + std::to_string(code) + "." + std::to_string(k);
    name_of[code] = fg.name.name;
    const Locator* l = located.count(code) ? located[code] : nullptr;
    fg.advance = units(m.glyph(code) ? m.width_of(code) : l ? l->width : 0);
    const GlyphRecord* rec = nullptr;
    for (const GlyphRecord& r : g.glyphs)
      if (l && r.start == l->pointer) rec = &r;
    if (rec) {
      std::vector<Contour> contours;
      if (!trace_glyph(*rec, contours, why)) return false;
      fg.outline = glif_contours(contours, u);
    }
    glyphs.push_back(std::move(fg));
  }
  if (!name_of.count(' ')) {
    const long space = m.params.size() >= 2 ? units(m.params[1]) : 250;
    glyphs.insert(glyphs.begin(), added_glyph("space", ' ', space, ""));
  }
  glyphs.insert(glyphs.begin(), added_glyph(".notdef", -1, 500, notdef_outline(500, notdef_height)));
  return true;
}

// The pairs as OpenType has them: kerns in font units, the liga feature's substitutions, the
// glyphs that ligatures make, and the steps that OpenType cannot express.
struct OpenTypeRules {
  std::map<std::string, std::map<std::string, long>> kerning;  // left, right, units
  std::set<std::string> liga;                                   // "  sub A E by A_E;\n"
  std::set<int32_t> ligature_glyphs;
  std::vector<std::string> left_out;
};

OpenTypeRules opentype_rules(const std::vector<PairRule>& rules, std::map<int32_t, std::string>& name_of) {
  OpenTypeRules o;
  std::vector<PairRule> plain;
  for (const PairRule& r : rules) {
    const bool named = r.left != BOUNDARY && name_of.count(r.left) && name_of.count(r.right) &&
                       (r.kern || name_of.count(r.result));
    if (!named || (!r.kern && r.op != 0)) o.left_out.push_back(rule_text(r, name_of));
    else if (!r.kern) plain.push_back(r);
    else if (units(r.kern_value) != 0) o.kerning[name_of[r.left]][name_of[r.right]] = units(r.kern_value);
  }
  std::vector<std::vector<int32_t>> seqs;
  std::vector<int32_t> results;
  ligature_chains(plain, seqs, results);
  for (size_t k = 0; k < seqs.size(); ++k) {
    std::string line = "  sub";
    for (int32_t c : seqs[k]) line += " " + name_of[c];
    o.liga.insert(line + " by " + name_of[results[k]] + ";\n");
    o.ligature_glyphs.insert(results[k]);
  }
  return o;
}

std::string fontinfo_plist(const OutlineNames& names, const MetricFile& m, const VerticalMetrics& vm) {
  Plist info;
  info.string("familyName", names.family);
  info.string("styleName", names.style);
  info.string("styleMapFamilyName", names.family);
  const bool italic = m.params.size() >= 1 && m.params[0] != 0;
  info.string("styleMapStyleName", names.bold() && italic ? "bold italic" : names.bold() ? "bold" : italic ? "italic" : "regular");
  std::string ps_name = names.family + "-" + names.style;
  ps_name.erase(std::remove(ps_name.begin(), ps_name.end(), ' '), ps_name.end());
  info.string("postscriptFontName", ps_name);
  info.integer("versionMajor", 1);
  info.integer("versionMinor", 0);
  info.integer("unitsPerEm", static_cast<long>(UNITS_PER_EM));
  info.integer("ascender", vm.ascender);
  info.integer("descender", vm.descender);
  info.integer("capHeight", vm.cap_height);
  info.integer("xHeight", vm.x_height);
  if (italic) info.real("italicAngle", -std::atan(m.params[0] / DIMENSION_ONE) * 180 / 3.14159265358979323846);
  info.integer("openTypeOS2WeightClass", names.weight_class);
  return info.text();
}

std::string kerning_plist(const OpenTypeRules& o) {
  Plist kern;
  for (const auto& [left, row] : o.kerning) {
    std::string d = "  <dict>\n";
    for (const auto& [right, v] : row)
      d += "    <key>" + xml_escaped(right) + "</key>\n    <integer>" + std::to_string(v) + "</integer>\n";
    kern.raw(left, d + "  </dict>\n");
  }
  return kern.text();
}

std::string lib_plist(const std::vector<FontGlyph>& glyphs, const OpenTypeRules& o,
                      std::map<int32_t, std::string>& name_of) {
  Plist lib;
  std::string order = "  <array>\n", categories = "  <dict>\n";
  for (const FontGlyph& fg : glyphs) order += "    <string>" + xml_escaped(fg.name.name) + "</string>\n";
  for (int32_t c : o.ligature_glyphs)
    categories += "    <key>" + xml_escaped(name_of[c]) + "</key>\n    <string>ligature</string>\n";
  lib.raw("public.glyphOrder", order + "  </array>\n");
  lib.raw("public.openTypeCategories", categories + "  </dict>\n");
  return lib.text();
}

std::string features_fea(const OpenTypeRules& o) {
  std::string fea = "# the plain ligatures of the metric file\nlanguagesystem DFLT dflt;\nlanguagesystem latn dflt;\n";
  if (o.liga.empty()) return fea;
  fea += "\nfeature liga {\n";
  for (const std::string& line : o.liga) fea += line;
  return fea + "} liga;\n";
}

// An empty folder at `root` for the source: an earlier UFO source there is removed, anything
// else that has the name is kept and refused.
bool fresh_ufo_folder(const std::filesystem::path& root, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(root, ec)) {
    if (!fs::is_directory(root, ec) || !fs::exists(root / "metainfo.plist", ec)) {
      why = root.string() + " exists and is not a UFO source; give another name";
      return false;
    }
    fs::remove_all(root, ec);
    if (ec) {
      why = "cannot remove the old " + root.string() + ": " + ec.message();
      return false;
    }
  }
  fs::create_directories(root / "glyphs", ec);
  if (ec) why = "cannot make " + root.string() + ": " + ec.message();
  return !ec;
}

}  // namespace

bool write_ufo(const GlyphFile& g, const MetricFile& m, const OutlineNames& names,
               const std::string& dir, std::string& warning, std::string& why) {
  const double design = (g.design_size > 0 ? g.design_size : m.design_size) / DIMENSION_ONE;
  if (design <= 0 || g.h_ppp <= 0 || g.v_ppp <= 0) {
    why = "the glyph file has no design size or resolution (is its postamble missing?)";
    return false;
  }
  if (!m.complete) {
    why = "the metric file could not be read whole (see zvread list)";
    return false;
  }
  const Units u{UNITS_PER_EM / (design * g.h_ppp / 65536.0), UNITS_PER_EM / (design * g.v_ppp / 65536.0)};
  const std::vector<PairRule> rules = pair_rules(m);
  const VerticalMetrics vm = vertical_metrics(m);
  std::vector<FontGlyph> glyphs;
  std::map<int32_t, std::string> name_of;
  if (!font_glyphs(g, m, rules, u, vm.cap_height > 100 ? vm.cap_height : 700, glyphs, name_of, why)) return false;
  const OpenTypeRules o = opentype_rules(rules, name_of);
  warning.clear();
  if (!o.left_out.empty()) {
    warning = "OpenType cannot express these lig/kern steps, left out of the font:";
    for (const std::string& s : o.left_out) warning += " " + s + ";";
    warning.pop_back();
  }

  const std::filesystem::path root(dir);
  if (!fresh_ufo_folder(root, why)) return false;
  Plist meta, contents;
  meta.string("creator", "org.zorvant.zvread");
  meta.integer("formatVersion", 3);
  for (const FontGlyph& fg : glyphs) contents.string(fg.name.name, glif_file_name(fg.name.name));
  const std::string layers =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<array>\n"
      "  <array>\n    <string>public.default</string>\n    <string>glyphs</string>\n  </array>\n"
      "</array>\n</plist>\n";
  const std::pair<const char*, std::string> files[] = {
      {"metainfo.plist", meta.text()},          {"fontinfo.plist", fontinfo_plist(names, m, vm)},
      {"kerning.plist", kerning_plist(o)},      {"lib.plist", lib_plist(glyphs, o, name_of)},
      {"features.fea", features_fea(o)},        {"layercontents.plist", layers},
      {"glyphs/contents.plist", contents.text()}};
  for (const auto& [name, text] : files)
    if (!write_file(root / name, text, why)) return false;
  for (const FontGlyph& fg : glyphs)
    if (!write_file(root / "glyphs" / glif_file_name(fg.name.name), glif(fg), why)) return false;
  return true;
}

}  // namespace zvread

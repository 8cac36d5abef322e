// Reading, checking and listing a font metric file. Byte map (big-endian; a word is 4 bytes):
//
//   0      lf lh bc ec nw nh nd ni nl nk ne np, two bytes each;
//          lf = 6 + lh + (ec - bc + 1) + nw + nh + nd + ni + nl + nk + ne + np (words)
//   24     header (lh words): check sum, design size (x 2^20 points), further bytes
//          glyph info (ec - bc + 1 words): width index, height index x 16 + depth index,
//          italic index x 4 + tag, remainder; an absent code has width index 0
//          widths, heights, depths, italic corrections (nw, nh, nd, ni words; each list
//          begins with 0); in design sizes x 2^20, below 16 in magnitude
//          lig/kern steps (nl words): skip, next, operation, remainder
//          kerns (nk words), extensible recipes (ne words: top, middle, bottom, repeated),
//          parameters (np words; the first, the slant, a plain number x 2^20)
//
// Tags: 0 none, 1 lig/kern program starting at the remainder, 2 next larger glyph, 3 recipe.
// A step with skip above 128 as the first step of a program redirects to 256 x op + rem; a
// first word with skip 255 names the boundary glyph (next), a last one with skip 255 starts
// the boundary glyph's program at 256 x op + rem. Operation below 128: a ligature (0, 1, 2, 3,
// 5, 6, 7, 11) making the remainder; from 128 on: kern number 256 x (op - 128) + rem.
#include <cstdio>
#include <set>

#include "zvread.h"

namespace zvread {

// A linear search over the glyphs that exist; null for an absent code. The pointer leads into
// `glyphs` and holds only while that vector does not grow.
const MetricGlyph* MetricFile::glyph(int32_t code) const {
  for (const MetricGlyph& g : glyphs)
    if (g.code == code) return &g;
  return nullptr;
}

// In design sizes x 2^20. An absent code gives 0, and so does an index beyond the list, since
// read_glyph_infos reports such a glyph but keeps it.
int32_t MetricFile::width_of(int32_t code) const {
  const MetricGlyph* g = glyph(code);
  if (!g || g->width_index >= static_cast<int>(widths.size())) return 0;
  return widths[static_cast<size_t>(g->width_index)];
}

namespace {

// `at` counts bytes, and the caller makes sure that at + 3 lies in the file. The bytes are widened
// to unsigned before the shift, so a high byte of 128 or more does not overflow a signed int.
uint32_t word_at(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Fills m from the bytes b, both held by reference, so the parser must not outlive them. read_all
// gives the order of the steps: the later ones index by the counts and offsets the earlier ones
// have established.
struct MetricParser {
  const Bytes& b;
  MetricFile& m;
  // At most 200 problems are kept and further ones dropped, so a badly damaged file cannot flood
  // the report; the list still tells a bad file from a good one by being non-empty.
  void problem(long where, const std::string& what) {
    if (m.problems.size() < 200) m.problems.push_back({where, what});
  }

  // False when the tables cannot be located from the lengths; read_all then stops, as the readers
  // after this one index the file without bounds tests of their own.
  bool read_lengths() {
    if (b.size() < 24) {
      problem(0, "file too short for the twelve lengths");
      return false;
    }
    int32_t* f[12] = {&m.lf, &m.lh, &m.bc, &m.ec, &m.nw, &m.nh, &m.nd, &m.ni, &m.nl, &m.nk, &m.ne, &m.np};
    for (size_t k = 0; k < 12; ++k) *f[k] = (b[2 * k] << 8) | b[2 * k + 1];
    bool ok = true;
    if (b.size() % 4 != 0) problem(static_cast<long>(b.size()), "file length is not a multiple of 4");
    // This mismatch and an odd file length are reported without stopping: a file with extra bytes
    // after its last table is still read, provided lf agrees with the sum below.
    if (static_cast<size_t>(m.lf) * 4 != b.size())
      problem(0, "lf is " + std::to_string(m.lf) + " words, the file has " + std::to_string(b.size() / 4));
    // An empty range is accepted only as bc 1, ec 0, which makes ec - bc + 1 = 0 info words. With
    // ec at most 255 every code fits in a byte.
    if (!(m.bc <= m.ec + 1 && m.ec <= 255) || (m.bc > m.ec && !(m.bc == 1 && m.ec == 0)))
      problem(4, "bad code range bc " + std::to_string(m.bc) + ", ec " + std::to_string(m.ec)), ok = false;
    if (m.lh < 2) problem(2, "header shorter than 2 words"), ok = false;
    // The upper limits are what the index fields can hold: a byte for widths and recipes (256), 4
    // bits for heights and depths (16), 6 bits for italic corrections (64). The four dimension
    // lists need at least their leading 0.
    if (m.nw < 1 || m.nw > 256 || m.nh < 1 || m.nh > 16 || m.nd < 1 || m.nd > 16 || m.ni < 1 ||
        m.ni > 64 || m.ne > 256)
      problem(8, "a list length is out of range"), ok = false;
    const int32_t sum = 6 + m.lh + (m.ec - m.bc + 1) + m.nw + m.nh + m.nd + m.ni + m.nl + m.nk + m.ne + m.np;
    if (sum != m.lf) problem(0, "lf is " + std::to_string(m.lf) + ", the lengths add up to " + std::to_string(sum)), ok = false;
    // This keeps every later read inside the file: the tables fill exactly `sum` words.
    if (static_cast<size_t>(sum) * 4 > b.size()) problem(0, "the file is shorter than its lengths say"), ok = false;
    return ok;
  }

  // Reads n words from word position `at` into v; dimension lists are checked on the way.
  size_t words(size_t at, int32_t n, std::vector<int32_t>& v, const char* what, bool dimension, bool first_zero) {
    // v is expected empty at the start, since the test of the first value looks at v[0]. The
    // result is the word position just after the list, which read_tables passes on to the next
    // one.
    for (int32_t k = 0; k < n; ++k) {
      const int32_t x = static_cast<int32_t>(word_at(b, 4 * (at + static_cast<size_t>(k))));
      // 16 design sizes are 16 x 2^20 = 2^24, so both 2^24 and -2^24 are already out of range. The
      // value is kept all the same.
      if (dimension && (x >= (1 << 24) || x <= -(1 << 24)))
        problem(static_cast<long>(4 * (at + static_cast<size_t>(k))), std::string(what) + " " + std::to_string(k) + " is not below 16 in magnitude");
      v.push_back(x);
    }
    if (first_zero && n > 0 && v[0] != 0) problem(static_cast<long>(4 * at), std::string("the first of the ") + what + "s is not 0");
    return at + static_cast<size_t>(n);
  }

  bool exists(int32_t c) const { return m.glyph(c) != nullptr; }

  // Walks one program as program_steps does, but reports what is wrong with it. `where` is the
  // byte offset of the word that led here, not of the faulty step, which the message names.
  void check_program(int32_t start, long where, const std::string& whose) {
    if (start >= m.nl) {
      problem(where, whose + ": program starts beyond the last step");
      return;
    }
    uint32_t s = m.steps[static_cast<size_t>(start)];
    // The remainder of a glyph is one byte, so a program that starts beyond step 255 is reached
    // through such a first step: op 1 and rem 44 lead to step 256 x 1 + 44 = 300.
    if ((s >> 24) > 128) {
      start = static_cast<int32_t>(256 * ((s >> 8) & 255) + (s & 255));
      if (start >= m.nl) {
        problem(where, whose + ": redirection beyond the last step");
        return;
      }
    }
    std::set<int32_t> visited;
    for (int32_t k = start; k < m.nl && visited.insert(k).second;) {
      s = m.steps[static_cast<size_t>(k)];
      const uint32_t skip = s >> 24, op = (s >> 8) & 255, rem = s & 255;
      // Op 128 with rem 5 is kern 5, op 129 with rem 5 is kern 256 + 5 = 261.
      if (op >= 128) {
        if (256 * (op - 128) + rem >= static_cast<uint32_t>(m.nk))
          problem(where, whose + ": step " + std::to_string(k) + " names a kern that does not exist");
      } else if (!(op <= 3 || op == 5 || op == 6 || op == 7 || op == 11)) {
        problem(where, whose + ": step " + std::to_string(k) + " has ligature operation " + std::to_string(op));
      }
      if (skip >= 128) break;
      // A skip of 0 goes to the next step, a skip of 2 passes over two steps: from 11 to 14. A
      // program has to end at a step with skip 128 or more, so reaching nl this way is a problem.
      k += static_cast<int32_t>(skip) + 1;
      if (k >= m.nl) problem(where, whose + ": program runs past the last step");
    }
  }

  // Where the glyph infos and the lig/kern steps begin, in words.
  struct Offsets {
    size_t info, steps;
  };

  // The header, the dimension lists, the steps, the kerns, the recipes and the parameters, in
  // the order of the file.
  Offsets read_tables() {
    // Counted in words: the twelve lengths take 24 bytes. From here `at` moves over one table
    // after another, so these blocks must stay in the order of the file.
    size_t at = 6;
    const size_t header = at;
    for (int32_t k = 0; k < 4 * m.lh; ++k) m.header.push_back(b[4 * header + static_cast<size_t>(k)]);
    m.check_sum = word_at(b, 4 * header);
    m.design_size = static_cast<int32_t>(word_at(b, 4 * header + 4));
    // 2^20 is one point. The word is read as signed, so one with its top bit set is negative and
    // is reported here too.
    if (m.design_size < (1 << 20)) problem(static_cast<long>(4 * header + 4), "design size below 1pt");
    at += static_cast<size_t>(m.lh);
    // The info words are only passed over here; their place is returned for read_glyph_infos and
    // for the byte offsets in later reports.
    const size_t info = at;
    at += static_cast<size_t>(m.ec - m.bc + 1);
    at = words(at, m.nw, m.widths, "width", true, true);
    at = words(at, m.nh, m.heights, "height", true, true);
    at = words(at, m.nd, m.depths, "depth", true, true);
    at = words(at, m.ni, m.italics, "italic correction", true, true);
    const size_t steps = at;
    for (int32_t k = 0; k < m.nl; ++k) m.steps.push_back(word_at(b, 4 * (steps + static_cast<size_t>(k))));
    at += static_cast<size_t>(m.nl);
    at = words(at, m.nk, m.kerns, "kern", true, false);
    const size_t recipes = at;
    for (int32_t k = 0; k < m.ne; ++k) m.recipes.push_back(word_at(b, 4 * (recipes + static_cast<size_t>(k))));
    at += static_cast<size_t>(m.ne);
    for (int32_t k = 0; k < m.np; ++k) {
      const int32_t x = static_cast<int32_t>(word_at(b, 4 * (at + static_cast<size_t>(k))));
      // The first parameter is exempt from the limit, being a plain number and not a dimension.
      if (k > 0 && (x >= (1 << 24) || x <= -(1 << 24)))
        problem(static_cast<long>(4 * (at + static_cast<size_t>(k))), "parameter " + std::to_string(k + 1) + " is not below 16 in magnitude");
      m.params.push_back(x);
    }
    return {info, steps};
  }

  // The info words of the codes bc..ec: the glyphs that exist, with their indices checked.
  void read_glyph_infos(size_t info) {
    for (int32_t c = m.bc; c <= m.ec; ++c) {
      const size_t p = 4 * (info + static_cast<size_t>(c - m.bc));
      // The packed bytes are taken apart: a second byte of 0x25 gives height index 2 and depth
      // index 5, a third byte of 0x0D gives italic index 3 and tag 1.
      MetricGlyph g{c, b[p], b[p + 1] >> 4, b[p + 1] & 15, b[p + 2] >> 2, b[p + 2] & 3, b[p + 3]};
      // An absent code gets no MetricGlyph, and that is what makes exists() false for it.
      if (g.width_index == 0) {
        if (b[p + 1] || b[p + 2] || b[p + 3]) problem(static_cast<long>(p), "absent code " + std::to_string(c) + " has non-zero info");
        continue;
      }
      // The glyph is stored even with a bad index, so code that looks up its dimensions must test
      // the index against the list.
      if (g.width_index >= m.nw || g.height_index >= m.nh || g.depth_index >= m.nd || g.italic_index >= m.ni)
        problem(static_cast<long>(p), "glyph " + std::to_string(c) + " has an index beyond its list");
      m.glyphs.push_back(g);
    }
  }

  // The boundary program, and every glyph's program, next larger glyph and recipe, name steps,
  // kerns and glyphs that exist.
  void check_references(const Offsets& o) {
    // Runs after read_glyph_infos has finished, because a glyph may name one with a higher code as
    // its next larger glyph or recipe piece.
    const size_t info = o.info, steps = o.steps;
    if (m.nl > 0) {
      // With a single step the two are the same word, which can then name the boundary glyph and
      // start its program.
      const uint32_t first = m.steps[0], last = m.steps[static_cast<size_t>(m.nl - 1)];
      if ((first >> 24) == 255) m.boundary_char = static_cast<int32_t>((first >> 16) & 255);
      if ((last >> 24) == 255) {
        const int32_t start = static_cast<int32_t>(256 * ((last >> 8) & 255) + (last & 255));
        check_program(start, static_cast<long>(4 * (steps + static_cast<size_t>(m.nl - 1))), "boundary program");
      }
    }
    for (const MetricGlyph& g : m.glyphs) {
      const long where = static_cast<long>(4 * (info + static_cast<size_t>(g.code - m.bc)));
      const std::string whose = "glyph " + std::to_string(g.code);
      if (g.tag == 1) check_program(g.remainder, where, whose);
      if (g.tag == 2 && !exists(g.remainder)) problem(where, whose + ": next larger glyph " + std::to_string(g.remainder) + " does not exist");
      if (g.tag == 3) {
        if (g.remainder >= m.ne) {
          problem(where, whose + ": recipe beyond the last one");
        } else {
          const uint32_t r = m.recipes[static_cast<size_t>(g.remainder)];
          for (int k = 0; k < 4; ++k) {
            const int32_t piece = static_cast<int32_t>((r >> (24 - 8 * k)) & 255);
            // The pieces come from the high byte down: top, middle, bottom, repeated. A 0 in the
            // first three means that the piece is not used; the repeated one (k = 3) must exist,
            // even as code 0.
            if ((piece != 0 || k == 3) && !exists(piece))
              problem(where, whose + ": extensible piece " + std::to_string(piece) + " does not exist");
          }
        }
      }
    }
  }

  // Next larger chains must end.
  void check_chains(size_t info) {
    // There are at most 256 codes, so a chain still going on at its 257th glyph has met one twice.
    // A glyph that merely leads into a cycle is reported as well. A missing successor ends the
    // walk, check_references having reported it.
    for (const MetricGlyph& g : m.glyphs) {
      int32_t c = g.code;
      for (int k = 0; k <= 256; ++k) {
        const MetricGlyph* h = m.glyph(c);
        if (!h || h->tag != 2) break;
        c = h->remainder;
        if (k == 256) problem(static_cast<long>(4 * (info + static_cast<size_t>(g.code - m.bc))), "glyph " + std::to_string(g.code) + " starts a cycle of next larger glyphs");
      }
    }
  }

  // `complete` means that all tables were read, not that they are sound: problems may be present
  // with it. When the lengths are bad it stays unset and the tables stay empty.
  void read_all() {
    if (!read_lengths()) return;
    const Offsets o = read_tables();
    read_glyph_infos(o.info);
    check_references(o);
    check_chains(o.info);
    m.complete = true;
  }
};

// Codes 33 to 126 are shown as quoted characters, 65 as "A"; a blank, the double quote itself and
// the rest as numbers, so that the quoting stays unambiguous.
std::string code_name(int32_t c) {
  if (c > 32 && c < 127 && c != '"') return std::string("\"") + static_cast<char>(c) + "\"";
  return std::to_string(c);
}

}  // namespace

// The number is made of parts: 1 keeps the right glyph, 2 keeps the left, and each 4 moves on by
// one glyph afterwards, so 11 = 4 + 4 + 2 + 1 keeps both and skips two.
const char* lig_name(uint32_t op) {
  switch (op) {
    case 0: return "lig";
    case 1: return "lig_keep_right";
    case 2: return "lig_keep_left";
    case 3: return "lig_keep_both";
    case 5: return "lig_keep_right_skip";
    case 6: return "lig_keep_left_skip";
    case 7: return "lig_keep_both_skip";
    case 11: return "lig_keep_both_skip_two";
    default: return "lig?";
  }
}

// The numbers of the steps a program goes through, in order, the stopping step included and a
// redirecting first step left out. A start or redirection outside the steps gives an empty list,
// so damaged programs can be listed too. Needs a completely read file, as nl is taken for the size
// of `steps`.
std::vector<int32_t> program_steps(const MetricFile& m, int32_t start) {
  std::vector<int32_t> out;
  if (start < 0 || start >= m.nl) return out;
  uint32_t s = m.steps[static_cast<size_t>(start)];
  if ((s >> 24) > 128) start = static_cast<int32_t>(256 * ((s >> 8) & 255) + (s & 255));
  for (int32_t k = start; k < m.nl && static_cast<int32_t>(out.size()) < m.nl;) {
    s = m.steps[static_cast<size_t>(k)];
    out.push_back(k);
    if ((s >> 24) >= 128) break;
    k += static_cast<int32_t>(s >> 24) + 1;
  }
  return out;
}

// Finds the step for a pair and puts it into `step`, which is left alone when the result is false.
// BOUNDARY_LEFT takes its program from the last step, and only if that has skip 255; a glyph needs
// tag 1.
bool lig_kern_step(const MetricFile& m, int32_t left, int32_t right, uint32_t& step) {
  int32_t start = -1;
  if (left == BOUNDARY_LEFT) {
    if (m.nl == 0 || (m.steps[static_cast<size_t>(m.nl - 1)] >> 24) != 255) return false;
    const uint32_t last = m.steps[static_cast<size_t>(m.nl - 1)];
    start = static_cast<int32_t>(256 * ((last >> 8) & 255) + (last & 255));
  } else {
    const MetricGlyph* g = m.glyph(left);
    if (!g || g->tag != 1) return false;
    start = g->remainder;
  }
  // The first step that names `right` wins, so the order within a program matters. Steps with skip
  // above 128 hold no pair and are passed over.
  for (int32_t k : program_steps(m, start)) {
    const uint32_t s = m.steps[static_cast<size_t>(k)];
    if ((s >> 24) <= 128 && static_cast<int32_t>((s >> 16) & 255) == right) {
      step = s;
      return true;
    }
  }
  return false;
}

namespace {

// One line of a listed program; empty for a step with skip above 128, whose other bytes are not a
// pair rule.
std::string rule(const MetricFile& m, const std::string& left, uint32_t s) {
  const uint32_t skip = s >> 24, next = (s >> 16) & 255, op = (s >> 8) & 255, rem = s & 255;
  if (skip > 128) return "";
  std::string out = "  " + left + " " + code_name(static_cast<int32_t>(next)) + ": ";
  if (op >= 128) {
    // A kern and the design size are both scaled by 2^20, so their product is scaled by 2^40: a
    // kern of 2^19 at 10pt gives 5 x 2^40, shown as 5pt. It is formed in 64 bits, as 32 would
    // overflow. A kern beyond the list shows as "?".
    const uint32_t kn = 256 * (op - 128) + rem;
    out += "kern " + (kn < m.kerns.size() ? decimal(int64_t{m.kerns[kn]} * m.design_size, 40) + "pt" : std::string("?"));
  } else {
    out += std::string(lig_name(op)) + " " + code_name(static_cast<int32_t>(rem));
  }
  return out + "\n";
}

std::string program_rules(const MetricFile& m, const std::string& left, int32_t start) {
  std::string out;
  for (int32_t k : program_steps(m, start)) out += rule(m, left, m.steps[static_cast<size_t>(k)]);
  return out;
}

}  // namespace

// Damage is not signalled by the return itself: callers look at `problems`, and at `complete`
// before they use the tables.
MetricFile read_metric_file(const Bytes& b) {
  MetricFile m;
  MetricParser{b, m}.read_all();
  return m;
}

std::string list_metric_file(const MetricFile& m) {
  std::string out = "lengths: lf " + std::to_string(m.lf) + " lh " + std::to_string(m.lh) + " bc " +
                    std::to_string(m.bc) + " ec " + std::to_string(m.ec) + " nw " + std::to_string(m.nw) +
                    " nh " + std::to_string(m.nh) + " nd " + std::to_string(m.nd) + " ni " +
                    std::to_string(m.ni) + " nl " + std::to_string(m.nl) + " nk " + std::to_string(m.nk) +
                    " ne " + std::to_string(m.ne) + " np " + std::to_string(m.np) + "\n";
  // Without complete tables the lengths are all there is to show.
  if (!m.complete) return out;
  const int64_t ds = m.design_size;
  auto pt = [&](int32_t v) { return decimal(int64_t{v} * ds, 40) + "pt"; };
  char cs[16];
  std::snprintf(cs, sizeof cs, "%08X", m.check_sum);
  out += "check sum " + std::string(cs) + ", design size " + decimal(ds, 20) + "pt\n";
  // The first 8 bytes are the check sum and design size just printed. The others are listed when
  // not 0 and counted from 1, so index 8 is "header byte 9".
  for (size_t k = 8; k < m.header.size(); ++k)
    if (m.header[k]) out += "header byte " + std::to_string(k + 1) + ": " + std::to_string(m.header[k]) + "\n";
  // Gives 0 for an index beyond its list, so a glyph reported as damaged can still be listed.
  auto at = [](const std::vector<int32_t>& v, int i) { return i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : 0; };
  for (const MetricGlyph& g : m.glyphs) {
    out += "glyph " + code_name(g.code) + ": width " + pt(at(m.widths, g.width_index)) + " height " +
           pt(at(m.heights, g.height_index)) + " depth " + pt(at(m.depths, g.depth_index)) + " italic " +
           pt(at(m.italics, g.italic_index));
    if (g.tag == 1) out += ", lig_kern program at step " + std::to_string(g.remainder);
    if (g.tag == 2) out += ", next_larger " + code_name(g.remainder);
    if (g.tag == 3) out += ", extensible recipe " + std::to_string(g.remainder);
    out += "\n";
    if (g.tag == 1) out += program_rules(m, code_name(g.code), g.remainder);
  }
  if (m.boundary_char >= 0) out += "boundary glyph " + code_name(m.boundary_char) + "\n";
  if (m.nl > 0 && (m.steps[static_cast<size_t>(m.nl - 1)] >> 24) == 255) {
    const uint32_t last = m.steps[static_cast<size_t>(m.nl - 1)];
    out += "boundary program:\n" + program_rules(m, "from_boundary", static_cast<int32_t>(256 * ((last >> 8) & 255) + (last & 255)));
  }
  // The raw steps follow the programs, so that steps which no program reaches are shown as well.
  for (int32_t k = 0; k < m.nl; ++k) {
    const uint32_t s = m.steps[static_cast<size_t>(k)];
    const uint32_t skip = s >> 24, next = (s >> 16) & 255, op = (s >> 8) & 255, rem = s & 255;
    out += "step " + std::to_string(k) + ": ";
    if (skip > 128) {
      out += "skip " + std::to_string(skip) + " next " + code_name(static_cast<int32_t>(next)) +
             ", go to step " + std::to_string(256 * op + rem) + "\n";
      continue;
    }
    out += code_name(static_cast<int32_t>(next)) + " ";
    if (op >= 128) {
      const uint32_t kn = 256 * (op - 128) + rem;
      out += "kern " + (kn < m.kerns.size() ? pt(m.kerns[kn]) : std::string("?"));
    } else {
      out += std::string(lig_name(op)) + " " + code_name(static_cast<int32_t>(rem));
    }
    out += skip == 128 ? ", stop" : skip == 0 ? "" : ", then skip " + std::to_string(skip);
    out += "\n";
  }
  for (size_t k = 0; k < m.recipes.size(); ++k) {
    const uint32_t r = m.recipes[k];
    out += "recipe " + std::to_string(k) + ": top " + code_name(static_cast<int32_t>(r >> 24)) + " middle " +
           code_name(static_cast<int32_t>((r >> 16) & 255)) + " bottom " + code_name(static_cast<int32_t>((r >> 8) & 255)) +
           " repeated " + code_name(static_cast<int32_t>(r & 255)) + "\n";
  }
  // The first parameter is printed as a plain number with 20 fraction bits; the others are
  // multiplied by the design size and shown in points.
  for (size_t k = 0; k < m.params.size(); ++k)
    out += "parameter " + std::to_string(k + 1) + ": " + (k == 0 ? decimal(m.params[k], 20) : pt(m.params[k])) + "\n";
  return out;
}

}  // namespace zvread

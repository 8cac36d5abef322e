// The specimen page of one or more outline fonts of a family. Each font is declared with
// @font-face by its file name (the page lies beside the fonts) and shown in its own section:
// a pangram made of the letters the font has, a waterfall of sizes, every kerned pair set with
// and without kerning, every ligature with and without ligatures, and a grid of every glyph
// with its code. Every sample of text carries the class "ink".
//
// A script on the page measures, once the fonts have loaded, what the browser set: for each
// kerned pair, the pair against its two glyphs set apart, and for each ligature, the pair's
// width against the ligature glyph's advance, both against the widths, kerns and ligatures of
// the metric file (written into the page), at 200 pixels to the em. It writes one line per
// check into <pre id="checks">, each ending in "ok" or "FAILED", and last "done"; and the box of
// every ink element ("box X Y WIDTH HEIGHT", in CSS pixels of the page) into the hidden
// <pre id="boxes">.
#include <algorithm>
#include <cstdio>
#include <set>

#include "outline_font.h"

namespace zvread {

namespace {

constexpr double DIMENSION_ONE = 1048576.0;  // 2^20: one design size (the em) in the metric file

// A string for a script: every character that is not a plain letter or digit escaped.
std::string js_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char ch : text) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ') {
      out += static_cast<char>(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", ch);
      out += buf;
    }
  }
  return out + "\"";
}

std::string utf8(int32_t u) {
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else {  // the codes here stay below 0x800
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// A string for a style sheet, in double quotes: a quote, a backslash and "<" (which could end
// the style element) escaped.
std::string css_string(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out += "\\22 ";
    else if (ch == '\\') out += "\\5c ";
    else if (ch == '<') out += "\\3c ";
    else out += ch;
  }
  return out + "\"";
}

// The text that shows a glyph: its character, or the characters a plain ligature makes it from;
// empty when no text reaches it.
std::string text_of(int32_t code, const std::vector<PairRule>& rules, int depth = 0) {
  const GlyphName n = glyph_name(code, rules);
  if (n.unicode >= 32 && n.unicode != 127) return utf8(n.unicode);
  if (depth > 4) return "";
  for (const PairRule& r : rules)
    if (!r.kern && r.op == 0 && r.result == code && r.left < 256 && r.left != code && r.right != code) {
      const std::string a = text_of(r.left, rules, depth + 1), b = text_of(r.right, rules, depth + 1);
      if (!a.empty() && !b.empty()) return a + b;
    }
  return "";
}

const char* const PANGRAMS[] = {"The quick brown fox jumps over the lazy dog",
                                "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG", "SPHINX OF BLACK QUARTZ, JUDGE MY VOW",
                                "0123456789"};

// The first pangram whose letters the font has all of (a blank always counts as present).
std::string pangram(const std::set<int32_t>& codes) {
  for (const char* p : PANGRAMS) {
    bool all = true;
    for (const char* c = p; *c; ++c)
      if (*c != ' ' && !codes.count(static_cast<unsigned char>(*c))) all = false;
    if (all) return p;
  }
  std::string s;
  for (int32_t c : codes)
    if (c > 32 && c < 127) s += static_cast<char>(c);
  return s;
}

// The measuring script: `family` and `fonts` (each weight's kerned pairs, ligatures and widths
// in ems, from the metric file) come before it on the page.
const char* const MEASURE_SCRIPT = R"JS(const EM = 200;  // pixels to the em while measuring
function width(text, weight, style) {
  const s = document.createElement('span');
  s.style.cssText = 'position: absolute; white-space: pre; font-size: ' + EM + 'px; font-weight: ' + weight + '; '
    + (style || '');
  s.style.fontFamily = JSON.stringify(family);
  s.textContent = text;
  document.body.appendChild(s);
  const w = s.getBoundingClientRect().width;
  s.remove();
  return w;
}
function near(a, b) { return Math.abs(a - b) <= 1; }
function measure() {
  const out = [];
  document.fonts.forEach(f => out.push('font ' + f.family + ' ' + f.weight + ' ' + f.status + ' '
    + (f.status === 'loaded' ? 'ok' : 'FAILED')));
  for (const f of fonts) {
    const wrong = [];
    let count = 0;
    for (const [text, em] of Object.entries(f.widths)) {
      if (text.length !== 1) continue;
      const w = width(text, f.weight, 'font-kerning: none; font-variant-ligatures: none;');
      count += 1;
      if (!near(w, em * EM)) wrong.push(text + ' ' + w.toFixed(2) + ' expected ' + (em * EM).toFixed(2));
    }
    out.push('widths ' + f.weight + ' ' + (count - wrong.length) + ' of ' + count + ' as in the metric file'
      + (wrong.length ? ': ' + wrong.join(', ') + ' FAILED' : ' ok'));
    for (const [a, b, kern] of f.pairs) {
      const together = width(a + b, f.weight), apart = width(a, f.weight) + width(b, f.weight);
      const expected = apart + kern * EM;
      out.push('kern ' + a + b + ' ' + f.weight + ' set ' + together.toFixed(2) + ' apart ' + apart.toFixed(2)
        + ' expected ' + expected.toFixed(2) + ' ' + (together < apart && near(together, expected) ? 'ok' : 'FAILED'));
    }
    for (const [text, em] of f.ligatures) {
      const set = width(text, f.weight), letters = width(text, f.weight, 'font-variant-ligatures: none;');
      out.push('ligature ' + text + ' ' + f.weight + ' set ' + set.toFixed(2) + ' letters ' + letters.toFixed(2)
        + ' expected ' + (em * EM).toFixed(2) + ' ' + (near(set, em * EM) && !near(set, letters) ? 'ok' : 'FAILED'));
    }
  }
  const boxes = [];
  for (const e of document.querySelectorAll('.ink')) {
    const r = e.getBoundingClientRect();
    boxes.push('box ' + [r.left + scrollX, r.top + scrollY, r.width, r.height].map(v => v.toFixed(1)).join(' '));
  }
  out.push('done');
  document.getElementById('boxes').textContent = boxes.join('\n');
  document.getElementById('checks').textContent = out.join('\n');
}
document.fonts.ready.then(measure);
)JS";

std::string weight_css(const OutlineNames& n) { return std::to_string(n.weight_class); }

std::string sample(const std::string& style, const std::string& text, const OutlineNames& n) {
  return "<div class=\"ink sample\" style=\"font-weight: " + weight_css(n) + "; " + style + "\">" + xml_escaped(text) +
         "</div>\n";
}

}  // namespace

std::string specimen_html(const std::vector<SpecimenFont>& fonts) {
  const std::string family = fonts.empty() ? std::string("zvjob") : fonts[0].names.family;
  std::string css, body, expect;
  for (const SpecimenFont& f : fonts) {
    css += "@font-face { font-family: " + css_string(f.names.family) + "; src: url(" + css_string(f.file) +
           ") format(\"opentype\"); font-weight: " + weight_css(f.names) + "; font-style: normal; }\n";
    const std::vector<PairRule> rules = pair_rules(f.metrics);
    std::set<int32_t> codes;
    for (const MetricGlyph& g : f.metrics.glyphs) codes.insert(g.code);
    auto em = [&](int32_t code) { return f.metrics.width_of(code) / DIMENSION_ONE; };
    const std::string text = pangram(codes);
    body += "<section>\n<h2>" + xml_escaped(f.names.family + " " + f.names.style) + " <small>" + xml_escaped(f.file) +
            "</small></h2>\n";
    body += sample("font-size: 56px", text, f.names);
    body += "<h3>Sizes</h3>\n";
    for (int px : {12, 16, 20, 28, 36, 48, 72})
      body += "<div class=\"size\">" + std::to_string(px) + " px</div>" +
              sample("font-size: " + std::to_string(px) + "px; white-space: nowrap; overflow: hidden", text, f.names);
    std::string pairs, ligs, js_pairs, js_ligs;
    for (const PairRule& r : rules) {
      if (r.left >= 256 || !codes.count(r.right)) continue;
      const std::string a = text_of(r.left, rules), b = text_of(r.right, rules);
      if (a.empty() || b.empty()) continue;
      if (r.kern && r.kern_value != 0) {
        pairs += "<span class=\"ink pair\" style=\"font-weight: " + weight_css(f.names) + "\">" + xml_escaped(a + b) +
                 "</span><span class=\"ink pair off\" style=\"font-weight: " + weight_css(f.names) + "\">" +
                 xml_escaped(a + b) + "</span>\n";
        js_pairs += '[';
        js_pairs += js_string(a) + ", " + js_string(b) + ", " + number(r.kern_value / DIMENSION_ONE) + "], ";
      } else if (!r.kern && r.op == 0 && codes.count(r.result)) {
        ligs += "<span class=\"ink pair\" style=\"font-weight: " + weight_css(f.names) + "\">" + xml_escaped(a + b) +
                "</span><span class=\"ink pair noliga\" style=\"font-weight: " + weight_css(f.names) + "\">" +
                xml_escaped(a + b) + "</span>\n";
        js_ligs += "[" + js_string(a + b) + ", " + number(em(r.result)) + "], ";
      }
    }
    if (!pairs.empty())
      body += "<h3>Kerned pairs <small>(each set with its kern, then without)</small></h3>\n<div>" + pairs + "</div>\n";
    if (!ligs.empty())
      body += "<h3>Ligatures <small>(each set as the ligature, then as its letters)</small></h3>\n<div>" + ligs + "</div>\n";
    body += "<h3>Every glyph</h3>\n<div class=\"grid\">\n";
    for (int32_t code : codes) {
      const std::string t = text_of(code, rules);
      if (t.empty()) continue;
      body += "<div class=\"cell\"><div class=\"ink glyph\" style=\"font-weight: " + weight_css(f.names) + "\">" +
              xml_escaped(t) + "</div><div class=\"code\">" + std::to_string(code) + "</div></div>\n";
    }
    body += "</div>\n</section>\n";
    expect += "  {weight: " + weight_css(f.names) + ", pairs: [" + js_pairs + "], ligatures: [" + js_ligs + "], widths: {";
    for (int32_t code : codes) {
      const std::string t = text_of(code, rules);
      if (!t.empty()) expect += js_string(t) + ": " + number(em(code)) + ", ";
    }
    expect += "}},\n";
  }
  const std::string fam = css_string(family);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + xml_escaped(family) +
         " specimen</title>\n<style>\n" + css +
         "body { margin: 24px 32px; background: #fff; color: #111; font-family: sans-serif; }\n"
         "h1 { font-weight: normal; font-size: 22px; } h2 { font-size: 18px; margin: 28px 0 8px; border-top: 1px solid #ccc; "
         "padding-top: 12px; } h3 { font-size: 13px; color: #555; margin: 14px 0 4px; } small { color: #777; font-weight: normal; }\n"
         ".sample, .pair, .glyph { font-family: " + fam + ", monospace; line-height: 1.25; }\n"
         ".size { font-size: 10px; color: #777; }\n"
         ".pair { font-size: 56px; margin-right: 12px; } .pair.off { color: #888; margin-right: 40px; font-kerning: none; "
         "font-feature-settings: \"kern\" 0; }\n"
         ".pair.noliga { color: #888; margin-right: 40px; font-variant-ligatures: none; font-feature-settings: \"liga\" 0; }\n"
         ".grid { display: flex; flex-wrap: wrap; gap: 4px; } .cell { width: 64px; border: 1px solid #ddd; text-align: center; }\n"
         ".glyph { font-size: 40px; } .code { font-size: 10px; color: #777; }\n"
         "#checks { font-size: 11px; color: #666; }\n</style>\n</head>\n<body>\n<h1>" +
         xml_escaped(family) + "</h1>\n" + body + "<h3>Measured by this browser</h3>\n<pre id=\"checks\">measuring</pre>\n<pre id=\"boxes\" hidden></pre>\n"
         "<script>\nconst family = " + js_string(family) + ";\nconst fonts = [\n" + expect + "];\n" +
         MEASURE_SCRIPT +
         "</script>\n</body>\n</html>\n";
}

}  // namespace zvread

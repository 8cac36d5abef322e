// The names a font goes by in the files made from it (BDF today): its family, its weight and
// its slant. A font names itself through its job name, as the demo font's weights do
// (demo_regular, demo_bold): the last words of the job name that name a weight or a slant
// ("bold", "light", "italic", "oblique", ...) give the weight and the slant, the words before
// them the family. Words are separated by '_', '-' or ' ', and each gets a capital first letter:
// demo_bold -> family "Demo", weight "Bold"; my_serif_semibold_italic -> "My Serif",
// "Semibold", slant "I". A job name without such words is the family, of weight "Regular".
// A metric file whose slant parameter is not 0 makes an upright name oblique ("O").
#include <cctype>

#include "zvread.h"

namespace zvread {

namespace {

bool is_weight_word(const std::string& w) {
  static const char* const WEIGHTS[] = {
      "thin",     "hairline", "extralight", "ultralight", "light",     "book",  "regular",
      "normal",   "medium",   "demibold",   "semibold",   "bold",      "extrabold",
      "ultrabold", "heavy",   "black"};
  for (const char* k : WEIGHTS)
    if (w == k) return true;
  return false;
}

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

std::string capitalised(const std::string& word) {
  std::string s = word;
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

}  // namespace

FontNames font_names(const std::string& job, const MetricFile* m) {
  std::vector<std::string> words;
  std::string w;
  for (char ch : job + "_") {
    if (ch == '_' || ch == '-' || ch == ' ') {
      if (!w.empty()) words.push_back(w);
      w.clear();
    } else if (std::isprint(static_cast<unsigned char>(ch))) {
      w += ch;
    }
  }
  FontNames n{std::string(), std::string("Regular"), std::string(1, 'R')};
  if (!words.empty() && (lower(words.back()) == "italic" || lower(words.back()) == "oblique")) {
    n.slant.assign(1, lower(words.back()) == "italic" ? 'I' : 'O');
    words.pop_back();
  }
  if (words.size() > 1 && is_weight_word(lower(words.back()))) {
    n.weight = capitalised(lower(words.back()));
    words.pop_back();
  }
  for (const std::string& word : words) {
    if (!n.family.empty()) n.family += ' ';
    n.family += capitalised(word);
  }
  if (n.family.empty()) n.family.assign("Unnamed");
  if (n.slant == "R" && m && !m->params.empty() && m->params[0] != 0) n.slant.assign(1, 'O');
  return n;
}

}  // namespace zvread

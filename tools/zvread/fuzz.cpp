// The fuzzing entry: every reader and renderer on one input, in memory. A libFuzzer target is
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
//     return zvread::zvread_fuzz_input(d, n); }
// linked with the zvread library and -fsanitize=fuzzer.
#include "outline_font.h"
#include "zvread.h"

#include <sstream>

namespace zvread {

extern "C" int zvread_fuzz_input(const uint8_t* data, size_t size) {
  const Bytes b(data, data + size);
  const GlyphFile g = read_glyph_file(b);
  (void)list_glyph_file(g, true);
  std::vector<uint32_t> rgb;
  int32_t w = 0, h = 0;
  std::string why;
  bool small = g.glyphs.size() <= 64;  // keep one input's work bounded: a small proof sheet
  for (const GlyphRecord& r : g.glyphs)
    small = small && int64_t{r.max_col} - r.min_col < 1024 && int64_t{r.max_row} - r.min_row < 1024;
  if (small) (void)proof_sheet_pixels(g, 1, rgb, w, h, why);
  const MetricFile m = read_metric_file(b);
  (void)list_metric_file(m);
  if (m.complete) (void)set_text(m, "AVA TA fi ffi", 1.0);  // the programs, however damaged, end
  // the lig/kern programs as OpenType's pairs and ligatures, and the specimen page of them
  if (m.complete) (void)specimen_html({SpecimenFont{"fuzz.otf", outline_names(font_names("fuzz", &m)), m}});
  std::ostringstream bdf;
  (void)export_bdf(g, &m, font_names("fuzz", &m), bdf, int64_t{1} << 24);
  int glyphs = 0;
  (void)check_bdf(bdf.str(), glyphs);
  (void)check_bdf(std::string(b.begin(), b.end()), glyphs);
  return 0;
}

}  // namespace zvread

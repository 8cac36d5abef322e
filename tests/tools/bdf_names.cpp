// bdf_names FILE...: how FreeType names each BDF font: one line per file,
//   family|style|WEIGHT_NAME|bold or not|glyph count
// (the WEIGHT_NAME property read through FreeType's BDF interface). Exit status 1 when
// FreeType cannot open a file.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

#include <cstdio>

int main(int argc, char** argv) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return 2;
  int status = 0;
  for (int k = 1; k < argc; ++k) {
    FT_Face face;
    if (FT_New_Face(lib, argv[k], 0, &face) != 0) {
      std::fprintf(stderr, "bdf_names: FreeType cannot open %s\n", argv[k]);
      status = 1;
      continue;
    }
    BDF_PropertyRec weight;
    const bool has_weight = FT_Get_BDF_Property(face, "WEIGHT_NAME", &weight) == 0 &&
                            weight.type == BDF_PROPERTY_TYPE_ATOM && weight.u.atom;
    std::printf("%s|%s|%s|%s|%ld\n", face->family_name ? face->family_name : "(none)",
                face->style_name ? face->style_name : "(none)", has_weight ? weight.u.atom : "(none)",
                (face->style_flags & FT_STYLE_FLAG_BOLD) ? "bold" : "not bold", face->num_glyphs);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return status;
}

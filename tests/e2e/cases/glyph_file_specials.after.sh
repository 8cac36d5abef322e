"$ZVREAD" list glyph_file_specials.gl | sed 's/^preamble: .*/preamble: (date masked)/'

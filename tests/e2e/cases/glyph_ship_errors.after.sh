"$ZVREAD" list --pixels glyph_ship_errors.gl | sed 's/^preamble: .*/preamble: (date masked)/'
"$ZVREAD" list glyph_ship_errors.zfm

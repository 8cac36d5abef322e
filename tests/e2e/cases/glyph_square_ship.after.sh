"$ZVREAD" list --pixels glyph_square_ship.72gl | sed 's/^preamble: .*/preamble: (date masked)/'
"$ZVREAD" list glyph_square_ship.zfm

"$ZVREAD" list --pixels glyph_file_after_fatal.gl | sed 's/^preamble: .*/preamble: (date masked)/'
"$ZVREAD" list glyph_file_after_fatal.zfm | tail -3

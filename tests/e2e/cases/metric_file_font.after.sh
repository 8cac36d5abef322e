"$ZVREAD" list metric_file_font.zfm
"$ZVREAD" list metric_file_font.gl | sed 's/^preamble: .*/preamble: (date masked)/' | grep -c '^glyph '

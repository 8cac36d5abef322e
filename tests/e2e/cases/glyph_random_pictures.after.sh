# Black pixels as "glyph x y" lines: from the reader's pixel listing, and from the traced rows
# (each entry "m" followed by +'s or -'s changes the value from column m on).
"$ZVREAD" list --pixels glyph_random_pictures.gl | awk '
  /^glyph / { g++; split($7, c, "\\."); left = c[1] + 0; next }
  /^  [.*]+  -?[0-9]+$/ { for (i = 1; i <= length($1); i++) if (substr($1, i, 1) == "*") print g, left + i - 1, $2 }
' | sort >reader.txt
awk '
  /as shipped/ { g++; next }
  /^row -?[0-9]+:/ {
    y = substr($2, 1, length($2) - 1); delete ch; n = 0
    for (i = 3; i <= NF; i++) {
      if ($i == "|") continue
      m = $i; sub(/[-+]+$/, "", m); s = substr($i, length(m) + 1)
      w = gsub(/\+/, "+", s) - gsub(/-/, "-", s); ch[m + 0] += w
    }
    v = 0; first = 1
    for (x = -200; x <= 200; x++) { if (x in ch) v += ch[x]; if (v > 0) print g, x, y }
  }
' glyph_random_pictures.log | sort >trace.txt
echo "glyphs read: $(grep -c '^glyph ' <("$ZVREAD" list glyph_random_pictures.gl))"
echo "black pixels: $(wc -l <reader.txt)"
if cmp -s reader.txt trace.txt; then echo "pixels agree"; else echo "pixels differ"; diff reader.txt trace.txt | head; fi
"$ZVREAD" list glyph_random_pictures.gl | tail -1

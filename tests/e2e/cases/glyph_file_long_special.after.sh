# The specials follow the preamble (247, 131, the comment's length k and the comment).
f=glyph_file_long_special.gl
k=$(od -An -tu1 -j2 -N1 "$f" | xargs)
at=$((3 + k))
od -An -tu1 -j$at -N2 "$f" | xargs echo
tail -c +$((at + 3)) "$f" | head -c 255 | tr -d 'abcde' | wc -c
at=$((at + 2 + 255))
od -An -tu1 -j$at -N4 "$f" | xargs echo
tail -c +$((at + 5)) "$f" | head -c 256 | tail -c 2
echo

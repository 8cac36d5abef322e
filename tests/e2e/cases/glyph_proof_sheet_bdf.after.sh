mkdir png && "$ZVREAD" png --scale 3 glyph_proof_sheet_bdf.72gl png && echo "png: status 0"
ls png
# the PNG signature, then the IHDR chunk's width and height (big-endian)
for f in png/glyph_065.png png/proof.png; do od -An -tx1 -N24 "$f" | tr -d '\n'; echo; done
"$ZVREAD" bdf glyph_proof_sheet_bdf.72gl glyph_proof_sheet_bdf.zfm -o font.bdf && echo "bdf: status 0"
cat font.bdf
"$ZVREAD" list font.bdf

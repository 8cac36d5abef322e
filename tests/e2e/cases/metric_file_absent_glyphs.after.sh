"$ZVREAD" list metric_file_absent_glyphs.zfm
# The steps, which begin after 6 + lh 2 + 18 glyph words + nw 2 + nh 1 + nd 1 + ni 1 = 31
# words and one word for the boundary glyph: skip, next, operation, remainder.
od -v -An -tu1 -j128 -N24 -w4 metric_file_absent_glyphs.zfm

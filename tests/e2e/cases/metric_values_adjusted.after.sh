# The height index of each glyph (the high four bits of the second byte of its info word, which
# follow 6 + lh 2 words), then the height list after 6 + 2 + 17 glyph words + nw 2 = 27 words.
od -v -An -tu1 -j32 -N68 -w4 metric_values_adjusted.zfm | awk '{print int($2 / 16)}' | xargs echo
od -v -An -tu4 --endian=big -j108 -N64 metric_values_adjusted.zfm | xargs echo

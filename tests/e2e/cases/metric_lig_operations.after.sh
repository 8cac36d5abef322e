# The twelve lengths (lf lh bc ec nw nh nd ni nl nk ne np), then the nine steps, which begin
# after 6 + lh 2 + 9 glyph words + nw 2 + nh 1 + nd 1 + ni 1 = 22 words: skip next op remainder.
od -v -An -tu2 --endian=big -N24 -w24 metric_lig_operations.zfm
od -v -An -tu1 -j88 -N36 -w4 metric_lig_operations.zfm

"$ZVREAD" list metric_file_without_glyphs.zfm

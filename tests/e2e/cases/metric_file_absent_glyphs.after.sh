"$ZVREAD" list metric_file_absent_glyphs.zfm

"$ZVREAD" list library_checks.zfm | grep -E '^glyph|^  "|^no problems'

"$ZVREAD" list library_argument_errors.300gl | grep -E '^glyph|^no problems'

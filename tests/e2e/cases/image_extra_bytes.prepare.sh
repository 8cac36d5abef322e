# Appends bytes after the closing record, a whole record and a part of one: the loader stops
# at the closing record and must not mind them.
printf 'trailingbytes' >>basefile.bas

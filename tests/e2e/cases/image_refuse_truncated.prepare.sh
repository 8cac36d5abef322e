# Drops the last record of the image (the closing value): the loader must refuse it at the end.
truncate -s -8 basefile.bas

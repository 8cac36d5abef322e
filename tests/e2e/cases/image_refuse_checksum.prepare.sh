# Flips the lowest bit of the image's first byte, which belongs to the build check sum.
b=$(od -An -tu1 -N1 basefile.bas | tr -d ' ')
printf "\\$(printf %03o $((b ^ 1)))" | dd of=basefile.bas bs=1 count=1 conv=notrunc status=none

"$ZVREAD" --help >help.txt; echo "help: status $?"; head -1 help.txt
"$ZVREAD" png zvread_command_line.72gl new/sub >/dev/null; echo "png: status $?"
ls new/sub
touch plain
"$ZVREAD" png zvread_command_line.72gl plain/sub 2>&1; echo "png into a file: status $?"
"$ZVREAD" list missing.72gl 2>&1; echo "missing: status $?"
"$ZVREAD" list new 2>&1; echo "folder: status $?"
"$ZVREAD" bdf zvread_command_line.72gl -o absent/font.bdf 2>&1; echo "bdf: status $?"

"$ZVREAD" list --pixels metric_file_unwritable.gl | sed "s/^preamble: .*/preamble: (date masked)/"

"$ZVREAD" list metric_file_disk_full.gl | tail -1

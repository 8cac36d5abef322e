ln -s /dev/full metric_file_disk_full.zfm

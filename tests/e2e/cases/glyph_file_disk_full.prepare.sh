ln -s /dev/full glyph_file_disk_full.gl

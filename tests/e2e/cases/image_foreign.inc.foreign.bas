This is a text file, not a memory image.

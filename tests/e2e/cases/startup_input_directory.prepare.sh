mkdir -p dd.zv

# Replays the trace lines of a -trap transcript on a screen of W x H pixels (-v W=... -v H=...)
# and prints its ink in the format of screen_pixels: "WxH", then "row: a-b ..." per row with
# ink. BLANKRECTANGLE(l,r,t,b) clears columns l..r-1 of rows t..b-1; PAINTROW(r,b;a0,...,an)
# paints a[k]..a[k+1]-1 in colour b, then 1-b, alternating; everything is clipped to the screen.
/^Calling BLANKRECTANGLE\(/ {
  s = $0; sub(/^Calling BLANKRECTANGLE\(/, "", s); sub(/\).*/, "", s)
  split(s, v, ",")
  for (y = v[3]; y < v[4]; y++) for (x = v[1]; x < v[2]; x++) ink[y, x] = 0
  next
}
/^Calling PAINTROW\(/ {
  s = $0; sub(/^Calling PAINTROW\(/, "", s); sub(/\).*/, "", s)
  split(s, head, ";"); split(head[1], rb, ","); n = split(head[2], a, ",")
  c = rb[2]
  for (k = 1; k < n; k++) {
    for (x = a[k]; x < a[k + 1]; x++) ink[rb[1], x] = c
    c = 1 - c
  }
}
END {
  print W "x" H
  for (y = 0; y < H; y++) {
    line = ""
    for (x = 0; x < W; ) {
      if (!ink[y, x]) { x++; continue }
      e = x; while (e < W && ink[y, e]) e++
      line = line " " x "-" e; x = e
    }
    if (line != "") print y ":" line
  }
}

#!/usr/bin/python3
"""Reads an OpenType font with fontTools and checks it against the metric file it was made from.

Usage: check_font.py FONT METRICFILE

The metric file is read here on its own (not by zvread, which made the font): its glyph codes,
widths, kerns and plain ligatures. The font must have one glyph per code plus .notdef and, when
the metric file has no code 32, a space; a cmap entry for every printable ASCII code (and the
space); every advance width equal to the metric file's within one unit (1000 units to the em,
the em being the design size); every kern of a lig/kern program in GPOS with its value within
one unit; every plain ligature in GSUB, making a glyph of the ligature's width.
Prints one line per check and exits 1 when one fails.
"""
import struct
import sys

from fontTools.ttLib import TTFont

ONE = float(1 << 20)  # a design size in the metric file's dimensions


def read_metrics(path):
    """Codes with their widths in units, and the reachable steps of every lig/kern program."""
    data = open(path, "rb").read()
    lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np = struct.unpack(">12H", data[:24])
    words = lambda at, n: list(struct.unpack(">%di" % n, data[at:at + 4 * n]))
    info_at = 24 + 4 * lh
    widths_at = info_at + 4 * (ec - bc + 1)
    steps_at = widths_at + 4 * (nw + nh + nd + ni)
    kerns_at = steps_at + 4 * nl
    widths = words(widths_at, nw)
    kerns = words(kerns_at, nk)
    steps = [tuple(data[steps_at + 4 * k:steps_at + 4 * k + 4]) for k in range(nl)]
    codes, rules = {}, []
    for c in range(bc, ec + 1):
        wi, _, tag_byte, rem = data[info_at + 4 * (c - bc):info_at + 4 * (c - bc) + 4]
        if wi == 0:
            continue
        codes[c] = widths[wi] * 1000 / ONE
        if tag_byte % 4 != 1:
            continue
        i, seen = rem, set()
        if steps[i][0] > 128:
            i = 256 * steps[i][2] + steps[i][3]
        while i < nl:
            skip, nxt, op, r = steps[i]
            if nxt not in seen:
                seen.add(nxt)
                if op >= 128:
                    rules.append(("kern", c, nxt, kerns[256 * (op - 128) + r] * 1000 / ONE))
                elif op == 0:
                    rules.append(("lig", c, nxt, r))
            if skip >= 128:
                break
            i += skip + 1
    return codes, rules


def subtables(table, kind, extension):
    """The subtables of the lookups of one type, those inside extension lookups too."""
    for lookup in table.table.LookupList.Lookup:
        for st in lookup.SubTable:
            if lookup.LookupType == extension:
                st = st.ExtSubTable
            if st.LookupType == kind:
                yield st


def gpos_kerns(font):
    pairs = {}
    if "GPOS" not in font:
        return pairs
    for st in subtables(font["GPOS"], 2, 9):
        cov = st.Coverage.glyphs
        if st.Format == 1:
            for left, ps in zip(cov, st.PairSet):
                for pv in ps.PairValueRecord:
                    pairs.setdefault((left, pv.SecondGlyph), getattr(pv.Value1, "XAdvance", 0) or 0)
        else:
            c1, c2 = st.ClassDef1.classDefs, st.ClassDef2.classDefs
            rights = font.getGlyphOrder()
            for left in cov:
                row = st.Class1Record[c1.get(left, 0)]
                for right in rights:
                    v = getattr(row.Class2Record[c2.get(right, 0)].Value1, "XAdvance", 0) or 0
                    if v:
                        pairs.setdefault((left, right), v)
    return pairs


def gsub_ligatures(font):
    ligs = {}
    if "GSUB" not in font:
        return ligs
    for st in subtables(font["GSUB"], 4, 7):
        for first, entries in st.ligatures.items():
            for lig in entries:
                ligs.setdefault(tuple([first] + list(lig.Component)), lig.LigGlyph)
    return ligs


def main(font_path, metric_path):
    font = TTFont(font_path)
    codes, rules = read_metrics(metric_path)
    cmap = font.getBestCmap()
    hmtx = font["hmtx"]
    failures = []

    def check(ok, what):
        print(("ok      " if ok else "FAILED  ") + what)
        if not ok:
            failures.append(what)

    expected = len(codes) + 1 + (0 if 32 in codes else 1)
    check(len(font.getGlyphOrder()) == expected,
          "%d glyphs: %d codes, .notdef%s" % (len(font.getGlyphOrder()), len(codes),
                                             "" if 32 in codes else ", space"))
    check(font.getGlyphOrder()[0] == ".notdef", "the first glyph is .notdef")
    printable = [c for c in codes if 32 <= c <= 126] + ([] if 32 in codes else [32])
    missing = [c for c in printable if c not in cmap]
    check(not missing, "cmap has all %d printable ASCII codes%s" % (len(printable), " but %s" % missing if missing else ""))
    name_of = {c: cmap[c] for c in codes if c in cmap}
    ligs = gsub_ligatures(font)
    plain = [(l, r, res) for kind, l, r, res in rules if kind == "lig"]
    for l, r, res in plain:
        glyph = ligs.get((name_of.get(l), name_of.get(r)))
        check(glyph is not None, "GSUB ligature %s %s" % (name_of.get(l, l), name_of.get(r, r)))
        if glyph is not None and res not in name_of:
            name_of[res] = glyph
    wrong = ["%s %d (%.2f)" % (name_of[c], hmtx[name_of[c]][0], w) for c, w in codes.items()
             if c in name_of and abs(hmtx[name_of[c]][0] - w) > 1]
    check(not wrong and len(name_of) == len(codes),
          "advance widths of %d of %d glyphs within one unit%s" % (len(name_of), len(codes),
                                                                   ": " + ", ".join(wrong) if wrong else ""))
    pairs = gpos_kerns(font)
    kerns = [(l, r, v) for kind, l, r, v in rules if kind == "kern" and abs(v) >= 0.5]
    bad = ["%s %s %s (%.2f)" % (name_of.get(l), name_of.get(r), pairs.get((name_of.get(l), name_of.get(r))), v)
           for l, r, v in kerns if abs(pairs.get((name_of.get(l), name_of.get(r)), 0) - v) > 1]
    check(kerns and not bad, "%d kerns in GPOS within one unit%s" % (len(kerns), ": " + ", ".join(bad) if bad else ""))
    print("%s: %d checks failed" % (font_path, len(failures)) if failures else "%s: all checks passed" % font_path)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))

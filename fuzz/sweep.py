#!/usr/bin/python3
"""A hostile sweep: small random programs run one by one by the real interpreter.

Usage: sweep.py ZORVANT COUNT [--seed N] [--timeout S] [--work DIR] [--keep DIR]

Each program draws random paths (straight and curved joins, given directions, curls, tensions
and controls, coordinates from a pixel to the edge of the raster, and paths of thousands of
knots made in loops), with key points rounded or not at random granularities; fills and strokes
them with random pens and weights; asks for turning numbers, points, subpaths, direction times
and intersections; transforms, adds, culls and measures pictures; solves small equations and
cuts strings, inside loops and macros. Each run is a batch run that loads the standard base.
A run still busy after the timeout gets the break key (SIGINT); one that does not stop within
three seconds more is killed and counted as a hang that no poll reaches.

A run is a finding when it is killed (a hang), ends by a signal (a crash), or writes a
sanitizer report (the build of ZORVANT is then one with the sanitizers, and the run exits 99).
An interrupted run is counted but is no finding: the program was merely long. The program of
each finding (and of each long run, as long-SEED) is copied to the keep directory (default
./sweep-findings) with the run's output.
Prints a tally and exits 1 when there is a finding.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys


class Program:
    """The text of one random program, built statement by statement."""

    def __init__(self, rng):
        self.rng = rng
        self.lines = []
        self.paths = 0
        self.pens = 0
        self.pictures = 1
        self.reach = rng.choice([0.45, 0.8, 1.0])  # how far the coordinates of this one go

    def say(self, text):
        self.lines.append(text)

    # ---- numbers and points ------------------------------------------------------------------

    def coordinate(self):
        r = self.rng.random() * self.reach
        if r < 0.45:
            return round(self.rng.uniform(-60, 60), self.rng.choice([0, 1, 4]))
        if r < 0.8:
            return round(self.rng.uniform(-400, 400), self.rng.choice([0, 2]))
        if r < 0.95:
            return round(self.rng.uniform(-4095, 4095), self.rng.choice([0, 3]))
        return self.rng.choice([4095, -4095, 2047, -2047, "2*4095", "-2*4095", 0.5, -0.5, 0])

    def point(self):
        return "(%s,%s)" % (self.coordinate(), self.coordinate())

    def direction(self):
        choices = ["{%s}" % self.point(), "{curl %s}" % self.rng.choice([0, 1, 2, 0.5, 10]),
                   "{heading %d}" % self.rng.randint(-360, 360), "{east}", "{north}", "{west}"]
        return self.rng.choice(choices)

    def join(self):
        r = self.rng.random()
        if r < 0.4:
            return ".."
        if r < 0.6:
            return "--"
        if r < 0.7:
            return " tense_to "
        if r < 0.8:
            t = self.rng.choice(["1", "2", "0.8", "at_least 1", "4000", "0.75 and 3"])
            return "..tension %s.." % t
        return "..controls %s and %s.." % (self.point(), self.point())

    def path_text(self, cyclic=None):
        if cyclic is None:
            cyclic = self.rng.random() < 0.85
        n = self.rng.randint(1, 6)
        text = self.point()
        for k in range(n + cyclic):
            join = self.join()
            if join != "--" and "controls" not in join:  # a straight join gives its own curls
                if self.rng.random() < 0.2:
                    join = self.direction() + join
                if self.rng.random() < 0.2:
                    join += self.direction()
            text += join + (self.point() if k < n else "cycle")
        return text

    # ---- statements ------------------------------------------------------------------------

    def rounding(self):
        self.say("round_key_points := %d;" % self.rng.choice([0, 1, 1, 2, 2, 3, -1]))
        if self.rng.random() < 0.5:
            self.say("granularity := %s;" % self.rng.choice([0, 1, 2, 3, 0.5, 7, 100, 30000]))

    def new_path(self):
        self.paths += 1
        self.say("p%d := %s;" % (self.paths, self.path_text()))

    def long_path(self):
        """A path of hundreds or thousands of knots, made in a loop: round and round a circle, or
        zigzag across a band, with the join and the sizes drawn once."""
        self.paths += 1
        # untraced: every step of the loop would trace the whole path (gigabytes in seconds)
        self.say("trace_choices := 0; trace_edges := 0; trace_octants := 0;")
        n = self.rng.choice([100, 500, 2000, 4000])
        r = self.rng.choice([3, 10, 200, 2000])
        turn = self.rng.choice([4, 8, 90])  # knots per turn
        join = self.rng.choice(["..", "--", "..tension 3.."])
        if self.rng.random() < 0.5:
            knot = "(%d * cos_deg(360 / %d * (j - %d * floor(j / %d))), " \
                   "%d * sin_deg(360 / %d * (j - %d * floor(j / %d))))" % (
                       r, turn, turn, turn, r, turn, turn, turn)
        else:
            knot = "(j / %d * %d, if odd j: %d else: 0 endif)" % (n, r, self.rng.choice([1, 9]))
        end = join + "cycle" if self.rng.random() < 0.6 else ""
        p = "p%d" % self.paths
        self.say("%s := (%d, 0); for j = 1 step 1 until %d: %s := %s %s %s; endfor %s := %s%s;"
                 % (p, r, n, p, p, join, knot, p, p, end))
        if self.rng.random() < 0.5:
            self.paths += 1
            self.say("p%d := p%d %s;" % (self.paths, self.paths - 1, self.rng.choice(
                ["scaled 1.01", "shifted (0.01, 0)", "rotated 1", "scaled 1.2 shifted (0.1, 0)",
                 "rotated 180"])))

    def a_path(self, cyclic=None):
        if self.paths == 0 or self.rng.random() < 0.3:
            return "(%s)" % self.path_text(cyclic)
        return "p%d" % self.rng.randint(1, self.paths)

    def new_pen(self):
        self.pens += 1
        r = self.rng.random()
        if r < 0.4:
            pen = "circle_pen scaled %s" % self.rng.choice([0, 0.5, 1, 2.3, 7, 30, 300])
        elif r < 0.6:
            pen = "circle_pen x_scaled %s y_scaled %s rotated %d" % (
                self.rng.choice([1, 4, 0.2, 12]), self.rng.choice([1, 0.3, 3, 40]),
                self.rng.randint(0, 180))
        elif r < 0.9:
            pen = "to_pen (%s)" % self.path_text(cyclic=True)
        else:
            pen = self.rng.choice(["empty_pen", "to_pen (0,0)",
                                   "to_pen ((0,0)--(3,1)--cycle) slanted 2"])
        self.say("n%d := %s;" % (self.pens, pen))

    def a_picture(self):
        return "q%d" % self.rng.randint(1, self.pictures)

    def add_to(self):
        target = self.a_picture()
        kind = self.rng.random()
        option = ""
        if self.pens and self.rng.random() < 0.5:
            option += " with_pen n%d" % self.rng.randint(1, self.pens)
        if self.rng.random() < 0.3:
            option += " with_weight %d" % self.rng.choice([1, -1, 2, -3, 3])
        if kind < 0.5:
            self.say("add_to %s contour %s%s;" % (target, self.a_path(True), option))
        elif kind < 0.85:
            self.say("add_to %s stroke %s%s;" % (target, self.a_path(), option))
        else:
            self.say("add_to %s also %s;" % (target, self.a_picture()))

    def picture_op(self):
        q = self.a_picture()
        ops = ["%s := %s rotated %d;" % (q, q, self.rng.choice([90, 180, 270, -90])),
               "%s := %s shifted %s;" % (q, q, self.point()),
               "%s := %s x_scaled %d;" % (q, q, self.rng.choice([-1, 2, 3, -2])),
               "%s := %s y_scaled %d;" % (q, q, self.rng.choice([-1, 2, 5])),
               "%s := %s + %s;" % (q, q, self.a_picture()),
               "%s := %s - %s;" % (q, q, self.a_picture()),
               "%s := -%s;" % (q, q),
               "cull %s keeping (1, 4095);" % q,
               "cull %s dropping (-1, 1) with_weight 2;" % q,
               "show total_weight %s;" % q]
        if self.pictures < 4 and self.rng.random() < 0.3:
            self.pictures += 1
            self.say("q%d := empty_picture;" % self.pictures)
        self.say(self.rng.choice(ops))

    def query(self):
        p = self.a_path()
        t = self.rng.choice([0, 0.5, 1, 2.7, -1, 10])
        queries = ["show turning_number %s;" % p,
                   "show point %s of %s;" % (t, p),
                   "show subpath (%s, %s) of %s;" % (t, self.rng.choice([0, 3, 1.5]), p),
                   "show direction_time %s of %s;" % (self.point(), p),
                   "show %s intersection_times %s;" % (p, self.a_path()),
                   "show length %s;" % p,
                   "show reverse %s;" % p]
        if self.pens:
            n = self.rng.randint(1, self.pens)
            queries.append("show pen_offset %s of n%d;" % (self.point(), n))
            queries.append("show to_path n%d;" % n)
        self.say(self.rng.choice(queries))

    def equations_and_strings(self):
        """Linear equations among fresh unknowns, a transform fixed by three points and used on
        a path, and strings cut and joined."""
        a, b = self.rng.randint(1, 9), self.rng.randint(1, 9)
        c = self.rng.choice([0, 1, 4095, 0.0001, -7])
        choices = [
            "numeric u[]; u1 + %d u2 = %s; u2 - u3 = %d; u3 = %s u1; show u1, u2, u3;" % (
                a, c, b, self.rng.choice([1, -1, 0.5, 4000])),
            "transform t; %s transformed t = %s; %s transformed t = %s; %s transformed t = %s;"
            " show %s transformed t;" % (self.point(), self.point(), self.point(),
                                         self.point(), self.point(), self.point(),
                                         self.a_path()),
            "string s; s := \"%s\"; s := s & s & decimal %s; show substring (%d, %d) of s,"
            " length s;" % ("ab" * self.rng.randint(0, 40), c, self.rng.randint(-3, 9),
                            self.rng.randint(-3, 200)),
            "show %s scaled %s rotated %d slanted %s;" % (
                self.a_path(), self.rng.choice([0, 1, -2, 4095]), self.rng.randint(-720, 720),
                self.rng.choice([0, 1, -3])),
        ]
        self.say(self.rng.choice(choices))

    def internals(self):
        name = self.rng.choice(["check_turning", "fill_in", "smooth_edges", "trace_octants",
                                "trace_edges", "trace_choices", "trace_pens"])
        value = self.rng.choice([0, 1, 2, -1, 0.5])
        if name.startswith("trace") and self.rng.random() < 0.7:
            value = 0
        self.say("%s := %s;" % (name, value))

    def statement(self, depth=0):
        # each kind of statement up to its share of the unit interval; loops and macros nest
        # two deep at most, a shipped glyph takes the rest
        kinds = [(0.1, self.rounding), (0.17, self.new_path), (0.2, self.long_path),
                 (0.27, self.new_pen),
                 (0.5, self.add_to), (0.62, self.picture_op), (0.78, self.query),
                 (0.81, self.internals), (0.83, self.equations_and_strings)]
        if depth < 2:
            kinds += [(0.9, lambda: self.loop(depth)), (0.95, lambda: self.macro(depth))]
        r = self.rng.random()
        next((make for share, make in kinds if r < share), self.glyph)()

    def loop(self, depth):
        n = self.rng.choice([2, 3, 5, 20])
        if self.rng.random() < 0.7:
            i = "i_" + "abc"[depth]  # a loop variable is one symbolic token: no digits
            self.say("for %s = 1 step 1 until %d:" % (i, n))
            self.say("  add_to %s contour (%s) shifted (%s, -%s) rotated (7%s);" %
                     ((self.a_picture(), self.path_text(cyclic=True)) + (i,) * 3))
            self.statement(depth + 1)
            self.say("endfor")
        else:
            k = "k_" + "abc"[depth]
            self.say("%s := 0; forever: %s := %s + 1; exit_if %s > %d;" % ((k,) * 4 + (n,)))
            self.statement(depth + 1)
            self.say("endfor")

    def macro(self, depth):
        self.say("macro blob(expr a, b) = add_to %s contour a..b..(%s)..cycle" %
                 (self.a_picture(), self.point()))
        if self.pens and self.rng.random() < 0.5:
            self.say("  with_pen n%d" % self.rng.randint(1, self.pens))
        self.say("endmacro;")
        for _ in range(self.rng.randint(1, 3)):
            self.say("blob(%s, %s);" % (self.point(), self.point()))
        self.statement(depth + 1)

    def glyph(self):
        self.say("glyph_code := %d; glyph_width := %s; ship %s;" %
                 (self.rng.randint(0, 300), self.rng.choice([1, 10, 0, -5]), self.a_picture()))


def make_program(seed):
    rng = random.Random(seed)
    program = Program(rng)
    program.say("%% sweep program, seed %d" % seed)
    program.say("h_pixels_per_pt := 1; make_metrics := %d;" % rng.choice([0, 1]))
    program.say("picture q[]; path p[]; pen n[]; q1 := empty_picture;")
    program.rounding()
    if rng.random() < 0.3:
        # a probe of key-point rounding: far-reaching cycles measured and filled while rounded
        program.reach = 1.0
        program.say("round_key_points := %d;" % rng.choice([1, 2]))
        for _ in range(rng.randint(4, 12)):
            if rng.random() < 0.2:
                program.rounding()
            kind = rng.choice(["show turning_number", "add_to q1 contour"])
            program.say("%s (%s);" % (kind, program.path_text(cyclic=True)))
    for _ in range(rng.randint(3, 14)):
        program.statement()
    program.say("end")
    return "\n".join(program.lines) + "\n"


def run_one(binary, work, text, timeout):
    """Runs one program; returns (verdict, output)."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with open(os.path.join(work, "job.zv"), "w") as f:
        f.write(text)
    env = {k: v for k, v in os.environ.items()
           if k not in ("ZVOPT", "BZVBAS", "DIZORIV", "DISPLAY", "ZVSCREEN")}
    env.setdefault("ASAN_OPTIONS", "abort_on_error=0:detect_leaks=1:exitcode=99")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1:exitcode=99")
    proc = subprocess.Popen([binary, "-b", "job"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    verdict = None
    try:
        output, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGINT)
        try:
            output, _ = proc.communicate(timeout=3)
            verdict = "interrupted"
        except subprocess.TimeoutExpired:
            proc.kill()
            output, _ = proc.communicate()
            verdict = "hang"
    text = output.decode("latin-1")
    if verdict is None:
        if proc.returncode < 0:
            verdict = "crash"
        elif proc.returncode == 99 or "runtime error:" in text or "Sanitizer" in text:
            verdict = "sanitizer"
        else:
            verdict = "status %d" % proc.returncode
    elif verdict == "interrupted" and ("runtime error:" in text or "Sanitizer" in text):
        verdict = "sanitizer"
    return verdict, text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("binary")
    parser.add_argument("count", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=5)
    parser.add_argument("--work", default="/tmp/zv_sweep_%d" % os.getpid())
    parser.add_argument("--keep", default="sweep-findings")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    tally = {}
    findings = 0
    for seed in range(args.seed, args.seed + args.count):
        text = make_program(seed)
        verdict, output = run_one(binary, args.work, text, args.timeout)
        tally[verdict] = tally.get(verdict, 0) + 1
        if verdict in ("hang", "crash", "sanitizer", "interrupted"):
            kind = "long" if verdict == "interrupted" else verdict
            os.makedirs(args.keep, exist_ok=True)
            base = os.path.join(args.keep, "%s-%d" % (kind, seed))
            with open(base + ".zv", "w") as f:
                f.write(text)
            with open(base + ".out", "w") as f:
                f.write(output)
            if verdict != "interrupted":
                findings += 1
                print("%s: seed %d (%s.zv)" % (verdict, seed, base), flush=True)
    shutil.rmtree(args.work, ignore_errors=True)
    for verdict in sorted(tally):
        print("%-12s %d" % (verdict, tally[verdict]))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())

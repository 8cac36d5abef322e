// A clock that stands still, for the output check (same_outputs.sh): loaded with LD_PRELOAD
// into the interpreter, it answers every time() with one fixed instant, so that the dates in
// transcripts, glyph files and memory images and the random seed drawn from the clock are the
// same in every run. Nothing else of the program changes. (No system header: the C library
// declares time() as not throwing, which this definition would have to repeat in C++ terms;
// time_t is a long on the Linux targets this runs on.)
extern "C" long time(long* t);

extern "C" long time(long* t) {
  const long fixed = 1800000000;  // 2027-01-15 08:00 UTC
  if (t) *t = fixed;
  return fixed;
}

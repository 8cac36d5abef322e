#include "arith/elementary.h"

#include "pool_strings.h"
#include "text/printer.h"

namespace zv {

ArithState g_arith;

void init_arith() { seed_random_pool(0); }  // sets random_pool and random_index

namespace {

constexpr int32_t P28 = 268435456;   // 2^28
constexpr int32_t P29 = 536870912;   // 2^29
constexpr int32_t P30 = 1073741824;  // 2^30

// "<what> <x> has been replaced by 0." with the help lines that fit the operation.
void report_replaced_by_zero(StrNum what, Fix16 x, StrNum first_help) {
  start_error_message(what);
  emit_fix16(x);
  emit_string(S_ARITH_REPLACED_BY_ZERO);
  set_help({first_help, S_ARITH_HELP_ZERO_USED});
  report_error();
}

void report_hypot_diff(uint32_t a, uint32_t b) {  // both at most FIX_MAX
  start_error_message(S_ARITH_HYPOT_DIFF_NEGATIVE);
  emit_fix16(static_cast<Fix16>(a));
  emit_string(S_ARITH_HYPOT_DIFF_OPERATOR);
  emit_fix16(static_cast<Fix16>(b));
  emit_string(S_ARITH_REPLACED_BY_ZERO);
  set_help({S_ARITH_HELP_NO_REAL_ROOT, S_ARITH_HELP_ZERO_USED});
  report_error();
}

void refill_random() {
  Frac28* pool = g_arith.random_pool;
  for (int k = 0; k < 24; ++k) {
    int32_t x = pool[k] - pool[k + 31];
    if (x < 0) x += P28;
    pool[k] = x;
  }
  for (int k = 24; k < RANDOM_POOL_SIZE; ++k) {
    int32_t x = pool[k] - pool[k - 24];
    if (x < 0) x += P28;
    pool[k] = x;
  }
  g_arith.random_index = RANDOM_POOL_SIZE - 1;
}

Frac28 next_random() {
  if (g_arith.random_index == 0)
    refill_random();
  else
    --g_arith.random_index;
  return g_arith.random_pool[g_arith.random_index];
}

}  // namespace

// ---- roots -----------------------------------------------------------------------------------
//
// square_root works on the Fix16 x as the integer X = x * 2^16 whose integer square root (to
// nearest) is the answer. x is normalised into [2^29, 2^31) by steps of 4, counting in k the
// pairs of result bits still to produce (23 less one per step). Each round brings in the next
// two bits of x (from the top, via x := 2x with a carry out at 2^30) into the remainder y and
// keeps q = 2 * (result so far) + 2, so that the test "y > q" asks whether the next result bit
// is 1; a non-positive y undoes the last step. The remainder stays below 2q, and q stays below
// 2^25, so all of it fits 32 bits. The final q div 2 is the result, rounded to nearest.
Fix16 square_root(Fix16 x) {
  if (x <= 0) {
    if (x < 0) report_replaced_by_zero(S_ARITH_SQRT_NEGATIVE, x, S_ARITH_HELP_NO_REAL_ROOT);
    return 0;
  }
  int32_t k = 23, q = 2, y;
  while (x < P29) {
    --k;
    x *= 4;
  }
  if (x < P30) {
    y = 0;
  } else {
    x -= P30;
    y = 1;
  }
  do {
    x *= 2;
    y *= 2;
    if (x >= P30) {
      x -= P30;
      ++y;
    }
    x *= 2;
    y = 2 * y - q;
    q *= 2;
    if (x >= P30) {
      x -= P30;
      ++y;
    }
    if (y > q) {
      y -= q;
      q += 2;
    } else if (y <= 0) {
      q -= 2;
      y += q;
    }
    --k;
  } while (k != 0);
  return q / 2;
}

// The Pythagorean sum and difference scale the pair (a, b) toward (sqrt(a^2 +- b^2), 0) by an
// iteration that cubes the ratio (b/a)^2 each time: with r = (b/a)^2, replace a by
// a (1 + 2 r / (4 +- r)) and b by b r / (4 +- r) (the frac_div by 2^30 +- r is the division by
// 4 +- r in Frac28). Three or four rounds bring r to 0 for 32-bit operands. The operands are
// scaled down first so that a + a and the growing a stay below 2^31.
int32_t hypot_sum(int32_t a_in, int32_t b_in) {
  uint32_t ma = magnitude(a_in), mb = magnitude(b_in);
  if (ma < mb) {
    const uint32_t t = ma;
    ma = mb;
    mb = t;
  }
  if (ma == 0) return 0;
  bool big = false;
  if (ma >= static_cast<uint32_t>(P29)) {
    ma /= 4;
    mb /= 4;
    big = true;
  }
  int32_t a = static_cast<int32_t>(ma), b = static_cast<int32_t>(mb);
  for (;;) {
    int32_t r = frac_div(b, a);
    r = frac_mul(r, r);
    if (r == 0) break;
    r = frac_div(r, P30 + r);
    a += frac_mul(a + a, r);
    b = frac_mul(b, r);
  }
  if (big) {
    if (a < P29) {
      a *= 4;
    } else {
      note_arith_overflow();
      a = FIX_MAX;
    }
  }
  return a;
}

// The difference iteration shrinks a toward sqrt(a^2 - b^2) and b faster. When b/a rounds to
// exactly 1 (b within about a / 2^29 of a) a round only divides both by about 3, and the result
// can miss by up to half its value. a could reach 0 only from a = b, which entry excludes
// except through the halving of large operands; those pairs (all of them) were run when this
// was written and never got there. The test of a keeps a zero divisor out of frac_div anyway.
int32_t hypot_diff(int32_t a_in, int32_t b_in) {
  // An operand of -2^31 counts as -FIX_MAX here: a magnitude of 2^31 would make a + a overflow.
  const uint32_t ma0 = magnitude(a_in), mb0 = magnitude(b_in), top = FIX_MAX;
  uint32_t ma = ma0 > top ? top : ma0, mb = mb0 > top ? top : mb0;
  if (ma <= mb) {
    if (ma < mb) report_hypot_diff(ma, mb);
    return 0;
  }
  bool big = false;
  if (ma >= static_cast<uint32_t>(P30)) {
    ma /= 2;
    mb /= 2;
    big = true;
  }
  int32_t a = static_cast<int32_t>(ma), b = static_cast<int32_t>(mb);
  for (;;) {
    if (a == 0) break;
    int32_t r = frac_div(b, a);
    r = frac_mul(r, r);
    if (r == 0) break;
    r = frac_div(r, P30 - r);
    a -= frac_mul(a + a, r);
    b = frac_mul(b, r);
  }
  if (big) a *= 2;
  return a;
}

// ---- logarithm and exponential --------------------------------------------------------------
//
// fix_log keeps y = 2^27 ln(X) for X = x / 2^30 normalised into [1, 2] times a power of two, in
// 2^-3 units so that the final div 8 truncates three guard bits. y starts at 2^27 * 31 ln 2
// (plus a correction z that tracks the rounding of the per-doubling constant 93032639 =
// 2^27 ln 2 rounded); each doubling of x subtracts ln 2. Then x is divided down to 1 by factors
// (1 - 2^-k), k increasing: subtracting z ~ x / 2^k multiplies x by about (1 - 2^-k), and y
// gains -2^27 ln(1 - 2^-k) = LOG_TERMS[k]. z is taken one above (x - 1) / 2^k and halved, with
// k raised, while it would bring x below 1. The loop ends within 4 units of 2^30; k never
// passes 28 (checked by running every positive x when this was written).
Fix16 fix_log(Fix16 x) {
  if (x <= 0) {
    report_replaced_by_zero(S_ARITH_LOG_NONPOSITIVE, x, S_ARITH_HELP_LOG_DOMAIN);
    return 0;
  }
  int32_t y = 1302456860, z = 6581195;
  while (x < P30) {
    x *= 2;
    y -= 93032639;
    z -= 48782;
  }
  y += z / 65536;
  int k = 2;
  while (x > P30 + 4) {
    z = (x - 1) / POW2[k] + 1;
    while (x < P30 + z) {
      z = (z + 1) / 2;
      ++k;
    }
    y += LOG_TERMS[k];
    x -= z;
  }
  return y / 8;
}

// fix_exp is the same table run backwards: the exponent z (in 2^-27 units of the natural
// exponent, hence the factor 8) is spent on factors (1 - 2^-k), each applied to y as
// y - y / 2^k with a rounding correction. Negative exponents start from y = 2^20 (1.0 with four
// guard bits) and spend -8x. Positive ones start from y = FIX_MAX and spend the distance down
// from the exponent that gives FIX_MAX: 127919879 = 2^24 * 11 ln 2 for results up to 2048,
// where FIX_MAX stands for 2048 with four guard bits, and 174436200 = 2^24 * 15 ln 2 above,
// where FIX_MAX stands for 32768 in Fix16 itself. The guard bits are removed by (y + 8) div 16,
// rounding to nearest; y + 8 cannot overflow since z >= 5 in that branch.
Fix16 fix_exp(Fix16 x) {
  if (x > 174436200) {
    note_arith_overflow();
    return FIX_MAX;
  }
  if (x < -197694359) return 0;
  int32_t y, z;
  if (x <= 0) {
    z = -8 * x;
    y = 1048576;
  } else {
    y = FIX_MAX;
    z = x <= 127919879 ? 1023359037 - 8 * x : 8 * (174436200 - x);
  }
  for (int k = 1; z > 0; ++k) {
    while (z >= LOG_TERMS[k]) {
      z -= LOG_TERMS[k];
      y = y - 1 - (y - POW2[k - 1]) / POW2[k];
    }
  }
  return x <= 127919879 ? (y + 8) / 16 : y;
}

// ---- angles ----------------------------------------------------------------------------------
//
// vector_angle folds (x, y) into the first octant (0 <= y <= x), remembering the octant, and
// measures the angle there by rotating (x, y) clockwise by arctan 2^-k, k = 1..26, whenever
// that keeps y positive, summing the table entries of the rotations made. y is kept doubled
// once per step (so y holds y * 2^k) which spares the shifts of y; the x update then divides by
// 2^(2k). After k = 15 the change to x is below one unit and only y is updated. x is first
// scaled into [2^28, 2^29) so that the doubled y and the growing x (by at most 1.65) fit 32
// bits. The folded angle z is then mapped back by the octant. For x < 0 with y < 0 negligible
// the result is -180 degrees, not +180.
Angle20 vector_angle(int32_t x_in, int32_t y_in) {
  int octant = 1;
  uint32_t mx = magnitude(x_in), my = magnitude(y_in);
  if (x_in < 0) octant = 2;
  if (y_in < 0) octant += 2;
  if (mx < my) {
    const uint32_t t = mx;
    mx = my;
    my = t;
    octant += 4;
  }
  if (mx == 0) {
    start_error_message(S_ARITH_ANGLE_ZERO_VECTOR);
    set_help({S_ARITH_HELP_ANGLE_ZERO, S_ARITH_HELP_ZERO_USED});
    report_error();
    return 0;
  }
  while (mx >= static_cast<uint32_t>(P29)) {
    mx /= 2;
    my /= 2;
  }
  int32_t x = static_cast<int32_t>(mx), y = static_cast<int32_t>(my), z = 0;
  if (y > 0) {
    while (x < P28) {
      x *= 2;
      y *= 2;
    }
    int k = 0;
    do {
      y *= 2;
      ++k;
      if (y > x) {
        z += ATAN_TERMS[k];
        const int32_t t = x;
        x += y / POW2[2 * k];
        y -= t;
      }
    } while (k != 15);
    do {
      y *= 2;
      ++k;
      if (y > x) {
        z += ATAN_TERMS[k];
        y -= x;
      }
    } while (k != 26);
  }
  switch (octant) {
    case 1: return z;
    case 2: return ANGLE_180 - z;
    case 3: return -z;
    case 4: return z - ANGLE_180;
    case 5: return ANGLE_90 - z;
    case 6: return z + ANGLE_90;
    case 7: return z - ANGLE_90;
    default: return -ANGLE_90 - z;  // octant 8
  }
}

// sin_cos reduces z to an octant q and an angle below 45 degrees, rotates (1, 1) (at 45
// degrees) clockwise by the greedy sum of table angles that makes up 45 - z or z, moves the
// result into octant q, and normalises by the length, which removes the rotation gain (about
// 1.647) and the rounding drift. The reduction into [0, 360) is done in 64 bits: the offset
// 360 * ceil(-z / 360) exceeds 32 bits for z below about -1688 degrees. The greedy loop is
// bounded by the table; every z in [0, 45] degrees is used up by k = 26 (checked over all of
// them when this was written), so the bound only guards the table.
SinCos sin_cos(Angle20 z_in) {
  int64_t zz = z_in;
  if (zz < 0) zz += int64_t{ANGLE_360} * ((ANGLE_360 - 1 - zz) / ANGLE_360);
  int32_t z = static_cast<int32_t>(zz % ANGLE_360);
  const int32_t q = z / ANGLE_45;
  z %= ANGLE_45;
  int32_t x = P28, y = P28;
  if (q % 2 == 0) z = ANGLE_45 - z;
  for (int k = 1; z > 0 && k <= 26; ++k) {
    if (z >= ATAN_TERMS[k]) {
      z -= ATAN_TERMS[k];
      const int32_t t = x;
      x += y / POW2[k];
      y -= t / POW2[k];
    }
  }
  if (y < 0) y = 0;
  int32_t t;
  switch (q) {
    case 0: break;
    case 1: t = x; x = y; y = t; break;
    case 2: t = x; x = -y; y = t; break;
    case 3: x = -x; break;
    case 4: x = -x; y = -y; break;
    case 5: t = x; x = -y; y = -t; break;
    case 6: t = x; x = y; y = -t; break;
    default: y = -y; break;  // q = 7
  }
  const int32_t r = hypot_sum(x, y);
  return SinCos{frac_div(x, r), frac_div(y, r)};
}

// ---- random numbers --------------------------------------------------------------------------
//
// A subtractive lagged-Fibonacci generator, x[n] = x[n-55] - x[n-24] mod 2^28, run on the pool
// in place 55 values at a time. Seeding spreads a Fibonacci-like sequence from the seed over
// the pool in the order 0, 21, 42, 8, ... (21 i mod 55) and stirs it three times.
void seed_random_pool(int32_t seed) {
  uint32_t uj = magnitude(seed);
  while (uj >= static_cast<uint32_t>(P28)) uj /= 2;
  int32_t j = static_cast<int32_t>(uj), k = 1;
  for (int i = 0; i < RANDOM_POOL_SIZE; ++i) {
    const int32_t jj = k;
    k = j - k;
    j = jj;
    if (k < 0) k += P28;
    g_arith.random_pool[(21 * i) % RANDOM_POOL_SIZE] = j;
  }
  refill_random();
  refill_random();
  refill_random();
}

Fix16 uniform_deviate(Fix16 x) {
  const Frac28 u = next_random();
  const uint32_t y = magnitude(frac_mul(x, u));  // frac_mul rounds magnitudes, so this is |x| u
  if (y == magnitude(x)) return 0;
  const int32_t m = static_cast<int32_t>(y);
  return x > 0 ? m : -m;
}

// Ratio of uniforms: v in (-sqrt(8/e)/2, sqrt(8/e)/2) (112429 = sqrt(8/e) in Fix16) and u in
// [0, 1); the ratio v / u is accepted when x^2 <= -4 ln u. l = -2^24 ln u, since fix_log reads
// the Frac28 u as a Fix16 (2^12 too large) and 139548960 is 2^24 * 12 ln 2.
Fix16 normal_deviate() {
  Fix16 x;
  int32_t l;
  do {
    Frac28 u;
    do {
      x = frac_mul(112429, next_random() - FRAC_HALF);
      u = next_random();
    } while (static_cast<int32_t>(magnitude(x)) >= u);
    x = frac_div(x, u);
    l = 139548960 - fix_log(u);
  } while (compare_products(1024, l, x, x) < 0);
  return x;
}

}  // namespace zv

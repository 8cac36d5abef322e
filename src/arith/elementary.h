// Elementary functions on the fixed-point scales: square root, Pythagorean sum and difference,
// logarithm and exponential, the angle of a vector, sine and cosine, and the random generator.
// Owns ArithState (the generator's pool). Called by the operations, the statements and the
// geometry; relies on fixed_point.h for the primitives and on error_report.h and printer.h for
// the four domain errors, each of which returns 0 after its report.
#pragma once
#include <cstdint>

#include "arith/fixed_point.h"

namespace zv {

constexpr int RANDOM_POOL_SIZE = 55;  // lagged-Fibonacci generator state

struct ArithState {
  Frac28 random_pool[RANDOM_POOL_SIZE];  // each in [0, 2^28)
  int32_t random_index;                  // 0..54; current value is random_pool[random_index]
};
extern ArithState g_arith;

// Seeds the generator with 0 (the start-up reseeds it from the clock).
void init_arith();

// ---- tables ----------------------------------------------------------------------------------
// POW2[k] = 2^k.
inline constexpr int32_t POW2[31] = {
    1,        2,        4,         8,         16,        32,        64,        128,
    256,      512,      1024,      2048,      4096,      8192,      16384,     32768,
    65536,    131072,   262144,    524288,    1048576,   2097152,   4194304,   8388608,
    16777216, 33554432, 67108864,  134217728, 268435456, 536870912, 1073741824};

// LOG_TERMS[k] = round(-2^27 ln(1 - 2^-k)) for k = 1..13, then 2^(27-k) for k = 14..27, and 1
// for k = 28 (the series has converged below one unit by then). Entry 0 is unused.
inline constexpr int32_t LOG_TERMS[29] = {
    0,        93032640, 38612034, 17922280, 8662214, 4261238, 2113709, 1052693,
    525315,   262400,   131136,   65552,    32772,   16385,   8192,    4096,
    2048,     1024,     512,      256,      128,     64,      32,      16,
    8,        4,        2,        1,        1};

// ATAN_TERMS[k] = round(2^20 * arctan(2^-k) in degrees), k = 1..26. Entry 0 is unused.
inline constexpr int32_t ATAN_TERMS[27] = {
    0,       27855475, 14718068, 7471121, 3750058, 1876857, 938658, 469357, 234682,
    117342,  58671,    29335,    14668,   7334,    3667,    1833,   917,    458,
    229,     115,      57,       29,      14,      7,       4,      2,      1};

// ---- roots -----------------------------------------------------------------------------------

// Square root of the Fix16 x, rounded to the nearest unit (bit by bit, see the .cpp). x < 0 is
// reported and gives 0. Never overflows (sqrt of FIX_MAX is about 181.02).
Fix16 square_root(Fix16 x);

// sqrt(a^2 + b^2) in the scale of a and b, by a cubically converging iteration; within two
// units of the true value. From max(|a|, |b|) >= 2^29 on, the work is done on the operands
// divided by 4 (truncated) and the result is a multiple of 4. Overflows (FIX_MAX and the flag)
// when that result would be 2^31 or more.
int32_t hypot_sum(int32_t a, int32_t b);

// sqrt(a^2 - b^2) in the scale of a and b. |a| < |b| is reported and gives 0; |a| = |b| gives
// 0 silently. From |a| >= 2^30 on, the operands are halved first and the result is even. When
// |b| is within about |a| / 2^29 of |a| the result can be off by up to half its value (it stays
// positive); otherwise it is within a few units. Never overflows.
int32_t hypot_diff(int32_t a, int32_t b);

// ---- logarithm and exponential --------------------------------------------------------------

// 2^24 ln(x / 65536) as an integer, i.e. 256 ln x as a Fix16; x <= 0 is reported and gives 0.
// Truncated to a unit (the final division by 8 drops three guard bits). Never overflows.
Fix16 fix_log(Fix16 x);

// exp(x / 256) as a Fix16 (x is 2^24 times the natural exponent). Rounded to nearest for
// results below about 32768; above that (x > 127919879) the last 4 guard bits are kept.
// x > 174436200 overflows to FIX_MAX with the flag; x < -197694359 gives 0.
Fix16 fix_exp(Fix16 x);

// ---- angles ----------------------------------------------------------------------------------

// Direction of (x, y), both in one scale, as an Angle20 in [-180, 180] degrees (exactly -180
// only when y < 0 is negligible next to x < 0). (0, 0) is reported and gives 0. Truncates
// toward the octant's base direction; never overflows.
Angle20 vector_angle(int32_t x, int32_t y);

// Cosine and sine of the Angle20 z, as Frac28 values; the pair is normalised so that its length
// is 1 to within rounding. Any z is accepted (reduced modulo 360 degrees). Never overflows.
struct SinCos {
  Frac28 cosine;
  Frac28 sine;
};
SinCos sin_cos(Angle20 z);

// ---- random numbers --------------------------------------------------------------------------

// Fills g_arith.random_pool from the seed (only |seed| and its top 28 significant bits matter)
// and stirs it; the next value drawn is random_pool[53].
void seed_random_pool(int32_t seed);

// A random Fix16 with the sign of x and magnitude in [0, |x|), from one pool value scaled by
// frac_mul (rounded to nearest; a result that rounds to |x| becomes 0).
Fix16 uniform_deviate(Fix16 x);

// A random Fix16 from the normal distribution of mean 0 and standard deviation 1, by the
// ratio-of-uniforms method (two pool values per trial).
Fix16 normal_deviate();

}  // namespace zv

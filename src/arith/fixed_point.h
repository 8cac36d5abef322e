// Fixed-point primitives: saturating addition, products and quotients of the three scales,
// exact comparison of products, floors and roundings, and the rounding of decimal fraction
// digits. Keeps no state. Called by every subsystem that computes; relies only on the overflow
// flag in error_report.h.
// The products and quotients come in two forms with identical results: the 64-bit form below,
// which the interpreter always calls, and the shift-and-add / restoring-division form in
// loop_form, a reference form used only by the tests and the benchmarks (see that section).
#pragma once
#include <cstdint>

#include "base/basic_types.h"
#include "base/capacities.h"
#include "text/error_report.h"

namespace zv {

constexpr int32_t FIX_MAX = FIX_INFINITY;        // 2^31 - 1, the largest magnitude returned
constexpr Frac28 FRAC_HALF = 134217728;          // 1/2 as Frac28 (2^27)
constexpr Angle20 ANGLE_45 = 47185920;           // 45 degrees
constexpr Angle20 ANGLE_90 = 94371840;           // 90 degrees
constexpr Angle20 ANGLE_180 = 188743680;         // 180 degrees
constexpr Angle20 ANGLE_360 = 377487360;         // 360 degrees

// ---- magnitudes and wrapping -----------------------------------------------------------------
// |v| as an unsigned number; exact for every v, -2^31 included.
inline uint32_t magnitude(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}
// a + b, a - b and -a modulo 2^32, as the machine's 32-bit arithmetic wraps: for the places
// where the language adds without saturating (transform shifts, dependency constants, the
// control-point differences of path queries and pens); never undefined behaviour.
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// ---- saturation -----------------------------------------------------------------------------
// Every operation returns a magnitude of at most FIX_MAX; when the exact (rounded) result is
// larger it returns +-FIX_MAX and sets g_error.arith_overflow_flag. The flag is never cleared
// here. Operands of -2^31 are accepted and treated as the magnitude 2^31.

// x + y. Exact when |x + y| <= FIX_MAX, else +-FIX_MAX with the flag. (-2^31 + 0 passes through.)
inline int32_t checked_add(int32_t x, int32_t y) {
  if (x >= 0) {
    if (y <= FIX_MAX - x) return x + y;
    note_arith_overflow();
    return FIX_MAX;
  }
  if (y >= -FIX_MAX - x) return x + y;
  note_arith_overflow();
  return -FIX_MAX;
}

// x - y, exact in the same range, saturating like checked_add. Unlike checked_add(x, -y) it
// also takes y = -2^31, whose negation does not fit.
inline int32_t checked_sub(int32_t x, int32_t y) {
  const int64_t d = static_cast<int64_t>(x) - y;
  if (d > FIX_MAX || d < -FIX_MAX) {
    note_arith_overflow();
    return d > 0 ? FIX_MAX : -FIX_MAX;
  }
  return static_cast<int32_t>(d);
}

// Fix16 value of 0.d0 d1 ... d(k-1) from digits[0..k-1] (each 0..9), k = 0..17. Rounds to nearest
// (the last step halves a value kept with one extra bit, rounding the half upward). Can return
// exactly 65536, which the caller carries into the integer part. Never overflows.
int32_t round_decimal_digits(const uint8_t* digits, int k);

// ---- 64-bit forms of the products and quotients ---------------------------------------------
namespace detail {
// Applies the sign to a magnitude, saturating at FIX_MAX with the flag.
inline int32_t signed_saturated(uint64_t mag, bool negative) {
  if (mag > static_cast<uint64_t>(FIX_MAX)) {
    note_arith_overflow();
    return negative ? -FIX_MAX : FIX_MAX;
  }
  const int32_t m = static_cast<int32_t>(mag);
  return negative ? -m : m;
}
}  // namespace detail

// q * f / 2^28 with q of any scale and f a Frac28; result in q's scale. Rounds the magnitude to
// nearest, halves away from zero. Overflows when the rounded magnitude exceeds FIX_MAX.
inline int32_t frac_mul(int32_t q, Frac28 f) {
  const uint64_t prod = uint64_t{magnitude(q)} * magnitude(f);
  return detail::signed_saturated((prod + (uint64_t{1} << 27)) >> 28, (q < 0) != (f < 0));
}

// frac_mul(q, t) for a time 0 <= t < 1 (Frac28), which never overflows (the magnitude stays
// below |q|): the signed product rounded in one step, a tie going away from zero as in
// frac_mul (a negative product takes 1 less before the floor).
inline int32_t frac_mul_by_time(int32_t q, Frac28 t) {
  const int64_t p = int64_t{q} * t;
  return static_cast<int32_t>((p + (int64_t{1} << 27) + (p >> 63)) >> 28);
}

// The value t of the way from u to v, u - frac_mul(u - v, t), with wrapping differences: the
// split point of a cubic's control polygon at time t (octants, pens, path queries).
inline int32_t point_between(int32_t u, int32_t v, Frac28 t) {
  const int32_t d = wrap_sub(u, v);
  return wrap_sub(u, t >= 0 && t < FRAC_ONE ? frac_mul_by_time(d, t) : frac_mul(d, t));
}

// q * f / 2^16 with f a Fix16; result in q's scale. Rounding and overflow as frac_mul.
inline int32_t scaled_mul(int32_t q, Fix16 f) {
  const uint64_t prod = uint64_t{magnitude(q)} * magnitude(f);
  return detail::signed_saturated((prod + (uint64_t{1} << 15)) >> 16, (q < 0) != (f < 0));
}

// Frac28 value of p / q (same scale, q != 0). Rounds the magnitude to nearest, halves away from
// zero. Overflows when the integer part |p| div |q| is 8 or more (then the rounded value would
// not fit; below that it always does).
inline Frac28 frac_div(int32_t p, int32_t q) {
  const uint64_t a = magnitude(p), b = magnitude(q);
  const bool negative = (p < 0) != (q < 0);
  if (a >= 8 * b) return detail::signed_saturated(uint64_t{1} << 32, negative);  // a / b >= 8
  return detail::signed_saturated(((a << 29) + b) / (b << 1), negative);
}

// Fix16 value of p / q (same scale, q != 0). Rounding as frac_div; overflows when the integer
// part |p| div |q| is 32768 or more.
inline Fix16 scaled_div(int32_t p, int32_t q) {
  const uint64_t a = magnitude(p), b = magnitude(q);
  const bool negative = (p < 0) != (q < 0);
  if (a >= 32768 * b) return detail::signed_saturated(uint64_t{1} << 32, negative);  // a / b >= 2^15
  return detail::signed_saturated(((a << 17) + b) / (b << 1), negative);
}

// Sign (1, 0, -1) of a*b - c*d, exact for all 32-bit operands. Never overflows.
inline int compare_products(int32_t a, int32_t b, int32_t c, int32_t d) {
  const int64_t ab = int64_t{a} * b, cd = int64_t{c} * d;  // each within [-2^62, 2^62]
  return (ab > cd) - (ab < cd);
}

// ---- floors and roundings (exact; none of them overflows) -----------------------------------

// Largest multiple of 65536 not above x. For x < -2147418112 the result is -2^31.
inline Fix16 floor_fix16(Fix16 x) {
  if (x >= 0) return x - (x % 65536);
  return x + ((-(x + 1)) % 65536) + 1 - 65536;
}

// floor(x / 65536) as an integer.
inline int32_t floor_fix16_to_int(Fix16 x) {
  if (x >= 0) return x / 65536;
  return (x + 1) / 65536 - 1;
}

// x / 65536 rounded to the nearest integer, halves upward (-1.5 -> -1, 1.5 -> 2).
inline int32_t round_fix16_to_int(Fix16 x) {
  if (x >= 32768) return 1 + (x - 32768) / 65536;
  if (x >= -32768) return 0;
  return (x + 32769) / 65536 - 1;
}

// The Frac28 value of the Fix16 x, for |x| < 8.0 (a time within a segment): exact, x * 2^12.
inline Frac28 fix16_to_frac28(Fix16 x) { return x * (FRAC_ONE / FIX_ONE); }

// The Fix16 value nearest to the Frac28 x, halves upward.
inline Fix16 round_frac28_to_fix16(Frac28 x) {
  if (x >= 2048) return 1 + (x - 2048) / 4096;
  if (x >= -2048) return 0;
  return (x + 2049) / 4096 - 1;
}

// t / 2^l truncated toward zero and the remainder (with t's sign), for 0 <= l <= 30, as the
// move generator's bisection divides its sums: a shift and a mask when t >= 0 (the usual case),
// the division otherwise. The same as the division for every t (fixed_point_test.cpp).
struct PowerQuotient {
  int32_t quotient, remainder;
};
inline PowerQuotient divide_by_power_of_two(int32_t t, int l) {
  if (t >= 0) return {t >> l, t & ((int32_t{1} << l) - 1)};
  return {t / (int32_t{1} << l), t % (int32_t{1} << l)};
}

// ---- reference forms -------------------------------------------------------------------------
// The same five operations computed the 16-bit-machine way: products by a shift-and-add loop
// over the fraction bits, quotients by restoring division, comparison by a continued-fraction
// walk; no intermediate wider than 32 bits plus a carry. Results, roundings and overflow
// decisions equal the 64-bit forms above for every operand.
//
// They are kept beside the 64-bit forms as reference forms, not behind a build switch: the
// interpreter always uses the 64-bit forms, and the comparison tests (fixed_point_test.cpp)
// prove the two identical over the edge cases and large random samples, so a switch would
// only add a second build with the same results. The loop forms stay so that the tests have
// an independent derivation of every rounding to compare with, and the benchmarks a measure
// of what the 64-bit forms save.
namespace loop_form {
int32_t frac_mul(int32_t q, Frac28 f);
int32_t scaled_mul(int32_t q, Fix16 f);
Frac28 frac_div(int32_t p, int32_t q);
Fix16 scaled_div(int32_t p, int32_t q);
int compare_products(int32_t a, int32_t b, int32_t c, int32_t d);
PowerQuotient divide_by_power_of_two(int32_t t, int l);  // by the division alone
}  // namespace loop_form

}  // namespace zv

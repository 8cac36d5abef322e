#include "arith/fixed_point.h"

#include "arith/elementary.h"

namespace zv {

// a holds the value so far times 2^17; each step prepends one digit and divides by ten,
// truncating. The final (a + 1) div 2 drops the extra bit, rounding its half upward.
int32_t round_decimal_digits(const uint8_t* digits, int k) {
  int32_t a = 0;
  for (int i = k - 1; i >= 0; --i) a = (a + int32_t{digits[i]} * 131072) / 10;
  return (a + 1) / 2;
}

// ---- reference forms -------------------------------------------------------------------------
//
// Products. Write the magnitude of the multiplier f as n + g / 2^B with integer part n and
// B = 28 (Frac28) or 16 (Fix16) fraction bits g. The integer part contributes n * q, checked
// against FIX_MAX before it is formed. The fraction bits are consumed from the lowest one up,
// behind a marker bit at 2^B that ends the loop: p starts at 2^(B-1) (one half, for rounding)
// and each step halves p, adding q first when the bit is set. Nested halvings with truncation
// compose, so after B steps p = floor((q * g + 2^(B-1)) / 2^B), the fraction part of the
// product rounded to nearest. The sum p + q never exceeds 2^32 - 1 (p < q once a bit is added,
// and p <= 2^(B-1) before), so it fits an unsigned word. Finally n + p is checked again.
//
// Quotients. The integer part n = p div q comes from one division; the remainder then yields
// B fraction bits by restoring division: double the remainder, subtract q when it fits, and
// shift the bit into f. f starts at 1 so that it reaches 2^B exactly when B bits are in; the
// marker is cancelled by starting the integer part at (n - 1) * 2^B. One more comparison
// (2 * remainder >= q) rounds the last bit, halves upward. The doubled remainder is below
// 2q <= 2^32, so it fits an unsigned word. An integer part of 8 (Frac28) or 32768 (Fix16) or
// more overflows; below that the rounded magnitude is at most 2^31 - 1 (the largest case is
// p = 2^31 - 1, q = 2^28, which is exact), so no second check is needed.
//
// Comparison of products. After the sign cases, a*b against c*d is a/d against c/b with
// positive denominators: compare the integer parts, then the fractional parts q/d and r/b,
// which is b/r against d/q, the same question one Euclid step further on. The operands shrink
// like the terms of a continued fraction, so the loop ends in O(log) steps.
namespace loop_form {
namespace {

int32_t with_sign(uint32_t mag, bool negative) {  // mag <= FIX_MAX
  const int32_t m = static_cast<int32_t>(mag);
  return negative ? -m : m;
}

// FIX_MAX div n for n = 0..8 (8 arises only for the operand -2^31).
constexpr uint32_t FRAC_MUL_BOUND[9] = {0,         2147483647, 1073741823, 715827882, 536870911,
                                        429496729, 357913941,  306783378,  268435455};

// The shared product loop: returns the rounded magnitude n * q + p, saturated.
uint32_t product_magnitude(uint32_t q, uint32_t f, int bits, uint32_t n_bound) {
  const uint32_t unit = 1u << bits;
  uint32_t n = 0;
  if (f >= unit) {
    n = f >> bits;
    f &= unit - 1;
    if (q <= n_bound) {
      n *= q;
    } else {
      note_arith_overflow();
      n = static_cast<uint32_t>(FIX_MAX);
    }
  }
  f += unit;
  uint32_t p = unit >> 1;
  do {
    p = (f & 1) ? (p + q) >> 1 : p >> 1;
    f >>= 1;
  } while (f != 1);
  if (p > static_cast<uint32_t>(FIX_MAX) - n) {
    note_arith_overflow();
    n = static_cast<uint32_t>(FIX_MAX) - p;
  }
  return n + p;
}

// The shared quotient loop; the caller has checked that the integer part fits.
int32_t quotient_magnitude(uint32_t rem, uint32_t q, int32_t n, int bits) {
  const uint32_t unit = 1u << bits;
  const int32_t base = (n - 1) * static_cast<int32_t>(unit);
  uint32_t f = 1;
  do {
    const uint32_t twice = rem << 1;
    if (twice >= q) {
      f = 2 * f + 1;
      rem = twice - q;
    } else {
      f = 2 * f;
      rem = twice;
    }
  } while (f < unit);
  if ((rem << 1) >= q) ++f;
  return static_cast<int32_t>(f) + base;
}

}  // namespace

int32_t frac_mul(int32_t q, Frac28 f) {
  const uint32_t mag_q = magnitude(q), mag_f = magnitude(f);
  const uint32_t bound = FRAC_MUL_BOUND[mag_f >> 28];
  return with_sign(product_magnitude(mag_q, mag_f, 28, bound), (q < 0) != (f < 0));
}

int32_t scaled_mul(int32_t q, Fix16 f) {
  const uint32_t mag_q = magnitude(q), mag_f = magnitude(f);
  const uint32_t bound = mag_f >= 65536 ? static_cast<uint32_t>(FIX_MAX) / (mag_f >> 16) : 0;
  return with_sign(product_magnitude(mag_q, mag_f, 16, bound), (q < 0) != (f < 0));
}

Frac28 frac_div(int32_t p, int32_t q) {
  const uint32_t mp = magnitude(p), mag_q = magnitude(q);
  const bool negative = (p < 0) != (q < 0);
  const uint32_t n = mp / mag_q;
  if (n >= 8) {
    note_arith_overflow();
    return negative ? -FIX_MAX : FIX_MAX;
  }
  const int32_t mag = quotient_magnitude(mp % mag_q, mag_q, static_cast<int32_t>(n), 28);
  return negative ? -mag : mag;
}

Fix16 scaled_div(int32_t p, int32_t q) {
  const uint32_t mp = magnitude(p), mag_q = magnitude(q);
  const bool negative = (p < 0) != (q < 0);
  const uint32_t n = mp / mag_q;
  if (n >= 32768) {
    note_arith_overflow();
    return negative ? -FIX_MAX : FIX_MAX;
  }
  const int32_t mag = quotient_magnitude(mp % mag_q, mag_q, static_cast<int32_t>(n), 16);
  return negative ? -mag : mag;
}

// The operands are held in 64 bits only so that a negated -2^31 stays exact; every value the
// walk forms is a magnitude of at most 2^31.
int compare_products(int32_t a_in, int32_t b_in, int32_t c_in, int32_t d_in) {
  int64_t a = a_in, b = b_in, c = c_in, d = d_in;
  if (a < 0) {
    a = -a;
    b = -b;
  }
  if (c < 0) {
    c = -c;
    d = -d;
  }
  if (d <= 0) {
    if (b >= 0) return ((a == 0 || b == 0) && (c == 0 || d == 0)) ? 0 : 1;
    if (d == 0) return a == 0 ? 0 : -1;
    const int64_t a0 = a, b0 = b;  // both products negative: compare c*(-d) with a*(-b)
    a = c;
    b = -d;
    c = a0;
    d = -b0;
  } else if (b <= 0) {
    if (b < 0 && a > 0) return -1;
    return c == 0 ? 0 : -1;
  }
  for (;;) {  // a, c >= 0 and b, d > 0: is a/d above c/b?
    int64_t q = a / d, r = c / b;
    if (q != r) return q > r ? 1 : -1;
    q = a % d;
    r = c % b;
    if (r == 0) return q == 0 ? 0 : 1;
    if (q == 0) return -1;
    a = b;
    b = q;
    c = d;
    d = r;
  }
}

PowerQuotient divide_by_power_of_two(int32_t t, int l) {
  return {t / (int32_t{1} << l), t % (int32_t{1} << l)};
}

}  // namespace loop_form

}  // namespace zv

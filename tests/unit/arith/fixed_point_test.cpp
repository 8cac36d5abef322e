// Fixed-point primitives: the listed edge cases, exact references for the roundings, and the
// 64-bit forms against the loop forms on random, boundary and overflow-boundary operands.
#include "arith/fixed_point.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace zv {
namespace {

constexpr int32_t I32_MIN = INT32_MIN;

class FixedPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_arith_overflow();
  }
};

// Result and overflow flag of one call, starting from a clear flag.
struct Outcome {
  int32_t value;
  bool overflow;
  bool operator==(const Outcome&) const = default;
};

// The flag is cleared before the call and read only after the value is stored, so the outcome
// belongs to this one call. Without the clear, an overflow from an earlier call would show up
// here, because the operations set the flag but do not reset it.
template <class F>
Outcome run(F f) {
  g_error.arith_overflow_flag = false;
  const int32_t v = f();
  return {v, g_error.arith_overflow_flag};
}

// Operations that apply() and loop() dispatch on. The enum is unscoped, so traces and failure
// messages print plain numbers: "op 2" is DIV28.
enum Op { MUL28, MUL16, DIV28, DIV16, CMP, ADD };

// Only CMP reads c and d; the other operations ignore them. The result for CMP is the sign of a*b
// - c*d, given as -1, 0 or 1.
int32_t apply(Op op, int32_t a, int32_t b, int32_t c = 0, int32_t d = 0) {
  switch (op) {
    case MUL28: return frac_mul(a, b);
    case MUL16: return scaled_mul(a, b);
    case DIV28: return frac_div(a, b);
    case DIV16: return scaled_div(a, b);
    case CMP: return compare_products(a, b, c, d);
    case ADD: return checked_add(a, b);
  }
  return 0;
}

// Products and quotients round to nearest with halves away from zero: 3 times one half is 1.5 and
// gives 2, and -3 gives -2. A result too large for the range becomes FIX_MAX or -FIX_MAX with the
// flag set, so I32_MIN is not a saturation value. For DIV28 the limit is a quotient of 8: 79/10
// still fits, while 80/-10 gives -FIX_MAX.
TEST_F(FixedPointTest, ListedCases) {
  struct Case {
    Op op;
    int32_t a, b, c, d;
    int32_t want;
    bool overflow;
  };
  const Case cases[] = {
      {MUL28, 123456789, FRAC_ONE, 0, 0, 123456789, false},
      {MUL28, -77, FRAC_ONE, 0, 0, -77, false},
      {MUL28, 3, FRAC_HALF, 0, 0, 2, false},
      {MUL28, -3, FRAC_HALF, 0, 0, -2, false},
      {MUL28, 3, -FRAC_HALF, 0, 0, -2, false},
      {MUL28, 1 << 30, 3 * FRAC_ONE, 0, 0, FIX_MAX, true},
      {MUL28, -(1 << 30), 3 * FRAC_ONE, 0, 0, -FIX_MAX, true},
      {MUL28, FIX_MAX, FRAC_ONE, 0, 0, FIX_MAX, false},
      {MUL28, 715827882, 3 * FRAC_ONE, 0, 0, 2147483646, false},  // just inside the n-bound
      {MUL28, 715827883, 3 * FRAC_ONE, 0, 0, FIX_MAX, true},      // just outside it
      {MUL16, 5, FIX_ONE / 2, 0, 0, 3, false},
      {MUL16, -5, FIX_ONE / 2, 0, 0, -3, false},
      {MUL16, 65536, 65536, 0, 0, 65536, false},
      {MUL16, FIX_MAX, 65536, 0, 0, FIX_MAX, false},
      {MUL16, -FIX_MAX, -65536, 0, 0, FIX_MAX, false},
      {MUL16, 65536 * 256, 65536 * 128, 0, 0, FIX_MAX, true},
      {DIV16, 1, 3, 0, 0, 21845, false},
      {DIV16, 2, 3, 0, 0, 43691, false},
      {DIV16, -2, 3, 0, 0, -43691, false},
      {DIV16, 32768, 1, 0, 0, FIX_MAX, true},
      {DIV16, -32768, 1, 0, 0, -FIX_MAX, true},
      {DIV16, 32767, 1, 0, 0, 2147418112, false},
      {DIV28, 7, 1, 0, 0, 1879048192, false},
      {DIV28, 8, 1, 0, 0, FIX_MAX, true},
      {DIV28, -8, 1, 0, 0, -FIX_MAX, true},
      {DIV28, 80, -10, 0, 0, -FIX_MAX, true},
      {DIV28, 79, 10, 0, 0, 2120640102, false},
      {DIV28, FIX_MAX, 268435456, 0, 0, FIX_MAX, false},  // the largest value that fits
      {DIV28, 1, 3, 0, 0, 89478485, false},
      {ADD, FIX_MAX, 1, 0, 0, FIX_MAX, true},
      {ADD, -FIX_MAX, -1, 0, 0, -FIX_MAX, true},
      {ADD, FIX_MAX, -FIX_MAX, 0, 0, 0, false},
      {ADD, 1 << 30, (1 << 30) - 1, 0, 0, FIX_MAX, false},
      {ADD, -(1 << 30), -(1 << 30) + 1, 0, 0, -FIX_MAX, false},
      {CMP, 1 << 30, 1 << 30, 1 << 30, 1 << 30, 0, false},
      {CMP, 1 << 30, 1 << 30, (1 << 30) - 1, 1 << 30, 1, false},
      {CMP, -(1 << 30), 1 << 30, 1 << 30, -(1 << 30), 0, false},
      {CMP, 0, -5, 0, 7, 0, false},
      {CMP, 0, -5, 1, 7, -1, false},
      {CMP, -3, -4, 2, 6, 0, false},
      {CMP, -3, -4, -2, -6, 0, false},
      {CMP, 3, -4, 2, -7, 1, false},
      {CMP, I32_MIN, I32_MIN, FIX_MAX, FIX_MAX, 1, false},
      {CMP, I32_MIN, FIX_MAX, FIX_MAX, I32_MIN, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "op " << k.op << " (" << k.a << ", " << k.b << ", " << k.c
                                    << ", " << k.d << ")");
    const Outcome got = run([&] { return apply(k.op, k.a, k.b, k.c, k.d); });
    EXPECT_EQ(got, (Outcome{k.want, k.overflow}));
  }
}

// An operation that succeeds must leave an earlier overflow on record, so a caller can check once
// after a chain of calls. run() is not used here because it would clear the flag first.
TEST_F(FixedPointTest, OverflowFlagIsOnlyEverSet) {
  g_error.arith_overflow_flag = true;
  EXPECT_EQ(frac_mul(2, FRAC_ONE), 2);
  EXPECT_EQ(checked_add(1, 2), 3);
  EXPECT_TRUE(g_error.arith_overflow_flag);
}

TEST_F(FixedPointTest, FloorsAndRoundings) {
  // The expected columns are x rounded down to a multiple of 65536, x/65536 rounded down, x/65536
  // rounded half up, and x/4096 rounded half up. Half up means towards plus infinity, unlike the
  // products above: 32768 gives 1 but -32768 gives 0, and only -32769 reaches -1.
  struct Case {
    int32_t x;
    int32_t floor16, floor_int, round_int, round28;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {-1, -65536, -1, 0, 0},
      {1, 0, 0, 0, 0},
      {32768, 0, 0, 1, 8},
      {-32768, -65536, -1, 0, -8},
      {-32769, -65536, -1, -1, -8},
      {-98304, -131072, -2, -1, -24},
      {-98305, -131072, -2, -2, -24},
      {2048, 0, 0, 0, 1},
      {-2048, -65536, -1, 0, 0},
      {-2049, -65536, -1, 0, -1},
      {65536, 65536, 1, 1, 16},
      {FIX_MAX, 2147418112, 32767, 32768, 524288},
      {-FIX_MAX, I32_MIN, -32768, -32768, -524288},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x);
    EXPECT_EQ(floor_fix16(k.x), k.floor16);
    EXPECT_EQ(floor_fix16_to_int(k.x), k.floor_int);
    EXPECT_EQ(round_fix16_to_int(k.x), k.round_int);
    EXPECT_EQ(round_frac28_to_fix16(k.x), k.round28);
  }
}

// Floor and half-up rounding against exact 64-bit arithmetic, over random and edge values.
TEST_F(FixedPointTest, FloorsAndRoundingsMatchExactArithmetic) {
  // C++ division truncates towards zero, so a negative x is first lowered by d - 1 to get the
  // floor. With d = 65536, x = -1 becomes -65536 and gives -1, and x = -65536 becomes -131071 and
  // still gives -1.
  auto floor_div = [](int64_t x, int64_t d) { return (x >= 0 ? x : x - d + 1) / d; };
  std::mt19937 gen(7);
  // Values at the ends of the range, where adding a rounding constant in 32 bits would overflow.
  // FIX_MAX - 32767 is 32767.5 * 65536, the smallest x that rounds to 32768.
  std::vector<int32_t> xs = {I32_MIN, I32_MIN + 1, -FIX_MAX + 65535, FIX_MAX, FIX_MAX - 32767};
  for (int32_t base : {0, 2048, 32768, 65536}) {
    for (int32_t delta = -3; delta <= 3; ++delta) {
      xs.push_back(base + delta);
      xs.push_back(-base + delta);
    }
  }
  for (int i = 0; i < 200000; ++i) xs.push_back(static_cast<int32_t>(gen()));
  for (int32_t x : xs) {
    SCOPED_TRACE(x);
    ASSERT_EQ(floor_fix16(x), floor_div(x, 65536) * 65536);
    ASSERT_EQ(floor_fix16_to_int(x), floor_div(x, 65536));
    // The reference widens x before adding, since FIX_MAX + 32768 does not fit in 32 bits.
    ASSERT_EQ(round_fix16_to_int(x), floor_div(int64_t{x} + 32768, 65536));
    ASSERT_EQ(round_frac28_to_fix16(x), floor_div(int64_t{x} + 2048, 4096));
  }
}

TEST_F(FixedPointTest, DecimalDigits) {
  uint8_t digits[DIGIT_BUFFER_SIZE] = {};
  // Stores digit values, not characters, and returns their count; "5" puts 5 in digits[0] and
  // returns 1. Bytes past that count keep what a longer earlier string left there, so a result
  // must depend on the first k digits only. The buffer is filled while the argument is evaluated,
  // before round_decimal_digits runs.
  auto digits_of = [&digits](const char* s) {
    int k = 0;
    for (; s[k]; ++k) digits[k] = static_cast<uint8_t>(s[k] - '0');
    return k;
  };
  EXPECT_EQ(round_decimal_digits(digits, 0), 0);
  EXPECT_EQ(round_decimal_digits(digits, digits_of("5")), 32768);
  EXPECT_EQ(round_decimal_digits(digits, digits_of("99999999999999999")), 65536);
  EXPECT_EQ(round_decimal_digits(digits, digits_of("00001")), 1);      // 0.65536 units rounds up
  EXPECT_EQ(round_decimal_digits(digits, digits_of("000007")), 0);     // 0.459 units rounds down
  EXPECT_EQ(round_decimal_digits(digits, digits_of("1")), 6554);       // 6553.6
  EXPECT_EQ(round_decimal_digits(digits, digits_of("99999")), 65535);  // 65535.34

  // Against the exact value floor(D * 65536 / 10^k + 1/2) for random digit strings.
  std::mt19937 gen(11);
  for (int trial = 0; trial < 100000; ++trial) {
    const int k = 1 + static_cast<int>(gen() % DIGIT_BUFFER_SIZE);
    // From fifteen digits on, 2 * d * 65536 can pass 64 bits, so the reference needs 128-bit
    // integers.
    unsigned __int128 d = 0, ten_k = 1;
    for (int i = 0; i < k; ++i) {
      digits[i] = static_cast<uint8_t>(gen() % 10);
      d = d * 10 + digits[i];
      ten_k *= 10;
    }
    // The formula above with numerator and denominator multiplied by 2 * 10^k, which keeps it in
    // integers. For the single digit 1 it is (131072 + 10) / 20, which truncates to 6554.
    const auto want = static_cast<int32_t>((2 * d * 65536 + ten_k) / (2 * ten_k));
    ASSERT_EQ(round_decimal_digits(digits, k), want) << "k " << k;
  }
}

// ---- the 64-bit forms against the loop forms -------------------------------------------------

Outcome wide(Op op, int32_t a, int32_t b, int32_t c, int32_t d) {
  return run([&] { return apply(op, a, b, c, d); });
}

// The counterpart of wide(), using the same run() wrapper so that the flag is compared as well as
// the value. ADD has no loop form here and just yields 0, so it must not be given to
// Checker::pair.
Outcome loop(Op op, int32_t a, int32_t b, int32_t c, int32_t d) {
  return run([&] {
    switch (op) {
      case MUL28: return loop_form::frac_mul(a, b);
      case MUL16: return loop_form::scaled_mul(a, b);
      case DIV28: return loop_form::frac_div(a, b);
      case DIV16: return loop_form::scaled_div(a, b);
      case CMP: return loop_form::compare_products(a, b, c, d);
      case ADD: break;
    }
    return 0;
  });
}

// Counts the operand pairs of an op that were compared, so that a generator bug cannot pass
// silently by producing nothing.
struct Checker {
  long compared = 0;
  long overflowed = 0;
  void pair(Op op, int32_t a, int32_t b) {
    // A failed ASSERT returns only from pair(), not from the loops that call it. This check turns
    // the remaining calls into no-ops, so one mismatch does not print thousands of messages.
    if (::testing::Test::HasFatalFailure()) return;
    // Division by zero is left out of the comparison and out of the count.
    if ((op == DIV28 || op == DIV16) && b == 0) return;
    const Outcome w = wide(op, a, b, 0, 0), l = loop(op, a, b, 0, 0);
    ++compared;
    overflowed += w.overflow;
    ASSERT_EQ(w, l) << "op " << op << " (" << a << ", " << b << ")";
  }
  // Both signs of both operands.
  void signed_pair(Op op, int32_t a, int32_t b) {
    // The operands must not be I32_MIN, whose negation does not fit in int32_t. The callers pass
    // values from 0 to FIX_MAX.
    pair(op, a, b);
    pair(op, -a, b);
    pair(op, a, -b);
    pair(op, -a, -b);
  }
};

std::vector<int32_t> boundary_values() {
  // The large pairs are FIX_MAX div n and the next integer, for n = 3, 7 and 4, where a product
  // with n just fits or just overflows.
  std::vector<int32_t> v = {0, 1, 2, 3, 7, 8, 9, FIX_MAX, FIX_MAX - 1, I32_MIN, 32767, 32768,
                            715827882, 715827883, 306783378, 306783379, 536870911, 536870912};
  // The loop stops at 30 because 1 << 31 does not fit, and starts at 2 so that p >> 2 is not zero.
  // For k = 4 it adds 15, 16, 17, 24 and 12.
  for (int k = 2; k <= 30; ++k) {
    const int32_t p = int32_t{1} << k;
    v.insert(v.end(), {p - 1, p, p + 1, p | (p >> 1), 3 * (p >> 2)});
  }
  // The size is fixed before the loop, because push_back grows the vector and the new negatives
  // must not be negated again. Indexing also stays valid when the storage moves.
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i)
    if (v[i] != I32_MIN) v.push_back(-v[i]);
  return v;
}

TEST_F(FixedPointTest, WideFormsMatchLoopFormsOnBoundaryValues) {
  const std::vector<int32_t> vals = boundary_values();
  Checker c;
  for (Op op : {MUL28, MUL16, DIV28, DIV16})
    for (int32_t a : vals)
      for (int32_t b : vals) c.pair(op, a, b);
  EXPECT_GT(c.overflowed, 1000);
  for (int32_t a : vals)
    for (int32_t b : vals)
      for (int32_t x : {0, 1, -1, 1 << 30, FIX_MAX, I32_MIN}) {
        // The two products share a factor, so ties and near ties are common, including ones with
        // zero, negative and I32_MIN operands. Unrelated operands would rarely tie.
        ASSERT_EQ(compare_products(a, b, x, b), loop_form::compare_products(a, b, x, b));
        ASSERT_EQ(compare_products(a, b, b, a), loop_form::compare_products(a, b, b, a));
        ASSERT_EQ(compare_products(a, x, b, x), loop_form::compare_products(a, x, b, x));
      }
}

TEST_F(FixedPointTest, WideFormsMatchLoopFormsOnRandomOperands) {
  std::mt19937_64 gen(2024);
  // Magnitudes spread over every bit length, so that small and large operands are equally
  // likely; a uniform 32-bit draw would almost never give a small divisor or multiplier.
  auto draw = [&gen]() -> int32_t {
    // One draw supplies separate bit fields: the low five bits choose the length, bit 8 the sign,
    // bits 10 to 19 the I32_MIN case, and the top 31 bits the magnitude. I32_MIN needs its own
    // case, about 1 in 1024, because negating a 31-bit magnitude cannot produce it.
    const uint64_t r = gen();
    if (((r >> 10) & 1023) == 0) return I32_MIN;
    const int bits = static_cast<int>(r % 32);
    // Keeps the top bits of a 31-bit value: bits = 5 shifts by 26 and leaves 0 to 31, and bits = 0
    // always gives 0.
    const auto m = static_cast<int32_t>(static_cast<uint32_t>(r >> 33) >> (31 - bits));
    return (r >> 8) & 1 ? -m : m;
  };
  Checker c;
  for (int i = 0; i < 1000000; ++i) {
    const int32_t a = draw(), b = draw();
    c.pair(MUL28, a, b);
    c.pair(MUL16, a, b);
    c.pair(DIV28, a, b);
    c.pair(DIV16, a, b);
    const int32_t cc = draw(), d = draw();
    ASSERT_EQ(compare_products(a, b, cc, d), loop_form::compare_products(a, b, cc, d))
        << a << " " << b << " " << cc << " " << d;
  }
  // Four million pairs are tried. A draw is zero about once in 16, which drops some 125000 of the
  // two million divisions and leaves about 3875000.
  EXPECT_GT(c.compared, 3800000);  // less the zero divisors
  EXPECT_GT(c.overflowed, 100000);
}

// Operand pairs on each side of every overflow decision: the product's rounded magnitude
// crossing FIX_MAX, frac_mul's integer-part bound, and the quotients' integer-part limits.
TEST_F(FixedPointTest, WideFormsMatchLoopFormsAtOverflowBoundaries) {
  std::mt19937_64 gen(99);
  Checker c;
  for (int i = 0; i < 200000; ++i) {
    const int64_t q = 1 + static_cast<int64_t>(gen() % FIX_MAX);
    // Smallest f whose product with q rounds above FIX_MAX, for 28 and 16 fraction bits.
    for (int bits : {28, 16}) {
      // This is FIX_MAX + 1/2 scaled by 2^bits, the product at which rounding leaves the range.
      // For q = 715827882 and 28 bits, f0 is 805306369: one less, 3 * FRAC_ONE, gives 2147483646,
      // while f0 itself overflows. An f that does not fit in 32 bits is skipped, so a small q may
      // add no pairs.
      const int64_t limit = ((int64_t{FIX_MAX} << bits) + (int64_t{1} << (bits - 1)));
      const int64_t f0 = limit / q + 1;
      for (int64_t f = f0 - 2; f <= f0 + 1; ++f)
        if (f > 0 && f <= FIX_MAX)
          c.signed_pair(bits == 28 ? MUL28 : MUL16, static_cast<int32_t>(q),
                        static_cast<int32_t>(f));
    }
    // Integer part of a quotient at its limit: p around 8q and 32768q.
    for (int64_t n : {int64_t{8}, int64_t{32768}}) {
      // The range of d reaches slightly past FIX_MAX / n, so p also meets the top of the 32-bit
      // range, where the filter below drops what does not fit. For n = 8 and d = 10, p runs from
      // 78 to 81 and the quotient reaches 8 at 80.
      const int64_t d = 1 + static_cast<int64_t>(gen() % (FIX_MAX / n + 2));
      for (int64_t p = n * d - 2; p <= n * d + 1; ++p)
        if (p >= 0 && p <= FIX_MAX)
          c.signed_pair(n == 8 ? DIV28 : DIV16, static_cast<int32_t>(p),
                        static_cast<int32_t>(d));
    }
  }
  // frac_mul's bound FIX_MAX div n on q, for each integer part n = 1..7.
  for (int32_t n = 1; n <= 7; ++n)
    for (int32_t dq = -2; dq <= 2; ++dq)
      for (int32_t frac : {0, 1, 1 << 27, FRAC_ONE - 1}) {
        // Computed in 64 bits because n = 1 with a positive dq passes FIX_MAX; such a q is
        // skipped. The largest multiplier, 7 * FRAC_ONE + FRAC_ONE - 1, is exactly FIX_MAX, so the
        // 32-bit sum in the call fits.
        const int64_t q = int64_t{FIX_MAX} / n + dq;
        if (q <= FIX_MAX && n * int64_t{FRAC_ONE} + frac <= FIX_MAX)
          c.signed_pair(MUL28, static_cast<int32_t>(q), n * FRAC_ONE + frac);
      }
  EXPECT_GT(c.compared, 3000000);
  EXPECT_GT(c.overflowed, 1000000);
}

// A time's product in one signed step against the loop form's product, for every boundary
// value by the boundary times and a million random pairs: the same rounding, ties included.
TEST_F(FixedPointTest, ProductByATimeMatchesTheLoopForm) {
  std::vector<int32_t> vals = boundary_values();
  std::vector<Frac28> times = {0, 1, 2, FRAC_HALF - 1, FRAC_HALF, FRAC_HALF + 1, FRAC_ONE - 1};
  for (int k = 0; k < 28; ++k) times.push_back(Frac28{1} << k);
  std::mt19937 gen(11);
  for (int32_t q : vals)
    for (Frac28 t : times)
      ASSERT_EQ(frac_mul_by_time(q, t), loop_form::frac_mul(q, t)) << q << " " << t;
  int ties = 0;
  for (int i = 0; i < 1000000; ++i) {
    const int32_t q = static_cast<int32_t>(gen()) >> (gen() % 31);
    // now and then a time that makes the product end in exactly one half
    const Frac28 t = i % 4 ? static_cast<Frac28>(gen() % FRAC_ONE)
                           : static_cast<Frac28>(FRAC_HALF >> (gen() % 28));
    ASSERT_EQ(frac_mul_by_time(q, t), loop_form::frac_mul(q, t)) << q << " " << t;
    ties += (int64_t{q} * t) % FRAC_ONE == FRAC_HALF || (int64_t{q} * t) % FRAC_ONE == -FRAC_HALF;
  }
  EXPECT_GT(ties, 1000);
  EXPECT_EQ(point_between(INT32_MAX, INT32_MIN, FRAC_ONE - 1),
            wrap_sub(INT32_MAX, loop_form::frac_mul(-1, FRAC_ONE - 1)));
}

// The bisection's division by 2^l: shift and mask against the truncating division, for every
// level on the boundary values and on a million random sums.
TEST_F(FixedPointTest, PowerOfTwoDivisionMatchesTheDivision) {
  std::vector<int32_t> vals = boundary_values();
  std::mt19937 gen(7);
  for (int i = 0; i < 1000000; ++i) vals.push_back(static_cast<int32_t>(gen()));
  for (int l = 0; l <= 30; ++l)
    for (int32_t t : vals) {
      const PowerQuotient a = divide_by_power_of_two(t, l);
      const PowerQuotient b = loop_form::divide_by_power_of_two(t, l);
      ASSERT_EQ(a.quotient, b.quotient) << t << " / 2^" << l;
      ASSERT_EQ(a.remainder, b.remainder) << t << " mod 2^" << l;
    }
}

}  // namespace
}  // namespace zv

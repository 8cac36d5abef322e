// Elementary functions: the listed edge cases, accuracy against real-number references (the
// references use floating point; the code under test does not), the domain errors with their
// messages, and the random generator's determinism and distribution.
#include "arith/elementary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pool_strings.h"
#include "test_support.h"

namespace zv {
namespace {

constexpr int32_t I32_MIN = INT32_MIN;
constexpr long double PI = 3.141592653589793238462643383279502884L;

class ElementaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init_arith();
    g_error.arith_overflow_flag = false;
  }
};

// Draws magnitudes of every bit length up to `bits`, both signs.
struct Draw {
  std::mt19937_64 gen;
  explicit Draw(uint64_t seed) : gen(seed) {}
  int32_t operator()(int bits = 31) {
    const uint64_t r = gen();
    const int b = 1 + static_cast<int>(r % static_cast<uint64_t>(bits));
    const auto m = static_cast<int32_t>(static_cast<uint32_t>(r >> 33) >> (31 - b));
    return (r >> 8) & 1 ? -m : m;
  }
};

TEST_F(ElementaryTest, TablesMatchTheirDefinitions) {
  for (int k = 0; k <= 30; ++k) EXPECT_EQ(POW2[k], int64_t{1} << k);
  for (int k = 1; k <= 28; ++k) {
    const long double exact = -std::ldexp(std::log1p(-std::ldexp(1.0L, -k)), 27);
    // Up to k = 13 the rounded series term; from there the term's leading part 2^(27-k),
    // which is within a unit of it; 1 at the end.
    const long double want = k <= 13 ? std::round(exact) : k <= 27 ? std::ldexp(1.0L, 27 - k) : 1;
    EXPECT_EQ(LOG_TERMS[k], static_cast<int32_t>(want)) << k;
    EXPECT_LE(std::fabs(LOG_TERMS[k] - exact), 1.0L) << k;
  }
  for (int k = 1; k <= 26; ++k) {
    const long double deg = std::atan(std::ldexp(1.0L, -k)) * 180 / PI;
    EXPECT_EQ(ATAN_TERMS[k], static_cast<int32_t>(std::round(std::ldexp(deg, 20)))) << k;
  }
}

TEST_F(ElementaryTest, ListedCases) {
  EXPECT_EQ(square_root(4 * FIX_ONE), 2 * FIX_ONE);
  EXPECT_EQ(square_root(2 * FIX_ONE), 92682);
  EXPECT_EQ(square_root(0), 0);
  EXPECT_EQ(square_root(1), 256);
  EXPECT_EQ(square_root(FIX_MAX), 11863283);  // 181.0193
  EXPECT_EQ(hypot_sum(3 * FIX_ONE, 4 * FIX_ONE), 5 * FIX_ONE);
  EXPECT_EQ(hypot_sum(-3 * FIX_ONE, 4 * FIX_ONE), 5 * FIX_ONE);
  EXPECT_EQ(hypot_sum(0, 0), 0);
  EXPECT_EQ(hypot_sum(0, -7), 7);
  EXPECT_EQ(hypot_sum((1 << 29) + 3, 0), 1 << 29);  // large operands lose two bits
  EXPECT_EQ(hypot_diff(5 * FIX_ONE, 3 * FIX_ONE), 4 * FIX_ONE);
  EXPECT_EQ(hypot_diff(-5 * FIX_ONE, 3 * FIX_ONE), 4 * FIX_ONE);
  EXPECT_EQ(hypot_diff(9, 0), 9);
  EXPECT_EQ(fix_log(FIX_ONE), 0);
  EXPECT_EQ(fix_log(2 * FIX_ONE), 11629080);
  EXPECT_EQ(fix_exp(0), FIX_ONE);
  EXPECT_EQ(fix_exp(256 * FIX_ONE), 178145);
  EXPECT_EQ(vector_angle(1, 0), 0);
  EXPECT_EQ(vector_angle(-1, 0), ANGLE_180);
  EXPECT_EQ(vector_angle(0, -1), -ANGLE_90);
  EXPECT_EQ(vector_angle(0, 5), ANGLE_90);
  EXPECT_EQ(vector_angle(1, 1), 47185919);
  EXPECT_EQ(vector_angle(-(1 << 30), -1), -ANGLE_180);  // y too small to show: -180, not 180
  EXPECT_EQ(vector_angle(I32_MIN, 0), ANGLE_180);
  EXPECT_FALSE(g_error.arith_overflow_flag);
  EXPECT_EQ(g_error.error_streak, 0);
}

TEST_F(ElementaryTest, SquareRootIsTheRoundedRootOfTheScaledOperand) {
  // The nearest integer to sqrt(x * 2^16), computed exactly.
  auto exact = [](int32_t x) {
    const uint64_t n = uint64_t(x) << 16;
    auto m = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
    while (m * m > n) --m;
    while ((m + 1) * (m + 1) <= n) ++m;
    return static_cast<int32_t>(n - m * m > m ? m + 1 : m);
  };
  std::vector<int32_t> xs = {1, 2, 3, FIX_MAX, FIX_MAX - 1};
  for (int k = 1; k <= 30; ++k) {
    const int32_t p = int32_t{1} << k;
    xs.insert(xs.end(), {p - 1, p, p + 1});
  }
  for (int32_t m = 1; m < 46341; m += 97) {  // around exact squares and half-way points
    const int64_t sq = int64_t{m} * m;
    for (int64_t d : {-1, 0, 1})
      if (sq + d > 0 && sq + d <= FIX_MAX) xs.push_back(static_cast<int32_t>(sq + d));
  }
  Draw draw(5);
  for (int i = 0; i < 1000000; ++i) xs.push_back(std::abs(draw()) | 1);
  for (int32_t x : xs) ASSERT_EQ(square_root(x), exact(x)) << x;
}

TEST_F(ElementaryTest, PythagoreanSumAndDifferenceAreAccurate) {
  Draw draw(17);
  for (int i = 0; i < 300000; ++i) {
    const int32_t a = draw(30), b = draw(30);
    const long double la = a, lb = b;
    const long double sum = std::sqrt(la * la + lb * lb);
    const int32_t s = hypot_sum(a, b);
    // Within a few parts in 2^27 of the result (2 units for small results).
    ASSERT_LE(std::fabs(s - sum), 2 + sum / (1 << 25)) << a << " " << b;
    if (std::abs(a) > std::abs(b) + (std::abs(a) >> 10)) {  // not nearly equal: accurate
      const long double diff = std::sqrt(la * la - lb * lb);
      ASSERT_LE(std::fabs(hypot_diff(a, b) - diff), 8 + std::abs(a) / (1 << 21)) << a << " " << b;
    }
  }
  EXPECT_FALSE(g_error.arith_overflow_flag);
  EXPECT_EQ(hypot_sum(FIX_MAX, 0), 2147483644);
  EXPECT_FALSE(g_error.arith_overflow_flag);
  EXPECT_EQ(hypot_sum(1600000000, -1600000000), FIX_MAX);  // about 2.26e9
  EXPECT_TRUE(g_error.arith_overflow_flag);
  g_error.arith_overflow_flag = false;
  EXPECT_EQ(hypot_sum(I32_MIN, I32_MIN), FIX_MAX);
  EXPECT_TRUE(g_error.arith_overflow_flag);
}

// Nearly equal operands: the iteration loses accuracy (the ratio rounds to 1) but still ends
// with a small positive result, also for operands that are equal after the halving of large
// values.
TEST_F(ElementaryTest, PythagoreanDifferenceOfNearlyEqualOperandsEnds) {
  const int32_t cases[][2] = {{1073741825, 1073741824}, {2147483647, 2147483646},
                              {600000000, 599999999},   {536870913, 536870912},
                              {3, 2},                   {2, 1}};
  for (const auto& c : cases) {
    const int32_t r = hypot_diff(c[0], c[1]);
    const long double exact = std::sqrt(static_cast<long double>(c[0]) * c[0] -
                                        static_cast<long double>(c[1]) * c[1]);
    EXPECT_GT(r, 0) << c[0];
    EXPECT_LT(r, 2 * exact + 2) << c[0];
  }
}

TEST_F(ElementaryTest, LogarithmAndExponentialAreAccurate) {
  Draw draw(23);
  for (int i = 0; i < 300000; ++i) {
    const int32_t x = std::abs(draw()) | 1;
    const long double want = std::ldexp(std::log(x / 65536.0L), 24);
    ASSERT_LE(std::fabs(fix_log(x) - want), 8) << x;
  }
  for (int i = 0; i < 300000; ++i) {
    const int32_t x = draw(28) % 174436200;
    const long double want = 65536 * std::exp(x / 16777216.0L);
    // Rounded below 2048; above, the guard bits are dropped and a few parts in 2^27 remain.
    ASSERT_LE(std::fabs(fix_exp(x) - want), 2 + want / (1 << 24)) << x;
  }
  struct Case {
    int32_t x, want;
    bool overflow;
  };
  const Case exp_cases[] = {
      {174436200, FIX_MAX, false},   {174436201, FIX_MAX, true}, {FIX_MAX, FIX_MAX, true},
      {-197694360, 0, false},        {I32_MIN, 0, false},
  };
  for (const Case& c : exp_cases) {
    g_error.arith_overflow_flag = false;
    EXPECT_EQ(fix_exp(c.x), c.want) << c.x;
    EXPECT_EQ(g_error.arith_overflow_flag, c.overflow) << c.x;
  }
  // Where fix_exp changes from rounded results to kept guard bits it stays monotone.
  EXPECT_LE(fix_exp(127919879), fix_exp(127919880));
  // 2^24 ln(32767.99998) = 174436199.6 and 2^24 ln(2^-16) = -186065279.6, truncated.
  EXPECT_EQ(fix_log(FIX_MAX), 174436199);
  EXPECT_EQ(fix_log(1), -186065279);
}

TEST_F(ElementaryTest, AnglesAreAccurateAndSinCosAgree) {
  Draw draw(31);
  const long double unit = std::ldexp(1.0L, 20) * 180 / PI;  // Angle20 units per radian
  for (int i = 0; i < 300000; ++i) {
    const int32_t x = draw(), y = draw();
    if (x == 0 && y == 0) continue;
    const long double want = std::atan2(static_cast<long double>(y), x) * unit;
    long double err = std::fabs(vector_angle(x, y) - want);
    if (err > ANGLE_180) err = std::fabs(err - ANGLE_360);  // -180 against 180
    ASSERT_LE(err, 16) << x << " " << y;  // about 2^-16 degree
  }
  for (int i = 0; i < 300000; ++i) {
    const Angle20 z = draw();
    const SinCos r = sin_cos(z);
    const long double rad = z / unit;
    ASSERT_LE(std::fabs(r.cosine - std::ldexp(std::cos(rad), 28)), 64) << z;
    ASSERT_LE(std::fabs(r.sine - std::ldexp(std::sin(rad), 28)), 64) << z;
  }
  EXPECT_FALSE(g_error.arith_overflow_flag);
}

TEST_F(ElementaryTest, SinCosListedAndReducedCases) {
  struct Case {
    Angle20 z;
    Frac28 cos, sin;
  };
  const Case cases[] = {{0, FRAC_ONE, 0},
                        {ANGLE_90, 0, FRAC_ONE},
                        {ANGLE_180, -FRAC_ONE, 0},
                        {-ANGLE_90, 0, -FRAC_ONE},
                        {4 * ANGLE_360, FRAC_ONE, 0}};
  for (const Case& c : cases) {
    const SinCos r = sin_cos(c.z);
    EXPECT_EQ(r.cosine, c.cos) << c.z;
    EXPECT_EQ(r.sine, c.sin) << c.z;
  }
  // Negative angles, down to the most negative ones, equal their positive residues.
  const Angle20 negatives[] = {-30 * ANGLE_ONE_DEGREE, -1, -ANGLE_360, I32_MIN, I32_MIN + 1,
                               -2000 * ANGLE_ONE_DEGREE};
  for (Angle20 z : negatives) {
    const SinCos r = sin_cos(z);
    const auto residue = static_cast<Angle20>(((int64_t{z} % ANGLE_360) + ANGLE_360) % ANGLE_360);
    const SinCos want = sin_cos(residue);
    EXPECT_EQ(r.cosine, want.cosine) << z;
    EXPECT_EQ(r.sine, want.sine) << z;
  }
}

// ---- domain errors ---------------------------------------------------------------------------

class ElementaryErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_runtime();
    ASSERT_TRUE(read_pool_file());
    g_error.interaction_mode = INTERACT_BATCH;
    init_arith();
  }
};

TEST_F(ElementaryErrorTest, DomainErrorsReportAndGiveZero) {
  struct Case {
    const char* name;
    int32_t (*call)();
    const char* message;
  };
  const Case cases[] = {
      {"sqrt", [] { return square_root(-2 * FIX_ONE); }, "Square root of -2 has been replaced by 0."},
      {"log 0", [] { return fix_log(0); }, "Logarithm of 0 has been replaced by 0."},
      {"log", [] { return fix_log(-32768); }, "Logarithm of -0.5 has been replaced by 0."},
      {"diff", [] { return hypot_diff(-FIX_ONE, 3 * FIX_ONE); },
       "Pythagorean difference 1 pyth_minus 3 has been replaced by 0."},
      {"angle", [] { return vector_angle(0, 0); }, "angle is taken as 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int streak = g_error.error_streak;
    int32_t result = -1;
    const std::string text = test::printed([&] { result = c.call(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_error.error_streak, streak + 1);
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
    EXPECT_NE(text.find(string_text(S_ARITH_HELP_ZERO_USED)), std::string::npos) << text;
  }
  // Equal magnitudes and zero arguments that are in the domain are no error.
  EXPECT_EQ(hypot_diff(-7, 7), 0);
  EXPECT_EQ(square_root(0), 0);
  EXPECT_EQ(g_error.error_streak, 5);
}

// ---- random numbers --------------------------------------------------------------------------

TEST_F(ElementaryTest, SameSeedSameSequence) {
  auto sequence = [](int32_t seed) {
    seed_random_pool(seed);
    std::vector<int32_t> out;
    for (int i = 0; i < 200; ++i) out.push_back(i % 3 ? uniform_deviate(1000 * FIX_ONE)
                                                      : normal_deviate());
    return out;
  };
  const std::vector<int32_t> a = sequence(123456789);
  EXPECT_EQ(a, sequence(123456789));
  EXPECT_EQ(sequence(-123456789), a);  // only the magnitude of the seed counts
  EXPECT_NE(sequence(123456788), a);
  // The first value drawn after seeding is random_pool[53].
  seed_random_pool(42);
  const Frac28 first = g_arith.random_pool[53];
  EXPECT_EQ(uniform_deviate(FIX_MAX), frac_mul(FIX_MAX, first));
  EXPECT_EQ(g_arith.random_index, 53);
}

TEST_F(ElementaryTest, PoolStaysInRangeAndRefillsAfter55Draws) {
  seed_random_pool(7);
  for (int i = 0; i < 5 * RANDOM_POOL_SIZE; ++i) {
    for (Frac28 v : g_arith.random_pool) ASSERT_TRUE(v >= 0 && v < FRAC_ONE);
    uniform_deviate(FIX_ONE);
    ASSERT_EQ(g_arith.random_index, (53 - i + 5 * RANDOM_POOL_SIZE) % RANDOM_POOL_SIZE) << i;
  }
}

TEST_F(ElementaryTest, DeviatesHaveTheirDistributions) {
  seed_random_pool(2718281);
  const int n = 200000;
  long double sum = 0, sum_sq = 0;
  for (int i = 0; i < n; ++i) {
    const Fix16 u = uniform_deviate(-10 * FIX_ONE);
    ASSERT_TRUE(u <= 0 && u > -10 * FIX_ONE) << u;
    sum += u;
  }
  EXPECT_NEAR(static_cast<double>(sum / n / FIX_ONE), -5.0, 0.05);
  sum = 0;
  for (int i = 0; i < n; ++i) {
    const long double x = normal_deviate() / 65536.0L;
    sum += x;
    sum_sq += x * x;
  }
  EXPECT_NEAR(static_cast<double>(sum / n), 0.0, 0.01);
  EXPECT_NEAR(static_cast<double>(sum_sq / n), 1.0, 0.02);
  EXPECT_EQ(uniform_deviate(0), 0);
  // Every draw for the smallest x rounds either to 0 or to x itself, which is excluded.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(uniform_deviate(1), 0);
}

}  // namespace
}  // namespace zv

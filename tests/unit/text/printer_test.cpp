/*
 * Checks how the printer writes numbers, strings and unprintable codes, where it breaks lines, and
 * which stream the selector sends output to. Tests of text forms collect the output in the string
 * pool through test::printed, while layout tests capture standard output or read back a temporary
 * transcript. Both kinds work on the shared g_print state, so the run-time is set up again before
 * each test. A test that opens a transcript clears log_file again, so that no closed stream stays
 * behind.
 */
#include "text/printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace zv {
namespace {

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_runtime(); }
};

// The cases lie on both sides of minus one hundred million, with last digits 9 and 0 to catch a
// wrong carry. The smallest 32-bit value has no positive counterpart, so it cannot be printed by
// simply negating it.
TEST_F(PrinterTest, IntegersIncludingTheOverflowSafePath) {
  struct Case { int32_t n; const char* text; } cases[] = {
      {0, "0"}, {7, "7"}, {-7, "-7"}, {99999999, "99999999"}, {-99999999, "-99999999"},
      {-100000000, "-100000000"}, {-100000009, "-100000009"}, {-100000010, "-100000010"},
      {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const Case& c : cases)
    EXPECT_EQ(test::printed([&] { emit_integer(c.n); }), c.text) << c.n;
}

// A value is n/65536, printed with at most five decimals and no more than identify it. 6554/65536
// is about 0.100006, yet "0.1" is enough, since 0.1 * 65536 = 6553.6 rounds back to 6554. Likewise
// 1/65536, about 0.0000153, prints as 0.00002.
TEST_F(PrinterTest, Fix16PrintsOnlyTheDigitsNeeded) {
  struct Case { Fix16 s; const char* text; } cases[] = {
      {65536, "1"}, {32768, "0.5"}, {1, "0.00002"}, {-98304, "-1.5"}, {21845, "0.33333"},
      {2147483647, "32767.99998"}, {0, "0"}, {6554, "0.1"}, {-1, "-0.00002"}, {655360, "10"},
      {-2147483647, "-32767.99998"}, {-2147483647 - 1, "-32768"}};
  for (const Case& c : cases)
    EXPECT_EQ(test::printed([&] { emit_fix16(c.s); }), c.text) << c.s;
}

TEST_F(PrinterTest, PairsAndTwoDigits) {
  EXPECT_EQ(test::printed([] { emit_pair(65536, -32768); }), "(1,-0.5)");
  EXPECT_EQ(test::printed([] { emit_two_digits(7); }), "07");
  // The sign is dropped and the last two digits are kept: 1234 mod 100 is 34.
  EXPECT_EQ(test::printed([] { emit_two_digits(-1234); }), "34");
}

// String numbers 0 to 255 are the single-character strings. Codes below 32 show as the character
// 64 higher, 127 as the one 64 lower, and unprintable codes from 128 as two lowercase hex digits.
TEST_F(PrinterTest, VisibleFormsOfUnprintableCodes) {
  EXPECT_EQ(string_text(0), "^^@");
  EXPECT_EQ(string_text(31), "^^_");
  EXPECT_EQ(string_text(65), "A");
  EXPECT_EQ(string_text(127), "^^?");
  EXPECT_EQ(string_text(128), "^^80");
  EXPECT_EQ(string_text(255), "^^ff");
  // The explicit length fixes the string at two characters, the second being code 1.
  StrNum s = make_string(std::string("a\x01", 2));
  EXPECT_EQ(test::printed([&] { emit_string_visible(s); }), "a^^A");
  EXPECT_EQ(test::printed([] { emit_string(-5); }), "(bad string)");
}

TEST_F(PrinterTest, CharacterTablesRoundTripPrintableCodes) {
  for (int c = 32; c <= 126; ++c) {
    EXPECT_EQ(g_print.char_to_text[c], c);
    EXPECT_EQ(g_print.text_to_char[c], c);
  }
  EXPECT_EQ(g_print.char_to_text[200], 127);
  EXPECT_EQ(g_print.text_to_char[127], 31);  // the last unprintable code written as 127
  EXPECT_EQ(g_print.text_to_char[200], 127);
  EXPECT_EQ(g_print.text_to_char[9], 9);
  // Either flag on its own lets high codes such as 200 or 254 map to themselves, but 255 still
  // becomes 127.
  set_eight_bit_codes(false, true);
  EXPECT_EQ(g_print.char_to_text[200], 200);
  EXPECT_EQ(g_print.text_to_char[200], 200);
  EXPECT_EQ(g_print.char_to_text[255], 127);
  set_eight_bit_codes(true, false);
  EXPECT_EQ(g_print.char_to_text[128], 128);
  EXPECT_EQ(g_print.text_to_char[254], 254);
  EXPECT_EQ(g_print.text_to_char[255], 127);
}

TEST_F(PrinterTest, OptionOShowsHighCodesAsThemselves) {
  set_eight_bit_codes(true, false);
  // The visible forms are stored when the strings are made, so changing the flags has no effect on
  // them until they are built again.
  make_character_strings();
  EXPECT_EQ(string_text(128), "\x80");
  EXPECT_EQ(string_text(254), "\xfe");
  EXPECT_EQ(string_text(255), "^^ff");
  EXPECT_EQ(string_text(127), "^^?");
  EXPECT_EQ(string_text(1), "^^A");
  // By default 95 printable codes take 1 character, 33 take 3 and 128 take 4, which makes 706.
  // Codes 128 to 254 now take 1 instead of 4, saving 3 each and leaving 325.
  EXPECT_EQ(g_pool.pool_used, 706 - 127 * 3);
}

TEST_F(PrinterTest, TrapModeLinesBreakAtSeventyTwo) {
  set_print_widths(72, g_print.context_width, g_print.context_half_width);
  g_print.selector = OUT_TERMINAL;
  testing::internal::CaptureStdout();
  // 145 is two full lines of 72 and one character more, which leaves the column at 1.
  for (int i = 0; i < 145; ++i) emit_char('x');
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            std::string(72, 'x') + "\n" + std::string(72, 'x') + "\nx");
  EXPECT_EQ(g_print.terminal_column, 1);
}

TEST_F(PrinterTest, LinesBreakAtTheMaximumWidthOnBothStreams) {
  std::FILE* log = std::tmpfile();
  g_print.log_file = log;
  g_print.selector = OUT_BOTH;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 80; ++i) emit_char('x');
  std::string term = testing::internal::GetCapturedStdout();
  std::string line79(79, 'x');
  EXPECT_EQ(term, line79 + "\nx");
  // Going back to the start is also required by the C library between writing to a stream and
  // reading from it.
  std::rewind(log);
  char buf[200] = {};
  size_t n = std::fread(buf, 1, sizeof buf, log);
  EXPECT_EQ(std::string(buf, n), line79 + "\nx");
  EXPECT_EQ(g_print.terminal_column, 1);
  EXPECT_EQ(g_print.log_column, 1);
  // A fresh line at column 0 adds no empty line; at column 1 it ends the line.
  testing::internal::CaptureStdout();
  // The column is 1 here, so a line end comes before the y. After end_line it is 0, and the z
  // follows directly.
  emit_on_fresh_line('y');
  end_line();
  emit_on_fresh_line('z');
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\ny\nz");
  g_print.log_file = nullptr;
  std::fclose(log);
}

TEST_F(PrinterTest, ContextRingStoresOnlyBelowItsLimit) {
  g_print.selector = OUT_PSEUDO;
  g_print.char_tally = 0;
  // Characters are stored while the tally is below this limit, but counted regardless: the d
  // raises the tally to 4 and leaves slot 3 untouched.
  g_print.ring_limit = 3;
  emit_text("abcd");
  EXPECT_EQ(g_print.char_tally, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(g_print.context_ring), 3), "abc");
  EXPECT_EQ(g_print.context_ring[3], 0);
}

TEST_F(PrinterTest, DiagnosticsGoToTheTranscriptUnlessTracedToTerminal) {
  g_print.selector = OUT_BOTH;
  open_diagnostic();
  EXPECT_EQ(g_print.selector, OUT_LOG);
  EXPECT_EQ(g_error.run_status, STATUS_WARNING);
  // The transcript has to be open before close_diagnostic, which starts with the selector still on
  // OUT_LOG and then restores the one saved by open_diagnostic.
  g_print.log_file = std::tmpfile();
  close_diagnostic(false);
  EXPECT_EQ(g_print.selector, OUT_BOTH);
  std::fclose(g_print.log_file);
  g_print.log_file = nullptr;
  set_internal(INT_TRACE_TO_TERMINAL, FIX_ONE);
  g_print.selector = OUT_BOTH;
  open_diagnostic();
  EXPECT_EQ(g_print.selector, OUT_BOTH);
  // No transcript is open any more, so the selector must not be left naming one.
  g_print.selector = OUT_TERMINAL;
}

}  // namespace
}  // namespace zv

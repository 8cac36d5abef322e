/*
 * Checks the life of strings in the pool, their comparison, the capacity limits and the reading of
 * the pool file. The pool behaves as a stack: strings are numbered in the order they are made, the
 * start of the next string marks the end of the one before, and room is regained from the top. One
 * fixture starts with the generated strings loaded. The other writes its own zv.poo and reads it
 * into a pool holding just the 256 single-character strings, so the first line of the file becomes
 * string 256.
 */
#include "text/string_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pool_strings.h"
#include "test_support.h"

namespace zv {
namespace {

class StringPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_runtime(); }
};

// The five strings get the numbers base to base + 4. Dropping b, c and d leaves the count at base
// + 5, because e still lies above them; dropping e then removes all four, and the count falls to
// base + 1.
TEST_F(StringPoolTest, DroppingTheNewestStringTakesUnusedOnesBelowAlong) {
  StrNum base = g_pool.string_count;
  StrNum a = make_string("keep");
  StrNum b = make_string("b");
  StrNum c = make_string("c");
  StrNum d = make_string("d");
  StrNum e = make_string("e");
  drop_string(b);
  drop_string(c);
  drop_string(d);
  EXPECT_EQ(g_pool.string_count, e + 1);  // older strings are only marked
  drop_string(e);
  EXPECT_EQ(g_pool.string_count, a + 1);
  EXPECT_EQ(a, base);
  // The characters are given back along with the numbers.
  EXPECT_EQ(g_pool.pool_used, g_pool.string_starts[a + 1]);
  EXPECT_EQ(string_text(a), "keep");
}

// A new string starts with one reference, so one bump and two releases remove it. A count that
// climbs to REF_PERMANENT stays there: even 300 releases after 200 bumps leave the string in
// place.
TEST_F(StringPoolTest, ReferenceCountsSaturate) {
  StrNum s = make_string("shared");
  bump_string_ref(s);
  release_string_ref(s);
  EXPECT_EQ(g_pool.string_count, s + 1);
  release_string_ref(s);
  EXPECT_EQ(g_pool.string_count, s);
  StrNum p = make_string("permanent");
  for (int i = 0; i < 200; ++i) bump_string_ref(p);
  EXPECT_EQ(g_pool.string_refs[p], REF_PERMANENT);
  for (int i = 0; i < 300; ++i) release_string_ref(p);
  EXPECT_EQ(g_pool.string_count, p + 1);
}

// The first differing character decides, so "b" sorts after the longer "abc"; a string that is a
// prefix of another sorts before it.
TEST_F(StringPoolTest, CompareAndBufferEquality) {
  StrNum ab = make_string("ab"), abc = make_string("abc"), b = make_string("b");
  EXPECT_EQ(compare_strings(ab, abc), -1);
  EXPECT_EQ(compare_strings(b, abc), 1);
  EXPECT_EQ(compare_strings(abc, abc), 0);
  g_line.line_buffer[10] = 'a';
  g_line.line_buffer[11] = 'b';
  g_line.line_buffer[12] = 'z';
  // Just as many characters are compared as the string has, so the z at position 12 does not
  // matter to "ab" but makes "abc" fail.
  EXPECT_TRUE(equals_buffer(ab, 10));
  EXPECT_FALSE(equals_buffer(abc, 10));
}

TEST_F(StringPoolTest, FullPoolAndTooManyStringsEndTheJob) {
  g_print.selector = OUT_NONE;
  g_error.interaction_mode = INTERACT_BATCH;
  // A request for the whole capacity cannot fit, since the pool already holds strings.
  EXPECT_THROW(reserve_pool_room(g_pool.pool_capacity), TerminateJob);
  EXPECT_EQ(g_error.run_status, STATUS_FATAL);
  // Start again after the fatal end. The reset also restores the printer and error settings, so
  // both are set once more.
  test::reset_runtime();
  g_print.selector = OUT_NONE;
  g_error.interaction_mode = INTERACT_BATCH;
  while (g_pool.string_count < MAX_STRINGS) close_string();
  // Closing a string without adding characters makes an empty one, so the loop used up the string
  // numbers and no pool room. This call asks for one number too many.
  EXPECT_THROW(close_string(), TerminateJob);
}

// Each case writes zv.poo into a fresh directory and reads it.
class PoolFileTest : public ::testing::Test {
 protected:
  // The run-time is not reset here, because read() does that with the capacity its case needs.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("zv_pool_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static std::string checksum_line() {
    char buf[16];
    // Padded with zeros because the reader insists on nine digits. Star, digits, line feed and the
    // ending null take 12 of the 16 bytes.
    std::snprintf(buf, sizeof buf, "*%09u\n", POOL_CHECKSUM);
    return buf;
  }
  // Reads `contents` as the pool file; returns what read_pool_file printed, and its result.
  std::string read(const std::string& contents, bool& ok, int32_t capacity = POOL_DEFAULT) {
    // Every call starts from a bare pool, so strings from an earlier case are gone and numbering
    // begins at 256 again.
    test::reset_runtime_bare(capacity);
    // The temporary stream is closed at the end of this statement, so the contents are on disk
    // before the pool file is read.
    std::ofstream(dir_ / "zv.poo", std::ios::binary) << contents;
    testing::internal::CaptureStdout();
    ok = read_pool_file();
    return testing::internal::GetCapturedStdout();
  }
  std::filesystem::path dir_, old_;
};

TEST_F(PoolFileTest, LinesGiveStringsOfTheirDeclaredLength) {
  bool ok = false;
  // The two digits give the length: "05ab" is filled with blanks to five characters and "03abcdef"
  // is cut to three. Six lines take numbers 256 to 261, so the count ends at 262.
  std::string out = read("00\n05ab\n03abcdef\r\n02xy\n04cd\r\n01z\n" + checksum_line(), ok);
  ASSERT_TRUE(ok) << out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(string_text(256), "");
  EXPECT_EQ(string_text(257), "ab   ");
  EXPECT_EQ(string_text(258), "abc");
  EXPECT_EQ(g_pool.string_count, 262);
  EXPECT_EQ(string_text(259), "xy");
  EXPECT_EQ(string_text(260), "cd  ");  // CR LF is one line end
  EXPECT_EQ(string_text(261), "z");
  EXPECT_EQ(g_pool.string_refs[258], REF_PERMANENT);
}

TEST_F(PoolFileTest, MalformedFilesAreRefusedWithTheirMessage) {
  struct Case { std::string contents; const char* message; } cases[] = {
      {"03abc\n", "! ZV.POOL has no check sum.\n"},
      {"", "! ZV.POOL has no check sum.\n"},
      {"*12345678\n", "! ZV.POOL check sum doesn't have nine digits.\n"},
      {"*12345678x\n", "! ZV.POOL check sum doesn't have nine digits.\n"},
      {"a3abc\n", "! ZV.POOL line doesn't begin with two digits.\n"},
      {"3 abc\n", "! ZV.POOL line doesn't begin with two digits.\n"},
  };
  for (const Case& c : cases) {
    // Starts as true, so that the false checked below must come from the reader.
    bool ok = true;
    EXPECT_EQ(read(c.contents, ok), c.message) << c.contents;
    EXPECT_FALSE(ok);
  }
  bool ok = true;
  char other[16];
  // A well-formed check sum that is off by one. The remainder keeps it within nine digits even if
  // adding 1 would carry into a tenth.
  std::snprintf(other, sizeof other, "*%09u\n", (POOL_CHECKSUM + 1) % 1000000000u);
  EXPECT_EQ(read(other, ok), "! ZV.POOL doesn't match; SPINDLE me again.\n");
  EXPECT_FALSE(ok);
}

TEST_F(PoolFileTest, TheRunKeepsEightThousandCharacters) {
  // 706 characters of single-character strings, then 99-character lines up to the limit.
  std::string line = "99" + std::string(99, 'x') + "\n";
  std::string contents;
  for (int i = 0; i < 120; ++i) contents += line;
  bool ok = true;
  EXPECT_EQ(read(contents + checksum_line(), ok, 20000), "! You have to increase POOLSIZE.\n");
  EXPECT_FALSE(ok);
  // 20000 - 8000 - 706 leaves 11294 characters, room for 114 lines of 99 (11286), so the count
  // stops at 370. The 120 lines written are enough to pass that limit.
  EXPECT_EQ(g_pool.string_count, 256 + (20000 - 8000 - 706) / 99);
}

TEST_F(PoolFileTest, APoolFileWithTooManyStringsIsRefused) {
  std::string contents;
  // Empty strings use no characters, so it is the number of strings that runs out. The 256 already
  // present mean the limit comes before the last line.
  for (int i = 0; i < MAX_STRINGS; ++i) contents += "00\n";
  bool ok = true;
  EXPECT_EQ(read(contents + checksum_line(), ok), "! ZV.POOL has too many strings.\n");
  EXPECT_FALSE(ok);
  EXPECT_EQ(g_pool.string_count, MAX_STRINGS);
}

TEST_F(PoolFileTest, MissingFileAndTheGeneratedFile) {
  bool ok = true;
  test::reset_runtime_bare();
  unsetenv("BZVBAS");
  // Removing a file that does not exist is not an error here; it just returns false.
  std::filesystem::remove(dir_ / "zv.poo");
  // Found in the build tree's data directory, which is searched last.
  testing::internal::CaptureStdout();
  ok = read_pool_file();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(g_pool.string_count, 256 + POOL_STRING_COUNT);
  // The string constants are numbers into the pool, so these two checks show that they agree with
  // the order of lines in the file.
  EXPECT_TRUE(string_equals(S_KW_IF, "if"));
  EXPECT_TRUE(string_equals(S_IQ_BOUNDARY_CHAR, "boundary_char"));
}

}  // namespace
}  // namespace zv

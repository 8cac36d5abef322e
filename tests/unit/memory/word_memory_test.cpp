// WordMemory: the byte views of a word, reference counts and the statistics line.
#include "memory/word_memory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace zv {
namespace {

// Exercises the global word memory through its free functions: halves and single bytes of a word,
// whole-word copies, counting in the second half, and the paging setup with its printed
// statistics. The memory is shared global state, so the fixture initialises it again before each
// test, and tests may reuse references freely. The paging tests depend on call order: an array is
// registered first, then the setup turns the registered size into a page count, and the finish
// call prints.
class WordMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { init_word_memory(); }
};

TEST_F(WordMemoryTest, ByteViewsOverlaySecondHalf) {
  struct Case {
    const char* what;
    int kind;  // 0 type byte, 1 name kind byte, 2 second half, 3 first half
    uint32_t value;
    int32_t first_after;
    uint32_t second_after;
  };
  const Case cases[] = {
      {"type byte", 0, 0xAB, 0x01020304, 0x112233ABu},
      {"name kind byte", 1, 0xCD, 0x01020304, 0x1122CD44u},
      {"second half", 2, 0xFFFFFFFFu, 0x01020304, 0xFFFFFFFFu},
      {"first half", 3, 0x80000000u, INT32_MIN, 0x11223344u},
  };
  const NodeRef p = 4711;
  for (const Case& c : cases) {
    // Both halves are refilled for every case, so a byte write is judged against known neighbours:
    // 0xAB over 0x11223344 must give 0x112233AB.
    write_first_half(p, 0x01020304);
    write_second_half(p, 0x11223344);
    switch (c.kind) {
      case 0: write_type_byte(p, static_cast<uint8_t>(c.value)); break;
      case 1: write_name_kind_byte(p, static_cast<uint8_t>(c.value)); break;
      case 2: write_second_half(p, static_cast<int32_t>(c.value)); break;
      default: write_first_half(p, static_cast<int32_t>(c.value)); break;
    }
    EXPECT_EQ(read_first_half(p), c.first_after) << c.what;
    EXPECT_EQ(static_cast<uint32_t>(read_second_half(p)), c.second_after) << c.what;
    // The byte views are the low bits of the second half: for 0x1122CD44 the type byte is 0x44 and
    // the name kind byte 0xCD.
    EXPECT_EQ(read_type_byte(p), c.second_after & 0xFFu) << c.what;
    EXPECT_EQ(read_name_kind_byte(p), (c.second_after >> 8) & 0xFFu) << c.what;
    EXPECT_EQ(read_first_half(p - 1), 0) << c.what << ": neighbour touched";
    EXPECT_EQ(read_second_half(p + 1), 0) << c.what << ": neighbour touched";
  }
}

TEST_F(WordMemoryTest, RawBytesAreLittleEndian) {
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP() << "big-endian host";
  const NodeRef p = 262141;
  write_first_half(p, 0x04030201);
  write_second_half(p, 0x08070605);
  write_type_byte(p, 0x55);
  write_name_kind_byte(p, 0x66);
  unsigned char bytes[8];
  ASSERT_EQ(word_memory_size(), 262144u);
  std::memcpy(bytes, word_memory_data() + p, 8);
  // Bytes 5 and 6 of the second half are replaced by the two byte writes; 7 and 8 must survive.
  const unsigned char expected[8] = {1, 2, 3, 4, 0x55, 0x66, 7, 8};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
}

TEST_F(WordMemoryTest, WholeWordCopies) {
  write_word(10, MemWord{-5, 77});
  write_word(11, read_word(10));
  write_first_half(10, 1);
  EXPECT_EQ(read_first_half(11), -5);
  EXPECT_EQ(read_second_half(11), 77);
}

// Steps such as 255 to 256 need a carry out of the type byte, and the extremes must wrap around.
TEST_F(WordMemoryTest, CountsChangeTheWholeSecondHalf) {
  struct Case {
    int32_t start;
    bool up;
    int32_t result;
  };
  const Case cases[] = {
      {0, true, 1},          {255, true, 256},     {INT32_MAX, true, INT32_MIN},
      {0, false, -1},        {256, false, 255},    {INT32_MIN, false, INT32_MAX},
  };
  for (const Case& c : cases) {
    write_first_half(99, 42);
    write_second_half(99, c.start);
    if (c.up)
      increment_second_half(99);
    else
      decrement_second_half(99);
    EXPECT_EQ(read_second_half(99), c.result) << c.start << (c.up ? " +1" : " -1");
    EXPECT_EQ(read_first_half(99), 42);
  }
}

TEST_F(WordMemoryTest, StatisticsLineHasOnlyZeroCounts) {
  register_paged_array(262143);
  setup_paged_memory();
  // 262144 words fill exactly 1024 pages, so a page holds 256, and 262143 must round up to 1024.
  EXPECT_EQ(g_word_memory.paging.total_pages, 1024);
  for (int call = 0; call < 2; ++call) {  // a second call prints the line again
    ::testing::internal::CaptureStdout();
    finish_paged_memory(true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "m0+0 s0\n");
  }
  ::testing::internal::CaptureStdout();
  finish_paged_memory(false);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(WordMemoryTest, RegisteredArrayOverThePageLimitEnds) {
  register_paged_array(262144);  // exactly 1024 pages still fits
  setup_paged_memory();
  EXPECT_EQ(g_word_memory.paging.total_pages, 1024);
  register_paged_array(262145);
  // Registration itself does not end the run, the setup does; the exit happens in a child process,
  // so the test program continues.
  EXPECT_EXIT(setup_paged_memory(), ::testing::ExitedWithCode(241), "");
}

#ifdef ZV_CHECKING
TEST_F(WordMemoryTest, CheckingBuildStopsOnBadReference) {
  // 262144 is one past the last valid reference.
  EXPECT_DEATH(read_first_half(262144), "out of range");
  EXPECT_DEATH(write_type_byte(-1, 0), "out of range");
}
#endif

}  // namespace
}  // namespace zv

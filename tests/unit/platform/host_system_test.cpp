#include "platform/host_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace zv {
namespace {

int g_other[2];     // the descriptor answered while the terminal is awaited
int g_terminal[2];  // what the terminal reads
int g_answered;

// Answers the other descriptor, and only then does the "user" type a line.
void answer() {
  char c;
  ASSERT_EQ(read(g_other[0], &c, 1), 1);
  ++g_answered;
  ASSERT_EQ(write(g_terminal[1], "typed\n", 6), 6);
  close(g_terminal[1]);
}

TEST(HostTerminal, AWaitForTheTerminalAnswersTheOtherDescriptorFirst) {
  ASSERT_EQ(pipe(g_other), 0);
  ASSERT_EQ(pipe(g_terminal), 0);
  ASSERT_EQ(write(g_other[1], "x", 1), 1);
  g_answered = 0;
  std::FILE* saved = stdin;
  stdin = fdopen(g_terminal[0], "rb");
  host_set_terminal_wait(g_other[0], answer);
  std::string line;
  alarm(10);  // without the answer the read would wait for ever: end the test binary instead
  const bool got = host_read_terminal_line(line);
  alarm(0);
  host_set_terminal_wait(-1, nullptr);
  std::fclose(stdin);
  stdin = saved;
  close(g_other[0]);
  close(g_other[1]);
  EXPECT_TRUE(got);
  EXPECT_EQ(line, "typed");
  EXPECT_EQ(g_answered, 1);
}

TEST(HostHeap, CheckedArrays) {
  void* p = alloc_checked_array(1, 65535);
  ASSERT_NE(p, nullptr);
  std::memset(p, 1, 65535);
  free_checked_array(p);
  p = alloc_checked_array(4, 0);
  EXPECT_NE(p, nullptr);
  free_checked_array(p);

  struct Case {
    size_t elem;
    size_t count;
  };
  const Case too_big[] = {{1, 65536}, {8, 8192}, {65536, 1}, {SIZE_MAX / 2, 4}};
  for (const Case& c : too_big)
    EXPECT_EXIT(alloc_checked_array(c.elem, c.count), ::testing::ExitedWithCode(254),
                "\nDYN: array too big\n")
        << c.elem << " x " << c.count;
}

}  // namespace
}  // namespace zv

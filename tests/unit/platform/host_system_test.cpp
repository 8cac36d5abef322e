#include "platform/host_system.h"

#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace
}  // namespace zv

/*
 * Checks what the checked file calls report: a WriteCheck keeps the errno of its first failed
 * write, a write still in the buffer may show its failure only when the file is closed, and a
 * failed open gives null and the system's reason.
 */
#include "platform/checked_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {
namespace {

// The first failure's reason is kept; later failures and successes do not replace it.
TEST(CheckedOutputTest, KeepsTheFirstFailureReason) {
  WriteCheck check{0};
  EXPECT_TRUE(note_write(check, true));
  EXPECT_EQ(check.error, 0);
  errno = ENOSPC;
  EXPECT_FALSE(note_write(check, false));
  errno = EACCES;
  note_write(check, false);
  note_write(check, true);
  EXPECT_EQ(check.error, ENOSPC);
  EXPECT_EQ(host_error_text(check.error), "No space left on device");
}

TEST(CheckedOutputTest, FullDeviceFailsAtTheLatestOnClose) {
  int error = 0;
  FILE* f = host_open("/dev/full", "wb", error);
  if (!f) GTEST_SKIP() << "no /dev/full";
  WriteCheck check{0};
  for (int k = 0; k < 10; ++k) checked_put(f, check, 'x');  // buffered: may not fail yet
  EXPECT_EQ(checked_close(f, check), ENOSPC);
  EXPECT_EQ(f, nullptr);
}

TEST(CheckedOutputTest, OpeningGivesTheSystemsReason) {
  int error = 0;
  // On Linux fopen opens a directory for reading without complaint, so this refusal has to be made
  // at opening.
  EXPECT_EQ(host_open("/", "rb", error), nullptr);
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(host_open("/nonexistent/zv/file", "rb", error), nullptr);
  EXPECT_EQ(error, ENOENT);
  // Root can read a file whatever its mode, so EACCES is expected only for other users.
  if (geteuid() != 0) {
    char path[] = "/tmp/zv_unreadableXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    chmod(path, 0);
    EXPECT_EQ(host_open(path, "rb", error), nullptr);
    EXPECT_EQ(error, EACCES);
    unlink(path);
  }
}

}  // namespace
}  // namespace zv

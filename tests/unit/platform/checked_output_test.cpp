#include "platform/checked_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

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

std::string contents(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Writes text to path through one of the two ways of opening an output, perhaps with a failed
// write; *seen gets what the name showed before the close. Returns what the open or close_output
// gave.
using OutputOpener = FILE* (*)(const std::string&, OutputPlace&, int&);
int write_output(OutputOpener open, const char* path, const char* text, bool fail_a_write,
                 std::string* seen) {
  OutputPlace place;
  int error = 0;
  FILE* f = open(path, place, error);
  if (!f) return error;
  WriteCheck check{0};
  checked_text(f, check, text);
  if (fail_a_write) {
    errno = ENOSPC;
    note_write(check, false);
  }
  checked_flush(f, check);
  if (seen) *seen = contents(path);
  return close_output(f, check, place);
}
int replace_with(const char* path, const char* text, bool fail_a_write = false) {
  return write_output(open_output, path, text, fail_a_write, nullptr);
}
int write_in_place(const char* path, const char* text, std::string* seen = nullptr) {
  return write_output(open_output_in_place, path, text, false, seen);
}

// The new file takes the name only when complete: a failed write leaves the old one and no
// temporary file; a symbolic link stays and the file it leads to is replaced, keeping its
// permissions; a folder is refused at the open.
TEST(CheckedOutputTest, OutputReplacesItsNameOnlyWhenComplete) {
  test::ScratchDirectory dir("zv_replace");
  ASSERT_TRUE(dir.entered());
  ASSERT_EQ(replace_with("a.out", "old"), 0);
  EXPECT_EQ(replace_with("a.out", "half", true), ENOSPC);
  EXPECT_EQ(contents("a.out"), "old");
  ASSERT_EQ(chmod("a.out", 0640), 0);
  ASSERT_EQ(symlink("a.out", "link.out"), 0);
  EXPECT_EQ(replace_with("link.out", "new"), 0);
  struct stat st;
  ASSERT_EQ(lstat("link.out", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(contents("a.out"), "new");
  ASSERT_EQ(stat("a.out", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(mkdir("d.out", 0755), 0);
  EXPECT_EQ(replace_with("d.out", "x"), EISDIR);
  const std::string longest(250, 'n');  // no room for a temporary name made from it
  EXPECT_EQ(replace_with(longest.c_str(), "long"), 0);
  EXPECT_EQ(contents(longest.c_str()), "long");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) entries += e.exists() ? 1 : 0;
  EXPECT_EQ(entries, 4);  // a.out, link.out, d.out, nnn...: nothing temporary is left
}

// Written in place: the name shows the new text while it grows, an earlier file's permissions
// stay, a link still leads to the file, a file of two names is written over, so that both names
// show the new text, and nothing written over a longer file leaves it empty.
TEST(CheckedOutputTest, InPlaceOutputStartsEmptyAndKeepsWhatLeadsToIt) {
  test::ScratchDirectory dir("zv_in_place");
  ASSERT_TRUE(dir.entered());
  ASSERT_EQ(write_in_place("t.log", "a longer first text\n"), 0);
  ASSERT_EQ(chmod("t.log", 0604), 0);
  std::string seen;
  const mode_t mask = umask(077);  // the new file keeps the old bits the mask would take away
  EXPECT_EQ(write_in_place("t.log", "short\n", &seen), 0);
  umask(mask);
  EXPECT_EQ(seen, "short\n");  // readable under its name while it is written
  EXPECT_EQ(contents("t.log"), "short\n");
  struct stat st;
  ASSERT_EQ(stat("t.log", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  ASSERT_EQ(symlink("t.log", "link.log"), 0);
  EXPECT_EQ(write_in_place("link.log", "through the link\n"), 0);
  ASSERT_EQ(lstat("link.log", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(contents("t.log"), "through the link\n");
  ASSERT_EQ(link("t.log", "second.log"), 0);
  EXPECT_EQ(write_in_place("t.log", "both\n"), 0);
  EXPECT_EQ(contents("second.log"), "both\n");
  EXPECT_EQ(write_in_place("t.log", ""), 0);
  EXPECT_EQ(contents("t.log"), "");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(".")) entries += e.exists() ? 1 : 0;
  EXPECT_EQ(entries, 3);  // t.log, link.log, second.log: nothing temporary is left
  EXPECT_EQ(write_in_place("/dev/null", "x"), 0);  // a device is written as it is, never replaced
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A name that another file took while the output was open is a failure of its own.
TEST(CheckedOutputTest, ANameThatLeadsElsewhereIsAFailure) {
  test::ScratchDirectory dir("zv_name_lost");
  ASSERT_TRUE(dir.entered());
  OutputPlace place;
  int error = 0;
  FILE* f = open_output_in_place("log.out", place, error);
  ASSERT_NE(f, nullptr);
  WriteCheck check{0};
  checked_text(f, check, "text");
  ASSERT_EQ(rename("log.out", "moved.out"), 0);
  EXPECT_EQ(close_output(f, check, place), OUTPUT_NAME_LOST);
  EXPECT_EQ(host_error_text(OUTPUT_NAME_LOST), "its name no longer leads to the file written");
}

}  // namespace
}  // namespace zv

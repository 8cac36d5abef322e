/*
 * Drives the line reader and the file-name helpers through the global state they share, and checks
 * what they leave behind. File and terminal lines land in g_line's buffer between line_start and
 * line_end. File names follow another path: set_file_name stores one, resolve_drive_marker or
 * search_path rewrites it in place, and file_name_text reads it back. Since buffer, printer, error
 * state and stdin are process-wide, each test starts from a runtime reset in its own working
 * directory.
 */
#include "text/line_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"
#include "text/error_report.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh directory of its own.
class LineInputTest : public ::testing::Test {
 protected:
  // The process id keeps simultaneous runs apart. Tests within one process reuse the same name, so
  // they rely on TearDown having removed the directory.
  void SetUp() override {
    test::reset_runtime_bare();
    dir_ = fs::temp_directory_path() / ("zv_line_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  // Leaves the directory before deleting it, and drops the search list because the environment
  // outlives the test.
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
    unsetenv("ZV_TEST_DIRS");
  }
  static void write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // The end position is exclusive: line_end equal to line_start gives an empty string.
  static std::string line() {
    return std::string(reinterpret_cast<const char*>(g_line.line_buffer + g_line.line_start),
                       size_t(g_line.line_end - g_line.line_start));
  }
  fs::path dir_, old_;
};

// A carriage return with a line feed counts as one ending, or an extra empty line would follow
// "ab". Trailing spaces go, so the line of three blanks comes back empty yet still succeeds.
// "last" needs no terminator; only the call after it fails.
TEST_F(LineInputTest, TextLinesEndAtLineFeedCarriageReturnOrEndOfFile) {
  write("t.txt", "ab  \r\nc\rd\n   \n\nlast");
  std::FILE* f = std::fopen("t.txt", "rb");
  ASSERT_NE(f, nullptr);
  const char* expected[] = {"ab", "c", "d", "", "", "last"};
  for (const char* e : expected) {
    ASSERT_TRUE(read_text_line(f)) << e;
    EXPECT_EQ(line(), e);
  }
  EXPECT_FALSE(read_text_line(f));
  EXPECT_EQ(g_line.line_end, g_line.line_start);
  std::fclose(f);
  EXPECT_FALSE(read_text_line(nullptr));
}

TEST_F(LineInputTest, AFileLineMayFillPositionsOneTo498) {
  write("fits.txt", std::string(498, 'x') + "\n");
  std::FILE* f = std::fopen("fits.txt", "rb");
  ASSERT_TRUE(read_text_line(f));
  // Characters start at position 1, so 498 of them put the exclusive end at 499.
  EXPECT_EQ(g_line.line_end, 499);
  EXPECT_EQ(g_line.buffer_high, 499);
  std::fclose(f);
}

TEST_F(LineInputTest, BufferOverflowAbandonsBeforeAnImageAndIsACapacityErrorAfter) {
  write("long.txt", std::string(499, 'x') + "\n");
  std::FILE* f = std::fopen("long.txt", "rb");
  testing::internal::CaptureStdout();
  EXPECT_THROW(read_text_line(f), AbandonRun);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Buffer size exceeded!\n");
  std::fclose(f);

  // The same 499-character line now has to end in TerminateJob with a fatal status, instead of
  // AbandonRun and a bare message.
  test::reset_runtime();
  set_image_ident(300);  // an image (or the initialisation pool) is in place
  g_print.selector = OUT_NONE;
  g_error.interaction_mode = INTERACT_BATCH;
  f = std::fopen("long.txt", "rb");
  EXPECT_THROW(read_text_line(f), TerminateJob);
  EXPECT_EQ(g_error.run_status, STATUS_FATAL);
  std::fclose(f);
}

TEST_F(LineInputTest, TerminalLinesAndTheEndOfFileKey) {
  // The literal is split because c and d are hex digits and would otherwise be absorbed into the
  // \x1a escape.
  write("in.txt", "  typed  \r\n\x1a\nab\x1a" "cd\n");
  ASSERT_NE(std::freopen("in.txt", "rb", stdin), nullptr);
  ASSERT_TRUE(read_terminal_line());
  EXPECT_EQ(line(), "  typed");
  EXPECT_FALSE(read_terminal_line());  // the key alone
  // The rest of that line, "cd", is discarded with it: were it left over, the last read would
  // succeed.
  EXPECT_FALSE(read_terminal_line());  // after some characters, which stay in the buffer
  EXPECT_EQ(line(), "ab");
  EXPECT_FALSE(read_terminal_line());  // end of the input
  ASSERT_NE(std::freopen("/dev/null", "rb", stdin), nullptr);
}

TEST_F(LineInputTest, ATerminalReplyIsCopiedToTheTranscriptOnly) {
  write("in.txt", "y\tes\n");
  ASSERT_NE(std::freopen("in.txt", "rb", stdin), nullptr);
  const std::string log_path = (dir_ / "reply.log").string();
  g_print.log_file = std::fopen(log_path.c_str(), "w");
  g_print.selector = OUT_BOTH;
  // Starts away from zero so that the reset to column 0 is visible.
  g_print.terminal_column = 5;
  testing::internal::CaptureStdout();
  read_terminal_reply();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(g_print.selector, OUT_BOTH);
  EXPECT_EQ(g_print.terminal_column, 0);
  EXPECT_EQ(g_line.line_buffer[g_line.line_end], '%');
  // Closing flushes the buffered text before the file is read back; clearing the pointer keeps
  // later printing off a closed stream.
  std::fclose(g_print.log_file);
  g_print.log_file = nullptr;
  std::ifstream in(log_path);
  std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(logged, "y^^Ies\n");
  // No reply at all ends the job.
  test::reset_runtime();
  // The first reply used up the only line of in.txt, so this read meets the end of the input.
  g_print.selector = OUT_NONE;
  g_error.interaction_mode = INTERACT_BATCH;
  EXPECT_THROW(read_terminal_reply(), TerminateJob);
  EXPECT_EQ(g_error.run_status, STATUS_FATAL);
  ASSERT_NE(std::freopen("/dev/null", "rb", stdin), nullptr);
}

TEST_F(LineInputTest, DriveMarkerAndHostNames) {
  // With a drive letter the @ is replaced by it; with 0 the whole "@:" disappears. The host path
  // then loses any drive prefix, turns backslashes into slashes and stops at the first space, so
  // "c:lib/a.zv trailing" gives "lib/a.zv".
  struct Case { char drive; const char* name; const char* buffer; const char* path; } cases[] = {
      {'d', "@:\\x\\y", "d:\\x\\y", "/x/y"},
      {0, "@:\\x\\y", "\\x\\y", "/x/y"},
      {0, "sub\\verylongname.data", "sub\\verylongname.data", "sub/verylongname.data"},
      {0, "c:lib/a.zv trailing", "c:lib/a.zv trailing", "lib/a.zv"},
  };
  for (const Case& c : cases) {
    set_drive_letter(c.drive);
    set_file_name(c.name);
    resolve_drive_marker();
    EXPECT_EQ(file_name_text(), c.buffer) << c.name;
    EXPECT_EQ(make_os_path(file_name_text(), 128), c.path) << c.name;
  }
  // A path that does not fit is refused, never cut short.
  EXPECT_EQ(make_os_path(std::string(127, 'a'), 128), std::string(127, 'a'));
  EXPECT_EQ(make_os_path(std::string(128, 'a'), 128), "");
}

TEST_F(LineInputTest, SearchTriesTheCurrentDirectoryThenTheListInOrder) {
  fs::create_directories("one");
  fs::create_directories("two");
  write("two/f.bas", "2");
  write("one/g.bas", "1");
  write("two/g.bas", "2");
  // A missing directory is skipped, and the slash is added only where the entry lacks one: "one"
  // gives "one/g.bas", "two/" gives "two/f.bas".
  setenv("ZV_TEST_DIRS", "missing;one;two/", 1);
  set_file_name("f.bas");
  ASSERT_TRUE(search_path("ZV_TEST_DIRS"));
  EXPECT_EQ(file_name_text(), "two/f.bas");
  set_file_name("g.bas");
  ASSERT_TRUE(search_path("ZV_TEST_DIRS"));
  EXPECT_EQ(file_name_text(), "one/g.bas");
  write("g.bas", "0");
  // The name must be set afresh before each search, since a successful one has replaced it with
  // the path found.
  set_file_name("g.bas");
  ASSERT_TRUE(search_path("ZV_TEST_DIRS"));
  EXPECT_EQ(file_name_text(), "g.bas");
  set_file_name("none.bas");
  EXPECT_FALSE(search_path("ZV_TEST_DIRS"));
}

TEST_F(LineInputTest, AFileFoundAlongALongDirectoryOpens) {
  // The found path is longer than 128 characters; it must open as found.
  const fs::path deep = dir_ / std::string(70, 'd') / std::string(70, 'e');
  fs::create_directories(deep);
  write(deep / "base.bas", "12345678");
  setenv("ZV_TEST_DIRS", deep.c_str(), 1);
  set_file_name("base.bas");
  ASSERT_TRUE(search_path("ZV_TEST_DIRS"));
  EXPECT_GT(file_name_text().size(), 128u);
  // The file holds exactly one 8-byte record, so the first read fills word and the second reports
  // the end.
  RecordFile r{"", nullptr, 8, {}, true, {}, {}};
  ASSERT_TRUE(open_words_in(r));
  uint8_t word[8];
  EXPECT_TRUE(read_record(r, word));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(word), 8), "12345678");
  EXPECT_FALSE(read_record(r, word));
  close_record_file(r);
}

}  // namespace
}  // namespace zv

/*
 * Tests how a file name is read from the input line, split, composed and opened, and how the
 * opened file then feeds the tokenizer until reading returns to the terminal line. Most tests
 * write small source files, feed a line that names one and call start_input_file(). The working
 * directory, the environment and the global file handles are shared by the whole process, so the
 * fixture sets them up before each test and puts the directory back afterwards.
 */
#include "input/file_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/internal_table.h"
#include "input_fixture.h"
#include "text/string_pool.h"

namespace zv::test {
namespace {

// Each test runs in a directory of its own, so that source files and transcripts can be made.
class FileNameTest : public InputTest {
 public:
  void SetUp() override {
    InputTest::SetUp();
    // mkdtemp() writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char dir_template[] = "/tmp/zv_files_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    char cwd[4096];
    // The old directory is saved before chdir(), since TearDown() needs it to leave the scratch
    // directory.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // A search path inherited from the caller's environment could otherwise change which file a
    // test finds.
    unsetenv("DIZORIV");
  }
  void TearDown() override {
    // A test that closes the transcript itself must also set the pointer to null, or it would be
    // closed twice here.
    if (g_print.log_file) std::fclose(g_print.log_file);
    g_print.log_file = nullptr;
    for (int k = 1; k <= MAX_TEXT_LEVELS; ++k) close_text(g_input_stack.text_files[k]);
    // Leave the scratch directory before deleting it, so that the process isn't left in a
    // directory that no longer exists.
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // Printing goes to a scratch transcript, read back by captured().
  static void start_capture() {
    g_print.log_file = std::tmpfile();
    g_print.selector = OUT_LOG;
  }
  static std::string captured() {
    std::string text;
    std::fflush(g_print.log_file);
    std::rewind(g_print.log_file);
    for (int c; (c = std::fgetc(g_print.log_file)) != EOF;) text += static_cast<char>(c);
    std::fclose(g_print.log_file);
    // A new file replaces the one just read, so each call returns only what was printed since the
    // previous call: first "(part.zv", later just ")".
    g_print.log_file = std::tmpfile();
    return text;
  }

  static void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
  }

  std::string dir_, old_cwd_;
};

TEST_F(FileNameTest, NamesSplitIntoDirectoryNameAndExtension) {
  struct Case {
    const char* text;
    const char* dir;
    const char* name;
    const char* ext;
  };
  // The extension starts at the first dot after the last separator: "a.b.c" gives "a" and ".b.c",
  // while the dot in "x.y/z" belongs to the directory. Slash, backslash and colon all end the
  // directory part. Leading blanks are skipped and a semicolon ends the name.
  const Case cases[] = {
      {"dir\\sub\\name.ext", "dir\\sub\\", "name", ".ext"},
      {"c:file", "c:", "file", ""},
      {"a.b.c", "", "a", ".b.c"},
      {"x.y/z", "x.y/", "z", ""},
      {"  plain;more", "", "plain", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    feed(c.text);
    read_file_name();
    EXPECT_EQ(string_text(g_file_names.dir_part), c.dir) << c.text;
    EXPECT_EQ(string_text(g_file_names.name_part), c.name) << c.text;
    EXPECT_EQ(string_text(g_file_names.ext_part), c.ext) << c.text;
  }
}

TEST_F(FileNameTest, ComposedNamesAreCutAt255Characters) {
  StrNum longname = make_string(std::string(300, 'n'));
  compose_file_name(longname, S_TEXT_EMPTY, S_INPUT_EXT_SOURCE);
  EXPECT_EQ(g_line.file_name_length, FILE_NAME_SIZE);
  // A short name composed after the cut one must come out with its own length and no trace of the
  // 300 letters.
  g_file_names.job_stem = make_string("job");
  compose_job_file_name(S_INPUT_EXT_TRANSCRIPT);
  EXPECT_EQ(file_name_text(), "job.log");
}

TEST_F(FileNameTest, AnInputFileBecomesAFileLevelAndEndsWithItsMark) {
  write_file("part.zv", "alpha beta\ngamma\n");
  start_capture();
  feed("part ; after");
  start_input_file();
  EXPECT_EQ(captured(), "(part.zv");
  EXPECT_EQ(g_file_names.open_file_marks, 1);
  EXPECT_EQ(g_input_stack.line_number, 1);
  EXPECT_TRUE(string_equals(g_input_stack.cur.level_name, "part.zv"));
  const char* expected[] = {"alpha", "beta", "gamma"};
  for (const char* name : expected) {
    get_next_token();
    EXPECT_EQ(g_tokenizer.token_sym, sym(name));
  }
  // "gamma" stands on the second line of the file, so the count has moved on from 1.
  EXPECT_EQ(g_input_stack.line_number, 2);
  // This call meets the end of the file, prints the closing mark, drops the file level and still
  // delivers a token, the ";" left on the terminal line.
  get_next_token();
  EXPECT_EQ(captured(), ")");
  // The symbol of a single character is its character code plus one.
  EXPECT_EQ(g_tokenizer.token_sym, ';' + 1);  // reading goes on after the name on the line
  EXPECT_EQ(g_file_names.open_file_marks, 0);
  EXPECT_EQ(g_input_stack.open_files, 0);
  EXPECT_EQ(g_input_stack.line_number, 0);
}

TEST_F(FileNameTest, AFirstLineTooLongForTheBufferIsReportedAsLineOne) {
  write_file("wide.zv", std::string(600, 'w') + "\n");
  set_image_ident('i');  // past the start-up: the overflow is a capacity report
  feed("wide;");
  EXPECT_THROW(start_input_file(), TerminateJob);
  EXPECT_EQ(g_error.run_status, STATUS_FATAL);
  // The line number must already be set when the line is read, because the report is made before
  // start_input_file() can return.
  EXPECT_EQ(g_input_stack.line_number, 1);
}

TEST_F(FileNameTest, EndInputStopsAtTheEndOfTheCurrentLine) {
  write_file("two.zv", "one more\nnever\n");
  feed("two;");
  start_input_file();
  get_next_token();
  // Called after "one": the rest of that line, "more", is still delivered, but "never" on the next
  // line is not, and reading returns to the ";" of the terminal line.
  end_input_at_line_end();
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_sym, sym("more"));
  get_next_token();
  EXPECT_EQ(g_tokenizer.token_sym, ';' + 1);
}

TEST_F(FileNameTest, SourceFilesAreFoundAlongTheSearchVariable) {
  ASSERT_EQ(system("mkdir -p lib"), 0);
  write_file("lib/found.zv", "x\n");
  // Two directories separated by a semicolon. The first doesn't exist, so the search has to go on
  // to the second. The directory written in the name, "other\", plays no part in the path that is
  // found.
  setenv("DIZORIV", (dir_ + "/nowhere;" + dir_ + "/lib").c_str(), 1);
  feed("other\\found;");
  start_input_file();
  EXPECT_EQ(string_text(g_input_stack.cur.level_name), dir_ + "/lib/found.zv");
  unsetenv("DIZORIV");
}

TEST_F(FileNameTest, AMissingFileInBatchModeEndsTheJob) {
  // The fixture selects batch mode, where no new name can be asked for.
  feed("absent;");
  EXPECT_THROW(start_input_file(), TerminateJob);
  EXPECT_EQ(g_input_stack.open_files, 0);
}

TEST_F(FileNameTest, AMissingFileIsAskedForAgain) {
  write_file("second.zv", "y\n");
  g_error.interaction_mode = INTERACT_SCROLL;
  // The reply comes from a temporary file standing in for stdin. It has to be rewound after
  // writing, and stdin is put back before the file is closed.
  std::FILE* reply = std::tmpfile();
  std::fputs("second\n", reply);
  std::rewind(reply);
  std::FILE* saved_stdin = stdin;
  stdin = reply;
  feed("absent;");
  start_input_file();
  stdin = saved_stdin;
  std::fclose(reply);
  EXPECT_TRUE(string_equals(g_input_stack.cur.level_name, "second.zv"));
}

TEST_F(FileNameTest, TheFirstFileNamesTheJobAndOpensItsTranscript) {
  write_file("Main.zv", "z\n");
  // Undo the fixture's preset job name and open-transcript flag; with them in place this file
  // would neither name the job nor create a transcript.
  g_file_names.job_stem = 0;
  g_file_names.log_opened = false;
  set_internal(INT_DAY, 21 * FIX_ONE);
  set_internal(INT_MONTH, 12 * FIX_ONE);
  set_internal(INT_YEAR, 2026 * FIX_ONE);
  // Internal quantities are Fix16 values, hence the factor FIX_ONE. The time counts minutes since
  // midnight: 9 * 60 + 5 = 545 is printed as 09:05.
  set_internal(INT_TIME, (9 * 60 + 5) * FIX_ONE);
  set_image_ident(make_string(" (test image)"));
  feed("Main;");
  start_input_file();
  EXPECT_TRUE(string_equals(g_file_names.job_stem, "Main"));
  EXPECT_TRUE(string_equals(transcript_name(), "Main.log"));
  EXPECT_TRUE(transcript_job_started());
  // Closing writes out the buffered text before the file is read back; the null pointer keeps
  // TearDown() from closing it again.
  std::fclose(g_print.log_file);
  g_print.log_file = nullptr;
  std::ifstream log("Main.log");
  std::string first, second;
  std::getline(log, first);
  std::getline(log, second);
  EXPECT_EQ(first, "This is ZORVANT, Version 2.0 [3a] (test image)  21 DEC 2026 09:05");
  // The second line repeats the terminal line that started the job, after two asterisks.
  EXPECT_EQ(second, "**Main;");
  // A later file does not rename the job.
  write_file("next.zv", "w\n");
  feed("next;");
  start_input_file();
  EXPECT_TRUE(string_equals(g_file_names.job_stem, "Main"));
}

}  // namespace
}  // namespace zv::test

/*
 * Drives the error reports, the interrupt dialogue and the writing of the editor command, then
 * compares the text and global state they leave. The fixture sets up memory, symbols and input,
 * and points the transcript at a temporary file that transcript() reads back. Job-ending errors
 * arrive as TerminateJob, so tests catch that and then look at g_error. Where a question is asked,
 * with_replies puts prepared answers in place of the terminal. The editor tests record an edit
 * request by hand, then read or run the command file.
 */
#include "shell/error_dialogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

#include "input/file_names.h"
#include "input/input_display.h"
#include "input/input_stack.h"
#include "input/symbols.h"
#include "input/tokenizer.h"
#include "memory/node_alloc.h"
#include "memory/word_memory.h"
#include "pool_strings.h"
#include "shell/run_cycle.h"
#include "test_support.h"

namespace zv {
namespace {

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_runtime();
    init_word_memory();
    init_memory_from_nothing();
    init_symbols();
    init_input_stack();
    init_tokenizer();
    init_file_names();
    init_input_display();
    // The terminal level holds an empty line.
    g_line.line_buffer[1] = '%';
    // Reports show their context from this level, here as "<*> " with nothing after it, so it must
    // be in place before a test reports an error.
    g_input_stack.cur = InputLevel{0, 1, 1, 1, NAME_TERMINAL};
    log = std::tmpfile();
    g_print.log_file = log;
  }
  void TearDown() override {
    // Cleared first so that nothing printed later can reach the closed file.
    g_print.log_file = nullptr;
    std::fclose(log);
  }
  std::string transcript() {
    // Flushing brings the printed text into the file before it is read from the start. Reading on
    // to end of file lets the same stream be written again without a seek, so a test can read,
    // print more and read again.
    std::fflush(log);
    std::rewind(log);
    std::string out;
    for (int c; (c = std::fgetc(log)) != EOF;) out += static_cast<char>(c);
    return out;
  }
  FILE* log = nullptr;
};

TEST_F(ErrorReportTest, CustomHelpEndsLinesAtPercentSigns) {
  g_print.selector = OUT_LOG;
  // A single % ends the line and a doubled one prints one %, so a%b%%c gives a, a line end, then
  // b%c.
  print_custom_help(make_string("a%b%%c"));
  EXPECT_EQ(transcript(), "a\nb%c");
}

TEST_F(ErrorReportTest, HelpGoesToTheTranscriptOnlyInReadingOrder) {
  g_error.interaction_mode = INTERACT_BATCH;
  g_print.selector = OUT_LOG;  // batch mode with a transcript
  start_error_message(S_ERR_INTERRUPT);
  set_help({S_ERR_NO_HELP1, S_ERR_NO_HELP2});
  report_error();
  EXPECT_EQ(g_error.run_status, STATUS_ERROR);
  EXPECT_EQ(g_error.help_count, 0);  // the help is printed once
  EXPECT_EQ(g_error.error_streak, 1);
  std::string out = transcript();
  std::string want = "! Interrupted.\n<*> \n    \nThis error comes without help of its own.\n"
                     "Press return to go on, or try another choice.\n\n";
  EXPECT_EQ(out, want);
}

TEST_F(ErrorReportTest, TheHundredthErrorInARowEndsTheJob) {
  g_error.interaction_mode = INTERACT_BATCH;
  g_print.selector = OUT_LOG;
  // Runs one time fewer than the limit, 99 times for the 100 named in the final message. None of
  // these reports may throw; the next one must.
  for (int k = 1; k < ERROR_STREAK_LIMIT; ++k) {
    start_error_message(S_ERR_INTERRUPT);
    report_error();
  }
  EXPECT_EQ(g_error.run_status, STATUS_ERROR);
  start_error_message(S_ERR_INTERRUPT);
  EXPECT_THROW(report_error(), TerminateJob);
  EXPECT_EQ(g_error.run_status, STATUS_FATAL);
  EXPECT_NE(transcript().find("100 errors"), std::string::npos);
}

TEST_F(ErrorReportTest, CapacityErrorsEndTheJobWithTheirReport) {
  g_error.interaction_mode = INTERACT_ERRORSTOP;
  g_file_names.job_stem = make_string("job");  // the transcript counts as open
  EXPECT_THROW(raise_capacity(S_MEM_MAIN_MEMORY_SIZE, 262143), TerminateJob);
  EXPECT_EQ(g_error.run_status, STATUS_FATAL);
  EXPECT_EQ(g_error.interaction_mode, INTERACT_SCROLL);  // no question is asked
  std::string out = transcript();
  EXPECT_NE(out.find("! ZORVANT ran out of room [main memory size=262143]."), std::string::npos);
  EXPECT_NE(out.find("Make the job smaller"), std::string::npos);
}

// Runs f with the terminal answering the given replies (one per line).
template <class F>
void with_replies(const char* replies, F f) {
  std::FILE* in = std::tmpfile();
  std::fputs(replies, in);
  std::rewind(in);
  std::FILE* saved_stdin = stdin;
  stdin = in;
  // f must not let an exception out, or stdin would stay on the temporary file. A caller that
  // expects TerminateJob therefore catches it inside its lambda.
  f();
  stdin = saved_stdin;
  std::fclose(in);
}

TEST_F(ErrorReportTest, InterruptAsksEvenInScrollModeAndRefusesDeletion) {
  g_error.interaction_mode = INTERACT_SCROLL;
  g_print.selector = OUT_LOG;
  g_error.interrupt_pending = 1;
  with_replies("3\n\n", [] { handle_interrupt(); });  // a digit is refused, then go on
  EXPECT_EQ(g_error.interaction_mode, INTERACT_ERRORSTOP);
  EXPECT_EQ(g_error.interrupt_pending, 0);
  EXPECT_TRUE(g_error.token_deletion_allowed);
  EXPECT_EQ(g_print.selector, OUT_BOTH);  // the terminal was added to the transcript
  std::string out = transcript();
  EXPECT_NE(out.find("! Interrupted.\n<*> \n"), std::string::npos);
  EXPECT_NE(out.find("? 3\nChoices:"), std::string::npos);
  // The edit test below finds both of these lines in the menu; here deletion is refused and the
  // terminal is the only input level.
  EXPECT_EQ(out.find("drop that many tokens"), std::string::npos);  // no digits line
  EXPECT_EQ(out.find("E edits"), std::string::npos);                // no file is open
}

TEST_F(ErrorReportTest, EditChoiceNeedsAFileAndEndsTheJob) {
  // The terminal's % stays at 1, the file's line is the a at 2 with its % at 3, and line_start
  // becomes 4, the first place past both.
  g_line.line_buffer[2] = 'a';
  g_line.line_buffer[3] = '%';
  g_input_stack.input_ptr = 1;
  g_input_stack.stack[0] = g_input_stack.cur;  // the terminal below a file
  g_input_stack.cur = InputLevel{1, 2, 3, 3, make_string("f.zv")};
  g_input_stack.line_number = 17;
  g_line.line_start = 4;
  g_error.interaction_mode = INTERACT_ERRORSTOP;
  g_print.selector = OUT_BOTH;  // replies are echoed to the transcript only
  start_error_message(S_ERR_INTERRUPT);
  with_replies("?\nE\n", [] { EXPECT_THROW(report_error(), TerminateJob); });
  EXPECT_TRUE(g_error.edit_requested);
  EXPECT_EQ(g_error.edit_line, 17);
  EXPECT_EQ(string_text(g_error.edit_file), "f.zv");
  EXPECT_EQ(g_error.interaction_mode, INTERACT_SCROLL);
  std::string out = transcript();
  EXPECT_NE(out.find("X quits; E edits the file\n1 to 99"), std::string::npos);
  EXPECT_NE(out.find("? E\nYou asked to edit f.zv at line 17"), std::string::npos);
}

TEST_F(ErrorReportTest, InternalErrorsNameTheFaultOnlyBeforeOtherErrors) {
  struct Case {
    int status;
    const char* message;
    const char* help;
  } cases[] = {
      {STATUS_CLEAN, "! Internal fault, please report it (value display).",
       "state it never expects"},
      {STATUS_ERROR, "! Earlier errors have left things too confused to go on.",
       "Fix the errors reported above"},
  };
  g_file_names.job_stem = make_string("job");  // the transcript counts as open
  for (const Case& c : cases) {
    // Rewinding does not empty the file, so the tail of a longer first report may follow the
    // second. The cases look for different texts, so such a tail cannot satisfy a check.
    std::rewind(log);
    clear_run_status();
    raise_run_status(c.status);
    g_error.interaction_mode = INTERACT_ERRORSTOP;
    g_error.fatal_report_active = false;  // each case is a job of its own
    EXPECT_THROW(raise_internal(S_DIAG_VALUE_DISPLAY), TerminateJob);
    EXPECT_EQ(g_error.run_status, STATUS_FATAL);
    std::string out = transcript();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.message;
    EXPECT_NE(out.find(c.help), std::string::npos) << c.help;
  }
}

// A job-ending error raised while a job-ending report is printed (for instance by its context
// display) ends the job at once with the fatal status and prints nothing more.
TEST_F(ErrorReportTest, SecondJobEndingErrorDuringAReportEndsTheJobAtOnce) {
  g_file_names.job_stem = make_string("job");
  g_print.selector = OUT_LOG;
  g_error.interaction_mode = INTERACT_SCROLL;
  g_error.fatal_report_active = true;
  // The unary plus turns each lambda into a plain function pointer; without it the three have
  // different types and cannot share one braced list.
  for (auto raise : {+[] { raise_capacity(S_MEM_MAIN_MEMORY_SIZE, 7); },
                     +[] { raise_fatal(S_TEXT_TERMINAL_EOF); },
                     +[] { raise_internal(S_DIAG_VALUE_DISPLAY); }}) {
    // Set back each time so that every one of the three calls has to raise the status itself.
    g_error.run_status = STATUS_ERROR;
    EXPECT_THROW(raise(), TerminateJob);
    EXPECT_EQ(g_error.run_status, STATUS_FATAL);
  }
  EXPECT_EQ(transcript(), "");
  // With the flag cleared the same capacity error prints its report, which shows that the flag
  // caused the silence above; the new report sets it again.
  g_error.fatal_report_active = false;
  EXPECT_THROW(raise_capacity(S_MEM_MAIN_MEMORY_SIZE, 7), TerminateJob);
  EXPECT_NE(transcript().find("=7]"), std::string::npos);
  EXPECT_TRUE(g_error.fatal_report_active);
}

TEST_F(ErrorReportTest, InterruptWaitsWhileNotAllowed) {
  g_error.interrupt_pending = 1;
  g_error.interrupt_allowed = false;
  // No replies are prepared: the call must return without asking and leave the interrupt pending.
  handle_interrupt();
  EXPECT_EQ(g_error.interrupt_pending, 1);
  EXPECT_EQ(g_error.run_status, STATUS_CLEAN);
}

// The user asked to edit line 17 of c:\fonts\x; the command file is a fresh file at path.
bool request_edit_of_line_17(char* path) {
  // mkstemp replaces the X's in place, so path must be a writable array. The caller removes the
  // file.
  int fd = mkstemp(path);
  if (fd < 0) return false;
  close(fd);
  g_error.edit_requested = true;
  g_error.edit_file = make_string("c:\\fonts\\x");
  g_error.edit_line = 17;
  return true;
}

TEST_F(ErrorReportTest, EditorCommandFileFollowsTheTemplate) {
  char path[] = "/tmp/zv_editcmdXXXXXX";
  ASSERT_TRUE(request_edit_of_line_17(path));
  g_options.editor_command_file = path;
  unsetenv("OSTRAED");
  write_editor_command();  // no transcript was opened: nothing after the blank
  std::ifstream in(path);
  std::stringstream got;
  got << in.rdbuf();
  // The requested c:\fonts\x loses its drive, gets forward slashes and gains .zv.
  EXPECT_EQ(got.str(), "ostraed 17 '/fonts/x.zv' \n");
  setenv("OSTRAED", "ed +%1 %2%% %q%", 1);
  write_editor_command();
  std::ifstream again(path);
  std::stringstream got2;
  got2 << again.rdbuf();
  EXPECT_EQ(got2.str(), "ed +17 '/fonts/x.zv'% \n");
  unsetenv("OSTRAED");
  std::remove(path);
}

TEST_F(ErrorReportTest, EditorCommandNamesTheTranscriptWithoutItsExtension) {
  char path[] = "/tmp/zv_editcmdXXXXXX";
  ASSERT_TRUE(request_edit_of_line_17(path));
  g_file_names.job_stem = make_string("job");
  g_file_names.log_name = make_string("sub/job.log");
  g_options.editor_command_file = path;
  unsetenv("OSTRAED");
  write_editor_command();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::ifstream in(path);
  std::stringstream got;
  got << in.rdbuf();
  // The relative sub/job.log gets its full path and loses .log.
  EXPECT_EQ(got.str(), "ostraed 17 '/fonts/x.zv' '" + std::string(cwd) + "/sub/job'\n");
  std::remove(path);
}

// File names reach the command line as single words whatever they hold: a shell that runs the
// line passes them through unchanged and runs nothing named in them.
TEST_F(ErrorReportTest, EditorCommandQuotesEveryFileNameForTheShell) {
  char path[] = "/tmp/zv_editcmdXXXXXX";
  ASSERT_TRUE(request_edit_of_line_17(path));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  g_options.editor_command_file = path;
  // The shell's printf puts each argument in brackets on its own line, so a name split into words
  // would show as extra lines.
  setenv("OSTRAED", "printf '[%%s]\\n' %2 %3", 1);  // "%%s" is printf's own
  const char* names[] = {"two words", "it's", "ab$(touch zv_ran).zv", "x`touch zv_ran`",
                         "semi;touch zv_ran", "q\"d'e''f"};
  for (const char* name : names) {
    g_error.edit_file = make_string(name);
    g_file_names.job_stem = make_string("job");
    g_file_names.log_name = make_string(std::string(name) + ".log");
    write_editor_command();
    // The shell runs in /tmp, so a touch hidden in a name would create /tmp/zv_ran, which is
    // checked below. The names are still found because they are written with their full path.
    std::string run = std::string("cd /tmp && sh ") + path;
    FILE* shell = popen(run.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string out;
    for (int c; (c = std::fgetc(shell)) != EOF;) out += static_cast<char>(c);
    EXPECT_EQ(pclose(shell), 0) << name;
    std::string file = std::string(cwd) + "/" + name;
    // .zv is expected only when the part after the last slash has no dot: it's becomes it's.zv,
    // while the name already ending in .zv stays as it is.
    if (file.find('.', file.rfind('/')) == std::string::npos) file += ".zv";
    EXPECT_EQ(out, "[" + file + "]\n[" + cwd + "/" + name + "]\n") << name;
    EXPECT_NE(access("/tmp/zv_ran", F_OK), 0) << name;
  }
  unsetenv("OSTRAED");
  std::remove(path);
}

}  // namespace
}  // namespace zv

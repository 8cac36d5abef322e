/*
 * Checks the command-line option scanner by feeding it one argument text at a time and comparing
 * what it prints and what it leaves in g_run. A helper loads the text, runs the scanner with
 * stdout captured, and returns the printed text with the scan flag and argument index. The other
 * settings are read straight from g_run, so they must be checked before the next parse overwrites
 * them.
 */
#include "frame/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace zv {
namespace {

struct Parsed {
  std::string printed;
  bool scan_on;
  int arg_index;
};

// Parses one option text as a command-line argument would be.
Parsed parse(const char* text) {
  test::reset_runtime_bare();
  g_run.pool_capacity = POOL_DEFAULT;
  g_run.option_scan_on = true;
  g_run.arg_index = 1;
  // The text starts at index 1, and option_length counts neither slot 0 nor the terminating NUL.
  std::strcpy(g_run.option_text + 1, text);
  g_run.option_length = static_cast<int>(std::strlen(text));
  testing::internal::CaptureStdout();
  parse_options();
  return {testing::internal::GetCapturedStdout(), g_run.option_scan_on, g_run.arg_index};
}

std::string invalid(const char* rest) {
  return std::string("\n--- Invalid command line option: ") + rest + "\n";
}

TEST(Options, ValidTextsSetTheirFields) {
  Parsed p = parse("-i -b");
  EXPECT_EQ(p.printed, "");
  EXPECT_TRUE(p.scan_on);
  EXPECT_TRUE(g_run.ini_mode);
  EXPECT_EQ(g_run.interaction_option, 0);
  // No blank is needed between options: the second dash ends -i and starts -s.
  parse("-i-s");
  EXPECT_TRUE(g_run.ini_mode);
  EXPECT_EQ(g_run.interaction_option, 2);
  parse("/mp=30000");
  EXPECT_EQ(g_run.pool_capacity, 30000);
  parse("-mp:=65500 -o -8 -d -n");
  EXPECT_EQ(g_run.pool_capacity, 65500);
  EXPECT_TRUE(g_run.eight_bit_print && g_run.eight_bit_table && g_run.no_ems);
  EXPECT_EQ(g_run.interaction_option, 1);
  parse("-gV -pvQ -aedit.cmd");
  EXPECT_EQ(g_run.adapter_letter, 'v');
  EXPECT_EQ(g_run.drive_letter, 'q');
  EXPECT_EQ(g_run.editor_command_file, "edit.cmd");
  parse("-Trap");
  EXPECT_TRUE(g_run.trap_mode);
  EXPECT_EQ(g_run.context_width, 64);
  EXPECT_EQ(g_run.max_line_width, 72);
  EXPECT_EQ(g_run.screen_rows, 200);
}

TEST(Options, InvalidOptionsAreReportedFromWhereTheyStart) {
  // rest is the tail the message must quote: in "-ib" the -i is accepted and only "b" is reported,
  // while a bad number such as 19999 brings back its whole option.
  struct Case { const char* text; const char* rest; } cases[] = {
      {"-ib", "b"},          {"-i x", "x"},        {"-mp19999", "-mp19999"},
      {"-mp", "-mp"},        {"-mp70000", "-mp70000"}, {"-tRAP", "-tRAP"},
      {"-l", "-l"},          {"-", "-"},           {"-i -", "-"},
      {"-gx", "-gx"},        {"-pv12", "-pv12"},   {"-pv", "-pv"},
      {"-q", "-q"},          {"-a", "-a"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(p.printed, invalid(c.rest)) << c.text;
    EXPECT_FALSE(p.scan_on) << c.text;
    // An invalid option uses up its argument, moving the index from 1 to 2; a plain word leaves it
    // at 1.
    EXPECT_EQ(p.arg_index, 2) << c.text;
  }
  // Parsed again because the loop's last case has since reset the capacity; a rejected number must
  // leave the default in place.
  parse("-mp19999");
  EXPECT_EQ(g_run.pool_capacity, POOL_DEFAULT);
}

TEST(Options, AWordThatIsNoOptionEndsTheScanQuietly) {
  Parsed p = parse("myfont");
  EXPECT_EQ(p.printed, "");
  EXPECT_FALSE(p.scan_on);
  EXPECT_EQ(p.arg_index, 1);
  p = parse("   ");
  EXPECT_TRUE(p.scan_on);
}

}  // namespace
}  // namespace zv

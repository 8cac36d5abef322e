#include "shell/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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
  g_options.pool_capacity = POOL_DEFAULT;
  g_options.option_scan_on = true;
  g_options.arg_index = 1;
  std::strcpy(g_options.option_text + 1, text);
  g_options.option_length = static_cast<int>(std::strlen(text));
  testing::internal::CaptureStdout();
  parse_options();
  return {testing::internal::GetCapturedStdout(), g_options.option_scan_on, g_options.arg_index};
}

std::string invalid(const char* rest) {
  return std::string("\n--- Invalid command line option: ") + rest + "\n";
}

TEST(Options, ValidTextsSetTheirFields) {
  Parsed p = parse("-i -b");
  EXPECT_EQ(p.printed, "");
  EXPECT_TRUE(p.scan_on);
  EXPECT_TRUE(g_options.ini_mode);
  EXPECT_EQ(g_options.interaction_option, 0);
  parse("-i-s");
  EXPECT_TRUE(g_options.ini_mode);
  EXPECT_EQ(g_options.interaction_option, 2);
  parse("/mp=30000");
  EXPECT_EQ(g_options.pool_capacity, 30000);
  parse("-mp:=65500 -o -8 -d -n");
  EXPECT_EQ(g_options.pool_capacity, 65500);
  EXPECT_TRUE(g_print.eight_bit_print && g_print.eight_bit_table && g_options.no_ems);
  EXPECT_EQ(g_options.interaction_option, 1);
  parse("-gV -pvQ -aedit.cmd");
  EXPECT_EQ(g_options.adapter_letter, 'v');
  EXPECT_EQ(g_line.drive_letter, 'q');
  EXPECT_EQ(g_options.editor_command_file, "edit.cmd");
  parse("-Trap");
  EXPECT_TRUE(g_options.trap_mode);
  EXPECT_EQ(g_print.context_width, 64);
  EXPECT_EQ(g_print.max_line_width, 72);
  EXPECT_EQ(g_options.screen_rows, 200);
}

TEST(Options, InvalidOptionsAreReportedFromWhereTheyStart) {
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
    EXPECT_EQ(p.arg_index, 2) << c.text;
  }
  parse("-mp19999");
  EXPECT_EQ(g_options.pool_capacity, POOL_DEFAULT);
}

TEST(Options, AWordThatIsNoOptionEndsTheScanQuietly) {
  Parsed p = parse("myfont");
  EXPECT_EQ(p.printed, "");
  EXPECT_FALSE(p.scan_on);
  EXPECT_EQ(p.arg_index, 1);
  p = parse("   ");
  EXPECT_TRUE(p.scan_on);
}

// The option scan over ZVOPT and the arguments, with the first line built from what is left.
struct Scanned {
  std::string printed;
  std::string first_line;  // "" when no first line is pending
  int arg_index;
};

Scanned scan(const std::string& zvopt, std::vector<std::string> args) {
  test::reset_runtime_bare();
  g_options.pool_capacity = POOL_DEFAULT;
  static std::vector<std::string> storage;
  static std::vector<char*> argv;
  storage = std::move(args);
  argv.assign(1, nullptr);  // the program name is never looked at
  for (std::string& a : storage) argv.push_back(a.data());
  g_options.arg_vector = argv.data();
  g_options.arg_count = static_cast<int>(storage.size());
  testing::internal::CaptureStdout();
  scan_options(zvopt);
  std::string out = testing::internal::GetCapturedStdout();
  std::string line = g_options.first_line_pending
                         ? std::string(g_options.option_text + 1, size_t(g_options.option_length))
                         : std::string();
  return {out, line, g_options.arg_index};
}

TEST(Options, ArgumentsAfterTheOptionsFormTheFirstLine) {
  Scanned s = scan("", {"-i", "-b", "myfont"});
  EXPECT_EQ(s.printed, "");
  EXPECT_TRUE(g_options.ini_mode);
  EXPECT_EQ(g_options.interaction_option, 0);
  EXPECT_EQ(s.first_line, "myfont");
  s = scan("-i", {"-mp=30000", "&cardo", "x"});
  EXPECT_TRUE(g_options.ini_mode);
  EXPECT_EQ(g_options.pool_capacity, 30000);
  EXPECT_EQ(s.first_line, "&cardo x");
  s = scan("", {"-i"});
  EXPECT_FALSE(g_options.first_line_pending);
  // An option after the first word is part of the line, not an option.
  s = scan("", {"x", "-b"});
  EXPECT_EQ(s.first_line, "x -b");
  EXPECT_EQ(g_options.interaction_option, -1);
}

TEST(Options, AnInvalidOptionCostsOnlyItsOwnArgument) {
  // In ZVOPT: reported, and the first argument is still examined and used.
  Scanned s = scan("-i -q", {"-b", "\\end"});
  EXPECT_EQ(s.printed, invalid("-q"));
  EXPECT_TRUE(g_options.ini_mode);
  EXPECT_EQ(g_options.interaction_option, 0);
  EXPECT_EQ(s.first_line, "\\end");
  s = scan("-x", {"myfont"});
  EXPECT_EQ(s.first_line, "myfont");
  // A word that is not an option in ZVOPT is quietly ignored.
  s = scan("foo", {"-n", "bar"});
  EXPECT_EQ(s.printed, "");
  EXPECT_EQ(g_options.interaction_option, 1);
  EXPECT_EQ(s.first_line, "bar");
  // On the command line: the offending argument is passed over, the scan stops after it.
  s = scan("", {"-i", "-ib", "-n", "file"});
  EXPECT_EQ(s.printed, invalid("b"));
  EXPECT_EQ(s.first_line, "-n file");
  EXPECT_EQ(g_options.interaction_option, -1);
}

TEST(Options, TheFirstLineKeepsWithinOneHundredTwentyEightCharacters) {
  const std::string a127(127, 'a'), a128(128, 'a'), a63(63, 'b');
  EXPECT_EQ(scan("", {a127}).first_line, a127);
  EXPECT_EQ(scan("", {a128, "x"}).first_line, "");  // nothing fits after a too long first word
  EXPECT_FALSE(g_options.first_line_pending);
  Scanned joined = scan("", {a63, a63, "z"});
  EXPECT_EQ(joined.first_line, a63 + " " + a63);
  EXPECT_EQ(joined.printed,  // what is dropped is said once
            "--- The first line holds at most 128 characters: argument 3 and those after it "
            "are dropped.\n");
  EXPECT_EQ(scan("", {"x", a127, "y"}).first_line, "x");
  // An option position argument longer than an option text is not parsed and is passed over,
  // with a notice.
  Scanned s = scan("", {"-" + std::string(130, 'b'), "-n", "f"});
  EXPECT_EQ(s.printed, "--- Argument 1 is longer than 128 characters and is dropped.\n");
  EXPECT_EQ(g_options.interaction_option, 1);
  EXPECT_EQ(s.first_line, "f");
}

}  // namespace
}  // namespace zv

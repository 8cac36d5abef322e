// Compiling a UFO source into OpenType fonts with fontmake, Debian's font compiler, run as its
// installed command (never through a shell, so that no file name is ever read as a command):
//
//   fontmake -u NAME.ufo -o otf ttf --output-dir DIR --keep-overlaps --cff-round-tolerance 0
//            --verbose WARNING -a
//
// gives DIR/NAME.otf with CFF outlines and DIR/NAME.ttf with TrueType outlines hinted by
// ttfautohint (-a). The traced contours never overlap, so no overlap removal is asked for; the
// CFF coordinates keep their fractions (tolerance 0), so that the .otf follows the trace; the
// TrueType ones are whole units by the format. What fontmake prints is kept, and reported only
// when it fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "outline_font.h"

extern char** environ;

namespace zvread {

namespace {

// Runs `args` (args[0] looked up on the PATH) with its output and error streams collected into
// `output`. Returns the exit status, or -1 with `why` set when the program could not be started
// or ended by a signal.
int run_collecting(const std::vector<std::string>& args, std::string& output, std::string& why) {
  int fds[2];
  if (pipe(fds) != 0) {
    why = std::string("cannot make a pipe: ") + std::strerror(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    why = "cannot run " + args[0] + ": " + std::strerror(spawned) + " (scripts/deps.sh installs it)";
    return -1;
  }
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) output.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  why = args[0] + " was ended by signal " + std::to_string(WTERMSIG(status));
  return -1;
}

}  // namespace

bool compile_fonts(const std::string& ufo, const std::string& out_dir, std::string& why) {
  namespace fs = std::filesystem;
  const std::vector<std::string> args = {"fontmake", "-u", ufo, "-o", "otf", "ttf", "--output-dir", out_dir,
                                         "--keep-overlaps", "--cff-round-tolerance", "0",
                                         "--verbose", "WARNING", "-a"};
  std::string output;
  const int status = run_collecting(args, output, why);
  if (status < 0) return false;
  if (status != 0) {
    why = "fontmake failed (exit status " + std::to_string(status) + "):\n" + output;
    while (!why.empty() && why.back() == '\n') why.pop_back();
    return false;
  }
  const std::string stem = fs::path(ufo).stem().string();
  for (const char* ext : {".otf", ".ttf"}) {
    std::error_code ec;
    if (!fs::exists(fs::path(out_dir) / (stem + ext), ec)) {
      why = "fontmake ended without writing " + (fs::path(out_dir) / (stem + ext)).string() + ":\n" + output;
      return false;
    }
  }
  return true;
}

}  // namespace zvread

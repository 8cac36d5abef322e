// Shared by the fuzz targets: a scratch directory for the files a run writes, the standard
// input closed (a run that asks the terminal meets its end at once), and a whole run of the
// interpreter with given arguments, its terminal output thrown away.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/run_cycle.h"

namespace zv::fuzz {

// Once per process: into a fresh directory under /tmp, input from /dev/null, output dropped.
inline void enter_scratch_directory() {
  static bool done = false;
  if (done) return;
  done = true;
  char dir[] = "/tmp/zv_fuzz_XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout))
    std::abort();
}

inline void write_file(const char* name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline int run_interpreter(std::vector<std::string> args) {
  std::vector<char*> argv;
  static char program[] = "zorvant";
  argv.push_back(program);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return run_program(static_cast<int>(argv.size()) - 1, argv.data());
}

}  // namespace zv::fuzz

// Whole runs of the interpreter as a user starts them: the empty job (the standard base loaded,
// then `end`), and the demo font of examples/ one weight a run (regular and bold at 300 pixels
// per inch, regular at 2400). Each run's processor time (user + system, from wait4's resource
// usage, in microseconds) and peak resident size are taken; the jobs run in interleaved rounds
// (each round runs every job a few times in turn), and each figure is the median over all its
// runs. /bin/true runs alongside as the machine's own cost of starting a process. Given a
// second interpreter (an older build, say), every job runs on both in the same rounds, and the
// ratio of the first's median to the second's is shown too.
// usage: whole_run_bench [ZORVANT [OTHER_ZORVANT]] [--rounds N] [--examples DIR]
//        (default: the zorvant beside this program; 15 rounds; the examples of this source tree,
//        or DIR, for an older interpreter whose library lacks what today's demo font uses)
// Pin it to one core: taskset -c 2 build/whole_run_bench.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Job {
  const char* label;
  std::vector<std::string> args;    // after the program name
  bool interpreter;                 // false: /bin/true
  std::vector<double> cpu_ms[2]{};  // by interpreter
  long peak_kb[2] = {0, 0};
};

// Runs one job with its output thrown away; its processor time in ms, or -1 when it failed.
double run_once(const std::string& program, Job& job, int which, const std::string& examples) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    setenv("DIZORIV", examples.c_str(), 1);
    unsetenv("ZVOPT");
    unsetenv("DISPLAY");
    std::vector<char*> argv;
    std::string prog = job.interpreter ? program : "/bin/true";
    argv.push_back(prog.data());
    for (std::string& a : job.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage u {};
  if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  job.peak_kb[which] = std::max(job.peak_kb[which], u.ru_maxrss);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The interpreter as an absolute path (the runs happen in a directory of their own).
std::string full_path(const std::string& p) {
  std::string r = p;
  if (char* full = realpath(p.c_str(), nullptr)) {
    r = full;
    std::free(full);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programs;
  int rounds = 15;
  std::string examples = ZV_SOURCE_DIR "/examples";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (a == "--examples" && i + 1 < argc)
      examples = full_path(argv[++i]);
    else if (programs.size() < 2 && a[0] != '-')
      programs.push_back(full_path(a));
    else {
      std::fprintf(stderr,
                   "usage: whole_run_bench [ZORVANT [OTHER_ZORVANT]] [--rounds N] [--examples DIR]\n");
      return 2;
    }
  }
  if (programs.empty()) {
    const std::string self = argv[0];
    const size_t slash = self.rfind('/');
    programs.push_back(
        full_path((slash == std::string::npos ? "." : self.substr(0, slash)) + "/zorvant"));
  }
  constexpr int RUNS_PER_ROUND = 5;
  char dir[] = "/tmp/zv_whole_runs_XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) {
    std::perror("work directory");
    return 2;
  }
  std::vector<Job> jobs = {
      {"/bin/true (a process start)", {}, false},
      {"empty job (\\ end)", {"-b", "\\ end"}, true},
      {"demo font, regular, 300 ppi", {"-b", "demo_regular"}, true},
      {"demo font, bold, 300 ppi", {"-b", "demo_bold"}, true},
      {"demo font, regular, 2400 ppi", {"-b", "\\resolution := 2400; input demo_regular"}, true},
  };
  const int n = static_cast<int>(programs.size());
  for (int r = 0; r <= rounds; ++r) {  // round 0 warms up
    for (Job& j : jobs) {
      for (int k = 0; k < RUNS_PER_ROUND; ++k) {
        for (int w = 0; w < n; ++w) {
          const double ms = run_once(programs[static_cast<size_t>(w)], j, w, examples);
          if (ms < 0) {
            std::fprintf(stderr, "%s failed (interpreter %s)\n", j.label,
                         programs[static_cast<size_t>(w)].c_str());
            return 1;
          }
          if (r > 0) j.cpu_ms[w].push_back(ms);
        }
      }
    }
  }
  std::printf(
      "Whole runs: processor time (user + system), median of %d runs in %d interleaved "
      "rounds\n",
      rounds * RUNS_PER_ROUND, rounds);
  for (int w = 0; w < n; ++w)
    std::printf("  [%d] %s\n", w + 1, programs[static_cast<size_t>(w)].c_str());
  if (n == 1) {
    std::printf("\n| run | processor time (ms) | peak memory (MB) |\n|---|---|---|\n");
  } else {
    std::printf(
        "\n| run | [1] ms | [2] ms | [1] / [2] | [1] MB | [2] MB |\n|---|---|---|---|---|---|\n");
  }
  for (const Job& j : jobs) {
    std::printf("| %s | %.3f |", j.label, median(j.cpu_ms[0]));
    if (n == 2)
      std::printf(" %.3f | %.2f |", median(j.cpu_ms[1]), median(j.cpu_ms[0]) / median(j.cpu_ms[1]));
    for (int w = 0; w < n; ++w) std::printf(" %.1f |", static_cast<double>(j.peak_kb[w]) / 1024);
    std::printf("\n");
  }
  std::string cleanup = std::string("rm -rf ") + dir;
  if (chdir("/") == 0 && std::system(cleanup.c_str()) != 0) return 1;
  return 0;
}

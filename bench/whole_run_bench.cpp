// Whole runs of the interpreter as a user starts them: the empty job (the standard base loaded,
// then `end`), and the demo font of examples/ one weight a run (regular and bold at 300 pixels
// per inch, regular at 2400). Each run's processor time (user + system, from wait4's resource
// usage, in microseconds) and peak resident size are taken; the jobs run in interleaved rounds
// (each round runs every job a few times in turn), and each figure is the median over all its
// runs. /bin/true runs alongside as the machine's own cost of starting a process.
// usage: whole_run_bench [ZORVANT] [ROUNDS]   (default: the zorvant beside this program, 15)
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
  std::vector<std::string> args;  // after the program name
  bool interpreter;               // false: /bin/true
  std::vector<double> cpu_ms{};
  long peak_kb = 0;
};

// Runs one job with its output thrown away; its processor time in ms, or -1 when it failed.
double run_once(const std::string& program, Job& job, const std::string& examples) {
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
  job.peak_kb = std::max(job.peak_kb, u.ru_maxrss);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string self = argv[0];
  const size_t slash = self.rfind('/');
  std::string program = argc > 1 ? argv[1] : (slash == std::string::npos ? "." : self.substr(0, slash)) + "/zorvant";
  if (char* full = realpath(program.c_str(), nullptr)) {  // the runs happen in a directory of their own
    program = full;
    std::free(full);
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  constexpr int RUNS_PER_ROUND = 5;
  const std::string examples = ZV_SOURCE_DIR "/examples";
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
  for (int r = 0; r <= rounds; ++r) {  // round 0 warms up
    for (Job& j : jobs) {
      for (int k = 0; k < RUNS_PER_ROUND; ++k) {
        const double ms = run_once(program, j, examples);
        if (ms < 0) {
          std::fprintf(stderr, "%s failed (interpreter %s)\n", j.label, program.c_str());
          return 1;
        }
        if (r > 0) j.cpu_ms.push_back(ms);
      }
    }
  }
  std::printf("Whole runs of %s: processor time (user + system), median of %d runs in %d "
              "interleaved rounds\n\n| run | processor time (ms) | peak memory (MB) |\n|---|---|---|\n",
              program.c_str(), rounds * RUNS_PER_ROUND, rounds);
  for (const Job& j : jobs)
    std::printf("| %s | %.3f | %.1f |\n", j.label, median(j.cpu_ms), static_cast<double>(j.peak_kb) / 1024);
  std::string cleanup = std::string("rm -rf ") + dir;
  if (chdir("/") == 0 && std::system(cleanup.c_str()) != 0) return 1;
  return 0;
}

#include "platform/host_system.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#ifdef __linux__
#include <sys/auxv.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include "base/capacities.h"

namespace zv {

namespace {

struct HostState {
  volatile std::sig_atomic_t* break_flag;  // where the break-key handler stores its 1
  uintptr_t stack_base;                    // address of a frame near the top of the run's stack
  long stack_limit;                        // bytes the stack may grow to, from the resource limit
  bool data_dirs_on;                       // host_data_dirs lists the compiled-in directories
  int wait_fd;                             // answered while the terminal is awaited; -1 none
  void (*wait_handler)();                  // what answers wait_fd
};
HostState g_host = {nullptr, 0, 0, true, -1, nullptr};

void on_break(int) {
  if (g_host.break_flag) *g_host.break_flag = 1;
}

}  // namespace

std::string host_path(const std::string& name) {
  std::string out;
  size_t i = 0;
  if (name.size() >= 2 && name[1] == ':') i = 2;  // drive prefix: the host has no drives
  for (; i < name.size(); ++i) out += (name[i] == '\\') ? '/' : name[i];
  return out;
}

bool host_file_exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool host_file_readable(const std::string& path) {
  return faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

void* host_open_library(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

void* host_library_entry(void* library, const char* name) { return dlsym(library, name); }

std::string host_env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

void host_use_data_dirs(bool on) { g_host.data_dirs_on = on; }

namespace {

// The program's own file with every link resolved. The name the program was started by,
// resolved, is the same file and costs a few system calls; asking the process's own entry in
// /proc costs a short run more (the system first builds that entry), so it is only the fallback.
std::string program_file() {
#ifdef __linux__
  const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started && started[0] != '\0') {
    if (char* full = realpath(started, nullptr)) {
      std::string path(full);
      std::free(full);
      return path;
    }
  }
#endif
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::string();
  return std::string(exe, static_cast<size_t>(n));
}

// An installed program finds its data beside itself, in ../share/zorvant, wherever the
// installation was moved or the prefix given at install time; "" when there is no such folder.
std::string find_data_dir_beside_program() {
  std::string path = program_file();
  if (path.empty()) return path;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  path.resize(slash);  // the program's directory
  slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  path.resize(slash);
  path += "/share/zorvant";
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : std::string();
}

// Looked for once: every search for an input file asks again, and the program stays put.
const std::string& data_dir_beside_program() {
  static const std::string dir = find_data_dir_beside_program();
  return dir;
}

}  // namespace

std::vector<std::string> host_data_dirs() {
  std::vector<std::string> dirs;
  if (!g_host.data_dirs_on) return dirs;
  const std::string& beside = data_dir_beside_program();
  if (!beside.empty()) dirs.push_back(beside);
#ifdef ZV_BUILD_DATA_DIR
  dirs.emplace_back(ZV_BUILD_DATA_DIR);
#endif
#ifdef ZV_INSTALL_DATA_DIR
  dirs.emplace_back(ZV_INSTALL_DATA_DIR);
#endif
  return dirs;
}

HostDateTime host_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return HostDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour * 60 + tm.tm_min};
}

void host_install_break_handler(volatile std::sig_atomic_t* flag) {
  g_host.break_flag = flag;
  struct sigaction sa {};
  sa.sa_handler = on_break;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // a terminal read in progress is not cut short
  sigaction(SIGINT, &sa, nullptr);
}

void host_ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

namespace {

// Before a read that would block on the terminal: while the other descriptor of
// host_set_terminal_wait has something to read first, its handler answers it. Only where the
// standard input's buffer can be seen to be empty (glibc); elsewhere the read simply blocks.
void answer_other_input_while_waiting() {
#ifdef __GLIBC__
  while (g_host.wait_fd >= 0 && stdin->_IO_read_ptr >= stdin->_IO_read_end) {
    pollfd p[2] = {{fileno(stdin), POLLIN, 0}, {g_host.wait_fd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) return;      // a signal (the break key): read as usual
    if (p[0].revents != 0) return;       // the terminal has input, or ended
    if (p[1].revents & POLLIN) {
      g_host.wait_handler();
    } else {
      g_host.wait_fd = -1;               // the other descriptor failed: stop watching it
    }
  }
#endif
}

}  // namespace

void host_set_terminal_wait(int fd, void (*handler)()) {
  g_host.wait_fd = handler != nullptr ? fd : -1;
  g_host.wait_handler = handler;
}

bool host_read_terminal_line(std::string& line) {
  line.clear();
  std::fflush(stdout);
  int c;
  bool any = false;
  answer_other_input_while_waiting();
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') return true;
    if (c == '\r') {
      int d = std::fgetc(stdin);
      if (d != '\n' && d != EOF) std::ungetc(d, stdin);
      return true;
    }
    line += static_cast<char>(c);
  }
  std::clearerr(stdin);
  return any;
}

void host_mark_stack_base() {
  char here;
  g_host.stack_base = reinterpret_cast<uintptr_t>(&here);
  struct rlimit rl {};
  long limit = 8L << 20;  // the usual default when the limit cannot be read or is unlimited
  if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    limit = static_cast<long>(rl.rlim_cur);
  g_host.stack_limit = limit;
}

// The stack grows downward on every host this builds for.
long host_stack_room() {
  char here;
  if (g_host.stack_base == 0) return g_host.stack_limit > 0 ? g_host.stack_limit : 8L << 20;
  return g_host.stack_limit - static_cast<long>(g_host.stack_base - reinterpret_cast<uintptr_t>(&here));
}


long host_read_at(FILE* f, void* into, size_t n, long long at) {
  const int fd = f ? fileno(f) : -1;
  if (fd < 0 || at < 0) return -1;
  ssize_t r;
  do {
    r = pread(fd, into, n, static_cast<off_t>(at));
  } while (r < 0 && errno == EINTR);
  return static_cast<long>(r);
}

namespace {

constexpr int EXIT_NO_MEMORY = 254;  // a checked array cannot be had

[[noreturn]] void stop_with(const char* message, int code) {
  std::fputs(message, stderr);
  std::fflush(stderr);
  std::exit(code);
}

}  // namespace

void* alloc_checked_array(size_t elem_size, size_t count) {
  // count > LIMIT / elem_size means the product exceeds the limit (and may not fit size_t)
  if (elem_size != 0 && count > CHECKED_ARRAY_LIMIT / elem_size)
    stop_with("\nDYN: array too big\n", EXIT_NO_MEMORY);
  const size_t bytes = elem_size * count;
  if (bytes >= CHECKED_ARRAY_LIMIT) stop_with("\nDYN: array too big\n", EXIT_NO_MEMORY);
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) stop_with("\nDYN: out of memory\n", EXIT_NO_MEMORY);
  return p;
}

void free_checked_array(void* p) { std::free(p); }

}  // namespace zv

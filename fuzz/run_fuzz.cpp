// The whole program on one input: the bytes become the source file of a normal batch run that
// loads the standard base. A watchdog thread sets the interrupt flag when a run takes longer
// than WATCHDOG_MS, which ends a program that loops forever (the interrupt asks the terminal,
// which is closed, and the job ends with its fatal report).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "fuzz_support.h"
#include "text/error_report.h"

namespace {

constexpr int WATCHDOG_MS = 400;
std::atomic<long> g_run_number{0};

void watchdog() {
  long seen = -1;
  auto since = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long now_running = g_run_number.load();
    const auto now = std::chrono::steady_clock::now();
    if (now_running != seen) {
      seen = now_running;
      since = now;
    } else if (now_running > 0 && now - since > std::chrono::milliseconds(WATCHDOG_MS)) {
      zv::g_error.interrupt_pending = 1;
      since = now;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    zv::fuzz::enter_scratch_directory();
    std::thread(watchdog).detach();
    return true;
  }();
  (void)started;
  zv::fuzz::write_file("job.zv", data, size);
  ++g_run_number;
  zv::fuzz::run_interpreter({"-b", "job"});
  return 0;
}

#pragma once
// The machine's own stalls, watched side by side with a measurement: one watcher thread per
// processor, bound to it, sleeps a millisecond at a time and notes every stretch in which it
// woke more than kLate late. On a virtual machine whose processors the host takes away now and
// then, every process there stalls together; a round trip that overlaps such a stretch timed
// the machine, not the program it measured. A program that merely keeps a processor busy does
// not make a watcher that late: the scheduler lets a thread that slept run almost at once.

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class MachineStalls {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kNap{1};
  static constexpr std::chrono::milliseconds kLate{5};

  // Starts one watcher on each processor this process may run on.
  MachineStalls() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) CPU_SET(0, &allowed);
    for (std::size_t cpu = 0; cpu < static_cast<std::size_t>(CPU_SETSIZE); ++cpu)
      if (CPU_ISSET(cpu, &allowed))
        m_watchers.emplace_back([this, cpu](const std::stop_token& stop) { Watch(cpu, stop); });
  }
  MachineStalls(const MachineStalls&) = delete;
  MachineStalls& operator=(const MachineStalls&) = delete;
  ~MachineStalls() { Stop(); }

  // Ends the watch; what was seen stays readable.
  void Stop() { m_watchers.clear(); }  // each jthread asks its watcher to stop and joins it

  // Whether a stall was seen somewhere between `from` and `to`.
  bool Overlaps(Clock::time_point from, Clock::time_point to) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_stalls.begin(), m_stalls.end(),
                       [&](const Stall& s) { return s.from < to && s.to > from; });
  }

 private:
  struct Stall {
    Clock::time_point from;
    Clock::time_point to;
  };

  void Watch(std::size_t cpu, const std::stop_token& stop) {
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    // Best effort: a watcher left unbound still watches the processor it runs on.
    (void)pthread_setaffinity_np(pthread_self(), sizeof only, &only);
    while (!stop.stop_requested()) {
      const Clock::time_point before = Clock::now();
      std::this_thread::sleep_for(kNap);
      const Clock::time_point after = Clock::now();
      if (after - before > kNap + kLate) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stalls.push_back({before + kNap, after});
      }
    }
  }

  mutable std::mutex m_mutex;
  std::vector<Stall> m_stalls;           // guarded by m_mutex
  std::vector<std::jthread> m_watchers;  // the owner's thread only (made and stopped there)
};

#include "common/process/ahead_work.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace kit {

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

int helper_threads(int most) {
  const int cpus = usable_cpus();
  return cpus <= 1 ? 0 : std::clamp(cpus - 1, 0, most);
}

std::thread start_quiet_thread(std::function<void()> body) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::thread t;
  try {
    t = std::thread(std::move(body));
  } catch (const std::system_error&) {
    // No thread to be had: the caller does the work itself.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return t;
}

AheadWork::AheadWork(size_t slots, Fill fill, int helpers, Order order)
    : slots_(std::max<size_t>(slots, 1)), fill_(std::move(fill)), done_(new std::atomic<uint64_t>[slots_]) {
  for (size_t k = 0; k < slots_; ++k) done_[k].store(0, std::memory_order_relaxed);
  if (order == Order::one_by_one) helpers = std::min(helpers, 1);
  for (int k = 0; k < helpers; ++k) {
    std::thread t = start_quiet_thread([this, k] { run(k); });
    if (!t.joinable()) break;
    threads_.push_back(std::move(t));
  }
  // In job order, the one helper does every job; without one, the taker.
  taker_helps_ = order == Order::any || threads_.empty();
}

AheadWork::~AheadWork() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& t : threads_) t.join();
}

size_t AheadWork::take_next() {
  if (taken_ > 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      let_go_ = taken_;
    }
    room_.notify_one();
  }
  const size_t slot = static_cast<size_t>(taken_ % slots_);
  const uint64_t want = taken_ + 1;
  std::atomic<uint64_t>& done = done_[slot];
  // While the job is not done, the taker does the next job no helper has
  // started, if the ring has room for one: waiting would only add a
  // helper's wake-up or a spin to the time.
  while (taker_helps_) {
    if (done.load(std::memory_order_acquire) == want) break;
    uint64_t job = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (started_ >= let_go_ + slots_) break;
      job = started_++;
    }
    const size_t job_slot = static_cast<size_t>(job % slots_);
    fill_(job_slot, job, helpers());
    done_[job_slot].store(job + 1, std::memory_order_release);
  }
  // The helper doing the job is about to finish it (a job takes less time
  // than a wake-up costs, on a machine not overloaded): spin a while, then
  // sleep.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point give_up = Clock::now() + std::chrono::microseconds(500);
  for (unsigned spins = 1; done.load(std::memory_order_acquire) != want; ++spins) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (spins % 64 != 0 || Clock::now() < give_up) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    done_changed_.wait(lock, [&] { return done.load(std::memory_order_acquire) == want; });
    break;
  }
  ++taken_;
  return slot;
}

void AheadWork::run(int helper) {
  for (;;) {
    uint64_t job = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock, [&] { return stop_ || started_ < let_go_ + slots_; });
      if (stop_) return;
      job = started_++;
      // Another helper may find room too.
      if (started_ < let_go_ + slots_) room_.notify_one();
    }
    const size_t slot = static_cast<size_t>(job % slots_);
    fill_(slot, job, helper);
    done_[slot].store(job + 1, std::memory_order_release);
    // Taken and dropped so that a taker between its test and its wait
    // cannot miss the news.
    { std::lock_guard<std::mutex> lock(mutex_); }
    done_changed_.notify_all();
  }
}

}  // namespace kit

// Work done ahead on helper threads and handed over in order: the compare
// walk's block reads, the searches' block scans. Also how many threads the
// process may run at once, and a thread that takes no signals.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

// The processors the process may run on (its affinity mask), at least 1.
int usable_cpus();

// How many helper threads a job should start: none on a machine with one
// usable processor (the job is then done on the calling thread, as fast as
// it would be without helpers), otherwise one less than the usable
// processors (the calling thread has its own share of work), at most `most`.
int helper_threads(int most);

// Starts `body` on a thread that blocks every signal, so that signals stay
// with the program's own thread, whose handlers and waits expect them.
// Returns a thread that is not joinable when none could be had.
std::thread start_quiet_thread(std::function<void()> body);

// Jobs numbered 0, 1, 2, ... done ahead on helper threads and handed over
// in their order. Job k is done into slot k % slots by fill(slot, k, h), on
// helper h (numbered from 0), or by the taker itself (h = helpers()), which
// does the next job not yet started while its own is not done: h tells what
// each keeps of its own (fill runs on one thread per h at a time). The
// taker takes job after job, each once it is done. A helper starts job k
// only after the taker has let go of job k - slots, so at most `slots` jobs
// are done or under way ahead of the taker, and a slot is either a helper's
// (while it does its job) or the taker's (from take_next to the next
// take_next).
//
// Order::one_by_one is for work that must be done in job order, one job
// after the other (a stream read once from start to end): one helper at
// most does every job, or the taker when there is none.
class AheadWork {
 public:
  using Fill = std::function<void(size_t slot, uint64_t job, int helper)>;
  enum class Order { any, one_by_one };

  // Starts up to `helpers` helper threads; helpers() tells how many started.
  AheadWork(size_t slots, Fill fill, int helpers, Order order = Order::any);
  // Stops the helpers (each finishes the job it does) and waits for them.
  ~AheadWork();
  AheadWork(const AheadWork&) = delete;
  AheadWork& operator=(const AheadWork&) = delete;

  int helpers() const { return static_cast<int>(threads_.size()); }

  // Lets go of the job in hand, waits for the next one and returns its slot.
  size_t take_next();

 private:
  void run(int helper);

  const size_t slots_;
  const Fill fill_;
  std::unique_ptr<std::atomic<uint64_t>[]> done_;  // per slot: 1 + the job done in it
  std::mutex mutex_;
  std::condition_variable room_;  // a slot came free, or the work ends
  std::condition_variable done_changed_;
  uint64_t started_ = 0;   // jobs handed out
  uint64_t let_go_ = 0;    // jobs the taker has let go of
  uint64_t taken_ = 0;     // jobs the taker has taken (the taker's own)
  bool taker_helps_ = true;  // the taker does jobs itself while it waits
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kit

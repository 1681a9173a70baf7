// Work done ahead on helper threads: every job handed over once, in job
// order, with what its fill made of it; no slot filled while the taker holds
// it; in job order (one by one) no two jobs at once and none out of order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "common/process/ahead_work.hpp"

namespace kit {
namespace {

using Order = AheadWork::Order;

struct Case {
  const char* name;
  int helpers;
  size_t slots;
  Order order;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AheadWorkCases : public ::testing::TestWithParam<Case> {};

// Each fill writes its job's number into its slot (slowly, so that the
// helpers overlap) and notes which jobs run at the same time; the taker
// checks each slot it takes and that it holds it alone until the next take.
TEST_P(AheadWorkCases, JobsComeInOrderEachWhole) {
  const Case& c = GetParam();
  constexpr uint64_t kJobs = 300;
  std::vector<uint64_t> slots(c.slots, UINT64_MAX);
  std::atomic<int> running{0}, most_running{0};
  std::atomic<bool> taker_slot_touched{false};
  std::atomic<size_t> held{SIZE_MAX};
  std::mutex order_mutex;
  std::vector<uint64_t> fill_order;
  {
    AheadWork work(
        c.slots,
        [&](size_t slot, uint64_t job, int) {
          if (slot == held.load()) taker_slot_touched = true;
          const int now = ++running;
          for (int seen = most_running.load(); now > seen && !most_running.compare_exchange_weak(seen, now);) {
          }
          {
            std::lock_guard<std::mutex> lock(order_mutex);
            fill_order.push_back(job);
          }
          slots[slot] = UINT64_MAX;
          std::this_thread::sleep_for(std::chrono::microseconds(job % 7 == 0 ? 300 : 20));
          slots[slot] = job;
          --running;
        },
        c.helpers, c.order);
    EXPECT_LE(work.helpers(), c.order == Order::one_by_one ? std::min(c.helpers, 1) : c.helpers);
    for (uint64_t job = 0; job < kJobs; ++job) {
      held = SIZE_MAX;  // take_next lets go of the slot held
      const size_t slot = work.take_next();
      ASSERT_EQ(slot, job % c.slots);
      held = slot;
      ASSERT_EQ(slots[slot], job);
      // The taker's slot stays its own while it works on it.
      std::this_thread::sleep_for(std::chrono::microseconds(job % 11 == 0 ? 200 : 0));
      ASSERT_EQ(slots[slot], job);
    }
  }
  EXPECT_FALSE(taker_slot_touched);
  if (c.order == Order::one_by_one) {
    EXPECT_EQ(most_running.load(), 1);
    for (size_t k = 0; k < fill_order.size(); ++k) ASSERT_EQ(fill_order[k], k);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AheadWorkCases,
    ::testing::Values(Case{"NoHelper", 0, 4, Order::any}, Case{"OneHelper", 1, 4, Order::any},
                      Case{"FourHelpers", 4, 8, Order::any}, Case{"MoreHelpersThanSlots", 6, 3, Order::any},
                      Case{"OneByOneWithoutHelper", 0, 4, Order::one_by_one},
                      Case{"OneByOneAskedForFour", 4, 8, Order::one_by_one}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kit

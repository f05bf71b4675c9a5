#include "side_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zun {
namespace {

// Pieces of work running at the same time each have a thread of their own: each waits here for
// the other (within a bound), which only works when both run at once.
TEST(SideTaskTest, RunsBesideTheCallerOneThreadForEachPiece) {
  std::mutex mutex;
  std::condition_variable arrived;
  int here = 0;
  const auto meet = [&] {
    std::unique_lock lock(mutex);
    ++here;
    arrived.notify_all();
    return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return here == 2; });
  };
  bool met_a = false;
  bool met_b = false;
  std::thread::id ran_on;
  {
    SideTask a([&] {
      ran_on = std::this_thread::get_id();
      met_a = meet();
    });
    SideTask b([&] { met_b = meet(); });
    a.wait();
    b.wait();
  }
  EXPECT_TRUE(met_a);
  EXPECT_TRUE(met_b);
  EXPECT_NE(ran_on, std::this_thread::get_id());

  // The thread that ran the last piece is kept and takes the next one.
  std::thread::id first;
  std::thread::id second;
  SideTask([&] { first = std::this_thread::get_id(); }).wait();
  SideTask([&] { second = std::this_thread::get_id(); }).wait();
  EXPECT_EQ(first, second);
}

// What the work throws comes out of wait(), once; the thread goes on serving.
TEST(SideTaskTest, WaitPassesOnWhatTheWorkThrew) {
  SideTask failing([] { throw std::runtime_error("no room"); });
  EXPECT_THROW(
      {
        try {
          failing.wait();
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "no room");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_NO_THROW(failing.wait());
  int ran = 0;
  SideTask([&] { ++ran; }).wait();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace zun

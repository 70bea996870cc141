// The main loop: running and terminating, serving pending work once, the
// central exception handler, and installing a backend.
#include "platform/classes/MainLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/classes/SyncObjs.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/classes/LoopBackendTestSupport.h"

namespace {

using kestrune::MainLoop;

TEST(MainLoopTest, RunServesEverythingHandedOverBeforeTerminateFromAnotherThread) {
  MainLoop loop;
  EXPECT_TRUE(loop.IsMainThread());
  EXPECT_EQ(MainLoop::Current(), &loop);
  std::vector<int> served;
  bool allOnMainThread = true;
  std::thread worker([&] {
    EXPECT_FALSE(loop.IsMainThread());
    for (int i = 0; i < 300; ++i) {
      loop.Post([&, i] {
        allOnMainThread = allOnMainThread && loop.IsMainThread();
        served.push_back(i);
      });
    }
    loop.Terminate();
  });
  loop.Run();
  worker.join();
  ASSERT_EQ(served.size(), 300u);
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(served[static_cast<size_t>(i)], i);
  EXPECT_TRUE(allOnMainThread);
  EXPECT_TRUE(loop.Terminated());
  loop.Run();  // terminated before, nothing pending: returns at once
}

// Calls carry their captures inside the queue or, when large, on the heap;
// either way each runs once, in hand-over order, and what it holds is
// released when it has run or has been dropped.
TEST(MainLoopTest, CallsOfEverySizeRunOnceInOrderAndReleaseWhatTheyHold) {
  MainLoop loop;
  auto token = std::make_shared<int>(0);
  std::vector<int> served;
  const int owners[2] = {0, 1};
  for (int i = 0; i < 70; ++i) {
    if (i % 3 == 0) {
      std::array<char, 200> large{};
      large[199] = static_cast<char>(i);
      loop.Queue(&owners[i % 2], [&served, token, large] { served.push_back(large[199]); });
    } else {
      loop.Post([&served, token, i] { served.push_back(i); });
    }
  }
  EXPECT_EQ(token.use_count(), 71);
  loop.RemoveQueuedCalls(&owners[1]);  // the large calls of odd i
  std::vector<int> expected;
  for (int i = 0; i < 70; ++i) {
    if (i % 3 != 0 || i % 2 == 0)
      expected.push_back(i);
  }
  EXPECT_EQ(token.use_count(), static_cast<long>(expected.size()) + 1);
  loop.ProcessMessages();
  EXPECT_EQ(served, expected);
  EXPECT_EQ(token.use_count(), 1);
}

TEST(MainLoopTest, ProcessMessagesServesWhatWasPendingOnce) {
  MainLoop loop;
  int runs = 0;
  std::function<void()> reposting = [&] {
    ++runs;
    loop.Post(reposting);  // must wait for the next pass
  };
  loop.ProcessMessages();  // nothing pending
  loop.Post(reposting);
  loop.ProcessMessages();
  EXPECT_EQ(runs, 1);
  loop.ProcessMessages();
  EXPECT_EQ(runs, 2);
}

TEST(MainLoopTest, RaisingCallsReachTheCentralHandlerAndTheLoopGoesOn) {
  MainLoop loop;
  std::vector<std::string> texts;
  bool laterRan = false;
  auto raise = [] { throw EConvertError("'x' is not a valid integer value"); };

  // Default handler: the text goes to stderr.
  loop.Post(raise);
  loop.Post([&] { laterRan = true; });
  testing::internal::CaptureStderr();
  loop.ProcessMessages();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("'x' is not a valid integer value"), std::string::npos) << err;
  EXPECT_TRUE(laterRan);

  // An installed handler gets the exception itself; every kind of exception
  // gets a text.
  loop.SetExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const EConvertError& ce) {
      texts.push_back("EConvertError: " + ce.Message());
    } catch (...) {
      texts.push_back(kestrune::ExceptionText(e));
    }
  });
  loop.Post(raise);
  loop.Post([] { throw std::runtime_error("standard"); });
  loop.Post([] { throw 42; });
  loop.Queue(nullptr, raise);
  loop.ProcessMessages();
  EXPECT_EQ(texts, (std::vector<std::string>{"EConvertError: 'x' is not a valid integer value",
                                             "standard", "Unknown exception",
                                             "EConvertError: 'x' is not a valid integer value"}));

  // A handler that raises itself: both texts reach stderr and the loop goes on.
  loop.SetExceptionHandler([](std::exception_ptr) { throw EAbort("handler failed"); });
  laterRan = false;
  loop.Post(raise);
  loop.Post([&] { laterRan = true; });
  testing::internal::CaptureStderr();
  loop.ProcessMessages();
  const std::string both = testing::internal::GetCapturedStderr();
  EXPECT_NE(both.find("handler failed"), std::string::npos) << both;
  EXPECT_NE(both.find("'x' is not a valid integer value"), std::string::npos) << both;
  EXPECT_TRUE(laterRan);
}

// Wraps the plain backend and counts what the loop asks of it.
class CountingBackend : public looptest::PlainBackendWrapper {
 public:
  explicit CountingBackend(std::atomic<int>& wakeUps) : wake_ups_(wakeUps) {}
  void WakeUp() override {
    ++wake_ups_;
    Plain().WakeUp();
  }

 private:
  std::atomic<int>& wake_ups_;
};

TEST(MainLoopTest, InstalledBackendIsWokenForQueuedWorkAndRunsTheLoop) {
  MainLoop loop;
  int served = 0;
  loop.Post([&] { ++served; });
  std::atomic<int> wakeUps{0};
  loop.SetBackend(std::make_unique<CountingBackend>(wakeUps));
  EXPECT_EQ(wakeUps.load(), 1) << "work queued before the switch must wake the new backend";
  // The pending wake-up is latched: the wait returns at once.
  EXPECT_TRUE(loop.Backend().WaitForWakeUp(0));
  EXPECT_FALSE(loop.Backend().WaitForWakeUp(0));

  std::thread worker([&] {
    loop.Post([&] { ++served; });
    loop.Terminate();
  });
  loop.Run();
  worker.join();
  EXPECT_EQ(served, 2);
  EXPECT_GE(wakeUps.load(), 3);  // the switch, the post, the terminate
}

// A backend whose wake-up, given by a handing thread, waits until the main
// thread has run the call just handed over (or a second passes). The loop
// must wake after letting go of its queue: woken while the handing thread
// still held it, the main thread would find it locked and sleep again.
class WaitingForTheServeBackend : public looptest::PlainBackendWrapper {
 public:
  WaitingForTheServeBackend(MainLoop& loop, TEvent& waking, TEvent& served)
      : loop_(loop), waking_(waking), served_(served) {}
  void WakeUp() override {
    if (!loop_.IsMainThread()) {
      waking_.SetEvent();
      served_during_wake_up = served_.WaitFor(1000) == kestrune::WaitResult::Signaled;
    }
    Plain().WakeUp();
  }

  std::atomic<bool> served_during_wake_up{false};

 private:
  MainLoop& loop_;
  TEvent& waking_;
  TEvent& served_;
};

TEST(MainLoopTest, EveryHandOverWakesTheLoopAfterLettingGoOfTheQueue) {
  struct Case {
    const char* name;
    std::function<void(MainLoop&, const std::function<void()>&)> handOver;
  };
  const Case cases[] = {
      {"Post", [](MainLoop& loop, const std::function<void()>& call) { loop.Post(call); }},
      {"Queue", [](MainLoop& loop, const std::function<void()>& call) { loop.Queue(&loop, call); }},
      {"Synchronize",
       [](MainLoop& loop, const std::function<void()>& call) { loop.Synchronize(&loop, call); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainLoop loop;
    TEvent waking{/*manualReset=*/true, /*initialState=*/false};
    TEvent served{/*manualReset=*/true, /*initialState=*/false};
    auto owned = std::make_unique<WaitingForTheServeBackend>(loop, waking, served);
    WaitingForTheServeBackend* backend = owned.get();
    loop.SetBackend(std::move(owned));
    std::thread worker([&] { c.handOver(loop, [&] { served.SetEvent(); }); });
    ASSERT_EQ(waking.WaitFor(5000), kestrune::WaitResult::Signaled);
    loop.ProcessMessages();
    worker.join();
    EXPECT_EQ(served.WaitFor(0), kestrune::WaitResult::Signaled);
    EXPECT_TRUE(backend->served_during_wake_up.load());
  }
}

// A backend that notes, once its wake-up is under way, whether it has been
// destroyed meanwhile; the flag outlives it.
class SlowToWakeBackend : public looptest::PlainBackendWrapper {
 public:
  explicit SlowToWakeBackend(std::shared_ptr<std::atomic<bool>> woken_after_end)
      : woken_after_end_(std::move(woken_after_end)),
        alive_(std::make_shared<std::atomic<bool>>(true)) {}
  ~SlowToWakeBackend() override { alive_->store(false); }
  void WakeUp() override {
    const std::shared_ptr<std::atomic<bool>> alive = alive_;
    const std::shared_ptr<std::atomic<bool>> flag = woken_after_end_;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!alive->load()) {
      flag->store(true);
      return;
    }
    Plain().WakeUp();
  }

 private:
  std::shared_ptr<std::atomic<bool>> woken_after_end_;
  std::shared_ptr<std::atomic<bool>> alive_;
};

// Installing a backend while other threads hand work over waits for their
// wake-ups of the old one: no wake-up reaches a backend that is gone.
TEST(MainLoopTest, ABackendSwitchWaitsForTheWakeUpsUnderWay) {
  auto wokenAfterEnd = std::make_shared<std::atomic<bool>>(false);
  MainLoop loop;
  loop.SetBackend(std::make_unique<SlowToWakeBackend>(wokenAfterEnd));
  std::atomic<bool> stop{false};
  std::atomic<int> handed{0};
  std::atomic<int> ran{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      while (!stop.load()) {
        loop.Post([&] { ++ran; });
        ++handed;
      }
    });
  }
  // Switch until the workers have handed over a few hundred calls, each
  // switch after at least one more hand-over.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (handed.load() < 300 && std::chrono::steady_clock::now() < deadline) {
    const int before = handed.load();
    while (handed.load() == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    loop.SetBackend(std::make_unique<SlowToWakeBackend>(wokenAfterEnd));
    loop.ProcessMessages();
  }
  stop = true;
  for (std::thread& worker : workers)
    worker.join();
  loop.ProcessMessages();
  EXPECT_GE(handed.load(), 300);
  EXPECT_EQ(ran.load(), handed.load());
  EXPECT_FALSE(wokenAfterEnd->load());
}

TEST(MainLoopTest, ThreadCallWaitServesOnlyThreadCallsAndKeepsOrder) {
  MainLoop loop;
  std::vector<std::string> order;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    loop.Post([&] { order.push_back("post1"); });
    loop.Queue(nullptr, [&] { order.push_back("queued"); });
    loop.Synchronize(nullptr, [&] { order.push_back("synchronized"); });
    loop.Post([&] { order.push_back("post2"); });
    done = true;
    loop.WakeUp();
  });
  loop.ServeThreadCallsUntil([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(order, (std::vector<std::string>{"queued", "synchronized"}));
  // The posts kept their order and their wake-up.
  EXPECT_TRUE(loop.Backend().WaitForWakeUp(0));
  loop.ProcessMessages();
  EXPECT_EQ(order, (std::vector<std::string>{"queued", "synchronized", "post1", "post2"}));
}

}  // namespace

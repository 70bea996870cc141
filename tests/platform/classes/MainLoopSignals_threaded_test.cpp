// The signals that ask the program to end: the first of SIGTERM, SIGINT and
// SIGHUP runs the end call once on the main thread, through the main loop;
// later ones ask nothing more; one ignored before stays ignored; the
// handlers before are back afterwards; and the program then ends by the
// signal caught, as a caller expects.
#include "platform/classes/MainLoopSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/classes/MainLoop.h"

namespace {

using kestrune::EndOnSignals;
using kestrune::MainLoop;

// How long a signal may take to be served, on a loaded machine.
constexpr auto kServed = std::chrono::seconds(10);

// Runs the loop until the end call terminates it, or kServed passes.
void RunUntilEnded(MainLoop& loop) {
  std::atomic<bool> stop{false};
  std::thread guard([&] {
    const auto until = std::chrono::steady_clock::now() + kServed;
    while (!stop && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    loop.Terminate();
  });
  loop.Run();
  stop = true;
  guard.join();
}

TEST(EndOnSignalsTest, TheFirstSignalRunsTheEndOnceOnTheMainThread) {
  for (const int first : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(first));
    MainLoop loop;
    int ends = 0;
    bool onMainThread = false;
    EndOnSignals signals([&] {
      ++ends;
      onMainThread = loop.IsMainThread();
      loop.Terminate();
    });
    EXPECT_EQ(signals.Caught(), 0);
    ASSERT_EQ(kill(getpid(), first), 0);
    RunUntilEnded(loop);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(signals.Caught(), first);
    // A logout's SIGTERM then SIGHUP, a closed terminal's two SIGHUPs, a
    // Ctrl-C pressed again: the same request, nothing more.
    for (const int later : {SIGHUP, SIGTERM, SIGINT})
      ASSERT_EQ(kill(getpid(), later), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    loop.ProcessMessages();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(signals.Caught(), first);
  }
}

std::atomic<int> g_before_handled{0};

TEST(EndOnSignalsTest, TheHandlersBeforeAreBackAfterwards) {
  g_before_handled = 0;  // a repeated run counts anew
  struct sigaction counting = {};
  counting.sa_handler = [](int) { ++g_before_handled; };
  sigemptyset(&counting.sa_mask);
  struct sigaction saved[3];
  const int signalsToEnd[] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(sigaction(signalsToEnd[i], &counting, &saved[i]), 0);
  {
    MainLoop loop;
    EndOnSignals signals([] {});
  }
  for (const int signal : signalsToEnd)
    ASSERT_EQ(kill(getpid(), signal), 0);
  const auto until = std::chrono::steady_clock::now() + kServed;
  while (g_before_handled < 3 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(g_before_handled, 3);
  for (int i = 0; i < 3; ++i)
    sigaction(signalsToEnd[i], &saved[i], nullptr);
}

// A signal ignored when the handlers are installed (`nohup`, a script's
// background command) stays ignored: it asks nothing.
TEST(EndOnSignalsTest, AnIgnoredSignalStaysIgnored) {
  struct sigaction ignoring = {};
  ignoring.sa_handler = SIG_IGN;
  sigemptyset(&ignoring.sa_mask);
  struct sigaction saved;
  ASSERT_EQ(sigaction(SIGHUP, &ignoring, &saved), 0);
  {
    MainLoop loop;
    int ends = 0;
    EndOnSignals signals([&] { ++ends; });
    ASSERT_EQ(kill(getpid(), SIGHUP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    loop.ProcessMessages();
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(signals.Caught(), 0);
  }
  struct sigaction after;
  ASSERT_EQ(sigaction(SIGHUP, &saved, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// Ended by a signal, also where a handler had taken it, the process dies of
// that signal; without one it goes on.
TEST(EndBySignalTest, TheProcessDiesOfTheSignalCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    EXPECT_EXIT(
        {
          MainLoop loop;
          EndOnSignals signals([] {});
          kestrune::EndBySignal(signal);
        },
        ::testing::KilledBySignal(signal), "");
  }
  kestrune::EndBySignal(0);
  SUCCEED() << "no signal: it returned";
}

}  // namespace

// The scrolling text's drawing thread against the main thread: its steps run
// on the main thread, and freeing an active control whose thread waits in
// Synchronize returns without running another step, and a text that does not
// show takes no step. No window system: the plain main loop serves the
// thread's calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/classes/MainLoop.h"
#include "support/controls/KiScrollText.h"

namespace {

// Counts the draw calls and where they ran.
struct DrawCounter {
  int calls = 0;
  int off_main_thread = 0;
  void Draw(TObject*) {
    ++calls;
    if (!kestrune::MainLoop::Current()->IsMainThread())
      ++off_main_thread;
  }
};

class KiScrollTextThreadTest : public ::testing::Test {
 protected:
  // The steps the thread hands over while the main loop serves it for
  // `ms` milliseconds.
  int StepsWithin(DrawCounter& counter, int ms) {
    const int before = counter.calls;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      loop_.ProcessMessages();
    }
    return counter.calls - before;
  }
  // A text in `parent`, active, stepping every millisecond, its steps counted
  // in `counter` (in place of its own moves).
  static TKiScrollText* CountedText(TWinControl* parent, DrawCounter& counter) {
    auto* scroll = Create<TKiScrollText>(nullptr);
    scroll->SetParent(parent);
    scroll->SetDelay(1);
    scroll->SetActive(true);
    scroll->DrawThread()->OnDraw = TNotifyEvent(&counter, &DrawCounter::Draw);
    return scroll;
  }
  // Serves the thread until it hands over a step (true) or 10 s pass.
  bool StepsAgain(DrawCounter& counter) {
    const int before = counter.calls;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    loop_.ServeThreadCallsUntil(
        [&] { return counter.calls > before || std::chrono::steady_clock::now() > deadline; });
    return counter.calls > before;
  }
  kestrune::MainLoop loop_;
};

TEST_F(KiScrollTextThreadTest, StepsRunOnTheMainThreadWhileActive) {
  auto* scroll = Create<TKiScrollText>(nullptr);
  scroll->SetDelay(1);
  scroll->SetScrollDirection(drFromLeft);
  scroll->Text()->SetWidth(100000);
  scroll->SetActive(true);
  const int start = scroll->Position();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  loop_.ServeThreadCallsUntil([&] {
    return scroll->Position() <= start - 5 || std::chrono::steady_clock::now() > deadline;
  });
  EXPECT_LE(scroll->Position(), start - 5) << "the thread's steps moved the text";
  // Inactive: the thread waits between steps and runs none, not even one
  // it handed over just before.
  scroll->SetActive(false);
  const int stopped = scroll->Position();
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop_.ProcessMessages();
  }
  EXPECT_EQ(scroll->Position(), stopped);
  scroll->Free();
}

TEST_F(KiScrollTextThreadTest, FreeingAnActiveControlWhoseThreadWaitsInSynchronizeReturns) {
  auto* scroll = Create<TKiScrollText>(nullptr);
  DrawCounter counter;
  scroll->SetDelay(1);
  scroll->SetActive(true);
  scroll->DrawThread()->OnDraw = TNotifyEvent(&counter, &DrawCounter::Draw);
  // The main thread serves nothing meanwhile: the thread sleeps 1 ms and
  // then waits in Synchronize for the main thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  scroll->Free();  // the wait for the thread serves its call, which runs no step
  EXPECT_EQ(counter.calls, 0);
  EXPECT_EQ(counter.off_main_thread, 0);
}

// Every way a text comes not to show (its parent or an ancestor hidden, put
// into a hidden parent) stops its steps, and every way back starts them.
TEST_F(KiScrollTextThreadTest, StepsOnlyWhileTheTextShows) {
  struct Case {
    const char* name;
    // Makes the active text `scroll`, in `parent` inside `outer`, not show.
    std::function<void(TKiScrollText*, TWinControl*, TWinControl*)> hide;
    // Makes it show again.
    std::function<void(TKiScrollText*, TWinControl*, TWinControl*)> show;
  };
  const Case cases[] = {
      {"its parent hidden, then shown",
       [](TKiScrollText*, TWinControl* parent, TWinControl*) { parent->SetVisible(false); },
       [](TKiScrollText*, TWinControl* parent, TWinControl*) { parent->SetVisible(true); }},
      {"an outer ancestor hidden, then shown",
       [](TKiScrollText*, TWinControl*, TWinControl* outer) { outer->SetVisible(false); },
       [](TKiScrollText*, TWinControl*, TWinControl* outer) { outer->SetVisible(true); }},
      {"put into a hidden parent, then taken out of it",
       [](TKiScrollText* scroll, TWinControl* parent, TWinControl*) {
         scroll->SetParent(nullptr);
         parent->SetVisible(false);
         scroll->SetParent(parent);
       },
       [](TKiScrollText* scroll, TWinControl*, TWinControl*) { scroll->SetParent(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* outer = Create<TWinControl>(nullptr);
    auto* parent = Create<TWinControl>(nullptr);
    parent->SetParent(outer);
    DrawCounter counter;
    auto* scroll = CountedText(parent, counter);
    EXPECT_TRUE(StepsAgain(counter)) << "a shown text steps";
    c.hide(scroll, parent, outer);
    EXPECT_EQ(StepsWithin(counter, 60), 0) << "a text that does not show takes no step";
    c.show(scroll, parent, outer);
    EXPECT_TRUE(StepsAgain(counter)) << "shown again, it steps again";
    scroll->Free();
    parent->Free();
    outer->Free();
  }
}

// A text made active while its form is hidden (an about box made at
// start-up) takes its first step when the form shows.
TEST_F(KiScrollTextThreadTest, ActivatedWhileHiddenItWaitsForItsForm) {
  auto* form = Create<TWinControl>(nullptr);
  form->SetVisible(false);
  DrawCounter counter;
  auto* scroll = CountedText(form, counter);
  EXPECT_EQ(StepsWithin(counter, 60), 0);
  form->SetVisible(true);
  EXPECT_TRUE(StepsAgain(counter));
  scroll->Free();
  form->Free();
}

TEST_F(KiScrollTextThreadTest, FreeingAControlThatNeverRanReturns) {
  auto* scroll = Create<TKiScrollText>(nullptr);
  scroll->SetDelay(1);
  scroll->Free();
  auto* paused = Create<TKiScrollText>(nullptr);
  paused->SetActive(true);
  paused->SetActive(false);
  paused->Free();
}

}  // namespace

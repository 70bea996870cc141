// The recording control on a sound server that stops answering: the
// scripted mixer's attach or write is held (it waits until the test lets it
// go, as a stopped server's control plugin waits). Choosing a device and a
// line must still return within the deadline, a device keeping only its
// own lines; once let go, the held call finishes on its own thread and
// frees its mixer there. Lines that could not be read (held, or no mixer
// there yet) are read again in the background, and their finding is told.
// The control's end, which puts back what its line choices changed, returns
// within the deadline too.
// Also run under ThreadSanitizer and AddressSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/AudioRecord.h"
#include "platform/testing/ScriptedMixer.h"
#include "platform/testing/ScriptedWaveIn.h"
#include "platform/win/DeviceCalls.h"
#include "tests/platform/win/WaveInTestSupport.h"

namespace kestrune {
namespace {

using std::chrono::milliseconds;
using wavein_test::Eventually;

// A call's deadline, with room for a loaded machine or ThreadSanitizer.
constexpr milliseconds kBound = kDeviceCallDeadline + milliseconds(1000);
// After this long a call counts as hung: the test lets the server go.
constexpr milliseconds kHung = milliseconds(5000);

MixerElementInfo Switch(std::string name) {
  MixerElementInfo info;
  info.name = std::move(name);
  info.hasCaptureSwitch = true;
  return info;
}

class StuckMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<ScriptedDeviceScript> devices(2);
    devices[0].name = "Server";
    devices[1].name = "Card";
    previousWave_ = SetWaveInBackend(std::make_shared<ScriptedWaveInBackend>(devices));
    mixers_ = std::make_shared<ScriptedMixerBackend>(std::map<std::string, ScriptedMixerScript>{
        {"Server", {{Switch("Capture")}, false}},
        {"Card", {{Switch("Mic"), Switch("Line")}, false}}});
    previousMixer_ = SetMixerBackend(mixers_);
    control_ = IPtr<TAudioRecordControl>(Create<TAudioRecordControl>());
    int32_t count = 0;
    ASSERT_EQ(control_->GetDeviceCount(count), S_OK);
    ASSERT_EQ(count, 2);
  }
  void TearDown() override {
    mixers_->Gate().Release();
    EXPECT_TRUE(Eventually([] { return AbandonedDeviceCallCount() == 0; }));
    control_.reset();
    SetMixerBackend(previousMixer_);
    SetWaveInBackend(previousWave_);
  }

  // Runs `call`, answering how long it took; a call still running after
  // kHung makes the test let the mixer go.
  milliseconds Timed(const std::function<void()>& call) {
    return wavein_test::TimedLettingGoAfter(
        kHung, [this] { mixers_->Gate().Release(); }, call);
  }

  std::vector<std::string> Lines() {
    int32_t count = -1;
    EXPECT_EQ(control_->GetLineCount(count), S_OK);
    std::vector<std::string> lines;
    for (int32_t j = 0; j < count; ++j) {
      std::string name;
      EXPECT_EQ(control_->GetLineName(j, name), S_OK);
      lines.push_back(name);
    }
    return lines;
  }

  std::shared_ptr<ScriptedMixerBackend> mixers_;
  IPtr<TAudioRecordControl> control_;

 private:
  std::shared_ptr<WaveInBackend> previousWave_;
  std::shared_ptr<MixerBackend> previousMixer_;
};

// The mixer's attach is held. The server chosen again returns within the
// deadline (S_FALSE) and keeps its line; the card chosen then has no lines
// (the server's are never listed or switched under it), and a line choice
// writes nothing. Let go, the held attach frees its mixer on its own thread,
// the card's lines are found and told, and chosen again the card has them:
// a line choice switches the card's line.
TEST_F(StuckMixerTest, ADeviceChosenWhileItsMixerIsHeldHasOnlyItsOwnLines) {
  std::atomic<int> told{0};
  SetAudioRecordLinesHandler([&told] { ++told; });
  ASSERT_EQ(control_->SelectDevice(0), S_OK);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Capture"});
  mixers_->Gate().Hold(ScriptedMixerCall::Attach);
  EXPECT_LT(Timed([&] { EXPECT_EQ(control_->SelectDevice(0), S_FALSE); }), kBound);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Capture"}) << "its own lines stay";
  EXPECT_LT(Timed([&] { EXPECT_EQ(control_->SelectDevice(1), S_FALSE); }), kBound);
  EXPECT_TRUE(Lines().empty()) << "the server's lines listed under the card";
  EXPECT_LT(Timed([&] { EXPECT_EQ(control_->SelectLine(0), S_OK); }), kBound);

  mixers_->Gate().Release();
  EXPECT_TRUE(Eventually([&] { return told >= 1; })) << "the card's lines are found";
  EXPECT_TRUE(Eventually([&] {
    return mixers_->LiveMixers() == 0 && AbandonedDeviceCallCount() == 0;
  })) << "the held attach's mixer is freed";
  EXPECT_TRUE(mixers_->Writes().empty());
  ASSERT_EQ(control_->SelectDevice(1), S_OK);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Mic", "Line"}));
  ASSERT_EQ(control_->SelectLine(1), S_OK);
  EXPECT_EQ(mixers_->Writes(), std::vector<std::string>{"switch Line on"});
  SetAudioRecordLinesHandler({});
}

// A line's write is held: the choice returns within the deadline with
// E_FAIL; the next mixer call answers at once, so the server chosen
// meanwhile has no lines yet (not the card's); let go, the write is made on
// its own thread, and the server's line is found and told.
TEST_F(StuckMixerTest, ALineChosenWhileTheWriteIsHeldFailsInTime) {
  std::atomic<int> told{0};
  SetAudioRecordLinesHandler([&told] { ++told; });
  ASSERT_EQ(control_->SelectDevice(1), S_OK);
  mixers_->Gate().Hold(ScriptedMixerCall::Write);
  EXPECT_LT(Timed([&] { EXPECT_EQ(control_->SelectLine(0), E_FAIL); }), kBound);
  EXPECT_LT(Timed([&] { EXPECT_EQ(control_->SelectDevice(0), S_FALSE); }), kBound);
  EXPECT_TRUE(Lines().empty()) << "the card's lines listed under the server";
  mixers_->Gate().Release();
  EXPECT_TRUE(Eventually([&] { return mixers_->Writes().size() == 1; }));
  EXPECT_EQ(mixers_->Writes(), std::vector<std::string>{"switch Mic on"});
  EXPECT_TRUE(Eventually([&] { return told == 1; })) << "the server's line is found";
  EXPECT_TRUE(Eventually([] { return AbandonedDeviceCallCount() == 0; }));
  ASSERT_EQ(control_->SelectDevice(0), S_OK);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Capture"});
  ASSERT_EQ(control_->SelectLine(0), S_OK);
  EXPECT_EQ(mixers_->Writes(), (std::vector<std::string>{"switch Mic on", "switch Capture on"}));
  EXPECT_EQ(mixers_->LiveMixers(), 1);
  SetAudioRecordLinesHandler({});
}

// The control's end puts back what its line choices changed, as one mixer
// call: with the server's attach or write held at the end, the control still
// goes within the deadline; let go, the put-back finishes on its own thread.
TEST_F(StuckMixerTest, ItsEndReturnsInTimeWhenTheServerDoesNotAnswer) {
  for (const ScriptedMixerCall held : {ScriptedMixerCall::Attach, ScriptedMixerCall::Write}) {
    SCOPED_TRACE(held == ScriptedMixerCall::Attach ? "attach held" : "write held");
    mixers_ = std::make_shared<ScriptedMixerBackend>(std::map<std::string, ScriptedMixerScript>{
        {"Server", {{Switch("Capture")}}}, {"Card", {{Switch("Mic"), Switch("Line")}}}});
    SetMixerBackend(mixers_);
    control_ = IPtr<TAudioRecordControl>(Create<TAudioRecordControl>());
    int32_t count = 0;
    ASSERT_EQ(control_->GetDeviceCount(count), S_OK);
    ASSERT_EQ(control_->SelectDevice(1), S_OK);
    ASSERT_EQ(control_->SelectLine(0), S_OK);
    ASSERT_EQ(control_->SelectDevice(0), S_OK);
    ASSERT_EQ(control_->SelectLine(0), S_OK);
    EXPECT_EQ(mixers_->State("Server", "Capture"), (CaptureState{1, 1}));
    mixers_->Gate().Hold(held);
    EXPECT_LT(Timed([&] { control_.reset(); }), kBound);
    mixers_->Gate().Release();
    EXPECT_TRUE(Eventually([&] {
      return mixers_->State("Server", "Capture") == CaptureState{0, 0} &&
             mixers_->State("Card", "Mic") == CaptureState{0, 0} && mixers_->LiveMixers() == 0 &&
             AbandonedDeviceCallCount() == 0;
    })) << "the put-back did not finish on its own thread";
  }
}

// A line's write that finishes after the control stopped waiting for it is
// kept all the same, and put back at the end.
TEST_F(StuckMixerTest, AWriteThatFinishedLateIsPutBackToo) {
  ASSERT_EQ(control_->SelectDevice(0), S_OK);
  mixers_->Gate().Hold(ScriptedMixerCall::Write);
  EXPECT_EQ(control_->SelectLine(0), E_FAIL);
  mixers_->Gate().Release();
  EXPECT_TRUE(Eventually([&] { return AbandonedDeviceCallCount() == 0; }));
  EXPECT_EQ(mixers_->State("Server", "Capture"), (CaptureState{1, 1}));
  control_.reset();
  EXPECT_EQ(mixers_->State("Server", "Capture"), (CaptureState{0, 0}));
}

// The server's lines are not read when it is chosen: its attach is held
// (S_FALSE), or its mixer is not there at first, or has no lines at first
// (S_OK, no lines). Once the
// mixer answers, the control's background read finds the lines, tells the
// lines handler once, and the device chosen again has them.
TEST_F(StuckMixerTest, LinesNotReadAreReadAgainAndTheirFindingIsTold) {
  struct Case {
    const char* what;
    bool held;
    int absentOpens;
    int emptyOpens;
    HRESULT chosen;
  };
  const Case cases[] = {{"held", true, 0, 0, S_FALSE},
                        {"not there at first", false, 1, 0, S_OK},
                        {"without lines at first", false, 0, 2, S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mixers_ = std::make_shared<ScriptedMixerBackend>(std::map<std::string, ScriptedMixerScript>{
        {"Server", {{Switch("Capture")}, false, c.absentOpens, c.emptyOpens}}});
    SetMixerBackend(mixers_);
    control_ = IPtr<TAudioRecordControl>(Create<TAudioRecordControl>());
    int32_t count = 0;
    ASSERT_EQ(control_->GetDeviceCount(count), S_OK);
    std::atomic<int> told{0};
    SetAudioRecordLinesHandler([&told] { ++told; });
    if (c.held)
      mixers_->Gate().Hold(ScriptedMixerCall::Attach);
    EXPECT_EQ(control_->SelectDevice(0), c.chosen);
    EXPECT_TRUE(Lines().empty());
    mixers_->Gate().Release();
    EXPECT_TRUE(Eventually([&] { return told == 1; })) << "the finding is told";
    ASSERT_EQ(control_->SelectDevice(0), S_OK);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Capture"});
    std::this_thread::sleep_for(kLinesRereadInterval * 2);
    EXPECT_EQ(told, 1) << "no read once the lines are known";
    SetAudioRecordLinesHandler({});
  }
}

// Another device chosen ends the background reads of the one before: its
// mixer is not asked again and nothing is told.
TEST_F(StuckMixerTest, ADeviceChosenMeanwhileEndsTheReads) {
  mixers_ = std::make_shared<ScriptedMixerBackend>(std::map<std::string, ScriptedMixerScript>{
      {"Server", {{Switch("Capture")}, false, 1}}, {"Card", {{Switch("Mic")}, false}}});
  SetMixerBackend(mixers_);
  std::atomic<int> told{0};
  SetAudioRecordLinesHandler([&told] { ++told; });
  ASSERT_EQ(control_->SelectDevice(0), S_OK);  // no mixer there: read again later
  ASSERT_EQ(control_->SelectDevice(1), S_OK);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Mic"});
  std::this_thread::sleep_for(kLinesRereadInterval * 2);
  EXPECT_EQ(mixers_->Gate().Returned(ScriptedMixerCall::Attach), 2);
  EXPECT_EQ(told, 0);
  SetAudioRecordLinesHandler({});
}

// Removing the lines handler waits for a call of it in flight: what the
// handler uses may go once the removal has returned.
TEST_F(StuckMixerTest, RemovingTheLinesHandlerWaitsForACallInFlight) {
  std::promise<void> entered;
  std::promise<void> leave;
  std::shared_future<void> leaving = leave.get_future().share();
  SetAudioRecordLinesHandler([&entered, leaving] {
    entered.set_value();
    leaving.wait();
  });
  mixers_->Gate().Hold(ScriptedMixerCall::Attach);
  ASSERT_EQ(control_->SelectDevice(0), S_FALSE);
  mixers_->Gate().Release();
  entered.get_future().wait();  // the control's thread is inside the handler
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    SetAudioRecordLinesHandler({});
    removed = true;
  });
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_FALSE(removed) << "the removal returned while the handler ran";
  leave.set_value();
  remover.join();
  EXPECT_TRUE(removed);
}

}  // namespace
}  // namespace kestrune

// The recording control on a sound server that stops answering: the
// scripted mixer's attach or write is held (it waits until the test lets it
// go, as a stopped server's control plugin waits). Choosing a device and a
// line must still return within the deadline, the lines staying as they
// were known; once let go, the held call finishes on its own thread and
// frees its mixer there. Also run under ThreadSanitizer and AddressSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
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

// The card's mixer attach is held: choosing the card returns within the
// deadline (S_FALSE), the server's line stays listed, and a line choice
// meanwhile answers at once without a write. Let go, the held attach frees
// its mixer on its own thread; chosen again, the card's lines come.
TEST_F(StuckMixerTest, ADeviceChosenWhileItsMixerIsHeldKeepsTheLinesAsKnown) {
  ASSERT_EQ(control_->SelectDevice(0), S_OK);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Capture"});
  mixers_->Gate().Hold(ScriptedMixerCall::Attach);
  EXPECT_LT(Timed([&] { EXPECT_EQ(control_->SelectDevice(1), S_FALSE); }), kBound);
  EXPECT_EQ(Lines(), std::vector<std::string>{"Capture"});
  EXPECT_LT(Timed([&] { EXPECT_EQ(control_->SelectLine(0), E_FAIL); }), kBound);

  mixers_->Gate().Release();
  EXPECT_TRUE(Eventually([&] {
    return mixers_->LiveMixers() == 1 && AbandonedDeviceCallCount() == 0;
  })) << "the held attach's mixer is freed";
  EXPECT_TRUE(mixers_->Writes().empty());
  ASSERT_EQ(control_->SelectDevice(1), S_OK);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Mic", "Line"}));
  ASSERT_EQ(control_->SelectLine(1), S_OK);
  EXPECT_EQ(mixers_->Writes(), std::vector<std::string>{"switch Line on"});
}

// A line's write is held: the choice returns within the deadline with
// E_FAIL; the next mixer call answers at once; let go, the write is made on
// its own thread, and the mixer stays the control's.
TEST_F(StuckMixerTest, ALineChosenWhileTheWriteIsHeldFailsInTime) {
  ASSERT_EQ(control_->SelectDevice(1), S_OK);
  mixers_->Gate().Hold(ScriptedMixerCall::Write);
  EXPECT_LT(Timed([&] { EXPECT_EQ(control_->SelectLine(0), E_FAIL); }), kBound);
  EXPECT_LT(Timed([&] { EXPECT_EQ(control_->SelectDevice(0), S_FALSE); }), kBound);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Mic", "Line"}));
  mixers_->Gate().Release();
  EXPECT_TRUE(Eventually([&] { return mixers_->Writes().size() == 1; }));
  EXPECT_EQ(mixers_->Writes(), std::vector<std::string>{"switch Mic on"});
  EXPECT_TRUE(Eventually([] { return AbandonedDeviceCallCount() == 0; }));
  ASSERT_EQ(control_->SelectLine(1), S_OK);
  EXPECT_EQ(mixers_->LiveMixers(), 1);
}

}  // namespace
}  // namespace kestrune

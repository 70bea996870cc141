// The main window while the sound server does not answer: the scripted wave
// device holds its stop, listing and open, and the scripted mixer its attach
// and writes, as a stopped server's plugins hold them. The close, a mode
// switch and a device chosen again each return in time on the window's
// thread (the close within about two seconds, the others within a second of
// waiting plus their own pauses, in which the window serves its events);
// once the server answers again, capture runs on one stream. The window's
// end puts back the line switch its start-up made.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/AppState.h"
#include "app/MainForm.h"
#include "audio/MoskAudioIn.h"
#include "controls/StyComboBox.h"
#include "controls/StyGlassButton.h"
#include "platform/classes/MainLoop.h"
#include "platform/com/AudioRecord.h"
#include "platform/testing/ScriptedMixer.h"
#include "platform/testing/ScriptedWaveIn.h"
#include "platform/win/DeviceCalls.h"
#include "tests/app/MainFormTestSupport.h"
#include "tests/platform/win/WaveInTestSupport.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// After this long a call counts as hung: the test lets the server go.
constexpr milliseconds kHung{5000};

bool Eventually(const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > end)
      return false;
    kestrune::MainLoop::Current()->ProcessMessages();
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// A mixer element that chooses a line by its capture switch.
kestrune::MixerElementInfo SwitchElement(std::string name) {
  kestrune::MixerElementInfo element;
  element.name = std::move(name);
  element.hasCaptureSwitch = true;
  return element;
}

class MainFormStalledServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::StartUnits();
    apptest::ResetAppState();
    kestrune::ScriptedDeviceScript server;
    server.name = "Server";
    server.signal = kestrune::CountingSignal();
    wave_ = std::make_shared<kestrune::ScriptedWaveInBackend>(
        std::vector<kestrune::ScriptedDeviceScript>{server});
    kestrune::SetWaveInBackend(wave_);
    mixers_ = std::make_shared<kestrune::ScriptedMixerBackend>(
        std::map<std::string, kestrune::ScriptedMixerScript>{
            {"Server", {{SwitchElement("Capture")}, false}}});
    previousMixer_ = kestrune::SetMixerBackend(mixers_);
    previousFactory_ = kestrune::SetAudioRecordFactory({});  // the program's control
    form_ = Create<TfmMain>(nullptr);
    EXPECT_TRUE(Eventually([&] { return wave_->OpenStreams() == 1; }));
  }
  void TearDown() override {
    LetTheServerGo();
    bool canClose = true;
    form_->FormCloseQuery(form_, canClose);
    FreeAndNil(form_);
    EXPECT_TRUE(Eventually([] { return kestrune::AbandonedDeviceCallCount() == 0; }));
    EXPECT_TRUE(Eventually([&] { return wave_->OpenStreams() == 0; }));
    kestrune::SetAudioRecordFactory(previousFactory_);
    kestrune::SetMixerBackend(previousMixer_);
    kestrune::SetWaveInBackend(nullptr);
  }

  // Closes and frees the window, as the program's end does, so that a test
  // can make it again on other devices.
  void CloseTheWindow() {
    bool canClose = true;
    form_->FormCloseQuery(form_, canClose);
    FreeAndNil(form_);
    ASSERT_TRUE(Eventually([&] { return wave_->OpenStreams() == 0; }));
    apptest::ResetAppState();
  }

  void StopTheServer() {
    for (const auto call :
         {kestrune::ScriptedCall::Stop, kestrune::ScriptedCall::List, kestrune::ScriptedCall::Open})
      wave_->Gate().Hold(call);
    mixers_->Gate().Hold(kestrune::ScriptedMixerCall::Attach);
    mixers_->Gate().Hold(kestrune::ScriptedMixerCall::Write);
  }
  void LetTheServerGo() {
    wave_->Gate().Release();
    mixers_->Gate().Release();
  }

  // Runs `call` on this (the window's) thread, answering how long it took;
  // a call still running after kHung makes the test let the server go.
  milliseconds Timed(const std::function<void()>& call) {
    return wavein_test::TimedLettingGoAfter(
        kHung, [this] { LetTheServerGo(); }, call);
  }

  std::shared_ptr<kestrune::ScriptedWaveInBackend> wave_;
  std::shared_ptr<kestrune::ScriptedMixerBackend> mixers_;
  std::shared_ptr<kestrune::MixerBackend> previousMixer_;
  kestrune::AudioRecordFactory previousFactory_;
  TfmMain* form_ = nullptr;
};

// The close query stops capture and closes the device within about two
// seconds, its own two pauses of 100 ms included.
TEST_F(MainFormStalledServerTest, TheCloseEndsCaptureInTime) {
  StopTheServer();
  bool canClose = true;
  EXPECT_LT(Timed([&] { form_->FormCloseQuery(form_, canClose); }), milliseconds(2000));
  EXPECT_TRUE(canClose);
  EXPECT_FALSE(form_->MoskAudioIn1->GetEnabled());
}

// The window's end as the program's (the close query, then the window
// freed) puts back the start-up's line switch: within about two seconds also
// while the server does not answer, the put-back then finishing once it
// answers.
TEST_F(MainFormStalledServerTest, TheEndPutsBackTheStartUpsSwitchInTime) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "the server stopped at the end" : "the server answering");
    if (form_ == nullptr) {
      form_ = Create<TfmMain>(nullptr);
      ASSERT_TRUE(Eventually([&] { return wave_->OpenStreams() == 1; }));
    }
    ASSERT_EQ(mixers_->State("Server", "Capture"), (kestrune::CaptureState{1, 1}))
        << "the start-up switched the line on";
    if (stopped)
      StopTheServer();
    EXPECT_LT(Timed([&] {
                bool canClose = true;
                form_->FormCloseQuery(form_, canClose);
                FreeAndNil(form_);
              }),
              milliseconds(2000));
    LetTheServerGo();
    EXPECT_TRUE(Eventually([&] {
      return mixers_->State("Server", "Capture") == kestrune::CaptureState{0, 0};
    })) << "the switch was not put back";
    ASSERT_TRUE(Eventually([&] { return wave_->OpenStreams() == 0; }));
    apptest::ResetAppState();
  }
  form_ = Create<TfmMain>(nullptr);  // for the tear-down
}

// A mode switch and the device chosen again: each returns within a second
// of waiting (one deadline, then short graces) plus its own pauses; capture
// is asked for again, and comes back once the server answers.
TEST_F(MainFormStalledServerTest, AModeSwitchAndADeviceChoiceReturnInTime) {
  struct Case {
    const char* what;
    milliseconds pauses;  // the waits the action makes on purpose
    std::function<void(TfmMain&)> act;
  };
  const Case cases[] = {
      {"mode switch", milliseconds(200),
       [](TfmMain& f) {
         f.btnSpectrum->SetDown(true);
         f.btnScopeClick(f.btnSpectrum);
       }},
      {"device chosen again", milliseconds(150),
       [](TfmMain& f) { f.lstAudioIn1DevicesChange(f.lstAudioIn1Devices); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StopTheServer();
    EXPECT_LT(Timed([&] { c.act(*form_); }), milliseconds(1000) + c.pauses);
    EXPECT_TRUE(form_->MoskAudioIn1->GetEnabled());
    LetTheServerGo();
    EXPECT_TRUE(Eventually([] { return kestrune::AbandonedDeviceCallCount() == 0; }));
    EXPECT_TRUE(Eventually([&] { return wave_->OpenStreams() == 1; }))
        << "one capture stream once the server answers";
  }
}

// The window started while the server does not answer: it opens with both
// lists empty; once the server answers, capture runs on one stream and the
// lists show the server's device and its line, chosen as at start-up.
// Capture started once, when the window loaded: filling the lists did not
// start it again (a restart closes and opens the stream, which leaves one
// stream open but counts one more successful open and start).
TEST_F(MainFormStalledServerTest, StartedBeforeTheServerAnswersTheListsFillOnceItDoes) {
  ASSERT_NO_FATAL_FAILURE(CloseTheWindow());
  kestrune::SetWaveInBackend(wave_);  // no device list known yet
  const int opensBefore = wave_->SuccessfulOpens();
  const int startsBefore = wave_->Gate().Returned(kestrune::ScriptedCall::Start);
  StopTheServer();
  Timed([&] { form_ = Create<TfmMain>(nullptr); });
  EXPECT_EQ(form_->lstAudioIn1Devices->Items()->Count(), 0);
  EXPECT_EQ(form_->lstAudioIn1DeviceLines->Items()->Count(), 0);
  EXPECT_TRUE(form_->MoskAudioIn1->GetEnabled());

  LetTheServerGo();
  EXPECT_TRUE(Eventually([&] {
    return form_->lstAudioIn1Devices->Items()->Count() == 1 &&
           form_->lstAudioIn1DeviceLines->Items()->Count() == 1 && wave_->OpenStreams() == 1;
  }));
  EXPECT_EQ(form_->lstAudioIn1Devices->Text(), "Server");
  EXPECT_EQ(form_->lstAudioIn1DeviceLines->Text(), "Capture");
  EXPECT_EQ(form_->MoskAudioIn1->GetDevice()->GetDeviceName(), "Server");
  EXPECT_EQ(wave_->OpenStreams(), 1);
  EXPECT_EQ(wave_->SuccessfulOpens() - opensBefore, 1) << "capture was restarted for the lists";
  EXPECT_EQ(wave_->Gate().Returned(kestrune::ScriptedCall::Start) - startsBefore, 1)
      << "capture was restarted for the lists";
}

// The server's device is listed while its server is away (its PCM is in
// ALSA's configuration whether the server answers or not), but its mixer
// does not answer as the window starts: held (a stopped server), or not
// there (a server not started yet). The line list stays empty, the device
// listing has nothing to report; once the mixer answers, the line list
// fills by itself, and capture goes on without a restart.
TEST_F(MainFormStalledServerTest, LinesNotReadAtStartFillOnceTheMixerAnswers) {
  const kestrune::MixerElementInfo capture = SwitchElement("Capture");
  struct Case {
    const char* what;
    int absentOpens;  // the mixer's first opens find nothing
    int emptyOpens;   // the next ones find no lines
    bool held;        // the mixer's attach waits until let go
  };
  const Case cases[] = {{"held", 0, 0, true},
                        {"not there at first", 1, 0, false},
                        {"without lines at first", 0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(CloseTheWindow());
    mixers_ = std::make_shared<kestrune::ScriptedMixerBackend>(
        std::map<std::string, kestrune::ScriptedMixerScript>{
            {"Server", {{capture}, false, c.absentOpens, c.emptyOpens}}});
    kestrune::SetMixerBackend(mixers_);
    if (c.held)
      mixers_->Gate().Hold(kestrune::ScriptedMixerCall::Attach);
    Timed([&] { form_ = Create<TfmMain>(nullptr); });
    EXPECT_EQ(form_->lstAudioIn1Devices->Text(), "Server");
    EXPECT_EQ(form_->lstAudioIn1DeviceLines->Items()->Count(), 0);
    ASSERT_TRUE(Eventually([&] { return wave_->OpenStreams() == 1; }));
    const int opens = wave_->SuccessfulOpens();

    LetTheServerGo();
    EXPECT_TRUE(Eventually([&] { return form_->lstAudioIn1DeviceLines->Items()->Count() == 1; }));
    EXPECT_EQ(form_->lstAudioIn1DeviceLines->Text(), "Capture");
    EXPECT_EQ(wave_->SuccessfulOpens(), opens) << "capture was restarted for the lines";
    EXPECT_EQ(wave_->OpenStreams(), 1);
  }
}

// The window runs on the server's device, whose line is known, when the
// mixer stops answering; the user chooses the card. Capture moves to the
// card and the line list empties: the server's line is neither listed nor
// switched under the card. Once the mixer answers, the card's line fills
// the list by itself, without a capture restart, and choosing it switches
// the card's line, never the server's.
TEST_F(MainFormStalledServerTest, ADeviceChosenWhileTheMixerIsHeldGetsItsOwnLines) {
  ASSERT_NO_FATAL_FAILURE(CloseTheWindow());
  std::vector<kestrune::ScriptedDeviceScript> devices(2);
  devices[0].name = "Server";
  devices[1].name = "Card";
  for (auto& device : devices)
    device.signal = kestrune::CountingSignal();
  wave_ = std::make_shared<kestrune::ScriptedWaveInBackend>(devices);
  kestrune::SetWaveInBackend(wave_);
  mixers_ = std::make_shared<kestrune::ScriptedMixerBackend>(
      std::map<std::string, kestrune::ScriptedMixerScript>{
          {"Server", {{SwitchElement("Capture")}, false}},
          {"Card", {{SwitchElement("Mic")}, false}}});
  kestrune::SetMixerBackend(mixers_);
  form_ = Create<TfmMain>(nullptr);
  ASSERT_TRUE(Eventually([&] { return wave_->OpenStreams() == 1; }));
  ASSERT_EQ(form_->lstAudioIn1DeviceLines->Text(), "Capture");
  ASSERT_EQ(mixers_->Writes(), std::vector<std::string>{"switch Capture on"});

  mixers_->Gate().Hold(kestrune::ScriptedMixerCall::Attach);
  form_->lstAudioIn1Devices->SetItemIndex(1);
  Timed([&] { form_->lstAudioIn1DevicesChange(form_->lstAudioIn1Devices); });
  EXPECT_EQ(form_->MoskAudioIn1->GetDevice()->GetDeviceName(), "Card");
  EXPECT_EQ(form_->lstAudioIn1DeviceLines->Items()->Count(), 0)
      << "the server's line is listed under the card";
  ASSERT_TRUE(Eventually([&] { return wave_->OpenStreams() == 1; }));
  const int opens = wave_->SuccessfulOpens();

  LetTheServerGo();
  EXPECT_TRUE(Eventually([&] { return form_->lstAudioIn1DeviceLines->Items()->Count() == 1; }));
  EXPECT_EQ(form_->lstAudioIn1DeviceLines->Text(), "Mic");
  EXPECT_EQ(form_->lstAudioIn1Devices->Text(), "Card");
  EXPECT_EQ(wave_->SuccessfulOpens(), opens) << "capture was restarted for the lines";
  form_->lstAudioIn1DeviceLines->SetItemIndex(0);
  form_->lstAudioIn1DeviceLinesChange(form_->lstAudioIn1DeviceLines);
  EXPECT_EQ(mixers_->Writes(),
            (std::vector<std::string>{"switch Capture on", "switch Mic on", "switch Mic on"}));
}

// Six mode clicks while the server does not answer: the opens they make
// wait at the server one at a time, and capture comes back on one stream
// once the server answers.
TEST_F(MainFormStalledServerTest, ModeClicksWhileTheServerIsStoppedLeaveCaptureToComeBack) {
  StopTheServer();
  for (int click = 0; click < 6; ++click) {
    TStyGlassButton* button = click % 2 == 0 ? form_->btnSpectrum : form_->btnScope;
    button->SetDown(true);
    Timed([&] { form_->btnScopeClick(button); });
    EXPECT_LE(wave_->Gate().Waiting(kestrune::ScriptedCall::Open), 1);
  }
  EXPECT_TRUE(form_->MoskAudioIn1->GetEnabled());
  LetTheServerGo();
  EXPECT_TRUE(Eventually([] { return kestrune::AbandonedDeviceCallCount() == 0; }));
  EXPECT_TRUE(Eventually([&] { return wave_->OpenStreams() == 1; }))
      << "one capture stream once the server answers";
}

}  // namespace

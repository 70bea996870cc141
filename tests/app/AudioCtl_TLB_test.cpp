// The recording control's wrapper: connection on first use, the not-connected
// failure, and result codes turned into exceptions.
#include "app/AudioCtl_TLB.h"

#include <gtest/gtest.h>

#include "platform/testing/ScriptedAudioRecord.h"

namespace {

using kestrune::AudioRecordFactory;
using kestrune::InstallScriptedAudioRecord;
using kestrune::SetAudioRecordFactory;
using kestrune::TScriptedAudioRecord;

class AudioCtlTest : public ::testing::Test {
 protected:
  // Restores the factory kept in previous_, so each test must store there the factory that its
  // first InstallScriptedAudioRecord replaced. Freeing owner_ also frees the wrapper that
  // MakeWrapper created with owner_ as its owner.
  void TearDown() override {
    SetAudioRecordFactory(previous_);
    if (owner_ != nullptr)
      owner_->Free();
  }
  // Only one wrapper per test: a second call would overwrite owner_, and the first owner would
  // never be freed.
  TCAudioRecord* MakeWrapper() {
    owner_ = Create<TComponent>(nullptr);
    auto* wrapper = Create<TCAudioRecord>(owner_);
    wrapper->SetName("AC1");
    return wrapper;
  }
  AudioRecordFactory previous_;
  TComponent* owner_ = nullptr;
};

// Counts the connections by wrapping the installed scripted factory in a counting one. made is
// still 0 after the wrapper is built and 1 after eight calls, so the wrapper connects on its first
// call and keeps that connection for the rest.
TEST_F(AudioCtlTest, ConnectsOnceOnFirstUseAndPassesCallsThrough) {
  int made = 0;
  IPtr<TScriptedAudioRecord> control;
  kestrune::ScriptedAudioRecordScript script{{{"Micro", {"Capture", "Ligne"}}}, {}};
  previous_ = InstallScriptedAudioRecord(script, &control);
  // Taking the scripted factory out with an empty one hands it back by value. The counting lambda
  // can then own it and forward every request to it.
  AudioRecordFactory inner = SetAudioRecordFactory({});
  SetAudioRecordFactory([&made, inner](IPtr<IAudioRecord>& out) {
    ++made;
    return inner(out);
  });
  TCAudioRecord* wrapper = MakeWrapper();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(wrapper->GetDeviceCount(), 1);
  EXPECT_EQ(wrapper->GetDeviceName(0), "Micro");
  wrapper->SelectDevice(0);
  EXPECT_EQ(wrapper->GetLineCount(), 2);
  EXPECT_EQ(wrapper->GetLineName(1), "Ligne");
  wrapper->SelectLine(1);
  wrapper->SetFileName("/app/ac1.wav");
  wrapper->SetControlValue(0);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(control->Log(),
            (std::vector<std::string>{"GetDeviceCount", "GetDeviceName 0", "SelectDevice 0",
                                      "GetLineCount", "GetLineName 1", "SelectLine 1",
                                      "SetFileName /app/ac1.wav", "SetControlValue 0"}));
  EXPECT_EQ(control->CurrentLine(), 1);
}

// The factory returns E_FAIL. The first call then raises EAssertionFailed with the not-connected
// text, not an EOleSysError.
TEST_F(AudioCtlTest, FailedConnectRaisesTheNotConnectedText) {
  previous_ = InstallScriptedAudioRecord({}, nullptr, E_FAIL);
  TCAudioRecord* wrapper = MakeWrapper();
  try {
    wrapper->GetDeviceCount();
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(),
              "DefaultInterface is NULL. Component is not connected to Server. You must call "
              "'Connect' or 'ConnectTo' before this operation");
  }
}

// Each method is scripted to fail in turn, and each one must surface as EOleSysError.
TEST_F(AudioCtlTest, FailureCodesRaise) {
  const std::vector<std::string> methods = {"GetDeviceCount", "GetDeviceName",  "SelectDevice",
                                            "SetFileName",    "GetLineCount",   "SelectLine",
                                            "GetLineName",    "SetControlValue"};
  for (const std::string& method : methods) {
    SCOPED_TRACE(method);
    kestrune::ScriptedAudioRecordScript script{{{"Micro", {"Capture"}}}, {method}};
    AudioRecordFactory before = InstallScriptedAudioRecord(script, nullptr);
    // Only the first iteration's replaced factory is kept. TearDown then restores the factory from
    // before the test, not one of the scripted ones installed by later iterations.
    if (!previous_)
      previous_ = before;
    // Each iteration uses its own owner and frees it itself, so owner_ stays null and TearDown
    // frees nothing.
    auto* owner = Create<TComponent>(nullptr);
    auto* wrapper = Create<TCAudioRecord>(owner);
    // Exactly one branch matches the current method name, so each iteration makes a single call.
    const auto call = [&] {
      if (method == "GetDeviceCount")
        wrapper->GetDeviceCount();
      if (method == "GetDeviceName")
        wrapper->GetDeviceName(0);
      if (method == "SelectDevice")
        wrapper->SelectDevice(0);
      if (method == "SetFileName")
        wrapper->SetFileName("x");
      if (method == "GetLineCount")
        wrapper->GetLineCount();
      if (method == "SelectLine")
        wrapper->SelectLine(0);
      if (method == "GetLineName")
        wrapper->GetLineName(0);
      if (method == "SetControlValue")
        wrapper->SetControlValue(0);
    };
    EXPECT_THROW(call(), EOleSysError);
    owner->Free();
  }
}

}  // namespace

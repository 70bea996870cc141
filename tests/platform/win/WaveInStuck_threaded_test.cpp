// Waveform-audio input on a sound server that stops answering: the scripted
// device's calls are held (they wait until the test lets them go, as a
// stopped server's plugin waits), and the program's calls must still return
// within their deadline, hand every buffer back done, and never touch a
// returned buffer once the held call is let go. Also run under
// ThreadSanitizer and AddressSanitizer.
//
// A call that does not return is let go by the test after kHung, so that a
// layer that waits for the server shows as a failure, not as a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/testing/ScriptedWaveIn.h"
#include "platform/win/DeviceCalls.h"
#include "platform/win/WaveIn.h"
#include "platform/win/WaveInBackend.h"
#include "tests/platform/win/WaveInTestSupport.h"

namespace {

using kestrune::ScriptedCall;
using kestrune::ScriptedDeviceScript;
using kestrune::ScriptedWaveInBackend;
using std::chrono::milliseconds;
using wavein_test::Eventually;
using wavein_test::MakeBuffers;
using wavein_test::PcmFormat;
using wavein_test::Recorder;
using wavein_test::TestBuffer;

constexpr UINT kHeaderSize = sizeof(WAVEHDR);
const WAVEFORMATEX kFormat = PcmFormat(1, 44100, 32);
constexpr uint32_t kFrames = 300;  // per buffer
constexpr char kSentinel = '\x5A';

// How long a call of the program may take while the server does not answer:
// its deadline, and room for a loaded machine or ThreadSanitizer.
constexpr milliseconds kBound = kestrune::kDeviceCallDeadline + milliseconds(1000);
// After this long a call counts as hung: the test lets the server go.
constexpr milliseconds kHung = milliseconds(5000);

class StuckServerTest : public ::testing::Test {
 protected:
  void SetUp() override { Install({}); }
  void TearDown() override {
    kestrune::SetWaveInListingOutdatedHandler(nullptr);
    backend_->Gate().Release();
    kestrune::SetWaveInBackend(nullptr);
    // Every given-up call has returned by the end of each test.
    EXPECT_TRUE(Eventually([] { return kestrune::AbandonedDeviceCallCount() == 0; }));
  }

  // One device ("Held") delivering the counting signal, 50 frames a read,
  // ending as `atEnd` says after `endAfterFrames`; every open after the
  // first answers `laterOpens`.
  void Install(ScriptedDeviceScript script) {
    if (backend_)
      backend_->Gate().Release();
    script.name = "Held";
    script.signal = kestrune::CountingSignal();
    script.framesPerRead = 50;
    backend_ = std::make_shared<ScriptedWaveInBackend>(std::vector<ScriptedDeviceScript>{script});
    backend_->SetReopenInterval(milliseconds(20));
    kestrune::SetWaveInBackend(backend_);
    recorder_ = std::make_unique<Recorder>();
  }

  static kestrune::WaveInFormat Format() {
    kestrune::WaveInFormat format;
    EXPECT_TRUE(kestrune::ParseWaveFormat(kFormat, format));
    return format;
  }

  // Runs `call`, answering how long it took; a call still running after
  // kHung makes the test let the server go.
  milliseconds Timed(const std::function<void()>& call) {
    return wavein_test::TimedLettingGoAfter(
        kHung, [this] { backend_->Gate().Release(); }, call);
  }

  HWAVEIN Open() {
    HWAVEIN handle{};
    EXPECT_EQ(waveInOpen(&handle, 0, &kFormat, &Recorder::Callback, recorder_->Instance(),
                         CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return handle;
  }

  void PrepareAndAdd(HWAVEIN handle, size_t count) {
    buffers_ = MakeBuffers(count, 4 * kFrames);
    for (auto& buffer : buffers_) {
      ASSERT_EQ(waveInPrepareHeader(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
      ASSERT_EQ(waveInAddBuffer(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
    }
  }

  // Every buffer came back through WIM_DATA, done and out of the queue;
  // then each is filled with the sentinel, to show any later write.
  void ExpectAllBackDoneAndMark() {
    for (auto& buffer : buffers_) {
      EXPECT_EQ(buffer->header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
      std::fill(buffer->data.begin(), buffer->data.end(), kSentinel);
    }
    const auto returned = recorder_->Returned();
    EXPECT_EQ(returned.size(), buffers_.size());
    for (const auto& r : returned)
      EXPECT_EQ(r.flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  }

  bool AllStillMarked() const {
    return std::all_of(buffers_.begin(), buffers_.end(), [](const auto& buffer) {
      return std::all_of(buffer->data.begin(), buffer->data.end(),
                         [](char c) { return c == kSentinel; });
    });
  }

  void Unprepare(HWAVEIN handle) {
    for (auto& buffer : buffers_)
      EXPECT_EQ(waveInUnprepareHeader(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
  }

  // Ends a capture that went well: the buffers come back, the device closes.
  void ResetAndClose(HWAVEIN handle) {
    EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
    Unprepare(handle);
    EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  }

  std::shared_ptr<ScriptedWaveInBackend> backend_;
  std::unique_ptr<Recorder> recorder_;
  std::vector<std::unique_ptr<TestBuffer>> buffers_;
};

// While capture runs, one call of the stream is held: the read in progress,
// the stop that the reset makes, or the close that waveInClose makes. The
// reset and the close return within their deadline; the buffers come back
// done (the reset's), WIM_CLOSE is the last message; once the held call is
// let go it finishes on its own thread, closes its stream and writes into
// none of the returned buffers, and nothing more reaches the callback.
TEST_F(StuckServerTest, ResetAndCloseReturnWhileAStreamCallIsHeld) {
  for (const ScriptedCall held : {ScriptedCall::Read, ScriptedCall::Stop, ScriptedCall::Close}) {
    SCOPED_TRACE(static_cast<int>(held));
    Install({});
    const HWAVEIN handle = Open();
    PrepareAndAdd(handle, 4);
    ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
    ASSERT_TRUE(recorder_->WaitForData(1));

    backend_->Gate().Hold(held);
    if (held == ScriptedCall::Read) {
      ASSERT_TRUE(backend_->Gate().WaitUntilHeld(ScriptedCall::Read));
    }
    EXPECT_LT(Timed([&] { EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR); }), kBound);
    ExpectAllBackDoneAndMark();
    Unprepare(handle);
    EXPECT_LT(Timed([&] { EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR); }), kBound);
    const auto messages = recorder_->Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), WIM_CLOSE);

    backend_->Gate().Release();
    EXPECT_TRUE(Eventually([&] { return backend_->OpenStreams() == 0; }))
        << "the held call's stream is closed on its thread";
    EXPECT_GE(backend_->Gate().Returned(held), 1);
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_TRUE(AllStillMarked()) << "a returned buffer was written after the release";
    EXPECT_EQ(recorder_->Messages(), messages) << "a message came after WIM_CLOSE";
  }
}

// The device disappears and its reopen is held at the server. The reset
// returns within its deadline with the buffers; the start returns within its
// deadline and capture counts as running on the lost device; once the open
// is let go its stream becomes the device's (one stream, no other open) and
// capture goes on into the buffers added again.
TEST_F(StuckServerTest, AReopenHeldAtTheServerLeavesTheCallsFree) {
  ScriptedDeviceScript script;
  script.endAfterFrames = 2 * kFrames + 120;
  script.atEnd = kestrune::ScriptedEnd::Disappear;
  Install(script);
  const HWAVEIN handle = Open();
  backend_->Gate().Hold(ScriptedCall::Open);
  PrepareAndAdd(handle, 4);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(backend_->Gate().WaitUntilHeld(ScriptedCall::Open));

  EXPECT_LT(Timed([&] { EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR); }), kBound);
  ExpectAllBackDoneAndMark();
  EXPECT_LT(Timed([&] { EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER); }), kBound);
  kestrune::WaveInStatistics statistics;
  ASSERT_EQ(kestrune::GetWaveInStatistics(handle, statistics), MMSYSERR_NOERROR);
  EXPECT_TRUE(statistics.deviceLost);
  const int attempts = backend_->OpenAttempts();

  for (auto& buffer : buffers_)
    ASSERT_EQ(waveInAddBuffer(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
  backend_->Gate().Release();
  ASSERT_TRUE(recorder_->WaitForData(8)) << "capture did not come back";
  EXPECT_TRUE(wavein_test::HoldsCountingSignal(Format(), buffers_[0]->data.data(), 4 * kFrames, 0))
      << "the held open's stream, from its start";
  EXPECT_EQ(backend_->OpenAttempts(), attempts + 1) << "the held open was the way back";
  EXPECT_EQ(backend_->OpenStreams(), 1);
  ASSERT_EQ(kestrune::GetWaveInStatistics(handle, statistics), MMSYSERR_NOERROR);
  EXPECT_FALSE(statistics.deviceLost);
  EXPECT_EQ(statistics.losses, 1u);
  EXPECT_EQ(statistics.reopens, 1u);
  ResetAndClose(handle);
  EXPECT_EQ(backend_->OpenStreams(), 0);
}

// The open is held at the server: waveInOpen returns within its deadline
// with a handle (WIM_OPEN delivered) on a lost device, and the start within
// its own. Once the open is let go, its stream is the device's and fills the
// buffers; a device closed before that has its late stream closed on the
// held call's thread.
TEST_F(StuckServerTest, AnOpenHeldAtTheServerGivesALostDevice) {
  for (const bool closeFirst : {false, true}) {
    SCOPED_TRACE(closeFirst ? "closed before the release" : "released while open");
    Install({});
    backend_->Gate().Hold(ScriptedCall::Open);
    HWAVEIN handle{};
    EXPECT_LT(Timed([&] { handle = Open(); }), kBound);
    ASSERT_NE(handle, HWAVEIN{});
    EXPECT_EQ(recorder_->Messages(), std::vector<UINT>{WIM_OPEN});
    kestrune::WaveInStatistics statistics;
    ASSERT_EQ(kestrune::GetWaveInStatistics(handle, statistics), MMSYSERR_NOERROR);
    EXPECT_TRUE(statistics.deviceLost);
    PrepareAndAdd(handle, 2);
    EXPECT_LT(Timed([&] { EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER); }), kBound);

    if (closeFirst) {
      EXPECT_LT(Timed([&] { EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR); }), kBound);
      Unprepare(handle);
      EXPECT_LT(Timed([&] { EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR); }), kBound);
      backend_->Gate().Release();
      EXPECT_TRUE(Eventually([&] {
        return backend_->SuccessfulOpens() == 1 && backend_->OpenStreams() == 0;
      })) << "the late stream is closed";
      EXPECT_EQ(recorder_->Messages().back(), WIM_CLOSE);
      continue;
    }
    backend_->Gate().Release();
    ASSERT_TRUE(recorder_->WaitForData(2)) << "capture did not start once the open came back";
    EXPECT_EQ(backend_->SuccessfulOpens(), 1);
    EXPECT_EQ(backend_->OpenStreams(), 1);
    ResetAndClose(handle);
    EXPECT_EQ(backend_->OpenStreams(), 0);
  }
}

// The device listing (the server's probe) is held: waveInGetNumDevs returns
// within its deadline with the list as it was known, and the indices of that
// list still open their devices.
TEST_F(StuckServerTest, AListingHeldAtTheServerKeepsTheListAsKnown) {
  ASSERT_EQ(waveInGetNumDevs(), 1u);
  backend_->Gate().Hold(ScriptedCall::List);
  UINT count = 0;
  EXPECT_LT(Timed([&] { count = waveInGetNumDevs(); }), kBound);
  EXPECT_EQ(count, 1u);
  WAVEINCAPSA caps{};
  ASSERT_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Held");
  const HWAVEIN handle = Open();
  EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
  backend_->Gate().Release();
  EXPECT_TRUE(Eventually([&] { return backend_->Gate().Returned(ScriptedCall::List) == 2; }));
  EXPECT_EQ(waveInGetNumDevs(), 1u);
}

// A whole capture restart while the server does not answer (the stop, the
// listing, the open, all held): the first call waits its deadline, the ones
// after it only a short grace, so the restart holds its caller for less
// than a second; once the server answers again, capture runs on one stream.
TEST_F(StuckServerTest, ARestartOnAStuckServerWaitsOneDeadline) {
  HWAVEIN handle = Open();
  PrepareAndAdd(handle, 2);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(recorder_->WaitForData(1));
  for (const ScriptedCall call : {ScriptedCall::Stop, ScriptedCall::List, ScriptedCall::Open})
    backend_->Gate().Hold(call);
  const milliseconds took = Timed([&] {
    EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
    Unprepare(handle);
    EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInGetNumDevs(), 1u);
    handle = Open();
    PrepareAndAdd(handle, 2);
    EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER);
  });
  EXPECT_LT(took, milliseconds(1000));
  backend_->Gate().Release();
  ASSERT_TRUE(recorder_->WaitForData(4)) << "capture did not come back";
  EXPECT_TRUE(Eventually([&] { return backend_->OpenStreams() == 1; }));
  ResetAndClose(handle);
}

// A device whose first opens are refused at once (its server does not run
// yet): waveInOpen hands out a lost device, the start answers that capture
// runs on it, the reading thread tries again at the interval, and the
// buffers fill from the stream that opens at last.
TEST_F(StuckServerTest, AFirstOpenRefusedAtOnceIsRetriedUntilItOpens) {
  ScriptedDeviceScript script;
  script.openResults = {MMSYSERR_NODRIVER, MMSYSERR_NODRIVER, MMSYSERR_NODRIVER};
  Install(script);
  const HWAVEIN handle = Open();
  ASSERT_NE(handle, HWAVEIN{});
  kestrune::WaveInStatistics statistics;
  ASSERT_EQ(kestrune::GetWaveInStatistics(handle, statistics), MMSYSERR_NOERROR);
  EXPECT_TRUE(statistics.deviceLost);
  PrepareAndAdd(handle, 2);
  EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER);
  ASSERT_TRUE(recorder_->WaitForData(2)) << "the device was not opened again";
  EXPECT_TRUE(wavein_test::HoldsCountingSignal(Format(), buffers_[0]->data.data(), 4 * kFrames, 0));
  EXPECT_EQ(backend_->OpenAttempts(), 4) << "three refusals, then the open";
  EXPECT_EQ(backend_->OpenStreams(), 1);
  ASSERT_EQ(kestrune::GetWaveInStatistics(handle, statistics), MMSYSERR_NOERROR);
  EXPECT_FALSE(statistics.deviceLost);
  ResetAndClose(handle);
}

// Six capture restarts (reset, close, open, start: a mode click each) while
// the server holds the first open: each returns in time, none adds a call
// at the server (one open waits there throughout), and once the server
// answers the device of the last restart captures on one stream.
TEST_F(StuckServerTest, RestartsWhileAnOpenIsHeldLeaveOneCallAtTheServer) {
  backend_->Gate().Hold(ScriptedCall::Open);
  HWAVEIN handle{};
  for (int restart = 0; restart < 6; ++restart) {
    SCOPED_TRACE(restart);
    const milliseconds took = Timed([&] {
      if (handle != HWAVEIN{}) {
        EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
        Unprepare(handle);
        EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
      }
      recorder_ = std::make_unique<Recorder>();
      handle = Open();
      PrepareAndAdd(handle, 2);
      EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER);
    });
    EXPECT_LT(took, kBound);
    ASSERT_TRUE(backend_->Gate().WaitUntilHeld(ScriptedCall::Open));
    EXPECT_EQ(backend_->Gate().Waiting(ScriptedCall::Open), 1);
  }
  backend_->Gate().Release();
  ASSERT_TRUE(recorder_->WaitForData(2)) << "capture did not come back";
  EXPECT_EQ(backend_->OpenStreams(), 1);
  EXPECT_EQ(backend_->Gate().Returned(ScriptedCall::Open), 2)
      << "the held open, then the last device's";
  ResetAndClose(handle);
  EXPECT_TRUE(Eventually([&] { return backend_->OpenStreams() == 0; }));
}

// A request whose device call is held at the server is given up; a later
// request follows; then the server answers the held call. The later request
// decides what the device does: a late answer neither restarts capture a
// reset stopped, nor reads, opens or calls back after a close; a stream a
// given-up open brings back late serves the start made meanwhile. A start
// that opens a lost device (at waveInStart, or at a reopen while capture
// runs) may come back with its stream running after a reset: the stream is
// stopped, as the reset asked, not left capturing unread.
TEST_F(StuckServerTest, ALaterRequestWinsOverTheLateAnswerOfAGivenUpOne) {
  struct Case {
    const char* name;
    ScriptedCall held;
    // Makes the given-up request and the later one; answers the device, or
    // HWAVEIN{} when it is closed.
    std::function<HWAVEIN()> requests;
    bool captures;  // once the server answers, capture runs into the buffers
    int opens = 1;  // the opens the device is asked for, refused ones included
    ScriptedDeviceScript script = {};
  };
  ScriptedDeviceScript refusesItsFirstOpen;
  refusesItsFirstOpen.openResults = {MMSYSERR_NODRIVER};
  ScriptedDeviceScript disappearsAtOnce;
  disappearsAtOnce.endAfterFrames = 0;
  disappearsAtOnce.atEnd = kestrune::ScriptedEnd::Disappear;
  const auto startGivenUp = [&] {
    const HWAVEIN handle = Open();
    backend_->Gate().Hold(ScriptedCall::Start);
    EXPECT_LT(Timed([&] { EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER); }), kBound);
    return handle;
  };
  const auto openGivenUp = [&] {
    backend_->Gate().Hold(ScriptedCall::Open);
    HWAVEIN handle{};
    EXPECT_LT(Timed([&] { handle = Open(); }), kBound);
    return handle;
  };
  const Case cases[] = {
      {"start, then reset", ScriptedCall::Start,
       [&] {
         const HWAVEIN handle = startGivenUp();
         EXPECT_LT(Timed([&] { EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR); }), kBound);
         PrepareAndAdd(handle, 2);
         return handle;
       },
       false},
      {"start, then close", ScriptedCall::Start,
       [&] {
         const HWAVEIN handle = startGivenUp();
         EXPECT_LT(Timed([&] { EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR); }), kBound);
         return HWAVEIN{};
       },
       false},
      {"reset, then close", ScriptedCall::Stop,
       [&] {
         const HWAVEIN handle = Open();
         EXPECT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
         backend_->Gate().Hold(ScriptedCall::Stop);
         EXPECT_LT(Timed([&] { EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR); }), kBound);
         EXPECT_LT(Timed([&] { EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR); }), kBound);
         return HWAVEIN{};
       },
       false},
      {"open, then start", ScriptedCall::Open,
       [&] {
         const HWAVEIN handle = openGivenUp();
         PrepareAndAdd(handle, 2);
         EXPECT_LT(Timed([&] { EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER); }), kBound);
         return handle;
       },
       true},
      {"open, then start and reset", ScriptedCall::Open,
       [&] {
         const HWAVEIN handle = openGivenUp();
         EXPECT_LT(Timed([&] { EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER); }), kBound);
         EXPECT_LT(Timed([&] { EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR); }), kBound);
         PrepareAndAdd(handle, 2);
         return handle;
       },
       false},
      {"start of a lost device, then reset", ScriptedCall::Start,
       [&] {
         const HWAVEIN handle = startGivenUp();
         EXPECT_LT(Timed([&] { EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR); }), kBound);
         PrepareAndAdd(handle, 2);
         return handle;
       },
       false, 2, refusesItsFirstOpen},
      {"start at a reopen, then reset", ScriptedCall::Start,
       [&] {
         const HWAVEIN handle = Open();
         // The stream disappears at its first read and is opened again one
         // interval later: time enough to hold the reopen's start first.
         backend_->SetReopenInterval(milliseconds(500));
         EXPECT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
         backend_->Gate().Hold(ScriptedCall::Start);
         EXPECT_TRUE(backend_->Gate().WaitUntilHeld(ScriptedCall::Start));
         backend_->SetReopenInterval(milliseconds(20));
         EXPECT_LT(Timed([&] { EXPECT_EQ(waveInReset(handle), MMSYSERR_NOERROR); }), kBound);
         PrepareAndAdd(handle, 2);
         return handle;
       },
       false, 2, disappearsAtOnce},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install(c.script);
    buffers_.clear();
    const HWAVEIN handle = c.requests();
    const auto messages = recorder_->Messages();
    const uint64_t framesBefore = backend_->FramesRead();
    ASSERT_TRUE(backend_->Gate().WaitUntilHeld(c.held));
    const int returnedBefore = backend_->Gate().Returned(c.held);
    backend_->Gate().Release();
    ASSERT_TRUE(Eventually([&] { return backend_->Gate().Returned(c.held) > returnedBefore; }));
    if (c.captures) {
      ASSERT_TRUE(recorder_->WaitForData(2)) << "the late stream did not serve the start";
      EXPECT_TRUE(
          wavein_test::HoldsCountingSignal(Format(), buffers_[0]->data.data(), 4 * kFrames, 0));
      EXPECT_EQ(backend_->OpenAttempts(), c.opens) << "the late stream was the way back";
    } else {
      // Ten reopen intervals: time for a late answer to start capture.
      std::this_thread::sleep_for(milliseconds(200));
      EXPECT_EQ(backend_->FramesRead(), framesBefore) << "the device read after the later request";
      EXPECT_EQ(recorder_->Messages(), messages) << "a message came after the later request";
      EXPECT_EQ(backend_->OpenAttempts(), c.opens) << "the device was opened again";
      EXPECT_TRUE(Eventually([&] { return backend_->RunningStreams() == 0; }))
          << "a stream runs while capture is stopped";
    }
    if (handle == HWAVEIN{}) {
      EXPECT_TRUE(Eventually([&] { return backend_->OpenStreams() == 0; }));
      continue;
    }
    ResetAndClose(handle);
    EXPECT_EQ(backend_->OpenStreams(), 0);
  }
}

// A listing that found nothing, or was given up after one that found
// nothing (a program started before its sound server), is made again once a
// device answers: the layer says the list is outdated, the next ask lists
// anew and finds the device, and that list is then kept (no listing on every
// ask). The listings before the device answers find nothing, the held one
// too, so the device can only come from a new listing.
TEST_F(StuckServerTest, AListingThatFoundNothingIsMadeAgainOnceADeviceAnswers) {
  for (const bool holdSecond : {false, true}) {
    SCOPED_TRACE(holdSecond ? "the second listing given up" : "one listing found nothing");
    Install({});
    backend_->ListNothingFor(holdSecond ? 2 : 1);
    std::atomic<int> outdated{0};
    kestrune::SetWaveInListingOutdatedHandler([&outdated] { ++outdated; });
    EXPECT_TRUE(kestrune::CurrentWaveInDevices()->empty());
    if (holdSecond) {
      backend_->Gate().Hold(ScriptedCall::List);
      EXPECT_LT(Timed([] { EXPECT_TRUE(kestrune::CurrentWaveInDevices()->empty()); }), kBound);
    }
    backend_->Gate().Hold(ScriptedCall::Open);
    HWAVEIN handle{};
    ASSERT_EQ(waveInOpen(&handle, WAVE_MAPPER, &kFormat, &Recorder::Callback, recorder_->Instance(),
                         CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    PrepareAndAdd(handle, 2);
    EXPECT_EQ(waveInStart(handle), MMSYSERR_NODRIVER);
    EXPECT_EQ(outdated.load(), 0) << "no device has answered yet";

    backend_->Gate().Release();
    ASSERT_TRUE(recorder_->WaitForData(1));
    EXPECT_TRUE(Eventually([&] { return outdated.load() >= 1; }));
    const int before = holdSecond ? 2 : 1;
    EXPECT_TRUE(Eventually([&] { return backend_->Gate().Returned(ScriptedCall::List) == before; }))
        << "the listings that found nothing have returned";
    std::shared_ptr<const std::vector<kestrune::CaptureDeviceEntry>> devices;
    EXPECT_TRUE(Eventually([&] {
      devices = kestrune::CurrentWaveInDevices();
      return devices->size() == 1;
    })) << "the list was not made again";
    ASSERT_EQ(devices->size(), 1u);
    EXPECT_EQ((*devices)[0].name, "Held");
    const int listings = backend_->Gate().Returned(ScriptedCall::List);
    EXPECT_GT(listings, before);
    EXPECT_EQ(kestrune::CurrentWaveInDevices()->size(), 1u);
    EXPECT_EQ(backend_->Gate().Returned(ScriptedCall::List), listings)
        << "a listing that found it is kept";
    ResetAndClose(handle);
  }
}

// Replacing the listing handler (the window removes its own at its close,
// before its loop ends) returns only once the call of the previous one in
// flight on a device's reading thread has returned, and no call of it comes
// afterwards; a handler may replace itself from inside its call.
TEST_F(StuckServerTest, ReplacingTheListingHandlerWaitsForACallInFlight) {
  backend_->ListNothingFor(1);
  EXPECT_TRUE(kestrune::CurrentWaveInDevices()->empty());  // a device that opens calls it
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  bool letGo = false;
  bool returned = false;
  kestrune::SetWaveInListingOutdatedHandler([&] {
    std::unique_lock lock(mutex);
    ++calls;
    changed.notify_all();
    changed.wait(lock, [&] { return letGo; });
    returned = true;
  });
  HWAVEIN first{};
  std::thread opener([&] {
    EXPECT_EQ(waveInOpen(&first, WAVE_MAPPER, &kFormat, nullptr, 0, CALLBACK_NULL),
              MMSYSERR_NOERROR);
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls == 1; }));
  }
  auto replaced = std::async(std::launch::async,
                             [] { return kestrune::SetWaveInListingOutdatedHandler(nullptr); });
  EXPECT_EQ(replaced.wait_for(milliseconds(200)), std::future_status::timeout)
      << "the handler was replaced while a call of it ran";
  {
    std::lock_guard lock(mutex);
    letGo = true;
  }
  changed.notify_all();
  EXPECT_TRUE(static_cast<bool>(replaced.get()));
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(returned) << "the replacement returned before the call did";
  }
  opener.join();

  // A handler that replaces itself from inside its call does not wait for
  // that call; the replaced one is called no more.
  std::atomic<int> selfCalls{0};
  kestrune::SetWaveInListingOutdatedHandler([&selfCalls] {
    ++selfCalls;
    kestrune::SetWaveInListingOutdatedHandler(nullptr);
  });
  HWAVEIN second{};
  ASSERT_EQ(waveInOpen(&second, WAVE_MAPPER, &kFormat, nullptr, 0, CALLBACK_NULL),
            MMSYSERR_NOERROR);
  HWAVEIN third{};
  ASSERT_EQ(waveInOpen(&third, WAVE_MAPPER, &kFormat, nullptr, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(selfCalls.load(), 1);
  EXPECT_EQ(calls, 1);
  for (const HWAVEIN handle : {first, second, third})
    EXPECT_EQ(waveInClose(handle), MMSYSERR_NOERROR);
}

// A server that is merely slow (the stop answers within the deadline)
// changes nothing: the reset returns the buffers with their input, the
// device is not lost, and capture starts again on the same stream.
TEST_F(StuckServerTest, ASlowServerChangesNothing) {
  const HWAVEIN handle = Open();
  PrepareAndAdd(handle, 3);
  ASSERT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  ASSERT_TRUE(recorder_->WaitForData(1));
  backend_->Gate().Hold(ScriptedCall::Stop);
  std::thread server([&] {
    ASSERT_TRUE(backend_->Gate().WaitUntilHeld(ScriptedCall::Stop));
    std::this_thread::sleep_for(kestrune::kDeviceCallDeadline / 5);
    backend_->Gate().Release();
  });
  ASSERT_EQ(waveInReset(handle), MMSYSERR_NOERROR);
  server.join();
  EXPECT_EQ(recorder_->DataCount(), 3u);
  EXPECT_EQ(recorder_->Returned()[0].bytesRecorded, 4 * kFrames);
  kestrune::WaveInStatistics statistics;
  ASSERT_EQ(kestrune::GetWaveInStatistics(handle, statistics), MMSYSERR_NOERROR);
  EXPECT_FALSE(statistics.deviceLost);
  EXPECT_EQ(statistics.losses, 0u);
  EXPECT_EQ(kestrune::AbandonedDeviceCallCount(), 0);
  for (auto& buffer : buffers_)
    ASSERT_EQ(waveInAddBuffer(handle, &buffer->header, kHeaderSize), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInStart(handle), MMSYSERR_NOERROR);
  EXPECT_TRUE(recorder_->WaitForData(6));
  EXPECT_EQ(backend_->SuccessfulOpens(), 1);
  ResetAndClose(handle);
}

}  // namespace

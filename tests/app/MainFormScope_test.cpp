// The main window's scope and processing graph as its stored description
// holds them: the scope read with the converter it is linked to, given the
// start-up scales, and fed end to end by the scripted capture device through
// the window's graph, in oscilloscope and in spectrum mode; the time base's
// long steps in the running window; last, the graph the tests' shared
// fixture builds in code is the one the description holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/AppState.h"
#include "app/Delay.h"
#include "app/MainForm.h"
#include "app/MainFormDescription.h"
#include "audio/MoskAudioIn.h"
#include "audio/MoskChannelSplitter.h"
#include "audio/MoskFilters.h"
#include "audio/MoskMeters.h"
#include "audio/MoskSpectrum.h"
#include "controls/LuTrackBar.h"
#include "controls/StyGlassButton.h"
#include "platform/classes/MainLoop.h"
#include "platform/classes/Streaming.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/testing/ScriptedAudioRecord.h"
#include "platform/testing/ScriptedWaveIn.h"
#include "platform/win/WaveInBackend.h"
#include "scope/TrelScope.h"
#include "tests/app/MainFormTestSupport.h"
#include "tests/app/StoredMainWindow.h"
#include "tests/fixtures/MainWindowGraph.h"
#include "tests/fixtures/TwoTones.h"
#include "tests/signal/core/StreamPinFixtures.h"

namespace {

using apptest::TStoredMainWindow;

// The main window's description with `extraPinLink` added to the links
// stored on the scope's input pins.
std::string MainWindowText(const std::string& extraPinLink) {
  std::string text(MainFormDescription());
  const std::size_t scope = text.find("  object TrelScope1: TTrelScope\n");
  const std::size_t pins = text.find("    InputPins.Pins = (", scope);
  const std::size_t close = text.find(")\n", pins);  // the list's own bracket
  if (scope == std::string::npos || pins == std::string::npos || close == std::string::npos) {
    ADD_FAILURE() << "the description stores no links on the scope's input pins";
    return text;
  }
  text.insert(close, extraPinLink);
  return text;
}

// The main window read from MainWindowText(extraPinLink), its start-up not
// run.
class TOverLinkedMainWindow : public TStoredMainWindow {
  KESTRUNE_CLASS(TOverLinkedMainWindow, TStoredMainWindow)
  explicit TOverLinkedMainWindow(TComponent* owner) : TStoredMainWindow(owner) {}
  static inline std::string extraPinLink;

 protected:
  void DoCreate() override { ReadComponentFromText(this, MainWindowText(extraPinLink)); }
};

// The program's units, a fresh state, and a backend without devices: the
// description starts capture on "Default" as it loads.
class TrelScopeMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::StartUnits();
    apptest::ResetAppState();
    loop_ = kestrune::MainLoop::Current();
    kestrune::SetWaveInBackend(std::make_shared<kestrune::ScriptedWaveInBackend>(
        std::vector<kestrune::ScriptedDeviceScript>{}));
  }
  void TearDown() override {
    FreeAndNil(form_);
    loop_->ProcessMessages();
    kestrune::SetWaveInBackend(nullptr);
  }

  kestrune::MainLoop* loop_ = nullptr;  // the program's units make it
  TfmMain* form_ = nullptr;
};

TEST_F(TrelScopeMainWindowTest, TheStoredScopeLoadsLinkedAndTakesTheStartUpScales) {
  form_ = Create<TStoredMainWindow>(nullptr);
  TComponent* root = form_;
  auto* scope = dynamic_cast<TTrelScope*>(root->FindComponent("TrelScope1"));
  auto* converter = dynamic_cast<TMoskAudioToReal*>(root->FindComponent("MoskAudioToReal1"));
  ASSERT_NE(scope, nullptr);
  ASSERT_NE(converter, nullptr);
  ASSERT_EQ(scope->GetChannels()->Count(), 2);
  EXPECT_EQ(scope->GetChannels()->GetItem(0)->GetColor(), clRed);
  EXPECT_EQ(scope->GetChannels()->GetItem(1)->GetColor(), clLime);
  EXPECT_EQ(scope->Width(), 377);
  EXPECT_EQ(scope->Height(), 329);
  EXPECT_FALSE(scope->GetToolBar()->GetVisible());
  EXPECT_FALSE(scope->GetZooming()->MouseZoom);
  EXPECT_TRUE(scope->GetYAxis()->GetAutoScaling()->GetEnabled());
  EXPECT_EQ(scope->GetYAxis()->GetMin(), -1000.0);
  EXPECT_EQ(scope->GetXAxis()->GetMaxSample()->GetValue(), 2048u);
  for (int c = 0; c < 2; ++c)
    EXPECT_TRUE(scope->GetChannels()->GetItem(c)->GetInputPin()->IsConnectedTo(
        converter->GetOutputPins()->GetPin(c)));
  EXPECT_EQ(scope->GetInputPins()->PendingCount(), 0);
  // The hover is on by default.
  EXPECT_TRUE(scope->GetHighlighting()->GetMouseHitPoint()->GetEnabled());

  // The window's start-up scales: oscilloscope, time base 1024 samples,
  // vertical auto off with the channel-1 sensitivity 10000.
  form_->InitScope();
  scope->UpdateAndRepaint();
  scope->PaintTo();
  EXPECT_DOUBLE_EQ(scope->GetXAxis()->RangeMin(), 0.0);
  EXPECT_DOUBLE_EQ(scope->GetXAxis()->RangeMax(), 1024.0);
  EXPECT_DOUBLE_EQ(scope->GetYAxis()->RangeMin(), -10000.0);
  EXPECT_DOUBLE_EQ(scope->GetYAxis()->RangeMax(), 10000.0);
  // Both axes are hidden, yet the grid has its normal steps: green lines
  // and the white zero line in the middle.
  EXPECT_GT(scope->GetYAxis()->GetMajorStep(), 1.0);
  EXPECT_GT(scope->GetXAxis()->GetMajorStep(), 1.0);
  TCanvas* picture = scope->Picture()->Canvas();
  int green = 0, whiteRows = 0;
  for (int y = 0; y < 329; ++y) {
    green += picture->Pixel(180, y) == clGreen;
    whiteRows += picture->Pixel(180, y) == clWhite;
  }
  EXPECT_GE(green, 3);
  EXPECT_EQ(whiteRows, 1);
}

TEST_F(TrelScopeMainWindowTest, MorePinLinksThanChannelsLeaveNoPlaceholder) {
  TOverLinkedMainWindow::extraPinLink =
      ", (fmMain.MoskAudioToReal1.OutputPins._Pin1, \"fmMain.MoskAudioToReal1."
      "OutputPins.Pin [1]\")";
  form_ = Create<TOverLinkedMainWindow>(nullptr);
  TComponent* root = form_;
  auto* scope = dynamic_cast<TTrelScope*>(root->FindComponent("TrelScope1"));
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->GetInputPins()->PendingCount(), 0);
  EXPECT_EQ(scope->GetInputPins()->GetCount(), 2);
}

// ---------------------------------------------------------------------------
// End to end

constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kFrames = 1024;
constexpr int kWindow = 256;      // the spectrum component's window
constexpr int kBin[2] = {6, 20};  // whole cycles in every window
constexpr double kAmplitude[2] = {8000.0, 6000.0};

const fixtures::TwoTones kTones{
    {kBin[0], kBin[1]}, kWindow, {kAmplitude[0], kAmplitude[1]}, {0.0, 0.0}};

// The window's own graph and scope, capture switched over to the two tones.
class TrelScopeEndToEndTest : public TrelScopeMainWindowTest {
 protected:
  void SetUp() override {
    TrelScopeMainWindowTest::SetUp();
    form_ = Create<TStoredMainWindow>(nullptr);
    audio_in_ = form_->MoskAudioIn1;
    audio_in_->SetEnabled(false);
    backend_ = std::make_shared<kestrune::ScriptedWaveInBackend>(
        std::vector<kestrune::ScriptedDeviceScript>{
            fixtures::TwoTonesDevice(kTones, {.endAfterFrames = 24 * kFrames})});
    kestrune::SetWaveInBackend(backend_);
    audio_in_->GetDevice()->SetDeviceName("Two tones");
    audio_in_->GetAudioFormat()->SetSampleRate(kRate);
    audio_in_->GetAudioFormat()->SetBufferSize(kFrames);
    spectrum_ = form_->MoskSpectrum1;
    to_real_ = form_->MoskAudioToReal1;
    scope_ = form_->TrelScope1;
    form_->InitScope();  // the start-up scales, as in the first test
  }
  void LinkScopeTo(TVekPinList* outputs) {
    for (int c = 0; c < 2; ++c) {
      TVekBasicPin* pin = scope_->GetChannels()->GetItem(c)->GetInputPin();
      pin->DisconnectAll();
      ASSERT_TRUE(pin->Connect(outputs->GetPin(c)));
    }
  }
  // Captures until the device has delivered everything, then refreshes.
  void Run() {
    audio_in_->SetEnabled(false);
    audio_in_->SetEnabled(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (backend_->FramesRead() < 24 * kFrames && std::chrono::steady_clock::now() < end) {
      loop_->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    audio_in_->SetEnabled(false);
    loop_->ProcessMessages();
    scope_->UpdateAndRepaint();
    scope_->PaintTo();
  }
  TColor PixelAt(int x, int y) { return scope_->Picture()->Canvas()->Pixel(x, y); }

  std::shared_ptr<kestrune::ScriptedWaveInBackend> backend_;
  TMoskAudioIn* audio_in_ = nullptr;
  TMoskSpectrum* spectrum_ = nullptr;
  TMoskAudioToReal* to_real_ = nullptr;
  TTrelScope* scope_ = nullptr;
};

TEST_F(TrelScopeEndToEndTest, TheSinesLieOnTheRowsOfTheMappingInRedAndLime) {
  LinkScopeTo(to_real_->GetOutputPins());
  Run();
  const TColor colours[2] = {clRed, clLime};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    TTrelScopeChannel* channel = scope_->GetChannels()->GetItem(c);
    ITrelRealBuffer* y = channel->DisplayedY();
    ASSERT_EQ(y->GetCount(), static_cast<int>(kFrames));
    EXPECT_EQ(channel->SampleRate(), kRate);
    // The DC-free tone: its peak near the amplitude.
    EXPECT_NEAR(y->Max(), kAmplitude[c], 0.03 * kAmplitude[c]);
    EXPECT_NEAR(y->Min(), -kAmplitude[c], 0.03 * kAmplitude[c]);
    // Each sample on its row: RangeMax at top + 1, RangeMin at bottom - 1
    // of the data view (0, 0, 377, 329); the traces' own colours there
    // (or the other trace's where they cross).
    int onRow = 0, coloured = 0;
    for (int i = 0; i < static_cast<int>(kFrames); ++i) {
      const double row = 328.0 - (y->GetValue(i) + 10000.0) / 20000.0 * 327.0;
      const int px = channel->PixelX()->GetValue(i);
      const int py = channel->PixelY()->GetValue(i);
      onRow += std::fabs(py - row) <= 1.0;
      const TColor at = PixelAt(px, py);
      coloured += at == colours[c] || at == colours[1 - c];
    }
    EXPECT_EQ(onRow, static_cast<int>(kFrames));
    EXPECT_GE(coloured, static_cast<int>(kFrames) * 9 / 10);
    // The extreme rows of the trace's colour are those of the peaks.
    int top = 329, bottom = -1;
    for (int yy = 0; yy < 329; ++yy)
      for (int xx = 0; xx < 377; ++xx)
        if (PixelAt(xx, yy) == colours[c]) {
          top = std::min(top, yy);
          bottom = std::max(bottom, yy);
        }
    EXPECT_NEAR(top, 328.0 - (kAmplitude[c] + 10000.0) / 20000.0 * 327.0, 3.0);
    EXPECT_NEAR(bottom, 328.0 - (-kAmplitude[c] + 10000.0) / 20000.0 * 327.0, 3.0);
  }
}

TEST_F(TrelScopeEndToEndTest, InSpectrumModeThePeakLiesInTheColumnOfTheSinesBin) {
  LinkScopeTo(spectrum_->GetOutputPins());
  // The spectrum analyser's scales: the X range from the data, the Y range
  // followed by auto-scaling.
  TTrelScopeXAxis* x = scope_->GetXAxis();
  x->GetMaxSample()->SetAutosize(true);
  x->GetMax()->SetAutoScale(true);
  x->GetMin()->SetAutoScale(true);
  scope_->GetYAxis()->GetAutoScaling()->SetEnabled(true);
  Run();
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    TTrelScopeChannel* channel = scope_->GetChannels()->GetItem(c);
    const int bins = channel->DisplayedY()->GetCount();
    ASSERT_EQ(bins, kWindow / 2);
    EXPECT_TRUE(channel->IsSpectrum());
    // The highest point of the trace (smallest row).
    const std::int32_t* py = channel->PixelY()->GetData();
    const int peak = static_cast<int>(std::min_element(py, py + bins) - py);
    EXPECT_EQ(peak, kBin[c]);
    // The bins span the X axis's frequency range: bin k at column
    // k * (width - 1) / (bins - 1).
    const double column = kBin[c] * 376.0 / (bins - 1);
    EXPECT_NEAR(channel->PixelX()->GetValue(peak), column, 1.0);
  }
  EXPECT_EQ(scope_->GetXAxis()->GetTitle(), "kHz");
}

// ---------------------------------------------------------------------------
// The time base's long steps, in the running window

constexpr std::uint64_t kBlocks = 6;  // blocks the device delivers per stream

// Frame n of block b = n / kFrames: a sine of 64 frames (16 whole cycles per
// block, so no block carries DC), whose amplitude grows by one step per
// block: channel c's step is kStep[c]. The newest block is the loudest.
constexpr double kStep[2] = {1500.0, 1000.0};
double BlockAmplitude(std::uint64_t block, int c) {
  return kStep[c] * static_cast<double>(block + 1);
}

kestrune::ScriptedDeviceScript LouderBlocksDevice() {
  kestrune::ScriptedDeviceScript script;
  script.name = "Blocks";
  script.endAfterFrames = kBlocks * kFrames;
  script.signal = [](const kestrune::WaveInFormat& format, std::uint64_t first,
                     std::uint32_t frames, std::uint8_t* dest) {
    // A few times real time: the capture's blocks take every frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto* out = reinterpret_cast<std::int16_t*>(dest);
    for (std::uint32_t f = 0; f < frames; ++f) {
      const std::uint64_t n = first + f;
      const double wave = std::sin(2.0 * std::numbers::pi * static_cast<double>(n % 64) / 64.0);
      for (std::uint32_t c = 0; c < format.channels; ++c)
        out[f * format.channels + c] = static_cast<std::int16_t>(
            std::lround(BlockAmplitude(n / kFrames, static_cast<int>(std::min(c, 1u))) * wave));
    }
  };
  return script;
}

// Passes everything to the scripted backend and notes the scope's SizeLimit
// at each open, as capture (re)starts.
class LimitAtOpenWaveIn final : public kestrune::WaveInBackend {
 public:
  explicit LimitAtOpenWaveIn(std::shared_ptr<kestrune::ScriptedWaveInBackend> inner)
      : inner_(std::move(inner)) {}
  std::vector<kestrune::CaptureDeviceEntry> ListDevices() override { return inner_->ListDevices(); }
  MMRESULT Open(const kestrune::CaptureDeviceEntry* entry, const kestrune::WaveInFormat& format,
                bool mayConvert, std::unique_ptr<kestrune::WaveInStream>& stream) override {
    if (TTrelScope* scope = scope_.load())
      limitAtOpen_.store(static_cast<std::int64_t>(scope->GetSizeLimit()));
    return inner_->Open(entry, format, mayConvert, stream);
  }
  void Watch(TTrelScope* scope) { scope_.store(scope); }
  // The SizeLimit at the last open since Watch; -1 before it.
  std::int64_t LimitAtLastOpen() const { return limitAtOpen_.load(); }

 private:
  std::shared_ptr<kestrune::ScriptedWaveInBackend> inner_;
  std::atomic<TTrelScope*> scope_{nullptr};
  std::atomic<std::int64_t> limitAtOpen_{-1};
};

// The program's window, started on the scripted device "Blocks" (through a
// scripted recording control that lists it).
class TimeBaseWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::StartUnits();
    apptest::ResetAppState();
    loop_ = kestrune::MainLoop::Current();
    device_ = std::make_shared<kestrune::ScriptedWaveInBackend>(
        std::vector<kestrune::ScriptedDeviceScript>{LouderBlocksDevice()});
    wave_ = std::make_shared<LimitAtOpenWaveIn>(device_);
    kestrune::SetWaveInBackend(wave_);
    previousFactory_ =
        kestrune::InstallScriptedAudioRecord({{{"Blocks", {"Capture"}}}, {}}, nullptr);
    form_ = Create<TfmMain>(nullptr);
    ASSERT_EQ(form_->MoskAudioIn1->GetDevice()->GetDeviceName(), "Blocks");
    ASSERT_EQ(form_->MoskAudioIn1->GetAudioFormat()->GetBufferSize(), kFrames);
    scope_ = form_->TrelScope1;
    wave_->Watch(scope_);
  }
  void TearDown() override {
    wave_->Watch(nullptr);
    bool canClose = true;
    form_->FormCloseQuery(form_, canClose);
    FreeAndNil(form_);
    loop_->ProcessMessages();
    kestrune::SetWaveInBackend(nullptr);
    kestrune::SetAudioRecordFactory(previousFactory_);
  }
  // Runs `restart` (which starts a new stream) and waits until the stream
  // has delivered its blocks and the scope has taken them; then refreshes
  // and paints.
  void CaptureAfter(const std::function<void()>& restart) {
    const std::uint64_t before = device_->FramesRead();
    restart();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device_->FramesRead() < before + kBlocks * kFrames &&
           std::chrono::steady_clock::now() < end) {
      loop_->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    loop_->ProcessMessages();
    scope_->UpdateAndRepaint();
    scope_->PaintTo();
  }
  void RestartCapture() {
    CaptureAfter([&] {
      form_->SetCaptureActive(false);
      form_->SetCaptureActive(true);
    });
  }

  kestrune::MainLoop* loop_ = nullptr;
  std::shared_ptr<kestrune::ScriptedWaveInBackend> device_;
  std::shared_ptr<LimitAtOpenWaveIn> wave_;
  kestrune::AudioRecordFactory previousFactory_;
  TfmMain* form_ = nullptr;
  TTrelScope* scope_ = nullptr;
};

struct LongStep {
  int position;
  const char* label;
  std::uint64_t samples;  // the step's span
};
constexpr LongStep kLongSteps[] = {{8, "2m", 2048}, {9, "5m", 4096}};

// At "2m" and "5m" the traces hold the newest samples of the whole span, the
// oldest at the left edge and the newest at the right: the scope shows the
// span's blocks in the order they came, each at its own loudness.
TEST_F(TimeBaseWindowTest, TheLongStepsShowTheWholeSpanNewestAtTheRight) {
  const TColor colours[2] = {clRed, clLime};
  for (const LongStep& step : kLongSteps) {
    SCOPED_TRACE(step.label);
    form_->tbScaleHorz->SetPosition(step.position);
    RestartCapture();
    const std::uint64_t spanBlocks = step.samples / kFrames;
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE("channel " + std::to_string(c));
      TTrelScopeChannel* channel = scope_->GetChannels()->GetItem(c);
      ITrelRealBuffer* y = channel->DisplayedY();
      ASSERT_EQ(y->GetCount(), static_cast<int>(step.samples));
      // Segment k of the span is block kBlocks - spanBlocks + k: its peak is
      // that block's amplitude (the DC blocker passes the tone nearly whole).
      for (std::uint64_t k = 0; k < spanBlocks; ++k) {
        double peak = 0.0;
        for (std::uint64_t i = k * kFrames; i < (k + 1) * kFrames; ++i)
          peak = std::max(peak, std::fabs(y->GetValue(static_cast<int>(i))));
        const double expected = BlockAmplitude(kBlocks - spanBlocks + k, c);
        EXPECT_NEAR(peak, expected, 0.04 * expected) << "segment " << k;
      }
      // The first sample at the left edge, the last at the right edge.
      EXPECT_EQ(channel->PixelX()->GetValue(0), 0);
      EXPECT_GE(channel->PixelX()->GetValue(static_cast<int>(step.samples) - 1), 375);
      // The trace's colour in the rightmost tenth of the picture, too.
      int right = 0;
      for (int x = 340; x < 377; ++x)
        for (int row = 0; row < 329; ++row)
          right += scope_->Picture()->Canvas()->Pixel(x, row) == colours[c];
      EXPECT_GT(right, 37) << "the trace reaches the right edge";
    }
  }
}

// A switch to the spectrum analyser from a long step: the history is gone
// before capture restarts for it (its spectra are never joined), and comes
// back with the oscilloscope.
TEST_F(TimeBaseWindowTest, TheSpectrumAfterALongStepJoinsNoBlocks) {
  for (const LongStep& step : kLongSteps) {
    SCOPED_TRACE(step.label);
    form_->tbScaleHorz->SetPosition(step.position);
    EXPECT_EQ(scope_->GetSizeLimit(), step.samples);
    CaptureAfter([&] {
      form_->btnSpectrum->SetDown(true);
      form_->btnScopeClick(form_->btnSpectrum);
    });
    ASSERT_EQ(DisplayMode, 1);
    EXPECT_EQ(wave_->LimitAtLastOpen(), 0) << "the spectrum's capture started with a history";
    EXPECT_EQ(scope_->GetSizeLimit(), 0u);
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(scope_->GetChannels()->GetItem(c)->DisplayedY()->GetCount(), kWindow / 2)
          << "channel " << c << ": one spectrum";
    CaptureAfter([&] {
      form_->btnScope->SetDown(true);
      form_->btnScopeClick(form_->btnScope);
    });
    ASSERT_EQ(DisplayMode, 0);
    EXPECT_EQ(scope_->GetSizeLimit(), step.samples);
    EXPECT_EQ(scope_->GetChannels()->GetItem(0)->DisplayedY()->GetCount(),
              static_cast<int>(step.samples));
  }
}

// A switch between the modes draws no block of the new mode at the old
// mode's scales. The scope's refresh runs, as its timer would, inside the
// wait that follows capture's restart, once the new stream's blocks are in;
// every picture drawn, then and after the switch, shows oscilloscope traces
// at the oscilloscope's vertical range (-10000 .. 10000 at the start-up
// sensitivity) and spectra at the spectrum's (-100 .. 10000), and the last
// one shows the mode switched to.
TEST_F(TimeBaseWindowTest, EveryPictureOfASwitchIsDrawnAtItsOwnModesScales) {
  struct Picture {
    bool spectrum;
    double yMin, yMax;
  };
  std::vector<Picture> pictures;
  // What the scope's refresh timer does, with the repaint made at once.
  const auto refresh = [&] {
    if (!scope_->UpdateData())
      return;
    scope_->PaintTo();
    TTrelScopeYAxis* y = scope_->GetYAxis();
    pictures.push_back(
        {scope_->GetChannels()->GetItem(0)->IsSpectrum(), y->RangeMin(), y->RangeMax()});
  };
  std::uint64_t blocksEnd = 0;  // the frame count once the restarted stream is read
  const auto previousObserver = kestrune::detail::SetDelayObserver([&](uint32_t) {
    if (blocksEnd == 0 || !form_->MoskAudioIn1->GetEnabled())
      return;  // not a wait that follows a restart
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (device_->FramesRead() < blocksEnd && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the blocks' pushes
    refresh();
  });
  kestrune::ScopeExit restoreObserver(
      [&] { kestrune::detail::SetDelayObserver(previousObserver); });
  RestartCapture();
  for (TStyGlassButton* button : {form_->btnSpectrum, form_->btnScope}) {
    const bool toSpectrum = button == form_->btnSpectrum;
    SCOPED_TRACE(toSpectrum ? "to the spectrum" : "to the oscilloscope");
    pictures.clear();
    blocksEnd = device_->FramesRead() + kBlocks * kFrames;
    button->SetDown(true);
    form_->btnScopeClick(button);
    blocksEnd = 0;
    ASSERT_EQ(DisplayMode, toSpectrum ? 1 : 0);
    refresh();
    for (const Picture& p : pictures) {
      EXPECT_EQ(p.yMin, p.spectrum ? -100.0 : -10000.0) << (p.spectrum ? "spectrum" : "trace");
      EXPECT_EQ(p.yMax, 10000.0);
    }
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.back().spectrum, toSpectrum) << "the new mode's blocks are drawn";
  }
}

// ---------------------------------------------------------------------------
// The shared fixture

// The graph's pins by their stored names.
using NamedPins = std::vector<std::pair<std::string, TVekBasicPin*>>;

NamedPins PinsOf(TMoskAudioIn* audioIn, const fixtures::MainWindowGraph& g) {
  return {{"MoskAudioIn1.OutputPin", audioIn->GetOutputPin()},
          {"MoskAudioIn1PPM.InputPin", g.ppm->GetInputPin()},
          {"MoskRemoveDC1.InputPin", g.removeDc->GetInputPin()},
          {"MoskRemoveDC1.OutputPin", g.removeDc->GetOutputPin()},
          {"MoskAmplifier1.InputPin", g.amplifier->GetInputPin()},
          {"MoskAmplifier1.OutputPin", g.amplifier->GetOutputPin()},
          {"MoskSpectrum1.InputPin", g.spectrum->GetInputPin()},
          {"MoskAudioToReal1.InputPin", g.toReal->GetInputPin()}};
}

// Every link between two of `pins`, as "a -> b".
std::vector<std::string> LinksOf(const NamedPins& pins) {
  std::vector<std::string> links;
  for (const auto& [from, a] : pins)
    for (const auto& [to, b] : pins)
      if (a->IsConnectedTo(b))
        links.push_back(from + " -> " + to);
  return links;
}

std::vector<std::string> NamesOf(TMoskAudioIn* audioIn, const fixtures::MainWindowGraph& g) {
  return {audioIn->Name(),     g.ppm->Name(),      g.removeDc->Name(),
          g.amplifier->Name(), g.spectrum->Name(), g.toReal->Name()};
}

// The graph the tests and benchmarks build in code holds the components the
// description names, linked as it links them, with its stored settings.
TEST_F(TrelScopeMainWindowTest, TheSharedGraphFixtureIsTheStoredGraph) {
  form_ = Create<TStoredMainWindow>(nullptr);
  TfmMain& f = *form_;
  const fixtures::MainWindowGraph stored{f.MoskAudioIn1PPM, f.MoskRemoveDC1,    f.MoskAmplifier1,
                                         f.MoskSpectrum1,   f.MoskAudioToReal1, true};
  auto* owner = Create<vektest::TTestForm>(nullptr);
  TMoskAudioIn* audioIn = fixtures::MakeMainWindowCapture(
      owner, "Default", f.MoskAudioIn1->GetAudioFormat()->GetSampleRate(), 1024);
  const fixtures::MainWindowGraph built =
      fixtures::BuildMainWindowGraph(owner, audioIn->GetOutputPin());
  EXPECT_TRUE(built.linked);
  EXPECT_EQ(NamesOf(audioIn, built), NamesOf(f.MoskAudioIn1, stored));
  const std::vector<std::string> links = LinksOf(PinsOf(audioIn, built));
  EXPECT_EQ(links, LinksOf(PinsOf(f.MoskAudioIn1, stored)));
  EXPECT_EQ(links.size(), 10u);  // five links, each seen from both ends
  EXPECT_EQ(built.amplifier->GetCoefficient(), stored.amplifier->GetCoefficient());
  EXPECT_EQ(audioIn->GetDevice()->GetDeviceName(), f.MoskAudioIn1->GetDevice()->GetDeviceName());
  owner->Free();
}

}  // namespace

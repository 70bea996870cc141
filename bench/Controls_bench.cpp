// The styled controls: one value change of the main window's level meter
// (169 x 21, two bars of 55 LEDs: 110 LEDs drawn into the meter's bitmap,
// then the bitmap copied into the window's back buffer at the meter's
// place). Target: at most 50 us on one core. The control repaints only the
// LEDs that changed: its value setter is also measured with the small
// steps of a live level (two bars moved per step), with the heap
// allocations per step (none once the meter was drawn). Reported without a
// target: a full paint of a glass button and of a slider.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iterator>

#include "bench/BenchSupport.h"

#include "controls/ControlsUnit.h"
#include "controls/LmVuMeter.h"
#include "controls/LuTrackBar.h"
#include "controls/StyGlassButton.h"
#include "controls/VuMeterDrawing.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Bitmap.h"

namespace {

// What the controls need, for the length of one benchmark: the application
// on Qt's offscreen platform, the controls' unit (the pictures a control
// loads as it is created), and a form with a painted panel of the main
// window's client size. All of it goes at the end, the application's main
// loop with it: each benchmark runs alone as well as before or after the
// others, among them the main loop's benchmarks, which make a loop of their
// own where no other may exist.
class TMainWindowPanel {
 public:
  TMainWindowPanel() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    FormsUnit.Initialize();
    Application->Initialize();
    ControlsUnit.Initialize();
    TForm* form = Create<TForm>(Application);
    form->SetBounds(0, 0, 665, 385);
    panel_ = Create<TCustomControl>(form);
    panel_->SetParent(form);
    panel_->SetBounds(0, 0, 665, 385);
  }
  ~TMainWindowPanel() {
    ControlsUnit.Finalize();
    FormsUnit.Finalize();  // frees the form with the application
  }
  TMainWindowPanel(const TMainWindowPanel&) = delete;
  TMainWindowPanel& operator=(const TMainWindowPanel&) = delete;
  TCustomControl* Panel() const { return panel_; }

 private:
  TCustomControl* panel_;
};

// The main window's level meter on the panel, drawn once (the first paint
// draws the whole meter; the benchmarks measure the repaints after it).
TlmVuMeter* MainWindowMeter(const TMainWindowPanel& surroundings) {
  TlmVuMeter* meter = Create<TlmVuMeter>(nullptr);
  meter->SetParent(surroundings.Panel());
  meter->SetOrientation(TOrientation::voHorizontal);
  meter->SetBounds(480, 8, 169, 21);
  meter->SetLedLength(2);
  meter->SetLedSpacing(1);
  meter->SetLeftValue(1);
  return meter;
}

void BM_Controls_MainWindowMeterValueChange(benchmark::State& state) {
  TVuMeterLook look;
  look.Orientation = TOrientation::voHorizontal;
  look.LedLength = 2;
  look.LedSpacing = 1;
  TBitmap* meter = Create<TBitmap>();
  meter->SetSize(169, 21);
  TBitmap* window = Create<TBitmap>();  // the main window's client area
  window->SetSize(665, 385);
  const TRect place{480, 8, 480 + 169, 8 + 21};
  const TRect whole{0, 0, 169, 21};
  int value = 0;
  for (auto _ : state) {
    value = (value + 37) % 101;
    DrawVuMeter(meter->Canvas(), 169, 21, look, TVuMeterLevels{value, 100 - value, 90, 95}, true);
    window->Canvas()->CopyRect(place, meter->Canvas(), whole);
    benchmark::ClobberMemory();
  }
  meter->Free();
  window->Free();
}
BENCHMARK(BM_Controls_MainWindowMeterValueChange)->Unit(benchmark::kMicrosecond);

// The same through the control: the value setter paints at once into the
// window's back buffer.
void BM_Controls_MainWindowMeterSetValue(benchmark::State& state) {
  const TMainWindowPanel surroundings;
  TlmVuMeter* meter = MainWindowMeter(surroundings);
  int value = 0;
  bench_support::AllocationMeter allocations;
  for (auto _ : state) {
    value = (value + 37) % 101;
    meter->SetLeftValue(value);
    benchmark::ClobberMemory();
  }
  allocations.Report(state);
  meter->Free();
}
BENCHMARK(BM_Controls_MainWindowMeterSetValue)->Unit(benchmark::kMicrosecond);

// The live case: the level moves by a few LEDs per block, as the window's
// level feed sets it, on both bars.
void BM_Controls_MainWindowMeterSmallSteps(benchmark::State& state) {
  const TMainWindowPanel surroundings;
  TlmVuMeter* meter = MainWindowMeter(surroundings);
  static constexpr int kLevels[] = {71, 73, 70, 74, 72, 69, 73, 71};
  std::size_t k = 0;
  bench_support::AllocationMeter allocations;
  for (auto _ : state) {
    k = (k + 1) % std::size(kLevels);
    meter->SetLeftValue(kLevels[k]);
    meter->SetRightValue(kLevels[(k + 3) % std::size(kLevels)] - 5);
    benchmark::ClobberMemory();
  }
  allocations.Report(state);
  meter->Free();
}
BENCHMARK(BM_Controls_MainWindowMeterSmallSteps)->Unit(benchmark::kMicrosecond);

void BM_Controls_GlassButtonFullPaint(benchmark::State& state) {
  const TMainWindowPanel surroundings;
  TStyGlassButton* button = Create<TStyGlassButton>(nullptr);
  button->SetParent(surroundings.Panel());
  button->SetBounds(16, 340, 120, 32);
  button->SetCaption("Oscilloscope");
  button->SetGroupIndex(10);
  button->SetDown(true);
  TBitmap* target = Create<TBitmap>();
  target->SetSize(120, 32);
  for (auto _ : state) {
    PaintControlTo(button, target->Canvas());
    benchmark::ClobberMemory();
  }
  target->Free();
  button->Free();
}
BENCHMARK(BM_Controls_GlassButtonFullPaint)->Unit(benchmark::kMicrosecond);

void BM_Controls_SliderFullPaint(benchmark::State& state) {
  const TMainWindowPanel surroundings;
  TLuTrackBar* slider = Create<TLuTrackBar>(nullptr);
  slider->SetParent(surroundings.Panel());
  slider->SetBounds(8, 20, 145, 40);
  slider->SetBorderWidth(4);
  slider->SetFrequency(1);
  slider->SetMinValue(1);
  slider->SetMaxValue(9);
  slider->SetPosition(7);
  TBitmap* target = Create<TBitmap>();
  target->SetSize(145, 40);
  for (auto _ : state) {
    PaintControlTo(slider, target->Canvas());
    benchmark::ClobberMemory();
  }
  target->Free();
  slider->Free();
}
BENCHMARK(BM_Controls_SliderFullPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

// The LED level meter: which colour each LED shows for a geometry, values,
// peaks and the meter, graph and shadow types, read from the meter's image;
// and which setters repaint.
#include "controls/LmVuMeter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using kestrune::test::ControlsTest;

// An empty subclass, so the tests use the shared controls fixture with its form and that form's
// back buffer.
class VuMeterTest : public ControlsTest {};

TEST_F(VuMeterTest, PaintCopiesTheMeterIntoTheParentAtItsPlace) {
  TlmVuMeter* meter = Create<TlmVuMeter>(Form());
  meter->SetParent(Form());
  meter->SetOrientation(TOrientation::voHorizontal);
  meter->SetBounds(480, 8, 169, 21);
  meter->SetLedLength(2);
  meter->SetLedSpacing(1);
  meter->SetLeftValue(100);
  // The setter painted at once: the leftmost LED of the upper bar (LED 54,
  // lower zone, lit) is in the form's back buffer at the meter's place.
  const QImage& form = Image();
  // Alpha is masked on both sides, so only the RGB of the lit LED is compared: pure green at
  // meter-relative (3, 5).
  EXPECT_EQ(form.pixel(480 + 3, 8 + 5) & 0xFFFFFF, qRgb(0, 255, 0) & 0xFFFFFF);
  EXPECT_EQ(form.pixel(480 + 1, 8 + 1) & 0xFFFFFF, 0u);  // the black background
  meter->Free();
}

// Counts each Paint call, then paints normally, so the pixel state stays correct while the test
// watches repaint counts.
class CountingMeter : public TlmVuMeter {
 public:
  using TlmVuMeter::TlmVuMeter;
  int paints = 0;

 protected:
  void Paint() override {
    ++paints;
    TlmVuMeter::Paint();
  }
};

TEST_F(VuMeterTest, SettersRepaintAsTheyShould) {
  CountingMeter* meter = Create<CountingMeter>(Form());
  meter->SetParent(Form());
  // The steps share one meter and run in order. Each expects a paint count for its own action, and
  // the stored value, limits and peak as they stand after it.
  const struct {
    const char* name;
    void (*action)(TlmVuMeter*);
    int paints;
    int left, level1, level2, leftPeak;
  } steps[] = {
      {"150 is stored as 100", [](TlmVuMeter* m) { m->SetLeftValue(150); }, 1, 100, 75, 92, 100},
      {"the same value again paints nothing", [](TlmVuMeter* m) { m->SetLeftValue(100); }, 0, 100,
       75, 92, 100},
      {"-5 is stored as 0, the peak stays", [](TlmVuMeter* m) { m->SetLeftValue(-5); }, 1, 0, 75,
       92, 100},
      {"Level1Limit 95 above Level2Limit 92 stores 92",
       [](TlmVuMeter* m) { m->SetLevel1Limit(95); }, 1, 0, 92, 92, 100},
      {"a limit setter paints even unchanged", [](TlmVuMeter* m) { m->SetLevel2Limit(92); }, 1, 0,
       92, 92, 100},
      {"colour setters paint on every assignment",
       [](TlmVuMeter* m) { m->SetBackGroundColor(m->BackGroundColor()); }, 1, 0, 92, 92, 100},
      {"PeakShow stores without painting", [](TlmVuMeter* m) { m->SetPeakShow(false); }, 0, 0, 92,
       92, 100},
      {"without PeakShow a value leaves the peak", [](TlmVuMeter* m) { m->SetLeftValue(40); }, 1,
       40, 92, 92, 100},
      {"ResetLeftPeak takes the value and paints nothing",
       [](TlmVuMeter* m) {
         // The reset count is set to 7 first, so the check after the loop can show that
         // ResetLeftPeak cleared it back to 0.
         m->LeftPeakResetCount = 7;
         m->ResetLeftPeak();
       },
       0, 40, 92, 92, 40},
      {"an unchanged LED size paints nothing", [](TlmVuMeter* m) { m->SetLedLength(10); }, 0, 40,
       92, 92, 40},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    // Paints are reset before each step, so a count belongs to that step's action alone.
    meter->paints = 0;
    s.action(meter);
    EXPECT_EQ(meter->paints, s.paints);
    EXPECT_EQ(meter->LeftValue(), s.left);
    EXPECT_EQ(meter->Level1Limit(), s.level1);
    EXPECT_EQ(meter->Level2Limit(), s.level2);
    EXPECT_EQ(meter->LeftPeak, s.leftPeak);
  }
  EXPECT_EQ(meter->LeftPeakResetCount, 0);
  meter->Free();
}

// Makes the protected Paint callable, so the test can repaint exactly when it wants to compare.
class ExposedMeter : public TlmVuMeter {
 public:
  using TlmVuMeter::TlmVuMeter;
  void PaintNow() { Paint(); }
};

// A repaint draws again only what changed since the last one; after every
// kind of change the meter's picture (in its bitmap and in the parent at its
// place) must be the one a full drawing of the same state gives.
TEST_F(VuMeterTest, EveryRepaintShowsWhatAFullDrawingShows) {
  ExposedMeter* meter = Create<ExposedMeter>(Form());
  meter->SetParent(Form());
  meter->SetOrientation(TOrientation::voHorizontal);
  meter->SetBounds(480, 8, 169, 21);
  meter->SetLedLength(2);
  meter->SetLedSpacing(1);
  // Changes accumulate from step to step. Later cases, such as a value on overlapping LEDs, run on
  // top of every earlier setting.
  const struct {
    const char* name;
    void (*change)(ExposedMeter*);
  } steps[] = {
      {"both bars up", [](ExposedMeter* m) { m->SetLeftValue(100), m->SetRightValue(90); }},
      {"both bars down", [](ExposedMeter* m) { m->SetLeftValue(40), m->SetRightValue(70); }},
      {"one LED more", [](ExposedMeter* m) { m->SetLeftValue(42); }},
      {"peaks moved by the caller", [](ExposedMeter* m) { m->LeftPeak = 95, m->RightPeak = 20; }},
      {"a zone limit", [](ExposedMeter* m) { m->SetLevel1Limit(50); }},
      {"a zone colour", [](ExposedMeter* m) { m->SetLevel3Color(clBlue); }},
      {"fixed shadow", [](ExposedMeter* m) { m->SetShaddowType(TShaddowType::stFixed); }},
      {"disabled", [](ExposedMeter* m) { m->SetEnabled(false); }},
      {"enabled again", [](ExposedMeter* m) { m->SetEnabled(true); }},
      {"the background", [](ExposedMeter* m) { m->SetBackGroundColor(clNavy); }},
      {"spots", [](ExposedMeter* m) { m->SetGraphType(TGraphType::gtSpot); }},
      {"overlapping LEDs", [](ExposedMeter* m) { m->SetLedSpacing(-1); }},
      {"a value on overlapping LEDs", [](ExposedMeter* m) { m->SetLeftValue(10); }},
      {"another value on overlapping LEDs", [](ExposedMeter* m) { m->SetLeftValue(80); }},
      {"apart again", [](ExposedMeter* m) { m->SetLedSpacing(2); }},
      {"a new size", [](ExposedMeter* m) { m->SetBounds(480, 8, 120, 30); }},
      {"a value after the new size", [](ExposedMeter* m) { m->SetRightValue(5); }},
      {"a fresh bitmap of the same size", [](ExposedMeter* m) { m->SetBounds(480, 8, 120, 30); }},
      {"vertical", [](ExposedMeter* m) { m->SetOrientation(TOrientation::voVertical); }},
      {"mono", [](ExposedMeter* m) { m->SetMeterType(TVuMeterType::vtMonoLR); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(meter);
    // Painting straight away exercises the incremental path, which redraws only what changed since
    // the previous step.
    meter->PaintNow();
    // Every look property is copied from the meter. One left out here would make the reference
    // drawing differ for reasons that have nothing to do with repainting.
    TVuMeterLook look;
    look.MeterType = meter->MeterType();
    look.Orientation = meter->Orientation();
    look.ShaddowType = meter->ShaddowType();
    look.GraphType = meter->GraphType();
    look.LedDisabledColor = meter->LedDisabledColor();
    look.BackGroundColor = meter->BackGroundColor();
    look.ShaddowColor = meter->ShaddowColor();
    look.Level1Color = meter->Level1Color();
    look.Level2Color = meter->Level2Color();
    look.Level3Color = meter->Level3Color();
    look.Level1Limit = meter->Level1Limit();
    look.Level2Limit = meter->Level2Limit();
    look.BorderMargin = meter->BorderMargin();
    look.CenterMargin = meter->CenterMargin();
    look.ExtremityMargin = meter->ExtremityMargin();
    look.LedLength = meter->LedLength();
    look.LedSpacing = meter->LedSpacing();
    const int w = meter->Width(), h = meter->Height();
    // The reference is a fresh bitmap of the same size, drawn whole by DrawVuMeter from the
    // meter's current values, peaks and enabled state.
    TBitmap* full = Create<TBitmap>();
    full->SetSize(w, h);
    DrawVuMeter(
        full->Canvas(), w, h, look,
        TVuMeterLevels{meter->LeftValue(), meter->RightValue(), meter->LeftPeak, meter->RightPeak},
        meter->Enabled());
    const QImage& shown = meter->Bitmap()->Image();
    const QImage& parent = Image();
    // Each pixel is checked twice: in the meter's own bitmap and in the parent at Left + x, Top +
    // y. ASSERT stops at the first mismatch, naming the step and the place.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const QRgb want = full->Image().pixel(x, y) & 0xFFFFFF;
        ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, want) << "bitmap at " << x << "," << y;
        ASSERT_EQ(parent.pixel(meter->Left() + x, meter->Top() + y) & 0xFFFFFF, want)
            << "parent at " << x << "," << y;
      }
    }
    full->Free();
  }
  meter->Free();
}

TEST_F(VuMeterTest, WithoutAParentNothingIsPainted) {
  // With a nullptr owner and no parent, the setter below must still store 50 but call Paint zero
  // times.
  CountingMeter* meter = Create<CountingMeter>(nullptr);
  meter->SetLeftValue(50);
  EXPECT_EQ(meter->paints, 0);
  EXPECT_EQ(meter->LeftValue(), 50);
  meter->Free();
}

TEST_F(VuMeterTest, AutoSizeGivesTheDefaultSize) {
  TlmVuMeter* meter = Create<TlmVuMeter>(Form());
  meter->SetParent(Form());
  // The 50 x 50 bounds are set first so AutoSize visibly replaces them with the narrow, tall
  // default.
  meter->SetBounds(0, 0, 50, 50);
  meter->SetAutoSize(true);
  // t = (3 + 5) x 2 + 4 = 20; length = 16 x 10 + 2 x 3 + 15 x 2 = 196.
  EXPECT_EQ(meter->Width(), 20);
  EXPECT_EQ(meter->Height(), 196);
  meter->Free();
}

}  // namespace

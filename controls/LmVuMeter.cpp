/*
 * Implements a two-channel LED level meter that renders into an owned off-screen bitmap and then
 * copies that bitmap to its canvas. Each property setter stores into look_ or a private field and
 * calls RepaintNow. RepaintNow runs Paint only when the control has a parent and a non-empty size.
 * Paint calls DrawMeter, which may first resize the control for AutoSize. It then has
 * LayoutVuMeter fill next_leds_ from the look, the levels and the enabled state, and hands that
 * layout to shown_ to draw. Replacing the bitmap in SetBounds makes shown_ forget what it drew.
 */
#include "controls/LmVuMeter.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"

TlmVuMeter::TlmVuMeter(TComponent* owner) : TGraphicControl(owner) {
  bitmap_ = Create<TBitmap>();
  // The base SetBounds is called, not this class's override, so the bitmap just created is sized
  // by the next line rather than replaced. The size 20 by 196 is what DrawMeter's AutoSize
  // arithmetic gives for the registered defaults.
  TGraphicControl::SetBounds(Left(), Top(), 20, 196);
  bitmap_->SetSize(20, 196);
}

TlmVuMeter::~TlmVuMeter() {
  FreeAndNil(bitmap_);
}

void TlmVuMeter::SetBounds(int left, int top, int width, int height) {
  TGraphicControl::SetBounds(left, top, width, height);
  if (bitmap_ != nullptr) {
    // A fresh bitmap of the new size replaces the old one.
    TBitmap* fresh = Create<TBitmap>();
    // Width() and Height() are read after the base call, so the bitmap takes the size the control
    // actually got.
    fresh->SetSize(Width(), Height());
    TBitmap* old = bitmap_;
    bitmap_ = fresh;
    old->Free();
    // The fresh bitmap is blank, so shown_ must drop its record of the old picture. Otherwise a
    // repaint would draw only the changed LEDs and leave the rest missing.
    shown_.Forget();
  }
}

void TlmVuMeter::RepaintNow() {
  if (Parent() == nullptr || Width() <= 0 || Height() <= 0)
    return;
  Paint();
}

template <class V>
void TlmVuMeter::StoreAndRepaint(V& field, V value) {
  if (field == value)
    return;
  field = value;
  RepaintNow();
}

void TlmVuMeter::SetMeterType(TVuMeterType value) {
  StoreAndRepaint(look_.MeterType, value);
}
void TlmVuMeter::SetShaddowType(TShaddowType value) {
  StoreAndRepaint(look_.ShaddowType, value);
}
void TlmVuMeter::SetGraphType(TGraphType value) {
  StoreAndRepaint(look_.GraphType, value);
}

void TlmVuMeter::SetOrientation(TOrientation value) {
  if (look_.Orientation == value)
    return;
  look_.Orientation = value;
  const TComponentState state = ComponentState();
  // Only a design-time change swaps width and height, turning a 20 by 196 vertical meter into a
  // 196 by 20 horizontal one. While a description is read or loaded, the stored bounds are kept.
  // The swap goes through this class's SetBounds, so the bitmap is replaced too.
  if (state.Contains(csDesigning) && !state.Contains(csReading) && !state.Contains(csLoading)) {
    SetBounds(Left(), Top(), Height(), Width());
  }
  RepaintNow();
}

void TlmVuMeter::SetLeftValue(int value) {
  // The early return compares the raw value with the stored one. With 100 stored, 150 passes the
  // check, clamps to 100 and still repaints.
  if (value == left_value_)
    return;
  left_value_ = std::clamp(value, 0, 100);
  if (peak_show_ && left_value_ > LeftPeak)
    LeftPeak = left_value_;
  RepaintNow();
}

void TlmVuMeter::SetRightValue(int value) {
  if (value == right_value_)
    return;
  right_value_ = std::clamp(value, 0, 100);
  if (peak_show_ && right_value_ > RightPeak)
    RightPeak = right_value_;
  RepaintNow();
}

// Colour setters store and repaint on every assignment.
void TlmVuMeter::SetLedDisabledColor(TColor value) {
  StoreAlways(look_.LedDisabledColor, value);
}
void TlmVuMeter::SetBackGroundColor(TColor value) {
  StoreAlways(look_.BackGroundColor, value);
}
void TlmVuMeter::SetShaddowColor(TColor value) {
  StoreAlways(look_.ShaddowColor, value);
}
void TlmVuMeter::SetLevel1Color(TColor value) {
  StoreAlways(look_.Level1Color, value);
}
void TlmVuMeter::SetLevel2Color(TColor value) {
  StoreAlways(look_.Level2Color, value);
}
void TlmVuMeter::SetLevel3Color(TColor value) {
  StoreAlways(look_.Level3Color, value);
}

void TlmVuMeter::StoreAlways(TColor& field, TColor value) {
  field = value;
  RepaintNow();
}

void TlmVuMeter::SetLevel1Limit(int value) {
  // With Level2Limit 92, the value 95 clamps to 95 and is then capped to 92; -5 becomes 0.
  // SetLevel2Limit mirrors this: with Level1Limit 75, the value 50 is raised to 75.
  look_.Level1Limit = std::min(std::clamp(value, 0, 100), look_.Level2Limit);
  RepaintNow();
}

void TlmVuMeter::SetLevel2Limit(int value) {
  look_.Level2Limit = std::max(std::clamp(value, 0, 100), look_.Level1Limit);
  RepaintNow();
}

void TlmVuMeter::SetBorderMargin(int value) {
  StoreAndRepaint(look_.BorderMargin, value);
}
void TlmVuMeter::SetCenterMargin(int value) {
  StoreAndRepaint(look_.CenterMargin, value);
}
void TlmVuMeter::SetExtremityMargin(int value) {
  StoreAndRepaint(look_.ExtremityMargin, value);
}
void TlmVuMeter::SetLedLength(int value) {
  StoreAndRepaint(look_.LedLength, value);
}
void TlmVuMeter::SetLedWidth(int value) {
  StoreAndRepaint(led_width_, value);
}
void TlmVuMeter::SetLedSpacing(int value) {
  StoreAndRepaint(look_.LedSpacing, value);
}
void TlmVuMeter::SetAutoSize(bool value) {
  StoreAndRepaint(auto_size_, value);
}

void TlmVuMeter::SetNumLeds(int value) {
  if (value == num_leds_)
    return;
  // As in SetLeftValue, the raw value is compared first. Zero or a negative count becomes 1, which
  // keeps (num_leds_ - 1) in DrawMeter at zero or above.
  num_leds_ = std::clamp(value, 1, 1000);
  RepaintNow();
}

void TlmVuMeter::ResetLeftPeak() {
  // No repaint happens here; the peak LED moves at the next repaint.
  LeftPeak = left_value_;
  LeftPeakResetCount = 0;
}

void TlmVuMeter::ResetRightPeak() {
  RightPeak = right_value_;
  RightPeakResetCount = 0;
}

void TlmVuMeter::Paint() {
  if (Width() <= 0 || Height() <= 0)
    return;
  DrawMeter();
  Canvas()->Draw(0, 0, bitmap_);
}

void TlmVuMeter::DrawMeter() {
  const bool vertical = look_.Orientation == TOrientation::voVertical;
  const TComponentState state = ComponentState();
  // AutoSize is skipped while a description is read or loaded, so the stored bounds are not
  // overwritten.
  if (auto_size_ && !state.Contains(csReading) && !state.Contains(csLoading)) {
    // The thickness holds two LED columns, each with its border margin, plus the centre gap. With
    // margins 3 and 4 and LED width 5 that gives (3 + 5) * 2 + 4 = 20, and an odd result such as
    // 21 becomes 22.
    int thickness = (look_.BorderMargin + led_width_) * 2 + look_.CenterMargin;
    if (thickness % 2 != 0)
      ++thickness;
    // The length covers every LED, both end margins and the gaps between LEDs: 16 * 10 + 2 * 3 +
    // 15 * 2 = 196 with the registered defaults.
    const int length = num_leds_ * look_.LedLength + 2 * look_.ExtremityMargin +
                       (num_leds_ - 1) * look_.LedSpacing;
    const int width = vertical ? thickness : length;
    const int height = vertical ? length : thickness;
    // The resize goes through the override, which replaces the bitmap and clears shown_ before
    // anything is drawn.
    if (width != Width() || height != Height())
      SetBounds(Left(), Top(), width, height);
  }
  const int width = Width(), height = Height();
  LayoutVuMeter(width, height, look_,
                TVuMeterLevels{left_value_, right_value_, LeftPeak, RightPeak}, Enabled(),
                next_leds_);
  // With the size, the background and every LED's place unchanged, shown_ draws only the LEDs
  // whose colour changed. After the bitmap was replaced, it draws the whole picture.
  shown_.Draw(bitmap_->Canvas(), width, height, look_.BackGroundColor, next_leds_);
}

void RegisterVuMeterClass() {
  // Each entry publishes one property with its getter, setter and stored default. The defaults of
  // LeftValue, RightValue, LedWidth, AutoSize, NumLeds and PeakShow match the field initialisers.
  RegisterClass<TlmVuMeter>()
      .Enum("MeterType", &TlmVuMeter::MeterType, &TlmVuMeter::SetMeterType,
            {"vtStereo", "vtMonoL", "vtMonoR", "vtMonoLR"}, TVuMeterType::vtStereo)
      .Enum("Orientation", &TlmVuMeter::Orientation, &TlmVuMeter::SetOrientation,
            {"voVertical", "voHorizontal"}, TOrientation::voVertical)
      .Enum("ShaddowType", &TlmVuMeter::ShaddowType, &TlmVuMeter::SetShaddowType,
            {"stFixed", "stDarkLevelColor"}, TShaddowType::stDarkLevelColor)
      .Enum("GraphType", &TlmVuMeter::GraphType, &TlmVuMeter::SetGraphType, {"gtBar", "gtSpot"},
            TGraphType::gtBar)
      .MappedInteger("LedDisabledColor", &TlmVuMeter::LedDisabledColor,
                     &TlmVuMeter::SetLedDisabledColor, kColorIdents, clSilver)
      .MappedInteger("BackGroundColor", &TlmVuMeter::BackGroundColor,
                     &TlmVuMeter::SetBackGroundColor, kColorIdents, clBlack)
      .MappedInteger("ShaddowColor", &TlmVuMeter::ShaddowColor, &TlmVuMeter::SetShaddowColor,
                     kColorIdents, clGray)
      .MappedInteger("Level1Color", &TlmVuMeter::Level1Color, &TlmVuMeter::SetLevel1Color,
                     kColorIdents, clLime)
      .MappedInteger("Level2Color", &TlmVuMeter::Level2Color, &TlmVuMeter::SetLevel2Color,
                     kColorIdents, clYellow)
      .MappedInteger("Level3Color", &TlmVuMeter::Level3Color, &TlmVuMeter::SetLevel3Color,
                     kColorIdents, clRed)
      .Integer("LeftValue", &TlmVuMeter::LeftValue, &TlmVuMeter::SetLeftValue, 1)
      .Integer("RightValue", &TlmVuMeter::RightValue, &TlmVuMeter::SetRightValue, 1)
      .Integer("Level1Limit", &TlmVuMeter::Level1Limit, &TlmVuMeter::SetLevel1Limit, 75)
      .Integer("Level2Limit", &TlmVuMeter::Level2Limit, &TlmVuMeter::SetLevel2Limit, 92)
      .Integer("BorderMargin", &TlmVuMeter::BorderMargin, &TlmVuMeter::SetBorderMargin, 3)
      .Integer("CenterMargin", &TlmVuMeter::CenterMargin, &TlmVuMeter::SetCenterMargin, 4)
      .Integer("ExtremityMargin", &TlmVuMeter::ExtremityMargin, &TlmVuMeter::SetExtremityMargin, 3)
      .Integer("LedLength", &TlmVuMeter::LedLength, &TlmVuMeter::SetLedLength, 10)
      .Integer("LedWidth", &TlmVuMeter::LedWidth, &TlmVuMeter::SetLedWidth, 5)
      .Integer("LedSpacing", &TlmVuMeter::LedSpacing, &TlmVuMeter::SetLedSpacing, 2)
      .Bool("AutoSize", &TlmVuMeter::AutoSize, &TlmVuMeter::SetAutoSize, false)
      .Integer("NumLeds", &TlmVuMeter::NumLeds, &TlmVuMeter::SetNumLeds, 16)
      .Bool("PeakShow", &TlmVuMeter::PeakShow, &TlmVuMeter::SetPeakShow, true);
}

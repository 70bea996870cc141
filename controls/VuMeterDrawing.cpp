/*
 * Works out where a VU meter's LEDs go and what colour each gets, then paints them. LayoutVuMeter
 * fills a vector of coloured rectangles from a TVuMeterLook and the current levels. VuLedIndex
 * maps each level to an LED. DrawVuMeterLeds paints such a vector over the background.
 * TVuMeterShown keeps the last vector it drew, so a later Draw with the same rectangles repaints
 * only the LEDs whose colour changed.
 */
#include "controls/VuMeterDrawing.h"

#include <algorithm>
#include <utility>

namespace kestrune::controls {

int VuLedIndex(int last, int value) {
  // last x (100 - value) / 100 with the remainder kept, so that an exact
  // half is seen as one; floor division keeps it right for negative values.
  const int64_t scaled = static_cast<int64_t>(last) * (100 - value);
  // Example: last 15 at level 30 gives 1050, so quotient 10 and remainder 50; 10 is even, so the
  // result stays 10. Last 25 at level 30 gives 1750, quotient 17, remainder 50; 17 is odd, so the
  // result is 18.
  int64_t quotient = scaled / 100;
  int64_t remainder = scaled % 100;
  // C++ division truncates toward zero. For last 15 at level 110, scaled is -150, giving quotient
  // -1 and remainder -50. This step turns that into -2 with remainder 50, and the tie then stays
  // at the even -2.
  if (remainder < 0) {
    remainder += 100;
    --quotient;
  }
  if (remainder > 50 || (remainder == 50 && (quotient & 1) != 0))
    ++quotient;
  return static_cast<int>(quotient);
}

}  // namespace kestrune::controls

using kestrune::controls::VuLedIndex;

void LayoutVuMeter(int width, int height, const TVuMeterLook& look, const TVuMeterLevels& levels,
                   bool enabled, std::vector<TVuMeterLed>& leds) {
  leds.clear();
  // A pitch below 1 would divide by zero (or count LEDs backwards): the
  // meter then shows its background only.
  const int pitch = look.LedLength + look.LedSpacing;
  if (pitch < 1)
    return;
  const bool vertical = look.Orientation == TOrientation::voVertical;
  const int along = vertical ? height : width;
  const int across = vertical ? width : height;
  // With the defaults and height 200, this is (200 - 6) / 12 = 16, so 17 LEDs are numbered 0 to
  // 16.
  const int last = (along - 2 * look.ExtremityMargin) / pitch;
  const int half = across / 2;

  // Zone colours, lit and unlit. An unlit LED with stDarkLevelColor is its
  // zone's colour at half intensity: the colour is resolved to RGB first
  // (a system colour's bytes halved would be no colour at all).
  const TColor zone_colors[3] = {look.Level1Color, look.Level2Color, look.Level3Color};
  TColor lit[3];
  TColor unlit[3];
  for (int zone = 0; zone < 3; ++zone) {
    lit[zone] = zone_colors[zone];
    if (look.ShaddowType == TShaddowType::stFixed) {
      unlit[zone] = look.ShaddowColor;
    } else {
      const COLORREF rgb = ColorToRGB(zone_colors[zone]);
      // Shifting the whole value right moves each byte's lowest bit into the top of the byte below
      // it. The 0x7F mask in each byte drops those stray bits, leaving every channel halved on its
      // own.
      unlit[zone] = static_cast<TColor>((rgb >> 1) & 0x007F7F7Fu);
    }
  }
  // With last 16, z1 = 4 and z2 = 1. LEDs 0 and 1 take Level3Color, LEDs 2 to 4 take Level2Color,
  // and the rest take Level1Color, because a lower index stands for a higher level.
  const int z1 = VuLedIndex(last, look.Level1Limit);
  const int z2 = VuLedIndex(last, look.Level2Limit);

  auto add_bar = [&](int from, int to, int value_index, int peak_index) {
    for (int i = 0; i <= last; ++i) {
      TColor color;
      if (!enabled) {
        color = look.LedDisabledColor;
      } else {
        const int zone = i <= z2 ? 2 : (i <= z1 ? 1 : 0);
        // In bar mode every LED from the level's index down to the last is lit. With last 16 and
        // level 50 the index is 8, so LEDs 8 to 16 light. The peak's LED is lit in both modes.
        const bool on = look.GraphType == TGraphType::gtBar ? (i >= value_index || i == peak_index)
                                                            : (i == value_index || i == peak_index);
        color = on ? lit[zone] : unlit[zone];
      }
      // Vertically, LED 0 sits at the top. Horizontally the position counts from last, so LED 0 is
      // the rightmost.
      const int pos =
          vertical ? pitch * i + look.ExtremityMargin : pitch * (last - i) + look.ExtremityMargin;
      leds.push_back({vertical ? TRect{from, pos, to, pos + look.LedLength}
                               : TRect{pos, from, pos + look.LedLength, to},
                      color});
    }
  };

  const int margin = look.BorderMargin;
  switch (look.MeterType) {
    case TVuMeterType::vtStereo:
      // With width 40 and CenterMargin 4, half is 20. The left bar then spans 3 to 18 and the
      // right bar 22 to 37.
      add_bar(margin, half - look.CenterMargin / 2, VuLedIndex(last, levels.Left),
              VuLedIndex(last, levels.LeftPeak));
      add_bar(half + look.CenterMargin / 2, across - margin, VuLedIndex(last, levels.Right),
              VuLedIndex(last, levels.RightPeak));
      break;
    case TVuMeterType::vtMonoL:
      add_bar(margin, across - margin, VuLedIndex(last, levels.Left),
              VuLedIndex(last, levels.LeftPeak));
      break;
    case TVuMeterType::vtMonoR:
      add_bar(margin, across - margin, VuLedIndex(last, levels.Right),
              VuLedIndex(last, levels.RightPeak));
      break;
    case TVuMeterType::vtMonoLR:
      // The level is the integer average of both channels, and the peak is the higher of the two
      // peaks.
      add_bar(margin, across - margin, VuLedIndex(last, (levels.Left + levels.Right) / 2),
              VuLedIndex(last, std::max(levels.LeftPeak, levels.RightPeak)));
      break;
  }
}

bool VuMeterLedsDisjoint(const std::vector<TVuMeterLed>& leds) {
  // Quadratic, but run only when the layout changes (a few thousand pairs
  // for the usual hundred LEDs).
  for (size_t i = 0; i < leds.size(); ++i) {
    const TRect& a = leds[i].Rect;
    // A rectangle with no area covers no pixel, so it can overlap nothing. The test below treats
    // Right and Bottom as outside.
    if (a.Right <= a.Left || a.Bottom <= a.Top)
      continue;
    for (size_t j = i + 1; j < leds.size(); ++j) {
      const TRect& b = leds[j].Rect;
      if (b.Right <= b.Left || b.Bottom <= b.Top)
        continue;
      if (a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom)
        return false;
    }
  }
  return true;
}

void DrawVuMeterLeds(TCanvas* canvas, int width, int height, TColor background,
                     const std::vector<TVuMeterLed>& leds) {
  TBrush* brush = canvas->Brush();
  brush->SetStyle(bsSolid);
  brush->SetColor(background);
  canvas->FillRect(TRect{0, 0, width, height});
  // LEDs are painted in vector order, so where two overlap, the later one covers the earlier.
  for (const TVuMeterLed& led : leds) {
    brush->SetColor(led.Color);
    canvas->FillRect(led.Rect);
  }
}

void TVuMeterShown::Draw(TCanvas* canvas, int width, int height, TColor background,
                         std::vector<TVuMeterLed>& leds) {
  // Every condition must hold for the partial redraw. The canvas must still show a drawing of this
  // size and background, with no overlapping LEDs, and every rectangle must sit where it did
  // before.
  const bool sameLayout =
      valid_ && disjoint_ && width_ == width && height_ == height && background_ == background &&
      leds_.size() == leds.size() &&
      std::equal(leds.begin(), leds.end(), leds_.begin(),
                 [](const TVuMeterLed& a, const TVuMeterLed& b) { return a.Rect == b.Rect; });
  if (sameLayout) {
    TBrush* brush = canvas->Brush();
    brush->SetStyle(bsSolid);
    for (size_t i = 0; i < leds.size(); ++i) {
      // An unchanged colour is already on the canvas. Since the LEDs are disjoint, repainting just
      // the changed ones gives the same picture as a full drawing.
      if (leds[i].Color == leds_[i].Color)
        continue;
      brush->SetColor(leds[i].Color);
      canvas->FillRect(leds[i].Rect);
    }
  } else {
    DrawVuMeterLeds(canvas, width, height, background, leds);
    valid_ = true;
    // In the partial path the rectangles equal the recorded ones, so the disjoint_ result recorded
    // here stays valid.
    disjoint_ = VuMeterLedsDisjoint(leds);
    width_ = width;
    height_ = height;
    background_ = background;
  }
  // After the swap, leds_ holds this drawing and the caller gets back the previous vector, whose
  // memory LayoutVuMeter can reuse after clearing it.
  std::swap(leds_, leds);
}

void DrawVuMeter(TCanvas* canvas, int width, int height, const TVuMeterLook& look,
                 const TVuMeterLevels& levels, bool enabled) {
  // A one-off drawing keeps no state, so every LED is painted over a fresh background.
  std::vector<TVuMeterLed> leds;
  LayoutVuMeter(width, height, look, levels, enabled, leds);
  DrawVuMeterLeds(canvas, width, height, look.BackGroundColor, leds);
}

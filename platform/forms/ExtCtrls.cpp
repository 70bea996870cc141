/*
 * Runs TTimer on a coarse QTimer, paints TImage's picture and TBevel's lines, and registers the
 * published properties of the image and the bevel. Every timer setter and Loaded go through
 * UpdateTimer, which stops the QTimer and starts it again only when every run condition holds.
 * Each tick goes through CallFromQt into Timer, which calls OnTimer. The image and the bevel
 * repaint through Invalidate when a property actually changes.
 */
#include "platform/forms/ExtCtrls.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/forms/QtEntry.h"
#include "platform/graphics/Bitmap.h"

uint32_t TimerRunInterval(uint32_t interval) {
  // QTimer takes an int.
  const uint32_t limit = 0x7FFFFFFF;
  // Clamping keeps the cast to int in UpdateTimer in range: 1 becomes 10, 0 becomes 10, and
  // 0x80000000 becomes 0x7FFFFFFF.
  return std::clamp(interval, TimerMinInterval, limit);
}

struct TTimer::Impl {
  QTimer timer;
};

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool value) {
  if (value == enabled_)
    return;
  enabled_ = value;
  UpdateTimer();
}

void TTimer::SetInterval(uint32_t value) {
  if (value == interval_)
    return;
  interval_ = value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  on_timer_ = handler;
  UpdateTimer();
}

void TTimer::Loaded() {
  inherited::Loaded();
  UpdateTimer();
}

void TTimer::Timer() {
  if (on_timer_.Assigned())
    on_timer_(this);
}

void TTimer::UpdateTimer() {
  // Stopping first makes every change restart the count from zero, and leaves a timer that no
  // longer qualifies stopped.
  if (impl_ != nullptr)
    impl_->timer.stop();
  // While the component is loading, or before Qt's application object exists, nothing starts; a
  // later change or Loaded tries again.
  const bool run = enabled_ && interval_ > 0 && on_timer_.Assigned() &&
                   !ComponentState().Contains(csLoading) && QCoreApplication::instance() != nullptr;
  if (!run)
    return;
  // Impl and its connection are made only once, so repeated restarts never add a second timeout
  // handler.
  if (impl_ == nullptr) {
    impl_ = std::make_unique<Impl>();
    impl_->timer.setTimerType(Qt::CoarseTimer);
    // The QTimer lives in impl_, so this connection and its captured `this` go away with the
    // component.
    QObject::connect(&impl_->timer, &QTimer::timeout,
                     [this] { kestrune::CallFromQt([this] { Timer(); }); });
  }
  impl_->timer.start(static_cast<int>(TimerRunInterval(interval_)));
}

// ---------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 105, 105);
  picture_ = Create<TPicture>();
  // Any change to the owned picture, including one through SetPicture's Assign, invalidates the
  // image.
  picture_->OnChange = TNotifyEvent(this, &TImage::PictureChanged);
}

TImage::~TImage() {
  FreeObject(picture_);
}

void TImage::SetPicture(TPicture* value) {
  // Copies into the owned picture; picture_ itself never changes, so the OnChange hook set in the
  // constructor stays attached.
  picture_->Assign(value);
}

void TImage::SetStretch(bool value) {
  if (value == stretch_)
    return;
  stretch_ = value;
  Invalidate();
}

void TImage::PictureChanged(TObject*) {
  Invalidate();
}

void TImage::Paint() {
  TGraphic* graphic = picture_->Graphic();
  // A missing or empty graphic draws nothing, and the area behind the image shows through.
  if (graphic == nullptr || graphic->Empty())
    return;
  if (stretch_)
    Canvas()->StretchDraw(ClientRect(), graphic);
  else
    Canvas()->Draw(0, 0, graphic);
}

// ---------------------------------------------------------------------------
// TBevel

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape value) {
  if (value == shape_)
    return;
  shape_ = value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle value) {
  if (value == style_)
    return;
  style_ = value;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* canvas = Canvas();
  // Lowered draws the top or left edge in shadow and the other edge in highlight; raised swaps the
  // two colours.
  const TColor first = style_ == bsLowered ? clBtnShadow : clBtnHighlight;
  const TColor second = style_ == bsLowered ? clBtnHighlight : clBtnShadow;
  const int w = Width();
  const int h = Height();
  auto line = [canvas](TColor color, int x1, int y1, int x2, int y2) {
    canvas->Pen()->SetColor(color);
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  switch (shape_) {
    case bsBox:
      // The edges use w - 1 and h - 1 as the last pixel. For a 50 by 50 bevel, the left and top
      // lines run from 0 to 49.
      line(first, 0, h - 1, 0, 0);
      line(first, 0, 0, w - 1, 0);
      line(second, w - 1, 0, w - 1, h - 1);
      line(second, w - 1, h - 1, 0, h - 1);
      break;
    case bsFrame:
      canvas->Brush()->SetStyle(bsClear);
      canvas->Pen()->SetColor(first);
      canvas->Rectangle(0, 0, w - 1, h - 1);
      canvas->Pen()->SetColor(second);
      canvas->Rectangle(1, 1, w, h);
      break;
    case bsTopLine:
      line(first, 0, 0, w, 0);
      line(second, 0, 1, w, 1);
      break;
    case bsBottomLine:
      line(first, 0, h - 2, w, h - 2);
      line(second, 0, h - 1, w, h - 1);
      break;
    case bsLeftLine:
      line(first, 0, 0, 0, h);
      line(second, 1, 0, 1, h);
      break;
    case bsRightLine:
      line(first, w - 2, 0, w - 2, h);
      line(second, w - 1, 0, w - 1, h);
      break;
    case bsSpacer:
      break;
  }
}

void RegisterExtControlClasses() {
  // The defaults given here match the fields' initial values: Stretch false, Shape bsBox, Style
  // bsLowered.
  RegisterClass<TImage>()
      .Object("Picture", &TImage::Picture)
      .Bool("Stretch", &TImage::Stretch, &TImage::SetStretch, false);
  RegisterClass<TBevel>()
      .Enum("Shape", &TBevel::Shape, &TBevel::SetShape,
            {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine",
             "bsSpacer"},
            bsBox)
      .Enum("Style", &TBevel::Style, &TBevel::SetStyle, {"bsLowered", "bsRaised"}, bsLowered);
}

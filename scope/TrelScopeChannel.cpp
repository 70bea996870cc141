/*
 * Implements the channels of a scope display: a point-marker style object, a base display channel
 * with colour, width, legend highlight and links, the scope channel itself, and the collection
 * that holds the channels. Samples reach a channel through its input pin and go to data_.
 * CommitData publishes them. MapChannel turns the displayed X and Y values into the pixel_x_ and
 * pixel_y_ buffers and records them in mapped_, and DrawMapped then draws that recorded mapping
 * once. cache_ keeps the inputs and pixel extents of the last mapping. Hit tests and crossing
 * enumerations read that state, so they reflect what was last mapped, not the newest data.
 */
#include "scope/TrelScopeChannel.h"

#include <algorithm>
#include <cmath>

#include "Vek/VekPinList.h"
#include "platform/classes/Streaming.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/ScopeExit.h"
#include "scope/TrelScope.h"
#include "scope/TrelScopePalette.h"
#include "scope/TrelScopeRoutines.h"
#include "signal/primitives/TrelScopeDispatcher.h"

namespace {

// Samples equal to plus or minus this value are not multiplied when MapY scales by more than 1, so
// they stay exactly equal to the marker.
constexpr double kGapMarker = 1.7e308;

// The sum is formed in 64 bits before ClampToInt32 narrows it, so the addition itself cannot
// overflow for any two int32-range pixel values.
std::int32_t Add32(std::int64_t a, std::int64_t b) {
  return ClampToInt32(a + b);
}

}  // namespace

// ---------------------------------------------------------------------------
// Points

TTrelScopePoints::TTrelScopePoints(TTrelScope* owner)
    : owner_(owner), brush_(Create<TBrush>()), pen_(Create<TPen>()) {
  // Pen and brush both start red. Their change events go to PartChanged, so editing either part
  // reaches this object.
  brush_->SetColor(clRed);
  pen_->SetColor(clRed);
  brush_->OnChange = TNotifyEvent(this, &TTrelScopePoints::PartChanged);
  pen_->OnChange = TNotifyEvent(this, &TTrelScopePoints::PartChanged);
}

// Frees the two parts created in the constructor.
TTrelScopePoints::~TTrelScopePoints() {
  FreeAndNil(brush_);
  FreeAndNil(pen_);
}

// With no owner, changes are only stored and nothing is invalidated.
void TTrelScopePoints::Repaint() {
  if (owner_ != nullptr)
    owner_->Invalidate();
}

// A source of any other class goes to RaiseAssignError. Otherwise every setting is copied, with
// pen and brush through their own Assign, followed by a single repaint rather than one per field.
void TTrelScopePoints::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TTrelScopePoints*>(source);
  if (s == nullptr)
    RaiseAssignError(source, this);
  visible_ = s->visible_;
  shape_ = s->shape_;
  size_ = s->size_;
  use_channel_color_ = s->use_channel_color_;
  brush_->Assign(s->brush_);
  pen_->Assign(s->pen_);
  Repaint();
}

// Declares a "Color" entry that can only be read (no writer), so streams holding it still load
// while nothing is saved under that name.
void TTrelScopePoints::DefineProperties(TFiler* filer) {
  filer->DefineProperty("Color", TMethod<void(TReader*)>(this, &TTrelScopePoints::ReadColor), {},
                        false);
}

// The entry is a list of two integers: the pen colour first, then the brush colour.
void TTrelScopePoints::ReadColor(TReader* reader) {
  reader->ReadListBegin();
  pen_->SetColor(static_cast<TColor>(reader->ReadInteger()));
  brush_->SetColor(static_cast<TColor>(reader->ReadInteger()));
  reader->ReadListEnd();
}

// Like the setters below, this repaints only on a real change.
void TTrelScopePoints::SetVisible(bool v) {
  if (v != visible_) {
    visible_ = v;
    Repaint();
  }
}
void TTrelScopePoints::SetShape(TTrelScopePointsShape v) {
  if (v != shape_) {
    shape_ = v;
    Repaint();
  }
}
void TTrelScopePoints::SetSize(std::uint32_t v) {
  // A size of 0 is stored as 1, so marker boxes always reach at least one pixel beyond the centre.
  v = v == 0 ? 1 : v;
  if (v != size_) {
    size_ = v;
    Repaint();
  }
}
void TTrelScopePoints::SetUseChannelColor(bool v) {
  if (v != use_channel_color_) {
    use_channel_color_ = v;
    Repaint();
  }
}

// ---------------------------------------------------------------------------
// Display channel

TTrelDisplayChannel::TTrelDisplayChannel(TCollection* collection)
    : TTrelOptionalDisplayCollectionItem(collection) {}

// A colour change redraws the whole owning display, if the channel has one.
void TTrelDisplayChannel::SetColor(TColor v) {
  if (v == color_)
    return;
  color_ = v;
  if (auto* d = Display())
    d->RedrawAll();
}

void TTrelDisplayChannel::SetWidth(int v) {
  // Width stays within 1..2000. For example, 0 becomes 1 and 5000 becomes 2000; the redraw happens
  // only if the clamped value differs.
  v = std::clamp(v, 1, 2000);
  if (v == width_)
    return;
  width_ = v;
  if (auto* d = Display())
    d->RedrawAll();
}

// True only inside a data chart, only when this channel is its data view's highlighted item, and
// only when the chart's legend-button highlighting option is on.
bool TTrelDisplayChannel::IsLegendHighlighted() {
  auto* chart = dynamic_cast<TTrelDataChart*>(Display());
  return chart != nullptr && chart->GetDataView()->HighlightedItem() == this &&
         chart->GetHighlighting()->GetChannels()->GetHiglightLegendButton();
}

// Outside a data chart this does nothing. Inside one, the chart's highlight-from-legend setting is
// passed along with the request.
void TTrelDisplayChannel::SetLegendHighlight(bool on) {
  auto* chart = dynamic_cast<TTrelDataChart*>(Display());
  if (chart == nullptr)
    return;
  TTrelScopeDataView* view = chart->GetDataView();
  view->ShowLegendHighlight(this, on,
                            chart->GetHighlighting()->GetChannels()->GetHiglightFromLegend());
}

// Each link is popped before it is freed, so the loop never meets it again. Its channel_ is
// cleared first, so the freed link no longer refers to this channel.
void TTrelDisplayChannel::BeforeDestruction() {
  while (!links_.empty()) {
    TTrelDisplayChannelLink* link = links_.back();
    links_.pop_back();
    link->channel_ = nullptr;
    link->Free();
  }
  inherited::BeforeDestruction();
}

// Duplicates are ignored, so a link is held at most once.
void TTrelDisplayChannel::AddLink(TTrelDisplayChannelLink* link) {
  if (std::find(links_.begin(), links_.end(), link) == links_.end())
    links_.push_back(link);
}

// Removes every occurrence; a link not in the list leaves it unchanged.
void TTrelDisplayChannel::RemoveLink(TTrelDisplayChannelLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// ---------------------------------------------------------------------------
// Scope channel: life cycle

TTrelScopeChannel::TTrelScopeChannel(TCollection* collection)
    : TTrelDisplayChannel(collection),
      scaled_x_(TTrelRealBuffer::CreateEmpty()),
      x_work_(TTrelRealBuffer::CreateEmpty()),
      pixel_x_(TTrelIntegerBuffer::CreateEmpty()),
      pixel_y_(TTrelIntegerBuffer::CreateEmpty()) {
  // The owning collection must be a TTrelScopeChannels. Otherwise scope_ stays null and the usage
  // check fires before scope_ is dereferenced.
  auto* channels = dynamic_cast<TTrelScopeChannels*>(collection);
  scope_ = channels != nullptr ? channels->Scope() : nullptr;
  KESTRUNE_USAGE_CHECK(scope_ != nullptr, "a scope channel belongs to a scope's channels");
  // The data object is bound to the scope's size-limit and full-redraw cells.
  data_ = Create<TTrelChannelData>(scope_->SizeLimitCell(), scope_->FullRedrawCell());
  points_ = Create<TTrelScopePoints>(scope_);
  markers_ = Create<TTrelScopeChannelMarkers>(scope_, this);
}

// The pin is created only after base construction, with ProcessPinData as its handler. Channel and
// pin get the same name, built from the pin count: with three pins already present the name is
// "Channel3".
void TTrelScopeChannel::AfterConstruction() {
  inherited::AfterConstruction();
  input_pin_ = Create<TTrelVekComboRealIntSinkPin>(
      scope_, TVekNotifyHandler(this, &TTrelScopeChannel::ProcessPinData));
  TVekPinList* pins = scope_->GetInputPins();
  const std::string name = "Channel" + std::to_string(pins->GetCount());
  SetName(name);
  pins->AddNamedPin(input_pin_, name);
}

// The pin is disconnected first. If the scope's pin list holds it, the list removes it; otherwise
// it is freed here. The data view then forgets this channel so no highlight refers to it, and a
// full redraw is requested.
void TTrelScopeChannel::BeforeDestruction() {
  if (input_pin_ != nullptr) {
    input_pin_->DisconnectAll();
    TVekPinList* pins = scope_->GetInputPins();
    if (pins != nullptr && pins->IndexOfPin(input_pin_) >= 0)
      pins->RemovePin(input_pin_);  // the list owns and frees it
    else
      input_pin_->Free();
    input_pin_ = nullptr;
  }
  scope_->GetDataView()->ForgetItem(this);
  scope_->SetFullRedraw();
  inherited::BeforeDestruction();
}

// Frees the owned parts in reverse order of creation.
TTrelScopeChannel::~TTrelScopeChannel() {
  FreeAndNil(markers_);
  FreeAndNil(points_);
  FreeAndNil(data_);
}

// From another scope channel, only the data (shared through ShareFrom), the scaled X buffer
// (shared) and the colour are taken, and the axes are told the data changed. Any other source goes
// to the base Assign.
void TTrelScopeChannel::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TTrelScopeChannel*>(source)) {
    data_->ShareFrom(*s->data_);
    scope_->AxesDataChanged();
    scaled_x_ = TTrelRealBuffer::CreateShared(s->scaled_x_.get());
    SetColor(s->color_);
    return;
  }
  inherited::Assign(source);
}

// Keeps the pin name at this channel's index equal to the channel name. This relies on pin order
// following channel order, which SetIndex maintains. A redraw follows in every case.
void TTrelScopeChannel::Changed() {
  if (input_pin_ != nullptr) {
    TVekPinList* pins = scope_->GetInputPins();
    const int index = Index();
    if (index >= 0 && index < pins->GetCount() && pins->GetPinName(index) != GetName())
      pins->SetPinName(index, GetName());
  }
  scope_->RedrawAll();
}

// The pin is moved by swapping neighbours, which keeps pin order matching channel order. Moving
// from 1 to 3 swaps pins 1 and 2, then 2 and 3: the pin lands at 3, and the pins that were at 2
// and 3 move to 1 and 2.
void TTrelScopeChannel::SetIndex(int index) {
  const int from = Index();
  if (from >= 0 && input_pin_ != nullptr) {
    const int to = std::clamp(index, 0, Collection()->Count() - 1);
    TVekPinList* pins = scope_->GetInputPins();
    // Neighbour by neighbour: the pins between shift by one place, as the
    // channels between do.
    if (to != from && pins->IndexOfPin(input_pin_) == from && to < pins->GetCount()) {
      const int step = to > from ? 1 : -1;
      for (int i = from; i != to; i += step)
        pins->ExchangePins(i, i + step);
    }
  }
  inherited::SetIndex(index);
}

void TTrelScopeChannel::SetChannelMode(TTrelScopeChannelMode v) {
  if (v != mode_) {
    mode_ = v;
    scope_->Invalidate();
  }
}

void TTrelScopeChannel::SetShadeMode(TTrelChannelShadeMode v) {
  if (v != shade_) {
    shade_ = v;
    scope_->Invalidate();
  }
}

// Copies the settings into the owned points object; the passed object is not kept.
void TTrelScopeChannel::SetPoints(TTrelScopePoints* v) {
  points_->Assign(v);
}

// The static cast relies on the constructor's check that the collection is a TTrelScopeChannels.
TTrelScopeChannels* TTrelScopeChannel::Channels() const {
  return static_cast<TTrelScopeChannels*>(Collection());
}

// ---------------------------------------------------------------------------
// Intake and commit

bool TTrelScopeChannel::ProcessPinData(IVekBasicPin*, const TGUID& streamType, std::uint8_t,
                                       IVekNotifyOperation* operation) {
  // Only the stream type and the operation are handed to the data object; storing the samples is
  // left to it.
  data_->ProcessOperation(streamType, operation);
  return false;
}

// The pending stream is taken once. When a new stream has started, its sample rate and kind flags
// are adopted and the X cache is invalidated, so the next MapX recomputes the X pixels.
TTrelChannelData::TPendingStream TTrelScopeChannel::ApplyPendingStream() {
  TTrelChannelData::TPendingStream pending = data_->TakePendingStream();
  if (pending.Started) {
    sample_rate_ = pending.SampleRate;
    is_spectrum_ = pending.IsSpectrum;
    is_intensity_ = pending.IsIntensity;
    cache_.Valid = false;
  }
  return pending;
}

// If nothing is displayed after the commit, the pixel buffers become empty and the cache invalid,
// so hit tests and crossings find no stale points. was_changed_ tells the next OnChannelDraw call
// that data changed.
void TTrelScopeChannel::CommitData() {
  data_->Commit();
  if (DisplayedY()->GetCount() == 0) {
    pixel_x_ = TTrelIntegerBuffer::CreateEmpty();
    pixel_y_ = TTrelIntegerBuffer::CreateEmpty();
    cache_.Valid = false;
  }
  was_changed_ = true;
}

// ---------------------------------------------------------------------------
// Drawing

TPoint TTrelScopeChannel::ScreenPoint(std::int32_t px, std::int32_t py) const {
  // Uses the scope's current orientation.
  return ScreenPoint(scope_->IsVertical(), px, py);
}

// Gives the pixel of value zero along the value direction. A horizontal scope measures up from
// plot.Bottom, a vertical one from plot.Right - 1. For example, Bottom 400 with offset 50 gives
// 350.
std::int32_t TTrelScopeChannel::ZeroLine(const TRect& plot, std::int32_t offset) const {
  return scope_->IsVertical() ? Add32(static_cast<std::int64_t>(plot.Right) - 1, -offset)
                              : Add32(plot.Bottom, -static_cast<std::int64_t>(offset));
}

void TTrelScopeChannel::DrawChannel(TCanvas* canvas, const TRect& plot, double scale,
                                    std::int32_t offset, bool logarithmic, double xMin,
                                    double xMax) {
  // Mapping must come first: DrawMapped draws only what this mapping recorded.
  MapChannel(plot, scale, offset, logarithmic, xMin, xMax);
  DrawMapped(canvas, plot, offset);
}

void TTrelScopeChannel::MapChannel(const TRect& plot, double scale, std::int32_t offset,
                                   bool logarithmic, double xMin, double xMax) {
  // Clearing mapped_ first means a hidden or empty channel leaves DrawMapped nothing to draw.
  mapped_ = {};
  mapped_count_ = 0;
  if (!GetVisible())
    return;
  // Shared references: a commit from inside a handler leaves these valid.
  IPtr<ITrelRealBuffer> displayedY(DisplayedY());
  IPtr<ITrelRealBuffer> displayedX(DisplayedX());
  IPtr<ITrelRealBuffer> work(data_->CommittedY());
  const std::int32_t n = displayedY->GetCount();
  if (n == 0)
    return;
  const bool vertical = scope_->IsVertical();
  // span is the plot's extent along the sample direction (height when vertical, width otherwise),
  // and edge is the pixel where that extent starts.
  const std::int32_t span = vertical ? plot.Bottom - plot.Top : plot.Right - plot.Left;
  const std::int32_t edge = vertical ? plot.Top : plot.Left;
  // The handler sees the same Y buffer that is mapped next.
  if (OnChannelDraw)
    CallChannelDraw(displayedY.get(), n);
  MapX(displayedX.get(), n, span, edge, xMin, xMax);
  MapY(displayedY.get(), work.get(), n, plot, scale, offset, logarithmic);
  // Must follow MapY, because it takes the minimum and maximum of the new pixel_y_.
  RecordDrawnExtents(plot, offset, n);
  // Holds the exact buffers just mapped, so drawing still uses them if a later commit replaces
  // pixel_x_ or pixel_y_.
  mapped_ = {displayedX, displayedY, pixel_x_, pixel_y_};
  mapped_count_ = n;
}

void TTrelScopeChannel::DrawMapped(TCanvas* canvas, const TRect& plot, std::int32_t offset) {
  // Returns early unless MapChannel recorded a mapping since the last draw.
  if (mapped_.Y.get() == nullptr)
    return;
  const TDrawnBuffers drawn = mapped_;
  const std::int32_t n = mapped_count_;
  // Clearing mapped_ makes each mapping draw once.
  mapped_ = {};
  mapped_count_ = 0;
  TTrelScopeDataView* view = scope_->GetDataView();
  TTrelChannelItemHighlighting* hl = scope_->GetHighlighting()->GetChannels();
  // The wider highlight pass is drawn first, so the normal trace lies on top of it.
  if ((view->LegendHighlightedItem() == this && hl->GetHiglightFromLegend()) ||
      (view->HighlightedItem() == this && hl->GetHiglightFromMouse()))
    DrawTrace(canvas, true, plot, offset, drawn);
  DrawTrace(canvas, false, plot, offset, drawn);
  // The markers read the buffers this drawing holds, whatever a handler committed meanwhile.
  markers_->Draw(canvas, drawn.PixelX->GetData(), drawn.PixelY->GetData(), drawn.Y->GetData(), n);
  // Leaves the pen at width 1 for whatever draws next.
  canvas->Pen()->SetWidth(1);
}

void TTrelScopeChannel::CallChannelDraw(ITrelRealBuffer* displayedY, std::int32_t n) {
  // Cleared before the call: a commit from inside the handler marks the
  // next drawing's data as changed.
  const bool changed = was_changed_;
  was_changed_ = false;
  scope_->SetChannelDrawFlag(true);
  // ScopeExit clears the scope's channel-draw flag on every exit from this method, including an
  // exception from the handler.
  kestrune::ScopeExit clearFlag([&] { scope_->SetChannelDrawFlag(false); });
  OnChannelDraw(scope_, Index(), displayedY->GetData(), n, changed);
}

void TTrelScopeChannel::MapX(ITrelRealBuffer* displayedX, std::int32_t n, std::int32_t span,
                             std::int32_t edge, double xMin, double xMax) {
  // xCount is the number of samples that have their own X value; the rest use their index (see
  // below).
  const std::int32_t xCount = std::min(n, displayedX->GetCount());
  const double dataXMin = xCount > 0 ? displayedX->Min() : 0.0;
  const double dataXMax = xCount > 0 ? displayedX->Max() : 0.0;
  TTrelScopeXAxis* xAxis = scope_->GetXAxis();
  double ratio = 1.0;
  const double sampleStart = scope_->GetSampleStart();
  const double sampleEnd = scope_->GetSampleEnd();
  if (sampleEnd != sampleStart) {
    // ratio converts sample X values into trace-axis units. A trace range of 0..10 over samples
    // 0..100 gives 0.1. A non-finite result falls back to 1.
    ratio = (xAxis->TraceMax() - xAxis->TraceMin()) / (sampleEnd - sampleStart);
    if (!std::isfinite(ratio))
      ratio = 1.0;
  }
  // X pixels are recomputed only when an input differs from the cached one, or when the pixel
  // buffer's size no longer matches. Otherwise the previous pixel_x_ is reused as it is.
  if (!cache_.Valid || cache_.Count != n || cache_.Span != span || cache_.Edge != edge ||
      cache_.XMin != dataXMin || cache_.XMax != dataXMax || cache_.ViewMin != xMin ||
      cache_.ViewMax != xMax || cache_.Ratio != ratio || pixel_x_->GetCount() != n) {
    double minimum = xMin, maximum = xMax;
    // A zero-width view is widened by 1 on each side, so 5..5 becomes 4..6 and the division below
    // stays finite.
    if (maximum == minimum) {
      maximum += 1.0;
      minimum -= 1.0;
    }
    double range = maximum - minimum;
    if (range == 0.0 || !std::isfinite(range))
      range = 1.0;
    // Maps the view onto span - 1 pixels, so xMin lands on edge and xMax on edge + span - 1. With
    // span 101 and view 0..10, factor is 10 and shift is 0, and a scaled X of 2.5 becomes edge +
    // 25.
    const double factor = (static_cast<double>(span) - 1.0) / range;
    const std::int32_t shift = RoundSaturated(factor * minimum);
    // Buffers are reallocated only when the count changes.
    if (scaled_x_->GetCount() != n)
      scaled_x_ = TTrelRealBuffer::CreateCount(n);
    if (x_work_->GetCount() != n)
      x_work_ = TTrelRealBuffer::CreateCount(n);
    if (pixel_x_->GetCount() != n)
      pixel_x_ = TTrelIntegerBuffer::CreateCount(n);
    double* scaled = scaled_x_->GetWriteData();
    double* tmp = x_work_->GetWriteData();
    std::int32_t* px = pixel_x_->GetWriteData();
    // The primitives below cannot fail: n >= 1 and every block holds n values.
    if (xCount < n) {
      // Fewer X values than samples: the missing ones continue the indices.
      std::copy(displayedX->GetData(), displayedX->GetData() + xCount, tmp);
      // With three X values for five samples, the X inputs are x0, x1, x2, 3, 4.
      for (std::int32_t i = xCount; i < n; ++i)
        tmp[i] = static_cast<double>(i);
      VectorMulConstantDouble(tmp, ratio, scaled, n);
    } else {
      VectorMulConstantDouble(displayedX->GetData(), ratio, scaled, n);
    }
    VectorMulConstantDouble(scaled, factor, tmp, n);
    VectorConvertDoubleToInt32Scaled(tmp, px, n, 1, 0);
    // Adding edge - shift puts xMin at the edge pixel. With view 2..12 over 101 pixels, shift is
    // 20, so X 2 maps to edge.
    VectorAddConstantInt32InPlaceScaled(Add32(edge, -static_cast<std::int64_t>(shift)), px, n, 0);
    // The X pixels change only here: their extents are taken with them.
    const auto [pxMin, pxMax] = std::minmax_element(px, px + n);
    // Stores every input compared above together with the pixel X extents that the hit test uses
    // for quick rejection.
    cache_ = TDrawCache{true, n, span, edge, dataXMin, dataXMax, xMin, xMax, ratio, *pxMin, *pxMax};
  }
}

void TTrelScopeChannel::MapY(ITrelRealBuffer* displayedY, ITrelRealBuffer* work, std::int32_t n,
                             const TRect& plot, double scale, std::int32_t offset,
                             bool logarithmic) {
  // The committed Y buffer serves as scratch space for the scaled values and is resized to n when
  // needed.
  if (pixel_y_->GetCount() != n)
    pixel_y_ = TTrelIntegerBuffer::CreateCount(n);
  if (work->GetCount() != n)
    work->SetCount(n, false);
  // The primitives below cannot fail: n >= 1 and every block holds n values.
  const double* y = displayedY->GetData();
  double* v = work->GetReadData();  // every element is written below
  if (logarithmic) {
    // In logarithmic mode the scale is applied after SignedLog10.
    for (std::int32_t i = 0; i < n; ++i)
      v[i] = SignedLog10(y[i]) * scale;
  } else if (scale > 1.0) {
    for (std::int32_t i = 0; i < n; ++i)
      v[i] = (y[i] == kGapMarker || y[i] == -kGapMarker) ? y[i] : y[i] * scale;
  } else {
    VectorMulConstantDouble(y, scale, v, n);
  }
  // The scaled values are converted to float inside the same memory, so no further buffer is
  // allocated.
  auto* asFloat = reinterpret_cast<float*>(v);
  std::int32_t* py = pixel_y_->GetWriteData();
  VectorConvertDoubleToFloat(v, asFloat, n);
  VectorConvertFloatToInt32Scaled(asFloat, py, n, 1, 0);
  // Subtracts each value from the zero line, so larger values sit higher on screen. A zero line at
  // 350 and a scaled value of 100 give pixel 250.
  VectorSubFromConstantInt32InPlaceScaled(ZeroLine(plot, offset), py, n, 0);
  VectorClampAboveInt32InPlace(py, n, 10000000);
}

void TTrelScopeChannel::RecordDrawnExtents(const TRect& plot, std::int32_t offset, std::int32_t n) {
  // The X extents were taken with the X pixels (MapX).
  const std::int32_t* py = pixel_y_->GetData();
  // The Y extent covers every sample. Plot and offset are kept so the bar hit test rebuilds the
  // rectangles that were drawn.
  const auto [pyMin, pyMax] = std::minmax_element(py, py + n);
  cache_.PixelYMin = *pyMin;
  cache_.PixelYMax = *pyMax;
  cache_.Plot = plot;
  cache_.Offset = offset;
}

TRect TTrelScopeChannel::BarRect(std::int32_t x, std::int32_t y, int width, bool highlighted,
                                 const TRect& plot, std::int32_t offset) const {
  const bool vertical = scope_->IsVertical();
  const bool reversed = scope_->GetYAxis()->GetReversed();
  // The bar spans width pixels around x: width 5 gives half 2, low x - 2 and high x + 3.
  const int half = width / 2;
  const int lift = highlighted ? 1 : 0;
  const std::int32_t low = Add32(x, -half);
  const std::int32_t high = Add32(x, static_cast<std::int64_t>(width) - half);
  std::int32_t a, b;  // along the value direction
  // In zero mode the bar runs from the zero line to the value. With z = 350 and y = 250, z > y, so
  // the bar runs from 351 to 250, or to 249 when highlighted.
  if (shade_ == csmZero) {
    const std::int32_t z = ZeroLine(plot, offset);
    if (z <= y) {
      a = z;
      b = Add32(y, 1 + lift);
    } else {
      a = Add32(z, 1);
      b = Add32(y, -lift);
    }
  } else {
    std::int32_t base;
    // In the other modes the bar starts at a plot edge. A reversed Y axis swaps which edge counts
    // as top.
    if (!vertical)
      base = (shade_ == csmTop) != reversed ? plot.Top : Add32(plot.Bottom, 1);
    else
      base = (shade_ == csmTop) != reversed ? plot.Left : plot.Right;
    a = base;
    b = Add32(y, -lift);
  }
  // In a vertical scope the value direction is X, so a and b become the horizontal bounds.
  return vertical ? TRect{a, low, b, high} : TRect{low, a, high, b};
}

void TTrelScopeChannel::DrawTrace(TCanvas* canvas, bool highlighted, const TRect& plot,
                                  std::int32_t offset, const TDrawnBuffers& drawn) {
  const std::int32_t n = drawn.PixelY->GetCount();
  const std::int32_t* px = drawn.PixelX->GetData();
  const std::int32_t* py = drawn.PixelY->GetData();
  // Highlighted drawing uses the highlight colour and a pen two pixels wider.
  const TColor colour = highlighted ? scope_->GetHighlighting()->GetChannels()->GetColor() : color_;
  const int penWidth = highlighted ? width_ + 2 : width_;
  canvas->Pen()->SetColor(colour);
  canvas->Brush()->SetColor(colour);
  canvas->Pen()->SetWidth(penWidth);
  switch (mode_) {
    case cmLine: {
      const bool vertical = scope_->IsVertical();
      // points_buffer_ is reused between calls, so it grows only when more samples arrive.
      points_buffer_.resize(static_cast<std::size_t>(n));
      for (std::int32_t i = 0; i < n; ++i)
        points_buffer_[static_cast<std::size_t>(i)] = ScreenPoint(vertical, px[i], py[i]);
      if (n > 1)
        canvas->Polyline(points_buffer_.data(), n);
      // The last point is also set as a pixel, so a single sample still shows where no polyline is
      // drawn.
      const TPoint last = points_buffer_.back();
      canvas->SetPixel(last.X, last.Y, color_);
      break;
    }
    case cmPoint:
      // When point markers are visible they replace the dots; they are drawn after the switch.
      if (points_->GetVisible())
        break;
      if (!highlighted) {
        for (std::int32_t i = 0; i < n; ++i) {
          const TPoint p = ScreenPoint(px[i], py[i]);
          canvas->SetPixel(p.X, p.Y, color_);
        }
      } else {
        // Highlighted dots become 3x3 squares spanning p - 1 to p + 2 on each axis.
        canvas->Pen()->SetWidth(1);
        for (std::int32_t i = 0; i < n; ++i) {
          const TPoint p = ScreenPoint(px[i], py[i]);
          canvas->Rectangle(Add32(p.X, -1), Add32(p.Y, -1), Add32(p.X, 2), Add32(p.Y, 2));
        }
      }
      break;
    case cmBar: {
      canvas->Pen()->SetWidth(1);
      const int w = highlighted ? width_ + 2 : width_;
      const double* xs = drawn.X->GetData();
      const double* ys = drawn.Y->GetData();
      const std::int32_t xCount = drawn.X->GetCount();
      for (std::int32_t i = 0; i < n; ++i) {
        // OnSampleDraw can draw a sample itself and clear defaultDraw to skip the bar. It gets the
        // sample's X value, or its index when the X buffer is shorter.
        if (OnSampleDraw) {
          bool defaultDraw = true;
          OnSampleDraw(this, i < xCount ? xs[i] : i, ys[i], canvas, highlighted, defaultDraw);
          if (!defaultDraw)
            continue;
        }
        canvas->Rectangle(BarRect(px[i], py[i], w, highlighted, plot, offset));
      }
      break;
    }
  }
  // Markers are drawn in every mode when visible.
  if (points_->GetVisible())
    DrawPointMarkers(canvas, highlighted, px, py, n);
}

void TTrelScopeChannel::DrawPointMarkers(TCanvas* canvas, bool highlighted, const std::int32_t* px,
                                         const std::int32_t* py, std::int32_t n) {
  // Pen and brush colours and styles are restored at the end; the pen width is left as set here.
  canvas->Pen()->SetWidth(1);
  const TColor savedPen = canvas->Pen()->Color();
  const TColor savedBrush = canvas->Brush()->Color();
  const TPenStyle savedStyle = canvas->Pen()->Style();
  const TBrushStyle savedBrushStyle = canvas->Brush()->Style();
  const TTrelScopePointsShape shape = points_->GetShape();
  int inset = 0;
  // Highlighted markers keep the highlight colour already on the canvas. Line shapes get a 3-pixel
  // pen, and inset pulls their far ends in by one.
  if (highlighted) {
    if (shape == psPlus || shape == psCross || shape == psStar)
      canvas->Pen()->SetWidth(3);
    inset = 1;
  } else if (points_->GetUseChannelColor()) {
    canvas->Pen()->SetColor(color_);
    canvas->Brush()->SetColor(color_);
  } else {
    canvas->SetPen(points_->GetPen());
    canvas->SetBrush(points_->GetBrush());
  }
  // The box runs from c - r to c + r + 1, so r = 3 gives a 7-pixel box, and 9 pixels when
  // highlighted.
  const std::int64_t r = points_->GetSize();
  for (std::int32_t i = 0; i < n; ++i) {
    const TPoint c = ScreenPoint(px[i], py[i]);
    const std::int64_t grow = highlighted ? 1 : 0;
    const TRect box{Add32(c.X, -r - grow), Add32(c.Y, -r - grow), Add32(c.X, r + 1 + grow),
                    Add32(c.Y, r + 1 + grow)};
    auto plus = [&] {
      canvas->MoveTo(c.X, box.Top);
      canvas->LineTo(c.X, Add32(box.Bottom, -inset));
      canvas->MoveTo(box.Left, c.Y);
      canvas->LineTo(Add32(box.Right, -inset), c.Y);
    };
    // The second diagonal runs from the top-right corner back toward the bottom-left.
    auto cross = [&] {
      canvas->MoveTo(box.Left, box.Top);
      canvas->LineTo(Add32(box.Right, -inset), Add32(box.Bottom, -inset));
      canvas->MoveTo(Add32(box.Right, -1), box.Top);
      canvas->LineTo(Add32(box.Left, -1 + inset), Add32(box.Bottom, -inset));
    };
    switch (shape) {
      case psCircle:
        canvas->Ellipse(box);
        break;
      case psSquare:
        canvas->Rectangle(box);
        break;
      case psDiamond: {
        const TPoint poly[4] = {{c.X, box.Top},
                                {box.Left, c.Y},
                                {c.X, Add32(box.Bottom, -1)},
                                {Add32(box.Right, -1), c.Y}};
        canvas->Polygon(poly, 4);
        break;
      }
      case psPlus:
        plus();
        break;
      case psCross:
        cross();
        break;
      case psStar:
        plus();
        cross();
        break;
    }
  }
  canvas->Pen()->SetColor(savedPen);
  canvas->Brush()->SetColor(savedBrush);
  canvas->Pen()->SetStyle(savedStyle);
  canvas->Brush()->SetStyle(savedBrushStyle);
}

void TTrelScopeChannel::DrawMouseHitPoint(TCanvas* canvas) {
  TTrelScopeDataView* view = scope_->GetDataView();
  TTrelChannelMouseHitPoint* hit = scope_->GetHighlighting()->GetMouseHitPoint();
  // Draws only for the highlighted channel, and only when the hit point is enabled.
  if (view->HighlightedItem() != this || !hit->GetEnabled())
    return;
  // A solid brush in the scope's colour fills the hit point's interior.
  canvas->Brush()->SetColor(scope_->Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Pen()->SetColor(hit->GetUseChannelColor() ? color_ : hit->GetColor());
  canvas->Pen()->SetWidth(1);
  view->DrawHitPoint(canvas, view->HitPoint(), hit);
}

double TTrelScopeChannel::GetHitDistance(int x, int y, TPoint& hitPoint, double& fraction,
                                         int& beginIndex, int& endIndex) {
  // Returns 0 for a direct hit on a point or bar, the reduced distance for a line near its trace,
  // and otherwise 10000. It reads the pixel buffers and cache_ from the last mapping.
  double result = 10000.0;
  const std::int32_t n = std::min(pixel_x_->GetCount(), pixel_y_->GetCount());
  if (!GetVisible() || DisplayedY()->GetCount() == 0 || n == 0 || !cache_.Valid)
    return result;
  const bool vertical = scope_->IsVertical();
  const std::int32_t* px = pixel_x_->GetData();
  const std::int32_t* py = pixel_y_->GetData();
  // The pointer in (sample direction, value direction) coordinates.
  const std::int64_t sx = vertical ? y : x;
  const std::int64_t sy = vertical ? x : y;
  // A quick rejection against the cached extents of all pixels, widened by the tolerance.
  auto inExtent = [&](std::int64_t grow) {
    return sx >= cache_.PixelXMin - grow && sx <= cache_.PixelXMax + grow &&
           sy >= cache_.PixelYMin - grow && sy <= cache_.PixelYMax + grow;
  };
  if (mode_ == cmPoint || points_->GetVisible()) {
    // Points are hit inside a square of half-size r, with r at least 2. With r = 3 and a point at
    // sample pixel 100, sx from 97 to 102 hits. The first matching point wins.
    const std::int64_t r =
        points_->GetVisible() ? std::max<std::int64_t>(2, points_->GetSize()) : 2;
    if (inExtent(r)) {
      for (std::int32_t i = 0; i < n; ++i) {
        if (sx >= px[i] - r && sx < px[i] + r && sy >= py[i] - r && sy < py[i] + r) {
          hitPoint = ScreenPoint(px[i], py[i]);
          fraction = 0.0;
          beginIndex = endIndex = i;
          return 0.0;
        }
      }
    }
  }
  if (mode_ == cmLine) {
    // half is half the pen width rounded up: width 3 gives 2, width 4 gives 2.
    const std::int64_t half = (width_ + 1) / 2;
    if (n >= 2 && inExtent(3 + half)) {
      const TTrelIntPoint p{static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)};
      double best = 10000.0;
      for (std::int32_t i = 0; i + 1 < n; ++i) {
        const std::int64_t ax = px[i], bx = px[i + 1], ay = py[i], by = py[i + 1];
        const std::int64_t reach = 3 + half;
        // Skips a segment whose bounding box, widened by the reach, does not contain the pointer.
        if ((sx > ax + reach && sx > bx + reach) || (sx < ax - reach && sx < bx - reach) ||
            (sy > ay + reach && sy > by + reach) || (sy < ay - reach && sy < by - reach))
          continue;
        TTrelIntPoint nearest;
        double t = 0.0;
        const double d = DistanceToSegment(p, {px[i], py[i]}, {px[i + 1], py[i + 1]}, nearest, t);
        // Wide pens are at least as easy to hit as thin ones: the tolerance
        // grows by half the pen width, and so does what is taken off.
        if (d < 3.0 + static_cast<double>(half) && d < best) {
          best = d;
          hitPoint = ScreenPoint(nearest.X, nearest.Y);
          fraction = t;
          beginIndex = i;
          endIndex = i + 1;
          // With width 3 (half 2), a distance of 4 is within 5 and reports 2.
          result = std::max(0.0, d - static_cast<double>(half));
        }
      }
    }
    return result;
  }
  if (mode_ == cmBar) {
    // Bars are rebuilt from the plot and offset of the last mapping, then normalised by the swaps,
    // because BarRect can return inverted bounds.
    const std::int32_t z = ZeroLine(cache_.Plot, cache_.Offset);
    for (std::int32_t i = 0; i < n; ++i) {
      TRect b = BarRect(px[i], py[i], width_, false, cache_.Plot, cache_.Offset);
      if (b.Left > b.Right)
        std::swap(b.Left, b.Right);
      if (b.Top > b.Bottom)
        std::swap(b.Top, b.Bottom);
      if (x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom) {
        beginIndex = endIndex = i;
        hitPoint = vertical ? TPoint{x, px[i]} : TPoint{px[i], y};
        const double along = vertical ? x : y;
        // fraction is the position from the bar's value end toward the zero line. With py 250, z
        // 350 and the pointer at 300, fraction is 0.5.
        fraction = py[i] == z ? 0.0 : (py[i] - along) / (static_cast<double>(py[i]) - z);
        return 0.0;
      }
    }
  }
  return result;
}

void TTrelScopeChannel::ForEachLevelCrossing(double level, const TTrelCrossingCallback& callback,
                                             void* context) {
  // Own references: the callback may lead to a commit.
  const IPtr<ITrelRealBuffer> ys(DisplayedY());
  const IPtr<ITrelIntegerBuffer> pixelX(pixel_x_), pixelY(pixel_y_);
  const std::int32_t n = std::min(ys->GetCount(), pixelY->GetCount());
  if (n < 2 || pixelX->GetCount() < n)
    return;
  const bool log = scope_->GetYAxis()->GetLogarithmic();
  auto value = [&](std::int32_t i) {
    const double v = ys->GetData()[i];
    return log ? SignedLog10(v) : v;
  };
  const double target = log ? SignedLog10(level) : level;
  TTrelScopeXAxis* xAxis = scope_->GetXAxis();
  const std::int32_t* px = pixelX->GetData();
  const std::int32_t* py = pixelY->GetData();
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    const double a = value(i), b = value(i + 1);
    const TPoint pa = ScreenPoint(px[i], py[i]), pb = ScreenPoint(px[i + 1], py[i + 1]);
    // A rise through the level is interpolated: a = 1, b = 3 and target 2 give t = 0.5, the pixel
    // halfway between, and axis position SamplesToAxis(i + 0.5). The reported Y is one pixel up.
    if (a < target && target < b) {
      const double t = (target - a) / (b - a);
      callback(context, Add32(pa.X, RoundSaturated((pb.X - static_cast<double>(pa.X)) * t)), target,
               xAxis->SamplesToAxis(i + t),
               Add32(Add32(pa.Y, RoundSaturated((pb.Y - static_cast<double>(pa.Y)) * t)), -1));
    } else if (a > target && target > b) {
      // A fall is measured from b: a = 3, b = 1 and target 2 give t = 0.5 and axis position i + 1
      // - 0.5.
      const double t = (target - b) / (a - b);
      callback(context, Add32(pb.X, RoundSaturated((pa.X - static_cast<double>(pb.X)) * t)), target,
               xAxis->SamplesToAxis(i + 1 - t),
               Add32(Add32(pb.Y, RoundSaturated((pa.Y - static_cast<double>(pb.Y)) * t)), -1));
    } else if (a == target) {
      callback(context, pa.X, target, xAxis->SamplesToAxis(i), pa.Y);
    }
  }
}

void TTrelScopeChannel::ForEachPositionCrossing(double position,
                                                const TTrelCrossingCallback& callback,
                                                void* context) {
  // Own references: the callback may lead to a commit.
  const IPtr<ITrelRealBuffer> scaledX(scaled_x_), displayedY(DisplayedY());
  const IPtr<ITrelIntegerBuffer> pixelX(pixel_x_), pixelY(pixel_y_);
  const std::int32_t n = std::min(
      {scaledX->GetCount(), displayedY->GetCount(), pixelY->GetCount(), pixelX->GetCount()});
  if (n < 2)
    return;
  const double* xs = scaledX->GetData();
  const double* ys = displayedY->GetData();
  const std::int32_t* px = pixelX->GetData();
  const std::int32_t* py = pixelY->GetData();
  TTrelScopeYAxis* yAxis = scope_->GetYAxis();
  const bool log = yAxis->GetLogarithmic();
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    const TPoint pa = ScreenPoint(px[i], py[i]), pb = ScreenPoint(px[i + 1], py[i + 1]);
    double t;
    // X values 2 and 4 with position 3 give t = 0.5 and the average of the two Y values.
    if (xs[i] < position && position < xs[i + 1])
      t = (position - xs[i]) / (xs[i + 1] - xs[i]);
    else if (xs[i] > position && position > xs[i + 1])
      t = (xs[i] - position) / (xs[i] - xs[i + 1]);
    else if (xs[i] == position) {
      callback(context, pa.X, position, ys[i], pa.Y);
      continue;
    } else {
      continue;
    }
    const TPoint p{Add32(pa.X, RoundSaturated((pb.X - static_cast<double>(pa.X)) * t)),
                   Add32(pa.Y, RoundSaturated((pb.Y - static_cast<double>(pa.Y)) * t))};
    double v = ys[i] + (ys[i + 1] - ys[i]) * t;
    // On a logarithmic axis the value is read back from the interpolated pixel rather than
    // interpolated linearly.
    if (log)
      v = scope_->PixelToValue(scope_->IsVertical() ? p.X : p.Y, scope_->GetDataView()->Rect(),
                               yAxis->RangeMax(), yAxis->RangeMin());
    callback(context, p.X, position, v, p.Y);
  }
}

// ---------------------------------------------------------------------------
// Collection

TTrelScopeChannels::TTrelScopeChannels(TTrelScope* scope)
    : TTrelDisplayCollection(scope, TTrelScopeChannel::StaticClass()), scope_(scope) {}

TTrelScopeChannel* TTrelScopeChannels::GetItem(int index) const {
  // The collection is created with TTrelScopeChannel as its item class, which the static cast
  // relies on.
  return static_cast<TTrelScopeChannel*>(Items(index));
}

void TTrelScopeChannels::Update(TCollectionItem*) {
  scope_->Invalidate();
}

void TTrelScopeChannels::ItemAdded(TVekExtCollectionItem* item) {
  auto* channel = static_cast<TTrelScopeChannel*>(item);
  // A new channel gets the palette colour with the fewest stored uses among all channels, the new
  // one included.
  channel->SetColor(LeastUsedPaletteColor([this](TColor candidate) {
    int uses = 0;
    for (int i = 0; i < Count(); ++i)
      uses += GetItem(i)->GetStoredColor() == candidate;
    return uses;
  }));
  scope_->RedrawAll();
}

bool TTrelScopeChannels::HitTest(int x, int y, int& channelIndex, TPoint& hitPoint,
                                 double& fraction, int& beginSampleIndex, int& endSampleIndex) {
  // Starts with the last channel. Lower channels replace it only with a strictly smaller distance,
  // so ties keep the higher index, and the search stops at an exact hit. With no channels,
  // channelIndex is 0 and the result is false.
  double best = 10000.0;
  channelIndex = 0;
  const int count = Count();
  if (count > 0) {
    best = GetItem(count - 1)->GetHitDistance(x, y, hitPoint, fraction, beginSampleIndex,
                                              endSampleIndex);
    channelIndex = count - 1;
  }
  for (int i = count - 2; i >= 0 && best != 0.0; --i) {
    TPoint p;
    double f = 0.0;
    int b = 0, e = 0;
    const double d = GetItem(i)->GetHitDistance(x, y, p, f, b, e);
    if (d < best) {
      best = d;
      hitPoint = p;
      fraction = f;
      beginSampleIndex = b;
      endSampleIndex = e;
      channelIndex = i;
    }
  }
  // Only a distance below 3 counts as a hit.
  return best < 3.0;
}

void RegisterTrelScopeChannelClasses() {
  using P = TTrelScopePoints;
  // Enum names are listed in enumerator order, and the final argument of each entry is its
  // default.
  RegisterClass<P>()
      .Bool("Visible", &P::GetVisible, &P::SetVisible, false)
      .Enum("Shape", &P::GetShape, &P::SetShape,
            {"psCircle", "psSquare", "psDiamond", "psPlus", "psCross", "psStar"}, psCircle)
      .Integer("Size", &P::GetSize, &P::SetSize, 3)
      .Bool("UseChannelColor", &P::GetUseChannelColor, &P::SetUseChannelColor, true)
      .Object("Brush", &P::GetBrush)
      .Object("Pen", &P::GetPen);
  using D = TTrelDisplayChannel;
  // Colour is written through GetStoredColor with kColorIdents mapping colours to identifiers.
  RegisterClass<D>()
      .MappedInteger("Color", &D::GetStoredColor, &D::SetColor, kColorIdents)
      .Integer("Width", &D::GetWidth, &D::SetWidth, 1);
  using C = TTrelScopeChannel;
  // The two events use the same member for reading and writing.
  RegisterClass<C>()
      .Object("InputPin", &C::GetInputPin)
      .Enum("ChannelMode", &C::GetChannelMode, &C::SetChannelMode, {"cmLine", "cmBar", "cmPoint"},
            cmLine)
      .Enum("ShadeMode", &C::GetShadeMode, &C::SetShadeMode, {"csmZero", "csmTop", "csmBottom"},
            csmZero)
      .Object("Points", &C::GetPoints)
      .Collection("Markers", &C::GetMarkers)
      .Event("OnSampleDraw", &C::OnSampleDraw, &C::OnSampleDraw)
      .Event("OnChannelDraw", &C::OnChannelDraw, &C::OnChannelDraw);
}

/*
 * Implements the scope's axis strips: a base that measures text in the axis font, a tracking layer
 * that owns the major and minor tick settings and a cursor-following line, a display axis that
 * paints ticks, labels, title and tool bar and handles zooming and dragging, and concrete Y and X
 * axes. Each axis works out its data, range, tick, trace and label ends in its own Compute, and
 * Cached keeps one value per quantity until ClearCache empties the slots. Setters and change
 * handlers clear that cache or the step, or both, and then ask the chart to redraw. The Y axis
 * measures visible channels over the X axis's sample window, which is why clearing the X cache
 * also clears the Y cache. Zoom windows are kept in zoom_min_ and zoom_max_ and are used for the
 * range ends only while the chart reports itself zoomed.
 */
#include "scope/TrelScopeAxes.h"

#include <algorithm>
#include <cmath>

#include "platform/classes/Streaming.h"
#include "platform/classes/TypInfo.h"
#include "scope/TrelScope.h"
#include "scope/TrelScopeRoutines.h"

// ---------------------------------------------------------------------------
// Optional and tracking axes

TTrelOptionalAxis::TTrelOptionalAxis(TTrelDataChart* chart)
    : TTrelOptionalView(chart), chart_(chart) {}

// Borrows the chart's measuring canvas and puts this axis's font on it, so every width or height
// measured through it uses the axis font; the font is still set on the canvas after return.
TCanvas* TTrelOptionalAxis::MeasureCanvas() {
  TCanvas* canvas = chart_->MeasureCanvas();
  canvas->SetFont(GetFont());
  return canvas;
}

// The height of "Xg", which has both an ascender and a descender, serves as the extent of one line
// of label text.
int TTrelOptionalAxis::GetLabelExtent() {
  return MeasureCanvas()->TextHeight("Xg");
}

TTrelTrackingOptionalAxis::TTrelTrackingOptionalAxis(TTrelDataChart* chart)
    : TTrelOptionalAxis(chart),
      major_ticks_(Create<TTrelMajorTicks>()),
      minor_ticks_(Create<TTrelMinorTicks>()) {
  // Both tick objects report their changes to the same handler, so a change to either one is
  // treated alike.
  major_ticks_->OnChange = TNotifyEvent(this, &TTrelTrackingOptionalAxis::TickSettingChanged);
  minor_ticks_->OnChange = TNotifyEvent(this, &TTrelTrackingOptionalAxis::TickSettingChanged);
}

// Frees the two tick objects created in the constructor.
TTrelTrackingOptionalAxis::~TTrelTrackingOptionalAxis() {
  FreeAndNil(major_ticks_);
  FreeAndNil(minor_ticks_);
}

// The step is invalidated before the redraw, so the redraw works out ticks from the new settings
// rather than from a stale step.
void TTrelTrackingOptionalAxis::TicksChanged() {
  InvalidateStep();
  RedrawChart();
}

// Like the other setters here, it skips the redraw when the value is unchanged.
void TTrelTrackingOptionalAxis::SetTrackCursor(bool v) {
  if (v != track_cursor_) {
    track_cursor_ = v;
    RedrawChart();
  }
}

void TTrelTrackingOptionalAxis::SetTrackColor(TColor v) {
  if (v != track_color_) {
    track_color_ = v;
    RedrawChart();
  }
}

// ---------------------------------------------------------------------------
// Display axis

TTrelDisplayAxis::TTrelDisplayAxis(TTrelDataChart* chart)
    : TTrelTrackingOptionalAxis(chart),
      font_(Create<TFont>()),
      tool_bar_(Create<TTrelAxisToolBar>(this)),
      axis_label_(Create<TTrelDisplayLabel>()),
      cursor_settings_(Create<TTrelDisplayAxisCursorSettings>()) {
  // The default font is set before the change handlers are attached, so setting it does not fire
  // FontChanged during construction.
  SetScopeFont(font_, clWhite, kScopeDefaultFontSize, false);
  font_->OnChange = TNotifyEvent(this, &TTrelDisplayAxis::FontChanged);
  axis_label_->OnChange = TNotifyEvent(this, &TTrelDisplayAxis::LabelChanged);
  tool_bar_->OnChange = TNotifyEvent(this, &TTrelDisplayAxis::SettingChanged);
  cursor_settings_->OnChange = TNotifyEvent(this, &TTrelDisplayAxis::CursorSettingsChanged);
}

// Frees the four owned objects created in the constructor.
TTrelDisplayAxis::~TTrelDisplayAxis() {
  FreeAndNil(font_);
  FreeAndNil(tool_bar_);
  FreeAndNil(axis_label_);
  FreeAndNil(cursor_settings_);
}

// Empties every cached quantity and then redraws, so the next paint computes all axis ends anew.
void TTrelDisplayAxis::LabelChanged(TObject*) {
  ClearCache();
  RedrawChart();
}

// Empties each slot, so the next Cached call for any quantity runs Compute again.
void TTrelDisplayAxis::ClearCache() {
  for (auto& c : cache_)
    c.reset();
}

void TTrelDisplayAxis::SettingsChanged() {
  InvalidateStep();
  RedrawChart();
}

// The slot index is the quantity's enum value. Once filled, a slot keeps its value until
// ClearCache runs, even if the inputs behind it change.
double TTrelDisplayAxis::Cached(TTrelAxisQuantity q) {
  std::optional<double>& slot = cache_[static_cast<int>(q)];
  if (!slot)
    slot = Compute(q);
  return *slot;
}

// Scales a range end by the ratio of tick span to data span, which turns range units into tick
// units. For example, data 0..1000, ticks 0..2 and a range max of 500 give a label max of
// 500*2/1000 = 1. When the data span is zero, the range end is moved out by 1 instead, so the
// label span never collapses.
double TTrelDisplayAxis::ComputeLabel(bool max) {
  const double dataMin = DataMin();
  const double dataMax = DataMax();
  const double range = max ? RangeMax() : RangeMin();
  if (dataMin == dataMax)
    return max ? range + 1.0 : range - 1.0;
  return range * (TickMax() - TickMin()) / (dataMax - dataMin);
}

bool TTrelDisplayAxis::IsYAxis() {
  return Is<TTrelScopeYAxis>();
}

// True when exactly one holds: the axis is the Y axis, or the chart is vertical. In that case the
// strip stands beside the data view and its labels are right-aligned against it.
bool TTrelDisplayAxis::PaintedOnLeft() {
  return IsYAxis() != chart_->IsVertical();
}

// The edge that tick placement counts from is picked by the same test as PaintedOnLeft.
int TTrelDisplayAxis::FarEdge() {
  TTrelScopeDataView* view = chart_->GetDataView();
  // The Y axis places from the bottom (the right when turned), the X axis
  // from the right (the bottom when turned).
  const bool fromBottom = IsYAxis() != chart_->IsVertical();
  return fromBottom ? view->Bottom : view->Right;
}

// The ends are passed in the max, min order given, with this axis's pixel length, reversal and log
// flags.
TTrelAxisMapping TTrelDisplayAxis::GetMapping(double max, double min) {
  return AxisMapping(max, min, GetPixelLength(), !IsYAxis(), GetReversed(), IsLogarithmic());
}

// The two ends may come in either order. The window is kept at least 0.0001 wide, so a=b=5 gives
// 5..5.0001 and later divisions by its width are never by zero. The chart is not notified here;
// SetZoomWindow does that.
void TTrelDisplayAxis::SetZoomWindowDirect(double a, double b) {
  zoom_min_ = std::min(a, b);
  zoom_max_ = std::max(a, b);
  if (zoom_max_ < zoom_min_ + 0.0001)
    zoom_max_ = zoom_min_ + 0.0001;
  InvalidateStep();
  ClearCache();
}

// The history is pushed before the window changes, so it holds the previous window. The chart is
// then marked zoomed, repainted and told of the zoom change.
void TTrelDisplayAxis::SetZoomWindow(bool pushHistory, double a, double b) {
  if (pushHistory)
    chart_->PushZoomHistory(false);
  SetZoomWindowDirect(a, b);
  chart_->SetZoomedFlag(true);
  chart_->Invalidate();
  chart_->DoZoomChanged(zoZoom);
}

namespace {

// [lo, hi] widened (factor above 1) or narrowed about its middle.
void ScaleAboutMiddle(double& lo, double& hi, double factor) {
  // The range grows by d on each side. For example, 0..10 with factor 2 gives d=5 and -5..15,
  // while factor 0.5 gives d=-2.5 and 2.5..7.5.
  const double range = hi - lo;
  const double d = (range * factor - range) / 2.0;
  lo -= d;
  hi += d;
}

}  // namespace

// Scales the window in label units about its middle and sets it without any chart notification.
void TTrelDisplayAxis::ZoomByFactor(double factor) {
  double lo = LabelMin(), hi = LabelMax();
  ScaleAboutMiddle(lo, hi, factor);
  SetZoomWindowDirect(lo, hi);
}

void TTrelDisplayAxis::GetZoomWindow(double& min, double& max) {
  min = zoom_min_;
  max = zoom_max_;
}

// Of the two factors, only this axis's own is not 1. The second argument goes with X and the third
// with Y, so 0.5 halves this axis's window.
void TTrelDisplayAxis::ZoomIn() {
  if (IsYAxis())
    chart_->ZoomByFactors(true, 1.0, 0.5);
  else
    chart_->ZoomByFactors(true, 0.5, 1.0);
}

// A factor of 2 doubles this axis's window and leaves the other axis alone.
void TTrelDisplayAxis::ZoomOut() {
  if (IsYAxis())
    chart_->ZoomByFactors(true, 1.0, 2.0);
  else
    chart_->ZoomByFactors(true, 2.0, 1.0);
}

void TTrelDisplayAxis::SetColor(TColor v) {
  if (v != color_) {
    color_ = v;
    RedrawChart();
  }
}

// The value is clamped to 0..18 before the comparison, so 25 is stored as 18 and a later 30 causes
// no redraw.
void TTrelDisplayAxis::SetPrecision(int v) {
  v = std::clamp(v, 0, 18);
  if (v != precision_) {
    precision_ = v;
    RedrawChart();
  }
}

void TTrelDisplayAxis::SetFixedPrecision(bool v) {
  if (v != fixed_precision_) {
    fixed_precision_ = v;
    RedrawChart();
  }
}

void TTrelDisplayAxis::SetReversed(bool v) {
  if (v != reversed_) {
    reversed_ = v;
    RedrawChart();
  }
}

// A cursor setting change only asks the chart to move its cursors; the axis cache and step are
// untouched.
void TTrelDisplayAxis::CursorSettingsChanged(TObject*) {
  chart_->RefreshCursorPositions();
}

// The digit count depends on the precision settings and on the walk's ends. An OnCustomLabel
// handler gets the default text and may rewrite it in place before it is returned.
std::string TTrelDisplayAxis::FormatLabel(double value) {
  const int digits = AxisLabelDigits(precision_, fixed_precision_, WalkHigh(), WalkLow());
  std::string text = AxisLabelText(value, digits, fixed_precision_, precision_);
  if (OnCustomLabel)
    OnCustomLabel(this, value, text);
  return text;
}

// In log mode the span is the difference of the SignedLog10 values of the range ends; otherwise it
// is the plain difference.
double TTrelDisplayAxis::GetRange(bool logarithmic) {
  if (logarithmic)
    return SignedLog10(RangeMax()) - SignedLog10(RangeMin());
  return RangeMax() - RangeMin();
}

// When the axis runs vertically, labels stack and one text height is enough. When it runs
// horizontally, the extent is the width of the wider of the two end labels.
int TTrelDisplayAxis::GetLabelExtent() {
  if (RunsVertically())
    return MeasureCanvas()->TextHeight("Xg");
  TCanvas* canvas = MeasureCanvas();
  return std::max(canvas->TextWidth(FormatLabel(LabelMax())),
                  canvas->TextWidth(FormatLabel(LabelMin())));
}

// The spacing is the label height plus 4 when the axis runs vertically, or the width of the
// range-max label plus 8 otherwise, and never below 20 pixels. For example, a text height of 14
// gives 18, which is raised to 20.
int TTrelDisplayAxis::GetMinTickSpacing() {
  TCanvas* canvas = MeasureCanvas();
  const int spacing = RunsVertically() ? canvas->TextHeight("Xg") + 4
                                       : canvas->TextWidth(FormatLabel(RangeMax())) + 8;
  return std::max(spacing, 20);
}

// Manual tick modes always go through CustomMajorStep, with a gap of 1 pixel in override mode and
// of the label extent plus 2 otherwise; only the automatic mode is cached.
double TTrelDisplayAxis::GetMajorStep() {
  if (major_ticks_->GetMode() != mtmAuto) {
    const double gap = major_ticks_->GetMode() == mtmOverride ? 1.0 : GetLabelExtent() + 2.0;
    return CustomMajorStep(major_ticks_->GetStep(), gap, GetPixelLength(),
                           GetRange(IsLogarithmic()));
  }
  const double range = GetRange(false);
  const int length = GetPixelLength();
  const bool log = IsLogarithmic();
  // The cached step is reused only while step_valid_ holds and the linear range, pixel length and
  // log flag all match the values it was computed for.
  if (step_valid_ && step_range_ == range && step_length_ == length && step_log_ == log)
    return step_;
  TTrelAutoStepInput in;
  // The rectangle the layout gave the strip counts, also for a hidden
  // axis: its grid still needs a normal step.
  in.StripWidth = Right - Left;
  in.Range = range;
  in.OwnRange = GetRange(log);
  in.PixelLength = length;
  in.MinTickSpacing = GetMinTickSpacing();
  in.LabelExtent = GetLabelExtent();
  in.Logarithmic = log;
  // The inputs, including the strip width and both spans, go to AutomaticMajorStep, and the result
  // is stored together with its key.
  step_ = AutomaticMajorStep(in);
  step_range_ = range;
  step_length_ = length;
  step_log_ = log;
  step_valid_ = true;
  return step_;
}

void TTrelDisplayAxis::WalkTicks(TCanvas* canvas, const TTrelAxisMapping& mapping,
                                 const TTrelTickPainter& painter) {
  // Gathers every input of the shared tick walk and hands it to the free function; each major and
  // minor tick it yields is passed to the painter.
  TTrelScopeDataView* view = chart_->GetDataView();
  const bool alongY = RunsVertically();
  const bool log = IsLogarithmic();
  const int far = FarEdge();
  TTrelTickWalk w;
  w.Step = GetMajorStep();
  w.High = WalkHigh();
  w.Low = WalkLow();
  w.Lo = alongY ? view->Top : view->Left;
  w.Hi = alongY ? view->Bottom : view->Right;
  w.LabelExtent = GetLabelExtent();
  w.Gap = major_ticks_->GetMode() == mtmOverride ? 1.0 : w.LabelExtent;
  // Screen Y grows downward, so on an unreversed Y axis a larger value sits at a smaller pixel.
  w.PixelFallsWithValue = IsYAxis() && !GetReversed();
  w.Logarithmic = log;
  w.MinorCount = minor_ticks_->GetCount();
  // The placement's inputs go by one pointer, small enough for the
  // function object to keep without taking memory from the heap.
  const struct {
    const TTrelAxisMapping& mapping;
    int far;
    bool log;
  } place{mapping, far, log};
  w.Pixel = [p = &place](double v) { return PlaceValue(v, p->mapping, p->far, p->log); };
  // Only when an OnCustomStep handler is set does the walk get a per-value step hook, along with
  // the rule that turns a requested step into a drawable one.
  if (OnCustomStep) {
    w.CustomStep = [this](double v, double& step, bool& draw) {
      OnCustomStep(this, v, step, draw);
    };
    const double gap = major_ticks_->GetMode() == mtmOverride ? 1.0 : GetLabelExtent() + 2.0;
    const int length = GetPixelLength();
    const double range = GetRange(log);
    // The gap, length and range are captured by value, so the rule does not depend on this call's
    // locals.
    w.CustomStepRule = [=](double s) { return CustomMajorStep(s, gap, length, range); };
  }
  // The painter closure captures by reference and the placement closure points at a local struct,
  // so both are valid only during the walk call that follows.
  w.Paint = [&](const TTrelTick& t) { painter(canvas, t); };
  ::WalkTicks(w);
}

// With auto size off, both dimensions take the fixed size.
void TTrelDisplayAxis::CalcSize(int& width, int& height) {
  if (!view_size_->GetAutoSize()) {
    width = height = static_cast<int>(view_size_->GetSize());
    return;
  }
  TCanvas* canvas = MeasureCanvas();
  const int textHeight = canvas->TextHeight("Xg");
  const bool vertical = chart_->IsVertical();
  int labelExtra = 0;
  // The title's height in its own font, plus 4, is added to both dimensions when the title is
  // shown. The axis font is then put back for the label measurements.
  if (axis_label_->GetVisible()) {
    canvas->SetFont(axis_label_->GetFont());
    labelExtra = canvas->TextHeight(GetTitle()) + 4;
    canvas->SetFont(font_);
  }
  // The Y strip's width comes from the wider range-end label plus 16 pixels. strip_size_ keeps the
  // dimension across the axis, less one, and the track line in Paint uses it.
  if (IsYAxis()) {
    width = std::max(canvas->TextWidth(FormatLabel(RangeMax())),
                     canvas->TextWidth(FormatLabel(RangeMin()))) +
            16 + labelExtra;
    height = textHeight + 16 + labelExtra;
    strip_size_ = (vertical ? height : width) - 1;
  } else {
    step_ = 16.0;  // the automatic step before measuring
    height = textHeight + 16 + labelExtra;
    // The X strip measures label ends, which are in tick units, rather than range ends.
    width = std::max(canvas->TextWidth(FormatLabel(LabelMax())),
                     canvas->TextWidth(FormatLabel(LabelMin()))) +
            16 + labelExtra;
    strip_size_ = (vertical ? width : height) - 1;
  }
}

void TTrelDisplayAxis::PaintTicks(const TTrelPaintContext& context, bool withLine) {
  TCanvas* canvas = context.Canvas;
  TTrelScopeDataView* view = chart_->GetDataView();
  // Ticks and labels share the axis colour and a 1-pixel pen. A clear brush keeps the label text
  // from painting a background box.
  canvas->Pen()->SetColor(color_);
  canvas->Pen()->SetWidth(1);
  canvas->SetFont(font_);
  canvas->Brush()->SetStyle(bsClear);
  const bool left = PaintedOnLeft();
  if (withLine) {
    if (left) {
      canvas->MoveTo(Right - 5, view->Top);
      canvas->LineTo(Right - 5, view->Bottom);
    } else {
      canvas->MoveTo(view->Left, Top + 5);
      canvas->LineTo(view->Right, Top + 5);
    }
  }
  // The Y axis maps its range ends through the chart's Y mapping. The X axis maps its label ends,
  // because its tick values are in label units.
  const TTrelAxisMapping mapping = IsYAxis() ? chart_->YValueToPixelParams(RangeMax(), RangeMin())
                                             : GetMapping(LabelMax(), LabelMin());
  WalkTicks(canvas, mapping, [&](TCanvas* c, const TTrelTick& t) {
    if (left) {
      // Beside the view, major ticks run from Right-11 and minor ticks from Right-9, both to the
      // line at Right-5. Labels end 14 pixels left of Right and are centred vertically on the
      // tick.
      if (!t.IsMinor) {
        const std::string text = FormatLabel(t.Value);
        c->TextOut(Right - c->TextWidth(text) - 14, t.Pixel - t.HalfLabelExtent, text);
        c->MoveTo(Right - 11, t.Pixel);
      } else {
        c->MoveTo(Right - 9, t.Pixel);
      }
      c->LineTo(Right - 5, t.Pixel);
    } else {
      // Along the view, major ticks drop 7 pixels and minor ticks 5 from the line. Labels are
      // centred on the tick, starting at Top+14.
      if (!t.IsMinor) {
        const std::string text = FormatLabel(t.Value);
        c->TextOut(t.Pixel - c->TextWidth(text) / 2, Top + 14, text);
        c->MoveTo(t.Pixel, Top + 5);
        c->LineTo(t.Pixel, Top + 12);
      } else {
        c->MoveTo(t.Pixel, Top + 5);
        c->LineTo(t.Pixel, Top + 10);
      }
    }
  });
  // Puts back the solid brush that later painting expects.
  canvas->Brush()->SetStyle(bsSolid);
}

void TTrelDisplayAxis::Paint(const TTrelPaintContext& context) {
  TCanvas* canvas = context.Canvas;
  TTrelScopeDataView* view = chart_->GetDataView();
  // The track line is drawn only at run time, never into a picture, while the mouse is over the
  // chart and inside the data view. It is painted before the ticks, so the ticks are drawn over
  // it.
  const bool left = PaintedOnLeft();
  // Track cursor.
  if (track_cursor_ && !chart_->IsDesigning() && !context.Picture && mouse_over_chart_ &&
      view->Rect().Contains(last_mouse_)) {
    // The line spans the strip across the axis at the mouse's coordinate along it. It stops 4
    // pixels short of the right edge, or starts 5 below the top.
    canvas->Pen()->SetColor(track_color_);
    if (left) {
      canvas->MoveTo(Right - strip_size_, last_mouse_.Y);
      canvas->LineTo(Right - 4, last_mouse_.Y);
    } else {
      canvas->MoveTo(last_mouse_.X, Top + 5);
      canvas->LineTo(last_mouse_.X, Top + strip_size_);
    }
  }
  PaintTicks(context, true);
  if (axis_label_->GetVisible()) {
    const std::string title = GetTitle();
    canvas->SetFont(axis_label_->GetFont());
    canvas->Brush()->SetStyle(bsClear);
    if (left) {
      // An escapement of 900 tenths of a degree turns the title to read bottom-up. Its start is
      // moved down by half its width so that it is centred on the strip's height.
      canvas->Font()->SetEscapement(900);
      const int width = canvas->TextWidth(title);
      // Escapement goes back to 0 straight after, so later text on the shared canvas is not
      // rotated.
      canvas->TextOut(Left + 2, Top + (Bottom - Top + width) / 2, title);
      canvas->Font()->SetEscapement(0);
    } else {
      canvas->SetFont(font_);
      // The label height in the axis font places the title just below the tick labels: Top+14,
      // plus that height, plus 2. It is centred on the chart's draw width.
      const int axisTextHeight = canvas->TextHeight("Xg");
      canvas->SetFont(axis_label_->GetFont());
      canvas->TextOut(chart_->GetDrawWidth() / 2 - canvas->TextWidth(title) / 2,
                      Top + 14 + axisTextHeight + 2, title);
    }
    canvas->Brush()->SetStyle(bsSolid);
  }
  // The tool bar is never painted into a picture. With auto-hide on, it appears only while the
  // mouse is inside or while designing.
  if (tool_bar_->GetVisible() && !context.Picture &&
      (!tool_bar_->GetAutoHide() || MouseInside() || chart_->IsDesigning()))
    tool_bar_->Paint(canvas);
}

// Skipped strips paint nothing.
void TTrelDisplayAxis::PaintSkipped(const TTrelPaintContext& context) {
  (void)context;
}

void TTrelDisplayAxis::MouseMove(TShiftState shift, int x, int y) {
  // The inherited handler runs first; only then is the mouse marked as over the chart.
  inherited::MouseMove(shift, x, y);
  mouse_over_chart_ = true;
  TTrelScopeDataView* view = chart_->GetDataView();
  const TRect r = view->Rect();
  const bool alongY = RunsVertically();
  // The test compares the previous and new mouse positions against the data view.
  const bool wasIn = r.Contains(last_mouse_);
  const bool isIn = r.Contains({x, y});
  const bool same = alongY ? y == last_mouse_.Y : x == last_mouse_.X;
  // When the coordinate along the axis has not changed, the track line stays put and needs
  // repainting only when the mouse crosses the view's edge. Otherwise it is repainted while
  // tracking is on and either position is inside.
  if (same) {
    if (wasIn != isIn)
      Invalidate();
  } else if (GetVisible() && track_cursor_ && (wasIn || isIn)) {
    Invalidate();
  }
  // last_mouse_ is updated after the comparison, because the comparison needs the old value.
  last_mouse_ = {x, y};
  // The tool bar area is repainted while the mouse is over it, or while a button is still
  // highlighted, so the highlight can clear once the mouse leaves.
  if (tool_bar_->GetVisible()) {
    const TRect bounds = tool_bar_->GetBounds();
    if (bounds.Contains({x, y}) || tool_bar_->IsButtonHighlighted())
      display_->InvalidateRect(bounds);
  }
  // Dragging pans only while the chart is zoomed; an unzoomed drag has no effect.
  if (dragging_ && chart_->IsZoomed())
    DragTo(x, y);
}

// Only a left press inside the strip counts. The tool bar gets the first chance to take it.
void TTrelDisplayAxis::MouseDown(TMouseButton button, TShiftState, bool inRect, int x, int y) {
  if (button != mbLeft || !inRect)
    return;
  if (tool_bar_->GetVisible() && tool_bar_->MouseDown(x, y))
    return;
  // The start point and range ends are recorded, so DragTo offsets from the drag's start rather
  // than adding up moves.
  dragging_ = true;
  drag_start_ = {x, y};
  drag_min_ = RangeMin();
  drag_max_ = RangeMax();
}

// Any left release ends the drag, wherever it happens, and lets go of the tool bar buttons.
void TTrelDisplayAxis::MouseUp(TMouseButton button, TShiftState, bool, int, int) {
  if (button != mbLeft)
    return;
  dragging_ = false;
  tool_bar_->ReleaseButtons();
}

void TTrelDisplayAxis::MouseEnterView() {
  // Entering or leaving the view repaints only an auto-hiding tool bar, so it can show or hide.
  if (tool_bar_->GetVisible() && tool_bar_->GetAutoHide())
    Invalidate();
}

void TTrelDisplayAxis::MouseLeaveView() {
  MouseEnterView();
}

void TTrelDisplayAxis::MouseEnter() {
  mouse_over_chart_ = true;
  Invalidate();
}

void TTrelDisplayAxis::MouseLeave() {
  inherited::MouseLeave();
  mouse_over_chart_ = false;
  Invalidate();
}

// The X axis also repaints the Y axis strip. The qualified call skips the Y axis's own override.
void TTrelDisplayAxis::Invalidate() {
  inherited::Invalidate();
  if (!IsYAxis())
    chart_->GetYAxis()->TTrelDisplayView::Invalidate();
}

// ---------------------------------------------------------------------------
// Y axis

TTrelScopeYAxis::TTrelScopeYAxis(TTrelDataChart* chart)
    : TTrelDisplayAxis(chart), auto_scaling_(Create<TTrelScopeAutoScaling>()) {
  // The Y axis starts with a default title text, which the X axis does not set.
  axis_label_->SetText("Y Axis");
  auto_scaling_->OnChange = TNotifyEvent(this, &TTrelScopeYAxis::PartChanged);
  auto_scaling_->OnHistoryChanged = TNotifyEvent(this, &TTrelScopeYAxis::HistoryChanged);
}

TTrelScopeYAxis::~TTrelScopeYAxis() {
  FreeAndNil(auto_scaling_);
}

void TTrelScopeYAxis::DefineProperties(TFiler* filer) {
  // MinMax is both read and written, while AutoScale is only ever read, into the auto-scaling
  // object's enabled flag.
  filer->DefineProperty("MinMax", TMethod<void(TReader*)>(this, &TTrelScopeYAxis::ReadMinMax),
                        TMethod<void(TWriter*)>(this, &TTrelScopeYAxis::WriteMinMax), true);
  filer->DefineProperty("AutoScale", TMethod<void(TReader*)>(this, &TTrelScopeYAxis::ReadAutoScale),
                        {}, false);
}

// Reads min then max, the same order WriteMinMax writes them. The cache is cleared because Compute
// returns these fields directly when auto scaling is off.
void TTrelScopeYAxis::ReadMinMax(TReader* reader) {
  reader->ReadListBegin();
  min_ = reader->ReadFloat();
  max_ = reader->ReadFloat();
  reader->ReadListEnd();
  ClearCache();
}

void TTrelScopeYAxis::WriteMinMax(TWriter* writer) {
  writer->WriteListBegin();
  writer->WriteFloat(min_);
  writer->WriteFloat(max_);
  writer->WriteListEnd();
}

void TTrelScopeYAxis::ReadAutoScale(TReader* reader) {
  auto_scaling_->SetEnabled(reader->ReadBoolean());
}

int TTrelScopeYAxis::GetAlignment() {
  return chart_->IsVertical() ? 2 : 3;
}

int TTrelScopeYAxis::GetStartMargin() {
  // Half the label height plus 4, so a label centred on the end tick is not clipped.
  return MeasureCanvas()->TextHeight("Xg") / 2 + 4;
}

bool TTrelScopeYAxis::RunsVertically() {
  return !chart_->IsVertical();
}

// In a vertical chart the Y axis runs across the view's width; otherwise it runs along its height.
int TTrelScopeYAxis::GetPixelLength() {
  TTrelScopeDataView* view = chart_->GetDataView();
  return chart_->IsVertical() ? view->GetWidth() : view->GetHeight();
}

// Shared by SetMin and SetMax; assigning an equal value does nothing at all.
void TTrelScopeYAxis::StoreBound(double& bound, double v) {
  if (v == bound)
    return;
  bound = v;
  InvalidateStep();
  RedrawChart();
  ClearCache();
}

void TTrelScopeYAxis::SetMin(double v) {
  StoreBound(min_, v);
}

void TTrelScopeYAxis::SetMax(double v) {
  StoreBound(max_, v);
}

// Only the step is invalidated here, not the value cache.
void TTrelScopeYAxis::SetLogarithmic(bool v) {
  if (v == logarithmic_)
    return;
  logarithmic_ = v;
  InvalidateStep();
  RedrawChart();
}

void TTrelScopeYAxis::DragTo(int x, int y) {
  TTrelScopeDataView* view = chart_->GetDataView();
  const bool vertical = chart_->IsVertical();
  // A zero-length view would make the pixel-to-value scale undefined, so nothing moves.
  const double length = vertical ? view->GetWidth() : view->GetHeight();
  if (length == 0.0)
    return;
  // The displacement is the start minus the current position, and reversal flips its sign. For
  // example, a label span of 10 over 200 pixels with a 20-pixel move gives a delta of 1, and the
  // window shifts to the start range minus 1. Unlike the X axis, the Y drag is not clamped to the
  // data.
  double d = vertical ? drag_start_.X - x : drag_start_.Y - y;
  if (GetReversed())
    d = -d;
  const double delta = (LabelMax() - LabelMin()) * d / length;
  if (!std::isfinite(delta))
    return;
  zoom_min_ = drag_min_ - delta;
  zoom_max_ = drag_max_ - delta;
  ClearCache();
  chart_->DoZoomChanged(zoZoom);
}

void TTrelScopeYAxis::MouseWheelDown(TShiftState, TPoint point) {
  // Wheel down widens the Y window by 1.1 about the point and wheel up narrows it by 0.9; the X
  // factor stays 1.
  chart_->ZoomAtPoint(point, 1.0, 1.1);
}

void TTrelScopeYAxis::MouseWheelUp(TShiftState, TPoint point) {
  chart_->ZoomAtPoint(point, 1.0, 0.9);
}

// True when any visible channel has more than minSamples displayed Y values; always false when the
// chart is not a TTrelScope.
bool TTrelScopeYAxis::HasScalingChannel(int minSamples) {
  auto* scope = dynamic_cast<TTrelScope*>(chart_);
  if (scope == nullptr)
    return false;
  TTrelScopeChannels* channels = scope->GetChannels();
  for (int i = 0; i < channels->Count(); ++i) {
    TTrelScopeChannel* c = channels->GetItem(i);
    if (c->GetVisible() && c->DisplayedY()->GetCount() > minSamples)
      return true;
  }
  return false;
}

namespace {

// The extent of the visible channels with more than one sample over the
// sample window; false when there is none.
bool ChannelExtent(TTrelScope* scope, double& lo, double& hi) {
  // The window's first and last samples come from the X axis, so the Y extent follows X zooming.
  TTrelScopeChannels* channels = scope->GetChannels();
  const int first = scope->GetXAxis()->GetFirstSample();
  const int last = scope->GetXAxis()->GetLastSample();
  bool any = false;
  for (int i = 0; i < channels->Count(); ++i) {
    TTrelScopeChannel* c = channels->GetItem(i);
    ITrelRealBuffer* y = c->DisplayedY();
    if (!c->GetVisible() || y->GetCount() <= 1)
      continue;
    const double cl = y->ValidRangeMin(first, last);
    const double ch = y->ValidRangeMax(first, last);
    // The first qualifying channel seeds lo and hi and the rest only widen them. When none
    // qualifies, lo and hi are left as the caller set them.
    if (!any) {
      lo = cl;
      hi = ch;
      any = true;
    } else {
      lo = std::min(lo, cl);
      hi = std::max(hi, ch);
    }
  }
  return any;
}

}  // namespace

void TTrelScopeYAxis::GetDataExtent(double& dataMin, double& dataMax) {
  // One pass over the channels serves both ends. Without a channel to
  // measure, each end takes its stored value and the other end 0.0.
  double lo = 0.0, hi = 0.0;
  auto* scope = dynamic_cast<TTrelScope*>(chart_);
  const bool measured = scope != nullptr && ChannelExtent(scope, lo, hi);
  // When measured, both ends come from the channels. When not, dataMin tests min_ against 0.0 and
  // dataMax tests 0.0 against max_.
  const double minLo = measured ? lo : min_, minHi = measured ? hi : 0.0;
  const double maxLo = measured ? lo : 0.0, maxHi = measured ? hi : max_;
  // Equal ends are pushed apart by 0.5, so a measured 3..3 gives 2.5..3.5. An unmeasured min_ of 0
  // gives -0.5, while min_ 2 stays 2. A non-finite input gives -0.5 or 0.5.
  if (!std::isfinite(minLo) || !std::isfinite(minHi))
    dataMin = -0.5;
  else
    dataMin = minLo == minHi ? minLo - 0.5 : minLo;
  if (!std::isfinite(maxLo) || !std::isfinite(maxHi))
    dataMax = 0.5;
  else
    dataMax = maxLo == maxHi ? maxHi + 0.5 : maxHi;
}

// Runs the full extent pass and keeps only the minimum; GetDataMax does the same for the maximum.
double TTrelScopeYAxis::GetDataMin() {
  double dataMin = 0.0, dataMax = 0.0;
  GetDataExtent(dataMin, dataMax);
  return dataMin;
}

double TTrelScopeYAxis::GetDataMax() {
  double dataMin = 0.0, dataMax = 0.0;
  GetDataExtent(dataMin, dataMax);
  return dataMax;
}

// The history is a ring of GetMaxHistory slots in the Minima and Maxima buffers. position_ wraps
// to 0 at the end, and filled_ counts up to the size. For example, four pushes into three slots
// write slots 0, 1, 2 and 0, leaving position_=1 and filled_=3.
void TTrelScopeYAxis::PushAutoScaleHistory() {
  const std::uint32_t size = auto_scaling_->GetMaxHistory();
  // Nothing is stored without history slots, or without a visible channel holding at least one
  // sample.
  if (size == 0 || !HasScalingChannel(0))
    return;
  if (position_ >= static_cast<int>(size))
    position_ = 0;
  // The current extent is written straight into both buffers at the same slot.
  GetDataExtent(auto_scaling_->Minima()->GetWriteData()[position_],
                auto_scaling_->Maxima()->GetWriteData()[position_]);
  ++position_;
  if (filled_ < static_cast<int>(size))
    ++filled_;
}

// The previous ends are reset too, so the threshold check starts afresh.
void TTrelScopeYAxis::ResetHistory() {
  position_ = 0;
  filled_ = 0;
  previous_min_ = 0.0;
  previous_max_ = 0.0;
}

double TTrelScopeYAxis::ScaledMin() {
  const double dataMin = DataMin();
  const double dataMax = DataMax();
  double v = dataMin;
  // Auto scaling needs a visible channel with more than one sample; otherwise the plain data
  // minimum is used.
  if (auto_scaling_->GetEnabled() && HasScalingChannel(1)) {
    // The lowest minimum among the filled history slots replaces the current one, so the bottom
    // holds at the lowest recent value.
    if (auto_scaling_->GetMaxHistory() > 0 && filled_ > 0)
      v = auto_scaling_->Minima()->ValidRangeMin(0, filled_);
    const double space = auto_scaling_->GetSpaceBelow()->GetSpace();
    if (space > 0) {
      // The space is a percentage of half the span. For example, v=0, dataMax=100 and space 10
      // give 0 - 10*100/2/100 = -5.
      v = v - space * (dataMax - v) / 2.0 / 100.0;
      if (!std::isfinite(v))
        v = 0.0;
    }
    const double threshold = auto_scaling_->GetSpaceBelow()->GetThreshold();
    // A rise smaller than threshold percent of half the span keeps the previous minimum. For
    // example, previous -5, new -4, threshold 10 and dataMax 100 give -5 + 10*104/200 = 0.2 > -4,
    // so -5 is kept. A fall is followed at once.
    if (threshold > 0 && previous_min_ < v &&
        previous_min_ + threshold * (dataMax - v) / 2.0 / 100.0 > v)
      v = previous_min_;
  }
  // Every call records its result, so the next call's threshold test compares against it.
  previous_min_ = v;
  return v;
}

double TTrelScopeYAxis::ScaledMax() {
  const double dataMin = DataMin();
  const double dataMax = DataMax();
  double v = dataMax;
  if (auto_scaling_->GetEnabled() && HasScalingChannel(1)) {
    if (auto_scaling_->GetMaxHistory() > 0 && filled_ > 0)
      v = auto_scaling_->Maxima()->ValidRangeMax(0, filled_);
    const double space = auto_scaling_->GetSpaceAbove()->GetSpace();
    if (space > 0) {
      v = v + space * (v - dataMin) / 2.0 / 100.0;
      if (!std::isfinite(v))
        v = 0.0;
    }
    const double threshold = auto_scaling_->GetSpaceAbove()->GetThreshold();
    // Mirrors ScaledMin: only a drop in the top smaller than the threshold share is held back,
    // while a rise is followed at once.
    if (threshold > 0 && v < previous_max_ &&
        previous_max_ - threshold * (v - dataMin) / 2.0 / 100.0 < v)
      v = previous_max_;
  }
  previous_max_ = v;
  return v;
}

double TTrelScopeYAxis::Compute(TTrelAxisQuantity q) {
  switch (q) {
    // Data, tick and trace ends are all the same on the Y axis. Since tick and data ends match,
    // ComputeLabel returns the range ends unchanged, except when the data span is zero.
    case TTrelAxisQuantity::DataMin:
    case TTrelAxisQuantity::TickMin:
    case TTrelAxisQuantity::TraceMin:
      return auto_scaling_->GetEnabled() ? GetDataMin() : min_;
    case TTrelAxisQuantity::DataMax:
    case TTrelAxisQuantity::TickMax:
    case TTrelAxisQuantity::TraceMax:
      return auto_scaling_->GetEnabled() ? GetDataMax() : max_;
    // A zoomed chart uses the zoom window as it stands. Otherwise the ends come from auto scaling,
    // which also updates previous_min_ and previous_max_.
    case TTrelAxisQuantity::RangeMin:
      return chart_->IsZoomed() ? zoom_min_ : ScaledMin();
    case TTrelAxisQuantity::RangeMax:
      return chart_->IsZoomed() ? zoom_max_ : ScaledMax();
    case TTrelAxisQuantity::LabelMin:
      return ComputeLabel(false);
    case TTrelAxisQuantity::LabelMax:
      return ComputeLabel(true);
    case TTrelAxisQuantity::Count:
      break;
  }
  return 0.0;
}

// ---------------------------------------------------------------------------
// X axis

TTrelScopeXAxis::TTrelScopeXAxis(TTrelDataChart* chart)
    : TTrelDisplayAxis(chart),
      min_(Create<TTrelScopeAxisValue>()),
      max_(Create<TTrelMaxScopeAxisValue>()),
      max_sample_(Create<TTrelScopeMaxSample>()),
      unit_scale_(Create<TTrelScopeXAxisUnitScale>()) {
  // The default end of 1024 is set on both the value and its tick before the handlers are
  // attached, so construction fires no change.
  max_->SetValue(1024.0);
  max_->GetTick()->SetValue(1024.0);
  min_->OnChange = TNotifyEvent(this, &TTrelScopeXAxis::ValueChanged);
  max_->OnChange = TNotifyEvent(this, &TTrelScopeXAxis::ValueChanged);
  max_sample_->OnChange = TNotifyEvent(this, &TTrelScopeXAxis::MaxSampleChanged);
  unit_scale_->OnChange = TNotifyEvent(this, &TTrelScopeXAxis::UnitScaleChanged);
}

TTrelScopeXAxis::~TTrelScopeXAxis() {
  FreeAndNil(min_);
  FreeAndNil(max_);
  FreeAndNil(max_sample_);
  FreeAndNil(unit_scale_);
}

// A change in either value invalidates the step, redraws and clears the cache.
void TTrelScopeXAxis::ValueChanged(TObject*) {
  InvalidateStep();
  RedrawChart();
  ClearCache();
}

// A unit change alters the title and the cached values but not the step.
void TTrelScopeXAxis::UnitScaleChanged(TObject*) {
  RedrawChart();
  ClearCache();
}

void TTrelScopeXAxis::DefineProperties(TFiler* filer) {
  // All three properties are only read, never written, by this axis.
  filer->DefineProperty("MinMax", TMethod<void(TReader*)>(this, &TTrelScopeXAxis::ReadMinMax), {},
                        false);
  filer->DefineProperty(
      "MinMaxScale", TMethod<void(TReader*)>(this, &TTrelScopeXAxis::ReadMinMaxScale), {}, false);
  filer->DefineProperty("AutoScale", TMethod<void(TReader*)>(this, &TTrelScopeXAxis::ReadAutoScale),
                        {}, false);
}

// MinMax fills the tick values, while MinMaxScale below fills the axis values themselves.
void TTrelScopeXAxis::ReadMinMax(TReader* reader) {
  reader->ReadListBegin();
  min_->GetTick()->SetValue(reader->ReadFloat());
  max_->GetTick()->SetValue(reader->ReadFloat());
  reader->ReadListEnd();
}

void TTrelScopeXAxis::ReadMinMaxScale(TReader* reader) {
  reader->ReadListBegin();
  min_->SetValue(reader->ReadFloat());
  max_->SetValue(reader->ReadFloat());
  reader->ReadListEnd();
}

void TTrelScopeXAxis::ReadAutoScale(TReader* reader) {
  const bool v = reader->ReadBoolean();
  min_->SetAutoScale(v);
  max_->SetAutoScale(v);
}

int TTrelScopeXAxis::GetAlignment() {
  return chart_->IsVertical() ? 3 : 2;
}

int TTrelScopeXAxis::GetStartMargin() {
  // Each end gets half its own label width plus 4, so labels centred on the end ticks fit.
  return MeasureCanvas()->TextWidth(FormatLabel(LabelMin())) / 2 + 4;
}

int TTrelScopeXAxis::GetEndMargin() {
  return MeasureCanvas()->TextWidth(FormatLabel(LabelMax())) / 2 + 4;
}

bool TTrelScopeXAxis::RunsVertically() {
  return chart_->IsVertical();
}

int TTrelScopeXAxis::GetPixelLength() {
  TTrelScopeDataView* view = chart_->GetDataView();
  return chart_->IsVertical() ? view->GetHeight() : view->GetWidth();
}

double TTrelScopeXAxis::GetMajorStep() {
  // Clearing the flag makes the inherited cache test fail, so the X step is worked out every time.
  step_valid_ = false;  // computed on every call
  return inherited::GetMajorStep();
}

void TTrelScopeXAxis::SetTicksMode(TTrelDisplayAxisTicksMode v) {
  if (v == ticks_mode_)
    return;
  ticks_mode_ = v;
  InvalidateStep();
  RedrawChart();
}

TTrelScopeXAxis::TShows TTrelScopeXAxis::Shows() {
  auto* scope = dynamic_cast<TTrelScope*>(chart_);
  // Explicit modes map directly. Auto mode shows frequency if any spectrum channel exists, else
  // intensity if any intensity channel exists, else samples. Manual, buffer-sample and unknown
  // modes fall to samples, and so does auto on a chart that is not a TTrelScope.
  switch (ticks_mode_) {
    case atmTime:
      return TShows::Time;
    case atmFrequency:
      return TShows::Frequency;
    case atmIntensity:
      return TShows::Intensity;
    case atmAuto:
      if (scope != nullptr && scope->HasSpectrumChannel())
        return TShows::Frequency;
      if (scope != nullptr && scope->HasIntensityChannel())
        return TShows::Intensity;
      return TShows::Samples;
    default:
      return TShows::Samples;
  }
}

// The max value is used when it lies above the min. Otherwise the result is the last sample index
// counted from the min, so 1024 samples from 0 give 1023.
double TTrelScopeXAxis::MaxValueRule(double dataMin) {
  (void)dataMin;
  if (max_->GetValue() > min_->GetValue())
    return max_->GetValue();
  return sample_count_ + min_->GetValue() - 1.0;
}

double TTrelScopeXAxis::Compute(TTrelAxisQuantity q) {
  const TShows shows = Shows();
  const bool manual = ticks_mode_ == atmManual;
  switch (q) {
    // A manual min wins. Otherwise time and frequency modes take the chart's start, and sample
    // mode falls back to the min value when there are fewer than 2 samples.
    case TTrelAxisQuantity::DataMin:
      if (!min_->GetAutoScale())
        return min_->GetValue();
      if (shows == TShows::Time)
        return chart_->GetTimeStart();
      if (shows == TShows::Frequency)
        return chart_->GetFrequencyStart();
      if (sample_count_ < 2)
        return min_->GetValue();
      return chart_->GetSampleStart();
    case TTrelAxisQuantity::DataMax:
      // A manual max is either absolute (mamValue) or a length added to DataMin. For example, a
      // min of 100 with a max value of 50 in length mode gives 150.
      if (!max_->GetAutoScale())
        return max_->GetMode() == mamValue ? max_->GetValue() : DataMin() + max_->GetValue();
      if (shows == TShows::Time)
        return chart_->GetTimeEnd();
      if (shows == TShows::Frequency)
        return chart_->GetFrequencyEnd();
      if (sample_count_ > 1)
        return chart_->GetSampleEnd();
      return MaxValueRule(DataMin());
    // The zoom window may only narrow the view: zoom_min_ is used only when above DataMin, and
    // zoom_max_ only when below DataMax.
    case TTrelAxisQuantity::RangeMin: {
      const double v = DataMin();
      return chart_->IsZoomed() && zoom_min_ > v ? zoom_min_ : v;
    }
    case TTrelAxisQuantity::RangeMax: {
      const double v = DataMax();
      return chart_->IsZoomed() && zoom_max_ < v ? zoom_max_ : v;
    }
    // The manual ticks mode, or a tick value with auto scale off, wins. Otherwise ticks follow the
    // data ends, or the plain axis values when those are manual.
    case TTrelAxisQuantity::TickMin:
      if (manual || !min_->GetTick()->GetAutoScale())
        return min_->GetTick()->GetValue();
      return min_->GetAutoScale() ? DataMin() : min_->GetValue();
    case TTrelAxisQuantity::TickMax:
      if (manual || !max_->GetTick()->GetAutoScale())
        return max_->GetTick()->GetValue();
      if (max_->GetAutoScale())
        return DataMax();
      return max_->GetMode() == mamValue ? max_->GetValue() : TickMin() + max_->GetValue();
    // Trace ends follow the same tick override, and otherwise repeat the data-end rules without
    // the min value's own auto-scale check.
    case TTrelAxisQuantity::TraceMin:
      if (manual || !min_->GetTick()->GetAutoScale())
        return min_->GetTick()->GetValue();
      if (shows == TShows::Time)
        return chart_->GetTimeStart();
      if (shows == TShows::Frequency)
        return chart_->GetFrequencyStart();
      if (sample_count_ < 2)
        return min_->GetValue();
      return chart_->GetSampleStart();
    case TTrelAxisQuantity::TraceMax:
      if (manual || !max_->GetTick()->GetAutoScale())
        return max_->GetTick()->GetValue();
      if (shows == TShows::Time)
        return chart_->GetTimeEnd();
      if (shows == TShows::Frequency)
        return chart_->GetFrequencyEnd();
      // With fewer than 2 samples, the end follows MaxValueRule when auto-scaled, and otherwise
      // the max value, absolute or added to DataMin.
      if (sample_count_ < 2)
        return max_->GetAutoScale() ? MaxValueRule(DataMin())
                                    : (max_->GetMode() == mamValue ? max_->GetValue()
                                                                   : DataMin() + max_->GetValue());
      return chart_->GetSampleEnd();
    case TTrelAxisQuantity::LabelMin:
      return ComputeLabel(false);
    case TTrelAxisQuantity::LabelMax:
      return ComputeLabel(true);
    case TTrelAxisQuantity::Count:
      break;
  }
  return 0.0;
}

void TTrelScopeXAxis::ClearCache() {
  // A moving tick origin drags a zoomed window along.
  const std::optional<double> oldTickMin = cache_[static_cast<int>(TTrelAxisQuantity::TickMin)];
  inherited::ClearCache();
  // The chart's range caches are reset before the Y axis clears its own, since the Y extent is
  // measured over this axis's window.
  chart_->ResetDataCachesOfRanges();
  // The Y axis's auto-scaled extent is taken over this axis's sample
  // window: it is computed anew too.
  if (TTrelScopeYAxis* y = chart_->GetYAxis())
    y->ClearCache();
  if (oldTickMin) {
    const double now = TickMin();
    // Only a real, finite change shifts the window. For example, a tick min moving from 0 to 10
    // moves a 20..30 window to 30..40.
    if (now != *oldTickMin && std::isfinite(now - *oldTickMin))
      TickMinShifted(now - *oldTickMin);
  }
}

void TTrelScopeXAxis::TickMinShifted(double delta) {
  zoom_min_ += delta;
  zoom_max_ += delta;
}

void TTrelScopeXAxis::ZoomByFactor(double factor) {
  // The window is in RangeMin..RangeMax units; LabelMin..LabelMax are tick
  // units, which differ when the axis labels with its own tick values.
  double lo = RangeMin(), hi = RangeMax();
  ScaleAboutMiddle(lo, hi, factor);
  SetZoomWindowDirect(lo, hi);
}

void TTrelScopeXAxis::DragTo(int x, int y) {
  TTrelScopeDataView* view = chart_->GetDataView();
  const bool vertical = chart_->IsVertical();
  const double length = vertical ? view->GetHeight() : view->GetWidth();
  if (length == 0.0)
    return;
  // The displacement is the current position minus the start, scaled by the range span per pixel.
  // For example, a drag range of 100..200 over 500 pixels with a 50-pixel move gives a delta of
  // 10, so the window becomes 90..190.
  const double moved = vertical ? y - drag_start_.Y : x - drag_start_.X;
  double delta = (drag_max_ - drag_min_) * moved / length;
  if (!std::isfinite(delta))
    return;
  // Never past the data's ends.
  if (drag_min_ - delta < DataMin())
    delta = drag_min_ - DataMin();
  if (drag_max_ - delta > DataMax())
    delta = drag_max_ - DataMax();
  zoom_min_ = drag_min_ - delta;
  zoom_max_ = drag_max_ - delta;
  // The window is committed, the cache is cleared and the chart is told of the zoom change.
  ClearCache();
  chart_->DoZoomChanged(zoZoom);
}

void TTrelScopeXAxis::MouseWheelDown(TShiftState, TPoint point) {
  // Wheel down widens the X window by 1.1 about the point and wheel up narrows it by 0.9; the Y
  // factor stays 1.
  chart_->ZoomAtPoint(point, 1.1, 1.0);
}

void TTrelScopeXAxis::MouseWheelUp(TShiftState, TPoint point) {
  chart_->ZoomAtPoint(point, 0.9, 1.0);
}

// While zoomed, the index is zoom_min_ over the data span times the sample count: 1000 samples, a
// span of 10 and a zoom_min_ of 2.5 give 250. Unzoomed, an auto-scaled min starts at 0, and a
// manual min is clamped into the range ends before scaling. A zero span gives 0.
int TTrelScopeXAxis::GetFirstSample() {
  const double count = sample_count_;
  if (chart_->IsZoomed()) {
    const double range = DataMax() - DataMin();
    return range == 0.0 ? 0 : RoundSaturated(count * zoom_min_ / range);
  }
  if (min_->GetAutoScale())
    return 0;
  const double lo = RangeMin(), hi = RangeMax();
  const double m = std::clamp(min_->GetValue(), std::min(lo, hi), std::max(lo, hi));
  return hi == lo ? 0 : RoundSaturated(count * m / (hi - lo));
}

// Same scheme as GetFirstSample, except that an auto-scaled max ends at sample_count_.
int TTrelScopeXAxis::GetLastSample() {
  const double count = sample_count_;
  if (chart_->IsZoomed()) {
    const double range = DataMax() - DataMin();
    return range == 0.0 ? 0 : RoundSaturated(count * zoom_max_ / range);
  }
  if (max_->GetAutoScale())
    return sample_count_;
  const double lo = RangeMin(), hi = RangeMax();
  const double m = std::clamp(max_->GetValue(), std::min(lo, hi), std::max(lo, hi));
  return hi == lo ? 0 : RoundSaturated(count * m / (hi - lo));
}

void TTrelScopeXAxis::SetSampleCount(int count) {
  // With autosize on, the incoming count is used, or 1024 when it is zero, and the step and value
  // caches are refreshed as well.
  if (max_sample_->GetAutosize()) {
    const int next = count == 0 ? 1024 : count;
    if (next != sample_count_) {
      sample_count_ = next;
      InvalidateStep();
      ClearCache();
      RedrawChart();
      chart_->ResetTimeRangeCache();
    }
  } else {
    // The unsigned MaxSample value is capped at the largest int before the cast, so large values
    // cannot turn negative. In this branch only the time range cache is reset.
    const int next = static_cast<int>(std::min<std::uint32_t>(max_sample_->GetValue(), 0x7FFFFFFF));
    if (next != sample_count_) {
      sample_count_ = next;
      chart_->ResetTimeRangeCache();
    }
  }
}

// Converts a sample count to axis units by the ratio of the data span to the chart's sample span.
// For example, a sample span of 1000 with data 0..0.1 turns 500 samples into 0.05. A zero span or
// a non-finite result gives 0.
double TTrelScopeXAxis::SamplesToAxis(double samples) {
  const double span = chart_->GetSampleEnd() - chart_->GetSampleStart();
  if (span == 0.0)
    return 0.0;
  const double v = samples * (DataMax() - DataMin()) / span;
  return std::isfinite(v) ? v : 0.0;
}

// The reverse conversion scales by sample_count_ rather than by the chart's sample span; a zero
// range or a non-finite result gives 0.
double TTrelScopeXAxis::AxisToSamples(double value) {
  const double range = DataMax() - DataMin();
  if (range == 0.0)
    return 0.0;
  const double v = sample_count_ * value / range;
  return std::isfinite(v) ? v : 0.0;
}

std::string TTrelScopeXAxis::GetTitle() {
  // A non-empty label text always wins. Manual mode, and auto mode while designing, fall back to
  // "X Axis".
  if (!axis_label_->GetText().empty())
    return axis_label_->GetText();
  if (ticks_mode_ == atmManual || (ticks_mode_ == atmAuto && chart_->IsDesigning()))
    return "X Axis";
  auto* scope = dynamic_cast<TTrelScope*>(chart_);
  // A rate of 10000 stands in when the chart is not a TTrelScope. The unit exponent is automatic,
  // from the rate and, for time, the sample count, unless the unit scale fixes it.
  const double rate = scope != nullptr ? scope->GetSampleRate() : 10000.0;
  switch (Shows()) {
    case TShows::Time:
      return TimeUnitCaption(unit_scale_->GetAutoScale() ? TimeUnitExponent(rate, sample_count_)
                                                         : unit_scale_->GetExponent());
    case TShows::Frequency:
      return FrequencyUnitCaption(unit_scale_->GetAutoScale() ? FrequencyUnitExponent(rate)
                                                              : unit_scale_->GetExponent());
    case TShows::Intensity:
      return "Intensity";
    case TShows::Samples:
      break;
  }
  return "Samples";
}

void RegisterTrelScopeAxisClasses() {
  using O = TTrelOptionalView;
  // Each registration lists property names with their accessors and default values; Visible is
  // registered once on the common base.
  RegisterClass<O>().Bool("Visible", &O::GetVisible, &O::SetVisible, true);
  RegisterClass<TTrelOptionalAxis>();
  using T = TTrelTrackingOptionalAxis;
  // The tracking axis publishes the cursor line settings, both tick objects and the custom-step
  // event.
  RegisterClass<T>()
      .Bool("TrackCursor", &T::GetTrackCursor, &T::SetTrackCursor, true)
      .MappedInteger("TrackColor", &T::GetTrackColor, &T::SetTrackColor, kColorIdents, clRed)
      .Object("MajorTicks", &T::GetMajorTicks)
      .Object("MinorTicks", &T::GetMinorTicks)
      .Event("OnCustomStep", &T::OnCustomStep, &T::OnCustomStep);
  using D = TTrelDisplayAxis;
  // The display axis publishes colour, font, tool bar, title, precision settings, cursor settings
  // and the custom-label event.
  RegisterClass<D>()
      .MappedInteger("Color", &D::GetColor, &D::SetColor, kColorIdents, clWhite)
      .Object("Font", &D::GetAxisFont)
      .Object("ToolBar", &D::GetToolBar)
      .Object("AxisLabel", &D::GetAxisLabel)
      .Integer("Precision", &D::GetPrecision, &D::SetPrecision, 3)
      .Bool("FixedPrecision", &D::GetFixedPrecision, &D::SetFixedPrecision, false)
      .Object("CursorSettings", &D::GetCursorSettings)
      .Event("OnCustomLabel", &D::OnCustomLabel, &D::OnCustomLabel);
  using Y = TTrelScopeYAxis;
  // Reversed is registered only on the Y class, through lambdas that call the display axis's own
  // accessors.
  RegisterClass<Y>()
      .Bool("Logarithmic", &Y::GetLogarithmic, &Y::SetLogarithmic, false)
      .Object("AutoScaling", &Y::GetAutoScaling)
      .Bool(
          "Reversed", [](Y* y) { return y->GetReversed(); },
          [](Y* y, bool v) { y->SetReversed(v); }, false);
  using X = TTrelScopeXAxis;
  // The X axis publishes its min, max, max-sample and unit-scale objects, and its ticks mode by
  // the listed names, with atmAuto as the default.
  RegisterClass<X>()
      .Object("Min", &X::GetMin)
      .Object("Max", &X::GetMax)
      .Object("MaxSample", &X::GetMaxSample)
      .Enum("TicksMode", &X::GetTicksMode, &X::SetTicksMode,
            {"atmAuto", "atmBufferSamples", "atmFrequency", "atmIntensity", "atmTime", "atmManual"},
            atmAuto)
      .Object("UnitScale", &X::GetUnitScale);
}

/*
 * Implements the views that split the scope's client area into a title, sized parts and the plot
 * area. The base view compares each mouse position with its rectangle and turns crossings into
 * enter-view and leave-view calls. Sized views own a view-size part whose changes trigger a full
 * redraw. The plot area draws its frame and grid from the axes' ticks, and turns presses, moves
 * and releases into item drags, channel click callbacks, a rubber-band zoom and hover detection.
 * Hover results (highlighted item, hit pixel and values) are kept between events for other code to
 * read, and ForgetItem clears the borrowed item pointers.
 */
#include "scope/TrelDisplayViews.h"

#include <algorithm>
#include <cmath>

#include "platform/classes/TypInfo.h"
#include "platform/forms/Forms.h"
#include "scope/TrelScope.h"
#include "scope/TrelScopeRoutines.h"

// ---------------------------------------------------------------------------
// View base

void TTrelDisplayView::Invalidate() {
  display_->Invalidate();
}

void TTrelDisplayView::RedrawChart() {
  display_->RedrawAll();
}

void TTrelDisplayView::RepaintChart() {
  // The same call as Invalidate; RedrawChart asks the display for RedrawAll instead.
  display_->Invalidate();
}

// mouse_inside_ makes MouseEnterView and MouseLeaveView fire once per crossing of the rectangle,
// not on every move.
void TTrelDisplayView::MouseMove(TShiftState, int x, int y) {
  const bool inside = Rect().Contains({x, y});
  if (inside && !mouse_inside_) {
    mouse_inside_ = true;
    MouseEnterView();
  } else if (!inside && mouse_inside_) {
    mouse_inside_ = false;
    MouseLeaveView();
  }
}

// When the pointer leaves the control while inside this view, the leave-view call still fires, so
// enter and leave stay paired.
void TTrelDisplayView::MouseLeave() {
  if (mouse_inside_) {
    mouse_inside_ = false;
    MouseLeaveView();
  }
}

TRect TTrelDisplayView::GetRect() {
  return IsShowing() ? Rect() : TRect{};
}

TTrelCustomSizeDisplayView::TTrelCustomSizeDisplayView(TTrelDataDisplay* display)
    : TTrelDisplayView(display), view_size_(Create<TTrelDisplayViewSize>()) {
  // Any change to the size settings goes through SettingChanged to RedrawChart, so the layout is
  // worked out again.
  view_size_->OnChange = TNotifyEvent(this, &TTrelCustomSizeDisplayView::SettingChanged);
}

TTrelCustomSizeDisplayView::~TTrelCustomSizeDisplayView() {
  FreeAndNil(view_size_);
}

void TTrelOptionalView::SetVisible(bool v) {
  // An unchanged value returns early so no redundant full redraw happens.
  if (v == visible_)
    return;
  visible_ = v;
  RedrawChart();
}

// ---------------------------------------------------------------------------
// Title and legend

TTrelDisplayTitle::TTrelDisplayTitle(TTrelDataDisplay* display)
    : TTrelOptionalView(display), font_(Create<TFont>()) {
  SetScopeFont(font_, clWhite, kScopeDefaultFontSize + 8, true);
  font_->OnChange = TNotifyEvent(this, &TTrelDisplayTitle::SettingChanged);
}

TTrelDisplayTitle::~TTrelDisplayTitle() {
  FreeAndNil(font_);
}

void TTrelDisplayTitle::SetText(const std::string& v) {
  if (v == text_)
    return;
  text_ = v;
  RedrawChart();
}

void TTrelDisplayTitle::CalcSize(int& width, int& height) {
  // Width -1 asks for all the width that is left. With auto size, the height is the font's height
  // for "Xg" plus 16: a 20-pixel text gives 36. Otherwise the view size's value is truncated to
  // int.
  width = -1;
  if (view_size_->GetAutoSize()) {
    TCanvas* canvas = display_->MeasureCanvas();
    canvas->SetFont(font_);
    height = canvas->TextHeight("Xg") + 16;
  } else {
    height = static_cast<int>(view_size_->GetSize());
  }
}

void TTrelDisplayTitle::Paint(const TTrelPaintContext& context) {
  TCanvas* canvas = context.Canvas;
  canvas->SetFont(font_);
  canvas->Brush()->SetStyle(bsClear);
  // Centred on the display's draw width, not the view's width, 4 pixels down: draw width 600 and
  // text width 100 give x = 250. The solid brush is restored afterwards so later drawing is
  // unaffected.
  canvas->TextOut(display_->GetDrawWidth() / 2 - canvas->TextWidth(text_) / 2, 4, text_);
  canvas->Brush()->SetStyle(bsSolid);
}

// ---------------------------------------------------------------------------
// Plot area

TTrelScopeDataView::TTrelScopeDataView(TTrelDataChart* chart)
    : TTrelDisplayView(chart), chart_(chart) {}

TTrelScope* TTrelScopeDataView::Scope() const {
  // Null when the chart is not a TTrelScope; MouseDown and DetectHover check for that.
  return dynamic_cast<TTrelScope*>(chart_);
}

void TTrelScopeDataView::SetGridColor(TColor v) {
  if (v != grid_color_) {
    grid_color_ = v;
    Invalidate();
  }
}

void TTrelScopeDataView::SetZeroGridColor(TColor v) {
  if (v != zero_grid_color_) {
    zero_grid_color_ = v;
    Invalidate();
  }
}

bool TTrelScopeDataView::IsSelecting() const {
  // A selection counts only while MouseZoom is on, so switching it off hides the rubber band and
  // lets hover run again.
  return selecting_ && chart_->GetZooming()->MouseZoom;
}

void TTrelScopeDataView::DrawHorizontalGridLine(TCanvas* canvas, bool isZero, int y, bool skip) {
  if (skip)
    return;
  canvas->Pen()->SetColor(isZero ? zero_grid_color_ : grid_color_);
  // Each grid line spans the view's width or height, stopping one pixel short of Right or Bottom.
  canvas->MoveTo(Left, y);
  canvas->LineTo(Right - 1, y);
}

void TTrelScopeDataView::DrawVerticalGridLine(TCanvas* canvas, bool isZero, int x, bool skip) {
  if (skip)
    return;
  canvas->Pen()->SetColor(isZero ? zero_grid_color_ : grid_color_);
  canvas->MoveTo(x, Top);
  canvas->LineTo(x, Bottom - 1);
}

void TTrelScopeDataView::Paint(const TTrelPaintContext& context) {
  TCanvas* canvas = context.Canvas;
  canvas->Brush()->SetColor(chart_->Color());
  // A clear brush makes the rectangle draw only its outline in the grid colour.
  canvas->Brush()->SetStyle(bsClear);
  canvas->Pen()->SetColor(grid_color_);
  canvas->Pen()->SetWidth(1);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Rectangle(PlotRect());
  canvas->Brush()->SetStyle(bsSolid);
  const bool vertical = chart_->IsVertical();
  // Returns a tick callback that skips minor ticks. Y ticks give horizontal lines unless the chart
  // is vertical, where the roles of the axes swap.
  auto grid = [&](bool horizontalLines) {
    return [this, horizontalLines](TCanvas* c, const TTrelTick& t) {
      if (t.IsMinor)
        return;
      if (horizontalLines)
        DrawHorizontalGridLine(c, t.IsZero, t.Pixel, false);
      else
        DrawVerticalGridLine(c, t.IsZero, t.Pixel, false);
    };
  };
  TTrelScopeYAxis* y = chart_->GetYAxis();
  canvas->SetFont(y->GetAxisFont());
  y->WalkTicks(canvas, context.YMapping, grid(!vertical));
  // The pen is reset because the last Y tick may have left the zero-grid colour on it.
  canvas->Pen()->SetColor(grid_color_);
  TTrelScopeXAxis* x = chart_->GetXAxis();
  // The X axis is walked through a mapping built from its label range, not from the context's
  // values.
  x->WalkTicks(canvas, x->GetMapping(x->LabelMax(), x->LabelMin()), grid(vertical));
}

void TTrelScopeDataView::PaintOverlay(TCanvas* canvas) {
  if (!IsSelecting())
    return;
  canvas->Pen()->SetColor(chart_->GetZooming()->SelectionColor);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Brush()->SetStyle(bsClear);
  // The corners are normalised so the drag may go in any direction, and 1 is added to include the
  // far edge: anchor (50,40) with mouse (20,70) gives Rectangle(20,40,51,71).
  canvas->Rectangle(std::min(anchor_.X, last_mouse_.X), std::min(anchor_.Y, last_mouse_.Y),
                    std::max(anchor_.X, last_mouse_.X) + 1, std::max(anchor_.Y, last_mouse_.Y) + 1);
  canvas->Brush()->SetStyle(bsSolid);
}

void TTrelScopeDataView::MouseEnter() {
  TPoint screen;
  // The enter event carries no coordinates, so the position is read from the cursor and converted
  // to client coordinates; if GetCursorPos fails, last_mouse_ keeps its value.
  if (GetCursorPos(&screen))
    last_mouse_ = chart_->ScreenToClient(screen);
}

void TTrelScopeDataView::MouseMove(TShiftState shift, int x, int y) {
  inherited::MouseMove(shift, x, y);
  const bool vertical = chart_->IsVertical();
  // In the vertical orientation the Y axis lies horizontally, so a change in x invalidates
  // whichever axis is horizontal, and only when it tracks the cursor.
  TTrelDisplayAxis* horizontal =
      vertical ? static_cast<TTrelDisplayAxis*>(chart_->GetYAxis()) : chart_->GetXAxis();
  TTrelDisplayAxis* other =
      vertical ? static_cast<TTrelDisplayAxis*>(chart_->GetXAxis()) : chart_->GetYAxis();
  if (x != last_mouse_.X && horizontal->GetTrackCursor())
    horizontal->Invalidate();
  if (y != last_mouse_.Y && other->GetTrackCursor())
    other->Invalidate();
  // Updated only after the comparisons above, which need the previous position.
  last_mouse_ = {x, y};
  // While selecting or dragging, the whole chart is repainted because the band or the dragged item
  // can be anywhere.
  if (selecting_ || dragging_)
    chart_->Invalidate();
  UpdateHover();
}

void TTrelScopeDataView::MouseDown(TMouseButton button, TShiftState shift, bool inRect, int x,
                                   int y) {
  if (button != mbLeft || !inRect)
    return;
  anchor_ = {x, y};
  last_mouse_ = {x, y};
  // Cursors and links take the press before channel clicks and selection.
  if (BeginItemDrag(button, shift, x, y))
    return;
  TTrelScope* scope = Scope();
  if (scope != nullptr && scope->GetChannels()->OnClick) {
    int channel = 0, begin = 0, end = 0;
    TPoint hit;
    double fraction = 0.0;
    if (scope->GetChannels()->HitTest(x, y, channel, hit, fraction, begin, end)) {
      TTrelScopeChannel* c = scope->GetChannels()->GetItem(channel);
      ITrelRealBuffer* sx = c->ScaledX();
      ITrelRealBuffer* sy = c->DisplayedY();
      TTrelRealPoint value;
      // When the indices fall outside the buffers, value keeps its default and OnClick still runs.
      // Otherwise it interpolates: begin X 1.0, end X 3.0 and fraction 0.25 give 1.5.
      if (begin < sx->GetCount() && end < sx->GetCount() && end < sy->GetCount()) {
        value.X = sx->GetData()[begin] + (sx->GetData()[end] - sx->GetData()[begin]) * fraction;
        value.Y = sy->GetData()[begin] + (sy->GetData()[end] - sy->GetData()[begin]) * fraction;
      }
      bool handled = false;
      scope->GetChannels()->OnClick(scope->GetChannels(), channel, begin, end, value, handled);
      if (handled)
        return;
    }
  }
  // A press nobody handled starts a selection from anchor_.
  selecting_ = true;
}

void TTrelScopeDataView::MouseUp(TMouseButton button, TShiftState shift, bool, int x, int y) {
  // inRect is ignored, so a selection dragged out of the view still ends on release.
  if (button != mbLeft)
    return;
  if (EndItemDrag(button, shift, x, y))
    return;
  if (selecting_) {
    selecting_ = false;
    last_mouse_ = {x, y};
    // The zoom happens only if MouseZoom is still on at release; otherwise the selection is
    // dropped.
    if (chart_->GetZooming()->MouseZoom)
      chart_->ZoomToSelection(anchor_, {x, y});
  }
}

void TTrelScopeDataView::MouseLeave() {
  inherited::MouseLeave();
  TTrelDisplayCollectionItem* before = highlighted_;
  highlighted_ = nullptr;
  highlighted_marker_ = nullptr;
  hit_point_ = {};
  hit_x_ = hit_y_ = 0.0;
  // -1000 puts the last position outside any plot rectangle, as the initial value does, so hover
  // finds nothing.
  last_mouse_.X = -1000;
  if (before != nullptr) {
    // OnLeaveChannel fires only when the previous highlight was a channel.
    if (dynamic_cast<TTrelScopeChannel*>(before) != nullptr && chart_->OnLeaveChannel)
      chart_->OnLeaveChannel(chart_);
    chart_->Invalidate();
  }
}

void TTrelScopeDataView::ForgetItem(TTrelDisplayCollectionItem* item) {
  if (highlighted_ == item)
    highlighted_ = nullptr;
  if (legend_highlighted_ == item)
    legend_highlighted_ = nullptr;
  if (highlighted_marker_ == item)
    highlighted_marker_ = nullptr;
  if (legend_marker_group_ == item)
    legend_marker_group_ = nullptr;
  // Clearing a dragged cursor or link also ends the drag state.
  if (dragged_cursor_ == item) {
    dragged_cursor_ = nullptr;
    dragging_ = false;
  }
  if (dragged_link_ == item) {
    dragged_link_ = nullptr;
    dragging_ = false;
  }
}

void TTrelScopeDataView::UpdateHover() {
  UpdateHover(false);
}

void TTrelScopeDataView::UpdateHoverInScene() {
  UpdateHover(true);
}

void TTrelScopeDataView::UpdateHover(bool inScene) {
  TTrelDisplayCollectionItem* before = highlighted_;
  TTrelDisplayCollectionItem* markerBefore = highlighted_marker_;
  const TTrelHitDetail detailBefore = hit_detail_;
  const bool hitPointShows = DetectHover();
  // Inside the scene the painting shows what was found, so no invalidation follows.
  if (inScene)
    return;
  // A change of item, marker or hit detail repaints the whole chart; a hit point moving along the
  // same channel repaints only this view.
  if (highlighted_ != before || highlighted_marker_ != markerBefore ||
      !(hit_detail_ == detailBefore))
    chart_->Invalidate();
  else if (hitPointShows)
    Invalidate();
}

bool TTrelScopeDataView::DetectHover() {
  TTrelDisplayCollectionItem* before = highlighted_;
  // While dragging, nothing is highlighted and no hit point shows.
  if (dragging_) {
    highlighted_ = nullptr;
    highlighted_marker_ = nullptr;
    return false;
  }
  highlighted_ = nullptr;
  highlighted_marker_ = nullptr;
  TTrelScope* scope = Scope();
  const TRect plot = PlotRect();
  // Outside the plot or while selecting, neither items nor channels are hovered, but the leave
  // callback below can still fire.
  const bool outside = !plot.Contains(last_mouse_) || IsSelecting();
  TTrelDisplayHighlighting* hl = chart_->GetHighlighting();
  // Item hover wins over channel hover and shows no hit point.
  if (!outside && DetectItemHover())
    return false;
  if (!outside && scope != nullptr &&
      (hl->GetChannels()->TakesPartInHover() || hl->GetMouseHitPoint()->GetEnabled())) {
    int channel = 0, begin = 0, end = 0;
    TPoint hit;
    double fraction = 0.0;
    TTrelScopeChannels* channels = scope->GetChannels();
    if (channels->HitTest(last_mouse_.X, last_mouse_.Y, channel, hit, fraction, begin, end)) {
      TTrelScopeChannel* c = channels->GetItem(channel);
      const double* sx = c->ScaledX()->GetData();
      const double* sy = c->DisplayedY()->GetData();
      const int n = std::min(c->ScaledX()->GetCount(), c->DisplayedY()->GetCount());
      // The values are set only when both indices lie within both buffers; otherwise hit_x_ and
      // hit_y_ keep their previous values.
      if (begin >= 0 && end < n) {
        if (begin == end) {
          hit_x_ = sx[begin];
          hit_y_ = sy[begin] * (1.0 - fraction);
        } else {
          hit_x_ = sx[begin] + (sx[end] - sx[begin]) * fraction;
          hit_y_ = sy[begin] + (sy[end] - sy[begin]) * fraction;
        }
      }
      // On a logarithmic Y axis the value comes from the hit pixel through the axis range (hit.X
      // when vertical), not from the data.
      if (chart_->GetYAxis()->GetLogarithmic()) {
        TTrelScopeYAxis* y = chart_->GetYAxis();
        hit_y_ = chart_->PixelToValue(chart_->IsVertical() ? hit.X : hit.Y, plot, y->RangeMax(),
                                      y->RangeMin());
      }
      hit_point_ = hit;
      highlighted_ = c;
      // Moving from one channel to another fires OnLeaveChannel before OnOverChannel.
      if (before != nullptr && before != c && chart_->OnLeaveChannel)
        chart_->OnLeaveChannel(chart_);
      if (chart_->OnOverChannel)
        chart_->OnOverChannel(chart_, channel, begin, end, hit_x_, hit_y_);
      return hl->GetMouseHitPoint()->GetEnabled();
    }
  }
  if (before != nullptr && dynamic_cast<TTrelScopeChannel*>(before) != nullptr &&
      chart_->OnLeaveChannel)
    chart_->OnLeaveChannel(chart_);
  return false;
}

void TTrelScopeDataView::DrawHitPoint(TCanvas* canvas, TPoint point,
                                      TTrelChannelMouseHitPoint* settings) {
  const int x = point.X, y = point.Y;
  // A 5×5 square centred on the point.
  canvas->Rectangle(x - 2, y - 2, x + 3, y + 3);
  TTrelMeasurementLabel* label = settings->GetPointLabel();
  if (!label->GetVisible())
    return;
  canvas->SetFont(label->GetFont());
  const std::string text = chart_->FormatHitPointLabel();
  const int tw = canvas->TextWidth(text);
  const int th = canvas->TextHeight(text);
  // The label starts right of and above the point. Above the top it drops by its height; past the
  // right edge or above the top it flips left when there is room. With x=500, tw=60, Left=0 and
  // width 540, 540 < 563 is past the right and 0 < 429, so bx = 429.
  int bx = x + 4;
  int by = y - th;
  const bool pastRight = Left + GetWidth() < x + tw + 3;
  const bool aboveTop = by < Top;
  if (aboveTop)
    by += th;
  if ((pastRight || aboveTop) && Left < x - tw - 11)
    bx = x - (tw + 11);
  // The box is 4 pixels wider and 2 taller than the text, which is inset by (2,1).
  canvas->Rectangle(bx, by, bx + tw + 4, by + th + 2);
  canvas->TextOut(bx + 2, by + 1, text);
}

void RegisterTrelDisplayViewClasses() {
  using C = TTrelCustomSizeDisplayView;
  RegisterClass<C>().Object("ViewSize", &C::GetViewSize);
  using T = TTrelDisplayTitle;
  RegisterClass<T>().String("Text", &T::GetText, &T::SetText).Object("Font", &T::GetFont);
  using D = TTrelScopeDataView;
  // The defaults given here are the same values as the colour fields' initialisers.
  RegisterClass<D>()
      .MappedInteger("GridColor", &D::GetGridColor, &D::SetGridColor, kColorIdents, 32768)
      .MappedInteger("ZeroGridColor", &D::GetZeroGridColor, &D::SetZeroGridColor, kColorIdents,
                     16777215);
}

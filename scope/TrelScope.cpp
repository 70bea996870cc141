/*
 * Implements the scope control in three layers. TTrelDataDisplay turns window input (mouse, wheel,
 * keys, focus) into calls on its views, toolbar and zoom, and paints by having PaintTo draw into
 * the off-screen bitmap, which Paint then copies to the control. TTrelDataChart builds the views,
 * axes and refresh timer, lays the views out and draws the whole scene in DrawScene. TTrelScope
 * owns the channel, cursor, cursor-link and marker-group collections and runs the update pass.
 * Each refresh tick calls UpdateAndRepaint: UpdateData applies stream starts and stops, commits
 * changed channel data and leaves the full-redraw flag set, and the next paint's LayoutViews and
 * DrawScene consume that flag. The cached rate, kind, time-end and frequency-end values are reused
 * until ResetDataCaches (or, for the time end alone, ResetTimeRangeCache) clears them.
 */
#include "scope/TrelScope.h"

#include <algorithm>
#include <cmath>

#include "platform/classes/TypInfo.h"
#include "platform/forms/Forms.h"
#include "scope/TrelScopeRoutines.h"

using kestrune::CriticalSectionGuard;

// ---------------------------------------------------------------------------
// Display

TTrelDataDisplay::TTrelDataDisplay(TComponent* owner)
    : TCustomControl(owner), zooming_(Create<TTrelDisplayZoom>()), bitmap_(Create<TBitmap>()) {
  SetTabStop(true);
  // The leave timer polls every 100 ms but starts disabled; MouseMove enables it when the pointer
  // enters, and LeaveTimer disables it again.
  leave_timer_ = Create<TTimer>(this);
  leave_timer_->SetEnabled(false);
  leave_timer_->SetInterval(100);
  leave_timer_->SetOnTimer(TNotifyEvent(this, &TTrelDataDisplay::LeaveTimer));
  SetBounds(0, 0, 450, 280);
  SetColor(clBlack);
  // The bitmap only starts tiny here; PaintTo resizes it to the control before each draw.
  bitmap_->SetSize(10, 10);
}

TTrelDataDisplay::~TTrelDataDisplay() {
  // The views are freed newest first, the reverse of the order AddView appended them in. The zoom
  // settings, toolbar and bitmap are freed after them.
  for (auto it = views_.rbegin(); it != views_.rend(); ++it)
    (*it)->Free();
  views_.clear();
  FreeAndNil(zooming_);
  FreeAndNil(tool_bar_);
  FreeAndNil(bitmap_);
}

void TTrelDataDisplay::Loaded() {
  // The flag is set before the inherited Loaded, so the first paint after loading lays the views
  // out again.
  SetFullRedraw();
  inherited::Loaded();
}

void TTrelDataDisplay::SetBounds(int left, int top, int width, int height) {
  // The new size is compared with the current one before the inherited call changes it. Only a
  // change of size forces a new layout; a pure move does not.
  if (width != Width() || height != Height())
    RedrawAll();
  inherited::SetBounds(left, top, width, height);
}

void TTrelDataDisplay::RedrawAll() {
  SetFullRedraw();
  Invalidate();
}

void TTrelDataDisplay::UpdateAndRepaint() {
  // UpdateData returns the full-redraw flag, so a tick in which nothing changed repaints nothing.
  if (UpdateData())
    Invalidate();
}

void TTrelDataDisplay::SetHold(bool value) {
  if (value == hold_)
    return;
  hold_ = value;
  // UpdateData's result is ignored here, and the repaint is unconditional, so the change of hold
  // state always shows.
  UpdateData();
  Invalidate();
}

bool TTrelDataDisplay::IsUpdateSuspended() {
  if (hold_)
    return true;
  TTrelScopeDataView* view = GetDataView();
  // Updates are also suspended while the data view is dragging a selection with mouse zoom on, so
  // the data does not move under the selection.
  return view != nullptr && view->IsSelecting() && zooming_->MouseZoom;
}

void TTrelDataDisplay::ClearZoomHistory() {
  undo_.Clear();
  redo_.Clear();
}

void TTrelDataDisplay::DoZoomChanged(TTrelZoomOperation operation) {
  // The redraw happens even without a handler. The ranges are read after the zoom has been
  // applied, so the handler sees the new view.
  RedrawAll();
  if (!OnZoomChanged)
    return;
  TTrelRealRanges ranges;
  ranges.Min = {GetViewXMin(), GetViewYMin()};
  ranges.Max = {GetViewXMax(), GetViewYMax()};
  OnZoomChanged(this, operation, ranges);
}

void TTrelDataDisplay::RepaintToolBarIfShown() {
  // Only an auto-hiding toolbar needs this: DrawScene shows such a toolbar only while the mouse is
  // inside (or at design time).
  if (tool_bar_ != nullptr && tool_bar_->GetVisible() && tool_bar_->GetAutoHide())
    Invalidate();
}

void TTrelDataDisplay::Paint() {
  // TTrelScope's PaintTo resizes the bitmap to the control first and draws nothing while printing;
  // the whole client area is then copied from the bitmap.
  PaintTo();
  const TRect whole{0, 0, Width(), Height()};
  Canvas()->CopyRect(whole, bitmap_->Canvas(), whole);
}

void TTrelDataDisplay::WMSetFocus() {
  inherited::WMSetFocus();
  // DrawScene draws a focus rectangle only while the control is focused, so a change of focus
  // needs a repaint.
  Invalidate();
}

void TTrelDataDisplay::WMKillFocus() {
  inherited::WMKillFocus();
  Invalidate();
}

void TTrelDataDisplay::CMMouseLeave(TControl* control) {
  // A notification that names a control is only passed on. mouse_inside_ keeps MouseLeave from
  // running a second time after LeaveTimer has already run it.
  if (control == nullptr && mouse_inside_)
    MouseLeave();
  inherited::CMMouseLeave(control);
}

void TTrelDataDisplay::LeaveTimer(TObject*) {
  TPoint screen;
  // When the pointer position cannot be read, the timer stays on and tries again on the next tick.
  if (!GetCursorPos(&screen))
    return;
  if (ClientRect().Contains(ScreenToClient(screen))) {
    // While the window system reports the pointer's moves, its leaving will
    // come as CMMouseLeave: no need to look again until then.
    if (PointerMovesReported())
      leave_timer_->SetEnabled(false);
    return;
  }
  // The pointer is outside: polling stops, and the leave runs unless CMMouseLeave has already run
  // it.
  leave_timer_->SetEnabled(false);
  if (mouse_inside_)
    MouseLeave();
}

void TTrelDataDisplay::MouseMove(TShiftState shift, int x, int y) {
  inherited::MouseMove(shift, x, y);
  if (IsDesigning())
    return;
  // The first move after a leave counts as the entry: the leave timer is armed before MouseEnter
  // runs.
  if (!mouse_inside_) {
    leave_timer_->SetEnabled(true);
    MouseEnter();
  }
  for (TTrelDisplayView* view : views_)
    if (view->IsShowing())
      view->MouseMove(shift, x, y);
  // Over the toolbar, the control shows the toolbar's cursor, and the display's own cursor returns
  // when the pointer moves off it. While the pointer is inside, the toolbar's bounds are
  // invalidated on every move. Once it is outside, they are repainted only while a button is still
  // highlighted.
  if (tool_bar_ != nullptr && tool_bar_->GetVisible()) {
    const TRect bounds = tool_bar_->GetBounds();
    if (bounds.Contains({x, y})) {
      if (!over_tool_bar_) {
        over_tool_bar_ = true;
        SetControlCursor(tool_bar_->GetCursor());
      }
      InvalidateRect(bounds);
    } else {
      if (tool_bar_->IsButtonHighlighted())
        InvalidateRect(bounds);
      if (over_tool_bar_) {
        over_tool_bar_ = false;
        RestoreControlCursor();
      }
    }
  }
}

void TTrelDataDisplay::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (IsDesigning()) {
    inherited::MouseDown(button, shift, x, y);
    return;
  }
  // Focus is taken on every click, which is what KeyPress needs for keyboard zoom.
  if (CanFocus())
    SetFocus();
  // A left click that the toolbar handles stops here: neither the inherited handler nor the views
  // see it.
  if (button == mbLeft && tool_bar_ != nullptr && tool_bar_->GetVisible() &&
      tool_bar_->MouseDown(x, y))
    return;
  inherited::MouseDown(button, shift, x, y);
  // Each showing view gets the click, along with whether the point lies inside its rectangle.
  for (TTrelDisplayView* view : views_)
    if (view->IsShowing())
      view->MouseDown(button, shift, view->Rect().Contains({x, y}), x, y);
}

void TTrelDataDisplay::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  inherited::MouseUp(button, shift, x, y);
  if (IsDesigning())
    return;
  // Unlike MouseMove and MouseDown, every view gets the release, showing or not.
  for (TTrelDisplayView* view : views_)
    view->MouseUp(button, shift, view->Rect().Contains({x, y}), x, y);
  // The toolbar's buttons are released on any left release, even one outside the toolbar.
  if (button == mbLeft && tool_bar_ != nullptr)
    tool_bar_->ReleaseButtons();
}

void TTrelDataDisplay::MouseEnter() {
  mouse_inside_ = true;
  for (TTrelDisplayView* view : views_)
    view->MouseEnter();
  RepaintToolBarIfShown();
}

void TTrelDataDisplay::MouseLeave() {
  mouse_inside_ = false;
  for (TTrelDisplayView* view : views_)
    view->MouseLeave();
  if (tool_bar_ != nullptr && tool_bar_->GetVisible() &&
      (tool_bar_->GetAutoHide() || tool_bar_->IsButtonHighlighted()))
    Invalidate();
}

void TTrelDataDisplay::WheelAt(TShiftState shift, TPoint clientPos, bool down) {
  // A view that is not showing has no rectangle to take the step.
  for (TTrelDisplayView* view : views_) {
    if (!view->GetRect().Contains(clientPos))
      continue;
    if (down)
      view->MouseWheelDown(shift, clientPos);
    else
      view->MouseWheelUp(shift, clientPos);
  }
  // After the views, a wheel step inside the data view zooms around the pointer. Down passes 1.1
  // on both axes, the same direction as the '-' key's 2.0; up passes 0.9, like '+'s 0.5.
  TTrelScopeDataView* data = GetDataView();
  if (data != nullptr && data->GetRect().Contains(clientPos) && zooming_->MouseWheelEnabled)
    ZoomAtPoint(clientPos, down ? 1.1 : 0.9, down ? 1.1 : 0.9);
}

bool TTrelDataDisplay::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  // The inherited result is what gets returned. The step is still handled here, with the screen
  // position converted to client coordinates.
  const bool taken = inherited::DoMouseWheelDown(shift, mousePos);
  if (!IsDesigning())
    WheelAt(shift, ScreenToClient(mousePos), true);
  return taken;
}

bool TTrelDataDisplay::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  const bool taken = inherited::DoMouseWheelUp(shift, mousePos);
  if (!IsDesigning())
    WheelAt(shift, ScreenToClient(mousePos), false);
  return taken;
}

void TTrelDataDisplay::KeyPress(char& key) {
  inherited::KeyPress(key);
  if (!zooming_->KeyboardZoom)
    return;
  // Both keys store zoom history through ZoomBy.
  if (key == '+')
    ZoomBy(0.5);
  else if (key == '-')
    ZoomBy(2.0);
}

// ---------------------------------------------------------------------------
// Chart

TTrelDataChart::TTrelDataChart(TComponent* owner) : TTrelDataDisplay(owner) {
  // Toolbar and trail changes only repaint. The views are added in the order that LayoutViews
  // carves them out and DrawScene paints them: title, legend, X axis, Y axis, then the data view.
  tool_bar_ = Create<TTrelScopeToolBar>(this);
  tool_bar_->OnChange = TNotifyEvent(this, &TTrelDataChart::SettingRepaint);
  trails_ = Create<TTrelDisplayTrails>();
  trails_->OnChange = TNotifyEvent(this, &TTrelDataChart::SettingRepaint);
  title_ = Create<TTrelDisplayTitle>(this);
  title_->SetText("Scope");
  AddView(title_);
  legend_ = Create<TTrelScopeLegendView>(this);
  AddView(legend_);
  x_axis_ = Create<TTrelScopeXAxis>(this);
  AddView(x_axis_);
  y_axis_ = Create<TTrelScopeYAxis>(this);
  AddView(y_axis_);
  data_view_ = Create<TTrelScopeDataView>(this);
  AddView(data_view_);
  highlighting_ = Create<TTrelDisplayHighlighting>();
  highlighting_->OnChange = TNotifyEvent(this, &TTrelDataChart::HighlightingChanged);
  input_pins_ = Create<TVekPinList>(this, true);
  refresh_timer_ = Create<TTimer>(this);
  refresh_timer_->SetInterval(100);
  refresh_timer_->SetOnTimer(TNotifyEvent(this, &TTrelDataChart::RefreshTimer));
  // The refresh cycle runs only outside design time.
  refresh_timer_->SetEnabled(!IsDesigning());
}

void TTrelDataChart::BeforeDestruction() {
  // Every input pin is unlinked before any part of the chart is freed.
  for (int i = 0; i < input_pins_->GetCount(); ++i)
    input_pins_->GetPin(i)->DisconnectAll();
  inherited::BeforeDestruction();
}

TTrelDataChart::~TTrelDataChart() {
  // The views, toolbar, zoom settings and bitmap are freed afterwards by TTrelDataDisplay's
  // destructor.
  FreeAndNil(input_pins_);
  FreeAndNil(trails_);
  FreeAndNil(highlighting_);
}

void TTrelDataChart::Loaded() {
  inherited::Loaded();
  // The pins' placeholders are completed after the inherited Loaded, and only outside design time.
  if (!IsDesigning())
    input_pins_->CompletePendingPlaceholders();
}

TTrelAxisMapping TTrelDataChart::YValueToPixelParams(double max, double min) {
  return y_axis_->GetMapping(max, min);
}

double TTrelDataChart::GetFrequencyEnd() {
  if (!frequency_valid_) {
    const double rate = GetSampleRate();
    TTrelScopeXAxisUnitScale* unit = x_axis_->GetUnitScale();
    const int e = unit->GetAutoScale() ? FrequencyUnitExponent(rate) : unit->GetExponent();
    // Half the sample rate, scaled by 10^-e. For example, a rate of 10000 with e = 3 gives 5000 /
    // 1000 = 5. A non-finite result becomes 0.
    frequency_end_ = (rate / 2.0) / std::pow(10.0, e);
    if (!std::isfinite(frequency_end_))
      frequency_end_ = 0.0;
    frequency_valid_ = true;
  }
  return frequency_end_;
}

double TTrelDataChart::GetTimeEnd() {
  if (!time_valid_) {
    const double rate = GetSampleRate();
    const double count = x_axis_->SampleCount();
    TTrelScopeXAxisUnitScale* unit = x_axis_->GetUnitScale();
    const int e = unit->GetAutoScale() ? TimeUnitExponent(rate, count) : unit->GetExponent();
    // (count - 1) / rate, scaled by 10^e. For example, 1001 samples at 1000 gives 1, or 1000 with
    // e = 3. A rate of 0 gives 0.
    time_end_ = rate == 0.0 ? 0.0 : ((count - 1.0) / rate) * std::pow(10.0, e);
    if (!std::isfinite(time_end_))
      time_end_ = 0.0;
    time_valid_ = true;
  }
  return time_end_;
}

std::string TTrelDataChart::FormatLabel(const std::string& text, const std::string& defaultText,
                                        double x, double y) {
  // Only 'X' and 'Y' are answered here. Every other macro letter returns nullopt and is left to
  // ExpandLabelMacros.
  return ExpandLabelMacros(text, defaultText, [&](char c) -> std::optional<std::string> {
    if (c == 'X')
      return x_axis_->FormatLabel(x);
    if (c == 'Y')
      return y_axis_->FormatLabel(y);
    return std::nullopt;
  });
}

std::string TTrelDataChart::FormatValueLabel(const std::string& label,
                                             const std::string& defaultText,
                                             const std::string& valueText) {
  return ExpandLabelMacros(
      label, defaultText,
      [&](char c) -> std::optional<std::string> {
        // Only 'V' is answered, with the given value text.
        if (c == 'V')
          return valueText;
        return std::nullopt;
      },
      false);
}

std::string TTrelDataChart::FormatHitPointLabel() {
  // The highlighting's point label is expanded at the data view's hit values, with "%X : %Y" as
  // the default text.
  return FormatLabel(highlighting_->GetMouseHitPoint()->GetPointLabel()->GetText(), "%X : %Y",
                     data_view_->HitX(), data_view_->HitY());
}

double TTrelDataChart::PixelToValue(int position, const TRect& rect, double max, double min) {
  TTrelValueAxisSpan span;
  // In vertical mode the values run across the rectangle (Left..Right); otherwise they run down it
  // (Top..Bottom). Reversal and log scale are taken from the Y axis.
  span.Start = IsVertical() ? rect.Left : rect.Top;
  span.End = IsVertical() ? rect.Right : rect.Bottom;
  span.Reversed = y_axis_->GetReversed();
  span.Logarithmic = y_axis_->GetLogarithmic();
  return PixelToValueOnSpan(position, span, max, min);
}

double TTrelDataChart::GetMouseValue(const TRect& rect, double max, double min) {
  const TPoint p = data_view_->LastMouse();
  // The coordinate taken from the last mouse point is the one along the value axis, chosen the
  // same way as in PixelToValue.
  return PixelToValue(IsVertical() ? p.X : p.Y, rect, max, min);
}

void TTrelDataChart::DataViewChanged() {
  data_view_->UpdateHover();
  Invalidate();
}

void TTrelDataChart::LayoutViews() {
  // Layout runs only with a pending full redraw. The flag is left set here; DrawScene clears it.
  if (!FullRedrawPending())
    return;
  const int drawWidth = GetDrawWidth();
  const int drawHeight = GetDrawHeight();
  TRect r{0, 0, drawWidth, drawHeight};
  int leftMargin = 0, rightMargin = 0, topMargin = 0, bottomMargin = 0;
  for (TTrelDisplayView* view : views_) {
    // Each view first receives the space still free. A disabled view keeps that rectangle and
    // takes nothing from it.
    view->SetRect(r);
    if (!view->IsEnabled())
      continue;
    int w = 0, h = 0;
    switch (view->GetAlignment()) {
      case 1:
        // Each edge view is measured, given its strip, then measured again against that strip; the
        // second size is what is removed from r. For example, in 450 x 280, a case 1 view of
        // height 20 gets rows 0..20 and r.Top becomes 20. A case 2 view of height 30 then gets
        // rows 250..280, and r.Bottom becomes 250.
        view->CalcSize(w, h);
        view->Bottom = r.Top + h;
        view->CalcSize(w, h);
        r.Top += h;
        // The margins of views along the top and bottom edges (cases 1 and 2) limit the left and
        // right sides of case 5 views. The margins of views along the left and right edges (cases
        // 3 and 4) limit their top and bottom.
        leftMargin = std::max(leftMargin, view->GetStartMargin());
        rightMargin = std::max(rightMargin, view->GetEndMargin());
        break;
      case 2:
        view->CalcSize(w, h);
        view->Top = r.Bottom - h;
        view->CalcSize(w, h);
        r.Bottom -= h;
        leftMargin = std::max(leftMargin, view->GetStartMargin());
        rightMargin = std::max(rightMargin, view->GetEndMargin());
        break;
      case 3:
        view->CalcSize(w, h);
        view->Right = r.Left + w;
        view->CalcSize(w, h);
        r.Left += w;
        topMargin = std::max(topMargin, view->GetStartMargin());
        bottomMargin = std::max(bottomMargin, view->GetEndMargin());
        break;
      case 4:
        view->CalcSize(w, h);
        view->Left = r.Right - w;
        view->CalcSize(w, h);
        r.Right -= w;
        topMargin = std::max(topMargin, view->GetStartMargin());
        bottomMargin = std::max(bottomMargin, view->GetEndMargin());
        break;
      case 5:
        // A case 5 view keeps its rectangle, shrunk so that it stays inside the largest margins
        // met so far.
        view->Left = std::max(view->Left, leftMargin);
        view->Top = std::max(view->Top, topMargin);
        view->Bottom = std::min(view->Bottom, drawHeight - bottomMargin);
        view->Right = std::min(view->Right, drawWidth - rightMargin);
        break;
      default:
        break;
    }
  }
}

void TTrelDataChart::DrawScene(TCanvas* canvas, bool picture, const TRegion& region) {
  LayoutViews();
  // The flag is read and cleared in one step, so a producer's set that lands after this stays
  // pending for the next update.
  const bool wasFull = full_redraw_.exchange(false, std::memory_order_acq_rel);
  const int drawWidth = GetDrawWidth();
  const int drawHeight = GetDrawHeight();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetWidth(1);
  canvas->SelectClipRegion(&region);
  canvas->FillRect({0, 0, drawWidth, drawHeight});
  if (Focused())
    canvas->DrawFocusRect({0, 0, drawWidth, drawHeight});

  TTrelPaintContext context;
  context.Canvas = canvas;
  context.Picture = picture;
  context.Vertical = IsVertical();
  context.XMin = x_axis_->RangeMin();
  context.XMax = x_axis_->RangeMax();
  // An empty X range is widened by one on each side, so 5..5 becomes 4..6.
  if (context.XMin == context.XMax) {
    context.XMin -= 1.0;
    context.XMax += 1.0;
  }
  const double yMax = y_axis_->RangeMax();
  const double yMin = y_axis_->RangeMin();
  context.YMapping = YValueToPixelParams(yMax, yMin);
  const TRect plot = data_view_->PlotRect();
  const TRect dv = data_view_->Rect();
  TTrelScopeChannels* channels = GetChannelCollection();
  // Traces are mapped and drawn only when a non-empty data view meets the region being painted and
  // a channel collection exists.
  const bool tracesShow = !dv.IsEmpty() && region.Meets(dv) && channels != nullptr;
  // The traces are mapped first, so that the hover check finds what lies
  // under the mouse on them before anything is drawn: every part of the
  // scene then shows what it found, and this painting needs no other.
  if (tracesShow) {
    for (int i = 0; i < channels->Count(); ++i)
      channels->GetItem(i)->MapChannel(plot, context.YMapping.Scale, context.YMapping.Offset,
                                       y_axis_->GetLogarithmic(), context.XMin, context.XMax);
  }
  // The hover state is recomputed only on a full redraw.
  if (wasFull)
    data_view_->UpdateHoverInScene();
  // Pass 0 of the cursor links comes before the views, so the views paint over it.
  DrawCursorLinks(canvas, 0);

  for (TTrelDisplayView* view : views_) {
    if (!view->IsShowing())
      continue;
    const TRect r = view->Rect();
    if (!r.IsEmpty() && region.Meets(r))
      view->Paint(context);
    else
      view->PaintSkipped(context);
  }
  // These four exclusions leave only the data view's rectangle open for the traces. The std::max
  // calls keep each excluded rectangle from turning inside out when the data view reaches past the
  // drawing size.
  canvas->ExcludeClipRect({0, 0, dv.Left, drawHeight});
  canvas->ExcludeClipRect({dv.Right, 0, std::max(dv.Right, drawWidth), drawHeight});
  canvas->ExcludeClipRect({0, 0, drawWidth, dv.Top});
  canvas->ExcludeClipRect({0, dv.Bottom, drawWidth, std::max(dv.Bottom, drawHeight)});
  if (tracesShow) {
    for (int i = 0; i < channels->Count(); ++i)
      channels->GetItem(i)->DrawMapped(canvas, plot, context.YMapping.Offset);
  }
  // Overlays come after the traces, so they lie on top of them.
  for (TTrelDisplayView* view : views_) {
    const TRect r = view->Rect();
    if (view->IsShowing() && !r.IsEmpty() && region.Meets(r))
      view->PaintOverlay(canvas);
  }
  DrawCursors(canvas);
  DrawCursorLinks(canvas, 1);
  // Hit points are drawn only while an item is highlighted, and only for visible channels.
  if (data_view_->HighlightedItem() != nullptr && channels != nullptr) {
    for (int i = 0; i < channels->Count(); ++i)
      if (channels->GetItem(i)->GetVisible())
        channels->GetItem(i)->DrawMouseHitPoint(canvas);
  }
  // The toolbar is never part of a picture. An auto-hiding one appears only while the mouse is
  // inside or at design time. The clip is dropped first so the toolbar is not cut to the data
  // view.
  if (!picture && tool_bar_->GetVisible() &&
      (!tool_bar_->GetAutoHide() || mouse_inside_ || IsDesigning())) {
    canvas->SelectClipRegion(nullptr);
    tool_bar_->Paint(canvas);
  }
  // The clip is reset so that the canvas's next user is not limited by it.
  canvas->SelectClipRegion(nullptr);
}

// ---------------------------------------------------------------------------
// Scope

TTrelScope::TTrelScope(TComponent* owner) : TTrelDataChart(owner) {
  // The legend receives all four collections, so it can list channels, marker groups, cursors and
  // links.
  channels_ = Create<TTrelScopeChannels>(this);
  channels_->PropName = "Channels";
  cursors_ = Create<TTrelDisplayCursors>(this);
  cursor_links_ = Create<TTrelDisplayCursorLinks>(this);
  marker_groups_ = Create<TTrelScopeMarkerGroups>(this);
  legend_->SetCollections(channels_, marker_groups_, cursors_, cursor_links_);
}

void TTrelScope::AfterConstruction() {
  inherited::AfterConstruction();
  // A scope made by a stored description gets its channels from there: a
  // default channel's pin would take the first place among the input pins
  // and shift the stored links by one.
  TComponent* owner = Owner();
  const bool ownerReading = owner != nullptr && (owner->ComponentState().Contains(csReading) ||
                                                 owner->ComponentState().Contains(csLoading));
  if (!ownerReading)
    channels_->Add();
}

void TTrelScope::BeforeDestruction() {
  inherited::BeforeDestruction();
}

TTrelScope::~TTrelScope() {
  // The channels are freed first, before the cursor links, cursors and marker groups.
  FreeAndNil(channels_);
  // The links before the cursors they join.
  FreeAndNil(cursor_links_);
  FreeAndNil(cursors_);
  FreeAndNil(marker_groups_);
}

void TTrelScope::Loaded() {
  if (channels_->Count() == 0)
    channels_->Add();  // a description without channels: the one a new scope has
  inherited::Loaded();
  if (y_axis_->GetMin() == y_axis_->GetMax())
    y_axis_->SetMin(-y_axis_->GetMax());
  // The marker groups are read after the channels: the markers take their
  // groups now.
  for (int c = 0; c < channels_->Count(); ++c) {
    TTrelScopeChannelMarkers* markers = channels_->GetItem(c)->GetMarkers();
    for (int i = 0; i < markers->Count(); ++i)
      markers->GetItem(i)->ApplyPendingGroup();
  }
}

void TTrelScope::Invalidate() {
  // While SetChannelDrawFlag(true) is in effect, repaint requests are dropped.
  if (channel_draw_)
    return;
  inherited::Invalidate();
}

void TTrelScope::RedrawAll() {
  if (channel_draw_)
    return;
  inherited::RedrawAll();
}

namespace {

// Computes the ranges that this update draws with while the auto-scaling
// history still lacks this update's step, and keeps them in the axes' caches
// for the painting that follows. Computing the Y range also makes it the
// auto-scaling's previous range, which its threshold hold compares the next
// range with.
void CacheDrawnRangesBeforeHistoryStep(TTrelScopeXAxis* xAxis, TTrelScopeYAxis* yAxis) {
  // The calls are made only for their effect on the axes' caches; the returned values are
  // discarded.
  xAxis->RangeMin();
  xAxis->RangeMax();
  yAxis->RangeMin();
  yAxis->RangeMax();
}

}  // namespace

bool TTrelScope::UpdateData() {
  // What the producers' starts and stops mean for the display is applied
  // here, on the main thread, also while the display is held.
  bool started = false;
  for (int i = 0; i < channels_->Count(); ++i) {
    const TTrelChannelData::TPendingStream pending = channels_->GetItem(i)->ApplyPendingStream();
    // A start resets the history and the data caches and forces a full redraw; a stop resets the
    // history only.
    if (pending.Started) {
      started = true;
      ResetHistory();
      ResetDataCaches();
      SetFullRedraw();
    } else if (pending.Stopped) {
      ResetHistory();
    }
  }
  if (IsUpdateSuspended()) {
    // A start changes the sample rate and kind the X axis ranges over.
    if (started)
      AxesDataChanged();
    // Returning false stops UpdateAndRepaint from repainting; SetHold repaints by itself.
    return false;
  }
  bool committed = false;
  for (int i = 0; i < channels_->Count(); ++i) {
    TTrelScopeChannel* channel = channels_->GetItem(i);
    if (channel->HasChangedData()) {
      committed = true;
      // RedrawAll sets the full-redraw flag before the channel's data is committed.
      RedrawAll();
      channel->CommitData();
    }
  }
  // The sample count is updated before the axes' caches are cleared, so the recomputed ranges use
  // the new count.
  UpdateXSampleCount();
  if (committed || started)
    AxesDataChanged();
  if (committed) {
    CacheDrawnRangesBeforeHistoryStep(x_axis_, y_axis_);
    // The history grows only on an update that committed data.
    y_axis_->PushAutoScaleHistory();
  }
  // This can also be true when only a producer set the flag since the last paint.
  return FullRedrawPending();
}

void TTrelScope::PaintTo() {
  if (printing_)
    return;
  // The bitmap is resized only when its size differs from the control's.
  if (bitmap_->Width() != Width() || bitmap_->Height() != Height())
    bitmap_->SetSize(Width(), Height());
  DrawScene(bitmap_->Canvas(), false, TRegion(TRect{0, 0, Width(), Height()}));
}

void TTrelScope::UpdateXSampleCount() {
  int largest = 0;
  for (int i = 0; i < channels_->Count(); ++i) {
    TTrelScopeChannel* c = channels_->GetItem(i);
    // Invisible channels are ignored; with none visible, the count is 0.
    if (c->GetVisible())
      largest = std::max(largest, c->DisplayedY()->GetCount());
  }
  x_axis_->SetSampleCount(largest);
}

bool TTrelScope::HasSpectrumChannel() {
  if (!kind_valid_) {
    kind_spectrum_ = kind_intensity_ = false;
    // The first visible channel that is a spectrum or intensity channel decides, and the loop
    // stops there, so the two flags are never both true. For example, visible intensity channel 0
    // and spectrum channel 1 give intensity true and spectrum false.
    for (int i = 0; i < channels_->Count(); ++i) {
      TTrelScopeChannel* c = channels_->GetItem(i);
      if (!c->GetVisible())
        continue;
      if (c->IsSpectrum()) {
        kind_spectrum_ = true;
        break;
      }
      if (c->IsIntensity()) {
        kind_intensity_ = true;
        break;
      }
    }
    kind_valid_ = true;
  }
  return kind_spectrum_;
}

bool TTrelScope::HasIntensityChannel() {
  // This is called for its effect on the shared kind cache.
  HasSpectrumChannel();
  return kind_intensity_;
}

double TTrelScope::GetSampleRate() {
  if (!rate_valid_) {
    double largest = 0.0;
    for (int i = 0; i < channels_->Count(); ++i) {
      TTrelScopeChannel* c = channels_->GetItem(i);
      if (c->GetVisible() && c->SampleRate() > largest)
        largest = c->SampleRate();
    }
    // The largest rate among visible channels; when there is none, or all rates are 0 or less, the
    // rate is 10000.
    rate_ = largest == 0.0 ? 10000.0 : largest;
    rate_valid_ = true;
  }
  return rate_;
}

namespace {

// The smallest (or largest) displayed X over the channels that hold
// samples; `base` when none does. Each channel is read under its
// DisplayLock.
double SampleBound(TTrelScopeChannels* channels, bool largest, double base) {
  bool any = false;
  double value = base;
  for (int i = 0; i < channels->Count(); ++i) {
    // Every channel counts here, visible or not, unlike the rate and the sample count. For
    // example, channels whose X minima are 3 and 1 give a start of 1, and all-empty channels give
    // `base`.
    TTrelChannelData* data = channels->GetItem(i)->Data();
    CriticalSectionGuard display(data->DisplayLock);
    ITrelRealBuffer* x = data->DisplayedX();
    if (x->GetCount() == 0)
      continue;
    const double v = largest ? x->Max() : x->Min();
    if (!any || (largest ? v > value : v < value)) {
      value = v;
      any = true;
    }
  }
  return value;
}

}  // namespace

double TTrelScope::GetSampleStart() {
  return SampleBound(channels_, false, 0.0);
}

double TTrelScope::GetSampleEnd() {
  // With no samples, the end falls back to the X axis's sample count minus one.
  return SampleBound(channels_, true, x_axis_->SampleCount() - 1.0);
}

void TTrelScope::ResetDataCaches() {
  inherited::ResetDataCaches();
  // The kind and rate caches are cleared along with the chart's time and frequency ends.
  kind_valid_ = false;
  rate_valid_ = false;
}

void TTrelScope::ResetHistory() {
  // The Y axis's auto-scaling history is reset before the inherited call repaints.
  y_axis_->ResetHistory();
  inherited::ResetHistory();
}

TTrelScopeMarkerGroup* TTrelScope::GetLastMarkerGroup() {
  if (marker_groups_->Count() == 0)
    return marker_groups_->Add();
  return marker_groups_->GetItem(marker_groups_->Count() - 1);
}

void TTrelScope::RefreshCursorPositions() {
  for (int i = 0; i < cursors_->Count(); ++i) {
    TTrelDisplayCursorPosition* p = cursors_->GetItem(i)->GetPosition();
    // Each coordinate is set to its own value, which makes the position re-apply its limits and
    // snapping.
    p->SetX(p->GetX());
    p->SetY(p->GetY());
  }
}

void TTrelScope::DrawCursorLinks(TCanvas* canvas, int pass) {
  // The plot frame is read once and shared by every link in this pass.
  const TTrelPlotFrame frame = data_view_->CurrentFrame();
  for (int i = 0; i < cursor_links_->Count(); ++i)
    cursor_links_->GetItem(i)->Draw(pass, canvas, frame);
}

void TTrelScope::DrawCursors(TCanvas* canvas) {
  const TTrelPlotFrame frame = data_view_->CurrentFrame();
  for (int i = 0; i < cursors_->Count(); ++i)
    cursors_->GetItem(i)->Draw(canvas, frame);
}

void TTrelScope::SetVertical(bool v) {
  if (v == vertical_)
    return;
  vertical_ = v;
  // Orientation changes the layout, so a full redraw follows.
  RedrawAll();
}

void TTrelScope::SetSizeLimit(std::uint32_t v) {
  if (v == size_limit_.load(std::memory_order_acquire))
    return;
  // The release store pairs with the acquire loads of producers that read SizeLimit.
  size_limit_.store(v, std::memory_order_release);
  // A limit of 0 is stored without touching any channel.
  if (v == 0)
    return;
  for (int i = 0; i < channels_->Count(); ++i)
    channels_->GetItem(i)->Data()->ApplySizeLimit(v);
}

void RegisterTrelScopeClasses() {
  // The parts' classes are registered first, then the published properties of the three layers,
  // each with its stored default, such as TabStop true, Color clBlack, RefreshInterval 100 and
  // SizeLimit 0.
  RegisterTrelScopeSettingsClasses();
  RegisterTrelScopeToolBarClasses();
  RegisterTrelDisplayCollectionClasses();
  RegisterTrelScopeChannelClasses();
  RegisterTrelDisplayViewClasses();
  RegisterTrelScopeAxisClasses();
  RegisterTrelScopeMarkerClasses();
  RegisterTrelScopeCursorClasses();
  RegisterTrelScopeLegendClasses();
  using D = TTrelDataDisplay;
  RegisterClass<D>()
      .Integer("Left", &D::Left, &D::SetLeft)
      .Integer("Top", &D::Top, &D::SetTop)
      .Integer("Width", &D::Width, &D::SetWidth)
      .Integer("Height", &D::Height, &D::SetHeight)
      .Bool("TabStop", &D::TabStop, &D::SetTabStop, true)
      .Bool(
          "Visible", &D::Visible, [](D* d, bool v) { d->SetVisible(v); }, true)
      .MappedInteger("Color", &D::Color, &D::SetColor, kColorIdents, clBlack)
      .MappedInteger("Cursor", &D::GetCursor, &D::SetCursor, kCursorIdents, crDefault)
      .Object("ToolBar", &D::GetToolBar)
      .Object("Zooming", &D::GetZooming)
      .Event("OnZoomChanged", &D::OnZoomChanged, &D::OnZoomChanged);
  using C = TTrelDataChart;
  RegisterClass<C>()
      .Object("InputPins", &C::GetInputPins)
      .Object("XAxis", &C::GetXAxis)
      .Object("YAxis", &C::GetYAxis)
      .Object("Legend", &C::GetLegend)
      .Object("Title", &C::GetTitle)
      .Object("DataView", &C::GetDataView)
      .Object("Trails", &C::GetTrails)
      .Object("Highlighting", &C::GetHighlighting)
      .Integer("RefreshInterval", &C::GetRefreshInterval, &C::SetRefreshInterval, 100)
      .Event("OnOverChannel", &C::OnOverChannel, &C::OnOverChannel)
      .Event("OnLeaveChannel", &C::OnLeaveChannel, &C::OnLeaveChannel);
  using S = TTrelScope;
  RegisterClass<S>()
      .Collection("Channels", &S::GetChannels)
      .Collection("Cursors", &S::GetCursors)
      .Collection("CursorLinks", &S::GetCursorLinks)
      .Collection("MarkerGroups", &S::GetMarkerGroups)
      .Bool("Vertical", &S::GetVertical, &S::SetVertical, false)
      .Integer("SizeLimit", &S::GetSizeLimit, &S::SetSizeLimit, 0);
}

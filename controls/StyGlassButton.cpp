/*
 * Implements a glass-look push and toggle button control that draws itself with GDI+ paths. Mouse,
 * key, focus and timer handlers update a shared visual state (up, pressed, latched, disabled), the
 * down flag and the hover flags. Each change ends in Invalidate or Repaint, and Paint then redraws
 * from those fields. Paint settles the state and paints the parent background, optionally redraws
 * overlapping sibling glass buttons, then calls DrawButton, which lays the glass layers, caption
 * and picture on top. Buttons on one parent that share a nonzero group index coordinate through
 * AnnounceToGroup and ButtonPressed, so a button going down releases a partner that is down.
 */
#include "controls/StyGlassButton.h"

#include <algorithm>
#include <cmath>

#include "controls/StyGroupBox.h"
#include "platform/classes/TypInfo.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/Gdi.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Opaque grey, used both for the focus outline and for caption text of a disabled button on the
// smooth path.
constexpr ARGB kGreyArgb = 0xFF808080;

// Rounds the fractional curve offsets to whole pixels for the integer point arrays below.
int RoundInt(double v) {
  return static_cast<int>(Round(v));
}

// The stored bytes of a colour at the given alpha (no system colour is
// resolved).
ARGB StoredBytes(TColor color, int alpha) {
  // TColor keeps red in the low byte, then green, then blue, so the bytes are reordered for
  // MakeColor. For example, 0x00FF0000 gives red 0, green 0 and blue 0xFF.
  const uint32_t c = static_cast<uint32_t>(color);
  return MakeColor(alpha, static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                   static_cast<int>((c >> 16) & 0xFF));
}

ARGB Resolved(TColor color, int alpha) {
  // Keeps the RGB of the converted colour and replaces only the top byte with the low 8 bits of
  // alpha. Alpha 173 puts 0xAD in the top byte. Alpha 0 yields a fully transparent copy of the
  // same colour.
  return (ColorToARGB(color) & 0x00FFFFFFu) | (static_cast<ARGB>(alpha & 0xFF) << 24);
}

void RoundedRect(TGPGraphicsPath& p, REAL x, REAL y, REAL w, REAL h, REAL r) {
  // Traces the outline clockwise from the top-left corner: four quarter arcs of diameter 2r,
  // joined by straight edges. With x=1, w=97 and r=4, the top edge runs from 5 to 94.
  const REAL d = 2 * r;
  p.AddArc(x, y, d, d, 180, 90);
  p.AddLine(x + r, y, x + w - r, y);
  p.AddArc(x + w - d, y, d, d, 270, 90);
  p.AddLine(x + w, y + r, x + w, y + h - r);
  p.AddArc(x + w - d, y + h - d, d, d, 0, 90);
  p.AddLine(x + w - r, y + h, x + r, y + h);
  p.AddArc(x, y + h - d, d, d, 90, 90);
  p.AddLine(x, y + h - r, x, y + r);
  p.CloseFigure();
}

void RoundedTop(TGPGraphicsPath& p, REAL x, REAL y, REAL w, REAL h, REAL r) {
  // Rounds only the top corners; the bottom edge is straight. It gives the shine its shape over
  // the upper half of the rectangle.
  const REAL d = 2 * r;
  p.AddArc(x, y, d, d, 180, 90);
  p.AddLine(x + r, y, x + w - r, y);
  p.AddArc(x + w - d, y, d, d, 270, 90);
  p.AddLine(x + w, y + r, x + w, y + h);
  p.AddLine(x + w, y + h, x, y + h);
  p.AddLine(x, y + h, x, y + r);
  p.CloseFigure();
}

// Builds a capsule-like outline. bdRight bends the left edge inward through five points and closes
// the right end with a half circle of diameter h. For h=30 the curve's x offsets are 0, 5, 6, 5
// and 0, since 30/6 is 5 and 30/4.85 rounds to 6. bdLeft mirrors this, with the half circle on the
// left and the bend on the right.
void Curved(TGPGraphicsPath& p, int x, int y, int w, int h, TButtonDirection direction) {
  if (direction == TButtonDirection::bdRight) {
    const GpPointI pts[5] = {{x, y},
                             {x + h / 6, y + h / 4},
                             {RoundInt(x + h / 4.85), y + h / 2},
                             {x + h / 6, y + 3 * h / 4},
                             {x, y + h}};
    p.AddCurve(pts, 5);
    p.AddLine(x, y + h, x + w - h, y + h);
    // Starting at the bottom (90) and sweeping -180 passes through the right-most point to the
    // top, giving the right half circle.
    p.AddArc(x + w - h, y, h, h, 90, -180);
    p.AddLine(x + w - h / 2.0f, y, x, y);
  } else {
    p.AddArc(x, y, h, h, 90, 180);
    p.AddLine(x + h, y, x + w, y);
    const GpPointI pts[5] = {{x + w, y},
                             {x + w - h / 6, y + h / 4},
                             {RoundInt(x + w - h / 4.7), y + h / 2},
                             {x + w - h / 6, y + 3 * h / 4},
                             {x + w, y + h}};
    p.AddCurve(pts, 5);
    p.AddLine(x + w, y + h, x + h, y + h);
  }
  p.CloseFigure();
}

// Upper-half outline that matches Curved, used for the shine. Its end is a quarter arc of a circle
// of diameter 2h, so the arc meets the half's bottom edge vertically.
void CurvedTop(TGPGraphicsPath& p, int x, int y, int w, int h, TButtonDirection direction) {
  if (direction == TButtonDirection::bdRight) {
    const GpPointI pts[3] = {{x, y}, {x + h / 3, y + h / 2}, {RoundInt(x + h / 2.35), y + h}};
    p.AddCurve(pts, 3);
    p.AddLine(RoundInt(x + h / 2.35), y + h, x + w - h, y + h);
    // A zero-height half would mean an empty arc rectangle, so the arc is left out then.
    if (h > 0)
      p.AddArc(x + w - 2 * h, y, 2 * h, 2 * h, 0, -90);
  } else {
    if (h > 0)
      p.AddArc(x, y, 2 * h, 2 * h, 180, 90);
    p.AddLine(x + h, y, x + w, y);
    const GpPointI pts[3] = {
        {x + w, y}, {x + w - h / 3, y + h / 2}, {RoundInt(x + w - h / 2.35), y + h}};
    p.AddCurve(pts, 3);
  }
  p.CloseFigure();
}

}  // namespace

// Sets a default size of 100x32 and the Tahoma font, with no tab stop. Clicks come through
// csClickEvents. The hover timer starts disabled until MouseEntered turns it on.
TStyCustomGlassButton::TStyCustomGlassButton(TComponent* owner) : TCustomControl(owner) {
  SetBounds(Left(), Top(), 100, 32);
  Font()->SetName("Tahoma");
  ShowHint = false;
  SetTabStop(false);
  ControlStyle.Include(csClickEvents);
  // The timer is created with the button as its owner; the other helpers below are freed in the
  // destructor.
  hover_timer_ = Create<TTimer>(this);
  hover_timer_->SetInterval(1);
  hover_timer_->SetEnabled(false);
  hover_timer_->SetOnTimer(TNotifyEvent(this, &TStyCustomGlassButton::HoverTick));
  picture_ = Create<TGDIPPicture>();
  picture_down_ = Create<TGDIPPicture>();
  picture_disabled_ = Create<TGDIPPicture>();
  // Changes to the normal or disabled picture repaint the button.
  picture_->OnChange = TNotifyEvent(this, &TStyCustomGlassButton::PictureChanged);
  picture_disabled_->OnChange = TNotifyEvent(this, &TStyCustomGlassButton::PictureChanged);
  office_hint_ = Create<TStyHintInfo>();
}

TStyCustomGlassButton::~TStyCustomGlassButton() {
  // The hint window may still be null if no shortcut hint was ever shown. FreeAndNil also leaves
  // each pointer null.
  FreeAndNil(hint_window_);
  FreeAndNil(office_hint_);
  FreeAndNil(picture_disabled_);
  FreeAndNil(picture_down_);
  FreeAndNil(picture_);
}

std::string TStyCustomGlassButton::Version() const {
  // Renders the packed version number as text.
  return PackedVersionText(GetVersionNr());
}

void TStyCustomGlassButton::PictureChanged(TObject* sender) {
  (void)sender;
  Invalidate();
}

// Announcing lets each partner in the group copy this AllowAllUp value, so setting it on one
// button sets it for the whole group.
void TStyCustomGlassButton::SetAllowAllUp(bool value) {
  if (value == allow_all_up_)
    return;
  allow_all_up_ = value;
  AnnounceToGroup();
}

void TStyCustomGlassButton::SetGroupIndex(int value) {
  if (value == group_index_)
    return;
  group_index_ = value;
  AnnounceToGroup();
}

// Negative radii are ignored. At design time the radius is capped at half the height: with height
// 32, a request for 20 becomes 16. At run time the value is kept as given.
void TStyCustomGlassButton::SetCornerRadius(int value) {
  if (value < 0 || value == corner_radius_)
    return;
  if (ComponentState().Contains(csDesigning))
    value = std::min(value, Height() / 2);
  corner_radius_ = value;
  Invalidate();
}

// ---------------------------------------------------------------------------
// Group logic

void TStyCustomGlassButton::AnnounceToGroup() {
  // Group 0 means the button is in no group. A button without a parent has no partners.
  if (group_index_ == 0 || Parent() == nullptr)
    return;
  TWinControl* parent = Parent();
  // Every control on the parent is visited, this button included; ButtonPressed ignores the sender
  // itself.
  for (int i = 0; i < parent->ControlCount(); ++i) {
    if (auto* partner = dynamic_cast<TStyCustomGlassButton*>(parent->Controls(i))) {
      partner->ButtonPressed(group_index_, this);
    }
  }
}

void TStyCustomGlassButton::ButtonPressed(int groupIndex, TStyCustomGlassButton* sender) {
  // Only partners with the same group index react.
  if (groupIndex != group_index_ || sender == this)
    return;
  // When the sender is down, a partner that is also down is raised. This keeps at most one latched
  // button per group after each announcement.
  if (sender->Down() && down_) {
    down_ = false;
    state_ = TGlassButtonState::bsUp;
    Invalidate();
  }
  // The group shares one AllowAllUp setting, taken from whichever button announced last.
  allow_all_up_ = sender->AllowAllUp();
}

void TStyCustomGlassButton::SetDown(bool value) {
  // While loading, the streamed value is kept so Loaded can apply it after GroupIndex and Style
  // have also been read. The result of SetDown depends on both.
  if (ComponentState().Contains(csLoading))
    loaded_down_ = value;
  // A plain button outside any group never latches.
  if (group_index_ == 0 && style_ == TStyToolButtonStyle::tasButton)
    value = false;
  // Check-style buttons toggle freely, with no group rules and no AllowAllUp check; Paint shows
  // them pressed while down.
  if (style_ == TStyToolButtonStyle::tasCheck) {
    down_ = value;
    state_ = value ? TGlassButtonState::bsPressed : TGlassButtonState::bsUp;
    Repaint();
    return;
  }
  if (value == down_)
    return;
  if (down_ && !allow_all_up_)
    return;  // a down button stays down
  down_ = value;
  // Invalidation is needed only when the look changes from up. The announcement then releases any
  // other down button in the group.
  if (value) {
    if (state_ == TGlassButtonState::bsUp)
      Invalidate();
    state_ = TGlassButtonState::bsLatched;
    AnnounceToGroup();
  } else {
    state_ = TGlassButtonState::bsUp;
    Repaint();
  }
}

void TStyCustomGlassButton::Loaded() {
  TCustomControl::Loaded();
  // Replays the streamed Down value now that all properties are known.
  if (loaded_down_ != down_)
    SetDown(loaded_down_);
}

void TStyCustomGlassButton::ShowShortCutHint(bool show) {
  // Hiding frees the window. It is created again, without an owner, the next time it is shown.
  if (!show) {
    FreeAndNil(hint_window_);
    return;
  }
  if (hint_window_ == nullptr)
    hint_window_ = Create<TShortCutHintWindow>(nullptr);
  hint_window_->SetCaption(ShortCutHint);
  // Its size first (the window keeps a minimum width), then its place.
  hint_window_->SetBounds(hint_window_->Left(), hint_window_->Top(), hint_window_->Width(),
                          hint_window_->Height());
  // Places the window's centre on the chosen edge of the button's screen rectangle. Example: a
  // button 100 wide at screen (200,300) with a 20x16 hint and shpTop gives left 200+40=240 and top
  // 300-8=292. shpCenter keeps the window where it already is.
  const TPoint p = ClientToScreen(TPoint{0, 0});
  const int hw = hint_window_->Width();
  const int hh = hint_window_->Height();
  int left = hint_window_->Left();
  int top = hint_window_->Top();
  switch (ShortCutHintPos) {
    case TShortCutHintPos::shpLeft:
      left = p.X - hw / 2;
      top = p.Y + (Height() - hh) / 2;
      break;
    case TShortCutHintPos::shpTop:
      left = p.X + (Width() - hw) / 2;
      top = p.Y - hh / 2;
      break;
    case TShortCutHintPos::shpRight:
      left = p.X + Width() - hw / 2;
      top = p.Y + (Height() - hh) / 2;
      break;
    case TShortCutHintPos::shpBottom:
      left = p.X + (Width() - hw) / 2;
      top = p.Y + Height() - hh / 2;
      break;
    case TShortCutHintPos::shpCenter:
      break;
  }
  hint_window_->SetVisible(true);
  hint_window_->SetBounds(left, top, hw, hh);
}

// ---------------------------------------------------------------------------
// Mouse and keys

bool TStyCustomGlassButton::Inside(int x, int y) const {
  // One row below the client area still counts.
  return x >= 0 && x <= ClientWidth() - 1 && y >= 0 && y <= ClientHeight();
}

// Only the left button reacts, and only at run time on an enabled button. mouse_pressed_ feeds
// both the glow and the choice of the down picture.
void TStyCustomGlassButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || ComponentState().Contains(csDesigning) || !Enabled())
    return;
  mouse_pressed_ = true;
  // A button already down keeps its latched look; otherwise it shows pressed.
  if (!down_) {
    state_ = TGlassButtonState::bsPressed;
    Invalidate();
  }
  if (style_ == TStyToolButtonStyle::tasCheck) {
    state_ = TGlassButtonState::bsPressed;
    Repaint();
  }
  // Focus is taken only when TabStop is on, which the constructor turns off.
  if (TabStop() && CanFocus())
    SetFocus();
  // tracking_ lets MouseMove and MouseUp know the press started on this button.
  tracking_ = true;
}

void TStyCustomGlassButton::MouseMove(TShiftState shift, int x, int y) {
  TCustomControl::MouseMove(shift, x, y);
  if (ComponentState().Contains(csDesigning))
    return;
  // While pressed, the look follows the pointer. Outside the button it shows up, or latched if
  // down. Inside it shows pressed, or latched if down. A down check button always shows pressed.
  if (tracking_) {
    TGlassButtonState next = down_ ? TGlassButtonState::bsLatched : TGlassButtonState::bsUp;
    if (Inside(x, y))
      next = down_ ? TGlassButtonState::bsLatched : TGlassButtonState::bsPressed;
    if (style_ == TStyToolButtonStyle::tasCheck && down_)
      next = TGlassButtonState::bsPressed;
    // Repaints only on a real change, so moving within one region does not redraw.
    if (next != state_) {
      state_ = next;
      Invalidate();
    }
  } else if (!mouse_in_control_) {
    // Outside a press, moving over a button not yet marked as hovered asks UpdateTracking whether
    // the pointer has entered.
    UpdateTracking();
  }
}

void TStyCustomGlassButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Other buttons and design-time clicks only get the base handling.
  if (button != mbLeft || ComponentState().Contains(csDesigning)) {
    TCustomControl::MouseUp(button, shift, x, y);
    return;
  }
  mouse_pressed_ = false;
  Invalidate();
  if (tracking_) {
    tracking_ = false;
    const bool inside = Inside(x, y);
    // Ungrouped: the look returns to up and the hover flag is cleared, to be re-evaluated by
    // UpdateTracking below. A check button toggles Down, and Paint restores its pressed look while
    // it is down.
    if (group_index_ == 0) {
      state_ = TGlassButtonState::bsUp;
      mouse_in_control_ = false;
      if (style_ == TStyToolButtonStyle::tasCheck) {
        SetDown(!down_);
        state_ = TGlassButtonState::bsUp;
      }
      if (inside && state_ != TGlassButtonState::bsPressed &&
          state_ != TGlassButtonState::bsLatched) {
        Invalidate();
      }
    } else if (inside) {
      // Grouped and released inside: Down toggles. SetDown still refuses to raise a down button
      // unless AllowAllUp is set.
      SetDown(!down_);
      if (down_)
        Repaint();
    } else if (down_) {
      state_ = TGlassButtonState::bsLatched;
      Repaint();
    }
    UpdateTracking();
  }
  // Base handling runs after Down and the state have been updated.
  TCustomControl::MouseUp(button, shift, x, y);
  Invalidate();
}

void TStyCustomGlassButton::UpdateTracking() {
  // Disabled buttons neither start nor end a hover here.
  if (!Enabled())
    return;
  TPoint cursor;
  GetCursorPos(&cursor);
  // The control under the cursor decides whether this is treated as an enter or a leave. Because
  // MouseUp calls this, OnMouseEnter can fire again while the pointer is already inside.
  if (FindDragTarget(cursor, true) != this) {
    MouseLeft();
  } else {
    MouseEntered();
  }
}

void TStyCustomGlassButton::MouseEntered() {
  mouse_in_control_ = true;
  // The timer polls the pointer so a hover can end even when no leave message arrives.
  hover_timer_->SetEnabled(true);
  if (OnMouseEnter.Assigned())
    OnMouseEnter(this);
}

void TStyCustomGlassButton::MouseLeft() {
  hover_timer_->SetEnabled(false);
  mouse_in_control_ = false;
  if (OnMouseLeave.Assigned())
    OnMouseLeave(this);
}

void TStyCustomGlassButton::CMMouseEnter(TControl* control) {
  TCustomControl::CMMouseEnter(control);
  // The message names the control entered. Only the button itself, or no control, counts, so
  // entering a child control is ignored.
  if (control == this || control == nullptr)
    MouseEntered();
}

void TStyCustomGlassButton::CMMouseLeave(TControl* control) {
  TCustomControl::CMMouseLeave(control);
  if (control == this || control == nullptr)
    MouseLeft();
}

void TStyCustomGlassButton::HoverTick(TObject* sender) {
  (void)sender;
  TPoint cursor;
  GetCursorPos(&cursor);
  const TPoint p = ScreenToClient(cursor);
  // Once the pointer is outside the client rectangle, the hover ends. An enabled button repaints
  // to drop the hover look.
  if (!ClientRect().Contains(p)) {
    hover_timer_->SetEnabled(false);
    mouse_in_control_ = false;
    if (Enabled())
      Invalidate();
  } else if (PointerMovesReported()) {
    // The pointer's leaving will come as CMMouseLeave, which ends the hover
    // as this tick would: polling it until then would only wake the program
    // 100 times a second while the pointer rests on the button.
    hover_timer_->SetEnabled(false);
  }
}

void TStyCustomGlassButton::KeyDown(uint16_t& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  // Enter clicks only while this button holds focus (active_) and Shift is up.
  if (key == VK_RETURN && active_ && !shift.Contains(ssShift))
    Click();
}

void TStyCustomGlassButton::KeyPress(char& key) {
  TCustomControl::KeyPress(key);
  // Space clicks whenever the key press reaches the button, with no focus check.
  if (key == ' ')
    Click();
}

void TStyCustomGlassButton::CMEnabledChanged() {
  // Enabled, font and text changes all alter what Paint draws, so each handler invalidates.
  TCustomControl::CMEnabledChanged();
  Invalidate();
}
void TStyCustomGlassButton::CMFontChanged() {
  TCustomControl::CMFontChanged();
  Invalidate();
}
void TStyCustomGlassButton::CMTextChanged() {
  TCustomControl::CMTextChanged();
  Invalidate();
}
void TStyCustomGlassButton::DoEnter() {
  // Focus changes show or hide the focus outline.
  TCustomControl::DoEnter();
  Invalidate();
}
void TStyCustomGlassButton::DoExit() {
  TCustomControl::DoExit();
  Invalidate();
}
void TStyCustomGlassButton::CMFocusChanged(TWinControl* focused) {
  TCustomControl::CMFocusChanged(focused);
  // active_ gates the Enter-key click in KeyDown.
  active_ = focused == this;
}

// ---------------------------------------------------------------------------
// Painting

namespace {

// A part of `control`'s bounds (parent coordinates) in its client
// coordinates; the part lies inside the bounds, so nothing overflows
// wherever the control is.
TRect InClientOf(const TRect& part, const TControl& control) {
  // Subtracts the control's origin. A control at Left 50 maps a part starting at 60 to 10.
  return {part.Left - control.Left(), part.Top - control.Top(), part.Right - control.Left(),
          part.Bottom - control.Top()};
}

}  // namespace

void TStyCustomGlassButton::Paint() {
  // The state is derived from Enabled on every paint. Disabling also ends any press in progress.
  // Re-enabling returns to latched for a down grouped button and to up otherwise.
  if (!Enabled()) {
    state_ = TGlassButtonState::bsDisabled;
    tracking_ = false;
  } else if (state_ == TGlassButtonState::bsDisabled) {
    state_ = down_ && group_index_ != 0 ? TGlassButtonState::bsLatched : TGlassButtonState::bsUp;
  }
  if (style_ == TStyToolButtonStyle::tasCheck && down_)
    state_ = TGlassButtonState::bsPressed;

  TCanvas* canvas = Canvas();
  // The parent background goes down first, because the glass layers are partly transparent.
  PaintParentBackground(this, canvas);
  // For each overlapping sibling glass button, the overlap of this canvas is copied into a bitmap
  // the size of the sibling, at the sibling's own coordinates. The sibling is drawn over it and
  // the result is copied back. Example: this button at (0,0,100,32) and a sibling at (80,0,180,32)
  // give the overlap (80,0,100,32), which is (0,0,20,32) on the sibling.
  if (force_transparent_ && Parent() != nullptr) {
    TWinControl* parent = Parent();
    for (int i = 0; i < parent->ControlCount(); ++i) {
      auto* sibling = dynamic_cast<TStyCustomGlassButton*>(parent->Controls(i));
      if (sibling == nullptr || sibling == this)
        continue;
      TRect common;
      if (!IntersectRect(common, BoundsRect(), sibling->BoundsRect()))
        continue;
      TBitmap* bitmap = Create<TBitmap>();
      bitmap->SetSize(sibling->Width(), sibling->Height());
      const TRect mine = InClientOf(common, *this);
      const TRect theirs = InClientOf(common, *sibling);
      bitmap->Canvas()->CopyRect(theirs, canvas, mine);
      sibling->DrawButton(bitmap->Canvas());
      canvas->CopyRect(mine, bitmap->Canvas(), theirs);
      bitmap->Free();
    }
  }
  // This button is drawn last, over any sibling parts composited above.
  DrawButton(canvas);
}

void TStyCustomGlassButton::DrawButton(TCanvas* canvas) {
  TGDIPPicture* picture = picture_;
  // The disabled picture wins when it is set. The down picture is used only while the left button
  // is held with the pointer inside. Otherwise the normal picture is used.
  if (!Enabled() && !picture_disabled_->Empty()) {
    picture = picture_disabled_;
  } else if (mouse_pressed_ && mouse_in_control_ && !picture_down_->Empty()) {
    picture = picture_down_;
  }
  {
    // The background's Graphics object is released at the end of this block, before a second one
    // is created on the same canvas for the content.
    TGPGraphics g(canvas);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    DrawGlassBackground(g);
  }
  // The outline needs both focus and ShowFocusRect, which defaults to false.
  const bool focused = Focused() && show_focus_rect_;
  TGPGraphics g(canvas);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  DrawGlassContent(canvas, g, picture, focused);
}

void TStyCustomGlassButton::DrawGlassBackground(TGPGraphics& g) {
  // One less than the client size keeps 1-pixel strokes on the right and bottom edges inside the
  // control. With a 100x32 client, w=99 and h=31, the inner shape is (1,1,97,29) and the shine
  // half is 14.
  const int w = ClientWidth() - 1;
  const int h = ClientHeight() - 1;
  const REAL r = static_cast<REAL>(corner_radius_);
  auto shape = [&](TGPGraphicsPath& p, int x, int y, int sw, int sh) {
    if (shape_ == TButtonShape::btsRectangle) {
      RoundedRect(p, x, y, sw, sh, r);
    } else {
      Curved(p, x, y, sw, sh, direction_);
    }
  };
  {  // 1. Outer border.
    TGPGraphicsPath p;
    shape(p, 0, 0, w, h);
    TGPPen pen(ColorToARGB(outer_border_color_), 1);
    g.DrawPath(&pen, &p);
  }
  // 2. The inner rectangle.
  const int ix = 1, iy = 1, iw = w - 2, ih = h - 2;
  {  // 3. Body.
    TGPGraphicsPath p;
    shape(p, ix, iy, iw, ih);
    // The body uses the back colour at alpha 127, so the parent background shows through.
    TGPSolidBrush brush(StoredBytes(back_color_, 127));
    g.FillPath(&brush, &p);
  }
  // 4. Glow.
  if (mouse_pressed_ || down_ || state_ == TGlassButtonState::bsPressed ||
      state_ == TGlassButtonState::bsLatched) {
    TGPGraphicsPath clip;
    shape(clip, ix, iy, iw, ih);
    TGPRegion region(&clip);
    // Clipping to the inner shape keeps the oversized ellipse inside the border.
    g.SetClip(&region);
    TGPGraphicsPath ellipse;
    // The ellipse is centred horizontally (ix - 0.35iw + 0.85iw = ix + 0.5iw) and vertically at iy
    // + 1.0ih, the inner bottom edge. The glow therefore rises from the bottom centre.
    ellipse.AddEllipse(ix - 0.35f * iw, iy - 0.15f * ih, 1.7f * iw, 2.3f * ih);
    TGPPathGradientBrush glow(&ellipse);
    glow.SetCenterColor(Resolved(glow_color_, 173));
    const ARGB surround = Resolved(glow_color_, 0);
    int count = 1;
    // A single surround colour covers the whole boundary. The glow fades from alpha 173 at the
    // centre to fully transparent at the edge.
    glow.SetSurroundColors(&surround, count);
    g.FillPath(&glow, &ellipse);
    g.ResetClip();
  }
  // 5. Shine.
  const int half = ih >> 1;
  // Shapes too small for a one-pixel shine are skipped.
  if (iw >= 1 && half >= 1) {
    TGPGraphicsPath p;
    if (shape_ == TButtonShape::btsRectangle) {
      RoundedTop(p, ix, iy, iw, half, r);
    } else {
      CurvedTop(p, ix, iy, iw, half, direction_);
    }
    // The gradient rectangle is one pixel taller than the shine path. The shine goes from alpha
    // 153 at the top to 51 at its bottom.
    TGPLinearGradientBrush shine(GpRectF{static_cast<REAL>(ix), static_cast<REAL>(iy),
                                         static_cast<REAL>(iw), static_cast<REAL>(half + 1)},
                                 Resolved(shine_color_, 153), Resolved(shine_color_, 51),
                                 LinearGradientModeVertical);
    g.FillPath(&shine, &p);
  }
  // 6. Symbol.
  if (symbol_color_ != clNone && symbol_ != TBackGroundSymbol::bsNone)
    DrawSymbol(g);
  {  // 7. Inner border.
    // The inner border is drawn last so it lies over the body, glow, shine and symbol.
    TGPGraphicsPath p;
    shape(p, ix, iy, iw, ih);
    TGPPen pen(ColorToARGB(inner_border_color_), 1);
    g.DrawPath(&pen, &p);
  }
}

void TStyCustomGlassButton::DrawSymbol(TGPGraphics& g) {
  // Symbols are laid out as fractions of the client size minus one. Polygon points use integer
  // division, while rectangles and arrows use doubles. Every part uses the symbol colour at alpha
  // 160.
  const int w = ClientWidth() - 1;
  const int h = ClientHeight() - 1;
  const double fw = w, fh = h;
  const ARGB color = StoredBytes(symbol_color_, 160);
  TGPSolidBrush brush(color);
  auto triangle = [&](GpPointI a, GpPointI b, GpPointI c) {
    TGPGraphicsPath p;
    const GpPointI pts[3] = {a, b, c};
    p.AddPolygon(pts, 3);
    g.FillPath(&brush, &p);
  };
  auto rect = [&](double x, double y, double rw, double rh) {
    g.FillRectangle(&brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(rw),
                    static_cast<REAL>(rh));
  };
  auto arrow = [&](double x1, double y1, double x2, double y2) {
    // The arrow pen is a quarter of the height wide, 7.75 for h=31, with an arrow-anchor end cap
    // at the second point.
    TGPPen pen(color, static_cast<REAL>(fh / 4));
    pen.SetEndCap(LineCapArrowAnchor);
    TGPGraphicsPath p;
    p.AddLine(static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2),
              static_cast<REAL>(y2));
    g.DrawPath(&pen, &p);
  };
  auto speaker = [&](TGPPen& pen) {
    // A hexagon made of a box and a flared cone. The divider line between them lies at w/2 - w/15.
    const GpPointI pts[6] = {
        {w / 2 - w / 6 - w / 15, h / 10 + h / 4}, {w / 2 - w / 15, h / 10 + h / 4},
        {w / 2 + w / 5 - w / 15, h / 4},          {w / 2 + w / 5 - w / 15, 3 * h / 4},
        {w / 2 - w / 15, 3 * h / 4 - h / 10},     {w / 2 - w / 6 - w / 15, 3 * h / 4 - h / 10}};
    TGPGraphicsPath outline;
    outline.AddPolygon(pts, 6);
    g.DrawPath(&pen, &outline);
    TGPGraphicsPath divider;
    divider.AddLine(
        static_cast<REAL>(fw / 2 - fw / 15), static_cast<REAL>(fh / 4 + fh / 10 + fw / 40),
        static_cast<REAL>(fw / 2 - fw / 15), static_cast<REAL>(fh - (fh / 4 + fh / 10 + fw / 40)));
    g.DrawPath(&pen, &divider);
  };
  switch (symbol_) {
    case TBackGroundSymbol::bsArrowLeft:
      arrow(fw - fw / 5, fh / 2, fw / 8, fh / 2);
      break;
    case TBackGroundSymbol::bsArrowRight:
      arrow(fw / 6, fh / 2, fw - fw / 8, fh / 2);
      break;
    case TBackGroundSymbol::bsArrowUp:
      arrow(fw / 2, fh - fh / 5, fw / 2, fh / 8);
      break;
    case TBackGroundSymbol::bsArrowDown:
      arrow(fw / 2, fh / 5, fw / 2, fh - fh / 8);
      break;
    case TBackGroundSymbol::bsPlay:
      // With w=99: w/20 is 4 and w/4 is 24, so the triangle spans x from 28 to 4+99-24=79.
      triangle({w / 20 + w / 4, h / 4}, {w / 20 + w - w / 4, h / 2}, {w / 20 + w / 4, h - h / 4});
      break;
    case TBackGroundSymbol::bsPause:
      rect(fw / 4, fh / 4, (fw / 2 - fw / 10) / 2, fh / 2);
      rect(fw / 2 + fw / 20, fh / 4, (fw / 2 - fw / 10) / 2, fh / 2);
      break;
    case TBackGroundSymbol::bsStop:
      rect(fw / 4 + fw / 20, fh / 4 + fh / 20, fw / 2 - fw / 10, fh / 2 - fh / 10);
      break;
    case TBackGroundSymbol::bsFastForward:
    case TBackGroundSymbol::bsForward: {
      // Forward shifts both triangles right by w/12. Fast forward keeps them unshifted and adds a
      // bar of width w/12 at three quarters of the width.
      const int dx = symbol_ == TBackGroundSymbol::bsForward ? w / 12 : 0;
      triangle({w / 4 + dx, h / 4}, {w / 2 + dx, h / 2}, {w / 4 + dx, h - h / 4});
      triangle({w / 2 + dx, h / 4}, {3 * w / 4 + dx, h / 2}, {w / 2 + dx, h - h / 4});
      if (symbol_ == TBackGroundSymbol::bsFastForward)
        rect(3 * fw / 4, fh / 4, fw / 12, fh / 2);
      break;
    }
    case TBackGroundSymbol::bsBackward: {
      // Backward shifts the triangles left by w/12. Fast backward keeps them in place and adds a
      // bar just left of them.
      const int d = w / 12;
      triangle({w / 4 - d, h / 2}, {w / 2 - d, h / 4}, {w / 2 - d, h - h / 4});
      triangle({w / 2 - d, h / 2}, {3 * w / 4 - d, h / 4}, {3 * w / 4 - d, h - h / 4});
      break;
    }
    case TBackGroundSymbol::bsFastBackward:
      triangle({w / 4, h / 2}, {w / 2, h / 4}, {w / 2, h - h / 4});
      triangle({w / 2, h / 2}, {3 * w / 4, h / 4}, {3 * w / 4, h - h / 4});
      rect(fw / 4 - fw / 12, fh / 4, fw / 12, fh / 2);
      break;
    case TBackGroundSymbol::bsSpeaker:
    case TBackGroundSymbol::bsNoSpeaker: {
      TGPPen pen(color, static_cast<REAL>(fw / 20));
      speaker(pen);
      // The muted speaker adds a diagonal stroke across the outline, drawn with the same pen.
      if (symbol_ == TBackGroundSymbol::bsNoSpeaker) {
        TGPGraphicsPath stroke;
        stroke.AddLine(static_cast<REAL>(RoundInt(fw / 2 - fw / 3.5 - fw / 15)),
                       static_cast<REAL>(3 * fh / 4 - fh / 10),
                       static_cast<REAL>(fw / 2 + fw / 3 - fw / 15),
                       static_cast<REAL>(fh / 4 + fh / 12 + fw / 40));
        g.DrawPath(&pen, &stroke);
      }
      break;
    }
    case TBackGroundSymbol::bsNone:
      break;
  }
}

void TStyCustomGlassButton::DrawGlassContent(TCanvas* canvas, TGPGraphics& g, TGDIPPicture* picture,
                                             bool focused) {
  // The focus outline goes down first, and the picture is drawn last, on top of the caption.
  if (focused)
    DrawFocusOutline(g);
  const std::string caption = GlassCaption();
  // The picture's size; beside a caption it keeps two pixels more.
  const bool has_picture = picture != nullptr && !picture->Empty();
  // q is the picture height. p is its width plus 2 beside a caption, so a 16x16 picture gives p=18
  // and q=16.
  const int q = has_picture ? picture->Height() : 0;
  int p = has_picture ? picture->Width() : 0;
  if (!caption.empty() && p >= 1)
    p += 2;
  // The anti-aliased path needs an outline face the screen lists (the
  // substituted faces are listed too); otherwise plain text output.
  const bool listed_face = Screen != nullptr && Screen->Fonts()->IndexOf(Font()->Name()) >= 0;
  // The smooth path needs anti-aliasing turned on and a font face the screen lists; otherwise the
  // canvas draws plain text.
  const bool smooth = anti_alias_ != TAntiAlias::aaNone && listed_face;
  TCaptionBox box;
  // The returned box describes the caption's extent. PicturePosition uses it to place the picture
  // beside the text.
  if (!caption.empty() && smooth)
    box = DrawSmoothCaption(g, caption, p, q);
  else if (!caption.empty())
    box = DrawPlainCaption(canvas, caption, p);
  // The picture on top, unstretched.
  if (!has_picture)
    return;
  const TPoint at = PicturePosition(!caption.empty(), smooth, p, q, box);
  // The picture is drawn at its natural size at the computed point.
  picture->Draw(canvas, Bounds(at.X, at.Y, picture->Width(), picture->Height()));
}

void TStyCustomGlassButton::DrawFocusOutline(TGPGraphics& g) {
  const int width = ClientWidth();
  const int height = ClientHeight();
  TGPGraphicsPath p;
  if (shape_ == TButtonShape::btsRectangle) {
    // The outline is inset 4 pixels with a radius reduced by 2, so it follows the border: a 100x32
    // client gives (4,4,92,24). The curved shape is inset 6 and 5 instead.
    RoundedRect(p, 4, 4, width - 8, height - 8, static_cast<REAL>(corner_radius_ - 2));
  } else {
    Curved(p, 6, 5, width - 12, height - 10, direction_);
  }
  TGPPen pen(kGreyArgb, 1);
  g.DrawPath(&pen, &p);
}

std::string TStyCustomGlassButton::GlassCaption() {
  // A hidden caption yields an empty string, so neither caption path runs.
  std::string caption = show_caption_ ? Caption() : std::string();
  // Replaces each literal two-character backslash-n with carriage return and line feed pairs in
  // the order "\n\r". "A\\nB" becomes "A", "\n\r", "B".
  for (size_t at = caption.find("\\n"); at != std::string::npos; at = caption.find("\\n", at)) {
    caption.replace(at, 2, "\n\r");
    // Skips past the inserted pair, so the search continues after it.
    at += 2;
  }
  return caption;
}

TStyCustomGlassButton::TCaptionBox TStyCustomGlassButton::DrawSmoothCaption(
    TGPGraphics& g, const std::string& caption, int p, int q) {
  using L = TButtonLayout;
  const int width = ClientWidth();
  const int height = ClientHeight();
  // Builds a GDI+ font from the control font's name and point size. Bold, italic and underline are
  // mapped; no other style is.
  TGPFontFamily family(Font()->Name());
  int style = 0;
  if (Font()->HasStyle(fsBold))
    style |= FontStyleBold;
  if (Font()->HasStyle(fsItalic))
    style |= FontStyleItalic;
  if (Font()->HasStyle(fsUnderline))
    style |= FontStyleUnderline;
  TGPFont font(&family, static_cast<REAL>(Font()->Size()), style, UnitPoint);
  TGPStringFormat format(0);
  // Horizontal alignment is near for left-adjusted, far for right-adjusted, and centred otherwise.
  // Vertical alignment follows top- and bottom-adjusted the same way.
  format.SetAlignment(layout_ == L::blGlyphLeftAdjusted    ? StringAlignmentNear
                      : layout_ == L::blGlyphRightAdjusted ? StringAlignmentFar
                                                           : StringAlignmentCenter);
  format.SetLineAlignment(layout_ == L::blGlyphTopAdjusted      ? StringAlignmentNear
                          : layout_ == L::blGlyphBottomAdjusted ? StringAlignmentFar
                                                                : StringAlignmentCenter);
  // An ampersand in the caption underlines the next character instead of being drawn.
  format.SetHotkeyPrefix(HotkeyPrefixShow);
  format.SetTrimming(StringTrimmingNone);
  g.SetTextRenderingHint(anti_alias_ == TAntiAlias::aaClearType ? TextRenderingHintClearTypeGridFit
                                                                : TextRenderingHintAntiAlias);
  GpRectF box;
  // The string is measured against the whole client rectangle, so the returned extent ignores the
  // space reserved for the picture.
  g.MeasureString(caption, -1, &font,
                  GpRectF{0, 0, static_cast<REAL>(width), static_cast<REAL>(height)}, &format, box);
  const TCaptionBox extent{box.X, box.Width, box.Height};
  GpRectF text;
  switch (layout_) {
    case L::blGlyphLeft:
    case L::blGlyphLeftAdjusted:
      // The text rectangle leaves room for the picture on its side. With width 100 and p=18,
      // glyph-left text starts at 20 and is 80 wide.
      text = GpRectF{static_cast<REAL>(2 + p), 0, static_cast<REAL>(width - 2 - p),
                     static_cast<REAL>(height)};
      break;
    case L::blGlyphTop:
    case L::blGlyphTopAdjusted:
      text = GpRectF{0, static_cast<REAL>(q), static_cast<REAL>(width),
                     static_cast<REAL>(height - 2 - q)};
      break;
    case L::blGlyphRight:
    case L::blGlyphRightAdjusted:
      text = GpRectF{2, 0, static_cast<REAL>(width - 4 - p), static_cast<REAL>(height)};
      break;
    case L::blGlyphBottom:
    case L::blGlyphBottomAdjusted:
      text = GpRectF{0, 2, static_cast<REAL>(width), static_cast<REAL>(height - 2 - q)};
      break;
  }
  // Disabled captions are drawn in grey instead of the font colour.
  TGPSolidBrush brush(Enabled() ? ColorToARGB(Font()->Color()) : kGreyArgb);
  g.DrawString(caption, -1, &font, text, &format, &brush);
  return extent;
}

TStyCustomGlassButton::TCaptionBox TStyCustomGlassButton::DrawPlainCaption(
    TCanvas* canvas, const std::string& caption, int p) {
  using L = TButtonLayout;
  const int width = ClientWidth();
  const int height = ClientHeight();
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->Assign(Font());
  TRect measure{0, 0, width, height};
  // DT_CALCRECT only measures; measure receives the text's size.
  DrawText(canvas, caption, &measure, DT_CALCRECT | DT_CENTER);
  TCaptionBox extent;
  extent.Width = measure.Width();
  extent.Height = measure.Height();
  // Centres the text and the picture together. With width 100, text width 40 and p=18, Left is 21,
  // so the text rectangle starts at 39 and the picture later sits at 21.
  extent.Left = (width - extent.Width - p) / 2;
  // The default covers both glyph-left layouts: a single vertically centred line, aligned to the
  // rectangle's left.
  UINT flags = DT_VCENTER | DT_SINGLELINE;
  switch (layout_) {
    case L::blGlyphTop:
    case L::blGlyphRight:
    case L::blGlyphBottom:
      flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
      break;
    case L::blGlyphRightAdjusted:
      flags = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
      break;
    case L::blGlyphTopAdjusted:
      // Top-adjusted text may span several lines and sits at the top.
      flags = DT_CENTER;
      break;
    case L::blGlyphBottomAdjusted:
      flags = DT_CENTER | DT_BOTTOM | DT_SINGLELINE;
      break;
    default:
      break;
  }
  TRect text{p + static_cast<int>(extent.Left), 0, width - 2, height};
  if (layout_ == L::blGlyphLeftAdjusted)
    text = TRect{2 + p + 2, 0, width, height};
  canvas->Font()->SetColor(Enabled() ? Font()->Color() : clGray);
  DrawText(canvas, caption, &text, flags);
  return extent;
}

TPoint TStyCustomGlassButton::PicturePosition(bool captioned, bool smooth, int p, int q,
                                              const TCaptionBox& box) {
  using L = TButtonLayout;
  const int width = ClientWidth();
  const int height = ClientHeight();
  int left = 0, top = 0;
  // Without a caption the picture is centred, never placed at a negative offset.
  if (!captioned) {
    left = std::max(0, (width - p) / 2);
    top = std::max(0, (height - q) / 2);
  } else {
    switch (layout_) {
      case L::blGlyphLeft:
        // The picture goes at the caption's left offset, at least 2 pixels in. The smooth path
        // moves it left by half of p, since its measured Left is already centred.
        left = std::max(2, smooth ? RoundInt(box.Left - p / 2) : RoundInt(box.Left));
        top = std::max(0, (height - q) / 2);
        break;
      case L::blGlyphTop:
        left = std::max(0, (width - p) / 2);
        top =
            std::max(2, std::max(0, RoundInt(height - 2 - q - box.Height) / 2) - (smooth ? 0 : 4));
        break;
      case L::blGlyphRight: {
        // The picture sits after a centred text slot: with width 100, p=18 and text width 40,
        // (100-4-18-40)/2 is 19, plus 40+4 gives 63. It is pulled back to width-p-2 if it would
        // run off the edge.
        left = std::max(0, RoundInt(width - 4 - p - box.Width) / 2) + RoundInt(box.Width) + 4;
        if (left > width - p)
          left = width - p - 2;
        top = std::max(0, (height - q) / 2);
        break;
      }
      case L::blGlyphBottom:
        left = std::max(0, (width - p) / 2);
        // The picture goes below the caption by the text height plus a gap of 2 (smooth) or 5
        // (plain). It is capped to stay 2 pixels above the bottom.
        top = std::max(0, RoundInt(height - 2 - q - box.Height) / 2) +
              (smooth ? RoundInt(box.Height + 2) : RoundInt(box.Height + 5));
        if (top > height - q)
          top = height - q - 2;
        break;
      case L::blGlyphLeftAdjusted:
        left = std::max(2, RoundInt(box.Left - p / 2));
        top = std::max(0, (height - q) / 2);
        break;
      case L::blGlyphRightAdjusted:
        left = width - p - 2;
        top = std::max(0, (height - q) / 2);
        break;
      case L::blGlyphTopAdjusted:
        left = std::max(0, (width - p) / 2);
        top = 2;
        break;
      case L::blGlyphBottomAdjusted:
        left = std::max(0, (width - p) / 2);
        if (smooth) {
          top = height / 2 + RoundInt(box.Height + 2);
          if (top > height - q)
            top = height - q - 2;
        } else {
          // Plain bottom-adjusted text sits on the bottom line, so the picture goes at the bottom
          // too.
          top = height - q - 2;
        }
        break;
    }
  }
  return TPoint{left, top};
}

void RegisterGlassButtonClass() {
  // Publishes each streamed property with its name, getter, setter and default value. Enum
  // properties also list their value names. The pictures and the office hint are published as
  // objects through their getters only.
  RegisterClass<TStyGlassButton>()
      .Bool("AllowAllUp", &TStyGlassButton::AllowAllUp, &TStyGlassButton::SetAllowAllUp, false)
      .Enum("AntiAlias", &TStyGlassButton::AntiAlias, &TStyGlassButton::SetAntiAlias,
            {"aaNone", "aaClearType", "aaAntiAlias"}, TAntiAlias::aaClearType)
      .MappedInteger("BackColor", &TStyGlassButton::BackColor, &TStyGlassButton::SetBackColor,
                     kColorIdents, clBlack)
      .Enum("BackGroundSymbol", &TStyGlassButton::BackGroundSymbol,
            &TStyGlassButton::SetBackGroundSymbol,
            {"bsArrowLeft", "bsArrowRight", "bsArrowUp", "bsArrowDown", "bsPlay", "bsPause",
             "bsStop", "bsFastForward", "bsForward", "bsBackward", "bsFastBackward", "bsSpeaker",
             "bsNoSpeaker", "bsNone"},
            TBackGroundSymbol::bsNone)
      .MappedInteger("BackGroundSymbolColor", &TStyGlassButton::BackGroundSymbolColor,
                     &TStyGlassButton::SetBackGroundSymbolColor, kColorIdents, clWhite)
      .MappedInteger("ForeColor", &TStyGlassButton::ForeColor, &TStyGlassButton::SetForeColor,
                     kColorIdents, clWhite)
      .MappedInteger("GlowColor", &TStyGlassButton::GlowColor, &TStyGlassButton::SetGlowColor,
                     kColorIdents, static_cast<TColor>(0xFFBD8D))
      .MappedInteger("InnerBorderColor", &TStyGlassButton::InnerBorderColor,
                     &TStyGlassButton::SetInnerBorderColor, kColorIdents, clBlack)
      .MappedInteger("OuterBorderColor", &TStyGlassButton::OuterBorderColor,
                     &TStyGlassButton::SetOuterBorderColor, kColorIdents, clWhite)
      .MappedInteger("ShineColor", &TStyGlassButton::ShineColor, &TStyGlassButton::SetShineColor,
                     kColorIdents, clWhite)
      .Bool("ForceTransparent", &TStyGlassButton::ForceTransparent,
            &TStyGlassButton::SetForceTransparent, false)
      .String("ShortCutHint", &TStyGlassButton::ShortCutHint, &TStyGlassButton::ShortCutHint, "")
      .Object("Picture", &TStyGlassButton::Picture)
      .Object("PictureDown", &TStyGlassButton::PictureDown)
      .Object("PictureDisabled", &TStyGlassButton::PictureDisabled)
      .Object("OfficeHint", &TStyGlassButton::OfficeHint)
      .Enum("ButtonDirection", &TStyGlassButton::ButtonDirection,
            &TStyGlassButton::SetButtonDirection, {"bdLeft", "bdRight"}, TButtonDirection::bdRight)
      .Enum("ButtonShape", &TStyGlassButton::ButtonShape, &TStyGlassButton::SetButtonShape,
            {"btsRectangle", "btsCurvedRectangle"}, TButtonShape::btsRectangle)
      .Integer("CornerRadius", &TStyGlassButton::CornerRadius, &TStyGlassButton::SetCornerRadius, 4)
      .Bool("Down", &TStyGlassButton::Down, &TStyGlassButton::SetDown, false)
      .Integer("GroupIndex", &TStyGlassButton::GroupIndex, &TStyGlassButton::SetGroupIndex, 0)
      .Enum("Layout", &TStyGlassButton::Layout, &TStyGlassButton::SetLayout,
            {"blGlyphLeft", "blGlyphTop", "blGlyphRight", "blGlyphBottom", "blGlyphLeftAdjusted",
             "blGlyphRightAdjusted", "blGlyphTopAdjusted", "blGlyphBottomAdjusted"},
            TButtonLayout::blGlyphLeft)
      .Bool("ShowCaption", &TStyGlassButton::ShowCaption, &TStyGlassButton::SetShowCaption, true)
      .Bool("ShowFocusRect", &TStyGlassButton::ShowFocusRect, &TStyGlassButton::SetShowFocusRect,
            false)
      .Enum("Style", &TStyGlassButton::Style, &TStyGlassButton::SetStyle, {"tasButton", "tasCheck"},
            TStyToolButtonStyle::tasButton)
      .String("Version", &TStyGlassButton::Version, &TStyGlassButton::SetVersion, "1.0.1.0")
      .Event("OnMouseEnter", &TStyGlassButton::OnMouseEnter, &TStyGlassButton::OnMouseEnter)
      .Event("OnMouseLeave", &TStyGlassButton::OnMouseLeave, &TStyGlassButton::OnMouseLeave);
}

// The canvas's drawing: its state and clip, lines, boxes, ellipses and
// polygons through our own rasteriser (CanvasRaster.cpp, so that pixels
// follow GDI's rules exactly), QPainter for text.
#include "platform/graphics/Canvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/forms/QtTextPrivate.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CanvasRasterPrivate.h"

// ---------------------------------------------------------------------------
// Saved state

struct TCanvas::State {
  // The snapshot records whether a clip was set, not just its region: on restore a state with no
  // clip clears the clip so the whole target is drawable again, while an empty region that was set
  // keeps clipping everything.
  bool hasClip = false;
  QRegion clip;
  TPoint origin;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  // The saved font, pen and brush are copies owned by the state and freed when it is destroyed.
  TFont* font = nullptr;
  TPen* pen = nullptr;
  TBrush* brush = nullptr;

  State() = default;
  // Moving hands the three objects over and nulls them in the source, so the moved-from state and
  // the new one never free the same object; being noexcept, it lets the vector of saved states
  // move its entries when it grows.
  State(State&& o) noexcept
      : hasClip(o.hasClip),
        clip(std::move(o.clip)),
        origin(o.origin),
        text(o.text),
        bk(o.bk),
        font(std::exchange(o.font, nullptr)),
        pen(std::exchange(o.pen, nullptr)),
        brush(std::exchange(o.brush, nullptr)) {}
  // Only move construction is needed (push_back and pop_back); assigning one state over another
  // would have to free its objects first, so it is ruled out.
  State& operator=(State&&) = delete;
  ~State() {
    FreeObject(font);
    FreeObject(pen);
    FreeObject(brush);
  }
};

using raster::BrushPaint;
using raster::ClipBounds;
using raster::Device;
using raster::DeviceOf;
using raster::DrawBox;
using raster::ForEachFrameRun;
using raster::i64;
using raster::Inside;
using raster::Paint;
using raster::Segments;
using raster::Span;
using raster::StrokeChain;

// ---------------------------------------------------------------------------
// Life cycle and state

TCanvas::TCanvas()
    : font_(Create<TFont>()),
      pen_(Create<TPen>()),
      brush_(Create<TBrush>()),
      scratch_(std::make_unique<TCanvasScratch>()) {}

// Delegating first creates the font, pen, brush and scratch; the destructor never frees the target
// image.
TCanvas::TCanvas(QImage* target) : TCanvas() {
  target_ = target;
}

// The saved states go first, freeing their copies before the canvas's own font, pen and brush.
TCanvas::~TCanvas() {
  saved_.clear();
  font_->Free();
  pen_->Free();
  brush_->Free();
}

// A new target drops the clip, the window origin and every saved state, since they describe the
// old image; the pen position, colours, font, pen and brush are kept.
void TCanvas::SetTarget(QImage* target) {
  target_ = target;
  clip_.Clear();
  origin_ = TPoint{};
  saved_.clear();
}

// With no target the size is 0 x 0, so ClipOrTarget gives an empty region.
int TCanvas::Width() const {
  return target_ == nullptr ? 0 : target_->width();
}
int TCanvas::Height() const {
  return target_ == nullptr ? 0 : target_->height();
}

// The canvas keeps its own objects and copies the argument into them; the caller keeps ownership
// of what it passes.
void TCanvas::SetFont(TFont* font) {
  font_->Assign(font);
}
void TCanvas::SetPen(TPen* pen) {
  pen_->Assign(pen);
}
void TCanvas::SetBrush(TBrush* brush) {
  brush_->Assign(brush);
}

void TCanvas::Changed() {
  if (OnChange.Assigned())
    OnChange(this);
}

// Pushes a snapshot of clip, origin, colours and copies of font, pen and brush, and returns the
// new depth (1 after the first save), which RestoreState takes as a level. The pen position and
// copy mode are not saved.
int TCanvas::SaveState() {
  State s;
  s.hasClip = clip_.Has();
  s.clip = clip_.Region();
  s.origin = origin_;
  s.text = text_color_;
  s.bk = bk_color_;
  s.font = Create<TFont>();
  s.font->Assign(font_);
  s.pen = Create<TPen>();
  s.pen->Assign(pen_);
  s.brush = Create<TBrush>();
  s.brush->Assign(brush_);
  saved_.push_back(std::move(s));
  return static_cast<int>(saved_.size());
}

// A positive level is an absolute depth; a negative one counts from the top. With three saved
// states, -1 gives n = 3 and -2 gives n = 2; 0, or anything beyond the stack, returns false and
// changes nothing.
bool TCanvas::RestoreState(int level) {
  const int size = static_cast<int>(saved_.size());
  const int n = level < 0 ? size + 1 + level : level;
  if (n < 1 || n > size)
    return false;
  // Everything is read from `s` before the pops below, which destroy it.
  State& s = saved_[static_cast<size_t>(n - 1)];
  if (s.hasClip)
    clip_.Set(s.clip);
  else
    clip_.Clear();
  origin_ = s.origin;
  text_color_ = s.text;
  bk_color_ = s.bk;
  font_->Assign(s.font);
  pen_->Assign(s.pen);
  brush_->Assign(s.brush);
  // Pops state n and every state above it: with three saved and n = 2, states 3 and 2 go and one
  // remains.
  while (static_cast<int>(saved_.size()) >= n)
    saved_.pop_back();
  return true;
}

// ---------------------------------------------------------------------------
// Clip

namespace {
// A logical rectangle in device pixels, clamped to what QRect holds.
QRect DeviceRect(const TRect& r, TPoint origin) {
  // Clamping each side to ±2^29 keeps the differences within 2^30, so they fit QRect's int width;
  // a Right of INT_MAX with origin 0 becomes 2^29.
  constexpr i64 kMax = i64{1} << 29;  // widths up to 2^30 fit a QRect
  const i64 l = std::clamp<i64>(i64{r.Left} - origin.X, -kMax, kMax);
  const i64 t = std::clamp<i64>(i64{r.Top} - origin.Y, -kMax, kMax);
  const i64 rr = std::clamp<i64>(i64{r.Right} - origin.X, -kMax, kMax);
  const i64 b = std::clamp<i64>(i64{r.Bottom} - origin.Y, -kMax, kMax);
  // Rectangles are not normalised: Right <= Left or Bottom <= Top gives an empty QRect, so nothing
  // is clipped in or drawn.
  if (rr <= l || b <= t)
    return QRect();
  return QRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(rr - l),
               static_cast<int>(b - t));
}
}  // namespace

TCanvas::Clip::Clip() : region_(std::make_unique<QRegion>()) {}
TCanvas::Clip::~Clip() = default;

void TCanvas::Clip::Clear() {
  has_ = false;
  *region_ = QRegion();
  // The generation counts every change of the clip, so anything keyed on it can tell the clip is
  // no longer the same.
  ++generation_;
}

void TCanvas::Clip::Set(const QRegion& region) {
  has_ = true;
  *region_ = region;
  ++generation_;
}

// Without a clip the starting region is the whole target, so a first ExcludeClipRect on a 100 x 50
// target removing x 0..10 leaves the 90 x 50 strip from x 10.
QRegion TCanvas::ClipOrTarget() const {
  return clip_.Has() ? clip_.Region() : QRegion(0, 0, Width(), Height());
}

// The region is taken as it stands, in device pixels, without the window origin applied, unlike
// ExcludeClipRect and IntersectClipRect.
void TCanvas::SelectClipRegion(const TRegion* region) {
  if (region == nullptr)
    clip_.Clear();
  else
    clip_.Set(region->Qt());
}

void TCanvas::ExcludeClipRect(const TRect& r) {
  clip_.Set(ClipOrTarget().subtracted(QRegion(DeviceRect(r, origin_))));
}

void TCanvas::IntersectClipRect(const TRect& r) {
  clip_.Set(ClipOrTarget().intersected(QRegion(DeviceRect(r, origin_))));
}

// The union of the rectangles CanvasAccess reports for drawing, in device pixels.
TRegion TCanvas::ClipRegion() const {
  QRegion r;
  for (const QRect& q : CanvasAccess::ClipRects(*this))
    r = r.united(q);
  return TRegion(r);
}

// The bounds are turned back into logical coordinates by adding the window origin; no visible
// pixels give an all-zero rectangle.
TRect TCanvas::ClipRect() const {
  TRect b = ClipRegion().BoundsRect();
  if (b.IsEmpty())
    return TRect{};
  return OffsetRect(b, origin_.X, origin_.Y);
}

// True when the rectangle meets any of the clip rectangles; an empty or inverted rectangle is
// never visible.
bool TCanvas::RectVisible(const TRect& r) const {
  const QRect q = DeviceRect(r, origin_);
  if (q.isEmpty())
    return false;
  for (const QRect& c : CanvasAccess::ClipRects(*this)) {
    if (c.intersects(q))
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Lines

void TCanvas::MoveTo(int x, int y) {
  // Kept in logical coordinates; the origin is subtracted only when drawing.
  pen_pos_ = {x, y};
}

void TCanvas::LineTo(int x, int y) {
  // Both ends go to device pixels in 64-bit, so subtracting the origin cannot overflow int; false
  // strokes an open chain, unlike Polygon's closed one.
  const std::pair<i64, i64> line[2] = {{i64{pen_pos_.X} - origin_.X, i64{pen_pos_.Y} - origin_.Y},
                                       {i64{x} - origin_.X, i64{y} - origin_.Y}};
  StrokeChain(*this, line, false);
  // The pen moves to the end even when nothing was drawn.
  pen_pos_ = {x, y};
}

void TCanvas::Polyline(const TPoint* points, int count) {
  // Fewer than two points draw nothing; Polyline never moves the pen position.
  if (points == nullptr || count < 2)
    return;
  std::vector<std::pair<i64, i64>>& pts = CanvasAccess::PointBuffer(*this);
  pts.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    pts.emplace_back(i64{points[i].X} - origin_.X, i64{points[i].Y} - origin_.Y);
  StrokeChain(*this, pts, false);
}

// ---------------------------------------------------------------------------
// Boxes

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  // Corner sizes of 0 give square corners.
  DrawBox(*this, i64{x1} - origin_.X, i64{y1} - origin_.Y, i64{x2} - origin_.X, i64{y2} - origin_.Y,
          0, 0);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  // An ellipse is a box whose corners span its whole width and height: Ellipse(10, 10, 50, 30)
  // passes corners of 40 x 20.
  const i64 w = std::abs(i64{x2} - x1), h = std::abs(i64{y2} - y1);
  DrawBox(*this, i64{x1} - origin_.X, i64{y1} - origin_.Y, i64{x2} - origin_.X, i64{y2} - origin_.Y,
          w, h);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) {
  DrawBox(*this, i64{x1} - origin_.X, i64{y1} - origin_.Y, i64{x2} - origin_.X, i64{y2} - origin_.Y,
          std::abs(cornerWidth), std::abs(cornerHeight));
}

namespace {

// The device of a canvas and a logical rectangle in device pixels; false
// when there is nothing to draw on or the rectangle is empty.
bool DeviceAndRect(TCanvas& c, const TRect& r, Device& d, QRect& q) {
  d = DeviceOf(c);
  if (d.bits == nullptr)
    return false;
  q = DeviceRect(r, c.WindowOrg());
  return !q.isEmpty();
}

}  // namespace

// The brush always paints in pmCopy here, whatever the pen mode. Rows are limited to the clip
// bounds; each span gets the rectangle's full width and QRect's inclusive right + 1 as its end, so
// DeviceRect(0, 0, 10, 5) fills x 0..9 on rows 0..4.
void TCanvas::FillRect(const TRect& r) {
  Device d;
  QRect q;
  if (!DeviceAndRect(*this, r, d, q))
    return;
  const Paint fill = BrushPaint(*this, pmCopy);
  const QRect area = ClipBounds(d).intersected(q);
  for (i64 y = area.top(); y <= area.bottom(); ++y)
    Span(d, y, q.left(), i64{q.right()} + 1, fill);
  Changed();
}

// A one-pixel border in the brush's solid colour; ForEachFrameRun yields its runs within the clip
// bounds.
void TCanvas::FrameRect(const TRect& r) {
  Device d;
  QRect q;
  if (!DeviceAndRect(*this, r, d, q))
    return;
  Paint p;
  p.color = CanvasAccess::DeviceColor(*this, brush_->Color());
  ForEachFrameRun(q, ClipBounds(d), [&](i64 y, i64 x0, i64 x1) { Span(d, y, x0, x1, p); });
  Changed();
}

// Every pixel of the border whose x + y is even has its colour bits inverted by XOR, so drawing
// the same focus rectangle twice restores the pixels.
void TCanvas::DrawFocusRect(const TRect& r) {
  Device d;
  QRect q;
  if (!DeviceAndRect(*this, r, d, q))
    return;
  const QRect area = ClipBounds(d);
  const QRect* last = nullptr;
  ForEachFrameRun(q, area, [&](i64 y, i64 x0, i64 x1) {
    for (i64 x = std::max<i64>(x0, area.left()); x < std::min<i64>(x1, i64{area.right()} + 1);
         ++x) {
      // `last` remembers the clip rectangle last hit, for Inside's next test.
      if (((x + y) & 1) == 0 && Inside(d, x, y, last))
        d.bits[y * d.stride + x] ^= 0x00FFFFFFu;
    }
  });
  Changed();
}

// ---------------------------------------------------------------------------
// Polygons

void TCanvas::Polygon(const TPoint* points, int count) {
  // Fewer than two points draw nothing; two points give only the stroked outline, the fill needs
  // three.
  if (points == nullptr || count < 2)
    return;
  std::vector<std::pair<i64, i64>> pts;
  pts.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    pts.emplace_back(i64{points[i].X} - origin_.X, i64{points[i].Y} - origin_.Y);
  Device d = DeviceOf(*this);
  // With no target or no visible clip, nothing is drawn and OnChange is not fired.
  if (d.bits == nullptr || d.clips.empty())
    return;
  // The fill's mix mode comes from the pen, unlike FillRect's pmCopy.
  const Paint fill = BrushPaint(*this, pen_->Mode());
  if (fill.kind != Paint::None && count >= 3) {
    const QRect area = ClipBounds(d);
    i64 top = pts[0].second, bottom = pts[0].second;
    for (const auto& p : pts) {
      top = std::min(top, p.second);
      bottom = std::max(bottom, p.second);
    }
    const i64 y0 = std::max<i64>(top, area.top());
    // Rows are sampled at their centres y + 0.5, so the last row that can meet the polygon is
    // bottom - 1.
    const i64 y1 = std::min<i64>(bottom - 1, area.bottom());
    std::vector<double> xs;
    for (i64 y = y0; y <= y1; ++y) {
      const double yc = static_cast<double>(y) + 0.5;
      xs.clear();
      for (const auto& [a, b] : Segments(pts, true)) {
        if (a.second == b.second)
          continue;
        const double ya = static_cast<double>(a.second), yb = static_cast<double>(b.second);
        // Each edge covers [min y, max y): a vertex shared by two edges is counted once and
        // horizontal edges are skipped, so crossings pair up.
        if (yc < std::min(ya, yb) || yc >= std::max(ya, yb))
          continue;
        const double xa = static_cast<double>(a.first), xb = static_cast<double>(b.first);
        xs.push_back(xa + (yc - ya) * (xb - xa) / (yb - ya));
      }
      std::sort(xs.begin(), xs.end());
      // Crossings pair up even-odd, so overlapping parts of a self-crossing polygon are left
      // unfilled.
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        // Pixels whose centre lies in [xs[i], xs[i+1]), clamped to the clip.
        const double lo = std::max(xs[i], static_cast<double>(area.left()) - 1.0);
        const double hi = std::min(xs[i + 1], static_cast<double>(area.right()) + 2.0);
        // The first pixel whose centre is at or past lo is ceil(lo - 0.5): crossings at 2.0 and
        // 5.0 give a = 2 and b = 5, filling pixels 2, 3 and 4. The clamps above keep huge
        // crossings within range of the conversion while still reaching past the clip's edges.
        const i64 a = static_cast<i64>(std::ceil(lo - 0.5));
        const i64 b = static_cast<i64>(std::ceil(hi - 0.5));
        Span(d, y, a, b, fill);
      }
    }
  }
  // The outline is stroked after the fill, closed, so it lies on top.
  StrokeChain(*this, pts, true);
  Changed();
}

// ---------------------------------------------------------------------------
// Pixels

TColor TCanvas::Pixel(int x, int y) const {
  const i64 dx = i64{x} - origin_.X, dy = i64{y} - origin_.Y;
  // Outside the target, or with no target, the result is -1; the clip is not consulted.
  if (target_ == nullptr || dx < 0 || dy < 0 || dx >= target_->width() || dy >= target_->height())
    return -1;
  const auto* row = reinterpret_cast<const uint32_t*>(target_->constScanLine(static_cast<int>(dy)));
  return static_cast<TColor>(DeviceToRgb(row[dx]));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  Device d = DeviceOf(*this);
  if (d.bits == nullptr)
    return;
  const i64 dx = i64{x} - origin_.X, dy = i64{y} - origin_.Y;
  const QRect* last = nullptr;
  // Pixels outside the clip are left alone and fire no change.
  if (!Inside(d, dx, dy, last))
    return;
  d.bits[dy * d.stride + dx] = CanvasAccess::DeviceColor(*this, color);
  Changed();
}

// ---------------------------------------------------------------------------
// Text

QFont QtFontOf(const TFontKey& font) {
  QFont f(ToQString(font.name));
  f.setStyleStrategy(QFont::NoAntialias);
  // Aliased glyphs on fractional advances land a pixel early or late one by
  // one ("Lisez-m oi"): the fully hinted font has whole-pixel advances, and
  // without kerning a text's width is the sum of its letters' (as measured).
  f.setHintingPreference(QFont::PreferFullHinting);
  f.setKerning(false);
  f.setBold((font.style & FontStyleBit(fsBold)) != 0);
  f.setItalic((font.style & FontStyleBit(fsItalic)) != 0);
  f.setUnderline((font.style & FontStyleBit(fsUnderline)) != 0);
  f.setStrikeOut((font.style & FontStyleBit(fsStrikeOut)) != 0);
  if (font.pitch == fpFixed)
    f.setFixedPitch(true);
  // A height of 0 takes -11. A negative height is the em in pixels, bounded at 16384; a positive
  // one is a cell height.
  int height = font.height;
  if (height == 0)
    height = -11;
  if (height < 0) {
    // Bounded before the negation: the most negative height has no
    // positive counterpart.
    f.setPixelSize(-std::max(height, -(1 << 14)));
  } else {
    // A cell height: the em that gives ascent + descent closest to it.
    QFont probe = f;
    probe.setPixelSize(1000);
    const QFontMetricsF m(probe);
    const double ratio = (m.ascent() + m.descent()) / 1000.0;
    const double em = ratio > 0 ? height / ratio : height;
    f.setPixelSize(std::clamp(static_cast<int>(std::lround(em)), 1, 1 << 14));
  }
  return f;
}

QFont QtFontOf(const TFont& font) {
  return QtFontOf(TFontKey::Of(font));
}

TSize TCanvas::TextExtent(const std::string& text) const {
  // A text's measure depends on the text, the font's key and Qt's font
  // substitutions: the same ones give the same size, so the last few are
  // remembered (labels are measured on every paint).
  const std::uint64_t substitutions = FontSubstitutionGeneration().load();
  TFontKey font = TFontKey::Of(*font_);
  // The memo is a short list searched in order; a hit needs the same text, font key and
  // substitution generation.
  auto& memo = scratch_->textMeasures;
  for (const TCanvasScratch::TextMeasure& e : memo) {
    if (e.text == text && e.substitutions == substitutions && e.font == font)
      return e.size;
  }
  const QFontMetricsF m(QtFontOf(font));
  const double w = m.horizontalAdvance(ToQString(text));
  // The width is the rounded advance and the height the rounded ascent plus descent.
  const TSize size{static_cast<int32_t>(std::lround(w)),
                   static_cast<int32_t>(std::lround(m.ascent() + m.descent()))};
  TCanvasScratch::TextMeasure entry{text, std::move(font), substitutions, size};
  // Once full, entries are overwritten in turn, the index wrapping back to 0.
  if (memo.size() < TCanvasScratch::kTextMeasures) {
    memo.push_back(std::move(entry));
  } else {
    memo[scratch_->nextTextMeasure] = std::move(entry);
    scratch_->nextTextMeasure = (scratch_->nextTextMeasure + 1) % TCanvasScratch::kTextMeasures;
  }
  return size;
}

namespace {

// Draws one line of text with its cell's top-left at device (x, y), turned
// by the font's escapement; `clip` (device) limits it further when given.
void DrawTextLine(TCanvas& c, double x, double y, const QString& text, const QRect* clip,
                  int underlineIndex) {
  QImage* img = c.Target();
  if (img == nullptr || img->isNull())
    return;
  const std::vector<QRect>& rects = CanvasAccess::ClipRects(c);
  QRegion region;
  for (const QRect& r : rects)
    region = region.united(r);
  if (clip != nullptr)
    region = region.intersected(*clip);
  if (region.isEmpty())
    return;
  // Text entirely away from the target is dropped before Qt sees its
  // coordinates.
  const QFont font = QtFontOf(*c.Font());
  const QFontMetricsF m(font);
  // However the text is turned, its pixels stay within its advance plus its height of (x, y), so
  // beyond this reach past the clip's bounds nothing could be visible.
  const double reach = m.horizontalAdvance(text) + m.height() + 4;
  const QRect b = region.boundingRect();
  if (x > b.right() + reach || x < b.left() - reach || y > b.bottom() + reach ||
      y < b.top() - reach)
    return;
  QPainter p(img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setClipRegion(region);
  p.setFont(font);
  p.translate(x, y);
  // Escapement is in tenths of a degree counter-clockwise; Qt turns clockwise on a y-down image,
  // hence the negation: 900 makes the text run upward.
  const int esc = c.Font()->Escapement() % 3600;
  if (esc != 0)
    p.rotate(-esc / 10.0);
  const double width = m.horizontalAdvance(text);
  const double cell = m.ascent() + m.descent();
  // Unless the brush is clear, the text's cell is filled in the brush colour before the glyphs.
  if (c.Brush()->Style() != bsClear) {
    const uint32_t bg = CanvasAccess::DeviceColor(c, c.Brush()->Color());
    p.fillRect(QRectF(0, 0, std::round(width), std::round(cell)), QColor::fromRgb(bg));
  }
  const uint32_t fg = CanvasAccess::DeviceColor(c, c.Font()->Color());
  p.setPen(QColor::fromRgb(fg));
  // The baseline sits at the rounded ascent, so the cell's top is at (x, y).
  p.drawText(QPointF(0, std::round(m.ascent())), text);
  // A one-pixel line one pixel below the baseline under the character at underlineIndex, at least
  // one pixel wide; the index counts QString units.
  if (underlineIndex >= 0 && underlineIndex < text.size()) {
    const double ux = m.horizontalAdvance(text.left(underlineIndex));
    const double uw = m.horizontalAdvance(text.mid(underlineIndex, 1));
    const double uy = std::round(m.ascent()) + 1;
    p.fillRect(QRectF(std::round(ux), uy, std::max(1.0, std::round(uw)), 1), QColor::fromRgb(fg));
  }
}

}  // namespace

void DrawCanvasText(TCanvas& c, int x, int y, const std::string& text, const TRect* clip,
                    int underlineIndex);

void DrawCanvasText(TCanvas& c, int x, int y, const std::string& text, const TRect* clip,
                    int underlineIndex) {
  const TPoint o = c.WindowOrg();
  QRect q;
  // A clip rectangle that is empty in device pixels draws nothing and fires no change.
  if (clip != nullptr) {
    q = DeviceRect(*clip, o);
    if (q.isEmpty())
      return;
  }
  DrawTextLine(c, static_cast<double>(i64{x} - o.X), static_cast<double>(i64{y} - o.Y),
               ToQString(text), clip != nullptr ? &q : nullptr, underlineIndex);
  // The change fires even when the line drew nothing, such as with no target.
  CanvasAccess::Changed(c);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  DrawCanvasText(*this, x, y, text, nullptr, -1);
  // The pen moves past the text, saturating at the coordinate range.
  pen_pos_ = {static_cast<int32_t>(std::clamp<i64>(i64{x} + TextWidth(text), INT32_MIN, INT32_MAX)),
              y};
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
  // FillRect fills in pmCopy and fires OnChange itself.
  if (brush_->Style() != bsClear)
    FillRect(rect);
  // The cell is already filled: draw the glyphs only.
  const TBrushStyle style = brush_->Style();
  // The brush's handler is detached while its style is switched to bsClear and back, so the
  // temporary switch fires no brush change; the text is clipped to `rect`.
  const TNotifyEvent saved = brush_->OnChange;
  brush_->OnChange = TNotifyEvent();
  brush_->SetStyle(bsClear);
  DrawCanvasText(*this, x, y, text, &rect, -1);
  brush_->SetStyle(style);
  brush_->OnChange = saved;
}

// ---------------------------------------------------------------------------
// Pictures and copies

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty())
    return;
  // The graphic is drawn at its own size with its top-left at (x, y).
  graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty())
    return;
  graphic->Draw(this, rect);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
  if (canvas == nullptr)
    return;
  // Both rectangles go through with the canvas's copy mode; a null source canvas does nothing.
  TransferBlock(this, dest.Left, dest.Top, dest.Width(), dest.Height(), canvas, source.Left,
                source.Top, source.Width(), source.Height(), copy_mode_, nullptr);
}

void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source,
                        TColor transparentColor) {
  if (bitmap == nullptr || bitmap->Empty())
    return;
  // The transparent colour is put in device form with its top byte masked off; source pixels of
  // that colour are left out of the copy.
  const uint32_t key = RgbToDevice(ColorToRGB(transparentColor) & 0xFFFFFF);
  TransferImage(this, dest.Left, dest.Top, dest.Width(), dest.Height(), bitmap->Image(),
                source.Left, source.Top, source.Width(), source.Height(), SRCCOPY, &key,
                bitmap->Monochrome());
}

/*
 * GDI-style free functions over a canvas: block transfers, device state, clip regions, text, 3D
 * edges and one frame control. Every transfer goes through Transfer. It works in device pixels,
 * folds mirroring into the source direction and cuts the destination block by each clip rectangle.
 * It then either copies whole rows or maps each pixel through the colour key, the
 * colour/monochrome conversion and the raster operation, and marks the canvas changed. DrawText
 * lays out lines with LayoutLines and paints each with DrawCanvasText. The edge and frame drawings
 * fill strips with the canvas brush, which BrushKeeper restores afterwards.
 */
#include "platform/graphics/Gdi.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/forms/QtTextPrivate.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/CanvasRasterPrivate.h"

namespace {

using i64 = int64_t;

// These four raster operations are the only ones handled; Transfer and TransferBlock return false
// for any other before touching a pixel.
bool KnownRop(DWORD rop) {
  return rop == SRCCOPY || rop == SRCINVERT || rop == SRCAND || rop == SRCPAINT;
}

// Combines the source and destination on their RGB bits only, and the result is always opaque. For
// example, SRCINVERT of s = 0xFF00FF00 over d = 0xFFFFFFFF gives 0xFFFF00FF. Any other code
// (SRCCOPY) yields the source made opaque.
inline uint32_t ApplyRop(DWORD rop, uint32_t s, uint32_t d) {
  switch (rop) {
    case SRCINVERT:
      return 0xFF000000u | ((s ^ d) & 0xFFFFFF);
    case SRCAND:
      return 0xFF000000u | (s & d & 0xFFFFFF);
    case SRCPAINT:
      return 0xFF000000u | ((s | d) & 0xFFFFFF);
    default:
      return s | 0xFF000000u;
  }
}

// Nearest source index of destination step i of n over a source run of m
// (mirrored when the signs differ).
inline i64 SourceIndex(i64 i, i64 n, i64 m) {
  // centre of destination pixel i maps to (i + 0.5) * m / n.
  return static_cast<i64>(
      std::floor((static_cast<double>(i) + 0.5) * static_cast<double>(m) / static_cast<double>(n)));
}

// A transfer's two images and the blocks it maps: the destination block in
// device pixels, normalised, and the source block it reads, whose extent is
// negative along a mirrored axis.
struct Blocks {
  // Raw bits of both images; the strides are in bytes, so a row's padding is honoured.
  uchar* dstBits;
  qsizetype dstStride;
  const uchar* srcBits;
  qsizetype srcStride;
  // The source image's size, which every source read is checked against.
  i64 srcW, srcH;
  // After the fold in Transfer, dw and dh are positive and dx0, dy0 are the block's top-left
  // corner.
  i64 dx0, dy0, dw, dh;
  // A negative sw or sh means the source is read backwards from sx0 or sy0 (see the mirroring
  // fold).
  i64 sx0, sy0, sw, sh;

  // Rows are reached by byte offset from the first row; callers keep y within the image.
  uint32_t* DstRow(i64 y) const { return reinterpret_cast<uint32_t*>(dstBits + y * dstStride); }
  const uint32_t* SrcRow(i64 y) const {
    return reinterpret_cast<const uint32_t*>(srcBits + y * srcStride);
  }
};

// The plain copy (same size, no colour key, no conversion between colour
// and monochrome) of the rows [top, bottom) and columns [left, right) of
// the destination: each row's source run as it is, made opaque, where the
// source pixels exist. The same pixels as the general loop, a row at a time.
void CopyPlainRows(const Blocks& t, i64 left, i64 right, i64 top, i64 bottom) {
  // Destination columns whose source column lies in the source.
  const i64 first = std::max(left, t.dx0 - t.sx0);
  // The source column of destination column px is px + sx0 - dx0. For example, dx0 = 10, sx0 = -3
  // and srcW = 5 give first >= 13 (source column 0) and end <= 18.
  const i64 end = std::min(right, t.dx0 - t.sx0 + t.srcW);
  // When no column overlaps the source (first >= end), no row is copied at all.
  for (i64 py = top; py < bottom && first < end; ++py) {
    const i64 syy = t.sy0 + (py - t.dy0);
    // Rows with no source row leave the destination untouched, as in the general loop.
    if (syy < 0 || syy >= t.srcH)
      continue;
    CopyPixelsOpaque(t.DstRow(py) + first, t.SrcRow(syy) + (first + t.sx0 - t.dx0), end - first);
  }
}

// Shared body of both transfers. srcOrigin is subtracted from the source coordinates, and srcBk
// decides which colour source pixels turn white on a monochrome destination.
bool Transfer(TCanvas* dst, int x, int y, int w, int h, const QImage& src, TPoint srcOrigin, int sx,
              int sy, int sw, int sh, DWORD rop, const uint32_t* key, bool srcMono,
              COLORREF srcBk) {
  // An unknown operation is the only failure. A missing target, a null image or any zero extent
  // draws nothing and still succeeds, without marking the canvas changed.
  if (dst == nullptr || !KnownRop(rop))
    return false;
  QImage* target = dst->Target();
  if (target == nullptr || target->isNull() || src.isNull() || w == 0 || h == 0 || sw == 0 ||
      sh == 0)
    return true;
  // Device coordinates are logical ones minus the window origin, for the destination here and the
  // source via srcOrigin.
  const TPoint o = dst->WindowOrg();
  // Read the source block first, so that a copy within one image works.
  const QImage source = (&src == target) ? src.copy() : src;
  // The rows are reached from the first one, without a call per row.
  Blocks t{target->bits(),
           target->bytesPerLine(),
           source.constBits(),
           source.bytesPerLine(),
           source.width(),
           source.height(),
           i64{x} - o.X,
           i64{y} - o.Y,
           w,
           h,
           i64{sx} - srcOrigin.X,
           i64{sy} - srcOrigin.Y,
           sw,
           sh};
  // Mirroring folds into the source direction.
  if (t.dw < 0) {
    // Mirroring example: dx0 = 10, dw = -4, sx0 = 0 and sw = 4 become dx0 = 6, dw = 4, sx0 = 4 and
    // sw = -4. SourceIndex then gives -1..-4, so the source columns 3, 2, 1, 0 are read left to
    // right.
    t.dx0 += t.dw;
    t.dw = -t.dw;
    t.sx0 += t.sw;
    t.sw = -t.sw;
  }
  if (t.dh < 0) {
    t.dy0 += t.dh;
    t.dh = -t.dh;
    t.sy0 += t.sh;
    t.sh = -t.sh;
  }
  // A mirrored axis counts as a stretch even at equal size, so it takes the per-pixel SourceIndex
  // path; the plain row copy cannot reverse a row.
  const bool stretch = std::llabs(t.sw) != t.dw || std::llabs(t.sh) != t.dh || t.sw < 0 || t.sh < 0;
  // The reference stays valid throughout, since nothing here changes the clip or the target.
  const std::vector<QRect>& clips = CanvasAccess::ClipRects(*dst);
  const bool dstMono = dst->Monochrome();
  // A monochrome source drawn in colour maps its white pixels to the background colour and all
  // others to the text colour.
  const uint32_t text = RgbToDevice(dst->TextColor());
  const uint32_t bk = RgbToDevice(dst->BkColor());
  // A colour source drawn on a monochrome target maps pixels equal to this background to white and
  // all others to black.
  const uint32_t srcBkDevice = RgbToDevice(srcBk);
  // Row copying applies only when every per-pixel step would leave the source pixel as it is.
  const bool plainCopy = !stretch && key == nullptr && srcMono == dstMono && rop == SRCCOPY;
  for (const QRect& clip : clips) {
    // QRect right and bottom are inclusive, hence the +1. A clip missing the block leaves left >=
    // right or top >= bottom, and the loops do nothing.
    const i64 left = std::max<i64>(t.dx0, clip.left());
    const i64 right = std::min<i64>(t.dx0 + t.dw, i64{clip.right()} + 1);
    const i64 top = std::max<i64>(t.dy0, clip.top());
    const i64 bottom = std::min<i64>(t.dy0 + t.dh, i64{clip.bottom()} + 1);
    if (plainCopy) {
      CopyPlainRows(t, left, right, top, bottom);
      continue;
    }
    for (i64 py = top; py < bottom; ++py) {
      const i64 j = py - t.dy0;
      // Stretch example: dh = 4 over sh = 2 gives floor((j + 0.5) / 2) = 0, 0, 1, 1, so each
      // source row is used twice.
      const i64 syy = t.sy0 + (stretch ? SourceIndex(j, t.dh, t.sh) : j);
      if (syy < 0 || syy >= t.srcH)
        continue;
      const uint32_t* srow = t.SrcRow(syy);
      uint32_t* drow = t.DstRow(py);
      for (i64 px = left; px < right; ++px) {
        const i64 i = px - t.dx0;
        const i64 sxx = t.sx0 + (stretch ? SourceIndex(i, t.dw, t.sw) : i);
        if (sxx < 0 || sxx >= t.srcW)
          continue;
        // The pixel is made opaque before the key compare, which looks at RGB only; keyed pixels
        // leave the destination as it was.
        uint32_t s = srow[sxx] | 0xFF000000u;
        if (key != nullptr && (s & 0xFFFFFF) == (*key & 0xFFFFFF))
          continue;
        if (srcMono && !dstMono)
          s = (s & 0xFFFFFF) == 0xFFFFFF ? bk : text;
        else if (!srcMono && dstMono)
          s = (s & 0xFFFFFF) == (srcBkDevice & 0xFFFFFF) ? 0xFFFFFFFFu : 0xFF000000u;
        // The raster operation sees the already converted source.
        drow[px] = ApplyRop(rop, s, drow[px]);
      }
    }
  }
  // Marked changed whenever the target was reachable, even if the clip let no pixel through.
  CanvasAccess::Changed(*dst);
  return true;
}

}  // namespace

bool TransferBlock(TCanvas* dst, int x, int y, int w, int h, const TCanvas* src, int sx, int sy,
                   int sw, int sh, DWORD rop, const uint32_t* key) {
  // A null canvas on either side fails.
  if (src == nullptr || dst == nullptr)
    return false;
  // A source canvas without a target draws nothing but reports success for a known operation.
  if (src->Target() == nullptr)
    return KnownRop(rop);
  return Transfer(dst, x, y, w, h, *src->Target(), src->WindowOrg(), sx, sy, sw, sh, rop, key,
                  src->Monochrome(), src->BkColor());
}

bool TransferImage(TCanvas* dst, int x, int y, int w, int h, const QImage& src, int sx, int sy,
                   int sw, int sh, DWORD rop, const uint32_t* key, bool srcMonochrome) {
  // A bare image has no origin, and white (0xFFFFFF) serves as its background for a
  // colour-to-monochrome conversion.
  return Transfer(dst, x, y, w, h, src, TPoint{}, sx, sy, sw, sh, rop, key, srcMonochrome,
                  0xFFFFFF);
}

// ---------------------------------------------------------------------------
// Block transfers

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  // BitBlt is StretchBlt with a source block the size of the destination one.
  return TransferBlock(dst, x, y, w, h, src, sx, sy, w, h, rop, nullptr);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
  return TransferBlock(dst, x, y, w, h, src, sx, sy, sw, sh, rop, nullptr);
}

// ---------------------------------------------------------------------------
// Device state

int SaveDC(HDC dc) {
  // Returns 0 for a null device, otherwise the canvas's own save result.
  return dc == nullptr ? 0 : dc->SaveState();
}

BOOL RestoreDC(HDC dc, int level) {
  return dc != nullptr && dc->RestoreState(level);
}

// old receives the origin in force before the change.
BOOL SetWindowOrgEx(HDC dc, int x, int y, TPoint* old) {
  if (dc == nullptr)
    return false;
  if (old != nullptr)
    *old = dc->WindowOrg();
  dc->SetWindowOrg({x, y});
  return true;
}

BOOL GetWindowOrgEx(HDC dc, TPoint* org) {
  if (dc == nullptr || org == nullptr)
    return false;
  *org = dc->WindowOrg();
  return true;
}

// Lowering the origin by (dx, dy) shifts everything drawn afterwards by (dx, dy) in device space,
// since device = logical - origin.
void MoveWindowOrg(HDC dc, int dx, int dy) {
  if (dc == nullptr)
    return;
  const TPoint o = dc->WindowOrg();
  dc->SetWindowOrg({o.X - dx, o.Y - dy});
}

// Returns the previous colour, or 0 for a null device.
COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (dc == nullptr)
    return 0;
  const COLORREF old = dc->TextColor();
  dc->SetTextColor(color);
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (dc == nullptr)
    return 0;
  const COLORREF old = dc->BkColor();
  dc->SetBkColor(color);
  return old;
}

// Only the two logical resolutions are reported; any other index gives 0.
int GetDeviceCaps(HDC dc, int index) {
  if (dc == nullptr)
    return 0;
  if (index == LOGPIXELSX)
    return dc->ResolutionX();
  if (index == LOGPIXELSY)
    return dc->ResolutionY();
  return 0;
}

// ---------------------------------------------------------------------------
// Regions

namespace {
// Classifies by the number of rectangles the region is made of: none, one or more.
int KindOf(const TRegion& r) {
  if (r.IsEmpty())
    return NULLREGION;
  return r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

// The caller owns the new region and frees it with DeleteObject.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return new TRegion(Rect(left, top, right, bottom));
}

BOOL DeleteObject(HRGN region) {
  if (region == nullptr)
    return false;
  delete region;
  return true;
}

// The result is built in a local QRegion before it is stored, so dest may be a or b. RGN_COPY is
// the one mode that accepts a null b.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  if (dest == nullptr || a == nullptr || (mode != RGN_COPY && b == nullptr))
    return RGN_ERROR;
  const QRegion& qa = a->Qt();
  QRegion result;
  switch (mode) {
    case RGN_AND:
      result = qa.intersected(b->Qt());
      break;
    case RGN_OR:
      result = qa.united(b->Qt());
      break;
    case RGN_XOR:
      result = qa.xored(b->Qt());
      break;
    case RGN_DIFF:
      result = qa.subtracted(b->Qt());
      break;
    case RGN_COPY:
      result = qa;
      break;
    default:
      return RGN_ERROR;
  }
  *dest = TRegion(result);
  return KindOf(*dest);
}

// Returns the kind of the clip in force after the selection.
int SelectClipRgn(HDC dc, HRGN region) {
  if (dc == nullptr)
    return RGN_ERROR;
  dc->SelectClipRegion(region);
  return KindOf(dc->ClipRegion());
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (dc == nullptr)
    return RGN_ERROR;
  dc->ExcludeClipRect(Rect(left, top, right, bottom));
  return KindOf(dc->ClipRegion());
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  if (dc == nullptr)
    return RGN_ERROR;
  dc->IntersectClipRect(Rect(left, top, right, bottom));
  return KindOf(dc->ClipRegion());
}

int GetClipBox(HDC dc, TRect* rect) {
  if (dc == nullptr || rect == nullptr)
    return RGN_ERROR;
  *rect = dc->ClipRect();
  return KindOf(dc->ClipRegion());
}

// Returns -1 for null arguments, 0 when there is no clip region (region left as it was), and 1
// once the clip is copied.
int GetClipRgn(HDC dc, HRGN region) {
  if (dc == nullptr || region == nullptr)
    return -1;
  if (!dc->HasClipRegion())
    return 0;
  *region = dc->ClipRegion();
  return 1;
}

BOOL RectVisible(HDC dc, const TRect* rect) {
  return dc != nullptr && rect != nullptr && dc->RectVisible(*rect);
}

// ---------------------------------------------------------------------------
// Text

void DrawCanvasText(TCanvas& c, int x, int y, const std::string& text, const TRect* clip,
                    int underlineIndex);

namespace {

// underline is -1 when no character is marked.
struct TextLine {
  std::string text;    // UTF-8, prefixes removed
  int underline = -1;  // character index (in QString units) to underline
};

// Splits into lines and removes the accelerator prefixes.
std::vector<TextLine> LayoutLines(const std::string& text, UINT format, const QFontMetricsF& m,
                                  double width) {
  std::vector<std::string> raw;
  // A single line drops every CR and LF instead of breaking on them.
  if ((format & DT_SINGLELINE) != 0) {
    std::string one;
    for (char ch : text) {
      if (ch != '\r' && ch != '\n')
        one += ch;
    }
    raw.push_back(one);
  } else {
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
      // CR LF counts as one break. For example, "a\r\nb" gives "a" and "b", while "a\n\nb" gives
      // "a", "" and "b".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        continue;
      if (text[i] == '\n' || text[i] == '\r') {
        raw.push_back(cur);
        cur.clear();
      } else {
        cur += text[i];
      }
    }
    raw.push_back(cur);
  }
  std::vector<TextLine> lines;
  for (const std::string& r : raw) {
    TextLine line;
    if ((format & DT_NOPREFIX) == 0) {
      std::string out;
      for (size_t i = 0; i < r.size(); ++i) {
        // The '&' is dropped and the next character kept, so "&&" yields one '&' and a trailing
        // '&' stays. Only the first prefix marks the underline: "&File" gives "File" with index 0.
        if (r[i] == '&' && i + 1 < r.size()) {
          ++i;
          if (r[i] != '&' && line.underline < 0)
            line.underline = ToQString(out).size();
        }
        out += r[i];
      }
      line.text = out;
    } else {
      line.text = r;
    }
    // Each tab becomes eight spaces, not a jump to the next tab stop.
    if ((format & DT_EXPANDTABS) != 0) {
      std::string expanded;
      for (char ch : line.text)
        expanded += ch == '\t' ? std::string(8, ' ') : std::string(1, ch);
      line.text = expanded;
    }
    if ((format & DT_WORDBREAK) != 0 && (format & DT_SINGLELINE) == 0 && width > 0) {
      // Break at spaces so that each piece fits (a word longer than the
      // width stays whole).
      std::string rest = line.text;
      int underline = line.underline;
      while (!rest.empty()) {
        const QString q = ToQString(rest);
        if (m.horizontalAdvance(q) <= width) {
          lines.push_back({rest, underline});
          break;
        }
        size_t cut = std::string::npos;
        // Scans right to left for the last space whose text before it fits the width.
        for (size_t i = rest.size(); i-- > 0;) {
          if (rest[i] == ' ') {
            const std::string head = rest.substr(0, i);
            if (m.horizontalAdvance(ToQString(head)) <= width) {
              cut = i;
              break;
            }
          }
        }
        // With no space short enough, the line breaks at its first space, so that piece is wider
        // than the width.
        if (cut == std::string::npos) {
          cut = rest.find(' ');
          if (cut == std::string::npos) {
            lines.push_back({rest, underline});
            break;
          }
        }
        const std::string head = rest.substr(0, cut);
        const int headLen = ToQString(head).size();
        // The space at the cut is dropped, so the remaining underline index moves back by headLen
        // + 1. For example, index 7 with headLen 5 becomes 1; an index on the space itself is
        // lost.
        lines.push_back({head, underline < headLen ? underline : -1});
        underline = underline > headLen ? underline - headLen - 1 : -1;
        rest = rest.substr(cut + 1);
      }
      continue;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

int DrawText(HDC dc, const std::string& text, TRect* rect, UINT format) {
  if (dc == nullptr || rect == nullptr)
    return 0;
  const QFontMetricsF m(QtFontOf(*dc->Font()));
  // Every line has the same height, the font's ascent plus descent rounded.
  const int lineHeight = static_cast<int>(std::lround(m.ascent() + m.descent()));
  const std::vector<TextLine> lines = LayoutLines(text, format, m, rect->Width());
  int maxWidth = 0;
  std::vector<int> widths;
  for (const TextLine& l : lines) {
    const int w = static_cast<int>(std::lround(m.horizontalAdvance(ToQString(l.text))));
    widths.push_back(w);
    maxWidth = std::max(maxWidth, w);
  }
  // Positions are worked out in 64 bits and saturate at the 32-bit range.
  const int blockHeight =
      SaturatingAdd(int64_t{lineHeight} * static_cast<int64_t>(lines.size()), 0);
  // DT_CALCRECT draws nothing: it sets only Right and Bottom to the block's size and returns the
  // height.
  if ((format & DT_CALCRECT) != 0) {
    rect->Right = SaturatingAdd(rect->Left, maxWidth);
    rect->Bottom = SaturatingAdd(rect->Top, blockHeight);
    return blockHeight;
  }
  int64_t y = rect->Top;
  // Vertical alignment applies to single-line text only; multi-line text always starts at Top.
  if ((format & DT_SINGLELINE) != 0) {
    if ((format & DT_VCENTER) != 0)
      y = int64_t{rect->Top} + (int64_t{rect->Bottom} - rect->Top - lineHeight) / 2;
    else if ((format & DT_BOTTOM) != 0)
      y = int64_t{rect->Bottom} - lineHeight;
  }
  // Text is cut to the rectangle unless DT_NOCLIP is given.
  const TRect* clip = (format & DT_NOCLIP) != 0 ? nullptr : rect;
  // Lines whose position falls outside the 32-bit range are skipped but still advance y; the loop
  // ends once y passes INT32_MAX.
  for (size_t i = 0; i < lines.size() && y <= INT32_MAX; ++i) {
    int64_t x = rect->Left;
    // Centring example: Left 0, Right 100 and a width of 30 give x = 35.
    if ((format & DT_CENTER) != 0)
      x = int64_t{rect->Left} + (int64_t{rect->Right} - rect->Left - widths[i]) / 2;
    else if ((format & DT_RIGHT) != 0)
      x = int64_t{rect->Right} - widths[i];
    if (y >= INT32_MIN && x >= INT32_MIN && x <= INT32_MAX)
      DrawCanvasText(*dc, static_cast<int>(x), static_cast<int>(y), lines[i].text, clip,
                     lines[i].underline);
    y += lineHeight;
  }
  return blockHeight;
}

// ---------------------------------------------------------------------------
// Edges

namespace {

// Restores a canvas brush's colour and style when it goes out of scope: the
// edge and frame drawings fill with the brush and leave it as they found it.
class BrushKeeper {
 public:
  // Saves the brush's colour and style, forces a solid style for the fills, and restores both in
  // the destructor; the brush must not be null.
  explicit BrushKeeper(TBrush* brush)
      : brush_(brush), color_(brush->Color()), style_(brush->Style()) {
    brush_->SetStyle(bsSolid);
  }
  ~BrushKeeper() {
    brush_->SetColor(color_);
    brush_->SetStyle(style_);
  }
  BrushKeeper(const BrushKeeper&) = delete;
  BrushKeeper& operator=(const BrushKeeper&) = delete;

 private:
  TBrush* brush_;
  TColor color_;
  TBrushStyle style_;
};

// One pixel of edge: top and left in `tl`, bottom and right in `br`, on the
// chosen sides; shrinks the rectangle on those sides.
void EdgeRing(TCanvas& c, TRect& r, TColor tl, TColor br, UINT sides) {
  // An empty rectangle draws nothing and is not shrunk.
  if (r.IsEmpty())
    return;
  TBrush* brush = c.Brush();
  const BrushKeeper keep(brush);
  auto fill = [&](const TRect& a, TColor col) {
    brush->SetColor(col);
    c.FillRect(a);
  };
  // Top and left are filled before bottom and right, so the top-right and bottom-left corner
  // pixels end up in `br`.
  if (sides & BF_TOP)
    fill(Rect(r.Left, r.Top, r.Right, r.Top + 1), tl);
  if (sides & BF_LEFT)
    fill(Rect(r.Left, r.Top, r.Left + 1, r.Bottom), tl);
  if (sides & BF_BOTTOM)
    fill(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom), br);
  if (sides & BF_RIGHT)
    fill(Rect(r.Right - 1, r.Top, r.Right, r.Bottom), br);
  // The rectangle shrinks only after all fills, so each strip spans the original rectangle.
  if (sides & BF_TOP)
    ++r.Top;
  if (sides & BF_LEFT)
    ++r.Left;
  if (sides & BF_BOTTOM)
    --r.Bottom;
  if (sides & BF_RIGHT)
    --r.Right;
}

}  // namespace

// The outer ring is drawn first and the inner ring inside what it leaves. BF_MIDDLE fills the
// rest, and BF_ADJUST hands back the shrunk rectangle.
BOOL DrawEdge(HDC dc, TRect* rect, UINT edge, UINT flags) {
  if (dc == nullptr || rect == nullptr)
    return false;
  TRect r = *rect;
  const UINT sides = flags & BF_RECT;
  const bool flat = (flags & BF_FLAT) != 0, mono = (flags & BF_MONO) != 0;
  // When both raised and sunken bits are set, raised colours win.
  if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
    TColor tl = (edge & BDR_RAISEDOUTER) ? cl3DLight : clBtnShadow;
    TColor br = (edge & BDR_RAISEDOUTER) ? cl3DDkShadow : clBtnHighlight;
    // BF_MONO is tested after BF_FLAT, so it overrides it.
    if (flat)
      tl = br = clBtnShadow;
    if (mono)
      tl = br = clWindowFrame;
    EdgeRing(*dc, r, tl, br, sides);
  }
  if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
    TColor tl = (edge & BDR_RAISEDINNER) ? clBtnHighlight : cl3DDkShadow;
    TColor br = (edge & BDR_RAISEDINNER) ? clBtnShadow : cl3DLight;
    if (flat)
      tl = br = clBtnFace;
    if (mono)
      tl = br = clWindow;
    EdgeRing(*dc, r, tl, br, sides);
  }
  if (flags & BF_MIDDLE) {
    const BrushKeeper keep(dc->Brush());
    dc->Brush()->SetColor(mono ? clWindow : clBtnFace);
    dc->FillRect(r);
  }
  if (flags & BF_ADJUST)
    *rect = r;
  return true;
}

// Only the combo box scroll button is drawn; any other type or state fails.
BOOL DrawFrameControl(HDC dc, TRect* rect, UINT type, UINT state) {
  if (dc == nullptr || rect == nullptr || type != DFC_SCROLL ||
      (state & 0xFF) != DFCS_SCROLLCOMBOBOX)
    return false;
  TRect r = *rect;
  TBrush* brush = dc->Brush();
  const BrushKeeper keep(brush);
  brush->SetColor(clBtnFace);
  dc->FillRect(r);
  TRect e = r;
  // A flat button gets a one-pixel shadow frame and is inset by one; otherwise DrawEdge shrinks e
  // by the rings it draws.
  if (state & DFCS_FLAT) {
    brush->SetColor(clBtnShadow);
    dc->FrameRect(e);
    e = InflateRect(e, -1, -1);
  } else {
    DrawEdge(dc, &e, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
  }
  // A downward triangle: rows of width 7, 5, 3, 1 centred in the button.
  const int cx = e.Left + (e.Width() - 1) / 2 + ((state & DFCS_PUSHED) ? 1 : 0);
  const int cy = e.Top + (e.Height() - 4) / 2 + ((state & DFCS_PUSHED) ? 1 : 0);
  // Row r spans [cx - 3 + r, cx + 4 - r), widths 7, 5, 3, 1. For example, e.Left = 2 and a width
  // of 11 give cx = 7 and a top row covering columns 4 to 10. Pushed shifts the triangle one pixel
  // right and down.
  auto triangle = [&](int ox, int oy, TColor color) {
    brush->SetColor(color);
    for (int row = 0; row < 4; ++row)
      dc->FillRect(Rect(cx - 3 + row + ox, cy + row + oy, cx + 4 - row + ox, cy + row + oy + 1));
  };
  // Inactive: a highlight copy offset by (1, 1) first, then the shadow on top of it.
  if (state & DFCS_INACTIVE) {
    triangle(1, 1, clBtnHighlight);
    triangle(0, 0, clBtnShadow);
  } else {
    triangle(0, 0, clBtnText);
  }
  return true;
}

BOOL DrawFocusRect(HDC dc, const TRect* rect) {
  if (dc == nullptr || rect == nullptr)
    return false;
  // Succeeds whenever both arguments are present.
  dc->DrawFocusRect(*rect);
  return true;
}

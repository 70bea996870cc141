// The rasteriser behind the canvas's figures (declared in CanvasRasterPrivate.h):
// lines and wide pens, boxes with elliptic corners, spans under the clip,
// written straight into the target's RGB32 bits. The canvas (Canvas.cpp)
// turns logical coordinates into device ones and calls in here.
#include "platform/graphics/CanvasRasterPrivate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/graphics/Bitmap.h"

// ---------------------------------------------------------------------------
// Row copies

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void CopyPixelsOpaqueAvx2(uint32_t* dst, const uint32_t* src,
                                                          int64_t count) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(a, alpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), _mm256_or_si256(b, alpha));
  }
  if (i + 8 <= count) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(a, alpha));
    i += 8;
  }
  for (; i < count; ++i)
    dst[i] = src[i] | 0xFF000000u;
}
#endif

void CopyPixelsOpaqueBaseline(uint32_t* dst, const uint32_t* src, int64_t count) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(s, alpha));
  }
#endif
  for (; i < count; ++i)
    dst[i] = src[i] | 0xFF000000u;
}

using CopyPixelsKernel = void (*)(uint32_t*, const uint32_t*, int64_t);

CopyPixelsKernel KernelOf(CopyKernel kernel) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (kernel == CopyKernel::Avx2)
    return CopyPixelsOpaqueAvx2;
#endif
  (void)kernel;
  return CopyPixelsOpaqueBaseline;
}

// The kernel CopyPixelsOpaque calls; null until its first call picks one
// (again after ResetCopyKernelForTesting). Every thread picks the same, so
// two first calls at once may both store it.
std::atomic<CopyPixelsKernel> boundCopyKernel{nullptr};

}  // namespace

bool CopyKernelSupported(CopyKernel kernel) {
  switch (kernel) {
    case CopyKernel::Baseline:
      return true;
    case CopyKernel::Avx2:
#if defined(__x86_64__) && defined(__GNUC__)
      return __builtin_cpu_supports("avx2");
#else
      return false;
#endif
  }
  return false;
}

void CopyPixelsOpaque(uint32_t* dst, const uint32_t* src, int64_t count) {
  CopyPixelsKernel kernel = boundCopyKernel.load(std::memory_order_relaxed);
  if (kernel == nullptr) {
    kernel =
        KernelOf(CopyKernelSupported(CopyKernel::Avx2) ? CopyKernel::Avx2 : CopyKernel::Baseline);
    boundCopyKernel.store(kernel, std::memory_order_relaxed);
  }
  kernel(dst, src, count);
}

bool BindCopyKernelForTesting(CopyKernel kernel) {
  if (!CopyKernelSupported(kernel))
    return false;
  boundCopyKernel.store(KernelOf(kernel), std::memory_order_relaxed);
  return true;
}

void ResetCopyKernelForTesting() {
  boundCopyKernel.store(nullptr, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// CanvasAccess

const std::vector<QRect>& CanvasAccess::ClipRects(const TCanvas& c) {
  TCanvasScratch& cache = *c.scratch_;
  const int width = c.target_ == nullptr ? 0 : c.target_->width();
  const int height = c.target_ == nullptr ? 0 : c.target_->height();
  if (cache.rectsValid && cache.rectsTarget == c.target_ && cache.rectsWidth == width &&
      cache.rectsHeight == height && cache.rectsClipGeneration == c.clip_.Generation())
    return cache.rects;
  cache.rects.clear();
  cache.rectsValid = true;
  cache.rectsTarget = c.target_;
  cache.rectsWidth = width;
  cache.rectsHeight = height;
  cache.rectsClipGeneration = c.clip_.Generation();
  if (c.target_ == nullptr || c.target_->isNull())
    return cache.rects;
  const QRect bounds(0, 0, width, height);
  if (!c.clip_.Has()) {
    cache.rects.push_back(bounds);
    return cache.rects;
  }
  const QRegion r = c.clip_.Region().intersected(bounds);
  for (const QRect& q : r)
    cache.rects.push_back(q);
  return cache.rects;
}

std::vector<std::pair<int64_t, int64_t>>& CanvasAccess::PointBuffer(TCanvas& c) {
  c.scratch_->points.clear();
  return c.scratch_->points;
}

uint32_t CanvasAccess::DeviceColor(const TCanvas& c, TColor color) {
  const uint32_t d = RgbToDevice(ColorToRGB(color) & 0xFFFFFF);
  return c.monochrome_ ? ToMonochrome(d) : d;
}

namespace raster {

namespace {

inline void Put(uint32_t* p, uint32_t color, TPenMode mode) {
  if (mode == pmCopy)
    *p = color;
  else
    *p = 0xFF000000u | ApplyPenMode(mode, color & 0xFFFFFF, *p & 0xFFFFFF);
}

// On/off pattern of a pen style; empty for solid.
struct Dashes {
  const uint8_t* runs = nullptr;
  int count = 0;
  int period = 0;
  bool On(i64 i) const {
    if (count == 0)
      return true;
    i64 k = i % period;
    for (int j = 0; j < count; ++j) {
      if (k < runs[j])
        return j % 2 == 0;
      k -= runs[j];
    }
    return true;
  }
};

Dashes DashesOf(TPenStyle style) {
  static constexpr uint8_t kDash[] = {6, 2};
  static constexpr uint8_t kDot[] = {1, 1};
  static constexpr uint8_t kDashDot[] = {6, 2, 1, 2};
  static constexpr uint8_t kDashDotDot[] = {6, 2, 1, 2, 1, 2};
  switch (style) {
    case psDash:
      return {kDash, 2, 8};
    case psDot:
      return {kDot, 2, 2};
    case psDashDot:
      return {kDashDot, 4, 11};
    case psDashDotDot:
      return {kDashDotDot, 6, 14};
    default:
      return {};
  }
}

// A set of device pixels collected before painting, so that a wide pen's
// overlapping stamps paint each pixel once.
class Mask {
 public:
  Mask(const QRect& bounds) : bounds_(bounds) {
    if (!bounds.isEmpty())
      bits_.assign(static_cast<size_t>(bounds.width()) * bounds.height(), 0);
  }
  void SetSpan(i64 y, i64 x0, i64 x1) {
    if (y < bounds_.top() || y > bounds_.bottom())
      return;
    x0 = std::max<i64>(x0, bounds_.left());
    x1 = std::min<i64>(x1, i64{bounds_.right()} + 1);
    if (x0 >= x1)
      return;
    uint8_t* row = bits_.data() + (y - bounds_.top()) * bounds_.width() - bounds_.left();
    std::fill(row + x0, row + x1, uint8_t{1});
  }
  void Paint(const Device& d, const raster::Paint& paint) const {
    for (i64 y = bounds_.top(); y <= bounds_.bottom(); ++y) {
      const uint8_t* row = bits_.data() + (y - bounds_.top()) * bounds_.width();
      i64 x = 0;
      const i64 w = bounds_.width();
      while (x < w) {
        while (x < w && row[x] == 0)
          ++x;
        i64 e = x;
        while (e < w && row[e] != 0)
          ++e;
        if (e > x)
          Span(d, y, bounds_.left() + x, bounds_.left() + e, paint);
        x = e;
      }
    }
  }
  const QRect& Bounds() const { return bounds_; }

 private:
  QRect bounds_;
  std::vector<uint8_t> bits_;
};

// A round pen's stamp: the pixels within width / 2 of its centre, as
// half-widths per row offset -r..r (r = width / 2 rounded down). Width 2 is
// a plus sign, width 3 a 3 x 3 square: symmetric, so figures stay symmetric.
int StampRadius(int width) {
  return width / 2;
}
std::vector<int> StampSpans(int width) {
  const int r = StampRadius(width);
  std::vector<int> half(static_cast<size_t>(2 * r + 1));
  const double limit = (width / 2.0) * (width / 2.0);
  for (int dy = -r; dy <= r; ++dy) {
    int h = 0;
    while (h + 1 <= r && (h + 1) * (h + 1) + dy * dy <= limit)
      ++h;
    half[static_cast<size_t>(dy + r)] = h;
  }
  return half;
}

// Marks the pixels whose centre lies within `r` of the segment a-b (pixel
// centres sit at integer coordinates, as the width-1 line's pixels do): a
// round-ended stroke. Used for pens wider than kWidestStamp, whose stamps
// would cost width-squared work per pixel; row by row it costs one interval
// per row of the mask.
constexpr int kWidestStamp = 16;

void StrokeCapsule(Mask& mask, double ax, double ay, double bx, double by, double r) {
  const QRect& bounds = mask.Bounds();
  const double top = std::min(ay, by) - r, bottom = std::max(ay, by) + r;
  const i64 y0 = std::max<i64>(bounds.top(), static_cast<i64>(std::ceil(std::max(top, -1e18))));
  const i64 y1 =
      std::min<i64>(bounds.bottom(), static_cast<i64>(std::floor(std::min(bottom, 1e18))));
  const double dx = bx - ax, dy = by - ay;
  const double len = std::sqrt(dx * dx + dy * dy);
  for (i64 y = y0; y <= y1; ++y) {
    const double yc = static_cast<double>(y);
    double lo = INFINITY, hi = -INFINITY;
    auto take = [&](double x) {
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    };
    for (const auto& [px, py] : {std::pair{ax, ay}, std::pair{bx, by}}) {
      const double e = yc - py;
      if (std::abs(e) <= r) {
        const double h = std::sqrt(r * r - e * e);
        take(px - h);
        take(px + h);
      }
    }
    if (len > 0) {
      // The band: points a + t (b - a) + s n, t in [0, 1], s in [-r, r],
      // n the unit normal (-dy, dx) / len. On the row, Y = yc fixes a line
      // in (t, s); X is linear along it, so its extremes lie where that
      // line crosses the rectangle's edges.
      const double nx = -dy / len, ny = dx / len;
      const double k = yc - ay;  // t dy + s ny = k
      auto point = [&](double t, double sv) {
        if (t >= -1e-12 && t <= 1 + 1e-12 && sv >= -r - 1e-9 && sv <= r + 1e-9)
          take(ax + t * dx + sv * nx);
      };
      if (ny != 0) {
        point(0, k / ny);
        point(1, (k - dy) / ny);
      }
      if (dy != 0) {
        point((k + r * ny) / dy, -r);
        point((k - r * ny) / dy, r);
      }
    }
    if (lo <= hi) {
      const double l = std::max(lo, static_cast<double>(bounds.left()) - 1);
      const double h = std::min(hi, static_cast<double>(bounds.right()) + 1);
      mask.SetSpan(y, static_cast<i64>(std::ceil(l - 1e-9)),
                   static_cast<i64>(std::floor(h + 1e-9)) + 1);
    }
  }
}

// The pixel sink of the width-1 figures: paints directly, or stamps into a
// mask for a wide pen.
struct PenSink {
  const Device* d = nullptr;
  Paint paint;
  Mask* mask = nullptr;
  std::vector<int> stamp;
  int radius = 0;
  const QRect* last = nullptr;

  void Pixel(i64 x, i64 y) {
    if (mask != nullptr) {
      for (int dy = -radius; dy <= radius; ++dy) {
        const int h = stamp[static_cast<size_t>(dy + radius)];
        mask->SetSpan(y + dy, x - h, x + h + 1);
      }
      return;
    }
    if (Inside(*d, x, y, last))
      Put(d->bits + y * d->stride + x, paint.color, paint.mode);
  }
  // A horizontal run of the width-1 figure.
  void Run(i64 y, i64 x0, i64 x1) {
    if (mask != nullptr) {
      for (int dy = -radius; dy <= radius; ++dy) {
        const int h = stamp[static_cast<size_t>(dy + radius)];
        mask->SetSpan(y + dy, x0 - h, x1 + h);
      }
      return;
    }
    Span(*d, y, x0, x1, paint);
  }
};

// A line's pixels as WalkLine visits them: from (x0, y0) toward (x1, y1),
// end point excluded, within `area` (a rectangle that bounds what can be
// painted, grown by the pen's radius). Along the major axis every step is
// one pixel; the minor coordinate is the ideal one rounded half away from
// the start: at step i its offset is floor((2 i m + n) / (2 n)) for a line
// n steps long and m across. Steps first..last are those whose major
// coordinate lies in the area; `off` and `rem` are the offset at `first`
// and the remainder of that division. PrepareLine fills every field,
// WholeLine all but minLo and minHi.
struct LineSteps {
  bool xMajor;
  i64 n, m;        // major length, minor extent
  i64 sMaj, sMin;  // directions
  i64 maj0, min0;  // start point
  i64 first, last;
  i64 off, rem;
  i64 minLo, minHi;  // the area across the major axis

  // Whether minor coordinate mn has left the area on the side the line
  // moves toward: no later step comes back.
  bool Beyond(i64 mn) const { return (sMin > 0 && mn > minHi) || (sMin < 0 && mn < minLo); }
};

// The line's major axis, lengths, directions and start point (xMajor to
// min0).
inline void Orient(i64 x0, i64 y0, i64 x1, i64 y1, LineSteps& s) {
  const i64 dx = x1 - x0, dy = y1 - y0;
  const i64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  s.xMajor = adx >= ady;
  s.n = s.xMajor ? adx : ady;  // pixels: 0 .. n-1
  s.m = s.xMajor ? ady : adx;  // minor extent
  s.sMaj = (s.xMajor ? dx : dy) < 0 ? -1 : 1;
  s.sMin = (s.xMajor ? dy : dx) < 0 ? -1 : 1;
  s.maj0 = s.xMajor ? x0 : y0;
  s.min0 = s.xMajor ? y0 : x0;
}

// False when the line has no pixel in the area.
bool PrepareLine(i64 x0, i64 y0, i64 x1, i64 y1, const QRect& area, LineSteps& s) {
  if (x0 == x1 && y0 == y1)
    return false;
  Orient(x0, y0, x1, y1, s);
  // Step range whose major coordinate lies in the area.
  const i64 lo = s.xMajor ? area.left() : area.top();
  const i64 hi = s.xMajor ? i64{area.right()} : i64{area.bottom()};
  s.first = 0;
  s.last = s.n - 1;
  if (s.sMaj > 0) {
    s.first = std::max<i64>(s.first, lo - s.maj0);
    s.last = std::min<i64>(s.last, hi - s.maj0);
  } else {
    s.first = std::max<i64>(s.first, s.maj0 - hi);
    s.last = std::min<i64>(s.last, s.maj0 - lo);
  }
  if (s.first > s.last)
    return false;
  // With 0 <= first, m <= n below 2^30, 2 first m + n stays below 2^62:
  // 64-bit arithmetic then gives the same quotient as 128-bit.
  const i64 twoN = 2 * s.n;
  if (s.n < (i64{1} << 30)) {
    const i64 num0 = 2 * s.first * s.m + s.n;
    s.off = num0 / twoN;
    s.rem = num0 % twoN;
  } else {
    const __int128 num0 = static_cast<__int128>(2) * s.first * s.m + s.n;
    s.off = static_cast<i64>(num0 / twoN);
    s.rem = static_cast<i64>(num0 % twoN);
  }
  s.minLo = s.xMajor ? area.top() : area.left();
  s.minHi = s.xMajor ? i64{area.bottom()} : i64{area.right()};
  return true;
}

// Calls pixel(i, x, y) for each pixel of the line (see LineSteps); `i`
// counts steps from the start, for the dash pattern.
template <class F>
void WalkLine(i64 x0, i64 y0, i64 x1, i64 y1, const QRect& area, F&& pixel) {
  LineSteps s;
  if (!PrepareLine(x0, y0, x1, y1, area, s))
    return;
  const i64 twoN = 2 * s.n, twoM = 2 * s.m;
  i64 off = s.off, rem = s.rem;
  // One loop per major axis, so that the choice is not made per pixel.
  auto steps = [&](auto xMajorTag) {
    for (i64 i = s.first; i <= s.last; ++i) {
      const i64 maj = s.maj0 + s.sMaj * i;
      const i64 mn = s.min0 + s.sMin * off;
      if (mn >= s.minLo && mn <= s.minHi) {
        if constexpr (decltype(xMajorTag)::value)
          pixel(i, maj, mn);
        else
          pixel(i, mn, maj);
      } else if (s.Beyond(mn)) {
        break;  // left the area for good
      }
      rem += twoM;
      if (rem >= twoN) {
        rem -= twoN;
        ++off;
      }
    }
  };
  if (s.xMajor)
    steps(std::true_type{});
  else
    steps(std::false_type{});
}

// The steps of a line that lies wholly in the area: no step is cut, and the
// first offset is floor(n / (2 n)) = 0 with remainder n.
inline void WholeLine(i64 x0, i64 y0, i64 x1, i64 y1, LineSteps& s) {
  Orient(x0, y0, x1, y1, s);
  s.first = 0;
  s.last = s.n - 1;
  s.off = 0;
  s.rem = s.n;
}

// Writes `count` (at least 1) pixels of a column: bits[at], bits[at + step],
// ..., two a step after an odd one.
inline void FillColumn(uint32_t* bits, i64 at, i64 step, i64 count, uint32_t color) {
  if ((count & 1) != 0) {
    bits[at] = color;
    at += step;
    --count;
  }
  const i64 end = at + count * step, twoSteps = 2 * step;
  for (; at != end; at += twoSteps) {
    bits[at] = color;
    bits[at + step] = color;
  }
}

// Writes the steps first..last of `s` with `color` straight into the bits.
// The steps that share a minor coordinate form a run: a run along a row is
// one fill, a run down a column one store and one row step per pixel. The
// length of a run comes from one division: from a step with remainder rem,
// the offset next grows after ceil((2 n - rem) / (2 m)) steps. Lines whose
// runs are mostly a pixel or two long step pixel by pixel instead, where a
// division per run would cost more than it saves. `Clipped`: the minor
// coordinate may leave the area, and is checked per run (per change on the
// pixel by pixel walk).
template <bool Clipped, bool XMajor>
inline void PaintLineSteps(const Device& d, const LineSteps& s, uint32_t color) {
  const i64 twoN = 2 * s.n, twoM = 2 * s.m;
  // Device offsets of one step along each axis.
  const i64 majStep = XMajor ? s.sMaj : s.sMaj * d.stride;
  const i64 minStep = XMajor ? s.sMin * d.stride : s.sMin;
  const i64 majAt = s.maj0 + s.sMaj * s.first;
  i64 mn = s.min0 + s.sMin * s.off;
  i64 at = XMajor ? mn * d.stride + majAt : majAt * d.stride + mn;  // offset of the step
  i64 rem = s.rem;
  auto inArea = [&](i64 v) { return !Clipped || (v >= s.minLo && v <= s.minHi); };
  if (s.m != 0 && s.n < 4 * s.m) {
    bool inside = inArea(mn);
    for (i64 i = s.first; i <= s.last; ++i) {
      if (inside)
        d.bits[at] = color;
      at += majStep;
      rem += twoM;
      if (rem >= twoN) {
        rem -= twoN;
        mn += s.sMin;
        at += minStep;
        if constexpr (Clipped) {
          inside = inArea(mn);
          if (!inside && s.Beyond(mn))
            break;
        }
      }
    }
    return;
  }
  for (i64 i = s.first; i <= s.last;) {
    const i64 left = s.last - i + 1;
    const i64 len = s.m == 0 ? left : std::min(left, (twoN - rem + twoM - 1) / twoM);
    if (inArea(mn)) {
      if constexpr (XMajor) {
        FillPixels(d.bits + (s.sMaj > 0 ? at : at - (len - 1)), len, color);
      } else {
        FillColumn(d.bits, at, majStep, len, color);
      }
    } else if (s.Beyond(mn)) {
      break;
    }
    // The next run starts one step across.
    i += len;
    rem += len * twoM - twoN;
    mn += s.sMin;
    at += len * majStep + minStep;
  }
}

template <bool Clipped>
inline void PaintLineSteps(const Device& d, const LineSteps& s, uint32_t color) {
  if (s.xMajor)
    PaintLineSteps<Clipped, true>(d, s, color);
  else
    PaintLineSteps<Clipped, false>(d, s, color);
}

// WalkLine's pixels of each line of the chain through `pts` (each from its
// point, end point excluded, within `area`: the one clip rectangle) written
// with `color` straight into the bits; `closed` adds the closing line. A
// line whose two ends lie in the area is wholly inside and needs neither
// the cut nor the checks. Vertical lines in a row of the chain that keep to
// one column (a dense trace has several per column) paint one range of its
// rows: their ranges touch, as each starts where the last ended, and are
// gathered and written once. Every pixel takes the same colour, so the
// order of the writes does not matter.
// Kept out of line: in StrokeChain's body the run loops would lose their
// registers to the general case's state.
[[gnu::noinline]] void StrokeSolidChain(const Device& d, std::span<const std::pair<i64, i64>> pts,
                                        bool closed, const QRect& area, uint32_t color) {
  const i64 left = area.left(), right = area.right(), top = area.top(), bottom = area.bottom();
  auto inside = [&](const std::pair<i64, i64>& p) {
    return p.first >= left && p.first <= right && p.second >= top && p.second <= bottom;
  };
  // The gathered rows [columnTop, columnEnd) of column columnX.
  bool gathered = false;
  i64 columnX = 0, columnTop = 0, columnEnd = 0;
  auto writeColumn = [&] {
    if (gathered)
      FillColumn(d.bits, columnTop * d.stride + columnX, d.stride, columnEnd - columnTop, color);
    gathered = false;
  };
  bool aInside = inside(pts[0]);
  for (const auto& [a, b] : Segments(pts, closed)) {
    const bool bInside = inside(b);
    LineSteps s;
    if (aInside && bInside) {
      if (a.first == b.first) {
        if (a.second != b.second) {
          // Rows from a toward b, b left out.
          const i64 from = a.second < b.second ? a.second : b.second + 1;
          const i64 end = a.second < b.second ? b.second : a.second + 1;
          if (gathered && columnX == a.first && from <= columnEnd && end >= columnTop) {
            columnTop = std::min(columnTop, from);
            columnEnd = std::max(columnEnd, end);
          } else {
            writeColumn();
            gathered = true;
            columnX = a.first;
            columnTop = from;
            columnEnd = end;
          }
        }
      } else {
        WholeLine(a.first, a.second, b.first, b.second, s);
        PaintLineSteps<false>(d, s, color);
      }
    } else if (PrepareLine(a.first, a.second, b.first, b.second, area, s)) {
      PaintLineSteps<true>(d, s, color);
    }
    aInside = bInside;
  }
  writeColumn();
}

// The distance from the box's left edge to the first pixel of row dr (0 at
// the top or bottom edge, counted toward the middle) of a box w wide with
// elliptic corners of ew x eh (each at most the box's size). The corner
// ellipse is inscribed in the pixel edges of its ew x eh corner box; a pixel
// belongs to the figure when its centre lies inside. Computed per row, so
// that huge boxes cost only their visible rows.
i64 CornerOffset(i64 w, i64 h, i64 ew, i64 eh, i64 dr) {
  ew = std::min(ew, w);
  eh = std::min(eh, h);
  if (ew < 2 || eh < 2)
    return 0;
  const double rx = static_cast<double>(ew) / 2.0, ry = static_cast<double>(eh) / 2.0;
  const double dy = ry - (static_cast<double>(dr) + 0.5);
  if (dy <= 0)
    return 0;
  const double t = dy / ry;
  const double ext = rx * std::sqrt(std::max(0.0, 1.0 - t * t));
  const i64 off = static_cast<i64>(std::ceil(rx - ext - 0.5 - 1e-9));
  // A row keeps at least its middle pixel (two for an even width).
  return std::clamp<i64>(off, 0, (w - 1) / 2);
}

}  // namespace

Device DeviceOf(TCanvas& c) {
  Device d;
  QImage* img = c.Target();
  if (img == nullptr || img->isNull())
    return d;
  d.bits = reinterpret_cast<uint32_t*>(img->bits());
  d.stride = img->bytesPerLine() / 4;
  d.clips = CanvasAccess::ClipRects(c);
  d.mono = c.Monochrome();
  return d;
}

namespace {

// Paints the pixels [from, to) of a row (`Row`: columns of row `at`) or of
// a column (rows of column `at`), cut by the clip. One loop for both axes;
// the axis is fixed at compile time, so each is the loop written for it.
template <bool Row>
void PaintRun(const Device& d, i64 at, i64 from, i64 to, const Paint& paint) {
  if (to <= from || paint.kind == Paint::None)
    return;
  for (const QRect& r : d.clips) {
    if (at < (Row ? r.top() : r.left()) || at > (Row ? r.bottom() : r.right()))
      continue;
    const i64 a = std::max<i64>(from, Row ? r.left() : r.top());
    const i64 b = std::min<i64>(to, i64{Row ? r.right() : r.bottom()} + 1);
    if (a >= b)
      continue;
    // The offset of the run's first pixel and of one step along it.
    const i64 first = Row ? at * d.stride + a : a * d.stride + at;
    const i64 step = Row ? 1 : d.stride;
    if (paint.kind == Paint::Solid && paint.mode == pmCopy) {
      if constexpr (Row)
        FillPixels(d.bits + first, b - a, paint.color);
      else
        FillColumn(d.bits, first, step, b - a, paint.color);
      continue;
    }
    i64 offset = first;
    for (i64 i = a; i < b; ++i, offset += step) {
      const i64 x = Row ? i : at, y = Row ? at : i;
      if (paint.Covers(x, y))
        Put(d.bits + offset, paint.ColorAt(x, y), paint.mode);
    }
  }
}

// Paints device pixels [y0, y1) of column x, cut by the clip: what Span
// paints for each of those rows' one-pixel run [x, x + 1).
void Column(const Device& d, i64 x, i64 y0, i64 y1, const Paint& paint) {
  PaintRun<false>(d, x, y0, y1, paint);
}

}  // namespace

void Span(const Device& d, i64 y, i64 x0, i64 x1, const Paint& paint) {
  PaintRun<true>(d, y, x0, x1, paint);
}

QRect ClipBounds(const Device& d) {
  QRect b;
  for (const QRect& r : d.clips)
    b = b.united(r);
  return b;
}

void StrokeChain(TCanvas& c, std::span<const std::pair<i64, i64>> pts, bool closed) {
  TPen* pen = c.Pen();
  if (pen->Style() == psClear || pts.size() < 2)
    return;
  Device d = DeviceOf(c);
  if (d.bits == nullptr || d.clips.empty())
    return;
  PenSink sink;
  sink.d = &d;
  sink.paint.color = CanvasAccess::DeviceColor(c, pen->Color());
  sink.paint.mode = pen->Mode();
  const int width = pen->Width();
  std::unique_ptr<Mask> mask;
  QRect area = ClipBounds(d);
  if (width > 1) {
    sink.radius = StampRadius(width);
    sink.stamp = StampSpans(width);
    mask = std::make_unique<Mask>(area);
    sink.mask = mask.get();
    area = area.adjusted(-sink.radius, -sink.radius, sink.radius, sink.radius);
  }
  const Dashes dashes = width > 1 ? Dashes{} : DashesOf(pen->Style());
  i64 phase = 0;
  const bool direct = mask == nullptr && dashes.count == 0 && d.clips.size() == 1;
  if (direct && sink.paint.mode == pmCopy) {
    // One clip rectangle, which the lines' area already keeps to.
    StrokeSolidChain(d, pts, closed, area, sink.paint.color);
    CanvasAccess::Changed(c);
    return;
  }
  for (const auto& [a, b] : Segments(pts, closed)) {
    if (width > kWidestStamp) {
      StrokeCapsule(*mask, static_cast<double>(a.first), static_cast<double>(a.second),
                    static_cast<double>(b.first), static_cast<double>(b.second), width / 2.0);
      continue;
    }
    const i64 length = std::max(std::abs(b.first - a.first), std::abs(b.second - a.second));
    if (direct) {
      WalkLine(a.first, a.second, b.first, b.second, area, [&](i64, i64 x, i64 y) {
        Put(d.bits + y * d.stride + x, sink.paint.color, sink.paint.mode);
      });
    } else {
      WalkLine(a.first, a.second, b.first, b.second, area, [&](i64 i, i64 x, i64 y) {
        if (dashes.On(phase + i))
          sink.Pixel(x, y);
      });
    }
    phase += length;
  }
  if (mask) {
    // A wide line covers its end point too: the stroke is symmetric about
    // its middle.
    if (!closed && width <= kWidestStamp)
      sink.Pixel(pts.back().first, pts.back().second);
    mask->Paint(d, sink.paint);
  }
  CanvasAccess::Changed(c);
}

Paint BrushPaint(const TCanvas& c, TPenMode mode) {
  Paint p;
  TBrush* brush = c.Brush();
  p.mode = mode;
  if (brush->Bitmap() != nullptr && !brush->Bitmap()->Empty()) {
    p.kind = Paint::Pattern;
    p.pattern = &brush->Bitmap()->Image();
    p.patternMono = brush->Bitmap()->Monochrome();
    p.textColor = RgbToDevice(c.TextColor());
    p.bkColor = RgbToDevice(c.BkColor());
    return p;
  }
  if (brush->Style() == bsClear) {
    p.kind = Paint::None;
    return p;
  }
  p.color = CanvasAccess::DeviceColor(c, brush->Color());
  if (brush->Style() != bsSolid) {
    p.kind = Paint::Hatch;
    p.hatch = brush->Style();
  }
  return p;
}

namespace {

// The box (x1, y1)-(x2, y2) (device, normalised, not empty) with square
// corners and a one-pixel pen: the top and bottom rows are outline from end
// to end, every row between has one outline pixel at each end and the fill
// between. The two sides are painted as columns: the same pixels as
// DrawBox's row by row walk, without a call per row. `area` bounds the clip.
void DrawThinSquareBox(const Device& d, const QRect& area, i64 x1, i64 y1, i64 x2, i64 y2,
                       const Paint& pen, const Paint& fill) {
  const i64 w = x2 - x1, h = y2 - y1;
  Span(d, y1, x1, x2, pen);
  if (h > 1)
    Span(d, y2 - 1, x1, x2, pen);
  Column(d, x1, y1 + 1, y2 - 1, pen);
  if (w > 1)
    Column(d, x2 - 1, y1 + 1, y2 - 1, pen);
  if (w > 2 && fill.kind != Paint::None) {
    const i64 top = std::max<i64>(y1 + 1, area.top());
    const i64 bottom = std::min<i64>(y2 - 2, area.bottom());
    for (i64 y = top; y <= bottom; ++y)
      Span(d, y, x1 + 1, x2 - 1, fill);
  }
}

}  // namespace

void DrawBox(TCanvas& c, i64 x1, i64 y1, i64 x2, i64 y2, i64 ew, i64 eh) {
  if (x2 < x1)
    std::swap(x1, x2);
  if (y2 < y1)
    std::swap(y1, y2);
  TPen* pen = c.Pen();
  const bool outline = pen->Style() != psClear;
  const int width = outline ? pen->Width() : 1;
  const int radius = width > 1 ? StampRadius(width) : 0;
  if (pen->Style() == psInsideFrame && radius > 0) {
    // The wide outline is kept inside the box: the figure shrinks by what
    // the pen adds around it.
    x1 += radius;
    y1 += radius;
    x2 -= radius;
    y2 -= radius;
  }
  const i64 w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0)
    return;
  Device d = DeviceOf(c);
  if (d.bits == nullptr || d.clips.empty())
    return;
  const QRect area = ClipBounds(d);
  // Rows that can reach the clip.
  const i64 rowFirst = std::max<i64>(0, i64{area.top()} - radius - y1);
  const i64 rowLast = std::min<i64>(h - 1, i64{area.bottom()} + radius - y1);
  if (rowFirst > rowLast)
    return;
  auto offAt = [&](i64 r) -> i64 { return CornerOffset(w, h, ew, eh, std::min(r, h - 1 - r)); };
  // The neighbour toward the edge: row r's outline reaches to where that
  // row starts, so the outline stays connected.
  auto outerOff = [&](i64 r) -> i64 {
    const i64 dr = std::min(r, h - 1 - r);
    if (dr == 0)
      return w;  // the top and bottom rows are outline from end to end
    return offAt(r < h - 1 - r ? r - 1 : r + 1);
  };
  const Paint fill = BrushPaint(c, pen->Mode());
  PenSink sink;
  sink.d = &d;
  if (outline) {
    sink.paint.color = CanvasAccess::DeviceColor(c, pen->Color());
    sink.paint.mode = pen->Mode();
  }
  if (outline && width == 1 && (std::min(ew, w) < 2 || std::min(eh, h) < 2)) {
    DrawThinSquareBox(d, area, x1, y1, x2, y2, sink.paint, fill);
    CanvasAccess::Changed(c);
    return;
  }
  std::unique_ptr<Mask> mask;
  if (outline && width > 1) {
    sink.radius = radius;
    sink.stamp = StampSpans(width);
    mask = std::make_unique<Mask>(area);
    sink.mask = mask.get();
  }
  const i64 first = outline ? rowFirst : std::max<i64>(0, i64{area.top()} - y1);
  const i64 last = outline ? rowLast : std::min<i64>(h - 1, i64{area.bottom()} - y1);
  // Columns beyond the clip are never painted: clamp runs so that huge
  // boxes cost only the clipped area.
  const i64 colLo = i64{area.left()} - radius - 1, colHi = i64{area.right()} + radius + 2;
  auto clampX = [&](i64 x) { return std::clamp(x, colLo, colHi); };
  for (i64 r = first; r <= last; ++r) {
    const i64 y = y1 + r;
    const i64 off = offAt(r);
    const i64 left = x1 + off, right = x2 - off;  // [left, right)
    if (!outline) {
      Span(d, y, clampX(left), clampX(right), fill);
      continue;
    }
    const i64 outer = std::min(outerOff(r), w);
    // Left outline run [left, leftEnd), mirrored on the right.
    const i64 leftEnd = std::min(std::max(left + 1, x1 + outer), right);
    const i64 rightStart = std::max(std::min(right - 1, x2 - outer), leftEnd);
    sink.Run(y, clampX(left), clampX(leftEnd));
    if (rightStart < right)
      sink.Run(y, clampX(rightStart), clampX(right));
    if (rightStart > leftEnd)
      Span(d, y, clampX(leftEnd), clampX(rightStart), fill);
  }
  if (mask)
    mask->Paint(d, sink.paint);
  CanvasAccess::Changed(c);
}

}  // namespace raster

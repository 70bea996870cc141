// The drawing calls on a canvas: block transfers and their raster
// operations, monochrome conversion, clip regions, saved states, edges.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/graphics/CanvasRasterPrivate.h"
#include "platform/graphics/GraphicsTestSupport.h"

namespace {

TBitmap* Filled(int w, int h, TColor color) {
  TBitmap* b = Create<TBitmap>();
  b->SetSize(w, h);
  b->Canvas()->Brush()->SetColor(color);
  b->Canvas()->FillRect(Rect(0, 0, w, h));
  return b;
}

TEST(BitBlt, RasterOperations) {
  constexpr TColor S = 0x00C3A50F, D = 0x005A3CF0;
  const std::pair<DWORD, TColor> cases[] = {
      {SRCCOPY, S}, {SRCINVERT, S ^ D}, {SRCAND, S & D}, {SRCPAINT, S | D}};
  for (const auto& [rop, want] : cases) {
    TBitmap* src = Filled(4, 4, S);
    TBitmap* dst = Filled(6, 6, D);
    EXPECT_TRUE(BitBlt(dst->Canvas(), 1, 1, 2, 2, src->Canvas(), 0, 0, rop));
    EXPECT_EQ(PixelOf(*dst, 1, 1), want) << std::hex << rop;
    EXPECT_EQ(PixelOf(*dst, 2, 2), want) << std::hex << rop;
    EXPECT_EQ(PixelOf(*dst, 3, 3), D) << std::hex << rop;
    EXPECT_EQ(PixelOf(*dst, 0, 0), D) << std::hex << rop;
    src->Free();
    dst->Free();
  }
  TBitmap* a = Filled(2, 2, clRed);
  EXPECT_FALSE(BitBlt(a->Canvas(), 0, 0, 1, 1, a->Canvas(), 0, 0, 0x00BB0226));
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 1, 1, a->Canvas(), 0, 0, SRCCOPY));
  a->Free();
}

// A monochrome source paints black bits in the destination's text colour
// and white bits in its background colour; a colour source on a monochrome
// destination turns white where it equals the source's background colour.
TEST(BitBlt, MonochromeMeetsColour) {
  TBitmap* mask = Filled(2, 1, clWhite);
  mask->SetMonochrome(true);
  mask->Canvas()->SetPixel(0, 0, clBlack);
  TBitmap* dst = Filled(2, 1, clGray);
  SetTextColor(dst->Canvas(), 0x0000FF);
  SetBkColor(dst->Canvas(), 0x00FF00);
  BitBlt(dst->Canvas(), 0, 0, 2, 1, mask->Canvas(), 0, 0, SRCCOPY);
  EXPECT_EQ(PixelOf(*dst, 0, 0), 0x0000FF);
  EXPECT_EQ(PixelOf(*dst, 1, 0), 0x00FF00);

  TBitmap* colour = Filled(2, 1, clBlue);
  colour->Canvas()->SetPixel(1, 0, clYellow);
  SetBkColor(colour->Canvas(), ColorToRGB(clYellow));
  TBitmap* mono = Filled(2, 1, clBlack);
  mono->SetMonochrome(true);
  BitBlt(mono->Canvas(), 0, 0, 2, 1, colour->Canvas(), 0, 0, SRCCOPY);
  EXPECT_EQ(PixelOf(*mono, 0, 0), clBlack);
  EXPECT_EQ(PixelOf(*mono, 1, 0), clWhite);
  for (TBitmap* b : {mask, dst, colour, mono})
    b->Free();
}

// The texture trick of the textured text: invert, mask, invert leaves the
// texture where the mask is black and the destination elsewhere.
TEST(BitBlt, InvertMaskInvertShowsTextureThroughMask) {
  constexpr TColor kTexture = 0x0012AB34, kDest = 0x00777777;
  TBitmap* dst = Filled(2, 1, kDest);
  TBitmap* tex = Filled(2, 1, kTexture);
  TBitmap* mask = Filled(2, 1, clWhite);
  mask->SetMonochrome(true);
  mask->Canvas()->SetPixel(0, 0, clBlack);
  BitBlt(dst->Canvas(), 0, 0, 2, 1, tex->Canvas(), 0, 0, SRCINVERT);
  BitBlt(dst->Canvas(), 0, 0, 2, 1, mask->Canvas(), 0, 0, SRCAND);
  BitBlt(dst->Canvas(), 0, 0, 2, 1, tex->Canvas(), 0, 0, SRCINVERT);
  EXPECT_EQ(PixelOf(*dst, 0, 0), kTexture);
  EXPECT_EQ(PixelOf(*dst, 1, 0), kDest);
  for (TBitmap* b : {dst, tex, mask})
    b->Free();
}

TEST(StretchBlt, StretchesAndMirrors) {
  TBitmap* src = Filled(2, 1, clRed);
  src->Canvas()->SetPixel(1, 0, clBlue);
  TBitmap* dst = Filled(4, 2, clWhite);
  StretchBlt(dst->Canvas(), 0, 0, 4, 2, src->Canvas(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(PixelOf(*dst, 1, 1), clRed);
  EXPECT_EQ(PixelOf(*dst, 2, 0), clBlue);
  // A negative width covers [x + w, x): here pixels 0..3, mirrored.
  StretchBlt(dst->Canvas(), 4, 0, -4, 1, src->Canvas(), 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(PixelOf(*dst, 0, 0), clBlue);
  EXPECT_EQ(PixelOf(*dst, 3, 0), clRed);
  src->Free();
  dst->Free();
}

TEST(BitBlt, HugeCoordinatesCopyNothingAndDoNotOverflow) {
  TBitmap* src = Filled(4, 4, clRed);
  TBitmap* dst = Filled(4, 4, clWhite);
  EXPECT_TRUE(BitBlt(dst->Canvas(), INT_MAX - 1, INT_MAX - 1, 4, 4, src->Canvas(), 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(dst->Canvas(), 0, 0, 4, 4, src->Canvas(), INT_MIN, INT_MIN, SRCCOPY));
  dst->Canvas()->CopyRect(Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), src->Canvas(),
                          Rect(0, 0, 4, 4));
  dst->Canvas()->Draw(INT_MAX, INT_MAX, src);
  EXPECT_EQ(PixelOf(*dst, 0, 0), clWhite);
  src->Free();
  dst->Free();
}

TEST(BitBlt, OverlappingCopyWithinOneCanvas) {
  TBitmap* b = Filled(4, 1, clWhite);
  b->Canvas()->SetPixel(0, 0, clRed);
  b->Canvas()->SetPixel(1, 0, clLime);
  BitBlt(b->Canvas(), 1, 0, 2, 1, b->Canvas(), 0, 0, SRCCOPY);
  EXPECT_EQ(PixelOf(*b, 1, 0), clRed);
  EXPECT_EQ(PixelOf(*b, 2, 0), clLime);
  b->Free();
}

// A plain copy (SRCCOPY, same size) against the rule pixel by pixel: a
// destination pixel takes the source pixel its block position names when it
// lies inside the destination's clip and the source pixel exists, and keeps
// its colour otherwise. Both canvases may have a window origin; the source
// block may hang over the source's edges; the clip may be several
// rectangles. Every source pixel has its own colour, so a shifted row or
// column shows.
TEST(BitBlt, PlainCopyFollowsClipOriginsAndSourceEdges) {
  struct Case {
    const char* name;
    int x, y, w, h, sx, sy;
    TPoint dstOrg, srcOrg;
    std::vector<TRect> clipOut;  // device rectangles excluded from the clip
  };
  const Case cases[] = {
      {"whole", 0, 0, 9, 7, 0, 0, {}, {}, {}},
      {"inside", 2, 1, 4, 3, 3, 2, {}, {}, {}},
      {"source left and top of its image", 1, 1, 6, 5, -2, -3, {}, {}, {}},
      {"source beyond its right and bottom", 0, 0, 9, 7, 5, 4, {}, {}, {}},
      {"destination partly outside", -3, -2, 9, 7, 0, 0, {}, {}, {}},
      {"window origins", 4, 3, 5, 4, 6, 5, {2, 1}, {3, 3}, {}},
      {"clip of several rectangles", 0, 0, 9, 7, 1, 0, {}, {}, {{3, 0, 5, 7}, {0, 2, 9, 3}}},
      {"origins and clip", 1, 1, 7, 6, 0, 2, {-1, 0}, {1, -1}, {{4, 3, 6, 5}}},
  };
  constexpr int kW = 9, kH = 7;
  auto sourceColour = [](int x, int y) { return static_cast<TColor>(0x00100000 + y * 16 + x); };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TBitmap* src = Filled(kW, kH, clBlack);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        src->Canvas()->SetPixel(x, y, sourceColour(x, y));
    TBitmap* dst = Filled(kW, kH, clWhite);
    src->Canvas()->SetWindowOrg(k.srcOrg);
    dst->Canvas()->SetWindowOrg(k.dstOrg);
    for (const TRect& out : k.clipOut)
      dst->Canvas()->ExcludeClipRect(OffsetRect(out, k.dstOrg.X, k.dstOrg.Y));
    EXPECT_TRUE(BitBlt(dst->Canvas(), k.x, k.y, k.w, k.h, src->Canvas(), k.sx, k.sy, SRCCOPY));
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // Device (x, y) is logical (x + org); its place in the block and
        // the source pixel (device) that place names.
        const int bx = x + k.dstOrg.X - k.x, by = y + k.dstOrg.Y - k.y;
        const int srcX = k.sx + bx - k.srcOrg.X, srcY = k.sy + by - k.srcOrg.Y;
        bool clipped = false;
        for (const TRect& out : k.clipOut)
          clipped = clipped || (x >= out.Left && x < out.Right && y >= out.Top && y < out.Bottom);
        const bool copied = !clipped && bx >= 0 && bx < k.w && by >= 0 && by < k.h && srcX >= 0 &&
                            srcX < kW && srcY >= 0 && srcY < kH;
        const TColor want = copied ? sourceColour(srcX, srcY) : clWhite;
        ASSERT_EQ(PixelOf(*dst, x, y), want) << "at " << x << "," << y;
      }
    }
    src->Free();
    dst->Free();
  }
}

// A plain copy of rows of every width from 1 to 40 pixels, at several
// destination and source columns, under a clip that cuts columns out of
// the middle, against the rule per pixel: each destination pixel of the
// block inside the clip takes its source pixel's colour, made opaque (the
// source's unused fourth byte is garbage here), every other pixel keeps
// its own. The widths cover every remainder of each kernel's steps (4 for
// the baseline one; 16, then 8, for the AVX2 one), and each kernel the
// processor has is bound in turn.
class PlainCopyKernels : public testing::TestWithParam<CopyKernel> {
 protected:
  void SetUp() override {
    if (!BindCopyKernelForTesting(GetParam()))
      GTEST_SKIP() << "this processor lacks the kernel";
  }
  void TearDown() override { ResetCopyKernelForTesting(); }
};

TEST_P(PlainCopyKernels, RowsOfEveryWidthMatchThePixelRule) {
  constexpr int kW = 48, kH = 3;
  auto sourceWord = [](int x, int y) {
    return (static_cast<uint32_t>(x * 37 + y * 11) << 24) | (0x00102030u + y * 0x10000u + x);
  };
  TBitmap* src = Filled(kW, kH, clBlack);
  for (int y = 0; y < kH; ++y) {
    auto* row = static_cast<uint32_t*>(src->ScanLine(y));
    for (int x = 0; x < kW; ++x)
      row[x] = sourceWord(x, y);
  }
  struct Placement {
    int x, sx;
    bool clipped;
  };
  const Placement placements[] = {{0, 0, false}, {3, 1, false}, {1, 7, true}, {5, 0, true}};
  const TRect cut = Rect(9, 0, 12, kH);  // excluded from the clip when `clipped`
  for (int w = 1; w <= 40; ++w) {
    for (const Placement& p : placements) {
      SCOPED_TRACE(testing::Message() << "width " << w << " at " << p.x << " from " << p.sx
                                      << (p.clipped ? " clipped" : ""));
      TBitmap* dst = Filled(kW, kH, clWhite);
      if (p.clipped)
        dst->Canvas()->ExcludeClipRect(cut);
      EXPECT_TRUE(BitBlt(dst->Canvas(), p.x, 0, w, kH, src->Canvas(), p.sx, 0, SRCCOPY));
      for (int y = 0; y < kH; ++y) {
        const auto* row = static_cast<const uint32_t*>(dst->ScanLine(y));
        for (int x = 0; x < kW; ++x) {
          const bool inCut = p.clipped && x >= cut.Left && x < cut.Right;
          const bool copied = !inCut && x >= p.x && x < p.x + w;
          const uint32_t want =
              copied ? 0xFF000000u | (sourceWord(p.sx + x - p.x, y) & 0xFFFFFF) : 0xFFFFFFFFu;
          ASSERT_EQ(row[x], want) << "at " << x << "," << y;
        }
      }
      dst->Free();
    }
  }
  src->Free();
}

INSTANTIATE_TEST_SUITE_P(Kernels, PlainCopyKernels,
                         testing::Values(CopyKernel::Baseline, CopyKernel::Avx2),
                         [](const testing::TestParamInfo<CopyKernel>& info) {
                           return info.param == CopyKernel::Avx2 ? "Avx2" : "Baseline";
                         });

// The drawable rectangles follow every change of the clip and of the
// target's size between two figures on the same canvas.
TEST(ClipRegions, FiguresFollowClipAndTargetChanges) {
  TBitmap* b = Filled(6, 4, clWhite);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(clRed);
  c->IntersectClipRect(Rect(0, 0, 2, 4));
  c->FillRect(Rect(0, 0, 6, 4));
  EXPECT_EQ(PaintedBounds(*b, clWhite), Rect(0, 0, 2, 4));
  const int level = c->SaveState();
  c->ExcludeClipRect(Rect(0, 0, 2, 2));
  c->Brush()->SetColor(clBlue);
  c->FillRect(Rect(0, 0, 6, 4));
  EXPECT_EQ(PixelOf(*b, 0, 0), clRed);
  EXPECT_EQ(PixelOf(*b, 0, 2), clBlue);
  c->RestoreState(level);
  c->Brush()->SetColor(clLime);
  c->FillRect(Rect(0, 0, 6, 4));
  EXPECT_EQ(PixelOf(*b, 0, 0), clLime);
  EXPECT_EQ(PixelOf(*b, 2, 0), clWhite);
  c->SelectClipRegion(nullptr);
  c->Brush()->SetColor(clYellow);
  c->FillRect(Rect(0, 0, 6, 4));
  EXPECT_EQ(PaintedBounds(*b, clYellow), TRect{});
  // A larger picture under the same canvas: figures reach its new pixels.
  b->SetSize(10, 8);
  c->Brush()->SetColor(clNavy);
  c->FillRect(Rect(0, 0, 10, 8));
  EXPECT_EQ(PixelOf(*b, 9, 7), static_cast<TColor>(ColorToRGB(clNavy)));
  c->Pen()->SetColor(clRed);
  c->MoveTo(0, 7);
  c->LineTo(10, 7);
  EXPECT_EQ(PixelOf(*b, 9, 7), clRed);
  b->Free();
  // An image replaced under a canvas that is not told (a back buffer grown
  // in place).
  QImage image(4, 2, QImage::Format_RGB32);
  TCanvas* raw = Create<TCanvas>(&image);
  raw->Brush()->SetColor(clRed);
  raw->FillRect(Rect(0, 0, 8, 4));
  image = QImage(8, 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  raw->FillRect(Rect(0, 0, 8, 4));
  EXPECT_EQ(image.pixel(7, 3), qRgb(255, 0, 0));
  raw->Free();
}

TEST(ClipRegions, SelectExcludeIntersectAndQuery) {
  TBitmap* b = Filled(10, 10, clWhite);
  HDC dc = b->Canvas();
  HRGN r = CreateRectRgn(2, 2, 8, 8);
  EXPECT_EQ(SelectClipRgn(dc, r), SIMPLEREGION);
  DeleteObject(r);  // the canvas keeps its own copy
  EXPECT_EQ(ExcludeClipRect(dc, 4, 0, 6, 10), COMPLEXREGION);
  TRect box;
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(box, Rect(2, 2, 8, 8));
  TRect inGap = Rect(4, 3, 6, 5), inClip = Rect(0, 0, 3, 3);
  EXPECT_FALSE(RectVisible(dc, &inGap));
  EXPECT_TRUE(RectVisible(dc, &inClip));
  dc->Brush()->SetColor(clRed);
  dc->FillRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(PaintedBounds(*b, clWhite), Rect(2, 2, 8, 8));
  EXPECT_EQ(PixelOf(*b, 4, 4), clWhite);
  EXPECT_EQ(PixelOf(*b, 3, 4), clRed);
  // SaveDC / RestoreDC around an origin move and a narrower clip.
  const int level = SaveDC(dc);
  MoveWindowOrg(dc, 3, 0);
  IntersectClipRect(dc, 0, 0, 1, 10);  // logical 0 is device 3
  dc->Brush()->SetColor(clBlue);
  dc->FillRect(Rect(-10, 0, 20, 10));
  EXPECT_EQ(PixelOf(*b, 3, 4), clBlue);
  EXPECT_EQ(PixelOf(*b, 2, 4), clRed);
  EXPECT_TRUE(RestoreDC(dc, level));
  TPoint org{9, 9};
  GetWindowOrgEx(dc, &org);
  EXPECT_EQ(org, TPoint{});
  EXPECT_EQ(dc->Brush()->Color(), clRed);
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(dc, got), 1);
  EXPECT_FALSE(got->Contains({4, 4}));
  EXPECT_TRUE(got->Contains({2, 2}));
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(GetClipRgn(dc, got), 0);
  DeleteObject(got);
  b->Free();
}

TEST(DrawEdge, RaisedAndSunkenColoursAndAdjust) {
  struct Case {
    UINT edge;
    TColor outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
  };
  const Case cases[] = {
      {EDGE_RAISED, cl3DLight, cl3DDkShadow, clBtnHighlight, clBtnShadow},
      {EDGE_SUNKEN, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight},
      {EDGE_ETCHED, clBtnShadow, clBtnHighlight, clBtnHighlight, clBtnShadow},
  };
  for (const Case& k : cases) {
    TBitmap* b = Filled(8, 8, clFuchsia);
    TRect r = Rect(0, 0, 8, 8);
    EXPECT_TRUE(DrawEdge(b->Canvas(), &r, k.edge, BF_RECT | BF_ADJUST));
    EXPECT_EQ(r, Rect(2, 2, 6, 6));
    auto rgb = [](TColor c) { return static_cast<TColor>(ColorToRGB(c)); };
    EXPECT_EQ(PixelOf(*b, 3, 0), rgb(k.outerTopLeft));
    EXPECT_EQ(PixelOf(*b, 7, 3), rgb(k.outerBottomRight));
    EXPECT_EQ(PixelOf(*b, 1, 3), rgb(k.innerTopLeft));
    EXPECT_EQ(PixelOf(*b, 3, 6), rgb(k.innerBottomRight));
    EXPECT_EQ(PixelOf(*b, 3, 3), clFuchsia);
    b->Free();
  }
}

}  // namespace

namespace {

// The combo-box button: face fill, a one-pixel shadow frame when flat, and
// a downward triangle of rows 7, 5, 3, 1 wide centred in the button.
TEST(DrawFrameControl, ComboGlyphIsCentredTriangle) {
  TBitmap* b = Filled(17, 20, clWhite);
  TRect r = Rect(0, 0, 17, 20);
  ASSERT_TRUE(DrawFrameControl(b->Canvas(), &r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_FLAT));
  EXPECT_EQ(PixelOf(*b, 0, 0), static_cast<TColor>(ColorToRGB(clBtnShadow)));
  EXPECT_EQ(PixelOf(*b, 16, 19), static_cast<TColor>(ColorToRGB(clBtnShadow)));
  EXPECT_EQ(PixelOf(*b, 2, 2), static_cast<TColor>(ColorToRGB(clBtnFace)));
  TRect ink{17, 20, -1, -1};
  for (int y = 0; y < 20; ++y) {
    int count = 0;
    for (int x = 0; x < 17; ++x) {
      if (PixelOf(*b, x, y) == clBlack) {
        ++count;
        ink.Left = std::min(ink.Left, x);
        ink.Right = std::max(ink.Right, x + 1);
        ink.Top = std::min(ink.Top, y);
        ink.Bottom = std::max(ink.Bottom, y + 1);
        EXPECT_EQ(PixelOf(*b, 16 - x, y), clBlack) << "symmetric at " << x << "," << y;
      }
    }
    if (y >= ink.Top && y < ink.Top + 4) {
      EXPECT_EQ(count, 7 - 2 * (y - ink.Top)) << "row " << y;
    }
  }
  EXPECT_EQ(ink.Width(), 7);
  EXPECT_EQ(ink.Height(), 4);
  EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 10.0, 1.0);
  TRect other = r;
  EXPECT_FALSE(DrawFrameControl(b->Canvas(), &other, 1, 0));
  b->Free();
}

}  // namespace

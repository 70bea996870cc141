// The canvas's pixels, checked against GDI's rules on a 12 x 12 bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "platform/graphics/GraphicsTestSupport.h"

namespace {

constexpr TColor kBack = clWhite;
constexpr TColor kPenColor = clBlack;
// Distinct from both the background and the pen, so Grid can tell all three apart.
constexpr TColor kBrushColor = 0x00336699;

// A 12 x 12 white bitmap, black pen, brush kBrushColor.
struct Fixture {
  TBitmap* bitmap = Create<TBitmap>();
  Fixture() {
    bitmap->SetSize(12, 12);
    TCanvas* c = bitmap->Canvas();
    // FillRect paints with the brush, so the brush is set to the background first and switched to
    // kBrushColor only after the fill.
    c->Brush()->SetColor(kBack);
    c->FillRect(Rect(0, 0, 12, 12));
    c->Brush()->SetColor(kBrushColor);
    c->Pen()->SetColor(kPenColor);
  }
  ~Fixture() { bitmap->Free(); }
  TCanvas* C() { return bitmap->Canvas(); }
  // '.' background, '#' pen, 'o' brush, '?' anything else.
  std::vector<std::string> Grid() {
    std::vector<std::string> rows;
    for (int y = 0; y < 12; ++y) {
      std::string row;
      for (int x = 0; x < 12; ++x) {
        const TColor p = PixelOf(*bitmap, x, y);
        // Any colour other than the three named ones shows as '?', so stray colours fail the
        // comparison visibly.
        row += p == kBack ? '.' : p == kPenColor ? '#' : p == kBrushColor ? 'o' : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
};

struct PixelCase {
  const char* name;
  std::function<void(TCanvas*)> draw;
  std::vector<std::string> expected;
};

// Joining the rows with newlines makes a failed comparison print both grids as pictures.
std::string Show(const std::vector<std::string>& g) {
  std::string s;
  for (const auto& r : g)
    s += r + "\n";
  return s;
}

const std::vector<PixelCase>& PixelCases() {
  // Built once, on first use. The suite instantiation calls PixelCases both for the range size and
  // for the test names, and each test calls it again.
  static const std::vector<PixelCase> cases = {
      {"HorizontalLineLeavesEndPointOut",
       [](TCanvas* c) {
         c->MoveTo(1, 2);
         // From x 1 to x 9 on row 2, pixels 1 to 8 are painted and the end point is left out.
         c->LineTo(9, 2);
       },
       {"............", "............", ".########...", "............", "............",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"VerticalLineUpwardsLeavesEndPointOut",
       [](TCanvas* c) {
         c->MoveTo(5, 10);
         // Drawn upwards from row 10, rows 10 down to 4 are painted, and row 3, the end point, is
         // left out.
         c->LineTo(5, 3);
       },
       {"............", "............", "............", "............", ".....#......",
        ".....#......", ".....#......", ".....#......", ".....#......", ".....#......",
        ".....#......", "............"}},
      {"ShallowLineTakesNearestRow",
       [](TCanvas* c) {
         c->MoveTo(1, 1);
         // Rounding those offsets gives rows 1,1,2,2,3,3,4, so x 1 to 2 land on row 1, x 3 to 4 on
         // row 2, x 5 to 6 on row 3, and x 7 on row 4.
         c->LineTo(8, 4);  // 3 rows over 7 columns: 0, .43, .86, 1.29, 1.71, 2.14, 2.57
       },
       {"............", ".##.........", "...##.......", ".....##.....", ".......#....",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"PolylineDrawsEachJointOnce",
       [](TCanvas* c) {
         // With XOR, a joint painted twice would turn back to white. The grid shows each joint
         // black once, and the last point (1,6) left out.
         c->Pen()->SetMode(pmXor);
         c->Pen()->SetColor(clWhite);  // XOR with white turns white to black
         const TPoint pts[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
         c->Polyline(pts, 4);
       },
       {"............", ".######.....", "......#.....", "......#.....", "......#.....",
        "......#.....", "..#####.....", "............", "............", "............",
        "............", "............"}},
      {"LineFromMinus2To31IsClipped",
       [](TCanvas* c) {
         // Only x 0 to 5 of row 5 lie in the bitmap, so the far start must be clipped without
         // overflow.
         c->MoveTo(INT_MIN, 5);
         c->LineTo(6, 5);
         // Along the diagonal, only (0,0) to (3,3) fall inside, and the end point (4,4) is left
         // out.
         c->MoveTo(INT_MIN + 1, INT_MIN + 1);  // a diagonal from far away
         c->LineTo(4, 4);
       },
       {"#...........", ".#..........", "..#.........", "...#........", "............",
        "######......", "............", "............", "............", "............",
        "............", "............"}},
      {"DottedPenDrawsAlternatePixels",
       [](TCanvas* c) {
         // The dot pattern paints x 0, 2, 4 up to 10. Pixel 11 is the end point and is left out.
         c->Pen()->SetStyle(psDot);
         c->MoveTo(0, 3);
         c->LineTo(11, 3);
       },
       {"............", "............", "............", "#.#.#.#.#.#.", "............",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"RectangleCoversBoxWithoutRightAndBottomEdges",
       [](TCanvas* c) { c->Rectangle(2, 3, 9, 8); },
       {"............", "............", "............", "..#######...", "..#ooooo#...",
        "..#ooooo#...", "..#ooooo#...", "..#######...", "............", "............",
        "............", "............"}},
      {"RectangleCornersInAnyOrder",
       [](TCanvas* c) { c->Rectangle(9, 8, 2, 3); },
       {"............", "............", "............", "..#######...", "..#ooooo#...",
        "..#ooooo#...", "..#ooooo#...", "..#######...", "............", "............",
        "............", "............"}},
      {"RectangleWithClearPenFillsWholeBox",
       [](TCanvas* c) {
         // With no pen, the brush fills exactly x 2 to 4 and y 3 to 4.
         c->Pen()->SetStyle(psClear);
         c->Rectangle(2, 3, 5, 5);
       },
       {"............", "............", "............", "..ooo.......", "..ooo.......",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"XorRectangleFramePaintsEachPixelOnce",
       [](TCanvas* c) {
         c->Pen()->SetMode(pmXor);
         c->Pen()->SetColor(clWhite);  // XOR with white turns white to black
         // With a clear brush only the frame is drawn. Under XOR, a corner painted twice would
         // vanish, so each frame pixel must be painted once.
         c->Brush()->SetStyle(bsClear);
         c->Rectangle(2, 3, 9, 8);
       },
       {"............", "............", "............", "..#######...", "..#.....#...",
        "..#.....#...", "..#.....#...", "..#######...", "............", "............",
        "............", "............"}},
      {"NarrowAndFlatRectanglesAreAllOutline",
       [](TCanvas* c) {
         c->Pen()->SetMode(pmXor);
         c->Pen()->SetColor(clWhite);
         c->Rectangle(1, 1, 2, 6);   // one column
         c->Rectangle(4, 1, 6, 6);   // two columns
         c->Rectangle(8, 1, 12, 2);  // one row
         // Two rows, y 4 and 5: the top and bottom edges cover the whole box, and no fill shows.
         c->Rectangle(8, 4, 11, 6);  // two rows
       },
       {"............", ".#..##..####", ".#..##......", ".#..##......", ".#..##..###.",
        ".#..##..###.", "............", "............", "............", "............",
        "............", "............"}},
      {"ClipCutsRectangleSidesAndFill",
       [](TCanvas* c) {
         // Rows 5 and 6 and columns 8 to 11 are excluded. The outline covers x 2 to 9, so its
         // right side at x 9 and the fill in rows 5 to 6 are cut away.
         c->ExcludeClipRect(Rect(0, 5, 12, 7));
         c->ExcludeClipRect(Rect(8, 0, 12, 12));
         c->Rectangle(2, 3, 10, 9);
       },
       {"............", "............", "............", "..######....", "..#ooooo....",
        "............", "............", "..#ooooo....", "..######....", "............",
        "............", "............"}},
      {"FillRectCoversBoxOnly",
       [](TCanvas* c) { c->FillRect(Rect(1, 1, 4, 3)); },
       {"............", ".ooo........", ".ooo........", "............", "............",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"EmptyFillRectPaintsNothing",
       [](TCanvas* c) {
         // A zero-width rectangle paints nothing. Rect(6,6,2,9) has its left past its right, and
         // FillRect does not reorder it.
         c->FillRect(Rect(4, 4, 4, 9));
         c->FillRect(Rect(6, 6, 2, 9));
       },
       {"............", "............", "............", "............", "............",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"CrossHatchEveryEighthRowAndColumnOverBackground",
       [](TCanvas* c) {
         // The cross pattern puts lines of brush colour on rows and columns 0 and 8, and the gaps
         // come out as background.
         c->Brush()->SetStyle(bsCross);
         c->FillRect(Rect(0, 0, 12, 12));
       },
       {"oooooooooooo", "o.......o...", "o.......o...", "o.......o...", "o.......o...",
        "o.......o...", "o.......o...", "o.......o...", "oooooooooooo", "o.......o...",
        "o.......o...", "o.......o..."}},
      {"PatternBrushTilesItsBitmap",
       [](TCanvas* c) {
         // Built once and shared by every run of this case.
         static TBitmap* pattern = [] {
           TBitmap* b = Create<TBitmap>();
           b->SetSize(3, 1);
           b->Canvas()->SetPixel(0, 0, kBrushColor);
           b->Canvas()->SetPixel(1, 0, kBack);
           b->Canvas()->SetPixel(2, 0, kBack);
           return b;
         }();
         c->Brush()->SetBitmap(pattern);
         // The pattern's columns line up with device x 0, so within x 1 to 7 only x 3 and x 6,
         // where x mod 3 is 0, take the brush colour.
         c->FillRect(Rect(1, 2, 8, 3));
         // Cleared so the brush does not keep pointing at the pattern after the case.
         c->Brush()->SetBitmap(nullptr);
       },
       {"............", "............", "...o..o.....", "............", "............",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"FrameRectInBrushColour",
       [](TCanvas* c) { c->FrameRect(Rect(2, 2, 6, 5)); },
       {"............", "............", "..oooo......", "..o..o......", "..oooo......",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"PolygonFillWithoutRightAndBottomEdges",
       [](TCanvas* c) {
         c->Pen()->SetStyle(psClear);
         const TPoint pts[] = {{2, 2}, {9, 2}, {9, 9}, {2, 9}};
         // With no pen, the fill covers x 2 to 8 and y 2 to 8, leaving out the right and bottom
         // vertex lines.
         c->Polygon(pts, 4);
       },
       {"............", "............", "..ooooooo...", "..ooooooo...", "..ooooooo...",
        "..ooooooo...", "..ooooooo...", "..ooooooo...", "..ooooooo...", "............",
        "............", "............"}},
      {"PolygonOutlineDrawsEveryVertex",
       [](TCanvas* c) {
         const TPoint pts[] = {{2, 2}, {9, 2}, {9, 9}, {2, 9}};
         // The outline reaches x 9 and y 9, so the shape covers x 2 to 9 and y 2 to 9.
         c->Polygon(pts, 4);
       },
       {"............", "............", "..########..", "..#oooooo#..", "..#oooooo#..",
        "..#oooooo#..", "..#oooooo#..", "..#oooooo#..", "..#oooooo#..", "..########..",
        "............", "............"}},
      {"PolygonFillsByAlternateRule",
       [](TCanvas* c) {
         c->Pen()->SetStyle(psClear);
         // An outer square and an inner one joined by a bridge: the inner
         // square is a hole.
         const TPoint pts[] = {{1, 1}, {11, 1}, {11, 11}, {1, 11}, {1, 1},
                               {4, 4}, {8, 4},  {8, 8},   {4, 8},  {4, 4}};
         // The bridge from (1,1) to (4,4) is crossed twice, so it leaves no trace. Points inside
         // the inner square cross two edges, which makes them outside under the alternate rule, so
         // x 4 to 7 and y 4 to 7 stay background.
         c->Polygon(pts, 10);
       },
       {"............", ".oooooooooo.", ".oooooooooo.", ".oooooooooo.", ".ooo....ooo.",
        ".ooo....ooo.", ".ooo....ooo.", ".ooo....ooo.", ".oooooooooo.", ".oooooooooo.",
        ".oooooooooo.", "............"}},
      {"PixelsInsideSetOutsideIgnored",
       [](TCanvas* c) {
         c->SetPixel(0, 0, kPenColor);
         c->SetPixel(11, 11, kBrushColor);
         // These three lie outside the 12 x 12 bitmap. INT_MAX and INT_MIN must not wrap round
         // into range.
         c->SetPixel(12, 0, kPenColor);
         c->SetPixel(-1, 5, kPenColor);
         c->SetPixel(INT_MAX, INT_MIN, kPenColor);
       },
       {"#...........", "............", "............", "............", "............",
        "............", "............", "............", "............", "............",
        "............", "...........o"}},
      {"FocusRectInvertsAlternatePixels",
       [](TCanvas* c) { c->DrawFocusRect(Rect(1, 1, 7, 5)); },
       {"............", ".#.#.#......", "......#.....", ".#..........", "..#.#.#.....",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"FocusRectTwiceLeavesNothing",
       [](TCanvas* c) {
         c->DrawFocusRect(Rect(1, 1, 7, 5));
         // The second draw inverts the same pixels again, so the bitmap comes back to plain white.
         c->DrawFocusRect(Rect(1, 1, 7, 5));
       },
       {"............", "............", "............", "............", "............",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"ClipExcludesRectangle",
       [](TCanvas* c) {
         // Columns 3 to 5 are excluded, so the fill of x 0 to 8 shows at 0 to 2 and 6 to 8.
         c->ExcludeClipRect(Rect(3, 0, 6, 12));
         c->FillRect(Rect(0, 1, 9, 2));
       },
       {"............", "ooo...ooo...", "............", "............", "............",
        "............", "............", "............", "............", "............",
        "............", "............"}},
      {"WindowOriginMovesDrawing",
       [](TCanvas* c) {
         // Device = logical - origin, so logical x 0 to 2 become device x 2 to 4, and logical y 1
         // becomes device y 0.
         c->SetWindowOrg({-2, 1});
         c->FillRect(Rect(0, 1, 3, 2));  // lands at device (2, 0)
       },
       {"..ooo.......", "............", "............", "............", "............",
        "............", "............", "............", "............", "............",
        "............", "............"}},
  };
  return cases;
}

class CanvasPixels : public testing::TestWithParam<size_t> {};

TEST_P(CanvasPixels, MatchesRule) {
  const PixelCase& pc = PixelCases()[GetParam()];
  Fixture f;
  // Each run starts from a fresh fixture, so no state from an earlier case carries over.
  pc.draw(f.C());
  EXPECT_EQ(Show(f.Grid()), Show(pc.expected)) << pc.name;
}

// One test per table row, each named after its case.
INSTANTIATE_TEST_SUITE_P(Table, CanvasPixels, testing::Range<size_t>(0, PixelCases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return std::string(PixelCases()[info.param].name);
                         });

// Lines in all eight octants from the centre, against the rule: one pixel per
// step of the major axis, the minor coordinate the nearest to the ideal line
// (odd major lengths, so no ties), the end point left out.
TEST(CanvasLines, AllOctantsTakeNearestPixels) {
  // Every end lies 5 steps from the centre along its major axis and 2 along its minor axis, one
  // end per octant.
  const TPoint ends[] = {{11, 8}, {8, 11}, {4, 11}, {1, 8}, {1, 4}, {4, 1}, {8, 1}, {11, 4}};
  for (const TPoint e : ends) {
    Fixture f;
    f.C()->MoveTo(6, 6);
    f.C()->LineTo(e.X, e.Y);
    std::set<std::pair<int, int>> want;
    const int dx = e.X - 6, dy = e.Y - 6;
    const int n = std::max(std::abs(dx), std::abs(dy));
    // i runs from 0 to n - 1, so the end point is left out. For (11,8): y = 6 + 2i / 5 gives 6,
    // 6.4, 6.8, 7.2 and 7.6, which round to 6, 6, 7, 7, 8.
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / n;
      want.insert(
          {static_cast<int>(std::lround(6 + dx * t)), static_cast<int>(std::lround(6 + dy * t))});
    }
    std::set<std::pair<int, int>> got;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        // Only pen-coloured pixels are collected, so the check is that exactly the wanted pixels
        // are black.
        if (f.C()->Pixel(x, y) == kPenColor)
          got.insert({x, y});
      }
    }
    EXPECT_EQ(got, want) << "to " << e.X << "," << e.Y;
  }
}

// Horizontal and vertical lines, both ways, inside, crossing and outside a
// one-rectangle clip and the bitmap's edges, against the rule: the start
// point and every pixel toward the end, the end point left out, only inside
// the clip. Lines of every other slope take other code, so a table of these
// guards the straight ones.
TEST(CanvasLines, StraightLinesBothWaysKeepToTheClip) {
  struct Case {
    const char* name;
    TPoint from, to;
  };
  const Case cases[] = {
      {"right", {2, 5}, {9, 5}},
      {"left", {9, 5}, {2, 5}},
      {"down", {5, 2}, {5, 9}},
      {"up", {5, 9}, {5, 2}},
      {"right across the clip", {-4, 6}, {20, 6}},
      {"left across the clip", {20, 6}, {-4, 6}},
      {"down across the clip", {7, -5}, {7, 30}},
      {"up across the clip", {7, 30}, {7, -5}},
      {"row above the clip", {0, 1}, {11, 1}},
      {"column left of the clip", {1, 0}, {1, 11}},
      {"one pixel", {4, 4}, {5, 4}},
      {"no pixel", {4, 4}, {4, 4}},
  };
  const TRect clip = Rect(2, 2, 10, 10);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fixture f;
    f.C()->IntersectClipRect(clip);
    f.C()->MoveTo(k.from.X, k.from.Y);
    f.C()->LineTo(k.to.X, k.to.Y);
    std::set<std::pair<int, int>> want;
    // Each of dx and dy is the sign of the step, -1, 0 or 1.
    const int dx = (k.to.X > k.from.X) - (k.to.X < k.from.X);
    const int dy = (k.to.Y > k.from.Y) - (k.to.Y < k.from.Y);
    // Steps from the start until the end point is reached, so the end is left out. For "no pixel",
    // start equals end and nothing is wanted.
    for (TPoint p = k.from; p != k.to; p = {p.X + dx, p.Y + dy}) {
      // The clip's left and top edges are inside it, and its right and bottom edges are outside.
      if (p.X >= clip.Left && p.X < clip.Right && p.Y >= clip.Top && p.Y < clip.Bottom)
        want.insert({p.X, p.Y});
    }
    std::set<std::pair<int, int>> got;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        if (f.C()->Pixel(x, y) == kPenColor)
          got.insert({x, y});
      }
    }
    EXPECT_EQ(got, want);
  }
}

// Chains of thin lines of every slope on a 72 x 56 bitmap, against the rule
// worked out independently per pixel: one pixel per step of the major axis
// from the start, the end point left out, the minor coordinate the ideal
// one (step * minor extent / major length) rounded half away from the start
// (even lengths, so ties occur), only the pixels inside the clip. Long steep
// and shallow lines, lines near the diagonal, lines that start or end
// beyond the clip on either axis or cross it, and a window origin: each
// line is painted as runs of one row or one column, and those runs are cut
// to the clip.
TEST(CanvasLines, ChainsOfEverySlopeTakeNearestPixelsInsideTheClip) {
  constexpr int kW = 72, kH = 56;
  struct Case {
    const char* name;
    std::vector<TPoint> points;
    TRect clip;  // logical; empty for none
    TPoint origin;
    bool closed;
  };
  // An empty rectangle marks a case with no clip.
  const TRect none{};
  const TRect box = Rect(9, 7, 61, 47);
  const Case cases[] = {
      {"steep down and up, one column over",
       {{20, 2}, {21, 53}, {22, 4}, {22, 50}},
       none,
       {},
       false},
      {"steep with several columns", {{10, 50}, {17, 3}, {30, 52}}, none, {}, false},
      {"shallow both ways", {{2, 20}, {69, 23}, {3, 31}, {70, 30}}, none, {}, false},
      {"shallow with rows longer than a fill's threshold",
       {{0, 10}, {71, 11}, {0, 12}},
       none,
       {},
       false},
      {"near the diagonal", {{5, 5}, {45, 50}, {10, 52}, {60, 30}, {62, 2}}, none, {}, false},
      {"exact diagonals and ties",
       {{4, 4}, {40, 40}, {10, 50}, {30, 45}, {34, 44}},
       none,
       {},
       false},
      {"closed triangle", {{8, 8}, {64, 20}, {30, 50}}, none, {}, true},
      {"steep across the clip", {{20, -30}, {27, 90}, {40, 100}, {33, -40}}, box, {}, false},
      {"shallow across the clip", {{-50, 10}, {120, 30}, {130, 40}, {-60, 35}}, box, {}, false},
      {"leaving the clip across the minor axis",
       {{12, 10}, {70, 60}, {50, 44}, {-10, 20}, {30, 30}, {40, 0}},
       box,
       {},
       false},
      {"entering the clip across the minor axis",
       {{0, 0}, {40, 30}, {15, 46}, {60, -20}},
       box,
       {},
       false},
      {"wholly outside the clip", {{0, 0}, {8, 55}, {70, 50}, {71, 0}}, box, {}, false},
      {"vertical lines back and forth in one column",
       {{30, 5}, {30, 40}, {30, 12}, {30, 50}, {30, 50}, {30, 3}, {31, 3}, {31, 20}, {31, 9}},
       none,
       {},
       false},
      {"vertical lines whose last end is left out",
       {{40, 10}, {40, 30}, {44, 30}, {44, 10}},
       none,
       {},
       false},
      {"vertical lines returning to their start",
       {{45, 30}, {45, 10}, {45, 30}, {46, 40}},
       none,
       {},
       false},
      {"vertical lines of one column apart",
       {{50, 5}, {50, 15}, {52, 15}, {50, 30}, {50, 45}},
       none,
       {},
       false},
      {"vertical lines leaving and entering the clip",
       {{20, 10}, {20, 30}, {20, 60}, {20, 20}, {20, 40}},
       box,
       {},
       false},
      {"closed chain of vertical lines", {{55, 5}, {55, 40}, {55, 20}}, none, {}, true},
      {"window origin",
       {{30, 20}, {37, 70}, {90, 60}, {25, 25}},
       Rect(20, 15, 80, 60),
       {10, 8},
       true},
      {"far ends",
       {{-100000, -99990}, {100000, 100020}, {36, -100000}, {40, 100000}},
       box,
       {},
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TBitmap* b = Create<TBitmap>();
    b->SetSize(kW, kH);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(kBack);
    c->FillRect(Rect(0, 0, kW, kH));
    c->Pen()->SetColor(kPenColor);
    // The origin is set before the clip, and the clip is given in logical coordinates.
    c->SetWindowOrg(k.origin);
    if (!k.clip.IsEmpty())
      c->IntersectClipRect(k.clip);
    // Closed chains are drawn as polygons with a clear brush, so only their outlines are painted.
    if (k.closed)
      c->Brush()->SetStyle(bsClear);
    if (k.closed)
      c->Polygon(k.points.data(), static_cast<int>(k.points.size()));
    else
      c->Polyline(k.points.data(), static_cast<int>(k.points.size()));
    std::set<std::pair<int, int>> want;
    // A closed chain adds the segment from its last point back to its first, through the modulo
    // index.
    const size_t lines = k.closed ? k.points.size() : k.points.size() - 1;
    for (size_t s = 0; s < lines; ++s) {
      const TPoint from = k.points[s], to = k.points[(s + 1) % k.points.size()];
      // 64-bit arithmetic, because the far ends give extents near 200000, and the product with i
      // inside across would overflow 32 bits.
      const int64_t dx = int64_t{to.X} - from.X, dy = int64_t{to.Y} - from.Y;
      const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
      for (int64_t i = 0; i < n; ++i) {
        // Along the major axis exactly i steps; across it the ideal offset
        // rounded half away from the start (lround on a value that is exact
        // whenever it is a tie).
        auto across = [&](int64_t d) {
          // off is never negative, so lround, which rounds halves away from zero, rounds away from
          // the start. For example, a minor extent of 1 over a major length of 2 gives 0.5 at i =
          // 1, which becomes 1.
          const int64_t off = std::lround(static_cast<double>(std::llabs(d) * i) / n);
          return d < 0 ? -off : off;
        };
        // The axis whose extent equals n steps by exactly i. On an exact diagonal both axes do.
        const int64_t x = from.X + (std::llabs(dx) == n ? (dx < 0 ? -i : i) : across(dx));
        const int64_t y = from.Y + (std::llabs(dy) == n ? (dy < 0 ? -i : i) : across(dy));
        const bool inClip = k.clip.IsEmpty() || (x >= k.clip.Left && x < k.clip.Right &&
                                                 y >= k.clip.Top && y < k.clip.Bottom);
        // Device position = logical - origin. Pixels that fall outside the bitmap are dropped like
        // those outside the clip.
        const int64_t px = x - k.origin.X, py = y - k.origin.Y;
        if (inClip && px >= 0 && px < kW && py >= 0 && py < kH)
          want.insert({static_cast<int>(px), static_cast<int>(py)});
      }
    }
    std::set<std::pair<int, int>> got;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (PixelOf(*b, x, y) == kPenColor)
          got.insert({x, y});
        else
          ASSERT_EQ(PixelOf(*b, x, y), kBack) << "at " << x << "," << y;
      }
    }
    EXPECT_EQ(got, want);
    b->Free();
  }
}

// Solid fills of rows of every width from 1 to 80 pixels, at several
// columns and window origins, under a clip that cuts columns out, against
// the rule per pixel: the rectangle's pixels inside the clip take the
// brush's colour, every other pixel keeps its own. Short rows and long ones
// are filled in different ways; the widths cover both and the change.
TEST(CanvasFills, RowsOfEveryWidthFillExactlyTheirPixels) {
  constexpr int kW = 90, kH = 3;
  struct Placement {
    int left;
    TPoint origin;
    bool clipped;
  };
  // Each placement gives the fill's left column, the window origin, and whether the cut is
  // excluded.
  const Placement placements[] = {{0, {}, false}, {3, {}, false}, {5, {2, 0}, true}, {1, {}, true}};
  const TRect cut = Rect(40, 0, 43, kH);  // device columns excluded when `clipped`
  for (int w = 1; w <= 80; ++w) {
    for (const Placement& p : placements) {
      SCOPED_TRACE(testing::Message()
                   << "width " << w << " at " << p.left << (p.clipped ? " clipped" : ""));
      TBitmap* b = Create<TBitmap>();
      b->SetSize(kW, kH);
      TCanvas* c = b->Canvas();
      c->Brush()->SetColor(kBack);
      c->FillRect(Rect(0, 0, kW, kH));
      c->SetWindowOrg(p.origin);
      if (p.clipped)
        c->ExcludeClipRect(OffsetRect(cut, p.origin.X, p.origin.Y));
      c->Brush()->SetColor(kBrushColor);
      c->FillRect(Rect(p.left, 1, p.left + w, 2));
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          // The logical x of device column x, which is compared with the fill's logical span.
          const int lx = x + p.origin.X;
          const bool inCut = p.clipped && x >= cut.Left && x < cut.Right;
          const bool filled = !inCut && y == 1 && lx >= p.left && lx < p.left + w;
          // ASSERT ends this width's check at the first wrong pixel, so one fault does not flood
          // the log.
          ASSERT_EQ(PixelOf(*b, x, y), filled ? kBrushColor : kBack) << "at " << x << "," << y;
        }
      }
      b->Free();
    }
  }
}

// Every pen mode on a known background, against its boolean function.
TEST(CanvasPenModes, SixteenRasterOperations) {
  // Pen and background bit patterns, chosen so every boolean combination yields a distinct colour.
  constexpr uint32_t P = 0x30C0AA, D = 0xF0A050;
  const std::pair<TPenMode, uint32_t> modes[] = {{pmBlack, 0},
                                                 {pmWhite, 0xFFFFFF},
                                                 {pmNop, D},
                                                 {pmNot, ~D},
                                                 {pmCopy, P},
                                                 {pmNotCopy, ~P},
                                                 {pmMergePenNot, P | ~D},
                                                 {pmMaskPenNot, P & ~D},
                                                 {pmMergeNotPen, ~P | D},
                                                 {pmMaskNotPen, ~P & D},
                                                 {pmMerge, P | D},
                                                 {pmNotMerge, ~(P | D)},
                                                 {pmMask, P & D},
                                                 {pmNotMask, ~(P & D)},
                                                 {pmXor, P ^ D},
                                                 {pmNotXor, ~(P ^ D)}};
  for (const auto& [mode, want] : modes) {
    Fixture f;
    f.C()->Brush()->SetColor(static_cast<TColor>(D));
    f.C()->FillRect(Rect(0, 0, 12, 12));
    f.C()->Pen()->SetColor(static_cast<TColor>(P));
    f.C()->Pen()->SetMode(mode);
    f.C()->MoveTo(2, 2);
    f.C()->LineTo(5, 2);
    // The NOT operations set the top byte of the 32-bit expectation, so only the low 24 bits are
    // compared. Pixel 3 lies inside the line from x 2 to x 5.
    EXPECT_EQ(static_cast<uint32_t>(f.C()->Pixel(3, 2)), want & 0xFFFFFF) << PenModeNames()[mode];
    // Pixel 5 is the end point, which is never drawn, so it keeps the background whatever the
    // mode.
    EXPECT_EQ(static_cast<uint32_t>(f.C()->Pixel(5, 2)), D)
        << "end point, " << PenModeNames()[mode];
  }
}

// Ellipses, round rectangles and wide pens: GDI gives no exact outline, so
// the box rule and the symmetry must hold.
struct ShapeCase {
  const char* name;
  std::function<void(TCanvas*)> draw;
  // The painted bounds must equal box exactly.
  TRect box;  // exactly the painted bounds
};

TEST(CanvasShapes, BoxRuleAndSymmetry) {
  const ShapeCase cases[] = {
      {"Ellipse", [](TCanvas* c) { c->Ellipse(1, 2, 10, 9); }, Rect(1, 2, 10, 9)},
      {"EvenEllipse", [](TCanvas* c) { c->Ellipse(2, 2, 10, 10); }, Rect(2, 2, 10, 10)},
      {"EllipseClearPen",
       [](TCanvas* c) {
         c->Pen()->SetStyle(psClear);
         c->Ellipse(0, 1, 11, 8);
       },
       Rect(0, 1, 11, 8)},
      {"RoundRect", [](TCanvas* c) { c->RoundRect(1, 1, 11, 9, 5, 5); }, Rect(1, 1, 11, 9)},
      {"RoundRectHugeCorners", [](TCanvas* c) { c->RoundRect(1, 1, 11, 9, 40, 40); },
       Rect(1, 1, 11, 9)},
      {"Width3Line",
       [](TCanvas* c) {
         c->Pen()->SetWidth(3);
         c->MoveTo(3, 6);
         // Rows 5 to 7 and columns 2 to 10: the one-pixel growth is the 3-pixel pen's half-width.
         c->LineTo(9, 6);  // 3..9 (a wide line keeps its end), grown by 1
       },
       Rect(2, 5, 11, 8)},
      {"Width3Rectangle",
       [](TCanvas* c) {
         c->Pen()->SetWidth(3);
         c->Rectangle(3, 3, 9, 9);
       },
       Rect(2, 2, 10, 10)},
      {"Width2LineIsAPlusStamp",
       [](TCanvas* c) {
         c->Pen()->SetWidth(2);
         c->MoveTo(4, 4);
         // Column 4, rows 4 to 9, grown by 1, gives x 3 to 5 and y 3 to 10.
         c->LineTo(4, 9);  // rows 4..9, grown by 1
       },
       Rect(3, 3, 6, 11)},
      {"Width3InsideFrameStaysInBox",
       [](TCanvas* c) {
         c->Pen()->SetWidth(3);
         c->Pen()->SetStyle(psInsideFrame);
         c->Rectangle(2, 2, 10, 10);
       },
       Rect(2, 2, 10, 10)},
      {"Width3Ellipse",
       [](TCanvas* c) {
         c->Pen()->SetWidth(3);
         // The 3-pixel pen reaches one pixel outside the ellipse's box on every side.
         c->Ellipse(2, 2, 10, 10);
       },
       Rect(1, 1, 11, 11)},
  };
  for (const ShapeCase& sc : cases) {
    Fixture f;
    sc.draw(f.C());
    EXPECT_EQ(PaintedBounds(*f.bitmap, kBack), sc.box) << sc.name;
    const TRect b = sc.box;
    for (int y = b.Top; y < b.Bottom; ++y) {
      for (int x = b.Left; x < b.Right; ++x) {
        const TColor p = f.C()->Pixel(x, y);
        // The mirror of x within the box. For the box 1 to 10, x = 1 mirrors to 9.
        const int mx = b.Left + b.Right - 1 - x, my = b.Top + b.Bottom - 1 - y;
        EXPECT_EQ(p, f.C()->Pixel(mx, y)) << sc.name << " left-right at " << x << "," << y;
        EXPECT_EQ(p, f.C()->Pixel(x, my)) << sc.name << " top-bottom at " << x << "," << y;
      }
    }
  }
}

// Pens of any width: the stroke covers the pixels within width / 2 of the
// line, end point included, symmetric about the line's middle (both the
// stamped narrow pens and the very wide ones).
TEST(CanvasShapes, WidePenCoversHalfItsWidthAroundTheLine) {
  // Half-widths 8, 9 and 20 about the line from (20,30) to (40,30), end included. Width 16 covers
  // x 12 to 48 and y 22 to 38. Width 18 covers x 11 to 49 and y 21 to 39. Width 40 covers x 0 to
  // 60 and y 10 to 50, cut to the bitmap.
  const std::pair<int, TRect> cases[] = {
      {16, Rect(12, 22, 49, 39)}, {18, Rect(11, 21, 50, 40)}, {40, Rect(0, 10, 60, 51)}};
  for (const auto& [width, box] : cases) {
    TBitmap* b = Create<TBitmap>();
    b->SetSize(60, 60);
    // The bounds are measured against white, so this fill with the default brush is expected to
    // leave the bitmap white.
    b->Canvas()->FillRect(Rect(0, 0, 60, 60));
    b->Canvas()->Pen()->SetWidth(width);
    b->Canvas()->MoveTo(20, 30);
    b->Canvas()->LineTo(40, 30);
    EXPECT_EQ(PaintedBounds(*b, clWhite), box) << width;
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 60; ++x) {
        // The mirror about 30 is 60 - x. Column 0 and row 0 mirror to 60, which is outside the
        // 60-pixel bitmap, so they are skipped.
        if (60 - x > 59 || 60 - y > 59)
          continue;
        ASSERT_EQ(PixelOf(*b, x, y), PixelOf(*b, 60 - x, y)) << width << " at " << x << "," << y;
        ASSERT_EQ(PixelOf(*b, x, y), PixelOf(*b, x, 60 - y)) << width << " at " << x << "," << y;
      }
    }
    b->Free();
  }
}

// Huge figures are clipped before anything is rasterised: they finish and
// paint what lies in the canvas.
TEST(CanvasShapes, HugeCoordinatesAreClipped) {
  Fixture f;
  f.C()->Pen()->SetStyle(psClear);
  // The ellipse spans the whole int range and must still finish, with the canvas's centre inside
  // it.
  f.C()->Ellipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_EQ(f.C()->Pixel(6, 6), kBrushColor);
  Fixture g;
  // A 2002-pixel line across row 6 covers all 12 rows, so the whole bitmap changes.
  g.C()->Pen()->SetWidth(2002);
  g.C()->MoveTo(INT_MIN, 6);
  g.C()->LineTo(INT_MAX, 6);
  EXPECT_EQ(PaintedBounds(*g.bitmap, kBack), Rect(0, 0, 12, 12));
  Fixture h;
  // The triangle lies above the diagonal from the top-left to the bottom-right corner of the int
  // range. Pixel (11,0) is inside and (0,11) is outside.
  const TPoint pts[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}};
  h.C()->Polygon(pts, 3);
  EXPECT_EQ(h.C()->Pixel(11, 0), kBrushColor);
  EXPECT_EQ(h.C()->Pixel(0, 11), kBack);
}

TEST(CanvasState, RestoreBringsBackClipOriginAndPen) {
  Fixture f;
  TCanvas* c = f.C();
  // The returned level is what RestoreState takes.
  const int level = c->SaveState();
  c->IntersectClipRect(Rect(0, 0, 2, 2));
  c->SetWindowOrg({5, 5});
  c->Pen()->SetColor(clRed);
  // Restoring drops the clip, the origin and the pen colour set after the save.
  EXPECT_TRUE(c->RestoreState(level));
  EXPECT_FALSE(c->HasClipRegion());
  EXPECT_EQ(c->WindowOrg(), TPoint{});
  EXPECT_EQ(c->Pen()->Color(), kPenColor);
  // A level can be restored only once.
  EXPECT_FALSE(c->RestoreState(level));  // popped
  // With no clip left, only the bitmap's bounds matter. A rectangle starting at column 12 misses
  // the 12-wide bitmap, while one starting at column 11 overlaps it.
  EXPECT_FALSE(c->RectVisible(Rect(12, 0, 20, 5)));
  EXPECT_TRUE(c->RectVisible(Rect(11, 0, 20, 5)));
}

TEST(CanvasText, FontHeightsBeyondTheLargestFontAreBounded) {
  // Character heights (negative) of any size are accepted, the most
  // negative one too: beyond the largest font the canvas draws, all
  // measure alike, and no smaller than a large font.
  EnsureGuiApplication();
  Fixture f;
  // Sets the height, then measures the same text, so only the height differs between calls.
  auto extent = [&](int height) {
    f.C()->Font()->SetHeight(height);
    return f.C()->TextExtent("Wg");
  };
  const TSize large = extent(-1000);
  const TSize most = extent(INT_MIN);
  // Both of the most negative heights fall beyond the largest font, so they must measure alike.
  EXPECT_EQ(most, extent(INT_MIN + 1));
  EXPECT_GT(most.cx, large.cx);
  EXPECT_GT(most.cy, large.cy);
  // Drawing with the most negative height must also complete.
  f.C()->TextOut(0, 0, "W");
}

}  // namespace

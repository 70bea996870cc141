// The glass button: the radio logic of a group, with its edge cases; what
// the painting shows: the glow only while pressed, down or latched, no
// symbol in clNone; and the hover, which a resting pointer keeps without
// polling while the window system reports its moves.
#include "controls/StyGlassButton.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <climits>
#include <thread>

#include "platform/forms/ControlWidgetsPrivate.h"

#include "platform/graphics/Bitmap.h"
#include "tests/controls/ControlsTestSupport.h"

namespace {

using kestrune::test::ControlsTest;

// Lifts the protected mouse and paint handlers into public view, so the tests can drive them
// without real input.
class TestGlassButton : public TStyGlassButton {
 public:
  using TStyGlassButton::CMMouseEnter;
  using TStyGlassButton::MouseDown;
  using TStyGlassButton::MouseUp;
  using TStyGlassButton::Paint;
  using TStyGlassButton::TStyGlassButton;
};

class GlassButtonTest : public ControlsTest {
 protected:
  // Every made button is 100 x 32 at (left, 10), so client rows run 0..31 for the release checks.
  TestGlassButton* Make(int group, int left) {
    TestGlassButton* b = Create<TestGlassButton>(Form());
    b->SetParent(Form());
    b->SetBounds(left, 10, 100, 32);
    b->SetGroupIndex(group);
    return b;
  }
  // The press always starts inside at (5, 5). Where the release (x, y) falls decides whether the
  // click counts.
  static void Press(TestGlassButton* b, int x, int y) {
    b->MouseDown(mbLeft, TShiftState{}, 5, 5);
    b->MouseUp(mbLeft, TShiftState{}, x, y);
  }
};

// scope and spectrum share group 10 and so act as radio buttons. lone is in group 0, outside any
// group.
TEST_F(GlassButtonTest, GroupScenario) {
  TestGlassButton* scope = Make(10, 0);
  TestGlassButton* spectrum = Make(10, 120);
  TestGlassButton* lone = Make(0, 240);
  // The steps run in order on the same three buttons. Each expects the Down state of all three
  // after its action.
  const struct {
    const char* name;
    void (*step)(TestGlassButton*, TestGlassButton*, TestGlassButton*);
    bool scopeDown, spectrumDown, loneDown;
  } steps[] = {
      {"Down set from code", [](auto* a, auto*, auto*) { a->SetDown(true); }, true, false, false},
      {"pressing the other releases the first", [](auto*, auto* b, auto*) { Press(b, 50, 16); },
       false, true, false},
      {"clicking the down button leaves it down", [](auto*, auto* b, auto*) { Press(b, 50, 16); },
       false, true, false},
      {"Down False without AllowAllUp does nothing",
       [](auto*, auto* b, auto*) { b->SetDown(false); }, false, true, false},
      {"a release one pixel below the client area is inside",
       [](auto* a, auto*, auto*) { Press(a, 50, 32); }, true, false, false},
      {"a release two pixels below is outside", [](auto*, auto* b, auto*) { Press(b, 50, 33); },
       true, false, false},
      {"a button without group and style button is never down",
       [](auto*, auto*, auto* c) { c->SetDown(true); }, true, false, false},
      {"AllowAllUp is shared by the group and lets the down button go up",
       [](auto* a, auto* b, auto*) {
         // AllowAllUp is set on spectrum but takes effect on scope too, so scope may then go up
         // with no button down. The check after the loop confirms scope sees it.
         b->SetAllowAllUp(true);
         a->SetDown(false);
       },
       false, false, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.step(scope, spectrum, lone);
    EXPECT_EQ(scope->Down(), s.scopeDown);
    EXPECT_EQ(spectrum->Down(), s.spectrumDown);
    EXPECT_EQ(lone->Down(), s.loneDown);
  }
  EXPECT_TRUE(scope->AllowAllUp());
  // A negative radius falls back to 4. Forty is kept as given, even though it exceeds half of 32.
  scope->SetCornerRadius(-1);
  EXPECT_EQ(scope->CornerRadius(), 4);
  scope->SetCornerRadius(40);  // at run time above half the height is kept
  EXPECT_EQ(scope->CornerRadius(), 40);
  EXPECT_EQ(scope->Version(), "1.0.1.0");
  // Version is read-only: the setter leaves the reported text unchanged.
  scope->SetVersion("9.9");
  EXPECT_EQ(scope->Version(), "1.0.1.0");
  scope->Free();
  spectrum->Free();
  lone->Free();
}

TEST_F(GlassButtonTest, StoredDownBeforeGroupIndexEndsDownAfterLoading) {
  TestGlassButton* button = Create<TestGlassButton>(Form());
  button->SetParent(Form());
  // In loading state, Down is applied while GroupIndex is still 0, so it cannot latch yet. Loaded
  // applies it again once the group exists.
  button->SetLoadingState(true);
  button->SetDown(true);  // read before GroupIndex: no group yet, so not down
  EXPECT_FALSE(button->Down());
  button->SetGroupIndex(10);
  button->Loaded();
  EXPECT_TRUE(button->Down());
  button->Free();
}

TEST_F(GlassButtonTest, GlowOnlyWhilePressedDownOrLatchedAndNoSymbolInClNone) {
  // A black form keeps the blue channel low where nothing glows, so the glow shows up as a large
  // rise in blue.
  Form()->SetColor(clBlack);
  TestGlassButton* button = Make(10, 0);
  button->SetCaption("");
  // Each read renders the whole button again, so every value reflects the state at that moment.
  auto blue_at = [&](int x, int y) { return qBlue(Render(button).pixel(x, y)); };
  // Bottom centre: the glow's centre.
  const int up = blue_at(50, 27);
  button->SetDown(true);
  const int down = blue_at(50, 27);
  EXPECT_GT(down, up + 60);
  button->SetAllowAllUp(true);
  // AllowAllUp is needed before SetDown(false) can take effect for a button in a group. Afterwards
  // the pixel must match the up state exactly.
  button->SetDown(false);
  EXPECT_EQ(blue_at(50, 27), up);

  button->SetBackGroundSymbol(TBackGroundSymbol::bsStop);
  const int with_symbol = blue_at(50, 16);
  // clNone as the symbol colour must remove the symbol's contribution at the centre, so blue falls
  // by more than 60.
  button->SetBackGroundSymbolColor(clNone);
  const int without = blue_at(50, 16);
  EXPECT_GT(with_symbol, without + 60);
  button->Free();
}

TEST_F(GlassButtonTest, ForcedTransparencyAtTheMostNegativePlacePaintsAsOneBeside) {
  // Two overlapping buttons that paint each other into their backgrounds,
  // at the most negative place and one pixel further: both show the same.
  TestGlassButton* button = Make(0, 0);
  TestGlassButton* sibling = Make(0, 0);
  button->SetForceTransparent(true);
  sibling->SetForceTransparent(true);
  auto renderAt = [&](int left, int top) {
    button->SetBounds(left, top, 100, 32);
    sibling->SetBounds(left + 50, top + 10, 100, 32);
    return Render(button);
  };
  // At INT_MIN the sibling still sits at INT_MIN + 50, which is representable. The two renders
  // must be identical images.
  EXPECT_EQ(renderAt(INT_MIN, INT_MIN), renderAt(INT_MIN + 1, INT_MIN + 1));
  button->Free();
  sibling->Free();
}

TEST_F(GlassButtonTest, ShortCutHintStandsBesideTheButton) {
  TestGlassButton* button = Make(0, 100);
  button->ShortCutHint = "Alt+O";
  const TPoint p = button->ClientToScreen(TPoint{0, 0});
  for (TShortCutHintPos pos : {TShortCutHintPos::shpLeft, TShortCutHintPos::shpTop,
                               TShortCutHintPos::shpRight, TShortCutHintPos::shpBottom}) {
    const struct { TShortCutHintPos pos; } c{pos};
    button->ShortCutHintPos = c.pos;
    button->ShowShortCutHint(true);
    TShortCutHintWindow* hint = button->ShortCutHintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->Caption(), "Alt+O");
    const int hw = hint->Width(), hh = hint->Height();
    // Horizontal positions: Left centres the hint on the button's left edge, Right on its right
    // edge (p.X + 100), and otherwise it is centred over the width. For example, hw = 40 gives p.X
    // + 30.
    const int left = c.pos == TShortCutHintPos::shpLeft    ? p.X - hw / 2
                     : c.pos == TShortCutHintPos::shpRight ? p.X + 100 - hw / 2
                                                           : p.X + (100 - hw) / 2;
    // Vertical positions: Top centres the hint on the top edge, Bottom on p.Y + 32, and otherwise
    // it is centred. For example, hh = 20 gives p.Y + 6.
    const int top = c.pos == TShortCutHintPos::shpTop      ? p.Y - hh / 2
                    : c.pos == TShortCutHintPos::shpBottom ? p.Y + 32 - hh / 2
                                                           : p.Y + (32 - hh) / 2;
    EXPECT_EQ(hint->Left(), left) << static_cast<int>(c.pos);
    EXPECT_EQ(hint->Top(), top) << static_cast<int>(c.pos);
  }
  // Hiding the hint frees its window, so the accessor returns nullptr afterwards.
  button->ShowShortCutHint(false);
  EXPECT_EQ(button->ShortCutHintWindow(), nullptr);
  button->Free();
}

class GlassButtonHoverTest : public GlassButtonTest {
 protected:
  // The form is shown so the window system delivers real pointer events to it. Leaves are counted
  // through OnMouseLeave.
  void SetUp() override {
    GlassButtonTest::SetUp();
    button = Make(0, 10);
    button->OnMouseLeave = TNotifyEvent(this, &GlassButtonHoverTest::Left);
    Form()->ParentForm()->Show();
  }
  void Left(TObject*) { ++leaves; }
  // The window system's pointer moved to the client point (x, y) of the
  // button's parent: the events it makes reach our windows.
  void MovePointer(int x, int y) {
    // The client point is mapped through the parent form to screen coordinates. processEvents then
    // delivers the enter and move events the cursor change produces.
    const TPoint screen = Form()->ClientToScreen(TPoint{x, y});
    QCursor::setPos(screen.X, screen.Y);
    QCoreApplication::processEvents();
  }
  // Serves the loop until the hover timer stops, or a generous bound passed.
  void ServeUntilTimerStops() {
    // The bound is 200 passes with a 2 ms sleep each, roughly 400 ms, so a timer that never stops
    // fails the test instead of hanging it.
    for (int i = 0; i < 200 && button->HoverTimer()->Enabled(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Application->ProcessMessages();
    }
  }

  TestGlassButton* button = nullptr;
  int leaves = 0;
};

TEST_F(GlassButtonHoverTest, APointerRestingOnTheButtonStopsTheTimerAndItsLeaveEndsTheHover) {
  // The point (60, 25) lies inside the button, which spans x 10..109 and y 10..41.
  MovePointer(60, 25);
  // When the platform reports no pointer moves, as under a headless display, the rest cannot hold,
  // so the test stops here.
  ASSERT_TRUE(PointerMovesReported());
  EXPECT_TRUE(button->MouseInControl());
  EXPECT_TRUE(button->HoverTimer()->Enabled());
  // The hover starts polling every millisecond. Once the window system has reported the pointer's
  // moves, the polling stops.
  EXPECT_EQ(button->HoverTimer()->Interval(), 1u);
  ServeUntilTimerStops();
  EXPECT_FALSE(button->HoverTimer()->Enabled());
  EXPECT_TRUE(button->MouseInControl());
  EXPECT_EQ(leaves, 0);
  MovePointer(300, 200);  // off the button
  EXPECT_FALSE(button->MouseInControl());
  EXPECT_EQ(leaves, 1);
}

TEST_F(GlassButtonHoverTest, WhereNoEventTellsThePointersMovesTheTimerLooksUntilThePointerIsOut) {
  // The pointer left our windows.
  QEvent leave(QEvent::Leave);
  // A Leave sent to the top-level window marks pointer moves as unreported, so hover must fall
  // back to polling with the timer.
  QCoreApplication::sendEvent(
      kestrune::WinWidget::Of(Form()->ParentForm())->window()->windowHandle(), &leave);
  ASSERT_FALSE(PointerMovesReported());
  // From here on the pointer is where the test says, and no event tells it.
  kestrune::OverridePointer(Form()->ClientToScreen(TPoint{60, 25}));
  button->CMMouseEnter(nullptr);
  ASSERT_TRUE(button->HoverTimer()->Enabled());
  // About ten ticks pass with the pointer still over the button. The timer must keep running,
  // because no event would report the pointer leaving.
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Application->ProcessMessages();
  }
  EXPECT_TRUE(button->HoverTimer()->Enabled());
  EXPECT_TRUE(button->MouseInControl());
  kestrune::OverridePointer(Form()->ClientToScreen(TPoint{300, 200}));
  ServeUntilTimerStops();
  EXPECT_FALSE(button->HoverTimer()->Enabled());
  EXPECT_FALSE(button->MouseInControl());
  // Leaving by the timer tick ends the hover without firing OnMouseLeave, so the count stays 0.
  EXPECT_EQ(leaves, 0);  // the tick ends the hover without a leave event
}

}  // namespace

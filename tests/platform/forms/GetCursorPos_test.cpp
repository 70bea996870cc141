// Where the pointer is: from the input events of our windows while the
// pointer stays over one of them, else from the window system.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <functional>

#include "FormsTestSupport.h"
#include "platform/forms/ControlWidgetsPrivate.h"

using forms_test::FormsFixture;

namespace {

class GetCursorPosTest : public FormsFixture {
 public:
  void SetUp() override {
    FormsFixture::SetUp();
    form->Show();
    window = kestrune::WinWidget::Of(form)->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The window system's pointer, away from the form.
    QCursor::setPos(away);
    QCoreApplication::processEvents();
  }

  // A pointer event as the window system hands it to the form's window, at
  // `local` in the window.
  void Send(QEvent::Type type, QPoint local, Qt::MouseButtons held = Qt::NoButton) {
    const QPointF at(local);
    const QPointF global = window->mapToGlobal(at);
    if (type == QEvent::Enter) {
      QEnterEvent event(at, at, global);
      QCoreApplication::sendEvent(window, &event);
      return;
    }
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, global, button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
  }
  TPoint Global(QPoint local) const {
    const QPoint p = window->mapToGlobal(local);
    return {p.x(), p.y()};
  }
  static TPoint Answer() {
    TPoint p{-1, -1};
    EXPECT_TRUE(GetCursorPos(&p));
    return p;
  }

  const QPoint away{900, 700};
  QWindow* window = nullptr;
};

TEST_F(GetCursorPosTest, AnEventInsideOurWindowTellsThePlaceAndTheWindowSystemIsNotAsked) {
  TPoint place;
  EXPECT_FALSE(kestrune::PointerPlaceFromEvents(&place));
  EXPECT_EQ(Answer(), Point(away.x(), away.y()));  // asked

  // The window system still says `away`: an answer from the event shows it
  // was not asked.
  Send(QEvent::MouseMove, {20, 10});
  ASSERT_TRUE(kestrune::PointerPlaceFromEvents(&place));
  EXPECT_EQ(place, Global({20, 10}));
  EXPECT_EQ(Answer(), Global({20, 10}));

  Send(QEvent::Leave, {});
  Send(QEvent::Enter, {30, 40});
  EXPECT_EQ(Answer(), Global({30, 40}));
  Send(QEvent::MouseButtonPress, {31, 41}, Qt::LeftButton);
  EXPECT_EQ(Answer(), Global({31, 41}));
  Send(QEvent::MouseButtonRelease, {32, 42});
  EXPECT_EQ(Answer(), Global({32, 42}));
}

TEST_F(GetCursorPosTest, AfterWhatHidesThePointersMovesTheWindowSystemIsAskedAgain) {
  const struct {
    const char* what;
    std::function<void(GetCursorPosTest&)> step;
  } cases[] = {
      {"a leave", [](GetCursorPosTest& t) { t.Send(QEvent::Leave, {}); }},
      // A button held while the pointer went out: the event lies outside.
      {"an event outside the window",
       [](GetCursorPosTest& t) {
         t.Send(QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton);
         t.Send(QEvent::MouseMove, {-5, 10}, Qt::LeftButton);
       }},
      {"the window hidden", [](GetCursorPosTest& t) { t.form->Hide(); }},
  };
  for (const auto& c : cases) {
    form->Show();
    Send(QEvent::MouseMove, {20, 10});
    ASSERT_EQ(Answer(), Global({20, 10})) << c.what;
    c.step(*this);
    TPoint place;
    EXPECT_FALSE(kestrune::PointerPlaceFromEvents(&place)) << c.what;
    EXPECT_EQ(Answer(), Point(away.x(), away.y())) << c.what;
  }
}

}  // namespace

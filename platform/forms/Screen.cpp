/*
 * Answers the screen object's questions and the pointer and key queries from Qt. Cursors loaded
 * from resources get integer handles kept in a map for the program's life. TScreen's table maps
 * cursor numbers to those handles, and CursorFor turns a cursor number into a QCursor, first from
 * Qt's own shapes, then through that table. The pointer's place comes from OverridePointer first,
 * then from the events a PointerWatch saw once WatchPointer installed it, and last from
 * QCursor::pos. Queries that need a GUI or widget application fall back to fixed answers (null,
 * 1024 x 768, nothing) when none runs.
 */
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <map>
#include <set>

#include "platform/forms/ControlWidgetsPrivate.h"
#include "platform/forms/Forms.h"
#include "platform/graphics/GraphicsResources.h"

TScreen* Screen = nullptr;

namespace {

// Cursors made from resources, kept for the program's life (handles are
// never reused).
std::map<uintptr_t, QCursor>& LoadedCursors() {
  static std::map<uintptr_t, QCursor> cursors;
  return cursors;
}

}  // namespace

// Raises EResNotFound when the resource's bytes do not decode as a BMP. Handles count up from 1,
// so the empty HCURSOR{} is never one, and each call makes a new handle, even for a name loaded
// before.
HCURSOR LoadCursor(std::string_view name) {
  const TResource& resource = ResourceByName(TResourceKind::Cursor, name);
  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(resource.bytes.data()),
                                  static_cast<int>(resource.bytes.size()), "BMP");
  if (image.isNull())
    throw EResNotFound("Ressource " + std::string(name) + " illisible");
  static uintptr_t next = 1;
  const uintptr_t handle = next++;
  LoadedCursors().emplace(
      handle, QCursor(QPixmap::fromImage(image), resource.hotSpot.X, resource.hotSpot.Y));
  return static_cast<HCURSOR>(handle);
}

// `table` maps cursor numbers to handles from LoadCursor; `fonts` is filled on the first Fonts
// call that finds a GUI application.
struct TScreen::Impl {
  std::map<int, HCURSOR> table;
  TStringList fonts;
};

TScreen::TScreen(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>()) {
  menu_font_ = Create<TFont>();
  menu_font_->SetName("Tahoma");
  menu_font_->SetHeight(-11);
}

TScreen::~TScreen() {
  menu_font_->Free();
}

// The primary screen's width, or 1024 when there is no GUI application or no primary screen.
int TScreen::Width() const {
  if (QGuiApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QScreen* s = app->primaryScreen())
      return s->geometry().width();
  }
  return 1024;
}

int TScreen::Height() const {
  if (QGuiApplication* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QScreen* s = app->primaryScreen())
      return s->geometry().height();
  }
  return 768;
}

// The std::set sorts the names and drops duplicates, so the three fixed names appear once each,
// even when Qt also lists them or has no such family. Once filled, the list is not refreshed;
// without an application it stays empty, and a later call tries again.
TStringList* TScreen::Fonts() {
  if (impl_->fonts.Count() == 0 &&
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    std::set<std::string> names{"Arial", "MS Sans Serif", "Tahoma"};
    for (const QString& family : QFontDatabase::families())
      names.insert(family.toStdString());
    for (const std::string& n : names)
      impl_->fonts.Add(n);
  }
  return &impl_->fonts;
}

TWinControl* TScreen::ActiveControl() const {
  TCustomForm* form = ActiveForm();
  return form != nullptr ? form->ActiveControl() : nullptr;
}

// Needs a widget application, not just a GUI one, since activeWindow and topLevelWidgets are
// QApplication's.
TCustomForm* TScreen::ActiveForm() const {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return nullptr;
  QWidget* window = QApplication::activeWindow();
  if (auto* w = dynamic_cast<kestrune::WinWidget*>(window))
    return dynamic_cast<TCustomForm*>(&w->Control());
  // Without a window manager no window is active: the last form shown.
  TCustomForm* last = nullptr;
  // Takes the last visible platform window in Qt's list of top-level widgets.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* w = dynamic_cast<kestrune::WinWidget*>(top); w != nullptr && w->isVisible())
      last = dynamic_cast<TCustomForm*>(&w->Control());
  }
  return last;
}

// The value is stored even without an application. crDefault gives each window its own control's
// cursor again; any other value is put on every platform window.
void TScreen::SetCursor(TCursor value) {
  cursor_ = value;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* w = dynamic_cast<kestrune::WinWidget*>(top))
      w->setCursor(kestrune::CursorFor(value != crDefault ? value : w->Control().Cursor()));
  }
}

HCURSOR TScreen::Cursors(int index) const {
  auto it = impl_->table.find(index);
  // HCURSOR{} for a number never set.
  return it != impl_->table.end() ? it->second : HCURSOR{};
}

void TScreen::SetCursors(int index, HCURSOR cursor) {
  impl_->table[index] = cursor;
}

namespace kestrune {

QCursor CursorFor(TCursor cursor) {
  switch (cursor) {
    case crNone:
      return QCursor(Qt::BlankCursor);
    case crCross:
      return QCursor(Qt::CrossCursor);
    case crIBeam:
      return QCursor(Qt::IBeamCursor);
    case crSizeNS:
      return QCursor(Qt::SizeVerCursor);
    case crSizeWE:
      return QCursor(Qt::SizeHorCursor);
    case crHourGlass:
      return QCursor(Qt::WaitCursor);
    case crHandPoint:
      return QCursor(Qt::PointingHandCursor);
    default:
      break;
  }
  // Any number not in the switch that is positive is looked up through Screen's table, then among
  // the loaded cursors; everything else gives the arrow.
  if (cursor > 0 && ::Screen != nullptr) {
    auto it = LoadedCursors().find(static_cast<uintptr_t>(::Screen->Cursors(cursor)));
    if (it != LoadedCursors().end())
      return it->second;
  }
  return QCursor(Qt::ArrowCursor);
}

namespace {
// Buttons reported through NoteMouseButtons, OR'd with Qt's in GetAsyncKeyState, so a button noted
// as down counts as down even while Qt reports none.
Qt::MouseButtons g_buttons = Qt::NoButton;
}  // namespace

void NoteMouseButtons(Qt::MouseButtons buttons) {
  g_buttons = buttons;
}

}  // namespace kestrune

namespace kestrune {
namespace {
// Once OverridePointer sets it, nothing in this file clears it, so GetCursorPos answers the
// overriding place from then on.
bool g_pointer_set = false;
TPoint g_pointer;

// Follows the pointer events that Qt hands to our top-level windows (the
// QWindow gets each one before its widgets do). The place it keeps is the
// pointer's as long as `window_` is set: an event inside a window sets it,
// a leave, or an event outside its window (a button held while the pointer
// went out), clears it.
class PointerWatch final : public QObject {
 public:
  using QObject::QObject;

  bool Place(TPoint* place) const {
    // A window hidden since its last event makes the kept place stale, so it is not reported.
    if (window_ == nullptr || !window_->isVisible())
      return false;
    *place = place_;
    return true;
  }

 protected:
  // The filter sits on the application object, so it sees the events of every object, but only
  // QWindow targets are noted. Returning false lets each event go on to its target.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Enter:
        if (watched->isWindowType())
          Note(static_cast<QWindow*>(watched), static_cast<const QSinglePointEvent&>(*event));
        break;
      case QEvent::Leave:
        if (watched->isWindowType())
          window_ = nullptr;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void Note(QWindow* window, const QSinglePointEvent& event) {
    const QPoint local = event.position().toPoint();
    // For example, in a 200 x 100 window a press dragged to local (250, 40) falls outside, so the
    // place is forgotten until an event comes back inside.
    if (!QRect(QPoint(0, 0), window->size()).contains(local)) {
      window_ = nullptr;
      return;
    }
    const QPoint global = event.globalPosition().toPoint();
    place_ = Point(global.x(), global.y());
    window_ = window;
  }

  QPointer<QWindow> window_;
  TPoint place_;
};

QPointer<PointerWatch>& CurrentPointerWatch() {
  static QPointer<PointerWatch> watch;
  return watch;
}

}  // namespace

void OverridePointer(TPoint screenPos) {
  g_pointer_set = true;
  g_pointer = screenPos;
}

void WatchPointer() {
  QCoreApplication* app = QCoreApplication::instance();
  // Installs one watch only; QPointer goes null when the application object frees it, so a later
  // application gets a new one.
  if (app == nullptr || CurrentPointerWatch() != nullptr)
    return;
  // Owned by Qt's application object, and so gone with it.
  auto* watch = new PointerWatch(app);
  app->installEventFilter(watch);
  CurrentPointerWatch() = watch;
}

bool PointerPlaceFromEvents(TPoint* place) {
  const PointerWatch* watch = CurrentPointerWatch();
  return watch != nullptr && place != nullptr && watch->Place(place);
}
}  // namespace kestrune

bool GetCursorPos(TPoint* point) {
  if (point == nullptr)
    return false;
  if (kestrune::g_pointer_set) {
    *point = kestrune::g_pointer;
    return true;
  }
  if (kestrune::PointerPlaceFromEvents(point))
    return true;
  const QPoint p = QCursor::pos();
  *point = Point(p.x(), p.y());
  return true;
}

// True only while the watch knows a place inside a visible window, that is, while pointer events
// reach our windows.
bool PointerMovesReported() {
  TPoint place;
  return kestrune::PointerPlaceFromEvents(&place);
}

// Only bit 0x8000 is ever set, for a key held down, so the result is negative then and 0
// otherwise. Keys other than the three buttons and three modifiers always read as up.
int16_t GetAsyncKeyState(int virtualKey) {
  Qt::MouseButtons buttons = kestrune::g_buttons;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    buttons |= QGuiApplication::mouseButtons();
    modifiers = QGuiApplication::queryKeyboardModifiers();
  }
  bool down = false;
  switch (virtualKey) {
    case VK_LBUTTON:
      down = (buttons & Qt::LeftButton) != 0;
      break;
    case VK_RBUTTON:
      down = (buttons & Qt::RightButton) != 0;
      break;
    case VK_MBUTTON:
      down = (buttons & Qt::MiddleButton) != 0;
      break;
    case VK_SHIFT:
      down = (modifiers & Qt::ShiftModifier) != 0;
      break;
    case VK_CONTROL:
      down = (modifiers & Qt::ControlModifier) != 0;
      break;
    case VK_MENU:
      down = (modifiers & Qt::AltModifier) != 0;
      break;
    default:
      break;
  }
  return down ? static_cast<int16_t>(0x8000) : int16_t{0};
}

TControl* FindDragTarget(const TPoint& pos, bool allowDisabled) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
    return nullptr;
  const QPoint global(pos.X, pos.Y);
  // The first visible platform window, in Qt's order, that contains the point decides the answer;
  // when its control is disabled and allowDisabled is false, the result is null without looking at
  // the windows behind it.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (dynamic_cast<kestrune::WinWidget*>(top) == nullptr || !top->isVisible())
      continue;
    const QPoint local = top->mapFromGlobal(global);
    if (!top->rect().contains(local))
      continue;
    QWidget* hit = top->childAt(local);
    // No child widget at the point: the hit is the window itself.
    if (hit == nullptr)
      hit = top;
    kestrune::WinWidget* owner = nullptr;
    // Climbs from the widget hit to the nearest platform widget, since a control's widget may hold
    // plain Qt child widgets.
    for (QWidget* w = hit; w != nullptr && owner == nullptr; w = w->parentWidget())
      owner = dynamic_cast<kestrune::WinWidget*>(w);
    if (owner == nullptr)
      continue;
    TWinControl& control = owner->Control();
    // In the control's own client coordinates: a form's window frame holds
    // the menu bar above its client area.
    kestrune::WinWidget* own = kestrune::WinWidget::Of(&control);
    const QPoint inOwner = (own != nullptr ? own : owner)->mapFromGlobal(global);
    if (TControl* child = control.ControlAtPos(Point(inOwner.x(), inOwner.y()), allowDisabled))
      return child;
    if (allowDisabled || control.Enabled())
      return &control;
    return nullptr;
  }
  return nullptr;
}

/*
 * Tracks what the user does with a form's main menu: the selected slot on the bar (bar_selected_)
 * and a stack of open drop-down windows, one per level, with the selected visible item of each
 * kept at the same index in selected_ (-1 for none). Pointer input from the form and from the
 * drop-downs (wired by Listen) and keys (KeyDown) select, open and close levels and run items, and
 * the entry points report changes through OnChange. Bar slots are laid out from the bar origin by
 * adding the slot widths of the visible roots. Running an item closes every level and reports that
 * before its Click, because the handler may free the tracker.
 */
#include "platform/forms/MenuTracker.h"

#include <algorithm>

#include "platform/forms/Forms.h"
#include "platform/forms/MenuWindows.h"

namespace {
// F10's virtual-key code; like Alt, it selects the bar or leaves it.
constexpr uint16_t kKeyF10 = 0x79;

// Only separator lines are skipped by keyboard moves; disabled items can still be selected.
bool Selectable(TMenuItem* item) {
  return !item->IsLine();
}
}  // namespace

TMenuTracker::TMenuTracker(TMainMenu* menu, TPoint barOrigin) : menu_(menu), origin_(barOrigin) {}

// OnChange is cleared first so that closing the windows while the tracker is destroyed reports
// nothing.
TMenuTracker::~TMenuTracker() {
  OnChange = nullptr;
  CloseAll();
}

// Only visible roots take slots, so every bar index (bar_selected_, RootRect, OpenRoot) counts
// these, not all the menu's items.
std::vector<TMenuItem*> TMenuTracker::Roots() const {
  std::vector<TMenuItem*> roots;
  for (int i = 0; i < menu_->Items()->Count(); ++i) {
    if (menu_->Items()->Items(i)->Visible())
      roots.push_back(menu_->Items()->Items(i));
  }
  return roots;
}

// The tallest visible root decides: heights 19 and 22 give 22; no visible root gives 0.
int TMenuTracker::BarHeight() const {
  int height = 0;
  for (TMenuItem* root : Roots())
    height = std::max(height, root->ItemSize().cy);
  return height;
}

// The slot's screen rectangle. Its left edge is the origin plus the widths of the earlier visible
// roots: with origin (100, 50) and widths 40 and 60, slot 1 spans 140 to 200 and runs from 50 down
// to 50 plus BarHeight. The index must be below the number of visible roots.
TRect TMenuTracker::RootRect(int index) const {
  const std::vector<TMenuItem*> roots = Roots();
  // The slots' widths add up in 64 bits; the screen edges saturate.
  int64_t x = origin_.X;
  for (int i = 0; i < index; ++i)
    x += MenuBarSlotWidth(roots[static_cast<size_t>(i)]);
  return {SaturatingAdd(x, 0), origin_.Y,
          SaturatingAdd(x, MenuBarSlotWidth(roots[static_cast<size_t>(index)])),
          SaturatingAdd(origin_.Y, BarHeight())};
}

void TMenuTracker::Changed() {
  if (OnChange)
    OnChange();
}

// A drop-down's pointer input goes to the same handlers as the form's. A dismissal cancels the
// whole menu, and dismissed_ is true only while that Cancel runs.
void TMenuTracker::Listen(TMenuDropDown* window) {
  window->OnInput = [this](TMenuInput input, TPoint screen) {
    switch (input) {
      case TMenuInput::Press:
        MouseDown(screen);
        break;
      case TMenuInput::Move:
        MouseMove(screen);
        break;
      case TMenuInput::Release:
        MouseUp(screen);
        break;
    }
  };
  window->OnDismissed = [this] {
    dismissed_ = true;
    Cancel();
    dismissed_ = false;
  };
}

// Closes every level and selects the slot. A root without sub-items is only selected; otherwise
// its drop-down becomes level 1, placed under the slot, with nothing selected in it.
void TMenuTracker::OpenRoot(int index) {
  CloseAll();
  bar_selected_ = index;
  TMenuItem* root = Roots()[static_cast<size_t>(index)];
  if (root->Count() == 0)
    return;
  auto* window = Create<TMenuDropDown>(root, 1);
  const TRect rect = RootRect(index);
  window->MoveTo(rect.Left, rect.Bottom);
  window->SetOwnerRect(rect);
  windows_.push_back(window);
  selected_.push_back(-1);
  Listen(window);
  // Painted before it shows: drawing code may move and reshape it.
  Repaint();
  window->Show();
}

// Null when no window is open or nothing is selected in the deepest one.
TMenuItem* TMenuTracker::SelectedItem() const {
  if (windows_.empty())
    return nullptr;
  const int index = selected_.back();
  const std::vector<TMenuItem*>& items = windows_.back()->VisibleItems();
  // An item freed meanwhile left the window: the index may be past its end.
  if (index < 0 || index >= static_cast<int>(items.size()))
    return nullptr;
  return items[static_cast<size_t>(index)];
}

// Opens a window for the item selected in the deepest window, one level deeper, but only for an
// enabled item with sub-items. It goes right of its parent, or left when it would pass the
// screen's right edge. With the parent spanning 900 to 1050 and a width of 150 on a 1024-pixel
// screen, 1050 + 150 passes, so left = 900 - 150 = 750. Its top is raised by the border width.
void TMenuTracker::OpenSubMenu() {
  pending_sub_menu_ = false;
  if (windows_.empty())
    return;
  TMenuDropDown* window = windows_.back();
  const int index = selected_.back();
  TMenuItem* item = SelectedItem();
  if (item == nullptr || item->Count() == 0 || !item->Enabled())
    return;
  auto* sub = Create<TMenuDropDown>(item, static_cast<int>(windows_.size()) + 1);
  const TRect itemRect = window->ItemRect(index);
  const TRect bounds = window->BoundsRect();
  const int width = sub->BoundsRect().Width();
  int left = bounds.Right;
  if (Screen != nullptr && int64_t{left} + width > Screen->Width()) {
    left = SaturatingAdd(bounds.Left, -int64_t{width});
    sub->SetOpensLeft(true);
  }
  sub->MoveTo(left, SaturatingAdd(int64_t{bounds.Top} + itemRect.Top,
                                  -int64_t{TMenuDropDown::MenuBorderWidth}));
  sub->SetOwnerRect({bounds.Left, SaturatingAdd(bounds.Top, itemRect.Top), bounds.Right,
                     SaturatingAdd(bounds.Top, itemRect.Bottom)});
  windows_.push_back(sub);
  selected_.push_back(-1);
  Listen(sub);
  Repaint();
  sub->Show();
}

// Opens the sub-menu that Select marked. Any later Select recomputes the mark and CloseLevel
// clears it, so a stale request does nothing.
void TMenuTracker::OpenPendingSubMenu() {
  if (!pending_sub_menu_)
    return;
  OpenSubMenu();
  Changed();
}

// With no window open, this clears the bar selection instead, so each Esc steps back one level:
// sub-menu, drop-down, then the bar.
void TMenuTracker::CloseLevel() {
  if (windows_.empty()) {
    bar_selected_ = -1;
    return;
  }
  windows_.back()->Free();
  windows_.pop_back();
  selected_.pop_back();
  pending_sub_menu_ = false;
}

// Also ends a drag, so a later release runs nothing.
void TMenuTracker::CloseAll() {
  while (!windows_.empty())
    CloseLevel();
  bar_selected_ = -1;
  dragging_ = false;
}

// Reports a change only when the tracker was active.
void TMenuTracker::Cancel() {
  if (!Active())
    return;
  CloseAll();
  Changed();
}

// level is 1-based; index -1 clears the selection. Only an item with sub-items marks a sub-menu as
// pending.
void TMenuTracker::Select(int level, int index) {
  // Deeper windows close when another item of this one is selected.
  while (static_cast<int>(windows_.size()) > level)
    CloseLevel();
  selected_[static_cast<size_t>(level - 1)] = index;
  TMenuDropDown* window = windows_[static_cast<size_t>(level - 1)];
  pending_sub_menu_ = index >= 0 && window->VisibleItems()[static_cast<size_t>(index)]->Count() > 0;
  Repaint();
}

// Wraps around and skips lines. From no selection, down starts at the first item and up at the
// last. With count 4, index 3 and step 1, the next index is 0. It gives up after count tries, so a
// window of lines only (or an empty one) changes nothing.
void TMenuTracker::Move(int step) {
  TMenuDropDown* window = windows_.back();
  const int count = static_cast<int>(window->VisibleItems().size());
  int index = selected_.back();
  for (int tries = 0; tries < count; ++tries) {
    index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
    if (Selectable(window->VisibleItems()[static_cast<size_t>(index)])) {
      Select(static_cast<int>(windows_.size()), index);
      return;
    }
  }
}

// True only when an item's Click ran. An item with sub-items opens the sub-menu of the current
// selection instead, so the caller must have selected it.
bool TMenuTracker::Run(TMenuItem* item) {
  if (item->IsLine() || !item->Enabled())
    return false;
  if (item->Count() > 0) {
    OpenSubMenu();
    return false;
  }
  CloseAll();
  Changed();
  // Last: the handler may free the form, the menu and this tracker.
  item->Click();
  return true;
}

// Each window paints with the selection of its own level.
void TMenuTracker::Repaint() {
  for (size_t i = 0; i < windows_.size(); ++i)
    windows_[i]->Paint(selected_[i]);
}

// On a slot, a press on the open root closes it, and a root without sub-items runs when enabled (a
// disabled one only reports a change). Any other root opens and starts a drag, so a release over
// an item runs it. A press on a drop-down is handled there; anywhere else it closes the menu.
void TMenuTracker::MouseDown(TPoint screen) {
  const std::vector<TMenuItem*> roots = Roots();
  for (int i = 0; i < static_cast<int>(roots.size()); ++i) {
    if (!RootRect(i).Contains(screen))
      continue;
    if (bar_selected_ == i && !windows_.empty()) {
      CloseAll();
    } else if (roots[static_cast<size_t>(i)]->Count() == 0) {
      TMenuItem* root = roots[static_cast<size_t>(i)];
      if (root->Enabled()) {
        CloseAll();
        Changed();
        root->Click();
        return;
      }
    } else {
      OpenRoot(i);
      dragging_ = true;
    }
    Changed();
    return;
  }
  dragging_ = false;
  if (PressOnDropDown(screen))
    return;
  CloseAll();
  Changed();
}

// Acts only after a press that opened a root.
void TMenuTracker::MouseUp(TPoint screen) {
  if (!dragging_)
    return;
  dragging_ = false;
  // A press on a root item dragged onto an item: the release runs it.
  PressOnDropDown(screen);
}

// The deepest window is tested first, as it lies over its parents. The point is made relative to
// the window's top-left. The press counts as used whenever it lies in a window, even on a border
// or on an item that cannot run.
bool TMenuTracker::PressOnDropDown(TPoint screen) {
  for (int level = static_cast<int>(windows_.size()); level >= 1; --level) {
    TMenuDropDown* window = windows_[static_cast<size_t>(level - 1)];
    const TRect b = window->BoundsRect();
    if (!b.Contains(screen))
      continue;
    const TPoint local = OffsetPoint(screen, -int64_t{b.Left}, -int64_t{b.Top});
    for (int i = 0; i < static_cast<int>(window->VisibleItems().size()); ++i) {
      if (window->ItemRect(i).Contains(local)) {
        Select(level, i);
        if (Run(window->VisibleItems()[static_cast<size_t>(i)]))
          return true;
        break;
      }
    }
    Changed();
    return true;  // on the border: nothing
  }
  return false;
}

// While a menu is open, hovering another slot switches to that root and keeps the drag state that
// OpenRoot cleared. Otherwise the hovered item of the deepest window holding the point is selected
// again when it differs or when a deeper window is open, which closes that window.
void TMenuTracker::MouseMove(TPoint screen) {
  if (!windows_.empty()) {
    const std::vector<TMenuItem*> roots = Roots();
    for (int i = 0; i < static_cast<int>(roots.size()); ++i) {
      if (RootRect(i).Contains(screen) && i != bar_selected_) {
        const bool dragging = dragging_;
        OpenRoot(i);
        dragging_ = dragging;
        Changed();
        return;
      }
    }
  }
  for (int level = static_cast<int>(windows_.size()); level >= 1; --level) {
    TMenuDropDown* window = windows_[static_cast<size_t>(level - 1)];
    const TRect b = window->BoundsRect();
    const TPoint local = OffsetPoint(screen, -int64_t{b.Left}, -int64_t{b.Top});
    for (int i = 0; i < static_cast<int>(window->VisibleItems().size()); ++i) {
      if (b.Contains(screen) && window->ItemRect(i).Contains(local)) {
        if (selected_[static_cast<size_t>(level - 1)] != i ||
            static_cast<int>(windows_.size()) > level) {
          Select(level, i);
          Changed();
        }
        return;
      }
    }
  }
}

// Selects the root's first selectable item when the root has a drop-down.
void TMenuTracker::OpenRootOnFirstItem(int index) {
  OpenRoot(index);
  if (!windows_.empty())
    Move(1);
}

// Compares each visible root's mnemonic with the key code taken as a char; the first match opens.
bool TMenuTracker::OpenRootByMnemonic(uint16_t key) {
  const std::vector<TMenuItem*> roots = Roots();
  for (int i = 0; i < static_cast<int>(roots.size()); ++i) {
    if (MnemonicOf(roots[static_cast<size_t>(i)]->Caption()) == static_cast<char>(key)) {
      OpenRootOnFirstItem(i);
      return true;
    }
  }
  return false;
}

// While active, every key is used (true), so nothing types. F10 or Alt again leaves the bar, and
// Esc closes one level.
bool TMenuTracker::KeyDown(uint16_t key, TShiftState shift) {
  if (!Active())
    return SelectBarOrRunShortCut(key, shift);
  if (key == kKeyF10 || key == VK_MENU) {
    // Pressed again: the bar is left.
    CloseAll();
  } else if (key == VK_ESCAPE) {
    CloseLevel();
  } else if (windows_.empty()) {
    MoveAlongBarOrOpenRoot(key);
  } else if (NavigateDropDown(key)) {
    return true;  // an item ran: the tracker may be gone
  }
  Changed();
  return true;
}

// Inactive: F10 or Alt selects the first slot, but only when there are visible roots. Alt with a
// letter opens a root by its mnemonic. Any other key is looked up as a shortcut with its Shift,
// Ctrl and Alt bits.
bool TMenuTracker::SelectBarOrRunShortCut(uint16_t key, TShiftState shift) {
  if ((key == kKeyF10 || key == VK_MENU) && !Roots().empty()) {
    bar_selected_ = 0;
    Changed();
    return true;
  }
  if (shift.Contains(ssAlt) && key >= 'A' && key <= 'Z' && OpenRootByMnemonic(key)) {
    Changed();
    return true;
  }
  TShortCut modifiers = 0;
  if (shift.Contains(ssShift))
    modifiers |= scShift;
  if (shift.Contains(ssCtrl))
    modifiers |= scCtrl;
  if (shift.Contains(ssAlt))
    modifiers |= scAlt;
  // Last: the item's handler may free the form, the menu and this tracker.
  return menu_->IsShortCut(ShortCut(key, modifiers));
}

// The bar is selected and no window is open: Left and Right move along the bar, Down, Up and Enter
// open the selected root on its first item, and a letter opens a root by its mnemonic.
void TMenuTracker::MoveAlongBarOrOpenRoot(uint16_t key) {
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
      MoveAlongBar(key == VK_RIGHT ? 1 : -1);
      break;
    case VK_DOWN:
    case VK_UP:
    case VK_RETURN:
      OpenRootOnFirstItem(bar_selected_);
      break;
    default:
      if (key >= 'A' && key <= 'Z')
        OpenRootByMnemonic(key);
      break;
  }
}

// Wraps: with 3 roots, slot 0 and step -1 give (0 - 1 + 3) % 3 = 2. With a drop-down open, the new
// root opens on its first item.
void TMenuTracker::MoveAlongBar(int step) {
  const int count = static_cast<int>(Roots().size());
  if (count == 0)
    return;
  const int next = (bar_selected_ + step + count) % count;
  if (windows_.empty())
    bar_selected_ = next;
  else
    OpenRootOnFirstItem(next);
}

// True only when an item ran. Right opens the selected item's sub-menu and selects its first item,
// or else moves to the next root. On Enter, an item with sub-items opens them, and the first item
// is selected only when the new window really belongs to that item.
bool TMenuTracker::NavigateDropDown(uint16_t key) {
  switch (key) {
    case VK_LEFT:
      if (windows_.size() > 1)
        CloseLevel();
      else
        MoveAlongBar(-1);
      return false;
    case VK_RIGHT:
      if (SelectedItem() != nullptr && SelectedItem()->Count() > 0) {
        const size_t before = windows_.size();
        OpenSubMenu();
        if (windows_.size() > before)
          Move(1);
      } else {
        MoveAlongBar(1);
      }
      return false;
    case VK_DOWN:
    case VK_UP:
      Move(key == VK_DOWN ? 1 : -1);
      return false;
    case VK_RETURN:
      if (TMenuItem* item = SelectedItem()) {
        if (Run(item))
          return true;
        if (!windows_.empty() && windows_.back()->ParentItem() == item)
          Move(1);
      }
      return false;
    default:
      return key >= 'A' && key <= 'Z' && RunByMnemonic(key);
  }
}

// The first item in the deepest window whose mnemonic matches is selected and run. An item with
// sub-items opens them and returns false.
bool TMenuTracker::RunByMnemonic(uint16_t key) {
  TMenuDropDown* window = windows_.back();
  for (int i = 0; i < static_cast<int>(window->VisibleItems().size()); ++i) {
    TMenuItem* item = window->VisibleItems()[static_cast<size_t>(i)];
    if (MnemonicOf(item->Caption()) == static_cast<char>(key)) {
      Select(static_cast<int>(windows_.size()), i);
      return Run(item);
    }
  }
  return false;
}

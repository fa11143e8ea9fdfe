// Menus and accelerators: menu handles with their items, the libraries'
// menu and accelerator tables, the menu bar of a window and pop-up menus,
// shown through Qt's menus and rebuilt from the handle each time they open.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <cstring>
#include <set>

#include "widgets.h"

namespace pfui {

namespace {

// Implements menus and accelerator tables as heap objects whose addresses serve as handles,
// checked against a registry of live objects before use. Libraries register flat tables by module
// and id, and the load functions turn them into fresh objects. For display, Qt menus are filled
// from the handle at the moment they open, after the owner has had WM_INITMENUPOPUP, so changes
// made in that handler show at once. Choices return as WM_COMMAND or WM_SYSCOMMAND.
// TranslateAccelerator sends the same opening messages before it decides whether a command is
// enabled.
struct MenuItem {
  UINT flags = 0;  // MF_ state and type bits, without MF_BYPOSITION
  UINT id = 0;
  HMENU sub = nullptr;
  std::string text;
};

// Owns its submenus through the items: DestroyMenu frees them along with the menu.
struct Menu {
  std::vector<MenuItem> items;
  bool popup = false;
};

// Allocated once and not freed, so the registry stays usable while other static objects are being
// destroyed at exit.
std::set<Menu*>& Menus() {
  static auto* s = new std::set<Menu*>;
  return *s;
}

// Turns a handle into its menu, or null if it is not registered. The pointer is only looked up in
// the set, not followed, so a stale or foreign handle is not read.
Menu* M(HMENU h) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto* m = (Menu*)h;
  return Menus().count(m) ? m : nullptr;
}

HMENU NewMenu(bool popup) {
  auto* m = new Menu;
  m->popup = popup;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Menus().insert(m);
  return (HMENU)m;
}

// The item named by position or command; commands are searched in pop-ups too.
bool Find(HMENU menu, UINT item, UINT flags, Menu** owner, size_t* index) {
  Menu* m = M(menu);
  if (!m) return false;
  // A position refers to this menu alone, while a command search below goes depth first in item
  // order, and the first match wins.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    *owner = m;
    *index = item;
    return true;
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    // Separators are passed over because they usually carry id 0, which would otherwise match a
    // search for command 0.
    if (!it.sub && it.id == item && !(it.flags & MF_SEPARATOR)) {
      *owner = m;
      *index = i;
      return true;
    }
    if (it.sub && Find(it.sub, item, flags, owner, index)) return true;
  }
  return false;
}

MenuItem MakeItem(UINT flags, UINT_PTR newItem, LPCTSTR text) {
  MenuItem it;
  // Drops the bits that tell a function how to find or change an item; they do not describe the
  // item itself.
  it.flags = flags & ~(MF_BYPOSITION | MF_REMOVE | MF_APPEND | MF_CHANGE | MF_DELETE);
  // The same argument holds a submenu handle or a command id, depending on MF_POPUP.
  if (flags & MF_POPUP) {
    it.sub = (HMENU)newItem;
  } else {
    it.id = (UINT)newItem;
  }
  // For bitmap and owner-drawn items the text argument need not point to a string, so it is not
  // read.
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) it.text = text;
  return it;
}

// A registered template; LoadMenu builds a new menu from it on each call.
struct MenuTable {
  std::string module;
  UINT id;
  std::vector<PfMenuEntry> entries;
};
std::vector<MenuTable>& MenuTables() {
  static auto* t = new std::vector<MenuTable>;
  return *t;
}

// Reads one level of a flat list in which a pop-up's children follow it directly and MF_END marks
// the last item of a level. For File (pop-up), Open, Exit (end), Help (end), the inner call takes
// Open and Exit and returns 3, and the outer one goes on with Help and stops. The result is the
// index of the next unread entry.
size_t Build(HMENU menu, const std::vector<PfMenuEntry>& e, size_t i) {
  while (i < e.size()) {
    const PfMenuEntry& x = e[i++];
    UINT flags = x.flags & ~(UINT)MF_END;
    if (x.flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      i = Build(sub, e, i);
      AppendMenu(menu, flags, (UINT_PTR)sub, x.text);
    } else {
      AppendMenu(menu, flags, x.id, x.text);
    }
    // Tested after the recursion, so a pop-up that is itself the last of its level first gets its
    // children and then closes the level.
    if (x.flags & MF_END) break;
  }
  return i;
}

// A live table behind an HACCEL, as opposed to AccelResource, the registered template it may be
// copied from.
struct AccelTable {
  std::vector<ACCEL> entries;
};
std::set<AccelTable*>& Accels() {
  static auto* s = new std::set<AccelTable*>;
  return *s;
}
struct AccelResource {
  std::string module;
  UINT id;
  std::vector<ACCEL> entries;
};
std::vector<AccelResource>& AccelResources() {
  static auto* t = new std::vector<AccelResource>;
  return *t;
}

// Fills a Qt menu from a menu handle; owner hears of it (WM_INITMENUPOPUP
// first, WM_MENUSELECT while items are highlighted).
void Fill(QMenu* qm, HMENU menu, HWND owner, int index, bool sys, bool postCommands);

// Defers filling until the menu opens. The handler keeps the handle rather than a pointer and
// looks it up again, because the program may have destroyed the menu in between.
void Prepare(QMenu* qm, HMENU menu, HWND owner, int index, bool sys, bool postCommands) {
  QObject::connect(qm, &QMenu::aboutToShow, qm, [qm, menu, owner, index, sys, postCommands] {
    if (!M(menu)) return;
    if (IsWindow(owner)) SendMessage(owner, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(index, sys ? 1 : 0));
    // Comes after the message so that items the owner adds, checks or disables in its handler are
    // the ones shown. Fill looks the handle up afresh, since that handler may also destroy the
    // menu.
    Fill(qm, menu, owner, index, sys, postCommands);
  });
}

void Fill(QMenu* qm, HMENU menu, HWND owner, int, bool sys, bool postCommands) {
  // Each opening starts from an empty menu; otherwise the items would pile up.
  qm->clear();
  Menu* m = M(menu);
  if (!m) return;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (it.flags & MF_SEPARATOR) {
      qm->addSeparator();
      continue;
    }
    QString text = QString::fromUtf8(it.text.c_str());
    bool disabled = it.flags & (MF_GRAYED | MF_DISABLED);
    if (it.sub) {
      auto* sub = new QMenu(text, qm);
      // Submenus are filled one level at a time, when they open themselves, so their owner gets a
      // WM_INITMENUPOPUP for each.
      Prepare(sub, it.sub, owner, (int)i, sys, postCommands);
      QAction* a = qm->addMenu(sub);
      a->setEnabled(!disabled);
      // For a pop-up, WM_MENUSELECT carries its position in the low word; for a plain command,
      // further down, it carries the command id.
      QObject::connect(a, &QAction::hovered, qm, [owner, sub = it.sub, menu, i, flags = it.flags] {
        if (IsWindow(owner))
          SendMessage(owner, WM_MENUSELECT, MAKEWPARAM((WORD)i, (WORD)(flags | MF_POPUP | MF_HILITE)), (LPARAM)menu);
        (void)sub;
      });
      continue;
    }
    QAction* a = qm->addAction(text);
    // TrackPopupMenu reads the id back from here once the menu closes.
    a->setData(it.id);
    a->setEnabled(!disabled);
    if (it.flags & MF_CHECKED) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    // Copied because the handlers run later, when the item may have moved or gone.
    UINT id = it.id;
    UINT flags = it.flags;
    QObject::connect(a, &QAction::hovered, qm, [owner, id, flags, menu] {
      if (IsWindow(owner))
        SendMessage(owner, WM_MENUSELECT, MAKEWPARAM((WORD)id, (WORD)(flags | MF_HILITE)), (LPARAM)menu);
    });
    // Set for the menu bar, where nobody waits for a result. TrackPopupMenu passes false and
    // delivers the choice itself, so the command does not arrive twice.
    if (postCommands) {
      QObject::connect(a, &QAction::triggered, qm, [owner, id, sys] {
        // Posted rather than sent, so the program handles it from its message loop and not inside
        // Qt's signal. The high word 0 marks a menu choice; accelerators use 1.
        if (IsWindow(owner)) PostMessage(owner, sys ? WM_SYSCOMMAND : WM_COMMAND, sys ? id : MAKEWPARAM(id, 0), 0);
      });
    }
  }
}

}  // namespace

// The pop-up that holds the command and its position in its parent menu;
// null when the menu has no such command in a pop-up.
HMENU PopupHolding(HMENU menu, UINT id, int* position) {
  Menu* m = M(menu);
  if (!m) return nullptr;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (!it.sub) continue;
    Menu* sub = M(it.sub);
    if (!sub) continue;
    // A pop-up's own commands are checked before its nested pop-ups.
    for (const MenuItem& inner : sub->items)
      if (!inner.sub && inner.id == id && !(inner.flags & MF_SEPARATOR)) {
        *position = (int)i;
        return it.sub;
      }
    // The position is relative to the menu that directly holds the pop-up. For a command in a
    // Recent pop-up at position 2 of File, the result is Recent and 2, whatever File's own
    // position is.
    if (HMENU deeper = PopupHolding(it.sub, id, position)) return deeper;
  }
  return nullptr;
}

// A command the menu does not hold counts as enabled, with found set to false, so accelerators
// without a menu item still work.
bool MenuCommandEnabled(HMENU menu, UINT id, bool* found) {
  Menu* owner;
  size_t index;
  *found = Find(menu, id, MF_BYCOMMAND, &owner, &index);
  return !*found || !(owner->items[index].flags & (MF_GRAYED | MF_DISABLED));
}

// Rebuilds the bar of a top-level window from its menu handle, and hides the bar when there is no
// valid menu. The bar's own items keep the state they had here until the next call, whereas the
// drop-downs refresh whenever they open.
void SyncMenuBar(HWND hwnd, Win* w) {
  if (!w->frame || w->parent) return;
  Menu* m = M(w->menu);
  if (!m) {
    if (w->menuBar) w->menuBar->hide();
    return;
  }
  if (!w->menuBar) w->menuBar = new QMenuBar(w->frame);
  QMenuBar* bar = w->menuBar;
  bar->clear();
  HMENU menu = w->menu;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItem& it = m->items[i];
    if (it.flags & MF_SEPARATOR) continue;
    QString text = QString::fromUtf8(it.text.c_str());
    if (it.sub) {
      auto* qm = new QMenu(text, bar);
      // Connected before Prepare adds its own handler: Qt runs handlers in the order of
      // connection, so WM_INITMENU arrives ahead of WM_INITMENUPOPUP.
      QObject::connect(qm, &QMenu::aboutToShow, qm, [hwnd, menu] {
        if (IsWindow(hwnd)) SendMessage(hwnd, WM_INITMENU, (WPARAM)menu, 0);
      });
      Prepare(qm, it.sub, hwnd, (int)i, false, true);
      QObject::connect(qm, &QMenu::aboutToHide, qm, [hwnd] {
        // Flags of 0xFFFF with a null menu tell the owner that the menu has closed, for example so
        // that it can clear its help text.
        if (IsWindow(hwnd)) SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
      });
      QAction* a = bar->addMenu(qm);
      a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
    } else {
      QAction* a = bar->addAction(text);
      UINT id = it.id;
      a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
      QObject::connect(a, &QAction::triggered, bar, [hwnd, id] {
        if (IsWindow(hwnd)) PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
      });
    }
  }
  QRect c = ToQ(w->clientInWindow);
  // The bar sits directly above the client area, so clientInWindow must already leave room for it.
  bar->setGeometry(c.left(), c.top() - GetSystemMetrics(SM_CYMENU), c.width(), GetSystemMetrics(SM_CYMENU));
  bar->show();
}

bool OpenMenuBarByMnemonic(Win* w, UINT ch) {
  QMenuBar* bar = w->menuBar;
  // Control characters and the space do not count as mnemonics.
  if (!bar || !bar->isVisible() || ch <= ' ') return false;
  char32_t c32 = (char32_t)ch;
  QString key = QString::fromUcs4(&c32, 1).toLower();
  for (QAction* a : bar->actions()) {
    QString text = a->text();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      // A doubled ampersand stands for a literal one and is skipped as a pair. In "R&&D &Tools"
      // the scan passes "&&" and finds t as the mnemonic.
      if (text[i + 1] == '&') {
        ++i;
        continue;
      }
      // Only the first real marker of a title counts; on a mismatch the search moves to the next
      // title.
      if (QString(text[i + 1]).toLower() != key) break;
      if (!a->isEnabled()) return false;
      bar->setActiveAction(a);
      return true;
    }
  }
  return false;
}

}  // namespace pfui

using namespace pfui;

void RegisterMenuTable(const char* module, UINT menuId, const PfMenuEntry* entries, size_t count) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Copies the entries, so the caller's array need not outlive the call. A null module name is
  // stored as an empty one.
  MenuTables().push_back(MenuTable{module ? module : "", menuId, {entries, entries + count}});
}

void UnregisterMenuTable(const char* module) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  std::string name = module ? module : "";
  // Removes every table of the module. Menus already loaded from them remain, as their items are
  // separate copies.
  std::erase_if(MenuTables(), [&](const MenuTable& t) { return t.module == name; });
}

size_t EnumMenuTables(const char* module, UINT* ids, size_t capacity) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  const std::string name = module ? module : "";
  size_t n = 0;
  for (const MenuTable& t : MenuTables()) {
    if (t.module != name) continue;
    // Counting goes on past the capacity, so the result is the full number: with 5 tables and room
    // for 3, three ids are written and 5 is returned. A null ids just counts.
    if (ids && n < capacity) ids[n] = t.id;
    ++n;
  }
  return n;
}

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

HMENU LoadMenu(HINSTANCE, LPCTSTR name) {
  // A value that fits in 16 bits is a numeric resource id; anything larger would be a pointer to a
  // name, and names are not supported.
  if (((ULONG_PTR)name >> 16) != 0) return nullptr;
  UINT id = (UINT)(ULONG_PTR)name;
  std::vector<PfMenuEntry> entries;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // The instance is ignored, so tables of all modules are searched and the earliest registered
    // one with this id wins. The entries are copied so that building can happen without the lock.
    for (const MenuTable& t : MenuTables())
      if (t.id == id) {
        entries = t.entries;
        break;
      }
  }
  if (entries.empty()) {
    SetLastError(1814L /* ERROR_RESOURCE_NAME_NOT_FOUND */);
    return nullptr;
  }
  HMENU menu = CreateMenu();
  Build(menu, entries, 0);
  return menu;
}

BOOL DestroyMenu(HMENU menu) {
  Menu* m = M(menu);
  if (!m) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // Unregistered before its submenus are destroyed, so a nested call that meets this handle
    // again finds it dead and returns.
    Menus().erase(m);
  }
  for (MenuItem& it : m->items)
    if (it.sub) DestroyMenu(it.sub);
  delete m;
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return M(menu) ? TRUE : FALSE; }

HMENU GetSubMenu(HMENU menu, int pos) {
  Menu* m = M(menu);
  if (!m || pos < 0 || (size_t)pos >= m->items.size()) return nullptr;
  return m->items[(size_t)pos].sub;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = M(menu);
  return m ? (int)m->items.size() : -1;
}

// Returns (UINT)-1 for a pop-up as well as for a bad menu or position, so callers cannot tell
// these apart by the result.
UINT GetMenuItemID(HMENU menu, int pos) {
  Menu* m = M(menu);
  if (!m || pos < 0 || (size_t)pos >= m->items.size()) return (UINT)-1;
  const MenuItem& it = m->items[(size_t)pos];
  return it.sub ? (UINT)-1 : it.id;
}

int GetMenuString(HMENU menu, UINT item, LPTSTR text, int maxCount, UINT flags) {
  Menu* owner;
  size_t index;
  if (!Find(menu, item, flags, &owner, &index)) return 0;
  const std::string& s = owner->items[index].text;
  // Without a buffer the result is the full length, not counting the terminator.
  if (!text || maxCount <= 0) return (int)s.size();
  // Leaves room for the terminator: "&Close" with maxCount 4 gives "&Cl" and returns 3.
  size_t n = std::min(s.size(), (size_t)maxCount - 1);
  std::memcpy(text, s.data(), n);
  text[n] = 0;
  return (int)n;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Menu* owner;
  size_t index;
  if (!Find(menu, item, flags, &owner, &index)) return (UINT)-1;
  const MenuItem& it = owner->items[index];
  UINT state = it.flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_MENUBREAK | MF_MENUBARBREAK |
                           MF_HILITE | MF_DEFAULT | MF_OWNERDRAW | MF_BITMAP);
  if (it.sub) {
    Menu* sub = M(it.sub);
    // A pop-up reports its item count in the bits above the low byte: three items and no other
    // state give 0x300 | MF_POPUP.
    state |= MF_POPUP | ((sub ? (UINT)sub->items.size() : 0) << 8);
  }
  return state;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR newItem, LPCTSTR text) {
  Menu* m = M(menu);
  // A pop-up item needs a live submenu, which from now on belongs to this menu and is destroyed
  // with it.
  if (!m || ((flags & MF_POPUP) && !M((HMENU)newItem))) return FALSE;
  m->items.push_back(MakeItem(flags, newItem, text));
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCTSTR text) {
  Menu* m = M(menu);
  if (!m || ((flags & MF_POPUP) && !M((HMENU)newItem))) return FALSE;
  Menu* owner = m;
  size_t index = m->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends the item.
    if (position < m->items.size()) index = position;
  } else if (!Find(menu, position, MF_BYCOMMAND, &owner, &index)) {
    return FALSE;
  }
  owner->items.insert(owner->items.begin() + (long)index, MakeItem(flags, newItem, text));
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCTSTR text) {
  Menu* owner;
  size_t index;
  if (!Find(menu, position, flags, &owner, &index)) return FALSE;
  MenuItem& it = owner->items[index];
  HMENU oldSub = it.sub;
  it = MakeItem(flags, newItem, text);
  // The replaced submenu is destroyed unless the same handle was put back. The other flags of the
  // old item, such as its check mark, are replaced too.
  if (oldSub && oldSub != it.sub) DestroyMenu(oldSub);
  return TRUE;
}

// Takes the item out but leaves its submenu alive, so the caller can use it again and must destroy
// it; DeleteMenu destroys it as well.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  Menu* owner;
  size_t index;
  if (!Find(menu, position, flags, &owner, &index)) return FALSE;
  owner->items.erase(owner->items.begin() + (long)index);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  Menu* owner;
  size_t index;
  if (!Find(menu, position, flags, &owner, &index)) return FALSE;
  // Read before the erase, which ends the life of the item.
  HMENU sub = owner->items[index].sub;
  owner->items.erase(owner->items.begin() + (long)index);
  if (sub) DestroyMenu(sub);
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  Menu* owner;
  size_t index;
  // The check argument carries both the new state and the choice between position and command.
  if (!Find(menu, item, check, &owner, &index)) return (DWORD)-1;
  MenuItem& it = owner->items[index];
  DWORD old = it.flags & MF_CHECKED;
  it.flags = (it.flags & ~(UINT)MF_CHECKED) | (check & MF_CHECKED);
  // A cleared item also loses its radio mark, so a later plain check shows an ordinary tick.
  if (!(check & MF_CHECKED)) it.flags &= ~(UINT)MFT_RADIOCHECK;
  return old;
}

// Marks one item of a group and clears the rest. With first 10, last 12 and check 11, items 10 and
// 12 are cleared and 11 gets the radio mark. Only the menu that holds the checked item is touched;
// pop-ups and items outside the range stay as they are.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  Menu* owner;
  size_t index;
  if (!Find(menu, check, flags, &owner, &index)) return FALSE;
  for (size_t i = 0; i < owner->items.size(); ++i) {
    MenuItem& it = owner->items[i];
    UINT key = (flags & MF_BYPOSITION) ? (UINT)i : it.id;
    if (it.sub || key < first || key > last) continue;
    if (i == index) {
      it.flags |= MF_CHECKED | MFT_RADIOCHECK;
    } else {
      it.flags &= ~(UINT)(MF_CHECKED | MFT_RADIOCHECK);
    }
  }
  return TRUE;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  Menu* owner;
  size_t index;
  if (!Find(menu, item, enable, &owner, &index)) return -1;
  MenuItem& it = owner->items[index];
  BOOL old = (BOOL)(it.flags & (MF_GRAYED | MF_DISABLED));
  // Both disabling bits are replaced together, so passing MF_ENABLED, which is zero, clears them.
  it.flags = (it.flags & ~(UINT)(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Win* w = W(hwnd);
  if (!w || w->parent || (menu && !M(menu))) return FALSE;
  w->menu = menu;
  // Makes the window recompute its frame before SyncMenuBar, which places the bar by the client
  // area's position. The previous menu is not destroyed and stays with the caller.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  SyncMenuBar(hwnd, w);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  Win* w = W(hwnd);
  return w && !w->parent ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
  Win* w = W(hwnd);
  if (!w) return FALSE;
  SyncMenuBar(hwnd, w);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!M(menu) || !IsWindow(owner)) return FALSE;
  // Qt menus can be run on the interface thread only.
  if (!OnUiThread()) return FALSE;
  bool sys = false;
  // Choices from the window's own system menu go out as WM_SYSCOMMAND with the bare id.
  if (Win* w = W(owner); w && w->sysMenu == menu) sys = true;
  QMenu qm;
  Prepare(&qm, menu, owner, 0, sys, false);
  QObject::connect(&qm, &QMenu::aboutToHide, &qm, [owner] {
    if (IsWindow(owner)) SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  });
  QPoint at(x, y);
  if (flags & TPM_RIGHTALIGN) at.rx() -= qm.sizeHint().width();
  if (flags & TPM_CENTERALIGN) at.rx() -= qm.sizeHint().width() / 2;
  if (flags & TPM_BOTTOMALIGN) at.ry() -= qm.sizeHint().height();
  QAction* chosen;
  {
    ModalScope modal;
    chosen = qm.exec(at);
  }
  // Zero stands for no choice, so a command with id 0 is not reported.
  UINT id = chosen ? chosen->data().toUInt() : 0;
  if (flags & TPM_RETURNCMD) return (BOOL)id;
  if (id && !(flags & TPM_NONOTIFY) && IsWindow(owner))
    PostMessage(owner, sys ? WM_SYSCOMMAND : WM_COMMAND, sys ? id : MAKEWPARAM(id, 0), 0);
  return TRUE;
}

// The menu is built on first request and kept with the window, so changes the program makes to it
// last. Asking to revert destroys that copy and returns null; the next call builds the standard
// items again.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  Win* w = W(hwnd);
  if (!w) return nullptr;
  if (revert) {
    if (w->sysMenu) DestroyMenu(w->sysMenu);
    w->sysMenu = nullptr;
    return nullptr;
  }
  if (!w->sysMenu) {
    HMENU m = CreatePopupMenu();
    AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    w->sysMenu = m;
  }
  return w->sysMenu;
}

// ---------------------------------------------------------------------------
// Accelerators.

void RegisterAcceleratorTable(const char* module, UINT tableId, const ACCEL* entries, size_t count) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // The array is copied, as for menu tables.
  AccelResources().push_back(AccelResource{module ? module : "", tableId, {entries, entries + count}});
}

void UnregisterAcceleratorTable(const char* module) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  std::string name = module ? module : "";
  std::erase_if(AccelResources(), [&](const AccelResource& t) { return t.module == name; });
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) return nullptr;
  auto* t = new AccelTable{{entries, entries + count}};
  std::lock_guard<std::recursive_mutex> lock(Lock());
  Accels().insert(t);
  return (HACCEL)t;
}

// Each successful call makes a new table, which the caller releases with DestroyAcceleratorTable.
// As in LoadMenu, the instance is ignored and the first table with the id is used.
HACCEL LoadAccelerators(HINSTANCE, LPCTSTR name) {
  if (((ULONG_PTR)name >> 16) != 0) return nullptr;
  UINT id = (UINT)(ULONG_PTR)name;
  std::vector<ACCEL> entries;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (const AccelResource& r : AccelResources())
      if (r.id == id) {
        entries = r.entries;
        break;
      }
  }
  return entries.empty() ? nullptr : CreateAcceleratorTable(entries.data(), (int)entries.size());
}

namespace {
AccelTable* A(HACCEL h) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto* t = (AccelTable*)h;
  return Accels().count(t) ? t : nullptr;
}
}  // namespace

BOOL DestroyAcceleratorTable(HACCEL table) {
  AccelTable* t = A(table);
  if (!t) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    Accels().erase(t);
  }
  delete t;
  return TRUE;
}

int CopyAcceleratorTable(HACCEL table, LPACCEL entries, int count) {
  AccelTable* t = A(table);
  if (!t) return 0;
  // A null buffer asks for the number of entries.
  if (!entries) return (int)t->entries.size();
  int n = std::min(count, (int)t->entries.size());
  for (int i = 0; i < n; ++i) entries[i] = t->entries[(size_t)i];
  return n;
}

// Returns 1 when an entry matches, even if its command is disabled, so that the key is not
// processed further; 0 lets the message loop go on.
int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg) {
  AccelTable* t = A(table);
  if (!t || !msg || !IsWindow(hwnd)) return 0;
  bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool charMsg = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!keyDown && !charMsg) return 0;
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  // Bit 29 of a key message's lParam is set while Alt is held.
  bool alt = ((msg->lParam >> 29) & 1) || GetKeyState(VK_MENU) < 0;
  for (const ACCEL& a : t->entries) {
    bool virt = a.fVirt & FVIRTKEY;
    // Virtual-key entries match key-down messages and the others match character messages.
    if (virt != keyDown || a.key != (WORD)msg->wParam) continue;
    // Shift and Ctrl must match exactly, so an entry for Ctrl+S does not fire on Ctrl+Shift+S.
    // Character entries skip this test because the character already reflects those keys.
    if (virt && (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl)) continue;
    if (((a.fVirt & FALT) != 0) != alt) continue;
    HMENU menu = GetMenu(TopLevelOf(hwnd));
    bool found = false;
    int position = 0;
    if (menu && IsWindowEnabled(hwnd)) {
      // The menu hears that it opens, as when the user opens it, so that the
      // program brings the item's state up to date first.
      SendMessage(hwnd, WM_INITMENU, (WPARAM)menu, 0);
      // The handler may have destroyed the window; the key still counts as used.
      if (!IsWindow(hwnd)) return 1;
      // Fetched again because the handler may have given the window another menu.
      menu = GetMenu(TopLevelOf(hwnd));
      if (HMENU popup = menu ? PopupHolding(menu, a.cmd, &position) : nullptr)
        SendMessage(hwnd, WM_INITMENUPOPUP, (WPARAM)popup, MAKELPARAM(position, 0));
      if (!IsWindow(hwnd)) return 1;
    }
    if (menu && !MenuCommandEnabled(menu, a.cmd, &found)) return 1;  // a disabled command stays silent
    // The high word 1 tells the program that an accelerator was the source. lParam is zero as for
    // a menu choice, so DefFrameProc accepts the command too.
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

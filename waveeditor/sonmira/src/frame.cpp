// The frame window: its messages, layout, the menu that follows the kind of
// the active child, the window list and the Window menu, child windows, the
// placeholder child, dropped files and always-on-top.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kelvane/kelvane.h"
#include "lorvane/lorvane.h"
#include "platform/gdi.h"
#include "platform/profile.h"
#include "sonmira/composer.h"
#include "sonmira/controls.h"
#include "sonmira/sonmira.h"
#include "sonmira/wave.h"

namespace {

// Runs the MDI frame window and keeps its menu, its bars and its list of child windows in step.
// The shared state is the EditorState that Ed() returns, and the two property names here tell a
// wave window from a composer window and lead to the window's data block. A change to the list or
// to the active kind goes first to SwitchFrameMenu, which loads a fresh menu, and then to
// RebuildWindowMenu, which puts the window entries back. Dropped and handed-over files both end in
// OpenFiles, which loads them and then has SyncWaveWindows match windows to waves. While
// frameCommandRunning is above zero, change notices do not start that matching themselves.
const char kWaveProp[] = "SWVDTPRP";
const char kComposerProp[] = "SWVCMPRP";

// Locks a window's block; the handle for the unlock in *memory.
template <typename T>
T* LockBlock(HWND hwnd, const char* prop, HGLOBAL* memory) {
  *memory = (HGLOBAL)GetProp(hwnd, prop);
  // A window without the property gives null here and in *memory, so a caller unlocks only after a
  // non-null result.
  return *memory ? (T*)GlobalLock(*memory) : nullptr;
}

}  // namespace

bool IsWaveWindow(HWND hwnd) { return hwnd && GetProp(hwnd, kWaveProp) != nullptr; }
bool IsComposerWindow(HWND hwnd) { return hwnd && GetProp(hwnd, kComposerProp) != nullptr; }

// Finds the wave by its owner field, comparing handles across the whole table. The index holds
// only until a wave leaves the table, so it should be looked up again rather than kept.
int WaveOfWindow(HWND hwnd) {
  if (!IsWaveWindow(hwnd)) return -1;
  for (int i = 0; i < obj_GetWaveCount(); ++i) {
    WaveObject* w = obj_GetWave(0, i);
    if (w && KvFieldToHandle(w->owner) == hwnd) return i;
  }
  return -1;
}

// Reads the first int of the block whatever the window's kind. Both kinds of block must therefore
// keep the window number as their first member. A window without a block gives 0.
int WindowNumber(HWND hwnd) {
  HGLOBAL memory;
  const char* prop = IsWaveWindow(hwnd) ? kWaveProp : kComposerProp;
  int* block = LockBlock<int>(hwnd, prop, &memory);
  if (!block) return 0;
  const int number = *block;
  GlobalUnlock(memory);
  return number;
}

// ---------------------------------------------------------------------------
// The window list.

void AddWindow(HWND child) {
  // A child already listed is ignored, and one that arrives when kMaxWindows are listed is not
  // added. The first entry swaps the empty menu for the one of the current kind; the rebuild must
  // follow, because a fresh menu carries no window entries.
  EditorState& e = Ed();
  if (std::find(e.windows.begin(), e.windows.end(), child) != e.windows.end()) return;
  if ((int)e.windows.size() < kMaxWindows) e.windows.push_back(child);
  if (e.windows.size() == 1) SwitchFrameMenu(true);
  RebuildWindowMenu();
}

void RemoveWindow(HWND child) {
  EditorState& e = Ed();
  auto it = std::find(e.windows.begin(), e.windows.end(), child);
  if (it == e.windows.end()) return;
  e.windows.erase(it);
  // The last child to go brings back the empty menu, and SwitchFrameMenu also sets the kind back
  // to 1 then.
  if (e.windows.empty()) SwitchFrameMenu(false);
  RebuildWindowMenu();
}

void SetActiveKind(int kind) {
  EditorState& e = Ed();
  // With no children the empty menu must stay, and an unchanged kind would only reload the same
  // menu, so both cases stop here.
  if (e.windows.empty() || kind == e.kind) return;
  e.kind = kind;
  SwitchFrameMenu(true);
  RebuildWindowMenu();
}

HWND WindowAt(int index) {
  const EditorState& e = Ed();
  return index >= 0 && index < (int)e.windows.size() ? e.windows[(size_t)index] : nullptr;
}
int WindowCount() { return (int)Ed().windows.size(); }

HWND ActiveChild() {
  const EditorState& e = Ed();
  // An empty list answers null even if the MDI client has an active child that is not on the list.
  if (e.windows.empty() || !e.client) return nullptr;
  return (HWND)SendMessage(e.client, WM_MDIGETACTIVE, 0, 0);
}

// The index counts only when child is null. Its low 16 bits are taken as signed, so 0xFFFF becomes
// -1, which WindowAt turns into null, and nothing is activated.
void ActivateWindow(HWND child, int index, bool restore) {
  if (!child) child = WindowAt((int)(int16_t)index);
  if (!child) return;
  SendMessage(Ed().client, WM_MDIACTIVATE, (WPARAM)child, 0);
  // Activating a minimized MDI child leaves it an icon, so restoring it is a separate step that
  // the caller asks for.
  if (restore && IsIconic(child)) ShowWindow(child, SW_RESTORE);
}

LRESULT SendToAll(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND active = ActiveChild();
  // Works on a copy, since a handler may close windows and so change the list during the loop;
  // IsWindow then skips those already gone. The active child comes last, and its answer is the one
  // returned.
  const std::vector<HWND> list = Ed().windows;
  for (HWND w : list)
    if (w != active && IsWindow(w)) SendMessage(w, message, wParam, lParam);
  return active ? SendMessage(active, message, wParam, lParam) : 0;
}

BOOL SendToActive(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND active = ActiveChild();
  if (!active) return FALSE;
  SendMessage(active, message, wParam, lParam);
  return TRUE;
}

// Searches depth first and gives the popup that directly holds the item, with its position there.
// An entry that opens a submenu is searched but never matched itself. On FALSE, *popup and
// *position are left as they were.
BOOL FindMenuItem(HMENU menu, UINT id, HMENU* popup, int* position) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      if (FindMenuItem(sub, id, popup, position)) return TRUE;
    } else if (GetMenuItemID(menu, i) == id) {
      *popup = menu;
      *position = i;
      return TRUE;
    }
  }
  return FALSE;
}

void RebuildWindowMenu() {
  EditorState& e = Ed();
  if (!e.menu) return;
  // The old entries go first, by command, so that the position found for More Windows below no
  // longer counts them.
  for (int i = 0; i < e.windowEntries; ++i) DeleteMenu(e.menu, ID_WINDOW_FIRST + i, MF_BYCOMMAND);
  e.windowEntries = 0;
  HMENU popup = nullptr;
  int more = 0;
  if (!FindMenuItem(e.menu, ID_MORE_WINDOWS, &popup, &more)) return;
  // The entries and their separator (299) stand right before More Windows.
  if (e.windowSeparator) DeleteMenu(popup, (UINT)--more, MF_BYPOSITION);
  e.windowSeparator = false;
  // The variable more is the insertion point and moves on with each entry. If More Windows stood
  // at 6 with the separator at 5, the separator goes and more becomes 5; two entries then land at
  // 5 and 6, the new separator at 7, and More Windows ends at 8.
  for (int i = 0; i < (int)e.windows.size() && i < kMaxWindowEntries; ++i) {
    HWND w = e.windows[(size_t)i];
    char kindText[16], name[KV_NAME_SIZE + 64], entry[KV_NAME_SIZE + 96];
    if (IsComposerWindow(w)) {
      GetString(1635, kindText, 11);
      std::snprintf(name, sizeof name, "%s", CompositionName(w).c_str());
    } else {
      GetString(1633, kindText, 11);
      const int wave = WaveOfWindow(w);
      if (wave >= 0)
        std::snprintf(name, sizeof name, "%s", obj_GetWave(0, wave)->displayName);
      else
        GetString(320, name, 45);
    }
    std::snprintf(entry, sizeof entry, "&%d) %s %d:%s", i + 1, kindText, WindowNumber(w), name);
    InsertMenu(popup, (UINT)more++, MF_BYPOSITION | MF_STRING, ID_WINDOW_FIRST + i, entry);
    ++e.windowEntries;
  }
  if (e.windowEntries > 0) {
    InsertMenu(popup, (UINT)more, MF_BYPOSITION | MF_SEPARATOR, ID_WINDOW_SEP, nullptr);
    e.windowSeparator = true;
  }
}

// Loads a new menu for the state, hands it to the MDI client (or to the frame before the client
// exists) and only then destroys the old one, which must not be in use at that point. If loading
// fails, the old menu and its bookkeeping stay. Callers run RebuildWindowMenu afterwards to list
// the windows again.
void SwitchFrameMenu(bool withChild) {
  EditorState& e = Ed();
  UINT id = EMPTY_MENU;
  if (withChild)
    id = e.kind == 2 ? COMPOSE_MENU : WAVE_MENU;
  else
    e.kind = 1;
  HMENU menu = LoadMenu(e.instance, MAKEINTRESOURCE(id));
  if (!menu) return;
  HMENU old = e.menu;
  if (e.client)
    SendMessage(e.client, WM_MDISETMENU, (WPARAM)menu, 0);
  else if (e.frame)
    SetMenu(e.frame, menu);
  e.menu = menu;
  if (old && old != menu) DestroyMenu(old);
  if (e.frame) DrawMenuBar(e.frame);
  // The new menu holds none of the items added at run time, so the counts and flags that describe
  // them are cleared. Left as they were, they would make the next rebuild delete a menu item that
  // is not a window separator.
  e.windowEntries = 0;
  e.windowSeparator = false;
  if (!e.exitLabel.empty()) ModifyMenu(menu, ID_EXIT, MF_BYCOMMAND | MF_STRING, ID_EXIT, e.exitLabel.c_str());
  EnableMenuItem(menu, 500, MF_BYCOMMAND | MF_GRAYED);
  EnableMenuItem(menu, 501, MF_BYCOMMAND | MF_GRAYED);
  SetViewCheckMarks();
  for (bool& in : e.quickInMenu) in = false;
  e.quickSeparator = false;
  InsertQuickFileItems();
  for (HWND bar : e.bars)
    if (bar) SendMessage(bar, WM_COMMAND, CMD_REFRESH, 0);
}

// ---------------------------------------------------------------------------
// Child windows.

HWND OpenWaveWindow(int show) {
  EditorState& e = Ed();
  // The counter goes up before the window is created, so a failed creation uses up a number and no
  // later child gets the same one. The number goes into the title and, as the creation parameter,
  // to the window itself.
  ++e.childCounter;
  char wave[16], untitled[16], title[64];
  GetString(321, wave, sizeof wave);
  GetString(320, untitled, sizeof untitled);
  std::snprintf(title, sizeof title, "%s %d %s", wave, e.childCounter, untitled);
  HWND child = CreateMDIWindow(
      "SonmiraEditorEdit", title, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, e.client, e.instance, (LPARAM)e.childCounter);
  if (!child) return nullptr;
  ShowWindow(child, show);
  UpdateWindow(child);
  ActivateWindow(child, -1, false);
  return child;
}

HWND OpenComposerWindow(int show) {
  EditorState& e = Ed();
  int count = 0;
  for (HWND w : e.windows) count += IsComposerWindow(w) ? 1 : 0;
  // The count is taken before the new window exists: with 16 composers listed one more still
  // opens, and with 17 the message appears instead. A refusal uses up no child number.
  if (count > 16) {
    MsgBox(e.frame, 581, 512, MB_ICONHAND);
    return nullptr;
  }
  ++e.childCounter;
  HWND child = CreateMDIWindow("SMCOMPOSER", "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, e.client, e.instance,
                               (LPARAM)e.childCounter);
  if (!child) return nullptr;
  ShowWindow(child, show);
  UpdateWindow(child);
  ActivateWindow(child, -1, false);
  return child;
}

HWND CreateDeadWindow() {
  EditorState& e = Ed();
  // The placeholder passes 0 as its creation parameter and leaves childCounter alone, so it takes
  // no number from the real children.
  HWND dead = CreateMDIWindow("SMDEADWIN", "", WS_CHILD, 0, 0, 1, 1, e.client, e.instance, 0);
  if (dead) {
    ShowWindow(dead, SW_SHOWNORMAL);
    SendMessage(e.client, WM_MDIACTIVATE, (WPARAM)dead, 0);
  }
  return dead;
}

// Works both ways: each wave without an owner gets a window and is attached by its table index,
// then windows whose wave has gone are destroyed. Returns the number of waves in the table, not
// the number of windows opened.
int SyncWaveWindows(int show) {
  EditorState& e = Ed();
  const int count = obj_GetWaveCount();
  int waves = 0;
  for (int i = 0; i < count; ++i) {
    WaveObject* w = obj_GetWave(0, i);
    if (!w) continue;
    ++waves;
    if (w->owner) continue;
    HWND child = OpenWaveWindow(show);
    if (child) SendMessage(child, WM_COMMAND, CMD_ATTACH, MAKELPARAM(0, i));
  }
  for (size_t i = 0; i < e.windows.size();) {
    HWND w = e.windows[i];
    HGLOBAL memory;
    WaveWindowData* data = LockBlock<WaveWindowData>(w, kWaveProp, &memory);
    // Only a window that once had a wave can count as gone; a new, still empty one stays. Composer
    // windows have no block under this property and are passed over.
    const bool gone = data && data->hadObject && WaveOfWindow(w) < 0;
    // The lock is given back before WM_MDIDESTROY, so the block is not held while its window is
    // torn down. After a destroy the index stays put, because the next entry moves down into the
    // freed place.
    if (data) GlobalUnlock(memory);
    if (gone)
      SendMessage(e.client, WM_MDIDESTROY, (WPARAM)w, 0);
    else
      ++i;
  }
  return waves;
}

// Asks the composers first and then the owners of waves; an answer of 0 from any of them stops the
// asking and refuses the close. Windows asked earlier have already given their consent by then.
BOOL QueryCloseAll() {
  const EditorState& e = Ed();
  for (HWND w : e.windows)
    if (IsComposerWindow(w) && SendMessage(w, WM_COMMAND, CMD_QUERY_CLOSE, 0) == 0) return FALSE;
  // The owners first: a wave that its window lets go leaves the table, and
  // the waves after it move up.
  std::vector<HWND> owners;
  for (int i = 0; i < obj_GetWaveCount(); ++i) {
    WaveObject* w = obj_GetWave(0, i);
    if (w && w->owner) owners.push_back(KvFieldToHandle(w->owner));
  }
  for (HWND owner : owners)
    if (IsWindow(owner) && SendMessage(owner, WM_COMMAND, CMD_QUERY_CLOSE, 0) == 0) return FALSE;
  return TRUE;
}

void SetOnTop(HWND frame, bool show) {
  EditorState& e = Ed();
  // The size and position arguments are ignored because of the flags. The first call, from
  // CreateFrameChildren, passes show as false, since the frame must stay hidden until its children
  // exist.
  SetWindowPos(frame, e.onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | (show ? SWP_SHOWWINDOW : 0));
  CheckMenuItem(GetSystemMenu(frame, FALSE), SC_ONTOP, MF_BYCOMMAND | (e.onTop ? MF_CHECKED : MF_UNCHECKED));
  WritePrivateProfileString("WaveEditor", "OnTop", e.onTop ? "Yes" : "No", LV_PROFILE);
}

void OpenFiles(const std::vector<std::string>& files) {
  EditorState& e = Ed();
  // Holds off the change notices raised while loading, which would otherwise open the new waves
  // minimized. It is a counter and not a flag because calls can nest: inside a frame command it
  // goes from 1 to 2 and back to 1.
  ++e.frameCommandRunning;
  for (const std::string& f : files) {
    // A name must leave room for the terminator in the fixed buffer below, so a length of exactly
    // KV_NAME_SIZE is already refused. The message shows the first 60 characters, and the
    // remaining files still go on.
    if (f.size() >= KV_NAME_SIZE) {
      SpfMsgBox(e.frame, 1298, f.substr(0, 60).append("...").c_str(), 512, MB_OK | MB_ICONEXCLAMATION);
      continue;
    }
    char name[KV_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", f.c_str());
    char ext[KV_NAME_SIZE] = {};
    GetFilenameExt(ext, name);
    if (strcasecmp(ext, "WAC") == 0) {
      // A composition opens in a window of its own, as File > Open does.
      if (HWND child = OpenComposerWindow(SW_HIDE)) {
        // The window stays hidden until the composition has loaded, so a failed load closes it
        // without it ever having been shown.
        if (SendMessage(child, WM_COMMAND, CMD_OPEN_COMPOSITION, (LPARAM)f.c_str()))
          ShowWindow(child, SW_SHOWNORMAL);
        else
          SendMessage(child, WM_CLOSE, 0, 0);
      }
      continue;
    }
    // A file open already is found however its name is written.
    const int open = obj_MatchName(OBJ_KIND_WAVE, name);
    if (open >= 0 && obj_GetWave(0, open)->owner) {
      ActivateWindow(KvFieldToHandle(obj_GetWave(0, open)->owner), -1, true);
      continue;
    }
    obj_LoadWave(e.frame, f.c_str());
  }
  --e.frameCommandRunning;
  // One pass at the end gives all the loaded waves their windows at normal size.
  SyncWaveWindows(SW_SHOWNORMAL);
}

void DropFiles(HDROP drop) {
  EditorState& e = Ed();
  const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
  int waves = 0, others = 0;
  std::vector<std::string> files;
  for (UINT i = 0; i < count; ++i) {
    // The whole name, however long; the loader refuses what it cannot hold.
    const UINT length = DragQueryFile(drop, i, nullptr, 0);
    // The reported length leaves out the terminator, which DragQueryFile still writes; hence one
    // byte more here and the resize afterwards.
    std::string name(length + 1, '\0');
    DragQueryFile(drop, i, name.data(), length + 1);
    name.resize(length);
    // Type 0 alone is passed on. The files are opened before any message appears: 568 if none
    // qualified, 570 if some were left out.
    if (obj_GetType(name.c_str()) == 0) {
      ++waves;
      files.push_back(name);
    } else {
      ++others;
    }
  }
  OpenFiles(files);
  if (waves == 0)
    MsgBox(e.frame, 568, 512, MB_ICONHAND);
  else if (others > 0)
    MsgBox(e.frame, 570, 512, MB_ICONEXCLAMATION);
  DragFinish(drop);
}

// ---------------------------------------------------------------------------
// Layout.

FrameLayout ComputeLayout(int clientWidth, int clientHeight, const bool shown[3]) {
  const int w = clientWidth - 2, h = clientHeight - 1;
  // What the bars take from the MDI client's height, by the bars shown (top 1,
  // middle 2, bottom 4), with the 1-pixel gaps between them.
  static const int kTaken[8] = {0, 48, 44, 91, 84, 131, 127, 174};
  const int which = (shown[0] ? 1 : 0) | (shown[1] ? 2 : 0) | (shown[2] ? 4 : 0);
  FrameLayout l{};
  if (shown[0]) l.bars[0] = RECT{1, 1, 1 + w, 1 + kTopBarHeight};
  if (shown[1]) {
    const int y = shown[2] ? h - 125 : h - kMiddleBarHeight;
    l.bars[1] = RECT{1, y, 1 + w, y + kMiddleBarHeight};
  }
  if (shown[2]) l.bars[2] = RECT{1, h - kBottomBarHeight, 1 + w, h};
  const int top = shown[0] ? 48 : 1;
  // For a client area of 640 by 480, h is 479. With all three bars shown the MDI client takes 479
  // - 174 = 305 pixels from 48 to 353, and the middle bar starts at 479 - 125 = 354, one pixel
  // below. The max keeps the height from going negative in a small frame.
  l.client = RECT{1, top, 1 + w, top + std::max(0, h - kTaken[which])};
  return l;
}

void LayoutFrame() {
  EditorState& e = Ed();
  if (!e.frame) return;
  RECT rc;
  GetClientRect(e.frame, &rc);
  const FrameLayout l = ComputeLayout(rc.right, rc.bottom, e.shown);
  auto place = [](HWND w, const RECT& r) {
    if (w) MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  };
  place(e.client, l.client);
  for (int i = 0; i < 3; ++i) place(e.bars[i], l.bars[i]);
  // Icons are arranged without the transport check: a resize never stops a
  // play or a recording.
  if (e.client) SendMessage(e.client, WM_MDIICONARRANGE, 0, 0);
}

void CreateToolBar(int which) {
  EditorState& e = Ed();
  static const char* const classes[] = {"SonmiraEditorTop", "SonmiraEditorMiddle", "SonmiraEditorBottom"};
  // Bars are made with no size; LayoutFrame gives them their place. The frame handle must be in
  // the state already, since it is the parent.
  if (e.bars[which]) return;
  e.bars[which] = CreateWindow(classes[which], "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, e.frame,
                               (HMENU)(UINT_PTR)(3001 + which), e.instance, nullptr);
}

namespace {

void CreateFrameChildren(HWND frame) {
  EditorState& e = Ed();
  // Set before anything else, as the bars use it as their parent and LayoutFrame does nothing
  // without it.
  e.frame = frame;
  HMENU system = GetSystemMenu(frame, FALSE);
  if (!e.exitLabel.empty()) {
    ModifyMenu(system, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, e.exitLabel.c_str());
    ModifyMenu(e.menu, ID_EXIT, MF_BYCOMMAND | MF_STRING, ID_EXIT, e.exitLabel.c_str());
  }
  char text[64];
  AppendMenu(system, MF_SEPARATOR, 0, nullptr);
  AppendMenu(system, MF_STRING, SC_ONTOP, GetString(1690, text, sizeof text));
  AppendMenu(system, MF_SEPARATOR, 0, nullptr);
  AppendMenu(system, MF_STRING, SC_ABOUT, GetString(1689, text, sizeof text));
  // Must come after the SC_ONTOP item has been appended, or there would be nothing to put the
  // check mark on.
  SetOnTop(frame, false);
  ReadQuickFiles();
  for (int i = 0; i < 3; ++i)
    if (e.shown[i]) CreateToolBar(i);
  // No Window popup is named here, so the MDI client keeps no window list of its own;
  // RebuildWindowMenu builds it. 4001 is the first child id.
  CLIENTCREATESTRUCT ccs{nullptr, 4001};
  e.client = CreateWindow(
      "mdiclient", nullptr,
      WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE | MDIS_ALLCHILDSTYLES, 0, 0,
      0, 0, frame, nullptr, e.instance, &ccs);
  EnableMenuItem(e.menu, 200, MF_BYCOMMAND | MF_GRAYED);
  EnableMenuItem(e.menu, 500, MF_BYCOMMAND | MF_GRAYED);
  EnableMenuItem(e.menu, 501, MF_BYCOMMAND | MF_GRAYED);
  SetViewCheckMarks();
  ShowWindow(frame, SW_SHOWNORMAL);
  UpdateWindow(frame);
  // Registered last, so that change notices reach a frame whose client and bars are already there.
  obj_RegisterUser(frame, 0);
}

}  // namespace

LRESULT CALLBACK FrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  EditorState& e = Ed();
  switch (message) {
    case WM_CREATE:
      CreateFrameChildren(hwnd);
      DoRealizePalette(hwnd, 1);
      return 0;
    case WM_DESTROY: {
      // Hand-overs still queued would go with the window: the link keeps
      // later ones itself, and those waiting here are let go.
      EditorLink().SetTarget(nullptr);
      MSG pending;
      // Each queued message owns the string in its lParam, so removing one means deleting the
      // string too. The link's target is cleared first so that no new ones arrive behind the loop.
      while (PeekMessage(&pending, hwnd, WM_SM_HANDOVER, WM_SM_HANDOVER, PM_REMOVE))
        delete (std::string*)pending.lParam;
      obj_UnregisterUser(hwnd, 0);
      e.frame = nullptr;
      e.client = nullptr;
      for (HWND& bar : e.bars) bar = nullptr;
      PostQuitMessage(0);
      return 0;
    }
    case WM_MOVE: WriteWindowLocation(hwnd, false); break;
    case WM_SIZE:
      WriteWindowLocation(hwnd, wParam == SIZE_MAXIMIZED);
      // Returns without DefFrameProc, which on WM_SIZE would stretch the MDI client over the whole
      // frame and cover the bars.
      LayoutFrame();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_CLOSE:
      if (!QueryCloseAll()) return 0;
      break;
    case WM_QUERYENDSESSION: return QueryCloseAll();
    case WM_GETMINMAXINFO: {
      auto* info = (MINMAXINFO*)lParam;
      info->ptMinTrackSize.x = 400;
      info->ptMinTrackSize.y = 256;
      break;
    }
    case WM_COMMAND:
      ++e.frameCommandRunning;
      DoFrameCommand(hwnd, LOWORD(wParam), lParam);
      --e.frameCommandRunning;
      return 0;
    case WM_SM_HANDOVER: {
      // A second start's files, checked by the link: only names to open.
      std::unique_ptr<std::string> line((std::string*)lParam);
      if (!line || (!line->empty() && !HandOverLineAcceptable(*line))) return 0;
      if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
      SetForegroundWindow(hwnd);
      OpenFiles(SplitCommandLine(*line));
      return 0;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off; the command
      // values tested here must have those bits clear.
      switch (wParam & 0xFFF0) {
        case SC_ONTOP:
          e.onTop = !e.onTop;
          SetOnTop(hwnd, true);
          return 0;
        case SC_ABOUT: AboutDialog(hwnd, 3); return 0;
        case OBJ_NOTIFY_CHANGED:
          // A change from outside a frame command opens its new windows minimized. During a
          // command the notice is dropped.
          if (!e.frameCommandRunning) SyncWaveWindows(SW_MINIMIZE);
          return 0;
        default: break;
      }
      break;
    case WM_DROPFILES: DropFiles((HDROP)wParam); return 0;
    default: break;
  }
  return DefFrameProc(hwnd, e.client, message, wParam, lParam);
}

LRESULT CALLBACK DeadWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
    case WM_SIZE: return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Adding these flags to every change pins the window to the place and size it was created
    // with.
    case WM_WINDOWPOSCHANGING: ((WINDOWPOS*)lParam)->flags |= SWP_NOSIZE | SWP_NOMOVE; return 0;
    default: return DefMDIChildProc(hwnd, message, wParam, lParam);
  }
}

// The composition window: its record, layout and drawing, the track, format
// and snap-line commands with twelve levels of undo, the work area's mouse,
// the keys, zoom and scrolling, and the Save, Open and Compose commands.
#include "sonmira/composer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lorvane/lorvane.h"
#include "platform/gdi.h"
#include "platform/path.h"
#include "sonmira/bars.h"
#include "sonmira/controls.h"
#include "sonmira/format.h"
#include "sonmira/navigate.h"
#include "sonmira/sonmira.h"
#include "sonmira/transport.h"
#include "sonmira/wac.h"

namespace {

// Property name under which a window's record hangs: CreateComposerData sets it, Lock reads it,
// and WM_DESTROY removes it and frees the block.
const char kProp[] = "SWVCMPRP";
// Waves whose windows were asked to close while a composition used them.
std::set<int32_t> g_kept;
// Arrow steps since the last key of a composition window went up, and
// whether Shift started the drag that runs.
int g_keyRepeat = 0;
// Set when KeyDown sends a button press for Shift, so that KeyUp sends the matching release and
// leaves a drag begun with the real mouse button alone.
bool g_shiftDrag = false;

// Scoped access to a window's ComposerData. It finds the global block through the window property,
// locks it for the life of the object and unlocks it on scope exit. A null window, or one without
// the property, gives an empty Lock, so test it before using the arrow. GlobalLock counts, so a
// Lock taken inside a nested message while another is held is fine as long as each ends.
class Lock {
 public:
  explicit Lock(HWND hwnd) {
    memory_ = hwnd ? (HGLOBAL)GetProp(hwnd, kProp) : nullptr;
    data_ = memory_ ? (ComposerData*)GlobalLock(memory_) : nullptr;
  }
  ~Lock() {
    if (data_) GlobalUnlock(memory_);
  }
  // A copy would unlock the block a second time in its destructor, while another holder still used
  // the pointer.
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ComposerData* operator->() const { return data_; }
  ComposerData* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  HGLOBAL memory_ = nullptr;
  ComposerData* data_ = nullptr;
};

std::string Text(UINT id) {
  char text[300] = {};
  GetString(id, text, sizeof text);
  return text;
}

// The cast to unsigned char matters: toupper is undefined for a negative char, which a byte above
// 127 may be.
std::string Upper(std::string s) {
  for (char& c : s) c = (char)toupper((unsigned char)c);
  return s;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Cuts at the last slash of either kind, so "A/B/C.WAC" gives "A/B". A bare file name gives an
// empty string.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// With 1 as first argument obj_GetWave looks a wave up by id; elsewhere in these functions 0 goes
// with a list index. The result is null once the wave is gone, and callers must allow for that.
const WaveObject* WaveOfTrack(const CompTrack& t) { return obj_GetWave(1, t.objectId); }

// Integer division counts whole rows only; a row partly cut off at the bottom is not included.
int VisibleRows(const ComposerData* d) { return std::max(0, d->workHeight / kCompRow); }

// The strip takes its commands as WM_COMMAND with the code in wParam and the value in lParam.
// SendMessage returns after the strip has handled it, so calls take effect in the order written.
void SendStrip(HWND strip, UINT code, LPARAM value) {
  if (strip) SendMessage(strip, WM_COMMAND, code, value);
}

void RepaintWork(const ComposerData* d) {
  if (!d->work) return;
  // No background erase is asked for because PaintWork fills the whole client area itself.
  // UpdateWindow then paints at once, so a running drag follows the pointer.
  InvalidateRect(d->work, nullptr, FALSE);
  UpdateWindow(d->work);
}

void SortSnapLines(ComposerData* d) {
  const int32_t selected = d->selectedSnap >= 0 && d->selectedSnap < d->snapCount ? d->snapLines[d->selectedSnap] : -1;
  std::sort(d->snapLines, d->snapLines + d->snapCount);
  if (d->selectedSnap >= 0)
    d->selectedSnap = (int32_t)(std::find(d->snapLines, d->snapLines + d->snapCount, selected) - d->snapLines);
}

void UpdateCompositionUndoItem(HWND hwnd, const ComposerData* d) {
  HMENU menu = Ed().menu;
  // The menu is shared by the windows, so a composition may write its undo text there only while
  // it is the active child. WM_MDIACTIVATE calls this again when the window comes to the front.
  if (!menu || ActiveChild() != hwnd) return;
  std::string text = Text(1791);
  // The entry on top of the stack holds the string id of the command it would undo; it is appended
  // to the general undo text.
  if (d->undoCount > 0) text += " " + Text((UINT)d->undo[d->undoCount - 1].text);
  ModifyMenu(menu, 200, MF_BYCOMMAND | MF_STRING, 200, text.c_str());
  EnableMenuItem(menu, 200, MF_BYCOMMAND | (d->undoCount > 0 ? MF_ENABLED : MF_GRAYED));
}

// Every change of tracks or format recomputes the flag that playback needs.
void Recompute(ComposerData* d) { d->uniform = SharesFormat(d) ? 1 : 0; }

// Must be called before the change, since it stores the state that undo brings back: snap lines,
// format and tracks. View, zoom, row offset and length are not stored and survive an undo. The
// text argument is the string id shown in the menu. It also marks the composition modified, so a
// caller should return early before this call if it is going to change nothing.
void PushComposerUndo(HWND hwnd, ComposerData* d, int text) {
  // When the stack is full the oldest entry falls off: with twelve levels, entries 1 to 11 move to
  // 0 to 10 and the new one takes slot 11.
  if (d->undoCount >= kCompUndoLevels) {
    std::memmove(&d->undo[0], &d->undo[1], sizeof(ComposerUndoEntry) * (kCompUndoLevels - 1));
    d->undoCount = kCompUndoLevels - 1;
  }
  ComposerUndoEntry& u = d->undo[d->undoCount++];
  u.text = text;
  u.snapCount = d->snapCount;
  // The whole fixed arrays are copied whatever the counts are; the counts stored beside them say
  // how many items are valid.
  std::memcpy(u.snapLines, d->snapLines, sizeof u.snapLines);
  u.format = d->format;
  u.formatValid = d->formatValid;
  u.trackCount = d->trackCount;
  std::memcpy(u.tracks, d->tracks, sizeof u.tracks);
  d->modified = 1;
  UpdateCompositionUndoItem(hwnd, d);
}

// Empties the undo stack.
void ClearComposerUndo(HWND hwnd, ComposerData* d) {
  d->undoCount = 0;
  UpdateCompositionUndoItem(hwnd, d);
}

// Rebuilds the strip from the record: length, visible range, then the old bars and marks are
// cleared before the current ones are added, as otherwise they would pile up at each refresh. The
// repaint comes last so that it shows the finished state.
void RefreshStrip(ComposerData* d) {
  HWND s = d->strip;
  if (!s) return;
  SendStrip(s, STRIP_LENGTH, d->buildSize);
  SendStrip(s, STRIP_FIRST, d->viewOffset);
  SendStrip(s, STRIP_END, d->viewOffset + d->viewSize);
  SendStrip(s, STRIP_CLEAR_EVENTS, 0);
  SendStrip(s, STRIP_REMOVE_MARK, -1);
  for (int k = 0; k < d->snapCount; ++k) SendStrip(s, STRIP_ADD_MARK, d->snapLines[k]);
  for (int i = 0; i < d->trackCount; ++i) {
    const int32_t bar[3] = {0, d->tracks[i].start, (int32_t)TrackLength(d->tracks[i])};
    // The address of a local array is passed; it is valid here because SendMessage does not return
    // until the strip has processed it.
    SendStrip(s, STRIP_DATA, (LPARAM)bar);
  }
  SendStrip(s, STRIP_REPAINT, 1);
}

// The kept waves that no composition uses any more close with their
// (minimised) windows.
void ReleaseKeptWaves() {
  // The iterator moves on in two ways: by increment when the wave is still used, or through the
  // result of erase, since erasing invalidates the old iterator.
  for (auto it = g_kept.begin(); it != g_kept.end();) {
    const int32_t id = *it;
    bool used = false;
    for (HWND w : Ed().windows) {
      // Windows of other kinds get a null handle and so an empty Lock, which makes the inner loop
      // end at once.
      Lock d(IsComposerWindow(w) ? w : nullptr);
      for (int i = 0; d && i < d->trackCount && !used; ++i) used = d->tracks[i].objectId == id;
    }
    if (used) {
      ++it;
      continue;
    }
    // The id is forgotten before its window is looked at, so each kept wave is dealt with once,
    // whether its window is closed here, was restored by the user or no longer exists. The close
    // is posted, not sent, so it runs after this loop over the windows.
    it = g_kept.erase(it);
    const WaveObject* wave = obj_GetWave(1, id);
    HWND owner = wave ? KvFieldToHandle(wave->owner) : nullptr;
    // A window the user brought back stays.
    if (owner && IsWindow(owner) && IsIconic(owner)) PostMessage(owner, WM_CLOSE, 0, 0);
  }
}

// Brings everything that shows the record back in step with it: title, menus, scroll bars, strip,
// both painted areas and the bottom bar. The commands that change tracks or format end here. It
// takes its own Lock and closes it before the last two calls, which look at the compositions
// afresh.
void RefreshComposer(HWND hwnd) {
  {
    Lock d(hwnd);
    if (!d) return;
    char title[400];
    std::snprintf(title, sizeof title, "%s %d:%s", Text(1635).c_str(), d->number, d->name);
    SetWindowText(hwnd, title);
    if (Ed().frame) RebuildWindowMenu();
    UpdateCompositionUndoItem(hwnd, d.get());
    // The size bar counts in seconds, the record in milliseconds: 180000 puts the thumb at 180.
    if (d->sizeBar) SetScrollPos(d->sizeBar, SB_CTL, d->buildSize / 1000, TRUE);
    // Removing tracks can leave the first visible row past the end; the list then starts again at
    // the top.
    if (d->rowOffset >= d->trackCount) d->rowOffset = 0;
    if (d->rowBar) {
      // The row bar gets a range only when the tracks do not all fit; otherwise the range is empty
      // and the first row is 0, so that no track stays scrolled out of sight.
      if (VisibleRows(d.get()) < d->trackCount) {
        SetScrollRange(d->rowBar, SB_CTL, 0, d->trackCount - 1, FALSE);
        SetScrollPos(d->rowBar, SB_CTL, d->rowOffset, TRUE);
      } else {
        SetScrollRange(d->rowBar, SB_CTL, 0, 0, FALSE);
        SetScrollPos(d->rowBar, SB_CTL, 0, TRUE);
        d->rowOffset = 0;
      }
    }
    RefreshStrip(d.get());
    InvalidateRect(hwnd, nullptr, TRUE);
    if (d->work) InvalidateRect(d->work, nullptr, TRUE);
  }
  if (ActiveChild() == hwnd) RefreshCompositionDisplays(hwnd);
  ReleaseKeptWaves();
}

// The bottom bar's fields that follow the pointer, the view and the drags.
void ShowDisplays(HWND hwnd, bool selection) {
  // The bottom bar shows the active window alone, so a composition in the background must not
  // write to it.
  if (ActiveChild() != hwnd) return;
  CompositionDisplay c;
  if (!CompositionDisplayOf(hwnd, &c)) return;
  ShowCompositionPosition(nullptr, &c);
  if (selection) ShowCompositionSelection(nullptr, &c);
}

// --- creation and layout ------------------------------------------------------

bool CreateComposerData(HWND hwnd, int number) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ComposerData));
  // The record is attached before the child windows are made, because CompWorkWndProc reaches it
  // through its parent. If the property cannot be set, nothing else owns the block and it is freed
  // here.
  if (!block || !SetProp(hwnd, kProp, block)) {
    if (block) GlobalFree(block);
    return false;
  }
  const HINSTANCE instance = Ed().instance;
  HWND work = CreateWindow("SMCOMPWORK", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, (HMENU)1007, instance, nullptr);
  HWND strip = CreateWindow("EVNTSCROLL", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, (HMENU)1010, instance, nullptr);
  HWND rowBar = CreateWindow(WC_SCROLLBAR, "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, hwnd, (HMENU)1009,
                             instance, nullptr);
  HWND sizeBar = CreateWindow(WC_SCROLLBAR, "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0, hwnd, (HMENU)1008,
                              instance, nullptr);
  SendStrip(strip, STRIP_RESET, 0);
  const UINT colourCodes[5] = {510, 511, 520, 530, 531};
  // A COLORREF has red in its low byte, so 0x0000FF is red and 0xFF0000 is blue.
  const COLORREF colours[5] = {0x00FF00, 0xCC00CC, 0x0000FF, 0x00FFFF, 0xFF0000};
  for (int i = 0; i < 5; ++i) SendStrip(strip, colourCodes[i], (LPARAM)colours[i]);
  if (rowBar) {
    SetScrollRange(rowBar, SB_CTL, 0, 0, FALSE);
    SetScrollPos(rowBar, SB_CTL, 0, FALSE);
  }
  if (sizeBar) {
    // The range in seconds matches the limits that Sanitise puts on buildSize, 30000 to 600000 ms.
    SetScrollRange(sizeBar, SB_CTL, 30, 600, FALSE);
    SetScrollPos(sizeBar, SB_CTL, 180, FALSE);
  }
  Lock d(hwnd);
  d->number = number;
  // String 320 is the name of a composition not yet saved. Saving and loading compare against it
  // to tell whether there is a file name.
  std::snprintf(d->name, sizeof d->name, "%s", Text(320).c_str());
  d->uniform = 1;
  // A new composition is three minutes long and shows its first minute; an offset can go up to ten
  // minutes. An empty one counts as uniform, as SharesFormat also finds with no tracks.
  d->buildSize = 180000;
  d->maxOffset = 600000;
  d->viewSize = 60000;
  d->selectedSnap = -1;
  obj_FillWaveDataBlock(&d->format, 0, 0, 0);
  d->formatValid = 1;
  d->work = work;
  d->strip = strip;
  d->rowBar = rowBar;
  d->sizeBar = sizeBar;
  return true;
}

void Layout(HWND hwnd, int w, int h) {
  // The handles are copied out so that no Lock is held while the children are moved.
  HWND work, strip, rowBar, sizeBar;
  {
    Lock d(hwnd);
    if (!d) return;
    d->clientWidth = w;
    d->clientHeight = h;
    work = d->work;
    strip = d->strip;
    rowBar = d->rowBar;
    sizeBar = d->sizeBar;
  }
  // Moving the work area sends it WM_SIZE, from which CompWorkWndProc stores workWidth and
  // workHeight. RefreshComposer must therefore come after the moves, as it works out the visible
  // rows from that height. A client area of 800 by 500 gives a work area of 631 by 428; the max
  // keeps a very small window from giving negative sizes.
  MoveWindow(work, 145, 23, std::max(0, w - 169), std::max(0, h - 72), TRUE);
  MoveWindow(rowBar, w - 24, 23, 16, std::max(0, h - 72), TRUE);
  MoveWindow(strip, 146, h - 39, std::max(0, w - 155), 31, TRUE);
  MoveWindow(sizeBar, 8, h - 37, 128, 16, TRUE);
  RefreshComposer(hwnd);
}

// --- drawing -----------------------------------------------------------------

void FillBrush(HDC dc, int x, int y, int w, int h, UINT brush) {
  RECT r{x, y, x + w, y + h};
  FillRect(dc, &r, grp_Brush(brush));
}

void PaintComposer(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  const int w = rc.right, h = rc.bottom;
  grp_DrawTile(dc, rc, 531);
  PaintSmoothFrame(dc, rc);
  // The corners come from left plus width: this box ends 5 pixels from the right and bottom edges,
  // and the next ends at h - 46, the same limit DoubleClick tests.
  MakeShadowBox(dc, RECT{142, h - 42, 142 + (w - 147), h - 42 + 37}, false, 802);
  MakeShadowBox(dc, RECT{5, 20, 5 + (w - 10), 20 + (h - 66)}, false, 802);
  Lock d(hwnd);
  if (d) {
    FillBrush(dc, 143, 23, 2, d->workHeight, 803);
    const int rows = VisibleRows(d.get());
    for (int i = 0; i < rows; ++i) FillBrush(dc, 8, 37 + kCompRow * i, 138, 1, 803);
    HGDIOBJ oldFont = SelectObject(dc, grp_Font(1024));
    SetBkMode(dc, TRANSPARENT);
    if (Ed().verbosity) {
      SetTextColor(dc, RGB(0, 0, 0));
      auto label = [&](UINT id, int x, int y, bool right) {
        const std::string t = Text(id);
        if (right) {
          SIZE size{};
          GetTextExtentPoint32(dc, t.c_str(), (int)t.size(), &size);
          // Right-aligned text is measured first and moved left by its width, so the given x is
          // where it ends.
          x -= size.cx;
        }
        TextOut(dc, x, y, t.c_str(), (int)t.size());
      };
      label(16, 11, 7, false);
      label(18, 151, 7, false);
      label(19, 11, h - 20, false);
      // The right-hand label tells whether all the waves share the composition's format, from the
      // flag Recompute keeps.
      label(d->uniform ? 1656 : 1898, w - 12, 7, true);
    }
    SelectObject(dc, grp_Font(1026));
    SetTextColor(dc, RGB(255, 255, 0));
    for (int i = 0; i < rows && d->rowOffset + i < d->trackCount; ++i) {
      FillBrush(dc, 8, 24 + kCompRow * i, 135, 12, 800);
      const WaveObject* wave = WaveOfTrack(d->tracks[d->rowOffset + i]);
      // A track without its wave keeps the dark name field but gets no text.
      if (!wave) continue;
      char part[KV_NAME_SIZE] = {};
      GetFilenameName(part, wave->displayName);
      const std::string name = Upper(part);
      TextOut(dc, 11, 24 + kCompRow * i, name.c_str(), (int)name.size());
    }
    // The old font goes back before EndPaint, so that the device context is not released with one
    // of the library's fonts selected in it.
    SelectObject(dc, oldFont);
  }
  EndPaint(hwnd, &ps);
}

UINT TrackBrush(const ComposerData* d, int index) {
  const int32_t state = d->tracks[index].state;
  const bool dragging = d->dragMode == kDragTracks;
  // The library's brush 800 is the work area's black: a track dragged alone
  // shows in the colour of a dragged track.
  if (state & kTrackDragged) return 816;
  // While tracks are dragged, the one under the pointer is 816 and the selected ones that move
  // along are 818. Selected tracks at rest are 808, the others 804.
  if (state & kTrackSelected) return dragging ? (index == d->dragIndex ? 816 : 818) : 808;
  return 804;
}

void PaintWork(HWND work) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(work, &ps);
  HWND hwnd = GetParent(work);
  Lock d(hwnd);
  // Even with nothing to draw, BeginPaint and EndPaint must both run: they validate the area, and
  // without that Windows would keep sending WM_PAINT.
  if (!d || IsIconic(hwnd)) {
    EndPaint(work, &ps);
    return;
  }
  RECT rc;
  GetClientRect(work, &rc);
  FillRect(dc, &rc, grp_Brush(800));
  const int rows = VisibleRows(d.get());
  for (int i = 0; i <= rows; ++i) FillBrush(dc, 0, kCompRow * (i + 1), rc.right, 1, 804);
  for (int i = 0; i < rows && d->rowOffset + i < d->trackCount; ++i) {
    const int index = d->rowOffset + i;
    const CompTrack& t = d->tracks[index];
    const long length = TrackLength(t);
    const int y = i * kCompRow + 2;
    // The end is added as a double, so a late start plus a long length cannot overflow before it
    // is scaled.
    int x0 = CompColumn(d.get(), t.start), x1 = CompColumn(d.get(), (double)t.start + length);
    if (x1 < 0 || x0 >= rc.right) continue;
    // Noted before x0 is clamped to 0; afterwards a track that starts at the left edge could not
    // be told from one that began before it.
    const bool startsInside = x0 >= 0;
    x0 = std::max(0, x0);
    x1 = std::min<int>(rc.right, x1);
    // A track too short for even one column at this zoom is still drawn two pixels wide.
    // ButtonDown gives it the same least width, so what is seen can also be grabbed.
    if (x1 <= x0 && startsInside) x1 = x0 + 2;
    FillBrush(dc, x0, y, x1 - x0, 11, TrackBrush(d.get(), index));
    if (const WaveObject* wave = WaveOfTrack(t)) {
      for (int m = 0; m < std::min<int>(wave->markers.count, KV_MAX_MARKERS); ++m) {
        // Marker positions are samples within the wave; they are turned into milliseconds with the
        // wave's own format and moved by the track's start. A marker 2000 ms into a wave that
        // starts at 5000 is drawn at 7000.
        const long at = t.start + units_SAMPLES_TO_MS(&wave->format, wave->markers.position[m]);
        const int x = CompColumn(d.get(), at);
        if (x >= x0 && x < x1) FillBrush(dc, x, y + 1, 1, 9, 820);
      }
    }
  }
  // Drawn last, so that the lines lie over the tracks for their full height.
  for (int k = 0; k < d->snapCount; ++k) {
    const int x = CompColumn(d.get(), d->snapLines[k]);
    if (x >= 0 && x < rc.right) FillBrush(dc, x, 0, 1, rc.bottom, k == d->selectedSnap ? 824 : 820);
  }
  EndPaint(work, &ps);
}

// --- commands ------------------------------------------------------------------

std::vector<int32_t> g_chosen;  // wave ids the select dialog ended with
// Runs parallel to the list box: entry i there is wave g_listed[i]. This holds as long as the list
// keeps the order in which entries are added, so the list box must not sort.
std::vector<int32_t> g_listed;  // wave id of each list entry

// Also run after each filter click: the list is emptied and rebuilt, so selections made before are
// lost. Waves without data or outside the filters are left out.
void FillSelect(HWND dlg) {
  static const int ids[8] = {660, 661, 662, 663, 665, 666, 667, 668};
  const bool* f = Ed().filters;
  for (int i = 0; i < 8; ++i) CheckDlgButton(dlg, ids[i], f[i] ? BST_CHECKED : BST_UNCHECKED);
  SendDlgItemMessage(dlg, 281, LB_RESETCONTENT, 0, 0);
  g_listed.clear();
  for (HWND w : Ed().windows) {
    if (g_listed.size() >= 1024) break;
    const int index = WaveOfWindow(w);
    const WaveObject* o = index >= 0 ? obj_GetWave(0, index) : nullptr;
    if (!o || o->format.dataLength == 0) continue;
    if (!PassesFilter(f, o->format.channels, o->format.bitsPerSample, (int)o->format.samplesPerSec)) continue;
    char entry[KV_NAME_SIZE + 32];
    std::snprintf(entry, sizeof entry, "%d:%s", WindowNumber(w), o->displayName);
    SendDlgItemMessage(dlg, 281, LB_ADDSTRING, 0, (LPARAM)entry);
    g_listed.push_back(o->id);
  }
}

INT_PTR CALLBACK ComposerSelectDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: FillSelect(dlg); return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if ((id >= 660 && id <= 663) || (id >= 665 && id <= 668)) {
        ToggleFilter(Ed().filters, id);
        FillSelect(dlg);
        return TRUE;
      }
      if (id == IDOK || (id == 281 && HIWORD(wParam) == LBN_DBLCLK)) {
        g_chosen.clear();
        const int count = (int)SendDlgItemMessage(dlg, 281, LB_GETCOUNT, 0, 0);
        // LB_GETSEL gives a positive number for a selected entry, 0 for one that is not and -1 on
        // error, so only values above 0 count. The second bound keeps the index inside g_listed.
        for (int i = 0; i < count && i < (int)g_listed.size(); ++i)
          if (SendDlgItemMessage(dlg, 281, LB_GETSEL, (WPARAM)i, 0) > 0) g_chosen.push_back(g_listed[(size_t)i]);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        g_chosen.clear();
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

// Compares what mixing depends on and leaves out dataLength, as waves of different lengths may
// share a format.
bool SameFormat(const WaveDataBlock& a, const WaveDataBlock& b) {
  return a.channels == b.channels && a.bitsPerSample == b.bitsPerSample && a.samplesPerSec == b.samplesPerSec;
}

// With no wave loaded it first asks for one. It then presets the filters to the composition's
// format, lets the user choose waves and adds each at time 0. Every wave added takes its own undo
// level, so three waves chosen together need three undos.
void InsertCompTrack(HWND hwnd) {
  if (obj_GetWaveCount() == 0) {
    ++Ed().frameCommandRunning;
    // The counter is raised only around the load and must come down on every path, which is why
    // the result is tested afterwards.
    const int loaded = obj_LoadWave(hwnd, nullptr);
    --Ed().frameCommandRunning;
    if (loaded == -1) return;
    SyncWaveWindows(SW_MINIMIZE);
    ActivateWindow(hwnd, -1, false);
  }
  {
    Lock d(hwnd);
    if (!d) return;
    // Only a composition whose tracks agree has one format to filter by; otherwise the user's
    // filters stay as they are. The last flag stands for any rate other than the three above.
    if (d->trackCount > 0 && d->uniform) {
      bool* f = Ed().filters;
      const WaveDataBlock& b = d->format;
      f[0] = b.bitsPerSample == 8;
      f[1] = b.bitsPerSample == 16;
      f[2] = b.channels == 1;
      f[3] = b.channels == 2;
      f[4] = b.samplesPerSec == 11025;
      f[5] = b.samplesPerSec == 22050;
      f[6] = b.samplesPerSec == 44100;
      f[7] = !f[4] && !f[5] && !f[6];
    }
  }
  g_chosen.clear();
  if (DialogBox(Ed().instance, MAKEINTRESOURCE(COMPOSER_SELECT), Ed().frame, ComposerSelectDlgProc) != IDOK) return;
  // A copy, because the message box below runs a message loop and g_chosen is shared by each use
  // of the dialog.
  const std::vector<int32_t> chosen = g_chosen;
  for (int32_t id : chosen) {
    const WaveObject* wave = obj_GetWave(1, id);
    if (!wave) continue;
    bool ask;
    {
      // This Lock ends before the question is asked. The window may change or go while the box is
      // open, so the record is looked up again afterwards.
      Lock d(hwnd);
      if (!d || d->trackCount >= kCompTracks) break;
      ask = d->trackCount > 0 && d->uniform && !SameFormat(wave->format, d->format);
    }
    // Declining skips this one wave and goes on with the next.
    if (ask && SpfMsgBox(hwnd, 1316, wave->displayName, 1600, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) continue;
    Lock d(hwnd);
    if (!d) return;
    PushComposerUndo(hwnd, d.get(), 2048);
    d->tracks[d->trackCount++] = CompTrack{id, 0, kTrackNormal};
    // The composition takes its format from its first track. After the first insert this normally
    // sets the same values again; the data length is cleared because the format describes no
    // particular data.
    if (const WaveObject* first = WaveOfTrack(d->tracks[0])) {
      d->format = first->format;
      d->format.dataLength = 0;
      d->formatValid = 1;
    }
    Recompute(d.get());
  }
  RefreshComposer(hwnd);
}

// Works in three passes: collect the selected tracks, ask about each with no Lock held, then
// remove the confirmed ones together under a single undo level. Declined tracks stay selected.
void RemoveCompTracks(HWND hwnd) {
  std::vector<std::pair<int, std::string>> asked;
  {
    Lock d(hwnd);
    if (!d) return;
    for (int i = 0; i < d->trackCount; ++i)
      if (d->tracks[i].state & kTrackSelected)
        if (const WaveObject* w = WaveOfTrack(d->tracks[i])) asked.emplace_back(i, w->displayName);
  }
  if (asked.empty()) {
    SpfMsgBox(hwnd, 552, "", 6, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  std::vector<int> marked;
  for (const auto& a : asked)
    if (SpfMsgBox(hwnd, 1318, a.second.c_str(), 6, MB_YESNO | MB_ICONQUESTION) == IDYES) marked.push_back(a.first);
  if (marked.empty()) return;
  {
    Lock d(hwnd);
    if (!d) return;
    // Marked before the undo entry is taken, so that the entry remembers which tracks went.
    // UndoComposer turns this mark back into the selected state, and the tracks return as they
    // were.
    for (int i : marked)
      if (i < d->trackCount) d->tracks[i].state = kTrackRemoved;
    PushComposerUndo(hwnd, d.get(), 2049);
    int kept = 0;
    // Closes the gaps in place and keeps the order: of tracks 0, 1, 2, 3 with 1 removed, 2 and 3
    // move to places 1 and 2.
    for (int i = 0; i < d->trackCount; ++i)
      if (d->tracks[i].state != kTrackRemoved) d->tracks[kept++] = d->tracks[i];
    d->trackCount = kept;
    Recompute(d.get());
  }
  RefreshComposer(hwnd);
}

void UndoComposer(HWND hwnd) {
  {
    Lock d(hwnd);
    if (!d || d->undoCount == 0) return;
    // Popping only lowers the count; the entry's memory stays as it is while it is read here.
    // There is no redo, and the next push overwrites the slot.
    const ComposerUndoEntry& u = d->undo[--d->undoCount];
    d->snapCount = u.snapCount;
    std::memcpy(d->snapLines, u.snapLines, sizeof d->snapLines);
    d->format = u.format;
    d->formatValid = u.formatValid;
    d->trackCount = u.trackCount;
    std::memcpy(d->tracks, u.tracks, sizeof d->tracks);
    for (int i = 0; i < d->trackCount; ++i)
      if (d->tracks[i].state == kTrackRemoved) d->tracks[i].state = kTrackSelected;
    // The index may name another line, or none, in the restored list.
    d->selectedSnap = -1;
    // Undo leaves the flag set even when the stack becomes empty, so closing still asks.
    d->modified = 1;
    Recompute(d.get());
  }
  RefreshComposer(hwnd);
}

// Filled just before the format dialog ends with IDOK, and meaningful only after that result.
FormatChoice g_formatChoice;

INT_PTR CALLBACK CompFormatDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // The dialog gets no window argument, so it takes the values from the active child.
      Lock d(ActiveChild());
      if (!d) return TRUE;
      const WaveDataBlock& b = d->format;
      const std::string unit = Text(1544);
      char text[64];
      SetDlgItemText(dlg, 700, Text(b.channels > 1 ? 1541 : 1540).c_str());
      SetDlgItemText(dlg, 702, Text(b.bitsPerSample > 8 ? 1543 : 1542).c_str());
      std::snprintf(text, sizeof text, "%ld %s", (long)b.samplesPerSec, unit.c_str());
      SetDlgItemText(dlg, 701, text);
      CheckRadioButton(dlg, 706, 707, b.channels > 1 ? 707 : 706);
      CheckRadioButton(dlg, 708, 709, b.bitsPerSample > 8 ? 709 : 708);
      int selected = -1, count = 0;
      for (long r : {11025L, 22050L, 44100L}) {
        std::snprintf(text, sizeof text, "%ld %s", r, unit.c_str());
        SendDlgItemMessage(dlg, 711, CB_ADDSTRING, 0, (LPARAM)text);
        if (r == (long)b.samplesPerSec) selected = count;
        ++count;
      }
      // A rate outside the three standard ones is added as a fourth entry and selected: for 48000
      // count is 3, which is the index of the new entry. This too relies on the list not being
      // sorted.
      if (selected < 0) {
        std::snprintf(text, sizeof text, "%ld %s", (long)b.samplesPerSec, unit.c_str());
        SendDlgItemMessage(dlg, 711, CB_ADDSTRING, 0, (LPARAM)text);
        selected = count;
      }
      SendDlgItemMessage(dlg, 711, CB_SETCURSEL, (WPARAM)selected, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        char text[33] = {};
        GetDlgItemText(dlg, 711, text, 32);
        const long rate = Asci2Long(text);
        // The rate is taken from the box's text. An unacceptable one is reported and the dialog
        // stays open, so g_formatChoice never receives it.
        if (rate < 1000 || rate > 199999) {
          SpfMsgBox(dlg, 557, "", 512, MB_OK | MB_ICONSTOP);
          return TRUE;
        }
        g_formatChoice = FormatChoice{rate, IsDlgButtonChecked(dlg, 706) == BST_CHECKED ? 1 : 2,
                                      IsDlgButtonChecked(dlg, 708) == BST_CHECKED ? 8 : 16};
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

void CompositionFormat(HWND hwnd) {
  if (DialogBox(Ed().instance, MAKEINTRESOURCE(FORMAT_DIALOG), Ed().frame, CompFormatDlgProc) != IDOK) return;
  {
    Lock d(hwnd);
    if (!d) return;
    PushComposerUndo(hwnd, d.get(), 2050);
    obj_FillWaveDataBlock(&d->format, (int)g_formatChoice.rate, g_formatChoice.channels, g_formatChoice.bits);
    d->formatValid = 1;
    // The waves themselves are not converted. If they differ from the new format the uniform flag
    // drops to 0, and the window's label changes with it.
    Recompute(d.get());
  }
  RefreshComposer(hwnd);
}

// Command 361 adds a line in the middle of the view; the other one deletes the selected line.
// Checks come before the undo push, so a refused command uses no undo level.
void SnapLineCommand(HWND hwnd, UINT id) {
  Lock d(hwnd);
  if (!d) return;
  if (id == 361) {
    if (d->snapCount >= kCompSnapLines) return;
    const double width = std::max(1, d->workWidth);
    // The middle column is turned into time: with 500 columns showing 60000 ms from 10000 on, the
    // line goes to 10000 + 250 * 60000 / 500 = 40000.
    const int32_t at = d->viewOffset + (int32_t)((d->workWidth / 2) * (double)d->viewSize / width);
    PushComposerUndo(hwnd, d.get(), 2051);
    d->snapLines[d->snapCount++] = at;
    SendStrip(d->strip, STRIP_ADD_MARK, at);
  } else {
    if (d->selectedSnap < 0 || d->selectedSnap >= d->snapCount) {
      SpfMsgBox(hwnd, 553, "", 6, MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    PushComposerUndo(hwnd, d.get(), 2052);
    // The strip identifies a mark by its time, so it must be told before the array closes over
    // that value.
    SendStrip(d->strip, STRIP_REMOVE_MARK, d->snapLines[d->selectedSnap]);
    std::copy(d->snapLines + d->selectedSnap + 1, d->snapLines + d->snapCount, d->snapLines + d->selectedSnap);
    --d->snapCount;
    d->selectedSnap = -1;
  }
  SortSnapLines(d.get());
  SendStrip(d->strip, STRIP_REPAINT, 1);
  RepaintWork(d.get());
}

void Zoom(HWND hwnd, UINT id) {
  Lock d(hwnd);
  if (!d) return;
  // Command 351 shows the whole composition; the other halves the visible span around its centre.
  if (id == 351) {
    d->viewOffset = 0;
    d->viewSize = d->buildSize;
  } else {
    // Zooming in ends at one millisecond per column; beyond that the columns would show nothing
    // more.
    if (d->workWidth >= d->viewSize) return;
    const int32_t old = d->viewSize;
    d->viewSize = std::max(old / 2, d->workWidth);
    // Moving on by a quarter keeps the centre: 0 to 60000 becomes 15000 to 45000, both centred on
    // 30000. When the span was held at workWidth instead of halved, the left edge stays.
    if (old / 2 >= d->workWidth) d->viewOffset += old / 4;
    if (d->viewOffset > d->buildSize) d->viewOffset = 0;
  }
  SendStrip(d->strip, STRIP_FIRST, d->viewOffset);
  SendStrip(d->strip, STRIP_END, d->viewOffset + d->viewSize);
  SendStrip(d->strip, STRIP_REPAINT, 1);
  RepaintWork(d.get());
  ShowDisplays(hwnd, true);
}

// --- file commands -------------------------------------------------------------

const char kFilter[] = "Wave Composition File (*.wac)\0*.wac\0";

// The common file dialog; the chosen path, empty when cancelled.
std::string AskFile(HWND hwnd, bool save, const std::string& preset) {
  char folder[KV_NAME_SIZE] = {};
  obj_GetUserDir(OBJ_KIND_WAVE, folder);
  std::vector<char> file(KV_NAME_SIZE * 2, '\0');
  // The dialog reads its starting file name from the same buffer into which it writes the choice,
  // so the buffer must hold a terminated string beforehand.
  std::snprintf(file.data(), file.size(), "%s", preset.c_str());
  const std::string title = Text(save ? 308 : 307);
  OPENFILENAME ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd;
  // The filter is a list of strings that must end with two zeros: one is written in the literal
  // and the compiler adds the other.
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = (DWORD)file.size();
  ofn.lpstrInitialDir = folder;
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = "WAC";
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | (save ? 0 : OFN_FILEMUSTEXIST);
  if (!(save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn))) return std::string();
  std::string chosen = file.data();
  char ext[KV_NAME_SIZE * 2] = {};
  GetFilenameExt(ext, chosen.c_str());
  // A name with another extension, or one too long for the record's name field, is treated like a
  // cancelled dialog.
  if (Upper(ext) != "WAC" || chosen.size() >= KV_NAME_SIZE) return std::string();
  return chosen;
}

// Shows the wait cursor for as long as the object lives, so early returns put the old one back
// too.
class WaitCursor {
 public:
  WaitCursor() : old_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(old_ ? old_ : LoadCursor(nullptr, IDC_ARROW)); }

 private:
  HCURSOR old_;
};

// Returns 1 only when the file was written. MayClose and LoadComposition rely on this: on 0 they
// stop and keep the composition. An empty composition is not saved.
int SaveComposition(HWND hwnd, bool saveAs) {
  std::string name;
  {
    Lock d(hwnd);
    if (!d || d->trackCount == 0) return 0;
    name = d->name;
  }
  std::string path, native;
  // A composition with a name is saved there without asking. The stored name is upper-cased, so
  // the name on disk is looked up through kv_NativeName.
  if (!saveAs && name != Text(320)) {
    path = name;
    native = kv_NativeName(path.c_str());
  } else {
    char part[KV_NAME_SIZE] = {};
    if (name != Text(320)) GetFilenameName(part, name.c_str());
    native = AskFile(hwnd, true, part);
    if (native.empty()) return 0;
    path = Upper(native);
    if (Exists(native) && SpfMsgBox(hwnd, 1281, path.c_str(), 308, MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
  }
  obj_SetUserDir(OBJ_KIND_WAVE, FolderOf(native).c_str());
  CompositionFile file;
  {
    Lock d(hwnd);
    if (!d) return 0;
    file.buildSize = d->buildSize;
    file.viewSize = d->viewSize;
    file.viewOffset = d->viewOffset;
    file.rowOffset = d->rowOffset;
    file.snapLines.assign(d->snapLines, d->snapLines + d->snapCount);
    file.channels = d->format.channels;
    file.rate = (long)d->format.samplesPerSec;
    file.bits = d->format.bitsPerSample;
    // Tracks whose wave is gone are left out of the file.
    for (int i = 0; i < d->trackCount; ++i)
      if (const WaveObject* w = WaveOfTrack(d->tracks[i])) {
        // Each wave's path as its file is named; the stored name is upper-cased.
        std::string named = kv_NativeName(w->displayName);
        if (named.empty()) named = w->displayName;
        file.tracks.push_back(CompositionFile::Track{d->tracks[i].start, d->tracks[i].state, named});
      }
  }
  bool written;
  {
    WaitCursor wait;
    written = WriteCompositionFile(native, CompositionText(native, file));
  }
  // A failed write says so and keeps the name, the undo levels and the
  // modified flag: nothing was saved.
  if (!written) {
    SpfMsgBox(hwnd, 1287, path.c_str(), 308, MB_OK | MB_ICONSTOP);
    return 0;
  }
  {
    Lock d(hwnd);
    if (!d) return 0;
    // The name is taken over only now that the file exists. With the undo levels cleared, no later
    // undo goes back past the saved state.
    std::snprintf(d->name, sizeof d->name, "%s", path.c_str());
    d->modified = 0;
    ClearComposerUndo(hwnd, d.get());
  }
  RefreshComposer(hwnd);
  return 1;
}

// Values a composition cannot work with are brought into its ranges.
void Sanitise(ComposerData* d) {
  // The length must be settled first, because it bounds the span: with a length of 10000 and a
  // span of 45000 read from a file, both become 30000. Too large a row offset is left to
  // RefreshComposer, which knows the track count.
  d->buildSize = std::clamp<int32_t>(d->buildSize, 30000, 600000);
  d->viewSize = std::clamp<int32_t>(d->viewSize, 1, d->buildSize);
  d->viewOffset = std::clamp<int32_t>(d->viewOffset, 0, d->maxOffset);
  d->rowOffset = std::max(0, d->rowOffset);
}

int LoadCompositionFile(HWND hwnd, const std::string& chosen);

int LoadComposition(HWND hwnd) {
  bool modified;
  std::string name;
  {
    Lock d(hwnd);
    if (!d) return 0;
    modified = d->modified != 0;
    name = d->name;
  }
  if (modified) {
    const int answer = SpfMsgBox(hwnd, 1296, name.c_str(), 307, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return 0;
    // A save that was cancelled or failed stops the load as well, so the changes are not lost.
    if (answer == IDYES && !SaveComposition(hwnd, false)) return 0;
  }
  char part[KV_NAME_SIZE] = {};
  if (name != Text(320)) GetFilenameName(part, name.c_str());
  const std::string chosen = AskFile(hwnd, false, part);
  if (chosen.empty()) return 0;
  return LoadCompositionFile(hwnd, chosen);
}

// Reads the composition file chosen (as it is named on disk) into the window.
int LoadCompositionFile(HWND hwnd, const std::string& chosen) {
  const std::string path = Upper(chosen);
  obj_SetUserDir(OBJ_KIND_WAVE, FolderOf(chosen).c_str());
  int added = 0;
  {
    WaitCursor wait;
    std::ifstream in(kv_NativeName(chosen.c_str()), std::ios::binary);
    if (!in) {
      SpfMsgBox(hwnd, 772, "", 307, MB_OK | MB_ICONSTOP);
      ActivateWindow(hwnd, -1, false);
      return 0;
    }
    std::stringstream text;
    text << in.rdbuf();
    const CompositionFile file = ParseCompositionText(text.str());
    // The file is read into a separate record, and the window's own is replaced only when at least
    // one track could be loaded. Until then a bad file leaves the open composition as it was.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ComposerData));
    auto* fresh = copy ? (ComposerData*)GlobalLock(copy) : nullptr;
    if (!fresh) {
      if (copy) GlobalFree(copy);
      SpfMsgBox(hwnd, 769, "", 768, MB_OK | MB_ICONSTOP);
      return 0;
    }
    {
      Lock d(hwnd);
      // Starting from the present record keeps what the file does not hold, such as the window
      // number, the child handles and the sizes. They must be right, because the whole record is
      // copied back later.
      if (d) *fresh = *d.get();
    }
    fresh->buildSize = (int32_t)file.buildSize;
    fresh->viewSize = (int32_t)file.viewSize;
    fresh->viewOffset = (int32_t)file.viewOffset;
    fresh->rowOffset = file.rowOffset;
    fresh->trackCount = 0;
    fresh->snapCount = (int32_t)std::min<size_t>(file.snapLines.size(), kCompSnapLines);
    for (int k = 0; k < fresh->snapCount; ++k) fresh->snapLines[k] = (int32_t)file.snapLines[(size_t)k];
    fresh->selectedSnap = -1;
    fresh->modified = 0;
    fresh->undoCount = 0;
    fresh->dragMode = kDragNone;
    Sanitise(fresh);
    SortSnapLines(fresh);
    for (const CompositionFile::Track& t : file.tracks) {
      if (t.path.empty() || t.path.size() >= KV_NAME_SIZE) continue;
      obj_LoadWave(hwnd, t.path.c_str());
      char match[KV_NAME_SIZE];
      std::snprintf(match, sizeof match, "%s", t.path.c_str());
      // The result of the load is not tested; whether the wave can now be found by its name
      // decides. A track whose wave is not found is skipped and the others are still taken.
      const int index = obj_MatchName(OBJ_KIND_WAVE, match);
      const WaveObject* w = index >= 0 ? obj_GetWave(0, index) : nullptr;
      if (!w || fresh->trackCount >= kCompTracks) continue;
      fresh->tracks[fresh->trackCount++] = CompTrack{w->id, (int32_t)t.start, t.state};
    }
    added = fresh->trackCount;
    if (added > 0) {
      obj_FillWaveDataBlock(&fresh->format, (int)file.rate, file.channels, file.bits);
      fresh->formatValid = 1;
      std::snprintf(fresh->name, sizeof fresh->name, "%s", path.c_str());
      Recompute(fresh);
      Lock d(hwnd);
      if (d) *d.get() = *fresh;
    }
    GlobalUnlock(copy);
    GlobalFree(copy);
  }
  if (added > 0) {
    RefreshComposer(hwnd);
    SyncWaveWindows(SW_MINIMIZE);
  }
  ActivateWindow(hwnd, -1, false);
  return added > 0 ? 1 : 0;
}

// Mixes the tracks into a new wave file, loads it and shows it. It first stops the active
// transport and refuses if a track's wave is still busy; the tracks and the format are then
// copied, so that no Lock is held during the long work.
void BuildComposition(HWND hwnd) {
  if (!StopActiveTransport()) return;
  std::vector<CompositionTrack> tracks;
  WaveDataBlock block{};
  {
    Lock d(hwnd);
    if (!d) return;
    for (int i = 0; i < d->trackCount; ++i) {
      const WaveObject* w = WaveOfTrack(d->tracks[i]);
      if (w && w->transport != 0) {
        SpfMsgBox(hwnd, 566, "", 1602, MB_OK | MB_ICONEXCLAMATION);
        return;
      }
      tracks.push_back(CompositionTrack{d->tracks[i].objectId, d->tracks[i].start, d->tracks[i].state});
    }
    block = d->format;
  }
  long earliest = 0;
  const long span = CompositionSpan(tracks.data(), (int)tracks.size(), &earliest);
  // Nothing to build: there are no tracks, or they have no length.
  if (span <= 0) return;
  const long n = units_MS_TO_SAMPLES(&block, (int32_t)span);
  char name[KV_NAME_SIZE] = {};
  if (obj_MakeName(hwnd, OBJ_KIND_WAVE, name) != 0) return;
  const std::string native = kv_NativeName(name);
  if (!CheckDiskSpace(hwnd, native.c_str(), (uint64_t)n * (block.bitsPerSample > 8 ? 2 : 1))) {
    unlink(native.c_str());
    return;
  }
  // Every wave used is marked busy during the build, so AnyTrackBusy reports 1 meanwhile.
  // Resetting to 0 afterwards restores the earlier value, since a wave in another state was
  // refused above.
  auto setStates = [&](uint16_t state) {
    for (const CompositionTrack& t : tracks)
      if (WaveObject* w = obj_GetWave(1, t.objectId)) w->transport = state;
  };
  bool built;
  {
    WaitCursor wait;
    setStates(4);
    built = BuildCompositionFile(hwnd, tracks.data(), (int)tracks.size(), &block, native);
    setStates(0);
  }
  if (!built) return;
  ++Ed().frameCommandRunning;
  obj_LoadWave(hwnd, name);
  --Ed().frameCommandRunning;
  const int index = obj_MatchName(OBJ_KIND_WAVE, name);
  const WaveObject* wave = index >= 0 ? obj_GetWave(0, index) : nullptr;
  if (!wave) return;
  // If the wave already has a window, that one comes to the front; otherwise a new window is
  // opened and given the wave's list index in the high word.
  if (wave->owner) {
    ActivateWindow(KvFieldToHandle(wave->owner), -1, true);
  } else if (HWND child = OpenWaveWindow(SW_SHOWNORMAL)) {
    SendMessage(child, WM_COMMAND, CMD_ATTACH, MAKELPARAM(0, index));
  }
}

// The close question: true when the window may close.
bool MayClose(HWND hwnd) {
  std::string name;
  {
    Lock d(hwnd);
    if (!d || !d->modified) return true;
    name = d->name;
  }
  const int answer = SpfMsgBox(hwnd, 1296, name.c_str(), 1264, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return false;
  // Yes closes only after a successful save; No closes and drops the changes.
  return answer == IDNO || SaveComposition(hwnd, false) == 1;
}

// --- mouse, keys and scrolling -----------------------------------------------

void StartDrag(HWND work, ComposerData* d, int x, int y, bool confine) {
  // The anchor for the first movement: MoveDrag measures from lastX.
  d->lastX = x;
  d->lastY = y;
  SetCapture(work);
  if (confine) {
    RECT r;
    GetWindowRect(work, &r);
    ClipCursor(&r);
  }
  ShowCursor(FALSE);
}

// Undoes StartDrag. ShowCursor keeps a counter, so each hide needs exactly one show; ButtonUp
// ensures this by returning early when no drag runs.
void EndDrag() {
  ReleaseCapture();
  ClipCursor(nullptr);
  ShowCursor(TRUE);
}

// Decides what a press takes hold of. With the left button, snap lines come before tracks because
// they are drawn on top. Changes by the left button get an undo level first; the right button only
// toggles a track's selection, without undo and over the whole row.
void ButtonDown(HWND work, bool right, WPARAM keys, int x, int y) {
  HWND hwnd = GetParent(work);
  Lock d(hwnd);
  if (!d || d->dragMode != kDragNone) return;
  if (!right) {
    for (int k = 0; k < d->snapCount; ++k) {
      const int column = CompColumn(d.get(), d->snapLines[k]);
      // A line can be grabbed from two columns on either side: at column 100, x from 98 to 102
      // hits it.
      if (x - 3 < column && column < x + 3) {
        PushComposerUndo(hwnd, d.get(), 2054);
        d->selectedSnap = k;
        d->dragMode = kDragSnapLine;
        d->dragIndex = k;
        d->modified = 1;
        StartDrag(work, d.get(), x, y, true);
        RepaintWork(d.get());
        return;
      }
    }
  }
  const int index = y / kCompRow + d->rowOffset;
  if (y < 0 || index >= d->trackCount) return;
  CompTrack& t = d->tracks[index];
  if (right) {
    t.state = (t.state & kTrackSelected) ? kTrackNormal : kTrackSelected;
    d->dragMode = kDragRight;
    d->dragIndex = index;
    StartDrag(work, d.get(), x, y, false);
    RepaintWork(d.get());
    return;
  }
  const int x0 = CompColumn(d.get(), t.start);
  const int x1 = std::max(x0 + 2, CompColumn(d.get(), (double)t.start + TrackLength(t)));
  if (x < x0 || x >= x1) return;
  PushComposerUndo(hwnd, d.get(), 2053);
  d->modified = 1;
  // Ctrl counts from the mouse message or from ctrlMode. The second is needed for a drag started
  // with Shift, whose message carries only MK_LBUTTON.
  if ((keys & MK_CONTROL) || d->ctrlMode) {
    d->dragMode = kDragCtrl;
    t.state = (t.state & kTrackSelected) ? kTrackNormal : kTrackSelected;
  } else {
    d->dragMode = kDragTracks;
    // An unselected track is moved alone in a state of its own, and ButtonUp makes it normal
    // again. Pressing on a selected track leaves the states alone and moves the whole selection.
    if (!(t.state & kTrackSelected)) t.state = kTrackDragged;
  }
  d->dragIndex = index;
  StartDrag(work, d.get(), x, y, true);
  RepaintWork(d.get());
}

void MoveDrag(HWND work, HWND hwnd, int x);

void MouseMove(HWND work, int x) {
  HWND hwnd = GetParent(work);
  {
    Lock d(hwnd);
    if (!d) return;
    // Stored before the displays are refreshed, as CompositionDisplayOf computes the pointer's
    // time from it.
    d->pointerX = x;
  }
  MoveDrag(work, hwnd, x);
  ShowDisplays(hwnd, true);
}

void MoveDrag(HWND work, HWND hwnd, int x) {
  (void)work;
  Lock d(hwnd);
  if (!d || !(d->dragMode & (kDragTracks | kDragCtrl | kDragSnapLine))) return;
  if (x < 0 || x > d->workWidth || x == d->lastX || d->workWidth <= 0) return;
  // Columns become time at the present zoom: 5 columns, with 500 showing 60000 ms, are 600 ms.
  long dt = (long)((double)(x - d->lastX) * d->viewSize / d->workWidth);
  bool snapped = false;
  if (d->dragMode == kDragSnapLine && d->dragIndex < d->snapCount) {
    // The lines are not sorted during the drag, so dragIndex keeps naming the same one even when
    // it passes others; ButtonUp sorts them.
    d->snapLines[d->dragIndex] = (int32_t)std::max(0L, d->snapLines[d->dragIndex] + dt);
  } else if (d->dragMode == kDragTracks && d->dragIndex < d->trackCount) {
    CompTrack& dragged = d->tracks[d->dragIndex];
    if (dragged.state == kTrackDragged) {
      dragged.start = (int32_t)std::max(0L, dragged.start + dt);
      snapped = SnapTrack(d.get(), d->dragIndex, Ed().snap, nullptr);
    } else {
      // The selected tracks move together; the earliest stops at 0.
      for (int i = 0; i < d->trackCount; ++i)
        if (d->tracks[i].state & kTrackSelected) dt = std::max(dt, -(long)d->tracks[i].start);
      for (int i = 0; i < d->trackCount; ++i)
        if (d->tracks[i].state & kTrackSelected) d->tracks[i].start += (int32_t)dt;
      long change = 0;
      // Given a place for the difference, SnapTrack only reports the change. It is then applied to
      // all the selected tracks or, if one would start before 0, to none.
      if (SnapTrack(d.get(), d->dragIndex, Ed().snap, &change)) {
        bool fits = true;
        for (int i = 0; i < d->trackCount; ++i)
          if ((d->tracks[i].state & kTrackSelected) && d->tracks[i].start + change < 0) fits = false;
        if (fits) {
          for (int i = 0; i < d->trackCount; ++i)
            if (d->tracks[i].state & kTrackSelected) d->tracks[i].start += (int32_t)change;
          snapped = true;
        }
      }
    }
  }
  // After a snap the pointer must move on to leave it.
  if (!snapped) d->lastX = x;
  RepaintWork(d.get());
}

void ButtonUp(HWND work) {
  HWND hwnd = GetParent(work);
  {
    Lock d(hwnd);
    if (!d || d->dragMode == kDragNone) return;
    if (d->dragMode == kDragSnapLine) SortSnapLines(d.get());
    for (int i = 0; i < d->trackCount; ++i)
      if (d->tracks[i].state == kTrackDragged) d->tracks[i].state = kTrackNormal;
    d->dragMode = kDragNone;
  }
  EndDrag();
  RefreshComposer(hwnd);
}

bool Inside(HWND w, POINT screen) {
  RECT r;
  return w && GetWindowRect(w, &r) && PtInRect(&r, screen);
}

LPARAM ClientPoint(HWND w, POINT screen) {
  ScreenToClient(w, &screen);
  // The casts keep negative coordinates, left of or above the window, intact in the 16-bit halves;
  // the receiver reads them back with GET_X_LPARAM.
  return MAKELPARAM((int16_t)screen.x, (int16_t)screen.y);
}

// Lets the keyboard stand in for the mouse: Shift presses the button, the arrows move the pointer.
// True means the key was used and is not passed on.
bool KeyDown(HWND hwnd, WPARAM key) {
  HWND work;
  int dragMode;
  {
    Lock d(hwnd);
    if (!d) return false;
    work = d->work;
    dragMode = d->dragMode;
  }
  POINT p;
  GetCursorPos(&p);
  switch (key) {
    case VK_SHIFT:
      // A held Shift repeats its key message; once a drag runs, the mode test keeps the repeats
      // from pressing again.
      if (dragMode == kDragNone && Inside(work, p)) {
        g_shiftDrag = true;
        SendMessage(work, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(work, p));
      }
      return true;
    case VK_CONTROL: {
      Lock d(hwnd);
      d->ctrlMode = 3;
      return true;
    }
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
      // The count grows with each repeat and picks the step; KeyUp sets it back to 0.
      const int step = ArrowStep(g_keyRepeat++);
      if (key == VK_LEFT) p.x -= step;
      if (key == VK_RIGHT) p.x += step;
      // During a drag only sideways movement counts, so up and down leave the pointer where it is.
      if (dragMode == kDragNone && key == VK_UP) p.y -= step;
      if (dragMode == kDragNone && key == VK_DOWN) p.y += step;
      RECT r;
      GetWindowRect(hwnd, &r);
      p.x = std::clamp<long>(p.x, r.left, r.right - 1);
      p.y = std::clamp<long>(p.y, r.top, r.bottom - 1);
      SetCursorPos(p.x, p.y);
      // Read again because the pointer may not have gone where it was sent: a drag confines it to
      // the work area.
      GetCursorPos(&p);
      // A window that holds the capture gets the movement first, so a running drag follows the
      // arrows.
      HWND target = GetCapture();
      if (!target && Inside(work, p)) target = work;
      if (target) SendMessage(target, WM_MOUSEMOVE, 0, ClientPoint(target, p));
      return true;
    }
    case VK_DELETE: {
      Lock d(hwnd);
      for (int i = 0; i < d->trackCount; ++i)
        if (d->tracks[i].state & kTrackSelected) d->tracks[i].state = kTrackNormal;
      RepaintWork(d.get());
      return true;
    }
    case 'Z': Zoom(hwnd, 350); return true;
    default: return false;
  }
}

bool KeyUp(HWND hwnd, WPARAM key) {
  g_keyRepeat = 0;
  if (key == VK_SHIFT) {
    HWND work;
    {
      Lock d(hwnd);
      if (!d) return false;
      work = d->work;
    }
    if (g_shiftDrag) {
      g_shiftDrag = false;
      POINT p;
      GetCursorPos(&p);
      SendMessage(work, WM_LBUTTONUP, 0, ClientPoint(work, p));
    }
    return true;
  }
  if (key == VK_CONTROL) {
    Lock d(hwnd);
    if (d) d->ctrlMode = 0;
    return true;
  }
  return false;
}

void OnStripNotice(HWND hwnd, UINT code, long a) {
  Lock d(hwnd);
  if (!d) return;
  HWND s = d->strip;
  // The right end as the strip has it. When the left edge moves, this is the point that stays put.
  const long v = s ? (long)SendMessage(s, WM_COMMAND, STRIP_GET_END, 0) : d->viewOffset + d->viewSize;
  switch (code) {
    case SCROLL_STEP_BACK:
    case SCROLL_STEP_ON:
    case SCROLL_PAGE_BACK:
    case SCROLL_PAGE_ON: {
      const bool page = code == SCROLL_PAGE_BACK || code == SCROLL_PAGE_ON;
      const long step = std::max(1, page ? d->viewSize / 2 : d->viewSize / 10);
      const bool back = code == SCROLL_STEP_BACK || code == SCROLL_PAGE_BACK;
      // A step is a tenth of the visible span, a page half of it: for 60000 ms, 6000 and 30000.
      d->viewOffset = (int32_t)std::clamp<long>(d->viewOffset + (back ? -step : step), 0, d->maxOffset);
      SendStrip(s, STRIP_FIRST, d->viewOffset);
      SendStrip(s, STRIP_END, d->viewOffset + d->viewSize);
      SendStrip(s, STRIP_REPAINT, page ? 1 : 0);
      break;
    }
    case SCROLL_LEFT_EDGE:
    case SCROLL_EVENT_LEFT:
      d->viewOffset = (int32_t)std::max(0L, a);
      // The span is what remains up to the fixed right end: left edge at 20000, end at 60000, span
      // 40000. If that exceeds the composition's length, the span is cut and the left edge follows
      // from the right end.
      d->viewSize = (int32_t)std::max(1L, v - d->viewOffset);
      if (d->viewSize > d->buildSize) {
        d->viewSize = d->buildSize;
        d->viewOffset = (int32_t)std::max(0L, v - d->buildSize);
      }
      SendStrip(s, STRIP_FIRST, d->viewOffset);
      SendStrip(s, STRIP_REPAINT, 1);
      break;
    case SCROLL_BOX_MOVING:
      d->viewOffset = (int32_t)std::clamp<long>(a, 0, d->maxOffset);
      // While the box moves only the end is sent, as the strip itself is moving the left side; the
      // final notice sends both.
      SendStrip(s, STRIP_END, d->viewOffset + d->viewSize);
      break;
    case SCROLL_BOX_MOVED:
      // The box keeps its span: its right end follows the left.
      d->viewOffset = (int32_t)std::clamp<long>(a, 0, d->maxOffset);
      SendStrip(s, STRIP_FIRST, d->viewOffset);
      SendStrip(s, STRIP_END, d->viewOffset + d->viewSize);
      SendStrip(s, STRIP_REPAINT, 1);
      break;
    case SCROLL_RIGHT_EDGE:
    case SCROLL_EVENT_RIGHT:
      // The strip reports where the right edge went.
      d->viewSize = (int32_t)std::clamp<long>(a - d->viewOffset, 1, d->buildSize);
      SendStrip(s, STRIP_END, d->viewOffset + d->viewSize);
      SendStrip(s, STRIP_REPAINT, 1);
      break;
    default: return;
  }
  RepaintWork(d.get());
  ShowDisplays(hwnd, true);
}

// Turns a scroll bar code into a wanted position. The result is not limited to the range, so
// callers clamp it.
int ScrollPosition(int code, int position, int current) {
  switch (code) {
    case SB_LINELEFT: return current - 1;
    case SB_LINERIGHT: return current + 1;
    case SB_PAGELEFT: return current - 3;
    case SB_PAGERIGHT: return current + 3;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return position;
    default: return current;
  }
}

void BuildSizeScroll(HWND hwnd, int code, int position) {
  Lock d(hwnd);
  if (!d || !d->sizeBar) return;
  const int now = ScrollPosition(code, position, GetScrollPos(d->sizeBar, SB_CTL));
  // Changing the length also shows all of it from 0, so that the view cannot lie outside a
  // shortened composition. Tracks beyond the new end are not touched.
  const int seconds = std::clamp(now, 30, 600);
  d->viewOffset = 0;
  d->buildSize = d->viewSize = seconds * 1000;
  SendStrip(d->strip, STRIP_LENGTH, d->buildSize);
  SendStrip(d->strip, STRIP_FIRST, 0);
  SendStrip(d->strip, STRIP_END, d->viewSize);
  SendStrip(d->strip, STRIP_REPAINT, 1);
  SetScrollPos(d->sizeBar, SB_CTL, seconds, TRUE);
  RepaintWork(d.get());
  ShowDisplays(hwnd, true);
}

void RowScroll(HWND hwnd, int code, int position) {
  Lock d(hwnd);
  // With all tracks in sight there is nothing to scroll, and RefreshComposer keeps the offset at
  // 0.
  if (!d || !d->rowBar || VisibleRows(d.get()) >= d->trackCount) return;
  const int row = std::clamp(ScrollPosition(code, position, d->rowOffset), 0, d->trackCount - 1);
  if (row == d->rowOffset) return;
  d->rowOffset = row;
  SetScrollPos(d->rowBar, SB_CTL, row, TRUE);
  InvalidateRect(hwnd, nullptr, FALSE);
  RepaintWork(d.get());
}

void DoubleClick(HWND hwnd, int x, int y) {
  HWND owner = nullptr;
  {
    Lock d(hwnd);
    // Accepts only the names to the left of the work area, inside the frame PaintComposer draws.
    // The upper test on y also keeps y - 23 from reaching rows below the list.
    if (!d || x <= 5 || x >= 145 || y <= 20 || y >= d->clientHeight - 46) return;
    const int index = (y - 23) / kCompRow + d->rowOffset;
    if (index < 0 || index >= d->trackCount) return;
    if (const WaveObject* w = WaveOfTrack(d->tracks[index])) owner = KvFieldToHandle(w->owner);
  }
  // Done after the Lock has ended, because activating a window sends messages to this one.
  if (owner) ActivateWindow(owner, -1, true);
}

// Tracks whose waves went are dropped, without undo.
void DropGoneTracks(HWND hwnd) {
  {
    Lock d(hwnd);
    if (!d) return;
    int kept = 0;
    for (int i = 0; i < d->trackCount; ++i)
      if (WaveOfTrack(d->tracks[i])) d->tracks[kept++] = d->tracks[i];
    // With nothing dropped, no refresh is needed.
    if (kept == d->trackCount) return;
    d->trackCount = kept;
    Recompute(d.get());
  }
  RefreshComposer(hwnd);
}

}  // namespace

// ---------------------------------------------------------------------------

int CompColumn(const ComposerData* d, double ms) {
  if (d->viewSize <= 0) return 0;
  // Column of a time within the view, negative when it lies to the left. With 500 columns for 1000
  // ms from 2000 on, a time of 2600 gives 1300 - 1000 = 300.
  const double per = (double)d->workWidth / d->viewSize;
  return (int)(ms * per - (double)d->viewOffset * per);
}

// The reverse scaling but without the offset: column 300 of 500 at a span of 1000 gives 600, and
// the caller adds viewOffset to get a time in the composition.
long CompTime(const ComposerData* d, int x) {
  if (d->workWidth <= 0) return 0;
  return (long)((double)x * d->viewSize / d->workWidth);
}

// In milliseconds, by the wave's own rate; 0 when the wave is gone.
long TrackLength(const CompTrack& t) {
  const WaveObject* w = WaveOfTrack(t);
  return w ? units_SAMPLES_TO_MS(&w->format, (int32_t)w->format.dataLength) : 0;
}

// True for an empty composition. A track whose wave is gone makes it false.
bool SharesFormat(const ComposerData* d) {
  for (int i = 0; i < d->trackCount; ++i) {
    const WaveObject* w = WaveOfTrack(d->tracks[i]);
    if (!w || !SameFormat(w->format, d->format)) return false;
  }
  return true;
}

// Tries to bring a track to a snap line. Mode 761 compares its start, 762 its end and 763 its
// wave's markers; other modes find nothing. With difference given, the track stays and the needed
// change is stored, and the caller checks for times before 0; without it the track is moved here.
bool SnapTrack(ComposerData* d, int index, int mode, long* difference) {
  if (index < 0 || index >= d->trackCount) return false;
  CompTrack& t = d->tracks[index];
  const long s = t.start, length = TrackLength(t);
  // Nearness is measured in columns, not time, so the pull feels the same at every zoom: up to 5
  // columns apart counts.
  auto near = [d](long a, long b) { return std::abs(CompColumn(d, (double)a) - CompColumn(d, (double)b)) < 6; };
  long start = 0;
  bool found = false;
  // The first line in order that is near wins, even if a later one is nearer.
  for (int k = 0; k < d->snapCount && !found; ++k) {
    const long line = d->snapLines[k];
    if (mode == 761 && near(s, line)) {
      start = line;
      found = true;
    } else if (mode == 762 && near(s + length, line)) {
      // The start is worked back from the end: a track of 500 ms whose end snaps to 2000 starts at
      // 1500.
      start = line - length;
      found = true;
    } else if (mode == 763) {
      const WaveObject* w = WaveOfTrack(t);
      for (int m = 0; w && m < std::min<int>(w->markers.count, KV_MAX_MARKERS) && !found; ++m) {
        const long at = units_SAMPLES_TO_MS(&w->format, w->markers.position[m]);
        if (near(s + at, line)) {
          start = line - at;
          found = true;
        }
      }
    }
  }
  if (!found) return false;
  if (difference) {
    *difference = start - s;
    return true;
  }
  // A track never starts before 0.
  if (start < 0) return false;
  t.start = (int32_t)start;
  return true;
}

std::string CompositionName(HWND hwnd) {
  Lock d(IsComposerWindow(hwnd) ? hwnd : nullptr);
  return d ? std::string(d->name) : std::string();
}

// Copies the whole record, so the caller can read it without a Lock; later changes in the window
// do not show in the copy.
bool ComposerSnapshot(HWND hwnd, ComposerData* out) {
  Lock d(IsComposerWindow(hwnd) ? hwnd : nullptr);
  if (!d) return false;
  *out = *d.get();
  return true;
}

// The transport state shared by the tracks' waves, or 0 when they differ. Missing waves after the
// first are ignored; a missing first one counts as 0.
int CommonTrackState(HWND composition) {
  Lock d(composition);
  if (!d || d->trackCount < 1) return 0;
  const WaveObject* first = WaveOfTrack(d->tracks[0]);
  const int state = first ? first->transport : 0;
  for (int i = 1; i < d->trackCount; ++i)
    if (const WaveObject* w = WaveOfTrack(d->tracks[i]); w && w->transport != state) return 0;
  return state;
}

void SetTrackStates(HWND composition, uint16_t state) {
  Lock d(composition);
  for (int i = 0; d && i < d->trackCount; ++i)
    if (WaveObject* w = obj_GetWave(1, d->tracks[i].objectId)) w->transport = state;
}

int AnyTrackBusy(HWND composition) {
  Lock d(composition);
  for (int i = 0; d && i < d->trackCount; ++i)
    if (const WaveObject* w = WaveOfTrack(d->tracks[i]); w && w->transport != 0) return 1;
  return 0;
}

// Answers whether a wave's window must stay because a composition uses its wave. If so it is
// minimised and remembered, and ReleaseKeptWaves closes it once the last use has ended.
bool KeepWaveForCompositions(HWND waveWindow, int32_t id) {
  bool used = false;
  for (HWND w : Ed().windows) {
    Lock d(IsComposerWindow(w) ? w : nullptr);
    for (int i = 0; d && i < d->trackCount && !used; ++i) used = d->tracks[i].objectId == id;
  }
  if (!used) return false;
  g_kept.insert(id);
  ShowWindow(waveWindow, SW_MINIMIZE);
  return true;
}

LRESULT CALLBACK CompWorkWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // Minimising is skipped so that the last real size stays in the record.
      if (wParam != SIZE_MINIMIZED) {
        Lock d(GetParent(hwnd));
        if (d) {
          d->workWidth = LOWORD(lParam);
          d->workHeight = HIWORD(lParam);
        }
      }
      return 0;
    case WM_PAINT: PaintWork(hwnd); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      ButtonDown(hwnd, message == WM_RBUTTONDOWN, wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_MOUSEMOVE: MouseMove(hwnd, GET_X_LPARAM(lParam)); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: ButtonUp(hwnd); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

LRESULT CALLBACK ComposerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      auto* cs = (CREATESTRUCT*)lParam;
      auto* mcs = (MDICREATESTRUCT*)cs->lpCreateParams;
      // Returning -1 makes Windows give up creating the window. The number shown in the title
      // comes through the MDI create structure.
      if (!CreateComposerData(hwnd, mcs ? (int)mcs->lParam : 0)) return -1;
      obj_RegisterUser(hwnd, 0);
      AddWindow(hwnd);
      RefreshComposer(hwnd);
      return 0;
    }
    case WM_DESTROY:
      // The window leaves the list and its record is freed before the kept waves are checked, so
      // its own tracks no longer count as uses.
      RemoveWindow(hwnd);
      obj_UnregisterUser(hwnd, 0);
      if (HGLOBAL block = (HGLOBAL)RemoveProp(hwnd, kProp)) GlobalFree(block);
      ReleaseKeptWaves();
      break;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) Layout(hwnd, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_PAINT: PaintComposer(hwnd); return 0;
    case WM_CLOSE:
      if (!MayClose(hwnd)) return 0;
      break;
    case WM_KEYDOWN:
      if (KeyDown(hwnd, wParam)) return 0;
      break;
    case WM_KEYUP:
      if (KeyUp(hwnd, wParam)) return 0;
      break;
    case WM_SYSCOMMAND:
      if (wParam == OBJ_NOTIFY_CHANGED) {
        DropGoneTracks(hwnd);
        return 0;
      }
      break;
    // The position is 16 bits wide and signed. The size bar is the horizontal one, the row bar the
    // vertical one.
    case WM_HSCROLL: BuildSizeScroll(hwnd, LOWORD(wParam), (int16_t)HIWORD(wParam)); return 0;
    case WM_VSCROLL: RowScroll(hwnd, LOWORD(wParam), (int16_t)HIWORD(wParam)); return 0;
    case WM_LBUTTONDBLCLK: DoubleClick(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MDIACTIVATE:
      // This message goes both to the child that loses the activation and to the one that gains
      // it; lParam names the latter, and only that one updates the menu and displays.
      if ((HWND)lParam == hwnd) {
        SetActiveKind(2);
        {
          Lock d(hwnd);
          if (d) UpdateCompositionUndoItem(hwnd, d.get());
        }
        RefreshCompositionDisplays(hwnd);
      }
      break;
    case WM_USER + 1: OnStripNotice(hwnd, (UINT)wParam, (long)lParam); return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 103: return LoadComposition(hwnd);
        // Here lParam carries a pointer to the path, so the message must be sent, not posted, with
        // the text alive until it returns.
        case CMD_OPEN_COMPOSITION: return lParam ? LoadCompositionFile(hwnd, (const char*)lParam) : 0;
        case 110: return SaveComposition(hwnd, false);
        case 111: return SaveComposition(hwnd, true);
        case 200: UndoComposer(hwnd); return 0;
        case 214: CompositionFormat(hwnd); return 0;
        case 230: InsertCompTrack(hwnd); return 0;
        case 231: RemoveCompTracks(hwnd); return 0;
        case 232: BuildComposition(hwnd); return 0;
        case 350:
        case 351: Zoom(hwnd, LOWORD(wParam)); return 0;
        case 361:
        case 362: SnapLineCommand(hwnd, LOWORD(wParam)); return 0;
        // Asks the close question without closing, so that a caller can check first.
        case CMD_QUERY_CLOSE: return MayClose(hwnd) ? 1 : 0;
        case CMD_REFRESH: RefreshComposer(hwnd); return 0;
        default: break;
      }
      break;
    default: break;
  }
  return DefMDIChildProc(hwnd, message, wParam, lParam);
}

bool CompositionDisplayOf(HWND window, CompositionDisplay* out) {
  Lock d(IsComposerWindow(window) ? window : nullptr);
  if (!d) return false;
  *out = CompositionDisplay();
  out->position = d->viewOffset + CompTime(d.get(), d->pointerX);
  out->span = d->viewSize;
  if (d->dragMode == kDragTracks) {
    long first = 0, last = 0;
    bool any = false;
    // A track dragged alone is measured alone; otherwise all the selected tracks are taken
    // together.
    const bool alone = d->dragIndex < d->trackCount && d->tracks[d->dragIndex].state == kTrackDragged;
    for (int i = 0; i < d->trackCount; ++i) {
      const CompTrack& t = d->tracks[i];
      if (alone ? i != d->dragIndex : !(t.state & kTrackSelected)) continue;
      first = any ? std::min<long>(first, t.start) : t.start;
      last = any ? std::max<long>(last, t.start + TrackLength(t)) : t.start + TrackLength(t);
      any = true;
    }
    // From the earliest start to the latest end: tracks from 1000 to 3000 and from 2500 to 6000
    // give a start of 1000 and a length of 5000.
    out->moveStart = any ? first : 0;
    out->moveLength = any ? std::max(0L, last - first) : 0;
  }
  std::vector<CompositionTrack> tracks;
  int state = -1;
  for (int i = 0; i < d->trackCount; ++i) {
    tracks.push_back(CompositionTrack{d->tracks[i].objectId, d->tracks[i].start, d->tracks[i].state});
    // The common transport state: the one every track's wave is in, else 0.
    const WaveObject* w = WaveOfTrack(d->tracks[i]);
    const int s = w ? w->transport : 0;
    // Here -1 means that no track has been seen yet. Once two states differ the result is 0 and
    // stays 0, since a later track can only match it by being 0 too.
    state = state == -1 || state == s ? s : 0;
  }
  long earliest = 0;
  out->buildLength = CompositionSpan(tracks.data(), (int)tracks.size(), &earliest);
  out->format = d->format;
  out->state = state < 0 ? 0 : state;
  return true;
}

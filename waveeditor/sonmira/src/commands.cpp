// The commands the frame carries out itself and their dialogs: files, the
// QuickFile list, the wave clipboard, view options and check marks, timing,
// tool bars, window arrangement and the window chooser. Commands of the
// active child go on to it.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kelvane/kelvane.h"
#include "lorvane/lorvane.h"
#include "platform/profile.h"
#include "sonmira/composer.h"
#include "sonmira/controls.h"
#include "sonmira/sonmira.h"
#include "sonmira/transport.h"
#include "trevanta/trevanta.h"

namespace {

// Routes the frame's menu and tool bar commands and carries out those of its own. DoFrameCommand
// first deals with commands that skip the transport check or make their own, sends child commands
// to the active window, leaves unknown ids to DefFrameProc, and runs the rest once
// StopActiveTransport agrees. Options and QuickFile names live in the shared state from Ed(); the
// code that changes them then brings the menu in line through SetViewCheckMarks or
// InsertQuickFileItems. The dialog procedures work on that same state or on the active window's
// wave, with filter, timing and tempo arithmetic kept in plain functions.
bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// The cast matters: toupper is undefined for negative values, which characters above 127 can be.
std::string Upper(std::string s) {
  for (char& c : s) c = (char)toupper((unsigned char)c);
  return s;
}

// Commands that go to the active child as they are.
bool GoesToChild(UINT id) {
  switch (id) {
    // DoFrameCommand excepts 110 and 111 from this path, so that they pass the transport check
    // before DoFileCommand sends them on.
    case 110:
    case 111:
    case 200:
    case 201:
    case 202:
    case 203:
    case 205:
    case 206:
    case 210:
    case 211:
    case 214:
    case 216:
    case 217:
    case 218:
    case 230:
    case 231:
    case 232:
    case 350:
    case 351:
    case 360:
    case 361:
    case 362: return true;
    default: return (id >= 150 && id <= 154) || (id >= 400 && id <= 444);
  }
}

void DoFileCommand(HWND frame, UINT id) {
  EditorState& e = Ed();
  switch (id) {
    case 100: {
      // Without the composer there is nothing to choose, so a wave is taken and no dialog appears.
      // A cancelled dialog returns neither 1002 nor 1003, and nothing happens.
      INT_PTR kind = 1002;
      if (e.hasComposer) kind = DialogBox(e.instance, MAKEINTRESOURCE(NEW_DIALOG), frame, FileKindDlgProc);
      if (kind == 1002) {
        HWND child = OpenWaveWindow(SW_SHOWNORMAL);
        const int index = obj_NewWave(frame);
        // The index of the new wave travels in the high word of lParam.
        if (child && index >= 0) SendMessage(child, WM_COMMAND, CMD_ATTACH, MAKELPARAM(0, index));
      } else if (kind == 1003) {
        OpenComposerWindow(SW_SHOWNORMAL);
      }
      break;
    }
    case 103: {
      INT_PTR kind = 1002;
      if (e.hasComposer) kind = DialogBox(e.instance, MAKEINTRESOURCE(OPEN_DIALOG), frame, FileKindDlgProc);
      if (kind == 1002) {
        if (obj_LoadWave(frame, nullptr) != -1) SyncWaveWindows(SW_SHOWNORMAL);
      } else if (kind == 1003) {
        // Opened hidden and shown only if its own open command reports success; otherwise it is
        // closed again, so a cancelled choice never puts an empty window on the screen.
        if (HWND child = OpenComposerWindow(SW_HIDE)) {
          if (SendMessage(child, WM_COMMAND, 103, 0))
            ShowWindow(child, SW_SHOWNORMAL);
          else
            SendMessage(child, WM_CLOSE, 0, 0);
        }
      }
      break;
    }
    case 104:
      if (HWND active = ActiveChild()) SendMessage(active, WM_CLOSE, 0, 0);
      break;
    case 105: {
      // Compositions first: their waves then close with their windows. A
      // window that stays open (answered Cancel) ends the command; one that
      // only minimised (its wave kept for a composition) does not.
      std::vector<HWND> order;
      for (HWND w : e.windows)
        if (IsComposerWindow(w)) order.push_back(w);
      for (HWND w : e.windows)
        if (!IsComposerWindow(w)) order.push_back(w);
      for (HWND w : order) {
        // The order was gathered beforehand, and closing one window can take others with it, so
        // each handle is tested before use.
        if (!IsWindow(w)) continue;
        SendMessage(w, WM_CLOSE, 0, 0);
        if (IsWindow(w) && !IsIconic(w)) break;
      }
      break;
    }
    case 108:
      obj_DeleteWave(frame);
      // Writing drops the names whose files are gone; reading back then rebuilds the list and its
      // menu entries.
      WriteQuickFiles();
      ReadQuickFiles();
      SyncWaveWindows(SW_SHOWNORMAL);
      break;
    case 110:
    case 111: SendToActive(WM_COMMAND, id, 0); break;
    case 112: {
      // A copy, so that the loop does not walk e.windows while its messages may change it.
      const std::vector<HWND> list = e.windows;
      for (HWND w : list) SendMessage(w, WM_COMMAND, 110, 0);
      break;
    }
    default: break;
  }
}

void DoClipboardCommand(HWND frame, UINT id) {
  EditorState& e = Ed();
  WaveObject record;
  switch (id) {
    case 207:
      // Cleared first, so that the tests below see zeros if the call fills nothing in.
      std::memset(&record, 0, sizeof record);
      if (obj_GetClipboard(frame, 0, &record, 0) && record.clipboardValid) {
        const int index = obj_LoadWave(frame, record.displayName);
        // A wave that already has an owner is shown in a window and must not be attached to a
        // second one.
        if (index >= 0 && obj_GetWave(0, index) && !obj_GetWave(0, index)->owner) {
          if (HWND child = OpenWaveWindow(SW_SHOWNORMAL))
            SendMessage(child, WM_COMMAND, CMD_ATTACH, MAKELPARAM(0, index));
        }
        obj_EmptyClipboard(0, 0);
      }
      break;
    case 212: {
      const INT_PTR result = DialogBox(e.instance, MAKEINTRESOURCE(CLIPBOARD_DIALOG), frame, ClipboardDlgProc);
      std::memset(&record, 0, sizeof record);
      // Read only after the dialog has closed, so that the answer is carried out on the clipboard
      // as it is then.
      obj_GetClipboard(frame, 0, &record, 0);
      if (result == 770) {
        // Emptying throws the data away, so it is confirmed first.
        if (record.clipboardValid && MsgBox(frame, 1026, 1024, MB_YESNO | MB_ICONQUESTION) == IDYES)
          obj_EmptyClipboard(0, 1);
      } else if (result == 771) {
        // With a name on record the clipboard is redefined through that record, otherwise it is
        // asked for with the last argument set.
        if (record.displayName[0])
          obj_RedefineClipboard(frame, 0, &record);
        else
          obj_GetClipboard(frame, 0, &record, 1);
      }
      break;
    }
    case 220:
      if (ActiveChild()) DialogBox(e.instance, MAKEINTRESOURCE(CUSTOM_DIALOG), frame, CustomDlgProc);
      break;
    default: break;  // 219: nothing
  }
}

// Each range of ids sets one option. The check marks are then refreshed for any id, as that is
// cheap and covers every case.
void DoViewCommand(UINT id) {
  EditorState& e = Ed();
  if (id >= 320 && id <= 323) e.drawMode = (int)id;
  if (id == 325 || id == 326) e.zeroCrossing = (int)id;
  // The same id a second time switches the view off (0); the options around it can only be changed
  // for another value.
  if (id == 327 || id == 328) e.ampView = e.ampView == (int)id ? 0 : (int)id;
  // Ids 330, 331 and 332 give zoom 1, 2 and 4.
  if (id >= 330 && id <= 332) e.ampZoom = 1 << (id - 330);
  if (id >= 340 && id <= 343) {
    e.timeFormat = (int)id;
    if (e.bars[2]) InvalidateRect(e.bars[2], nullptr, TRUE);
  }
  if (id == 344) DialogBox(e.instance, MAKEINTRESOURCE(TIMING_DIALOG), e.frame, TimingDlgProc);
  if (id == 350 || id == 351) SendToActive(WM_COMMAND, id, 0);
  SetViewCheckMarks();
  // Only these options change how the panes are drawn. The time format touches just the bottom
  // bar, which was invalidated above.
  if (id >= 320 && id <= 332) SendToAll(WM_COMMAND, CMD_REFRESH, 0);
}

void DoToolBarCommand(UINT id) {
  EditorState& e = Ed();
  if (id == 373) {
    e.ruler = !e.ruler;
    SetViewCheckMarks();
    SendToAll(WM_COMMAND, CMD_REFRESH, 0);
    return;
  }
  // Gives 0 to 2; the ruler's id 373 has returned by now, so the index stays inside the bar
  // arrays.
  const int which = (int)id - 370;
  // The bar's handle decides which way to switch: an existing bar is destroyed, a missing one
  // created. shown follows along for the check marks.
  if (e.bars[which]) {
    DestroyWindow(e.bars[which]);
    e.bars[which] = nullptr;
    e.shown[which] = false;
  } else {
    e.shown[which] = true;
    CreateToolBar(which);
  }
  // Needed in both cases, as the bar has taken or given back room in the frame.
  LayoutFrame();
  SetViewCheckMarks();
}

// Cascades or tiles the children; the placeholder, which never moves, is left
// out, so the windows fill the client area.
void Arrange(UINT message, UINT how) {
  EditorState& e = Ed();
  // MDITILE_SKIPDISABLED leaves out disabled children, so the placeholder is disabled for the
  // length of the call. It is enabled again only if it was enabled before.
  const bool dead = e.dead && IsWindow(e.dead) && IsWindowEnabled(e.dead);
  if (dead) EnableWindow(e.dead, FALSE);
  SendMessage(e.client, message, how | MDITILE_SKIPDISABLED, 0);
  if (dead) EnableWindow(e.dead, TRUE);
}

void DoWindowSelect(HWND frame, UINT id) {
  EditorState& e = Ed();
  switch (id) {
    case 260: Arrange(WM_MDICASCADE, 0); break;
    case 261: Arrange(WM_MDITILE, MDITILE_HORIZONTAL); break;
    case 262: Arrange(WM_MDITILE, MDITILE_VERTICAL); break;
    case 264: SendMessage(e.client, WM_MDIICONARRANGE, 0, 0); break;
    case 265: SendToAll(WM_SYSCOMMAND, SC_MINIMIZE, 0); break;
    case 266: SendToAll(WM_SYSCOMMAND, SC_RESTORE, 0); break;
    case ID_MORE_WINDOWS:
      if (ActiveChild()) DialogBox(e.instance, MAKEINTRESOURCE(WINDOW_SELECT), frame, WindowSelectDlgProc);
      break;
    default: break;
  }
}

}  // namespace

// TRUE means the caller's command may go on. An idle transport passes at once, a play or recording
// (1 or 2) is stopped first, state 4 refuses with a message, and any other state refuses silently.
BOOL StopActiveTransport() {
  HWND active = ActiveChild();
  int state = 0;
  if (IsComposerWindow(active)) {
    state = CommonTrackState(active);
  } else {
    const int index = WaveOfWindow(active);
    const WaveObject* w = index >= 0 ? obj_GetWave(0, index) : nullptr;
    // A window without a wave counts as idle.
    state = w ? w->transport : 0;
  }
  if (state == 0) return TRUE;
  if (state == 4) {
    MsgBox(Ed().frame, 520, 512, 0);
    return FALSE;
  }
  // A play or a recording stops; the command goes on.
  if (state == 1 || state == 2) {
    StopCommand(ActiveChild());
    return TRUE;
  }
  return FALSE;
}

// WM_COMMAND 1000 (and the hand-over, 1004): opens the files of the list in
// lParam, which it takes over.
void OpenFileList(LPARAM lParam) {
  // Takes ownership of the list, which is freed on return. The sender must have made it with new
  // and not touch it afterwards; a null list is ignored.
  std::unique_ptr<std::vector<std::string>> files((std::vector<std::string>*)lParam);
  if (files) OpenFiles(*files);
}

// The order of the tests matters: each group returns, so a later test sees only what the earlier
// ones let through.
void DoFrameCommand(HWND frame, UINT id, LPARAM lParam) {
  EditorState& e = Ed();
  if (id == CMD_OPEN_FILE_LIST || id == CMD_HAND_OVER) {
    OpenFileList(lParam);
    return;
  }
  // Handled before the transport check, which would stop the play these commands are meant to
  // control.
  if ((id >= 150 && id <= 154) || id == CMD_TRANSPORT_ENDED) {
    DoTransportCommand(id);
    return;
  }
  if (id == ID_EXIT) {
    // Exit takes the same way as closing the frame from its system menu, and only after this
    // command has returned.
    PostMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  if (id == 190 || id == 191) {
    RunProgram(id == 190 ? "RunStereo" : "RunPlayer", 0, 1);
    return;
  }
  if (id == 502) {
    AboutDialog(frame, 3);
    return;
  }
  if (id == 40002) {
    obj_RecordSetupDialog(frame);
    return;
  }
  if (id >= 761 && id <= 764) {
    e.snap = (int)id;
    SetViewCheckMarks();
    return;
  }
  if (id >= ID_WINDOW_FIRST && id <= 291) {
    // The id's distance from the first window id is the index into the window list.
    if (StopActiveTransport()) ActivateWindow(nullptr, (int)id - ID_WINDOW_FIRST, true);
    return;
  }
  if (GoesToChild(id) && id != 110 && id != 111) {
    SendToActive(WM_COMMAND, id, lParam);
    return;
  }
  const bool own = (id >= 100 && id <= 112) || (id >= 130 && id <= 134) || id == 207 || id == 212 || id == 219 ||
                   id == 220 || (id >= 320 && id <= 351) || (id >= 370 && id <= 373) || id == 460 ||
                   (id >= 260 && id <= 266) || id == ID_MORE_WINDOWS;
  if (!own) {
    // Ids that are not the frame's own go to the MDI default handling, and do so without stopping
    // a transport.
    DefFrameProc(frame, e.client, WM_COMMAND, id, lParam);
    return;
  }
  if (!StopActiveTransport()) return;
  // The ranges below do not overlap, so exactly one of these lines acts on an id.
  if (id >= 100 && id <= 112) DoFileCommand(frame, id);
  if (id >= 130 && id <= 134) DoQuickFileCommand(id);
  if (id == 207 || id == 212 || id == 219 || id == 220) DoClipboardCommand(frame, id);
  if (id >= 320 && id <= 351) DoViewCommand(id);
  if (id >= 370 && id <= 373) DoToolBarCommand(id);
  if (id == 460) eff_SetupDialog(frame);
  if ((id >= 260 && id <= 266) || id == ID_MORE_WINDOWS) DoWindowSelect(frame, id);
}

// ---------------------------------------------------------------------------
// QuickFile.

void ReadQuickFiles() {
  EditorState& e = Ed();
  for (int i = 0; i < kQuickFiles; ++i) e.quick[i].clear();
  e.quickSeparator = false;
  // The next free slot. Entries that are skipped leave no gap, because slots are filled by this
  // and not by the key's number.
  int next = 0;
  for (int i = 0; i < kQuickFiles; ++i) {
    char key[16], value[262];
    std::snprintf(key, sizeof key, "QuickFile%d", i);
    GetPrivateProfileString("WaveEditor", key, "X", value, sizeof value, LV_PROFILE);
    // X is what a missing key yields, so unused entries fall out here together with empty ones.
    if (!value[0] || value[0] == 'X') continue;
    // Paths are kept upper-cased, as the wave table keeps them.
    const std::string path = Upper(value);
    char native[KV_NAME_SIZE];
    std::snprintf(native, sizeof native, "%s", path.c_str());
    // The path is tried as written and then upper-cased, because the file system may tell the two
    // apart; the form that exists is kept.
    if (FileExists(value) || FileExists(path)) e.quick[next++] = FileExists(value) ? value : path;
  }
  InsertQuickFileItems();
}

void WriteQuickFiles() {
  EditorState& e = Ed();
  for (int i = 0; i < kQuickFiles; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "QuickFile%d", i);
    if (!FileExists(e.quick[i])) e.quick[i].clear();
    // Empty slots are written as well, so that an old name does not stay behind in the profile.
    WritePrivateProfileString("WaveEditor", key, e.quick[i].c_str(), LV_PROFILE);
  }
}

void AddQuickFile(const char* path) {
  EditorState& e = Ed();
  if (!path || !*path) return;
  char untitled[64];
  GetString(320, untitled, sizeof untitled);
  // The title of an unnamed wave is no file and has no place in the list.
  if (Upper(path) == Upper(untitled)) return;
  for (const std::string& q : e.quick)
    if (Upper(q) == Upper(path)) return;
  // Runs from the end so that no name is overwritten before it has moved; the oldest falls out.
  for (int i = kQuickFiles - 1; i > 0; --i) e.quick[i] = e.quick[i - 1];
  e.quick[0] = path;
  InsertQuickFileItems();
}

// Takes out the entries now in the menu and puts in the current ones, so it may be called after
// any change of the list. Without a menu, or without its Exit item, nothing happens.
void InsertQuickFileItems() {
  EditorState& e = Ed();
  if (!e.menu) return;
  HMENU popup = nullptr;
  int exitPos = 0;
  if (!FindMenuItem(e.menu, ID_EXIT, &popup, &exitPos)) return;
  // The entries and their separator (140) stand right before Exit, in order.
  int next = exitPos - (e.quickSeparator ? 1 : 0);
  bool any = false;
  for (int i = 0; i < kQuickFiles; ++i) {
    // quickInMenu tells which slots have a menu item, since the names may have changed since it
    // was added.
    if (e.quickInMenu[i]) {
      DeleteMenu(popup, ID_QUICKFILE + i, MF_BYCOMMAND);
      --next;
      e.quickInMenu[i] = false;
    }
  }
  for (int i = 0; i < kQuickFiles; ++i) {
    if (e.quick[i].empty()) continue;
    any = true;
    InsertMenu(popup, (UINT)next++, MF_BYPOSITION | MF_STRING, ID_QUICKFILE + i, e.quick[i].c_str());
    e.quickInMenu[i] = true;
  }
  if (any && !e.quickSeparator) {
    // After the insertions next points just behind the last entry, which is Exit's position, so
    // the separator lands between the two.
    InsertMenu(popup, (UINT)next, MF_BYPOSITION | MF_SEPARATOR, ID_QUICKSEP, nullptr);
    e.quickSeparator = true;
  } else if (!any && e.quickSeparator) {
    // With no entries left, next is the position of the separator itself.
    DeleteMenu(popup, (UINT)next, MF_BYPOSITION);
    e.quickSeparator = false;
  }
  if (e.frame) DrawMenuBar(e.frame);
}

void DoQuickFileCommand(UINT id) {
  EditorState& e = Ed();
  if (id < ID_QUICKFILE || id > ID_QUICKFILE + 3) return;
  // A copy, because the slot may be cleared or shifted before the function is done.
  const std::string path = e.quick[id - ID_QUICKFILE];
  if (path.empty()) return;
  char name[KV_NAME_SIZE];
  std::snprintf(name, sizeof name, "%s", path.c_str());
  const int open = obj_MatchName(OBJ_KIND_WAVE, name);
  // A wave that is already open in a window is brought to the front instead of being loaded again.
  if (open >= 0 && obj_GetWave(0, open)->owner) {
    ActivateWindow(KvFieldToHandle(obj_GetWave(0, open)->owner), -1, true);
    return;
  }
  char ext[KV_NAME_SIZE];
  GetFilenameExt(ext, path.c_str());
  if (Upper(ext) == "WAC") return;
  if (!FileExists(path)) {
    // A vanished file leaves the list.
    e.quick[id - ID_QUICKFILE].clear();
    // Swaps move the emptied slot to the end and keep the order of the others: A, empty, C, D
    // becomes A, C, D, empty.
    for (int i = (int)(id - ID_QUICKFILE); i + 1 < kQuickFiles; ++i) std::swap(e.quick[i], e.quick[i + 1]);
    InsertQuickFileItems();
    return;
  }
  obj_LoadWave(e.frame, path.c_str());
  SyncWaveWindows(SW_SHOWNORMAL);
}

// ---------------------------------------------------------------------------
// Check marks.

void SetViewCheckMarks() {
  // Sets the marks from the stored options each time, so callers need only change the option and
  // call this.
  EditorState& e = Ed();
  HMENU m = e.menu;
  if (!m) return;
  auto check = [m](UINT id, bool on) { CheckMenuItem(m, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
  for (UINT id = 320; id <= 323; ++id) {
    check(id, (int)id == e.drawMode);
    // The bar's buttons mirror the menu: state 2 for the chosen one, 1 for the rest. The handle is
    // tested because the bar may be switched off.
    if (e.bars[1]) SendDlgItemMessage(e.bars[1], (int)id, WM_COMMAND, BTN_STATE, (int)id == e.drawMode ? 2 : 1);
  }
  check(325, e.zeroCrossing == 325);
  check(326, e.zeroCrossing == 326);
  for (UINT id = 330; id <= 332; ++id) check(id, e.ampZoom == (1 << (id - 330)));
  check(327, false);
  if (e.ampView) check((UINT)e.ampView, true);
  for (UINT id = 340; id <= 343; ++id) check(id, (int)id == e.timeFormat);
  for (int i = 0; i < 3; ++i) check(370 + (UINT)i, e.shown[i]);
  check(373, e.ruler);
  for (UINT id = 761; id <= 764; ++id) {
    check(id, (int)id == e.snap);
    if (e.bars[1]) SendDlgItemMessage(e.bars[1], (int)id, WM_COMMAND, BTN_STATE, (int)id == e.snap ? 2 : 1);
  }
}

// ---------------------------------------------------------------------------
// Dialog arithmetic.

bool PassesFilter(const bool f[8], int channels, int bits, int rate) {
  // The flags are 8 bit, 16 bit, mono, stereo, 11025, 22050, 44100 and any other rate. A 16-bit
  // stereo wave at 48000 needs flags 1, 3 and 7. Other widths and channel counts are not held
  // back.
  if (channels == 1 && !f[2]) return false;
  if (channels == 2 && !f[3]) return false;
  if (bits == 8 && !f[0]) return false;
  if (bits == 16 && !f[1]) return false;
  switch (rate) {
    case 11025: return f[4];
    case 22050: return f[5];
    case 44100: return f[6];
    default: return f[7];
  }
}

// Turns a check box id into a flag index (660 to 663 give 0 to 3, 665 to 668 give 4 to 7) and
// flips the flag. Each group keeps at least one flag set, since a group with none would filter out
// its waves altogether.
void ToggleFilter(bool f[8], int id) {
  const int i = id == 668 ? 7 : id >= 665 ? id - 661 : id - 660;
  if (i < 0 || i > 7) return;
  f[i] = !f[i];
  if (i < 2 && !f[0] && !f[1]) f[1 - i] = true;
  // 5 - i swaps 2 and 3, just as 1 - i swaps 0 and 1 above: switching off the last one switches on
  // its partner.
  if (i >= 2 && i < 4 && !f[2] && !f[3]) f[5 - i] = true;
  if (i >= 4 && !f[4] && !f[5] && !f[6] && !f[7]) {
    // 22050 after 11025, 44100 after 22050, 11025 after 44100 and after Other.
    static const int next[4] = {5, 6, 4, 4};
    f[next[i - 4]] = true;
  }
}

// Forces the values into ranges the time display can work with: tempo and beats stay above zero,
// and at 400 a beat still lasts 150 ms.
void ClampTiming(int* frames, int* beats, int* tempo, int* tics) {
  *frames = std::clamp(*frames, 10, 99);
  *beats = std::clamp(*beats, 1, 64);
  *tempo = std::clamp(*tempo, 10, 400);
  *tics = std::clamp(*tics, 1, 99);
}

// Takes the markers as one per beat and turns their mean distance into beats per minute. Markers
// at 0, 44100 and 88200 in 44100 Hz stereo have a mean of 44100, so 44100 * 2 * 60 / 44100 = 120.
// A result of 0 means no tempo could be found.
long AverageTempo(const int32_t* positions, int count, int rate, int channels) {
  if (count < 2) return 0;
  long long sum = 0;
  for (int i = 1; i < count; ++i) sum += (long long)positions[i] - positions[i - 1];
  const long long mean = sum / (count - 1);
  if (mean == 0) return 0;
  return (long)((long long)rate * channels * 60 / mean);
}

// ---------------------------------------------------------------------------
// Dialogs.

INT_PTR CALLBACK FileKindDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    // The radio buttons' ids double as the dialog's result, with the wave chosen at first.
    case WM_INITDIALOG: CheckRadioButton(dlg, 1002, 1003, 1002); return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 1002:
        case 1003: CheckRadioButton(dlg, 1002, 1003, LOWORD(wParam)); return TRUE;
        case IDOK: EndDialog(dlg, IsDlgButtonChecked(dlg, 1002) ? 1002 : 1003); return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// Only shows the clipboard and returns the id of the button pressed; DoClipboardCommand does the
// work afterwards.
INT_PTR CALLBACK ClipboardDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      WaveObject record;
      std::memset(&record, 0, sizeof record);
      obj_GetClipboard(GetParent(dlg), 0, &record, 0);
      char text[KV_NAME_SIZE + 16];
      if (record.clipboardValid) {
        SetDlgItemText(dlg, 712, record.displayName);
        // SetDlgItemText copies its string, so the one buffer can serve each field in turn.
        SetDlgItemText(dlg, 700, GetString(record.format.channels == 1 ? 1540 : 1541, text, 33));
        std::snprintf(text, sizeof text, "%ld", (long)record.format.samplesPerSec);
        SetDlgItemText(dlg, 701, text);
        SetDlgItemText(dlg, 702, GetString(record.format.bitsPerSample <= 8 ? 1542 : 1543, text, 33));
        std::snprintf(text, sizeof text, "%ld", (long)record.format.dataLength);
        SetDlgItemText(dlg, 713, text);
      } else {
        // A clipboard without valid data may still have a name. Without one a stock text stands
        // in, the format fields get a common text and the emptying button is disabled.
        SetDlgItemText(dlg, 712, record.displayName[0] ? record.displayName : GetString(1538, text, sizeof text));
        GetString(1539, text, sizeof text);
        for (int id : {700, 701, 702, 713}) SetDlgItemText(dlg, id, text);
        EnableWindow(GetDlgItem(dlg, 770), FALSE);
        if (!record.displayName[0]) SetDlgItemText(dlg, 771, GetString(1681, text, sizeof text));
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == 770 || LOWORD(wParam) == 771 || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

INT_PTR CALLBACK CustomDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      // Matches the 32 bytes the text is read into on OK, leaving one for the terminator.
      SendDlgItemMessage(dlg, 651, EM_LIMITTEXT, 31, 0);
      const int index = WaveOfWindow(ActiveChild());
      if (WaveObject* w = index >= 0 ? obj_GetWave(0, index) : nullptr) {
        char text[KV_ALIAS_SIZE + 1];
        // The precision stops the read at the field's size, as the alias may fill it without a
        // terminator.
        std::snprintf(text, sizeof text, "%.*s", (int)KV_ALIAS_SIZE, w->alias);
        SetDlgItemText(dlg, 651, text);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        HWND active = ActiveChild();
        const int index = WaveOfWindow(active);
        if (WaveObject* w = index >= 0 ? obj_GetWave(0, index) : nullptr) {
          char text[32];
          GetDlgItemText(dlg, 651, text, sizeof text);
          // Clears the entire field, so that no bytes of a longer alias remain behind the new one.
          std::memset(w->alias, 0, sizeof w->alias);
          std::snprintf(w->alias, std::min(sizeof w->alias, sizeof text), "%s", text);
          w->modified = 1;
          PostMessage(active, WM_COMMAND, CMD_CAPTION, 0);
        }
      }
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

INT_PTR CALLBACK TimingDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  EditorState& e = Ed();
  // Looked up at each use, so that no pointer to a wave is kept between messages.
  auto activeWave = []() -> WaveObject* {
    const int index = WaveOfWindow(ActiveChild());
    return index >= 0 ? obj_GetWave(0, index) : nullptr;
  };
  switch (message) {
    case WM_INITDIALOG: {
      char text[16];
      const int values[4] = {e.smpteFrames, e.beats, e.tempo, e.tics};
      const int ids[4] = {781, 783, 785, 787};
      for (int i = 0; i < 4; ++i) {
        std::snprintf(text, sizeof text, "%d", values[i]);
        SetDlgItemText(dlg, ids[i], text);
      }
      WaveObject* w = activeWave();
      // The tempo can be taken from the markers only when there are more than four.
      EnableWindow(GetDlgItem(dlg, 788), w && w->markers.count > 4);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case 788:
          if (WaveObject* w = activeWave()) {
            // The count is capped at the array's size before it bounds the loop in AverageTempo.
            const long tempo = AverageTempo(w->markers.position, std::min<int>(w->markers.count, KV_MAX_MARKERS),
                                            (int)w->format.samplesPerSec, w->format.channels);
            if (tempo) {
              char text[24];
              std::snprintf(text, sizeof text, "%ld", tempo);
              // Goes into the edit field alone; the stored tempo changes only with OK, so Cancel
              // still discards it.
              SetDlgItemText(dlg, 785, text);
            }
          }
          return TRUE;
        case IDOK: {
          char text[32];
          int v[4];
          const int ids[4] = {781, 783, 785, 787};
          for (int i = 0; i < 4; ++i) {
            GetDlgItemText(dlg, ids[i], text, sizeof text);
            v[i] = Asci2Int(text);
          }
          // Clamped before storing, so a field with unusable text ends up inside its range as
          // well.
          ClampTiming(&v[0], &v[1], &v[2], &v[3]);
          e.smpteFrames = v[0];
          e.beats = v[1];
          e.tempo = v[2];
          e.tics = v[3];
          // The times in the bottom bar depend on these values and must be drawn anew.
          if (e.bars[2]) InvalidateRect(e.bars[2], nullptr, TRUE);
          EndDialog(dlg, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

namespace {

// In the order of the filter flags, so that position i belongs to filters[i]; there is no box with
// id 664.
const int kFilterIds[8] = {660, 661, 662, 663, 665, 666, 667, 668};
std::vector<int> g_chooserMap;  // list position -> window-list index

// Rebuilds check boxes, list and map together. It runs when the dialog opens and again after each
// filter click, because ToggleFilter may have set a second flag.
void FillChooser(HWND dlg) {
  EditorState& e = Ed();
  for (int i = 0; i < 8; ++i) CheckDlgButton(dlg, kFilterIds[i], e.filters[i] ? BST_CHECKED : BST_UNCHECKED);
  SendDlgItemMessage(dlg, 281, LB_RESETCONTENT, 0, 0);
  g_chooserMap.clear();
  HWND active = ActiveChild();
  int selected = 0;
  char kindText[16], entry[KV_NAME_SIZE + 64], name[KV_NAME_SIZE];
  // Two passes over the same windows put the compositions ahead of the waves.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < (int)e.windows.size(); ++i) {
      HWND w = e.windows[(size_t)i];
      if (pass == 0 && IsComposerWindow(w)) {
        GetString(1635, kindText, 11);
        std::snprintf(name, sizeof name, "%s", CompositionName(w).c_str());
      } else if (pass == 1 && IsWaveWindow(w)) {
        const int index = WaveOfWindow(w);
        WaveObject* o = index >= 0 ? obj_GetWave(0, index) : nullptr;
        // Filters apply only to windows that hold a wave; empty wave windows and compositions are
        // listed regardless.
        if (o && !PassesFilter(e.filters, o->format.channels, o->format.bitsPerSample, (int)o->format.samplesPerSec))
          continue;
        GetString(1633, kindText, 11);
        if (o)
          std::snprintf(name, sizeof name, "%s", o->displayName);
        else
          GetString(320, name, sizeof name);
      } else {
        continue;
      }
      std::snprintf(entry, sizeof entry, "%s %d:%s", kindText, WindowNumber(w), name);
      SendDlgItemMessage(dlg, 281, LB_ADDSTRING, 0, (LPARAM)entry);
      // Selects the active window. If a filter hides it, the first entry stays selected.
      if (w == active) selected = (int)g_chooserMap.size();
      // One map entry for each string added; choosing a window relies on the list box keeping them
      // in this order.
      g_chooserMap.push_back(i);
    }
  }
  if (!g_chooserMap.empty()) SendDlgItemMessage(dlg, 281, LB_SETCURSEL, (WPARAM)selected, 0);
}

}  // namespace

INT_PTR CALLBACK WindowSelectDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: FillChooser(dlg); return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if ((id >= 660 && id <= 663) || (id >= 665 && id <= 668)) {
        ToggleFilter(Ed().filters, id);
        FillChooser(dlg);
        return TRUE;
      }
      if (id == IDOK || (id == 281 && HIWORD(wParam) == LBN_DBLCLK)) {
        const int pos = (int)SendDlgItemMessage(dlg, 281, LB_GETCURSEL, 0, 0);
        // An empty list or no selection gives a negative position, so OK then only closes the
        // dialog.
        if (pos >= 0 && pos < (int)g_chooserMap.size()) ActivateWindow(nullptr, g_chooserMap[(size_t)pos], true);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

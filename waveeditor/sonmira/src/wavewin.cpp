// The wave window: its record, panes, layout, view model, title, the binding
// to a wave object and the questions before it closes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kelvane/kelvane.h"
#include "lorvane/lorvane.h"
#include "sonmira/bars.h"
#include "sonmira/composer.h"
#include "sonmira/controls.h"
#include "sonmira/edit.h"
#include "sonmira/effects.h"
#include "sonmira/format.h"
#include "sonmira/navigate.h"
#include "sonmira/sonmira.h"
#include "sonmira/wave.h"

namespace {

// Each wave window keeps its state in a movable global block hung on the window as a property, and
// code reaches it through WaveLock, which also looks the wave up afresh. Creation sets the record
// and its panes up, attaching binds a wave through the wave's owner field, and RefreshWaveWindow
// derives scale, view and strip values from the record. On destruction the wave is let go while
// the property still exists, and then the block is freed.
const char kWaveProp[] = "SWVDTPRP";

long Channels(const WaveObject* w) { return w ? std::max(1, (int)w->format.channels) : 1; }

// If the allocation fails no property is set, and WM_CREATE takes its absence as the sign to
// refuse the window. A selection start and end of -1 mean that nothing is selected.
void CreateWavePanes(HWND hwnd, int number) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(WaveWindowData));
  if (!block) return;
  auto* data = (WaveWindowData*)GlobalLock(block);
  data->number = number;
  data->selStart = data->selEnd = -1;
  data->scale = 1;
  HINSTANCE instance = Ed().instance;
  const char* const classes[] = {"SMPEDSIGNAL", "SMPEDPASTE", "SMPEDGUAGE"};
  HWND* panes[] = {&data->signal, &data->paste, &data->gauge};
  GlobalUnlock(block);
  // The property goes on first: the panes' WM_SIZE looks for the record.
  SetProp(hwnd, kWaveProp, block);
  HWND made[4] = {};
  for (int i = 0; i < 3; ++i) {
    made[i] = CreateWindow(classes[i], "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, hwnd, nullptr, instance, nullptr);
    ShowWindow(made[i], SW_SHOW);
  }
  made[3] = CreateWindow("SGNLSCROLL", "", WS_CHILD, 0, 0, 0, 0, hwnd, nullptr, instance, nullptr);
  ShowWindow(made[3], SW_SHOW);
  SendMessage(made[3], WM_COMMAND, STRIP_RESET, 0);
  const StripState defaults;
  const UINT colourCodes[5] = {510, 511, 520, 530, 531};
  for (int i = 0; i < 5; ++i) SendMessage(made[3], WM_COMMAND, colourCodes[i], (LPARAM)defaults.colours[i]);
  WaveLock lock(hwnd, false);
  if (lock) {
    for (int i = 0; i < 3; ++i) *panes[i] = made[i];
    lock->strip = made[3];
  }
}

// Both forms end the signal pane at h - 59, 14 pixels above the gauge: 38 + (h - 97) with the
// ruler, 12 + (h - 71) without it. Sizes are clamped at 0 where a small window would make them
// negative.
void Layout(HWND hwnd, WaveWindowData* data, int w, int h) {
  int y, height;
  if (Ed().ruler) {
    MoveWindow(data->paste, 10, 8, std::max(0, w - 20), 24, TRUE);
    y = 38;
    height = h - 97;
  } else {
    MoveWindow(data->paste, 0, 0, 0, 0, TRUE);
    y = 12;
    height = h - 71;
  }
  MoveWindow(data->signal, 20, y, std::max(0, w - 40), std::max(0, height), TRUE);
  MoveWindow(data->gauge, 8, h - 45, std::max(0, w - 16), 5, TRUE);
  MoveWindow(data->strip, 8, h - 41, std::max(0, w - 16), 33, TRUE);
  // About the same span stays in view: the scale follows the width.
  int scale = 0;
  // A window of 800 at scale 10 that shrinks to 400 gets 800 * 10 / 400 = 20. Before the first
  // layout clientWidth is 0, so scale stays 0 and RefreshWaveWindow picks one itself. The old
  // width must be read before the next line replaces it.
  if (data->clientWidth > 0 && w > 0) scale = std::max(1, (int)((long)data->clientWidth * data->scale / w));
  data->clientWidth = w;
  data->clientHeight = h;
  RefreshWaveWindow(hwnd, data, scale, true, false);
}

void SendStrip(HWND strip, UINT code, LPARAM value) { SendMessage(strip, WM_COMMAND, code, value); }

// Reduces the whole wave to one peak per channel for each strip column, scaled to the strip's
// height. With no data or no room the strip gets an empty STRIP_DATA, though a rebuild request is
// still passed on to ReadPeaks.
void Overview(WaveWindowData* data, int stripWidth, int stripHeight, bool rebuild) {
  const WaveObject* w = data->wave;
  const long length = w ? (long)w->format.dataLength : 0;
  const int columns = stripWidth - 12;
  if (length <= 0 || columns <= 0) {
    if (rebuild && w) ReadPeaks(data, 1, length, 0, nullptr, true);
    SendStrip(data->strip, STRIP_DATA, 0);
    return;
  }
  const long channels = Channels(w);
  const long frames = length / channels;
  // Rounded up so that the whole wave fits the columns: 44101 frames over 588 columns give a step
  // of 76, where 75 would leave a frame over. A wave shorter than the strip uses step 1.
  const int step = (int)std::max(1L, (frames + columns - 1) / columns);
  std::vector<int16_t> peaks((size_t)columns * channels);
  int got = ReadPeaks(data, step, 0, columns, peaks.data(), rebuild);
  // With drawing off the full column count is sent whatever ReadPeaks returned; entries it did not
  // fill are still zero from the vector.
  if (Ed().drawMode == kDrawOff) got = columns;
  got = std::max(0, std::min(got, columns));
  // At least one byte is asked for, since a movable block of size 0 could not be locked when no
  // column came back.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)std::max(1L, (long)got * channels));
  if (!block) return;
  auto* p = (signed char*)GlobalLock(block);
  const long max = std::max(1, (int)w->format.maxSample);
  // A strip 33 high has a half height of 16, so a sample at maxSample becomes 16 and one at half
  // of it about 8. The half height has to stay within 127 to fit a signed char.
  for (long i = 0; i < (long)got * channels; ++i) p[i] = (signed char)((stripHeight / 2) * (long)peaks[i] / max);
  GlobalUnlock(block);
  // The high word carries the number of columns, not of bytes. The block is not freed here after
  // the send.
  SendMessage(data->strip, WM_COMMAND, MAKEWPARAM(STRIP_DATA, got), (LPARAM)block);
}

// Asks before a changed wave goes; TRUE when the window may let it go.
BOOL AskToLetGo(HWND hwnd, WaveObject* w) {
  // Any state but 1 lets the wave go without a question. Otherwise Cancel keeps it, No gives up
  // the changes, and Yes lets it go only if the save returns 0.
  if (obj_GetState(0, w) != 1) return TRUE;
  const int answer = SpfMsgBox(hwnd, 1296, w->displayName, 1264, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return FALSE;
  if (answer == IDYES && obj_SaveWave(hwnd, 2, (long)KvHandleToField(hwnd), 0) != 0) return FALSE;
  return TRUE;
}

// Clears the owner under the lock, but empties the wave by its id after the lock has ended.
// Closing calls this once from CloseQuestion and again from WM_DESTROY; when the lock finds no
// wave, id stays -1 and nothing is emptied twice.
void ReleaseWave(HWND hwnd) {
  int32_t id = -1;
  {
    WaveLock data(hwnd, false);
    if (!data) return;
    data->hadObject = 0;
    if (data->wave) DropUndo(hwnd, data.get());
    if (data->wave) {
      data->wave->owner = 0;
      id = data->wave->id;
    }
    data->wave = nullptr;
  }
  if (id >= 0) obj_EmptyWave(1, id);
}

// The low word of lParam says how to look the wave up and the high word is the key. The id is kept
// because pointers into the wave table can go stale. If the user refuses to let the present wave
// go, the function returns before anything has changed.
void AttachWave(HWND hwnd, LPARAM lParam) {
  WaveObject* w = obj_GetWave(LOWORD(lParam), HIWORD(lParam));
  if (!w) return;
  const int32_t id = w->id;
  {
    WaveLock data(hwnd, false);
    if (!data) return;
    if (data->wave && data->wave != w) {
      if (!AskToLetGo(hwnd, data->wave)) return;
    }
  }
  {
    // A new lock looks the old wave up again after the question, which may have saved it.
    // Attaching the wave that is already bound skips this block.
    WaveLock data(hwnd, false);
    if (data->wave && data->wave->id != id) {
      data.get()->wave->owner = 0;
      const int32_t old = data->wave->id;
      data->wave = nullptr;
      obj_EmptyWave(1, old);
    }
  }
  w = obj_GetWave(1, id);  // the table may have moved
  if (!w) return;
  // The owner must be set before the next lock: WaveLock finds the wave by this window handle and,
  // with require set, comes back empty without one.
  w->owner = KvHandleToField(hwnd);
  WaveLock data(hwnd, true);
  if (!data) return;
  data->hadObject = 1;
  data->selStart = data->selEnd = -1;
  data->viewStart = 0;
  AddQuickFile(w->displayName);
  RefreshWaveWindow(hwnd, data.get(), 0, true, true);
}

// The lock's scope ends before SplitWave is called. A window without a wave gives false with no
// message.
bool IsStereo(HWND hwnd) {
  {
    WaveLock data(hwnd, true);
    if (!data) return false;
    if (data->wave->format.channels >= 2) return true;
  }
  SplitWave(hwnd, nullptr);  // says that a stereo wave is needed
  return false;
}

// The first lock only checks that there is a wave and is released before the save. After a
// successful save a fresh lock drops the undo data and renews the title, as the name may be new; a
// failed save leaves both as they were.
void SaveWaveCommand(HWND hwnd, bool askName) {
  {
    WaveLock data(hwnd, true);
    if (!data) return;
  }
  if (obj_SaveWave(hwnd, 2, (long)KvHandleToField(hwnd), askName ? 1 : 0) == 0) {
    WaveLock data(hwnd, true);
    if (data) DropUndo(hwnd, data.get());
    if (data) TitleWave(hwnd, data.get());
  }
}

}  // namespace

// Looks the wave up on every lock, so data_->wave is current even if the wave table moved since
// the last one. With require set, a window without a wave gives an empty lock, so callers must
// test it before use.
WaveLock::WaveLock(HWND hwnd, bool require) {
  memory_ = hwnd ? (HGLOBAL)GetProp(hwnd, kWaveProp) : nullptr;
  data_ = memory_ ? (WaveWindowData*)GlobalLock(memory_) : nullptr;
  if (!data_) return;
  data_->wave = obj_GetWave(2, (long)KvHandleToField(hwnd));
  if (require && !data_->wave) {
    GlobalUnlock(memory_);
    data_ = nullptr;
  }
}

// The constructor sets data_ to null when it has already unlocked the block, so each successful
// GlobalLock is matched by one unlock.
WaveLock::~WaveLock() {
  if (data_) GlobalUnlock(memory_);
}

void TitleWave(HWND hwnd, const WaveWindowData* data) {
  char wave[32], title[KV_NAME_SIZE + KV_ALIAS_SIZE + 48];
  GetString(1633, wave, sizeof wave);
  const WaveObject* w = data->wave;
  if (!w) {
    std::snprintf(title, sizeof title, "%s %d:", wave, data->number);
  } else {
    char custom[KV_ALIAS_SIZE + 1] = {};
    // The alias is copied as a fixed-size field and ended by hand at KV_ALIAS_CHARS, so it need
    // not carry its own terminator.
    std::memcpy(custom, w->alias, KV_ALIAS_SIZE);
    custom[KV_ALIAS_CHARS] = '\0';
    if (custom[0])
      std::snprintf(title, sizeof title, "%s %d:%s [%s]", wave, data->number, w->displayName, custom);
    else
      std::snprintf(title, sizeof title, "%s %d:%s", wave, data->number, w->displayName);
  }
  SetWindowText(hwnd, title);
  if (Ed().frame) RebuildWindowMenu();
}

// A scale of 0 asks for a default; overview sends the peaks again, and rebuild also has ReadPeaks
// rebuild. Length, view start, selection and markers count samples over all channels, while
// data->scale is frames per column. Without a wave only the title is renewed.
void RefreshWaveWindow(HWND hwnd, WaveWindowData* data, int scale, bool overview, bool rebuild) {
  TitleWave(hwnd, data);
  const WaveObject* w = data->wave;
  if (!w) return;
  const long length = (long)w->format.dataLength;
  const long channels = Channels(w);
  const long c = data->signalWidth < 32 ? 256 : data->signalWidth;
  long current = 0;
  if (length > 0) {
    // The last choice shows about a quarter of the wave: 176400 mono samples over 441 columns give
    // 176400 / 4 / 441 = 100 frames a column.
    long s = scale > 0 ? scale : Ed().initialScale ? Ed().initialScale : length / channels / 4 / c;
    s = std::max(1L, s);
    // Keeps a mono wave from shrinking below half the pane: 10000 samples at scale 100 over 400
    // columns would fill 100, so the scale becomes 10000 / 200 = 50.
    if (length / s < c / 2) s = std::max(1L, length / (c / 2));
    data->scale = (int)std::min<long>(s, INT32_MAX);
    // A view that starts past the end, as after a cut, moves back by one pane width: length 10000,
    // mono, scale 5 and 400 columns give 8000.
    if (data->viewStart >= length) {
      const long start = length - channels * data->scale * c;
      data->viewStart = (int32_t)std::max(0L, start);
    }
    const long per = channels * data->scale;
    // Rounded up so that a part column at the end counts: 1001 samples at 100 per column make 11.
    data->columns = (int32_t)((length + per - 1) / per);
    current = (data->viewStart + per - 1) / per;
  } else {
    data->scale = 1;
    data->viewStart = 0;
    data->columns = 0;
  }
  // The displays are shared by the windows, so only the active child may write to them.
  if (hwnd == ActiveChild()) RefreshWaveDisplays(data);
  if (!IsIconic(hwnd) && data->strip) {
    RECT rc;
    GetClientRect(data->strip, &rc);
    const long visibleEnd = length > 0 ? current + rc.right : 0;
    if (overview || rebuild) Overview(data, rc.right, rc.bottom, rebuild);
    SendStrip(data->strip, STRIP_LENGTH, data->columns);
    SendStrip(data->strip, STRIP_FIRST, current);
    SendStrip(data->strip, STRIP_END, visibleEnd);
    // An empty wave has had its scale set to 1 above, so this divisor is not zero.
    const long per = channels * data->scale;
    // Equal ends are a position without extent, and the strip is then sent 0 for both, as for no
    // selection.
    const bool selected = data->selStart >= 0 && data->selStart != data->selEnd;
    SendStrip(data->strip, STRIP_SEL_START, selected ? (data->selStart + per - 1) / per : 0);
    SendStrip(data->strip, STRIP_SEL_END, selected ? (data->selEnd + per - 1) / per : 0);
    SendStrip(data->strip, STRIP_REMOVE_MARK, -1);
    for (int m = 0; m < std::min<int>(w->markers.count, KV_MAX_MARKERS); ++m)
      SendStrip(data->strip, STRIP_ADD_MARK, (w->markers.position[m] + per - 1) / per);
    SendStrip(data->strip, STRIP_REPAINT, 0);
  }
  if (data->signal) InvalidateRect(data->signal, nullptr, TRUE);
  InvalidateRect(hwnd, nullptr, TRUE);
  if (data->gauge) InvalidateRect(data->gauge, nullptr, FALSE);
}

// On TRUE the wave has already been released, so the caller should go on to close the window. The
// lock ends before the question is shown.
BOOL CloseQuestion(HWND hwnd) {
  WaveObject* w;
  {
    WaveLock data(hwnd, false);
    if (!data) return TRUE;
    w = data->wave;
  }
  if (w && !AskToLetGo(hwnd, w)) return FALSE;
  ReleaseWave(hwnd);
  return TRUE;
}

void ClearSelection(HWND hwnd, WaveWindowData* data) {
  (void)hwnd;
  data->selStart = data->selEnd = -1;
  if (data->signal) InvalidateRect(data->signal, nullptr, FALSE);
  ShowWaveSelection(nullptr, data);
  if (data->strip) {
    SendStrip(data->strip, STRIP_SEL_START, 0);
    SendStrip(data->strip, STRIP_SEL_END, 0);
  }
}

LRESULT CALLBACK WaveWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      auto* cs = (CREATESTRUCT*)lParam;
      auto* mcs = (MDICREATESTRUCT*)cs->lpCreateParams;
      CreateWavePanes(hwnd, mcs ? (int)mcs->lParam : 0);
      // Returning -1 makes the window's creation fail, so no window lives on without its record.
      if (!GetProp(hwnd, kWaveProp)) return -1;
      AddWindow(hwnd);
      WaveLock data(hwnd, false);
      TitleWave(hwnd, data.get());
      return 0;
    }
    // The order matters: the peak cache and ReleaseWave need the record, so the property is
    // removed and the block freed after them. The menu is rebuilt once RemoveWindow has taken the
    // window off the list.
    case WM_DESTROY: {
      {
        WaveLock data(hwnd, false);
        if (data) FreePeakCache(data.get());
      }
      RemoveWindow(hwnd);
      ReleaseWave(hwnd);
      if (HGLOBAL block = (HGLOBAL)RemoveProp(hwnd, kWaveProp)) GlobalFree(block);
      if (Ed().frame) RebuildWindowMenu();
      break;
    }
    case WM_SIZE:
      // Minimising is skipped so that clientWidth keeps the last real width and the scale survives
      // the restore.
      if (wParam != SIZE_MINIMIZED) {
        WaveLock data(hwnd, false);
        if (data) Layout(hwnd, data.get(), LOWORD(lParam), HIWORD(lParam));
      }
      break;
    case WM_PAINT: PaintWaveFrame(hwnd); return 0;
    case WM_CLOSE: {
      if (!StopActiveTransport()) return 1;
      // A wave that a composition uses stays open: its window only minimises.
      const int index = WaveOfWindow(hwnd);
      if (index >= 0 && KeepWaveForCompositions(hwnd, obj_GetWave(0, index)->id)) return 0;
      if (!CloseQuestion(hwnd)) return 1;
      break;
    }
    case WM_SYSCOMMAND:
      // The notification comes as a WM_SYSCOMMAND and is compared whole, before the low four bits,
      // which Windows uses itself, are masked off below. While the transport runs the reload
      // changes nothing here.
      if (wParam == OBJ_NOTIFY_RELOADED) {
        WaveLock data(hwnd, true);
        if (data && data->wave->transport == 0) {
          ClearSelection(hwnd, data.get());
          RefreshWaveWindow(hwnd, data.get(), 0, true, true);
        }
        return 0;
      }
      if ((wParam & 0xFFF0) == SC_MINIMIZE) return 0;
      break;
    case WM_MDIACTIVATE:
      // lParam is the window being activated, so the message sent to the window losing activation
      // passes by. A window without a wave hands null to the displays.
      if ((HWND)lParam == hwnd) {
        SetActiveKind(1);
        WaveLock data(hwnd, false);
        RefreshWaveDisplays(data && data->wave ? data.get() : nullptr);
      }
      break;
    case WM_KEYDOWN:
      if (WaveKeyDown(hwnd, wParam)) return 0;
      break;
    case WM_KEYUP:
      if (WaveKeyUp(hwnd, wParam)) return 0;
      break;
    case WM_USER + 1: OnWavePosition(hwnd, (UINT)wParam, (long)lParam); return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case CMD_ATTACH: AttachWave(hwnd, lParam); return 0;
        case 350:
        case 351: ZoomWave(hwnd, LOWORD(wParam)); return 0;
        case 200:
        case 201:
        case 202:
        case 203:
        case 205:
        case 206:
        case 207:
        case 210: DoEditCommand(hwnd, LOWORD(wParam)); return 0;
        case 211: SelectAllWave(hwnd); return 0;
        case 214:
        case 216:
        case 218: DoFormatCommand(hwnd, LOWORD(wParam)); return 0;
        case 217: {
          char right[KV_NAME_SIZE] = {};
          // A mono wave is told so before any name is asked for.
          if (!StopActiveTransport() || !IsStereo(hwnd)) return 0;
          if (obj_MakeName(hwnd, OBJ_KIND_WAVE, right) == 0) SplitWave(hwnd, right);
          return 0;
        }
        case 360: DoMarkerCommand(Ed().frame); return 0;
        case 361:
        case 362: InsertRemoveMarker(hwnd, LOWORD(wParam)); return 0;
        case 110: SaveWaveCommand(hwnd, false); return 0;
        case 111: SaveWaveCommand(hwnd, true); return 0;
        case CMD_QUERY_CLOSE: return CloseQuestion(hwnd);
        // Lays out at the present size, which applies a changed ruler setting; as the width is the
        // same, the scale works out unchanged.
        case CMD_REFRESH: {
          WaveLock data(hwnd, false);
          RECT rc;
          GetClientRect(hwnd, &rc);
          if (data) Layout(hwnd, data.get(), rc.right, rc.bottom);
          return 0;
        }
        case CMD_CAPTION: {
          WaveLock data(hwnd, false);
          if (data) TitleWave(hwnd, data.get());
          return 0;
        }
        default:
          if (LOWORD(wParam) >= 400 && LOWORD(wParam) <= 444) {
            ApplyEffect(hwnd, LOWORD(wParam));
            return 0;
          }
          return DefMDIChildProc(hwnd, message, wParam, lParam);
      }
    default: break;
  }
  return DefMDIChildProc(hwnd, message, wParam, lParam);
}

/*
 * Gathers the interface's shared helpers, from dialog data exchange and edge drawing to paths,
 * menus, progress and drag scrolling. Resource modules live in one static state, where setting a
 * module swaps the application's resource handle and resetting puts the earlier one back. Event
 * icons are painted with Qt on first use, stored as bitmaps under their resource ids and turned
 * into icon handles on request. Drag scrolling tests the pointer against the view's border, tries
 * the scroll, and then scrolls for real after a delay that is remembered between calls.
 */
#include "interface/registry/MCUtilities.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "interface/controls/MCBitmap.h"
#include "interface/controls/MCDial.h"
#include "interface/controls/MCGdiObj.h"
#include "interface/controls/MCScrollView.h"
#include "interface/registry/MCPluginIds.h"
#include "kernwood/states/SCBase.h"
#include "platform/clipboard.h"
#include "platform/debug.h"
#include "platform/path.h"

// ---------------------------------------------------------------------------
// Data exchange.

namespace {

// Only a window with a permanent C++ object is returned, because the callers cast it to their own
// control class. Otherwise the result is null, the cast gives null too, and the exchange does
// nothing.
CWnd* Control(CDataExchange* pDX, int nIDC) {
  HWND hwnd = pDX->PrepareCtrl(nIDC);
  return hwnd ? CWnd::FromHandlePermanent(hwnd) : nullptr;
}

}  // namespace

// m_bSaveAndValidate picks the direction: set, the control's position goes into value; clear,
// value moves the control. Without the control, value stays as it was.
void DDX_SliderCtrl(CDataExchange* pDX, int nIDC, int& value) {
  HWND hwnd = pDX->PrepareCtrl(nIDC);
  if (!hwnd) return;
  if (pDX->m_bSaveAndValidate)
    value = (int)::SendMessage(hwnd, TBM_GETPOS, 0, 0);
  else
    ::SendMessage(hwnd, TBM_SETPOS, TRUE, value);
}

// Goes through the int version and writes back only when saving. The cast keeps the low eight
// bits, so the slider's range has to lie within 0 to 255.
void DDX_SliderCtrl(CDataExchange* pDX, int nIDC, BYTE& value) {
  int wide = value;
  DDX_SliderCtrl(pDX, nIDC, wide);
  if (pDX->m_bSaveAndValidate) value = (BYTE)wide;
}

// A list without a selection reports -1, which is stored as 255. Sent back to a list of at most
// 255 entries, 255 is past the end and clears the selection again.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, BYTE& index) {
  HWND hwnd = pDX->PrepareCtrl(nIDC);
  if (!hwnd) return;
  if (pDX->m_bSaveAndValidate)
    index = (BYTE)::SendMessage(hwnd, CB_GETCURSEL, 0, 0);
  else
    ::SendMessage(hwnd, CB_SETCURSEL, index, 0);
}

void DDX_MCDial(CDataExchange* pDX, int nIDC, double& value) {
  auto* dial = dynamic_cast<MCDial*>(Control(pDX, nIDC));
  if (!dial) return;
  if (pDX->m_bSaveAndValidate)
    value = dial->GetValue();
  else
    dial->SetValue(value);
}

void DDX_MCSlider(CDataExchange* pDX, int nIDC, double& value) {
  auto* slider = dynamic_cast<MCSlider*>(Control(pDX, nIDC));
  if (!slider) return;
  if (pDX->m_bSaveAndValidate)
    value = slider->GetValue();
  else
    slider->SetValue(value);
}

// ---------------------------------------------------------------------------
// The resource module.

namespace {

const DWORD kErrorInvalidName = 123;
const DWORD kErrorModNotFound = 126;
const DWORD kErrorAccessDenied = 5;

struct ResourceModule {
  std::string folder;
};

// The state of the Set and Reset pair: kept is the handle now installed and a key into modules,
// and saved is the handle that was current before the first Set.
struct ResourceState {
  std::string root;  // empty: the program's folder
  // The handle is the address of the ResourceModule itself, so each one lives on the heap, where
  // it stays put while the map changes.
  std::map<HINSTANCE, std::unique_ptr<ResourceModule>> modules;
  HINSTANCE kept = nullptr;
  HINSTANCE saved = nullptr;
  // The saved handle may itself be null, so a flag of its own tells whether there is one to put
  // back.
  bool haveSaved = false;
};

ResourceState& UtilityResources() {
  static ResourceState state;
  return state;
}

// Gives the absolute path with links resolved, or an empty string when it cannot be resolved, for
// instance because nothing exists there.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::string();
  return buffer;
}

// The folder the module name stands for, below the root; empty when the
// name is refused (error set to why).
std::string ModuleFolder(const char* name, DWORD& error) {
  // This code stands for all the refusals of the name itself; it is replaced once the name has
  // passed.
  error = kErrorInvalidName;
  if (!name || !*name) return std::string();
  std::string text = name;
  for (char& c : text) {
    if ((unsigned char)c < 0x20) return std::string();
    if (c == '\\') c = '/';
  }
  // Found by name only: no absolute path, no drive, no step up or aside.
  if (text[0] == '/' || text.find(':') != std::string::npos) return std::string();
  std::vector<std::string> parts;
  size_t start = 0;
  // The test is <= so that a trailing slash is noticed: "a/" yields "a" and then an empty part,
  // which is refused.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::string();
    parts.push_back(part);
    start = end + 1;
  }
  // The last part names the library: its ".DLL" (any case) is not part of the folder.
  std::string& last = parts.back();
  // "Panels.DLL" becomes "Panels". A name of just ".dll" has four characters and stays whole, as
  // cutting it would leave an empty part.
  if (last.size() > 4 && strcasecmp(last.c_str() + last.size() - 4, ".dll") == 0) last.resize(last.size() - 4);
  const std::string root = MCGetResourceRoot().str();
  std::string path = root;
  for (const std::string& part : parts) path += "/" + part;
  // Case differences are forgiven as everywhere else in the suite; links
  // are followed and the folder they reach must still be below the root.
  const std::string real = RealPath(PfResolvePath(path.c_str()));
  const std::string realRoot = RealPath(root);
  error = kErrorModNotFound;
  if (real.empty() || realRoot.empty()) return std::string();
  // The separator test stops a sibling that merely shares the prefix: with the root /app/res,
  // /app/res2/x has a 2 where the slash must be. The root itself is refused as well, having
  // nothing after the prefix.
  if (real.compare(0, realRoot.size(), realRoot) != 0 || real.size() <= realRoot.size() ||
      real[realRoot.size()] != '/') {
    error = kErrorAccessDenied;
    return std::string();
  }
  struct stat info;
  if (::stat(real.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::string();
  return real;
}

void FreeModule(HINSTANCE module) { UtilityResources().modules.erase(module); }

}  // namespace

CString MCGetResourceRoot() {
  const ResourceState& state = UtilityResources();
  return state.root.empty() ? PfProgramDir() : CString(state.root.c_str());
}

// Applies to modules set from now on; those already set keep the folder found for them. Null or
// empty text goes back to the program's folder.
void MCSetResourceRoot(LPCTSTR folder) { UtilityResources().root = folder ? folder : ""; }

CString MCGetResourceFolder(HINSTANCE module) {
  const ResourceState& state = UtilityResources();
  auto it = state.modules.find(module);
  return it == state.modules.end() ? CString() : CString(it->second->folder.c_str());
}

// On success returns the handle that was current before the first Set, not the new one. With H
// current, setting A and then B returns H both times, and a single reset puts H back. On failure
// nothing changes: a module set earlier stays in force, and the reason is in the last error.
HINSTANCE SetResourceModule(LPCTSTR name) {
  DWORD error = 0;
  const std::string folder = ModuleFolder(name, error);
  if (folder.empty()) {
    SetLastError(error);
    TRACE("SetResourceModule() -- LoadLibrary FAILED (%d)\n", (int)error);
    return nullptr;
  }
  ResourceState& state = UtilityResources();
  auto module = std::make_unique<ResourceModule>();
  module->folder = folder;
  // Read before the move below empties the pointer; the object itself does not move, so the
  // address remains good as the key.
  HINSTANCE handle = reinterpret_cast<HINSTANCE>(module.get());
  state.modules[handle] = std::move(module);
  // A second Set before its Reset: the first module goes, the handle saved
  // before it stays the one to put back.
  if (state.kept) {
    FreeModule(state.kept);
    state.kept = nullptr;
  } else {
    state.saved = AfxGetResourceHandle();
    state.haveSaved = true;
  }
  state.kept = handle;
  AfxSetResourceHandle(handle);
  return state.saved;
}

// One call undoes any number of sets, and a further call without a new set does nothing.
void ResetResourceModule() {
  ResourceState& state = UtilityResources();
  if (state.kept) {
    FreeModule(state.kept);
    state.kept = nullptr;
  }
  if (state.haveSaved) {
    AfxSetResourceHandle(state.saved);
    state.saved = nullptr;
    state.haveSaved = false;
  }
}

// ---------------------------------------------------------------------------
// Drawing.

namespace {

// The rectangle in device pixels, normalised; the DC saved and drawing in
// device pixels.
CRect BeginDraw(CDC* pDC, LPCRECT rect, int& saved) {
  CRect r(*rect);
  // Converted while the caller's mapping still holds; after the mode change below the result would
  // be different. An axis that runs the other way swaps the edges, which NormalizeRect puts right.
  pDC->LPtoDP(&r);
  r.NormalizeRect();
  // The caller must pass this number to RestoreDC, which brings back the mapping and also drops
  // any clipping set in between.
  saved = pDC->SaveDC();
  // Device units from here on: one unit a pixel, no origin moved.
  pDC->SetMapMode(MM_TEXT);
  pDC->SetWindowOrg(0, 0);
  pDC->SetViewportOrg(0, 0);
  return r;
}

// Draws the left and top edges with the first pen, then the right and bottom edges with the
// second, going on from the corner where the first ended. The former pen is selected again at the
// end so that neither of the two stays in use by the DC.
void FramePath(CDC* pDC, const CRect& r, CPen* first, CPen* second) {
  CPen* old = pDC->SelectObject(first);
  pDC->MoveTo(r.left, r.bottom);
  pDC->LineTo(r.left, r.top);
  pDC->LineTo(r.right, r.top);
  pDC->SelectObject(second);
  pDC->LineTo(r.right, r.bottom);
  pDC->LineTo(r.left, r.bottom);
  pDC->SelectObject(old);
}

}  // namespace

// Inverts a ring one pixel wide, so drawing the same rectangle a second time removes it. For 10 by
// 10 pixels the inner region is 8 by 8, and 36 pixels are left to invert.
void MCDrawFocusRect(CDC* pDC, LPCRECT rect) {
  if (!pDC || !rect) return;
  int saved = 0;
  const CRect r = BeginDraw(pDC, rect, saved);
  CRect inner(r);
  inner.DeflateRect(1, 1);
  CRgn outer, hole, frame;
  outer.CreateRectRgnIndirect(&r);
  hole.CreateRectRgnIndirect(&inner);
  frame.CreateRectRgn(0, 0, 0, 0);
  frame.CombineRgn(&outer, &hole, RGN_XOR);
  // A clip region is taken in device units, which is why the rectangle was converted first. It
  // confines the fill below to the ring.
  pDC->SelectClipRgn(&frame);
  CBrush* old = pDC->SelectObject(CDC::GetHalftoneBrush());
  pDC->PatBlt(r.left, r.top, r.Width(), r.Height(), PATINVERT);
  pDC->SelectObject(old);
  pDC->RestoreDC(saved);
}

// Light on the left and top with shadow on the right and bottom makes the area seem to stand out;
// MCDrawLoweredRect swaps the two colours and uses thinner pens. The pens come from the shared
// cache and must not be deleted here.
void MCDrawRaisedRect(CDC* pDC, LPCRECT rect) {
  if (!pDC || !rect) return;
  int saved = 0;
  const CRect r = BeginDraw(pDC, rect, saved);
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  FramePath(pDC, r, cache.GetPen(PS_SOLID, 2, ::GetSysColor(COLOR_BTNHIGHLIGHT)),
            cache.GetPen(PS_SOLID, 2, ::GetSysColor(COLOR_BTNSHADOW)));
  pDC->RestoreDC(saved);
}

void MCDrawLoweredRect(CDC* pDC, LPCRECT rect) {
  if (!pDC || !rect) return;
  int saved = 0;
  const CRect r = BeginDraw(pDC, rect, saved);
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  FramePath(pDC, r, cache.GetPen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW)),
            cache.GetPen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT)));
  pDC->RestoreDC(saved);
}

// ---------------------------------------------------------------------------
// Icons.

UINT MCGetEventIconID(int eventID) {
  // Some numbers share an icon, 3 and 4 as well as 16 and 32. A number not listed gets the general
  // icon, so there is always an id to load.
  switch (eventID) {
    case 0: return IDI_EVENT_ACCENT;
    case 1: return IDI_EVENT_ACCIDENTAL;
    case 3:
    case 4: return IDI_EVENT_BANK;
    case 14: return IDI_EVENT_CLEF;
    case 16:
    case 32: return IDI_EVENT_MEASURE;
    case 17: return IDI_EVENT_CONDUCTOR_STAFF;
    case 18: return IDI_EVENT_CONTROL;
    case 21: return IDI_EVENT_DYNAMIC;
    case 29: return IDI_EVENT_KEY;
    case 33: return IDI_EVENT_METER;
    case 37: return IDI_EVENT_NOTE;
    case 44: return IDI_EVENT_PERFORMANCE;
    case 45: return IDI_EVENT_PITCH_BEND;
    case 49: return IDI_EVENT_PROGRAM;
    case 51: return IDI_EVENT_REST;
    case 55: return IDI_EVENT_STAFF;
    case 56: return IDI_EVENT_SYSTEM;
    case 57: return IDI_EVENT_TEMPO;
    case 59: return IDI_EVENT_TEXT;
    default: return IDI_EVENT_OTHER;
  }
}

namespace {

// The element kinds' icons, drawn in code: 16 pixels on a transparent
// ground, black for notation, blue for MIDI data, brown for the score's
// structure.
const QColor kInk(0, 0, 0), kMidi(24, 64, 170), kFrame(120, 72, 24), kPale(150, 150, 150);

// The half pixel puts a whole-numbered line on the centre of a pixel row, where a one-pixel pen
// stays sharp under antialiasing. Five lines from 3 with a gap of 2.5 lie at 3.5, 6, 8.5, 11 and
// 13.5. The painter keeps the pale pen, so a caller sets its own pen afterwards.
void Staff(QPainter& p, int lines, double top, double gap, double left = 1, double right = 15) {
  p.setPen(QPen(kPale, 1));
  for (int i = 0; i < lines; ++i) p.drawLine(QPointF(left, top + i * gap + 0.5), QPointF(right, top + i * gap + 0.5));
}

void Flat(QPainter& p, double x, double y) {
  p.setPen(QPen(kInk, 1.2));
  p.drawLine(QPointF(x, y - 5), QPointF(x, y + 1.5));
  QPainterPath bowl;
  bowl.moveTo(x, y - 0.5);
  bowl.cubicTo(x + 3.5, y - 2.5, x + 3.5, y, x, y + 1.5);
  p.setBrush(Qt::NoBrush);
  p.drawPath(bowl);
}

void DrawEventIcon(QPainter& p, UINT id) {
  p.setBrush(Qt::NoBrush);
  switch (id) {
    case IDI_EVENT_ACCENT:  // a wedge above a note head
      p.setPen(QPen(kInk, 1.6));
      p.drawPolyline(QPolygonF({QPointF(3, 2), QPointF(13, 5.5), QPointF(3, 9)}));
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawEllipse(QPointF(8, 13), 3, 2.2);
      break;
    case IDI_EVENT_ACCIDENTAL: {  // a sharp
      p.setPen(QPen(kInk, 1.2));
      p.drawLine(QPointF(6, 1), QPointF(6, 15));
      p.drawLine(QPointF(10, 1), QPointF(10, 15));
      p.setPen(QPen(kInk, 2.2));
      p.drawLine(QPointF(3, 6.5), QPointF(13, 4.5));
      p.drawLine(QPointF(3, 11.5), QPointF(13, 9.5));
      break;
    }
    case IDI_EVENT_BANK:  // a stack of cards
      p.setPen(QPen(kMidi, 1));
      // Each card lies 2 pixels further right and 3 further down than the one before. The last is
      // drawn on top and gets the darker fill.
      for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 2 ? QColor(190, 205, 240) : QColor(230, 236, 250));
        p.drawRect(QRectF(1.5 + i * 2, 2.5 + i * 3, 10, 7));
      }
      break;
    case IDI_EVENT_CLEF: {  // a bass clef: a hook and two dots
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawEllipse(QPointF(3.5, 5.5), 2, 2);
      p.drawEllipse(QPointF(14, 4), 1.2, 1.2);
      p.drawEllipse(QPointF(14, 9), 1.2, 1.2);
      p.setPen(QPen(kInk, 1.6));
      p.setBrush(Qt::NoBrush);
      QPainterPath clef;
      clef.moveTo(2, 5);
      clef.cubicTo(3, 1, 11, 0.5, 11, 6);
      clef.cubicTo(11, 10, 7, 13, 2, 15);
      p.drawPath(clef);
      break;
    }
    case IDI_EVENT_CONDUCTOR_STAFF:  // a baton over a staff line
      Staff(p, 1, 13, 0);
      p.setPen(QPen(kFrame, 1.2));
      p.drawLine(QPointF(4, 10), QPointF(14, 1.5));
      p.setPen(Qt::NoPen);
      p.setBrush(kFrame);
      p.drawEllipse(QPointF(4, 10), 2.2, 2.2);
      break;
    case IDI_EVENT_CONTROL:  // a fader and its thumb
      p.setPen(QPen(kMidi, 2));
      p.drawLine(QPointF(8, 1), QPointF(8, 15));
      p.setPen(QPen(kMidi, 1));
      p.setBrush(QColor(190, 205, 240));
      p.drawRect(QRectF(3.5, 8.5, 9, 4));
      break;
    case IDI_EVENT_DYNAMIC:  // a crescendo's hairpin
      p.setPen(QPen(QColor(150, 20, 30), 1.4));
      p.drawPolyline(QPolygonF({QPointF(15, 3), QPointF(1, 8), QPointF(15, 13)}));
      break;
    case IDI_EVENT_KEY:  // two flats on a staff
      Staff(p, 5, 3, 2.5);
      Flat(p, 4, 7.5);
      Flat(p, 10, 11);
      break;
    case IDI_EVENT_MEASURE:  // a staff between two bar lines
      Staff(p, 5, 3, 2.5);
      p.setPen(QPen(kFrame, 1.4));
      p.drawLine(QPointF(2, 3), QPointF(2, 13.5));
      p.drawLine(QPointF(14, 3), QPointF(14, 13.5));
      break;
    case IDI_EVENT_METER:  // cut time: a "C" with a stroke through it
      p.setPen(QPen(kInk, 2));
      // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. Starting
      // at 45 and sweeping 270 degrees ends at 315, which leaves the opening on the right.
      p.drawArc(QRectF(2.5, 3, 10, 10), 45 * 16, 270 * 16);
      p.setPen(QPen(kInk, 1.2));
      p.drawLine(QPointF(8, 0.5), QPointF(8, 15.5));
      break;
    case IDI_EVENT_NOTE:  // a quarter note
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      // The tilt is meant for the note head alone; without the restore the stem would be shifted
      // and rotated too.
      p.save();
      p.translate(6.5, 12);
      p.rotate(-25);
      p.drawEllipse(QPointF(0, 0), 4, 2.8);
      p.restore();
      p.drawRect(QRectF(9.5, 1.5, 1.3, 10.5));
      break;
    case IDI_EVENT_PERFORMANCE:  // a page with a folded corner and staves
      p.setPen(QPen(kFrame, 1));
      p.setBrush(QColor(255, 252, 240));
      p.drawPolygon(QPolygonF(
          {QPointF(2.5, 0.5), QPointF(10.5, 0.5), QPointF(13.5, 3.5), QPointF(13.5, 15.5), QPointF(2.5, 15.5)}));
      p.drawPolyline(QPolygonF({QPointF(10.5, 0.5), QPointF(10.5, 3.5), QPointF(13.5, 3.5)}));
      Staff(p, 3, 6, 2, 4.5, 11.5);
      Staff(p, 3, 11, 1.5, 4.5, 11.5);
      break;
    case IDI_EVENT_PITCH_BEND: {  // a wave
      p.setPen(QPen(kMidi, 1.6));
      QPainterPath wave;
      wave.moveTo(0.5, 8);
      wave.cubicTo(3, 0, 6, 0, 8, 8);
      wave.cubicTo(10, 16, 13, 16, 15.5, 8);
      p.drawPath(wave);
      break;
    }
    case IDI_EVENT_PROGRAM:  // a keyboard
      p.setPen(QPen(kMidi, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(0.5, 3.5, 15, 10));
      // Dividers at 3.5, 6.5, 9.5 and 12.5 make five white keys. The black keys below sit over all
      // of them except the one at 9.5.
      for (int x = 3; x < 15; x += 3) p.drawLine(QPointF(x + 0.5, 3.5), QPointF(x + 0.5, 13.5));
      p.setPen(Qt::NoPen);
      p.setBrush(kMidi);
      for (int x : {2, 5, 11}) p.drawRect(QRectF(x, 4, 2, 5));
      break;
    case IDI_EVENT_REST: {  // a quarter rest
      p.setPen(QPen(kInk, 1.8));
      QPainterPath rest;
      rest.moveTo(6, 1);
      rest.lineTo(10, 5);
      rest.lineTo(6.5, 8.5);
      rest.lineTo(10, 11.5);
      rest.cubicTo(6, 10, 5, 13, 8, 15);
      p.drawPath(rest);
      break;
    }
    case IDI_EVENT_STAFF:  // five lines
      p.setPen(QPen(kFrame, 1));
      for (int i = 0; i < 5; ++i) p.drawLine(QPointF(1, 3.5 + i * 2.5), QPointF(15, 3.5 + i * 2.5));
      break;
    case IDI_EVENT_SYSTEM:  // two staves joined by a bracket
      Staff(p, 3, 2, 2, 4, 15);
      Staff(p, 3, 10, 2, 4, 15);
      p.setPen(QPen(kFrame, 1.6));
      p.drawPolyline(QPolygonF({QPointF(3, 1.5), QPointF(1.5, 1.5), QPointF(1.5, 14.5), QPointF(3, 14.5)}));
      break;
    case IDI_EVENT_TEMPO:  // a metronome
      p.setPen(QPen(kFrame, 1));
      p.setBrush(QColor(235, 215, 180));
      p.drawPolygon(QPolygonF({QPointF(5.5, 1.5), QPointF(10.5, 1.5), QPointF(13.5, 14.5), QPointF(2.5, 14.5)}));
      p.setPen(QPen(kInk, 1.2));
      p.drawLine(QPointF(8, 12), QPointF(12, 3));
      break;
    case IDI_EVENT_TEXT:  // a capital T
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawRect(QRectF(2, 2, 12, 2.5));
      p.drawRect(QRectF(6.75, 2, 2.5, 12));
      p.drawRect(QRectF(5, 12.5, 6, 1.5));
      break;
    default:  // any other kind: a diamond
      p.setPen(QPen(kPale.darker(130), 1));
      p.setBrush(QColor(220, 220, 220));
      p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(14.5, 8), QPointF(8, 14.5), QPointF(1.5, 8)}));
      break;
  }
}

// A bottom-up 32-bit picture whose alpha marks the icon's transparent
// pixels (black there, as an icon's colour under its mask is).
std::vector<BYTE> IconDib(const QImage& source) {
  // A fixed format without premultiplied colour lets each row be read as QRgb values below,
  // whatever the source was.
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  // Zero filled, so pixels skipped in the loop are already black with alpha 0. Rows need no
  // padding, as 4 bytes a pixel always end on a 32-bit boundary.
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + (size_t)w * (size_t)h * 4, 0);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = (DWORD)(w * h * 4);
  memcpy(dib.data(), &header, sizeof header);
  BYTE* bits = dib.data() + sizeof header;
  for (int y = 0; y < h; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    // The top row is stored last: in a 16 by 16 picture, row 0 starts at byte 15 * 16 * 4 = 960 of
    // the pixel data.
    BYTE* out = bits + (size_t)(h - 1 - y) * (size_t)w * 4;
    for (int x = 0; x < w; ++x) {
      const QRgb c = row[x];
      // Half-transparent edge pixels from antialiasing must go one way or the other: alpha 127 is
      // dropped and 128 becomes fully opaque. MCLoadIcon parts its mask at the same value.
      if (qAlpha(c) < 128) continue;
      out[x * 4 + 0] = (BYTE)qBlue(c);
      out[x * 4 + 1] = (BYTE)qGreen(c);
      out[x * 4 + 2] = (BYTE)qRed(c);
      out[x * 4 + 3] = 255;
    }
  }
  return dib;
}

// Registered once; a picture already registered under an id (from a file,
// say) is kept.
void RegisterEventIcons() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // Relies on the event icon ids lying between these two; one outside the range would not be
  // registered here. An id in the range without a drawing of its own gets the diamond.
  for (UINT id = IDI_EVENT_ACCENT; id <= IDI_EVENT_TEXT; ++id) {
    const char* name = MAKEINTRESOURCE(id);
    if (MCBitmapResources::Find(name)) continue;
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawEventIcon(p, id);
    // Painting has to be finished before the image is read for conversion.
    p.end();
    const std::vector<BYTE> dib = IconDib(image);
    MCBitmapResources::Register(name, dib.data(), dib.size());
  }
}

}  // namespace

// The pictures must be registered before the lookup, which happens on the first call. The second
// argument has no effect.
HICON MCGetEventIcon(int eventID, int) {
  RegisterEventIcons();
  return MCLoadIcon(MCGetEventIconID(eventID));
}

// Builds a new icon at each call from the picture registered under the id, and the caller has to
// destroy it. Returns null when there is no picture, its header gives no usable size, or the
// colour bitmap cannot be made.
HICON MCLoadIcon(UINT id) {
  size_t size = 0;
  const BYTE* dib = MCBitmapResources::Find(MAKEINTRESOURCE(id), &size);
  if (!dib) return nullptr;
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  const DWORD offset = PfDibHeaderSize(header);
  if (!offset) return nullptr;
  HBITMAP color = ::CreateDIBitmap(nullptr, header, CBM_INIT, dib + offset, reinterpret_cast<const BITMAPINFO*>(dib),
                                   DIB_RGB_COLORS);
  if (!color) return nullptr;
  // Every pixel drawn, except where a 32-bit picture's alpha is below half
  // (a picture whose alpha is zero throughout has none, and is opaque).
  const int width = (int)header->biWidth, height = abs((int)header->biHeight);
  // CreateBitmap expects rows padded to 16 bits: a width of 16 takes 2 bytes and a width of 17
  // takes 4.
  const size_t maskRow = (size_t)((width + 15) / 16 * 2);
  // In an icon's mask a 0 bit shows the picture and a 1 bit lets the background through, so the
  // zero fill starts out fully opaque.
  std::vector<BYTE> mask((size_t)maskRow * (size_t)height, 0);
  const size_t bytes = (size_t)width * (size_t)height * 4;
  const BYTE* bits = dib + offset;
  bool alpha = false;
  // The alpha bytes are read directly, so the data must be known to hold all the pixels first.
  // Alpha is the fourth byte of each pixel, hence the start at 3, and one value other than zero is
  // enough.
  if (header->biBitCount == 32 && header->biCompression == BI_RGB && size >= offset && size - offset >= bytes)
    for (size_t i = 3; i < bytes && !alpha; i += 4) alpha = bits[i] != 0;
  if (alpha) {
    for (int row = 0; row < height; ++row) {
      // The mask runs from the top down. A positive height means the picture's rows run from the
      // bottom up, so its row 0 belongs to mask row 15 when the icon is 16 high.
      const int y = header->biHeight > 0 ? height - 1 - row : row;
      // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x80 >> 2, which is 0x20,
      // in byte 1 of the row.
      for (int x = 0; x < width; ++x)
        if (bits[((size_t)row * (size_t)width + (size_t)x) * 4 + 3] < 128)
          mask[(size_t)y * maskRow + (size_t)(x / 8)] |= (BYTE)(0x80 >> (x % 8));
    }
  }
  HBITMAP maskBitmap = ::CreateBitmap(width, height, 1, 1, mask.data());
  // TRUE asks for an icon rather than a cursor, so the two hot spot values do not count. The
  // system copies both bitmaps, and the originals are therefore deleted after the call.
  ICONINFO info{TRUE, 0, 0, maskBitmap, color};
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(maskBitmap);
  ::DeleteObject(color);
  return icon;
}

namespace {
// Null until SetDrawItemFunc is called, so whoever fetches it has to test it before use.
MCDRAWITEMPROC g_drawItemProc = nullptr;
}

MCDRAWITEMPROC GetDrawItemFunc() { return g_drawItemProc; }
void SetDrawItemFunc(MCDRAWITEMPROC proc) { g_drawItemProc = proc; }

// ---------------------------------------------------------------------------
// Paths.

namespace {

// Both kinds of separator may be mixed: in "a\b/c" they stand at 1 and 3, and 3 wins. Without
// either the result is -1, which the callers test for.
int LastPathSeparator(const CString& path) {
  const int back = path.ReverseFind('\\');
  const int slash = path.ReverseFind('/');
  return back > slash ? back : slash;
}

}  // namespace

CString MCGetAppPath(CString name) {
  CString path = PfProgramDir();
  if (!name.IsEmpty()) path += "/" + name;
  return path;
}

// The separator itself is left out. A path without one comes back whole, so "song.mid" gives
// "song.mid" and not an empty folder.
CString MCGetFilePath(CString path) {
  const int at = LastPathSeparator(path);
  return at < 0 ? path : path.Left(at);
}

CString MCGetFileName(CString path) {
  const int at = LastPathSeparator(path);
  return at < 0 ? path : path.Mid(at + 1);
}

// Takes the file name first, so a dot in a folder's name is not mistaken for the extension. Only
// the last dot cuts: "a.b/tune.v2.mid" gives "tune.v2".
CString MCGetTitle(CString path) {
  const CString name = MCGetFileName(path);
  const int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

// The dot is not part of the result: "tune.mid" gives "mid". Without any dot the whole path is
// returned, so an empty result is no test for a missing extension.
CString MCGetExtension(CString path) {
  const int dot = path.ReverseFind('.');
  return dot < 0 ? path : path.Mid(dot + 1);
}

// ---------------------------------------------------------------------------
// Menus.

int MCGetMenuIndex(HMENU menu, LPCTSTR text) {
  // Returns the position of the first entry whose text matches exactly, counted from 0, or -1.
  // Case counts, as do an ampersand or a shortcut within the entry's text.
  if (!menu || !text) return -1;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Cleared on each pass, so an entry without text does not match on what the entry before it
    // left behind. Texts longer than 255 characters are cut and cannot match in full.
    char buffer[256] = {};
    ::GetMenuString(menu, (UINT)i, buffer, sizeof buffer, MF_BYPOSITION);
    if (strcmp(buffer, text) == 0) return i;
  }
  return -1;
}

int MCGetMenuIndex(CMenu* menu, LPCTSTR text) { return MCGetMenuIndex(menu ? menu->GetSafeHmenu() : nullptr, text); }

// A string that cannot be loaded gives -1 at once; otherwise its empty text could match an entry
// without text.
int MCGetMenuIndex(CMenu* menu, UINT stringID) {
  CString text;
  if (!text.LoadString(stringID)) return -1;
  return MCGetMenuIndex(menu, text);
}

// ---------------------------------------------------------------------------
// Progress.

namespace {

// Each caller passes a status fresh from new and does not touch it after Apply. The synchronous
// mark is set first so that it is in place when Apply runs.
void ApplyStatus(SCStatus* status) {
  status->SetSynchronous(1);
  status->Apply(nullptr);
}

}  // namespace

// A null message is sent as empty text, and the range is set before the status is applied.
void MCProgressBegin(LPCTSTR message, int lower, int upper) {
  auto* status = new SCStatus(1801, CString(message ? message : ""));
  status->SetProgressRange(lower, upper);
  ApplyStatus(status);
}

void MCProgressSet(int position) {
  auto* status = new SCStatus(1802);
  status->SetProgressStep(position);
  ApplyStatus(status);
}

void MCProgressStep() { ApplyStatus(new SCStatus(1803)); }

void MCProgressEnd() { ApplyStatus(new SCStatus(1804)); }

// ---------------------------------------------------------------------------
// Rectangles.

int CombineRect(LPCRECT a, LPCRECT b, LPRECT result, int mode) {
  // Yields the box around the combined region, which can be larger than the region: joining
  // 0,0,10,10 and 20,0,30,10 with RGN_OR gives 0,0,30,10. The result is emptied before the inputs
  // are read, so it must not point to either of them.
  if (!result) return 0;
  ::SetRectEmpty(result);
  if (!a || !b || mode < RGN_AND || mode > RGN_COPY) return 0;
  CRgn first, second, combined;
  first.CreateRectRgnIndirect(a);
  second.CreateRectRgnIndirect(b);
  combined.CreateRectRgn(0, 0, 0, 0);
  const int kind = combined.CombineRgn(&first, &second, mode);
  // An empty region and a failed call both end here, with the result still the empty rectangle.
  if (kind != SIMPLEREGION && kind != COMPLEXREGION) return 0;
  combined.GetRgnBox(result);
  return 1;
}

// ---------------------------------------------------------------------------
// Scrolling while dragging.

int MCOleDropTarget::Accelerate(int distance) {
  // Distances up to kInset stay as they are; beyond that the excess is cubed, so 1, 2 and 3 pixels
  // more give kInset plus 1, 8 and 27. The sign is taken off first and put back at the end, so
  // both directions speed up alike.
  int size = distance < 0 ? -distance : distance;
  if (size <= kInset) return distance;
  // The distance counts at most 100 pixels, so one step stays bounded.
  if (size > kMaxDistance) size = kMaxDistance;
  const int grown = size - kInset;
  const int step = grown * grown * grown + kInset;
  return distance < 0 ? -step : step;
}

// Packs the side the pointer is on into one word: the low byte is 0 for left and 1 for right, the
// high byte 0 for top and 1 for bottom, and 0xFF means neither. The left border alone gives
// 0xFF00, the lower right corner 0x0101. The offset receives the accelerated distance.
WORD MCOleDropTarget::ScrollDirection(const CRect& area, CPoint point, BOOL flipped, CSize& offset) {
  CRect zone(area);
  zone.DeflateRect(kInset, kInset);
  offset = CSize(0, 0);
  if (zone.PtInRect(point)) return kNoScroll;
  BYTE horizontal = 0xFF, vertical = 0xFF;
  if (point.x < zone.left) {
    offset.cx = point.x - zone.left;
    horizontal = 0;
  } else if (point.x >= zone.right) {
    // PtInRect leaves out the right and bottom edges, so a point exactly on zone.right counts as
    // outside at distance 0: the direction is set while the offset is still 0.
    offset.cx = point.x - zone.right;
    horizontal = 1;
  }
  if (point.y < zone.top) {
    offset.cy = point.y - zone.top;
    vertical = 0;
  } else if (point.y >= zone.bottom) {
    offset.cy = point.y - zone.bottom;
    vertical = 1;
  }
  // Only the offset changes sign; the direction still names the side on the screen.
  if (flipped) offset.cy = -offset.cy;
  offset.cx = Accelerate(offset.cx);
  offset.cy = Accelerate(offset.cy);
  return (WORD)(horizontal | (vertical << 8));
}

// Windows other than an MCScrollView are refused, and OnDragScroll then answers DROPEFFECT_NONE
// without scrolling.
BOOL MCOleDropTarget::GetViewArea(CWnd* pWnd, CRect& area, BOOL& flipped) {
  auto* view = dynamic_cast<MCScrollView*>(pWnd);
  if (!view) return FALSE;
  area = view->GetViewRect();
  flipped = view->IsFlipped(nullptr);
  return TRUE;
}

// DROPEFFECT_SCROLL tells OnDragScroll to carry on with its own scrolling; any other value is
// returned from there at once.
DWORD MCOleDropTarget::OnViewDragScroll(CWnd*, DWORD, CPoint) { return DROPEFFECT_SCROLL; }

BOOL MCOleDropTarget::ScrollView(CWnd* pWnd, CSize offset, BOOL doScroll) {
  // Device pixels to the view's own units, in a context it prepared.
  if (auto* scrolling = dynamic_cast<MCScrollView*>(pWnd)) {
    CClientDC dc(scrolling);
    scrolling->OnPrepareDC(&dc);
    scrolling->DPtoVP(&dc, &offset);
    return scrolling->OnScrollBy(offset, doScroll);
  }
  auto* view = dynamic_cast<CView*>(pWnd);
  if (!view) return FALSE;
  // Device pixels to the view's units.
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  // DPtoLP converts points and so includes the origin, while the offset is a distance. Subtracting
  // the converted zero point removes it: in a view moved by 500 units at one unit a pixel, 10
  // becomes 510, 0 becomes 500, and 10 remains.
  CPoint units(offset.cx, offset.cy), origin(0, 0);
  dc.DPtoLP(&units);
  dc.DPtoLP(&origin);
  return view->OnScrollBy(CSize(units.x - origin.x, units.y - origin.y), doScroll);
}

// Uses the steady clock, so setting the system time does not disturb the delay. The DWORD wraps
// after about 49 days, but unsigned subtraction still holds: from 0xFFFFFFF0 to 0x10 is 32
// milliseconds.
DWORD MCOleDropTarget::GetTick() {
  using namespace std::chrono;
  return (DWORD)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Called repeatedly during a drag, with the last direction, tick and delay kept in the object.
// Returns DROPEFFECT_NONE while not scrolling, so the effect has to be found elsewhere, or the
// scroll flag joined with the effect the keys ask for.
DWORD MCOleDropTarget::OnDragScroll(CWnd* pWnd, DWORD keyState, CPoint point) {
  CRect area;
  BOOL flipped = FALSE;
  if (!pWnd || !GetViewArea(pWnd, area, flipped)) return DROPEFFECT_NONE;
  const DWORD own = OnViewDragScroll(pWnd, keyState, point);
  if (own != DROPEFFECT_SCROLL) return own;
  CSize offset;
  WORD direction = ScrollDirection(area, point, flipped, offset);
  // A trial run without moving: at the end of the range the view cannot scroll, and the pointer is
  // then treated as if it were not in the border.
  if (direction != kNoScroll && !ScrollView(pWnd, offset, FALSE)) direction = kNoScroll;
  if (direction == kNoScroll) {
    // Scrolling has just stopped, so the target is entered again to match the OnDragLeave sent
    // when it began.
    if (m_nScrollDir != kNoScroll) {
      OnDragEnter(pWnd, keyState, point);
      m_nScrollDir = kNoScroll;
    }
    return DROPEFFECT_NONE;
  }
  const DWORD now = GetTick();
  if (direction != m_nScrollDir) {
    // A change of direction starts the waiting time afresh, even when going straight from one
    // border to another. The elapsed time is 0 on this call, so the view does not move yet unless
    // the first delay is 0.
    m_dwLastTick = now;
    m_nScrollDelay = kFirstDelay;
  }
  // After the first delay the view scrolls at every call.
  if (m_nScrollDelay == 0 || now - m_dwLastTick > m_nScrollDelay) {
    ScrollView(pWnd, offset, TRUE);
    m_dwLastTick = now;
    m_nScrollDelay = 0;
  }
  // Sent only on the step from no scrolling to scrolling, so it must come before the new direction
  // is stored.
  if (m_nScrollDir == kNoScroll) OnDragLeave(pWnd);
  m_nScrollDir = direction;
  DWORD effect = DROPEFFECT_MOVE;
  // Both keys together are tested first, since Control alone would match as well. Shift alone, or
  // neither key, means a move.
  if ((keyState & MK_CONTROL) && (keyState & MK_SHIFT))
    effect = DROPEFFECT_LINK;
  else if (keyState & MK_CONTROL)
    effect = DROPEFFECT_COPY;
  return DROPEFFECT_SCROLL | effect;
}

// Returns the first filter name that is not empty, in the order of the application's templates.
// Without an application or such a template the result is empty.
CString MCGetDocumentFilterName() {
  CWinApp* app = AfxGetApp();
  if (!app) return CString();
  // GetNextDocTemplate moves pos on and sets it to null after the last template, so the loop has
  // no step of its own.
  for (POSITION pos = app->GetFirstDocTemplatePosition(); pos;) {
    CString name;
    CDocTemplate* docTemplate = app->GetNextDocTemplate(pos);
    if (docTemplate && docTemplate->GetDocString(name, CDocTemplate::filterName) && !name.IsEmpty()) return name;
  }
  return CString();
}

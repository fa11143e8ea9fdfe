// Small services that views, dialogs, plug-ins and the main program share:
// data exchange for the suite's controls, the resource module, frame
// drawing, the icon of an element kind, path and file-name parts, a menu
// look-up by item text, progress notices, a rectangle combination, and the
// scrolling of a view while something is dragged over it.
#pragma once

#include "platform/cdc.h"
#include "platform/cstring.h"
#include "platform/framework.h"

class MCDial;
class MCSlider;

// ---------------------------------------------------------------------------
// Data exchange (saving: control to variable; loading: variable to control).
void DDX_SliderCtrl(CDataExchange* pDX, int nIDC, int& value);
void DDX_SliderCtrl(CDataExchange* pDX, int nIDC, BYTE& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, BYTE& index);
void DDX_MCDial(CDataExchange* pDX, int nIDC, double& value);
void DDX_MCSlider(CDataExchange* pDX, int nIDC, double& value);

// ---------------------------------------------------------------------------
// The resource module: a folder of resource files below the program's own
// folder, named as the libraries were ("Buttons.DLL", "PlugIns\Grafton.DLL":
// the folders "Buttons" and "PlugIns/Grafton"), that is searched first while
// it is the framework's resource handle. A name that would leave the
// program's folder (absolute, "..", a link that points out) is refused.
//
// Makes the named module the resource handle; the previous handle, or null
// when the name is refused or names no folder (with a debug trace).
HINSTANCE SetResourceModule(LPCTSTR name);
// Frees the module and puts the previous resource handle back.
void ResetResourceModule();
// The folder a resource module stands for; empty for any other handle.
CString MCGetResourceFolder(HINSTANCE module);
// The folder the resource modules are found in (the program's folder).
CString MCGetResourceRoot();
// For tests: the folder the modules are found in; empty restores the default.
void MCSetResourceRoot(LPCTSTR folder);

// ---------------------------------------------------------------------------
// Frames drawn in device pixels over a rectangle in logical units.
// An inverted one-pixel dotted frame; a second call erases it.
void MCDrawFocusRect(CDC* pDC, LPCRECT rect);
// A raised frame of 2-pixel highlight (left, top) and shadow (right, bottom) lines.
void MCDrawRaisedRect(CDC* pDC, LPCRECT rect);
// A lowered frame of 1-pixel shadow (left, top) and highlight (right, bottom) lines.
void MCDrawLoweredRect(CDC* pDC, LPCRECT rect);

// ---------------------------------------------------------------------------
// An icon made from the bitmap resource of the id (searched in the resource
// module first); null when there is none. A 32-bit picture's alpha gives the
// transparent pixels; other pictures are opaque. The caller destroys it.
HICON MCLoadIcon(UINT id);
// The icon resource id of an element kind.
UINT MCGetEventIconID(int eventID);
// The 16-pixel icon of an element kind from its bitmap resource (the library
// draws one for every id unless a picture was registered first). The caller
// destroys it. The second value is not used.
HICON MCGetEventIcon(int eventID, int unused = 0);

// A process-wide routine that makes a bitmap for an owner-drawn item.
typedef HBITMAP (*MCDRAWITEMPROC)(CObject* object, void* drawItem);
MCDRAWITEMPROC GetDrawItemFunc();
void SetDrawItemFunc(MCDRAWITEMPROC proc);

// ---------------------------------------------------------------------------
// Paths: both "\" and "/" separate folders.
// The program's folder, followed by "/" and the name when one is given.
CString MCGetAppPath(CString name);
// The text before the last separator; the whole string when there is none.
CString MCGetFilePath(CString path);
// The text after the last separator; the whole string when there is none.
CString MCGetFileName(CString path);
// The file name up to its last "."; the whole file name when it has none.
CString MCGetTitle(CString path);
// The text after the last "."; the whole string when there is none.
CString MCGetExtension(CString path);
// The name of the suite's documents in file filters, as the program's
// document template gives it; empty without a template.
CString MCGetDocumentFilterName();

// ---------------------------------------------------------------------------
// The position of the first item whose text is exactly the text; -1 when
// there is none or no menu.
int MCGetMenuIndex(CMenu* menu, LPCTSTR text);
int MCGetMenuIndex(CMenu* menu, UINT stringID);
int MCGetMenuIndex(HMENU menu, LPCTSTR text);

// ---------------------------------------------------------------------------
// Progress for the status bar: SCStatus states applied to no performance.
void MCProgressBegin(LPCTSTR message, int lower, int upper);
void MCProgressSet(int position);
void MCProgressStep();
void MCProgressEnd();

// ---------------------------------------------------------------------------
// The bounding box of the combination of a and b (1 intersection, 2 union,
// 3 exclusive-or, 4 difference, 5 copy of a) in result; 1 when that is not
// empty, 0 (and an empty result) otherwise.
int CombineRect(LPCRECT a, LPCRECT b, LPRECT result, int mode);

// ---------------------------------------------------------------------------
// Scrolls a view while something is dragged near its edges: within 20
// pixels of the view's area it scrolls, after a first delay of 100 ms at
// every call, by steps that grow with the cube of the distance past the
// zone; the distance counts at most 100 pixels.
class MCOleDropTarget {
 public:
  enum : WORD { kNoScroll = 0xFFFF };
  enum { kInset = 20, kMaxDistance = 100, kFirstDelay = 100 };

  MCOleDropTarget() = default;
  virtual ~MCOleDropTarget() = default;

  // The step for a distance past the zone (signed, device pixels).
  static int Accelerate(int distance);
  // Direction word (low byte horizontal, high byte vertical: 0 left/up,
  // 1 right/down, 0xFF none; 0xFFFF none at all) and the device offsets for
  // a point of the view's area.
  static WORD ScrollDirection(const CRect& area, CPoint point, BOOL flipped, CSize& offset);

  // What the drop at the point does: DROPEFFECT_SCROLL with the drop effect
  // while the view scrolls, else the view's own answer or DROPEFFECT_NONE.
  virtual DWORD OnDragScroll(CWnd* pWnd, DWORD keyState, CPoint point);

  // Hooks the view gives: its area in client device pixels and whether its
  // y axis points up (an MCScrollView's view rectangle and flip). FALSE for
  // a window that is not a scrolling view, which does not scroll.
  virtual BOOL GetViewArea(CWnd* pWnd, CRect& area, BOOL& flipped);
  // The view's own answer first; DROPEFFECT_SCROLL lets the target scroll.
  virtual DWORD OnViewDragScroll(CWnd* pWnd, DWORD keyState, CPoint point);
  // Scrolls the view by a device offset (converted to its units); FALSE
  // when it cannot scroll by it. With doScroll FALSE it only asks.
  virtual BOOL ScrollView(CWnd* pWnd, CSize offset, BOOL doScroll);
  virtual DWORD OnDragEnter(CWnd*, DWORD, CPoint) { return 0; }
  virtual void OnDragLeave(CWnd*) {}
  // Milliseconds of a steady clock.
  virtual DWORD GetTick();

  WORD m_nScrollDir = kNoScroll;
  DWORD m_dwLastTick = 0;
  DWORD m_nScrollDelay = kFirstDelay;
};

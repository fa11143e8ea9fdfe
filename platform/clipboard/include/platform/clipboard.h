// The clipboard and the data transfer of copy and drag: global memory blocks,
// clipboard formats registered by name, the clipboard itself, data objects
// that offer formats as global memory (COleDataSource on the giving side,
// COleDataObject on the taking side), and drag and drop with its drop source,
// drop targets and the drag loop.
//
// The clipboard's content lives in a store. The layer keeps its own store in
// the process; the user interface puts the system clipboard in its place
// (PfSetClipboardStore), so that what one window of the suite copies another
// pastes. Drags follow the mouse and keys through a drag input that the user
// interface installs (PfSetDragInput); without one, no drag can start.
#pragma once

#include <map>
#include <vector>

#include "platform/com.h"
#include "platform/file.h"
#include "platform/geometry.h"
#include "platform/object.h"
#include "platform/types.h"

typedef size_t SIZE_T;
typedef HANDLE HGLOBAL;
typedef WORD CLIPFORMAT;
typedef DWORD DROPEFFECT;

#define ERROR_NOT_LOCKED 158L
#define ERROR_CLIPBOARD_NOT_OPEN 1418L

// ---------------------------------------------------------------------------
// Global memory. A handle names a block until GlobalFree; calls with a handle
// that names no block fail with ERROR_INVALID_HANDLE instead of touching it.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A new block of dwBytes bytes (zeroed with GMEM_ZEROINIT); null when memory ran out.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The block's first byte, counting one lock; null for a block of 0 bytes or a bad handle.
LPVOID GlobalLock(HGLOBAL hMem);
// Non-zero while locks remain; 0 once unlocked (last error NO_ERROR) or when
// the block was not locked (ERROR_NOT_LOCKED).
BOOL GlobalUnlock(HGLOBAL hMem);
// The block's size in bytes; 0 for a bad handle.
SIZE_T GlobalSize(HGLOBAL hMem);
// Frees the block (locked or not): null on success, the handle when it names no block.
HGLOBAL GlobalFree(HGLOBAL hMem);

// ---------------------------------------------------------------------------
// Clipboard formats. Predefined formats are small numbers; formats registered
// by name take the numbers 0xC000 to 0xFFFF.
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_DIB 8
#define CF_ENHMETAFILE 14

// The format of that name (names compare without regard to case): the same
// name gives the same format every time. 0 for a null or empty name, or when
// every number is taken.
UINT RegisterClipboardFormat(LPCTSTR lpszFormat);
// Copies the registered name (cut to cchMaxCount - 1 bytes) and returns its
// length; 0 for predefined and unknown formats.
int GetClipboardFormatName(UINT format, LPTSTR lpszFormatName, int cchMaxCount);

// ---------------------------------------------------------------------------
// The clipboard. One thread at a time has it open. Between EmptyClipboard and
// CloseClipboard the opener builds new content; it becomes the clipboard's
// content (in the store) when the clipboard is closed.

// FALSE (ERROR_ACCESS_DENIED) while another thread has it open; the opening
// thread may open it again.
BOOL OpenClipboard(HWND hWndNewOwner);
// FALSE (ERROR_CLIPBOARD_NOT_OPEN) unless this thread has it open, or when
// the store refused the new content.
BOOL CloseClipboard();
// Starts new, empty content; FALSE unless this thread has the clipboard open.
BOOL EmptyClipboard();
// Puts a global block in under the format (the clipboard owns it from then
// on, replacing a block given before for that format) and returns it. Null
// unless this thread has the clipboard open and emptied it, for format 0 and
// for a handle that names no block (rendering on request is not offered).
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// The clipboard's block of that format (owned by the clipboard: valid until
// the clipboard is closed or emptied), or null when it is not there or this
// thread does not have the clipboard open.
HANDLE GetClipboardData(UINT uFormat);
// Whether the clipboard holds the format; it need not be open.
BOOL IsClipboardFormatAvailable(UINT format);

// Where the clipboard's content lives: formats and their bytes.
typedef std::map<UINT, std::vector<BYTE>> PfClipboardContent;

class PfClipboardStore {
 public:
  virtual ~PfClipboardStore() = default;
  // Replaces the whole content; FALSE when it could not be stored.
  virtual BOOL SetContent(const PfClipboardContent& content) = 0;
  virtual BOOL HasFormat(UINT format) = 0;
  // The bytes of the format; FALSE when it is not there.
  virtual BOOL GetFormat(UINT format, std::vector<BYTE>& bytes) = 0;
};

// Puts a store in place of the current one (null: the layer's own store
// inside the process) and returns the one replaced (null for the layer's
// own). The caller keeps ownership of its store.
PfClipboardStore* PfSetClipboardStore(PfClipboardStore* pStore);

// ---------------------------------------------------------------------------
// Data objects: formats offered as global memory.
#define DVASPECT_CONTENT 1
#define TYMED_NULL 0
#define TYMED_HGLOBAL 1

#define DV_E_FORMATETC ((HRESULT)0x80040064)
#define DV_E_TYMED ((HRESULT)0x80040069)
#define CLIPBRD_E_CANT_OPEN ((HRESULT)0x800401D0)

struct DVTARGETDEVICE;
struct FORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
typedef FORMATETC* LPFORMATETC;

struct STGMEDIUM {
  DWORD tymed;
  HGLOBAL hGlobal;
  IUnknown* pUnkForRelease;
};
typedef STGMEDIUM* LPSTGMEDIUM;

// Frees the medium's block (or releases pUnkForRelease instead when it is set)
// and empties the medium.
void ReleaseStgMedium(LPSTGMEDIUM pMedium);

struct IDataObject : IUnknown {
  // Fills the medium with a new global block holding the format (the caller
  // frees it with ReleaseStgMedium).
  virtual HRESULT GetData(LPFORMATETC pFormatEtcIn, LPSTGMEDIUM pMedium) = 0;
  // S_OK when the format is offered as global memory.
  virtual HRESULT QueryGetData(LPFORMATETC pFormatEtc) = 0;

 protected:
  ~IDataObject() = default;
};
typedef IDataObject* LPDATAOBJECT;

inline constexpr IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// ---------------------------------------------------------------------------
// Drag and drop.
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000u

// Key state of a drag.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_ALT 0x0020

#define DRAGDROP_S_DROP ((HRESULT)0x00040100)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102)

// The system's drag settings: milliseconds the button is held before a drag
// starts, and pixels the mouse moves before a drag starts.
#define DD_DEFDRAGDELAY 200
#define DD_DEFDRAGMINDIST 2

struct POINTL {
  LONG x;
  LONG y;
};

struct IDropSource : IUnknown {
  // S_OK to go on, DRAGDROP_S_DROP to drop, DRAGDROP_S_CANCEL to give up.
  virtual HRESULT QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) = 0;
  virtual HRESULT GiveFeedback(DWORD dwEffect) = 0;

 protected:
  ~IDropSource() = default;
};
typedef IDropSource* LPDROPSOURCE;

// A window that takes drops. Each call gets the allowed effects in *pdwEffect
// and leaves there the effect it would take (DROPEFFECT_NONE to refuse).
struct IDropTarget : IUnknown {
  virtual HRESULT DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
  virtual HRESULT DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;

 protected:
  ~IDropTarget() = default;
};
typedef IDropTarget* LPDROPTARGET;

// The mouse and keys as a drag sees them.
struct PfDragState {
  POINT pt;           // the cursor, in screen coordinates
  DWORD grfKeyState;  // MK_ bits held
  BOOL bEscape;       // the escape key went down since the last state
};

// The input a drag follows: the user interface gives the mouse, the keys and
// the drop targets of its windows (tests give scripted ones).
class PfDragInput {
 public:
  virtual ~PfDragInput() = default;
  virtual void GetState(PfDragState& state) = 0;
  // Waits up to dwMilliseconds (INFINITE: without a limit) for the mouse or
  // the keys to change and fills the new state. FALSE when nothing changed in
  // that time, or with INFINITE when no more input can come.
  virtual BOOL WaitState(DWORD dwMilliseconds, PfDragState& state) = 0;
  // The drop target of the window under the point, or null. The input keeps
  // it alive while a drag runs.
  virtual IDropTarget* TargetFromPoint(POINT pt) = 0;
};

// Installs the drag input (null: none) and returns the one replaced; the
// caller keeps ownership.
PfDragInput* PfSetDragInput(PfDragInput* pInput);
PfDragInput* PfGetDragInput();

// Runs a drag: asks the source whether to go on at every change of the mouse
// and keys, tells the targets under the cursor, and drops on the last one.
// DRAGDROP_S_DROP with the effect the target took; DRAGDROP_S_CANCEL (effect
// DROPEFFECT_NONE) when the source gave up, the drop found no target willing
// or the input ended; E_INVALIDARG for null arguments and E_UNEXPECTED
// without a drag input.
HRESULT DoDragDrop(LPDATAOBJECT pDataObj, LPDROPSOURCE pDropSource, DWORD dwOKEffects, LPDWORD pdwEffect);

// The system's drag detection: TRUE when, with the left button held, the
// mouse leaves the drag rectangle around pt (COleDropSource::nDragMinDist
// pixels each way) before the button goes up or escape is pressed. FALSE
// without a drag input. The window only names who has the mouse.
BOOL DragDetect(HWND hWnd, POINT pt);

// ---------------------------------------------------------------------------
// The framework's side.

// A memory file whose content is handed over as a global block.
class CSharedFile : public CMemFile {
  DECLARE_DYNAMIC(CSharedFile)
 public:
  explicit CSharedFile(UINT nAllocFlags = GMEM_DDESHARE | GMEM_MOVEABLE, UINT nGrowBytes = 4096);
  ~CSharedFile() override;

  // A new global block holding the file's content; the file is closed and
  // empty afterwards. Null when memory ran out.
  HGLOBAL Detach();

 private:
  UINT m_nAllocFlags;
};

class COleDropSource;

// The giving side: formats cached as global blocks, offered through the
// IDataObject it is. It starts with one reference, its maker's; the last
// Release deletes it (so a source that is ever released lives on the heap).
class COleDataSource : public CObject, public IDataObject {
  DECLARE_DYNAMIC(COleDataSource)
 public:
  COleDataSource();
  // Frees the cached blocks.
  ~COleDataSource() override;

  // The source takes over the block; a block cached before for the format is
  // freed. lpFormatEtc, when given, must ask for global memory.
  void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
  void Empty();
  BOOL IsCached(CLIPFORMAT cfFormat) const;

  // Copies the cached formats onto the clipboard, which takes over the maker's
  // reference (released when the clipboard's content next changes). FALSE
  // when the clipboard could not be opened or a format not set: the clipboard
  // is then left empty and the source stays with its maker.
  BOOL SetClipboard();

  // Drags the source: waits in the drop source's OnBeginDrag until the mouse
  // leaves the start rectangle (by default the cursor's point widened by
  // COleDropSource::nDragMinDist; a given null rectangle starts at once) or
  // the drag delay passes, then runs the drag. The effect the drop took, or
  // DROPEFFECT_NONE when the drag never began or was cancelled.
  DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                        LPCRECT lpRectStartDrag = nullptr, COleDropSource* pDropSource = nullptr);

  // The interface asked for (IID_IDataObject or IID_IUnknown), without a
  // reference added; null for others.
  LPUNKNOWN GetInterface(const void* pIID);

  HRESULT QueryInterface(REFIID iid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetData(LPFORMATETC pFormatEtcIn, LPSTGMEDIUM pMedium) override;
  HRESULT QueryGetData(LPFORMATETC pFormatEtc) override;

 private:
  std::map<CLIPFORMAT, HGLOBAL> m_cache;
  ULONG m_dwRef;
};

// The taking side: a wrapper around a data object (of the clipboard, a drop
// or any source).
class COleDataObject {
 public:
  COleDataObject();
  // Releases the data object it holds (when attached with auto release).
  ~COleDataObject();
  COleDataObject(const COleDataObject&) = delete;
  COleDataObject& operator=(const COleDataObject&) = delete;

  // Holds the data object, releasing the one held before. With bAutoRelease
  // the wrapper takes over one reference and releases it when it lets go.
  void Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease = TRUE);
  // Lets go of the data object without releasing it and returns it.
  LPDATAOBJECT Detach();
  // Lets go of the data object, releasing it when attached with auto release.
  void Release();
  // Attaches to the clipboard's content (read when asked, so it follows the
  // clipboard). TRUE.
  BOOL AttachClipboard();

  LPDATAOBJECT GetIDataObject() const { return m_lpDataObject; }
  BOOL IsAutoRelease() const { return m_bAutoRelease; }

  BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
  // A new file (the caller deletes it) holding the format's bytes, read from
  // the start; null when the format is not offered.
  CFile* GetFileData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);

 private:
  LPDATAOBJECT m_lpDataObject;
  BOOL m_bAutoRelease;
};

// Whether the data holds something the framework's client items could be made
// from: an embedded object, an embeddable source or a file name, or a static
// picture (metafile, enhanced metafile, bitmap or DIB). The framework's
// COleClientItem::CanCreateFromData answers with it.
BOOL PfCanCreateFromData(COleDataObject* pDataObject);

// The framework's drag source. It starts a drag with the button that is held:
// releasing that button drops, pressing the other one (or escape) cancels.
// It lives where its maker puts it: AddRef and Release only count.
class COleDropSource : public CObject, public IDropSource {
  DECLARE_DYNAMIC(COleDropSource)
 public:
  // Drops on the left button, cancels on the right; not started.
  COleDropSource();
  ~COleDropSource() override;

  // Waits for the drag to begin: TRUE once the mouse has left the start
  // rectangle (an empty one is taken as the cursor's point widened by
  // nDragMinDist) or nDragDelay milliseconds have passed with the button held;
  // FALSE when the button is released, the other one pressed or escape
  // pressed first, or when there is no drag input. hWnd names the window that
  // has the mouse.
  virtual BOOL OnBeginDrag(HWND hWnd);

  HRESULT QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState) override;
  // DRAGDROP_S_USEDEFAULTCURSORS.
  HRESULT GiveFeedback(DWORD dropEffect) override;

  HRESULT QueryInterface(REFIID iid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

  BOOL m_bDragStarted;
  DWORD m_dwButtonCancel;
  DWORD m_dwButtonDrop;
  CRect m_rectStartDrag;

  // The system's drag settings; the user interface sets them from the desktop's.
  static UINT nDragMinDist;
  static UINT nDragDelay;

 protected:
  // Drop with the button held now (left before right), cancel with the other.
  void ChooseButtons(DWORD dwKeyState);

 private:
  ULONG m_dwRef;
};

inline constexpr IID IID_IDropSource = {0x00000121, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

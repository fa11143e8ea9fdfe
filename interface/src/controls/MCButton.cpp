/*
 * Runs buttons that show pictures, in place of the system's own drawing. Mouse and key handlers of
 * the common base keep a resting, a pressed and a disabled picture index, and a draw request
 * reflected from the parent picks one of them from the item's state. One button kind composes its
 * own screen bitmaps at the first draw and keeps them, while a lighter kind draws pictures
 * borrowed from the image manager. Others build on these or on the plain button to repeat a
 * command on a timer or drop a menu. The functions at the end carry button states to and from
 * dialog variables.
 */
#include "interface/controls/MCButton.h"

#include <stdint.h>
#include <stdio.h>

#include <new>
#include <string>

#include "MCScreenDC.h"
#include "interface/registry/MCUtilities.h"

namespace {

// A bitmap of the screen's format made from a bitmap resource, or FALSE.
BOOL LoadResourceBitmap(CBitmap* bitmap, const char* name) {
  size_t size = 0;
  const BYTE* dib = MCBitmapResources::Find(name, &size);
  if (!dib) return FALSE;
  const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  // The pixels follow the header and colour table, so their start is computed from the header.
  // Zero, or a start at or past the end of the bytes, is refused.
  const DWORD offset = PfDibHeaderSize(header);
  if (!offset || offset >= size) return FALSE;
  MCScreenDC screen;
  HBITMAP h = ::CreateDIBitmap(screen.hdc, header, CBM_INIT, dib + offset, reinterpret_cast<const BITMAPINFO*>(dib),
                               DIB_RGB_COLORS);
  return h && bitmap->Attach(h);
}

// Replaces a button's pictures with the run of bitmap resources that nameOf
// names (an id or a text kept in its store) for 0, 1, ... up to the first one
// missing, then sizes the button.
template <class NameOf>
BOOL LoadResourceRun(MCButton* button, NameOf nameOf) {
  // The old pictures go before the first look-up, so a run whose first picture is missing leaves
  // the button with none and still returns TRUE.
  button->DeleteBitmaps(1);
  for (int i = 0; i < MCButton::kMaxResourceImages; ++i) {
    // Keeps the text alive for this round, because the returned name may point into it.
    std::string store;
    const char* name = nameOf(i, store);
    // The run has no gaps: with pictures 0, 1 and 3 present, only 0 and 1 are loaded.
    if (!MCBitmapResources::Find(name)) break;
    CBitmap* image = new (std::nothrow) CBitmap;
    if (!image) {
      TRACE("Could not allocate new CBitmap\n");
      return FALSE;
    }
    if (!LoadResourceBitmap(image, name)) {
      delete image;
      break;
    }
    // The button owns the image from here on and deletes it in DeleteBitmap.
    button->AddBitmap(image, -1);
  }
  button->SizeToContent();
  return TRUE;
}

// The pixels of a bitmap as top-down 32-bit rows (blue, green, red, unused).
BOOL ReadPixels(CBitmap* bitmap, int w, int h, std::vector<DWORD>& out) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height asks for top-down rows, so pixel (x, y) is element y * w + x. Rows of 32-bit
  // pixels need no padding.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  out.assign((size_t)w * (size_t)h, 0);
  MCScreenDC screen;
  // GetDIBits returns the number of rows copied, so zero is a failure.
  return ::GetDIBits(screen.hdc, (HBITMAP)bitmap->GetSafeHandle(), 0, (UINT)h, out.data(), &info, DIB_RGB_COLORS) > 0;
}

// The counterpart of ReadPixels, with the same layout; the vector must hold w * h values.
BOOL WritePixels(CBitmap* bitmap, int w, int h, const std::vector<DWORD>& pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  MCScreenDC screen;
  return ::SetDIBits(screen.hdc, (HBITMAP)bitmap->GetSafeHandle(), 0, (UINT)h, pixels.data(), &info, DIB_RGB_COLORS) >
         0;
}

// A COLORREF has red in its lowest byte and a 32-bit pixel has blue there, so pure red changes
// from 0x0000FF to 0xFF0000. ColorOf swaps them back.
DWORD PixelOf(COLORREF c) { return (DWORD)GetBValue(c) | (DWORD)GetGValue(c) << 8 | (DWORD)GetRValue(c) << 16; }
COLORREF ColorOf(DWORD p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

// Frames of the button: the library's raised, lowered and focus frames.
void RaisedFrame(CDC* dc, const CRect& r) { MCDrawRaisedRect(dc, &r); }
void LoweredFrame(CDC* dc, const CRect& r) { MCDrawLoweredRect(dc, &r); }
// Takes the rectangle by value, so the inset does not reach the caller. A face of 6 units or less
// in either direction gets no frame.
void FocusFrame(CDC* dc, CRect r) {
  r.DeflateRect(3, 3);
  if (r.Width() > 0 && r.Height() > 0) MCDrawFocusRect(dc, &r);
}

// Styles 0, 1 and 3 flip between pictures 0 and 1. Style 2 walks through all the pictures and
// wraps, so with four of them 3 is followed by 0. Other styles stay at 0.
int NextState(int style, int state, int count) {
  switch (style) {
    case 0:
    case 1:
    case 3: return state == 0 ? 1 : 0;
    case 2: return state + 1 < count ? state + 1 : 0;
    default: return 0;
  }
}

void Resize(CWnd* wnd, int cx, int cy) {
  // Without a window nothing happens. The move does not repaint; that is left to the caller.
  if (wnd->m_hWnd) wnd->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void Command(CWnd* button) {
  HWND parent = ::GetParent(button->m_hWnd);
  // Sent rather than posted, so the parent has handled the click by the time this returns.
  if (parent) ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(button->GetDlgCtrlID(), BN_CLICKED), (LPARAM)button->m_hWnd);
}

}  // namespace

// --- MCStateButton -----------------------------------------------------------

IMPLEMENT_DYNAMIC(MCStateButton, CWnd)

BEGIN_MESSAGE_MAP(MCStateButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_ENABLE()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

int MCStateButton::SetButtonState(int state) {
  const int old = m_nState;
  // With no pictures loaded every state falls back to 0, so the pictures must be loaded before a
  // state is set.
  if (state < 0 || state >= GetImageCount()) state = 0;
  m_nState = state;
  if (state != old && m_hWnd) Invalidate(FALSE);
  return old;
}

int MCStateButton::SetDisabledState(int state) {
  const int old = m_nDisabledState;
  // Stored unchecked and without a repaint. MCButton::DrawItem draws nothing for an index outside
  // its pictures.
  m_nDisabledState = state;
  return old;
}

int MCStateButton::SetButtonMode(int mode) {
  const int old = m_nMode;
  m_nMode = mode;
  return old;
}

MCStateButton::Style MCStateButton::SetButtonStyle(Style style) {
  const Style old = m_nStyle;
  m_nStyle = style;
  return old;
}

int MCStateButton::GetButtonStateNext(int state) {
  // -1 stands for the current state. Nothing is changed here; the handlers store the result as the
  // pressed picture.
  return NextState(m_nStyle, state == -1 ? m_nState : state, GetImageCount());
}

BOOL MCStateButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // The parent passes its draw request back to the button. Returning TRUE marks it as handled, so
  // the plain button's handling is skipped.
  if (message == WM_DRAWITEM && lParam) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
  }
  return CButton::OnChildNotify(message, wParam, lParam, pResult);
}

int MCStateButton::ShowIndexFor(UINT itemState) {
  // Disabled is tested first, so a button disabled while held down shows the disabled picture.
  if (itemState & ODS_DISABLED)
    m_nShown = m_nDisabledState;
  else if (itemState & ODS_SELECTED)
    m_nShown = m_nPressed;
  else
    m_nShown = m_nState;
  return m_nShown;
}

void MCStateButton::SendCommand() { Command(this); }

// Asks the system button, which drops its pushed state when the pointer is dragged off. The
// release handlers use this to tell a click from a cancelled press.
BOOL MCStateButton::IsPushedIn() const { return (SendMessage(BM_GETSTATE) & BST_PUSHED) != 0; }

void MCStateButton::OnLButtonDown(UINT, CPoint) {
  if (m_nStyle == kStatic) return;
  if (GetFocus() != this) SetFocus();
  // Worked out before Default, because the system's press handling repaints the button and the
  // pressed picture must be known by then.
  m_nPressed = GetButtonStateNext();
  if (!(m_nMode & kModeCommandOnPress)) {
    Default();
    return;
  }
  // Default is not called in this mode, so the system button does not start a press of its own and
  // sends no second click on release. The pushed look is therefore set by hand.
  if (m_nStyle == kPush) SetState(TRUE);
  SendCommand();
}

void MCStateButton::OnLButtonUp(UINT, CPoint) {
  if (m_nStyle == kStatic) return;
  if (m_nMode & kModeCommandOnPress) {
    if (m_nStyle == kPush) SetState(FALSE);
    return;
  }
  // A toggle or cycler takes the picture it showed pressed when it is
  // released over itself; dragged off, it keeps its state.
  if ((m_nStyle == kToggle || m_nStyle == kMultiState) && IsPushedIn()) m_nState = m_nPressed;
  // Comes after the state change, since the system button clears the pushed state and notifies the
  // parent in this call; a handler that reads the state then sees the new one.
  Default();
}

void MCStateButton::OnKeyDown(UINT key, UINT, UINT) {
  if (key != VK_SPACE) {
    Default();
    return;
  }
  if (m_nStyle == kStatic) return;
  // Computed from the resting state, which changes only on release, so repeats of a held key give
  // the same picture.
  m_nPressed = GetButtonStateNext();
  if (m_nMode & kModeCommandOnPress) {
    SendCommand();
    return;
  }
  Default();
}

void MCStateButton::OnKeyUp(UINT key, UINT, UINT) {
  if (key != VK_SPACE) {
    Default();
    return;
  }
  // In command-on-press mode the key-down handler has already done everything.
  if (m_nStyle == kStatic || (m_nMode & kModeCommandOnPress)) return;
  if ((m_nStyle == kToggle || m_nStyle == kMultiState) && IsPushedIn()) m_nState = m_nPressed;
  Default();
}

void MCStateButton::OnMouseMove(UINT, CPoint point) {
  // The light button tracks the pointer disabled too: it draws no frame.
  if ((m_nMode & kModeFrames) && (IsWindowEnabled() || IsKindOf(RUNTIME_CLASS(MCButton2)))) {
    // The hover rests on the mouse capture: it is taken when the pointer enters, so that moves
    // outside the button still arrive here and can end the hover.
    if (!m_bHover) {
      GetClientRect(&m_rectHover);
      if (m_rectHover.PtInRect(point)) {
        SetCapture();
        m_bHover = 1;
        Invalidate(FALSE);
      }
    } else if (!m_rectHover.PtInRect(point)) {
      // Losing the capture clears the hover.
      if (GetCapture() == this) ::ReleaseCapture();
      // Releasing the capture runs OnCaptureChanged, which normally has cleared the flag already;
      // the test avoids a second repaint.
      if (m_bHover) {
        m_bHover = 0;
        Invalidate(FALSE);
      }
    }
  }
  Default();
}

void MCStateButton::OnCaptureChanged(CWnd*) {
  if (m_nMode & kModeFrames) {
    // The frame follows the real holder of the capture, so it also goes away when another window
    // takes the mouse.
    const int hover = ::GetCapture() == m_hWnd;
    if (hover != m_bHover) {
      m_bHover = hover;
      Invalidate(FALSE);
    }
  }
  Default();
}

void MCStateButton::OnEnable(BOOL) {
  Default();
  // The enabled and disabled states can show different pictures, so the whole face is redrawn.
  Invalidate(FALSE);
}

// --- MCButton ----------------------------------------------------------------

IMPLEMENT_DYNCREATE(MCButton, CWnd)

BEGIN_MESSAGE_MAP(MCButton, MCStateButton)
END_MESSAGE_MAP()

MCButton::MCButton() : MCStateButton(kModeFrames) {}

BOOL MCButton::LoadBitmapResource(CBitmap* bitmap, const char* name) { return LoadResourceBitmap(bitmap, name); }

MCButton::~MCButton() { DeleteBitmaps(1); }

// Uses the control's caption as the name stem: "ok" loads "ok0", "ok1" and so on. An empty caption
// returns FALSE although the control is already subclassed. Missing pictures do not count as a
// failure.
BOOL MCButton::AutoLoad(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  CString text;
  GetWindowText(text);
  if (text.IsEmpty()) return FALSE;
  try {
    LoadBitmaps((const char*)text);
  } catch (...) {
    CString message;
    message.Format("Failed to load button images (%s)", (const char*)text);
    AfxMessageBox(message, MB_ICONERROR);
    return FALSE;
  }
  return TRUE;
}

BOOL MCButton::LoadBitmaps(UINT firstId) {
  // Ids are consecutive: a first id of 100 looks for 100, 101, 102 until one is missing.
  return LoadResourceRun(this, [firstId](int i, std::string&) { return MAKEINTRESOURCE(firstId + (UINT)i); });
}

BOOL MCButton::LoadBitmaps(const char* prefix) {
  const std::string stem = prefix ? prefix : "";
  return LoadResourceRun(this, [&stem](int i, std::string& store) {
    // The text is put in the caller's store so that the pointer returned next stays valid after
    // this function ends.
    store = stem + std::to_string(i);
    return store.c_str();
  });
}

CBitmap* MCButton::GetBitmap(int index) {
  return index >= 0 && index < (int)m_images.size() ? m_images[(size_t)index] : nullptr;
}

CBitmap* MCButton::GetComposedImage(int index) const {
  return index >= 0 && index < (int)m_composed.size() ? m_composed[(size_t)index] : nullptr;
}

BOOL MCButton::GetBitmapInfo(int index, BITMAP& info) {
  CBitmap* image = GetBitmap(index);
  if (!image || !image->GetSafeHandle()) return FALSE;
  return image->GetBitmap(&info) != 0;
}

void MCButton::SizeToContent() {
  BITMAP bm{};
  // The first picture sets the size of the button; without one the size stays as it is.
  if (GetBitmapInfo(0, bm)) Resize(this, bm.bmWidth, bm.bmHeight);
}

// Takes over the image. Any index outside the list, such as -1, appends.
void MCButton::AddBitmap(CBitmap* image, int index) {
  if (index < 0 || index > (int)m_images.size()) index = (int)m_images.size();
  m_images.insert(m_images.begin() + index, image);
  // The two lists stay in step, with slot i of one belonging to slot i of the other. Null means
  // that the picture is composed at its first draw.
  m_composed.insert(m_composed.begin() + index, nullptr);
}

void MCButton::DeleteBitmap(int index, int deleteImages) {
  if (index == -1) {
    DeleteBitmaps(deleteImages);
    return;
  }
  if (index < 0 || index >= (int)m_images.size()) return;
  CBitmap* source = m_images[(size_t)index];
  CBitmap* composed = m_composed[(size_t)index];
  // A composed picture is always the button's own: without deleteImages
  // only the source image is left to the caller.
  if (composed != source) delete composed;
  // Deleted after the comparison above, which keeps one object present in both lists from being
  // deleted twice.
  if (deleteImages) delete source;
  m_images.erase(m_images.begin() + index);
  m_composed.erase(m_composed.begin() + index);
}

void MCButton::DeleteBitmaps(int deleteImages) {
  // Runs from the end so that removing a picture does not shift the ones still to be removed.
  for (int i = (int)m_images.size() - 1; i >= 0; --i) DeleteBitmap(i, deleteImages);
}

COLORREF MCButton::SetTransparentColor(COLORREF color) {
  const COLORREF old = m_crTransparent;
  // Pictures already composed keep the colour they were made with, so set this before the first
  // draw.
  m_crTransparent = color;
  return old;
}

void MCButton::DrawItem(LPDRAWITEMSTRUCT item) {
  if (m_images.empty() || !item) return;
  const int index = ShowIndexFor(item->itemState);
  if (index < 0 || index >= (int)m_composed.size()) return;
  CBitmap* image = m_composed[(size_t)index];
  if (!image) {
    const UINT state = item->itemState;
    // CreateImage and the drawing callback take the picture index from itemState. The real flags
    // are put back straight after, because the focus test below reads them.
    item->itemState = (UINT)index;
    image = CreateImage(item);
    item->itemState = state;
    if (!image) return;
    // Kept until the picture is deleted, at the size the client area had when it was composed.
    m_composed[(size_t)index] = image;
  }
  CDC* dc = CDC::FromHandle(item->hDC);
  CRect rect(item->rcItem);
  {
    // Saves the mapping mode and extents changed below; the frames after the restore are again
    // drawn in the item's own coordinates.
    const int saved = dc->SaveDC();
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(image);
    dc->SetMapMode(m_nMapMode);
    mem.SetMapMode(m_nMapMode);
    // Maps the recorded logical extent onto the item's rectangle in both DCs. A zero extent would
    // be no valid scale and is skipped.
    if (m_sizeWindowExt.cx && m_sizeWindowExt.cy) {
      dc->SetWindowExt(m_sizeWindowExt);
      dc->SetViewportExt(rect.Width(), rect.Height());
      mem.SetWindowExt(m_sizeWindowExt);
      mem.SetViewportExt(rect.Width(), rect.Height());
    }
    CRect dest = rect;
    // The item's rectangle is in device units, while BitBlt wants the logical units of the mapping
    // just set.
    dc->DPtoLP(&dest);
    dc->BitBlt(dest.left, dest.top, dest.Width(), dest.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
    dc->RestoreDC(saved);
  }
  // Under the pointer only pictures 0 and 1 get a frame, raised and lowered. The focus frame gives
  // way to these and appears on picture 0 alone.
  if (m_bHover) {
    if (index == 0) RaisedFrame(dc, rect);
    if (index == 1) LoweredFrame(dc, rect);
  } else if ((item->itemState & ODS_FOCUS) && (m_nMode & kModeFrames) && index == 0) {
    FocusFrame(dc, rect);
  }
}

CBitmap* MCButton::CreateImage(DRAWITEMSTRUCT* item) {
  if (m_pfnDrawItem) {
    // The callback's bitmap becomes the button's own. DrawItem needs the mapping the callback left
    // in the DC, so it is recorded here; a null result falls through to the normal composition.
    if (CBitmap* image = m_pfnDrawItem(this, item)) {
      CDC* dc = CDC::FromHandle(item->hDC);
      m_nMapMode = dc->GetMapMode();
      m_sizeWindowExt = dc->GetWindowExt();
      return image;
    }
  } else {
    m_nMapMode = MM_TEXT;
    CRect client;
    GetClientRect(&client);
    m_sizeWindowExt = client.Size();
  }
  return ComposeFromSource(item);
}

CBitmap* MCButton::ComposeFromSource(DRAWITEMSTRUCT* item) {
  // Here itemState is the picture index set by DrawItem, not the usual flags.
  const int index = (int)item->itemState;
  CBitmap* source = GetBitmap(index);
  BITMAP bm{};
  if (!source || !source->GetSafeHandle() || !source->GetBitmap(&bm)) return nullptr;
  CRect client;
  GetClientRect(&client);
  const int cw = client.Width(), ch = client.Height(), w = bm.bmWidth, h = bm.bmHeight;
  if (cw <= 0 || ch <= 0 || w <= 0 || h <= 0) return nullptr;
  std::vector<DWORD> src;
  if (!ReadPixels(source, w, h, src)) return nullptr;
  MCScreenDC screen;
  CBitmap* image = new (std::nothrow) CBitmap;
  if (!image) return nullptr;
  if (!image->CreateCompatibleBitmap(screen.dc, cw, ch)) {
    delete image;
    return nullptr;
  }
  // The button face, with the source's pixels over it except those of the
  // transparent colour: natural size and centred when it fits, else
  // stretched over the whole face.
  std::vector<DWORD> out((size_t)cw * (size_t)ch, PixelOf(::GetSysColor(COLOR_BTNFACE)));
  const bool fits = w <= cw && h <= ch;
  // Half of the spare room goes to each side: a picture 16 wide on a face of 40 starts at 12.
  const int left = (cw - w) / 2, top = (ch - h) / 2;
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      int sx, sy;
      if (fits) {
        sx = x - left;
        sy = y - top;
        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      } else {
        // Picks one source pixel for each face pixel: with 40 source pixels over 20, x = 5 reads
        // pixel 10. The wide type keeps the product from overflowing.
        sx = (int)((long long)x * w / cw);
        sy = (int)((long long)y * h / ch);
      }
      // The top byte carries no colour and would upset the comparison with the transparent one.
      const DWORD p = src[(size_t)sy * (size_t)w + (size_t)sx] & 0xFFFFFF;
      // 0xFFFFFFFF means no transparent colour. A match must be exact, and the button face stays
      // visible there.
      if (m_crTransparent != 0xFFFFFFFF && ColorOf(p) == (m_crTransparent & 0xFFFFFF)) continue;
      out[(size_t)y * (size_t)cw + (size_t)x] = p;
    }
  }
  WritePixels(image, cw, ch, out);
  // Drawn after the pixels are written, since WritePixels covers the whole bitmap. Picture 1 gets
  // the sunken edge and the others the raised one.
  if (m_nMode & kModeEdge) {
    CDC mem;
    mem.CreateCompatibleDC(screen.dc);
    CBitmap* old = mem.SelectObject(image);
    CRect edge(0, 0, cw, ch);
    mem.DrawEdge(&edge, index == 1 ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    mem.SelectObject(old);
  }
  return image;
}

// --- MCFeedbackButton --------------------------------------------------------

IMPLEMENT_DYNCREATE(MCFeedbackButton, MCButton)

BEGIN_MESSAGE_MAP(MCFeedbackButton, MCButton)
ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL MCFeedbackButton::s_bInitialized = FALSE;

MCFeedbackButton::MCFeedbackButton() {
  // The class must exist before a window can be created. A failed attempt leaves the flag off, so
  // the next button built tries again.
  if (!s_bInitialized) Initialize();
}

BOOL MCFeedbackButton::Initialize() {
  // The class behaves as a button: it takes the button class's procedure
  // under its own name.
  WNDCLASS wc{};
  BOOL ok = ::GetClassInfo(nullptr, "Button", &wc);
  if (ok) {
    wc.hInstance = AfxGetInstanceHandle();
    wc.lpszClassName = "MCFeedbackButton";
    wc.hIcon = nullptr;
    wc.hCursor = nullptr;
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = nullptr;
    WNDCLASS existing{};
    // A class already registered under this instance counts as success.
    ok = ::GetClassInfo(wc.hInstance, "MCFeedbackButton", &existing) || ::RegisterClass(&wc) != 0;
  }
  if (!ok) TRACE("MCFeedbackButton::Initialize -- RegisterClass FAILED\n");
  s_bInitialized = ok;
  return ok;
}

BOOL MCFeedbackButton::PreCreateWindow(CREATESTRUCT& cs) {
  if (!MCButton::PreCreateWindow(cs)) return FALSE;
  // Set after the base class has run, so that its choice of class does not replace this one.
  cs.lpszClass = "MCFeedbackButton";
  return TRUE;
}

void MCFeedbackButton::OnLButtonDown(UINT flags, CPoint point) {
  // Each press starts slowly again: the first tick comes after kFirstDelay and later ones after
  // kRepeatDelay.
  m_flags &= (BYTE)~kFast;
  m_ptLast = point;
  m_nTimer = SetTimer((UINT_PTR)GetDlgCtrlID(), kFirstDelay);
  m_flags |= kHeld;
  MCButton::OnLButtonDown(flags, point);
}

void MCFeedbackButton::OnLButtonUp(UINT flags, CPoint point) {
  if (m_nTimer) KillTimer(m_nTimer);
  // The zero makes OnTimer ignore a tick that was already queued when the button was released.
  m_nTimer = 0;
  m_flags &= (BYTE)~kHeld;
  MCButton::OnLButtonUp(flags, point);
}

void MCFeedbackButton::OnMouseMove(UINT flags, CPoint point) {
  // OnTimer gets no position of its own, so the last one seen is kept for it.
  m_ptLast = point;
  MCButton::OnMouseMove(flags, point);
}

void MCFeedbackButton::OnTimer(UINT_PTR id) {
  if (!m_nTimer || id != m_nTimer) {
    Default();
    return;
  }
  if (!(m_flags & kFast)) {
    // Setting a timer under the same id replaces the running one, so the slow timer turns into the
    // fast one without a second timer.
    m_nTimer = SetTimer(id, kRepeatDelay);
    m_flags |= kFast;
  }
  CRect client;
  GetClientRect(&client);
  // Edges included: a pointer on the last row or column still repeats.
  if (m_ptLast.x >= client.left && m_ptLast.x <= client.right && m_ptLast.y >= client.top &&
      m_ptLast.y <= client.bottom) {
    // Posted rather than sent, so the timer handler does not wait for the parent. Off the button
    // the timer keeps running, and the repeats resume when the pointer returns.
    if (HWND parent = ::GetParent(m_hWnd))
      ::PostMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), (LPARAM)m_hWnd);
  }
}

// --- MCButton2 ---------------------------------------------------------------

IMPLEMENT_DYNCREATE(MCButton2, CWnd)

BEGIN_MESSAGE_MAP(MCButton2, MCStateButton)
END_MESSAGE_MAP()

void MCButton2::DrawItem(LPDRAWITEMSTRUCT item) {
  if (m_images.empty() || !item) return;
  const int index = ShowIndexFor(item->itemState);
  MCBitmap* image = GetImage(index);
  if (!image || image->IsEmpty()) return;
  CRect dest(item->rcItem);
  const CSize size = image->GetDimensions();
  // The whole picture goes into the item's rectangle. SizeToContent makes the two the same size,
  // and that is the condition for MCBitmap::Draw to choose a dense form.
  CRect src(0, 0, size.cx, size.cy);
  image->Draw(CDC::FromHandle(item->hDC), dest, src);
}

BOOL MCButton2::AutoLoad(UINT id, CWnd* parent, DWORD face, DWORD highlight, DWORD shadow) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  CString text;
  GetWindowText(text);
  if (text.IsEmpty()) return FALSE;
  try {
    LoadBitmaps((const char*)text, face, highlight, shadow);
  } catch (...) {
    CString message;
    message.Format("Failed to load button2 images (%s)", (const char*)text);
    AfxMessageBox(message, MB_ICONERROR);
    return FALSE;
  }
  return TRUE;
}

BOOL MCButton2::LoadBitmaps(const char* prefix, DWORD face, DWORD highlight, DWORD shadow) {
  // Only the pointers are dropped, because the pictures belong to the image manager and may be
  // shared with other buttons.
  m_images.clear();
  if (!prefix) prefix = "";
  // A resource module is a folder: its "<name>.bmp" files come before the
  // pictures the libraries registered (the look-up and the cache see to it).
  for (int i = 0; i < 10; ++i) {
    char name[300];
    snprintf(name, sizeof name, "%s%d", prefix, i);
    // Checked first because AddImage answers a missing name with a shared empty image instead of
    // null.
    if (!MCBitmapResources::Find(name)) break;
    MCBitmap* image = MCImageMgr::GetImageMgr().AddImage(name, face, highlight, shadow);
    if (!image || image->IsEmpty()) break;
    m_images.push_back(image);
  }
  SizeToContent();
  return TRUE;
}

void MCButton2::AddBitmap(MCBitmap* image, int index) {
  // The index rule is that of MCButton::AddBitmap, but the picture is only borrowed and has to
  // outlive its use here.
  if (index < 0 || index > (int)m_images.size()) index = (int)m_images.size();
  m_images.insert(m_images.begin() + index, image);
}

void MCButton2::SizeToContent() {
  if (m_images.empty() || !m_images[0]) return;
  MCBitmap* first = m_images[0];
  // An empty picture has no header to ask for its depth, so it counts as 0.
  m_nColorDepth = first->GetHeader() ? first->GetColorDepth() : 0;
  const CSize size = first->GetDimensions();
  m_nWidth = size.cx;
  m_nHeight = size.cy;
  Resize(this, m_nWidth, m_nHeight);
}

// --- MCCheckBox --------------------------------------------------------------

BOOL MCCheckBox::SubclassCheckBox(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  // Applies a setting made before there was a window; SetIndeterminate then only stored it.
  SetIndeterminate(m_bIndeterminate);
  return TRUE;
}

void MCCheckBox::SetIndeterminate(int on) {
  m_bIndeterminate = on;
  // The auto styles let the system button step through its checks by itself, with two or three
  // states.
  if (m_hWnd) CButton::SetButtonStyle(on ? BS_AUTO3STATE : BS_AUTOCHECKBOX);
}

// --- SECMenuButton and MCMenuButton ------------------------------------------

IMPLEMENT_DYNAMIC(SECMenuButton, CWnd)

BEGIN_MESSAGE_MAP(SECMenuButton, CButton)
END_MESSAGE_MAP()

SECMenuButton::~SECMenuButton() {
  // The owner's menu and picture are not destroyed with the button.
  m_menu.Detach();
  m_bitmap.Detach();
}

BOOL SECMenuButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_DRAWITEM && lParam) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
  }
  // A click reflected from the parent ends here: TRUE keeps the command from going on to the
  // parent's own handlers.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    OnBnClicked();
    if (pResult) *pResult = 0;
    return TRUE;
  }
  return CButton::OnChildNotify(message, wParam, lParam, pResult);
}

void SECMenuButton::DrawItem(LPDRAWITEMSTRUCT item) {
  if (!item) return;
  CDC* dc = CDC::FromHandle(item->hDC);
  CRect r(item->rcItem);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  // The sunken look needs the flag as well as the selected state. MCMenuButton turns the flag off
  // while its menu is open, so the button is drawn raised then.
  const bool down = (item->itemState & ODS_SELECTED) && m_bBtnPressed;
  CRect edge = r;
  dc->DrawEdge(&edge, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  // The owner's picture, or the caption, left of a small arrow that points
  // where the menu drops.
  CRect face = r;
  face.DeflateRect(3, 3);
  // Keeps ten units at the right free for the arrow, so the picture or caption is centred in what
  // remains.
  face.right -= 10;
  if (m_bitmap.GetSafeHandle()) {
    BITMAP bm{};
    m_bitmap.GetBitmap(&bm);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&m_bitmap);
    dc->BitBlt(face.left + (face.Width() - bm.bmWidth) / 2, face.top + (face.Height() - bm.bmHeight) / 2, bm.bmWidth,
               bm.bmHeight, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
  } else {
    CString text;
    GetWindowText(text);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(::GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    dc->DrawText(text, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  const int cx = r.right - 9, cy = r.top + r.Height() / 2;
  // Three bars of length 5, 3 and 1 form the arrow, as columns when it points right and as rows
  // when it points down.
  for (int i = 0; i < 3; ++i) {
    if (m_nMenuPos == kMenuRight)
      dc->FillSolidRect(cx + i, cy - 2 + i, 1, 5 - 2 * i, ::GetSysColor(COLOR_BTNTEXT));
    else
      dc->FillSolidRect(cx - 2 + i, cy - 1 + i, 5 - 2 * i, 1, ::GetSysColor(COLOR_BTNTEXT));
  }
  if (item->itemState & ODS_FOCUS) FocusFrame(dc, r);
}

void SECMenuButton::PostNcDestroy() { CButton::PostNcDestroy(); }

IMPLEMENT_DYNAMIC(MCMenuButton, SECMenuButton)

CPoint MCMenuButton::MenuPoint() const {
  CRect r;
  GetWindowRect(&r);
  // The menu opens from the top right or the bottom left corner. GetWindowRect gives screen
  // coordinates, which TrackPopupMenu expects.
  return m_nMenuPos == kMenuRight ? CPoint(r.right, r.top) : CPoint(r.left, r.bottom);
}

void MCMenuButton::OnBnClicked() {
  const CPoint at = MenuPoint();
  // Off while the menu is shown and on again at the end of the function. No path returns in
  // between, which matters because DrawItem would otherwise keep drawing the button raised.
  m_bBtnPressed = FALSE;
  HWND parent = ::GetParent(m_hWnd);
  // The parent is the menu's owner and gets the command of the chosen item. Without a menu or a
  // parent, the button is only redrawn.
  if (m_menu.m_hMenu && parent &&
      ::TrackPopupMenu(m_menu.m_hMenu, TPM_LEFTALIGN | TPM_LEFTBUTTON, at.x, at.y, 0, parent, nullptr)) {
    // The click that closed the menu must not open it again.
    MSG msg;
    ::PeekMessage(&msg, m_hWnd, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
  }
  m_bBtnPressed = TRUE;
  Invalidate();
  UpdateWindow();
}

void MCMenuButton::PostNcDestroy() {
  m_menu.Detach();
  m_bitmap.Detach();
  SECMenuButton::PostNcDestroy();
}

// --- data exchange -------------------------------------------------------------

namespace {

// Looks only among windows with a lasting C++ object, so a plain system radio button gives null
// and is handled by messages instead.
MCButton* ButtonOf(HWND hwnd) { return dynamic_cast<MCButton*>(CWnd::FromHandlePermanent(hwnd)); }

// The members of the radio group starting at first.
std::vector<HWND> RadioGroup(HWND first) {
  std::vector<HWND> group;
  for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    // The first member usually carries WS_GROUP itself and is exempt; the next window with that
    // style starts another group. Windows that are no members, such as a label in between, are
    // passed over and do not count in the positions.
    if (h != first && (::GetWindowLongPtr(h, GWL_STYLE) & WS_GROUP)) break;
    // Bitmap buttons are owner-drawn and never answer as radio buttons
    // themselves, so they count as members by their class.
    if (ButtonOf(h) || (::SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) group.push_back(h);
  }
  return group;
}

}  // namespace

void DDX_MCButtonCheck(CDataExchange* pDX, int nIDC, int& value) {
  HWND hwnd = pDX->PrepareCtrl(nIDC);
  MCButton* button = hwnd ? ButtonOf(hwnd) : nullptr;
  if (!button) return;
  if (pDX->m_bSaveAndValidate) {
    value = button->GetButtonState();
    return;
  }
  // The caller's variable is corrected too, since it is passed by reference. SetButtonState then
  // limits the value further by the number of pictures.
  if (value < 0 || value > 2) value = 0;
  button->SetButtonState(value);
}

void DDX_MCButtonRadio(CDataExchange* pDX, int nIDC, int& value) {
  HWND hwnd = pDX->PrepareCtrl(nIDC);
  if (!hwnd) return;
  const std::vector<HWND> group = RadioGroup(hwnd);
  if (pDX->m_bSaveAndValidate) {
    // Stays -1 when no member is set. If several are, the first one counts.
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      MCButton* button = ButtonOf(group[i]);
      const int set = button ? button->GetButtonState() : (int)::SendMessage(group[i], BM_GETCHECK, 0, 0);
      if (set) {
        value = (int)i;
        break;
      }
    }
    return;
  }
  for (size_t i = 0; i < group.size(); ++i) {
    // A value of -1, or one past the end of the group, matches no position and clears every
    // member.
    const int on = (int)i == value ? 1 : 0;
    if (MCButton* button = ButtonOf(group[i]))
      button->SetButtonState(on);
    else
      ::SendMessage(group[i], BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

void CheckMCButtonRadioItem(CWnd* parent, UINT first, UINT last, UINT checked) {
  if (!parent || !parent->m_hWnd) return;
  for (UINT id = first; id <= last && id >= first; ++id) {
    HWND hwnd = ::GetDlgItem(parent->m_hWnd, (int)id);
    // Ids without a control, and controls of another class, are skipped and keep their state.
    if (MCButton* button = hwnd ? ButtonOf(hwnd) : nullptr) button->SetButtonState(id == checked ? 1 : 0);
    // Without this stop the counter would wrap to 0 after the highest id, and a range starting at
    // 0 would run forever.
    if (id == 0xFFFFFFFFu) break;
  }
}

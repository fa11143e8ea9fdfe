/*
 * Implements an owner-drawn toggle button that carries a reference-counted element and an event
 * code beside its pictures. Setup reaches InitWindow through OnCreate for a new window, or through
 * the two subclassing calls for a control already in a dialog. When a picture is needed,
 * CreateImage asks the static draw hook first, then the base class, and at last paints a plain
 * face itself. Serialize carries the placement, the state and the element's data in one fixed
 * order.
 */
#include "interface/controls/MCMusicButton.h"

#include <new>

#include "MCScreenDC.h"
#include "interface/controls/MCGdiObj.h"
#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(MCMusicButton, MCButton, VERSIONABLE_SCHEMA | 1)

BEGIN_MESSAGE_MAP(MCMusicButton, MCButton)
ON_WM_CREATE()
END_MESSAGE_MAP()

MCButton::DrawItemFunc MCMusicButton::s_pfnDrawItemFunc = nullptr;

MCMusicButton::MCMusicButton() {
  m_nMode = kModeFrames | kModeCommandOnPress;
  m_nStyle = kToggle;
  // A COLORREF holds its bytes as 0x00BBGGRR, so 0x0000FF is pure red.
  m_crTransparent = 0x0000FF;
  m_nDisabledState = 2;
}

MCMusicButton::~MCMusicButton() { SetEvent(nullptr, 0); }

void MCMusicButton::InitWindow() {
  for (int i = 0; i < 3; ++i) AddBitmap(nullptr, -1);
}

int MCMusicButton::OnCreate(LPCREATESTRUCT) {
  Default();
  InitWindow();
  return 0;
}

// Subclassing an existing control sends no WM_CREATE, so OnCreate does not run and InitWindow has
// to be called here.
BOOL MCMusicButton::SubclassMusicButton(UINT id, CWnd* parent, ECBase* element) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  InitWindow();
  SetEvent(element, -1);
  return TRUE;
}

// The button holds one reference on its element: the old one is given back with Unref and a new
// one is taken with Ref. A null element just clears the pair, code included, which is how the
// destructor lets go.
void MCMusicButton::SetEvent(ECBase* element, int code) {
  if (m_pEvent) m_pEvent->Unref(1);
  m_pEvent = nullptr;
  m_nEventCode = 0;
  if (element) {
    element->Ref();
    m_pEvent = element;
    m_nEventCode = code;
  }
}

BOOL MCMusicButton::AutoLoad(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  InitWindow();
  try {
    LoadBitmaps(id);
  } catch (...) {
    CString message;
    message.Format("Failed to load music button images (%d)", (int)id);
    AfxMessageBox(message, MB_ICONERROR);
    return FALSE;
  }
  return TRUE;
}

BOOL MCMusicButton::LoadBitmaps(UINT id) {
  DeleteBitmaps(1);
  for (int i = 0; i < 2; ++i) {
    CBitmap* image = new (std::nothrow) CBitmap;
    if (!image) return FALSE;
    if (!LoadBitmapResource(image, MAKEINTRESOURCE(id))) {
      delete image;
      return FALSE;
    }
    AddBitmap(image, -1);
  }
  return TRUE;
}

CBitmap* MCMusicButton::CreateImage(DRAWITEMSTRUCT* item) {
  CBitmap* image = nullptr;
  if (s_pfnDrawItemFunc) image = s_pfnDrawItemFunc(this, item);
  if (image) {
    // With a picture from the hook, the map mode and window extent are copied from the item's DC;
    // the plain face below sets MM_TEXT and the client size in pixels instead.
    CDC* dc = CDC::FromHandle(item->hDC);
    m_nMapMode = dc->GetMapMode();
    m_sizeWindowExt = dc->GetWindowExt();
  } else {
    image = MCButton::CreateImage(item);
    if (!image) {
      // Without a picture of its own the button shows its plain face.
      CRect client;
      GetClientRect(&client);
      MCScreenDC screen;
      image = new (std::nothrow) CBitmap;
      if (!image) return nullptr;
      if (client.IsRectEmpty() || !image->CreateCompatibleBitmap(screen.dc, client.Width(), client.Height())) {
        delete image;
        return nullptr;
      }
      CDC mem;
      mem.CreateCompatibleDC(screen.dc);
      CBitmap* old = mem.SelectObject(image);
      mem.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
      // A bitmap can be selected into one DC at a time, so it is taken out of mem before it is
      // returned.
      mem.SelectObject(old);
      m_nMapMode = MM_TEXT;
      m_sizeWindowExt = client.Size();
    }
  }
  if (item->itemState == 1) {
    // The pressed picture carries a sunken frame along the item rectangle.
    MCScreenDC screen;
    CDC mem;
    mem.CreateCompatibleDC(screen.dc);
    CBitmap* old = mem.SelectObject(image);
    const int saved = mem.SaveDC();
    mem.SetMapMode(MM_TEXT);
    const CRect r(item->rcItem);
    MCGdiObj& gdi = MCGdiObj::GetGdiObj();
    gdi.SelectPen(&mem, PS_SOLID, 2, ::GetSysColor(COLOR_BTNSHADOW));
    mem.MoveTo(r.left, r.bottom);
    mem.LineTo(r.left, r.top);
    mem.LineTo(r.right, r.top);
    gdi.DeselectPen(&mem);
    gdi.SelectPen(&mem, PS_SOLID, 2, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    // The pen position outlives the change of pen, so the light lines go on from the top right
    // corner where the dark ones ended.
    mem.LineTo(r.right, r.bottom);
    mem.LineTo(r.left, r.bottom);
    gdi.DeselectPen(&mem);
    mem.RestoreDC(saved);
    mem.SelectObject(old);
  }
  return image;
}

void MCMusicButton::Serialize(CArchive& ar) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  if (ar.IsStoring()) {
    if (m_hWnd) GetWindowPlacement(&wp);
    ar << (UINT)wp.length << (UINT)wp.flags << (UINT)wp.showCmd << (int)wp.ptMinPosition.x << (int)wp.ptMinPosition.y
       << (int)wp.ptMaxPosition.x << (int)wp.ptMaxPosition.y << (int)wp.rcNormalPosition.left
       << (int)wp.rcNormalPosition.top << (int)wp.rcNormalPosition.right << (int)wp.rcNormalPosition.bottom;
    ar << m_nState << m_nShown << m_nPressed << m_nDisabledState << m_nMode << (int)m_nStyle << (UINT)m_crTransparent;
    if (m_pEvent) m_pEvent->Serialize(ar);
    return;
  }
  UINT length = 0, flags = 0, show = 0;
  int v[8] = {};
  ar >> length >> flags >> show;
  for (int& x : v) ar >> x;
  wp.flags = flags;
  wp.showCmd = show;
  wp.ptMinPosition = {v[0], v[1]};
  wp.ptMaxPosition = {v[2], v[3]};
  wp.rcNormalPosition = {v[4], v[5], v[6], v[7]};
  // The whole placement is read before this test, so one of another length is skipped without
  // putting the reads below out of step.
  if (m_hWnd && length == sizeof wp) SetWindowPlacement(&wp);
  int style = 0;
  UINT transparent = 0;
  ar >> m_nState >> m_nShown >> m_nPressed >> m_nDisabledState >> m_nMode >> style >> transparent;
  m_nStyle = (Style)style;
  m_crTransparent = transparent;
  // As when storing: the element's data follows only when the button has
  // an element.
  if (m_pEvent) m_pEvent->Serialize(ar);
}

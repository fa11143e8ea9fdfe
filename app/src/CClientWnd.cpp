// The workspace background: a tiled picture from a resource module.
#include "app/CClientWnd.h"

#include <string>

#include "app/AppPictures.h"
#include "interface/registry/MCPluginIds.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/states/Preferences.h"

BEGIN_MESSAGE_MAP(CClientWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

namespace {

const char kSection[] = "Settings\\Background";

// The picture id of a module's folder as a bitmap file, made into picture;
// FALSE when the module or the file is not there or is not a bitmap.
BOOL LoadFromModule(const CString& module, int id, MCBitmap& picture) {
  // A refused name or a missing folder leaves the handle as it was.
  SetResourceModule(module.c_str());
  CString folder = MCGetResourceFolder(AfxGetResourceHandle());
  if (folder.IsEmpty()) return FALSE;
  BOOL made = FALSE;
  {
    const std::string key = "workspace-picture";
    const std::string path = std::string(folder.c_str()) + "/" + std::to_string(id) + ".bmp";
    if (MCBitmapResources::RegisterFile(key.c_str(), path.c_str())) {
      made = picture.Create(key.c_str()) != 0;
      MCBitmapResources::Unregister(key.c_str());
    }
  }
  // The normal resource module again.
  ResetResourceModule();
  return made;
}

}  // namespace

CClientWnd::~CClientWnd() { delete m_pImage; }

void CClientWnd::LoadPicture() {
  delete m_pImage;
  m_pImage = nullptr;
  m_nImageId = LoadIntPreference(kSection, "Image", kDefaultWallpaperId);
  if (m_nImageId < 0) return;
  CString module = LoadStringPreference(kSection, "Module", "Wallpaper.DLL");
  auto* picture = new MCBitmap;
  BOOL made = LoadFromModule(module, m_nImageId, *picture);
  if (!made) {
    RegisterAppPictures();
    std::string key = BuiltInPictureKey(module.c_str(), m_nImageId);
    made = !key.empty() && picture->Create(key.c_str());
  }
  if (!made) {
    // A module or picture that cannot be loaded leaves the system's colour.
    delete picture;
    return;
  }
  if (MCPalette* shared = MCPalette::GetSharedPalette()) {
    picture->SetAutoDelete(FALSE);
    picture->SetPalette(shared);
    picture->MapColorsToPalette();
  }
  m_pImage = picture;
}

void CClientWnd::LoadBackground() {
  m_bLoaded = TRUE;
  LoadPicture();
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL CClientWnd::OnEraseBkgnd(CDC* pDC) {
  if (!m_bLoaded) {
    m_bLoaded = TRUE;
    LoadPicture();
  }
  CSize size = m_pImage ? m_pImage->GetDimensions() : CSize(0, 0);
  if (!m_pImage || size.cx <= 0 || size.cy <= 0) return CWnd::OnEraseBkgnd(pDC);
  CRect area;
  if (pDC->GetClipBox(&area) == NULLREGION || area.IsRectEmpty()) GetClientRect(&area);
  // Tiles from the window's origin: the first corner at or left of and above
  // the area's top-left corner.
  auto floorTo = [](int v, int step) { return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step; };
  CRect src(0, 0, size.cx, size.cy);
  for (int y = floorTo(area.top, size.cy); y < area.bottom; y += size.cy)
    for (int x = floorTo(area.left, size.cx); x < area.right; x += size.cx) {
      CRect dest(x, y, x + size.cx, y + size.cy);
      m_pImage->Draw(pDC, dest, src);
    }
  return TRUE;
}

void CClientWnd::OnContextMenu(CWnd*, CPoint point) {
  CWnd* main = AfxGetMainWnd();
  CMenu* bar = main ? main->GetMenu() : nullptr;
  if (!bar) return;
  int index = MCGetMenuIndex(bar, (UINT)IDS_MENU_TOOLS);
  if (index < 0) return;
  CMenu* tools = bar->GetSubMenu(index);
  if (tools) tools->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, main);
}

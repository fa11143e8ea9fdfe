// The workspace behind the document windows: the main frame's MDI client,
// subclassed to tile a background picture over it and to offer the Tools
// menu as its context menu.
//
// Settings "Settings\Background": "Image" (default 24576; negative: no
// picture) and "Module" (default "Wallpaper.DLL"), the resource module the
// picture comes from. A module is a folder of resource files found by name
// only below the program's folder (SetResourceModule); its picture N is the
// bitmap file "N.bmp" there. The default module's picture is also built in,
// so the workspace has it without any files. Nothing named by the setting
// is ever run: a module only gives pictures.
#pragma once

#include "interface/controls/MCBitmap.h"
#include "platform/framework.h"

class CClientWnd : public CWnd {
  DECLARE_MESSAGE_MAP()

 public:
  CClientWnd() = default;
  ~CClientWnd() override;

  // (Re)loads the picture and repaints the whole window at once.
  void LoadBackground();

  const MCBitmap* GetPicture() const { return m_pImage; }
  int GetImageId() const { return m_nImageId; }

 protected:
  // Reads the settings and makes the picture; no repaint.
  void LoadPicture();
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);

  BOOL m_bLoaded = FALSE;
  int m_nImageId = -1;
  MCBitmap* m_pImage = nullptr;
};

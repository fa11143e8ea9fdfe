// MCOpusWnd: the base of every view's child frame. It binds the frame to its
// document, performance and view, loads and saves the frame's preferences
// around its life, titles the frame "<document> - <view>", shows the view's
// own "&View" menu in the main menu while it is active, makes its document
// the active one, and closes the document with its last visible frame.
#pragma once

#include "platform/framework.h"

class ECPerformance;
class MCOpusDoc;

class MCOpusWnd : public CMDIChildWnd {
  DECLARE_DYNCREATE(MCOpusWnd)
  DECLARE_MESSAGE_MAP()
 public:
  MCOpusWnd();
  ~MCOpusWnd() override;

  virtual UINT GetViewID() const { return m_nViewID; }
  virtual void SetViewID(UINT viewID) { m_nViewID = viewID; }
  virtual MCOpusDoc* GetDocument() const { return m_pDocument; }
  // Also takes the document's performance (none without a document).
  virtual void SetDocument(MCOpusDoc* document);
  virtual ECPerformance* GetPerformance() const { return m_pPerformance; }
  virtual void SetPerformance(ECPerformance* performance) { m_pPerformance = performance; }
  // Binds document, performance and view id; the first pane becomes the
  // active view when there is none.
  virtual void InitFrame(MCOpusDoc* document, UINT viewID);
  // The placement kept in the section; without a stored size the normal
  // rectangle is the whole maximized screen.
  virtual WINDOWPLACEMENT GetDefaultPlacement(LPCTSTR section);
  // Views' frames load and save their own settings; nothing here.
  virtual void LoadPrefs() {}
  virtual void SavePrefs() {}
  // Puts the frame's view menu in the main menu bar as "&View" (after
  // "&Edit" when there was none), or takes "&View" out for a view without one.
  virtual void ReplaceViewMenu();
  virtual LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);

  void ActivateFrame(int nCmdShow = -1) override;
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;
  void OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt);

  // The frame's small icon; the frame destroys it with itself.
  void SetSmallIcon(HICON icon);

  BOOL IsInitialized() const { return m_bInitialized; }
  BOOL IsActivated() const { return m_bActivated; }

  // The shared menus of views, preference categories and palette pages,
  // built on the first activation of any frame.
  static HMENU s_hViewMenu;
  static HMENU s_hPrefsMenu;
  static HMENU s_hPaletteMenu;

  afx_msg void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd);
  afx_msg void OnClose();
  afx_msg void OnDestroy();

 protected:
  // Makes the frame's document the active one; when that changes it, the
  // document hears of its selection and position, and the idle devices take
  // its programs and controllers.
  void ActivateDocument(MCOpusDoc* before);

  UINT m_nViewID;
  MCOpusDoc* m_pDocument;
  ECPerformance* m_pPerformance;
  unsigned m_bInitialized : 1;
  unsigned m_bActivated : 1;
  HICON m_hSmallIcon;
};

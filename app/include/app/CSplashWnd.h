// The splash window: a top-most picture shown during start-up with a line
// of progress messages; the same window is the About box, with the credits
// scrolling over the picture. A click or a key hides it.
#pragma once

#include "interface/controls/MCBitmap.h"
#include "interface/controls/MCMarquee.h"
#include "platform/framework.h"

// String ids of the splash messages and the credits.
enum : UINT {
  IDS_SPLASH_RESOURCES = 203,
  IDS_SPLASH_APPLICATION = 204,
  IDS_SPLASH_COMPONENTS = 205,
  IDS_SPLASH_PLUGINS = 206,
  IDS_SPLASH_WAIT = 207,
  IDS_SPLASH_CREDITS = 210,
};

class CSplashWnd : public CWnd {
  DECLARE_MESSAGE_MAP()

 public:
  CSplashWnd();
  ~CSplashWnd() override;

  // The program's one splash window (made on first use, kept to the end).
  static CSplashWnd& TheSplash();

  void ShowSplash();
  // A start that shows no window (a print to a port) keeps the splash
  // hidden: ShowSplash then does nothing.
  void KeepHidden(BOOL keep) { m_bKeepHidden = keep; }
  void SetStatusMessage(UINT id);
  void HideSplash();
  void ShowAbout(UINT id);
  // Takes the window down (at shut-down).
  void DestroySplash();

  const CString& GetStatusText() const { return m_strStatus; }
  MCMarquee& GetMarquee() { return m_wndMarquee; }
  const MCBitmap& GetPicture() const { return m_bitmap; }

  static const CRect s_rectStatus;
  static constexpr COLORREF kTextColor = 0xFFFF00;

  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override {}

 protected:
  // Messages that dismiss the window: a button pressed or a key.
  static bool Dismisses(UINT message);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }

  MCBitmap m_bitmap;
  CString m_strStatus;
  MCMarquee m_wndMarquee;
  CFont m_font;
  BOOL m_bKeepHidden = FALSE;
};

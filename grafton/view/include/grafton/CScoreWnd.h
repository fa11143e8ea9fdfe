// The score's child frame: the notation view as its active view, the view's
// bar docked at its top, its placement kept under "\PlugIns\Views\Music
// Score". It hands the view its document, its activation and the track
// box's Return (message 0x3100).
#pragma once

#include "grafton/CScoreBar.h"
#include "interface/document/MCOpusWnd.h"

class CGrafton;

class CScoreWnd : public MCOpusWnd {
  DECLARE_DYNCREATE(CScoreWnd)
  DECLARE_MESSAGE_MAP()
 public:
  static const char kSection[];
  enum : UINT { WM_TRACKS_CHOSEN = 0x3100 };

  CScoreWnd();
  ~CScoreWnd() override;

  void InitFrame(MCOpusDoc* document, UINT viewID) override;
  // The kept placement; without one the workspace tiles its frames and this
  // frame's placement is taken as it is then.
  WINDOWPLACEMENT GetDefaultPlacement(LPCTSTR section) override;
  void LoadPrefs() override;
  void SavePrefs() override;
  void ActivateFrame(int nCmdShow = -1) override;

  CGrafton* GetScoreView() const { return m_pView; }
  CScoreBar& GetScoreBar() { return m_bar; }

  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg LRESULT OnTracksChosen(WPARAM, LPARAM);

 protected:
  CScoreBar m_bar;
  CGrafton* m_pView = nullptr;
};

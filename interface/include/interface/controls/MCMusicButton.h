// The bitmap button of the symbol palettes and notation bars: it holds a
// prototype element and shows its symbol, drawn by one process-wide
// draw-item function that the notation view installs.
#pragma once

#include "interface/controls/MCButton.h"

class ECBase;

class MCMusicButton : public MCButton {
  DECLARE_SERIAL(MCMusicButton)

 public:
  MCMusicButton();
  ~MCMusicButton() override;

  BOOL AutoLoad(UINT id, CWnd* parent) override;
  BOOL LoadBitmaps(UINT id) override;
  using MCButton::LoadBitmaps;
  virtual BOOL SubclassMusicButton(UINT id, CWnd* parent, ECBase* element);
  virtual ECBase* GetEvent() const { return m_pEvent; }
  virtual int GetEventCode() const { return m_nEventCode; }
  virtual void SetEvent(ECBase* element, int code);
  void Serialize(CArchive& ar) override;

  static void SetDrawItemFunc(DrawItemFunc func) { s_pfnDrawItemFunc = func; }
  static DrawItemFunc GetDrawItemFunc() { return s_pfnDrawItemFunc; }
  static DrawItemFunc s_pfnDrawItemFunc;

 protected:
  CBitmap* CreateImage(DRAWITEMSTRUCT* item) override;
  virtual void InitWindow();
  virtual int OnCreate(LPCREATESTRUCT cs);
  DECLARE_MESSAGE_MAP()

 private:
  ECBase* m_pEvent = nullptr;
  int m_nEventCode = 0;
};

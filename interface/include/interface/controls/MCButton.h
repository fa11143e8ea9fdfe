// Owner-drawn buttons that show a picture per state instead of a caption:
// the composing bitmap button, the button that repeats while held, the light
// button over the shared image cache, the check box that can take a third
// state, and the button that drops a menu beside itself.
#pragma once

#include <vector>

#include "interface/controls/MCBitmap.h"
#include "platform/framework.h"

// What the bitmap buttons share: a picture index per state, the style that
// steps through them, the mode, and the press, key and hover handling.
class MCStateButton : public CButton {
  DECLARE_DYNAMIC(MCStateButton)
  DECLARE_MESSAGE_MAP()

 public:
  // Any other value behaves as a push button whose next state is 0.
  enum Style : int { kPush = 0, kToggle = 1, kMultiState = 2, kStatic = 3 };
  // Bits of the button mode.
  enum { kModeFrames = 1, kModeCommandOnPress = 4, kModeEdge = 8 };

  virtual int GetImageCount() const = 0;
  virtual int GetButtonState() const { return m_nState; }
  virtual int SetButtonState(int state);
  virtual int GetDisabledState() const { return m_nDisabledState; }
  virtual int SetDisabledState(int state);
  virtual int GetButtonMode() const { return m_nMode; }
  virtual int SetButtonMode(int mode);
  virtual Style GetButtonStyle() const { return m_nStyle; }
  virtual Style SetButtonStyle(Style style);
  virtual int GetButtonStateNext(int state = -1);
  int GetShownIndex() const { return m_nShown; }
  BOOL IsHovering() const { return m_bHover; }
  // Drawing is reflected to the button itself.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 protected:
  explicit MCStateButton(int mode) : m_nMode(mode) {}
  // The picture index a drawing of the item state shows (disabled, pressed
  // or the current state), kept as the shown index.
  int ShowIndexFor(UINT itemState);
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  virtual void OnMouseMove(UINT flags, CPoint point);
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
  virtual void OnEnable(BOOL enable);
  afx_msg void OnCaptureChanged(CWnd* other);

  // The command a press sends at once, as a click would.
  void SendCommand();
  // Whether the standard handling shows the button pushed in.
  BOOL IsPushedIn() const;

  int m_nState = 0;
  int m_nShown = 0;
  int m_nPressed = 0;
  int m_nDisabledState = 0;
  int m_nMode;
  Style m_nStyle = kPush;
  CRect m_rectHover;
  int m_bHover = 0;
};

class MCButton : public MCStateButton {
  DECLARE_DYNCREATE(MCButton)
  DECLARE_MESSAGE_MAP()

 public:
  enum { kMaxResourceImages = 10 };
  // Makes the composed picture of the image index passed in itemState; the
  // button keeps (and later deletes) what it returns.
  typedef CBitmap* (*DrawItemFunc)(CObject* button, DRAWITEMSTRUCT* item);

  MCButton();
  ~MCButton() override;

  virtual BOOL AutoLoad(UINT id, CWnd* parent);
  virtual BOOL LoadBitmaps(UINT firstId);
  virtual BOOL LoadBitmaps(const char* prefix);
  virtual CBitmap* GetBitmap(int index);
  virtual BOOL GetBitmapInfo(int index, BITMAP& info);
  virtual void SizeToContent();
  virtual void AddBitmap(CBitmap* image, int index = -1);
  virtual void DeleteBitmap(int index, int deleteImages);
  virtual void DeleteBitmaps(int deleteImages);
  virtual COLORREF GetTransparentColor() const { return m_crTransparent; }
  virtual COLORREF SetTransparentColor(COLORREF color);
  // Not virtual: the music button has process-wide ones of the same names.
  void SetDrawItemFunc(DrawItemFunc func) { m_pfnDrawItem = func; }
  DrawItemFunc GetDrawItemFunc() const { return m_pfnDrawItem; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;

  int GetImageCount() const override { return (int)m_images.size(); }
  int GetPressedIndex() const { return m_nPressed; }
  // A bitmap resource (by name or id) read into a bitmap of the screen's format.
  static BOOL LoadBitmapResource(CBitmap* bitmap, const char* name);
  // The composed picture of an index, or null before it was first drawn.
  CBitmap* GetComposedImage(int index) const;

 protected:
  virtual CBitmap* CreateImage(DRAWITEMSTRUCT* item);
  // A composed picture of the button's own images (the draw-item function
  // aside), or null.
  CBitmap* ComposeFromSource(DRAWITEMSTRUCT* item);

  COLORREF m_crTransparent = 0xFFFFFFFF;
  std::vector<CBitmap*> m_images;
  std::vector<CBitmap*> m_composed;
  DrawItemFunc m_pfnDrawItem = nullptr;
  int m_nMapMode = MM_TEXT;
  CSize m_sizeWindowExt{0, 0};
};

// Repeats its command while held: the first repeat 100 ms after the press,
// then every 25 ms while the pointer stays over the button.
class MCFeedbackButton : public MCButton {
  DECLARE_DYNCREATE(MCFeedbackButton)
  DECLARE_MESSAGE_MAP()

 public:
  enum { kFirstDelay = 100, kRepeatDelay = 25 };
  enum { kHeld = 1, kFast = 2 };
  MCFeedbackButton();
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BYTE GetFlags() const { return m_flags; }
  UINT_PTR GetTimerId() const { return m_nTimer; }
  static BOOL s_bInitialized;

 protected:
  static BOOL Initialize();
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  afx_msg void OnTimer(UINT_PTR id);

 private:
  BYTE m_flags = 0;
  UINT_PTR m_nTimer = 0;
  CPoint m_ptLast{0, 0};
};

// A light bitmap button drawing shared images of the image cache as they
// are, without composing or frames.
class MCButton2 : public MCStateButton {
  DECLARE_DYNCREATE(MCButton2)
  DECLARE_MESSAGE_MAP()

 public:
  MCButton2() : MCStateButton(0) {}
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  virtual BOOL AutoLoad(UINT id, CWnd* parent, DWORD face, DWORD highlight, DWORD shadow);
  virtual BOOL LoadBitmaps(const char* prefix, DWORD face, DWORD highlight, DWORD shadow);
  virtual void AddBitmap(MCBitmap* image, int index = -1);
  virtual void ClearBitmaps() { m_images.clear(); }
  virtual void SizeToContent();

  int GetImageCount() const override { return (int)m_images.size(); }
  MCBitmap* GetImage(int index) const {
    return index >= 0 && index < (int)m_images.size() ? m_images[(size_t)index] : nullptr;
  }
  int GetColorDepth() const { return m_nColorDepth; }

 private:
  std::vector<MCBitmap*> m_images;  // belong to the image cache
  int m_nColorDepth = 8;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

// A check box that switches between two and three states.
class MCCheckBox : public CButton {
 public:
  MCCheckBox() = default;
  BOOL SubclassCheckBox(UINT id, CWnd* parent);
  int GetIndeterminate() const { return m_bIndeterminate; }
  void SetIndeterminate(int on);

 private:
  int m_bIndeterminate = 0;
};

// A button that drops a pop-up menu when clicked. The menu and the picture
// belong to the owner; the button only borrows their handles.
class SECMenuButton : public CButton {
  DECLARE_DYNAMIC(SECMenuButton)
  DECLARE_MESSAGE_MAP()

 public:
  enum { kMenuBelow = 0, kMenuRight = 1 };
  SECMenuButton() = default;
  ~SECMenuButton() override;
  // The pop-up to drop and the owner's picture (either may be null).
  void AttachMenu(HMENU menu) { m_menu.Attach(menu); }
  void AttachBitmap(HBITMAP bitmap) { m_bitmap.Attach(bitmap); }
  HMENU GetMenuHandle() const { return m_menu.m_hMenu; }
  int GetMenuDirection() const { return m_nMenuPos; }
  void SetMenuDirection(int direction) { m_nMenuPos = direction; }
  BOOL GetPressedLook() const { return m_bBtnPressed; }
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 protected:
  virtual void OnBnClicked() {}
  void PostNcDestroy() override;

  CMenu m_menu;
  CBitmap m_bitmap;
  int m_nMenuPos = kMenuBelow;
  BOOL m_bBtnPressed = TRUE;
};

class MCMenuButton : public SECMenuButton {
  DECLARE_DYNAMIC(MCMenuButton)

 public:
  MCMenuButton() = default;
  ~MCMenuButton() override = default;
  // Where the menu's top-left corner goes (screen), by the menu direction.
  CPoint MenuPoint() const;

 protected:
  void OnBnClicked() override;
  void PostNcDestroy() override;
};

// Data exchange with bitmap buttons of a dialog (loading: variable to
// button). A check button's state; loading a value outside 0..2 stores 0.
void DDX_MCButtonCheck(CDataExchange* pDX, int nIDC, int& value);
// A radio group that starts at the control and runs through the following
// siblings up to the next one with WS_GROUP; its bitmap buttons (and any
// radio buttons) are numbered from 0. Saving: the index of the button that
// is set, -1 when none; loading: the button of that index is set, the
// others cleared.
void DDX_MCButtonRadio(CDataExchange* pDX, int nIDC, int& value);
// Sets the bitmap button checked and clears the others of first..last.
void CheckMCButtonRadioItem(CWnd* parent, UINT first, UINT last, UINT checked);

// Owner-drawn buttons that show a picture per state instead of a caption:
// the composing bitmap button, the button that repeats while held, the light
// button over the shared image cache, the check box that can take a third
// state, and the button that drops a menu beside itself.
#pragma once

#include <vector>

#include "interface/MCBitmap.h"
#include "platform/framework.h"

class MCButton : public CButton {
  DECLARE_DYNCREATE(MCButton)
  DECLARE_MESSAGE_MAP()

 public:
  // Held as an int: a style outside these (from a caller or a stored value)
  // is kept as it is and acts as none of them.
  enum Style : int { kPush = 0, kToggle = 1, kMultiState = 2, kStatic = 3 };
  // Bits of the button mode.
  enum { kModeFrames = 1, kModeCommandOnPress = 4, kModeEdge = 8 };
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
  virtual int GetButtonState() const { return m_nState; }
  virtual int SetButtonState(int state);
  virtual int GetDisabledState() const { return m_nDisabledState; }
  virtual int SetDisabledState(int state);
  virtual int GetButtonMode() const { return m_nMode; }
  virtual int SetButtonMode(int mode);
  virtual Style GetButtonStyle() const { return m_nStyle; }
  virtual Style SetButtonStyle(Style style);
  virtual COLORREF GetTransparentColor() const { return m_crTransparent; }
  virtual COLORREF SetTransparentColor(COLORREF color);
  // Not virtual: the music button has process-wide ones of the same names.
  void SetDrawItemFunc(DrawItemFunc func) { m_pfnDrawItem = func; }
  DrawItemFunc GetDrawItemFunc() const { return m_pfnDrawItem; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  int GetImageCount() const { return (int)m_images.size(); }
  int GetShownIndex() const { return m_nShown; }
  int GetPressedIndex() const { return m_nPressed; }
  BOOL IsHovering() const { return m_bHover; }
  // A bitmap resource (by name or id) read into a bitmap of the screen's format.
  static BOOL LoadBitmapResource(CBitmap* bitmap, const char* name);
  // The composed picture of an index, or null before it was first drawn.
  CBitmap* GetComposedImage(int index) const;

 protected:
  virtual int GetButtonStateNext(int state = -1);
  virtual CBitmap* CreateImage(DRAWITEMSTRUCT* item);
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
  // A composed picture of the button's own images (the draw-item function
  // aside), or null.
  CBitmap* ComposeFromSource(DRAWITEMSTRUCT* item);

  int m_nState = 0;
  int m_nShown = 0;
  int m_nPressed = 0;
  int m_nDisabledState = 0;
  int m_nMode = kModeFrames;
  Style m_nStyle = kPush;
  COLORREF m_crTransparent = 0xFFFFFFFF;
  CRect m_rectHover;
  int m_bHover = 0;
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
class MCButton2 : public CButton {
  DECLARE_DYNCREATE(MCButton2)
  DECLARE_MESSAGE_MAP()

 public:
  // Held as an int: a style outside these (from a caller or a stored value)
  // is kept as it is and acts as none of them.
  enum Style : int { kPush = 0, kToggle = 1, kMultiState = 2, kStatic = 3 };

  MCButton2() = default;
  void DrawItem(LPDRAWITEMSTRUCT item) override;
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  virtual BOOL AutoLoad(UINT id, CWnd* parent, DWORD face, DWORD highlight, DWORD shadow);
  virtual BOOL LoadBitmaps(const char* prefix, DWORD face, DWORD highlight, DWORD shadow);
  virtual void AddBitmap(MCBitmap* image, int index = -1);
  virtual void ClearBitmaps() { m_images.clear(); }
  virtual void SizeToContent();
  virtual int GetButtonState() const { return m_nState; }
  virtual int SetButtonState(int state);
  virtual int GetDisabledState() const { return m_nDisabledState; }
  virtual int SetDisabledState(int state);
  virtual int GetButtonMode() const { return m_nMode; }
  virtual int SetButtonMode(int mode);
  virtual Style GetButtonStyle() const { return m_nStyle; }
  virtual Style SetButtonStyle(Style style);
  virtual int GetButtonStateNext(int state = -1);

  int GetImageCount() const { return (int)m_images.size(); }
  MCBitmap* GetImage(int index) const {
    return index >= 0 && index < (int)m_images.size() ? m_images[(size_t)index] : nullptr;
  }
  int GetShownIndex() const { return m_nShown; }
  int GetColorDepth() const { return m_nColorDepth; }
  BOOL IsHovering() const { return m_bHover; }

 protected:
  virtual void OnLButtonDown(UINT flags, CPoint point);
  virtual void OnLButtonUp(UINT flags, CPoint point);
  virtual void OnMouseMove(UINT flags, CPoint point);
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  virtual void OnKeyUp(UINT key, UINT repeat, UINT flags);
  virtual void OnEnable(BOOL enable);

 private:
  void SendCommand();
  BOOL IsPushedIn() const;

  int m_nState = 0;
  int m_nShown = 0;
  int m_nPressed = 0;
  int m_nDisabledState = 0;
  int m_nMode = 0;
  Style m_nStyle = kPush;
  CRect m_rectHover;
  int m_bHover = 0;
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

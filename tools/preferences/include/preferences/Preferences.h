// The Preferences library: a tabbed sheet per preference category, built
// from the pages registered for it (this library's and other libraries'),
// the pages of the general category, and a small image control.
#pragma once

#include <vector>

#include "interface/controls/MCBitmap.h"
#include "interface/controls/MCColorButton.h"
#include "interface/pages/MCMusicPage.h"
#include "platform/framework.h"

// Registers the library's preference pages, loads the selection colour and
// the undo depth; the number of pages registered.
int InitPrefs();

// The library's strings, templates and menu join the program's (done when
// the library is loaded; again is harmless).
void PreferencesRegisterResources();
// A sound file of the "Sounds" folder beside the program.
CString PrefsSoundPath(const char* name);
// Writes a 22,050 Hz 16-bit mono wave file of the tones, each msEach long.
BOOL PrefsWriteTones(const char* path, const std::vector<double>& frequencies, int msEach);
// Writes "intro.wav" and "test.wav" into the folder.
BOOL PrefsWriteSounds(const char* folder);
// The pictures of the test buttons (drawn once a display exists).
void PreferencesRegisterPictures();
// The same, drawn when one of them is first wanted.
void PreferencesRegisterPicturesWhenWanted();

// The preference sheet of one category (0 general, 1 sequencer, ...), run
// modally. It owns the pages it made.
class CPrefsWnd : public CPropertySheet {
  DECLARE_DYNAMIC(CPrefsWnd)
  DECLARE_MESSAGE_MAP()
 public:
  explicit CPrefsWnd(UINT category);
  ~CPrefsWnd() override;
  UINT GetCategory() const { return m_nCategory; }

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  afx_msg void OnDestroy();
  afx_msg void OnContextMenu(CWnd* window, CPoint point);
  afx_msg void OnShowPage(UINT id);
  // The caption of the category; the remembered page is stored under it.
  CString CategoryTitle() const;

  UINT m_nCategory;
  std::vector<CPropertyPage*> m_owned;
};

// A picture in a sunken frame (a subclassed static control): the part of
// the bitmap under the frame's inside at its own size; the workspace colour
// without a picture.
class CMiniImage : public CWnd {
  DECLARE_MESSAGE_MAP()
 public:
  CMiniImage() = default;
  ~CMiniImage() override;
  CMiniImage(const CMiniImage&) = delete;
  CMiniImage& operator=(const CMiniImage&) = delete;
  // The bitmap resource of the id, searched in the current resource module;
  // below 0 no picture.
  void SetImage(int id);
  MCBitmap* GetImage() const { return m_pImage; }

 protected:
  afx_msg void OnPaint();
  MCBitmap* m_pImage = nullptr;
};

// ---------------------------------------------------------------------------
// Pages of the general category.

class CPrefsPgGeneral : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgGeneral)
  DECLARE_MESSAGE_MAP()
 public:
  CPrefsPgGeneral();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;
  // The titles of the template files in the program's "Templates" folder.
  void LoadTemplateNames();

  int m_bAutoNew = 1;
  CString m_strTemplate;
  int m_bFollow = 1;
  int m_bPlayNotes = 1;
  int m_nUndoLevels = 10;
  CStringArray m_templates;

 protected:
  afx_msg void OnAutoNew();
  afx_msg void OnChange();
  afx_msg void OnViewChanged(NMHDR* hdr, LRESULT* result);
  BOOL m_bInitialized = FALSE;
  CComboBox m_templateCombo;
  class MCCheckList* m_pViews = nullptr;
  std::vector<CString> m_viewNames;

 public:
  ~CPrefsPgGeneral() override;
};

class CPrefsPgWorkspace : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgWorkspace)
  DECLARE_MESSAGE_MAP()
 public:
  CPrefsPgWorkspace();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;
  void LoadImageNames();
  int IndexOfItem(int value);
  int GetSelectedImage();
  void SetSelectedImage(int value);

  int m_bShrinkPalette = 0;
  int m_bShrinkInspector = 0;
  int m_bHideInspector = 1;

 protected:
  afx_msg void OnImageChanged();
  afx_msg void OnChange();
  afx_msg void OnResetWarnings();
  afx_msg LRESULT OnColorChanged(WPARAM id, LPARAM color);
  CListBox m_images;
  CMiniImage m_preview;
  MCColorButton m_selection;
  MCColorButton m_highlight;
};

class CPrefsPgSave : public MCPrefsPage {
  DECLARE_DYNCREATE(CPrefsPgSave)
  DECLARE_MESSAGE_MAP()
 public:
  CPrefsPgSave();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void LoadPrefs() override;
  void SavePrefs() override;

  int m_bBackup = 1;
  int m_bPromptQZM = 1;
  int m_bAutoSave = 1;
  int m_nAutoSavePeriod = 10;
  int m_bAutoSaveNew = 0;
  int m_bObeyTrackState = 0;
  int m_bObeyFilters = 1;
  int m_bObeyRepeats = 1;

 protected:
  afx_msg void OnAutoSave();
  afx_msg void OnChange();
};

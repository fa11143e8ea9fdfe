// The palette pages of the plug-in: the notes page with its note form, and
// the pages of single-choice symbols (accents, dynamics, clef, ornaments).
#pragma once

#include <cstddef>

#include "interface/controls/MCMusicButton.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/pages/MCMusicPage.h"
#include "platform/framework.h"

class ECBase;
class CPageNotes;

// Registers the plug-in's strings and templates (once).
void GlypheryRegisterResources();

// One symbol of a single-choice page: its button, the group's event id and
// the prototype it holds.
struct GlypherySymbol {
  UINT id;
  int eventId;
  ECBase* (*make)();
  ECBase* (*copy)(ECBase* prototype);
};

// A page of single-choice symbols: a click makes its symbol the only choice
// and publishes its group's event id; GetEvent copies the first chosen
// prototype in table order.
class CSymbolPage : public MCMusicPage {
  DECLARE_DYNAMIC(CSymbolPage)
 public:
  static const int kMaxSymbols = 32;
  CSymbolPage(UINT templateId, const GlypherySymbol* symbols, size_t count);

  BOOL InitPage() override;
  void UpdatePage() override;
  ECBase* GetEvent() override;
  // A click on a symbol button.
  virtual void OnSymbol(UINT id);

  MCMusicButton* GetButton(UINT id);
  const GlypherySymbol* GetSymbols(size_t* count) const {
    *count = m_nSymbols;
    return m_pSymbols;
  }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  const GlypherySymbol* m_pSymbols;
  size_t m_nSymbols;
  MCMusicButton m_buttons[kMaxSymbols];
};

class CPageAccents : public CSymbolPage {
  DECLARE_DYNCREATE(CPageAccents)
 public:
  CPageAccents();
};

class CPageDynamics : public CSymbolPage {
  DECLARE_DYNCREATE(CPageDynamics)
 public:
  CPageDynamics();
};

class CPageClef : public CSymbolPage {
  DECLARE_DYNCREATE(CPageClef)
 public:
  CPageClef();
};

class CPageOrnaments : public CSymbolPage {
  DECLARE_DYNCREATE(CPageOrnaments)
 public:
  CPageOrnaments();
};

// The note form: rest mode, the notehead of new notes, the tuplet's
// proportions.
class CAuxNote : public MCMusicForm {
  DECLARE_DYNCREATE(CAuxNote)
  DECLARE_MESSAGE_MAP()
 public:
  CAuxNote();
  explicit CAuxNote(UINT templateId);

  void SetPage(CPageNotes* page) { m_pPage = page; }
  void InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Shows (1) or collapses (0) the tuplet group.
  void ShowTupletInfo(int show);

  afx_msg void OnRests();
  afx_msg void OnChangeHead();
  afx_msg void OnChangeUnit();

  UINT m_bShowTuplet : 1;
  int m_bRests = 0;
  int m_nNotehead = 0;
  BYTE m_nIrregular = 3, m_nNormal = 2, m_nUnits = 3, m_nEquivUnits = 3;
  MCSpinEdit m_editIrregular, m_editNormal;
  CRect m_rectFull, m_rectCollapsed;
  CPageNotes* m_pPage = nullptr;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CPageNotes : public MCMusicPage {
  DECLARE_DYNCREATE(CPageNotes)
 public:
  CPageNotes();

  BOOL InitPage() override;
  void UpdatePage() override;
  void OnUpdate(LPARAM code, CObject* state) override;
  ECBase* GetEvent() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnToolTipNotify(UINT id, NMHDR* hdr, LRESULT* result) override;

  virtual ECBase* GetRest();
  virtual void UpdateEventType();
  virtual void UpdateForm(int show);
  virtual void UpdateButtons(int redraw);
  virtual void UpdateTuplet(BYTE irregular, BYTE normal, BYTE units);
  virtual void UpdateRests(int on);

  void OnNoteRest(UINT id);
  void OnDot(UINT id);
  void OnAccidental(UINT id);
  void OnReminder();
  void OnGraceNote();
  void OnTie();
  void OnSlur();
  void OnTuplet();

  // The chosen symbols of each kind (0 when none).
  static UINT ChosenValue();
  static UINT ChosenDot();
  static UINT ChosenAccidental();
  static UINT ChosenReminder();
  static UINT ChosenModifier();
  static UINT ChosenTuplet();

  BOOL IsRests() const { return m_bRests; }
  CAuxNote& GetForm() { return m_form; }
  MCMusicButton* GetButton(UINT id);
  // Whether this page is its sheet's active page (or stands alone).
  BOOL IsActivePage() const;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Outside insert mode: the id becomes the only choice; TRUE then.
  BOOL CheckEditMode(UINT id);
  void Finish();

  UINT m_bRests : 1;
  MCMusicButton m_values[9];
  MCMusicButton m_dots[2];
  MCMusicButton m_accidentals[5];
  MCMusicButton m_reminder, m_grace, m_slur, m_tie, m_tuplet;
  CAuxNote m_form;
};

// Refreshes a button's prototype: new empty pictures, the new element, and
// the button redrawn at once.
void GlypheryRefreshButton(MCMusicButton& button, ECBase* prototype);

// The palette pages of the plug-in: the notes page with its note form, the
// pages of single-choice symbols (accents, dynamics, clef, ornaments, tempo,
// text, meter, repeats), the key page, and the forms of the tempo, text and
// repeats pages.
#pragma once

#include <cstddef>

#include "interface/controls/MCButton.h"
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

// The key page: one signature set by four lists (major key, minor key,
// sharps, flats); its prototype is rebuilt whenever a list changes.
class CPageKey : public CSymbolPage {
  DECLARE_DYNCREATE(CPageKey)
 public:
  CPageKey();

  BOOL InitPage() override;
  // The current signature, whatever the button's state.
  ECBase* GetEvent() override;
  void OnSymbol(UINT id) override;
  // Rebuilds the prototype, shows the lists and makes the key the only
  // choice; publishes nothing.
  void UpdateKeySig();

  void OnKey();
  void OnMajor();
  void OnMinor();
  void OnSharps();
  void OnFlats();

  int m_nSharps = 0;
  int m_nFlats = 0;
  int m_bMinor = 0;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  int Selected(UINT list) const;
  void Finish();
};

// The meter page: six fixed meters and a custom one typed as numerator and
// denominator lists.
class CPageMeter : public CSymbolPage {
  DECLARE_DYNCREATE(CPageMeter)
 public:
  CPageMeter();
  // Rebuilds the custom button from the two fields when they make a meter.
  void OnCustomMeter();

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// A form with a text field and a menu button that chooses an expression
// (the tempo and the coda expression forms).
class CAuxExpression : public MCMusicForm {
  DECLARE_DYNAMIC(CAuxExpression)
 public:
  CAuxExpression(UINT templateId, UINT textId, UINT buttonId, UINT menuId, UINT firstCommand, UINT lastCommand,
                 int typeOffset, int type);

  void InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // A term of the menu: its type and text, shown and reported.
  void OnChangeExpression(UINT id);
  // The field changed.
  virtual void OnEditExpression() = 0;

  int m_nType;
  CString m_strText;
  CMenu m_menu;
  MCMenuButton m_btnMenu;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  virtual CString TypeText(int type) = 0;
  virtual void Report() = 0;
  // Shows the members in the controls.
  void Show();
  BOOL m_bShowing = FALSE;
  UINT m_nTextId, m_nButtonId, m_nFirst, m_nLast;
  int m_nOffset;
};

class CPageTempo;
class CPageText;
class CPageRepeats;

// The tempo expression form: a term of menu 18618 or a typed text.
class CAuxTempo : public CAuxExpression {
  DECLARE_DYNAMIC(CAuxTempo)
 public:
  CAuxTempo();
  void SetPage(CPageTempo* page) { m_pPage = page; }
  // A typed text makes a type 0 expression carrying it.
  void OnEditExpression() override;
  CPageTempo* m_pPage = nullptr;

 protected:
  CString TypeText(int type) override;
  void Report() override;
};

// The coda expression form: a term of menu 18943 or a typed text.
class CAuxFlow : public CAuxExpression {
  DECLARE_DYNAMIC(CAuxFlow)
 public:
  CAuxFlow();
  void SetPage(CPageRepeats* page) { m_pPage = page; }
  // A typed text keeps the chosen expression's type and becomes its text.
  void OnEditExpression() override;
  CPageRepeats* m_pPage = nullptr;

 protected:
  CString TypeText(int type) override;
  void Report() override;
};

// A single-choice page with forms: the form of the chosen symbol shows
// while the page is active.
class CFormPage : public CSymbolPage {
  DECLARE_DYNAMIC(CFormPage)
 public:
  CFormPage(UINT templateId, const GlypherySymbol* symbols, size_t count) : CSymbolPage(templateId, symbols, count) {}
  void UpdatePage() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  virtual void UpdateForm(int show);
  // The form of the current choice, or null.
  virtual MCMusicForm* ChosenForm() = 0;
  BOOL IsActivePage() const;
};

class CPageTempo : public CFormPage {
  DECLARE_DYNCREATE(CPageTempo)
 public:
  CPageTempo();
  MCMusicForm* ChosenForm() override;
  // Rebuilds the expression symbol (duration 0) with the text.
  virtual void UpdateExpression(int type, CString& text);
  CAuxTempo& GetForm() { return m_form; }

 protected:
  CAuxTempo m_form;
};

class CPageRepeats : public CFormPage {
  DECLARE_DYNCREATE(CPageRepeats)
 public:
  CPageRepeats();
  MCMusicForm* ChosenForm() override;
  // Rebuilds the expression symbol; a text other than the type's own is
  // the mark's text.
  virtual void UpdateFlow(int type, CString& text);
  CAuxFlow& GetForm() { return m_form; }

 protected:
  CAuxFlow m_form;
};

// Enter in a multi-line field of a form breaks the line there, as one
// undoable edit, and goes no further (the palette neither closes nor
// applies). TRUE when the key was taken.
BOOL GlypheryEnterBreaksLine(CWnd* form, MSG* msg, UINT fieldId);

// The lyric form: how lyrics are entered (kind and place, kept in the
// preferences) and whole lyric blocks added to the document.
class CAuxLyric : public MCMusicForm {
  DECLARE_DYNAMIC(CAuxLyric)
 public:
  CAuxLyric();
  void SetPage(CPageText* page) { m_pPage = page; }
  void InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // Verse and chorus: the location; block: the text field and "Insert".
  void ShowInfo(int type);
  void OnChangeType();
  void OnChangeLocation();
  // Adds the text as one lyric block, one undo step.
  void OnInsert();

  int m_nType;
  int m_nLocation;
  CString m_strText;
  CRect m_rectFull, m_rectCollapsed;
  CPageText* m_pPage = nullptr;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CAuxPedal : public MCMusicForm {
  DECLARE_DYNAMIC(CAuxPedal)
 public:
  CAuxPedal();
  void SetPage(CPageText* page) { m_pPage = page; }
  // Shows the style.
  void InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnChangePedal();

  int m_nStyle = 0;
  CPageText* m_pPage = nullptr;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class ECText;

// The title text form: writes the title page's texts (title, composer, ...)
// into the document, each as one undo step.
class CAuxText : public MCMusicForm {
  DECLARE_DYNAMIC(CAuxText)
 public:
  CAuxText();
  void SetPage(CPageText* page) { m_pPage = page; }
  void InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void ShowTitleInfo(int on);
  // The document's text of the chosen kind into the field, all selected.
  void ShowText();
  // The first text of the type on the active document's conductor staff.
  ECText* GetText(unsigned char type);
  void TextAdd(const CString& text, int type);
  void TextEdit(ECText* element, const CString& text);

  void OnTitleText();
  void OnChangeType();
  void OnInsertTitleText();

  int m_bTitle = 0;
  int m_nType = 8;
  CString m_strText;
  CRect m_rectFull, m_rectCollapsed;
  CPageText* m_pPage = nullptr;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CPageText : public CFormPage {
  DECLARE_DYNCREATE(CPageText)
 public:
  CPageText();
  MCMusicForm* ChosenForm() override;
  virtual void UpdateLyric(int);
  virtual void UpdatePedal(int style);
  CAuxLyric& GetLyricForm() { return m_lyric; }
  CAuxPedal& GetPedalForm() { return m_pedal; }
  CAuxText& GetTextForm() { return m_text; }

 protected:
  CAuxLyric m_lyric;
  CAuxPedal m_pedal;
  CAuxText m_text;
};

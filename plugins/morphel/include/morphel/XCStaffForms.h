// The effect forms that transpose, move lyrics and restructure staves. The
// transpose, order and group forms add commands to the page's list; lyric
// move, merge, split and copy apply their own commands, each effect as one
// undo step named after it (a merge that removes its staves is final).
#pragma once

#include <string>
#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCChoiceLists.h"
#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/controls/MCTrackBox.h"
#include "interface/pages/MCInspectorPage.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCBase.h"
#include "platform/framework_controls.h"

class ECConductor;
class ECPerformance;
class ECStaff;

namespace morphel {

// A transposition interval: direction (1 up, 0 none, -1 down), all half
// steps, octaves, quality (0 perfect, 1 major, 2 minor, 3 augmented,
// 4 diminished) and diatonic steps within the octave (0 prime .. 6 seventh).
struct Interval {
  int direction = 0, halfSteps = 0, octaves = 0, quality = 0, quantity = 0;
};
// The interval that takes the sound of `from` to that of `to`, each an
// instrument's written-above-sound interval: the signed half steps and the
// signed diatonic steps of the two are subtracted and the quality follows
// from the difference (A clarinet to B-flat clarinet: down a minor 2nd).
Interval InstrumentInterval(const Interval& from, const Interval& to);
// "Up Minor 3rd", "Down 1 Octave", "Up 1 Octave + Major 2nd"; "Does not
// transpose" for nothing.
CString DescribeInterval(const Interval& interval);
// Adds the transposition's commands (see the .cpp) for the elements of the
// types among the selection; the staves' playback transposition moves by
// `amount` with performance only and back by it with notation only.
void BuildTransposition(MCInspectorEvents* events, int amount, const std::vector<int>& types, int quality, int steps,
                        BOOL performance, BOOL notation, BOOL changeKey, MCInspectorCommands& commands);

// The attributes of a staff the merge and split make.
struct StaffAttributes {
  int staffType = 0, clef = 0, sharps = 0, flats = 0, mode = 0, instrument = 0;
};
// Adds a staff at the position (a track number, -1 after the last) with a
// name and the attributes, inside the open undo group; null when the staff
// could not be made complete (it is then taken out again).
ECStaff* NewStaff(ECPerformance* performance, int position, const CString& name, const StaffAttributes& attributes);
// Sends the staff's sound (all sound off, bank, program) to its device.
void SendStaffSound(ECBase* staff);

}  // namespace morphel

// A staff's transposition envelope made as a step of a command, so that the
// add joins the open undo group and Undo takes the envelope away again.
class CCTranspositionEnv : public CCBase {
 public:
  CCTranspositionEnv();
  ~CCTranspositionEnv() override;
  void AddStaff(ECBase* staff);
  int Process() override;

 protected:
  std::vector<ECBase*> m_staves;  // referenced
};

// Notes whose pitch (the note-on's first data byte) lies in a range; a note
// with engine data ends the descent.
class ACFindPitch : public ACFindEvents {
 public:
  ACFindPitch(int low, int high, int mode);
  int DoAction(ECBase* event) override;

 protected:
  BYTE m_nLow, m_nHigh;
  int m_nMode;
};

// Elements whose voice lies in a range (15 for an element whose word has its
// top bit set); elements without a voice word are walked through.
class ACFindVoice : public ACFindEvents {
 public:
  ACFindVoice(int low, int high, int mode);
  int DoAction(ECBase* event) override;

 protected:
  BYTE m_nLow, m_nHigh;
  int m_nMode;
};

// The instruments and their written intervals, one profile key each under
// "PlugIns\Actions\Transpose\InstrumentIntervals"; an empty key is filled
// with the 48 defaults first.
class CInstrIntervalBox : public CComboBox {
 public:
  enum { kDefaultCount = 48 };
  static const char* const kSection;
  void RefreshChoices();
  // 1 with the values of the instrument, 0 (values left) when it is missing.
  static int GetInstrumentParams(const CString& name, morphel::Interval& interval);
  // The names written when the key is empty, in their order.
  static std::vector<CString> DefaultNames();
};

class XCTranspose : public MCInspectorForm {
  DECLARE_DYNCREATE(XCTranspose)
  DECLARE_MESSAGE_MAP()
 public:
  XCTranspose();
  BOOL InitForm() override;
  void UpdateForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;
  // Takes the named interval's values; FALSE for a name with no entry.
  BOOL ChooseInterval(const CString& name);

  CString m_strInterval = "Prime";
  BOOL m_bPerformance = TRUE;
  BOOL m_bNotation = TRUE;
  BOOL m_bChangeKey = FALSE;
  int m_nAmount = 0;
  int m_nOctaves = 0;
  int m_nQuality = 0;
  int m_nQuantity = 0;
  int m_nDirection = 0;  // 0 up, 1 down
  BOOL m_bStavesOnly = TRUE;

 protected:
  afx_msg void OnDirection();
  afx_msg void OnInterval();
  afx_msg void OnAffects();
  afx_msg void OnAmount();
  afx_msg void OnDestroy();
  MCButton m_wndDirection;
  MCIntervalBox m_wndInterval;
  MCSpinEdit m_wndOctaves;
  MCSpinEdit m_wndHalfSteps;
  BOOL m_bLoading = FALSE;
};

class XCTransposeInstrument : public MCInspectorForm {
  DECLARE_DYNCREATE(XCTransposeInstrument)
  DECLARE_MESSAGE_MAP()
 public:
  XCTransposeInstrument();
  BOOL InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;
  // Reads both instruments and works out the interval between them.
  void ComputeInterval();

  CString m_strFrom = "Concert C";
  CString m_strTo = "Concert C";
  BOOL m_bPerformance = TRUE;
  BOOL m_bNotation = TRUE;
  BOOL m_bChangeKey = TRUE;
  morphel::Interval m_interval;

 protected:
  afx_msg void OnInstrument();
  afx_msg void OnAffects();
  afx_msg void OnSwap();
  afx_msg void OnDestroy();
  CInstrIntervalBox m_wndFrom;
  CInstrIntervalBox m_wndTo;
  MCButton m_wndSwap;
};

// Merges the checked staves into one new staff at the place of the lowest of
// them. With "Keep original tracks" the merge is one undo step; removing the
// merged staves is final (it asks first and then clears the history).
class XCStaffMerge : public MCInspectorForm {
  DECLARE_DYNCREATE(XCStaffMerge)
  DECLARE_MESSAGE_MAP()
 public:
  XCStaffMerge();
  ~XCStaffMerge() override;
  BOOL InitForm() override;
  void UpdateForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;
  // Reads the new staff's attributes from the named part preset.
  void ReadPart();
  // Sets the staves to merge (held).
  void SetStaves(const std::vector<ECBase*>& staves);
  const std::vector<ECBase*>& GetStaves() const { return m_staves; }

  CString m_strPart = "<Default>";
  BOOL m_bKeepOriginals = TRUE;
  BOOL m_bPreserveVoices = TRUE;
  morphel::StaffAttributes m_attributes;

 protected:
  // Asks before a merge that cannot be undone; non-zero to go on.
  virtual int ConfirmFinal();
  afx_msg void OnPart();
  afx_msg void OnDestroy();
  MCTrackCheckList m_wndStaves;
  MCPartBox m_wndPart;
  std::vector<ECBase*> m_staves;    // to merge, held
  std::vector<ECBase*> m_selected;  // the selection's staves, held
};

// Copies the notes of one staff that match a rule onto new staves right
// after it, as one undo step.
class XCStaffSplit : public MCInspectorForm {
  DECLARE_DYNCREATE(XCStaffSplit)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kPitch = 0, kVoice = 1, kAllPitches = 2, kAllVoices = 3 };
  XCStaffSplit();
  ~XCStaffSplit() override;
  BOOL InitForm() override;
  void UpdateForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;
  // Makes the staff the one to split and reads its attributes; FALSE for a
  // staff without engine data.
  BOOL SetSplitStaff(ECBase* staff);
  ECBase* GetSplitStaff() const { return m_pStaff; }

  int m_nRule = kPitch;
  int m_nFrom = 0;
  int m_nTo = 127;
  BOOL m_bRemove = TRUE;
  CString m_strFrom, m_strTo;  // the edits' texts as shown
  morphel::StaffAttributes m_attributes;

 protected:
  // Makes one new staff of the group's notes; FALSE when the staff could not
  // be made.
  BOOL SplitGroup(ECPerformance* performance, MCEventList& group, int position, const CString& name);
  void SetupEdits();
  void LoadRange();
  void SaveRange();
  afx_msg void OnRule();
  afx_msg void OnDestroy();
  MCTrackBox m_wndStaff;
  MCNoteEdit m_wndFrom;
  MCNoteEdit m_wndTo;
  ECBase* m_pStaff = nullptr;  // held
  int m_nStaffIndex = 0;
};

class XCStaffCopy : public MCInspectorForm {
  DECLARE_DYNCREATE(XCStaffCopy)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kBefore = 0, kAfter = 1, kAfterLast = 2 };
  XCStaffCopy();
  BOOL InitForm() override;
  void UpdateForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;

  int m_nLocation = kAfterLast;
  int m_nSource = 1;  // track numbers, from 1
  int m_nTarget = 1;

 protected:
  afx_msg void OnLocation();
  afx_msg void OnStaff();
  MCTrackBox m_wndSource;
  MCTrackBox m_wndTarget;
};

// The order form's list: every staff of the document, top to bottom, by its
// name or "Track %d" with its place; the user drags entries to reorder them.
class CStaffOrderList : public CDragListBox {
 public:
  void SetDocument(MCOpusDoc* document, int refill);
  void RefreshStaves();
  // Moves the selected entry one place up (-1) or down (1).
  void MoveSelection(int step);

 protected:
  MCOpusDoc* m_pDocument = nullptr;
};

class XCStaffOrder : public MCInspectorForm {
  DECLARE_DYNCREATE(XCStaffOrder)
  DECLARE_MESSAGE_MAP()
 public:
  XCStaffOrder();
  BOOL InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;
  CStaffOrderList& GetList() { return m_wndList; }

 protected:
  afx_msg void OnUp();
  afx_msg void OnDown();
  CStaffOrderList m_wndList;
  MCButton m_wndUp;
  MCButton m_wndDown;
};

class XCStaffGroup : public MCInspectorForm {
  DECLARE_DYNCREATE(XCStaffGroup)
 public:
  XCStaffGroup();
  ~XCStaffGroup() override;
  BOOL InitForm() override;
  void UpdateForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;
  void SetStaves(const std::vector<ECBase*>& staves);

  int m_nStyle = 0;  // 0 bracket, 1 thick line, 2 brace

 protected:
  MCTrackCheckList m_wndStaves;
  std::vector<ECBase*> m_staves;  // held
};

// Lyrics in a time range, of one verse (-1 any) and one track (2047 any).
class ACFindLyrics : public ACFindTime {
 public:
  ACFindLyrics(const MCTime& from, const MCTime& to, int verse = -1, int track = 2047);
  int DoAction(ECBase* event) override;

 protected:
  int m_nVerse;
  int m_nTrack;
};

// The lyric a target lyric's duration runs to (kinds 1 and 2: the next of
// its verse) or from (kinds 0 and 3: the previous), found walking its staff.
class ACFindLyricPartner : public ACBase {
 public:
  explicit ACFindLyricPartner(ECBase* target);
  int BeginAction() override;
  int DoAction(ECBase* event) override;
  ECBase* GetPartner() const { return m_pPartner; }

 protected:
  ECBase* m_pTarget;
  ECBase* m_pPartner = nullptr;
  bool m_bPassed = false;
};

// Moves the selected lyrics (or those and the later ones of their verses)
// by lyric points: the onsets of the notation view's lyric ruler, measure by
// measure, wrapping at the ends of the score into the next or previous
// verse's points. Its own undo step "Move Lyrics".
class XCLyricMove : public MCInspectorForm {
  DECLARE_DYNCREATE(XCLyricMove)
 public:
  XCLyricMove();
  BOOL InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;
  // The lyrics to move, in time order.
  std::vector<ECBase*> CollectLyrics(ECPerformance* performance);

  int m_nDirection = 0;  // 0 forward, 1 back
  int m_nAmount = 1;     // 1..100 note positions
  int m_nScope = 0;      // 0 the selected lyrics, 1 with the rest of their verses

 protected:
  MCSpinEdit m_wndAmount;
};

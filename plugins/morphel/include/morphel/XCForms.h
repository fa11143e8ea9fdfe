// The effect forms of the "&Actions" page. Each form turns its settings and
// the selection into commands of the page's command list; it changes nothing
// itself, so that the page applies one undo step or none. The settings are
// public so that callers (and tests) may set them without the controls.
#pragma once

#include <unordered_map>
#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/pages/MCInspectorPage.h"
#include "kernwood/spine/MCTime.h"
#include "sequencer/LCsqQuantize.h"

class CCEdit;
class CCEditData;
class CCEditDuration;
class CCEditTime;
class DCsqNote;
class ECPerformance;

namespace morphel {

// The notes (37) among the elements and their descendants that have engine
// data, each once, in time order (equal times keep the walk's order).
std::vector<ECBase*> CollectNotes(MCInspectorEvents* events, BOOL withData = TRUE);
// The time as quarter notes: bar/beat/tick and clock values are converted
// through the performance's meter and tempo maps (0 when it has none).
MCTime Normal(const MCTime& time, ECPerformance* performance);
// The element's start as quarter notes.
MCTime StartOf(ECBase* element, ECPerformance* performance);
// The note's engine data, or null.
DCsqNote* NoteData(ECBase* element);
// The value of a note-value command (48128 whole .. 48137 64th), in quarters.
float NoteValue(unsigned id);
// The performance a form's commands are meant for.
ECPerformance* PerformanceOf(ECBase* element);
// The list's shared edit commands (ids 21, 23, 24, 29) with an index of
// their items: a form edits each of many elements in constant time, where
// the commands' own lookups scan their items.
class Edits {
 public:
  explicit Edits(MCInspectorCommands& commands) : m_commands(commands) {}
  Edits(const Edits&) = delete;
  Edits& operator=(const Edits&) = delete;
  // Room for edits of this many elements of each kind, so large selections
  // are indexed without growing the tables again and again.
  void Reserve(size_t count);
  void Time(ECBase* element, const MCTime& time);
  void Duration(ECBase* element, const MCTime& duration);
  // The copy of the note's engine data that the edit writes, or null.
  DCsqNote* Note(ECBase* note);
  // The copy of the element that the edit writes, or null.
  ECBase* Element(ECBase* element);

 private:
  template <class Command>
  Command* Shared(int id, Command*& command, std::unordered_map<void*, void*>& index);

  MCInspectorCommands& m_commands;
  CCEditTime* m_pTime = nullptr;
  CCEditDuration* m_pDuration = nullptr;
  CCEditData* m_pData = nullptr;
  CCEdit* m_pEdit = nullptr;
  std::unordered_map<void*, void*> m_times, m_durations, m_data, m_elements;
};
// A value kept within 0..127: below 1 gives 0, above 126 gives 127.
int ClampMidi(int value);

}  // namespace morphel

class XCQuantize : public MCInspectorForm {
  DECLARE_DYNCREATE(XCQuantize)
  DECLARE_MESSAGE_MAP()
 public:
  XCQuantize();
  BOOL InitForm() override;
  void UpdateForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;

  BOOL m_bStarts = FALSE;
  BOOL m_bDurations = FALSE;
  BOOL m_bOthers = FALSE;
  int m_nPrimary = 3;    // division - 1
  int m_nSecondary = 0;  // division, 0 none
  int m_nAmount = 100;
  LCsqQuantize m_filter;

 protected:
  void Quantize(ECBase* element, morphel::Edits& edits);
  CSliderCtrl m_wndAmount;
};

class XCDuration : public MCInspectorForm {
  DECLARE_DYNCREATE(XCDuration)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kScale = 0, kSet = 1, kStretch = 2 };
  XCDuration();
  BOOL InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;

  int m_nMode = kScale;
  int m_nPercent = 100;
  MCTime m_setDuration = MCTime(1.0f);
  MCTime m_stretchLength = MCTime(1.0f);

 protected:
  afx_msg void OnMode();
  afx_msg void OnNoteValue(UINT id);
  void EnableByMode();
  MCSpinEdit m_wndPercent;
  MCTimeEdit m_wndValue;
  MCTimeEdit m_wndLength;
  MCMenuButton m_wndValues;
  MCMenuButton m_wndLengths;
  CMenu m_valueMenu;
  CMenu m_lengthMenu;
};

class XCMove : public MCInspectorForm {
  DECLARE_DYNCREATE(XCMove)
  DECLARE_MESSAGE_MAP()
 public:
  XCMove();
  BOOL InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;

  int m_nDirection = 0;  // 0 forward, 1 back
  int m_nScope = 0;      // 0 selected only, 1 with all remaining
  MCTime m_amount = MCTime(0.0f);

 protected:
  afx_msg void OnNoteValue(UINT id);
  MCTimeEdit m_wndAmount;
  MCMenuButton m_wndValues;
  CMenu m_valueMenu;
};

class XCVelocity : public MCInspectorForm {
  DECLARE_DYNCREATE(XCVelocity)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kScale = 0, kRamp = 1, kAdd = 2, kConstrain = 3 };
  XCVelocity();
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;

  int m_nMode = kScale;
  double m_fPercent = 100.0;
  int m_nRampStart = 0;
  int m_nRampEnd = 127;
  int m_nAddend = 64;
  int m_nLower = 0;
  int m_nUpper = 127;

 protected:
  afx_msg void OnMode(UINT id);
  void EnableByMode();
};

class XCVoice : public MCInspectorForm {
  DECLARE_DYNCREATE(XCVoice)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kAll = 0, kChange = 1, kSwap = 2 };
  XCVoice();
  BOOL InitForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;

  // Voices as shown, 1..8.
  int m_nMode = kAll;
  int m_nTarget = 1;
  int m_nFrom = 1;
  int m_nTo = 1;

 protected:
  afx_msg void OnMode(UINT id);
  void EnableByMode();
  MCSpinEdit m_wndTarget;
  MCSpinEdit m_wndFrom;
  MCSpinEdit m_wndTo;
};

class XCRetrograde : public MCInspectorForm {
  DECLARE_DYNCREATE(XCRetrograde)
 public:
  XCRetrograde();
  void DoDataExchange(CDataExchange*) override {}
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;
};

class XCInversion : public MCInspectorForm {
  DECLARE_DYNCREATE(XCInversion)
 public:
  XCInversion();
  // Lets go of the gathered notes.
  ~XCInversion() override;
  BOOL InitForm() override;
  void UpdateForm() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void UpdateEvent(ECBase* performance, MCInspectorCommands& commands) override;

  int m_nPivot = 64;
  // The notes gathered at the last selection update.
  std::vector<ECBase*> m_notes;

 protected:
  void ForgetNotes();
  MCNoteEdit m_wndPivot;
};

// The pages of the Inspector library and the rules they share.
//
// A page loads a set of fields from every selected element of its kinds at
// once. Each field has two bits of state over the selection: 0 unset (no
// element read yet), 1 uniform, 2 changed by the user (written on the next
// Apply), 3 mixed (the elements differ; the control shows its indeterminate
// form). Field k uses bits 2k and 2k+1 of byte k / 4. Only changed fields are
// written, with the same value to every element, as one undo step per page.
#pragma once

#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCChoiceLists.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/pages/MCInspectorPage.h"
#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"

class CSequence;
class DCsqBase;
class LCsqAccent;
class MCOpusHeader;

class MCFieldStates {
 public:
  enum { kUnset = 0, kUniform = 1, kChanged = 2, kMixed = 3 };
  explicit MCFieldStates(int fields) : m_bytes((size_t)(fields + 3) / 4, 0), m_nFields(fields) {}
  int Get(int field) const { return (m_bytes[(size_t)field / 4] >> (2 * (field % 4))) & 3; }
  void Set(int field, int state);
  void Reset() { std::fill(m_bytes.begin(), m_bytes.end(), 0); }
  int GetCount() const { return m_nFields; }
  // Whether every field is mixed: reading further elements changes nothing.
  BOOL AllMixed() const;
  // Folds one element's value into a field (compared with the value's own
  // inequality: times as times, factors as floats, texts case-sensitively): the first value is stored
  // (uniform); a later different one makes the field mixed. TRUE when the
  // field became mixed by this value.
  template <class T>
  BOOL Merge(int field, T& stored, const T& value) {
    switch (Get(field)) {
      case kUnset:
        stored = value;
        Set(field, kUniform);
        return FALSE;
      case kUniform:
        if (stored != value) {
          Set(field, kMixed);
          return TRUE;
        }
        return FALSE;
      default: return FALSE;
    }
  }
  const BYTE* GetBytes() const { return m_bytes.data(); }

 private:
  std::vector<BYTE> m_bytes;
  int m_nFields;
};

// The base of the library's pages: the field states, one change handler per
// field index for every page, and the engine data and times the pages read.
class PCsqPage : public MCInspectorPage {
  DECLARE_DYNAMIC(PCsqPage)
 public:
  PCsqPage(UINT templateId, int fields) : MCInspectorPage(templateId), m_states(fields) {}

  MCFieldStates& GetStates() { return m_states; }
  // Whether any field waits to be written.
  BOOL AnyChanged() const;
  // One undo step for the changed fields; none when no field changed.
  void UpdateEvents() override;
  // The user edited field `field`: it becomes changed and Apply is enabled.
  void OnFieldChanged(int field);

  // The engine's data of an element (view 0, not created), or null.
  static DCsqBase* EngineData(ECBase* event);
  // A stop time derived from start and length, both taken to musical time
  // first: arithmetic on a bar/beat/tick time gives nothing useful.
  static MCTime StopTime(CSequence* sequence, const MCTime& start, const MCTime& length);
  // Forms over a span of time (start, length, stop): the stop shown from
  // start and length; the length from the start and a typed stop (0 when
  // the stop lies before); the length from a note value's menu command
  // (FALSE for no note value). `deriving` is set while a derived value is
  // shown, so the form's change handlers let it pass.
  static void ShowSpanStop(CSequence* sequence, const MCTime& start, const MCTime& length, MCTime& stop,
                           MCTimeEdit& stopEdit, BOOL& deriving);
  static void SpanLengthFromStop(CSequence* sequence, const MCTime& start, MCTimeEdit& stopEdit, MCTime& stop,
                                 MCTime& length, MCTimeEdit& lengthEdit, BOOL& deriving);
  static BOOL SpanLengthFromNoteValue(UINT id, MCTimeEdit& lengthEdit, MCTime& length);

 protected:
  afx_msg void OnChangeField0() { OnFieldChanged(0); }
  afx_msg void OnChangeField1() { OnFieldChanged(1); }
  afx_msg void OnChangeField2() { OnFieldChanged(2); }
  afx_msg void OnChangeField3() { OnFieldChanged(3); }
  afx_msg void OnChangeField4() { OnFieldChanged(4); }

  MCFieldStates m_states;
};

// The page of the performance element: the document's file, read only.
class PCPerformance : public MCInspectorPage {
  DECLARE_DYNCREATE(PCPerformance)
 public:
  PCPerformance();
  ~PCPerformance() override;

  BOOL InitPage() override;
  void UpdatePage() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Another document (or none) forgets the header found for the last one:
  // a closed document's header is gone with it.
  void SetDocument(MCOpusDoc* document) override;

  // A file time as the page shows it; empty for a time that was never set.
  static CString FormatFileTime(const CTime& time);

  CString m_strName, m_strPath, m_strCreated, m_strModified, m_strAccessed;

 protected:
  CFont* m_pLargeFont = nullptr;
  MCOpusHeader* m_pHeader = nullptr;
};

// The performance page of accents: how much an accent changes the duration
// and the velocity of its note, in percent.
class PCsqAccent : public PCsqPage {
  DECLARE_DYNCREATE(PCsqAccent)
  DECLARE_MESSAGE_MAP()
 public:
  PCsqAccent();

  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  // The accent filter of an element, or null (not an accent, no engine data).
  static LCsqAccent* AccentFilter(ECBase* event);

  float m_fDuration = 0.0f;
  float m_fVelocity = 0.0f;

 protected:
  MCSpinEdit m_wndDuration, m_wndVelocity;
};

// The performance page of staves: how far, and which way, the staves are
// transposed when played (the notation stays as it is). The amount is a
// named interval or octaves and half steps.
class PCsqStaffPerform : public PCsqPage {
  DECLARE_DYNCREATE(PCsqStaffPerform)
  DECLARE_MESSAGE_MAP()
 public:
  enum { kAmount = 0, kDirection = 1 };
  PCsqStaffPerform();

  void PostNcDestroy() override;
  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  // The first interval from index `first` on with that many half steps, or
  // an empty name.
  CString FindIntervalName(int semitones, int first);
  // A staff's engine data (a staff with data), or null.
  static class DCsqTrack* StaffData(ECBase* event);

  CString m_strInterval;
  int m_nSemitones = 0;  // never negative; -1 while the staves differ
  int m_nDirection = 0;  // 1 down; -1 while the staves differ

 protected:
  afx_msg void OnDirection();
  afx_msg void OnChangeInterval();
  afx_msg void OnChangeSteps();

  MCButton m_wndDirection;
  MCIntervalBox m_wndInterval;
  MCSpinEdit m_wndOctaves, m_wndHalfSteps;
  BOOL m_bShowing = FALSE;  // the page itself fills the controls
};

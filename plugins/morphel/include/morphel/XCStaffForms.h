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

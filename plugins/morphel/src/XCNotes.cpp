// The effects on note attributes and order: velocity, voice, retrograde and
// inversion.
#include <algorithm>
#include <cmath>

#include "interface/document/SCInterface.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "morphel/MorphelIds.h"
#include "morphel/XCForms.h"
#include "sequencer/DCsqData.h"

using namespace morphel;

namespace {

// Changes the selected notes in four ways, with one inspector form for each: velocities, voices,
// mirrored start times and inverted pitches. Settings pass through DoDataExchange; UpdateEvent
// then walks the notes and has an Edits object, built on the caller's command list, supply copies
// to change or take new start times. Velocity, voice and retrograde collect their notes at the
// moment of UpdateEvent, while inversion works on notes it has gathered and held since UpdateForm.
int RoundHalfUp(double value) { return (int)std::floor(value + 0.5); }

int Velocity(DCsqNote* data) { return data->GetNoteOnData().GetDataByte2(); }
int Pitch(DCsqNote* data) { return data->GetNoteOnData().GetDataByte1(); }

// The cast would wrap a value that doesn't fit a byte, so callers bound the velocity first.
void SetVelocity(ECBase* note, int velocity, Edits& edits) {
  if (DCsqNote* copy = edits.Note(note)) copy->GetNoteOnData().SetDataByte2((unsigned char)velocity);
}

// Selects the whole text of an edit and shows its caret.
void SelectText(CWnd* form, int id) {
  if (CWnd* edit = form->GetDlgItem(id)) {
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->SendMessage(EM_SCROLLCARET, 0, 0);
    edit->Invalidate();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Velocity

IMPLEMENT_DYNCREATE(XCVelocity, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCVelocity, MCInspectorForm)
ON_CONTROL_RANGE(BN_CLICKED, IDC_VELOCITY_SCALE, IDC_VELOCITY_CONSTRAIN, OnMode)
END_MESSAGE_MAP()

XCVelocity::XCVelocity() : MCInspectorForm(nullptr, IDD_VELOCITY) {}

// Each row pairs an edit with the mode that uses it, so the edits of the other modes are disabled.
void XCVelocity::EnableByMode() {
  const int enable[][2] = {{IDC_VELOCITY_PERCENT, kScale},   {IDC_VELOCITY_FROM, kRamp},
                           {IDC_VELOCITY_TO, kRamp},         {IDC_VELOCITY_ADDEND, kAdd},
                           {IDC_VELOCITY_LOWER, kConstrain}, {IDC_VELOCITY_UPPER, kConstrain}};
  for (const auto& e : enable)
    if (CWnd* control = GetDlgItem(e[0])) control->EnableWindow(m_nMode == e[1]);
}

void XCVelocity::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd) return;
  DDX_Radio(pDX, IDC_VELOCITY_SCALE, m_nMode);
  DDX_Text(pDX, IDC_VELOCITY_FROM, m_nRampStart);
  DDX_Text(pDX, IDC_VELOCITY_TO, m_nRampEnd);
  DDX_Text(pDX, IDC_VELOCITY_ADDEND, m_nAddend);
  DDX_Text(pDX, IDC_VELOCITY_LOWER, m_nLower);
  DDX_Text(pDX, IDC_VELOCITY_UPPER, m_nUpper);
  DDX_Text(pDX, IDC_VELOCITY_PERCENT, m_fPercent);
  if (!pDX->m_bSaveAndValidate) EnableByMode();
}

// The subtraction needs the four button ids to be consecutive and in the order of the modes, and
// kFirstEdit has to follow the same order. UpdateData(FALSE) reaches EnableByMode through
// DoDataExchange, so the edit is enabled before its text is selected.
void XCVelocity::OnMode(UINT id) {
  m_nMode = (int)(id - IDC_VELOCITY_SCALE);
  UpdateData(FALSE);
  static const int kFirstEdit[] = {IDC_VELOCITY_PERCENT, IDC_VELOCITY_FROM, IDC_VELOCITY_ADDEND, IDC_VELOCITY_LOWER};
  SelectText(this, kFirstEdit[m_nMode]);
}

void XCVelocity::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  const std::vector<ECBase*> notes = CollectNotes(m_pEventList);
  if (notes.empty()) return;
  ECPerformance* perf = PerformanceOf(performance);
  Edits edits(commands);
  switch (m_nMode) {
    case kScale:
      for (ECBase* note : notes) {
        const double product = Velocity(NoteData(note)) * m_fPercent / 100.0;
        // The bounds are tested on the double, before the conversion to int, which a huge
        // percentage could overflow. Velocity 65 at 50 percent gives 32.5 and rounds up to 33.
        SetVelocity(note, product >= 127.0 ? 127 : product <= 0.0 ? 0 : std::min(127, RoundHalfUp(product)), edits);
      }
      break;
    case kRamp: {
      const int s = ClampMidi(m_nRampStart), e = ClampMidi(m_nRampEnd);
      const double t0 = StartOf(notes.front(), perf).GetSeconds(), t1 = StartOf(notes.back(), perf).GetSeconds();
      // Notes that all start together have no line to follow: they stay.
      if (t1 == t0) return;
      // The line runs through (t0, s) and (t1, e). From 40 at 2 s to 100 at 5 s the slope is 20
      // and the constant 100 - 5 * 20 = 0, so a note at 3 s gets 60.
      const double slope = (e - s) / (t1 - t0);
      for (ECBase* note : notes) {
        const double t = StartOf(note, perf).GetSeconds();
        SetVelocity(note, ClampMidi(RoundHalfUp(t * slope + (e - t1 * slope))), edits);
      }
      break;
    }
    case kAdd:
      for (ECBase* note : notes) SetVelocity(note, ClampMidi(Velocity(NoteData(note)) + m_nAddend), edits);
      break;
    case kConstrain: {
      int low = ClampMidi(m_nLower), high = ClampMidi(m_nUpper);
      // With the limits in order at most one of the two tests below applies to a note, and
      // entering 90 and 30 works like 30 and 90. Notes already within the limits get no edit.
      if (high < low) std::swap(low, high);
      for (ECBase* note : notes) {
        const int v = Velocity(NoteData(note));
        if (v < low) SetVelocity(note, low, edits);
        if (v > high) SetVelocity(note, high, edits);
      }
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Voice

IMPLEMENT_DYNCREATE(XCVoice, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCVoice, MCInspectorForm)
ON_CONTROL_RANGE(BN_CLICKED, IDC_VOICE_ALL, IDC_VOICE_SWAP, OnMode)
END_MESSAGE_MAP()

XCVoice::XCVoice() : MCInspectorForm(nullptr, IDD_VOICE) {}

BOOL XCVoice::InitForm() {
  MCInspectorForm::InitForm();
  const UINT ids[] = {IDC_VOICE_TARGET, IDC_VOICE_FROM, IDC_VOICE_TO};
  MCSpinEdit* edits[] = {&m_wndTarget, &m_wndFrom, &m_wndTo};
  for (int i = 0; i < 3; ++i) {
    edits[i]->SubclassSpinEdit(ids[i], this, MCSpinEdit::kShowSpin);
    edits[i]->SetRange(1, 8);
  }
  return TRUE;
}

// Swap needs no voice number, so it leaves all three edits disabled.
void XCVoice::EnableByMode() {
  const int enable[][2] = {{IDC_VOICE_TARGET, kAll}, {IDC_VOICE_FROM, kChange}, {IDC_VOICE_TO, kChange}};
  for (const auto& e : enable)
    if (CWnd* control = GetDlgItem(e[0])) control->EnableWindow(m_nMode == e[1]);
}

void XCVoice::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd || !m_wndTarget.m_hWnd) return;
  DDX_Radio(pDX, IDC_VOICE_ALL, m_nMode);
  // The radio group runs 19661, 19663, 19666: the spin edits between them
  // are not buttons.
  const std::pair<int, int*> values[] = {
      {IDC_VOICE_TARGET, &m_nTarget}, {IDC_VOICE_FROM, &m_nFrom}, {IDC_VOICE_TO, &m_nTo}};
  for (const auto& v : values) {
    DDX_MCSpinEdit(pDX, v.first, *v.second);
    // A failed check throws out of the exchange, so the values after it stay unread.
    if (pDX->m_bSaveAndValidate) DDV_MinMaxInt(pDX, *v.second, 1, 8);
  }
  if (!pDX->m_bSaveAndValidate) EnableByMode();
}

void XCVoice::OnMode(UINT id) {
  // The range in the message map also covers the ids of the edits between the buttons. The gaps
  // also rule out the subtraction that XCVelocity uses.
  if (id != IDC_VOICE_ALL && id != IDC_VOICE_CHANGE && id != IDC_VOICE_SWAP) return;
  m_nMode = id == IDC_VOICE_ALL ? kAll : id == IDC_VOICE_CHANGE ? kChange : kSwap;
  UpdateData(FALSE);
  if (m_nMode != kSwap) SelectText(this, m_nMode == kAll ? IDC_VOICE_TARGET : IDC_VOICE_FROM);
}

void XCVoice::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  auto inRange = [](int v) { return v >= 1 && v <= 8; };
  // A voice outside 1..8 would write a word no staff has.
  if ((m_nMode == kAll && !inRange(m_nTarget)) || (m_nMode == kChange && (!inRange(m_nFrom) || !inRange(m_nTo))))
    return;
  if (m_nMode == kChange && m_nFrom == m_nTo) return;
  std::vector<ECBase*> notes;
  {
    // Voices need no engine data: every selected note takes part.
    MCInspectorEvents all;
    if (m_pEventList)
      for (POSITION pos = m_pEventList->GetHeadPosition(); pos;) all.AddTail(m_pEventList->GetNext(pos));
    notes = CollectNotes(&all, FALSE);
  }
  // Voices are stored from 0 while the form counts from 1: voice 1 is stored as 0 and trades
  // places with 4, which the form calls 5. Swapping twice restores the voices.
  static const int kSwapped[8] = {4, 5, 6, 7, 0, 1, 2, 3};
  Edits edits(commands);
  for (ECBase* note : notes) {
    const int voice = note->GetVoice();
    // A value of -1 leaves the note alone, which also covers notes already in the target voice.
    // Changing voice 2 to 5 turns a stored 1 into 4.
    int to = -1;
    if (m_nMode == kAll && voice + 1 != m_nTarget) to = m_nTarget - 1;
    if (m_nMode == kChange && voice == m_nFrom - 1) to = m_nTo - 1;
    if (m_nMode == kSwap && voice >= 0 && voice <= 7) to = kSwapped[voice];
    if (to < 0) continue;
    if (ECBase* copy = edits.Element(note)) copy->SetVoice(to);
  }
}

// ---------------------------------------------------------------------------
// Retrograde

IMPLEMENT_DYNCREATE(XCRetrograde, MCInspectorForm)

XCRetrograde::XCRetrograde() : MCInspectorForm(nullptr, IDD_RETROGRADE) {}

// Mirrors the notes within the time they cover together, using the starts and durations that the
// notation query reports. Only start times are edited.
void XCRetrograde::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  ECPerformance* perf = PerformanceOf(performance);
  std::vector<ECBase*> notes = CollectNotes(m_pEventList);
  if (notes.empty() || !perf) return;
  SCNotationInfo info(5200);
  info.SetInfoCode(3);
  MCEventList asked;
  for (ECBase* note : notes) asked.AddTail(note);
  info.SetEvents(asked);
  // The query is a local object that is still read after Apply, so it must not delete itself.
  info.SetAutoDelete(0);
  info.Apply(perf);
  // Notes the notation view said nothing about have no notated place to
  // reverse: they are left out, the others reversed among themselves.
  struct Notated {
    ECBase* note;
    float start;
    float duration;
  };
  std::vector<Notated> known;
  for (ECBase* note : notes) {
    SCNotationInfo::ItemArray* items = nullptr;
    if (!info.GetInfoMap().Lookup(note, items)) continue;
    MCTime start, duration;
    info.GetInfo(note, 1, start);
    info.GetInfo(note, 2, duration);
    known.push_back({note, start.GetSeconds(), duration.GetSeconds()});
  }
  if (known.empty()) return;
  // The span goes from the start of the first known note to the end of the last one in the list,
  // so it depends on the order CollectNotes gives.
  const float s0 = known.front().start;
  const float e = known.back().start + known.back().duration;
  // No span to reverse (the line through it would send every note to 0).
  if (e == s0) return;
  // The line that sends s0 to E and E to s0 reflects each note's end to its
  // new start.
  float scale = 0, offset = 0;
  SetScaleParams(s0, e, e, s0, scale, offset);
  Edits edits(commands);
  for (const Notated& n : known) {
    // The scale is -1 and the offset s0 + e. In a span from 1 s to 5 s a note lasting from 1 s to
    // 2 s gets 6 - 2 = 4 s as its start, so that it ends at 5 s.
    const float start = (n.start + n.duration) * scale + offset;
    // The new start is compared with the note's own start, not with the notated one, so a note
    // already in place gets no edit.
    if (start != StartOf(n.note, perf).GetSeconds()) edits.Time(n.note, MCTime(start));
  }
}

// ---------------------------------------------------------------------------
// Inversion

IMPLEMENT_DYNCREATE(XCInversion, MCInspectorForm)

XCInversion::XCInversion() : MCInspectorForm(nullptr, IDD_INVERSION) {}

XCInversion::~XCInversion() { ForgetNotes(); }

// Gives back the one reference UpdateForm took on each note. Clearing the list keeps a later call,
// such as the one in the destructor, from releasing them again.
void XCInversion::ForgetNotes() {
  for (ECBase* note : m_notes) note->Unref(1);
  m_notes.clear();
}

BOOL XCInversion::InitForm() {
  MCInspectorForm::InitForm();
  m_wndPivot.SubclassNoteEdit(IDC_INVERSION_PIVOT, this, MCSpinEdit::kShowSpin);
  m_wndPivot.SetRange(0, 127);
  return TRUE;
}

void XCInversion::UpdateForm() {
  MCInspectorForm::UpdateForm();
  // The former notes are released first, or the list would grow with each update of the form.
  ForgetNotes();
  // Held, so that a note taken out of the piece before Apply stays readable.
  for (ECBase* note : CollectNotes(m_pEventList)) {
    note->Ref();
    m_notes.push_back(note);
  }
  // Each update with notes sets the pivot anew, to the pitch of the first note.
  if (!m_notes.empty()) m_nPivot = Pitch(NoteData(m_notes.front()));
}

void XCInversion::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd || !m_wndPivot.m_hWnd) return;
  DDX_MCNoteEdit(pDX, IDC_INVERSION_PIVOT, m_nPivot);
  if (pDX->m_bSaveAndValidate) DDV_MinMaxInt(pDX, m_nPivot, 0, 127);
}

// Works on m_notes and not on the present selection, so each note is tested again before its data
// is used.
void XCInversion::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  if (m_notes.empty()) return;
  MCInspectorForm::UpdateEvent(performance, commands);
  Edits edits(commands);
  for (ECBase* note : m_notes) {
    // A note no longer in the piece is not edited.
    if (!PerformanceOf(note)) continue;
    DCsqNote* data = NoteData(note);
    if (!data) continue;
    const int pitch = Pitch(data);
    // Reflects the pitch in the pivot: with pivot 60, pitch 64 becomes 120 - 64 = 56. A note on
    // the pivot maps to itself and is skipped. A result beyond the MIDI range is clamped, so
    // inverting a second time need not restore such a note.
    const int inverted = ClampMidi(2 * m_nPivot - pitch);
    if (inverted == pitch) continue;
    if (DCsqNote* copy = edits.Note(note)) copy->ChangeMidiPitch(inverted);
  }
}

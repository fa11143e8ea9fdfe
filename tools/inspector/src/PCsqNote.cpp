// The note performance page and the note actions it uses: playing the
// selection and finding the notes a new start or duration runs into.
#include <cmath>

#include "inspector/InspectorIds.h"
#include "inspector/InspectorVoices.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"

namespace {
// Plays the selected notes and edits their start, duration, pitch and velocity, moving later notes
// out of the way where a longer or moved note would run into them. UpdatePage and DoDataExchange
// fill the page, and the change handlers keep start, duration and stop in step. On applying,
// UpdateEvents first collects the notes and a map of their notated times, then checks for overlaps
// and asks the user, and only then edits note by note. ACFindNotes does the searching by notated
// time for these steps; ACPlayNotes gathers MIDI messages during its walk and sends them at the
// end.
BOOL IsNote(ECBase* event) { return event && (event->GetEventId() == 37 || event->GetEventId() == 27); }
DCsqNote* NoteData(ECBase* event) { return IsNote(event) ? dynamic_cast<DCsqNote*>(event->GetData(0, 0)) : nullptr; }
// The staff above an element, or null.
ECBase* StaffOf(ECBase* event) { return event ? event->GetAncestor(55, -1) : nullptr; }
// Runs parallel to kMenuTexts and to the command ids from ID_NOTE_WHOLE on, with a quarter note as
// 1.0. Entry 4 is thus "Quarter Note" in one table and 1.0 in the other; an entry added to one
// must go into all three at the same place.
const float kMenuDurations[] = {4.0f, 3.0f, 2.0f, 1.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.125f, 0.0625f};
const char* const kMenuTexts[] = {"Whole Note (&1)",   "Dotted Half Note",   "Half Note (&2)",   "Dotted Quarter Note",
                                  "Quarter Note (&4)", "Dotted Eighth Note", "Eighth Note (&8)", "Sixteenth Note (1&6)",
                                  "32nd Note (&32)",   "64th Note"};
}  // namespace

// The view's answer for an element, when it gave one: reading an item
// makes an empty one, so only elements in the map were answered.
static BOOL ReadAnswer(SCNotationInfo* info, ECBase* event, MCTime& start, MCTime& duration) {
  SCNotationInfo::ItemArray* items = nullptr;
  // On FALSE start and duration are left as they came, so the caller's own values stand.
  if (!info || !info->GetInfoMap().Lookup(event, items)) return FALSE;
  info->GetInfo(event, 1, start);
  info->GetInfo(event, 2, duration);
  return TRUE;
}

// ---------------------------------------------------------------------------
// ACPlayNotes

int ACPlayNotes::BeginAction() {
  if (!m_pDocument) return 0;
  m_pSequence = m_pDocument->GetSequence();
  m_notes.clear();
  return ACBase::BeginAction();
}

// Builds the on and off messages as the note's track would send them: channel and device come from
// the voice map, and the pitch is transposed if asked. An element lacking data, time, voice track
// or map is passed over.
int ACPlayNotes::DoAction(ECBase* event) {
  DCsqNote* data = NoteData(event);
  if (!data || !event->GetTime() || !event->GetVoiceTrack()) return 0;
  DCsqTrack* track = DCsqTrack::GetTrackData(event, 1, m_pSequence);
  const int voice = event->GetVoice();
  MCVoiceMap* map = track ? track->GetVoiceMap((unsigned)voice) : nullptr;
  if (!map) return 0;
  FCMidi on(data->GetNoteOnData().GetValue()), off(data->GetNoteOffData().GetValue());
  int pitch = on.GetDataByte1();
  if (m_bTranspose) {
    // Track and envelope shifts are each cut toward zero before they are added: 1.6 and 1.6 give 1
    // + 1 = 2, not 3.
    int shift = (int)std::trunc(track->GetTrackTransposition());
    if (auto* staff = dynamic_cast<DCsqStaff*>(track))
      if (ECEnvelope* envelope = staff->GetTranspositionEnv(0)) {
        float value = 0.0f;
        envelope->GetValue(*event->GetTime(), value, 0);
        shift += (int)std::trunc(value);
      }
    // Held within the MIDI range: pitch 125 with a shift of 5 gives 127.
    pitch = std::max(0, std::min(127, pitch + shift));
  }
  // Both messages get the same channel and pitch; otherwise the note off would not end the note
  // that was started.
  for (FCMidi* message : {&on, &off}) {
    message->SetStatusLSB((BYTE)map->GetChannel());
    message->SetDataByte1((BYTE)pitch);
  }
  AddNote((int)map->GetDevice(), on.GetValue(), off.GetValue());
  return 0;
}

void ACPlayNotes::AddNote(int device, DWORD noteOn, DWORD noteOff) {
  // Times are not part of the comparison, so equal notes from different bars are sent just once.
  for (const NOTEINFO& note : m_notes)
    if (note.device == device && note.noteOn == noteOn && note.noteOff == noteOff) return;
  m_notes.push_back(NOTEINFO{device, noteOn, noteOff});
}

void ACPlayNotes::EndAction() {
  if (CPortlane* portlane = CPortlane::GetPortlane())
    for (const NOTEINFO& note : m_notes) portlane->SendMidiNote((UINT)note.device, note.noteOn, note.noteOff, 250, 0);
  ACBase::EndAction();
}

// ---------------------------------------------------------------------------
// ACFindNotes

ACFindNotes::ACFindNotes(ECPerformance* performance)
    : ACFindTime(MCTime(0.0f), MCTime::TimeMax(), 0), m_pPerformance(performance) {}

void ACFindNotes::GetNotatedTimes(ECBase* event, MCTime& start, MCTime& duration) {
  // Until a view answers, a note's own start and its duration as notated.
  if (event->GetTime()) start = *event->GetTime();
  if (event->GetDuration()) duration = ECNote::ScaleDuration(event->GetDuration(), 1);
  // A map that was set is the sole source, even when it holds no answer for this note. Only
  // without one is a query for this single note run on the performance.
  if (m_pInfo) {
    ReadAnswer(m_pInfo, event, start, duration);
    return;
  }
  if (!m_pPerformance) return;
  SCNotationInfo info(5200);
  info.SetInfoCode(3);
  MCEventList one;
  one.AddTail(event);
  info.SetEvents(one);
  info.Apply(m_pPerformance);
  ReadAnswer(&info, event, start, duration);
}

int ACFindNotes::DoAction(ECBase* event) {
  if (!NoteData(event) || !event->GetVoiceTrack()) return 0;
  // Voices 14 and 15 and track 2047 act as wildcards here and let everything through.
  if (m_nVoice != 15 && m_nVoice != 14 && event->GetVoice() != m_nVoice) return 0;
  if (m_nTrack != 2047 && event->GetTrack() != m_nTrack) return 0;
  MCTime start, duration;
  GetNotatedTimes(event, start, duration);
  if (start > m_end) return 3;
  BOOL in = FALSE;
  // The modes differ in which ends count. For a range of 4 to 6, a note at 4 is found by mode 0
  // and the default, and a note at 6 by modes 0 and 2. With both ends at 4, only mode 0 finds the
  // note at 4.
  switch (m_nMode) {
    case 0: in = m_start <= start && start <= m_end; break;
    case 1: in = m_start < start && start < m_end; break;
    case 2: in = m_start < start && start <= m_end; break;
    default: in = m_start <= start && start < m_end; break;
  }
  if (!in || (m_nTypesInUse > 0 && !Matches(event))) return 0;
  m_events.AddTail(event);
  ++m_nCount;
  return 0;
}

// ---------------------------------------------------------------------------
// PCsqNote

IMPLEMENT_DYNCREATE(PCsqNote, PCsqPage)

BEGIN_MESSAGE_MAP(PCsqNote, PCsqPage)
ON_BN_CLICKED(IDC_NOTE_PLAY, OnPlay)
ON_CONTROL(MCTimeEdit::kChanged, IDC_NOTE_START, OnChangeStart)
ON_CONTROL(MCTimeEdit::kChanged, IDC_NOTE_DURATION, OnChangeDuration)
ON_CONTROL(MCTimeEdit::kChanged, IDC_NOTE_STOP, OnChangeStop)
ON_CONTROL(MCNoteEdit::kChanged, IDC_NOTE_PITCH, OnChangePitch)
ON_CONTROL(MCSpinEdit::kChanged, IDC_NOTE_VELOCITY, OnChangeVelocity)
ON_COMMAND_RANGE(ID_NOTE_WHOLE, ID_NOTE_64TH, OnDurationMenu)
END_MESSAGE_MAP()

PCsqNote::PCsqNote() : PCsqPage(IDD_NOTE_PAGE, 5) {}

PCsqNote::~PCsqNote() { ReleaseNotationInfo(); }

void PCsqNote::PostNcDestroy() {
  m_menu.DestroyMenu();
  m_wndPlay.DeleteBitmaps(1);
  PCsqPage::PostNcDestroy();
}

CSequence* PCsqNote::Sequence() { return m_pDocument ? m_pDocument->GetSequence() : nullptr; }

// The pointer is cleared so that CollectNotes and the destructor can both call this without
// deleting twice.
void PCsqNote::ReleaseNotationInfo() {
  delete m_pInfo;
  m_pInfo = nullptr;
}

BOOL PCsqNote::InitPage() {
  BOOL result = PCsqPage::InitPage();
  if (!result) return result;
  m_wndPlay.AutoLoad(IDC_NOTE_PLAY, this);
  m_wndPlay.SetTransparentColor(0xFF0000);
  m_wndPlay.SetButtonStyle(MCStateButton::kPush);
  m_wndPlay.SetButtonMode(12);
  m_wndStart.SubclassTimeEdit(IDC_NOTE_START, this, 1, 1);
  m_wndDuration.SubclassTimeEdit(IDC_NOTE_DURATION, this, 5, 1);
  m_wndDuration.SetShowDuration(TRUE);
  m_wndStop.SubclassTimeEdit(IDC_NOTE_STOP, this, 1, 1);
  // Built once and kept if InitPage runs again; PostNcDestroy destroys it.
  if (!m_menu.m_hMenu) {
    m_menu.CreateMenu();
    CMenu popup;
    popup.CreatePopupMenu();
    for (UINT i = 0; i < std::size(kMenuTexts); ++i) popup.AppendMenu(MF_STRING, ID_NOTE_WHOLE + i, kMenuTexts[i]);
    // Detach hands the popup over to m_menu. Without it the local CMenu would destroy the popup on
    // leaving the block.
    m_menu.AppendMenu(MF_POPUP, (UINT_PTR)popup.Detach(), "Durations");
  }
  m_wndMenuButton.SubclassDlgItem(IDC_NOTE_MENU, this);
  if (CMenu* popup = m_menu.GetSubMenu(0)) m_wndMenuButton.AttachMenu(popup->m_hMenu);
  m_wndPitch.SubclassNoteEdit(IDC_NOTE_PITCH, this, 1);
  m_wndPitch.SetRange(0, 127);
  m_wndVelocity.SubclassSpinEdit(IDC_NOTE_VELOCITY, this, 1);
  m_wndVelocity.SetRange(0, 127);
  return result;
}

void PCsqNote::UpdatePage() {
  PCsqPage::UpdatePage();
  m_states.Reset();
  for (MCSpinEdit* edit :
       std::initializer_list<MCSpinEdit*>{&m_wndStart, &m_wndDuration, &m_wndStop, &m_wndPitch, &m_wndVelocity})
    if (edit->m_hWnd) edit->SetIndeterminate(FALSE);
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* event = events->GetNext(pos);
    DCsqNote* data = NoteData(event);
    if (!data || !event->GetTime()) continue;
    const MCTime start = *event->GetTime();
    // A note without a duration counts as zero long.
    const MCTime duration = event->GetDuration() ? *event->GetDuration() : MCTime(0.0f);
    m_states.Merge(kStart, m_start, start);
    m_states.Merge(kDuration, m_duration, duration);
    // The stop is no stored value but is worked out for each note, so notes with different starts
    // and lengths can still share one stop.
    m_states.Merge(kStop, m_stop, StopTime(Sequence(), start, duration));
    m_states.Merge(kPitch, m_nPitch, data->GetNoteOnData().GetDataByte1());
    m_states.Merge(kVelocity, m_nVelocity, data->GetNoteOnData().GetDataByte2());
  }
}

void PCsqNote::DoDataExchange(CDataExchange* pDX) {
  PCsqPage::DoDataExchange(pDX);
  if (!m_wndStart.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    if (m_states.Get(kStart) == MCFieldStates::kChanged) m_start = m_wndStart.GetTimeValue();
    if (m_states.Get(kDuration) == MCFieldStates::kChanged) m_duration = m_wndDuration.GetTimeValue();
    if (m_states.Get(kStop) == MCFieldStates::kChanged) m_stop = m_wndStop.GetTimeValue();
    if (m_states.Get(kPitch) == MCFieldStates::kChanged) DDX_MCNoteEdit(pDX, IDC_NOTE_PITCH, m_nPitch);
    if (m_states.Get(kVelocity) == MCFieldStates::kChanged) DDX_MCSpinEdit(pDX, IDC_NOTE_VELOCITY, m_nVelocity);
    return;
  }
  // While the flag is set, the time handlers return at once, so filling the edits marks nothing as
  // changed. The former value is put back instead of FALSE in case the exchange runs while the
  // flag is already set.
  const BOOL showing = m_bShowing;
  m_bShowing = TRUE;
  struct Time {
    MCTimeEdit& edit;
    MCTime& value;
    int field;
  };
  for (const Time& t : {Time{m_wndStart, m_start, kStart}, Time{m_wndDuration, m_duration, kDuration},
                        Time{m_wndStop, m_stop, kStop}}) {
    t.edit.SetIndeterminate(FALSE);
    t.edit.SetTimeValue(t.value, TRUE);
    if (m_states.Get(t.field) == MCFieldStates::kMixed) t.edit.SetIndeterminate(TRUE);
  }
  m_wndPitch.SetIndeterminate(FALSE);
  DDX_MCNoteEdit(pDX, IDC_NOTE_PITCH, m_nPitch);
  if (m_states.Get(kPitch) == MCFieldStates::kMixed) m_wndPitch.SetIndeterminate(TRUE);
  m_wndVelocity.SetIndeterminate(FALSE);
  DDX_MCSpinEdit(pDX, IDC_NOTE_VELOCITY, m_nVelocity);
  if (m_states.Get(kVelocity) == MCFieldStates::kMixed) m_wndVelocity.SetIndeterminate(TRUE);
  m_bShowing = showing;
}

// A new start keeps the duration and moves the stop along. With mixed durations there is no single
// stop to show, so the stop edit is left alone. Only the start is marked, since the stop itself is
// not written to the notes.
void PCsqNote::OnChangeStart() {
  if (m_bShowing) return;
  m_start = m_wndStart.GetTimeValue();
  if (m_states.Get(kDuration) != MCFieldStates::kMixed) {
    m_bShowing = TRUE;
    m_stop = StopTime(Sequence(), m_start, m_wndDuration.GetTimeValue());
    m_wndStop.SetIndeterminate(FALSE);
    m_wndStop.SetTimeValue(m_stop, TRUE);
    m_bShowing = FALSE;
  }
  OnFieldChanged(kStart);
}

// Keeps the start and moves the stop. The flag guards the write to the stop edit, which would
// otherwise come back through OnChangeStop and work out the duration anew.
void PCsqNote::OnChangeDuration() {
  if (m_bShowing) return;
  m_duration = m_wndDuration.GetTimeValue();
  m_bShowing = TRUE;
  m_stop = StopTime(Sequence(), m_wndStart.GetTimeValue(), m_duration);
  m_wndStop.SetIndeterminate(FALSE);
  m_wndStop.SetTimeValue(m_stop, TRUE);
  m_bShowing = FALSE;
  m_states.Set(kStop, MCFieldStates::kChanged);
  OnFieldChanged(kDuration);
}

// A new stop is turned into a duration, and it is the duration that UpdateEvent later writes.
// Start 4 and stop 6 give 2; start 4 and stop 3 give 0.
void PCsqNote::OnChangeStop() {
  if (m_bShowing) return;
  // Both taken to musical time first; a stop before the start gives zero.
  MCTime start = m_wndStart.GetTimeValue(), stop = m_wndStop.GetTimeValue();
  if (CSequence* sequence = Sequence()) {
    sequence->NormalizeTime(start);
    sequence->NormalizeTime(stop);
  }
  // Read again from the edit, because the local copy may have been changed by NormalizeTime.
  m_stop = m_wndStop.GetTimeValue();
  m_duration = stop > start ? stop - start : MCTime(0.0f);
  m_bShowing = TRUE;
  m_wndDuration.SetIndeterminate(FALSE);
  m_wndDuration.SetTimeValue(m_duration, TRUE);
  m_bShowing = FALSE;
  m_states.Set(kStop, MCFieldStates::kChanged);
  OnFieldChanged(kDuration);
}

void PCsqNote::OnDurationMenu(UINT id) {
  // Unsigned, so an id below ID_NOTE_WHOLE wraps to a huge index and fails the same check as one
  // that is too high.
  const UINT index = id - ID_NOTE_WHOLE;
  if (index >= std::size(kMenuDurations)) return;
  MCTime notated(kMenuDurations[index]);
  // The menu names notated lengths while the edit holds the played one, so the value is scaled
  // before it is shown.
  MCTime played = ECNote::ScaleDuration(&notated, 0);
  m_wndDuration.SetIndeterminate(FALSE);
  m_wndDuration.SetTimeValue(played, TRUE);
  // OnChangeDuration reads the value back from the edit, so the edit has to be filled first.
  OnChangeDuration();
}

// Plays the document's selection from its stored data; values typed on the page but not yet
// applied are not heard.
void PCsqNote::OnPlay() {
  MCOpusDoc* document = MCOpusDoc::GetActiveDoc();
  if (!document || document->GetSelection().IsEmpty()) return;
  ACPlayNotes play;
  play.SetDocument(document);
  play.Apply(&document->GetSelection(), 1);
}

void PCsqNote::GetNotatedTimes(ECBase* note, MCTime& start, MCTime& duration) {
  ACFindNotes finder(m_pPerformance);
  finder.SetTimeMap(m_pInfo);
  finder.GetNotatedTimes(note, start, duration);
}

// Prepares what the checks and the shifting need: m_notes with the selected notes, and m_pInfo
// with the notated times. m_pPerformance has to be set before, as the map is filled by applying it
// to the performance. If no note is found, m_pInfo stays null.
void PCsqNote::CollectNotes() {
  ReleaseNotationInfo();
  m_notes.RemoveAll();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos;) {
    ECBase* event = events->GetNext(pos);
    if (NoteData(event) && event->GetTime()) m_notes.AddTail(event);
  }
  if (m_notes.IsEmpty()) return;
  // The head must be the earliest note, since its time is where the search of the staves begins.
  m_notes.Sort();
  // Every note of their staves from the first note on, for the view to
  // fill in where each stands in the notation.
  CTypedPtrList<MCEventList, ECBase*> staves;
  // Each staff is listed once, so several selected notes on one staff do not make its notes be
  // collected repeatedly.
  for (POSITION pos = m_notes.GetHeadPosition(); pos;)
    if (ECBase* staff = StaffOf(m_notes.GetNext(pos)))
      if (!staves.Find(staff)) staves.AddTail(staff);
  ACFindTime all(*m_notes.GetHead()->GetTime(), MCTime::TimeMax(), 0);
  all.AddEvtType(37);
  all.AddEvtType(27);
  for (POSITION pos = staves.GetHeadPosition(); pos;) all.Apply(staves.GetNext(pos));
  MCEventList found;
  for (POSITION pos = all.GetEvents().GetHeadPosition(); pos;) {
    ECBase* event = all.GetEvents().GetNext(pos);
    if (NoteData(event)) found.AddTail(event);
  }
  m_pInfo = new SCNotationInfo(5200);
  m_pInfo->SetInfoCode(3);
  m_pInfo->SetEvents(found);
  if (m_pPerformance) m_pInfo->Apply(m_pPerformance);
}

// Collects into out the notes of the same staff, voice and track whose notated start lies from
// "from" up to but not including "to". The result is nonzero if out holds anything at all, so
// callers must pass an empty list.
int PCsqNote::FindOverlaps(ECBase* note, const MCTime& from, const MCTime& to,
                           CTypedPtrList<MCEventList, ECBase*>& out) {
  ECBase* staff = StaffOf(note);
  if (!staff || !note->GetVoiceTrack()) return 0;
  ACFindNotes later(m_pPerformance);
  later.AddEvtType(37);
  later.AddEvtType(27);
  // Mode 3 leaves out the end: for a range of 4 to 5 a note at 4 is in the way, but one at 5
  // merely follows.
  later.SetTimeRange(from, to, 3);
  later.SetVoice(note->GetVoice());
  later.SetTrack(note->GetTrack());
  later.SetTimeMap(m_pInfo);
  later.Apply(staff);
  if (later.GetEvents().IsEmpty()) return 0;
  // The selected notes that start exactly there move themselves.
  ACFindNotes same(m_pPerformance);
  // Mode 0 with equal ends keeps just the notes standing exactly at that time; mode 3 would find
  // none.
  same.SetTimeRange(from, from, 0);
  same.SetTimeMap(m_pInfo);
  same.SetDepth(1);
  same.Apply(&m_notes, 1);
  for (POSITION pos = later.GetEvents().GetHeadPosition(); pos;) {
    ECBase* event = later.GetEvents().GetNext(pos);
    // The note itself has to be left out by hand. When it moves from 4 back to 2, its old place at
    // 4 may lie within the searched range and is not caught by the search at 2.
    if (!same.GetEvents().Find(event) && event != note) out.AddTail(event);
  }
  return !out.IsEmpty();
}

// Tests the note as it would be after the edit: a changed field gives the new value, any other the
// notated one. Nothing is modified, so this can run before the user is asked.
int PCsqNote::CheckNoteFits(ECBase* note) {
  MCTime start, duration;
  GetNotatedTimes(note, start, duration);
  const MCTime newStart = m_states.Get(kStart) == MCFieldStates::kChanged ? m_start : start;
  const MCTime newDuration = m_states.Get(kDuration) == MCFieldStates::kChanged ? m_duration : duration;
  CTypedPtrList<MCEventList, ECBase*> overlaps;
  return !FindOverlaps(note, newStart, StopTime(Sequence(), newStart, newDuration), overlaps);
}

int PCsqNote::CheckDurationEdits() {
  // A new start moves notes as a new duration does: ask for either.
  if (m_states.Get(kDuration) != MCFieldStates::kChanged && m_states.Get(kStart) != MCFieldStates::kChanged) return 1;
  BOOL fits = TRUE;
  // Ends at the first note that does not fit, so the user is asked once for the whole selection
  // and not once per note.
  for (POSITION pos = m_notes.GetHeadPosition(); pos && fits;) fits = CheckNoteFits(m_notes.GetNext(pos));
  if (fits) return 1;
  MCWarnDialog warning(IDS_CHANGE_NOTE_TIMES, IDS_CHANGE_NOTE_TIMES_TEXT);
  return warning.OkToProceed();
}

// Searches twice. The first search covers just the note's new length and tells whether anything is
// run into; if not, nothing moves. The second is open-ended and gathers all later notes of the
// voice and track, so that they move together and keep their distances. If the notated length
// grows from 1 to 2, the shift is 1 and a note at 5 goes to 6.
void PCsqNote::ShiftFollowingNotes(ECBase* note, MCInspectorCommands& commands) {
  MCTime start, oldDuration;
  GetNotatedTimes(note, start, oldDuration);
  const MCTime newStart = m_states.Get(kStart) == MCFieldStates::kChanged ? m_start : start;
  MCTime newDuration = m_states.Get(kDuration) == MCFieldStates::kChanged ? m_duration : oldDuration;
  newDuration = ECNote::ScaleDuration(&newDuration, 1);
  CTypedPtrList<MCEventList, ECBase*> overlaps;
  if (!FindOverlaps(note, newStart, StopTime(Sequence(), newStart, newDuration), overlaps)) return;
  MCTime from(newDuration), to(oldDuration);
  // Both lengths are normalized before they are subtracted, and each note's time before the shift
  // is added, so that the sums use one kind of time.
  if (CSequence* sequence = Sequence()) {
    sequence->NormalizeTime(from);
    sequence->NormalizeTime(to);
  }
  const MCTime shift = from - to;
  if (shift == MCTime(0.0f)) return;
  CTypedPtrList<MCEventList, ECBase*> following;
  FindOverlaps(note, newStart, MCTime::TimeMax(), following);
  auto* move = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)));
  if (!move) return;
  for (POSITION pos = following.GetHeadPosition(); pos;) {
    ECBase* event = following.GetNext(pos);
    MCTime at = *event->GetTime();
    if (CSequence* sequence = Sequence()) sequence->NormalizeTime(at);
    at += shift;
    // A negative shift could carry a note to before the beginning; such a note is put at zero.
    if (at < MCTime(0.0f)) at = MCTime(0.0f);
    move->EditTime(event, &at);
  }
}

BOOL PCsqNote::OnApply() {
  // Cleared first, so that a refusal from an earlier attempt does not count for this one.
  m_bDeclined = FALSE;
  const BOOL result = PCsqPage::OnApply();
  // Declining the question keeps the edits waiting, and the page modified.
  if (m_bDeclined) SetModifiedFlag(TRUE);
  return result;
}

void PCsqNote::UpdateEvents() {
  if (!m_pDocument || !GetEventList() || !AnyChanged()) return;
  // Has to come before CollectNotes, which applies the notation query to this performance, and
  // before the searches that are handed it too.
  m_pPerformance = m_pDocument->GetBaseEvent();
  if (!m_pPerformance) return;
  CollectNotes();
  if (m_notes.IsEmpty()) return;
  // Asked before BeginUndo, so declining leaves neither an edit nor an open undo step behind.
  if (!CheckDurationEdits()) {
    m_bDeclined = TRUE;
    return;
  }
  // The notify pair lies inside the undo pair and is closed first. The loop between them has no
  // early return, and one added there would have to close both.
  MCCommandMgr::BeginUndo(m_pPerformance, "Edit Note");
  // Each note's edits are in place before the next note is handled; the
  // views hear of them once, at the end.
  MCCommandMgr::BeginNotify(m_pPerformance);
  for (POSITION pos = m_notes.GetHeadPosition(); pos;) {
    // A fresh set for each note, applied within the same pass; a shared set would hold back the
    // first note's edits until all had been handled.
    MCInspectorCommands commands;
    UpdateEvent(m_notes.GetNext(pos), commands);
    if (commands.IsEmpty()) continue;
    commands.SetSynchronous(1);
    commands.Apply(m_pPerformance);
  }
  MCCommandMgr::EndNotify(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  m_pDocument->SetModifiedFlag(TRUE);
}

// Adds the commands for one note. Start and duration are edits of the element; pitch and velocity
// go into the new data held by a data command, not straight into the note. The same page value
// goes to each selected note, so a changed start puts all of them at one time.
void PCsqNote::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!IsNote(event)) return;
  PCsqPage::UpdateEvent(event, commands);
  const BOOL start = m_states.Get(kStart) == MCFieldStates::kChanged;
  const BOOL duration = m_states.Get(kDuration) == MCFieldStates::kChanged;
  if (start)
    if (auto* move = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime))))
      move->EditTime(event, &m_start);
  if (duration)
    if (auto* length = static_cast<CCEditDuration*>(commands.GetCommand(24, RUNTIME_CLASS(CCEditDuration))))
      length->EditDuration(event, &m_duration);
  const BOOL pitch = m_states.Get(kPitch) == MCFieldStates::kChanged;
  const BOOL velocity = m_states.Get(kVelocity) == MCFieldStates::kChanged;
  if (pitch || velocity) {
    DCsqNote* data = NoteData(event);
    if (!data) return;
    auto* edit = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
    CCEditDataItem* item = edit ? edit->EditData(data, 0) : nullptr;
    auto* copy = item ? dynamic_cast<DCsqNote*>(item->GetNewData()) : nullptr;
    if (copy) {
      if (pitch) copy->ChangeMidiPitch(m_nPitch);
      // Velocity is the second data byte of the note on message, the same byte UpdatePage reads;
      // the note off message is not touched here.
      if (velocity) copy->GetNoteOnData().SetDataByte2(m_nVelocity);
    }
  }
  // Only elements with id 37 push later notes along; those with id 27 change without moving
  // others.
  if ((start || duration) && event->GetEventId() == 37) ShiftFollowingNotes(event, commands);
}

/*
 * Places the notes of the palette's prototype in the score as one group. A press starts a drag and
 * can sound the group's first chord, and the release adds the notes through one command list, so a
 * single undo takes them back together. Both steps get their notes from CollectGroupNotes, which
 * hands over a reference on each note that they must release. FillMidi builds the note-on message
 * from the staff's voice map for sounding and for inserting alike, and depends on the staff that
 * UpdatePoint last found.
 */
#include "grafton/CGroupCursor.h"

#include <algorithm>

#include "grafton/CGrafton.h"
#include "grafton/ToolCursors.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"

CGroupCursor::CGroupCursor(CGrafton* view, CArray<int, int>* parents)
    : CInsertCursor(view, parents), m_groupFlags(0), m_nDevice(255), m_nChannel(127), m_pStaff(nullptr) {
  SetSnap(1);
  m_nVoice = 15;
  if (parents) {
    // A group's notes go into measures (32), so this replaces the parent kinds of the group itself
    // that the base class copied in.
    m_targetTypes.RemoveAll();
    m_targetTypes.Add(32);
    m_selectionTypes.RemoveAll();
    m_selectionTypes.Add(32);
  }
}

CGroupCursor::~CGroupCursor() = default;

int CGroupCursor::CanAccept(int type) { return type == 28 && m_pTarget ? 1 : 0; }

int CGroupCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element) return 0;
  // TrackPitch has overwritten m_nVoice during the move. On a staff of type 1 it goes back to 15,
  // with which CInsertCursor::Apply leaves each note its own voice.
  if (m_pStaff && m_pStaff->GetStaffType() == 1) m_nVoice = 15;
  return CInsertCursor::Apply(element, list);
}

void CGroupCursor::UpdateTime(CDC* dc, CPoint* point) { CMusicCursor::UpdateTime(dc, point); }

void CGroupCursor::UpdatePoint(CDC* dc, CPoint* point) {
  CInsertCursor::UpdatePoint(dc, point);
  if (m_pMeasure)
    if (auto* staff = dynamic_cast<ECStaff*>(m_pMeasure->GetAncestor(55, -1))) m_pStaff = staff;
}

// Returns 0 and leaves midi alone if the staff or the voice map for m_nVoice is missing, so the
// voice has to be set before the call. On success it also stores the map's device and channel, and
// Audition sends to that device.
int CGroupCursor::FillMidi(ECBase* element, FCMidi* midi) {
  if (!m_pStaff || !midi) return 0;
  auto* track = dynamic_cast<DCsqTrack*>(m_pStaff->GetData(0, 0));
  MCVoiceMap* map = track ? track->GetVoiceMap((unsigned)m_nVoice) : nullptr;
  if (!map) return 0;
  auto* engine = element ? dynamic_cast<DCsqMidi*>(element->GetData(0, 0)) : nullptr;
  // An unchecked preference could make the note-on a note-off (0) or a bad byte.
  const int velocity = engine ? engine->GetMidiData().GetDataByte2()
                              : std::clamp(LoadIntPreference("Sequencer\\Midi", "DefaultVelocity", 100), 1, 127);
  m_nDevice = (int)map->GetDevice();
  m_nChannel = (int)map->GetChannel();
  // The element's own data brings the pitch; the status is then replaced, so channel 2 of the map
  // gives a note-on of 0x92.
  if (engine) *midi = engine->GetMidiData();
  midi->SetStatusMSB(0x90);
  midi->SetStatusLSB((unsigned char)m_nChannel);
  midi->SetDataByte2((unsigned char)velocity);
  return 1;
}

void CGroupCursor::CollectGroupNotes(MCEventPtrList& notes, int) {
  ECBase* prototype = SCMode::GetEvent();
  if (!prototype) return;
  prototype->Ref();
  ACFindEvents find(1);
  find.AddEvtType(37);
  find.Apply(prototype);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* note = find.GetEvents().GetNext(pos);
    note->Ref();  // held by the list's user from here on
    notes.AddTail(note);
    note->RemoveFromParents();
  }
  prototype->Unref(1);
}

void CGroupCursor::Audition() {
  if (!m_pStaff || !(m_groupFlags & kPlay)) return;
  MCEventPtrList notes;
  CollectGroupNotes(notes, 0);
  auto* track = dynamic_cast<DCsqTrack*>(m_pStaff->GetData(0, 0));
  int transpose = track ? (int)track->GetTrackTransposition() : 0;
  if (auto* staff = dynamic_cast<DCsqStaff*>(track))
    if (ECEnvelope* env = staff->GetTranspositionEnv(0)) {
      float value = 0.0f;
      if (env->GetValue(m_time, value, 0)) transpose += (int)value;
    }
  MCTime chordTime = MCTime::TimeNull();
  bool playing = true;
  for (POSITION pos = notes.GetHeadPosition(); pos;) {
    ECBase* note = notes.GetNext(pos);
    // The first timed note sets the chord's time. With notes at 0, 0 and 1 the first two sound and
    // the third clears playing; the loop still runs on, because the remaining notes have to be
    // released.
    if (playing && chordTime == MCTime::TimeNull() && note->GetTime()) chordTime = *note->GetTime();
    if (playing && note->GetTime() && *note->GetTime() != chordTime) playing = false;
    if (playing && note->GetData(0, 0)) {
      const int kept = m_nVoice;
      const int own = note->GetVoice();
      m_nVoice = own;
      FCMidi on;
      const int filled = FillMidi(note, &on);
      m_nVoice = kept;
      if (!filled || !track || !track->GetVoiceMap((unsigned)own)) {
        playing = false;
      } else {
        // A pitch moved out of the MIDI range is not sounded.
        const int pitch = on.GetDataByte1() + transpose;
        if (pitch >= 0 && pitch <= 127) {
          on.SetDataByte1((unsigned char)pitch);
          FCMidi off = on;
          off.SetDataByte2(0);
          if (CPortlane* portlane = CPortlane::GetPortlane())
            portlane->SendMidiNote((UINT)m_nDevice, on.GetValue(), off.GetValue(), kAuditionMs, 0);
        }
      }
    }
    note->RemoveChildren(1);
    note->Unref(1);
  }
}

int CGroupCursor::OnMouseDown(UINT, CPoint* point) {
  if (!m_pTarget) {
    ReturnToSelectionTool();
    return 1;
  }
  m_groupFlags = (unsigned char)((m_groupFlags & ~kPlay) | (LoadIntPreference("Settings", "PlayNotes", 1) ? kPlay : 0));
  m_pView->SetDragging(TRUE);
  // The move brings time and staff up to date before Audition uses them.
  OnMouseMove(point);
  Audition();
  return 1;
}

int CGroupCursor::OnMouseDrag(UINT, CPoint* point) {
  OnMouseMove(point);
  return 1;
}

int CGroupCursor::OnMouseUp(UINT, CPoint*) {
  m_groupFlags &= (unsigned char)~kPlay;
  m_pView->SetDragging(FALSE);
  if (!m_pTarget) return 1;
  MCEventPtrList notes;
  CollectGroupNotes(notes, 0);
  MCCommandList list;
  for (POSITION pos = notes.GetHeadPosition(); pos;) {
    ECBase* note = notes.GetNext(pos);
    // A note's time is its offset in the group: with the pointer at 4, notes at 0 and 1 go to 4
    // and 5. Apply writes m_time into the note, and restoring it keeps the offsets from adding up.
    const MCTime kept = m_time;
    if (note->GetTime()) m_time += *note->GetTime();
    Apply(note, &list);
    m_time = kept;
    note->Unref(1);  // the list's add holds it now
  }
  if (!list.IsEmpty()) {
    CString format, label;
    format.LoadString(14116);
    label.Format(format, (const char*)GetEventString(28));
    MCCommandMgr::BeginUndo(m_pPerformance, label);
    list.SetSynchronous(1);
    list.Apply(m_pPerformance);
    MCCommandMgr::EndUndo(m_pPerformance);
    if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
  }
  return 1;
}

// The merge-staves command.
#include "interface/document/CCMergeStaves.h"

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/transfer/CCCopy.h"

namespace {

enum { kLyricId = 30, kMeasureId = 32, kNoteId = 37, kStaffId = 55, kTextId = 59 };
// Stands for "no voice": GetMergeVoice answers it for a staff that is not being merged, and
// MappedVoice passes it through unchanged.
const int kNoVoice = 15;

}  // namespace

IMPLEMENT_DYNCREATE(CCMergeStaves, CCEdit)

void CCMergeStaves::MergeStaff(ECBase* staff) {
  // Anything but a staff is ignored, and so is a staff already listed: its key in m_voiceMaps
  // serves as the mark, so no staff is merged twice.
  if (!staff || staff->GetEventId() != kStaffId || m_voiceMaps.count(staff)) return;
  m_staves.AddTail(staff);
  // Creates the empty map that marks the staff as listed; UpdateMergeInfo fills it.
  m_voiceMaps[staff];
  m_flags |= kRecompute;
}

void CCMergeStaves::MergeStaves(CTypedPtrList<MCEventList, ECBase*>* list) {
  if (!list) return;
  for (POSITION pos = list->GetHeadPosition(); pos;) MergeStaff(list->GetNext(pos));
}

// Gives each staff one target voice, for all eight of its voices, by its place in the list. Two
// staves get 0 and 4, three get 0, 1 and 4, six get 0, 1, 2, 4, 5 and 6; other counts are numbered
// straight through. A ninth staff starts again at 0. The flag saves the work until a staff is
// added.
void CCMergeStaves::UpdateMergeInfo() {
  if (!(m_flags & kRecompute)) return;
  static const int kTwo[8] = {0, 4, 0, 4, 0, 4, 0, 4};
  static const int kFour[8] = {0, 1, 4, 5, 0, 1, 4, 5};
  static const int kSix[8] = {0, 1, 2, 4, 5, 6, 0, 1};
  static const int kAll[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int count = (int)m_staves.GetCount();
  const int* table = count == 2 ? kTwo : (count == 3 || count == 4) ? kFour : count == 6 ? kSix : kAll;
  int index = 0;
  for (POSITION pos = m_staves.GetHeadPosition(); pos;) {
    std::map<int, int>& map = m_voiceMaps[m_staves.GetNext(pos)];
    for (int voice = 0; voice < 8; ++voice) map[voice] = table[index];
    index = (index + 1) % 8;
  }
  m_flags &= ~kRecompute;
}

// Unlike MappedVoice, this does not look at the preserve setting, and a voice missing from a known
// staff's map gives 0 rather than the voice itself.
int CCMergeStaves::GetMergeVoice(ECBase* staff, int voice) const {
  auto found = m_voiceMaps.find(staff);
  if (found == m_voiceMaps.end()) return kNoVoice;
  auto entry = found->second.find(voice);
  return entry == found->second.end() ? 0 : entry->second;
}

// The voice a copy gets in the output staff. It stays as it was when voices are preserved, or when
// the map has no entry for it.
int CCMergeStaves::MappedVoice(ECBase* staff, int voice) const {
  if (GetPreserveVoices() || voice == kNoVoice) return voice;
  auto found = m_voiceMaps.find(staff);
  if (found == m_voiceMaps.end()) return voice;
  auto entry = found->second.find(voice);
  return entry == found->second.end() ? voice : entry->second;
}

// Without an output staff the command is refused here, which is why DoMergeStaff can use
// m_pOutputStaff unchecked.
int CCMergeStaves::Prepare() {
  if (!CCEdit::Prepare() || !m_pOutputStaff) return 0;
  UpdateMergeInfo();
  return 1;
}

// All staves are gathered into one command list first, and only then is the list applied, so no
// staff is read after an earlier one's copies have been added.
int CCMergeStaves::Process() {
  if (!CCEdit::Process()) return 0;
  MCCommandList commands;
  for (POSITION pos = m_staves.GetHeadPosition(); pos;) DoMergeStaff(m_staves.GetNext(pos), commands);
  if (!commands.IsEmpty() && GetTarget()) {
    for (POSITION pos = commands.GetHeadPosition(); pos;) {
      CCBase* command = commands.GetNextCommand(pos);
      // The adds are steps of this command: they run at once and are marked as not undoable
      // themselves.
      command->SetSynchronous(1);
      command->SetCanUndo(0);
    }
    commands.Apply(GetTarget());
  }
  return 1;
}

// Copies in two passes, because the parents differ: texts directly under the staff go to the
// output staff, while notes and lyrics go to the measure at their time. Nothing here removes the
// originals.
void CCMergeStaves::DoMergeStaff(ECBase* staff, MCCommandList& commands) {
  if (!GetPreserveVoices() && !m_voiceMaps.count(staff)) return;
  ECPerformance* performance = GetTarget();
  ECConductor* conductor = performance ? performance->GetConductor() : nullptr;
  if (!conductor) return;
  const int outputTrack = m_pOutputStaff->GetTrack();
  auto* add = static_cast<CCAdd*>(commands.GetCommand(0, RUNTIME_CLASS(CCAdd)));
  // The copies are held by these lists until the adds have taken them.
  MCEventList texts, textCopies;
  if (CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      auto* text = dynamic_cast<ECText*>(child);
      // Texts of type 3 stay behind.
      if (child->GetEventId() == kTextId && text && text->GetTextType() != 3) texts.AddTail(child);
    }
  if (!texts.IsEmpty() && CCCopy::DoCopyEvents(textCopies, texts, nullptr)) {
    for (POSITION pos = textCopies.GetHeadPosition(); pos;) {
      ECBase* copy = static_cast<ECBase*>(textCopies.GetNext(pos));
      ACSetVoiceTrack(outputTrack, MappedVoice(staff, copy->GetVoice())).Apply(copy);
      copy->RemoveFromParents();
      add->Add(copy, m_pOutputStaff, FCMidi::MidiNull());
    }
  }
  MCEventList events, copies;
  if (CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* measure = children->GetNext(pos);
      if (measure->GetEventId() != kMeasureId) continue;
      ACFindEvents find(1);
      find.AddEvtType(kNoteId);
      find.AddEvtType(kLyricId);
      find.SetDepth(3);
      find.Apply(measure);
      for (POSITION at = find.GetEvents().GetHeadPosition(); at;) {
        ECBase* event = find.GetEvents().GetNext(at);
        // Notes without engine data do not play and are not copied.
        if (event->GetEventId() == kNoteId && !event->GetData(0, 0)) continue;
        events.AddTail(event);
      }
    }
  if (events.IsEmpty() || !CCCopy::DoCopyEvents(copies, events, nullptr)) return;
  for (POSITION pos = copies.GetHeadPosition(); pos;) {
    ECBase* copy = static_cast<ECBase*>(copies.GetNext(pos));
    copy->RemoveFromParents();
    // A copy without a time is placed at 0.
    MCTime time = copy->GetTime() ? *copy->GetTime() : MCTime(0.0f);
    ACSetVoiceTrack(outputTrack, MappedVoice(staff, copy->GetVoice())).Apply(copy);
    // The measure is looked up on the output track, not the source track. A copy for which none is
    // found is not added.
    ECMeasure* measure = conductor->GetMeasure(outputTrack, time, 0, 1);
    if (measure) add->Add(copy, static_cast<ECBase*>(measure), FCMidi::MidiNull());
  }
}

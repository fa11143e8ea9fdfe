#include "grafton/ANChord.h"

#include <algorithm>
#include <vector>

#include "AutonoteIds.h"

#include "AutonoteLock.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/KindCast.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"

namespace an = autonote;

namespace {

enum : int { kChBeamId = 7 };

DCsvNotate* ChNotate(ECBase* e) { return KindCast<DCsvNotate>(e->GetData(2, 0)); }

// The kinds GetDataByVoice lists.
bool ChIsRhythm(ECBase* e) {
  const int id = e->GetEventId();
  return id == an::kNoteId || id == an::kChordId || id == an::kRestId || id == an::kTupletId || id == an::kGraceNoteId;
}

bool ChIsHolder(ECBase* e) {
  const int id = e->GetEventId();
  return id == an::kMeasureId || id == kChBeamId || id == an::kTupletId;
}

// The direct children of a parent of one kind.
void ChChildren(ECBase* parent, int eventId, ANBase::EventList& out) {
  if (CTypedPtrList<MCEventList, ECBase*>* children = parent->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* e = children->GetNext(pos);
      if (e->GetEventId() == eventId) out.AddTail(e);
    }
}

// The places in the holder's list of the chord's notes (null for one it
// does not hold) and of the earliest of them that shares the chord's time.
POSITION ChNotePlaces(ECBase* holder, ECBase* chord, CPtrArray& notes, POSITION* places) {
  const INT_PTR count = notes.GetSize();
  for (INT_PTR i = 0; i < count; ++i) places[i] = nullptr;
  CTypedPtrList<MCEventList, ECBase*>* children = holder->GetChildren();
  MCTime* chordTime = chord->GetTime();
  POSITION first = nullptr;
  INT_PTR left = count;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos && left;) {
    POSITION at = pos;
    ECBase* e = children->GetNext(pos);
    for (INT_PTR i = 0; i < count; ++i)
      if (notes[i] == e && !places[i]) {
        places[i] = at;
        --left;
        if (!first && chordTime && e->GetTime() && *e->GetTime() == *chordTime) first = at;
      }
  }
  return first;
}

// Adds a new chord to the holder before the earliest of its notes there that
// shares its time (the sorted add would put it after that note, to be moved
// there), or where the sorted add puts it when none does.
void ChAddChord(ECBase* holder, ECBase* chord, POSITION first) {
  if (!first) {
    holder->AddChild(chord, 1);
    return;
  }
  if (holder->GetEventId() == an::kMeasureId) {
    static_cast<ECMeasure*>(holder)->InsertNewChildBefore(chord, first);
    return;
  }
  CTypedPtrList<MCEventList, ECBase*>* children = holder->GetChildren();
  if (!holder->AddChild(chord, 0) || !children) return;
  POSITION at = children->GetTailPosition();  // where the add put it
  if (children->GetAt(at) != chord) return;
  chord->Ref();  // the entry moves; the chord is not released meanwhile
  children->RemoveAt(at);
  children->InsertBefore(first, chord);
  chord->Unref(1);
}

}  // namespace

ANChord::ANChord() { m_groupNotes.SetSize(0, 10); }
ANChord::~ANChord() = default;

// The group's room is kept: a loaded file makes a group for every note.
void ANChord::EmptyGroup() {
  m_groupNotes.RemoveAt(0, m_groupNotes.GetSize());
  m_groupCount = 0;
}

void ANChord::DoMeasure(ECStaff*, ECMeasure* measure, ECMeter*) {
  auto* data = measure ? KindCast<DCsvMeasure>(measure->GetData(2, 0)) : nullptr;
  if (!data || !data->ChordDirty()) return;
  CArray<BYTE, BYTE> voices;
  voices.Copy(data->GetVoiceTable());
  // The notes, chords and tuplets in one walk of the children: chords made
  // below take notes and move, but no tuplet comes or goes.
  EventList notes(10), chords(10), tuplets(10);
  if (CTypedPtrList<MCEventList, ECBase*>* children = measure->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* e = children->GetNext(pos);
      const int id = e->GetEventId();
      if (id == an::kNoteId)
        notes.AddTail(e);
      else if (id == an::kChordId)
        chords.AddTail(e);
      else if (id == an::kTupletId)
        tuplets.AddTail(e);
    }
  if (!chords.IsEmpty()) AddNotesToChords(chords, notes, measure);
  if (!notes.IsEmpty()) CreateChords(notes, voices, measure);
  EmptyGroup();
  for (POSITION pos = tuplets.GetHeadPosition(); pos;) {
    ECBase* tuplet = tuplets.GetNext(pos);
    EventList tupletNotes(10), tupletChords(10);
    ChChildren(tuplet, an::kNoteId, tupletNotes);
    ChChildren(tuplet, an::kChordId, tupletChords);
    AddNotesToChords(tupletChords, tupletNotes, nullptr);
    CreateChords(tupletNotes, voices, tuplet);
    EmptyGroup();
  }
  data->SetChordDirty(0);
}

void ANChord::AddNotesToChords(EventList& chords, EventList& notes, ECBase*) {
  for (POSITION c = chords.GetHeadPosition(); c;) {
    ECBase* chord = chords.GetNext(c);
    DCsvNotate* chordData = ChNotate(chord);
    if (!chordData) continue;
    const unsigned int s = chordData->GetTickStart(1), d = chordData->GetTickDuration(1);
    const unsigned voice = VoiceOf(chord);
    int joined = 0;
    for (POSITION pos = notes.GetHeadPosition(); pos;) {
      POSITION at = pos;
      ECBase* note = notes.GetNext(pos);
      DCsvNotate* data = ChNotate(note);
      if (!data || data->GetTickStart(1) != s || data->GetTickDuration(1) != d || VoiceOf(note) != voice) continue;
      {
        an::PassLock lock(GetBaseEvent());
        note->Ref();
        EventList parents(10);
        for (POSITION p = note->GetParents().GetHeadPosition(); p;) {
          ECBase* parent = note->GetParents().GetNext(p);
          if (ChIsHolder(parent)) parents.AddTail(parent);
        }
        chord->AddChild(note, 1);
        // A note the chord did not take stays where it was.
        if (note->GetParents().Find(chord))
          for (POSITION p = parents.GetHeadPosition(); p;) parents.GetNext(p)->RemoveChild(note, 0);
        note->Unref(0);
      }
      notes.RemoveAt(at);
      joined = 1;
    }
    if (joined && m_pUpdateRect) m_pUpdateRect->DirtyChord(nullptr, chord, nullptr, 1);
  }
}

// The notes of each voice are read from the list in place, as
// GetDataByVoice would list them: the list holds them while chords take
// them in, and voices do not change meanwhile.
void ANChord::CreateChords(EventList& notes, CArray<BYTE, BYTE>& voices, ECBase* parent) {
  for (INT_PTR i = 0; i < voices.GetSize(); ++i) {
    const unsigned voice = voices[i];
    for (POSITION pos = notes.GetHeadPosition(); pos;) {
      ECBase* e = notes.GetNext(pos);
      if (!ChIsRhythm(e) || VoiceOf(e) != voice) continue;
      if (e->GetEventId() == an::kTupletId) {
        if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren())
          for (POSITION k = children->GetHeadPosition(); k;) {
            ECBase* child = children->GetNext(k);
            if (DCsvNotate* data = ChNotate(child)) AddToChordList(child, data, e);
          }
      } else if (DCsvNotate* data = ChNotate(e)) {
        AddToChordList(e, data, parent);
      }
    }
    ChordList(parent);
  }
}

void ANChord::AddToChordList(ECBase* note, DCsvNotate* data, ECBase* parent) {
  const unsigned int start = data->GetTickStart(0), duration = data->GetTickDuration(0);
  if (m_groupCount > 0 && (start != m_groupStart || duration != m_groupDuration)) ChordList(parent);
  if (m_groupCount == 0) {
    m_groupNotes.RemoveAt(0, m_groupNotes.GetSize());
    m_groupStart = start;
    m_groupDuration = duration;
  }
  m_groupNotes.Add(note);
  ++m_groupCount;
}

void ANChord::ChordList(ECBase* parent) {
  if (m_groupCount > 1) {
    auto* first = static_cast<ECBase*>(m_groupNotes[0]);
    auto* chord = new ECChord;
    chord->Ref();
    auto* chordData = KindCast<DCsvNotate>(chord->GetData(2, 1));
    {
      an::PassLock lock(GetBaseEvent());
      std::vector<ECBase*>& holders = m_holders;
      holders.clear();
      for (INT_PTR i = 0; i < m_groupNotes.GetSize(); ++i) {
        auto* note = static_cast<ECBase*>(m_groupNotes[i]);
        for (POSITION p = note->GetParents().GetHeadPosition(); p;) {
          ECBase* holder = note->GetParents().GetNext(p);
          if (ChIsHolder(holder) && std::find(holders.begin(), holders.end(), holder) == holders.end())
            holders.push_back(holder);
        }
      }
      if (parent && parent->GetEventId() != an::kTupletId &&
          std::find(holders.begin(), holders.end(), parent) == holders.end())
        holders.insert(holders.begin(), parent);
      chord->SetTime(first->GetTime());
      if (MCVoiceTrack* word = first->GetVoiceTrack()) chord->SetVoiceTrack(word);
      for (INT_PTR i = 0; i < m_groupNotes.GetSize(); ++i) chord->AddChild(static_cast<ECBase*>(m_groupNotes[i]), 1);
      // The chord stands in each holder where its first note stood (a
      // chord dissolved puts its notes back at its place). The notes' places
      // in each holder are kept for their removal below: a holder's list
      // gains only the chord meanwhile.
      const INT_PTR count = m_groupNotes.GetSize();
      m_places.resize((size_t)count * holders.size());
      for (size_t h = 0; h < holders.size(); ++h)
        ChAddChord(holders[h], chord, ChNotePlaces(holders[h], chord, m_groupNotes, m_places.data() + h * count));
      if (DCsvNotate* data = ChNotate(first); data && chordData) {
        chordData->SetBase(data->GetBase(1), data->GetBase(0));
        chordData->SetTickStart(data->GetTickStart(1));
        chordData->SetTickDuration(data->GetTickDuration(1));
        chordData->SetValue(data->GetValue(), 0);
        // The direction is forced onto every note, then the overrides go back
        // to what the user had set: the notation itself sets none.
        const int override = data->IsStemDirectionOverride();
        const INT_PTR count = m_groupNotes.GetSize();
        // Most chords have a few notes: their sides are kept on the stack.
        int kept[16];
        std::vector<int> more(count > 16 ? (size_t)count : 0);
        int* userSide = count > 16 ? more.data() : kept;
        for (INT_PTR i = 0; i < count; ++i) {
          DCsvNotate* d = ChNotate(static_cast<ECBase*>(m_groupNotes[i]));
          userSide[i] = d && d->IsStemSideOverride() ? 1 + d->GetStemSide() : 0;
        }
        chordData->SetStemDirection(data->GetStemDirection(), 1);
        chordData->SetStemDirectionOverride(override);
        chordData->SetStemSideOverride(0);
        for (INT_PTR i = 0; i < count; ++i)
          if (userSide[i])
            if (DCsvNotate* d = ChNotate(static_cast<ECBase*>(m_groupNotes[i]))) d->SetStemSide(userSide[i] - 1, 1);
        chordData->SetTimeDirty(0);
        chordData->SetValueDirty(0);
      }
      for (INT_PTR i = 0; i < count; ++i) {
        auto* note = static_cast<ECBase*>(m_groupNotes[i]);
        // A note the chord did not take stays where it was.
        if (!note->GetParents().Find(chord)) continue;
        for (size_t h = 0; h < holders.size(); ++h) {
          ECBase* holder = holders[h];
          POSITION at = m_places[h * count + i];
          if (!at || !note->GetParents().Find(holder)) continue;  // not in its list
          if (holder->GetEventId() == an::kMeasureId)
            static_cast<ECMeasure*>(holder)->RemoveChildAt(at, 0);
          else
            holder->RemoveChild(note, 0);
        }
      }
    }
    if (m_pUpdateRect) m_pUpdateRect->DirtyChord(nullptr, chord, nullptr, 1);
    chord->Unref(1);
  }
  EmptyGroup();
}

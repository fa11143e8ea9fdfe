// The score of the spanner tests: the laid-out score of the marks (two
// staves, four measures of 4/4, measures 1 and 2 on the first system, 3 and 4
// on the second), with notes placed by hand in their measures (x from the
// quarter, y from the staff step, stems of 3.5 spaces) and the spanners laid
// out by the view's positioning walk, deferred items last.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "grafton/ACPosition.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCEngraverSettings.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNote.h"
#include "marks_support.h"

class SpannerTest : public MarksScoreTest {
 protected:
  static constexpr int kQuarter = 600, kNoteX = 150;

  void SetUp() override {
    MarksScoreTest::SetUp();
    MCEngraverSettings::GetEngraverSettings().SetSlurConnection(4);
    MCEngraverSettings::GetEngraverSettings().SetTieConnection(3);
  }

  // A quarter note of a track in measure n at a quarter; step: half spaces
  // below the top line; down: the stem's direction.
  template <class N = ECNote>
  N* AddNote(int track, int n, int quarter, int step, int down, int voice = 0, int pitch = 67) {
    MCTime at = At(n, quarter);
    MCTime length;
    length.SetTicks(MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    N* note = new N(at, length);
    note->SetVoiceTrack(voice, track);
    cs->GetMeasure(track, n)->AddChild(note, 1);
    Place(note, quarter, step, down, pitch);
    return note;
  }
  void Place(ECBase* note, int quarter, int step, int down, int pitch = 67) {
    auto* data = NoteData(note);
    ASSERT_NE(data, nullptr);
    data->GetSpelling().SetPitch((BYTE)pitch, 0, 1);
    data->SetTickStart((unsigned short)(quarter * 256));
    data->SetTickDuration(256);
    data->SetPosition(kNoteX + kQuarter * quarter, -step * H() / 2, 0, 0);
    data->SetStemDirection(down, 1);
    data->SetStemLength(7, 0, 1);
    data->SetPositionDirty(0);
  }
  static DCsvNote* NoteData(ECBase* note) { return dynamic_cast<DCsvNote*>(note->GetData(2, 1)); }

  // A tie or slur over notes, a child of the first note's measure.
  template <class G>
  G* Link(std::vector<ECBase*> notes) {
    G* group = new G;
    group->SetTime(notes.front()->GetTime());
    group->SetVoiceTrack(notes.front()->GetVoice(), notes.front()->GetTrack());
    notes.front()->GetAncestor(32, -1)->AddChild(group, 1);
    for (ECBase* n : notes) group->AddChild(n, 1);
    group->GetData(2, 1);  // as the view attaches its data
    return group;
  }

  // The positioning walk over the whole score, deferred items last.
  void Layout() {
    ACPosition position;
    position.Apply(conductor);
    position.DoLast();
  }
  // Measure n's page origin on a track.
  CPoint MeasureOrigin(int track, int n) { return MeasureData(track, n)->GetPosition(0, 0, 0, 0); }
  // A note's page position.
  CPoint PageOf(ECBase* note, int track, int n) {
    return NoteData(note)->GetPosition(0, 1, 0, 0) + MeasureOrigin(track, n);
  }
  static int W() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }
  // Moves measure n (both tracks) to another system's height.
  void MoveMeasure(int n, int x, int systemY) {
    for (int track = 1; track <= 2; ++track)
      MeasureData(track, n)->SetPosition(x, systemY - kLedgers * H() - (track - 1) * kStaffGap, 0, 0);
    auto* column = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, n)->GetData(2, 0));
    column->SetPosition(x, systemY, 0, 0);
  }
};

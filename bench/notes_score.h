// The 1,000-measure score of the pagination benchmark, with real notation:
// 8 staves, the meter changing between 4/4 and 3/4 every 50 measures; per
// staff measure a two-note chord, an eighth triplet (a tuplet of three
// spelled eighths), a quarter rest and, in 4/4, a quarter note. Every item
// has a pitch (or is a rest), so it draws; the spacing reaches are the
// items' own. Paginated once on a 96 dpi screen context when made.
#pragma once

#include "paginated_score.h"

#include <stdlib.h>

#include <QImage>
#include <vector>

#include "grafton/ACDraw.h"
#include "grafton/ACHitTest.h"
#include "grafton/ACsvBase.h"
#include "grafton/CGrafton.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CPaginate.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCLayout.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/cdc.h"
#include "platform/graphics_qt.h"

namespace notes_score {

using paginated_score::kMeasures;
using paginated_score::kStaves;
using paginated_score::Load;

// The display ticks of a durational item, and its pitch unless 0.
inline void SetTicks(ECBase* e, int tick, int ticks, int midi) {
  if (auto* data = dynamic_cast<DCsvNotate*>(e->GetData(2, 1))) {
    data->SetValue((unsigned short)ticks, 0);
    data->SetTickStart((unsigned short)tick);
    data->SetTickDuration((unsigned short)ticks);
    if (midi) data->GetSpelling().SetPitch((BYTE)midi, 0, 1);
  }
}

inline ECNote* AddNote(ECBase* parent, float time, float duration, int tick, int ticks, int track, int midi) {
  auto* note = new ECNote(MCTime(time), MCTime(duration));
  note->SetVoiceTrack(0, track);
  parent->AddChild(note, 1);
  SetTicks(note, tick, ticks, midi);
  return note;
}

inline ECRest* AddRest(ECBase* parent, float time, int tick, int ticks, int track) {
  auto* rest = new ECRest;
  MCTime at(time);
  rest->SetTime(&at);
  rest->SetVoiceTrack(0, track);
  parent->AddChild(rest, 1);
  SetTicks(rest, tick, ticks, 0);
  return rest;
}

// Three eighths in the time of two from a real time: written ticks 384 to
// the real 256.
inline ECTuplet* AddTriplet(ECBase* measure, float time, int tick, int track) {
  auto* tuplet = new ECTuplet(3, 2, 3);
  MCTime at(time);
  tuplet->SetTime(&at);
  tuplet->SetVoiceTrack(0, track);
  measure->AddChild(tuplet, 1);
  if (auto* data = dynamic_cast<DCsvTuplet*>(tuplet->GetData(2, 1))) {
    data->SetBase(384, 256);
    data->SetTickStart((unsigned short)tick);
  }
  const int pitches[3] = {67, 69, 71};
  for (int i = 0; i < 3; ++i) {
    ECNote* note = AddNote(tuplet, time + i / 3.0f, 1 / 3.0f, tick + 128 * i, 128, track, pitches[i]);
    if (auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 0))) data->SetBase(384, 256);
  }
  return tuplet;
}

struct Score : paginated_score::Frame {
  Score() : Frame(Fill) {}
  static void Fill(ECBase* m, int s, int, float start, bool four) {
    AddNote(m, start, 1.0f, 0, 256, s, 64);  // a two-note chord
    AddNote(m, start, 1.0f, 0, 256, s, 72);
    AddTriplet(m, start + 1.0f, 256, s);
    AddRest(m, start + 2.0f, 512, 256, s);
    if (four) AddNote(m, start + 3.0f, 1.0f, 768, 256, s, 74);
  }
  // The staff measures (and the conductor's) page 1 shows, as the view
  // limits a paint to the times its rectangle shows.
  std::vector<ECBase*> Page1Measures() {
    MCLayout* layout = paginator.GetCurrentLayout();
    MCTime from, to;
    layout->GetTimeRangeForPage(0, 0, from, to);
    std::vector<ECBase*> page;
    ECConductorStaff* cs = conductor->GetConductorStaff();
    for (int s = 0; s <= kStaves; ++s)
      for (int n = 1; n <= kMeasures; ++n) {
        ECBase* m = cs->GetMeasure(s, n);
        if (m && !(*m->GetTime() < from) && *m->GetTime() < to) page.push_back(m);
      }
    return page;
  }
};

inline Score& TheScore() {
  static Score* score = new Score;
  return *score;
}

}  // namespace notes_score

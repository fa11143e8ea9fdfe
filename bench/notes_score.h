// The 1,000-measure score of the pagination benchmark, with real notation:
// 8 staves, the meter changing between 4/4 and 3/4 every 50 measures; per
// staff measure a two-note chord, an eighth triplet (a tuplet of three
// spelled eighths), a quarter rest and, in 4/4, a quarter note. Every item
// has a pitch (or is a rest), so it draws; the spacing reaches are the
// items' own. Paginated once on a 96 dpi screen context when made.
#pragma once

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

constexpr int kMeasures = 1000, kStaves = 8;

inline double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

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

struct Score {
  ECPerformance* perf;
  ECConductor* conductor;
  CGrafton view;
  CNotateInfo info;
  DirtyRect dirty;
  CPaginate paginator;
  Score() {
    screen.Attach(hdc);
    screen.SetMapMode(MM_ANISOTROPIC);
    screen.SetWindowExt(1440, 1440);
    screen.SetViewportExt(96, -96);
    RegisterDisplayData();
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    ECConductorStaff* cs = conductor->GetConductorStaff();
    float t = 0;
    for (int m = 0; m < kMeasures; m += 50) {
      const int beats = (m / 50) % 2 ? 3 : 4;
      ECMeter* meter = new ECMeter((unsigned char)beats, 4, 255);
      MCTime at(t);
      meter->SetTime(&at);
      cs->GetMeterEnv()->AddChild(meter, 1);
      t += 50.0f * beats;
    }
    for (int s = 1; s <= kStaves; ++s) conductor->GetTrack(1, s, 1);
    conductor->GetMeasure(0, MCTime(t - 0.001f), 1, 1);
    for (int s = 1; s <= kStaves; ++s)
      for (int n = 1; n <= kMeasures; ++n) {
        ECBase* m = cs->GetMeasure(s, n);
        const float start = m->GetTime()->GetSeconds();
        const bool four = (((n - 1) / 50) % 2) == 0;
        AddNote(m, start, 1.0f, 0, 256, s, 64);  // a two-note chord
        AddNote(m, start, 1.0f, 0, 256, s, 72);
        AddTriplet(m, start + 1.0f, 256, s);
        AddRest(m, start + 2.0f, 512, 256, s);
        if (four) AddNote(m, start + 3.0f, 1.0f, 768, 256, s, 74);
      }
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
    view.SetPerformance(perf);
    paginator.Attach(&view);
    paginator.SetNotateInfo(&info, &dirty);
    Full();
  }
  // A full pass with frames measured on a 96 dpi screen context.
  void Full() {
    info.SetPaginateRange(0);
    if (MCLayout* layout = paginator.GetCurrentLayout()) layout->SetPaginate(0);
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen);
    paginator.BeginPaginate(1);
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
  QImage pixels{8, 8, QImage::Format_RGB32};
  HDC hdc = PfCreateSurfaceDC(&pixels);
  CDC screen;
};

inline Score& TheScore() {
  static Score* score = new Score;
  return *score;
}

}  // namespace notes_score

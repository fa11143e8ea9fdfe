// The score of the tool benchmarks: 1,000 measures of 8 staves (a chord, a
// quarter and two eighths per staff measure, so four onsets; 4/4 and 3/4 by
// turns every 50 measures; a treble clef and C major on each staff),
// paginated and shown in the view's window at 96 dpi.
#pragma once

#include <stdlib.h>

#include <QImage>
#include <memory>

#include "grafton/ACsvBase.h"
#include "grafton/CGrafton.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CPaginate.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/cdc.h"
#include "platform/framework.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

namespace shown_score {

// Constructing a ShownScore does all the work, in an order that matters. It readies a small
// off-screen DC and the music font's metrics, then builds the event tree: meters first, then
// tracks and measures, then clefs, keys and notes. Display data is applied to the finished tree,
// the view gets the performance, and pagination runs against the off-screen DC. Only then are the
// host window and the view's own window created and drawn.
constexpr int kMeasures = 1000, kStaves = 8;

inline double Load() {
  double load[1] = {0.0};
  // getloadavg returns the number of samples it filled in, so anything but 1 gives -1.0, which no
  // real load can be.
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// The time is absolute, while the tick counts from the start of the measure at 256 to the beat.
// Ticks are cut to 16 bits, so they must stay below 65536.
inline void AddNote(ECBase* measure, float time, float duration, int tick, int ticks, int track, int pitch) {
  auto* note = new ECNote(MCTime(time), MCTime(duration));
  note->SetVoiceTrack(0, track);
  measure->AddChild(note, 1);
  // Without note data of this type the note stays in the measure, but its ticks, widths and pitch
  // are not set here.
  if (auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1))) {
    data->SetTickStart((unsigned short)tick);
    data->SetTickDuration((unsigned short)ticks);
    data->SetTotalWidths(120, 240);
    MCPitch spelled((BYTE)pitch, 0);
    data->SetPitch(spelled);
  }
}

class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Score", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 1300, 950, nullptr, 0); }
};

struct ShownScore {
  ECPerformance* perf;
  ECConductor* conductor;
  CGrafton* view = new CGrafton;
  CNotateInfo info;
  DirtyRect dirty;
  CPaginate paginator;
  std::unique_ptr<Host> host;
  // Must stay declared before hdc, whose initialiser takes its address; members are initialised in
  // declaration order.
  QImage pixels{8, 8, QImage::Format_RGB32};
  HDC hdc = PfCreateSurfaceDC(&pixels);
  CDC screen;

  ShownScore() {
    screen.Attach(hdc);
    screen.SetMapMode(MM_ANISOTROPIC);
    screen.SetWindowExt(1440, 1440);
    // 1440 units map to 96 pixels, so 15 units make one pixel; the negative extent makes y grow
    // upward.
    screen.SetViewportExt(96, -96);
    RegisterDisplayData();
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&screen);
    perf = new ECPerformance;
    perf->Ref();
    conductor = new ECConductor;
    perf->AddChild(conductor, 1);
    ECConductorStaff* cs = conductor->GetConductorStaff();
    float t = 0;
    for (int m = 0; m < kMeasures; m += 50) {
      // Measures 0-49 get 4 beats and 50-99 get 3, so the meters fall at 0, 200, 350 and so on,
      // and t ends at 3500.
      const int beats = (m / 50) % 2 ? 3 : 4;
      auto* meter = new ECMeter((unsigned char)beats, 4, 255);
      MCTime at(t);
      meter->SetTime(&at);
      cs->GetMeterEnv()->AddChild(meter, 1);
      t += 50.0f * beats;
    }
    for (int s = 1; s <= kStaves; ++s) conductor->GetTrack(1, s, 1);
    // 3499.999 lies just inside the last measure; 3500 itself would be the start of measure 1001.
    conductor->GetMeasure(0, MCTime(t - 0.001f), 1, 1);
    MCTime zero(0.0f);
    for (int s = 1; s <= kStaves; ++s) {
      auto* clef = new ECClef(0);
      clef->SetTime(&zero);
      cs->GetMeasure(s, 1)->AddChild(clef, 1);
      auto* key = new ECKey(0, 0, 0);
      key->SetTime(&zero);
      cs->GetMeasure(s, 1)->AddChild(key, 1);
      for (int n = 1; n <= kMeasures; ++n) {
        ECBase* m = cs->GetMeasure(s, n);
        const float start = m->GetTime()->GetSeconds();
        // Two notes with the same start form the chord.
        AddNote(m, start, 1.0f, 0, 256, s, 67);
        AddNote(m, start, 1.0f, 0, 256, s, 72);
        AddNote(m, start + 1.0f, 1.0f, 256, 256, s, 74);
        // Gives ticks 512 and 640 with pitches 76 and 75. The notes fill three beats, so a 4/4
        // measure keeps its last beat empty.
        for (int e = 0; e < 2; ++e) AddNote(m, start + 2.0f + e * 0.5f, 0.5f, 512 + e * 128, 128, s, 76 - e);
      }
    }
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
    view->SetPerformance(perf);
    paginator.Attach(view);
    paginator.SetNotateInfo(&info, &dirty);
    {
      info.SetPaginateRange(0);
      ECPerformanceLock lock(perf);
      paginator.Prepare(&screen);
      paginator.BeginPaginate(1);
    }
    host = std::make_unique<Host>();
    view->Create(nullptr, "score", WS_VISIBLE | WS_CHILD, CRect(0, 0, 1280, 930), host.get(), 7);
    view->UpdateViewSize();
    view->SetNeedsDraw(TRUE);
    view->UpdateWindow();
    // Handles the events still queued by creating and drawing the windows before the constructor
    // returns.
    PfUiProcessPending();
  }
};

}  // namespace shown_score

// The frame of the 1,000-measure, 8-staff benchmark scores: a performance
// whose meter changes between 4/4 and 3/4 every 50 measures, its staves and
// measures, filled by the caller, then given display data and paginated on
// a 96 dpi screen context with the view stand-in, as a shown view would.
#pragma once

#include <stdlib.h>

#include <QImage>

#include "grafton/ACsvBase.h"
#include "grafton/CGrafton.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CPaginate.h"
#include "grafton/DCsvBase.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCLayout.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/cdc.h"
#include "platform/graphics_qt.h"

namespace paginated_score {

constexpr int kMeasures = 1000, kStaves = 8;

inline double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

struct Frame {
  // fill(measure, staff, number, start in seconds, 1 when the measure is in 4/4)
  template <class Fill>
  explicit Frame(Fill fill) {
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
        fill(m, s, n, m->GetTime()->GetSeconds(), (((n - 1) / 50) % 2) == 0);
      }
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
    view.SetPerformance(perf);
    paginator.Attach(&view);
    paginator.SetNotateInfo(&info, &dirty);
    info.SetWindowVisible(1);  // as for a view that is shown
    dirty.Enable(1);
    Full();
  }
  // A full pass with frames measured on the screen context, as after
  // notating the whole score.
  void Full() {
    info.SetPaginateRange(0);
    info.SetNotateRange(0);
    if (MCLayout* layout = paginator.GetCurrentLayout()) layout->SetPaginate(0);
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen);
    paginator.BeginPaginate(1);
  }

  QImage pixels{8, 8, QImage::Format_RGB32};
  HDC hdc = PfCreateSurfaceDC(&pixels);
  CDC screen;
  ECPerformance* perf = nullptr;
  ECConductor* conductor = nullptr;
  CGrafton view;
  CNotateInfo info;
  DirtyRect dirty;
  CPaginate paginator;
};

}  // namespace paginated_score

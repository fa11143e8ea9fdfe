// The piano roll's note bars over a staff of 50,000 notes (1,000 measures of
// sixteenth chords) at 1280 x 800 pixels: a full redraw at 10 and at 1000
// ticks per pixel, a page scroll through the cached image (and, for
// reference, with the image shifted in place), rebuilding the
// bars and one zoom step; beside them, the scrolling view of
// scrollview_bench.cpp drawing its cells over the same size. Goals: a full
// redraw under 16 ms, the page scroll at least 3 times faster than it,
// rebuilding the bars under 100 ms, a zoom step under 50 ms. The envelope
// row over a controller 1 envelope of 20,000 points: a redraw at 10 and at
// 1000 ticks per pixel and each mouse move while 1,000 selected points are
// dragged, each under 16 ms. Dragging a selection of 500 notes over the note
// bars: each drag-over step (the bars' new rectangles, the areas they leave
// invalidated and repainted, the feedback drawn) under 16 ms; the load
// average is printed beside it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <cmath>
#include <iterator>

#include "interface/controls/MCScrollView.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "keystrip/CEnvelopeView.h"
#include "keystrip/CKeystripView.h"
#include "keystrip/CKeystripWnd.h"
#include "keystrip/KeystripIds.h"
#include "platform/ui_qt.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/Sequencer.h"
#include "view_bench_host.h"

namespace {

using namespace viewbench;

const int kWidth = 1280, kHeight = 800;

// A staff of 1,000 4/4 measures, each of 16 sixteenth chords of three notes
// with a fourth every eighth chord: 50 notes a measure.
void Fill(MCOpusDoc* doc) {
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  auto* staff = static_cast<ECStaff*>(conductor->GetTrack(1, 1, 1));
  staff->SetStaffEmpty(0);
  ECConductorStaff* cs = conductor->GetConductorStaff();
  MCTime zero(0.0f);
  auto* meter = new ECMeter(4, 4, ECMeter::kComputeType);
  meter->SetTime(&zero);
  cs->GetMeterEnv()->AddChild(meter, 1);
  auto* tempo = new ECTempo;
  tempo->SetValue(120.0f);
  tempo->SetTime(&zero);
  cs->GetTempoEnv()->AddChild(tempo, 1);
  const int measures = 1000;
  conductor->GetMeasure(0, MCTime(measures * 4.0f - 0.001f), 1, 1);
  for (int m = 1; m <= measures; ++m) {
    ECMeasure* measure = conductor->GetMeasure(1, m);
    if (!measure) continue;
    for (int c = 0; c < 16; ++c) {
      const int size = c % 8 == 0 ? 4 : 3;
      for (int k = 0; k < size; ++k) {
        MCTime at((m - 1) * 4.0f + c * 0.25f);
        auto* note = new ECNote(at, MCTime(0.25f));
        note->SetTime(&at);
        note->SetVoiceTrack(0, 1);
        measure->AddChild(note, 1);
        if (auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1))) {
          const DWORD key = (DWORD)(48 + (c * 5 + k * 4 + m) % 36);
          FCMidi on(0x90u | (key << 8) | ((DWORD)(40 + c * 5) << 16));
          data->SetNoteOnData(on);
        }
      }
    }
  }
  // A dense controller 1 envelope, as a modulation wheel moved slowly up and
  // down gives it: 20,000 points, one every 96 ticks.
  auto* cc1 = new ECControllerEnv;
  cc1->SetControllerType(1);
  cc1->SetVoiceTrack(0, 1);
  cc1->SetTime(&zero);
  for (int i = 0; i < 20000; ++i) {
    auto* point = new ECControlChange;
    MCTime at;
    at.SetTicks(i * 96, MCTime::GlobalPPQ);
    point->SetTime(&at);
    point->SetControllerNum(1);
    point->SetValue((float)(int)(63.5 + 63.5 * std::sin(i / 60.0)));
    point->SetVoiceTrack(0, 1);
    cc1->AddChild(point, 1);
  }
  staff->AddChild(cc1, 1);
}

struct Setup {
  Setup() {
    CMDIFrameWnd* main = StartHost("pianoroll-bench", CSize(kWidth + 400, kHeight + 500));
    doc = OpenDocument(&Fill, &frame);
    // The staff made after the frame bound the document: the frame takes it.
    frame->RemoveTrack();
    frame->ActivateFrame(SW_SHOWNORMAL);
    // The note bars 1280 x 800: the frame grows by what they lack.
    frame->MoveWindow(0, 0, kWidth + 300, kHeight + 400);
    PfUiProcessPending();
    view = frame->GetKeystripView();
    FitClient(frame, view, kWidth, kHeight);
    frame->UpdateViews(1);
    PfUiProcessPending();
    cells = MakeCells(main, kWidth, kHeight);
  }
  void Zoom(float zoom) {
    frame->m_fZoomHoriz = zoom;
    frame->UpdateViews(0);
    view->MCScrollView::ScrollTo(CPoint(20000, view->NOTEtoVP(90)));
    PfUiProcessPending();
  }
  MCOpusDoc* doc = nullptr;
  CKeystripWnd* frame = nullptr;
  CKeystripView* view = nullptr;
  Cells* cells = nullptr;
};

Setup& The() {
  static Setup setup;
  return setup;
}

void Counters(benchmark::State& state) {
  CRect r;
  The().view->GetClientRect(&r);
  state.counters["width"] = r.Width();
  state.counters["height"] = r.Height();
  state.counters["notes"] = (double)The().view->GetBars().GetCount();
}

void BM_ReferenceCellsFullRedraw(benchmark::State& state) {
  Setup& s = The();
  for (auto _ : state) Redraw(s.cells);
}

void BM_FullRedraw(benchmark::State& state) {
  Setup& s = The();
  s.Zoom((float)state.range(0));
  for (auto _ : state) Redraw(s.view);
  Counters(state);
}

void BM_PageScrollCachedImage(benchmark::State& state) {
  Setup& s = The();
  s.Zoom(10.0f);
  const int page = s.view->GetPageScroll().cx;
  int sign = 1;
  for (auto _ : state) {
    s.view->ScrollBy(CPoint(sign * page, 0), TRUE);
    sign = -sign;
  }
  Counters(state);
}

// The same with the panes' images shifted in place at each scroll (as
// before they were kept as rings): the reference for the row above.
void BM_PageScrollShiftedImage(benchmark::State& state) {
  Setup& s = The();
  s.Zoom(10.0f);
  MCScrollView* panes[] = {s.view, s.frame->GetRulerView(), s.frame->GetEnvelopeView()};
  for (MCScrollView* pane : panes) pane->EnableImageRing(FALSE);
  PfUiProcessPending();
  const int page = s.view->GetPageScroll().cx;
  int sign = 1;
  for (auto _ : state) {
    s.view->ScrollBy(CPoint(sign * page, 0), TRUE);
    sign = -sign;
  }
  for (MCScrollView* pane : panes) pane->EnableImageRing(TRUE);
  PfUiProcessPending();
  Counters(state);
}

// The note bars' image alone, without the panes that scroll with them.
void BM_PageScrollNoteBarsOnly(benchmark::State& state) {
  Setup& s = The();
  s.Zoom(10.0f);
  const int page = s.view->GetPageScroll().cx;
  int sign = 1;
  for (auto _ : state) {
    s.view->MCScrollView::ScrollBy(CPoint(sign * page, 0), TRUE);
    sign = -sign;
  }
  Counters(state);
}

void BM_RefreshBars(benchmark::State& state) {
  Setup& s = The();
  s.Zoom(10.0f);
  for (auto _ : state) s.view->RefreshBars(1);
  Counters(state);
}

void BM_ZoomStep(benchmark::State& state) {
  Setup& s = The();
  s.Zoom(10.0f);
  bool in = true;
  for (auto _ : state) {
    s.frame->SendMessage(WM_COMMAND, in ? ID_ZOOM_IN : ID_ZOOM_OUT);
    PfUiProcessPending();
    in = !in;
  }
  Counters(state);
}

// The envelope row at 1280 pixels wide showing the controller 1 envelope.
CEnvelopeView* ShowEnvelope(float zoom) {
  Setup& s = The();
  s.Zoom(zoom);
  s.frame->GetSplitter().SetEnvelopeType(19);
  s.frame->GetSplitter().EnvelopeBox().SetType(19, 1);
  CEnvelopeView* area = s.frame->GetEnvelopeView();
  area->MCScrollView::ScrollTo(CPoint(20000, 0));
  PfUiProcessPending();
  return area;
}

void EnvelopeCounters(benchmark::State& state, CEnvelopeView* area) {
  CRect r;
  area->GetClientRect(&r);
  state.counters["width"] = r.Width();
  state.counters["height"] = r.Height();
  state.counters["points"] = area->GetEnvelope() ? area->GetEnvelope()->GetPointCount() : 0;
}

void BM_EnvelopeRedraw(benchmark::State& state) {
  CEnvelopeView* area = ShowEnvelope((float)state.range(0));
  for (auto _ : state) Redraw(area);
  EnvelopeCounters(state, area);
}

// 1,000 selected points from the left edge on, grabbed by the first and
// moved up and down a pixel at a time.
void BM_EnvelopeDragMove(benchmark::State& state) {
  CEnvelopeView* area = ShowEnvelope(10.0f);
  ECEnvelope* env = area->GetEnvelope();
  MCTime left = area->VPtoTIME(area->GetScrollOffset().x + 50);
  const int first = env->GetIndexAfterEqual(left);
  MCEventList points;
  for (int i = first; i < first + 1000; ++i) points.AddTail(env->GetPointAtIndex(i));
  auto* select = new SCSelection(1701, &points);
  select->SetSynchronous(1);
  select->Apply(The().doc->GetBaseEvent());
  const CPoint grab = area->CalcDrawPoint(env->GetPointAtIndex(first)) - area->GetScrollOffset();
  area->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
  int dy = 1;
  for (auto _ : state) {
    area->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grab.x, grab.y + dy));
    dy = dy == 1 ? 2 : 1;
  }
  state.counters["dragged"] = (double)area->GetDragList().size();
  area->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(grab.x, grab.y));
  EnvelopeCounters(state, area);
}

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// 500 notes of the visible part selected and dragged out of the view; the
// drag moves over the view a row and a column at a time, as the layer's drag
// loop reports the pointer.
void BM_DragOverSelection(benchmark::State& state) {
  Setup& s = The();
  s.Zoom(10.0f);
  CKeystripView* view = s.view;
  CRect visible;
  view->GetVisibleRect(visible, nullptr);
  MCEventList chosen;
  for (POSITION pos = view->GetBars().GetHeadPosition(); pos && chosen.GetCount() < 500;) {
    ECBase* bar = view->GetBars().GetNext(pos);
    if (bar->GetTime() && view->TIMEtoVP(*bar->GetTime()) >= visible.left) chosen.AddTail(bar);
  }
  auto* select = new SCSelection(1701, &chosen);
  select->SetSynchronous(1);
  select->Apply(s.doc->GetBaseEvent());
  // The drag's data, with the record the view writes when a drag starts in it.
  view->SetDragStarted(TRUE);
  auto* drag = new CCDrag;
  drag->Ref();
  drag->SetSynchronous(1);
  drag->SetDocument(s.doc);
  drag->CopyEvents(&chosen);
  drag->Apply(s.doc->GetBaseEvent());
  IDropTarget* target = view->GetDropTarget();
  CPoint at = visible.CenterPoint() - view->GetScrollOffset();
  view->ClientToScreen(&at);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  target->DragEnter(drag->GetDataOut(), MK_LBUTTON, POINTL{at.x, at.y}, &effect);
  const int row = view->GetRowHeight();
  int step = 0;
  for (auto _ : state) {
    ++step;
    const int dx = (step % 8) * 12, dy = (step % 2) * row;
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->DragOver(MK_LBUTTON, POINTL{at.x + dx, at.y + dy}, &effect);
  }
  state.counters["dragged"] = (double)view->GetDragList().GetCount();
  state.counters["effect"] = (double)effect;
  target->DragLeave();
  view->SetDragStarted(FALSE);
  drag->Unref(1);
  (new SCSelection(1700))->Apply(s.doc->GetBaseEvent());
  PfUiProcessPending();
  Counters(state);
  state.counters["load"] = Load();
}

BENCHMARK(BM_ReferenceCellsFullRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedraw)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageScrollCachedImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageScrollShiftedImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageScrollNoteBarsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshBars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopeRedraw)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopeDragMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragOverSelection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

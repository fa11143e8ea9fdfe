// The staves of a system notated on two threads. Each staff's notation reads
// and writes its own measures only; what the passes share between staves
// is settled here:
// - the conductor's measures are looked up, and the meter of each staff
//   measure found, before the threads start; a measure without its data
//   (whose notation makes data through a command) keeps the one-by-one walk;
// - the worker has passes of its own, set as the controller's are; the
//   time-correction pass has no state that one staff leaves to the next
//   only while it looks for no tuplets and splits no grand staff by pitch,
//   so otherwise the walk stays one by one;
// - what the passes report (the dirty collector, the voices they moved) is
//   kept by staff measure and handed over in the order of the walk, as are
//   the progress steps; the spelling's line ends of the worker's staves go
//   back to the controller's pass;
// - the performance's lock is held by the calling thread for both; the
//   passes on the worker take nothing (AutonoteLock.h);
// - the rulers' shared templates are locked in the ruler itself.
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "AutonoteIds.h"
#include "AutonoteLock.h"
#include "grafton/CAutoNote.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/KindCast.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/commands/MCUndoItem.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/sync.h"

namespace an = autonote;

namespace {

std::atomic<int> s_staffThreads{0};
std::atomic<int> s_staffThreadsRuns{0};

enum : int { kSysConductorMeasureId = 16 };

// One conductor measure of the walk: its staff measures (track 1 up to the
// first without one) and the meter of each.
struct SystemRow {
  std::vector<ECMeasure*> measures;
  std::vector<ECMeter*> meters;
};

// The passes of the worker, in the order of the controller's members.
struct WorkerPasses {
  ANTimeCorrect timeCorrect;
  ANMultivoice multivoice;
  ANNote note;
  ANChord chord;
  ANSpell spell;
  ANRest rest;
  ANBeam beam;
  ANStem stem;
  ANBase* passes[8] = {&timeCorrect, &multivoice, &note, &chord, &spell, &rest, &beam, &stem};
};

// What the notation of one staff measure reported, handed over in order.
struct Report {
  std::unique_ptr<DirtyRect> dirty;
  std::vector<ANMultivoice::VoiceMove> moves;
};

// The staves one thread notates, measure by measure, and how it ended.
struct Lane {
  ANBase* const* passes = nullptr;
  ANMultivoice* multivoice = nullptr;
  std::vector<int> tracks;
  std::exception_ptr error;
  size_t errorRow = 0;
  int errorTrack = 0;
};

}  // namespace

void CAutoNote::SetStaffThreads(int mode) { s_staffThreads.store(mode, std::memory_order_relaxed); }

int CAutoNote::GetStaffThreadsRuns() { return s_staffThreadsRuns.load(std::memory_order_relaxed); }

bool CAutoNote::NotateStavesApart(EventList& kids, POSITION pos, const MCTime& measureStart, const MCTime& measureEnd,
                                  int& result) {
  const int mode = s_staffThreads.load(std::memory_order_relaxed);
  if (mode < 0 || (mode == 0 && !PfSeveralCpus())) return false;
  if (m_notateInfo.IsRealTimeRecording() || m_timeCorrect.IsLookForBorrowed() != 0 || m_timeCorrect.GetSplit() != 255)
    return false;
  ANBase* const own[] = {&m_timeCorrect, &m_multivoice, &m_note, &m_chord, &m_spell, &m_rest, &m_beam, &m_stem};
  // The passes report to one collector, or to none.
  DirtyRect* collector = nullptr;
  bool reporting[8] = {};
  for (int i = 0; i < 8; ++i)
    if (DirtyRect* rect = own[i]->GetUpdateRect()) {
      if (collector && collector != rect) return false;
      collector = rect;
      reporting[i] = true;
    }

  // The walk's measures, as the one-by-one walk finds them.
  std::vector<SystemRow> rows;
  std::vector<size_t> weight(1, 0);
  result = 1;
  for (;;) {
    ECBase* measure = GetNextMeasure(kids, pos);
    if (!measure) {
      result = 3;
      break;
    }
    if (*measure->GetTime() < measureStart) continue;
    if (*measure->GetTime() >= measureEnd) break;
    // A staff measure among the conductor's goes through the passes itself.
    if (measure->GetEventId() != kSysConductorMeasureId || !measure->GetData(2, 0)) return false;
    SystemRow row;
    for (int index = 1;; ++index) {
      ECMeasure* staffMeasure = m_pConductor->GetMeasure(index, *measure->GetTime(), 0, 1);
      if (!staffMeasure) break;
      if (!staffMeasure->GetData(2, 0)) return false;
      MCTime at = *staffMeasure->GetTime();
      row.measures.push_back(staffMeasure);
      row.meters.push_back(m_pConductor->GetMeterAtTime(at));
      if (weight.size() <= (size_t)index) weight.resize(index + 1, 0);
      weight[index] += 1 + (staffMeasure->GetChildren() ? (size_t)staffMeasure->GetChildren()->GetCount() : 0);
    }
    rows.push_back(std::move(row));
  }
  const int tracks = (int)weight.size() - 1;
  if (tracks < 2) return false;
  std::vector<ECStaff*> staves(tracks + 1, nullptr);
  for (int track = 1; track <= tracks; ++track) staves[track] = Staff(track);

  auto worker = std::make_unique<WorkerPasses>();
  worker->timeCorrect.TakeSettings(m_timeCorrect);
  worker->multivoice.TakeSettings(m_multivoice);
  worker->note = m_note;
  static_cast<ANBase&>(worker->chord) = m_chord;
  worker->spell = m_spell;
  worker->rest = m_rest;
  worker->beam = m_beam;
  worker->stem = m_stem;
  // The test of voice moves, read once here: it reads the controller.
  {
    const bool replaying = MCUndoItem::IsReplaying() || m_keepingMoves;
    const bool undoMode = m_pPerformance && m_pPerformance->GetCommandMgr().GetUndoMode();
    const bool recording = m_notatingRecord != 0;
    const bool free = !m_pPerformance;
    worker->multivoice.SetMayMove([this, replaying, undoMode, recording, free](ECBase* element) {
      if (free) return true;
      if (replaying) return false;
      if (IsNewElement(element) || undoMode) return true;
      return !recording;
    });
  }
  Lane lanes[2];
  lanes[0].passes = own;
  lanes[0].multivoice = &m_multivoice;
  lanes[1].passes = worker->passes;
  lanes[1].multivoice = &worker->multivoice;
  // The staves shared out by weight, heaviest first, each to the thread
  // with less so far (this one takes the heaviest); each thread then
  // notates its staves in the walk's order.
  {
    std::vector<int> order;
    for (int track = 1; track <= tracks; ++track) order.push_back(track);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return weight[a] > weight[b]; });
    size_t load[2] = {0, 0};
    for (int track : order) {
      const int lane = load[0] <= load[1] ? 0 : 1;
      load[lane] += weight[track];
      lanes[lane].tracks.push_back(track);
    }
    for (Lane& lane : lanes) std::sort(lane.tracks.begin(), lane.tracks.end());
  }

  const bool collect = collector && collector->IsEnabled();
  std::vector<Report> reports(rows.size() * (size_t)(tracks + 1));
  std::vector<ANMultivoice::VoiceMove> earlier = m_multivoice.TakeVoiceMoves();
  const unsigned short resolution = GetResolution();
  const bool all = m_notateInfo.GetNotateRange() == CNotateInfo::kNotateAll;
  std::atomic<bool> stop{false};

  s_staffThreadsRuns.fetch_add(1, std::memory_order_relaxed);
  auto run = [&](Lane& lane) {
    // Without a collector to keep, the passes report to one of the lane's
    // own, which keeps nothing (DirtyRect marks groups all the same).
    DirtyRect idle;
    size_t row = 0;
    int track = 0;
    try {
      for (; row < rows.size(); ++row) {
        if (stop.load(std::memory_order_relaxed)) break;
        const SystemRow& r = rows[row];
        for (int t : lane.tracks) {
          track = t;
          if ((size_t)t > r.measures.size()) continue;
          Report& report = reports[row * (size_t)(tracks + 1) + (size_t)t];
          DirtyRect* target = &idle;
          if (collect) {
            report.dirty = std::make_unique<DirtyRect>();
            report.dirty->Enable(1);
            target = report.dirty.get();
          }
          for (int i = 0; i < 8; ++i)
            if (reporting[i]) lane.passes[i]->SetUpdateRect(target);
          NotateStaffMeasure(lane.passes, staves[t], r.measures[t - 1], r.meters[t - 1], resolution, all, false);
          report.moves = lane.multivoice->TakeVoiceMoves();
        }
      }
    } catch (...) {
      lane.error = std::current_exception();
      lane.errorRow = row;
      lane.errorTrack = track;
      stop.store(true, std::memory_order_relaxed);
    }
  };

  {
    // Held for both threads: the worker's passes take no lock of their own.
    ECPerformanceLock hold(m_pPerformance);
    std::thread second;
    try {
      second = std::thread([&] {
        an::t_lockHeldByCaller = true;
        run(lanes[1]);
        an::t_lockHeldByCaller = false;
      });
    } catch (...) {
      // No second thread: this one does the worker's staves after its own.
      run(lanes[0]);
      run(lanes[1]);
    }
    if (second.joinable()) {
      run(lanes[0]);
      second.join();
    }
  }
  for (int i = 0; i < 8; ++i) own[i]->SetUpdateRect(reporting[i] ? collector : nullptr);
  {
    std::vector<const ECBase*> workerStaves;
    for (int track : lanes[1].tracks) workerStaves.push_back(staves[track]);
    m_spell.TakeLineEnds(worker->spell, workerStaves);
  }

  // What each staff measure reported, in the walk's order, up to where an
  // error stopped the walk; the progress steps of the measures finished.
  const Lane* failed = nullptr;
  for (const Lane& lane : lanes)
    if (lane.error && (!failed || lane.errorRow < failed->errorRow ||
                       (lane.errorRow == failed->errorRow && lane.errorTrack < failed->errorTrack)))
      failed = &lane;
  m_multivoice.AddVoiceMoves(std::move(earlier));
  for (size_t row = 0; row < rows.size(); ++row) {
    for (int track = 1; track <= tracks; ++track) {
      Report& report = reports[row * (size_t)(tracks + 1) + (size_t)track];
      if (report.dirty) report.dirty->MoveInto(*collector);
      m_multivoice.AddVoiceMoves(std::move(report.moves));
    }
    if (failed && row >= failed->errorRow) break;
    UpdateProgressBar();
    CheckMessages();
  }
  // Past an error: the moves' references given back, nothing kept.
  for (Report& report : reports)
    for (ANMultivoice::VoiceMove& move : report.moves) move.element->Unref(1);
  if (failed) std::rethrow_exception(failed->error);
  return true;
}

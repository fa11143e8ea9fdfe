// The lyric move effect: syllables step from lyric point to lyric point.
#include <algorithm>
#include <map>

#include "grafton/CLyricRuler.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvLyric.h"
#include "grafton/MCLayoutMgr.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "morphel/MorphelIds.h"
#include "morphel/XCForms.h"
#include "morphel/XCStaffForms.h"

using namespace morphel;

namespace {

// Moves lyrics by a chosen number of lyric points and then refits the durations tied to them.
// UpdateEvent has CollectLyrics list the lyrics in time order, asks StepLyric for each new time,
// applies those edits, and then finds partners with ACFindLyricPartner and applies the duration
// edits. Both batches run inside one undo step, and the second reads times the first has written,
// so their order matters. StepLyric changes no lyric; it works out a time on a ruler of its own.
enum { kLyricId = 30, kMeasureId = 32, kStaffId = 55, kVerses = 16 };

int VerseOf(ECBase* e) {
  auto* lyric = dynamic_cast<ECLyric*>(e);
  return lyric ? lyric->GetVerse() : -1;
}

// Steps one lyric by `amount` points; its new time, or TimeNull when it
// has no point to go to.
MCTime StepLyric(ECLyric* lyric, ECConductor* conductor, ECConductorStaff* conductorStaff, BYTE layout, int direction,
                 int amount) {
  // The ruler is built from a measure, so a lyric outside one, or one without a time, can't be
  // stepped.
  auto* measure = dynamic_cast<ECMeasure*>(lyric->GetAncestor(kMeasureId, -1));
  if (!measure || !lyric->GetTime()) return MCTime::TimeNull();
  BYTE position = 0, type = 0;
  if (auto* data = dynamic_cast<DCsvLyric*>(lyric->GetData(2, 0))) {
    position = data->GetLyricPosition();
    type = data->GetLyricType();
  }
  const int verse = lyric->GetVerse();
  // Verses 0 to 15 go round in 16; the verses above in all 64 the field holds.
  const int verses = verse < kVerses ? kVerses : 64;
  const int track = measure->GetTrack();
  const int last = conductor->GetMaxMeasureNumber();
  CLyricRuler ruler;
  ruler.InitRuler(conductorStaff, layout);
  ruler.UpdateRuler(measure, verse, position, type);
  MCTime time = *lyric->GetTime();
  ruler.SetActiveLyricPoint(ruler.GetLyricPoint(time, 0));
  for (int step = 0; step < amount && ruler.GetActiveLyricPoint(); ++step) {
    const int next = ruler.GetActiveIndex() + (direction ? -1 : 1);
    if (next >= 0 && ruler.GetLyricPoint(next)) {
      // An earlier step may have gone round the score and left the ruler on another verse, so it
      // is rebuilt with the lyric's own verse before the index is set.
      ruler.UpdateRuler(ruler.GetMeasure(), verse, position, type);
      ruler.SetActiveIndex(next);
      continue;
    }
    // On to the next (previous) measure that has points; past the end of
    // the score round to the other end with the verse advanced (taken
    // back), for this step only.
    ECMeasure* start = ruler.GetMeasure();
    ECMeasure* at = start;
    int v = verse;
    while (at && at->GetTime()) {
      MCTime from = *at->GetTime();
      int number = conductor->GetMeasureNumberAtTime(from) + (direction ? -1 : 1);
      if (number > last) {
        number = 1;
        v = (v + 1) % verses;
      } else if (number < 1) {
        number = last;
        // Adding verses first keeps the left side of % from going negative: verse 0 going back
        // becomes (0 + 16 - 1) % 16 = 15, and verse 15 going forward becomes 16 % 16 = 0.
        v = (v + verses - 1) % verses;
      }
      at = conductor->GetMeasure(track, number);
      if (!at) break;
      ruler.UpdateRuler(at, v, position, type);
      ruler.SetActiveIndex(direction ? ruler.GetNumLyricPoints() - 1 : 0);
      // Measures without points are passed over. Coming back to the start measure ends the search
      // after one full round; without that test it would not end when no measure has a point.
      if (ruler.GetActiveLyricPoint() || at == start) break;
    }
  }
  CLyricPoint* point = ruler.GetActiveLyricPoint();
  return point ? point->m_time : MCTime::TimeNull();
}

}  // namespace

ACFindLyrics::ACFindLyrics(const MCTime& from, const MCTime& to, int verse, int track)
    : ACFindTime(from, to, 0), m_nVerse(verse), m_nTrack(track) {
  AddEvtType(kLyricId);
}

int ACFindLyrics::DoAction(ECBase* event) {
  if (event->GetEventId() != kLyricId) return 0;
  // A negative verse lets all verses through, and track 2047 does the same for tracks; the time
  // window is left to ACFindTime.
  if (m_nVerse >= 0 && VerseOf(event) != m_nVerse) return 0;
  if (m_nTrack != 2047 && event->GetTrack() != m_nTrack) return 0;
  return ACFindTime::DoAction(event);
}

ACFindLyricPartner::ACFindLyricPartner(ECBase* target) : m_pTarget(target) {}

int ACFindLyricPartner::BeginAction() {
  m_pPartner = nullptr;
  m_bPassed = false;
  return ACBase::BeginAction();
}

// Relies on the order in which events are visited. Looking back, each lyric of the verse
// overwrites the partner until the target turns up, so the nearest one before it remains. Looking
// forward, nothing counts until the target has been passed, and the first lyric after it wins. A
// return of 2 ends the search, 0 goes on. With no such neighbour the partner stays null.
int ACFindLyricPartner::DoAction(ECBase* event) {
  if (event->GetEventId() != kLyricId || VerseOf(event) != VerseOf(m_pTarget)) return 0;
  const int kind = static_cast<ECLyric*>(m_pTarget)->GetAuxType();
  if (event == m_pTarget) {
    m_bPassed = true;
    // Kinds 0 and 3 look back: the last one before is known now.
    return kind == 1 || kind == 2 ? 0 : 2;
  }
  if (kind == 1 || kind == 2) {
    if (!m_bPassed) return 0;
    m_pPartner = event;
    return 2;
  }
  m_pPartner = event;
  return 0;
}

IMPLEMENT_DYNCREATE(XCLyricMove, MCInspectorForm)

XCLyricMove::XCLyricMove() : MCInspectorForm(nullptr, IDD_LYRIC_MOVE) {}

BOOL XCLyricMove::InitForm() {
  MCInspectorForm::InitForm();
  m_wndAmount.SubclassSpinEdit(IDC_LYRIC_AMOUNT, this, MCSpinEdit::kShowSpin);
  m_wndAmount.SetRange(1, 100);
  return TRUE;
}

void XCLyricMove::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd || !m_wndAmount.m_hWnd) return;
  // DDX_Radio numbers the buttons from 0, so 0 is forward, as StepLyric expects, and scope 0 is
  // the selection alone.
  DDX_Radio(pDX, IDC_MOVE_FORWARD, m_nDirection);
  DDX_Radio(pDX, IDC_MOVE_SELECTED, m_nScope);
  DDX_MCSpinEdit(pDX, IDC_LYRIC_AMOUNT, m_nAmount);
  if (pDX->m_bSaveAndValidate) m_nAmount = std::clamp(m_nAmount, 1, 100);
}

// Scope 1 takes, for each verse with a selected lyric, the later lyrics of
// that verse on the staff of its earliest selected lyric; every verse
// present is taken, whatever its number.
std::vector<ECBase*> XCLyricMove::CollectLyrics(ECPerformance* performance) {
  std::vector<ECBase*> lyrics;
  if (!m_pEventList) return lyrics;
  for (POSITION pos = m_pEventList->GetHeadPosition(); pos;) {
    ACFindEvents find(1);
    find.AddEvtType(kLyricId);
    find.Apply(m_pEventList->GetNext(pos));
    for (POSITION at = find.GetEvents().GetHeadPosition(); at;) {
      ECBase* lyric = find.GetEvents().GetNext(at);
      // A lyric can be reached through more than one selected event, so duplicates are dropped.
      // Lyrics without a time are left out because the sort below dereferences it.
      if (lyric->GetTime() && std::find(lyrics.begin(), lyrics.end(), lyric) == lyrics.end()) lyrics.push_back(lyric);
    }
  }
  auto byTime = [](ECBase* a, ECBase* b) { return *a->GetTime() < *b->GetTime(); };
  std::stable_sort(lyrics.begin(), lyrics.end(), byTime);
  if (m_nScope != 1) return lyrics;
  std::map<int, ECBase*> earliest;
  // emplace keeps the first entry for a key, and the list is sorted by now, so that entry is the
  // earliest. With verse 0 at 4 s and 2 s it is the lyric at 2 s.
  for (ECBase* lyric : lyrics) earliest.emplace(VerseOf(lyric), lyric);
  ECConductor* conductor = performance ? performance->GetConductor() : nullptr;
  if (!conductor) return lyrics;
  const MCTime end = conductor->GetMaxMeasureEndTime();
  for (const auto& entry : earliest) {
    ECBase* staff = entry.second->GetAncestor(kStaffId, -1);
    if (!staff) continue;
    ACFindLyrics find(*entry.second->GetTime(), end, entry.first);
    find.Apply(staff);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* lyric = find.GetEvents().GetNext(pos);
      if (std::find(lyrics.begin(), lyrics.end(), lyric) == lyrics.end()) lyrics.push_back(lyric);
    }
  }
  std::stable_sort(lyrics.begin(), lyrics.end(), byTime);
  return lyrics;
}

void XCLyricMove::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  ECPerformance* perf = PerformanceOf(performance);
  ECConductor* conductor = perf ? perf->GetConductor() : nullptr;
  ECConductorStaff* conductorStaff = conductor ? conductor->GetConductorStaff() : nullptr;
  auto* notation = conductorStaff ? dynamic_cast<DCsvConductorStaff*>(conductorStaff->GetData(2, 0)) : nullptr;
  if (!notation) return;
  const BYTE layout = notation->GetLayoutMgr()->GetSelectedLayoutIndex();
  const std::vector<ECBase*> lyrics = CollectLyrics(perf);
  // All the early returns come before BeginUndo, so an undo step once opened is closed again.
  if (lyrics.empty()) return;
  MCCommandMgr::BeginUndo(perf, "Move Lyrics");
  // The times first, applied at once: the durations follow the new times.
  MCCommandList times;
  for (ECBase* e : lyrics) {
    // No edit is applied until the loop is done, so each lyric is stepped from the unmoved state
    // of the piece. One with nowhere to go keeps its time but still takes part in the duration
    // pass.
    MCTime to = StepLyric(static_cast<ECLyric*>(e), conductor, conductorStaff, layout, m_nDirection, m_nAmount);
    if (to == MCTime::TimeNull()) continue;
    static_cast<CCEditTime*>(times.GetCommand(29, RUNTIME_CLASS(CCEditTime)))->EditTime(e, &to);
  }
  if (!times.IsEmpty()) {
    times.SetSynchronous(1);
    times.Apply(perf);
  }
  // Each lyric lasts until its partner: kind 0 sets the partner's duration
  // up to the lyric, kinds 1 and 2 the lyric's up to the partner.
  MCCommandList durations;
  for (ECBase* e : lyrics) {
    ECBase* staff = e->GetAncestor(kStaffId, -1);
    if (!staff) continue;
    ACFindLyricPartner find(e);
    find.Apply(staff);
    ECBase* partner = find.GetPartner();
    if (!partner) continue;
    const int kind = static_cast<ECLyric*>(e)->GetAuxType();
    auto* edit = static_cast<CCEditDuration*>(durations.GetCommand(24, RUNTIME_CLASS(CCEditDuration)));
    // With the partner at 1.0 s and the lyric at 2.5 s the partner gets 1.5 s. Kind 3 finds a
    // partner as well but changes no duration.
    if (kind == 0) {
      MCTime length(e->GetTime()->GetSeconds() - partner->GetTime()->GetSeconds());
      edit->EditDuration(partner, &length);
    } else if (kind == 1 || kind == 2) {
      MCTime length(partner->GetTime()->GetSeconds() - e->GetTime()->GetSeconds());
      edit->EditDuration(e, &length);
    }
  }
  if (!durations.IsEmpty()) {
    durations.SetSynchronous(1);
    durations.Apply(perf);
  }
  MCCommandMgr::EndUndo(perf);
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
}

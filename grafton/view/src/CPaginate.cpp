// The paginator: full page and track layouts, system fitting, measure
// numbers, extraction, progress and the view's scroll area.
#include "grafton/CPaginate.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include "grafton/ACHitTest.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/ACsvBase.h"
#include "grafton/CGrafton.h"
#include "grafton/CNotateInfo.h"
#include "grafton/DCsvArpeggio.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMirror.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvSplit.h"
#include "grafton/DCsvText.h"
#include "grafton/DirtyRect.h"
#include "grafton/GraftonStrings.h"
#include "grafton/KindCast.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "grafton/MCSkyline.h"
#include "grafton/MCSystem.h"
#include "grafton/MCTextFonts.h"
#include "grafton/PointerTable.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/kinds/MCStaffGroup.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"

namespace {

const char kPaginateNotation[] = "Settings\\Notation";

// A fresh layout fills its lines at the fill level, keeping this share of
// the line (in thousandths) free: the line still fits at that level
// when it is measured again at another zoom or on the printer, or after a
// small edit.
constexpr int kFillSlack = 30;
// The level two lines are joined at when the second would be stretched.
constexpr int kJoinLevel = 5;

// The used entries of a track list: those before the first free one.
std::vector<CNotateInfo::StaffInfo*> Listed(CNotateInfo::StaffInfoArray& tracks) {
  std::vector<CNotateInfo::StaffInfo*> out;
  for (INT_PTR i = 0; i < tracks.GetSize() && tracks[i].track != -1; ++i) out.push_back(&tracks[i]);
  return out;
}

// A measure "counts" when it is shown or shows a collapsed run.
bool ColumnShown(DCsvConductorMeasure* data) {
  MCRulerRuler* r = data->GetRuler();
  return !r->IsCollapsed() || r->IsCollapsedHead();
}

void SystemVisibleFlags(MCSystem* system, CArray<int, int>& out) {
  CArray<int, int&> flags;
  if (system) system->GetVisibleTracks(flags);
  out.SetSize(flags.GetSize());
  for (INT_PTR i = 0; i < flags.GetSize(); ++i) out[i] = flags[i];
}

}  // namespace

CPaginate::CPaginate()
    : m_byMode(1),
      m_nCollapseThreshold(2),
      m_posStart(nullptr),
      m_posCurrent(nullptr),
      m_ptCurrent(0, 0),
      m_nPage(0),
      m_nSystem(0),
      m_list(10),
      m_byFlags(0xC0),
      m_pView(nullptr),
      m_pDC(nullptr),
      m_pConductorStaff(nullptr),
      m_pChildren(nullptr),
      m_pDirty(nullptr),
      m_pNotateInfo(nullptr),
      m_pLayout(nullptr),
      m_byLayoutIndex(0) {
  LoadPreferences();
}

CPaginate::~CPaginate() { SavePreferences(); }

void CPaginate::LoadPreferences() {
  m_byMode = (unsigned char)LoadIntPreference(kPaginateNotation, "PaginateOptions", 1);
  // A threshold below 1 would fold a run that was never opened: it acts as 1.
  m_nCollapseThreshold = std::max(1, LoadIntPreference(kPaginateNotation, "CollapseThreshold", 2));
  // 0: a fresh layout takes each system's own number of measures.
  m_nFillLines = LoadIntPreference(kPaginateNotation, "FillLines", 1) ? 1 : 0;
}

void CPaginate::SetCurrentLayout(MCLayout* layout, unsigned char index) {
  m_pLayout = layout;
  m_byLayoutIndex = index;
  if (!layout) return;
  SetFlag(6, layout->GetDisplayKeysClefs());
  SetFlag(7, layout->GetDisplayCourtesyKeysClefs());
}

void CPaginate::SetRepaginateAll(int) {
  if (!m_pNotateInfo) return;
  m_pNotateInfo->SetRange(1);
  for (WORD bit : {0x2000, 0x4000, 0x0400, 0x0020, 0x0001, 0x1000, 0x0100, 0x0080, 0x0010, 0x0200})
    m_pNotateInfo->SetPaginateStyle(bit);
  m_pNotateInfo->SetPaginateRange(15);
}

// ---------------------------------------------------------------------------
// Collaborators and the conductor staff's list.

ECPerformance* CPaginate::GetBaseEvent() { return m_pView ? m_pView->GetBaseEvent() : nullptr; }
ECConductor* CPaginate::GetConductor() { return m_pView ? m_pView->GetConductor() : nullptr; }
int CPaginate::IsPageView() { return m_pView ? m_pView->GetViewMode() : 1; }

int CPaginate::GetConductorStaffChildren() {
  m_pConductorStaff = nullptr;
  m_pChildren = nullptr;
  ECPerformance* perf = GetBaseEvent();
  if (!perf) return 0;
  m_pConductorStaff = KindCast<ECConductorStaff>(perf->GetDescendant(17, -1));
  if (!m_pConductorStaff) return 0;
  m_pChildren = m_pConductorStaff->GetChildren();
  return m_pChildren ? 1 : 0;
}

POSITION CPaginate::GetFirstMeasurePosition() {
  if (!m_pChildren) return nullptr;
  for (POSITION pos = m_pChildren->GetHeadPosition(); pos; m_pChildren->GetNext(pos))
    if (m_pChildren->GetAt(pos)->GetEventId() == 16) return pos;
  return nullptr;
}

int CPaginate::GetNextPosition(POSITION& pos) {
  if (!m_pChildren || !pos) return 0;
  m_pChildren->GetNext(pos);
  while (pos && m_pChildren->GetAt(pos)->GetEventId() != 16) m_pChildren->GetNext(pos);
  return pos ? 1 : 0;
}

int CPaginate::GetPrevPosition(POSITION& pos) {
  if (!m_pChildren || !pos) return 0;
  m_pChildren->GetPrev(pos);
  while (pos && m_pChildren->GetAt(pos)->GetEventId() != 16) m_pChildren->GetPrev(pos);
  return pos ? 1 : 0;
}

ECConductorMeasure* CPaginate::MeasureAt(POSITION pos) {
  return pos && m_pChildren ? KindCast<ECConductorMeasure>(m_pChildren->GetAt(pos)) : nullptr;
}

DCsvConductorMeasure* CPaginate::DataOf(ECBase* measure) {
  return measure ? KindCast<DCsvConductorMeasure>(measure->GetData(2, 1)) : nullptr;
}

MCPage* CPaginate::CurrentPage() { return m_pLayout ? m_pLayout->GetPage(m_nPage, 0) : nullptr; }

MCSystem* CPaginate::CurrentSystem() {
  MCPage* page = CurrentPage();
  return page ? page->GetSystem(m_nSystem, 0) : nullptr;
}

void CPaginate::UseDC(CDC* dc) {
  CDC* layout = MCLayoutMgr::GetLayoutDC();
  m_pDC = layout ? layout : dc;
  m_pViewDC = dc;
}

void CPaginate::RoundPoint(CPoint& pt) {
  if (!m_pView || !m_pDC) return;
  m_pView->LPtoDP(m_pDC, &pt, 1);
  m_pView->DPtoLP(m_pDC, &pt, 1);
}

// ---------------------------------------------------------------------------
// Progress: SCStatus 1801 with the text and the range, 1803 a step, 1804 the end.

int CPaginate::ProgressShown() {
  if (!m_pNotateInfo) return 1;
  return !m_pNotateInfo->IsRecording() && m_pNotateInfo->GetPaginateRange() != 4;
}

void CPaginate::StartProgressBar() {
  if (!ProgressShown()) return;
  auto* status = new SCStatus(1801, (UINT)IDS_PAGINATING);
  status->SetProgressRange(0, m_pConductorStaff ? m_pConductorStaff->GetMaxMeasureNumber() : 0);
  status->SetSynchronous(1);
  status->Apply(GetBaseEvent());
}

void CPaginate::UpdateProgressBar() {
  if (!ProgressShown()) return;
  auto* status = new SCStatus(1803);
  status->SetSynchronous(1);
  status->Apply(GetBaseEvent());
}

void CPaginate::EndProgressBar() {
  if (!ProgressShown()) return;
  auto* status = new SCStatus(1804);
  status->SetProgressStep(0);
  status->SetSynchronous(1);
  status->Apply(GetBaseEvent());
}

// ---------------------------------------------------------------------------
// The pass.

void CPaginate::Prepare(CDC* dc) {
  if (m_pNotateInfo && m_pNotateInfo->IsAutoNotating()) return;
  UseDC(dc);
  ECPerformanceLock lock(GetBaseEvent());
  GetConductorStaffChildren();
  const BYTE range = m_pNotateInfo ? m_pNotateInfo->GetPaginateRange() : 0;
  if (range == 0 && m_pConductorStaff) {
    if (!m_pLayout) {
      auto* staffData = KindCast<DCsvConductorStaff>(m_pConductorStaff->GetData(2, 1));
      if (staffData) {
        MCLayoutMgr& mgr = *staffData->GetLayoutMgr();
        const int staves = m_pConductorStaff->GetMaxStaffNumber();
        const int measures = m_pConductorStaff->GetMaxMeasureNumber();
        mgr.AddDefaultTrackLayout(staves, measures);
        mgr.AddDefaultPageLayout(staves, measures);
        SetCurrentLayout(mgr.GetSelectedLayout(), mgr.GetSelectedLayoutIndex());
        SetFlag(5, 1);
      }
    }
    if (m_pLayout) {
      m_pLayout->UpdateFonts(0);
      m_pLayout->PrepareFonts();
      if (dc) MCMusicFont::GetMusicFont()->UpdateFontMetrics(m_pDC);
      ACCalculateFrame frames;
      frames.SetDC(m_pDC);
      frames.SetLayoutID(m_byLayoutIndex);
      if (ECPerformance* perf = GetBaseEvent()) frames.Apply(perf);
      if (dc) m_pLayout->SetNameIndent(NameIndent());
      SetFlag(0, m_pLayout->IsExtracting());
      m_pLayout->PreparePage();
    }
  }
  if (range == 3) {
    ACCalculateFrame frames;
    frames.SetDC(m_pDC);
    frames.SetLayoutID(m_byLayoutIndex);
    MCTime start = m_pNotateInfo->GetMeasureStart(), end = m_pNotateInfo->GetMeasureEnd();
    if (start == MCTime::TimeNull()) start = MCTime::TimeZero();
    if (end == MCTime::TimeNull()) end = MCTime::TimeMax();
    frames.SetTimeRange(start, end, 0);
    if (ECPerformance* perf = GetBaseEvent()) frames.Apply(perf);
  }
  if ((range == 4 || range == 14) && m_pLayout && (Style() & 0x0800)) m_pLayout->UpdateFonts(0);
  if ((range == 4 || range == 14) && m_pDirty) {
    ACCalculateFrame frames;
    frames.SetDC(m_pDC);
    frames.SetLayoutID(m_byLayoutIndex);
    frames.Apply(&m_pDirty->GetUpdateList(), 1);
  }
  if (range == 15 && m_pLayout) {
    // Page setup and fonts as the style asks; new fonts recompute every
    // frame, else the frames of added tracks and queued elements.
    const WORD style = Style();
    if (style & 0x2000) m_pLayout->PreparePage();
    int fonts = style & 0x4000;
    if ((style & 0x0800) && m_pLayout->UpdateFonts(0)) fonts = 1;
    ACCalculateFrame frames;
    frames.SetDC(m_pDC);
    frames.SetLayoutID(m_byLayoutIndex);
    if (fonts) {
      m_pLayout->PrepareFonts();
      if (dc) MCMusicFont::GetMusicFont()->UpdateFontMetrics(m_pDC);
      if (ECPerformance* perf = GetBaseEvent()) frames.Apply(perf);
    } else {
      if (m_pNotateInfo->GetNotateRange() == 4)
        if (ECConductor* conductor = GetConductor())
          for (CNotateInfo::StaffInfo* e : Listed(m_pNotateInfo->GetTracks()))
            if (ECBase* track = conductor->GetTrack(1, e->track, 0)) frames.Apply(track);
      if (m_pDirty) frames.Apply(&m_pDirty->GetUpdateList(), 1);
    }
  }
  if (range == 15 && m_pLayout) SetFlag(0, m_pLayout->IsExtracting());
}

int CPaginate::NameIndent() {
  ECConductor* conductor = GetConductor();
  if (!conductor || !m_pLayout || !m_pLayout->IsPageLayout()) return 0;
  CArray<int, int&>& visible = m_pLayout->GetVisibleTracks();
  int widest = 0;
  for (int t = 1; t <= conductor->GetMaxTrackNumber(1); ++t) {
    if (t - 1 < visible.GetSize() && !visible[t - 1]) continue;
    ECTrack* staff = conductor->GetTrack(1, t, 0);
    CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetChildren() : nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      auto* text = KindCast<ECText>(children->GetNext(pos));
      if (!text || text->GetTextType() != 3) continue;
      auto* data = KindCast<DCsvText>(text->GetData(2, 0));
      if (data && !data->IsHidden()) widest = std::max(widest, data->GetWidth());
    }
  }
  // The name ends two spaces before the music (the name's own place) and
  // keeps one space from the margin: a printer's text runs a little wider
  // than the screen's it was measured with.
  return widest > 0 ? widest + 3 * MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) : 0;
}

int CPaginate::BeginPaginate(int prepaginate) {
  if (m_pNotateInfo && m_pNotateInfo->IsAutoNotating()) return 2;
  if (m_pNotateInfo) m_pNotateInfo->SetPaginating(1);
  if (Flag(2)) return 3;
  SetFlag(2, 1);
  // The pass changes display data, pages and rulers that drawing reads under
  // the same lock.
  ECPerformanceLock lock(GetBaseEvent());
  ECConductor* conductor = GetConductor();
  GetConductorStaffChildren();
  StartProgressBar();
  const int rt = m_pNotateInfo ? m_pNotateInfo->IsRealTimeRecording() : 0;
  if (prepaginate == 1) Prepaginate(conductor, rt);
  LoadPreferences();
  m_needAbove.clear();
  m_textRoom.clear();
  m_textStaves.clear();
  m_nOverflowPage = -1;
  // The room table kept holds for this pass only when it edits lines in place.
  const MCLayout* kept = m_pRoomLayout;
  m_pRoomLayout = nullptr;
  const int result = DoPaginate(conductor);
  const int takeBack = !rt && !Flag(0) && m_pLayout && m_pHandedLayout == m_pLayout && m_nHandedPage >= 0;
  m_nWillHand = !rt && !Flag(0) && !takeBack;
  // The edit's spacing measures the room of the lines it edited.
  m_nWantNeeds = takeBack && m_nEditLines && kept == m_pLayout;
  // The room measured above edited lines holds while only such edits follow.
  if (!m_nWantNeeds) m_editNeeds.clear();
  Predraw(conductor, rt);
  m_nWillHand = 0;
  const int relaid = m_nWantNeeds && RelayEdit(conductor);
  m_nWantNeeds = 0;
  if (relaid) m_pRoomLayout = m_pLayout;
  // Pages that handed lines on in an earlier pass first take back their own
  // number of lines, as a fresh layout holds them: an edit that needed the
  // room may have been undone. The spacing then finds again which page
  // lacks room.
  if (takeBack && !relaid) {
    const int back = std::min(m_nHandedPage, m_pLayout->GetNumberOfPages() - 1);
    const int from = m_nOverflowPage >= 0 ? std::min(m_nOverflowPage, back) : back;
    m_needAbove.clear();
    m_nOverflowPage = -1;
    m_nHandedPage = -1;
    m_nRelayFirst = from;
    m_nWillHand = 1;
    LayOutPagesAgain(conductor, from, 0);
    m_nWillHand = 0;
  }
  // A page that could not make the room its systems need hands its last
  // ones on, once: what the systems draw is known only after they are
  // placed. The printer's layout too.
  if (m_nOverflowPage >= 0 && !rt && !Flag(0)) {
    // Later edits hand on again by this table.
    if (m_needTo == MCTime::TimeMax()) {
      m_roomTable = m_needAbove;
      m_roomShifts = m_staffShifts;
      m_pRoomLayout = m_pLayout;
      m_roomFrom = m_needFrom;
      MCPage* next = m_pLayout->GetPage(m_nOverflowPage + 1, 0);
      m_shortEnd =
          next && next->GetTime() && *next->GetTime() != MCTime::TimeNull() ? *next->GetTime() : MCTime::TimeMax();
    }
    m_pHandedLayout = m_pLayout;
    m_nHandedPage = m_nOverflowPage;
    LayOutPagesAgain(conductor, m_nOverflowPage, 1);
  }
  m_needAbove.clear();
  m_nOverflowPage = -1;
  if (m_pNotateInfo && m_pNotateInfo->IsUpdateNumbers()) UpdateMeasureNumbers();
  EndProgressBar();
  m_pDC = m_pViewDC = nullptr;
  SetFlag(2, 0);
  SetFlag(4, 0);
  if (m_pNotateInfo) {
    m_pNotateInfo->SetPaginating(0);
    m_pNotateInfo->SetAutoNotating(0);
    m_pNotateInfo->Reset();
  }
  UpdateViewSize();
  return result;
}

// Readies rulers, groups and mirrors before the reflow: division marks of
// every measure by the meter in force, rulers emptied and fed again,
// mirrors taken away where the pass makes them again.
void CPaginate::Prepaginate(ECConductor* conductor, int rt) {
  const BYTE range = m_pNotateInfo ? m_pNotateInfo->GetPaginateRange() : 0;
  if ((range == 0 || range == 3) && !rt && conductor) {
    std::vector<ECBase*> beams;
    ACGroup group;
    group.SetLayoutID(m_byLayoutIndex);
    group.SetBeamsFound(&beams);
    group.Apply(conductor);
    MCTime t = StartMeasureTime();
    if (IsPageView())
      SetupStartAndRange(t, t == MCTime::TimeZero() ? 0 : 1, 3);
    else
      SetupStartAndRange(t, 3, 3);
    if (range == 0 && m_pNotateInfo) m_pNotateInfo->SetPaginateStyle(0x0080 | 0x0200);
    const WORD style = Style();
    if (style & 0x0080) RemoveMirrors();
    CreateRuler();
    if (style & 0x0200) ResetRulers((style & 0x0080) ? 1 : 0);
    ACUpdateRuler rulers;
    rulers.Apply(conductor);
    // The chords their beams will turn are turned now, fed to the rulers as
    // they were: the placing places them once, turned.
    for (ECBase* beam : beams)
      if (auto* data = KindCast<DCsvBeam>(beam->GetData(2, 0))) data->TurnChordsAhead(m_byLayoutIndex);
  } else if ((range == 4 || range == 7) && m_pDirty) {
    ACUpdateRuler rulers;
    rulers.SetDepth(1);
    rulers.Apply(&m_pDirty->GetUpdateList(), 1);
  } else if (range == 15) {
    SetupRepaginateRange();
    const WORD style = Style();
    if (style & 0x0080) RemoveMirrors();
    if (style & 0x0200) ResetRulers(m_pNotateInfo->IsMergeTrack() == 1 ? 1 : 0);
    if (Flag(4)) {
      // After a recording: the recorded tracks over their recorded times.
      CNotateInfo::StaffInfoArray& recorded = m_pNotateInfo->GetRecordTracks();
      for (INT_PTR i = 0; i < recorded.GetSize() && recorded[i].track != -1; ++i) {
        CNotateInfo::StaffInfo* e = &recorded[i];
        ECBase* track = conductor ? conductor->GetTrack(1, e->track, 0) : nullptr;
        if (!track) continue;
        ACGroup group;
        group.SetLayoutID(m_byLayoutIndex);
        group.SetTimeRange(e->timeStart, e->timeEnd, 0);
        group.Apply(track);
        ACUpdateRuler rulers;
        rulers.SetTimeRange(e->timeStart, e->timeEnd, 0);
        rulers.Apply(track);
      }
      return;
    }
    if (m_pDirty && !rt) {
      ACGroup group;
      group.SetLayoutID(m_byLayoutIndex);
      group.Apply(&m_pDirty->GetUpdateList(), 1);
      if (style & 0x4000) {
        ResetRulers(1);
        ACUpdateRuler rulers;
        if (conductor) rulers.Apply(conductor);
        group.Reset();
        if (conductor) group.Apply(conductor);
      } else {
        ACUpdateRuler rulers;
        rulers.SetDepth(1);
        rulers.Apply(&m_pDirty->GetUpdateList(), 1);
      }
    }
    ResolveRulers();
  }
}

// The time of the last measure that starts before the edited span (the
// first measure when there is none).
MCTime CPaginate::StartMeasureTime() {
  if (!m_pConductorStaff) return MCTime::TimeZero();
  MCTime start = m_pNotateInfo ? m_pNotateInfo->GetMeasureStart() : MCTime::TimeZero();
  if (start == MCTime::TimeNull()) start = MCTime::TimeZero();
  int n = m_pConductorStaff->GetMeasureNumberBeforeTime(start);
  if (n == 0) n = 1;
  ECBase* m = m_pConductorStaff->GetMeasure(0, n);
  return m && m->GetTime() ? *m->GetTime() : MCTime::TimeZero();
}

ECMeter* CPaginate::GetMeterAtTime(MCTime& t) {
  ECMeterEnv* env = m_pConductorStaff ? m_pConductorStaff->GetMeterEnv() : nullptr;
  return env ? KindCast<ECMeter>(env->GetPointBeforeEqual(t)) : nullptr;
}

void CPaginate::CreateRuler() {
  if (!m_pConductorStaff) return;
  const int resolution = LoadIntPreference(kPaginateNotation, "Resolution", 64);
  for (int n = 0; n <= m_pConductorStaff->GetMaxStaffNumber(); ++n) {
    ECBase* staff = m_pConductorStaff->GetStaff(n, 0);
    List* children = staff ? staff->GetChildren() : nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* child = children->GetNext(pos);
      const int id = child->GetEventId();
      if (id != 16 && id != 32) continue;
      ECMeter* meter = GetMeterAtTime(*child->GetTime());
      if (!meter) continue;
      if (id == 16) {
        if (DCsvConductorMeasure* data = DataOf(child)) data->CreateDivMarks(meter, resolution);
      } else if (auto* data = KindCast<DCsvMeasure>(child->GetData(2, 1))) {
        MCRuler* ruler = data->GetRuler();
        if (!ruler) continue;
        const int made = ruler->CreateDivMarks(meter, resolution);
        if (made == 1 || (m_pNotateInfo && m_pNotateInfo->GetNotateRange() == 0))
          UpdateRulerWithTuplets(child, meter, *ruler, (unsigned short)resolution);
      }
    }
  }
}

void CPaginate::ResetRulers(int staves) {
  if (!m_pConductorStaff) return;
  const int count = m_pConductorStaff->GetMaxStaffNumber();
  for (POSITION pos = m_posStart; pos; GetNextPosition(pos)) {
    ECConductorMeasure* column = MeasureAt(pos);
    ECMeter* meter = GetMeterAtTime(*column->GetTime());
    if (staves == 1)
      for (int track = 1; track <= count; ++track) {
        ECMeasure* staff = column->GetMeasureOnTrack(track);
        auto* data = staff ? KindCast<DCsvMeasure>(staff->GetData(2, 0)) : nullptr;
        if (!data || !data->GetRuler()) continue;
        data->GetRuler()->ResetRuler(meter);
        data->GetRuler()->DeletePostlog();
      }
    if (DCsvConductorMeasure* data = DataOf(column)) {
      data->GetRuler()->ResetRuler(meter);
      data->GetRuler()->DeletePostlog();
    }
  }
}

void CPaginate::InitRuler() {
  for (POSITION pos = m_posStart; pos; GetNextPosition(pos)) {
    ECConductorMeasure* column = MeasureAt(pos);
    DCsvConductorMeasure* data = DataOf(column);
    if (!data || data->GetRuler()->GetNumberOfRulerGroups() != 0) continue;
    ECMeasure* first = column->GetMeasureOnTrack(1);
    auto* staff = first ? KindCast<DCsvMeasure>(first->GetData(2, 0)) : nullptr;
    if (staff && staff->GetRuler()) *data->GetRuler() = *staff->GetRuler();
  }
}

namespace {

// A note, chord or rest: what asks the ruler for divisions.
bool IsNotate(ECBase* event) {
  const int id = event->GetEventId();
  return id == 12 || id == 37 || id == 51;
}

}  // namespace

void CPaginate::UpdateRulerWithTuplets(ECBase* measure, ECMeter* meter, MCRuler& ruler, unsigned short resolution) {
  if (!measure || !meter) return;
  List* children = measure->GetChildren();
  if (!children) return;
  // The measure's own tuplets, in order; neither their bases nor the
  // resolutions change the tree read below.
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    auto* tuplet = KindCast<ECTuplet>(children->GetNext(pos));
    auto* data = tuplet ? KindCast<DCsvTuplet>(tuplet->GetData(2, 1)) : nullptr;
    if (!data) continue;
    ruler.AddBorrowedDivMarks2(meter, tuplet);
    const unsigned short pulse = (unsigned short)MCRuler::GetBorrowedPulse2(meter, tuplet);
    const unsigned short span = (unsigned short)(tuplet->GetNormal() * DCsvTuplet::GetUnitTickDuration(tuplet));
    if (data->GetBase(1) == pulse && data->GetBase(0) == span) continue;
    data->SetBase(pulse, span);
    ACFindEvents members(3);
    for (int id : {37, 12, 51}) members.AddEvtType(id);
    members.Apply(tuplet);
    for (POSITION m = members.GetEvents().GetHeadPosition(); m;) {
      ECBase* member = members.GetEvents().GetNext(m);
      if (auto* notate = KindCast<DCsvNotate>(member->GetData(2, 1))) notate->SetBase(pulse, span);
    }
  }
  // A note shorter than the resolution asks for divisions that fine: the
  // notes, chords and rests among the measure's children and theirs.
  auto finer = [&](ECBase* event) {
    if (!IsNotate(event)) return;
    auto* notate = KindCast<DCsvNotate>(event->GetData(2, 0));
    if (!notate) return;
    const int d = notate->GetTickDuration(1);
    if (d == 0 || d >= resolution) return;
    for (int g = 0; g < ruler.GetNumberOfRulerGroups(); ++g) {
      int pulse = 0, borrowed = 0;
      if (ruler.GetGroupPulse2(g, pulse, borrowed) && ruler.GetResolution2(pulse, borrowed) > d)
        ruler.SetResolution2(d, pulse, borrowed);
    }
  };
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    finer(child);
    List* inner = child->GetChildren();
    for (POSITION p = inner ? inner->GetHeadPosition() : nullptr; p;) finer(inner->GetNext(p));
  }
}

void CPaginate::UpdateNewMeasures(int fromSystems) {
  if (!m_pConductorStaff || !m_pNotateInfo || !m_pLayout) return;
  MCTime start = m_pNotateInfo->GetMeasureStart(), end = m_pNotateInfo->GetMeasureEnd();
  for (int i = 1; i <= m_pConductorStaff->GetMaxStaffNumber(); ++i) {
    ECMeasure* first = m_pConductorStaff->GetMeasure(i, start, 0, 1);
    if (!first) break;
    auto* firstData = KindCast<DCsvMeasure>(first->GetData(2, 1));
    BYTE above = 0, below = 0, between = 0;
    if (fromSystems == 1) {
      MCSystem* system = nullptr;
      if (MCPage* page = m_pLayout->GetPage(*first->GetTime(), nullptr))
        system = page->GetSystem(*first->GetTime(), nullptr);
      MCVoiceTrack* word = first->GetVoiceTrack();
      const int track = !word ? 1 : word->IsConverted() ? 2047 : (word->GetValue() >> 4) & 0x7FF;
      if (!system) continue;
      above = system->GetLedgersAboveStaff(track - 1);
      below = system->GetLedgersBelowStaff(track - 1);
      between = system->GetLedgersBetweenStaff(track - 1);
    } else if (firstData) {
      above = firstData->GetLedgersAboveStaff();
      below = firstData->GetLedgersBelowStaff();
      between = firstData->GetLedgersBetweenStaff();
    }
    ECBase* staff = m_pConductorStaff->GetStaff(i, 0);
    List* children = staff ? staff->GetChildren() : nullptr;
    POSITION pos = children ? children->Find(first) : nullptr;
    for (; pos;) {
      ECBase* child = children->GetNext(pos);
      if (child->GetEventId() != 32) continue;
      if (end < *child->GetTime()) break;
      auto* data = KindCast<DCsvMeasure>(child->GetData(2, 1));
      if (!data) continue;
      data->SetLedgersAboveStaff(above);
      data->SetLedgersBelowStaff(below);
      if (data->GetLedgersBetweenStaff() != between) {
        data->SetLedgersBetweenStaff(between);
        data->SetFrameDirty(1);
        data->UpdateFrame(m_pDC, 0);
      }
    }
  }
}

void CPaginate::PositionBarlines(ECBase* measure) {
  DCsvConductorMeasure* column = DataOf(measure);
  List* children = measure ? measure->GetChildren() : nullptr;
  if (!column || !children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    auto* barline = KindCast<ECBarline>(children->GetNext(pos));
    auto* data = barline ? KindCast<DCsvBase>(barline->GetData(2, 0)) : nullptr;
    if (!data) continue;
    if (barline->GetBarlinePos() != 0) {
      data->SetX(column->GetBarlineX(), 0, 0);
      continue;
    }
    data->SetX(0, 0, 0);
    break;
  }
}

int CPaginate::SetupInitialPaginate() {
  GetConductorStaffChildren();
  ResetExtraction();
  MCTime zero = MCTime::TimeZero();
  SetupStartAndRange(zero, 0, 0);
  RemoveMirrors();
  RemoveGroups();
  AddMeterMirrors();
  InitialMediateAll();
  POSITION node = nullptr;
  if (!FindBarline(1, node)) {
    AddBarlines();
    m_list.RemoveAll();
  }
  return Flag(0) ? PrepareForExtraction() : 0;
}

namespace {
// Whether a system of the layout holds a staff added since the last layout.
bool HasTrackNotInit(MCLayout& layout) {
  for (int p = 0; p < layout.GetNumberOfPages(); ++p) {
    MCPage* page = layout.GetPage(p, 0);
    for (int s = 0; page && s < page->GetSystemsPerPage(1); ++s) {
      MCSystem* system = page->GetSystem(s, 0);
      for (int t = 0; system && t < system->GetNumberOfTracks(); ++t)
        if (!system->IsTrackInit(t)) return true;
    }
  }
  return false;
}
}  // namespace

int CPaginate::DoPaginate(ECConductor*) {
  m_nEditLines = 0;
  const BYTE range = m_pNotateInfo ? m_pNotateInfo->GetPaginateRange() : 0;
  // A staff the layout never heard of would lie on the first one: it gets
  // its place in every system before anything is measured.
  if (m_pLayout && m_pConductorStaff && m_pLayout->AddMissingStaves(m_pConductorStaff->GetMaxStaffNumber()))
    m_pLayout->UpdateTracks(m_pConductorStaff, 0, -1);
  if (m_pLayout && m_pConductorStaff && range == 0) {
    const int fresh = Flag(5) || !m_pLayout->IsPaginate();
    HideTitlePageText(IsPageView() ? 0 : 1);
    if (IsPageView() && fresh) {
      const int r = SetupInitialPaginate();
      DoInitialPageLayout();
      PaginateLyricBlocks();
      if (r == 1) UpdateExtractedPositions();
    } else if (IsPageView()) {
      if (m_pNotateInfo) {
        m_pNotateInfo->SetRange(1);
        for (WORD bit : {0x0020, 0x0040, 0x0001, 0x0080, 0x0010, 0x0100}) m_pNotateInfo->SetPaginateStyle(bit);
      }
      const int r = SetupRepaginate();
      InitRuler();
      RepaginateToEnd();
      PaginateLyricBlocks();
      UpdateMeasureNumbers();
      if (r) UpdateExtractedPositions();
    } else if (fresh) {
      SetupInitialPaginate();
      DoInitialTrackLayout();
      TrackLyricBlocks();
    } else {
      if (m_pNotateInfo)
        for (WORD bit : {0x0020, 0x0040, 0x0002, 0x0100}) m_pNotateInfo->SetPaginateStyle(bit);
      SetupRepaginate();
      InitRuler();
      RetrackToEnd();
    }
    SetFlag(5, 0);
    m_pLayout->SetUpdateTracks(0);
    m_pLayout->SetUpdatePages(0);
  } else if (m_pLayout && m_pConductorStaff && range == 3) {
    RepaginateFromMeasure();
  } else if (m_pLayout && m_pConductorStaff && range == 7) {
    if (IsPageView())
      PaginateChangeMeasureWidth();
    else
      TrackChangeMeasureWidth();
  } else if (m_pLayout && m_pConductorStaff && range == 14) {
    if (IsPageView())
      PaginateLyricBlocks();
    else
      TrackLyricBlocks();
  } else if (m_pLayout && m_pConductorStaff && range == 16) {
    m_pLayout->ResetPages(0, 0, 1);
    m_pLayout->UpdatePages(m_pConductorStaff, 0, -1, m_pView, 0);
  } else if (m_pLayout && m_pConductorStaff && range == 15 && !IsPageView()) {
    SetupRepaginate();
    SetupRetrack();
    const BYTE bits = m_pNotateInfo ? m_pNotateInfo->GetRange() : 1;
    if (bits & 0x0F) {
      RetrackToEnd();
      if (Style() & 0x0400) {
        // Every measure belongs to the line's one system.
        MCPage* page = m_pLayout->GetPage(0, 0);
        if (MCSystem* system = page ? page->GetSystem(0, 0) : nullptr) {
          List all(10);
          for (POSITION pos = GetFirstMeasurePosition(); pos; GetNextPosition(pos)) all.AddTail(MeasureAt(pos));
          system->UpdateMeasures(all);
        }
      }
    } else if (bits & 0x70) {
      RetrackRange();
    }
  } else if (m_pLayout && m_pConductorStaff && range == 15 && IsPageView()) {
    // Staves just added have no ledger room and no delta yet: they get them
    // before the systems are measured again, which would give them a delta
    // of a bare staff and leave the ledgers at none. Only then: the update
    // also sets every page back to its default number of systems.
    if (m_pLayout->IsUpdateTracks() == 1 && HasTrackNotInit(*m_pLayout))
      m_pLayout->UpdateTracks(m_pConductorStaff, 0, -1);
    const int r = SetupRepaginate();
    const BYTE bits = m_pNotateInfo ? m_pNotateInfo->GetRange() : 1;
    if (bits & 0x0F)
      RepaginateToEnd();
    else if ((bits & 0x70) && RepaginateRange())
      RefillFromPage();
    else if (bits & 0x70)
      m_nEditLines = r == 0;
    if (Style() & 0x0020) {
      m_pLayout->RemoveUnusedPages();
      PaginateLyricBlocks();
    }
    if (r == 1) UpdateExtractedPositions();
  }
  m_list.RemoveAll();
  if (m_pLayout) m_pLayout->SetPaginate(1);
  return 1;
}

WORD CPaginate::Style() { return m_pNotateInfo ? m_pNotateInfo->GetPaginateStyle() : 0; }

POSITION CPaginate::AfterCurrent() {
  POSITION next = m_posCurrent;
  GetNextPosition(next);
  return next;
}

int CPaginate::RightEdge() {
  return m_pLayout->GetPageRect(m_nPage, -1, -1).right + m_pLayout->GetMarginOffsets(m_nPage).right;
}

// Range 3: from the last measure that starts before the edited span to the
// end of the score, after measures or tracks were inserted.
void CPaginate::RepaginateFromMeasure() {
  const int rt = m_pNotateInfo ? m_pNotateInfo->IsRealTimeRecording() : 0;
  MCTime t = StartMeasureTime();
  MCTime asked = m_pNotateInfo ? m_pNotateInfo->GetMeasureStart() : MCTime::TimeZero();
  if (asked == MCTime::TimeNull()) asked = MCTime::TimeZero();
  const int before = m_pConductorStaff->GetMeasureNumberBeforeTime(asked);
  const int page = IsPageView();
  SetupStartAndRange(t, page ? 1 : 3, 3);
  if (!page && before == 0) m_ptCurrent = GetCurrentSystemVirtualPosition();
  // Step A: tracks and lyric blocks the edit asked for.
  if (m_pNotateInfo) m_pNotateInfo->SetMeasureStart(t);
  if (m_pLayout->IsUpdateTracks() == 1) m_pLayout->UpdateTracks(m_pConductorStaff, m_nPage, -1);
  if (m_pLayout->IsUpdateLyricBlocks() == 1) m_pLayout->UpdateLyricBlocks();
  if ((Style() & 0x0020) && m_pLayout->IsUpdatePages() == 1) {
    m_pLayout->ResetPages(m_nPage, m_nSystem, 1);
    m_pLayout->UpdatePages(m_pConductorStaff, m_nPage, -1, m_pView, page ? rt : 0);
  }
  // Step B: new measures, braces and meter copies.
  if (m_pLayout->IsUpdateMeasures() == 1) {
    UpdateNewMeasures(1);
    m_pLayout->UpdateMeasures(m_pConductorStaff, m_nPage, -1);
  }
  if (Style() & 0x0010) RemoveGroups();
  if (Style() & 0x0080) AddMeterMirrors();
  if (page) {
    InitRuler();
    RepaginateToEnd();
    if (Style() & 0x0020) {
      m_pLayout->RemoveUnusedPages();
      PaginateLyricBlocks();
    }
  } else {
    RetrackToEnd();
  }
  UpdateMeasureNumbers();
}

// Range 7, page layout: measure C (at the edited span's start) was given a
// width by hand. Measures before it keep their places, C takes its width,
// and the measures after it share the rest of the line up to the next
// hand-sized measure (the rest of the line when there is none). No measure
// changes system.
void CPaginate::PaginateChangeMeasureWidth() {
  if (!m_pNotateInfo) return;
  MCTime t = m_pNotateInfo->GetMeasureStart();
  if (t == MCTime::TimeNull()) return;
  ECBase* changed = m_pConductorStaff->GetMeasure(0, t, 0, 1);
  if (!DataOf(changed)) return;
  SetupStartAndRange(t, 2, 1);
  if (!GetNextSystem(0) || !m_list.Find(changed)) return;
  while (!m_list.IsEmpty()) {
    ECBase* m = m_list.GetHead();
    m_list.RemoveHead();
    DCsvConductorMeasure* data = DataOf(m);
    if (!data) continue;
    if (m == changed) {
      SetWidth(data, *data->GetRuler(), data->GetWidthForLayout(m_byLayoutIndex), 6, 1);
      data->UpdateWidth();
    }
    m_ptCurrent.x += data->GetWidthForLayout(m_byLayoutIndex);
    AddMeasureToList(m);
    if (m == changed) break;
  }
  if (m_list.IsEmpty()) return;
  if (m_list.GetCount() == 1) {
    DCsvConductorMeasure* data = DataOf(m_list.GetHead());
    if (!data) return;
    RoundPoint(m_ptCurrent);
    data->SetPosition(m_ptCurrent.x, m_ptCurrent.y, 0, 0);
    POSITION next = m_pChildren->Find(m_list.GetHead());
    CompressOrExpandSystem(next, 1, 0);
    return;
  }
  // The span: up to and including the first hand-sized measure; bounded by
  // the x of the measure after it.
  List span(10);
  int target = m_ptCurrent.x, bounded = 0;
  for (POSITION pos = m_list.GetHeadPosition(); pos;) {
    ECBase* m = m_list.GetNext(pos);
    DCsvConductorMeasure* data = DataOf(m);
    if (!data) break;
    span.AddTail(m);
    target += data->GetWidthForLayout(m_byLayoutIndex);
    if (!data->IsWidthOverride(m_byLayoutIndex)) continue;
    if (DCsvConductorMeasure* after = pos ? DataOf(m_list.GetAt(pos)) : nullptr) {
      target = after->GetX(m_byLayoutIndex, 0, 0, 0);
      bounded = 1;
    }
    break;
  }
  SetSystemToMinWidth(span, 0);
  const int right = RightEdge();
  target = bounded ? std::min(target, right) : right;
  int width = GetSystemWidth(span) + m_ptCurrent.x;
  if (target < width) {
    for (int level = 0; level <= 2; ++level) {
      SetSystemToMinWidth(span, level);
      width = GetSystemWidth(span) + m_ptCurrent.x;
      if (width <= target) {
        ExpandSystem(span, target - width);
        return;
      }
    }
    ForceCompressSystem(span, target, width - target);
    return;
  }
  ExpandSystem(span, target - width);
}

// Where a repagination starts and which span it repaints, by the first of
// the range bits 0x01, 0x08, 0x04, 0x02, 0x40, 0x20, 0x10 that is set.
void CPaginate::SetupRepaginateRange() {
  if (!m_pNotateInfo) return;
  const BYTE bits = m_pNotateInfo->GetRange();
  MCTime t = m_pNotateInfo->GetMeasureStart();
  if (t == MCTime::TimeNull()) t = MCTime::TimeZero();
  const MCTime last = m_pConductorStaff ? m_pConductorStaff->GetMaxMeasureEndTime() : MCTime::TimeMax();
  MCTime end = last;
  if (bits & 0x01) {
    SetupStartAndRange(t, 0, 0);
  } else if (bits & 0x08) {
    SetupStartAndRange(t, 1, 0);
  } else if (bits & 0x04) {
    SetupStartAndRange(t, 2, 0);
  } else if (bits & 0x02) {
    SetupStartAndRange(t, 3, 0);
  } else if (bits & 0x40) {
    return;
  } else if (bits & 0x20) {
    SetupStartAndRange(t, 2, 0);
    end = m_pNotateInfo->GetMeasureEnd();
  } else if (bits & 0x10) {
    SetupStartAndRange(t, (!m_pLayout || !IsPageView()) ? 3 : 2, 0);
    end = m_pNotateInfo->GetMeasureEnd();
  } else {
    return;
  }
  m_pNotateInfo->SetPaginateStart(t);
  m_pNotateInfo->SetPaginateEnd(end);
}

int CPaginate::SetupRepaginate() {
  GetConductorStaffChildren();
  SetupRepaginateRange();
  const WORD style = Style();
  if (style & 0x0100) {
    ResetExtraction();
    m_pLayout->ResetPages(m_nPage, m_nSystem, 1);
  }
  if ((style & 0x0040) && !m_pLayout->IsUpdatePages()) m_pLayout->VerifyPage(m_pConductorStaff, m_nPage, 1, m_pView);
  if (style & 0x0010) RemoveGroups();
  if (style & 0x0080) AddMeterMirrors();
  if (style & 0x1000) HideTitlePageText(0);
  int r = 0;
  if ((style & 0x0100) && Flag(0)) {
    InitialMediateAll();
    r = PrepareForExtraction();
  }
  return r;
}

// Every system from the start, keeping its measures: hard keeps each
// measure's width, respace and refit fit the system through every level
// (after a recording a refit may move measures on).
void CPaginate::RepaginateToEnd() {
  const WORD style = Style();
  const int refit = style & 0x0001, respace = !refit && (style & 0x0004);
  const int hard = !refit && !respace && (style & 0x0002);
  // Pages whose systems were edited hold the layout's default number of
  // measures per system: their lines are filled again as a fresh layout
  // fills them, so that the lines they held come back when the edit is
  // undone.
  const int refill = refit && !Flag(4) && m_nFillLines && m_pLayout->IsUpdatePages() == 1;
  if (refill)
    for (POSITION pos = m_posStart; pos; GetNextPosition(pos)) RemovePostlogFromMeasure(pos);
  while (GetNextSystem(refill)) {
    if (MCSystem* system = CurrentSystem()) {
      system->UpdateStaffOffsets(m_pConductorStaff);
      system->UpdateSystemSize(m_pConductorStaff);
    }
    SetHeadOfSystem();
    if (style & 0x0080) AddMirrorsToSystem();
    SetYPositionForSystem();
    MediateMirrors(m_list);
    POSITION next = nullptr;
    MCSystem* system = CurrentSystem();
    if (hard || (refit && system && system->IsMeasureWidthOverride())) {
      UpdateSystemHard(m_list);
      next = AfterCurrent();
    } else if (refill) {
      if (CompressOrExpandSystem(next, system ? system->IsNumberOfMeasuresOverride() : 0, FitLevels()) == 0)
        RemovePostlogFromMeasure(next);
    } else if (refit && m_nKeepStored && !Flag(4) && HasStoredWidths(m_list)) {
      UpdateSystemStored(m_list);
      next = AfterCurrent();
    } else if (respace || refit) {
      MediateSystem(m_list, 0);
      if (refit && Flag(4)) {
        if (CompressOrExpandSystem(next, 0, 3) == 0) RemovePostlogFromMeasure(next);
      } else {
        // A filled line is spaced from its fill level, as a fresh layout
        // spaces it.
        if (const int fill = FillLevel(system)) SetSystemToMinWidth(m_list, fill);
        CompressOrExpandSystem(next, 1, 0);
      }
    } else {
      next = AfterCurrent();
    }
    UpdateSystemInfo();
    m_posStart = next;
    if (style & 0x0010) GroupSystem(nullptr, 0);
    IncrementYPosition();
    UpdateProgressBar();
  }
}

// The systems of a closed range: a changed measure keeps its width while it
// still fits at it (levels 0-2); else the rest of its system is refitted
// from it, and when even that fails the whole system from its first measure.
// Systems before the range and after the one where it ends stay as they are.
// A hard edit keeps the widths; it reports a line they no longer fit (a clef
// changed inside a bar needs room), which its caller fills again.
int CPaginate::RepaginateRange() {
  if (!m_pNotateInfo) return 0;
  MCTime start = m_pNotateInfo->GetMeasureStart(), end = m_pNotateInfo->GetMeasureEnd();
  if (end == MCTime::TimeNull()) end = start;
  const BYTE bits = m_pNotateInfo->GetRange();
  const WORD style = Style();
  const int hard = !(style & 0x0005) && (style & 0x0002);
  int over = 0, unfitted = 0;
  while (!over && GetNextSystem(0)) {
    SetYPositionForSystem();
    if (style & 0x0080) {
      AddMirrorsToSystem();
      MediateMirrors(m_list);
    }
    POSITION next = nullptr;
    int left = 0, narrower = 0;
    for (POSITION pos = m_list.GetHeadPosition(); pos && !left;) {
      ECBase* m = m_list.GetNext(pos);
      const int c = BreakCondition(m->GetTime(), &start, &end, bits);
      if (c == 0) continue;
      if (c == 2) {
        over = 1;
        break;
      }
      if (hard) {
        UpdateSystemHard(m_list);
        unfitted = unfitted || Unfitted(m_list);
        left = 1;
      } else if (UpdateMeasureFixed(m, 0, &narrower)) {
        // Kept its width; the next measures of the range may have changed too.
      } else if (DCsvConductorMeasure* data = DataOf(m); data && data->IsWidthOverride(m_byLayoutIndex)) {
        UpdateMeasureFixed(m, 1);
      } else {
        // The rest of the system is refitted from here: its measures in the
        // range take their edits first.
        for (POSITION rest = pos; rest;) {
          ECBase* later = m_list.GetNext(rest);
          if (BreakCondition(later->GetTime(), &start, &end, bits) == 1) MediateMeasure(later, 0);
        }
        // A filled line is fitted again from its start at its fill level,
        // as a fresh layout fits it.
        const int fill = FillLevel(CurrentSystem());
        if (!UpdateSystemFixed(GetConductor(), fill ? m_list.GetHead() : m, 0, fill)) {
          MCTime t = *m_list.GetHead()->GetTime();
          SetupStartAndRange(t, 2, 1);
          SetSystemToMinWidth(m_list, 0);
          POSITION ignored = nullptr;
          CompressOrExpandSystem(ignored, 1, 0);
        }
        left = 1;
      }
    }
    next = AfterCurrent();
    if (!next || !(*m_pChildren->GetAt(next)->GetTime() < end)) over = 1;
    UpdateSystemInfo();
    m_posStart = next;
    if (style & 0x0010) GroupSystem(nullptr, 0);
    IncrementYPosition();
  }
  return unfitted;
}

void CPaginate::UpdateSystemHard(List& list) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* m = list.GetNext(pos);
    DCsvConductorMeasure* data = DataOf(m);
    if (!data) continue;
    const int w = data->GetWidthForLayout(m_byLayoutIndex);
    MediateMeasure(m, 0);
    SetWidth(data, *data->GetRuler(), w, 6, 1);
    data->SetX(m_ptCurrent.x, 0, 0);
    m_ptCurrent.x += data->GetWidth();
  }
}

int CPaginate::Unfitted(List& list) {
  MCSystem* system = CurrentSystem();
  if (!system || system->IsMeasureWidthOverride() || system->IsNumberOfMeasuresOverride()) return 0;
  // Filled lines hold the bars a fresh layout gives them: a clef that leaves
  // a bar, as one that comes in, changes how many the line takes.
  if (FillLevel(system) && !(m_pNotateInfo && m_pNotateInfo->IsRealTimeRecording())) return 1;
  // A few twips under are the width's rounding to pixels.
  const int slack = 72;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    DCsvConductorMeasure* data = DataOf(list.GetNext(pos));
    if (!data || !ColumnShown(data) || data->IsWidthOverride(m_byLayoutIndex)) continue;
    MCRulerRuler* ruler = data->GetRuler();
    if (ruler->GetStress() == 6 && ruler->GetMinimumWidth() > data->GetWidthForLayout(m_byLayoutIndex) + slack)
      return 1;
  }
  return 0;
}

void CPaginate::RefillFromPage() {
  if (!m_pNotateInfo || !m_pLayout) return;
  m_pNotateInfo->SetRange(8);
  m_pNotateInfo->SetPaginateStyle(0x0001);
  m_pNotateInfo->SetPaginateStyle(0x0020);
  m_pNotateInfo->SetPaginateStyle(0x0080);
  SetupRepaginateRange();
  // The lines filled again may end on an earlier page than before: the
  // systems and pages after the start are unused until the lines reach
  // them, and those they no longer reach go.
  m_pLayout->ResetPages(m_nPage, m_nSystem, 1);
  // The signs that opened the lines go with them: a bar that no longer
  // starts a line would keep their room.
  RemoveMirrors(1);
  // The staves' rulers are fed again from their notes, as a fresh layout
  // feeds them: the edit's own feeding leaves the room of what it took out.
  ResetRulers(1);
  if (ECConductor* conductor = GetConductor(); conductor && m_posStart) {
    ACUpdateRuler rulers;
    MCTime end = MCTime::TimeMax();
    rulers.SetTimeRange(*MeasureAt(m_posStart)->GetTime(), end, 0);
    rulers.Apply(conductor);
  }
  AddMeterMirrors();
  InitRuler();
  const int pending = m_pLayout->IsUpdatePages();
  m_pLayout->SetUpdatePages(1);
  RepaginateToEnd();
  m_pLayout->SetUpdatePages(pending);
}

int CPaginate::HasStoredWidths(List& list) {
  long long total = m_ptCurrent.x;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    DCsvConductorMeasure* data = DataOf(list.GetNext(pos));
    MCPosition* record = data ? data->GetPositionRecord() : nullptr;
    if (!record || record->GetPositionID() == 0) return 0;
    const int w = record->GetOffset(m_byLayoutIndex, 0, 0).x;
    if (w <= 0) return 0;
    total += w;
  }
  // The line's start falls on other pixels at another zoom: a few twips
  // over the edge are that rounding, not a narrower page.
  const int slack = 72;
  return !list.IsEmpty() && total <= RightEdge() + slack;
}

// As hard, but each measure takes its stored width as it is: rounded to
// pixels again at another zoom, the widths would no longer add up to the
// line they were fitted to.
void CPaginate::UpdateSystemStored(List& list) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* m = list.GetNext(pos);
    DCsvConductorMeasure* data = DataOf(m);
    if (!data) continue;
    const int w = data->GetWidthForLayout(m_byLayoutIndex);
    MediateMeasure(m, 0);
    for (int level = 1; level <= 6 && data->GetWidth() > w; ++level) Space(data, level);
    data->SetWidth(w, m_byLayoutIndex, 1);
    data->SetX(m_ptCurrent.x, 0, 0);
    m_ptCurrent.x += data->GetWidth();
  }
}

int CPaginate::MediateSystem(List& list, int) {
  int total = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) total += MediateMeasure(list.GetNext(pos), 0);
  return total;
}

int CPaginate::FillLevel(MCSystem* system) {
  return m_nFillLines && system && !system->IsNumberOfMeasuresOverride() ? kFillLevel : 0;
}

// A copyist spaces a line by the shortest value it holds: quarter notes are
// not kept as far apart as if sixteenths could stand between them. The
// shortest time between two of the measure's events sets how much closer
// than the line's level it is spaced, at the fill level and tighter: none
// under a sixteenth, one level from a sixteenth, the tightest level from a
// quarter on (or for a measure of one event), so that its shortest value
// takes about the room a sixteenth takes among sixteenths. A measure with
// tuplets keeps the line's level.
int CPaginate::SpacedLevel(DCsvConductorMeasure* data, int level) {
  if (!m_nFillLines || level < kFillLevel || level >= 6) return level;
  MCRulerRuler* ruler = data->GetRuler();
  if (ruler->GetNumberOfRulerGroups() != 1) return level;
  const MCRuler::RulerGroup& group = ruler->GetRulerGroup()[0];
  int shortest = 0x7FFF, last = -1;
  for (int i = 0; i < group.GetCount(); ++i) {
    const MCRuler::RulerDiv& div = group.m_divs[i];
    if (!div.GetOccupied()) continue;
    if (last >= 0) shortest = std::min(shortest, div.GetTick() - last);
    last = div.GetTick();
  }
  // Ruler ticks: 1024 a whole note.
  const int closer = shortest >= 256 ? 6 : shortest >= 64 ? 1 : 0;
  return std::min(6, level + closer);
}

void CPaginate::Space(DCsvConductorMeasure* data, int level) {
  data->GetRuler()->SetOptimumWidth(SpacedLevel(data, level));
  if (m_nFillLines) MakeTextRoom(data);
}

const std::vector<CPaginate::TextRoom>* CPaginate::TextsOf(ECBase* staffMeasure) {
  ECBase* staff = staffMeasure->GetAncestor(55, -1);
  if (!staff || !staff->GetChildren()) return nullptr;
  if (m_textStaves.insert(staff).second) {
    // A text belongs to the last measure of its staff that starts at or
    // before its time (the staff may list it before that measure).
    CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren();
    std::vector<std::pair<long long, ECBase*>> measures;
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* e = children->GetNext(pos);
      if (e->GetEventId() == 32 && e->GetTime()) measures.push_back({e->GetTime()->GetTicks(256), e});
    }
    std::stable_sort(measures.begin(), measures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* e = children->GetNext(pos);
      if (e->GetEventId() != 59 || !e->GetTime()) continue;
      auto* text = KindCast<DCsvText>(e->GetData(2, 0));
      auto* owner = dynamic_cast<ECText*>(e);
      if (!text || !owner || owner->GetTextType() != 0 || text->IsHidden()) continue;
      const long long at = e->GetTime()->GetTicks(256);
      auto after = std::upper_bound(measures.begin(), measures.end(), at,
                                    [](long long t, const auto& m) { return t < m.first; });
      if (after == measures.begin()) continue;
      const auto& [start, measure] = *(after - 1);
      const auto& frame = text->GetFrameMetrics();
      if (frame.GetWidth() <= 0 || at - start > 0x7FFF) continue;
      std::vector<TextRoom>& texts = m_textRoom[measure];
      const TextRoom room{(int)(at - start), frame.GetWidthOffset(), frame.GetWidth()};
      texts.insert(std::upper_bound(texts.begin(), texts.end(), room,
                                    [](const TextRoom& a, const TextRoom& b) { return a.tick < b.tick; }),
                   room);
    }
  }
  auto found = m_textRoom.find(staffMeasure);
  return found == m_textRoom.end() ? nullptr : &found->second;
}

// A copyist lets a bar widen only by what its staff texts need beyond its
// notes: each text is moved right, with what follows it, until it stands
// half a notehead height (about a word's space) after the text before it on
// its staff, and the measure ends no earlier than its last text.
void CPaginate::MakeTextRoom(DCsvConductorMeasure* data) {
  MCRulerRuler* ruler = data->GetRuler();
  const int gap = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2;
  for (int track = 1;; ++track) {
    ECBase* measure = data->GetStaffMeasure(track);
    if (!measure) return;
    const std::vector<TextRoom>* texts = TextsOf(measure);
    if (!texts) continue;
    int end = INT_MIN;
    for (const TextRoom& t : *texts) {
      int left = ruler->GetXPositionForTick2(t.tick, 0x4000, 0x4000) + t.left;
      if (end != INT_MIN && left < end + gap) {
        ruler->Widen(t.tick, end + gap - left);
        left = end + gap;
      }
      end = left + t.width;
    }
    if (end > ruler->GetWidth()) ruler->Widen(0x7FFF, end - ruler->GetWidth());
  }
}

int CPaginate::UpdateMeasureFixed(ECBase* measure, int keep, int* narrower) {
  if (narrower) *narrower = 0;
  if (m_pNotateInfo && m_pNotateInfo->IsRealTimeRecording()) return 1;
  DCsvConductorMeasure* data = DataOf(measure);
  MCSystem* system = CurrentSystem();
  if (!data || !system) return 0;
  MCRulerRuler& ruler = *data->GetRuler();
  const int w = data->GetWidthForLayout(m_byLayoutIndex);
  // The room the measure took at its line's spacing before the edit, from
  // the ruler the layout left it.
  const int level = FillLevel(system), narrows = keep != 1 && IsPageView();
  if (narrows) Space(data, level);
  const int before = narrows ? data->GetWidth() : 0;
  // The signs its line sets before and after it (a line's clef and key,
  // courtesy signs) were merged in when the line was laid out: mediation
  // starts again from the first staff's ruler, which need not hold them.
  MCRulerRuler laid(ruler);
  if (ruler.GetPostlog()) {
    laid.AddPostlog();
    *laid.GetPostlog() = *ruler.GetPostlog();
  }
  CArray<int, int> flags;
  SystemVisibleFlags(system, flags);
  data->SetMediateRulers(1);
  data->MediateRulers(flags, 4, 0);
  ruler.MediateProlog(laid);
  ruler.MediatePostlog(laid);
  if (keep == 1) {
    ruler.SetOptimumWidth(0);
    if (data->GetWidth() > w)
      SetWidth(data, ruler, w, 6, 1);
    else
      data->SetWidth(w, m_byLayoutIndex, 1);
    AddMeasureToList(measure);
    return 1;
  }
  // Something taken from it left it needing less room, or a filled line's
  // measure needs more or less: its line is fitted again, as a fresh layout
  // fits it.
  if (narrows && (ruler.IsEventRemoved() || level)) {
    Space(data, level);
    if (data->GetWidth() < before || (level && data->GetWidth() > before)) {
      if (narrower) *narrower = data->GetWidth() < before;
      ruler.SetOptimumWidth(6);
      return 0;
    }
  }
  ruler.SetOptimumWidth(6);
  const int v = data->GetWidth();
  if (w < v) return 0;  // no longer fits at its width
  // A filled line's measure is spaced at its own level and stretched to its
  // width, as a fresh layout spaces it.
  if (narrows && level) {
    Space(data, level);
    if (data->GetWidth() <= w) {
      data->SetWidth(w, m_byLayoutIndex, 1);
      AddMeasureToList(measure);
      return 1;
    }
  }
  const int r = SetWidth(data, ruler, w, 2, 0);
  if (r == 1) AddMeasureToList(measure);
  return r;
}

// The rest of the system from the measure, spaced from the level given on.
int CPaginate::UpdateSystemFixed(ECConductor*, ECBase* measure, int force, int first) {
  DCsvConductorMeasure* data = DataOf(measure);
  if (!data) return 0;
  List rest(10);
  int from = 0;
  for (POSITION pos = m_list.GetHeadPosition(); pos;) {
    ECBase* m = m_list.GetNext(pos);
    if (m == measure) from = 1;
    if (from) rest.AddTail(m);
  }
  m_ptCurrent.x = data->GetX(0, 0, 0, 0);
  const int right = RightEdge();
  SetSystemToMinWidth(rest, first);
  int width = GetSystemWidth(rest) + m_ptCurrent.x;
  if (right >= width) {
    ExpandSystem(rest, right - width);
    return 1;
  }
  for (int level = first; level <= std::max(2, first); ++level) {
    SetSystemToMinWidth(rest, level);
    width = GetSystemWidth(rest) + m_ptCurrent.x;
    if (width <= right) {
      ExpandSystem(rest, right - width);
      return 1;
    }
  }
  if (force != 1) return 0;
  ForceCompressSystem(rest, right, width - right);
  return 1;
}

// After the positioning, the marks beside the staves move off what they
// would cover; what they leave and reach is redrawn.
void CPaginate::Predraw(ECConductor* conductor, int rt) {
  PredrawPositions(conductor, rt);
  if (!conductor || !m_pConductorStaff) return;
  // A pass over a span clears the systems of that span.
  MCTime from = MCTime::TimeNull(), to = MCTime::TimeMax();
  const BYTE range = m_pNotateInfo ? m_pNotateInfo->GetPaginateRange() : 0;
  if ((range == 3 || range == 7 || range == 14 || range == 15) &&
      m_pNotateInfo->GetPaginateStart() != MCTime::TimeNull()) {
    from = m_pNotateInfo->GetPaginateStart();
    if (range != 3) to = m_pNotateInfo->GetPaginateEnd();
  }
  if (ClearAndSpace(conductor, from, to) && m_pDirty) m_pDirty->InvalidateView(m_pView, m_pViewDC);
}

int CPaginate::ClearAndSpace(ECConductor* conductor, MCTime from, MCTime to) {
  std::vector<MCSystemInk> inks;
  const bool pages = m_pLayout && m_pLayout->IsPageLayout();
  const int moved = PlaceMarksClear(conductor, m_byLayoutIndex, m_pDC, m_pDirty, from, to, pages ? &inks : nullptr);
  if (!pages) return moved;
  m_inksFrom = from;
  m_inksTo = to;
  // Staves set apart inside their systems, then systems moved apart: their
  // contents follow. Where all a span holds is kept from its measures, the
  // span's measures move with their columns and staves; the others are
  // placed again. A pass places as the first one did, so the systems between
  // the moved ones may be passed over; each pass walks the score, so the
  // spans nearest each other are placed in one. The marks of what was
  // placed again, and lyrics, are cleared again; a rest keeps clear of its
  // own measure's voices wherever the measure stands.
  const std::vector<std::pair<MCTime, MCTime>> grown = SpaceStaves(inks);
  std::vector<std::pair<MCTime, int>> moves;
  std::vector<std::pair<MCTime, MCTime>> spans = SpaceSystems(inks, &moves), clear, placed;
  // The pages from the first one short of room on are laid out again after
  // this pass, handing systems on: what would still be placed there would
  // be placed anew.
  MCTime relaid = MCTime::TimeMax();
  if (m_nWillHand && !m_nHanding && m_nOverflowPage >= 0) {
    if (m_nRelaying && m_nOverflowPage == m_nRelayFirst) return 1;
    MCPage* page = m_pLayout->GetPage(m_nOverflowPage, 0);
    if (!m_nRelaying && page && page->GetTime() && *page->GetTime() != MCTime::TimeNull()) relaid = *page->GetTime();
  }
  JoinSpans(spans, grown);
  if (spans.empty()) return moved;
  spans.erase(std::remove_if(spans.begin(), spans.end(), [&](const auto& s) { return !(s.first < relaid); }),
              spans.end());
  if (spans.empty()) {
    if (m_pDirty) m_pDirty->SetRedrawAll(1);
    return 1;
  }
  const std::vector<int> follow = FollowColumns(conductor, spans, moves, m_staffShifts);
  for (size_t k = 0; k < spans.size(); ++k) {
    if (!follow[k])
      placed.push_back(spans[k]);
    else if (follow[k] == 2)
      clear.push_back(spans[k]);
  }
  const size_t kPasses = 12;
  while (placed.size() > kPasses) {
    size_t nearest = 0;
    for (size_t k = 1; k + 1 < placed.size(); ++k)
      if ((placed[k + 1].first - placed[k].second) < (placed[nearest + 1].first - placed[nearest].second)) nearest = k;
    placed[nearest].second = placed[nearest + 1].second;
    placed.erase(placed.begin() + (ptrdiff_t)nearest + 1);
  }
  MeasuresBefore before;
  // What stands outside the measures (ties, the staves' texts, the
  // conductor's marks) is placed again too, before the clearing reads it:
  // left for the drawing, a mark would come back to its own place on the
  // moved line without the shift that kept it clear. A tie from the bar
  // before the span reaches into it, as it may into a line below.
  for (const auto& [start, end] : placed) {
    PlaceAgain(conductor, start, end, &before);
    MCTime from = start;
    const int bar = conductor->GetMeasureNumberBeforeTime(from);
    if (ECMeasure* measure = bar > 0 ? conductor->GetMeasure(0, bar) : nullptr; measure && measure->GetTime())
      from = *measure->GetTime();
    for (int n = 0; n <= m_pConductorStaff->GetMaxStaffNumber(); ++n) PositionStaffItems(conductor, n, from, end);
  }
  // A span moved with its columns may lie within one placed again: it is
  // cleared once.
  JoinSpans(clear, placed);
  for (const auto& [start, end] : clear) PlaceMarksClear(conductor, m_byLayoutIndex, m_pDC, nullptr, start, end);
  if (m_pDirty) m_pDirty->SetRedrawAll(1);
  return 1;
}

void CPaginate::PlaceAgain(ECConductor* conductor, MCTime start, MCTime end, MeasuresBefore* before) {
  ACDirty dirty(2);
  dirty.RememberBefore(before);
  dirty.AddDirtyType(9);
  dirty.AddDirtyType(10);
  dirty.SetTimeRange(start, end, 0);
  dirty.Apply(conductor);
  PositionMeasures(conductor, start, end, 1);
}

void CPaginate::LayOutPagesAgain(ECConductor* conductor, int first, int hand) {
  MCPage* page = m_pLayout ? m_pLayout->GetPage(first, 0) : nullptr;
  if (!conductor || !page || !page->GetTime() || *page->GetTime() == MCTime::TimeNull()) return;
  MCTime t = *page->GetTime();
  // The pages from there on start again from their justification, not from
  // the room the spacing took.
  const int pages = m_pLayout->GetNumberOfVirtualPages();
  GiveBackStaffRoom(first);
  for (int p = first; p < pages; ++p) m_pLayout->GetPage(p, 0)->AlignSystems(p, p == pages - 1);
  SetupStartAndRange(t, 1, 0);
  if (!m_posStart) return;
  m_nRelaying = 1;
  m_nHanding = hand;
  m_pLayout->ResetPages(m_nPage, 0, 1);
  // The first page too takes its full number of systems again.
  if (TakeFullPage()) m_ptCurrent = GetCurrentSystemVirtualPosition();
  RemoveMirrors(1);
  RemoveGroups();
  AddMeterMirrors();
  for (POSITION pos = m_posStart; pos; GetNextPosition(pos)) RemovePostlogFromMeasure(pos);
  Paginate();
  // A page that took fewer systems gives up the slots it left.
  for (int p = first; p < m_pLayout->GetNumberOfVirtualPages(); ++p) m_pLayout->GetPage(p, 0)->RemoveUnusedSystems();
  PaginateLyricBlocks();
  UpdateMeasureNumbers();
  MCTime end = MCTime::TimeMax();
  PlaceAgain(conductor, t, end);
  for (int n = 0; n <= m_pConductorStaff->GetMaxStaffNumber(); ++n) PositionStaffItems(conductor, n, t);
  ClearAndSpace(conductor, t, end);
  m_nHanding = 0;
  m_nRelaying = 0;
  if (m_pDirty) {
    m_pDirty->SetRedrawAll(1);
    m_pDirty->InvalidateView(m_pView, m_pViewDC);
  }
}

int CPaginate::RelayEdit(ECConductor* conductor) {
  if (m_needAbove.empty() || m_roomTable.empty() || !m_pLayout) return 0;
  // The room above the edited lines and the line after them is all the
  // edit changed in the table; the pages before the line before them take
  // the same lines as before (they read the room above their own lines and
  // the next page's first). The relay starts on that line's page and goes
  // at least past the page of the line after them.
  const MCTime firstChanged = m_needAbove.front().first, lastChanged = m_needAbove.back().first;
  int first = -1, through = -1, before = 0;
  const int pages = m_pLayout->GetNumberOfVirtualPages();
  for (int p = 0; p < pages && through < 0; ++p) {
    MCPage* page = m_pLayout->GetPage(p, 0);
    if (!page) return 0;
    auto& systems = page->GetSystems();
    for (int k = 0; k < (int)systems.GetSize(); ++k) {
      MCSystem& system = systems[k];
      if (system.GetSystemType() == 1 || system.IsUnused() || !system.GetTime()) continue;
      if (*system.GetTime() == firstChanged) first = before;
      if (*system.GetTime() == lastChanged) through = p;
      before = p;
    }
  }
  MCPage* start = first >= 0 ? m_pLayout->GetPage(first, 0) : nullptr;
  if (!start || through < first || !start->GetTime() || *start->GetTime() == MCTime::TimeNull()) return 0;
  // The table is of the lines as the pages at their own counts hold them,
  // which may break elsewhere: it serves as it stands only when the edit
  // left the room above its lines, and what their staves grew, as it was
  // when they were last measured.
  int same = 1;
  for (const auto& need : m_needAbove) {
    const std::pair<long long, long long> room{need.second, StaffGrowth(need.first)};
    auto it = std::lower_bound(m_editNeeds.begin(), m_editNeeds.end(), need.first,
                               [](const auto& n, const MCTime& t) { return n.first < t; });
    if (it != m_editNeeds.end() && it->first == need.first) {
      same = same && it->second == room;
      it->second = room;
    } else {
      same = 0;
      m_editNeeds.insert(it, {need.first, room});
    }
  }
  // The pages up to the end of the page short of room hold other lines in
  // the layout the table was measured in.
  if (!same || *start->GetTime() < m_shortEnd || *start->GetTime() < m_roomFrom) return 0;
  const int overflow = m_nOverflowPage;
  m_needAbove = m_roomTable;
  // A page's first system needs less room by what its staves grew in that
  // layout, as when the pages were handed on from it.
  std::vector<StaffShift> shifts = m_roomShifts;
  std::swap(shifts, m_staffShifts);
  if (!RelayPages(conductor, first, through + 1 < pages ? through + 1 : -1)) {
    m_nOverflowPage = overflow;
    m_staffShifts = std::move(shifts);
    return 0;
  }
  m_needAbove.clear();
  m_nOverflowPage = -1;
  return 1;
}

int CPaginate::RelayPages(ECConductor* conductor, int first, int stop) {
  MCPage* page = m_pLayout->GetPage(first, 0);
  if (!conductor || !page || !page->GetTime() || *page->GetTime() == MCTime::TimeNull()) return 0;
  MCTime t = *page->GetTime();
  const int pages = m_pLayout->GetNumberOfVirtualPages();
  MCPage* stopPage = stop >= 0 ? m_pLayout->GetPage(stop, 0) : nullptr;
  if (stop >= 0 && (!stopPage || !stopPage->GetTime() || *stopPage->GetTime() == MCTime::TimeNull())) return 0;
  const MCTime end = stop >= 0 ? *stopPage->GetTime() : MCTime::TimeMax();
  const int last = stop >= 0 ? stop : pages;
  // Filling the last line before the stop spaces the measures after it
  // (the next line's, and the first after that): they keep their rulers.
  std::vector<std::pair<DCsvConductorMeasure*, MCRulerRuler>> rulers;
  if (stop >= 0) {
    MCPage* after = m_pLayout->GetPage(stop + 1, 0);
    const MCTime pageEnd =
        after && after->GetTime() && *after->GetTime() != MCTime::TimeNull() ? *after->GetTime() : MCTime::TimeMax();
    for (POSITION pos = m_pChildren->GetHeadPosition(); pos;) {
      ECBase* column = m_pChildren->GetNext(pos);
      if (column->GetEventId() != 16 || !column->GetTime() || *column->GetTime() < end) continue;
      if (DCsvConductorMeasure* data = DataOf(column)) rulers.push_back({data, *data->GetRuler()});
      if (!(*column->GetTime() < pageEnd)) break;
    }
  }
  GiveBackStaffRoom(first, stop);
  for (int p = first; p < last; ++p) m_pLayout->GetPage(p, 0)->AlignSystems(p, p == pages - 1);
  SetupStartAndRange(t, 1, 0);
  if (!m_posStart) return 0;
  m_nRelaying = 1;
  m_nHanding = 1;
  m_relayEnd = end;
  m_nRelayStop = stop;
  m_nRelayMet = -1;
  if (stop < 0) {
    m_pLayout->ResetPages(m_nPage, 0, 1);
  } else {
    for (int p = m_nPage; p < stop; ++p) {
      MCPage* at = m_pLayout->GetPage(p, 0);
      if (p == m_nPage)
        for (int s = 1; s < at->GetSystemsPerPage(1); ++s) at->GetSystem(s, 0)->SetUnused(1);
      else
        at->SetUnused(1, 1, 1);
    }
  }
  if (TakeFullPage()) m_ptCurrent = GetCurrentSystemVirtualPosition();
  RemoveMirrors(1);
  RemoveGroups();
  AddMeterMirrors();
  for (POSITION pos = m_posStart; pos && *m_pChildren->GetAt(pos)->GetTime() < end; GetNextPosition(pos))
    RemovePostlogFromMeasure(pos);
  Paginate();
  const int met = stop < 0 || m_nRelayMet == 1;
  m_nRelayStop = -1;
  m_nRelayMet = -1;
  m_relayEnd = MCTime::TimeMax();
  if (!met) {
    m_nHanding = 0;
    m_nRelaying = 0;
    return 0;
  }
  for (auto& [data, ruler] : rulers) *data->GetRuler() = ruler;
  // The marks are cleared up to the last line laid out: a span holds the
  // line that starts at its end.
  MCTime lastLine = t;
  for (POSITION pos = m_pChildren->GetHeadPosition(); pos;) {
    ECBase* column = m_pChildren->GetNext(pos);
    if (column->GetEventId() != 16 || !column->GetTime() || *column->GetTime() < t) continue;
    if (!(*column->GetTime() < end)) break;
    lastLine = *column->GetTime();
  }
  for (int p = first; p < std::min(last, m_pLayout->GetNumberOfVirtualPages()); ++p)
    m_pLayout->GetPage(p, 0)->RemoveUnusedSystems();
  PaginateLyricBlocks();
  UpdateMeasureNumbers();
  PlaceAgain(conductor, t, end);
  for (int n = 0; n <= m_pConductorStaff->GetMaxStaffNumber(); ++n) PositionStaffItems(conductor, n, t, end);
  ClearAndSpace(conductor, t, stop >= 0 ? lastLine : end);
  m_nHanding = 0;
  m_nRelaying = 0;
  if (m_pDirty) {
    m_pDirty->SetRedrawAll(1);
    m_pDirty->InvalidateView(m_pView, m_pViewDC);
  }
  return 1;
}

int CPaginate::TakeFullPage() {
  MCPage* page = CurrentPage();
  if (!page || page->GetSystemsPerPage(1) >= page->GetSystemsPerPage(0)) return 0;
  const int pending = m_pLayout->IsUpdatePages();
  m_pLayout->UpdatePages(m_pConductorStaff, m_nPage, 1, nullptr, 1);
  m_pLayout->SetUpdatePages(pending);
  return 1;
}

int CPaginate::PageTakesNextSystem(MCPage* page) {
  // A system that starts elsewhere than before (its page is wider or
  // narrower) needs about what the system that held its start needed.
  auto need = [this](const MCTime& t) -> long long {
    auto it = std::upper_bound(m_needAbove.begin(), m_needAbove.end(), t,
                               [](const MCTime& time, const auto& n) { return time < n.first; });
    return it == m_needAbove.begin() ? 0 : std::prev(it)->second;
  };
  POSITION next = m_posStart;
  while (next && m_pChildren->GetAt(next)->GetEventId() != 16) m_pChildren->GetNext(next);
  const CSize size = m_pLayout->GetPageSize();
  const CRect margins = m_pLayout->GetMarginOffsets(m_nPage);
  const long long bottom = (long long)size.cy + margins.bottom - margins.top;
  long long used = 0;
  for (int s = 0; s <= m_nSystem; ++s) {
    MCSystem* system = page->GetSystem(s, 0);
    if (!system) return 1;
    used -= system->GetSystemSize().cy;
    if (s == 0) used += StaffGrowth(*system->GetTime());
    if (s == m_nSystem && next)
      used += need(*m_pChildren->GetAt(next)->GetTime());
    else if (s > 0 && s < m_nSystem)
      used += need(*system->GetTime());
  }
  // The need counts one staff space between the systems: half of it may
  // go where a system came out a little taller than measured.
  const long long slack = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2;
  return page->GetSystem(0, 0)->GetPosition().y - used + slack >= bottom;
}

std::vector<std::pair<MCTime, MCTime>> CPaginate::SpaceStaves(std::vector<MCSystemInk>& inks) {
  std::vector<std::pair<MCTime, MCTime>> spans;
  m_staffShifts.clear();
  if (m_pStaffRoomLayout != m_pLayout) {
    m_staffRoom.clear();
    m_pStaffRoomLayout = m_pLayout;
  }
  if (inks.empty() || !m_pChildren || !m_pConductorStaff) return spans;
  // Half a staff space between what two staves draw: stems, beams and
  // ledger lines that touch or nearly touch are set apart, while staves
  // whose notes merely reach towards each other keep their distance.
  const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  const long long pad = space / 2;
  std::vector<ECBase*> columns;
  for (POSITION pos = m_pChildren->GetHeadPosition(); pos;) {
    ECBase* column = m_pChildren->GetNext(pos);
    if (column->GetEventId() == 16 && column->GetTime()) columns.push_back(column);
  }
  // The reaches of each staff of a system, filled again for each system:
  // their room serves every system.
  std::vector<std::vector<MCSkyline::Reach>> above, below;
  std::vector<size_t> counts;
  for (int p = 0; p < m_pLayout->GetNumberOfVirtualPages(); ++p) {
    MCPage* page = m_pLayout->GetPage(p, 0);
    if (!page) continue;
    auto& systems = page->GetSystems();
    const int n = (int)systems.GetSize();
    if (n == 0) continue;
    // A system grows no taller than the page's room below its first system:
    // one that fills the page was set tight to fit it.
    const CSize size = m_pLayout->GetPageSize();
    const CRect margins = m_pLayout->GetMarginOffsets(p);
    const long long room = (long long)systems[0].GetPosition().y - ((long long)size.cy + margins.bottom - margins.top);
    for (int s = 0; s < n; ++s) {
      MCSystem& system = systems[s];
      if (system.GetSystemType() == 1 || system.IsUnused()) continue;
      const MCTime& start = *system.GetTime();
      auto it = std::lower_bound(inks.begin(), inks.end(), start,
                                 [](const MCSystemInk& ink, const MCTime& time) { return ink.start < time; });
      if (it == inks.end() || !(it->start == start)) continue;
      std::vector<MCSkyline::Box>& boxes = it->boxes;
      // The reaches of each staff, both ways, counted and then written in
      // place: a pair of staves reads its two without a pass of its own.
      counts.clear();
      for (const MCSkyline::Box& box : boxes) {
        if (box.staff <= 0) continue;
        if ((size_t)box.staff >= counts.size()) counts.resize((size_t)box.staff + 1, 0);
        ++counts[(size_t)box.staff];
      }
      const size_t staves = counts.empty() ? 0 : counts.size() - 1;
      if (above.size() < counts.size()) {
        above.resize(counts.size());
        below.resize(counts.size());
      }
      for (size_t t = 0; t < counts.size(); ++t) {
        above[t].resize(counts[t]);
        below[t].resize(counts[t]);
        counts[t] = 0;
      }
      for (const MCSkyline::Box& box : boxes) {
        if (box.staff <= 0) continue;
        const size_t t = (size_t)box.staff, k = counts[t]++;
        above[t][k] = {box.left, box.right, box.bottom};
        below[t][k] = {box.left, box.right, box.top};
      }
      long long grew = 0;
      std::vector<int> shift(std::max(0, system.GetNumberOfTracks()), 0);
      for (int upper = system.GetFirstVisibleTrack(); upper >= 0;) {
        const int lower = system.GetNextVisibleTrack(upper);
        if (lower < 0 || lower <= upper) break;
        const long long clear = (size_t)lower + 1 > staves
                                    ? LLONG_MAX
                                    : MCSkyline::LeastGap(above[(size_t)upper + 1], below[(size_t)lower + 1]);
        upper = lower;
        if (clear == LLONG_MAX || clear >= pad) continue;
        // Whole staff spaces of ledger room, as the layout keeps it.
        const long long spare = room + system.GetSystemSize().cy;
        const int more = (int)std::min(
            {(pad - clear + space - 1) / space, (long long)(63 - system.GetLedgersAboveStaff(lower)), spare / space});
        if (more <= 0) continue;
        const int drop = more * space;
        // The staves below keep their distance from this one.
        if (lower + 1 < system.GetNumberOfTracks())
          system.SetStaffOffset(lower + 1, (UINT)(system.GetStaffOffset(lower + 1) + drop));
        system.SetLedgersAboveStaff(lower, (BYTE)(system.GetLedgersAboveStaff(lower) + more));
        m_staffRoom.push_back({p, s, lower, more});
        system.SetSystemSize(CSize(system.GetSystemSize().cx, system.GetSystemSize().cy - drop));
        for (MCSkyline::Box& box : boxes)
          if (box.staff > lower) {
            box.bottom -= drop;
            box.top -= drop;
          }
        for (size_t t = (size_t)lower + 1; t <= staves; ++t) {
          for (MCSkyline::Reach& r : above[t]) r.y -= drop;
          for (MCSkyline::Reach& r : below[t]) r.y -= drop;
        }
        for (size_t t = (size_t)lower; t < shift.size(); ++t) shift[t] -= drop;
        grew += drop;
      }
      if (!grew) continue;
      // The system's measures take the ledger room.
      const MCTime end = SystemEnd(p, s);
      List measures(10);
      for (auto c = std::lower_bound(columns.begin(), columns.end(), start,
                                     [](ECBase*column, const MCTime&t) { return *column->GetTime() < t; });
           c != columns.end() && *(*c)->GetTime() < end; ++c)
        measures.AddTail(*c);
      system.UpdateMeasures(measures);
      m_staffShifts.push_back({start, end, std::move(shift)});
      AddSpan(spans, start, end);
    }
  }
  return spans;
}

void CPaginate::GiveBackStaffRoom(int first, int last) {
  if (m_pStaffRoomLayout != m_pLayout) m_staffRoom.clear();
  const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  auto keep = m_staffRoom.begin();
  for (const StaffRoom& room : m_staffRoom) {
    if (room.page < first || (last >= 0 && room.page >= last)) {
      *keep++ = room;
      continue;
    }
    MCPage* page = m_pLayout->GetPage(room.page, 0);
    MCSystem* system = page && room.system < page->GetSystems().GetSize() ? &page->GetSystems()[room.system] : nullptr;
    if (!system || system->GetLedgersAboveStaff(room.track) < room.spaces) continue;
    const int drop = room.spaces * space;
    if (room.track + 1 < system->GetNumberOfTracks())
      system->SetStaffOffset(room.track + 1, (UINT)std::max(0, system->GetStaffOffset(room.track + 1) - drop));
    system->SetLedgersAboveStaff(room.track, (BYTE)(system->GetLedgersAboveStaff(room.track) - room.spaces));
    system->SetSystemSize(CSize(system->GetSystemSize().cx, std::min(0, system->GetSystemSize().cy + drop)));
  }
  m_staffRoom.erase(keep, m_staffRoom.end());
}

long long CPaginate::StaffGrowth(const MCTime& t) const {
  // The last staff moved by all the system grew.
  auto it = std::lower_bound(m_staffShifts.begin(), m_staffShifts.end(), t,
                             [](const StaffShift& g, const MCTime& time) { return g.start < time; });
  return it != m_staffShifts.end() && it->start == t && !it->dy.empty() ? -(long long)it->dy.back() : 0;
}

MCTime CPaginate::SystemEnd(int page, int system) const {
  for (int p = page; p < m_pLayout->GetNumberOfVirtualPages(); ++p) {
    MCPage* at = m_pLayout->GetPage(p, 0);
    if (!at) continue;
    auto& systems = at->GetSystems();
    for (int k = p == page ? system + 1 : 0; k < (int)systems.GetSize(); ++k)
      if (!systems[k].IsUnused() && systems[k].GetSystemType() != 1) return *systems[k].GetTime();
  }
  return MCTime::TimeMax();
}

void CPaginate::AddSpan(std::vector<std::pair<MCTime, MCTime>>& spans, const MCTime& start, const MCTime& end) {
  // Systems are taken in time order: one right after the last span extends it.
  if (!spans.empty() && spans.back().second == start)
    spans.back().second = end;
  else
    spans.push_back({start, end});
}

void CPaginate::JoinSpans(std::vector<std::pair<MCTime, MCTime>>& spans,
                          const std::vector<std::pair<MCTime, MCTime>>& more) {
  if (more.empty()) return;
  spans.insert(spans.end(), more.begin(), more.end());
  std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) -> bool { return a.first < b.first; });
  size_t out = 0;
  for (size_t k = 1; k < spans.size(); ++k)
    if (!(spans[out].second < spans[k].first))
      spans[out].second = spans[out].second < spans[k].second ? spans[k].second : spans[out].second;
    else
      spans[++out] = spans[k];
  spans.resize(out + 1);
}

namespace {

// The least room between what one system draws and what the next draws
// where they share some x, each taken from where it stood (x, y); LLONG_MAX
// when they share none.
long long LeastGap(const MCSystemInk& upper, long long ux, long long uy, const MCSystemInk& lower, long long lx,
                   long long ly) {
  std::vector<MCSkyline::Reach> above(upper.boxes.size()), below(lower.boxes.size());
  for (size_t k = 0; k < above.size(); ++k) {
    const MCSkyline::Box& box = upper.boxes[k];
    above[k] = {box.left - ux, box.right - ux, box.bottom - uy};
  }
  for (size_t k = 0; k < below.size(); ++k) {
    const MCSkyline::Box& box = lower.boxes[k];
    below[k] = {box.left - lx, box.right - lx, box.top - ly};
  }
  return MCSkyline::LeastGap(above, below);
}

}  // namespace

std::vector<std::pair<MCTime, MCTime>> CPaginate::SpaceSystems(const std::vector<MCSystemInk>& inks,
                                                               std::vector<std::pair<MCTime, int>>* moves) {
  std::vector<std::pair<MCTime, MCTime>> spans;
  if (inks.size() < 2 || !m_pChildren) return spans;
  // One staff space between what the systems draw.
  const long long pad = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  auto inkAt = [&](const MCTime& t) -> const MCSystemInk* {
    auto it = std::lower_bound(inks.begin(), inks.end(), t,
                               [](const MCSystemInk& ink, const MCTime& time) { return ink.start < time; });
    return it != inks.end() && it->start == t ? &*it : nullptr;
  };
  std::vector<std::pair<MCTime, DCsvConductorMeasure*>> columns;
  for (POSITION pos = m_pChildren->GetHeadPosition(); pos;) {
    ECBase* column = m_pChildren->GetNext(pos);
    if (column->GetEventId() != 16 || !column->GetTime()) continue;
    if (DCsvConductorMeasure* data = DataOf(column)) columns.push_back({*column->GetTime(), data});
  }
  auto columnAt = [&](const MCTime& t) -> DCsvConductorMeasure* {
    auto it = std::lower_bound(columns.begin(), columns.end(), t,
                               [](const auto& c, const MCTime& time) { return c.first < time; });
    return it != columns.end() && it->first == t ? it->second : nullptr;
  };
  // Where each system stood when its ink was taken, and its height.
  struct Origin {
    long long x = 0, y = 0, height = 0;
    bool known = false;
  };
  std::vector<Origin> origins(inks.size());
  // The least gap between each system and the next on its page, as they
  // stand; LLONG_MIN where not measured.
  std::vector<long long> pageGaps(inks.size(), LLONG_MIN);
  for (int p = 0; p < m_pLayout->GetNumberOfVirtualPages(); ++p) {
    MCPage* page = m_pLayout->GetPage(p, 0);
    for (int s = 0; page && s < page->GetSystemsPerPage(1); ++s) {
      MCSystem& system = page->GetSystems()[s];
      if (system.GetSystemType() == 1 || system.IsUnused()) continue;
      const MCSystemInk* ink = inkAt(*system.GetTime());
      DCsvConductorMeasure* data = ink ? columnAt(ink->start) : nullptr;
      if (data)
        origins[ink - inks.data()] = {data->GetX(m_byLayoutIndex, 0, 0, 0), data->GetY(m_byLayoutIndex, 0, 0, 0),
                                      -(long long)system.GetSystemSize().cy, true};
    }
  }
  for (int p = 0; p < m_pLayout->GetNumberOfPages(); ++p) {
    MCPage* page = m_pLayout->GetPage(p, 0);
    if (!page) continue;
    auto& systems = page->GetSystems();
    const int n = (int)systems.GetSize();
    // The room each gap lacks (need) or has to spare (slack).
    std::vector<long long> need(n, 0), slack(n, 0);
    long long needed = 0, spare = 0;
    for (int i = 0; i + 1 < n; ++i) {
      if (systems[i].GetSystemType() == 1 || systems[i + 1].GetSystemType() == 1) continue;
      const MCSystemInk* above = inkAt(*systems[i].GetTime());
      const MCSystemInk* below = inkAt(*systems[i + 1].GetTime());
      if (!above || !below || systems[i + 1].IsUnused()) continue;
      const long long clear = LeastGap(*above, 0, 0, *below, 0, 0);
      if (below == above + 1) pageGaps[above - inks.data()] = clear;
      if (clear == LLONG_MAX) continue;
      if (clear < pad)
        needed += need[i + 1] = pad - clear;
      else
        spare += slack[i + 1] = clear - pad;
    }
    if (needed == 0) continue;
    // Room below the last system first, then the gaps to spare, in
    // proportion; what still lacks is shared out as far as the page allows.
    const CSize size = m_pLayout->GetPageSize();
    const CRect margins = m_pLayout->GetMarginOffsets(p);
    const long long bottom = (long long)size.cy + margins.bottom - margins.top;
    int last = n - 1;
    while (last > 0 && systems[last].IsUnused()) --last;
    const long long room =
        std::max(0LL, (long long)systems[last].GetPosition().y + systems[last].GetSystemSize().cy - bottom);
    // Short of room by more than half a space, what one system draws would
    // come to meet the next: the page hands systems on.
    if (needed > room + spare + pad / 2 && m_nOverflowPage < 0 && !m_nHanding) m_nOverflowPage = p;
    const long long fromSpare = std::min(spare, std::max(0LL, needed - room));
    const long long given = std::min(needed, room + spare);
    long long shift = 0;
    const CPoint base =
        page->GetBackgroundPosition() + CPoint(MCLayoutMgr::GetPageOffset()) + CPoint(margins.left, margins.top);
    for (int i = 1; i < n; ++i) {
      shift += need[i] * given / needed - (spare ? slack[i] * fromSpare / spare : 0);
      if (shift == 0) continue;
      MCSystem& system = systems[i];
      system.SetPosition(CPoint(system.GetPosition().x, (int)(system.GetPosition().y - shift)));
      CPoint at = system.GetPosition() + base;
      RoundPoint(at);
      const MCTime& start = *system.GetTime();
      const MCTime end = SystemEnd(p, i);
      for (auto it = std::lower_bound(columns.begin(), columns.end(), start,
                                      [](const auto&c, const MCTime&t) { return c.first < t; });
           it != columns.end() && it->first < end; ++it) {
        if (moves) moves->push_back({it->first, at.y - it->second->GetY(m_byLayoutIndex, 0, 0, 0)});
        it->second->SetY(at.y, 0, 0);
      }
      AddSpan(spans, start, end);
    }
  }
  if ((m_nOverflowPage < 0 && !m_nWantNeeds) || m_nHanding) return spans;
  // The room each system needs above it, were it set right below the
  // height of the one before (at a page break too: it may come to stand
  // below it).
  m_needAbove.clear();
  m_needFrom = m_inksFrom;
  m_needTo = m_inksTo;
  for (size_t k = 0; k + 1 < inks.size(); ++k) {
    const Origin &a = origins[k], &b = origins[k + 1];
    if (!a.known || !b.known) continue;
    // Two systems that stood one above the other at the same x: their gap
    // as they stood, moved by their places.
    long long clear = pageGaps[k];
    if (clear == LLONG_MIN || a.x != b.x)
      clear = LeastGap(inks[k], a.x, a.y - a.height, inks[k + 1], b.x, b.y);
    else if (clear != LLONG_MAX)
      clear += b.y - (a.y - a.height);
    if (clear != LLONG_MAX) m_needAbove.push_back({inks[k + 1].start, pad - clear + StaffGrowth(inks[k + 1].start)});
  }
  return spans;
}

namespace {

// The kinds a measure holds whose places are kept from their measure's (or
// their chord's, beam's, note's): they move with it.
bool FollowsMeasure(int id) {
  switch (id) {
    case 1:   // accidental
    case 5:   // barline
    case 7:   // beam
    case 12:  // chord
    case 29:  // key
    case 30:  // lyric (one piece)
    case 35:  // mirror
    case 37:  // note
    case 51:  // rest
      return true;
    default: return false;
  }
}

}  // namespace

std::vector<int> CPaginate::FollowColumns(ECConductor* conductor, const std::vector<std::pair<MCTime, MCTime>>& spans,
                                          const std::vector<std::pair<MCTime, int>>& moves,
                                          const std::vector<StaffShift>& shifts) {
  std::vector<int> follow(spans.size(), 1);
  if (!conductor || !m_pConductorStaff) return std::vector<int>(spans.size(), 0);
  // The span that holds a time; -1 for none.
  auto spanOf = [&](const MCTime& t) -> int {
    auto it = std::upper_bound(spans.begin(), spans.end(), t,
                               [](const MCTime& time, const auto& span) { return time < span.first; });
    if (it == spans.begin() || !(t < std::prev(it)->second)) return -1;
    return (int)(it - spans.begin()) - 1;
  };
  // What stands outside the measures (ties, texts, the points of envelopes)
  // is placed from them: a span it reaches is placed again.
  std::function<void(ECBase*)> reaches = [&](ECBase* e) {
    if (KindCast<DCsvBase>(e->GetData(2, 0)))
      for (size_t k = 0; k < spans.size(); ++k) {
        if (!follow[k]) continue;
        const BYTE t = ACsvBase::TestTime(e, 1, spans[k].first, spans[k].second, 0, conductor);
        if (t != ACsvBase::kBefore && t != ACsvBase::kAfter) follow[k] = 0;
      }
    List* children = e->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) reaches(children->GetNext(pos));
  };
  // The spans' columns with their moves.
  std::vector<std::pair<MCTime, int>> columns;
  auto moveOf = [&](const MCTime& t) {
    auto it = std::upper_bound(columns.begin(), columns.end(), t,
                               [](const MCTime& time, const auto& c) { return time < c.first; });
    return it == columns.begin() ? 0 : std::prev(it)->second;
  };
  // The system that grew holding a time; null for none.
  auto grownAt = [&](const MCTime& t) -> const StaffShift* {
    auto it = std::upper_bound(shifts.begin(), shifts.end(), t,
                               [](const MCTime& time, const StaffShift& s) { return time < s.start; });
    return it != shifts.begin() && t < std::prev(it)->end ? &*std::prev(it) : nullptr;
  };
  // How far a staff's measure moved within a system that grew.
  auto shiftOf = [&](const MCTime& t, int track) {
    const StaffShift* grown = grownAt(t);
    return grown && track >= 0 && track < (int)grown->dy.size() ? grown->dy[track] : 0;
  };
  std::vector<std::pair<ECBase*, int>> grownColumns;  // with their spans
  // Each element of a moved measure with the move it takes and its span:
  // one reached from measures of different moves, or linked to what does
  // not move with it, has its span placed again.
  struct Held {
    int dy, span;
  };
  PointerTable<ECBase, Held> held;
  struct Moved {
    DCsvBase* data;
    int span, dy;
  };
  std::vector<Moved> measures;  // the staves' measures
  std::vector<ECBase*> stack;
  const int count = m_pConductorStaff->GetMaxStaffNumber();
  for (int n = 0; n <= count; ++n) {
    ECBase* staff = m_pConductorStaff->GetStaff(n, 0);
    List* children = staff ? staff->GetChildren() : nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* measure = children->GetNext(pos);
      const int id = measure->GetEventId();
      if (id != 16 && id != 32) {
        reaches(measure);
        continue;
      }
      const MCTime* time = measure->GetTime();
      const int k = time ? spanOf(*time) : -1;
      if (k < 0) continue;
      int dy = 0;
      if (n == 0) {
        auto it = std::lower_bound(moves.begin(), moves.end(), *time,
                                   [](const auto& m, const MCTime& t) { return m.first < t; });
        if (it != moves.end() && it->first == *time) dy = it->second;
        columns.push_back({*time, dy});
        if (grownAt(*time)) grownColumns.push_back({measure, k});
      } else {
        dy = moveOf(*time) + shiftOf(*time, n - 1);
      }
      if (dy == 0 || !follow[k]) continue;
      DCsvBase* data = KindCast<DCsvBase>(measure->GetData(2, 0));
      if (!data || data->PositionDirty()) {
        follow[k] = 0;
        continue;
      }
      if (n > 0) measures.push_back({data, k, dy});
      auto [entry, added] = held.Insert(measure, {dy, k});
      if (!added) entry->value = {dy, k};
      stack.assign(1, measure);
      while (!stack.empty() && follow[k]) {
        ECBase* e = stack.back();
        stack.pop_back();
        List* below = e->GetChildren();
        for (POSITION p = below ? below->GetHeadPosition() : nullptr; p && follow[k];) {
          ECBase* child = below->GetNext(p);
          auto [at, added] = held.Insert(child, {dy, k});
          if (!added) {
            if (at->value.dy != dy || at->value.span != k) follow[k] = follow[at->value.span] = 0;
            continue;
          }
          DCsvBase* d = KindCast<DCsvBase>(child->GetData(2, 0));
          const int kind = child->GetEventId();
          if (!FollowsMeasure(kind)) follow[k] = 0;
          if (auto* lyric = kind == 30 ? KindCast<DCsvSplit>(d) : nullptr) {
            if (lyric->GetSplitSize() > 1) follow[k] = 0;
            if (follow[k]) follow[k] = 2;
          }
          stack.push_back(child);
        }
      }
    }
  }
  // What is held hangs only from what is held in its span: nothing reaches in.
  held.ForEach([&](ECBase* e, const Held& h) {
    const int id = e->GetEventId();
    if (id == 16 || id == 32 || !follow[h.span]) return;
    CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
    for (POSITION pos = parents.GetHeadPosition(); pos;) {
      auto* at = held.Find(parents.GetNext(pos));
      if (!at || at->value.span != h.span) {
        follow[h.span] = 0;
        break;
      }
    }
  });
  // The columns took their moves; the staves' measures follow, and what
  // they hold is kept from them.
  for (const Moved& m : measures) {
    if (!follow[m.span]) continue;
    const CPoint p = m.data->GetPosition(m_byLayoutIndex, 0, 0, 0);
    m.data->SetPosition(p.x, p.y + m.dy, 0, 0);
  }
  // The bar lines of a system that grew reach its new height.
  for (const auto& [column, k] : grownColumns) {
    if (!follow[k]) continue;
    List* children = column->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* child = children->GetNext(pos);
      DCsvBase* data = child->GetEventId() == 5 ? KindCast<DCsvBase>(child->GetData(2, 0)) : nullptr;
      if (data) data->Position(nullptr, nullptr, nullptr, nullptr, m_byLayoutIndex);
    }
  }
  return follow;
}

void CPaginate::PositionMeasures(ECConductor* conductor, MCTime start, MCTime end, int frames) {
  ACPosition ranged;
  ranged.SetView(m_pView);
  ranged.SetDC(m_pDC);
  ranged.SetLayoutID(m_byLayoutIndex);
  ranged.SetStaffParent(conductor);
  ranged.SetTimeRange(start, end, 0);
  ACCalculateFrame frame;
  frame.SetDC(m_pDC);
  frame.SetLayoutID(m_byLayoutIndex);
  ACColumnPasses columns;
  if (frames) columns.m_pFramesFirst = &frame;
  columns.m_pPosition = &ranged;
  columns.m_bDoLastEach = 1;
  columns.RunColumns(conductor, &start, &end);
}

// After the reflow of a full pass: everything is marked for positioning,
// the window is invalidated, and every measure of every staff gets its frame
// and its position (its contents follow it).
void CPaginate::PredrawPositions(ECConductor* conductor, int rt) {
  const BYTE range = m_pNotateInfo ? m_pNotateInfo->GetPaginateRange() : 0;
  if (!conductor || !m_pConductorStaff) return;
  ACPosition position;
  position.SetView(m_pView);
  position.SetDC(m_pDC);
  position.SetLayoutID(m_byLayoutIndex);
  position.SetStaffParent(conductor);
  if (range == 4) {
    if (!m_pDirty) return;
    position.Apply(&m_pDirty->GetUpdateList(), 1);
    position.DoLast();
    m_pDirty->InvalidateView(m_pView, m_pViewDC);
    return;
  }
  // The measures of every staff within a span: frames (frames 1) and
  // positions, so that their contents follow the measures that moved.
  auto positionMeasures = [&](MCTime start, MCTime end, int frames) {
    PositionMeasures(conductor, start, end, frames);
  };
  auto positionQueued = [&]() {
    if (!m_pDirty) return;
    position.Apply(&m_pDirty->GetUpdateList(), 1);
    position.DoLast();
  };
  if (range == 3 || range == 7 || range == 14 || range == 15) {
    if (range == 15 && rt == 1 && m_pDirty) {
      positionQueued();
      m_pDirty->InvalidateView(m_pView, m_pViewDC);
      return;
    }
    MCTime start = m_pNotateInfo->GetPaginateStart(), end = m_pNotateInfo->GetPaginateEnd();
    if (start == MCTime::TimeNull()) return;
    if (range == 3) end = m_pConductorStaff->GetMaxMeasureEndTime();
    ACDirty dirty(2);
    dirty.AddDirtyType(9);
    dirty.AddDirtyType(10);
    dirty.SetTimeRange(start, end, 0);
    if (range != 7 && range != 14) {
      dirty.Apply(conductor);
      if (m_pDirty) {
        if (range == 3 || (Style() & 0x6000)) m_pDirty->SetRedrawAll(1);
        positionQueued();
        m_pDirty->InvalidateView(m_pView, m_pViewDC);
      }
      positionMeasures(start, end, range == 15 && (Style() & 0x0400));
      return;
    }
    if (!rt) dirty.Apply(conductor);
    positionMeasures(start, end, 0);
    if (m_pDirty) {
      positionQueued();
      if (!rt)
        for (POSITION pos = GetFirstMeasurePosition(); pos; GetNextPosition(pos)) {
          ECBase* m = MeasureAt(pos);
          if (*m->GetTime() < start || end < *m->GetTime()) continue;
          CRect frame;
          if (DCsvConductorMeasure* data = DataOf(m)) data->GetFrame(0, &frame, 0, 0, 0);
          m_pDirty->AddRect(frame.left, frame.top, frame.right, frame.bottom);
        }
      m_pDirty->InvalidateView(m_pView, m_pViewDC);
    }
    // The measures of the edited tracks get their frames again.
    ACCalculateFrame frames;
    frames.SetDC(m_pDC);
    frames.SetLayoutID(m_byLayoutIndex);
    frames.SetDepth(1);
    frames.SetTimeRange(start, end, 0);
    for (CNotateInfo::StaffInfo* e : Listed(m_pNotateInfo->GetTracks()))
      if (ECBase* track = conductor->GetTrack(1, e->track, 0)) frames.Apply(track);
    return;
  }
  if (range == 16) {
    for (CNotateInfo::StaffInfo* e : Listed(m_pNotateInfo->GetTracks())) {
      ECBase* track = conductor->GetTrack(1, e->track, 0);
      if (!track) continue;
      ACCalculateFrame frames;
      frames.SetDC(m_pDC);
      frames.SetLayoutID(m_byLayoutIndex);
      frames.Apply(track);
      List* children = track->GetChildren();
      for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
        ECBase* child = children->GetNext(pos);
        if (child->GetEventId() != 32) continue;
        position.Apply(child);
        position.DoLast();
      }
    }
    return;
  }
  if (range != 0) return;
  ACDirty dirty(2);
  dirty.AddDirtyType(9);
  dirty.AddDirtyType(10);
  if (m_pDirty) {
    CArray<int, int&>& visible = m_pLayout->GetVisibleTracks();
    for (int j = 0; j < visible.GetSize(); ++j) {
      ECBase* staff = m_pConductorStaff->GetStaff(j + 1, 0);
      if (DCsvBase* data = staff ? KindCast<DCsvBase>(staff->GetData(2, 1)) : nullptr) data->SetHidden(visible[j] == 0);
    }
  }
  dirty.Apply(conductor);
  if (m_pDirty) {
    m_pDirty->SetRedrawAll(1);
    m_pDirty->InvalidateView(m_pView, m_pViewDC);
  }
  // Measure column by measure column (a column's elements stay in cache
  // from its frames to its places); then what stands beside the measures.
  ACCalculateFrame frames;
  frames.SetDC(m_pDC);
  frames.SetLayoutID(m_byLayoutIndex);
  ACColumnPasses columns;
  columns.m_pFramesFirst = &frames;
  columns.m_pPosition = &position;
  columns.m_bDoLastEach = 1;
  columns.RunColumns(conductor);
  for (int n = 0; n <= m_pConductorStaff->GetMaxStaffNumber(); ++n)
    PositionStaffItems(conductor, n, MCTime::TimeNull());
}

// What stands on the staff beside its measures (a staff text, a flow mark)
// is placed from a measure, so after them: otherwise it stays unplaced,
// neither drawn nor found by a click.
void CPaginate::PositionStaffItems(ECConductor* conductor, int staffNumber, MCTime start, MCTime end) {
  ACPosition position;
  position.SetView(m_pView);
  position.SetDC(m_pDC);
  position.SetLayoutID(m_byLayoutIndex);
  position.SetStaffParent(conductor);
  ACCalculateFrame frames;
  frames.SetDC(m_pDC);
  frames.SetLayoutID(m_byLayoutIndex);
  ECBase* staff = m_pConductorStaff->GetStaff(staffNumber, 0);
  List* children = staff ? staff->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() == 16 || child->GetEventId() == 32) continue;
    if (child->GetTime() && (*child->GetTime() < start || !(*child->GetTime() < end))) continue;
    frames.Apply(child);
    position.Apply(child);
    position.DoLast();
  }
}

// ---------------------------------------------------------------------------
// Placement.

void CPaginate::SetupStartAndRange(MCTime& t, unsigned char mode, unsigned char) {
  if (!m_pChildren) GetConductorStaffChildren();
  POSITION start = nullptr;
  if (mode == 0) {
    start = GetFirstMeasurePosition();
    m_nPage = m_nSystem = 0;
    if (CurrentSystem()) m_ptCurrent = GetCurrentSystemVirtualPosition();
    t = MCTime::TimeZero();
  } else {
    // Modes 1-3 start at the measure at t (the last one when none): the
    // first measure of its page (1), of its line (2) or itself (3).
    POSITION pos = GetFirstMeasurePosition(), found = nullptr;
    for (POSITION p = pos; p; GetNextPosition(p)) {
      if (*MeasureAt(p)->GetTime() <= t) found = p;
      if (t < *MeasureAt(p)->GetTime()) break;
    }
    if (!found) found = pos;
    if (!found) return;
    ECConductorMeasure* m = MeasureAt(found);
    t = *m->GetTime();
    int page = 0, system = 0;
    MCPage* pg = m_pLayout ? m_pLayout->GetPage(t, &page) : nullptr;
    if (pg) pg->GetSystem(t, &system);
    if (mode == 1 && pg) {
      for (POSITION p = GetFirstMeasurePosition(); p; GetNextPosition(p))
        if (*MeasureAt(p)->GetTime() == *pg->GetTime()) found = p;
      system = 0;
    }
    if (mode == 2 && DataOf(m)) {
      const int y0 = DataOf(m)->GetY(0, 0, 0, 0);
      for (POSITION p = found; GetPrevPosition(p);) {
        DCsvConductorMeasure* d = DataOf(MeasureAt(p));
        if (!d || std::abs(d->GetY(0, 0, 0, 0) - y0) > 9) break;
        found = p;
      }
    }
    m_nPage = (unsigned short)std::max(page, 0);
    m_nSystem = (unsigned short)std::max(system, 0);
    start = found;
    t = *MeasureAt(found)->GetTime();
    if (mode == 3) {
      DCsvConductorMeasure* d = DataOf(m);
      if (!d) return;
      m_ptCurrent = CPoint(d->GetX(0, 0, 0, 0), GetCurrentSystemVirtualPosition().y);
    } else if (CurrentSystem()) {
      m_ptCurrent = GetCurrentSystemVirtualPosition();
    }
  }
  m_posStart = start;
}

CPoint CPaginate::GetCurrentSystemVirtualPosition() {
  MCPage* page = CurrentPage();
  MCSystem* system = CurrentSystem();
  if (!page || !system) return m_ptCurrent;
  const CRect margin = m_pLayout->GetMarginOffsets(m_nPage);
  CPoint pt = system->GetPosition() + page->GetBackgroundPosition() + CPoint(MCLayoutMgr::GetPageOffset()) +
              CPoint(margin.left, margin.top);
  RoundPoint(pt);
  return pt;
}

void CPaginate::InitialPageSetup() {
  const int staves = m_pConductorStaff ? m_pConductorStaff->GetMaxStaffNumber() : 0;
  const int measures = m_pConductorStaff ? m_pConductorStaff->GetMaxMeasureNumber() : 0;
  // The estimate is -1 when the layout has no measures or systems per page:
  // at least one page is set up.
  m_pLayout->SetNumberOfPages(std::max(1, m_pLayout->EstimateNumberOfPages(staves, measures)));
  m_pLayout->SetupDefaultPage(m_pConductorStaff, 1, m_pView);
  m_nPage = m_nSystem = 0;
  MCPage* page = m_pLayout->GetPage(0, 0);
  if (!page) return;
  if (!page->IsInit()) page->AttachLayout(m_pLayout);
  MCTime zero = MCTime::TimeZero();
  page->SetTime(&zero);
  page->SetUnused(0, 0, 1);
  if (MCSystem* system = page->GetSystem(0, 0)) system->SetUnused(0);
  m_ptCurrent = GetCurrentSystemVirtualPosition();
}

int CPaginate::DoInitialPageLayout() {
  InitialPageSetup();
  const int r = Paginate();
  UpdateMeasureNumbers();
  return r;
}

int CPaginate::Paginate() {
  POSITION p = m_posStart;
  while (m_nRelayMet < 0 && GetNextSystem(1)) {
    ++m_nLinesLaidOut;
    SetHeadOfSystem();
    AddMirrorsToSystem();
    SetYPositionForSystem();
    MediateMirrors(m_list);
    MCSystem* system = CurrentSystem();
    const int a = system ? system->IsNumberOfMeasuresOverride() : 0;
    if (CompressOrExpandSystem(p, a, FitLevels()) == 0) RemovePostlogFromMeasure(p);
    UpdateSystemInfo();
    m_posStart = p;
    GroupSystem(nullptr, 0);
    IncrementYPosition();
    UpdateProgressBar();
  }
  m_pLayout->RemoveUnusedPages();
  return 0;
}

int CPaginate::GetNextSystem(int mediate) {
  MCPage* page = CurrentPage();
  MCSystem* system = CurrentSystem();
  if (!page || !system) return 0;
  int n = system->GetNumberOfMeasures();
  m_nSqueeze = 0;
  // A fresh layout fills the line: measures are taken while their widths at
  // the fill level fit it (at least one), then the line is balanced with the
  // next; a system whose count the user set keeps it.
  const int fill = m_nFillLines && mediate == 1 && !system->IsNumberOfMeasuresOverride();
  int room = fill ? (int)((long long)(RightEdge() - m_ptCurrent.x) * (1000 - kFillSlack) / 1000) : 0;
  int taken = 0;
  if (fill) n = 0x7FFF;
  CArray<int, int> flags;
  SystemVisibleFlags(system, flags);
  m_list.RemoveAll();
  int anyOverride = 0;
  for (POSITION pos = m_posStart; pos && n > 0; m_pChildren->GetNext(pos)) {
    ECBase* e = m_pChildren->GetAt(pos);
    if (e->GetEventId() != 16) {
      m_posCurrent = pos;
      continue;
    }
    DCsvConductorMeasure* data = DataOf(e);
    if (!data) {
      m_posCurrent = pos;
      break;
    }
    if (!ColumnShown(data)) {
      m_posCurrent = pos;
      continue;
    }
    if (mediate == 1) {
      data->SetMediateRulers(1);
      data->MediateRulers(flags, 4, 0);
      Space(data, fill ? kFillLevel : 0);
    }
    const int width = data->GetWidth();
    // The line's clef and key are added to its first measure once it is
    // filled: a first measure without them keeps the room they take at the
    // score's start, where the line's slack is less.
    if (fill && m_list.IsEmpty() && Flag(6) && !data->GetRuler()->IsClefInProlog())
      room = std::min(room, RightEdge() - m_ptCurrent.x - StartSigns());
    if (fill && !m_list.IsEmpty() && taken + width > room) {
      // The line is full: it may hand its last measures on so that the
      // next line is not left stretched over a few measures.
      const int give = BalanceLine(pos, flags, room, taken);
      for (int i = 0; i < give; ++i) {
        ECBase* last = m_list.GetTail();
        m_list.RemoveTail();
        m_posCurrent = m_pChildren->Find(last);
        GetPrevPosition(m_posCurrent);
      }
      // Or it takes the next line in, set tighter.
      for (int i = 0; i > give && pos; m_pChildren->GetNext(pos)) {
        ECBase* m = m_pChildren->GetAt(pos);
        DCsvConductorMeasure* next = m->GetEventId() == 16 ? DataOf(m) : nullptr;
        if (m->GetEventId() == 16 && !next) break;
        m_posCurrent = pos;
        if (!next || !ColumnShown(next)) continue;
        m_list.AddTail(m);
        --i;
        ++m_nSqueeze;
      }
      break;
    }
    taken += width;
    m_posCurrent = pos;
    if (system->IsRemoveMeasureWidthOverride()) {
      data->SetWidthOverride(m_byLayoutIndex, 0);
      system->RemoveMeasureWidthOverride(0);
    } else if (data->IsWidthOverride(m_byLayoutIndex)) {
      anyOverride = 1;
    }
    m_list.AddTail(e);
    --n;
  }
  system->SetMeasureWidthOverride(anyOverride);
  // Its measures take the system's ledger room, which may differ from the
  // room of the system they stood in before.
  system->UpdateMeasures(m_list);
  return m_list.IsEmpty() ? 0 : 1;
}

// A full line (m_list, taking `taken` of `room` at the fill level) and the
// next line as it would be filled from `pos`: when the next line would be
// stretched past natural spacing, it joins this line if both fit at the
// join level (the result is then minus its number of measures; the line is
// fitted through every level); else this line hands its last measures on
// (the result is their number) while the next line takes each in beside
// its own and the wider stretch of the two lines shrinks by it. The
// measures after the line are spaced for this with the line's flags; the
// next line spaces them again.
// The room of the clef and key in the prolog of the score's first measure.
int CPaginate::StartSigns() {
  for (POSITION pos = m_pChildren ? m_pChildren->GetHeadPosition() : nullptr; pos;) {
    ECBase* e = m_pChildren->GetNext(pos);
    if (e->GetEventId() != 16) continue;
    DCsvConductorMeasure* data = DataOf(e);
    return data && data->GetRuler()->IsClefInProlog() ? data->GetRuler()->GetPrologX(2) : 0;
  }
  return 0;
}

int CPaginate::BalanceLine(POSITION pos, CArray<int, int>& flags, int room, int taken) {
  int next = 0, natural = 0, tightest = 0, count = 0;
  std::vector<DCsvConductorMeasure*> measures;
  // The measure at `pos` is the one that did not fit: spaced already.
  const POSITION spaced = pos;
  for (; pos; m_pChildren->GetNext(pos)) {
    ECBase* e = m_pChildren->GetAt(pos);
    if (e->GetEventId() != 16) continue;
    DCsvConductorMeasure* data = DataOf(e);
    if (!data) break;
    if (!ColumnShown(data)) continue;
    if (pos != spaced) {
      data->SetMediateRulers(1);
      data->MediateRulers(flags, 4, 0);
      Space(data, kFillLevel);
    }
    const int width = data->GetWidth();
    if (count > 0 && next + width > room) break;
    measures.push_back(data);
    next += width;
    ++count;
  }
  // Only a line of one measure, or the score's last line, is left
  // stretched: only then are its other widths needed.
  if (count == 0 || (count > 1 && pos)) return 0;
  for (DCsvConductorMeasure* data : measures) {
    Space(data, 0);
    natural += data->GetWidth();
    Space(data, kJoinLevel);
    tightest += data->GetWidth();
    Space(data, kFillLevel);
  }
  if (natural >= room) return 0;
  // The widths of the line's measures at the fill level, last first, and
  // the line at the join level.
  std::vector<int> line;
  for (POSITION p = m_list.GetTailPosition(); p;) {
    DCsvConductorMeasure* data = DataOf(m_list.GetPrev(p));
    if (!data) return 0;
    line.push_back(data->GetWidth());
    Space(data, kJoinLevel);
    tightest += data->GetWidth();
    Space(data, kFillLevel);
  }
  // A tenth of the line is kept for its clef and key, not yet in its first
  // measure.
  if (tightest <= room - room / 10) return -count;
  // A line is stretched the more, the less it holds.
  int give = 0;
  while (give + 1 < (int)line.size()) {
    const int w = line[give];
    if (next + w > room || std::min(taken - w, next + w) <= std::min(taken, next)) break;
    taken -= w;
    next += w;
    ++give;
  }
  return give;
}

int CPaginate::GetSystemWidth(List& list) {
  int w = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    DCsvConductorMeasure* data = DataOf(list.GetNext(pos));
    if (!data) return 0;
    if (ColumnShown(data)) w += data->GetWidth();
  }
  return w;
}

void CPaginate::SetSystemToMinWidth(List& list, int level) {
  for (POSITION pos = list.GetHeadPosition(); pos;)
    if (DCsvConductorMeasure* data = DataOf(list.GetNext(pos))) Space(data, level);
}

// Fits the system to the line: widened when it fits at natural spacing, else
// compressed level by level; without an override it loses last measures
// until it fits (a loop: one measure at a time, never a recursion per
// measure). Returns 0 when measures went on to the next system.
int CPaginate::CompressOrExpandSystem(POSITION& next, int override, int levels) {
  const CRect pageRect = m_pLayout->GetPageRect(m_nPage, -1, -1);
  const int right = pageRect.right + m_pLayout->GetMarginOffsets(m_nPage).right;
  int pushed = 0;
  POSITION firstPushed = nullptr;
  for (;;) {
    int width = GetSystemWidth(m_list) + m_ptCurrent.x;
    if (right >= width) {
      ExpandSystem(m_list, right - width);
      break;
    }
    if (override == 1 || m_list.GetCount() == 1) {
      int level = 0;
      for (; level <= 6; ++level) {
        SetSystemToMinWidth(m_list, level);
        width = GetSystemWidth(m_list) + m_ptCurrent.x;
        if (width <= right) break;
      }
      if (level <= 6)
        ExpandSystem(m_list, right - width);
      else
        ForceCompressSystem(m_list, right, width - right);
      break;
    }
    int fitted = 0;
    for (int level = 1; level < levels && !fitted; ++level) {
      SetSystemToMinWidth(m_list, level);
      width = GetSystemWidth(m_list) + m_ptCurrent.x;
      if (width <= right) {
        ExpandSystem(m_list, right - width);
        fitted = 1;
      }
    }
    if (fitted) break;
    // The last measure goes on to the next system; a line that took the
    // next one in and still does not fit hands all of it back.
    for (int n = std::max(1, m_nSqueeze); n > 0; --n) {
      ECBase* last = m_list.GetTail();
      DCsvConductorMeasure* data = DataOf(last);
      if (!data) return 0;
      data->GetRuler()->DeletePostlog();
      data->GetRuler()->SetOptimumWidth(0);
      m_list.RemoveTail();
      firstPushed = m_pChildren->Find(last);
      // It no longer ends a system; the new last one takes the courtesy signs.
      RemovePostlogFromMeasure(firstPushed);
      GetPrevPosition(m_posCurrent);
    }
    if (m_nSqueeze) levels = kFillLevel + 1;
    m_nSqueeze = 0;
    AddPostlogForSystem();
    MediateMirrors(m_list);
    SetSystemToMinWidth(m_list, 0);
    pushed = 1;
  }
  if (pushed) {
    next = firstPushed;
    return 0;
  }
  next = m_posCurrent;
  GetNextPosition(next);
  return 1;
}

void CPaginate::ExpandSystem(List& list, int extra) {
  const int count = GetLineCount(list);
  if (count == 0 || !DataOf(list.GetHead())) return;
  const int share = extra / count;
  CPoint pt = m_ptCurrent;
  // Where the line ends. The last measure closes the line there, so that the
  // rounding of the others' widths to pixels does not carry it past.
  const int target = m_ptCurrent.x + GetSystemWidth(list) + extra;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* m = list.GetNext(pos);
    DCsvConductorMeasure* data = DataOf(m);
    if (!data || !ColumnShown(data)) continue;
    RoundPoint(pt);
    data->SetPosition(pt.x, pt.y, 0, 0);
    int width = data->GetWidth() + share;
    if (pos) {
      CPoint w(width, 0);
      RoundPoint(w);
      width = w.x;
    } else {
      width = target - pt.x;  // the last takes what the others left
    }
    data->SetWidth(width, m_byLayoutIndex, 1);
    pt = data->GetEndPosition();
    AddMeasureToList(m);
  }
}

// Compression shared in proportion to the widths (64-bit products: a wide
// system times a large excess overflows 32 bits); the last measure closes
// the gap to the margin.
void CPaginate::ForceCompressSystem(List& list, int right, int excess) {
  const long long total = GetSystemWidth(list);
  CPoint pt = m_ptCurrent;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* m = list.GetNext(pos);
    DCsvConductorMeasure* data = DataOf(m);
    if (!data) continue;
    const long long cut = total ? (long long)data->GetWidth() * excess / total : -1;
    long long width = data->GetWidth() - cut;
    if (width < 1) width = data->GetWidth();
    RoundPoint(pt);
    data->SetPosition(pt.x, pt.y, 0, 0);
    if (!pos && pt.x < right) width = right - pt.x;
    CPoint w((int)std::min<long long>(width, 0x7FFFFFFF), 0);
    RoundPoint(w);
    data->SetWidth(w.x, m_byLayoutIndex, 1);
    pt.x += data->GetWidth();
    AddMeasureToList(m);
  }
}

int CPaginate::SetWidth(DCsvConductorMeasure* data, MCRulerRuler&, int width, int maxLevel, int force) {
  CPoint w(width, 0);
  RoundPoint(w);
  for (int level = 0; level <= maxLevel; ++level) {
    Space(data, level);
    if (data->GetWidth() <= width) return data->SetWidth(w.x, m_byLayoutIndex, 1);
  }
  if (force != 1) return 0;
  for (int level = maxLevel + 1; level <= 6; ++level) {
    Space(data, level);
    if (data->GetWidth() <= width) return data->SetWidth(w.x, m_byLayoutIndex, 1);
  }
  return data->SetWidth(w.x, m_byLayoutIndex, 1);
}

int CPaginate::MediateMeasure(ECBase* measure, int) {
  DCsvConductorMeasure* data = DataOf(measure);
  if (!data || !ColumnShown(data)) return 0;
  CArray<int, int> flags;
  SystemVisibleFlags(CurrentSystem(), flags);
  data->SetMediateRulers(1);
  data->MediateRulers(flags, 4, 0);
  data->GetRuler()->SetOptimumWidth(0);
  return data->GetWidth();
}

// ---------------------------------------------------------------------------
// Barlines.

namespace {

ECBarline* FirstBarlineAt(ECBase* measure, int position) {
  CPaginate::List* children = measure ? measure->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    auto* barline = KindCast<ECBarline>(children->GetNext(pos));
    if (barline && barline->GetBarlinePos() == position) return barline;
  }
  return nullptr;
}

bool HasBarline(ECBase* measure) {
  CPaginate::List* children = measure ? measure->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
    if (children->GetNext(pos)->GetEventId() == 5) return true;
  return false;
}

}  // namespace

// Mode 1 looks at the first measure only; any other mode finds the last
// measure that has a barline.
int CPaginate::FindBarline(int mode, POSITION& node) {
  if (mode == 1) {
    POSITION first = GetFirstMeasurePosition();
    if (!first || !HasBarline(MeasureAt(first))) return 0;
    node = first;
    return 1;
  }
  POSITION last = nullptr;
  for (POSITION p = GetFirstMeasurePosition(); p; GetNextPosition(p))
    if (HasBarline(MeasureAt(p))) last = p;
  if (!last) return 0;
  node = last;
  return 1;
}

// A barline at the end of every measure from the system start: double before
// a key change and where a courtesy key ends a system, final at the end.
void CPaginate::AddBarlines() {
  POSITION last = nullptr;
  for (POSITION pos = m_posStart; pos; GetNextPosition(pos)) {
    AddBarline(m_pChildren->GetAt(pos));
    last = pos;
  }
  if (ECBarline* end = FirstBarlineAt(MeasureAt(last), 1)) {
    ECPerformanceLock lock(GetBaseEvent());
    end->SetBarlineType(3);
  }
}

void CPaginate::AddBarline(ECBase* measure) {
  if (m_list.IsEmpty()) m_list.AddTail(measure);
  DCsvConductorMeasure* data = DataOf(measure);
  if (!data) return;
  MCRulerRuler* ruler = data->GetRuler();
  auto* barline = new ECBarline;
  barline->SetBarlinePos(1);
  barline->SetBarlineType(ruler->IsKeyInPostlog() ? 1 : 0);
  ECPerformanceLock lock(GetBaseEvent());
  if (ruler->IsKeyInProlog() && !(*measure->GetTime() == MCTime::TimeZero()) && measure != m_list.GetHead()) {
    const int before = m_pConductorStaff->GetMeasureNumberBeforeTime(*measure->GetTime());
    if (ECBarline* previous = before > 0 ? FirstBarlineAt(m_pConductorStaff->GetMeasure(0, before), 1) : nullptr)
      previous->SetBarlineType(1);
  }
  measure->AddChild(barline, 1);
  barline->GetData(2, 1);
}

// The system barline at the start of a system takes the style of the first
// measure's start barline (4, a system barline, when it has none).
void CPaginate::AddSystemBarline(ECBase* measure) {
  BYTE type = 4;
  ECBase* first = m_pConductorStaff->GetMeasure(0, 1);
  if (first && first != measure)
    if (ECBarline* start = FirstBarlineAt(first, 0)) type = start->GetBarlineType();
  auto* barline = new ECBarline;
  barline->SetBarlinePos(0);
  barline->SetBarlineType(type);
  {
    ECPerformanceLock lock(GetBaseEvent());
    measure->AddChild(barline, 1);
  }
  barline->GetData(2, 1);
}

int CPaginate::GroupSystem(ECBase* measure, int withBarlines) {
  MCSystem* system = CurrentSystem();
  if (!measure) measure = m_list.IsEmpty() ? nullptr : m_list.GetHead();
  if (!system || !measure || !m_pConductorStaff) return 0;
  MCGroup& groups = m_pConductorStaff->GetGroup();
  const int extracting = system->IsExtracting();
  int pianoPart = 0;
  if (extracting) {
    const int last = system->GetLastVisibleTrack();
    auto* staff = KindCast<ECStaff>(m_pConductorStaff->GetStaff(last + 1, 0));
    pianoPart = staff && staff->GetStaffType() == 1;
    if (pianoPart)
      for (int secondary = 0; secondary <= 1; ++secondary) {
        MCGroup::GroupTable& table = secondary ? groups.GetSecondaryGroup() : groups.GetPrimaryGroup();
        for (INT_PTR i = 0; i < table.GetSize(); ++i) {
          const MCGroup::tag_group g = table[i];
          if (g.IsInUse() && g.GetKind() == 1 && g.GetFirst() == last + 1 && g.GetLast() == last + 1) {
            AddGroup(measure, secondary, (BYTE)g.GetKind(), g.GetFirst(), g.GetLast(), g.GetId());
            break;
          }
        }
      }
  } else {
    const int staves = m_pConductorStaff->GetMaxStaffNumber();
    for (int secondary = 0; secondary <= 1; ++secondary) {
      MCGroup::GroupTable& table = secondary ? groups.GetSecondaryGroup() : groups.GetPrimaryGroup();
      for (INT_PTR i = 0; i < table.GetSize(); ++i) {
        const MCGroup::tag_group g = table[i];
        if (!g.IsInUse()) continue;
        if (secondary && (g.GetFirst() > staves || g.GetLast() > staves)) continue;
        if (system->IsTrackVisible(g.GetFirst() - 1) && system->IsTrackVisible(g.GetLast() - 1))
          AddGroup(measure, secondary, (BYTE)g.GetKind(), g.GetFirst(), g.GetLast(), g.GetId());
      }
    }
  }
  if (!extracting || m_pLayout->GetDisplaySingleStaffSystemBarlines() || pianoPart) AddSystemBarline(measure);
  if (withBarlines == 1)
    for (POSITION pos = m_list.GetHeadPosition(); pos;) AddBarline(m_list.GetNext(pos));
  return 0;
}

// A brace (type 0), bracket (1) or sub-bracket (3) at the system's start;
// a secondary group stands further left. Type 2 draws nothing.
int CPaginate::AddGroup(ECBase* measure, int secondary, unsigned char type, int first, int last, int id) {
  DCsvConductorMeasure* column = DataOf(measure);
  if (type == 2 || !column) return 0;
  auto* brac = new ECBrac;
  {
    ECPerformanceLock lock(GetBaseEvent());
    measure->AddChild(brac, 1);
    brac->SetGroupID((BYTE)id, secondary);
  }
  auto* data = KindCast<DCsvBrac>(brac->GetData(2, 1));
  if (!data) return 0;
  data->SetHeight(column->GetHeightOfStaves(first, last));
  brac->SetBracType(type == 0 ? 1 : type == 1 ? 0 : 2);
  data->SetFrameDirty(1);
  data->UpdateFrame(m_pDC, m_byLayoutIndex);
  CRect frame;
  data->GetFrame(m_byLayoutIndex, &frame, 0, 0, 0);
  const int w = std::abs(frame.Width());
  int x = 0, y = column->GetYOffsetForMeasure(first);
  switch (type) {
    case 0: x = secondary ? 2 * (-w / 2) : -w / 2; break;
    case 1:
      x = secondary ? -2 * w : -w;
      y -= column->GetHeightOfStaves(first, last) / 2;
      break;
    default: x = secondary ? -2 * w : w; break;
  }
  CPoint at(x, y);
  data->SetPosition(at.x, at.y, 0, 0);
  at = data->GetPosition(m_byLayoutIndex, 0, 0, 0);
  RoundPoint(at);
  data->SetPosition(at.x, at.y, 0, 0);
  data->SetPositionDirty(0);
  return 0;
}

int CPaginate::RemoveGroups() {
  ECPerformanceLock lock(GetBaseEvent());
  for (POSITION pos = m_posStart; pos; GetNextPosition(pos)) {
    ECBase* m = m_pChildren->GetAt(pos);
    if (m->GetTime() && !(*m->GetTime() < m_relayEnd)) break;
    List* children = m->GetChildren();
    for (POSITION c = children ? children->GetHeadPosition() : nullptr; c;) {
      ECBase* child = children->GetNext(c);
      auto* barline = KindCast<ECBarline>(child);
      if (child->GetEventId() == 8 || (barline && barline->GetBarlineType() == 4)) m->RemoveChild(child, 1);
    }
  }
  return 0;
}

void CPaginate::AddMeterMirrors() {
  ECMeterEnv* env = m_pConductorStaff ? m_pConductorStaff->GetMeterEnv() : nullptr;
  ECBase* first = m_posStart ? m_pChildren->GetAt(m_posStart) : nullptr;
  if (!env || !first) return;
  MCTime t0 = *first->GetTime(), last = m_pConductorStaff->GetMaxMeasureEndTime();
  List points(10);
  env->GetPointsInRange(t0, last, points);
  for (POSITION pos = points.GetHeadPosition(); pos;) {
    ECBase* point = points.GetNext(pos);
    if (*point->GetTime() < t0 || !(*point->GetTime() < m_relayEnd)) continue;
    ECBase* measure = m_pConductorStaff->GetMeasure(0, *point->GetTime(), 0, 1);
    if (DCsvConductorMeasure* data = DataOf(measure)) data->AddMirror(point, 1, m_pDC);
  }
}

void CPaginate::RemoveMirrors(int toEnd) {
  MCTime start = m_pNotateInfo ? m_pNotateInfo->GetMeasureStart() : MCTime::TimeZero();
  MCTime end = m_pNotateInfo ? m_pNotateInfo->GetMeasureEnd() : MCTime::TimeMax();
  const BYTE bits = m_pNotateInfo ? m_pNotateInfo->GetRange() : 0;
  for (POSITION pos = m_posStart; pos; GetNextPosition(pos)) {
    ECConductorMeasure* column = MeasureAt(pos);
    if (!toEnd && BreakCondition(column->GetTime(), &start, &end, bits) == 2) break;
    if (!(*column->GetTime() < m_relayEnd)) break;
    for (int t = 1;; ++t) {
      ECMeasure* staff = column->GetMeasureOnTrack(t);
      if (!staff) break;
      List* children = staff->GetChildren();
      auto* data = KindCast<DCsvMeasure>(staff->GetData(2, 0));
      ECPerformanceLock lock(GetBaseEvent());
      for (POSITION c = children ? children->GetHeadPosition() : nullptr; c;) {
        auto* mirror = KindCast<ECMirror>(children->GetNext(c));
        if (!mirror) continue;
        if (data && data->GetRuler()) data->GetRuler()->UpdateRuler(mirror, 1, 0);
        mirror->SetMirrorEvent(nullptr, 1);
        staff->RemoveChild(mirror, 1);
      }
    }
  }
}

void CPaginate::InitialMediateAll() {
  if (!m_pLayout) return;
  CArray<int, int&>& visible = m_pLayout->GetVisibleTracks();
  CArray<int, int> flags;
  flags.SetSize(visible.GetSize());
  for (INT_PTR i = 0; i < visible.GetSize(); ++i) flags[i] = visible[i];
  for (POSITION pos = GetFirstMeasurePosition(); pos; GetNextPosition(pos))
    if (DCsvConductorMeasure* data = DataOf(MeasureAt(pos))) {
      data->SetMediateRulers(1);
      data->MediateRulers(flags, 4, 0);
    }
}

void CPaginate::AddMeasureToList(ECBase* measure) {
  if (!m_pNotateInfo || !m_pConductorStaff || !measure) return;
  ECMeter* m = GetMeterAtTime(*measure->GetTime());
  if (!m) return;
  m_pNotateInfo->SetPaginateStart(*measure->GetTime());
  m_pNotateInfo->SetPaginateEnd(*measure->GetTime() + MCTime(m->GetMeasureLength()));
}

void CPaginate::SetHeadOfSystem() {
  if (m_list.IsEmpty() || !DataOf(m_list.GetHead())) return;
  int first = 1;
  for (POSITION pos = m_list.GetHeadPosition(); pos; first = 0)
    if (DCsvConductorMeasure* data = DataOf(m_list.GetNext(pos))) data->SetHeadOfSystem(first);
}

void CPaginate::SetYPositionForSystem() {
  for (POSITION pos = m_list.GetHeadPosition(); pos;)
    if (DCsvConductorMeasure* data = DataOf(m_list.GetNext(pos))) {
      RoundPoint(m_ptCurrent);
      data->SetY(m_ptCurrent.y, 0, 0);
    }
}

void CPaginate::UpdateSystemInfo() {
  MCSystem* system = CurrentSystem();
  if (!system) return;
  const int count = (int)m_list.GetCount();
  if (system->IsNumberOfMeasuresOverride() && system->GetNumberOfMeasures() != count)
    system->SetNumberOfMeasuresOverride(0);
  system->SetNumberOfMeasures(count, 0);
  // A line handed on fills a slot that the pass at the pages' own counts
  // filled just before, unseen: a count changed against that pass's line
  // marks nothing the layout had, and would differ with how it broke.
  if (m_nHanding) system->RemoveMeasureWidthOverride(0);
  if (!m_list.IsEmpty()) system->SetTime(*m_list.GetHead()->GetTime());
  system->SetSystemSize(CSize(GetSystemWidth(m_list), system->GetSystemSize().cy));
  system->SetUnused(0);
}

void CPaginate::IncrementYPosition() {
  MCPage* page = CurrentPage();
  if (!page) return;
  if (m_nSystem == 0)
    if (MCSystem* first = page->GetSystem(0, 0)) page->SetTime(const_cast<MCTime*>(first->GetTime()));
  ++m_nSystem;
  MCSystem* system = page->GetSystem(m_nSystem, 0);
  if (!m_posStart) {
    page->SetUnused(0, 0, 1);
    return;
  }
  // Laid out again for room: the page takes no system it has no room for;
  // its slots left go.
  if (system && m_nHanding && !PageTakesNextSystem(page)) {
    for (int s = m_nSystem; s < page->GetSystemsPerPage(1); ++s) page->GetSystem(s, 0)->SetUnused(1);
    system = nullptr;
  }
  if (!system) {
    POSITION probe = m_posStart;
    if (m_pChildren->GetAt(probe)->GetEventId() != 16 && !GetNextPosition(probe)) return;
    m_nSystem = 0;
    ++m_nPage;
    // A relay stops where a page starts as before.
    if (m_nPage == m_nRelayStop) {
      m_nRelayMet = *m_pChildren->GetAt(m_posStart)->GetTime() == m_relayEnd;
      return;
    }
    page = m_pLayout->GetPage(m_nPage, 1);
    // Pages made by the estimate are attached but hold no systems yet.
    if (!page->IsInit() || page->GetSystemsPerPage(1) == 0) {
      if (m_nPage == 1) {
        m_pLayout->SetupDefaultPage(m_pConductorStaff, 0, nullptr);
      } else {
        MCPage copy = *m_pLayout->GetPage(m_nPage - 1, 0);
        page = m_pLayout->GetPage(m_nPage, 0);
        *page = copy;
      }
      m_pLayout->ReattachPages();
      page = m_pLayout->GetPage(m_nPage, 0);
    }
    // Laid out again: a page left short by the last layout takes its full
    // number of systems again.
    if (m_nRelaying && TakeFullPage()) page = m_pLayout->GetPage(m_nPage, 0);
    page->SetBackgroundPosition(m_pLayout->GetBackgroundRect(m_nPage).TopLeft());
    page->SetTime(m_pChildren->GetAt(m_posStart)->GetTime());
    system = page->GetSystem(0, 0);
    if (!system) return;
  }
  m_ptCurrent = GetCurrentSystemVirtualPosition();
  page->SetUnused(0, 0, 1);
  system->SetUnused(0);
}

int CPaginate::BreakCondition(MCTime* t, const MCTime* start, const MCTime* end, unsigned char mode) {
  if (mode & 1) return 1;
  if (mode & 0x0E) return *start <= *t ? 1 : 0;
  if (!(mode & 0x70)) return 1;
  if (*t < *start) return 0;
  return *end <= *t ? 2 : 1;
}

// ---------------------------------------------------------------------------
// System starts and ends.

int CPaginate::AddMirrorsToSystem() {
  AddPrologForSystem(m_list.IsEmpty() ? nullptr : m_list.GetHead());
  AddPostlogForSystem();
  return 0;
}

void CPaginate::AddPrologForSystem(ECBase* measure) {
  ECConductorMeasure* first = MeasureAt(m_posStart);
  DCsvConductorMeasure* column = DataOf(measure);
  if (!first || !DataOf(first) || !column || !m_pConductorStaff) return;
  MCTime t = *first->GetTime();
  int index = 0;
  MCPage* page = m_pLayout ? m_pLayout->GetPage(t, &index) : nullptr;
  const int startsPage = page && *page->GetTime() == t;
  // A clef change on the system's first beat is drawn full size there.
  for (int track = 1;; ++track) {
    ECMeasure* staff = first->GetMeasureOnTrack(track);
    if (!staff) break;
    ECBase* clef = staff->GetDescendant(14, -1);
    if (!clef || !(*clef->GetTime() == t)) continue;
    auto* data = KindCast<DCsvClef>(clef->GetData(2, 1));
    if (!data) continue;
    data->SetFullSize(1);
    data->SetFrameDirty(1);
    ACCalculateFrame frames;
    frames.SetDC(m_pDC);
    frames.SetLayoutID(m_byLayoutIndex);
    frames.Apply(clef);
    ACUpdateRuler rulers;
    rulers.Apply(clef);
  }
  // A change written at the end of the measure before: shown there only as
  // a courtesy clef.
  int clefAtEnd = 0;
  if ((!startsPage && !Flag(6)) || !Flag(7)) {
    const int before = m_pConductorStaff->GetMeasureNumberBeforeTime(t);
    ECConductorMeasure* previous =
        before > 0 ? KindCast<ECConductorMeasure>(m_pConductorStaff->GetMeasure(0, before)) : nullptr;
    for (int track = 1; previous && !clefAtEnd; ++track) {
      ECMeasure* staff = previous->GetMeasureOnTrack(track);
      if (!staff) break;
      ECBase* clef = staff->GetDescendant(14, -1);
      if (!clef || !(*clef->GetTime() == t)) continue;
      if (!Flag(7))
        if (auto* data = KindCast<DCsvClef>(clef->GetData(2, 1))) data->SetHideCourtesy(1);
      clefAtEnd = 1;
    }
  }
  if (Flag(6) || startsPage || clefAtEnd) column->AddClefToMeasures(m_pDC);
  if (Flag(6) || startsPage) column->AddKeyToMeasures(m_pDC);
}

void CPaginate::AddPostlogForSystem() {
  if (!Flag(7) || !m_posCurrent || m_list.IsEmpty()) return;
  POSITION after = AfterCurrent();
  ECConductorMeasure* next = MeasureAt(after);
  auto* last = KindCast<ECConductorMeasure>(m_list.GetTail());
  ECConductor* conductor = GetConductor();
  if (!next || !last || !conductor) return;
  MCTime t = *next->GetTime();
  ECMeter* meter = conductor->GetMeterAtTime(t);
  if (!meter) return;
  // The keys that open the next measure, as courtesy copies on the staff
  // measures of the system's last, with room reserved after its barline.
  std::vector<ECKey*> keys;
  for (int track = 1;; ++track) {
    ECMeasure* staff = next->GetMeasureOnTrack(track);
    if (!staff) break;
    ECMeasure* end = last->GetMeasureOnTrack(track);
    auto* endData = end ? KindCast<DCsvMeasure>(end->GetData(2, 1)) : nullptr;
    if (!endData) continue;
    keys.clear();
    List* children = staff->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* child = children->GetNext(pos);
      if (child->GetEventId() != 29) continue;
      if (auto* key = KindCast<ECKey>(child)) keys.push_back(key);
    }
    for (ECKey* key : keys) {
      endData->AddMirror(key, key->GetHand() ? 0 : 1, 0, m_pDC);  // the upper hand stands above
      auto* keyData = KindCast<DCsvBase>(key->GetData(2, 1));
      if (endData->GetRuler() && keyData) endData->GetRuler()->SetPostlog(0, keyData->GetWidth());
    }
  }
  auto* meterData = KindCast<DCsvBase>(meter->GetData(2, 1));
  if (*meter->GetTime() == t && meterData && !meterData->IsHidden())
    if (DCsvConductorMeasure* data = DataOf(last)) data->AddMirror(meter, 0, m_pDC);
}

void CPaginate::RemovePostlogFromMeasure(POSITION node) {
  ECConductorMeasure* column = MeasureAt(node);
  DCsvConductorMeasure* data = DataOf(column);
  if (!data) return;
  data->GetRuler()->DeletePostlog();
  ECPerformanceLock lock(GetBaseEvent());
  for (int track = 1;; ++track) {
    ECMeasure* staff = column->GetMeasureOnTrack(track);
    if (!staff) break;
    auto* staffData = KindCast<DCsvMeasure>(staff->GetData(2, 0));
    if (staffData && staffData->GetRuler()) staffData->GetRuler()->DeletePostlog();
    List* children = staff->GetChildren();
    for (POSITION c = children ? children->GetHeadPosition() : nullptr; c;) {
      auto* mirror = KindCast<ECMirror>(children->GetNext(c));
      ECBase* source = mirror ? mirror->GetMirrorEvent() : nullptr;
      if (!source || (source->GetEventId() != 29 && source->GetEventId() != 33)) continue;
      // A prolog copy (the meter that starts in this measure) is not part of
      // the postlog: it moves with the measure to the next system.
      auto* mirrorData = KindCast<DCsvMirror>(mirror->GetData(2, 0));
      if (mirrorData && mirrorData->IsProlog()) continue;
      mirror->SetMirrorEvent(nullptr, 1);
      staff->RemoveChild(mirror, 1);
    }
  }
}

int CPaginate::MediateMirrors(List& list) {
  CArray<int, int> flags;
  SystemVisibleFlags(CurrentSystem(), flags);
  DCsvConductorMeasure* head = list.IsEmpty() ? nullptr : DataOf(list.GetHead());
  int total = 0;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    DCsvConductorMeasure* data = DataOf(list.GetNext(pos));
    if (!data) continue;
    data->MediateProlog(flags);
    data->MediatePostlog(flags);
    // A collapsed run's head shows the prolog of the run's first measure.
    if (head && data->GetRuler()->IsCollapsedHead()) head->GetRuler()->MediateProlog(*data->GetRuler());
    total += data->GetWidth();
  }
  return total;
}

// ---------------------------------------------------------------------------
// Track layout after an edit.

// The kind of refit the style asks for: 1 refit, 2 hard, 3 respace, 0 none.
int CPaginate::RefitKind() {
  const WORD style = Style();
  if (style & 0x0001) return 1;
  if (style & 0x0004) return 3;
  if (style & 0x0002) return 2;
  return 0;
}

void CPaginate::SetupRetrack() {
  ECConductorMeasure* first = MeasureAt(m_posStart);
  if (first && *first->GetTime() == MCTime::TimeZero()) {
    if (Style() & 0x0010) GroupSystem(first, 0);
    if (Style() & 0x0080) AddPrologForSystem(first);
  }
  if (Style() & 0x1000) HideTitlePageText(1);
}

// Every measure from the start on the single line: a hard refit keeps each
// width; a respace (or a refit of a measure not sized by hand) gives it its
// natural width, never narrower than before while nothing was added to or
// taken from it.
void CPaginate::RetrackToEnd() {
  MCPage* page = m_pLayout->GetPage(0, 0);
  MCSystem* system = page ? page->GetSystem(0, 0) : nullptr;
  if (!system) return;
  m_nPage = m_nSystem = 0;
  CArray<int, int> flags;
  SystemVisibleFlags(system, flags);
  const int kind = RefitKind();
  for (POSITION pos = m_posStart; pos; GetNextPosition(pos)) {
    ECConductorMeasure* m = MeasureAt(pos);
    DCsvConductorMeasure* data = DataOf(m);
    if (!data) break;
    MCRulerRuler& ruler = *data->GetRuler();
    RoundPoint(m_ptCurrent);
    data->SetPosition(m_ptCurrent.x, m_ptCurrent.y, 0, 0);
    const int w = data->GetWidthForLayout(m_byLayoutIndex);
    const int override = data->IsWidthOverride(m_byLayoutIndex);
    if (kind == 2 || (kind == 1 && override)) {
      MediateMeasure(m, 0);
      SetWidth(data, ruler, w, 6, 1);
    } else if (kind == 3 || kind == 1) {
      data->SetMediateRulers(1);
      data->MediateRulers(flags, 3, 0);
      ruler.SetOptimumWidth(0);
      int n = data->GetWidth();
      if (!ruler.IsEventAdded() && !ruler.IsEventRemoved() && w >= n) n = w;
      SetWidth(data, ruler, n, 6, 1);
      AddMeasureToList(m);
      PositionBarlines(m);
    }
    data->SetX(m_ptCurrent.x, 0, 0);
    m_ptCurrent.x += data->GetWidth();
    UpdateProgressBar();
  }
  if (Style() & 0x0020) TrackLyricBlocks();
  if (Style() & 0x0010) GroupSystem(m_pConductorStaff->GetMeasure(0, MCTime::TimeZero(), 0, 1), 0);
}

// The measures of a closed range on the single line. A changed measure
// keeps its width while it still fits; else it becomes 110% of its least
// width when that lies between the default width and its natural width,
// the default width when its least width is below it, else its natural
// width. When a width changed, every later measure moves along.
void CPaginate::RetrackRange() {
  if (!m_pNotateInfo) return;
  MCTime start = m_pNotateInfo->GetMeasureStart(), end = m_pNotateInfo->GetMeasureEnd();
  if (end == MCTime::TimeNull()) end = start;
  const BYTE bits = m_pNotateInfo->GetRange();
  const int d = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) * MCLayoutMgr::GetDefaultMeasureWidth();
  const int kind = RefitKind();
  m_nPage = m_nSystem = 0;
  CArray<int, int> flags;
  {
    CArray<int, int&>& visible = m_pLayout->GetVisibleTracks();
    flags.SetSize(visible.GetSize());
    for (INT_PTR i = 0; i < visible.GetSize(); ++i) flags[i] = visible[i];
  }
  const POSITION from = m_posStart;
  int changed = 0;
  for (POSITION pos = m_posStart; pos; GetNextPosition(pos)) {
    ECConductorMeasure* m = MeasureAt(pos);
    if (BreakCondition(m->GetTime(), &start, &end, bits) == 2) break;
    DCsvConductorMeasure* data = DataOf(m);
    if (!data) break;
    MCRulerRuler& ruler = *data->GetRuler();
    RoundPoint(m_ptCurrent);
    data->SetPosition(m_ptCurrent.x, m_ptCurrent.y, 0, 0);
    const int w0 = data->GetWidthForLayout(m_byLayoutIndex);
    if (kind == 2) {
      MediateMeasure(m, 0);
      SetWidth(data, ruler, w0, 6, 1);
    } else if (!UpdateMeasureFixed(m, 0)) {
      if (data->IsWidthOverride(m_byLayoutIndex)) {
        UpdateMeasureFixed(m, 1);
      } else {
        data->SetMediateRulers(1);
        data->MediateRulers(flags, 3, 0);
        ruler.SetOptimumWidth(0);
        int n = data->GetWidth();
        const int k = ruler.GetMinimumWidth();
        if (ruler.IsEventAdded() || !ruler.IsEventRemoved() || w0 < n || k >= d) {
          const int e = k + k / 10;
          if (e < n && d < e)
            n = e;
          else if (k < d)
            n = d;
        } else {
          n = d;
        }
        SetWidth(data, ruler, n, 6, 1);
      }
    }
    changed |= data->GetWidth() != w0;
    data->SetX(m_ptCurrent.x, 0, 0);
    m_ptCurrent.x += data->GetWidth();
  }
  if (changed && from) {
    // Every later measure moves along with the changed widths.
    DCsvConductorMeasure* first = DataOf(MeasureAt(from));
    CPoint pt = first ? first->GetPosition(m_byLayoutIndex, 0, 0, 0) : m_ptCurrent;
    for (POSITION pos = from; pos; GetNextPosition(pos)) {
      ECConductorMeasure* m = MeasureAt(pos);
      DCsvConductorMeasure* data = DataOf(m);
      if (!data) break;
      RoundPoint(pt);
      data->SetPosition(pt.x, pt.y, 0, 0);
      AddMeasureToList(m);
      PositionBarlines(m);
      pt.x += data->GetWidth();
    }
    m_ptCurrent = pt;
    // Flow-control marks (children of the conductor staff) are placed
    // from the measures: they are repositioned.
    ACDirty marks(1);
    marks.AddDirtyType(9);
    marks.SetDepth(0);
    ACFindEvents flow;
    flow.AddEvtType(24);
    flow.SetDepth(1);
    flow.Apply(m_pConductorStaff);
    for (POSITION pos = flow.GetEvents().GetHeadPosition(); pos;) {
      ECBase* mark = flow.GetEvents().GetNext(pos);
      MCTime* at = MeasureAt(from) ? MeasureAt(from)->GetTime() : nullptr;
      if (at && !(*mark->GetTime() < *at)) marks.Apply(mark);
    }
  }
  UpdateTrackSize();
  UpdateMeasureNumbers();
  if (Style() & 0x0020) TrackLyricBlocks();
}

// Range 7, track layout: the changed measure keeps its new width and every
// later measure moves along the line by the change.
void CPaginate::TrackChangeMeasureWidth() {
  if (!m_pNotateInfo) return;
  MCTime t = m_pNotateInfo->GetMeasureStart();
  if (t == MCTime::TimeNull()) return;
  SetupStartAndRange(t, 3, 1);
  m_pNotateInfo->SetPaginateStyle(0x0002);
  const POSITION from = m_posStart;
  RetrackRange();
  DCsvConductorMeasure* first = DataOf(MeasureAt(from));
  if (!first) return;
  CPoint pt = first->GetPosition(m_byLayoutIndex, 0, 0, 0);
  for (POSITION pos = from; pos; GetNextPosition(pos)) {
    ECConductorMeasure* m = MeasureAt(pos);
    DCsvConductorMeasure* data = DataOf(m);
    if (!data) break;
    RoundPoint(pt);
    data->SetPosition(pt.x, pt.y, 0, 0);
    AddMeasureToList(m);
    PositionBarlines(m);
    data->SetX(pt.x, 0, 0);
    pt.x += data->GetWidth();
  }
  UpdateTrackSize();
  UpdateMeasureNumbers();
}

// Measures whose finer divisions served events since removed go back to
// the default resolution, when no remaining note needs a finer one and
// every group of the staff's and the column's rulers divides by it.
void CPaginate::ResolveRulers() {
  if (!m_pNotateInfo || !m_pConductorStaff) return;
  const int resolution = LoadIntPreference(kPaginateNotation, "Resolution", 64);
  MCTime start = m_pNotateInfo->GetMeasureStart(), end = m_pNotateInfo->GetMeasureEnd();
  if (start == MCTime::TimeNull()) return;
  if (end == MCTime::TimeNull()) end = start;
  for (CNotateInfo::StaffInfo* e : Listed(m_pNotateInfo->GetTracks())) {
    if (e->track <= 0) continue;
    ECBase* staff = m_pConductorStaff->GetStaff(e->track, 0);
    List* children = staff ? staff->GetChildren() : nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* measure = children->GetNext(pos);
      if (measure->GetEventId() != 32) continue;
      if (*measure->GetTime() < start || end < *measure->GetTime()) continue;
      auto* data = KindCast<DCsvMeasure>(measure->GetData(2, 0));
      MCRuler* ruler = data ? data->GetRuler() : nullptr;
      if (!ruler || !ruler->IsEventRemoved() || ruler->GetResolution2(0x4000, 0x4000) == resolution) continue;
      ACFindEvents items(3);
      for (int id : {51, 12, 37}) items.AddEvtType(id);
      items.SetDepth(2);
      items.Apply(measure);
      int needed = 0;
      for (POSITION i = items.GetEvents().GetHeadPosition(); i && !needed;) {
        auto* notate = KindCast<DCsvNotate>(items.GetEvents().GetNext(i)->GetData(2, 0));
        if (!notate) continue;
        int v = notate->GetValue();
        const int d = notate->GetTickDuration(1);
        if (v != d) {  // dotted values count by their undotted note
          if (v + v / 2 == d)
            v /= 2;
          else if (v + v / 4 + v / 2 == d)
            v /= 4;
        }
        needed = !(resolution < v);
      }
      if (needed) continue;
      DCsvConductorMeasure* column = DataOf(m_pConductorStaff->GetMeasure(0, *measure->GetTime(), 0, 1));
      if (!column) continue;
      MCRuler* rulers[2] = {ruler, column->GetRuler()};
      int divisible = 1;
      for (MCRuler* r : rulers)
        for (int g = 0; g < r->GetNumberOfRulerGroups(); ++g) {
          int pulse = 0, borrowed = 0;
          r->GetGroupPulse2(g, pulse, borrowed);
          divisible &= pulse % resolution == 0 && borrowed % resolution == 0;
        }
      if (!divisible) continue;
      for (MCRuler* r : rulers)
        for (int g = 0; g < r->GetNumberOfRulerGroups(); ++g) {
          int pulse = 0, borrowed = 0;
          r->GetGroupPulse2(g, pulse, borrowed);
          r->SetResolution2(resolution, pulse, borrowed);
        }
    }
  }
}

// ---------------------------------------------------------------------------
// Lyric blocks and title-page texts.

int CPaginate::GetLyricBlocks(List& list) {
  list.RemoveAll();
  ECPerformance* perf = GetBaseEvent();
  if (!perf) return 0;
  ACFindEvents find;
  find.AddEvtType(31);
  find.SetDepth(1);
  find.Apply(perf);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) list.AddTail(find.GetEvents().GetNext(pos));
  return list.IsEmpty() ? 0 : 1;
}

namespace {

DCsvBase* BlockData(ECBase* block) { return block ? KindCast<DCsvBase>(block->GetData(2, 1)) : nullptr; }

int VerseHeight(CDC* dc) {
  MCLyricFont* font = MCLyricFont::GetLyricFont();
  if (dc) font->UpdateVerseHeight(dc);
  return font->GetVerseHeight();
}

}  // namespace

// A page after the last one for lyric blocks: a copy of the page before,
// standing after the music (its time the largest), marked used.
MCPage* CPaginate::OpenLyricPage(int index) {
  MCPage* page = m_pLayout->GetPage(index, 1);
  if (!page) return nullptr;
  if (!page->IsInit() && index > 0) {
    MCPage copy = *m_pLayout->GetPage(index - 1, 0);
    page = m_pLayout->GetPage(index, 0);
    *page = copy;
    m_pLayout->ReattachPages();
    page = m_pLayout->GetPage(index, 0);
  }
  page->SetBackgroundPosition(m_pLayout->GetBackgroundRect(index).TopLeft());
  MCTime last = m_pConductorStaff->GetMaxMeasureEndTime();
  page->SetTime(&last);
  page->SetUnused(0, 0, 1);
  return page;
}

// Lyric blocks after the music of a page layout: as many to a lyric-block
// system as it has measures, spread evenly across the page width, each
// system as tall as its tallest block and two verse lines; a system that
// does not fit on its page goes to a new page.
int CPaginate::PaginateLyricBlocks() {
  List blocks(10);
  if (!m_pLayout || !m_pConductorStaff || !GetLyricBlocks(blocks)) return 0;
  const int verse = VerseHeight(m_pDC);
  int p = 0, s = 0;
  MCSystem* system = m_pLayout->GetFirstLyricBlockSystem(m_pConductorStaff, &p, &s, 1);
  if (!system) return 1;
  int p0 = p, s0 = s;
  m_pLayout->ResetPages(p, s, 0);
  system = m_pLayout->GetPage(p, 0)->GetSystem(s, 0);
  // Sizing: the systems get their heights and pages.
  int n = system->GetNumberOfMeasures(), h = 0, inGroup = 0;
  for (POSITION pos = blocks.GetHeadPosition(); pos;) {
    DCsvBase* data = BlockData(blocks.GetNext(pos));
    h = std::max(h, data ? data->GetHeight() : 0);
    if (n <= 0) {
      ++s;
      system = m_pLayout->GetNextLyricBlockSystem(m_pConductorStaff, &p, &s, 1);
      if (!system) return 1;
      n = system->GetNumberOfMeasures();
    }
    --n;
    ++inGroup;
    if (n > 0 && pos) continue;
    h += 2 * verse;
    system->SetSystemSize(CSize(m_pLayout->GetMarginRect(p).Width(), -h));
    const int fit = m_pLayout->VerifyPage(m_pConductorStaff, p, 1, m_pView);
    if (s >= fit) {
      m_pLayout->GetPage(p, 0)->RemoveSystem(s, 1);
      if (p == p0 && s == s0 && s0 != 0) {
        p0 = p + 1;
        s0 = 0;
      }
      ++p;
      s = 0;
      if (!OpenLyricPage(p)) return 1;
      system = m_pLayout->GetNextLyricBlockSystem(m_pConductorStaff, &p, &s, 1);
      if (!system) return 1;
      system->SetSystemSize(CSize(m_pLayout->GetMarginRect(p).Width(), -h));
      system->SetPosition(CPoint(0, 0));
    }
    h = 0;
    inGroup = 0;
  }
  m_pLayout->UpdateTracks(m_pConductorStaff, p0, -1);
  m_pLayout->UpdatePages(m_pConductorStaff, p0, -1, nullptr, 0);
  // Placement: each group spread across the page's width.
  p = p0;
  s = s0;
  MCPage* page = m_pLayout->GetPage(p, 0);
  system = page ? page->GetSystem(s, 0) : nullptr;
  n = system ? system->GetNumberOfMeasures() : 0;
  if (system) system->SetUnused(0);
  List group(10);
  for (POSITION pos = blocks.GetHeadPosition(); pos;) {
    ECBase* block = blocks.GetNext(pos);
    if (n <= 0) {
      ++s;
      system = m_pLayout->GetNextLyricBlockSystem(m_pConductorStaff, &p, &s, 0);
      if (!system) {
        ++p;
        s = 0;
        if (!OpenLyricPage(p)) return 1;
        system = m_pLayout->GetNextLyricBlockSystem(m_pConductorStaff, &p, &s, 1);
        if (!system) return 1;
      }
      n = system->GetNumberOfMeasures();
      system->SetUnused(0);
    }
    --n;
    group.AddTail(block);
    if (n > 0 && pos) continue;
    page = m_pLayout->GetPage(p, 0);
    const CPoint origin = system->GetPosition() + page->GetBackgroundPosition() + CPoint(MCLayoutMgr::GetPageOffset()) +
                          CPoint(0, m_pLayout->GetMarginOffsets(p).top);
    const int step = m_pLayout->GetPageSize().cx / ((int)group.GetCount() + 1);
    int i = 1;
    for (POSITION g = group.GetHeadPosition(); g; ++i) {
      if (DCsvBase* data = BlockData(group.GetNext(g))) {
        data->SetPosition(origin.x + i * step, origin.y, 0, 0);
        data->SetPositionDirty(0);
      }
    }
    group.RemoveAll();
    system->SetUnused(0);
    page->SetUnused(0, 0, 1);
  }
  // The music systems of the first page with blocks stand again.
  MCPage* first = m_pLayout->GetPage(p0, 0);
  ECBase* at = first ? m_pConductorStaff->GetMeasure(0, *first->GetTime(), 0, 1) : nullptr;
  if (at && first && *at->GetTime() == *first->GetTime()) {
    POSITION start = m_pChildren->Find(at);
    DCsvConductorMeasure* data = DataOf(at);
    if (data) {
      const int y0 = data->GetY(0, 0, 0, 0);
      for (POSITION q = start; GetPrevPosition(q);) {
        DCsvConductorMeasure* d = DataOf(MeasureAt(q));
        if (!d || std::abs(d->GetY(0, 0, 0, 0) - y0) > 9) break;
        start = q;
      }
    }
    m_posStart = start;
    m_nPage = (unsigned short)p0;
    m_nSystem = 0;
    m_ptCurrent = GetCurrentSystemVirtualPosition();
    while (GetNextSystem(0)) {
      if (m_pNotateInfo) {
        ECBase* head = m_list.GetHead();
        ECBase* tail = m_list.GetTail();
        m_pNotateInfo->SetPaginateStart(*head->GetTime());
        MCTime endTime = *tail->GetTime();
        if (ECMeter* meter = GetMeterAtTime(endTime)) endTime = endTime + MCTime(meter->GetMeasureLength());
        m_pNotateInfo->SetPaginateEnd(endTime);
      }
      SetYPositionForSystem();
      POSITION next = AfterCurrent();
      UpdateSystemInfo();
      m_posStart = next;
      IncrementYPosition();
    }
  } else if (m_pNotateInfo) {
    MCTime last = m_pConductorStaff->GetMaxMeasureEndTime();
    m_pNotateInfo->SetPaginateStart(last);
    m_pNotateInfo->SetPaginateEnd(last);
  }
  m_pLayout->RemoveUnusedPages();
  return 1;
}

// Lyric blocks of a track layout: one row in a band below the line, as
// tall as the tallest block and two verse lines.
int CPaginate::TrackLyricBlocks() {
  MCPage* page = m_pLayout ? m_pLayout->GetPage(0, 0) : nullptr;
  MCSystem* system = page ? page->GetSystem(0, 0) : nullptr;
  if (!system) return 0;
  system->UpdateSystemSize(m_pConductorStaff);
  List blocks(10);
  if (!GetLyricBlocks(blocks)) return 0;
  int tallest = 0;
  for (POSITION pos = blocks.GetHeadPosition(); pos;)
    if (DCsvBase* data = BlockData(blocks.GetNext(pos))) tallest = std::max(tallest, data->GetHeight());
  const int band = tallest + 2 * VerseHeight(m_pDC);
  const CSize size = system->GetSystemSize();
  CPoint pt = system->GetPosition() + CPoint(0, size.cy);
  system->SetSystemSize(CSize(size.cx, size.cy - band));
  const CRect margin = m_pLayout->GetMarginOffsets(0);
  pt += page->GetBackgroundPosition() + CPoint(MCLayoutMgr::GetPageOffset()) + CPoint(margin.left, margin.top);
  const int gap = 2 * MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  for (POSITION pos = blocks.GetHeadPosition(); pos;) {
    DCsvBase* data = BlockData(blocks.GetNext(pos));
    if (!data) continue;
    pt.x += data->GetWidth();
    data->SetPosition(pt.x, pt.y, 0, 0);
    data->SetPositionDirty(0);
    pt.x += gap;
  }
  return 0;
}

// Title-page texts (at the score's start) and embedded frames belong to the page view: hidden in
// track view (hide 1), shown in page view.
void CPaginate::HideTitlePageText(int hide) {
  ECPerformance* perf = GetBaseEvent();
  if (!perf) return;
  if (ECConductor* conductor = GetConductor()) {
    ACFindEvents texts;
    texts.AddEvtType(59);
    texts.SetDepth(2);
    texts.Apply(conductor);
    for (POSITION pos = texts.GetEvents().GetHeadPosition(); pos;) {
      auto* text = KindCast<ECText>(texts.GetEvents().GetNext(pos));
      if (!text || !text->GetTime() || !(*text->GetTime() == MCTime::TimeZero())) continue;
      if (!ECText::IsTitlePageText(text->GetTextType())) continue;
      if (auto* data = KindCast<DCsvText>(text->GetData(2, 1))) data->SetViewMode((BYTE)hide);
    }
  }
  ACFindEvents frames;
  frames.AddEvtType(25);
  frames.SetDepth(1);
  frames.Apply(perf);
  for (POSITION pos = frames.GetEvents().GetHeadPosition(); pos;)
    if (DCsvBase* data = BlockData(frames.GetEvents().GetNext(pos))) data->SetHidden(hide);
}

// ---------------------------------------------------------------------------
// Track layout, numbers and the view.

int CPaginate::DoInitialTrackLayout() {
  {
    ACDirty dirty(1);
    dirty.AddDirtyType(9);
    dirty.SetDepth(1);
    dirty.Apply(m_pConductorStaff);
  }
  MCPage* page = m_pLayout->GetPage(0, 0);
  if (Flag(5) || !page || !page->GetSystem(0, 0)) {
    m_pLayout->SetupDefaultPage(m_pConductorStaff, 1, nullptr);
  } else {
    // Every staff shown, the one system rebuilt, every measure on it.
    CArray<int, int&>& visible = m_pLayout->GetVisibleTracks();
    CArray<int, int&> all;
    all.SetSize(visible.GetSize());
    for (INT_PTR i = 0; i < all.GetSize(); ++i) all[i] = 1;
    m_pLayout->EditVisibleTracks(0, 0, all, -1);
    m_pLayout->ResetPages(0, 0, 1);
    m_pLayout->UpdateTracks(m_pConductorStaff, 0, -1);
    m_pLayout->UpdatePages(m_pConductorStaff, 0, -1, m_pView, 0);
    page = m_pLayout->GetPage(0, 0);
    if (MCSystem* system = page ? page->GetSystem(0, 0) : nullptr) {
      List measures(10);
      for (POSITION pos = GetFirstMeasurePosition(); pos; GetNextPosition(pos)) measures.AddTail(MeasureAt(pos));
      system->UpdateMeasures(measures);
    }
  }
  m_nPage = m_nSystem = 0;
  m_ptCurrent = GetCurrentSystemVirtualPosition();
  const int d = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) * MCLayoutMgr::GetDefaultMeasureWidth();
  if (POSITION first = GetFirstMeasurePosition()) {
    m_list.RemoveAll();
    GroupSystem(MeasureAt(first), 0);
    page = m_pLayout->GetPage(0, 0);
    if (MCSystem* system = page ? page->GetSystem(0, 0) : nullptr) system->SetTime(*MeasureAt(first)->GetTime());
  }
  for (POSITION pos = GetFirstMeasurePosition(); pos; GetNextPosition(pos)) {
    ECConductorMeasure* m = MeasureAt(pos);
    DCsvConductorMeasure* data = DataOf(m);
    if (!data) break;
    RoundPoint(m_ptCurrent);
    data->SetPosition(m_ptCurrent.x, m_ptCurrent.y, 0, 0);
    int w = MediateMeasure(m, 1);
    MCRulerRuler* ruler = data->GetRuler();
    int k = ruler->GetMinimumWidth();
    if (k == 0xFFFF) {
      ruler->SetOptimumWidth(6);
      k = ruler->GetMinimumWidth();
    }
    if (k < d) {
      w = d;
      if (*m->GetTime() == MCTime::TimeZero()) w += (ruler->GetPrologX(4) & 0x7FFF);
    }
    SetWidth(data, *ruler, w, 6, 1);
    CPoint rounded(w, 0);
    RoundPoint(rounded);
    data->SetWidth(rounded.x, m_byLayoutIndex, 1);
    m_ptCurrent.x += rounded.x;
    UpdateProgressBar();
  }
  UpdateMeasureNumbers();
  return 0;
}

void CPaginate::UpdateTrackSize() {
  if (!m_pLayout || !m_pConductorStaff) return;
  MCPage* page = m_pLayout->GetPage(0, 0);
  MCSystem* system = page ? page->GetSystem(0, 0) : nullptr;
  if (!system) return;
  const CRect margin = m_pLayout->GetMarginOffsets(0);
  DCsvConductorMeasure* last = DataOf(m_pConductorStaff->GetMeasure(0, m_pConductorStaff->GetMaxMeasureNumber()));
  if (!last) return;
  const int width = last->GetEndPosition().x - margin.right;
  const int height = margin.top + system->GetSystemSize().cy + MCLayoutMgr::GetPageOffset().cy - margin.bottom;
  m_pLayout->SetBackgroundSize(CSize(width, height));
}

void CPaginate::UpdateMeasureNumbers() {
  if (!m_pLayout) return;
  if (!m_pChildren) GetConductorStaffChildren();
  int k = m_pLayout->GetMeasureOffset();
  int number = 1;
  for (POSITION pos = GetFirstMeasurePosition(); pos; GetNextPosition(pos)) {
    DCsvConductorMeasure* data = DataOf(MeasureAt(pos));
    if (!data) break;
    if (k > 0) {
      data->SetMeasureIndex(-1);
      --k;
    } else {
      data->SetMeasureIndex(number++);
    }
  }
  if (m_pNotateInfo) m_pNotateInfo->SetUpdateNumbers(0);
}

void CPaginate::UpdateViewSize() {
  if (!IsPageView()) UpdateTrackSize();
  if (!m_pView || !m_pLayout || Flag(3)) return;
  if (m_pNotateInfo && m_pNotateInfo->IsRealTimeRecording()) return;
  const CRect all = m_pLayout->GetBackgroundRect(-1);
  // Setting the size lays the view out again and paints all of it at once,
  // within the edit's step and before the step has finished (measure numbers
  // were not drawn yet). Pages of an unchanged size are drawn anew by the
  // next paint instead; the track mode's margin follows the size as before.
  const int cx = std::abs(all.Width()), cy = std::abs(all.Height());
  if (!IsPageView() || m_pView->GetExtent() != CRect(0, 0, cx, m_pView->IsFlipped(nullptr) ? -cy : cy)) {
    m_pView->SetViewSize(CSize(cx, cy));
  } else if (m_pView->GetSafeHwnd()) {
    m_pView->SetNeedsDraw(TRUE);
    m_pView->Invalidate(FALSE);
  }
  const CRect first = m_pLayout->GetBackgroundRect(0);
  const int w = first.Width(), h = std::abs(first.Height());
  if (!IsPageView()) {
    // An empty score has no measures or staves: divide by at least 1.
    const int measures = std::max(1, m_pConductorStaff ? m_pConductorStaff->GetMaxMeasureNumber() : 0);
    const int staves = std::max(1, m_pConductorStaff ? m_pConductorStaff->GetMaxStaffNumber() : 0);
    m_pView->SetPageScroll(CSize(MulDiv(8, w, measures), MulDiv(5, h, staves)));
    m_pView->SetLineScroll(CSize(MulDiv(1, w, measures), h / 20));
  } else {
    m_pView->SetPageScroll(CSize(w, h));
    m_pView->SetLineScroll(CSize(w / 10, h / 20));
  }
}

// ---------------------------------------------------------------------------
// Extraction.

void CPaginate::ResetExtraction() {
  for (POSITION pos = GetFirstMeasurePosition(); pos; GetNextPosition(pos))
    if (DCsvConductorMeasure* data = DataOf(MeasureAt(pos))) {
      data->GetRuler()->SetCollapse(0);
      data->HideMeasures(0);
    }
}

int CPaginate::PrepareForExtraction() {
  int n = 0, any = 0;
  POSITION runStart = nullptr;
  for (POSITION pos = GetFirstMeasurePosition(); pos; GetNextPosition(pos)) {
    DCsvConductorMeasure* data = DataOf(MeasureAt(pos));
    if (!data) break;
    MCRulerRuler* ruler = data->GetRuler();
    if (ruler->ContinueCollapse()) {
      if (n == 0) runStart = pos;
      ++n;
    } else if (ruler->StartCollapse()) {
      if (n > 0 && n >= m_nCollapseThreshold) {
        POSITION end = pos;
        any |= 1;
        CollapseMeasures(runStart, end, n);
      }
      runStart = pos;
      n = 1;
    } else {
      if (n > 0 && n >= m_nCollapseThreshold) {
        POSITION end = pos;
        any |= 1;
        CollapseMeasures(runStart, end, n);
      }
      n = 0;
    }
  }
  if (n > 0 && n >= m_nCollapseThreshold) {
    POSITION end = nullptr;
    any |= 1;
    CollapseMeasures(runStart, end, n);
  }
  return any;
}

int CPaginate::CollapseMeasures(POSITION& first, POSITION& end, int count) {
  ECConductorMeasure* f = MeasureAt(first);
  POSITION last = end;
  if (last) {
    GetPrevPosition(last);
  } else {
    for (POSITION p = first; p; GetNextPosition(p)) last = p;
  }
  DCsvConductorMeasure* fd = DataOf(f);
  if (!fd || !last) return 0;
  DCsvConductorMeasure* ed = DataOf(MeasureAt(last));
  if (!ed) return 0;
  if (ed != fd) ed->GetRuler()->MediateProlog(*fd->GetRuler());
  const CPoint at = fd->GetPosition(0, 0, 0, 0);
  for (POSITION p = last; p; GetPrevPosition(p)) {
    DCsvConductorMeasure* d = DataOf(MeasureAt(p));
    if (!d) break;
    if (p == last) {
      d->GetRuler()->SetCollapseCount(count);
      d->GetRuler()->SetCollapse(1);
      d->GetRuler()->SetCollapsedHead(4);
      d->HideMeasures(2);
    } else {
      d->GetRuler()->SetCollapse(1);
      d->HideMeasures(1);
    }
    d->SetPosition(at.x, at.y, 0, 0);
    if (p == first) break;
  }
  return 0;
}

void CPaginate::UpdateExtractedPositions() {
  POSITION pos = nullptr;
  for (POSITION p = GetFirstMeasurePosition(); p; GetNextPosition(p)) pos = p;
  CPoint at(0, 0);
  int have = 0;
  for (; pos; GetPrevPosition(pos)) {
    DCsvConductorMeasure* d = DataOf(MeasureAt(pos));
    if (!d) continue;
    if (d->GetRuler()->IsCollapsedHead()) {
      at = d->GetPosition(0, 0, 0, 0);
      have = 1;
    } else if (have && d->GetRuler()->IsCollapsed()) {
      d->SetPosition(at.x, at.y, 0, 0);
    }
  }
}

#include "grafton/MCSkyline.h"
#include "grafton/KindCast.h"

#include <algorithm>
#include <climits>

#include "grafton/DCsvBase.h"
#include "grafton/DCsvChordSymbol.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvDynamic.h"
#include "grafton/DCsvFlowControl.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvTempo.h"
#include "grafton/DCsvText.h"
#include "grafton/DCsvTie.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCMusicFont.h"
#include "grafton/PointerTable.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"

long long MCSkyline::LeastGap(const std::vector<Reach>& above, std::vector<Reach>& below) {
  long long least = LLONG_MAX;
  if (below.empty()) return least;
  // The widest eighth of the boxes below (measures, beams, lines) is read
  // apart, highest first: the first of them a box above meets is the
  // nearest. The others by their left, each with the furthest right reached
  // up to it: for a box above, those that start left of its right are read
  // from the last back, until none before reaches past its left (which no
  // narrow box keeps far behind). A box above that could not come nearer
  // than the least found is passed over.
  auto width = [](const Reach& r) { return r.right - r.left; };
  size_t narrow = below.size();
  if (const size_t most = below.size() / 8) {
    std::vector<long long> widths(below.size());
    for (size_t k = 0; k < below.size(); ++k) widths[k] = width(below[k]);
    std::nth_element(widths.begin(), widths.end() - (ptrdiff_t)most - 1, widths.end());
    const long long cut = *(widths.end() - (ptrdiff_t)most - 1);
    narrow = (size_t)(std::partition(below.begin(), below.end(), [&](const Reach& r) { return width(r) <= cut; }) -
                      below.begin());
  }
  const auto narrowEnd = below.begin() + (ptrdiff_t)narrow;
  std::sort(narrowEnd, below.end(), [](const Reach& a, const Reach& b) { return a.y > b.y; });
  std::sort(below.begin(), narrowEnd, [](const Reach& a, const Reach& b) { return a.left < b.left; });
  std::vector<long long> reach(narrow);
  long long highest = LLONG_MIN, furthest = LLONG_MIN;
  for (size_t k = 0; k < below.size(); ++k) {
    if (k < narrow) reach[k] = furthest = std::max(furthest, below[k].right);
    highest = std::max(highest, below[k].y);
  }
  for (const Reach& a : above) {
    if (least != LLONG_MAX && a.y - highest >= least) continue;
    for (auto b = narrowEnd; b != below.end() && (least == LLONG_MAX || a.y - b->y < least); ++b)
      if (b->left < a.right && b->right > a.left) {
        least = a.y - b->y;
        break;
      }
    size_t k = std::lower_bound(below.begin(), narrowEnd, a.right,
                                [](const Reach& b, long long right) { return b.left < right; }) -
               below.begin();
    while (k-- > 0 && reach[k] > a.left)
      if (below[k].right > a.left) least = std::min(least, a.y - below[k].y);
  }
  return least;
}

// ---------------------------------------------------------------------------
// MCSkyline

MCSkyline::Box MCSkyline::FromFrame(const CRect& frame, int staff) {
  return {(int)std::min(frame.left, frame.right), (int)std::max(frame.left, frame.right),
          (int)std::min(frame.top, frame.bottom), (int)std::max(frame.top, frame.bottom), staff};
}

bool MCSkyline::Meet(const Box& a, const Box& b, int gap) {
  if (a.staff && b.staff && a.staff != b.staff) return false;
  return a.left - gap < b.right && b.left < a.right + gap && a.bottom - gap < b.top && b.bottom < a.top + gap;
}

void MCSkyline::Add(const Box& box) {
  if (box.left == box.right || box.bottom == box.top) return;  // draws nothing
  m_boxes.push_back(box);
}

int MCSkyline::Clearance(const Box& box, int above, int gap) const {
  if (box.left == box.right || box.bottom == box.top) return 0;
  Box at = box;
  int shift = 0;
  // Each round passes every frame met: at most one round a frame.
  for (size_t round = 0; round <= m_boxes.size(); ++round) {
    int need = 0;
    for (const Box& other : m_boxes)
      if (Meet(at, other, gap))
        need = std::max(need, above ? other.top + gap - at.bottom : at.top + gap - other.bottom);
    if (need == 0) break;
    if (!above) need = -need;
    at.bottom += need;
    at.top += need;
    shift += need;
  }
  return shift;
}

// ---------------------------------------------------------------------------
// Clearing the marks of a layout

namespace {

enum : int {
  kAccentId = 0,
  kAccidentalId = 1,
  kBeamId = 7,
  kChordId = 12,
  kChordSymbolId = 13,
  kConductorMeasureId = 16,
  kDynamicId = 21,
  kFlowControlId = 24,
  kGraceNoteId = 27,
  kLyricId = 30,
  kMeasureId = 32,
  kNoteId = 37,
  kRestId = 51,
  kTempoId = 57,
  kTempoEnvId = 58,
  kTextId = 59,
  kTieId = 60,
};

using List = CTypedPtrList<MCEventList, ECBase*>;

DCsvBase* DataOf(ECBase* e) { return e ? KindCast<DCsvBase>(e->GetData(2, 0)) : nullptr; }

// Drawn, and with a place and a frame that can be read.
bool Readable(DCsvBase* data) {
  return data && !(data->IsHidden() && !data->IsShowHidden()) && !data->PositionDirty() && !data->FrameDirty();
}

CRect FrameOf(DCsvBase* data, BYTE layout) {
  CRect r;
  data->GetVirtualFrame(layout, &r, 0, 0, 0);
  return r;
}

// The order marks are placed in, each outside those before it on its side:
// the tempo mark stands outermost over the staff, under the title only.
enum : int {
  kEndingRank,
  kFlowRank,  // flow symbols and texts, rehearsal marks
  kChordSymbolRank,
  kStaffTextRank,
  kDynamicRank,
  kTempoRank,
  kTitleRank,
};

// A mark that may move: its clearing record, the order of its kind, its
// side, its staff (0: the conductor's, over the whole system) and its last
// point (an ending's end, a lyric's hyphen or line end; the others have
// one). A lyric's rank is its verse.
struct Mark {
  DCsvBase* data;
  MCClearShift* clear;
  int rank, above, staff, last;
  MCTime time;
  int order;
};

// What stands in one system: its columns and the marks to place.
struct System {
  MCTime start;
  std::vector<ECBase*> columns;
  std::vector<std::pair<ECBase*, int>> measures;  // the staves' measures and their staff numbers
  std::vector<Mark> marks;
  std::vector<Mark> lyrics;               // one piece each; placed as lines, by staff and verse
  std::vector<MCSkyline::Box> obstacles;  // marks of the staves that stay
  bool hasLyrics = false;
  bool inRange = true;  // holds a time of the range cleared, or is read beside it
  bool place = true;    // holds a time of the range cleared
};

bool IsMovingFlow(BYTE type) { return type >= 3 && type <= 12; }  // segno, coda, repeat texts

// Every point of a mark moves alike.
void Move(const Mark& mark, int dy, BYTE layout) {
  for (int point = 0; dy && point <= mark.last; point += std::max(1, mark.last)) {
    const CPoint p = mark.data->GetPosition(layout, 0, point, 0);
    mark.data->SetPosition(p.x, p.y + dy, point, 0);
  }
}

// Takes a mark back to its own place, undoing what the last clearing did
// (a mark placed again since stands elsewhere); returns the y it stood at.
int OwnPlace(const Mark& mark, BYTE layout) {
  const int y = mark.data->GetPosition(layout, 0, 0, 0).y;
  if (mark.clear->shift != 0 && y == mark.clear->y) Move(mark, -mark.clear->shift, layout);
  return y;
}

// Moves a mark from its own place by the shift, keeps the record, adds its
// frame to the skyline (when one is given) and what it left and reached to
// dirty. 1 when it stands elsewhere than at the y it stood at before.
int Settle(const Mark& mark, int from, int shift, BYTE layout, MCSkyline* sky, DirtyRect* dirty) {
  const CRect before = FrameOf(mark.data, layout);
  Move(mark, shift, layout);
  const int y = mark.data->GetPosition(layout, 0, 0, 0).y;
  mark.clear->y = y;
  mark.clear->shift = shift;
  const CRect after = FrameOf(mark.data, layout);
  if (sky) sky->Add(MCSkyline::FromFrame(after, mark.staff));
  if (y == from) return 0;
  if (dirty) {
    // Where it stood: its frame before, raised back from its own place.
    const int back = from - (y - shift);
    dirty->AddRect(before.left, before.top + back, before.right, before.bottom + back);
    dirty->AddRect(after.left, after.top, after.right, after.bottom);
  }
  return 1;
}

// The voice of a note, chord, grace note or beam (a beam's is its first
// member's); -1 when it has none.
int VoiceOf(ECBase* e) {
  for (int depth = 0; e && depth < 4; ++depth) {
    if (MCVoiceTrack* word = e->GetVoiceTrack(); word && !word->IsConverted()) return (int)word->GetVoice();
    List* children = e->GetChildren();
    e = children && !children->IsEmpty() ? children->GetHead() : nullptr;
  }
  return -1;
}

// What one voice of a measure draws.
struct Ink {
  MCSkyline::Box box;
  int voice;
};

// The shift, in whole staff spaces towards the side given (1 up, 0 down),
// that takes a rest of a voice clear of what the other voices draw.
int RestClearance(MCSkyline::Box box, int voice, int above, int space, const std::vector<Ink>& ink) {
  const int step = above ? space : -space;
  int shift = 0;
  // Each step passes at least one staff space of what it met; a rest goes
  // no further than the staff's height and ledger room allow a note to.
  for (int n = 0; n < 24; ++n) {
    bool met = false;
    for (const Ink& other : ink)
      if (other.voice >= 0 && other.voice != voice && box.left < other.box.right && other.box.left < box.right &&
          box.bottom < other.box.top && other.box.bottom < box.top) {
        met = true;
        break;
      }
    if (!met) return shift;
    box.bottom += step;
    box.top += step;
    shift += step;
  }
  return 0;
}

// Moves the rests of a measure of several voices off the notes and beams
// of the other voices, by whole staff spaces away from the staff's middle
// (a rest in the middle the shorter way); each then joins the skyline.
int ClearRests(std::vector<Mark>& rests, const std::vector<Ink>& ink, DCsvMeasure* measure, BYTE layout, MCSkyline* sky,
               DirtyRect* dirty) {
  const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  int moved = 0;
  for (Mark& rest : rests) {
    const int from = OwnPlace(rest, layout);
    const MCSkyline::Box box = MCSkyline::FromFrame(FrameOf(rest.data, layout), rest.staff);
    const int y = rest.data->GetPosition(layout, 0, 0, 0).y, middle = measure->GetYPositionForRest(rest.rank, 1);
    int shift = 0;
    // A rest the user placed stays where the user put it.
    if (!static_cast<DCsvRest*>(rest.data)->GetUserOverride() && rest.data->GetOffset(layout, 0, 0) == CPoint(0, 0)) {
      if (y > middle)
        shift = RestClearance(box, rest.rank, 1, space, ink);
      else if (y < middle)
        shift = RestClearance(box, rest.rank, 0, space, ink);
      else {
        const int up = RestClearance(box, rest.rank, 1, space, ink);
        const int down = RestClearance(box, rest.rank, 0, space, ink);
        shift = up == 0 ? down : down == 0 ? up : up <= -down ? up : down;
      }
    }
    moved += Settle(rest, from, shift, layout, sky, dirty);
  }
  return moved;
}

// The room a mark moved off what it met keeps from it: a quarter staff
// space, so that its ink does not touch the ink it cleared.
int MarkGap() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 4; }

// Places the marks of a system in turn, then its lyric lines.
void PlaceMarks(System& system, BYTE layout, MCSkyline& sky, DirtyRect* dirty, int& moved) {
  const int gap = MarkGap();
  std::stable_sort(system.marks.begin(), system.marks.end(), [](const Mark& a, const Mark& b) -> bool {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.time != b.time) return a.time < b.time;
    return a.order < b.order;
  });
  for (Mark& mark : system.marks) {
    const int from = OwnPlace(mark, layout);
    MCSkyline::Box box = MCSkyline::FromFrame(FrameOf(mark.data, layout), mark.staff);
    // A mark the user moved stays where the user put it.
    const int shift = mark.data->GetOffset(layout, 0, 0) != CPoint(0, 0) ? 0 : sky.Clearance(box, mark.above, gap);
    moved += Settle(mark, from, shift, layout, &sky, dirty);
  }
  // The lyrics of a verse on a staff keep one line: it moves down as far
  // as its syllable that meets most needs.
  std::stable_sort(system.lyrics.begin(), system.lyrics.end(), [](const Mark& a, const Mark& b) -> bool {
    if (a.staff != b.staff) return a.staff < b.staff;
    return a.rank < b.rank;  // the verse
  });
  for (size_t first = 0; first < system.lyrics.size();) {
    size_t end = first;
    while (end < system.lyrics.size() && system.lyrics[end].staff == system.lyrics[first].staff &&
           system.lyrics[end].rank == system.lyrics[first].rank)
      ++end;
    std::vector<int> from;
    for (size_t k = first; k < end; ++k) from.push_back(OwnPlace(system.lyrics[k], layout));
    int shift = 0;
    for (size_t round = 0; round <= (size_t)sky.GetCount(); ++round) {
      int more = 0;
      for (size_t k = first; k < end; ++k) {
        MCSkyline::Box box = MCSkyline::FromFrame(FrameOf(system.lyrics[k].data, layout), system.lyrics[k].staff);
        box.bottom += shift;
        box.top += shift;
        more = std::min(more, sky.Clearance(box, 0));
      }
      if (more == 0) break;
      shift += more;
    }
    for (size_t k = first; k < end; ++k) moved += Settle(system.lyrics[k], from[k - first], shift, layout, &sky, dirty);
    first = end;
  }
}

// The measure numbers of a system's columns, measured on dc: each keeps its
// place unless it meets what the staves draw, and otherwise moves away from
// the staff by the overlap; then it joins the skyline.
void PlaceNumbers(System& system, CDC* dc, MCSkyline& sky, DirtyRect* dirty, int& moved) {
  const int above = DCsvConductorMeasure::s_nMeasureNum == 1;
  for (ECBase* column : system.columns) {
    auto* data = KindCast<DCsvConductorMeasure>(DataOf(column));
    if (!data) continue;
    const int was = data->GetNumberShift();
    data->SetNumberShift(0);
    const CRect own = data->GetMeasureNumberBox(dc);
    const int shift = own.IsRectNull() ? 0 : sky.Clearance(MCSkyline::FromFrame(own, 0), above, MarkGap());
    data->SetNumberShift(shift);
    if (own.IsRectNull()) continue;
    // The number moved by its shift.
    sky.Add(MCSkyline::FromFrame(CRect(own.left, own.top + shift, own.right, own.bottom + shift), 0));
    if (shift == was) continue;
    ++moved;
    if (dirty) {
      dirty->AddRect(own.left, own.top + was, own.right, own.bottom + was);
      dirty->AddRect(own.left, own.top + shift, own.right, own.bottom + shift);
    }
  }
}

}  // namespace

int PlaceMarksClear(ECConductor* conductor, BYTE layout, CDC* dc, DirtyRect* dirty, const MCTime& from,
                    const MCTime& to, std::vector<MCSystemInk>* inks) {
  ECConductorStaff* conductorStaff = conductor ? conductor->GetConductorStaff() : nullptr;
  List* columns = conductorStaff ? conductorStaff->GetChildren() : nullptr;
  if (!columns) return 0;

  // The systems, by the columns' places: a new line starts lower or further left.
  std::vector<System> systems;
  CPoint last(0, 0);
  for (POSITION pos = columns->GetHeadPosition(); pos;) {
    ECBase* column = columns->GetNext(pos);
    DCsvBase* data = column->GetEventId() == kConductorMeasureId ? DataOf(column) : nullptr;
    if (!data || !column->GetTime()) continue;
    const CPoint at(data->GetX(layout, 0, 0, 0), data->GetY(layout, 0, 0, 0));
    if (systems.empty() || std::abs(at.y - last.y) > 20 || at.x < last.x) {
      systems.emplace_back();
      systems.back().start = *column->GetTime();
    }
    systems.back().columns.push_back(column);
    last = at;
  }
  if (systems.empty()) return 0;
  for (size_t i = 0; i < systems.size(); ++i)
    systems[i].place = systems[i].inRange =
        !(to < systems[i].start) && (i + 1 == systems.size() || from < systems[i + 1].start);
  // What the systems beside the range draw is read as it stands.
  for (size_t i = 0; inks && i < systems.size(); ++i)
    systems[i].inRange =
        systems[i].place || (i > 0 && systems[i - 1].place) || (i + 1 < systems.size() && systems[i + 1].place);
  // The index of the system that holds a time; -1 before the first.
  auto systemIndex = [&](const MCTime& t) -> int {
    auto it = std::upper_bound(systems.begin(), systems.end(), t,
                               [](const MCTime& time, const System& s) { return time < s.start; });
    return (int)(it - systems.begin()) - 1;
  };
  auto systemAt = [&](const MCTime& t) -> System* {
    const int i = systemIndex(t);
    return i < 0 ? nullptr : &systems[i];
  };

  // The marks: the conductor's from its staff, chord symbols from each staff's measures.
  int order = 0;
  // What spans systems stays; each of its pieces is in the skyline of
  // every system cleared (a piece meets only what stands in its own).
  std::vector<MCSkyline::Box> spanning;
  auto addPieces = [&](std::vector<MCSkyline::Box>& out, DCsvSplit* data, int staff) {
    for (int piece = 0; piece < std::max(1, data->GetSplitSize()); ++piece) {
      CRect r;
      data->GetVirtualFrame(layout, &r, 0, 0, piece);
      out.push_back(MCSkyline::FromFrame(r, staff));
    }
  };
  auto addConductorMark = [&](ECBase* e) {
    DCsvBase* data = DataOf(e);
    if (data && data->FrameDirty() && dc) data->UpdateFrame(dc, layout);
    System* system = e->GetTime() ? systemAt(*e->GetTime()) : nullptr;
    if (!Readable(data) || !system) return;
    if (auto* flow = KindCast<DCsvFlowControl>(data)) {
      const BYTE type = static_cast<ECFlowControl*>(e)->GetFlowControlType();
      if (type == 2 && flow->GetSplitSize() > 1) return addPieces(spanning, flow, 0);
      if (!system->inRange) return;
      if (IsMovingFlow(type))
        // Segno and coda stand above; the texts by their location.
        system->marks.push_back(
            {data, &flow->GetClearShift(), kFlowRank, type <= 4 || !flow->GetLocation(), 0, 0, *e->GetTime(), order++});
      else if (type == 2)
        system->marks.push_back(
            {data, &flow->GetClearShift(), kEndingRank, 1, 0, flow->GetControlSize() - 1, *e->GetTime(), order++});
    } else if (auto* text = KindCast<DCsvText>(data)) {
      // The title page's texts over the first system stand outermost (those
      // the page puts lower, at its foot, stay and are no ink of the
      // system); rehearsal marks go with the flow texts. A staff's name
      // stays beside its staff.
      const BYTE type = static_cast<ECText*>(e)->GetTextType();
      if (!system->inRange || type == 3) return;
      if (ECText::IsTitlePageText(type)) {
        DCsvBase* column = DataOf(system->columns.front());
        if (column && FrameOf(data, layout).CenterPoint().y > column->GetY(layout, 0, 0, 0))
          system->marks.push_back({data, &text->GetClearShift(), kTitleRank, 1, 0, 0, *e->GetTime(), order++});
      } else if (type == 14 || type == 15)
        system->marks.push_back({data, &text->GetClearShift(), kFlowRank, 1, 0, 0, *e->GetTime(), order++});
    } else if (auto* tempo = KindCast<DCsvTempo>(data)) {
      const int type = static_cast<ECTempo*>(e)->GetTempoType();
      if (DCsvTempo::IsRange((BYTE)type)) return addPieces(spanning, tempo, 0);
      if (system->inRange && type != 29)  // a pause on the top line belongs there
        system->marks.push_back(
            {data, &tempo->GetClearShift(), kTempoRank, !tempo->GetLocation(), 0, 0, *e->GetTime(), order++});
    }
  };
  for (POSITION pos = columns->GetHeadPosition(); pos;) {
    ECBase* child = columns->GetNext(pos);
    const int id = child->GetEventId();
    if (id == kFlowControlId || id == kTextId) addConductorMark(child);
    if (id != kTempoEnvId) continue;
    List* points = child->GetChildren();
    for (POSITION p = points ? points->GetHeadPosition() : nullptr; p;) {
      ECBase* point = points->GetNext(p);
      if (point->GetEventId() == kTempoId) addConductorMark(point);
    }
  }
  // A staff text or a single dynamic of a staff: placed in turn above or
  // below as its location says; one between the staves of a grand staff
  // stays. Hairpins and gradual marks stay, and are met in each system
  // they cross.
  auto addStaffMark = [&](ECBase* e, int track) {
    DCsvBase* data = DataOf(e);
    if (!data || !e->GetTime()) return;
    if (data->FrameDirty() && dc) data->UpdateFrame(dc, layout);
    if (!Readable(data)) return;
    if (systemIndex(*e->GetTime()) < 0) return;
    const size_t first = (size_t)systemIndex(*e->GetTime());
    if (auto* text = KindCast<DCsvText>(data)) {
      if (static_cast<ECText*>(e)->GetTextType() != 0 || !systems[first].inRange) return;
      const int location = text->GetLocation();
      if (location == 1)
        systems[first].obstacles.push_back(MCSkyline::FromFrame(FrameOf(data, layout), track));
      else
        systems[first].marks.push_back(
            {data, &text->GetClearShift(), kStaffTextRank, location == 0, track, 0, *e->GetTime(), order++});
    } else if (auto* dynamic = KindCast<DCsvDynamic>(data)) {
      if (dynamic->IsRange()) {
        for (int piece = 0; piece < std::max(1, dynamic->GetSplitSize()); ++piece) {
          if (first + piece >= systems.size()) break;
          CRect r;
          dynamic->GetVirtualFrame(layout, &r, 0, 0, piece);
          if (systems[first + piece].inRange)
            systems[first + piece].obstacles.push_back(MCSkyline::FromFrame(r, track));
        }
        return;
      }
      if (!systems[first].inRange) return;
      const BYTE location = dynamic->GetLocation();
      if (location == DCsvDynamic::kBetween)
        systems[first].obstacles.push_back(MCSkyline::FromFrame(FrameOf(data, layout), track));
      else
        systems[first].marks.push_back({data, &dynamic->GetClearShift(), kDynamicRank, location == DCsvDynamic::kAbove,
                                        track, 0, *e->GetTime(), order++});
    }
  };
  // A tie's arc, in each system it crosses: the marks over a tied high
  // note keep clear of it as of the note.
  auto addTie = [&](ECBase* e, int track) {
    auto* data = KindCast<DCsvTie>(DataOf(e));
    if (data && data->FrameDirty() && dc && !data->PositionDirty()) data->UpdateFrame(dc, layout);
    if (!Readable(data) || !e->GetTime() || systemIndex(*e->GetTime()) < 0) return;
    const size_t first = (size_t)systemIndex(*e->GetTime());
    for (int piece = 0; piece < std::max(1, data->GetSplitSize()) && first + piece < systems.size(); ++piece) {
      CRect r;
      data->GetVirtualFrame(layout, &r, 0, 0, piece);
      if (systems[first + piece].inRange) systems[first + piece].obstacles.push_back(MCSkyline::FromFrame(r, track));
    }
  };
  // The staves' measures of the systems in the range, in time order as the
  // systems are; their chord symbols, and whether they hold lyrics. The
  // staves' texts, and the dynamics of their envelopes.
  const int staves = conductor->GetMaxTrackNumber(1);
  for (int track = 1; track <= staves; ++track) {
    ECBase* staff = conductor->GetTrack(1, track, 0);
    List* measures = staff ? staff->GetChildren() : nullptr;
    size_t at = 0;
    for (POSITION pos = measures ? measures->GetHeadPosition() : nullptr; pos;) {
      ECBase* measure = measures->GetNext(pos);
      if (measure->GetEventId() == kTextId) addStaffMark(measure, track);
      if (measure->GetEventId() == kTieId) addTie(measure, track);
      if (measure->GetEventId() != kMeasureId) {
        List* points = measure->GetChildren();
        for (POSITION p = points && measure->GetEventId() != kTextId ? points->GetHeadPosition() : nullptr; p;) {
          ECBase* point = points->GetNext(p);
          if (point->GetEventId() == kDynamicId) addStaffMark(point, track);
        }
      }
      if (measure->GetEventId() != kMeasureId || !measure->GetTime()) continue;
      const MCTime& time = *measure->GetTime();
      if (time < systems[at].start) continue;
      while (at + 1 < systems.size() && !(time < systems[at + 1].start)) ++at;
      System& system = systems[at];
      if (!system.inRange) continue;
      system.measures.push_back({measure, track});
      List* children = measure->GetChildren();
      for (POSITION p = children ? children->GetHeadPosition() : nullptr; p;) {
        ECBase* e = children->GetNext(p);
        const int id = e->GetEventId();
        if (id == kLyricId) system.hasLyrics = true;
        if (id != kChordSymbolId || !e->GetTime()) continue;
        auto* data = KindCast<DCsvChordSymbol>(DataOf(e));
        // Placing it left its frame to be measured.
        if (data && data->FrameDirty() && dc) data->UpdateFrame(dc, layout);
        if (Readable(data))
          system.marks.push_back({data, &data->GetClearShift(), kChordSymbolRank, 1, track, 0, *e->GetTime(), order++});
      }
    }
  }

  int moved = 0;
  MCSkyline sky;
  PointerTable<ECBase, char> seen;
  std::vector<ECBase*> stack;
  std::vector<MCSkyline::Box> pieces;
  std::vector<Ink> ink;
  std::vector<Mark> rests;
  std::vector<MCSkyline::Box> drawn;  // what the skyline leaves out: staves, slurs
  std::vector<DCsvBase::AncestorPlace> placesKept;
  for (System& system : systems) {
    if (!system.inRange) continue;
    drawn.clear();
    // Without marks only the rests of measures of several voices move.
    const bool numbers = system.place && dc && DCsvConductorMeasure::s_nMeasureNum != 0 &&
                         std::any_of(system.columns.begin(), system.columns.end(), [](ECBase* column) {
                           auto* data = KindCast<DCsvConductorMeasure>(DataOf(column));
                           return data && !data->GetMeasureNumberText(DCsvConductorMeasure::s_nMeasureNumOpt).IsEmpty();
                         });
    const bool marks = system.place && (!system.marks.empty() || system.hasLyrics || numbers);
    // The skyline: what the staves of the system draw.
    sky.Clear();
    for (const MCSkyline::Box& box : spanning) sky.Add(box);
    // The pieces the skyline took: one that frames nothing is left out.
    const size_t spanned = sky.GetBoxes().size();
    for (const MCSkyline::Box& box : system.obstacles) sky.Add(box);
    seen.Clear();
    for (const auto& [measure, track] : system.measures) {
      auto* measureData = KindCast<DCsvMeasure>(DataOf(measure));
      const bool voices = system.place && measureData && measureData->GetNumberOfVoices() > 1;
      if (!marks && !voices && !inks) continue;
      ink.clear();
      rests.clear();
      {
        // Nothing moves while the measure's frames are read: what stands
        // above each element is worked out once (in the storage of the
        // measure before).
        DCsvBase::AncestorPlacesKept places;
        places.entries.swap(placesKept);
        if (inks && Readable(measureData)) drawn.push_back(MCSkyline::FromFrame(FrameOf(measureData, layout), track));
        stack.assign(1, measure);
        while (!stack.empty()) {
          ECBase* e = stack.back();
          stack.pop_back();
          List* children = e->GetChildren();
          for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
            ECBase* child = children->GetNext(pos);
            if (!seen.Insert(child, 0).second) continue;  // a note is also its beam's child
            const int id = child->GetEventId();
            switch (id) {
              case kAccentId:
              case kAccidentalId:
              case kBeamId:
              case kChordId:
              case kGraceNoteId:
              case kNoteId:
                if (DCsvBase* data = DataOf(child)) {
                  // A frame left stale (stems a beam set since) is measured
                  // again, or the marks would clear the old one.
                  if ((voices || marks || inks) && data->FrameDirty() && dc) data->UpdateFrame(dc, layout);
                  if (!Readable(data)) break;
                  const MCSkyline::Box box = MCSkyline::FromFrame(FrameOf(data, layout), track);
                  sky.Add(box);
                  if (voices && id != kAccentId && id != kAccidentalId) ink.push_back({box, VoiceOf(child)});
                }
                break;
              case kRestId:
                if (auto* rest = KindCast<DCsvRest>(DataOf(child))) {
                  if (rest->FrameDirty() && dc) rest->UpdateFrame(dc, layout);
                  if (!Readable(rest)) break;
                  if (voices)
                    rests.push_back(
                        {rest, &rest->GetClearShift(), child->GetVoice(), 0, track, 0, *child->GetTime(), 0});
                  else
                    sky.Add(MCSkyline::FromFrame(FrameOf(rest, layout), track));
                }
                break;
              case kLyricId:
                if (auto* lyric = KindCast<DCsvLyric>(DataOf(child)); Readable(lyric)) {
                  if (lyric->GetSplitSize() == 1 && system.place)
                    system.lyrics.push_back({lyric, &lyric->GetClearShift(), static_cast<ECLyric*>(child)->GetVerse(),
                                             0, track, lyric->GetControlSize() - 1, *child->GetTime(), order++});
                  else {  // over several systems: stays, and the others keep clear of it
                    pieces.clear();
                    addPieces(pieces, lyric, track);
                    for (const MCSkyline::Box& box : pieces) sky.Add(box);
                  }
                }
                break;
              default:
                if (DCsvBase* data = DataOf(child); inks && Readable(data)) {
                  if (auto* split = KindCast<DCsvSplit>(data); split && split->GetSplitSize() > 1) break;
                  drawn.push_back(MCSkyline::FromFrame(FrameOf(data, layout), track));
                }
                break;
            }
            if (id == kBeamId || id == kChordId || id == kNoteId || id == kGraceNoteId) stack.push_back(child);
          }
        }
        placesKept.swap(places.entries);
        placesKept.clear();
      }
      if (!rests.empty()) moved += ClearRests(rests, ink, measureData, layout, &sky, dirty);
    }
    if (numbers) PlaceNumbers(system, dc, sky, dirty, moved);
    if (marks) PlaceMarks(system, layout, sky, dirty, moved);
    if (!system.place)
      for (const Mark& mark : system.marks)
        drawn.push_back(MCSkyline::FromFrame(FrameOf(mark.data, layout), mark.staff));
    if (!inks) continue;
    inks->push_back({system.start, std::move(drawn)});
    drawn.clear();
    // The pieces of what spans systems belong to other systems too.
    inks->back().boxes.insert(inks->back().boxes.end(), sky.GetBoxes().begin() + spanned, sky.GetBoxes().end());
  }
  return moved;
}

#include "grafton/MCSkyline.h"

#include <algorithm>
#include <unordered_set>

#include "grafton/DCsvBase.h"
#include "grafton/DCsvChordSymbol.h"
#include "grafton/DCsvFlowControl.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvTempo.h"
#include "grafton/DirtyRect.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"

// ---------------------------------------------------------------------------
// MCSkyline

MCSkyline::Box MCSkyline::FromFrame(const CRect& frame, int staff) {
  return {(int)std::min(frame.left, frame.right), (int)std::max(frame.left, frame.right),
          (int)std::min(frame.top, frame.bottom), (int)std::max(frame.top, frame.bottom), staff};
}

bool MCSkyline::Meet(const Box& a, const Box& b) {
  if (a.staff && b.staff && a.staff != b.staff) return false;
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

void MCSkyline::Add(const Box& box) {
  if (box.left == box.right || box.bottom == box.top) return;  // draws nothing
  m_boxes.push_back(box);
}

int MCSkyline::Clearance(const Box& box, int above) const {
  if (box.left == box.right || box.bottom == box.top) return 0;
  Box at = box;
  int shift = 0;
  // Each round passes every frame met: at most one round a frame.
  for (size_t round = 0; round <= m_boxes.size(); ++round) {
    int need = 0;
    for (const Box& other : m_boxes)
      if (Meet(at, other)) need = std::max(need, above ? other.top - at.bottom : at.top - other.bottom);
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
  kFlowControlId = 24,
  kGraceNoteId = 27,
  kLyricId = 30,
  kMeasureId = 32,
  kNoteId = 37,
  kRestId = 51,
  kTempoId = 57,
  kTempoEnvId = 58,
};

using List = CTypedPtrList<MCEventList, ECBase*>;

DCsvBase* DataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

// Drawn, and with a place and a frame that can be read.
bool Readable(DCsvBase* data) {
  return data && !(data->IsHidden() && !data->IsShowHidden()) && !data->PositionDirty() && !data->FrameDirty();
}

CRect FrameOf(DCsvBase* data, BYTE layout) {
  CRect r;
  data->GetVirtualFrame(layout, &r, 0, 0, 0);
  return r;
}

// A mark that may move: its clearing record, the order of its kind
// (endings, flow symbols and texts, tempo marks, then chord symbols), its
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
  std::vector<Mark> lyrics;  // one piece each; placed as lines, by staff and verse
  bool hasLyrics = false;
  bool inRange = true;  // holds a time of the range cleared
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
// frame to the skyline and what it left and reached to dirty. 1 when it
// stands elsewhere than at the y it stood at before.
int Settle(const Mark& mark, int from, int shift, BYTE layout, MCSkyline& sky, DirtyRect* dirty) {
  const CRect before = FrameOf(mark.data, layout);
  Move(mark, shift, layout);
  const int y = mark.data->GetPosition(layout, 0, 0, 0).y;
  mark.clear->y = y;
  mark.clear->shift = shift;
  const CRect after = FrameOf(mark.data, layout);
  sky.Add(MCSkyline::FromFrame(after, mark.staff));
  if (y == from) return 0;
  if (dirty) {
    // Where it stood: its frame before, raised back from its own place.
    const int back = from - (y - shift);
    dirty->AddRect(before.left, before.top + back, before.right, before.bottom + back);
    dirty->AddRect(after.left, after.top, after.right, after.bottom);
  }
  return 1;
}

}  // namespace

int PlaceMarksClear(ECConductor* conductor, BYTE layout, CDC* dc, DirtyRect* dirty, const MCTime& from,
                    const MCTime& to) {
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
    if (systems.empty() || std::abs(at.y - last.y) > 20 || at.x < last.x) systems.push_back({*column->GetTime(), {}});
    systems.back().columns.push_back(column);
    last = at;
  }
  if (systems.empty()) return 0;
  for (size_t i = 0; i < systems.size(); ++i)
    systems[i].inRange = !(to < systems[i].start) && (i + 1 == systems.size() || from < systems[i + 1].start);
  auto systemAt = [&](const MCTime& t) -> System* {
    auto it = std::upper_bound(systems.begin(), systems.end(), t,
                               [](const MCTime& time, const System& s) { return time < s.start; });
    return it == systems.begin() ? nullptr : &*(it - 1);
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
    if (auto* flow = dynamic_cast<DCsvFlowControl*>(data)) {
      const BYTE type = static_cast<ECFlowControl*>(e)->GetFlowControlType();
      if (type == 2 && flow->GetSplitSize() > 1) return addPieces(spanning, flow, 0);
      if (!system->inRange) return;
      if (IsMovingFlow(type))
        // Segno and coda stand above; the texts by their location.
        system->marks.push_back(
            {data, &flow->GetClearShift(), 1, type <= 4 || !flow->GetLocation(), 0, 0, *e->GetTime(), order++});
      else if (type == 2)
        system->marks.push_back(
            {data, &flow->GetClearShift(), 0, 1, 0, flow->GetControlSize() - 1, *e->GetTime(), order++});
    } else if (auto* tempo = dynamic_cast<DCsvTempo*>(data)) {
      const int type = static_cast<ECTempo*>(e)->GetTempoType();
      if (DCsvTempo::IsRange((BYTE)type)) return addPieces(spanning, tempo, 0);
      if (system->inRange && type != 29)  // a pause on the top line belongs there
        system->marks.push_back(
            {data, &tempo->GetClearShift(), 2, !tempo->GetLocation(), 0, 0, *e->GetTime(), order++});
    }
  };
  for (POSITION pos = columns->GetHeadPosition(); pos;) {
    ECBase* child = columns->GetNext(pos);
    const int id = child->GetEventId();
    if (id == kFlowControlId) addConductorMark(child);
    if (id != kTempoEnvId) continue;
    List* points = child->GetChildren();
    for (POSITION p = points ? points->GetHeadPosition() : nullptr; p;) {
      ECBase* point = points->GetNext(p);
      if (point->GetEventId() == kTempoId) addConductorMark(point);
    }
  }
  // The staves' measures of the systems in the range, in time order as the
  // systems are; their chord symbols, and whether they hold lyrics.
  const int staves = conductor->GetMaxTrackNumber(1);
  for (int track = 1; track <= staves; ++track) {
    ECBase* staff = conductor->GetTrack(1, track, 0);
    List* measures = staff ? staff->GetChildren() : nullptr;
    size_t at = 0;
    for (POSITION pos = measures ? measures->GetHeadPosition() : nullptr; pos;) {
      ECBase* measure = measures->GetNext(pos);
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
        auto* data = dynamic_cast<DCsvChordSymbol*>(DataOf(e));
        // Placing it left its frame to be measured.
        if (data && data->FrameDirty() && dc) data->UpdateFrame(dc, layout);
        if (Readable(data))
          system.marks.push_back({data, &data->GetClearShift(), 3, 1, track, 0, *e->GetTime(), order++});
      }
    }
  }

  int moved = 0;
  MCSkyline sky;
  std::unordered_set<ECBase*> seen;
  std::vector<ECBase*> stack;
  std::vector<MCSkyline::Box> pieces;
  for (System& system : systems) {
    if (!system.inRange || (system.marks.empty() && !system.hasLyrics)) continue;
    // The skyline: what the staves of the system draw.
    sky.Clear();
    for (const MCSkyline::Box& box : spanning) sky.Add(box);
    seen.clear();
    for (const auto& [measure, track] : system.measures) {
      stack.assign(1, measure);
      while (!stack.empty()) {
        ECBase* e = stack.back();
        stack.pop_back();
        List* children = e->GetChildren();
        for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
          ECBase* child = children->GetNext(pos);
          if (!seen.insert(child).second) continue;  // a note is also its beam's child
          const int id = child->GetEventId();
          switch (id) {
            case kAccentId:
            case kAccidentalId:
            case kBeamId:
            case kChordId:
            case kGraceNoteId:
            case kNoteId:
            case kRestId:
              if (DCsvBase* data = DataOf(child); Readable(data))
                sky.Add(MCSkyline::FromFrame(FrameOf(data, layout), track));
              break;
            case kLyricId:
              if (auto* lyric = dynamic_cast<DCsvLyric*>(DataOf(child)); Readable(lyric)) {
                if (lyric->GetSplitSize() == 1)
                  system.lyrics.push_back({lyric, &lyric->GetClearShift(), static_cast<ECLyric*>(child)->GetVerse(), 0,
                                           track, lyric->GetControlSize() - 1, *child->GetTime(), order++});
                else {  // over several systems: stays, and the others keep clear of it
                  pieces.clear();
                  addPieces(pieces, lyric, track);
                  for (const MCSkyline::Box& box : pieces) sky.Add(box);
                }
              }
              break;
            default: break;
          }
          if (id == kBeamId || id == kChordId || id == kNoteId || id == kGraceNoteId) stack.push_back(child);
        }
      }
    }
    std::stable_sort(system.marks.begin(), system.marks.end(), [](const Mark& a, const Mark& b) -> bool {
      if (a.rank != b.rank) return a.rank < b.rank;
      if (a.time != b.time) return a.time < b.time;
      return a.order < b.order;
    });
    for (Mark& mark : system.marks) {
      const int from = OwnPlace(mark, layout);
      MCSkyline::Box box = MCSkyline::FromFrame(FrameOf(mark.data, layout), mark.staff);
      // A mark the user moved stays where the user put it.
      const int shift = mark.data->GetOffset(layout, 0, 0) != CPoint(0, 0) ? 0 : sky.Clearance(box, mark.above);
      moved += Settle(mark, from, shift, layout, sky, dirty);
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
      for (size_t k = first; k < end; ++k)
        moved += Settle(system.lyrics[k], from[k - first], shift, layout, sky, dirty);
      first = end;
    }
  }
  return moved;
}

// The passes that bring display data up to date after an edit: ACDirty marks
// what has gone stale, ACPosition lays the elements out again (children
// before their parent; accents, lyrics, ornaments, slurs, texts, ties,
// transpositions, trills and tuplets deferred to DoLast, after every note),
// ACCalculateFrame recomputes glyph frames, ACRemoveOffsets drops the user's
// drag offsets of one layout and ACSetCue switches elements between normal
// and cue size.
//
// Dirty kinds (the numbers put in ACDirty's list, not the flag bits): 0 time,
// 1 chord, 2 stem, 3 beam, 4 value, 5 spelling, 6 multivoice, 7 rest, 8
// frame, 9 position, 10 collision, 11 assemble, 12 the data's own dirty mark.
//
// None of these takes a lock: a walk reads and writes the display data it
// visits, so a caller off the user-interface thread runs ACDirty and
// ACCalculateFrame under the performance's lock.
#pragma once

#include <functional>
#include <vector>

#include <unordered_set>

#include "grafton/ACsvBase.h"
#include "grafton/DCsvBase.h"

class ACCreateData;
class ACUpdateRuler;
class CDC;
class DCsvBase;
class DirtyRect;
class ECConductorStaff;
class ECEnvelope;
class MCScrollView;

// Staff measures a dirty-marking walk found wholly before its range. A later
// walk whose range starts no earlier, on a score whose times have not
// changed, passes them over without looking inside (one spacing of the
// systems walks the score once per span, in time order).
struct MeasuresBefore {
  std::unordered_set<ECBase*> measures;
  float start = 0.0f;
};

class ACDirty : public ACsvBase {
 public:
  // The kinds list with room for n kinds; empty marks every kind.
  explicit ACDirty(int n = 0);
  // Appends the kind unless it is listed.
  void AddDirtyType(int kind);
  // Removes every occurrence.
  void RemoveDirtyType(int kind);
  int DoAction(ECBase* event) override;

  void RememberBefore(MeasuresBefore* before) { m_pBefore = before; }

  // -1 and 14 every voice; 0-15 only elements of that voice (15 also
  // unassigned ones); the children of a skipped element are still walked.
  int m_nVoice;

 protected:
  void Mark(DCsvBase* data, int kind);
  // Whether anything below a measure is not wholly before the range, by the
  // walk's own time test, without acting on it.
  // layoutBound: something below is judged by its laid-out extent (an
  // ending), so the answer may change with the layout.
  bool ReachesRange(ECBase* measure, bool& layoutBound);
  CArray<unsigned char, unsigned char> m_kinds;
  MeasuresBefore* m_pBefore = nullptr;
};

class ACCalculateFrame : public ACsvBase {
 public:
  ACCalculateFrame() : m_pDC(nullptr), m_layout(0) {}
  void SetDC(CDC* dc) { m_pDC = dc; }
  void SetLayoutID(unsigned char layout) { m_layout = layout; }
  // 1: the kinds the positioning walk places last keep their frames for a
  // later walk (their frames follow their places).
  void SkipDeferred(int on) { m_bSkipDeferred = on & 1; }
  // -1 without a DC; UpdateFrame on frame-dirty data.
  int DoAction(ECBase* event) override;

 protected:
  CDC* m_pDC;
  BYTE m_layout;
  int m_bSkipDeferred = 0;
};

class ACPosition : public ACRelativesFirst {
 public:
  ACPosition();
  void SetStaffParent(ECBase* parent) { m_pStaffParent = parent; }
  // The view snaps positions to its device pixels through its conversions.
  void SetView(MCScrollView* view) { m_pView = view; }
  void SetDC(CDC* dc) { m_pDC = dc; }
  void SetLayoutID(unsigned char layout) { m_layout = layout; }
  // Positions the deferred elements, and those deferred while they are
  // walked, each once; empties the list. Returns 1.
  virtual int DoLast();
  virtual void SetTimeRange(MCTime& start, MCTime& end, unsigned char type);

  int Apply(ECBase* event) override;
  // For a walk that begins at a measure: the staff above it (null for a
  // conductor measure), with no measure or element entered yet.
  void EnterStaff(ECBase* staff) {
    m_pCurStaff = staff;
    m_pCurMeasure = m_pCurEvent = nullptr;
  }
  // 1: conductor and staff measures, and what they hold, are passed over.
  void SkipMeasures(int on) { m_bSkipMeasures = on & 1; }
  // The clefs of each hand kept in the caller's pair (hand 0 and 1) and not
  // forgotten when a walk begins, for walks of one measure after another
  // over a score that does not change meanwhile; null: the walk's own.
  void UseClefs(DCsvBase::WalkClef* clefs) { m_pClefs = clefs; }
  // The kinds placed by DoLast, after every note.
  static bool IsDeferredKind(int id);
  // Clears tree mode for good: the measure and staff entered stay unknown.
  int Apply(MCEventList* list, int goOn) override;
  int DoAction(ECBase* event) override;

  CTypedPtrList<MCEventList, ECBase*>& GetDeferred() { return m_deferred; }

  // Places an element in the middle of another's placing (a beam turning its
  // chords' stems, a chord aligning its accidentals, a slur placing its end
  // notes): snapped to the device's pixels as the walk placing on this
  // thread snaps what it places itself, so that a first pass places as any
  // later one; as placed when no walk runs. Returns what Position returned.
  static int PlaceNow(DCsvBase* data, ECBase* staffParent, ECStaff* staff, ECMeasure* measure, ECBase* event,
                      BYTE layout);

 protected:
  int DoEnvelope(ECEnvelope* envelope);
  int DoDefault(ECBase* event);
  BYTE IsTimeRange(ECBase* event, int checkParent);
  ECConductor* GetConductor();
  // Position on dirty data; snapped to device pixels by the view's
  // conversions on the context's own steps.
  void PositionData(DCsvBase* data);
  void Snap(DCsvBase* data);

  ECBase* m_pStaffParent;
  ECBase* m_pCurStaff;
  ECBase* m_pCurMeasure;
  ECBase* m_pCurEvent;
  CTypedPtrList<MCEventList, ECBase*> m_deferred;
  MCTime m_start;
  MCTime m_end;
  BYTE m_rangeType;
  int m_bUseTime;
  int m_bTreeMode;
  MCScrollView* m_pView;
  CDC* m_pDC;
  BYTE m_layout;
  // The clef of each hand as the walk last found it, forgotten when a new
  // walk begins (the score may have changed between walks).
  DCsvBase::WalkClef m_clefs[2];
  int m_nApplyDepth = 0;
  int m_bSkipMeasures = 0;
  DCsvBase::WalkClef* m_pClefs = nullptr;

 private:
  // Apply for the kinds that are more than the current element.
  [[gnu::noinline]] int ApplyOther(ECBase* event, int id);

  KindAsked m_asked;  // the element DoAction is called on from Apply
};

// Calls fn for every measure (conductor and staff measure) of the staves
// of a conductor staff, measure column by measure column: each measure of
// the conductor staff, then each staff's measures up to its time, staff by
// staff; after the last column, what the staves hold beyond it. Each
// measure comes once, in its staff's order; other children are passed over.
void ForEachMeasureByColumn(ECConductorStaff* staves, const std::function<void(ECBase* measure, int staff)>& fn);

// The passes of the view run measure column by measure column: every
// measure of a column (its conductor measure, then each staff's) is made,
// fed to the rulers, framed and placed within a few columns, so that each
// pass finds the column's elements still in cache. The passes are the
// caller's, each optional, in this order for a column: m_pCreate on each
// measure, m_afterCreate, m_pRulers on each (a column's rulers are
// whole before any of its measures is placed), then per measure
// m_pFramesFirst, m_pPosition (with DoLast after the measure when
// m_bDoLastEach), m_pFrames. No pass takes a range here.
class ACColumnPasses {
 public:
  ACCreateData* m_pCreate = nullptr;
  // Once for each column, with its measures, between m_pCreate and m_pRulers.
  std::function<void(const std::vector<ECBase*>& measures)> m_afterCreate;
  ACUpdateRuler* m_pRulers = nullptr;
  ACCalculateFrame* m_pFramesFirst = nullptr;
  ACPosition* m_pPosition = nullptr;
  int m_bDoLastEach = 0;
  ACCalculateFrame* m_pFrames = nullptr;

  // The whole score below the conductor, as the passes walking it whole
  // one after another leave it: what lies outside the measures is made
  // before the columns and fed to the rulers at the column of its time;
  // after the columns it is placed, the deferred kinds are placed
  // (DoLast), and everything placed last gets its frame.
  void Run(ECConductor* conductor);
  // The measures alone, column by column; those starting before start or
  // after end (when given) are passed over. The staff of a measure is not
  // named to the positioning walk: its elements find it themselves.
  void RunColumns(ECConductor* conductor, const MCTime* start = nullptr, const MCTime* end = nullptr);

 private:
  // whole: the walk's staff named to the positioning walk, the deferred
  // kinds' frames left for after DoLast.
  void Columns(ECConductor* conductor, const MCTime* start, const MCTime* end, int whole,
               const std::function<void(int column)>& feedOutside);
};

class ACRemoveOffsets : public ACBase {
 public:
  explicit ACRemoveOffsets(unsigned char layout) : ACBase(0), m_layout(layout) {}
  int DoAction(ECBase* event) override;

 protected:
  BYTE m_layout;
};

class ACSetCue : public ACBase {
 public:
  // Marks the beam holding a note for assembly, positioning and redraw, and
  // returns it; installed with the view's redraw collector. Without it (or
  // without a collector) beams keep their size.
  typedef ECBase* (*DirtyBeamFn)(DirtyRect* collector, ECBase* note);
  static DirtyBeamFn s_pfnDirtyBeam;

  ACSetCue() : ACBase(0), m_bCue(0), m_pDirtyRect(nullptr) {}
  void SetCue(int cue) { m_bCue = cue; }
  int IsCue() const { return m_bCue; }
  void SetDirtyRect(DirtyRect* collector) { m_pDirtyRect = collector; }
  int DoAction(ECBase* event) override;

 protected:
  int m_bCue;
  DirtyRect* m_pDirtyRect;
};

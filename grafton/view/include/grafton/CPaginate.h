// The notation view's paginator: turns the conductor staff's measures into
// systems and pages (page view) or one long system (track view), fits each
// system to its width, numbers the measures, folds empty measures of
// extracted parts, reports progress and keeps the view's scroll area in step.
// Runs on the interface thread.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"
#include "platform/geometry.h"

class CDC;
class CGrafton;
class CNotateInfo;
class DirtyRect;
class ECBase;
class ECConductor;
class ECConductorMeasure;
class ECConductorStaff;
class ECMeter;
class ECPerformance;
struct MeasuresBefore;
class MCLayout;
class MCPage;
class MCSystem;
class MCRuler;
class MCRulerRuler;
class DCsvConductorMeasure;

struct MCSystemInk;

class CPaginate {
 public:
  typedef CTypedPtrList<MCEventList, ECBase*> List;

  CPaginate();
  ~CPaginate();
  CPaginate(const CPaginate&) = delete;
  CPaginate& operator=(const CPaginate&) = delete;

  void Attach(CGrafton* view) { m_pView = view; }
  void SetCurrentLayout(MCLayout* layout, unsigned char index);
  MCLayout* GetCurrentLayout() const { return m_pLayout; }
  void SetNotateInfo(CNotateInfo* info, DirtyRect* dirty) {
    m_pNotateInfo = info;
    m_pDirty = dirty;
  }
  void SetDirtyRect(DirtyRect* dirty) { m_pDirty = dirty; }
  void SetPrinting(int on) { SetFlag(3, on & 1); }
  void SetRepaginateAfterRecord(int on) { SetFlag(4, on & 1); }
  // The next full pass of an already paginated page layout (a document just
  // opened) keeps the widths stored with it wherever they still fit.
  void SetKeepStoredWidths(int on) { m_nKeepStored = on & 1; }
  void SetCollapseMeasures(int) { SetFlag(0, 1); }
  int GetCollapsemeasure() const { return Flag(0); }
  void SetPaginateMode(unsigned char mode) { m_byMode = mode; }
  unsigned char GetPaginateMode() const { return m_byMode; }
  int GetCollapseThreshold() const { return m_nCollapseThreshold; }
  void SetRepaginateAll(int);
  void Prepare(CDC* dc);
  // 2 while the automatic notation runs, 3 inside a running pass, else 1.
  int BeginPaginate(int prepaginate);

  // (Protected in spirit; open to the tests.)
  void SetStartPosition(POSITION pos) { m_posStart = pos; }
  POSITION GetStartPosition() const { return m_posStart; }
  int GetPageIndex() const { return m_nPage; }
  int GetSystemIndex() const { return m_nSystem; }
  CPoint GetCurrentPoint() const { return m_ptCurrent; }
  void SetCurrentPoint(CPoint pt) { m_ptCurrent = pt; }
  List& GetSystemList() { return m_list; }

  // Breaking and fitting.
  int GetNextSystem(int mediate);
  int BalanceLine(POSITION pos, CArray<int, int>& flags, int room, int taken);
  int StartSigns();
  // The levels a line is fitted through: a line that took the next one in
  // may be set as tight as the tightest spacing.
  int FitLevels() const { return m_nSqueeze ? 7 : kFillLevel + 1; }
  int GetSystemWidth(List& list);
  int GetLineCount(List& list) { return (int)list.GetCount(); }
  void SetSystemToMinWidth(List& list, int level);
  int CompressOrExpandSystem(POSITION& next, int override, int levels);
  void ExpandSystem(List& list, int extra);
  void ForceCompressSystem(List& list, int right, int excess);
  int SetWidth(DCsvConductorMeasure* data, MCRulerRuler& ruler, int width, int maxLevel, int force);
  int MediateMeasure(ECBase* measure, int);
  void InitialMediateAll();
  void SetHeadOfSystem();
  // System starts and ends: clefs and keys repeated at a system's start (at
  // every start with flag 6, else at the top of each page; a clef change on
  // the break always), courtesy keys and meter at its end (flag 7).
  int AddMirrorsToSystem();
  void AddPrologForSystem(ECBase* measure);
  void AddPostlogForSystem();
  // Drops the courtesy postlog of a measure that no longer ends a system;
  // its prolog copies stay.
  void RemovePostlogFromMeasure(POSITION node);
  int MediateMirrors(List& list);
  void SetYPositionForSystem();
  void IncrementYPosition();
  CPoint GetCurrentSystemVirtualPosition();
  void UpdateSystemInfo();
  static int BreakCondition(MCTime* t, const MCTime* start, const MCTime* end, unsigned char mode);
  void SetupStartAndRange(MCTime& t, unsigned char mode, unsigned char);

  // Repagination after an edit.
  void SetupRepaginateRange();
  int SetupRepaginate();
  void RepaginateToEnd();
  // 1 when a line kept its measures' widths though it no longer fits them
  // (Unfitted).
  int RepaginateRange();
  void UpdateSystemHard(List& list);
  // 1 when the line, none of its measures sized by hand, is filled (its
  // lines are filled again after the edit), or when a measure of it is
  // narrower than its tightest spacing.
  int Unfitted(List& list);
  // The lines from the page of the edit on are filled again, as a fresh
  // layout fills them: measures go on to the next line where they no longer
  // fit.
  void RefillFromPage();
  // Whether every measure of the list has a stored width in this layout and
  // together they still fit the line.
  int HasStoredWidths(List& list);
  void UpdateSystemStored(List& list);
  // The level a fresh layout spaces a line's measures at.
  int FillLevel(MCSystem* system);
  // The level a measure is spaced at for a line's level: at the fill level
  // and tighter, a measure whose events stand a sixteenth or more apart is
  // set a level or two closer.
  int SpacedLevel(DCsvConductorMeasure* data, int level);
  // Spaces the measure at the level SpacedLevel gives, then widens it where
  // its staff texts (chord names) would meet or pass its end.
  void Space(DCsvConductorMeasure* data, int level);
  // A staff text of a staff measure: its time from the measure's start (256
  // ticks a quarter), its frame's left offset from that time's x, its width.
  struct TextRoom {
    int tick, left, width;
  };
  const std::vector<TextRoom>* TextsOf(ECBase* staffMeasure);
  void MakeTextRoom(DCsvConductorMeasure* data);
  // Keep 0: 1 when the measure still fits at its width; 0 when not, or
  // when it needs less room than before the edit (page layout; narrower
  // then tells so). Keep 1: the measure keeps its width.
  int UpdateMeasureFixed(ECBase* measure, int keep, int* narrower = nullptr);
  int UpdateSystemFixed(ECConductor* conductor, ECBase* measure, int force, int first = 0);
  int MediateSystem(List& list, int);

  // Range 3 (measures or tracks inserted) and range 7 (a measure's width
  // set by hand).
  void RepaginateFromMeasure();
  void PaginateChangeMeasureWidth();
  void TrackChangeMeasureWidth();

  // Track layout after an edit.
  void SetupRetrack();
  void RetrackToEnd();
  void RetrackRange();
  void ResolveRulers();
  // Lyric blocks (1 when there are any): after the music of a page layout,
  // in a band below the track layout's line.
  int GetLyricBlocks(List& list);
  int PaginateLyricBlocks();
  int TrackLyricBlocks();
  // Title-page texts and embedded frames hidden (track view) or shown.
  void HideTitlePageText(int hide);

  // Layouts.
  int Paginate();
  void InitialPageSetup();
  int DoInitialPageLayout();
  int DoInitialTrackLayout();
  void UpdateTrackSize();
  void UpdateMeasureNumbers();
  void UpdateViewSize();

  // Barlines of a first layout (changed under the performance's lock).
  void AddBarlines();
  void AddBarline(ECBase* measure);
  int FindBarline(int mode, POSITION& node);
  void AddSystemBarline(ECBase* measure);
  // Braces and brackets of the current system's groups, and its system barline.
  int GroupSystem(ECBase* measure, int withBarlines);
  int AddGroup(ECBase* measure, int secondary, unsigned char type, int first, int last, int id);
  int RemoveGroups();
  // Meter copies in the measures where a meter starts (shown as their
  // prolog meter); removed and made again by passes that ask for them.
  void AddMeterMirrors();
  // From the start node: up to the end of the edited span, or (toEnd 1) of the score.
  void RemoveMirrors(int toEnd = 0);

  // Rulers.
  void CreateRuler();
  ECMeter* GetMeterAtTime(MCTime& t);
  // From the system start: the conductor rulers (and with staves 1 the staff
  // rulers) emptied to their meter's grid, postlogs dropped.
  void ResetRulers(int staves);
  // Conductor rulers without groups take the first staff's ruler.
  void InitRuler();
  // Tuplet groups and bases of a staff measure's tuplets, and groups of a
  // finer resolution where a note is shorter than the resolution.
  void UpdateRulerWithTuplets(ECBase* measure, ECMeter* meter, MCRuler& ruler, unsigned short resolution);
  // Ledger room of measures inserted at the edited span, from their systems
  // (fromSystems 1) or from the first inserted measure of each staff.
  void UpdateNewMeasures(int fromSystems);
  // A conductor measure's barlines to its barline's x (a start barline to 0).
  void PositionBarlines(ECBase* measure);

  // Extraction.
  void ResetExtraction();
  int PrepareForExtraction();
  int CollapseMeasures(POSITION& first, POSITION& end, int count);
  void UpdateExtractedPositions();

  // The room left of the first system that the widest staff name of the
  // shown staves needs, from the names' frames.
  int NameIndent();

 protected:
  ECPerformance* GetBaseEvent();
  ECConductor* GetConductor();
  int GetConductorStaffChildren();
  POSITION GetFirstMeasurePosition();
  int GetNextPosition(POSITION& pos);
  int GetPrevPosition(POSITION& pos);
  ECConductorMeasure* MeasureAt(POSITION pos);
  static DCsvConductorMeasure* DataOf(ECBase* measure);
  void RoundPoint(CPoint& pt);
  void UseDC(CDC* dc);
  void LoadPreferences();
  void SavePreferences() {}
  void StartProgressBar();
  void UpdateProgressBar();
  void EndProgressBar();
  int ProgressShown();
  int SetupInitialPaginate();
  void Prepaginate(ECConductor* conductor, int rt);
  MCTime StartMeasureTime();
  int DoPaginate(ECConductor* conductor);
  void Predraw(ECConductor* conductor, int rt);
  // Predraw's positioning, before the marks are cleared of the notes.
  void PredrawPositions(ECConductor* conductor, int rt);
  // Frames and positions of the measures of every staff from start to end.
  void PositionMeasures(ECConductor* conductor, MCTime start, MCTime end, int frames);
  // Measures from start to end marked moved, framed and positioned again
  // with their contents.
  void PlaceAgain(ECConductor* conductor, MCTime start, MCTime end, MeasuresBefore* before = nullptr);
  // Marks cleared from from to to, then the systems of each page moved
  // apart for what they draw; 1 when anything moved.
  int ClearAndSpace(ECConductor* conductor, MCTime from, MCTime to);
  // Moves the systems of each page apart where what one draws below would
  // meet what the next draws above; returns the spans of the systems moved,
  // each from a moved system's start to the start of the system after it,
  // in time order, adjacent ones joined (empty when none moved). Learns the
  // room each system needs above it, and the first page that cannot make
  // the room its systems need. With moves: each column moved and by how
  // much, in time order.
  std::vector<std::pair<MCTime, MCTime>> SpaceSystems(const std::vector<MCSystemInk>& inks,
                                                      std::vector<std::pair<MCTime, int>>* moves = nullptr);
  // How far the staves of a system that grew moved within it (by track,
  // negative downwards), for the measures from start to end.
  struct StaffShift {
    MCTime start, end;
    std::vector<int> dy;
  };
  // For each span (disjoint, in time order, as SpaceSystems gives them):
  // what the staves hold there moved after its columns' moves (in time
  // order), as placing it again would move it, when every element there
  // follows its measure: 1 done, 2 done and it holds lyrics to clear; 0,
  // with nothing moved, when something there is placed from elsewhere (ties,
  // slurs, texts, marks of the staves, what links it to another system) and
  // the span is to be placed again.
  // The staves of the systems that grew move by their shifts besides their
  // columns' moves.
  std::vector<int> FollowColumns(ECConductor* conductor, const std::vector<std::pair<MCTime, MCTime>>& spans,
                                 const std::vector<std::pair<MCTime, int>>& moves,
                                 const std::vector<StaffShift>& shifts = {});
  // Gives a staff of a system more ledger room above it where what the
  // staff above draws would come near what it draws; the staves below
  // follow, the system grows and its ink moves with them. Returns the spans
  // of the systems that grew, as SpaceSystems does; keeps how far each staff
  // of each of them moved (m_staffShifts).
  std::vector<std::pair<MCTime, MCTime>> SpaceStaves(std::vector<MCSystemInk>& inks);
  // Takes back the room SpaceStaves gave the systems of the pages from
  // first on: their lines may hold other bars once laid out again.
  // The pages from first up to last (not included; -1: to the end).
  void GiveBackStaffRoom(int first, int last = -1);
  // How much SpaceStaves let the system that starts at t grow; 0 if it did not.
  long long StaffGrowth(const MCTime& t) const;
  // Where system of page ends: the start of the next system of music in
  // use, on that page or a later one; TimeMax after the last.
  MCTime SystemEnd(int page, int system) const;
  // Adds the span of a system to spans in time order, extending the last
  // span when it ends where the system starts.
  static void AddSpan(std::vector<std::pair<MCTime, MCTime>>& spans, const MCTime& start, const MCTime& end);
  // Adds the spans of more to spans, joining those that meet.
  static void JoinSpans(std::vector<std::pair<MCTime, MCTime>>& spans,
                        const std::vector<std::pair<MCTime, MCTime>>& more);
  // The pages from the page on laid out again, each at its own number of
  // systems (hand 0) or taking only the systems that fit it with the room
  // they need (hand 1); then placed and spaced again.
  void LayOutPagesAgain(ECConductor* conductor, int page, int hand);
  // After an edit of lines in place in a layout that handed systems on,
  // which left the room above them as it was: the pages from the one before
  // the edited lines are handed on again, by the room table kept from the
  // last pass, up to the first page after them that starts with the line it
  // started with. 0 (nothing done that the full way does not do again) when
  // the edit is not of that kind or that page starts elsewhere.
  int RelayEdit(ECConductor* conductor);
  // The pages first to stop (not included; -1: to the end) laid out again,
  // handing systems on; 1 when page stop starts as before.
  int RelayPages(ECConductor* conductor, int first, int stop);
  // The current page back at its own number of systems when it holds fewer;
  // 1 when it was short.
  int TakeFullPage();
  // Whether the current page has room for one more system after the current
  // one, with the room each needs above it.
  int PageTakesNextSystem(MCPage* page);
  // Frames and positions of a staff's own items (texts, marks, envelopes)
  // from start on; they are placed from its measures.
  void PositionStaffItems(ECConductor* conductor, int staffNumber, MCTime start, MCTime end = MCTime::TimeMax());
  void AddMeasureToList(ECBase* measure);
  int IsPageView();
  int RefitKind();
  MCPage* OpenLyricPage(int index);
  int RightEdge();
  WORD Style();
  POSITION AfterCurrent();
  MCPage* CurrentPage();
  MCSystem* CurrentSystem();

  int Flag(int bit) const { return (m_byFlags >> bit) & 1; }
  void SetFlag(int bit, int on) { m_byFlags = (unsigned char)(on ? m_byFlags | (1 << bit) : m_byFlags & ~(1 << bit)); }

  unsigned char m_byMode;
  int m_nCollapseThreshold;
  int m_nFillLines = 1;  // a fresh layout fills its lines by width
  int m_nKeepStored = 0;
  int m_nSqueeze = 0;  // measures of the next line the line being fitted took in
  // The compression level lines are filled at: half a space between
  // neighbouring noteheads and durations spaced a little closer than at
  // natural spacing, as engravers set a full line.
  static constexpr int kFillLevel = 3;
  POSITION m_posStart;
  POSITION m_posCurrent;
  CPoint m_ptCurrent;
  unsigned short m_nPage;
  unsigned short m_nSystem;
  List m_list;
  unsigned char m_byFlags;
  CGrafton* m_pView;
  // The context the layout is measured and snapped on (the layout's own
  // when there is one), and the one the caller gave, whose window the
  // changed areas are invalidated in.
  CDC* m_pDC;
  CDC* m_pViewDC = nullptr;
  ECConductorStaff* m_pConductorStaff;
  List* m_pChildren;
  DirtyRect* m_pDirty;
  CNotateInfo* m_pNotateInfo;
  MCLayout* m_pLayout;
  unsigned char m_byLayoutIndex;
  // The room each system needs above it beyond its own height (negative:
  // room it leaves), by its start time, as the last spacing measured it;
  // only within one pass.
  std::vector<std::pair<MCTime, long long>> m_needAbove;
  // The staff texts of each staff measure, read once a pass from the staves
  // that hold them.
  std::unordered_map<ECBase*, std::vector<TextRoom>> m_textRoom;
  std::unordered_set<ECBase*> m_textStaves;
  // The ledger room SpaceStaves gave a staff of a system (page, system,
  // track, staff spaces), given back where the pages are laid out again.
  struct StaffRoom {
    int page, system, track, spaces;
  };
  std::vector<StaffRoom> m_staffRoom;
  const MCLayout* m_pStaffRoomLayout = nullptr;  // the layout m_staffRoom is of
  // How far the staves of each system SpaceStaves let grow moved, in time
  // order; only within one pass.
  std::vector<StaffShift> m_staffShifts;
  int m_nOverflowPage = -1;  // the first page without the room its systems need
  int m_nHanding = 0;        // the pages are being laid out again for that
  int m_nRelaying = 0;       // the pages are being laid out again (either way)
  // Pages laid out again from m_nRelayFirst are handed on from their first
  // short page after that pass.
  int m_nWillHand = 0;
  int m_nRelayFirst = -1;
  // The first page that handed systems on, in that layout; the next pass
  // lays out the pages from there at their own counts first.
  const MCLayout* m_pHandedLayout = nullptr;
  int m_nHandedPage = -1;
  // The room table of the pass that last handed systems on, in that layout
  // (null when a later pass may have changed it): complete for the systems
  // from m_roomFrom on. The page that was short of room ended at m_shortEnd.
  std::vector<std::pair<MCTime, long long>> m_roomTable;
  std::vector<StaffShift> m_roomShifts;  // the staves' growth in that layout
  const MCLayout* m_pRoomLayout = nullptr;
  MCTime m_roomFrom, m_shortEnd;
  // The room above the lines edited in place and how far their staves
  // grew, as the last such edit measured them, by their start times.
  std::vector<std::pair<MCTime, std::pair<long long, long long>>> m_editNeeds;
  MCTime m_inksFrom, m_inksTo;  // the span the spacing being run took its inks of
  MCTime m_needFrom, m_needTo;  // the span m_needAbove was measured over
  int m_nEditLines = 0;         // the pass edited lines in place, keeping their measures
  int m_nWantNeeds = 0;         // the spacing measures the room table without a short page
  // A relay stops on reaching page m_nRelayStop (m_nRelayMet: whether it
  // starts there with measure m_relayEnd as before); what a relay clears
  // and feeds ends at m_relayEnd.
  int m_nRelayStop = -1;
  int m_nRelayMet = -1;
  MCTime m_relayEnd = MCTime::TimeMax();
  int m_nLinesLaidOut = 0;

 public:
  // How many lines the paginator has laid out from the pages on (for tests).
  int LinesLaidOut() const { return m_nLinesLaidOut; }
};

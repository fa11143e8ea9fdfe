// Display data of a beam (event id 7): which beams join each pair of
// neighbouring members (the level table), the members' stem directions and
// lengths, the slant, and the beam drawn as one filled path.
//
// Members are the beam's notes (37), chords (12) and grace notes (27) in
// child order; with rests also its rests (51). Column c is the gap between
// member c and member c + 1. Level 0 is the primary beam; element 0 of the
// level table holds the stem x of every member, element k >= 1 the segment
// word of level k per column:
//   1 cleared, 2 half beam from member c pointing right, 4 half beam at
//   member c + 1 pointing left, 8 full beam; 0x100 / 0x200 a midway segment
//   drawn on the stem-down / stem-up side; 0x400 / 0x800 the stem of member
//   c / c + 1 points down.
// The table always holds element 0, so a beam of quarters still draws its
// primary beam.
//
// Attribute word (FCBeam): 2 location (0 above, stems up; 1 below), 3 its
// user override, 4-8 carried, 9 midway, 10 made by the user, 16-23 / 24-31
// left / right end stem lengths in half units (255 none).
// Own flags: 20/21 flat (user), 22/23 rising (user), 24/25 falling (user),
// 26 cross-staff.
//
// Coordinates are twips, y upward; h is the notehead height of the beam's
// size, the beam is h / 2 thick and its levels 3 h / 4 apart. The user's
// vertical offsets of the two ends move the beam line itself: stems,
// drawing, hit test and frame all follow the line through the moved ends.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/FCFields.h"
#include "kernwood/spine/MCEventList.h"

class DCsvNotate;
class DCsvClef;

class DCsvBeam : public DCsvBase {
  DECLARE_SERIAL(DCsvBeam)
  DCSV_KIND_TAG(DCsvBeam, kBeam, kBeam)
 public:
  typedef CTypedPtrList<MCEventList, ECBase*> Members;
  typedef MCPositionBeam::LevelTable LevelTable;

  // Both end stem lengths 255, tick range 0/0, an empty plain beam record.
  DCsvBeam();
  DCsvBeam(const DCsvBeam& other);
  ~DCsvBeam() override;
  // The base part, a deep copy of the record of the source's kind, the
  // attribute word, the tick range and flags 20 to 25 (not 26).
  DCsvBeam& operator=(const DCsvBeam& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Loading a document before version 3: an unassigned beam takes the
  // voice/track word of its first child.
  void PostSerialize(CArchive& ar) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 1 positioned; 0 without members, measure, time, or when a member lacks
  // its display data (the position flag then stays set).
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  BYTE PositioningType() override { return 2; }
  void UpdateFrame(CDC* dc, BYTE layout) override;
  void GetFrame(BYTE layout, CRect* out, int option, int point, int piece) override;
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) override;
  // Vertical offset of the start (point 0) or end; a plain record turns into
  // one with offsets on the first non-zero y.
  void SetOffset(int x, int y, BYTE layout, int point, int piece) override;
  void SetOffset(CPoint p, BYTE layout, int point, int piece) override;

  // Beam grouping.
  void SetBeamTypes(Members& members, ECMeter* meter);
  int SetBeam(int ticksA, int ticksB, int column, unsigned char type, int directionA = 0, int directionB = 0);
  void RemoveHalfBeams(int column);
  void RemoveHalfBeamLeft(int column);
  void RemoveHalfBeamRight(int column);
  static int IsFraction(short a, short b);
  static int NumberOfBeams(int value);
  int NumberOfBeamGroups(Members& members);
  void FindBeamChildren(Members& list, int withRests);
  // A note, grace note or rest itself; for a chord the note its stem starts
  // from; null for anything else.
  static ECBase* FindAnchorNote(ECBase* member);
  static ECBase* GetFirstNoteOrChord(Members& list);
  static ECBase* GetLastNoteOrChord(Members& list);
  static ECBase* GetFirstNote(Members& list) { return FindAnchorNote(GetFirstNoteOrChord(list)); }
  static ECBase* GetLastNote(Members& list) { return FindAnchorNote(GetLastNoteOrChord(list)); }
  static void RemoveFlags(ECBase* member);
  void BreakFullBeam(Members& members, int unit, unsigned char value);
  void SetTickRange(unsigned short start, unsigned short end) {
    m_tickStart = start;
    m_tickEnd = end;
  }
  void GetTickRange(unsigned short* start, unsigned short* end);
  unsigned short GetTickRange();
  LevelTable* GetLevelTable();

  // Attributes.
  void SetLocation(int location, int user);
  int GetLocation() const { return m_attr.GetDirection(); }
  int GetLocationOverride() const { return m_attr.GetDirectionOverride(); }
  void SetMidwayBeam(int value, int) { m_attr.SetMidway(value); }
  int GetMidwayBeam() const { return m_attr.GetMidway(); }
  void SetUser(int value) { m_attr.SetUser(value); }
  int GetUser() const { return m_attr.GetUser(); }
  void SetBeamRests(int value, int) { m_attr.SetBeamRests(value); }
  int GetBeamRests() const { return m_attr.GetBeamRests(); }
  void SetBreakSecondary(int value, int) { m_attr.SetBreakSecondary(value); }
  int GetBreakSecondary() const { return m_attr.GetBreakSecondary(); }
  void SetFlared(int value, int) { m_attr.SetFlare(value); }
  int GetFlared() const { return m_attr.GetFlare(); }
  void SetFlaredDirection(int value, int) { m_attr.SetFlareDirection(value); }
  int GetFlaredDirection() const { return m_attr.GetFlareDirection(); }
  BYTE GetLeftStemLength() const { return m_attr.GetLeftStemLength(); }
  BYTE GetRightStemLength() const { return m_attr.GetRightStemLength(); }
  void SetEndStemLengths(BYTE left, BYTE right) {
    m_attr.SetLeftStemLength(left);
    m_attr.SetRightStemLength(right);
  }
  DWORD GetAttributeWord() const { return m_attr.GetWord(); }
  // Slant: 0 flat, 1 rising, 2 falling; a user choice refuses automatic ones.
  void SetDirection(unsigned char type, int user);
  unsigned char GetDirection() const;
  int IsCrossStaff() const { return Bit(26); }
  int GetSlantBit(int n) const { return Bit(n); }
  void Group() {}
  void _Group(Members&, DCsvClef*, ECMeter*) {}

  // Geometry.
  static int GetMiddleStaffLine(unsigned char staffType, ECMeasure* measure, ECBase* member, int h, int& middle,
                                int& between);
  static int GetDefaultStemLength(ECMeasure* measure, ECBase* owner);
  void CalculateStemDirections(Members& members, int middle, int half);
  // Turns the chords the beam's placing would turn by the count of its
  // members' stems (no override, no midway beam, more stems one way than the
  // other), and arranges them for the layout, so that they are assembled and
  // placed once, the way they end.
  // The placing decides as before; a beam it would not turn leaves all.
  void TurnChordsAhead(unsigned char layout);
  // The rests of the beam's voice between its first and last note move off
  // the beam by whole staff spaces, away from it.
  void ClearRestsUnderBeam(Members& members, BYTE layout);
  void SetStemDirection(int direction);
  void BeamAngle2(unsigned char staffType, ECMeasure* measure, Members& members);
  DCsvNotate* GetMaxChild(Members& members, unsigned char& where);
  DCsvNotate* GetMinChild(Members& members, unsigned char& where);
  int SetStemLength(DCsvNotate* first, DCsvNotate* last, DCsvNotate* highest, DCsvNotate* lowest, int length,
                    int middle, int between, int half);
  int GetTilt(Members& members, DCsvNotate* first, DCsvNotate* last, int yLo, int yHi, int half);
  void TiltBeam(DCsvNotate* first, DCsvNotate* last, unsigned char where, int tilt, int length);
  void TiltMidwayBeam(DCsvNotate* first, DCsvNotate* last, int tilt, int);
  // 0 when an anchor note's display data is missing.
  int InterpolateStemLengths(Members& members, unsigned char layout);
  int ExtendMidwayStems(DCsvNotate* member, int y, LevelTable& table, int column, int h);
  int ExtendMidwayStems(DCsvNotate* first, DCsvNotate* last, LevelTable& table, int h);
  void MoveBeam(int dy, unsigned char layout);
  int EnableCrossStaffMidwayBeam();
  void ClearChildOverrides();

  // The alternative slant procedure; positioning does not call it.
  void BeamAngle(ECStaff* staff, Members& members);
  int FindBeamSlant(Members& members);
  DCsvNotate* FindExtremeInterval(int direction, int mode, int yFirst, int yLast, Members& members, short& distance);
  static int AdjustForSecondary(int value);
  static int UseDistanceFromMiddleLine(int flag, int a, int b) { return flag ? a >= b : a < b; }
  static int UseDistanceFromMiddleLine(DCsvNotate* note, DCsvClef* clef);
  void AdjustStems(DCsvNotate* a, DCsvNotate* b, DCsvNotate* interval, int slant, int distance, int shortest,
                   int middle);

 protected:
  // The beam line's ends with the user's offsets; false without a record.
  bool GetLine(BYTE layout, CPoint& start, CPoint& end);
  int NoteheadHeight() const;
  static int YOnLine(CPoint s, CPoint e, int x);

  FCBeam m_attr;
  unsigned short m_tickStart = 0;
  unsigned short m_tickEnd = 0;
};

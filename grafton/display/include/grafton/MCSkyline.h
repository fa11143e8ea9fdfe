// Marks above and below the staves kept clear of the notes and of each
// other. Per system, the frames of what is drawn there (notes with their
// stems and ledger lines, ties, beams, rests, accents, lyrics, endings) are the
// skyline; the measure numbers and the marks that stand beside the staff
// (endings within one system, flow symbols and repeat texts, chord
// symbols, staff texts, dynamics, tempo marks, titles) are then placed in
// that order, each
// keeping its place unless its frame meets the skyline of its staff, and
// otherwise moving away from the staff by the overlap. A placed mark joins
// the skyline. Layout units (twips, y upward).
#pragma once

#include <vector>

#include "kernwood/spine/MCTime.h"
#include "platform/geometry.h"

class CDC;
class DirtyRect;
class ECConductor;

class MCSkyline {
 public:
  // A frame with bottom below top; staff 0 belongs to every staff (the
  // conductor's marks, which stand over the whole system).
  struct Box {
    int left, right, bottom, top, staff;
  };
  static Box FromFrame(const CRect& frame, int staff);

  void Clear() { m_boxes.clear(); }
  void Add(const Box& box);
  // The shift that takes the box clear of what it meets, keeping gap from
  // it on every side: up (positive) above the staff, down (negative) below;
  // 0 when it meets nothing.
  int Clearance(const Box& box, int above, int gap = 0) const;
  int GetCount() const { return (int)m_boxes.size(); }
  const std::vector<Box>& GetBoxes() const { return m_boxes; }

  // A box's span across and the height one side of it reaches (its bottom
  // above, its top below), each moved as its system stands.
  struct Reach {
    long long left, right, y;
  };
  // The least of a.y - b.y over the boxes of above and below whose spans
  // meet (open: touching is not meeting); LLONG_MAX when none do. Reorders
  // below.
  static long long LeastGap(const std::vector<Reach>& above, std::vector<Reach>& below);

 private:
  static bool Meet(const Box& a, const Box& b, int gap);
  std::vector<Box> m_boxes;
};

// The last clearing of a mark: the y it left the mark at and by how much
// it had moved it, so that the next clearing starts from the mark's own
// place (a mark placed again since has another y).
struct MCClearShift {
  int y = 0;
  int shift = 0;
  // As a mark's measured sizes (DCsvBase::GetMeasuredSizes).
  int Save(int* words) const {
    words[0] = y;
    words[1] = shift;
    return 2;
  }
  int Load(const int* words) {
    y = words[0];
    shift = words[1];
    return 1;
  }
};

// What one system draws, once its marks are placed: the frames of its
// staves, notes, beams, rests, marks and lyrics.
struct MCSystemInk {
  MCTime start;
  std::vector<MCSkyline::Box> boxes;
};

// Clears the marks of the systems of the layout that hold a time from
// from to to; a mark's frame left to be measured is measured on dc (may be
// null). The frames of the marks
// moved, before and after, go to dirty (may be null). Returns how many
// marks stand elsewhere than before. With inks, every system cleared
// also gives what it draws there, in time order.
int PlaceMarksClear(ECConductor* conductor, unsigned char layout, CDC* dc, DirtyRect* dirty, const MCTime& from,
                    const MCTime& to, std::vector<MCSystemInk>* inks = nullptr);

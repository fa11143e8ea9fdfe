// The split base through a kind that positions itself over a list of staff
// measures: pieces per system, frames and hits over pieces, the selected
// piece, the first user offset and the record's limit of 1023 pieces.
#include <gtest/gtest.h>

#include <memory>

#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvSplit.h"
#include "grafton/MCSplitPosition.h"
#include "kernwood/kinds/ECMeasure.h"

namespace {

// Positions as every split kind does: the pieces of the systems its measures
// lie on, from a start to an end point; a frame 100 high above each start.
class SplitProbe : public DCsvSplit {
 public:
  explicit SplitProbe(int points = 2) {
    SetPositionRecord(points == 2 ? (MCPosition*)new MCSplitPosition2 : new MCSplitPosition4);
    m_frame.SetHeight(100);
    m_frame.SetHeightOffset(50);
  }
  int Place(CTypedPtrList<MCEventList, ECBase*>& measures, CPoint start, CPoint end) {
    ResetSplitOffset();
    StorePieces(measures, start, end);
    SetPositionDirty(0);
    SetFrameDirty(0);
    return 1;
  }
  using DCsvSplit::AddSplitOffset;
  using DCsvSplit::GetEndPoints;
  using DCsvSplit::IsSplit;
};

// Staff measures 1000 wide at the given ys, one after another on each y.
struct Measures {
  CTypedPtrList<MCEventList, ECBase*> list;
  explicit Measures(const std::vector<int>& ys) {
    RegisterDisplayData();
    int x = 0, lastY = ys.empty() ? 0 : ys[0];
    for (int y : ys) {
      if (y != lastY) x = 0;
      lastY = y;
      ECMeasure* m = new ECMeasure;
      m->Ref();
      auto* data = dynamic_cast<DCsvMeasure*>(m->GetData(2, 1));
      data->SetPosition(x, y, 0, 0);
      data->SetWidth(1000);
      x += 1000;
      list.AddTail(m);
    }
  }
  ~Measures() {
    for (POSITION pos = list.GetHeadPosition(); pos;) list.GetNext(pos)->Unref(1);
  }
};

}  // namespace

TEST(DCsvSplit, PiecesPerSystem) {
  struct Case {
    std::vector<int> ys;
    int split, pieces;
  } cases[] = {
      {{0, 0, -20}, 0, 1},    // 20 apart: one system
      {{0, 0, -21}, 1, 2},    // 21: a break
      {{0, -3000, 0}, 1, 3},  // A, B, A: neighbours compared
      {{0, -3000, -3000, -6000}, 1, 3},
  };
  for (const Case& c : cases) {
    Measures m(c.ys);
    SplitProbe item;
    item.Place(m.list, CPoint(300, -100), CPoint(700, -6100));
    EXPECT_EQ(c.split, item.GetSplit()) << c.ys.size();
    EXPECT_EQ(c.pieces, item.GetSplitSize()) << c.ys.size();
  }
  // Three systems: the first from the start, the middle across, the last to
  // the end; placed again over one system, one piece is left.
  Measures three({0, -3000, -6000});
  SplitProbe item;
  item.Place(three.list, CPoint(300, 10), CPoint(700, -5990));
  CPoint a, b;
  item.GetEndPoints(a, b, 0);
  EXPECT_EQ(CPoint(300, 10), a);
  EXPECT_EQ(CPoint(1000, 0), b);
  item.GetEndPoints(a, b, 1);
  EXPECT_EQ(CPoint(0, -3000), a);
  EXPECT_EQ(CPoint(1000, -3000), b);
  item.GetEndPoints(a, b, 2);
  EXPECT_EQ(CPoint(0, -6000), a);
  EXPECT_EQ(CPoint(700, -5990), b);
  Measures one({0, 0});
  item.Place(one.list, CPoint(100, 0), CPoint(1500, 0));
  EXPECT_EQ(1, item.GetSplitSize());
  EXPECT_EQ(0, item.GetSplit());
  // A measure without display data ends the test.
  Measures broken({0, -3000});
  broken.list.GetTail()->RemoveData(2);
  EXPECT_EQ(0, item.IsSplit(broken.list));
  // Copies clear the split flag.
  item.Place(three.list, CPoint(300, 10), CPoint(700, -5990));
  SplitProbe copy;
  copy.Copy(&item);
  EXPECT_EQ(1, item.GetSplit());
  EXPECT_EQ(0, copy.GetSplit());
}

TEST(DCsvSplit, FramesHitsAndTheSelectedPiece) {
  Measures three({0, -3000, -6000});
  SplitProbe item;
  item.Place(three.list, CPoint(300, 0), CPoint(700, -6000));
  CRect f;
  item.GetFrame(0, &f, 0, 0, 1);
  EXPECT_EQ(CRect(0, -2950, 1000, -3050), f);
  item.GetFrame(0, &f, 1, 0, 0);
  EXPECT_EQ(CRect(0, 50, 1000, -6050), f) << "all pieces";
  EXPECT_EQ(1, item.HitTest(nullptr, 0, CPoint(500, -6000), CPoint(0, 0), 1));
  EXPECT_EQ(0, item.GetSelectedSplit()) << "all pieces: nothing recorded";
  EXPECT_EQ(1, item.HitTest(nullptr, 0, CPoint(500, -6000), CPoint(0, 0), 0));
  EXPECT_EQ(2, item.GetSelectedSplit());
  EXPECT_EQ(2, item.HitTest(nullptr, 0, CPoint(5000, -6000), CPoint(0, 0), 0) & 2);
  item.SetPositionDirty(1);
  EXPECT_EQ(2, item.HitTest(nullptr, 0, CPoint(500, -6000), CPoint(0, 0), 0));
  // Piece 256 is recorded as itself.
  SplitProbe many;
  for (int p = 0; p <= 300; ++p) many.AddSplitOffset(CPoint(0, -1000 * p), CPoint(500, -1000 * p), p);
  many.SetPositionDirty(0);
  many.SetFrameDirty(0);
  EXPECT_EQ(1, many.HitTest(nullptr, 0, CPoint(250, -256000), CPoint(0, 0), 0));
  EXPECT_EQ(256, many.GetSelectedSplit());
  CRect target(200, -256010, 300, -255990);
  EXPECT_EQ(1, many.HitTest(nullptr, 0, &target, CPoint(0, 0), 0));
  EXPECT_EQ(256, many.GetSelectedSplit());
}

TEST(DCsvSplit, FirstOffsetChangesTheRecordKind) {
  Measures three({0, -3000, -6000});
  for (int points : {2, 4}) {
    SplitProbe item(points);
    item.Place(three.list, CPoint(300, 0), CPoint(700, -6000));
    EXPECT_EQ(points, item.GetPositionRecord()->GetPositionID());
    item.SetOffset(40, -30, 1, points - 1, 1);
    EXPECT_EQ(points + 1, item.GetPositionRecord()->GetPositionID());
    EXPECT_EQ(3, item.GetSplitSize());
    EXPECT_EQ(CPoint(1040, -3030), item.GetPosition(1, 1, points - 1, 1));
    EXPECT_EQ(CPoint(1000, -3000), item.GetPosition(2, 1, points - 1, 1)) << "another layout";
    EXPECT_EQ(CPoint(40, -30), item.GetOffset(1, points - 1, 1));
    for (int piece = 0; piece < 3; ++piece) {
      CPoint a, b;
      item.GetEndPoints(a, b, piece);
      EXPECT_EQ(piece == 0 ? CPoint(300, 0) : CPoint(0, -3000 * piece), a) << points << " " << piece;
    }
    // The offset kind keeps its record.
    item.SetOffset(CPoint(1, 1), 1, 0, 0);
    EXPECT_EQ(points + 1, item.GetPositionRecord()->GetPositionID());
  }
}

TEST(DCsvSplit, AtMost1023Pieces) {
  SplitProbe item;
  for (int p = 0; p < DCsvSplit::kMaxPieces; ++p) EXPECT_EQ(1, item.AddSplitOffset(CPoint(0, p), CPoint(1, p), p));
  EXPECT_EQ(0, item.AddSplitOffset(CPoint(0, 0), CPoint(1, 0), 1023));
  EXPECT_EQ(0, item.AddSplitOffset(CPoint(0, 0), CPoint(1, 0), -1));
  EXPECT_EQ(1023, item.GetSplitSize());
  // Measures on 1030 systems: the last piece ends at the item's end.
  std::vector<int> ys;
  for (int s = 0; s < 1030; ++s) ys.push_back(-100 * s);
  Measures m(ys);
  SplitProbe over;
  over.Place(m.list, CPoint(5, 0), CPoint(600, -102900));
  EXPECT_EQ(1023, over.GetSplitSize());
  CPoint a, b;
  over.GetEndPoints(a, b, 1022);
  EXPECT_EQ(CPoint(0, -102200), a);
  EXPECT_EQ(CPoint(600, -102900), b);
}

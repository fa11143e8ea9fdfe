// Feeding rulers element by element, as the ruler action does: one row per
// kind, with the stand-in display data of the elements.
#include <gtest/gtest.h>

#include "display_support.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCEngraverSettings.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "test_kinds.h"

namespace {

// Elements kept referenced for a test and let go at its end.
class Feeding : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display data kinds are registered before the first element is made, since the tests then
    // ask the elements for that data through GetData.
    RegisterDisplayData();
    m_meter = Keep(new ECMeter);
    // Divisions are 64 ticks apart, so an element's division is its start tick divided by 64: tick
    // 256 is Div(4), tick 768 is Div(12).
    m_staff.CreateDivMarks(m_meter, 64);
  }
  void TearDown() override {
    // Released in reverse order of Keep, so a mirror goes before the key it points to and a note
    // before the meter that made the divisions. Children are dropped first, while their parent
    // still holds its reference.
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
      (*it)->RemoveChildren(0);
      (*it)->Unref(1);
    }
  }
  template <class T>
  T* Keep(T* e) {
    // The fixture's own reference keeps the element alive until TearDown gives it back. A child
    // handed to a kept parent, such as the lyric in its measure, is not passed through here.
    e->Ref();
    m_kept.push_back(e);
    return e;
  }
  template <class D>
  D* Data(ECBase* e) {
    D* d = dynamic_cast<D*>(e->GetData(2, 1));
    // An ASSERT cannot stand here, because it returns void and this method returns a pointer.
    EXPECT_NE(nullptr, d);
    return d;
  }
  // A durational element with data: start and duration in ruler ticks.
  template <class E, class D = DCsvNotate>
  E* Item(int start, int duration, int left, int right, int value = 256) {
    E* e = Keep(new E);
    D* d = Data<D>(e);
    d->SetTickStart((unsigned short)start);
    d->SetTickDuration((unsigned short)duration);
    // The written value is separate from the duration: a quarter is 256 ticks, and a dotted
    // quarter keeps value 256 with duration 384.
    d->SetValue((unsigned short)value, 0);
    d->SetTotalWidths((short)left, (short)right);
    return e;
  }
  const MCRuler::RulerDiv& Div(int i) { return m_staff.GetPulseGroup(0)->m_divs[i]; }

  ECMeter* m_meter = nullptr;
  MCRuler m_staff;
  std::vector<ECBase*> m_kept;
};

}  // namespace

// The ruler keeps its claims from block to block, so the blocks use different divisions: 4, then 0
// and 8, then 12. The last block can use division 0 again because the whole rest left it empty.
TEST_F(Feeding, NotesRestsAndChords) {
  ECNote* note = Item<ECNote>(256, 128, 40, 90);
  ECNote* second = Item<ECNote>(256, 64, 10, 120);
  m_staff.ResetEdit();
  EXPECT_EQ(0, m_staff.UpdateRuler(note, 0, 0));
  EXPECT_EQ(1, m_staff.IsEventAdded());
  EXPECT_EQ(1, Div(4).GetOccupied());
  m_staff.UpdateRuler(second, 0, 0);
  EXPECT_EQ(2, Div(4).GetOccupied());
  // Each side takes the wider claim of the two notes: left is 40 from 40 and 10, right is 120 from
  // 90 and 120. The duration is the shorter one, 64 against 128.
  EXPECT_EQ(40, Div(4).GetLeftWidth());
  EXPECT_EQ(120, Div(4).GetRightWidth());
  EXPECT_EQ(MCRuler::ConvertDuration(64), Div(4).GetDuration());
  // Removing one of two occupants empties the whole division, the first note's claim included. The
  // result 1 tells the caller that the remaining notes must be fed again.
  EXPECT_EQ(1, m_staff.UpdateRuler(second, 1, 1)) << "two occupants: feed the measure again";
  EXPECT_EQ(1, m_staff.IsEventRemoved());
  EXPECT_EQ(0, Div(4).GetOccupied());

  // A whole rest at tick 0 claims nothing; later in the measure it does.
  ECRest* whole = Item<ECRest, DCsvNotate>(0, 1024, 0, 80, 1024);
  m_staff.UpdateRuler(whole, 0, 0);
  EXPECT_EQ(0, Div(0).GetOccupied());
  // 512 / 64 gives division 8. The left width of 30 is passed in on purpose, to show that it is
  // dropped.
  ECRest* late = Item<ECRest, DCsvNotate>(512, 512, 30, 80, 1024);
  m_staff.UpdateRuler(late, 0, 0);
  EXPECT_EQ(1, Div(8).GetOccupied());
  EXPECT_EQ(0, Div(8).GetLeftWidth()) << "a rest reaches nothing left";

  // A dotted chord spaces as its undotted written value.
  ECChord* chord = Item<ECChord>(768, 384, 0, 50, 256);
  m_staff.UpdateRuler(chord, 0, 0);
  EXPECT_EQ(MCRuler::ConvertDuration(256), Div(12).GetDuration());
  // The chord was alone in its division, so its removal leaves nothing to feed again and returns
  // 0.
  EXPECT_EQ(0, m_staff.UpdateRuler(chord, 1, 0));
  EXPECT_EQ(0, Div(12).GetOccupied());

  // A tuplet's note whose group the ruler lacks claims the main group's
  // first division, not the one at its tick.
  ECNote* lost = Item<ECNote>(320, 64, 5, 60);
  // The ruler has no group for a base of 384 and 256. By its tick the note would fall in 320 / 64
  // = division 5, which must stay empty.
  Data<DCsvNotate>(lost)->SetBase(384, 256);
  m_staff.UpdateRuler(lost, 0, 0);
  EXPECT_EQ(1, Div(0).GetOccupied());
  EXPECT_EQ(60, Div(0).GetRightWidth());
  EXPECT_EQ(0, Div(5).GetOccupied());
}

TEST_F(Feeding, LyricsSpaceOnlyWhenAsked) {
  ECMeasure* measure = Keep(new ECMeasure);
  ECLyric* lyric = new ECLyric;
  measure->AddChild(lyric, 1);
  // One tick past three quarters of a beat puts the lyric off the grid, so the test shows that its
  // place is rounded to division 3.
  lyric->GetTime()->SetTicks(3 * MCTime::GlobalPPQ / 4 + 1, MCTime::GlobalPPQ);  // just past tick 192
  DCsvLyric* data = Data<DCsvLyric>(lyric);
  EXPECT_EQ(1, data->IsSpacing()) << "a new syllable spaces";
  data->SetSpacing(0);
  // The lyric needs a measure above it to be placed; the loose lyric at the end of the test shows
  // the other case.
  ASSERT_EQ(measure, lyric->GetAncestor(32, -1));
  measure->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
  m_staff.UpdateRuler(lyric, 0, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0, Div(i).GetOccupied()) << "not spacing";
  data->SetSpacing(1);
  m_staff.ResetEdit();
  m_staff.UpdateRuler(lyric, 0, 0);
  EXPECT_EQ(1, Div(3).GetOccupied()) << "192 ticks, nearest multiple of 64";
  // The syllable claims room in the division but brings no duration of its own.
  EXPECT_EQ(0, Div(3).GetDuration());
  EXPECT_EQ(1, m_staff.IsEventAdded());
  ECLyric* loose = Keep(new ECLyric);
  Data<DCsvLyric>(loose)->SetSpacing(1);
  MCRuler before(m_staff);
  EXPECT_EQ(0, m_staff.UpdateRuler(loose, 0, 0)) << "no measure: nothing";
}

TEST_F(Feeding, PrologAndPostlogItems) {
  // Half the barline's thickness, the space that the expected prolog and postlog positions below
  // start from.
  const int gap =
      MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) * MCEngraverSettings::GetEngraverSettings().GetBarline() / 2;
  ECClef* clef = Keep(new ECClef);
  DCsvTestKind* clefData = new DCsvTestKind;
  clefData->SetFrame(500, 600, 0, 0);
  // Putting a test kind straight into the slot for view 2 gives the clef a known frame, 500 wide,
  // which the expected x is built on.
  clef->GetData().SetAtGrow(MCDataArray::ViewCodeToIndex(2), clefData);
  clef->GetTime()->SetTicks(MCTime::GlobalPPQ, MCTime::GlobalPPQ);
  m_staff.UpdateRuler(clef, 0, 0);
  EXPECT_FALSE(m_staff.IsClefInProlog()) << "a clef later in the measure";
  *clef->GetTime() = MCTime();
  EXPECT_EQ(0, m_staff.UpdateRuler(clef, 0, 0));
  EXPECT_TRUE(m_staff.IsClefInProlog());
  EXPECT_EQ(gap + 500, m_staff.GetPrologX(1));

  ECKey* key = Keep(new ECKey);
  Data<DCsvKey>(key)->SetAccidentals(0, 300);
  m_staff.UpdateRuler(key, 0, 0);
  EXPECT_FALSE(m_staff.IsKeyInProlog()) << "no accidentals shown";
  Data<DCsvKey>(key)->SetAccidentals(2, 300);
  m_staff.UpdateRuler(key, 0, 0);
  EXPECT_TRUE(m_staff.IsKeyInProlog());

  ECMeter* meter = Keep(new ECMeter);
  Data<DCsvMeter>(meter)->SetXOfLastNumerator(200);
  Data<DCsvMeter>(meter)->SetHidden(1);
  m_staff.UpdateRuler(meter, 0, 0);
  EXPECT_FALSE(m_staff.IsMeterInProlog()) << "hidden";

  ECFlowControl* flow = Keep(new ECFlowControl);
  flow->SetFlowControlType(1);
  DCsvTestKind* flowData = new DCsvTestKind;
  flowData->SetFrame(900, 100, 0, 0);
  flow->GetData().SetAtGrow(MCDataArray::ViewCodeToIndex(2), flowData);
  m_staff.UpdateRuler(flow, 0, 0);
  // The mark's frame width of 900 becomes the ruler's least width on the left, and removing the
  // mark brings it back to 0.
  EXPECT_EQ(900, m_staff.GetMinWidthLeft());
  m_staff.UpdateRuler(flow, 1, 1);
  EXPECT_EQ(0, m_staff.GetMinWidthLeft());
  EXPECT_EQ(1, m_staff.IsEventRemoved());

  // A courtesy key at the end through a mirror goes to the postlog.
  ECKey* next = Keep(new ECKey);
  DCsvTestKind* nextData = new DCsvTestKind;
  nextData->SetFrame(350, 100, 0, 0);
  next->GetData().SetAtGrow(MCDataArray::ViewCodeToIndex(2), nextData);
  ECMirror* mirror = Keep(new ECMirror);
  mirror->SetMirrorEvent(next, 1);
  const int width = m_staff.GetWidth();
  m_staff.UpdateRuler(mirror, 0, 0);
  EXPECT_TRUE(m_staff.IsKeyInPostlog());
  // The postlog adds the key's 350 with a gap on both sides. The width taken beforehand leaves out
  // whatever the prolog already holds.
  EXPECT_EQ(width + gap + 350 + gap, m_staff.GetWidth());
  m_staff.UpdateRuler(mirror, 1, 0);
  EXPECT_EQ(nullptr, m_staff.GetPostlog());
  EXPECT_EQ(width, m_staff.GetWidth());
  // A prolog mirror stands for the key itself.
  Data<DCsvMirror>(mirror)->SetProlog(1);
  m_staff.UpdateRuler(mirror, 0, 0);
  EXPECT_EQ(nullptr, m_staff.GetPostlog());

  m_staff.UpdateRuler(clef, 1, 0);
  m_staff.UpdateRuler(key, 1, 0);
  // Removing the clef and the key is enough. The mirror is not taken out separately, since in
  // prolog mode it was fed as a key.
  EXPECT_EQ(gap, m_staff.GetPrologX(4)) << "back to the reset prolog";
  mirror->SetMirrorEvent(nullptr, 1);
}

TEST_F(Feeding, MeasureRulerMarks) {
  MCRulerRuler col;
  col = m_staff;
  // The column is built in steps: copy a staff ruler, mediate it with the staff, then settle the
  // common divisions. The collapse marks are read after that.
  col.MediateRulers(m_staff);
  col.MediateCommonDivs();
  EXPECT_EQ(0, col.StartCollapse());
  ECTempo* tempo = Keep(new ECTempo);
  EXPECT_EQ(0, col.UpdateRuler(tempo, 0, 0));
  EXPECT_EQ(1, col.StartCollapse());
  // Each mark is taken out again before the next is fed, so the 1 read after the barline can come
  // from the barline alone.
  col.UpdateRuler(tempo, 1, 0);
  EXPECT_EQ(0, col.StartCollapse());
  ECText* text = Keep(new ECText);
  text->SetTextType(14);
  col.UpdateRuler(text, 0, 0);
  EXPECT_EQ(0, col.ContinueCollapse());
  col.UpdateRuler(text, 1, 0);
  ECBarline* barline = Keep(new ECBarline);
  barline->SetBarlineType(1);
  col.UpdateRuler(barline, 0, 0);
  EXPECT_EQ(1, col.StartCollapse());
  ECNote* note = Item<ECNote>(0, 256, 0, 0);
  EXPECT_EQ(1, col.UpdateRuler(note, 0, 0)) << "not a column-wide kind";
  // A meter takes the column's prolog as on a staff.
  ECMeter* meter = Keep(new ECMeter);
  Data<DCsvMeter>(meter)->SetXOfLastNumerator(250);
  EXPECT_EQ(0, col.UpdateRuler(meter, 0, 0));
  EXPECT_TRUE(col.IsMeterInProlog());
  col.UpdateRuler(meter, 1, 0);
  EXPECT_FALSE(col.IsMeterInProlog());
}

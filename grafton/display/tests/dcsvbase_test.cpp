// The display data base: flags, copies, positions and offsets, frames, hit
// tests and colours.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "display_support.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCSplitPosition.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/states/SCBase.h"
#include "test_kinds.h"

IMPLEMENT_SERIAL(DCsvTestKind, DCsvBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsvTestShared, DCsvTestKind, VERSIONABLE_SCHEMA | 2)

namespace {

const int kDirty = 0x1FFF;  // bits 0-12

}  // namespace

TEST(DCsvBase, ConstructionCopyAndAssignmentFlags) {
  DCsvBase fresh;
  EXPECT_EQ(kDirty, fresh.GetFlagsValue());
  EXPECT_EQ(nullptr, fresh.GetPositionRecord());
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), fresh.GetPermanentColor());
  EXPECT_EQ(0, fresh.GetWidth());
  EXPECT_STREQ("DCsvBase", fresh.GetRuntimeClass()->m_lpszClassName);
  EXPECT_EQ(VERSIONABLE_SCHEMA | 2, fresh.GetRuntimeClass()->m_wSchema);
  EXPECT_STREQ("DCsvConductor", DCsvConductor().GetRuntimeClass()->m_lpszClassName);
  EXPECT_EQ(VERSIONABLE_SCHEMA | 2, DCsvConductor().GetRuntimeClass()->m_wSchema);

  struct Case {
    int source;  // flags of the source
    int target;  // flags of the assignment's target
    int copied;  // a copy of the source
    int assigned;
  };
  const int hidden = 1 << 16, cue = 1 << 17, grace = 1 << 18, override = 1 << 19, states = 0xFE000;
  const Case cases[] = {
      // The copy takes Hidden, Cue and ColorOverride, then clears 13-18 and
      // sets every dirty kind but Stem; the kinds' bits 20-31 are not copied.
      // Assignment takes Hidden, Cue and ColorOverride and keeps the rest.
      {-1, 0, 1 | 0x1FFA | override, hidden | cue | override},
      {0, -1, 1 | 0x1FFA, ~(hidden | cue | override)},
      {hidden | grace | (1 << 20), 0, 1 | 0x1FFA, hidden},
      {states, kDirty, 1 | 0x1FFA | override, kDirty | hidden | cue | override},
  };
  for (const Case& c : cases) {
    DCsvTestKind source, target;
    // Flags through the setters of every bit.
    auto set = [](DCsvTestKind& d, int value) {
      for (int bit = 0; bit < 32; ++bit) {
        const int on = (value >> bit) & 1;
        switch (bit) {
          case 0: d.SetDirty(on); break;
          case DCsvBase::kTime: d.SetTimeDirty(on); break;
          case DCsvBase::kStem: d.SetStemDirty(on); break;
          case DCsvBase::kChord: d.SetChordDirty(on); break;
          case DCsvBase::kMultivoice: d.SetMultivoiceDirty(on); break;
          case DCsvBase::kValue: d.SetValueDirty(on); break;
          case DCsvBase::kSpelling: d.SetSpellingDirty(on); break;
          case DCsvBase::kBeam: d.SetBeamDirty(on); break;
          case DCsvBase::kRest: d.SetRestDirty(on); break;
          case DCsvBase::kFrame: d.SetFrameDirty(on); break;
          case DCsvBase::kPosition: d.SetPositionDirty(on); break;
          case DCsvBase::kCollision: d.SetCollisionDirty(on); break;
          case DCsvBase::kAssemble: d.SetAssembleDirty(on); break;
          case DCsvBase::kShowHidden: d.SetShowHidden(on); break;
          case DCsvBase::kGhosted: d.SetGhosted(on); break;
          case DCsvBase::kSelected: d.SetSelected(on); break;
          case DCsvBase::kHidden: d.SetHidden(on); break;
          case DCsvBase::kCue: d.SetCue(on); break;
          case DCsvBase::kGrace: d.SetGrace(on); break;
          case DCsvBase::kColorOverride: d.SetColorOverride(on); break;
          default: d.SetBitForTest(bit, on);
        }
      }
    };
    set(source, c.source);
    set(target, c.target);
    ASSERT_EQ(c.source, source.GetFlagsValue());
    DCsvTestKind copy(source);
    EXPECT_EQ(c.copied, copy.GetFlagsValue()) << std::hex << c.source;
    target = source;
    EXPECT_EQ(c.assigned, target.GetFlagsValue()) << std::hex << c.source << " onto " << c.target;
  }

  // The size kind of the font follows Cue, then Grace.
  DCsvTestKind d;
  EXPECT_EQ(0, d.FontSize());
  d.SetGrace(1);
  EXPECT_EQ(1, d.FontSize());
  d.SetCue(1);
  EXPECT_EQ(2, d.FontSize());
  EXPECT_EQ(1, d.IsCue());
  EXPECT_EQ(1, d.IsGrace());
}

TEST(DCsvBase, CopiesTakeTheRecordAndTheColourNotTheFrame) {
  DCsvTestKind source;
  auto* widths = new MCMeasurePositionAndWidth;
  widths->SetPosition(10, 20, 0, 0);
  widths->SetOffset(300, 0, 2, 0, 0);
  source.SetRecord(widths);
  source.SetColor(RGB(200, 10, 10));
  source.SetFrame(100, 80, -10, 60);

  DCsvTestKind target;
  target.SetFrame(5, 5, 0, 0);
  target = source;
  ASSERT_NE(nullptr, target.GetPositionRecord());
  EXPECT_NE(widths, target.GetPositionRecord()) << "a copy of its own";
  EXPECT_STREQ("MCMeasurePositionAndWidth", target.GetPositionRecord()->GetRuntimeClass()->m_lpszClassName);
  EXPECT_EQ(CPoint(310, 20), target.GetPosition(2, 1, 0, 0));
  EXPECT_EQ(RGB(200, 10, 10), target.GetPermanentColor());
  EXPECT_EQ(1, target.IsColorOverride());
  EXPECT_EQ(5, target.GetWidth()) << "the frame is not copied";
  target = target;  // itself: nothing
  EXPECT_EQ(CPoint(310, 20), target.GetPosition(2, 1, 0, 0));

  // Split records of every kind are copied by their own class.
  for (MCPosition* record : std::initializer_list<MCPosition*>{new MCSplitPosition2, new MCSplitPositionAndOffsets2,
                                                               new MCSplitPosition4, new MCSplitPositionAndOffsets4}) {
    DCsvTestKind s, t;
    s.SetRecord(record);
    t = s;
    EXPECT_EQ(record->GetRuntimeClass(), t.GetPositionRecord()->GetRuntimeClass());
  }

  // A beam's record is the beam kind's to copy; no record leaves the target's.
  DCsvTestKind beam, plain;
  beam.SetRecord(new MCPositionBeam);
  MCPosition* kept = plain.GetPositionRecord();
  plain = beam;
  EXPECT_EQ(kept, plain.GetPositionRecord());
  DCsvBase none;
  DCsvTestKind withRecord;
  kept = withRecord.GetPositionRecord();
  withRecord.DCsvBase::operator=(none);
  EXPECT_EQ(kept, withRecord.GetPositionRecord());

  // Copy behind the virtual Copy.
  DCsvTestKind copied;
  copied.Copy(&source);
  EXPECT_EQ(RGB(200, 10, 10), copied.GetPermanentColor());

  // The window-text colour is no override and is not kept with the data.
  source.SetColor(GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(0, source.IsColorOverride());
}

TEST(DCsvBase, OffsetsUpgradeAPlainRecordPerLayout) {
  DCsvTestKind d;
  d.SetPosition(100, -200, 0, 0);
  MCPosition* plain = d.GetPositionRecord();
  d.SetOffset(0, 0, 3, 0, 0);
  EXPECT_EQ(plain, d.GetPositionRecord()) << "a zero offset stores nothing";
  EXPECT_EQ(0, d.GetPositionRecord()->GetPositionID());
  d.SetOffset(5, 0, 3, 0, 0);
  ASSERT_EQ(1, d.GetPositionRecord()->GetPositionID());
  EXPECT_STREQ("MCPositionAndOffsets", d.GetPositionRecord()->GetRuntimeClass()->m_lpszClassName);
  EXPECT_EQ(CPoint(105, -200), d.GetPosition(3, 1, 0, 0));
  EXPECT_EQ(CPoint(100, -200), d.GetPosition(0, 1, 0, 0));
  EXPECT_EQ(CPoint(100, -200), d.GetPosition(3, 0, 0, 0));
  EXPECT_EQ(CPoint(5, 0), d.GetOffset(3, 0, 0));
  d.SetOffset(CPoint(0, -7), 101, 0, 0);
  EXPECT_EQ(-207, d.GetY(101, 1, 0, 0));
  d.RemoveOffset(3);
  EXPECT_EQ(CPoint(0, 0), d.GetOffset(3, 0, 0));
  d.SetX(40, 0, 0);
  d.SetY(-50, 0, 0);
  EXPECT_EQ(CPoint(40, -57), d.GetPosition(101, 1, 0, 0));

  // Without a record: nothing is stored and everything reads 0.
  DCsvBase none;
  none.SetPosition(1, 2, 0, 0);
  none.SetOffset(3, 4, 0, 0, 0);
  none.SetX(9, 0, 0);
  none.RemoveOffset(0);
  EXPECT_EQ(CPoint(0, 0), none.GetPosition(0, 1, 0, 0));
  EXPECT_EQ(CPoint(0, 0), none.GetOffset(0, 0, 0));
  EXPECT_EQ(0, none.GetX(0, 1, 0, 0));
  EXPECT_EQ(CPoint(0, 0), none.GetVirtualPosition(0, 1, 0, 0));
}

// Notes and rests keep their plain record inside the data: it must behave as
// a record of its own through every replacement (an offset upgrading it, an
// assignment, a read), every copy and the end of the data, in either order.
TEST(DCsvBase, ANotesRecordLivesThroughUpgradesCopiesAndReads) {
  for (int rest = 0; rest <= 1; ++rest) {
    SCOPED_TRACE(rest ? "rest" : "note");
    auto make = [&]() -> std::unique_ptr<DCsvNotate> {
      if (rest) return std::make_unique<DCsvRest>();
      return std::make_unique<DCsvNote>();
    };
    std::unique_ptr<DCsvNotate> plain = make(), upgraded = make();
    plain->SetPosition(10, -20, 0, 0);
    upgraded->SetPosition(30, -40, 0, 0);
    upgraded->SetOffset(5, 6, 3, 0, 0);
    ASSERT_EQ(1, upgraded->GetPositionRecord()->GetPositionID());
    EXPECT_EQ(CPoint(35, -34), upgraded->GetPosition(3, 1, 0, 0));

    // Copies of either form, outliving their sources.
    std::unique_ptr<DCsvNotate> copyOfPlain(static_cast<DCsvNotate*>(plain->GetRuntimeClass()->CreateObject()));
    *copyOfPlain = *plain;
    std::unique_ptr<DCsvNotate> copyOfUpgraded = make();
    *copyOfUpgraded = *upgraded;
    plain.reset();
    upgraded.reset();
    EXPECT_EQ(CPoint(10, -20), copyOfPlain->GetPosition(0, 1, 0, 0));
    EXPECT_EQ(CPoint(35, -34), copyOfUpgraded->GetPosition(3, 1, 0, 0));
    EXPECT_NE(copyOfPlain->GetPositionRecord(), copyOfUpgraded->GetPositionRecord());

    // Assigned back onto a plain record, then stored and read over another.
    *copyOfPlain = *copyOfUpgraded;
    EXPECT_EQ(CPoint(35, -34), copyOfPlain->GetPosition(3, 1, 0, 0));
    std::unique_ptr<DCsvNotate> fresh = make();
    fresh->SetPosition(7, 8, 0, 0);
    fresh->GetPositionRecord()->SetSerializePosition(1);
    const Bytes bytes = StoreBytes([&](CArchive& ar) { fresh->Serialize(ar); });
    std::unique_ptr<DCsvNotate> back = make();
    LoadBytes(bytes, [&](CArchive& ar) { back->Serialize(ar); });
    EXPECT_EQ(CPoint(7, 8), back->GetPosition(0, 1, 0, 0));
  }
}

TEST(DCsvBase, VirtualPositionsThroughRelativeOrigins) {
  CPluginData measureKind(RUNTIME_CLASS(DCsvTestKind), 2, 32);
  CPluginData chordKind(RUNTIME_CLASS(DCsvTestShared), 2, 12);
  CPluginData noteKind(RUNTIME_CLASS(DCsvTestKind), 2, 37);
  for (CPluginData* k : {&measureKind, &chordKind, &noteKind}) CPluginData::AddPlugin(k);

  ECMeasure* measure = new ECMeasure;
  measure->Ref();
  ECChord* chord = new ECChord;
  ECNote* note = new ECNote;
  measure->AddChild(chord, 0);
  chord->AddChild(note, 0);
  auto data = [](ECBase* e) { return static_cast<DCsvBase*>(e->GetData(2, 1)); };
  ASSERT_NE(nullptr, data(measure));
  ASSERT_EQ(1, data(chord)->PositioningType());
  data(measure)->SetPosition(1000, 500, 0, 0);
  data(measure)->SetOffset(10, 0, 4, 0, 0);
  data(chord)->SetPosition(50, 60, 0, 0);
  data(note)->SetPosition(7, 8, 0, 0);
  // The measure (type 0) counts, the chord (type 1) does not.
  EXPECT_EQ(CPoint(1007, 508), data(note)->GetVirtualPosition(0, 1, 0, 0));
  EXPECT_EQ(CPoint(1017, 508), data(note)->GetVirtualPosition(4, 1, 0, 0));
  EXPECT_EQ(CPoint(1007, 508), data(note)->GetVirtualPosition(4, 0, 0, 0));
  EXPECT_EQ(CPoint(1050, 560), data(chord)->GetVirtualPosition(0, 1, 0, 0));
  EXPECT_EQ(CPoint(1000, 500), data(measure)->GetVirtualPosition(0, 1, 0, 0));
  // An ancestor reached by two paths (through the chord and directly) counts once.
  measure->AddChild(note, 0);
  EXPECT_EQ(CPoint(1007, 508), data(note)->GetVirtualPosition(0, 1, 0, 0));
  measure->RemoveChild(note, 0);
  EXPECT_EQ(1, note->GetRefCount());

  // Frames at the virtual position, and collisions.
  static_cast<DCsvTestKind*>(data(note))->SetFrame(100, 100, 0, 50);
  static_cast<DCsvTestKind*>(data(chord))->SetFrame(100, 100, 0, 50);
  CRect f;
  data(note)->GetVirtualFrame(0, &f, 0, 0, 0);
  EXPECT_EQ(CRect(1007, 558, 1107, 458), f);
  data(note)->GetFrame(0, &f, 0, 0, 0);
  EXPECT_EQ(CRect(7, 58, 107, -42), f);
  EXPECT_EQ(1, data(note)->CollideTest(0, data(chord)));
  data(chord)->SetPosition(500, 60, 0, 0);
  EXPECT_EQ(0, data(note)->CollideTest(0, data(chord)));

  measure->RemoveChildren(1);
  measure->Unref(1);
  for (CPluginData* k : {&measureKind, &chordKind, &noteKind}) CPluginData::RemovePlugin(k);
}

// Inside a reading that keeps what stands above each element, a place is
// what it is worked out afresh, whatever parents the element has: one, one
// below all its others (its share and what stands above it), or several
// side by side (each ancestor once).
TEST(DCsvBase, VirtualPositionsKeptInAReadingAgreeForEveryShapeOfParents) {
  CPluginData measureKind(RUNTIME_CLASS(DCsvTestKind), 2, 32);
  CPluginData beamKind(RUNTIME_CLASS(DCsvTestKind), 2, 7);
  CPluginData chordKind(RUNTIME_CLASS(DCsvTestShared), 2, 12);
  CPluginData noteKind(RUNTIME_CLASS(DCsvTestKind), 2, 37);
  for (CPluginData* k : {&measureKind, &beamKind, &chordKind, &noteKind}) CPluginData::AddPlugin(k);

  ECMeasure* measure = new ECMeasure;
  measure->Ref();
  ECBeam* beam = new ECBeam;
  ECBeam* other = new ECBeam;
  ECChord* chord = new ECChord;
  for (ECBase* e : std::initializer_list<ECBase*>{beam, other, chord}) measure->AddChild(e, 0);
  // A beam or chord left empty goes: each keeps a note of its own.
  for (ECBase* e : std::initializer_list<ECBase*>{beam, other, chord}) e->AddChild(new ECNote, 0);
  auto data = [](ECBase* e) { return static_cast<DCsvBase*>(e->GetData(2, 1)); };
  data(measure)->SetPosition(1000, 500, 0, 0);
  data(measure)->SetOffset(10, 0, 4, 0, 0);
  data(beam)->SetPosition(30, 40, 0, 0);
  data(other)->SetPosition(200, 300, 0, 0);
  data(chord)->SetPosition(50, 60, 0, 0);

  struct Shape {
    const char* parents;
    std::vector<ECBase*> list;
    CPoint at;  // of a note at (7, 8), layout 0
  };
  const Shape shapes[] = {
      {"chord", {chord}, CPoint(1007, 508)},
      {"chord, measure", {chord, measure}, CPoint(1007, 508)},
      {"measure, beam", {measure, beam}, CPoint(1037, 548)},
      {"beam, measure", {beam, measure}, CPoint(1037, 548)},
      {"beam, other beam", {beam, other}, CPoint(1237, 848)},
      {"chord, beam, measure", {chord, beam, measure}, CPoint(1037, 548)},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.parents);
    ECNote* note = new ECNote;
    for (ECBase* parent : shape.list) parent->AddChild(note, 0);
    DCsvBase* d = data(note);
    ASSERT_NE(nullptr, d);
    d->SetPosition(7, 8, 0, 0);
    const CPoint shifted = shape.at + CPoint(10, 0);  // the measure's offset in layout 4
    EXPECT_EQ(shape.at, d->GetVirtualPosition(0, 1, 0, 0));
    EXPECT_EQ(shifted, d->GetVirtualPosition(4, 1, 0, 0));
    {
      DCsvBase::AncestorPlacesKept places;
      for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(shape.at, d->GetVirtualPosition(0, 1, 0, 0));
        EXPECT_EQ(shifted, d->GetVirtualPosition(4, 1, 0, 0));
        EXPECT_EQ(shape.at, d->GetVirtualPosition(4, 0, 0, 0));
      }
    }
    for (ECBase* parent : shape.list) parent->RemoveChild(note, 0);
  }

  measure->RemoveChildren(1);
  measure->Unref(1);
  for (CPluginData* k : {&measureKind, &beamKind, &chordKind, &noteKind}) CPluginData::RemovePlugin(k);
}

// A reading of many elements finds each one's own kept place among the
// others of its bucket, and again after the record's entries were taken
// away and it was filled anew (as a measure's reading reuses the storage).
TEST(DCsvBase, VirtualPositionsKeptForManyElementsAreEachElementsOwn) {
  CPluginData measureKind(RUNTIME_CLASS(DCsvTestKind), 2, 32);
  CPluginData chordKind(RUNTIME_CLASS(DCsvTestKind), 2, 12);
  CPluginData noteKind(RUNTIME_CLASS(DCsvTestKind), 2, 37);
  for (CPluginData* k : {&measureKind, &chordKind, &noteKind}) CPluginData::AddPlugin(k);
  auto data = [](ECBase* e) { return static_cast<DCsvBase*>(e->GetData(2, 1)); };

  ECMeasure* measure = new ECMeasure;
  measure->Ref();
  data(measure)->SetPosition(1000, 500, 0, 0);
  // More chords than buckets, each at its own place with a note of its own.
  const int kChords = 700;
  std::vector<ECBase*> notes;
  for (int i = 0; i < kChords; ++i) {
    ECChord* chord = new ECChord;
    measure->AddChild(chord, 0);
    data(chord)->SetPosition(i, 3 * i, 0, 0);
    ECNote* note = new ECNote;
    chord->AddChild(note, 0);
    data(note)->SetPosition(7, 8, 0, 0);
    notes.push_back(note);
  }
  auto expected = [](int i) { return CPoint(1007 + i, 508 + 3 * i); };
  {
    DCsvBase::AncestorPlacesKept places;
    for (int round = 0; round < 3; ++round) {
      if (round == 2) places.entries.clear();
      for (int i = kChords - 1; i >= 0; --i)
        ASSERT_EQ(expected(i), data(notes[(size_t)i])->GetVirtualPosition(0, 1, 0, 0)) << "round " << round;
    }
  }

  measure->RemoveChildren(1);
  measure->Unref(1);
  for (CPluginData* k : {&measureKind, &chordKind, &noteKind}) CPluginData::RemovePlugin(k);
}

// Frame at (990..1090) x (1980..2060) once normalised: position (1000, 2000),
// box 100 x 80, left edge 10 before the point, top 60 above it.
TEST(DCsvBase, HitTestResults) {
  auto make = []() {
    auto d = std::make_unique<DCsvTestKind>();
    d->SetPosition(1000, 2000, 0, 0);
    d->SetFrame(100, 80, -10, 60);
    d->SetPositionDirty(0);
    d->SetFrameDirty(0);
    return d;
  };
  struct Point {
    CPoint p;
    int result;
  };
  const Point points[] = {
      {{1000, 2000}, 1},  {{990, 1980}, 1},   {{1089, 2059}, 1},  // left and top inclusive
      {{1090, 2000}, 2},  {{1000, 2060}, 2},                      // right and bottom exclusive
      {{1200, 2000}, 18}, {{900, 2000}, 34},  {{1000, 1900}, 6},
      {{1000, 2100}, 10}, {{1200, 2100}, 26}, {{900, 1900}, 38},
  };
  auto d = make();
  for (const Point& c : points)
    EXPECT_EQ(c.result, d->HitTest(nullptr, 0, c.p, CPoint(0, 0), 0)) << c.p.x << "," << c.p.y;
  // The origin moves the frame.
  EXPECT_EQ(1, d->HitTest(nullptr, 0, CPoint(1150, 2000), CPoint(100, 0), 0));

  struct Rect {
    CRect r;
    int result;
  };
  const Rect rects[] = {
      {{1080, 2050, 1200, 2200}, 1},
      {{1090, 1900, 1200, 2200}, 2},  // touching the right edge: outside, yet not wholly left of it
      {{1091, 1900, 1200, 2200}, 2 | 16},
      {{800, 1900, 900, 2200}, 2 | 32},
      {{900, 1900, 1200, 1950}, 2 | 4},  // the frame's smallest y above the target's largest
      {{900, 2100, 1200, 2200}, 2 | 8},
      {{1100, 2100, 1200, 2200}, 2 | 16 | 8},
  };
  for (const Rect& c : rects) {
    CRect r = c.r;
    EXPECT_EQ(c.result, d->HitTest(nullptr, 0, &r, CPoint(0, 0), 0)) << r.left << "," << r.top;
  }
  CRect outside(800, 1900, 900, 2200);
  EXPECT_EQ(2, d->IsIn(0, &outside, CPoint(0, 0), 0, 0, 0, 0)) << "without directions";

  // States before places.
  struct State {
    const char* what;
    void (*change)(DCsvTestKind&);
    int point, rect, nullRect;
  };
  const State states[] = {
      {"hidden", [](DCsvTestKind& k) { k.SetHidden(1); }, 128, 128, 128},
      {"hidden shown", [](DCsvTestKind& k) { k.SetHidden(1), k.SetShowHidden(1); }, 1, 1, 1},
      {"position dirty", [](DCsvTestKind& k) { k.SetPositionDirty(1); }, 64, 64, 1},
      {"frame dirty", [](DCsvTestKind& k) { k.SetFrameDirty(1); }, 1, 64, 1},
      {"empty frame", [](DCsvTestKind& k) { k.SetFrame(0, 0, 5, 5); }, 64, 64, 1},
      {"no height", [](DCsvTestKind& k) { k.SetFrame(100, 0, 0, 0); }, 64, 64, 1},
  };
  for (const State& s : states) {
    auto k = make();
    s.change(*k);
    CRect r(1000, 2000, 1010, 2010);
    EXPECT_EQ(s.point, k->HitTest(nullptr, 0, CPoint(1000, 2000), CPoint(0, 0), 0)) << s.what;
    EXPECT_EQ(s.rect, k->HitTest(nullptr, 0, &r, CPoint(0, 0), 0)) << s.what;
    EXPECT_EQ(s.nullRect, k->HitTest(nullptr, 0, (CRect*)nullptr, CPoint(0, 0), 0)) << s.what;
  }
  CRect empty;
  auto blank = make();
  blank->SetFrame(0, 0, 0, 0);
  blank->GetFrame(0, &empty, 0, 0, 0);
  EXPECT_TRUE(empty.IsRectEmpty());
}

TEST(DCsvBase, Colours) {
  PixelSurface screen(4, 4), printer(4, 4);
  printer.dc.m_bPrinting = TRUE;
  const COLORREF own = RGB(10, 120, 30), text = GetSysColor(COLOR_WINDOWTEXT), grey = GetSysColor(COLOR_GRAYTEXT);
  const COLORREF selection = SCSelection::s_color;
  ASSERT_NE(selection, own);
  struct Case {
    const char* what;
    void (*change)(DCsvTestKind&);
    CDC* dc;
    int printColor;
    COLORREF colour;
  };
  const Case cases[] = {
      {"own", [](DCsvTestKind&) {}, &screen.dc, 0, own},
      {"no context", [](DCsvTestKind& k) { k.SetSelected(1); }, nullptr, 0, own},
      {"selected", [](DCsvTestKind& k) { k.SetSelected(1), k.SetGhosted(1); }, &screen.dc, 0, selection},
      {"ghosted", [](DCsvTestKind& k) { k.SetGhosted(1); }, &screen.dc, 0, grey},
      {"hidden shown", [](DCsvTestKind& k) { k.SetHidden(1), k.SetShowHidden(1); }, &screen.dc, 0, grey},
      {"hidden", [](DCsvTestKind& k) { k.SetHidden(1); }, &screen.dc, 0, own},
      {"printed in colour", [](DCsvTestKind& k) { k.SetSelected(1); }, &printer.dc, 1, own},
      {"printed in black", [](DCsvTestKind& k) { k.SetSelected(1); }, &printer.dc, 0, text},
  };
  for (const Case& c : cases) {
    DCsvTestKind k;
    k.SetColor(own);
    c.change(k);
    DCsvBase::SetPrintColor(c.printColor);
    EXPECT_EQ(c.colour, k.GetColor(c.dc)) << c.what;
  }
  DCsvBase::SetPrintColor(0);
}

TEST(DCsvConductor, DrawsNothingAndRegisters) {
  PixelSurface s(4, 4);
  DCsvConductor c;
  EXPECT_EQ(64, c.Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  c.SetHidden(1);
  EXPECT_EQ(128, c.Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  c.SetShowHidden(1);
  EXPECT_EQ(64, c.Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  EXPECT_EQ(nullptr, c.GetPositionRecord());
  c.SetColor(RGB(1, 2, 3));
  DCsvConductor copy(c);
  EXPECT_EQ(RGB(1, 2, 3), copy.GetPermanentColor());
  EXPECT_EQ(1, copy.IsHidden()) << "the conductor's copy is the base assignment alone";
  EXPECT_EQ(kDirty | (1 << 16) | (1 << 19), copy.GetFlagsValue());

  EXPECT_GE(RegisterDisplayData(), 1);
  EXPECT_EQ(RUNTIME_CLASS(DCsvConductor), CPluginData::GetDataClass(2, 15));
  ECConductor* conductor = new ECConductor;
  conductor->Ref();
  DCBase* data = conductor->GetData(2, 1);
  ASSERT_NE(nullptr, data);
  EXPECT_STREQ("DCsvConductor", data->GetRuntimeClass()->m_lpszClassName);
  EXPECT_EQ(conductor, data->GetOwner());
  conductor->RemoveChildren(1);
  conductor->Unref(1);
}

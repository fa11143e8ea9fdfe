// The symbol tools driven as the user drives them: the palette's element,
// a mouse move over the score and a click. Each add is one undo step with
// its own label; redundant clefs and keys add nothing; an equal meter asks
// first; dynamics and pedals go into controller envelopes of the voice; a
// flow mark at the last barline goes to the score's end; a fermata lasts
// as long as its note.
#include <QTimer>

#include "grafton/CSymbolCursors.h"
#include "grafton/ToolCursors.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/registry/EventRegistry.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

// Answers the question box of that title with a button once it is up; the
// modal loop keeps Qt's timers running.
class Answering {
 public:
  Answering(const char* title, int button) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, title, button] {
      HWND box = ::FindWindow(nullptr, title);
      if (!box || !::IsWindowVisible(box)) return;
      ++asked;
      ::SendMessage(::GetDlgItem(box, button), BM_CLICK, 0, 0);
    });
    m_timer.start(5);
  }
  int asked = 0;

 private:
  QTimer m_timer;
};

// The parent types the view passes for a prototype.
CArray<int, int>* ParentsOf(ECBase* prototype) {
  static CArray<int, int> parents;
  parents.RemoveAll();
  prototype->Ref();
  prototype->GetParentTypes(parents);
  prototype->Unref(1);
  return &parents;
}

}  // namespace

class SymbolTools : public ToolTest {
 protected:
  void Click(CPoint vp) {
    CPoint c = Client(vp);
    tool->OnMouseMove(&c);
    tool->OnMouseDown(MK_LBUTTON, &c);
  }
  // A press at a, a drag to b and the release there.
  void Sweep(CPoint a, CPoint b) {
    CPoint ca = Client(a), cb = Client(b);
    tool->OnMouseMove(&ca);
    tool->OnMouseDown(MK_LBUTTON, &ca);
    tool->OnMouseDrag(MK_LBUTTON, &cb);
    tool->OnMouseUp(0, &cb);
  }
  // The adds of elements of that id (a new controller envelope is an add
  // of its own).
  std::vector<Added> AddedOf(int id) {
    std::vector<Added> out;
    for (const Added& a : added)
      if (a.child->GetEventId() == id) out.push_back(a);
    return out;
  }
  float Start(int number) { return M(0, number)->GetTime()->GetSeconds(); }
};

// Clefs: one in force adds nothing; another is one "Add Clef" step in the
// measure under the mouse, or in the measure before when it stands at a
// barline; on a two-hand staff the lower voices compare with the left hand.
TEST_F(SymbolTools, ClefsAddOnlyWhatChangesAndBarlinesGoToTheMeasureBefore) {
  MakeScore(2, 6, {0, 1});
  Show();
  auto* clef = Use(new CClefCursor(view, ParentsOf(new ECClef(0))));
  EXPECT_EQ(0, clef->CanAccept(14));
  struct Case {
    int staff, measure, tick, voice, type;
    bool adds;
    int intoMeasure, hand;
  } cases[] = {
      {1, 2, 512, 0, 0, false, 0, 0},  // treble where treble is in force
      {1, 2, 512, 0, 3, true, 2, 0},   // bass: added into that measure
      {1, 4, 0, 0, 0, true, 3, 0},     // treble again at a barline: into the measure before
      {2, 2, 512, 4, 3, false, 0, 1},  // left hand already bass
      {2, 3, 512, 4, 0, true, 3, 1},   // a treble for the left hand
      {2, 5, 512, 0, 0, false, 0, 0},  // the right hand's treble
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "staff " << c.staff << " measure " << c.measure << " type " << c.type);
    added.clear();
    const std::string before = UndoLabel();
    const int type = c.type;
    Palette(14, [type] { return new ECClef((BYTE)type); });
    view->SetVoice(c.voice);
    ASSERT_EQ(1, Move(At(c.staff, c.measure, XAtTick(c.measure, c.tick), -3)));
    EXPECT_EQ(1, clef->CanAccept(14));
    EXPECT_EQ(0, clef->CanAccept(37));
    CPoint here = Client(At(c.staff, c.measure, XAtTick(c.measure, c.tick), -3));
    clef->OnMouseDown(MK_LBUTTON, &here);
    if (!c.adds) {
      EXPECT_TRUE(added.empty());
      EXPECT_EQ(before, UndoLabel());
      continue;
    }
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ("Add Clef", UndoLabel());
    EXPECT_EQ(M(c.staff, c.intoMeasure), added[0].parent);
    auto* made = dynamic_cast<ECClef*>(added[0].child);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(c.hand, made->GetHand());
    EXPECT_NEAR(Start(c.measure) + c.tick / 256.0f, made->GetTime()->GetSeconds(), 1e-3);
  }
  // Undo takes the last one back: the left hand's treble goes.
  MCTime at(Start(3) + 2.0f);
  ASSERT_EQ(1, perf->Undo(1));
  MCCommandMgr::OnIdle();
  EXPECT_EQ(3, Staff(2)->GetClefAtTime(at, 1)->GetClefType());
}

// Keys (at the start of the measure clicked): the lower voices of a two-hand staff compare with the left hand's
// key; an equal one adds nothing, another is one "Add Key" step.
TEST_F(SymbolTools, KeysCompareWithTheirHand) {
  MakeScore(1, 4, {1});
  Show();
  auto* key = Use(new CKeyCursor(view));
  struct Case {
    int voice, sharps, measure;
    bool adds;
    int hand;
  } cases[] = {
      {0, 0, 3, false, 0},  // C major in force
      {4, 0, 3, false, 1},  // and on the left hand
      {4, 2, 3, true, 1},   // D major for the left hand only
      {0, 2, 3, true, 0},   // so the right hand still differs
      {5, 2, 4, false, 1},  // another left-hand voice: D major in force
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "voice " << c.voice << " sharps " << c.sharps);
    added.clear();
    const int sharps = c.sharps;
    Palette(29, [sharps] { return new ECKey((BYTE)sharps, 0, 0); });
    view->SetVoice(c.voice);
    Click(At(1, c.measure, XAtTick(c.measure, 256), -3));
    EXPECT_EQ(1, key->CanAccept(29));
    EXPECT_EQ(0, key->CanAccept(14));
    ASSERT_EQ(c.adds ? 1u : 0u, added.size());
    if (!c.adds) continue;
    EXPECT_EQ("Add Key", UndoLabel());
    EXPECT_EQ(M(1, c.measure), added[0].parent);
    EXPECT_EQ(c.hand, dynamic_cast<ECKey*>(added[0].child)->GetHand());
  }
}

// An equal meter asks first: "no" adds nothing and leaves the history as
// it was; "yes" is one "Add Meter" step that Undo takes back. Another
// meter does not ask.
TEST_F(SymbolTools, AnEqualMeterAsksAndAConfirmedOneIsOneUndoStep) {
  MakeScore(1, 6);
  Show();
  auto* meter = Use(new CMeterCursor(view));
  const CPoint at = At(1, 3, XAtTick(3, 0), -3);
  struct Case {
    int beats, button;
    bool asks, adds;
  } cases[] = {{4, IDCANCEL, true, false}, {4, IDOK, true, true}, {3, IDCANCEL, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.beats << "/4 answered " << c.button);
    added.clear();
    // A fresh score's history: Undo of the last step restores the 4/4.
    const std::string before = UndoLabel();
    const int beats = c.beats;
    Palette(33, [beats] { return new ECMeter((BYTE)beats, 4, 255); });
    Answering user("Add Redundant Meter", c.button);
    Click(at);
    EXPECT_EQ(1, meter->CanAccept(33));
    EXPECT_EQ(c.asks ? 1 : 0, user.asked);
    ASSERT_EQ(c.adds ? 1u : 0u, added.size());
    if (!c.adds) {
      EXPECT_EQ(before, UndoLabel());
      continue;
    }
    EXPECT_EQ("Add Meter", UndoLabel());
    auto* made = dynamic_cast<ECMeter*>(added[0].child);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(14, made->GetVoice());
    EXPECT_EQ(0, made->GetTrack());
    MCTime t(Start(3) + 1.0f);
    EXPECT_EQ(made, conductor->GetMeterAtTime(t));
    ASSERT_EQ(1, perf->Undo(1));
    MCCommandMgr::OnIdle();
    EXPECT_NE(made, conductor->GetMeterAtTime(t));
    EXPECT_EQ(before, UndoLabel());
  }
}

// Pedals go into the staff's controller envelope of the tool's voice:
// sustain (types 0 and 2) 64, soft (1) 67, voices 14 and 15 into voice 0's;
// a type with no pedal controller is refused. Each is one step.
TEST_F(SymbolTools, PedalsGoIntoTheirControllersOfTheVoice) {
  MakeScore(1, 4);
  Show();
  const CPoint a = At(1, 2, XAtTick(2, 0), -3), b = At(1, 2, XAtTick(2, 768), -3);
  struct Case {
    int type, voice, controller, envelopeVoice;
  } cases[] = {{0, 0, 64, 0}, {1, 2, 67, 2}, {2, 14, 64, 0}, {1, 15, 67, 0}, {5, 0, 0, 0}, {127, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " voice " << c.voice);
    added.clear();
    const std::string before = UndoLabel();
    const int type = c.type;
    Palette(43, [type] { return new ECPedal((BYTE)type, MCTime(4.0f)); });
    ECPedal prototype((BYTE)type, MCTime(4.0f));
    auto* pedal = Use(new CPedalCursor(view, &prototype));
    EXPECT_EQ(c.type, pedal->GetPedalType());
    view->SetVoice(c.voice);
    Sweep(a, b);
    const std::vector<Added> pedals = AddedOf(43);
    if (!c.controller) {
      EXPECT_TRUE(pedals.empty());
      EXPECT_EQ(before, UndoLabel());
      // Apply itself answers 0 for such a type.
      ASSERT_EQ(1, Move(a));
      auto* refused = new ECPedal((BYTE)type, MCTime(1.0f));
      refused->Ref();
      EXPECT_EQ(0, pedal->Apply(refused, nullptr));
      refused->Unref(1);
      continue;
    }
    ASSERT_EQ(1u, pedals.size());
    EXPECT_EQ("Add Pedal Marking", UndoLabel());
    auto* envelope = dynamic_cast<ECControllerEnv*>(pedals[0].parent);
    ASSERT_NE(nullptr, envelope);
    EXPECT_EQ(c.controller, envelope->GetControllerType());
    EXPECT_EQ(c.envelopeVoice, envelope->GetVoice());
    EXPECT_EQ(Staff(1), envelope->GetAncestor(55, -1));
    auto* made = dynamic_cast<ECPedal*>(pedals[0].child);
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(made->IsAnchor() && made->IsAnchorHead());
    EXPECT_NEAR(Start(2), made->GetTime()->GetSeconds(), 1e-3);
    EXPECT_NEAR(3.0f, made->GetDuration()->GetSeconds(), 1e-3);
  }
}

// A dynamic of types 10 to 15 takes a range; any other is placed by one
// click. Both go into controller 7 of the voice.
TEST_F(SymbolTools, DynamicsTakeARangeOnlyWhenTheyLast) {
  MakeScore(1, 4);
  Show();
  const CPoint a = At(1, 3, XAtTick(3, 256), -3), b = At(1, 3, XAtTick(3, 768), -3);
  for (int type : {3, 10}) {
    SCOPED_TRACE(type);
    added.clear();
    Palette(21, [type] { return new ECDynamic((BYTE)type, MCTime(0.0f)); });
    ECDynamic prototype((BYTE)type, MCTime(0.0f));
    Use(new CDynamicCursor(view, &prototype));
    view->SetVoice(1);
    Click(a);
    if (type == 10) {
      EXPECT_TRUE(AddedOf(21).empty()) << "waits for the range's other end";
      Click(b);
    }
    const std::vector<Added> dynamics = AddedOf(21);
    ASSERT_EQ(1u, dynamics.size());
    EXPECT_EQ("Add Dynamic", UndoLabel());
    auto* envelope = dynamic_cast<ECControllerEnv*>(dynamics[0].parent);
    ASSERT_NE(nullptr, envelope);
    EXPECT_EQ(7, envelope->GetControllerType());
    EXPECT_EQ(1, envelope->GetVoice());
    EXPECT_NEAR(type == 10 ? 2.0f : 0.0f, dynamics[0].child->GetDuration()->GetSeconds(), 1e-3);
  }
}

// A flow mark at a measure's end goes to the next measure's start; at the
// last measure's end to the score's end, except types 0 and 19.
TEST_F(SymbolTools, FlowMarksAtTheEndGoToTheNextMeasureOrTheScoresEnd) {
  MakeScore(1, 4);
  Show();
  auto column = [this](int n) { return dynamic_cast<DCsvConductorMeasure*>(Data(M(0, n))); };
  auto end = [&](int n) { return At(1, n, column(n)->GetEndPosition().x - column(n)->GetX(0, 0, 0, 0) - 15, -3); };
  struct Case {
    int measure, type;
    float at;  // < 0: the last snapped time before the end
  } cases[] = {{2, 3, 8.0f}, {4, 3, 16.0f}, {4, 0, -1}, {4, 19, -1}, {4, 7, 16.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "measure " << c.measure << " type " << c.type);
    added.clear();
    const int type = c.type;
    Palette(24, [type] { return new ECFlowControl((BYTE)type); });
    auto* flow = Use(new CFlowCursor(view, ParentsOf(new ECFlowControl((BYTE)type))));
    ASSERT_EQ(1, Move(end(c.measure)));
    EXPECT_EQ(1, flow->CanAccept(24));
    const float t = flow->GetTime().GetSeconds();
    if (c.at < 0) {
      EXPECT_LT(t, 16.0f);
      EXPECT_GT(t, 15.0f);
    } else {
      EXPECT_FLOAT_EQ(c.at, t);
    }
    CPoint here = Client(end(c.measure));
    flow->OnMouseDown(MK_LBUTTON, &here);
    const std::vector<Added> marks = AddedOf(24);
    ASSERT_EQ(1u, marks.size());
    EXPECT_FLOAT_EQ(t, marks[0].child->GetTime()->GetSeconds());
    EXPECT_EQ("Add " + std::string((const char*)GetEventString(24)), UndoLabel());
  }
}

// A fermata highlights a note and puts a tempo mark of the note's time and
// length on the conductor's tempo envelope, one "Add Tempo" step; over
// nothing the cursor is the cross and a click returns to selecting.
TEST_F(SymbolTools, AFermataLastsAsLongAsItsNote) {
  MakeScore(1, 4);
  ECNote* half = AddNote(M(1, 2), M(1, 2), 256, 512, 67);
  // The tempo at the start that every loaded score has (a map's first mark
  // stands at zero).
  auto* start = new ECTempo;
  MCTime zero(0.0f);
  start->SetTime(&zero);
  conductor->GetConductorStaff()->GetTempoEnv()->AddChild(start, 1);
  Show();
  auto* fermata = Use(new CFermataCursor(view));
  Palette(57, [] { return new ECTempo(25, MCTime(0.0f)); });
  CRect frame;
  Data(half)->GetVirtualFrame(0, &frame, 0, 0, 0);
  frame.NormalizeRect();
  ASSERT_EQ(1, Move(frame.CenterPoint()));
  EXPECT_EQ(half, fermata->GetTarget());
  EXPECT_EQ(LoadToolCursor(IDC_TOOL_MODIFIER), fermata->GetCursor());
  CursorOffset offset;
  EXPECT_EQ(0, fermata->Move(&offset));
  Save("fermata-highlight");
  Click(frame.CenterPoint());
  Pump();
  const std::vector<Added> marks = AddedOf(57);
  ASSERT_EQ(1u, marks.size());
  EXPECT_EQ(conductor->GetConductorStaff()->GetTempoEnv(), marks[0].parent);
  EXPECT_FLOAT_EQ(half->GetTime()->GetSeconds(), marks[0].child->GetTime()->GetSeconds());
  EXPECT_FLOAT_EQ(2.0f, marks[0].child->GetDuration()->GetSeconds());
  EXPECT_EQ(14, marks[0].child->GetVoice());
  EXPECT_EQ("Add Tempo", UndoLabel());
  ASSERT_EQ(1, perf->Undo(1));
  MCCommandMgr::OnIdle();
  MCTime at = *half->GetTime();
  EXPECT_NE(marks[0].child, conductor->GetTempoAtTime(at));
  // Over empty paper: the cross, and a click goes back to the selection tool.
  ASSERT_EQ(0, Move(At(1, 3, XAtTick(3, 512), -3)));
  EXPECT_EQ(CMusicCursor::CrossCursor(), fermata->GetCursor());
  ECTempo loose(25, MCTime(0.0f));
  loose.Ref();
  EXPECT_EQ(0, fermata->Apply(&loose, nullptr));
  ASSERT_EQ(1502, SCMode::GetMode());
  Click(At(1, 3, XAtTick(3, 512), -3));
  EXPECT_EQ(1500, SCMode::GetMode());
}

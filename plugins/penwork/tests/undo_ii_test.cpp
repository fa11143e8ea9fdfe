// Undo and redo of the chord symbol, clef, key, dynamic, flow-control, note
// and grace-note pages' Apply, compared as pictures of the whole tree with
// these kinds' fields: before Apply = after Undo, after Apply = after Redo.
#include "grafton/DCsvChordSymbol.h"
#include "grafton/DCsvDynamic.h"
#include "grafton/DCsvFlowControl.h"
#include "grafton/DCsvGraceNote.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "pages_ii_support.h"
#include "structure_support.h"

namespace penworktest {
namespace {

// Prints the kind-specific values of an element as text, which goes into the tree pictures that
// RoundTrip compares. The fixture hangs DescribeFields into the shared hook
// structure::DescribeMore() for the length of a test, so a value that is printed neither here nor
// by the tree picture itself could change unnoticed. The test then adds an element of one kind,
// selects it and gives RoundTrip a lambda that works the page's controls. Each round trip starts
// from the tree the one before it left.
std::string DescribeFields(ECBase* e) {
  std::ostringstream out;
  if (auto* chord = dynamic_cast<ECChordSymbol*>(e))
    out << " chord=" << (int)chord->GetChordRoot() << "/" << (int)chord->GetChordBass() << "/"
        << (int)chord->GetChordFlavor() << "/" << (int)chord->GetChordStyle() << "/"
        << (const char*)chord->GetChordQuality();
  if (auto* clef = dynamic_cast<ECClef*>(e)) out << " clef=" << (int)clef->GetClefType();
  if (auto* key = dynamic_cast<ECKey*>(e))
    out << " key=" << (int)key->GetNumSharps() << "#" << (int)key->GetNumFlats() << "b" << key->GetMode();
  if (auto* dynamic = dynamic_cast<ECDynamic*>(e)) out << " dynamic=" << (int)dynamic->GetDynamicType();
  if (auto* flow = dynamic_cast<ECFlowControl*>(e))
    out << " flow=" << (int)flow->GetFlowControlType() << " ending=" << flow->GetEndingNumber();
  // The voice is printed for these two event ids only; a voice change on another element would not
  // show through this function.
  if (e->GetEventId() == 37 || e->GetEventId() == 27) out << " voice=" << e->GetVoice();
  // The cast gives null when there is no such data, and the flags line below dereferences the
  // pointer, so an element without it ends with the fields gathered so far.
  auto* data = dynamic_cast<DCsvBase*>(e->GetData(2, 0));
  if (!data) return out.str();
  // std::hex stays in force on the stream; without std::dec a later stem length of 16 would print
  // as 10.
  out << " flags=" << std::hex << data->GetFlagsValue() << std::dec;
  if (auto* d = dynamic_cast<DCsvChordSymbol*>(data)) out << " slash=" << (int)d->GetSlashStyle();
  if (auto* d = dynamic_cast<DCsvDynamic*>(data)) {
    out << " location=" << (int)d->GetLocation() << d->IsLocationUser() << " points=";
    // Only y is taken from the four points, so a purely horizontal move of a point does not show
    // here.
    for (int point = 0; point < 4; ++point) out << d->GetOffset(0, point, 0).y << ",";
  }
  if (auto* d = dynamic_cast<DCsvFlowControl*>(data))
    out << " below=" << d->GetLocation() << " open=" << d->GetEndOpen() << d->IsEndOpenUser();
  // Direction and length are each followed by their override flag, so an undo that restored the
  // number but left it marked as overridden would still make the pictures differ.
  if (auto* d = dynamic_cast<DCsvNote*>(data))
    out << " head=" << (int)d->GetNoteheadStyle() << " stem=" << d->GetStemDirection() << "/"
        << d->IsStemDirectionOverride() << "/" << d->GetStemLength(0) << "/" << d->IsStemLengthOverride();
  if (auto* d = dynamic_cast<DCsvGraceNote*>(data)) out << " grace=" << d->GetSlash() << d->GetSlur();
  return out.str();
}

class UndoPagesIITest : public PenworkTest {
 protected:
  void SetUp() override {
    PenworkTest::SetUp();
    Conductor()->GetConductorStaff()->GetData(2, 1);
    // The hook is shared state outside the fixture, so TearDown has to clear it, or a later
    // fixture's pictures would be made with this describer.
    structure::DescribeMore() = &DescribeFields;
  }
  void TearDown() override {
    structure::DescribeMore() = nullptr;
    PenworkTest::TearDown();
  }
  // The history may be full here: its oldest step goes.
  template <class T, class F>
  void RoundTripFull(const char* name, MCInspectorEvents& list, F act) {
    RoundTrip<T>(name, list, act, true);
  }
  template <class E>
  E* AddAt(ECBase* parent, E* element, float time) {
    // The time is set before Add, so the element already has its position when it enters the
    // parent.
    MCTime t(time);
    element->SetTime(&t);
    return Add(parent, element);
  }
};

TEST_F(UndoPagesIITest, EveryPageApplyIsOneStepBackAndForth) {
  MCInspectorEvents list;
  ECMeasure* m1 = Conductor()->GetMeasure(1, 1);
  ECMeasure* m2 = Conductor()->GetMeasure(1, 2);

  auto* chord = AddAt(m1, new ECChordSymbol(1, 0, 0, 3), 0.0f);
  RoundTripFull<PCsvChordSymbol>("chord", Select(list, {chord}), [](PCsvChordSymbol* page) {
    Choose(page, IDC_CHORD_ROOT, 4);
    Choose(page, IDC_CHORD_BASS, 2);
    Click(page, IDC_CHORD_AFTER);
    TypeText(page, IDC_CHORD_SUFFIX, "m7");
  });

  auto* clef = AddAt(m2, new ECClef(0), 5.0f);
  // The clef starts as 0 and the button six ids after the first is clicked, which gives Apply a
  // change to record.
  RoundTripFull<PCsvClef>("clef", Select(list, {clef}), [](PCsvClef* page) { Click(page, IDC_CLEF_FIRST + 6); });

  auto* key = AddAt(m2, new ECKey(0, 0, 0), 6.0f);
  RoundTripFull<PCsvKey>("key", Select(list, {key}), [](PCsvKey* page) { Choose(page, IDC_KEY_MINOR, 10); });

  auto* mark = AddAt(m1, new ECDynamic(5, MCTime(0.0f)), 1.0f);
  RoundTripFull<PCsvDynamic>("constant", Select(list, {mark}), [](PCsvDynamic* page) {
    // The controls sit on forms inside the page, so they are addressed through GetForm: form 0 for
    // this mark, form 2 for the hairpin below.
    Click(page->GetForm(0), IDC_DYNAMIC_SYMBOL_FIRST + 2);
    Click(page->GetForm(0), IDC_DYNAMIC_BETWEEN);
  });
  auto* pin = AddAt(m1, new ECDynamic(14, MCTime(2.0f)), 2.0f);
  auto* pinData = Data<DCsvDynamic>(pin);
  // Points 0 and 3 get the same y of 40 and lie 300 apart in x (100 and 400), so the hairpin is
  // level before the page types an angle of -12.
  pinData->SetPosition(100, 40, 0, 0);
  pinData->SetPosition(400, 40, 3, 0);
  pinData->SetHairpinWidth(0, 20, 0, 3);
  RoundTripFull<PCsvDynamic>("hairpin", Select(list, {pin}), [](PCsvDynamic* page) {
    TypeText(page->GetForm(2), IDC_DYNAMIC_WIDTH, "7");
    TypeText(page->GetForm(2), IDC_DYNAMIC_ANGLE, "-12");
    Click(page->GetForm(2), IDC_DYNAMIC_BELOW);
  });

  ECConductorStaff* staff = Conductor()->GetConductorStaff();
  auto* coda = AddAt(staff, new ECFlowControl(4), 4.0f);
  RoundTripFull<PCsvFlow>("expression", Select(list, {coda}), [](PCsvFlow* page) {
    Choose(page->GetForm(0), IDC_FLOW_EXPRESSION, 3);
    Click(page->GetForm(0), IDC_FLOW_BELOW);
  });
  auto* ending = AddAt(staff, new ECFlowControl(2), 0.0f);
  // The ending starts open, so that the click on the closed button below is a real change.
  Data<DCsvFlowControl>(ending)->SetEndOpen(1, 0);
  RoundTripFull<PCsvFlow>("ending", Select(list, {ending}), [](PCsvFlow* page) {
    TypeText(page->GetForm(1), IDC_FLOW_NUMBER, "4");
    Click(page->GetForm(1), IDC_FLOW_CLOSED);
  });

  // With two notes selected, one Apply has to edit both and a single undo has to bring both back.
  ECNote* a = Note(2, 1, 0);
  ECNote* b = Note(2, 1, 1);
  RoundTripFull<PCsvNote>("note", Select(list, {a, b}), [](PCsvNote* page) {
    Choose(page, IDC_NOTE_VOICE, 2);
    Click(page, IDC_NOTE_HEAD_FIRST + 9);
    Click(page, IDC_NOTE_STEM_DOWN);
    TypeText(page, IDC_NOTE_HEIGHT, "11");
  });

  // The grace note copies the time of the very note it is then added under; its parent is that
  // note, not the measure.
  auto* grace = new ECGraceNote(*Note(2, 2, 0)->GetTime(), MCTime(0.25f));
  Add(Note(2, 2, 0), grace);
  RoundTripFull<PCsvGraceNote>("grace", Select(list, {grace}), [](PCsvGraceNote* page) {
    Click(page, IDC_GRACE_SLASH);
    Click(page, IDC_GRACE_SLUR);
    Click(page, IDC_NOTE_STEM_UP);
  });
}

}  // namespace
}  // namespace penworktest

// The inspector: the library's tables and records, the sheet's choice of
// pages and its keys, the tool window's answers to states, its folding and
// its place, and the information and accent pages.
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "inspector_support.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/profile.h"
#include "sequencer/DCsqData.h"
#include "sequencer/LCsqBase.h"

namespace inspectortest {

// Puts small test pages beside the library's own in the inspector registry, builds the fixture the
// inspector tests run on, and tests the library's tables and page rules. Each test gets a fresh
// frame and document from SetUp, while the registry is filled once and stays filled between tests.
// Notes and Accents hand a test the elements to show. Keys sent with Key can reach a window's
// PreTranslateMessage through the hook that SetUp installs and TearDown removes. The tests at the
// end need that registration but show no sheet.
IMPLEMENT_DYNCREATE(TNotesPage, MCInspectorPage)
IMPLEMENT_DYNCREATE(TActionsPage, MCInspectorPage)
IMPLEMENT_DYNCREATE(TLowerPage, MCInspectorPage)
IMPLEMENT_DYNCREATE(TDigitPage, MCInspectorPage)
IMPLEMENT_DYNCREATE(TStaffPage, MCInspectorPage)
IMPLEMENT_DYNCREATE(TEnvPageA, MCInspectorPage)
IMPLEMENT_DYNCREATE(TEnvPageB, MCInspectorPage)

namespace {

const PfDialogItem kEditItems[] = {
    {"Edit", "", IDC_T_EDIT, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 7, 7, 60, 12},
};
#define T_TEMPLATE(id, cx, cy, caption) \
  { id, WS_CHILD | DS_SETFONT, 0, 0, 0, cx, cy, caption, "Liberation Sans", 8, kEditItems, 1, nullptr, 0 }
// The captions cover different shortcuts: capitals, a small letter, a digit, and none at all for
// the two pages without an ampersand. The sizes differ too; the actions page is both the widest
// and the tallest. All of them share the single edit of kEditItems.
const PfDialogTemplate kTemplates[] = {
    T_TEMPLATE(IDD_T_NOTES, 180, 120, "&Notes"), T_TEMPLATE(IDD_T_ACTIONS, 220, 160, "&Actions"),
    T_TEMPLATE(IDD_T_LOWER, 180, 100, "&lower"), T_TEMPLATE(IDD_T_DIGIT, 180, 100, "&2 Two"),
    T_TEMPLATE(IDD_T_STAFF, 200, 140, "&Staff"), T_TEMPLATE(IDD_T_ENV_A, 160, 90, "Envelope"),
    T_TEMPLATE(IDD_T_ENV_B, 160, 90, "Points"),
};

// AddPlugin is given the address of each element, so the array has static storage and must not
// move. TActionsPage serves kinds 37 and 55, and kinds 22 and 11 share both envelope pages, so one
// page class can stand in several records.
CPluginInspector s_testRecords[] = {
    CPluginInspector(37, RUNTIME_CLASS(TNotesPage), 10), CPluginInspector(37, RUNTIME_CLASS(TActionsPage), 20),
    CPluginInspector(37, RUNTIME_CLASS(TLowerPage), 30), CPluginInspector(37, RUNTIME_CLASS(TDigitPage), 40),
    CPluginInspector(55, RUNTIME_CLASS(TStaffPage), 10), CPluginInspector(55, RUNTIME_CLASS(TActionsPage), 20),
    CPluginInspector(22, RUNTIME_CLASS(TEnvPageA), 10),  CPluginInspector(22, RUNTIME_CLASS(TEnvPageB), 10),
    CPluginInspector(11, RUNTIME_CLASS(TEnvPageA), 10),  CPluginInspector(11, RUNTIME_CLASS(TEnvPageB), 10),
};

}  // namespace

void RegisterTestPages() {
  // SetUp calls this before each test. Without the flag the second test would add the same records
  // to the registry again.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterDialogTable("inspector_test", kTemplates, std::size(kTemplates));
  InitInspector();
  for (CPluginInspector& record : s_testRecords) CPluginInspector::AddPlugin(&record);
}

BOOL PreTranslateChain(MSG* msg) {
  // FromHandlePermanent gives only windows that already have a CWnd object. A plain child window
  // is passed over and the climb goes on to its parent. The first window that takes the message
  // ends the climb.
  for (HWND h = msg->hwnd; h; h = ::GetParent(h))
    if (CWnd* wnd = CWnd::FromHandlePermanent(h); wnd && wnd->PreTranslateMessage(msg)) return TRUE;
  return FALSE;
}

void Key(HWND target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(PfClientWidget(target), key, modifiers);
  // Handles what the key has posted, so a test can check the result as soon as Key returns.
  PfUiProcessPending();
}

void InspectorTest::SetUp() {
  uitest::StartUi();
  doctest::DocumentTest::SetUp();
  RegisterTestPages();
  // The hook stays in place for the whole test, so keys sent by Key take the same way as the
  // program's.
  PfSetPreTranslateHook(&PreTranslateChain);
  frame = new Frame;
  ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 760, 560)));
  doc = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  doctest::Fill(*doc, 1, 1, 4);
  MCOpusDoc::SetActiveDoc(doc);
}

void InspectorTest::TearDown() {
  // Removed first, so that nothing handled while the windows close goes through the chain.
  PfSetPreTranslateHook(nullptr);
  MCOpusDoc::SetActiveDoc(nullptr);
  if (frame) {
    frame->DestroyWindow();
    // Frame overrides PostNcDestroy with an empty body, so destroying the window does not delete
    // the object as CFrameWnd would; it is deleted here.
    delete frame;
  }
  if (doc) doc->OnCloseDocument();
  // Drops a clock that a test may have set, so that it does not carry over to the next test.
  CPropertiesWnd::SetClock(nullptr);
  doctest::DocumentTest::TearDown();
}

// Appends to the list without emptying it, and stops once the list holds count elements. A measure
// with fewer notes gives a shorter list and no error, so a caller that needs an exact number must
// check it.
void InspectorTest::Notes(int count, MCInspectorEvents& out) {
  ECMeasure* measure = doc->GetBaseEvent()->GetConductor()->GetMeasure(1, 1);
  for (POSITION pos = measure->GetChildren()->GetHeadPosition(); pos && out.GetCount() < count;) {
    ECBase* child = measure->GetChildren()->GetNext(pos);
    if (child->GetEventId() == 37) out.AddTail(child);
  }
}

void InspectorTest::Accents(const std::vector<std::pair<float, float>>& factors, MCInspectorEvents& out) {
  MCInspectorEvents notes;
  Notes((int)factors.size(), notes);
  // The index moves with the notes, even past an accent that is skipped, so factors[i] always
  // belongs to note i. Notes returns no more notes than there are factors, which keeps the index
  // in range.
  size_t i = 0;
  for (POSITION pos = notes.GetHeadPosition(); pos; ++i) {
    ECBase* note = notes.GetNext(pos);
    auto* accent = new ECAccent(2);
    note->AddChild(accent, 1);
    accent->GetData(0, 1);  // the engine's data, as the sequence makes it for a new element
    LCsqAccent* filter = PCsqAccent::AccentFilter(accent);
    if (!filter) {
      ADD_FAILURE() << "an accent in the document has no engine filter";
      continue;
    }
    filter->SetDurationChange(factors[i].first);
    filter->SetVelocityOnChange(factors[i].second);
    out.AddTail(accent);
  }
}

namespace {

// Every id of the library's tables answers the library's own text: no table
// registered before it (the program's, the other libraries') shadows it.
TEST_F(InspectorTest, EachIdOfTheLibraryAnswersItsOwnText) {
  size_t count = 0;
  const PfStringEntry* strings = InspectorStrings(&count);
  for (size_t i = 0; i < count; ++i) {
    CString text;
    EXPECT_TRUE(text.LoadString(strings[i].id)) << strings[i].id;
    EXPECT_EQ(std::string((LPCTSTR)text), strings[i].text) << strings[i].id;
  }
  const PfDialogTemplate* templates = InspectorTemplates(&count);
  // Compares addresses, not contents: an equal template from another table would still fail.
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(PfFindDialogTemplate(nullptr, MAKEINTRESOURCE(templates[i].id)), &templates[i]) << templates[i].id;
  EXPECT_NE(MCLoadIcon(IDI_NATIVE_DOCUMENT), nullptr);
  EXPECT_NE(MCLoadIcon(IDI_MIDI_DOCUMENT), nullptr);
}

// A second InitInspector registers nothing more: a page would otherwise be
// in the sheet twice.
TEST_F(InspectorTest, ASecondInitRegistersNothingMore) {
  MCPageList before, after;
  ASSERT_TRUE(CPluginInspector::GetInspectors(44, before));
  // SetUp has already run InitInspector, so this is a repeated call. It still answers 23, though
  // the page counts below must not grow.
  EXPECT_EQ(InitInspector(), 23);
  ASSERT_TRUE(CPluginInspector::GetInspectors(44, after));
  EXPECT_EQ(after.GetCount(), before.GetCount());
  EXPECT_EQ(after.GetCount(), 1);
  // The list still holds the page of kind 44 here; the count expected next is that of the new
  // answer, not a sum of both.
  ASSERT_TRUE(CPluginInspector::GetInspectors(0, after));
  EXPECT_EQ(after.GetCount(), 1);
}

// The page rules: two bits a field, four fields a byte; a field read from
// several elements is uniform or mixed; derived stop times are computed on
// musical times.
TEST_F(InspectorTest, FieldStatesAndDerivedTimesFollowThePageRules) {
  MCFieldStates states(6);
  states.Set(4, MCFieldStates::kChanged);
  states.Set(5, MCFieldStates::kMixed);
  states.Set(1, MCFieldStates::kUniform);
  // Field 1 lies in bits 2-3 of the first byte, so uniform (1) gives 0x04. In the second byte
  // changed (2) and mixed (3) give 2 + 3 * 4 = 0x0E.
  EXPECT_EQ(states.GetBytes()[0], 0x04);
  EXPECT_EQ(states.GetBytes()[1], 0x0E) << "field 4 in bits 0-1, field 5 in bits 2-3 of the second byte";
  states.Reset();
  float stored = 0.0f;
  // The first value is taken whatever stored held before, so 0.0 against 1.5 is no difference.
  // Merge answers true just at the step that turns the field from uniform to mixed.
  EXPECT_FALSE(states.Merge(0, stored, 1.5f));
  EXPECT_EQ(states.Get(0), MCFieldStates::kUniform);
  EXPECT_FALSE(states.Merge(0, stored, 1.5f));
  EXPECT_EQ(states.Get(0), MCFieldStates::kUniform);
  EXPECT_TRUE(states.Merge(0, stored, 1.2f));
  EXPECT_EQ(states.Get(0), MCFieldStates::kMixed);
  EXPECT_FALSE(states.Merge(0, stored, 1.5f)) << "mixed stays mixed";
  // Field 0 is mixed, but the other five have had no value since Reset.
  EXPECT_FALSE(states.AllMixed());
  MCFieldStates one(1);
  CString text;
  one.Merge(0, text, CString("Piano"));
  one.Merge(0, text, CString("piano"));
  EXPECT_TRUE(one.AllMixed()) << "texts compare case-sensitively";

  // Bar 2, beat 1 in 4/4 plus one quarter: the stop lies at quarter 5.
  MCTime start(2, 1, 0, (int)MCTime::GlobalPPQ);
  ASSERT_EQ(start.GetMode(), MCTime::kBarPulseTick);
  EXPECT_EQ((start + MCTime(1.0f)).GetSeconds(), 0.0f) << "the raw sum of such a time is nothing";
  MCTime normal(start);
  // NormalizeTime changes its argument, so a copy is normalised and start keeps its bar and beat
  // for StopTime.
  doc->GetSequence()->NormalizeTime(normal);
  const MCTime stop = PCsqPage::StopTime(doc->GetSequence(), start, MCTime(1.0f));
  EXPECT_EQ(stop.GetMode(), MCTime::kNormalized);
  EXPECT_FLOAT_EQ(stop.GetSeconds(), normal.GetSeconds() + 1.0f);
  // Bar 2 must count for something: if normal were 0, the check above would pass with a stop of 1.
  EXPECT_GT(stop.GetSeconds(), 1.0f);
}

}  // namespace
}  // namespace inspectortest

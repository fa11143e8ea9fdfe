// The "&Actions" page in the inspector: the records, the list of effects
// for the selection, the remembered choice, the effect state, and Apply as
// one undo step named after the effect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_support.h"
#include "inspector/CInspector.h"
#include "inspector/CPropertiesWnd.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/LCBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "morphel/MorphelIds.h"
#include "morphel/PCEffects.h"
#include "morphel/XCForms.h"
#include "morphel/XCStaffForms.h"
#include "platform/ui_qt.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "ui_support.h"

// Drives the effects page as a user would, in a real inspector sheet over a small document with
// two staves, and reads the results back from the list, the forms and the performance. The plugin
// records are registered once per process and looked up by element type and name. A test first
// calls Show, which hands a selection to the sheet and returns the page; Choose then picks an
// effect, Type fills in its form and Apply presses the sheet's button. Since the page and its
// forms outlive a sheet, TearDown removes them, so that choices do not carry over into the next
// test.
extern "C" int InitPlugins();

namespace {

using Names = std::vector<std::string>;

// Expected entries for notes, type 37. They are compared as a whole and in alphabetical order, so
// an absent, extra or misplaced name fails the test.
const Names kNoteEffects = {"Duration",   "Inversion", "Move",     "Quantize",
                            "Retrograde", "Transpose", "Velocity", "Voice"};
// Staves have no Move, but gain the effects that work on whole staves.
const Names kStaffEffects = {"Copy Staff",
                             "Duration",
                             "Group Staves",
                             "Inversion",
                             "Merge Staves",
                             "Order Staves",
                             "Quantize",
                             "Retrograde",
                             "Split Staff",
                             "Transpose",
                             "Transpose By Instrument",
                             "Velocity",
                             "Voice"};
// The same as for staves without Inversion, which has no record for the performance.
const Names kPerformanceEffects = {
    "Copy Staff", "Duration",   "Group Staves", "Merge Staves", "Order Staves",
    "Quantize",   "Retrograde", "Split Staff",  "Transpose",    "Transpose By Instrument",
    "Velocity",   "Voice"};

// The static is initialised by the first call only, so the registration runs once however many
// tests ask, and later calls return the stored count. The inspector is set up before the plugins.
int Registered() {
  static const int count = [] {
    InitInspector();
    return InitPlugins();
  }();
  return count;
}

// Names in the order the registry holds them. A type without records may have no list at all,
// which gives an empty result rather than a failure.
Names Registry(int type) {
  Names out;
  if (MCPluginList* list = CPluginEffects::FindPlugins((WORD)type, FALSE))
    for (POSITION pos = list->GetHeadPosition(); pos;)
      out.push_back((const char*)static_cast<CPluginEffects*>(list->GetNext(pos))->GetName());
  return out;
}

// Returns the first record of the type with exactly this name, or null if there is none.
CPluginEffects* Record(int type, const char* name) {
  if (MCPluginList* list = CPluginEffects::FindPlugins((WORD)type, FALSE))
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      auto* record = static_cast<CPluginEffects*>(list->GetNext(pos));
      if (record->GetName() == name) return record;
    }
  return nullptr;
}

class Frame : public CFrameWnd {
 public:
  // In MFC a frame window deletes itself here. The empty override stops that, so TearDown can
  // delete the frame once, after destroying its window.
  void PostNcDestroy() override {}
};

class ActionsPage : public doctest::DocumentTest {
 protected:
  // Builds the user interface, the document, the engine data of its notes and the sheet, in that
  // order. A failed ASSERT leaves the function early, with the later members still null.
  void SetUp() override {
    uitest::StartUi();
    DocumentTest::SetUp();
    registered = Registered();
    frame = new Frame;
    ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 760, 560)));
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    doctest::Fill(*doc, 2, 2, 4);
    perf = doc->GetBaseEvent();
    // Each note gets its own velocity, 40, 42, 44 and so on, so a test can tell a changed note
    // from an untouched one and notice mixed-up notes.
    int velocity = 40;
    for (int s = 1; s <= 2; ++s)
      for (int m = 1; m <= 2; ++m)
        for (POSITION pos = Measure(s, m)->GetChildren()->GetHeadPosition(); pos;) {
          ECBase* note = Measure(s, m)->GetChildren()->GetNext(pos);
          // The measures may hold other children; event id 37 marks the notes.
          if (note->GetEventId() != 37) continue;
          auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1));
          ASSERT_NE(data, nullptr);
          // A MIDI message packed into one number: status in the lowest byte, then key, then
          // velocity. Key 60 at velocity 40 gives 0x283C90. The note-off has the same key and
          // velocity 0.
          FCMidi on((DWORD)(0x90 | 60 << 8 | velocity << 16)), off((DWORD)(0x80 | 60 << 8));
          data->SetNoteOnData(on);
          data->SetNoteOffData(off);
          velocity += 2;
        }
    // Staff 1 named, staff 2 with an empty name.
    for (int s = 1; s <= 2; ++s) {
      ECBase* staff = perf->GetConductor()->GetTrack(1, s, 0);
      ASSERT_NE(staff->GetData(0, 1), nullptr);
      // The second staff does get a name element, only with no text in it. Lists of staves then
      // show "Track 2" for it, which the staff order test relies on.
      auto* name = new ECText(3, s == 1 ? CString("Melody") : CString());
      MCTime zero(0.0f);
      name->SetTime(&zero);
      name->SetVoiceTrack(14, s);
      staff->AddChild(name, 1);
    }
    MCOpusDoc::SetActiveDoc(doc);
    sheet = new CInspector(frame);
    ASSERT_TRUE(sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0));
  }
  // Runs even when SetUp stopped early, hence the null checks. The sheet's window goes before the
  // page and the frame, and the document is closed after the windows are gone.
  void TearDown() override {
    // One test installs its own lookup, which must not answer for the tests that follow.
    SCEffect::SetPluginLookup(nullptr);
    if (sheet && sheet->m_hWnd) sheet->DestroyWindow();
    // The registry keeps one page for the process: each test starts with a
    // new one (no remembered choices, no cached forms).
    CPropertyPage* page = nullptr;
    if (CPluginInspector::s_inspectorClassMap.Lookup(RUNTIME_CLASS(PCEffects), page)) {
      // The entry leaves the map before the page is deleted, so that the map never holds a pointer
      // to a deleted page.
      CPluginInspector::s_inspectorClassMap.RemoveKey(RUNTIME_CLASS(PCEffects));
      delete page;
    }
    MCOpusDoc::SetActiveDoc(nullptr);
    if (frame) {
      frame->DestroyWindow();
      delete frame;
    }
    if (doc) doc->OnCloseDocument();
    DocumentTest::TearDown();
  }

  ECMeasure* Measure(int staff, int n) { return perf->GetConductor()->GetMeasure(staff, n); }
  // Keeps the order of the measure's children and leaves out anything that is not a note, such as
  // a lyric that a test adds there.
  std::vector<ECBase*> NotesOf(int staff, int m) {
    std::vector<ECBase*> out;
    for (POSITION pos = Measure(staff, m)->GetChildren()->GetHeadPosition(); pos;) {
      ECBase* e = Measure(staff, m)->GetChildren()->GetNext(pos);
      if (e->GetEventId() == 37) out.push_back(e);
    }
    return out;
  }
  // The velocity is the second data byte of the note-on message; the first one is the key.
  static int Vel(ECBase* note) { return morphel::NoteData(note)->GetNoteOnData().GetDataByte2(); }

  // Shows the selection in the sheet and brings the "&Actions" page forward.
  PCEffects* Show(std::vector<ECBase*> elements) {
    selection.RemoveAll();
    for (ECBase* e : elements) selection.AddTail(e);
    EXPECT_EQ(sheet->ShowProperties(selection), 1);
    // Updates that are still queued have to run before the pages are looked at.
    PfUiProcessPending();
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (auto* page = dynamic_cast<PCEffects*>(sheet->GetPage(i))) {
        sheet->SetActivePage(i);
        PfUiProcessPending();
        return page;
      }
    ADD_FAILURE() << "no Actions page";
    return nullptr;
  }
  Names Entries(PCEffects* page) {
    Names out;
    for (int i = 0; i < page->GetEffectList().GetCount(); ++i) {
      CString text;
      page->GetEffectList().GetLBText(i, text);
      out.push_back((const char*)text);
    }
    return out;
  }
  std::string Chosen(PCEffects* page) {
    const int index = page->GetEffectList().GetCurSel();
    // With nothing chosen the index is -1, which must not be used to read a text; the empty result
    // stands for no choice.
    if (index < 0) return "";
    CString text;
    page->GetEffectList().GetLBText(index, text);
    return (const char*)text;
  }
  // Picks an entry as the user does.
  void Choose(PCEffects* page, const char* name) {
    CComboBox& list = page->GetEffectList();
    // The match is on the whole text, so "Transpose" does not find "Transpose By Instrument".
    // Starting at -1 searches the list from its first entry.
    const int index = list.FindStringExact(-1, name);
    ASSERT_GE(index, 0) << name;
    list.SetCurSel(index);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EFFECT_LIST, CBN_SELCHANGE), (LPARAM)list.m_hWnd);
    PfUiProcessPending();
  }
  void Type(CWnd* form, int id, const char* text) {
    HWND edit = ::GetDlgItem(form->m_hWnd, id);
    ASSERT_NE(edit, nullptr) << id;
    ::SetWindowText(edit, text);
    // A spin edit is told of the new text by hand. For a plain edit the cast gives null and
    // setting the text is enough.
    if (auto* spin = dynamic_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(edit))) spin->OnChange();
  }
  // Goes through the sheet's own Apply button, so the sheet and not the test decides which page
  // applies something.
  void Apply() {
    sheet->PressButton(PSBTN_APPLYNOW);
    PfUiProcessPending();
  }
  // Delivers an effect state with a command id to the sheet, as a command from outside the page
  // would. The state lives only for the length of this call.
  void Effect(UINT commandId) {
    SCEffect state(5100);
    state.SetCommandID(commandId);
    // The state is first converted to its SCBase part, because the receiver gets an untyped
    // pointer and reads it as that base; converting straight from the derived class could pass
    // another address.
    sheet->OnUpdate(5100, reinterpret_cast<CObject*>(static_cast<SCBase*>(&state)));
    PfUiProcessPending();
  }
  // Saves an image of the sheet for a person to look at; nothing is compared. SW_SHOWNA shows the
  // window without activating it.
  void Picture(const char* name) {
    sheet->ShowWindow(SW_SHOWNA);
    PfUiProcessPending();
    PfSaveWindowPng(sheet->m_hWnd, uitest::Artifact(name).c_str());
  }

  // These start as null so that TearDown can tell how far SetUp got.
  int registered = 0;
  Frame* frame = nullptr;
  MCOpusDoc* doc = nullptr;
  ECPerformance* perf = nullptr;
  CInspector* sheet = nullptr;
  MCInspectorEvents selection;
};

// Checks which effects each element type offers, that the page is offered to just the types with
// effects, and that the command ids follow the order of construction.
TEST_F(ActionsPage, RecordsInTheirOrder) {
  // The 48 are the effect records: 14 for Move, 7 more for notes, one each for types 13 and 30,
  // then 13 for staves and 12 for the performance.
  EXPECT_EQ(registered, 17 + 48);
  struct Case {
    int type;
    Names names;
  };
  const Case cases[] = {
      {37, kNoteEffects}, {55, kStaffEffects}, {44, kPerformanceEffects}, {13, {"Move", "Transpose"}}, {18, {"Move"}},
      {57, {"Move"}},     {70, {"Move"}},      {30, {"Move Lyrics"}},     {6 /* a clef */, {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(Registry(c.type), c.names) << "type " << c.type;
    MCPluginList* pages = CPluginInspector::GetPlugins((WORD)c.type, FALSE);
    bool hasPage = false;
    if (pages)
      for (POSITION pos = pages->GetHeadPosition(); pos;)
        hasPage |= static_cast<CPluginInspector*>(pages->GetNext(pos))->GetPageClass() == RUNTIME_CLASS(PCEffects);
    // Type 6 has no effects, so it must not get the page either. A null page list counts as having
    // none.
    EXPECT_EQ(hasPage, c.type != 6) << "type " << c.type;
  }
  // Command ids follow the construction order: Move for its 14 types, then
  // the notes' effects, the staves' and the performance's.
  const UINT first = Record(13, "Move")->GetCommandID();
  ASSERT_NE(first, 0u);
  // The staves' and the performance's effects in their construction order.
  const Names staffOrder = {"Duration",
                            "Inversion",
                            "Quantize",
                            "Retrograde",
                            "Copy Staff",
                            "Merge Staves",
                            "Order Staves",
                            "Split Staff",
                            "Group Staves",
                            "Transpose",
                            "Transpose By Instrument",
                            "Velocity",
                            "Voice"};
  std::vector<std::pair<int, std::string>> order = {
      {70, "Move"},      {37, "Duration"}, {37, "Inversion"}, {37, "Quantize"},  {37, "Retrograde"},
      {37, "Transpose"}, {37, "Velocity"}, {37, "Voice"},     {13, "Transpose"}, {30, "Move Lyrics"}};
  for (const std::string& name : staffOrder) order.push_back({55, name});
  for (const std::string& name : staffOrder)
    if (name != "Inversion") order.push_back({44, name});
  // Type 13 holds the first of Move's 14 ids and type 70 the last, so the walk starts 13 further
  // on. Duration for notes follows at first + 14, and the run ends at first + 47 with the
  // performance's Voice.
  UINT expected = first + 13;
  for (const auto& o : order) {
    ASSERT_NE(Record(o.first, o.second.c_str()), nullptr) << o.second;
    EXPECT_EQ(Record(o.first, o.second.c_str())->GetCommandID(), expected++) << o.first << " " << o.second;
  }
}

// Follows one page through a series of selections. A type seen for the first time starts at the
// first entry of its list; after that its last choice comes back, even when another type was shown
// in between.
TEST_F(ActionsPage, ListFollowsTheSelectionAndRemembersTheChoice) {
  PCEffects* page = Show({});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Entries(page), kPerformanceEffects) << "nothing selected: the whole performance";
  std::vector<ECBase*> notes = NotesOf(1, 1);
  page = Show({notes[0], notes[1]});
  EXPECT_EQ(Entries(page), kNoteEffects);
  EXPECT_EQ(Chosen(page), "Duration");
  Choose(page, "Velocity");
  EXPECT_NE(dynamic_cast<XCVelocity*>(page->GetCurrentForm()), nullptr);
  // The same type again keeps the list and the entry.
  page = Show({notes[2]});
  // Another note was selected, but its type is the same, so neither the choice nor the form
  // changes.
  EXPECT_EQ(Chosen(page), "Velocity");
  EXPECT_NE(dynamic_cast<XCVelocity*>(page->GetCurrentForm()), nullptr);
  page = Show({perf->GetConductor()->GetTrack(1, 1, 0)});
  EXPECT_EQ(Entries(page), kStaffEffects);
  EXPECT_EQ(Chosen(page), "Copy Staff");
  page = Show({notes[3]});
  EXPECT_EQ(Chosen(page), "Velocity") << "the choice remembered for notes";

  // Notes and a lyric: every effect of either type, rebuilt at each refresh.
  auto* lyric = new ECLyric;
  MCTime t(1.0f);
  lyric->SetTime(&t);
  lyric->SetVoiceTrack(0, 1);
  Measure(1, 1)->AddChild(lyric, 1);
  page = Show({notes[0], lyric});
  Names both = kNoteEffects;
  // Index 3 is the alphabetical place between "Move" and "Quantize".
  both.insert(both.begin() + 3, "Move Lyrics");
  EXPECT_EQ(Entries(page), both);
  Choose(page, "Voice");
  // Changes the entry without a notification, so the page still remembers "Voice". The refresh
  // then shows which of the two wins: a rebuilt list goes back to the remembered choice, a kept
  // list stays at the entry set here.
  page->GetEffectList().SetCurSel(0);  // not through the handler
  page->UpdateData(FALSE);
  EXPECT_EQ(Chosen(page), "Voice") << "a mixed selection rebuilds the list";
  page = Show({notes[1]});
  page->GetEffectList().SetCurSel(0);
  page->UpdateData(FALSE);
  EXPECT_EQ(Chosen(page), "Duration") << "one type keeps the list as it stands";
}

// A state with a record's command id brings the page forward, selects the entry and shows its
// form. An effect that the present list does not offer changes none of the three.
TEST_F(ActionsPage, EffectStateSelectsTheEffect) {
  std::vector<ECBase*> notes = NotesOf(1, 1);
  PCEffects* page = Show({notes[0]});
  // Leaves the page the sheet showed before, so the check on the active page is about what the
  // state does.
  sheet->SetActivePage(0);
  Effect(Record(37, "Velocity")->GetCommandID());
  EXPECT_EQ(sheet->GetActivePage(), page);
  EXPECT_EQ(Chosen(page), "Velocity");
  EXPECT_EQ(page->GetCurrentEffect(), Record(37, "Velocity"));
  EXPECT_NE(dynamic_cast<XCVelocity*>(page->GetCurrentForm()), nullptr);
  // A record whose name is not in the list leaves the list's choice.
  static CPluginEffects stray(99, IDD_EFFECTS, RUNTIME_CLASS(LCBase), RUNTIME_CLASS(XCQuantize));
  // A lambda without captures can reach only static objects, hence this pointer and the static
  // record behind it.
  static CPluginEffects* strayRecord = &stray;
  // Whatever id is asked for, the lookup now answers with the stray record, so the state below
  // leads to an effect that notes do not have.
  SCEffect::SetPluginLookup([](UINT) -> void* { return strayRecord; });
  Effect(stray.GetCommandID());
  EXPECT_EQ(Chosen(page), "Velocity");
  EXPECT_EQ(page->GetCurrentEffect(), Record(37, "Velocity"));
  EXPECT_NE(dynamic_cast<XCVelocity*>(page->GetCurrentForm()), nullptr);
}

// Follows an Apply from the typed value to the undo step, then checks an Apply with nothing to do
// and the cases in which the page must not give up its state or must not act.
TEST_F(ActionsPage, ApplyIsOneStepNamedAfterTheEffect) {
  std::vector<ECBase*> notes = NotesOf(1, 1);
  PCEffects* page = Show({notes[0], notes[1]});
  Choose(page, "Velocity");
  const int before[] = {Vel(notes[0]), Vel(notes[1]), Vel(notes[2])};
  Type(page->GetCurrentForm(), IDC_VELOCITY_PERCENT, "50");
  // Cleared just before Apply, so that a set flag afterwards can come only from the effect.
  doc->SetModifiedFlag(FALSE);
  const int steps = perf->GetUndoCount();
  Apply();
  // Integer arithmetic for half, rounded up: 40 gives 41 / 2 = 20, and an odd 41 would give 21.
  EXPECT_EQ(Vel(notes[0]), (before[0] + 1) / 2);
  EXPECT_EQ(Vel(notes[1]), (before[1] + 1) / 2);
  EXPECT_EQ(Vel(notes[2]), before[2]) << "not selected";
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ((const char*)label, "Velocity");
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(Vel(notes[0]), before[0]);

  // A form that makes no command: no step, the document stays unmodified.
  Choose(page, "Quantize");
  doc->SetModifiedFlag(FALSE);
  const int count = perf->GetUndoCount();
  Apply();
  EXPECT_EQ(perf->GetUndoCount(), count);
  EXPECT_FALSE(doc->IsModified());

  // Cancel is refused and the page stays ready to apply.
  EXPECT_FALSE(page->OnQueryCancel());
  EXPECT_TRUE(page->IsModified());
  // Another page shown: the Actions page applies nothing.
  for (int i = 0; i < sheet->GetPageCount(); ++i)
    if (sheet->GetPage(i) != page) {
      sheet->SetActivePage(i);
      break;
    }
  PfUiProcessPending();
  // Leaving the page clears its modified state, so an Apply pressed on another page does not run
  // the effect.
  EXPECT_FALSE(page->IsModified());
}

// A value that cannot be read must stop the whole Apply: no undo step is added and a message box
// appears. The count of boxes is taken before each Apply, because the record of answers goes on
// growing.
TEST_F(ActionsPage, BadValuesAreRefusedWithAMessage) {
  std::vector<ECBase*> notes = NotesOf(1, 1);
  struct Case {
    const char* effect;
    int control;
    const char* text;
  };
  // (The spin edits keep their own ranges: 9 typed as a voice reads as 8.)
  const Case cases[] = {{"Velocity", IDC_VELOCITY_PERCENT, "lots"}, {"Velocity", IDC_VELOCITY_ADDEND, "1.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    PCEffects* page = Show({notes[0], notes[1]});
    Choose(page, c.effect);
    Type(page->GetCurrentForm(), c.control, c.text);
    const size_t boxes = doctest::TheAnswers().asked.size();
    const int steps = perf->GetUndoCount();
    Apply();
    EXPECT_EQ(perf->GetUndoCount(), steps) << "nothing applied";
    EXPECT_GT(doctest::TheAnswers().asked.size(), boxes) << "the user is told";
  }
  // Stretching to no length.
  PCEffects* page = Show({notes[0], notes[1]});
  Choose(page, "Duration");
  auto* form = page->GetCurrentForm();
  form->CheckRadioButton(IDC_DURATION_SCALE, IDC_DURATION_STRETCH, IDC_DURATION_STRETCH);
  // CheckRadioButton changes the buttons without telling the form, so the click is sent as well.
  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DURATION_STRETCH, BN_CLICKED),
                    (LPARAM)::GetDlgItem(form->m_hWnd, IDC_DURATION_STRETCH));
  // The length is set in the member and then written to the control, so Apply reads the zero back
  // from the control as if it had been entered.
  static_cast<XCDuration*>(form)->m_stretchLength = MCTime(0.0f);
  form->UpdateData(FALSE);
  const int steps = perf->GetUndoCount();
  Apply();
  EXPECT_EQ(perf->GetUndoCount(), steps);
  // Stops the test here if no box was recorded, since reading the last entry of an empty list is
  // undefined.
  ASSERT_FALSE(doctest::TheAnswers().asked.empty());
  EXPECT_NE(doctest::TheAnswers().asked.back().find("longer than zero"), std::string::npos)
      << doctest::TheAnswers().asked.back();
  // The refused form keeps the chosen mode, so the user can correct the length and apply again.
  EXPECT_EQ(static_cast<XCDuration*>(form)->m_nMode, XCDuration::kStretch);
}

// Opens each of these forms, checks that it is visible and saves an image of it. For staves only
// the effects that work on whole staves are shown, as the others in their list are pictured with
// notes or in tests of their own.
TEST_F(ActionsPage, PicturesOfEachForm) {
  std::vector<ECBase*> notes = NotesOf(1, 1);
  PCEffects* page = Show({notes[0], notes[1]});
  for (const std::string& name : kNoteEffects) {
    Choose(page, name.c_str());
    ASSERT_NE(page->GetCurrentForm(), nullptr);
    EXPECT_TRUE(page->GetCurrentForm()->IsWindowVisible()) << name;
    const std::string file = "morphel-" + name + ".png";
    Picture(file.c_str());
  }
  page = Show({perf->GetConductor()->GetTrack(1, 1, 0)});
  for (const char* name : {"Copy Staff", "Group Staves", "Merge Staves", "Order Staves", "Split Staff"}) {
    Choose(page, name);
    ASSERT_NE(page->GetCurrentForm(), nullptr);
    EXPECT_TRUE(page->GetCurrentForm()->IsWindowVisible()) << name;
    Picture((std::string("morphel-") + name + ".png").c_str());
  }
  auto* lyric = new ECLyric(CString("la"));
  MCTime t(1.0f);
  lyric->SetTime(&t);
  lyric->SetVoiceTrack(0, 1);
  Measure(1, 1)->AddChild(lyric, 1);
  page = Show({lyric});
  // A lyric offers this effect alone, so it is chosen without any action by the user.
  EXPECT_EQ(Chosen(page), "Move Lyrics");
  ASSERT_NE(dynamic_cast<XCLyricMove*>(page->GetCurrentForm()), nullptr);
  Picture("morphel-Move Lyrics.png");
}

}  // namespace

namespace {

// The interval list and the two number fields describe the same amount, and a change in one has to
// show in the other. The amount is 12 times the octaves plus the half steps: "Major 9th" gives 12
// + 2 = 14.
TEST_F(ActionsPage, TransposeFormTypedAmountsAndChosenIntervals) {
  PCEffects* page = Show({perf->GetConductor()->GetTrack(1, 1, 0)});
  Choose(page, "Transpose");
  auto* form = dynamic_cast<XCTranspose*>(page->GetCurrentForm());
  ASSERT_NE(form, nullptr);
  auto* intervals = static_cast<CComboBox*>(form->GetDlgItem(IDC_TRANSPOSE_INTERVAL));
  EXPECT_EQ(intervals->GetCurSel(), 0) << "Prime";
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(form->m_hWnd, IDC_TRANSPOSE_CHANGE_KEY))) << "a staff: keys may change";
  // Choosing "Major 9th" shows 1 octave and 2 half steps.
  intervals->SetCurSel(intervals->FindStringExact(-1, "Major 9th"));
  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TRANSPOSE_INTERVAL, CBN_SELCHANGE), (LPARAM)intervals->m_hWnd);
  EXPECT_EQ(form->GetDlgItemInt(IDC_TRANSPOSE_OCTAVES), 1u);
  EXPECT_EQ(form->GetDlgItemInt(IDC_TRANSPOSE_HALFSTEPS), 2u);
  EXPECT_EQ(form->m_nAmount, 14);
  EXPECT_EQ(form->m_nQuality, 1);
  Picture("morphel-Transpose-staff.png");
  // 2 octaves and 1 half step: no interval has 25 half steps.
  Type(form, IDC_TRANSPOSE_OCTAVES, "2");
  Type(form, IDC_TRANSPOSE_HALFSTEPS, "1");
  // With no interval of 25 half steps the list shows no entry and the quality becomes -1, but the
  // amount still holds and can be applied.
  EXPECT_EQ(intervals->GetCurSel(), -1);
  EXPECT_EQ(form->m_nAmount, 25);
  EXPECT_EQ(form->m_nQuality, -1);
  // The staff is selected and not the note, so its first note stands for all that the staff
  // contains. Its key is 60 and rises to 85.
  ECBase* note = NotesOf(1, 1)[0];
  const int pitch = morphel::NoteData(note)->GetNoteOnData().GetDataByte1();
  Apply();
  EXPECT_EQ(morphel::NoteData(note)->GetNoteOnData().GetDataByte1(), pitch + 25);
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ((const char*)label, "Transpose");
  // 12 half steps typed: "Octave" is the first interval of that size.
  Type(form, IDC_TRANSPOSE_OCTAVES, "1");
  Type(form, IDC_TRANSPOSE_HALFSTEPS, "0");
  CString chosen;
  intervals->GetLBText(intervals->GetCurSel(), chosen);
  EXPECT_STREQ((const char*)chosen, "Octave");
  // Notes selected: performance and notation on and fixed, no key change.
  page = Show({NotesOf(1, 1)[0]});
  Choose(page, "Transpose");
  // Asked of the form found earlier, although the selection has changed type: the page keeps its
  // forms and shows the same one again.
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(form->m_hWnd, IDC_TRANSPOSE_PERFORMANCE)));
  EXPECT_EQ(form->IsDlgButtonChecked(IDC_TRANSPOSE_NOTATION), 1u);
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(form->m_hWnd, IDC_TRANSPOSE_CHANGE_KEY)));
}

// The description tells how the music moves from the first instrument to the second. Equal
// instruments give no transposition; swapping them turns the interval round, from up to down.
TEST_F(ActionsPage, TransposeByInstrumentFormDescribesAndSwaps) {
  PCEffects* page = Show({perf->GetConductor()->GetTrack(1, 1, 0)});
  Choose(page, "Transpose By Instrument");
  auto* form = dynamic_cast<XCTransposeInstrument*>(page->GetCurrentForm());
  ASSERT_NE(form, nullptr);
  auto* from = static_cast<CComboBox*>(form->GetDlgItem(IDC_INSTRUMENT_FROM));
  auto* to = static_cast<CComboBox*>(form->GetDlgItem(IDC_INSTRUMENT_TO));
  EXPECT_EQ(from->GetCount(), 48);
  auto text = [&] {
    CString t;
    form->GetDlgItemText(IDC_INSTRUMENT_DESCRIPTION, t);
    return std::string((const char*)t);
  };
  EXPECT_EQ(text(), "Does not transpose");
  to->SetCurSel(to->FindStringExact(-1, "Clarinet, A"));
  // Choosing an entry from code does not notify the form, and the description changes only when
  // the form is told.
  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INSTRUMENT_TO, CBN_SELCHANGE), (LPARAM)to->m_hWnd);
  EXPECT_EQ(text(), "Up Minor 3rd");
  Picture("morphel-Transpose-By-Instrument.png");
  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INSTRUMENT_SWAP, BN_CLICKED),
                    (LPARAM)::GetDlgItem(form->m_hWnd, IDC_INSTRUMENT_SWAP));
  EXPECT_EQ(text(), "Down Minor 3rd");
  CString chosen;
  from->GetLBText(from->GetCurSel(), chosen);
  EXPECT_STREQ((const char*)chosen, "Clarinet, A");
  // The choice outlives the form's window.
  form->DestroyWindow();
  EXPECT_EQ(LoadStringPreference("PlugIns\\Actions\\Transpose", "InstrumentFrom", ""), "Clarinet, A");
}

}  // namespace

namespace {

std::vector<std::string> Rows(CListBox& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.GetCount(); ++i) {
    CString text;
    list.GetText(i, text);
    out.push_back((const char*)text);
  }
  return out;
}

// The list is worked on by itself at first, and the score takes the new order only with Apply. A
// staff without a name appears as "Track" and its number.
TEST_F(ActionsPage, OrderListsEveryStaffAndAppliesOneStep) {
  // A third staff with neither engine data nor a name is listed too.
  ECBase* third = perf->GetConductor()->GetTrack(1, 3, 1);
  PCEffects* page = Show({perf->GetConductor()->GetTrack(1, 1, 0)});
  Choose(page, "Order Staves");
  auto* form = dynamic_cast<XCStaffOrder*>(page->GetCurrentForm());
  ASSERT_NE(form, nullptr);
  CStaffOrderList& list = form->GetList();
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Melody", "Track 2", "Track 3"}));
  auto press = [&](int id) {
    form->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(form->m_hWnd, id));
  };
  // Moving the first row up or the last row down changes nothing and must not wrap round to the
  // other end.
  list.SetCurSel(0);
  press(IDC_ORDER_UP);
  list.SetCurSel(2);
  press(IDC_ORDER_DOWN);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Melody", "Track 2", "Track 3"})) << "the ends stay";
  press(IDC_ORDER_UP);
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"Melody", "Track 3", "Track 2"}));
  // The selection goes with the moved row, so pressing the button again would move the same staff
  // further.
  EXPECT_EQ(list.GetCurSel(), 1);
  Picture("morphel-Order Staves-moved.png");
  const int steps = perf->GetUndoCount();
  Apply();
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ((const char*)label, "Order Staves");
  // Checked from both sides: the conductor finds the staff at place 2, and the staff itself knows
  // its new number.
  EXPECT_EQ(perf->GetConductor()->GetTrack(1, 2, 0), third);
  EXPECT_EQ(third->GetTrack(), 2);
  // The list as it stands is still one step.
  page->UpdateData(FALSE);
  Apply();
  EXPECT_EQ(perf->GetUndoCount(), steps + 2);
  // Both steps are taken back in one call, which answers 1 and not the number of steps; the staff
  // then has its old number 3 again.
  EXPECT_EQ(perf->Undo(2), 1);
  EXPECT_EQ(third->GetTrack(), 3);
}

// A target staff has meaning only when the copy goes before or after a given staff. With the copy
// placed last the field is disabled, and choosing another location enables it. The source starts
// as the selected staff.
TEST_F(ActionsPage, CopyTargetFollowsTheLocation) {
  PCEffects* page = Show({perf->GetConductor()->GetTrack(1, 2, 0)});
  Choose(page, "Copy Staff");
  auto* form = dynamic_cast<XCStaffCopy*>(page->GetCurrentForm());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->m_nSource, 2);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(form->m_hWnd, IDC_COPY_TARGET))) << "After Last Staff";
  form->CheckRadioButton(IDC_COPY_BEFORE, IDC_COPY_LAST, IDC_COPY_BEFORE);
  // The click is sent because checking the button from code does not notify the form, and the
  // target field would stay disabled.
  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COPY_BEFORE, BN_CLICKED),
                    (LPARAM)::GetDlgItem(form->m_hWnd, IDC_COPY_BEFORE));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(form->m_hWnd, IDC_COPY_TARGET)));
  Picture("morphel-Copy Staff-before.png");
  Apply();
  ASSERT_EQ(perf->GetConductor()->GetMaxTrackNumber(1), 3);
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ((const char*)label, "Copy Staff");
  EXPECT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(perf->GetConductor()->GetMaxTrackNumber(1), 2);
}

// Splits a staff and takes that back, then merges on the restored score. Both effects add a staff,
// so the count goes from 2 to 3 each time.
TEST_F(ActionsPage, SplitAndMergeFromThePage) {
  ECBase* staff = perf->GetConductor()->GetTrack(1, 1, 0);
  PCEffects* page = Show({staff});
  Choose(page, "Split Staff");
  auto* split = dynamic_cast<XCStaffSplit*>(page->GetCurrentForm());
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->SendDlgItemMessage(IDC_SPLIT_RULE, CB_GETCOUNT, 0, 0), 4);
  auto* staves = static_cast<CComboBox*>(split->GetDlgItem(IDC_SPLIT_STAFF));
  EXPECT_EQ(staves->GetCurSel(), 0) << "the selected staff";
  // From C5 down to C4: swapped for the search, named as shown.
  Type(split, IDC_SPLIT_FROM, "C5");
  Type(split, IDC_SPLIT_TO, "C4");
  Picture("morphel-Split Staff-range.png");
  Apply();
  ASSERT_EQ(perf->GetConductor()->GetMaxTrackNumber(1), 3);
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ((const char*)label, "Split Staff");
  // The new staff comes directly after the one it was split from, at place 2, and the staff that
  // stood there moves down.
  auto* data = dynamic_cast<DCsqTrack*>(perf->GetConductor()->GetTrack(1, 2, 0)->GetData(0, 0));
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->GetTrackName(), nullptr);
  EXPECT_STREQ((const char*)data->GetTrackName()->GetText(), "Pitch C5-C4");
  EXPECT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(perf->GetConductor()->GetMaxTrackNumber(1), 2);

  Choose(page, "Merge Staves");
  auto* merge = dynamic_cast<XCStaffMerge*>(page->GetCurrentForm());
  ASSERT_NE(merge, nullptr);
  auto* list = static_cast<CListCtrl*>(merge->GetDlgItem(IDC_MERGE_STAVES));
  ASSERT_EQ(list->GetItemCount(), 2);
  // In a list with check boxes the state image 2 is a checked box and 1 an unchecked one, so only
  // the selected staff starts out checked.
  EXPECT_EQ(list->GetItemState(0, LVIS_STATEIMAGEMASK), (UINT)INDEXTOSTATEIMAGEMASK(2)) << "the selected staff";
  EXPECT_EQ(list->GetItemState(1, LVIS_STATEIMAGEMASK), (UINT)INDEXTOSTATEIMAGEMASK(1));
  Picture("morphel-Merge Staves-checked.png");
  Apply();
  // The merged result is a staff of its own, and the two staves already there remain.
  EXPECT_EQ(perf->GetConductor()->GetMaxTrackNumber(1), 3);
  perf->GetUndoString(label, -1);
  EXPECT_STREQ((const char*)label, "Merge Staves");
}

}  // namespace

// The chord plug-in on the "&Actions" page of the inspector: its records,
// the page for measures, the two forms driven through their controls, the
// settings they open, and Apply as one undo step.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "document_support.h"
#include "forms_support.h"
#include "harmonex/HarmonexResources.h"
#include "harmonex/XCChordForms.h"
#include "inspector/CInspector.h"
#include "inspector/CPropertiesWnd.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "morphel/PCEffects.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace {

// A plug-in loaded as the program's loader loads it, and its own entry run
// (each plug-in exports one of that name; the handle's look-up finds the
// library's own first). The effects plug-in is the one the test links.
int Init(const char* path) {
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) return -1;
  auto init = reinterpret_cast<int (*)()>(::dlsym(handle, "InitPlugins"));
  return init ? init() : -1;
}

struct Registration {
  int morphel = 0;
  int harmonex = 0;
};
const Registration& Registered() {
  static const Registration r = [] {
    InitInspector();
    Registration done;
    done.morphel = Init(MORPHEL_PLUGIN);
    done.harmonex = Init(HARMONEX_PLUGIN);
    return done;
  }();
  return r;
}

CPluginEffects* Record(int type, const char* name) {
  if (MCPluginList* list = CPluginEffects::FindPlugins((WORD)type, FALSE))
    for (POSITION pos = list->GetHeadPosition(); pos;) {
      auto* record = static_cast<CPluginEffects*>(list->GetNext(pos));
      if (record->GetName() == name) return record;
    }
  return nullptr;
}

// Acts on a modal dialog once it shows.
class WhenShown {
 public:
  explicit WhenShown(std::function<bool()> act) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
      if (act()) m_timer.stop();
    });
    m_timer.start(5);
  }

 private:
  QTimer m_timer;
};

class PageFrame : public CFrameWnd {
 public:
  void PostNcDestroy() override {}
};

const char* kChordSection = "PlugIns\\Actions\\AnalyzeChords";

class ChordPage : public doctest::DocumentTest {
 protected:
  void SetUp() override {
    uitest::StartUi();
    DocumentTest::SetUp();
    RegisterDisplayData();
    ASSERT_EQ(Registered().harmonex, 5);
    PfProfileTestReset();
    for (const char* key :
         {"NoDuplicates", "RemoveExisting", "IdentifySixth", "IdentifyFlatSixth", "IdentifySlash", "IdentifyInversions",
          "IdentifyUnalteredExtensions", "ShorthandAlt", "ShorthandFlat", "ShorthandHalfDim"})
      PfWriteProfileString(kChordSection, key, nullptr);
    frame = new PageFrame;
    ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 760, 560)));
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    doctest::Fill(*doc, 3, 2, 0);
    perf = doc->GetBaseEvent();
    // Staves with engine data and a name, as the staff controls list them.
    const char* names[] = {"Flute", "Violin", "Cello"};
    for (int n = 1; n <= 3; ++n) {
      Staff(n)->GetData(0, 1);
      auto* name = new ECText(3, names[n - 1]);
      MCTime zero(0.0f);
      name->SetTime(&zero);
      Staff(n)->AddChild(name, 1);
    }
    MCOpusDoc::SetActiveDoc(doc);
    sheet = new CInspector(frame);
    ASSERT_TRUE(sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0));
  }
  void TearDown() override {
    if (sheet && sheet->m_hWnd) sheet->DestroyWindow();
    // Each test starts with a new page (no cached forms).
    CPropertyPage* page = nullptr;
    if (CPluginInspector::s_inspectorClassMap.Lookup(RUNTIME_CLASS(PCEffects), page)) {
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
  ECBase* Staff(int n) { return perf->GetConductor()->GetTrack(1, n, 0); }
  // A note of a staff's measure at a beat, spelled by name, with the
  // notation view's ticks and engine data.
  ECNote* Put(int staff, int measure, float beat, float length, const char* name) {
    ECMeasure* m = Measure(staff, measure);
    auto* note = new ECNote(MCTime(structure::T(m) + beat), MCTime(length));
    note->SetVoiceTrack(0, m->GetTrack());
    m->AddChild(note, 1);
    auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
    data->GetSpelling() = hx::Spell(name);
    data->SetTickStart((unsigned short)(beat * 256));
    data->SetTickDuration((unsigned short)(length * 256));
    note->GetData(0, 1);
    return note;
  }
  std::vector<std::string> Symbols(int staff) {
    std::vector<std::string> out;
    for (int n = 1; n <= 2; ++n)
      for (ECBase* e : structure::Listed(Measure(staff, n)->GetChildren()))
        if (e->GetEventId() == 13) out.push_back(hx::Describe(e));
    return out;
  }
  std::string Track(int staff) { return std::to_string(Measure(staff, 1)->GetTrack()); }

  // Shows the selection and brings the "&Actions" page forward.
  PCEffects* Show(std::vector<ECBase*> elements) {
    selection.RemoveAll();
    for (ECBase* e : elements) selection.AddTail(e);
    EXPECT_EQ(sheet->ShowProperties(selection), 1);
    PfUiProcessPending();
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (auto* page = dynamic_cast<PCEffects*>(sheet->GetPage(i))) {
        sheet->SetActivePage(i);
        PfUiProcessPending();
        return page;
      }
    return nullptr;
  }
  // The effect chosen as from the "&Actions" menu.
  void Effect(CPluginEffects* record) {
    ASSERT_NE(record, nullptr);
    SCEffect state(5100);
    state.SetCommandID(record->GetCommandID());
    sheet->OnUpdate(5100, reinterpret_cast<CObject*>(static_cast<SCBase*>(&state)));
    PfUiProcessPending();
  }
  void Apply() {
    sheet->PressButton(PSBTN_APPLYNOW);
    PfUiProcessPending();
  }
  void ChooseStaff(CWnd* form, int staff) {
    HWND box = ::GetDlgItem(form->m_hWnd, IDC_HX_TARGET_STAFF);
    ASSERT_NE(box, nullptr);
    ::SendMessage(box, CB_SETCURSEL, (WPARAM)(staff - 1), 0);
  }
  std::vector<std::string> Rows(HWND control, UINT countMessage, UINT textMessage) {
    std::vector<std::string> out;
    const int count = (int)::SendMessage(control, countMessage, 0, 0);
    for (int i = 0; i < count; ++i) {
      char text[128] = "";
      ::SendMessage(control, textMessage, (WPARAM)i, (LPARAM)text);
      out.push_back(text);
    }
    return out;
  }
  void Picture(const char* name) {
    sheet->ShowWindow(SW_SHOWNA);
    PfUiProcessPending();
    PfSaveWindowPng(sheet->m_hWnd, uitest::Artifact(name).c_str());
  }

  PageFrame* frame = nullptr;
  MCOpusDoc* doc = nullptr;
  ECPerformance* perf = nullptr;
  CInspector* sheet = nullptr;
  MCInspectorEvents selection;
};

}  // namespace

TEST_F(ChordPage, FourEffectsAndThePageForMeasures) {
  EXPECT_GT(Registered().morphel, 0);
  struct Case {
    int type;
    const char* name;
    CRuntimeClass* form;
  } cases[] = {{44, "Identify Chords", RUNTIME_CLASS(XCHarmonicAnalysis)},
               {55, "Identify Chords", RUNTIME_CLASS(XCHarmonicAnalysis)},
               {32, "Identify Chords", RUNTIME_CLASS(XCHarmonicAnalysis)},
               {37, "Identify Chord", RUNTIME_CLASS(XCChordIdentifier)}};
  for (const Case& c : cases) {
    CPluginEffects* record = Record(c.type, c.name);
    ASSERT_NE(record, nullptr) << c.type;
    EXPECT_EQ(record->GetFormClass(), c.form) << c.type;
    EXPECT_EQ(record->GetFilterClass(), RUNTIME_CLASS(LCBase)) << c.type;
    EXPECT_NE(record->GetCommandID(), 0u) << c.type;
  }
  EXPECT_EQ(Record(37, "Identify Chords"), nullptr);
  MCPluginList* pages = CPluginInspector::GetPlugins(32, FALSE);
  ASSERT_NE(pages, nullptr);
  int found = 0;
  for (POSITION pos = pages->GetHeadPosition(); pos;) {
    auto* record = static_cast<CPluginInspector*>(pages->GetNext(pos));
    if (record->GetPageClass() != RUNTIME_CLASS(PCEffects)) continue;
    ++found;
    EXPECT_EQ(record->GetOrder(), 1000);
  }
  EXPECT_EQ(found, 1);

  // Measures selected, "Identify Chords" from the menu: the page comes
  // forward with the form, and no staff is checked (a measure holds none).
  for (const char* name : {"C4", "E4", "G4"}) Put(1, 1, 0, 1, name);
  sheet->SetActivePage(0);
  PCEffects* page = Show({Measure(1, 1), Measure(2, 1)});
  ASSERT_NE(page, nullptr) << "no Actions page for measures";
  Effect(Record(32, "Identify Chords"));
  EXPECT_EQ(sheet->GetActivePage(), page);
  auto* form = dynamic_cast<XCHarmonicAnalysis*>(page->GetCurrentForm());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->IsWindowVisible());
  ASSERT_EQ(form->GetStaffList().GetItemCount(), 3);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(form->GetStaffList().GetCheck((UINT)row), 0) << row;
  const int steps = perf->GetUndoCount();
  Apply();
  EXPECT_EQ(perf->GetUndoCount(), steps) << "no staff checked: nothing to do";
  // Staff 1 checked: every measure of the piece, not only the selected one.
  for (const char* name : {"G3", "B3", "D4"}) Put(1, 2, 0, 4, name);
  form->GetStaffList().SetCheck(0, 1);
  Apply();
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  const std::string t1 = " tr=" + Track(1) + " ";
  EXPECT_EQ(Symbols(1), (std::vector<std::string>{"t=0" + t1 + "1/0 ", "t=4" + t1 + "13/0 "}));

  // Nothing selected stands for the whole piece, which offers it too.
  page = Show({});
  ASSERT_NE(page, nullptr);
  EXPECT_GE(page->GetEffectList().FindStringExact(-1, "Identify Chords"), 0);
  EXPECT_LT(page->GetEffectList().FindStringExact(-1, "Identify Chord"), 0);
}

// Notes of two staves selected, the symbol placed above the third staff at
// the root's place; Undo and Redo give the tree back as it was before and
// after.
TEST_F(ChordPage, IdentifyChordPutsOneSymbolAboveTheChosenStaffInOneStep) {
  std::vector<ECBase*> notes = {Put(1, 2, 1, 1, "E3"), Put(2, 2, 1, 1, "C4"), Put(2, 2, 1, 1, "G4")};
  Put(1, 2, 0, 1, "D3");  // not selected
  PCEffects* page = Show(notes);
  ASSERT_NE(page, nullptr);
  Effect(Record(37, "Identify Chord"));
  auto* form = dynamic_cast<XCChordIdentifier*>(page->GetCurrentForm());
  ASSERT_NE(form, nullptr);
  HWND box = ::GetDlgItem(form->m_hWnd, IDC_HX_TARGET_STAFF);
  const std::vector<std::string> rows = Rows(box, CB_GETCOUNT, CB_GETLBTEXT);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 4), " 1) ") << "track numbers shown";
  EXPECT_EQ((int)::SendMessage(box, CB_GETCURSEL, 0, 0), 0) << "staff 1 at first";
  ChooseStaff(form, 3);
  Picture("harmonex-identify-chord-form.png");

  const structure::Picture before(perf);
  Apply();
  EXPECT_EQ(form->GetLabeler().GetStaffNumber(), 3);
  // Measure 2 starts at quarter 4: C over E at beat 1.
  EXPECT_EQ(Symbols(3), (std::vector<std::string>{"t=5 tr=" + Track(3) + " 1/7 "}));
  EXPECT_TRUE(Symbols(1).empty());
  EXPECT_TRUE(Symbols(2).empty());
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ((const char*)label, "Identify Chord");
  const structure::Picture after(perf);
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(before.text, structure::Picture(perf).text) << "after undo";
  ASSERT_EQ(perf->Redo(1), 1);
  EXPECT_EQ(after.text, structure::Picture(perf).text) << "after redo";
}

// A staff selected: it is checked; a second checked by hand. The run labels
// the chords of both staves in both measures above staff 2 and replaces the
// symbol already at one of those times, all in one step.
TEST_F(ChordPage, IdentifyChordsCoversTheCheckedStavesInOneStep) {
  Put(1, 1, 0, 2, "C4");
  Put(2, 1, 0, 2, "E4");
  Put(2, 1, 0, 2, "G4");
  Put(1, 1, 2, 2, "F3");
  Put(2, 1, 2, 2, "A4");
  Put(2, 1, 2, 2, "C5");
  Put(3, 1, 2, 2, "B5");  // a staff not checked
  for (const char* name : {"G3", "B3", "D4", "F4"}) Put(1, 2, 0, 4, name);
  auto* old = new ECChordSymbol;
  MCTime t(2.0f);
  old->SetTime(&t);
  old->SetVoiceTrack(0, Measure(2, 1)->GetTrack());
  old->SetChordQuality("m");
  Measure(2, 1)->AddChild(old, 1);

  PCEffects* page = Show({Staff(1)});
  ASSERT_NE(page, nullptr);
  Effect(Record(55, "Identify Chords"));
  auto* form = dynamic_cast<XCHarmonicAnalysis*>(page->GetCurrentForm());
  ASSERT_NE(form, nullptr);
  MCTrackCheckList& list = form->GetStaffList();
  ASSERT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetCheck(0), 1) << "the selected staff";
  EXPECT_EQ(list.GetCheck(1), 0);
  list.SetCheck(1, 1);
  ChooseStaff(form, 2);
  Picture("harmonex-identify-chords-form.png");

  const structure::Picture before(perf);
  Apply();
  const std::string t2 = " tr=" + Track(2) + " ";
  EXPECT_EQ(Symbols(2), (std::vector<std::string>{"t=0" + t2 + "1/0 ", "t=2" + t2 + "10/0 ", "t=4" + t2 + "13/0 7"}));
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ((const char*)label, "Identify Chords");
  const structure::Picture after(perf);
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(before.text, structure::Picture(perf).text) << "after undo";
  EXPECT_EQ(Symbols(2), (std::vector<std::string>{"t=2" + t2 + "1/0 m"}));
  ASSERT_EQ(perf->Redo(1), 1);
  EXPECT_EQ(after.text, structure::Picture(perf).text) << "after redo";
}

// "Settings..." opens the chord analysis settings; what OK writes is read at
// the next Apply (the bass is no longer shown), and Cancel writes nothing.
TEST_F(ChordPage, SettingsFromTheFormAreReadAtTheNextApply) {
  std::vector<ECBase*> notes = {Put(1, 1, 0, 1, "E4"), Put(1, 1, 0, 1, "G4"), Put(1, 1, 0, 1, "C5")};
  PCEffects* page = Show(notes);
  ASSERT_NE(page, nullptr);
  Effect(Record(37, "Identify Chord"));
  CWnd* form = page->GetCurrentForm();
  ASSERT_NE(form, nullptr);
  HWND button = ::GetDlgItem(form->m_hWnd, IDC_HX_SETTINGS);
  ASSERT_NE(button, nullptr);

  for (int answer : {IDCANCEL, IDOK}) {
    bool shown = false;
    WhenShown user([&] {
      HWND dialog = ::FindWindow(nullptr, "Chord Analysis");
      if (!dialog || !::GetDlgItem(dialog, IDC_HX_INVERSIONS)) return false;
      shown = true;
      ::SendMessage(::GetDlgItem(dialog, IDC_HX_INVERSIONS), BM_CLICK, 0, 0);
      ::SendMessage(::GetDlgItem(dialog, answer), BM_CLICK, 0, 0);
      return true;
    });
    ::SendMessage(form->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_HX_SETTINGS, BN_CLICKED), (LPARAM)button);
    PfUiProcessPending();
    EXPECT_TRUE(shown) << answer;
    EXPECT_EQ(LoadIntPreference(kChordSection, "IdentifyInversions", -1), answer == IDOK ? 0 : -1) << answer;
  }
  Apply();
  EXPECT_EQ(Symbols(1), (std::vector<std::string>{"t=0 tr=" + Track(1) + " 1/0 "})) << "C, no bass";
}

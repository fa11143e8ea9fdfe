// The interface states, hot keys, and the document as the hub of its
// performance's states.
#include <vector>

#include "document_support.h"
#include "interface/document/MCHotKey.h"
#include "interface/document/SCInterface.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECNote.h"
#include "structure_support.h"

using namespace doctest;

namespace {

// A document whose views are a list of the codes they saw.
class ViewedDoc : public MCOpusDoc {
 public:
  void UpdateAllViews(long hint, SCBase* state) override {
    hints.push_back(hint);
    if (hint == 5002) pressed = static_cast<SCHotKey*>(state)->GetHotKey();
  }
  std::vector<long> hints;
  MCHotKey* pressed = nullptr;
};

}  // namespace

TEST(NotationInfo, ItemsByKind) {
  ECNote* a = new ECNote(MCTime(0.0f), MCTime(1.0f));
  ECNote* b = new ECNote(MCTime(1.0f), MCTime(1.0f));
  a->Ref();
  b->Ref();
  {
    SCNotationInfo info(5200);
    EXPECT_TRUE(info.IsSynchronous());
    EXPECT_FALSE(info.IsAutoDelete()) << "the creator deletes it";
    EXPECT_EQ(info.GetItemCount(), 0);
    // The item count follows the highest kind bit; a code without one keeps it.
    const int codes[][2] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {8, 4}, {0, 4}, {16, 4}, {2, 2}, {0, 2}};
    for (const auto& c : codes) {
      info.SetInfoCode(c[0]);
      EXPECT_EQ(info.GetItemCount(), c[1]) << "code " << c[0];
    }
    info.SetInfoCode(3);
    MCEventList events;
    events.AddTail(a);
    events.AddTail(b);
    info.SetEvents(events);
    EXPECT_EQ(info.GetEvents().GetCount(), 2);
    // What no view answered reads as an item of 0.
    int n = -1;
    EXPECT_EQ(info.GetInfo(a, 1, n), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(info.GetInfoMap().GetCount(), 1);
    // Kinds beyond the count, or not a kind, answer 0 and write nothing.
    n = 7;
    EXPECT_EQ(info.GetInfo(a, 8, n), 0);
    EXPECT_EQ(info.GetInfo(a, 3, n), 0);
    EXPECT_EQ(n, 7);
    info.SetInfo(a, 8, 99);
    // Each of the four forms.
    info.SetInfo(a, 1, MCTime(2.5f));
    info.SetInfo(b, 2, MCTime(0.75f));
    MCTime t;
    EXPECT_EQ(info.GetInfo(a, 1, t), 1);
    EXPECT_FLOAT_EQ(t.GetSeconds(), 2.5f);
    EXPECT_EQ(info.GetInfo(b, 2, t), 1);
    EXPECT_FLOAT_EQ(t.GetSeconds(), 0.75f);
    info.SetInfo(b, 1, (BYTE)200);
    BYTE byte = 0;
    EXPECT_EQ(info.GetInfo(b, 1, byte), 1);
    EXPECT_EQ(byte, 200);
    info.SetInfo(b, 1, (WORD)60000);
    WORD word = 0;
    EXPECT_EQ(info.GetInfo(b, 1, word), 1);
    EXPECT_EQ(word, 60000);
  }
  a->Unref(1);
  b->Unref(1);
}

TEST(InterfaceStates, EffectAndHotKeyStates) {
  SCEffect effect(5100);
  EXPECT_TRUE(effect.IsSynchronous());
  EXPECT_TRUE(effect.IsAutoDelete());
  EXPECT_EQ(effect.GetCommandID(), 0u);
  effect.SetCommandID(38705);
  EXPECT_EQ(effect.GetPlugin(), nullptr) << "no record has the id";
  static int record = 0;
  SCEffect::PluginLookup previous =
      SCEffect::SetPluginLookup([](UINT id) -> void* { return id == 38705 ? &record : nullptr; });
  EXPECT_EQ(effect.GetPlugin(), &record);
  effect.SetCommandID(38706);
  EXPECT_EQ(effect.GetPlugin(), nullptr);
  SCEffect::SetPluginLookup(previous);

  SCHotKey off(5000);
  EXPECT_TRUE(off.IsSynchronous());
  EXPECT_EQ(off.GetHotKey(), nullptr);
}

TEST(HotKey, InputOutputAndCopies) {
  MCHotKey none;
  EXPECT_TRUE(none.CompareInput(0, 0, 0, 0));
  EXPECT_FALSE(none.CompareInput(65, 0, 0, 0));
  EXPECT_FALSE(none.CompareInput(0, 1, 0, 0));
  none.Apply();  // without an active document: nothing

  MCHotKey key;
  key.SetInput(65, 3, 0, 1);  // modifiers are single bits
  EXPECT_EQ(key.GetControl(), 1u);
  EXPECT_EQ(key.GetShift(), 1u);
  EXPECT_TRUE(key.CompareInput(65, 1, 0, 1));
  EXPECT_FALSE(key.CompareInput(65, 2, 0, 1)) << "2 is not 1";
  EXPECT_FALSE(key.CompareInput(66, 1, 0, 1));
  key.SetAllowRepeat(TRUE);
  key.SetOutput(57603);
  key.SetInput(66, 0, 1, 0);
  EXPECT_TRUE(key.GetAllowRepeat()) << "SetInput keeps the repeat bit";
  EXPECT_TRUE(key.CompareOutput(57603));
  MCHotKey copy(key);
  EXPECT_TRUE(copy.GetAllowRepeat());
  EXPECT_TRUE(copy.CompareOutput(57603));
  EXPECT_TRUE(copy.CompareInput(66, 0, 1, 0));
  MCHotKey assigned;
  assigned = key;
  EXPECT_TRUE(assigned.CompareOutput(57603));
}

TEST_F(DocumentTest, StatesPassThroughTheDocument) {
  ViewedDoc* doc = new ViewedDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  Fill(*doc, 1, 1, 1);
  // A hot key without a command reaches the active document's views.
  MCHotKey key;
  key.SetInput(32, 0, 0, 0);
  MCOpusDoc::SetActiveDoc(doc);
  key.Apply();
  ASSERT_FALSE(doc->hints.empty());
  EXPECT_EQ(doc->hints.back(), 5002);
  EXPECT_EQ(doc->pressed, &key);

  // Recording changed the performance: modified.
  doc->SetModifiedFlag(FALSE);
  SCFile* recorded = new SCFile(1306);
  recorded->Apply(doc->GetBaseEvent());
  EXPECT_TRUE(doc->IsModified());
  // A transport code is kept.
  SCPerform* stop = new SCPerform(SCPerform::kStop);
  stop->SetSynchronous(1);
  stop->Apply(doc->GetBaseEvent());
  EXPECT_EQ(doc->GetPerformState().GetCode(), SCPerform::kStop);
  EXPECT_EQ(doc->hints.back(), SCPerform::kStop);

  // Undo and redo labels.
  CString text;
  EXPECT_FALSE(doc->OnUpdateEditUndo(text));
  EXPECT_FALSE(doc->OnUpdateEditCopy());
  doc->OnCloseDocument();
}

// Dynamic toggles toggle against the selection as it was when toggling
// began; a state that is not dynamic keeps the result and drops the snapshot.
TEST_F(DocumentTest, DynamicTogglesStartFromTheSelectionBeforeThem) {
  MCOpusDoc* doc = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  Fill(*doc, 1, 1, 3);
  ECMeasure* measure = doc->GetBaseEvent()->GetConductor()->GetMeasure(1, 1);
  const std::vector<ECBase*> notes = structure::Listed(measure->GetChildren());
  ASSERT_GE(notes.size(), 3u);
  ECBase *a = notes[0], *b = notes[1], *c = notes[2];
  auto apply = [&](int code, ECBase* e, bool dynamic) {
    SCSelection* state = new SCSelection(code, e);
    state->SetDynamic(dynamic);
    state->SetSynchronous(1);
    state->Apply(doc->GetBaseEvent());
  };
  auto selected = [&] { return structure::Listed(&doc->GetSelection()); };
  apply(1701, a, false);
  EXPECT_EQ(selected(), (std::vector<ECBase*>{a}));
  apply(1704, b, true);
  EXPECT_EQ(selected(), (std::vector<ECBase*>{a, b}));
  apply(1704, c, true);
  EXPECT_EQ(selected(), (std::vector<ECBase*>{a, c}));
  EXPECT_FALSE(b->IsSelected()) << "only the first toggle touched it";
  EXPECT_TRUE(c->IsSelected());
  apply(1702, b, false);
  EXPECT_EQ(selected(), (std::vector<ECBase*>{a, c, b}));
  apply(1704, a, true);  // a fresh snapshot: {a, c, b}
  EXPECT_EQ(selected(), (std::vector<ECBase*>{c, b}));
  doc->OnCloseDocument();
}

namespace {
std::vector<WPARAM> g_commands;
LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    g_commands.push_back(wParam);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}
}  // namespace

// A hot key with a command sends it to the main window, synchronously.
TEST(HotKey, CommandsGoToTheMainWindow) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = MainWndProc;
  wc.lpszClassName = "HotKeyTestMain";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND main = CreateWindowEx(0, "HotKeyTestMain", "main", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(main, nullptr);
  HWND previous = MCHotKey::SetMainWindow(main);
  MCHotKey key;
  key.SetOutput(0x1E003);  // only the low 16 bits travel
  key.Apply();
  EXPECT_EQ(g_commands, (std::vector<WPARAM>{0xE003}));
  MCHotKey::SetMainWindow(previous);
  DestroyWindow(main);
}

// Copy of a selected staff, then paste: the staff's copy is inserted after
// the last selected staff.
TEST_F(DocumentTest, CopyAndPasteOfStaves) {
  MCOpusDoc* doc = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  Fill(*doc, 2, 2, 2);
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  ECTrack* staff = conductor->GetTrack(1, 1, 0);
  SCSelection* select = new SCSelection(1701, staff);
  select->SetSynchronous(1);
  select->Apply(doc->GetBaseEvent());
  ASSERT_TRUE(doc->OnUpdateEditCopy());
  doc->OnEditCopy();
  ASSERT_NE(doc->OnUpdateEditPaste(), 0);
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Paste");
  doc->OnEditPaste();
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  EXPECT_EQ(conductor->GetMaxTrackNumber(1), 3);
  // Undo and redo through the document, with the step's label.
  CString text;
  EXPECT_TRUE(doc->OnUpdateEditUndo(text));
  EXPECT_EQ(text, "Undo Paste\tCtrl+Z");
  doc->OnEditUndo();
  EXPECT_EQ(conductor->GetMaxTrackNumber(1), 2);
  EXPECT_TRUE(doc->OnUpdateEditRedo(text));
  EXPECT_EQ(text, "Redo Paste\tCtrl+Y");
  doc->OnEditRedo();
  EXPECT_EQ(conductor->GetMaxTrackNumber(1), 3);
  doc->OnCloseDocument();
}

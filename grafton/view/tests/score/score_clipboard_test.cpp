// Cut, copy, paste, delete and select all in the score view, and the lists
// of elements it inserts and removes: the plug-in loaded by the program's
// loader, MIDI files that python3-mido wrote opened in score frames, the
// clipboard read back with the transfer reader and pasted into a second
// document.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <iterator>
#include <string>
#include <vector>

#include "grafton/CGrafton.h"
#include "grafton/CMusicCursor.h"
#include "grafton/DCsvBase.h"
#include "grafton/InsertAnchor.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "plugin_host.h"

namespace {

enum : UINT { IDR_MAIN = 128, IDR_SONG = 131 };

const PfStringEntry kStrings[] = {
    {IDR_MAIN, "Suite"},
    {IDR_SONG, "\nSong\nSong\nSong Files (*.qzm)\n.qzm\nSuite.Song\nSong"},
};
const PfMenuEntry kSongMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_STRING | MF_END, ID_FILE_CLOSE, "&Close"},
};
const PfMenuEntry kMainMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
};

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("ScoreClipboardTest") {}
};

TestApp* g_app = nullptr;
MCOpusTemplate* g_template = nullptr;
std::string g_dir;

void Pump() {
  for (int i = 0; i < 3; ++i) PfUiProcessPending();
}

void Start() {
  if (g_app) return;
  const pluginhost::Tables tables{"score-clipboard-test",
                                  kStrings,
                                  std::size(kStrings),
                                  IDR_MAIN,
                                  kMainMenu,
                                  std::size(kMainMenu),
                                  IDR_SONG,
                                  kSongMenu,
                                  std::size(kSongMenu)};
  pluginhost::Start(tables, GRAFTON_PLUGIN, &g_dir);
  if (::testing::Test::HasFatalFailure()) return;
  g_app = new TestApp;
  g_app->m_pMainWnd = pluginhost::ShowMainFrame(RUNTIME_CLASS(CMDIFrameWnd), IDR_MAIN, 1000, 800);
  ASSERT_NE(g_app->m_pMainWnd, nullptr);
  g_template = new MCOpusTemplate(IDR_SONG, nullptr, nullptr);
}

bool HaveMido() { return system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") == 0; }

std::string Fixture(const char* name) {
  std::string file = name;
  for (char& c : file)
    if (c == ' ' || c == ',') c = '_';
  const std::string path = g_dir + "/" + file + ".mid";
  const std::string command = std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                              "/grafton/autonote/tests/notation_fixtures.py' '" + name + "' '" + path + "'";
  EXPECT_EQ(system(command.c_str()), 0) << "python3-mido writes the fixture";
  return path;
}

CGrafton* ViewOf(CDocument* doc) {
  for (POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr; pos;)
    if (auto* view = dynamic_cast<CGrafton*>(doc->GetNextView(pos))) return view;
  return nullptr;
}

void ClearClipboard() {
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
}

typedef CTypedPtrList<MCEventList, ECBase*> List;

// The elements of one kind in the performance, in time order.
std::vector<ECBase*> Find(MCOpusDoc* doc, int id) {
  ACFindEvents find(1);
  find.AddEvtType(id);
  find.Apply(doc->GetBaseEvent());
  std::vector<ECBase*> out;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.push_back(find.GetEvents().GetNext(pos));
  return out;
}

bool InScore(MCOpusDoc* doc, ECBase* event) {
  for (ECBase* e : Find(doc, event->GetEventId()))
    if (e == event) return true;
  return false;
}

void Select(MCOpusDoc* doc, const std::vector<ECBase*>& events) {
  List list;
  for (ECBase* e : events) list.AddTail(e);
  auto* state = new SCSelection(1701, &list);
  state->Apply(doc->GetBaseEvent());
  Pump();
}

int Steps(MCOpusDoc* doc) { return doc->GetBaseEvent()->GetCommandMgr().GetUndoCount(); }

std::string LastStep(MCOpusDoc* doc) {
  CString text;
  doc->GetBaseEvent()->GetCommandMgr().GetUndoString(text, -1);
  return (const char*)text;
}

std::string Name(int id) { return (const char*)GetEventString(id); }

class ScoreClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    Start();
    ASSERT_NE(g_app, nullptr);
    if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
    ClearClipboard();
  }
  void TearDown() override {
    if (g_template) g_template->CloseAllDocuments(TRUE);
    Pump();
  }
  MCOpusDoc* Open(const char* name) {
    auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(Fixture(name).c_str()));
    CGrafton* view = ViewOf(doc);
    if (CFrameWnd* frame = view ? view->GetParentFrame() : nullptr) frame->ActivateFrame(SW_SHOW);
    Pump();
    return doc;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The shared routines, on elements made in code.

// Each kind of element becomes its own command, a share of the one removal
// or edit, or nothing; nothing is applied.
TEST_F(ScoreClipboard, BuildRemoveCommandsTurnsEachKindIntoItsCommand) {
  auto timed = [](ECBase* e, float t) {
    MCTime time(t);
    e->SetTime(&time);
    return e;
  };
  auto* tiedNote = new ECNote(MCTime(1.0f), MCTime(0.0f));
  auto* tie = new ECTie;
  tie->Ref();
  tie->AddChild(tiedNote, 0);
  struct Case {
    const char* what;
    std::vector<ECBase*> events;
    std::vector<std::string> commands;
  } cases[] = {
      {"tie", {new ECTie}, {"CCsvRemoveTie"}},
      {"opening clef", {timed(new ECClef(0), 0)}, {}},
      {"later clef", {timed(new ECClef(0), 4)}, {"CCRemoveClef"}},
      {"opening key", {timed(new ECKey(2, 0, 0), 0)}, {}},
      {"later key", {timed(new ECKey(2, 0, 0), 8)}, {"CCRemoveKey"}},
      {"later meter", {timed(new ECMeter(3, 4, 0), 8)}, {"CCRemoveMeter"}},
      {"tempo, tempo",
       {timed(new ECTempo(0, MCTime(0.0f)), 2), timed(new ECTempo(0, MCTime(0.0f)), 3)},
       {"CCRemoveEnvPoint", "CCRemoveEnvPoint"}},
      {"track name", {new ECText(3, "Violin")}, {"CCEdit"}},
      {"marker, note, note",
       {new ECText(5, "A"), new ECNote(MCTime(0.0f), MCTime(1.0f)), new ECNote(MCTime(1.0f), MCTime(1.0f))},
       {"CCRemove"}},
      {"tied zero-length note", {tiedNote}, {}},
      {"barline, tuplet, measure", {new ECBarline, new ECTuplet(3, 2, 0), new ECMeasure}, {}},
  };
  for (Case& c : cases) {
    MCEventList list;
    for (ECBase* e : c.events) list.AddTail(e);
    MCCommandList commands;
    EXPECT_EQ(CGrafton::BuildRemoveCommands(&list, commands), c.commands.empty() ? 0 : 1) << c.what;
    std::vector<std::string> made;
    for (POSITION pos = commands.GetHeadPosition(); pos;)
      made.push_back(commands.GetNextCommand(pos)->GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(made, c.commands) << c.what;
    if (std::string(c.what) == "track name") {
      auto* edit = dynamic_cast<CCEdit*>(static_cast<CCBase*>(commands.GetHead()));
      ASSERT_NE(edit, nullptr);
      auto* copy = dynamic_cast<ECText*>(edit->EditEvent(c.events[0])->GetNewEvent());
      ASSERT_NE(copy, nullptr);
      EXPECT_TRUE(copy->GetText().IsEmpty()) << "the name is cleared, the text kept";
    }
    if (std::string(c.what) == "marker, note, note") {
      MCEventList removed;
      if (auto* remove = dynamic_cast<CCRemove*>(static_cast<CCBase*>(commands.GetHead())))
        remove->GetRemoveEvents(removed);
      EXPECT_EQ(removed.GetCount(), 3) << "one removal holds them all";
    }
  }
  MCCommandList none;
  EXPECT_EQ(CGrafton::BuildRemoveCommands(nullptr, none), 0);
  tie->RemoveChildren(1);
  tie->Unref(1);
}

// Notes of a tuplet travel under a childless copy of it; a lone one carries
// the tuplet's time. What may not travel stays out, and a drag leaves out
// more.
TEST_F(ScoreClipboard, TheCopyFiltersRegroupTupletNotesAndLeaveOutWhatMayNotTravel) {
  auto* tuplet = new ECTuplet(5, 4, 0);
  tuplet->Ref();
  MCTime start(2.0f);
  tuplet->SetTime(&start);
  std::vector<ECBase*> notes;
  for (int i = 0; i < 5; ++i) {
    auto* note = new ECNote(MCTime(2.0f + 0.2f * i), MCTime(0.2f));
    tuplet->AddChild(note, 1);
    notes.push_back(note);
  }
  {
    MCEventList source, out;
    for (int i : {1, 2, 3}) source.AddTail(notes[i]);
    ASSERT_EQ(CGrafton::CopySelectedEvents(&source, &out), 1);
    ASSERT_EQ(out.GetCount(), 1);
    auto* copy = static_cast<ECBase*>(out.GetHead());
    EXPECT_EQ(copy->GetEventId(), 66);
    EXPECT_NE(copy, tuplet);
    ASSERT_NE(copy->GetChildren(), nullptr);
    EXPECT_EQ(copy->GetChildren()->GetCount(), 3);
    EXPECT_EQ(tuplet->GetChildren()->GetCount(), 5) << "the source keeps its notes";
    CGrafton::RemoveOrphanParents(&out);
  }
  {
    MCEventList source, out;
    source.AddTail(notes[3]);
    ASSERT_EQ(CGrafton::CopySelectedEvents(&source, &out), 1);
    auto* copy = static_cast<ECBase*>(out.GetHead());
    ASSERT_EQ(copy->GetChildren()->GetCount(), 1);
    EXPECT_TRUE(*copy->GetChildren()->GetHead()->GetTime() == start) << "the lone note has the tuplet's time";
    EXPECT_TRUE(*notes[3]->GetTime() == MCTime(2.6f)) << "the original keeps its own";
    CGrafton::RemoveOrphanParents(&out);
  }
  tuplet->RemoveChildren(1);
  tuplet->Unref(1);

  auto timed = [](ECBase* e, float t) {
    MCTime time(t);
    e->SetTime(&time);
    return e;
  };
  struct Case {
    const char* what;
    ECBase* event;
    int copied, dragged;
  } cases[] = {
      {"title", new ECText(1, "Title"), 0, 0},
      {"composer", new ECText(2, "Composer"), 0, 0},
      {"track name", new ECText(3, "Violin"), 0, 0},
      {"plain text", new ECText(0, "text"), 1, 1},
      {"rehearsal letter", new ECText(15, "A"), 1, 1},
      {"slur", new ECSlur, 0, 0},
      {"tie", new ECTie, 0, 0},
      {"rest", new ECRest(4), 0, 0},
      {"lyric", new ECLyric("la"), 1, 0},
      {"meter", timed(new ECMeter(3, 4, 0), 4), 1, 0},
      {"opening clef", timed(new ECClef(0), 0), 1, 0},
      {"later clef", timed(new ECClef(0), 4), 1, 1},
      {"note", new ECNote(MCTime(0.0f), MCTime(1.0f)), 1, 1},
  };
  for (Case& c : cases) {
    MCEventList source, copied, dragged;
    source.AddTail(c.event);
    EXPECT_EQ(CGrafton::CopySelectedEvents(&source, &copied), c.copied) << c.what;
    EXPECT_EQ(CGrafton::CopyDraggedEvents(&source, &dragged), c.dragged) << c.what;
    if (c.copied) EXPECT_EQ(copied.GetHead(), c.event) << "the element itself, not a copy: " << c.what;
  }
  MCEventList out;
  EXPECT_EQ(CGrafton::CopySelectedEvents(nullptr, &out), 0);
  EXPECT_EQ(CGrafton::CopySelectedEvents(&out, nullptr), 0);
  CGrafton::RemoveOrphanParents(nullptr);
}

// ---------------------------------------------------------------------------
// Through documents opened as the user opens them.

// The anchor of a list is its earliest time, the first note's key and voice
// and the first position; an offset measures an element from it.
TEST_F(ScoreClipboard, AnchorAndOffsetMeasureTheElementsOfAList) {
  MCOpusDoc* doc = Open("straight");
  ASSERT_NE(doc, nullptr);
  std::vector<ECBase*> notes = Find(doc, 37);
  ASSERT_GE(notes.size(), 4u);
  List list;
  for (int i : {2, 1, 3}) list.AddTail(notes[i]);  // E4, D4, F4
  InsertAnchor anchor;
  anchor.AddList(&list);
  EXPECT_TRUE(anchor.time == *notes[1]->GetTime()) << "the earliest";
  EXPECT_EQ(anchor.pitch, 64) << "the first note's key";
  EXPECT_EQ(anchor.voice, notes[2]->GetVoice());
  auto* data = dynamic_cast<DCsvBase*>(notes[2]->GetData(2, 0));
  ASSERT_NE(data, nullptr);
  const CPoint first = data->GetPosition(0, 1, 0, 0);
  EXPECT_EQ(anchor.rect.left, first.x);
  EXPECT_EQ(anchor.rect.top, first.y);
  InsertOffset offset;
  offset.Measure(anchor, notes[3]);
  EXPECT_EQ(offset.time.GetTicks(480), 960) << "F4 two beats after D4";
  EXPECT_EQ(offset.pitch, 1) << "F4 above E4";
  EXPECT_EQ(offset.voice, 0);
  const CPoint last = dynamic_cast<DCsvBase*>(notes[3]->GetData(2, 0))->GetPosition(0, 1, 0, 0);
  EXPECT_EQ(offset.x, last.x - first.x);
  EXPECT_GT(offset.x, 0);
  InsertAnchor empty;
  empty.AddList(nullptr);
  EXPECT_TRUE(empty.time == MCTime::TimeNull());
  EXPECT_EQ(empty.pitch, -1);
}

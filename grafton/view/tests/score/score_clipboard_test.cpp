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
#include "grafton/DCsvConductorMeasure.h"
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
#include "kernwood/kinds/ECMirror.h"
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

// Compares pointers only: the element may be gone.
bool InScore(MCOpusDoc* doc, ECBase* event, int id = 37) {
  for (ECBase* e : Find(doc, id))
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

// Records what an update handler says.
struct Probe : CCmdUI {
  int enabled = -1;
  void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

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
      {"barline, measure", {new ECBarline, new ECMeasure}, {}},
      {"tuplet", {new ECTuplet(3, 2, 0)}, {"CCRemove"}},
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
    if (c.copied) {
      EXPECT_EQ(copied.GetHead(), c.event) << "the element itself, not a copy: " << c.what;
    }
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
  // A note made in code has neither engine nor notation data: its time
  // counts, the key and the position are skipped.
  ECNote bare(MCTime(5.0f), MCTime(1.0f));
  bare.Ref();
  InsertAnchor alone;
  alone.Add(&bare);
  alone.Add(nullptr);
  EXPECT_TRUE(alone.time == MCTime(5.0f));
  EXPECT_EQ(alone.pitch, -1);
  EXPECT_EQ(alone.voice, bare.GetVoice());
  EXPECT_EQ(alone.rect, CRect(0, 0, 0, 0));
  InsertOffset none;
  none.Measure(anchor, &bare);
  EXPECT_EQ(none.pitch, 0);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
}

// Copy puts three notes of a five-note tuplet on the clipboard as one
// tuplet of those three, read back by the transfer reader for a second
// document; notes copied from one score and pasted into another replace
// that one's selection in one step "Paste %s", which one undo takes back.
TEST_F(ScoreClipboard, CopyPutsTheSelectionOnTheClipboardAndPasteReplacesASelectionElsewhere) {
  MCOpusDoc* straight = Open("straight");
  MCOpusDoc* chords = Open("chords");
  ASSERT_NE(straight, nullptr);
  ASSERT_NE(chords, nullptr);
  CGrafton* source = ViewOf(straight);
  CGrafton* target = ViewOf(chords);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(target, nullptr);

  auto* tuplet = new ECTuplet(5, 4, 0);
  tuplet->Ref();
  std::vector<ECBase*> quintuplet;
  for (int i = 0; i < 5; ++i) {
    auto* note = new ECNote(MCTime(0.2f * i), MCTime(0.2f));
    tuplet->AddChild(note, 1);
    quintuplet.push_back(note);
  }
  Select(straight, {quintuplet[1], quintuplet[2], quintuplet[3]});
  ASSERT_EQ(straight->GetSelection().GetCount(), 3);
  const int sourceSteps = Steps(straight);
  source->OnEditCopy();
  Pump();
  EXPECT_EQ(Steps(straight), sourceSteps) << "a copy makes no step";
  EXPECT_FALSE(straight->IsModified());
  {
    auto* paste = new CCPaste;
    paste->Ref();
    paste->SetSynchronous(1);
    paste->SetDocument(chords);
    paste->Apply(chords->GetBaseEvent());
    MCEventList& read = paste->GetEvents();
    ASSERT_EQ(read.GetCount(), 1);
    auto* copy = static_cast<ECBase*>(read.GetHead());
    EXPECT_EQ(copy->GetEventId(), 66);
    ASSERT_NE(copy->GetChildren(), nullptr);
    EXPECT_EQ(copy->GetChildren()->GetCount(), 3) << "one tuplet of the three chosen notes";
    CGrafton::RemoveOrphanParents(&read);
    paste->Unref(1);
  }
  Select(straight, {});
  tuplet->RemoveChildren(1);
  tuplet->Unref(1);

  // C4 and D4 of the straight score, pasted over the first note of the chords.
  std::vector<ECBase*> notes = Find(straight, 37);
  ASSERT_GE(notes.size(), 2u);
  Select(straight, {notes[0], notes[1]});
  source->OnEditCopy();
  Pump();
  const int before = (int)Find(chords, 37).size();
  ECBase* replaced = Find(chords, 37).front();
  // The point of the selection tool in the first measure, a little into it and
  // a few steps above the staff's top line: the notes land there.
  ECConductorStaff* staves = chords->GetBaseEvent()->GetConductor()->GetConductorStaff();
  auto* column = dynamic_cast<DCsvConductorMeasure*>(staves->GetMeasure(0, 1)->GetData(2, 0));
  auto* measure = dynamic_cast<DCsvBase*>(staves->GetMeasure(1, 1)->GetData(2, 0));
  ASSERT_NE(column, nullptr);
  ASSERT_NE(measure, nullptr);
  CPoint at(column->GetX(0, 0, 0, 0) + 300, measure->GetPosition(0, 1, 0, 0).y - 100);
  {
    CClientDC dc(target);
    target->OnPrepareDC(&dc);
    target->VPtoDP(&dc, &at, 1);
  }
  // The selection tool keeps the point of the last release.
  target->OnMouseMove(0, at);
  target->GetMusicCursor()->OnMouseUp(0, &at);
  Pump();
  Select(chords, {replaced});
  ASSERT_NE(target->GetMusicCursor(), nullptr);
  ASSERT_NE(target->GetMusicCursor()->GetPoint(), CPoint(0, 0)) << "over a measure";
  const int steps = Steps(chords);
  target->OnEditPaste();
  Pump();
  EXPECT_EQ(Steps(chords), steps + 1) << "one step";
  EXPECT_EQ(LastStep(chords), "Paste " + Name(37));
  EXPECT_FALSE(InScore(chords, replaced)) << "the selection is replaced";
  EXPECT_EQ((int)Find(chords, 37).size(), before - 1 + 2);
  EXPECT_TRUE(chords->IsModified());
  chords->GetBaseEvent()->GetCommandMgr().Undo(1);
  Pump();
  EXPECT_TRUE(InScore(chords, replaced));
  EXPECT_EQ((int)Find(chords, 37).size(), before);
}

// The clipboard is read first: with nothing to paste the selection stays
// and no step is made.
TEST_F(ScoreClipboard, PasteWithNothingOnTheClipboardKeepsTheSelection) {
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  ECBase* note = Find(doc, 37).front();
  Select(doc, {note});
  ClearClipboard();
  const int steps = Steps(doc);
  view->OnEditPaste();
  Pump();
  EXPECT_EQ(Steps(doc), steps);
  EXPECT_TRUE(InScore(doc, note));
  EXPECT_EQ(doc->GetSelection().GetCount(), 1);
  EXPECT_FALSE(doc->IsModified());
}

// Cut deletes what it put on the clipboard and nothing else: a rest stays
// off the clipboard and in the score; a selection of which nothing may be
// copied is not deleted at all.
TEST_F(ScoreClipboard, CutDeletesExactlyWhatItCopied) {
  MCOpusDoc* doc = Open("pickup");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  std::vector<ECBase*> rests = Find(doc, 51);
  std::vector<ECBase*> notes = Find(doc, 37);
  ASSERT_FALSE(rests.empty());
  ASSERT_FALSE(notes.empty());
  Select(doc, {rests.front()});
  int steps = Steps(doc);
  view->OnEditCut();
  Pump();
  EXPECT_EQ(Steps(doc), steps) << "nothing copied, nothing cut";
  EXPECT_TRUE(InScore(doc, rests.front(), 51));
  EXPECT_FALSE(doc->IsModified());

  Select(doc, {rests.front(), notes.front()});
  steps = Steps(doc);
  view->OnEditCut();
  Pump();
  EXPECT_EQ(Steps(doc), steps + 1);
  EXPECT_EQ(LastStep(doc), "Cut ") << "mixed kinds: no name";
  EXPECT_FALSE(InScore(doc, notes.front()));
  auto* paste = new CCPaste;
  paste->Ref();
  paste->SetSynchronous(1);
  paste->SetDocument(doc);
  paste->Apply(doc->GetBaseEvent());
  ASSERT_EQ(paste->GetEvents().GetCount(), 1);
  EXPECT_EQ(static_cast<ECBase*>(paste->GetEvents().GetHead())->GetEventId(), 37);
  paste->Unref(1);
}

// Rests alone go without a step; rests with notes make one step without a
// name.
TEST_F(ScoreClipboard, DeleteOfRestsMakesNoStepAndOfMixedKindsOneWithoutAName) {
  MCOpusDoc* doc = Open("pickup, closing rest");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  std::vector<ECBase*> rests = Find(doc, 51);
  ASSERT_FALSE(rests.empty());
  Select(doc, {rests.front()});
  int steps = Steps(doc);
  view->OnEditDelete();
  Pump();
  EXPECT_EQ(Steps(doc), steps);
  ECBase* note = Find(doc, 37).front();
  rests = Find(doc, 51);
  ASSERT_FALSE(rests.empty());
  Select(doc, {rests.front(), note});
  steps = Steps(doc);
  view->OnEditDelete();
  Pump();
  EXPECT_EQ(Steps(doc), steps + 1);
  EXPECT_EQ(LastStep(doc), "Delete ");
  EXPECT_FALSE(InScore(doc, note));
  EXPECT_TRUE(doc->IsModified());
}

// The opening key and meter stay; later ones go by their own commands; a
// courtesy mirror removes what it shows.
TEST_F(ScoreClipboard, DeleteKeepsTheOpeningKeyAndMeterAndRemovesLaterOnes) {
  MCOpusDoc* doc = Open("keys, meters");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  for (int id : {29, 33}) {
    std::vector<ECBase*> found = Find(doc, id);
    ASSERT_GE(found.size(), 2u) << id;
    ASSERT_FALSE(*found.front()->GetTime() > MCTime::TimeZero()) << id;
    Select(doc, {found.front(), found[1]});
    view->OnEditDelete();
    Pump();
    EXPECT_TRUE(InScore(doc, found.front(), id)) << id;
    EXPECT_FALSE(InScore(doc, found[1], id)) << id;
  }
  std::vector<ECBase*> meters = Find(doc, 33);
  ASSERT_GE(meters.size(), 2u);
  ECBase* later = meters[1];
  auto* mirror = new ECMirror(later);
  mirror->Ref();
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Remove");
  view->RemoveEvent(mirror);
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  Pump();
  EXPECT_FALSE(InScore(doc, later, 33)) << "the meter the mirror shows";
  mirror->Unref(1);
}

// Select All selects the notes shown, in the selection, insert and erase
// tools; the region tool selects nothing.
TEST_F(ScoreClipboard, SelectAllSelectsTheShownNotesInTheEditingTools) {
  MCOpusDoc* doc = Open("chords");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  const int notes = (int)Find(doc, 37).size();
  ASSERT_GT(notes, 0);
  const int mode = SCMode::GetMode();
  struct Case {
    int mode, selected;
  } cases[] = {{1500, notes}, {1501, 0}, {1502, notes}, {1503, notes}};
  for (const Case& c : cases) {
    Select(doc, {});
    SCMode::SetMode(c.mode);
    view->OnEditSelectAll();
    Pump();
    EXPECT_EQ(doc->GetSelection().GetCount(), c.selected) << c.mode;
    EXPECT_EQ(doc->GetSelection().GetEventType(), c.selected ? 37 : -1) << c.mode;
  }
  SCMode::SetMode(mode);
}

// A list mixing notes and a clef goes in as one command list, each through
// a tool of its kind; a list none of whose elements can be put in is left
// empty and changes nothing.
TEST_F(ScoreClipboard, InsertEventsPutsAMixedListInAndEmptiesAListThatFails) {
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  ECConductorStaff* staves = doc->GetBaseEvent()->GetConductor()->GetConductorStaff();
  auto* column = dynamic_cast<DCsvConductorMeasure*>(staves->GetMeasure(0, 2)->GetData(2, 0));
  auto* measure = dynamic_cast<DCsvBase*>(staves->GetMeasure(1, 2)->GetData(2, 0));
  ASSERT_NE(column, nullptr);
  ASSERT_NE(measure, nullptr);
  const CPoint at(column->GetX(0, 0, 0, 0) + 300, measure->GetPosition(0, 1, 0, 0).y - 100);
  const int notes = (int)Find(doc, 37).size();
  const int clefs = (int)Find(doc, 14).size();
  List list;
  ECBase* first = Find(doc, 37)[0];
  ECBase* second = Find(doc, 37)[1];
  for (ECBase* e : {CCCopy::DoCopyEvent(first, doc), CCCopy::DoCopyEvent(second, doc), (ECBase*)new ECClef(1)}) {
    ASSERT_NE(e, nullptr);
    list.AddTail(e);
  }
  const int steps = Steps(doc);
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Insert");
  EXPECT_EQ(view->InsertEvents(&list, at), 1);
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  Pump();
  EXPECT_EQ(Steps(doc), steps + 1);
  EXPECT_EQ(list.GetCount(), 3) << "all three went in";
  EXPECT_EQ((int)Find(doc, 37).size(), notes + 2);
  EXPECT_EQ((int)Find(doc, 14).size(), clefs + 1);

  // Far off every page: nothing is placed.
  List lost;
  lost.AddTail(CCCopy::DoCopyEvent(first, doc));
  lost.AddTail(new ECClef(1));
  EXPECT_EQ(view->InsertEvents(&lost, CPoint(-100000, -100000)), 1);
  Pump();
  EXPECT_TRUE(lost.IsEmpty());
  EXPECT_EQ(Steps(doc), steps + 1);
  EXPECT_EQ((int)Find(doc, 37).size(), notes + 2);

  List empty;
  EXPECT_EQ(view->InsertEvents(&empty, at), 0);
  EXPECT_EQ(view->InsertEvents(nullptr, at), 0);
  EXPECT_EQ(view->InsertEvent(nullptr, at), 0);
  view->RemoveEvent(nullptr);
  view->RemoveEvents(&empty);
  EXPECT_EQ(Steps(doc), steps + 1);
}

// Cut, Copy and Delete need a selection, Paste and Paste Special music on
// the clipboard, Select All and Insert Picture a document.
TEST_F(ScoreClipboard, TheUpdateHandlersEnableWhatCanRun) {
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  typedef void (CGrafton::*Update)(CCmdUI*);
  struct Case {
    const char* what;
    Update update;
    int empty, selected, copied;
  } cases[] = {
      {"cut", &CGrafton::OnUpdateEditCut, 0, 1, 1},
      {"copy", &CGrafton::OnUpdateEditCopy, 0, 1, 1},
      {"delete", &CGrafton::OnUpdateEditDelete, 0, 1, 1},
      {"paste", &CGrafton::OnUpdateEditPaste, 0, 0, 1},
      {"paste special", &CGrafton::OnUpdateEditPasteSpecial, 0, 0, 1},
      {"insert picture", &CGrafton::OnUpdateInsertObject, 1, 1, 1},
      {"select all", &CGrafton::OnUpdateEditSelectAll, 1, 1, 1},
  };
  auto check = [&](int Case::*column, const char* state) {
    for (const Case& c : cases) {
      Probe probe;
      (view->*c.update)(&probe);
      EXPECT_EQ(probe.enabled, c.*column) << c.what << " " << state;
    }
  };
  Select(doc, {});
  check(&Case::empty, "with nothing selected");
  Select(doc, {Find(doc, 37).front()});
  check(&Case::selected, "with a note selected");
  view->OnEditCopy();
  Pump();
  check(&Case::copied, "with the note copied");
}

// The commands reach the view as the menus send them.
TEST_F(ScoreClipboard, TheMenuCommandsReachTheView) {
  MCOpusDoc* doc = Open("straight");
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr);
  ECBase* note = Find(doc, 37).front();
  Select(doc, {note});
  Probe probe;
  probe.m_nID = CGrafton::ID_EDIT_DELETE;
  ASSERT_TRUE(probe.DoUpdate(view, FALSE));
  EXPECT_EQ(probe.enabled, 1);
  Probe special;
  special.m_nID = ID_EDIT_PASTE_SPECIAL;
  ASSERT_TRUE(special.DoUpdate(view, FALSE));
  EXPECT_EQ(special.enabled, 0);
  const int steps = Steps(doc);
  view->SendMessage(WM_COMMAND, CGrafton::ID_EDIT_DELETE);
  Pump();
  EXPECT_FALSE(InScore(doc, note));
  EXPECT_EQ(Steps(doc), steps + 1);
  const int mode = SCMode::GetMode();
  SCMode::SetMode(1500);
  view->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
  Pump();
  EXPECT_EQ(doc->GetSelection().GetCount(), (int)Find(doc, 37).size());
  SCMode::SetMode(mode);
}

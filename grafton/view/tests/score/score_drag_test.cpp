// Drag and drop in the score view: the selection tool's press on the
// selection runs the drag through the layer's drag input (scripted here),
// the drops land on the drop targets the views registered with the window
// layer; hostile data objects are handed to a view's target directly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBuffer>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "grafton/CSelectCursor.h"
#include "grafton/CTupletCursor.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "kernwood/transfer/MCTransfer.h"
#include "notation_text.h"
#include "platform/drag_testing.h"
#include "platform/oleitem.h"
#include "platform/ui_qt.h"
#include "score_support.h"
#include "structure_support.h"

using namespace scoretest;

namespace {

typedef CTypedPtrList<MCEventList, ECBase*> List;

bool InScore(MCOpusDoc* doc, ECBase* event, int id = 37) {
  for (ECBase* e : Find(doc, id))
    if (e == event) return true;
  return false;
}

int KeyOf(ECBase* note) {
  auto* data = note ? dynamic_cast<DCsqMidi*>(note->GetData(0, 0)) : nullptr;
  return data ? data->GetMidiData().GetDataByte1() : -1;
}

// The score as text: every element's kind, time, key and depth, in tree
// order. Equal text, equal score.
void Dump(ECBase* e, int depth, std::ostringstream& out) {
  out << std::string(depth, ' ') << e->GetEventId();
  if (MCTime* t = e->GetTime()) out << " t" << t->GetTicks(480);
  if (e->GetEventId() == 37) out << " k" << KeyOf(e);
  out << '\n';
  if (auto* children = e->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) Dump(children->GetNext(pos), depth + 1, out);
}

std::string Tree(MCOpusDoc* doc) {
  std::ostringstream out;
  Dump(doc->GetBaseEvent(), 0, out);
  return out.str();
}

int Steps(MCOpusDoc* doc) { return doc->GetBaseEvent()->GetCommandMgr().GetUndoCount(); }

std::string LastStep(MCOpusDoc* doc) {
  CString text;
  doc->GetBaseEvent()->GetCommandMgr().GetUndoString(text, -1);
  return (const char*)text;
}

void Select(MCOpusDoc* doc, const std::vector<ECBase*>& events) {
  List list;
  for (ECBase* e : events) list.AddTail(e);
  auto* state = new SCSelection(events.empty() ? 1700 : 1701, &list);
  state->Apply(doc->GetBaseEvent());
  Pump();
}

std::vector<BYTE> Int32s(std::initializer_list<int32_t> values) {
  std::vector<BYTE> out;
  for (int32_t v : values)
    for (int b = 0; b < 4; ++b) out.push_back((BYTE)(((uint32_t)v >> (8 * b)) & 0xFF));
  return out;
}

// A data object offering raw bytes under formats.
COleDataSource* Offer(const std::vector<std::pair<CLIPFORMAT, std::vector<BYTE>>>& formats) {
  auto* source = new COleDataSource;
  for (const auto& [format, bytes] : formats) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty()) memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    source->CacheGlobalData(format, h);
  }
  return source;
}

// The bytes a data object offers under a format.
std::vector<BYTE> BytesOf(COleDataSource* source, CLIPFORMAT format) {
  std::vector<BYTE> out;
  FORMATETC fe{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (source->GetData(&fe, &medium) != S_OK) return out;
  const auto* p = (const BYTE*)GlobalLock(medium.hGlobal);
  out.assign(p, p + GlobalSize(medium.hGlobal));
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return out;
}

// A tuplet of three notes as a drag writes it: the description (kind 66,
// with the side information when withSide) and the elements.
struct Transfer {
  std::vector<BYTE> info, data;
};
Transfer TupletTransfer(MCOpusDoc* doc, const std::vector<BYTE>& side, int withSide) {
  auto* tuplet = new ECTuplet(3, 2, 3);
  tuplet->Ref();
  MCTime start(1.0f);
  tuplet->SetTime(&start);
  for (int i = 0; i < 3; ++i) tuplet->AddChild(new ECNote(MCTime(1.0f + i / 3.0f), MCTime(1 / 3.0f)), 1);
  MCOleDataInfo description;
  description.SetEventType(66);
  if (withSide) {
    void* bytes = (void*)side.data();
    int size = (int)side.size();
    description.SetInfo(2, bytes, size);
  }
  MCOleDataOut out(doc);
  MCEventList list;
  list.AddTail(tuplet);
  EXPECT_TRUE(out.CacheInfo(&description));
  EXPECT_TRUE(out.CacheEvents(list));
  Transfer t{BytesOf(&out, MCClipFormat(MC_MUSIC_INFO_FORMAT)), BytesOf(&out, MCClipFormat(MC_MUSIC_DATA_FORMAT))};
  list.RemoveAll();
  tuplet->RemoveChildren(1);
  tuplet->Unref(1);
  return t;
}

// "Tuplets" 1 (groups of three) while it lives: triplets are notated as
// tuplets, in the opened file and in every re-notation after an edit.
struct TupletSearch {
  TupletSearch() : saved(LoadIntPreference("Settings\\Notation", "Tuplets", -1)) {
    SaveIntPreference("Settings\\Notation", "Tuplets", 1);
  }
  ~TupletSearch() { SaveIntPreference("Settings\\Notation", "Tuplets", saved); }
  int saved;
};

std::vector<BYTE> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScoreDrag : public ZoomKeptScoreView {
 protected:
  void SetUp() override {
    ZoomKeptScoreView::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    g_boxes.clear();
    // The drags are measured on lines of three measures, four spaces above
    // and below each staff, below a first-system indent of 1.75 inches.
    for (const char* key : {"StaffLedgerAbove", "StaffLedgerBelow", "SystemsPerPage"})
      SaveIntPreference("Settings\\Notation", key, 4);
    SaveIntPreference("Settings\\Notation", "FillLines", 0);
    SaveFloatPreference("\\PlugIns\\Views\\Music Score", "IndentY", 1.75f);
    MCLayoutMgr::LoadPreferences();
  }
  void TearDown() override {
    ZoomKeptScoreView::TearDown();
    for (const char* key : {"StaffLedgerAbove", "StaffLedgerBelow", "SystemsPerPage", "FillLines"})
      PfWriteProfileString("Settings\\Notation", key, nullptr);
    PfWriteProfileString("\\PlugIns\\Views\\Music Score", "IndentY", nullptr);
    MCLayoutMgr::LoadPreferences();
    // Steps replaced after an undo wait in the trash for the program's idle
    // time, which a test never has.
    MCCommandMgr::OnIdle();
  }
  CGrafton* Show(MCOpusDoc* doc, CRect place) {
    CGrafton* view = ViewOf(doc);
    if (!view) return nullptr;
    view->GetParentFrame()->MoveWindow(&place);
    view->GetParentFrame()->ActivateFrame(SW_SHOWNORMAL);
    view->SetMusicCursor(view->CreateMusicCursor(1500, (ECBase*)nullptr));
    Pump();
    return view;
  }
  // A client point where the selection tool's hit test finds the element.
  static CPoint On(CGrafton* view, ECBase* e) {
    const CRect r = ClientRect(view, e);
    CSelectCursor finder(view);
    for (int y = r.bottom - 1; y >= r.top; --y)
      for (int x = r.left; x < r.right; ++x) {
        CPoint p(x, y);
        MCEventPtrList found;
        if (finder.FindEventsAtPoint(&p, found, nullptr) && found.GetHead() == e) return p;
      }
    ADD_FAILURE() << "the element is not hit";
    return r.CenterPoint();
  }
  // The press on a selected element at from, a move past the drag
  // distance, the moves through path and the release at its last point.
  static void Drag(CGrafton* view, CPoint from, std::vector<std::pair<CWnd*, CPoint>> path, DWORD keys = 0) {
    ScriptedDrag script;
    // The press itself without keys: Ctrl on a press toggles the selection.
    script.Press(view, from);
    script.Add(view, from + CPoint(0, 12), MK_LBUTTON | keys);
    for (const auto& step : path) script.Add(step.first, step.second, MK_LBUTTON | keys);
    script.Add(path.back().first, path.back().second, keys);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    Pump();
  }
  static POINTL Screen(CGrafton* view, CPoint client) {
    ::ClientToScreen(view->m_hWnd, &client);
    return POINTL{client.x, client.y};
  }
  void Save(CGrafton* view, const char* name) { Grab(view).save(QString::fromStdString(uitest::Artifact(name))); }
};

// Left half red, right half blue, as Qt's writer makes it.
std::vector<BYTE> HalvesPng(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QPainter(&image).fillRect(0, 0, w / 2, h, Qt::red);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "png");
  return std::vector<BYTE>(out.begin(), out.end());
}

// A PNG whose header announces 60,000 x 60,000 pixels (its checksum right).
std::vector<BYTE> PngOf60000Square() {
  std::vector<BYTE> v = HalvesPng(8, 8);
  auto put = [&](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = BYTE(x >> (24 - 8 * i));
  };
  put(16, 60000);
  put(20, 60000);
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 12; i < 29; ++i) {
    c ^= v[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  put(29, ~c);
  return v;
}

std::string WritePicture(const std::string& name, const std::vector<BYTE>& bytes) {
  const std::string path = g_dir + "/" + name;
  std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
  return path;
}

// A file name as a drop names it: its text and a NUL.
std::vector<BYTE> Named(const std::string& path) {
  std::vector<BYTE> out(path.begin(), path.end());
  out.push_back(0);
  return out;
}

const char kCannotCreate[] = "Failed to create object.  Make sure the object is entered in the system registry.";

}  // namespace

// ---------------------------------------------------------------------------
// Side information.

// A tuplet's information is three 32-bit little-endian ints, a frame's four;
// any other size, or a value out of range, is refused.
TEST(ScoreDragInfo, SideInformationIsReadAsLittleEndianIntsOfItsExactSize) {
  int i = 0, n = 0, u = 0;
  std::vector<BYTE> tuplet = Int32s({3, 2, 3});
  ASSERT_EQ(CGrafton::ReadTupletInfo(tuplet.data(), 12, i, n, u), 1);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(u, 3);
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    int size;
  } refused[] = {
      {"the old three bytes", {3, 2, 3}, 3},
      {"one byte short", tuplet, 11},
      {"one byte more", Int32s({3, 2, 3, 0}), 13},
      {"none", {}, 0},
      {"big-endian", {0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 3}, 12},
      {"no normal count", Int32s({3, 0, 3}), 12},
      {"a count past a byte", Int32s({256, 2, 3}), 12},
      {"a unit code past the last", Int32s({3, 2, 10}), 12},
      {"a negative unit code", Int32s({3, 2, -1}), 12},
  };
  for (const Case& c : refused) {
    i = n = u = -7;
    EXPECT_EQ(CGrafton::ReadTupletInfo(c.bytes.empty() ? nullptr : c.bytes.data(), c.size, i, n, u), 0) << c.what;
    EXPECT_EQ(i, -7) << "nothing taken: " << c.what;
  }
  CSize extent;
  CPoint offset;
  std::vector<BYTE> frame = Int32s({200, 100, 10, 20});
  ASSERT_EQ(CGrafton::ReadFrameInfo(frame.data(), 16, extent, offset), 1);
  EXPECT_EQ(extent, CSize(200, 100));
  EXPECT_EQ(offset, CPoint(10, 20));
  EXPECT_EQ(CGrafton::ReadFrameInfo(frame.data(), 12, extent, offset), 0);
  std::vector<BYTE> huge = Int32s({60000, 60000, 0, 0});
  EXPECT_EQ(CGrafton::ReadFrameInfo(huge.data(), 16, extent, offset), 0);
  EXPECT_EQ(CGrafton::ReadFrameInfo(nullptr, 16, extent, offset), 0);
}

// ---------------------------------------------------------------------------
// Drags through the views.

// With no key held a drag moves the note in one step "Drag Note" that undo
// takes back; with Ctrl it copies and only the copy is selected; a press
// released where it began, or a drag given up with Escape, changes nothing
// and leaves the selection tool in place.
TEST_F(ScoreDrag, NotesDraggedWithinAViewMoveInOneStepAndWithCtrlCopy) {
  // On the layout's own geometry: filled lines, five spaces between staves.
  for (const char* key : {"StaffLedgerAbove", "StaffLedgerBelow", "SystemsPerPage", "FillLines"})
    PfWriteProfileString("Settings\\Notation", key, nullptr);
  PfWriteProfileString("\\PlugIns\\Views\\Music Score", "IndentY", nullptr);
  MCLayoutMgr::LoadPreferences();
  MCOpusDoc* doc = Open("straight");
  ASSERT_NE(doc, nullptr);
  // Partly left of the screen: at screen scale 2 the drop point of a filled
  // line would lie past the test screen's right edge (400 points), where no
  // window is found.
  CGrafton* view = Show(doc, CRect(-160, 0, 820, 700));
  ASSERT_NE(view, nullptr);
  std::vector<ECBase*> notes = Find(doc, 37);
  ASSERT_GE(notes.size(), 4u);
  ECBase* d4 = notes[1];
  ASSERT_EQ(KeyOf(d4), 62);
  const int count = (int)notes.size();
  const LONG from = d4->GetTime()->GetTicks(480);
  // Two beats later, at the same height.
  const CPoint grab = On(view, d4);
  const CPoint to(Head(view, notes[3]).x, Head(view, d4).y);
  Select(doc, {d4});
  const int steps = Steps(doc);
  Drag(view, grab, {{view, to}, {view, to}});
  Save(view, "score_drag_move.png");
  EXPECT_FALSE(InScore(doc, d4)) << "moved";
  EXPECT_EQ((int)Find(doc, 37).size(), count);
  EXPECT_EQ(Steps(doc), steps + 1) << "one step";
  EXPECT_EQ(LastStep(doc), "Drag " + std::string((const char*)GetEventString(37)));
  EXPECT_TRUE(doc->IsModified());
  ASSERT_EQ(doc->GetSelection().GetCount(), 1) << "the moved note is the selection";
  ECBase* moved = doc->GetSelection().GetHead();
  EXPECT_EQ(KeyOf(moved), 62) << "the same height";
  EXPECT_EQ(moved->GetTime()->GetTicks(480), from + 960) << "two beats later";
  EXPECT_EQ(view->GetFlags() & (CGrafton::kFlagDragSource | CGrafton::kFlagDropped), 0);
  EXPECT_NE(dynamic_cast<CSelectCursor*>(view->GetMusicCursor()), nullptr) << "the tool is back";
  doc->GetBaseEvent()->GetCommandMgr().Undo(1);
  Pump();
  EXPECT_TRUE(InScore(doc, d4)) << "undo puts it back";
  EXPECT_EQ((int)Find(doc, 37).size(), count);

  Select(doc, {d4});
  Drag(view, On(view, d4), {{view, to}, {view, to}}, MK_CONTROL);
  Save(view, "score_drag_copy.png");
  EXPECT_TRUE(InScore(doc, d4)) << "a copy keeps the original";
  EXPECT_EQ((int)Find(doc, 37).size(), count + 1);
  ASSERT_EQ(doc->GetSelection().GetCount(), 1);
  EXPECT_NE(doc->GetSelection().GetHead(), d4) << "only the copy is selected";
  EXPECT_EQ(doc->GetSelection().GetHead()->GetTime()->GetTicks(480), from + 960);

  // No drag: released at the press; and a drag given up with Escape over
  // the view.
  const std::string tree = Tree(doc);
  const int before = Steps(doc);
  Select(doc, {d4});
  {
    ScriptedDrag script;
    const CPoint at = On(view, d4);
    script.Press(view, at);
    script.Add(view, at, 0);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    Pump();
  }
  {
    ScriptedDrag script;
    const CPoint at = On(view, d4);
    script.Press(view, at);
    script.Add(view, at + CPoint(0, 12), MK_LBUTTON);
    script.Add(view, to, MK_LBUTTON);
    script.Add(view, to, MK_LBUTTON, TRUE);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    Pump();
  }
  EXPECT_EQ(Tree(doc), tree);
  EXPECT_EQ(Steps(doc), before);
  EXPECT_NE(dynamic_cast<CSelectCursor*>(view->GetMusicCursor()), nullptr);
}

namespace {

// The palette's accent as the tool of Edit mode.
ECBase* AccentPrototype(void*) { return new ECAccent(1); }

int AccentsOn(ECBase* note) {
  int n = 0;
  for (ECBase* c : structure::Listed(note->GetChildren())) n += c->GetEventId() == ECAccent().GetEventId();
  return n;
}

}  // namespace

// An accented note dragged up and right, then Edit > Undo: the note comes
// back with its accent, the whole tree as before; Redo gives the tree after
// the drag, and a second Undo and Redo the same again. Delete and Undo of an
// accented note twice over (the first step's leftovers cleared in between,
// as the program's idle time clears them) keep the accent too.
TEST_F(ScoreDrag, UndoOfADragOrADeleteGivesTheNoteBackWithItsAccent) {
  MCOpusDoc* doc = Open("straight");
  ASSERT_NE(doc, nullptr);
  CGrafton* view = Show(doc, CRect(0, 0, 980, 700));
  ASSERT_NE(view, nullptr);
  view->SetZoom(50);  // the first two measures inside the small window of screen scale 2
  Pump();
  auto state = [&] {
    std::string text = structure::Picture(doc->GetBaseEvent()).text;
    for (ECBase* m : Find(doc, 32)) text += NotationText(static_cast<ECMeasure*>(m)) + "\n";
    return text;
  };
  auto command = [&](UINT id) {
    view->GetParentFrame()->SendMessage(WM_COMMAND, id, 0);
    Pump();
  };
  std::vector<ECBase*> notes = Find(doc, 37);
  ASSERT_GE(notes.size(), 6u);
  ECBase* f4 = notes[3];
  ASSERT_EQ(KeyOf(f4), 65);
  // The accent put on with its tool: chosen as the palette chooses it, a
  // click on the note's head.
  const CPoint head = Head(view, f4);
  SCMode::SetEventFunc(&AccentPrototype, nullptr);
  SCMode::SetEventType(ECAccent().GetEventId());
  // The mode as the main frame hands it on: to each document.
  auto choose = [&](int mode) {
    auto* state = new SCMode(mode);
    state->SetSynchronous(1);
    state->Apply(doc->GetBaseEvent());
    Pump();
  };
  choose(1502);
  view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(head.x, head.y));
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(head.x, head.y));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(head.x, head.y));
  Pump();
  SCMode::SetEventFunc(nullptr, nullptr);
  choose(1500);
  ASSERT_EQ(AccentsOn(f4), 1) << "the tool accented the note";

  // Up a few steps and two notes to the right.
  Select(doc, {f4});
  const std::string before = state();
  const CPoint to(Head(view, notes[5]).x, head.y - 7);
  Drag(view, On(view, f4), {{view, to}, {view, to}});
  Save(view, "score_drag_accented.png");
  ASSERT_FALSE(InScore(doc, f4)) << "moved";
  ASSERT_EQ(LastStep(doc), "Drag " + std::string((const char*)GetEventString(37)));
  ASSERT_EQ(doc->GetSelection().GetCount(), 1);
  EXPECT_EQ(AccentsOn(doc->GetSelection().GetHead()), 1) << "the moved note carries the accent";
  const std::string after = state();
  ASSERT_NE(after, before);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    command(ID_EDIT_UNDO);
    EXPECT_TRUE(InScore(doc, f4));
    EXPECT_EQ(AccentsOn(f4), 1) << "undo gives the accent back";
    EXPECT_EQ(state(), before);
    command(ID_EDIT_REDO);
    EXPECT_EQ(state(), after);
  }
  command(ID_EDIT_UNDO);
  MCCommandMgr::OnIdle();
  ASSERT_EQ(state(), before);

  // Delete by its key, Undo; twice.
  QWidget* widget = PfClientWidget(view->m_hWnd);
  ASSERT_NE(widget, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Select(doc, {f4});
    view->SetFocus();
    QTest::keyClick(widget, Qt::Key_Delete);
    Pump();
    ASSERT_FALSE(InScore(doc, f4)) << "deleted";
    const std::string deleted = state();
    MCCommandMgr::OnIdle();
    command(ID_EDIT_UNDO);
    EXPECT_EQ(AccentsOn(f4), 1) << "undo gives the accent back";
    EXPECT_EQ(state(), before);
    command(ID_EDIT_REDO);
    EXPECT_EQ(state(), deleted);
    command(ID_EDIT_UNDO);
    EXPECT_EQ(state(), before);
  }
}

// A move into another document's view inserts the copies there, in a step
// of that document, and deletes the dragged notes here, the notes of a
// tuplet too (the drag carries those only as copies under a tuplet copy).
TEST_F(ScoreDrag, AMoveIntoAnotherDocumentInsertsThereAndDeletesHereTupletNotesToo) {
  // The file's triplets notated as tuplets ("Tuplets" 1: groups of three).
  TupletSearch search;
  MCOpusDoc* source = Open("triplets");
  MCOpusDoc* target = Open("straight");
  ASSERT_NE(source, nullptr);
  ASSERT_NE(target, nullptr);
  // Side by side in the main window's client, each at half zoom.
  CRect client;
  ::GetClientRect(static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd)->m_hWndMDIClient, &client);
  const int half = client.Width() / 2;
  CGrafton* to = Show(target, CRect(half, 0, client.right, client.bottom));
  CGrafton* from = Show(source, CRect(0, 0, half, client.bottom));
  ASSERT_TRUE(from && to);
  for (CGrafton* v : {from, to}) v->SetZoom(50);
  Pump();
  std::vector<ECBase*> triplet;
  for (ECBase* n : Find(source, 37))
    if (n->GetAncestor(66, 2) && n->GetAncestor(66, 2) == Find(source, 66).front()) triplet.push_back(n);
  ASSERT_EQ(triplet.size(), 3u) << "a tuplet's notes\n" << Tree(source);
  const int sourceNotes = (int)Find(source, 37).size();
  const int targetNotes = (int)Find(target, 37).size();
  const int targetTuplets = (int)Find(target, 66).size();
  const int sourceSteps = Steps(source), targetSteps = Steps(target);
  // The first triplet's notes, dragged by the first: the drag carries a
  // tuplet copy with their copies, and its counts as side information.
  Select(source, triplet);
  from->ScrollEventToVisible(triplet[0]);
  to->ScrollEventToVisible(Find(target, 37)[2]);
  Pump();
  // Over the target's third note, at the first note's height.
  std::vector<ECBase*> notes = Find(target, 37);
  const CPoint over(ClientRect(to, notes[2]).CenterPoint().x, ClientRect(to, notes[0]).CenterPoint().y);
  Drag(from, On(from, triplet[0]), {{to, over}, {to, over}});
  Save(from, "score_drag_other_source.png");
  Save(to, "score_drag_other_target.png");
  for (ECBase* n : triplet) EXPECT_FALSE(InScore(source, n)) << "the tuplet's notes leave the source";
  EXPECT_EQ((int)Find(source, 37).size(), sourceNotes - 3);
  EXPECT_EQ((int)Find(target, 37).size(), targetNotes + 3) << "inserted there";
  EXPECT_EQ((int)Find(target, 66).size(), targetTuplets + 1) << "as a tuplet";
  EXPECT_EQ(Steps(target), targetSteps + 1) << "a step of the document that took them";
  EXPECT_EQ(Steps(source), sourceSteps + 1);
  EXPECT_TRUE(target->IsModified());
  EXPECT_TRUE(source->IsModified());
  EXPECT_EQ(to->GetFlags() & CGrafton::kFlagDropped, 0) << "the target keeps no drop flag";
  // The target's undo takes back its half.
  target->GetBaseEvent()->GetCommandMgr().Undo(1);
  Pump();
  EXPECT_EQ((int)Find(target, 37).size(), targetNotes);
  EXPECT_EQ((int)Find(target, 66).size(), targetTuplets);
}

// Delete, Cut and a move into another document that take every note of a
// triplet: the emptied tuplet goes with the step, so Undo brings the tuplet
// back with its notes and Redo takes both again (the tree and the notation
// equal to the ones before and after). On "triplets" the first triplet's
// beam, made again by the notation on undo, shares its time with the meter
// shown at the measure's start; on "late triplet" it does not.
TEST_F(ScoreDrag, RemovingAWholeTupletIsUndoneAndRedoneWithIt) {
  TupletSearch search;
  auto state = [](MCOpusDoc* doc) {
    std::string text = structure::Picture(doc->GetBaseEvent()).text;
    for (ECBase* m : Find(doc, 32)) text += NotationText(static_cast<ECMeasure*>(m)) + "\n";
    return text;
  };
  const std::pair<const char*, std::string> runs[] = {
      {"triplets", "Delete"},     {"triplets", "Cut"},     {"triplets", "Drag"},
      {"late triplet", "Delete"}, {"late triplet", "Cut"}, {"late triplet", "Drag"},
  };
  for (const auto& [fixture, how] : runs) {
    SCOPED_TRACE(how + " on " + fixture);
    MCOpusDoc* source = Open(fixture);
    MCOpusDoc* target = how == "Drag" ? Open("straight") : nullptr;
    ASSERT_NE(source, nullptr);
    CRect client;
    ::GetClientRect(static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd)->m_hWndMDIClient, &client);
    const int half = client.Width() / 2;
    CGrafton* to = target ? Show(target, CRect(half, 0, client.right, client.bottom)) : nullptr;
    CGrafton* from = Show(source, CRect(0, 0, half, client.bottom));
    ASSERT_NE(from, nullptr);
    for (CGrafton* v : {from, to})
      if (v) v->SetZoom(50);
    Pump();
    ASSERT_FALSE(Find(source, 66).empty());
    ECBase* tuplet = Find(source, 66).front();
    std::vector<ECBase*> triplet;
    for (ECBase* n : Find(source, 37))
      if (n->GetAncestor(66, 2) == tuplet) triplet.push_back(n);
    ASSERT_EQ(triplet.size(), 3u);
    const std::string before = state(source);
    const int steps = Steps(source);
    Select(source, triplet);
    if (how == "Delete") {
      from->OnEditDelete();
    } else if (how == "Cut") {
      from->OnEditCut();
    } else {
      from->ScrollEventToVisible(triplet[0]);
      std::vector<ECBase*> notes = Find(target, 37);
      to->ScrollEventToVisible(notes[2]);
      Pump();
      const CPoint over(ClientRect(to, notes[2]).CenterPoint().x, ClientRect(to, notes[0]).CenterPoint().y);
      Drag(from, On(from, triplet[0]), {{to, over}, {to, over}});
    }
    Pump();
    ASSERT_EQ(Steps(source), steps + 1);
    EXPECT_FALSE(InScore(source, tuplet, 66)) << "the emptied tuplet goes";
    const std::string after = state(source);
    ASSERT_NE(after, before);
    source->GetBaseEvent()->GetCommandMgr().Undo(1);
    Pump();
    EXPECT_TRUE(InScore(source, tuplet, 66)) << "undo brings the tuplet back";
    for (ECBase* n : triplet) EXPECT_TRUE(InScore(source, n)) << "with its notes";
    EXPECT_EQ(state(source), before);
    source->GetBaseEvent()->GetCommandMgr().Redo(1);
    Pump();
    EXPECT_EQ(state(source), after);
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// ---------------------------------------------------------------------------
// Pictures dropped.

// A PNG file named by a drop, PNG data and an SVG file each become a frame
// where they land, in one step "Insert Frame" that undo takes back; the
// picture shows in the frame. Only a copy is ever told to the sender.
// The path a user takes: a PNG file dragged from a file manager arrives as
// a file URL through the window layer and becomes a frame.
TEST_F(ScoreDrag, APictureFileFromAFileManagerBecomesAFrame) {
  const std::string file = WritePicture("from-file-manager.png", HalvesPng(240, 120));
  MCOpusDoc* doc = Open("straight");
  ASSERT_NE(doc, nullptr);
  CGrafton* view = Show(doc, CRect(0, 0, 980, 700));
  ASSERT_NE(view, nullptr);
  const CPoint drop = ClientRect(view, Find(doc, 37)[1]).CenterPoint();
  const int steps = Steps(doc);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  QWidget* widget = PfClientWidget(view->m_hWnd);
  ASSERT_NE(widget, nullptr);
  QDragEnterEvent enter(QPoint(drop.x, drop.y), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent dropped(QPointF(drop.x, drop.y), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &dropped);
  EXPECT_TRUE(dropped.isAccepted());
  EXPECT_EQ(dropped.dropAction(), Qt::CopyAction) << "the file manager keeps its file";
  Pump();
  ASSERT_EQ(Find(doc, 25).size(), 1u);
  EXPECT_EQ(Steps(doc), steps + 1);
  EXPECT_EQ(LastStep(doc), "Insert Frame");
  EXPECT_TRUE(g_boxes.empty());
  g_template->CloseAllDocuments(TRUE);
  Pump();
}

TEST_F(ScoreDrag, APictureDroppedBecomesAFrameInOneStep) {
  const CLIPFORMAT fileName = (CLIPFORMAT)RegisterClipboardFormat("FileName");
  const std::vector<BYTE> png = HalvesPng(240, 120);
  const std::string file = WritePicture("dropped.png", png);
  // An SVG of the same halves, named in capitals.
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"120\"><rect width=\"120\" height=\"120\" "
      "fill=\"#ff0000\"/><rect x=\"120\" width=\"120\" height=\"120\" fill=\"#0000ff\"/></svg>";
  const std::string svgFile = WritePicture("DROPPED.SVG", std::vector<BYTE>(svg.begin(), svg.end()));
  struct Case {
    const char* what;
    const char* shot;
    std::vector<std::pair<CLIPFORMAT, std::vector<BYTE>>> formats;
  } cases[] = {
      {"a PNG file", "score_drag_picture_file.png", {{fileName, Named(file)}}},
      {"PNG data", "score_drag_picture_data.png", {{COleClientItem::GetPictureFormat(PfPicture::kPng), png}}},
      {"an SVG file", "score_drag_picture_svg.png", {{fileName, Named(svgFile)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MCOpusDoc* doc = Open("straight");
    ASSERT_NE(doc, nullptr);
    CGrafton* view = Show(doc, CRect(0, 0, 980, 700));
    ASSERT_NE(view, nullptr);
    IDropTarget* target = view->GetDropTarget();
    ASSERT_NE(target, nullptr);
    std::vector<ECBase*> notes = Find(doc, 37);
    const CPoint drop = ClientRect(view, notes[1]).CenterPoint();
    POINT screen = drop;
    ::ClientToScreen(view->m_hWnd, &screen);
    const POINTL at{screen.x, screen.y};
    const int steps = Steps(doc);
    const std::string tree = Tree(doc);
    COleDataSource* offered = Offer(c.formats);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(offered, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_COPY) << "a picture is copied, never moved";
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->Drop(offered, 0, at, &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_COPY);
    offered->Release();
    Pump();
    ASSERT_EQ(Find(doc, 25).size(), 1u) << "a frame";
    EXPECT_EQ(Steps(doc), steps + 1);
    EXPECT_EQ(LastStep(doc), "Insert Frame");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_NE(dynamic_cast<CSelectCursor*>(view->GetMusicCursor()), nullptr) << "the tool is back";
    // The picture's two halves show in the frame.
    const CRect r = ClientRect(view, Find(doc, 25).front());
    EXPECT_GT(r.Width(), 20);
    EXPECT_NEAR(r.left, drop.x, 3) << "its top-left corner where it was dropped";
    EXPECT_NEAR(r.top, drop.y, 3);
    Save(view, c.shot);
    const QImage shot = Grab(view);
    int red = 0, blue = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor p = shot.pixelColor(x, y);
        red += p.red() > 200 && p.green() < 60 && p.blue() < 60;
        blue += p.blue() > 200 && p.red() < 60 && p.green() < 60;
      }
    EXPECT_GT(red, 400) << "the red half is drawn";
    EXPECT_GT(blue, 400) << "the blue half is drawn";
    doc->GetBaseEvent()->GetCommandMgr().Undo(1);
    Pump();
    EXPECT_TRUE(Find(doc, 25).empty()) << "undo takes the frame back";
    EXPECT_EQ(Tree(doc), tree);
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// A damaged PNG and one whose header announces 60,000 x 60,000 pixels, as a
// file and as data, and a picture's name on what is not a regular file (a
// folder, a pipe, nothing) are taken at entry by their names or formats and
// refused at the drop with message 13314: the score, its steps and its
// modified state stay. A name that is not a picture's is refused at entry.
TEST_F(ScoreDrag, APictureThatCannotBeReadIsRefusedWithAMessage) {
  MCOpusDoc* doc = Open("straight");
  ASSERT_NE(doc, nullptr);
  CGrafton* view = Show(doc, CRect(0, 0, 980, 700));
  ASSERT_NE(view, nullptr);
  IDropTarget* target = view->GetDropTarget();
  ASSERT_NE(target, nullptr);
  const CLIPFORMAT fileName = (CLIPFORMAT)RegisterClipboardFormat("FileName");
  const CLIPFORMAT pngFormat = COleClientItem::GetPictureFormat(PfPicture::kPng);
  std::vector<BYTE> damaged = HalvesPng(40, 20);
  damaged.resize(damaged.size() / 2);
  const std::vector<BYTE> huge = PngOf60000Square();
  const std::string folder = g_dir + "/folder.png", pipe = g_dir + "/pipe.png";
  ::mkdir(folder.c_str(), 0700);
  ::unlink(pipe.c_str());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string text = WritePicture("notes.txt", HalvesPng(8, 8));
  struct Case {
    const char* what;
    std::vector<std::pair<CLIPFORMAT, std::vector<BYTE>>> formats;
    bool entered;
  } cases[] = {
      {"a damaged PNG file", {{fileName, Named(WritePicture("damaged.png", damaged))}}, true},
      {"a 60000 x 60000 PNG file", {{fileName, Named(WritePicture("huge.png", huge))}}, true},
      {"damaged PNG data", {{pngFormat, damaged}}, true},
      {"60000 x 60000 PNG data", {{pngFormat, huge}}, true},
      {"PNG data that is an SVG", {{pngFormat, std::vector<BYTE>{'<', 's', 'v', 'g', '/', '>'}}}, true},
      {"a folder named as a picture", {{fileName, Named(folder)}}, true},
      {"a pipe named as a picture", {{fileName, Named(pipe)}}, true},
      {"a missing picture", {{fileName, Named(g_dir + "/missing.png")}}, true},
      {"a PNG under another name", {{fileName, Named(text)}}, false},
      {"a relative name", {{fileName, Named("dropped.png")}}, false},
      {"a name without its end", {{fileName, std::vector<BYTE>(4097, 'a')}}, false},
  };
  std::vector<ECBase*> notes = Find(doc, 37);
  POINT screen = ClientRect(view, notes[1]).CenterPoint();
  ::ClientToScreen(view->m_hWnd, &screen);
  const POINTL at{screen.x, screen.y};
  const std::string tree = Tree(doc);
  const int steps = Steps(doc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_boxes.clear();
    COleDataSource* offered = Offer(c.formats);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->DragEnter(offered, MK_LBUTTON, at, &effect);
    EXPECT_EQ(effect, c.entered ? (DWORD)DROPEFFECT_COPY : (DWORD)DROPEFFECT_NONE);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->Drop(offered, 0, at, &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);
    offered->Release();
    Pump();
    EXPECT_EQ(g_boxes, c.entered ? std::vector<std::string>{kCannotCreate} : std::vector<std::string>{});
    EXPECT_EQ(Tree(doc), tree);
    EXPECT_EQ(Steps(doc), steps);
    EXPECT_NE(dynamic_cast<CSelectCursor*>(view->GetMusicCursor()), nullptr) << "the tool is back";
  }
  EXPECT_TRUE(Find(doc, 25).empty());
  EXPECT_FALSE(doc->IsModified());
  ::unlink(pipe.c_str());
  ::rmdir(folder.c_str());
}

// ---------------------------------------------------------------------------
// Hostile drops.

// Whatever a sender offers that is not whole music data (text naming a
// file, file names, random, truncated or cut bytes, side information of the
// wrong size, the transfer fuzzer's seeds) is refused at entry and at the
// drop: the score, its steps, its tool and its picture stay as they were,
// and nothing is opened or shown. The same tuplet with its side information
// as three little-endian ints is taken, with its counts.
TEST_F(ScoreDrag, HostileDropsChangeNothing) {
  MCOpusDoc* doc = Open("straight");
  ASSERT_NE(doc, nullptr);
  CGrafton* view = Show(doc, CRect(0, 0, 980, 700));
  ASSERT_NE(view, nullptr);
  IDropTarget* target = view->GetDropTarget();
  ASSERT_NE(target, nullptr);
  std::vector<ECBase*> notes = Find(doc, 37);
  POINT screen = ClientRect(view, notes[2]).CenterPoint();
  ::ClientToScreen(view->m_hWnd, &screen);
  const POINTL at{screen.x, screen.y};
  const CLIPFORMAT info = MCClipFormat(MC_MUSIC_INFO_FORMAT), data = MCClipFormat(MC_MUSIC_DATA_FORMAT);

  auto tupletTransfer = [&](const std::vector<BYTE>& side, int withSide) {
    const Transfer t = TupletTransfer(doc, side, withSide);
    return std::make_pair(t.info, t.data);
  };
  const auto good = tupletTransfer(Int32s({3, 2, 3}), 1);
  ASSERT_FALSE(good.second.empty());
  std::vector<BYTE> random(good.second.size());
  unsigned seed = 92;
  for (BYTE& b : random) b = (BYTE)((seed = seed * 1103515245u + 12345u) >> 16);
  std::vector<BYTE> cut(good.second.begin(), good.second.begin() + good.second.size() / 2);
  std::vector<BYTE> flipped = good.second;
  for (size_t i = 8; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;

  std::vector<BYTE> eleven = Int32s({3, 2, 3});
  eleven.pop_back();
  struct Case {
    std::string what;
    std::vector<std::pair<CLIPFORMAT, std::vector<BYTE>>> formats;
  };
  std::vector<Case> cases = {
      {"text naming a program", {{(CLIPFORMAT)CF_TEXT, {'/', 'b', 'i', 'n', '/', 's', 'h', 0}}}},
      {"a file name", {{(CLIPFORMAT)RegisterClipboardFormat("FileName"), {'/', 't', 'm', 'p', '/', 'x', 0}}}},
      {"tuplet side information of the old three bytes",
       {{info, tupletTransfer({3, 2, 3}, 1).first}, {data, good.second}}},
      {"tuplet side information of eleven bytes", {{info, tupletTransfer(eleven, 1).first}, {data, good.second}}},
      {"a tuplet without side information", {{info, tupletTransfer({}, 0).first}, {data, good.second}}},
      {"the description alone", {{info, good.first}}},
      {"the elements without a description", {{data, good.second}}},
      {"random elements", {{info, good.first}, {data, random}}},
      {"elements cut in half", {{info, good.first}, {data, cut}}},
      {"elements with flipped bytes", {{info, good.first}, {data, flipped}}},
      {"an empty description", {{info, {}}, {data, good.second}}},
      {"a description cut short",
       {{info, std::vector<BYTE>(good.first.begin(), good.first.end() - 3)}, {data, good.second}}},
  };
  for (const char* seedName : {"beam-envelope-removal", "data-in-two-elements", "loose-element", "null-element"}) {
    std::vector<BYTE> bytes = FileBytes(std::string(SUITE_SOURCE_DIR) + "/fuzz/seeds/fuzz_transfer/" + seedName);
    ASSERT_FALSE(bytes.empty()) << seedName;
    // The first byte picks the format (even: elements, odd: description).
    const CLIPFORMAT format = (bytes[0] & 1) ? info : data;
    bytes.erase(bytes.begin());
    cases.push_back({std::string("fuzz seed ") + seedName,
                     {{format, bytes}, {format == info ? data : info, format == info ? good.second : good.first}}});
  }

  const std::string tree = Tree(doc);
  const int steps = Steps(doc);
  const QImage picture = Grab(view);
  CMusicCursor* tool = view->GetMusicCursor();
  for (const Case& c : cases) {
    COleDataSource* offered = Offer(c.formats);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(offered, MK_LBUTTON, at, &effect), S_OK);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE) << c.what;
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->DragOver(MK_LBUTTON, at, &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE) << c.what;
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target->Drop(offered, 0, at, &effect);
    EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE) << c.what;
    EXPECT_EQ(view->GetMusicCursor(), tool) << "the tool stays: " << c.what;
    offered->Release();
    Pump();
    EXPECT_EQ(Tree(doc), tree) << c.what;
    EXPECT_EQ(Steps(doc), steps) << c.what;
  }
  EXPECT_TRUE(g_boxes.empty()) << "nothing shown";
  EXPECT_FALSE(doc->IsModified());
  const QImage after = Grab(view);
  after.save(QString::fromStdString(uitest::Artifact("score_drag_hostile_after.png")));
  EXPECT_EQ(after, picture) << "the same picture";

  // The tuplet with its three ints: the tuplet tool takes its counts and
  // the drop puts it in.
  COleDataSource* offered = Offer({{info, good.first}, {data, good.second}});
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  target->DragEnter(offered, MK_LBUTTON | MK_CONTROL, at, &effect);
  auto* tuplets = dynamic_cast<CTupletCursor*>(view->GetMusicCursor());
  ASSERT_NE(tuplets, nullptr);
  EXPECT_EQ(tuplets->GetIrregular(), 3);
  EXPECT_EQ(tuplets->GetNormal(), 2);
  EXPECT_EQ(tuplets->GetUnit(), 3);
  EXPECT_EQ(effect, (DWORD)DROPEFFECT_COPY);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  target->Drop(offered, MK_CONTROL, at, &effect);
  EXPECT_EQ(effect, (DWORD)DROPEFFECT_COPY);
  offered->Release();
  Pump();
  EXPECT_EQ(Steps(doc), steps + 1);
  EXPECT_EQ((int)Find(doc, 66).size(), 1);
  EXPECT_EQ((int)Find(doc, 37).size(), (int)notes.size() + 3);
  EXPECT_NE(dynamic_cast<CSelectCursor*>(view->GetMusicCursor()), nullptr) << "the tool is back";
}

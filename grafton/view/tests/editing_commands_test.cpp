// The score view's editing commands on a selection, called as the context
// menus and Ctrl+arrows call them: the placement of accidentals, accents
// and texts, cue size, nudging (pitch, offsets, measure widths, staff
// space, the note heard at the test output) and the guidelines; each is one
// undo step, elements without notation data are passed over.
#include <QTimer>
#include <functional>
#include <vector>

#include "grafton/CCsvCommands.h"
#include "grafton/CCsvEditLayout.h"
#include "grafton/DCsvAccent.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvText.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/Preferences.h"
#include "sequencer/CSequence.h"
#include "tool_support.h"

namespace editcmdtest {

using namespace tooltest;

// The engine's state bits as a transport would leave them.
// (Reached through member pointers named in a derived class: the sequence
// itself is no StateOf.)
struct StateOf : CSequence {
  static void Set(CSequence* sequence, unsigned state) {
    auto clear = &StateOf::_ClearState;
    auto add = &StateOf::_AddState;
    (sequence->*clear)(~0u);
    (sequence->*add)(state);
  }
};

class EditingCommands : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 4);
    // Steps are counted: more than the default ten are kept.
    levels = MCCommandMgr::GetUndoLevels();
    MCCommandMgr::SetUndoLevels(100);
  }
  void TearDown() override {
    MCCommandMgr::SetUndoLevels(levels);
    ToolTest::TearDown();
  }
  // A note as a loaded score has it: its MIDI key in the engine data.
  ECNote* Note(int measure, int pitch) {
    ECNote* note = AddNote(M(1, measure), M(1, measure), 0, 256, pitch);
    auto* engine = dynamic_cast<DCsqNote*>(note->GetData(0, 1));
    if (engine) {
      engine->GetNoteOnData().SetDataByte2(90);
      engine->ChangeMidiPitch(pitch);
    }
    return note;
  }
  void Select(std::vector<ECBase*> elements) {
    doc->GetSelection().RemoveAll();
    for (ECBase* e : elements) doc->GetSelection().AddTail(e);
  }
  int Key(ECNote* note) {
    auto* engine = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
    return engine ? engine->GetNoteOnData().GetDataByte1() : -1;
  }
  int levels = 10;
  int Steps() { return perf->GetCommandMgr().GetUndoCount(); }
  template <class T>
  T* D(ECBase* e) {
    return dynamic_cast<T*>(e->GetData(2, 0));
  }
};

// Accidental above writes 1, before 0; parentheses flip from each one's own
// state, back after two steps; accent above writes 0, below 1; centred text
// 2, right 1; cue and normal size. Each command one step; an accidental
// without notation data is passed over.
TEST_F(EditingCommands, PlacementAndStyleOfSymbolsEachInOneStep) {
  Show();
  ECNote* note = AddNote(M(1, 1), M(1, 1), 0, 256, 72);
  auto* accidental = new ECAccidental(2);
  note->AddChild(accidental, 1);
  ASSERT_NE(accidental->GetData(2, 1), nullptr);
  auto* bare = new ECAccidental(1);
  ECNote* other = AddNote(M(1, 1), M(1, 1), 256, 256, 74);
  other->AddChild(bare, 1);
  ASSERT_EQ(bare->GetData(2, 0), nullptr);
  auto* accent = new ECAccent(3);
  note->AddChild(accent, 1);
  ASSERT_NE(accent->GetData(2, 1), nullptr);
  auto* text = new ECText(3, "Allegro");
  text->SetTime(M(1, 2)->GetTime());
  M(1, 2)->AddChild(text, 1);
  ASSERT_NE(text->GetData(2, 1), nullptr);

  Select({accidental, bare});
  int steps = Steps();
  view->OnAccidentalPosition(CGrafton::ID_ACCIDENTAL_BEFORE);
  EXPECT_EQ(0, D<DCsvAccidental>(accidental)->GetLocation());
  view->OnAccidentalPosition(CGrafton::ID_ACCIDENTAL_ABOVE);
  EXPECT_EQ(1, D<DCsvAccidental>(accidental)->GetLocation()) << "above";
  EXPECT_EQ(steps + 2, Steps());
  EXPECT_EQ("Edit Accidental", UndoLabel());
  EXPECT_EQ(nullptr, bare->GetData(2, 0)) << "passed over, not given data";

  const int parens = D<DCsvAccidental>(accidental)->GetParen();
  view->OnAccidentalParentheses();
  EXPECT_NE(parens, D<DCsvAccidental>(accidental)->GetParen());
  view->OnAccidentalParentheses();
  EXPECT_EQ(parens, D<DCsvAccidental>(accidental)->GetParen());
  EXPECT_EQ(steps + 4, Steps());

  Select({accent});
  struct Case {
    UINT id;
    int location;
  } accents[] = {{CGrafton::ID_ACCENT_BELOW, 1}, {CGrafton::ID_ACCENT_ABOVE, 0}};
  for (const Case& c : accents) {
    view->OnAccentPosition(c.id);
    EXPECT_EQ(c.location, D<DCsvAccent>(accent)->GetLocation()) << c.id;
    EXPECT_EQ("Edit Accent", UndoLabel());
  }

  Select({text});
  Case alignments[] = {{CGrafton::ID_TEXT_CENTER, 2}, {CGrafton::ID_TEXT_RIGHT, 1}, {CGrafton::ID_TEXT_LEFT, 0}};
  for (const Case& c : alignments) {
    view->OnTextAlignment(c.id);
    EXPECT_EQ(c.location, D<DCsvText>(text)->GetTextAlignment()) << c.id;
    EXPECT_EQ("Edit Text", UndoLabel());
  }

  Select({note, bare});
  steps = Steps();
  view->OnMakeCueSize();
  EXPECT_TRUE(D<DCsvBase>(note)->IsCue());
  EXPECT_EQ("Make Cue Size", UndoLabel());
  view->OnMakeNormalSize();
  EXPECT_FALSE(D<DCsvBase>(note)->IsCue());
  EXPECT_EQ(steps + 2, Steps());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(D<DCsvBase>(note)->IsCue()) << "undone";

  // Nothing with data selected: no step.
  Select({bare});
  steps = Steps();
  view->OnAccidentalParentheses();
  view->OnMakeCueSize();
  EXPECT_EQ(steps, Steps());
}

// Ctrl+Up raises a note a semitone and sounds it 250 ms, also with Shift;
// 0 and 127 stay; each press is one step "Nudge Note"; a key moved to 127
// on a staff transposed up an octave sounds 127, never a wrapped byte.
TEST_F(EditingCommands, NudgingANoteChangesItsPitchAndSoundsIt) {
  Show();
  OpenRecordingOutput();
  ECNote* note = Note(1, 72);
  Select({note});
  int steps = Steps();
  ASSERT_EQ(1, view->Nudge(VK_UP, 0));
  EXPECT_EQ(73, Key(note));
  EXPECT_EQ(steps + 1, Steps());
  EXPECT_EQ(0u, UndoLabel().find("Nudge ")) << UndoLabel();
  ASSERT_TRUE(PfMediaWaitRecorded(2, 3000));
  std::vector<Sounded> s = SoundedNotes();
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ(73, s[0].note);
  EXPECT_EQ(2, s[0].channel) << "voice 0's channel";
  EXPECT_GE(s[0].offAfterMs, 200.0);
  EXPECT_LE(s[0].offAfterMs, 2000.0);  // slack for a loaded machine

  PfMediaClearRecorded();
  ASSERT_EQ(1, view->Nudge(VK_UP, 1));
  EXPECT_EQ(74, Key(note)) << "one semitone with Shift too";
  ASSERT_EQ(1, view->Nudge(VK_DOWN, 0));
  EXPECT_EQ(73, Key(note));
  EXPECT_EQ(steps + 3, Steps());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(74, Key(note));

  // The ends of the range stay where they are.
  ECNote* top = Note(2, 127);
  ECNote* bottom = Note(3, 0);
  Select({top});
  view->Nudge(VK_UP, 0);
  EXPECT_EQ(127, Key(top));
  Select({bottom});
  view->Nudge(VK_DOWN, 0);
  EXPECT_EQ(0, Key(bottom));

  // An octave up on the staff: key 127 sounds as 127.
  auto* track = dynamic_cast<DCsqStaff*>(Staff(1)->GetData(0, 0));
  ASSERT_NE(track, nullptr);
  ECEnvelope* envelope = track->GetTranspositionEnv(1);
  ASSERT_NE(envelope, nullptr);
  auto* point = new ECTranspose;
  MCTime zero(0.0f);
  point->SetTime(&zero);
  point->SetValue(12.0f);
  envelope->AddChild(point, 1);
  PfMediaClearRecorded();
  Select({top});
  view->Nudge(VK_UP, 0);
  ASSERT_TRUE(PfMediaWaitRecorded(2, 3000));
  s = SoundedNotes();
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ(127, s[0].note);
  for (const PfRecordedMidi& m : PfMediaRecorded())
    for (size_t i = 1; i < m.bytes.size(); ++i) EXPECT_LT(m.bytes[i], 0x80) << "a data byte";
}

// While the sequence plays or records the pitch changes silently; one test
// of the states serves the note tool's preview and nudging alike.
TEST_F(EditingCommands, NothingSoundsWhilePlayingOrRecording) {
  struct Case {
    unsigned state;
    int busy;
  } cases[] = {{CSequence::kPlaying, 1},   {CSequence::kFastForward, 1}, {0x80, 1},
               {CSequence::kRecording, 1}, {CSequence::kStopped, 0},     {CSequence::kPaused, 0}};
  for (const Case& c : cases) {
    StateOf::Set(doc->GetSequence(), c.state);
    EXPECT_EQ(c.busy, CGrafton::IsSequenceBusy(doc->GetSequence())) << std::hex << c.state;
  }
  Show();
  OpenRecordingOutput();
  ECNote* note = Note(1, 60);
  Select({note});
  StateOf::Set(doc->GetSequence(), CSequence::kPlaying);
  ASSERT_EQ(1, view->Nudge(VK_UP, 0));
  EXPECT_EQ(61, Key(note));
  EXPECT_FALSE(PfMediaWaitRecorded(1, 400));
  StateOf::Set(doc->GetSequence(), CSequence::kStopped);
}

// Ctrl+Shift+Right moves an accent three half-noteheads right; Ctrl+Right
// on a barline widens its measure in the selected layout and marks the
// width as the user's; Ctrl+Left never narrows it below one notehead.
TEST_F(EditingCommands, NudgingOffsetsAndMeasureWidths) {
  Show();
  const int notehead = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  ECNote* note = AddNote(M(1, 1), M(1, 1), 0, 256, 72);
  auto* accent = new ECAccent(3);
  note->AddChild(accent, 1);
  ASSERT_NE(accent->GetData(2, 1), nullptr);
  Select({accent});
  const CPoint before = D<DCsvBase>(accent)->GetOffset(0, 0, 0);
  ASSERT_EQ(1, view->Nudge(VK_RIGHT, 1));
  EXPECT_EQ(before + CPoint((int)std::lround(notehead * 1.5), 0), D<DCsvBase>(accent)->GetOffset(0, 0, 0));
  // Other keys do nothing.
  EXPECT_EQ(0, view->Nudge(VK_HOME, 0));

  ECBase* column = M(0, 2);
  auto* width = D<DCsvConductorMeasure>(column);
  ASSERT_NE(width, nullptr);
  ECBase* barline = column->GetDescendant(5, -1);
  if (!barline) {
    barline = new ECBarline;
    barline->SetTime(column->GetTime());
    column->AddChild(barline, 1);
  }
  ASSERT_NE(barline->GetData(2, 1), nullptr);
  Select({barline});
  const int start = width->GetWidthForLayout(0);
  ASSERT_EQ(1, view->Nudge(VK_RIGHT, 0));
  EXPECT_EQ(start + (int)std::lround(notehead / 2.0), width->GetWidthForLayout(0));
  EXPECT_TRUE(width->IsWidthOverride(0));
  EXPECT_FALSE(width->IsWidthOverride(1)) << "the selected layout only";
  // Narrowed far past nothing: never below one notehead, at each press.
  for (int i = 0; i < start / std::max(1, notehead) + 4; ++i) {
    view->Nudge(VK_LEFT, 1);
    ASSERT_GE(width->GetWidthForLayout(0), notehead) << "after " << i + 1 << " presses";
  }
  EXPECT_EQ(notehead, width->GetWidthForLayout(0));
}

// Ctrl+Up on a measure moves one ledger space from above its staff to below;
// with none above nothing changes.
TEST_F(EditingCommands, NudgingAMeasureMovesItsStaffSpace) {
  Show();
  MCLayout* layout = view->GetSelectedLayout();
  ASSERT_NE(layout, nullptr);
  MCTime at = *M(1, 1)->GetTime();
  int pageIndex = -1, systemIndex = -1;
  MCPage* page = layout->GetPage(at, &pageIndex);
  ASSERT_NE(page, nullptr);
  MCSystem* system = page->GetSystem(at, &systemIndex);
  ASSERT_NE(system, nullptr);
  system->SetLedgersAboveStaff(0, 0);
  system->SetLedgersBelowStaff(0, 3);
  Select({M(1, 1)});
  view->Nudge(VK_UP, 0);
  EXPECT_EQ(0, system->GetLedgersAboveStaff(0));
  EXPECT_EQ(3, system->GetLedgersBelowStaff(0));
  view->Nudge(VK_DOWN, 0);
  EXPECT_EQ(1, system->GetLedgersAboveStaff(0));
  EXPECT_EQ(2, system->GetLedgersBelowStaff(0));
  view->Nudge(VK_UP, 0);
  EXPECT_EQ(0, system->GetLedgersAboveStaff(0));
  EXPECT_EQ(3, system->GetLedgersBelowStaff(0));
}

// The guidelines flip the x-ray mode; their menu item is checked with it in
// the page view, disabled and unchecked in the track view. Choosing a layout
// keeps the undo history.
TEST_F(EditingCommands, GuidelinesAndChoosingALayoutKeepTheHistory) {
  Show();
  MCLayoutMgr* mgr = view->GetLayoutMgr();
  ASSERT_NE(mgr, nullptr);
  const int xray = mgr->IsXRayMode();
  view->OnXRayMode();
  EXPECT_NE(xray, mgr->IsXRayMode());
  struct Probe : CCmdUI {
    int enabled = -1, checked = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
  } probe;
  view->OnUpdateXRayMode(&probe);
  EXPECT_EQ(1, probe.enabled);
  EXPECT_EQ(mgr->IsXRayMode(), probe.checked);
  view->OnXRayMode();
  EXPECT_EQ(xray, mgr->IsXRayMode());

  ECNote* note = AddNote(M(1, 1), M(1, 1), 0, 256, 72);
  Select({note});
  view->OnMakeCueSize();
  const int steps = Steps();
  ASSERT_GT(steps, 0);
  view->SelectLayout(0);
  EXPECT_EQ(steps, Steps());
}

// Runs the action on each top-level window of that title that comes up.
class Acting {
 public:
  Acting(const char* title, std::function<void(HWND)> act) : m_title(title), m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      HWND box = ::FindWindow(nullptr, m_title.c_str());
      if (!box || !::IsWindowVisible(box) || box == m_last) return;
      m_last = box;
      ++count;
      m_act(box);
    });
    m_timer.start(5);
  }
  int count = 0;

 private:
  std::string m_title;
  QTimer m_timer;
  HWND m_last = nullptr;
  std::function<void(HWND)> m_act;
};

struct LayoutChange {
  int mode, layout;
};
std::vector<LayoutChange> g_changes;
int RecordLayoutChanges(ECBase*, int phase, void* data, void*) {
  auto* list = static_cast<MCCommandList*>(data);
  if (phase != 1 || !list) return 1;
  for (POSITION pos = list->GetHeadPosition(); pos;)
    if (auto* edit = dynamic_cast<CCsvEditLayout*>(list->GetNextCommand(pos)))
      for (POSITION i = edit->GetEditList().GetHeadPosition(); i;) {
        auto* item = static_cast<CCsvEditLayoutItem*>(edit->GetEditList().GetNext(i));
        if (item->GetLayoutMgr() == nullptr) g_changes.push_back({item->GetNewLayoutMode(), item->GetNewLayout()});
      }
  return 1;
}

// Choosing a layout hands the view mode and the index to the layout change
// (mode 0 in the track view) and keeps the undo history. Removing asks,
// never removes the first layout, shows layout 0 afterwards and makes no
// undo step; the ticked "Don't warn me" is kept under the warnings section
// and later removals go on without the question.
TEST_F(EditingCommands, ChoosingAndRemovingLayouts) {
  Show();
  // Bound as the frame binds it: the controller carries out layout changes.
  view->SetBaseEvent(perf);
  perf->AddCommandHandler(&RecordLayoutChanges, nullptr);
  MCLayoutMgr* mgr = view->GetLayoutMgr();
  ASSERT_NE(mgr, nullptr);
  CArray<int, int&> visible;
  visible.SetSize(1);
  visible[0] = 1;
  ASSERT_EQ(1, mgr->AddLayout("Second", visible, -1, -1, -1, 0));
  ASSERT_EQ(2, mgr->AddLayout("Third", visible, -1, -1, -1, 0));

  ECNote* note = Note(1, 60);
  Select({note});
  view->OnMakeCueSize();
  const int steps = Steps();
  g_changes.clear();
  view->SetViewMode(0);
  view->SelectLayout(2);
  ASSERT_FALSE(g_changes.empty());
  EXPECT_EQ(0, g_changes.back().mode);
  EXPECT_EQ(2, g_changes.back().layout);
  view->SetViewMode(1);
  view->SelectLayout(2);
  EXPECT_EQ(1, g_changes.back().mode);
  EXPECT_EQ(2, mgr->GetSelectedLayoutIndex());
  EXPECT_EQ(steps, Steps()) << "the history is kept";

  // Declined: nothing changes.
  {
    Acting declined("Remove Layout", [](HWND box) { ::SendMessage(box, WM_COMMAND, IDCANCEL, 0); });
    view->OnRemoveLayout();
    EXPECT_EQ(1, declined.count);
  }
  EXPECT_EQ(3, mgr->GetNumberOfLayouts());
  // Answered with "Don't warn me" ticked.
  {
    Acting ticked("Remove Layout", [](HWND box) {
      ::SendMessage(::GetDlgItem(box, IDC_MC_WARN_DONTWARN), BM_CLICK, 0, 0);
      ::SendMessage(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    });
    view->OnRemoveLayout();
    EXPECT_EQ(1, ticked.count);
  }
  EXPECT_EQ(2, mgr->GetNumberOfLayouts());
  EXPECT_EQ(0, mgr->GetSelectedLayoutIndex()) << "layout 0 shown";
  EXPECT_EQ(1, view->GetViewMode());
  EXPECT_EQ(1, LoadIntPreference("Settings\\Interface\\Warnings\\13388", "DontWarn", 0));
  EXPECT_EQ(steps, Steps()) << "no step, the history kept";
  // The first layout stays, and no question is asked any more.
  {
    Acting asked("Remove Layout", [](HWND box) { ::SendMessage(box, WM_COMMAND, IDCANCEL, 0); });
    view->OnRemoveLayout();
    EXPECT_EQ(2, mgr->GetNumberOfLayouts());
    view->SelectLayout(1);
    ASSERT_EQ(1, mgr->GetSelectedLayoutIndex());
    view->OnRemoveLayout();
    EXPECT_EQ(1, mgr->GetNumberOfLayouts());
    Pump();
    EXPECT_EQ(0, asked.count);
  }
  const std::string kept = (const char*)mgr->GetLayout(0)->GetName();
  EXPECT_NE("Second", kept);
  EXPECT_NE("Third", kept);
  perf->RemoveCommandHandlers();
}

std::vector<int> g_beamTracks;
int RecordBeams(ECBase*, int phase, void* data, void*) {
  auto* list = static_cast<MCCommandList*>(data);
  if (phase != 1 || !list) return 1;
  for (POSITION pos = list->GetHeadPosition(); pos;)
    if (auto* join = dynamic_cast<CCsvJoinBeam*>(list->GetNextCommand(pos)))
      if (!join->GetEvents().IsEmpty())
        g_beamTracks.push_back(static_cast<ECBase*>(join->GetEvents().GetHead())->GetTrack());
  return 1;
}

// Bold twice stays bold and Italic keeps it; Frame boxes the text; lyrics
// take the style too. Stems up and down, the enharmonic spelling. Beam
// Notes over two staves selected lower staff first: one command per staff,
// in staff order, one step. A verse number "3." beside a verse-3 lyric at
// its time, voice and verse. Select Staff (Track) over measures selects
// their staves. A glissando through the glissando tool.
TEST_F(EditingCommands, NoteTextLyricAndMeasureCommands) {
  Show();
  auto* text = new ECText(3, "dolce");
  text->SetTime(M(1, 2)->GetTime());
  M(1, 2)->AddChild(text, 1);
  ASSERT_NE(text->GetData(2, 1), nullptr);
  Select({text});
  view->OnTextStyle(CGrafton::ID_TEXT_BOLD);
  view->OnTextStyle(CGrafton::ID_TEXT_BOLD);
  EXPECT_EQ(1, text->IsBold());
  view->OnTextStyle(CGrafton::ID_TEXT_BOLD + 1);
  EXPECT_EQ(1, text->IsBold()) << "set, never cleared";
  EXPECT_EQ(1, text->IsItalic());
  EXPECT_EQ(0, D<DCsvText>(text)->GetBoxText());
  view->OnTextStyle(CGrafton::ID_TEXT_FRAME);
  EXPECT_EQ(1, D<DCsvText>(text)->GetBoxText());
  EXPECT_EQ("Edit Text", UndoLabel());

  ECNote* note = Note(1, 61);
  auto* lyric = new ECLyric(CString("la"));
  lyric->SetTime(note->GetTime());
  lyric->SetVoiceTrack(2, 1);
  lyric->SetVerse(3);
  M(1, 1)->AddChild(lyric, 1);
  auto* lyricData = dynamic_cast<DCsvLyric*>(lyric->GetData(2, 1));
  ASSERT_NE(lyricData, nullptr);
  Select({lyric});
  view->OnLyricStyle(CGrafton::ID_LYRIC_UNDERLINE);
  EXPECT_EQ(1, lyric->IsUnderline());
  EXPECT_EQ("Edit Lyric", UndoLabel());
  view->OnLyricAddVerse();
  EXPECT_EQ("Add Verse Number", UndoLabel());
  ECLyric* number = nullptr;
  CTypedPtrList<MCEventList, ECBase*>* children = M(1, 1)->GetChildren();
  for (POSITION pos = children->GetHeadPosition(); pos;)
    if (auto* l = dynamic_cast<ECLyric*>(children->GetNext(pos)); l && l != lyric) number = l;
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(CString("3."), number->GetText());
  EXPECT_EQ(3, number->GetAuxType());
  EXPECT_EQ(3, number->GetVerse());
  EXPECT_EQ(2, number->GetVoice());
  EXPECT_EQ(1, number->GetTrack());
  EXPECT_EQ(lyric->GetTime()->GetSeconds(), number->GetTime()->GetSeconds());

  Select({note});
  view->OnNoteStem(CGrafton::ID_STEMS_DOWN);
  EXPECT_EQ(1, D<DCsvNotate>(note)->GetStemDirection());
  view->OnNoteStem(CGrafton::ID_STEMS_UP);
  EXPECT_EQ(0, D<DCsvNotate>(note)->GetStemDirection());
  EXPECT_EQ("Change Stem Direction", UndoLabel());
  MCPitch before = D<DCsvNotate>(note)->GetSpelling();
  view->OnNoteEnharmonic();
  EXPECT_FALSE(before == D<DCsvNotate>(note)->GetSpelling());
  EXPECT_EQ("Change Enharmonic", UndoLabel());

  // Eighths in measure 3 of both staves, the lower staff's selected first.
  std::vector<ECBase*> eighths;
  for (int staff : {2, 1})
    for (int i = 0; i < 4; ++i) eighths.push_back(AddNote(M(staff, 3), M(staff, 3), i * 128, 128, 67 + i));
  Select(eighths);
  g_beamTracks.clear();
  perf->AddCommandHandler(&RecordBeams, nullptr);
  const int steps = Steps();
  view->OnNoteGroupCommand(CGrafton::ID_BEAM_NOTES);
  perf->RemoveCommandHandlers();
  EXPECT_EQ(steps + 1, Steps());
  EXPECT_EQ("Add Beam", UndoLabel());
  EXPECT_EQ((std::vector<int>{1, 2}), g_beamTracks);
  ECBase* upper = eighths[4]->GetAncestor(7, -1);
  ECBase* lower = eighths[0]->GetAncestor(7, -1);
  EXPECT_NE(upper, nullptr);
  EXPECT_NE(lower, nullptr);
  EXPECT_NE(upper, lower);

  // A glissando between two successive notes of measure 4, in its own step.
  ECNote* from = AddNote(M(1, 4), M(1, 4), 0, 256, 60);
  ECNote* to = AddNote(M(1, 4), M(1, 4), 256, 256, 67);
  Select({from, to});
  view->OnNoteGlissando();
  EXPECT_EQ("Add Glissando", UndoLabel());
  EXPECT_NE(nullptr, Staff(1)->GetDescendant(26, 1)) << "on the staff";

  Select({M(1, 2), M(2, 4)});
  view->OnMeasureSelect(CGrafton::ID_SELECT_STAFF);
  CTypedPtrList<MCEventList, ECBase*>& now = doc->GetSelection();
  ASSERT_EQ(2, now.GetCount());
  EXPECT_EQ(Staff(1), now.GetHead());
  EXPECT_EQ(Staff(2), now.GetTail());
  // Nothing with a staff: the selection stays.
  Select({conductor});
  view->OnMeasureSelect(CGrafton::ID_SELECT_STAFF);
  EXPECT_EQ(conductor, doc->GetSelection().GetHead());
}

// Extending a selected measure to its system's end, its page's end and the
// score's end: each reaches further, keeps to the measure's staff, starts
// with its system and leaves out nothing in between.
TEST_F(EditingCommands, ExtendingAMeasureSelection) {
  Show();
  std::vector<size_t> sizes;
  for (UINT id : {CGrafton::ID_EXTEND_SYSTEM, CGrafton::ID_EXTEND_PAGE, CGrafton::ID_EXTEND_END}) {
    SCOPED_TRACE(id);
    Select({M(1, 2)});
    view->OnMeasureSelect(id);
    std::vector<ECBase*> got;
    for (POSITION pos = doc->GetSelection().GetHeadPosition(); pos;) got.push_back(doc->GetSelection().GetNext(pos));
    ASSERT_FALSE(got.empty());
    bool found = false;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(1, got[i]->GetTrack());
      found = found || got[i] == M(1, 2);
      if (i) {
        EXPECT_EQ(got[i - 1]->GetTime()->GetSeconds() + 4.0f, got[i]->GetTime()->GetSeconds()) << "in a row";
      }
    }
    EXPECT_TRUE(found);
    EXPECT_TRUE(sizes.empty() || got.size() >= sizes.back());
    sizes.push_back(got.size());
  }
  EXPECT_EQ(4u, sizes.back()) << "to the end: every measure of the staff";
  // Nothing but a note selected: the selection stays.
  ECNote* note = Note(1, 60);
  Select({note});
  view->OnMeasureSelect(CGrafton::ID_EXTEND_END);
  EXPECT_EQ(note, doc->GetSelection().GetHead());
}

}  // namespace editcmdtest

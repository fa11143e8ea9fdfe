// The note performance page, the note actions and the audition window.
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>

#include "inspector/InspectorVoices.h"
#include "inspector_support.h"
#include "interface/document/SCInterface.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "structure_support.h"

namespace inspectortest {
namespace {

const int kNoteRecorder = 1;

// Answers the question dialog with that title when it shows.
class Answering {
 public:
  Answering(const char* title, int button) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, title, button] {
      HWND dialog = ::FindWindow(nullptr, title);
      // A box is answered once: the timer may fire again before the posted
      // click has closed it.
      if (!dialog || !::IsWindowVisible(dialog) || dialog == m_answered) return;
      m_answered = dialog;
      ++asked;
      ::PostMessage(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)::GetDlgItem(dialog, button));
    });
    m_timer.start(5);
  }
  int asked = 0;

 private:
  QTimer m_timer;
  HWND m_answered = nullptr;
};

// Notated times from a table, as the notation view answers 5200.
struct NotatedTimes {
  std::map<ECBase*, std::pair<float, float>> table;
  static int Answer(ECBase*, int, void* data, void* user) {
    auto* state = static_cast<SCBase*>(data);
    auto* info = dynamic_cast<SCNotationInfo*>(state);
    if (!info || state->GetCode() != 5200) return 0;
    auto* self = static_cast<NotatedTimes*>(user);
    for (POSITION pos = info->GetEvents().GetHeadPosition(); pos;) {
      ECBase* e = info->GetEvents().GetNext(pos);
      auto it = self->table.find(e);
      if (it == self->table.end()) continue;
      info->SetInfo(e, 1, MCTime(it->second.first));
      info->SetInfo(e, 2, MCTime(it->second.second));
    }
    return 0;
  }
};

class NoteTest : public InspectorTest {
 protected:
  void SetUp() override {
    InspectorTest::SetUp();
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    ASSERT_TRUE(PfMediaTestReset());
    portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    ASSERT_EQ(portlane->Initialize(MD_INIT_MIDI), 1);
    ASSERT_EQ(portlane->OpenDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, kNoteRecorder), 1);
    staff = doc->GetBaseEvent()->GetConductor()->GetTrack(1, 1, 0);
    auto* data = dynamic_cast<DCsqTrack*>(staff->GetData(0, 1));
    ASSERT_NE(data, nullptr);
    for (int v = 0; v < 8; ++v) {
      data->GetVoiceMap((unsigned)v)->SetDevice(kNoteRecorder);
      data->GetVoiceMap((unsigned)v)->SetChannel(2);
    }
    Notes(4, notes);
    ASSERT_EQ(notes.GetCount(), 4);
    int pitch = 60;
    for (POSITION pos = notes.GetHeadPosition(); pos;) Give(notes.GetNext(pos), pitch++, 90);
    PfMediaClearRecorded();
    sheet = new CInspector(frame);
    ASSERT_TRUE(sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0));
  }
  void TearDown() override {
    ECNote::SetDurationFuncs(nullptr, nullptr, nullptr);
    if (sheet && sheet->m_hWnd) sheet->DestroyWindow();
    CPortlane::ExitPortlane();
    InspectorTest::TearDown();
  }
  static void Give(ECBase* note, int pitch, int velocity) {
    auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1));
    ASSERT_NE(data, nullptr);
    FCMidi on((DWORD)(0x90 | (pitch << 8) | (velocity << 16))), off((DWORD)(0x80 | (pitch << 8) | (64 << 16)));
    data->SetNoteOnData(on);
    data->SetNoteOffData(off);
  }
  ECBase* Note(int i) {
    POSITION pos = notes.FindIndex(i);
    return pos ? notes.GetAt(pos) : nullptr;
  }
  PCsqNote* Show(std::initializer_list<int> which) {
    selection.RemoveAll();
    for (int i : which) selection.AddTail(Note(i));
    EXPECT_EQ(sheet->ShowProperties(selection), 1);
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (auto* page = dynamic_cast<PCsqNote*>(sheet->GetPage(i))) {
        sheet->SetActivePage(i);
        return page;
      }
    return nullptr;
  }
  MCTimeEdit* Edit(CWnd* page, int id) {
    return static_cast<MCTimeEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(page->m_hWnd, id)));
  }
  void SetTime(CWnd* page, int id, float quarters) {
    MCTime t(quarters);
    Edit(page, id)->SetTimeValue(t, TRUE);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(id, MCTimeEdit::kChanged), (LPARAM)::GetDlgItem(page->m_hWnd, id));
  }
  static float Quarters(const MCTime& t) { return t.GetSeconds(); }  // quarter notes when normalised
  float Start(int i) { return Quarters(*Note(i)->GetTime()); }
  void Apply() {
    sheet->PressButton(PSBTN_APPLYNOW);
    PfUiProcessPending();
  }
  CPortlane* portlane = nullptr;
  ECBase* staff = nullptr;
  CInspector* sheet = nullptr;
  MCInspectorEvents notes, selection;
  NotatedTimes view;  // outlives the performance's handlers
};

TEST_F(NoteTest, ThePageMergesTheNotesAndDerivesTimes) {
  PCsqNote* page = Show({0, 1});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetStates().Get(PCsqNote::kPitch), MCFieldStates::kMixed);
  EXPECT_EQ(page->GetStates().Get(PCsqNote::kVelocity), MCFieldStates::kUniform);
  EXPECT_EQ(page->GetStates().Get(PCsqNote::kStart), MCFieldStates::kMixed);
  EXPECT_EQ(page->GetStates().Get(PCsqNote::kDuration), MCFieldStates::kUniform);
  EXPECT_EQ(page->m_nVelocity, 90);
  sheet->ShowWindow(SW_SHOWNA);
  PfUiProcessPending();
  PfSaveWindowPng(sheet->m_hWnd, uitest::Artifact("inspector-note-performance.png").c_str());

  // One note: a stop before the start gives a duration of zero.
  page = Show({2});
  SetTime(page, IDC_NOTE_STOP, 1.0f);
  EXPECT_FLOAT_EQ(Quarters(page->m_duration), 0.0f);
  // A menu duration is scaled as played before it is shown; the stop follows.
  ECNote::SetDurationFuncs([](MCTime* d, void*) { return MCTime(d->GetSeconds() * 0.5f); },
                           [](MCTime* d, void*) { return MCTime(d->GetSeconds() * 2.0f); }, nullptr);
  page->SendMessage(WM_COMMAND, ID_NOTE_WHOLE + 2);  // a half note
  EXPECT_FLOAT_EQ(Quarters(page->m_duration), 1.0f);
  EXPECT_FLOAT_EQ(Quarters(page->m_stop), 3.0f);
  EXPECT_EQ(page->GetStates().Get(PCsqNote::kDuration), MCFieldStates::kChanged);

  // Only the velocity changed: each note keeps its pitch.
  page = Show({0, 1});
  HWND velocity = ::GetDlgItem(page->m_hWnd, IDC_NOTE_VELOCITY);
  ::SetWindowText(velocity, "70");
  static_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(velocity))->OnChange();
  Apply();
  for (int i : {0, 1}) {
    auto* data = dynamic_cast<DCsqNote*>(Note(i)->GetData(0, 0));
    EXPECT_EQ(data->GetNoteOnData().GetDataByte1(), 60 + i);
    EXPECT_EQ(data->GetNoteOnData().GetDataByte2(), 70);
  }
}

// A start typed as bar, beat and tick gives the stop in musical time.
TEST_F(NoteTest, TypedBarBeatTickTimesGiveTheStop) {
  PCsqNote* page = Show({0});
  ASSERT_NE(page, nullptr);
  HWND start = ::GetDlgItem(page->m_hWnd, IDC_NOTE_START);
  ::SetWindowText(start, "002:02:000");
  static_cast<MCTimeEdit*>(CWnd::FromHandlePermanent(start))->OnChange();
  MCTime stop = page->m_stop;
  doc->GetSequence()->NormalizeTime(stop);
  EXPECT_FLOAT_EQ(Quarters(stop), 6.0f) << "bar 2, beat 2 is quarter 5; one quarter long";
  HWND end = ::GetDlgItem(page->m_hWnd, IDC_NOTE_STOP);
  ::SetWindowText(end, "002:04:000");
  static_cast<MCTimeEdit*>(CWnd::FromHandlePermanent(end))->OnChange();
  MCTime duration = page->m_duration;
  doc->GetSequence()->NormalizeTime(duration);
  EXPECT_FLOAT_EQ(Quarters(duration), 2.0f);
}

// A duration typed with the keys is read field by field as the edit shows
// it, wherever the typing began: "0001:456" typed after a click in the
// second field was read as 456 quarters. Letters, a field more than the
// format has and digits past a field's width are refused; Apply is one step
// that Undo takes back whole and Redo gives again.
TEST_F(NoteTest, TypedDurationsAreReadFieldByField) {
  struct Case {
    int click;  // the character clicked; past the end is the last field
    const char* typed;
    const char* shown;  // while the edit has the focus
    float quarters;
  } cases[] = {
      {1, "0001:456", "0001:456", 1.0f + 456.0f / 480.0f},
      {6, "0001:456", "0001:456", 1.0f + 456.0f / 480.0f},
      {8, "0001:456", "0001:456", 1.0f + 456.0f / 480.0f},
      {1, "2", "2:000", 2.0f},
      {6, "240", "0001:240", 1.5f},
      {1, "3:", "3:000", 3.0f},
      {1, ":120", "0001:120", 1.25f},  // a separator before any digit: the next field
      {6, "2:", "2:000", 2.0f},        // typed in the last field and closed: the first
      {1, "1a:2b4", "1:24", 1.05f},
      {1, "1:2:3", "1:23", 1.0f + 23.0f / 480.0f},
      {1, "00002:240", "0000:240", 0.5f},
  };
  ASSERT_NE(Show({3}), nullptr);
  sheet->ShowWindow(SW_SHOWNA);
  PfUiProcessPending();
  for (const Case& c : cases) {
    PCsqNote* page = Show({3});
    ASSERT_NE(page, nullptr);
    PfUiProcessPending();
    MCTimeEdit* edit = Edit(page, IDC_NOTE_DURATION);
    auto text = [edit] {
      CString shown;
      edit->GetWindowText(shown);
      return std::string((LPCTSTR)shown);
    };
    ASSERT_EQ(text(), "0001:000");
    // The edit's own click at the middle of the character (or past the end).
    int x = -1;
    for (int px = 0; px < 200 && x < 0; ++px) {
      const int at = LOWORD(edit->SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(px, 6)));
      if (at == c.click + 1 || (c.click >= 8 && px == 199)) x = px - 2;
    }
    ASSERT_GE(x, 0) << c.click;
    QTest::mouseClick(PfClientWidget(edit->m_hWnd), Qt::LeftButton, {}, QPoint(x, 6));
    PfUiProcessPending();
    QTest::keyClicks(PfClientWidget(edit->m_hWnd), c.typed);
    PfUiProcessPending();
    EXPECT_EQ(text(), c.shown) << c.click << " " << c.typed;
    const std::string before = structure::Picture(doc->GetBaseEvent()).text;
    Apply();
    EXPECT_NEAR(Quarters(*Note(3)->GetDuration()), c.quarters, 1e-4) << c.click << " " << c.typed;
    const std::string after = structure::Picture(doc->GetBaseEvent()).text;
    EXPECT_NE(after, before);
    ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
    EXPECT_EQ(structure::Picture(doc->GetBaseEvent()).text, before) << "after undo";
    ASSERT_EQ(doc->GetBaseEvent()->Redo(1), 1);
    EXPECT_EQ(structure::Picture(doc->GetBaseEvent()).text, after) << "after redo";
    ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  }
}

// Lengthening the first note runs into the second: the page asks; declining
// keeps everything and the page modified; agreeing moves the later notes of
// the voice on by the lengthening.
TEST_F(NoteTest, LengtheningAsksAndMovesTheLaterNotes) {
  PCsqNote* page = Show({0});
  ASSERT_NE(page, nullptr);
  SetTime(page, IDC_NOTE_DURATION, 2.0f);
  {
    Answering user("Change Note Times", IDCANCEL);
    Apply();
    EXPECT_EQ(user.asked, 1);
  }
  EXPECT_TRUE(page->IsModified()) << "the edits wait";
  EXPECT_FLOAT_EQ(Quarters(*Note(0)->GetDuration()), 1.0f);
  for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(Start(i), (float)i);
  {
    Answering user("Change Note Times", IDOK);
    Apply();
    EXPECT_EQ(user.asked, 1);
  }
  EXPECT_FALSE(page->IsModified());
  EXPECT_FLOAT_EQ(Quarters(*Note(0)->GetDuration()), 2.0f);
  for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(Start(i), (float)i + 1.0f) << i;

  // A start moved onto the next note asks too.
  page = Show({3});
  SetTime(page, IDC_NOTE_START, 3.0f);
  Answering user("Change Note Times", IDCANCEL);
  Apply();
  EXPECT_EQ(user.asked, 1);
}

// Play sounds every distinct note of the document's selection once.
TEST_F(NoteTest, PlaySoundsTheWholeSelection) {
  doc->GetSelection().RemoveAll();
  for (int i : {0, 1, 2}) doc->GetSelection().AddTail(Note(i));
  doc->GetSelection().AddTail(Note(0));  // twice: played once
  PCsqNote* page = Show({0});
  ASSERT_NE(page, nullptr);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_NOTE_PLAY, BN_CLICKED),
                    (LPARAM)::GetDlgItem(page->m_hWnd, IDC_NOTE_PLAY));
  ASSERT_TRUE(PfMediaWaitRecorded(6, 3000));
  QTest::qWait(100);
  std::vector<std::vector<int>> got;
  std::vector<int64_t> due;
  for (const PfRecordedMidi& m : PfMediaRecorded()) {
    got.emplace_back(m.bytes.begin(), m.bytes.end());
    due.push_back(m.dueNs);
  }
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], (std::vector<int>{0x92, 60, 90}));
  EXPECT_EQ(got[1], (std::vector<int>{0x92, 61, 90}));
  EXPECT_EQ(got[2], (std::vector<int>{0x92, 62, 90}));
  EXPECT_GE(due[3] - due[0], 200'000'000) << "a quarter second later";
  doc->GetSelection().RemoveAll();
}

TEST_F(NoteTest, PlayHoldsTransposedPitchesInRange) {
  auto* data = dynamic_cast<DCsqTrack*>(staff->GetData(0, 0));
  data->SetTrackTransposition(100.0f);
  ACPlayNotes play;
  EXPECT_EQ(play.Apply(Note(0)), -1) << "no document";
  play.SetDocument(doc);
  play.Apply(Note(0));
  ASSERT_EQ(play.GetNotes().size(), 1u);
  EXPECT_EQ((play.GetNotes()[0].noteOn >> 8) & 0x7F, 127u);
  data->SetTrackTransposition(-100.0f);
  ACPlayNotes low;
  low.SetDocument(doc);
  low.Apply(Note(0));
  EXPECT_EQ((low.GetNotes()[0].noteOn >> 8) & 0x7F, 0u);
}

// The range modes, with notated times from the view's answer.
TEST_F(NoteTest, FindNotesTakesNotatedTimesAndRangeModes) {
  for (int i = 0; i < 4; ++i) view.table[Note(i)] = {(float)i * 2.0f, 2.0f};  // notated twice as far apart
  ECPerformance* performance = doc->GetBaseEvent();
  performance->AddStateHandler(&NotatedTimes::Answer, &view);
  struct Case {
    int mode;
    std::vector<int> found;
  };
  for (const Case& c : {Case{0, {1, 2}}, Case{1, {}}, Case{2, {2}}, Case{3, {1}}}) {
    ACFindNotes find(performance);
    find.AddEvtType(37);
    find.SetTimeRange(MCTime(2.0f), MCTime(4.0f), c.mode);
    find.SetVoice(0);
    find.Apply(staff);
    std::vector<int> found;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* e = find.GetEvents().GetNext(pos);
      for (int i = 0; i < 4; ++i)
        if (Note(i) == e) found.push_back(i);
    }
    EXPECT_EQ(found, c.found) << "mode " << c.mode;
  }
  ACFindNotes other(performance);
  other.SetVoice(3);
  other.Apply(staff);
  EXPECT_TRUE(other.GetEvents().IsEmpty()) << "another voice";
}

// The audition window: centred without saved places, above the inspector
// when it has one, at its own saved place as it stands; closing hides it
// through the owner.
TEST_F(NoteTest, TheAuditionWindowFindsItsPlace) {
  ASSERT_EQ(AfxGetApp(), nullptr);
  CWinApp app("Audition");  // the program's main window is the frame
  app.m_pMainWnd = frame;
  CRect main;
  frame->GetWindowRect(&main);
  struct Owner : CWnd {
    int closed = 0;
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
      if (message == CAuditionWnd::kClosed) ++closed;
      return CWnd::WindowProc(message, w, l);
    }
  } owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, CRect(0, 0, 10, 10), frame, 77));
  int shots = 0;
  auto place = [&](std::function<void(const CRect&)> check) {
    CAuditionWnd window;
    window.Attach(&owner);
    ASSERT_NE(window.m_hWnd, nullptr);
    CRect r;
    window.GetWindowRect(&r);
    check(r);
    if (shots++ == 0) {
      window.ShowWindow(SW_SHOWNA);
      PfUiProcessPending();
      PfSaveWindowPng(window.m_hWnd, uitest::Artifact("inspector-audition.png").c_str());
    }
    window.ShowWindow(SW_SHOWNA);
    window.SendMessage(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(window.m_hWnd)) << "closing only hides";
    window.Detach();
  };
  place([&](const CRect& r) {
    EXPECT_NEAR(r.CenterPoint().x, main.CenterPoint().x, 2);
    EXPECT_NEAR(r.CenterPoint().y, main.CenterPoint().y, 2);
  });
  EXPECT_EQ(owner.closed, 1);
  // The position saved on destroy is used next time as it stands.
  PfWriteProfileInt("Settings\\Audition", "x", -1);
  PfWriteProfileInt("Components\\Inspector", "x", main.left + 40);
  PfWriteProfileInt("Components\\Inspector", "y", main.top + 300);
  place([&](const CRect& r) {
    EXPECT_EQ(r.left, main.left + 40);
    EXPECT_EQ(r.bottom, main.top + 300) << "just above the inspector";
  });
  PfWriteProfileInt("Settings\\Audition", "x", 5000);
  PfWriteProfileInt("Settings\\Audition", "y", 7);
  place([&](const CRect& r) { EXPECT_EQ(r.TopLeft(), CPoint(5000, 7)); });
  owner.DestroyWindow();
  app.m_pMainWnd = nullptr;
}

}  // namespace
}  // namespace inspectortest

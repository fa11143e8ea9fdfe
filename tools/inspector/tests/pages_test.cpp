// The library's pages: the document information page and the accent
// performance page, shown in the inspector's sheet.
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <QTest>

#include "inspector_support.h"
#include "interface/midifile/MCMidiFile.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/LCsqBase.h"

namespace inspectortest {
namespace {

// Shows the information and accent pages in a real inspector sheet and checks their controls
// against files and engine data. The fixture puts a sheet into the frame of InspectorTest; a test
// passes elements to ShowProperties, takes the active page and reads it with Text. Edits go in
// through Type, which changes field states, and reach the elements when Apply is pressed.
// Documents opened by a test go into others, and TearDown closes them after the sheet's window is
// gone and before the base fixture is taken down.
class PageTest : public InspectorTest {
 protected:
  void SetUp() override {
    InspectorTest::SetUp();
    sheet = new CInspector(frame);
    ASSERT_TRUE(sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0));
  }
  void TearDown() override {
    if (sheet && sheet->m_hWnd) sheet->DestroyWindow();
    for (MCOpusDoc* other : others) {
      if (MCOpusDoc::GetActiveDoc() == other) MCOpusDoc::SetActiveDoc(nullptr);
      other->OnCloseDocument();
    }
    InspectorTest::TearDown();
  }
  // Puts a value into a spin edit and sends its change notification.
  void Type(CWnd* page, int id, const char* text) {
    HWND edit = ::GetDlgItem(page->m_hWnd, id);
    ::SetWindowText(edit, text);
    // The cast is not checked, so id must name an MCSpinEdit. A failed assertion below leaves only
    // this helper; the calling test runs on.
    auto* spin = static_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(edit));
    ASSERT_NE(spin, nullptr);
    spin->OnChange();  // what an edit of the text runs
  }
  std::string Text(CWnd* page, int id) {
    CString text;
    page->GetDlgItemText(id, text);
    return (LPCTSTR)text;
  }
  void Picture(const char* name) {
    sheet->ShowWindow(SW_SHOWNA);
    // Lets the shown sheet paint before its image is saved. The image is not compared with
    // anything.
    PfUiProcessPending();
    PfSaveWindowPng(sheet->m_hWnd, uitest::Artifact(name).c_str());
  }
  CInspector* sheet = nullptr;
  std::vector<MCOpusDoc*> others;
};

// Sets a file's access and modification times.
void Touch(const std::string& path, time_t accessed, time_t modified) {
  struct utimbuf times {
    // The values are given by position: utimbuf holds the access time first, then the modification
    // time.
    accessed, modified
  };
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// Shows three documents in turn on the same page: a new one, a native file and a MIDI file. The
// page pointer is fetched once, so the test also relies on the sheet keeping that page object from
// one call to the next.
TEST_F(PageTest, TheInfoPageShowsTheDocumentsFile) {
  // The page writes local times with names of days and months. A fixed zone and the C locale make
  // the expected text the same on each machine.
  setenv("TZ", "UTC", 1);
  tzset();
  setlocale(LC_TIME, "C");
  MCInstallMidiFiles();
  // A new document: no path, no file times (not a date of 1970).
  MCInspectorEvents performance;
  // The information page belongs to the document's base event, so that is what gets selected.
  performance.AddTail((ECBase*)doc->GetBaseEvent());
  ASSERT_EQ(sheet->ShowProperties(performance), 1);
  auto* page = dynamic_cast<PCPerformance*>(sheet->GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_INFO_PATH), "");
  for (int id : {IDC_INFO_CREATED, IDC_INFO_MODIFIED, IDC_INFO_ACCESSED}) EXPECT_EQ(Text(page, id), "") << id;
  // The first page as large as the empty one still gets the sheet's layout.
  char reset[16] = {};
  ::GetDlgItemText(sheet->m_hWnd, IDCANCEL, reset, sizeof reset);
  EXPECT_STREQ(reset, "Reset");
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(sheet->m_hWnd, IDOK)));
  // Kept as the reference: the native file must show this same icon, and the MIDI file another.
  const HICON newIcon = (HICON)page->SendDlgItemMessage(IDC_INFO_ICON, STM_GETICON, 0, 0);
  EXPECT_NE(newIcon, nullptr);

  // A native document read from its file.
  const std::string native = Path("Sonata No. 2.qzm");
  {
    // Written by a document of its own: a file is held while it is open.
    auto* writer = new MCOpusDoc;
    ASSERT_TRUE(writer->OnNewDocument());
    writer->GetHeader()->SetFormat(0);
    ASSERT_TRUE(writer->DoSave(native.c_str()));
    writer->OnCloseDocument();
  }
  Touch(native, 1709647629, 1709647629);  // Tuesday, 5 March 2024, 14:07:09 UTC
  auto* read = new MCOpusDoc;
  // Listed before the open is tried, so TearDown closes the document even when the assertion ends
  // the test.
  others.push_back(read);
  // On failure the message shows the last question the document code asked, if there was one.
  ASSERT_TRUE(read->OnOpenDocument(native.c_str()))
      << (doctest::TheAnswers().asked.empty() ? "" : doctest::TheAnswers().asked.back());
  // FALSE keeps the path out of the list of recent files, as in MFC.
  read->SetPathName(native.c_str(), FALSE);
  MCOpusDoc::SetActiveDoc(read);
  MCInspectorEvents readPerformance;
  readPerformance.AddTail((ECBase*)read->GetBaseEvent());
  ASSERT_EQ(sheet->ShowProperties(readPerformance), 1);
  // Only the last extension goes: the dot in "No. 2" stays in the name.
  EXPECT_EQ(Text(page, IDC_INFO_NAME), "Sonata No. 2");
  EXPECT_EQ(Text(page, IDC_INFO_PATH), native);
  // 14:07:09 is shown on the twelve-hour clock.
  EXPECT_EQ(Text(page, IDC_INFO_MODIFIED), "Tuesday, March 05, 2024 02:07:09 PM");
  EXPECT_NE(Text(page, IDC_INFO_ACCESSED), "") << "read when the file was opened";
  // Touch cannot set this time, so the test asks only that some text is there.
  EXPECT_NE(Text(page, IDC_INFO_CREATED), "");
  EXPECT_EQ((HICON)page->SendDlgItemMessage(IDC_INFO_ICON, STM_GETICON, 0, 0), newIcon) << "4412";
  Picture("inspector_info_page.png");

  // A type 1 MIDI file written by another program.
  const std::string midi = Path("two tracks.mid");
  // Writes two tracks with one note each, 480 ticks long. The path stands in single quotes inside
  // the shell's double quotes, so the space in the file name does no harm, but a quote in the path
  // would break the command. It needs Python with the mido package.
  const std::string script =
      "/usr/bin/python3 -c \"import mido\n"
      "f = mido.MidiFile(type=1)\n"
      "for n in (60, 64):\n"
      "  t = mido.MidiTrack(); f.tracks.append(t)\n"
      "  t.append(mido.Message('note_on', note=n, velocity=90, time=0))\n"
      "  t.append(mido.Message('note_off', note=n, velocity=0, time=480))\n"
      "f.save('" +
      midi + "')\"";
  ASSERT_EQ(system(script.c_str()), 0);
  auto* imported = new MCOpusDoc;
  others.push_back(imported);
  ASSERT_TRUE(imported->OnOpenDocument(midi.c_str()));
  EXPECT_EQ(imported->GetHeader()->GetFormat(), 2) << "a standard MIDI file of type 1";
  MCOpusDoc::SetActiveDoc(imported);
  MCInspectorEvents importedPerformance;
  importedPerformance.AddTail((ECBase*)imported->GetBaseEvent());
  ASSERT_EQ(sheet->ShowProperties(importedPerformance), 1);
  const HICON midiIcon = (HICON)page->SendDlgItemMessage(IDC_INFO_ICON, STM_GETICON, 0, 0);
  EXPECT_NE(midiIcon, nullptr);
  EXPECT_NE(midiIcon, newIcon) << "4413";
  EXPECT_EQ(Text(page, IDC_INFO_NAME), "two tracks");
  Picture("inspector_info_page_midi.png");
  // Makes the fixture's document active again before TearDown closes the others.
  MCOpusDoc::SetActiveDoc(doc);
}

TEST_F(PageTest, TheAccentPageEditsTheFactorsAsOneUndoStep) {
  MCInspectorEvents same, mixed;
  Accents({{1.5f, 1.5f}, {1.5f, 1.5f}}, same);
  ASSERT_EQ(same.GetCount(), 2);
  ASSERT_EQ(sheet->ShowProperties(same), 1);
  auto* page = dynamic_cast<PCsqAccent*>(sheet->GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_ACCENT_DURATION), "150");
  EXPECT_EQ(Text(page, IDC_ACCENT_VELOCITY), "150");
  Picture("inspector_accent_page.png");

  // Different durations: that control is indeterminate. An accent without
  // engine data is not read.
  MCInspectorEvents more;
  // These accents go on the first three notes, two of which already carry one from the call above.
  // The list more holds only the new ones.
  Accents({{1.5f, 1.0f}, {1.2f, 1.0f}, {1.5f, 1.0f}}, more);
  // The lists are kept apart because mixed also gets the accent without engine data, while the
  // loops below read a filter from each element of more.
  for (POSITION pos = more.GetHeadPosition(); pos;) mixed.AddTail(more.GetNext(pos));
  auto* loose = new ECAccent(2);
  mixed.AddTail(loose);
  ASSERT_EQ(sheet->ShowProperties(mixed), 1);
  auto* duration = static_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(page->m_hWnd, IDC_ACCENT_DURATION)));
  ASSERT_NE(duration, nullptr);
  EXPECT_TRUE(duration->GetIndeterminate());
  EXPECT_EQ(Text(page, IDC_ACCENT_VELOCITY), "100");
  EXPECT_EQ(page->GetStates().Get(0), MCFieldStates::kMixed);
  // Field 0 is the duration, with 1.5 and 1.2 among its values; field 1 is the velocity, 1.0 in
  // each accent that is read.
  EXPECT_EQ(page->GetStates().Get(1), MCFieldStates::kUniform);

  // Apply without an edit makes no undo step, even with the page marked.
  ECPerformance* perf = doc->GetBaseEvent();
  const int steps = perf->GetUndoCount();
  sheet->PressButton(PSBTN_APPLYNOW);
  // The first press finds the page as it was loaded. The flag then marks it modified while no
  // field is changed, so the second press shows that the flag alone must not make a step.
  page->SetModifiedFlag(TRUE);
  sheet->PressButton(PSBTN_APPLYNOW);
  PfUiProcessPending();
  EXPECT_EQ(perf->GetUndoCount(), steps);

  // Only the velocity edited: one step "Edit Accent", durations kept.
  Type(page, IDC_ACCENT_VELOCITY, "80");
  // Typing turns the velocity from uniform to changed. The duration stays mixed, and Apply must
  // leave it alone.
  EXPECT_EQ(page->GetStates().Get(1), MCFieldStates::kChanged);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(sheet->m_hWnd, ID_APPLY_NOW)));
  sheet->PressButton(PSBTN_APPLYNOW);
  PfUiProcessPending();
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_EQ(label, "Edit " + GetEventString(0));
  std::vector<float> durations, velocities;
  for (POSITION pos = more.GetHeadPosition(); pos;) {
    LCsqAccent* filter = PCsqAccent::AccentFilter(more.GetNext(pos));
    durations.push_back(filter->GetDurationChange());
    velocities.push_back(filter->GetVelocityOnChange());
  }
  // The three durations still differ after Apply, while 80 percent has become 0.8 in each accent.
  EXPECT_EQ(durations, (std::vector<float>{1.5f, 1.2f, 1.5f}));
  EXPECT_EQ(velocities, (std::vector<float>{0.8f, 0.8f, 0.8f}));
  // The second argument is 0 here: the call asks for the data without making it, unlike the
  // GetData(0, 1) in Accents.
  EXPECT_EQ(loose->GetData(0, 0), nullptr) << "the accent without engine data is left alone";
  // One Undo must bring back all three accents, since Apply made a single step for them.
  ASSERT_EQ(perf->Undo(1), 1);
  for (POSITION pos = more.GetHeadPosition(); pos;)
    EXPECT_EQ(PCsqAccent::AccentFilter(more.GetNext(pos))->GetVelocityOnChange(), 1.0f);

  // The range ends: 0 and 1000 percent; more is held at 1000.
  for (auto [text, factor] : {std::pair{"0", 0.0f}, std::pair{"1000", 10.0f}, std::pair{"5000", 10.0f}}) {
    // Loads the page again from the accents, so each round starts from what the one before
    // applied. The first finds the durations mixed; the later ones find them equal.
    ASSERT_EQ(sheet->ShowProperties(mixed), 1);
    Type(page, IDC_ACCENT_DURATION, text);
    sheet->PressButton(PSBTN_APPLYNOW);
    PfUiProcessPending();
    for (POSITION pos = more.GetHeadPosition(); pos;)
      EXPECT_EQ(PCsqAccent::AccentFilter(more.GetNext(pos))->GetDurationChange(), factor) << text;
  }
}

}  // namespace
}  // namespace inspectortest

// The notation sheet's two pages, shown in the preference sheet and driven
// through their messages: the notation page's fresh state, tuplets,
// resolution and duration, and the keys it saves; the percussion page's
// entry written into the user's own copy of the map (the shipped map left
// alone) and reloaded, the drum found from a notation, and the test note
// on the recording device; pictures of both pages.
#include <QImage>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "grafton/CPrefsPgDrum.h"
#include "grafton/CPrefsPgNotation.h"
#include "grafton/DrawMusicButton.h"
#include "grafton/MCPitch.h"
#include "interface/controls/MCMusicButton.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/states/Preferences.h"
#include "platform/debug.h"
#include "platform/graphics_qt.h"
#include "preferences/Preferences.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

// The message box hook is a plain function pointer and can carry no state of its own, so the texts
// it receives are kept in this one list; SetUp empties it so that a test sees its own boxes.
std::vector<std::string>& Boxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
// Answers a box with OK after keeping its text. A null text is kept as an empty string, since a
// std::string cannot be built from null and the box must still count.
int BoxHook(HWND, const char* text, const char*, UINT) {
  Boxes().push_back(text ? text : "");
  return IDOK;
}

// The buffer starts zeroed, so a control without text reads as an empty string; text beyond 255
// characters is cut off.
std::string TextOf(HWND dialog, int id) {
  char text[256] = {};
  ::GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// The click is sent, not posted: the page's handlers have run when this returns, so the next line
// of a test can check their effect.
void Click(HWND dialog, int id) { ::SendMessage(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Selects an item of a combo box as the user does, with its notification.
void Choose(HWND dialog, int id, int index) {
  ::SendMessage(::GetDlgItem(dialog, id), CB_SETCURSEL, (WPARAM)index, 0);
  ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)::GetDlgItem(dialog, id));
}

// Replaces an edit's text as typing does.
void Type(HWND dialog, int id, const char* text) {
  HWND edit = ::GetDlgItem(dialog, id);
  ::SetFocus(edit);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  ::SendMessage(edit, WM_CHAR, VK_BACK, 0);
  // The cast through unsigned char keeps a byte above 127 from being sign-extended into a huge
  // WPARAM.
  for (const char* p = text; *p; ++p) ::SendMessage(edit, WM_CHAR, (WPARAM)(unsigned char)*p, 0);
}

// Gives -1 (CB_ERR) when the combo box has no selection, which is what the tests expect of the
// disabled tuplet boxes.
int Selection(HWND dialog, int id) { return (int)::SendMessage(::GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0); }

// Pixels darker than grey inside a child window, read from the page's
// picture.
int DarkPixelsOf(HWND child) {
  const QImage shot = PfGrabWindow(child);
  int n = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qGray(shot.pixel(x, y)) < 60) ++n;
  return n;
}

// Opened as binary so that two reads can be compared byte for byte; a file that cannot be opened
// gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Looks the pitch up as a decimal key in the [PercussionMap] section. The empty default makes a
// missing key read as an empty string.
std::string MapValue(const CString& file, int pitch) {
  char value[64] = {};
  GetPrivateProfileString("PercussionMap", std::to_string(pitch).c_str(), "", value, sizeof value, file);
  return value;
}

// Runs the real preference sheet modally while a timer acts as the user. The percussion map and
// the message box hook are shared by the whole process, so the fixture saves both and puts them
// back.
class PrefsPages : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // The copy must be taken before LoadPercussionMap below fills the map, or TearDown would
    // restore the test's map in place of the earlier one.
    std::memcpy(m_savedMap, MCPitch::s_percussionMap, sizeof m_savedMap);
    m_previousBox = PfSetMessageBoxHook(BoxHook);
    Boxes().clear();
    MCMusicButton::SetDrawItemFunc(DrawMusicButton);
    AddNotationPrefsPages();
    MCPitch::LoadPercussionMap();
  }
  void TearDown() override {
    PfSetMessageBoxHook(m_previousBox);
    std::memcpy(MCPitch::s_percussionMap, m_savedMap, sizeof m_savedMap);
    ToolTest::TearDown();
  }
  // Runs the notation sheet on a page (0 notation, 1 percussion); the action
  // gets the page and the sheet once the page shows, and closes the sheet.
  void OnPage(int index, std::function<void(HWND, HWND)> act) {
    // The sheet opens on the page whose index is kept under this key; the tests then cast the
    // active page to the class they expect there.
    SaveIntPreference("Settings", "Notation Preferences", index);
    CPrefsWnd sheet(3);
    ASSERT_EQ(sheet.GetPageCount(), 2);
    QTimer timer;
    int runs = 0;
    // DoModal does not return until the sheet closes, so the action has to run from inside its
    // message loop. The timer looks every 5 ms until the sheet is visible with an active page, and
    // stops before acting because the action may itself process messages and let the timer fire
    // again.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!sheet.m_hWnd || !::IsWindowVisible(sheet.m_hWnd) || !sheet.GetActivePage()) return;
      timer.stop();
      ++runs;
      act(sheet.GetActivePage()->m_hWnd, sheet.m_hWnd);
      // An action that clicked OK has already closed the sheet. One that did not, or that a failed
      // ASSERT left early, is ended here by Cancel; otherwise DoModal would go on waiting.
      if (sheet.m_hWnd && ::IsWindow(sheet.m_hWnd)) Click(sheet.m_hWnd, IDCANCEL);
    });
    timer.start(5);
    sheet.DoModal();
    PfUiProcessPending();
    // Without this count a sheet that closed before its page showed would pass, with none of the
    // action's checks made.
    EXPECT_EQ(runs, 1);
  }
  // A scale factor other than 1 goes into the file name, so pictures of different scales do not
  // overwrite one another: with QT_SCALE_FACTOR at 2 the name ends in "-scale2.png".
  void Shot(HWND window, const std::string& name) {
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    const std::string suffix = scale.isEmpty() || scale == "1" ? "" : "-scale" + scale.toStdString();
    PfSaveWindowPng(window, ArtifactPath(name + suffix + ".png").c_str());
  }
  void OpenDevices() {
    CPortlane* portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    portlane->Initialize(0xFFFF);
    portlane->OpenDevices();
    portlane->StartDevices();
    PfMediaClearRecorded();
  }

  // Indexed by MIDI pitch. SetUp and TearDown copy by the size of this array, so it must have as
  // many entries as the map itself.
  MCPitch::PercussionMap m_savedMap[128];
  PfMessageBoxHook m_previousBox = nullptr;
};

}  // namespace

TEST_F(PrefsPages, TheNotationSheetShowsTheNotationPageThenThePercussionPage) {
  // SetUp has already added the pages, so this is a repeated call: it must still report two, not
  // four.
  EXPECT_EQ(AddNotationPrefsPages(), 2);
  CPrefsWnd sheet(3);
  ASSERT_EQ(sheet.GetPageCount(), 2) << "added once, however often asked";
  EXPECT_NE(dynamic_cast<CPrefsPgNotation*>(sheet.GetPage(0)), nullptr);
  EXPECT_NE(dynamic_cast<CPrefsPgDrum*>(sheet.GetPage(1)), nullptr);
}

TEST_F(PrefsPages, AFreshNotationPageShowsTheDefaultsAndSavesWhatWasChosen) {
  using PN = CPrefsPgNotation;
  OnPage(0, [&](HWND page, HWND sheet) {
    auto* notation = dynamic_cast<PN*>(CWnd::FromHandlePermanent(page));
    ASSERT_NE(notation, nullptr);
    EXPECT_EQ(TextOf(page, PN::IDC_RESOLUTION_LABEL), "16th Note");
    // The resolution is 256 units for a quarter, halved at each slider position: position 2 is 256
    // / 4 = 64 units, a 16th, which the preview note shows as 0.25 of a quarter. Position 5,
    // reached below, gives 256 / 32 = 8, a 128th.
    EXPECT_EQ(::SendMessage(::GetDlgItem(page, PN::IDC_RESOLUTION), TBM_GETPOS, 0, 0), 2);
    EXPECT_FLOAT_EQ(notation->GetPreviewNote()->GetDuration()->GetSeconds(), 0.25f);
    EXPECT_EQ(::IsDlgButtonChecked(page, PN::IDC_TUPLETS), 0u);
    for (int id : {PN::IDC_TUPLET_TYPE, PN::IDC_TUPLET_NOTE}) {
      EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, id))) << id;
      EXPECT_EQ(Selection(page, id), -1) << id;
    }
    EXPECT_EQ(TextOf(page, PN::IDC_DURATION), "95");
    EXPECT_EQ(::GetScrollPos(::GetDlgItem(page, PN::IDC_DURATION_BAR), SB_CTL), 95);
    EXPECT_EQ(::IsDlgButtonChecked(page, PN::IDC_DRAW_NOTES), 1u);
    EXPECT_GT(DarkPixelsOf(::GetDlgItem(page, PN::IDC_PREVIEW)), 20) << "the preview shows its note";
    Shot(sheet, "prefs_page_notation");

    // Looking for tuplets picks triplets of the tuplet note kept before.
    Click(page, PN::IDC_TUPLETS);
    EXPECT_EQ(Selection(page, PN::IDC_TUPLET_TYPE), 1);
    EXPECT_EQ(TextOf(page, PN::IDC_TUPLET_TYPE), "Triplets");
    EXPECT_EQ(TextOf(page, PN::IDC_TUPLET_NOTE), "8th Note");
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, PN::IDC_TUPLET_TYPE)));
    Choose(page, PN::IDC_TUPLET_NOTE, 4);

    // The slider's thumb at the quarter note, as a line step would read it.
    HWND slider = ::GetDlgItem(page, PN::IDC_RESOLUTION);
    ::SendMessage(page, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), (LPARAM)slider);
    EXPECT_EQ(TextOf(page, PN::IDC_RESOLUTION_LABEL), "Quarter Note");
    EXPECT_EQ(notation->GetResolution(), 256);
    EXPECT_FLOAT_EQ(notation->GetPreviewNote()->GetDuration()->GetSeconds(), 1.0f);
    ::SendMessage(slider, TBM_SETPOS, TRUE, 5);
    ::SendMessage(page, WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), (LPARAM)slider);
    EXPECT_EQ(TextOf(page, PN::IDC_RESOLUTION_LABEL), "128th Note");
    EXPECT_EQ(notation->GetResolution(), 8);

    // The duration bar's codes, each from a start value.
    struct Case {
      // The field pos matters to the thumb code alone. The value stays within 1 to 100 and a page
      // step is 10: 95 + 10 is held at 100, 5 - 10 at 1, while 30 - 10 gives 20.
      int start, code, pos, expected;
    } cases[] = {
        {1, SB_LINELEFT, 0, 1},   {50, SB_LINERIGHT, 0, 51},   {95, SB_PAGERIGHT, 0, 100}, {5, SB_PAGELEFT, 0, 1},
        {30, SB_PAGELEFT, 0, 20}, {10, SB_THUMBTRACK, 40, 40}, {60, SB_LEFT, 0, 1},        {60, SB_RIGHT, 0, 100},
    };
    HWND bar = ::GetDlgItem(page, PN::IDC_DURATION_BAR);
    for (const Case& c : cases) {
      Type(page, PN::IDC_DURATION, std::to_string(c.start).c_str());
      ::SetFocus(bar);
      ::SendMessage(page, WM_HSCROLL, MAKEWPARAM(c.code, c.pos), (LPARAM)bar);
      EXPECT_EQ(notation->GetDuration(), c.expected) << c.start << " code " << c.code;
      EXPECT_EQ(TextOf(page, PN::IDC_DURATION), std::to_string(c.expected));
      EXPECT_EQ(::GetScrollPos(bar, SB_CTL), c.expected);
    }
    // 250 typed: 100 when the edit is left.
    Type(page, PN::IDC_DURATION, "250");
    ::SetFocus(bar);
    EXPECT_EQ(TextOf(page, PN::IDC_DURATION), "100");
    Click(page, PN::IDC_DRAW_NOTES);
    Click(sheet, IDOK);
  });
  // The default of -5 is a value the page does not save, so a key that was never written shows up
  // as -5 and fails the check.
  EXPECT_EQ(LoadIntPreference("Settings\\Notation", "Resolution", -5), 8);
  EXPECT_EQ(LoadIntPreference("Settings\\Notation", "Tuplets", -5), 1);
  EXPECT_EQ(LoadIntPreference("Settings\\Notation", "TupletUnit", -5), 4);
  EXPECT_EQ(LoadIntPreference("Settings\\Notation", "Duration", -5), 100);
  // The box was checked on the fresh page, so the single click turned it off.
  EXPECT_EQ(LoadIntPreference("Settings", "DrawNotes", -5), 0);
}

TEST_F(PrefsPages, ANumberTypedAndConfirmedAtOnceIsClampedAndValuesEditedByHandReadAsDefaults) {
  using PN = CPrefsPgNotation;
  SaveIntPreference("Settings\\Notation", "Resolution", 77);
  SaveIntPreference("Settings\\Notation", "Tuplets", 12);
  SaveIntPreference("Settings\\Notation", "TupletUnit", 2);
  SaveIntPreference("Settings\\Notation", "Duration", 0);
  OnPage(0, [&](HWND page, HWND sheet) {
    // A resolution that is no slider position leaves slider and label alone.
    EXPECT_EQ(TextOf(page, PN::IDC_RESOLUTION_LABEL), "Quarter Note");
    EXPECT_EQ(::IsDlgButtonChecked(page, PN::IDC_TUPLETS), 0u);
    EXPECT_EQ(TextOf(page, PN::IDC_DURATION), "1");
    // OK is clicked while the edit still has the focus, unlike the test above where the focus
    // moves to the bar first; the value must be clamped on this path too.
    Type(page, PN::IDC_DURATION, "250");
    Click(sheet, IDOK);
  });
  // The slider was never moved, so confirming keeps the odd 77 and does not replace it with the
  // quarter note on display. The unknown tuplet type 12, by contrast, is read as no tuplets and
  // saved as -1, while the tuplet note 2 is kept although tuplets are off.
  EXPECT_EQ(LoadIntPreference("Settings\\Notation", "Resolution", -5), 77);
  EXPECT_EQ(LoadIntPreference("Settings\\Notation", "Tuplets", -5), -1);
  EXPECT_EQ(LoadIntPreference("Settings\\Notation", "TupletUnit", -5), 2);
  EXPECT_EQ(LoadIntPreference("Settings\\Notation", "Duration", -5), 100);
}

TEST_F(PrefsPages, TheDrumEntryIsWrittenIntoTheUsersCopyAndTheMapReloaded) {
  using PD = CPrefsPgDrum;
  const CString shipped = PD::ShippedMapPath();
  ASSERT_FALSE(shipped.IsEmpty()) << "the build ships Instruments/PercussionMap.INI";
  // Read before the sheet opens, to be compared with the file's bytes after the save.
  const std::string shippedBytes = Slurp((const char*)shipped);
  const CString user = PD::UserMapPath();
  EXPECT_EQ(std::string(user), m_folder + "/PercussionMap.INI");
  OnPage(1, [&](HWND page, HWND sheet) {
    auto* drum = dynamic_cast<PD*>(CWnd::FromHandlePermanent(page));
    ASSERT_NE(drum, nullptr);
    // A fresh page: the first drum and its notation from the shipped map.
    EXPECT_EQ(drum->GetPitch(), 35);
    EXPECT_EQ(TextOf(page, PD::IDC_DEGREE), "9");
    EXPECT_EQ(Selection(page, PD::IDC_VOICE), 1);
    EXPECT_EQ(TextOf(page, PD::IDC_NAME_GROUP), "Given a specific drum");
    EXPECT_GT(DarkPixelsOf(::GetDlgItem(page, PD::IDC_PREVIEW)), 50) << "staff, clef and note";
    Shot(sheet, "prefs_page_drum");

    auto* pitch = static_cast<MCNoteEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(page, PD::IDC_PITCH)));
    ASSERT_NE(pitch, nullptr);
    // The value is set in code, so the test sends the change notification itself to make the page
    // look up the new drum.
    pitch->SetValue(38);
    ::SendMessage(page, WM_COMMAND, MAKEWPARAM(PD::IDC_PITCH, MCNoteEdit::kChanged), (LPARAM)pitch->m_hWnd);
    EXPECT_EQ(TextOf(page, PD::IDC_DEGREE), "14") << "the snare's notation read from the map";
    EXPECT_EQ(Selection(page, PD::IDC_NOTEHEAD), 0);
    Choose(page, PD::IDC_NOTEHEAD, 1);
    Type(page, PD::IDC_DEGREE, "8");
    Choose(page, PD::IDC_VOICE, 0);
    EXPECT_EQ(drum->GetDegree(), 8);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(sheet, ID_APPLY_NOW)));
    Shot(sheet, "prefs_page_drum_snare");
    Click(sheet, IDOK);
  });
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(LoadIntPreference("Settings\\Notation", "Resolution", -5), -5) << "the page not shown saves nothing";
  // The entry holds notehead, degree and voice in that order: the three values chosen on the page.
  EXPECT_EQ(MapValue(user, 38), "1, 8, 0");
  // The user's copy has to carry the other entries as well, not just the changed one. A pitch that
  // neither file lists reads as empty on both sides.
  for (int pitch = 0; pitch < 128; ++pitch)
    if (pitch != 38) {
      EXPECT_EQ(MapValue(user, pitch), MapValue(shipped, pitch)) << pitch;
    }
  EXPECT_EQ(Slurp((const char*)shipped), shippedBytes) << "the shared map is not written";
  // The map in memory must match the file once the sheet has closed, without a restart.
  const MCPitch::PercussionMap& entry = MCPitch::s_percussionMap[38];
  EXPECT_EQ(entry.GetNotehead(), 1);
  EXPECT_EQ(entry.GetPosition(), 8);
  EXPECT_EQ(entry.GetVoice(), 0);
}

TEST_F(PrefsPages, InModeOneANotationNoDrumHasEmptiesThePitch) {
  using PD = CPrefsPgDrum;
  OnPage(1, [&](HWND page, HWND sheet) {
    auto* drum = dynamic_cast<PD*>(CWnd::FromHandlePermanent(page));
    ASSERT_NE(drum, nullptr);
    // The mode button turns to its second picture when pressed and released
    // over itself.
    HWND mode = ::GetDlgItem(page, PD::IDC_MODE);
    ::SendMessage(mode, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    ::SendMessage(mode, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(drum->GetMode(), 1);
    EXPECT_EQ(TextOf(page, PD::IDC_NAME_GROUP), "Find or select the corresponding drum");
    EXPECT_EQ(TextOf(page, PD::IDC_NOTATION_GROUP), "Given the following notation settings");
    auto* pitch = static_cast<MCNoteEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(page, PD::IDC_PITCH)));
    // A pitch of -1 stands for no drum, and a voice of -1 means the voice is not checked. The
    // cases run in order on one page: "10" after the failed "2" shows that an emptied pitch is
    // found again, and the last case must be one without a drum, because the OK after the loop is
    // expected to write nothing.
    struct Case {
      const char* degree;
      int notehead, pitch, voice;
    } cases[] = {
        {"14", 0, 38, 0},   // the first drum with exactly this notation
        {"17", 1, 51, 0},   //
        {"2", 0, -1, -1},   // a degree no drum is notated on
        {"10", 0, 36, 1},   //
        {"14", 7, -1, -1},  // a notehead no drum has
    };
    for (const Case& c : cases) {
      Choose(page, PD::IDC_NOTEHEAD, c.notehead);
      Type(page, PD::IDC_DEGREE, c.degree);
      EXPECT_EQ(drum->GetPitch(), c.pitch) << c.degree << " " << c.notehead;
      // No drum: the list shows none.
      EXPECT_EQ(pitch->GetDrumsBox()->GetValue(), c.pitch);
      if (c.voice >= 0) {
        EXPECT_EQ(Selection(page, PD::IDC_VOICE), c.voice);
      }
    }
    Shot(sheet, "prefs_page_drum_mode1");
    Click(sheet, IDOK);
  });
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(std::filesystem::exists(m_folder + "/PercussionMap.INI")) << "no drum on display: nothing written";
}

TEST_F(PrefsPages, TheTestNoteSoundsOnlyOnADeviceThatExistsAndAChannelFromOneToSixteen) {
  using PD = CPrefsPgDrum;
  OpenDevices();
  struct Case {
    int device, channel;
    bool sounds;
  } cases[] = {
      {1, 5, true}, {1, 16, true}, {1, 0, false}, {1, 17, false}, {1, -3, false}, {9, 10, false}, {-1, 10, false},
  };
  OnPage(1, [&](HWND page, HWND) {
    auto* pitch = static_cast<MCNoteEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(page, PD::IDC_PITCH)));
    pitch->SetValue(42);
    ::SendMessage(page, WM_COMMAND, MAKEWPARAM(PD::IDC_PITCH, MCNoteEdit::kChanged), (LPARAM)pitch->m_hWnd);
    for (const Case& c : cases) {
      // The preferences change while the page is open, so the test button has to read them at the
      // click and not when the page was made.
      SaveIntPreference("Sequencer\\Midi\\Metronome", "Device", c.device);
      SaveIntPreference("Sequencer\\Midi\\Metronome", "Channel", c.channel);
      PfMediaClearRecorded();
      Click(page, PD::IDC_TEST);
      if (!c.sounds) {
        // Silence can only be shown by waiting: 300 ms must pass with nothing recorded.
        EXPECT_FALSE(PfMediaWaitRecorded(1, 300)) << c.device << " " << c.channel;
        continue;
      }
      ASSERT_TRUE(PfMediaWaitRecorded(2, 3000)) << c.channel;
      const std::vector<PfRecordedMidi> sent = PfMediaRecorded();
      // The preference counts channels from 1 and the MIDI status byte from 0: channel 5 gives
      // 0x94 and channel 16 gives 0x9F.
      const BYTE status = (BYTE)(0x90 + c.channel - 1);
      EXPECT_EQ(sent[0].bytes, (std::vector<BYTE>{status, 42, 127}));
      // The note is ended by a second note-on with velocity 0, which MIDI treats as a note-off.
      EXPECT_EQ(sent[1].bytes, (std::vector<BYTE>{status, 42, 0}));
    }
  });
}

TEST_F(PrefsPages, AUsersCopyThatCannotBeWrittenIsReported) {
  using PD = CPrefsPgDrum;
  // A folder where the copy belongs: the entry cannot be written there.
  std::filesystem::create_directories(m_folder + "/PercussionMap.INI");
  // Pitch 35 is the drum a fresh page shows, and the action below changes its notehead without
  // choosing another drum.
  const MCPitch::PercussionMap before = MCPitch::s_percussionMap[35];
  OnPage(1, [&](HWND page, HWND sheet) {
    Choose(page, PD::IDC_NOTEHEAD, 2);
    Click(sheet, IDOK);
  });
  // An ASSERT, because the next line reads the first box and must not run on an empty list.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "The percussion map could not be saved as " + m_folder + "/PercussionMap.INI.");
  // Comparing the whole word covers the entry's notehead, position and voice at once.
  EXPECT_EQ(MCPitch::s_percussionMap[35].m_word, before.m_word) << "the map in force stays";
}

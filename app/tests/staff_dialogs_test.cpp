// The add staff, define part and remove staves dialogs driven through their
// controls: staves built from part definitions as one undo step, the part
// dialog's lists, and removals that clear the history only when something
// goes.
#include "app/CStaffDialogs.h"
#include "app/EditResources.h"
#include "dialog_support.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECText.h"
#include "platform/media_testing.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqTrack.h"

using namespace apptest;
using doctest::TheAnswers;

namespace {

// Builds staves from part definitions and removes them again, either by calling the dialog
// classes' static functions or by running the dialogs and working their controls from step lambdas
// while the modal loop runs. A test starts from a score with two measures and no staves, held in
// doc and closed in TearDown before the base class cleans up. Values read from controls are mostly
// copied into locals, since the windows are gone when the checks after RunModal run. The score is
// then judged by staff count, staff names, undo count and a picture of the document.
class StaffDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    doc = NewDoc(0, 2, 0);
  }
  void TearDown() override {
    doc->OnCloseDocument();
    DialogTest::TearDown();
  }
  ECConductor* Conductor() { return doc->GetBaseEvent()->GetConductor(); }
  // Named staves with engine data, as the staff lists show them.
  void AddNamedStaves(int count) {
    // Staves are numbered from 1. The last argument 1 makes GetTrack create the staff and GetData
    // create its engine data; with 0, as used further down, they only look up.
    for (int i = 1; i <= count; ++i) {
      ECBase* staff = Conductor()->GetTrack(1, i, 1);
      staff->GetData(0, 1);
      CString name;
      name.Format("Staff %d", i);
      // Text type 3 is what NameOf searches for, so this child is what gives the staff its name
      // here. The staff holds the text from AddChild on, and the test never deletes it.
      auto* text = new ECText(3, name);
      MCTime zero(0.0f);
      text->SetTime(&zero);
      staff->AddChild(text, 1);
    }
  }
  // Returns the first ECText child of type 3. A staff that does not exist, one without children
  // and one without such a text all give "", so use Staves() to tell a missing staff from an
  // unnamed one.
  std::string NameOf(int number) {
    ECBase* staff = Conductor()->GetTrack(1, number, 0);
    if (!staff || !staff->GetChildren()) return "";
    // GetNext both returns the child and advances pos, so it may be called only once per pass.
    for (POSITION pos = staff->GetChildren()->GetHeadPosition(); pos;)
      if (auto* text = dynamic_cast<ECText*>(staff->GetChildren()->GetNext(pos)))
        if (text->GetTextType() == 3) return text->GetText().c_str();
    return "";
  }
  int Staves() { return Conductor()->GetMaxTrackNumber(1); }
  // Gives the selected row counted from 0, or CB_ERR (-1) when nothing is selected; callers that
  // go on to read the text must check for that.
  static int Row(HWND h, int id) { return (int)::SendDlgItemMessage(h, id, CB_GETCURSEL, 0, 0); }
  static std::string RowText(HWND h, int id, int row) {
    // CB_GETLBTEXT takes no buffer size, so a row's text with its terminator must fit in 128
    // characters. The zero fill makes the result "" if nothing is written.
    char text[128] = {};
    ::SendDlgItemMessage(h, id, CB_GETLBTEXT, (WPARAM)row, (LPARAM)text);
    return text;
  }
  static void Choose(HWND h, int id, int row) {
    ::SendDlgItemMessage(h, id, CB_SETCURSEL, (WPARAM)row, 0);
    // CB_SETCURSEL does not itself send CBN_SELCHANGE, so the notification is sent by hand;
    // without it the dialog would not react to the new row.
    Notify(h, id, CBN_SELCHANGE);
  }
  static bool Enabled(HWND h, int id) { return ::IsWindowEnabled(::GetDlgItem(h, id)); }

  MCOpusDoc* doc = nullptr;
};

}  // namespace

TEST(StaffTables, PositionsKeysAndEnableFlags) {
  struct Position {
    // Location 0 inserts at the reference staff, 1 just after it and 2 after the last staff: with
    // reference 2 of 4 staves, 0 gives 2 and 1 gives 3, while location 2 with 2 staves gives 3
    // whatever the reference. With no staves the position is 1, even for reference 5.
    int location, reference, staves, position;
  } positions[] = {{0, 2, 4, 2}, {1, 2, 4, 3}, {2, 1, 2, 3}, {0, 1, 0, 1}, {2, 5, 0, 1}};
  for (const Position& p : positions)
    EXPECT_EQ(CAddStaff::InsertPosition(p.location, p.reference, p.staves), p.position) << p.location;
  struct Key {
    // Row 0 has no accidentals, rows 1 to 7 count sharps and rows 8 to 14 count flats as row minus
    // 7, so row 10 is 3 flats. KeyRow must undo KeyOfRow for these rows.
    int row, sharps, flats;
  } keys[] = {{0, 0, 0}, {7, 7, 0}, {8, 0, 1}, {10, 0, 3}, {14, 0, 7}};
  for (const Key& k : keys) {
    // Starting at -1, which no row yields, exposes a KeyOfRow that leaves one of the two counts
    // unset.
    int sharps = -1, flats = -1;
    CAddPart::KeyOfRow(k.row, sharps, flats);
    EXPECT_EQ(sharps, k.sharps);
    EXPECT_EQ(flats, k.flats);
    EXPECT_EQ(CAddPart::KeyRow(k.sharps, k.flats), k.row);
  }
  // The flags depend on the staff type. Type 3, the one the Drum row stores, gives 0, which
  // matches the disabled clef, key and instrument lists in the part dialog test.
  EXPECT_EQ(CAddPart::EnableFlags(1), 6);
  EXPECT_EQ(CAddPart::EnableFlags(3), 0);
  EXPECT_EQ(CAddPart::EnableFlags(0), 7);
}

TEST_F(StaffDialogTest, AddingThreeStavesAfterTheLastIsOneUndoStep) {
  AddNamedStaves(2);
  // Taken after the named staves are in place, so that undoing the dialog's work must lead back to
  // exactly this state.
  const std::string before = Picture(doc);
  CAddStaff dialog;
  const INT_PTR result = RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
                                    // The track list only matters for a location relative to a
                                    // chosen staff, so it is disabled while the location is after
                                    // the last one.
                                    EXPECT_FALSE(Enabled(h, IDC_AS_TRACK)) << "after the last staff";
                                    ::SetDlgItemInt(h, IDC_AS_COUNT, 3, FALSE);
                                    Screenshot(h, "add_staff");
                                    Click(h, IDOK);
                                  }});
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(Staves(), 5);
  // Several staves added together take their own staff number into the name, here 3 to 5; a single
  // staff added without a name is plain "Track", as the next test shows.
  EXPECT_EQ(NameOf(3), "Track3");
  EXPECT_EQ(NameOf(4), "Track4");
  EXPECT_EQ(NameOf(5), "Track5");
  EXPECT_EQ(NameOf(2), "Staff 2");
  CString label;
  doc->GetBaseEvent()->GetUndoString(label, -1);
  EXPECT_STREQ(label.c_str(), "Add Staff");
  // Three staves were added but the count is 1, so a single Undo has to take all of them out.
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), 1);
  doc->GetBaseEvent()->Undo(1);
  EXPECT_EQ(Picture(doc), before);
  // The part and location are kept for the next time.
  EXPECT_STREQ(PfGetProfileString("Settings\\AddStaff", "Part", "").c_str(), "<Default>");
}

TEST_F(StaffDialogTest, PartsSetUpClefKeysAndChannels) {
  AddNamedStaves(1);
  // AddStaves is given only a part's label, so the definitions must be in the part box before it
  // is called. The last argument is the position where the new staff is then found.
  MCPartBox box;
  box.AddDefaultParts();
  CAddStaff::AddStaves(doc, "<Default>", "", 1, 2);
  EXPECT_EQ(NameOf(2), "Track");
  MCTime zero(0.0f);
  // A grand staff: two keys, on voices 0 and 5.
  CString piano = "Organ";
  box.AddPart(piano, 1, 3, 2, 0, 1, 19);
  CAddStaff::AddStaves(doc, "Organ", "Organ", 1, 3);
  auto* organ = dynamic_cast<ECStaff*>(Conductor()->GetTrack(1, 3, 0));
  ASSERT_NE(organ, nullptr);
  EXPECT_EQ(NameOf(3), "Organ");
  for (int hand = 0; hand < 2; ++hand) {
    ECKey* key = organ->GetKeyAtTime(zero, (unsigned char)hand);
    ASSERT_NE(key, nullptr) << hand;
    EXPECT_EQ(key->GetNumSharps(), 2);
    EXPECT_EQ(key->GetMode(), 1);
    // The low four bits of the voice word are the voice, so the first key is on voice 0 and the
    // second on 1 * 5 = 5.
    EXPECT_EQ(key->GetVoiceTrack()->GetValue() & 0xF, hand * 5);
  }
  // A drum part routes voices 0 to 7 to channel 10.
  CAddStaff::AddStaves(doc, "Drums", "", 1, 4);
  auto* drums = dynamic_cast<ECStaff*>(Conductor()->GetTrack(1, 4, 0));
  ASSERT_NE(drums, nullptr);
  auto* data = dynamic_cast<DCsqTrack*>(drums->GetData(0, 0));
  ASSERT_NE(data, nullptr);
  // Channels are counted from 0 here, so 9 is MIDI channel 10, the usual percussion channel.
  for (unsigned voice = 0; voice < 8; ++voice) EXPECT_EQ(data->GetVoiceMap(voice)->GetChannel(), 9u) << voice;
  ECClef* clef = drums->GetClefAtTime(zero, 0);
  ASSERT_NE(clef, nullptr);
  EXPECT_EQ(clef->GetClefType(), 8);
  // An unknown part still makes a staff.
  CAddStaff::AddStaves(doc, "No Such Part", "", 1, 5);
  EXPECT_EQ(Staves(), 5);
}

TEST_F(StaffDialogTest, DefinePartListsAndDrumType) {
  std::vector<std::string> major;
  int minorRow = -1, flatsRow = -1;
  bool clefEnabled = true, keysEnabled = true, instrumentEnabled = true;
  int clefRow = -1;
  CAddPart dialog;
  CString label;
  int defined = -1;
  RunModal(dialog,
           [&] {
             // DefinePart reports through its own return value and fills label, so that value is
             // captured here and the 0 handed to RunModal means nothing.
             defined = dialog.DefinePart(label);
             return (INT_PTR)0;
           },
           {[&](HWND h) {
             // The 15 rows are those KeyOfRow accepts, 0 to 14; row 7, with seven sharps, is
             // C-Sharp.
             for (int i = 0; i < 15; ++i) major.push_back(RowText(h, IDC_AP_MAJOR, i));
             Choose(h, IDC_AP_MAJOR, 10);  // E-Flat
             // Choosing a major key also moves the other lists to the same signature: E-flat major
             // and its relative minor share row 10, and the flats list goes to 10 - 7 = 3.
             minorRow = Row(h, IDC_AP_MINOR);
             flatsRow = Row(h, IDC_AP_FLATS);
             Screenshot(h, "define_part");
             Choose(h, IDC_AP_TYPE, 2);  // Drum
             clefEnabled = Enabled(h, IDC_AP_CLEF);
             keysEnabled = Enabled(h, IDC_AP_MAJOR);
             instrumentEnabled = Enabled(h, IDC_AP_INSTRUMENT);
             // Choosing Drum sets the clef to row 8 as well as disabling the list, so the stored
             // part gets clef 8 without the user picking it.
             clefRow = Row(h, IDC_AP_CLEF);
             Click(h, IDOK);  // no label: told, stays open
             ::SetDlgItemText(h, IDC_AP_LABEL, "Kit");
             Click(h, IDOK);
           }});
  EXPECT_EQ(major[7], "C-Sharp");
  EXPECT_EQ(std::count(major.begin(), major.end(), "C-Charp"), 0);
  EXPECT_EQ(minorRow, 10);
  EXPECT_EQ(flatsRow, 3);
  EXPECT_FALSE(clefEnabled);
  EXPECT_FALSE(keysEnabled);
  EXPECT_FALSE(instrumentEnabled);
  EXPECT_EQ(clefRow, 8);
  EXPECT_EQ(TheAnswers().asked, std::vector<std::string>{"You must provide a label for the part."});
  EXPECT_EQ(defined, 1);
  EXPECT_STREQ(label.c_str(), "Kit");
  EXPECT_EQ(dialog.m_part.staffType, 3);
  EXPECT_EQ(dialog.m_part.clef, 8);
  // The three flats chosen before the switch to Drum are still stored; disabling the key lists
  // does not reset them.
  EXPECT_EQ(dialog.m_part.flats, 3);
  EXPECT_EQ(dialog.m_part.mode, 0);
  EXPECT_EQ(dialog.m_part.program, -1);
}

TEST_F(StaffDialogTest, AScoreWithoutStavesDisablesTheLocation) {
  bool radios = true, track = true;
  CAddStaff dialog;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             // Joined with "or", so a single radio button left enabled is enough to fail the check
             // below.
             radios = Enabled(h, IDC_AS_BEFORE) || Enabled(h, IDC_AS_AFTER) || Enabled(h, IDC_AS_LAST);
             track = Enabled(h, IDC_AS_TRACK);
             ::SetDlgItemText(h, IDC_AS_NAME, "Flute");
             Click(h, IDOK);
           }});
  EXPECT_FALSE(radios);
  EXPECT_FALSE(track);
  ASSERT_EQ(Staves(), 1);
  EXPECT_EQ(NameOf(1), "Flute");
}

TEST_F(StaffDialogTest, RemovingKeepsOneStaffAndNothingCheckedKeepsTheHistory) {
  AddNamedStaves(3);
  // Puts one step in the undo history, so that a count of 1 later means it was kept and 0 means it
  // was cleared.
  NoteStep(doc, "Add Note", 1, 0.0f);
  const std::string before = Picture(doc);
  // None checked: no warning, nothing changes, the history stays.
  int warned = 0;
  CRemoveStaff none;
  const INT_PTR nothing = RunModal(none, [&] { return none.DoModalForDocument(doc); }, {[&](HWND h) {
                                     Click(h, IDC_RS_NONE);
                                     Screenshot(h, "remove_staves");
                                     // The watcher must be in place before OK is clicked, because
                                     // a warning would open its own modal loop inside that click.
                                     // It cancels the warning and counts it, so an unexpected one
                                     // shows up as a failed check and not as a hang.
                                     auto warn =
                                         Drive([] { return WindowTitled("Cannot Undo Remove Staff"); }, {[&](HWND w) {
                                                 ++warned;
                                                 Click(w, IDCANCEL);
                                               }});
                                     Click(h, IDOK);
                                     // The warning never came, so this watcher is still waiting.
                                     // Retire it by hand, or it could answer the window of the
                                     // same title in the second half with Cancel.
                                     warn->alive = false;
                                     warn->steps.clear();
                                     warn->index = 0;
                                   }});
  EXPECT_NE(nothing, IDOK);
  EXPECT_EQ(warned, 0);
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), 1);
  EXPECT_EQ(Picture(doc), before);

  // All checked: every staff but the first goes, after consent.
  CRemoveStaff all;
  const INT_PTR result = RunModal(all, [&] { return all.DoModalForDocument(doc); }, {[&](HWND h) {
                                    // Checking every row still leaves the first staff in place, so
                                    // three staves become one and "Staff 1" survives.
                                    Click(h, IDC_RS_ALL);
                                    auto consent = Drive([] { return WindowTitled("Cannot Undo Remove Staff"); },
                                                         {[&](HWND w) { Click(w, IDOK); }});
                                    Click(h, IDOK);
                                  }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Staves(), 1);
  EXPECT_EQ(NameOf(1), "Staff 1");
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), 0);
}

TEST_F(StaffDialogTest, ThePatchOfANewStaffIsSentToItsDevice) {
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  PfMediaTestReset();
  CPortlane* portlane = CPortlane::InitPortlane();
  ASSERT_NE(portlane, nullptr);
  portlane->Initialize(MD_INIT_MIDI);
  ASSERT_EQ(portlane->OpenDevice(0, 1, 1), 1);  // the recording output
  MCPartBox box;
  box.AddDefaultParts();
  ECStaff* bass = CAddStaff::AddStaffFromPart(doc, "Bass", "", 1, 0);
  ASSERT_NE(bass, nullptr);
  auto* data = dynamic_cast<DCsqTrack*>(bass->GetData(0, 0));
  ASSERT_NE(data, nullptr);
  // Device and channel are set on voice 0's map before sending; channel 2 becomes the low half of
  // the status bytes, giving 0xB2 and 0xC2.
  data->GetVoiceMap(0)->SetDevice(1);  // the recording output
  data->GetVoiceMap(0)->SetChannel(2);
  // Drops whatever was recorded while setting up, so the four messages counted below come from
  // SendStaffPatch alone.
  PfMediaClearRecorded();
  CAddStaff::SendStaffPatch(bass, 0);
  ASSERT_TRUE(PfMediaWaitRecorded(4, 5000));
  const auto sent = PfMediaRecorded();
  ASSERT_EQ(sent.size(), 4u);
  // The order matters in MIDI: all sound off (controller 120), then bank select high (controller
  // 0) and low (controller 32), then the program change, since a bank takes effect only with the
  // program change that follows. The 32 in the third message is a controller number, in the last
  // the program.
  EXPECT_EQ(sent[0].bytes, (std::vector<BYTE>{0xB2, 120, 0}));
  EXPECT_EQ(sent[1].bytes, (std::vector<BYTE>{0xB2, 0, 0}));
  EXPECT_EQ(sent[2].bytes, (std::vector<BYTE>{0xB2, 32, 0}));
  EXPECT_EQ(sent[3].bytes, (std::vector<BYTE>{0xC2, 32}));
  // A staff without engine data sends nothing.
  CAddStaff::SendStaffPatch(nullptr, 0);
  CPortlane::ExitPortlane();
}

TEST_F(StaffDialogTest, PartMenuDefinesAndRemovesParts) {
  std::string chosenAfterDefine, chosenAfterRemove;
  int rowsAfterDefine = 0, rowsAfterRemove = 0;
  CAddStaff dialog;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             // Set up before the menu command, because SendMessage returns only once the Define
             // Part dialog it opens has closed. After that the part list can be read at once.
             auto define = Drive([] { return WindowTitled("Define Part"); }, {[&](HWND d) {
                                   ::SetDlgItemText(d, IDC_AP_LABEL, "Horn");
                                   Click(d, IDOK);
                                 }});
             ::SendMessage(h, WM_COMMAND, MAKEWPARAM(ID_PART_NEW, 0), 0);
             chosenAfterDefine = RowText(h, IDC_AS_PART, Row(h, IDC_AS_PART));
             rowsAfterDefine = (int)::SendDlgItemMessage(h, IDC_AS_PART, CB_GETCOUNT, 0, 0);
             ::SendMessage(h, WM_COMMAND, MAKEWPARAM(ID_PART_REMOVE, 0), 0);
             // Removing the chosen part leaves no row selected, so Row gives -1 and the text is
             // not asked for.
             chosenAfterRemove = Row(h, IDC_AS_PART) < 0 ? "" : RowText(h, IDC_AS_PART, Row(h, IDC_AS_PART));
             rowsAfterRemove = (int)::SendDlgItemMessage(h, IDC_AS_PART, CB_GETCOUNT, 0, 0);
             Click(h, IDCANCEL);
           }});
  EXPECT_EQ(chosenAfterDefine, "Horn");
  EXPECT_EQ(rowsAfterDefine, 7) << "the six default parts and the new one";
  EXPECT_EQ(chosenAfterRemove, "");
  EXPECT_EQ(rowsAfterRemove, 6);
  // Cancel discards only the staff: the part changes above were already made by the menu commands.
  EXPECT_EQ(Staves(), 0) << "cancel adds nothing";
}

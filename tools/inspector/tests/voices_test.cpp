// The voice record, the channel box and the patch list of the staff
// instrument page: merging over staves, the messages a program choice sends
// (read on the in-process recording output), the channel colours and the
// program changes listed.
#include <QTest>

#include "inspector/InspectorVoices.h"
#include "inspector_support.h"
#include "interface/controls/MCDeviceBox.h"
#include "interface/controls/MCTimeEdit.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqTrack.h"

namespace inspectortest {
namespace {

const int kRecorder = 1;  // the in-process recording output

// Test fixture with three staves and an open recording output. The helpers take staff numbers from
// 1, but voices and channels from 0, so Map(1, 0, 1, 3) puts the first voice of staff 1 on device
// 1, and its messages carry the status bytes 0xB3 and 0xC3.
class VoiceTest : public InspectorTest {
 protected:
  void SetUp() override {
    InspectorTest::SetUp();
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    ASSERT_TRUE(PfMediaTestReset());
    portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    ASSERT_EQ(portlane->Initialize(MD_INIT_MIDI), 1);
    ASSERT_EQ(portlane->OpenDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, kRecorder), 1);
    conductor = doc->GetBaseEvent()->GetConductor();
    // The helpers below look staves up by number and use the result unchecked, so a test that
    // needs a fourth staff has to extend this loop first.
    for (int n = 2; n <= 3; ++n) conductor->GetTrack(1, n, 1);
    // Empties the recording last, so that each test counts only the messages it causes itself.
    PfMediaClearRecorded();
  }
  void TearDown() override {
    CPortlane::ExitPortlane();
    InspectorTest::TearDown();
  }
  ECStaff* Staff(int n) { return static_cast<ECStaff*>(conductor->GetTrack(1, n, 0)); }
  DCsqStaff* Data(int n) { return dynamic_cast<DCsqStaff*>(Staff(n)->GetData(0, 1)); }
  void Map(int staff, int voice, int device, int channel) {
    Data(staff)->GetVoiceMap((unsigned)voice)->SetDevice((unsigned)device);
    Data(staff)->GetVoiceMap((unsigned)voice)->SetChannel((unsigned)channel);
  }
  // A program change of the staff's voice at a time in quarter notes.
  ECProgramChange* Patch(int staff, int voice, float time, int msb, int lsb, int program) {
    // The last argument 1 has the envelope made when the voice has none yet. Program() passes 0
    // instead and takes a null envelope as an answer.
    ECPatchEnv* envelope = CVoiceInfo::PatchEnv(Staff(staff), voice, 1);
    EXPECT_NE(envelope, nullptr);
    auto* change = new ECProgramChange;
    MCTime at(time);
    change->SetTime(&at);
    // The value packs both bank bytes with the program. CVoiceInfo reports the bank as one number,
    // msb * 128 + lsb, so msb 1 and lsb 2 read back as bank 130.
    change->SetValue(ECPatchEnv::MakePatchValue((BYTE)msb, (BYTE)lsb, (BYTE)program));
    change->SetVoiceTrack(voice, Staff(staff)->GetTrack());
    EXPECT_TRUE(envelope->AddChild(change, 1));
    return change;
  }
  // Replaces the contents of the list. A number may be given twice, which the patch list test uses
  // to pass the same staff two times.
  void Staves(MCVoiceStaves& list, std::initializer_list<int> numbers) {
    list.RemoveAll();
    for (int n : numbers) list.AddTail(Staff(n));
  }
  // Copies each recorded message into a vector of ints, so that whole sequences can be compared
  // with one EXPECT_EQ against literal bytes.
  static std::vector<std::vector<int>> Sent() {
    std::vector<std::vector<int>> out;
    for (const PfRecordedMidi& m : PfMediaRecorded()) out.emplace_back(m.bytes.begin(), m.bytes.end());
    return out;
  }
  CPortlane* portlane = nullptr;
  ECConductor* conductor = nullptr;
};

// A part on which the selected staves agree has its value and state 1; a part on which they differ
// has the value -1 and state 3.
TEST_F(VoiceTest, TheVoiceRecordMergesTheSelectedStaves) {
  Map(1, 0, 1, 3);
  Map(2, 0, 0, 3);
  Map(3, 0, 1, 9);
  Patch(1, 0, 2.0f, 1, 2, 40);  // the first change lies after zero
  Patch(2, 0, 0.0f, 0, 0, 40);
  CVoiceInfo::PatchEnv(Staff(3), 0, 1);  // an envelope without points
  struct Case {
    std::vector<int> staves;
    int device, channel, bank, program;
    int states[5];
    const char* fileEnd;
  };
  // Staff 1 alone gives bank 1 * 128 + 2 = 130. With staff 2 added, the devices (1 and 0) and the
  // banks (130 and 0) differ, while channel 3 and program 40 agree. Staff 3 has no points and
  // falls back to bank 0 and program 0; its channel 9 selects the drum file.
  const Case cases[] = {
      {{1}, 1, 3, 130, 40, {1, 1, 1, 1, 1}, "\\General Midi.INI"},
      {{1, 2}, -1, 3, -1, 40, {3, 1, 3, 1, 1}, "\\General Midi.INI"},
      {{3}, 1, 9, 0, 0, {1, 1, 1, 1, 1}, "\\General Midi Drums.INI"},
  };
  for (const Case& c : cases) {
    CVoiceInfo info;
    info.SetVoice(0);
    MCVoiceStaves staves;
    for (int n : c.staves) staves.AddTail(Staff(n));
    ASSERT_EQ(info.UpdateInfo(&staves), 1);
    EXPECT_EQ(info.GetDevice(), c.device) << c.staves.size();
    EXPECT_EQ(info.GetChannel(), c.channel);
    EXPECT_EQ(info.GetBank(), c.bank);
    EXPECT_EQ(info.GetProgram(), c.program);
    for (int f = 0; f < 5; ++f) EXPECT_EQ(info.GetState((CVoiceInfo::Field)f), c.states[f]) << f;
    const CString file = info.GetInstrumentFile();
    // Only the end of the path is compared, because the folder in front of it is not fixed by the
    // test. The size check comes first, so that the substr start cannot wrap below zero.
    const std::string end = c.fileEnd;
    EXPECT_TRUE(std::string((const char*)file).size() >= end.size() &&
                std::string((const char*)file).substr(file.GetLength() - end.size()) == end)
        << (const char*)file;
  }
  // Two devices: the next channel change leaves no file to read.
  CVoiceInfo mixed;
  mixed.SetVoice(0);
  MCVoiceStaves both;
  Staves(both, {1, 2});
  mixed.UpdateInfo(&both);
  // Staves 1 and 2 leave the device at -1, and setting the channel does not settle it, so the file
  // name has to come back empty.
  mixed.SetChannel(4);
  EXPECT_TRUE(mixed.GetInstrumentFile().IsEmpty());
  EXPECT_EQ(mixed.UpdateInfo(nullptr), 0);
}

TEST_F(VoiceTest, AProgramChoiceSendsSoundOffBankAndProgramOncePerStaff) {
  Map(1, 0, 1, 3);
  Map(2, 0, 1, 3);
  CVoiceInfo info;
  info.SetVoice(0);
  MCVoiceStaves staves;
  Staves(staves, {1, 2});
  info.UpdateInfo(&staves);
  // Bank 261 has to be split again when sent: 261 = 2 * 128 + 5, which gives 2 for controller 0
  // and 5 for controller 32.
  info.SetBank(2 * 128 + 5);
  info.SetProgram(17);
  info.SendProgram(&staves);
  // Eight messages are four for each of the two staves. Both staves share device 1 and channel 3,
  // and the sequence is still sent once per staff.
  ASSERT_TRUE(PfMediaWaitRecorded(8, 2000));
  // In MIDI terms: all sound off (controller 120), bank select high (0) and low (32), then the
  // program change. The order matters, since a bank select takes effect with the program change
  // that follows it.
  const std::vector<std::vector<int>> once = {{0xB3, 120, 0}, {0xB3, 0, 2}, {0xB3, 32, 5}, {0xC3, 17}};
  std::vector<std::vector<int>> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(Sent(), twice);

  // Unknown parts send nothing: no device or channel, nothing at all; no
  // bank, no bank select; no program, no program change.
  Map(2, 0, 0, 5);
  // Staff 2 was just moved to device 0 while staff 1 stays on device 1, so the merged device is -1
  // and SendProgram has no output to use.
  CVoiceInfo differ;
  differ.SetVoice(0);
  differ.UpdateInfo(&staves);
  ASSERT_EQ(differ.GetDevice(), -1);
  PfMediaClearRecorded();
  differ.SendProgram(&staves);
  MCVoiceStaves one;
  Staves(one, {1});
  CVoiceInfo noBank;
  noBank.SetVoice(0);
  noBank.UpdateInfo(&one);
  // Channel 6 differs from the mapped channel 3, so the expected bytes 0xB6 and 0xC6 also show
  // that the record's own channel is used and not the staff's.
  noBank.SetChannel(6);
  noBank.SetBank(-1);
  noBank.SetProgram(9);
  noBank.SendProgram(&one);
  ASSERT_TRUE(PfMediaWaitRecorded(2, 2000));
  // The wait above returns once two messages are there. This pause gives any surplus message, such
  // as a bank select or one from the differing record, time to arrive and fail the comparison.
  QTest::qWait(50);
  EXPECT_EQ(Sent(), (std::vector<std::vector<int>>{{0xB6, 120, 0}, {0xC6, 9}}));
}

TEST_F(VoiceTest, ApplyWritesOnlyThePartsTheUserChanged) {
  Map(1, 0, 1, 3);
  Map(2, 0, 0, 4);
  Patch(1, 0, 0.0f, 0, 1, 10);
  Patch(2, 0, 0.0f, 0, 2, 20);
  CVoiceInfo info;
  info.SetVoice(0);
  MCVoiceStaves staves;
  Staves(staves, {1, 2});
  // The two staves differ in device, channel, bank and program, so the merged record knows none of
  // them. Setting the channel below makes it the one part that may be written.
  info.UpdateInfo(&staves);
  info.SetChannel(7);
  ECPerformance* performance = doc->GetBaseEvent();
  // BeginUndo and EndUndo bracket the Apply. UpdateEvent only gathers commands, one call per
  // staff, and the tree is changed by commands.Apply().
  MCCommandMgr::BeginUndo(performance, "Edit Staff");
  MCInspectorCommands commands;
  for (POSITION pos = staves.GetHeadPosition(); pos;) info.UpdateEvent(staves.GetNext(pos), commands);
  ASSERT_FALSE(commands.IsEmpty());
  commands.Apply(performance);
  MCCommandMgr::EndUndo(performance);
  PfUiProcessPending();
  // Each staff keeps its device and patch; both move to channel 7.
  for (int n : {1, 2}) {
    // A fresh record for one staff reads the result back from the tree. The bank equals n because
    // the patches were made with lsb 1 and 2, and the program is 10 or 20.
    CVoiceInfo after;
    after.SetVoice(0);
    MCVoiceStaves one;
    Staves(one, {n});
    after.UpdateInfo(&one);
    EXPECT_EQ(after.GetChannel(), 7) << n;
    EXPECT_EQ(after.GetDevice(), n == 1 ? 1 : 0) << n;
    EXPECT_EQ(after.GetBank(), n) << n;
    EXPECT_EQ(after.GetProgram(), n * 10) << n;
  }
}

}  // namespace
}  // namespace inspectortest

namespace inspectortest {
namespace {

// Draws one item of the box into a white 40 x 16 picture.
struct ItemPicture {
  ItemPicture() {
    dc.CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // The first 40 is the size of the header structure, the second the width in pixels; 16 is the
    // height and 32 the bits per pixel.
    info.bmiHeader = BITMAPINFOHEADER{40, 40, 16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    target.Attach(::CreateDIBSection(dc.m_hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    old = dc.SelectObject(&target);
    dc.FillSolidRect(0, 0, 40, 16, RGB(255, 255, 255));
  }
  // The old bitmap has to go back before the members are destroyed: target is declared after dc
  // and so is deleted first, and a bitmap still selected into a device context cannot be deleted.
  ~ItemPicture() { dc.SelectObject(old); }
  // Calls DrawItem directly with a hand-filled structure, so the result depends neither on the box
  // being painted on screen nor on its list being open.
  void Draw(CChanBox& box, int index, UINT state) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.itemID = (UINT)index;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hDC = dc.m_hDC;
    item.rcItem = CRect(0, 0, 40, 16);
    box.DrawItem(&item);
  }
  // Pixels whose colour is near the given one.
  int Count(COLORREF colour) {
    // Near means less than 40 away in each of red, green and blue. The test's blue, red and green
    // lie at least 127 apart in some component, so a pixel cannot count for two of them.
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 40; ++x) {
        const COLORREF p = dc.GetPixel(x, y);
        if (abs(GetRValue(p) - GetRValue(colour)) < 40 && abs(GetGValue(p) - GetGValue(colour)) < 40 &&
            abs(GetBValue(p) - GetBValue(colour)) < 40)
          ++n;
      }
    return n;
  }
  CDC dc;
  CBitmap target;
  CBitmap* old = nullptr;
};

TEST_F(VoiceTest, TheChannelBoxColoursEachChannelByItsUse) {
  // Every voice away on device 2 but: staff 1 voice 1 on channel 1, voice 2
  // on channel 2, staff 2 voice 1 on channel 3, all of device 1.
  for (int staff = 1; staff <= 3; ++staff)
    for (int voice = 0; voice < 8; ++voice) Map(staff, voice, 2, 0);
  // With all other voices on device 2, these three are the only uses of device 1, and they cover
  // the cases of the box's own voice, another voice of its staff and another staff.
  Map(1, 0, 1, 0);
  Map(1, 1, 1, 1);
  Map(2, 0, 1, 2);
  CChanBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                         CRect(10, 10, 70, 200), frame, 4312));
  // The item index is the channel counted from 0, while the text shows it counted from 1.
  for (int k = 1; k <= 16; ++k) {
    CString text;
    text.Format("%d", k);
    box.AddString(text);
  }
  EXPECT_EQ(box.GetDrawCode(0), 0) << "no engine yet";
  box.SetSequence(doc->GetSequence());
  box.SetVoiceTrack(0, 1);
  box.SetDevChan(1, 0);
  const COLORREF blue = RGB(0, 0, 255), red = RGB(255, 0, 0), green = RGB(0, 0x7F, 0);
  const COLORREF buttonText = ::GetSysColor(COLOR_BTNTEXT);
  struct Case {
    int voice, channel, code;
    COLORREF colour;
  };
  // Seen from voice 0 of staff 1, channel 0 is its own (code 1), channel 1 belongs to another
  // voice of the same staff (2), channel 2 to another staff (3), and channel 3 is free (0). Voice
  // 14 stands for all voices: no single voice is the box's own, so channel 0 gets code 2.
  for (const Case& c : {Case{0, 0, 1, blue}, Case{0, 1, 2, buttonText}, Case{0, 2, 3, red}, Case{0, 3, 0, green},
                        Case{14, 0, 2, buttonText}}) {
    box.SetVoiceTrack(c.voice, 1);
    EXPECT_EQ(box.GetDrawCode(c.channel), c.code) << c.voice << "/" << c.channel;
    // A new white picture for each case, so that pixels of the case before are not counted.
    ItemPicture picture;
    picture.Draw(box, c.channel, 0);
    EXPECT_GT(picture.Count(c.colour), 0) << c.voice << "/" << c.channel;
    // For code 2 the expected colour is the button text colour, so all three of the other colours
    // have to be absent.
    for (COLORREF other : {blue, red, green}) {
      if (other != c.colour) {
        EXPECT_EQ(picture.Count(other), 0) << c.voice << "/" << c.channel;
      }
    }
  }
  box.SetDevChan(-1, 0);
  EXPECT_EQ(box.GetDrawCode(0), 0) << "unknown device";

  // Disabled: the channel in grey, without the colours of its use.
  box.EnableWindow(FALSE);
  ItemPicture disabled;
  // The item is drawn as selected on purpose: the grey of the disabled box must win over the
  // selection's colours too.
  disabled.Draw(box, 0, ODS_SELECTED);
  EXPECT_GT(disabled.Count(::GetSysColor(COLOR_GRAYTEXT)), 0);
  for (COLORREF colour : {blue, red, green}) EXPECT_EQ(disabled.Count(colour), 0);
  box.DestroyWindow();
}

TEST_F(VoiceTest, ThePatchListNamesEachProgramChangeOnce) {
  Patch(1, 0, 0.0f, 0, 0, 40);
  CPatchList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS,
                          CRect(10, 10, 250, 120), frame, 4323, 1));
  const CString file = MCDeviceList::GetInstrumentFile(1, 0);
  // The same staff twice: its point is listed once; one voice, no suffix.
  MCVoiceStaves staves;
  Staves(staves, {1, 1});
  // 14 asks for the changes of all voices. The voice suffix appears only when more than one voice
  // has changes, so this single entry reads plain "Violin".
  list.Fill(&staves, 14, file);
  ASSERT_EQ(list.GetItemCount(), 1);
  CString zero;
  MCTime start(0.0f);
  // The expected text comes from the same formatter the time column is compared with, so the test
  // does not fix a time format of its own.
  MCTimeEdit::FormatTimeString(zero, start, 1, FALSE, FALSE);
  EXPECT_EQ(list.GetItemText(0, 0), zero);
  EXPECT_EQ(list.GetItemText(0, 1), "Violin");
  // A second voice: with all voices each name says its voice; with one voice
  // only that voice's changes, without a suffix.
  Patch(1, 1, 4.0f, 0, 0, 0);
  list.Fill(&staves, 14, file);
  ASSERT_EQ(list.GetItemCount(), 2);
  EXPECT_EQ(list.GetItemText(0, 1), "Violin (voice 1)");
  EXPECT_EQ(list.GetItemText(1, 1), "Acoustic Grand Piano (voice 2)");
  // Voice index 1 is the second voice, shown as "voice 2" above; its program 0 is the piano.
  list.Fill(&staves, 1, file);
  ASSERT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetItemText(0, 1), "Acoustic Grand Piano");
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  CTypedPtrList<MCEventList, ECBase*> selected;
  EXPECT_EQ(list.GetSelectedPatches(selected), 1);
  // FindPatch is the way back from a program change to its row, here the only row, 0.
  EXPECT_EQ(list.FindPatch(selected.GetHead()), 0);
  list.ClearSelection();
  EXPECT_EQ(list.GetSelectedPatches(selected), 0);
  // A null staff list empties the control instead of leaving the old rows.
  list.Fill(nullptr, 14, file);
  EXPECT_EQ(list.GetItemCount(), 0);
  list.DestroyWindow();
}

}  // namespace
}  // namespace inspectortest

namespace inspectortest {
namespace {

// Adds the inspector sheet to the fixture. Tests select staves, act on the instrument page by
// sending the messages its controls would send, press Apply and read the tree or the recording.
class InstrumentPageTest : public VoiceTest {
 protected:
  void SetUp() override {
    VoiceTest::SetUp();
    sheet = new CInspector(frame);
    ASSERT_TRUE(sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0));
    // Puts all 24 voices on the recorder and channel 3, so that whatever the page sends can be
    // recorded and carries 0xB3 or 0xC3. Tests that need differing voices map them again before
    // Select().
    for (int staff = 1; staff <= 3; ++staff)
      for (int voice = 0; voice < 8; ++voice) Map(staff, voice, kRecorder, 3);
  }
  void TearDown() override {
    // The sheet's window goes before the base class shuts the MIDI engine down. A test that
    // destroys the sheet itself must set the pointer to null, or this line would use a deleted
    // object.
    if (sheet && sheet->m_hWnd) sheet->DestroyWindow();
    VoiceTest::TearDown();
  }
  PCsqStaffInstrument* Select(std::initializer_list<int> numbers) {
    selection.RemoveAll();
    for (int n : numbers) selection.AddTail(Staff(n));
    EXPECT_EQ(sheet->ShowProperties(selection), 1);
    // Finds the page by its type, so the tests do not depend on its position among the tabs. Null
    // means the selection offers no such page.
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (auto* page = dynamic_cast<PCsqStaffInstrument*>(sheet->GetPage(i))) {
        sheet->SetActivePage(i);
        return page;
      }
    return nullptr;
  }
  BOOL ApplyEnabled() { return ::IsWindowEnabled(::GetDlgItem(sheet->m_hWnd, ID_APPLY_NOW)); }
  void Apply() {
    sheet->PressButton(PSBTN_APPLYNOW);
    PfUiProcessPending();
  }
  // The tree item whose text holds the text.
  HTREEITEM Item(PCsqStaffInstrument* page, const char* text) {
    // The second search, over visible items, runs only if the first finds nothing.
    return page->GetTree().GetNextItemWithString(text, page->GetTree().GetRootItem(), TVGN_NEXT, 0)
               ?: page->GetTree().GetNextItemWithString(text, page->GetTree().GetRootItem(), TVGN_NEXTVISIBLE, 0);
  }
  std::string Selected(PCsqStaffInstrument* page) {
    HTREEITEM item = page->GetTree().GetSelectedItem();
    // Without the program number the tree shows before the name.
    std::string text = item ? (const char*)page->GetTree().GetItemText(item) : "";
    // Cuts after the first ") ", so an item shown as "40) Violin" gives "Violin"; text without the
    // mark is returned whole.
    const size_t mark = text.find(") ");
    return mark == std::string::npos ? text : text.substr(mark + 2);
  }
  void Choose(PCsqStaffInstrument* page, int id, int index) {
    auto* box = static_cast<CComboBox*>(CWnd::FromHandle(::GetDlgItem(page->m_hWnd, id)));
    box->SetCurSel(index);
    // Setting the selection from code sends no CBN_SELCHANGE, so the page would not notice the
    // choice without this message.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)box->m_hWnd);
  }
  // Returns -1 both when the voice has no patch envelope and when it has no point at exactly this
  // time. The bank part of the value is left out.
  int Program(int staff, int voice, float time = 0.0f) {
    ECPatchEnv* envelope = CVoiceInfo::PatchEnv(Staff(staff), voice, 0);
    MCTime at(time);
    ECEnvPoint* point = envelope ? envelope->GetPointAt(at) : nullptr;
    return point ? (int)ECPatchEnv::GetProgram(point->GetValue()) : -1;
  }
  CInspector* sheet = nullptr;
  MCInspectorEvents selection;
};

// Showing a staff sends its patch but is no edit: Apply stays disabled. A
// program chosen in the tree sounds at once and Apply writes it as one step.
TEST_F(InstrumentPageTest, ShowingSendsAndAChoiceIsOneStep) {
  Patch(1, 0, 0.0f, 0, 0, 40);
  PCsqStaffInstrument* page = Select({1});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Selected(page), "Violin");
  EXPECT_FALSE(page->IsModified());
  EXPECT_FALSE(ApplyEnabled());
  // The state checked is that of a user's change: reading the staff into the record must not mark
  // any of these four parts as changed, or Apply would write them.
  for (int f = 0; f < 4; ++f) EXPECT_NE(page->GetRecord(0).GetState((CVoiceInfo::Field)f), CVoiceInfo::kChanged);
  ASSERT_TRUE(PfMediaWaitRecorded(4, 2000));
  const std::vector<std::vector<int>> shown = Sent();
  // Showing may send more than one round of four messages, so only the first round is compared.
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(std::vector<std::vector<int>>(shown.begin(), shown.begin() + 4),
            (std::vector<std::vector<int>>{{0xB3, 120, 0}, {0xB3, 0, 0}, {0xB3, 32, 0}, {0xC3, 40}}));

  PfMediaClearRecorded();
  HTREEITEM cello = Item(page, "Cello");
  ASSERT_NE(cello, nullptr);
  page->GetTree().SelectItem(cello);
  ASSERT_TRUE(PfMediaWaitRecorded(4, 2000));
  // The program change comes last in a round, so the last message carries the chosen program, 42
  // for the cello.
  EXPECT_EQ(Sent().back(), (std::vector<int>{0xC3, 42}));
  EXPECT_TRUE(page->IsModified());
  ECPerformance* performance = doc->GetBaseEvent();
  const int steps = performance->GetUndoCount();
  Apply();
  EXPECT_EQ(performance->GetUndoCount(), steps + 1);
  EXPECT_EQ(Program(1, 0), 42);
  // The page edits all voices here, so the choice also reaches voices 1 to 7, which had no program
  // change before.
  for (int v = 1; v < 8; ++v) EXPECT_EQ(Program(1, v), 42) << "all voices: " << v;
}

// With all voices, a changed channel goes to every voice; each keeps its
// own device and program.
TEST_F(InstrumentPageTest, AllVoicesTakeOnlyTheChangedPart) {
  for (int v = 0; v < 8; ++v) {
    // Odd voices get the recorder and even ones device 0, each with a channel and program of its
    // own. Device, channel and program therefore all differ across the voices, and a merged value
    // written by mistake would show up below.
    Map(1, v, v % 2 ? kRecorder : 0, v);
    Patch(1, v, 0.0f, 0, 0, 10 + v);
  }
  PCsqStaffInstrument* page = Select({1});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetEditedVoice(), PCsqStaffInstrument::kAllVoices);
  EXPECT_FALSE(ApplyEnabled());
  // Index 5 is channel 5 counted from 0, the value read back from each voice map below.
  Choose(page, IDC_INSTR_CHANNEL, 5);
  EXPECT_TRUE(page->IsModified());
  Apply();
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ((int)Data(1)->GetVoiceMap((unsigned)v)->GetChannel(), 5) << v;
    EXPECT_EQ((int)Data(1)->GetVoiceMap((unsigned)v)->GetDevice(), v % 2 ? kRecorder : 0) << v;
    EXPECT_EQ(Program(1, v), 10 + v) << v;
  }
}

// Find: forward from the selection, backward with Shift, wrapping; Return in
// the find edit searches and neither applies nor closes anything.
TEST_F(InstrumentPageTest, FindWalksTheTreeAndReturnOnlySearches) {
  Patch(1, 0, 0.0f, 0, 0, 40);
  PCsqStaffInstrument* page = Select({1});
  ASSERT_NE(page, nullptr);
  page->Expand(TRUE);
  // "Viol" matches both Violin and Viola. The search starts after the selected item, so a repeated
  // call moves on instead of finding Violin again.
  page->SelectVoice("Viol", 0, 0);
  EXPECT_EQ(Selected(page), "Viola") << "the next one after the selected Violin";
  page->SelectVoice("Viol", 0, 0);
  EXPECT_EQ(Selected(page), "Violin") << "wrapped to the first";
  page->SelectVoice("Viol", 1, 0);
  EXPECT_EQ(Selected(page), "Viola") << "backwards, wrapping from the last";
  // Clears the flag the searches above may have set, so that the final IsModified check speaks for
  // the typed search alone.
  page->SetModifiedFlag(FALSE);
  HWND find = ::GetDlgItem(page->m_hWnd, IDC_INSTR_FIND);
  ::SetWindowText(find, "Contrabass");
  PfUiProcessPending();
  EXPECT_EQ(Selected(page), "Contrabass");
  const int steps = doc->GetBaseEvent()->GetUndoCount();
  ::SetFocus(find);
  Key(find, Qt::Key_Return);
  PfUiProcessPending();
  EXPECT_EQ(Selected(page), "Contrabass");
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), steps) << "Return applied nothing";
  // The item found by typing is a pending choice like a click in the tree. It is still pending
  // after Return, which together with the unchanged undo count shows that nothing was applied.
  EXPECT_TRUE(page->IsModified());
}

// The editor: the sheet follows the page's two sizes; a new change at a free
// time adds a point, at a taken time edits it; a voice's only change goes
// with its envelope in one step; voice 1's change at zero stays.
TEST_F(InstrumentPageTest, ThePatchListEditorAddsEditsAndDeletesChanges) {
  Patch(1, 0, 0.0f, 0, 0, 40);
  PCsqStaffInstrument* page = Select({1});
  ASSERT_NE(page, nullptr);
  const CSize compact = page->GetSize();
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INSTR_LIST, BN_CLICKED),
                    (LPARAM)::GetDlgItem(page->m_hWnd, IDC_INSTR_LIST));
  PfUiProcessPending();
  ASSERT_TRUE(page->IsAdvanced());
  const CSize full = page->GetSize();
  EXPECT_GT(full.cy, compact.cy);
  CRect client;
  page->GetClientRect(&client);
  // The page's window must really have grown to the size it reports, not just returned a new
  // number.
  EXPECT_EQ(client.Height(), full.cy);
  EXPECT_EQ(page->GetPatchList().GetItemCount(), 1);
  sheet->ShowWindow(SW_SHOWNA);
  PfUiProcessPending();
  PfSaveWindowPng(sheet->m_hWnd, uitest::Artifact("inspector-instrument-full.png").c_str());

  // Voice 1's change at zero: selectable, not deletable.
  page->GetPatchList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  PfUiProcessPending();
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, IDC_INSTR_DELETE)));

  // A new change of voice 2 (the voice combo's index 2) at beat 2.
  Choose(page, IDC_INSTR_VOICE, 2);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INSTR_NEW, BN_CLICKED),
                    (LPARAM)::GetDlgItem(page->m_hWnd, IDC_INSTR_NEW));
  // One quarter note after the start is beat 2, since beats are counted from 1.
  MCTime beat(1.0f);
  // FromHandlePermanent returns the page's own control object or null. A temporary wrapper would
  // not be an MCTimeEdit, and the cast would be wrong.
  auto* time = static_cast<MCTimeEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(page->m_hWnd, IDC_INSTR_TIME)));
  ASSERT_NE(time, nullptr);
  time->SetTimeValue(beat, TRUE);
  // The page learns of the new time through this notification, sent here by hand after
  // SetTimeValue.
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INSTR_TIME, MCTimeEdit::kChanged), (LPARAM)time->m_hWnd);
  page->GetTree().SelectItem(Item(page, "Cello"));
  EXPECT_TRUE(page->IsModified());
  Apply();
  EXPECT_EQ(Program(1, 1, 1.0f), 42);
  // The same time again edits that point.
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INSTR_NEW, BN_CLICKED),
                    (LPARAM)::GetDlgItem(page->m_hWnd, IDC_INSTR_NEW));
  time->SetTimeValue(beat, TRUE);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INSTR_TIME, MCTimeEdit::kChanged), (LPARAM)time->m_hWnd);
  page->GetTree().SelectItem(Item(page, "Viola"));
  Apply();
  EXPECT_EQ(Program(1, 1, 1.0f), 41);
  // One point shows that the second Apply changed the cello to the viola in place; a second point
  // at the same time would make the count 2.
  EXPECT_EQ(CVoiceInfo::PatchEnv(Staff(1), 1, 0)->GetPointCount(), 1);

  // Deleting voice 2's only change takes its envelope too, in one step.
  ASSERT_EQ(page->GetPatchList().GetItemCount(), 1);
  page->GetPatchList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  PfUiProcessPending();
  ASSERT_TRUE(::IsWindowEnabled(::GetDlgItem(page->m_hWnd, IDC_INSTR_DELETE)));
  const int steps = doc->GetBaseEvent()->GetUndoCount();
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INSTR_DELETE, BN_CLICKED),
                    (LPARAM)::GetDlgItem(page->m_hWnd, IDC_INSTR_DELETE));
  PfUiProcessPending();
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), steps + 1);
  // Asked for without creating it, the envelope is null: removing the last point removed its
  // holder as well, while the undo count rose by just one.
  EXPECT_EQ(CVoiceInfo::PatchEnv(Staff(1), 1, 0), nullptr);
  EXPECT_EQ(Program(1, 0), 40);
  EXPECT_EQ(page->GetPatchList().GetItemCount(), 0) << "the deleted change is no longer listed";

  // Back to compact; the keys are written when the page goes.
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_INSTR_LIST, BN_CLICKED),
                    (LPARAM)::GetDlgItem(page->m_hWnd, IDC_INSTR_LIST));
  EXPECT_EQ(page->GetSize(), compact);
  PfSaveWindowPng(sheet->m_hWnd, uitest::Artifact("inspector-instrument-compact.png").c_str());
  page->SendMessage(WM_COMMAND, ID_INSTR_SHOW_BANK);
  page->SendMessage(WM_COMMAND, ID_INSTR_BY_BANK);
  sheet->DestroyWindow();  // the sheet goes with its window
  // Keeps TearDown() from touching the sheet, which is deleted along with its window.
  sheet = nullptr;
  // Each default passed here differs from the expected value, for example 1 for Audition where 0
  // is expected, so a key that was not written fails the check.
  EXPECT_EQ(PfGetProfileInt("Components\\Inspector\\Staff\\Instrument", "ShowBank", 0), 1u);
  EXPECT_EQ(PfGetProfileInt("Components\\Inspector\\Staff\\Instrument", "Style", 0), 1u);
  EXPECT_EQ(PfGetProfileInt("Components\\Inspector\\Staff\\Instrument", "ShowProg", 0), 1u);
  EXPECT_EQ(PfGetProfileInt("Components\\Inspector\\Staff\\Instrument", "Audition", 1), 0u);
}

}  // namespace
}  // namespace inspectortest

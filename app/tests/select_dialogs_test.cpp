// Selecting through the Select Events and Mouse Drag Options dialogs: the
// search action's staff, voice and time tests on a score built in code, the
// dialogs driven through their controls, and the settings they keep.
#include "app/CSelectDialogs.h"
#include "app/EditResources.h"
#include "dialog_support.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/registry/EventRegistry.h"
#include "platform/profile.h"

using namespace apptest;

namespace {

class SelectTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Two staves of two measures, two notes a measure (times 0, 2, 4, 6).
    doc = NewDoc(2, 2, 2);
    // One note of staff 2 on voice 3.
    ECMeasure* measure = Conductor()->GetMeasure(2, 1);
    odd = new ECNote(MCTime(1.0f), MCTime(1.0f));
    odd->SetVoiceTrack(3, 2);
    measure->AddChild(odd, 1);
  }
  void TearDown() override {
    doc->OnCloseDocument();
    DialogTest::TearDown();
  }
  ECConductor* Conductor() { return doc->GetBaseEvent()->GetConductor(); }
  // The notes found: staff, voice and time of each, sorted.
  static std::vector<std::string> Found(ACSelect& select) {
    std::vector<std::string> out;
    for (POSITION pos = select.GetEvents().GetHeadPosition(); pos;) {
      ECBase* e = select.GetEvents().GetNext(pos);
      const WORD word = e->GetVoiceTrack() ? e->GetVoiceTrack()->GetValue() : 0xFFFF;
      const int track = (word & 0x8000) ? 2047 : (word >> 4) & 0x7FF;
      const int voice = (word & 0x8000) ? 15 : word & 0xF;
      char text[64];
      snprintf(text, sizeof text, "%d/%d@%g", track, voice, e->GetTime() ? (double)e->GetTime()->GetSeconds() : -1.0);
      out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  int RowOf(HWND h, const char* name) {
    const auto texts = ItemTexts(h, IDC_SE_TYPES);
    for (size_t i = 0; i < texts.size(); ++i)
      if (texts[i] == name) return (int)i;
    return -1;
  }
  void Check(HWND h, const char* name, bool on) {
    const int row = RowOf(h, name);
    ASSERT_GE(row, 0) << name;
    LVITEM item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
    ::SendDlgItemMessage(h, IDC_SE_TYPES, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item);
  }

  MCOpusDoc* doc = nullptr;
  ECNote* odd = nullptr;
};

}  // namespace

TEST_F(SelectTest, TheActionTestsStaffVoiceAndTime) {
  const MCTime end = Conductor()->GetMaxMeasureEndTime();
  auto run = [&](std::function<void(ACSelect&)> set) {
    ACSelect select(MCTime::TimeZero(), end, 3);
    select.AddEvtType(37);
    set(select);
    select.Apply(doc->GetBaseEvent());
    return Found(select);
  };
  EXPECT_EQ(run([](ACSelect&) {}).size(), 9u);
  CUIntArray two;
  two.Add(2);
  EXPECT_EQ(run([&](ACSelect& s) { s.SetTracks(two); }),
            (std::vector<std::string>{"2/0@0", "2/0@2", "2/0@4", "2/0@6", "2/3@1"}));
  CUIntArray voices;
  voices.Add(3);
  EXPECT_EQ(run([&](ACSelect& s) { s.SetVoices(voices); }), std::vector<std::string>{"2/3@1"})
      << "a voice outside the array is not taken, but the walk goes on below";
  // The time range excludes its end.
  EXPECT_EQ(run([&](ACSelect& s) {
              s.SetTracks(two);
              s.SetTimeRange(MCTime(0.0f), MCTime(2.0f), 3);
            }),
            (std::vector<std::string>{"2/0@0", "2/3@1"}));
  // A word with its top bit set (a device and channel) passes both tests.
  odd->GetVoiceTrack()->SetDevice(1);
  EXPECT_EQ(run([&](ACSelect& s) {
              s.SetVoices(voices);
              s.SetTracks(two);
              s.SetTimeRange(MCTime(0.0f), MCTime(2.0f), 3);
            }),
            std::vector<std::string>{"2047/15@1"});
  // Only the given elements themselves when the depth is 0.
  MCEventList given;
  given.AddTail(Conductor()->GetMeasure(1, 1));
  ACSelect shallow(MCTime::TimeZero(), end, 3);
  shallow.AddEvtType(37);
  shallow.SetDepth(0);
  shallow.Apply(&given, 1);
  EXPECT_TRUE(shallow.GetEvents().IsEmpty());
}

TEST_F(SelectTest, SelectEventsThroughItsControls) {
  WatchStates(doc);
  CSelectEvents dialog;
  std::string count, voicesShown;
  const INT_PTR result = RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
                                    Click(h, IDC_SE_NONE);
                                    Check(h, "Note", true);
                                    count = ItemText(h, IDC_SE_COUNT);
                                    // Compact size disables the filters but keeps their flags.
                                    if (dialog.m_bAdvanced) Click(h, IDC_SE_ADVANCED);
                                    Click(h, IDC_SE_ADVANCED);
                                    ::CheckDlgButton(h, IDC_SE_BY_VOICE, BST_CHECKED);
                                    Click(h, IDC_SE_BY_VOICE);
                                    ::SetDlgItemInt(h, IDC_SE_VOICE_FIRST, 5, FALSE);
                                    ::SetDlgItemInt(h, IDC_SE_VOICE_LAST, 2, FALSE);
                                    Click(h, IDC_SE_ALL);  // reads and fills the controls
                                    voicesShown =
                                        ItemText(h, IDC_SE_VOICE_FIRST) + "-" + ItemText(h, IDC_SE_VOICE_LAST);
                                    Click(h, IDC_SE_NONE);
                                    Check(h, "Note", true);
                                    Screenshot(h, "select_events");
                                    Click(h, IDC_SE_ADVANCED);
                                    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, IDC_SE_VOICE_FIRST)));
                                    Click(h, IDOK);
                                  }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(count, "1 types selected");
  EXPECT_EQ(voicesShown, "2-5");
  ASSERT_EQ(dialog.m_voices.GetSize(), 4);
  EXPECT_EQ(dialog.m_voices[0], 1u);
  EXPECT_EQ(dialog.m_voices[3], 4u);
  // Voices 2 to 5 (0-based 1 to 4): only the note on voice 3.
  const auto states = StatesOf(1701);
  ASSERT_EQ(states.size(), 1u);
  ASSERT_EQ(doc->GetSelection().GetCount(), 1);
  EXPECT_EQ(doc->GetSelection().GetHead(), odd);
  EXPECT_EQ(PfGetProfileInt("Settings\\Select\\Events", GetEventString(37), 0), 1u);
  EXPECT_EQ(PfGetProfileInt("Settings\\Select\\Events", GetEventString(51), 1), 0u);
  EXPECT_EQ(PfGetProfileInt("Settings\\Select", "Advanced", 9), 0u);

  // No type checked: the selection is cleared.
  CSelectEvents none;
  RunModal(none, [&] { return none.DoModalForDocument(doc); }, {[&](HWND h) {
             Click(h, IDC_SE_NONE);
             Click(h, IDOK);
           }});
  EXPECT_EQ(StatesOf(1700).size(), 1u);
  EXPECT_EQ(doc->GetSelection().GetCount(), 0);
}

TEST_F(SelectTest, MouseDragOptionsStoreNoteWhenNothingIsChecked) {
  WatchStates(doc);
  CMouseFilterDlg dialog;
  std::string count;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             Click(h, IDC_SE_ALL);
             count = ItemText(h, IDC_SE_COUNT);
             Screenshot(h, "mouse_drag_options");
             Click(h, IDC_SE_NONE);
             Click(h, IDOK);
           }});
  EXPECT_EQ(count, "30 types selected");
  EXPECT_EQ(PfGetProfileInt("Settings\\Select\\Drag", GetEventString(37), 0), 1u);
  EXPECT_EQ(PfGetProfileInt("Settings\\Select\\Drag", GetEventString(0), 1), 0u);
  CMouseFilterDlg none;
  EXPECT_EQ(none.DoModalForDocument(nullptr), 0);
}

// A click on "Filter by Time" shows the time fields enabled at once, without
// waiting for a click on them.
TEST_F(SelectTest, FieldsACheckBoxEnablesAreRedrawnAtOnce) {
  CSelectEvents dialog;
  QImage before;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); },
           {[&](HWND h) {
              if (!dialog.m_bAdvanced) Click(h, IDC_SE_ADVANCED);
              ::CheckDlgButton(h, IDC_SE_BY_TIME, BST_UNCHECKED);
              Click(h, IDC_SE_BY_TIME);
            },
            [&](HWND h) {
              HWND from = ::GetDlgItem(h, IDC_SE_FROM);
              ASSERT_FALSE(::IsWindowEnabled(from));
              before = PfGrabWindow(from);
              // The check box clicked as a user does (BM_CLICK: pressed, released, BN_CLICKED).
              ::SendDlgItemMessage(h, IDC_SE_BY_TIME, BM_CLICK, 0, 0);
            },
            [&](HWND h) {
              HWND from = ::GetDlgItem(h, IDC_SE_FROM);
              EXPECT_EQ(::IsDlgButtonChecked(h, IDC_SE_BY_TIME), (UINT)BST_CHECKED);
              EXPECT_TRUE(::IsWindowEnabled(from));
              EXPECT_NE(PfGrabWindow(from), before) << "the enabled field still looks disabled";
              Click(h, IDCANCEL);
            }});
}

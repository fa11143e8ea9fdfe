// The staff appearance page: names and types of staves; the drum staff moves
// every voice to channel 10.
#include "engine_support.h"
#include "inspector/PCsqStaffAppearance.h"
#include "kernwood/kinds/ECText.h"

namespace inspectortest {
namespace {

// Edits staves through the staff appearance page and reads name, type and voice channels back from
// the staves themselves. The fixture first brings each staff to a known state, then shows the
// selection, activates the page and works its controls by messages. The first test covers the
// mapping between staff types and list items, the second an edit of two staves at once and its
// undo.
class StaffAppearanceTest : public EnginePageTest {
 protected:
  // An existing name text is reused and a new one is added only where the track has none, so a
  // staff keeps a single name.
  ECStaff* Staff(int number, const char* name, int type) {
    auto* staff = static_cast<ECStaff*>(doc->GetBaseEvent()->GetConductor()->GetTrack(1, number, 1));
    auto* track = PCsqStaffAppearance::TrackData(staff);
    // EXPECT with an early return, because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_NE(track, nullptr);
    if (!track) return staff;
    if (ECText* text = track->GetTrackName())
      text->SetText(name);
    else
      staff->AddChild(new ECText(2, name), 1);
    staff->SetStaffType(type);
    // Each voice gets its own channel, voice 0 channel 0 up to voice 7 channel 7, so a change to
    // one voice shows and an undo can be checked voice by voice.
    for (unsigned v = 0; v < DCsqTrack::kVoiceCount; ++v) track->GetVoiceMap(v)->SetChannel(v);
    return staff;
  }
  static std::string NameOf(ECStaff* staff) {
    ECText* text = PCsqStaffAppearance::TrackData(staff)->GetTrackName();
    return text ? (LPCTSTR)text->GetText() : "";
  }
  static std::vector<unsigned> Channels(ECStaff* staff) {
    std::vector<unsigned> out;
    DCsqTrack* track = PCsqStaffAppearance::TrackData(staff);
    for (unsigned v = 0; v < DCsqTrack::kVoiceCount; ++v) out.push_back(track->GetVoiceMap(v)->GetChannel());
    return out;
  }
  // Returns null when no tab holds the page, so callers check the result before using it.
  PCsqStaffAppearance* Show(MCInspectorEvents& events) {
    EXPECT_GE(sheet->ShowProperties(events), 1);
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (auto* page = dynamic_cast<PCsqStaffAppearance*>(sheet->GetPage(i))) {
        sheet->SetActivePage(i);
        return page;
      }
    return nullptr;
  }
  // CB_SETCURSEL sends no notification to the parent, so CBN_SELCHANGE is sent by hand; without it
  // the page would not learn of the choice.
  void Pick(CWnd* page, int index) {
    page->SendDlgItemMessage(IDC_SA_TYPE, CB_SETCURSEL, (WPARAM)index, 0);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SA_TYPE, CBN_SELCHANGE),
                      (LPARAM)::GetDlgItem(page->m_hWnd, IDC_SA_TYPE));
  }
  // Gives -1 when no item is selected.
  int Shown(CWnd* page) { return (int)page->SendDlgItemMessage(IDC_SA_TYPE, CB_GETCURSEL, 0, 0); }
};

TEST_F(StaffAppearanceTest, TypesAreMappedByValue) {
  // The list has four items for types 0, 1, 3 and 6, so index and type part ways from item 2 on:
  // item 2 is type 3 and item 3 is type 6. A type without an item maps to -1, which is not mapped
  // back.
  struct Case {
    int type, index;
  } cases[] = {{0, 0}, {1, 1}, {2, -1}, {3, 2}, {4, -1}, {6, 3}, {7, -1}, {127, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(PCsqStaffAppearance::IndexOfType(c.type), c.index) << c.type;
    if (c.index >= 0) {
      EXPECT_EQ(PCsqStaffAppearance::TypeOfIndex(c.index), c.type) << c.type;
    }
  }
  // Type 2 shows no item and stays when only the name is edited.
  ECStaff* staff = Staff(1, "Organ", 2);
  MCInspectorEvents one;
  one.AddTail(staff);
  PCsqStaffAppearance* page = Show(one);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Shown(page), -1);
  HWND name = ::GetDlgItem(page->m_hWnd, IDC_SA_NAME);
  ::SetWindowText(name, "Pipe Organ");
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SA_NAME, EN_CHANGE), (LPARAM)name);
  Apply();
  EXPECT_EQ(NameOf(staff), "Pipe Organ");
  EXPECT_EQ(staff->GetStaffType(), 2);
}

TEST_F(StaffAppearanceTest, TwoNamesAndTheDrumStaffInOneStep) {
  ECStaff* a = Staff(1, "Violin", 0);
  ECStaff* b = Staff(2, "Viola", 0);
  MCInspectorEvents both;
  both.AddTail(a);
  both.AddTail(b);
  PCsqStaffAppearance* page = Show(both);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_SA_NAME), "");
  EXPECT_EQ(Shown(page), 0);
  EXPECT_FALSE(page->AnyChanged());
  Picture("inspector_staff_appearance.png");

  // "Drum Staff": type 3 and channel 10 on all eight voices, names kept, one step.
  Pick(page, 2);
  Apply();
  // Channels are stored from zero, so 9 is channel 10.
  const std::vector<unsigned> drums(DCsqTrack::kVoiceCount, 9u);
  for (ECStaff* staff : {a, b}) {
    EXPECT_EQ(staff->GetStaffType(), 3);
    EXPECT_EQ(Channels(staff), drums);
  }
  EXPECT_EQ(NameOf(a), "Violin");
  EXPECT_EQ(NameOf(b), "Viola");
  ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  const std::vector<unsigned> own = {0, 1, 2, 3, 4, 5, 6, 7};
  for (ECStaff* staff : {a, b}) {
    EXPECT_EQ(staff->GetStaffType(), 0);
    EXPECT_EQ(Channels(staff), own);
  }

  // "Vocal Staff": type 6, channels kept.
  ASSERT_EQ(Show(both), page);
  Pick(page, 3);
  Apply();
  for (ECStaff* staff : {a, b}) {
    EXPECT_EQ(staff->GetStaffType(), 6);
    EXPECT_EQ(Channels(staff), own);
  }
}

}  // namespace
}  // namespace inspectortest

// The clef page (time and type by nine music buttons, types 6 and 7 out of
// order) and the key page (a key by name, by sharps or by flats, and its
// preview).
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "pages_ii_support.h"

namespace penworktest {
namespace {

class ClefKeyTest : public PenworkTest {
 protected:
  ECClef* Clef(int type, float time) {
    auto* clef = new ECClef((BYTE)type);
    MCTime t(time);
    clef->SetTime(&t);
    return Add(Conductor()->GetMeasure(1, time < 4.0f ? 1 : 2), clef);
  }
  ECKey* Key(int sharps, int flats, int mode, float time) {
    auto* key = new ECKey((BYTE)sharps, (BYTE)flats, (BYTE)mode);
    MCTime t(time);
    key->SetTime(&t);
    return Add(Conductor()->GetMeasure(2, time < 4.0f ? 1 : 2), key);
  }
  static std::vector<int> Lists(CWnd* page) {
    return {Chosen(page, IDC_KEY_MAJOR), Chosen(page, IDC_KEY_MINOR), Chosen(page, IDC_KEY_SHARPS),
            Chosen(page, IDC_KEY_FLATS)};
  }
};

TEST_F(ClefKeyTest, ClefButtonsTimeAndType) {
  ECClef* start = Clef(0, 0.0f);
  ECClef* later = Clef(3, 6.0f);
  MCInspectorEvents list;
  auto* page = Show<PCsvClef>(Select(list, {start}));
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(Enabled(page, IDC_CLEF_TIME));  // the clef at the start stays there
  EXPECT_EQ(Down(page, IDC_CLEF_FIRST, 9), 0);
  // Each button's type, the alto and tenor clefs out of type order.
  const int types[9] = {0, 1, 2, 3, 4, 5, 7, 6, 8};
  for (int i = 0; i < 9; ++i) {
    Show<PCsvClef>(Select(list, {later}));
    Click(page, IDC_CLEF_FIRST + i);
    EXPECT_EQ(Down(page, IDC_CLEF_FIRST, 9), i);
    Apply();
    EXPECT_EQ(later->GetClefType(), types[i]) << i;
  }
  later->SetClefType(7);
  Show<PCsvClef>(Select(list, {later}));
  EXPECT_EQ(Down(page, IDC_CLEF_FIRST, 9), 6);  // "07", the alto clef
  EXPECT_TRUE(Enabled(page, IDC_CLEF_TIME));
  Picture("penwork_clef.png");

  // Clefs at different times: no time shown, no button down; a new type
  // leaves the times alone.
  Show<PCsvClef>(Select(list, {start, later}));
  EXPECT_EQ(Text(page, IDC_CLEF_TIME), "");
  EXPECT_EQ(Down(page, IDC_CLEF_FIRST, 9), -1);
  Click(page, IDC_CLEF_FIRST + 7);  // "Tenor Clef"
  Apply();
  EXPECT_EQ(start->GetClefType(), 6);
  EXPECT_EQ(later->GetClefType(), 6);
  EXPECT_EQ(*start->GetTime(), MCTime(0.0f));
  EXPECT_EQ(*later->GetTime(), MCTime(6.0f));

  // A new time moves the clef through the time command.
  Show<PCsvClef>(Select(list, {later}));
  MCTime to(5.0f);
  page->GetTimeEdit().SetTimeValue(to, TRUE);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CLEF_TIME, MCTimeEdit::kChanged), (LPARAM)page->GetTimeEdit().m_hWnd);
  Apply();
  EXPECT_EQ(*later->GetTime(), MCTime(5.0f));
  EXPECT_EQ(later->GetClefType(), 6);
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(*later->GetTime(), MCTime(6.0f));
}

TEST_F(ClefKeyTest, KeyListsFromEachHandler) {
  // The names of the lists, the sharp major key spelled right.
  {
    ECKey* key = Key(0, 0, 0, 0.0f);
    MCInspectorEvents list;
    auto* page = Show<PCsvKey>(Select(list, {key}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Entry(page, IDC_KEY_MAJOR, 7), "C-Sharp");
    EXPECT_EQ(Entry(page, IDC_KEY_MAJOR, 14), "C-Flat");
    EXPECT_EQ(Entry(page, IDC_KEY_MINOR, 10), "c");
    EXPECT_EQ(Entry(page, IDC_KEY_FLATS, 7), "7");
  }
  struct Case {
    int sharps, flats, mode;  // the key before
    int list, index;          // the choice
    int a, shownMode;         // the fields after
    std::vector<int> lists;   // major, minor, sharps, flats shown
    int sharpsAfter, flatsAfter, modeAfter;
  } cases[] = {
      // "E-Flat" major: three flats, "c" minor shown.
      {1, 0, 1, IDC_KEY_MAJOR, 10, -3, 0, {10, 10, 0, 3}, 0, 3, 0},
      // "4" sharps on a minor key: the mode stays.
      {0, 2, 1, IDC_KEY_SHARPS, 4, 4, 1, {4, 4, 4, 0}, 4, 0, 1},
      // "f-sharp" minor: three sharps, minor.
      {0, 0, 0, IDC_KEY_MINOR, 3, 3, 1, {3, 3, 3, 0}, 3, 0, 1},
      // "6" flats on a major key.
      {2, 0, 0, IDC_KEY_FLATS, 6, -6, 0, {13, 13, 0, 6}, 0, 6, 0},
      // "0" flats: C major.
      {0, 5, 0, IDC_KEY_FLATS, 0, 0, 0, {0, 0, 0, 0}, 0, 0, 0},
  };
  float time = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list * 100 + c.index);
    ECKey* key = Key(c.sharps, c.flats, c.mode, time);
    time += 1.0f;
    MCInspectorEvents list;
    auto* page = Show<PCsvKey>(Select(list, {key}));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->GetPreview().IsWindowVisible());
    Choose(page, c.list, c.index);
    EXPECT_EQ(page->m_nAccidentals, c.a);
    EXPECT_EQ(page->m_nMode, c.shownMode);
    EXPECT_EQ(Lists(page), c.lists);
    auto* shown = dynamic_cast<ECKey*>(page->GetPreview().GetEvent());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ((int)shown->GetNumSharps() - (int)shown->GetNumFlats(), c.a);
    if (c.list == IDC_KEY_MAJOR) Picture("penwork_key.png");
    Apply();
    EXPECT_EQ(key->GetNumSharps(), c.sharpsAfter);
    EXPECT_EQ(key->GetNumFlats(), c.flatsAfter);
    EXPECT_EQ(key->GetMode(), c.modeAfter);
  }
}

TEST_F(ClefKeyTest, MixedKeysHideThePreviewUntilAKeyIsChosen) {
  ECKey* a = Key(2, 0, 0, 0.0f);
  ECKey* b = Key(0, 1, 1, 5.0f);
  ECKey* c = Key(2, 0, 1, 6.0f);
  MCInspectorEvents list;
  auto* page = Show<PCsvKey>(Select(list, {a, b, c}));
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->GetPreview().IsWindowVisible());
  EXPECT_EQ(Lists(page), (std::vector<int>{-1, -1, -1, -1}));
  Picture("penwork_key_mixed.png");
  const int steps = UndoCount();
  Choose(page, IDC_KEY_MAJOR, 2);  // "D"
  EXPECT_TRUE(page->GetPreview().IsWindowVisible());
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  for (ECKey* key : {a, b, c}) {
    EXPECT_EQ(key->GetNumSharps(), 2);
    EXPECT_EQ(key->GetNumFlats(), 0);
    EXPECT_EQ(key->GetMode(), 0);
  }
  // Same accidentals, mixed modes: the preview shows the key as major, and
  // a new count of flats leaves the modes.
  a->SetMode(1);
  Show<PCsvKey>(list);
  EXPECT_TRUE(page->GetPreview().IsWindowVisible());
  EXPECT_EQ(Lists(page), (std::vector<int>{2, 2, 2, 0}));
  Choose(page, IDC_KEY_FLATS, 1);
  Apply();
  EXPECT_EQ(a->GetMode(), 1);
  EXPECT_EQ(b->GetMode(), 0);
  EXPECT_EQ(b->GetNumFlats(), 1);
}

}  // namespace
}  // namespace penworktest

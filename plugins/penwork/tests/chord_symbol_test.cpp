// The chord symbol page: root and bass codes through letter and accidental,
// the chord type from the user's chord list or from a typed suffix, the
// suffix codes of the menu, the chart boxes and the slash style.
#include "grafton/DCsvChordSymbol.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/registry/EventRegistry.h"
#include "pages_ii_support.h"

namespace penworktest {
namespace {

class ChordSymbolTest : public PenworkTest {
 protected:
  // Chord n (from 1) stands on beat n of the two measures.
  ECChordSymbol* Chord(int n, int root, int bass = 0, int flavor = 0, int style = 1, int slash = 1) {
    auto* chord = new ECChordSymbol((BYTE)root, (BYTE)bass, (BYTE)flavor, (BYTE)style);
    const int measure = (n - 1) / 4 + 1;
    MCTime time((float)(n - 1));
    chord->SetTime(&time);
    chord->SetChordQuality(GetChordSymbolString((BYTE)flavor));
    Add(Conductor()->GetMeasure(1, measure), chord);
    Data<DCsvChordSymbol>(chord)->SetSlashStyle((BYTE)slash);
    return chord;
  }
  // The user's chord list: only these entries.
  static void ChordList(std::initializer_list<std::tuple<const char*, const char*, int>> entries) {
    MCChordList list;
    for (auto [name, quality, flavor] : entries) {
      CString n = name, q = quality;
      ASSERT_TRUE(list.AddChoice(n, q, flavor));
    }
  }
};

TEST_F(ChordSymbolTest, EveryCodeLoadsIntoLetterAndAccidentalAndSavesBack) {
  ECChordSymbol* chord = Chord(1, 1);
  MCInspectorEvents list;
  Select(list, {chord});
  const char* letters = "-ABCDEFG";
  const char* accidentals[] = {"Sharp", "Natural", "Flat"};
  for (int code = 0; code <= 22; ++code) {
    SCOPED_TRACE(code);
    chord->SetChordRoot((BYTE)code);
    chord->SetChordBass((BYTE)code);
    auto* page = Show<PCsvChordSymbol>(list);
    ASSERT_NE(page, nullptr);
    const int root = Chosen(page, IDC_CHORD_ROOT), rootAcc = Chosen(page, IDC_CHORD_ROOT_ACC);
    const int bass = Chosen(page, IDC_CHORD_BASS), bassAcc = Chosen(page, IDC_CHORD_BASS_ACC);
    if (code == 0) {
      // No note: no root letter with "Sharp", the empty bass entry.
      EXPECT_EQ(root, -1);
      EXPECT_EQ(rootAcc, 0);
      EXPECT_EQ(bass, 0);
      EXPECT_EQ(bassAcc, -1);
    } else if (code > 21) {
      EXPECT_EQ(root, -1);
      EXPECT_EQ(rootAcc, -1);
      EXPECT_EQ(bassAcc, -1);
    } else {
      ASSERT_GE(root, 0);
      EXPECT_EQ(bass, root + 1);  // the bass list starts with its empty entry
      EXPECT_EQ(rootAcc, bassAcc);
      // The letter and accidental name the note the notation draws.
      const int pitch = DCsvChordSymbol::PitchClass(code);
      const int natural[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
      EXPECT_EQ((natural[root] + 1 - rootAcc + 12) % 12, pitch) << letters[root + 1] << " " << accidentals[rootAcc];
    }
    page->UpdateData(TRUE);
    EXPECT_EQ(page->m_nRoot, code > 21 ? 0 : code);
    EXPECT_EQ(page->m_nBass, code > 21 ? 0 : code);
  }
}

TEST_F(ChordSymbolTest, RootChosenOnChordsOfDifferentRootsKeepsTheirOtherValues) {
  ECChordSymbol* c = Chord(1, 1, 0, 5, 3);
  ECChordSymbol* g = Chord(2, 13, 6, 8, 1);
  c->SetChordQuality("m7 here");
  MCInspectorEvents list;
  auto* page = Show<PCsvChordSymbol>(Select(list, {c, g}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Chosen(page, IDC_CHORD_ROOT), -1);
  EXPECT_EQ(Chosen(page, IDC_CHORD_ROOT_ACC), -1);
  EXPECT_EQ(Text(page, IDC_CHORD_SUFFIX), "");  // qualities differ
  Picture("penwork_chord_mixed.png");
  const int steps = UndoCount();
  Choose(page, IDC_CHORD_ROOT, 3);      // "D"
  Choose(page, IDC_CHORD_ROOT_ACC, 1);  // "Natural"
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  for (ECChordSymbol* chord : {c, g}) EXPECT_EQ(chord->GetChordRoot(), 4);
  EXPECT_EQ(c->GetChordBass(), 0);
  EXPECT_EQ(c->GetChordFlavor(), 5);
  EXPECT_EQ(c->GetChordStyle(), 3);
  EXPECT_EQ(std::string(c->GetChordQuality()), "m7 here");
  EXPECT_EQ(g->GetChordBass(), 6);
  EXPECT_EQ(g->GetChordFlavor(), 8);
}

TEST_F(ChordSymbolTest, SlashStyleShownOnlyWithABass) {
  ECChordSymbol* chord = Chord(1, 1, 0, 0, 1, 0);
  MCInspectorEvents list;
  auto* page = Show<PCsvChordSymbol>(Select(list, {chord}));
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(Shown(page, IDC_CHORD_AFTER));
  EXPECT_FALSE(Shown(page, IDC_CHORD_BELOW));
  EXPECT_FALSE(Enabled(page, IDC_CHORD_BASS_ACC));
  Choose(page, IDC_CHORD_BASS, 5);  // "E"
  EXPECT_TRUE(Shown(page, IDC_CHORD_AFTER));
  EXPECT_TRUE(Shown(page, IDC_CHORD_BELOW));
  EXPECT_TRUE(Enabled(page, IDC_CHORD_BASS_ACC));
  EXPECT_EQ(Radio(page, {IDC_CHORD_AFTER, IDC_CHORD_BELOW}), 0);
  Choose(page, IDC_CHORD_BASS_ACC, 2);  // "Flat"
  Click(page, IDC_CHORD_BELOW);
  Picture("penwork_chord_bass.png");
  Apply();
  EXPECT_EQ(chord->GetChordBass(), 6);
  EXPECT_EQ(Data<DCsvChordSymbol>(chord)->GetSlashStyle(), 1);
  // Back to the empty entry: no bass, the radios hidden again.
  Show<PCsvChordSymbol>(list);
  Choose(page, IDC_CHORD_BASS, 0);
  EXPECT_FALSE(Shown(page, IDC_CHORD_AFTER));
  EXPECT_FALSE(Enabled(page, IDC_CHORD_BASS_ACC));
  Apply();
  EXPECT_EQ(chord->GetChordBass(), 0);

  // Chords that differ only in their slash style: none checked, the rest
  // uniform.
  ECChordSymbol* a = Chord(2, 7, 10, 0, 1, 0);
  ECChordSymbol* b = Chord(3, 7, 10, 0, 1, 1);
  Show<PCsvChordSymbol>(Select(list, {a, b}));
  EXPECT_TRUE(Shown(page, IDC_CHORD_AFTER));
  EXPECT_EQ(Radio(page, {IDC_CHORD_AFTER, IDC_CHORD_BELOW}), -1);
  EXPECT_EQ(Chosen(page, IDC_CHORD_ROOT), 4);  // "E"
  EXPECT_EQ(Chosen(page, IDC_CHORD_BASS), 6);  // "F"
  for (int field : {PCsvChordSymbol::kRoot, PCsvChordSymbol::kBass, PCsvChordSymbol::kType, PCsvChordSymbol::kStyle,
                    PCsvChordSymbol::kSuffix})
    EXPECT_EQ(page->GetStates().Get(field), PFieldStates::kUniform) << field;
}

TEST_F(ChordSymbolTest, TypedSuffixAndMenuCodesLookUpTheChordType) {
  // The user's list holds a diminished entry and a renamed major one; no
  // augmented or minor entry.
  ChordList({{"dim", "^D", 2}, {"plain", "", 0}});
  ECChordSymbol* chord = Chord(1, 1, 0, 4, 1);
  MCInspectorEvents list;
  auto* page = Show<PCsvChordSymbol>(Select(list, {chord}));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetChordList().GetCount(), 2);
  EXPECT_EQ(Chosen(page, IDC_CHORD_LIST), -1);  // type 4 has no entry
  struct Case {
    const char* typed;
    int type;  // looked up
  } cases[] = {
      {"^D", 2},   // standard suffix of type 2, in the list
      {"^A", 28},  // standard suffix of type 3, not in the list
      {"^M", 28},  // no type has it
      {"", 0},     // type 0's suffix, in the list
      {"m", 28},   // type 1, not in the list
      {"^d", 28},  // case counts
  };
  for (const Case& c : cases) {
    TypeText(page, IDC_CHORD_SUFFIX, c.typed);
    EXPECT_EQ(page->m_nType, c.type) << c.typed;
    EXPECT_EQ(Text(page, IDC_CHORD_SUFFIX), c.typed);  // shown as typed
  }
  // The menu's "diminished" puts "^D" where the selection was.
  TypeText(page, IDC_CHORD_SUFFIX, "");
  page->SendMessage(WM_COMMAND, ID_CHORD_DIMINISHED, 0);
  PfUiProcessPending();
  EXPECT_EQ(Text(page, IDC_CHORD_SUFFIX), "^D");
  EXPECT_EQ(page->m_nType, 2);
  EXPECT_EQ(Chosen(page, IDC_CHORD_LIST), 0);
  Apply();
  EXPECT_EQ(chord->GetChordFlavor(), 2);
  EXPECT_EQ(std::string(chord->GetChordQuality()), "^D");

  // Every command inserts "^" and its letter.
  const std::pair<UINT, const char*> codes[] = {{ID_CHORD_AUGMENTED, "^A"}, {ID_CHORD_DIMINISHED, "^D"},
                                                {ID_CHORD_FLAT, "^F"},      {ID_CHORD_HALF_DIMINISHED, "^H"},
                                                {ID_CHORD_MAJOR, "^M"},     {ID_CHORD_MINOR_MAJOR, "^R"},
                                                {ID_CHORD_MINOR, "^N"},     {ID_CHORD_SHARP, "^S"}};
  for (auto [id, text] : codes) {
    TypeText(page, IDC_CHORD_SUFFIX, "7");
    ::SendMessage(::GetDlgItem(page->m_hWnd, IDC_CHORD_SUFFIX), EM_SETSEL, 0, -1);
    page->SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(Text(page, IDC_CHORD_SUFFIX), text) << id;
  }
  // The menu holds the commands in their order.
  HMENU menu = page->GetMenuButton().GetMenuHandle();
  ASSERT_NE(menu, nullptr);
  std::vector<UINT> ids;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) ids.push_back(::GetMenuItemID(menu, i));
  EXPECT_EQ(ids, (std::vector<UINT>{43014, 43016, 43011, 43010, 43013, 43015, 43017, 43012}));

  // Picking an entry writes its stored quality and its type.
  Show<PCsvChordSymbol>(list);
  Choose(page, IDC_CHORD_LIST, 1);  // "plain"
  EXPECT_EQ(Text(page, IDC_CHORD_SUFFIX), "");
  Choose(page, IDC_CHORD_LIST, 0);  // "dim"
  EXPECT_EQ(Text(page, IDC_CHORD_SUFFIX), "^D");
  Picture("penwork_chord_list.png");
  chord->SetChordFlavor(9);
  chord->SetChordQuality("x");
  Apply();
  EXPECT_EQ(chord->GetChordFlavor(), 2);
  EXPECT_EQ(std::string(chord->GetChordQuality()), "^D");
}

TEST_F(ChordSymbolTest, ChartBoxesFollowWhetherTheChordCanHaveAChart) {
  struct Case {
    int flavor, bass;
    bool chart;
  } cases[] = {{0, 0, true}, {6, 0, false}, {8, 0, true}, {0, 4, false}};
  MCInspectorEvents list;
  int measure = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flavor * 100 + c.bass);
    ECChordSymbol* chord = Chord(measure++, 1, c.bass, c.flavor, 3);
    auto* page = Show<PCsvChordSymbol>(Select(list, {chord}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Enabled(page, IDC_CHORD_CHART), c.chart);
    EXPECT_EQ(Enabled(page, IDC_CHORD_NAME), c.chart);
    if (!c.chart) {
      // A changed style is stored as the name alone.
      Choose(page, IDC_CHORD_BASS, Chosen(page, IDC_CHORD_BASS));
      Apply();
      EXPECT_EQ(chord->GetChordStyle(), 1);
    } else {
      Click(page, IDC_CHORD_CHART);
      Apply();
      EXPECT_EQ(chord->GetChordStyle(), 1);  // the name only
    }
    EXPECT_EQ(chord->GetChordRoot(), 1);
  }
  // Mixed types: the boxes stay enabled.
  ECChordSymbol* a = Chord(1, 1, 0, 6, 1);
  ECChordSymbol* b = Chord(2, 1, 0, 0, 3);
  auto* page = Show<PCsvChordSymbol>(Select(list, {a, b}));
  EXPECT_TRUE(Enabled(page, IDC_CHORD_CHART));
  Picture("penwork_chord.png");
}

}  // namespace
}  // namespace penworktest

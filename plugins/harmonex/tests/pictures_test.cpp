// A score after "Identify Chords": the symbols the run adds, drawn by the
// notation view's chord-symbol display in score order and saved as a
// picture (harmonex-identified-chords.png).
#include <gtest/gtest.h>

#include "display_support.h"
#include "forms_support.h"
#include "grafton/DCsvChordSymbol.h"
#include "ui_support.h"

namespace {

// Builds eight chords, runs IdentifyChords over them, applies the resulting commands and draws
// each symbol found into its own slot of one image. Chord i, symbol i and slot i belong together,
// so the number of symbols is asserted before any drawing. The base SetUp runs last, once the user
// interface and the fonts are ready.
class ChordPictures : public hx::ChordScore {
 protected:
  void SetUp() override {
    uitest::StartUi();
    // Static, so the fonts are registered once per process, however many tests use the fixture.
    static const int fonts = PfRegisterSuiteFonts();
    ASSERT_GE(fonts, 2) << "the shipped fonts are missing beside the test";
    ChordScore::SetUp();
  }
};

}  // namespace

TEST_F(ChordPictures, TheLabelledScoreShowsEveryChordName) {
  const std::vector<std::vector<const char*>> chords = {
      {"C4", "E4", "G4", "B4"},         {"C3", "E3", "G3", "A3"},
      {"Bb3", "C4", "E4", "G4"},        {"B3", "D4", "F4", "Ab4"},
      {"C4", "E4", "G4", "Bb4", "Eb5"}, {"C4", "Eb4", "Gb4", "Bb4"},
      {"C4", "E4", "G4", "Bb4", "D5"},  {"E4", "G4", "C5"},
  };
  // Four chords go to a measure: i = 5 gives measure 2, position 1.
  for (size_t i = 0; i < chords.size(); ++i)
    for (const char* name : chords[i]) Put(1, 1 + (int)i / 4, (float)(i % 4), 1, name);
  Choose({1});
  MCCommandList commands;
  labeler.IdentifyChords(commands);
  Apply(commands);

  std::vector<ECBase*> symbols;
  // Walking the measures in ascending order keeps symbols[i] in step with chords[i].
  for (int m = 1; m <= kMeasures; ++m)
    for (ECBase* e : structure::Listed(M(1, m)->GetChildren()))
      if (e->GetEventId() == 13) symbols.push_back(e);
  ASSERT_EQ(chords.size(), symbols.size());

  const int kSlot = 1500;  // twips per symbol
  // Eight slots of 1500 twips at 96 pixels per 1440 twips make the surface 800 pixels wide.
  TwipsSurface s((int)chords.size() * kSlot * 96 / 1440, 200, 96);
  for (size_t i = 0; i < symbols.size(); ++i) {
    auto* data = dynamic_cast<DCsvChordSymbol*>(symbols[i]->GetData(2, 1));
    ASSERT_NE(nullptr, data);
    data->SetPosition((int)i * kSlot + 60, -2100, 0, 0);
    data->SetFrameDirty(1);
    EXPECT_EQ(1, data->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
  }
  const QImage& img = s.Image();
  img.save(QString::fromStdString(uitest::Artifact("harmonex-identified-chords.png")));
  for (size_t i = 0; i < symbols.size(); ++i) {
    // Y runs downwards as negative twips; 3000 of them are 200 pixels, the full height of the
    // surface.
    const QRect slot = s.ToDevice(CRect((int)i * kSlot, 0, (int)(i + 1) * kSlot, -3000));
    EXPECT_GT(InkIn(img, slot), 20) << "symbol " << i << " " << hx::Describe(symbols[i]);
  }
}

// Key signatures and time signatures: the accidental rows of every key type
// and clef, the key vector and pitch adjustment, custom keys without their
// list, the meter forms and their frames, and the stored forms.
#include <gtest/gtest.h>

#include "archive_support.h"
#include "display_support.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeter.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"

namespace {

int KeySpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

std::vector<int> RowY(DCsvKey& key) {
  std::vector<int> ys;
  for (INT_PTR i = 0; i < key.GetAccidentals().GetSize(); ++i) ys.push_back(key.GetAccidentals()[i].y);
  return ys;
}

}  // namespace

TEST(DCsvKey, EveryTypesCountFlavourAndTonic) {
  struct Case {
    int type, count, flavour, degree;
  } cases[] = {
      {0, 0, 0, 0},  {1, 7, 1, 0},   {6, 2, 1, 1},   {7, 1, 1, 4},   {8, 0, 3, 0},   {9, 1, 2, 3},
      {15, 7, 2, 0}, {16, 7, 1, 5},  {22, 1, 1, 2},  {23, 0, 3, 5},  {24, 1, 2, 1},  {30, 7, 2, 5},
      {31, 0, 2, 7}, {130, 0, 2, 7}, {131, 1, 3, 7}, {137, 7, 3, 7}, {138, 0, 3, 7}, {-1, 0, 3, 7},
  };
  for (const Case& c : cases) {
    DCsvKey key;
    key.SetClef(0);
    key.SetKey(c.type, nullptr);
    EXPECT_EQ(c.count, key.GetAccidentalCount()) << c.type;
    EXPECT_EQ(c.flavour, DCsvKey::KeyFlavor(c.type)) << c.type;
    EXPECT_EQ(c.degree, key.GetKeyDegree()) << c.type;
  }
  // Sharps minus flats, and the mode.
  DCsvKey key;
  key.SetKey(2, 0);
  EXPECT_EQ(6, key.GetKeyType());
  key.SetKey(-3, 1);
  EXPECT_EQ(26, key.GetKeyType());
}

TEST(DCsvKey, RowsInEachClef) {
  const int s = KeySpace();
  struct Case {
    BYTE clef;
    int balance;
    std::vector<int> ys;
  } cases[] = {
      {0, 2, {0, -3 * s / 2}},                                    // D major, treble
      {3, 2, {-s, -3 * s / 2 - s}},                               // bass: one space lower
      {4, 2, {-s, -3 * s / 2 - s}},                               // bass 8va as bass
      {7, 2, {-s / 2, -3 * s / 2 - s / 2}},                       // alto: C sharp on -2s
      {6, -2, {-4 * s / 2 - 3 * s + 7 * s / 2, -s / 2 - 3 * s}},  // tenor flats: B flat folded, E flat stays
      {0, 7, {0, -3 * s / 2, s / 2, -s, -5 * s / 2, -s / 2, -2 * s}},
      {3,
       -7,
       {-3 * s, -3 * s / 2, -7 * s / 2, -2 * s, -4 * s, -5 * s / 2, -9 * s / 2}},  // bass flats: no rule folds them
      {0, 0, {}},                                                                  // C major: an empty row
  };
  for (const Case& c : cases) {
    DCsvKey key;
    key.SetClef(c.clef);
    key.SetKey(c.balance, 0);
    EXPECT_EQ(c.ys, RowY(key)) << "clef " << int(c.clef) << " balance " << c.balance;
    for (INT_PTR i = 0; i < key.GetAccidentals().GetSize(); ++i) {
      EXPECT_EQ((int)i * s, key.GetAccidentals()[i].x);
      EXPECT_EQ(c.balance > 0 ? '#' : 'b', key.GetAccidentals()[i].glyph);
    }
  }
  DCsvKey a;
  a.SetKey(0, 1);
  EXPECT_EQ(0, a.GetXOfLastAccidental()) << "A minor";
  DCsvKey d;
  d.SetClef(0);
  d.SetKey(2, 0);
  EXPECT_EQ(s, d.GetXOfLastAccidental());
}

TEST(DCsvKey, CancelAndKeyVectors) {
  DCsvKey g;
  g.SetClef(0);
  g.SetKey(1, 0);
  const std::vector<int> gMajor(g.GetKeyVector(), g.GetKeyVector() + 7);
  EXPECT_EQ((std::vector<int>{0, 2, 4, 6, 7, 9, 11}), gMajor);
  DCsvKey d;
  d.SetClef(0);
  d.SetCancelPreviousKey(1);
  d.SetKey(2, 0);
  EXPECT_EQ((std::vector<int>{0, -3 * KeySpace() / 2}), RowY(d)) << "at the sharps' places";
  for (INT_PTR i = 0; i < d.GetAccidentals().GetSize(); ++i) EXPECT_EQ('n', d.GetAccidentals()[i].glyph);
  const std::vector<int> plain(d.GetKeyVector(), d.GetKeyVector() + 7);
  EXPECT_EQ((std::vector<int>{0, 2, 4, 5, 7, 9, 11}), plain);
  DCsvKey f;
  f.SetKey(-1, 0);
  const std::vector<int> fMajor(f.GetKeyVector(), f.GetKeyVector() + 7);
  EXPECT_EQ((std::vector<int>{0, 2, 4, 5, 7, 9, 10}), fMajor);
}

TEST(DCsvKey, ClefFromAStaffThatIsNotThere) {
  RegisterDisplayData();
  ECKey* element = new ECKey(2, 0, 0);
  element->Ref();
  auto* key = dynamic_cast<DCsvKey*>(element->GetData(2, 1));
  ASSERT_NE(nullptr, key);
  key->SetKey(2, 0);
  EXPECT_EQ(1, key->AssembleDirty()) << "no staff parent: assembled again next time";
  EXPECT_EQ((std::vector<int>{0, -3 * KeySpace() / 2}), RowY(*key)) << "clef offset 0 meanwhile";
  key->SetClef(3);
  key->SetKey(2, 0);
  EXPECT_EQ(0, key->AssembleDirty());
  element->Unref(1);
}

TEST(DCsvKey, CustomKeys) {
  const int s = KeySpace();
  // Without its list (as after loading) a custom key shows nothing.
  DCsvKey lost;
  lost.SetClef(0);
  lost.SetKey(133, nullptr);
  EXPECT_TRUE(RowY(lost).empty());
  EXPECT_EQ(0, lost.GetXOfLastAccidental());
  const std::vector<int> plain(lost.GetKeyVector(), lost.GetKeyVector() + 7);
  EXPECT_EQ((std::vector<int>{0, 2, 4, 5, 7, 9, 11}), plain);
  // A code past 13 repeats the one before it; first, it has none and is left
  // out.
  const DCsvKey::tag_accidentals list[] = {20, 0, 99, 8};
  DCsvKey custom;
  custom.SetClef(0);
  custom.SetKey(134, list);
  EXPECT_EQ((std::vector<int>{0, 0, -s / 2}), RowY(custom));
  EXPECT_EQ('b', custom.GetAccidentals()[2].glyph);
  const std::vector<int> vector(custom.GetKeyVector(), custom.GetKeyVector() + 7);
  EXPECT_EQ((std::vector<int>{0, 2, 3, 6, 7, 9, 11}), vector);
  // Loaded: the type alone comes back; its row waits for the list.
  ActiveVersion version(4);
  DCsvKey* loaded = nullptr;
  LoadBytes(StoreBytes([&](CArchive& ar) { ar << &custom; }), [&](CArchive& ar) {
    ar >> loaded;
    loaded->PostSerialize(ar);
  });
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(134, loaded->GetKeyType());
  loaded->SetClef(0);
  loaded->SetAssembleDirty(1);
  EXPECT_TRUE(RowY(*loaded).empty());
  delete loaded;
}

TEST(DCsvKey, AccidentalAdjustment) {
  DCsvKey g;
  g.SetKey(1, 0);
  struct Case {
    BYTE pitch, accidental, result;
  } cases[] = {
      {66, 4, 65},  {66, 9, 65},  // a natural on F sharp
      {66, 1, 64},                // a flat on it
      {66, 0, 66},                // a sharp: as the key has it
      {66, 2, 67},                // double sharp
      {67, 3, 65},                // double flat on G
      {65, 1, 65},                // F is no degree of G major
      {66, 10, 66}, {66, 255, 66},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, g.AdjustMidiPitchForAccidental(c.pitch, c.accidental))
        << int(c.pitch) << " code " << int(c.accidental);
  // Held in the MIDI range: 255 would mean no pitch at all.
  DCsvKey cMajor;
  EXPECT_EQ(0, cMajor.AdjustMidiPitchForAccidental(0, 1));
  EXPECT_EQ(0, cMajor.AdjustMidiPitchForAccidental(0, 3));
  EXPECT_EQ(127, cMajor.AdjustMidiPitchForAccidental(127, 2));
}

// ---------------------------------------------------------------------------

class MeterTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    RegisterDisplayData();
  }
  // A meter element with its display data (made from the element).
  DCsvMeter* Make(ECMeter* meter) {
    meter->Ref();
    m_meters.push_back(meter);
    return dynamic_cast<DCsvMeter*>(meter->GetData(2, 1));
  }
  void TearDown() override {
    for (ECMeter* m : m_meters) m->Unref(1);
    ProfileTest::TearDown();
  }
  int Width(CDC& dc, const char* text) {
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SelectFont(&dc, 0);
    const int w = dc.GetTextExtent(text, (int)strlen(text)).cx;
    font->DeselectFont(&dc);
    return w;
  }
  std::vector<ECMeter*> m_meters;
};

TEST_F(MeterTest, NumericCommonAndOverridden) {
  TwipsSurface surface(200, 200, 96);
  const int s = KeySpace();
  DCsvMeter* six = Make(new ECMeter(6, 8, 2));
  six->UpdateFrame(&surface.dc, 0);
  ASSERT_EQ(1u, six->GetDisplayArray().size());
  const auto& e = six->GetDisplayArray()[0];
  EXPECT_EQ("6", std::string(e.numText.c_str()));
  // The narrower digit is centred over the wider (the shipped font's digits
  // differ in width).
  const int w6 = Width(surface.dc, "6"), w8 = Width(surface.dc, "8");
  EXPECT_EQ(w6 >= w8 ? 0 : (w8 - w6) / 2, e.numX);
  EXPECT_EQ(w8 >= w6 ? 0 : (w6 - w8) / 2, e.denX);
  EXPECT_EQ(std::max(w6, w8), six->GetWidth());
  EXPECT_EQ(-s, e.numY);
  EXPECT_EQ(-3 * s, e.denY);
  EXPECT_EQ(4 * s, six->GetHeight());

  DCsvMeter* twelve = Make(new ECMeter(12, 8, 2));
  twelve->UpdateFrame(&surface.dc, 0);
  const int wide = Width(surface.dc, "12"), narrow = Width(surface.dc, "8");
  EXPECT_EQ(wide, twelve->GetWidth());
  EXPECT_EQ((wide - narrow) / 2, twelve->GetDisplayArray()[0].denX);
  EXPECT_EQ(0, twelve->GetDisplayArray()[0].numX);

  DCsvMeter* common = Make(new ECMeter(4, 4, 0));
  common->UpdateFrame(&surface.dc, 0);
  EXPECT_EQ(0, common->GetXOfLastNumerator());
  const int height = common->GetHeight();
  EXPECT_EQ(height / 2 - 2 * s, common->GetHeightOffset()) << "centred on the middle line";
  DCsvMeter* cut = Make(new ECMeter(2, 2, 1));
  cut->UpdateFrame(&surface.dc, 0);
  EXPECT_EQ(cut->GetHeight() / 2 - 2 * s, cut->GetHeightOffset());

  // The user's 3/4 on a 4/4 element stays when the element changes.
  ECMeter* element = new ECMeter(4, 4, 2);
  DCsvMeter* over = Make(element);
  over->SetDisplayOverride(1);
  over->SetMeter(3, 4);
  element->SetMeter(5, 4, 2);
  over->UpdateFrame(&surface.dc, 0);
  EXPECT_EQ("3", std::string(over->GetDisplayArray()[0].numText.c_str()));
  EXPECT_EQ(3, over->GetDisplayNumerator());
  EXPECT_EQ(std::max(0, over->GetWidth() - MCMusicFont::GetMusicFont()->GetMusicMetrics('5', 3).GetWidth()),
            over->GetXOfLastNumerator());
}

TEST_F(MeterTest, CompositeForms) {
  TwipsSurface surface(200, 200, 96);
  const int s = KeySpace();
  CByteArray nums, one, each, two;
  for (BYTE n : {3, 2, 2}) nums.Add(n);
  one.Add(8);
  for (int i = 0; i < 3; ++i) each.Add(i == 0 ? 8 : 4);
  two.Add(8);
  two.Add(8);

  ECMeter* joined = new ECMeter;
  joined->SetMeter(nums, one, 0);
  DCsvMeter* j = Make(joined);
  j->UpdateFrame(&surface.dc, 0);
  ASSERT_EQ(1u, j->GetDisplayArray().size());
  const std::string text = j->GetDisplayArray()[0].numText.c_str();
  EXPECT_EQ((std::string{'3', (char)246, '2', (char)246, '2'}), text);
  EXPECT_EQ("8", std::string(j->GetDisplayArray()[0].denText.c_str()));

  ECMeter* fractions = new ECMeter;
  fractions->SetMeter(nums, each, 0);
  DCsvMeter* f = Make(fractions);
  f->UpdateFrame(&surface.dc, 0);
  ASSERT_EQ(5u, f->GetDisplayArray().size()) << "three fractions, two separators";
  EXPECT_EQ(-2 * s, f->GetDisplayArray()[1].numY) << "a separator on the middle line";
  EXPECT_LT(f->GetDisplayArray()[0].numX, f->GetDisplayArray()[1].numX);
  EXPECT_LT(f->GetDisplayArray()[1].numX, f->GetDisplayArray()[2].numX);
  EXPECT_EQ("4", std::string(f->GetDisplayArray()[4].denText.c_str()));

  // A document's meter of three groups over two denominators is neither
  // form: shown as its plain numbers rather than read past the list.
  Bytes bytes = StoreBytes([&](CArchive& ar) { ar << joined; });
  ASSERT_GE(bytes.size(), 3u);
  ASSERT_EQ((Bytes{1, 0, 8}), Bytes(bytes.end() - 3, bytes.end())) << "the one denominator ends the record";
  bytes.resize(bytes.size() - 3);
  for (BYTE b : {2, 0, 8, 8}) bytes.push_back(b);
  ECMeter* odd = nullptr;
  LoadBytes(bytes, [&](CArchive& ar) { ar >> odd; });
  ASSERT_NE(nullptr, odd);
  ASSERT_EQ(2, odd->GetCompoundDenominator().GetSize());
  DCsvMeter* o = Make(odd);
  o->UpdateFrame(&surface.dc, 0);
  ASSERT_EQ(1u, o->GetDisplayArray().size());
  EXPECT_EQ("7", std::string(o->GetDisplayArray()[0].numText.c_str()));
  EXPECT_EQ("8", std::string(o->GetDisplayArray()[0].denText.c_str()));
}

TEST_F(MeterTest, StoredForms) {
  // Without an owner: the archive holds the display data alone.
  DCsvMeter source;
  source.SetDisplayOverride(1);
  source.SetMeter(3, 4);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &source; });
  // With no document being read, the pair is read as it was written.
  {
    DCsvMeter* d = nullptr;
    EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> d; }));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(3, d->GetDisplayNumerator());
    EXPECT_EQ(4, d->GetDisplayDenominator());
    EXPECT_EQ(1, d->IsDisplayOverride());
    delete d;
  }
  // Version 2: four bytes before the pair.
  ActiveVersion version(2);
  const Bytes old =
      ByteWriter().cls("DCsvMeter").u32(0).base(0).u32(0).u32(0).i16(0).i16(0).u32(0xFFFFFFFF).u8(5).u8(8).get();
  DCsvMeter* d = nullptr;
  EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) { ar >> d; }));
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(5, d->GetDisplayNumerator());
  EXPECT_EQ(8, d->GetDisplayDenominator());
  delete d;
}

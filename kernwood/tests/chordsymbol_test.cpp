// Chord symbols: the chord word, the chart rule, the tokenizer of quality
// texts, comparisons and the archive record (old flavors from byte fixtures).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/registry/EventRegistry.h"
#include "support.h"

namespace chordsymbol_test {

namespace {

// The tokens of a text, written as "text" for plain text and #n for codes.
std::vector<std::string> Tokens(const char* text) {
  std::vector<std::string> tokens;
  ECChordSymbol::BeginParse(CString(text));
  for (int i = 0; i < 100; ++i) {
    CString token("untouched");
    const int code = ECChordSymbol::Parse(token);
    if (code == 0)
      tokens.push_back("\"" + token.str() + "\"");
    else
      tokens.push_back("#" + std::to_string(code) + (token == "untouched" ? "" : " touched the token"));
    if (code == -1) break;
  }
  ECChordSymbol::EndParse();
  return tokens;
}

}  // namespace

TEST(ECChordSymbol, Tokenizer) {
  struct {
    const char* text;
    std::vector<std::string> tokens;
  } rows[] = {
      {"7[^S11]", {"\"7\"", "#9", "#7", "\"11\"", "#-1"}},
      {"^", {"#-1"}},
      {"sus", {"\"sus\"", "#-1"}},
      {"", {"#-1"}},
      {"^D", {"#3", "#-1"}},
      {"m7[^F5]", {"\"m7\"", "#9", "#8", "\"5\"", "#-1"}},
      {"^M^N^A^H^R", {"#1", "#2", "#4", "#5", "#6", "#-1"}},
      {"^x9", {"#1", "\"9\"", "#-1"}},  // any other letter is symbol 1
      {"^\xC3\xA9"
       "9",
       {"#1", "\"9\"", "#-1"}},  // a whole character is the letter
      {"[", {"#-1"}},
      {"a]b", {"\"a\"", "#-1"}},  // the end of a raised part ends the tokens
      {"maj7 (add 9)", {"\"maj7 (add 9)\"", "#-1"}},
  };
  for (auto& r : rows) EXPECT_EQ(Tokens(r.text), r.tokens) << r.text;
  // A parse left unfinished is forgotten by EndParse.
  ECChordSymbol::BeginParse(CString("left"));
  ECChordSymbol::EndParse();
  CString token;
  EXPECT_EQ(ECChordSymbol::Parse(token), -1);
}

TEST(ECChordSymbol, ChartRule) {
  struct {
    int flavor, bass, chart;
  } rules[] = {{0, 0, 1},  {5, 0, 1},  {6, 0, 0},  {8, 0, 1},  {9, 0, 0}, {10, -1, 1}, {11, 0, 1}, {12, 0, 0},
               {18, 0, 0}, {19, 0, 1}, {27, 0, 1}, {28, 0, 0}, {4, 1, 0}, {4, 28, 0},  {-16, 0, 0}};
  for (auto& r : rules) EXPECT_EQ(ECChordSymbol::HasChart(r.flavor, r.bass), r.chart) << r.flavor << " " << r.bass;

  struct {
    BYTE bass, flavor, style, stored;
  } styles[] = {
      {28, 28, 3, 1},      // the default chord: bass above 0
      {0, 8, 2, 2},        // a chart allowed
      {0, 9, 2, 0},        // none for this flavor
      {0, 9, 0xFF, 0xFD},  // only the chart bit goes
      {0xFF, 4, 2, 2},     // bass read as signed: -1 is not above 0
      {0, 0xF0, 2, 0},     // flavor read as signed: -16 has no chart
  };
  for (auto& s : styles) {
    ECChordSymbol chord(1, s.bass, s.flavor, 0);
    chord.SetChordStyle(s.style);
    EXPECT_EQ(chord.GetChordStyle(), s.stored) << (int)s.bass << " " << (int)s.flavor;
  }
}

TEST(ECChordSymbol, WordAndComparisons) {
  ECChordSymbol chord;
  EXPECT_EQ(chord.GetChordType(), 0x031C1C01);
  EXPECT_EQ(chord.GetChordRoot(), 1);
  EXPECT_EQ(chord.GetChordBass(), 28);
  EXPECT_EQ(chord.GetChordFlavor(), 28);
  EXPECT_EQ(chord.GetChordStyle(), 3);
  EXPECT_EQ(chord.GetChordQuality(), "");
  EXPECT_EQ(GetEventString(&chord), "");  // flavor 28 has no name
  chord.SetChordRoot(5);
  chord.SetChordBass(0);
  chord.SetChordFlavor(4);
  EXPECT_EQ(chord.GetChordType(), 0x03040005);
  EXPECT_EQ(GetEventString(&chord), "maj7");
  ECChordSymbol given(2, 3, 9, 2);  // the style as given
  EXPECT_EQ(given.GetChordStyle(), 2);
  given.SetChordType(0x01020304);
  EXPECT_EQ(given.GetChordFlavor(), 2);

  ECChordSymbol a(1, 0, 4, 1), b;
  a.SetChordQuality(CString("maj7"));
  MCTime t(2.0f);
  a.SetTime(&t);
  b.Copy(&a);
  EXPECT_TRUE(b == a);
  EXPECT_EQ(*b.GetTime(), MCTime::TimeNull());
  b.SetChordQuality(CString("MAJ7"));
  EXPECT_TRUE(b != a);
  ECChordSymbol c(a);
  EXPECT_TRUE(c == a);
  c.SetChordBass(7);
  EXPECT_TRUE(c != a);

  CArray<int, int> types;
  EXPECT_EQ(a.GetParentTypes(types), 1);
  ASSERT_EQ(types.GetSize(), 1);
  EXPECT_EQ(types[0], 32);
  EXPECT_EQ(a.GetEventId(), 13);
}

TEST(ECChordSymbol, Records) {
  {
    ActiveVersion version(4);
    ECChordSymbol chord(3, 0, 21, 2);
    chord.SetChordQuality(CString("9"));
    const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &chord; });
    ECChordSymbol* back = nullptr;
    EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }), 0u);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(*back == chord);
    delete back;
  }
  struct {
    int version;
    BYTE flavor;
    BYTE newFlavor;
    const char* quality;
  } old[] = {
      {1, 4, 19, "m6"},     {0, 2, 8, "7"},   {1, 0, 0, ""},   {1, 14, 10, "m7[^F5]"},
      {1, 16, 27, "7 sus"}, {1, 17, 3, "^A"}, {1, 18, 28, ""}, {1, 40, 40, ""},  // beyond the old codes: kept
  };
  for (auto& o : old) {
    SCOPED_TRACE((int)o.flavor);
    ActiveVersion version(o.version);
    ByteWriter w;
    w.u8(0);
    if (o.version >= 1) w.u8(0);
    w.f32(0.0f).u16(0x7FFF).u8(9).u8(0xFF).u8(o.flavor).u8(2);  // root, bass, flavor, style
    ECChordSymbol chord;
    EXPECT_EQ(LoadBytes(w.get(), [&](CArchive& ar) { chord.Serialize(ar); }), 0u);
    EXPECT_EQ(chord.GetChordFlavor(), o.newFlavor);
    EXPECT_EQ(chord.GetChordQuality(), o.quality);
    EXPECT_EQ(chord.GetChordRoot(), 9);
    EXPECT_EQ(chord.GetChordBass(), 0xFF);
    EXPECT_EQ(chord.GetChordStyle(), 2);
  }
}

}  // namespace chordsymbol_test

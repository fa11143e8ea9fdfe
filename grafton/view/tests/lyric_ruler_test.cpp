// The lyric ruler of a staff measure: one onset per distinct note or chord
// time (a chord and a note together are one), the lyric of the verse at
// each (verse numbers and other verses aside), the active index kept to the
// onsets, the exact and the nearest lookups.
#include "grafton/CLyricRuler.h"
#include "kernwood/kinds/ECText.h"
#include "tool_support.h"

using namespace tooltest;

class LyricRuler : public ToolTest {
 protected:
  ECLyric* AddLyric(ECMeasure* m, int tick, int verse, int kind, const char* text) {
    auto* lyric = new ECLyric(CString(text));
    MCTime at = *m->GetTime();
    MCTime offset;
    offset.SetTicks(tick, 256);
    at += offset;
    lyric->SetTime(&at);
    lyric->SetVerse(verse);
    lyric->SetAuxType(kind);
    lyric->SetVoiceTrack(0, m->GetTrack());
    m->AddChild(lyric, 1);
    return lyric;
  }
  MCTime T(int measure, float quarters) { return MCTime(M(0, measure)->GetTime()->GetSeconds() + quarters); }
};

TEST_F(LyricRuler, GathersOnsetsLyricsAndLooksUp) {
  MakeScore(1, 4);
  auto* chord = new ECChord;
  MCTime at = *M(1, 2)->GetTime();
  chord->SetTime(&at);
  chord->SetVoiceTrack(0, 1);
  M(1, 2)->AddChild(chord, 1);
  ECNote* low = AddNote(chord, M(1, 2), 0, 256, 60);
  AddNote(chord, M(1, 2), 0, 256, 64);
  AddNote(M(1, 2), M(1, 2), 0, 512, 72, 1);  // another voice at the chord's onset
  ECNote* third = AddNote(M(1, 2), M(1, 2), 512, 256, 67);
  AddNote(M(1, 2), M(1, 2), 768, 256, 65);
  AddLyric(M(1, 2), 0, 1, 3, "1.");  // a verse number
  ECLyric* la = AddLyric(M(1, 2), 512, 1, 0, "la");
  AddLyric(M(1, 2), 768, 2, 0, "lo");  // verse 2
  Show();

  CLyricRuler ruler;
  ruler.UpdateRuler(M(1, 2), 1, 0, 0);
  EXPECT_EQ(0, ruler.GetNumLyricPoints()) << "nothing without a conductor staff";
  ruler.InitRuler(conductor->GetConductorStaff(), 0);
  ruler.UpdateRuler(M(1, 2), 1, 0, 0);
  ASSERT_EQ(3, ruler.GetNumLyricPoints());
  EXPECT_EQ(1, ruler.GetVerse());
  EXPECT_EQ(M(1, 2), ruler.GetMeasure());
  const float quarters[] = {0.0f, 2.0f, 3.0f};
  ECLyric* lyrics[] = {nullptr, la, nullptr};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    CLyricPoint* p = ruler.GetLyricPoint(i);
    ASSERT_NE(nullptr, p);
    EXPECT_FLOAT_EQ(T(2, quarters[i]).GetSeconds(), p->m_time.GetSeconds());
    EXPECT_EQ(lyrics[i], p->m_pLyric);
  }
  EXPECT_EQ(Data(low)->GetVirtualPosition(0, 0, 0, 0).x, ruler.GetLyricPoint(0)->m_x) << "a chord's first note";
  EXPECT_EQ(CPoint(Data(third)->GetVirtualPosition(0, 0, 0, 0).x, ruler.GetLyricLine()),
            ruler.GetPoint(ruler.GetLyricPoint(1)));
  EXPECT_EQ(CPoint(0, 0), ruler.GetPoint(nullptr));
  EXPECT_EQ(nullptr, ruler.GetLyricPoint(3));
  EXPECT_EQ(nullptr, ruler.GetLyricPoint(-1));

  // Lookups: exact (between onsets none), nearest (the earlier on a tie).
  struct Case {
    float quarters;
    int exact, index;
  } cases[] = {{2.0f, 1, 1}, {1.0f, 1, -1}, {1.0f, 0, 0}, {2.6f, 0, 2}, {2.4f, 0, 1}, {-3.0f, 0, 0}, {9.0f, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.quarters << (c.exact ? " exact" : " nearest"));
    MCTime t = T(2, c.quarters);
    EXPECT_EQ(ruler.GetIndex(ruler.GetLyricPoint(t, c.exact)), c.index);
  }

  // The active index is kept to the onsets.
  EXPECT_EQ(nullptr, ruler.GetActiveLyricPoint());
  ruler.SetActiveIndex(5);
  EXPECT_EQ(2, ruler.GetActiveIndex());
  ruler.SetActiveLyricPoint(ruler.GetLyricPoint(1));
  EXPECT_EQ(1, ruler.GetActiveIndex());
  CLyricRuler copy;
  copy = ruler;
  EXPECT_EQ(3, copy.GetNumLyricPoints());
  EXPECT_EQ(ruler.GetActiveLyricPoint()->m_time, copy.GetActiveLyricPoint()->m_time);
  EXPECT_NE(ruler.GetActiveLyricPoint(), copy.GetActiveLyricPoint()) << "its own points";

  // Verse 2 sees its own lyric; an empty measure has no onsets and no verse.
  ruler.UpdateRuler(M(1, 2), 2, 0, 0);
  EXPECT_EQ(nullptr, ruler.GetLyricPoint(1)->m_pLyric);
  EXPECT_NE(nullptr, ruler.GetLyricPoint(2)->m_pLyric);
  ruler.UpdateRuler(M(1, 3), 1, 0, 0);
  EXPECT_EQ(0, ruler.GetNumLyricPoints());
  EXPECT_EQ(-1, ruler.GetVerse());
  EXPECT_EQ(-1, ruler.GetActiveIndex());
  ruler.SetActiveIndex(5);
  EXPECT_EQ(-1, ruler.GetActiveIndex());
  ruler.UpdateRuler(nullptr, 1, 0, 0);
  EXPECT_EQ(nullptr, ruler.GetMeasure());
}

// Lyrics in a laid-out score: automatic alignment, the stored base pair,
// the record per kind, hyphens (count, spacing, the barline before a
// syllable that starts a measure, a system break), extenders, verse lines,
// widths for spacing and the stored forms of older documents.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "archive_support.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvLyric.h"
#include "grafton/MCSplitPosition.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECText.h"
#include "marks_support.h"

namespace {

class LyricTest : public MarksScoreTest {
 protected:
  void SetUp() override {
    MarksScoreTest::SetUp();
    TwipsSurface screen(100, 100, 96);
    MCLyricFont::GetLyricFont()->UpdateVerseHeight(&screen.dc);
  }
  // A lyric of a kind and verse under a staff, lasting quarters.
  DCsvLyric* Add(const char* text, int kind, int verse, int track, MCTime at, int quarters = 0) {
    auto* lyric = new ECLyric(CString(text));
    lyric->SetAuxType(kind);
    lyric->SetVerse(verse);
    lyric->SetTime(&at);
    MCTime duration;
    duration.SetTicks(quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    lyric->SetDuration(&duration);
    cs->GetMeasure(track, at, 0, 1)->AddChild(lyric, 1);
    auto* data = dynamic_cast<DCsvLyric*>(lyric->GetData(2, 1));
    EXPECT_NE(data, nullptr);
    if (data) data->SetLyricPosition(1);
    return data;
  }
  int Place(DCsvLyric* d, int track = 1) { return d->Position(conductor, Staff(track), nullptr, nullptr, 0); }

  // Centres of the runs of inked columns in a band of device rows.
  static std::vector<int> InkRuns(const QImage& image, QRect band) {
    std::vector<int> centres;
    int start = -1;
    band &= image.rect();
    for (int x = band.left(); x <= band.right() + 1; ++x) {
      bool inked = false;
      for (int y = band.top(); x <= band.right() && y <= band.bottom() && !inked; ++y) inked = Inked(image, x, y);
      if (inked && start < 0) start = x;
      if (!inked && start >= 0) {
        centres.push_back((start + x - 1) / 2);
        start = -1;
      }
    }
    return centres;
  }
};

// The bytes a lyric stores last: the base, then the borrowed base.
std::pair<int, int> StoredBases(DCsvLyric* data) {
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << data; });
  return {bytes[bytes.size() - 2], bytes[bytes.size() - 1]};
}

}  // namespace

TEST_F(LyricTest, AlignmentFollowsTheTextUnlessTheUserChose) {
  struct Case {
    const char* text;
    int kind;
    int justify;  // 0 centred, 1 left, 2 right
  } cases[] = {
      {"sixsix", 0, 1},  {"five5", 0, 0},   {"word,", 0, 0},  // four letters and a comma
      {"hello?!", 0, 0}, {"sixsix,", 0, 1}, {"1.", 3, 2},     // a verse number
      {"ab", 0, 0},
  };
  for (const Case& c : cases) {
    DCsvLyric* d = Add(c.text, c.kind, 1, 1, At(1, 1));
    ASSERT_EQ(1, Place(d)) << c.text;
    EXPECT_EQ(c.justify, d->GetJustify()) << c.text;
  }
  DCsvLyric* user = Add("sixsix", 0, 1, 1, At(1, 2));
  user->SetJustify(2, 1);
  ASSERT_EQ(1, Place(user));
  EXPECT_EQ(2, user->GetJustify());
  user->SetJustify(0, 0);
  EXPECT_EQ(2, user->GetJustify()) << "an automatic call leaves the user's choice";
}

// The base pair as stored: 0 ticks gives a fixed byte that reads back as 0,
// and a copy carries the pair (a fresh one starts at a quarter).
TEST(DCsvLyricBases, StoredBytesAndCopies) {
  RegisterDisplayData();
  struct Case {
    unsigned short ticks;
    int byte;
  } cases[] = {{0, 0x09}, {256, 0x13}, {768, 0x33}, {512, 0x12}, {96, 0x36}};
  for (const Case& c : cases) {
    DCsvLyric d;
    d.SetBase(c.ticks, c.ticks);
    EXPECT_EQ(std::make_pair(c.byte, c.byte), StoredBases(&d)) << c.ticks;
    EXPECT_EQ(c.ticks, d.GetBase(0)) << c.ticks;
  }
  DCsvLyric fresh;
  EXPECT_EQ(std::make_pair(0x13, 0x13), StoredBases(&fresh));
  DCsvLyric source;
  source.SetBase(768, 512);
  EXPECT_EQ(1, source.IsBorrowed());
  EXPECT_EQ(768, source.GetBase(2));
  DCsvLyric copy(source);
  EXPECT_EQ(std::make_pair(0x12, 0x33), StoredBases(&copy));
  // Assignment keeps the target's pair and chorus flag.
  DCsvLyric target;
  target.SetLyricType(1);
  target = source;
  EXPECT_EQ(std::make_pair(0x13, 0x13), StoredBases(&target));
  EXPECT_EQ(1, target.GetLyricType());
  EXPECT_EQ(0, target.IsBorrowed());
  EXPECT_EQ(256, target.GetBase(2));
}

TEST(DCsvLyricRecords, RecordByKindAndByNotification) {
  RegisterDisplayData();
  const int points[4] = {1, 2, 2, 1};
  for (int kind = 0; kind < 4; ++kind) {
    ECLyric e(CString("la"));
    e.SetAuxType(kind);
    auto* d = dynamic_cast<DCsvLyric*>(e.GetData(2, 1));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(points[kind], d->GetPositionRecord()->GetControlSize()) << kind;
    d->NotifyExtenderOrHyphen(1);
    EXPECT_EQ(2, d->GetPositionRecord()->GetPositionID()) << kind;
    d->NotifyExtenderOrHyphen(0);
    EXPECT_EQ(0, d->GetPositionRecord()->GetPositionID()) << kind;
  }
}

TEST_F(LyricTest, VersesStackTheChorusDoesNot) {
  const int v = MCLyricFont::GetLyricFont()->GetVerseHeight();
  ASSERT_GT(v, 0);
  DCsvLyric* one = Add("la", 0, 1, 1, At(1, 1));
  DCsvLyric* two = Add("la", 0, 2, 1, At(1, 1));
  DCsvLyric* three = Add("la", 0, 3, 1, At(1, 1));
  DCsvLyric* chorus = Add("la", 0, 2, 1, At(1, 1));
  chorus->SetLyricType(1);
  for (DCsvLyric* d : {one, two, three, chorus}) ASSERT_EQ(1, Place(d));
  const CPoint p1 = one->GetPosition(0, 0, 0, 0);
  EXPECT_EQ(600, p1.x) << "the second quarter's division";
  EXPECT_EQ(p1.y - v, two->GetPosition(0, 0, 0, 0).y);
  EXPECT_EQ(p1.y - 2 * v, three->GetPosition(0, 0, 0, 0).y);
  EXPECT_EQ(p1.x, chorus->GetPosition(0, 0, 0, 0).x);
  // Below the staff: under the measure's bottom line.
  EXPECT_LE(p1.y, -MeasureData(1, 1)->GetHeight());
}

TEST_F(LyricTest, WidthsReachedLeftAndRightForSpacing) {
  TwipsSurface s(400, 200, 96);
  const int w = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  TEXTMETRIC tm;
  MCLyricFont::GetLyricFont()->SelectFont(&s.dc);
  s.dc.GetTextMetrics(&tm);
  MCLyricFont::GetLyricFont()->DeselectFont(&s.dc);
  struct Case {
    const char* text;
    int kind;
    int justify;
  } cases[] = {{"mmmmm", 0, 0}, {"longest", 0, 1}, {"12.", 3, 2}};
  for (const Case& c : cases) {
    DCsvLyric* d = Add(c.text, c.kind, 1, 1, At(1, 1));
    ASSERT_EQ(1, Place(d));
    d->SetFrameDirty(1);
    d->UpdateFrame(&s.dc, 0);
    const int t = d->GetWidth();
    ASSERT_GT(t, w) << c.text;  // the centred case reaches both ways
    ASSERT_EQ(c.justify, d->GetJustify()) << c.text;
    const int left[3] = {(t - w) / 2, (int)tm.tmAveCharWidth, t};
    EXPECT_EQ(left[c.justify], d->GetTotalWidthLeft(0)) << c.text;
    EXPECT_EQ(t - left[c.justify], d->GetTotalWidthRight(0)) << c.text;
  }
  // A text narrower than the notehead reaches nowhere left.
  DCsvLyric* narrow = Add("i", 0, 1, 1, At(1, 2));
  ASSERT_EQ(1, Place(narrow));
  narrow->SetFrameDirty(1);
  narrow->UpdateFrame(&s.dc, 0);
  if (narrow->GetWidth() < w) {
    EXPECT_EQ(0, narrow->GetTotalWidthLeft(0));
  }
}

namespace {

// Hyphens and extenders drawn on their own, with the origin the drawing
// walk gives a lyric: its measure's place on the page.
class LyricDrawTest : public LyricTest {
 protected:
  static constexpr int kDpi = 96;
  static int Dev(int twips) { return twips * kDpi / 1440; }
  void Draw(DCsvLyric* d, TwipsSurface& s) {
    auto* measure = dynamic_cast<DCsvBase*>(d->GetOwner()->GetAncestor(32, -1)->GetData(2, 0));
    ASSERT_EQ(1, d->Draw(&s.dc, measure->GetVirtualPosition(0, 1, 0, 0), 0, nullptr));
  }
  // Where a centred syllable's text ends, from its piece start.
  int TextEnd(DCsvLyric* d) {
    const int t = d->GetWidth(), w = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
    return t - (t - w) / 2;
  }
  int LeftEdge(DCsvLyric* d) { return d->GetVirtualPosition(0, 1, 0, 0).x - d->GetTotalWidthLeft(0); }
};

}  // namespace

// Under 20 notehead heights one hyphen halfway; from 20 on span / 10 heights
// of them, evenly spaced up to the next syllable's left edge.
TEST_F(LyricDrawTest, HyphensByTheSpanToTheNextSyllable) {
  const int h = H();
  struct Case {
    int quarters;
    int nextMeasure, nextQuarter;
  } cases[] = {{1, 1, 1}, {6, 2, 2}, {3, 1, 3}};
  int manyChecked = 0;
  for (const Case& c : cases) {
    TwipsSurface s(500, 200, kDpi);
    DCsvLyric* sing = Add("sing", 1, 1, 1, At(1, 0), c.quarters);
    DCsvLyric* next = Add("ing", 0, 1, 1, At(c.nextMeasure, c.nextQuarter));
    ASSERT_EQ(1, Place(next));
    ASSERT_EQ(1, Place(sing));
    next->SetFrameDirty(1);
    next->UpdateFrame(&s.dc, 0);
    Draw(sing, s);
    ASSERT_EQ(1, sing->GetSplitSize());
    const CPoint start = sing->GetPosition(0, 1, 0, 0);
    const int from = start.x + TextEnd(sing);
    const int span = LeftEdge(next) - from;
    const int n = span / (10 * h) < 2 ? 1 : span / (10 * h);
    const CRect band(from + 30, start.y + sing->GetHeight(), LeftEdge(next) - 30, start.y);
    const std::vector<int> runs = InkRuns(s.Image(), s.ToDevice(band));
    ASSERT_EQ((size_t)n, runs.size()) << c.quarters << " quarters, span " << span << " h " << h;
    for (int k = 1; k <= n; ++k) {
      const int expected = n == 1 ? from + span / 2 : from + k * span / (n + 1);
      EXPECT_NEAR(Dev(expected), runs[k - 1], 2) << c.quarters << " hyphen " << k;
    }
    if (n >= 2) ++manyChecked;
    // The next case's syllables are the only ones in the measures.
    for (DCsvLyric* d : {sing, next}) d->GetOwner()->GetParents().GetHead()->RemoveChild(d->GetOwner(), 1);
  }
  EXPECT_EQ(1, manyChecked) << "one span long enough for several hyphens";
}

// No notehead height (no music font measured): one hyphen, not a division
// by zero.
TEST_F(LyricDrawTest, NoNoteheadHeightDrawsOneHyphen) {
  TwipsSurface s(500, 200, kDpi);
  DCsvLyric* sing = Add("sing", 1, 1, 1, At(1, 0), 6);
  DCsvLyric* next = Add("ing", 0, 1, 1, At(2, 2));
  ASSERT_EQ(1, Place(next));
  ASSERT_EQ(1, Place(sing));
  next->SetFrameDirty(1);
  next->UpdateFrame(&s.dc, 0);
  sing->SetFrameDirty(1);
  sing->UpdateFrame(&s.dc, 0);
  const CPoint start = sing->GetPosition(0, 1, 0, 0);
  const int from = start.x + TextEnd(sing);
  const CRect band(from + 30, start.y + sing->GetHeight(), LeftEdge(next) - 30, start.y);
  MCMusicFont* music = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics measured, none;
  music->SaveLogFont(&lf, &measured);
  none = measured;
  none.noteheadHeight = 0;
  music->RestoreLogFont(lf, none);
  ASSERT_EQ(0, music->GetNoteheadHeight(3));
  Draw(sing, s);
  music->RestoreLogFont(lf, measured);
  EXPECT_EQ(1u, InkRuns(s.Image(), s.ToDevice(band)).size());
}

// A hyphen to a syllable that starts the next measure stops at the barline
// before it, not at the next measure's first note.
TEST_F(LyricDrawTest, HyphenToAMeasureStartStopsAtTheBarline) {
  cs->GetMeasure(0, 2)->GetData(2, 0);
  auto* column2 = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 2)->GetData(2, 0));
  column2->GetRuler()->SetPrologX(4, 300);  // a clef before the first note
  auto* column1 = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 1)->GetData(2, 0));
  DCsvLyric* sing = Add("sing", 1, 1, 1, At(1, 3), 1);
  Add("ing", 0, 1, 1, At(2, 0));
  ASSERT_EQ(1, Place(sing));
  const int barline = ColumnX(1) + column1->GetRuler()->GetBarlineX();
  EXPECT_EQ(barline, sing->GetPosition(0, 0, 1, 0).x);
  EXPECT_NE(ColumnX(2) + 300, barline);
  // An extender to the same place runs on to the note.
  DCsvLyric* held = Add("ah", 2, 1, 1, At(1, 3), 1);
  ASSERT_EQ(1, Place(held));
  EXPECT_EQ(ColumnX(2) + 300 + MCMusicFont::GetMusicFont()->GetNoteheadWidth(3), held->GetPosition(0, 0, 1, 0).x);
}

TEST_F(LyricDrawTest, HyphenOverASystemBreak) {
  TwipsSurface s(500, 500, kDpi);
  DCsvLyric* sing = Add("sing", 1, 1, 1, At(2, 2), 4);
  DCsvLyric* next = Add("ing", 0, 1, 1, At(3, 2));
  ASSERT_EQ(1, Place(next));
  ASSERT_EQ(1, Place(sing));
  ASSERT_EQ(2, sing->GetSplitSize());
  EXPECT_EQ(1, sing->GetSplit());
  const CPoint a0 = sing->GetPosition(0, 0, 0, 0), a1 = sing->GetPosition(0, 0, 1, 0);
  const CPoint b0 = sing->GetPosition(0, 0, 0, 1), b1 = sing->GetPosition(0, 0, 1, 1);
  EXPECT_EQ(ColumnX(2) + 1200, a0.x);
  EXPECT_EQ(ColumnX(2) + kColumnWidth, a1.x) << "to the first system's end";
  EXPECT_EQ(a0.y, a1.y);
  EXPECT_EQ(ColumnX(3), b0.x) << "from the second system's start";
  EXPECT_EQ(ColumnX(3) + 1200 + MCMusicFont::GetMusicFont()->GetNoteheadWidth(3), b1.x);
  EXPECT_EQ(kSystemY[1] - kSystemY[0], b0.y - a0.y);
  next->SetFrameDirty(1);
  next->UpdateFrame(&s.dc, 0);
  Draw(sing, s);
  // The second system's piece has a hyphen before the next syllable.
  const CRect band(b0.x, b0.y + sing->GetHeight(), LeftEdge(next) - 30, b0.y);
  EXPECT_EQ(1u, InkRuns(s.Image(), s.ToDevice(band)).size());
}

// An extender shorter than its text draws the text alone; a longer one a
// line on from the text's end.
TEST_F(LyricDrawTest, ExtenderOnlyPastTheText) {
  TwipsSurface plain(500, 200, kDpi), shortOne(500, 200, kDpi), longOne(500, 200, kDpi);
  DCsvLyric* word = Add("glory", 0, 1, 1, At(1, 1));
  DCsvLyric* brief = Add("glory", 2, 1, 1, At(1, 1), 0);
  DCsvLyric* held = Add("glory", 2, 1, 1, At(1, 1), 2);
  for (DCsvLyric* d : {word, brief, held}) ASSERT_EQ(1, Place(d));
  Draw(word, plain);
  Draw(brief, shortOne);
  Draw(held, longOne);
  EXPECT_TRUE(plain.Image() == shortOne.Image());
  const CPoint start = held->GetPosition(0, 1, 0, 0), end = held->GetPosition(0, 1, 1, 0);
  EXPECT_EQ(ColumnX(1) + 1800 + MCMusicFont::GetMusicFont()->GetNoteheadWidth(3), end.x);
  const int from = start.x + TextEnd(held);
  EXPECT_GT(InkIn(longOne.Image(), longOne.ToDevice(CRect(from + 30, start.y + 60, end.x - 15, start.y - 60))),
            Dev(end.x - from) / 2);
  EXPECT_EQ(0, InkIn(longOne.Image(), longOne.ToDevice(CRect(end.x + 30, start.y + 60, end.x + 300, start.y - 60))));
}

// Stored forms by document version. Version 2: the base part only, centred
// below with spacing, the bases from the note at the lyric's time; version
// 3: below with spacing, left-aligned unless centred; version 4 as stored.
// Without a document being read the current form is read whole.
TEST(DCsvLyricArchive, StoredFormsByVersion) {
  RegisterDisplayData();
  // Flags: 23 above, 27 right, 22 user, spacing (26) clear.
  const int flags = (1 << 23) | (1 << 27) | (1 << 22);
  const Bytes current = ByteWriter().cls("DCsvLyric").base(flags).cls("MCPosition", 0).u8(0).u8(0x33).u8(0x12).get();
  struct Case {
    int version;  // 0: no document being read
    int position, justify, spacing, base, borrowed;
  } cases[] = {{4, 0, 2, 0, 768, 512}, {0, 0, 2, 0, 768, 512}, {3, 1, 1, 1, 768, 512}};
  for (const Case& c : cases) {
    std::unique_ptr<ActiveVersion> version(c.version ? new ActiveVersion(c.version) : nullptr);
    DCsvLyric* d = nullptr;
    EXPECT_EQ(0u, LoadBytes(current, [&](CArchive& ar) { ar >> d; })) << c.version;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(c.position, d->GetLyricPosition()) << c.version;
    EXPECT_EQ(c.justify, d->GetJustify()) << c.version;
    EXPECT_EQ(c.spacing, d->IsSpacing()) << c.version;
    EXPECT_EQ(c.base, d->GetBase(0)) << c.version;
    EXPECT_EQ(c.borrowed, d->GetBase(1)) << c.version;
    delete d;
  }
  // Version 2, in a measure with a note of a triplet at the lyric's time.
  const Bytes old = ByteWriter().cls("DCsvLyric").u32(0).base(flags).u32(0).u32(0).i16(0).i16(0).get();
  for (int withNote : {1, 0}) {
    ActiveVersion version(2);
    ECMeasure* measure = new ECMeasure;
    measure->Ref();
    MCTime at(1.0f);
    if (withNote) {
      ECNote* note = new ECNote;
      note->SetTime(&at);
      measure->AddChild(note, 1);
      auto* noteData = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
      ASSERT_NE(noteData, nullptr);
      noteData->SetBase(384, 256);
    }
    ECLyric* lyric = new ECLyric(CString("la"));
    lyric->SetTime(&at);
    measure->AddChild(lyric, 1);
    DCsvLyric* d = nullptr;
    EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) {
                ar >> d;
                d->DCBase::SetOwner(lyric);
                d->PostSerialize(ar);
              }));
    EXPECT_EQ(1, d->GetLyricPosition());
    EXPECT_EQ(0, d->GetJustify());
    EXPECT_EQ(1, d->IsSpacing());
    EXPECT_EQ(withNote ? 384 : 256, d->GetBase(1));
    EXPECT_EQ(256, d->GetBase(0));
    delete d;
    measure->RemoveChildren(1);
    measure->Unref(1);
  }
}

// A verse number stands before the prolog's end when the column has a
// clef, key or meter there, else two notehead heights before its note.
TEST_F(LyricTest, VerseNumberBeforeTheProlog) {
  const int h = H();
  DCsvLyric* plain = Add("1.", 3, 1, 1, At(1, 1));
  ASSERT_EQ(1, Place(plain));
  EXPECT_EQ(600 - 2 * h, plain->GetPosition(0, 0, 0, 0).x);
  EXPECT_EQ(2, plain->GetJustify());
  auto* column = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 2)->GetData(2, 0));
  column->GetRuler()->SetPrologWidth(0, 400);
  column->GetRuler()->SetPrologX(4, 500);
  DCsvLyric* afterClef = Add("2.", 3, 1, 1, At(2, 0));
  ASSERT_EQ(1, Place(afterClef));
  EXPECT_EQ(500 - h, afterClef->GetPosition(0, 0, 0, 0).x);
}

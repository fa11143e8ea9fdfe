// The music font and the five text fonts: built from the profile, selected
// at three sizes, measured through the graphics layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "display_support.h"
#include "grafton/MCGeometry.h"

namespace {

// Both names are aliases of the same fixture class. TEST_F takes the suite name from the alias, so
// the music font and text font cases are reported as separate suites while sharing the ProfileTest
// set-up.
typedef ProfileTest MusicFontTest;
typedef ProfileTest TextFontTest;

// Returns a copy of the font's current description, so a test can hold the state from before a
// selection and compare it with the state after.
LOGFONT LogFontOf(MCFont* font) {
  LOGFONT lf;
  font->SaveLogFont(&lf);
  return lf;
}

}  // namespace

TEST_F(MusicFontTest, ConstructionFromThePreference) {
  struct Case {
    const char* value;  // "Music Font", null for none
    const char* face;
    int height;
  };
  const Case cases[] = {
      {nullptr, "Talvoro Classic", -480},                // -32 px at 96 ppi: -24 pt
      {"Talvoro Classic,-24", "Talvoro Classic", -360},  // -18 pt
      {"Talvoro Classic", "Talvoro Classic", 0},         // no comma: size 0
      {"Other Face, -16", "Other Face", -240},
      {"", "Talvoro Classic", -480},  // empty keeps the defaults
  };
  for (const Case& c : cases) {
    // A null value writes a profile with no entry at all, while "" writes an entry that is present
    // but empty. Both have to end in the defaults. The stored number is in pixels at 96 ppi, 15
    // twips each: -24 becomes -360 and -16 becomes -240.
    WriteProfile(c.value ? std::string("\"Music Font\"=\"") + c.value + "\"\n" : std::string());
    // The font is fetched after the write on each pass, because the expected face and height come
    // from the entry just stored.
    const LOGFONT lf = LogFontOf(MCMusicFont::GetMusicFont());
    EXPECT_STREQ(c.face, lf.lfFaceName) << (c.value ? c.value : "none");
    EXPECT_EQ(c.height, lf.lfHeight) << (c.value ? c.value : "none");
    EXPECT_EQ(SYMBOL_CHARSET, lf.lfCharSet);
    EXPECT_EQ(0, lf.lfWeight);
  }
  MCMusicFont* f = MCMusicFont::GetMusicFont();
  EXPECT_EQ(70, f->GetCuePercent());
  EXPECT_EQ(60, f->GetGracePercent());
  // The placeholders until the first selection measures them.
  EXPECT_EQ(120, f->GetNoteheadHeight(0));
  EXPECT_EQ(135, f->GetNoteheadWidth(7));
  // Before any selection the normal size answers dirty and the grace size does not. Index 3
  // answers 0 although size 0 is dirty, so this query does not read 3 as the size in force, as the
  // metric getters do.
  EXPECT_EQ(1, f->IsExtentDirty(0));
  EXPECT_EQ(0, f->IsExtentDirty(1));
  EXPECT_EQ(1, f->IsExtentDirty(4));
  EXPECT_EQ(0, f->IsExtentDirty(3));
}

TEST_F(MusicFontTest, GraceAndCueSizesFromCurrentSize) {
  WriteProfile("\"Current Size\"=dword:ffffffe8\n",  // -24
               "\"GracePercent\"=dword:0000003c\n\"CuePercent\"=dword:00000046\n");
  MCMusicFont* f = MCMusicFont::GetMusicFont();
  TwipsSurface s(200, 200, 96);
  struct Case {
    BYTE size;
    int points;
  };
  // -24 x 60 / 100 = -14.4 and -24 x 70 / 100 = -16.8, truncated.
  for (const Case& c : {Case{1, -14}, Case{2, -16}, Case{0, -24}}) {
    const LOGFONT before = LogFontOf(f);
    f->SelectFont(&s.dc, c.size);
    const LOGFONT selected = LogFontOf(f);
    if (c.size != 0) {
      // The percentage is truncated to whole points before the conversion to twips: -14 gives -280
      // and -16 gives -320. Keeping the fraction of -14.4 would give -288 and fail here.
      EXPECT_EQ(MulDiv(c.points, 1440, 72), selected.lfHeight) << int(c.size);
    }
    EXPECT_EQ(c.size, f->GetCurrentSize());
    f->DeselectFont(&s.dc);
    EXPECT_EQ(before.lfHeight, LogFontOf(f).lfHeight) << "deselection puts the normal size back";
    EXPECT_EQ(0, f->GetCurrentSize());
  }
}

TEST_F(MusicFontTest, GraceSelectionIsUndoneByDeselection) {
  MCMusicFont* f = MCMusicFont::GetMusicFont();
  TwipsSurface s(200, 200, 96);
  // Measures first, so that the saved normal metrics are real values. Otherwise the comparisons
  // after deselection would start from the constructor's placeholders.
  f->UpdateFontMetrics(&s.dc);
  LOGFONT lf;
  MCMusicFont::NoteMetrics normal;
  f->SaveLogFont(&lf, &normal);
  const UINT align = s.dc.GetTextAlign();

  f->SelectFont(&s.dc, 1);
  EXPECT_EQ(TA_BASELINE, s.dc.GetTextAlign());
  const int graceHead = f->GetNoteheadHeight(3);
  EXPECT_LT(graceHead, normal.noteheadHeight);
  // Size 3 means the size in force, so it agrees with size 1 while the grace size is selected.
  // After the deselection below, the same argument answers the normal height again.
  EXPECT_EQ(graceHead, f->GetNoteheadHeight(1));
  f->DeselectFont(&s.dc);

  LOGFONT after;
  MCMusicFont::NoteMetrics restored;
  f->SaveLogFont(&after, &restored);
  EXPECT_EQ(lf.lfHeight, after.lfHeight);
  EXPECT_EQ(normal.noteheadHeight, restored.noteheadHeight);
  EXPECT_EQ(normal.noteheadWidth, restored.noteheadWidth);
  EXPECT_EQ(normal.stemWidth, restored.stemWidth);
  EXPECT_EQ(0, f->GetCurrentSize());
  EXPECT_EQ(align, s.dc.GetTextAlign());
  EXPECT_EQ(normal.noteheadHeight, f->GetNoteheadHeight(3));

  // Selecting the size in force again changes nothing.
  f->SelectFont(&s.dc, 0);
  EXPECT_EQ(lf.lfHeight, LogFontOf(f).lfHeight);
  f->DeselectFont(&s.dc);
}

// Talvoro Classic at -24 pt on a 96 dpi screen: the body is 480 twips, one
// staff space 120.
TEST_F(MusicFontTest, NoteMetricsAtTwentyFourPoints) {
  MCMusicFont* f = MCMusicFont::GetMusicFont();
  TwipsSurface s(200, 200, 96);
  f->SelectFont(&s.dc, 0);
  char face[64] = {};
  s.dc.GetTextFace(sizeof face, face);
  // Asks the device context which face it really uses. With a substitute face the glyph codes and
  // the expected sizes below would mean nothing.
  EXPECT_STREQ("Talvoro Classic", face);
  const char head = (char)207, stem = (char)92;
  // The advances have to be read while the font is still selected, since they serve as the
  // independent reference for the font's own measurements.
  const int headAdvance = s.dc.GetTextExtent(&head, 1).cx;
  const int stemAdvance = s.dc.GetTextExtent(&stem, 1).cx;
  f->DeselectFont(&s.dc);

  // One pixel at 96 dpi is 1440 / 96 = 15 twips, so a tolerance of 15 allows one pixel of rounding
  // and the 30 used for the table's box allows two.
  EXPECT_NEAR(120, f->GetNoteheadHeight(0), 15);
  EXPECT_NEAR(headAdvance, f->GetNoteheadWidth(0), 15);
  EXPECT_GT(f->GetNoteheadWidth(0), 0);
  EXPECT_NEAR(stemAdvance, f->GetStemWidth(0), 15);
  EXPECT_EQ(f->GetStemWidth(0), f->GetBarlineWidth(0));
  EXPECT_GT(f->GetStemWidth(0), 0);
  EXPECT_EQ(0, f->IsExtentDirty(0));
  // The table was built on the first selection: the notehead's box.
  const MCMusicFont::MusicFontMetrics m = f->GetMusicMetrics(207, 0);
  EXPECT_NEAR(f->GetNoteheadWidth(0), m.GetWidth(), 30);
  EXPECT_NEAR(120, m.GetHeight(), 30);
  EXPECT_EQ(m, f->GetMusicMetrics(207, 4)) << "kinds other than 1 and 2 read the normal table";
  EXPECT_EQ(m, f->GetMusicMetrics(207, 3)) << "3 is the size in force";
  EXPECT_EQ(MCMusicFont::MusicFontMetrics(), f->GetMusicMetrics(207, 1)) << "grace not measured yet";

  // A hairline stroke still answers 1.
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  f->SaveLogFont(&lf, &nm);
  MCMusicFont::NoteMetrics hairline = nm;
  hairline.stemWidth = 0;
  hairline.barlineWidth = 0;
  f->RestoreLogFont(lf, hairline);
  EXPECT_EQ(1, f->GetStemWidth(0));
  EXPECT_EQ(1, f->GetBarlineWidth(3));
  // Puts the measured stroke widths back, since RestoreLogFont changed the font object itself and
  // not a copy.
  f->RestoreLogFont(lf, nm);
}

TEST_F(MusicFontTest, AllThreeTablesAtTheirSizes) {
  WriteProfile("\"Current Size\"=dword:ffffffe8\n");  // -24, the normal size
  MCMusicFont* f = MCMusicFont::GetMusicFont();
  TwipsSurface s(200, 200, 300);  // fine enough to tell grace from cue
  // Size 4 marks the grace and cue tables along with the normal one. Without it they would stay
  // unmeasured, because a new font does not report the grace size as dirty and a normal selection
  // leaves that table at zero.
  f->SetExtentDirty(1, 4);
  f->UpdateFontMetrics(&s.dc);
  EXPECT_EQ(0, f->IsExtentDirty(4));
  const int normal = f->GetMusicMetrics(207, 0).GetWidth();
  const int grace = f->GetMusicMetrics(207, 1).GetWidth();
  const int cue = f->GetMusicMetrics(207, 2).GetWidth();
  EXPECT_GT(normal, cue);
  EXPECT_GT(cue, grace);
  // Truncation to whole points makes the true ratios 14/24 = 58.3 % and 16/24 = 66.7 %, slightly
  // below 60 and 70. The tolerance covers that difference as well as pixel rounding.
  EXPECT_NEAR(normal * 60 / 100, grace, 30);
  EXPECT_NEAR(normal * 70 / 100, cue, 30);
  EXPECT_GT(f->GetNoteheadHeight(0), f->GetNoteheadHeight(2));
  EXPECT_GT(f->GetNoteheadHeight(2), f->GetNoteheadHeight(1));
  // A code the font does not have keeps zero metrics.
  EXPECT_EQ(MCMusicFont::MusicFontMetrics(), f->GetMusicMetrics(1, 0));
}

// Codes above 255 are outside the 256-entry tables: they have no metrics
// instead of reading past the table.
TEST_F(MusicFontTest, CodesAboveTheTablesHaveZeroMetrics) {
  MCMusicFont* f = MCMusicFont::GetMusicFont();
  TwipsSurface s(200, 200, 96);
  f->SetExtentDirty(1, 4);
  f->UpdateFontMetrics(&s.dc);
  // Proves that the grace table is filled, so the zero metrics expected below come from the range
  // check and not from an unmeasured table.
  ASSERT_NE(MCMusicFont::MusicFontMetrics(), f->GetMusicMetrics(207, 1));
  // The first two codes, 463 and 719, both have 207 as their low byte. An index cut down to a byte
  // would find the notehead and return its metrics instead of zeros.
  for (UINT ch : {256u + 207u, 512u + 207u, 0xFFFFFFFFu})
    for (BYTE size : {0, 1, 2}) EXPECT_EQ(MCMusicFont::MusicFontMetrics(), f->GetMusicMetrics(ch, size)) << ch;
}

// The size change rewrites the shared description: a second thread's
// selection waits for the first one's deselection before it changes it.
TEST_F(MusicFontTest, SizeChangeWaitsForTheSelectionLock) {
  MCMusicFont* f = MCMusicFont::GetMusicFont();
  // Each thread selects into its own device context, so the font object is the only thing they
  // contend for.
  TwipsSurface a(100, 100, 96), b(100, 100, 96);
  f->SelectFont(&a.dc, 0);
  const int height = LogFontOf(f).lfHeight;
  std::atomic<int> selected{0};
  std::thread other([&] {
    f->SelectFont(&b.dc, 1);
    selected = 1;
    f->DeselectFont(&b.dc);
  });
  // Gives the other thread time to reach SelectFont and block there. The description is then read
  // while this thread still holds the selection, so SaveLogFont must not wait on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(0, selected.load());
  EXPECT_EQ(height, LogFontOf(f).lfHeight) << "the grace size came in while the font was selected elsewhere";
  // Has to come before the join: the other thread cannot finish until this selection is released,
  // so joining first would hang.
  f->DeselectFont(&a.dc);
  other.join();
  EXPECT_EQ(1, selected.load());
  EXPECT_EQ(height, LogFontOf(f).lfHeight);
}

TEST_F(MusicFontTest, TemporaryFonts) {
  MCMusicFont* f = MCMusicFont::GetMusicFont();
  TwipsSurface s(100, 100, 96);
  CFont* original = s.dc.GetCurrentFont();
  // The handle is compared rather than the CFont pointer, because GetCurrentFont may hand out a
  // temporary wrapper object for the same GDI font.
  const HGDIOBJ originalHandle = original->m_hObject;
  CFont temp;
  // A height is passed through unchanged, a point size is scaled by units per inch (12 x 1440 / 72
  // = 240), and an escapement is in tenths of a degree, so 900 is a quarter turn.
  struct Case {
    int kind;  // 0 height, 1 point, 2 escapement
    int arg;
    BYTE size;
    int height;
    int escapement;
  };
  // The music font is -24 pt (-480 twips).
  const Case cases[] = {
      {0, -300, 0, -300, 0},  {1, 12, 0, 240, 0},  // 12 pt at 1440 units per inch
      {2, 900, 1, -280, 900},                      // -24 x 60 / 100 = -14 pt
      {2, 450, 2, -320, 450},                      // -16 pt
      {2, 0, 0, -480, 0},
  };
  for (const Case& c : cases) {
    CFont* previous = c.kind == 0   ? f->SelectTemporaryFont(&s.dc, &temp, c.arg, 0)
                      : c.kind == 1 ? f->SelectTemporaryPointFont(&s.dc, &temp, c.arg, 1440)
                                    : f->SelectTemporaryEscapementFont(&s.dc, &temp, c.arg, c.size);
    EXPECT_EQ(TA_BASELINE, s.dc.GetTextAlign());
    LOGFONT lf;
    temp.GetLogFont(&lf);
    EXPECT_EQ(c.height, lf.lfHeight) << c.kind << " " << c.arg;
    EXPECT_EQ(c.escapement, lf.lfEscapement);
    EXPECT_STREQ("Talvoro Classic", lf.lfFaceName);
    // Deselection hands back the font it took out, and the context must then hold its original
    // font again before the next case selects into it.
    EXPECT_EQ(&temp, f->DeselectTemporaryFont(&s.dc, previous));
    EXPECT_EQ(originalHandle, s.dc.GetCurrentFont()->m_hObject);
  }
  EXPECT_EQ(-480, LogFontOf(f).lfHeight) << "the music font itself is untouched";
}

// The outline of a glyph is appended to a caller's array: never past the
// capacity the caller gives.
TEST_F(MusicFontTest, OutlinePointsStayWithinTheCapacity) {
  MCMusicFont* f = MCMusicFont::GetMusicFont();
  TwipsSurface s(100, 100, 96);
  f->SelectFont(&s.dc, 0);
  std::vector<POINT> all(4000);
  // The count works both ways: on entry it is the index of the first free slot, on return the
  // index after the last point written.
  WORD n = 0;
  ASSERT_EQ(1, f->GetOutlinePoints(&s.dc, 207, all.data(), &n, (WORD)all.size()));
  ASSERT_GT(n, 8);
  // Each contour is closed: it ends with a copy of its first point.
  EXPECT_EQ(all[0].x, all[n - 1].x);
  EXPECT_EQ(all[0].y, all[n - 1].y);

  for (WORD start : {WORD(0), WORD(3)}) {
    const POINT canary{12345, -12345};
    // The capacity counts from the start of the array, not from the start index. With start 3 the
    // array has 17 entries and the capacity is 13: points go to 3 through 12, and the canaries at
    // 0 to 2 and 13 to 16 must survive. The result 0 reports that the outline did not fit.
    std::vector<POINT> small(start + 10 + 4, canary);
    WORD m = start;
    EXPECT_EQ(0, f->GetOutlinePoints(&s.dc, 207, small.data(), &m, WORD(start + 10)));
    EXPECT_EQ(start + 10, m);
    for (int i = start; i < start + 10; ++i) EXPECT_EQ(all[i - start].x, small[i].x) << i;
    for (size_t i = start + 10; i < small.size(); ++i) EXPECT_EQ(canary.x, small[i].x) << "written past at " << i;
    for (int i = 0; i < start; ++i) EXPECT_EQ(canary.x, small[i].x) << "written before the start";
  }
  // A start at or past the capacity writes nothing.
  POINT one[1] = {{7, 7}};
  WORD at = 1;
  EXPECT_EQ(0, f->GetOutlinePoints(&s.dc, 207, one, &at, 1));
  EXPECT_EQ(1, at);
  EXPECT_EQ(7, one[0].x);
  f->DeselectFont(&s.dc);
}

TEST(MusicFontOutline, FixedPointHelpers) {
  struct Case {
    int raw;
    int rounded;
  };
  // Halves round upward.
  const Case cases[] = {{0x00018000, 2}, {0x00017FFF, 1}, {(int)0xFFFF8000, 0}, {(int)0xFFFE8000, -1}, {0x00000000, 0}};
  for (const Case& c : cases) {
    FIXED f;
    // FIXED keeps an unsigned fraction beside a signed whole part, so -0.5 is stored as value -1
    // with fraction 0x8000.
    f.fract = (WORD)(c.raw & 0xFFFF);
    f.value = (SHORT)(c.raw >> 16);
    EXPECT_EQ(c.rounded, MCMusicFont::IntFromFixed(f)) << std::hex << c.raw;
  }
  // The fraction comes first in the initializer: these are 3.0 and 4.5. The fraction of the
  // result, 0.75 x 65536, is 0xC000.
  FIXED a{0, 3}, b{0x8000, 4};
  const FIXED mid = MCMusicFont::fxDiv2(a, b);  // (3 + 4.5) / 2 = 3.75
  EXPECT_EQ(3, mid.value);
  EXPECT_EQ(0xC000, mid.fract);
  // The points are (0, 0), (1.5, 2) and (5, 6.25). The output is the second and third, rounded,
  // without the start. The curve's own midpoint would be (2, 2.56), whose y rounds to 3 and not 2.
  POINTFX abc[3] = {{{0, 0}, {0, 0}}, {{0x8000, 1}, {0, 2}}, {{0, 5}, {0x4000, 6}}};
  POINT out[2];
  EXPECT_EQ(2, MCMusicFont::QSpline2Polyline(out, abc));
  EXPECT_EQ(2, out[0].x);
  EXPECT_EQ(2, out[0].y);
  EXPECT_EQ(5, out[1].x);
  EXPECT_EQ(6, out[1].y);
  // The horizontal steps are 6, 5 and 7 long. The last one runs leftward, so the width is taken
  // without its sign.
  const POINT traced[] = {{10, 0}, {4, 0}, {4, 50}, {9, 50}, {2, 50}};
  int w = 0;
  MCMusicFont::GetStemWidth(nullptr, traced, 5, &w);
  EXPECT_EQ(7, w) << "the last horizontal step wins";
}

// Frame fields are 16 bits: values beyond them keep the nearest value.
TEST(MusicFontMetrics, FieldsSaturate) {
  struct Case {
    int value;
    int width;    // unsigned 16
    int offset;   // signed 16
    int negated;  // -value as signed 16
  };
  // Plain truncation to 16 bits would turn 70000 into 4464. 40000 fits the unsigned width but
  // exceeds the signed offset, so only the offset is clamped.
  const Case cases[] = {{70000, 65535, 32767, -32768},
                        {-5, 0, -5, 5},
                        {-40000, 0, -32768, 32767},
                        {40000, 40000, 32767, -32768},
                        {123, 123, 123, -123}};
  for (const Case& c : cases) {
    MCMusicFont::MusicFontMetrics m;
    m.SetWidth(c.value);
    m.SetHeight(c.value);
    m.SetWidthOffset(c.value);
    m.SetHeightOffset(-c.value);
    EXPECT_EQ(c.width, m.GetWidth()) << c.value;
    EXPECT_EQ(c.width, m.GetHeight()) << c.value;
    EXPECT_EQ(c.offset, m.GetWidthOffset()) << c.value;
    EXPECT_EQ(c.negated, m.GetHeightOffset()) << c.value;
  }
}

TEST_F(TextFontTest, ConstructionFromThePreferences) {
  struct Case {
    // A function rather than a font pointer, because the font has to be fetched after the case's
    // profile entry is written. The lambdas also convert each getter's own return type to MCFont*.
    MCFont* (*font)();
    const char* key;
    const char* value;  // null: none stored
    const char* face;
    int height, weight, italic, underline, charSet;
  };
  // The fields are face, pixel size, bold, italic and underline. Only 1 counts as bold: the 2 in
  // the last case leaves the weight at 400. The chart font keeps weight 0 even with a 1 there, and
  // an empty size field reads as 0.
  const Case cases[] = {
      {[]() -> MCFont* { return MCTextFont::GetTextFont(); }, "Text Font", nullptr, "Arial", -180, 400, 0, 0, 0},
      {[]() -> MCFont* { return MCLyricFont::GetLyricFont(); }, "Lyric Font", "Courier,-16,1,0,1", "Courier", -240, 700,
       0, 1, 0},
      {[]() -> MCFont* { return MCNumberFont::GetNumberFont(); }, "Number Font", nullptr, "Arial", -140, 400, 0, 0, 0},
      {[]() -> MCFont* { return MCNumberFont::GetNumberFont(); }, "Number Font", "Arial", "Arial", 0, 400, 0, 0, 0},
      {[]() -> MCFont* { return MCExpressionFont::GetExpressionFont(); }, "Expression Font", nullptr, "Times New Roman",
       -180, 400, 1, 0, 0},
      {[]() -> MCFont* { return MCExpressionFont::GetExpressionFont(); }, "Expression Font",
       "Times New Roman,-12,1,0,0", "Times New Roman", -180, 700, 1, 0, 0},
      {[]() -> MCFont* { return MCChartFont::GetChartFont(); }, "Chart Font", nullptr, "Fretwell", -540, 0, 0, 0, 2},
      {[]() -> MCFont* { return MCChartFont::GetChartFont(); }, "Chart Font", "Fretwell,,1", "Fretwell", 0, 0, 0, 0, 2},
      {[]() -> MCFont* { return MCTextFont::GetTextFont(); }, "Text Font", ",-12,2,1", "", -180, 400, 1, 0, 0},
  };
  for (const Case& c : cases) {
    WriteProfile(c.value ? std::string("\"") + c.key + "\"=\"" + c.value + "\"\n" : std::string());
    const LOGFONT lf = LogFontOf(c.font());
    const std::string what = std::string(c.key) + " " + (c.value ? c.value : "none");
    EXPECT_STREQ(c.face, lf.lfFaceName) << what;
    EXPECT_EQ(c.height, lf.lfHeight) << what;
    EXPECT_EQ(c.weight, lf.lfWeight) << what;
    EXPECT_EQ(c.italic, lf.lfItalic) << what;
    EXPECT_EQ(c.underline, lf.lfUnderline) << what;
    EXPECT_EQ(c.charSet, lf.lfCharSet) << what;
  }
}

TEST_F(TextFontTest, VerseHeightMeasuredOnChangeAndOnRequest) {
  MCLyricFont* lyric = MCLyricFont::GetLyricFont();
  EXPECT_EQ(0, lyric->GetVerseHeight());
  TwipsSurface s(100, 100, 96);
  lyric->SelectFont(&s.dc);
  TEXTMETRIC tm;
  s.dc.GetTextMetrics(&tm);
  lyric->DeselectFont(&s.dc);
  const int first = lyric->GetVerseHeight();
  EXPECT_EQ(tm.tmHeight + tm.tmExternalLeading, first);
  EXPECT_NEAR(180 * 115 / 100, first, 60) << "about a line of a -9 pt font";

  // Another resolution: the same font is not measured again until asked.
  TwipsSurface fine(100, 100, 37);
  lyric->SelectFont(&fine.dc);
  fine.dc.GetTextMetrics(&tm);
  lyric->DeselectFont(&fine.dc);
  const int coarse = tm.tmHeight + tm.tmExternalLeading;
  // If both resolutions gave the same height, the next check could not tell a kept value from a
  // new measurement.
  ASSERT_NE(first, coarse);
  EXPECT_EQ(first, lyric->GetVerseHeight());
  // The lyric font is no longer selected here, so the call has to bring it into the context itself
  // to arrive at the same height.
  lyric->UpdateVerseHeight(&fine.dc);
  EXPECT_EQ(coarse, lyric->GetVerseHeight());
}

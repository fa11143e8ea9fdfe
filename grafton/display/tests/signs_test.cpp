// The signs beside and before notes: accidentals in front and above, dots
// by line, space, voice and flag, dots drawn at normal size, their frames,
// the stored forms of old documents, and arpeggios left of a chord.
#include <gtest/gtest.h>

#include <memory>

#include "archive_support.h"
#include "chord_support.h"
#include "display_support.h"
#include "grafton/DCsvArpeggio.h"
#include "grafton/MCEngraverSettings.h"

namespace {

// Staff space and notehead width are read from the font's tables, so they are valid only after
// SetUp has measured them.
int SignSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
int SignWidth() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }

// Puts single signs on notes and compares the place each one computes for itself with the same sum
// worked out from the font and the engraver settings. SetUp must run before any size is read.
class SignsTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // The glyph tables are measured on a device.
    TwipsSurface s(10, 10, 96);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
    // The expected places are small fractions of a space; with a space near zero they would fall
    // together and the comparisons would mean little.
    ASSERT_GT(SignSpace(), 8);
  }
  // A lone note in the measure with display data, spelled.
  ECNote* AddNote(ChordStaff& staff, int midi, int voice = 0) {
    ECNote* note = new ECNote;
    note->SetVoiceTrack(voice, 0);
    staff.measure->AddChild(note, 0);
    DCsvNote* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
    // The pitch is given directly, so the line or space of the note is known without a layout.
    data->GetSpelling().SetPitch((BYTE)midi, 0, 1);
    data->SetFlag(0);
    return note;
  }
  template <class Sign>
  Sign* Add(ECNote* note, Sign* sign) {
    note->AddChild(sign, 0);
    // Called for its effect: the result is dropped, and the tests fetch the sign's data afterwards
    // with GetData(2, 0).
    sign->GetData(2, 1);
    return sign;
  }
};

}  // namespace

TEST_F(SignsTest, AccidentalPlaces) {
  const int h = SignSpace(), w = SignWidth();
  // The gap in front of the notehead, set in quarter spaces and negative because it goes left.
  // With a space of 100 and a setting of 2 it is -50.
  const int c = -(h * MCEngraverSettings::GetEngraverSettings().GetAccidentalPlacement()) / 4;
  ASSERT_LT(c, 0);
  struct Case {
    const char* name;
    int type, above, stemDown;
  } cases[] = {
      {"sharp in front", 0, 0, 0},         {"double flat in front", 3, 0, 0}, {"sharp in parentheses", 5, 0, 0},
      {"natural in parentheses", 9, 0, 0}, {"above a stem-up note", 0, 1, 0}, {"above a stem-down note", 1, 1, 1},
  };
  for (const Case& k : cases) {
    ChordStaff staff;
    ECNote* note = AddNote(staff, 64);
    DCsvNote* noteData = NoteDataOf(note);
    noteData->SetStemDirection(k.stemDown, 1);
    noteData->SetStemLength(7, 0, 1);
    DCsvAccidental* a = dynamic_cast<DCsvAccidental*>(Add(note, new ECAccidental((BYTE)k.type))->GetData(2, 0));
    a->SetLocation(k.above, 0);
    // A column of -500 moves signs in front of the note to the left by that much; a sign above
    // must drop it.
    a->SetAlignPosition(-500);
    ASSERT_EQ(1, a->Position(nullptr, nullptr, nullptr, nullptr, 0)) << k.name;
    const int width = a->GetWidth();
    ASSERT_GT(width, 0) << k.name;
    int x, y = 0;
    if (k.above) {
      EXPECT_EQ(0, a->GetAlignPosition()) << k.name << ": a column means nothing above";
      // Above, the sign is centred on the notehead, so x is negative when it is wider than the
      // head. It clears a stem-down note by one space, and a stem-up note by half a space beyond
      // the stem.
      x = (w - width) / 2;
      y = k.stemDown ? h : noteData->GetStemHeight() + h / 2;
    } else if (k.type == 3) {
      // With a gap of -50, a double flat 120 wide goes to -50 - 60 - 500 = -610.
      x = c - width / 2 - 500;
    } else if (k.type >= 5) {
      // With parentheses a quarter of the gap is left and the full width is taken off: for a width
      // of 160, -12 - 160 - 500 = -672.
      x = c / 4 - width - 500;
    } else {
      x = c - 500;
    }
    EXPECT_EQ(CPoint(x, y), a->GetPosition(0, 0, 0, 0)) << k.name;
  }
}

TEST_F(SignsTest, OldAccidentalsTakeTheirParenthesesFromTheType) {
  for (int type : {7, 0, 12}) {
    ECAccidental owner((BYTE)type);
    // The old base form, then the byte that old documents carry.
    const Bytes bytes = ByteWriter()
                            .cls("DCsvAccidental")
                            .u32(1u << 23)
                            .u32(1)
                            .u32(0)
                            .null()
                            .u32(0)
                            .u32(0)
                            .i16(9)
                            .i16(9)
                            .u8(0x5A)
                            .i32(77)
                            .get();
    // Holds the version at 2 for this pass of the loop, so the bytes are read in their old form.
    ActiveVersion version(2);
    DCsvAccidental* back = nullptr;
    int after = 0;
    EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) {
                ar >> back >> after;
                // The owner has to be set before PostSerialize, because the parentheses are worked
                // out from the owner's type.
                back->SetOwner(&owner);
                back->PostSerialize(ar);
              }));
    std::unique_ptr<DCsvAccidental> owned(back);
    // The 77 written after the object comes back intact only if the object read exactly its own
    // bytes.
    EXPECT_EQ(77, after);
    EXPECT_EQ(type == 0 ? 0 : 1, back->GetParen()) << type;
    // The offset is 0, 0 although the stored form carries two shorts of 9.
    EXPECT_EQ(CPoint(0, 0), back->GetOffset(0, 0, 0)) << type;
  }
}

TEST_F(SignsTest, DotPlaces) {
  const int h = SignSpace(), w = SignWidth();
  // The gap before a dot, also set in quarter spaces.
  const int q = MCEngraverSettings::GetEngraverSettings().GetDotPlacement() * h / 4;
  struct Case {
    const char* name;
    int midi, voice, voices, flag, value;
    int y, x;  // y in half spaces; x: 0 after the notehead, 1 after a flag, 2 after the note's width
  } cases[] = {
      {"in a space", 65, 0, 1, 0, 256, 0, 0},
      {"on a line", 64, 0, 1, 0, 256, 1, 0},
      {"upper voice on a line", 64, 0, 3, 0, 256, 1, 0},
      {"lower voice on a line", 64, 1, 3, 0, 256, -1, 0},
      {"lower voice in a space", 65, 1, 3, 0, 256, 0, 0},
      {"after a flag", 65, 0, 1, 1, 128, 0, 1},
      {"a whole note", 65, 0, 1, 0, 1024, 0, 2},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    // The voices of the measure decide whether a dot on a line may go down: with 3, a two-voice
    // measure, the lower voice's dot does.
    dynamic_cast<DCsvMeasure*>(staff.measure->GetData(2, 0))->SetVoices((BYTE)c.voices, 0);
    ECNote* note = AddNote(staff, c.midi, c.voice);
    DCsvNote* noteData = NoteDataOf(note);
    noteData->SetValue((unsigned short)c.value, 0);
    noteData->SetStemDirection(0, 1);
    noteData->SetFlag(c.flag);
    DCsvDot* dot = dynamic_cast<DCsvDot*>(Add(note, new ECDot(1))->GetData(2, 0));
    ASSERT_EQ(1, dot->Position(staff.group, nullptr, nullptr, nullptr, 0)) << c.name;
    // A dot in a space stays at the note's height. On a line it moves half a space up, or down for
    // the lower voice, so that the line does not hide it.
    EXPECT_EQ(c.y * (h / 2), dot->GetY(0, 0, 0, 0)) << c.name;
    // For a head 120 wide and a gap of 50 the plain dot is at 170. After a flag the gap shrinks to
    // a quarter and starts at the note's full width: 200 + 12 = 212.
    const int x = c.x == 0 ? w + q : c.x == 1 ? noteData->GetWidth() + q / 4 : noteData->GetWidth() + q;
    EXPECT_EQ(x, dot->GetX(0, 0, 0, 0)) << c.name;
  }
}

TEST_F(SignsTest, DotsDrawnAtNormalSizeWithTheirFrame) {
  const int h = SignSpace();
  ChordStaff staff;
  ECNote* note = AddNote(staff, 65);
  DCsvDot* single = dynamic_cast<DCsvDot*>(Add(note, new ECDot(1))->GetData(2, 0));
  ECNote* other = AddNote(staff, 65);
  DCsvDot* twice = dynamic_cast<DCsvDot*>(Add(other, new ECDot(2))->GetData(2, 0));
  auto inkOf = [&](DCsvDot* d, int cue, QRect* box) {
    // A fresh surface for each drawing, so ink and box belong to one dot sign only.
    TwipsSurface s(300, 200, 600, 100, QPoint(0, 100));
    d->SetCue(cue);
    d->SetPosition(300, 0, 0, 0);
    EXPECT_EQ(1, d->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    *box = InkBox(s.Image());
    return InkIn(s.Image(), s.Image().rect());
  };
  QRect normal, cue, doubled;
  const int inkNormal = inkOf(single, 0, &normal);
  ASSERT_GT(inkNormal, 0);
  EXPECT_EQ(inkNormal, inkOf(single, 1, &cue)) << "a cue note's dot at normal size";
  EXPECT_EQ(normal, cue);
  // Exactly twice the ink also means that the two dots do not overlap.
  EXPECT_EQ(2 * inkNormal, inkOf(twice, 0, &doubled));
  // The second dot half a space to the right: 600 dpi, 2.4 twips a pixel.
  EXPECT_NEAR(h / 2 * 600 / 1440, doubled.right() - normal.right(), 1);
  // Option 0 widens the frame by half a space on every side.
  single->SetCue(0);
  CRect plain, wide;
  single->GetFrame(0, &plain, 1, 0, 0);
  single->GetFrame(0, &wide, 0, 0, 0);
  ASSERT_GT(plain.Width(), 0);
  // y grows upward, so widening adds to the top and takes from the bottom.
  EXPECT_EQ(CRect(plain.left - h / 2, plain.top + h / 2, plain.right + h / 2, plain.bottom - h / 2), wide);
}

TEST_F(SignsTest, ArpeggioLeftOfItsChord) {
  const int h = SignSpace(), w = SignWidth();
  ChordStaff staff;
  std::vector<ECNote*> notes;
  ECChord* chord = staff.AddChord({{60}, {64}, {67}}, &notes);
  const int ys[] = {-900, -750, -600};
  for (size_t i = 0; i < notes.size(); ++i) {
    NoteDataOf(notes[i])->SetPosition(2000, ys[i], 0, 0);
    NoteDataOf(notes[i])->SetPositionDirty(0);
    // The widths are 0, 100 and 200, so the widest note is the top one and its 200 decides how far
    // left the sign must go.
    NoteDataOf(notes[i])->SetTotalWidths((short)(100 * i), 0);
  }
  ChordData(chord)->SetPositionDirty(0);
  ECArpeggio* sign = new ECArpeggio(0);
  chord->AddChild(sign, 0);
  DCsvArpeggio* a = dynamic_cast<DCsvArpeggio*>(sign->GetData(2, 1));
  ASSERT_EQ(1, a->Position(staff.group, nullptr, nullptr, nullptr, 0));
  // With a head 120 wide, x is 2000 - (200 + 90) = 1710. y is that of the highest note, -600.
  EXPECT_EQ(CPoint(2000 - (200 + w * 3 / 4), -600), a->GetPosition(0, 0, 0, 0));
  // The notes span 300, from -900 to -600, and the sign is two spaces longer.
  EXPECT_EQ(-600 + 2 * h + 900, a->GetHeight());
  ECArpeggio loose;
  // An arpeggio that hangs under no chord has nothing to stand beside, so Position returns 0.
  EXPECT_EQ(0, dynamic_cast<DCsvArpeggio*>(loose.GetData(2, 1))->Position(nullptr, nullptr, nullptr, nullptr, 0));
  loose.RemoveData(-1);
}

TEST_F(SignsTest, ArpeggioGlyphs) {
  const int h = SignSpace();
  // Ink of an arpeggio of a type from y top down over span.
  auto draw = [&](int type, int span, QImage* out, int top = 0) {
    ECArpeggio e((BYTE)type);
    DCsvArpeggio* a = dynamic_cast<DCsvArpeggio*>(e.GetData(2, 1));
    // The surface ends with the lambda, so the image is handed out as a deep copy.
    TwipsSurface s(200, 600, 300, 100, QPoint(0, 50));
    a->SetPoints(CPoint(600, top), CPoint(600, top - span));
    EXPECT_EQ(1, a->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    *out = s.Image().copy();
    e.RemoveData(-1);
  };
  QImage none, plain, lower, up, down;
  draw(0, 0, &none);
  // Draw still returns 1 for a length of zero; it just leaves no ink.
  EXPECT_TRUE(InkBox(none).isNull()) << "a one-note chord has no length";
  draw(0, 6 * h, &plain);
  draw(1, 6 * h, &up);
  draw(2, 6 * h, &down);
  // A down arpeggio walks up from its lower end: its segments stand where
  // a plain one's a space lower do.
  draw(0, 6 * h, &lower, -h);
  ASSERT_FALSE(InkBox(plain).isNull());
  plain.save(QString::fromStdString(ArtifactPath("display-arpeggio-plain.png")));
  up.save(QString::fromStdString(ArtifactPath("display-arpeggio-up.png")));
  down.save(QString::fromStdString(ArtifactPath("display-arpeggio-down.png")));
  // Where the arrows differ from the plain column: the top segment for an
  // up arpeggio, the bottom one for a down arpeggio.
  auto differs = [&](const QImage& a, const QImage& b) {
    // Grows by one pixel for each difference, so it ends as their bounding box, or null when the
    // images agree.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (Inked(a, x, y) != Inked(b, x, y)) box |= QRect(x, y, 1, 1);
    return box;
  };
  const QRect column = InkBox(plain);
  // One space in pixels at 300 dpi: a space of 100 twips gives 20.
  const int segment = h * 300 / 1440;
  const QRect top = differs(plain, up), bottom = differs(lower, down);
  // Checked first because a null rectangle has its bottom at -1, which would pass the comparison
  // below without any arrow.
  ASSERT_FALSE(top.isNull());
  ASSERT_FALSE(bottom.isNull());
  EXPECT_LT(top.bottom(), column.top() + 2 * segment);
  EXPECT_GT(bottom.top(), InkBox(lower).bottom() - 2 * segment);
}

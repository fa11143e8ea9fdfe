// The staff measure and the staff: heights and frames by lines and staff
// type, pitch and height conversions, rest heights by voices, the voice
// table and its stored form, hit tests of a grand staff, colours, mirrors
// under the performance's lock, and the staff's lines, verses and selection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "archive_support.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvStaff.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"

namespace {

// A staff of a type holding one measure, both with display data.
struct MeasureOnStaff {
  ECStaff* staff;
  ECMeasure* measure;
  DCsvStaff* staffData;
  DCsvMeasure* data;
  // RegisterDisplayData comes before the first GetData(2, 1), which is where the staff and then
  // the measure get the display data these tests read back through dynamic_cast.
  explicit MeasureOnStaff(int type, int lines = 5) {
    RegisterDisplayData();
    staff = new ECStaff((unsigned char)type);
    // The fixture's own reference keeps the staff alive through the test. The measure is held only
    // through the tree, so its raw pointers are good only while this struct lives.
    staff->Ref();
    measure = new ECMeasure;
    staff->AddChild(measure, 1);
    staffData = dynamic_cast<DCsvStaff*>(staff->GetData(2, 1));
    data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 1));
    staffData->SetNumberOfStaffLines((BYTE)lines);
  }
  ~MeasureOnStaff() {
    // Children are removed before the last reference goes, so the measure leaves the staff while
    // the staff still exists.
    staff->RemoveChildren(1);
    staff->Unref(1);
  }
};

// One staff space, the gap between two lines. Five lines span 4 of them, and one diatonic step is
// half of one.
int StaffSpaceH() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

MCPitch MeasurePitch(BYTE midi) {
  MCPitch p;
  p.SetPitch(midi, 0, 1);
  return p;
}

}  // namespace

// Five lines enclose four spaces, so the height is 4h and the offset half of that, 2h. Three lines
// give 2h and h. The grand staff with 3 spaces between is 4h + 3h + 4h = 11h high, and its offset
// is 4h + 3h = 7h, the lower staff's top line.
TEST(DCsvMeasure, HeightsByLinesAndType) {
  const int h = StaffSpaceH();
  struct Case {
    int type, lines, between, frame, offset;
  } cases[] = {
      {0, 5, 0, 4 * h, 2 * h}, {0, 1, 0, 4 * h, 2 * h},           // one line framed as five
      {0, 3, 0, 2 * h, h},     {1, 5, 3, 11 * h, 4 * h + 3 * h},  // upper staff plus the gap
      {3, 5, 0, 4 * h, 2 * h},
  };
  for (const Case& c : cases) {
    MeasureOnStaff s(c.type, c.lines);
    // Set before UpdateFrame, since the gap is part of the grand staff's height.
    s.data->SetLedgersBetweenStaff((BYTE)c.between);
    s.data->UpdateFrame(nullptr, 0);
    EXPECT_EQ(c.frame, s.data->GetHeight()) << c.type << "/" << c.lines;
    EXPECT_EQ(c.frame, s.data->GetFrameMetrics().GetHeight());
    // The offset is negative because y grows upwards and the offset is measured down from the top
    // line.
    EXPECT_EQ(-c.offset, s.data->GetLeftHandOffset()) << c.type << "/" << c.lines;
    EXPECT_EQ(1, s.data->FrameDirty()) << "without a dc the frame stays dirty";
  }
  // Lines past a nibble are ignored.
  MeasureOnStaff s(0, 2);
  // Lines and verses share one stored byte, four bits each, so 15 is the largest count. The setter
  // refuses 16 and keeps the old value instead of cutting it down to 0.
  s.staffData->SetNumberOfStaffLines(16);
  EXPECT_EQ(2, s.staffData->GetNumberOfStaffLines());
  s.staffData->SetNumberOfVerses(16);
  EXPECT_EQ(0, s.staffData->GetNumberOfVerses());
}

TEST(DCsvMeasure, FrameWithLedgerRoom) {
  MeasureOnStaff s(0);
  const int h = StaffSpaceH();
  s.data->SetWidth(3000);
  s.data->SetPosition(100, -500, 0, 0);
  s.data->SetLedgersAboveStaff(2);
  s.data->SetLedgersBelowStaff(3);
  s.data->UpdateFrame(nullptr, 0);
  CRect f;
  s.data->GetFrame(0, &f, 0, 0, 0);
  EXPECT_EQ(CRect(100, -500, 3100, -500 - 4 * h), f);
  // With the third argument 1 the ledger room is added: 2h above the top line, and 3h below the
  // bottom line, so 4h + 3h = 7h down.
  s.data->GetFrame(0, &f, 1, 0, 0);
  EXPECT_EQ(CRect(100, -500 + 2 * h, 3100, -500 - 7 * h), f);
}

TEST(DCsvMeasure, PitchToYForEveryClefRow) {
  MeasureOnStaff s(0);
  const int h = StaffSpaceH();
  // The MIDI pitch that lies on the top line, one entry for each clef index from 0 to 9. Its y
  // must be 0 because heights are measured from that line.
  const BYTE top[] = {77, 89, 65, 57, 69, 45, 64, 67, 29, 30};
  // One diatonic step below the top line of each: E5 below F5 and so on.
  const BYTE below[] = {76, 88, 64, 55, 67, 43, 62, 65, 28, 28};
  for (BYTE clef = 0; clef < 10; ++clef) {
    MCPitch p = MeasurePitch(top[clef]);
    EXPECT_EQ(0, s.data->GetYPositionForPitch(p, 0, clef)) << int(clef);
    MCPitch q = MeasurePitch(below[clef]);
    EXPECT_EQ(-h / 2, s.data->GetYPositionForPitch(q, 0, clef)) << int(clef);
  }
  MCPitch c4 = MeasurePitch(60);
  // From F5 on the top line down to C4 is ten diatonic steps of h / 2, so 5h. The bottom line is
  // at 4h, which leaves C4 one space below it.
  EXPECT_EQ(-10 * h / 2, s.data->GetYPositionForPitch(c4, 0, 0)) << "middle C: a ledger line below";
  // On a grand staff the lower voices measure from the lower staff.
  MeasureOnStaff g(1);
  g.data->UpdateFrame(nullptr, 0);
  MCPitch a3 = MeasurePitch(57);
  // Pitch 57 is the top line of clef 3, so in voice 4 it must land exactly on the lower staff's
  // top line, at the left-hand offset.
  EXPECT_EQ(g.data->GetLeftHandOffset(), g.data->GetYPositionForPitch(a3, 4, 3));
}

// Converts a y back to a count of half spaces from the top line, positive upwards, rounded to the
// nearest step. If h were 40, m would be 20 and q 10: 10 units above the line is step 1, while 9
// units is still step 0, and the same holds below it.
TEST(DCsvMeasure, StaffStepsAroundTheLines) {
  MeasureOnStaff s(0);
  const int m = StaffSpaceH() / 2, q = m / 2;
  s.data->SetPosition(0, 1000, 0, 0);
  struct Case {
    int dy, step;
  } cases[] = {{0, 0}, {m - q, 1}, {m - q - 1, 0}, {-(m - q), -1}, {-(m - q - 1), 0}, {-8 * m, -8}, {3 * m, 3}};
  for (const Case& c : cases) {
    // Voice and lower are passed by reference and may be changed by the call, so they are set
    // afresh for each case. An ordinary voice such as 2 must come back unchanged.
    unsigned voice = 2;
    BYTE lower = 0;
    EXPECT_EQ(c.step, s.data->GetStaffLineForYPosition(1000 + c.dy, voice, lower)) << c.dy;
    EXPECT_EQ(2u, voice);
  }
  // Voice 14 asks the measure to pick the voice from the point. A plain staff has only one answer,
  // voice 0.
  unsigned voice = 14;
  BYTE lower = 0;
  s.data->GetStaffLineForYPosition(1000, voice, lower);
  EXPECT_EQ(0u, voice) << "voice 14 on a plain staff";
  // Grand staff, voice 14: the point chooses the staff.
  MeasureOnStaff g(1);
  g.data->SetPosition(0, 0, 0, 0);
  g.data->UpdateFrame(nullptr, 0);
  // Turned positive, this is the distance from the upper staff's top line down to the lower
  // staff's.
  const int offset = -g.data->GetLeftHandOffset();
  voice = 14;
  lower = 0;
  // The point is four half spaces below the lower staff's top line. The step is counted from that
  // line and not from the upper one, so it is -4, with voice 4 and the lower flag set.
  EXPECT_EQ(-4, g.data->GetStaffLineForYPosition(-offset - 4 * m, voice, lower));
  EXPECT_EQ(4u, voice);
  EXPECT_EQ(1, lower);
  voice = 14;
  lower = 0;
  // Two half spaces below the upper top line lies within the upper staff, so voice 0 is chosen and
  // the flag stays 0.
  EXPECT_EQ(-2, g.data->GetStaffLineForYPosition(-2 * m, voice, lower));
  EXPECT_EQ(0u, voice);
  EXPECT_EQ(0, lower);
}

TEST(DCsvMeasure, RestHeightsByVoices) {
  const int h = StaffSpaceH();
  // Voices is a bit mask, bit n for voice n, so 0x03 means voices 0 and 1. Heights count from the
  // top line: h is one space above the staff, -2h the middle line and -6h two spaces below the
  // bottom line. A voice without an entry, such as 5 under 0x03, gets 0.
  struct Case {
    BYTE voices;
    int voice, y;
  } cases[] = {
      {0x01, 0, -2 * h},                                        // one voice: the middle line
      {0x03, 0, h},      {0x03, 1, -6 * h},                     // two
      {0x07, 0, h},      {0x07, 1, -2 * h}, {0x07, 2, -6 * h},  // three
      {0x0F, 2, -6 * h}, {0x0F, 3, -6 * h},                     // four
      {0x03, 5, 0},                                             // not in the table
  };
  for (const Case& c : cases) {
    DCsvMeasure m;
    m.SetVoices(c.voices, 0);
    EXPECT_EQ(c.y, m.GetYPositionForRest(c.voice, 0)) << int(c.voices) << " voice " << c.voice;
  }
  DCsvMeasure m;
  // No voices have been set on this measure: the single-voice flag alone puts the rest on the
  // middle line, whatever the voice number.
  EXPECT_EQ(-2 * h, m.GetYPositionForRest(3, 1)) << "single voice";
}

TEST(DCsvMeasure, VoiceTables) {
  RegisterDisplayData();
  // Fills the list with one note per voice. Each note carries a reference taken here, which the
  // loops over the list release afterwards.
  auto notes = [](std::initializer_list<int> voices, CTypedPtrList<MCEventList, ECBase*>& list) {
    for (int v : voices) {
      ECNote* n = new ECNote;
      n->Ref();
      n->SetVoiceTrack(v, 1);
      list.AddTail(n);
    }
  };
  // The table is sorted and free of duplicates, so 3, 1, 3 becomes {1, 3}, and no notes still give
  // voice 0. On a grand staff, voices 2 and 9 give {2, 4}: 9 is not marked, so the lower staff has
  // no voice and 4 is put in for it.
  struct Case {
    std::initializer_list<int> voices;
    int type;
    std::vector<int> table;
  } cases[] = {
      {{3, 1, 3}, 0, {1, 3}}, {{}, 0, {0}}, {{5}, 1, {0, 5}},  // a grand staff always has an upper and a lower voice
      {{2, 9}, 1, {2, 4}},                                     // voices past 7 are not marked
      {{5, 6}, 3, {0, 1}},                                     // the drum staff's table
  };
  for (const Case& c : cases) {
    CTypedPtrList<MCEventList, ECBase*> list;
    notes(c.voices, list);
    DCsvMeasure m;
    m.CreateVoiceTable(list, c.type);
    std::vector<int> table;
    for (INT_PTR i = 0; i < m.GetVoiceTable().GetSize(); ++i) table.push_back(m.GetVoiceTable()[i]);
    EXPECT_EQ(c.table, table) << c.type;
    for (POSITION pos = list.GetHeadPosition(); pos;) list.GetNext(pos)->Unref(1);
  }
  CTypedPtrList<MCEventList, ECBase*> list;
  notes({6, 2}, list);
  DCsvMeasure m;
  // Mask 0x01 starts the table with voice 0. Adding notes in 6 and 2 merges into it and keeps what
  // was there, so the table holds three voices.
  m.SetVoices(0x01, 0);
  m.AddToVoiceTable(list, 0);
  EXPECT_EQ(3, m.GetNumberOfVoices());
  EXPECT_EQ(1, m.IsVoiceInMeasure(6));
  for (POSITION pos = list.GetHeadPosition(); pos;) list.GetNext(pos)->Unref(1);
}

TEST(DCsvMeasure, StoredFormAndDamagedVoiceTables) {
  // Builds the stored bytes by hand: the position, a 16-bit voice count, one byte per voice, then
  // the ledger room in the order between, above, below.
  auto form = [](std::vector<int> voices) {
    ByteWriter w;
    w.cls("DCsvMeasure").base(0).cls("MCPosition", 0).u8(1).i32(0).i32(0).u16((unsigned)voices.size());
    for (int v : voices) w.u8((unsigned)v);
    return w.u8(6).u8(2).u8(3).get();
  };
  {
    // The reader takes its format from the active version, so this must be in scope while the
    // bytes are loaded.
    ActiveVersion version(4);
    DCsvMeasure* d = nullptr;
    EXPECT_EQ(0u, LoadBytes(form({0, 4}), [&](CArchive& ar) { ar >> d; }));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(2, d->GetNumberOfVoices());
    EXPECT_EQ(6, d->GetLedgersBetweenStaff());
    EXPECT_EQ(2, d->GetLedgersAboveStaff());
    EXPECT_EQ(3, d->GetLedgersBelowStaff());
    delete d;
  }
  // More than sixteen voices, or a voice past 15, is damage.
  std::vector<int> seventeen(17, 1);
  // Each table breaks one limit only: seventeen entries that are all valid voices, then a short
  // table whose second voice is 16.
  for (const std::vector<int>& voices : {seventeen, std::vector<int>{0, 16}}) {
    ActiveVersion version(4);
    EXPECT_EQ(CArchiveException::badIndex, ArchiveFailure([&] {
                DCsvMeasure* d = nullptr;
                LoadBytes(form(voices), [&](CArchive& ar) { ar >> d; });
                delete d;
              }))
        << voices.size();
  }
  // Version 2: no ledger room stored; 5 between, 4 above, 4 below.
  ActiveVersion version(2);
  // The record ends after a voice table with the single voice 0, so the three ledger values must
  // come from defaults.
  const Bytes old = ByteWriter().cls("DCsvMeasure").u32(0).base(0).u32(0).u32(0).i16(0).i16(0).u16(1).u8(0).get();
  DCsvMeasure* d = nullptr;
  EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) { ar >> d; }));
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(5, d->GetLedgersBetweenStaff());
  EXPECT_EQ(4, d->GetLedgersAboveStaff());
  EXPECT_EQ(4, d->GetLedgersBelowStaff());
  delete d;
}

// With 4 spaces between, the upper staff covers 0 to -4h, the gap -4h to -8h and the lower staff
// -8h to -12h. The test points at -h, -6h and -10h fall in the middle region of each. HitTest
// answers 1 for a hit and 2 for a miss.
TEST(DCsvMeasure, GrandStaffGapIsNoHit) {
  MeasureOnStaff g(1);
  const int h = StaffSpaceH();
  g.data->SetLedgersBetweenStaff(4);
  g.data->SetWidth(2000);
  g.data->SetPosition(0, 0, 0, 0);
  g.data->SetPositionDirty(0);
  g.data->UpdateFrame(nullptr, 0);
  // UpdateFrame without a device context leaves the frame marked dirty, so the flag is cleared by
  // hand, and only after the update.
  g.data->SetFrameDirty(0);
  EXPECT_EQ(1, g.data->HitTest(nullptr, 0, CPoint(500, -h), CPoint(0, 0), 0)) << "upper staff";
  EXPECT_EQ(2, g.data->HitTest(nullptr, 0, CPoint(500, -6 * h), CPoint(0, 0), 0)) << "the gap";
  EXPECT_EQ(1, g.data->HitTest(nullptr, 0, CPoint(500, -6 * h), CPoint(0, 0), 1)) << "whole frame asked";
  EXPECT_EQ(1, g.data->HitTest(nullptr, 0, CPoint(500, -10 * h), CPoint(0, 0), 0)) << "lower staff";
  // The rectangle from -5h to -7h touches neither staff, so it misses just as a point in the gap
  // does.
  CRect gap(400, -5 * h, 600, -7 * h);
  EXPECT_EQ(2, g.data->HitTest(nullptr, 0, &gap, CPoint(0, 0), 0));
}

TEST(DCsvMeasure, Colours) {
  // The staff colour is a static shared by every staff, so it is saved here and put back at the
  // end for the tests that follow.
  const COLORREF staffColor = DCsvStaff::s_staffColor;
  DCsvStaff::s_staffColor = RGB(0, 0, 200);
  CDC screen;
  CDC printer;
  printer.m_bPrinting = TRUE;
  // Each row adds one state that overrides the row before: the measure's own colour beats the
  // staff colour, selection beats the own colour, and ghosting beats selection. On a printer the
  // same measure comes out in the window text colour, with none of those states showing.
  struct Case {
    int selected, ghosted, own;
    CDC* dc;
    COLORREF color;
  } cases[] = {
      {0, 0, 0, &screen, RGB(0, 0, 200)},
      {0, 0, 1, &screen, RGB(1, 2, 3)},
      {1, 0, 1, &screen, SCSelection::s_color},
      {1, 1, 1, &screen, GetSysColor(COLOR_GRAYTEXT)},
      {1, 1, 1, &printer, GetSysColor(COLOR_WINDOWTEXT)},
  };
  for (const Case& c : cases) {
    DCsvMeasure m;
    if (c.own) m.SetColor(RGB(1, 2, 3));
    m.SetSelected(c.selected);
    m.SetGhosted(c.ghosted);
    EXPECT_EQ(c.color, m.GetColor(c.dc)) << c.selected << c.ghosted << c.own;
  }
  DCsvStaff::s_staffColor = staffColor;
}

TEST(DCsvMeasure, MirrorsUnderThePerformanceLock) {
  RegisterDisplayData();
  ECPerformance* perf = new ECPerformance;
  perf->Ref();
  ECGroup* group = new ECGroup;
  perf->AddChild(group, 1);
  ECStaff* staff = new ECStaff;
  group->AddChild(staff, 1);
  ECMeasure* measure = new ECMeasure;
  staff->AddChild(measure, 1);
  auto* data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 1));
  ASSERT_NE(nullptr, data);
  // Another thread takes and leaves the lock within five seconds; one left
  // waiting is let go (the test has failed by then).
  auto lockIsFree = [perf] {
    // Shared ownership, because a thread left waiting is detached and may still write the flag
    // after this lambda has returned.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The lock is tried from a second thread because a lock that lets its holder enter again would
    // look free from this one.
    std::thread other([perf, done] {
      perf->Lock();
      perf->Unlock();
      *done = true;
    });
    for (int i = 0; i < 500 && !*done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Read once, so that the choice between join and detach and the returned value rest on the
    // same answer. Joining is done only when the thread has already passed the lock, so it cannot
    // hang.
    const bool free = *done;
    if (free)
      other.join();
    else
      other.detach();
    return free;
  };
  // A note cannot be mirrored: nothing is added, and the lock is let go.
  ECNote* note = new ECNote;
  note->Ref();
  data->AddMirror(note, 1, 0, nullptr);
  EXPECT_EQ(nullptr, measure->GetDescendant(35, 1));
  // Fatal on failure, so the rest of the test does not run with the lock still held.
  ASSERT_TRUE(lockIsFree());
  ECMeter* meter = new ECMeter;
  meter->Ref();
  data->AddMirror(meter, 1, 1, nullptr);
  ECMirror* mirror = dynamic_cast<ECMirror*>(measure->GetDescendant(35, 1));
  ASSERT_NE(nullptr, mirror);
  // The mirror refers to the meter itself and not to a copy of it.
  EXPECT_EQ(meter, mirror->GetMirrorEvent());
  auto* mirrorData = dynamic_cast<DCsvMirror*>(mirror->GetData(2, 0));
  ASSERT_NE(nullptr, mirrorData);
  EXPECT_EQ(1, mirrorData->IsProlog());
  EXPECT_EQ(1, mirrorData->GetLocation());
  EXPECT_TRUE(lockIsFree());
  note->Unref(1);
  // The tree goes first and takes the mirror with it. The test's reference to the meter is dropped
  // last, so the meter outlives the mirror that points to it.
  perf->RemoveChildren(1);
  perf->Unref(1);
  meter->Unref(1);
}

TEST(DCsvStaff, SelectionReachesTheMeasuresOnce) {
  MeasureOnStaff s(0);
  ECMeasure* second = new ECMeasure;
  s.staff->AddChild(second, 1);
  auto* secondData = dynamic_cast<DCsvMeasure*>(second->GetData(2, 1));
  s.staffData->SetSelected(1);
  EXPECT_EQ(1, s.data->IsSelected());
  EXPECT_EQ(1, secondData->IsSelected());
  // Makes one measure differ from its staff, so that the repeated SetSelected(1) would show if it
  // were handed down again.
  secondData->SetSelected(0);
  s.staffData->SetSelected(1);
  EXPECT_EQ(0, secondData->IsSelected()) << "no change of state: nothing handed down";
  s.staffData->SetHidden(1);
  // Showing hidden items does not change the answer for a hidden staff: both Draw and HitTest
  // still return 128.
  s.staffData->SetShowHidden(1);
  EXPECT_EQ(128, s.staffData->Draw(nullptr, CPoint(), 0, nullptr));
  EXPECT_EQ(128, s.staffData->HitTest(nullptr, 0, CPoint(), CPoint(), 0));
  s.staffData->SetHidden(0);
  // A visible staff answers 64 from Draw and 2, a miss, from HitTest. Both accept a null device
  // context here.
  EXPECT_EQ(64, s.staffData->Draw(nullptr, CPoint(), 0, nullptr));
  EXPECT_EQ(2, s.staffData->HitTest(nullptr, 0, CPoint(), CPoint(), 0));
}

// Up to version 3 no counts are stored, and the verses are worked out from the lyrics under the
// staff: 1, 3, 2 give 3, while a lone lyric of verse 0 gives 0. From version 4 the stored byte
// decides, so the lyric of verse 3 in the last case does not count.
TEST(DCsvStaff, VersesOfOldDocuments) {
  RegisterDisplayData();
  struct Case {
    int version;
    std::vector<int> verses;
    int lines, expected;
  } cases[] = {
      {3, {1, 3, 2}, 5, 3}, {3, {0}, 5, 0}, {4, {3}, 2, 1},  // the stored byte: 2 lines, 1 verse
  };
  for (const Case& c : cases) {
    ActiveVersion version(c.version);
    ECStaff* staff = new ECStaff;
    staff->Ref();
    ECMeasure* measure = new ECMeasure;
    staff->AddChild(measure, 1);
    ECNote* note = new ECNote;
    measure->AddChild(note, 1);
    for (int v : c.verses) {
      ECLyric* lyric = new ECLyric;
      lyric->SetVerse((short)v);
      note->AddChild(lyric, 1);
    }
    ByteWriter w;
    w.cls("DCsvStaff").base(0);
    // The high four bits hold the verses and the low four the lines: 0x12 is 1 verse and 2 lines.
    if (c.version > 3) w.u8(0x12);
    DCsvStaff* d = nullptr;
    EXPECT_EQ(0u, LoadBytes(w.get(), [&](CArchive& ar) {
                ar >> d;
                // The owner has to be set before PostSerialize, which reaches the lyrics through
                // the staff.
                d->SetOwner(staff);
                d->PostSerialize(ar);
              }));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(c.expected, d->GetNumberOfVerses()) << c.version;
    EXPECT_EQ(c.lines, d->GetNumberOfStaffLines()) << c.version;
    // This object was read on its own and is deleted by the test, so it is detached from the staff
    // first.
    d->SetOwner(nullptr);
    delete d;
    staff->RemoveChildren(1);
    staff->Unref(1);
  }
}

TEST(DCsvMeasure, PlacedInAFragment) {
  RegisterDisplayData();
  ECGroup* group = new ECGroup;
  group->Ref();
  ECStaff* staff = new ECStaff;
  group->AddChild(staff, 1);
  ECMeasure* measure = new ECMeasure;
  staff->AddChild(measure, 1);
  auto* data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 1));
  // A position that no placement here would give, so the test can tell an untouched measure from a
  // placed one.
  data->SetPosition(500, 500, 0, 0);
  data->SetLedgersBelowStaff(3);
  EXPECT_EQ(0, data->Position(nullptr, nullptr, nullptr, nullptr, 0)) << "no staff parent";
  EXPECT_EQ(CPoint(500, 500), data->GetPosition(0, 0, 0, 0));
  // Given a parent, the measure is placed without a performance or a conductor: x becomes 0 and y
  // drops by its 3 spaces of lower ledger room.
  EXPECT_EQ(1, data->Position(group, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(CPoint(0, -3 * StaffSpaceH()), data->GetPosition(0, 0, 0, 0)) << "the ledger room below it";
  group->RemoveChildren(1);
  group->Unref(1);
}

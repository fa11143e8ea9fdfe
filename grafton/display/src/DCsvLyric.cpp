/*
 * Places, measures and draws the syllables of a lyric, with the hyphens (kind 1) and extender
 * lines (kind 2) that follow them. Those two kinds use a split position record with one piece per
 * system, the others a plain record holding one point. Position takes x from the measure's ruler
 * and y from the lyric line, lowered for marks and verses; UpdateFrame measures the text, and Draw
 * writes it and then the hyphens or line. For kinds 1 and 2 Position has to come before Draw,
 * which gives up when no pieces are stored.
 */
#include "grafton/DCsvLyric.h"

#include <algorithm>

#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DrawLine.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSplitPosition.h"
#include "grafton/MCTextFonts.h"
#include "interface/controls/MCGdiObj.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvLyric, DCsvSplit, VERSIONABLE_SCHEMA | 2)

namespace {

int LyricSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
int LyricNoteWidth() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }

// Bits 4-14 of the voice/track word; 2047 unassigned.
int LyricTrackOf(ECBase* element) {
  MCVoiceTrack* word = element ? element->GetVoiceTrack() : nullptr;
  if (!word || word->IsConverted()) return 2047;
  return (word->GetValue() >> 4) & 0x7FF;
}

DCsvBase* LyricDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

// The lyric font in the element's style, put back as it was when done.
class LyricFontScope {
 public:
  // The lyric font is shared by all lyrics. Since a scope restores what it found, scopes can nest:
  // drawing a hyphen measures the next syllable in that one's style while the outer scope is still
  // open.
  LyricFontScope(ECLyric* lyric, COLORREF color, int setColor) : m_font(MCLyricFont::GetLyricFont()) {
    m_font->SaveLogFont(&m_saved);
    if (lyric) m_font->SetFontStyle(lyric->IsBold(), lyric->IsItalic(), lyric->IsUnderline());
    if (setColor) m_font->SetFontColor(color);
  }
  ~LyricFontScope() { m_font->RestoreLogFont(m_saved); }
  MCLyricFont* Font() { return m_font; }

 private:
  MCLyricFont* m_font;
  LOGFONT m_saved;
};

}  // namespace

DCsvLyric::DCsvLyric() {
  // With these bits GetJustify answers 0 and GetLyricPosition answers 2. Bit 22 is clear, so
  // automatic justification may still act.
  SetBit(21, 1);
  SetBit(22, 0);
  SetBit(23, 0);
  SetBit(24, 1);
  SetBit(25, 0);
  // A new syllable makes room for itself in the spacing.
  SetBit(26, 1);
  SetBit(27, 0);
  SetPositionRecord(new MCPosition);
}

DCsvLyric::DCsvLyric(const DCsvLyric& other) : DCsvLyric() {
  *this = other;
  // The assignment operator does not assign the two bases, so they are copied here.
  m_base = other.m_base;
  m_borrowedBase = other.m_borrowedBase;
}

DCsvLyric::~DCsvLyric() = default;

DCsvLyric& DCsvLyric::operator=(const DCsvLyric& other) {
  if (this == &other) return *this;
  DCsvSplit::operator=(other);
  for (int bit : {21, 22, 23, 24, 26, 27}) SetBit(bit, other.Bit(bit));
  return *this;
}

DCBase* DCsvLyric::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvLyric*>(other))
    *this = *source;
  else
    DCsvSplit::Copy(other);
  return this;
}

// ---------------------------------------------------------------------------
// Bases

unsigned short DCsvLyric::ValueToTicks(BYTE code) { return code > 8 ? 0 : (unsigned short)(2048 >> code); }

// Code 0, the value of 2048 ticks, comes out of the default case. Code 9 is the mark for no value,
// which ValueToTicks turns back into 0.
BYTE DCsvLyric::TicksToValue(unsigned short ticks) {
  switch (ticks) {
    case 1024: return 1;
    case 512: return 2;
    case 256: return 3;
    case 128: return 4;
    case 64: return 5;
    case 32: return 6;
    case 16: return 7;
    case 8: return 8;
    case 0: return 9;
    default: return 0;
  }
}

unsigned short DCsvLyric::BaseToTicks(VALUE_BASE base) {
  // A base packs a count in bits 4 to 7 and a value code in bits 0 to 3: 0x34 is 3 times 128, or
  // 384 ticks.
  return (unsigned short)(((base >> 4) & 0xF) * ValueToTicks(base & 0xF));
}

DCsvLyric::VALUE_BASE DCsvLyric::TicksToBase(unsigned short ticks) {
  // No power of two divides 0: no value and no count, 0 ticks back.
  if (ticks == 0) return 9;
  // Starts from the largest power of two that is not above the ticks and halves it until it
  // divides them. For 384 that is 256, then 128, which goes in 3 times, so the base is 0x34.
  unsigned c = 1;
  while (c * 2 <= ticks) c *= 2;
  while (ticks % c) c /= 2;
  return (VALUE_BASE)((((ticks / c) & 0xF) << 4) | TicksToValue((unsigned short)c));
}

unsigned short DCsvLyric::GetBase(unsigned short which) const {
  if (which == 1) return BaseToTicks(m_borrowedBase);
  if (which == 2 && IsBorrowed()) return BaseToTicks(m_borrowedBase);
  return BaseToTicks(m_base);
}

void DCsvLyric::SetBase(unsigned short borrowed, unsigned short base) {
  m_borrowedBase = TicksToBase(borrowed);
  m_base = TicksToBase(base);
}

// ---------------------------------------------------------------------------
// Flags

void DCsvLyric::SetJustify(BYTE how, int user) {
  // A user's choice sets bit 22 and blocks the automatic calls that Position and UpdateFrame make.
  // Bit 21 stands for 0 and bit 27 for 2, and with both clear the answer is 1.
  if (user != 1 && Bit(22)) return;
  SetBit(21, how == 0);
  SetBit(27, how != 0 && how != 1);
  SetBit(22, user == 1);
}

BYTE DCsvLyric::GetJustify() const { return Bit(21) ? 0 : Bit(27) ? 2 : 1; }

void DCsvLyric::SetLyricPosition(BYTE where) {
  if (where == 0) {
    SetBit(24, 0);
    SetBit(23, 1);
  } else if (where == 1) {
    SetBit(24, 0);
    SetBit(23, 0);
  } else if (where == 2) {
    // Bit 23 can keep its old value, because GetLyricPosition looks at bit 24 first.
    SetBit(24, 1);
  }
}

BYTE DCsvLyric::GetLyricPosition() const { return Bit(24) ? 2 : Bit(23) ? 0 : 1; }

// Short text gets 0, longer text 1, and kind 3 gets 2. Longer text is counted only up to its first
// punctuation mark: "Hello," has 6 characters, is cut to 5 and still gets 0, while "Glorious" with
// 8 gets 1.
BYTE DCsvLyric::AutomaticJustify(const CString& text, int kind) {
  if (kind == 3) return 2;
  int n = text.GetLength();
  if (n > 5) {
    const int cut = text.FindOneOf(",.:;?!");
    if (cut >= 0) n = cut;
  }
  return n < 6 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// The element

ECLyric* DCsvLyric::Lyric() const { return dynamic_cast<ECLyric*>(m_pOwner); }

// Without a lyric as owner, Kind answers 0, Verse 1 and Text an empty string, so their callers
// need no null checks.
int DCsvLyric::Kind() const {
  ECLyric* lyric = Lyric();
  return lyric ? lyric->GetAuxType() : 0;
}

int DCsvLyric::Verse() const {
  ECLyric* lyric = Lyric();
  return lyric ? lyric->GetVerse() : 1;
}

CString DCsvLyric::Text() const {
  ECLyric* lyric = Lyric();
  return lyric ? lyric->GetText() : CString();
}

ECBase* DCsvLyric::FindMeasureParent() { return m_pOwner ? m_pOwner->GetAncestor(32, -1) : nullptr; }

unsigned short DCsvLyric::GetTickStart(int) {
  ECBase* measure = FindMeasureParent();
  if (!measure || !measure->GetTime() || !m_pOwner || !m_pOwner->GetTime()) return 0;
  const long long offset = m_pOwner->GetTime()->GetTicks(256) - measure->GetTime()->GetTicks(256);
  // A syllable that starts before its measure counts as tick 0, and a large offset stops at 65535
  // instead of wrapping in the 16-bit result.
  return (unsigned short)std::clamp<long long>(offset, 0, 0xFFFF);
}

int DCsvLyric::VerseOffset() const {
  if (GetLyricType() == 1) return 0;
  // The first verse, and a verse number of 0, have no drop. With a verse height of 40 the third
  // verse sits 80 lower.
  return std::max(0, Verse() - 1) * MCLyricFont::GetLyricFont()->GetVerseHeight();
}

CPoint DCsvLyric::RecordPoint() const {
  // The qualified call skips the split record's own version, which would answer with a piece. For
  // kinds 1 and 2 this is the measure's point that Position stored.
  return m_pPosition ? m_pPosition->MCPosition::GetPosition(0, 0, 0, 0) : CPoint(0, 0);
}

short DCsvLyric::GetTotalWidthLeft(BYTE) const { return (short)std::max(0, -m_frame.GetWidthOffset()); }

short DCsvLyric::GetTotalWidthRight(BYTE) const {
  return (short)std::max(0, m_frame.GetWidth() + m_frame.GetWidthOffset());
}

// ---------------------------------------------------------------------------
// Record kind and archive

void DCsvLyric::InstallRecord(int splitRecord) {
  if (splitRecord)
    SetPositionRecord(new MCSplitPosition2);
  else
    SetPositionRecord(new MCPosition);
}

void DCsvLyric::NotifyExtenderOrHyphen(int splitRecord) { InstallRecord(splitRecord == 1); }

void DCsvLyric::SetOwner(ECBase* owner) {
  // The base comes first because Kind reads the owner it sets.
  DCsvSplit::SetOwner(owner);
  if (!owner) return;
  const int kind = Kind();
  // Kind 3 keeps the record it has.
  if (kind == 3) return;
  InstallRecord(kind == 1 || kind == 2);
}

void DCsvLyric::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    DCsvSplit::Serialize(ar);
    ar << m_base << m_borrowedBase;
    return;
  }
  // Without a performance being read the version is the current one.
  const int version = ECPerformance::GetActiveVersion();
  DCsvSplit::Serialize(ar);
  // Bases are in the archive from version 3 on. For versions below 4 the flags are then given
  // fixed values, which has to follow the base class's load, or that could overwrite them.
  if (version >= 3) ar >> m_base >> m_borrowedBase;
  if (version >= 4) return;
  if (version <= 2) {
    SetBit(21, 1);
    SetBit(22, 0);
  }
  SetBit(23, 0);
  SetBit(24, 0);
  SetBit(26, 1);
  SetBit(27, 0);
}

void DCsvLyric::PostSerialize(CArchive& ar) {
  DCsvSplit::PostSerialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() > 2) return;
  // Archives up to version 2 hold no bases, so they are taken from the first note (event 37) that
  // starts at the lyric's time in the same measure. With no such note both stay 256 ticks.
  unsigned short borrowed = 256, base = 256;
  ECBase* measure = FindMeasureParent();
  MCTime* at = m_pOwner ? m_pOwner->GetTime() : nullptr;
  CTypedPtrList<MCEventList, ECBase*>* children = measure ? measure->GetChildren() : nullptr;
  for (POSITION pos = children && at ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    if (!child || child->GetEventId() != 37 || !child->GetTime() || *child->GetTime() != *at) continue;
    if (auto* note = dynamic_cast<DCsvNotate*>(child->GetData(2, 0))) {
      borrowed = note->GetBase(1);
      base = note->GetBase(0);
    }
    break;
  }
  SetBase(borrowed, base);
}

// ---------------------------------------------------------------------------
// Positioning

namespace {

// The lowest point of the accents (and the other note marks of their kind)
// drawn in the staff measure, from the measure's own position; 0 when none
// lies below it.
int LowestMarkBelow(ECMeasure* staffMeasure, BYTE layout) {
  DCsvBase* measureData = LyricDataOf(staffMeasure);
  if (!measureData) return 0;
  ACFindEvents marks(1);
  marks.AddEvtType(0);
  marks.Apply(staffMeasure);
  const int top = measureData->GetVirtualPosition(layout, 1, 0, 0).y;
  int lowest = 0;
  for (POSITION pos = marks.GetEvents().GetHeadPosition(); pos;) {
    DCsvBase* mark = LyricDataOf(marks.GetEvents().GetNext(pos));
    if (!mark || mark->IsHidden()) continue;
    CRect frame;
    mark->GetVirtualFrame(layout, &frame, 0, 0, 0);
    if (frame.IsRectNull()) continue;
    // The y axis points up, so the lowest point is the smallest value. A mark reaching down to 380
    // in a measure at 500 gives -120; marks above the measure's position leave the 0 alone.
    lowest = std::min<int>(lowest, (int)std::min(frame.top, frame.bottom) - top);
  }
  return lowest;
}

}  // namespace

// A lyric under the staff (below it or between it and the next) keeps clear of the lowest mark of its measure: its
// line (the first verse's) sits a space below it when the usual place would
// meet it.
int DCsvLyric::BelowMarks(ECMeasure* staffMeasure, int y, BYTE layout) const {
  if (GetLyricPosition() == 0) return y;
  const int lowest = LowestMarkBelow(staffMeasure, layout);
  if (lowest >= 0) return y;
  // With the lowest mark at -120, a space of 8 and a verse height of 30, the line may be no higher
  // than -120 - 4 - 30 = -154. A usual place of -140 is moved down to that, and one of -200 stays.
  const int clear = lowest - LyricSpace() / 2 - MCLyricFont::GetLyricFont()->GetVerseHeight();
  return std::min(y, clear);
}

CPoint DCsvLyric::GetLyricPosition(ECConductor* conductor, int track, MCTime& time, int atBarline) {
  if (!conductor) return CPoint(0, 0);
  // Track 0 gives the conductor's measure, whose data holds the ruler for x; the lyric's own track
  // gives the staff measure, which sets the height. If either has no data the point is (0, 0).
  ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
  ECMeasure* staffMeasure = conductor->GetMeasure(track, time, 0, 1);
  auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
  DCsvBase* measureData = LyricDataOf(staffMeasure);
  if (!columnData || !measureData || !staffMeasure->GetTime()) return CPoint(0, 0);
  MCRulerRuler* ruler = columnData->GetRuler();
  int x;
  if (atBarline == 1) {
    x = ruler->GetBarlineX();
  } else {
    const long long ticks = time.GetTicks(256) - staffMeasure->GetTime()->GetTicks(256);
    const int pulse = GetBase(1), borrowed = GetBase(0);
    const int div = ruler->GetDivMarkForTick2((int)std::clamp<long long>(ticks, 0, 0x7FFF), pulse, borrowed);
    x = ruler->GetXPositionForDiv2(div, pulse, borrowed);
  }
  const int y =
      BelowMarks(staffMeasure, columnData->GetYOffsetForLyric(staffMeasure, GetLyricPosition(), GetLyricType()), 0);
  // Ruler x and lyric offset count from the measure, so its position is added. Position's plain
  // branch leaves this out and stores the point relative to the measure.
  return CPoint(x, y) + measureData->GetPosition(0, 1, 0, 0);
}

MCTime DCsvLyric::GetLyricRange(ECConductor*, int, ECMeasure*, MCTime&) {
  MCTime* duration = m_pOwner ? m_pOwner->GetDuration() : nullptr;
  if (duration && *duration != MCTime::TimeZero() && Kind() != 0) return *duration;
  return MCTime::TimeZero();
}

int DCsvLyric::Position(ECBase* root, ECStaff*, ECMeasure* measure, ECBase*, BYTE layout) {
  // The event id check is what makes the static_cast to ECConductor below valid.
  if (!root || root->GetEventId() != 15 || !m_pOwner || !m_pOwner->GetTime()) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  ResetSplitOffset();
  if (!measure) measure = dynamic_cast<ECMeasure*>(FindMeasureParent());
  if (!measure || !measure->GetTime()) return 0;
  const int kind = Kind();
  int track = LyricTrackOf(measure);
  // A measure without a track of its own takes the number of the staff it belongs to. Numbers
  // below 1 are refused, as 0 is the conductor's own column.
  if (track == 2047) {
    auto* staff = dynamic_cast<ECTrack*>(measure->GetAncestor(55, -1));
    track = staff ? conductor->GetTrackNumber(1, staff) : -1;
    if (track < 1) return 0;
  }
  MCTime start = *m_pOwner->GetTime();
  // A syllable that starts before its measure is placed at the measure's start.
  if (start < *measure->GetTime()) start = *measure->GetTime();
  const int verseDrop = VerseOffset();
  const int h = LyricSpace();

  if (kind == 1 || kind == 2) {
    if (!m_pPosition || m_pPosition->GetControlSize() != 2) InstallRecord(1);
    DCsvBase* measureData = LyricDataOf(measure);
    auto* staff = dynamic_cast<ECStaff*>(conductor->GetTrack(1, track, 0));
    if (!measureData || !staff) return 0;
    // The record's own point, not a piece's (the two-int form does not
    // dispatch to the pieces).
    const CPoint measureAt = measureData->GetVirtualPosition(layout, 1, 0, 0);
    m_pPosition->MCPosition::SetPosition(measureAt.x, measureAt.y, 0, 0);
    // The old piece count is kept so that pieces beyond the new ones can be cut off at the end.
    const int before = GetSplitSize();
    MCTime end = start + GetLyricRange(conductor, track, measure, start);
    CTypedPtrList<MCEventList, ECBase*> measures;
    conductor->GetMeasures(track, start, end, measures);
    PositionChildren(layout, measures, conductor, staff, measure);
    // An extender that ends exactly where a measure starts reaches into that measure, since a
    // notehead width is added to its end. The measure therefore joins the list, and may make the
    // line a split one if it stands on the next system.
    if (kind == 2) {
      ECMeasure* atEnd = conductor->GetMeasure(track, end, 0, 1);
      if (atEnd && atEnd->GetTime() && *atEnd->GetTime() == end && !measures.Find(atEnd)) {
        CTypedPtrList<MCEventList, ECBase*> one;
        one.AddTail(atEnd);
        PositionChildren(layout, one, conductor, staff, atEnd);
        measures.AddTail(atEnd);
      }
    }
    const int noteWidth = LyricNoteWidth();
    int stored = 0;
    if (IsSplit(measures)) {
      SetSplit(1);
      const CPoint first = GetLyricPosition(conductor, track, start, 0);
      POSITION pos = measures.GetHeadPosition();
      while (pos && stored < kMaxPieces) {
        CTypedPtrList<MCEventList, ECBase*> run;
        // This moves pos past the system it collects, so a null pos afterwards marks the last
        // system.
        GetNextSystem(run, measures, pos);
        CPoint p1, p2;
        GetSystemEndPoints(run, p1, p2);
        CPoint from, to;
        // Over three systems, the first piece runs from the syllable to its system's right end,
        // the second spans its whole system, and the third runs from its system's left end to the
        // end time. When the piece limit is reached, the last slot takes the closing form even if
        // systems remain.
        if (stored == 0) {
          from = first;
          to = CPoint(p2.x, first.y);
        } else if (pos && stored < kMaxPieces - 1) {
          from = CPoint(p1.x, first.y);
          to = CPoint(p2.x, first.y);
        } else {
          const CPoint e = GetLyricPosition(conductor, track, end, 0);
          from = CPoint(p1.x, e.y);
          to = CPoint(e.x + noteWidth, e.y);
        }
        from.y -= verseDrop;
        to.y -= verseDrop;
        AddSplitOffset(from, to, stored++);
      }
    } else {
      CPoint from = GetLyricPosition(conductor, track, start, 0);
      // If no measure is found at the end time, the end stays at the start.
      CPoint to = from;
      if (ECMeasure* endMeasure = conductor->GetMeasure(track, end, 0, 1)) {
        if (endMeasure != measure && endMeasure->GetTime() && *endMeasure->GetTime() == end && kind == 1) {
          // A hyphen to a syllable that starts the next measure stops at the
          // barline before it.
          MCTime endCopy = end;
          const int number = conductor->GetMeasureNumberBeforeTime(endCopy);
          ECMeasure* previous = conductor->GetMeasure(track, number);
          if (previous && previous->GetTime()) {
            MCTime previousStart = *previous->GetTime();
            // The previous measure is asked for by its own start time, and the 1 takes the
            // barline's x instead of a tick's.
            to = GetLyricPosition(conductor, track, previousStart, 1);
          } else {
            to = GetLyricPosition(conductor, track, end, 0);
          }
        } else {
          to = GetLyricPosition(conductor, track, end, 0);
        }
      }
      if (kind == 2) to.x += noteWidth;
      from.y -= verseDrop;
      to.y -= verseDrop;
      AddSplitOffset(from, to, 0);
      stored = 1;
    }
    if (before > stored && m_pPosition) m_pPosition->SetSplitSize(stored);
    // UpdateFrame returns at once without a device context, so the frame stays dirty until a later
    // call brings one.
    SetFrameDirty(1);
    UpdateFrame(nullptr, layout);
    SetJustify(AutomaticJustify(Text(), kind), 0);
    return 1;
  }

  // A lyric that was a hyphen or extender before may still have a split record, which is replaced
  // by a plain one.
  if (m_pPosition && m_pPosition->GetControlSize() != 1) InstallRecord(0);
  ECMeasure* column = conductor->GetMeasure(0, start, 0, 1);
  auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
  if (!columnData) return 0;
  MCRulerRuler* ruler = columnData->GetRuler();
  const int pulse = GetBase(1), borrowed = GetBase(0);
  const int tickX =
      ruler->GetXPositionForDiv2(ruler->GetDivMarkForTick2(GetTickStart(1), pulse, borrowed), pulse, borrowed);
  int x = tickX;
  // Kind 3 stands to the left of the music. With h = 8 and a prolog holding a clef, key or meter
  // whose x is 60 it goes to 52; without one, a first tick at 100 puts it at 84.
  if (kind == 3) {
    if (ruler->IsClefInProlog() || ruler->IsKeyInProlog() || ruler->IsMeterInProlog())
      x = ruler->GetPrologX(4) - h;
    else
      x = tickX - 2 * h;
  }
  const int y =
      BelowMarks(measure, columnData->GetYOffsetForLyric(measure, GetLyricPosition(), GetLyricType()), layout) -
      verseDrop;
  SetPosition(CPoint(x, y), 0, 0);
  SetJustify(AutomaticJustify(Text(), kind), 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Frame

void DCsvLyric::UpdateFrame(CDC* dc, BYTE) {
  if (!FrameDirty() || !dc) return;
  // Done before measuring, because the justification decides the width offset below.
  SetJustify(AutomaticJustify(Text(), Kind()), 0);
  LyricFontScope scope(Lyric(), 0, 0);
  scope.Font()->SelectFont(dc);
  const CSize extent = dc->GetTextExtent(Text());
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  scope.Font()->DeselectFont(dc);
  m_frame.SetWidth(extent.cx);
  m_frame.SetHeight(extent.cy);
  // The text stands on its point, as Draw uses TA_BOTTOM, so the top of the box is a full text
  // height above it.
  m_frame.SetHeightOffset(extent.cy);
  // For text 60 wide and a notehead 20 wide, justify 0 gives an offset of -20, which centres the
  // text on the notehead: 20 to the left of the point and 40 to the right. Justify 1 starts one
  // average character to the left, and the last case ends at the point.
  const BYTE how = GetJustify();
  if (how == 0)
    m_frame.SetWidthOffset((LyricNoteWidth() - extent.cx) / 2);
  else if (how == 1)
    m_frame.SetWidthOffset(-tm.tmAveCharWidth);
  else
    m_frame.SetWidthOffset(-extent.cx);
  SetFrameDirty(0);
}

void DCsvLyric::GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  const int kind = Kind();
  if (kind != 1 && kind != 2) {
    DCsvBase::GetFrame(layout, out, allPieces, point, piece);
    return;
  }
  if (!out) return;
  // The syllable's own box at the first piece's start, and the pieces.
  DCsvSplit::GetFrame(layout, out, allPieces, point, piece);
  const CPoint at = GetPosition(layout, 1, 0, 0);
  CRect text(at.x + m_frame.GetWidthOffset(), at.y + m_frame.GetHeightOffset(),
             at.x + m_frame.GetWidthOffset() + m_frame.GetWidth(),
             at.y + m_frame.GetHeightOffset() - m_frame.GetHeight());
  // The text belongs to the first piece alone, so a frame for a later piece leaves it out, and so
  // does text without width.
  if (m_frame.GetWidth() > 0 && (allPieces || piece == 0)) {
    if (out->IsRectNull()) {
      *out = text;
    } else {
      out->left = std::min(out->left, text.left);
      out->right = std::max(out->right, text.right);
      // With y pointing up, the larger top and the smaller bottom make the enclosing box.
      out->top = std::max(out->top, text.top);
      out->bottom = std::min(out->bottom, text.bottom);
    }
  }
  // The pieces hold points that include the measure's position; taking off the recorded point
  // makes the frame relative to the measure.
  if (!out->IsRectNull()) out->OffsetRect(-RecordPoint());
}

void DCsvLyric::GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) {
  const int kind = Kind();
  if (kind == 1 || kind == 2)
    GetFrame(layout, out, allPieces, point, piece);
  else
    DCsvBase::GetVirtualFrame(layout, out, allPieces, point, piece);
}

// ---------------------------------------------------------------------------
// Drawing

int DCsvLyric::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  // The results are 128 for a hidden lyric, 64 when there is nothing to draw with or no pieces are
  // stored, and 1 after drawing.
  if (IsHiddenNow()) return 128;
  if (!dc) return 64;
  const int kind = Kind();
  const int split = kind == 1 || kind == 2;
  if (split && (!m_pPosition || m_pPosition->GetControlSize() != 2 || GetSplitSize() == 0)) return 64;
  const COLORREF color = GetColor(dc);
  // This comes before the font is selected, because UpdateFrame selects and deselects the same
  // font. It also settles the justification used below.
  UpdateFrame(FrameDC(dc), layout);
  LyricFontScope scope(Lyric(), color, 1);
  scope.Font()->SelectFont(dc);
  const UINT oldAlign = dc->SetTextAlign(TA_BOTTOM);
  // The pieces' points already contain the measure's position, so it is taken off the origin to
  // keep it from counting twice.
  if (split) origin -= RecordPoint();
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  const int w = LyricNoteWidth();
  const CString text = Text();
  const int t = dc->GetTextExtent(text).cx;
  int textEnd = t;
  switch (GetJustify()) {
    // textEnd is how far the text reaches to the right of the piece's start, where the hyphen or
    // line begins. With t = 60 and w = 20 the text moves left by 20 and textEnd is 40.
    case 0:
      p.x -= (t - w) / 2;
      textEnd = t - (t - w) / 2;
      break;
    case 1: {
      TEXTMETRIC tm;
      dc->GetTextMetrics(&tm);
      p.x -= tm.tmAveCharWidth;
      textEnd = t - tm.tmAveCharWidth;
      break;
    }
    default:
      // With right alignment the x given to TextOut is the text's right edge, so p needs no shift.
      dc->SetTextAlign(TA_BOTTOM | TA_RIGHT);
      textEnd = t;
      break;
  }
  dc->TextOut(p.x, p.y, text);
  dc->SetTextAlign(TA_BOTTOM);
  if (kind == 2) DrawExtender(dc, origin, layout, clip, textEnd);
  if (kind == 1) DrawHyphen(dc, origin, layout, clip, textEnd);
  dc->SetTextAlign(oldAlign);
  scope.Font()->DeselectFont(dc);
  return 1;
}

void DCsvLyric::DrawExtender(CDC* dc, CPoint origin, BYTE layout, CRect*, int textEnd) {
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  cache.SetOptimize(dc, 1);
  DrawLine line;
  const int width = MCMusicFont::GetMusicFont()->GetBarlineWidth(3);
  const COLORREF color = GetColor(dc);
  for (int piece = 0; piece < GetSplitSize(); ++piece) {
    const CPoint start = GetPosition(layout, 1, 0, piece) + origin;
    const CPoint end = GetPosition(layout, 1, 1, piece) + origin;
    // Only the first piece has to clear the text. If the text reaches past the end, no line is
    // drawn: a start of 100 with textEnd 40 gives 140, beyond an end of 130.
    const int from = start.x + (piece == 0 ? textEnd : 0);
    if (from < end.x) line.Draw(dc, CPoint(from, start.y), end, width, color, 1, 0);
  }
  cache.SetOptimize(dc, 0);
}

int DCsvLyric::NextSyllableLeft(CDC* dc, BYTE layout, CPoint shifted, int& x) {
  ECLyric* self = Lyric();
  auto* measure = dynamic_cast<ECMeasure*>(FindMeasureParent());
  // A return of 0 leaves x unset, and DrawHyphen then keeps the piece's own end.
  if (!self || !measure || !self->GetTime()) return 0;
  const MCTime at = *self->GetTime();
  const int verse = self->GetVerse();
  const BYTE type = GetLyricType();
  // The first lyric of the verse after (or, in later measures, from) a time.
  auto firstOf = [&](ECBase* m, const MCTime& from, int strictlyAfter) -> ECBase* {
    CTypedPtrList<MCEventList, ECBase*>* children = m ? m->GetChildren() : nullptr;
    ECBase* best = nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* child = children->GetNext(pos);
      auto* other = dynamic_cast<ECLyric*>(child);
      if (!other || child->GetEventId() != 30 || other == self || !other->GetTime()) continue;
      if (other->GetVerse() != verse) continue;
      auto* data = dynamic_cast<DCsvLyric*>(child->GetData(2, 0));
      if (!data || data->GetLyricType() != type) continue;
      const MCTime t = *other->GetTime();
      // In the lyric's own measure the next syllable must start strictly later, so one at the same
      // time is passed over. In a later measure, one right on the given time counts.
      if (strictlyAfter ? !(t > from) : t < from) continue;
      // The earliest time wins, whatever the order of the list.
      if (!best || t < *best->GetTime()) best = child;
    }
    return best;
  };
  auto leftOf = [&](ECBase* next) {
    // The static_cast holds because firstOf returns only lyrics whose data passed the
    // dynamic_cast. The frame is brought up to date first, as the left extent comes from it.
    auto* data = static_cast<DCsvLyric*>(next->GetData(2, 0));
    data->UpdateFrame(FrameDC(dc), layout);
    return data->GetVirtualPosition(layout, 1, 0, 0).x - data->GetTotalWidthLeft(layout) + shifted.x;
  };
  if (ECBase* next = firstOf(measure, at, 1)) {
    x = leftOf(next);
    return 1;
  }
  ECBase* performanceRoot = measure->GetAncestor(15, -1);
  auto* conductor = dynamic_cast<ECConductor*>(performanceRoot);
  DCsvBase* ownData = LyricDataOf(measure);
  if (!conductor || !ownData) return 0;
  // Outside its own measure the search begins where the hyphen's duration ends.
  MCTime end = at;
  if (MCTime* duration = self->GetDuration()) end += *duration;
  int track = LyricTrackOf(measure);
  if (track == 2047) {
    auto* staff = dynamic_cast<ECTrack*>(measure->GetAncestor(55, -1));
    track = staff ? conductor->GetTrackNumber(1, staff) : -1;
  }
  if (track < 1) return 0;
  ECMeasure* m = conductor->GetMeasure(track, end, 0, 1);
  const int last = conductor->GetMaxMeasureNumber();
  const int ownY = ownData->GetVirtualPosition(layout, 1, 0, 0).y;
  for (int guard = 0; m && m != measure && guard <= last; ++guard) {
    DCsvBase* data = LyricDataOf(m);
    // Measures whose heights differ by more than 9 are taken to be on different systems, where the
    // next syllable's x says nothing about this hyphen.
    if (!data || std::abs(data->GetVirtualPosition(layout, 1, 0, 0).y - ownY) > 9) return 0;
    const MCTime from = *m->GetTime() < end ? end : *m->GetTime();
    ECBase* next = firstOf(m, from, 0);
    if (!next) return 0;
    x = leftOf(next);
    return 1;
  }
  return 0;
}

void DCsvLyric::DrawHyphen(CDC* dc, CPoint origin, BYTE layout, CRect*, int textEnd) {
  const int pieces = GetSplitSize();
  const int h = LyricSpace();
  // Centred, so that each hyphen stands evenly about its computed x.
  const UINT oldAlign = dc->SetTextAlign(TA_BOTTOM | TA_CENTER);
  for (int piece = 0; piece < pieces; ++piece) {
    const CPoint start = GetPosition(layout, 1, 0, piece) + origin;
    CPoint end = GetPosition(layout, 0, 1, piece) + origin;
    // The last piece ends at the left edge of the next syllable's text when that is found, so the
    // hyphens are centred in the visible gap.
    if (piece == pieces - 1) {
      int left;
      if (NextSyllableLeft(dc, layout, origin, left)) end.x = left;
    }
    const int from = piece == 0 ? textEnd : 0;
    const int span = end.x - from - start.x;
    // A font without a notehead height counts every span as short.
    const int n = h > 0 ? span / (10 * h) : 0;
    if (n < 2) {
      dc->TextOut(start.x + from + span / 2, start.y, CString("-"));
      continue;
    }
    for (int k = 1; k <= n; ++k) dc->TextOut(start.x + from + k * span / (n + 1), start.y, CString("-"));
  }
  dc->SetTextAlign(oldAlign);
}

int DCsvLyric::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCLyricFont* font = MCLyricFont::GetLyricFont();
  LOGFONT saved;
  font->SaveLogFont(&saved);
  // The shared font takes its height from the rectangle first, so that the frame used for centring
  // is measured at that size. The scopes inside UpdateFrame and Draw save and restore this height,
  // and the original font comes back at the end.
  font->SetFontHeight(AdjustForTextFont(rect->top - rect->bottom));
  SetFrameDirty(1);
  UpdateFrame(FrameDC(dc), 0);
  CenterPosition(dc, rect);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  font->RestoreLogFont(saved);
  return 1;
}

/*
 * Lays out, draws, hit-tests, edits and stores one measure, on a single staff or on the two staves
 * of a grand staff. Vertical sizes are built from StaffSpace, and y grows upward, so whatever lies
 * below the top line has a smaller y. UpdateFrame turns line and ledger counts into the frame
 * height and m_leftHandOffset, the drop from the upper staff to the lower; drawing, hit testing
 * and pitch conversion read that offset, so it has to be current before they run. On a grand
 * staff, voices above 3 belong to the lower staff. m_voices lists the voices in use and decides
 * rest heights.
 */
#include "grafton/DCsvMeasure.h"

#include <array>
#include <cstdlib>

#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMirror.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/DrawLine.h"
#include "grafton/KindCast.h"
#include "grafton/MCGeometry.h"
#include "grafton/MCPitchUtils.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/archive.h"
#include "platform/mapping.h"

// VERSIONABLE_SCHEMA lets Serialize meet objects stored under another schema number instead of
// having MFC reject them.
IMPLEMENT_SERIAL(DCsvMeasure, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

const int kCollapsed = 20;

// Top-line MIDI pitches of the clef types 0 to 9.
const BYTE kTopLine[10] = {77, 89, 65, 57, 69, 45, 64, 67, 29, 30};

// Holds the performance's lock for a scope, so that every way out of it
// (returns and exceptions alike) lets it go.
class MirrorLock {
 public:
  explicit MirrorLock(ECPerformance* performance) : m_performance(performance) {
    if (m_performance) m_performance->Lock();
  }
  ~MirrorLock() {
    if (m_performance) m_performance->Unlock();
  }
  // A copy would unlock the performance a second time when it was destroyed.
  MirrorLock(const MirrorLock&) = delete;
  MirrorLock& operator=(const MirrorLock&) = delete;

 private:
  ECPerformance* m_performance;
};

}  // namespace

// The measure owns its ruler and deletes it in the destructor.
DCsvMeasure::DCsvMeasure() : m_pRuler(new MCRuler) {
  SetBit(kCollapsed, 0);
  SetPositionRecord(new MCPosition);
}

// The copy gets a fresh ruler of its own, because sharing the pointer would delete it twice. A
// position record is made only if the base copy left none.
DCsvMeasure::DCsvMeasure(const DCsvMeasure& other) : DCsvBase(other), m_pRuler(new MCRuler) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
  CopyValues(other);
}

DCsvMeasure::~DCsvMeasure() { delete m_pRuler; }

// m_pRuler is left alone on purpose: each measure keeps the ruler it was built with.
DCsvMeasure& DCsvMeasure::operator=(const DCsvMeasure& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  CopyValues(other);
  return *this;
}

// Shared by the copy constructor and the assignment, so a new field that should travel with a copy
// belongs here.
void DCsvMeasure::CopyValues(const DCsvMeasure& other) {
  m_voices.Copy(other.m_voices);
  m_ledgersAbove = other.m_ledgersAbove;
  m_ledgersBelow = other.m_ledgersBelow;
  m_ledgersBetween = other.m_ledgersBetween;
  SetBit(kCollapsed, other.Bit(kCollapsed));
  m_fixedHeights = other.m_fixedHeights;
  m_heightUpper = other.m_heightUpper;
  m_heightLower = other.m_heightLower;
  m_height = other.m_height;
  m_fixedOffset = other.m_fixedOffset;
  // Only an offset fixed through SetLeftHandOffset is carried over; a computed one is a derived
  // value that UpdateFrame works out.
  if (m_fixedOffset) m_leftHandOffset = other.m_leftHandOffset;
  m_twoStaff = other.m_twoStaff;
}

// A source of this class is assigned whole; for any other object only the base class decides what
// can be taken over.
DCBase* DCsvMeasure::Copy(CObject* other) {
  if (DCsvMeasure* source = KindCast<DCsvMeasure>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

// ---------------------------------------------------------------------------
// Staff and metrics

int DCsvMeasure::StaffSpace() const { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

// Returns the first parent whose event id is 55. The result is null for a measure without an owner
// or without such a parent, and the callers below each have their own fallback for that.
ECStaff* DCsvMeasure::FindStaffParent() {
  if (!m_pOwner) return nullptr;
  for (POSITION pos = m_pOwner->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = m_pOwner->GetParents().GetNext(pos);
    if (parent->GetEventId() == 55) return KindCast<ECStaff>(parent);
  }
  return nullptr;
}

// A measure without a staff counts as type 0, which DrawStaff draws as a single staff.
int DCsvMeasure::GetType() {
  ECStaff* staff = FindStaffParent();
  return staff ? staff->GetStaffType() : 0;
}

// A negative m_twoStaff means undecided, and the staff type is asked, where 1 is the grand staff.
// SetVoices stores 0 or 1 and so overrides the type.
int DCsvMeasure::IsGrandStaff() { return m_twoStaff >= 0 ? m_twoStaff : GetType() == 1; }

DCsvStaff* DCsvMeasure::GetStaffData() {
  ECStaff* staff = FindStaffParent();
  return staff ? KindCast<DCsvStaff>(staff->GetData(2, 0)) : nullptr;
}

int DCsvMeasure::NumberOfLines() {
  DCsvStaff* data = GetStaffData();
  return data ? data->GetNumberOfStaffLines() : 5;
}

int DCsvMeasure::GetHeightUpperStaff() {
  // Fixed heights win over anything the staff says.
  if (m_fixedHeights) return m_heightUpper;
  // The staff found once: every measure framed asks this twice (its
  // parent is looked for again only on a staff without data).
  DCsvStaff* data = GetStaffData();
  // A staff that exists but has no data gives height 0, while a measure with no staff at all is
  // sized as five lines.
  if (!data && FindStaffParent()) return 0;
  const int lines = data ? data->GetNumberOfStaffLines() : 5;
  // The height counts the spaces between lines: with a space of 10, five lines give 40. A staff of
  // one line or none is given the same 40, so that it still has a usable height.
  return StaffSpace() * (lines < 2 ? 4 : lines - 1);
}

// Also sets the frame at once, since GetHeight and FrameHeight return the fixed value from here on
// without measuring.
void DCsvMeasure::SetHeights(int upper, int lower, int whole) {
  m_fixedHeights = 1;
  m_heightUpper = upper;
  m_heightLower = lower;
  m_height = whole;
  m_frame.SetHeight(whole);
}

void DCsvMeasure::SetLeftHandOffset(short offset) {
  m_fixedOffset = 1;
  // Stored with the sign turned round: callers speak of a negative offset for a staff further
  // down, while the field holds the distance downward. An offset of -90 is kept as 90, and
  // GetLeftHandOffset gives -90 back.
  m_leftHandOffset = (short)-offset;
}

// With a space of 10, five lines and m_ledgersBetween 5, a grand staff is 2 * 40 + 50 = 130 high.
int DCsvMeasure::FrameHeight() {
  if (m_fixedHeights) return m_height;
  const int staff = GetHeightUpperStaff();
  return IsGrandStaff() ? 2 * staff + m_ledgersBetween * StaffSpace() : staff;
}

int DCsvMeasure::LeftHandOffsetValue(int frameHeight) {
  if (m_fixedOffset) return m_leftHandOffset;
  // Half the frame plus half the gap equals one staff plus the whole gap. For a frame of 130 with
  // a gap of 50 this is 65 + 25 = 90, the same as 40 + 50.
  return frameHeight / 2 + m_ledgersBetween * StaffSpace() / 2;
}

short DCsvMeasure::GetLeftHandOffset() { return (short)-m_leftHandOffset; }

short DCsvMeasure::LEFT_HAND_OFFSET(int, int) { return m_leftHandOffset; }

// Does nothing while the frame is clean, so whoever changes a size must mark it dirty first.
void DCsvMeasure::UpdateFrame(CDC* dc, BYTE) {
  if (!FrameDirty()) return;
  ECBase* parent = GetStaffParent();
  // Leaves the frame dirty, so that it is measured again once the parent has its data.
  if (parent && !parent->GetData(2, 0)) return;
  const int height = FrameHeight();
  m_frame.SetHeight(height);
  int offset = LeftHandOffsetValue(height);
  if (dc && !m_fixedOffset) {
    // Snapped to whole device pixels, so that the lower staff's lines land
    // on pixels as the upper staff's do.
    CSize size(0, offset);
    dc->LPtoDP(&size);
    dc->DPtoLP(&size);
    offset = std::abs(size.cy);
  }
  m_leftHandOffset = (short)offset;
  // Without a device context the offset could not be snapped to pixels, so the frame stays dirty
  // and the next call with one finishes the work.
  if (dc) SetFrameDirty(0);
}

int DCsvMeasure::GetHeight() {
  if (m_fixedHeights) return m_height;
  // Measures without a device context; the height is then right, but the frame remains dirty for
  // the next drawing.
  if (FrameDirty()) UpdateFrame(nullptr, 0);
  return m_frame.GetHeight();
}

// The rectangle has top above bottom in value, because y grows upward; it must be normalized
// before the Windows rectangle tests. A frame with neither width nor height gives an all-zero
// rectangle.
void DCsvMeasure::GetFrame(BYTE layout, CRect* out, int option, int point, int piece) {
  if (!out) return;
  if (m_frame.GetWidth() == 0 && m_frame.GetHeight() == 0) {
    out->SetRectEmpty();
    return;
  }
  const CPoint p = GetPosition(layout, 1, point, piece);
  const int h = StaffSpace();
  out->left = p.x;
  out->right = p.x + m_frame.GetWidth();
  out->top = p.y;
  out->bottom = p.y - m_frame.GetHeight();
  // Option 1 adds the room for ledger lines. With the top at 0, height 40, space 10 and 4 ledgers
  // each way, the frame runs from 40 down to -80.
  if (option == 1) {
    out->top += m_ledgersAbove * h;
    out->bottom -= m_ledgersBelow * h;
  }
}

void DCsvMeasure::GetVirtualFrame(BYTE layout, CRect* out, int option, int point, int piece) {
  if (!out) return;
  GetFrame(layout, out, option, point, piece);
  // The all-zero rectangle from GetFrame is kept as it is; shifting it would make it look like a
  // real place.
  if (out->IsRectNull()) return;
  const CPoint shift = GetVirtualPosition(layout, 1, point, piece) - GetPosition(layout, 1, point, piece);
  out->OffsetRect(shift);
}

// ---------------------------------------------------------------------------
// Placing and drawing

int DCsvMeasure::Position(ECBase* root, ECStaff*, ECMeasure* measure, ECBase*, BYTE) {
  ECBase* element = measure ? (ECBase*)measure : m_pOwner;
  if (!root || !element) return 0;
  // Under a root with event id 15 the measure takes its x from the column measure at its own time,
  // so that the staves of one column line up. Without column data nothing is moved and 0 is
  // returned.
  if (root->GetEventId() == 15) {
    MCTime* time = element->GetTime();
    ECMeasure* column = time ? static_cast<ECConductor*>(root)->GetMeasure(0, *time, 0, 1) : nullptr;
    auto* data = column ? KindCast<DCsvConductorMeasure>(column->GetData(2, 0)) : nullptr;
    if (!data) return 0;
    ECMeasure* self = KindCast<ECMeasure>(element);
    // An owner that is not an ECMeasure has no row in the column, so it keeps its present y.
    SetPosition(CPoint(data->GetX(0, 0, 0, 0), self ? data->GetYPositionForMeasure(self) : GetY(0, 0, 0, 0)), 0, 0);
    return 1;
  }
  // Under any other root the measure stands at x 0, lowered by m_ledgersBelow spaces: -40 for 4
  // ledgers and a space of 10.
  SetPosition(CPoint(0, -(m_ledgersBelow * StaffSpace())), 0, 0);
  return 1;
}

// The order is the priority. Printing comes first, so that ghosting, selection and colour
// overrides do not show on paper; a ghosted measure stays grey even when selected.
COLORREF DCsvMeasure::GetColor(CDC* dc) {
  if (dc && dc->IsPrinting()) return GetSysColor(COLOR_WINDOWTEXT);
  if (IsGhosted()) return GetSysColor(COLOR_GRAYTEXT);
  if (IsSelected()) return SCSelection::s_color;
  if (IsColorOverride()) return m_color;
  return DCsvStaff::s_staffColor;
}

void DCsvMeasure::DrawStaff(CDC* dc, CPoint topLeft, int width) {
  if (!dc) return;
  ECBase* parent = GetStaffParent();
  if (parent && !parent->GetData(2, 0)) return;
  const COLORREF color = GetColor(dc);
  const int thickness = MCMusicFont::GetMusicFont()->GetBarlineWidth(3);
  // The right end is held within the largest signed 16-bit coordinate.
  const int right = topLeft.x + width > 0x7FFF ? 0x7FFF : topLeft.x + width;
  const int h = StaffSpace();
  const int type = GetType();
  const int lines = NumberOfLines();
  MCGdiObj& pens = MCGdiObj::GetGdiObj();
  pens.SetOptimize(dc, 1);
  DrawLine line;
  // A staff's lines are one width and colour: drawn together.
  auto staff = [&](int top) {
    std::array<int, 16> ys;  // a staff has at most 15 lines
    for (int j = 0; j < lines; ++j) ys[(size_t)j] = top - j * h;
    line.DrawAcross(dc, topLeft.x, right, ys.data(), lines, thickness, color, 0);
  };
  if (type == 0 || type == 2 || type == 3 || type == 6) {
    staff(topLeft.y);
  } else if (type == 1) {
    staff(topLeft.y);
    // Only y matters here. The lower staff is snapped on its own so that its first line falls on a
    // device pixel, as the upper one was snapped by Draw.
    CPoint lower(0, topLeft.y - m_leftHandOffset);
    ::PfSnapToDevice(dc->m_hAttribDC, &lower, 1);
    staff(lower.y);
  }
  pens.SetOptimize(dc, 0);
}

// Returns 128 when hidden, 0 without a device context, 256 when a collapsed measure finds no
// ruler, and 1 when all is drawn.
int DCsvMeasure::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, GetFontSize());
  // Comes after the font is selected, because the staff space is read from the shared music font,
  // and before DrawStaff, which needs the width and the lower staff's offset.
  UpdateFrame(FrameDC(dc), layout);
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  ::PfSnapToDevice(dc->m_hAttribDC, &p, 1);
  DrawStaff(dc, p, m_frame.GetWidth());
  if (IsCollapsedMeasure()) {
    MCTime* time = m_pOwner ? m_pOwner->GetTime() : nullptr;
    MCRulerRuler* ruler = time ? GetRulerMgr(GetStaffParent(), time) : nullptr;
    if (!ruler) {
      // The staff lines are already drawn at this point; the font still has to be released before
      // leaving.
      font->DeselectFont(dc);
      return 256;
    }
    const int h = StaffSpace();
    // The count and the bar are centred in the room between the prolog and the barline.
    const int start = ruler->GetPrologX(4);
    const int span = ruler->GetBarlineX() - start;
    CString count;
    NumberToMusicDigitString(ruler->GetCollapseCount(), count);
    const int textWidth = count.IsEmpty() ? 0 : dc->GetTextExtent(count).cx;
    if (!count.IsEmpty()) dc->TextOut(p.x + start + (span - textWidth) / 2, p.y, count);
    const COLORREF color = GetColor(dc);
    // Two spaces below the top line is the middle line of a five-line staff.
    const int y0 = p.y - 2 * h;
    // The bar takes the middle half of the span: with a span of 200 it runs from 50 to 150 past
    // start. It is one space thick, with an upright stroke at each end reaching one space up and
    // down.
    const int x0 = p.x + start + (span - span / 2) / 2;
    const int x1 = x0 + span / 2;
    const int bar = font->GetBarlineWidth(3);
    MCGdiObj& pens = MCGdiObj::GetGdiObj();
    pens.SetOptimize(dc, 1);
    DrawLine line;
    line.Draw(dc, CPoint(x0, y0), CPoint(x1, y0), h, color, 0, 0);
    line.Draw(dc, CPoint(x0, y0 + h), CPoint(x0, y0 - h), bar, color, 1, 0);
    line.Draw(dc, CPoint(x1, y0 + h), CPoint(x1, y0 - h), bar, color, 2, 0);
    pens.SetOptimize(dc, 0);
  }
  font->DeselectFont(dc);
  return 1;
}

// Draws the measure and its children fitted into a rectangle, such as a preview. This moves the
// measure and its children for good: width, position and frame are not put back, only the font is.
int DCsvMeasure::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  // The music font is shared, so its size and metrics are saved here and restored at the end;
  // otherwise later drawing would use the rectangle's size.
  font->SaveLogFont(&lf, &nm);
  font->SetFontColor(GetColor(dc));
  font->SetFontHeight(rect->top - rect->bottom);
  font->SetExtentDirty(1, 4);
  font->SelectFont(dc, 0);
  const int stem = font->GetStemWidth(3);
  m_frame.SetWidth(rect->right - 2 * stem);
  // Forces UpdateFrame to measure again with the new font height, even if the frame was clean.
  SetFrameDirty(1);
  UpdateFrame(FrameDC(dc), 0);
  SetFrameDirty(0);
  SetAssembleDirty(1);
  CRect frame;
  GetFrame(0, &frame, 0, 0, 0);
  const CPoint here = GetPosition(0, 0, 0, 0);
  frame.OffsetRect(-here.x, -here.y);
  const int x = stem + (rect->right + frame.left - rect->left - frame.right) / 2 + rect->left;
  // Centres the staff vertically. For a rectangle from 0 to -100 and a frame 40 high this gives
  // (-100 + 40) / 2 = -30, so the staff fills -30 to -70.
  const int y = (rect->bottom + frame.top - rect->top - frame.bottom) / 2 + rect->top;
  SetPosition(x, y, 0, 0);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  const int nw = font->GetNoteheadWidth(3);
  CPoint pen = CPoint(x + nw, y);
  if (CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr) {
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      DCsvBase* data = KindCast<DCsvBase>(child->GetData(2, 0));
      if (!data) continue;
      const int before = data->GetY(0, 0, 0, 0);
      DCsvNotate* note = child->GetEventId() == 37 ? KindCast<DCsvNotate>(data) : nullptr;
      // Notes are placed by pitch as if clef type 8 were in force; other children sit level with
      // the staff's top line.
      const int noteY = note ? pen.y + GetYPositionForPitch(note->GetSpelling(), 0, 8) : pen.y;
      data->SetPosition(pen.x, noteY, 0, 0);
      data->DrawInRect(dc, rect);
      pen.x += data->GetWidth() + nw;
      // Set again after drawing, since drawing into a rectangle can move a child. A note keeps its
      // pitch height, while other children return to the height they had before.
      data->SetY(note ? noteY : before, 0, 0);
    }
  }
  font->DeselectFont(dc);
  font->RestoreLogFont(lf, nm);
  return 1;
}

// Refines the base class's hit for a grand staff: 1 means on one of the staves, 2 means inside the
// frame but in the gap between them.
int DCsvMeasure::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) {
  const int hit = DCsvBase::HitTest(dc, layout, point, origin, option);
  if (option != 0 || hit != 1 || !IsGrandStaff()) return hit;
  const CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  const int width = m_frame.GetWidth();
  CRect upper(p.x, p.y, p.x + width, p.y - GetHeightUpperStaff());
  CRect lower(p.x, p.y - m_leftHandOffset, p.x + width, p.y - m_leftHandOffset - GetHeightLowerStaff());
  // PtInRect needs top to be less than bottom, which is the reverse of the rectangles built here.
  upper.NormalizeRect();
  lower.NormalizeRect();
  // Inclusive of the lines themselves.
  upper.InflateRect(0, 0, 1, 1);
  lower.InflateRect(0, 0, 1, 1);
  return upper.PtInRect(point) || lower.PtInRect(point) ? 1 : 2;
}

int DCsvMeasure::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) {
  const int hit = DCsvBase::HitTest(dc, layout, target, origin, option);
  if (option != 0 || hit != 1 || !target || !IsGrandStaff()) return hit;
  const CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  const int width = m_frame.GetWidth();
  CRect upper(p.x, p.y, p.x + width, p.y - GetHeightUpperStaff());
  CRect lower(p.x, p.y - m_leftHandOffset, p.x + width, p.y - m_leftHandOffset - GetHeightLowerStaff());
  upper.NormalizeRect();
  lower.NormalizeRect();
  CRect t = *target, meet;
  t.NormalizeRect();
  // The overlap must have an area: a target that merely touches a staff's edge gives 2.
  return meet.IntersectRect(&upper, &t) || meet.IntersectRect(&lower, &t) ? 1 : 2;
}

// ---------------------------------------------------------------------------
// Pitches and heights

namespace {

// A pitch's staff step: degree + 7 * octave, as MCPitchUtils counts them.
int StaffStep(const MCPitch& p) { return p.GetDegree() + 7 * p.GetOctave(); }

}  // namespace

// The result is relative to the measure's top line: 0 on the line, positive above it. With a space
// of 10, a pitch three steps below the top line gives -15, less m_leftHandOffset for a lower-staff
// voice.
int DCsvMeasure::GetYPositionForPitch(MCPitch& pitch, int voice, BYTE clefType) {
  // The step of each clef's top line, worked out once: every note placed
  // asks. Any other clef counts from C in octave 0, step 0.
  static const std::array<int, 10> kTopSteps = [] {
    std::array<int, 10> steps{};
    for (size_t i = 0; i < steps.size(); ++i) {
      MCPitch line;
      line.SetPitch(kTopLine[i], 0, 1);
      steps[i] = StaffStep(line);
    }
    return steps;
  }();
  const int steps = StaffStep(pitch) - (clefType < 10 ? kTopSteps[clefType] : 0);
  // Multiplied before halving, so that an odd space does not add up an error: three steps at a
  // space of 9 give 13, not 3 * 4 = 12.
  int y = steps * StaffSpace() / 2;
  if (voice > 3 && IsGrandStaff()) y -= m_leftHandOffset;
  return y;
}

// The inverse of placing by pitch: gives the step from the top line of the staff concerned,
// negative below it. Voice 14 means undecided and is resolved here to 0 or 4. lowerStaff is only
// ever set to 1, so the caller must start it at 0.
int DCsvMeasure::GetStaffLineForYPosition(int y, unsigned int& voice, BYTE& lowerStaff) {
  const int my = GetY(0, 0, 0, 0);
  int dy = y - my;
  if (!IsGrandStaff()) {
    if (voice == 14) voice = 0;
  } else if (voice == 14) {
    // Half the frame height is the middle of the gap: in a frame of 130 with staves of 40, the
    // border at -65 lies midway between -40 and -90.
    if (y - my < -(GetHeight() / 2)) {
      lowerStaff = 1;
      voice = 4;
      dy = y + m_leftHandOffset - my;
    } else {
      voice = 0;
    }
  } else if (voice > 3) {
    lowerStaff = 1;
    dy = y + m_leftHandOffset - my;
  }
  const int m = StaffSpace() / 2;
  const int q = m / 2;
  if (m < 1) return 0;
  // Rounds to the nearest half space. With a space of 10, m is 5 and q is 2, so dy -13 gives (13 +
  // 2) / 5 = 3 and the result -3. The absolute value makes rounding alike above and below the
  // line.
  const int steps = (std::abs(dy) + q) / m;
  return dy < 0 ? -steps : steps;
}

// The height is relative to the top line. A voice missing from the table gets 0 unless single is
// set.
int DCsvMeasure::GetYPositionForRest(int voice, int single) {
  const int h = StaffSpace();
  const int lower = IsGrandStaff() && voice > 3 ? m_leftHandOffset : 0;
  if (single) return -2 * h - lower;
  // Heights by the number n of the staff's voices, in table order: one in
  // the middle, then above, then the middle, then below for every further.
  auto heightOf = [h](int index, int n) {
    if (n == 1) return -2 * h;
    if (index == 0) return h;
    if (n == 2) return -6 * h;
    return index == 1 ? -2 * h : -6 * h;
  };
  const int grand = IsGrandStaff();
  int nUpper = 0, nLower = 0;
  // Voices are counted first, since the height of even the first voice depends on how many share
  // its staff. Four voices on one staff get h, -2h, -6h and -6h.
  for (INT_PTR i = 0; i < m_voices.GetSize(); ++i) (grand && m_voices[i] > 3 ? nLower : nUpper)++;
  int iUpper = 0, iLower = 0;
  for (INT_PTR i = 0; i < m_voices.GetSize(); ++i) {
    const int inLower = grand && m_voices[i] > 3;
    const int index = inLower ? iLower++ : iUpper++;
    if (m_voices[i] == voice) return heightOf(index, inLower ? nLower : nUpper) - lower;
  }
  return 0;
}

void DCsvMeasure::GetLedgerLines(CArray<MCLine, MCLine&>& lines, BYTE midiPitch, int voice, MCTime& time) {
  // Emptied first, so that a missing staff or clef leaves no lines from an earlier call.
  lines.RemoveAll();
  ECStaff* staff = FindStaffParent();
  if (!staff) return;
  const int grand = IsGrandStaff();
  const int lower = grand && voice > 3;
  ECClef* clef = staff->GetClefAtTime(time, (BYTE)lower);
  DCsvClef* clefData = clef ? KindCast<DCsvClef>(clef->GetData(2, 0)) : nullptr;
  if (!clefData) return;
  MCPitch note, middle, edge;
  note.SetPitch(midiPitch, 0, 1);
  middle.SetPitch(clefData->GetMiddleLineMidiPitch(), 0, 1);
  MCPitchUtils utils;
  int steps;
  // The middle line decides which edge to count from; a note on the middle line itself is measured
  // against the bottom.
  const int up = middle < note;
  if (up) {
    edge.SetPitch(clefData->GetTopLineMidiPitch(), 0, 1);
    steps = utils.OrderedDiatonic(edge, note);
  } else {
    edge.SetPitch(clefData->GetBottomLineMidiPitch(), 0, 1);
    steps = utils.OrderedDiatonic(note, edge);
  }
  // One ledger line for every two steps past the edge: 1 step needs none, 2 or 3 need one, 5 need
  // two.
  const int count = steps > 1 ? steps / 2 : 0;
  lines.SetSize(count);
  const int h = StaffSpace();
  const int my = GetY(0, 0, 0, 0);
  // The line from which ledgers are counted: the top or bottom line of the note's own staff. The
  // frame's bottom is the lower staff's bottom, so the upper staff of a grand staff has to use
  // four spaces instead.
  int base;
  if (!grand)
    base = up ? my : my - GetHeight();
  else if (lower)
    base = up ? my - m_leftHandOffset : my - GetHeight();
  else
    base = up ? my : my - 4 * h;
  const int width = MCMusicFont::GetMusicFont()->GetNoteheadWidth(3);
  for (int i = 1; i <= count; ++i) {
    const int y = up ? base + i * h : base - i * h;
    // x starts at 0 and spans one notehead, while y already includes the measure's own position.
    // The line nearest the staff comes first.
    MCLine line(0, y, width, y);
    lines[i - 1] = line;
  }
}

void DCsvMeasure::SetStemLength(DCsvNotate* item, BYTE length, ECClef* clef) {
  if (!item) return;
  DCsvClef* clefData = clef ? KindCast<DCsvClef>(clef->GetData(2, 0)) : nullptr;
  if (clefData) {
    MCPitch& spelling = item->GetSpelling();
    const int d = clefData->GetDistanceFromMiddleLine(spelling);
    const MCPitch& middle = DCsvClef::LinePitch(clefData->GetMiddleLineMidiPitch());
    const int dir = item->GetStemDirection();
    const int toMiddle = (!(spelling < middle) && dir == 1) || (spelling < middle && dir == 0);
    // A stem pointing toward the middle line from more than 7 steps away is given the length that
    // reaches it: at distance 9 it becomes 9. A requested length of 6 is exempt.
    if (d > 7 && length != 6 && toMiddle) length = (BYTE)d;
  }
  item->SetStemLength(length, 1, 0);
}

void DCsvMeasure::SetStemDirectionByPitch(DCsvNotate* item, ECClef* clef) {
  DCsvClef* data = item && clef ? KindCast<DCsvClef>(clef->GetData(2, 0)) : nullptr;
  if (data) item->UpdateStemDirectionByPitch(data);
}

void DCsvMeasure::SetTieDirectionByPitch(DCsvNotate* item, ECClef* clef) {
  DCsvClef* data = item && clef ? KindCast<DCsvClef>(clef->GetData(2, 0)) : nullptr;
  if (data) item->UpdateTieDirectionByPitch(data);
}

void DCsvMeasure::SetLedgerLines(DCsvNotate* item, ECClef* clef) {
  DCsvClef* data = item && clef ? KindCast<DCsvClef>(clef->GetData(2, 0)) : nullptr;
  if (data) item->UpdateLedgerLines(data);
}

// Returns the first clef in the list for the voice's hand, so the order of the list matters when a
// hand has several. On a single staff only hand 0 is sought, whatever the voice.
ECClef* DCsvMeasure::GetClef(int voice, CTypedPtrList<MCEventList, ECBase*>& clefs) {
  const int hand = IsGrandStaff() && voice > 3;
  for (POSITION pos = clefs.GetHeadPosition(); pos;) {
    ECClef* clef = KindCast<ECClef>(clefs.GetNext(pos));
    if (clef && clef->GetHand() == hand) return clef;
  }
  return nullptr;
}

BYTE DCsvMeasure::GetMidiPitchForYPosition(CPoint point, unsigned int& voice, int notehead, BYTE accidental) {
  return GetMidiPitchForYPosition(point, voice, notehead, accidental, accidental, nullptr);
}

// Turns a point into a MIDI pitch by finding the staff step from y and the time from x, then
// reading the clef and key in force there. Returns 0 when the surroundings are incomplete and 255
// when there is no clef, no key or no pitch for the step. The second accidental yields another
// pitch for the same step.
BYTE DCsvMeasure::GetMidiPitchForYPosition(CPoint point, unsigned int& voice, int notehead, BYTE accidental,
                                           BYTE second, BYTE* other) {
  BYTE unused = 0;
  BYTE& otherPitch = other ? *other : unused;
  // Cleared at once, so that an early return does not leave the caller an old value.
  otherPitch = 0;
  ECBase* parent = GetStaffParent();
  ECStaff* staff = FindStaffParent();
  if (!parent || !m_pOwner || !staff) return 0;
  // The staff step and the staff of a grand staff do not change with the
  // voice this leaves (14 resolved to 0 or 4, a drum's voice on a plain
  // staff): the second accidental's pitch comes from the same step.
  BYTE lower = 0;
  const int step = GetStaffLineForYPosition(point.y, voice, lower);
  MCTime* start = m_pOwner->GetTime();
  if (!start) return 0;
  ECMeasure* column = nullptr;
  if (parent->GetEventId() == 15) column = static_cast<ECConductor*>(parent)->GetMeasure(0, *start, 0, 1);
  MCRulerRuler* ruler = nullptr;
  if (column) {
    if (auto* data = KindCast<DCsvConductorMeasure>(column->GetData(2, 0))) ruler = data->GetRuler();
  } else if (parent->GetEventId() == 28) {
    ruler = GetRulerMgr(parent, start);
  }
  if (!ruler) return 0;
  MCTime time = *start;
  // The x within the measure becomes a time offset, so that a clef or key change inside the
  // measure counts only for points after it. Both times are brought to the same ticks per quarter
  // before adding.
  const MCTime offset = ruler->GetTime2(point.x - GetX(0, 0, 0, 0), 1, 0x4000, 0x4000);
  time.SetTicks(start->GetTicks(MCTime::GlobalPPQ) + offset.GetTicks(MCTime::GlobalPPQ), MCTime::GlobalPPQ);
  ECClef* clef = staff->GetClefAtTime(time, lower);
  ECKey* key = staff->GetKeyAtTime(time, lower);
  if (!clef || !key) return otherPitch = 255;
  DCsvClef* clefData = KindCast<DCsvClef>(clef->GetData(2, 0));
  DCsvKey* keyData = KindCast<DCsvKey>(key->GetData(2, 0));
  if (!clefData || !keyData) return 0;
  BYTE pitch = clefData->StaffLineToMidiPitch((short)step, keyData, notehead);
  otherPitch = pitch;
  // 255 marks the absence of a pitch and must not be shifted by an accidental.
  if (pitch != 255) {
    otherPitch = keyData->AdjustMidiPitchForAccidental(pitch, second);
    pitch = keyData->AdjustMidiPitchForAccidental(pitch, accidental);
  }
  if (GetType() == 3 && pitch != 255) {
    MCPitch drum;
    drum.SetPitch(pitch, 0, 1);
    drum.SetPercussion(1);
    // On a staff of type 3 the drum itself decides the voice, replacing what the caller passed or
    // the step lookup resolved.
    voice = drum.GetVoiceFromPercussionPitch();
    // On a drum staff of two staves the drum's voice may lie on the other
    // staff: the second pitch is found afresh from there.
    if (other && IsGrandStaff()) {
      unsigned int again = voice;
      // Works on a copy, so the caller's voice stays as found. The shorter overload passes no
      // second pitch, which ends the recursion after one level.
      otherPitch = GetMidiPitchForYPosition(point, again, notehead, second);
    }
  }
  return pitch;
}

// ---------------------------------------------------------------------------
// Voices

namespace {

// A null event counts as voice 15, which lies outside the range CreateVoiceTable accepts.
int VoiceOf(ECBase* e) { return e ? e->GetVoice() : 15; }

}  // namespace

// Builds the table in ascending order from voices 0 to 7. Staff type 3 gets voices 0 and 1
// whatever the events hold, and a measure with no usable voice gets voice 0.
void DCsvMeasure::CreateVoiceTable(CTypedPtrList<MCEventList, ECBase*>& events, int staffType) {
  // Filled in place: a table made again keeps its room.
  BYTE voices[8];
  int count = 0;
  auto fill = [&] {
    m_voices.SetSize(count);
    for (int i = 0; i < count; ++i) m_voices[i] = voices[i];
  };
  if (staffType == 3) {
    voices[count++] = 0;
    voices[count++] = 1;
    fill();
    return;
  }
  int present[8] = {0};
  int any = 0;
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    const int v = VoiceOf(events.GetNext(pos));
    if (v >= 0 && v <= 7) present[v] = any = 1;
  }
  if (!any) present[0] = 1;
  // Each hand of a grand staff needs at least one voice: events in voice 5 alone give the table 0,
  // 5.
  if (staffType == 1) {
    if (!(present[0] || present[1] || present[2] || present[3])) present[0] = 1;
    if (!(present[4] || present[5] || present[6] || present[7])) present[4] = 1;
  }
  for (int v = 0; v < 8; ++v)
    if (present[v]) voices[count++] = (BYTE)v;
  fill();
}

void DCsvMeasure::AddToVoiceTable(CTypedPtrList<MCEventList, ECBase*>& events, int staffType) {
  if (events.IsEmpty()) return;
  if (m_voices.GetSize() == 0) {
    CreateVoiceTable(events, staffType);
    return;
  }
  if (staffType == 3) {
    m_voices.RemoveAll();
    m_voices.Add(0);
    m_voices.Add(1);
    return;
  }
  // New voices are appended in the order met, not sorted: 0, 4 joined by 2 becomes 0, 4, 2.
  // GetYPositionForRest goes by this order, so the voices already present keep their rank.
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    const int v = VoiceOf(events.GetNext(pos));
    if (!IsVoiceInMeasure((unsigned)v)) m_voices.Add((BYTE)v);
  }
}

int DCsvMeasure::IsVoiceInMeasure(unsigned int voice) const {
  for (INT_PTR i = 0; i < m_voices.GetSize(); ++i)
    if (m_voices[i] == voice) return 1;
  return 0;
}

// An empty table counts as single. On a plain staff the whole table is counted and lower is
// ignored; on a grand staff 0, 4, 5 is single above but not below.
int DCsvMeasure::IsSingleVoice(int lower) {
  if (m_voices.GetSize() == 0) return 1;
  if (!IsGrandStaff()) return m_voices.GetSize() < 2;
  int n = 0;
  for (INT_PTR i = 0; i < m_voices.GetSize(); ++i) {
    const int v = m_voices[i];
    if (lower ? (v >= 4 && v <= 7) : v <= 3) ++n;
  }
  return n < 2;
}

// Bit v of the mask stands for voice v, so 0x13 gives voices 0, 1 and 4. It also settles
// IsGrandStaff, which no longer asks the staff type afterwards.
void DCsvMeasure::SetVoices(BYTE mask, int twoStaff) {
  m_voices.RemoveAll();
  for (int v = 0; v < 8; ++v)
    if (mask & (1 << v)) m_voices.Add((BYTE)v);
  m_twoStaff = twoStaff ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Archive

void DCsvMeasure::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteCount(m_voices.GetSize());
    for (INT_PTR i = 0; i < m_voices.GetSize(); ++i) ar << m_voices[i];
    // Reading takes these fields in the same order, so a change here must be made there too. Fixed
    // heights, the fixed offset and m_twoStaff are not written by this class.
    ar << m_ledgersBetween << m_ledgersAbove << m_ledgersBelow;
    return;
  }
  // A measure has at most the sixteen voices 0 to 15; any other table is
  // damage, read into a local table so that nothing half-read is kept.
  const DWORD_PTR count = ar.ReadCount();
  if (count > 16) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  ar.CheckCount(count, 1);
  BYTE voices[16];
  for (DWORD_PTR i = 0; i < count; ++i) {
    ar >> voices[i];
    if (voices[i] > 15) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  }
  m_voices.RemoveAll();
  for (DWORD_PTR i = 0; i < count; ++i) m_voices.Add(voices[i]);
  // The layout is chosen by the performance's active version, not by this class's schema number.
  // Up to version 2 the ledger counts are not read from the archive, and fixed values stand in.
  if (ECPerformance::GetActiveVersion() > 2) {
    ar >> m_ledgersBetween >> m_ledgersAbove >> m_ledgersBelow;
  } else {
    m_ledgersBetween = 5;
    m_ledgersAbove = 4;
    m_ledgersBelow = 4;
  }
}

// ---------------------------------------------------------------------------
// Mirrors

void DCsvMeasure::AddMirror(ECBase* source, int location, int prolog, CDC* dc) {
  ECPerformance* performance = KindCast<ECPerformance>(GetBaseEvent());
  if (!performance || !m_pOwner) return;
  MirrorLock lock(performance);
  if (!source || !ECMirror::IsMirrorable(source)) return;
  ECMirror* mirror = new ECMirror;
  // This reference keeps the mirror alive through a failed AddChild; the Unref at the end gives it
  // up, leaving only the references others have taken.
  mirror->Ref();
  // Timed before it joins the source's list, which keeps time order.
  if (MCTime* time = m_pOwner->GetTime()) mirror->SetTime(time);
  if (MCVoiceTrack* word = m_pOwner->GetVoiceTrack()) mirror->SetVoiceTrack(word);
  mirror->SetMirrorEvent(source, 1);
  const int added = m_pOwner->AddChild(mirror, 1);
  if (added) {
    if (auto* data = KindCast<DCsvMirror>(mirror->GetData(2, 1))) {
      data->SetProlog(prolog);
      data->SetLocation(location);
      data->UpdateFrame(FrameDC(dc), 0);
    }
  } else {
    // Unlinks the rejected mirror from its source before the last reference here is dropped.
    mirror->SetMirrorEvent(nullptr, 1);
  }
  mirror->Unref(1);
}

// Returns the rightmost edge of the visible signs in the prolog, or 0 if there are none. The
// measure and the ruler must not be null; the meter may be.
int DCsvMeasure::GetPrologSignsEnd(ECMeasure* measure, ECMeter* meter, MCRuler* ruler) {
  int end = 0;
  auto reach = [&](int entry, ECBase* sign, DCsvBase* data) {
    if (!sign || !data || data->IsHidden() || !ruler->IsPrologPresent(entry)) return;
    // The low 15 bits are the x of the entry: a sign at 30 with width 12 reaches 42, and the
    // furthest one wins.
    end = std::max(end, (ruler->GetPrologX(entry) & 0x7FFF) + data->GetWidth());
  };
  auto entryOf = [](int kind) { return kind == 14 ? 0 : kind == 29 ? 1 : kind == 33 ? 2 : -1; };
  CTypedPtrList<MCEventList, ECBase*>* children = measure->GetChildren();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    const int kind = child->GetEventId();
    if (kind == 14 || kind == 29) {
      // Only a sign at the measure's own start time belongs to the prolog; a change later in the
      // measure is passed over.
      if (child->GetTime() && measure->GetTime() && *child->GetTime() == *measure->GetTime())
        reach(entryOf(kind), child, KindCast<DCsvBase>(child->GetData(2, 0)));
    } else if (auto* mirror = KindCast<ECMirror>(child)) {
      auto* data = KindCast<DCsvMirror>(child->GetData(2, 0));
      ECBase* mirrored = mirror->GetMirrorEvent();
      // A mirror is filed under the kind of event it mirrors, but its own data supplies the width
      // and the hidden state.
      if (data && data->IsProlog() && mirrored) reach(entryOf(mirrored->GetEventId()), child, data);
    }
  }
  if (meter) reach(2, meter, KindCast<DCsvBase>(meter->GetData(2, 0)));
  return end;
}

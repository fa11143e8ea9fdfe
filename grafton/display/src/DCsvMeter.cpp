/*
 * Shows a time signature either as one music-font glyph, for the common and cut types, or as
 * digits. The SetMeter overloads mark the frame dirty; UpdateFrame then rebuilds m_display, an
 * entry for each fraction or separator, along with the size in m_frame. Draw calls UpdateFrame
 * before walking those entries, while GetFrame takes digit sizes as the last update left them.
 * Where the override bit is set, the stored pair wins over both the glyph and the owner's numbers.
 */
#include "grafton/DCsvMeter.h"

#include <algorithm>

#include "grafton/MCGeometry.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvMeter, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

// Bit numbers for SetBit and Bit. With kOverride set, UpdateFrame lays out the stored pair as
// digits even for a common or cut meter.
const int kOverride = 20, kDivisions = 21;
const char kSeparator = (char)246;

CString Digits(int number) {
  CString text;
  NumberToAsciiDigitString(number, text);
  return text;
}

int StaffSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

}  // namespace

DCsvMeter::DCsvMeter() {
  SetBit(kOverride, 0);
  SetBit(kDivisions, 0);
  SetPositionRecord(new MCPosition);
}

DCsvMeter::DCsvMeter(const DCsvMeter& other) : DCsvBase(other) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
  *this = other;
}

DCsvMeter::~DCsvMeter() { DestroyDisplayArray(); }

DCsvMeter& DCsvMeter::operator=(const DCsvMeter& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  m_numerator = other.m_numerator;
  m_denominator = other.m_denominator;
  SetBit(kOverride, other.Bit(kOverride));
  SetBit(kDivisions, other.Bit(kDivisions));
  return *this;
}

DCBase* DCsvMeter::Copy(CObject* other) {
  if (DCsvMeter* source = dynamic_cast<DCsvMeter*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

void DCsvMeter::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_numerator << m_denominator;
    return;
  }
  // Read by the version of the document being read, the newest form when
  // none is: the pair is always written, so it is always read.
  if (ECPerformance::GetActiveVersion() < 3) {
    // Below version 3 a DWORD sits ahead of the pair; it has to be consumed or the numerator would
    // be read from its bytes.
    DWORD unused;
    ar >> unused;
  }
  ar >> m_numerator >> m_denominator;
}

void DCsvMeter::SetOwner(ECBase* owner) {
  DCsvBase::SetOwner(owner);
  if (ECMeter* meter = dynamic_cast<ECMeter*>(owner)) {
    m_numerator = meter->GetNumerator();
    m_denominator = meter->GetDenominator();
  }
}

int DCsvMeter::MeterType() {
  ECMeter* meter = dynamic_cast<ECMeter*>(m_pOwner);
  return meter ? meter->GetMeterType() : 2;
}

UINT DCsvMeter::GetFontFromType() {
  switch (MeterType()) {
    case kCommon: return 'c';
    case kCut: return 'C';
    default: return 0;
  }
}

// Each value is cut to a byte, so 256 is stored as 0. Dropping the pin makes GetXOfLastNumerator
// work from the frame again. For a plain meter with an owner and no override, UpdateFrame reloads
// the pair from the owner, replacing what is set here.
void DCsvMeter::SetMeter(int numerator, int denominator) {
  m_numerator = (BYTE)numerator;
  m_denominator = (BYTE)denominator;
  m_pinned = 0;
  SetFrameDirty(1);
  SetDirty(1);
}

void DCsvMeter::SetMeter(tag_timesignaturetype type) {
  // The owning meter's type decides; without one, the type given.
  const int kind = m_pOwner ? MeterType() : type;
  if (kind == kCommon)
    SetMeter(4, 4);
  else
    SetMeter(2, 2);
}

void DCsvMeter::SetMeter(CByteArray&, CByteArray&) {
  // The groups are not kept here: UpdateFrame reads them from the owning meter, so a dirty frame
  // is enough to pick up a change.
  m_pinned = 0;
  SetFrameDirty(1);
  SetDirty(1);
}

// Finds the left edge of a last digit set flush right, taking the width of '5' for the digit: a
// frame 30 wide and a '5' 12 wide give 18. A frame narrower than the digit gives 0.
int DCsvMeter::GetXOfLastNumerator() {
  if (m_pinned) return m_pinnedX;
  const int type = MeterType();
  if (type == kCommon || type == kCut) return 0;
  const int five = MCMusicFont::GetMusicFont()->GetMusicMetrics('5', 3).GetWidth();
  return std::max(0, m_frame.GetWidth() - five);
}

// ---------------------------------------------------------------------------
// Frame

void DCsvMeter::CenterAndSizeNumeratorAndDenominator(MCMusicFont* font, CDC* dc, tag_displayMeter& e, int x) {
  // Centres the narrower number on the wider: extents 10 and 20 at x = 0 give numX 5 and denX 0.
  // The font must be selected before measuring, or the extents would belong to another font. The
  // height comes to 4 * s.
  const int s = StaffSpace();
  font->SelectFont(dc, GetFontSize());
  const int num = dc->GetTextExtent(e.numText).cx;
  const int den = dc->GetTextExtent(e.denText).cx;
  font->DeselectFont(dc);
  const int wide = std::max(num, den);
  e.numX = x + (wide - num) / 2;
  e.numY = -s;
  e.denX = x + (wide - den) / 2;
  e.denY = -3 * s;
  m_frame.SetWidth(wide);
  m_frame.SetHeight(e.numY - e.denY + 2 * s);
}

void DCsvMeter::UpdateFrame(CDC* dc, BYTE layout) {
  if (!FrameDirty()) return;
  DestroyDisplayArray();
  const int type = MeterType();
  const int override = Bit(kOverride);
  const int s = StaffSpace();
  if ((type == kCommon || type == kCut) && !override) {
    DCsvBase::UpdateFrame(FrameDC(dc), layout);
    m_frame.SetHeightOffset(m_frame.GetHeight() / 2 - 2 * s);
    SetFrameDirty(0);
    return;
  }
  // Digits cannot be measured without a dc. The dirty flag stays set, so a later call with one
  // rebuilds the entries just cleared.
  if (!dc) return;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  ECMeter* meter = dynamic_cast<ECMeter*>(m_pOwner);
  const int numGroups = meter ? (int)meter->GetCompoundNumerator().GetSize() : 0;
  const int denGroups = meter ? (int)meter->GetCompoundDenominator().GetSize() : 0;
  m_frame.SetWidthOffset(0);
  m_frame.SetHeightOffset(0);
  // A composite meter has one denominator or one per numerator group; any
  // other shape is shown as its plain numerator over denominator.
  const int composite = numGroups > 0 && (denGroups == 1 || denGroups == numGroups);
  if (!composite || override) {
    if (!override && meter) {
      m_numerator = meter->GetNumerator();
      m_denominator = meter->GetDenominator();
    }
    tag_displayMeter e;
    e.numerator = m_numerator;
    e.denominator = m_denominator;
    e.numText = Digits(m_numerator);
    e.denText = Digits(m_denominator);
    CenterAndSizeNumeratorAndDenominator(font, dc, e, 0);
    m_display.push_back(e);
  } else if (denGroups == 1) {
    // One denominator under joined numerators: groups 3 and 2 over 8 become 3, separator, 2 as a
    // single string centred above the 8.
    tag_displayMeter e;
    for (int k = 0; k < numGroups; ++k) {
      if (k) e.numText += CString(kSeparator);
      e.numText += Digits(meter->GetCompoundNumerator()[k]);
    }
    e.numerator = meter->GetNumerator();
    e.denominator = meter->GetCompoundDenominator()[0];
    e.denText = Digits(e.denominator);
    CenterAndSizeNumeratorAndDenominator(font, dc, e, 0);
    m_display.push_back(e);
  } else {
    // Each group is its own fraction, and sizing it overwrites m_frame, whose width then advances
    // x. Fractions 20 and 24 wide with a separator of 10 start at 0 and 30, and the final x of 54
    // becomes the full width.
    const int separator = font->GetMusicMetrics((BYTE)kSeparator, 3).GetWidth();
    int x = 0;
    for (int k = 0; k < numGroups; ++k) {
      if (k) {
        tag_displayMeter sep;
        sep.sepText = CString(kSeparator);
        sep.numX = x;
        sep.numY = -2 * s;
        m_display.push_back(sep);
        x += separator;
      }
      tag_displayMeter e;
      e.numerator = meter->GetCompoundNumerator()[k];
      e.denominator = meter->GetCompoundDenominator()[k];
      e.numText = Digits(e.numerator);
      e.denText = Digits(e.denominator);
      CenterAndSizeNumeratorAndDenominator(font, dc, e, x);
      m_display.push_back(e);
      x += m_frame.GetWidth();
    }
    m_frame.SetWidth(x);
  }
  SetFrameDirty(0);
}

void DCsvMeter::GetFrame(BYTE layout, CRect* out, int option, int point, int piece) {
  if (!out) return;
  const int type = MeterType();
  if ((type == kCommon || type == kCut) && !Bit(kOverride)) {
    DCsvBase::GetFrame(layout, out, option, point, piece);
    return;
  }
  if (m_frame.GetWidth() == 0 && m_frame.GetHeight() == 0) {
    out->SetRectEmpty();
    return;
  }
  const CPoint p = GetPosition(layout, 1, 0, 0);
  out->left = p.x;
  out->right = p.x + m_frame.GetWidth();
  out->top = p.y;
  // y grows upward, so the bottom is the smaller value: a top of 0 and a height of 40 give -40.
  out->bottom = p.y - m_frame.GetHeight();
}

// ---------------------------------------------------------------------------
// Drawing and position

int DCsvMeter::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int type = MeterType();
  if ((type == kCommon || type == kCut) && !Bit(kOverride)) {
    font->SetFontColor(GetColor(dc));
    font->SelectFont(dc, GetFontSize());
    CPoint p = origin + GetPosition(layout, 1, 0, 0) + CPoint(0, -2 * StaffSpace());
    // The round trip through device units snaps the glyph's origin to a whole pixel.
    dc->LPtoDP(&p, 1);
    dc->DPtoLP(&p, 1);
    const char glyph = type == kCommon ? 'c' : 'C';
    dc->TextOut(p.x, p.y, &glyph, 1);
    font->DeselectFont(dc);
    return 1;
  }
  // Comes before the font is selected below, since laying out digits selects and deselects the
  // font itself.
  UpdateFrame(FrameDC(dc), layout);
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, GetFontSize());
  const CPoint p = origin + GetPosition(layout, 1, 0, 0);
  for (const tag_displayMeter& e : m_display) {
    if (!e.sepText.IsEmpty()) {
      dc->TextOut(p.x + e.numX, p.y + e.numY, e.sepText);
      continue;
    }
    dc->TextOut(p.x + e.numX, p.y + e.numY, e.numText);
    dc->TextOut(p.x + e.denX, p.y + e.denY, e.denText);
  }
  font->DeselectFont(dc);
  return 1;
}

int DCsvMeter::DrawInRect(CDC* dc, CRect*) {
  if (!dc) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetExtentDirty(1, 4);
  // Makes Draw lay the digits out again instead of reusing entries measured earlier.
  SetFrameDirty(1);
  SetAssembleDirty(1);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  return 1;
}

int DCsvMeter::Position(ECBase* root, ECStaff*, ECMeasure*, ECBase*, BYTE) {
  if (!root) return 0;
  MCRulerRuler* ruler = GetRulerMgr(root, m_pOwner ? m_pOwner->GetTime() : nullptr);
  if (!ruler) return 0;
  // The mask keeps the low 15 bits of the prolog x, so 0x8064 becomes 0x64, or 100.
  SetPosition(ruler->GetPrologX(2) & 0x7FFF, 0, 0, 0);
  return 1;
}

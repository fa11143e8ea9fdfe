/*
 * Places a rest in its measure, measures it and draws it as a music font glyph. Position takes x
 * from the measure's ruler and y from the voice, then decides whether the rest needs a ledger
 * line. It stores its results as the position, the suppressed state and m_ledgerCount, which Draw
 * reads, so Draw shows whatever the last Position call left. A suppressed rest is neither drawn
 * nor hit.
 */
#include <algorithm>

#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMirror.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/KindCast.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/ECBase.h"
#include "platform/mapping.h"

IMPLEMENT_SERIAL(DCsvRest, DCsvNotate, VERSIONABLE_SCHEMA | 2)

DCsvRest::DCsvRest() {
  m_value = 1;
  for (int bit = 24; bit <= 27; ++bit) SetBit(bit, 0);
  m_ledgerCount = 0;
}

DCsvRest::DCsvRest(const DCsvRest& other) : DCsvNotate(other) {
  // Bit 24 and the ledger count start cleared in a copy, while bits 25 to 27 come from the source.
  // Position works the ledger count out again for the copy's own place.
  SetBit(24, 0);
  SetBit(25, other.Bit(25));
  SetBit(26, other.Bit(26));
  SetBit(27, other.Bit(27));
  m_ledgerCount = 0;
}

DCsvRest::~DCsvRest() = default;

DCsvRest& DCsvRest::operator=(const DCsvRest& other) {
  if (this == &other) return *this;
  DCsvNotate::operator=(other);
  SetBit(25, other.Bit(25));
  SetBit(26, other.Bit(26));
  SetBit(24, 0);
  m_ledgerCount = 0;
  return *this;
}

DCBase* DCsvRest::Copy(CObject* other) {
  if (DCsvRest* source = dynamic_cast<DCsvRest*>(other))
    *this = *source;
  else
    DCsvNotate::Copy(other);
  return this;
}

UINT DCsvRest::RestGlyph(int valueCode) {
  static const UINT kGlyphs[9] = {227, 183, 238, 206, 228, 197, 168, 244, 229};
  // Value codes 0 to 8 pick an entry. Any other code gives 0, which Draw takes as no glyph to
  // draw.
  return valueCode >= 0 && valueCode <= 8 ? kGlyphs[valueCode] : 0;
}

UINT DCsvRest::GetFontFromType() { return RestGlyph(GetValueCode()); }

void DCsvRest::AttachStem() {
  CRect f;
  GetFrame(0, &f, 0, 0, 0);
  // The stem x counts from the frame's left edge. With the stem side set it lies one barline width
  // inside the right edge, otherwise it is 0.
  m_stemX = (short)(GetStemSide() ? f.right - f.left - MCMusicFont::GetMusicFont()->GetBarlineWidth(3) : 0);
  m_stemY = 0;
}

int DCsvRest::Position(ECBase* root, ECStaff*, ECMeasure* measure, ECBase*, BYTE layout) {
  if (!root || !m_pOwner) return 0;
  if (!measure) measure = KindCast<ECMeasure>(m_pOwner->GetAncestor(32, -1));
  if (!measure) return 0;
  auto* measureData = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  if (!measureData) return 0;
  // A repeat sign of the measure stands for its rests.
  SetSuppressed(measure->GetDescendant(50, 1) != nullptr);

  MCRulerRuler* ruler = GetMeasureRuler(root, measure);
  ECMeter* meter = GetMeterAtTime(root, *measure->GetTime());
  ECMeter* temporary = nullptr;
  if (!meter) {
    // Without a meter at this time a 4/4 stands in, only to get a tick count. It is released right
    // after that, so meter must not be used further down; the centring code asks GetMeterAtTime
    // again for this reason.
    temporary = meter = new ECMeter(4, 4, 255);
    temporary->Ref();
  }
  const UINT measureTicks = meter->GetTicksPerMeasure(256);
  if (temporary) temporary->Unref(1);
  if (ruler) {
    // A rest of value 1024 counts as whole only if it starts at tick 0 and fills the measure. With
    // a duration of 1024 it is centred where measureTicks is 768 or 1024, but not where it is
    // 1536.
    const bool whole =
        (GetValue() == 1024 && GetTickStart(1) == 0 && GetTickDuration(1) >= measureTicks) || IsWholeRest();
    int x;
    if (whole) {
      const int b = ruler->GetBarlineX(), w = GetWidth();
      if (ruler->IsClefInProlog() || ruler->IsKeyInProlog() || ruler->IsMeterInProlog()) {
        // Centred between the drawn end of the prolog's signs and the barline.
        int x0 = DCsvMeasure::GetPrologSignsEnd(measure, GetMeterAtTime(root, *measure->GetTime()), ruler);
        if (x0 <= 0) x0 = ruler->GetXPositionForTick2(0, GetBase(1), GetBase(0));
        // With x0 at 40, the barline at 200 and a width of 20, x is 40 + 80 - 10 = 110.
        x = x0 + (b - x0) / 2 - w / 2;
      } else {
        // Without signs in the prolog the whole measure is the span: a barline at 200 and a width
        // of 20 give 90.
        x = b / 2 - w / 2;
      }
    } else {
      x = ruler->GetXPositionForTick2(GetTickStart(1), GetBase(1), GetBase(0));
    }
    SetX(x, 0, 0);
  }
  // An owner without a voice track is placed as voice 15.
  const int voice = m_pOwner->GetVoiceTrack() ? m_pOwner->GetVoice() : 15;
  SetY(measureData->GetYPositionForRest(voice, GetConsolidated()), 0, 0);

  m_ledgerCount = 0;
  const unsigned ticks = GetValue();
  // Only these three values can get a ledger line; for the others the count stays at the 0 set
  // above.
  if (ticks == 512 || ticks == 1024 || ticks == 2048) {
    const int track = m_pOwner->GetVoiceTrack() ? m_pOwner->GetTrack() : 2047;
    ECStaff* staff = GetStaff(root, track);
    const int staffType = staff ? staff->GetStaffType() : 0;
    auto* staffData = staff ? KindCast<DCsvStaff>(staff->GetData(2, 0)) : nullptr;
    const int lines = staffData ? staffData->GetNumberOfStaffLines() : 5;
    const int s3 = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
    const int height = measureData->GetHeight();
    // The lower voice's whole rest hangs inside the staff, from the line
    // above the bottom one, not from a ledger line below it (a staff of one
    // or two lines has no such line).
    if (ticks == 1024 && staffType != 1 && lines > 2 && !GetConsolidated() && GetY(0, 0, 0, 0) + s3 < -height)
      SetY(-height, 0, 0);
    // y grows upward and the measure spans 0 down to -height. A 1024 rest is tested one notehead
    // height above its own y, where Draw puts its ledger line. With s3 at 10, a 1024 rest at -5
    // gives 5 and gets a ledger line, while a 512 rest at -5 gets none.
    const int v = GetY(layout, 1, 0, 0) + (ticks == 1024 ? s3 : 0);
    if (v > 0) {
      m_ledgerCount = 1;
      SetBit(23, 1);
    } else if (v < -height) {
      m_ledgerCount = 1;
      SetBit(23, 0);
    } else if (staffType == 1 && v < -s3 * (lines - 1) && v > measureData->GetLeftHandOffset()) {
      // On staff type 1 the gap under the upper lines also needs a ledger line. With five lines
      // and s3 at 10 that is any v under -40 that is still above the left-hand offset.
      m_ledgerCount = 1;
      SetBit(23, 0);
    }
  }
  return 1;
}

int DCsvRest::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow() || GetCollapsed() || IsSuppressedNow()) return 128;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, GetFontSize());
  UpdateFrame(FrameDC(dc), layout);
  Assemble();
  auto snapped = [dc](CPoint p) {
    ::PfSnapToDevice(dc->m_hAttribDC, &p, 1);
    return p;
  };
  const CPoint P = snapped(GetPosition(layout, 1, 0, 0) + origin);
  if (m_ledgerCount > 0) {
    const char ledger = 95;
    const unsigned ticks = GetValue();
    if (ticks == 512) {
      dc->TextOut(P.x, P.y, &ledger, 1);
    } else if (ticks == 1024 || ticks == 2048) {
      // The raised point is snapped again, because a snapped point plus an offset need not fall on
      // a device pixel.
      const CPoint up = snapped(P + CPoint(0, font->GetNoteheadHeight(3)));
      dc->TextOut(up.x, up.y, &ledger, 1);
    }
  }
  const char glyph = (char)(GetFontFromType() & 0xFF);
  if (glyph) dc->TextOut(P.x, P.y, &glyph, 1);
  font->DeselectFont(dc);
  return 1;
}

int DCsvRest::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) {
  // The test comes before the base class so that a rest hidden by a repeat sign cannot be picked.
  // The result is the same 128 that Draw returns for it.
  if (IsSuppressedNow()) return 128;
  return DCsvNotate::HitTest(dc, layout, point, origin, option);
}

int DCsvRest::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) {
  if (IsSuppressedNow()) return 128;
  return DCsvNotate::HitTest(dc, layout, target, origin, option);
}

short DCsvRest::GetTotalWidthLeft(BYTE) { return m_widthsSet ? m_widthLeft : 0; }

short DCsvRest::GetTotalWidthRight(BYTE) {
  if (m_widthsSet) return m_widthRight;
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    // Only the first child of kind 20 that has display data widens the rest. A rest 12 wide, a dot
    // 4 wide and a notehead height of 10 give 12 + 4 + 5 = 21.
    auto* dot = child->GetEventId() == 20 ? KindCast<DCsvBase>(child->GetData(2, 0)) : nullptr;
    if (dot) return (short)(GetWidth() + dot->GetWidth() + MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2);
  }
  return (short)GetWidth();
}

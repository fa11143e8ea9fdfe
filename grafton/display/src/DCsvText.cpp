/*
 * Places, measures and draws the texts of a score: staff texts and track names, title page texts,
 * rehearsal marks and lyric blocks. The text type read from the owner selects the route. Position
 * sends a text either to its staff's measure or to the conductor staff, where types with a title
 * slot take their place from the page and the others from the first visible staff. Draw refreshes
 * the frame, sets up the shared text font, draws and restores the font. Frame offsets and drawing
 * alignment both follow the alignment bits, so they have to change together.
 */
#include "grafton/DCsvText.h"

#include <algorithm>

#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DrawLine.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSystem.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvText, DCsvBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsvLyricBlock, DCsvText, VERSIONABLE_SCHEMA | 2)

namespace {

int TextSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

// Null for a null element as well as for data of another class.
DCsvBase* TextDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

// The score's selected layout, the page and system at a time.
struct TextPlace {
  // These pointers are borrowed from the score's layout and are not released here.
  DCsvConductorStaff* staffData = nullptr;
  MCLayout* layout = nullptr;
  MCPage* page = nullptr;
  // Stays -1 unless the page lookup fills it in.
  int pageIndex = -1;
  MCSystem* system = nullptr;
};

int TextFindPlace(ECConductor* conductor, MCTime& time, TextPlace& place) {
  ECConductorStaff* cs = conductor ? conductor->GetConductorStaff() : nullptr;
  place.staffData = cs ? dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 0)) : nullptr;
  place.layout = place.staffData ? place.staffData->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  place.page = place.layout ? place.layout->GetPage(time, &place.pageIndex) : nullptr;
  place.system = place.page ? place.page->GetSystem(time, nullptr) : nullptr;
  // On failure the members found before the missing step remain set, so callers go by the result
  // and not by single members.
  return place.system != nullptr;
}

// The ruler's x of a time in its measure column.
int TextRulerXForTime(DCsvConductorMeasure* column, ECMeasure* columnMeasure, MCTime& time) {
  // Limited to 0 to 0x7FFF before the narrowing cast, so a time before the column's start lands on
  // its start.
  const long long ticks = time.GetTicks(256) - columnMeasure->GetTime()->GetTicks(256);
  return column->GetRuler()->GetXPositionForTick2((int)std::clamp<long long>(ticks, 0, 0x7FFF), 0x4000, 0x4000);
}

}  // namespace

DCsvText::DCsvText() {
  SetBit(20, 0);
  // Both location bits clear means location 0, above the staff.
  SetBit(26, 0);
  SetBit(27, 0);
  SetPositionRecord(new MCPosition);
}

DCsvText::DCsvText(const DCsvText& other) : DCsvText() { *this = other; }

DCsvText::~DCsvText() = default;

DCsvText& DCsvText::operator=(const DCsvText& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  // Covers the alignment bits 21 to 23, the user's mark in bit 25 and the location bits 26 and 27.
  for (int bit = 20; bit <= 27; ++bit) SetBit(bit, other.Bit(bit));
  return *this;
}

void DCsvText::Serialize(CArchive& ar) { DCsvBase::Serialize(ar); }

DCBase* DCsvText::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvText*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

void DCsvText::PostSerialize(CArchive& ar) {
  DCsvBase::PostSerialize(ar);
  // For archives before version 3 the alignment is derived from the type, unless bit 25 marks it
  // as the user's choice.
  if (!ar.IsStoring() && ECPerformance::GetActiveVersion() < 3) SetDefaultTextAlign(GetType());
}

ECText* DCsvText::Text() const { return dynamic_cast<ECText*>(m_pOwner); }

BYTE DCsvText::GetType() const {
  ECText* text = Text();
  // Type 0 is also a type of its own, so a missing owner cannot be told apart by the type alone.
  return text ? text->GetTextType() : 0;
}

ECBase* DCsvText::FindStaffParent() { return m_pOwner ? m_pOwner->GetAncestor(55, -1) : nullptr; }

ECBase* DCsvText::FindCondStaffParent() { return m_pOwner ? m_pOwner->GetAncestor(17, -1) : nullptr; }

// ---------------------------------------------------------------------------
// Alignment, box, view mode

BYTE DCsvText::GetTextAlignment() const { return Bit(21) ? kLeft : Bit(23) ? kRight : kCentre; }

void DCsvText::SetTextAlignment(BYTE alignment, int user) {
  // Once a user has chosen an alignment, bit 25 holds it against later automatic calls. Another
  // call with user set to 1 still replaces it.
  if (user != 1 && Bit(25)) return;
  SetBit(21, alignment == kLeft);
  SetBit(23, alignment == kRight);
  SetBit(22, alignment == kCentre);
  SetBit(25, user == 1);
}

void DCsvText::SetLocation(BYTE location) {
  // One bit for each nonzero location; other values clear both and so mean location 0.
  SetBit(26, location == 2);
  SetBit(27, location == 1);
}

BYTE DCsvText::JustificationToAlignment(int justification) {
  switch (justification) {
    case 1: return kCentre;
    case 2: return kRight;
    default: return kLeft;
  }
}

int DCsvText::TitleSlot(int type) {
  // clang-format off
  static const signed char kSlots[21] = {
      -1, 8, -1, -1, -1, -1, -1, 0, 1, 2, 6, 7, 5, 14, -1, -1, 9, 10, 11, 12, 13};
  // clang-format on
  return type >= 0 && type < 21 ? kSlots[type] : -1;
}

void DCsvText::SetDefaultTextAlign(BYTE type) {
  // These types are title texts, whose alignment PositionCondStaffText takes from the layout.
  if (type == 1 || (type >= 7 && type <= 13)) return;
  if (type == 3)
    SetTextAlignment(kRight, 0);
  else if (type == 14 || type == 15)
    SetTextAlignment(kCentre, 0);
  else
    SetTextAlignment(kLeft, 0);
}

void DCsvText::SetOwner(ECBase* owner) {
  DCsvBase::SetOwner(owner);
  if (!owner) return;
  const BYTE type = GetType();
  // Types 14 and 15, the rehearsal marks, are boxed as soon as they get an owner.
  if (type == 14 || type == 15) SetBoxText(1);
  SetDefaultTextAlign(type);
}

int DCsvText::HideTrackViewText() const {
  if (GetViewMode() != 1) return 0;
  const BYTE type = GetType();
  // View mode 1 leaves out the track name and the types that have a title slot.
  return type == 1 || type == 3 || (type >= 7 && type <= 13) || (type >= 16 && type <= 20);
}

// ---------------------------------------------------------------------------
// Frame

void DCsvText::PrepareTextFont(LOGFONT* saved, COLORREF color, int setColor) {
  MCTextFont* font = MCTextFont::GetTextFont();
  // Saved before anything is changed. The caller must restore the font from it, because the same
  // font object serves other texts.
  font->SaveLogFont(saved);
  // A nonzero m_rectHeight means drawing in a palette rectangle, and it replaces the text's own
  // point size. The style still applies.
  if (m_rectHeight) font->SetFontHeight(m_rectHeight);
  if (ECText* text = Text()) {
    if (!m_rectHeight) font->SetFontPointSize(-text->GetPointSize(), 1440);
    font->SetFontStyle(text->IsBold(), text->IsItalic(), text->IsUnderline());
  }
  if (setColor) font->SetFontColor(color);
}

void DCsvText::UpdateFrame(CDC* dc, BYTE) {
  if (!FrameDirty()) return;
  if (dc) {
    CStringArray lines;
    if (ECText* text = Text()) text->GetTextLines(lines);
    LOGFONT saved;
    PrepareTextFont(&saved, 0, 0);
    MCTextFont* font = MCTextFont::GetTextFont();
    font->SelectFont(dc);
    int width = 0, height = 0;
    for (int i = 0; i < lines.GetSize(); ++i) {
      const CSize extent = dc->GetTextExtent(lines[i]);
      // The frame is as wide as the widest line and as high as all lines together.
      width = std::max(width, (int)extent.cx);
      height += extent.cy;
    }
    font->DeselectFont(dc);
    font->RestoreLogFont(saved);
    m_frame.SetWidth(width);
    m_frame.SetHeight(height);
    // For a bottom-anchored text the top lies a full height above the position. This has to agree
    // with the vertical alignment chosen in Draw.
    m_frame.SetHeightOffset(IsBottomAnchored(GetType()) ? height : 0);
  }
  const BYTE alignment = GetTextAlignment();
  const int width = m_frame.GetWidth();
  // This runs without a device context too, using the width already stored. A width of 80 gives an
  // offset of 0, -80 or -40 for left, right and centred text.
  m_frame.SetWidthOffset(alignment == kLeft ? 0 : alignment == kRight ? -width : -width / 2);
  SetFrameDirty(0);
}

// ---------------------------------------------------------------------------
// Positioning

int DCsvText::Position(ECBase* root, ECStaff*, ECMeasure*, ECBase*, BYTE) {
  if (!root || root->GetEventId() != 15) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  const BYTE type = GetType();
  if (type == 0 || type == 3 || type == 4) {
    // A text without an owner also reports type 0, and this check turns it away.
    if (type == 0 && !FindStaffParent()) return 0;
    return PositionStaffText(conductor);
  }
  if (type <= 20) return PositionCondStaffText(conductor);
  // Types above 20 are accepted but get no position here.
  return 1;
}

int DCsvText::PositionStaffText(ECConductor* conductor) {
  auto* staff = dynamic_cast<ECStaff*>(FindStaffParent());
  if (!staff || !m_pOwner) return 0;
  MCTime time = m_pOwner->GetTime() ? *m_pOwner->GetTime() : MCTime::TimeZero();
  const int track = conductor->GetTrackNumber(1, staff);
  // Track 0 is the conductor's measure column, so a staff starts at 1.
  if (track < 1) return 0;
  ECMeasure* measure = conductor->GetMeasure(track, time, 0, 1);
  auto* measureData = measure ? dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0)) : nullptr;
  // A measure that has no place yet would give a wrong y, so the text is not positioned in this
  // pass.
  if (!measureData || measureData->PositionDirty()) return 0;
  TextPlace place;
  if (!TextFindPlace(conductor, time, place)) return 0;
  const int h = TextSpace();
  const BYTE type = GetType();
  const int my = measureData->GetY(0, 0, 0, 0), mx = measureData->GetX(0, 0, 0, 0);
  const int marginLeft = place.layout->GetMarginOffsets(place.pageIndex).left + (int)MCLayoutMgr::GetPageOffset().cx;
  int x, y;
  if (type == 0) {
    ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
    auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
    if (!columnData || !column->GetTime()) return 0;
    // With the measure's top at 500, its height 40, a space of 10 and deltas of 3, location 0
    // gives 530 and below the staff gives 430. Location 1 means the staff's middle, here 480, but
    // only for staff type 1; other staves treat it as below.
    const BYTE location = GetLocation();
    if (location == 0)
      y = my + place.system->GetAboveStaffDelta(track - 1) * h;
    else if (location == 1 && staff->GetStaffType() == 1)
      y = my - measureData->GetHeight() / 2;
    else
      y = my - place.system->GetBelowStaffDelta(track - 1) * h - measureData->GetHeight();
    x = mx + TextRulerXForTime(columnData, column, time);
  } else if (type == 3) {
    // Moves down by half the difference of the heights: 40 for the measure and 20 for the frame
    // give 10.
    y = my - (measureData->GetHeight() - m_frame.GetHeight()) / 2;
    const BYTE alignment = GetTextAlignment();
    // With the margin at 100, the measure at 300 and a space of 10, x is 100 for left, 280 for
    // right and 200 for centred names.
    x = alignment == kLeft ? marginLeft : alignment == kRight ? mx - 2 * h : (marginLeft + mx) / 2;
  } else {
    ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
    if (!column || !TextDataOf(column)) return 0;
    y = my + place.system->GetAboveStaffDelta(track - 1) * h;
    x = marginLeft;
  }
  SetPosition(x, y, 0, 0);
  return 1;
}

int DCsvText::PositionCondStaffText(ECConductor* conductor) {
  if (!FindCondStaffParent() || !m_pOwner) return 0;
  MCTime time = m_pOwner->GetTime() ? *m_pOwner->GetTime() : MCTime::TimeZero();
  TextPlace place;
  if (!TextFindPlace(conductor, time, place)) return 0;
  const BYTE type = GetType();
  const int slot = TitleSlot(type);
  if (slot >= 0) {
    const CPoint at = place.page->GetTitlePageTextPosition((BYTE)slot);
    const CSize offset = MCLayoutMgr::GetPageOffset();
    // The layout's justification replaces the default alignment of the type. If the user has set
    // one, SetTextAlignment leaves it as it is.
    const BYTE wanted = JustificationToAlignment(place.layout->GetTextJustification(type));
    if (wanted != GetTextAlignment()) {
      SetTextAlignment(wanted, 0);
      // The horizontal offset depends on the alignment, so it is worked out again at once. No
      // device context is needed for that.
      SetFrameDirty(1);
      UpdateFrame(nullptr, 0);
    }
    SetPosition(at.x + (int)offset.cx, at.y + (int)offset.cy, 0, 0);
    return 1;
  }
  ECMeasure* column = conductor->GetMeasure(0, time, 0, 1);
  auto* columnData = column ? dynamic_cast<DCsvConductorMeasure*>(column->GetData(2, 0)) : nullptr;
  if (!columnData || !column->GetTime()) return 0;
  const int first = place.system->GetFirstVisibleTrack();
  if (first < 0) return 0;
  // The system counts its tracks from 0, the conductor's staves start at 1.
  ECMeasure* measure = conductor->GetMeasure(first + 1, time, 0, 1);
  DCsvBase* measureData = TextDataOf(measure);
  if (!measureData) return 0;
  const int y = measureData->GetY(0, 0, 0, 0) + place.system->GetAboveStaffDelta(first) * TextSpace();
  int x = measureData->GetX(0, 0, 0, 0);
  // A rehearsal mark stands at the measure's start.
  if (type != 14 && type != 15) x += TextRulerXForTime(columnData, column, time);
  SetPosition(x, y, 0, 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Drawing

int DCsvText::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsHiddenNow() || HideTrackViewText()) return 128;
  if (!dc) return 64;
  CStringArray lines;
  if (ECText* text = Text()) text->GetTextLines(lines);
  // Comes before PrepareTextFont, since it sets up, selects and restores the same shared font
  // itself and would undo the drawing setup.
  UpdateFrame(FrameDC(dc), layout);
  LOGFONT saved;
  PrepareTextFont(&saved, GetColor(dc), 1);
  MCTextFont* font = MCTextFont::GetTextFont();
  font->SelectFont(dc);
  CPoint point = GetPosition(layout, 1, 0, 0) + origin;
  const BYTE alignment = GetTextAlignment();
  UINT align = alignment == kLeft ? TA_LEFT : alignment == kRight ? TA_RIGHT : TA_CENTER;
  align |= IsBottomAnchored(GetType()) ? TA_BOTTOM : TA_TOP;
  const UINT previous = dc->SetTextAlign(align);
  // The round trip through device units moves the point onto a whole pixel.
  dc->LPtoDP(&point);
  dc->DPtoLP(&point);
  // Track names alone are limited so that they do not run into the music.
  ECBase* staff = GetType() == 3 ? FindStaffParent() : nullptr;
  if (staff)
    DrawTrackName(dc, staff, lines, point, origin, clip);
  else
    DrawTextA(dc, lines, point);
  dc->SetTextAlign(previous);
  font->DeselectFont(dc);
  font->RestoreLogFont(saved);
  return 1;
}

void DCsvText::DrawTextA(CDC* dc, CStringArray& lines, CPoint point) {
  // Drawn first, so the text goes on top of the box.
  if (GetBoxText()) DrawBoxText(dc, point);
  for (int i = 0; i < lines.GetSize(); ++i) {
    dc->TextOut(point.x, point.y, lines[i]);
    // Logical y grows upwards, so the next line is reached by subtracting.
    point.y -= dc->GetTextExtent(lines[i]).cy;
  }
}

void DCsvText::DrawBoxText(CDC* dc, CPoint point) {
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  // The box is one line high and rises from the point, however many lines the text has.
  const int h = tm.tmHeight + tm.tmExternalLeading;
  int w = m_frame.GetWidth();
  int left = point.x + m_frame.GetWidthOffset();
  // With a line height of 20 and a width of 8, left moves by 6 and the width becomes 20.
  if (w < h) {
    // A narrow text sits in the middle of a square.
    left -= (h - w) / 2;
    w = h;
  }
  // The fifth point repeats the first to close the outline.
  const POINT box[5] = {
      {left, point.y}, {left + w, point.y}, {left + w, point.y + h}, {left, point.y + h}, {left, point.y}};
  DrawLine line;
  line.Draw(dc, box, 5, MCMusicFont::GetMusicFont()->GetBarlineWidth(3), 0, GetColor(dc));
}

void DCsvText::DrawTrackName(CDC* dc, ECBase* staff, CStringArray& lines, CPoint point, CPoint origin, CRect* clip) {
  ECConductor* conductor = dynamic_cast<ECConductor*>(staff->GetAncestor(15, -1));
  // The largest value stands for a music start that could not be found.
  int musicStart = 0x7FFFFFFF;
  if (conductor) {
    const int track = conductor->GetTrackNumber(1, static_cast<ECTrack*>(staff));
    ECMeasure* first = track >= 1 ? conductor->GetMeasure(track, MCTime::TimeZero(), 0, 1) : nullptr;
    if (DCsvBase* data = TextDataOf(first)) musicStart = data->GetX(0, 1, 0, 0) + origin.x;
  }
  const int right = point.x + m_frame.GetWidthOffset() + m_frame.GetWidth();
  // No clipping is needed when the name ends before the music, and none is possible without a clip
  // rectangle or a known start.
  if (!clip || musicStart >= right || musicStart == 0x7FFFFFFF) {
    DrawTextA(dc, lines, point);
    return;
  }
  // Only what lies left of the music's start.
  const int saved = dc->SaveDC();
  dc->IntersectClipRect(clip->left + origin.x, clip->top, musicStart, clip->bottom);
  DrawTextA(dc, lines, point);
  dc->RestoreDC(saved);
}

// ---------------------------------------------------------------------------
// Hit tests and palette

int DCsvText::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) {
  // Must hide the same texts as Draw, or an invisible text could be clicked.
  if (HideTrackViewText()) return 128;
  return DCsvBase::HitTest(dc, layout, point, origin, option);
}

int DCsvText::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) {
  if (HideTrackViewText()) return 128;
  return DCsvBase::HitTest(dc, layout, target, origin, option);
}

int DCsvText::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  // The floor of 1 keeps this nonzero, since PrepareTextFont takes zero to mean the point size.
  m_rectHeight = -std::max(1, AdjustForTextFont(rect->top - rect->bottom));
  SetFrameDirty(1);
  UpdateFrame(FrameDC(dc), 0);
  CenterPosition(dc, rect);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  // Zero brings back the point size, and the dirty mark makes the next use measure the text at
  // that size.
  m_rectHeight = 0;
  SetFrameDirty(1);
  return 1;
}

// ---------------------------------------------------------------------------
// Lyric block

DCsvLyricBlock::~DCsvLyricBlock() = default;

void DCsvLyricBlock::Serialize(CArchive& ar) { DCsvText::Serialize(ar); }

DCBase* DCsvLyricBlock::Copy(CObject* other) { return DCsvText::Copy(other); }

void DCsvLyricBlock::UpdateFrame(CDC* dc, BYTE) {
  // Unlike the base class, a lyric block stays dirty until a device context is there to measure
  // with.
  if (!FrameDirty() || !dc) return;
  CStringArray lines;
  if (ECText* text = Text()) text->GetTextLines(lines);
  MCLyricFont* font = MCLyricFont::GetLyricFont();
  font->SelectFont(dc);
  int width = 0;
  for (int i = 0; i < lines.GetSize(); ++i) width = std::max(width, (int)dc->GetTextExtent(lines[i]).cx);
  font->DeselectFont(dc);
  m_frame.SetWidth(width);
  m_frame.SetHeight((int)lines.GetSize() * font->GetVerseHeight());
  // Centred on the position for every alignment; Draw makes up for it when it aligns left or
  // right.
  m_frame.SetWidthOffset(-width / 2);
  SetFrameDirty(0);
}

int DCsvLyricBlock::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 64;
  CStringArray lines;
  ECText* text = Text();
  if (text) text->GetTextLines(lines);
  UpdateFrame(FrameDC(dc), layout);
  MCLyricFont* font = MCLyricFont::GetLyricFont();
  LOGFONT saved;
  font->SaveLogFont(&saved);
  if (text) font->SetFontStyle(text->IsBold(), text->IsItalic(), text->IsUnderline());
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc);
  CPoint point = GetPosition(layout, 1, 0, 0) + origin;
  // The alignment applies to the lines inside the block, while the block stays centred on its
  // position. At x 100 with a width of 80, right-aligned lines end at 140 and left-aligned ones
  // start at 60.
  const BYTE alignment = GetTextAlignment();
  UINT align = TA_TOP | TA_CENTER;
  if (alignment == kRight) {
    align = TA_TOP | TA_RIGHT;
    point.x -= m_frame.GetWidthOffset();
  } else if (alignment == kLeft) {
    align = TA_TOP | TA_LEFT;
    point.x += m_frame.GetWidthOffset();
  }
  const UINT previous = dc->SetTextAlign(align);
  // The same spacing gives the frame its height, so both must use the verse height.
  const int verse = font->GetVerseHeight();
  for (int i = 0; i < lines.GetSize(); ++i) dc->TextOut(point.x, point.y - i * verse, lines[i]);
  dc->SetTextAlign(previous);
  font->DeselectFont(dc);
  font->RestoreLogFont(saved);
  return 1;
}

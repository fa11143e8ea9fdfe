/*
 * Displays a chord symbol as a chart-font grid, a written name, or both, as bits 2 and 1 of the
 * owner's chord style ask. The owning ECChordSymbol holds codes, which are turned here into
 * letters, accidentals and glyph numbers. Position sets the anchor, UpdateFrame measures, and Draw
 * paints the grid and then the name above it. Measuring and painting the name share ComposeName,
 * whose draw flag decides whether anything is put out, so both get the same widths. Font sizes and
 * styles changed on the shared fonts are put back afterwards. Logical y grows upward.
 */
#include "grafton/DCsvChordSymbol.h"

#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSystem.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"

IMPLEMENT_SERIAL(DCsvChordSymbol, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

// Bits 4-14 of the voice/track word; 2047 unassigned.
int ChordTrackOf(ECBase* element) {
  MCVoiceTrack* word = element ? element->GetVoiceTrack() : nullptr;
  // A converted word is not decoded here. Otherwise the low four bits drop out: 0x35 gives track
  // 3.
  if (!word || word->IsConverted()) return 2047;
  return (word->GetValue() >> 4) & 0x7FF;
}

int ChordNoteheadWidth() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }

}  // namespace

DCsvChordSymbol::DCsvChordSymbol() {
  SetSlashStyle(1);
  SetPositionRecord(new MCPosition);
}

// The default constructor runs first, so a position record exists before the assignment.
DCsvChordSymbol::DCsvChordSymbol(const DCsvChordSymbol& other) : DCsvChordSymbol() { *this = other; }

DCsvChordSymbol::~DCsvChordSymbol() = default;

DCsvChordSymbol& DCsvChordSymbol::operator=(const DCsvChordSymbol& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  SetSlashStyle(other.GetSlashStyle());
  return *this;
}

void DCsvChordSymbol::Serialize(CArchive& ar) { DCsvBase::Serialize(ar); }

DCBase* DCsvChordSymbol::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvChordSymbol*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

ECChordSymbol* DCsvChordSymbol::Chord() { return dynamic_cast<ECChordSymbol*>(m_pOwner); }

// ---------------------------------------------------------------------------
// Codes

int DCsvChordSymbol::PitchClass(int code) {
  // Codes run natural, sharp, flat for each letter, so different spellings meet in one class: 5 (D
  // sharp) and 6 (E flat) both give 3. Code 20 (B sharp) wraps to 0 and 21 (C flat) to 11.
  static const int kClass[22] = {0, 0, 1, 1, 2, 3, 3, 4, 5, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 0, 11};
  return code >= 0 && code <= 21 ? kClass[code] : 0;
}

// Gives the glyph's place, 0 to 17, within the run of 18 that GetFontFromType sets aside for a
// root. An unlisted flavor takes place 0.
int DCsvChordSymbol::FlavorOffset(int flavor) {
  switch (flavor) {
    case 8: return 1;
    case 1: return 2;
    case 2: return 3;
    case 19: return 4;
    case 5: return 5;
    case 3: return 6;
    case 20: return 7;
    case 21: return 8;
    case 4: return 9;
    case 22: return 10;
    case 23: return 11;
    case 24: return 12;
    case 25: return 13;
    case 26: return 14;
    case 10: return 15;
    case 11: return 16;
    case 27: return 17;
    default: return 0;
  }
}

// Root code 5 with flavor 1 gives 33 + 18 * 3 + 2 = 89. The highest result, 33 + 198 + 17 = 248,
// still fits the single byte that is drawn.
UINT DCsvChordSymbol::GetFontFromType() {
  ECChordSymbol* chord = Chord();
  if (!chord) return 33;
  return (UINT)(33 + 18 * PitchClass(chord->GetChordRoot()) + FlavorOffset(chord->GetChordFlavor()));
}

UINT DCsvChordSymbol::GetFontForSymbol(int code) {
  static const UINT kGlyphs[9] = {0, 121, 45, 111, 246, 191, 169, 73, 105};
  return code >= 1 && code <= 8 ? kGlyphs[code] : 0;
}

// Counts in quarters of a notehead height. A sharp or flat stands half a notehead up beside normal
// text but on the baseline when raised; the other codes ignore raised.
int DCsvChordSymbol::SymbolRaiseQuarters(int code, int raised) {
  switch (code) {
    case 2: return 1;
    case 6: return 3;
    case kSharp:
    case kFlat: return raised ? 0 : 2;
    default: return 2;
  }
}

namespace {

// Letter of codes 1-21: C C D D D E E E F F F G G G A A A B B B C.
CString ChordLetter(int code) {
  // A flat's code is a multiple of three, so the division already gives its own letter: 5 / 3 = 1
  // is D, 6 / 3 = 2 is E. Code 21 gives 7, which the modulo brings back to C.
  if (code < 1 || code > 21) return CString();
  static const char kLetters[] = "CDEFGAB";
  return CString(kLetters[(code / 3) % 7]);
}

// Codes 1-20 run none, sharp, flat; 21 is a flat.
int ChordAccidental(int code) {
  // The result -1 means no sign, and DrawSymbol passes over it. Code 6 gives (6 - 1) % 3 = 2, a
  // flat.
  if (code < 1 || code > 21) return -1;
  const int kind = (code - 1) % 3;
  return kind == 1 ? DCsvChordSymbol::kSharp : kind == 2 ? DCsvChordSymbol::kFlat : -1;
}

}  // namespace

CString DCsvChordSymbol::GetRoot() { return Chord() ? ChordLetter(Chord()->GetChordRoot()) : CString(); }

CString DCsvChordSymbol::GetBass() {
  const CString letter = Chord() ? ChordLetter(Chord()->GetChordBass()) : CString();
  // Leaving here keeps a missing bass from producing a lone slash in style 0.
  if (letter.IsEmpty()) return letter;
  return GetSlashStyle() == 0 ? CString("/") + letter : letter;
}

int DCsvChordSymbol::GetRootAccidental() { return Chord() ? ChordAccidental(Chord()->GetChordRoot()) : -1; }

int DCsvChordSymbol::GetBassAccidental() { return Chord() ? ChordAccidental(Chord()->GetChordBass()) : -1; }

// ---------------------------------------------------------------------------
// Position and frame

int DCsvChordSymbol::Position(ECBase* root, ECStaff*, ECMeasure*, ECBase*, BYTE) {
  // Returning 0 leaves the old position in place. This happens without an owner time or, under a
  // conductor, when no system is found for that time.
  if (!m_pOwner || !m_pOwner->GetTime()) return 0;
  MCTime time = *m_pOwner->GetTime();
  const int track = ChordTrackOf(m_pOwner);
  // The symbol's own time is the starting reference, so its offset is 0 unless a measure found
  // below supplies another.
  LONG reference = time.GetTicks(256);
  MCSystem* system = nullptr;
  if (root && root->GetEventId() == 15) {
    auto* conductor = static_cast<ECConductor*>(root);
    ECTrack* staff = conductor->GetTrack(1, 0, 0);
    auto* staffData = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
    MCLayout* layout = staffData ? staffData->GetLayoutMgr()->GetSelectedLayout() : nullptr;
    MCPage* page = layout ? layout->GetPage(time, nullptr) : nullptr;
    system = page ? page->GetSystem(time, nullptr) : nullptr;
    if (!system) return 0;
    if (ECMeasure* column = conductor->GetMeasure(0, time, 0, 1))
      if (column->GetTime()) reference = column->GetTime()->GetTicks(256);
  }
  MCRulerRuler* ruler = GetRulerMgr(root, &time);
  const int x = ruler ? ruler->GetXPositionForTick2((int)(time.GetTicks(256) - reference), 0x4000, 0x4000) : 0;
  const int h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  // The delta counts notehead heights. Without a system the symbol stays at height 0.
  const int y = system ? h * system->GetAboveStaffDelta(track - 1) : 0;
  SetPosition(x, y, 0, 0);
  SetFrameDirty(1);
  return 1;
}

void DCsvChordSymbol::UpdateFrame(CDC* dc, BYTE) {
  if (!dc || !FrameDirty()) return;
  ECChordSymbol* chord = Chord();
  const int style = chord ? chord->GetChordStyle() : 0;
  // DrawSymbol scales its raise by m_h, so this must be set before ComposeName runs.
  m_h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  int width = 0, height = 0, chartHeight = 0;
  if (style & 2) {
    MCChartFont* chart = MCChartFont::GetChartFont();
    chart->SelectFont(dc);
    const char glyph = (char)(GetFontFromType() & 0xFF);
    const CSize extent = dc->GetTextExtent(&glyph, 1);
    chart->DeselectFont(dc);
    width = extent.cx;
    height = chartHeight = extent.cy;
  }
  int line = 0;
  if (style & 1) {
    MCTextFont* text = MCTextFont::GetTextFont();
    text->SelectFont(dc);
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    text->DeselectFont(dc);
    line = tm.tmHeight - tm.tmInternalLeading;
    // The music font takes three times the text's point size, as drawn.
    MCMusicFont* music = MCMusicFont::GetMusicFont();
    LOGFONT lf;
    MCMusicFont::NoteMetrics nm;
    music->SaveLogFont(&lf, &nm);
    music->SetFontPointSize(3 * text->GetFontPointSize(1440), 1440);
    // Starting at x 0 without drawing, the returned end position is itself the width.
    const int nameWidth = ComposeName(dc, CPoint(0, 0), 0, line, 0);
    music->RestoreLogFont(lf, nm);
    // A line of 12, a stacked bass and a grid of 40 make 12 + 12 + 40 = 64.
    height = line + (IsBassStacked() ? line : 0) + chartHeight;
    if (nameWidth > width) width = nameWidth;
  }
  m_frame.SetWidth(width);
  m_frame.SetHeight(height);
  m_frame.SetHeightOffset(height - (style & 1 && IsBassStacked() ? line : 0));
  // A grid is centred on the notehead: with a notehead 10 wide and a width of 30 the offset is
  // -10. A name alone starts at the anchor.
  m_frame.SetWidthOffset(style & 2 ? (ChordNoteheadWidth() - width) / 2 : 0);
  SetFrameDirty(0);
}

// ---------------------------------------------------------------------------
// Drawing

int DCsvChordSymbol::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 64;
  UpdateFrame(FrameDC(dc), layout);
  // Set again because UpdateFrame returns early when the frame is clean.
  m_h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  ECChordSymbol* chord = Chord();
  const int style = chord ? chord->GetChordStyle() : 0;
  // DrawGrid adds its glyph's height to this and DrawName starts that much higher, so the grid has
  // to come first.
  int offset = 0;
  if (style & 2) DrawGrid(dc, origin, layout, offset);
  if (style & 1) DrawName(dc, origin, layout, offset);
  return 1;
}

void DCsvChordSymbol::DrawGrid(CDC* dc, CPoint origin, BYTE layout, int& offset) {
  MCChartFont* chart = MCChartFont::GetChartFont();
  chart->SetFontColor(GetColor(dc));
  chart->SelectFont(dc);
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  // The round trip through device units moves the point onto a whole pixel.
  dc->LPtoDP(&p, 1);
  dc->DPtoLP(&p, 1);
  const char glyph = (char)(GetFontFromType() & 0xFF);
  const CSize extent = dc->GetTextExtent(&glyph, 1);
  const UINT align = dc->SetTextAlign(TA_BASELINE);
  dc->TextOut(p.x + (ChordNoteheadWidth() - extent.cx) / 2, p.y, &glyph, 1);
  dc->SetTextAlign(align);
  offset += extent.cy;
  chart->DeselectFont(dc);
}

void DCsvChordSymbol::DrawName(CDC* dc, CPoint origin, BYTE layout, int& offset) {
  MCTextFont* text = MCTextFont::GetTextFont();
  text->SetFontColor(GetColor(dc));
  text->SelectFont(dc);
  const int points = text->GetFontPointSize(1440);
  TEXTMETRIC tm;
  dc->GetTextMetrics(&tm);
  // The text font was needed only for its size and metrics; DrawTextA and DrawSymbol select their
  // own fonts.
  text->DeselectFont(dc);
  const int line = tm.tmHeight - tm.tmInternalLeading;
  MCMusicFont* music = MCMusicFont::GetMusicFont();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  music->SaveLogFont(&lf, &nm);
  music->SetFontPointSize(3 * points, 1440);
  CPoint p = GetPosition(layout, 1, 0, 0) + origin + CPoint(0, offset);
  dc->LPtoDP(&p, 1);
  dc->DPtoLP(&p, 1);
  int x = p.x;
  if (Chord() && (Chord()->GetChordStyle() & 2)) {
    // A first pass without drawing finds the width, so that the name can be centred on the
    // notehead like the grid.
    const int width = ComposeName(dc, p, p.x, line, 0) - p.x;
    x += (ChordNoteheadWidth() - width) / 2;
  }
  ComposeName(dc, p, x, line, 1);
  music->RestoreLogFont(lf, nm);
}

// Root, quality and bass run from left to right, each starting at the x where the one before
// ended. A stacked bass goes one line lower, back at p.x, and the returned x is then the end of
// the upper line.
int DCsvChordSymbol::ComposeName(CDC* dc, CPoint p, int x, int line, int draw) {
  x = DrawRoot(dc, p, x, line, draw);
  x = DrawQuality(dc, p, x, line, draw);
  if (IsBassStacked()) {
    DrawBass(dc, CPoint(p.x, p.y - line), p.x, line, draw);
    return x;
  }
  return DrawBass(dc, p, x, line, draw);
}

int DCsvChordSymbol::DrawRoot(CDC* dc, CPoint p, int x, int line, int draw) {
  const CString root = GetRoot();
  if (root.IsEmpty()) return x;
  x = DrawTextA(dc, p, x, root, 0, IsBassStacked(), draw);
  return DrawSymbol(dc, p, x, line, GetRootAccidental(), 0, draw);
}

int DCsvChordSymbol::DrawQuality(CDC* dc, CPoint p, int x, int line, int draw) {
  ECChordSymbol* chord = Chord();
  if (!chord || chord->GetChordQuality().IsEmpty()) return x;
  // Nothing in the loop clears this, so a raise token lifts the whole rest of the quality.
  int raised = 0;
  ECChordSymbol::BeginParse(chord->GetChordQuality());
  CString token;
  for (int code = ECChordSymbol::Parse(token); code != ECChordSymbol::kParseEnd; code = ECChordSymbol::Parse(token)) {
    if (code == ECChordSymbol::kParseText)
      x = DrawTextA(dc, p, x, token, raised, 0, draw);
    else if (code == ECChordSymbol::kParseRaise)
      raised = 1;
    else
      x = DrawSymbol(dc, p, x, line, code, raised, draw);
  }
  ECChordSymbol::EndParse();
  return x;
}

int DCsvChordSymbol::DrawBass(CDC* dc, CPoint p, int x, int line, int draw) {
  const CString bass = GetBass();
  if (bass.IsEmpty()) return x;
  x = DrawTextA(dc, p, x, bass, 0, 0, draw);
  return DrawSymbol(dc, p, x, line, GetBassAccidental(), 0, draw);
}

// Returns x plus the text's width whether or not it draws, which is what lets the measuring passes
// work.
int DCsvChordSymbol::DrawTextA(CDC* dc, CPoint p, int x, const CString& text, int raised, int underline, int draw) {
  if (text.IsEmpty()) return x;
  MCTextFont* font = MCTextFont::GetTextFont();
  LOGFONT lf;
  font->SaveLogFont(&lf);
  font->SetFontColor(GetColor(dc));
  // Bold and italic are carried over from the saved font; only the underline is chosen here.
  font->SetFontStyle(lf.lfWeight == FW_BOLD, lf.lfItalic, underline);
  font->SelectFont(dc);
  // Bottom alignment puts the cell's bottom at p.y and so lifts the text by its descent.
  // DrawSymbol adds the same descent for raised signs, so the two must change together.
  const UINT align = dc->SetTextAlign(raised ? TA_BOTTOM : TA_BASELINE);
  if (draw) dc->TextOut(x, p.y, text);
  const int width = dc->GetTextExtent(text).cx;
  dc->SetTextAlign(align);
  font->DeselectFont(dc);
  font->RestoreLogFont(lf);
  return x + width;
}

int DCsvChordSymbol::DrawSymbol(CDC* dc, CPoint p, int x, int line, int code, int raised, int draw) {
  if (code < 1 || code > 8) return x;
  // A raised sign stands on the raised text's baseline, which bottom alignment
  // lifts by the text font's descent. The music font's own cell cannot place
  // it: its descent (well over an em, for the deepest glyphs) would lift the
  // sign far above the text.
  int y = p.y;
  if (raised) {
    MCTextFont* text = MCTextFont::GetTextFont();
    text->SelectFont(dc);
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    text->DeselectFont(dc);
    y += tm.tmDescent;
  }
  (void)line;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, 0);
  const UINT align = dc->SetTextAlign(TA_BASELINE);
  const char glyph = (char)GetFontForSymbol(code);
  // Multiplying first keeps the fraction: with m_h at 8, code 2 goes up 8 * 1 / 4 = 2 and an
  // unraised sharp 4.
  const int raise = m_h * SymbolRaiseQuarters(code, raised) / 4;
  if (draw) dc->TextOut(x, y + raise, &glyph, 1);
  const int width = dc->GetTextExtent(&glyph, 1).cx;
  dc->SetTextAlign(align);
  font->DeselectFont(dc);
  return x + width;
}

// Draws the symbol centred in a rectangle. This overwrites the stored position, so Position has to
// run again before the symbol is drawn in the score.
int DCsvChordSymbol::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCChartFont* chart = MCChartFont::GetChartFont();
  LOGFONT lf;
  chart->SaveLogFont(&lf);
  chart->SetFontHeight((rect->top - rect->bottom) * 3 / 5);
  chart->SetFontColor(GetColor(dc));
  // The centring below needs a frame measured with the scaled chart font, so a clean frame from
  // before must not be reused.
  SetFrameDirty(1);
  UpdateFrame(FrameDC(dc), 0);
  CRect f;
  GetFrame(0, &f, 0, 0, 0);
  const int frameHeight = f.bottom - f.top, frameWidth = f.right - f.left;
  // The frame's own offsets are taken off to get from its corner to the anchor. In a rectangle 100
  // wide starting at 0, a frame 40 wide begins at 30; a width offset of -10 puts the anchor at 40.
  const CPoint at(
      (rect->right - rect->left - frameWidth) / 2 + rect->left - m_frame.GetWidthOffset(),
      (rect->bottom - rect->top - frameHeight) / 2 + rect->top - m_frame.GetHeightOffset() - frameHeight / 7);
  SetPosition(at, 0, 0);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  chart->RestoreLogFont(lf);
  // The frame still holds sizes from the scaled font, so it is marked for measuring again.
  SetFrameDirty(1);
  return 1;
}

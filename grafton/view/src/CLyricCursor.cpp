/*
 * Lets the user type lyrics straight into the score. Hovering builds a ruler of lyric points for
 * the measure under the mouse and marks one as active; a click copies that ruler and places an
 * edit box on the active point. The keys that end an entry arrive as codes in EndLyricEdit, which
 * stores the text through undoable commands and then closes the box or moves it along the copied
 * ruler. A syllable ended by a hyphen or extender stays pending, so that further such keys can
 * lengthen it. While the box is open, mouse moves and cursor drawing are suspended.
 */
#include "grafton/CLyricCursor.h"

#include <cstdlib>

#include "grafton/CGrafton.h"
#include "grafton/CLyricEdit.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCRuler.h"
#include "grafton/MCTextFonts.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/profile.h"

namespace {

enum : UINT { IDS_ADD_LYRIC = 14115, IDS_EDIT_LYRIC = 14140, IDS_REMOVE_LYRIC = 14141, IDS_VERSE = 14142 };

// clang-format off
const PfStringEntry kLyricStrings[] = {
  {IDS_ADD_LYRIC, "Add Lyric"},
  {IDS_VERSE, "Verse %d"},
  {IDS_EDIT_LYRIC, "Edit Lyric"},
  {IDS_REMOVE_LYRIC, "Remove Lyric"},
};
// clang-format on

struct LyricStrings {
  LyricStrings() { RegisterStringTable("grafton-view-lyrics", kLyricStrings, std::size(kLyricStrings)); }
  ~LyricStrings() { UnregisterStringTable("grafton-view-lyrics"); }
} s_lyricStrings;

const char kLyricsSection[] = "Components\\Brightmoor\\Lyrics";

// Time differences; 0 when either is a null time.
MCTime Span(const MCTime& to, const MCTime& from) {
  if (to == MCTime::TimeNull() || from == MCTime::TimeNull()) return MCTime();
  MCTime d = to;
  d -= from;
  return d;
}

// Opens an undo step that the caller must close with MCCommandMgr::EndUndo. The fallback text is
// used when the string table has no entry for the id.
void Undo(ECPerformance* perf, UINT id, const char* fallback) {
  CString label;
  if (!label.LoadString(id)) label = fallback;
  MCCommandMgr::BeginUndo(perf, label);
}

}  // namespace

CLyricCursor::CLyricCursor(CGrafton* view)
    : CInsertCursor(view, nullptr),
      m_lyricFlags(0),
      m_nVerse(0),
      m_nVerseCount(0),
      m_pEdit(nullptr),
      m_pPending(nullptr) {
  // Replaces whatever target types the base class set up, leaving one.
  m_targetTypes.RemoveAll();
  m_targetTypes.Add(32);  // staff measures
  m_hCursor = IBeamCursor();
  SetSnap(1);
  ReadLyricFont();
}

CLyricCursor::~CLyricCursor() {
  delete m_pEdit;
  // OpenLyricEdit turns focus stealing off, so it is turned back on here in case the cursor goes
  // away during an edit.
  if (m_pView) m_pView->SetStealFocus(1);
}

// Takes only the bold, italic and underline marks from the font string; "Arial,-12,1,0,0" sets
// kBold alone. Flags are added and not cleared, which suits the one call from the constructor.
// Missing fields stay empty and count as 0.
void CLyricCursor::ReadLyricFont() {
  CString font;
  if (MCLayout* layout = m_pLayoutMgr ? Layout() : nullptr) {
    if (const CString* stored = layout->GetFontString(2)) font = *stored;
  } else
    font = LoadStringPreference("Settings\\Font", "Lyric Font", "");
  if (font.IsEmpty() || !m_pLayoutMgr || !m_pLayoutMgr->GetPixelsPerInch()) return;
  // face, height, bold, italic, underline[, character set]
  CString fields[5];
  int n = 0, start = 0;
  // Runs one step past the last character so that the final field, which has no comma after it, is
  // stored too. The limit of five drops a character set field.
  for (int i = 0; i <= font.GetLength() && n < 5; ++i)
    if (i == font.GetLength() || font[i] == ',') {
      fields[n++] = font.Mid(start, i - start);
      start = i + 1;
    }
  if (atoi(fields[2]) == 1) m_lyricFlags |= kBold;
  if (atoi(fields[3]) == 1) m_lyricFlags |= kItalic;
  if (atoi(fields[4]) == 1) m_lyricFlags |= kUnderline;
}

int CLyricCursor::Location() const { return LoadIntPreference(kLyricsSection, "LyricLocation", 2); }
int CLyricCursor::Type() const { return LoadIntPreference(kLyricsSection, "LyricType", 0); }

// Callers that need to keep the active point read its index before this call and set it again
// afterwards.
void CLyricCursor::Rebuild(CLyricRuler& ruler, ECMeasure* measure, int verse) {
  ruler.InitRuler(m_pConductorStaff, (unsigned char)LayoutIndex());
  ruler.UpdateRuler(measure, verse, (unsigned char)Location(), (unsigned char)Type());
}

int CLyricCursor::CanAccept(int type) { return type == 30 && m_pMeasure ? 1 : 0; }

// Text in an open box is stored as if Enter had been pressed. Without a box this step does
// nothing.
void CLyricCursor::Hide() {
  EndLyricEdit(kEnter);
  CInsertCursor::Hide();
}

void CLyricCursor::Reset() {
  CInsertCursor::Reset();
  m_hoverRuler.ResetRuler();
}

int CLyricCursor::OnMouseMove(CPoint* point) {
  if (m_lyricFlags & kEditing) return 1;
  return CInsertCursor::OnMouseMove(point);
}

void CLyricCursor::Draw(CDC* dc) {
  if (m_lyricFlags & kEditing) return;
  CInsertCursor::Draw(dc);
}

// The I-beam appears only over a lyric point, where a click has a place to put the box.
HCURSOR CLyricCursor::GetCursor() {
  if (m_pTarget && m_hoverRuler.GetActiveLyricPoint()) return IBeamCursor();
  return ::LoadCursor(nullptr, IDC_NO);
}

// An open box is stored and closed first. That also clears kEditing, so OpenLyricEdit starts from
// the hover ruler instead of carrying on with the old one. A click away from a target leaves the
// lyric tool.
int CLyricCursor::OnMouseDown(UINT, CPoint*) {
  EndLyricEdit(kEnter);
  if (m_pTarget) {
    const int type = Type();
    if (type == 0 || type == 1) OpenLyricEdit();
  } else {
    ReturnToSelectionTool();
  }
  return 1;
}

void CLyricCursor::HitTest(CDC* dc, CPoint* point) {
  CInsertCursor::HitTest(dc, point);
  int rebuild = (m_flags & kChanged) ? 1 : 0;
  if (rebuild && m_pMeasure) {
    // Offers one verse beyond the highest in use, up to 15, so a new one can be started: verses 1
    // and 2 give a count of 3. A measure without lyrics gives 1.
    int count = 1;
    if (CTypedPtrList<MCEventList, ECBase*>* children = m_pMeasure->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;)
        if (auto* lyric = dynamic_cast<ECLyric*>(children->GetNext(pos)))
          if (lyric->GetVerse() >= count) count = lyric->GetVerse() + 1;
    m_nVerseCount = (unsigned char)(count > 15 ? 15 : count);
  }
  const int location = Location(), type = Type();
  // The mouse position picks the verse only for type 0 at a nonzero location with column data
  // present. Otherwise location 0 or type 0 means verse 1, and type 1 means verse 0. Other types
  // keep the verse they had.
  int verse = m_nVerse;
  if (m_pMeasureColumnData && location != 0 && type == 0)
    verse = m_pMeasureColumnData->CalcLyricVerse(*point, m_nVerseCount, location, type);
  else if (location == 0 || type == 0)
    verse = 1;
  else if (type == 1)
    verse = 0;
  if (verse != m_nVerse) {
    m_nVerse = (unsigned char)verse;
    rebuild = 1;
  }
  // The ruler depends on measure and verse, so it is rebuilt when either may have changed and not
  // on every mouse move.
  if (rebuild) Rebuild(m_hoverRuler, m_pMeasure, m_nVerse);
}

// The time comes from the lyric point found for the mouse position, not from the position itself.
// This also sets the hover ruler's active point, which GetCursor, UpdatePoint and OpenLyricEdit
// rely on.
void CLyricCursor::UpdateTime(CDC*, CPoint* point) {
  if (!m_pMeasureColumnData) {
    m_time = MCTime::TimeNull();
    return;
  }
  MCTime at = m_pMeasureColumnData->GetTimeForXPosition(point->x, (m_flags & kSnap) ? 1 : 0);
  CLyricPoint* onset = m_hoverRuler.GetLyricPoint(at, 0);
  m_hoverRuler.SetActiveLyricPoint(onset);
  const MCTime t = onset ? onset->m_time : MCTime::TimeNull();
  if (t != m_time) {
    m_time = t;
    m_flags |= kChanged;
  }
}

void CLyricCursor::UpdatePoint(CDC*, CPoint* point) {
  if (!m_pMeasureColumnData) {
    m_point = CPoint(0, 0);
    return;
  }
  // Stays a default line when no lyric point is active, so leaving a point counts as a change of
  // line.
  MCLine line;
  if (m_hoverRuler.GetActiveLyricPoint()) {
    int last = 0;
    m_pMeasureColumnData->CalcCursorPosition(*point, &line, (m_flags & kSnap) ? 1 : 0, &last, nullptr);
  }
  m_point = line.Top();
  if (line != m_line) {
    m_line = line;
    m_flags |= kChanged;
  }
}

void CLyricCursor::UpdateStatus() {
  CString text;
  if (m_pTarget) {
    CString format, time, verse, verseFormat;
    // This format receives two strings, the time first and the verse second.
    format.LoadString(13622);
    verseFormat.LoadString(IDS_VERSE);
    MCTime t = m_time;
    MCTimeEdit::FormatTimeString(time, t, 1, 0, 0);
    verse.Format(verseFormat, (int)m_nVerse);
    text.Format(format, (const char*)time, (const char*)verse);
  }
  ShowStatus(text);
}

// Places an existing lyric at the cursor's time, track and voice, with the current style and
// preferences. Returns 0 when the element is not a lyric or there is no target. Given a list, it
// joins the list's add command and leaves undo and the modified flag to the caller; otherwise it
// makes an undo step of its own.
int CLyricCursor::Apply(ECBase* element, MCCommandList* list) {
  auto* lyric = dynamic_cast<ECLyric*>(element);
  if (!lyric || !m_pTarget) return 0;
  if (lyric->GetTime()) lyric->SetTime(&m_time);
  ACSetVoiceTrack voiceTrack(m_pTarget->GetTrack(), m_nVoice);
  voiceTrack.Apply(lyric);
  FCMidi midi = FCMidi::MidiNull();
  FillMidi(lyric, &midi);
  if (auto* data = dynamic_cast<DCsvLyric*>(lyric->GetData(2, 1))) {
    data->SetLyricPosition((BYTE)Location());
    data->SetLyricType((BYTE)Type());
    auto* measureData = m_pTarget->GetEventId() == 32 ? dynamic_cast<DCsvMeasure*>(m_pTarget->GetData(2, 0)) : nullptr;
    if (MCRuler* ruler = measureData ? measureData->GetRuler() : nullptr) {
      int pulse = 0, borrowed = 0;
      ruler->GetGroupPulse2(ruler->GetGroupIndex(0x4000, 0x4000), pulse, borrowed);
      data->SetBase((unsigned short)borrowed, (unsigned short)pulse);
    }
  }
  lyric->SetBold((m_lyricFlags & kBold) ? 1 : 0);
  lyric->SetItalic((m_lyricFlags & kItalic) ? 1 : 0);
  lyric->SetUnderline((m_lyricFlags & kUnderline) ? 1 : 0);
  if (list) {
    if (auto* add = dynamic_cast<CCAdd*>(list->GetCommand(0, RUNTIME_CLASS(CCAdd)))) add->Add(lyric, m_pTarget, midi);
  } else {
    Undo(m_pPerformance, IDS_ADD_LYRIC, "Add Lyric");
    auto* add = new CCAdd(lyric, m_pTarget, midi);
    add->SetSynchronous(1);
    add->Apply(m_pPerformance);
    MCCommandMgr::EndUndo(m_pPerformance);
    if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
  }
  Rebuild(m_editRuler, m_pMeasure, m_nVerse);
  return 1;
}

// Serves two cases. After a click kEditing is off, and the hover ruler is copied so that later
// hovering cannot disturb the entry. From EndLyricEdit kEditing is on, and the box moves to the
// point now active in m_editRuler. A first opening without an active point closes everything
// instead.
void CLyricCursor::OpenLyricEdit() {
  if (!(m_lyricFlags & kEditing) && !m_hoverRuler.GetActiveLyricPoint()) {
    CloseLyricEdit();
    return;
  }
  m_pView->SetStealFocus(0);
  if (!m_pEdit) m_pEdit = new CLyricEdit(m_pView, this);
  if (!(m_lyricFlags & kEditing)) {
    m_lyricFlags |= kEditing;
    m_editRuler = m_hoverRuler;
  }
  CLyricPoint* onset = m_editRuler.GetActiveLyricPoint();
  const CPoint at = m_editRuler.GetPoint(onset);
  CClientDC dc(m_pView->m_hWnd);
  // Sets up the view's mapping before measuring, so the text size is in the same units as the
  // point.
  m_pView->OnPrepareDC(&dc);
  // Measured in the layout's lyric font, which draws the syllables: the
  // rectangle stands on the lyric line and reaches up over them (y grows
  // upward here).
  MCLyricFont* lyricFont = MCLyricFont::GetLyricFont();
  lyricFont->SelectFont(&dc);
  const CSize size = dc.GetTextExtent(CString("XXXXXXXXXX"));
  lyricFont->DeselectFont(&dc);
  CRect rect(at, size);
  m_pView->ScrollRectToVisible(rect, 10);
  m_pView->OnPrepareDC(&dc);  // the scroll moved the origin
  m_pView->VPtoDP(&dc, (RECT*)&rect);
  // Upward y turns into downward y in device units, which leaves top and bottom swapped until this
  // call.
  rect.NormalizeRect();
  InvalidateTarget(&dc, m_pMeasure);
  m_pEdit->PlaceLyricEdit(onset, rect);
}

// Drops the entry without storing its text; EndLyricEdit does any storing first. The pointer is
// cleared before the delete, so a call to EndLyricEdit while the window is being destroyed finds
// no edit and returns.
void CLyricCursor::CloseLyricEdit() {
  if (m_pView) m_pView->SetStealFocus(1);
  m_lyricFlags &= (unsigned char)~kEditing;
  m_editRuler.ResetRuler();
  m_pPending = nullptr;
  // The edit may be the caller (a key it took): nothing of it is used after.
  CLyricEdit* edit = m_pEdit;
  m_pEdit = nullptr;
  delete edit;
}

void CLyricCursor::EndLyricEdit(int code) {
  if (!m_pEdit) return;
  m_flags |= kChanged;  // the next hit test recounts the verses
  if (code == kEscape) {
    CloseLyricEdit();
    return;
  }
  // Hiding the box takes the focus from it, which can lead back into this method. The flag makes
  // such a nested call return, so the text is not stored twice. Escape is handled above and is not
  // held back.
  if (m_lyricFlags & kCommitting) return;
  m_lyricFlags |= kCommitting;
  const BOOL modified = m_pEdit->GetModify();
  // The modified state is read first and then cleared; an untouched entry ended by Enter, Next or
  // Previous makes no edit.
  m_pEdit->SetModify(FALSE);
  CString text;
  m_pEdit->GetWindowText(text);
  m_pEdit->ShowWindow(SW_HIDE);

  const int verse = m_editRuler.GetVerse();
  ECMeasure* measure = m_editRuler.GetMeasure();
  CLyricPoint* onset = m_editRuler.GetActiveLyricPoint();
  // Time and lyric are copied out now because the steps below move the ruler to another point.
  const MCTime at = onset ? onset->m_time : MCTime::TimeNull();
  ECLyric* existing = onset ? onset->m_pLyric : nullptr;
  // With nothing typed and no syllable to lengthen, a hyphen or extender simply moves on.
  if (!m_pPending && text.IsEmpty() && (code == kHyphen || code == kExtender)) code = kNext;

  // These keys end a pending syllable. Enter passes kind -1 and so keeps an existing lyric's
  // hyphen or extender, while moving on resets it to 0.
  if (code == kEnter || code == kNext || code == kPrevious) {
    ReleasePendingLyric();
    if (modified && onset) {
      if (!existing)
        CreateLyric(measure, text, 0, verse, at, MCTime::TimeNull());
      else
        EditLyric(existing, text, code == kEnter ? -1 : 0, MCTime::TimeNull());
    }
  }

  switch (code) {
    case kEnter: CloseLyricEdit(); break;
    case kNext:
      NextLyricPoint(m_editRuler);
      OpenLyricEdit();
      break;
    case kPrevious:
      PreviousLyricPoint(m_editRuler);
      OpenLyricEdit();
      break;
    case kHyphen:
    case kExtender: {
      const int kind = code == kHyphen ? 1 : 2;
      // An extender moves two points, a hyphen one. With points A, B and C and "la" typed at A, a
      // hyphen gives it the length B - A and puts the box at B. An extender gives the same length
      // but puts the box at C, since B is covered by the line.
      int skipAgain = code == kExtender && !m_pPending;
      // New text means the pending syllable is finished and this one takes its place, so the
      // branch below treats it as a fresh start.
      if (m_pPending && !text.IsEmpty()) {
        ReleasePendingLyric();
        skipAgain = code == kExtender;
      }
      if (!m_pPending) {
        NextLyricPoint(m_editRuler);
        CLyricPoint* next = m_editRuler.GetActiveLyricPoint();
        const MCTime to = next ? next->m_time : MCTime::TimeNull();
        if (!existing) {
          m_pPending = CreateLyric(measure, text, kind, verse, at, Span(to, at));
        } else {
          EditLyric(existing, text, kind, Span(to, *existing->GetTime()));
          m_pPending = existing;
        }
      } else if (code == kHyphen) {
        // An empty hyphen lengthens the pending syllable to the next point: pending at A with the
        // box at B, it moves to C and the length becomes C - A.
        NextLyricPoint(m_editRuler);
        CLyricPoint* next = m_editRuler.GetActiveLyricPoint();
        EditLyric(m_pPending, m_pPending->GetText(), -1,
                  Span(next ? next->m_time : MCTime::TimeNull(), *m_pPending->GetTime()));
      } else {
        // An empty extender lengthens to the box's own point and then moves: pending at A with the
        // box at C gives C - A, and the box goes on to D.
        EditLyric(m_pPending, m_pPending->GetText(), -1, Span(at, *m_pPending->GetTime()));
        NextLyricPoint(m_editRuler);
      }
      if (skipAgain) {
        NextLyricPoint(m_editRuler);
      } else {
        // The ruler was built before the edit, so it is rebuilt to take in the changed lyrics,
        // with its place kept. In the other branch NextLyricPoint does the rebuilding.
        const int index = m_editRuler.GetActiveIndex();
        Rebuild(m_editRuler, m_editRuler.GetMeasure(), m_editRuler.GetVerse());
        m_editRuler.SetActiveIndex(index);
      }
      CLyricPoint* now = m_editRuler.GetActiveLyricPoint();
      // A point that already has a lyric stops the pending one from being stretched over it.
      if (now && now->m_pLyric) ReleasePendingLyric();
      OpenLyricEdit();
      break;
    }
    default: break;
  }
  m_lyricFlags &= (unsigned char)~kCommitting;
}

// Goes to the next point in the measure, or to the first point of the next measure that has one.
// After the last measure it wraps to measure 1 and the following verse: from measure 20 of 20 in
// verse 1 it goes to measure 1 in verse 2. Verse 15 is followed by 0.
void CLyricCursor::NextLyricPoint(CLyricRuler& ruler) {
  const int verse = ruler.GetVerse();
  if (ruler.GetActiveIndex() + 1 < ruler.GetNumLyricPoints()) {
    const int index = ruler.GetActiveIndex() + 1;
    Rebuild(ruler, ruler.GetMeasure(), verse);
    ruler.SetActiveIndex(index);
    return;
  }
  ECMeasure* start = ruler.GetMeasure();
  if (!start || !start->GetTime()) return;
  ECConductor* conductor = m_pPerformance->GetConductor();
  const int track = start->GetTrack();
  MCTime t = *start->GetTime();
  int number = conductor->GetMeasureNumberAtTime(t);
  int v = verse;
  const int last = conductor->GetMaxMeasureNumber();
  for (;;) {
    if (++number > last) {
      number = 1;
      v = v >= 15 ? 0 : v + 1;
    }
    ECMeasure* m = conductor->GetMeasure(track, number);
    if (!m) break;
    Rebuild(ruler, m, v);
    ruler.SetActiveIndex(0);
    // Coming back to the starting measure ends the search even if it has no points; otherwise a
    // track without lyric points would loop forever.
    if (ruler.GetNumLyricPoints() > 0 || m == start) break;
  }
}

// Mirror of NextLyricPoint: before measure 1 it wraps to the last measure and the verse below.
// From verse 0 it goes to m_nVerseCount, the count made by the last hit test.
void CLyricCursor::PreviousLyricPoint(CLyricRuler& ruler) {
  const int verse = ruler.GetVerse();
  if (ruler.GetActiveIndex() > 0) {
    const int index = ruler.GetActiveIndex() - 1;
    Rebuild(ruler, ruler.GetMeasure(), verse);
    ruler.SetActiveIndex(index);
    return;
  }
  ECMeasure* start = ruler.GetMeasure();
  if (!start || !start->GetTime()) return;
  ECConductor* conductor = m_pPerformance->GetConductor();
  const int track = start->GetTrack();
  MCTime t = *start->GetTime();
  int number = conductor->GetMeasureNumberAtTime(t);
  int v = verse;
  const int last = conductor->GetMaxMeasureNumber();
  for (;;) {
    if (--number < 1) {
      number = last;
      v = v <= 0 ? m_nVerseCount : v - 1;
    }
    ECMeasure* m = conductor->GetMeasure(track, number);
    if (!m) break;
    Rebuild(ruler, m, v);
    // Enters the measure from its end. Without points this sets -1, and the loop goes on unless it
    // is back at the start.
    ruler.SetActiveIndex(ruler.GetNumLyricPoints() - 1);
    if (ruler.GetNumLyricPoints() > 0 || m == start) break;
  }
}

// Returns the new lyric so that EndLyricEdit can keep it as pending, or null when the text is
// empty, there is no measure or the mode supplies no lyric event. A null duration keeps the
// event's own length. Everything is set before the add command runs, so one undo removes the whole
// lyric.
ECLyric* CLyricCursor::CreateLyric(ECMeasure* measure, const CString& text, int kind, int verse, MCTime time,
                                   MCTime duration) {
  if (text.IsEmpty() || !measure) return nullptr;
  auto* lyric = dynamic_cast<ECLyric*>(SCMode::GetEvent());
  if (!lyric) return nullptr;
  lyric->GetText() = text;
  // Kind 0 is a plain syllable, 1 a hyphen and 2 an extender.
  lyric->SetAuxType(kind & 3);
  lyric->SetVerse(verse);
  lyric->SetTime(&time);
  if (duration != MCTime::TimeNull()) lyric->SetDuration(&duration);
  ACSetVoiceTrack voiceTrack(measure->GetTrack(), m_nVoice);
  voiceTrack.Apply(lyric);
  FCMidi midi = FCMidi::MidiNull();
  FillMidi(lyric, &midi);
  lyric->SetBold((m_lyricFlags & kBold) ? 1 : 0);
  lyric->SetItalic((m_lyricFlags & kItalic) ? 1 : 0);
  lyric->SetUnderline((m_lyricFlags & kUnderline) ? 1 : 0);
  if (auto* data = dynamic_cast<DCsvLyric*>(lyric->GetData(2, 1))) {
    if (CLyricPoint* onset = m_editRuler.GetActiveLyricPoint()) data->SetBase(onset->m_nBorrowedBase, onset->m_nBase);
    data->SetLyricPosition((BYTE)Location());
    data->SetLyricType((BYTE)Type());
  }
  Undo(m_pPerformance, IDS_ADD_LYRIC, "Add Lyric");
  auto* add = new CCAdd(lyric, measure, midi);
  add->SetSynchronous(1);
  add->Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
  return lyric;
}

// Kind -1 keeps the present kind and a null duration keeps the length. Empty text removes the
// lyric, so the caller must not use the pointer as a live lyric afterwards. Text and length
// changes share one command list and therefore one undo step.
int CLyricCursor::EditLyric(ECLyric* lyric, const CString& text, int kind, MCTime duration) {
  if (!lyric) return 1;
  if (text.IsEmpty()) {
    RemoveLyric(lyric);
    return 1;
  }
  MCCommandList list;
  if (text != lyric->GetText() || kind != -1) {
    auto* edit = static_cast<CCEdit*>(list.GetCommand(21, RUNTIME_CLASS(CCEdit)));
    if (CCEditItem* item = edit->EditEvent(lyric))
      if (auto* copy = dynamic_cast<ECLyric*>(item->GetNewEvent())) {
        // The change goes into the command's new event; the lyric in the score is left alone until
        // the list is applied.
        copy->GetText() = text;
        if (kind != -1) copy->SetAuxType(kind);
      }
  }
  if (duration != MCTime::TimeNull()) list.AddTail(new CCEditDuration(lyric, &duration));
  // When nothing differs the list is empty, and no undo step or modified flag results.
  if (!list.IsEmpty()) {
    Undo(m_pPerformance, IDS_EDIT_LYRIC, "Edit Lyric");
    list.SetSynchronous(1);
    list.Apply(m_pPerformance);
    MCCommandMgr::EndUndo(m_pPerformance);
    if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
  }
  return 1;
}

void CLyricCursor::RemoveLyric(ECLyric* lyric) {
  if (!lyric) return;
  // Without this, a later hyphen or extender would try to lengthen a lyric that has been removed.
  if (lyric == m_pPending) m_pPending = nullptr;
  Undo(m_pPerformance, IDS_REMOVE_LYRIC, "Remove Lyric");
  auto* remove = new CCRemove(lyric);
  remove->SetSynchronous(1);
  remove->Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
}

// Ends the pending state. The edit passes the lyric's own text, kind -1 and a null duration, so it
// changes nothing unless the text is empty, in which case the lyric is removed.
void CLyricCursor::ReleasePendingLyric() {
  if (ECLyric* pending = m_pPending) {
    m_pPending = nullptr;
    EditLyric(pending, pending->GetText(), -1, MCTime::TimeNull());
  }
}

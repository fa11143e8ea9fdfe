// The score view's editing commands on the selection in place: cue size,
// accidental, accent and text placement, nudging with Ctrl+arrows and the
// guidelines. Each key press or command is one undo step; elements without
// the notation data a command changes are passed over.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "grafton/ACPosition.h"
#include "grafton/CCsvCommands.h"
#include "grafton/CCsvEditLayout.h"
#include "grafton/CCsvEditStem.h"
#include "grafton/CGlissandoCursor.h"
#include "grafton/CGrafton.h"
#include "grafton/CLayoutDlg.h"
#include "grafton/CScoreBar.h"
#include "grafton/CSlurCursor.h"
#include "grafton/CTrackLayoutDlg.h"
#include "grafton/DCsvAccent.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvText.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"

namespace {

// clang-format off
const PfStringEntry kStrings[] = {
  {13386, "Full Score"},
  {13387, "Remove Layout"},
  {13388, "You cannot undo this action.  Are you sure you want to remove this layout?"},
  {14105, "Change Enharmonic"},
  {14110, "Nudge %s"},
  {14129, "Make Cue Size"},
  {14130, "Make Normal Size"},
  {14131, "Add Verse Number"},
};
// clang-format on

struct EditStrings {
  // The constructor and destructor of the static object below tie the table to the program's life:
  // registered during static initialisation, taken out again under the same name at exit. The two
  // names must match.
  EditStrings() { RegisterStringTable("grafton-edit", kStrings, std::size(kStrings)); }
  ~EditStrings() { UnregisterStringTable("grafton-edit"); }
} s_editStrings;

// Null comes back for a null element, and for one whose data in slot 2 is absent or of another
// class. Callers rely on that null to pass an element over.
DCsvBase* NotationOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

// The new copy of an element's notation data in the list's data edit.
template <class T>
T* EditCopy(MCCommandList& list, DCsvBase* data) {
  // The result is null when the command, its item or a copy of type T cannot be had, so each
  // caller tests it before changing anything.
  auto* edit = static_cast<CCEditData*>(list.GetCommand(23, RUNTIME_CLASS(CCEditData)));
  // The 2 names the same data slot that NotationOf reads. Nudge makes a similar call with 0 to
  // edit a note's sequencer data instead.
  CCEditDataItem* item = edit ? edit->EditData(data, 2) : nullptr;
  return item ? dynamic_cast<T*>(item->GetNewData()) : nullptr;
}

// The states in which IsSequenceBusy reports 1, which keeps PlayNudgedNote from sounding a note
// over a running sequence.
const unsigned kBusyStates = CSequence::kPlaying | CSequence::kFastForward | 0x80 | CSequence::kRecording;

}  // namespace

// ---------------------------------------------------------------------------
// One step over the selection.

namespace {

// Applies a non-empty list as one synchronous undo step; 0 when empty.
int ApplyStep(ECPerformance* performance, MCOpusDoc* document, MCCommandList& list, const CString& label) {
  // With nothing to change no undo step is opened and the document is not marked as modified.
  // Nudge also uses the 0 to skip sounding notes.
  if (!performance || list.IsEmpty()) return 0;
  // Apply has to run between BeginUndo and EndUndo, so that everything in the list is undone
  // together under one label.
  MCCommandMgr::BeginUndo(performance, label);
  list.SetSynchronous(1);
  list.Apply(performance);
  MCCommandMgr::EndUndo(performance);
  if (document) document->SetModifiedFlag(TRUE);
  return 1;
}

CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// One step over the selection: each selected element adds what it changes to
// one command list, applied as one undo step under the label.
template <class Visit>
void StepOverSelection(ECPerformance* performance, MCOpusDoc* document, const CString& label, Visit visit) {
  // The visits only collect edits. Nothing is applied until the walk is over, so the selection is
  // not altered while it is being iterated. A missing performance is caught later, in ApplyStep.
  if (!document) return;
  MCCommandList list;
  CTypedPtrList<MCEventList, ECBase*>& selection = document->GetSelection();
  for (POSITION pos = selection.GetHeadPosition(); pos;) visit(list, selection.GetNext(pos));
  ApplyStep(performance, document, list, label);
}

// The same for a change of notation data of kind T: each selected element
// with such data has an edited copy made, which change(data, copy) alters.
template <class T, class Change>
void EditSelectedData(ECPerformance* performance, MCOpusDoc* document, const CString& label, Change change) {
  StepOverSelection(performance, document, label, [&](MCCommandList& list, ECBase* e) {
    // The change gets the original to read and the copy to write. With T as DCsvBase every element
    // that has notation data qualifies; a derived T narrows the step to that kind.
    if (auto* data = dynamic_cast<T*>(NotationOf(e)))
      if (auto* copy = EditCopy<T>(list, data)) change(*data, *copy);
  });
}

}  // namespace

void CGrafton::OnMakeSize(UINT id) {
  const int cue = id == ID_MAKE_CUE_SIZE ? 1 : 0;
  // The same flag picks the undo label and the value written: 1 gives "Make Cue Size", 0 gives
  // "Make Normal Size".
  EditSelectedData<DCsvBase>(m_pPerformance, GetDocument(), Loaded(cue ? 14129 : 14130),
                             [cue](DCsvBase&, DCsvBase& copy) { copy.SetCue(cue); });
}

void CGrafton::OnAccidentalPosition(UINT id) {
  // For accidentals location 1 means above. Accents use the opposite sense, so the two handlers
  // cannot share a value.
  const int above = id == ID_ACCIDENTAL_ABOVE ? 1 : 0;
  EditSelectedData<DCsvAccidental>(m_pPerformance, GetDocument(), "Edit Accidental",
                                   [above](DCsvAccidental&, DCsvAccidental& copy) { copy.SetLocation(above, 1); });
}

void CGrafton::OnAccidentalParentheses() {
  // Each element is toggled from its own present state, read from the original. In a mixed
  // selection those with parentheses lose them and those without gain them.
  EditSelectedData<DCsvAccidental>(
      m_pPerformance, GetDocument(), "Edit Accidental",
      [](DCsvAccidental& data, DCsvAccidental& copy) { copy.SetParen(data.GetParen() ? 0 : 1, 1); });
}

void CGrafton::OnAccentPosition(UINT id) {
  // For accents location 1 means below, and any id other than ID_ACCENT_ABOVE gives it.
  const int below = id == ID_ACCENT_ABOVE ? 0 : 1;
  EditSelectedData<DCsvAccent>(m_pPerformance, GetDocument(), "Edit Accent",
                               [below](DCsvAccent&, DCsvAccent& copy) { copy.SetLocation(below, 1); });
}

void CGrafton::OnTextAlignment(UINT id) {
  // The range test guards the table index below. The ids must stay consecutive in the order left,
  // centre, right, matching kAlignment: ID_TEXT_LEFT gives index 0 and ID_TEXT_RIGHT gives 2.
  if (id < ID_TEXT_LEFT || id > ID_TEXT_RIGHT) return;
  static const BYTE kAlignment[] = {DCsvText::kLeft, DCsvText::kCentre, DCsvText::kRight};
  const BYTE alignment = kAlignment[id - ID_TEXT_LEFT];
  EditSelectedData<DCsvText>(m_pPerformance, GetDocument(), "Edit Text",
                             [alignment](DCsvText&, DCsvText& copy) { copy.SetTextAlignment(alignment, 0); });
}

void CGrafton::OnNoteStem(UINT id) {
  MCOpusDoc* document = GetDocument();
  // Tested before the command is allocated, so an early return leaves nothing behind.
  if (!document || !m_pPerformance) return;
  auto* edit = new CCsvEditStem;
  CTypedPtrList<MCEventList, ECBase*>& selection = document->GetSelection();
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    ECBase* e = selection.GetNext(pos);
    if (!dynamic_cast<DCsvNotate*>(NotationOf(e))) continue;
    // Direction 1 is down; any other id this handler gets sets 0.
    if (CCsvEditStemItem* item = edit->EditStem(e)) item->SetStemDirection(id == ID_STEMS_DOWN ? 1 : 0);
  }
  MCCommandList list;
  list.AddTail(edit);
  ApplyStep(m_pPerformance, document, list, Loaded(14104));
}

void CGrafton::OnNoteEnharmonic() {
  EditSelectedData<DCsvNotate>(m_pPerformance, GetDocument(), Loaded(14105),
                               [](DCsvNotate&, DCsvNotate& copy) { copy.GetSpelling().ToggleEnharmonic(); });
}

void CGrafton::OnNoteGroupCommand(UINT id) {
  MCOpusDoc* document = GetDocument();
  if (!document || !m_pPerformance) return;
  CsvEventList ordered;
  // The parsers below walk this ordered list rather than the selection, so the run they cut out
  // does not depend on the order in which elements were selected.
  CollectByVoiceAndTrack(document->GetSelection(), ordered);
  MCCommandList list;
  POSITION pos = ordered.GetHeadPosition();
  // Each pass lets the parser for the command move pos on and fill a fresh run. A return of 0 ends
  // the loop and that pass's run is not used; an empty run with a non-zero return is merely
  // skipped. An id that is none of the three ends the loop at once, and the empty list then makes
  // no undo step.
  for (;;) {
    CsvEventList run;
    int more = 0;
    if (id == ID_CONSOLIDATE_TIES)
      more = CCsvConsolidateTies::ParseSelection(ordered, pos, run);
    else if (id == ID_BEAM_NOTES)
      more = CCsvJoinBeam::ParseSelection(ordered, pos, run);
    else if (id == ID_BREAK_BEAM)
      more = CCsvBreakBeam::ParseSelection(ordered, pos, run);
    if (!more) break;
    if (run.IsEmpty()) continue;
    // The casts give the branches of the conditional one common type, which three unrelated
    // pointer types would not have.
    CCBase* command = id == ID_CONSOLIDATE_TIES ? static_cast<CCBase*>(new CCsvConsolidateTies(run))
                      : id == ID_BEAM_NOTES     ? static_cast<CCBase*>(new CCsvJoinBeam(run))
                                                : static_cast<CCBase*>(new CCsvBreakBeam(run));
    // The two beam commands are set synchronous one by one, the tie command is not. ApplyStep sets
    // the list as a whole.
    if (id != ID_CONSOLIDATE_TIES) command->SetSynchronous(1);
    list.AddTail(command);
  }
  // However many runs were found, they share one label and one undo step.
  const UINT label = id == ID_CONSOLIDATE_TIES ? 14106 : id == ID_BEAM_NOTES ? 14107 : 14108;
  ApplyStep(m_pPerformance, document, list, Loaded(label));
}

void CGrafton::OnNoteGlissando() {
  auto* glissando = new ECGlissando;
  CGlissandoCursor tool(this);
  if (!tool.Apply(glissando, nullptr)) glissando->Unref(1);
}

// The tie tool releases the tie it is given once it has applied; a refused
// one is released here.
void CGrafton::OnNoteTie() {
  auto* tie = new ECTie;
  CTieCursor tool(this);
  if (!tool.Apply(tie, nullptr)) {
    tie->Ref();
    tie->Unref(1);
  }
}

// The slur goes into the score with its add; a refused one is released.
void CGrafton::OnNoteSlur() {
  auto* slur = new ECSlur;
  CSlurCursor tool(this);
  if (!tool.Apply(slur, nullptr)) {
    slur->Ref();
    slur->Unref(1);
  }
}

namespace {

// The element's three style bits with the command's one set; the edit
// item's copy of the element takes them.
void SetStyleOn(MCCommandList& list, ECText* text, int bit) {
  // The style bits belong to the element itself, so this goes through the element edit (21) and
  // not the data edit (23) that EditCopy uses.
  auto* edit = static_cast<CCEdit*>(list.GetCommand(21, RUNTIME_CLASS(CCEdit)));
  CCEditItem* item = edit ? edit->EditEvent(text) : nullptr;
  auto* copy = item ? dynamic_cast<ECText*>(item->GetNewEvent()) : nullptr;
  if (!copy) return;
  // Starting from the present bits makes the command additive: Bold on italic text turns {0, 1, 0}
  // into {1, 1, 0}, and Bold on bold text leaves it bold. No style is ever cleared here.
  int bits[3] = {text->IsBold(), text->IsItalic(), text->IsUnderline()};
  // A bit outside 0 to 2 sets nothing. OnTextStyle passes -1 for a frame, and the three styles are
  // then carried over as they are.
  if (bit >= 0 && bit < 3) bits[bit] = 1;
  copy->SetBold(bits[0]);
  copy->SetItalic(bits[1]);
  copy->SetUnderline(bits[2]);
}

}  // namespace

void CGrafton::OnTextStyle(UINT id) {
  // The ids must stay consecutive from bold to frame, since the distance from ID_TEXT_BOLD is used
  // as the index of the style bit.
  if (id < ID_TEXT_BOLD || id > ID_TEXT_FRAME) return;
  const int frame = id == ID_TEXT_FRAME ? 1 : 0;
  StepOverSelection(m_pPerformance, GetDocument(), "Edit Text", [&](MCCommandList& list, ECBase* e) {
    auto* text = dynamic_cast<ECText*>(e);
    auto* data = dynamic_cast<DCsvText*>(NotationOf(e));
    // Both halves are needed, because the style goes into the element and the box into its
    // notation data.
    if (!text || !data) return;
    SetStyleOn(list, text, frame ? -1 : (int)(id - ID_TEXT_BOLD));
    // The frame command only turns the box on. For the other styles the present box setting is
    // written back unchanged.
    if (auto* copy = EditCopy<DCsvText>(list, data)) copy->SetBoxText(frame ? 1 : data->GetBoxText());
  });
}

void CGrafton::OnLyricStyle(UINT id) {
  if (id < ID_LYRIC_BOLD || id > ID_LYRIC_UNDERLINE) return;
  StepOverSelection(m_pPerformance, GetDocument(), "Edit Lyric", [&](MCCommandList& list, ECBase* e) {
    // Only the element is edited, so a lyric without notation data is styled too.
    if (auto* lyric = dynamic_cast<ECLyric*>(e)) SetStyleOn(list, lyric, (int)(id - ID_LYRIC_BOLD));
  });
}

void CGrafton::OnLyricAddVerse() {
  StepOverSelection(m_pPerformance, GetDocument(), Loaded(14131), [](MCCommandList& list, ECBase* e) {
    auto* lyric = dynamic_cast<ECLyric*>(e);
    auto* data = dynamic_cast<DCsvLyric*>(NotationOf(e));
    ECBase* measure = e->GetAncestor(32, -1);
    // The measure is needed as the parent under which the new element is added; a lyric without
    // one is passed over.
    if (!lyric || !data || !measure) return;
    CString number;
    // The text is the lyric's own verse number and a full stop, so a lyric of verse 2 gets "2.".
    number.Format("%d.", (int)lyric->GetVerse());
    auto* verse = new ECLyric(number);
    verse->SetAuxType(3);
    // The number shares voice, track, time and verse with the lyric it belongs to.
    verse->SetVoiceTrack(lyric->GetVoiceTrack());
    verse->SetTime(lyric->GetTime());
    verse->SetVerse(lyric->GetVerse());
    // Base, position and type are copied from the lyric so that the number is laid out like it;
    // the spacing is set to 0 instead. If no such data can be had, the number is still added,
    // without these settings.
    if (auto* made = dynamic_cast<DCsvLyric*>(verse->GetData(2, 1))) {
      made->SetBase(data->GetBase(1), data->GetBase(0));
      made->SetLyricPosition(data->GetLyricPosition());
      made->SetLyricType(data->GetLyricType());
      made->SetSpacing(0);
    }
    auto* add = static_cast<CCAdd*>(list.GetCommand(0, RUNTIME_CLASS(CCAdd)));
    // The element is only queued here. It enters the score when StepOverSelection applies the
    // list, together with the numbers for the other selected lyrics.
    add->Add(verse, measure, FCMidi::MidiNull());
  });
}

// Adds to result the measures of each selected measure's track from the start of its system up to
// a limit. Mode 0 stops at the end of the system, mode 1 at the end of the page, and a higher mode
// runs to the last measure. The result is left as it was when there is no layout or conductor
// staff.
void CGrafton::ExpandMeasures(CTypedPtrList<MCEventList, ECBase*>& selection,
                              CTypedPtrList<MCEventList, ECBase*>& result, int mode) {
  MCLayout* layout = GetSelectedLayout();
  ECConductor* conductor = GetConductor();
  ECConductorStaff* staves = conductor ? conductor->GetConductorStaff() : nullptr;
  if (!layout || !staves) return;
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    ECBase* measure = selection.GetNext(pos);
    if (!measure || measure->GetEventId() != 32) continue;
    // These defaults cover the whole track, and for layout type 1 they stay, whatever the mode.
    MCTime start = MCTime::TimeZero(), end = MCTime::TimeMax();
    if (layout->GetLayoutType() != 1) {
      MCTime at = *measure->GetTime();
      int pageIndex = -1, systemIndex = -1;
      MCPage* page = layout->GetPage(at, &pageIndex);
      MCSystem* system = page ? page->GetSystem(at, &systemIndex) : nullptr;
      // Having a system implies having a page, so page is used below without a test of its own.
      if (!system) continue;
      start = *system->GetTime();
      MCPage* nextPage = layout->GetPage(pageIndex + 1, 0);
      MCSystem* nextSystem = page->GetSystem(systemIndex + 1, 0);
      // In the last system of a page mode 0 has no next system and falls through to the start of
      // the next page, which is the same boundary. On the last page end stays at TimeMax.
      if (mode == 0 && nextSystem)
        end = *nextSystem->GetTime();
      else if (mode <= 1 && nextPage)
        end = *nextPage->GetTime();
    }
    const int track = measure->GetTrack();
    // Measures are numbered from 1 within the track, and a null marks the end of them.
    for (int n = 1;; ++n) {
      ECBase* m = staves->GetMeasure(track, n);
      if (!m) break;
      const MCTime& t = *m->GetTime();
      // Measures before the start are skipped, but the first one at or past the end stops the
      // walk, so this relies on time order. The end is exclusive: the measure that opens the next
      // system is not taken.
      if (t < start) continue;
      if (!(t < end)) break;
      // Two selected measures in one system yield the same range, so each measure is looked up
      // before it is added.
      if (!result.Find(m)) result.AddTail(m);
    }
  }
}

void CGrafton::OnMeasureSelect(UINT id) {
  MCOpusDoc* document = GetDocument();
  // The ids must be consecutive with ID_SELECT_STAFF last; the distance from ID_EXTEND_SYSTEM is
  // the mode given to ExpandMeasures.
  if (!document || !m_pPerformance || id < ID_EXTEND_SYSTEM || id > ID_SELECT_STAFF) return;
  CTypedPtrList<MCEventList, ECBase*> staves;
  CTypedPtrList<MCEventList, ECBase*>& selection = document->GetSelection();
  if (id == ID_SELECT_STAFF) {
    for (POSITION pos = selection.GetHeadPosition(); pos;)
      if (ECBase* staff = selection.GetNext(pos)->GetAncestor(55, -1)) staves.AddTail(staff);
  } else {
    ExpandMeasures(selection, staves, (int)(id - ID_EXTEND_SYSTEM));
  }
  // Finding nothing leaves the present selection alone.
  if (staves.IsEmpty()) return;
  // Only the selection changes, so no undo step is opened and the document is not marked as
  // modified.
  auto* select = new SCSelection(1701, &staves);
  select->SetSynchronous(1);
  select->Apply(m_pPerformance);
}

// ---------------------------------------------------------------------------
// Nudging.

int CGrafton::IsSequenceBusy(CSequence* sequence) { return sequence && sequence->TestState(kBusyStates) ? 1 : 0; }

// GetKeyState sets the high bit while the key is down.
void CGrafton::OnArrowKey(UINT key) { Nudge(key, (::GetKeyState(VK_SHIFT) & 0x8000) != 0); }

// Collects the edits for one arrow press, applies them as one step, then sounds the notes whose
// pitch was changed. Returns 1 if a step was made and 0 if the key had no effect. The range test
// works because the codes run left, up, right, down without a gap.
int CGrafton::Nudge(UINT key, int shift) {
  MCOpusDoc* document = GetDocument();
  if (!document || !m_pPerformance || key < VK_LEFT || key > VK_DOWN) return 0;
  const int notehead = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  // A step is half a notehead, or one and a half with Shift, rounded half away from zero. A height
  // of 15 gives 7.5, so 8, and with Shift 22.5, so 23.
  const int step = (int)std::lround(notehead / 2.0 * (shift ? 3 : 1));
  const int dx = key == VK_LEFT ? -step : key == VK_RIGHT ? step : 0;
  // Up is positive: offsets count y upward.
  const int dy = key == VK_UP ? step : key == VK_DOWN ? -step : 0;
  const BYTE layout = (BYTE)GetSelectedLayoutIndex();
  MCCommandList list;
  // Notes with their new keys, kept back until the step has been applied.
  std::vector<std::pair<ECBase*, int>> sounded;
  CTypedPtrList<MCEventList, ECBase*>& selection = document->GetSelection();
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    ECBase* e = selection.GetNext(pos);
    DCsvBase* data = NotationOf(e);
    if (!data) continue;
    const int id = e->GetEventId();
    switch (id) {
      // For these two kinds the vertical arrows change the pitch and the horizontal ones the drawn
      // position. The pitch moves by one semitone whatever the step, so Shift makes no difference
      // to it.
      case 37:
      case 27: {
        auto* engine = dynamic_cast<DCsqNote*>(e->GetData(0, 0));
        if (dy && engine) {
          auto* edit = static_cast<CCEditData*>(list.GetCommand(23, RUNTIME_CLASS(CCEditData)));
          CCEditDataItem* item = edit->EditData(engine, 0);
          if (auto* copy = item ? dynamic_cast<DCsqNote*>(item->GetNewData()) : nullptr) {
            // The key is held to 0 to 127; at 127 an upward nudge leaves it at 127, and the note
            // is still sounded.
            const int key = std::clamp(copy->GetNoteOnData().GetDataByte1() + (dy > 0 ? 1 : -1), 0, 127);
            copy->ChangeMidiPitch(key);
            sounded.emplace_back(e, key);
          }
        }
        if (dx)
          if (auto* copy = EditCopy<DCsvBase>(list, data))
            copy->SetOffset(copy->GetOffset(layout, 0, 0) + CPoint(dx, 0), layout, 0, 0);
        break;
      }
      // Moving a barline means changing the width of the conductor measure above it, so only left
      // and right count, and barlines of type 4 stay put.
      case 5: {
        auto* barline = static_cast<ECBarline*>(e);
        if (!dx || barline->GetBarlineType() == 4) break;
        ECBase* column = e->GetAncestor(16, -1);
        auto* measure = column ? dynamic_cast<DCsvConductorMeasure*>(NotationOf(column)) : nullptr;
        // A barline outside a conductor measure ends the command unapplied.
        if (!measure) return 0;
        // The width is computed from the original measure, not from the copy. Barlines of several
        // staves selected in one measure therefore all arrive at the same width instead of adding
        // up their steps.
        if (auto* copy = EditCopy<DCsvConductorMeasure>(list, measure)) {
          // A measure is never narrower than one notehead.
          const int width = std::max(notehead, measure->GetWidthForLayout(layout) + dx);
          // With a notehead of 16 and a step of 8, a width of 20 nudged left would be 12 and is
          // held at 16. The width applies to the selected layout only.
          copy->SetWidthForLayout(width, layout);
          copy->SetWidth(width, layout, 0);
          copy->SetWidthOverride(layout, 1);
        }
        break;
      }
      // This kind moves only vertically. Its two offsets are each read and raised by the same
      // amount, so any difference between them is kept.
      case 7:
        if (dy)
          if (auto* copy = EditCopy<DCsvBase>(list, data))
            for (int p = 0; p < 2; ++p) copy->SetOffset(copy->GetOffset(layout, p, 0) + CPoint(0, dy), layout, p, 0);
        break;
      case 21:
      case 24:
      case 26:
      case 30:
      case 43:
      case 57:
      case 62:
      case 65:
      case 54:
      case 60: {
        auto* copy = EditCopy<DCsvBase>(list, data);
        if (!copy) break;
        // The split selected on the original decides which part moves.
        const int split = data->GetSelectedSplit();
        const CPoint moved = copy->GetOffset(layout, 0, split) + CPoint(dx, dy);
        copy->SetOffset(moved, layout, 0, split);
        // For these two kinds offsets 1 to 3 are given the new value of offset 0, so all four are
        // equal afterwards.
        if (id == 54 || id == 60) {
          for (int p = 1; p < 4; ++p) copy->SetOffset(moved, layout, p, split);
        } else {
          // The other kinds set one further offset to the same value: number 3 for dynamics of
          // type 14 or 15, number 1 for everything else.
          auto* dynamic = id == 21 ? dynamic_cast<ECDynamic*>(e) : nullptr;
          const BYTE type = dynamic ? dynamic->GetDynamicType() : 0;
          copy->SetOffset(moved, layout, dynamic && (type == 14 || type == 15) ? 3 : 1, split);
        }
        break;
      }
      // A measure is nudged by trading ledger space of its staff within the system, so only up and
      // down count and the size of the step does not matter.
      case 32: {
        MCLayoutMgr* mgr = GetLayoutMgr();
        MCLayout* selected = GetSelectedLayout();
        if (!dy || !mgr || !selected) break;
        MCTime at = *e->GetTime();
        int pageIndex = -1, systemIndex = -1;
        MCPage* page = selected->GetPage(at, &pageIndex);
        MCSystem* system = page ? page->GetSystem(at, &systemIndex) : nullptr;
        if (!system) break;
        auto* edit = static_cast<CCsvEditLayout*>(list.GetCommand(3004, RUNTIME_CLASS(CCsvEditLayout)));
        CCsvEditLayoutItem* item = edit ? edit->ChangeLayout(mgr, system, 1, -1, -1) : nullptr;
        auto* target = item ? static_cast<MCSystem*>(item->GetNewEvent()) : nullptr;
        if (!target) break;
        // Tracks count from 1, staves in the system from 0.
        const int staff = e->GetTrack() - 1;
        int above = target->GetLedgersAboveStaff(staff), below = target->GetLedgersBelowStaff(staff);
        // One unit passes from one side to the other and the sum stays the same: 4 above and 6
        // below become 3 and 7 on an upward nudge. A side already at 0 has nothing to give, and
        // the values are written back unchanged.
        if (dy > 0 && above > 0) {
          --above;
          ++below;
        } else if (dy < 0 && below > 0) {
          --below;
          ++above;
        }
        target->SetLedgersAboveStaff(staff, (BYTE)above);
        target->SetLedgersBelowStaff(staff, (BYTE)below);
        break;
      }
      // Without this case the default below would shift these elements.
      case 55: break;
      default:
        if (auto* copy = EditCopy<DCsvBase>(list, data))
          copy->SetOffset(copy->GetOffset(layout, 0, 0) + CPoint(dx, dy), layout, 0, 0);
        break;
    }
  }
  CString format, label;
  format.LoadString(14110);
  // The label names the kind of the selection as a whole. The cast hands the variable arguments a
  // plain character pointer.
  label.Format(format, (const char*)GetEventString(selection.GetEventType()));
  if (!ApplyStep(m_pPerformance, document, list, label)) return 0;
  // Played only after the step, so a nudge that changed nothing stays silent.
  for (auto& [note, key] : sounded) PlayNudgedNote(note, key);
  return 1;
}

void CGrafton::PlayNudgedNote(ECBase* note, int key) {
  MCOpusDoc* document = GetDocument();
  // The preference counts as on when it has never been set.
  if (!note || !document || !LoadIntPreference("Settings", "PlayNotes", 1)) return;
  CSequence* sequence = document->GetSequence();
  if (IsSequenceBusy(sequence)) return;
  DCsqTrack* track = DCsqTrack::GetTrackData(note, 1, sequence);
  const int voice = note->GetVoice();
  // A voice outside 0 to 15 uses the map's entry 15.
  MCVoiceMap* map = track ? track->GetVoiceMap((unsigned)(voice < 0 || voice > 15 ? 15 : voice)) : nullptr;
  if (!map) return;
  // Stays 0 unless the track is a staff whose envelope has a value at the note's time. The
  // fraction is cut off toward zero: 1.9 gives 1 and -1.9 gives -1.
  int transposition = 0;
  if (auto* staff = dynamic_cast<DCsqStaff*>(track))
    if (ECEnvelope* env = staff->GetTranspositionEnv(0)) {
      float value = 0.0f;
      if (env->GetValue(*note->GetTime(), value, 0)) transposition = (int)value;
    }
  auto* engine = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
  // A note without sequencer data sounds at velocity 100.
  const int velocity = engine ? engine->GetNoteOnData().GetDataByte2() : 100;
  FCMidi on;
  on.SetStatusMSB(0x90);
  // The low nibble carries the channel, so channel 9 makes the status byte 0x99.
  on.SetStatusLSB((unsigned char)(map->GetChannel() & 0x0F));
  // A data byte is 7 bits: the transposed key is held to the MIDI range.
  on.SetDataByte1((unsigned char)std::clamp(key + transposition, 0, 127));
  // At least 1, because MIDI reads a note-on with velocity 0 as a note-off, which is just how the
  // ending message below is made.
  on.SetDataByte2((unsigned char)std::clamp(velocity, 1, 127));
  FCMidi off = on;
  off.SetDataByte2(0);
  if (CPortlane* portlane = CPortlane::GetPortlane())
    portlane->SendMidiNote(map->GetDevice(), on.GetValue(), off.GetValue(), 250, 0);
}

// ---------------------------------------------------------------------------
// Layouts and guidelines.

void CGrafton::OnXRayMode() {
  MCLayoutMgr* mgr = GetLayoutMgr();
  if (!mgr) return;
  mgr->SetXRayMode(mgr->IsXRayMode() ? 0 : 1);
  // The view is marked for drawing before RedrawWindow, which repaints at once and does not wait
  // for the message loop.
  SetNeedsDraw(TRUE);
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CGrafton::OnUpdateXRayMode(CCmdUI* ui) {
  MCLayoutMgr* mgr = GetLayoutMgr();
  ui->Enable(m_nViewMode == 1);
  // The mode may still be on in the layout manager while another view mode is shown; the check
  // mark then stays off.
  ui->SetCheck(m_nViewMode == 1 && mgr && mgr->IsXRayMode() ? 1 : 0);
}

void CGrafton::OnUpdateAddLayout(CCmdUI* ui) { ui->Enable(m_nViewMode == 1); }
void CGrafton::OnUpdateRemoveLayout(CCmdUI* ui) { ui->Enable(m_nViewMode == 1); }
void CGrafton::OnUpdateEditLayout(CCmdUI* ui) { ui->Enable(TRUE); }

void CGrafton::SelectLayout(int index) {
  // The upper limit protects the narrowing below: as an unsigned char 256 would turn into 0 and
  // select the first layout.
  if (!m_pPerformance || index < 0 || index > 255) return;
  // A notification bracket, not an undo step: choosing a layout leaves the undo list alone here.
  MCCommandMgr::BeginNotify(m_pPerformance);
  auto* edit = new CCsvEditLayout;
  edit->ChangeLayout((unsigned char)m_nViewMode, (unsigned char)index);
  edit->SetSynchronous(1);
  edit->Apply(m_pPerformance);
  MCCommandMgr::EndNotify(m_pPerformance);
}

void CGrafton::OnSelectLayout() {
  if (m_pWizardBar) SelectLayout(m_pWizardBar->GetLayoutIndex());
}

namespace {

void RefillBar(CScoreBar* bar) {
  if (!bar) return;
  // The list is filled first, since UpdateData(FALSE) then carries the bar's values to its
  // controls, which exist only once it has a window.
  bar->FillLayouts();
  if (bar->m_hWnd) bar->UpdateData(FALSE);
}

}  // namespace

void CGrafton::OnAddLayout() {
  MCOpusDoc* document = GetDocument();
  if (!document || m_nViewMode != 1) return;
  CLayoutDlg sheet;
  sheet.SetDocument(document);
  // A null layout starts the sheet without an existing one to edit; OnEditLayout passes the
  // selected one.
  sheet.EditLayout(nullptr);
  RefillBar(m_pWizardBar);
}

void CGrafton::OnEditLayout() {
  MCOpusDoc* document = GetDocument();
  MCLayout* layout = GetSelectedLayout();
  if (!document || !layout) return;
  // View mode 0 has a dialog of its own for track layouts; other modes use the sheet.
  if (m_nViewMode == 0) {
    CTrackLayoutDlg dialog(this);
    dialog.EditLayout(document, layout);
  } else {
    CLayoutDlg sheet;
    sheet.SetDocument(document);
    sheet.EditLayout(layout);
  }
  RefillBar(m_pWizardBar);
}

void CGrafton::OnRemoveLayout() {
  MCLayoutMgr* mgr = GetLayoutMgr();
  ECConductor* conductor = GetConductor();
  if (!mgr || !conductor || !m_pPerformance || m_nViewMode != 1) return;
  // The removal goes straight to the layout manager and not through an undo step, so consent is
  // asked before anything is touched.
  MCWarnDialog warn(13387, 13388);
  if (!warn.OkToProceed()) return;
  const int index = mgr->GetSelectedLayoutIndex();
  // Layout 0 is never removed, which leaves it as the one to fall back on below.
  if (index <= 0 || !mgr->RemoveLayout(index)) return;
  // Offsets are stored by layout index, as Nudge writes them, so those of the removed index are
  // cleared only once the removal has succeeded.
  ACRemoveOffsets offsets((unsigned char)index);
  offsets.Apply(conductor);
  // SelectLayout reads the view mode, so it is set first.
  m_nViewMode = 1;
  SelectLayout(0);
  if (m_pWizardBar) m_pWizardBar->SetLayoutIndex(0);
  RefillBar(m_pWizardBar);
}

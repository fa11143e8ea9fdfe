// The note page (voice, notehead, stem direction and height) and the
// grace-note page (the same, with the slash and the slur to the main note).
// Stems change through the stem command, one item per lone note, chord or
// beam group.
#include "grafton/CCsvEditStem.h"
#include "grafton/DCsvGraceNote.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/kinds/ECNote.h"
#include "penwork/PenworkIdsII.h"
#include "penwork/PenworkPagesII.h"

using namespace penwork;

// Maps the button index to the stored notehead style: button 0 stands for style 5, button 4 for
// style 0. Each style from 0 to 11 occurs once, so the reverse lookup in DoDataExchange has one
// answer.
const int PCsvNote::kHeads[12] = {5, 10, 2, 8, 0, 9, 11, 1, 3, 4, 6, 7};

namespace {
// Accepts both ids because the grace-note page, which handles id 27, runs through the same base
// methods.
bool IsNoteKind(ECBase* element) { return element && (element->GetEventId() == 37 || element->GetEventId() == 27); }
}  // namespace

IMPLEMENT_DYNCREATE(PCsvNote, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvNote, PCsvPage)
ON_CBN_SELCHANGE(IDC_NOTE_VOICE, OnVoice)
ON_CONTROL_RANGE(BN_CLICKED, IDC_NOTE_HEAD_FIRST, IDC_NOTE_HEAD_LAST, OnHead)
ON_CONTROL_RANGE(BN_CLICKED, IDC_NOTE_STEM_UP, IDC_NOTE_STEM_DOWN, OnStem)
ON_CONTROL(MCSpinEdit::kChanged, IDC_NOTE_HEIGHT, OnHeight)
END_MESSAGE_MAP()

PCsvNote::PCsvNote() : PCsvPage(IDD_PCSV_NOTE, 4) {}
// Lets a derived page bring its own dialog and more fields; the grace-note page passes 6, the four
// here plus slash and slur.
PCsvNote::PCsvNote(UINT templateId, int fields) : PCsvPage(templateId, fields) {}

// Builds a sample note for each picture button, so the twelve heads and two stems are shown by
// real notes carrying the style or direction the button stands for.
BOOL PCsvNote::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  auto subclass = [this](MCMusicButton& button, UINT id, ECNote* note) {
    // A note that was not taken by the button and has no references would be lost, so it is
    // deleted here.
    if (!button.SubclassMusicButton(id, this, note) && note->GetRefCount() == 0) delete note;
  };
  for (int i = 0; i < 12; ++i) {
    auto* note = new ECNote(MCTime(0.0f), MCTime(1.0f));
    if (auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1))) data->SetNoteheadStyle((unsigned char)kHeads[i], 1);
    subclass(m_wndHeads[i], IDC_NOTE_HEAD_FIRST + (UINT)i, note);
  }
  for (int j = 0; j < 2; ++j) {
    auto* note = new ECNote(MCTime(0.0f), MCTime(1.0f));
    if (auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1))) {
      // The loop index is the stored direction: 0 for up, 1 for down. OnStem and DoDataExchange
      // rely on the same numbering.
      data->SetStemDirection(j, 1);
      // The stem stands right of an up-stem notehead, left of a down-stem one.
      data->SetStemSide(j == 0 ? 1 : 0, 1);
    }
    subclass(m_wndStems[j], IDC_NOTE_STEM_UP + (UINT)j, note);
  }
  m_wndHeight.SubclassSpinEdit(IDC_NOTE_HEIGHT, this, 0);
  m_wndHeight.SetRange(0, kMaxStemHeight);
  return TRUE;
}

// Gathers the four fields shared by notes and grace notes. An element that is no note or has no
// notation data is passed over, its voice included.
void PCsvNote::UpdatePage() {
  PCsvPage::UpdatePage();
  if (m_wndHeight.m_hWnd) m_wndHeight.SetIndeterminate(FALSE);
  // Resets just this class's fields. The grace-note page keeps slash and slur in the same m_states
  // and resets them itself.
  for (int field = kVoice; field <= kStemHeight; ++field) m_states.Set(field, PFieldStates::kUnset);
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  // Tests the four own fields instead of the whole m_states: on the grace-note page slash and slur
  // are not merged in this loop, so waiting for them would prevent the early stop.
  auto allMixed = [this] {
    for (int field = kVoice; field <= kStemHeight; ++field)
      if (m_states.Get(field) != PFieldStates::kMixed) return false;
    return true;
  };
  for (POSITION pos = events->GetHeadPosition(); pos && !allMixed();) {
    ECBase* element = events->GetNext(pos);
    auto* data = IsNoteKind(element) ? dynamic_cast<DCsvNote*>(NotationData(element)) : nullptr;
    if (!data) continue;
    m_states.Merge(kVoice, m_nVoice, element->GetVoice(), -1);
    m_states.Merge(kHead, m_nHead, (int)data->GetNoteheadStyle(), -1);
    m_states.Merge(kStemDirection, m_nStemDirection, data->GetStemDirection(), -1);
    if (m_states.MergeKeep(kStemHeight, m_nStemHeight, data->GetStemLength(0)) && m_wndHeight.m_hWnd)
      m_wndHeight.SetIndeterminate(TRUE);
  }
}

void PCsvNote::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  if (!m_wndHeight.m_hWnd) return;
  const PValueTable heads(kHeads);
  if (pDX->m_bSaveAndValidate) {
    // The combo box gives -1 when nothing is selected; the voice field then keeps its value.
    int voice = -1;
    DDX_CBIndex(pDX, IDC_NOTE_VOICE, voice);
    if (voice >= 0) m_nVoice = voice;
    int index = -1;
    DDX_MCButtonRadio(pDX, IDC_NOTE_HEAD_FIRST, index);
    m_nHead = heads.ValueAt(index);
    index = -1;
    DDX_MCButtonRadio(pDX, IDC_NOTE_STEM_UP, index);
    m_nStemDirection = index == 1 ? 1 : 0;
    // The spin keeps 16 bits and the stem a byte: a height typed outside
    // 0..255 is refused before it is stored wrapped.
    if (m_states.IsChanged(kStemHeight) && !m_wndHeight.GetIndeterminate()) {
      // The height goes through a local variable. If the exchange or the range check fails, it
      // throws before the assignment, and m_nStemHeight keeps its old value.
      int height = 0;
      DDX_Text(pDX, IDC_NOTE_HEIGHT, height);
      DDV_MinMaxInt(pDX, height, 0, kMaxStemHeight);
      m_nStemHeight = height;
    }
    return;
  }
  // Setting the spin below can lead to OnHeight, which must not take the loaded number for a
  // change by the user.
  m_bLoading = TRUE;
  // A mixed voice is passed as -1, which leaves the combo box without a selection.
  int voice = m_states.Get(kVoice) == PFieldStates::kMixed ? -1 : m_nVoice;
  DDX_CBIndex(pDX, IDC_NOTE_VOICE, voice);
  int index = m_nHead < 0 ? -1 : heads.IndexOf(m_nHead);
  DDX_MCButtonRadio(pDX, IDC_NOTE_HEAD_FIRST, index);
  // A direction other than 0 or 1 selects neither stem button.
  index = m_nStemDirection == 0 || m_nStemDirection == 1 ? m_nStemDirection : -1;
  DDX_MCButtonRadio(pDX, IDC_NOTE_STEM_UP, index);
  const BOOL mixed = m_states.Get(kStemHeight) == PFieldStates::kMixed;
  // The order matters: the number is set in the normal state and the indeterminate state comes
  // last, so a mixed height does not end up shown as one definite number.
  m_wndHeight.SetIndeterminate(FALSE);
  m_wndHeight.SetValue(m_nStemHeight);
  if (mixed) m_wndHeight.SetIndeterminate(TRUE);
  m_bLoading = FALSE;
}

void PCsvNote::OnHead(UINT id) {
  CheckMCButtonRadioItem(this, IDC_NOTE_HEAD_FIRST, IDC_NOTE_HEAD_LAST, id);
  // The ids run in button order, so the offset is the index into kHeads; the field holds the
  // stored style, not the index.
  m_nHead = kHeads[id - IDC_NOTE_HEAD_FIRST];
  OnFieldChanged(kHead);
}

void PCsvNote::OnStem(UINT id) {
  CheckMCButtonRadioItem(this, IDC_NOTE_STEM_UP, IDC_NOTE_STEM_DOWN, id);
  m_nStemDirection = (int)(id - IDC_NOTE_STEM_UP);
  OnFieldChanged(kStemDirection);
}

void PCsvNote::OnHeight() {
  if (m_bLoading) return;
  // Typing replaces the empty text of mixed heights.
  if (m_wndHeight.GetIndeterminate() && m_wndHeight.GetWindowTextLength() > 0) m_wndHeight.SetIndeterminate(FALSE);
  OnFieldChanged(kStemHeight);
}

// Changes take three routes: the voice goes to the edited element, the notehead to the edited
// notation data, and stem direction and height to a stem command. The voice comes first because it
// needs no notation data, while the other two do.
void PCsvNote::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!IsNoteKind(event)) return;
  PCsvPage::UpdateEvent(event, commands);
  if (m_states.IsChanged(kVoice) && m_nVoice >= 0 && m_nVoice <= 7)
    if (ECBase* copy = EditedElement(commands, event))
      if (MCVoiceTrack* word = copy->GetVoiceTrack()) word->SetVoice((unsigned)m_nVoice);
  // Without notation data the element takes only its voice.
  DCsvBase* data = NotationData(event);
  if (!data) return;
  // A style of -1 from a mixed selection is not written; the cast would make it 255.
  if (m_states.IsChanged(kHead) && m_nHead >= 0)
    if (auto* copy = dynamic_cast<DCsvNote*>(EditedData(commands, data)))
      copy->SetNoteheadStyle((unsigned char)m_nHead, 1);
  const BOOL direction = m_states.IsChanged(kStemDirection), height = m_states.IsChanged(kStemHeight);
  if (!direction && !height) return;
  // The stem command is obtained from the same command collection, and EditStem supplies the item
  // for this event. A null command or item ends the method, with voice and notehead already
  // handled.
  auto* command = dynamic_cast<CCsvEditStem*>(commands.GetCommand(3012, RUNTIME_CLASS(CCsvEditStem)));
  CCsvEditStemItem* item = command ? command->EditStem(event) : nullptr;
  if (!item) return;
  // Each setting is passed on only if it was changed, so altering the height alone sets no
  // direction in the item.
  if (direction) item->SetStemDirection(m_nStemDirection);
  if (height) item->SetStemLength((unsigned char)m_nStemHeight);
}

// ---------------------------------------------------------------------------
// Grace notes.

IMPLEMENT_DYNCREATE(PCsvGraceNote, PCsvNote)

BEGIN_MESSAGE_MAP(PCsvGraceNote, PCsvNote)
ON_BN_CLICKED(IDC_GRACE_SLASH, OnSlash)
ON_BN_CLICKED(IDC_GRACE_SLUR, OnSlur)
END_MESSAGE_MAP()

PCsvGraceNote::PCsvGraceNote() : PCsvNote(IDD_PCSV_GRACE, 6) {}

BOOL PCsvGraceNote::InitPage() {
  if (!PCsvNote::InitPage()) return FALSE;
  m_wndSlash.SubclassCheckBox(IDC_GRACE_SLASH, this);
  m_wndSlur.SubclassCheckBox(IDC_GRACE_SLUR, this);
  return TRUE;
}

// The base method reads its four fields in a pass of its own; slash and slur need a second pass,
// since the first may have stopped early.
void PCsvGraceNote::UpdatePage() {
  PCsvNote::UpdatePage();
  if (m_wndSlash.m_hWnd) m_wndSlash.SetIndeterminate(0);
  if (m_wndSlur.m_hWnd) m_wndSlur.SetIndeterminate(0);
  m_states.Set(kSlash, PFieldStates::kUnset);
  m_states.Set(kSlur, PFieldStates::kUnset);
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos;) {
    if (m_states.Get(kSlash) == PFieldStates::kMixed && m_states.Get(kSlur) == PFieldStates::kMixed) break;
    ECBase* element = events->GetNext(pos);
    // Id 27 is required here, although the base pass also accepts plain notes.
    auto* data = element->GetEventId() == 27 ? dynamic_cast<DCsvGraceNote*>(NotationData(element)) : nullptr;
    if (!data) continue;
    if (m_states.Merge(kSlash, m_nSlash, data->GetSlash() ? 1 : 0, 2) && m_wndSlash.m_hWnd)
      m_wndSlash.SetIndeterminate(1);
    if (m_states.Merge(kSlur, m_nSlur, data->GetSlur() ? 1 : 0, 2) && m_wndSlur.m_hWnd) m_wndSlur.SetIndeterminate(1);
  }
}

void PCsvGraceNote::DoDataExchange(CDataExchange* pDX) {
  PCsvNote::DoDataExchange(pDX);
  ExchangeCheck(pDX, m_wndSlash, IDC_GRACE_SLASH, kSlash, m_nSlash);
  ExchangeCheck(pDX, m_wndSlur, IDC_GRACE_SLUR, kSlur, m_nSlur);
}

// The filter is narrower than that of the base class: a plain note, id 37, is left unchanged by
// this page, even in voice and stem. The base method may return early when no stem field was
// changed, but that does not affect slash and slur, which are handled after it.
void PCsvGraceNote::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!event || event->GetEventId() != 27) return;
  PCsvNote::UpdateEvent(event, commands);
  const BOOL slash = m_states.IsChanged(kSlash), slur = m_states.IsChanged(kSlur);
  if (!slash && !slur) return;
  DCsvBase* data = NotationData(event);
  auto* copy = data ? dynamic_cast<DCsvGraceNote*>(EditedData(commands, data)) : nullptr;
  if (!copy) return;
  // Slash and slur are written separately, so changing one leaves the other as each grace note had
  // it.
  if (slash) copy->SetSlash(m_nSlash ? 1 : 0, 1);
  if (slur) copy->SetSlur(m_nSlur ? 1 : 0, 1);
}

// The tempo page: by the kind of the selected marks a constant tempo (text
// and the beat of the metronome figure), a gradual change (text and dashed
// line) or a pause (above or below the staff).
#include "grafton/DCsvTempo.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTempo.h"
#include "penwork/PenworkIdsIII.h"
#include "penwork/PenworkPagesIII.h"

using namespace penwork;

namespace {
// A form's change: the field is the user's, and the page is modified.
void FormChanged(MCInspectorForm* form, PFieldStates& states, int field) {
  states.Set(field, PFieldStates::kChanged);
  form->SetModifiedFlag(TRUE);
}
// The event id is tested before the cast, and null passes through, so callers can hand over
// whatever the selection holds.
ECTempo* TempoOf(ECBase* element) {
  return element && element->GetEventId() == 57 ? dynamic_cast<ECTempo*>(element) : nullptr;
}
}  // namespace

// --- constant

const float PCsvTempoConstant::kBeats[5] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f};

IMPLEMENT_DYNAMIC(PCsvTempoConstant, MCInspectorForm)

BEGIN_MESSAGE_MAP(PCsvTempoConstant, MCInspectorForm)
ON_EN_CHANGE(IDC_TEMPO_TEXT, OnText)
ON_CONTROL_RANGE(BN_CLICKED, IDC_TEMPO_BEAT_FIRST, IDC_TEMPO_DOT, OnBeat)
END_MESSAGE_MAP()

PCsvTempoConstant::PCsvTempoConstant(MCInspectorPage* page) : MCInspectorForm(page, IDD_PCSV_TEMPO_CONSTANT) {}
PCsvTempoConstant::~PCsvTempoConstant() = default;

// Buttons 0 to 4 show notes with the lengths in kBeats and button 5 shows the dot. DoDataExchange
// and OnBeat rely on the same numbering.
BOOL PCsvTempoConstant::InitForm() {
  if (!MCInspectorForm::InitForm()) return FALSE;
  // A form window made again subclasses its buttons anew.
  for (int i = 0; i < 6; ++i) {
    if (m_wndButtons[i].m_hWnd) continue;
    ECBase* prototype = nullptr;
    if (i < 5)
      prototype = new ECNote(MCTime(0.0f), MCTime(kBeats[i]));
    else
      prototype = new ECDot(1);
    prototype->GetData(2, 1);
    // When subclassing fails, the prototype is deleted here only if nobody holds a reference to
    // it; deleting a held one would leave its holder with a dangling pointer.
    if (!m_wndButtons[i].SubclassMusicButton(IDC_TEMPO_BEAT_FIRST + (UINT)i, this, prototype) &&
        prototype->GetRefCount() == 0)
      delete prototype;
  }
  return TRUE;
}

// m_fBeat has three meanings after this: above 0 is the beat of the figure, 0 means the marks show
// no figure, and -1 means nothing was read or the marks differ. UpdateEvent depends on the
// difference between 0 and -1.
void PCsvTempoConstant::UpdateForm() {
  MCInspectorForm::UpdateForm();
  m_strText.Empty();
  m_fBeat = -1.0f;
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  // Once every field is mixed, further marks cannot change the result, so the loop ends early.
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECTempo* tempo = TempoOf(events->GetNext(pos));
    auto* data = tempo ? dynamic_cast<DCsvTempo*>(NotationData(tempo)) : nullptr;
    if (!data) continue;
    m_states.Merge(kText, m_strText, tempo->GetText(), CString());
    // The condition covers both tests before the ?: applies: a mark counts as having a figure if
    // its data says so or if its tempo type is 1. Other marks merge as 0.
    const float beat = data->GetExpressionWithBeatEquals() || tempo->GetTempoType() == 1 ? tempo->GetBeat() : 0.0f;
    m_states.Merge(kBeat, m_fBeat, beat, -1.0f);
  }
}

void PCsvTempoConstant::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  // Filling the edit on load can raise EN_CHANGE. The flag makes OnText ignore it; otherwise
  // showing a selection would mark the text as changed by the user.
  m_bLoading = !pDX->m_bSaveAndValidate;
  DDX_Text(pDX, IDC_TEMPO_TEXT, m_strText);
  m_bLoading = FALSE;
  if (!m_wndButtons[0].m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    // The buttons are read only after a click on them. Otherwise m_fBeat keeps what UpdateForm
    // found, including -1 for mixed marks, which the buttons cannot express.
    if (!m_states.IsChanged(kBeat)) return;
    float beat = 0.0f;
    for (int i = 0; i < 5; ++i)
      if (m_wndButtons[i].GetButtonState()) {
        beat = kBeats[i];
        break;
      }
    // A dot adds half: a pressed 1.0 becomes 1.5. With no note pressed, 0 * 1.5 is still 0, so a
    // dot alone counts as no figure.
    if (m_wndButtons[5].GetButtonState()) beat *= 1.5f;
    m_fBeat = beat;
    return;
  }
  m_bLoading = TRUE;
  for (MCMusicButton& button : m_wndButtons) button.SetButtonState(0);
  // This needs kBeats in descending order: the first length that fits is the note, and a remainder
  // lights the dot. For 1.5, the entries 4 and 2 are too long, 1.0 is pressed, and 1.5 > 1.0
  // presses the dot too. Neither 0 nor -1 presses a button.
  for (int i = 0; i < 5; ++i)
    if (m_fBeat >= kBeats[i]) {
      m_wndButtons[i].SetButtonState(1);
      if (m_fBeat > kBeats[i]) m_wndButtons[5].SetButtonState(1);
      break;
    }
  m_bLoading = FALSE;
}

void PCsvTempoConstant::OnText() {
  if (!m_bLoading) FormChanged(this, m_states, kText);
}

void PCsvTempoConstant::OnBeat(UINT id) {
  const int i = (int)(id - IDC_TEMPO_BEAT_FIRST);
  if (i < 0 || i > 5) return;
  MCMusicButton& button = m_wndButtons[i];
  // The new state is worked out before the loop below raises the buttons, the clicked one
  // included. Read afterwards, it would come out as pressed each time, and a second click could
  // not release a note.
  const int down = button.GetButtonState() ? 0 : 1;
  // A note button toggles and raises every other button; the dot toggles
  // alone.
  if (i < 5)
    for (MCMusicButton& other : m_wndButtons) other.SetButtonState(0);
  button.SetButtonState(down);
  for (MCMusicButton& each : m_wndButtons) each.Invalidate(FALSE);
  if (!m_bLoading) FormChanged(this, m_states, kBeat);
}

// Text and tempo live in the element, the flag that shows the figure lives in its notation data.
// Both copies are therefore taken whichever field changed, and nothing is written unless both are
// available.
void PCsvTempoConstant::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  ECTempo* tempo = TempoOf(event);
  DCsvBase* data = tempo ? NotationData(tempo) : nullptr;
  if (!data) return;
  MCInspectorForm::UpdateEvent(event, commands);
  const BOOL text = m_states.IsChanged(kText), beat = m_states.IsChanged(kBeat);
  if (!text && !beat) return;
  auto* dataCopy = dynamic_cast<DCsvTempo*>(EditedData(commands, data));
  auto* copy = dynamic_cast<ECTempo*>(EditedElement(commands, tempo));
  if (!dataCopy || !copy) return;
  const int withText = m_strText.IsEmpty() ? 0 : 1;
  if (text) {
    copy->SetText(m_strText);
    // A changed text also changes whether the figure stands beside a text, so the flag is set
    // again here. If m_fBeat is -1, neither line applies and the marks keep their own settings.
    if (m_fBeat > 0.0f) dataCopy->SetExpressionWithBeatEquals(withText, 0);
    if (m_fBeat == 0.0f) dataCopy->SetExpressionWithBeatEquals(0, 0);
  }
  if (beat && m_fBeat > 0.0f) {
    // The figure keeps its number and takes the new beat.
    const float perMinute = copy->GetTempo(copy->GetBeat());
    copy->SetTempo(perMinute, m_fBeat);
    dataCopy->SetExpressionWithBeatEquals(withText, 0);
  } else if (beat && m_fBeat == 0.0f) {
    dataCopy->SetExpressionWithBeatEquals(0, 0);
    // UpdateForm takes type 1 as showing a beat even when the flag is off. Without this reset, a
    // figure the user removed would be read back as present.
    if (copy->GetTempoType() == 1) copy->SetTempoType(0, MCTime(0.0f));
  }
}

// --- gradual

IMPLEMENT_DYNAMIC(PCsvTempoGradual, MCInspectorForm)

BEGIN_MESSAGE_MAP(PCsvTempoGradual, MCInspectorForm)
ON_EN_CHANGE(IDC_TEMPO_TEXT, OnText)
ON_BN_CLICKED(IDC_TEMPO_DASHED, OnDashed)
END_MESSAGE_MAP()

PCsvTempoGradual::PCsvTempoGradual(MCInspectorPage* page) : MCInspectorForm(page, IDD_PCSV_TEMPO_GRADUAL) {}

// The window test lets this run again after the form window has been made anew, without
// subclassing a live check box twice.
BOOL PCsvTempoGradual::InitForm() {
  if (!MCInspectorForm::InitForm()) return FALSE;
  if (!m_wndDashed.m_hWnd) m_wndDashed.SubclassCheckBox(IDC_TEMPO_DASHED, this);
  return TRUE;
}

void PCsvTempoGradual::UpdateForm() {
  MCInspectorForm::UpdateForm();
  // The third state left by an earlier selection is cleared first; the loop below sets it again if
  // these marks differ.
  if (m_wndDashed.m_hWnd) m_wndDashed.SetIndeterminate(0);
  m_strText.Empty();
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECTempo* tempo = TempoOf(events->GetNext(pos));
    auto* data = tempo ? dynamic_cast<DCsvTempo*>(NotationData(tempo)) : nullptr;
    if (!data) continue;
    m_states.Merge(kText, m_strText, tempo->GetText(), CString());
    if (m_states.Merge(kDashed, m_nDashed, data->GetDisplayDashedLine() ? 1 : 0, 2) && m_wndDashed.m_hWnd)
      m_wndDashed.SetIndeterminate(1);
  }
}

void PCsvTempoGradual::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  m_bLoading = !pDX->m_bSaveAndValidate;
  DDX_Text(pDX, IDC_TEMPO_TEXT, m_strText);
  m_bLoading = FALSE;
  if (!m_wndDashed.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    const int shown = m_wndDashed.GetCheck();
    m_states.Set(kDashed, PStateAfterSave(PControl::kCheck3, m_states.Get(kDashed), shown));
    // An indeterminate box has no single setting to store, so m_nDashed stays as it was read.
    if (shown != 2) m_nDashed = shown;
  } else {
    const BOOL mixed = m_states.Get(kDashed) == PFieldStates::kMixed;
    m_wndDashed.SetIndeterminate(mixed ? 1 : 0);
    m_wndDashed.SetCheck(mixed ? 2 : (m_nDashed ? 1 : 0));
  }
}

void PCsvTempoGradual::OnText() {
  if (!m_bLoading) FormChanged(this, m_states, kText);
}

// No loading flag is needed: Windows sends BN_CLICKED for a click, not for a check set by a
// BM_SETCHECK message.
void PCsvTempoGradual::OnDashed() { FormChanged(this, m_states, kDashed); }

// The text belongs to the element and the dashed line to its notation data. Each copy is requested
// only when its own field changed, so the other object is not drawn into the edit.
void PCsvTempoGradual::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  ECTempo* tempo = TempoOf(event);
  DCsvBase* data = tempo ? NotationData(tempo) : nullptr;
  if (!data) return;
  MCInspectorForm::UpdateEvent(event, commands);
  if (m_states.IsChanged(kText))
    if (auto* copy = dynamic_cast<ECTempo*>(EditedElement(commands, tempo))) copy->SetText(m_strText);
  if (m_states.IsChanged(kDashed))
    if (auto* copy = dynamic_cast<DCsvTempo*>(EditedData(commands, data))) copy->SetDisplayDashedLine(m_nDashed == 1);
}

// --- pause

IMPLEMENT_DYNAMIC(PCsvTempoPause, MCInspectorForm)

BEGIN_MESSAGE_MAP(PCsvTempoPause, MCInspectorForm)
ON_BN_CLICKED(IDC_TEMPO_ABOVE, OnPlace)
ON_BN_CLICKED(IDC_TEMPO_BELOW, OnPlace)
END_MESSAGE_MAP()

PCsvTempoPause::PCsvTempoPause(MCInspectorPage* page) : MCInspectorForm(page, IDD_PCSV_TEMPO_PAUSE) {}

// The form has a single field, number 0. m_nPlace is the radio index: 1 for location 1, 0 for
// other locations, -1 when nothing was read or the marks differ.
void PCsvTempoPause::UpdateForm() {
  MCInspectorForm::UpdateForm();
  m_nPlace = -1;
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECTempo* tempo = TempoOf(events->GetNext(pos));
    auto* data = tempo ? dynamic_cast<DCsvTempo*>(NotationData(tempo)) : nullptr;
    // Marks without notation data do not count in the reading, though UpdateEvent can still give
    // them a place.
    if (data) m_states.Merge(0, m_nPlace, data->GetLocation() == 1 ? 1 : 0, -1);
  }
}

void PCsvTempoPause::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (pDX->m_bSaveAndValidate) {
    int index = -1;
    DDX_Radio(pDX, IDC_TEMPO_ABOVE, index);
    // -1 means that no button is checked, as with a mixed selection; the place is then left alone.
    if (index >= 0) m_nPlace = index;
  } else {
    int index = m_states.Get(0) == PFieldStates::kMixed ? -1 : m_nPlace;
    DDX_Radio(pDX, IDC_TEMPO_ABOVE, index);
  }
}

void PCsvTempoPause::OnPlace() { FormChanged(this, m_states, 0); }

void PCsvTempoPause::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  ECTempo* tempo = TempoOf(event);
  if (!tempo) return;
  MCInspectorForm::UpdateEvent(event, commands);
  // The pause form gives a mark without notation data its data.
  DCsvBase* data = dynamic_cast<DCsvBase*>(tempo->GetData(2, 1));
  if (!data || !m_states.IsChanged(0)) return;
  if (auto* copy = dynamic_cast<DCsvTempo*>(EditedData(commands, data))) copy->SetLocation(m_nPlace == 1, 1);
}

// --- page

IMPLEMENT_DYNCREATE(PCsvTempo, MCInspectorFormPage)

PCsvTempo::PCsvTempo() : MCInspectorFormPage(IDD_PCSV_TEMPO, 0, IDC_TEMPO_FRAME) {
  // These numbers are the ones FormOfKind returns, so the two must be changed together.
  SetForm(0, new PCsvTempoConstant(this));
  SetForm(1, new PCsvTempoGradual(this));
  SetForm(2, new PCsvTempoPause(this));
}

// Kinds 21 to 23 are gradual changes, 24 to 26 and 29 are pauses. Everything else, 27 and 28 among
// them, falls to the constant form.
int PCsvTempo::FormOfKind(int kind) {
  if (kind >= 21 && kind <= 23) return 1;
  if ((kind >= 24 && kind <= 26) || kind == 29) return 2;
  return 0;
}

void PCsvTempo::UpdatePage() {
  PFormChoice choice;
  if (MCInspectorEvents* events = GetEventList())
    for (POSITION pos = events->GetHeadPosition(); pos;) {
      ECTempo* tempo = TempoOf(events->GetNext(pos));
      // Elements that are not tempo marks have no say in the choice. Add returning false ends the
      // search, since later marks are not needed to settle it.
      if (tempo && !choice.Add(FormOfKind(tempo->GetTempoType()))) break;
    }
  // The form is set before the base updates the page; the other way round, the base would work
  // with the form of the previous selection.
  SetCurrentForm(choice.Get());
  MCInspectorFormPage::UpdatePage();
}

void PCsvTempo::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (TempoOf(event)) MCInspectorFormPage::UpdateEvent(event, commands);
}

// The field states belong to the forms, not to the page, so the current form has to be found
// first. At most one of the three casts succeeds, and with no form states stays null and the base
// is not called.
void PCsvTempo::UpdateEvents() {
  // No form, or a form left as read, opens no step.
  MCInspectorForm* form = GetForm(GetCurrentForm());
  PFieldStates* states = nullptr;
  if (auto* constant = dynamic_cast<PCsvTempoConstant*>(form)) states = &constant->GetStates();
  if (auto* gradual = dynamic_cast<PCsvTempoGradual*>(form)) states = &gradual->GetStates();
  if (auto* pause = dynamic_cast<PCsvTempoPause*>(form)) states = &pause->GetStates();
  if (states && states->AnyChanged()) MCInspectorFormPage::UpdateEvents();
}

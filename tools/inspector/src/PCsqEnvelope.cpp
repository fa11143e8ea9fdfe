// The envelope page: name and comment of envelopes of every kind; the time
// resolution is carried along but not shown.
#include "inspector/PCsqEnvelope.h"

#include "inspector/EnginePageIds.h"
#include "inspector/PCsqForm.h"
#include "kernwood/kinds/ECEnvelope.h"

// Shows one set of values for all selected envelopes and writes back just the fields the user
// touched. UpdatePage merges the selection into the members and the field states, DoDataExchange
// moves the members to and from the controls, and UpdateEvent puts the changed fields into an
// edited copy of each envelope. The field states tie these steps together: OnChange marks a field,
// and both saving and writing skip a field that is not marked.
IMPLEMENT_DYNCREATE(PCsqEnvelope, PCsqPage)

BEGIN_MESSAGE_MAP(PCsqEnvelope, PCsqPage)
ON_EN_CHANGE(IDC_ENV_NAME, OnChangeName)
ON_EN_CHANGE(IDC_ENV_COMMENT, OnChangeComment)
ON_CONTROL(MCTimeEdit::kChanged, IDC_ENV_RESOLUTION, OnChangeResolution)
END_MESSAGE_MAP()

namespace {
enum { kEnvName = 0, kEnvComment = 1, kEnvResolution = 2 };
}  // namespace

PCsqEnvelope::PCsqEnvelope() : PCsqPage(IDD_ENVELOPE_PAGE, 3) {}

void PCsqEnvelope::OnChange(int field) {
  // Showing the values is no edit of them.
  if (!m_bLoading) OnFieldChanged(field);
}

BOOL PCsqEnvelope::InitPage() {
  BOOL result = PCsqPage::InitPage();
  if (!result) return result;
  m_wndResolution.SubclassTimeEdit(IDC_ENV_RESOLUTION, this, 1, 0);
  return result;
}

void PCsqEnvelope::UpdatePage() {
  PCsqPage::UpdatePage();
  m_states.Reset();
  m_strName.Empty();
  m_strComment.Empty();
  m_resolution = MCTime::TimeNull();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  // Stops early once all fields are mixed, since further envelopes could not change what is shown.
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    auto* envelope = dynamic_cast<ECEnvelope*>(events->GetNext(pos));
    if (!envelope) continue;
    // A true result from Merge drops the value, so envelopes named A and B leave the box empty
    // instead of showing the first name.
    if (m_states.Merge(kEnvName, m_strName, CString(envelope->GetEnvelopeName()))) m_strName.Empty();
    if (m_states.Merge(kEnvComment, m_strComment, CString(envelope->GetEnvelopeComment()))) m_strComment.Empty();
    if (m_states.Merge(kEnvResolution, m_resolution, MCTime(envelope->GetMinDeltaTime())))
      m_resolution = MCTime::TimeNull();
  }
}

void PCsqEnvelope::DoDataExchange(CDataExchange* pDX) {
  PCsqPage::DoDataExchange(pDX);
  // The resolution edit has no window until InitPage has subclassed it; an exchange before that
  // does the base part only.
  if (!m_wndResolution.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    if (m_states.Get(kEnvName) == MCFieldStates::kChanged) DDX_Text(pDX, IDC_ENV_NAME, m_strName);
    if (m_states.Get(kEnvComment) == MCFieldStates::kChanged) DDX_Text(pDX, IDC_ENV_COMMENT, m_strComment);
    if (m_states.Get(kEnvResolution) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, IDC_ENV_RESOLUTION, m_resolution);
    return;
  }
  // Filling an edit control sends EN_CHANGE as typing does. Without the flag OnChange would mark
  // the fields as changed.
  m_bLoading = TRUE;
  DDX_Text(pDX, IDC_ENV_NAME, m_strName);
  DDX_Text(pDX, IDC_ENV_COMMENT, m_strComment);
  DDX_MCTimeEdit(pDX, IDC_ENV_RESOLUTION, m_resolution);
  m_bLoading = FALSE;
}

void PCsqEnvelope::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!dynamic_cast<ECEnvelope*>(event)) return;
  PCsqPage::UpdateEvent(event, commands);
  auto* copy = enginepage::EditedCopy<ECEnvelope>(event, commands);
  if (!copy) return;
  if (m_states.Get(kEnvName) == MCFieldStates::kChanged) copy->SetEnvelopeName(m_strName);
  if (m_states.Get(kEnvComment) == MCFieldStates::kChanged) copy->SetEnvelopeComment(m_strComment);
  if (m_states.Get(kEnvResolution) == MCFieldStates::kChanged) copy->SetMinDeltaTime(m_resolution);
}

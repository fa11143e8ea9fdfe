// The appearance pages of accidentals, dots, glissandi and beams: settings
// of their notation data only, written with the override flag.
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvGlissando.h"
#include "kernwood/spine/ECBase.h"
#include "penwork/PenworkIds.h"
#include "penwork/PenworkPages.h"

using namespace penwork;

namespace {
// Radio index 0 "Above note" stores 1, index 1 "Before note" stores 0.
const int kAccidentalLocations[] = {1, 0};
// Radio index 0 "Above line" stores 2, index 1 "Below line" stores 0.
const int kDotLocations[] = {2, 0};

// Finds the notation data a page works on. The event id is compared before NotationData is called,
// and the cast then requires the type D; a null element, another kind or another data type gives
// nullptr. The pages take nullptr as "not mine" and skip the element, so a selection of several
// kinds can be passed through unfiltered.
template <class D>
D* DataOf(ECBase* element, int kind) {
  return element && element->GetEventId() == kind ? dynamic_cast<D*>(NotationData(element)) : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// Accidentals (event id 1).

IMPLEMENT_DYNCREATE(PCsvAccidental, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvAccidental, PCsvPage)
ON_BN_CLICKED(IDC_ACCIDENTAL_PAREN, OnChangeField0)
ON_BN_CLICKED(IDC_ACCIDENTAL_ABOVE, OnChangeField1)
ON_BN_CLICKED(IDC_ACCIDENTAL_BEFORE, OnChangeField1)
END_MESSAGE_MAP()

PCsvAccidental::PCsvAccidental() : PCsvPage(IDD_PCSV_ACCIDENTAL, 2) {}

BOOL PCsvAccidental::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  m_wndParen.SubclassCheckBox(IDC_ACCIDENTAL_PAREN, this);
  return TRUE;
}

// Rebuilds the field states from the selection. The check box is touched only when it has a
// window, so the method can also run before InitPage has subclassed it. Without an event list the
// states stay reset.
void PCsvAccidental::UpdatePage() {
  PCsvPage::UpdatePage();
  if (m_wndParen.m_hWnd) m_wndParen.SetIndeterminate(0);
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  // GetNext moves pos on before the element is examined, so the continue below cannot stall the
  // loop. Once both fields are mixed, further elements could not change the result.
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    auto* data = DataOf<DCsvAccidental>(events->GetNext(pos), 1);
    if (!data) continue;
    // The stored value is merged here, not the radio index: 1 for above, 0 for before.
    // DoDataExchange therefore needs the table to get from one to the other.
    m_states.Merge(kLocation, m_nLocation, data->GetLocation(), -1);
    if (m_states.Merge(kParen, m_nParen, data->GetParen(), 2) && m_wndParen.m_hWnd) m_wndParen.SetIndeterminate(1);
  }
}

void PCsvAccidental::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  ExchangeCheck(pDX, m_wndParen, IDC_ACCIDENTAL_PAREN, kParen, m_nParen);
  const PValueTable table(kAccidentalLocations);
  ExchangeRadio(pDX, IDC_ACCIDENTAL_ABOVE, kLocation, m_nLocation, &table);
}

// An element without accidental data returns before the base class sees it, so it adds nothing to
// the commands.
void PCsvAccidental::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  auto* data = DataOf<DCsvAccidental>(event, 1);
  if (!data) return;
  PCsvPage::UpdateEvent(event, commands);
  // Leaving here when neither field was changed keeps EditedData from being asked for data that
  // would receive no new value.
  if (!m_states.IsChanged(kParen) && !m_states.IsChanged(kLocation)) return;
  auto* copy = dynamic_cast<DCsvAccidental*>(EditedData(commands, data));
  if (!copy) return;
  // The setters go to what EditedData returned, not to the element's own data. Any nonzero
  // m_nParen becomes 1, and a location other than 1, such as -1, becomes 0, so the two fields are
  // written as 0 or 1.
  if (m_states.IsChanged(kParen)) copy->SetParen(m_nParen ? 1 : 0, 1);
  if (m_states.IsChanged(kLocation)) copy->SetLocation(m_nLocation == 1 ? 1 : 0, 1);
}

// ---------------------------------------------------------------------------
// Dots (event id 20).

IMPLEMENT_DYNCREATE(PCsvDot, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvDot, PCsvPage)
ON_BN_CLICKED(IDC_DOT_ABOVE, OnChangeField0)
ON_BN_CLICKED(IDC_DOT_BELOW, OnChangeField0)
END_MESSAGE_MAP()

PCsvDot::PCsvDot() : PCsvPage(IDD_PCSV_DOT, 1) {}

// Unlike the accidental page, this one keeps the radio index in its field and translates while
// reading.
void PCsvDot::UpdatePage() {
  PCsvPage::UpdatePage();
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  const PValueTable table(kDotLocations);
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    auto* data = DataOf<DCsvDot>(events->GetNext(pos), 20);
    // A stored 2 merges as index 0 and a stored 0 as index 1, the positions of these values in
    // kDotLocations.
    if (data) m_states.Merge(0, m_nLocation, table.IndexOf(data->GetLocation()), -1);
  }
}

void PCsvDot::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  // No table is passed because m_nLocation already holds the index.
  ExchangeRadio(pDX, IDC_DOT_ABOVE, 0, m_nLocation, nullptr);
}

void PCsvDot::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  auto* data = DataOf<DCsvDot>(event, 20);
  if (!data) return;
  PCsvPage::UpdateEvent(event, commands);
  if (!m_states.IsChanged(0)) return;
  // This is the inverse of the lookup in UpdatePage: index 0 is written as 2, anything else as 0.
  // A change to kDotLocations has to be repeated here, since the table is not used for writing.
  if (auto* copy = dynamic_cast<DCsvDot*>(EditedData(commands, data))) copy->SetLocation(m_nLocation == 0 ? 2 : 0, 1);
}

// ---------------------------------------------------------------------------
// Glissandi (event id 26).

IMPLEMENT_DYNCREATE(PCsvGlissando, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvGlissando, PCsvPage)
ON_BN_CLICKED(IDC_GLISSANDO_WAVE, OnChangeField0)
ON_BN_CLICKED(IDC_GLISSANDO_LINE, OnChangeField0)
END_MESSAGE_MAP()

PCsvGlissando::PCsvGlissando() : PCsvPage(IDD_PCSV_GLISSANDO, 1) {}

void PCsvGlissando::UpdatePage() {
  PCsvPage::UpdatePage();
  m_states.Reset();
  // Zero is the first button, so this is the style left in the field when no selected element has
  // glissando data.
  m_nStyle = 0;
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    auto* data = DataOf<DCsvGlissando>(events->GetNext(pos), 26);
    // The glissando type serves directly as radio index, 0 for the wave and 1 for the line, so
    // neither this page's exchange nor its update needs a table.
    if (data) m_states.Merge(0, m_nStyle, data->GetGlissandoType(), -1);
  }
}

void PCsvGlissando::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  ExchangeRadio(pDX, IDC_GLISSANDO_WAVE, 0, m_nStyle, nullptr);
}

void PCsvGlissando::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  auto* data = DataOf<DCsvGlissando>(event, 26);
  if (!data) return;
  PCsvPage::UpdateEvent(event, commands);
  if (!m_states.IsChanged(0)) return;
  if (auto* copy = dynamic_cast<DCsvGlissando*>(EditedData(commands, data)))
    copy->SetGlissandoType(m_nStyle == 1 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Beams (event id 7).

IMPLEMENT_DYNCREATE(PCsvBeam, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvBeam, PCsvPage)
ON_BN_CLICKED(IDC_BEAM_ABOVE, OnChangeField1)
ON_BN_CLICKED(IDC_BEAM_BELOW, OnChangeField1)
ON_BN_CLICKED(IDC_BEAM_MIDWAY, OnChangeField1)
ON_BN_CLICKED(IDC_BEAM_HORIZONTAL, OnChangeField2)
ON_BN_CLICKED(IDC_BEAM_ASCENDING, OnChangeField2)
ON_BN_CLICKED(IDC_BEAM_DESCENDING, OnChangeField2)
END_MESSAGE_MAP()

PCsvBeam::PCsvBeam() : PCsvPage(IDD_PCSV_BEAM, 3) {}

void PCsvBeam::UpdatePage() {
  PCsvPage::UpdatePage();
  m_states.Reset();
  // The fields get defined values before the early return; with m_nMidway at 0 and no beam
  // selected, DoDataExchange disables the midway button.
  m_nMidway = m_nLocation = m_nDirection = 0;
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    auto* data = DataOf<DCsvBeam>(events->GetNext(pos), 7);
    if (!data) continue;
    // This field has no button of its own. It records whether the beams can be set midway, which
    // DoDataExchange uses to enable the button.
    m_states.Merge(kMidway, m_nMidway, data->EnableCrossStaffMidwayBeam(), -1);
    // Two stored settings become one radio index: a midway beam counts as 2 whatever its location
    // says, otherwise the location itself, 0 or 1, is the index.
    m_states.Merge(kLocation, m_nLocation, data->GetMidwayBeam() ? 2 : data->GetLocation(), -1);
    m_states.Merge(kDirection, m_nDirection, (int)data->GetDirection(), -1);
  }
}

void PCsvBeam::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  ExchangeRadio(pDX, IDC_BEAM_ABOVE, kLocation, m_nLocation, nullptr);
  ExchangeRadio(pDX, IDC_BEAM_HORIZONTAL, kDirection, m_nDirection, nullptr);
  // Midway needs a beam that can go there; a mixed answer lets it be chosen.
  if (!pDX->m_bSaveAndValidate)
    if (CWnd* midway = GetDlgItem(IDC_BEAM_MIDWAY)) midway->EnableWindow(m_nMidway != 0);
}

// Location and direction are independent here: either may have changed alone, and an unchanged one
// is left as it is in the copy.
void PCsvBeam::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  auto* data = DataOf<DCsvBeam>(event, 7);
  if (!data) return;
  PCsvPage::UpdateEvent(event, commands);
  const BOOL location = m_states.IsChanged(kLocation), direction = m_states.IsChanged(kDirection);
  if (!location && !direction) return;
  auto* copy = dynamic_cast<DCsvBeam*>(EditedData(commands, data));
  if (!copy) return;
  // One radio index is split back into two settings, written together: index 2 gives location 0
  // with midway on, index 1 gives location 1 with midway off. Without clearing midway, UpdatePage
  // would read the beam as index 2 again.
  if (location) {
    if (m_nLocation == 2) {
      copy->SetLocation(0, 1);
      copy->SetMidwayBeam(1, 1);
    } else {
      copy->SetLocation(m_nLocation == 1 ? 1 : 0, 1);
      copy->SetMidwayBeam(0, 1);
    }
  }
  // The range test comes before the narrowing cast, because -1 from a mixed selection would
  // otherwise turn into 255.
  if (direction) copy->SetDirection((unsigned char)(m_nDirection == 1 || m_nDirection == 2 ? m_nDirection : 0), 1);
}

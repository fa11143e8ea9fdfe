// The appearance pages of the conductor's marks: the style of barlines and
// the kind of staff brackets with the break of their group's barlines.
#include "kernwood/commands/CCGroupBar.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/MCStaffGroup.h"
#include "penwork/PenworkIds.h"
#include "penwork/PenworkPages.h"

using namespace penwork;

// ---------------------------------------------------------------------------
// Barlines (event id 5). Type 4 takes no part: never read, never changed.

IMPLEMENT_DYNCREATE(PCsvBarline, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvBarline, PCsvPage)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BARLINE_FIRST, IDC_BARLINE_LAST, OnType)
END_MESSAGE_MAP()

PCsvBarline::PCsvBarline() : PCsvPage(IDD_PCSV_BARLINE, 1) {}
PCsvBarline::~PCsvBarline() = default;

BOOL PCsvBarline::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  for (int i = 0; i < 4; ++i) {
    auto* barline = new ECBarline;
    barline->SetBarlineType((BYTE)i);
    if (!m_wndButtons[i].SubclassMusicButton(IDC_BARLINE_FIRST + (UINT)i, this, barline) && barline->GetRefCount() == 0)
      delete barline;
  }
  return TRUE;
}

void PCsvBarline::UpdatePage() {
  PCsvPage::UpdatePage();
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    auto* barline = element->GetEventId() == 5 ? dynamic_cast<ECBarline*>(element) : nullptr;
    if (!barline || barline->GetBarlineType() == 4) continue;
    m_states.Merge(0, m_nType, (int)barline->GetBarlineType(), -1);
  }
}

void PCsvBarline::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  if (!m_wndButtons[0].m_hWnd) return;
  // Mixed, or no barline read (type 4 alone): no button down.
  const int state = m_states.Get(0);
  int index = state == PFieldStates::kMixed || state == PFieldStates::kUnset ? -1 : m_nType;
  DDX_MCButtonRadio(pDX, IDC_BARLINE_FIRST, index);
  if (pDX->m_bSaveAndValidate && index >= 0) m_nType = index;
}

void PCsvBarline::OnType(UINT id) {
  CheckMCButtonRadioItem(this, IDC_BARLINE_FIRST, IDC_BARLINE_LAST, id);
  m_nType = (int)(id - IDC_BARLINE_FIRST);
  OnFieldChanged(0);
}

void PCsvBarline::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  if (!event || event->GetEventId() != 5) return;
  PCsvPage::UpdateEvent(event, commands);
  if (!m_states.IsChanged(0)) return;
  auto* copy = dynamic_cast<ECBarline*>(EditedElement(commands, event));
  if (copy && copy->GetBarlineType() != 4 && m_nType >= 0 && m_nType <= 3) copy->SetBarlineType((BYTE)m_nType);
}

// ---------------------------------------------------------------------------
// Brackets (event id 8).

const int PCsvBrac::kTypes[3] = {1, 2, 0};

IMPLEMENT_DYNCREATE(PCsvBrac, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvBrac, PCsvPage)
ON_BN_CLICKED(IDC_BRAC_BRACKET, OnChangeField0)
ON_BN_CLICKED(IDC_BRAC_THICK, OnChangeField0)
ON_BN_CLICKED(IDC_BRAC_BRACE, OnChangeField0)
ON_BN_CLICKED(IDC_BRAC_BREAK, OnChangeField1)
END_MESSAGE_MAP()

PCsvBrac::PCsvBrac() : PCsvPage(IDD_PCSV_BRAC, 2) {}

BOOL PCsvBrac::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  m_wndBreak.SubclassCheckBox(IDC_BRAC_BREAK, this);
  return TRUE;
}

void PCsvBrac::UpdatePage() {
  PCsvPage::UpdatePage();
  if (m_wndBreak.m_hWnd) m_wndBreak.SetIndeterminate(0);
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  const PValueTable table(kTypes);
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    auto* brac = element->GetEventId() == 8 ? dynamic_cast<ECBrac*>(element) : nullptr;
    if (!brac || !NotationData(brac)) continue;
    m_states.Merge(kStyle, m_nStyle, table.IndexOf(brac->GetBracType()), -1);
    // A bracket outside a conductor staff has no group to read: its break
    // is skipped and the walk goes on to the next bracket.
    ECConductorStaff* staff = ConductorStaffAbove(brac);
    if (!staff) continue;
    const int broken = staff->GetGroup().IsBarEntireGroup(brac->GetGroupID()) ? 0 : 1;
    if (m_states.Merge(kBreak, m_nBreak, broken, 2) && m_wndBreak.m_hWnd) m_wndBreak.SetIndeterminate(1);
  }
}

void PCsvBrac::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  // The radio order is Bracket, Thick Line, Brace; the template keeps them
  // in that order so the group's index is the style index.
  ExchangeRadio(pDX, IDC_BRAC_BRACKET, kStyle, m_nStyle, nullptr);
  ExchangeCheck(pDX, m_wndBreak, IDC_BRAC_BREAK, kBreak, m_nBreak);
}

void PCsvBrac::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  auto* brac = event && event->GetEventId() == 8 ? dynamic_cast<ECBrac*>(event) : nullptr;
  if (!brac) return;
  PCsvPage::UpdateEvent(event, commands);
  const BOOL style = m_states.IsChanged(kStyle), breaks = m_states.IsChanged(kBreak);
  if (!style && !breaks) return;
  auto* copy = dynamic_cast<ECBrac*>(EditedElement(commands, brac));
  if (style && copy && m_nStyle >= 0 && m_nStyle <= 2) copy->SetBracType((BYTE)kTypes[m_nStyle]);
  if (!breaks || !ConductorStaffAbove(brac)) return;
  // The group's flag changes through a command of the same step, once per
  // group, so that Undo puts it back.
  const int id = brac->GetGroupID();
  for (POSITION pos = commands.GetHeadPosition(); pos;) {
    auto* bar = dynamic_cast<CCGroupBar*>(static_cast<CCBase*>(commands.GetNext(pos)));
    if (bar && bar->GetGroupId() == id) return;
  }
  commands.AddTail(new CCGroupBar(id, m_nBreak ? 0 : 1));
}

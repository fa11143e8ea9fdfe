// The key page (one signature set by four lists) and the meter page (six
// fixed meters and one typed, possibly additive, meter).
#include <cctype>
#include <cstring>
#include <iterator>

#include "glyphery/GlypheryIds.h"
#include "glyphery/GlypheryPages.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"

namespace {

// Offers key signatures and meters as symbols, with prototype elements that are copied for use.
// The key page has one button; a change in one of its four lists sets the sharp and flat counts,
// then Finish rebuilds the prototype, shows the counts in the lists and publishes event id 29. The
// meter page leaves choosing to CSymbolPage and adds a custom button, whose prototype is replaced
// when the two typed fields parse and make a meter.
ECBase* NewKey() { return new ECKey(0, 0, 0); }
ECBase* CopyKey(ECBase* element) { return new ECKey(*static_cast<ECKey*>(element)); }

const GlypherySymbol kKey[] = {{IDC_KEY, 29, &NewKey, &CopyKey}};

// The numbers are template arguments because the table's make pointer takes none; each fixed meter
// thus gets a function of its own.
template <int kNumerator, int kDenominator, int kType>
ECBase* NewMeter() {
  return new ECMeter((unsigned char)kNumerator, (unsigned char)kDenominator, (unsigned char)kType);
}

// 4+1 over 4 until the user types another.
ECBase* NewCustomMeter() {
  auto* meter = new ECMeter;
  CByteArray numerators, denominators;
  numerators.Add(4);
  numerators.Add(1);
  denominators.Add(4);
  meter->SetMeter(numerators, denominators, 0);
  return meter;
}

ECBase* CopyMeter(ECBase* element) { return new ECMeter(*static_cast<ECMeter*>(element)); }

const GlypherySymbol kMeters[] = {
    {18571, 33, &NewMeter<4, 4, 255>, &CopyMeter}, {18572, 33, &NewMeter<2, 2, 255>, &CopyMeter},
    {18573, 33, &NewMeter<3, 4, 255>, &CopyMeter}, {18574, 33, &NewMeter<4, 4, 0>, &CopyMeter},
    {18575, 33, &NewMeter<2, 2, 1>, &CopyMeter},   {18576, 33, &NewMeter<6, 8, 255>, &CopyMeter},
    {18577, 33, &NewCustomMeter, &CopyMeter},
};

// The numbers of a field: tokens split at " ,+:;", each token's leading
// decimal number (0 when it has none). FALSE when a number does not fit a
// byte: 260 must not become 4.
BOOL ParseNumbers(const CString& text, CByteArray& out) {
  // Each round skips separators, reads digits, then drops the rest of the token: "3+2x, y" gives
  // 3, 2 and 0. The test of *p before the first strchr matters, since strchr also finds the
  // terminating zero and the skip would run past the end. An empty text gives TRUE with nothing
  // added.
  const char* p = text.c_str();
  while (*p) {
    while (*p && strchr(" ,+:;", *p)) ++p;
    if (!*p) break;
    unsigned value = 0;
    for (; isdigit((unsigned char)*p); ++p) {
      value = value * 10 + (unsigned)(*p - '0');
      // Checked at each digit, so a long row of digits stops early instead of wrapping round: 260
      // goes 2, 26, 260 and fails.
      if (value > 255) return FALSE;
    }
    while (*p && !strchr(" ,+:;", *p)) ++p;
    out.Add((BYTE)value);
  }
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------
// CPageKey

IMPLEMENT_DYNCREATE(CPageKey, CSymbolPage)

CPageKey::CPageKey() : CSymbolPage(IDD_PAGE_KEY, kKey, std::size(kKey)) {}

BOOL CPageKey::InitPage() {
  // Taken before the base call, so that a later InitPage leaves the current choice alone instead
  // of making the key the only one again.
  const BOOL made = m_buttons[0].m_hWnd != nullptr;
  CSymbolPage::InitPage();
  if (!made) UpdateKeySig();
  return TRUE;
}

ECBase* CPageKey::GetEvent() {
  ECBase* prototype = m_buttons[0].GetEvent();
  return prototype ? CopyKey(prototype) : nullptr;
}

void CPageKey::UpdateKeySig() {
  GlypheryRefreshButton(m_buttons[0], new ECKey((BYTE)m_nSharps, (BYTE)m_nFlats, (BYTE)m_bMinor));
  if (m_hWnd) {
    // Sharps win if both counts are set. The major and minor lists share one numbering: 0 for
    // none, 1 to 7 for sharps, 8 and up for flats. Three flats select entry 10, which OnMajor and
    // OnMinor turn back into 10 - 7 = 3.
    const int sharps = m_nSharps >= 1 ? m_nSharps : 0;
    const int flats = m_nSharps == 0 && m_nFlats >= 1 ? m_nFlats : 0;
    const int key = m_nSharps >= 1 ? m_nSharps : m_nFlats >= 1 ? m_nFlats + 7 : 0;
    SendDlgItemMessage(IDC_KEY_SHARPS, CB_SETCURSEL, (WPARAM)sharps, 0);
    SendDlgItemMessage(IDC_KEY_FLATS, CB_SETCURSEL, (WPARAM)flats, 0);
    SendDlgItemMessage(IDC_KEY_MAJOR, CB_SETCURSEL, (WPARAM)key, 0);
    SendDlgItemMessage(IDC_KEY_MINOR, CB_SETCURSEL, (WPARAM)key, 0);
  }
  RemoveSymbols();
  AddSymbol(IDC_KEY);
}

int CPageKey::Selected(UINT list) const {
  // No window or no selection (-1) counts as entry 0, no sharps or flats.
  const int index = m_hWnd ? (int)::SendDlgItemMessage(m_hWnd, (int)list, CB_GETCURSEL, 0, 0) : -1;
  return index < 0 ? 0 : index;
}

void CPageKey::Finish() {
  // The prototype and the choice come first, so that the new signature is in place when the event
  // id is published.
  UpdateKeySig();
  UpdatePage();
  SetEventType(29);
}

void CPageKey::OnSymbol(UINT id) {
  if (id == IDC_KEY) OnKey();
}

void CPageKey::OnKey() {
  RemoveSymbols();
  AddSymbol(IDC_KEY);
  UpdatePage();
  SetEventType(29);
}

void CPageKey::OnMajor() {
  const int i = Selected(IDC_KEY_MAJOR);
  m_nSharps = i > 7 ? 0 : i;
  m_nFlats = i > 7 ? i - 7 : 0;
  m_bMinor = 0;
  Finish();
}

void CPageKey::OnMinor() {
  const int i = Selected(IDC_KEY_MINOR);
  m_nSharps = i > 7 ? 0 : i;
  m_nFlats = i > 7 ? i - 7 : 0;
  m_bMinor = 1;
  Finish();
}

void CPageKey::OnSharps() {
  // m_bMinor is left alone: choosing by sharps or flats keeps the mode of the last major or minor
  // choice.
  m_nSharps = Selected(IDC_KEY_SHARPS);
  m_nFlats = 0;
  Finish();
}

void CPageKey::OnFlats() {
  m_nSharps = 0;
  m_nFlats = Selected(IDC_KEY_FLATS);
  Finish();
}

BOOL CPageKey::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == CBN_SELCHANGE) {
    switch (LOWORD(wParam)) {
      case IDC_KEY_MAJOR: OnMajor(); return TRUE;
      case IDC_KEY_MINOR: OnMinor(); return TRUE;
      case IDC_KEY_SHARPS: OnSharps(); return TRUE;
      case IDC_KEY_FLATS: OnFlats(); return TRUE;
      default: break;
    }
  }
  return CSymbolPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// CPageMeter

IMPLEMENT_DYNCREATE(CPageMeter, CSymbolPage)

CPageMeter::CPageMeter() : CSymbolPage(IDD_PAGE_METER, kMeters, std::size(kMeters)) {}

void CPageMeter::OnCustomMeter() {
  MCMusicButton* custom = GetButton(IDC_METER_CUSTOM);
  if (!m_hWnd || !custom || !custom->m_hWnd) return;
  CString numeratorText, denominatorText;
  GetDlgItemText(IDC_METER_NUMERATOR, numeratorText);
  GetDlgItemText(IDC_METER_DENOMINATOR, denominatorText);
  CByteArray numerators, denominators;
  // Text that does not parse leaves the last good meter on the button, so half-typed input does
  // not clear it.
  if (!ParseNumbers(numeratorText, numerators) || !ParseNumbers(denominatorText, denominators)) return;
  auto* meter = new ECMeter;
  if (!meter->SetMeter(numerators, denominators, 0)) {
    // A refused meter was not handed to the button, so it is deleted here.
    delete meter;
    return;
  }
  GlypheryRefreshButton(*custom, meter);
}

BOOL CPageMeter::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if ((id == IDC_METER_NUMERATOR || id == IDC_METER_DENOMINATOR) && HIWORD(wParam) == EN_CHANGE) {
    OnCustomMeter();
    return TRUE;
  }
  return CSymbolPage::OnCommand(wParam, lParam);
}

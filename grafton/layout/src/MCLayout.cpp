#include "grafton/MCLayout.h"

#include <algorithm>
#include <cstdlib>

#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "grafton/MCTextFonts.h"
#include "interface/registry/MCRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "platform/archive.h"
#include "platform/cdc.h"
#include "platform/framework.h"
#include "platform/gdi.h"

namespace {

struct FontDefault {
  const char* key;
  const char* face;
  int height, bold, italic, underline, charSet;
};

const FontDefault kFontDefaults[MCLayout::FONT_COUNT] = {
    {"Music Font", "Talvoro Classic", -32, 0, 0, 0, 2},
    {"Chart Font", "Fretwell", -37, 0, 0, 0, 2},
    {"Lyric Font", "Arial", -12, 0, 0, 0, 1},
    {"Text Font", "Arial", -12, 0, 0, 0, 1},
    {"Expression Font", "Times New Roman", -12, 0, 1, 0, 1},
    {"Number Font", "Arial", -10, 0, 1, 0, 1},
};

// The point size of a logical font at the layout's pixels per inch, both
// divisions truncating toward zero: height -32 at 96 gives -24.
bool PointSize(const LOGFONT& lf, int& p) {
  const int ppi = MCLayoutMgr::GetPixelsPerInch();
  if (ppi == 0) return false;
  p = (int)((long long)lf.lfHeight * 1440 / ppi / 20);
  return true;
}

CString Describe(const LOGFONT& lf) {
  CString s;
  s.Format("%s, %d, %d, %d, %d, %d", lf.lfFaceName, (int)lf.lfHeight, lf.lfWeight == 700 ? 1 : 0, lf.lfItalic ? 1 : 0,
           lf.lfUnderline ? 1 : 0, (int)lf.lfCharSet);
  return s;
}

}  // namespace

MCLayout::MCLayout()
    : m_pPages(new CArray<MCPage, MCPage&>),
      m_byStaffSize(2),
      m_nSystems(0),
      m_nMeasures(0),
      m_byLayoutType(2),
      m_byViewStyle(0),
      m_tiles{1, 1},
      m_nCurColumn(0),
      m_nCurRow(0),
      m_nCurPage(0),
      m_sizeBackground(0, 0),
      m_ptIndent(0, 0),
      m_rMarginLeft(0, 0, 0, 0),
      m_rMarginRight(0, 0, 0, 0),
      m_byLedgerAbove(MCLayoutMgr::GetDefaultLedgerSpaceAbove()),
      m_byLedgerBelow(MCLayoutMgr::GetDefaultLedgerSpaceBelow()),
      m_byLedgerBetween(MCLayoutMgr::GetDefaultLedgerSpaceBetween()),
      m_bySpaceAbove(MCLayoutMgr::GetDefaultSpaceAbove()),
      m_bySpaceBelow(MCLayoutMgr::GetDefaultSpaceBelow()),
      m_byLyricBelow(MCLayoutMgr::GetDefaultLyricBelow()),
      m_byLyricAbove(MCLayoutMgr::GetDefaultLyricAbove()),
      m_nPaperSize(1),
      m_wState(0x0FC0),
      m_wOptions((1 << 1) | (1 << 5) | (1 << 8) | (1 << 9)),
      m_nMeasureCount(1),
      m_nMeasureOffset(0),
      m_nPageOffset(0),
      m_nPageStart(1),
      m_crStaff(GetSysColor(COLOR_BTNSHADOW)),
      m_byTitleStyle(0) {}

MCLayout::MCLayout(const MCLayout& other) : MCLayout() { *this = other; }

MCLayout& MCLayout::operator=(const MCLayout& o) {
  if (this == &o) return *this;
  m_aVisible.Copy(o.m_aVisible);
  m_strName = o.m_strName;
  m_byStaffSize = o.m_byStaffSize;
  m_nSystems = o.m_nSystems;
  m_nMeasures = o.m_nMeasures;
  m_byLayoutType = o.m_byLayoutType;
  m_tiles = o.m_tiles;
  m_rMarginLeft = o.m_rMarginLeft;
  m_rMarginRight = o.m_rMarginRight;
  m_ptIndent = o.m_ptIndent;
  const WORD copied = 0x0FC3;  // margin boxes, print sheets, font changes
  m_wState = (WORD)((m_wState & ~copied) | (o.m_wState & copied));
  m_byLedgerAbove = o.m_byLedgerAbove;
  m_byLedgerBelow = o.m_byLedgerBelow;
  m_byLedgerBetween = o.m_byLedgerBetween;
  m_bySpaceAbove = o.m_bySpaceAbove;
  m_bySpaceBelow = o.m_bySpaceBelow;
  m_byLyricBelow = o.m_byLyricBelow;
  m_byLyricAbove = o.m_byLyricAbove;
  const WORD paginate = 1 << 10;
  m_wOptions = (WORD)((o.m_wOptions & ~paginate) | (m_wOptions & paginate));
  m_nMeasureCount = o.m_nMeasureCount;
  m_nMeasureOffset = o.m_nMeasureOffset;
  m_nPageOffset = o.m_nPageOffset;
  m_nPageStart = o.m_nPageStart;
  m_nPaperSize = o.m_nPaperSize;
  m_crStaff = o.m_crStaff;
  m_aFonts.Copy(o.m_aFonts);
  m_byTitleStyle = o.m_byTitleStyle;
  return *this;
}

MCLayout::MCLayout(MCLayout&& other) noexcept : MCLayout() { *this = std::move(other); }

MCLayout& MCLayout::operator=(MCLayout&& o) noexcept {
  if (this == &o) return *this;
  *this = static_cast<const MCLayout&>(o);
  std::swap(m_pPages, o.m_pPages);
  m_byViewStyle = o.m_byViewStyle;
  m_nCurColumn = o.m_nCurColumn;
  m_nCurRow = o.m_nCurRow;
  m_nCurPage = o.m_nCurPage;
  m_sizeBackground = o.m_sizeBackground;
  m_wState = o.m_wState;
  m_wOptions = o.m_wOptions;
  return *this;
}

MCLayout::~MCLayout() {
  delete m_pPages;
  m_aVisible.RemoveAll();
  m_aFonts.RemoveAll();
}

int MCLayout::SetVisibleTracks(CArray<int, int&>& tracks) {
  bool same = tracks.GetSize() == m_aVisible.GetSize();
  for (int i = 0; same && i < (int)tracks.GetSize(); ++i) same = tracks[i] == m_aVisible[i];
  if (same) return 0;
  m_aVisible.Copy(tracks);
  if (m_byLayoutType == 1 && m_pPages->GetSize()) {
    MCPage& page = (*m_pPages)[0];
    if (MCSystem* system = page.GetSystem(0, 0)) system->SetVisibleTracks(m_aVisible);
  }
  return 1;
}

// ---- pages ----------------------------------------------------------------

int MCLayout::SetNumberOfPages(int n) {
  m_pPages->SetSize(std::max(n, 0));
  return (int)m_pPages->GetSize();
}

int MCLayout::AddPage(int count, int systems, int, BYTE type) {
  for (int i = 0; i < count; ++i) {
    const INT_PTR n = m_pPages->GetSize();
    m_pPages->SetSize(n + 1);
    ReattachPages();
    MCPage& page = (*m_pPages)[n];
    page.SetPageType(type);
    page.SetVisibleTracks(m_aVisible);
    page.SetSystemsPerPage(systems == -1 ? m_nSystems : systems, 1);
  }
  return (int)m_pPages->GetSize();
}

MCPage* MCLayout::GetPage(int index, int create) {
  if (index < 0) return nullptr;
  if (index >= m_pPages->GetSize()) {
    if (create != 1) return nullptr;
    m_pPages->SetSize(index + 1);
  }
  return &(*m_pPages)[index];
}

int MCLayout::GetNumberOfVirtualPages() const { return (int)m_pPages->GetSize(); }

void MCLayout::ReattachPages() {
  for (INT_PTR i = 0; i < m_pPages->GetSize(); ++i) (*m_pPages)[i].AttachLayout(this);
}

void MCLayout::AddStaff(int index, int count, int visible) {
  if (count <= 0) return;
  int v = visible;
  m_aVisible.InsertAt(std::clamp<INT_PTR>(index, 0, m_aVisible.GetSize()), v, count);
  for (INT_PTR i = 0; i < m_pPages->GetSize(); ++i) (*m_pPages)[i].AddStaff(index, count, visible);
  SetUpdatePages(1);
  SetUpdateTracks(1);
}

void MCLayout::RemoveStaff(int index) {
  if (index >= 0 && index < m_aVisible.GetSize()) m_aVisible.RemoveAt(index);
  for (INT_PTR i = 0; i < m_pPages->GetSize(); ++i) (*m_pPages)[i].RemoveStaff(index);
  SetUpdatePages(1);
  SetUpdateTracks(1);
}

// ---- archive --------------------------------------------------------------

void MCLayout::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount((DWORD_PTR)m_pPages->GetSize());
    for (INT_PTR i = 0; i < m_pPages->GetSize(); ++i) (*m_pPages)[i].Serialize(ar);
    ar.WriteCount((DWORD_PTR)m_aVisible.GetSize());
    for (INT_PTR i = 0; i < m_aVisible.GetSize(); ++i) ar << (LONG)m_aVisible[i];
    ar << m_strName << m_byStaffSize << (LONG)m_nSystems << (LONG)m_nMeasures << m_byLayoutType;
    ar << (LONG)m_ptIndent.x << (LONG)m_ptIndent.y;
    for (const CRect* r : {&m_rMarginLeft, &m_rMarginRight})
      ar << (LONG)r->left << (LONG)r->top << (LONG)r->right << (LONG)r->bottom;
    ar << (LONG)m_tiles.nColumns << (LONG)m_tiles.nRows << m_wOptions;
    ar << (LONG)m_nMeasureCount << (LONG)m_nMeasureOffset << (LONG)m_nPageOffset << (LONG)m_nPageStart;
    ar << (WORD)m_nPaperSize << m_byLedgerAbove << m_byLedgerBelow << m_byLedgerBetween << m_bySpaceAbove
       << m_bySpaceBelow << m_byLyricBelow << m_crStaff << m_byLyricAbove << m_byTitleStyle;
    m_aFonts.Serialize(ar);
    return;
  }
  const bool old = ECPerformance::GetActiveVersion() < 4;
  // A page takes at least 14 bytes (two counts, position, flags, systems).
  const DWORD_PTR pages = ar.ReadCount();
  ar.CheckCount(pages, 14);
  if (pages > MCByteSizedArray<MCPage, MCPage&>::kMaxSize)
    AfxThrowArchiveException(CArchiveException::genericException);
  m_pPages->SetSize((INT_PTR)pages);
  for (DWORD_PTR i = 0; i < pages; ++i) (*m_pPages)[(INT_PTR)i].Serialize(ar);
  ReattachPages();
  const DWORD_PTR tracks = ar.ReadCount();
  ar.CheckCount(tracks, 4);
  m_aVisible.SetSize((INT_PTR)tracks);
  for (DWORD_PTR i = 0; i < tracks; ++i) {
    LONG v;
    ar >> v;
    m_aVisible[(INT_PTR)i] = v;
  }
  LONG l[8];
  ar >> m_strName >> m_byStaffSize;
  // The staff size indexes the eight-entry factor table.
  if (m_byStaffSize > 7) AfxThrowArchiveException(CArchiveException::genericException);
  ar >> l[0] >> l[1] >> m_byLayoutType;
  m_nSystems = l[0], m_nMeasures = l[1];
  ar >> l[0] >> l[1];
  m_ptIndent = CPoint(l[0], l[1]);
  for (CRect* r : {&m_rMarginLeft, &m_rMarginRight}) {
    ar >> l[0] >> l[1] >> l[2] >> l[3];
    *r = CRect(l[0], l[1], l[2], l[3]);
  }
  ar >> l[0] >> l[1];
  // Tiles divide the physical page number: a page is one sheet at least.
  if (l[0] < 1 || l[1] < 1) AfxThrowArchiveException(CArchiveException::genericException);
  m_tiles = {l[0], l[1]};
  BYTE oldOptions = 0;
  if (old) {
    ar >> oldOptions;
    m_wOptions = (WORD)(oldOptions | (1 << 8) | (1 << 9));
  } else {
    ar >> m_wOptions;
  }
  ar >> l[0] >> l[1] >> l[2] >> l[3];
  m_nMeasureCount = l[0], m_nMeasureOffset = l[1], m_nPageOffset = l[2], m_nPageStart = l[3];
  if (old) {
    BYTE more;
    ar >> more;
    SetPageOrientation((more >> 6) & 1);
    SetPaginate(more & 1);
  }
  WORD paper;
  ar >> paper >> m_byLedgerAbove >> m_byLedgerBelow >> m_byLedgerBetween >> m_bySpaceAbove >> m_bySpaceBelow >>
      m_byLyricBelow;
  m_nPaperSize = (short)paper;
  if (m_byLayoutType == 1) SetPaginate(0);
  ar >> m_crStaff;
  if (old) {
    m_byLyricAbove = 0;
    m_byTitleStyle = 0;
    m_aFonts.RemoveAll();
    return;
  }
  ar >> m_byLyricAbove >> m_byTitleStyle;
  const DWORD_PTR fonts = ar.ReadCount();
  // Six descriptions are written; a stray count is refused before allocating.
  ar.CheckCount(fonts, 1);
  if (fonts > 64) AfxThrowArchiveException(CArchiveException::genericException);
  m_aFonts.SetSize((INT_PTR)fonts);
  for (DWORD_PTR i = 0; i < fonts; ++i) ar >> m_aFonts[(INT_PTR)i];
}

void MCLayout::SetMeasureWidth(int width) { MCLayoutMgr::SetDefaultMeasureWidth(width); }
int MCLayout::GetMeasureWidth() { return MCLayoutMgr::GetDefaultMeasureWidth(); }

int MCLayout::FontStateBit(BYTE type) {
  static const int bits[FONT_COUNT] = {6, 11, 7, 8, 9, 10};
  return type < FONT_COUNT ? bits[type] : -1;
}

// ---- page geometry -------------------------------------------------------

void MCLayout::SetTileArrangment(TILES& tiles) {
  // Sheets per page are divisors later (the physical page number): at least 1.
  m_tiles.nColumns = std::max(1, tiles.nColumns);
  m_tiles.nRows = std::max(1, tiles.nRows);
}

CSize MCLayout::GetPageSize() const {
  const CSize paper = MCLayoutMgr::GetPageSize();
  if (!IsTiled()) return paper;
  const CSize print = MCLayoutMgr::GetPrintSize();
  return CSize(print.cx * m_tiles.nColumns + paper.cx - print.cx, print.cy * m_tiles.nRows + paper.cy - print.cy);
}

CSize MCLayout::GetBackgroundSize() const {
  if (m_byLayoutType == 1) return m_sizeBackground;
  const CSize page = GetPageSize();
  const CSize off = MCLayoutMgr::GetPageOffset();
  return CSize(page.cx + 2 * off.cx, page.cy + 2 * off.cy);
}

CRect MCLayout::GetBackgroundRect(int page) const {
  const CSize b = GetBackgroundSize();
  const int w = b.cx, h = b.cy;
  if (m_byLayoutType == 1) return CRect(0, 0, w, h);
  if (m_byLayoutType != 0) return CRect(0, 0, 0, 0);
  const int n = (int)m_pPages->GetSize();
  switch (m_byViewStyle) {
    case 0: return page == -1 ? CRect(0, 0, w, n * h) : CRect(0, page * h, w, h + page * h);
    case 1: return page == -1 ? CRect(0, 0, n * w, h) : CRect(page * w, 0, w + page * w, h);
    case 2:
      if (page == -1) return CRect(0, 0, 2 * w, h + (std::max(n, 1) - 1) / 2 * h);
      return CRect((page % 2) * w, (page / 2) * h, w + (page % 2) * w, h + (page / 2) * h);
    default: return CRect(0, 0, w, h);
  }
}

CRect MCLayout::OffsetByBackground(int page, CRect r) const {
  const CRect b0 = GetBackgroundRect(0);
  const int w = b0.Width(), h = b0.Height();
  if (m_byLayoutType == 0) {
    switch (m_byViewStyle) {
      case 0: r.OffsetRect(0, page * h); break;
      case 1: r.OffsetRect(page * w, 0); break;
      case 2: r.OffsetRect((page % 2) * w, (page / 2) * h); break;
      default: break;
    }
  } else {
    r.OffsetRect(w, 0);
  }
  return r;
}

CRect MCLayout::GetPageRect(int page, int column, int row) const {
  const CSize o = MCLayoutMgr::GetPageOffset();
  const CSize paper = MCLayoutMgr::GetPageSize();
  CRect r(o.cx, o.cy, o.cx + paper.cx, o.cy + paper.cy);
  if (column == -1 && row == -1) {
    if (IsTiled()) {
      const CSize size = GetPageSize();
      r.right = o.cx + size.cx;
      r.bottom = o.cy + size.cy;
    }
    return OffsetByBackground(page, r);
  }
  if (column == 0 && row == 0) return OffsetByBackground(page, r);
  const CSize print = MCLayoutMgr::GetPrintSize();
  r = OffsetByBackground(page, r);
  r.OffsetRect(column * print.cx, row * print.cy);
  return r;
}

CRect MCLayout::GetMarginOffsets(int page) const { return page % 2 == GetFlipPages() ? m_rMarginLeft : m_rMarginRight; }

CRect MCLayout::GetMarginRect(int page) const {
  const CSize size = GetPageSize();
  const CRect m = GetMarginOffsets(page);
  return CRect(m.left, m.top, size.cx + m.right, size.cy + m.bottom);
}

// Each side kept inside the printable area of the current printer. The
// bottom offset (positive, above the paper's bottom edge) is at least the
// distance of the printable area's bottom from the paper's bottom.
void MCLayout::SetMarginOffsets(CRect& rect, int side) {
  const CSize off = MCLayoutMgr::GetPrintOffset();
  const CSize print = MCLayoutMgr::GetPrintSize();
  const CSize paper = MCLayoutMgr::GetPageSize();
  CRect m;
  m.left = std::max((int)rect.left, (int)off.cx);
  m.top = std::min((int)rect.top, (int)off.cy);
  m.right = std::min((int)rect.right, (int)(off.cx + print.cx - paper.cx));
  m.bottom = std::max((int)rect.bottom, (int)(off.cy + print.cy - paper.cy));
  (side % 2 ? m_rMarginRight : m_rMarginLeft) = m;
}

void MCLayout::SetMarginRect(CRect& rect, int side) {
  const CSize size = GetPageSize();
  CRect offsets(rect.left, rect.top, rect.right - size.cx, rect.bottom - size.cy);
  SetMarginOffsets(offsets, side);
}

void MCLayout::SetCurrentColumnRowByPhysicalPageNumber(int n) {
  const int cols = std::max(1, m_tiles.nColumns), rows = std::max(1, m_tiles.nRows);
  const int i = n - 1;
  m_nCurColumn = i % cols;
  m_nCurRow = (i / cols) % rows;
  m_nCurPage = i / cols / rows;
}

void MCLayout::CalculateExtentForFitToPage(CRect& client, CSize& extent) const {
  const CRect b = GetBackgroundRect(0);
  const long double byHeight = b.Height() ? (long double)client.Height() / b.Height() : 0.0L;
  const long double byWidth = b.Width() ? (long double)client.Width() / b.Width() : 0.0L;
  if (byHeight <= byWidth)
    extent = CSize(client.Height(), b.Height());
  else
    extent = CSize(client.Width(), b.Width());
}

void MCLayout::PreparePage() {
  CWinApp* app = AfxGetApp();
  PRINTDLG pd = {};
  if (!app || !app->GetPrinterDeviceDefaults(&pd) || !pd.hDevMode) return;
  auto* dm = (DEVMODE*)GlobalLock(pd.hDevMode);
  if (!dm) return;
  bool changed = false;
  if (dm->dmFields & DM_ORIENTATION) {
    const int landscape = dm->dmOrientation != DMORIENT_PORTRAIT ? 1 : 0;
    if (landscape != GetPageOrientation()) {
      dm->dmOrientation = (short)(GetPageOrientation() + 1);
      changed = true;
    }
  }
  if ((dm->dmFields & DM_PAPERSIZE) && dm->dmPaperSize != m_nPaperSize) {
    dm->dmPaperSize = m_nPaperSize;
    changed = true;
  }
  GlobalUnlock(pd.hDevMode);
  if (!changed) return;
  app->SelectPrinter(pd.hDevNames, pd.hDevMode, FALSE);
  CDC dc;
  CSize page, offset, print;
  MCLayoutMgr::ReadPrinterMetrics(app->CreatePrinterDC(dc) ? &dc : nullptr, page, offset, print);
  MCLayoutMgr::SetPageSize(page);
  MCLayoutMgr::SetPrintOffset(offset);
  MCLayoutMgr::SetPrintSize(print);
  SetUpdatePages(1);
}

// ---- fonts ---------------------------------------------------------------

MCFont* MCLayout::FontObject(BYTE type) {
  switch (type) {
    case FONT_MUSIC: return MCMusicFont::GetMusicFont();
    case FONT_CHART: return MCChartFont::GetChartFont();
    case FONT_LYRIC: return MCLyricFont::GetLyricFont();
    case FONT_TEXT: return MCTextFont::GetTextFont();
    case FONT_EXPRESSION: return MCExpressionFont::GetExpressionFont();
    case FONT_NUMBER: return MCNumberFont::GetNumberFont();
    default: return nullptr;
  }
}

void MCLayout::UpdateFont(CFont* font, MCFont& target) {
  LOGFONT lf = {};
  font->GetLogFont(&lf);
  int p;
  if (!PointSize(lf, p)) return;
  target.SetFontName(lf.lfFaceName);
  target.SetFontPointSize(p, 1440);
  target.SetFontStyle(lf.lfWeight == 700, lf.lfItalic ? 1 : 0, lf.lfUnderline ? 1 : 0);
  target.SetCharSet(lf.lfCharSet);
}

void MCLayout::InitFonts() {
  if (m_aFonts.GetSize()) return;
  m_aFonts.SetSize(FONT_COUNT);
  for (BYTE t = 0; t < FONT_COUNT; ++t) {
    const FontDefault& d = kFontDefaults[t];
    LOGFONT lf = {};
    LoadFontPreference("Settings\\Font", d.key, d.face, d.height, d.bold, d.italic, d.underline, d.charSet, lf);
    CFont font;
    if (!font.CreateFontIndirect(&lf)) continue;
    if (MCFont* target = FontObject(t)) UpdateFont(&font, *target);
    SetFont(t, &font);
    SetState(FontStateBit(t), 0);
  }
}

int MCLayout::UpdateFonts(int all) {
  static const BYTE order[5] = {FONT_LYRIC, FONT_TEXT, FONT_EXPRESSION, FONT_NUMBER, FONT_CHART};
  for (BYTE t : order) {
    if (!State(FontStateBit(t)) && all != 1) continue;
    CFont* font = GetFont(t);
    if (!font) continue;
    if (MCFont* target = FontObject(t)) UpdateFont(font, *target);
    SetState(FontStateBit(t), 0);
    delete font;
  }
  if (!State(FontStateBit(FONT_MUSIC)) && all != 1) return 0;
  CFont* font = GetFont(FONT_MUSIC);
  if (!font) return 0;
  if (MCFont* target = FontObject(FONT_MUSIC)) UpdateFont(font, *target);
  SetState(FontStateBit(FONT_MUSIC), 0);
  delete font;
  return 1;
}

void MCLayout::PrepareFonts() {
  InitFonts();
  const float f = MCLayoutMgr::GetDefaultStaffSizePercentage(m_byStaffSize);
  if (CFont* font = GetFont(FONT_MUSIC)) {
    LOGFONT lf = {};
    font->GetLogFont(&lf);
    delete font;
    int p;
    if (!PointSize(lf, p)) return;
    p = (int)((long double)p * f - 0.5L);
    MCMusicFont* music = MCMusicFont::GetMusicFont();
    music->SetFontPointSize(p, 1440);
    music->SetExtentDirty(1, 4);
    SaveIntPreference("Settings\\Font", "Current Size", p);
  }
  struct Scaled {
    BYTE type;
    const char* key;
  };
  static const Scaled scaled[5] = {{FONT_LYRIC, "ScaleLyricFont"},
                                   {FONT_TEXT, "ScaleTextFont"},
                                   {FONT_EXPRESSION, "ScaleExpressionFont"},
                                   {FONT_CHART, "ScaleChartFont"},
                                   {FONT_NUMBER, "ScaleNumberFont"}};
  for (const Scaled& s : scaled) {
    CFont* font = GetFont(s.type);
    if (!font) continue;
    LOGFONT lf = {};
    font->GetLogFont(&lf);
    delete font;
    int p;
    if (!PointSize(lf, p)) return;
    int scale = LoadIntPreference("\\PlugIns\\Views\\Music Score", s.key, 0);
    if (scale != 0) {
      p = (int)((long double)p * f - 0.5L);
      scale = std::clamp(scale, 50, 150);
      p = f >= 0 ? p * 100 / scale : p * scale / 100;
      if (s.type != FONT_LYRIC) p = p * scale / 100;
    }
    if (MCFont* target = FontObject(s.type)) target->SetFontPointSize(p, 1440);
  }
}

void MCLayout::SetFont(BYTE type, CFont* font) {
  if (!font || type >= m_aFonts.GetSize()) return;
  LOGFONT lf = {};
  font->GetLogFont(&lf);
  const CString desc = Describe(lf);
  if (desc != m_aFonts[type]) {
    m_aFonts[type] = desc;
    SetState(FontStateBit(type), 1);
  }
}

const CString* MCLayout::GetFontString(BYTE type) const {
  return type < m_aFonts.GetSize() ? &m_aFonts[type] : nullptr;
}

CFont* MCLayout::GetFont(BYTE type) const {
  if (type >= m_aFonts.GetSize()) return nullptr;
  CString face;
  int height = 10, weight = 400, charSet = 1;
  BYTE italic = 0, underline = 0;
  const CString& desc = m_aFonts[type];
  if (!desc.IsEmpty()) {
    // Fields separated by ", "; a missing or unreadable field keeps its default
    // (a number that does not read is 0, as atoi gives).
    CString fields[6];
    int n = 0, start = 0;
    const int len = desc.GetLength();
    for (int i = 0; i <= len && n < 6; ++i) {
      if (i == len || desc[i] == ',') {
        CString field = desc.Mid(start, i - start);
        field.Trim();
        fields[n++] = field;
        start = i + 1;
      }
    }
    face = fields[0];
    if (n > 1) height = atoi(fields[1]);
    if (n > 2 && atoi(fields[2]) == 1) weight = 700;
    if (n > 3) italic = atoi(fields[3]) == 1;
    if (n > 4) underline = atoi(fields[4]) == 1;
    if (n > 5 && !fields[5].IsEmpty()) charSet = atoi(fields[5]);
  }
  LOGFONT lf = {};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfCharSet = (BYTE)charSet;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const int faceLen = std::min(face.GetLength(), (int)sizeof(lf.lfFaceName) - 1);
  memcpy(lf.lfFaceName, (LPCTSTR)face, faceLen);
  lf.lfFaceName[faceLen] = 0;
  auto* font = new CFont;
  if (!font->CreateFontIndirect(&lf)) {
    delete font;
    return nullptr;
  }
  return font;
}

// ---- title-page styles ----------------------------------------------------

void MCLayout::SetTitlePageStyle(BYTE style) {
  m_byTitleStyle = style;
  if (m_pPages->GetSize()) (*m_pPages)[0].DirtyTitlePageText(1);
}

const char* MCLayout::TextKindKey(BYTE kind) {
  switch (kind) {
    case 1: return "Copyright";
    case 3: return "TrackName";
    case 4: return "InstrumentName";
    case 7: return "Dedication";
    case 8: return "Title";
    case 9: return "SubTitle";
    case 10: return "Composer";
    case 11: return "Arranger";
    case 12: return "TextAuthor";
    case 13: return "OpusNumber";
    case 16: return "SubjectHeader";
    case 17: return "Quote";
    case 18: return "Verse";
    case 19: return "MetricScheme";
    case 20: return "Tune";
    default: return "";
  }
}

CString MCLayout::GetStyleKeyName() const {
  switch (m_byTitleStyle) {
    case 1: return MCLayoutMgr::StyleKey(GetFlipPages() ? 2 : 1);
    case 2: return MCLayoutMgr::StyleKey(3);
    default: return MCLayoutMgr::StyleKey(0);
  }
}

int MCLayout::ReadStyleValue(BYTE kind, const char* name, int* value) {
  CString key;
  key.Format("%s\\%s", (LPCTSTR)GetStyleKeyName(), TextKindKey(kind));
  MCRegistry reg;
  if (!reg.OpenAppKey(key, 1)) return 0;
  DWORD v = 0, type = 0, size = sizeof(v);
  const LONG rc = RegQueryValueEx(reg.GetKey(), name, nullptr, &type, (BYTE*)&v, &size);
  reg.Close();
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(v)) return 0;
  *value = (int)v;
  return 1;
}

int MCLayout::GetTextJustification(BYTE kind) {
  int v = 0;
  return ReadStyleValue(kind, "Justification", &v) ? v : 0;
}

int MCLayout::GetPageLocation(BYTE kind) {
  int v = 0;
  return ReadStyleValue(kind, "Location", &v) ? v : 0;
}

int MCLayout::GetTextHidden(BYTE kind) {
  int v = 0;
  return ReadStyleValue(kind, "Hidden", &v) ? v : 0;
}

int MCLayout::GetVertRelation(BYTE kind, BYTE& type, BYTE& related) {
  int t = 0, r = 0;
  if (!ReadStyleValue(kind, "RelationType", &t)) return 0;
  type = (BYTE)t;
  if (!(t & (2 | 4)) || !ReadStyleValue(kind, "VertRelation", &r)) return 0;
  related = (BYTE)r;
  return 1;
}

int MCLayout::GetHorzRelation(BYTE kind, BYTE& type, BYTE& related) {
  int t = 0, r = 0;
  if (!ReadStyleValue(kind, "RelationType", &t)) return 0;
  type = (BYTE)t;
  if (!(t & (8 | 16)) || !ReadStyleValue(kind, "HorzRelation", &r)) return 0;
  related = (BYTE)r;
  return 1;
}

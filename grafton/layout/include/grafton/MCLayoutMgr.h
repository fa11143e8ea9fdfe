// The layouts of one score: the page layouts (at most 101, indices 0..100)
// and the track layout (index 101), which of them is selected, and the
// settings every layout of every open score shares: the current printer's
// paper and printable area, the default margins, indents and spacing from the
// preferences, the screen's pixels per inch and the registry trees of the four
// title-page text styles. Twips throughout, y negative downwards.
#pragma once

#include <atomic>

#include "grafton/MCLayout.h"
#include "platform/collections.h"
#include "platform/geometry.h"

class CArchive;
class CDC;
class ECBase;
class ECConductorStaff;

class MCLayoutMgr {
 public:
  enum { MAX_PAGE_LAYOUTS = 101, TRACK_LAYOUT_INDEX = 101 };

  MCLayoutMgr();
  ~MCLayoutMgr();
  MCLayoutMgr(const MCLayoutMgr&) = delete;
  MCLayoutMgr& operator=(const MCLayoutMgr&) = delete;

  void Attach(ECConductorStaff* staff) { m_pStaff = staff; }
  ECConductorStaff* GetConductorStaff() const { return m_pStaff; }

  // Appends a page layout (-1 arguments take the defaults); its index, or -1
  // when the list already holds 101.
  int AddLayout(CString name, CArray<int, int&>& visible, int staffSize, int systems, int measures, BYTE type);
  int RemoveLayout(int index);
  int RemoveAll();
  int MoveLayout(int, int) { return 0; }
  MCLayout* GetLayout(int index);
  int GetNumberOfLayouts() const { return (int)m_aLayouts.GetSize(); }
  CArray<MCLayout, MCLayout&>& GetLayouts() { return m_aLayouts; }
  int FindLayout(MCLayout* layout);
  MCLayout* GetTrackLayout(int);
  CArray<MCLayout, MCLayout&>& GetTrackLayouts() { return m_aTrackLayouts; }
  int GetNumberOfTrackLayouts() const { return 1; }

  // The default layouts for a score of `tracks` staves; both return 0.
  int AddDefaultTrackLayout(int tracks, int);
  int AddDefaultPageLayout(int tracks, int);
  // A staff inserted: shown in page layout 0, hidden in the other page
  // layouts, shown in the track layout when all its staves are shown.
  void AddStaff(int index, int count);
  void RemoveStaff(int index);

  // Page layouts (at most 101), then track layouts. A failed read leaves
  // the manager without layouts.
  void Serialize(CArchive& ar);

  // 1 when the selection changed. An index that names no page layout
  // returns 0 and changes nothing.
  int SelectLayout(int index);
  int SelectTrackLayout(int index);
  MCLayout* GetSelectedLayout();
  BYTE GetSelectedLayoutIndex() const;
  int GetCurrentLayoutIndex() const { return m_nCurrent; }
  int GetCurrentTrackLayoutIndex() const { return m_nCurrentTrack; }
  int IsPageMode() const { return m_byFlags & 1; }

  // Applied to every page layout, then the track layouts.
  void SetUpdatePages(int on);
  void SetUpdateTracks(int on);
  void SetUpdateLyricBlocks(int on);
  void SetXRayMode(int on);
  int IsXRayMode() const { return (m_byFlags >> 1) & 1; }

  // Marks the display data of target and all below it dirty with the given
  // kinds (8 frame, 9 position, 10 collision, 11 assemble): a tree walk,
  // defined with the display actions in the display library.
  static void MarkDisplayDataDirty(ECBase* target, const BYTE* kinds, int count);
  // What the selection calls to mark dirty: MarkDisplayDataDirty, installed
  // when the display library is loaded, unless a test sets another. Null
  // does nothing.
  typedef void (*MarkDirtyFn)(ECBase* target, const BYTE* kinds, int count);
  static MarkDirtyFn s_pfnMarkDirty;

  // Preferences and printer, shared by every score.
  static void LoadPreferences();
  static void SavePreferences();
  // 0, or -1 when the printer reports no paper size (nothing stored).
  static int OnInitialUpdate();
  // 1, plus 2 when the paper size changed, 0x10 the print offset, 8 the print size.
  static BYTE CalculateMargins(CDC* dc);
  // Paper, print offset and print size of a printer device context in twips;
  // the Letter values without one.
  static void ReadPrinterMetrics(CDC* dc, CSize& page, CSize& offset, CSize& print);
  static CSize GetPageOffset() { return s_sizePageOffset; }
  static void SetPageOffset(CSize s) { s_sizePageOffset = s; }
  static CSize GetPageSize() { return s_sizePage; }
  static void SetPageSize(CSize s) { s_sizePage = s; }
  static CSize GetPrintOffset() { return s_sizePrintOffset; }
  static void SetPrintOffset(CSize s) { s_sizePrintOffset = s; }
  static CSize GetPrintSize() { return s_sizePrint; }
  static CSize SetPrintSize(CSize s) { return s_sizePrint = s; }
  static int GetPixelsPerInch() { return s_nPixels; }
  static void SetPixelsPerInch(int n) { s_nPixels = n; }
  // The context the score's positions and frames are measured and snapped
  // on, whatever draws them later: a 96-dpi one in twips, y upward, so that
  // the screen at any zoom and scale and the printer draw one layout, the
  // one the screen shows at zoom 100 and scale 1. Null until a
  // score view is made (a walk then measures on the context it is given).
  static CDC* GetLayoutDC() { return s_pLayoutDC; }
  // Makes the context once; returns it.
  static CDC* UseLayoutDC();
  static int IsLayoutDC(CDC* dc);

  static BYTE GetDefaultStaffSize() { return s_byStaffSize; }
  static CPoint GetDefaultFirstSystemIndent() { return s_ptIndent; }
  static int GetDefaultSystemsPerPage() { return s_nSystems; }
  static int GetDefaultMeasuresPerSystem() { return s_nMeasures; }
  static BYTE GetDefaultLedgerSpaceAbove() { return s_byStaffLedgerAbove; }
  static BYTE GetDefaultLedgerSpaceBelow() { return s_byStaffLedgerBelow; }
  static BYTE GetDefaultLedgerSpaceBetween() { return s_byStaffLedgerBetween; }
  static BYTE GetDefaultSpaceAbove() { return s_byStaffAbove; }
  static BYTE GetDefaultSpaceBelow() { return s_byStaffBelow; }
  static BYTE GetDefaultLyricBelow() { return s_byStaffLyricBelow; }
  static BYTE GetDefaultLyricAbove() { return s_byStaffLyricAbove; }
  static int GetDefaultMeasureWidth() { return s_nMeasureWidth.load(std::memory_order_relaxed); }
  static void SetDefaultMeasureWidth(int w) { s_nMeasureWidth.store(w, std::memory_order_relaxed); }
  static CRect GetDefaultMarginOffsets(int page) { return page % 2 ? s_rMarginRight : s_rMarginLeft; }
  // The factor of a staff size 0..7: the "StaffSizePercent<n>" preference over
  // the table; sizes above 7 take the factor of 7.
  static float GetDefaultStaffSizePercentage(BYTE size);

  // The registry key of a title-page style: 0 Classic, 1 HymnLeft, 2 HymnRight, 3 Pop.
  static const char* StyleKey(int i);

 protected:
  void InitTitlePage();
  void AddChoice(CString& style, CString& text, BYTE justification, BYTE location, BYTE relationType, BYTE vertRelation,
                 BYTE horzRelation, int hidden);
  void MarkConductorDirty(ECBase* target);

  ECConductorStaff* m_pStaff;
  CArray<MCLayout, MCLayout&> m_aLayouts;
  CArray<MCLayout, MCLayout&> m_aTrackLayouts;
  int m_nCurrent;
  int m_nCurrentTrack;
  BYTE m_byFlags;

  static int s_nPixels;
  static CDC* s_pLayoutDC;
  static CSize s_sizePageOffset;
  static CSize s_sizePage;
  static CSize s_sizePrintOffset;
  static CSize s_sizePrint;
  static CRect s_rMarginLeft;
  static CRect s_rMarginRight;
  static CPoint s_ptIndent;
  static BYTE s_byStaffSize;
  static int s_nSystems;
  static int s_nMeasures;
  // Saved when a layout manager is freed, which may be on the thread that
  // frees a closed document while a new one loads it here.
  static std::atomic<int> s_nMeasureWidth;
  static BYTE s_byStaffLedgerAbove, s_byStaffLedgerBelow, s_byStaffLedgerBetween;
  static BYTE s_byStaffAbove, s_byStaffBelow;
  static BYTE s_byStaffLyricBelow, s_byStaffLyricAbove;
};

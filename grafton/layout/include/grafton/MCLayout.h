// One way of laying out a score: a page layout (type 0) printing the full
// score or a part, or the track layout (type 1) showing each staff as one
// endless line. Holds the settings, the options, the page geometry (paper,
// tiling over several sheets, margins, the arrangement of pages on the
// screen), the staff size and the six font descriptions. Twips throughout,
// y negative downwards. Plain class held by value in the manager's lists.
#pragma once

#include <algorithm>
#include <atomic>

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/geometry.h"
#include "platform/types.h"

class CArchive;
class CDC;
class CFont;
class MCFont;
class MCPage;
class MCSystem;
class MCTime;
class ECBase;
class ECConductorStaff;
class ECMeasure;
class MCEventList;
class CGrafton;

class MCLayout {
 public:
  struct TILES {
    int nColumns;
    int nRows;
  };

  // One track of a system: three 32-bit words, in memory as in the archive.
  // Word 0: staff delta (bits 0-15, 0xFFFF not set), above-staff delta
  // (16-22), below-staff delta (23-29). Word 1: ledgers above (0-5), below
  // (6-11), between (12-17), lyric delta above (18-23), below (24-29),
  // visible (30). Word 2 reserved, kept as read. Assignment copies the nine
  // fields only.
  struct TRACK_INFO {
    DWORD w[3] = {0xFFFFu, 1u << 30, 0};
    TRACK_INFO() = default;
    TRACK_INFO(const TRACK_INFO& o) { w[0] = o.w[0], w[1] = o.w[1], w[2] = o.w[2]; }
    TRACK_INFO& operator=(const TRACK_INFO& o) {
      w[0] = (w[0] & 0xC0000000u) | (o.w[0] & 0x3FFFFFFFu);
      w[1] = (w[1] & 0x80000000u) | (o.w[1] & 0x7FFFFFFFu);
      return *this;
    }
    // Moving a record (arrays shifting their elements) keeps every bit.
    TRACK_INFO(TRACK_INFO&& o) noexcept { w[0] = o.w[0], w[1] = o.w[1], w[2] = o.w[2]; }
    TRACK_INFO& operator=(TRACK_INFO&& o) noexcept {
      w[0] = o.w[0], w[1] = o.w[1], w[2] = o.w[2];
      return *this;
    }
    UINT Get(int word, int bit, int width) const { return (w[word] >> bit) & ((1u << width) - 1); }
    void Set(int word, int bit, int width, UINT v) {
      const DWORD mask = ((1u << width) - 1) << bit;
      w[word] = (w[word] & ~mask) | ((v << bit) & mask);
    }
    UINT StaffDelta() const { return Get(0, 0, 16); }
    void SetStaffDelta(UINT v) { Set(0, 0, 16, v); }
    BYTE AboveDelta() const { return (BYTE)Get(0, 16, 7); }
    BYTE BelowDelta() const { return (BYTE)Get(0, 23, 7); }
    BYTE LedgersAbove() const { return (BYTE)Get(1, 0, 6); }
    BYTE LedgersBelow() const { return (BYTE)Get(1, 6, 6); }
    BYTE LedgersBetween() const { return (BYTE)Get(1, 12, 6); }
    BYTE LyricAbove() const { return (BYTE)Get(1, 18, 6); }
    BYTE LyricBelow() const { return (BYTE)Get(1, 24, 6); }
    int Visible() const { return (int)Get(1, 30, 1); }
  };

  // Font types: indices of the six font descriptions.
  enum { FONT_MUSIC = 0, FONT_CHART, FONT_LYRIC, FONT_TEXT, FONT_EXPRESSION, FONT_NUMBER, FONT_COUNT };

  MCLayout();
  MCLayout(const MCLayout& other);
  // Copies settings, options (not paginate), fonts and the margin, print-sheet
  // and font-changed state bits; not the pages, view style, current sheet,
  // background size or update bits.
  MCLayout& operator=(const MCLayout& other);
  // Moving (the manager's list growing or closing up) keeps everything,
  // pages included; the owner re-attaches the pages afterwards.
  MCLayout(MCLayout&& other) noexcept;
  MCLayout& operator=(MCLayout&& other) noexcept;
  ~MCLayout();

  void SetName(CString name) { m_strName = name; }
  CString GetName() const { return m_strName; }
  void SetLayoutType(BYTE type) { m_byLayoutType = type; }
  BYTE GetLayoutType() const { return m_byLayoutType; }
  void SetStaffSize(BYTE size) { m_byStaffSize = size; }
  BYTE GetStaffSize() const { return m_byStaffSize; }
  void SetSystemsPerPage(int n) { m_nSystems = n; }
  int GetSystemsPerPage() const { return m_nSystems; }
  void SetMeasuresPerSystem(int n) { m_nMeasures = n; }
  int GetMeasuresPerSystem() const { return m_nMeasures; }
  void SetViewStyle(BYTE style) { m_byViewStyle = style; }
  BYTE GetViewStyle() const { return m_byViewStyle; }
  void SetBackgroundSize(CSize size) { m_sizeBackground = size; }
  void SetFirstSystemIndent(CPoint pt) { m_ptIndent = pt; }
  CPoint GetFirstSystemIndent() const { return m_ptIndent; }
  // Room the staff names need left of the first system's music (not saved):
  // the first system starts at least that far in.
  void SetNameIndent(int x) { m_nNameIndent = std::max(0, x); }
  int GetNameIndent() const { return m_nNameIndent; }
  // Where the first system of the first page stands: the indent, moved right
  // as far as the names need.
  CPoint GetFirstSystemPlace() const {
    return IsPageLayout() ? CPoint(std::max<int>(m_ptIndent.x, m_nNameIndent), m_ptIndent.y) : m_ptIndent;
  }
  void SetLedgerSpaceAbove(BYTE v) { m_byLedgerAbove = v; }
  BYTE GetLedgerSpaceAbove() const { return m_byLedgerAbove; }
  void SetLedgerSpaceBelow(BYTE v) { m_byLedgerBelow = v; }
  BYTE GetLedgerSpaceBelow() const { return m_byLedgerBelow; }
  void SetLedgerSpaceBetween(BYTE v) { m_byLedgerBetween = v; }
  BYTE GetLedgerSpaceBetween() const { return m_byLedgerBetween; }
  void SetSpaceAbove(BYTE v) { m_bySpaceAbove = v; }
  BYTE GetSpaceAbove() const { return m_bySpaceAbove; }
  void SetSpaceBelow(BYTE v) { m_bySpaceBelow = v; }
  BYTE GetSpaceBelow() const { return m_bySpaceBelow; }
  void SetLyricBelow(BYTE v) { m_byLyricBelow = v; }
  BYTE GetLyricBelow() const { return m_byLyricBelow; }
  void SetLyricAbove(BYTE v) { m_byLyricAbove = v; }
  BYTE GetLyricAbove() const { return m_byLyricAbove; }
  void SetMeasureCount(int v) { m_nMeasureCount = v; }
  int GetMeasureCount() const { return m_nMeasureCount; }
  void SetMeasureOffset(int v) { m_nMeasureOffset = v; }
  int GetMeasureOffset() const { return m_nMeasureOffset; }
  void SetPageOffset(int v) { m_nPageOffset = v; }
  int GetPageOffset() const { return m_nPageOffset; }
  void SetPageStart(int v) { m_nPageStart = v; }
  int GetPageStart() const { return m_nPageStart; }
  void SetPaperSize(short v) { m_nPaperSize = v; }
  short GetPaperSize() const { return m_nPaperSize; }
  void SetStaffColor(unsigned long c) { m_crStaff = (DWORD)c; }
  unsigned long GetStaffColor() const { return m_crStaff; }
  CArray<int, int&>& GetVisibleTracks() { return m_aVisible; }
  // One entry per staff, 1 shown. Returns 0 when the array equals the stored
  // one; else copies it (a track layout also gives it to page 0 and its
  // system 0) and returns 1.
  int SetVisibleTracks(CArray<int, int&>& tracks);
  // What the systems show: the visibility array, less the staves hidden
  // while a system of all of them is taller than the page (the user's
  // array is left as set, so they return when the page has room).
  CArray<int, int&>& GetSystemVisibleTracks();
  int IsFittingStaves() const { return m_aFitVisible.GetSize() > 0; }
  // The measure width all layouts share (the manager's).
  static void SetMeasureWidth(int width);
  static int GetMeasureWidth();

  // Options: each setter keeps the low bit (two bits for the two-bit fields).
  void SetMultiRests(int on) { SetOption(0, 1, on); }
  int GetMultiRests() const { return Option(0, 1); }
  void SetDisplayMeasureNum(int on) { SetOption(1, 1, on); }
  int GetDisplayMeasureNum() const { return Option(1, 1); }
  void SetMeasureNumPos(int pos) { SetOption(2, 3, pos); }
  int GetMeasureNumPos() const { return Option(2, 3); }
  void SetFirstSystemOnly(int on) { SetOption(4, 1, on); }
  int GetFirstSystemOnly() const { return Option(4, 1); }
  void SetDisplayPageNum(int on) { SetOption(5, 1, on); }
  int GetDisplayPageNum() const { return Option(5, 1); }
  void SetFlipPages(int on) { SetOption(6, 1, on); }
  int GetFlipPages() const { return Option(6, 1); }
  void SetPageOrientation(int landscape) { SetOption(7, 1, landscape); }
  int GetPageOrientation() const { return Option(7, 1); }
  void SetDisplayKeysClefs(int on) { SetOption(8, 1, on); }
  int GetDisplayKeysClefs() const { return Option(8, 1); }
  void SetDisplayCourtesyKeysClefs(int on) { SetOption(9, 1, on); }
  int GetDisplayCourtesyKeysClefs() const { return Option(9, 1); }
  void SetPaginate(int on) { SetOption(10, 1, on); }
  int IsPaginate() const { return Option(10, 1); }
  void SetPageNumLocation(int loc) { SetOption(11, 3, loc); }
  int GetPageNumLocation() const { return Option(11, 3); }
  void SetDisplaySingleStaffSystemBarlines(int on) { SetOption(13, 1, on); }
  int GetDisplaySingleStaffSystemBarlines() const { return Option(13, 1); }
  WORD GetOptions() const { return m_wOptions; }

  // State bits: 0 margin boxes, 1 print sheets, 2-5 pages, tracks, measures,
  // lyric blocks need updating, 6-11 a font changed (music, lyric, text,
  // expression, number, chart).
  void ShowMarginRect(int on) { SetState(0, on); }
  int IsMarginRect() const { return State(0); }
  void ShowPrintRect(int on) { SetState(1, on); }
  int IsPrintRect() const { return State(1); }
  void SetUpdatePages(int on) { SetState(2, on); }
  int IsUpdatePages() const { return State(2); }
  void SetUpdateTracks(int on) { SetState(3, on); }
  int IsUpdateTracks() const { return State(3); }
  void SetUpdateMeasures(int on) { SetState(4, on); }
  int IsUpdateMeasures() const { return State(4); }
  void SetUpdateLyricBlocks(int on) { SetState(5, on); }
  int IsUpdateLyricBlocks() const { return State(5); }
  WORD GetStateFlags() const { return m_wState; }
  // The state bit that says the font of a type changed.
  static int FontStateBit(BYTE type);
  int IsFontChanged(BYTE type) const { return type < FONT_COUNT ? State(FontStateBit(type)) : 0; }
  void DirtyFont(BYTE type, int changed) {
    if (type < FONT_COUNT) SetState(FontStateBit(type), changed);
  }

  // Page geometry.
  CSize GetPageSize() const;
  BOOL IsTiled() const { return m_tiles.nColumns != 1 || m_tiles.nRows != 1; }
  // Columns and rows below 1 are stored as 1: a page is at least one sheet.
  void SetTileArrangment(TILES& tiles);
  TILES& GetTileArrangment() { return m_tiles; }
  CSize GetBackgroundSize() const;
  CRect GetBackgroundRect(int page) const;
  CRect GetPageRect(int page, int column, int row) const;
  void SetMarginOffsets(CRect& rect, int side);
  CRect GetMarginOffsets(int page) const;
  void SetMarginRect(CRect& rect, int side);
  CRect GetMarginRect(int page) const;
  void SetCurrentColumnRowByPhysicalPageNumber(int n);
  void ResetColumnRow() { m_nCurColumn = m_nCurRow = m_nCurPage = 0; }
  int GetCurrentColumn() const { return m_nCurColumn; }
  int GetCurrentRow() const { return m_nCurRow; }
  int GetCurrentPageIndex() const { return m_nCurPage; }
  void CalculateExtentForFitToPage(CRect& client, CSize& extent) const;
  // Also a new page set-up: the too-tall messages may be shown again.
  void PreparePage();

  // Pages (held by value; each keeps a pointer to this layout).
  int SetNumberOfPages(int n);
  int AddPage(int count, int systems, int, BYTE type);
  MCPage* GetPage(int index, int create);
  int GetNumberOfVirtualPages() const;
  // Printed sheets: pages times tile columns and rows.
  int GetNumberOfPages() const;
  int EstimateNumberOfPages(int, int measures) const;
  void ReattachPages();
  void AddStaff(int index, int count, int visible);
  void RemoveStaff(int index);
  // Staves the score has and the layout or one of its systems lacks (added
  // while the layouts were not told, or saved so) join at the end, shown; 1
  // when any was added.
  int AddMissingStaves(int staves);
  // Copies of one new page inserted at index; the caller attaches them.
  int InsertPage(int index, int count, int systems, int, BYTE type);
  int RemovePage(int index, int count);
  // The page whose background holds the point; the point is first moved
  // into the plane of the pages (x below 0 to 1, y above 0 to -1).
  MCPage* GetPage(CPoint& point, int* index);
  // The page that holds the time; a time before the first page's is held by
  // the first page. Null and -1 without pages.
  MCPage* GetPage(MCTime& time, int* index);
  CArray<MCPage, MCPage&>& GetPages() { return *m_pPages; }
  int FindPage(MCPage* page) const;
  int IsPageLayout() const { return m_byLayoutType != 1; }
  void OrderStaves(CUIntArray& order);
  int IsExtracting() const;

  // Edits of systems from a first system of a first page: count -1 to the
  // end of the score, n > 0 that many systems walking on over the pages,
  // -2 (measures per system only) the rest of the first page. 0 when the
  // page is missing or the count is 0.
  int EditMeasuresPerSystem(int page, int system, int measures, int count);
  int EditVisibleTracks(int page, int system, CArray<int, int&>& visible, int count);
  int EditLedgersAboveStaff(int page, int system, int track, BYTE value, int count);
  int EditLedgersBelowStaff(int page, int system, int track, BYTE value, int count);
  int EditLedgersBetweenStaff(int page, int system, int track, BYTE value, int count);
  int EditLyricDeltaAbove(int page, int system, int track, BYTE value, int count);
  int EditLyricDeltaBelow(int page, int system, int track, BYTE value, int count);
  int EditAboveStaffDelta(int page, int system, int track, BYTE value, int count);
  int EditBelowStaffDelta(int page, int system, int track, BYTE value, int count);
  // Systems per page from a page on; with count 1 the systems move between
  // the following pages so none is lost or doubled. Numbers outside
  // 0..1023 (what a page holds) are refused.
  int EditSystemsPerPage(int page, int systems, int count);

  // Marks pages and systems unused from (first, system) on before pagination;
  // RemoveUnusedPages trims them afterwards.
  int ResetPages(int first, int system, int);
  int RemoveUnusedPages();
  // Page set-up: page 0 (first 1) or 1 gets as many default systems as fit.
  int SetupDefaultPage(ECConductorStaff* staff, BYTE first, CGrafton* view);
  // How many of the page's systems fit on it; with allowResize 1 a first
  // system taller than the page is handled (one system a page, staves
  // hidden in the systems), and hidden staves return once they fit.
  int VerifyPage(ECConductorStaff* staff, int page, int allowResize, CGrafton* view);
  // 1 when the number of systems of any page changed.
  int UpdatePages(ECConductorStaff* staff, int first, int count, CGrafton* view, int flag);
  int UpdateTracks(ECConductorStaff* staff, int first, int count);
  // The layout dialog on a layout, answering IDOK when the user confirmed
  // it; null (until the dialog exists) answers IDCANCEL.
  typedef int (*LayoutDialogFn)(CGrafton* view, MCLayout* layout);
  static LayoutDialogFn s_pfnLayoutDialog;
  // Whether the too-tall messages and the dialog may be shown: by default
  // not on a platform without a screen, where they would wait for ever.
  typedef int (*CanAskFn)();
  static CanAskFn s_pfnCanAsk;
  int UpdateMeasures(ECConductorStaff*, int, int) {
    SetUpdateMeasures(0);
    return 0;
  }
  int UpdateLyricBlocks();
  // The first system of the run of lyric-block systems at the end of the
  // score, or (create 1) a new one after the last music system; page and
  // system are written with its place.
  MCSystem* GetFirstLyricBlockSystem(ECConductorStaff* staff, int* page, int* system, int create);
  // The lyric-block system at (page, system), made with create 1.
  MCSystem* GetNextLyricBlockSystem(ECConductorStaff* staff, int* page, int* system, int create);
  // Start times of every page and system from the measure counts of the
  // systems; a multi-measure rest counts as one measure.
  void UpdatePageSystemTime(ECConductorStaff* staff);
  // Whether a conductor measure counts as a measure of its system: -1 when
  // it has no display data, 0 inside a collapsed run (not its head), else 1.
  // Null: none has display data.
  typedef int (*ColumnCountsFn)(ECBase* conductorMeasure);
  static ColumnCountsFn s_pfnColumnCounts;
  // The x and width of a measure column; 0 when it has no display data.
  typedef int (*ColumnGeometryFn)(ECBase* conductorMeasure, int* x, int* width);
  static ColumnGeometryFn s_pfnColumnGeometry;
  // The times shown in a view rectangle: from the column (track layout) or
  // page at its left to the one after its right; TimeMax when none.
  void GetTimeRange(CRect& rect, MCTime& start, MCTime& end, ECConductorStaff* staff);
  // The measures of the measure's track from its system's start to the next
  // system (extent 1: the next page, 2: the end). 1 when any.
  int GetMeasures(ECConductorStaff* staff, ECMeasure* measure, CTypedPtrList<MCEventList, ECBase*>& list, BYTE extent);
  int GetTimeRangeForPage(int first, int last, MCTime& start, MCTime& end);
  // The times of the pages whose cells (background and page rectangle, in
  // layout twips) meet a rectangle: start is the first such page's time, end
  // the time of the page after the last one. An element timed before start
  // or from end on belongs to a page the rectangle does not meet (as GetPage
  // places times). No bound on a side is TimeNull (start, when the first
  // page meets) or TimeMax (end, when the last does). 0 for a track layout,
  // when no page meets the rectangle, or when the pages' times do not
  // strictly rise up to there: then nothing may be skipped.
  int GetTimeRangeMeeting(const CRect& rect, MCTime& start, MCTime& end) const;
  // 1 when the measures from here on lie past what a hit test or drawing
  // looks for, by the direction bits 8 and 0x20 and the view style.
  int BreakCondition(int flags, MCTime* time);

  // Page decorations of the notation view: each page's paper (by the page),
  // on the screen a shadow 180 twips right and below and an outline, the
  // sheet joins of a tiled page while printing, the margin and system boxes
  // of X-ray mode and the page numbers. Returns 0.
  int OnDraw(CDC* dc, CRect* clip, CPoint origin);
  void DrawMargin(CDC* dc, int page, CPoint position, CRect* clip);
  void DrawPrintRect(CDC* dc, int page, CPoint position, CRect* clip);
  void DrawPageNumber(CDC* dc, int page, CPoint position, CRect* clip);
  // The text of a page's number ("-%d-" at location 2).
  CString GetPageNumberText(int page) const;

  // The archive form; version 3 documents carry the older options.
  void Serialize(CArchive& ar);

  // Fonts.
  void InitFonts();
  // 1 when the music font object was updated.
  int UpdateFonts(int all);
  void PrepareFonts();
  void SetFont(BYTE type, CFont* font);
  CFont* GetFont(BYTE type) const;
  const CString* GetFontString(BYTE type) const;
  int GetNumberOfFonts() const { return (int)m_aFonts.GetSize(); }

  // Stores the style; page 0's title texts are placed again.
  void SetTitlePageStyle(BYTE style);
  BYTE GetTitlePageStyle() const { return m_byTitleStyle; }
  // The style values of a text kind in the layout's title page style; 0 when
  // the key or the value is missing.
  int GetTextJustification(BYTE kind);
  int GetPageLocation(BYTE kind);
  int GetTextHidden(BYTE kind);
  int GetVertRelation(BYTE kind, BYTE& type, BYTE& related);
  int GetHorzRelation(BYTE kind, BYTE& type, BYTE& related);
  // The styles change only through the registry: these do nothing.
  void SetVertRelation(BYTE, BYTE, BYTE) {}
  void SetHorzRelation(BYTE, BYTE, BYTE) {}
  void SetPageLocation(BYTE, BYTE) {}
  void SetTextHidden(BYTE, int) {}
  void SetTextJustification(BYTE, BYTE) {}
  // The subkey of a title text kind, or "" for a kind without one.
  static const char* TextKindKey(BYTE kind);
  CString GetStyleKeyName() const;

 protected:
  CRect OffsetByBackground(int page, CRect r) const;
  // The sides of the rectangle inside the clip rectangle, as separate lines:
  // a side cut by the clip is moved onto it and not drawn.
  static void DrawBox(CDC* dc, CRect rect, CRect* clip);
  static void ClipRectTo16(CRect* rect);
  template <class Fn>
  int EditSystems(int page, int system, int count, Fn fn);
  void MoreSystemsPerPage(int page, int systems, int d);
  int CalculateDefaultSystemHeight(ECConductorStaff* staff);
  MCSystem* _GetFirstLyricBlockSystem(ECConductorStaff* staff, int* page, int* system, int create);
  MCSystem* NewLyricBlockSystem(ECConductorStaff* staff, int* page, int* system);
  MCPage* PrepareLyricPage(ECConductorStaff* staff, int page);
  int DefaultSystemHeight(ECConductorStaff* staff, CArray<int, int&>& visible);
  int DoSystemLargerThanPage(ECConductorStaff* staff, int page, CPoint position, CGrafton* view);
  // Less room between the staves, then smaller staff sizes down to a floor,
  // until the default system fits the available height: 1 when it does.
  int SetTallSystemTighter(ECConductorStaff* staff, int available);
  void GiveLedgersToAll(ECConductorStaff* staff);
  int AvailableHeight(int page, CPoint position) const;
  TRACK_INFO TrackRecord() const;
  void FewerSystemsPerPage(int page, int systems, int d);
  static void UpdateFont(CFont* font, MCFont& target);
  static MCFont* FontObject(BYTE type);
  int ReadStyleValue(BYTE kind, const char* name, int* value);

 private:
  int Option(int bit, int mask) const { return (m_wOptions >> bit) & mask; }
  void SetOption(int bit, int mask, int v) { m_wOptions = (WORD)((m_wOptions & ~(mask << bit)) | ((v & mask) << bit)); }
  int State(int bit) const { return (m_wState >> bit) & 1; }
  void SetState(int bit, int on) { m_wState = (WORD)(on ? m_wState | (1 << bit) : m_wState & ~(1 << bit)); }

  CArray<MCPage, MCPage&>* m_pPages;  // owned; MCPage needs this class complete
  // What GetPage(time) found about the pages' times, valid while no page
  // time changed (MCPage::TimeEdits) and the count is the same: the edits
  // count (low 32 bits), the count of pages, the first page after page 0
  // without a time, and whether the times up to it never go down. 0: none.
  mutable std::atomic<unsigned long long> m_pageOrder{0};
  CArray<int, int&> m_aVisible;
  CArray<int, int&> m_aFitVisible;  // empty unless staves are hidden to fit
  CString m_strName;
  BYTE m_byStaffSize;
  int m_nSystems;
  int m_nMeasures;
  BYTE m_byLayoutType;
  BYTE m_byViewStyle;
  TILES m_tiles;
  int m_nCurColumn, m_nCurRow, m_nCurPage;
  CSize m_sizeBackground;
  CPoint m_ptIndent;
  CRect m_rMarginLeft;
  CRect m_rMarginRight;
  BYTE m_byLedgerAbove, m_byLedgerBelow, m_byLedgerBetween;
  BYTE m_bySpaceAbove, m_bySpaceBelow;
  BYTE m_byLyricBelow, m_byLyricAbove;
  short m_nPaperSize;
  WORD m_wState;
  WORD m_wOptions;
  int m_nMeasureCount;
  int m_nMeasureOffset;
  int m_nPageOffset;
  int m_nPageStart;
  DWORD m_crStaff;
  BYTE m_byTitleStyle;
  CStringArray m_aFonts;
  int m_nTooTallTold;  // the too-tall messages were shown for this page set-up
  int m_nNameIndent;
};

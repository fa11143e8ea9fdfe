// The page layout sheet: Setup, Margins, Spacing and Options pages beside a
// small preview of the first page, creating a layout or editing one through
// the layout edit command. Also holds CLayoutPgBase, CLayoutPgSetup,
// CLayoutPgMargins, CLayoutPgSpacing, CLayoutPgOptions, PAPERINFO and
// FONTINFO.
//
// Undo: the sheet keeps a copy of the layout as it opens (of a new layout as
// it is made); closing after any Apply or OK leaves one "Edit Layout" step
// that goes back to that copy, whichever button closed it.
#pragma once

#include <memory>

#include "grafton/MCPage.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/controls/MCTrackBox.h"
#include "platform/framework.h"

class CGrafton;
class CLayoutDlg;
class ECConductor;
class ECPerformance;
class MCLayout;
class MCLayoutMgr;
class MCOpusDoc;

// One paper of the default printer; sizes in tenths of a millimetre, the
// code a DMPAPER value (256 a user-defined size).
struct PAPERINFO {
  CString name;
  int width = 0;
  int height = 0;
  short paper = 0;
};

// A font row of the Setup page: the layout's font type and the page's font.
struct FONTINFO {
  BYTE type = 0;
  CFont* font = nullptr;
};

// What the four pages share: the document they fill from, and marking
// themselves modified unless the sheet makes a new layout or was opened by
// the paginator.
class CLayoutPgBase : public CPropertyPage {
  DECLARE_MESSAGE_MAP()
 public:
  CLayoutPgBase(UINT id, UINT caption) : CPropertyPage(id, caption) {}
  void SetSheet(CLayoutDlg* sheet) { m_pDlg = sheet; }
  // Validates the page and applies the sheet (mode 8); FALSE keeps it open.
  BOOL OnApply() override;
  // Filling the controls on showing the page modifies nothing.
  BOOL OnSetActive() override;

 protected:
  void Attach(MCOpusDoc* doc, MCLayoutMgr* mgr);
  void MarkModified();
  // The controls saved quietly (no message on a half-typed value).
  virtual void SaveControls() { UpdateData(TRUE); }
  BOOL IsInitialised() const { return m_bInit; }
  // The page's window goes with the sheet: the next one initialises anew.
  afx_msg void OnDestroy();

  CLayoutDlg* m_pDlg = nullptr;
  MCOpusDoc* m_pDoc = nullptr;
  MCLayoutMgr* m_pMgr = nullptr;
  ECPerformance* m_pPerf = nullptr;
  ECConductor* m_pConductor = nullptr;
  BOOL m_bInit = FALSE;
  // Set while the page fills its controls: their notifications are ignored.
  BOOL m_bLoading = FALSE;
};

class CLayoutPgSetup : public CLayoutPgBase {
  DECLARE_MESSAGE_MAP()
 public:
  enum {
    IDD = 13700,
    IDC_NAME = 13701,
    IDC_STAFF_SIZE = 13702,
    IDC_TRACKS = 13703,
    IDC_PAGE_STYLE = 13704,
    IDC_FONTS = 13781,
    IDC_SAMPLE = 13782,
    IDC_CHANGE_FONT = 13784,
  };
  CLayoutPgSetup();
  ~CLayoutPgSetup() override;

  void Init(MCOpusDoc* doc, MCLayoutMgr* mgr, MCLayout* layout);
  void Apply(MCLayout* layout);
  BOOL OnInitDialog() override;

  const CString& GetName() const { return m_strName; }
  CArray<int, int&>& GetVisibleTracks() { return m_aVisible; }
  int GetStaffSize() const { return m_nStaffSize; }
  int GetTitleStyle() const { return m_nTitleStyle; }
  int GetFontCount() const { return (int)m_aFonts.GetSize(); }
  const FONTINFO& GetFontInfo(int row) const { return m_aFonts[row]; }
  // "%s, %d-point %s" of a font, or the music sample for the symbol fonts.
  static CString SampleText(const FONTINFO& info);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void DeleteFonts();
  void LoadTracks();
  void ShowSample();
  afx_msg void OnNameOrStyle();
  afx_msg void OnStaffSize();
  afx_msg void OnTrackChanged(NMHDR* hdr, LRESULT* result);
  afx_msg void OnFontRow();
  afx_msg void OnChangeFont();

  CString m_strName;
  CArray<int, int&> m_aVisible;
  MCTrackCheckList m_wndTracks;
  int m_nStaffSize = 0;
  int m_nTitleStyle = 0;
  CArray<FONTINFO, FONTINFO&> m_aFonts;
  CListBox m_wndFonts;
  CFont m_sampleFont;
};

class CLayoutPgMargins : public CLayoutPgBase {
  DECLARE_MESSAGE_MAP()
 public:
  enum {
    IDD = 13720,
    IDC_PAPER = 13721,
    IDC_PORTRAIT = 13722,
    IDC_LANDSCAPE = 13723,
    IDC_TILING = 13724,
    IDC_BEGIN_LEFT = 13725,
    IDC_BEGIN_RIGHT = 13726,
    IDC_INDENT_LEFT = 13727,
    IDC_INDENT_TOP = 13728,
    IDC_LEFT_TOP = 13729,
    IDC_LEFT_LEFT = 13730,
    IDC_LEFT_RIGHT = 13731,
    IDC_LEFT_BOTTOM = 13732,
    IDC_RIGHT_TOP = 13733,
    IDC_RIGHT_LEFT = 13734,
    IDC_RIGHT_RIGHT = 13735,
    IDC_RIGHT_BOTTOM = 13736,
  };
  // Lengths, inches: first-system indent, then each page's sides.
  enum {
    kIndentLeft,
    kIndentTop,
    kLeftLeft,
    kLeftRight,
    kLeftTop,
    kLeftBottom,
    kRightLeft,
    kRightRight,
    kRightTop,
    kRightBottom,
    kLengths
  };
  enum { kTiles1x1, kTiles1x2, kTiles2x1, kTiles2x2 };
  CLayoutPgMargins();

  void Init(MCOpusDoc* doc, MCLayoutMgr* mgr, MCLayout* layout);
  void Apply(MCLayout* layout);
  BOOL OnInitDialog() override;

  // The selected paper doubled as the tiling asks, in tenths of a
  // millimetre, portrait sides; (0, 0) without a paper.
  CSize GetTiledPaperSize() const;
  int GetOrientation() const { return m_nOrientation; }
  int GetTiling() const { return m_nTiling; }
  int GetBeginOn() const { return m_nBeginOn; }
  float GetLength(int which) const { return m_fLength[which]; }
  const CArray<PAPERINFO, PAPERINFO&>& GetPapers() const { return m_aPapers; }
  int GetPaperIndex() const { return m_nPaper; }
  // Whether the default printer clips text strokes, as its device context
  // reported when the page was filled.
  BOOL CanPrinterClip() const { return (m_byFlags & 4) != 0; }
  void SetPrinterClips(BOOL clips) { m_byFlags = (BYTE)(clips ? m_byFlags | 4 : m_byFlags & ~4); }

  static double TwipsToInches(int twips);
  static int InchesToTwips(double inches);

 protected:
  void BuildPaperList();
  void DoDataExchange(CDataExchange* pDX) override;
  void SaveControls() override;
  void Changed();
  afx_msg void OnChange();
  afx_msg void OnLength(UINT id);
  afx_msg void OnTiling();

  BYTE m_byFlags = 4 | 8;
  int m_nTiling = kTiles1x1;
  int m_nOrientation = 0;
  int m_nPaper = -1;
  CArray<PAPERINFO, PAPERINFO&> m_aPapers;
  HGLOBAL m_hDevNames = nullptr;
  HGLOBAL m_hDevMode = nullptr;
  int m_nBeginOn = 0;
  float m_fLength[kLengths] = {};
};

class CLayoutPgSpacing : public CLayoutPgBase {
  DECLARE_MESSAGE_MAP()
 public:
  enum { IDD = 13750 };
  static constexpr int IDC_FIRST = 13751, IDC_LAST = 13759;
  // Values in the order of their controls.
  enum {
    kMeasures,
    kSystems,
    kStaffAbove,
    kStaffBelow,
    kStaffBetween,
    kSymbolAbove,
    kSymbolBelow,
    kLyricAbove,
    kLyricBelow,
    kValues
  };
  CLayoutPgSpacing();

  void Init(MCOpusDoc* doc, MCLayoutMgr* mgr, MCLayout* layout);
  void Apply(MCLayout* layout);
  BOOL OnInitDialog() override;
  int GetValue(int which) const { return m_byValue[which]; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void SaveControls() override;
  void Keep(const int* read);
  afx_msg void OnValue(UINT id);

  MCSpinEdit m_wndSpin[kValues];
  BYTE m_byValue[kValues] = {};
};

class CLayoutPgOptions : public CLayoutPgBase {
  DECLARE_MESSAGE_MAP()
 public:
  enum {
    IDD = 13780,
    IDC_PAGE_NUMBERS = 13785,
    IDC_PAGE_LOCATION = 13786,
    IDC_PAGE_START = 13787,
    IDC_PAGE_OFFSET = 13788,
    IDC_MEASURE_NUMBERS = 13789,
    IDC_MEASURE_POSITION = 13790,
    IDC_FIRST_ONLY = 13791,
    IDC_EVERY = 13792,
    IDC_EVERY_COUNT = 13793,
    IDC_MEASURE_OFFSET = 13794,
    IDC_MULTI_RESTS = 13795,
    IDC_KEYS_CLEFS = 13796,
    IDC_COURTESY = 13797,
    IDC_SINGLE_BARLINES = 13798,
  };
  enum {
    kDisplayPage,
    kPageLocation,
    kPageStart,
    kPageOffset,
    kDisplayMeasure,
    kMeasurePosition,
    kFrequency,
    kEvery,
    kMeasureOffset,
    kMultiRests,
    kCourtesy,
    kKeysClefs,
    kSingleBarlines,
    kValues
  };
  CLayoutPgOptions();

  void Init(MCOpusDoc* doc, MCLayoutMgr* mgr, MCLayout* layout);
  void Apply(MCLayout* layout);
  BOOL OnInitDialog() override;
  int GetValue(int which) const { return m_nValue[which]; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void Load();
  void EnableControls();
  afx_msg void OnReload();
  afx_msg void OnModified();

  int m_nValue[kValues] = {};
};

// The paper of the preview: white, with the systems, tiling and margins
// drawn on it by the sheet.
class CLayoutPreview : public CStatic {
  DECLARE_MESSAGE_MAP()
 public:
  CLayoutDlg* m_pDlg = nullptr;

 protected:
  afx_msg void OnPaint();
};

class CLayoutDlg : public CPropertySheet {
  DECLARE_MESSAGE_MAP()
 public:
  enum { kModeUndo = 1, kModeNotify = 8 };
  enum { IDS_NEW_LAYOUT = 14111, IDS_EDIT_LAYOUT = 14112, IDS_PART_NAME = 14114 };
  // Pixels of the preview strip at the sheet's right, and of the paper's
  // longer side.
  enum { kStrip = 130, kPreview = 110 };

  CLayoutDlg();
  ~CLayoutDlg() override;

  void SetDocument(MCOpusDoc* doc);
  // Runs the sheet on the layout, or on a new one (null); 1 when changes
  // were applied. 0 at once when the sheet is already open.
  int EditLayout(MCLayout* layout);
  // The paginator's entry for a system larger than the page, on the given
  // layout or the selected one; Apply ends the sheet. 1 when it ended with
  // OK or Apply, the pages then applied as one undo step.
  int EditSelectedLayout(MCLayout* layout = nullptr);
  // The paginator's seam: a sheet on the view's document.
  static int OpenFromPaginator(CGrafton* view, MCLayout* layout);

  void InitPages(MCLayout* layout);
  void ApplyToLayout(MCLayout* layout);
  // Applies the pages through the layout edit command: mode 1 as an undo
  // step, other modes only notify. A new layout is made first.
  void Apply(int mode);
  // The staff unit (twips of a staff space) for a staff size 0 to 7; kept
  // while no view has set the screen's pixels per inch.
  void SetStaffSize(int size);
  int GetStaffUnit() const { return m_nStaffUnit; }
  void UpdatePreview(BOOL redraw = TRUE);
  // Draws systems, tiling lines and margins on the preview's device context.
  void DrawPreview(CDC* dc);

  BOOL OnInitDialog() override;
  BOOL IsOpen() const { return (m_byFlags & 2) != 0; }
  BOOL IsMakingNew() const { return (m_byFlags & 4) != 0; }
  BOOL IsPaginatorMode() const { return (m_byFlags & 1) != 0; }
  MCLayout* GetLayout() const { return m_pLayout; }
  CWnd* GetPreview() { return &m_wndPage; }
  CLayoutPgSetup& GetSetupPage() { return m_pgSetup; }
  CLayoutPgMargins& GetMarginsPage() { return m_pgMargins; }
  CLayoutPgSpacing& GetSpacingPage() { return m_pgSpacing; }
  CLayoutPgOptions& GetOptionsPage() { return m_pgOptions; }

 protected:
  // Runs the sheet modally and makes the one undo step when anything was
  // applied; the modal result.
  INT_PTR RunSheet(MCLayout* layout, UINT caption);
  // The command: the wanted layout from the pages (or the live one as it
  // is), the opening copy as what an undo gives back. FALSE when there is
  // no layout to apply to (a new one could not be made).
  BOOL ApplyCommand(int mode, BOOL fromPages);
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnDestroy();
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);

  BYTE m_byFlags = 0;
  CSize m_sizeWanted{0, 0};
  int m_nPreviewNum = kPreview;
  int m_nPreviewDen = 1;
  int m_nStaffUnit = 120;
  MCOpusDoc* m_pDoc = nullptr;
  MCLayoutMgr* m_pMgr = nullptr;
  MCLayout* m_pLayout = nullptr;
  ECPerformance* m_pPerf = nullptr;
  ECConductor* m_pConductor = nullptr;
  CLayoutPgSetup m_pgSetup;
  CLayoutPgMargins m_pgMargins;
  CLayoutPgSpacing m_pgSpacing;
  CLayoutPgOptions m_pgOptions;
  CLayoutPreview m_wndPage;
  CStatic m_wndShadow[2];
  // The layout as the sheet opened (or as a new one was made), and whether
  // an Apply wrote into the live layout since.
  std::unique_ptr<MCLayout> m_pOpening;
  std::unique_ptr<CArray<MCPage, MCPage&>> m_pOpeningPages;  // the pages as the sheet opened
  BOOL m_bApplied = FALSE;
};

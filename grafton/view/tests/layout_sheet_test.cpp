// The page layout sheet on a paginated score, driven as the user drives it:
// the modal sheet is acted on once it is up (Qt's timers run in its loop),
// its pages through their controls' notifications and its buttons by
// clicks. Covered: a new layout made once with one undo step; Apply then OK
// and Apply then Cancel each undone in one step; stored spacing and
// numbering values; the preview's size in landscape with tiling; the paper
// list from the printer; the clipping warning; a Setup page without tracks;
// the staff unit without a screen; the paginator's seam; a picture of each
// page.
#include <QTimer>
#include <cstring>
#include <functional>
#include <map>

#include "grafton/CLayoutDlg.h"
#include "grafton/GraftonStrings.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/Preferences.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

// Runs the action once on the top-level window of that title when it is up.
class Acting {
 public:
  Acting(const char* title, std::function<void(HWND)> act) : m_title(title), m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      HWND box = ::FindWindow(nullptr, m_title.c_str());
      if (!box || !::IsWindowVisible(box) || acted) return;
      acted = true;
      m_timer.stop();
      m_act(box);
    });
    m_timer.start(5);
  }
  bool acted = false;

 private:
  std::string m_title;
  QTimer m_timer;
  std::function<void(HWND)> m_act;
};

// Answers every box of that title with OK, counting them.
class Answering {
 public:
  explicit Answering(const char* title) : m_title(title) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      HWND box = ::FindWindow(nullptr, m_title.c_str());
      if (!box || !::IsWindowVisible(box)) return;
      ++count;
      ::SendMessage(box, WM_COMMAND, IDOK, 0);
    });
    m_timer.start(5);
  }
  int count = 0;

 private:
  std::string m_title;
  QTimer m_timer;
};

std::vector<std::string> g_messages;
int RecordMessage(HWND, const char* text, const char*, UINT) {
  g_messages.push_back(text);
  return IDOK;
}

void Notify(HWND box, int id, int code) {
  ::SendMessage(box, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)::GetDlgItem(box, id));
}
void Choose(HWND page, int id, int index) {
  ::SendDlgItemMessage(page, id, CB_SETCURSEL, index, 0);
  Notify(page, id, CBN_SELCHANGE);
}
void Click(HWND box, int id) { ::SendMessage(::GetDlgItem(box, id), BM_CLICK, 0, 0); }
// Types the text over an edit's contents, a key at a time.
void Type(HWND page, int id, const char* text) {
  HWND edit = ::GetDlgItem(page, id);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  ::SendMessage(edit, WM_CHAR, VK_BACK, 0);
  for (const char* c = text; *c; ++c) ::SendMessage(edit, WM_CHAR, (WPARAM)(unsigned char)*c, 0);
}
std::string Text(HWND page, int id) {
  char text[256] = {};
  ::GetDlgItemText(page, id, text, sizeof text);
  return text;
}
std::vector<std::string> ComboRows(HWND page, int id) {
  std::vector<std::string> rows;
  const int n = (int)::SendDlgItemMessage(page, id, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i) {
    char text[128] = {};
    ::SendDlgItemMessage(page, id, CB_GETLBTEXT, i, (LPARAM)text);
    rows.push_back(text);
  }
  return rows;
}

// A picture's name carries the screen scale of the run.
std::string Picture(const std::string& name) {
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  const std::string suffix = scale.isEmpty() || scale == "1" ? "" : "-scale" + scale.toStdString();
  return ArtifactPath(name + suffix + ".png");
}

struct Snapshot {
  std::string name;
  int measures, systems, pageOffset, above, style;
  bool operator==(const Snapshot&) const = default;
};

class LayoutSheet : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(3, 8);
    // Named staves, as the track list shows them.
    const char* names[] = {"Flute", "Oboe", "Cello"};
    for (int i = 1; i <= 3; ++i) {
      auto* text = new ECText(3, names[i - 1]);
      MCTime zero(0.0f);
      text->SetTime(&zero);
      Staff(i)->AddChild(text, 1);
    }
    g_messages.clear();
    previous = PfSetMessageBoxHook(&RecordMessage);
    BeforePagination();
    Show();
    mgr = view->GetLayoutMgr();
    ASSERT_NE(nullptr, mgr);
    layout = mgr->GetSelectedLayout();
    ASSERT_NE(nullptr, layout);
    sheet.SetDocument(doc);
  }
  virtual void BeforePagination() {}
  void TearDown() override {
    PfSetMessageBoxHook(previous);
    ToolTest::TearDown();
  }
  Snapshot Take(MCLayout* l) {
    return {(const char*)l->GetName(), l->GetMeasuresPerSystem(),     l->GetSystemsPerPage(),
            l->GetPageOffset(),        (int)l->GetLedgerSpaceAbove(), (int)l->GetTitlePageStyle()};
  }
  // Undo steps there are, undone to the bottom (then redone).
  int CountSteps() {
    int n = 0;
    while (perf->Undo(1)) ++n;
    for (int i = 0; i < n; ++i) perf->Redo(1);
    return n;
  }
  // The sheet's page now shown: the visible child that holds controls.
  static HWND ActivePage(HWND box) {
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      if (::IsWindowVisible(child) && ::GetWindow(child, GW_CHILD) && ::GetDlgCtrlID(child) != AFX_IDC_TAB_CONTROL)
        return child;
    return nullptr;
  }
  static HWND Show(HWND box, int index) {
    ::SendMessage(box, PSM_SETCURSEL, index, 0);
    Pump();
    return ActivePage(box);
  }
  using ToolTest::Show;

  MCLayoutMgr* mgr = nullptr;
  MCLayout* layout = nullptr;
  CLayoutDlg sheet;
  PfMessageBoxHook previous = nullptr;
};

// A new layout with OK: one layout more, named from the count before, the
// first track alone, and one "Edit Layout" step; the open sheet does not
// open again.
TEST_F(LayoutSheet, NewLayoutWithOkMakesOneLayoutAndOneStep) {
  const int before = mgr->GetNumberOfLayouts();
  const int steps = CountSteps();
  char expected[64];
  snprintf(expected, sizeof expected, "Part extraction %d", before);
  Acting act("New Layout", [&](HWND box) {
    HWND setup = Show(box, 0);
    EXPECT_EQ(expected, Text(setup, CLayoutPgSetup::IDC_NAME));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(box, ID_APPLY_NOW)));
    EXPECT_EQ(0, sheet.EditLayout(layout)) << "already open";
    Click(box, IDOK);
  });
  EXPECT_EQ(1, sheet.EditLayout(nullptr));
  ASSERT_TRUE(act.acted);
  ASSERT_EQ(before + 1, mgr->GetNumberOfLayouts());
  MCLayout* made = mgr->GetLayout(before);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(std::string(expected), (const char*)made->GetName());
  CArray<int, int&>& visible = made->GetVisibleTracks();
  ASSERT_EQ(3, visible.GetSize());
  EXPECT_EQ((std::vector<int>{1, 0, 0}), (std::vector<int>{visible[0], visible[1], visible[2]}));
  EXPECT_EQ(steps + 1, CountSteps());
  EXPECT_EQ("Edit Layout", UndoLabel());
}

// With the list of layouts full, OK makes none, reports nothing applied and
// leaves no step.
TEST_F(LayoutSheet, FullListTakesNoNewLayout) {
  CArray<int, int&> visible;
  visible.Copy(layout->GetVisibleTracks());
  while (mgr->GetNumberOfLayouts() < MCLayoutMgr::MAX_PAGE_LAYOUTS) mgr->AddLayout("more", visible, 2, 4, 3, 0);
  const int steps = CountSteps();
  Acting act("New Layout", [&](HWND box) { Click(box, IDOK); });
  EXPECT_EQ(0, sheet.EditLayout(nullptr));
  ASSERT_TRUE(act.acted);
  EXPECT_EQ((int)MCLayoutMgr::MAX_PAGE_LAYOUTS, mgr->GetNumberOfLayouts());
  EXPECT_EQ(steps, CountSteps());
}

// Apply writes into the layout with no step; closing with OK or Cancel
// leaves one step, and its undo gives back the layout as the sheet opened.
TEST_F(LayoutSheet, ApplyThenCloseIsUndoneInOneStep) {
  for (const int closeWith : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(closeWith == IDOK ? "OK" : "Cancel");
    const Snapshot opening = Take(layout);
    const int steps = CountSteps();
    const int measures = opening.measures + 2;
    Acting act("Edit Layout", [&](HWND box) {
      HWND spacing = Show(box, 2);
      Type(spacing, CLayoutPgSpacing::IDC_FIRST + CLayoutPgSpacing::kMeasures, std::to_string(measures).c_str());
      EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(box, ID_APPLY_NOW)));
      Click(box, ID_APPLY_NOW);
      EXPECT_EQ(measures, layout->GetMeasuresPerSystem()) << "applied at once";
      EXPECT_EQ(steps, CountSteps()) << "no step for Apply";
      HWND setup = Show(box, 0);
      Choose(setup, CLayoutPgSetup::IDC_PAGE_STYLE, (opening.style + 1) % 3);
      Click(box, closeWith);
    });
    EXPECT_EQ(1, sheet.EditLayout(layout));
    ASSERT_TRUE(act.acted);
    EXPECT_EQ(measures, layout->GetMeasuresPerSystem());
    // Cancel drops what was not applied.
    EXPECT_EQ(closeWith == IDOK ? (opening.style + 1) % 3 : opening.style, (int)layout->GetTitlePageStyle());
    EXPECT_EQ(steps + 1, CountSteps());
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(opening, Take(layout));
  }
}

// What the pages store: at least one measure and one system, and page
// numbers shown from 1 stored from 0.
TEST_F(LayoutSheet, StoredSpacingAndNumbering) {
  struct Case {
    int page, id;
    const char* typed;
    std::function<int()> stored;
    int expected;
  } cases[] = {
      {2, CLayoutPgSpacing::IDC_FIRST + CLayoutPgSpacing::kMeasures, "0",
       [&] { return layout->GetMeasuresPerSystem(); }, 1},
      {2, CLayoutPgSpacing::IDC_FIRST + CLayoutPgSpacing::kSystems, "0", [&] { return layout->GetSystemsPerPage(); },
       1},
      {2, CLayoutPgSpacing::IDC_FIRST + CLayoutPgSpacing::kStaffAbove, "7",
       [&] { return (int)layout->GetLedgerSpaceAbove(); }, 7},
      {3, CLayoutPgOptions::IDC_PAGE_OFFSET, "1", [&] { return layout->GetPageOffset(); }, 0},
      {3, CLayoutPgOptions::IDC_PAGE_OFFSET, "5", [&] { return layout->GetPageOffset(); }, 4},
      {3, CLayoutPgOptions::IDC_MEASURE_OFFSET, "1", [&] { return layout->GetMeasureOffset(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
    Acting act("Edit Layout", [&](HWND box) {
      HWND page = Show(box, c.page);
      if (c.page == 3) {
        ::SetDlgItemText(page, c.id, c.typed);
      } else {
        Type(page, c.id, c.typed);
      }
      Click(box, IDOK);
    });
    EXPECT_EQ(1, sheet.EditLayout(layout));
    ASSERT_TRUE(act.acted);
    EXPECT_EQ(c.expected, c.stored());
  }
  EXPECT_TRUE(g_messages.empty());
}

// In landscape, "1 X 2" makes the preview two landscape sheets side by
// side: at the preview's one scale it is twice as wide for its height as a
// single sheet, with the dotted seam down its middle. Pixels of the sheet's
// own picture (twice as many at screen scale 2).
TEST_F(LayoutSheet, LandscapeTilingPreviewsTwiceAsWide) {
  Acting act("Edit Layout", [&](HWND box) {
    HWND margins = Show(box, 1);
    ::CheckRadioButton(margins, CLayoutPgMargins::IDC_PORTRAIT, CLayoutPgMargins::IDC_LANDSCAPE,
                       CLayoutPgMargins::IDC_LANDSCAPE);
    Notify(margins, CLayoutPgMargins::IDC_LANDSCAPE, BN_CLICKED);
    Choose(margins, CLayoutPgMargins::IDC_TILING, 0);
    Pump();
    // The white paper's extent in the picture, and whether its middle
    // column holds the dotted seam.
    struct Paper {
      int width = 0, height = 0, seam = 0, rows = 0;
    };
    auto measure = [&] {
      CRect r;
      sheet.GetPreview()->GetWindowRect(&r);
      ::ScreenToClient(box, (POINT*)&r);
      ::ScreenToClient(box, ((POINT*)&r) + 1);
      const QImage shot = PfGrabWindow(box);
      const double ratio = shot.devicePixelRatio();
      const QRect paper(qRound(r.left * ratio), qRound(r.top * ratio), qRound(r.Width() * ratio),
                        qRound(r.Height() * ratio));
      Paper p;
      p.rows = paper.height();
      // A row and a column just inside the paper's top and left edges, clear
      // of the margins; dark pixels down the middle beyond those of the
      // column at a quarter of the width are the seam.
      for (int x = paper.left(); x <= paper.right(); ++x) p.width += qGray(shot.pixel(x, paper.top() + 1)) > 128;
      for (int y = paper.top(); y <= paper.bottom(); ++y) p.height += qGray(shot.pixel(paper.left() + 1, y)) > 128;
      auto dark = [&](int x) {
        int n = 0;
        for (int y = paper.top(); y <= paper.bottom(); ++y) n += qGray(shot.pixel(x, y)) < 64;
        return n;
      };
      const int mid = paper.left() + paper.width() / 2;
      p.seam = std::max({dark(mid - 1), dark(mid), dark(mid + 1)}) - dark(paper.left() + paper.width() / 4);
      return p;
    };
    const Paper one = measure();
    PfSaveWindowPng(box, Picture("layout-sheet-landscape-1x1").c_str());
    Choose(margins, CLayoutPgMargins::IDC_TILING, 1);
    Pump();
    const Paper two = measure();
    PfSaveWindowPng(box, Picture("layout-sheet-landscape-1x2").c_str());
    ASSERT_GT(one.height, 0);
    ASSERT_GT(two.height, 0);
    EXPECT_GT(one.width, one.height) << "landscape";
    EXPECT_NEAR(2.0, ((double)two.width / two.height) / ((double)one.width / one.height), 0.1);
    EXPECT_LT(one.seam, one.rows / 8) << "no seam";
    EXPECT_GT(two.seam, two.rows / 4) << "a seam, dotted";
    Click(box, IDCANCEL);
  });
  EXPECT_EQ(0, sheet.EditLayout(layout));
  EXPECT_TRUE(act.acted);
}

// The papers come from the default printer: none gives Letter alone, the
// PDF printer its list with its default paper chosen, and a printer with
// only a size of its own exactly "User-defined".
TEST_F(LayoutSheet, PaperListFollowsThePrinter) {
  struct Case {
    const char* name;
    int printer;  // 0 no application, 1 its defaults, 2 a user size only
    std::vector<std::string> rows;
    std::string chosen;
  } cases[] = {
      {"no printer", 0, {"Letter 8 1/2 x 11 in"}, "Letter 8 1/2 x 11 in"},
      {"PDF printer", 1, {}, ""},
      {"user size only", 2, {"User-defined"}, "User-defined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CWinApp> app;
    if (c.printer) app = std::make_unique<CWinApp>("LayoutSheetTests");
    if (c.printer == 2) {
      PRINTDLG pd{};
      pd.lStructSize = sizeof pd;
      ASSERT_TRUE(app->GetPrinterDeviceDefaults(&pd));
      auto* mode = (DEVMODE*)GlobalLock(pd.hDevMode);
      mode->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
      mode->dmPaperWidth = 1500;
      mode->dmPaperLength = 2000;
      GlobalUnlock(pd.hDevMode);
    }
    CLayoutDlg own;
    own.SetDocument(doc);
    Acting act("Edit Layout", [&](HWND box) {
      HWND margins = Show(box, 1);
      const std::vector<std::string> rows = ComboRows(margins, CLayoutPgMargins::IDC_PAPER);
      if (!c.rows.empty()) {
        EXPECT_EQ(c.rows, rows);
        EXPECT_EQ(c.chosen,
                  rows.at((size_t)::SendDlgItemMessage(margins, CLayoutPgMargins::IDC_PAPER, CB_GETCURSEL, 0, 0)));
      } else {
        EXPECT_GT(rows.size(), 3u);
        EXPECT_EQ("A4",
                  rows.at((size_t)::SendDlgItemMessage(margins, CLayoutPgMargins::IDC_PAPER, CB_GETCURSEL, 0, 0)));
      }
      Click(box, IDCANCEL);
    });
    own.EditLayout(layout);
    EXPECT_TRUE(act.acted);
  }
}

// A printer that cannot clip text warns once, at the first tiling other
// than "1 X 1"; one that can never warns.
TEST_F(LayoutSheet, ClippingWarningOnce) {
  for (const bool clips : {false, true}) {
    SCOPED_TRACE(clips ? "clips" : "cannot clip");
    CLayoutDlg own;
    own.SetDocument(doc);
    Answering warnings("Printer Driver Warning");
    Acting act("Edit Layout", [&](HWND box) {
      HWND margins = Show(box, 1);
      own.GetMarginsPage().SetPrinterClips(clips);
      for (int tiling : {1, 0, 3, 2}) Choose(margins, CLayoutPgMargins::IDC_TILING, tiling);
      Click(box, IDCANCEL);
    });
    own.EditLayout(layout);
    EXPECT_TRUE(act.acted);
    EXPECT_EQ(clips ? 0 : 1, warnings.count);
  }
}

// A Setup page without a checked track says so and keeps the sheet open;
// nothing is written.
TEST_F(LayoutSheet, SetupWithoutTracksStaysOpen) {
  const Snapshot opening = Take(layout);
  const int steps = CountSteps();
  Acting act("Edit Layout", [&](HWND box) {
    HWND setup = Show(box, 0);
    ::SetDlgItemText(setup, CLayoutPgSetup::IDC_NAME, "Nothing shown");
    auto* tracks =
        dynamic_cast<MCCheckList*>(CWnd::FromHandlePermanent(::GetDlgItem(setup, CLayoutPgSetup::IDC_TRACKS)));
    ASSERT_NE(nullptr, tracks);
    ASSERT_EQ(3, tracks->GetItemCount());
    EXPECT_EQ(1, tracks->GetCheck(0));
    for (int row = 0; row < 3; ++row) tracks->SetCheck(row, 0);
    Click(box, IDOK);
    Pump();
    EXPECT_TRUE(::IsWindow(box) && ::IsWindowVisible(box)) << "still open";
    Click(box, ID_APPLY_NOW);
    EXPECT_TRUE(::IsWindow(box) && ::IsWindowVisible(box));
    Click(box, IDCANCEL);
  });
  EXPECT_EQ(0, sheet.EditLayout(layout));
  ASSERT_TRUE(act.acted);
  ASSERT_EQ(2u, g_messages.size());
  EXPECT_EQ("Layouts must have at least one visible track.", g_messages[0]);
  EXPECT_EQ(opening, Take(layout));
  EXPECT_EQ(steps, CountSteps());
}

// Without a screen's pixels per inch the staff unit stays; with them a
// larger staff size gives a larger unit.
TEST_F(LayoutSheet, StaffUnitKeptWithoutScreen) {
  const int ppi = MCLayoutMgr::GetPixelsPerInch();
  MCLayoutMgr::SetPixelsPerInch(0);
  sheet.SetStaffSize(0);
  EXPECT_EQ(120, sheet.GetStaffUnit());
  MCLayoutMgr::SetPixelsPerInch(ppi);
  const int before = MCMusicFont::GetMusicFont()->GetNoteheadHeight(0);
  sheet.SetStaffSize(7);
  const int pearl = sheet.GetStaffUnit();
  sheet.SetStaffSize(0);
  const int giant = sheet.GetStaffUnit();
  EXPECT_GT(pearl, 0);
  EXPECT_GT(giant, pearl);
  EXPECT_EQ(before, MCMusicFont::GetMusicFont()->GetNoteheadHeight(0)) << "the music font as it was";
}

// The paginator's seam opens the sheet on the layout; closing it with OK,
// or the Apply that ends it in this mode, applies the pages as one "Edit
// Layout" step.
TEST_F(LayoutSheet, PaginatorSeamAppliesAsOneStep) {
  ASSERT_EQ(&CLayoutDlg::OpenFromPaginator, MCLayout::s_pfnLayoutDialog);
  for (const bool byApply : {false, true}) {
    SCOPED_TRACE(byApply ? "Apply" : "OK");
    const Snapshot opening = Take(layout);
    const int steps = CountSteps();
    Acting act("Edit Layout", [&](HWND box) {
      HWND spacing = Show(box, 2);
      Type(spacing, CLayoutPgSpacing::IDC_FIRST + CLayoutPgSpacing::kStaffAbove, "9");
      if (byApply)
        ::SendMessage(box, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
      else
        Click(box, IDOK);
    });
    EXPECT_EQ(IDOK, MCLayout::s_pfnLayoutDialog(view, layout));
    ASSERT_TRUE(act.acted);
    EXPECT_EQ(9, (int)layout->GetLedgerSpaceAbove());
    EXPECT_EQ(steps + 1, CountSteps());
    EXPECT_EQ("Edit Layout", UndoLabel());
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(opening, Take(layout));
  }
  // Cancel applies nothing.
  Acting act("Edit Layout", [&](HWND box) { Click(box, IDCANCEL); });
  EXPECT_EQ(IDCANCEL, MCLayout::s_pfnLayoutDialog(view, layout));
}

// A new layout's fonts come from the preferences' defaults, each described
// in its sample ("Arial" drawn through the graphics layer's face mapping);
// "Change..." takes the font dialog's choice into the layout on OK.
TEST_F(LayoutSheet, FontSamplesAndTheFontDialog) {
  static LOGFONT chosen;
  chosen = LOGFONT{};
  chosen.lfHeight = -16;
  chosen.lfWeight = FW_BOLD;
  strcpy(chosen.lfFaceName, "Liberation Serif");
  PfCommonDialogHook before = PfSetCommonDialogHook([](const char* kind, void* record) -> BOOL {
    if (strcmp(kind, "font") != 0) return FALSE;
    *static_cast<CHOOSEFONT*>(record)->lpLogFont = chosen;
    return TRUE;
  });
  const struct {
    const char* row;
    const char* sample;
  } rows[] = {{"Text", "Arial, 9-point "},  {"Expression", "Times New Roman, 9-point Italic "},
              {"Lyric", "Arial, 9-point "}, {"Number", "Arial, 8-point "},
              {"Music", "w h q e x p f"},   {"Guitar", "w h q e x p f"}};
  Acting act("New Layout", [&](HWND box) {
    HWND setup = Show(box, 0);
    HWND list = ::GetDlgItem(setup, CLayoutPgSetup::IDC_FONTS);
    ASSERT_EQ((LRESULT)std::size(rows), ::SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < (int)std::size(rows); ++i) {
      char text[64] = {};
      ::SendMessage(list, LB_GETTEXT, i, (LPARAM)text);
      EXPECT_STREQ(rows[i].row, text);
      ::SendMessage(list, LB_SETCURSEL, i, 0);
      Notify(setup, CLayoutPgSetup::IDC_FONTS, LBN_SELCHANGE);
      EXPECT_EQ(rows[i].sample, Text(setup, CLayoutPgSetup::IDC_SAMPLE)) << rows[i].row;
    }
    // The text sample in its own face: ink in the sample's box.
    ::SendMessage(list, LB_SETCURSEL, 0, 0);
    Notify(setup, CLayoutPgSetup::IDC_FONTS, LBN_SELCHANGE);
    Pump();
    const QImage sample = PfGrabWindow(::GetDlgItem(setup, CLayoutPgSetup::IDC_SAMPLE));
    int ink = 0;
    for (int y = 0; y < sample.height(); ++y)
      for (int x = 2; x < sample.width() - 2; ++x) ink += qGray(sample.pixel(x, y)) < 80;
    EXPECT_GT(ink, 20);
    Click(setup, CLayoutPgSetup::IDC_CHANGE_FONT);
    EXPECT_EQ("Liberation Serif, 12-point Bold ", Text(setup, CLayoutPgSetup::IDC_SAMPLE));
    Click(box, IDOK);
  });
  EXPECT_EQ(1, sheet.EditLayout(nullptr));
  PfSetCommonDialogHook(before);
  ASSERT_TRUE(act.acted);
  MCLayout* made = sheet.GetLayout();
  ASSERT_NE(nullptr, made);
  const CString* text = made->GetFontString(MCLayout::FONT_TEXT);
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(0, text->Find("Liberation Serif, -16, 1")) << (const char*)*text;
}

// An existing layout opens on the page last left, its Apply disabled; a
// new one on Setup.
TEST_F(LayoutSheet, OpensOnThePageLastLeft) {
  {
    Acting act("Edit Layout", [&](HWND box) {
      Show(box, 3);
      Click(box, IDCANCEL);
    });
    sheet.EditLayout(layout);
    ASSERT_TRUE(act.acted);
  }
  for (const bool existing : {true, false}) {
    Acting act(existing ? "Edit Layout" : "New Layout", [&](HWND box) {
      HWND page = ActivePage(box);
      EXPECT_NE(nullptr,
                ::GetDlgItem(page, existing ? (int)CLayoutPgOptions::IDC_PAGE_NUMBERS : (int)CLayoutPgSetup::IDC_NAME));
      // Made again, the page fills itself without changing anything.
      EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(box, ID_APPLY_NOW)));
      Click(box, IDCANCEL);
    });
    sheet.EditLayout(existing ? layout : nullptr);
    EXPECT_TRUE(act.acted);
  }
}

// A system taller than the page: pagination sets it tighter (less room
// above the staves) until it fits, with no message and no sheet.
class LayoutSheetTooTall : public LayoutSheet {
 protected:
  void BeforePagination() override {
    // Sixty spaces above each staff: three staves cannot fit a page.
    WriteProfile({{"Settings\\Notation", "\"StaffLedgerAbove\"=dword:0000003c\n"}});
    MCLayoutMgr::LoadPreferences();
    act = std::make_unique<Acting>("Edit Layout", [this](HWND box) { Click(box, IDCANCEL); });
  }
  void TearDown() override {
    LayoutSheet::TearDown();
    MCLayoutMgr::LoadPreferences();  // the defaults again
  }
  std::unique_ptr<Acting> act;
};

TEST_F(LayoutSheetTooTall, PaginationSetsTheSystemTighter) {
  Pump();
  EXPECT_FALSE(act->acted) << "no sheet";
  EXPECT_TRUE(g_messages.empty());
  EXPECT_LT((int)layout->GetLedgerSpaceAbove(), 60);
  EXPECT_GE((int)layout->GetLedgerSpaceAbove(), 2);
  MCPage* page = layout->GetPage(0, 0);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetSystem(0, 0), nullptr);
  CArray<int, int&> visible;
  page->GetSystem(0, 0)->GetVisibleTracks(visible);
  for (int i = 0; i < (int)visible.GetSize(); ++i) EXPECT_EQ(1, visible[i]) << "staff " << i + 1 << " shown";
}

// A picture of each page, with the preview beside it; showing the pages
// leaves Apply disabled.
TEST_F(LayoutSheet, PicturesOfEachPage) {
  const char* names[] = {"setup", "margins", "spacing", "options"};
  Acting act("Edit Layout", [&](HWND box) {
    for (int i = 0; i < 4; ++i) {
      HWND page = Show(box, i);
      ASSERT_NE(nullptr, page);
      EXPECT_TRUE(::IsWindowVisible(page));
      EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(box, ID_APPLY_NOW))) << "showing a page changes nothing";
      ASSERT_TRUE(PfSaveWindowPng(box, Picture(std::string("layout-sheet-") + names[i]).c_str()));
    }
    // The preview keeps clear of the pages, at any screen size.
    CRect r, tab;
    sheet.GetPreview()->GetWindowRect(&r);
    ::GetWindowRect(::GetDlgItem(box, AFX_IDC_TAB_CONTROL), &tab);
    EXPECT_GE(r.left, tab.right);
    // The preview holds systems (grey) and the dotted margins.
    const QImage shot = PfGrabWindow(sheet.GetPreview()->m_hWnd);
    int gray = 0, dark = 0;
    const QRgb grayText = qRgb(GetRValue(GetSysColor(COLOR_GRAYTEXT)), GetGValue(GetSysColor(COLOR_GRAYTEXT)),
                               GetBValue(GetSysColor(COLOR_GRAYTEXT)));
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        gray += shot.pixel(x, y) == grayText;
        dark += qGray(shot.pixel(x, y)) < 64;
      }
    EXPECT_GT(gray, 0) << "systems";
    EXPECT_GT(dark, 0) << "margins";
    Click(box, IDCANCEL);
  });
  EXPECT_EQ(0, sheet.EditLayout(layout));
  EXPECT_TRUE(act.acted);
}

}  // namespace

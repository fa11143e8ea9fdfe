// The track layout dialog driven as the user drives it: acted on once it is
// up, through its controls' notifications and clicks. Covered: nothing shown
// without a document, performance or conductor; the number position box
// following its check box at once; Cancel changing nothing; the font list's
// samples and the font dialog; OK writing the values in one step "Edit
// Layout" with a measure count of 1; a picture of the dialog.
#include <QTimer>
#include <cstring>
#include <functional>

#include "grafton/CTrackLayoutDlg.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "tool_support.h"

using namespace tooltest;

namespace tracklayouttest {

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

void Click(HWND box, int id) { ::SendMessage(::GetDlgItem(box, id), BM_CLICK, 0, 0); }
void Type(HWND box, int id, const char* text) {
  HWND edit = ::GetDlgItem(box, id);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  ::SendMessage(edit, WM_CHAR, VK_BACK, 0);
  for (const char* c = text; *c; ++c) ::SendMessage(edit, WM_CHAR, (WPARAM)(unsigned char)*c, 0);
}
std::string Text(HWND box, int id) {
  char text[256] = {};
  ::GetDlgItemText(box, id, text, sizeof text);
  return text;
}
std::string Picture(const std::string& name) {
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  const std::string suffix = scale.isEmpty() || scale == "1" ? "" : "-scale" + scale.toStdString();
  return ArtifactPath(name + suffix + ".png");
}

const char kTitle[] = "Edit Track Layout";

class TrackLayoutDialog : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 4);
    Show();
    layout = view->GetSelectedLayout();
    ASSERT_NE(layout, nullptr);
    layout->InitFonts();
    layout->SetMeasureCount(4);
    layout->SetDisplayMeasureNum(0);
    layout->SetLedgerSpaceAbove(3);
  }
  int Steps() { return perf->GetCommandMgr().GetUndoCount(); }
  MCLayout* layout = nullptr;
};

// Without a document, its performance or its conductor: 2 and no window.
TEST_F(TrackLayoutDialog, NothingToEditGivesCancelWithoutAWindow) {
  bool shown = false;
  Acting act(kTitle, [&](HWND box) {
    shown = true;
    ::SendMessage(box, WM_COMMAND, IDCANCEL, 0);
  });
  CTrackLayoutDlg none;
  EXPECT_EQ(IDCANCEL, none.EditLayout(nullptr, layout));
  auto* bare = new MCOpusDoc;  // no performance
  CTrackLayoutDlg noPerformance;
  EXPECT_EQ(IDCANCEL, noPerformance.EditLayout(bare, layout));
  bare->OnCloseDocument();
  Pump();
  EXPECT_FALSE(shown);
  EXPECT_EQ(nullptr, ::FindWindow(nullptr, kTitle));
}

// The position box is enabled exactly while the check box is ticked, at
// once; Cancel leaves the layout as it was and makes no step. The picture is
// taken with the box ticked.
TEST_F(TrackLayoutDialog, PositionFollowsTheCheckBoxAndCancelChangesNothing) {
  const int steps = Steps();
  Acting act(kTitle, [&](HWND box) {
    HWND position = ::GetDlgItem(box, CTrackLayoutDlg::IDC_NUMBER_POSITION);
    EXPECT_FALSE(::IsWindowEnabled(position));
    EXPECT_EQ("3", Text(box, CTrackLayoutDlg::IDC_LEDGER_ABOVE));
    Click(box, CTrackLayoutDlg::IDC_MEASURE_NUMBERS);
    EXPECT_TRUE(::IsWindowEnabled(position));
    Type(box, CTrackLayoutDlg::IDC_LEDGER_ABOVE, "9");
    Pump();
    PfSaveWindowPng(box, Picture("track_layout_dialog").c_str());
    Click(box, CTrackLayoutDlg::IDC_MEASURE_NUMBERS);
    EXPECT_FALSE(::IsWindowEnabled(position));
    Click(box, IDCANCEL);
  });
  CTrackLayoutDlg dialog;
  EXPECT_EQ(IDCANCEL, dialog.EditLayout(doc, layout));
  ASSERT_TRUE(act.acted);
  EXPECT_EQ(3, layout->GetLedgerSpaceAbove());
  EXPECT_EQ(4, layout->GetMeasureCount());
  EXPECT_EQ(steps, Steps());
}

// The list's six entries (the layout's fonts, numbers italic): text fonts described at the dialog's pixels per
// inch (-12 at 96 reads 9-point), the music and guitar entries by their
// glyphs; the font dialog answered through the common-dialog seam; OK
// writes spacing, numbering, the measure count 1 and the chosen font in one
// step "Edit Layout".
TEST_F(TrackLayoutDialog, FontSamplesAndOkInOneStep) {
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
              {"Lyric", "Arial, 9-point "}, {"Number", "Arial, 8-point Italic "},
              {"Music", "w h q e x p f"},   {"Guitar", "w h q e x p f"}};
  const int steps = Steps();
  Acting act(kTitle, [&](HWND box) {
    HWND list = ::GetDlgItem(box, CTrackLayoutDlg::IDC_FONTS);
    ASSERT_EQ((LRESULT)std::size(rows), ::SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < (int)std::size(rows); ++i) {
      char text[64] = {};
      ::SendMessage(list, LB_GETTEXT, i, (LPARAM)text);
      EXPECT_STREQ(rows[i].row, text);
      ::SendMessage(list, LB_SETCURSEL, i, 0);
      ::SendMessage(box, WM_COMMAND, MAKEWPARAM(CTrackLayoutDlg::IDC_FONTS, LBN_SELCHANGE), (LPARAM)list);
      EXPECT_EQ(rows[i].sample, Text(box, CTrackLayoutDlg::IDC_SAMPLE)) << rows[i].row;
    }
    Pump();
    PfSaveWindowPng(box, Picture("track_layout_dialog_music").c_str());
    ::SendMessage(list, LB_SETCURSEL, 0, 0);
    ::SendMessage(box, WM_COMMAND, MAKEWPARAM(CTrackLayoutDlg::IDC_FONTS, LBN_SELCHANGE), (LPARAM)list);
    Click(box, CTrackLayoutDlg::IDC_CHANGE_FONT);
    EXPECT_EQ("Liberation Serif, 12-point Bold ", Text(box, CTrackLayoutDlg::IDC_SAMPLE));
    Click(box, CTrackLayoutDlg::IDC_MEASURE_NUMBERS);
    ::SendDlgItemMessage(box, CTrackLayoutDlg::IDC_NUMBER_POSITION, CB_SETCURSEL, 1, 0);
    Type(box, CTrackLayoutDlg::IDC_LEDGER_ABOVE + 5, "7");
    Click(box, IDOK);
  });
  CTrackLayoutDlg dialog;
  EXPECT_EQ(IDOK, dialog.EditLayout(doc, layout));
  PfSetCommonDialogHook(before);
  ASSERT_TRUE(act.acted);
  EXPECT_EQ(steps + 1, Steps());
  EXPECT_EQ("Edit Layout", UndoLabel());
  EXPECT_EQ(1, layout->GetMeasureCount());
  EXPECT_EQ(1, layout->GetDisplayMeasureNum());
  EXPECT_EQ(1, layout->GetMeasureNumPos());
  EXPECT_EQ(7, layout->GetLyricAbove());
  EXPECT_EQ(3, layout->GetLedgerSpaceAbove());
  const CString* text = layout->GetFontString(MCLayout::FONT_TEXT);
  ASSERT_NE(nullptr, text);
  EXPECT_NE(-1, text->Find("Liberation Serif")) << (const char*)*text;
  // Undone in one step.
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(4, layout->GetMeasureCount());
}

}  // namespace tracklayouttest

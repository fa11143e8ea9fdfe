// The chord symbol tool and its "Insert Chord" dialog, driven as the user
// drives them: the modal dialog is acted on once it is up (Qt's timers run
// in its loop), its controls through their notifications. Covered: the
// first-run defaults and the choices kept in the preferences after Cancel,
// suffix and list keeping each other in step, the style and bass boxes
// enabled and shown by the choices, the symbol menu, and a click inserting
// the preview's symbol in one step; a picture of the dialog is saved.
#include <QTimer>

#include "grafton/CChordCursor.h"
#include "grafton/CChordDialog.h"
#include "grafton/DCsvChordSymbol.h"
#include "grafton/DrawMusicButton.h"
#include "grafton/ToolCursors.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/Preferences.h"
#include "platform/ui_qt.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

const char kSection[] = "\\PlugIns\\Views\\Music Score\\Chord";

// Runs the action once on the "Insert Chord" box when it is up.
class Acting {
 public:
  explicit Acting(std::function<void(HWND)> act) : m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      HWND box = ::FindWindow(nullptr, "Insert Chord");
      if (!box || !::IsWindowVisible(box) || acted) return;
      acted = true;
      m_timer.stop();
      m_act(box);
    });
    m_timer.start(5);
  }
  bool acted = false;

 private:
  QTimer m_timer;
  std::function<void(HWND)> m_act;
};

void Notify(HWND box, int id, int code) {
  ::SendMessage(box, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)::GetDlgItem(box, id));
}
void Choose(HWND box, int id, int index) {
  ::SendDlgItemMessage(box, id, CB_SETCURSEL, index, 0);
  Notify(box, id, CBN_SELCHANGE);
}
void Tick(HWND box, int id, bool on) {
  ::CheckDlgButton(box, id, on ? BST_CHECKED : BST_UNCHECKED);
  Notify(box, id, BN_CLICKED);
}
int Sel(HWND box, int id) { return (int)::SendDlgItemMessage(box, id, CB_GETCURSEL, 0, 0); }
int ListFlavor(HWND box) {
  const int row = (int)::SendDlgItemMessage(box, CChordDialog::IDC_CHORD_LIST, LB_GETCURSEL, 0, 0);
  return row < 0 ? -1 : (int)::SendDlgItemMessage(box, CChordDialog::IDC_CHORD_LIST, LB_GETITEMDATA, row, 0);
}
// The list row of a flavor, -1 when none.
int RowOf(HWND box, int flavor) {
  const int n = (int)::SendDlgItemMessage(box, CChordDialog::IDC_CHORD_LIST, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i)
    if ((int)::SendDlgItemMessage(box, CChordDialog::IDC_CHORD_LIST, LB_GETITEMDATA, i, 0) == flavor) return i;
  return -1;
}
std::string Text(HWND box, int id) {
  char text[128] = {};
  ::GetDlgItemText(box, id, text, sizeof text);
  return text;
}
bool Enabled(HWND box, int id) { return ::IsWindowEnabled(::GetDlgItem(box, id)); }
bool Shown(HWND box, int id) { return ::IsWindowVisible(::GetDlgItem(box, id)); }
void Press(HWND box, int id) { ::SendMessage(::GetDlgItem(box, id), BM_CLICK, 0, 0); }

}  // namespace

class ChordTool : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    m_draw = MCMusicButton::GetDrawItemFunc();
    MCMusicButton::SetDrawItemFunc(&DrawMusicButton);
  }
  void TearDown() override {
    MCMusicButton::SetDrawItemFunc(m_draw);
    ToolTest::TearDown();
  }
  MCButton::DrawItemFunc m_draw = nullptr;
};

// A first run opens on C natural, no bass, no type, the name alone; Cancel
// still keeps what was chosen, and the next run opens on it.
TEST_F(ChordTool, FirstRunDefaultsAndChoicesKeptAfterCancel) {
  MakeScore(1, 2);
  {
    CChordDialog dialog;
    Acting act([&](HWND box) {
      EXPECT_EQ(2, Sel(box, CChordDialog::IDC_ROOT_LETTER)) << "C";
      EXPECT_EQ(1, Sel(box, CChordDialog::IDC_ROOT_ACCIDENTAL)) << "natural";
      EXPECT_EQ(0, Sel(box, CChordDialog::IDC_BASS_LETTER)) << "the empty entry: no bass";
      EXPECT_EQ(-1, ListFlavor(box));
      EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(box, CChordDialog::IDC_NAME));
      EXPECT_EQ(BST_UNCHECKED, ::IsDlgButtonChecked(box, CChordDialog::IDC_CHART));
      EXPECT_FALSE(Enabled(box, CChordDialog::IDC_BASS_ACCIDENTAL));
      EXPECT_FALSE(Shown(box, CChordDialog::IDC_AFTER_ROOT));
      EXPECT_FALSE(Shown(box, CChordDialog::IDC_BELOW_ROOT));
      Choose(box, CChordDialog::IDC_ROOT_LETTER, 3);      // D
      Choose(box, CChordDialog::IDC_ROOT_ACCIDENTAL, 2);  // flat
      Choose(box, CChordDialog::IDC_BASS_LETTER, 5);      // E
      EXPECT_TRUE(Shown(box, CChordDialog::IDC_AFTER_ROOT));
      ::CheckDlgButton(box, CChordDialog::IDC_BELOW_ROOT, BST_UNCHECKED);
      ::CheckDlgButton(box, CChordDialog::IDC_AFTER_ROOT, BST_CHECKED);
      Notify(box, CChordDialog::IDC_AFTER_ROOT, BN_CLICKED);
      Press(box, IDCANCEL);
    });
    EXPECT_EQ(nullptr, dialog.RunChordDialog());
    EXPECT_TRUE(act.acted);
  }
  EXPECT_EQ(3, LoadIntPreference(kSection, "Root", -5)) << "D flat";
  EXPECT_EQ(7, LoadIntPreference(kSection, "Bass", -5)) << "E";
  EXPECT_EQ(0, LoadIntPreference(kSection, "Orientation", -5));
  CChordDialog again;
  Acting act([&](HWND box) {
    EXPECT_EQ(3, Sel(box, CChordDialog::IDC_ROOT_LETTER));
    EXPECT_EQ(2, Sel(box, CChordDialog::IDC_ROOT_ACCIDENTAL));
    EXPECT_EQ(5, Sel(box, CChordDialog::IDC_BASS_LETTER));
    EXPECT_EQ(1, Sel(box, CChordDialog::IDC_BASS_ACCIDENTAL));
    EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(box, CChordDialog::IDC_AFTER_ROOT));
    // Back to no bass: its accidental box and the placement go.
    Choose(box, CChordDialog::IDC_BASS_LETTER, 0);
    EXPECT_FALSE(Enabled(box, CChordDialog::IDC_BASS_ACCIDENTAL));
    EXPECT_FALSE(Shown(box, CChordDialog::IDC_AFTER_ROOT));
    Press(box, IDCANCEL);
  });
  EXPECT_EQ(nullptr, again.RunChordDialog());
  EXPECT_EQ(0, LoadIntPreference(kSection, "Bass", -5));
}

// Typing a known suffix selects its type, an unknown one gives 28 and no
// selection; the symbol menu types "^" and its letter at the caret; a type
// without a chart (or a bass) leaves the name alone, both boxes disabled.
TEST_F(ChordTool, SuffixListAndStylesKeepInStep) {
  MakeScore(1, 2);
  CChordDialog dialog;
  Acting act([&](HWND box) {
    ASSERT_GE(RowOf(box, 5), 0);
    ::SetDlgItemText(box, CChordDialog::IDC_SUFFIX, "m7");
    EXPECT_EQ(5, dialog.GetFlavor());
    EXPECT_EQ(5, ListFlavor(box));
    ::SetDlgItemText(box, CChordDialog::IDC_SUFFIX, "m7 sharp");
    EXPECT_EQ(28, dialog.GetFlavor());
    EXPECT_EQ(-1, ListFlavor(box));
    // "7[", the sharp from the menu, then "9]": flavor 17.
    ::SetDlgItemText(box, CChordDialog::IDC_SUFFIX, "7[");
    ::SendDlgItemMessage(box, CChordDialog::IDC_SUFFIX, EM_SETSEL, 2, 2);
    ::SendMessage(box, WM_COMMAND, 42007, 0);
    EXPECT_EQ("7[^S", Text(box, CChordDialog::IDC_SUFFIX));
    ::SendDlgItemMessage(box, CChordDialog::IDC_SUFFIX, EM_REPLACESEL, FALSE, (LPARAM) "9]");
    EXPECT_EQ(17, dialog.GetFlavor());
    EXPECT_EQ(17, ListFlavor(box));
    // Flavor 17 has no chart: both style boxes off, the name alone.
    EXPECT_FALSE(Enabled(box, CChordDialog::IDC_CHART));
    EXPECT_FALSE(Enabled(box, CChordDialog::IDC_NAME));
    EXPECT_EQ(1, dialog.GetStyle());
    // The list's "m7" row writes its suffix; with a chart both boxes work.
    ::SendDlgItemMessage(box, CChordDialog::IDC_CHORD_LIST, LB_SETCURSEL, RowOf(box, 5), 0);
    Notify(box, CChordDialog::IDC_CHORD_LIST, LBN_SELCHANGE);
    EXPECT_EQ(GetChordSymbolString(5), CString(Text(box, CChordDialog::IDC_SUFFIX).c_str()));
    EXPECT_TRUE(Enabled(box, CChordDialog::IDC_CHART));
    Tick(box, CChordDialog::IDC_CHART, true);
    Tick(box, CChordDialog::IDC_NAME, false);
    EXPECT_EQ(2, dialog.GetStyle());
    // Tips from the string of the control's id; the accidental box has none.
    struct Tip {
      int id;
      const char* text;
    } tips[] = {{CChordDialog::IDC_ROOT_LETTER, "Key for the chord's root"},
                {CChordDialog::IDC_ROOT_ACCIDENTAL, ""},
                {CChordDialog::IDC_SYMBOL_MENU, "Insert graphic symbol in chord type string"}};
    for (const Tip& tip : tips) {
      CRect r;
      ::GetWindowRect(::GetDlgItem(box, tip.id), &r);
      CPoint centre = r.CenterPoint();
      ::ScreenToClient(box, &centre);
      TOOLINFO ti{};
      ti.cbSize = sizeof ti;
      ASSERT_EQ(tip.id, dialog.OnToolHitTest(centre, &ti));
      TOOLTIPTEXT ttt{};
      ttt.hdr.idFrom = ti.uId;
      ttt.hdr.code = TTN_NEEDTEXT;
      ttt.uFlags = ti.uFlags;
      ::SendMessage(box, WM_NOTIFY, 0, (LPARAM)&ttt);
      EXPECT_STREQ(tip.text, ttt.szText) << tip.id;
    }
    // A bass takes the chart away again.
    Choose(box, CChordDialog::IDC_BASS_LETTER, 2);
    EXPECT_FALSE(Enabled(box, CChordDialog::IDC_CHART));
    Press(box, IDCANCEL);
  });
  EXPECT_EQ(nullptr, dialog.RunChordDialog());
  EXPECT_EQ(5, LoadIntPreference(kSection, "Flavor", -5));
  EXPECT_EQ("m7", std::string((const char*)LoadStringPreference(kSection, "Suffix", "?")));
}

// A click on a measure: G m7 over B, below the root, chosen and inserted
// at the clicked place in one "Add" step, equal to the preview; the
// dialog's picture is saved and its preview holds ink. Over empty paper a
// click opens nothing and returns to the selection tool.
TEST_F(ChordTool, InsertPutsThePreviewAtTheClickAndNoTargetReturnsToSelecting) {
  MakeScore(1, 4);
  Show();
  Palette(13, [] { return new ECChordSymbol(1, 0, 0, 1); });
  CArray<int, int> parents;
  {
    ECChordSymbol prototype(1, 0, 0, 1);
    prototype.Ref();
    prototype.GetParentTypes(parents);
  }
  auto* chord = Use(new CChordCursor(view, &parents));
  const CPoint at = At(1, 2, XAtTick(2, 512), 4);
  ASSERT_EQ(1, Move(at));
  EXPECT_EQ(1, chord->CanAccept(13));
  EXPECT_EQ(LoadToolCursor(IDC_TOOL_CHORD), chord->GetCursor());
  EXPECT_EQ(0, chord->CanAccept(14));
  const float time = chord->GetTime().GetSeconds();
  ECChordSymbol* shown = nullptr;
  int inked = 0;
  Acting act([&](HWND box) {
    Choose(box, CChordDialog::IDC_ROOT_LETTER, 6);  // G
    ::SendDlgItemMessage(box, CChordDialog::IDC_CHORD_LIST, LB_SETCURSEL, RowOf(box, 5), 0);
    Notify(box, CChordDialog::IDC_CHORD_LIST, LBN_SELCHANGE);
    Choose(box, CChordDialog::IDC_BASS_LETTER, 2);  // B
    ASSERT_TRUE(Shown(box, CChordDialog::IDC_BELOW_ROOT));
    Tick(box, CChordDialog::IDC_BELOW_ROOT, true);
    PfUiProcessPending();
    const QImage preview = PfGrabWindow(::GetDlgItem(box, CChordDialog::IDC_PREVIEW));
    for (int y = 0; y < preview.height(); ++y)
      for (int x = 0; x < preview.width(); ++x)
        if (qGray(preview.pixel(x, y)) < 80) ++inked;
    const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
    const std::string name =
        scale.isEmpty() || scale == "1" ? "chord-dialog" : "chord-dialog-scale" + scale.toStdString();
    PfSaveWindowPng(box, ArtifactPath(name + ".png").c_str());
    auto* dialog = dynamic_cast<CChordDialog*>(CWnd::FromHandlePermanent(box));
    ASSERT_NE(nullptr, dialog);
    shown = dynamic_cast<ECChordSymbol*>(dialog->GetPreview().GetEvent());
    if (shown) shown->Ref();
    Press(box, IDOK);
  });
  CPoint c = Client(at);
  EXPECT_EQ(1, chord->OnMouseDown(MK_LBUTTON, &c));
  Pump();
  ASSERT_TRUE(act.acted);
  EXPECT_GT(inked, 20) << "the preview draws the symbol";
  ASSERT_NE(nullptr, shown);
  ASSERT_EQ(1u, added.size());
  auto* put = dynamic_cast<ECChordSymbol*>(added[0].child);
  ASSERT_NE(nullptr, put);
  EXPECT_NE(shown, put);
  EXPECT_EQ(M(1, 2), added[0].parent);
  EXPECT_FLOAT_EQ(time, put->GetTime()->GetSeconds());
  EXPECT_EQ(13, put->GetChordRoot());
  EXPECT_EQ(19, put->GetChordBass());
  EXPECT_EQ(5, put->GetChordFlavor());
  EXPECT_EQ(shown->GetChordStyle(), put->GetChordStyle());
  EXPECT_EQ(shown->GetChordQuality(), put->GetChordQuality());
  auto* slash = dynamic_cast<DCsvChordSymbol*>(put->GetData(2, 0));
  ASSERT_NE(nullptr, slash);
  EXPECT_TRUE(slash->GetSlashStyle());
  shown->Unref(1);
  EXPECT_EQ("Add " + std::string((const char*)GetEventString(13)), UndoLabel());
  // Empty paper: no dialog, the selection tool.
  ASSERT_EQ(0, Move(At(1, 3, XAtTick(3, 512), -30)));
  ASSERT_EQ(1502, SCMode::GetMode());
  Acting never([](HWND box) { Press(box, IDCANCEL); });
  c = Client(At(1, 3, XAtTick(3, 512), -30));
  EXPECT_EQ(1, chord->OnMouseDown(MK_LBUTTON, &c));
  Pump();
  EXPECT_FALSE(never.acted);
  EXPECT_EQ(1500, SCMode::GetMode());
}

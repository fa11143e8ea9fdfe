// The main frame's tool bars: how they are laid out, the commands their
// buttons send to the frame, and how the edit and transport bars follow the
// states the frame hands them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <string>
#include <vector>

#include "../src/ToolBarGlyphs.h"
#include "app/ToolBars.h"
#include "interface/controls/MCBitmap.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/states/SCBase.h"
#include "platform/dialogs.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "sequencer/SCSequence.h"
#include "sequencer/Sequencer.h"
#include "ui_support.h"

namespace {

using uitest::StartUi;

using uitest::Artifact;

// A frame that writes down the commands it receives.
class Frame : public CFrameWnd {
 public:
  // A command that comes from a control carries its window in lParam and is offered to that
  // control first; if the control takes it, it is not recorded. Only the low word is kept, so a
  // notification code in the high word never shows up in the expected lists.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (lParam && ReflectLastMsg((HWND)lParam)) return TRUE;
    commands.push_back((int)LOWORD(wParam));
    return TRUE;
  }
  // An MFC frame deletes itself here. This one is a member of the fixture, so the override must
  // stay empty or the object would be freed twice.
  void PostNcDestroy() override {}
  std::vector<int> commands;
};

void Click(CWnd* w) {
  // The point (5, 5) lies inside a 24 x 22 button for both messages, so the release counts as a
  // click and not as a drag off the button.
  w->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// Shown within its bar (the bars are not shown by these tests).
bool Shown(CWnd* w) { return (w->GetStyle() & WS_VISIBLE) != 0; }

// Goes through screen coordinates to get the button's rectangle in the bar's client area. Nothing
// here depends on the button being shown, so hidden buttons can be placed as well.
CRect Place(CWnd& bar, MCButton2* b) {
  CRect r;
  b->GetWindowRect(&r);
  bar.ScreenToClient(&r);
  return r;
}

class ToolBars : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartUi(); }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // The profile directory is switched before the reset and before any window is made, so that
    // settings come from this test's own empty folder. TearDown resets once more, so nothing read
    // here stays for the next test.
    setenv("PF_PROFILE_DIR", dir.path().toUtf8().constData(), 1);
    PfProfileTestReset();
    ASSERT_TRUE(frame.Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 700, 300)));
  }
  void TearDown() override {
    // The active document is a global shared by all tests; it is cleared here in case a test
    // returned early on a failed ASSERT.
    MCOpusDoc::SetActiveDoc(nullptr);
    frame.DestroyWindow();
    CWnd::DeleteTempMap();  // as the run loop's idle pass does
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
  }
  QTemporaryDir dir;
  Frame frame;
};

TEST_F(ToolBars, BarsAreLaidOutFromTheirTemplates) {
  CFileBar file;
  CMusicBar edit;
  CTransport transport;
  ASSERT_TRUE(file.Create(&frame));
  ASSERT_TRUE(edit.Create(&frame));
  ASSERT_TRUE(transport.Create(&frame));
  // The widths come to 108, 166 and 204. The edit bar has 10 more for the gap between its two
  // groups of buttons. The height of 32 is a button's 22 plus 10.
  struct Case {
    MCDialogBar* bar;
    const char* caption;
    UINT id;
    int width;
  } cases[] = {
      // Buttons 24 x 22 from x = 5; the bar is 7 wider and 10 taller.
      {&file, "File", 656, 5 + 4 * 24 + 7},
      {&edit, "Music Edit", 896, 5 + 6 * 24 + 10 + 7},
      {&transport, "Transport Controls", 768, 5 + 8 * 24 + 7},
  };
  for (const Case& c : cases) {
    CString caption;
    c.bar->GetWindowText(caption);
    EXPECT_STREQ(caption.c_str(), c.caption);
    EXPECT_EQ((UINT)c.bar->GetDlgCtrlID(), c.id);
    EXPECT_EQ(c.bar->m_sizeDefault, CSize(c.width, 32)) << c.caption;
  }
  // The file bar's buttons answer to their commands.
  const int commands[] = {57600, 57601, 57603, 57607};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(file.GetButton(i)->GetDlgCtrlID(), commands[i]);
    // The buttons touch one another, so their left edges are 5, 29, 53 and 77.
    EXPECT_EQ(Place(file, file.GetButton(i)).TopLeft(), CPoint(5 + 24 * i, 5));
    EXPECT_EQ(file.GetButton(i)->GetDisabledState(), 2);
  }
  // Three mode buttons end at 5 + 72 = 77, and the gap of 10 puts the first tool button at 87.
  EXPECT_EQ(Place(edit, edit.GetToolButtonCtrl(0)).left, 5 + 3 * 24 + 10) << "a gap after the modes";
  // Rewind and fast-forward wait hidden on the places of previous and next.
  EXPECT_EQ(Place(transport, transport.GetButton(CTransport::kRewind)),
            Place(transport, transport.GetButton(CTransport::kPrevious)));
  EXPECT_EQ(Place(transport, transport.GetButton(CTransport::kForward)),
            Place(transport, transport.GetButton(CTransport::kNext)));
  EXPECT_FALSE(Shown(transport.GetButton(CTransport::kRewind)));
  EXPECT_FALSE(Shown(transport.GetButton(CTransport::kForward)));
  EXPECT_TRUE(Shown(transport.GetButton(CTransport::kNext)));
  EXPECT_EQ(transport.GetButton(CTransport::kPlay)->GetButtonStyle(), MCButton2::kToggle);
  // A button's tip is the one of its command.
  transport.ShowWindow(SW_SHOWNA);
  TOOLINFO tip{};
  // The return value is the command's number, while the uId field carries the button's window
  // handle, so both are checked.
  EXPECT_EQ(transport.OnToolHitTest(Place(transport, transport.GetButton(CTransport::kPlay)).CenterPoint(), &tip), 778);
  EXPECT_EQ(tip.uId, (UINT_PTR)transport.GetButton(CTransport::kPlay)->m_hWnd);
  EXPECT_EQ(transport.GetButton(CTransport::kStop)->GetButtonStyle(), MCButton2::kPush);

  // A picture of the three bars one above the other.
  PfUiProcessPending();
  // Three bars 32 high with 4 between them start at 0, 36 and 72 and end at 104, and the widest is
  // 204, so 260 x 110 holds them all.
  QImage shot(260, 110, QImage::Format_RGB32);
  shot.fill(Qt::white);
  {
    // The inner block ends the painter before the image is scaled and saved; an image should not
    // be read while a painter is still active on it.
    QPainter p(&shot);
    int y = 0;
    for (MCDialogBar* bar : {(MCDialogBar*)&file, (MCDialogBar*)&edit, (MCDialogBar*)&transport}) {
      bar->ShowWindow(SW_SHOWNA);
      PfUiProcessPending();
      QImage one = PfGrabWindow(bar->m_hWnd);
      ASSERT_FALSE(one.isNull());
      p.drawImage(0, y, one);
      y += one.height() + 4;
    }
  }
  shot.scaled(520, 220).save(Artifact("tool_bars.png").c_str());
  // The play button's triangle is drawn black on the face.
  const CRect play = Place(transport, transport.GetButton(CTransport::kPlay));
  QImage bar = PfGrabWindow(transport.m_hWnd);
  EXPECT_EQ(bar.pixelColor(play.left + 10, play.top + 10), QColor(0, 0, 0));
}

// The pictures drawn at build time are the glyphs' own: every picture, state
// and density registered is the bitmap the glyphs draw, header, colour table,
// rows bottom up and the padding of each row.
TEST_F(ToolBars, ButtonPicturesAreTheGlyphsDrawnAtEveryDensity) {
  using toolbar_glyphs::kColours;
  using toolbar_glyphs::kHeight;
  using toolbar_glyphs::kPictures;
  using toolbar_glyphs::kWidth;
  // The pictures have to be registered before Find can be asked for them by name.
  RegisterToolBarResources();
  int compared = 0;
  // Counts in quarters so that the loop runs on whole numbers: 4 is a density of 1, 5 is 1.25, 6
  // is 1.5. Each quarter converts to a double exactly.
  for (int quarters = 4; quarters <= 4 * MCImageMgr::kMaxDensity; ++quarters) {
    const double ratio = quarters / 4.0;
    // Sizes that are not whole are rounded up. A side of 15 at 1.25, for example, would be 18.75
    // and become 19.
    const int w = (int)ceil(kWidth * ratio), h = (int)ceil(kHeight * ratio);
    // The stored length of a row in bytes, padding included. It can be larger than w, so offsets
    // into the picture must use it and not the width.
    const long row = MCBitmap::CalcScanWidth(w);
    for (const toolbar_glyphs::Picture& p : kPictures) {
      for (int state = 0; state < p.count; ++state) {
        std::string name = p.name + std::to_string(state);
        // At density 1 the picture goes by its plain name, which is the picture's name followed by
        // its state; denser ones go by the name DenseName makes from that.
        if (quarters > 4) name = MCImageMgr::DenseName(name, ratio);
        size_t size = 0;
        const BYTE* found = MCBitmapResources::Find(name.c_str(), &size);
        ASSERT_NE(found, nullptr) << name;
        // The info header is 40 bytes and each colour table entry is 4, so the pixel rows start
        // right after the table.
        const size_t header = 40 + kColours * sizeof(RGBQUAD);
        ASSERT_EQ(size, header + (size_t)(row * h)) << name;
        BITMAPINFOHEADER hd;
        // Copied out because a plain byte pointer gives no promise of the alignment the structure
        // needs.
        memcpy(&hd, found, sizeof hd);
        EXPECT_EQ(hd.biWidth, w) << name;
        EXPECT_EQ(hd.biHeight, h) << name;
        EXPECT_EQ(hd.biBitCount, 8) << name;
        EXPECT_EQ(hd.biClrUsed, (DWORD)kColours) << name;
        // Filled with zeros, so the padding at the end of each row is compared too and must be
        // zero in the registered picture.
        std::vector<BYTE> drawn((size_t)(row * h), 0);
        // Row y counted from the top is stored as row h - 1 - y. Each pixel is sampled at its
        // centre, mapped back to the undensified grid: at ratio 1, x = 3 gives 3; at ratio 2, x =
        // 0 and 1 give -0.25 and 0.25, both sides of the centre of the first pixel.
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            drawn[(size_t)((h - 1 - y) * row + x)] =
                (BYTE)toolbar_glyphs::PixelOf(p.glyph, state, (x + 0.5) / ratio - 0.5, (y + 0.5) / ratio - 0.5);
        EXPECT_EQ(std::vector<BYTE>(found + header, found + size), drawn) << name;
        ++compared;
      }
    }
  }
  // The count proves that no picture, state or density was passed over and that the loops ran at
  // all. Quarter steps from 1 make 61 densities when the last one is 16.
  EXPECT_EQ(compared, 9 * 61);
}

TEST_F(ToolBars, ButtonsSendTheirCommandsToTheFrame) {
  CFileBar file;
  CMusicBar edit;
  CTransport transport;
  ASSERT_TRUE(file.Create(&frame));
  ASSERT_TRUE(edit.Create(&frame));
  ASSERT_TRUE(transport.Create(&frame));
  for (int i = 0; i < 4; ++i) Click(file.GetButton(i));
  EXPECT_EQ(frame.commands, (std::vector<int>{57600, 57601, 57603, 57607}));
  frame.commands.clear();
  // The hidden rewind and fast-forward buttons are skipped, which leaves eight buttons and eight
  // consecutive commands.
  for (int i = 0; i < CTransport::kButtons; ++i)
    if (Shown(transport.GetButton(i))) Click(transport.GetButton(i));
  EXPECT_EQ(frame.commands, (std::vector<int>{773, 774, 775, 776, 777, 778, 779, 780}));
  // Mode buttons send at the press and leave their state to the states.
  frame.commands.clear();
  // Only the press is sent at first, so the command must already be there before the button is
  // released. The list checked further down shows that the release adds no second 902.
  edit.GetModeButtonCtrl(1)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(frame.commands, std::vector<int>{902});
  edit.GetModeButtonCtrl(1)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  // The button stays up although it was clicked; it goes down only when the bar is told of the
  // mode through OnStateChange.
  EXPECT_EQ(edit.GetModeButton(1), 0);
  Click(edit.GetToolButtonCtrl(2));
  EXPECT_EQ(frame.commands, (std::vector<int>{902, 914}));
  EXPECT_EQ(edit.GetToolButton(2), 1) << "a tool button toggles";
  // SetToolButton returns the state from before the call, here the 1 left by the click.
  EXPECT_EQ(edit.SetToolButton(2, 0), 1);
}

TEST_F(ToolBars, EditBarFollowsModesAndHotKeys) {
  CMusicBar edit;
  ASSERT_TRUE(edit.Create(&frame));
  // The edit bar starts in mode 1500 without having been told of any state.
  EXPECT_EQ(edit.GetMode(), 1500);
  // Codes 1500 and 1502 press mode buttons 0 and 1 and release the other one. Codes 5000 and 5001
  // press and release button 2.
  edit.OnStateChange(1502, nullptr);
  EXPECT_EQ(edit.GetModeButton(0), 0);
  EXPECT_EQ(edit.GetModeButton(1), 1);
  EXPECT_EQ(edit.GetMode(), 1502);
  edit.OnStateChange(1500, nullptr);
  EXPECT_EQ(edit.GetModeButton(0), 1);
  EXPECT_EQ(edit.GetModeButton(1), 0);
  edit.OnStateChange(5000, nullptr);
  EXPECT_EQ(edit.GetModeButton(2), 1);
  edit.OnStateChange(5001, nullptr);
  EXPECT_EQ(edit.GetModeButton(2), 0);
  // A file state repeats the current mode; other modes change nothing.
  const int saved = SCMode::s_nMode;
  // The current mode is a static shared by the whole process, so the old value is put back at the
  // end. The checks in between are EXPECTs, which do not leave the function, so that line is
  // reached even when one fails.
  SCMode::s_nMode = 1502;
  // Button 1 was released by the 1500 above, so its state of 1 here must come from the shared mode
  // and not from an earlier call.
  edit.OnStateChange(1301, nullptr);
  EXPECT_EQ(edit.GetModeButton(1), 1);
  // Mode 1503 has no button on this bar, so the bar keeps both its pressed button and its own mode
  // of 1502.
  SCMode::s_nMode = 1503;
  edit.OnStateChange(1705, nullptr);
  EXPECT_EQ(edit.GetModeButton(1), 1);
  EXPECT_EQ(edit.GetMode(), 1502);
  SCMode::s_nMode = saved;
}

TEST_F(ToolBars, TransportFollowsPlayPauseStopAndStep) {
  CTransport t;
  ASSERT_TRUE(t.Create(&frame));
  auto visible = [&](int i) { return Shown(t.GetButton(i)); };
  auto state = [&](int i) { return t.GetButton(i)->GetButtonState(); };
  // Playing turns previous and next into rewind and fast-forward.
  t.OnStateChange(SCPerform::kPlay, nullptr);
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(state(CTransport::kPlay), 1);
  EXPECT_TRUE(visible(CTransport::kRewind));
  EXPECT_TRUE(visible(CTransport::kForward));
  EXPECT_FALSE(visible(CTransport::kPrevious));
  EXPECT_FALSE(visible(CTransport::kNext));
  // Pause held down releases the running state; up again resumes it.
  t.GetButton(CTransport::kPause)->SetButtonState(1);
  // The same code is sent for pausing and for resuming. The bar tells them apart by the pause
  // button's own state, so that state has to be set before each call.
  t.OnStateChange(SCPerform::kPause, nullptr);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_TRUE(visible(CTransport::kPrevious));
  t.GetButton(CTransport::kPause)->SetButtonState(0);
  t.OnStateChange(SCPerform::kPause, nullptr);
  EXPECT_TRUE(t.IsRunning());
  EXPECT_TRUE(visible(CTransport::kRewind));
  // Stopping turns them back.
  t.OnStateChange(SCPerform::kStop, nullptr);
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(state(CTransport::kPlay), 0);
  EXPECT_TRUE(visible(CTransport::kPrevious));
  EXPECT_FALSE(visible(CTransport::kRewind));
  // Recording.
  t.OnStateChange(SCPerform::kRecord, nullptr);
  EXPECT_EQ(state(CTransport::kRecord), 1);
  EXPECT_EQ(state(CTransport::kPlay), 0);
  EXPECT_TRUE(t.IsRunning());
  // kStopped releases the record button, just as kStop released the play button above.
  t.OnStateChange(SCPerform::kStopped, nullptr);
  EXPECT_EQ(state(CTransport::kRecord), 0);
  // In step mode they stay previous and next while playing.
  t.SetStepButton(TRUE);
  EXPECT_EQ(state(CTransport::kStep), 1);
  // The step button is down at this point, and that is what keeps rewind and fast-forward hidden.
  t.OnStateChange(SCPerform::kPlay, nullptr);
  EXPECT_TRUE(visible(CTransport::kPrevious));
  EXPECT_FALSE(visible(CTransport::kRewind));
  t.OnStateChange(SCPerform::kStop, nullptr);
  // Stopping also releases the step button, so the kStep code that follows has to press it again.
  EXPECT_EQ(state(CTransport::kStep), 0);
  t.OnStateChange(SCPerform::kStep, nullptr);
  EXPECT_EQ(state(CTransport::kStep), 1);
  EXPECT_FALSE(t.IsRunning());
  // Codes of no concern change nothing.
  t.OnStateChange(3305, nullptr);
  t.OnStateChange(42, nullptr);
  EXPECT_FALSE(t.IsRunning());
}

TEST_F(ToolBars, LoopLookWhileRunning) {
  CTransport t;
  ASSERT_TRUE(t.Create(&frame));
  MCButton2* loop = t.GetButton(CTransport::kLoop);
  // Four pictures are needed because picture 3 is the disabled look of a loop that is on; 2 is the
  // disabled look of one that is off.
  ASSERT_EQ(loop->GetImageCount(), 4);
  t.SetLoopButton(TRUE);
  EXPECT_EQ(loop->GetButtonState(), 1);
  t.OnStateChange(SCPerform::kPlay, nullptr);
  EXPECT_EQ(loop->GetDisabledState(), 3) << "disabled, showing the loop on";
  // The disabled picture is only painted on a disabled button, so the window is disabled here
  // before it is shown and grabbed.
  loop->EnableWindow(FALSE);
  t.ShowWindow(SW_SHOWNA);
  PfUiProcessPending();
  QImage shot = PfGrabWindow(loop->m_hWnd);
  // A COLORREF is unpacked byte by byte because it holds red in its lowest byte, while QColor
  // takes red, green and blue as separate values.
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(GetRValue(shadow), GetGValue(shadow), GetBValue(shadow)))
      << "the sunken picture";
  t.SetLoopButton(FALSE);
  // The pause button is up, so this code counts as resuming. The bar looks at the loop button
  // again and goes back to picture 2.
  t.OnStateChange(SCPerform::kPause, nullptr);
  EXPECT_EQ(loop->GetDisabledState(), 2);
  t.OnStateChange(SCPerform::kStop, nullptr);
  EXPECT_EQ(loop->GetDisabledState(), 2);
}

TEST_F(ToolBars, OpeningADocumentTakesItsLastTransportState) {
  CTransport t;
  ASSERT_TRUE(t.Create(&frame));
  t.OnStateChange(SCPerform::kPlay, nullptr);
  t.OnStateChange(1301, nullptr);  // no document: as stopped
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.GetButton(CTransport::kPlay)->GetButtonState(), 0);

  // A static local runs InitSequencer once however often this test is repeated in the process. It
  // is done before the first document is made.
  static const int registered = InitSequencer();
  (void)registered;
  MCOpusDoc* doc = new MCOpusDoc;
  MCOpusDoc::SetActiveDoc(doc);
  // The state is put into the document before code 1301 is sent. The bar then takes over recording
  // from the document, although it had just been stopped.
  doc->GetPerformState().SetCode(SCPerform::kRecord);
  t.OnStateChange(1301, nullptr);
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(t.GetButton(CTransport::kRecord)->GetButtonState(), 1);
  // Fast-forward shows the document's sequence.
  t.OnStateChange(SCPerform::kForward, nullptr);
  EXPECT_EQ(t.GetButton(CTransport::kForward)->GetButtonState(), 0);
  // The active document is cleared before the document is closed, so that the global does not
  // point to a closed document. OnCloseDocument is the last use of the pointer.
  MCOpusDoc::SetActiveDoc(nullptr);
  doc->OnCloseDocument();
}

// What the common dialogs answer in the time bar's tests.
struct DialogAnswers {
  COLORREF colour = RGB(0, 0, 128);
  LOGFONT font{};
  COLORREF fontColour = RGB(0, 200, 0);
  // The kind of each dialog in the order it was opened, so a test can check both which dialogs
  // came up and that no other did.
  std::vector<std::string> asked;
};
// A global, because the hook is a plain function pointer and has no argument through which a test
// could pass its answers.
DialogAnswers g_answers;
// Stands in for the user: TRUE means the dialog was confirmed and its record filled in, FALSE that
// it was cancelled. The record's type depends on the kind, so each cast is valid only under its
// own comparison.
BOOL AnswerDialog(const char* kind, void* record) {
  g_answers.asked.push_back(kind);
  if (!strcmp(kind, "colour")) {
    static_cast<CHOOSECOLOR*>(record)->rgbResult = g_answers.colour;
    return TRUE;
  }
  if (!strcmp(kind, "font")) {
    // The font is written through the pointer in the record, into storage that the caller owns;
    // only the colour lies in the record itself.
    auto* cf = static_cast<CHOOSEFONT*>(record);
    *cf->lpLogFont = g_answers.font;
    cf->rgbColors = g_answers.fontColour;
    return TRUE;
  }
  return FALSE;
}

class TimeBar : public ToolBars {
 protected:
  void SetUp() override {
    ToolBars::SetUp();
    // This static is separate from the one in the document test above, so InitSequencer can run a
    // second time in one process and has to put up with that.
    static const int registered = InitSequencer();
    (void)registered;
    // Fresh answers for each test, above all an empty list of dialogs asked for.
    g_answers = DialogAnswers();
    previous = PfSetCommonDialogHook(&AnswerDialog);
  }
  void TearDown() override {
    // The hook is put back before the base fixture takes the window down, so no later test gets
    // these answers.
    PfSetCommonDialogHook(previous);
    ToolBars::TearDown();
  }
  static CSize Size(CWnd& w) {
    CRect r;
    w.GetWindowRect(&r);
    return r.Size();
  }
  PfCommonDialogHook previous = nullptr;
};

TEST_F(TimeBar, FitsItsDisplayAndFollowsTheActiveDocumentsTime) {
  CTimeBar bar;
  ASSERT_TRUE(bar.Create(&frame));
  CString caption;
  bar.GetWindowText(caption);
  EXPECT_STREQ(caption.c_str(), "Time");
  CTimeDisplay* display = bar.GetDisplay();
  ASSERT_NE(display->m_hWnd, nullptr);
  EXPECT_EQ(display->GetDlgCtrlID(), 1029);
  EXPECT_EQ(bar.m_sizeDefault, Size(*display) + CSize(10, 10));
  EXPECT_EQ(Size(bar), bar.m_sizeDefault);

  // Two documents with different base events are needed to show that the bar listens only to the
  // active one. Both are closed at the end, after the active document has been cleared.
  MCOpusDoc* doc = new MCOpusDoc;
  MCOpusDoc* other = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  ASSERT_TRUE(other->OnNewDocument());
  ASSERT_NE(doc->GetBaseEvent(), other->GetBaseEvent());
  MCOpusDoc::SetActiveDoc(doc);
  bar.OnStateChange(1303, nullptr);
  EXPECT_TRUE(display->GetTime() == MCTime::TimeNull());
  SCTime beat(1900, MCTime(7.0f));
  // The target, and not the time or the code, decides whether the bar takes the beat. The same
  // object is sent twice, first aimed at the other document and then at the active one.
  beat.SetTarget(other->GetBaseEvent());
  bar.OnStateChange(1900, &beat);
  EXPECT_TRUE(display->GetTime() == MCTime::TimeNull()) << "another document's beat";
  beat.SetTarget(doc->GetBaseEvent());
  bar.OnStateChange(1900, &beat);
  EXPECT_TRUE(display->GetTime() == MCTime(7.0f));
  SCTime leadIn(1902, 3, 2);  // pulse 3 of measure 2
  leadIn.SetTarget(doc->GetBaseEvent());
  bar.OnStateChange(1902, &leadIn);
  // The state takes the pulse before the measure, while MCTime takes the measure first, so 3, 2
  // turns into 2, 3.
  EXPECT_TRUE(display->GetTime() == MCTime(2, 3, 0, (int)MCTime::GlobalPPQ));
  bar.OnStateChange(1301, nullptr);
  EXPECT_TRUE(display->GetTime() == MCTime::TimeZero());
  // Same code as a beat but a plain SCBase, so the bar has to check what kind of object it got
  // before reading a time from it. A null object under this code must change nothing either.
  SCBase notATime(1900);
  bar.OnStateChange(1900, &notATime);  // a state of another kind under the code
  bar.OnStateChange(1900, nullptr);
  EXPECT_TRUE(display->GetTime() == MCTime::TimeZero());
  // The beat still holds 7 and targets the active document, so the display would show it if the
  // code were not refused.
  bar.OnStateChange(1299, &beat);  // below the file codes: ignored
  EXPECT_TRUE(display->GetTime() == MCTime::TimeZero());

  // A click on the display goes to the go-to command while a document is active.
  CRect r;
  display->GetWindowRect(&r);
  bar.ScreenToClient(&r);
  // Windows tells a parent of a click on its child with this message, giving the point in the
  // parent's client coordinates. That is why the display's rectangle was converted to the bar's.
  bar.SendMessage(WM_PARENTNOTIFY, WM_LBUTTONDOWN, MAKELPARAM(r.left + 3, r.top + 3));
  EXPECT_EQ(frame.commands, std::vector<int>{38670});
  MCOpusDoc::SetActiveDoc(nullptr);
  bar.SendMessage(WM_PARENTNOTIFY, WM_LBUTTONDOWN, MAKELPARAM(r.left + 3, r.top + 3));
  // Still one command: without an active document the click sends nothing.
  EXPECT_EQ(frame.commands.size(), 1u);
  doc->OnCloseDocument();
  other->OnCloseDocument();
}

TEST_F(TimeBar, MenuTogglesUnitsAndChoosesColoursAndFonts) {
  CTimeBar bar;
  ASSERT_TRUE(bar.Create(&frame));
  CTimeDisplay* display = bar.GetDisplay();
  const BOOL unitsBefore = display->GetUnitsVisible();
  const CSize before = Size(bar);
  // The context menu, answered by choosing "Display Units".
  QTimer::singleShot(0, [] {
    // The menu runs an event loop of its own and SendMessage does not return until it closes. The
    // timer is therefore set before the message is sent and fires once the menu is open.
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    for (QAction* a : popup->actions())
      if (a->text() == "Display &Units") popup->setActiveAction(a);
    // Return triggers the action that was just made active, which also closes the menu and lets
    // SendMessage return.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(popup, &press);
  });
  CPoint at(10, 10);
  bar.ClientToScreen(&at);
  // The point travels in screen coordinates, as this message requires.
  bar.SendMessage(WM_CONTEXTMENU, (WPARAM)bar.m_hWnd, MAKELPARAM(at.x, at.y));
  PfUiProcessPending();
  EXPECT_NE(display->GetUnitsVisible(), unitsBefore);
  const CSize toggled = Size(bar);
  EXPECT_NE(toggled.cy, before.cy) << "the units line changes the bar's height at once";
  // Sending the command directly does the same as choosing it in the menu. This second toggle
  // undoes the first, so the size must return exactly to where it was.
  bar.SendMessage(WM_COMMAND, CTimeBar::kCmdUnits, 0);
  EXPECT_EQ(display->GetUnitsVisible(), unitsBefore);
  EXPECT_EQ(Size(bar), before);
  EXPECT_EQ(bar.m_sizeDefault, Size(*display) + CSize(10, 10));

  bar.SendMessage(WM_COMMAND, CTimeBar::kCmdBackground, 0);
  EXPECT_EQ(display->GetBackgroundColor(), RGB(0, 0, 128));

  // A negative height asks for characters 40 pixels high, without the font's internal leading,
  // which is enough to make the bar grow.
  g_answers.font.lfHeight = -40;
  strcpy(g_answers.font.lfFaceName, "Liberation Serif");
  bar.SendMessage(WM_COMMAND, CTimeBar::kCmdTimeFont, 0);
  EXPECT_EQ(display->GetTimeColor(), RGB(0, 200, 0));
  ASSERT_NE(display->GetTimeFont(), nullptr);
  LOGFONT lf{};
  display->GetTimeFont()->GetObject(sizeof lf, &lf);
  EXPECT_STREQ(lf.lfFaceName, "Liberation Serif");
  EXPECT_GT(Size(bar).cy, before.cy) << "a larger font makes the bar larger";
  EXPECT_EQ(bar.m_sizeDefault, Size(*display) + CSize(10, 10));

  // Only the colour changes, so the units get the same font as the time; the new colour tells the
  // two commands apart.
  g_answers.fontColour = RGB(10, 20, 30);
  bar.SendMessage(WM_COMMAND, CTimeBar::kCmdUnitsFont, 0);
  EXPECT_EQ(display->GetUnitsColor(), RGB(10, 20, 30));
  // Exactly three dialogs in this order; the units command opened none.
  EXPECT_EQ(g_answers.asked, (std::vector<std::string>{"colour", "font", "font"}));
  bar.ShowWindow(SW_SHOWNA);
  PfUiProcessPending();
  PfGrabWindow(bar.m_hWnd).save(Artifact("time_bar.png").c_str());
}

}  // namespace

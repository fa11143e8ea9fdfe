// The music symbol button: its plain face and pressed frame without a
// picture, symbols drawn with the music font by the process-wide function,
// the element it holds, and its archive form.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <QApplication>
#include <QImage>
#include <string>
#include <vector>

#include "archive_support.h"
#include "interface/controls/MCMusicButton.h"
#include "kernwood/kinds/ECNote.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace musicbutton_test {

namespace {

using uitest::StartUi;

using uitest::Artifact;

// Parent window for the buttons under test. It offers a control's notification back to the control
// first and records the command id when the control does not take it, so commands holds what a
// real owner would get.
class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Palette", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 200, nullptr, 0); }
  // Destroyed here, while the object is still a Host, so messages sent during destruction still
  // reach this class's handlers.
  ~Host() override { DestroyWindow(); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // A control's notification carries its window handle in lParam; menu commands carry zero there
    // and go straight to the list.
    if (lParam && ReflectLastMsg((HWND)lParam)) return TRUE;
    commands.push_back((int)LOWORD(wParam));
    return TRUE;
  }
  std::vector<int> commands;
};

// Both messages are sent, not posted, so their handlers have run when this returns and the
// commands can be checked at once.
void Click(CWnd& w) {
  w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  w.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// A COLORREF keeps red in its low byte, the reverse of Qt's packed order, so the channels are
// passed one by one: 0x0000FF is red.
QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// What the notation view installs: the symbol of the button's element in
// the music font, black on white (a treble clef for every element here).
int g_drawn = 0;
// Returns null for a button without an element, before the count goes up. Otherwise the bitmap is
// allocated here and not deleted, so it passes to the caller.
CBitmap* DrawSymbol(CObject* object, DRAWITEMSTRUCT* item) {
  auto* button = static_cast<MCMusicButton*>(object);
  if (!button->GetEvent()) return nullptr;
  ++g_drawn;
  const CRect r(item->rcItem);
  HDC screen = ::GetDC(nullptr);
  CBitmap* image = new CBitmap;
  // Made compatible with the screen, because a new memory context holds a monochrome bitmap and
  // would give a monochrome picture.
  image->CreateCompatibleBitmap(CDC::FromHandle(screen), r.Width(), r.Height());
  ::ReleaseDC(nullptr, screen);
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap* old = mem.SelectObject(image);
  mem.FillSolidRect(&r, RGB(255, 255, 255));
  LOGFONT lf{};
  // A negative height asks for the character height rather than the cell height; for a button 48
  // pixels high it is -24.
  lf.lfHeight = -r.Height() / 2;
  lf.lfCharSet = SYMBOL_CHARSET;
  strcpy(lf.lfFaceName, "Talvoro Classic");
  CFont font;
  font.CreateFontIndirect(&lf);
  CFont* oldFont = mem.SelectObject(&font);
  mem.SetBkMode(TRANSPARENT);
  mem.SetTextColor(RGB(0, 0, 0));
  mem.SetTextAlign(TA_BASELINE | TA_CENTER);
  const char clef[2] = {38, 0};
  // The text alignment set above makes this point the middle of the baseline: in a 40 by 48
  // button, x 20 and y 48 * 5 / 8 = 30.
  mem.TextOut(r.Width() / 2, r.Height() * 5 / 8, clef, 1);
  // The font must leave the context before its CFont is destroyed, and the image before it is
  // handed out, since a bitmap can be selected into one context at a time.
  mem.SelectObject(oldFont);
  mem.SelectObject(old);
  return image;
}

// Counts the pixels darker than gray 100, so faint edges of smoothed glyphs are left out. QRect's
// bottom and right are inclusive: QRect(10, 4, 20, 40) covers x 10 to 29 and y 4 to 43.
int Ink(const QImage& img, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += qGray(img.pixel(x, y)) < 100;
  return n;
}

class MusicButtons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartUi();
    PfRegisterSuiteFonts();
  }
  void TearDown() override {
    // The drawing function is shared by the whole process; left installed, it would draw the
    // buttons of the tests that follow.
    MCMusicButton::SetDrawItemFunc(nullptr);
    CWnd::DeleteTempMap();  // as the run loop's idle pass does
  }
  // The native control must exist before it can be subclassed. The id picks one of five columns,
  // so 302 lands at x = 20 + 50 * 2 = 120. A failed assertion leaves this helper but not the
  // calling test.
  void Make(MCMusicButton& b, UINT id, ECBase* element) {
    ::CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 20 + 50 * (int)(id % 5), 20, 40, 48,
                     host.m_hWnd, (HMENU)(UINT_PTR)id, nullptr, nullptr);
    ASSERT_TRUE(b.SubclassMusicButton(id, &host, element));
  }
  QImage Shot(CWnd& w) {
    // Waiting paint messages are handled first; otherwise the picture could still show the state
    // before the last change.
    PfUiProcessPending();
    return PfGrabWindow(w.m_hWnd);
  }
  // As a fixture member it outlives the buttons declared in a test body, so the parent goes after
  // its children.
  Host host;
};

TEST_F(MusicButtons, PlainFaceAndASunkenFrameWhenPressed) {
  MCMusicButton b;
  EXPECT_EQ(b.GetButtonMode(), 5);
  EXPECT_EQ(b.GetButtonStyle(), MCButton::kToggle);
  EXPECT_EQ(b.GetTransparentColor(), 0x0000FFu);
  EXPECT_EQ(b.GetDisabledState(), 2);
  Make(b, 300, nullptr);
  EXPECT_EQ(b.GetImageCount(), 3);
  EXPECT_EQ(b.GetEventCode(), 0) << "no element, no code";
  const QColor face = Q(::GetSysColor(COLOR_BTNFACE));
  QImage up = Shot(b);
  EXPECT_EQ(up.pixelColor(20, 24), face);
  EXPECT_EQ(up.pixelColor(0, 24), face);
  b.SetButtonState(1);
  QImage down = Shot(b);
  down.scaled(80, 96).save(Artifact("music_button_plain_down.png").c_str());
  EXPECT_EQ(down.pixelColor(20, 24), face);
  EXPECT_EQ(down.pixelColor(0, 24), Q(::GetSysColor(COLOR_BTNSHADOW))) << "left side of the frame";
  EXPECT_EQ(down.pixelColor(20, 0), Q(::GetSysColor(COLOR_BTNSHADOW))) << "top side";
  // The last column and row of a 40 by 48 button are 39 and 47.
  EXPECT_EQ(down.pixelColor(39, 24), Q(::GetSysColor(COLOR_BTNHIGHLIGHT))) << "right side";
  EXPECT_EQ(down.pixelColor(20, 47), Q(::GetSysColor(COLOR_BTNHIGHLIGHT))) << "bottom side";
  // A press sends the command at once; the owner decides the state.
  Click(b);
  // One entry for a whole click shows that the release adds no second command.
  EXPECT_EQ(host.commands, std::vector<int>{300});
}

TEST_F(MusicButtons, SymbolsDrawnByTheInstalledFunctionWithTheFrameOnTop) {
  MCMusicButton::SetDrawItemFunc(&DrawSymbol);
  EXPECT_EQ(MCMusicButton::GetDrawItemFunc(), &DrawSymbol);
  ECNote* note = new ECNote(MCTime(0.0f), MCTime(1.0f));
  // The test's own reference keeps the note alive after the button lets go of it.
  note->Ref();
  MCMusicButton b;
  Make(b, 301, note);
  EXPECT_EQ(b.GetEventCode(), -1);
  // Zeroed after the button is made, so the final count of 2 covers one up and one pressed
  // picture.
  g_drawn = 0;
  QImage up = Shot(b);
  up.scaled(80, 96).save(Artifact("music_button_clef.png").c_str());
  // The area stays clear of the outer pixels, so the frame cannot be counted as ink.
  EXPECT_GT(Ink(up, QRect(10, 4, 20, 40)), 20) << "the clef in the middle";
  EXPECT_EQ(up.pixelColor(1, 24), QColor(255, 255, 255));
  b.SetButtonState(1);
  QImage down = Shot(b);
  down.scaled(80, 96).save(Artifact("music_button_clef_down.png").c_str());
  EXPECT_GT(Ink(down, QRect(10, 4, 20, 40)), 20);
  EXPECT_EQ(down.pixelColor(0, 24), Q(::GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(down.pixelColor(39, 24), Q(::GetSysColor(COLOR_BTNHIGHLIGHT)));
  // Pictures are made once per index.
  const int drawn = g_drawn;
  // Going back to a state already shown and forcing a paint would raise the counter if the picture
  // were drawn anew.
  b.SetButtonState(0);
  b.Invalidate();
  Shot(b);
  EXPECT_EQ(g_drawn, drawn);
  EXPECT_EQ(drawn, 2);
  b.DestroyWindow();
  b.SetEvent(nullptr, 0);
  EXPECT_EQ(note->GetRefCount(), 1);
  note->Unref(1);
}

TEST_F(MusicButtons, AutoLoadTakesOneResourceAsUpAndDownPictures) {
  // A 16 x 16 picture by id.
  const int w = 16, h = 16;
  // A 40-byte header and three bytes a pixel, 808 in all. A row takes 48 bytes, a multiple of
  // four, so it needs no padding.
  std::vector<BYTE> dib(40 + 3 * w * h);
  BITMAPINFOHEADER hd{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  memcpy(dib.data(), &hd, 40);
  // The 24-bit pixels are stored blue, green, red, so every third byte from the end of the header
  // is a blue one.
  for (size_t i = 40; i < dib.size(); i += 3) dib[i] = 200;  // blue
  MCBitmapResources::Register(MAKEINTRESOURCE(31000), dib.data(), dib.size());
  ::CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 20, 100, 40, 40, host.m_hWnd,
                   (HMENU)(UINT_PTR)31000, nullptr, nullptr);
  MCMusicButton b;
  ASSERT_TRUE(b.AutoLoad(31000, &host));
  EXPECT_EQ(b.GetImageCount(), 2);
  QImage up = Shot(b);
  EXPECT_EQ(up.pixelColor(20, 20), QColor(0, 0, 200));
  b.SetButtonState(1);
  QImage down = Shot(b);
  EXPECT_EQ(down.pixelColor(20, 20), QColor(0, 0, 200));
  EXPECT_EQ(down.pixelColor(0, 20), Q(::GetSysColor(COLOR_BTNSHADOW)));
  // Without the resource the button keeps no pictures.
  ::CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 80, 100, 40, 40, host.m_hWnd,
                   (HMENU)(UINT_PTR)31001, nullptr, nullptr);
  MCMusicButton none;
  // AutoLoad succeeds even without a picture, so its result does not tell whether one was found;
  // LoadBitmaps and the image count do.
  EXPECT_TRUE(none.AutoLoad(31001, &host));
  EXPECT_FALSE(none.LoadBitmaps(31001u));
  EXPECT_EQ(none.GetImageCount(), 0);
  Shot(none);
  MCBitmapResources::Unregister(MAKEINTRESOURCE(31000));
}

TEST_F(MusicButtons, HoldsOneReferenceOnItsElement) {
  ECNote* note = new ECNote(MCTime(0.0f), MCTime(1.0f));
  note->Ref();
  {
    MCMusicButton b;
    b.SetEvent(note, 7);
    EXPECT_EQ(note->GetRefCount(), 2);
    EXPECT_EQ(b.GetEvent(), note);
    EXPECT_EQ(b.GetEventCode(), 7);
    b.SetEvent(nullptr, 0);
    EXPECT_EQ(note->GetRefCount(), 1);
    EXPECT_EQ(b.GetEventCode(), 0);
    // Leaves the element held at the end of the scope, so the destructor has a reference to
    // release.
    b.SetEvent(note, 3);
  }
  EXPECT_EQ(note->GetRefCount(), 1) << "the destructor lets go";
  note->Unref(1);
}

TEST_F(MusicButtons, RestoredButtonHasTheStoredStateAndPlacement) {
  // The two notes start at different times, so finding 2.0 in the second one at the end proves
  // that it was read from the archive.
  ECNote* first = new ECNote(MCTime(2.0f), MCTime(0.5f));
  ECNote* second = new ECNote(MCTime(0.0f), MCTime(1.0f));
  MCMusicButton a;
  Make(a, 302, first);
  // Away from the places Make chooses, x 120 for this button and 170 for the other, so the
  // restored position cannot match by chance.
  a.MoveWindow(33, 44, 40, 48);
  a.SetButtonState(1);
  a.SetDisabledState(0);
  a.SetButtonMode(9);
  a.SetButtonStyle(MCButton::kMultiState);
  a.SetTransparentColor(RGB(1, 2, 3));
  const Bytes bytes = StoreBytes([&](CArchive& ar) { a.Serialize(ar); });
  // 44 bytes is the size of a WINDOWPLACEMENT, whose first field is its own length; that is what
  // the next lines read back.
  ASSERT_GE(bytes.size(), 44u + 28u);
  UINT length = 0;
  memcpy(&length, bytes.data(), 4);
  EXPECT_EQ(length, 44u) << "the placement record comes first";

  MCMusicButton b;
  Make(b, 303, second);
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { b.Serialize(ar); }), 0u);
  EXPECT_EQ(b.GetButtonState(), 1);
  EXPECT_EQ(b.GetShownIndex(), a.GetShownIndex());
  EXPECT_EQ(b.GetPressedIndex(), a.GetPressedIndex());
  EXPECT_EQ(b.GetDisabledState(), 0);
  EXPECT_EQ(b.GetButtonMode(), 9);
  EXPECT_EQ(b.GetButtonStyle(), MCButton::kMultiState);
  EXPECT_EQ(b.GetTransparentColor(), RGB(1, 2, 3));
  WINDOWPLACEMENT pa{}, pb{};
  pa.length = pb.length = sizeof pa;
  a.GetWindowPlacement(&pa);
  b.GetWindowPlacement(&pb);
  EXPECT_EQ(CRect(pb.rcNormalPosition), CRect(pa.rcNormalPosition));
  EXPECT_EQ(CRect(pb.rcNormalPosition).TopLeft(), CPoint(33, 44));
  EXPECT_EQ(*second->GetTime(), MCTime(2.0f)) << "the element read its own data";

  // A cut archive is refused with an archive error, not misread.
  Bytes cut(bytes.begin(), bytes.begin() + 50);
  // The 50 bytes kept hold the whole 44-byte placement and six bytes more, so the data runs out
  // after the placement.
  MCMusicButton c;
  Make(c, 304, new ECNote(MCTime(0.0f), MCTime(1.0f)));
  EXPECT_NE(ArchiveFailure([&] { LoadBytes(cut, [&](CArchive& ar) { c.Serialize(ar); }); }), -1);
}

}  // namespace

}  // namespace musicbutton_test

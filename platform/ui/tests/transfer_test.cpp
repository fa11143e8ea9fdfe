// The system clipboard behind the clipboard layer, drags between windows on
// synthesised mouse input, drops from other programs, and message boxes.
#include <QClipboard>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cstring>

#include "ui_support.h"

namespace {

// Drives data exchange from both ends: tests act as a window of the suite through the Win32-style
// calls and as another program through Qt's clipboard, mime data and events. Block makes the
// global memory that is handed over and Read turns received memory back into bytes, while Target
// records what a drop target is told. Drags and message boxes block their caller, so the input
// that ends them is put on timers beforehand and runs inside their loops. What windows receive is
// gathered in the fixture's log.
class Transfer : public ::testing::Test {
 protected:
  void SetUp() override { EnsureUi(); }
  std::vector<Logged> log;
};

// Copies exactly size bytes and adds no terminator, so text must bring its own: "C D E\0" is
// passed with 6, five characters and the null. Callers hand the block on to the clipboard or a
// data source and do not free it.
HGLOBAL Block(const void* data, size_t size) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(g), data, size);
  GlobalUnlock(g);
  return g;
}

std::string Read(HANDLE h) {
  if (!h) return "<none>";
  std::string s((const char*)GlobalLock(h), GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

TEST_F(Transfer, TheSuitesFormatsTravelThroughTheSystemClipboard) {
  TestWindow tw{nullptr, &log};
  HWND a = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  HWND b = Make(&tw, WS_POPUP | WS_VISIBLE, 60, 0, 50, 50);
  UINT data = RegisterClipboardFormat("Talvoro Music Data");
  UINT info = RegisterClipboardFormat("Talvoro Music Info");
  // The zero in second place would cut a copy made as a C string down to "M"; the 0xFF checks that
  // high bytes pass unchanged.
  const char bytes[] = {'M', 0, 1, 2, (char)0xFF, 'x'};
  ASSERT_TRUE(OpenClipboard(a));
  // Emptying comes after opening and before the first set: it clears the old contents and makes
  // the window that opened the clipboard its owner.
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(data, Block(bytes, sizeof bytes));
  SetClipboardData(info, Block("4/4", 3));
  SetClipboardData(CF_TEXT, Block("C D E\0", 6));
  ASSERT_TRUE(CloseClipboard());

  // Other programs see text, and the suite's formats as types of their own.
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(md);
  // The terminator is not part of the text others see: the 6-byte block arrives as 5 characters.
  EXPECT_EQ("C D E", md->text().toStdString());
  EXPECT_TRUE(md->hasFormat("application/x-talvoro-talvoro-music-data"));

  // A different window opens the clipboard for reading, so the data is not merely read back by the
  // window that put it there.
  ASSERT_TRUE(OpenClipboard(b));
  EXPECT_TRUE(IsClipboardFormatAvailable(data));
  EXPECT_EQ(std::string(bytes, sizeof bytes), Read(GetClipboardData(data)));
  EXPECT_EQ("4/4", Read(GetClipboardData(info)));
  EXPECT_EQ(std::string("C D E\0", 6), Read(GetClipboardData(CF_TEXT)));
  CloseClipboard();

  // Text another program copied arrives as text; the suite's formats are gone.
  QGuiApplication::clipboard()->setText("from elsewhere");
  EXPECT_FALSE(IsClipboardFormatAvailable(data));
  ASSERT_TRUE(OpenClipboard(b));
  // Text coming in gains a terminator: 14 characters are read as 15 bytes.
  EXPECT_EQ(std::string("from elsewhere\0", 15), Read(GetClipboardData(CF_TEXT)));
  CloseClipboard();
  DestroyWindow(a);
  DestroyWindow(b);
}

// Pictures travel under their standard types both ways: a PNG another
// program copied is the suite's "PNG", and the suite's JPEG is image/jpeg.
TEST_F(Transfer, PicturesUseTheirStandardTypesOnTheSystemClipboard) {
  TestWindow tw{nullptr, &log};
  HWND a = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
  auto* md = new QMimeData;
  md->setData("image/png", QByteArray("\x89PNG-bytes", 10));
  // The clipboard takes ownership of the mime data, so the test must not delete it.
  QGuiApplication::clipboard()->setMimeData(md);
  const UINT png = RegisterClipboardFormat("PNG"), jfif = RegisterClipboardFormat("JFIF");
  EXPECT_TRUE(IsClipboardFormatAvailable(png));
  ASSERT_TRUE(OpenClipboard(a));
  // These ten bytes are no real picture; they have to come through as they are, without being
  // decoded or encoded again.
  EXPECT_EQ(std::string("\x89PNG-bytes", 10), Read(GetClipboardData(png)));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(jfif, Block("\xFF\xD8\xFF", 3));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(QByteArray("\xFF\xD8\xFF", 3), QGuiApplication::clipboard()->mimeData()->data("image/jpeg"));
  DestroyWindow(a);
}

// A drop target that keeps what it was given.
class Target : public IDropTarget {
 public:
  HRESULT QueryInterface(REFIID, void** p) override {
    *p = this;
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Only counts and never deletes, since the tests keep their targets on the stack. The count
  // starts at 1, which lets a test check that it returns there.
  ULONG Release() override { return --refs; }
  // Masking the effect leaves copy at most: an offer of copy and move comes back as copy, and an
  // offer without copy becomes none.
  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    calls.push_back("enter");
    (void)data;
    lastKeys = keys;
    lastPoint = pt;
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD keys, POINTL pt, DWORD* effect) override {
    // Successive overs are recorded once, so the expected list does not depend on how many moves a
    // drag reports.
    if (calls.empty() || calls.back() != "over") calls.push_back("over");
    lastKeys = keys;
    lastPoint = pt;
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override {
    calls.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override {
    calls.push_back("drop");
    lastPoint = pt;
    // Asks for the format the test chose beforehand, as global memory. If the source lacks it, the
    // text kept from before stays unchanged.
    FORMATETC fe{(CLIPFORMAT)format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&fe, &medium) == S_OK) {
      // The bytes are copied out before the medium is released, as the handle is not valid
      // afterwards.
      dropped = Read(medium.hGlobal);
      ReleaseStgMedium(&medium);
    }
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  ULONG refs = 1;
  UINT format = 0;
  std::vector<std::string> calls;
  DWORD lastKeys = 0;
  POINTL lastPoint{0, 0};
  std::string dropped;
};

TEST_F(Transfer, ADragFromOneWindowDropsOnAnother) {
  UINT format = RegisterClipboardFormat("Talvoro Music Data");
  // Starts at a value that differs from the expected copy effect, so a drag that never ran cannot
  // pass.
  DROPEFFECT result = 0xFFFF;
  std::function<void()> script;
  TestWindow sourceWindow{[&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
                            if (m != WM_LBUTTONDOWN) return false;
                            // Must come before DoDragDrop, which returns only when the drag is
                            // over: the timers started here fire while it runs. The script has to
                            // be assigned before the press is sent, because calling an empty
                            // function throws.
                            script();
                            auto* src = new COleDataSource;
                            src->CacheGlobalData((CLIPFORMAT)format, Block("notes", 5));
                            result = src->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
                            src->Release();
                            return true;
                          },
                          &log};
  TestWindow plain{nullptr, &log};
  HWND top = Make(&plain, WS_POPUP | WS_VISIBLE, 0, 0, 400, 200);
  HWND from = Make(&sourceWindow, WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top);
  HWND to = Make(&plain, WS_CHILD | WS_VISIBLE, 200, 10, 100, 100, top);
  Target target;
  target.format = format;
  ASSERT_EQ(S_OK, RegisterDragDrop(to, &target));
  EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(to, &target));
  Pump();

  // The mouse goes down in the source, moves over the target and comes up there.
  QWidget* fromWidget = PfClientWidget(from);
  // Each event goes to the source's widget, even when the pointer is over the target, as with a
  // held button. Positions are in the source's client area: (210,40) is (220,50) in the parent,
  // inside the target that starts at (200,10).
  auto mouse = [fromWidget](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), fromWidget->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons,
                  Qt::ControlModifier);
    QCoreApplication::sendEvent(fromWidget, &e);
  };
  // The rest of the gesture plays once the drag runs.
  script = [&] {
    QTimer::singleShot(10, [&] { mouse(QEvent::MouseMove, QPoint(30, 30), Qt::LeftButton); });
    QTimer::singleShot(20, [&] { mouse(QEvent::MouseMove, QPoint(210, 40), Qt::LeftButton); });
    QTimer::singleShot(30, [&] { mouse(QEvent::MouseMove, QPoint(220, 50), Qt::LeftButton); });
    QTimer::singleShot(40, [&] { mouse(QEvent::MouseButtonRelease, QPoint(220, 50), Qt::NoButton); });
  };
  mouse(QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
  Pump();  // the press reaches the source, whose drag runs modally until the drop
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_COPY, result);
  EXPECT_EQ((std::vector<std::string>{"enter", "over", "drop"}), target.calls);
  EXPECT_EQ("notes", target.dropped);
  // Points in screen coordinates: the source's client origin is (10,10).
  EXPECT_EQ(230, target.lastPoint.x);
  // The source's 50 plus its origin of 10 gives 60, and likewise 220 plus 10 gives 230 across.
  EXPECT_EQ(60, target.lastPoint.y);
  // Comes from the Control modifier on the mouse events. Drop does not store its keys, so this is
  // what the last enter or over reported.
  EXPECT_TRUE(target.lastKeys & MK_CONTROL);
  // No mouse messages reached the windows during the drag.
  EXPECT_EQ(0, Count(log, WM_MOUSEMOVE, to));
  EXPECT_EQ(S_OK, RevokeDragDrop(to));
  // The references taken by registering have been given back. Revoking comes before the target on
  // the stack goes out of scope.
  EXPECT_EQ(1u, target.refs);
  DestroyWindow(top);
}

// Another program's drag entering a widget and dropping there; the action
// taken, or IgnoreAction when the widget refused.
Qt::DropAction DropOn(QWidget* widget, QMimeData* mime, QPoint pos, Qt::DropActions actions) {
  // The enter is sent first and a refusal ends the gesture without a drop. No move is sent between
  // the two, so a target sees enter and drop but no over. The mime data remains the caller's,
  // which allows one list to serve several drops.
  QDragEnterEvent enter(pos, actions, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &enter);
  if (!enter.isAccepted()) return Qt::IgnoreAction;
  QDropEvent drop(QPointF(pos), actions, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &drop);
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

TEST_F(Transfer, DropsFromOtherProgramsReachTargetsAndFileWindows) {
  TestWindow tw{nullptr, &log};
  HWND top = Make(&tw, WS_POPUP | WS_VISIBLE, 0, 0, 400, 200);
  HWND files = Make(&tw, WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, "UiTest", WS_EX_ACCEPTFILES);
  HWND data = Make(&tw, WS_CHILD | WS_VISIBLE, 200, 0, 100, 100, top);
  HWND neither = Make(&tw, WS_CHILD | WS_VISIBLE, 300, 100, 100, 100, top);
  UINT format = RegisterClipboardFormat("Talvoro Music Data");
  Target target;
  target.format = format;
  RegisterDragDrop(data, &target);

  QMimeData fileList;
  fileList.setUrls({QUrl::fromLocalFile("/tmp/one.wav"), QUrl::fromLocalFile("/tmp/two words.wav"),
                    QUrl("https://example.org/not-a-file")});
  EXPECT_EQ(Qt::CopyAction, DropOn(PfClientWidget(files), &fileList, QPoint(15, 25), Qt::CopyAction));
  EXPECT_EQ(Qt::IgnoreAction, DropOn(PfClientWidget(neither), &fileList, QPoint(5, 5), Qt::CopyAction));
  Pump();
  const Logged* drop = Last(log, WM_DROPFILES, files);
  ASSERT_TRUE(drop);
  auto hdrop = (HDROP)drop->wParam;
  // The index 0xFFFFFFFF asks for the number of files. It is 2 of the 3 URLs, as the web address
  // is not a local file.
  ASSERT_EQ(2u, DragQueryFile(hdrop, 0xFFFFFFFF, nullptr, 0));
  char name[128];
  EXPECT_EQ(12u, DragQueryFile(hdrop, 0, name, sizeof name));
  EXPECT_STREQ("/tmp/one.wav", name);
  // With no buffer the call gives the length needed, without the terminator: 5 for "/tmp/" and 13
  // for the name.
  EXPECT_EQ(18u, DragQueryFile(hdrop, 1, nullptr, 0));
  EXPECT_EQ(7u, DragQueryFile(hdrop, 1, name, 8));  // cut to the buffer
  EXPECT_STREQ("/tmp/tw", name);
  POINT p;
  EXPECT_TRUE(DragQueryPoint(hdrop, &p));
  EXPECT_EQ(15, p.x);
  DragFinish(hdrop);
  EXPECT_EQ(0u, DragQueryFile(hdrop, 0xFFFFFFFF, nullptr, 0));  // a finished drop names nothing

  // Data of the suite's own type, dropped by another program on a registered target.
  QMimeData music;
  music.setData("application/x-talvoro-talvoro-music-data", "bars");
  // Both actions are offered, but the target masks the effect to copy, and that is the action
  // reported back.
  EXPECT_EQ(Qt::CopyAction, DropOn(PfClientWidget(data), &music, QPoint(10, 10), Qt::CopyAction | Qt::MoveAction));
  EXPECT_EQ("bars", target.dropped);
  EXPECT_EQ((std::vector<std::string>{"enter", "drop"}), target.calls);
  // A file manager's files reach a registered target as the first local
  // file's name under "FileName".
  target.format = RegisterClipboardFormat("FileName");
  // Cleared so that the "bars" of the previous drop cannot stand in for a new result.
  target.dropped.clear();
  EXPECT_EQ(Qt::CopyAction, DropOn(PfClientWidget(data), &fileList, QPoint(10, 10), Qt::CopyAction));
  EXPECT_STREQ("/tmp/one.wav", target.dropped.c_str());
  RevokeDragDrop(data);
  DestroyWindow(top);
}

TEST_F(Transfer, MessageBoxesAreDialogsThatKeepTheQueueRunning) {
  TestWindow tw{nullptr, &log};
  HWND w = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  // Posted before the box opens and not pumped here, so only the box's own loop can deliver it.
  PostMessage(w, WM_USER + 3, 0, 0);
  std::string shown;
  // MessageBox blocks, so the answer is queued first; the timer fires once the box's loop runs and
  // finds it as the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    shown = box->text().toStdString() + "|" + box->windowTitle().toStdString();
    box->button(QMessageBox::No)->click();
  });
  log.clear();
  EXPECT_EQ(IDNO, MessageBox(w, "Save changes?", "Sequencer", MB_YESNOCANCEL | MB_ICONQUESTION));
  EXPECT_EQ("Save changes?|Sequencer", shown);
  EXPECT_EQ(1, Count(log, WM_USER + 3));  // handled while the box was up
  QTimer::singleShot(0, [] {
    if (auto* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(IDCANCEL, MessageBox(w, "Go on?", "Sequencer", MB_OKCANCEL));
  // Tests may still answer boxes through the hook.
  PfMessageBoxHook previous = PfSetMessageBoxHook([](HWND, const char*, const char*, UINT) { return IDRETRY; });
  EXPECT_EQ(IDRETRY, AfxMessageBox("Device busy", MB_RETRYCANCEL));
  // Puts the earlier hook back, so that later boxes are not answered with retry.
  PfSetMessageBoxHook(previous);
  EXPECT_TRUE(MessageBeep(0));
  DestroyWindow(w);
}

}  // namespace

namespace {

TEST_F(Transfer, ADragLeavingTheSuiteGoesOnAsTheDesktopsDrag) {
  UINT format = RegisterClipboardFormat("Talvoro Music Data");
  // The hook's lambda captures nothing, so it records into statics. They keep their contents
  // between runs of the test, hence the clear.
  static std::vector<std::string> carried;
  static Qt::DropActions offered;
  carried.clear();
  PfDesktopDragHook previous = PfSetDesktopDragHook([](QMimeData* data, Qt::DropActions allowed) {
    for (const QString& f : data->formats()) carried.push_back(f.toStdString() + "=" + data->data(f).toStdString());
    offered = allowed;
    // The hook disposes of the data it is given, after copying each format out. The copy action it
    // returns becomes the effect DoDragDrop reports.
    delete data;
    return Qt::CopyAction;
  });
  DROPEFFECT result = 0xFFFF;
  std::function<void()> script;
  TestWindow sourceWindow{[&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
                            if (m != WM_LBUTTONDOWN) return false;
                            script();
                            auto* src = new COleDataSource;
                            src->CacheGlobalData((CLIPFORMAT)format, Block("notes", 5));
                            src->CacheGlobalData(CF_TEXT, Block("C4 D4\0", 6));
                            result = src->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
                            src->Release();
                            return true;
                          },
                          &log};
  HWND from = Make(&sourceWindow, WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  Pump();
  QWidget* w = PfClientWidget(from);
  auto mouse = [w](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  script = [&] {
    QTimer::singleShot(10, [&] { mouse(QEvent::MouseMove, QPoint(30, 30), Qt::LeftButton); });
    // The script sends no release: outside the 100 by 100 window the hook takes over, and its
    // answer ends the drag.
    QTimer::singleShot(20, [&] { mouse(QEvent::MouseMove, QPoint(1500, 900), Qt::LeftButton); });  // no window there
  };
  mouse(QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
  Pump();
  PfSetDesktopDragHook(previous);
  EXPECT_EQ((DROPEFFECT)DROPEFFECT_COPY, result);
  EXPECT_EQ(Qt::CopyAction | Qt::MoveAction, offered);
  // Sorted so that the comparison does not rest on the order in which the formats are listed.
  std::sort(carried.begin(), carried.end());
  // The text is carried twice: under the suite's own type with all 6 bytes, null included, and as
  // text/plain with the 5 characters alone.
  EXPECT_EQ((std::vector<std::string>{"application/x-talvoro-cf-1=" + std::string("C4 D4\0", 6),
                                      "application/x-talvoro-talvoro-music-data=notes", "text/plain=C4 D4"}),
            carried);
  // The left button must read as up after the drag, although the source never got a release.
  EXPECT_FALSE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  DestroyWindow(from);
}

}  // namespace

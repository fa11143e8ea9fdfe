// The system clipboard behind platform/clipboard's store, the real mouse and
// keys behind its drag loop, drops from other programs (data objects for
// registered drop targets, file lists for WS_EX_ACCEPTFILES windows), and
// message boxes as dialogs.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <map>
#include <set>

#include "widgets.h"

#ifndef CF_OEMTEXT
// Connects the platform layer's clipboard, drag and message box hooks to Qt. Clipboard and drag
// data share one mapping from format numbers to MIME types, MimeOf, so both exchange the same
// types. For the suite's own drags, OnDragInput advances a serial that wakes
// QtDragInput::WaitState, and a point over no window leads to DesktopTarget, which runs a Qt drag.
// Drags coming in pass through the OnQtDrag functions, which keep the current one in g_foreign
// from enter until leave or drop. Dropped file lists live in Drops() until the receiver calls
// DragFinish.
#define CF_OEMTEXT 7
#endif

namespace pfui {

namespace {

// The MIME type a clipboard format travels as: text as text, the suite's
// registered formats as types of their own.
QString MimeOf(UINT format) {
  // Registered formats start at 0xC000, and their numbers may differ between runs, so the type is
  // built from the name. Below that, or when no name is found, the number itself goes into the
  // type, as in a suffix of cf-8 for format 8.
  if (format >= 0xC000) {
    char name[256];
    int n = GetClipboardFormatName(format, name, sizeof name);
    if (n > 0) {
      // Pictures travel under their standard types, so that other programs'
      // copies and drags paste here and ours paste there.
      static const char* const kPictures[][2] = {
          {"PNG", "image/png"}, {"JFIF", "image/jpeg"}, {"image/svg+xml", "image/svg+xml"}};
      for (const auto& picture : kPictures)
        if (qstricmp(name, picture[0]) == 0) return QString(picture[1]);
      QString type = "application/x-talvoro-";
      // Letters are lowered and other characters become dashes, so "My Format 2" ends in
      // my-format-2. Names that differ only in case or punctuation therefore share one type.
      for (int i = 0; i < n; ++i) {
        // The unsigned cast matters: isalnum and tolower are undefined for negative char values.
        unsigned char c = (unsigned char)name[i];
        type += (std::isalnum(c) ? QChar((char)std::tolower(c)) : QChar('-'));
      }
      return type;
    }
  }
  return QString("application/x-talvoro-cf-%1").arg(format);
}

bool IsText(UINT format) { return format == CF_TEXT || format == CF_OEMTEXT; }

class QtClipboardStore : public PfClipboardStore {
 public:
  BOOL SetContent(const PfClipboardContent& content) override {
    if (!OnUiThread()) return FALSE;
    // The clipboard takes ownership in setMimeData, so nothing here deletes it.
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : content) {
      QByteArray data((const char*)bytes.data(), (qsizetype)bytes.size());
      if (IsText(format)) {
        // Text for other programs stops at the first zero byte; the full bytes are stored as well
        // under the format's own type, so a paste within the suite gets them back unchanged.
        int end = data.indexOf('\0');
        mime->setText(QString::fromUtf8(end >= 0 ? data.left(end) : data));
      }
      mime->setData(MimeOf(format), data);
    }
    QGuiApplication::clipboard()->setMimeData(mime);
    return TRUE;
  }
  BOOL HasFormat(UINT format) override {
    if (!OnUiThread()) return FALSE;
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    if (!md) return FALSE;
    if (md->hasFormat(MimeOf(format))) return TRUE;
    // Text offered by other programs lacks the suite's own type, so plain text counts too. This
    // test must match the branches in GetFormat, or a format would be announced that can't be
    // read.
    return IsText(format) && md->hasText() ? TRUE : FALSE;
  }
  BOOL GetFormat(UINT format, std::vector<BYTE>& bytes) override {
    if (!OnUiThread()) return FALSE;
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    if (!md) return FALSE;
    QByteArray data;
    if (md->hasFormat(MimeOf(format))) {
      data = md->data(MimeOf(format));
    } else if (IsText(format) && md->hasText()) {
      data = md->text().toUtf8();
      // Readers of CF_TEXT expect a closing zero, which counts toward the size: "abc" yields 4
      // bytes.
      data.append('\0');
    } else {
      return FALSE;
    }
    bytes.assign((const BYTE*)data.constData(), (const BYTE*)data.constData() + data.size());
    return TRUE;
  }
};

QtClipboardStore* g_store = nullptr;

// ---------------------------------------------------------------------------
// Drags of the suite, on the real mouse and keys.

bool g_dragWaiting = false;
bool g_pendingChange = false;  // the input changed while no wait was running
// WaitState compares this with its own snapshot to learn whether input arrived. Only equality is
// tested, so wrapping to zero does no harm.
unsigned g_inputSerial = 0;
// Latched by OnDragInput and cleared when GetState reads it, so a short press of Escape is still
// seen after the key is up, and is reported once.
bool g_escape = false;

// GetAsyncKeyState sets the top bit of a SHORT while a key is down, which makes the value
// negative.
DWORD KeyStateBits() {
  DWORD k = 0;
  if (GetAsyncKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
  if (GetAsyncKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
  if (GetAsyncKeyState(VK_MBUTTON) < 0) k |= MK_MBUTTON;
  if (GetAsyncKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
  if (GetAsyncKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
  if (GetAsyncKeyState(VK_MENU) < 0) k |= MK_ALT;
  return k;
}

class QtDragInput : public PfDragInput {
 public:
  void GetState(PfDragState& state) override {
    GetCursorPos(&state.pt);
    state.grfKeyState = KeyStateBits();
    state.bEscape = g_escape ? TRUE : FALSE;
    g_escape = false;
  }
  BOOL WaitState(DWORD milliseconds, PfDragState& state) override {
    if (!OnUiThread()) return FALSE;
    // A change recorded outside any wait is delivered at once; otherwise the caller would sleep
    // until the next input.
    if (g_pendingChange) {
      g_pendingChange = false;
      GetState(state);
      return TRUE;
    }
    // The snapshot is taken before events are processed, so input handled inside the loop makes
    // the two numbers differ.
    unsigned serial = g_inputSerial;
    QTimer limit;
    // The loop reads isActive() as "time left", which works only because a single-shot timer goes
    // inactive when it fires. For INFINITE it never starts. Longer waits are capped, since QTimer
    // takes an int.
    limit.setSingleShot(true);
    if (milliseconds != INFINITE) limit.start((int)std::min<DWORD>(milliseconds, 0x7FFFFFFF));
    // Saved and restored so that a wait nested in this one's event processing doesn't clear the
    // flag for the outer wait.
    bool wasWaiting = g_dragWaiting;
    g_dragWaiting = true;
    {
      ModalScope modal;
      while (serial == g_inputSerial && (milliseconds == INFINITE || limit.isActive())) {
        QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
        if (!d) break;
        // Sleeps until there is an event; the limit timer firing is one, so a timeout also wakes
        // the loop.
        d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      }
    }
    g_dragWaiting = wasWaiting;
    // On a timeout the caller's state is left untouched.
    if (serial == g_inputSerial) return FALSE;
    GetState(state);
    return TRUE;
  }
  IDropTarget* TargetFromPoint(POINT pt) override;
};

QtDragInput* g_dragInput = nullptr;
class DesktopTarget;
IDropTarget* DesktopTargetPtr();

// ---------------------------------------------------------------------------
// Drags that leave the suite's windows.

Qt::DropAction DesktopDrag(QMimeData* data, Qt::DropActions allowed) {
  QObject* source = QApplication::activeWindow() ? (QObject*)QApplication::activeWindow() : (QObject*)qApp;
  auto* drag = new QDrag(source);
  drag->setMimeData(data);
  // Blocks until the gesture ends and returns the action the other program took. The QDrag owns
  // the data from setMimeData on.
  Qt::DropAction action = drag->exec(allowed, Qt::CopyAction);
  drag->deleteLater();
  return action;
}

std::atomic<PfDesktopDragHook> g_desktopDrag{DesktopDrag};

// Copies the data object's text and registered formats into a new QMimeData, which passes to the
// caller. Formats the object doesn't offer as global memory are left out.
QMimeData* MimeFromData(IDataObject* data) {
  auto* mime = new QMimeData;
  auto take = [&](UINT format) {
    FORMATETC fe{(CLIPFORMAT)format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (data->QueryGetData(&fe) != S_OK) return;
    STGMEDIUM medium{};
    if (data->GetData(&fe, &medium) != S_OK) return;
    // This constructor copies the bytes, so the block can be unlocked and released right after.
    QByteArray bytes((const char*)GlobalLock(medium.hGlobal), (qsizetype)GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    if (IsText(format)) {
      int end = bytes.indexOf('\0');
      mime->setText(QString::fromUtf8(end >= 0 ? bytes.left(end) : bytes));
    }
    mime->setData(MimeOf(format), bytes);
  };
  take(CF_TEXT);
  // The scan relies on registered numbers being consecutive from 0xC000 and stops at the first one
  // without a name. The short buffer is enough, because only the existence of a name matters here.
  for (UINT f = 0xC000; f <= 0xFFFF; ++f) {
    char name[8];
    if (GetClipboardFormatName(f, name, sizeof name) <= 0) break;
    take(f);
  }
  return mime;
}

// Stands for every program outside the suite: entering it hands the drag to
// the desktop, whose answer ends the gesture.
class DesktopTarget : public IDropTarget {
 public:
  HRESULT QueryInterface(REFIID, void** p) override {
    *p = this;
    return S_OK;
  }
  // The counts are constant because the one instance, g_desktopTarget, is static and is never
  // deleted through Release.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override;
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect &= m_effect;
    return S_OK;
  }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect &= m_effect;
    return S_OK;
  }

 private:
  // The desktop's answer from the last DragEnter. DragOver and Drop can only narrow the caller's
  // effects by it: copy and move offered with a stored copy leaves copy.
  DWORD m_effect = DROPEFFECT_NONE;
};

DesktopTarget g_desktopTarget;
IDropTarget* DesktopTargetPtr() { return &g_desktopTarget; }

// Runs the entire outside drag inside this one call, because Qt's drag blocks until the button is
// released or the drag is cancelled. By the time it returns the other program has already
// answered, so the later DragOver and Drop calls only repeat the stored result.
HRESULT DesktopTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  Qt::DropActions allowed;
  if (*effect & DROPEFFECT_COPY) allowed |= Qt::CopyAction;
  if (*effect & DROPEFFECT_MOVE) allowed |= Qt::MoveAction;
  if (*effect & DROPEFFECT_LINK) allowed |= Qt::LinkAction;
  Qt::DropAction action;
  {
    ModalScope modal;
    action = g_desktopDrag.load()(MimeFromData(data), allowed);
  }
  m_effect = action == Qt::CopyAction   ? DROPEFFECT_COPY
             : action == Qt::MoveAction ? DROPEFFECT_MOVE
             : action == Qt::LinkAction ? DROPEFFECT_LINK
                                        : DROPEFFECT_NONE;
  *effect &= m_effect;
  // The gesture ended over the other program: the buttons are up.
  SetKeyDown(VK_LBUTTON, false);
  SetKeyDown(VK_RBUTTON, false);
  SetKeyDown(VK_MBUTTON, false);
  // The release happened inside Qt's drag, so no further input may come to wake the drag loop.
  // This makes the next WaitState return at once with the buttons up.
  g_pendingChange = true;
  return S_OK;
}

IDropTarget* QtDragInput::TargetFromPoint(POINT pt) {
  HWND h = WindowFromPoint(pt);
  // A window without a registered target gives null, meaning no drop there; only a point over none
  // of the windows goes to the desktop.
  return h ? DropTargetOf(h) : DesktopTargetPtr();
}

// ---------------------------------------------------------------------------
// Drops from other programs.

struct FileDrop {
  std::vector<std::string> files;
  // In client coordinates of the window that gets WM_DROPFILES, which may be an ancestor of the
  // widget under the mouse.
  POINT pt;
  BOOL inClient;
};
// The set of live drop handles, guarded by Lock(). The query functions look a handle up here
// before they dereference it. It is allocated once and never destroyed, so it stays usable while
// other static objects are torn down at exit.
std::set<FileDrop*>& Drops() {
  static auto* s = new std::set<FileDrop*>;
  return *s;
}

// The incoming drag in progress. Either target and data are set, or filesWindow is; with widget
// null there is no drag. The references held on target and data are given back in EndForeign.
struct ForeignDrag {
  ClientWidget* widget = nullptr;
  IDropTarget* target = nullptr;
  COleDataSource* data = nullptr;
  HWND filesWindow = nullptr;
};
ForeignDrag g_foreign;

// Finds the nearest window, starting with the given one and going up its parents, that takes file
// lists.
HWND AcceptsFiles(HWND hwnd) {
  for (HWND h = hwnd; h; h = GetAncestor(h, GA_PARENT))
    if (ExStyle(h) & WS_EX_ACCEPTFILES) return h;
  return nullptr;
}

std::vector<std::string> LocalFiles(const QMimeData* md);

// Builds the data object an incoming drag shows to a drop target. The caller owns the reference
// and gives it up with Release.
COleDataSource* DataFromMime(const QMimeData* md) {
  auto* src = new COleDataSource;
  auto put = [&](UINT format, const QByteArray& bytes) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)bytes.size());
    if (!g) return;
    // An empty value still caches a block, but there is nothing to copy, and locking a block of
    // size zero may give null.
    if (bytes.size()) {
      void* p = GlobalLock(g);
      std::memcpy(p, bytes.constData(), (size_t)bytes.size());
      GlobalUnlock(g);
    }
    // The data source takes over the block, so it isn't freed here.
    src->CacheGlobalData((CLIPFORMAT)format, g);
  };
  for (UINT f = 0xC000; f <= 0xFFFF; ++f) {
    char name[8];
    if (GetClipboardFormatName(f, name, sizeof name) <= 0) break;
    if (md->hasFormat(MimeOf(f))) put(f, md->data(MimeOf(f)));
  }
  // A file manager's files: the first local one also under the shell's
  // "FileName" format (its path, ended by a zero), as desktop drops carry it.
  if (const std::vector<std::string> files = LocalFiles(md); !files.empty()) {
    const UINT fileName = RegisterClipboardFormat("FileName");
    // If the drag already carried this format, its own bytes were cached in the scan above and
    // take precedence.
    if (fileName && !src->IsCached((CLIPFORMAT)fileName)) {
      QByteArray path(files.front().c_str());
      path.append('\0');
      put(fileName, path);
    }
  }
  if (md->hasText() && !src->IsCached(CF_TEXT)) {
    QByteArray t = md->text().toUtf8();
    t.append('\0');
    put(CF_TEXT, t);
  }
  return src;
}

DWORD EffectsOf(Qt::DropActions actions) {
  DWORD e = 0;
  if (actions & Qt::CopyAction) e |= DROPEFFECT_COPY;
  if (actions & Qt::MoveAction) e |= DROPEFFECT_MOVE;
  if (actions & Qt::LinkAction) e |= DROPEFFECT_LINK;
  return e;
}

// Qt accepts a single action, so a target that answers with several bits gets the first in this
// order: copy and move together become move.
Qt::DropAction ActionOf(DWORD effect) {
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

// The position is relative to the widget and loses its fraction on the way: 10.7 becomes 10 before
// the conversion to screen coordinates.
POINTL ScreenPoint(ClientWidget* widget, QPointF pos) {
  POINT p{(LONG)pos.x(), (LONG)pos.y()};
  ClientToScreen(widget->hwnd, &p);
  return POINTL{p.x, p.y};
}

DWORD DropKeys(const QDropEvent* e) {
  DWORD k = 0;
  if (e->buttons() & Qt::LeftButton) k |= MK_LBUTTON;
  if (e->buttons() & Qt::RightButton) k |= MK_RBUTTON;
  if (e->modifiers() & Qt::ShiftModifier) k |= MK_SHIFT;
  if (e->modifiers() & Qt::ControlModifier) k |= MK_CONTROL;
  if (e->modifiers() & Qt::AltModifier) k |= MK_ALT;
  return k;
}

// Harmless when no drag is running, which is why OnQtDragEnter can call it first to drop anything
// left from a drag that never ended.
void EndForeign() {
  if (g_foreign.target) g_foreign.target->Release();
  if (g_foreign.data) g_foreign.data->Release();
  g_foreign = ForeignDrag{};
}

std::vector<std::string> LocalFiles(const QMimeData* md) {
  std::vector<std::string> files;
  if (!md->hasUrls()) return files;
  for (const QUrl& url : md->urls())
    if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
  return files;
}

// ---------------------------------------------------------------------------
// Message boxes.

int DialogBox(HWND owner, const char* text, const char* caption, UINT type) {
  if (!OnUiThread()) return PfDefaultMessageBoxAnswer(type);
  QWidget* parent = owner ? PfWindowWidget(GetAncestor(owner, GA_ROOT)) : nullptr;
  QMessageBox box(parent);
  // Above a window that stays on top (the splash), or hidden under it.
  if (TopmostWindowShown(nullptr)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.setWindowTitle(QString::fromUtf8(caption));
  box.setText(QString::fromUtf8(text));
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int id;
  };
  std::vector<Choice> choices;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
  }
  // The buttons must be added before a default is chosen, because setDefaultButton looks for the
  // button among those in the box.
  for (const Choice& c : choices) box.addButton(c.button);
  // The default button is stored as an index in bits 8 and up: MB_DEFBUTTON2 is 0x100 and gives 1,
  // which is No for MB_YESNO. An index past the last button leaves the choice to Qt.
  size_t def = (type & MB_DEFMASK) >> 8;
  if (def < choices.size()) box.setDefaultButton(choices[def].button);
  int result;
  {
    ModalScope modal;
    result = box.exec();
  }
  for (const Choice& c : choices)
    if (result == c.button) return c.id;
  // Closed without a button: cancel where there is one, else the default answer.
  for (const Choice& c : choices)
    if (c.id == IDCANCEL) return IDCANCEL;
  return PfDefaultMessageBoxAnswer(type);
}

}  // namespace

void InstallClipboardStore() {
  if (!g_store) g_store = new QtClipboardStore;
  PfSetClipboardStore(g_store);
}

void RemoveClipboardStore() {
  if (PfSetClipboardStore(nullptr) != g_store && g_store) {
  }
}

void InstallDragInput() {
  if (!g_dragInput) g_dragInput = new QtDragInput;
  PfSetDragInput(g_dragInput);
}

void RemoveDragInput() {
  // An input installed by someone else in the meantime stays in place.
  if (PfGetDragInput() == g_dragInput) PfSetDragInput(nullptr);
}

void InstallMessageBox() { PfSetMessageBoxHook(DialogBox); }

}  // namespace pfui

// Null brings back the built-in Qt drag, so the stored hook is never null. The former hook is
// returned.
PfDesktopDragHook PfSetDesktopDragHook(PfDesktopDragHook hook) {
  return pfui::g_desktopDrag.exchange(hook ? hook : pfui::DesktopDrag);
}

namespace pfui {

// True only while WaitState is processing events, not between two waits of the same drag.
bool DragRunning() { return g_dragWaiting; }

// Has to run after the key and button state is updated, since the woken WaitState reads that state
// afresh.
void OnDragInput() {
  if (GetAsyncKeyState(VK_ESCAPE) < 0) g_escape = true;
  g_inputSerial++;
}

// The nearest registered target wins, so a child without one passes drags to its parent. No
// reference is added for the caller.
IDropTarget* DropTargetOf(HWND hwnd) {
  for (HWND h = hwnd; h; h = GetAncestor(h, GA_PARENT)) {
    Win* w = W(h);
    if (w && w->dropTarget) return w->dropTarget;
  }
  return nullptr;
}

void OnQtDragEnter(ClientWidget* widget, QDragEnterEvent* event) {
  EndForeign();
  const QMimeData* md = event->mimeData();
  HWND hwnd = widget->hwnd;
  if (!md || !hwnd) return;
  // A registered drop target takes precedence over WS_EX_ACCEPTFILES, even for a drag that carries
  // only files.
  if (IDropTarget* target = DropTargetOf(hwnd)) {
    g_foreign.widget = widget;
    g_foreign.target = target;
    // Keeps the target alive if its window calls RevokeDragDrop in the middle of the drag;
    // EndForeign releases it.
    target->AddRef();
    g_foreign.data = DataFromMime(md);
    // On entry this holds the effects the source permits; the target reduces it to what it would
    // do, and DROPEFFECT_NONE refuses.
    DWORD effect = EffectsOf(event->possibleActions());
    target->DragEnter(g_foreign.data, DropKeys(event), ScreenPoint(widget, event->position()), &effect);
    if (effect != DROPEFFECT_NONE) {
      event->setDropAction(ActionOf(effect));
      event->accept();
    } else {
      event->ignore();
    }
    return;
  }
  if (HWND files = AcceptsFiles(hwnd); files && !LocalFiles(md).empty()) {
    g_foreign.widget = widget;
    g_foreign.filesWindow = files;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  event->ignore();
}

void OnQtDragMove(ClientWidget* widget, QDragMoveEvent* event) {
  // A move for a widget other than the one entered has no matching DragEnter, so the target isn't
  // told of it.
  if (g_foreign.widget != widget) {
    event->ignore();
    return;
  }
  if (g_foreign.target) {
    DWORD effect = EffectsOf(event->possibleActions());
    g_foreign.target->DragOver(DropKeys(event), ScreenPoint(widget, event->position()), &effect);
    if (effect != DROPEFFECT_NONE) {
      event->setDropAction(ActionOf(effect));
      event->accept();
    } else {
      event->ignore();
    }
    return;
  }
  // A window that takes file lists has no say during the move; the decision was made on entry.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void OnQtDragLeave(ClientWidget* widget) {
  if (g_foreign.widget != widget) return;
  if (g_foreign.target) g_foreign.target->DragLeave();
  EndForeign();
}

void OnQtDrop(ClientWidget* widget, QDropEvent* event) {
  if (g_foreign.widget != widget) {
    event->ignore();
    return;
  }
  if (g_foreign.target) {
    DWORD effect = EffectsOf(event->possibleActions());
    g_foreign.target->Drop(g_foreign.data, DropKeys(event), ScreenPoint(widget, event->position()), &effect);
    if (effect != DROPEFFECT_NONE) {
      event->setDropAction(ActionOf(effect));
      event->accept();
    } else {
      event->ignore();
    }
  } else if (g_foreign.filesWindow) {
    // The receiver owns this from the message on and frees it with DragFinish.
    auto* drop = new FileDrop;
    drop->files = LocalFiles(event->mimeData());
    POINT p{(LONG)event->position().x(), (LONG)event->position().y()};
    ClientToScreen(widget->hwnd, &p);
    // Goes by way of screen coordinates because the accepting window can be an ancestor of this
    // widget.
    ScreenToClient(g_foreign.filesWindow, &p);
    drop->pt = p;
    RECT c;
    GetClientRect(g_foreign.filesWindow, &c);
    drop->inClient = PtInRect(&c, p);
    {
      std::lock_guard<std::recursive_mutex> lock(Lock());
      // Must be in the set before the message is posted, or DragQueryFile would treat the handle
      // as unknown and return 0.
      Drops().insert(drop);
    }
    PostMessage(g_foreign.filesWindow, WM_DROPFILES, (WPARAM)drop, 0);
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
  // The drop ends the drag just as leaving does, so the target gets no DragLeave after it.
  EndForeign();
}

}  // namespace pfui

using namespace pfui;

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  DWORD ex = ExStyle(hwnd);
  SetWindowLong(hwnd, GWL_EXSTYLE, (LONG)(accept ? ex | WS_EX_ACCEPTFILES : ex & ~WS_EX_ACCEPTFILES));
  Win* w = W(hwnd);
  // Qt has one switch for both kinds of drop, so it stays on while a drop target is registered.
  // RevokeDragDrop does the same check the other way round.
  if (w && w->client) w->client->setAcceptDrops(accept || w->dropTarget);
}

UINT DragQueryFile(HDROP hdrop, UINT index, LPTSTR file, UINT maxCount) {
  auto* drop = (FileDrop*)hdrop;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (!Drops().count(drop)) return 0;
  }
  // This index asks for the number of files, so it must be tested before the range check, which
  // would reject it.
  if (index == 0xFFFFFFFF) return (UINT)drop->files.size();
  if (index >= drop->files.size()) return 0;
  const std::string& name = drop->files[index];
  // Without a buffer the length is returned without the closing zero, so the caller needs one byte
  // more.
  if (!file) return (UINT)name.size();
  if (maxCount == 0) return 0;
  // Leaves room for the zero: a name of 10 bytes with maxCount 6 copies 5 and returns 5. The cut
  // is by bytes, so it can fall inside a multi-byte character.
  size_t n = std::min(name.size(), (size_t)maxCount - 1);
  std::memcpy(file, name.data(), n);
  file[n] = 0;
  return (UINT)n;
}

BOOL DragQueryPoint(HDROP hdrop, LPPOINT point) {
  auto* drop = (FileDrop*)hdrop;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  if (!Drops().count(drop) || !point) return FALSE;
  *point = drop->pt;
  return drop->inClient;
}

void DragFinish(HDROP hdrop) {
  auto* drop = (FileDrop*)hdrop;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  // Only a handle still in the set is deleted, so finishing twice or passing an unknown handle
  // does nothing.
  if (Drops().erase(drop)) delete drop;
}

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  Win* w = W(hwnd);
  if (!w) return DRAGDROP_E_INVALIDHWND;
  if (!target) return E_INVALIDARG;
  if (w->dropTarget) return DRAGDROP_E_ALREADYREGISTERED;
  // The window holds this reference until RevokeDragDrop releases it.
  target->AddRef();
  w->dropTarget = target;
  if (w->client) w->client->setAcceptDrops(true);
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  Win* w = W(hwnd);
  if (!w) return DRAGDROP_E_INVALIDHWND;
  if (!w->dropTarget) return DRAGDROP_E_NOTREGISTERED;
  w->dropTarget->Release();
  w->dropTarget = nullptr;
  // File drops may still be wanted after the target is gone.
  if (w->client) w->client->setAcceptDrops(ExStyle(hwnd) & WS_EX_ACCEPTFILES);
  return S_OK;
}

BOOL MessageBeep(UINT) {
  if (OnUiThread()) QApplication::beep();
  return TRUE;
}

/*
 * Exercises the platform's clipboard, global memory blocks, data sources and drag and drop through
 * their public calls. BlockOf and TextOf turn strings into global blocks and back, and
 * PutOnClipboard runs the open, empty, set and close sequence the clipboard asks for.
 * RecordingStore takes the place of the system clipboard and ScriptedInput that of mouse and keys;
 * both are installed through a setter that hands back the previous one. The clipboard, the
 * installed store or input and the count of live sources are shared by the process, so tests put
 * them back before they end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"

namespace {

typedef std::vector<BYTE> Bytes;

// Copies the text without a terminating zero, so GlobalSize of the block equals text.size() and
// TextOf gives back the same string. Empty text yields a block of no bytes, which cannot be
// locked, hence the copy is skipped. The caller owns the block until the clipboard or a data
// source accepts it.
HGLOBAL BlockOf(const std::string& text) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size());
  if (!text.empty()) {
    std::memcpy(GlobalLock(h), text.data(), text.size());
    GlobalUnlock(h);
  }
  return h;
}

// Takes the whole block as text, so it relies on the size being the exact length. A freed handle
// has size 0 and therefore reads as an empty string. The block stays with its owner and is left
// unlocked.
std::string TextOf(HGLOBAL h) {
  const size_t n = GlobalSize(h);
  if (n == 0) return {};
  std::string text((const char*)GlobalLock(h), n);
  GlobalUnlock(h);
  return text;
}

// Sizes the string from GetLength and reads from the file's current position, so the file must
// stand at its start. An empty file is not read at all.
std::string ReadFile(CFile* file) {
  std::string text((size_t)file->GetLength(), '\0');
  if (!text.empty()) file->Read(text.data(), (UINT)text.size());
  return text;
}

// Puts formats onto the clipboard through the platform's calls.
bool PutOnClipboard(const std::vector<std::pair<UINT, std::string>>& formats) {
  // Another thread holding the clipboard ends the call here, before a block has been allocated.
  if (!OpenClipboard(nullptr)) return false;
  bool ok = EmptyClipboard();
  // The test of ok comes first, so after one failure no further block is made or offered.
  for (auto& f : formats) ok = ok && SetClipboardData(f.first, BlockOf(f.second)) != nullptr;
  // Closing stands on the left of && so that it runs even when a step before it failed; otherwise
  // this thread would keep the clipboard open.
  return CloseClipboard() && ok;
}

// An empty list still opens, empties and closes, which drops the formats and makes the clipboard
// let go of a source it owns.
void ClearClipboard() { PutOnClipboard({}); }

// A data source that counts the live ones.
class CountedSource : public COleDataSource {
 public:
  CountedSource() { ++s_live; }
  ~CountedSource() override { --s_live; }
  static int s_live;
};
// The ownership tests compare this with exact values, 1 while a source is held and 0 after, so a
// source left alive by one test would upset the next one in the same process.
int CountedSource::s_live = 0;

}  // namespace

TEST(GlobalMemory, BlocksLockAndFree) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 16u);
  BYTE* p = (BYTE*)GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[15], 0);
  // A second lock gives the same address and raises the lock count to 2, which is why the two
  // unlocks below answer differently.
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_TRUE(GlobalUnlock(h));  // one lock is left
  // FALSE here means that the count reached zero, not that the call failed; the NO_ERROR that
  // follows tells the two apart.
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
  EXPECT_EQ(GlobalFree(h), nullptr);

  // A freed or made-up handle fails every call without being touched.
  int notABlock = 0;
  for (HGLOBAL bad : {h, (HGLOBAL)&notABlock, (HGLOBAL) nullptr}) {
    EXPECT_EQ(GlobalSize(bad), 0u);
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_FALSE(GlobalUnlock(bad));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    // GlobalFree returns null for success and the handle itself for failure. For the null handle
    // in the list both answers look the same.
    EXPECT_EQ(GlobalFree(bad), bad);
  }

  // A block of no bytes exists but cannot be locked.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalLock(empty), nullptr);
  EXPECT_EQ(GlobalFree(empty), nullptr);
}

TEST(ClipboardFormats, RegisteredByName) {
  const UINT a = RegisterClipboardFormat("Test Format A");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  // Names match without regard to case, yet the first spelling is the one kept, as
  // GetClipboardFormatName shows below.
  EXPECT_EQ(RegisterClipboardFormat("test format a"), a);
  EXPECT_NE(RegisterClipboardFormat("Test Format B"), a);
  EXPECT_EQ(RegisterClipboardFormat(""), 0u);
  EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);

  char name[64];
  // The count leaves out the terminating zero: "Test Format A" has 13 characters.
  EXPECT_EQ(GetClipboardFormatName(a, name, sizeof name), 13);
  EXPECT_STREQ(name, "Test Format A");
  // A buffer of 5 holds 4 characters and the zero, so the name is cut to "Test" and 4 comes back.
  EXPECT_EQ(GetClipboardFormatName(a, name, 5), 4);  // cut to the buffer
  EXPECT_STREQ(name, "Test");
  EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
  EXPECT_EQ(GetClipboardFormatName(0xFFFF, name, sizeof name), 0);
}

TEST(Clipboard, OpenEmptySetClose) {
  const UINT fmt = RegisterClipboardFormat("Test Clipboard Text");
  // Nothing goes in while the clipboard is not open, or not emptied.
  HGLOBAL loose = BlockOf("loose");
  // A refused SetClipboardData leaves the block with the caller, so the same handle can be offered
  // again and again until the call that succeeds.
  EXPECT_EQ(SetClipboardData(fmt, loose), nullptr);
  EXPECT_EQ(GetClipboardData(fmt), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLIPBOARD_NOT_OPEN);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(SetClipboardData(fmt, loose), nullptr);  // not emptied
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(0, loose), nullptr);
  int notABlock = 0;
  EXPECT_EQ(SetClipboardData(fmt, &notABlock), nullptr);
  // Success returns the handle and passes ownership to the clipboard; from here on the test must
  // not free the block.
  EXPECT_EQ(SetClipboardData(fmt, loose), loose);
  HGLOBAL second = BlockOf("second");
  EXPECT_EQ(SetClipboardData(fmt, second), second);  // replaces (and frees) the first
  // A size of 0 is how the tests see that a handle has been freed.
  EXPECT_EQ(GlobalSize(loose), 0u);
  EXPECT_TRUE(IsClipboardFormatAvailable(fmt));
  EXPECT_EQ(GetClipboardData(fmt), second);
  ASSERT_TRUE(CloseClipboard());

  EXPECT_TRUE(IsClipboardFormatAvailable(fmt));
  ASSERT_TRUE(OpenClipboard(nullptr));
  // After reopening, the handle may be a new block made for this session; what counts is its
  // content, and that it stays the same until the clipboard is closed.
  HGLOBAL read = GetClipboardData(fmt);
  EXPECT_EQ(TextOf(read), "second");
  EXPECT_EQ(GetClipboardData(fmt), read);  // the same block while open
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GlobalSize(read), 0u);  // the clipboard's, freed on closing

  ClearClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(fmt));
}

TEST(Clipboard, OneThreadAtATime) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr));  // the same thread again
  // Both start as TRUE so that the FALSE expected below can come only from the calls in the
  // thread.
  BOOL otherOpened = TRUE, otherClosed = TRUE;
  std::thread other([&] {
    otherOpened = OpenClipboard(nullptr);
    otherClosed = CloseClipboard();
  });
  other.join();
  EXPECT_FALSE(otherOpened);
  EXPECT_FALSE(otherClosed);
  // One close is enough although the thread opened twice: the next thread gets in straight after
  // it.
  EXPECT_TRUE(CloseClipboard());
  std::thread after([&] {
    otherOpened = OpenClipboard(nullptr);
    otherClosed = CloseClipboard();
  });
  after.join();
  EXPECT_TRUE(otherOpened);
  EXPECT_TRUE(otherClosed);
}

namespace {

// A store standing in for the system clipboard.
class RecordingStore : public PfClipboardStore {
 public:
  // Counts the call before looking at m_refuse, so refused calls count too, and keeps the old
  // content when it refuses.
  BOOL SetContent(const PfClipboardContent& content) override {
    ++m_sets;
    if (m_refuse) return FALSE;
    m_content = content;
    return TRUE;
  }
  BOOL HasFormat(UINT format) override { return m_content.count(format) != 0; }
  BOOL GetFormat(UINT format, std::vector<BYTE>& bytes) override {
    auto it = m_content.find(format);
    if (it == m_content.end()) return FALSE;
    bytes = it->second;
    return TRUE;
  }
  PfClipboardContent m_content;
  int m_sets = 0;
  bool m_refuse = false;
};

}  // namespace

TEST(Clipboard, StoresCanBeReplaced) {
  const UINT fmt = RegisterClipboardFormat("Test Store Text");
  ASSERT_TRUE(PutOnClipboard({{fmt, "local"}}));

  RecordingStore store;
  // The setter returns the store it replaces. Null stands for the built-in one, which keeps
  // "local" while the other store is in place.
  EXPECT_EQ(PfSetClipboardStore(&store), nullptr);
  EXPECT_FALSE(IsClipboardFormatAvailable(fmt));  // the other store is empty
  ASSERT_TRUE(PutOnClipboard({{fmt, "system"}}));
  EXPECT_EQ(store.m_sets, 1);
  // Must be an ASSERT: operator[] on the next line would add an empty entry if the format were
  // absent.
  ASSERT_EQ(store.m_content.count(fmt), 1u);
  EXPECT_EQ(std::string(store.m_content[fmt].begin(), store.m_content[fmt].end()), "system");

  // What the store holds is what the clipboard reads.
  store.m_content[fmt] = Bytes{'x', 'y'};
  COleDataObject data;
  data.AttachClipboard();
  std::unique_ptr<CFile> file(data.GetFileData((CLIPFORMAT)fmt));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadFile(file.get()), "xy");

  // A store that refuses leaves the content as it was and says so.
  store.m_refuse = true;
  EXPECT_FALSE(PutOnClipboard({{fmt, "refused"}}));
  EXPECT_EQ(std::string(store.m_content[fmt].begin(), store.m_content[fmt].end()), "xy");

  // The store is a local object, so it has to be taken out before it goes out of scope. The
  // built-in store then shows its earlier content again.
  EXPECT_EQ(PfSetClipboardStore(nullptr), &store);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(TextOf(GetClipboardData(fmt)), "local");
  CloseClipboard();
  ClearClipboard();
}

TEST(COleDataSource, CachesAndOffersGlobalMemory) {
  const CLIPFORMAT fmt = (CLIPFORMAT)RegisterClipboardFormat("Test Source Data");
  COleDataSource source;
  HGLOBAL first = BlockOf("first");
  source.CacheGlobalData(fmt, first);
  source.CacheGlobalData(fmt, BlockOf("again"));  // replaces and frees the first
  EXPECT_EQ(GlobalSize(first), 0u);
  EXPECT_TRUE(source.IsCached(fmt));

  FORMATETC asked{fmt, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(source.QueryGetData(&asked), S_OK);
  STGMEDIUM medium;
  ASSERT_EQ(source.GetData(&asked, &medium), S_OK);
  EXPECT_EQ(TextOf(medium.hGlobal), "again");
  ReleaseStgMedium(&medium);
  EXPECT_EQ(medium.hGlobal, nullptr);

  FORMATETC other{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(source.QueryGetData(&other), DV_E_FORMATETC);
  EXPECT_EQ(source.GetData(&other, &medium), DV_E_FORMATETC);
  // Asks for a cached format in another medium, so the answer is about the medium and not about
  // the format.
  FORMATETC notGlobal{fmt, nullptr, DVASPECT_CONTENT, -1, 4};
  EXPECT_EQ(source.QueryGetData(&notGlobal), DV_E_TYMED);

  // Read through a data object, which borrows the source.
  COleDataObject data;
  // FALSE keeps the data object from releasing the source, which lives on the stack and has no
  // reference to give away.
  data.Attach(static_cast<IDataObject*>(source.GetInterface(&IID_IDataObject)), FALSE);
  EXPECT_TRUE(data.IsDataAvailable(fmt));
  EXPECT_FALSE(data.IsDataAvailable(CF_TEXT));
  std::unique_ptr<CFile> file(data.GetFileData(fmt));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadFile(file.get()), "again");
  EXPECT_EQ(data.GetFileData(CF_TEXT), nullptr);
  EXPECT_EQ(data.Detach(), static_cast<IDataObject*>(&source));
  EXPECT_EQ(data.GetFileData(fmt), nullptr);  // nothing attached
  EXPECT_EQ(source.GetInterface(&IID_IDropSource), nullptr);
}

TEST(COleDataSource, ClipboardOwnsWhatIsPutOnIt) {
  const CLIPFORMAT fmt = (CLIPFORMAT)RegisterClipboardFormat("Test Owned Data");
  ClearClipboard();
  COleDataObject data;
  ASSERT_TRUE(data.AttachClipboard());
  EXPECT_FALSE(data.IsDataAvailable(fmt));

  // Made with new because a successful SetClipboard hands the object over to the clipboard, which
  // destroys it when new content arrives.
  CountedSource* source = new CountedSource;
  source->CacheGlobalData(fmt, BlockOf("owned"));
  ASSERT_TRUE(source->SetClipboard());
  EXPECT_EQ(CountedSource::s_live, 1);     // the clipboard keeps it
  EXPECT_TRUE(data.IsDataAvailable(fmt));  // the attached clipboard follows the change
  std::unique_ptr<CFile> file(data.GetFileData(fmt));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadFile(file.get()), "owned");

  ClearClipboard();  // new content: the source goes
  EXPECT_EQ(CountedSource::s_live, 0);
  EXPECT_FALSE(data.IsDataAvailable(fmt));

  // When the clipboard cannot take it, the source stays with its maker.
  RecordingStore store;
  store.m_refuse = true;
  PfSetClipboardStore(&store);
  source = new CountedSource;
  source->CacheGlobalData(fmt, BlockOf("kept"));
  EXPECT_FALSE(source->SetClipboard());
  EXPECT_EQ(CountedSource::s_live, 1);
  // The failed call has not used up the maker's reference, so this release is the last one and
  // destroys the source.
  EXPECT_EQ(source->Release(), 0u);
  EXPECT_EQ(CountedSource::s_live, 0);
  PfSetClipboardStore(nullptr);

  // Nor while another thread has the clipboard open.
  source = new CountedSource;
  // One promise says that the holder has the clipboard open, the other lets it close. Without the
  // first, SetClipboard could run before the holder has opened.
  std::promise<void> opened, done;
  std::thread holder([&] {
    OpenClipboard(nullptr);
    opened.set_value();
    done.get_future().wait();
    CloseClipboard();
  });
  opened.get_future().wait();
  EXPECT_FALSE(source->SetClipboard());
  done.set_value();
  holder.join();
  delete source;
}

TEST(COleDataObject, AttachDetachAndRelease) {
  CountedSource* source = new CountedSource;
  {
    COleDataObject data;
    // The count runs 1 from new, 2 after AddRef, 1 after other.Release, and 0 when data, attached
    // again with TRUE, is destroyed at the end of the block.
    data.Attach(source);  // takes over the maker's reference
    EXPECT_TRUE(data.IsAutoRelease());
    source->AddRef();
    COleDataObject other;
    other.Attach(data.Detach(), data.IsAutoRelease());  // moved, not released
    EXPECT_EQ(data.GetIDataObject(), nullptr);
    other.Release();
    EXPECT_EQ(CountedSource::s_live, 1);  // one reference left
    data.Attach(source, TRUE);
  }
  EXPECT_EQ(CountedSource::s_live, 0);
}

TEST(COleDataObject, ClientItemsNeedObjectOrPictureFormats) {
  COleDataSource source;
  COleDataObject data;
  data.Attach(&source, FALSE);
  source.CacheGlobalData((CLIPFORMAT)RegisterClipboardFormat("Test Private"), BlockOf("x"));
  EXPECT_FALSE(PfCanCreateFromData(&data));
  source.CacheGlobalData((CLIPFORMAT)RegisterClipboardFormat("Embed Source"), BlockOf("x"));
  EXPECT_TRUE(PfCanCreateFromData(&data));
  source.Empty();
  source.CacheGlobalData(CF_DIB, BlockOf("x"));
  EXPECT_TRUE(PfCanCreateFromData(&data));
  EXPECT_FALSE(PfCanCreateFromData(nullptr));
}

TEST(CSharedFile, DetachesItsContentAsAGlobalBlock) {
  CSharedFile file;
  // Six bytes go in without a zero, so the comparison below also proves that the detached block is
  // exactly as long as what was written.
  file.Write("shared", 6);
  HGLOBAL h = file.Detach();
  EXPECT_EQ(TextOf(h), "shared");
  EXPECT_EQ(file.GetLength(), 0u);
  GlobalFree(h);
}

// ---------------------------------------------------------------------------
// Drag and drop

namespace {

PfDragState At(LONG x, LONG y, DWORD keys, BOOL escape = FALSE) { return PfDragState{{x, y}, keys, escape}; }

// Scripted mouse and keys: each wait delivers the next state; when the script
// has run out, waits report that nothing changed (time passes).
class ScriptedInput : public PfDragInput {
 public:
  // Installs itself for its lifetime and restores the previous input on destruction, so nested
  // inputs must end in reverse order.
  ScriptedInput(PfDragState start, std::deque<PfDragState> script) : m_state(start), m_script(std::move(script)) {
    m_previous = PfSetDragInput(this);
  }
  ~ScriptedInput() override { PfSetDragInput(m_previous); }
  void GetState(PfDragState& state) override { state = m_state; }
  // Ignores the time allowed and returns at once, so delays pass without waiting. On FALSE the
  // caller's state is left as it was.
  BOOL WaitState(DWORD, PfDragState& state) override {
    ++m_waits;
    if (m_script.empty()) return FALSE;
    m_state = m_script.front();
    m_script.pop_front();
    state = m_state;
    return TRUE;
  }
  // The plane is split at x = 100: (120, 10) is over the target, (50, 10) is over nothing.
  IDropTarget* TargetFromPoint(POINT pt) override { return pt.x >= 100 ? m_target : nullptr; }

  PfDragState m_state;
  std::deque<PfDragState> m_script;
  IDropTarget* m_target = nullptr;
  int m_waits = 0;

 private:
  PfDragInput* m_previous;
};

// A window that takes a move, or a copy when the control key is held (a copy
// when a move is not allowed), and records what it was told.
class TestTarget : public IDropTarget {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The count is only recorded and nothing is deleted at zero, as targets live on the stack. Tests
  // expect it back at 0 after a drag.
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override { return --m_refs; }
  HRESULT DragEnter(IDataObject*, DWORD keys, POINTL, DWORD* effect) override {
    m_log.push_back("enter");
    *effect = Choose(keys, *effect);
    return S_OK;
  }
  HRESULT DragOver(DWORD keys, POINTL, DWORD* effect) override {
    m_log.push_back("over");
    *effect = Choose(keys, *effect);
    return S_OK;
  }
  HRESULT DragLeave() override {
    m_log.push_back("leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override {
    m_log.push_back("drop");
    m_dropped = data;
    m_dropPoint = pt;
    *effect = Choose(keys, *effect);
    return S_OK;
  }
  // With copy and move allowed and no control key the answer is move. With only copy allowed, move
  // is masked out and copy is returned; with only move allowed and control held, the result is
  // none.
  DWORD Choose(DWORD keys, DWORD allowed) const {
    if (m_refuse) return DROPEFFECT_NONE;
    DWORD wanted = (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    return (allowed & wanted) ? wanted : (allowed & DROPEFFECT_COPY);
  }

  std::vector<std::string> m_log;
  IDataObject* m_dropped = nullptr;
  POINTL m_dropPoint{0, 0};
  ULONG m_refs = 0;
  bool m_refuse = false;
};

}  // namespace

TEST(DragDrop, DropSourceBeginsAfterDistanceOrDelay) {
  struct Case {
    const char* what;
    PfDragState start;
    std::deque<PfDragState> script;
    BOOL begins;
    DWORD drop;
  } cases[] = {
      {"moved beyond the distance",
       At(10, 10, MK_LBUTTON),
       {At(11, 10, MK_LBUTTON), At(13, 10, MK_LBUTTON)},
       TRUE,
       MK_LBUTTON},
      {"held still for the delay", At(10, 10, MK_LBUTTON), {At(11, 11, MK_LBUTTON)}, TRUE, MK_LBUTTON},
      {"released first", At(10, 10, MK_LBUTTON), {At(10, 10, 0)}, FALSE, MK_LBUTTON},
      {"escape first", At(10, 10, MK_LBUTTON), {At(10, 10, MK_LBUTTON, TRUE)}, FALSE, MK_LBUTTON},
      {"other button pressed", At(10, 10, MK_LBUTTON), {At(10, 10, MK_LBUTTON | MK_RBUTTON)}, FALSE, MK_LBUTTON},
      {"no button held", At(10, 10, 0), {}, FALSE, MK_LBUTTON},
      {"right-button drag", At(10, 10, MK_RBUTTON), {At(10, 20, MK_RBUTTON)}, TRUE, MK_RBUTTON},
  };
  // From (10, 10), a move to (11, 10) is still inside and (13, 10) is outside. In the case held
  // still, the script runs out after a small move, and the waits that bring nothing stand for the
  // delay.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedInput input(c.start, c.script);
    COleDropSource source;
    EXPECT_EQ(source.OnBeginDrag(nullptr), c.begins);
    EXPECT_EQ(source.m_bDragStarted, c.begins);
    if (c.begins) {
      EXPECT_EQ(source.m_dwButtonDrop, c.drop);
      EXPECT_EQ(source.m_dwButtonCancel, (DWORD)(c.drop == MK_LBUTTON ? MK_RBUTTON : MK_LBUTTON));
    }
  }
  COleDropSource withoutInput;
  EXPECT_FALSE(withoutInput.OnBeginDrag(nullptr));
}

TEST(DragDrop, DropSourceAnswersByButtons) {
  COleDropSource source;
  source.m_bDragStarted = TRUE;
  EXPECT_EQ(source.QueryContinueDrag(FALSE, MK_LBUTTON | MK_SHIFT), S_OK);
  EXPECT_EQ(source.QueryContinueDrag(FALSE, MK_SHIFT), DRAGDROP_S_DROP);
  EXPECT_EQ(source.QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_FALSE(source.m_bDragStarted);
  // The cancel above cleared m_bDragStarted, so a released button now cancels, where the same
  // release during a started drag is a drop.
  EXPECT_EQ(source.QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);  // released before it started
  source.m_bDragStarted = TRUE;
  EXPECT_EQ(source.QueryContinueDrag(FALSE, MK_LBUTTON | MK_RBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(source.GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
}

TEST(DragDrop, DragRunsToTheTargetUnderTheCursor) {
  const CLIPFORMAT fmt = (CLIPFORMAT)RegisterClipboardFormat("Test Drag Data");
  COleDataSource source;
  source.CacheGlobalData(fmt, BlockOf("dragged"));
  TestTarget target;
  {
    // Press at (10, 10), move onto the target, hold control, release there.
    ScriptedInput input(At(10, 10, MK_LBUTTON), {At(40, 10, MK_LBUTTON), At(120, 10, MK_LBUTTON),
                                                 At(130, 12, MK_LBUTTON | MK_CONTROL), At(130, 12, MK_CONTROL)});
    input.m_target = &target;
    // (40, 10) starts the drag, (120, 10) enters the target, (130, 12) with control moves over it,
    // and letting the button go there drops. Control is still held at that moment, which makes it
    // a copy.
    EXPECT_EQ(source.DoDragDrop(), (DROPEFFECT)DROPEFFECT_COPY);
    EXPECT_EQ(target.m_log, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(target.m_dropped, static_cast<IDataObject*>(&source));
    EXPECT_EQ(target.m_dropPoint.x, 130);
    EXPECT_EQ(target.m_refs, 0u);  // the drag held it only while it ran
  }
  struct Case {
    const char* what;
    std::deque<PfDragState> script;
    DWORD allowed;
    bool refuse;
    DROPEFFECT effect;
    std::vector<std::string> log;
  } cases[] = {
      {"move allowed",
       {At(120, 10, MK_LBUTTON), At(120, 10, 0)},
       DROPEFFECT_COPY | DROPEFFECT_MOVE,
       false,
       DROPEFFECT_MOVE,
       {"enter", "drop"}},
      {"only copy allowed",
       {At(120, 10, MK_LBUTTON), At(120, 10, 0)},
       DROPEFFECT_COPY,
       false,
       DROPEFFECT_COPY,
       {"enter", "drop"}},
      {"escape over the target",
       {At(120, 10, MK_LBUTTON), At(120, 10, MK_LBUTTON, TRUE)},
       DROPEFFECT_COPY,
       false,
       DROPEFFECT_NONE,
       {"enter", "leave"}},
      {"dropped beside it",
       {At(120, 10, MK_LBUTTON), At(50, 10, MK_LBUTTON), At(50, 10, 0)},
       DROPEFFECT_COPY,
       false,
       DROPEFFECT_NONE,
       {"enter", "leave"}},
      {"target refuses",
       {At(120, 10, MK_LBUTTON), At(120, 10, 0)},
       DROPEFFECT_COPY,
       true,
       DROPEFFECT_NONE,
       {"enter", "leave"}},
      {"input ends", {At(120, 10, MK_LBUTTON)}, DROPEFFECT_COPY, false, DROPEFFECT_NONE, {"enter", "leave"}},
      {"released before the drag began", {At(10, 10, 0)}, DROPEFFECT_COPY, false, DROPEFFECT_NONE, {}},
  };
  // One source serves the whole table, so a drag must leave its cached data in place. Cancelled
  // drags end with "leave", so a target that was entered is told the drag is over.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestTarget t;
    t.m_refuse = c.refuse;
    ScriptedInput input(At(10, 10, MK_LBUTTON), c.script);
    input.m_target = &t;
    EXPECT_EQ(source.DoDragDrop(c.allowed), c.effect);
    EXPECT_EQ(t.m_log, c.log);
    EXPECT_EQ(t.m_refs, 0u);
  }

  // 77 is no expected effect, so finding DROPEFFECT_NONE afterwards shows that a failing call
  // writes the result too.
  DWORD effect = 77;
  EXPECT_EQ(DoDragDrop(&source, nullptr, DROPEFFECT_COPY, &effect), E_INVALIDARG);
  COleDropSource dropSource;
  EXPECT_EQ(DoDragDrop(&source, &dropSource, DROPEFFECT_COPY, &effect), E_UNEXPECTED);  // no input
  EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);
  EXPECT_EQ(source.DoDragDrop(), (DROPEFFECT)DROPEFFECT_NONE);
}

TEST(DragDrop, NullStartRectangleStartsAtOnce) {
  COleDataSource source;
  TestTarget target;
  // The first scripted state is already the release, at the point of the press. A normal start
  // would end there without a drag; with the null rectangle the target is entered and dropped on.
  ScriptedInput input(At(120, 10, MK_LBUTTON), {At(120, 10, 0)});
  input.m_target = &target;
  CRect null;
  EXPECT_EQ(source.DoDragDrop(DROPEFFECT_COPY, &null), (DROPEFFECT)DROPEFFECT_COPY);
  EXPECT_EQ(target.m_log, (std::vector<std::string>{"enter", "drop"}));
}

TEST(DragDrop, DragDetect) {
  struct Case {
    const char* what;
    PfDragState start;
    std::deque<PfDragState> script;
    BOOL detected;
  } cases[] = {
      {"moved out", At(50, 50, MK_LBUTTON), {At(51, 51, MK_LBUTTON), At(50, 47, MK_LBUTTON)}, TRUE},
      {"released inside", At(50, 50, MK_LBUTTON), {At(52, 52, MK_LBUTTON), At(52, 52, 0)}, FALSE},
      {"escape", At(50, 50, MK_LBUTTON), {At(50, 50, MK_LBUTTON, TRUE)}, FALSE},
      {"not pressed", At(50, 50, 0), {}, FALSE},
      {"input ends", At(50, 50, MK_LBUTTON), {}, FALSE},
  };
  // (52, 52) is 2 away and still inside, (50, 47) is 3 away and outside. A script that runs out
  // gives FALSE: time alone does not make a drag here, unlike in OnBeginDrag.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedInput input(c.start, c.script);
    EXPECT_EQ(DragDetect(nullptr, POINT{50, 50}), c.detected);
  }
  EXPECT_FALSE(DragDetect(nullptr, POINT{50, 50}));  // no input
}

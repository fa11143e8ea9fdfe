// The transfer formats: the description and the elements written into a data
// source and read back from a data object, damaged and hostile transfers, and
// the drag source of the drag command.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "kernwood/transfer/MCTransfer.h"
#include "support.h"

namespace transfer_test {

namespace {

CLIPFORMAT InfoFormat() { return MCClipFormat(MC_MUSIC_INFO_FORMAT); }
CLIPFORMAT DataFormat() { return MCClipFormat(MC_MUSIC_DATA_FORMAT); }

std::vector<ECBase*> Items(CTypedPtrList<MCEventList, ECBase*>* list) {
  std::vector<ECBase*> out;
  if (list)
    for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(list->GetNext(pos));
  return out;
}

// Dismantles the trees of a list and empties it.
void Dismantle(MCEventList& list) {
  // A note holds a reference to its chord, so emptying the list alone would leave the chord alive.
  // The children are therefore taken out first, while the list still holds the parent.
  for (POSITION pos = list.GetHeadPosition(); pos;) static_cast<ECBase*>(list.GetNext(pos))->RemoveChildren(1);
  list.RemoveAll();
}

// The bytes of a format as a data source caches them.
Bytes Cached(COleDataSource& source, CLIPFORMAT format) {
  FORMATETC fmt{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium;
  if (source.GetData(&fmt, &medium) != S_OK) return {};
  Bytes bytes(GlobalSize(medium.hGlobal));
  if (!bytes.empty()) std::memcpy(bytes.data(), GlobalLock(medium.hGlobal), bytes.size());
  GlobalUnlock(medium.hGlobal);
  // GetData hands the medium to the caller, who has to free it.
  ReleaseStgMedium(&medium);
  return bytes;
}

// A data source offering chosen bytes, and a reader attached to it.
struct Offered {
  COleDataSource source;
  MCOleDataIn reader;
  // FALSE leaves the source's lifetime to this struct, as the data object must not release a
  // member. The source is declared before the reader and so outlives it.
  Offered() { reader.GetDataObject()->Attach(&source, FALSE); }
  void Offer(CLIPFORMAT format, const Bytes& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    source.CacheGlobalData(format, h);
  }
};

// A data object that counts the reads it passes on.
class CountingData : public IDataObject {
 public:
  explicit CountingData(IDataObject* inner) : m_inner(inner) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The fixed counts mean the object does not delete itself on Release; its lifetime belongs to
  // the test that declares it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetData(LPFORMATETC fmt, LPSTGMEDIUM medium) override {
    // Queries are passed on uncounted, so a test can tell asking for a format from reading it.
    ++m_reads;
    return m_inner->GetData(fmt, medium);
  }
  HRESULT QueryGetData(LPFORMATETC fmt) override { return m_inner->QueryGetData(fmt); }
  IDataObject* m_inner;
  int m_reads = 0;
};

// A chord of two notes at time 1 and a note at time 3.
struct Music {
  MCEventList events;
  ECBase* chord;
  Music() {
    chord = new ECChord;
    MCTime one(1.0f);
    chord->SetTime(&one);
    chord->AddChild(new ECNote(MCTime(1.0f), MCTime(0.5f)), 0);
    // The second duration differs from the first, so a reader that swapped the notes would be
    // noticed.
    chord->AddChild(new ECNote(MCTime(1.0f), MCTime(2.0f)), 0);
    events.AddTail(chord);
    events.AddTail(new ECNote(MCTime(3.0f), MCTime(1.0f)));
  }
  ~Music() { Dismantle(events); }
};

}  // namespace

TEST(MCOleDataInfo, KeepsTheFirstBytesOfAKey) {
  MCOleDataInfo info;
  EXPECT_EQ(info.GetEventType(), -1);
  // Neither array ends in a zero, so the item's length has to come from size.
  char first[4] = {'a', 'b', 'c', 'd'}, second[4] = {'w', 'x', 'y', 'z'};
  void* data = first;
  int size = 4;
  EXPECT_EQ(info.SetInfo(7, data, size), 1);
  data = second;
  EXPECT_EQ(info.SetInfo(7, data, size), 0);
  void* got = nullptr;
  int gotSize = 0;
  ASSERT_EQ(info.GetInfo(7, got, gotSize), 1);
  EXPECT_EQ(gotSize, 4);
  EXPECT_EQ(std::memcmp(got, first, 4), 0);
  EXPECT_NE(got, (void*)first);  // a copy
  EXPECT_EQ(info.GetInfo(8, got, gotSize), 0);

  // Size bytes of no data are refused; an empty item is kept without bytes.
  void* none = nullptr;
  EXPECT_EQ(info.SetInfo(9, none, size), 0);
  int zero = 0;
  // An empty item exists with a null pointer, so a caller must test GetInfo's return value, not
  // the pointer, to learn whether the key is there.
  EXPECT_EQ(info.SetInfo(10, none, zero), 1);
  ASSERT_EQ(info.GetInfo(10, got, gotSize), 1);
  EXPECT_EQ(got, nullptr);

  MCOleInfoItem* item = new MCOleInfoItem(2, "hi");
  // A return of 1 passes the item to info, which is why the test does not delete it; after a 0 the
  // caller still has to delete its own.
  EXPECT_EQ(info.SetInfo(11, item), 1);
  MCOleInfoItem* again = new MCOleInfoItem(*item);
  EXPECT_EQ(info.SetInfo(11, again), 0);  // the caller keeps it
  EXPECT_EQ(std::memcmp(again->GetInfo(), "hi", 2), 0);
  delete again;
  EXPECT_EQ(info.GetInfo(11, (MCOleInfoItem*)nullptr), 1);
  // Keys 7, 10 and 11; the refused key 9 and the repeated ones add nothing.
  EXPECT_EQ(info.GetInfoCount(), 3);
}

TEST(MCOleDataOut, DescriptionRoundTrips) {
  MCOleDataInfo info;
  info.SetEventType(37);
  BYTE bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = (BYTE)(i * 7);
  void* data = bytes;
  int size = 16;
  info.SetInfo(2, data, size);

  MCOleDataOut out;
  EXPECT_EQ(out.CacheInfo(nullptr), 0);
  ASSERT_EQ(out.CacheInfo(&info), 1);
  // The event type, the count, then key, size and bytes.
  const Bytes written = Cached(out, InfoFormat());
  EXPECT_EQ(written, ByteWriter().u32(37).u16(1).u32(2).u32(16).bytes(Bytes(bytes, bytes + 16)).get());

  MCOleDataIn in;
  // Asking before a source is attached must not fix the answer as null: the same reader succeeds
  // once Attach was called.
  EXPECT_EQ(in.GetInfo(), nullptr);  // nothing attached
  in.GetDataObject()->Attach(&out, FALSE);
  MCOleDataInfo* read = in.GetInfo();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(in.GetInfo(), read);  // kept
  EXPECT_EQ(read->GetEventType(), 37);
  void* got = nullptr;
  int gotSize = 0;
  ASSERT_EQ(read->GetInfo(2, got, gotSize), 1);
  ASSERT_EQ(gotSize, 16);
  EXPECT_EQ(std::memcmp(got, bytes, 16), 0);
  EXPECT_EQ(read->GetInfoCount(), 1);
  EXPECT_FALSE(in.HasReadError());
}

TEST(MCOleDataOut, EmptyListOffersNoData) {
  MCOleDataOut out;
  MCEventList none;
  // An empty list caches no format at all, so the reader's empty result comes without a read
  // error.
  EXPECT_EQ(out.CacheEvents(none), 0);
  EXPECT_FALSE(out.IsCached(DataFormat()));
  MCOleDataIn in;
  in.GetDataObject()->Attach(&out, FALSE);
  EXPECT_EQ(in.HasFormat(DataFormat(), 0), 0);
  EXPECT_TRUE(in.GetEvents().IsEmpty());
  EXPECT_EQ(in.GetInfo(), nullptr);
  EXPECT_FALSE(in.HasReadError());  // nothing offered is not damage
}

TEST(MCOleDataIn, ElementsComeBackAsNewTreesReadOnce) {
  Music music;
  MCOleDataOut out;
  ASSERT_EQ(out.CacheEvents(music.events), 1);

  CountingData counting(&out);
  MCOleDataIn in;
  in.GetDataObject()->Attach(&counting, FALSE);
  EXPECT_EQ(in.HasFormat(DataFormat(), 0), 1);
  EXPECT_EQ(in.HasFormat(DataFormat(), 1), 0);  // no embeddable object
  // HasFormat answers without fetching the data, so asking costs no read.
  EXPECT_EQ(counting.m_reads, 0);

  CTypedPtrList<MCEventList, ECBase*>& read = in.GetEvents();
  EXPECT_EQ(&in.GetEvents(), &read);
  EXPECT_EQ(counting.m_reads, 1);  // the second call did not read again
  auto copies = Items(&read);
  ASSERT_EQ(copies.size(), 2u);
  ECBase* chord = copies[0];
  EXPECT_NE(chord, music.chord);
  EXPECT_STREQ(chord->GetRuntimeClass()->m_lpszClassName, "ECChord");
  EXPECT_EQ(chord->GetRefCount(), 1 + 2);  // the list's and its two notes'
  auto notes = Items(chord->GetChildren());
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_TRUE(*notes[1]->GetDuration() == MCTime(2.0f));
  EXPECT_EQ(Items(&notes[0]->GetParents()), std::vector<ECBase*>{chord});
  EXPECT_TRUE(*copies[1]->GetTime() == MCTime(3.0f));
  // The chord and its notes refer to each other, so the test takes the copies apart just as Music
  // does with its own trees.
  Dismantle(read);
}

TEST(MCOleDataIn, ReadsTheNewestFormWhicheverDocumentIsActive) {
  Music music;
  MCOleDataOut out;
  ASSERT_EQ(out.CacheEvents(music.events), 1);
  // Set after the elements were written, so it can affect the reading alone. If reading went by
  // version 0, the times would be taken in the oldest form, which has no mode byte.
  ActiveVersion old(0);  // a document read from the oldest form is active
  MCOleDataIn in;
  in.GetDataObject()->Attach(&out, FALSE);
  auto copies = Items(&in.GetEvents());
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_TRUE(*copies[1]->GetTime() == MCTime(3.0f));
  EXPECT_TRUE(*copies[1]->GetDuration() == MCTime(1.0f));
  EXPECT_EQ(ECPerformance::GetActiveVersion(), 0);  // and it still is
  Dismantle(in.GetEvents());
}

TEST(MCOleDataIn, DamagedAndHostileTransfersGiveNothing) {
  ActiveVersion version(4);
  const int live = TestKind::s_live;
  // A good note's record, to build the damaged ones from.
  ECNote* note = new ECNote(MCTime(2.0f), MCTime(1.0f));
  note->Ref();
  const Bytes noteRecord = StoreBytes([&](CArchive& ar) { ar << note; });
  note->Unref(1);
  const Bytes good = ByteWriter().u16(1).bytes(noteRecord).get();
  Bytes truncated = good;
  // One byte short, so the failure comes at the very end of the note's record.
  truncated.pop_back();
  TestKind* foreign = new TestKind(37, 1.0f);
  foreign->Ref();
  const Bytes foreignRecord = StoreBytes([&](CArchive& ar) { ar << foreign; });
  foreign->Unref(1);
  ECPerformance* root = new ECPerformance;
  root->Ref();
  const Bytes rootRecord = StoreBytes([&](CArchive& ar) { ar << root; });
  root->Unref(1);

  // Element data starts with a 16-bit count, where 0xFFFF announces a 32-bit count after it, as in
  // MFC archives. The case with the foreign class puts a good note first, so elements already read
  // have to be dropped when a later one fails. It is also the case in which the count of live
  // TestKind objects can show a leak.
  struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"unknown class", ByteWriter().u16(1).cls("ECNoSuchKind").u8(0).get()},
      {"not an element", ByteWriter().u16(1).cls("MCDataArray", 0).u8(0).u8(0).get()},
      {"count beyond the data", ByteWriter().u16(40).bytes(noteRecord).get()},
      {"large count beyond the data", ByteWriter().u16(0xFFFF).u32(0x7FFFFFFF).bytes(noteRecord).get()},
      {"truncated", truncated},
      {"empty", Bytes{}},
      {"an element class not of the suite", ByteWriter().u16(2).bytes(noteRecord).bytes(foreignRecord).get()},
      {"a whole performance", ByteWriter().u16(1).bytes(rootRecord).get()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Offered offered;
    offered.Offer(DataFormat(), c.data);
    EXPECT_TRUE(offered.reader.GetEvents().IsEmpty());
    EXPECT_TRUE(offered.reader.HasReadError());
    EXPECT_EQ(TestKind::s_live, live);  // what was read is gone again
  }
  // The good record reads.
  Offered offered;
  // Shows that the cases above fail through their damage and not through the way they are offered.
  offered.Offer(DataFormat(), good);
  EXPECT_EQ(offered.reader.GetEvents().GetCount(), 1);
  EXPECT_FALSE(offered.reader.HasReadError());
  Dismantle(offered.reader.GetEvents());
}

TEST(MCOleDataIn, DamagedDescriptionsGiveNothing) {
  const Bytes item = ByteWriter().u32(2).u32(3).u8('a').u8('b').u8('c').get();
  // The order matters: cases[4], the key given twice, is used again by index after the loop.
  struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"negative size", ByteWriter().u32(37).u16(1).u32(2).u32(0xFFFFFFFF).get()},
      {"size beyond the data", ByteWriter().u32(37).u16(1).u32(2).u32(0x7FFFFFFF).u8('a').get()},
      {"count beyond the data", ByteWriter().u32(37).u16(5).bytes(item).get()},
      {"large count", ByteWriter().u32(37).u16(0xFFFF).u32(0x40000000).bytes(item).get()},
      {"key given twice", ByteWriter().u32(37).u16(2).bytes(item).bytes(item).get()},
      {"truncated", ByteWriter().u32(37).u16(1).u32(2).u32(3).u8('a').get()},
      {"no count", ByteWriter().u32(37).get()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Offered offered;
    offered.Offer(InfoFormat(), c.data);
    // A null description together with the error flag means damage; without the flag it means that
    // nothing was offered.
    EXPECT_EQ(offered.reader.GetInfo(), nullptr);
    EXPECT_TRUE(offered.reader.HasReadError());
  }
  // Reading into a description that holds items replaces them only when the
  // whole description was read.
  MCOleDataInfo info;
  void* data = (void*)"kept";
  int size = 4;
  info.SetInfo(1, data, size);
  // When the second key 2 is met, the event type 37 and one whole item have already been read. The
  // info must still show its old count and type, so nothing may be stored before the end.
  EXPECT_NE(ArchiveFailure([&] { LoadBytes(cases[4].data, [&](CArchive& ar) { info.Serialize(ar); }); }), -1);
  EXPECT_EQ(info.GetInfoCount(), 1);
  EXPECT_EQ(info.GetEventType(), -1);
  LoadBytes(ByteWriter().u32(37).u16(1).bytes(item).get(), [&](CArchive& ar) { info.Serialize(ar); });
  EXPECT_EQ(info.GetEventType(), 37);
  // Key 1 is gone: a successful read replaces the items and does not merge them.
  EXPECT_EQ(info.GetInfo(1, data, size), 0);
  EXPECT_EQ(info.GetInfo(2, data, size), 1);
}

// ---------------------------------------------------------------------------
// The drag source

namespace {

class ScriptedInput : public PfDragInput {
 public:
  // Installs itself as the drag input and remembers the one it displaced. The destructor puts that
  // one back, so scripts that overlap have to end in reverse order.
  ScriptedInput(PfDragState start, std::deque<PfDragState> script) : m_state(start), m_script(std::move(script)) {
    m_previous = PfSetDragInput(this);
  }
  ~ScriptedInput() override { PfSetDragInput(m_previous); }
  void GetState(PfDragState& state) override { state = m_state; }
  BOOL WaitState(DWORD, PfDragState& state) override {
    ++m_waits;
    // An exhausted script answers FALSE, so a loop that waits for more input is told that none
    // came.
    if (m_script.empty()) return FALSE;
    m_state = m_script.front();
    m_script.pop_front();
    state = m_state;
    return TRUE;
  }
  IDropTarget* TargetFromPoint(POINT) override { return nullptr; }

  PfDragState m_state;
  std::deque<PfDragState> m_script;
  int m_waits = 0;

 private:
  PfDragInput* m_previous;
};

PfDragState At(LONG x, LONG y, DWORD keys) { return PfDragState{{x, y}, keys, FALSE}; }

}  // namespace

TEST(MCOleDropSource, QuickDragStartsAtOnceWithTheButtonHeld) {
  MCOleDropSource source;
  EXPECT_EQ(source.GetQuickDrag(), 0);
  EXPECT_EQ(source.GetDragDelay(), COleDropSource::nDragDelay);
  EXPECT_EQ(source.GetDragMinDist(), COleDropSource::nDragMinDist);
  source.SetQuickDrag(1);
  {
    // The script holds a button release that would end the drag; zero waits show that it was not
    // looked at.
    ScriptedInput input(At(10, 10, MK_LBUTTON), {At(10, 10, 0)});
    EXPECT_TRUE(source.OnBeginDrag(nullptr));
    EXPECT_EQ(input.m_waits, 0);
    EXPECT_TRUE(source.m_bDragStarted);
    EXPECT_EQ(source.m_dwButtonDrop, (DWORD)MK_LBUTTON);
    EXPECT_EQ(source.m_dwButtonCancel, (DWORD)MK_RBUTTON);
  }
  {
    // A drag with the right button drops when that button goes up.
    ScriptedInput input(At(10, 10, MK_RBUTTON), {});
    EXPECT_TRUE(source.OnBeginDrag(nullptr));
    EXPECT_EQ(source.m_dwButtonDrop, (DWORD)MK_RBUTTON);
    EXPECT_EQ(source.QueryContinueDrag(FALSE, MK_RBUTTON), S_OK);
    EXPECT_EQ(source.QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
  }
}

TEST(MCOleDropSource, SlowDragUsesItsOwnDistance) {
  MCOleDropSource source;
  source.SetDragMinDist(10);
  {
    // A move of 6 is within the distance of 10 but beyond the system default of 2, so using the
    // default would start a drag here.
    ScriptedInput input(At(0, 0, MK_LBUTTON), {At(6, 0, MK_LBUTTON), At(6, 0, 0)});
    EXPECT_FALSE(source.OnBeginDrag(nullptr));  // released within the distance
  }
  // The source is used again, and emptying the rectangle keeps the first run's start area out of
  // the second.
  source.m_rectStartDrag.SetRectEmpty();
  {
    // The move to 6 is still inside and the one to 11 is outside, so the drag starts on the second
    // wait, with the release left unread.
    ScriptedInput input(At(0, 0, MK_LBUTTON), {At(6, 0, MK_LBUTTON), At(11, 0, MK_LBUTTON), At(11, 0, 0)});
    EXPECT_TRUE(source.OnBeginDrag(nullptr));
    EXPECT_EQ(input.m_waits, 2);
  }
  // The distance is a static shared by all drop sources, so a value left behind would change drags
  // elsewhere.
  EXPECT_EQ(COleDropSource::nDragMinDist, (UINT)DD_DEFDRAGMINDIST);  // the system's setting is back
}

}  // namespace transfer_test

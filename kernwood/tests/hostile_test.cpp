// Damaged documents and hostile transfers: the cases that fuzzing the readers
// found, and what reading such data costs (nothing: whatever a failed or
// refused read made is let go).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCLoadScope.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "kernwood/transfer/MCTransfer.h"
#include "support.h"

namespace hostile_test {

// Per-view data that counts its instances.
class CountedData : public DCBase {
  DECLARE_SERIAL(CountedData)
 public:
  CountedData() { ++s_live; }
  ~CountedData() override { --s_live; }
  static int s_live;
};
IMPLEMENT_SERIAL(CountedData, DCBase, VERSIONABLE_SCHEMA | 2)
int CountedData::s_live = 0;

namespace {

Bytes Hex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back((BYTE)std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// A test kind carrying per-view data.
class DataKind : public TestKind {
 public:
  explicit DataKind(int id, float time) : TestKind(id, time) {
    m_data.SetAtGrow(1, new CountedData);
    m_dwFlags |= kHasData;
  }
};

// Reads the bytes as a document of the version into a new performance, as a
// document does: the cause of the archive exception, or -1. Whatever a failed
// read made is let go.
int ReadDocument(const Bytes& bytes, int version) {
  ECPerformance* perf = new ECPerformance;
  perf->Ref();
  perf->SetVersion(version);
  ECPerformance* previous = ECPerformance::SetActivePerformance(perf);
  int cause = -1;
  {
    CMemFile file(bytes.empty() ? nullptr : const_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
    CArchive ar(&file, CArchive::load);
    try {
      LoadPerformance(ar, perf);
    } catch (CArchiveException* e) {
      cause = e->m_cause;
      e->Delete();
    }
  }
  ECPerformance::SetActivePerformance(previous);
  perf->RemoveChildren(1);
  perf->Unref(1);
  return cause;
}

// A reader of the bytes offered as the elements of a transfer.
struct Offered {
  COleDataSource source;
  MCOleDataIn reader;
  explicit Offered(const Bytes& bytes) {
    reader.GetDataObject()->Attach(&source, FALSE);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    source.CacheGlobalData(MCClipFormat(MC_MUSIC_DATA_FORMAT), h);
  }
};

// A measure of two notes and a loose note, each with per-view data.
Bytes Music(bool asDocument) {
  ECPerformance* perf = new ECPerformance;
  perf->Ref();
  TestKind* measure = new DataKind(32, 0);
  perf->AddChild(measure, 0);
  measure->AddChild(new DataKind(37, 0), 0);
  measure->AddChild(new DataKind(37, 1), 0);
  perf->AddChild(new DataKind(37, 2), 0);
  const Bytes bytes = StoreBytes([&](CArchive& ar) {
    if (asDocument) {
      ar.MapObject(perf);
      perf->Serialize(ar);
      ACPostSerialize post(ar);
      post.Apply(perf);
    } else {
      perf->GetChildren()->Serialize(ar);
    }
  });
  perf->RemoveChildren(1);
  perf->Unref(1);
  return bytes;
}

}  // namespace

// Found by fuzzing: one data object named for two slots of an element (older
// form) through a back-reference; it was deleted twice with the element.
TEST(HostileData, PerViewDataOwnedTwiceIsRefused) {
  const Bytes bytes = Hex("1af90400ffff0240060044434261736500ad06ffffffff030000200000000300");
  EXPECT_EQ(ReadDocument(Bytes(bytes.begin() + 1, bytes.end()), 2), CArchiveException::badIndex);
}

// Transfers found by fuzzing, each refused whole: one data object in two
// elements; a beam whose envelope went while its removal still used it; a
// list holding a null element.
TEST(HostileData, TransfersFoundByFuzzingAreRefused) {
  const char* const cases[] = {
      ("070700fefbff0078797a0300ffff0200060045434e6f746501010000ffff020006004443426173650100000001000000020000000000"
       "00000000000080ffffff0200060045434e6f7465010100000400000000000000000000000000"),
      "0700000800ffff0200060045434265616d000000ff0300000202ffff0200090045434e52504e456e7602020002000200",
      "010000000000",
  };
  for (const char* hex : cases) {
    SCOPED_TRACE(hex);
    Offered offered(Hex(hex));
    EXPECT_TRUE(offered.reader.GetEvents().IsEmpty());
    EXPECT_EQ(offered.reader.HasReadError(), 1);
  }
}

// Found by fuzzing: an element that a transfer names only as the owner of
// per-view data belongs to no list; such a transfer is refused, and the
// element goes with the rest.
TEST(HostileData, AnElementNamedOnlyByAReferenceIsRefused) {
  const int data = CountedData::s_live;
  ByteWriter w;
  w.u16(1).cls("ECNote").u8(ECBase::kHasData);                      // one note, with data
  w.u8(1).u8(0).u8(0).cls("CountedData").u32(0).u32(0);             // in slot 0; its owner:
  w.classRef(1).u8(0).u8(0).f32(0.0f).u16(0x7FFF).u8(0).f32(1.0f);  // a new note
  w.u8(0).f32(1.0f).u16(0x7FFF).u8(0).f32(1.0f);                    // the rest of the first
  {
    Offered offered(w.get());
    EXPECT_TRUE(offered.reader.GetEvents().IsEmpty());
    EXPECT_EQ(offered.reader.HasReadError(), 1);
  }
  EXPECT_EQ(CountedData::s_live, data);
}

// A damaged document cut at every length, and a transfer likewise (whole, it
// is refused for its test kinds): nothing that was read stays behind.
TEST(HostileData, FailedReadsLeaveNothingBehind) {
  const int elements = TestKind::s_live, data = CountedData::s_live;
  const Bytes document = Music(true);
  ASSERT_EQ(ReadDocument(document, 4), -1);
  for (size_t n = 0; n < document.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_NE(ReadDocument(Bytes(document.begin(), document.begin() + (long)n), 4), -1);
    ASSERT_EQ(TestKind::s_live, elements);
    ASSERT_EQ(CountedData::s_live, data);
  }
  const Bytes transfer = Music(false);
  for (size_t n = 0; n <= transfer.size(); ++n) {
    SCOPED_TRACE(n);
    {
      Offered offered(Bytes(transfer.begin(), transfer.begin() + (long)n));
      EXPECT_TRUE(offered.reader.GetEvents().IsEmpty());
    }
    ASSERT_EQ(TestKind::s_live, elements);
    ASSERT_EQ(CountedData::s_live, data);
  }
}

// A tree that no editor makes (a chord inside a note inside a chord) need not
// follow the rules of the kinds: DismantleTree takes it apart whole all the same.
TEST(HostileData, DismantleTreeTakesAnyTreeApart) {
  ECChord* top = new ECChord;
  top->Ref();
  ECNote* note = new ECNote(MCTime(0.0f), MCTime(1.0f));
  ECChord* inner = new ECChord;
  ECNote* a = new ECNote(MCTime(0.0f), MCTime(1.0f));
  ECNote* b = new ECNote(MCTime(0.0f), MCTime(1.0f));
  top->AddChild(note, 0);
  note->AddChild(inner, 0);
  inner->AddChild(a, 0);
  inner->AddChild(b, 0);
  top->AddChild(b, 0);  // shared, as notes are
  for (ECBase* e :
       {static_cast<ECBase*>(note), static_cast<ECBase*>(inner), static_cast<ECBase*>(a), static_cast<ECBase*>(b)})
    e->Ref();  // the test's own, to look at them afterwards
  DismantleTree(top);
  for (ECBase* e : {static_cast<ECBase*>(top), static_cast<ECBase*>(note), static_cast<ECBase*>(inner),
                    static_cast<ECBase*>(a), static_cast<ECBase*>(b)}) {
    EXPECT_EQ(e->GetRefCount(), 1);
    EXPECT_TRUE(e->GetParents().IsEmpty());
    EXPECT_TRUE(!e->GetChildren() || e->GetChildren()->IsEmpty());
    e->Unref(1);
  }
}

}  // namespace hostile_test

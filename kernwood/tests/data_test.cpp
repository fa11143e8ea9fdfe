#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/DCBase.h"
#include "kernwood/spine/ECBase.h"
#include "support.h"

namespace data_test {

namespace {

// Data that lives only while a document is open.
class VolatileData : public DCBase {
  DECLARE_DYNCREATE(VolatileData)
};
IMPLEMENT_DYNCREATE(VolatileData, DCBase)

// A registered class that is not per-view data.
class NotData : public CObject {
  DECLARE_SERIAL(NotData)
};
IMPLEMENT_SERIAL(NotData, CObject, 1)

// Empties the data registry for a test and restores it afterwards.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    memcpy(m_saved, CPluginData::s_plugins, sizeof m_saved);
    memset(CPluginData::s_plugins, 0, sizeof m_saved);
  }
  void TearDown() override { memcpy(CPluginData::s_plugins, m_saved, sizeof m_saved); }

  CRuntimeClass* m_saved[CPluginData::kViewCodes * CPluginData::kEventIds];
};

template <class T>
T* Held(T* e) {
  e->Ref();
  return e;
}

int Dirty(DCBase& d) { return d.IsDirty(); }

}  // namespace

TEST(DCBase, DirtyAndCopies) {
  DCBase d;
  EXPECT_EQ(Dirty(d), 1);
  EXPECT_EQ(d.GetOwner(), nullptr);
  d.SetDirty(0x100);  // the low byte is tested
  EXPECT_EQ(Dirty(d), 0);
  d.SetDirty(1);
  DCBase copy(d);
  EXPECT_EQ(Dirty(copy), 0);
  EXPECT_TRUE(copy != d);
  copy.SetDirty(1);
  EXPECT_TRUE(copy == d);
  DCBase other;
  other.SetDirty(0);
  EXPECT_EQ(other.Copy(&d), &other);  // copies nothing
  EXPECT_EQ(Dirty(other), 0);
}

TEST(MCDataArray, SlotsAndViewCodes) {
  const int index[] = {0, 3, 1, 4, 5, 2};
  for (int code = 0; code < 6; ++code) {
    EXPECT_EQ(MCDataArray::ViewCodeToIndex(code), index[code]);
    EXPECT_EQ(MCDataArray::IndexToViewCode(index[code]), code);
  }
  EXPECT_EQ(MCDataArray::ViewCodeToIndex(7), 0);
  EXPECT_EQ(MCDataArray::ViewCodeToIndex(-1), 0);
  EXPECT_EQ(MCDataArray::IndexToViewCode(6), 0);

  MCDataArray a;
  DCBase x, y;
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.Add(&x), 0);
  a.SetAtGrow(3, &y);
  EXPECT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a.GetAt(0), &x);
  EXPECT_EQ(a.GetAt(1), nullptr);
  EXPECT_EQ(a.GetAt(4), nullptr);
  EXPECT_EQ(a.GetAt(-1), nullptr);
  a.SetSize(2);
  EXPECT_EQ(a.GetAt(0), &x);
  EXPECT_EQ(a.GetSize(), 2);
  a[1] = &y;
  EXPECT_EQ(a.ElementAt(1), &y);
  // Slots kept in place and slots on the heap: growing keeps what is held,
  // a slot given back and taken again comes back empty.
  a.SetSize(6);
  EXPECT_EQ(a.GetAt(0), &x);
  EXPECT_EQ(a.GetAt(1), &y);
  EXPECT_EQ(a.GetAt(5), nullptr);
  a.SetSize(1);
  a.SetSize(2);
  EXPECT_EQ(a.GetAt(0), &x);
  EXPECT_EQ(a.GetAt(1), nullptr);
  a.SetSize(0);
  EXPECT_EQ(a.GetSize(), 0);
  a.SetAtGrow(1, &y);
  EXPECT_EQ(a.GetAt(0), nullptr);
  EXPECT_EQ(a.GetAt(1), &y);
}

TEST_F(Registry, CreatesDataByViewCodeAndKind) {
  CPluginData engine(RUNTIME_CLASS(DCBase), 0, 37);
  CPluginData notation(RUNTIME_CLASS(DCBase), 2, 37);
  CPluginData later(RUNTIME_CLASS(VolatileData), 2, 37);
  CPluginData outside(RUNTIME_CLASS(DCBase), 6, 37);
  CPluginData wrong(RUNTIME_CLASS(NotData), 5, 37);
  CPluginData::AddPlugin(&engine);
  CPluginData::AddPlugin(&notation);
  CPluginData::AddPlugin(&outside);  // no such cell: ignored
  CPluginData::AddPlugin(&wrong);
  EXPECT_EQ(CPluginData::GetDataClass(2, 37), RUNTIME_CLASS(DCBase));
  EXPECT_EQ(CPluginData::s_plugins[37 + 75 * 2], RUNTIME_CLASS(DCBase));
  EXPECT_EQ(CPluginData::CreateData(6, 37), nullptr);
  EXPECT_EQ(CPluginData::CreateData(0, 75), nullptr);
  EXPECT_EQ(CPluginData::CreateData(2, 51), nullptr);
  EXPECT_EQ(CPluginData::CreateData(5, 37), nullptr);  // not per-view data

  TestKind* note = Held(new TestKind(37));
  TestKind* rest = Held(new TestKind(51));
  EXPECT_EQ(rest->GetData(2, 1), nullptr);  // nothing registered for its kind
  EXPECT_EQ(rest->GetData().GetSize(), 2);

  EXPECT_EQ(note->GetData(2, 0), nullptr);
  DCBase* view = note->GetData(2, 1);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetOwner(), note);
  EXPECT_EQ(note->GetData().GetAt(1), view);
  EXPECT_EQ(note->GetData(2, 1), view);  // made once
  EXPECT_EQ(note->GetData(5, 1), nullptr);
  EXPECT_EQ(note->GetData().GetSize(), 2);

  // The later registration of a cell wins; data that is not archivable does
  // not set the flag that makes the element write its data.
  CPluginData::AddPlugin(&later);
  note->RemoveData(2);
  DCBase* volatileData = note->GetData(2, 1);
  ASSERT_NE(volatileData, nullptr);
  EXPECT_TRUE(volatileData->IsKindOf(RUNTIME_CLASS(VolatileData)));
  const Bytes noFlag = StoreBytes([&](CArchive& ar) { note->ECBase::Serialize(ar); });
  EXPECT_EQ(noFlag, ByteWriter().u8(0).get());
  DCBase* engineData = note->GetData(0, 1);
  const Bytes withFlag = StoreBytes([&](CArchive& ar) { note->ECBase::Serialize(ar); });
  EXPECT_EQ(withFlag[0], 0x01);
  note->RemoveData(0);  // the flag follows what is left
  EXPECT_EQ(StoreBytes([&](CArchive& ar) { note->ECBase::Serialize(ar); }), noFlag);
  (void)engineData;

  CPluginData::RemovePlugin(&later);
  EXPECT_EQ(CPluginData::CreateData(2, 37), nullptr);
  note->RemoveData(-1);
  EXPECT_EQ(note->GetData().GetSize(), 0);
  EXPECT_EQ(note->GetData(2, 0), nullptr);
  EXPECT_NE(note->GetData(0, 1), nullptr);  // the array grows again
  EXPECT_EQ(note->GetData().GetSize(), 1);
  note->Unref(1);  // destroys its data with it
  rest->Unref(1);

  CPluginData copy(engine);
  EXPECT_EQ(copy.GetViewCode(), 0);
  EXPECT_EQ(copy.GetEventType(), 37);
  EXPECT_EQ(copy.GetDataClass(), RUNTIME_CLASS(DCBase));
}

// A cell that has made data and is then given a class that is not data
// (written through the cell itself) refuses it: the check the registry keeps
// for a cell is of the class it made, not of the cell.
TEST_F(Registry, CellGivenAnotherClassIsCheckedAgain) {
  CPluginData notation(RUNTIME_CLASS(VolatileData), 2, 37);
  CPluginData::AddPlugin(&notation);
  for (int round = 0; round < 2; ++round) {
    DCBase* made = CPluginData::CreateData(2, 37);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(VolatileData)));
    delete made;
  }
  CPluginData::GetDataClass(2, 37) = RUNTIME_CLASS(NotData);
  EXPECT_EQ(CPluginData::CreateData(2, 37), nullptr);
  EXPECT_EQ(CPluginData::CreateData(2, 37), nullptr);
  CPluginData::GetDataClass(2, 37) = RUNTIME_CLASS(VolatileData);
  DCBase* again = CPluginData::CreateData(2, 37);
  ASSERT_NE(again, nullptr);
  delete again;
}

TEST_F(Registry, ElementWritesItsDataBySlot) {
  CPluginData engine(RUNTIME_CLASS(DCBase), 0, 37);
  CPluginData notation(RUNTIME_CLASS(DCBase), 2, 37);
  CPluginData::AddPlugin(&engine);
  CPluginData::AddPlugin(&notation);
  ActiveVersion version(4);

  TestKind* note = Held(new TestKind(37));
  DCBase* view = note->GetData(2, 1);
  DCBase* eng = note->GetData(0, 1);
  view->SetDirty(0);
  // The element's flags byte, then N = 2 and L = 1; code 0 and the engine data
  // (the field's flags word, the value, a reference to the owner), then code 2
  // and the notation data.
  const Bytes element = StoreBytes([&](CArchive& ar) { ar << note; });
  const Bytes expected = ByteWriter()
                             .cls("TestKind")
                             .u8(0x01)
                             .u8(2)
                             .u8(1)
                             .u8(0)
                             .cls("DCBase")
                             .u32(1)
                             .u32(1)
                             .ref(2)
                             .u8(2)
                             .classRef(3)
                             .u32(1)
                             .u32(0)
                             .ref(2)
                             .u8(0)
                             .f32(MCTime::TimeNull().GetSeconds())
                             .u16(0x7FFF)
                             .u32(37)
                             .get();
  EXPECT_EQ(element, expected);

  // Read back, both objects return to their slots, owned by the element read.
  TestKind* back = nullptr;
  EXPECT_EQ(LoadBytes(element, [&](CArchive& ar) { ar >> back; }), 0u);
  ASSERT_NE(back, nullptr);
  back->Ref();
  ASSERT_NE(back->GetData(0, 0), nullptr);
  ASSERT_NE(back->GetData(2, 0), nullptr);
  EXPECT_EQ(back->GetData(0, 0)->GetOwner(), back);
  EXPECT_EQ(back->GetData(2, 0)->GetOwner(), back);
  EXPECT_EQ(back->GetData(0, 0)->IsDirty(), 1);
  EXPECT_EQ(back->GetData(2, 0)->IsDirty(), 0);
  EXPECT_EQ(back->GetData().GetSize(), 2);
  EXPECT_NE(eng, view);
  note->Unref(1);
  back->Unref(1);
}

TEST(MCDataArray, OnlyVolatileDataWritesAnEmptyArray) {
  ActiveVersion version(4);
  MCDataArray a;
  VolatileData v;
  a.SetAtGrow(1, &v);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { a.Serialize(ar); });
  EXPECT_EQ(bytes, ByteWriter().u8(0).u8(0).get());
  MCDataArray back;
  back.SetSize(2);
  LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.GetSize(), 1);
  EXPECT_EQ(back.GetAt(0), nullptr);
}

namespace {

// The old image of per-view data: a word of no meaning, the flags word, the value.
ByteWriter& OldData(ByteWriter& w, DWORD flags, DWORD value) { return w.u32(0xDEADBEEF).u32(flags).u32(value).null(); }
ByteWriter& NewData(ByteWriter& w, DWORD flags, DWORD value) { return w.u32(flags).u32(value).null(); }

}  // namespace

// The data array read in each document version's form.
TEST(MCDataArray, OldForms) {
  struct Slot {
    int slot;
    BYTE flags;
    DWORD value;
  };
  struct {
    int version;
    Bytes bytes;
    int size;
    std::vector<Slot> slots;
  } cases[] = {
      // Count 6: objects by view code; code 5 goes to slot 2 and code 1 to slot 3.
      {2,
       [] {
         ByteWriter w;
         w.u16(6).null().cls("DCBase");
         OldData(w, 0, 11);  // code 1
         w.null().null().null().classRef(1);
         return OldData(w, 2, 55).get();  // code 5
       }(),
       6,
       {{2, 2, 55}, {3, 0, 11}}},
      {0,
       [] {
         ByteWriter w;
         w.u16(2).cls("DCBase");
         OldData(w, 1, 10).classRef(1);
         return OldData(w, 0, 11).get();
       }(),
       4,
       {{0, 1, 10}, {3, 0, 11}}},
      {3,
       [] {
         ByteWriter w;
         w.u8(2).u8(3).u8(1).cls("DCBase");
         NewData(w, 0, 11).u8(5).classRef(1);
         return NewData(w, 2, 55).get();
       }(),
       4,
       {{2, 2, 55}, {3, 0, 11}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.version);
    ActiveVersion version(c.version);
    MCDataArray a;
    EXPECT_EQ(LoadBytes(c.bytes, [&](CArchive& ar) { a.Serialize(ar); }), 0u);
    EXPECT_EQ(a.GetSize(), c.size);
    int filled = 0;
    for (int i = 0; i < a.GetSize(); ++i) filled += a.GetAt(i) != nullptr;
    EXPECT_EQ(filled, (int)c.slots.size());
    for (const Slot& expect : c.slots) {
      DCBase* d = a.GetAt(expect.slot);
      ASSERT_NE(d, nullptr) << expect.slot;
      const Bytes image = StoreBytes([&](CArchive& ar) { d->Serialize(ar); });
      EXPECT_EQ(Bytes(image.begin(), image.begin() + 8), ByteWriter().u32(expect.flags).u32(expect.value).get());
    }
    for (int i = 0; i < a.GetSize(); ++i) delete a.GetAt(i);
  }
}

TEST(MCDataArray, DamagedArraysAreRefused) {
  struct {
    const char* what;
    int version;
    Bytes bytes;
    int cause;
  } cases[] = {
      {"old count beyond the data", 2, ByteWriter().u16(0xFFFF).u32(0x40000000).null().get(),
       CArchiveException::endOfFile},
      {"new count beyond the data", 3, ByteWriter().u8(200).u8(0).u8(0).null().get(), CArchiveException::endOfFile},
      {"old form, not data", 1, ByteWriter().u16(1).cls("MCEventList", 1).u16(0).get(), CArchiveException::badClass},
      {"new form, not data", 4, ByteWriter().u8(1).u8(0).u8(0).cls("MCEventList", 1).u16(0).get(),
       CArchiveException::badClass},
      {"two objects for one slot", 4,
       [] {
         ByteWriter w;
         w.u8(2).u8(0).u8(0).cls("DCBase");
         NewData(w, 0, 1).u8(7).classRef(1);  // code 7 lands in slot 0 too
         return NewData(w, 0, 2).get();
       }(),
       CArchiveException::badIndex},
      {"data for view code 6", 2,
       [] {
         ByteWriter w;
         w.u16(7).null().null().null().null().null().null().cls("DCBase");
         return OldData(w, 0, 1).get();
       }(),
       CArchiveException::badIndex},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ActiveVersion version(c.version);
    MCDataArray a;
    EXPECT_EQ(ArchiveFailure([&] { LoadBytes(c.bytes, [&](CArchive& ar) { a.Serialize(ar); }); }), c.cause);
    for (int i = 0; i < a.GetSize(); ++i) delete a.GetAt(i);
  }

  // Null entries for view codes beyond 5 are harmless and leave slot 0 alone.
  ActiveVersion version(2);
  ByteWriter w;
  w.u16(8).cls("DCBase");
  OldData(w, 0, 9).null().null().null().null().null().null().null();
  MCDataArray a;
  EXPECT_EQ(LoadBytes(w.get(), [&](CArchive& ar) { a.Serialize(ar); }), 0u);
  ASSERT_NE(a.GetAt(0), nullptr);
  delete a.GetAt(0);
}

TEST(DCBase, ArchiveForms) {
  ECWithTime owner;
  DCBase d;
  d.SetOwner(&owner);
  d.SetDirty(0);
  const Bytes bytes = StoreBytes([&](CArchive& ar) {
    ar << &owner;
    d.Serialize(ar);
  });
  // After the owner's record: its flags word, the value and a reference to the owner.
  const Bytes tail(bytes.end() - 10, bytes.end());
  EXPECT_EQ(tail, ByteWriter().u32(1).u32(0).ref(2).get());

  for (int v : {2, 3, 4}) {
    SCOPED_TRACE(v);
    ActiveVersion version(v);
    ByteWriter w;
    w.cls("ECWithTime").u8(0).u8(0).f32(0.0f).u16(0x7FFF);
    if (v < 3) w.u32(0);
    w.u32(2).u32(0x00030004).ref(2);
    ECWithTime* e = nullptr;
    DCBase back;
    EXPECT_EQ(LoadBytes(w.get(),
                        [&](CArchive& ar) {
                          ar >> e;
                          back.Serialize(ar);
                        }),
              0u);
    EXPECT_EQ(back.GetOwner(), e);
    EXPECT_EQ(back.IsDirty(), 0);
    const Bytes again = StoreBytes([&](CArchive& ar) {
      ar << e;
      back.Serialize(ar);
    });
    EXPECT_EQ(Bytes(again.end() - 10, again.end()), ByteWriter().u32(2).u32(0x00030004).ref(2).get());
    delete e;
  }
}

}  // namespace data_test

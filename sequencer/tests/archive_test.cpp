// The archive forms of the engine data: the current form of every class byte
// for byte, the forms of older documents from byte fixtures, and damaged
// counts and objects refused as archive errors.
#include <memory>

#include "kernwood/kinds/ECNoteModifier.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/LCsqBase.h"
#include "support.h"

namespace archive_test {

namespace {

// The bytes of the object written on its own (class tag, then its fields).
Bytes Written(DCsqBase* data) {
  return StoreBytes([&](CArchive& ar) { ar.WriteObject(data); });
}

// The object the bytes hold, read as a document of the version reads it.
std::unique_ptr<DCsqBase> Read(const Bytes& bytes, int version, ULONGLONG* left = nullptr) {
  ActiveVersion active(version);
  DCsqBase* data = nullptr;
  const ULONGLONG rest =
      LoadBytes(bytes, [&](CArchive& ar) { data = static_cast<DCsqBase*>(ar.ReadObject(RUNTIME_CLASS(DCsqBase))); });
  if (left) *left = rest;
  return std::unique_ptr<DCsqBase>(data);
}

int ReadFailure(const Bytes& bytes, int version) {
  return ArchiveFailure([&] { Read(bytes, version); });
}

// A class tag and the DCBase part of a current document: flag word 0x0C.
ByteWriter Head(const char* name) {
  ByteWriter w;
  w.cls(name).base(0x0C);
  return w;
}

// The same for documents before version 3, which begin with a spare word.
ByteWriter OldHead(const char* name) {
  ByteWriter w;
  w.cls(name).u32(0xDEAD).base(0x0C);
  return w;
}

template <class T>
T* As(const std::unique_ptr<DCsqBase>& p) {
  return dynamic_cast<T*>(p.get());
}

}  // namespace

class Archive : public ::testing::Test {
 protected:
  void SetUp() override { RegisterEngineData(); }
  void TearDown() override { DCsqBase::FreeDiscardedObjects(); }
};

// The current form of each class: the DCBase part, then its own fields.
TEST_F(Archive, CurrentFormsByteForByte) {
  DCsqMidi midi;
  midi.GetMidiData() = FCMidi((DWORD)0x407BB3);
  DCsqNote note;
  note.GetNoteOnData() = FCMidi((DWORD)0x643C90);
  note.GetNoteOffData() = FCMidi((DWORD)0x203C80);
  DCsqSysMsg sys;
  unsigned char bytes[] = {0xF0, 0x43, 0x10, 0xF7};
  FCMidiSysEx sysEx(bytes, sizeof(bytes));
  sys.SetSysExData(sysEx);
  DCsqChannelMode mode;
  mode.SetBasicChannel(2);
  mode.SetMode4Channels(4);
  mode.SetDevice(3);  // not stored
  DCsqWave wave;
  MD_DSParams params{-100, -2000, 300};
  wave.SetDSParams(params);

  struct Case {
    DCsqBase* data;
    const char* name;
    Bytes own;
  };
  const Case cases[] = {
      {&midi, "DCsqMidi", ByteWriter().u32(0x407BB3).get()},
      {&note, "DCsqNote", ByteWriter().u32(0x643C90).u32(0x203C80).get()},
      {&sys, "DCsqSysMsg", ByteWriter().u32(0).u32(4).u8(0xF0).u8(0x43).u8(0x10).u8(0xF7).get()},
      {&mode, "DCsqChannelMode", ByteWriter().u32(0).u8(2).u8(4).get()},
      {&wave, "DCsqWave", ByteWriter().u32((DWORD)-100).u32((DWORD)-2000).u32(300).get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes got = Written(c.data);
    const size_t head = 6 + strlen(c.name) + 10;  // class tag, flags, value, null owner
    ASSERT_EQ(got.size(), head + c.own.size());
    EXPECT_EQ(Bytes(got.begin() + (long)head, got.end()), c.own);
  }
  // Classes with nothing of their own write the DCBase part only.
  DCsqKey key;
  DCsqMeter meter;
  DCsqText text;
  DCsqLyric lyric;
  DCsqTempo tempo;
  DCsqFilter filter;
  DCsqDynamic dynamic;
  DCsqTranspose transpose;
  DCsqFlowControl flow;
  DCsqBankLSB lsb;
  for (DCsqBase* d :
       std::initializer_list<DCsqBase*>{&key, &meter, &text, &lyric, &tempo, &filter, &dynamic, &transpose, &flow}) {
    SCOPED_TRACE(d->GetRuntimeClass()->m_lpszClassName);
    EXPECT_EQ(Written(d).size(), 6 + strlen(d->GetRuntimeClass()->m_lpszClassName) + 10);
  }
  EXPECT_EQ(Written(&lsb).size(), 6 + strlen("DCsqBankLSB") + 10 + 4);
}

TEST_F(Archive, CurrentFormsReadBackTheSameValues) {
  DCsqNote note;
  note.GetNoteOnData() = FCMidi((DWORD)0x643C90);
  note.GetNoteOffData() = FCMidi((DWORD)0x203C80);
  auto back = Read(Written(&note), 4);
  ASSERT_NE(As<DCsqNote>(back), nullptr);
  EXPECT_TRUE(*As<DCsqNote>(back) == note);

  DCsqSysMsg sys;
  std::vector<unsigned char> long_(300, 0x11);
  long_.front() = 0xF0;
  long_.back() = 0xF7;
  FCMidiSysEx sysEx(long_.data(), (unsigned)long_.size());
  sys.SetSysExData(sysEx);
  back = Read(Written(&sys), 4);
  ASSERT_EQ(As<DCsqSysMsg>(back)->GetSysExData().GetSysExBufLength(), 300u);
  EXPECT_EQ(memcmp(As<DCsqSysMsg>(back)->GetSysExData().GetSysExBuf(), long_.data(), 300), 0);

  DCsqChannelMode mode;
  mode.SetBasicChannel(9);
  mode.SetMode4Channels(DCsqChannelMode::kAllChannels);
  mode.SetDevice(5);
  back = Read(Written(&mode), 4);
  EXPECT_EQ(As<DCsqChannelMode>(back)->GetBasicChannel(), 9);
  EXPECT_EQ(As<DCsqChannelMode>(back)->GetMode4Channels(), 255);  // the stored byte is kept
  EXPECT_EQ(As<DCsqChannelMode>(back)->GetDevice(), 0);

  DCsqWave wave;
  MD_DSParams params{-100, -2000, 300};
  wave.SetDSParams(params);
  back = Read(Written(&wave), 4);
  EXPECT_EQ(As<DCsqWave>(back)->GetDSParams().pan, -100);
  EXPECT_EQ(As<DCsqWave>(back)->GetDSParams().volume, -2000);
  EXPECT_EQ(As<DCsqWave>(back)->GetDSParams().frequency, 300);

  DCsqFlowControl flow;
  flow.SetEnabled(0);
  flow.SetLoop(1);
  flow.SetNumRepetitions(3);
  back = Read(Written(&flow), 4);
  EXPECT_EQ(As<DCsqFlowControl>(back)->IsEnabled(), 0);
  EXPECT_EQ(As<DCsqFlowControl>(back)->LoopSet(), 1);
  EXPECT_EQ(As<DCsqFlowControl>(back)->GetNumRepetitions(), 3);
}

TEST_F(Archive, AccentKeepsItsFilterObjectAndIsEnabledAfterThePostPass) {
  ECAccent* accent = new ECAccent(0);  // staccato
  accent->Ref();
  DCsqAccent* data = static_cast<DCsqAccent*>(accent->GetData(0, 1));
  LCsqAccent* filter = static_cast<LCsqAccent*>(data->GetFilter());
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->IsEnabled(), 1);
  EXPECT_FLOAT_EQ(filter->GetDurationChange(), 0.5f);
  filter->SetDurationChange(0.25f);
  filter->SetEnabled(0);
  // The element is known to the archive before its data, as in a document.
  const Bytes bytes = StoreBytes([&](CArchive& ar) {
    ar.MapObject(accent);
    ar.WriteObject(data);
    data->PostSerialize(ar);
  });
  {
    ActiveVersion active(4);
    LoadBytes(bytes, [&](CArchive& ar) {
      ar.MapObject(accent);
      std::unique_ptr<DCsqBase> back(static_cast<DCsqBase*>(ar.ReadObject(RUNTIME_CLASS(DCsqBase))));
      LCsqAccent* read = dynamic_cast<LCsqAccent*>(back->GetFilter());
      ASSERT_NE(read, nullptr);
      EXPECT_FLOAT_EQ(read->GetDurationChange(), 0.25f);
      EXPECT_EQ(read->IsEnabled(), 0);
      back->PostSerialize(ar);
      EXPECT_EQ(back->GetFilter(), read);
      EXPECT_EQ(read->IsEnabled(), 1);
    });
  }
  accent->Unref(1);
}

// Old documents, from byte fixtures.
TEST_F(Archive, OlderFormsFromByteFixtures) {
  // System message, version 1: the length sits in bits 4-31 of a value word.
  auto back = Read(OldHead("DCsqSysMsg").u32(0).u32(3u << 4).u8(0xF0).u8(0x01).u8(0xF7).get(), 1);
  ASSERT_NE(As<DCsqSysMsg>(back), nullptr);
  EXPECT_EQ(As<DCsqSysMsg>(back)->GetSysExData().GetSysExBufLength(), 3u);
  EXPECT_EQ(As<DCsqSysMsg>(back)->GetSysExData().GetSysExBuf()[1], 0x01);

  // Channel mode, version 3: the message only; basic channel 0, count 1.
  ULONGLONG left = 99;
  back = Read(Head("DCsqChannelMode").u32(0x7CB0).get(), 3, &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(As<DCsqChannelMode>(back)->GetBasicChannel(), 0);
  EXPECT_EQ(As<DCsqChannelMode>(back)->GetMode4Channels(), 1);
  EXPECT_EQ(As<DCsqChannelMode>(back)->GetMidiData().GetValue(), 0x7CB0u);

  // Tempo, version 2: a percent change.
  back = Read(OldHead("DCsqTempo").f32(-40.0f).get(), 2, &left);
  EXPECT_EQ(left, 0u);
  DCsqTempo plain;
  EXPECT_FALSE(*As<DCsqTempo>(back) == plain);

  // Wave, version 1: nothing after the base.
  back = Read(OldHead("DCsqWave").get(), 1, &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(As<DCsqWave>(back)->GetDSParams().pan, 0);

  // Filter data, version 2: a list of old filters, read and put aside.
  const int before = DCsqBase::GetDiscardedObjectCount();
  back = Read(OldHead("DCsqFilter").u16(2).cls("LCBase").u8(1).u8(0).u16(0x8000 | 3).u8(0).u8(7).get(), 2, &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(back->GetFilter(), nullptr);
  EXPECT_EQ(DCsqBase::GetDiscardedObjectCount(), before + 2);

  // Dynamic, version 2: the filter list, an old message object, a percent change.
  back = Read(OldHead("DCsqDynamic").u16(0).cls("DCsqMidi").u32(0).base(0).u32(0x90).f32(12.5f).get(), 2, &left);
  EXPECT_EQ(left, 0u);
  EXPECT_FLOAT_EQ(As<DCsqDynamic>(back)->GetPercentChange(), 12.5f);

  // Transposition: an old filter object in versions 1 and 2, and in version 0
  // only when the class was stored with a schema above 1.
  back = Read(OldHead("DCsqTranspose").u16(0).cls("LCBase").u8(1).u8(0).get(), 1, &left);
  EXPECT_EQ(left, 0u);
  ByteWriter v0(OldHead("DCsqTranspose"));
  back = Read(v0.u16(0).cls("LCBase").u8(1).u8(0).get(), 0, &left);
  EXPECT_EQ(left, 0u);
  ByteWriter v0s1;
  v0s1.cls("DCsqTranspose", 1).u32(0).base(0).u16(0);
  back = Read(v0s1.get(), 0, &left);
  EXPECT_EQ(left, 0u);

  // Flow control: a disabled repeat of version 3 loads enabled; of 4, disabled.
  back = Read(Head("DCsqFlowControl").get(), 3);
  EXPECT_EQ(As<DCsqFlowControl>(back)->IsEnabled(), 1);
  ByteWriter disabled;
  disabled.cls("DCsqFlowControl").base(0x10000);
  back = Read(disabled.get(), 4);
  EXPECT_EQ(As<DCsqFlowControl>(back)->IsEnabled(), 0);
  back = Read(disabled.get(), 3);
  EXPECT_EQ(As<DCsqFlowControl>(back)->IsEnabled(), 1);
}

TEST_F(Archive, OldAccentGetsAnEnabledFilterFromItsElementAfterThePostPass) {
  ECAccent* accent = new ECAccent(1);  // marcato
  accent->Ref();
  // Version 2: the spare word, the DCBase part, an empty old filter list;
  // the post pass then reads two null links.
  {
    ActiveVersion active(2);
    ByteWriter f;
    f.cls("DCsqAccent").u32(0).u32(1).u32(0x0C).null().u16(0);
    LoadBytes(f.get(), [&](CArchive& ar) {
      std::unique_ptr<DCsqBase> back(static_cast<DCsqBase*>(ar.ReadObject(RUNTIME_CLASS(DCsqBase))));
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->GetFilter(), nullptr);
      back->DCBase::SetOwner(accent);
      CMemFile links;
      CArchive post(&links, CArchive::store);
      post.WriteObject(nullptr);
      post.WriteObject(nullptr);
      post.Close();
      links.SeekToBegin();
      CArchive postLoad(&links, CArchive::load);
      back->PostSerialize(postLoad);
      postLoad.Close();
      LCsqAccent* filter = dynamic_cast<LCsqAccent*>(back->GetFilter());
      ASSERT_NE(filter, nullptr);
      EXPECT_EQ(filter->IsEnabled(), 1);
      EXPECT_FLOAT_EQ(filter->GetVelocityOnChange(), 1.5f);
    });
  }
  accent->Unref(1);
}

TEST_F(Archive, DamagedCountsAndObjectsAreArchiveErrors) {
  // A system-exclusive length beyond the bytes left, in both forms.
  EXPECT_EQ(ReadFailure(Head("DCsqSysMsg").u32(0).u32(1000).u8(0xF0).get(), 4), CArchiveException::endOfFile);
  EXPECT_EQ(ReadFailure(Head("DCsqSysMsg").u32(0).u32(0xFFFFFFFF).get(), 4), CArchiveException::endOfFile);
  EXPECT_EQ(ReadFailure(OldHead("DCsqSysMsg").u32(0).u32(0xFFFFFFF0).get(), 1), CArchiveException::endOfFile);
  // An old filter list longer than the data.
  EXPECT_EQ(ReadFailure(OldHead("DCsqFilter").u16(5000).get(), 2), CArchiveException::endOfFile);
  EXPECT_EQ(ReadFailure(OldHead("DCsqFilter").u16(0xFFFF).u32(0x7FFFFFFF).get(), 2), CArchiveException::endOfFile);
  // An articulation filter of another class, or one shared with an object read before.
  EXPECT_EQ(ReadFailure(Head("DCsqAccent").cls("LCBase").u8(1).u8(0).get(), 4), CArchiveException::badClass);
  EXPECT_EQ(ReadFailure(Head("DCsqAccent").ref(2).get(), 4), CArchiveException::badIndex);
  // An old filter list entry that is a reference to the data itself.
  EXPECT_EQ(ReadFailure(OldHead("DCsqFilter").u16(1).ref(2).get(), 2), CArchiveException::badIndex);
  // A discarded old object that is not a filter.
  EXPECT_EQ(ReadFailure(OldHead("DCsqFilter").u16(1).cls("DCsqMidi").u32(0).base(0).u32(0).get(), 2),
            CArchiveException::badClass);
  // Cut short.
  EXPECT_EQ(ReadFailure(Head("DCsqNote").u32(0x90).get(), 4), CArchiveException::endOfFile);
  EXPECT_EQ(ReadFailure(Head("DCsqChannelMode").u32(0xB0).u8(1).get(), 4), CArchiveException::endOfFile);
}

TEST_F(Archive, ALinkToAnythingButEngineDataIsAnArchiveError) {
  DCsqNote data;
  // The first link refers to an object of another class read before.
  ByteWriter w;
  w.cls("LCBase").u8(1).u8(0).ref(2).null();
  const int cause = ArchiveFailure([&] {
    LoadBytes(w.get(), [&](CArchive& ar) {
      std::unique_ptr<CObject> other(ar.ReadObject(nullptr));
      ar.ClaimObject(other.get());  // the test owns it, not the failed load
      data.PostSerialize(ar);
    });
  });
  EXPECT_EQ(cause, CArchiveException::badClass);
  // A link that brings a new object with it reads as no link.
  ByteWriter fresh;
  fresh.cls("DCsqNote").base(0).u32(0).u32(0).null();
  const int before = DCsqBase::GetDiscardedObjectCount();
  {
    ActiveVersion active(4);
    LoadBytes(fresh.get(), [&](CArchive& ar) { data.PostSerialize(ar); });
  }
  EXPECT_EQ(data.GetPrev(), nullptr);
  EXPECT_EQ(data.GetNext(), nullptr);
  EXPECT_EQ(DCsqBase::GetDiscardedObjectCount(), before + 1);
}

}  // namespace archive_test

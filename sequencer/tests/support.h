// Helpers of the sequencer tests: archives in memory, byte fixtures in the
// archive format, the active document version, a small performance whose
// elements carry engine data, and an engine with its protected parts open.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqBase.h"
#include "sequencer/Sequencer.h"

typedef std::vector<BYTE> Bytes;

inline Bytes StoreBytes(const std::function<void(CArchive&)>& fn) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    fn(ar);
    ar.Close();
  }
  Bytes bytes((size_t)file.GetLength());
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), (UINT)bytes.size());
  return bytes;
}

// Runs fn over the bytes; returns the bytes left unread.
inline ULONGLONG LoadBytes(Bytes bytes, const std::function<void(CArchive&)>& fn) {
  CMemFile file(bytes.empty() ? nullptr : bytes.data(), (UINT)bytes.size());
  CArchive ar(&file, CArchive::load);
  fn(ar);
  const ULONGLONG left = ar.GetBytesRemaining();
  ar.Close();
  return left;
}

// The cause of the archive exception fn throws, or -1.
inline int ArchiveFailure(const std::function<void()>& fn) {
  try {
    fn();
  } catch (CArchiveException* e) {
    const int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

class ByteWriter {
 public:
  ByteWriter& u8(unsigned v) {
    m_bytes.push_back((BYTE)v);
    return *this;
  }
  ByteWriter& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  ByteWriter& u32(DWORD v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ByteWriter& f32(float f) {
    DWORD v;
    memcpy(&v, &f, 4);
    return u32(v);
  }
  ByteWriter& f64(double d) {
    unsigned long long v;
    memcpy(&v, &d, 8);
    return u32((DWORD)v).u32((DWORD)(v >> 32));
  }
  // A new-class tag with its schema and name.
  ByteWriter& cls(const char* name, unsigned schema = 2) {
    u16(0xFFFF).u16(schema).u16((unsigned)strlen(name));
    for (const char* p = name; *p; ++p) u8((BYTE)*p);
    return *this;
  }
  ByteWriter& ref(unsigned index) { return u16(index); }
  ByteWriter& null() { return u16(0); }
  // The DCBase part: field flags, the value word, the owner reference.
  ByteWriter& base(int value, unsigned owner = 0) { return u32(1).u32((DWORD)value).u16(owner); }
  const Bytes& get() const { return m_bytes; }

 private:
  Bytes m_bytes;
};

// The active performance of the given document version for the scope.
class ActiveVersion {
 public:
  explicit ActiveVersion(int version) : m_perf(new ECPerformance) {
    m_perf->Ref();
    m_perf->SetVersion(version);
    m_previous = ECPerformance::SetActivePerformance(m_perf);
  }
  ~ActiveVersion() {
    ECPerformance::SetActivePerformance(m_previous);
    m_perf->Unref(1);
  }
  ActiveVersion(const ActiveVersion&) = delete;
  ActiveVersion& operator=(const ActiveVersion&) = delete;

 private:
  ECPerformance* m_perf;
  ECPerformance* m_previous;
};

// Registers the engine data classes once for the whole test program.
inline void RegisterEngineData() {
  static const int registered = InitSequencer();
  (void)registered;
}

// The engine with its protected parts reachable.
class TestSequence : public CSequence {
 public:
  using CSequence::_AddState;
  using CSequence::_ClearState;
  void SetWriteTrack(int track) { m_nWriteTrack = track; }
  void SetUnwrappedOffset(float offset) { m_unwrappedOffset = offset; }
  void SetLoopMarks(DCsqBase* start, DCsqBase* end) {
    m_pLoopStart = start;
    m_pLoopEnd = end;
  }
};

// A performance held by the test whose elements hang directly below it.
class ScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEngineData();
    perf = new ECPerformance;
    perf->Ref();
    seq.Attach(perf);
  }
  void TearDown() override {
    seq.Detach();
    perf->RemoveChildren(1);
    perf->Unref(1);
  }

  // Adds the element at the time (unsorted, in call order) and returns it.
  template <class T>
  T* Add(T* element, float time, ECBase* parent = nullptr) {
    MCTime t(time);
    element->SetTime(&t);
    (parent ? parent : perf)->AddChild(element, 0);
    return element;
  }
  // The element's engine data, made when missing.
  template <class T = DCsqBase>
  static T* Data(ECBase* element) {
    return dynamic_cast<T*>(element->GetData(0, 1));
  }
  // The play list from the head, at most 1000 entries.
  std::vector<DCsqBase*> Order() {
    std::vector<DCsqBase*> out;
    for (DCsqBase* d = seq.GetHead(); d && out.size() < 1000; d = d->GetNext()) out.push_back(d);
    return out;
  }
  // Whether every link agrees with its neighbour's and the tail ends the list.
  bool LinksAgree() {
    std::vector<DCsqBase*> list = Order();
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i]->GetPrev() != (i ? list[i - 1] : nullptr)) return false;
    }
    return list.empty() ? seq.GetTail() == nullptr : seq.GetTail() == list.back();
  }

  ECPerformance* perf = nullptr;
  TestSequence seq;
};

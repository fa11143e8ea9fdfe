// Helpers shared by the element-model tests: archives in memory, byte fixtures
// in the archive format, the active document version, and test kinds.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCLoadScope.h"
#include "platform/archive.h"
#include "platform/file.h"

typedef std::vector<BYTE> Bytes;

// Runs fn with a storing archive and returns what it wrote.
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

// Runs fn with a loading archive over the bytes; returns the bytes left unread.
// When fn throws, what the archive made is let go (as a document does) before
// the exception goes on.
inline ULONGLONG LoadBytes(Bytes bytes, const std::function<void(CArchive&)>& fn) {
  CMemFile file(bytes.empty() ? nullptr : bytes.data(), (UINT)bytes.size());
  CArchive ar(&file, CArchive::load);
  MCLoadScope scope(ar);
  try {
    fn(ar);
  } catch (...) {
    scope.ReleaseAll();
    throw;
  }
  const ULONGLONG left = ar.GetBytesRemaining();
  ar.Close();
  return left;
}

// The cause of the archive exception that fn throws, or -1 when it throws none.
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

// Builds byte fixtures in the archive format, little-endian.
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
  // A new-class tag with its schema and name (the object's fields follow).
  ByteWriter& cls(const char* name, unsigned schema = 2) {
    u16(0xFFFF).u16(schema).u16((unsigned)strlen(name));
    for (const char* p = name; *p; ++p) u8((BYTE)*p);
    return *this;
  }
  // A reference to the object or class entered at that index (from 1).
  ByteWriter& ref(unsigned index) { return u16(index); }
  ByteWriter& classRef(unsigned index) { return u16(0x8000 | index); }
  ByteWriter& null() { return u16(0); }
  ByteWriter& bytes(const Bytes& b) {
    m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    return *this;
  }
  const Bytes& get() const { return m_bytes; }

 private:
  Bytes m_bytes;
};

// Makes a performance of the given document version the active one for the
// scope, as the document does before it reads.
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

// An element kind with a chosen event id (written with it), so that tests can
// build measures, notes, beams and envelopes. Counts the live instances.
class TestKind : public ECWithTimeChild {
  DECLARE_SERIAL(TestKind)
 public:
  TestKind() : m_id(0) { ++s_live; }
  explicit TestKind(int id, float time = -1.0f) : m_id(id) {
    ++s_live;
    if (time >= 0) m_time = time;
  }
  ~TestKind() override { --s_live; }
  int GetEventId() const override { return m_id; }
  void Serialize(CArchive& ar) override {
    ECWithTimeChild::Serialize(ar);
    if (ar.IsStoring())
      ar << m_id;
    else
      ar >> m_id;
  }

  static int s_live;

 private:
  int m_id;
};

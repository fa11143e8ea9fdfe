// Archive helpers shared by the tests of every library built on the element
// model: archives in memory, byte fixtures in the archive format, the cause of
// an archive exception, and the active document version.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCLoadScope.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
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
  ByteWriter& i16(int v) { return u16((unsigned)v & 0xFFFF); }
  ByteWriter& u32(DWORD v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ByteWriter& i32(int v) { return u32((DWORD)v); }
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
  // The per-view data part: field flags, the value word, the owner reference.
  ByteWriter& base(int value, unsigned owner = 0) { return u32(1).u32((DWORD)value).u16(owner); }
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

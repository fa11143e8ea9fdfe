// Helpers shared by the layout tests: archives in memory and byte fixtures in
// the archive format.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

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
inline ULONGLONG LoadBytes(Bytes bytes, const std::function<void(CArchive&)>& fn) {
  CMemFile file(bytes.empty() ? nullptr : bytes.data(), (UINT)bytes.size());
  CArchive ar(&file, CArchive::load);
  fn(ar);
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

// Whether fn is refused as an argument outside the collection.
inline bool RefusedArgument(const std::function<void()>& fn) {
  try {
    fn();
  } catch (CInvalidArgException* e) {
    e->Delete();
    return true;
  }
  return false;
}

// Builds byte fixtures, little-endian.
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
  // A new-class tag with its schema and name (the object's fields follow).
  ByteWriter& cls(const char* name, unsigned schema = 0) {
    u16(0xFFFF).u16(schema).u16((unsigned)strlen(name));
    for (const char* p = name; *p; ++p) u8((BYTE)*p);
    return *this;
  }
  ByteWriter& bytes(const Bytes& b) {
    m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    return *this;
  }
  const Bytes& get() const { return m_bytes; }

 private:
  Bytes m_bytes;
};

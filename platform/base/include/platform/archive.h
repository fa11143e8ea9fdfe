// CArchive: the framework's persistent object format over a CFile, byte for
// byte and little-endian.
//
// Objects: a null pointer is the tag 0x0000. An object's first appearance is
// its class (a new-class tag 0xFFFF, the schema as 16 bits, the name's length
// as 16 bits and the name's bytes; or, when the class was written before, the
// class-reference tag 0x8000 | index) followed by the object's own fields; a
// later appearance is the object-reference tag, its index. Classes and objects
// share one index counter that starts at 1. Indexes of 0x7FFF and above are
// written as 0x7FFF followed by 32 bits (with 0x80000000 set for a class).
// Counts are 16 bits, or 0xFFFF and 32 bits. Strings are stored in
// windows-1252 when every character fits, otherwise in the wide form (UTF-16).
//
// A damaged archive never makes the reader read past its data or allocate
// without bound: truncated data, unknown classes, bad tags and counts beyond
// the data left throw a CArchiveException*.
#pragma once

#include <bit>
#include <concepts>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/object.h"

static_assert(std::endian::native == std::endian::little, "the archive format is little-endian");

class CDocument;

template <class T>
inline constexpr bool pf_dependent_true = true;

class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };

  // nBufSize: the size of the archive's buffer in bytes.
  CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096);
  // Flushes a storing archive that was not closed (unless bNoFlushOnDelete);
  // an error then is only traced, so close archives explicitly.
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  CFile* GetFile() const { return m_pFile; }

  // Storing: writes the buffer to the file. Loading: gives back to the file
  // what was buffered but not read, so the file's position is the archive's
  // and the file can be read directly.
  void Flush();
  // Flushes and detaches from the file (which stays open).
  void Close();
  // Detaches from the file without flushing.
  void Abort();

  // Raw bytes. Read returns how many bytes were read (fewer at the end of the
  // data); it does not throw at the end.
  UINT Read(void* lpBuf, UINT nMax);
  void Write(const void* lpBuf, UINT nMax);
  // Text lines. WriteString writes the text without a terminator; ReadString
  // reads up to a line feed, which it drops together with a carriage return
  // before it, and returns FALSE when nothing was left to read.
  void WriteString(LPCTSTR lpsz);
  BOOL ReadString(CString& rString);
  // Reads at most nMax - 1 bytes of one line, keeping its line feed; null at the end.
  LPTSTR ReadString(LPTSTR lpsz, UINT nMax);

  // Scalars, little-endian. bool is one byte; int and LONG are 32 bits.
  CArchive& operator<<(BYTE v) { return PutScalar(v); }
  CArchive& operator<<(WORD v) { return PutScalar(v); }
  CArchive& operator<<(short v) { return PutScalar(v); }
  CArchive& operator<<(int v) { return PutScalar(v); }
  CArchive& operator<<(UINT v) { return PutScalar(v); }
  CArchive& operator<<(char v) { return PutScalar(v); }
  CArchive& operator<<(bool v) { return PutScalar((BYTE)(v ? 1 : 0)); }
  CArchive& operator<<(float v) { return PutScalar(v); }
  CArchive& operator<<(double v) { return PutScalar(v); }
  CArchive& operator<<(long long v) { return PutScalar(v); }
  CArchive& operator<<(unsigned long long v) { return PutScalar(v); }
  // Text given as a C string is stored as a CString (not as a pointer turned bool).
  CArchive& operator<<(const char* lpsz);

  CArchive& operator>>(BYTE& v) { return GetScalar(v); }
  CArchive& operator>>(WORD& v) { return GetScalar(v); }
  CArchive& operator>>(short& v) { return GetScalar(v); }
  CArchive& operator>>(int& v) { return GetScalar(v); }
  CArchive& operator>>(UINT& v) { return GetScalar(v); }
  CArchive& operator>>(char& v) { return GetScalar(v); }
  CArchive& operator>>(bool& v) {
    BYTE b;
    GetScalar(b);
    v = b != 0;
    return *this;
  }
  CArchive& operator>>(float& v) { return GetScalar(v); }
  CArchive& operator>>(double& v) { return GetScalar(v); }
  CArchive& operator>>(long long& v) { return GetScalar(v); }
  CArchive& operator>>(unsigned long long& v) { return GetScalar(v); }

  // `long` is 64 bits here but 32 bits in the formats the suite's code was
  // written for, so it is refused at compile time. (While LONGLONG itself is
  // spelled `long`, the two cannot be told apart and `long` is 64 bits.)
  template <class T>
  requires(std::same_as<T, long> || std::same_as<T, unsigned long>) CArchive& operator<<(T v) {
    static_assert(pf_dependent_true<T> && std::is_same_v<LONGLONG, long>,
                  "long is 64 bits on Linux: store LONG (32 bits) or LONGLONG (64 bits)");
    return PutScalar(v);
  }
  template <class T>
  requires(std::same_as<T, long> || std::same_as<T, unsigned long>) CArchive& operator>>(T& v) {
    static_assert(pf_dependent_true<T> && std::is_same_v<LONGLONG, long>,
                  "long is 64 bits on Linux: load LONG (32 bits) or LONGLONG (64 bits)");
    return GetScalar(v);
  }

  // Object pointers of any class derived from CObject. Loading asks for T's
  // own class, so an object of another class throws badClass.
  template <class T>
  requires std::derived_from<T, CObject> CArchive& operator<<(const T* pOb) {
    WriteObject(pOb);
    return *this;
  }
  template <class T>
  requires std::derived_from<T, CObject> CArchive& operator>>(T*& pOb) {
    static_assert(std::is_same_v<typename T::PfThisClass, T>,
                  "the class needs DECLARE_DYNAMIC, DECLARE_DYNCREATE or DECLARE_SERIAL of its own");
    pOb = static_cast<T*>(ReadObject(T::GetThisClass()));
    return *this;
  }
  // Other pointers are not archived (they would silently become a bool).
  template <class T>
  requires(!std::derived_from<T, CObject> && !std::is_same_v<std::remove_cv_t<T>, char>) CArchive& operator<<(
      const T* p) = delete;

  // Objects and classes.
  void WriteObject(const CObject* pOb);
  // Reads an object (or a reference to one read before, or null). With a
  // requested class, an object of another class throws badClass.
  CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
  void WriteClass(const CRuntimeClass* pClassRef);
  // Reads a class tag. pSchema gets the schema stored with the class (without
  // it, the schema is kept for GetObjectSchema). pObTag, when given, receives
  // an object tag instead of throwing badIndex (the function then returns null).
  CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                           DWORD* pObTag = nullptr);
  // WriteClass when storing, ReadClass when loading.
  void SerializeClass(const CRuntimeClass* pClassRef);
  // The schema read for the object being loaded; the call resets it to
  // (UINT)-1, so only the first call gets it.
  UINT GetObjectSchema();
  void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }
  // Enters an object in the map as if it had been written or read, so that
  // later references to it are back-references.
  void MapObject(const CObject* pOb);

  // Loading. An object that ReadObject made belongs to nobody until an owner
  // takes it over: the owner claims it, and a second claim (a damaged archive
  // naming one object for two owners) returns false. After a failed load the
  // caller releases what the archive made: the objects of GetCreatedObjects
  // that no owner claimed are its own, the others go with their owners.
  bool ClaimObject(const CObject* pOb);
  bool IsClaimed(const CObject* pOb) const { return m_claimed.count(pOb) != 0; }
  // The objects ReadObject made, in the order made (not those of MapObject).
  std::vector<CObject*> GetCreatedObjects() const;

  // Counts: 16 bits below 0xFFFF, else 0xFFFF and 32 bits.
  void WriteCount(DWORD_PTR dwCount);
  DWORD_PTR ReadCount();

  // Bytes left to read: in the file after its position, plus those buffered.
  ULONGLONG GetBytesRemaining() const;
  // Throws CArchiveException(endOfFile) when nCount items of at least
  // nMinBytesEach bytes (0 counts as 1) cannot fit in the bytes left to read.
  // Every reader of a count calls it before allocating or looping.
  void CheckCount(ULONGLONG nCount, UINT nMinBytesEach);

  // The length prefix of a string (see the format above); bUnicode tells
  // whether the wide form was read.
  void WriteStringLength(ULONGLONG nLength, bool bUnicode);
  ULONGLONG ReadStringLength(bool& bUnicode);

  CDocument* m_pDocument = nullptr;
  CString m_strFileName;  // named in the exceptions thrown

  // Largest number of classes and objects in one archive.
  static constexpr DWORD nMaxMapCount = 0x3FFFFFFE;

 private:
  template <class T>
  CArchive& PutScalar(T v) {
    if ((size_t)(m_lpBufMax - m_lpBufCur) >= sizeof(T) && IsStoring()) {
      std::memcpy(m_lpBufCur, &v, sizeof(T));
      m_lpBufCur += sizeof(T);
    } else {
      WriteSlow(&v, sizeof(T));
    }
    return *this;
  }
  template <class T>
  CArchive& GetScalar(T& v) {
    if ((size_t)(m_lpBufMax - m_lpBufCur) >= sizeof(T) && IsLoading()) {
      std::memcpy(&v, m_lpBufCur, sizeof(T));
      m_lpBufCur += sizeof(T);
    } else {
      ReadExact(&v, sizeof(T));
    }
    return *this;
  }
  void WriteSlow(const void* p, UINT n);
  void ReadExact(void* p, UINT n);  // throws endOfFile when the data ends
  size_t FillBuffer(size_t nNeeded);
  void CheckStoring() const;
  void CheckLoading() const;
  [[noreturn]] void Throw(int cause) const;
  DWORD NextMapIndex();

  struct LoadEntry {
    void* ptr;
    bool isClass;
    UINT schema;
    bool created = false;  // made by ReadObject
  };

  CFile* m_pFile;
  UINT m_nMode;
  std::unique_ptr<BYTE[]> m_buffer;
  size_t m_nBufSize;
  BYTE* m_lpBufCur;
  BYTE* m_lpBufMax;  // loading: end of the buffered data; storing: end of the buffer
  UINT m_nObjectSchema = (UINT)-1;
  DWORD m_nMapCount = 1;  // the next index; 0 is the null tag
  std::unordered_map<const void*, DWORD> m_storeMap;
  std::vector<LoadEntry> m_loadArray;
  std::unordered_set<const void*> m_claimed;
};

// Strings: windows-1252 when every character fits, else the wide form; read
// into UTF-8 from either.
CArchive& operator<<(CArchive& ar, const CString& s);
CArchive& operator>>(CArchive& ar, CString& s);

// MCByteSizedArray: the layout engine's growable array for its many small
// lists. Size, capacity and grow-by step share one 32-bit word (bits 0-9,
// 10-19 and 20-29), which keeps each array small and limits it to 1023
// elements. Buffer<TYPE, N>: a fixed array of N elements, used as an element
// type.
//
// Sizes and indexes outside the array's range are refused with a
// CInvalidArgException and leave the array as it was; a stored count above the
// limit fails the load with a CArchiveException.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/object.h"
#include "platform/types.h"

template <class TYPE, int N>
struct Buffer {
  TYPE m_data[N];

  static constexpr int GetSize() { return N; }
  TYPE& operator[](int i) { return m_data[i]; }
  const TYPE& operator[](int i) const { return m_data[i]; }
};

template <class TYPE, class ARG_TYPE = const TYPE&>
class MCByteSizedArray : public CObject {
 public:
  // The largest number of elements the packed word can describe.
  static constexpr int kMaxSize = 1023;

  MCByteSizedArray() noexcept : m_pData(nullptr), m_word(0) {}
  MCByteSizedArray(const MCByteSizedArray& other) : MCByteSizedArray() { Copy(other); }
  MCByteSizedArray(MCByteSizedArray&& other) noexcept : m_pData(other.m_pData), m_word(other.m_word) {
    other.m_pData = nullptr;
    other.m_word = 0;
  }
  MCByteSizedArray& operator=(const MCByteSizedArray& other) {
    Copy(other);
    return *this;
  }
  MCByteSizedArray& operator=(MCByteSizedArray&& other) noexcept {
    std::swap(m_pData, other.m_pData);
    std::swap(m_word, other.m_word);
    return *this;
  }
  ~MCByteSizedArray() override { Release(); }

  int GetSize() const { return (int)(m_word & kField); }
  int GetCapacity() const { return (int)((m_word >> 10) & kField); }
  int GetGrowBy() const { return (int)((m_word >> 20) & kField); }
  int GetUpperBound() const { return GetSize() - 1; }
  TYPE* GetData() { return m_pData; }
  const TYPE* GetData() const { return m_pData; }

  // Element access; the index must lie below the size.
  TYPE& operator[](int index) { return m_pData[index]; }
  const TYPE& operator[](int index) const { return m_pData[index]; }
  TYPE& ElementAt(int index) { return m_pData[index]; }
  const TYPE& GetAt(int index) const { return m_pData[index]; }

  // Resizes to newSize (0 frees the storage). A growBy of kMaxSize keeps the
  // grow-by step; any other value replaces it (its low 10 bits; 0 grows by an
  // eighth of the size, at least 4).
  void SetSize(int newSize, int growBy = kMaxSize);
  // Makes this array an element-by-element copy of other.
  void Copy(const MCByteSizedArray& other);
  // Assigns the element at index, growing the array to index + 1 when needed.
  void SetAtGrow(int index, ARG_TYPE element);
  // Appends; returns the new element's index.
  int Add(ARG_TYPE element) {
    const int index = GetSize();
    SetAtGrow(index, element);
    return index;
  }
  // Inserts count copies of element at index (beyond the end, the gap is
  // filled with default elements).
  void InsertAt(int index, ARG_TYPE element, int count = 1);
  // Removes count elements from index; the later ones move down.
  void RemoveAt(int index, int count = 1);
  void RemoveAll() { SetSize(0); }

  // The count, then the elements' bytes as they lie in storage. Only arrays of
  // plain records have this form; owners of arrays whose elements hold
  // pointers or nested arrays write the elements themselves.
  void Serialize(CArchive& ar) override;

  // Reads a count for an array of this kind: a count above kMaxSize fails the
  // load (genericException), and one that the data left cannot hold with at
  // least minBytesEach bytes per element fails it with endOfFile.
  static int ReadArrayCount(CArchive& ar, UINT minBytesEach);

 private:
  static constexpr DWORD kField = 0x3FF;

  void SetWord(int size, int capacity, int growBy) {
    m_word = ((DWORD)size & kField) | (((DWORD)capacity & kField) << 10) | (((DWORD)growBy & kField) << 20);
  }
  static TYPE* Allocate(int count) {
    static_assert(alignof(TYPE) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned element type");
    void* p = ::operator new((size_t)count * sizeof(TYPE), std::nothrow);
    if (!p) AfxThrowMemoryException();
    return static_cast<TYPE*>(p);
  }
  // Zeroes and default-constructs the slots [from, to).
  void ConstructRange(int from, int to) {
    for (int i = from; i < to; ++i) {
      std::memset(static_cast<void*>(m_pData + i), 0, sizeof(TYPE));
      ::new (static_cast<void*>(m_pData + i)) TYPE();
    }
  }
  void DestroyRange(int from, int to) {
    if constexpr (!std::is_trivially_destructible_v<TYPE>) {
      for (int i = from; i < to; ++i) m_pData[i].~TYPE();
    }
  }
  // Keeps the first newSize elements and the storage.
  void Shrink(int newSize) {
    DestroyRange(newSize, GetSize());
    SetWord(newSize, GetCapacity(), GetGrowBy());
  }
  void Release() {
    if (m_pData) {
      DestroyRange(0, GetSize());
      ::operator delete(static_cast<void*>(m_pData));
      m_pData = nullptr;
    }
  }

  TYPE* m_pData;
  DWORD m_word;
};

template <class TYPE, class ARG_TYPE>
void MCByteSizedArray<TYPE, ARG_TYPE>::SetSize(int newSize, int growBy) {
  if (newSize < 0 || newSize > kMaxSize) AfxThrowInvalidArgException();
  const int step = growBy != kMaxSize ? (growBy & (int)kField) : GetGrowBy();
  const int size = GetSize();
  const int capacity = GetCapacity();

  if (newSize == 0) {
    Release();
    SetWord(0, 0, step);
    return;
  }
  if (!m_pData) {
    m_pData = Allocate(newSize);
    SetWord(0, newSize, step);
    ConstructRange(0, newSize);
    SetWord(newSize, newSize, step);
    return;
  }
  if (newSize <= capacity) {
    if (newSize > size)
      ConstructRange(size, newSize);
    else
      DestroyRange(newSize, size);
    SetWord(newSize, capacity, step);
    return;
  }

  int grow = step;
  if (grow == 0) grow = std::max(size / 8, 4);
  const int newCapacity = std::min(std::max(capacity + grow, newSize), kMaxSize);
  TYPE* storage = Allocate(newCapacity);
  // Elements move by their own move constructor: they may own memory.
  for (int i = 0; i < size; ++i) {
    ::new (static_cast<void*>(storage + i)) TYPE(std::move(m_pData[i]));
    m_pData[i].~TYPE();
  }
  ::operator delete(static_cast<void*>(m_pData));
  m_pData = storage;
  SetWord(size, newCapacity, step);
  ConstructRange(size, newSize);
  SetWord(newSize, newCapacity, step);
}

template <class TYPE, class ARG_TYPE>
void MCByteSizedArray<TYPE, ARG_TYPE>::Copy(const MCByteSizedArray& other) {
  if (this == &other) return;
  SetSize(other.GetSize());
  for (int i = 0; i < other.GetSize(); ++i) m_pData[i] = other.m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void MCByteSizedArray<TYPE, ARG_TYPE>::SetAtGrow(int index, ARG_TYPE element) {
  if (index < 0 || index >= kMaxSize) AfxThrowInvalidArgException();
  if (index >= GetSize()) {
    TYPE value(element);  // element may lie in the storage that growing replaces
    SetSize(index + 1);
    m_pData[index] = std::move(value);
  } else {
    m_pData[index] = element;
  }
}

template <class TYPE, class ARG_TYPE>
void MCByteSizedArray<TYPE, ARG_TYPE>::InsertAt(int index, ARG_TYPE element, int count) {
  const int size = GetSize();
  if (index < 0 || count < 0 || (long long)std::max(index, size) + count > kMaxSize) AfxThrowInvalidArgException();
  if (count == 0) return;
  TYPE value(element);
  if (index < size) {
    SetSize(size + count);
    std::move_backward(m_pData + index, m_pData + size, m_pData + size + count);
  } else {
    SetSize(index + count);
  }
  for (int i = index; i < index + count; ++i) m_pData[i] = value;
}

template <class TYPE, class ARG_TYPE>
void MCByteSizedArray<TYPE, ARG_TYPE>::RemoveAt(int index, int count) {
  const int size = GetSize();
  if (index < 0 || count < 0 || index + count > size) AfxThrowInvalidArgException();
  if (count == 0) return;
  std::move(m_pData + index + count, m_pData + size, m_pData + index);
  Shrink(size - count);
}

template <class TYPE, class ARG_TYPE>
int MCByteSizedArray<TYPE, ARG_TYPE>::ReadArrayCount(CArchive& ar, UINT minBytesEach) {
  const DWORD_PTR count = ar.ReadCount();
  if (count > (DWORD_PTR)kMaxSize) {
    TRACE("MCByteSizedArray -- a stored count of %llu is beyond the array limit\n", (unsigned long long)count);
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  }
  ar.CheckCount(count, minBytesEach);
  return (int)count;
}

template <class TYPE, class ARG_TYPE>
void MCByteSizedArray<TYPE, ARG_TYPE>::Serialize(CArchive& ar) {
  if constexpr (std::is_trivially_copyable_v<TYPE>) {
    if (ar.IsStoring()) {
      ar.WriteCount((DWORD_PTR)GetSize());
      if (GetSize() > 0) ar.Write(m_pData, (UINT)(GetSize() * sizeof(TYPE)));
    } else {
      const int count = ReadArrayCount(ar, (UINT)sizeof(TYPE));
      SetSize(count);
      const UINT bytes = (UINT)(count * sizeof(TYPE));
      if (count > 0 && ar.Read(m_pData, bytes) != bytes)
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
  } else {
    // The bytes of such elements are no stored form.
    AfxThrowNotSupportedException();
  }
}

// The framework's collections: lists, arrays and hash maps.
//
// One template each holds the implementation (CList, CArray, CMap); the named
// classes (CPtrList, CObArray, CMapStringToPtr, ...) are thin layers over them
// and are instantiated once, in the library. The typed wrappers
// (CTypedPtrList, CTypedPtrArray, CTypedPtrMap) derive from the class they wrap
// and only cast.
//
// Out-of-range access throws CInvalidArgException* (an index outside an array,
// a null position, the head or tail of an empty list); nothing reads outside a
// collection. Serialisable collections store their count (CArchive::WriteCount)
// followed by their elements; loading checks the count against the data left
// before it allocates anything.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/object.h"

// A position in a list or a map: opaque to the caller.
struct PfPosition;
typedef PfPosition* POSITION;
// The position GetStartPosition gives for a map that is not empty.
#define BEFORE_START_POSITION ((POSITION)(INT_PTR)-1)

// ---------------------------------------------------------------------------
// Element serialisation, shared by the collections. CString elements and
// pointers to archivable objects use the archive's forms; other plain types
// are stored as their bytes. Specialise SerializeElements for other types.

template <class T>
inline constexpr bool pf_is_object_ptr =
    std::is_pointer_v<T>&& std::is_base_of_v<CObject, std::remove_cv_t<std::remove_pointer_t<T>>>;

// Raw bytes through the archive (count of bytes may exceed a UINT).
void PfSerializeRaw(CArchive& ar, void* p, size_t nBytes);

template <class TYPE>
void SerializeElements(CArchive& ar, TYPE* pElements, INT_PTR nCount) {
  if constexpr (std::is_same_v<TYPE, CString>) {
    for (INT_PTR i = 0; i < nCount; i++) {
      if (ar.IsStoring())
        ar << pElements[i];
      else
        ar >> pElements[i];
    }
  } else if constexpr (pf_is_object_ptr<TYPE>) {
    typedef std::remove_cv_t<std::remove_pointer_t<TYPE>> T;
    for (INT_PTR i = 0; i < nCount; i++) {
      if (ar.IsStoring()) {
        ar.WriteObject(pElements[i]);
      } else if constexpr (std::is_same_v<typename T::PfThisClass, T>) {
        pElements[i] = static_cast<TYPE>(ar.ReadObject(T::GetThisClass()));
      } else {
        AfxThrowNotSupportedException();  // the class has no run-time class of its own
      }
    }
  } else if constexpr (std::is_trivially_copyable_v<TYPE> && !std::is_pointer_v<TYPE>) {
    PfSerializeRaw(ar, pElements, (size_t)nCount * sizeof(TYPE));
  } else {
    (void)ar;
    (void)pElements;
    if (nCount > 0) AfxThrowNotSupportedException();
  }
}

// The fewest bytes one stored element takes, for CArchive::CheckCount.
template <class TYPE>
constexpr UINT PfMinStoredSize() {
  if constexpr (std::is_arithmetic_v<TYPE>)
    return (UINT)sizeof(TYPE);
  else if constexpr (pf_is_object_ptr<TYPE>)
    return 2;  // a tag
  else
    return 1;  // a string's length byte, or a specialised form
}

// ---------------------------------------------------------------------------
// Lists: doubly linked, one node per element. A position is a node; removing
// the element at a saved position leaves every other position valid.

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
 protected:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    TYPE data;
  };

 public:
  explicit CList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
  ~CList() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  TYPE& GetHead() { return Valid(m_pNodeHead)->data; }
  const TYPE& GetHead() const { return Valid(m_pNodeHead)->data; }
  TYPE& GetTail() { return Valid(m_pNodeTail)->data; }
  const TYPE& GetTail() const { return Valid(m_pNodeTail)->data; }

  TYPE RemoveHead() {
    CNode* node = Valid(m_pNodeHead);
    TYPE value = std::move(node->data);
    RemoveNode(node);
    return value;
  }
  TYPE RemoveTail() {
    CNode* node = Valid(m_pNodeTail);
    TYPE value = std::move(node->data);
    RemoveNode(node);
    return value;
  }

  POSITION AddHead(ARG_TYPE newElement) { return InsertNode(nullptr, m_pNodeHead, newElement); }
  POSITION AddTail(ARG_TYPE newElement) { return InsertNode(m_pNodeTail, nullptr, newElement); }
  // Adds every element of the other list, keeping their order (the list may be this one).
  void AddHead(CList* pNewList) {
    CNode* node = Valid(pNewList)->m_pNodeTail;
    for (INT_PTR n = pNewList->m_nCount; n > 0; n--, node = node->pPrev) AddHead(node->data);
  }
  void AddTail(CList* pNewList) {
    CNode* node = Valid(pNewList)->m_pNodeHead;
    for (INT_PTR n = pNewList->m_nCount; n > 0; n--, node = node->pNext) AddTail(node->data);
  }

  void RemoveAll() {
    CNode* node = m_pNodeHead;
    while (node) {
      CNode* next = node->pNext;
      delete node;
      node = next;
    }
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
  }

  POSITION GetHeadPosition() const { return Pos(m_pNodeHead); }
  POSITION GetTailPosition() const { return Pos(m_pNodeTail); }
  // The element at the position; the position moves on (null after the last).
  TYPE& GetNext(POSITION& rPosition) {
    CNode* node = Node(rPosition);
    rPosition = Pos(node->pNext);
    return node->data;
  }
  const TYPE& GetNext(POSITION& rPosition) const {
    CNode* node = Node(rPosition);
    rPosition = Pos(node->pNext);
    return node->data;
  }
  TYPE& GetPrev(POSITION& rPosition) {
    CNode* node = Node(rPosition);
    rPosition = Pos(node->pPrev);
    return node->data;
  }
  const TYPE& GetPrev(POSITION& rPosition) const {
    CNode* node = Node(rPosition);
    rPosition = Pos(node->pPrev);
    return node->data;
  }
  TYPE& GetAt(POSITION position) { return Node(position)->data; }
  const TYPE& GetAt(POSITION position) const { return Node(position)->data; }
  void SetAt(POSITION pos, ARG_TYPE newElement) { Node(pos)->data = newElement; }
  void RemoveAt(POSITION position) { RemoveNode(Node(position)); }

  // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
  POSITION InsertBefore(POSITION position, ARG_TYPE newElement) {
    if (!position) return AddHead(newElement);
    CNode* node = Node(position);
    return InsertNode(node->pPrev, node, newElement);
  }
  POSITION InsertAfter(POSITION position, ARG_TYPE newElement) {
    if (!position) return AddTail(newElement);
    CNode* node = Node(position);
    return InsertNode(node, node->pNext, newElement);
  }

  // The first position after startAfter (from the head when null) that holds the value.
  POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const {
    CNode* node = startAfter ? Node(startAfter)->pNext : m_pNodeHead;
    for (; node; node = node->pNext)
      if (node->data == searchValue) return Pos(node);
    return nullptr;
  }
  // The position of the element nIndex (from 0), or null when there is none.
  POSITION FindIndex(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
    CNode* node = m_pNodeHead;
    while (nIndex-- > 0) node = node->pNext;
    return Pos(node);
  }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount((DWORD_PTR)m_nCount);
      for (CNode* node = m_pNodeHead; node; node = node->pNext) SerializeElements<TYPE>(ar, &node->data, 1);
    } else {
      DWORD_PTR n = ar.ReadCount();
      ar.CheckCount(n, PfMinStoredSize<TYPE>());
      for (; n > 0; n--) {
        TYPE value{};
        SerializeElements<TYPE>(ar, &value, 1);
        AddTail(value);
      }
    }
  }

 protected:
  static POSITION Pos(CNode* node) { return reinterpret_cast<POSITION>(node); }
  static CNode* Node(POSITION pos) {
    if (!pos) AfxThrowInvalidArgException();
    return reinterpret_cast<CNode*>(pos);
  }
  template <class P>
  static P* Valid(P* p) {
    if (!p) AfxThrowInvalidArgException();
    return p;
  }
  POSITION InsertNode(CNode* prev, CNode* next, ARG_TYPE value) {
    CNode* node = new CNode{next, prev, value};
    (prev ? prev->pNext : m_pNodeHead) = node;
    (next ? next->pPrev : m_pNodeTail) = node;
    m_nCount++;
    return Pos(node);
  }
  void RemoveNode(CNode* node) {
    (node->pPrev ? node->pPrev->pNext : m_pNodeHead) = node->pNext;
    (node->pNext ? node->pNext->pPrev : m_pNodeTail) = node->pPrev;
    delete node;
    m_nCount--;
  }

  CNode* m_pNodeHead = nullptr;
  CNode* m_pNodeTail = nullptr;
  INT_PTR m_nCount = 0;
};

// Untyped pointers; not archived (Serialize stores nothing, as CObject's).
class CPtrList : public CList<void*, void*> {
  DECLARE_DYNAMIC(CPtrList)
 public:
  explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
  void Serialize(CArchive& ar) override;
};

// Objects; archived as the count and one object (or reference) per element.
class CObList : public CList<CObject*, CObject*> {
  DECLARE_SERIAL(CObList)
 public:
  explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

class CStringList : public CList<CString, const CString&> {
  DECLARE_SERIAL(CStringList)
 public:
  explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};

// A list of TYPE pointers over a pointer or object list class BASE_CLASS
// (CPtrList, CObList or a class derived from either with the same members).
template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
 public:
  explicit CTypedPtrList(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}

  TYPE GetHead() { return (TYPE)BASE_CLASS::GetHead(); }
  TYPE GetHead() const { return (TYPE)BASE_CLASS::GetHead(); }
  TYPE GetTail() { return (TYPE)BASE_CLASS::GetTail(); }
  TYPE GetTail() const { return (TYPE)BASE_CLASS::GetTail(); }
  // A base list whose removal may free the element (one holding references)
  // returns nothing, and so does its typed list.
  auto RemoveHead()
      -> std::conditional_t<std::is_void_v<decltype(std::declval<BASE_CLASS&>().RemoveHead())>, void, TYPE> {
    if constexpr (std::is_void_v<decltype(std::declval<BASE_CLASS&>().RemoveHead())>)
      BASE_CLASS::RemoveHead();
    else
      return (TYPE)BASE_CLASS::RemoveHead();
  }
  auto RemoveTail()
      -> std::conditional_t<std::is_void_v<decltype(std::declval<BASE_CLASS&>().RemoveTail())>, void, TYPE> {
    if constexpr (std::is_void_v<decltype(std::declval<BASE_CLASS&>().RemoveTail())>)
      BASE_CLASS::RemoveTail();
    else
      return (TYPE)BASE_CLASS::RemoveTail();
  }
  TYPE GetNext(POSITION& rPosition) { return (TYPE)BASE_CLASS::GetNext(rPosition); }
  TYPE GetNext(POSITION& rPosition) const { return (TYPE)BASE_CLASS::GetNext(rPosition); }
  TYPE GetPrev(POSITION& rPosition) { return (TYPE)BASE_CLASS::GetPrev(rPosition); }
  TYPE GetPrev(POSITION& rPosition) const { return (TYPE)BASE_CLASS::GetPrev(rPosition); }
  TYPE GetAt(POSITION position) { return (TYPE)BASE_CLASS::GetAt(position); }
  TYPE GetAt(POSITION position) const { return (TYPE)BASE_CLASS::GetAt(position); }
  void SetAt(POSITION pos, TYPE newElement) { BASE_CLASS::SetAt(pos, newElement); }
  POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(newElement); }
  POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(newElement); }
  void AddHead(CTypedPtrList* pNewList) { BASE_CLASS::AddHead(pNewList); }
  void AddTail(CTypedPtrList* pNewList) { BASE_CLASS::AddTail(pNewList); }
};

// ---------------------------------------------------------------------------
// Arrays: contiguous, growing by the grow-by step (SetSize's second argument;
// 0 lets the array choose: an eighth of its size, from 4 to 1024 elements).
// New elements are value-initialised (zero for plain types).

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
  static_assert(alignof(TYPE) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned element type");

 public:
  CArray() = default;
  ~CArray() override { SetSize(0, -1); }

  INT_PTR GetSize() const { return m_nSize; }
  INT_PTR GetCount() const { return m_nSize; }
  BOOL IsEmpty() const { return m_nSize == 0; }
  INT_PTR GetUpperBound() const { return m_nSize - 1; }

  void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
    if (nNewSize < 0) AfxThrowInvalidArgException();
    if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
    if (nNewSize == 0) {
      std::destroy_n(m_pData, m_nSize);
      ::operator delete(m_pData);
      m_pData = nullptr;
      m_nSize = m_nMaxSize = 0;
    } else if (!m_pData) {
      INT_PTR nAlloc = std::max(nNewSize, m_nGrowBy);
      m_pData = Allocate(nAlloc);
      std::uninitialized_value_construct_n(m_pData, nNewSize);
      m_nSize = nNewSize;
      m_nMaxSize = nAlloc;
    } else if (nNewSize <= m_nMaxSize) {
      if (nNewSize > m_nSize)
        std::uninitialized_value_construct_n(m_pData + m_nSize, nNewSize - m_nSize);
      else
        std::destroy_n(m_pData + nNewSize, m_nSize - nNewSize);
      m_nSize = nNewSize;
    } else {
      INT_PTR nGrow = m_nGrowBy;
      if (nGrow == 0) nGrow = std::clamp<INT_PTR>(m_nSize / 8, 4, 1024);
      INT_PTR nNewMax = nNewSize < m_nMaxSize + nGrow ? m_nMaxSize + nGrow : nNewSize;
      Reallocate(nNewMax);
      std::uninitialized_value_construct_n(m_pData + m_nSize, nNewSize - m_nSize);
      m_nSize = nNewSize;
    }
  }
  void FreeExtra() {
    if (m_nSize == m_nMaxSize) return;
    if (m_nSize == 0)
      SetSize(0, -1);
    else
      Reallocate(m_nSize);
  }
  void RemoveAll() { SetSize(0, -1); }

  const TYPE& GetAt(INT_PTR nIndex) const { return m_pData[Check(nIndex)]; }
  TYPE& GetAt(INT_PTR nIndex) { return m_pData[Check(nIndex)]; }
  void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_pData[Check(nIndex)] = newElement; }
  const TYPE& ElementAt(INT_PTR nIndex) const { return m_pData[Check(nIndex)]; }
  TYPE& ElementAt(INT_PTR nIndex) { return m_pData[Check(nIndex)]; }
  const TYPE& operator[](INT_PTR nIndex) const { return m_pData[Check(nIndex)]; }
  TYPE& operator[](INT_PTR nIndex) { return m_pData[Check(nIndex)]; }
  const TYPE* GetData() const { return m_pData; }
  TYPE* GetData() { return m_pData; }

  // The element may be one of this array's own: it is copied before the array moves.
  void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
    if (nIndex < 0) AfxThrowInvalidArgException();
    if (nIndex >= m_nMaxSize) {
      TYPE copy(newElement);
      SetSize(nIndex + 1, -1);
      m_pData[nIndex] = std::move(copy);
      return;
    }
    if (nIndex >= m_nSize) SetSize(nIndex + 1, -1);
    m_pData[nIndex] = newElement;
  }
  INT_PTR Add(ARG_TYPE newElement) {
    INT_PTR nIndex = m_nSize;
    SetAtGrow(nIndex, newElement);
    return nIndex;
  }
  // Appends the other array's elements (it may be this one); returns the first new index.
  INT_PTR Append(const CArray& src) {
    INT_PTR nOldSize = m_nSize, n = src.m_nSize;
    SetSize(m_nSize + n, -1);
    std::copy_n(src.m_pData, n, m_pData + nOldSize);
    return nOldSize;
  }
  void Copy(const CArray& src) {
    if (this == &src) return;
    SetSize(src.m_nSize, -1);
    std::copy_n(src.m_pData, src.m_nSize, m_pData);
  }

  // Inserts nCount copies at nIndex (beyond the end, the array grows to reach it).
  void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1) {
    if (nIndex < 0 || nCount < 0) AfxThrowInvalidArgException();
    if (nCount == 0) return;
    if (nCount > PTRDIFF_MAX - std::max(nIndex, m_nSize)) AfxThrowMemoryException();
    TYPE copy(newElement);
    if (nIndex >= m_nSize) {
      SetSize(nIndex + nCount, -1);
    } else {
      INT_PTR nOldSize = m_nSize;
      SetSize(m_nSize + nCount, -1);
      std::move_backward(m_pData + nIndex, m_pData + nOldSize, m_pData + nOldSize + nCount);
    }
    std::fill_n(m_pData + nIndex, nCount, copy);
  }
  void InsertAt(INT_PTR nStartIndex, CArray* pNewArray) {
    if (!pNewArray || nStartIndex < 0) AfxThrowInvalidArgException();
    INT_PTR n = pNewArray->m_nSize;
    if (n == 0) return;
    if (pNewArray == this) {
      CArray copy;
      copy.Copy(*this);
      InsertAt(nStartIndex, &copy);
      return;
    }
    InsertAt(nStartIndex, pNewArray->m_pData[0], n);
    std::copy_n(pNewArray->m_pData, n, m_pData + nStartIndex);
  }
  void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
    if (nIndex < 0 || nCount < 0 || nIndex > m_nSize || nCount > m_nSize - nIndex) AfxThrowInvalidArgException();
    if (nCount == 0) return;
    std::move(m_pData + nIndex + nCount, m_pData + m_nSize, m_pData + nIndex);
    std::destroy_n(m_pData + m_nSize - nCount, nCount);
    m_nSize -= nCount;
  }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount((DWORD_PTR)m_nSize);
    } else {
      DWORD_PTR n = ar.ReadCount();
      ar.CheckCount(n, PfMinStoredSize<TYPE>());
      SetSize((INT_PTR)n, -1);
    }
    SerializeElements<TYPE>(ar, m_pData, m_nSize);
  }

 protected:
  INT_PTR Check(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= m_nSize) AfxThrowInvalidArgException();
    return nIndex;
  }
  static TYPE* Allocate(INT_PTR n) {
    if (n > PTRDIFF_MAX / (INT_PTR)sizeof(TYPE)) AfxThrowMemoryException();
    void* p = ::operator new((size_t)n * sizeof(TYPE), std::nothrow);
    if (!p) AfxThrowMemoryException();
    return static_cast<TYPE*>(p);
  }
  // Moves the elements into a block of nNewMax elements.
  void Reallocate(INT_PTR nNewMax) {
    TYPE* p = Allocate(nNewMax);
    if constexpr (std::is_trivially_copyable_v<TYPE>) {
      if (m_nSize) std::memcpy((void*)p, (const void*)m_pData, (size_t)m_nSize * sizeof(TYPE));
    } else {
      std::uninitialized_move_n(m_pData, m_nSize, p);
      std::destroy_n(m_pData, m_nSize);
    }
    ::operator delete(m_pData);
    m_pData = p;
    m_nMaxSize = nNewMax;
  }

  TYPE* m_pData = nullptr;
  INT_PTR m_nSize = 0;
  INT_PTR m_nMaxSize = 0;
  INT_PTR m_nGrowBy = 0;
};

class CByteArray : public CArray<BYTE, BYTE> {
  DECLARE_SERIAL(CByteArray)
};
class CWordArray : public CArray<WORD, WORD> {
  DECLARE_SERIAL(CWordArray)
};
class CDWordArray : public CArray<DWORD, DWORD> {
  DECLARE_SERIAL(CDWordArray)
};
// Not archived (Serialize stores nothing), as on the platform.
class CUIntArray : public CArray<UINT, UINT> {
  DECLARE_DYNAMIC(CUIntArray)
 public:
  void Serialize(CArchive& ar) override;
};
class CPtrArray : public CArray<void*, void*> {
  DECLARE_DYNAMIC(CPtrArray)
 public:
  void Serialize(CArchive& ar) override;
};
class CObArray : public CArray<CObject*, CObject*> {
  DECLARE_SERIAL(CObArray)
};
class CStringArray : public CArray<CString, const CString&> {
  DECLARE_SERIAL(CStringArray)
};

// An array of TYPE pointers over CPtrArray or CObArray (or a class derived
// from either). Element references are the base's pointer slots seen as TYPE,
// so TYPE must sit at the start of its objects (single inheritance).
template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
  static_assert(std::is_pointer_v<TYPE>, "CTypedPtrArray holds pointers");

 public:
  TYPE GetAt(INT_PTR nIndex) const { return (TYPE)BASE_CLASS::GetAt(nIndex); }
  TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
  void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
  void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
  INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
  INT_PTR Append(const CTypedPtrArray& src) { return BASE_CLASS::Append(src); }
  void Copy(const CTypedPtrArray& src) { BASE_CLASS::Copy(src); }
  void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) {
    BASE_CLASS::InsertAt(nIndex, newElement, nCount);
  }
  void InsertAt(INT_PTR nStartIndex, CTypedPtrArray* pNewArray) { BASE_CLASS::InsertAt(nStartIndex, pNewArray); }
  TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
  TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
};

// ---------------------------------------------------------------------------
// Maps: hash tables with chained buckets (17 buckets unless InitHashTable
// says otherwise). Iteration runs bucket by bucket; an entry removed after
// GetNextAssoc returned it does not disturb the walk.

// Pointers drop their alignment bits; integers hash by value. Specialise
// HashKey for other key types.
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
  if constexpr (std::is_pointer_v<ARG_KEY>) {
    return (UINT)(((DWORD_PTR)key) >> 4);
  } else {
    static_assert(std::is_integral_v<ARG_KEY> || std::is_enum_v<ARG_KEY>, "specialise HashKey for this key type");
    ULONGLONG v = (ULONGLONG)key;
    return (UINT)(v ^ (v >> 32));
  }
}
template <>
inline UINT HashKey<LPCTSTR>(LPCTSTR key) {
  UINT nHash = 0;
  if (key)
    while (*key) nHash = (nHash << 5) + nHash + (UINT)*key++;
  return nHash;
}
template <>
inline UINT HashKey<const CString&>(const CString& key) {
  return HashKey<LPCTSTR>(key.c_str());
}
template <>
inline UINT HashKey<CString>(CString key) {
  return HashKey<LPCTSTR>(key.c_str());
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
 protected:
  struct CAssoc {
    CAssoc* pNext;
    UINT nHashValue;
    KEY key;
    VALUE value;
  };

 public:
  typedef KEY BASE_KEY;
  typedef ARG_KEY BASE_ARG_KEY;
  typedef VALUE BASE_VALUE;
  typedef ARG_VALUE BASE_ARG_VALUE;

  explicit CMap(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
  ~CMap() override { RemoveAll(); }

  INT_PTR GetCount() const { return m_nCount; }
  INT_PTR GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  BOOL Lookup(ARG_KEY key, VALUE& rValue) const {
    UINT nHash;
    CAssoc* assoc = Find(key, nHash);
    if (!assoc) return FALSE;
    rValue = assoc->value;
    return TRUE;
  }
  // The value of the key, made (value-initialised) when the key is new.
  VALUE& operator[](ARG_KEY key) {
    UINT nHash;
    if (CAssoc* assoc = Find(key, nHash)) return assoc->value;
    if (!m_pHashTable) InitHashTable(m_nHashTableSize);
    UINT bucket = nHash % m_nHashTableSize;
    CAssoc* assoc = new CAssoc{m_pHashTable[bucket], nHash, KEY(key), VALUE()};
    m_pHashTable[bucket] = assoc;
    m_nCount++;
    return assoc->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
  BOOL RemoveKey(ARG_KEY key) {
    if (!m_pHashTable) return FALSE;
    UINT nHash = HashKey<ARG_KEY>(key);
    for (CAssoc** link = &m_pHashTable[nHash % m_nHashTableSize]; *link; link = &(*link)->pNext) {
      if ((*link)->key == key) {
        CAssoc* assoc = *link;
        *link = assoc->pNext;
        delete assoc;
        m_nCount--;
        return TRUE;
      }
    }
    return FALSE;
  }
  void RemoveAll() {
    if (m_pHashTable) {
      for (UINT b = 0; b < m_nHashTableSize; b++) {
        for (CAssoc* assoc = m_pHashTable[b]; assoc;) {
          CAssoc* next = assoc->pNext;
          delete assoc;
          assoc = next;
        }
      }
      delete[] m_pHashTable;
    }
    m_pHashTable = nullptr;
    m_nCount = 0;
  }

  POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
  void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const {
    CAssoc* assoc = reinterpret_cast<CAssoc*>(rNextPosition);
    if (!assoc || !m_pHashTable) AfxThrowInvalidArgException();
    if (rNextPosition == BEFORE_START_POSITION) {
      assoc = FirstFrom(0);
      if (!assoc) AfxThrowInvalidArgException();
    }
    CAssoc* next = assoc->pNext ? assoc->pNext : FirstFrom(assoc->nHashValue % m_nHashTableSize + 1);
    rNextPosition = reinterpret_cast<POSITION>(next);
    rKey = assoc->key;
    rValue = assoc->value;
  }

  UINT GetHashTableSize() const { return m_nHashTableSize; }
  // Sets the number of buckets (entries already held are placed again).
  void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE) {
    if (nHashSize == 0) nHashSize = 1;
    CAssoc** old = m_pHashTable;
    UINT oldSize = m_nHashTableSize;
    m_nHashTableSize = nHashSize;
    m_pHashTable = nullptr;
    if (bAllocNow || old) m_pHashTable = new CAssoc*[nHashSize]();
    if (!old) return;
    for (UINT b = 0; b < oldSize; b++) {
      for (CAssoc* assoc = old[b]; assoc;) {
        CAssoc* next = assoc->pNext;
        CAssoc*& head = m_pHashTable[assoc->nHashValue % nHashSize];
        assoc->pNext = head;
        head = assoc;
        assoc = next;
      }
    }
    delete[] old;
  }

  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteCount((DWORD_PTR)m_nCount);
      if (!m_pHashTable) return;
      for (UINT b = 0; b < m_nHashTableSize; b++) {
        for (CAssoc* assoc = m_pHashTable[b]; assoc; assoc = assoc->pNext) {
          SerializeElements<KEY>(ar, &assoc->key, 1);
          SerializeElements<VALUE>(ar, &assoc->value, 1);
        }
      }
    } else {
      DWORD_PTR n = ar.ReadCount();
      ar.CheckCount(n, PfMinStoredSize<KEY>() + PfMinStoredSize<VALUE>());
      for (; n > 0; n--) {
        KEY key{};
        VALUE value{};
        SerializeElements<KEY>(ar, &key, 1);
        SerializeElements<VALUE>(ar, &value, 1);
        SetAt(key, value);
      }
    }
  }

 protected:
  CAssoc* Find(ARG_KEY key, UINT& nHash) const {
    nHash = HashKey<ARG_KEY>(key);
    if (!m_pHashTable) return nullptr;
    for (CAssoc* assoc = m_pHashTable[nHash % m_nHashTableSize]; assoc; assoc = assoc->pNext)
      if (assoc->key == key) return assoc;
    return nullptr;
  }
  CAssoc* FirstFrom(UINT bucket) const {
    for (; bucket < m_nHashTableSize; bucket++)
      if (m_pHashTable[bucket]) return m_pHashTable[bucket];
    return nullptr;
  }

  CAssoc** m_pHashTable = nullptr;
  UINT m_nHashTableSize = 17;
  INT_PTR m_nCount = 0;
};

// The pointer maps are not archived (Serialize stores nothing), as on the platform.
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
  DECLARE_DYNAMIC(CMapWordToPtr)
 public:
  explicit CMapWordToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
  void Serialize(CArchive& ar) override;
};
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
  DECLARE_DYNAMIC(CMapPtrToPtr)
 public:
  explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
  void Serialize(CArchive& ar) override;
};
class CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*> {
  DECLARE_DYNAMIC(CMapStringToPtr)
 public:
  explicit CMapStringToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
  void Serialize(CArchive& ar) override;
};
// Archived as the count, then each key (a string) and value (an object).
class CMapStringToOb : public CMap<CString, LPCTSTR, CObject*, CObject*> {
  DECLARE_SERIAL(CMapStringToOb)
 public:
  explicit CMapStringToOb(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};
class CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR> {
  DECLARE_SERIAL(CMapStringToString)
 public:
  explicit CMapStringToString(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
};

// A map with typed keys and pointer values over one of the maps above (or a
// class derived from one). operator[] sees the base's value slot as VALUE, so
// VALUE must sit at the start of its objects (single inheritance).
template <class BASE_CLASS, class KEY, class VALUE>
class CTypedPtrMap : public BASE_CLASS {
  typedef typename BASE_CLASS::BASE_KEY BaseKey;
  typedef typename BASE_CLASS::BASE_ARG_KEY BaseArgKey;
  typedef typename BASE_CLASS::BASE_VALUE BaseValue;

 public:
  explicit CTypedPtrMap(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}

  BOOL Lookup(KEY key, VALUE& rValue) const {
    BaseValue value{};
    if (!BASE_CLASS::Lookup((BaseArgKey)key, value)) return FALSE;
    rValue = (VALUE)value;
    return TRUE;
  }
  VALUE& operator[](KEY key) { return reinterpret_cast<VALUE&>(BASE_CLASS::operator[]((BaseArgKey)key)); }
  void SetAt(KEY key, VALUE newValue) { BASE_CLASS::SetAt((BaseArgKey)key, newValue); }
  BOOL RemoveKey(KEY key) { return BASE_CLASS::RemoveKey((BaseArgKey)key); }
  void GetNextAssoc(POSITION& rPosition, KEY& rKey, VALUE& rValue) const {
    BaseKey key{};
    BaseValue value{};
    BASE_CLASS::GetNextAssoc(rPosition, key, value);
    rKey = (KEY)key;
    rValue = (VALUE)value;
  }
};

// The named classes' templates are made once, in the library.
extern template class CList<void*, void*>;
extern template class CList<CObject*, CObject*>;
extern template class CList<CString, const CString&>;
extern template class CArray<BYTE, BYTE>;
extern template class CArray<WORD, WORD>;
extern template class CArray<DWORD, DWORD>;
extern template class CArray<void*, void*>;
extern template class CArray<CObject*, CObject*>;
extern template class CArray<CString, const CString&>;
extern template class CMap<WORD, WORD, void*, void*>;
extern template class CMap<void*, void*, void*, void*>;
extern template class CMap<CString, LPCTSTR, void*, void*>;
extern template class CMap<CString, LPCTSTR, CObject*, CObject*>;
extern template class CMap<CString, LPCTSTR, CString, LPCTSTR>;

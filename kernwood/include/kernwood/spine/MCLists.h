// The suite's own collections: object and pointer lists (MCObList, MCPtrList),
// the callback list (MCFuncList), the string-keyed map (MCMapStringToPtr) and
// the bit set (MCBitArray). Element lists (MCEventList) build on MCObList.
#pragma once

#include <new>
#include <vector>

#include "platform/collections.h"
#include "platform/object.h"

class ECBase;

// A doubly linked list with one node per entry. All insertion goes through
// NewNode and all removal through FreeNode, so a derived list can count what
// it holds. Reading the head or tail of an empty list, or a null position,
// throws CInvalidArgException.
template <class T>
class MCListT : public CObject {
 protected:
  struct Node {
    T data;
    Node* pPrev;
    Node* pNext;
  };

 public:
  explicit MCListT(INT_PTR /*nBlockSize*/ = 10) : m_nCount(0), m_pNodeHead(nullptr), m_pNodeTail(nullptr) {}
  ~MCListT() override { RemoveAll(); }
  MCListT(const MCListT&) = delete;
  MCListT& operator=(const MCListT&) = delete;

  int GetCount() const { return m_nCount; }
  int GetSize() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

  T& GetHead() { return Checked(m_pNodeHead)->data; }
  T GetHead() const { return Checked(m_pNodeHead)->data; }
  T& GetTail() { return Checked(m_pNodeTail)->data; }
  T GetTail() const { return Checked(m_pNodeTail)->data; }

  T RemoveHead() { return RemoveAt(ToPos(Checked(m_pNodeHead))); }
  T RemoveTail() { return RemoveAt(ToPos(Checked(m_pNodeTail))); }

  POSITION AddHead(T data) { return ToPos(Link(data, nullptr, m_pNodeHead)); }
  POSITION AddTail(T data) { return ToPos(Link(data, m_pNodeTail, nullptr)); }
  void AddHead(MCListT* list) { InsertBefore(nullptr, list); }
  void AddTail(MCListT* list) { InsertAfter(nullptr, list); }

  // Frees every node from the tail to the head.
  void RemoveAll() {
    while (m_pNodeTail) {
      Node* node = m_pNodeTail;
      Unlink(node);
      FreeNode(node);
    }
  }

  POSITION GetHeadPosition() const { return ToPos(m_pNodeHead); }
  POSITION GetTailPosition() const { return ToPos(m_pNodeTail); }
  T& GetNext(POSITION& pos) {
    Node* node = Checked(ToNode(pos));
    pos = ToPos(node->pNext);
    return node->data;
  }
  T GetNext(POSITION& pos) const {
    Node* node = Checked(ToNode(pos));
    pos = ToPos(node->pNext);
    return node->data;
  }
  T& GetPrev(POSITION& pos) {
    Node* node = Checked(ToNode(pos));
    pos = ToPos(node->pPrev);
    return node->data;
  }
  T GetPrev(POSITION& pos) const {
    Node* node = Checked(ToNode(pos));
    pos = ToPos(node->pPrev);
    return node->data;
  }
  T& GetAt(POSITION pos) { return Checked(ToNode(pos))->data; }
  T GetAt(POSITION pos) const { return Checked(ToNode(pos))->data; }
  virtual void SetAt(POSITION pos, T data) { Checked(ToNode(pos))->data = data; }
  // Unlinks the entry and returns what it held.
  T RemoveAt(POSITION pos) {
    Node* node = Checked(ToNode(pos));
    T data = node->data;
    Unlink(node);
    FreeNode(node);
    return data;
  }

  // A null position inserts at the head (before) or the tail (after).
  POSITION InsertBefore(POSITION pos, T data) {
    if (!pos) return AddHead(data);
    Node* at = ToNode(pos);
    return ToPos(Link(data, at->pPrev, at));
  }
  POSITION InsertAfter(POSITION pos, T data) {
    if (!pos) return AddTail(data);
    Node* at = ToNode(pos);
    return ToPos(Link(data, at, at->pNext));
  }
  // Inserts every entry of the other list (which may be this one), in its order.
  void InsertBefore(POSITION pos, MCListT* list) {
    if (!pos) pos = GetHeadPosition();
    for (T data : Snapshot(list)) {
      if (pos)
        InsertBefore(pos, data);
      else
        AddTail(data);  // this list was empty
    }
  }
  void InsertAfter(POSITION pos, MCListT* list) {
    for (T data : Snapshot(list)) pos = pos ? InsertAfter(pos, data) : AddTail(data);
  }

  POSITION Find(T data, POSITION after = nullptr) const {
    Node* node = after ? ToNode(after)->pNext : m_pNodeHead;
    for (; node; node = node->pNext)
      if (node->data == data) return ToPos(node);
    return nullptr;
  }
  POSITION FindIndex(int index) const {
    if (index < 0 || index >= m_nCount) return nullptr;
    Node* node = m_pNodeHead;
    while (index-- > 0) node = node->pNext;
    return ToPos(node);
  }

 protected:
  // Makes a node and counts it; null when no memory was left.
  virtual Node* NewNode(T data, Node* prev, Node* next) {
    Node* node = new (std::nothrow) Node{data, prev, next};
    if (node) ++m_nCount;
    return node;
  }
  // Frees a node and uncounts it.
  virtual void FreeNode(Node* node) {
    delete node;
    if (m_nCount > 0) --m_nCount;
  }

  static POSITION ToPos(Node* node) { return reinterpret_cast<POSITION>(node); }
  static Node* ToNode(POSITION pos) { return reinterpret_cast<Node*>(pos); }
  static Node* Checked(Node* node) {
    if (!node) AfxThrowInvalidArgException();
    return node;
  }

  int m_nCount;
  Node* m_pNodeHead;
  Node* m_pNodeTail;

 private:
  Node* Link(T data, Node* prev, Node* next) {
    Node* node = NewNode(data, prev, next);
    if (!node) return nullptr;
    if (prev)
      prev->pNext = node;
    else
      m_pNodeHead = node;
    if (next)
      next->pPrev = node;
    else
      m_pNodeTail = node;
    return node;
  }
  void Unlink(Node* node) {
    if (node->pPrev)
      node->pPrev->pNext = node->pNext;
    else
      m_pNodeHead = node->pNext;
    if (node->pNext)
      node->pNext->pPrev = node->pPrev;
    else
      m_pNodeTail = node->pPrev;
  }
  static std::vector<T> Snapshot(const MCListT* list) {
    std::vector<T> items;
    if (list)
      for (Node* node = list->m_pNodeHead; node; node = node->pNext) items.push_back(node->data);
    return items;
  }
};

extern template class MCListT<CObject*>;
extern template class MCListT<void*>;

class MCObList : public MCListT<CObject*> {
  DECLARE_SERIAL(MCObList)
 public:
  explicit MCObList(INT_PTR nBlockSize = 10) : MCListT<CObject*>(nBlockSize) {}
  // Inline: an element list has emptied itself by now, and there are many short ones.
  ~MCObList() override = default;

  using MCListT<CObject*>::GetNext;
  using MCListT<CObject*>::GetPrev;
  // Move on as GetNext and GetPrev, skipping objects not of the class (any
  // class when null); null when none is left.
  CObject* GetNext(POSITION& pos, CRuntimeClass* pClass);
  CObject* GetPrev(POSITION& pos, CRuntimeClass* pClass);

  // A count, then one object reference per entry; reading appends what it reads.
  void Serialize(CArchive& ar) override;
};

// Untyped pointers; not archived.
class MCPtrList : public MCListT<void*> {
 public:
  explicit MCPtrList(INT_PTR nBlockSize = 10) : MCListT<void*>(nBlockSize) {}
  ~MCPtrList() override;
  void Serialize(CArchive&) override {}

 protected:
  // Nodes come from and go back to the thread's cache of freed nodes.
  Node* NewNode(void* data, Node* prev, Node* next) override;
  void FreeNode(Node* node) override;
};

// Handlers with their user data, called in list order.
typedef int (*MCFUNCPROC)(ECBase* owner, int code, void* data, void* user);

class MCFuncList : public MCPtrList {
 public:
  MCFuncList() = default;
  ~MCFuncList() override;

  void AddCallback(MCFUNCPROC callback, void* user);
  // Before the position, or at the head when it is null.
  void InsertCallback(MCFUNCPROC callback, void* user, POSITION pos);
  void RemoveCallback(MCFUNCPROC callback);
  void RemoveCallbacks();
  // Calls each handler with (owner, code, data, its user data); results are ignored.
  int CallCallbacks(ECBase* owner, int code, void* data);

 private:
  struct Record {
    MCFUNCPROC callback;
    DWORD reserved[2];
    void* user;
  };
};

// Text keys (compared case-sensitively) to pointers, in 71 buckets.
class MCMapStringToPtr : public CObject {
  DECLARE_DYNAMIC(MCMapStringToPtr)
 public:
  enum { kBuckets = 71 };

  MCMapStringToPtr();
  ~MCMapStringToPtr() override;
  MCMapStringToPtr(const MCMapStringToPtr&) = delete;
  MCMapStringToPtr& operator=(const MCMapStringToPtr&) = delete;

  UINT HashKey(const char* key) const;
  int Lookup(const char* key, void*& value) const;
  // The value slot of the key, made (null) at the head of its bucket when absent.
  void*& operator[](const char* key);
  void SetAt(const char* key, void* value) { (*this)[key] = value; }
  // With bDelete, a non-null value is destroyed as a CObject first.
  int RemoveKey(const char* key, int bDelete);
  void RemoveAll(int bDelete);
  POSITION GetStartPosition() const;
  void GetNextAssoc(POSITION& pos, char*& key, void*& value) const;
  int GetCount() const { return m_nCount; }
  BOOL IsEmpty() const { return m_nCount == 0; }

 private:
  struct Assoc {
    char* key;
    void* value;
    UINT bucket;
    Assoc* pNext;
  };
  Assoc* Find(const char* key) const;

  int m_nCount;
  Assoc* m_buckets[kBuckets];
};

// A fixed-size set of bits in 16-bit words. Bits outside the size read 0 and
// ignore changes.
class MCBitArray {
 public:
  MCBitArray();
  explicit MCBitArray(unsigned bits);
  MCBitArray(const MCBitArray& other);
  ~MCBitArray();
  MCBitArray& operator=(const MCBitArray& other);

  void SetSize(unsigned bits);
  unsigned GetSize() const { return m_nBits; }
  void Set(unsigned bit);
  void Clear(unsigned bit);
  // The bit's mask within its word when set, else 0.
  WORD Get(unsigned bit) const;
  int GetAll() const;
  void ClearAll();

 private:
  WORD* m_pWords;
  unsigned m_nBits;
  unsigned m_nWords;
};

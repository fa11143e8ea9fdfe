/*
 * Provides linked lists of objects and raw pointers, a callback list, a string-keyed hash map and
 * a bit array. Pointer list nodes are taken from the node cache when it has one and offered back
 * to it when freed, while the callback list also owns a heap record per entry. The map copies its
 * keys but leaves values to the caller unless told to delete them.
 */
#include "kernwood/spine/MCLists.h"

#include <cstring>
#include <type_traits>

#include "NodeCache.h"

#include "platform/archive.h"
#include "platform/debug.h"

template class MCListT<CObject*>;
template class MCListT<void*>;

IMPLEMENT_SERIAL(MCObList, CObject, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_DYNAMIC(MCMapStringToPtr, CObject)

CObject* MCObList::GetNext(POSITION& pos, CRuntimeClass* pClass) {
  // pos moves past the returned object, ready for the next call. With a class given, null entries
  // are skipped; without one they are returned, so only pos tells whether the end was reached.
  while (pos) {
    CObject* object = GetNext(pos);
    if (!pClass || (object && object->IsKindOf(pClass))) return object;
  }
  return nullptr;
}

CObject* MCObList::GetPrev(POSITION& pos, CRuntimeClass* pClass) {
  while (pos) {
    CObject* object = GetPrev(pos);
    if (!pClass || (object && object->IsKindOf(pClass))) return object;
  }
  return nullptr;
}

void MCObList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount((DWORD_PTR)m_nCount);
    for (Node* node = m_pNodeHead; node; node = node->pNext) ar.WriteObject(node->data);
    return;
  }
  // Loading appends to what the list already holds.
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, 2);  // an object reference takes at least its tag
  for (DWORD_PTR i = 0; i < count; ++i) AddTail(ar.ReadObject(nullptr));
}

// Emptied here so that the nodes go back through FreeNode below.
MCPtrList::~MCPtrList() { RemoveAll(); }

MCPtrList::Node* MCPtrList::NewNode(void* data, Node* prev, Node* next) {
  // A cached cell may have served another kind of list, so nodes must share one size and need no
  // destructor.
  static_assert(std::is_trivially_destructible_v<Node> && sizeof(Node) == nodecache::kNodeBytes);
  void* cell = nodecache::Take();
  Node* node = cell ? new (cell) Node{data, prev, next} : new (std::nothrow) Node{data, prev, next};
  if (node) ++m_nCount;
  return node;
}

void MCPtrList::FreeNode(Node* node) {
  if (!nodecache::Keep(node)) delete node;
  if (m_nCount > 0) --m_nCount;
}

// The records must go here, since freeing a node does not free the record it points to.
MCFuncList::~MCFuncList() { RemoveCallbacks(); }

void MCFuncList::AddCallback(MCFUNCPROC callback, void* user) { AddTail(new Record{callback, {0, 0}, user}); }

void MCFuncList::InsertCallback(MCFUNCPROC callback, void* user, POSITION pos) {
  InsertBefore(pos, new Record{callback, {0, 0}, user});
}

// Removes only the first record with this callback, whatever its user pointer; one added twice
// needs two calls.
void MCFuncList::RemoveCallback(MCFUNCPROC callback) {
  for (POSITION pos = GetHeadPosition(); pos;) {
    POSITION at = pos;
    Record* record = static_cast<Record*>(GetNext(pos));
    if (record && record->callback == callback) {
      RemoveAt(at);
      delete record;
      return;
    }
  }
}

void MCFuncList::RemoveCallbacks() {
  while (!IsEmpty()) delete static_cast<Record*>(RemoveTail());
}

int MCFuncList::CallCallbacks(ECBase* owner, int code, void* data) {
  for (POSITION pos = GetHeadPosition(); pos;) {
    // pos moves on before the call, so a callback may remove its own record but must leave the
    // next one in place.
    Record* record = static_cast<Record*>(GetNext(pos));
    if (record && record->callback) record->callback(owner, code, data, record->user);
  }
  return 0;
}

MCMapStringToPtr::MCMapStringToPtr() : m_nCount(0) {
  for (Assoc*& bucket : m_buckets) bucket = nullptr;
}

MCMapStringToPtr::~MCMapStringToPtr() { RemoveAll(0); }

// The signed cast hashes bytes from 0x80 up alike whatever the sign of plain char. "ab" gives 97 *
// 33 + 98 = 3299.
UINT MCMapStringToPtr::HashKey(const char* key) const {
  UINT h = 0;
  if (key)
    for (; *key; ++key) h = h * 33u + (UINT)(int)(signed char)*key;
  return h;
}

MCMapStringToPtr::Assoc* MCMapStringToPtr::Find(const char* key) const {
  if (!key) key = "";
  for (Assoc* a = m_buckets[HashKey(key) % kBuckets]; a; a = a->pNext)
    if (strcmp(a->key, key) == 0) return a;
  return nullptr;
}

int MCMapStringToPtr::Lookup(const char* key, void*& value) const {
  Assoc* a = Find(key);
  if (!a) return 0;
  value = a->value;
  return 1;
}

// A missing key is added with a null value, so use Lookup for a plain query. The reference holds
// until the entry is removed, since entries do not move.
void*& MCMapStringToPtr::operator[](const char* key) {
  if (!key) key = "";
  if (Assoc* a = Find(key)) return a->value;
  const UINT bucket = HashKey(key) % kBuckets;
  const size_t length = strlen(key);
  char* copy = new char[length + 1];
  memcpy(copy, key, length + 1);
  Assoc* a = new Assoc{copy, nullptr, bucket, m_buckets[bucket]};
  m_buckets[bucket] = a;
  ++m_nCount;
  return a->value;
}

int MCMapStringToPtr::RemoveKey(const char* key, int bDelete) {
  if (!key) key = "";
  for (Assoc** link = &m_buckets[HashKey(key) % kBuckets]; *link; link = &(*link)->pNext) {
    Assoc* a = *link;
    if (strcmp(a->key, key) != 0) continue;
    *link = a->pNext;
    --m_nCount;
    // Deletion goes through CObject, so bDelete may be set only when the values are CObject
    // pointers.
    if (bDelete && a->value) delete static_cast<CObject*>(a->value);
    delete[] a->key;
    delete a;
    return 1;
  }
  return 0;
}

void MCMapStringToPtr::RemoveAll(int bDelete) {
  for (Assoc*& bucket : m_buckets) {
    while (Assoc* a = bucket) {
      bucket = a->pNext;
      if (bDelete && a->value) delete static_cast<CObject*>(a->value);
      delete[] a->key;
      delete a;
    }
  }
  m_nCount = 0;
}

POSITION MCMapStringToPtr::GetStartPosition() const { return m_nCount ? BEFORE_START_POSITION : nullptr; }

void MCMapStringToPtr::GetNextAssoc(POSITION& pos, char*& key, void*& value) const {
  Assoc* a = reinterpret_cast<Assoc*>(pos);
  if (pos == BEFORE_START_POSITION) {
    a = nullptr;
    for (UINT b = 0; b < kBuckets && !a; ++b) a = m_buckets[b];
  }
  if (!a) AfxThrowInvalidArgException();  // iterating an empty map, or past the end
  key = a->key;
  value = a->value;
  // The next entry is found before returning, along the chain and then in later buckets, so the
  // caller may remove the one just handed out. After the last entry pos is null.
  Assoc* next = a->pNext;
  for (UINT b = a->bucket + 1; !next && b < kBuckets; ++b) next = m_buckets[b];
  pos = reinterpret_cast<POSITION>(next);
}

MCBitArray::MCBitArray() : m_pWords(nullptr), m_nBits(0), m_nWords(0) {}

MCBitArray::MCBitArray(unsigned bits) : MCBitArray() { SetSize(bits); }

MCBitArray::MCBitArray(const MCBitArray& other) : MCBitArray() { *this = other; }

MCBitArray::~MCBitArray() { delete[] m_pWords; }

MCBitArray& MCBitArray::operator=(const MCBitArray& other) {
  // SetSize frees the words, which on self-assignment would be the source.
  if (this == &other) return *this;
  SetSize(other.m_nBits);
  if (m_nWords) memcpy(m_pWords, other.m_pWords, m_nWords * sizeof(WORD));
  return *this;
}

void MCBitArray::SetSize(unsigned bits) {
  delete[] m_pWords;
  m_pWords = nullptr;
  m_nBits = bits;
  // Rounds up to whole words, so 17 bits take two; the 64-bit sum cannot wrap. Earlier bits are
  // lost and the new words start at zero.
  m_nWords = (unsigned)(((unsigned long long)bits + 15) / 16);
  if (m_nWords) m_pWords = new WORD[m_nWords]();
}

void MCBitArray::Set(unsigned bit) {
  // Ignoring bits out of range keeps the spare bits of the last word zero, which GetAll relies on.
  if (bit < m_nBits) m_pWords[bit / 16] |= (WORD)(1u << (bit % 16));
}

void MCBitArray::Clear(unsigned bit) {
  if (bit < m_nBits) m_pWords[bit / 16] &= (WORD) ~(1u << (bit % 16));
}

WORD MCBitArray::Get(unsigned bit) const {
  // Returns the bit's mask, not 1: a set bit 20 gives 16, from bit 4 of word 1.
  return bit < m_nBits ? (WORD)(m_pWords[bit / 16] & (1u << (bit % 16))) : (WORD)0;
}

// Tells whether at least one bit is set, not whether all are.
int MCBitArray::GetAll() const {
  for (unsigned i = 0; i < m_nWords; ++i)
    if (m_pWords[i]) return 1;
  return 0;
}

void MCBitArray::ClearAll() {
  if (m_nWords) memset(m_pWords, 0, m_nWords * sizeof(WORD));
}

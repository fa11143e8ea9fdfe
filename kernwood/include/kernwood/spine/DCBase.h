// Per-view data on elements: DCBase, the base of the data that the engine and
// each view keep on an element, and MCDataArray, the element's slots for it.
#pragma once

#include "kernwood/spine/FCValues.h"
#include "platform/object.h"

class ECBase;

class DCBase : public CObject {
  DECLARE_SERIAL(DCBase)
 public:
  // A new data object is dirty and has no owner.
  DCBase();
  // A copy starts clean and without an owner.
  DCBase(const DCBase& other);
  ~DCBase() override;
  DCBase& operator=(const DCBase&) { return *this; }

  void Serialize(CArchive& ar) override;
  virtual DCBase* Copy(CObject* source);
  // Resolves references once a whole document has been read.
  virtual void PostSerialize(CArchive& ar);
  virtual int IsDirty();
  virtual void SetDirty(int dirty);
  virtual void SetOwner(ECBase* owner);
  // The number a view gives its data kinds so that KindCast can answer
  // "is this a T" with a range test; 0 for kinds that have none.
  virtual int GetKindTag() const { return 0; }

  ECBase* GetOwner() const { return m_pOwner; }
  int operator==(const DCBase& other) const { return m_flags.GetValue() == other.m_flags.GetValue(); }
  int operator!=(const DCBase& other) const { return !(*this == other); }

 protected:
  // Value bit 0: dirty; the other bits belong to the data classes.
  FCInt m_flags;
  ECBase* m_pOwner;  // not counted
};

// One slot per view code; the objects in the slots belong to the element.
class MCDataArray : public CObject {
  DECLARE_SERIAL(MCDataArray)
 public:
  MCDataArray();
  ~MCDataArray() override;
  MCDataArray(const MCDataArray&) = delete;
  MCDataArray& operator=(const MCDataArray&) = delete;

  int GetSize() const { return m_nSize; }
  // Keeps the first slots; new slots are empty.
  void SetSize(int n);
  DCBase* GetAt(int index) const { return index >= 0 && index < m_nSize ? m_pData[index] : nullptr; }
  DCBase* operator[](int index) const { return GetAt(index); }
  DCBase*& ElementAt(int index);
  DCBase*& operator[](int index) { return ElementAt(index); }
  void SetAt(int index, DCBase* data);
  void SetAtGrow(int index, DCBase* data);
  int Add(DCBase* data);
  // Frees the slots, not the objects.
  void RemoveAll();

  // View codes 0, 2, 5, 1, 3, 4 live in slots 0 to 5; anything else in slot 0.
  static unsigned char ViewCodeToIndex(int viewCode);
  static unsigned char IndexToViewCode(int index);

  void Serialize(CArchive& ar) override;

 private:
  void SizeForRead(int n);
  bool OnHeap() const { return m_pData != m_inline; }

  // Every element has slots for the first two view codes: they are kept in
  // place, and only a larger array comes from the heap.
  static constexpr int kInlineSlots = 2;
  DCBase** m_pData;
  int m_nSize;
  DCBase* m_inline[kInlineSlots];
};

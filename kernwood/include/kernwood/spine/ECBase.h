// The element base ECBase and its three generic refinements: ECWithChild (an
// element with children), ECWithTime (a time and a voice/track word) and
// ECWithTimeChild (both).
//
// Elements are shared by reference count (a 16-bit atomic of its own, apart
// from the flags word that the device thread reads while playing): every
// list entry holding an element counts once, so a parent's children list holds
// each child and each child's parents list holds each parent (a borrowing
// list, MCEventList::Borrow, holds nothing). A tree is dismantled explicitly:
// RemoveChildren(1) on the root, then Unref(1).
#pragma once

#include <atomic>
#include <cstdint>

#include "kernwood/spine/DCBase.h"
#include "kernwood/spine/DataSlots.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"
#include "platform/object.h"

// The kind byte of a flags word (bits 8 to 15), whose meaning each element
// kind gives: read, and the word with the byte replaced.
inline BYTE KindByteOf(DWORD flags) { return (BYTE)((flags >> 8) & 0xFF); }
inline DWORD WithKindByte(DWORD flags, BYTE kind) { return (flags & ~(DWORD)0xFF00) | ((DWORD)kind << 8); }

class ECBase : public CObject {
  DECLARE_SERIAL(ECBase)
 public:
  // Flags word.
  enum : DWORD {
    kHasData = 0x1,  // the data array holds an archivable object
    kHasChildren = 0x2,
    kSelected = 0x4,
    kKindMask = 0xFF00,  // free for the element kinds
  };

  ECBase();
  // A fresh element: no parents, no data, count 0.
  ECBase(const ECBase& other);
  ~ECBase() override;
  ECBase& operator=(const ECBase&) { return *this; }

  void Serialize(CArchive& ar) override;
  // Assigns from the source with the class's assignment; returns this element.
  virtual ECBase* Copy(CObject* source);
  virtual int GetEventId() const;
  // Appends the event ids of the permitted parents; 0 when there are none.
  virtual int GetParentTypes(CArray<int, int>& types);
  virtual int IsSelected();
  virtual void SetSelected(int selected);
  virtual MCTime* GetTime();
  virtual void SetTime(MCTime* time);
  virtual MCTime* GetDuration();
  virtual void SetDuration(MCTime* duration);
  virtual MCVoiceTrack* GetVoiceTrack();
  virtual void SetVoiceTrack(int voice, int track);
  virtual void SetVoiceTrack(MCVoiceTrack* word);
  // 15 without a word or with a device/channel word.
  virtual int GetVoice();
  virtual void SetVoice(int voice);
  // 2047 without a word or with a device/channel word.
  virtual int GetTrack();
  virtual void SetTrack(int track);
  virtual CTypedPtrList<MCEventList, ECBase*>& GetParents();
  // Depth-first search from this element up (through parents) or down (through
  // children, not entering beams, slurs, ties and glissandi). Depth -1 (or 255)
  // has no limit, 0 looks at this element only.
  virtual ECBase* GetAncestor(int eventId, int depth);
  virtual int AddParent(ECBase* parent);
  virtual int RemoveParent(ECBase* parent);
  virtual int RemoveFromParents();
  virtual CTypedPtrList<MCEventList, ECBase*>* GetChildren();
  virtual ECBase* GetDescendant(int eventId, int depth);
  virtual int AddChild(ECBase* child, int sorted);
  virtual int RemoveChild(ECBase* child, int recurse);
  virtual int RemoveChildren(int recurse);
  // The data of a view code; with create, made through the data registry when
  // missing. Final and inline: the views ask it of nearly every element they
  // meet, and nearly always find it.
  virtual DCBase* GetData(int viewCode, int create) final {
    const int slot = dataslots::ViewCodeToIndex(viewCode);
    DCBase* data = m_data.GetAt(slot);
    if (data || !create) return data;
    return MakeData(viewCode, slot);
  }
  virtual MCDataArray& GetData();
  // Destroys the data of a view code, or all of it for -1.
  virtual void RemoveData(int viewCode);
  // Resolves references once a whole tree has been read.
  virtual void PostSerialize(CArchive& ar);

  // The counts are kept in 32 bits (an envelope of more than 65,535 points
  // is held by each of them) and given back as 16 bits, 65,535 meaning at
  // least that many: a count that is not 0 never reads as 0.
  WORD Ref() { return ToWord(m_refs.fetch_add(1, std::memory_order_acq_rel) + 1); }
  // Drops one reference; with bDelete, destroys the element when none is left.
  WORD Unref(int bDelete) {
    uint32_t count = m_refs.load(std::memory_order_acquire);
    while (count > 0 && !m_refs.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
    if (count > 0) --count;
    if (bDelete && count == 0) {
      delete this;
      return 0;
    }
    return ToWord(count);
  }
  WORD GetRefCount() const { return ToWord(m_refs.load(std::memory_order_acquire)); }

  int operator==(const ECBase& other) const { return this == &other; }
  int operator!=(const ECBase& other) const { return this != &other; }

 protected:
  DWORD m_dwFlags;  // bits 0-15: the flags above; bits 16-31 unused
  MCDataArray m_data;
  CTypedPtrList<MCEventList, ECBase*> m_parents;

 private:
  void InitECBase();
  // GetData's making of a missing record; null when the registry makes none.
  DCBase* MakeData(int viewCode, int slot);
  static WORD ToWord(uint32_t count) { return count > 0xFFFFu ? (WORD)0xFFFF : (WORD)count; }
  std::atomic<uint32_t> m_refs{0};
};

class ECWithChild : public ECBase {
  DECLARE_SERIAL(ECWithChild)
 public:
  ECWithChild() = default;
  // Children are never copied.
  ECWithChild(const ECWithChild& other) : ECBase(other) {}
  ~ECWithChild() override;
  ECWithChild& operator=(const ECWithChild&) { return *this; }

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  CTypedPtrList<MCEventList, ECBase*>* GetChildren() override;
  int AddChild(ECBase* child, int sorted) override;
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;
  // AddChild for an element just made, which no list can hold yet: without
  // the search for it among the children (long lists fill in one pass).
  int AddNewChild(ECBase* child, int sorted);

  // No value fields of its own: any two compare equal.
  int operator==(const ECWithChild&) const { return 1; }
  int operator!=(const ECWithChild&) const { return 0; }

 protected:
  // RemoveChild for a child the caller has just found among the children.
  int RemoveFoundChild(ECBase* child, int recurse);
  // For a kind whose AddChild and RemoveChild keep no more than the lists:
  // AddNewChild placing the child before the one at `before` in this
  // element's list, and RemoveChild for the child at `at`, with no search.
  int InsertNewChildBefore(ECBase* child, POSITION before);
  int RemoveChildAt(POSITION at, int recurse);

  CTypedPtrList<MCEventList, ECBase*> m_children;

 private:
  void UpdateHasChildren();
};

class ECWithTime : public ECBase {
  DECLARE_SERIAL(ECWithTime)
 public:
  ECWithTime();
  ECWithTime(const ECWithTime& other);
  ~ECWithTime() override;
  // Copies the voice/track word, not the time.
  ECWithTime& operator=(const ECWithTime& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  MCTime* GetTime() override;
  void SetTime(MCTime* time) override;
  MCVoiceTrack* GetVoiceTrack() override;
  void SetVoiceTrack(int voice, int track) override;
  void SetVoiceTrack(MCVoiceTrack* word) override;

  int operator==(const ECWithTime& other) const;
  int operator!=(const ECWithTime& other) const { return !(*this == other); }

 protected:
  MCTime m_time;
  MCVoiceTrack m_voiceTrack;
};

class ECWithTimeChild : public ECWithChild {
  DECLARE_SERIAL(ECWithTimeChild)
 public:
  ECWithTimeChild();
  ECWithTimeChild(const ECWithTimeChild& other);
  ~ECWithTimeChild() override;
  // Copies the voice/track word, not the time.
  ECWithTimeChild& operator=(const ECWithTimeChild& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  MCTime* GetTime() override;
  void SetTime(MCTime* time) override;
  MCVoiceTrack* GetVoiceTrack() override;
  void SetVoiceTrack(int voice, int track) override;
  void SetVoiceTrack(MCVoiceTrack* word) override;

  int operator==(const ECWithTimeChild& other) const;
  int operator!=(const ECWithTimeChild& other) const { return !(*this == other); }

 protected:
  MCTime m_time;
  MCVoiceTrack m_voiceTrack;
};

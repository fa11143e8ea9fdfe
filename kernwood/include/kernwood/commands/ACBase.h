// Tree actions: objects that walk an element tree depth first and do
// something at each element. ACBase holds the walk: the direction (children,
// or parents when reversed), the kinds whose children are not entered
// (clipped), the kinds passed through without being acted on (bypassed), the
// depth limit, and how each element's result steers the rest of the walk:
//   0  go on; the children are walked unless the kind is clipped
//   1  skip this element's children
//   2  stop the whole walk
//   3  stop this element's remaining siblings; the parent's walk goes on
//  -1  abort (BeginAction refused, or an action gave up)
#pragma once

#include <cstdint>

#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"

class CArchive;

class ACBase {
 public:
  enum : WORD {
    kBegun = 0x1,
    kReverse = 0x2,
    kListWalk = 0x4,  // set by the list form of Apply, never cleared
    kClipping = 0x8,
    kBypassing = 0x10,
  };
  enum { kNoDepthLimit = 255 };

  // Clips beams, slurs, ties and glissandi; bypasses the envelope kinds.
  explicit ACBase(int reverse = 0);
  virtual ~ACBase() = default;
  ACBase(const ACBase&) = delete;
  ACBase& operator=(const ACBase&) = delete;

  // Runs before the first element of a walk; 0 refuses the walk.
  virtual int BeginAction();
  // Walks from each element of the list in turn; with goOn 0 the walk ends
  // (result 2) at the first element whose walk returned -1, 2 or 3.
  virtual int Apply(MCEventList* list, int goOn);
  virtual int Apply(ECBase* event);
  virtual int DoAction(ECBase* event);
  virtual void EndAction();
  // The next Apply begins afresh.
  virtual void Reset();

  // -1 empties the list (as ClipNone); any other id is added and clipping turned on.
  void ClipEvtType(int id);
  void ClipNone();
  void BypassEvtType(int id);
  void BypassNone();
  int IsReverse() const { return (m_wFlags & kReverse) ? 1 : 0; }
  void SetReverse(int reverse);
  // Whether a walk with the default settings passes through elements of the
  // kind without acting on them (the envelope kinds).
  static bool BypassedByDefault(int id);
  // Whether a walk with the default settings leaves the children of
  // elements of the kind out (beams, slurs, ties and glissandi).
  static bool ClippedByDefault(int id);
  // The maximum depth; 255 has no limit.
  int GetDepth() const { return m_nMaxDepth; }
  void SetDepth(int depth) { m_nMaxDepth = (BYTE)depth; }

 protected:
  int ShouldClip(ECBase* event);
  int ShouldBypass(ECBase* event);
  // The same tests on an event id, for a walk that asked the element once.
  int ClipsKind(int id) const { return (m_wFlags & kClipping) && m_clipKinds.Has(id, m_clipTypes) ? 1 : 0; }
  int BypassesKind(int id) const { return (m_wFlags & kBypassing) && m_bypassKinds.Has(id, m_bypassTypes) ? 1 : 0; }
  // Runs BeginAction unless begun; 0 when it refused.
  int Begin() { return (m_wFlags & kBegun) ? 1 : BeginFirst(); }
  // Apply on an element (not null) whose event id the caller has just
  // asked, as an Apply override that dispatches on it does: the walk asks
  // it no more. With kKindNotAsked the walk asks it if it needs it.
  enum { kKindNotAsked = -1 };
  int ApplyKnown(ECBase* event, int id);
  // ApplyKnown's steps, for an id asked (not kKindNotAsked), in the caller:
  // an Apply override whose elements mostly have no relatives (notes) then
  // calls nothing for the walk itself, only WalkRelatives for those that do.
  [[gnu::always_inline]] int ApplyKnownHere(ECBase* event, int id) {
    return ApplySteps(
        event, [id] { return id; },
        [this](CTypedPtrList<MCEventList, ECBase*>* next, int bypassed, int result) {
          return WalkRelatives(next, bypassed, result);
        });
  }
  // The rest of ApplyKnown once the element's own action gave result (0 when
  // it was bypassed): the walk of its relatives (a list not empty).
  int WalkRelatives(CTypedPtrList<MCEventList, ECBase*>* next, int bypassed, int result);
  // The elements walked after this one: its parents or its children.
  CTypedPtrList<MCEventList, ECBase*>* NextElements(ECBase* event);

  WORD m_wFlags;
  BYTE m_nMaxDepth;
  BYTE m_nDepth;

 private:
  // A clip or bypass list as one bit per event id below kBits, so that a
  // walk tests each element in constant time; ids outside the bits (none of
  // the element kinds) are kept in the list beside it and looked up there.
  // Changed only with the list, by the Clip and Bypass functions.
  class KindBits {
   public:
    enum { kBits = 128 };
    // False for an id outside the bits: the caller lists it.
    bool Add(int id) {
      if ((unsigned)id < kBits) {
        m_words[(unsigned)id / 64] |= std::uint64_t{1} << ((unsigned)id % 64);
        return true;
      }
      m_bWide = true;
      return false;
    }
    void Clear() {
      m_words[0] = m_words[1] = 0;
      m_bWide = false;
    }
    bool Has(int id, const CArray<int, int>& list) const {
      if ((unsigned)id < kBits) return (m_words[(unsigned)id / 64] >> ((unsigned)id % 64)) & 1;
      return m_bWide && Listed(list, id);
    }

   private:
    static bool Listed(const CArray<int, int>& list, int id);
    std::uint64_t m_words[2] = {0, 0};
    bool m_bWide = false;  // the list holds an id outside the bits
  };

  int BeginFirst();
  // WalkRelatives, also in ApplyKnown's own code.
  inline int WalkOn(CTypedPtrList<MCEventList, ECBase*>* next, int bypassed, int result);
  // The steps of ApplyKnown and ApplyKnownHere: kind() gives the element's id
  // where the walk needs it; walk(next, bypassed, result) walks its relatives.
  template <class Kind, class Walk>
  [[gnu::always_inline]] int ApplySteps(ECBase* event, Kind kind, Walk walk) {
    if (!Begin()) return -1;
    const int bypassed = (m_wFlags & kBypassing) ? BypassesKind(kind()) : 0;
    int result = 0;
    if (!bypassed) {
      result = DoAction(event);
      if (result == -1 || result == 1 || result == 2 || result == 3) return result;
      if (result == 0 && (m_wFlags & kClipping) && ClipsKind(kind())) return 1;
    }
    CTypedPtrList<MCEventList, ECBase*>* next = (m_wFlags & kReverse) ? &event->GetParents() : event->GetChildren();
    if (next && !next->IsEmpty()) return walk(next, bypassed, result);
    if (m_nDepth == 0 && !(m_wFlags & kListWalk)) EndAction();
    return result;
  }

  // The ids outside the bits: a walk made with the defaults allocates nothing.
  CArray<int, int> m_clipTypes;
  CArray<int, int> m_bypassTypes;
  KindBits m_clipKinds;
  KindBits m_bypassKinds;
};

// Visits an element's relatives (its children, or parents when reversed)
// before the element itself.
class ACRelativesFirst : public ACBase {
 public:
  ACRelativesFirst() : ACBase(0) {}
  using ACBase::Apply;
  int Apply(ECBase* event) override;

 protected:
  // This walk's ApplyKnown (as ACBase's: the element not null, its id asked).
  int ApplyKnown(ECBase* event, int id);
};

// The set of wanted event ids of the filtering actions: an element matches
// when the set is empty or holds its id.
class ACEventTypeFilter : public ACBase {
 public:
  // Reserves n entries.
  explicit ACEventTypeFilter(int n = 1, int reverse = 0);

  void AddEvtType(int id);
  void AddEvtTypes(CArray<int, int>& ids);
  void RemoveEvtType(int id);
  void RemoveEvtTypes();
  // The entries; those beyond the ones in use hold -1.
  CArray<int, int>& GetEventTypes() { return m_types; }

 protected:
  // The index of the id among the entries in use, or -1.
  int FindEvtType(int id) const;
  int Matches(ECBase* event) const;

  CArray<int, int> m_types;
  int m_nTypesInUse;
};

// Counts the matching elements.
class ACCount : public ACEventTypeFilter {
 public:
  explicit ACCount(int n = 1) : ACEventTypeFilter(n), m_nCount(0) {}
  int BeginAction() override;
  int DoAction(ECBase* event) override;
  int GetEventCount() const { return m_nCount; }

 protected:
  int m_nCount;
};

// Collects the matching elements, up to a maximum count.
class ACFindEvents : public ACEventTypeFilter {
 public:
  explicit ACFindEvents(int n = 1) : ACEventTypeFilter(n), m_nCount(0), m_nMaxCount(2147483647) {}
  int BeginAction() override;
  int DoAction(ECBase* event) override;

  CTypedPtrList<MCEventList, ECBase*>& GetEvents() { return m_events; }
  // The elements found from now on are not held (MCEventList::Borrow): for a
  // caller that only reads them while the tree stays as it is.
  void BorrowEvents() { m_events.Borrow(); }
  int GetEventCount() const { return m_nCount; }
  int GetMaxEventCount() const { return m_nMaxCount; }
  void SetMaxEventCount(int count) { m_nMaxCount = count; }

 protected:
  CTypedPtrList<MCEventList, ECBase*> m_events;
  int m_nCount;
  int m_nMaxCount;
};

// Collects the matching elements that have per-view data of a view code.
class ACFindData : public ACFindEvents {
 public:
  explicit ACFindData(int viewCode = 0) : ACFindEvents(1), m_nViewCode(viewCode) {}
  int DoAction(ECBase* event) override;
  int GetViewCode() const { return m_nViewCode; }
  void SetViewCode(int viewCode) { m_nViewCode = viewCode; }

 protected:
  int m_nViewCode;
};

// Collects the matching elements whose time lies in a range. Modes: 0
// start <= t <= end, 1 start < t < end, 2 start < t <= end, 3 start <= t < end.
class ACFindTime : public ACFindEvents {
 public:
  ACFindTime(const MCTime& start, const MCTime& end, int mode);
  int DoAction(ECBase* event) override;
  void SetTimeRange(const MCTime& start, const MCTime& end, int mode);

 protected:
  MCTime m_start;
  MCTime m_end;
  int m_nMode;
};

// Collects the matching elements of a voice and track (15 or 14: any voice,
// 2047: any track). Notes and grace notes without engine data are skipped.
class ACFindVoiceTrack : public ACFindEvents {
 public:
  explicit ACFindVoiceTrack(int n = 1) : ACFindEvents(n), m_nVoice(15), m_nTrack(2047) {}
  int DoAction(ECBase* event) override;
  void SetVoice(UINT voice) { m_nVoice = voice; }
  void SetTrack(UINT track) { m_nTrack = track; }

 protected:
  UINT m_nVoice;
  UINT m_nTrack;
};

// Finds the first matching element and stops the walk there.
class ACFindFirstEvent : public ACEventTypeFilter {
 public:
  explicit ACFindFirstEvent(int n = 1) : ACEventTypeFilter(n), m_pEvent(nullptr) {}
  int BeginAction() override;
  int DoAction(ECBase* event) override;
  ECBase* GetEvent() const { return m_pEvent; }

 protected:
  ECBase* m_pEvent;  // not counted
};

// Tells whether any of a set of elements is met, stopping at the first.
class ACFindObjects : public ACBase {
 public:
  explicit ACFindObjects(ECBase* event);
  explicit ACFindObjects(MCEventList* events);
  int BeginAction() override;
  int DoAction(ECBase* event) override;

  CTypedPtrList<MCEventList, ECBase*>& GetObjects() { return m_objects; }
  void AddObject(ECBase* event);
  void AddObjects(MCEventList* events);
  void RemoveObject(ECBase* event);
  void RemoveObjects(MCEventList* events);
  int ObjectsFound() const { return m_bFound; }

 protected:
  CTypedPtrList<MCEventList, ECBase*> m_objects;
  int m_bFound;
};

// Walks up to the nearest voice/track word among an element and its ancestors.
class ACGetVoiceTrack : public ACBase {
 public:
  ACGetVoiceTrack() : ACBase(1), m_voiceTrack(15, 2047) {}
  int DoAction(ECBase* event) override;
  MCVoiceTrack& GetVoiceTrack() { return m_voiceTrack; }

 protected:
  MCVoiceTrack m_voiceTrack;
};

// Moves elements to a track and a voice. Track 2047 and voice 15 leave them
// alone; only current tracks in the track range (1 to 2045) and voices in the
// voice range (0 to 8) change, and elements on track 2046 are never touched.
class ACSetVoiceTrack : public ACBase {
 public:
  ACSetVoiceTrack();
  ACSetVoiceTrack(int track, int voice);
  int DoAction(ECBase* event) override;

  void SetTrackRange(int first, int last);
  void SetVoiceRange(int first, int last);
  void SetTrack(int track) { m_nTrack = track; }
  int GetTrack() const { return m_nTrack; }
  void SetVoice(int voice) { m_nVoice = voice; }
  int GetVoice() const { return m_nVoice; }

 protected:
  int m_nTrack;
  int m_nVoice;
  int m_nFirstTrack;
  int m_nLastTrack;
  int m_nFirstVoice;
  int m_nLastVoice;
};

// Sorts the children of the matching elements by time.
class ACSortChildren : public ACEventTypeFilter {
 public:
  explicit ACSortChildren(int n = 1) : ACEventTypeFilter(n) {}
  int DoAction(ECBase* event) override;
};

// Shifts the times in a range by a delta (never below zero); the kinds that
// belong to the start of a piece stay at zero. Stops a sibling list at the
// first element after the end.
class ACDeltaTime : public ACBase {
 public:
  ACDeltaTime();
  ACDeltaTime(const MCTime& delta, const MCTime& start, const MCTime& end, int mode);
  int DoAction(ECBase* event) override;
  void SetTimeDelta(const MCTime& delta) { m_delta = delta; }
  void SetTimeRange(const MCTime& start, const MCTime& end, int mode);

 protected:
  MCTime m_delta;
  MCTime m_start;
  MCTime m_end;
  int m_nMode;
};

// Lets every element and its per-view data resolve references after a whole
// tree was read. Beams, slurs and ties do not pass it on to their members,
// which their measures reach.
class ACPostSerialize : public ACBase {
 public:
  explicit ACPostSerialize(CArchive& ar) : ACBase(0), m_ar(ar) {}
  int DoAction(ECBase* event) override;

 protected:
  CArchive& m_ar;
};

// Envelopes: elements whose children are points in time order, each with a
// value. ECEnvPoint is the base of every point kind, ECEnvelope the base of
// every envelope kind (controller curves, the tempo map, the meter map).
//
// Every look-up moves a cursor through the points, so that nearby successive
// questions cost a step or two; look-ups therefore change the envelope and
// are made under the performance's lock.
#pragma once

#include "kernwood/spine/ECBase.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class ECEnvelope;

// One entry of a value stream; the caller of ECEnvelope::GetValues deletes it.
struct EVALUE {
  MCTime time;
  float value;
};

class ECEnvPoint : public ECWithTime {
  DECLARE_SERIAL(ECEnvPoint)
 public:
  // Point flags byte.
  enum : BYTE {
    kAnchor = 0x01,
    kAnchorHead = 0x02,
    kStyleMask = 0x3C,  // bits 2-5
    kStyleShift = 2,
    // Bits 6-7: how a MIDI file gave the point, so that it is written back
    // as it was; archived, never copied (an edited point is the user's).
    kFileImplied = 0x40,  // the file did not state it (a meter in force by default)
    kFileStated = 0x80,   // the file stated what a default would leave out (a bank select of 0)
  };
  // Styles: the value holds until the next point, or moves linearly to it.
  enum { kStep = 0, kRamp = 1 };

  ECEnvPoint();
  ECEnvPoint(const ECEnvPoint& other);
  ~ECEnvPoint() override;
  // The voice/track word, the anchor and anchor-head bits, the style and the value.
  ECEnvPoint& operator=(const ECEnvPoint& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  virtual float GetValue();
  virtual void SetValue(float value);
  // Appends the points of this point's anchor group in its envelope; non-zero
  // when the list is not empty afterwards, 0 when no envelope holds the point.
  virtual int GetAnchorList(CTypedPtrList<MCEventList, ECBase*>& list);

  int IsAnchor() const { return (m_pointFlags & kAnchor) != 0; }
  void SetAnchor(int on);
  int IsAnchorHead() const { return (m_pointFlags & kAnchorHead) != 0; }
  void SetAnchorHead(int on);
  int GetStyle() const { return (m_pointFlags & kStyleMask) >> kStyleShift; }
  void SetStyle(int style);
  BYTE GetPointFlags() const { return m_pointFlags; }
  int IsFileImplied() const { return (m_pointFlags & kFileImplied) != 0; }
  void SetFileImplied(int on) {
    m_pointFlags = (BYTE)(on ? (m_pointFlags | kFileImplied) : (m_pointFlags & ~kFileImplied));
  }
  int IsFileStated() const { return (m_pointFlags & kFileStated) != 0; }
  void SetFileStated(int on) {
    m_pointFlags = (BYTE)(on ? (m_pointFlags | kFileStated) : (m_pointFlags & ~kFileStated));
  }
  // The place a MIDI file gave the point among the values of its time on
  // its channel, from 1 (0: none). Neither archived nor copied.
  WORD GetFileOrder() const { return m_fileOrder; }
  void SetFileOrder(WORD order) { m_fileOrder = order; }

  // The anchor bits, the style and the value; two values compare equal unless
  // one is less or greater than the other.
  int operator==(const ECEnvPoint& other) const;
  int operator!=(const ECEnvPoint& other) const { return !(*this == other); }

 protected:
  // The envelope that holds this point: the nearest parent of a permitted kind.
  ECEnvelope* FindEnvelope();

  BYTE m_pointFlags;
  WORD m_fileOrder = 0;
  float m_fValue;
};

class ECEnvelope : public ECWithTimeChild {
  DECLARE_SERIAL(ECEnvelope)
 public:
  // Envelope flags.
  enum : DWORD { kEnabled = 0x1, kIntValued = 0x2 };

  ECEnvelope();
  // Copies as the assignment does; the copy has no points.
  ECEnvelope(const ECEnvelope& other);
  ~ECEnvelope() override;
  // The voice/track word, default value, limits, minimum delta time, name,
  // comment and flags; not the points, the cursor, the remembered values or
  // the anchor groups.
  ECEnvelope& operator=(const ECEnvelope& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // Adds a point in time order (whatever the sorted flag says, so that the
  // points stay ordered); a point without a time or at the time of another
  // point is refused. A time below 0 becomes 0.
  int AddChild(ECBase* child, int sorted) override;
  int RemoveChild(ECBase* child, int recurse) override;
  // Also deletes every anchor group.
  int RemoveChildren(int recurse) override;
  // Puts the cursor on the first point.
  virtual void UpdateChildren();

  // Points.
  int GetPointCount() const { return m_children.GetCount(); }
  ECEnvPoint* GetPointAtIndex(int index);
  int GetIndexForPoint(ECEnvPoint* point);
  int IsEndPoint(ECEnvPoint* point);
  ECEnvPoint* GetPointBefore(MCTime& t);
  ECEnvPoint* GetPointBeforeEqual(MCTime& t);
  ECEnvPoint* GetPointAt(MCTime& t);
  ECEnvPoint* GetPointAfterEqual(MCTime& t);
  ECEnvPoint* GetPointAfter(MCTime& t);
  int GetIndexBefore(MCTime& t);
  int GetIndexBeforeEqual(MCTime& t);
  // The index of the point at exactly t, or -1.
  int GetIndexAt(MCTime& t);
  int GetIndexAfterEqual(MCTime& t);
  int GetIndexAfter(MCTime& t);
  // Append the points with start <= time < end (all, the anchors, the anchor
  // heads); non-zero when one was appended.
  int GetPointsInRange(MCTime& start, MCTime& end, CTypedPtrList<MCEventList, ECBase*>& list);
  int GetAnchorPointsInRange(MCTime& start, MCTime& end, CTypedPtrList<MCEventList, ECBase*>& list);
  int GetAnchorHeadPointsInRange(MCTime& start, MCTime& end, CTypedPtrList<MCEventList, ECBase*>& list);

  // Values. Both return whether the value differs from the last one returned.
  int GetValue(MCTime& t, float& value, int clamp);
  int GetValue(ECEnvPoint* point, float& value, int clamp);
  // Appends the values to send for [start, end) as new EVALUEs; non-zero when
  // the list is not empty.
  int GetValues(MCTime& start, MCTime& end, float scale, CTypedPtrList<CPtrList, EVALUE*>& list, int clamp);
  // Forgets the remembered values, so that the next question reports a change.
  void Reset();

  void SetLimits(float lower, float upper);
  float GetLowerLimit() const { return m_fLowerLimit; }
  float GetUpperLimit() const { return m_fUpperLimit; }
  // Steps below 0.005 store 0.005.
  void SetMinDeltaTime(MCTime& t);
  MCTime& GetMinDeltaTime() { return m_minDeltaTime; }
  void Enable(int on);
  // Enabled and holding at least one point.
  int IsEnabled() const;
  int IntValued() const { return (m_dwEnvFlags & kIntValued) != 0; }
  void SetIntValued(int on);
  float GetDefaultValue() const { return m_fDefaultValue; }
  void SetDefaultValue(float value) { m_fDefaultValue = value; }
  const CString& GetEnvelopeName() const { return m_strName; }
  void SetEnvelopeName(const CString& name) { m_strName = name; }
  const CString& GetEnvelopeComment() const { return m_strComment; }
  void SetEnvelopeComment(const CString& comment) { m_strComment = comment; }
  DWORD GetEnvelopeFlags() const { return m_dwEnvFlags; }

  // Anchor groups: sets of points that belong together, owned by the envelope.
  // Stores a new group holding the same points (the caller keeps its list).
  void AddAnchorGroup(MCEventList* points);
  // The stored group that holds the point, or null. A group read from a
  // document is a plain element list, so groups are handed out as such.
  MCEventList* GetAnchorGroup(ECEnvPoint* point);
  // Deletes the group when it is one of the stored groups.
  void RemoveAnchorGroup(MCEventList* group);
  int GetAnchorGroupCount() const { return (int)m_anchorGroups.GetCount(); }

  int operator==(const ECEnvelope& other) const { return this == &other; }
  int operator!=(const ECEnvelope& other) const { return this != &other; }

 protected:
  ECEnvPoint* PointAt(POSITION pos) const { return static_cast<ECEnvPoint*>(m_children.GetAt(pos)); }
  // Whether the element may be a point of this envelope. Every kind keeps
  // points of its own families, so that the look-ups can rely on them.
  static int IsPoint(ECBase* child);
  // Throws an archive exception when a child read is not a point of the given class.
  void CheckLoadedPoints(CArchive& ar, CRuntimeClass* pointClass);

 private:
  enum LookUp { kBefore, kBeforeEqual, kAfterEqual, kAfter };
  ECEnvPoint* FindPoint(const MCTime& t, LookUp kind);
  int FindIndex(const MCTime& t, LookUp kind);
  int GetPointsInRange(const MCTime& start, const MCTime& end, CTypedPtrList<MCEventList, ECBase*>& list, BYTE mask);
  // Clamping, rounding and the changed flag shared by both GetValue forms.
  int FinishValue(const MCTime& t, ECEnvPoint* point, float& value, int clamp);
  void AppendValue(const MCTime& t, float value, int changed, CTypedPtrList<CPtrList, EVALUE*>& list);
  void DeleteAnchorGroups();

  POSITION m_posCursor;
  float m_fDefaultValue;
  float m_fLowerLimit;
  float m_fUpperLimit;
  MCTime m_minDeltaTime;
  CString m_strName;
  CString m_strComment;
  int m_nLastStyle;
  int m_nLastIntValue;
  float m_fLastFloatValue;
  MCTime m_lastValueTime;
  MCTime m_lastRangeEnd;
  CObList m_anchorGroups;  // of MCEventList*, owned
  DWORD m_dwEnvFlags;
};

// DCsqBase: the engine data that an element carries for playback (view code 0),
// and the links that thread every engine data of a performance on the engine's
// play list in time order.
#pragma once

#include "kernwood/spine/DCBase.h"
#include "kernwood/spine/MCLists.h"
#include "platform/collections.h"

class CSeqEvent;
class CSequence;
class LCsqBase;

// The events an element produces; the list's owner takes them over.
typedef CTypedPtrList<MCPtrList, CSeqEvent*> CSeqEventList;

// The class type of an engine data object (GetClassType). The values run in
// the alphabetical order of the class names; channel mode was added last.
enum DataType {
  DataBase = 0,
  DataAccent = 1,
  DataBankLSB = 2,
  DataBankMSB = 3,
  DataConductorStaff = 4,
  DataDynamic = 5,
  DataFlowControl = 6,
  DataFilter = 7,
  DataKey = 8,
  DataLyric = 9,
  DataMeter = 10,
  DataMidi = 11,
  DataNote = 12,
  DataProgram = 13,
  DataStaff = 14,
  DataSysMsg = 15,
  DataTempo = 16,
  DataText = 17,
  DataTranspose = 18,
  DataTrack = 19,
  DataWave = 20,
  DataWaveTrack = 21,
  DataChannelMode = 22,
};

class DCsqBase : public DCBase {
  DECLARE_SERIAL(DCsqBase)
 public:
  // Flag-word bits the family uses (bit 0 is the dirty bit of DCBase).
  enum {
    kMutedOrLoop = 1,      // track data: muted; flow control: loop
    kSoloedOrEnabled = 2,  // track data: soloed; flow control: enabled
    kActive = 3,           // track data: active
  };

  // Unlinked.
  DCsqBase();
  // Copies the DCBase part; the copy is unlinked.
  DCsqBase(const DCsqBase& other);
  ~DCsqBase() override;
  // The DCBase part only, never the links.
  DCsqBase& operator=(const DCsqBase& other);
  int operator==(const DCsqBase& other) const { return DCBase::operator==(other); }
  int operator!=(const DCsqBase& other) const { return !(*this == other); }

  // The DCBase part; the links travel in PostSerialize.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  // After the DCBase part: the previous and the next link as object references.
  void PostSerialize(CArchive& ar) override;

  virtual DataType GetClassType();
  // The filter this data applies to the events around it, or null.
  virtual LCsqBase* GetFilter();
  // Appends the events the owner element produces when the sequence plays it.
  virtual void GetEventData(CSeqEventList& list, CSequence* sequence);

  DCsqBase* GetPrev() const { return m_pPrev; }
  void SetPrev(DCsqBase* prev) { m_pPrev = prev; }
  DCsqBase* GetNext() const { return m_pNext; }
  void SetNext(DCsqBase* next) { m_pNext = next; }
  // The entry's place on the play list when the sequence last indexed the
  // list (only a hint: the index checks it before use).
  unsigned GetListOrdinal() const { return m_nListOrdinal; }
  void SetListOrdinal(unsigned ordinal) { m_nListOrdinal = ordinal; }

  // Objects read from a document only to be thrown away (old forms, damaged
  // links) are kept here instead of being deleted while the document is
  // read, since a damaged document may refer to them again. The document's
  // reader frees them once its archive is closed; the rest go with the library.
  static void KeepDiscardedObject(CObject* object);
  // Keeps aside an object that a damaged reference brought, unless another
  // owner took it; data that came with a new element of its own belongs to
  // that element, and the element (with its data) is kept aside then.
  static void KeepDiscardedRead(CArchive& ar, CObject* object);
  static void FreeDiscardedObjects();
  static int GetDiscardedObjectCount();

  // The flag word's value (the settings of the family live in it).
  int GetFlagValue() const { return m_flags.GetValue(); }

 protected:
  virtual CSeqEvent* _GetEventData();
  static DCsqBase* ReadLink(CArchive& ar);

  DCsqBase* m_pPrev;  // not owned
  DCsqBase* m_pNext;  // not owned
  unsigned m_nListOrdinal = 0;
};

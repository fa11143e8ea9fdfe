// States of the interface library: an effect chosen from the actions menu
// (5100), hot keys switched off, on, or pressed (5000, 5001, 5002), and the
// question to the views for notation facts about elements (5200).
#pragma once

#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "kernwood/states/SCBase.h"
#include "platform/collections.h"

class CPluginEffects;
class ECBase;
class MCHotKey;

// 5100: an effect was chosen. Synchronous; deleted after delivery.
class SCEffect : public SCBase {
 public:
  SCEffect() { SetSynchronous(1); }
  explicit SCEffect(int code) : SCBase(code) { SetSynchronous(1); }

  void SetCommandID(UINT id) { m_nCommandID = id; }
  UINT GetCommandID() const { return m_nCommandID; }
  // The effect record of the command id, or null. Until the plug-in
  // registries exist, the lookup is installed with SetPluginLookup.
  void* GetPlugin() const;
  typedef void* (*PluginLookup)(UINT commandId);
  static PluginLookup SetPluginLookup(PluginLookup lookup);

 protected:
  UINT m_nCommandID = 0;
};

// 5000 hot keys off, 5001 on, 5002 a hot key was pressed (with its record,
// not owned). Synchronous; deleted after delivery.
class SCHotKey : public SCBase {
 public:
  SCHotKey() { SetSynchronous(1); }
  explicit SCHotKey(int code) : SCBase(code) { SetSynchronous(1); }

  void SetHotKey(MCHotKey* hotKey) { m_pHotKey = hotKey; }
  MCHotKey* GetHotKey() const { return m_pHotKey; }

 protected:
  MCHotKey* m_pHotKey = nullptr;
};

// Four bytes: a float, an 8-bit, a 16-bit or a 32-bit value.
union NOTATIONITEM {
  float fValue;
  BYTE bValue;
  WORD wValue;
  int nValue;
};

// 5200: asks the views for notation facts (kinds 1, 2, 4, 8) about elements
// and carries the answers back. Synchronous, and owned by its creator (not
// deleted after delivery).
class SCNotationInfo : public SCBase {
 public:
  SCNotationInfo();
  explicit SCNotationInfo(int code);
  ~SCNotationInfo() override;
  SCNotationInfo(const SCNotationInfo&) = delete;
  SCNotationInfo& operator=(const SCNotationInfo&) = delete;

  // Stores the code; the item count follows its highest kind bit (a code
  // without one keeps the count).
  void SetInfoCode(int code);
  int GetInfoCode() const { return m_nInfoCode; }
  int GetItemCount() const { return m_nItemCount; }
  void SetEvents(MCEventList& events);
  CTypedPtrList<MCEventList, ECBase*>& GetEvents() { return m_events; }

  // 1 and the value when the element's item of that kind exists, else 0.
  int GetInfo(ECBase* e, int kind, MCTime& value);
  int GetInfo(ECBase* e, int kind, BYTE& value);
  int GetInfo(ECBase* e, int kind, WORD& value);
  int GetInfo(ECBase* e, int kind, int& value);
  void SetInfo(ECBase* e, int kind, const MCTime& value);
  void SetInfo(ECBase* e, int kind, const BYTE& value);
  void SetInfo(ECBase* e, int kind, const WORD& value);
  void SetInfo(ECBase* e, int kind, const int& value);

  typedef CArray<NOTATIONITEM, NOTATIONITEM&> ItemArray;
  CTypedPtrMap<CMapPtrToPtr, ECBase*, ItemArray*>& GetInfoMap() { return m_infoMap; }

 protected:
  ItemArray* GetNotationInfo(ECBase* e, BOOL create);
  NOTATIONITEM* GetNotationItem(ECBase* e, int kind);
  static NOTATIONITEM* GetNotationItem(ItemArray* items, int kind);
  void ClearMap();

  int m_nInfoCode = 0;
  int m_nItemCount = 0;
  CTypedPtrList<MCEventList, ECBase*> m_events;
  CTypedPtrMap<CMapPtrToPtr, ECBase*, ItemArray*> m_infoMap;
};

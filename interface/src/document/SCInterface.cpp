/*
 * Finds effect plugins through one installable callback, and keeps notation values for each
 * element in a map of small item arrays. An array is made on first request, sized by the info
 * code, and owned by the map until ClearMap. The getters and setters all reach their item through
 * the same lookup, so SetInfoCode has to come before the first of them.
 */
#include "interface/document/SCInterface.h"

#include "kernwood/spine/ECBase.h"

namespace {
SCEffect::PluginLookup g_lookup = nullptr;
}

void* SCEffect::GetPlugin() const { return g_lookup ? g_lookup(m_nCommandID) : nullptr; }

// The callback is shared by all effects. The old one is returned so that a caller can put it back;
// null makes GetPlugin return null.
SCEffect::PluginLookup SCEffect::SetPluginLookup(PluginLookup lookup) {
  PluginLookup previous = g_lookup;
  g_lookup = lookup;
  return previous;
}

SCNotationInfo::SCNotationInfo() : m_events(10), m_infoMap(10) {
  SetSynchronous(1);
  SetAutoDelete(0);
}

SCNotationInfo::SCNotationInfo(int code) : SCBase(code), m_events(10), m_infoMap(10) {
  SetSynchronous(1);
  SetAutoDelete(0);
}

SCNotationInfo::~SCNotationInfo() { ClearMap(); }

void SCNotationInfo::SetInfoCode(int code) {
  m_nInfoCode = code;
  // The highest bit decides: code 5 gives 3 items, so that kind 4 finds index 2. A code without
  // these bits keeps the former count, and arrays already made keep their size.
  if (code & 8)
    m_nItemCount = 4;
  else if (code & 4)
    m_nItemCount = 3;
  else if (code & 2)
    m_nItemCount = 2;
  else if (code & 1)
    m_nItemCount = 1;
}

void SCNotationInfo::SetEvents(MCEventList& events) {
  m_events.RemoveAll();
  for (POSITION pos = events.GetHeadPosition(); pos;) m_events.AddTail(static_cast<ECBase*>(events.GetNext(pos)));
}

SCNotationInfo::ItemArray* SCNotationInfo::GetNotationInfo(ECBase* e, BOOL create) {
  ItemArray* items = nullptr;
  if (m_infoMap.Lookup(e, items)) return items;
  if (!create) return nullptr;
  items = new ItemArray;
  items->SetSize(m_nItemCount);
  for (INT_PTR i = 0; i < items->GetSize(); ++i) (*items)[i].nValue = 0;
  m_infoMap.SetAt(e, items);
  return items;
}

// Kinds are single bits, so a combined value such as 3 gives null, as does a kind beyond the
// array's size.
NOTATIONITEM* SCNotationInfo::GetNotationItem(ItemArray* items, int kind) {
  int index;
  switch (kind) {
    case 1: index = 0; break;
    case 2: index = 1; break;
    case 4: index = 2; break;
    case 8: index = 3; break;
    default: return nullptr;
  }
  if (!items || index >= items->GetSize()) return nullptr;
  return &(*items)[index];
}

// Creates the array when missing, so even a GetInfo for a new element adds an entry and reads zero
// from nValue.
NOTATIONITEM* SCNotationInfo::GetNotationItem(ECBase* e, int kind) {
  return GetNotationItem(GetNotationInfo(e, TRUE), kind);
}

void SCNotationInfo::ClearMap() {
  for (POSITION pos = m_infoMap.GetStartPosition(); pos;) {
    ECBase* e;
    ItemArray* items;
    m_infoMap.GetNextAssoc(pos, e, items);
    delete items;
  }
  // Array pointers handed out earlier are dead from here on.
  m_infoMap.RemoveAll();
}

int SCNotationInfo::GetInfo(ECBase* e, int kind, MCTime& value) {
  NOTATIONITEM* item = GetNotationItem(e, kind);
  // On 0 the caller's value is left unchanged.
  if (!item) return 0;
  value = MCTime(item->fValue);
  return 1;
}
int SCNotationInfo::GetInfo(ECBase* e, int kind, BYTE& value) {
  NOTATIONITEM* item = GetNotationItem(e, kind);
  if (!item) return 0;
  value = item->bValue;
  return 1;
}
int SCNotationInfo::GetInfo(ECBase* e, int kind, WORD& value) {
  NOTATIONITEM* item = GetNotationItem(e, kind);
  if (!item) return 0;
  value = item->wValue;
  return 1;
}
int SCNotationInfo::GetInfo(ECBase* e, int kind, int& value) {
  NOTATIONITEM* item = GetNotationItem(e, kind);
  if (!item) return 0;
  value = item->nValue;
  return 1;
}
void SCNotationInfo::SetInfo(ECBase* e, int kind, const MCTime& value) {
  // GetSeconds is not const, hence the cast. A kind without an item is silently ignored.
  if (NOTATIONITEM* item = GetNotationItem(e, kind)) item->fValue = const_cast<MCTime&>(value).GetSeconds();
}
void SCNotationInfo::SetInfo(ECBase* e, int kind, const BYTE& value) {
  if (NOTATIONITEM* item = GetNotationItem(e, kind)) item->bValue = value;
}
void SCNotationInfo::SetInfo(ECBase* e, int kind, const WORD& value) {
  if (NOTATIONITEM* item = GetNotationItem(e, kind)) item->wValue = value;
}
void SCNotationInfo::SetInfo(ECBase* e, int kind, const int& value) {
  if (NOTATIONITEM* item = GetNotationItem(e, kind)) item->nValue = value;
}

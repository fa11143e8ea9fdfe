#include "kernwood/commands/CCClefKey.h"

#include "commands/CCLinks.h"
#include "commands/CmdShared.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"

IMPLEMENT_DYNCREATE(CCAddClef, CCAdd)
IMPLEMENT_DYNCREATE(CCRemoveClef, CCRemove)
IMPLEMENT_DYNCREATE(CCAddKey, CCAdd)
IMPLEMENT_DYNCREATE(CCRemoveKey, CCRemove)

// ---------------------------------------------------------------------------
// Records

namespace {

ECMeasure* OwnMeasure(ECBase* sign) { return sign ? dynamic_cast<ECMeasure*>(sign->GetAncestor(32, -1)) : nullptr; }

MCTime TimeOf(ECBase* sign) { return sign && sign->GetTime() ? *sign->GetTime() : MCTime::TimeNull(); }

}  // namespace

CCClefInfo::CCClefInfo(ECClef* clef, ECMeasure* measure)
    : m_pClef(clef),
      m_pMeasure(measure ? measure : OwnMeasure(clef)),
      m_Time(TimeOf(clef)),
      m_Hand(clef ? clef->GetHand() : 0),
      m_bRemoved(0) {
  if (m_pClef) m_pClef->Ref();
  if (m_pMeasure) m_pMeasure->Ref();
}

CCClefInfo::~CCClefInfo() {
  if (m_pMeasure) m_pMeasure->Unref(1);
  if (m_pClef) m_pClef->Unref(1);
}

CCKeyInfo::CCKeyInfo(ECKey* key, ECMeasure* measure)
    : m_pKey(key),
      m_pMeasure(measure ? measure : OwnMeasure(key)),
      m_Time(TimeOf(key)),
      m_Hand(key ? key->GetHand() : 0),
      m_bRemoved(0) {
  if (m_pKey) m_pKey->Ref();
  if (m_pMeasure) m_pMeasure->Ref();
}

CCKeyInfo::~CCKeyInfo() {
  if (m_pMeasure) m_pMeasure->Unref(1);
  if (m_pKey) m_pKey->Unref(1);
}

// ---------------------------------------------------------------------------
// The code both families share

namespace {

struct ClefKind {
  typedef ECClef Sign;
  typedef CCClefInfo Info;
  typedef CCAddClef AddCommand;
  typedef CCRemoveClef RemoveCommand;
  enum { kId = 14 };
  static Sign* SignOf(Info* info) { return info->m_pClef; }
  static unsigned char HandOf(Sign* sign) { return sign->GetHand(); }
  static Sign* At(ECStaff* staff, MCTime& t, unsigned char hand) { return staff->GetClefAtTime(t, hand); }
  static Sign* Before(ECStaff* staff, MCTime& t, unsigned char hand) { return staff->GetClefBeforeTime(t, hand); }
};

struct KeyKind {
  typedef ECKey Sign;
  typedef CCKeyInfo Info;
  typedef CCAddKey AddCommand;
  typedef CCRemoveKey RemoveCommand;
  enum { kId = 29 };
  static Sign* SignOf(Info* info) { return info->m_pKey; }
  static unsigned char HandOf(Sign* sign) { return sign->GetHand(); }
  static Sign* At(ECStaff* staff, MCTime& t, unsigned char hand) { return staff->GetKeyAtTime(t, hand); }
  static Sign* Before(ECStaff* staff, MCTime& t, unsigned char hand) { return staff->GetKeyBeforeTime(t, hand); }
};

template <class K>
typename K::Info* InfoAt(typename K::Info* const* info, int index) {
  return index >= 0 && index < 3 ? info[index] : nullptr;
}

template <class K>
void DeleteRecords(typename K::Info** info, int from) {
  for (int i = from; i < 3; ++i) {
    delete info[i];
    info[i] = nullptr;
  }
}

// The staff of record 0's measure.
template <class K>
ECStaff* StaffOf(typename K::Info* record) {
  return record && record->m_pMeasure ? dynamic_cast<ECStaff*>(record->m_pMeasure->GetAncestor(55, -1)) : nullptr;
}

// Every sign of the kind in the staff, by time: a walk of all its measures'
// children, so made only when a neighbour has to be found.
template <class K>
void SignsOf(ECStaff* staff, MCEventList& sorted) {
  ACFindEvents find(1);
  find.AddEvtType(K::kId);
  find.SetDepth(2);
  find.Apply(staff);
  sorted.AddEvents(&find.GetEvents(), 0);
  sorted.Sort();
}

// The first sign of the hand after `after` in the list that is not before t.
template <class K>
typename K::Sign* NextOfHand(MCEventList& sorted, ECBase* after, unsigned char hand, const MCTime& t) {
  POSITION pos = sorted.Find(after);
  if (!pos) return nullptr;
  sorted.GetNext(pos);
  while (pos) {
    typename K::Sign* sign = dynamic_cast<typename K::Sign*>(static_cast<ECBase*>(sorted.GetNext(pos)));
    if (sign && sign != after && K::HandOf(sign) == hand && !(TimeOf(sign) < t)) return sign;
  }
  return nullptr;
}

template <class K>
int PrepareAdd(typename K::Info** info, int canUndo) {
  DeleteRecords<K>(info, 1);
  ECStaff* staff = StaffOf<K>(info[0]);
  if (!staff) return 0;
  typename K::Sign* added = K::SignOf(info[0]);
  MCTime t = info[0]->m_Time;
  typename K::Sign* inForce = K::At(staff, t, info[0]->m_Hand);
  if (!inForce || inForce == added) return 1;
  info[1] = new typename K::Info(inForce, nullptr);
  if (info[1]->m_Time == t && canUndo) info[1]->SetRemove(1);
  MCEventList sorted;
  SignsOf<K>(staff, sorted);
  typename K::Sign* next = NextOfHand<K>(sorted, inForce, info[0]->m_Hand, t);
  if (!next || next == added) return 1;
  info[2] = new typename K::Info(next, nullptr);
  if (*next == *added && canUndo) info[2]->SetRemove(1);
  return 1;
}

template <class K>
int PrepareRemove(typename K::Info** info, int canUndo) {
  DeleteRecords<K>(info, 1);
  ECStaff* staff = StaffOf<K>(info[0]);
  if (!staff) return 0;
  typename K::Sign* removed = K::SignOf(info[0]);
  MCTime t = info[0]->m_Time;
  typename K::Sign* before = K::Before(staff, t, info[0]->m_Hand);
  if (!before || before == removed) return 1;
  info[1] = new typename K::Info(before, nullptr);
  MCEventList sorted;
  SignsOf<K>(staff, sorted);
  typename K::Sign* next = NextOfHand<K>(sorted, removed, info[0]->m_Hand, t);
  if (!next) return 1;
  info[2] = new typename K::Info(next, nullptr);
  if (*before == *next && canUndo) info[2]->SetRemove(1);
  return 1;
}

// Takes the flagged neighbours (records 1 and 2) out of their measures,
// with their mirrors, remembering where they stood.
template <class K>
void TakeOutNeighbours(typename K::Info** info, int* place, cmdshared::LinkSet& mirrors) {
  for (int i = 1; i < 3; ++i) {
    place[i] = -1;
    if (!info[i] || !info[i]->m_bRemoved || !info[i]->m_pMeasure) continue;
    typename K::Sign* sign = K::SignOf(info[i]);
    place[i] = cclinks::IndexOf(info[i]->m_pMeasure->GetChildren(), sign);
    mirrors.DetachMirrors(sign);
    info[i]->m_pMeasure->RemoveChild(sign, 0);
  }
}

// Applies the add that puts a sign back into a measure, at a place.
template <class K>
void PutBack(typename K::Info* record, int place, ECPerformance* target) {
  typename K::AddCommand* add = new typename K::AddCommand(K::SignOf(record), record->m_pMeasure);
  if (place >= 0 && !add->GetAddList().IsEmpty())
    static_cast<CCAddItem*>(add->GetAddList().GetHead())->SetPlace(place, -1);
  cmdshared::ApplyNested(add, target);
}

void RestoreMirrors(cmdshared::LinkSet* mirrors, ECPerformance* target) {
  if (!mirrors || mirrors->IsEmpty()) return;
  CCAdd* add = new CCAdd;
  mirrors->AppendTo(add);
  cmdshared::ApplyNested(add, target);
}

template <class K>
void UndoAdd(typename K::Info** info, int* place, cmdshared::LinkSet* mirrors, ECPerformance* target) {
  if (!info[0]) return;
  cmdshared::ApplyNested(new typename K::RemoveCommand(K::SignOf(info[0])), target);
  for (int i = 1; i < 3; ++i)
    if (info[i] && info[i]->m_bRemoved) PutBack<K>(info[i], place[i], target);
  RestoreMirrors(mirrors, target);
  DeleteRecords<K>(info, 1);
}

template <class K>
void UndoRemove(typename K::Info** info, int* place, cmdshared::LinkSet* mirrors, ECPerformance* target) {
  if (!info[0]) return;
  PutBack<K>(info[0], place[0], target);
  for (int i = 1; i < 3; ++i)
    if (info[i] && info[i]->m_bRemoved) PutBack<K>(info[i], place[i], target);
  RestoreMirrors(mirrors, target);
  DeleteRecords<K>(info, 1);
}

// The place the removed sign had in its measure, from the links the removal cut.
int PlaceInMeasure(MCPtrList& items, ECBase* sign, ECBase* measure) {
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    CCRemoveItem* item = static_cast<CCRemoveItem*>(items.GetNext(pos));
    if (item->GetChild() != sign) continue;
    for (const CCRemoveItem::Link& link : item->GetLinks())
      if (link.parent == measure) return link.childIndex;
  }
  return -1;
}

// A removal item for the sign without discarding its mirrors (the command
// takes them out itself and can put them back).
CCRemoveItem* NewSignItem(MCPtrList& items, ECBase* sign) {
  CCRemoveItem* item = new CCRemoveItem;
  item->SetChild(sign);
  items.AddTail(item);
  return item;
}

}  // namespace

// ---------------------------------------------------------------------------
// CCAddClef

CCAddClef::CCAddClef() { InitCCAddClef(); }

CCAddClef::CCAddClef(ECClef* clef, ECMeasure* measure) {
  InitCCAddClef();
  Add(clef, measure, FCMidi::MidiNull());
}

CCAddClef::~CCAddClef() {
  DeleteRecords<ClefKind>(m_pInfo, 0);
  delete m_pMirrors;
}

void CCAddClef::InitCCAddClef() {
  m_pInfo[0] = m_pInfo[1] = m_pInfo[2] = nullptr;
  m_nPlace[0] = m_nPlace[1] = m_nPlace[2] = -1;
  m_pMirrors = new cmdshared::LinkSet;
}

CCAddItem* CCAddClef::Add(ECBase* clef, ECBase* measure, const FCMidi& midiData) {
  ECClef* sign = dynamic_cast<ECClef*>(clef);
  if (!sign || m_pInfo[0]) return nullptr;
  m_pInfo[0] = new CCClefInfo(sign, dynamic_cast<ECMeasure*>(measure));
  return CCAdd::Add(clef, measure, midiData);
}

int CCAddClef::Prepare() { return CCBase::Prepare() ? PrepareAdd<ClefKind>(m_pInfo, CanUndo()) : 0; }

int CCAddClef::Process() {
  m_pMirrors->Clear();
  TakeOutNeighbours<ClefKind>(m_pInfo, m_nPlace, *m_pMirrors);
  return CCAdd::Process();
}

void CCAddClef::Undo() { UndoAdd<ClefKind>(m_pInfo, m_nPlace, m_pMirrors, m_pTarget); }

CCClefInfo* CCAddClef::GetClefInfo(int index) const { return InfoAt<ClefKind>(m_pInfo, index); }
ECClef* CCAddClef::GetClef(int index) const {
  CCClefInfo* info = GetClefInfo(index);
  return info ? info->m_pClef : nullptr;
}
MCTime CCAddClef::GetClefTime(int index) const {
  CCClefInfo* info = GetClefInfo(index);
  return info ? info->m_Time : MCTime::TimeNull();
}
unsigned char CCAddClef::GetClefHand(int index) const {
  CCClefInfo* info = GetClefInfo(index);
  return info ? info->m_Hand : 0;
}

// ---------------------------------------------------------------------------
// CCRemoveClef

CCRemoveClef::CCRemoveClef() { InitCCRemoveClef(); }

CCRemoveClef::CCRemoveClef(ECClef* clef) {
  InitCCRemoveClef();
  Remove(clef);
}

CCRemoveClef::~CCRemoveClef() {
  DeleteRecords<ClefKind>(m_pInfo, 0);
  delete m_pMirrors;
}

void CCRemoveClef::InitCCRemoveClef() {
  m_pInfo[0] = m_pInfo[1] = m_pInfo[2] = nullptr;
  m_nPlace[0] = m_nPlace[1] = m_nPlace[2] = -1;
  m_pMirrors = new cmdshared::LinkSet;
}

CCRemoveItem* CCRemoveClef::Remove(ECBase* event) {
  ECClef* clef = dynamic_cast<ECClef*>(event);
  if (!clef) return CCRemove::Remove(event);
  if (m_pInfo[0] || FindRemovePosition(clef)) return nullptr;
  m_pInfo[0] = new CCClefInfo(clef, nullptr);
  m_pInfo[0]->SetRemove(1);
  return NewSignItem(m_removeList, clef);
}

int CCRemoveClef::Prepare() { return CCBase::Prepare() ? PrepareRemove<ClefKind>(m_pInfo, CanUndo()) : 0; }

int CCRemoveClef::Process() {
  m_pMirrors->Clear();
  if (m_pInfo[0]) m_pMirrors->DetachMirrors(m_pInfo[0]->m_pClef);
  TakeOutNeighbours<ClefKind>(m_pInfo, m_nPlace, *m_pMirrors);
  const int result = CCRemove::Process();
  m_nPlace[0] = m_pInfo[0] ? PlaceInMeasure(m_removeList, m_pInfo[0]->m_pClef, m_pInfo[0]->m_pMeasure) : -1;
  if (!CanUndo() && m_pInfo[0]) cmdshared::DropLooseMirrors(m_pInfo[0]->m_pClef);
  return result;
}

void CCRemoveClef::Undo() { UndoRemove<ClefKind>(m_pInfo, m_nPlace, m_pMirrors, m_pTarget); }

CCClefInfo* CCRemoveClef::GetClefInfo(int index) const { return InfoAt<ClefKind>(m_pInfo, index); }
ECClef* CCRemoveClef::GetClef(int index) const {
  CCClefInfo* info = GetClefInfo(index);
  return info ? info->m_pClef : nullptr;
}
MCTime CCRemoveClef::GetClefTime(int index) const {
  CCClefInfo* info = GetClefInfo(index);
  return info ? info->m_Time : MCTime::TimeNull();
}
unsigned char CCRemoveClef::GetClefHand(int index) const {
  CCClefInfo* info = GetClefInfo(index);
  return info ? info->m_Hand : 0;
}

// ---------------------------------------------------------------------------
// CCAddKey

CCAddKey::CCAddKey() { InitCCAddKey(); }

CCAddKey::CCAddKey(ECKey* key, ECMeasure* measure) {
  InitCCAddKey();
  Add(key, measure, FCMidi::MidiNull());
}

CCAddKey::~CCAddKey() {
  DeleteRecords<KeyKind>(m_pInfo, 0);
  delete m_pMirrors;
}

void CCAddKey::InitCCAddKey() {
  m_pInfo[0] = m_pInfo[1] = m_pInfo[2] = nullptr;
  m_nPlace[0] = m_nPlace[1] = m_nPlace[2] = -1;
  m_pMirrors = new cmdshared::LinkSet;
}

CCAddItem* CCAddKey::Add(ECBase* key, ECBase* measure, const FCMidi& midiData) {
  ECKey* sign = dynamic_cast<ECKey*>(key);
  if (!sign || m_pInfo[0]) return nullptr;
  m_pInfo[0] = new CCKeyInfo(sign, dynamic_cast<ECMeasure*>(measure));
  return CCAdd::Add(key, measure, midiData);
}

int CCAddKey::Prepare() { return CCBase::Prepare() ? PrepareAdd<KeyKind>(m_pInfo, CanUndo()) : 0; }

int CCAddKey::Process() {
  m_pMirrors->Clear();
  TakeOutNeighbours<KeyKind>(m_pInfo, m_nPlace, *m_pMirrors);
  return CCAdd::Process();
}

void CCAddKey::Undo() { UndoAdd<KeyKind>(m_pInfo, m_nPlace, m_pMirrors, m_pTarget); }

CCKeyInfo* CCAddKey::GetKeyInfo(int index) const { return InfoAt<KeyKind>(m_pInfo, index); }
ECKey* CCAddKey::GetKey(int index) const {
  CCKeyInfo* info = GetKeyInfo(index);
  return info ? info->m_pKey : nullptr;
}
MCTime CCAddKey::GetKeyTime(int index) const {
  CCKeyInfo* info = GetKeyInfo(index);
  return info ? info->m_Time : MCTime::TimeNull();
}
unsigned char CCAddKey::GetKeyHand(int index) const {
  CCKeyInfo* info = GetKeyInfo(index);
  return info ? info->m_Hand : 0;
}

// ---------------------------------------------------------------------------
// CCRemoveKey

CCRemoveKey::CCRemoveKey() { InitCCRemoveKey(); }

CCRemoveKey::CCRemoveKey(ECKey* key) {
  InitCCRemoveKey();
  Remove(key);
}

CCRemoveKey::~CCRemoveKey() {
  DeleteRecords<KeyKind>(m_pInfo, 0);
  delete m_pMirrors;
}

void CCRemoveKey::InitCCRemoveKey() {
  m_pInfo[0] = m_pInfo[1] = m_pInfo[2] = nullptr;
  m_nPlace[0] = m_nPlace[1] = m_nPlace[2] = -1;
  m_pMirrors = new cmdshared::LinkSet;
}

CCRemoveItem* CCRemoveKey::Remove(ECBase* event) {
  ECKey* key = dynamic_cast<ECKey*>(event);
  if (!key) return CCRemove::Remove(event);
  if (m_pInfo[0] || FindRemovePosition(key)) return nullptr;
  m_pInfo[0] = new CCKeyInfo(key, nullptr);
  m_pInfo[0]->SetRemove(1);
  return NewSignItem(m_removeList, key);
}

int CCRemoveKey::Prepare() { return CCBase::Prepare() ? PrepareRemove<KeyKind>(m_pInfo, CanUndo()) : 0; }

int CCRemoveKey::Process() {
  m_pMirrors->Clear();
  if (m_pInfo[0]) m_pMirrors->DetachMirrors(m_pInfo[0]->m_pKey);
  TakeOutNeighbours<KeyKind>(m_pInfo, m_nPlace, *m_pMirrors);
  const int result = CCRemove::Process();
  m_nPlace[0] = m_pInfo[0] ? PlaceInMeasure(m_removeList, m_pInfo[0]->m_pKey, m_pInfo[0]->m_pMeasure) : -1;
  if (!CanUndo() && m_pInfo[0]) cmdshared::DropLooseMirrors(m_pInfo[0]->m_pKey);
  return result;
}

void CCRemoveKey::Undo() { UndoRemove<KeyKind>(m_pInfo, m_nPlace, m_pMirrors, m_pTarget); }

CCKeyInfo* CCRemoveKey::GetKeyInfo(int index) const { return InfoAt<KeyKind>(m_pInfo, index); }
ECKey* CCRemoveKey::GetKey(int index) const {
  CCKeyInfo* info = GetKeyInfo(index);
  return info ? info->m_pKey : nullptr;
}
MCTime CCRemoveKey::GetKeyTime(int index) const {
  CCKeyInfo* info = GetKeyInfo(index);
  return info ? info->m_Time : MCTime::TimeNull();
}
unsigned char CCRemoveKey::GetKeyHand(int index) const {
  CCKeyInfo* info = GetKeyInfo(index);
  return info ? info->m_Hand : 0;
}

/*
 * Paints a strip beside the score that repeats the staves' clefs, keys, meters and names, and
 * changes them to suit a given time. It keeps a small event tree of its own under m_pRoot, filled
 * with copies of document events: Rebuild makes the tree or brings it in step, and UpdateAtTime
 * copies in the signs in force at a time. Both end in Relayout, which calculates frames, merges
 * the measures' rulers and then places the items, in that order because each step uses the one
 * before. OnPaint draws the staves through a bitmap that is kept until the size changes.
 */
#include "grafton/CMarginView.h"

#include <algorithm>
#include <memory>

#include "grafton/ACDraw.h"
#include "grafton/ACPosition.h"
#include "grafton/ACsvBase.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMeter.h"
#include "grafton/DCsvText.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCRulerRuler.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"

IMPLEMENT_DYNCREATE(CMarginView, CWnd)

BEGIN_MESSAGE_MAP(CMarginView, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

namespace {

enum : int {
  kMarginClefId = 14,
  kMarginConductorStaffId = 17,
  kMarginKeyId = 29,
  kMarginMeasureId = 32,
  kMarginMeterId = 33,
  kMarginStaffId = 55,
  kMarginTextId = 59,
};

// A null event, missing display data and data of another type all give null, so callers need just
// one test.
DCsvBase* MarginDataOf(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

// Display data made as the view makes it, every kind included.
void MarginCreateData(ECBase* e) {
  ACCreateData create;
  create.CreateAll(1);
  create.Apply(e);
}

// Bits 4-14 of the voice/track word; 2047 unassigned.
int MarginTrackOf(ECBase* e) {
  MCVoiceTrack* word = e ? e->GetVoiceTrack() : nullptr;
  if (!word || word->IsConverted()) return 2047;
  // A word of 0x35 gives track 3, the low four bits being dropped. A null event, a missing word
  // and a converted word have all returned 2047 above.
  return (word->GetValue() >> 4) & 0x7FF;
}

// The children of an element of an event id, in order.
void MarginChildrenOf(ECBase* parent, int eventId, CTypedPtrList<MCEventList, ECBase*>& out) {
  CTypedPtrList<MCEventList, ECBase*>* children = parent ? parent->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    if (child && child->GetEventId() == eventId) out.AddTail(child);
  }
}

// A null parent is allowed: the list then stays empty and the result is null.
ECBase* MarginFirstChild(ECBase* parent, int eventId) {
  CTypedPtrList<MCEventList, ECBase*> found;
  MarginChildrenOf(parent, eventId, found);
  return found.IsEmpty() ? nullptr : found.GetHead();
}

// A measure's clef or key of a hand.
template <class E>
E* MarginHandChild(ECBase* measure, int eventId, int hand) {
  // E has to be the class that belongs to eventId, since the cast below passes over elements of
  // another class.
  CTypedPtrList<MCEventList, ECBase*> found;
  MarginChildrenOf(measure, eventId, found);
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    auto* e = dynamic_cast<E*>(found.GetNext(pos));
    if (e && e->GetHand() == hand) return e;
  }
  return nullptr;
}

// The staff's name as the engine reads it: its first sequence name, track
// name, instrument name or title text.
ECText* MarginStaffName(ECBase* staff) {
  CTypedPtrList<MCEventList, ECBase*> texts;
  MarginChildrenOf(staff, kMarginTextId, texts);
  // The order of the children decides, not the order of the types: a text of type 8 standing
  // before one of type 2 is the one returned.
  for (POSITION pos = texts.GetHeadPosition(); pos;) {
    auto* text = dynamic_cast<ECText*>(texts.GetNext(pos));
    const int type = text ? text->GetTextType() : -1;
    if (type == 2 || type == 3 || type == 4 || type == 8) return text;
  }
  return nullptr;
}

int MarginNoteheadHeight() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

}  // namespace

CMarginView::CMarginView() = default;

CMarginView::~CMarginView() {
  delete m_pBuffer;
  m_pBuffer = nullptr;
  DeleteTree();
}

void CMarginView::DeleteTree() {
  if (!m_pRoot) return;
  ECGroup* root = m_pRoot;
  // The members are cleared before the tree is let go, so none is left pointing at a released
  // event. The conductor staff, its measure and m_pMeter belong to the tree and are not released
  // on their own. Unref gives back the reference taken in BuildFirst.
  m_pRoot = nullptr;
  m_pConductorStaff = nullptr;
  m_pConductorMeasure = nullptr;
  m_pMeter = nullptr;
  root->RemoveChildren(1);
  root->Unref(1);
}

// Bits 0 and 3 go on and off together: flags of 0x12 become 0x1B with on set, and return to 0x12
// without it. OnSize sets bit 0 alone.
void CMarginView::SetRebuildPending(int on) { m_flags = (BYTE)((m_flags & ~0x09) | (on ? 0x09 : 0)); }

// The sense is inverted: mode 0 sets bit 0x10 and every other mode clears it.
void CMarginView::SetViewMode(int mode) { m_flags = (BYTE)((m_flags & ~0x10) | (mode == 0 ? 0x10 : 0)); }

// Only a change of x is reported. A new y is stored for the next Draw, but the result stays 0 and
// no repaint is asked for here.
int CMarginView::SetScrollOffset(int x, int y) {
  m_yOffset = y;
  const int changed = x != m_lastX;
  m_lastX = x;
  return changed ? 1 : 0;
}

ECConductor* CMarginView::DocumentConductor() {
  ECPerformance* performance = m_pDocument ? m_pDocument->GetBaseEvent() : nullptr;
  return performance ? dynamic_cast<ECConductor*>(MarginFirstChild(performance, 15)) : nullptr;
}

// The y comes from the document's own display data, so the strip's staves line up with the score.
// A missing document, conductor, measure or display data gives 0, which callers cannot tell from a
// real y of 0.
int CMarginView::DocumentMeasureY(int track) {
  ECConductor* conductor = DocumentConductor();
  ECMeasure* measure = conductor ? conductor->GetMeasure(track, 1) : nullptr;
  DCsvBase* data = MarginDataOf(measure);
  return data ? data->GetY(0, 1, 0, 0) : 0;
}

// ---------------------------------------------------------------------------
// The miniature score

ECStaff* CMarginView::CopyStaff(ECGroup* root, ECStaff* documentStaff) {
  auto* staff = new ECStaff(*documentStaff);
  MarginCreateData(staff);
  root->AddChild(staff, 0);
  staff->SetVoiceTrack(documentStaff->GetVoiceTrack());
  return staff;
}

// The measure's ruler comes with its display data, so the division marks can be made only after
// MarginCreateData. Without a meter the measure is still added, but has no marks.
ECMeasure* CMarginView::AddMeasure(ECStaff* staff, ECMeter* meter) {
  auto* measure = new ECMeasure;
  measure->SetVoiceTrack(staff->GetVoiceTrack());
  MCTime zero = MCTime::TimeZero();
  measure->SetTime(&zero);
  staff->AddChild(measure, 0);
  MarginCreateData(measure);
  auto* data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0));
  if (data && data->GetRuler() && meter) data->GetRuler()->CreateDivMarks(meter, 64);
  return measure;
}

// The result tells UpdateAtTime whether a new layout is needed. The display data is marked dirty
// because the frame calculated for the old clef no longer fits.
int CMarginView::CopyClefIfChanged(ECClef* clef, ECClef* documentClef, int forced) {
  if (!forced && *clef == *documentClef) return 0;
  *clef = *documentClef;
  if (DCsvBase* data = MarginDataOf(clef)) data->SetFrameDirty(1);
  return 1;
}

int CMarginView::CopyKeyIfChanged(ECKey* key, ECKey* documentKey, int forced) {
  if (!forced && *key == *documentKey) return 0;
  *key = *documentKey;
  auto* data = dynamic_cast<DCsvKey*>(key->GetData(2, 0));
  // The display takes one signed number, sharps minus flats: three flats and no sharps give -3.
  if (data) data->SetKey(documentKey->GetNumSharps() - documentKey->GetNumFlats(), documentKey->GetMode());
  ECBase* staff = key->GetAncestor(kMarginStaffId, -1);
  if (!staff) return 0;
  ECBase* measure = key->GetAncestor(kMarginMeasureId, -1);
  // Where the accidentals stand depends on the clef, so the clef of the same hand is handed over.
  // This is why callers bring clefs in step before keys.
  if (auto* clef = MarginHandChild<ECClef>(measure, kMarginClefId, key->GetHand()))
    if (data) data->SetClef(clef->GetClefType());
  if (data) {
    data->SetFrameDirty(1);
    data->SetAssembleDirty(1);
  }
  return 1;
}

// Updates the clef given, or makes a new one when it is null. Without a document clef the measure
// keeps what it has. The time is set to zero in both cases, whatever time the document's clef
// carries, because the strip's measure starts at zero.
void CMarginView::SyncClef(ECMeasure* measure, ECClef* clef, ECClef* documentClef, int forced) {
  if (!documentClef) return;
  if (clef) {
    CopyClefIfChanged(clef, documentClef, forced);
  } else {
    clef = new ECClef(*documentClef);
    clef->SetVoiceTrack(documentClef->GetVoiceTrack());
    measure->AddChild(clef, 0);
    MarginCreateData(clef);
  }
  MCTime zero = MCTime::TimeZero();
  clef->SetTime(&zero);
}

void CMarginView::SyncKey(ECMeasure* measure, ECKey* key, ECKey* documentKey, int forced) {
  if (!documentKey) return;
  MCTime zero = MCTime::TimeZero();
  if (key) {
    CopyKeyIfChanged(key, documentKey, forced);
    key->SetTime(&zero);
    return;
  }
  key = new ECKey(*documentKey);
  key->SetVoiceTrack(documentKey->GetVoiceTrack());
  key->SetTime(&zero);
  // The key has to be in the measure before the ancestor test below, which reaches the staff
  // through it. The display data then needs the same key, clef and dirty marks that
  // CopyKeyIfChanged sets on an existing key.
  measure->AddChild(key, 0);
  MarginCreateData(key);
  auto* data = dynamic_cast<DCsvKey*>(key->GetData(2, 0));
  if (!data || !key->GetAncestor(kMarginStaffId, -1)) return;
  data->SetKey(documentKey->GetNumSharps() - documentKey->GetNumFlats(), documentKey->GetMode());
  if (auto* clef = MarginHandChild<ECClef>(measure, kMarginClefId, key->GetHand())) data->SetClef(clef->GetClefType());
  data->SetFrameDirty(1);
  data->SetAssembleDirty(1);
}

void CMarginView::SyncClefs(ECStaff* documentStaff, ECStaff*, ECMeasure* measure, int forced) {
  MCTime zero = MCTime::TimeZero();
  // Staff type 1 has two hands, so hands 0 and 1 each get a clef; other types get hand 0 alone. A
  // leftover sign of hand 1 is not removed here but in BringInStep.
  const int hands = documentStaff->GetStaffType() == 1 ? 2 : 1;
  for (int hand = 0; hand < hands; ++hand)
    SyncClef(measure, MarginHandChild<ECClef>(measure, kMarginClefId, hand),
             documentStaff->GetClefAtTime(zero, (BYTE)hand), forced);
}

void CMarginView::SyncKeys(ECStaff* documentStaff, ECStaff*, ECMeasure* measure, int forced) {
  MCTime zero = MCTime::TimeZero();
  const int hands = documentStaff->GetStaffType() == 1 ? 2 : 1;
  for (int hand = 0; hand < hands; ++hand)
    SyncKey(measure, MarginHandChild<ECKey>(measure, kMarginKeyId, hand), documentStaff->GetKeyAtTime(zero, (BYTE)hand),
            forced);
}

// Copies without comparing, so callers decide whether it is needed. The display data is assigned
// as a whole to carry over a displayed meter that differs from the real one. SyncMeters and
// UpdateAtTime therefore set the y mark of a lower meter again afterwards.
int CMarginView::CopyMeter(ECMeter* meter, ECMeter* documentMeter) {
  *meter = *documentMeter;
  MCTime zero = MCTime::TimeZero();
  meter->SetTime(&zero);
  auto* data = dynamic_cast<DCsvMeter*>(meter->GetData(2, 0));
  auto* source = dynamic_cast<DCsvMeter*>(documentMeter->GetData(2, 0));
  if (data && source) *data = *source;
  if (data) data->SetFrameDirty(1);
  return 1;
}

void CMarginView::SyncMeter(ECMeasure* measure, ECMeter* meter, ECMeter* documentMeter) {
  if (!documentMeter) return;
  if (meter) {
    CopyMeter(meter, documentMeter);
    return;
  }
  meter = new ECMeter(*documentMeter);
  MCTime zero = MCTime::TimeZero();
  meter->SetTime(&zero);
  measure->AddChild(meter, 0);
  MarginCreateData(meter);
}

void CMarginView::SyncMeters(ECStaff* documentStaff, ECMeasure* measure, ECMeter* meter, int) {
  CTypedPtrList<MCEventList, ECBase*> meters;
  MarginChildrenOf(measure, kMarginMeterId, meters);
  if (documentStaff->GetStaffType() != 1) {
    SyncMeter(measure, meters.IsEmpty() ? nullptr : static_cast<ECMeter*>(meters.GetHead()), meter);
    return;
  }
  // A two-hand staff shows the meter twice. A position missing from the list gives null, which
  // makes SyncMeter add a new meter.
  for (int i = 0; i < 2; ++i) {
    POSITION at = meters.FindIndex(i);
    SyncMeter(measure, at ? static_cast<ECMeter*>(meters.GetAt(at)) : nullptr, meter);
  }
  // The list is read again because the loop may just have added meters. The y of -1 is a mark and
  // not a place: PositionItems takes any y other than 0 to mean the lower staff.
  meters.RemoveAll();
  MarginChildrenOf(measure, kMarginMeterId, meters);
  if (POSITION second = meters.FindIndex(1))
    if (DCsvBase* data = MarginDataOf(meters.GetAt(second))) data->SetY(-1, 0, 0);
}

void CMarginView::SyncName(ECStaff* documentStaff, ECStaff* staff) {
  ECText* name = MarginStaffName(documentStaff);
  if (!name) return;  // the staff keeps what it has
  auto* text = dynamic_cast<ECText*>(MarginFirstChild(staff, kMarginTextId));
  if (text) {
    *text = *name;
  } else {
    text = new ECText(*name);
    staff->AddChild(text, 0);
    MarginCreateData(text);
  }
  // PositionItems finds the name's height through this track word, so it is set for an updated
  // text as well as a new one.
  text->SetVoiceTrack(documentStaff->GetVoiceTrack());
}

// Runs when there is no tree yet. If the document has no conductor staff, m_pRoot stays null and
// the next Rebuild tries again.
void CMarginView::BuildFirst(ECConductor* conductor) {
  ECConductorStaff* documentStaff = conductor->GetConductorStaff();
  if (!documentStaff) return;
  MCTime zero = MCTime::TimeZero();
  m_pRoot = new ECGroup(2);
  // Holds the root for this view until DeleteTree gives the reference back.
  m_pRoot->Ref();
  MarginCreateData(m_pRoot);
  const int n = documentStaff->GetMaxStaffNumber();
  ECMeter* documentMeter = conductor->GetMeterAtTime(zero);
  // Slot 0 is the conductor staff and is made first, because the measures of slots 1 to n need
  // m_pMeter for their division marks. A document with 3 staves gives four rounds, the first of
  // them for the conductor staff.
  for (int i = 0; i <= n; ++i) {
    if (i == 0) {
      m_pConductorStaff = new ECConductorStaff;
      m_pConductorMeasure = new ECConductorMeasure(zero);
      // Without a document meter the strip starts in 4/4, so m_pMeter is never null while a built
      // tree exists.
      m_pMeter = documentMeter ? new ECMeter(*documentMeter) : new ECMeter(4, 4, ECMeter::kCommonTime);
      m_pMeter->SetTime(&zero);
      m_pConductorStaff->AddChild(m_pMeter, 0);
      m_pConductorStaff->AddChild(m_pConductorMeasure, 0);
      m_pRoot->AddChild(m_pConductorStaff, 0);
      MarginCreateData(m_pConductorStaff);
      continue;
    }
    auto* source = dynamic_cast<ECStaff*>(documentStaff->GetStaff(i, 0));
    if (!source) continue;
    ECStaff* staff = CopyStaff(m_pRoot, source);
    ECMeasure* measure = AddMeasure(staff, m_pMeter);
    SyncClefs(source, staff, measure, 0);
    SyncKeys(source, staff, measure, 0);
    SyncMeters(source, measure, m_pMeter, 0);
    SyncName(source, staff);
    auto* data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0));
    auto* first =
        dynamic_cast<DCsvMeasure*>(MarginDataOf(conductor->GetMeasure(std::min(MarginTrackOf(measure), 2047), 1)));
    if (data && first) data->SetLedgersBetweenStaff(first->GetLedgersBetweenStaff());
  }
}

// Changes the existing tree in three steps: the shared meter, the number of staves, and then each
// staff against the document staff with the same number.
void CMarginView::BringInStep(ECConductor* conductor) {
  ECConductorStaff* documentStaff = conductor->GetConductorStaff();
  if (!documentStaff) return;
  MCTime zero = MCTime::TimeZero();
  if (ECMeter* documentMeter = conductor->GetMeterAtTime(zero)) {
    auto* mine = dynamic_cast<DCsvMeter*>(MarginDataOf(m_pMeter));
    auto* theirs = dynamic_cast<DCsvMeter*>(MarginDataOf(documentMeter));
    // Two equal meters can still be displayed differently, so the override and the displayed
    // numbers are compared as well.
    if (*documentMeter != *m_pMeter || (mine && theirs &&
                                        (mine->IsDisplayOverride() != theirs->IsDisplayOverride() ||
                                         mine->GetDisplayNumerator() != theirs->GetDisplayNumerator() ||
                                         mine->GetDisplayDenominator() != theirs->GetDisplayDenominator())))
      CopyMeter(m_pMeter, documentMeter);
  }
  CTypedPtrList<MCEventList, ECBase*> staves;
  MarginChildrenOf(m_pRoot, kMarginStaffId, staves);
  const int n = documentStaff->GetMaxStaffNumber();
  int m = (int)staves.GetCount();
  // Staves are matched by number, so surplus ones go from the end. With 5 here and 3 in the
  // document the last two are removed; with 2 here and 3 there, one bare staff is added below and
  // gets its signs and name in the last loop.
  while (m > n) {
    ECBase* last = staves.GetTail();
    staves.RemoveTail();
    last->RemoveChildren(1);
    m_pRoot->RemoveChild(last, 1);
    --m;
  }
  for (; m < n; ++m) {
    auto* staff = new ECStaff;
    MarginCreateData(staff);
    m_pRoot->AddChild(staff, 0);
    ECMeasure* measure = AddMeasure(staff, m_pMeter);
    SyncMeter(measure, nullptr, m_pMeter);
    staves.AddTail(staff);
  }
  int k = 0;
  for (POSITION pos = staves.GetHeadPosition(); pos;) {
    auto* staff = static_cast<ECStaff*>(staves.GetNext(pos));
    // Counted before any staff is skipped, so that the numbers keep matching the document's.
    ++k;
    auto* source = dynamic_cast<ECStaff*>(documentStaff->GetStaff(k, 0));
    ECMeasure* measure = dynamic_cast<ECMeasure*>(MarginFirstChild(staff, kMarginMeasureId));
    if (!source || !measure) continue;
    ECMeasure* documentMeasure = documentStaff->GetMeasure(k, 1);
    if (DCsvBase* mine = MarginDataOf(staff))
      if (DCsvBase* theirs = MarginDataOf(source)) mine->SetHidden(theirs->IsHidden());
    if (staff->GetStaffType() != source->GetStaffType()) {
      // Read before SetStaffType overwrites it. Only a staff that had two hands can hold signs of
      // hand 1 and a second meter that now have to go.
      const int wasTwoHand = staff->GetStaffType() == 1;
      staff->SetStaffType(source->GetStaffType());
      if (source->GetStaffType() == 1) {
        SyncClefs(source, staff, measure, 1);
        SyncKeys(source, staff, measure, 1);
        SyncMeters(source, measure, m_pMeter, 1);
      } else if (wasTwoHand) {
        if (ECBase* clef = MarginHandChild<ECClef>(measure, kMarginClefId, 1)) measure->RemoveChild(clef, 1);
        if (ECBase* key = MarginHandChild<ECKey>(measure, kMarginKeyId, 1)) measure->RemoveChild(key, 1);
        CTypedPtrList<MCEventList, ECBase*> meters;
        MarginChildrenOf(measure, kMarginMeterId, meters);
        if (meters.GetCount() > 1) measure->RemoveChild(meters.GetTail(), 1);
      }
    }
    // Forced, so the display data is refreshed even where the signs compare equal.
    SyncClefs(source, staff, measure, 1);
    SyncKeys(source, staff, measure, 1);
    SyncName(source, staff);
    SyncMeters(source, measure, m_pMeter, 1);
    auto* data = dynamic_cast<DCsvMeasure*>(MarginDataOf(measure));
    auto* theirs = dynamic_cast<DCsvMeasure*>(MarginDataOf(documentMeasure));
    if (data && theirs) {
      data->SetY(theirs->GetY(0, 1, 0, 0), 0, 0);
      data->SetLedgersBetweenStaff(theirs->GetLedgersBetweenStaff());
      data->SetFrameDirty(1);
    }
    // A staff added above gets its document track only here. Later steps use track words to find
    // the matching document staff and its height.
    staff->SetVoiceTrack(source->GetVoiceTrack());
    if (documentMeasure) measure->SetVoiceTrack(documentMeasure->GetVoiceTrack());
  }
}

// Without a document conductor both the tree and the layout stay as they are. Once built, the tree
// is updated in place and not made anew.
void CMarginView::Rebuild() {
  ECConductor* conductor = DocumentConductor();
  if (!conductor) return;
  if (!m_pRoot)
    BuildFirst(conductor);
  else
    BringInStep(conductor);
  Relayout();
}

void CMarginView::Relayout() {
  if (!m_pRoot) return;
  CalculateFrames();
  UpdateRulers();
  PositionItems();
  // No erase is needed, since Draw fills the whole client area itself. Before the window exists,
  // rulers and positions are still worked out, but frames and repainting are left out.
  if (m_hWnd) Invalidate(FALSE);
}

// Appends to the list without clearing it, so calls with different ids can gather several kinds
// into one list.
void CMarginView::Collect(int eventId, CTypedPtrList<MCEventList, ECBase*>& out) {
  if (!m_pRoot) return;
  ACFindEvents find;
  find.AddEvtType(eventId);
  find.Apply(m_pRoot);
  out.AddTail(&find.GetEvents());
}

void CMarginView::UpdateAtTime(ECConductor* conductor, MCTime& time) {
  if (!m_pRoot || !conductor) return;
  int changed = 0;
  ECMeter* documentMeter = conductor->GetMeterAtTime(time);
  // m_pMeter stands for all the meters in the strip: while it matches the document's, the copies
  // on the staves are not looked at.
  if (documentMeter && *documentMeter != *m_pMeter) {
    CopyMeter(m_pMeter, documentMeter);
    CTypedPtrList<MCEventList, ECBase*> meters;
    Collect(kMarginMeterId, meters);
    for (POSITION pos = meters.GetHeadPosition(); pos;) {
      auto* meter = static_cast<ECMeter*>(meters.GetNext(pos));
      if (meter == m_pMeter) continue;
      // The lower staff's meter keeps its mark.
      DCsvBase* data = MarginDataOf(meter);
      // Read before CopyMeter, which assigns the display data as a whole.
      const int y = data ? data->GetY(0, 0, 0, 0) : 0;
      CopyMeter(meter, documentMeter);
      if (data) data->SetY(y, 0, 0);
    }
    changed = 1;
  }
  // Clefs come before keys, so a key copied in the second round picks up the new clef of its hand.
  for (int id : {kMarginClefId, kMarginKeyId}) {
    CTypedPtrList<MCEventList, ECBase*> found;
    Collect(id, found);
    for (POSITION pos = found.GetHeadPosition(); pos;) {
      ECBase* e = found.GetNext(pos);
      // The sign's own track word leads back to its document staff. A sign whose track has no
      // staff keeps its present state.
      auto* staff = dynamic_cast<ECStaff*>(conductor->GetTrack(1, MarginTrackOf(e), 0));
      if (!staff) continue;
      if (id == kMarginClefId) {
        auto* clef = static_cast<ECClef*>(e);
        ECClef* there = staff->GetClefAtTime(time, clef->GetHand());
        if (there && CopyClefIfChanged(clef, there, 0)) changed = 1;
      } else {
        auto* key = static_cast<ECKey*>(e);
        ECKey* there = staff->GetKeyAtTime(time, key->GetHand());
        if (there && CopyKeyIfChanged(key, there, 0)) changed = 1;
      }
    }
  }
  // One layout covers all the changes, and moving through music with the same signs costs none.
  if (changed) Relayout();
}

// The signs themselves have not changed, so nothing is read from the document for them: the tree
// is marked dirty and laid out again at the new scale.
void CMarginView::RefreshAfterZoom() {
  if (!m_pRoot) return;
  ACDirty dirty(2);
  dirty.AddDirtyType(9);
  dirty.AddDirtyType(8);
  dirty.Apply(m_pRoot);
  Relayout();
}

// Measuring needs a device context with the view's own scale, so nothing is calculated before the
// window exists.
void CMarginView::CalculateFrames() {
  if (!m_pRoot || !m_hWnd) return;
  CClientDC dc(this);
  PrepareDC(&dc);
  ACCalculateFrame frames;
  frames.SetDC(&dc);
  frames.Apply(m_pRoot);
}

// Each measure's ruler takes in its own signs, and the ruler of the conductor measure then merges
// them all. Clefs, keys and meters thus stand in common columns down the strip, even where one
// staff has more accidentals than another.
void CMarginView::UpdateRulers() {
  if (!m_pRoot || !m_pConductorMeasure) return;
  auto* column = dynamic_cast<DCsvConductorMeasure*>(MarginDataOf(m_pConductorMeasure));
  if (!column) return;
  MCRulerRuler* common = column->GetRuler();
  // The rulers are cleared first, so that no width from an earlier layout is carried over.
  common->ResetProlog();
  CTypedPtrList<MCEventList, ECBase*> measures;
  Collect(kMarginMeasureId, measures);
  for (POSITION pos = measures.GetHeadPosition(); pos;)
    if (auto* data = dynamic_cast<DCsvMeasure*>(MarginDataOf(measures.GetNext(pos))))
      if (data->GetRuler()) data->GetRuler()->ResetProlog();
  // The clefs' and keys' widths into their measures' rulers.
  CTypedPtrList<MCEventList, ECBase*> signs;
  Collect(kMarginClefId, signs);
  Collect(kMarginKeyId, signs);
  for (POSITION pos = signs.GetHeadPosition(); pos;) {
    ECBase* sign = signs.GetNext(pos);
    auto* data = dynamic_cast<DCsvMeasure*>(MarginDataOf(sign->GetAncestor(kMarginMeasureId, -1)));
    if (data && data->GetRuler()) data->GetRuler()->UpdateRuler(sign, 0, 1);
  }
  std::unique_ptr<CClientDC> dc(m_hWnd ? new CClientDC(this) : nullptr);
  if (dc) PrepareDC(dc.get());
  int first = 1;
  for (POSITION pos = measures.GetHeadPosition(); pos;) {
    ECBase* measure = measures.GetNext(pos);
    auto* data = dynamic_cast<DCsvMeasure*>(MarginDataOf(measure));
    if (!data || !data->GetRuler()) continue;
    // The shared m_pMeter goes into every ruler in place of the measure's own meter, which is why
    // meters are not among the signs collected above.
    data->GetRuler()->UpdateRuler(m_pMeter, 0, 0);
    POINT at = {0, DocumentMeasureY(MarginTrackOf(measure))};
    // Going to device units and back puts y on a whole pixel. At 10 logical units to the pixel, a
    // y of 47 comes back as 50.
    if (dc) {
      dc->LPtoDP(&at);
      dc->DPtoLP(&at);
    }
    data->SetPosition(CPoint(0, at.y), 0, 0);
    data->SetPositionDirty(0);
    // An empty common ruler takes over the first measure's ruler whole, and the others are then
    // mediated into it.
    if (first && common->GetNumberOfRulerGroups() == 0)
      *common = *data->GetRuler();
    else
      common->MediateProlog(*data->GetRuler());
    first = 0;
  }
  // Read after the merging, so all measures get the same width.
  const int width = GetPrologWidth();
  for (POSITION pos = measures.GetHeadPosition(); pos;)
    if (auto* data = dynamic_cast<DCsvMeasure*>(MarginDataOf(measures.GetNext(pos)))) data->SetWidth(width);
}

void CMarginView::PositionItems() {
  if (!m_pRoot || !m_pConductorMeasure) return;
  auto* column = dynamic_cast<DCsvConductorMeasure*>(MarginDataOf(m_pConductorMeasure));
  if (!column) return;
  MCRulerRuler* common = column->GetRuler();
  const int h = MarginNoteheadHeight();
  int p[3];
  // The mask drops bit 15, so 0x8064 reads as 100. The three entries are the x positions of clef,
  // key and meter.
  for (int i = 0; i < 3; ++i) p[i] = common->GetPrologX(i) & 0x7FFF;
  CTypedPtrList<MCEventList, ECBase*> items;
  for (int id : {kMarginMeterId, kMarginClefId, kMarginKeyId, kMarginTextId}) Collect(id, items);
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    ECBase* e = items.GetNext(pos);
    DCsvBase* data = MarginDataOf(e);
    // m_pMeter sits in the conductor staff, which Draw does not paint, so it needs no place.
    if (!data || e == m_pMeter) continue;
    auto* measure = dynamic_cast<DCsvMeasure*>(MarginDataOf(e->GetAncestor(kMarginMeasureId, -1)));
    switch (e->GetEventId()) {
      case kMarginClefId: {
        auto* clef = dynamic_cast<DCsvClef*>(data);
        int y = clef ? -(clef->GetStaffLine() * h) : 0;
        if (static_cast<ECClef*>(e)->GetHand() == 1 && measure) y += measure->GetLeftHandOffset();
        data->SetPosition(CPoint(p[0], y), 0, 0);
        break;
      }
      case kMarginKeyId: {
        int y = 0;
        if (static_cast<ECKey*>(e)->GetHand() == 1 && measure) y += measure->GetLeftHandOffset();
        data->SetPosition(CPoint(p[1], y), 0, 0);
        break;
      }
      case kMarginMeterId:
        // A y of 0 means the upper or only meter. The -1 left by SyncMeters is replaced here by
        // the real offset of the lower staff.
        if (data->GetY(0, 0, 0, 0) == 0) {
          data->SetPosition(CPoint(p[2], 0), 0, 0);
        } else {
          // The lower staff's meter; without a measure positioning ends.
          if (!measure) return;
          data->SetPosition(CPoint(p[2], measure->GetLeftHandOffset()), 0, 0);
        }
        break;
      default:
        if (auto* text = dynamic_cast<DCsvText*>(data)) text->SetTextAlignment(DCsvText::kLeft, 0);
        // The name stands one notehead height in from the left and four above its staff's y. With
        // a height of 20 and a y of -300 it goes to (20, -220).
        data->SetPosition(CPoint(h, DocumentMeasureY(MarginTrackOf(e)) + 4 * h), 0, 0);
        break;
    }
    data->SetPositionDirty(0);
  }
}

// UpdateRulers gives this width to every measure. It is 0 while there is no tree, and masked like
// the x positions in PositionItems.
int CMarginView::GetPrologWidth() {
  if (!m_pRoot || !m_pConductorMeasure) return 0;
  auto* column = dynamic_cast<DCsvConductorMeasure*>(MarginDataOf(m_pConductorMeasure));
  return column ? column->GetRuler()->GetPrologX(4) & 0x7FFF : 0;
}

// ---------------------------------------------------------------------------
// Window

void CMarginView::PrepareDC(CDC* dc) {
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(m_windowExtent, m_windowExtent);
  dc->SetViewportExt(m_viewportExtent, -m_viewportExtent);
  dc->SetBkMode(TRANSPARENT);
}

int CMarginView::IsOnSizer(CPoint point) { return m_sizer.PtInRect(point) ? 1 : 0; }

void CMarginView::Draw(CDC* dc, CRect client) {
  // The client rectangle is in pixels, so the background is painted in MM_TEXT. RestoreDC then
  // brings back the logical scale that the staves need. Without a tree only the empty panel is
  // painted.
  const int saved = dc->SaveDC();
  dc->SetMapMode(MM_TEXT);
  dc->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  CRect edge = client;
  dc->DrawEdge(&edge, EDGE_RAISED, BF_RIGHT);
  dc->RestoreDC(saved);
  if (!m_pRoot) return;
  CTypedPtrList<MCEventList, ECBase*> staves;
  Collect(kMarginStaffId, staves);
  ACDraw draw;
  draw.SetDC(dc);
  // The offsets are negated because the contents move against the direction of scrolling.
  draw.SetOrigin(-m_xOffset, -m_yOffset);
  draw.Apply(&staves, 1);
}

void CMarginView::OnPaint() {
  CPaintDC dc(this);
  PrepareDC(&dc);
  CRect clip;
  dc.GetClipBox(&clip);
  if (clip.IsRectEmpty()) return;
  CRect client;
  GetClientRect(&client);
  // The bitmap is made at the first paint after a change of size and then reused. It is made from
  // the paint DC, as a fresh memory DC would give a monochrome one. If that fails nothing is
  // drawn, and the next paint tries again.
  if (!m_pBuffer) {
    m_pBuffer = new CBitmap;
    if (!m_pBuffer->CreateCompatibleBitmap(&dc, client.Width(), client.Height())) {
      delete m_pBuffer;
      m_pBuffer = nullptr;
      return;
    }
  }
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  PrepareDC(&mem);
  CBitmap* old = mem.SelectObject(m_pBuffer);
  // The clip box is in logical units, which fit the memory DC only because PrepareDC has set both
  // alike. Just this part is redrawn and copied.
  mem.IntersectClipRect(&clip);
  Draw(&mem, client);
  dc.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &mem, clip.left, clip.top, SRCCOPY);
  // The buffer has to be deselected before the memory DC goes, since OnSize later deletes it and a
  // selected bitmap cannot be deleted.
  mem.SelectObject(old);
}

void CMarginView::OnSize(UINT type, int cx, int cy) {
  // An empty size keeps the sizer and the buffer from before.
  if (cx == 0 || cy == 0) return;
  CWnd::OnSize(type, cx, cy);
  GetClientRect(&m_sizer);
  // The sizer is the strip along the right edge: in a client 200 wide it runs from 200 -
  // kSizerWidth to 199. The old buffer no longer fits and is dropped for OnPaint to make again.
  m_sizer.left = m_sizer.right - kSizerWidth;
  delete m_pBuffer;
  m_pBuffer = nullptr;
  m_flags |= 1;
}

void CMarginView::OnMouseMove(UINT flags, CPoint point) {
  // Bit 0x02 remembers whether the pointer is over the sizer, and OnSetCursor picks the cursor
  // from it.
  m_flags = (BYTE)((m_flags & ~0x02) | (IsOnSizer(point) ? 0x02 : 0));
  CWnd::OnMouseMove(flags, point);
}

BOOL CMarginView::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(::LoadCursor(nullptr, (m_flags & 0x02) ? IDC_SIZEWE : IDC_ARROW));
  return TRUE;
}

void CMarginView::OnLButtonDown(UINT flags, CPoint point) {
  // Passes the click to the parent with this window's id. The point stays in this window's client
  // coordinates, so a parent that wants its own has to convert it.
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, GetDlgCtrlID()), MAKELPARAM(point.x, point.y));
  CWnd::OnLButtonDown(flags, point);
}

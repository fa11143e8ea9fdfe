// The score view's tool: made for the program's edit mode and the palette's
// prototype element, replaced whenever the mode changes.
#include "grafton/CChordCursor.h"
#include "grafton/CFrameCursor.h"
#include "grafton/CGlissandoCursor.h"
#include "grafton/CGrafton.h"
#include "grafton/CGroupCursor.h"
#include "grafton/CInsertCursor.h"
#include "grafton/CLyricCursor.h"
#include "grafton/CModifierCursors.h"
#include "grafton/CMusicCursor.h"
#include "grafton/CNoteCursor.h"
#include "grafton/CRegionCursor.h"
#include "grafton/CSelectCursor.h"
#include "grafton/CSlurCursor.h"
#include "grafton/CSymbolCursors.h"
#include "grafton/CTempoCursor.h"
#include "grafton/CTextCursor.h"
#include "grafton/CTupletCursor.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/SCBase.h"

namespace {

// The first descendant of a kind (the element itself excluded), or null.
ECBase* FirstOf(ECBase* root, int id) {
  if (!root || !root->GetChildren()) return nullptr;
  ACFindEvents find;
  find.AddEvtType(id);
  find.Apply(root);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* e = find.GetEvents().GetNext(pos);
    if (e != root) return e;
  }
  return nullptr;
}

// The accidental type of the prototype's accidental, or -1 without one.
int AccidentalOf(ECBase* prototype) {
  auto* accidental = dynamic_cast<ECAccidental*>(FirstOf(prototype, 1));
  return accidental ? accidental->GetAccidentalType() : -1;
}

}  // namespace

// Replaces the current tool with one for the mode and prototype that SCMode holds now. The old
// tool has to be hidden before it is deleted, because Hide is what takes its drawing off the view.
// The new one is not shown here, and it may be null, which HideCursor and ShowCursor allow for.
void CGrafton::UpdateMusicCursor() {
  const int mode = SCMode::GetMode();
  if (m_pCursor) {
    m_pCursor->Hide();
    delete m_pCursor;
    m_pCursor = nullptr;
  }
  ECBase* prototype = SCMode::GetEvent();
  if (prototype) prototype->Ref();
  m_pCursor = CreateMusicCursor(mode, prototype);
  if (prototype) {
    // The prototype loses its children once the tool is made, so anything needed from them has to
    // be read during creation, as the accidental and tuplet cases do.
    prototype->RemoveChildren(1);
    prototype->Unref(1);
  }
}

// Makes a temporary prototype for the id and lets the overload below choose the tool. If no
// element can be made, modes 1500, 1501 and 1503 still give a tool, since they need no prototype,
// while 1502 gives null.
CMusicCursor* CGrafton::CreateMusicCursor(int mode, int eventId) {
  ECBase* prototype = CreateEvent(eventId);
  if (!prototype) return CreateMusicCursor(mode, (ECBase*)nullptr);
  prototype->Ref();
  CMusicCursor* tool = CreateMusicCursor(mode, prototype);
  prototype->RemoveChildren(1);
  prototype->Unref(1);
  return tool;
}

// The mode decides first; only 1502 goes on to the prototype's kind. The caller owns the tool
// returned.
CMusicCursor* CGrafton::CreateMusicCursor(int mode, ECBase* prototype) {
  switch (mode) {
    case 1500: return new CSelectCursor(this);
    case 1501: return new CRegionCursor(this);
    case 1503: return new CEraseCursor(this);
    case 1502: break;
    default: return nullptr;
  }
  if (!prototype) return nullptr;
  // These are the kinds the prototype may be placed in. The array ends with this call, so a tool
  // has to copy it, as CInsertCursor does.
  CArray<int, int> parents;
  prototype->GetParentTypes(parents);
  switch (prototype->GetEventId()) {
    case 0:
    case 2:
    case 36:
    case 40:
    case 64:
    case 65:
    case 67: return new CNoteModifierCursor(this, &parents);
    case 1: return new CAccidentalCursor(this, &parents);
    case 13: return new CChordCursor(this, &parents);
    case 14: return new CClefCursor(this, &parents);
    case 20: return new CDotCursor(this, &parents);
    case 21: return new CDynamicCursor(this, prototype);
    case 24: return new CFlowCursor(this, &parents);
    case 25: return new CFrameCursor(this);
    case 26: return new CGlissandoCursor(this);
    case 27: {
      auto* tool = new CGraceNoteCursor(this, &parents);
      const int accidental = AccidentalOf(prototype);
      if (accidental >= 0) tool->SetAccidentalType(accidental);
      tool->SetFollow(0);
      return tool;
    }
    case 28: return new CGroupCursor(this, &parents);
    case 29: return new CKeyCursor(this);
    case 30: return new CLyricCursor(this);
    case 33: return new CMeterCursor(this);
    case 37: {
      auto* tool = new CNoteCursor(this, &parents);
      const int accidental = AccidentalOf(prototype);
      if (accidental >= 0) tool->SetAccidentalType(accidental);
      return tool;
    }
    case 43: return new CPedalCursor(this, prototype);
    case 50: {
      auto* tool = new CInsertCursor(this, &parents);
      tool->SetSnap(1);
      return tool;
    }
    case 51: {
      auto* tool = new CNoteCursor(this, &parents);
      tool->SetRestMode(1);
      return tool;
    }
    case 54: return new CSlurCursor(this);
    case 57: {
      auto* tempo = dynamic_cast<ECTempo*>(prototype);
      // Kind 57 covers two tools: tempo type 24 gets the fermata tool, and other types, or a
      // failed cast, the tempo tool.
      if (tempo && tempo->GetTempoType() == 24) return new CFermataCursor(this);
      return new CTempoCursor(this, prototype);
    }
    case 59: return new CTextCursor(this, &parents);
    case 60: return new CTieCursor(this);
    case 62: return new CTransposeCursor(this);
    case 66: {
      // Set up from the palette's tuplet and the note or rest it holds.
      auto* tool = new CTupletCursor(this, &parents);
      auto* tuplet = dynamic_cast<ECTuplet*>(prototype);
      if (!tuplet) return tool;
      // A note is preferred to a rest even if the rest comes first, and its duration is the length
      // handed over. With neither, or without a duration, the length is zero.
      ECBase* member = FirstOf(prototype, 37);
      if (!member) member = FirstOf(prototype, 51);
      const MCTime length = member && member->GetDuration() ? *member->GetDuration() : MCTime::TimeZero();
      tool->SetTuplet(tuplet->GetIrregular(), tuplet->GetNormal(), tuplet->GetUnits(), length);
      return tool;
    }
    default: break;
  }
  return new CInsertCursor(this, &parents);
}

// Hide comes before Reset because Reset forgets the line or highlight that Hide has to erase.
// Without reset the tool keeps its state for the next ShowCursor.
void CGrafton::HideCursor(int reset) {
  if (!m_pCursor) return;
  m_pCursor->Hide();
  if (reset) m_pCursor->Reset();
}

void CGrafton::ShowCursor() {
  if (m_pCursor) m_pCursor->Show();
}

// The transpose effects: by an interval or half steps, and by the difference
// between two instruments' written intervals.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <unordered_set>

#include "interface/document/CCTranspose.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "morphel/MorphelIds.h"
#include "morphel/XCStaffForms.h"
#include "platform/profile.h"
#include "sequencer/DCsqTrack.h"

using namespace morphel;

namespace {

// Two form pages turn the user's choice into a signed number of half steps plus a spelling
// (quality and diatonic steps), and both hand it to BuildTransposition, which fills the command
// list the page applies. XCTranspose takes the size from a named interval or from octave and half
// step boxes; XCTransposeInstrument derives it by subtracting two instruments' stored intervals.
// Those intervals live under a registry key that CInstrIntervalBox fills from a built-in table
// when it holds no instruments, so RefreshChoices has to run before the first lookup. Nothing in
// the score changes until the commands are applied.
const char kSection[] = "PlugIns\\Actions\\Transpose";

// One row of the built-in table. direction is 1 up, -1 down or 0 for none, and the sizes are
// unsigned. quantity counts diatonic steps above the octaves and may exceed 6: the Bass Clarinet's
// 14 half steps are octave 0, quantity 8, a major 9th. quality is 0 perfect, 1 major, 2 minor, 3
// augmented, 4 diminished.
struct Instrument {
  const char* name;
  int direction, halfSteps, octave, quality, quantity;
};
// Written in this order when the key is empty.
const Instrument kInstruments[] = {
    {"Baritone Horn", 1, 14, 0, 1, 8},
    {"Bassoon", 0, 0, 0, 0, 0},
    {"Celesta", -1, 12, 1, 0, 0},
    {"Cello", 0, 0, 0, 0, 0},
    {"Chimes", 0, 0, 0, 0, 0},
    {"Clarinet, A", 1, 3, 0, 2, 2},
    {"Clarinet, Bass", 1, 14, 0, 1, 8},
    {"Clarinet, Bb Contrabass", 1, 26, 2, 1, 1},
    {"Clarinet, Bb", 1, 2, 0, 1, 1},
    {"Clarinet, Eb Contrabass", 1, 21, 1, 1, 5},
    {"Clarinet, Eb", -1, 3, 0, 2, 2},
    {"Concert C", 0, 0, 0, 0, 0},
    {"ContraBassoon", 1, 12, 1, 0, 0},
    {"Cornet", 1, 2, 0, 1, 1},
    {"Double Bass", 1, 12, 1, 0, 0},
    {"English Horn", 1, 7, 0, 0, 4},
    {"Euphonium", 0, 0, 0, 0, 0},
    {"Fluegelhorn", 1, 2, 0, 1, 1},
    {"Flute", 0, 0, 0, 0, 0},
    {"Flute, Alto", 1, 5, 0, 0, 3},
    {"Flute, Bass", 1, 12, 1, 0, 0},
    {"French Horn", 1, 7, 0, 0, 4},
    {"Glockenspiel", -1, 24, 2, 0, 0},
    {"Guitar", -1, 12, 1, 0, 0},
    {"Marimba", 0, 0, 0, 0, 0},
    {"Oboe d'Amore", 1, 3, 0, 2, 2},
    {"Oboe", 0, 0, 0, 0, 0},
    {"Piccolo", -1, 12, 1, 0, 0},
    {"Saxophone, Alto", 1, 9, 0, 1, 5},
    {"Saxophone, Baritone", 1, 21, 1, 1, 5},
    {"Saxophone, Bass", 1, 26, 2, 1, 1},
    {"Saxophone, Soprano", 1, 2, 0, 1, 1},
    {"Saxophone, Tenor", 1, 14, 0, 1, 8},
    {"Timpani", 0, 0, 0, 0, 0},
    {"Trombone, Alto", 0, 0, 0, 0, 0},
    {"Trombone, Bass", 0, 0, 0, 0, 0},
    {"Trombone, Tenor", 0, 0, 0, 0, 0},
    {"Trumpet, Bass", 1, 14, 0, 1, 8},
    {"Trumpet, Bb Piccolo", -1, 10, 0, 2, 6},
    {"Trumpet, Bb", 1, 2, 0, 1, 1},
    {"Trumpet, C", 0, 0, 0, 0, 0},
    {"Trumpet, D", -1, 2, 0, 1, 1},
    {"Trumpet, Eb", -1, 3, 0, 2, 2},
    {"Tuba", 0, 0, 0, 0, 0},
    {"Vibraphone", 0, 0, 0, 0, 0},
    {"Viola", 0, 0, 0, 0, 0},
    {"Violin", 0, 0, 0, 0, 0},
    {"Xylophone", -1, 12, 1, 0, 0},
};
// The row count is tied to the class's own constant, so adding or removing an instrument fails to
// build until both agree.
static_assert(std::size(kInstruments) == CInstrIntervalBox::kDefaultCount, "the default instruments");

// The instrument key's full name below the application's key.
CString InstrumentSection() { return CString(kSection) + "\\InstrumentIntervals"; }

// Returns an open key that the caller must close, or null. An empty name would address the section
// itself, and a backslash would reach into a nested key, so both are refused before create gets to
// delete anything.
HKEY OpenInstrument(const CString& name, bool create) {
  if (name.IsEmpty() || name.Find('\\') >= 0) return nullptr;
  HKEY section = PfGetSectionKey(InstrumentSection());
  if (!section) return nullptr;
  HKEY key = nullptr;
  if (create) {
    // The old key goes first, so no stale value survives beside the new ones.
    RegDeleteTree(section, name);
    if (RegCreateKey(section, name, &key) != ERROR_SUCCESS) key = nullptr;
  } else if (RegOpenKeyEx(section, name, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    key = nullptr;
  }
  // The instrument's key stays valid after its parent handle is closed.
  RegCloseKey(section);
  return key;
}

// Numbers are stored as decimal text because ReadNumber accepts REG_SZ alone. The size passed on
// includes the terminating zero.
void WriteNumber(HKEY key, const char* value, int number) {
  CString text;
  text.Format("%d", number);
  RegSetValueEx(key, value, 0, REG_SZ, (const BYTE*)(const char*)text, (DWORD)text.GetLength() + 1);
}

// A missing or non-text value reads 0.
int ReadNumber(HKEY key, const char* value) {
  char buffer[32] = {0};
  // One byte of the zeroed buffer is held back, so text stored without a terminator still ends
  // before atoi reads it. Text longer than 31 bytes makes the query fail and reads 0.
  DWORD type = 0, size = sizeof buffer - 1;
  if (RegQueryValueEx(key, value, nullptr, &type, (LPBYTE)buffer, &size) != ERROR_SUCCESS || type != REG_SZ) return 0;
  return atoi(buffer);
}

// The quality of a spelled interval from its half steps within the octave
// and its diatonic step: a perfect step (prime, 4th, 5th) is perfect,
// augmented or diminished; the others major, minor, augmented or diminished.
int QualityOf(int halfSteps, int quantity) {
  static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
  const int offset = halfSteps - kMajor[quantity];
  const bool perfect = quantity == 0 || quantity == 3 || quantity == 4;
  if (perfect) return offset == 0 ? 0 : offset > 0 ? 3 : 4;
  return offset == 0 ? 1 : offset == -1 ? 2 : offset > 0 ? 3 : 4;
}

// Ignores case and returns the first entry that starts with the name, so the box's order decides
// between entries sharing a beginning. The -1 for no match can go straight to SetCurSel, which
// then clears the selection.
int FindPrefix(CComboBox& box, const CString& name) {
  if (name.IsEmpty() || !box.m_hWnd) return -1;
  for (int i = 0; i < box.GetCount(); ++i) {
    CString text;
    box.GetLBText(i, text);
    if (text.GetLength() >= name.GetLength() && text.Left(name.GetLength()).CompareNoCase(name) == 0) return i;
  }
  return -1;
}

// The topmost elements of the types at or below the element: a match is
// taken and its children are not searched.
void Collect(ECBase* element, const std::vector<int>& types, std::unordered_set<ECBase*>& seen,
             std::vector<ECBase*>& found) {
  if (!element) return;
  if (std::find(types.begin(), types.end(), element->GetEventId()) != types.end()) {
    // An element can be reached twice, through several parents or by being selected along with its
    // parent; the set keeps it from being transposed twice.
    if (seen.insert(element).second) found.push_back(element);
    return;
  }
  if (CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) Collect(children->GetNext(pos), types, seen, found);
}

// Whether an ancestor of the element is among the found ones.
bool BelowFound(ECBase* element, const std::unordered_set<ECBase*>& seen) {
  // Elements can have several parents, so every path upwards is tried until one meets a found
  // element.
  for (POSITION pos = element->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = element->GetParents().GetNext(pos);
    if (seen.count(parent) || BelowFound(parent, seen)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Intervals

namespace morphel {

// Computes to minus from, in half steps and in diatonic steps separately, so that the spelling
// survives. From Alto Saxophone (up 9, 5 steps) to Bb Trumpet (up 2, 1 step) gives -7 and -4:
// down, 7 half steps, quantity 4, a perfect 5th.
Interval InstrumentInterval(const Interval& from, const Interval& to) {
  const int halfSteps = to.direction * to.halfSteps - from.direction * from.halfSteps;
  const int steps = to.direction * (to.octaves * 7 + to.quantity) - from.direction * (from.octaves * 7 + from.quantity);
  Interval result;
  // The sign of the half steps decides; the steps count only when the pitches agree but the
  // spelling differs. If both are 0, the result keeps the defaults of Interval.
  result.direction = halfSteps > 0 ? 1 : halfSteps < 0 ? -1 : steps > 0 ? 1 : steps < 0 ? -1 : 0;
  if (!result.direction) return result;
  // Both sizes counted in the interval's direction; a spelling against it
  // (a diminished step up) keeps its step count at 0.
  const int half = result.direction * halfSteps;
  // The clamp also keeps the remainder below from going negative, which would index before the
  // start of kMajor in QualityOf.
  const int diatonic = std::max(0, result.direction * steps);
  result.halfSteps = half;
  // Compound steps are normalised here: 14 half steps over 8 steps become 1 octave and quantity 1,
  // and the 2 half steps left make a major 2nd.
  result.octaves = diatonic / 7;
  result.quantity = diatonic % 7;
  result.quality = QualityOf(half - 12 * result.octaves, result.quantity);
  return result;
}

// Expects quantity to count steps from 0, so the printed number is one higher: 3 prints as 4th. A
// direction of 1, one octave and a major 2nd read "Up 1 Octave + Major 2nd". A quality outside 0
// to 4 is left out.
CString DescribeInterval(const Interval& interval) {
  static const char* const kQualities[] = {"Perfect ", "Major ", "Minor ", "Augmented ", "Diminished "};
  CString text;
  if (interval.direction == 1) text += "Up ";
  if (interval.direction == -1) text += "Down ";
  if (interval.octaves > 0) {
    CString octaves;
    octaves.Format("%d %s", interval.octaves, interval.octaves == 1 ? "Octave " : "Octaves ");
    text += octaves;
  }
  if (interval.quantity > 0) {
    if (interval.octaves > 0) text += "+ ";
    if (interval.quality >= 0 && interval.quality <= 4) text += kQualities[interval.quality];
    if (interval.quantity == 1) {
      text += "2nd";
    } else if (interval.quantity == 2) {
      text += "3rd";
    } else {
      CString step;
      step.Format("%dth", interval.quantity + 1);
      text += step;
    }
  }
  // Each part ends in a space for the next one, so a plain octave would otherwise end in a blank.
  text.TrimRight();
  // Direction alone (a half step spelled as a prime) is not an interval.
  if (interval.octaves == 0 && interval.quantity == 0 && interval.halfSteps == 0) text.Empty();
  if (text.IsEmpty()) text = "Does not transpose";
  return text;
}

// The elements of the types among the selection, topmost only, drum staves
// left out: with notation one transposition command; with only one of
// performance and notation each staff's playback transposition moves too,
// so that notation alone keeps the sound and performance alone changes only
// the sound. The staff's transposition envelope, when it has none, is made
// by a command of the step, so that Undo takes it away again.
void BuildTransposition(MCInspectorEvents* events, int amount, const std::vector<int>& types, int quality, int steps,
                        BOOL performance, BOOL notation, BOOL changeKey, MCInspectorCommands& commands) {
  if (!events || (!performance && !notation)) return;
  std::unordered_set<ECBase*> seen;
  std::vector<ECBase*> collected;
  // The whole selection is gathered before anything is filtered, since a note may be listed ahead
  // of the staff that contains it, and BelowFound needs the complete set.
  for (POSITION pos = events->GetHeadPosition(); pos;) Collect(events->GetNext(pos), types, seen, collected);
  // Topmost only (a note selected with its staff goes with the staff), and
  // no drum staves.
  MCInspectorEvents found;
  for (ECBase* e : collected) {
    // A skipped drum staff stays in seen, so a note selected along with it is dropped too by the
    // test below.
    if (auto* staff = dynamic_cast<ECStaff*>(e); staff && staff->GetStaffType() == 3) continue;
    if (!BelowFound(e, seen)) found.AddTail(e);
  }
  if (found.IsEmpty()) return;
  if (notation) {
    auto* transpose = new CCTranspose;
    transpose->SetTransposeType(0);
    transpose->SetTransposeAmount(amount);
    transpose->SetTransposeInterval(quality, steps);
    transpose->SetChangeKey(changeKey ? 1 : 0);
    transpose->TransposeEvents(&found);
    commands.AddTail(transpose);
  }
  // The transposition command covers both sound and notation; going on would shift the playback a
  // second time.
  if (performance && notation) return;
  CCTranspositionEnv* envelopes = nullptr;
  CCEditData* edit = nullptr;
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* e = found.GetNext(pos);
    auto* data = dynamic_cast<DCsqStaff*>(e->GetData(0, 1));
    // Elements without staff data, such as single notes, have no playback transposition to adjust.
    if (!data) continue;
    // An argument of 0 only asks for the envelope; creation waits for Process, because building
    // the commands must not alter the score.
    if (!data->GetTranspositionEnv(0)) {
      if (!envelopes) {
        envelopes = new CCTranspositionEnv;
        // Before the edit, so the edit sees the envelope.
        commands.AddHead(envelopes);
      }
      envelopes->AddStaff(e);
    }
    // The edit command is fetched at the first staff that needs it, so a selection without staves
    // leaves no empty edit behind.
    if (!edit) edit = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
    CCEditDataItem* item = edit ? edit->EditData(data, 0) : nullptr;
    // The new value goes into the edit's copy, not the live data, so it takes effect when the
    // command is applied.
    auto* copy = item ? dynamic_cast<DCsqTrack*>(item->GetNewData()) : nullptr;
    if (!copy) continue;
    // The cast drops any fraction towards zero before the shift is added: 1.5 counts as 1.
    const float now = (float)(int)copy->GetTrackTransposition();
    // Notation alone has to be offset: written up by 2, the staff plays 2 lower than before and so
    // sounds the same. Performance alone adds the amount as it is.
    copy->SetTrackTransposition(now + (performance ? amount : -amount));
  }
}

}  // namespace morphel

// What Undo reverses is the command that the staff adds during Process, so this one is marked as
// not undoable itself.
CCTranspositionEnv::CCTranspositionEnv() { SetCanUndo(0); }

CCTranspositionEnv::~CCTranspositionEnv() {
  // Releases the references taken in AddStaff, whether or not the command was ever run.
  for (ECBase* staff : m_staves) staff->Unref(1);
}

// Holds a reference, so the staff outlives the time between building the command and running it.
void CCTranspositionEnv::AddStaff(ECBase* staff) {
  if (!staff) return;
  staff->Ref();
  m_staves.push_back(staff);
}

int CCTranspositionEnv::Process() {
  CCBase::Process();
  // The staff adds its envelope by a command of its own, applied now: it
  // joins the undo group that is open.
  for (ECBase* staff : m_staves)
    if (auto* data = dynamic_cast<DCsqStaff*>(staff->GetData(0, 0))) data->GetTranspositionEnv(1);
  return 1;
}

// ---------------------------------------------------------------------------
// Instrument list

const char* const CInstrIntervalBox::kSection = "PlugIns\\Actions\\Transpose\\InstrumentIntervals";

std::vector<CString> CInstrIntervalBox::DefaultNames() {
  std::vector<CString> names;
  for (const Instrument& i : kInstruments) names.push_back(i.name);
  return names;
}

// Works without a window as well: the registry is still read and, if need be, filled, and only the
// list box calls are skipped.
void CInstrIntervalBox::RefreshChoices() {
  if (m_hWnd) ResetContent();
  HKEY section = PfGetSectionKey(InstrumentSection());
  if (!section) return;
  std::vector<CString> names;
  char name[PF_REG_MAX_KEY_NAME + 1];
  for (DWORD i = 0;; ++i) {
    // The call overwrites length with the name's length, so it must be set back to the full buffer
    // size on each pass.
    DWORD length = sizeof name;
    const LONG r = RegEnumKeyEx(section, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS) names.push_back(CString(name));
  }
  RegCloseKey(section);
  // The defaults are written only when no instrument is stored at all, so a list the user has
  // changed or shortened stays as it is.
  if (names.empty()) {
    if (m_hWnd) BeginWaitCursor();
    MCProgressBegin("Initializing Instrument Intervals...", 0, 10);
    int written = 0;
    for (const Instrument& i : kInstruments) {
      if (HKEY key = OpenInstrument(i.name, true)) {
        WriteNumber(key, "Direction", i.direction);
        WriteNumber(key, "Half Steps", i.halfSteps);
        WriteNumber(key, "Octave", i.octave);
        WriteNumber(key, "Quality", i.quality);
        WriteNumber(key, "Quantity", i.quantity);
        RegCloseKey(key);
      }
      // The name is listed even if its key could not be written; a lookup of it then returns 0.
      names.push_back(i.name);
      // The 48 rows give 9 steps, which stays within the range of 10 announced above.
      if (++written % 5 == 0) MCProgressStep();
    }
    MCProgressEnd();
    if (m_hWnd) EndWaitCursor();
  }
  if (m_hWnd)
    for (const CString& n : names) AddString(n);
}

// Returns 0 and leaves interval untouched when the name has no key. Otherwise all five fields are
// overwritten, with 0 for a value that is missing.
int CInstrIntervalBox::GetInstrumentParams(const CString& name, Interval& interval) {
  HKEY key = OpenInstrument(name, false);
  if (!key) return 0;
  interval.direction = ReadNumber(key, "Direction");
  interval.halfSteps = ReadNumber(key, "Half Steps");
  interval.octaves = ReadNumber(key, "Octave");
  interval.quality = ReadNumber(key, "Quality");
  interval.quantity = ReadNumber(key, "Quantity");
  RegCloseKey(key);
  return 1;
}

// ---------------------------------------------------------------------------
// Transpose

IMPLEMENT_DYNCREATE(XCTranspose, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCTranspose, MCInspectorForm)
ON_BN_CLICKED(IDC_TRANSPOSE_DIRECTION, OnDirection)
ON_CBN_SELCHANGE(IDC_TRANSPOSE_INTERVAL, OnInterval)
ON_BN_CLICKED(IDC_TRANSPOSE_PERFORMANCE, OnAffects)
ON_BN_CLICKED(IDC_TRANSPOSE_NOTATION, OnAffects)
ON_CONTROL(MCSpinEdit::kChanged, IDC_TRANSPOSE_OCTAVES, OnAmount)
ON_CONTROL(MCSpinEdit::kChanged, IDC_TRANSPOSE_HALFSTEPS, OnAmount)
ON_WM_DESTROY()
END_MESSAGE_MAP()

XCTranspose::XCTranspose() : MCInspectorForm(nullptr, IDD_TRANSPOSE) {}

// Reads into locals first, so an unknown name returns FALSE with the previous choice intact. On
// success the name, size and spelling change together.
BOOL XCTranspose::ChooseInterval(const CString& name) {
  int halfSteps = 0, octaves = 0, quality = 0, quantity = 0;
  CString key(name);
  if (!MCIntervalBox::GetIntervalParams(key, halfSteps, octaves, quality, quantity)) return FALSE;
  m_strInterval = name;
  m_nAmount = halfSteps;
  m_nOctaves = octaves;
  m_nQuality = quality;
  m_nQuantity = quantity;
  return TRUE;
}

BOOL XCTranspose::InitForm() {
  MCInspectorForm::InitForm();
  m_wndDirection.AutoLoad(IDC_TRANSPOSE_DIRECTION, this);
  m_wndDirection.SetButtonStyle(MCStateButton::kMultiState);
  m_wndDirection.SetTransparentColor(RGB(0, 0, 255));
  m_wndInterval.SubclassDlgItem(IDC_TRANSPOSE_INTERVAL, this);
  m_wndInterval.RefreshChoices();
  for (MCSpinEdit* edit : {&m_wndOctaves, &m_wndHalfSteps}) {
    edit->SubclassSpinEdit(edit == &m_wndOctaves ? IDC_TRANSPOSE_OCTAVES : IDC_TRANSPOSE_HALFSTEPS, this,
                           MCSpinEdit::kShowSpin);
    edit->SetRange(0, 255);
  }
  ChooseInterval(LoadStringPreference(kSection, "IntervalChoice", "Prime"));
  // While this is set, OnAmount ignores changes of the spin boxes, so filling them cannot replace
  // the interval just loaded.
  m_bLoading = TRUE;
  UpdateData(FALSE);
  m_bLoading = FALSE;
  return TRUE;
}

void XCTranspose::UpdateForm() {
  MCInspectorForm::UpdateForm();
  // Notes or chord symbols selected (or directly below the selection): both
  // sound and notation change, and keys stay.
  m_bStavesOnly = TRUE;
  if (m_pEventList)
    for (POSITION pos = m_pEventList->GetHeadPosition(); pos && m_bStavesOnly;) {
      ECBase* e = m_pEventList->GetNext(pos);
      auto isMusic = [](ECBase* x) { return x->GetEventId() == 37 || x->GetEventId() == 13; };
      if (isMusic(e)) m_bStavesOnly = FALSE;
      if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren())
        for (POSITION at = children->GetHeadPosition(); at && m_bStavesOnly;)
          if (isMusic(children->GetNext(at))) m_bStavesOnly = FALSE;
    }
  if (!m_bStavesOnly) m_bPerformance = m_bNotation = TRUE;
}

void XCTranspose::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  // An exchange can come before InitForm has attached the interval box; there is nothing to read
  // or fill until then.
  if (!m_hWnd || !m_wndInterval.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    m_nDirection = m_wndDirection.GetButtonState() ? 1 : 0;
  } else {
    m_wndDirection.SetButtonState(m_nDirection);
  }
  DDX_Check(pDX, IDC_TRANSPOSE_PERFORMANCE, m_bPerformance);
  DDX_Check(pDX, IDC_TRANSPOSE_NOTATION, m_bNotation);
  // Counts when the controls are being filled: the box is then shown unchecked. On a save the next
  // line reads the box again, which is why OnInterval follows its save with a load.
  if (!(m_bNotation && m_bStavesOnly)) m_bChangeKey = FALSE;
  DDX_Check(pDX, IDC_TRANSPOSE_CHANGE_KEY, m_bChangeKey);
  if (pDX->m_bSaveAndValidate) {
    const int index = m_wndInterval.GetCurSel();
    // No name selected means a free amount: the size comes from the spin boxes, and quality -1
    // with 0 steps marks it as having no spelling.
    if (index < 0) {
      m_nAmount = m_wndOctaves.GetValue() * 12 + m_wndHalfSteps.GetValue();
      m_strInterval.Empty();
      m_nQuality = -1;
      m_nOctaves = 0;
      m_nQuantity = 0;
    } else {
      CString name;
      m_wndInterval.GetLBText(index, name);
      ChooseInterval(name);
    }
    return;
  }
  m_bLoading = TRUE;
  // The boxes split the total size, not the spelled octaves: an amount of 14 shows as 1 octave and
  // 2 half steps.
  m_wndOctaves.SetValue(m_nAmount / 12);
  m_wndHalfSteps.SetValue(m_nAmount % 12);
  m_wndInterval.SetCurSel(FindPrefix(m_wndInterval, m_strInterval));
  m_bLoading = FALSE;
  // With notes or chord symbols selected, UpdateForm has set both choices, so they are locked.
  for (int id : {IDC_TRANSPOSE_PERFORMANCE, IDC_TRANSPOSE_NOTATION})
    if (CWnd* box = GetDlgItem(id)) box->EnableWindow(m_bStavesOnly);
  if (CWnd* key = GetDlgItem(IDC_TRANSPOSE_CHANGE_KEY)) {
    key->EnableWindow(m_bNotation && m_bStavesOnly);
    key->ShowWindow(m_bStavesOnly ? SW_SHOWNA : SW_HIDE);
  }
}

void XCTranspose::OnDirection() { UpdateData(TRUE); }

// The save takes over the chosen name and its size; the load then shows that size in the spin
// boxes and refreshes the key box.
void XCTranspose::OnInterval() {
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void XCTranspose::OnAffects() { OnInterval(); }

void XCTranspose::OnAmount() {
  // Without this, setting the octaves box from code could recompute the amount from the new
  // octaves and the old half steps.
  if (m_bLoading) return;
  m_nAmount = m_wndOctaves.GetValue() * 12 + m_wndHalfSteps.GetValue();
  m_strInterval.Empty();
  m_nQuality = -1;
  m_nOctaves = m_nQuantity = 0;
  // The first interval of that size names the amount.
  for (int i = 0; i < m_wndInterval.GetCount(); ++i) {
    CString name;
    m_wndInterval.GetLBText(i, name);
    int halfSteps = -1, octaves = 0, quality = 0, quantity = 0;
    if (MCIntervalBox::GetIntervalParams(name, halfSteps, octaves, quality, quantity) && halfSteps == m_nAmount) {
      ChooseInterval(name);
      break;
    }
  }
  UpdateData(FALSE);
}

void XCTranspose::OnDestroy() {
  SaveStringPreference(kSection, "IntervalChoice", m_strInterval);
  MCInspectorForm::OnDestroy();
}

void XCTranspose::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  // Only the amount is negated for downwards; the step count stays positive. A major 2nd down is
  // -2 with 1 step.
  BuildTransposition(m_pEventList, m_nDirection ? -m_nAmount : m_nAmount, {55, 37, 13}, m_nQuality,
                     m_nOctaves * 7 + m_nQuantity, m_bPerformance, m_bNotation, m_bChangeKey, commands);
}

// ---------------------------------------------------------------------------
// Transpose by instrument

IMPLEMENT_DYNCREATE(XCTransposeInstrument, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCTransposeInstrument, MCInspectorForm)
ON_CBN_SELCHANGE(IDC_INSTRUMENT_FROM, OnInstrument)
ON_CBN_SELCHANGE(IDC_INSTRUMENT_TO, OnInstrument)
ON_BN_CLICKED(IDC_TRANSPOSE_PERFORMANCE, OnAffects)
ON_BN_CLICKED(IDC_TRANSPOSE_NOTATION, OnAffects)
ON_BN_CLICKED(IDC_INSTRUMENT_SWAP, OnSwap)
ON_WM_DESTROY()
END_MESSAGE_MAP()

XCTransposeInstrument::XCTransposeInstrument() : MCInspectorForm(nullptr, IDD_TRANSPOSE_INSTRUMENT) {}

// The results of the lookups are not checked: an instrument that is not found enters the
// subtraction with the defaults of Interval.
void XCTransposeInstrument::ComputeInterval() {
  Interval from, to;
  CInstrIntervalBox::GetInstrumentParams(m_strFrom, from);
  CInstrIntervalBox::GetInstrumentParams(m_strTo, to);
  m_interval = InstrumentInterval(from, to);
}

BOOL XCTransposeInstrument::InitForm() {
  MCInspectorForm::InitForm();
  m_wndFrom.SubclassDlgItem(IDC_INSTRUMENT_FROM, this);
  // On a first run this call writes the default instruments, and the second box then reads them
  // back from the registry.
  m_wndFrom.RefreshChoices();
  m_wndTo.SubclassDlgItem(IDC_INSTRUMENT_TO, this);
  m_wndTo.RefreshChoices();
  m_wndSwap.AutoLoad(IDC_INSTRUMENT_SWAP, this);
  m_wndSwap.SetTransparentColor(RGB(0, 0, 255));
  m_strFrom = LoadStringPreference(kSection, "InstrumentFrom", "Concert C");
  m_strTo = LoadStringPreference(kSection, "InstrumentTo", "Concert C");
  // Needs both names loaded, and must precede UpdateData, which prints the interval's description.
  ComputeInterval();
  UpdateData(FALSE);
  return TRUE;
}

void XCTransposeInstrument::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd || !m_wndFrom.m_hWnd) return;
  DDX_Check(pDX, IDC_TRANSPOSE_PERFORMANCE, m_bPerformance);
  DDX_Check(pDX, IDC_TRANSPOSE_NOTATION, m_bNotation);
  DDX_Check(pDX, IDC_TRANSPOSE_CHANGE_KEY, m_bChangeKey);
  // The names are taken over in OnInstrument, so a save has only the check boxes to read.
  if (pDX->m_bSaveAndValidate) return;
  m_wndFrom.SetCurSel(FindPrefix(m_wndFrom, m_strFrom));
  m_wndTo.SetCurSel(FindPrefix(m_wndTo, m_strTo));
  if (CWnd* key = GetDlgItem(IDC_TRANSPOSE_CHANGE_KEY)) key->EnableWindow(m_bNotation);
  SetDlgItemText(IDC_INSTRUMENT_DESCRIPTION, DescribeInterval(m_interval));
}

void XCTransposeInstrument::OnInstrument() {
  const int from = m_wndFrom.GetCurSel();
  if (from < 0) return;
  m_wndFrom.GetLBText(from, m_strFrom);
  const int to = m_wndTo.GetCurSel();
  // An interval needs both ends, so it is recomputed only once a target is selected as well.
  if (to >= 0) {
    m_wndTo.GetLBText(to, m_strTo);
    ComputeInterval();
  }
  UpdateData(FALSE);
}

void XCTransposeInstrument::OnAffects() {
  m_bPerformance = IsDlgButtonChecked(IDC_TRANSPOSE_PERFORMANCE) ? TRUE : FALSE;
  m_bNotation = IsDlgButtonChecked(IDC_TRANSPOSE_NOTATION) ? TRUE : FALSE;
  // Key changes go with notation. Clearing the flag before UpdateData makes the box go unchecked
  // as it is disabled.
  if (!m_bNotation) m_bChangeKey = FALSE;
  UpdateData(FALSE);
}

void XCTransposeInstrument::OnSwap() {
  // The stored names lead and the boxes follow in UpdateData. Swapping Concert C and Bb Trumpet
  // turns up a major 2nd into down a major 2nd.
  std::swap(m_strFrom, m_strTo);
  ComputeInterval();
  UpdateData(FALSE);
}

void XCTransposeInstrument::OnDestroy() {
  SaveStringPreference(kSection, "InstrumentFrom", m_strFrom);
  SaveStringPreference(kSection, "InstrumentTo", m_strTo);
  MCInspectorForm::OnDestroy();
}

void XCTransposeInstrument::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  const int amount = m_interval.direction * m_interval.halfSteps;
  // Two instruments written at the same pitch leave nothing to do, so no command and no undo step
  // arises.
  if (!amount) return;
  BuildTransposition(m_pEventList, amount, {55, 37}, m_interval.quality, m_interval.octaves * 7 + m_interval.quantity,
                     m_bPerformance, m_bNotation, m_bChangeKey, commands);
}

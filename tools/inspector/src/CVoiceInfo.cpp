// The voice record, the channel box and the patch list of the staff
// instrument page.
#include "inspector/InspectorVoices.h"
#include "interface/controls/MCDeviceBox.h"
#include "interface/controls/MCProgramTree.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "portlane/CPortlane.h"
#include "sequencer/CCSequencer.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"

namespace {

// Gathers the device, channel, bank and program of one voice over several staves, and writes back
// or plays what the user chose. UpdateInfo merges the staves into the record, the setters mark
// fields as changed, and UpdateEvent turns only marked fields into an edit command, while
// SendProgram goes straight to the MIDI device. The voice number and time must be set before
// reading or writing, since they select the voice map and the envelope point. The channel box
// colours each channel by who uses it, and the patch list shows the program points found below the
// staves. Elements whose id is not 55 yield no track data and are passed over.
DCsqTrack* TrackData(ECBase* event) {
  return event && event->GetEventId() == 55 ? dynamic_cast<DCsqTrack*>(event->GetData(0, 0)) : nullptr;
}

// A short message: status in the lowest byte, then the two data bytes.
DWORD ShortMessage(int status, int data1, int data2) {
  // Status 0xC2 with data 5 and 0 gives 0x000005C2. The masks hold each data byte to seven bits,
  // as MIDI requires.
  return (DWORD)(status & 0xFF) | ((DWORD)(data1 & 0x7F) << 8) | ((DWORD)(data2 & 0x7F) << 16);
}

// Channels count from 0, so 9 is MIDI channel 10, the percussion channel of General MIDI. Other
// values, the unknown -1 included, give kind 1.
int InstrumentKind(int channel) { return channel == 9 ? 2 : 1; }

}  // namespace

// ---------------------------------------------------------------------------
// CVoiceInfo

CVoiceInfo::CVoiceInfo() : m_states{0, 0}, m_nVoice(-1), m_nDevice(-1), m_nChannel(-1), m_nBank(-1), m_nProgram(-1) {}

// Voice and time are not copied: they say what this record reads and stay its own. The file name
// is worked out again from the copied device and channel.
CVoiceInfo& CVoiceInfo::operator=(const CVoiceInfo& other) {
  if (this == &other) return *this;
  m_nDevice = other.m_nDevice;
  m_nChannel = other.m_nChannel;
  m_nBank = other.m_nBank;
  m_nProgram = other.m_nProgram;
  m_states[0] = other.m_states[0];
  UpdateInstrumentFile();
  return *this;
}

// Takes over only what the user set in the other record and marks it changed here too, so that
// UpdateEvent will write it. Device and channel are assigned directly to look the file up once,
// after both are in place.
void CVoiceInfo::CopyChanged(const CVoiceInfo& other) {
  if (this == &other) return;
  BOOL output = FALSE;
  if (other.GetState(kDevice) == kChanged) {
    m_nDevice = other.m_nDevice;
    SetState(kDevice, kChanged);
    output = TRUE;
  }
  if (other.GetState(kChannel) == kChanged) {
    m_nChannel = other.m_nChannel;
    SetState(kChannel, kChanged);
    output = TRUE;
  }
  if (other.GetState(kBank) == kChanged) SetBank(other.m_nBank);
  if (other.GetState(kProgram) == kChanged) SetProgram(other.m_nProgram);
  if (output) UpdateInstrumentFile();
}

// Compares values and not states: an unset field and a mixed one both hold -1 after UpdateInfo and
// count as equal.
int CVoiceInfo::operator==(const CVoiceInfo& other) const {
  return m_nDevice == other.m_nDevice && m_nChannel == other.m_nChannel && m_nBank == other.m_nBank &&
         m_nProgram == other.m_nProgram;
}

// Each state takes two bits, four fields to a byte: field 5 lies in byte 1, shifted by 2.
int CVoiceInfo::GetState(Field field) const {
  const int f = (int)field;
  return (m_states[f / 4] >> (2 * (f % 4))) & 3;
}

void CVoiceInfo::SetState(Field field, int state) {
  const int f = (int)field;
  BYTE& byte = m_states[f / 4];
  const int shift = 2 * (f % 4);
  // Clears the field's two bits before setting them, leaving its neighbours alone: 0x55 with field
  // 1 set to state 2 becomes 0x59.
  byte = (BYTE)((byte & ~(3 << shift)) | ((state & 3) << shift));
}

void CVoiceInfo::SetDevice(int device) {
  m_nDevice = device;
  SetState(kDevice, kChanged);
  UpdateInstrumentFile();
}

void CVoiceInfo::SetChannel(int channel) {
  m_nChannel = channel;
  SetState(kChannel, kChanged);
  UpdateInstrumentFile();
}

// Unlike device and channel, bank and program have no part in choosing the instrument file, so no
// lookup follows.
void CVoiceInfo::SetBank(int bank) {
  m_nBank = bank;
  SetState(kBank, kChanged);
}

void CVoiceInfo::SetProgram(int program) {
  m_nProgram = program;
  SetState(kProgram, kChanged);
}

// Folds one staff's value into the record. Channels 3, 3 and 5 give uniform 3, still 3, then mixed
// with -1; a further 3 changes nothing, because a mixed field stays mixed until the next reset.
template <class T>
void CVoiceInfo::Merge(Field field, T& stored, const T& value, const T& unknown) {
  switch (GetState(field)) {
    case kUnset:
      stored = value;
      SetState(field, kUniform);
      break;
    case kUniform:
      if (stored != value) {
        stored = unknown;
        SetState(field, kMixed);
      }
      break;
    default: break;
  }
}

// Null for an element that is not a staff, for a voice out of range, or when there is no manager.
// With create 0 the callers have to expect null.
ECPatchEnv* CVoiceInfo::PatchEnv(ECBase* staff, int voice, int create) {
  auto* data = dynamic_cast<DCsqStaff*>(TrackData(staff));
  if (!data || voice < 0 || voice >= DCsqTrack::kVoiceCount) return nullptr;
  CMidiEnvelopeMgr* manager = data->GetMidiEnvelopeMgr((unsigned)voice, create);
  return manager ? manager->GetPatchEnv(create) : nullptr;
}

int CVoiceInfo::UpdateInfo(MCVoiceStaves* staves) {
  // Starting over also drops the changed marks, so choices not yet applied are lost by a new
  // reading. If no staff contributes, the fields stay unset at -1 and the result is still 1.
  m_states[0] = m_states[1] = 0;
  m_nDevice = m_nChannel = m_nBank = m_nProgram = -1;
  m_strFile.Empty();
  if (!staves) return 0;
  for (POSITION pos = staves->GetHeadPosition(); pos;) {
    ECBase* staff = staves->GetNext(pos);
    DCsqTrack* data = TrackData(staff);
    if (!data) continue;
    MCVoiceMap* map = m_nVoice >= 0 ? data->GetVoiceMap((unsigned)m_nVoice) : nullptr;
    if (!map) continue;
    const int device = (int)map->GetDevice(), channel = (int)map->GetChannel();
    Merge(kDevice, m_nDevice, device, -1);
    Merge(kChannel, m_nChannel, channel, -1);
    // Reading makes no envelope: that would be an edit of the staff.
    if (ECPatchEnv* patches = PatchEnv(staff, m_nVoice, 0)) {
      // The change in force at the record's time; else the first one after
      // it; else the envelope's own value there.
      float value = 0.0f;
      ECEnvPoint* point = patches->GetPointBeforeEqual(m_time);
      if (!point) point = patches->GetPointAfter(m_time);
      if (point)
        value = point->GetValue();
      else
        patches->GetValue(m_time, value, 0);
      const int program = (int)ECPatchEnv::GetProgram(value);
      // MSB 2 and LSB 5 make bank 261; SendProgram splits it again the same way.
      const int bank = (int)(ECPatchEnv::GetBankMSB(value) * 128 + ECPatchEnv::GetBankLSB(value));
      Merge(kProgram, m_nProgram, program, -1);
      Merge(kBank, m_nBank, bank, -1);
    }
    // Looked up with this staff's own device and channel, not the merged ones, so the file can be
    // uniform while the devices differ.
    Merge(kFile, m_strFile, MCDeviceList::GetInstrumentFile(InstrumentKind(channel), device), CString());
    // 0xFF means state 3 in all four fields of the first byte. With the file mixed as well, the
    // remaining staves need not be read.
    if (m_states[0] == 0xFF && GetState(kFile) == kMixed) break;
  }
  return 1;
}

// A mixed or unknown device has no single file, so the name is emptied and the result is 0. It is
// also 0 when the lookup finds no name.
int CVoiceInfo::UpdateInstrumentFile() {
  if (GetState(kDevice) == kMixed || m_nDevice < 0) {
    m_strFile.Empty();
    return 0;
  }
  m_strFile = MCDeviceList::GetInstrumentFile(InstrumentKind(m_nChannel), m_nDevice);
  return !m_strFile.IsEmpty();
}

// Returns 1 on every path, also when nothing was written. The changed marks are left standing, so
// one record can be applied to staff after staff.
int CVoiceInfo::UpdateEvent(ECBase* staff, CTypedPtrList<MCCommandList, CCBase*>& commands) {
  const BOOL device = GetState(kDevice) == kChanged, channel = GetState(kChannel) == kChanged;
  const BOOL bank = GetState(kBank) == kChanged, program = GetState(kProgram) == kChanged;
  if (!device && !channel && !bank && !program) return 1;
  // The cast to ECStaff below is unchecked and relies on this test of the id.
  if (!staff || staff->GetEventId() != 55) return 1;
  auto* command = static_cast<CCEditPatch*>(
      static_cast<MCCommandList&>(commands).GetCommand(CCEditPatch::kCommandId, RUNTIME_CLASS(CCEditPatch)));
  CCEditPatchItem* item = command ? command->EditPatch(static_cast<ECStaff*>(staff), m_nVoice, m_time) : nullptr;
  if (!item) return 1;
  // Only the parts the user set are written: the others keep each staff's
  // own value (-1 to the item), whatever this record shows for them.
  item->SetVoiceMap(device ? m_nDevice : -1, channel ? m_nChannel : -1);
  item->SetPatch(program ? m_nProgram : -1, bank ? m_nBank : -1);
  return 1;
}

void CVoiceInfo::SendProgram(MCVoiceStaves* staves) {
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane || !staves) return;
  // Mixed fields hold -1, so nothing is sent unless one device and one channel are known.
  if (m_nDevice < 0 || m_nChannel < 0 || m_nChannel > 15) return;
  const int n = m_nChannel & 0x0F;
  for (POSITION pos = staves->GetHeadPosition(); pos;) {
    if (!TrackData(staves->GetNext(pos))) continue;
    // Controller 120 is All Sound Off: it silences notes still sounding on the channel before the
    // patch changes.
    portlane->SendMidiMsg((UINT)m_nDevice, ShortMessage(0xB0 + n, 120, 0), 0);
    // Bank select, controllers 0 and 32, has to precede the program change, since a device applies
    // the bank with the next program change. Bank 261 goes out as 2 and 5.
    if (m_nBank >= 0) {
      portlane->SendMidiMsg((UINT)m_nDevice, ShortMessage(0xB0 + n, 0, (m_nBank / 128) % 128), 0);
      portlane->SendMidiMsg((UINT)m_nDevice, ShortMessage(0xB0 + n, 32, m_nBank % 128), 0);
    }
    if (m_nProgram >= 0) portlane->SendMidiMsg((UINT)m_nDevice, ShortMessage(0xC0 + n, m_nProgram % 128, 0), 0);
  }
}

// ---------------------------------------------------------------------------
// CChanBox

int CChanBox::SubclassChanBox(UINT id, CWnd* parent) {
  if (!parent || !SubclassDlgItem(id, parent)) return 0;
  CClientDC dc(this);
  CFont* old = dc.SelectObject(CFont::FromHandle((HFONT)::GetStockObject(DEFAULT_GUI_FONT)));
  TEXTMETRIC metrics{};
  dc.GetTextMetrics(&metrics);
  dc.SelectObject(old);
  // Index -1 addresses the box's selection field and not the rows of its list.
  SetItemHeight(-1, (UINT)(metrics.tmHeight + 2 * ::GetSystemMetrics(SM_CYBORDER)));
  return 1;
}

// Walks every voice of every track for those playing on this box's device and the given channel.
// Use by another track outranks use by another voice, which outranks the box's own: for voice 0 of
// track 2, a channel shared with voice 1 of track 2 gives kOtherVoice, and one shared with track 3
// gives kOtherTrack. Without a device, channel or sequence, each channel counts as free.
int CChanBox::GetDrawCode(int channel) {
  if (m_nDevice < 0 || m_nChannel < 0 || !m_pSequence) return kFree;
  ECConductor* conductor = m_pSequence->GetConductor();
  const int last = conductor ? conductor->GetMaxTrackNumber(1) : 0;
  if (last <= 0) return kFree;
  BOOL used = FALSE, otherVoice = FALSE, otherTrack = FALSE;
  for (int number = 1; number <= last; ++number) {
    DCsqTrack* data = TrackData(conductor->GetTrack(1, number, 0));
    if (!data) continue;
    for (int voice = 0; voice < DCsqTrack::kVoiceCount; ++voice) {
      MCVoiceMap* map = data->GetVoiceMap((unsigned)voice);
      if ((int)map->GetDevice() != m_nDevice || (int)map->GetChannel() != channel) continue;
      used = TRUE;
      if (number != m_nTrack) otherTrack = TRUE;
      if (voice != m_nVoice) otherVoice = TRUE;
    }
  }
  return otherTrack ? kOtherTrack : otherVoice ? kOtherVoice : used ? kThisVoice : kFree;
}

void CChanBox::MeasureItem(LPMEASUREITEMSTRUCT item) {
  CClientDC dc(this);
  CFont* old = dc.SelectObject(GetFont());
  TEXTMETRIC metrics{};
  dc.GetTextMetrics(&metrics);
  dc.SelectObject(old);
  item->itemHeight = (UINT)metrics.tmAscent;
}

void CChanBox::DrawItem(LPDRAWITEMSTRUCT item) {
  // The item number is -1 when there is no item to draw, as in an empty box.
  if ((int)item->itemID < 0) return;
  CDC* dc = CDC::FromHandle(item->hDC);
  // A disabled box names its channel in grey: the colours tell about a
  // choice that cannot be made.
  const BOOL enabled = IsWindowEnabled();
  const BOOL selected = enabled && (item->itemState & ODS_SELECTED) != 0;
  const COLORREF back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  COLORREF text = ::GetSysColor(COLOR_GRAYTEXT);
  // The item's index is taken as the channel, so the box must list its channels in order from 0.
  // The -1 of a disabled box matches no case and leaves the grey.
  switch (enabled ? GetDrawCode((int)item->itemID) : -1) {
    case kFree: {
      // Picks a green that can be read on the background: white has a mean of 1 and gets the dark
      // one, while a highlight of RGB(0, 120, 215) has about 0.44 and gets the bright one.
      const double mean = (GetRValue(back) + GetGValue(back) + GetBValue(back)) / (3.0 * 255.0);
      text = mean > 0.67 ? RGB(0, 0x7F, 0) : RGB(0, 0xFF, 0);
      break;
    }
    // A COLORREF keeps red in its lowest byte, so 0xFF0000 is blue here and 0x0000FF further down
    // is red.
    case kThisVoice: text = 0xFF0000; break;
    case kOtherVoice: text = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT); break;
    case kOtherTrack: text = 0x0000FF; break;
    default: break;
  }
  CRect rect(item->rcItem);
  if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) dc->FillSolidRect(&rect, back);
  CString label;
  GetLBText((int)item->itemID, label);
  CFont* old = dc->SelectObject(GetFont());
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(text);
  dc->DrawText(label, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc->SelectObject(old);
}

void CChanBox::PostNcDestroy() {
  // Lets go of the sequence along with the window; until the fields are set again, GetDrawCode
  // answers kFree.
  m_nVoice = m_nTrack = m_nDevice = m_nChannel = -1;
  m_pSequence = nullptr;
  CComboBox::PostNcDestroy();
}

// ---------------------------------------------------------------------------
// CPatchList

CPatchList::~CPatchList() = default;

int CPatchList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, int icons) {
  if (!CListCtrl::Create(style, rect, parent, id)) return 0;
  InitList(icons);
  return 1;
}

int CPatchList::SubclassPatchList(UINT id, CWnd* parent, int icons) {
  if (!parent || !SubclassDlgItem(id, parent)) return 0;
  InitList(icons);
  return 1;
}

void CPatchList::InitList(int icons) {
  if (icons) {
    // The images outlast the control's window, so a list created a second time uses them again
    // without adding the icon twice.
    if (!m_images.GetSafeHandle()) {
      m_images.Create(16, 16, ILC_MASK | ILC_COLOR32, 1, 1);
      m_images.SetBkColor(::GetSysColor(COLOR_WINDOW));
      m_images.Add(MCGetEventIcon(49, 0));
    }
    SetImageList(&m_images, LVSIL_SMALL);
  }
  CRect client;
  GetClientRect(&client);
  InsertColumn(0, "", LVCFMT_LEFT, 80);
  // The second column leaves room for a vertical scroll bar, so that its appearance does not force
  // a horizontal one: a client width of 300 and a bar of 17 leave 203.
  InsertColumn(1, "", LVCFMT_LEFT, client.Width() - ::GetSystemMetrics(SM_CXVSCROLL) - 80);
}

// Works in two passes, because whether names need a voice suffix is known only after the points of
// all staves are collected. Voice 14 asks for every voice; any other number keeps only the points
// of that voice.
void CPatchList::Fill(MCVoiceStaves* staves, int voice, const CString& file) {
  DeleteAllItems();
  if (!staves) return;
  CTypedPtrList<MCEventList, ECBase*> points;
  for (POSITION pos = staves->GetHeadPosition(); pos;) {
    ECBase* staff = staves->GetNext(pos);
    if (!staff) continue;
    ACFindEvents envelopes;
    envelopes.AddEvtType(42);
    envelopes.BypassNone();  // the walk passes over envelopes unless told
    envelopes.Apply(staff);
    for (POSITION e = envelopes.GetEvents().GetHeadPosition(); e;) {
      ECBase* envelope = envelopes.GetEvents().GetNext(e);
      if (!envelope->GetChildren()) continue;
      for (POSITION p = envelope->GetChildren()->GetHeadPosition(); p;) {
        ECBase* point = envelope->GetChildren()->GetNext(p);
        if (point->GetEventId() == 49 || point->GetEventId() == 23) points.AddTail(point);
      }
    }
  }
  // A point without a voice word counts as voice 15, so it is listed only when voice 14 or 15 is
  // asked for.
  auto voiceOf = [](ECBase* point) {
    MCVoiceTrack* word = point->GetVoiceTrack();
    return word ? point->GetVoice() : 15;
  };
  // If all points lie in voice 0 the suffix would say nothing and is left out. Otherwise each name
  // gets it, counted from 1: voice 2 reads "(voice 3)".
  BOOL otherVoices = FALSE;
  for (POSITION pos = points.GetHeadPosition(); pos && !otherVoices;) otherVoices = voiceOf(points.GetNext(pos)) != 0;
  for (POSITION pos = points.GetHeadPosition(); pos;) {
    ECBase* point = points.GetNext(pos);
    const int pointVoice = voiceOf(point);
    if (voice != 14 && pointVoice != voice) continue;
    const float value = static_cast<ECEnvPoint*>(point)->GetValue();
    const int bank = (int)(ECPatchEnv::GetBankMSB(value) * 128 + ECPatchEnv::GetBankLSB(value));
    CString group, name;
    MCProgramTree::GetPatchName(file, bank, (int)ECPatchEnv::GetProgram(value), group, name, 0, 0, 0);
    if (voice == 14 && otherVoices) {
      CString suffix;
      suffix.Format(" (voice %d)", pointVoice + 1);
      name += suffix;
    }
    AddPatch(point, name);
  }
}

// Null and points already listed are ignored, so each point has one row. The row keeps the bare
// pointer and does not own the element, so the list must be filled again before its points go
// away.
void CPatchList::AddPatch(ECBase* point, const CString& name) {
  if (!point || FindPatch(point) >= 0) return;
  CString time;
  if (MCTime* at = point->GetTime()) MCTimeEdit::FormatTimeString(time, *at, 1, FALSE, FALSE);
  const int index = InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, GetItemCount(), time, 0, 0, 0, (LPARAM)point);
  // Uses the index InsertItem returned, since a sorting list may place the row elsewhere than at
  // the end.
  if (index >= 0) SetItemText(index, 1, name);
}

int CPatchList::FindPatch(ECBase* point) {
  for (int i = 0; i < GetItemCount(); ++i)
    if ((ECBase*)GetItemData(i) == point) return i;
  return -1;
}

// Replaces the contents of the given list with the selected rows' pointers; the elements
// themselves are not copied.
int CPatchList::GetSelectedPatches(CTypedPtrList<MCEventList, ECBase*>& list) {
  list.RemoveAll();
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) list.AddTail((ECBase*)GetItemData(i));
  return (int)list.GetCount();
}

void CPatchList::ClearSelection() {
  // The mask limits the change to the selection, so the focused row keeps its focus.
  for (int i = 0; i < GetItemCount(); ++i) SetItemState(i, 0, LVIS_SELECTED);
}

/*
 * Fills a combo box or a list box with the MIDI or wave devices that CPortlane reports, and runs a
 * dialog that assigns a melodic and a percussion map to a MIDI output. Both controls forward their
 * work to the Devices template and keep type, label format and menu switch packed in one byte.
 * Loading stores the device number as item data and selection reads it back, so row order never
 * matters. The maps chosen in the dialog go to the per-device profile section from which
 * instrument labels are read.
 */
#include "interface/controls/MCDeviceBox.h"

#include "MCDeviceResources.h"
#include "MCInstrumentFile.h"
#include "kernwood/states/SCBase.h"
#include "platform/midi.h"
#include "platform/profile.h"
#include "portlane/CPortlane.h"
#include "portlane/CWaveOut.h"

namespace {

const char kFormatSection[] = "Settings\\Interface\\Device";
const char kDevicesSection[] = "Sequencer\\Midi\\Play\\Devices";

// Bit 0 switches the menu on, bits 1 to 3 hold the type and bits 4 to 6 the format: 0x13 means
// menu on, type 1, format 1.
enum : BYTE { kMenuBit = 0x01, kTypeShift = 1, kTypeMask = 0x0E, kFormatShift = 4, kFormatMask = 0x70 };

CString LoadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

BYTE InitialFlags() {
  // The mask keeps a stored number from spilling out of the three format bits: 9 becomes 1.
  const UINT format = PfGetProfileInt(kFormatSection, "Format", 0) & 7;
  return (BYTE)(kMenuBit | (1 << kTypeShift) | (format << kFormatShift));
}

// Types 0 to 2 are MIDI, 3 and 4 wave; 0 and 3 are inputs, the rest outputs. Types 1 and 2
// therefore list the same MIDI outputs and differ only in the map that GetInstrument reads for
// them.
void KindOf(int type, int& kind, int& dir) {
  kind = (type == 3 || type == 4) ? MD_KIND_WAVE : MD_KIND_MIDI;
  dir = (type == 0 || type == 3) ? MD_DIR_INPUT : MD_DIR_OUTPUT;
}

// The parts the box and the list share, over either control.
template <class Control>
struct Devices {
  static int Type(BYTE flags) { return (flags & kTypeMask) >> kTypeShift; }
  static int Format(BYTE flags) { return (flags & kFormatMask) >> kFormatShift; }

  // The name starts as the unavailable text, so a failed device query still yields a complete
  // label. Device 0 gets the letter A, device 1 the letter B and so on.
  static CString Name(BYTE flags, int device) {
    CString name = LoadText(IDS_MC_DEVICE_UNAVAILABLE);
    const int type = Type(flags);
    if (Format(flags) == 0) {
      if (type <= 3) {
        int kind, dir;
        KindOf(type, kind, dir);
        MD_DevCaps caps{};
        CPortlane* portlane = CPortlane::GetPortlane();
        if (portlane && portlane->GetDeviceCaps(kind, dir, device, &caps)) {
          // Ends the name inside its array before it is read as a C string, whatever the query
          // filled in.
          caps.szPname[sizeof caps.szPname - 1] = '\0';
          name = caps.szPname;
        }
      } else if (CWaveOut::DSGetDevice(device)) {
        // Type 4 takes its names from CWaveOut instead of the device caps; a null description
        // keeps the unavailable text.
        if (const char* description = CWaveOut::DSGetDescription(device)) name = description;
      }
    } else if (type == 1 || type == 2) {
      name = MCDeviceList::GetInstrument(type, device);
    }
    CString text;
    text.Format(LoadText(IDS_MC_DEVICE_ITEM), (char)('A' + device), (const char*)name);
    return text;
  }

  // Empties the control before looking for CPortlane, so without one the old rows are gone and
  // none replace them.
  static void Load(Control& c, BYTE flags) {
    if (!c.m_hWnd) return;
    c.ResetContent();
    CPortlane* portlane = CPortlane::GetPortlane();
    if (!portlane) return;
    int kind, dir;
    KindOf(Type(flags), kind, dir);
    const int count = portlane->GetDeviceCount(kind, dir);
    for (int device = 0; device < count; ++device) {
      // A sorting control may insert the row anywhere, so the device number is attached to the
      // index AddString returns and not to the loop counter. A negative index means that the row
      // was not added.
      const int index = c.AddString(Name(flags, device));
      if (index >= 0) c.SetItemData(index, (DWORD_PTR)device);
    }
  }

  static int IndexOf(const Control& c, int device) {
    if (!c.m_hWnd) return -1;
    for (int i = 0; i < c.GetCount(); ++i)
      if ((int)c.GetItemData(i) == device) return i;
    return -1;
  }

  static int Selected(const Control& c) {
    const int sel = c.m_hWnd ? c.GetCurSel() : -1;
    return sel < 0 ? -1 : (int)c.GetItemData(sel);
  }

  // A device that is not listed gives index -1, and SetCurSel(-1) clears the selection.
  static void Select(Control& c, int device) {
    if (c.m_hWnd) c.SetCurSel(IndexOf(c, device));
  }

  // Replaces only the type bits, so format and menu switch survive. A type outside 0 to 4 changes
  // nothing, and without reload the rows keep their old content until the next Load.
  static void SetType(Control& c, BYTE& flags, int type, int reload) {
    if (type < 0 || type > 4) return;
    flags = (BYTE)((flags & ~kTypeMask) | (type << kTypeShift));
    if (reload) Reload(c, flags);
  }

  static void SetFormat(Control& c, BYTE& flags, int format, int reload) {
    if (format < 0 || format > 1) return;
    flags = (BYTE)((flags & ~kFormatMask) | (format << kFormatShift));
    if (reload) Reload(c, flags);
  }

  // The selection is kept by device number, which must be read before Load discards the rows. If
  // the device has gone, nothing is selected afterwards.
  static void Reload(Control& c, BYTE flags) {
    const int device = Selected(c);
    Load(c, flags);
    Select(c, device);
  }

  // Takes over an existing dialog control. Type and format are set without a reload because the
  // single Load at the end covers both, and a format of -1 keeps the current one, which the
  // constructor read from the profile.
  static int Subclass(Control& c, BYTE& flags, UINT id, CWnd* parent, int type, int format) {
    if (!parent || !c.SubclassDlgItem(id, parent)) return 0;
    SetType(c, flags, type, 0);
    if (format != -1) SetFormat(c, flags, format, 0);
    Load(c, flags);
    return 1;
  }

  // The menu of the two label formats; TRUE when it was shown.
  static BOOL ShowMenu(Control& c, BYTE flags, CPoint point) {
    // On FALSE the context menu handlers pass the message to Default. A menu that fails to load
    // still returns TRUE, so the message ends there.
    if (!(flags & kMenuBit)) return FALSE;
    HMENU menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDM_MC_DEVICE_FORMAT));
    if (!menu) return TRUE;
    // The two commands sit inside the menu's first popup, and TrackPopupMenu needs that popup, not
    // the bar around it. The control owns it, so the choice arrives as WM_COMMAND in the control's
    // own message map.
    if (HMENU popup = ::GetSubMenu(menu, 0)) {
      ::CheckMenuRadioItem(popup, ID_MC_INSTRUMENT_NAMES, ID_MC_DEVICE_NAMES,
                           Format(flags) == 0 ? ID_MC_DEVICE_NAMES : ID_MC_INSTRUMENT_NAMES, MF_BYCOMMAND);
      ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, c.m_hWnd, nullptr);
    }
    ::DestroyMenu(menu);
    return TRUE;
  }

  // Reloads this control at once and stores the format for boxes and lists constructed later,
  // which read it in InitialFlags. Other existing controls keep their own format.
  static void ChooseFormat(Control& c, BYTE& flags, int format) {
    SetFormat(c, flags, format, 1);
    PfWriteProfileInt(kFormatSection, "Format", format);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// MCDeviceBox

BEGIN_MESSAGE_MAP(MCDeviceBox, CComboBox)
ON_WM_CONTEXTMENU()
ON_COMMAND(ID_MC_INSTRUMENT_NAMES, OnInstrumentNames)
ON_COMMAND(ID_MC_DEVICE_NAMES, OnDeviceNames)
END_MESSAGE_MAP()

typedef Devices<CComboBox> BoxDevices;

MCDeviceBox::MCDeviceBox() : m_bFlags(InitialFlags()) {}
int MCDeviceBox::GetType() { return BoxDevices::Type(m_bFlags); }
void MCDeviceBox::SetType(int type, int reload) { BoxDevices::SetType(*this, m_bFlags, type, reload); }
int MCDeviceBox::GetFormat() { return BoxDevices::Format(m_bFlags); }
void MCDeviceBox::SetFormat(int format, int reload) { BoxDevices::SetFormat(*this, m_bFlags, format, reload); }
int MCDeviceBox::IsContextMenuEnabled() { return (m_bFlags & kMenuBit) ? 1 : 0; }
void MCDeviceBox::EnableContextMenu(int enable) {
  m_bFlags = (BYTE)(enable ? (m_bFlags | kMenuBit) : (m_bFlags & ~kMenuBit));
}
int MCDeviceBox::GetSelectedDevice() { return BoxDevices::Selected(*this); }
void MCDeviceBox::SetSelectedDevice(int device) { BoxDevices::Select(*this, device); }
void MCDeviceBox::LoadDevices() { BoxDevices::Load(*this, m_bFlags); }
int MCDeviceBox::SubclassDeviceBox(UINT id, CWnd* parent, int type, int format) {
  return BoxDevices::Subclass(*this, m_bFlags, id, parent, type, format);
}
int MCDeviceBox::IndexOfItem(int device) { return BoxDevices::IndexOf(*this, device); }
CString MCDeviceBox::GetName(int device) { return BoxDevices::Name(m_bFlags, device); }
void MCDeviceBox::OnContextMenu(CWnd*, CPoint point) {
  if (!BoxDevices::ShowMenu(*this, m_bFlags, point)) Default();
}
void MCDeviceBox::OnInstrumentNames() { BoxDevices::ChooseFormat(*this, m_bFlags, 1); }
void MCDeviceBox::OnDeviceNames() { BoxDevices::ChooseFormat(*this, m_bFlags, 0); }

// ---------------------------------------------------------------------------
// MCDeviceList

BEGIN_MESSAGE_MAP(MCDeviceList, CListBox)
ON_WM_CONTEXTMENU()
ON_COMMAND(ID_MC_INSTRUMENT_NAMES, OnInstrumentNames)
ON_COMMAND(ID_MC_DEVICE_NAMES, OnDeviceNames)
END_MESSAGE_MAP()

typedef Devices<CListBox> ListDevices;

MCDeviceList::MCDeviceList() : m_bFlags(InitialFlags()) {}
int MCDeviceList::GetType() { return ListDevices::Type(m_bFlags); }
void MCDeviceList::SetType(int type, int reload) { ListDevices::SetType(*this, m_bFlags, type, reload); }
int MCDeviceList::GetFormat() { return ListDevices::Format(m_bFlags); }
void MCDeviceList::SetFormat(int format, int reload) { ListDevices::SetFormat(*this, m_bFlags, format, reload); }
int MCDeviceList::IsContextMenuEnabled() { return (m_bFlags & kMenuBit) ? 1 : 0; }
void MCDeviceList::EnableContextMenu(int enable) {
  m_bFlags = (BYTE)(enable ? (m_bFlags | kMenuBit) : (m_bFlags & ~kMenuBit));
}
int MCDeviceList::GetSelectedDevice() { return ListDevices::Selected(*this); }
void MCDeviceList::SetSelectedDevice(int device) { ListDevices::Select(*this, device); }
void MCDeviceList::LoadDevices() { ListDevices::Load(*this, m_bFlags); }
int MCDeviceList::SubclassDeviceList(UINT id, CWnd* parent, int type, int format) {
  return ListDevices::Subclass(*this, m_bFlags, id, parent, type, format);
}
int MCDeviceList::IndexOfItem(int device) { return ListDevices::IndexOf(*this, device); }
CString MCDeviceList::GetName(int device) { return ListDevices::Name(m_bFlags, device); }
void MCDeviceList::OnContextMenu(CWnd*, CPoint point) {
  if (!ListDevices::ShowMenu(*this, m_bFlags, point)) Default();
}
void MCDeviceList::OnInstrumentNames() { ListDevices::ChooseFormat(*this, m_bFlags, 1); }
void MCDeviceList::OnDeviceNames() { ListDevices::ChooseFormat(*this, m_bFlags, 0); }

// Kind 1 reads the melodic map and kind 2 the drum map; device 0 uses the section ending in
// "Devices\0". A device without an entry gets the General Midi default, and another kind gives an
// empty string.
CString MCDeviceList::GetInstrument(int kind, int device) {
  CString section;
  section.Format("%s\\%d", kDevicesSection, device);
  if (kind == 1) return PfGetProfileString(section, "Instrument Map", "General Midi");
  if (kind == 2) return PfGetProfileString(section, "Drum Map", "General Midi Drums");
  return CString();
}

CString MCDeviceList::GetInstrumentFile(int kind, int device) {
  // The map name comes from the profile: one that is empty, names a folder
  // ("..") or holds a path separator would lead outside the Instruments
  // folder, and gives no file.
  const CString name = GetInstrument(kind, device);
  if (name.IsEmpty() || name.Find('\\') >= 0 || name.Find('/') >= 0 || name == "." || name.Find("..") >= 0)
    return CString();
  CString path;
  // The casts are needed because Format takes variable arguments and %s expects a plain character
  // pointer.
  path.Format("%s\\%s.INI", (const char*)MCGetInstrumentFolder(), (const char*)name);
  return path;
}

// ---------------------------------------------------------------------------
// MCDeviceProperties

MCDeviceProperties::MCDeviceProperties(CWnd* parent) : CDialog(IDD_MC_DEVICE_PROPERTIES, parent) {}

// Fills the text fields and map names before DoModal, because OnInitDialog only copies them into
// the controls. If the device caps can't be read, no dialog opens and the caller gets IDCANCEL, as
// if the user had backed out.
int MCDeviceProperties::DoDevice(int device) {
  MD_DevCaps caps{};
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane || !portlane->GetDeviceCaps(MD_KIND_MIDI, MD_DIR_OUTPUT, device, &caps)) return IDCANCEL;
  m_strMelodic = MCDeviceList::GetInstrument(1, device);
  m_strPercussion = MCDeviceList::GetInstrument(2, device);
  caps.szPname[sizeof caps.szPname - 1] = '\0';
  m_strName = caps.szPname;
  // The high byte is the major version and the low byte the minor one: 0x0104 shows as 1.4.
  m_strDriver.Format(LoadText(IDS_MC_DRIVER_VERSION), caps.vDriverVersion >> 8, caps.vDriverVersion & 0xFF);
  // This cast relies on MD_DevCaps having the same layout as MIDIOUTCAPS up to wTechnology; a
  // change to either breaks the type text.
  const MIDIOUTCAPS* out = reinterpret_cast<const MIDIOUTCAPS*>(&caps);
  switch (out->wTechnology) {
    case MOD_MIDIPORT: m_strType = LoadText(IDS_MC_TECH_PORT); break;
    case MOD_SYNTH: m_strType = LoadText(IDS_MC_TECH_SYNTH); break;
    case MOD_SQSYNTH: m_strType = LoadText(IDS_MC_TECH_SQUARE); break;
    case MOD_FMSYNTH: m_strType = LoadText(IDS_MC_TECH_FM); break;
    case MOD_MAPPER: m_strType = LoadText(IDS_MC_TECH_MAPPER); break;
    default: m_strType.Empty(); break;
  }
  m_nDevice = device;
  return (int)DoModal();
}

BOOL MCDeviceProperties::OnInitDialog() {
  CDialog::OnInitDialog();
  SendDlgItemMessage(IDI_MC_DEVICE_INFO, STM_SETICON, (WPARAM)MCDeviceIcon(IDI_MC_DEVICE_INFO));
  SendDlgItemMessage(IDI_MC_PATCH_MAP, STM_SETICON, (WPARAM)MCDeviceIcon(IDI_MC_PATCH_MAP));
  m_listMelodic.SubclassInstrumentList(IDC_MC_MELODIC, this);
  m_listMelodic.LoadInstruments();
  m_listMelodic.SetSelectedInstrument(m_strMelodic);
  m_listPercussion.SubclassInstrumentList(IDC_MC_PERCUSSION, this);
  m_listPercussion.LoadInstruments();
  m_listPercussion.SetSelectedInstrument(m_strPercussion);
  // CDialog::OnInitDialog has already run one UpdateData, before the lists were subclassed and
  // filled. This bit makes DoDataExchange skip that pass, so it must be set only now, ahead of the
  // UpdateData that does the copying.
  m_bFlags |= 1;
  UpdateData(FALSE);
  return TRUE;
}

void MCDeviceProperties::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!(m_bFlags & 1)) return;
  DDX_Text(pDX, IDC_MC_DEVICE_NAME, m_strName);
  DDX_Text(pDX, IDC_MC_DEVICE_DRIVER, m_strDriver);
  DDX_Text(pDX, IDC_MC_DEVICE_TYPE, m_strType);
  if (pDX->m_bSaveAndValidate) {
    m_strMelodic = m_listMelodic.GetSelectedInstrument();
    m_strPercussion = m_listPercussion.GetSelectedInstrument();
  } else {
    m_listMelodic.SetSelectedInstrument(m_strMelodic);
    m_listPercussion.SetSelectedInstrument(m_strPercussion);
  }
}

void MCDeviceProperties::OnOK() {
  // Saving pulls both selections into the map names, so it has to precede the profile writes; if
  // it fails, the dialog stays open and nothing is written.
  if (!UpdateData(TRUE)) return;
  CString section;
  section.Format("%s\\%d", kDevicesSection, m_nDevice);
  PfWriteProfileString(section, "Instrument Map", m_strMelodic);
  PfWriteProfileString(section, "Drum Map", m_strPercussion);
  SCPrefs* prefs = new SCPrefs(1600);
  prefs->Apply(nullptr);
  EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// Data exchange

namespace {

// FromHandlePermanent finds only windows attached to a C++ object, so the control must be
// subclassed before the exchange. Otherwise, or if it has another class, device and selection stay
// as they are. Saving with no row selected sets device to -1.
template <class Control>
void ExchangeDevice(CDataExchange* pDX, int nIDC, int& device) {
  auto* control = dynamic_cast<Control*>(CWnd::FromHandlePermanent(pDX->PrepareCtrl(nIDC)));
  if (!control) return;
  if (pDX->m_bSaveAndValidate)
    device = control->GetSelectedDevice();
  else
    control->SetSelectedDevice(device);
}

}  // namespace

void DDX_MCDeviceBox(CDataExchange* pDX, int nIDC, int& device) { ExchangeDevice<MCDeviceBox>(pDX, nIDC, device); }
void DDX_MCDeviceList(CDataExchange* pDX, int nIDC, int& device) { ExchangeDevice<MCDeviceList>(pDX, nIDC, device); }

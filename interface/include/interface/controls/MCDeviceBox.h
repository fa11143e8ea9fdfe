// The controls that choose a MIDI or wave device, as a drop-down box or a
// list: one item "A)  name" per device of one kind and direction, its data
// the device index; the name is the device's own or, for MIDI outputs, the
// name of its instrument map. A context menu switches between the two for
// every box made afterwards ("Settings\Interface\Device" "Format").
// MCDeviceProperties shows a MIDI output and chooses its instrument maps.
#pragma once

#include "interface/controls/MCProgramTree.h"
#include "platform/framework.h"

class MCDeviceBox : public CComboBox {
  DECLARE_MESSAGE_MAP()
 public:
  // Device types: 0 MIDI inputs, 1 MIDI outputs (melodic map), 2 MIDI
  // outputs (percussion map), 3 wave inputs, 4 wave outputs.
  // Label formats: 0 device names, 1 instrument names.
  MCDeviceBox();

  virtual int GetType();
  // Ignored outside 0..4; with reload the items are made again and the
  // chosen device stays chosen.
  virtual void SetType(int type, int reload);
  virtual int GetFormat();
  virtual void SetFormat(int format, int reload);
  virtual int IsContextMenuEnabled();
  virtual void EnableContextMenu(int enable);
  // The chosen device index, -1 when none is.
  virtual int GetSelectedDevice();
  virtual void SetSelectedDevice(int device);
  virtual void LoadDevices();

  // Takes over a dialog item; format -1 keeps the stored format. 0 when the
  // item cannot be taken over.
  int SubclassDeviceBox(UINT id, CWnd* parent, int type, int format);

 protected:
  int IndexOfItem(int device);
  CString GetName(int device);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg void OnInstrumentNames();
  afx_msg void OnDeviceNames();

  BYTE m_bFlags;
};

class MCDeviceList : public CListBox {
  DECLARE_MESSAGE_MAP()
 public:
  MCDeviceList();

  virtual int GetType();
  virtual void SetType(int type, int reload);
  virtual int GetFormat();
  virtual void SetFormat(int format, int reload);
  virtual int IsContextMenuEnabled();
  virtual void EnableContextMenu(int enable);
  virtual int GetSelectedDevice();
  virtual void SetSelectedDevice(int device);
  virtual void LoadDevices();

  int SubclassDeviceList(UINT id, CWnd* parent, int type, int format);

  // The map name of MIDI output `device`: kind 1 melodic ("Instrument Map",
  // default "General Midi"), 2 percussion ("Drum Map", default "General Midi
  // Drums"); empty for any other kind.
  static CString GetInstrument(int kind, int device);
  // The map's file in the Instruments folder (whether or not it exists).
  static CString GetInstrumentFile(int kind, int device);

 protected:
  int IndexOfItem(int device);
  CString GetName(int device);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg void OnInstrumentNames();
  afx_msg void OnDeviceNames();

  BYTE m_bFlags;
};

class MCDeviceProperties : public CDialog {
 public:
  explicit MCDeviceProperties(CWnd* parent = nullptr);

  // Shows the dialog for MIDI output `device`: IDOK when confirmed (the maps
  // are stored and every document rereads its settings), IDCANCEL when
  // cancelled or when there is no such device.
  int DoDevice(int device);

  const CString& GetDeviceName() const { return m_strName; }
  const CString& GetDriverText() const { return m_strDriver; }
  const CString& GetTypeText() const { return m_strType; }
  const CString& GetMelodicMap() const { return m_strMelodic; }
  const CString& GetPercussionMap() const { return m_strPercussion; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  BYTE m_bFlags = 0;
  int m_nDevice = -1;
  CString m_strName, m_strDriver, m_strType, m_strMelodic, m_strPercussion;
  MCInstrumentList m_listMelodic, m_listPercussion;
};

// The chosen device index between a dialog's variable and its device box or
// list (taken over before the exchange); -1 when none is chosen.
void DDX_MCDeviceBox(CDataExchange* pDX, int nIDC, int& device);
void DDX_MCDeviceList(CDataExchange* pDX, int nIDC, int& device);

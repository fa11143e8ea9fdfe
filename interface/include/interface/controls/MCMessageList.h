// Report lists of the MIDI messages a document keeps on its conductor staff:
// system-exclusive messages (the pre-start ones or the others) and
// channel-mode messages with their device and channel. Each row stands for
// one element, kept as the row's data.
#pragma once

#include "platform/framework.h"

class ECBase;
class MCEventList;
class MCOpusDoc;

class MCSysExList : public CListCtrl {
 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  virtual BOOL SubclassSysExList(UINT id, CWnd* parent);
  virtual void Initialize();

  int IsPrestartList() const { return m_bPrestart; }
  void SetPrestartList(int prestart) { m_bPrestart = prestart ? 1 : 0; }
  void SetDocument(MCOpusDoc* doc, int refresh);
  MCOpusDoc* GetDocument() const { return m_pDoc; }
  void RefreshMessages();

  // The row of an element, -1 when it is not listed.
  int FindEvent(ECBase* event);
  // Selects the element's row and gives the list the focus; its row or -1
  // (nothing changes then).
  int SelectEvent(ECBase* event);
  // Appends the elements of the selected rows, top to bottom; the list's count.
  int GetSelectedEvents(MCEventList& events);
  // Appends the elements of all rows; the list's count.
  int GetEvents(MCEventList& events);
  // Empties the list and appends every row's element; whether there is one.
  int GetMessages(MCEventList& events);

 protected:
  CImageList m_images;
  MCOpusDoc* m_pDoc = nullptr;
  int m_bPrestart = 0;
};

class MCChanModeList : public CListCtrl {
 public:
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  virtual BOOL SubclassList(UINT id, CWnd* parent);
  virtual void Initialize();

  void SetDocument(MCOpusDoc* doc, int refresh);
  MCOpusDoc* GetDocument() const { return m_pDoc; }
  void RefreshMessages();
  int FindEvent(ECBase* event);
  int SelectEvent(ECBase* event);
  int GetSelectedEvents(MCEventList& events);
  int GetEvents(MCEventList& events);
  int GetMessages(MCEventList& events);
  // The row text of a channel-mode type; empty for an unknown one.
  static const char* ModeName(int type);

 protected:
  // "<device + 1>) <name>" of a MIDI output; 0 with an empty text when the
  // device is not there.
  int GetDeviceString(int device, CString& text);
  CImageList m_images;
  MCOpusDoc* m_pDoc = nullptr;
};

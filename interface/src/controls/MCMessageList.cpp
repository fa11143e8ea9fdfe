// The system-exclusive and channel-mode message lists.
#include "interface/controls/MCMessageList.h"

#include <QImage>
#include <QPainter>

#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/graphics_qt.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqData.h"

namespace {

// These ids pick the events to search for and also the icon of the rows, so one change affects
// both.
const int kSystemMessageId = 56;
const int kChannelModeId = 9;
const int kTimeWidth = 80;

// The small picture of a row when the kind has no icon of its own: a
// filled block in a colour.
HICON DrawnIcon(QColor colour) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(Qt::black);
  p.setBrush(colour);
  p.drawRect(2, 3, 11, 9);
  p.setPen(Qt::white);
  p.drawLine(4, 6, 11, 6);
  p.drawLine(4, 9, 9, 9);
  // Painting must be finished before the image is turned into an icon.
  p.end();
  return PfIconFromImage(image);
}

// The image list of one icon, the element kind's, made once.
void MakeImages(CListCtrl& list, CImageList& images, int eventId, QColor colour) {
  if (!images.GetSafeHandle()) {
    images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 1);
    ImageList_SetBkColor(images.GetSafeHandle(), GetSysColor(COLOR_WINDOW));
    HICON icon = MCGetEventIcon(eventId, 0);
    if (!icon) icon = DrawnIcon(colour);
    if (icon) {
      images.Add(icon);
      // The image list keeps its own copy, so the icon is released here. The rows refer to this
      // single picture as image 0.
      DestroyIcon(icon);
    }
  }
  list.SetImageList(&images, LVSIL_SMALL);
}

void AddColumn(CListCtrl& list, int index, const char* heading, int format, int width) {
  LVCOLUMN column = {};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = format;
  column.cx = width;
  column.pszText = (LPTSTR)heading;
  column.iSubItem = index;
  list.InsertColumn(index, &column);
}

int AppendRow(CListCtrl& list, const CString& text, ECBase* event) {
  // The row's item data holds the bare event pointer, which the find, select and collect helpers
  // read back. The list does not own the event, so the rows must be refreshed when events are
  // deleted.
  return list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, list.GetItemCount(), text, 0, 0, 0, (LPARAM)event);
}

CString TimeText(ECBase* event) {
  CString text;
  MCTime* time = event->GetTime();
  // An event without a time, or with one before zero, gets an empty text.
  if (!time || *time < MCTime(0.0f)) return text;
  // A copy is formatted so that the event's own time cannot be altered.
  MCTime copy = *time;
  MCTimeEdit::FormatTimeString(text, copy, 1, FALSE, FALSE);
  return text;
}

// Rows are matched by the event's address, not by its content, and -1 means no row or no window.
int FindRow(const CListCtrl& list, ECBase* event) {
  if (!event || !list.m_hWnd) return -1;
  const int count = list.GetItemCount();
  for (int row = 0; row < count; ++row)
    if ((ECBase*)list.GetItemData(row) == event) return row;
  return -1;
}

int SelectRow(CListCtrl& list, ECBase* event) {
  const int row = FindRow(list, event);
  if (row < 0) return -1;
  // Both lists are created with single selection, so selecting this row takes the selection from
  // the one before.
  list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  list.SetFocus();
  return row;
}

int SelectedEvents(const CListCtrl& list, MCEventList& events) {
  if (list.m_hWnd)
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
      if (auto* event = (ECBase*)list.GetItemData(row)) events.AddTail(event);
  // The count covers the whole list handed in, which is not emptied first: with two events already
  // in it and one row selected, the result is 3.
  return (int)events.GetCount();
}

int AllEvents(const CListCtrl& list, MCEventList& events) {
  if (list.m_hWnd) {
    const int count = list.GetItemCount();
    for (int row = 0; row < count; ++row)
      if (auto* event = (ECBase*)list.GetItemData(row)) events.AddTail(event);
  }
  // As with the selected events, what the caller's list already held is kept and counted.
  return (int)events.GetCount();
}

}  // namespace

// ---------------------------------------------------------------------------
// System-exclusive messages.

BOOL MCSysExList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // Single selection is added whatever style the caller asks for.
  if (!CListCtrl::Create(style | LVS_SINGLESEL, rect, parent, id)) return FALSE;
  Initialize();
  return TRUE;
}

BOOL MCSysExList::SubclassSysExList(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  Initialize();
  // The control already exists from its dialog template, so the style is changed afterwards
  // instead of being passed at creation.
  ModifyStyle(0, LVS_SINGLESEL);
  return TRUE;
}

void MCSysExList::Initialize() {
  MakeImages(*this, m_images, kSystemMessageId, QColor(0, 64, 160));
  CRect client;
  GetClientRect(&client);
  // The message column takes what the time column leaves: a client width of 300 gives 220 and 80.
  AddColumn(*this, 0, "Message", LVCFMT_LEFT, client.Width() - kTimeWidth);
  AddColumn(*this, 1, "Time", LVCFMT_CENTER, kTimeWidth);
}

// Without refresh the rows stay those of the earlier document until RefreshMessages runs.
void MCSysExList::SetDocument(MCOpusDoc* doc, int refresh) {
  m_pDoc = doc;
  if (refresh) RefreshMessages();
}

void MCSysExList::RefreshMessages() {
  ECPerformance* performance = m_pDoc ? m_pDoc->GetBaseEvent() : nullptr;
  if (!performance || !m_hWnd) return;
  // Pre-start messages lie before zero; the others from zero on.
  ACFindTime find(m_bPrestart ? MCTime::TimeNull() : MCTime(0.0f), m_bPrestart ? MCTime(0.0f) : MCTime::TimeMax(),
                  m_bPrestart ? 3 : 0);
  // The filter is set up before Apply, which runs the search and fills the event list read below.
  find.AddEvtType(kSystemMessageId);
  find.SetDepth(3);
  find.Apply(performance);
  // The old rows go just before the new ones are added, so a refresh does not double them.
  DeleteAllItems();
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    auto* message = dynamic_cast<ECSystemMessage*>(find.GetEvents().GetNext(pos));
    // Whatever the search returned that is not a system message is passed over.
    if (!message) continue;
    CString name = message->GetMessageName();
    if (name.IsEmpty()) name = "SysEx Message";
    const int row = AppendRow(*this, name, message);
    // TimeText gives nothing for times before zero, so pre-start messages show an empty time
    // column.
    if (row >= 0) SetItemText(row, 1, TimeText(message));
  }
}

int MCSysExList::FindEvent(ECBase* event) { return FindRow(*this, event); }
int MCSysExList::SelectEvent(ECBase* event) { return SelectRow(*this, event); }
int MCSysExList::GetSelectedEvents(MCEventList& events) { return SelectedEvents(*this, events); }
int MCSysExList::GetEvents(MCEventList& events) { return AllEvents(*this, events); }
// Unlike GetEvents, this empties the caller's list first and returns just 1 or 0 for whether there
// is anything in it.
int MCSysExList::GetMessages(MCEventList& events) {
  events.RemoveAll();
  return AllEvents(*this, events) > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Channel-mode messages.

const char* MCChanModeList::ModeName(int type) {
  // The order is that of the channel mode types, which serve as index: type 4 gives "All Notes
  // Off". A type outside the table gives an empty string.
  static const char* const kNames[] = {"All Sounds Off",
                                       "Reset All Controllers",
                                       "Local Control ON",
                                       "Local Control OFF",
                                       "All Notes Off",
                                       "Mode 1",
                                       "Mode 2",
                                       "Mode 3",
                                       "Mode 4"};
  return type >= 0 && type < (int)(sizeof kNames / sizeof kNames[0]) ? kNames[type] : "";
}

BOOL MCChanModeList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CListCtrl::Create(style | LVS_SINGLESEL, rect, parent, id)) return FALSE;
  Initialize();
  return TRUE;
}

BOOL MCChanModeList::SubclassList(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  Initialize();
  ModifyStyle(0, LVS_SINGLESEL);
  return TRUE;
}

void MCChanModeList::Initialize() {
  MakeImages(*this, m_images, kChannelModeId, QColor(0, 128, 64));
  CRect client;
  GetClientRect(&client);
  // 280 is the sum of the other columns, 80 + 160 + 40, and must change with them. A client width
  // of 500 leaves 220.
  AddColumn(*this, 0, "Message", LVCFMT_LEFT, client.Width() - 280);
  AddColumn(*this, 1, "Time", LVCFMT_CENTER, kTimeWidth);
  AddColumn(*this, 2, "Device", LVCFMT_LEFT, 160);
  AddColumn(*this, 3, "Chan", LVCFMT_CENTER, 40);
}

void MCChanModeList::SetDocument(MCOpusDoc* doc, int refresh) {
  m_pDoc = doc;
  if (refresh) RefreshMessages();
}

// Devices count from zero but are shown from one: device 0 named Synth gives "1) Synth". When its
// capabilities cannot be had, the text is empty and the result 0.
int MCChanModeList::GetDeviceString(int device, CString& text) {
  text.Empty();
  CPortlane* portlane = CPortlane::GetPortlane();
  MD_DevCaps caps = {};
  if (!portlane || portlane->GetDeviceCaps(0, 1, device, &caps) == 0) return 0;
  // The buffer is one byte longer than the name field and zero-filled, so a name that fills the
  // field still ends in a zero.
  char name[MAXPNAMELEN + 1] = {};
  memcpy(name, caps.szPname, MAXPNAMELEN);
  text.Format("%d) %s", device + 1, name);
  return 1;
}

void MCChanModeList::RefreshMessages() {
  ECPerformance* performance = m_pDoc ? m_pDoc->GetBaseEvent() : nullptr;
  if (!performance || !m_hWnd) return;
  ECConductor* conductor = performance->GetConductor();
  // Only this one track of the conductor is searched. Without it nothing is applied, and the list
  // ends up empty.
  ECBase* staff = conductor ? (ECBase*)conductor->GetTrack(0, 0, 0) : nullptr;
  ACFindEvents find(1);
  find.AddEvtType(kChannelModeId);
  find.SetDepth(1);
  if (staff) find.Apply(staff);
  // The rows are added in list order, so sorting must come before the loop.
  find.GetEvents().Sort();
  DeleteAllItems();
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    auto* mode = dynamic_cast<ECChannelMode*>(find.GetEvents().GetNext(pos));
    if (!mode) continue;
    const int row = AppendRow(*this, ModeName(mode->GetChannelModeType()), mode);
    if (row < 0) continue;
    SetItemText(row, 1, TimeText(mode));
    // A message without this data still gets its row, with device and channel left blank.
    if (auto* data = dynamic_cast<DCsqChannelMode*>(mode->GetData(0, 0))) {
      CString device, channel;
      GetDeviceString(data->GetDevice(), device);
      // The channel is stored from zero and shown from one, so 0 appears as "1".
      channel.Format("%d", data->GetBasicChannel() + 1);
      SetItemText(row, 2, device);
      SetItemText(row, 3, channel);
    }
  }
}

int MCChanModeList::FindEvent(ECBase* event) { return FindRow(*this, event); }
int MCChanModeList::SelectEvent(ECBase* event) { return SelectRow(*this, event); }
int MCChanModeList::GetSelectedEvents(MCEventList& events) { return SelectedEvents(*this, events); }
int MCChanModeList::GetEvents(MCEventList& events) { return AllEvents(*this, events); }
// The caller's list is emptied before it is filled, and the result is a yes or no, not a count.
int MCChanModeList::GetMessages(MCEventList& events) {
  events.RemoveAll();
  return AllEvents(*this, events) > 0 ? 1 : 0;
}

// The track box and lists: which staves are listed and how they are named,
// the typed track-number text, and the check list's marks.
#include "interface/controls/MCTrackBox.h"

#include <QImage>
#include <QPainter>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/graphics_qt.h"
#include "sequencer/DCsqTrack.h"

namespace {

// The event type that ListedStaves searches for.
const int kStaffId = 55;

const PfStringEntry kTrackBoxStrings[] = {
    {IDS_MC_TRACKS_INVALID, "Please enter a valid combination of track numbers such as 1, 2, 3 or 1-3, 4, 5-10"},
    {IDS_MC_TRACK_NUMBERED, "%2d)  %s"},
    {IDS_MC_TRACK_UNNAMED, "Track %d"},
};

// Ties the string table to the lifetime of the static object below: the entries are registered
// when it is constructed and withdrawn under the same name when it is destroyed.
struct TrackBoxStringsRegistration {
  TrackBoxStringsRegistration() {
    RegisterStringTable("interface-tracks", kTrackBoxStrings, std::size(kTrackBoxStrings));
  }
  ~TrackBoxStringsRegistration() { UnregisterStringTable("interface-tracks"); }
};
const TrackBoxStringsRegistration s_trackBoxStrings;

struct Listed {
  ECBase* staff;
  CString name;
};

// The staves of the document that have engine data with a track name, in
// tree order, each named by the first line of that name or, when it is
// empty, by its place among them.
std::vector<Listed> ListedStaves(MCOpusDoc* doc) {
  std::vector<Listed> listed;
  // A null document or one without a performance gives an empty list, so callers need no test of
  // their own.
  ECPerformance* performance = doc ? doc->GetBaseEvent() : nullptr;
  if (!performance) return listed;
  ACFindEvents find(1);
  find.AddEvtType(kStaffId);
  find.SetDepth(2);
  find.Apply(performance);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* staff = find.GetEvents().GetNext(pos);
    // A staff whose data is not a DCsqTrack, or has no track name object, is left out altogether
    // and takes no number.
    auto* data = staff ? dynamic_cast<DCsqTrack*>(staff->GetData(0, 0)) : nullptr;
    ECText* text = data ? data->GetTrackName() : nullptr;
    if (!text) continue;
    CString name = text->GetText();
    // "Violin\r\nsolo" becomes "Violin". A name that starts with a line break is cut to nothing
    // and so gets a numbered name below.
    const int cut = name.FindOneOf("\r\n");
    if (cut >= 0) name = name.Left(cut);
    if (name.IsEmpty()) {
      CString format;
      format.LoadString(IDS_MC_TRACK_UNNAMED);
      // The size is taken before the staff is added, so an unnamed staff after two listed ones
      // becomes "Track 3", the same number RefreshTracks counts for it.
      name.Format(format, (int)listed.size() + 1);
    }
    listed.push_back(Listed{staff, name});
  }
  return listed;
}

// A decimal number of 1 to kMaxTrackNumber written with digits only.
bool ReadNumber(const std::string& text, int& value) {
  // Five digits at most keep atoi within the range of an int. Leading zeros count as digits: "007"
  // reads as 7, while "000007" is refused.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!isdigit((unsigned char)c)) return false;
  // The value is written before its range is tested, so callers may use it only when the result is
  // true.
  value = atoi(text.c_str());
  return value >= 1 && value <= MCTrackBox::kMaxTrackNumber;
}

}  // namespace

// ---------------------------------------------------------------------------
// Track box.

void MCTrackBox::SetDocument(MCOpusDoc* doc, int refresh) {
  // Without a refresh the rows stay as they are, and their item data still point to the staves
  // listed before.
  m_pDoc = doc;
  if (refresh) RefreshTracks();
}

void MCTrackBox::RefreshTracks() {
  // Emptied before the document is tested, so that setting a null document clears the box.
  ResetContent();
  if (!m_pDoc) return;
  CString numbered;
  numbered.LoadString(IDS_MC_TRACK_NUMBERED);
  int position = 0;
  for (const Listed& entry : ListedStaves(m_pDoc)) {
    ++position;
    CString text = entry.name;
    // With numbers shown, a third staff named Violin reads " 3)  Violin".
    if (GetDisplayTrackNum()) text.Format(numbered, position, (const char*)entry.name);
    const int row = AddString(text);
    // The staff goes on the row AddString returns, which in a sorted box need not be the position
    // counted here. GetTracks reads it back from there.
    if (row >= 0) SetItemData(row, (DWORD_PTR)entry.staff);
  }
}

// Splits the text at blanks, commas, colons and semicolons and takes each part as a number or a
// range. "3, 1-4" gives 3, 1, 2, 4: order of first mention, without repeats. One bad part makes
// the whole text fail with 0 and an empty array.
int MCTrackBox::ParseStringForTracks(CString text, CWordArray& tracks) {
  tracks.RemoveAll();
  // Indexed by the track number itself, hence one entry more than the highest number.
  std::vector<bool> seen(kMaxTrackNumber + 1, false);
  std::vector<int> numbers;
  const std::string all = (const char*)text;
  size_t start = 0;
  // The last part ends at the text's size, which moves start one past it and ends the loop. Empty
  // parts, as between a comma and a blank, are skipped.
  while (start <= all.size()) {
    size_t end = all.find_first_of(" \t,:;", start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    int first = 0, last = 0;
    // Only the first dash divides, so "1-3-5" fails on "3-5". A range must be written without
    // blanks: "1 - 3" leaves a lone "-", which is refused, and so is a falling range such as
    // "5-3".
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
      if (!ReadNumber(item, first)) return 0;
      last = first;
    } else if (!ReadNumber(item.substr(0, dash), first) || !ReadNumber(item.substr(dash + 1), last) || first > last) {
      return 0;
    }
    // Bounded by kMaxTrackNumber numbers whatever the text holds.
    for (int n = first; n <= last; ++n)
      if (!seen[(size_t)n]) {
        seen[(size_t)n] = true;
        numbers.push_back(n);
      }
  }
  // Filled only after the whole text has been read, so a failure leaves no partial result.
  for (int n : numbers) tracks.Add((WORD)n);
  return (int)tracks.GetSize();
}

// Item data tells the kinds of row apart: a staff gives its own track, while a later row without
// one holds typed numbers to parse again. Pass an empty array, since only the typed case clears
// it.
int MCTrackBox::GetTracks(CWordArray& tracks) {
  const int row = GetCurSel();
  if (row < 0) return 0;
  if (auto* staff = (ECBase*)GetItemData(row)) {
    tracks.Add((WORD)staff->GetTrack());
    return 1;
  }
  if (row != 0) {
    CString text;
    GetLBText(row, text);
    return ParseStringForTracks(text, tracks);
  }
  // A first row without a staff stands for all of them.
  ECPerformance* performance = m_pDoc ? m_pDoc->GetBaseEvent() : nullptr;
  // Without a document, performance or conductor the count is 0 and no track is added. A count of
  // 4 adds 1 to 4.
  ECConductor* conductor = performance ? performance->GetConductor() : nullptr;
  const int count = conductor ? conductor->GetMaxTrackNumber(1) : 0;
  for (int n = 1; n <= count; ++n) tracks.Add((WORD)n);
  return (int)tracks.GetSize();
}

// Tries the text as an existing row, then as track numbers, then as the beginning of a row.
// Success leaves a row selected, which GetTracks depends on.
int MCTrackBox::ValidateSelection() {
  CString text;
  GetWindowText(text);
  int row = FindStringExact(-1, text);
  if (row >= 0) {
    SetCurSel(row);
    return 1;
  }
  CWordArray tracks;
  if (ParseStringForTracks(text, tracks) > 0) {
    row = AddString(text);
    // No staff is stored, which is how GetTracks knows to parse the row's text.
    if (row >= 0) SetItemData(row, 0);
    return SelectString(-1, text) >= 0 ? 1 : 0;
  }
  // Reached by text that is neither a whole row nor track numbers: "Vio" can still select
  // "Violin". Empty text is refused.
  return !text.IsEmpty() && SelectString(-1, text) >= 0 ? 1 : 0;
}

BOOL MCTrackBox::PreTranslateMessage(MSG* pMsg) {
  // With the list dropped down, Return goes on to the combo box, which uses it to close the list.
  if (GetEditable() && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && !GetDroppedState()) {
    if (ValidateSelection()) {
      // Posted rather than sent, so the parent acts after this key message has been dealt with.
      if (CWnd* parent = GetParent()) parent->PostMessage(WM_MC_TRACKBOX_VALID, 0, 0);
    } else {
      MessageBeep(MB_ICONASTERISK);
      AfxMessageBox(IDS_MC_TRACKS_INVALID, MB_OK | MB_ICONEXCLAMATION);
      // Selects the whole text so that the next typing replaces it.
      SetEditSel(0, -1);
    }
    // Return is used up here in both cases and does not reach the dialog's default button.
    return TRUE;
  }
  return CComboBox::PreTranslateMessage(pMsg);
}

// ---------------------------------------------------------------------------
// Track list.

void MCTrackList::SetDocument(MCOpusDoc* doc, int refresh) {
  m_pDoc = doc;
  if (refresh) RefreshTracks();
}

void MCTrackList::RefreshTracks() {
  ResetContent();
  if (!m_pDoc) return;
  for (const Listed& entry : ListedStaves(m_pDoc)) {
    const int row = AddString(entry.name);
    if (row >= 0) SetItemData(row, (DWORD_PTR)entry.staff);
  }
}

// ---------------------------------------------------------------------------
// Check list.

BEGIN_MESSAGE_MAP(MCCheckList, CListCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

BOOL MCCheckList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, int withChecks) {
  if (!CListCtrl::Create(style, rect, parent, id)) return FALSE;
  InitWindow(withChecks);
  return TRUE;
}

int MCCheckList::SubclassCheckList(UINT id, CWnd* parent, int withChecks) {
  if (!SubclassDlgItem(id, parent)) return 0;
  InitWindow(withChecks);
  return 1;
}

// Needs a live window, so both ways of making the list call it last. It inserts a column each time
// and is meant to run once per window.
void MCCheckList::InitWindow(int withChecks) {
  CRect client;
  GetClientRect(&client);
  LVCOLUMN column = {};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  // Leaves room for the vertical scroll bar, so its appearance does not force a horizontal one. A
  // client width of 200 with 1 pixel borders and a 17 pixel bar gives 181.
  column.cx = client.Width() - 2 * GetSystemMetrics(SM_CXBORDER) - GetSystemMetrics(SM_CXVSCROLL);
  column.iSubItem = 0;
  InsertColumn(0, &column);
  if (!withChecks) return;
  if (!m_stateImages.GetSafeHandle()) {
    // Two 13 by 13 boxes side by side, unchecked and checked, on red that
    // stands for transparent.
    QImage strip(26, 13, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 0));
    QPainter p(&strip);
    for (int i = 0; i < 2; ++i) {
      const int x = i * 13;
      p.fillRect(x + 1, 1, 11, 11, Qt::white);
      p.setPen(QColor(128, 128, 128));
      // drawRect covers one pixel more than the size given, so 10 by 10 outlines exactly the 11 by
      // 11 white field.
      p.drawRect(x + 1, 1, 10, 10);
      if (i == 1) {
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(x + 3, 6, x + 5, 9);
        p.drawLine(x + 5, 9, x + 10, 3);
      }
    }
    // The painter must let go of the image before it is turned into a bitmap.
    p.end();
    m_stateImages.Create(13, 13, ILC_COLOR | ILC_MASK, 2, 0);
    if (HBITMAP bitmap = PfBitmapFromImage(strip)) {
      // The image list takes a copy, so the bitmap is deleted right after.
      ImageList_AddMasked(m_stateImages.GetSafeHandle(), bitmap, RGB(255, 0, 0));
      DeleteObject(bitmap);
    }
  }
  SetImageList(&m_stateImages, LVSIL_STATE);
  ModifyStyle(0, LVS_SHOWSELALWAYS);
}

int MCCheckList::GetCheck(UINT row) const {
  // The state image number sits in bits 12 to 15: number 2 is 0x2000 and is shifted back to 2.
  // Numbers count from 1, as 0 means no image.
  return ((GetItemState((int)row, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12) == kChecked ? 1 : 0;
}

void MCCheckList::SetCheck(UINT row, int checked) {
  // The mask limits the change to the state image, leaving selection and focus alone.
  SetItemState((int)row, INDEXTOSTATEIMAGEMASK(checked ? kChecked : kUnchecked), LVIS_STATEIMAGEMASK);
}

void MCCheckList::ToggleCheck(UINT row) { SetCheck(row, !GetCheck(row)); }

void MCCheckList::OnLButtonDown(UINT flags, CPoint point) {
  UINT where = 0;
  const int row = HitTest(point, &where);
  // A click on the text toggles as well as one on the box. The base class still gets the click, so
  // the row is also selected.
  if (row >= 0 && (where & (LVHT_ONITEMSTATEICON | LVHT_ONITEMLABEL))) ToggleCheck((UINT)row);
  CListCtrl::OnLButtonDown(flags, point);
}

void MCCheckList::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_SPACE) {
    // Only the first selected row is toggled. The key is then used up, and without a selection it
    // goes to the list as usual.
    const int row = GetNextItem(-1, LVNI_SELECTED);
    if (row >= 0) {
      ToggleCheck((UINT)row);
      return;
    }
  }
  CListCtrl::OnKeyDown(key, repeat, flags);
}

// ---------------------------------------------------------------------------
// Track check list.

void MCTrackCheckList::SetDocument(MCOpusDoc* doc, int refresh) {
  m_pDoc = doc;
  if (refresh) RefreshTracks();
}

void MCTrackCheckList::RefreshTracks() {
  // The column stays, but the marks go with the rows: after a refresh each row starts unchecked.
  DeleteAllItems();
  if (!m_pDoc) return;
  int row = 0;
  for (const Listed& entry : ListedStaves(m_pDoc)) {
    InsertItem(LVIF_TEXT | LVIF_STATE | LVIF_PARAM, row++, entry.name, INDEXTOSTATEIMAGEMASK(kUnchecked),
               LVIS_STATEIMAGEMASK, 0, (LPARAM)entry.staff);
  }
}

// Replaces the list's content with the checked staves in row order. They are the pointers stored
// by RefreshTracks, so the rows must still match the document.
int MCTrackCheckList::GetSelectedTracks(MCEventList& staves) {
  staves.RemoveAll();
  const int count = GetItemCount();
  for (int row = 0; row < count; ++row)
    if (GetCheck((UINT)row))
      if (auto* staff = (ECBase*)GetItemData(row)) staves.AddTail(staff);
  return (int)staves.GetCount();
}

// The event list: one report row per listed MIDI event of the chosen parts
// of a performance, eight columns, sorting by any of them, and the fill that
// collects the rows on a worker thread.
//
// Each row holds a reference to its element, so that a row never outlives
// what it shows. The worker never waits for the interface thread: it queues
// its batches under a lock of the control's own and posts a bare notice
// carrying the fill's generation; the interface thread takes only batches of
// the current generation. A stop signals and joins the worker.
#pragma once
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"
#include "platform/framework_controls.h"

class ECBase;
class ECConductor;
class ECPerformance;
class MCOpusDoc;

// Collects the MIDI events below an element: the listed kinds only when
// some are listed; notes only with engine data.
class ACFindMidiEvents : public ACFindEvents {
 public:
  ACFindMidiEvents() : ACFindEvents(1) {}
  int DoAction(ECBase* event) override;
  // The walk below root in bounded steps, for a caller that lets go of the
  // performance's lock between them. The stack holds the elements still to
  // visit (the next at the back), each referenced; a step visits at most
  // budget of them in the order Apply would and moves them, still
  // referenced, to visited. An element taken out of the performance since
  // it was reached is visited without its children.
  void Step(ECBase* root, std::vector<ECBase*>& stack, std::vector<ECBase*>& visited, size_t budget);
};

// Counts up to a maximum, then stops the walk.
class ACMaxCount : public ACCount {
 public:
  int DoAction(ECBase* event) override;
  int GetMaxCount() const { return m_nMaxCount; }
  void SetMaxCount(int count) { m_nMaxCount = count; }

 private:
  int m_nMaxCount = 2147483647;
};

class CTabulonCtrl : public CListCtrl {
  DECLARE_DYNCREATE(CTabulonCtrl)
  DECLARE_MESSAGE_MAP()

 public:
  enum { kColumns = 8, kBatch = 50, kWarnCount = 2000 };
  // Elements the worker walks under one hold of the performance's lock; the
  // longest slice of taking its batches and the pause after each, in ms.
  enum { kWalkChunk = 2000, kDrainSlice = 10, kDrainPause = 5 };
  CTabulonCtrl();
  ~CTabulonCtrl() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void SetDocument(MCOpusDoc* doc);
  MCOpusDoc* GetDocument() const { return m_pDocument; }

  // Listed kinds.
  const CArray<int, int>& GetEvtTypes() const { return m_types; }
  void SetEvtTypes(const CArray<int, int>& types);
  int FindEvtType(int kind) const;
  void AddEvtType(int kind);
  void RemoveEvtType(int kind);

  // Formats and sorting.
  int GetPitchFormat() const { return m_nPitchFormat; }
  void SetPitchFormat(int format, int update);
  int GetDataFormat() const { return m_nDataFormat; }
  void SetDataFormat(int format, int update);
  void UpdateDataColumns();
  int IsAutoSort() const { return (m_bFlags & 2) ? 1 : 0; }
  void SetAutoSort(int on) { m_bFlags = (BYTE)(on ? (m_bFlags | 2) : (m_bFlags & ~2)); }
  int GetColumnSort() const { return m_nSortColumn; }
  void SortByColumn(int column);
  // The order of two elements by a column: -1, 0 or 1.
  static int Compare(ECBase* p, ECBase* q, int column);

  // Rows.
  int AddEvent(ECBase* event, int row);
  void AddEvents(MCEventList* list, int row);
  // A row for an element added or restored while the list stands: at its
  // place in the sorted order when the list sorts itself, else at the end.
  int AddEventInPlace(ECBase* event);
  void UpdateEvent(ECBase* event, int row);
  void RemoveEvents(MCEventList* list);
  void RemoveEvent(ECBase* event);
  int FindEvent(ECBase* event) const;
  int GetSelectedEvents(MCEventList& list) const;
  void SelectEvents(MCEventList* list, int select);
  ECBase* GetRowEvent(int row) const { return (ECBase*)GetItemData(row); }
  void DeleteRow(int row);
  void DeleteAllRows();

  // What a row shows of an element.
  static CString GetEventName(ECBase* event);
  static int GetEventImage(ECBase* event);
  static int GetEventChan(ECBase* event);
  static void GetEventTimes(ECBase* event, MCTime& start, MCTime& duration);
  static void GetEventData(ECBase* event, int& data1, int& data2);
  static CString GetEventInfo(ECBase* event);
  CString FormatData(int value) const;

  // The fill.
  MCEventList& GetParentEvents() { return m_parents; }
  void AddParentEvents(MCEventList* list);
  void StartAddThread(MCEventList* list);
  void StopAddThread();
  int VerifyAdd(MCEventList* list);
  void RemoveParentEvents(MCEventList* list);
  int FindParentEvent(ECBase* event);
  int IsFilling() const { return m_worker.joinable() || m_nFillTimer != 0 || m_nDrainTimer != 0; }
  int GetExpectedCount() const { return m_nExpected; }
  // The publishing of the list's selection.
  void UpdateDocSelection();
  // Starts a scheduled fill at once (the fill timer's work).
  void StartFill();

  // Editing cells in place. Directions: -1 cancel, 0 previous row, 1 next
  // row, 2 previous column, 3 next column, 4 finish.
  int IsCellEditable(int row, int column);
  int BeginEditing(int row, int column);
  int EndEditing(int direction);
  void FinishEditing();
  int GetCellRect(int row, int column, CRect& rect);
  int GetCellForPoint(CPoint pt, int& row, int& column, int visibleOnly);
  int IsEditing() const { return m_bEditing; }
  int GetEditRow() const { return m_nEditRow; }
  int GetEditColumn() const { return m_nEditColumn; }
  CWnd* GetEditCell() const;
  // The value range of a data cell.
  static void GetDataRange(ECBase* event, int data2, int& lower, int& upper);

 protected:
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnLButtonDown(UINT flags, CPoint pt);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint pt);
  afx_msg void OnSortColumn(NMHDR* header, LRESULT* result);
  afx_msg LRESULT OnAddEvent(WPARAM generation, LPARAM);
  afx_msg LRESULT OnAddDone(WPARAM generation, LPARAM);
  afx_msg LRESULT OnCellKey(WPARAM direction, LPARAM);
  void StartSelectionTimer();

 private:
  struct Batch {
    unsigned generation;
    std::vector<ECBase*> events;  // each holds a reference
  };
  void AddEvents();  // the worker's body
  // Applies a changed cell's value as one undo step; 0 when unchanged.
  int CommitCell();
  void DestroyCell();
  void DropBatches();
  // One batch's rows (until the deadline, when one is given); false when
  // the queue was empty or the deadline came first.
  bool TakeBatch(const std::chrono::steady_clock::time_point* deadline);
  void DrainBatches();
  void SendStatus(int code, int value);

  BYTE m_bFlags = 0;
  int m_nPitchFormat = 2;
  int m_nDataFormat = 0;
  int m_nSortColumn = 2;
  UINT_PTR m_nSelectionTimer = 0;
  UINT_PTR m_nFillTimer = 0;
  UINT_PTR m_nDrainTimer = 0;
  int m_bWorkerDone = 0;
  CArray<int, int> m_types;
  CTypedPtrList<MCEventList, ECBase*> m_published;
  CTypedPtrList<MCEventList, ECBase*> m_parents;
  CImageList m_images;
  MCOpusDoc* m_pDocument = nullptr;
  ECPerformance* m_pPerformance = nullptr;
  ECConductor* m_pConductor = nullptr;

  // The worker and what it shares with the interface thread.
  std::thread m_worker;
  std::atomic<bool> m_stop{false};
  std::atomic<unsigned> m_generation{0};
  std::mutex m_queueLock;
  std::deque<Batch> m_queue;
  std::vector<ECBase*> m_workParents;  // the worker's copy of the parents, referenced
  std::vector<int> m_workTypes;
  HWND m_hWorkTarget = nullptr;
  int m_nExpected = 0;
  int m_nProgress = 0;

  class CTimeCell* m_pTimeCell = nullptr;
  class CPitchCell* m_pPitchCell = nullptr;
  class CDataCell* m_pDataCell = nullptr;
  int m_bEditing = 0;
  CRect m_cellRect;
  int m_nEditRow = -1;
  int m_nEditColumn = -1;
};

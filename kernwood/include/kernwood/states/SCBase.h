// State notifications: a state carries a numeric code and, by kind, a payload,
// and is applied to one performance (its state handlers see it) or to none
// (the application's main window passes it to every open document). States
// are handled on the user-interface thread and, when auto-delete (the
// default), deleted after handling.
#pragma once

#include <atomic>

#include "kernwood/commands/MCCommandList.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CCBase;
class ECBase;
class ECPerformance;

class SCBase {
 public:
  enum : DWORD {
    kAutoDelete = 0x1,
    kSynchronous = 0x2,
    kCodeShift = 8,
  };

  SCBase() : m_dwFlags(kAutoDelete), m_pTarget(nullptr) {}
  explicit SCBase(int code) : m_dwFlags(kAutoDelete | ((DWORD)code << kCodeShift)), m_pTarget(nullptr) {}
  SCBase(const SCBase& other) = default;
  SCBase& operator=(const SCBase& other) = default;
  virtual ~SCBase() = default;

  virtual int IsSynchronous() const { return (m_dwFlags & kSynchronous) ? 1 : 0; }
  virtual void SetSynchronous(int synchronous);
  virtual int IsAutoDelete() const { return (m_dwFlags & kAutoDelete) ? 1 : 0; }
  virtual void SetAutoDelete(int autoDelete);
  // Delivers the state (MCStateMgr::ApplyState); a null performance reaches
  // every open document.
  virtual void Apply(ECPerformance* performance);
  // The state's own effect, run on the user-interface thread before the
  // handlers see it.
  virtual void DoState() {}

  int GetCode() const { return (int)(m_dwFlags >> kCodeShift); }
  // Keeps the low 24 bits.
  void SetCode(int code);
  void SetTarget(ECPerformance* target) { m_pTarget = target; }

 protected:
  DWORD m_dwFlags;
  ECPerformance* m_pTarget;

  friend class MCStateMgr;
};

// 500: a batch of commands finished; 501: a command was aborted.
class SCCommand : public SCBase {
 public:
  explicit SCCommand(int code) : SCBase(code) {}
  SCCommand(const SCCommand&) = delete;
  SCCommand& operator=(const SCCommand&) = delete;

  // Appends the command, taking a reference.
  void AddCommand(CCBase* command);
  MCCommandList* GetCommands() { return &m_commands; }

 protected:
  MCCommandList m_commands;
};

// 1300 new, 1301 opened, 1302 saved (1300-1306).
class SCFile : public SCBase {
 public:
  SCFile() { SetSynchronous(1); }
  explicit SCFile(int code) : SCBase(code) { SetSynchronous(1); }
};

// Editing tool modes: 1500 select, 1501 region, 1502 insert, 1503 erase.
class SCMode : public SCBase {
 public:
  // Makes a new prototype element for insert mode (owned by the caller).
  typedef ECBase* (*EventFunc)(void* data);

  SCMode() { SetSynchronous(1); }
  explicit SCMode(int code) : SCBase(code) { SetSynchronous(1); }

  // Makes the code the current mode when it is one of 1500-1503.
  void DoState() override;

  static int GetMode() { return s_nMode; }
  static void SetMode(int mode) { s_nMode = mode; }
  static int GetEventType() { return s_eventType; }
  static void SetEventType(int type) { s_eventType = type; }
  static void SetEventFunc(EventFunc func, void* data);
  // In insert mode with a function set, the function's new element; else null.
  static ECBase* GetEvent();

  static int s_nMode;
  static int s_eventType;
  static EventFunc s_pEventFunc;
  static void* s_pEventFuncData;
};

// 1600: preferences changed.
class SCPrefs : public SCBase {
 public:
  explicit SCPrefs(int code) : SCBase(code) {}
  // For 1600: reloads the selection colour and the undo limit.
  void DoState() override;
};

// Selection changes: 1700 clear, 1701 set, 1702 add, 1703 remove, 1704 toggle.
class SCSelection : public SCBase {
 public:
  explicit SCSelection(int code = 1700);
  SCSelection(int code, ECBase* event);
  SCSelection(int code, MCEventList* events);
  ~SCSelection() override;
  SCSelection(const SCSelection&) = delete;
  SCSelection& operator=(const SCSelection&) = delete;

  // The element a mirror shows stands in for the mirror; an element is held once.
  void AddToSelection(ECBase* event);
  void AddToSelection(MCEventList* events);
  void RemoveFromSelection(ECBase* event);
  void RemoveFromSelection(MCEventList* events);
  void ClearSelection();
  // Applies the code to the caller's selection: replaces it by the new
  // selection and marks the added and removed elements. 1 when anything
  // changed; 0 (and nothing changes) for a code that is not a selection code.
  int UpdateSelection(MCEventList& selection);
  // 0 the state's events, 1 the new selection, 2 the added, 3 the removed
  // elements; 1-3 are null until UpdateSelection has run.
  CTypedPtrList<MCEventList, ECBase*>* GetEvents(int which);

  int IsDynamic() const { return (m_bFlags & kDynamic) ? 1 : 0; }
  void SetDynamic(int dynamic);
  // The window that caused the change; it gets the keyboard focus back when
  // the state ends.
  HWND GetFocusWnd() const { return m_hFocusWnd; }
  void SetFocusWnd(HWND hwnd) { m_hFocusWnd = hwnd; }
  // The window that is to have the keyboard focus back: the focus window of
  // the last selection state that ended while that window still existed.
  // The user-interface layer takes it (the slot is then empty) and gives it
  // the focus.
  static HWND TakeFocusReturn();

  static COLORREF GetColor() { return s_color; }
  static void SetColor(COLORREF color) { s_color = color; }
  static COLORREF s_color;

 protected:
  enum : BYTE { kDynamic = 0x1, kComputed = 0x2 };
  // The element to list for e (a mirror's element), or null when there is
  // none or it is listed already.
  ECBase* GetEvent(ECBase* event);

  CTypedPtrList<MCEventList, ECBase*> m_events;
  CTypedPtrList<MCEventList, ECBase*> m_newSelection;
  CTypedPtrList<MCEventList, ECBase*> m_added;
  CTypedPtrList<MCEventList, ECBase*> m_removed;
  BYTE m_bFlags;
  HWND m_hFocusWnd;
};

// Status and progress: 1801 begin, 1803 step, 1804 end (1800-1804).
class SCStatus : public SCBase {
 public:
  explicit SCStatus(int code);
  SCStatus(int code, const CString& message);
  SCStatus(int code, UINT stringId);
  SCStatus(const SCStatus& other);
  SCStatus& operator=(const SCStatus& other) = default;
  ~SCStatus() override;

  const CString& GetMessage() const { return m_message; }
  // Loads the text from the string table.
  void SetMessage(UINT stringId);
  void SetMessage(const CString& message) { m_message = message; }
  void GetProgressRange(int& lower, int& upper) const {
    lower = m_nLower;
    upper = m_nUpper;
  }
  void SetProgressRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
  }
  int GetProgressStep() const { return m_nStep; }
  void SetProgressStep(int step) { m_nStep = step; }

  // Live SCStatus objects (made on any thread).
  static std::atomic<int> s_actionCount;

 protected:
  CString m_message;
  int m_nLower;
  int m_nUpper;
  int m_nStep;
};

// Time: 1900 beat, 1901 locate, 1902 count-in beat, 1905/1906 play-region
// start and end, 1907/1908 record-region start and end.
class SCTime : public SCBase {
 public:
  SCTime();
  SCTime(int code, const MCTime& time);
  SCTime(int code, int leadInPulse, int leadInMeasure);
  SCTime(const SCTime& other);
  SCTime& operator=(const SCTime& other) = default;
  ~SCTime() override;

  virtual MCTime& GetTime() { return m_time; }
  virtual void SetTime(const MCTime& time) { m_time = time; }
  int GetLeadInPulse() const { return m_nLeadInPulse; }
  int GetLeadInMeasure() const { return m_nLeadInMeasure; }

  // Live SCTime objects (made on any thread).
  static std::atomic<int> s_actionCount;

 protected:
  MCTime m_time;
  int m_nLeadInPulse;
  int m_nLeadInMeasure;
};

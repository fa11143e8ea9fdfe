// MCHotKey: one keyboard shortcut: an input (virtual key, Ctrl, Alt, Shift,
// and whether auto-repeat triggers it again) and an output (a menu command,
// or none: then the key is announced to the active document as a hot-key
// state).
#pragma once

#include "platform/types.h"

class MCHotKey {
 public:
  MCHotKey() : m_bAllowRepeat(0), m_bControl(0), m_bAlt(0), m_bShift(0), m_nKey(0), m_nCommand(0) {}
  MCHotKey(const MCHotKey& other) = default;
  MCHotKey& operator=(const MCHotKey& other) = default;
  virtual ~MCHotKey() = default;

  // Each modifier is taken as its lowest bit; the repeat bit stays.
  virtual void SetInput(UINT key, BOOL control, BOOL alt, BOOL shift);
  virtual void SetOutput(UINT command) { m_nCommand = command; }
  // TRUE when the key and the three modifiers (0 or 1) match.
  virtual BOOL CompareInput(UINT key, BOOL control, BOOL alt, BOOL shift);
  virtual BOOL CompareOutput(UINT command) { return command == m_nCommand; }
  // Sends the command to the main window, or announces the key (5002) to the
  // active document's performance.
  virtual void Apply();

  UINT GetKey() const { return m_nKey; }
  UINT GetControl() const { return m_bControl; }
  UINT GetAlt() const { return m_bAlt; }
  UINT GetShift() const { return m_bShift; }
  BOOL GetAllowRepeat() const { return m_bAllowRepeat; }
  void SetAllowRepeat(BOOL allow) { m_bAllowRepeat = allow & 1; }
  UINT GetCommand() const { return m_nCommand; }

  // The main window that receives the commands (set by the main frame).
  static HWND SetMainWindow(HWND window);

 protected:
  UINT m_bAllowRepeat : 1;
  UINT m_bControl : 1;
  UINT m_bAlt : 1;
  UINT m_bShift : 1;
  UINT m_nKey;
  UINT m_nCommand;
};

/*
 * Stores a key with its Control, Alt and Shift flags, compares input against it, and when applied
 * either sends its command number to the main window or passes itself as a state to the active
 * document's performance.
 */
#include "interface/document/MCHotKey.h"

#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/messages.h"

namespace {
HWND g_mainWindow = nullptr;
}

HWND MCHotKey::SetMainWindow(HWND window) {
  HWND previous = g_mainWindow;
  g_mainWindow = window;
  return previous;
}

void MCHotKey::SetInput(UINT key, BOOL control, BOOL alt, BOOL shift) {
  m_nKey = key;
  m_bControl = control & 1;
  m_bAlt = alt & 1;
  m_bShift = shift & 1;
}

// The flags are compared with stored values of 0 or 1, so callers pass exactly those.
BOOL MCHotKey::CompareInput(UINT key, BOOL control, BOOL alt, BOOL shift) {
  return key == m_nKey && (UINT)control == m_bControl && (UINT)alt == m_bAlt && (UINT)shift == m_bShift;
}

// A command number takes precedence and needs no document; without one, nothing happens unless a
// document with a performance is active.
void MCHotKey::Apply() {
  if (m_nCommand) {
    if (g_mainWindow) SendMessage(g_mainWindow, WM_COMMAND, (WPARAM)(m_nCommand & 0xFFFF), 0);
    return;
  }
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  if (!doc || !doc->GetBaseEvent()) return;
  SCHotKey* state = new SCHotKey(5002);
  state->SetHotKey(this);
  state->SetSynchronous(1);
  state->Apply(doc->GetBaseEvent());
}

// The tool windows of the main frame (inspector, mixer, music palette), the
// preference sheet and the device set-up wizard, as the main program uses
// them. The libraries that build them come later; until then these classes
// stand in: they make no window, show nothing, and answer as "no tool
// window" (no window, never visible; the sheet and the wizard are cancelled).
// The real libraries replace this file's definitions without changes to
// their callers.
#pragma once

#include "inspector/CPropertiesWnd.h"
#include "mixer/CMixerWnd.h"  // the mixer tool window
#include "platform/framework.h"
#include "preferences/DeviceWizard.h"
#include "preferences/Preferences.h"

class SCBase;

// Initialiser of the palette library (called after InitInspector and
// before InitPrefs). Its result is not used.
int InitBrightmoor();

// The tools the frame shows or runs.
enum class ToolKind { Inspector, Mixer, Palette, Preferences, Wizard };

// FALSE while that tool is a stand-in: the frame disables the commands that
// would show or run it.
BOOL ToolWindowAvailable(ToolKind kind);

// A tool window: a control bar of the main frame, made on the frame's first
// activation with the frame and its workspace window; it receives every
// state that the frame handles.
class MCToolWindowBase : public CControlBar {
 public:
  MCToolWindowBase(CFrameWnd* frame, CWnd* workspace) : m_pFrame(frame), m_pWorkspace(workspace) {}
  virtual void OnUpdate(long code, SCBase* state);
  void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

 protected:
  CFrameWnd* m_pFrame;
  CWnd* m_pWorkspace;
};

// The music palette tool window; its pages are chosen through SelectPage.
class CMusicWnd : public MCToolWindowBase {
 public:
  CMusicWnd(CFrameWnd* frame, CWnd* workspace) : MCToolWindowBase(frame, workspace) {}
  // Chooses the palette page of that index; FALSE when there is none.
  virtual BOOL SelectPage(int index);
  // The index of the active page, -1 when there is none.
  virtual int GetActivePage() const;
};

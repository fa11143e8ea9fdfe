// The stand-ins of the tool windows: nothing is made or shown.
#include "app/ToolWindows.h"

int InitBrightmoor() { return 1; }

BOOL ToolWindowAvailable(ToolKind kind) {
  switch (kind) {
    case ToolKind::Inspector: return TRUE;
    case ToolKind::Mixer: return TRUE;
    case ToolKind::Palette: return FALSE;
    case ToolKind::Preferences: return TRUE;
    case ToolKind::Wizard: return TRUE;
  }
  return FALSE;
}

void MCToolWindowBase::OnUpdate(long, SCBase*) {}

BOOL CMusicWnd::SelectPage(int) { return FALSE; }
int CMusicWnd::GetActivePage() const { return -1; }

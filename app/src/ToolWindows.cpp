// Which tools the frame can show or run.
#include "app/ToolWindows.h"

int InitBrightmoor() { return 1; }

BOOL ToolWindowAvailable(ToolKind kind) {
  switch (kind) {
    case ToolKind::Inspector: return TRUE;
    case ToolKind::Mixer: return TRUE;
    case ToolKind::Palette: return TRUE;
    case ToolKind::Preferences: return TRUE;
    case ToolKind::Wizard: return TRUE;
  }
  return FALSE;
}

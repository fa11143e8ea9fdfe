// What the main program takes from parts built beside it: the document
// manager and template with their frames and views, the tool bars, the
// workspace window, the splash window, the crash report and the shell's
// dialogs. Each is reached through one function here, so that the program
// runs (with plain stand-ins) before those parts are in place, and takes
// them up by changing this file only.
#pragma once

#include "platform/framework.h"

class CMDIFrameWnd;
class MCOpusDoc;
class SCBase;

// The document manager the application installs before its first template.
CDocManager* MCCreateDocManager();
// The one document template (resource 131).
CDocTemplate* MCCreateDocTemplate();
// Opens a template file as a new, untitled document; null when it fails.
CDocument* MCOpenTemplateFile(LPCTSTR path);

// The four tool bars of the main frame in the order file, edit, transport,
// time; FALSE when one can't be made.
BOOL MCCreateFrameBars(CFrameWnd* frame, CControlBar* bars[4]);
// A state for a bar (the edit, transport and time bars react to states).
void MCBarOnStateChange(CControlBar* bar, long code, SCBase* state);
// The tool-window buttons of the edit bar: the state of one (0 up, 1 down),
// and setting it.
int MCEditBarButtonState(CControlBar* editBar, UINT id);
void MCSetEditBarButtonState(CControlBar* editBar, UINT id, BOOL down);
// The time shown in the time bar, as the go-to dialog takes it.
CString MCTimeBarText(CControlBar* timeBar);

// The workspace window over the frame's MDI client; FALSE on failure.
BOOL MCSubclassWorkspace(CMDIFrameWnd* frame);
// Rereads the workspace background from the settings.
void MCReloadWorkspaceBackground();
// The splash window: shown with a message (string id), hidden; the About box.
void MCSplashShow(UINT stringId);
void MCSplashHide();
void MCShowAbout();
// Installs the report written when the program fails unexpectedly.
void MCInstallCrashReport();

// The shell's dialogs, by the command that opens them (save as template,
// history, select events, mouse drag, add and remove staff and measures,
// channel mode, system exclusive, go to, performance options, tip of the
// day). Available: whether the dialog exists yet; run: shows it for the
// document, TRUE when it was confirmed.
BOOL MCCommandDialogAvailable(UINT command);
BOOL MCRunCommandDialog(UINT command, CWnd* frame, MCOpusDoc* doc);
// The quantisation dialog of the status bar.
BOOL MCQuantizationDialogAvailable();
void MCRunQuantizationDialog(CWnd* parent);

// The program's folder (where the program file is) and a name in it.
CString MCProgramFolder(LPCTSTR name = nullptr);
// Puts another folder in the program folder's place (null: the real one);
// for tests, which must not write beside the program.
void MCSetProgramFolder(LPCTSTR folder);

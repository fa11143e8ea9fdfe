// Where the main program meets the parts built beside it: the document
// manager and template, the tool bars, the shell's dialogs, and a plain
// document view that stands in until the views of the suite are built.
#pragma once

#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"

class MCOpusDoc;
class SCBase;

// The document manager the application installs before its first template.
CDocManager* MCCreateDocManager();
// The one document template (resource 131).
CDocTemplate* MCCreateDocTemplate();
// Opens a template file as a new, untitled document; null when it fails.
CDocument* MCOpenTemplateFile(LPCTSTR path);
// Registers the plain document view as a view of the suite; the program does
// so only when no plug-in registered a view, as a document needs one view to
// be seen.
void MCRegisterPlainView();

// The four tool bars of the main frame in the order file, edit, transport,
// time; FALSE when one can't be made.
BOOL MCCreateFrameBars(CFrameWnd* frame, CControlBar* bars[4]);
// Registers the bars' templates, captions and button pictures (once), before
// the plug-ins register pictures of theirs: a name's first picture stays.
void MCRegisterFrameBarResources();
// A state for a bar (the edit, transport and time bars react to states).
void MCBarOnStateChange(CControlBar* bar, long code, SCBase* state);
// The tool-window buttons of the edit bar (ids 912 to 914): the state of one
// (0 up, 1 down), and setting it.
int MCEditBarButtonState(CControlBar* editBar, UINT id);
void MCSetEditBarButtonState(CControlBar* editBar, UINT id, BOOL down);
// The look of the transport bar's loop and step buttons.
void MCSetTransportLook(CControlBar* transportBar, BOOL loop, BOOL step);
// The time shown in the time bar.
MCTime MCTimeBarTime(CControlBar* timeBar);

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

// The wave editor's spine: start-up and shut-down, the frame window with its
// menus, window list and layout, and the commands the frame carries out
// itself. Window procedures on the window layer; one thread.
//
// Command ids are the menu ids (one space for menus and tool-bar buttons);
// kinds of child: 1 wave, 2 composition. Rectangles are client pixels.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/instance_link.h"
#include "platform/ui.h"

// Resource ids of the program's menus and dialogs.
enum : UINT {
  WAVE_MENU = 1,
  COMPOSE_MENU = 2,
  EMPTY_MENU = 3,
  NEW_DIALOG = 10,
  OPEN_DIALOG = 11,
  CLIPBOARD_DIALOG = 12,
  CUSTOM_DIALOG = 13,
  TIMING_DIALOG = 14,
  WINDOW_SELECT = 15,
  FORMAT_DIALOG = 16,
  FALSIFY_DIALOG = 17,
  MERGE_DIALOG = 18,
  MARKER_DIALOG = 19,
  COMPOSER_SELECT = 20,
};

// Window messages and command ids the frame and children exchange.
enum : UINT {
  CMD_OPEN_FILE_LIST = 1000,  // lParam: heap std::vector<std::string>* of files
  CMD_QUERY_CLOSE = 1001,     // a wave window's close query: 0 keeps it open
  CMD_HAND_OVER = 1004,       // files handed over by a second start (lParam as 1000)
  CMD_TRANSPORT_ENDED = 1010,
  CMD_REFRESH = 1020,
  CMD_CAPTION = 1021,
  CMD_OPEN_COMPOSITION = 1022,  // to a composition child: lParam the file's path (const char*)
  CMD_ATTACH = 103,             // to a wave child: object index in the high word of lParam
  ID_EXIT = 120,
  ID_QUICKFILE = 130,
  ID_QUICKSEP = 140,
  ID_WINDOW_FIRST = 281,
  ID_WINDOW_SEP = 299,
  ID_MORE_WINDOWS = 300,
  SC_ONTOP = 0xF200,
  SC_ABOUT = 0xF210,
  WM_SM_HANDOVER = WM_APP + 60,  // from the instance link: heap std::string*
};

// Heights of the three tool bars.
enum { kTopBarHeight = 46, kMiddleBarHeight = 42, kBottomBarHeight = 82 };
enum { kMaxWindows = 2048, kMaxWindowEntries = 8, kQuickFiles = 4 };

// Everything the program keeps between messages.
struct EditorState {
  HINSTANCE instance = nullptr;
  // Start-up state.
  std::vector<std::string> fileList;  // each a file to open
  std::string exitLabel, exitProgram;
  int activateIndex = -1;
  bool severalInstances = false;
  int childCounter = 0;
  // Frame state.
  HWND frame = nullptr, client = nullptr, dead = nullptr;
  HWND bars[3] = {nullptr, nullptr, nullptr};
  HMENU menu = nullptr;
  int kind = 1;
  int frameCommandRunning = 0;
  bool maximize = false;
  // Settings (profile "SMPROFIL.INI").
  int verbosity = 1;
  int drawMode = 322, zeroCrossing = 325, ampZoom = 1, ampView = 327, timeFormat = 341;
  int smpteFrames = 29, beats = 4, tempo = 120, tics = 24;
  bool hasComposer = false;
  int snap = 764;
  bool onTop = false;
  bool shown[3] = {true, false, true};
  bool ruler = true;
  int initialScale = 0;
  // Window list and the Window menu.
  std::vector<HWND> windows;
  int windowEntries = 0;
  bool windowSeparator = false;
  // QuickFile list.
  std::string quick[kQuickFiles];
  bool quickInMenu[kQuickFiles] = {};
  bool quickSeparator = false;
  // Window chooser filters: 8 bit, 16 bit, mono, stereo, 11025, 22050, 44100, other.
  bool filters[8] = {true, true, true, true, true, true, true, true};
  long exitProgramPid = 0;  // the exit program started at shut-down
};
EditorState& Ed();
// The hand-over of second starts (kept apart: the state is reset by copying).
PfInstanceLink& EditorLink();

// --- start-up and shut-down ----------------------------------------------
int EditorWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show);
// 1 to run, 0 to end (a running copy took the files, or start-up failed).
int InitEditor(HINSTANCE instance, LPCSTR cmdLine, const char* ownPath);
// The exit code of a start that did not run: 0 handed over, 2 refused.
int InitExitCode();
void ReadEditorProfile();
void WriteEditorProfile();
// The switches and files of a command line into the start-up state; each
// file argument is one name; a name longer than a wave name can be is
// refused with a message and left out.
void ParseCommandLine(LPCSTR cmdLine);
// Splits a command line into words: runs of characters between blanks,
// double quotes grouping (and removed); an unclosed quote runs to the end,
// reported through unclosed (the word's index), else -1.
// raws receives each word as written (quotes kept).
std::vector<std::string> SplitCommandLine(const std::string& line, int* unclosed = nullptr,
                                          std::vector<std::string>* raws = nullptr);
BOOL RegisterEditorClasses(HINSTANCE instance);
void UnregisterEditorClasses(HINSTANCE instance);
extern const char* const kEditorClasses[];
extern const int kEditorClassCount;
HWND CreateFrameWindow();
// The placement a stored "WindowLocation" gives within a screen of that size.
RECT FramePlacement(const char* location, int screenWidth, int screenHeight, int menuHeight);
void WriteWindowLocation(HWND frame, bool maximized);
void ShutDownEditor();
// Starts a program and its arguments (a command line split as above), with
// no shell; its process id, or 0.
long StartProgram(const std::string& commandLine);
// The frame title (common text 4).
std::string FrameTitle();

// --- second starts ---------------------------------------------------------
// The line a second start hands over: its files as absolute paths, quoted.
std::string HandOverLine(const std::vector<std::string>& files);
// Whether a handed-over line holds only files to open.
bool HandOverLineAcceptable(const std::string& line);

// --- frame, menus and window list -----------------------------------------
LRESULT CALLBACK FrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK WaveWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DeadWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComposerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void AddWindow(HWND child);
void RemoveWindow(HWND child);
void SetActiveKind(int kind);
HWND WindowAt(int index);
int WindowCount();
HWND ActiveChild();
void ActivateWindow(HWND child, int index, bool restore);
LRESULT SendToAll(UINT message, WPARAM wParam, LPARAM lParam);
BOOL SendToActive(UINT message, WPARAM wParam, LPARAM lParam);
void RebuildWindowMenu();
// The pop-up and position of a command item (separators are found by their
// neighbours: the layer looks up commands only); FALSE when absent.
BOOL FindMenuItem(HMENU menu, UINT id, HMENU* popup, int* position);
void SwitchFrameMenu(bool withChild);
HWND OpenWaveWindow(int show);
HWND OpenComposerWindow(int show);
HWND CreateDeadWindow();
int SyncWaveWindows(int show);
BOOL QueryCloseAll();
void SetOnTop(HWND frame, bool show);
void DropFiles(HDROP drop);
// Opens each file (one already open activates its window) and shows the
// windows of new waves.
void OpenFiles(const std::vector<std::string>& files);
// The files of a file-list block (a heap std::vector<std::string>*, taken
// over), as WM_COMMAND 1000 brings them.
void OpenFileList(LPARAM lParam);
// Child rectangles of the layout for a client size and shown bars: the MDI
// client, then the top, middle and bottom bars (empty when hidden).
struct FrameLayout {
  RECT client, bars[3];
};
FrameLayout ComputeLayout(int clientWidth, int clientHeight, const bool shown[3]);
void LayoutFrame();
void CreateToolBar(int which);
bool IsWaveWindow(HWND hwnd);
bool IsComposerWindow(HWND hwnd);
// The wave object index a wave window owns, or -1.
int WaveOfWindow(HWND hwnd);
// The number a wave or composition window was created with.
int WindowNumber(HWND hwnd);

// --- frame commands and dialogs --------------------------------------------
void DoFrameCommand(HWND frame, UINT id, LPARAM lParam);
void ReadQuickFiles();
void WriteQuickFiles();
void AddQuickFile(const char* path);
void InsertQuickFileItems();
void SetViewCheckMarks();
void DoQuickFileCommand(UINT id);
// The transport check: TRUE to go on. Without a transport of its own this
// shell only refuses while the active wave runs an operation (state 4).
BOOL StopActiveTransport();
// A wave passes the chooser's filters (channels, bits, rate).
bool PassesFilter(const bool filters[8], int channels, int bits, int rate);
// A click on filter box id (660..668) with the group rules.
void ToggleFilter(bool filters[8], int id);
// Clamps of TIMING_DIALOG: frames 10-99, beats 1-64, tempo 10-400, tics 1-99.
void ClampTiming(int* frames, int* beats, int* tempo, int* tics);
// The tempo of markers (positions of all channels' samples), or 0.
long AverageTempo(const int32_t* positions, int count, int rate, int channels);
INT_PTR CALLBACK TimingDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ClipboardDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CustomDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK FileKindDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WindowSelectDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam);

// --- resources ---------------------------------------------------------------
void RegisterEditorResources();
void UnregisterEditorResources();
// An icon drawn in code: 1 program, 2 wave window, 3 composition window.
HICON EditorIcon(int which);

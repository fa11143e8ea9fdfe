// Start-up, the command line, the profile, the frame's placement, second
// starts and shut-down.
#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelvane/kelvane.h"
#include "lorvane/lorvane.h"
#include "platform/gdi.h"
#include "platform/profile.h"
#include "platform/winmain.h"
#include "sonmira/bars.h"
#include "sonmira/composer.h"
#include "sonmira/controls.h"
#include "sonmira/sonmira.h"
#include "sonmira/transport.h"
#include "sonmira/wave.h"
#include "trevanta/trevanta.h"

// Carries the editor from its command line to its exit code. EditorWinMain calls InitEditor, runs
// the message loop and then calls ShutDownEditor. InitEditor reads the profile and the arguments,
// and either gives its files to a copy already running or builds the classes and the frame.
// Settings pass between these steps in the one EditorState returned by Ed(). SplitCommandLine is
// the common parser for the program's own arguments, for lines from a second start and for the
// program launched at the end.
extern char** environ;

namespace {

// Set by InitEditor and meaningful once that has returned 0: 0 after files were handed over, 1 if
// the classes or the frame failed, 2 if the hand-over gave a negative answer.
int g_initExitCode = 0;

const char kSetup[] = "Setup";
const char kEditor[] = "WaveEditor";

// The buffer holds 511 characters and the closing zero; a longer value arrives cut.
std::string Profile(const char* section, const char* key, const char* def) {
  char buffer[512];
  GetPrivateProfileString(section, key, def, buffer, sizeof buffer, LV_PROFILE);
  return buffer;
}
std::string Upper(std::string s) {
  // The cast matters: toupper is undefined for negative values, which bytes above 127 would be
  // where char is signed.
  for (char& c : s) c = (char)toupper((unsigned char)c);
  return s;
}
// Looks at the first letter only, and an empty value means no.
bool Yes(const std::string& s) { return !s.empty() && (s[0] == 'Y' || s[0] == 'y'); }
void Write(const char* key, const char* value) { WritePrivateProfileString(kEditor, key, value, LV_PROFILE); }
void WriteInt(const char* key, int value) { Write(key, std::to_string(value).c_str()); }

// The value is put in upper case before comparing, so the texts of a table must be in upper case
// or they never match. "line" becomes "LINE" and gives 321; "Envelope" is not in its table and
// falls through to the default, 322, as a misspelt word would.
int Choice(const std::string& value, std::initializer_list<std::pair<const char*, int>> table, int otherwise) {
  const std::string u = Upper(value);
  for (auto& [text, id] : table)
    if (u == text) return id;
  return otherwise;
}

}  // namespace

// Created at the first call and never deleted, so the state is still there for code that runs
// during static destruction.
EditorState& Ed() {
  static EditorState* state = new EditorState;
  return *state;
}

PfInstanceLink& EditorLink() {
  static PfInstanceLink* link = new PfInstanceLink;
  return *link;
}

// Besides being shown, this text is the name under which copies of the editor find each other:
// InitEditor uses it for both HandOver and Listen.
std::string FrameTitle() {
  char title[129];
  GetString(4, title, sizeof title);
  return title;
}

// ---------------------------------------------------------------------------
// Profile.

void ReadEditorProfile() {
  EditorState& e = Ed();
  eff_ReadProfile();
  // Numbers are clamped as TIMING_DIALOG clamps them: a 0 would divide later.
  e.verbosity = LvGetProfileNumber(kSetup, "Verbosity", 1, 0, 65535);
  // The result is a menu id, and the last argument stands for texts the table does not know. The
  // spellings must match those in WriteEditorProfile, apart from case.
  e.drawMode = Choice(Profile(kEditor, "DrawMode", "Envelope"), {{"CHOP", 320}, {"LINE", 321}, {"OFF", 323}}, 322);
  e.zeroCrossing = Choice(Profile(kEditor, "ZeroCrossing", "Real"), {{"ABSOLUTE", 326}}, 325);
  // Holds the factor itself, 1, 2 or 4, and not the menu id of the zoom.
  e.ampZoom = Choice(Profile(kEditor, "AmplitudeZoom", "1"), {{"2", 2}, {"4", 4}}, 1);
  // A missing key means Metric, but an unknown text gives 0. WriteEditorProfile writes "None" for
  // 0, which is read back as 0 in this way.
  e.ampView = Choice(Profile(kEditor, "AmplitudeView", "Metric"), {{"METRIC", 327}, {"LOG", 328}}, 0);
  e.timeFormat =
      Choice(Profile(kEditor, "TimeFormat", "Time"), {{"SAMPLES", 340}, {"MUSIC", 342}, {"SMPTE", 343}}, 341);
  // The three numbers are the default, the lowest and the highest value: 29 frames within 10 to
  // 99.
  e.smpteFrames = LvGetProfileNumber(kEditor, "TimeSmpteFrames", 29, 10, 99);
  e.beats = LvGetProfileNumber(kEditor, "TimeMusicBeats", 4, 1, 64);
  e.tempo = LvGetProfileNumber(kEditor, "TimeMusicTempo", 120, 10, 400);
  e.tics = LvGetProfileNumber(kEditor, "TimeMusicTics", 24, 1, 99);
  e.hasComposer = Yes(Profile(kEditor, "HasComposer", "No"));
  e.snap = Choice(Profile(kEditor, "ComposerSnap", "Off"), {{"BEGIN", 761}, {"END", 762}, {"MARKER", 763}}, 764);
  e.onTop = Yes(Profile(kEditor, "OnTop", "No"));
  // The bars and the ruler are tested the other way round from Yes(): anything except "no" shows
  // them, an unknown word included.
  e.shown[0] = Upper(Profile(kEditor, "TopToolBar", "Yes")) != "NO";
  e.shown[1] = Upper(Profile(kEditor, "MiddleToolBar", "No")) != "NO";
  e.shown[2] = Upper(Profile(kEditor, "BottomToolBar", "Yes")) != "NO";
  e.ruler = Upper(Profile(kEditor, "PasteBar", "Yes")) != "NO";
  const std::string scale = Profile(kEditor, "InitialScaleFactor", "Auto");
  // 0 stands for "Auto".
  e.initialScale = Upper(scale) == "AUTO" ? 0 : Asci2Int(scale.c_str());
}

void WriteEditorProfile() {
  EditorState& e = Ed();
  WriteQuickFiles();
  // The last branch of each choice is the catch-all that Choice returns when reading, so a setting
  // survives a round trip. A new mode needs an entry here and in ReadEditorProfile.
  Write("DrawMode", e.drawMode == 320 ? "Chop" : e.drawMode == 321 ? "Line" : e.drawMode == 323 ? "Off" : "Envelope");
  Write("ZeroCrossing", e.zeroCrossing == 326 ? "Absolute" : "Real");
  WriteInt("AmplitudeZoom", e.ampZoom);
  Write("AmplitudeView", e.ampView == 327 ? "Metric" : e.ampView == 328 ? "Log" : "None");
  Write("TimeFormat", e.timeFormat == 340   ? "Samples"
                      : e.timeFormat == 342 ? "Music"
                      : e.timeFormat == 343 ? "Smpte"
                                            : "Time");
  WriteInt("TimeSmpteFrames", e.smpteFrames);
  WriteInt("TimeMusicBeats", e.beats);
  WriteInt("TimeMusicTempo", e.tempo);
  WriteInt("TimeMusicTics", e.tics);
  Write("ComposerSnap", e.snap == 761 ? "Begin" : e.snap == 762 ? "End" : e.snap == 763 ? "Marker" : "Off");
  Write("TopToolBar", e.shown[0] ? "Yes" : "No");
  Write("MiddleToolBar", e.shown[1] ? "Yes" : "No");
  Write("BottomToolBar", e.shown[2] ? "Yes" : "No");
  Write("PasteBar", e.ruler ? "Yes" : "No");
}

// ---------------------------------------------------------------------------
// Command line.

std::vector<std::string> SplitCommandLine(const std::string& line, int* unclosed, std::vector<std::string>* raws) {
  // Double quotes switch quoting on and off, even inside a word, and are dropped from it; blanks
  // and tabs split words only outside quotes. The raw form keeps the quotes: /N"My Tool" a.wav
  // gives the words /NMy Tool and a.wav, with /N"My Tool" as the first raw text. Raw texts are
  // appended, so the caller passes an empty vector to keep both lists in step.
  std::vector<std::string> words;
  if (unclosed) *unclosed = -1;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks at the end of the line must not produce an empty last word.
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    const size_t start = i;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (!quoted && (c == ' ' || c == '\t')) break;
      word += c;
    }
    // An open quote runs to the end of the line, so only the last word can be unclosed. Its index
    // is the size of the list before it is added.
    if (quoted && unclosed && *unclosed < 0) *unclosed = (int)words.size();
    // A pair of quotes with nothing between them yields an empty word; the callers deal with that.
    words.push_back(word);
    if (raws) raws->push_back(line.substr(start, i - start));
  }
  return words;
}

namespace {

// "-X..." is a switch. "/X..." is one only in the forms of the switches, as
// paths begin with "/" too: "/F" with a number, "/M" alone, "/N" and "/R"
// with a double quote right after the letter.
bool IsSwitch(std::string raw) {
  // An argument may be quoted as a whole, as in "-F3", so the opening quote is skipped before the
  // first character is judged.
  if (!raw.empty() && raw[0] == '"') raw.erase(0, 1);
  if (raw.size() < 2) return false;
  if (raw[0] == '-') return true;
  if (raw[0] != '/') return false;
  const char letter = (char)toupper((unsigned char)raw[1]);
  const std::string rest = raw.substr(2);
  switch (letter) {
    // /F:3 and /F3 pass, while /Film.wav has other characters and remains a path. /F alone is a
    // path too.
    case 'F': return !rest.empty() && rest.find_first_not_of(":0123456789-\"") == std::string::npos;
    // The lone quote is what remains of "/M" once its opening quote has been removed.
    case 'M': return rest.empty() || rest == "\"";
    case 'N':
    // /N"Tool" is a switch, /Near/a.wav a path.
    case 'R': return raw.size() > 2 && raw[2] == '"';
    default: return false;
  }
}

}  // namespace

// Fills the editor state and opens nothing itself; a null command line counts as empty. Switches
// are recognised on the raw text, where the quotes are still visible, but their values come from
// the word without quotes. If a switch is repeated, the later value wins.
void ParseCommandLine(LPCSTR cmdLine) {
  EditorState& e = Ed();
  int unclosed = -1;
  std::vector<std::string> raws;
  const std::vector<std::string> words = SplitCommandLine(cmdLine ? cmdLine : "", &unclosed, &raws);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (IsSwitch(raws[i])) {
      const char letter = (char)toupper((unsigned char)w[1]);
      std::string rest = w.substr(2);
      switch (letter) {
        case 'F':
          // The colon is optional, so /F:3 and /F3 both select 3.
          if (!rest.empty() && rest[0] == ':') rest.erase(0, 1);
          e.activateIndex = Asci2Int(rest.c_str());
          break;
        // Makes InitEditor skip the hand-over and the listening, so that this copy runs beside
        // others.
        case 'M': e.severalInstances = true; break;
        case 'N':
        case 'R':
          // A text without its closing quote, or an empty one, is ignored.
          if ((int)i == unclosed || rest.empty()) break;
          (letter == 'N' ? e.exitLabel : e.exitProgram) = rest;
          break;
        // An unknown switch is swallowed here and does not become a file name.
        default: break;
      }
      continue;
    }
    // Each file argument is one name; a name the wave table cannot hold is
    // refused, never cut.
    if (w.size() >= KV_NAME_SIZE) {
      // Shows the first 60 characters only, and parsing goes on with the next argument.
      SpfMsgBox(nullptr, 1298, w.substr(0, 60).append("...").c_str(), 512, MB_OK | MB_ICONEXCLAMATION);
      continue;
    }
    if (!w.empty()) e.fileList.push_back(w);
  }
}

// ---------------------------------------------------------------------------
// Second starts.

std::string HandOverLine(const std::vector<std::string>& files) {
  // Builds the line that the running copy takes apart with SplitCommandLine. In folder /home/u the
  // names a.wav and /x/my b.wav become "/home/u/a.wav" "/x/my b.wav". Quoting each path keeps its
  // blanks together. No files give an empty line.
  std::string line;
  char cwd[PATH_MAX];
  // Without a current folder, relative names are sent as they are, and HandOverLineAcceptable
  // turns them down.
  const bool haveCwd = getcwd(cwd, sizeof cwd) != nullptr;
  for (const std::string& f : files) {
    std::string path = f;
    // The running copy has a folder of its own: names go over whole.
    if (haveCwd && !path.empty() && path[0] != '/') path = std::string(cwd) + "/" + path;
    if (!line.empty()) line += ' ';
    line += '"' + path + '"';
  }
  return line;
}

// Checks a line before the running copy acts on it. One bad word refuses the whole line, so files
// are taken together or not at all. Paths must be absolute, because the two copies may have
// different current folders, and short enough for the name size that ParseCommandLine enforces
// too.
bool HandOverLineAcceptable(const std::string& line) {
  int unclosed = -1;
  const std::vector<std::string> words = SplitCommandLine(line, &unclosed);
  if (unclosed >= 0 || line.find('\n') != std::string::npos) return false;
  for (const std::string& w : words)
    if (w.empty() || w[0] != '/' || w.size() >= KV_NAME_SIZE) return false;
  return true;
}

int InitExitCode() { return g_initExitCode; }

// ---------------------------------------------------------------------------
// Classes.

const char* const kEditorClasses[] = {
    "SonmiraEditorFrame", "SonmiraEditorEdit",   "SMCOMPOSER",          "SMPEDPASTE", "SMPEDSIGNAL", "SMPEDGUAGE",
    "SonmiraEditorTop",   "SonmiraEditorMiddle", "SonmiraEditorBottom", "SMCOMPWORK", "SMDEADWIN"};
// The list must name the same classes as the rows in RegisterEditorClasses, since unregistering
// walks this list and not the rows.
const int kEditorClassCount = (int)(sizeof kEditorClasses / sizeof kEditorClasses[0]);

BOOL RegisterEditorClasses(HINSTANCE instance) {
  // One window class. Icon 0 means none, otherwise it is a number for EditorIcon. Without black
  // the class gets no background brush, so Windows erases nothing and the window procedure has to
  // paint its whole area. The last field is the count of extra bytes kept for each window.
  struct Row {
    const char* name;
    UINT style;
    WNDPROC proc;
    int icon;
    bool black;
    int extra;
  };
  // CS_CLASSDC lets the windows of a class share one device context, so drawing settings left in
  // it carry over from one window to the next. The redraw flags repaint the whole window when its
  // size changes.
  const UINT base = CS_CLASSDC | CS_HREDRAW | CS_VREDRAW;
  const Row rows[] = {
      {"SonmiraEditorFrame", base, FrameWndProc, 1, true, 8},
      {"SonmiraEditorEdit", base | CS_DBLCLKS, WaveWndProc, 2, false, 8},
      {"SMCOMPOSER", base | CS_DBLCLKS, ComposerWndProc, 3, false, 0},
      {"SMPEDPASTE", base, PastePaneWndProc, 0, false, 0},
      {"SMPEDSIGNAL", base | CS_DBLCLKS, SignalPaneWndProc, 0, true, 0},
      {"SMPEDGUAGE", base, GaugePaneWndProc, 0, true, 0},
      {"SonmiraEditorTop", CS_CLASSDC, TopBarWndProc, 0, false, 0},
      {"SonmiraEditorMiddle", CS_CLASSDC, MiddleBarWndProc, 0, false, 0},
      {"SonmiraEditorBottom", CS_CLASSDC, BottomBarWndProc, 0, false, 0},
      {"SMCOMPWORK", base, CompWorkWndProc, 0, true, 0},
      {"SMDEADWIN", CS_CLASSDC, DeadWndProc, 0, false, 0},
  };
  for (const Row& r : rows) {
    WNDCLASS wc{};
    wc.style = r.style;
    wc.lpfnWndProc = r.proc;
    wc.cbWndExtra = r.extra;
    wc.hInstance = instance;
    wc.hIcon = r.icon ? EditorIcon(r.icon) : nullptr;
    // With no class cursor, the system does not set a pointer shape over that window by itself.
    wc.hCursor = std::strcmp(r.name, "SMDEADWIN") == 0 ? nullptr : LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = r.black ? (HBRUSH)GetStockObject(BLACK_BRUSH) : nullptr;
    wc.lpszClassName = r.name;
    // Stops at the first class that fails; InitEditor then ends the start with exit code 1.
    if (!RegisterClass(&wc)) return FALSE;
  }
  return TRUE;
}

void UnregisterEditorClasses(HINSTANCE instance) {
  for (int i = 0; i < kEditorClassCount; ++i) UnregisterClass(kEditorClasses[i], instance);
}

// ---------------------------------------------------------------------------
// The frame's placement.

RECT FramePlacement(const char* location, int screenWidth, int screenHeight, int menuHeight) {
  // The default place is used for a null or empty text and for one starting with 'X'. With a menu
  // height of 20 it is the rectangle 40, 40, 552, 436.
  int x = 2 * menuHeight, y = 2 * menuHeight, w = 512, h = 396;
  if (location && location[0] != 'X') {
    // The order is that of the text WriteWindowLocation stores: left, top, width, height.
    int* fields[] = {&x, &y, &w, &h};
    char token[64];
    for (int i = 0; i < 4; ++i) {
      const int index = GetStringIndex(i, location);
      // A text with fewer than four fields leaves the remaining ones at their defaults.
      if (index < 0) break;
      // Each field is read on its own: a long token cannot overrun.
      std::snprintf(token, sizeof token, "%s", location + index);
      *fields[i] = Asci2Int(token);
    }
    // Limits a stored size to the present screen: a width of 1000 on a screen 800 wide becomes
    // 788. The default size does not pass through here.
    w = std::min(w, screenWidth - 12);
    h = std::min(h, screenHeight - 12);
    x = std::max(x, 0);
    y = std::max(y, 0);
  }
  return RECT{x, y, x + w, y + h};
}

HWND CreateFrameWindow() {
  EditorState& e = Ed();
  e.maximize = Yes(Profile(kEditor, "Maximized", "No"));
  const std::string location = Profile(kEditor, "WindowLocation", "X");
  const RECT r = FramePlacement(location.c_str(), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                GetSystemMetrics(SM_CYMENU));
  // Finds the menu only after RegisterEditorResources has run.
  e.menu = LoadMenu(e.instance, MAKEINTRESOURCE(EMPTY_MENU));
  char title[95];
  GetString(4, title, sizeof title);
  HWND frame = CreateWindowEx(WS_EX_ACCEPTFILES, "SonmiraEditorFrame", title,
                              WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, nullptr, e.menu, e.instance, nullptr);
  // The frame is created without WS_VISIBLE, so this call is what shows a maximised one.
  if (frame && e.maximize) ShowWindow(frame, SW_SHOWMAXIMIZED);
  return frame;
}

void WriteWindowLocation(HWND frame, bool maximized) {
  // A minimised window has no useful place, so the stored one is left alone.
  if (!frame || IsIconic(frame)) return;
  if (maximized || IsZoomed(frame)) {
    // Only the flag is written. WindowLocation keeps the last normal placement, which
    // CreateFrameWindow still passes as the size beneath the maximised state.
    Write("Maximized", "Yes");
    return;
  }
  Write("Maximized", "No");
  RECT r;
  GetWindowRect(frame, &r);
  // A frame that reaches past the left or top edge keeps the older stored place, though the flag
  // above has been updated.
  if (r.left < 0 || r.top < 0) return;
  char text[64];
  // Four integers of up to 11 characters, three blanks and the closing zero need 48 bytes at most,
  // so 64 suffice.
  std::snprintf(text, sizeof text, "%d %d %d %d", (int)r.left, (int)r.top, (int)(r.right - r.left),
                (int)(r.bottom - r.top));
  Write("WindowLocation", text);
}

// ---------------------------------------------------------------------------
// Start-up and shut-down.

int InitEditor(HINSTANCE instance, LPCSTR cmdLine, const char* ownPath) {
  // Returns 1 when the message loop may start and 0 when the program should end with
  // InitExitCode(). Each way out puts the arrow cursor back in place of the hourglass.
  EditorState& e = Ed();
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
  e.instance = instance;
  e.kind = 1;
  g_initExitCode = 0;
  RegisterEditorResources();
  ReadEditorProfile();
  // Has to come before the hand-over, which needs both the list of files and the /M switch.
  if (cmdLine && *cmdLine) ParseCommandLine(cmdLine);

  // One copy per user: a second start hands its files to the running copy
  // over the user's own socket and ends.
  const std::string title = FrameTitle();
  if (!e.severalInstances) {
    const int answer = PfInstanceLink::HandOver(title.c_str(), HandOverLine(e.fileList));
    // Zero means that this start carries on as the running copy. Any other answer ends it before a
    // window exists: positive with exit code 0, negative with 2.
    if (answer != 0) {
      g_initExitCode = answer > 0 ? 0 : 2;
      e.fileList.clear();
      SetCursor(arrow);
      return 0;
    }
    // Listening begins before there is a frame, so the target is null until SetTarget below
    // supplies it. An empty line is accepted as well: it comes from a second start without files.
    EditorLink().Listen(title.c_str(), nullptr, WM_SM_HANDOVER,
                        [](const std::string& line) { return line.empty() || HandOverLineAcceptable(line); });
  }

  WritePrivateProfileString(kSetup, "RunWaveEditor", ownPath ? ownPath : "", LV_PROFILE);
  ctl_Initialize();
  grp_Initialize();
  obj_Initialize();
  InitSampler(instance);
  if (!RegisterEditorClasses(instance)) {
    SetCursor(arrow);
    g_initExitCode = 1;
    return 0;
  }
  e.frame = CreateFrameWindow();
  if (!e.frame) {
    SetCursor(arrow);
    g_initExitCode = 1;
    return 0;
  }
  EditorLink().SetTarget(e.frame);
  e.dead = CreateDeadWindow();
  if (SyncWaveWindows(SW_MINIMIZE) > 0) ActivateWindow(WindowAt(0), -1, false);
  if (!e.fileList.empty()) {
    // The message is handled later, in the loop, when fileList is already cleared. It therefore
    // carries a copy on the heap, which passes to the code that handles the command.
    PostMessage(e.frame, WM_COMMAND, CMD_OPEN_FILE_LIST, (LPARAM) new std::vector<std::string>(e.fileList));
    e.fileList.clear();
  }
  // /F picks a window of this start; nothing else is read for it.
  if (e.activateIndex != -1) ActivateWindow(nullptr, e.activateIndex, true);
  SetCursor(arrow);
  return 1;
}

// Returns the process id, or 0 if there is nothing to start or the start fails. No shell is
// involved: the line is split by the rules of SplitCommandLine, so wildcards and variables reach
// the program unexpanded.
long StartProgram(const std::string& commandLine) {
  std::vector<std::string> words = SplitCommandLine(commandLine);
  if (words.empty() || words[0].empty()) return 0;
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must stay unchanged until the spawn call
  // has returned.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Looks the program up in PATH if its name has no slash and passes on this process's
  // environment. The function returns an error number, with 0 for success.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return (long)pid;
}

// The link stops first, so no files arrive for a frame that is gone. The profile is saved before
// the subsystems end, and the classes go before the icons they refer to.
void ShutDownEditor() {
  EditorState& e = Ed();
  EditorLink().Stop();
  e.fileList.clear();
  WriteEditorProfile();
  ctl_Terminate();
  obj_Terminate();
  DestroyDriverWindow();
  grp_Terminate();
  UnregisterEditorClasses(e.instance);
  UnregisterEditorResources();
  // Started after the profile has been written, so the new program finds the settings of this
  // session.
  if (!e.exitProgram.empty()) e.exitProgramPid = StartProgram(e.exitProgram);
  LvShutdown();
}

int EditorWinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int) {
  if (!InitEditor(instance, cmdLine, PfProgramPathAsStarted())) return InitExitCode();
  MSG msg;
  BOOL r;
  // GetMessage returns 0 for WM_QUIT and -1 for an error; testing for more than 0 ends the loop in
  // both cases.
  while ((r = GetMessage(&msg, nullptr, 0, 0)) > 0) {
    // MDI shortcuts such as Ctrl+F4 are tried first, and a message used up that way must not be
    // dispatched again. The client window may not exist yet.
    if (Ed().client && TranslateMDISysAccel(Ed().client, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  ShutDownEditor();
  // An error gives 1, otherwise the code comes from the WM_QUIT message.
  return r < 0 ? 1 : (int)msg.wParam;
}

/*
 * Builds the program's three button bars and its time display bar without a resource file:
 * templates, captions and pictures are registered in memory, once, before a bar is created from
 * them. InitBar then takes over the template's buttons, lays them out from left to right and sizes
 * the bar to what it measured. After that the bars are driven from outside by OnStateChange, whose
 * numeric codes are turned into button looks or a new time. Loop, step and running flags are kept
 * beside the transport buttons, because the look of one button depends on the state of others.
 */
#include "app/ToolBars.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ToolBarGlyphs.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/states/SCBase.h"
#include "sequencer/CSequence.h"
#include "sequencer/SCSequence.h"

namespace {

// Colour keys of the button pictures: the face, highlight and shadow the
// image cache replaces by the system's button colours.
const DWORD kFaceKey = 0xFF00FF, kLightKey = 0x0000FF, kShadowKey = 0xFF0000;

// --- templates and captions ----------------------------------------------------

#define PICTURE(name, id) \
  { "Button", name, id, WS_VISIBLE | BS_OWNERDRAW, 0, 0, 0, 14, 14 }

// The ids here are the ones CFileBar::InitBar looks the buttons up by; it gives them their command
// ids afterwards.
const PfDialogItem kFileItems[] = {PICTURE("NEW", 657), PICTURE("OPEN", 658), PICTURE("SAVE", 659),
                                   PICTURE("PRINT", 660)};
const PfDialogItem kEditItems[] = {PICTURE("MODESELECT", 901), PICTURE("MODEEDIT", 902),
                                   PICTURE("MODEHOTKEY", 903), PICTURE("TOOLMUSIC", 912),
                                   PICTURE("TOOLMIXER", 913),  PICTURE("TOOLPROPERTIES", 914)};
// The ids run without a gap because CTransport::InitBar computes each as kFirstId + i; a new
// button has to keep the array, the ids and the button indices in step.
const PfDialogItem kTransportItems[] = {PICTURE("LOOP", 773),     PICTURE("STEP", 774), PICTURE("RECORD", 775),
                                        PICTURE("PAUSE", 776),    PICTURE("STOP", 777), PICTURE("PLAY", 778),
                                        PICTURE("PREVIOUS", 779), PICTURE("NEXT", 780), PICTURE("REWIND", 781),
                                        PICTURE("FORWARD", 782)};
#undef PICTURE

// The item counts 4, 6 and 10 are written by hand and must match the arrays above. The sizes only
// serve until SizeBar fits the bar to its buttons.
const PfDialogTemplate kTemplates[] = {
    {CFileBar::IDD, WS_CHILD | DS_SETFONT, 0, 0, 0, 117, 25, nullptr, "Arial", 8, kFileItems, 4, nullptr, 0},
    {CMusicBar::IDD, WS_CHILD | DS_SETFONT, 0, 0, 0, 191, 25, nullptr, "Arial", 8, kEditItems, 6, nullptr, 0},
    {CTransport::IDD, WS_CHILD | DS_SETFONT, 0, 0, 0, 279, 25, nullptr, "Arial", 8, kTransportItems, 10, nullptr, 0},
};

const PfStringEntry kStrings[] = {
    {CFileBar::IDD, "File"},
    {CMusicBar::IDD, "Music Edit"},
    {CTransport::IDD, "Transport Controls"},
};

// --- button pictures -------------------------------------------------------------

using namespace toolbar_glyphs;

// Entries are blue, green, red, in the order of the glyph colour indices. The first three equal
// kFaceKey, kLightKey and kShadowKey, so they must change together. The record red is 192 rather
// than 255, which keeps it distinct from the pure red of kLightKey.
const RGBQUAD kTable[kColours] = {{255, 0, 255, 0},   {0, 0, 255, 0},     {255, 0, 0, 0}, {0, 0, 0, 0},
                                  {128, 128, 128, 0}, {255, 255, 255, 0}, {0, 0, 192, 0}, {64, 64, 64, 0}};
// Each picture "<name><state>" at one pixel a unit, and for dense screens
// its forms at 1.25 to 3 pixels a unit in quarter steps (MCImageMgr::
// DenseName): the glyphs' pixels drawn at build time (ToolBarGlyphs.h), one
// colour index a pixel, rows top down, in the order of the loops below.
void RegisterPictures() {
  // A single cursor runs through the whole pixel array, so these loops must nest and count exactly
  // as those that wrote it.
  const unsigned char* pixels = kToolBarPixels;
  const unsigned char* const end = kToolBarPixels + kToolBarPixelsSize;
  for (int quarters = 4; quarters <= 4 * MCImageMgr::kMaxDensity; ++quarters) {
    const double ratio = quarters / 4.0;
    // Sizes round up: at quarters = 5 the ratio is 1.25, so w is 30 and h is 27.5 rounded up to
    // 28.
    const int w = PixelsAcross(kWidth, quarters), h = PixelsAcross(kHeight, quarters);
    const long row = MCBitmap::CalcScanWidth(w);
    for (const Picture& p : kPictures) {
      // The cursor moves in the loop header so that a picture skipped by continue below is still
      // stepped over.
      for (int state = 0; state < p.count; ++state, pixels += (size_t)w * h) {
        if (pixels + (size_t)w * h > end) return;  // drawn for fewer densities than asked
        std::string name = p.name + std::to_string(state);
        if (quarters > 4) name = MCImageMgr::DenseName(name, ratio);
        // A picture already registered under this name wins over the drawn one.
        if (MCBitmapResources::Find(name.c_str())) continue;
        // Header, colour table and padded rows in one block; the vector starts zeroed, so the
        // padding at the end of each row is zero. At one pixel a unit this is 40 + 32 + 24 * 22 =
        // 600 bytes.
        std::vector<BYTE> dib(40 + sizeof kTable + (size_t)(row * h));
        BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, kColours, 0};
        memcpy(dib.data(), &hd, 40);
        memcpy(dib.data() + 40, kTable, sizeof kTable);
        BYTE* px = dib.data() + 40 + sizeof kTable;
        // A positive height in the header means rows are stored bottom up, while the drawn pixels
        // run top down, so row 0 goes to place h - 1. Rows are copied one at a time because the
        // target rows are padded and the source rows are not.
        for (int y = 0; y < h; ++y) memcpy(px + (size_t)(h - 1 - y) * row, pixels + (size_t)y * w, (size_t)w);
        MCBitmapResources::Register(name.c_str(), dib.data(), dib.size());
      }
    }
  }
}

// The pictures come from the "Buttons.DLL" resource module when a folder of
// that name stands beside the program, else from the ones drawn above.
struct ButtonsModule {
  // Tells the destructor whether there is a module to reset. InitBar holds this object as a local,
  // so the module stays in force while the buttons load and is reset on leaving.
  BOOL set = FALSE;
  ButtonsModule() {
    std::error_code error;
    const std::string folder = std::string((const char*)MCGetResourceRoot()) + "/Buttons";
    // The error_code overload reports a missing or unreadable folder as false instead of throwing.
    if (!std::filesystem::is_directory(folder, error)) return;
    SetResourceModule("Buttons.DLL");
    set = !MCGetResourceFolder(AfxGetResourceHandle()).IsEmpty();
  }
  ~ButtonsModule() {
    if (set) ResetResourceModule();
  }
};

// Takes over a template button, places it at (x, 5) and returns its width.
int Place(MCButton2& button, UINT id, CWnd* bar, int x) {
  // A button that can't be loaded takes no width, so the next one moves up into its place.
  if (!button.AutoLoad(id, bar, kFaceKey, kLightKey, kShadowKey)) return 0;
  CRect r;
  button.GetWindowRect(&r);
  // SWP_NOSIZE keeps the size, so the rectangle measured before the move still gives the right
  // width.
  button.SetWindowPos(nullptr, x, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return r.Width();
}

// Zero for a button without a window, which leaves the callers' running maximum alone.
int Height(MCButton2& button) {
  if (!button.m_hWnd) return 0;
  CRect r;
  button.GetWindowRect(&r);
  return r.Height();
}

// Here x is the right edge of the last button and height the tallest one. Buttons sit at y = 5, so
// height + 10 leaves 5 pixels above and below. Four buttons of 24 by 22 give x = 5 + 96 = 101 and
// a bar of 108 by 32. The default size and the window size are set to the same values.
void SizeBar(MCDialogBar* bar, int x, int height) {
  bar->m_sizeDefault = CSize(x + 7, height + 10);
  bar->SetWindowPos(nullptr, 0, 0, x + 7, height + 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetState(MCButton2& button, int state) {
  if (button.m_hWnd) button.SetButtonState(state);
}

}  // namespace

// Every button bar's Create calls this, so the bars may be created in any order; the flag makes
// later calls do nothing.
void RegisterToolBarResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable("corvale-toolbars", kStrings, sizeof kStrings / sizeof kStrings[0]);
  RegisterDialogTable("corvale-toolbars", kTemplates, sizeof kTemplates / sizeof kTemplates[0]);
  RegisterPictures();
}

// --- file bar ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFileBar, MCDialogBar)

BOOL CFileBar::Create(CWnd* parent) {
  // Has to come before the base class call, which creates the bar from the template registered for
  // IDD.
  RegisterToolBarResources();
  return MCDialogBar::Create(parent, IDD);
}

void CFileBar::InitBar() {
  static const UINT kControls[4] = {657, 658, 659, 660};
  static const UINT kCommands[4] = {kNew, kOpen, kSave, kPrint};
  ButtonsModule module;
  int x = 5, height = 0;
  for (int i = 0; i < 4; ++i) {
    x += Place(m_buttons[i], kControls[i], this, x);
    if (!m_buttons[i].m_hWnd) continue;
    // Only after Place, which finds the button by its template id; from here on a click sends the
    // command id.
    m_buttons[i].SetDlgCtrlID((int)kCommands[i]);
    // Picture 2 is the grey, raised form in the picture set.
    m_buttons[i].SetDisabledState(2);
    if (Height(m_buttons[i]) > height) height = Height(m_buttons[i]);
  }
  SizeBar(this, x, height);
  ShowChildren(TRUE);
}

// --- edit bar ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMusicBar, MCDialogBar)

BOOL CMusicBar::Create(CWnd* parent) {
  RegisterToolBarResources();
  return MCDialogBar::Create(parent, IDD);
}

// Lays out two groups of three toggle buttons. Unlike the file bar, the buttons keep the ids they
// were loaded by.
void CMusicBar::InitBar() {
  static const UINT kModeIds[3] = {kModeSelect, kModeEdit, kModeHotKey};
  static const UINT kToolIds[3] = {kToolMusic, kToolMixer, kToolProperties};
  ButtonsModule module;
  int x = 5, height = 0;
  for (int i = 0; i < 3; ++i) {
    x += Place(m_modes[i], kModeIds[i], this, x);
    m_modes[i].SetButtonStyle(MCButton2::kToggle);
    m_modes[i].SetButtonMode(MCButton::kModeCommandOnPress);
    m_modes[i].SetDisabledState(2);
    if (Height(m_modes[i]) > height) height = Height(m_modes[i]);
  }
  // A gap of 10 pixels separates the mode buttons from the tool buttons.
  x += 10;
  for (int i = 0; i < 3; ++i) {
    x += Place(m_tools[i], kToolIds[i], this, x);
    m_tools[i].SetButtonStyle(MCButton2::kToggle);
    m_tools[i].SetDisabledState(2);
    if (Height(m_tools[i]) > height) height = Height(m_tools[i]);
  }
  SizeBar(this, x, height);
  ShowChildren(TRUE);
}

// An index out of range reads as 0, the same answer as for a button that is up.
int CMusicBar::GetToolButton(int index) { return index >= 0 && index < 3 ? m_tools[index].GetButtonState() : 0; }

int CMusicBar::SetToolButton(int index, int state) {
  if (index < 0 || index >= 3) return 0;
  return m_tools[index].SetButtonState(state);
}

int CMusicBar::GetModeButton(int index) { return index >= 0 && index < 3 ? m_modes[index].GetButtonState() : 0; }

int CMusicBar::SetModeButton(int index, int state) {
  if (index < 0 || index >= 3) return 0;
  return m_modes[index].SetButtonState(state);
}

// Buttons 0 and 1 exclude each other, so both are set on each change. Any other mode leaves the
// buttons and m_nMode as they were, and button 2 is independent of this pair.
void CMusicBar::ShowMode(int mode) {
  if (mode == 1500) {
    SetModeButton(0, 1);
    SetModeButton(1, 0);
    m_nMode = 1500;
  } else if (mode == 1502) {
    SetModeButton(0, 0);
    SetModeButton(1, 1);
    m_nMode = 1502;
  }
}

// Codes 1300, 1301 and 1705 carry no mode, so it is read from SCMode::s_nMode; for 1500 and 1502
// the code itself is the mode. Codes 5000 and 5001 press and release the third button.
void CMusicBar::OnStateChange(long code, SCBase*) {
  switch (code) {
    case 1300:
    case 1301:
    case 1705: ShowMode(SCMode::s_nMode); break;
    case 1500:
    case 1502: ShowMode((int)code); break;
    case 5000: SetModeButton(2, 1); break;
    case 5001: SetModeButton(2, 0); break;
    default: break;
  }
}

// --- transport bar -------------------------------------------------------------

IMPLEMENT_DYNAMIC(CTransport, MCDialogBar)

BOOL CTransport::Create(CWnd* parent) {
  RegisterToolBarResources();
  return MCDialogBar::Create(parent, IDD);
}

void CTransport::InitBar() {
  ButtonsModule module;
  int x = 5, height = 0;
  for (int i = 0; i < kButtons; ++i) {
    // The same i selects the member button and its template id.
    const int width = Place(m_buttons[i], (UINT)(kFirstId + i), this, x);
    m_buttons[i].SetDisabledState(2);
    // Rewind and fast-forward share the places of previous and next.
    if (i != kRewind && i != kForward) x += width;
    if (Height(m_buttons[i]) > height) height = Height(m_buttons[i]);
  }
  SizeBar(this, x, height);
  ShowChildren(TRUE);
  // The loop above left rewind and forward wherever x stood when their turn came. They are now
  // laid exactly over previous and next, of which SetRunning shows one pair at a time.
  const int pairs[2][2] = {{kRewind, kPrevious}, {kForward, kNext}};
  for (const auto& pair : pairs) {
    MCButton2& moved = m_buttons[pair[0]];
    MCButton2& place = m_buttons[pair[1]];
    if (!moved.m_hWnd || !place.m_hWnd) continue;
    CRect r;
    place.GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates, but a child window is positioned in its
    // parent's client coordinates.
    ScreenToClient(&r);
    moved.SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (int i : {kStep, kRecord, kPause, kPlay, kForward}) m_buttons[i].SetButtonStyle(MCButton2::kToggle);
  // The bar starts with previous and next in view; SetRunning brings the other pair out.
  for (int i : {kRewind, kForward})
    if (m_buttons[i].m_hWnd) m_buttons[i].ShowWindow(SW_HIDE);
}

// When loop is on, the greyed button must still look pressed, which is picture 3; LOOP is the only
// picture drawn with that fourth state.
void CTransport::LoopLook() {
  MCButton2& loop = m_buttons[kLoop];
  loop.SetDisabledState(m_bLoop ? 3 : 2);
  if (loop.m_hWnd) loop.Invalidate(FALSE);
}

// Shows the raised grey picture whatever m_bLoop says. The flag itself is kept, so the next
// LoopLook shows the pressed form again.
void CTransport::PlainLoopLook() {
  MCButton2& loop = m_buttons[kLoop];
  loop.SetDisabledState(2);
  if (loop.m_hWnd) loop.Invalidate(FALSE);
}

// Swaps the button pairs only when the running state changes; repeated calls with the same value
// return at once. Callers pass TRUE or FALSE, which the plain comparison relies on.
void CTransport::SetRunning(BOOL running) {
  if (running == m_bRunning) return;
  m_bRunning = running;
  // While stepping, previous and next stay in view even though the transport runs. The step flag
  // is read only at a change of running, so setting it later doesn't swap the pairs by itself.
  const bool fast = running && !m_bStep;
  const int show[2] = {fast ? kRewind : kPrevious, fast ? kForward : kNext};
  const int hide[2] = {fast ? kPrevious : kRewind, fast ? kNext : kForward};
  for (int i : show) {
    MCButton2& b = m_buttons[i];
    if (!b.m_hWnd) continue;
    // A button coming back into view starts up and enabled, whatever state it was hidden in.
    SetState(b, 0);
    b.EnableWindow(TRUE);
    b.ShowWindow(SW_SHOWNA);
  }
  for (int i : hide)
    if (m_buttons[i].m_hWnd) m_buttons[i].ShowWindow(SW_HIDE);
}

// Maps a transport code to the looks of all buttons it affects, then to the running state. It only
// shows what has happened and sends no command, and codes it doesn't know change nothing.
void CTransport::React(int code) {
  switch (code) {
    case SCPerform::kStop:
    case SCPerform::kStopped:
      PlainLoopLook();
      SetState(m_buttons[kStep], 0);
      SetState(m_buttons[kRecord], 0);
      SetState(m_buttons[kPause], 0);
      SetState(m_buttons[kPlay], 0);
      SetRunning(FALSE);
      break;
    case SCPerform::kPause: {
      LoopLook();
      // The pause button is read here, not set: 0 (released) means running again, 1 (pressed)
      // means held, and any other value leaves the running state alone.
      const int pause = m_buttons[kPause].GetButtonState();
      if (pause == 0) SetRunning(TRUE);
      if (pause == 1) SetRunning(FALSE);
      break;
    }
    case SCPerform::kPlay:
      LoopLook();
      SetState(m_buttons[kRecord], 0);
      SetState(m_buttons[kPause], 0);
      SetState(m_buttons[kPlay], 1);
      SetRunning(TRUE);
      break;
    case SCPerform::kStep:
      PlainLoopLook();
      SetState(m_buttons[kStep], 1);
      break;
    case SCPerform::kRecord:
      LoopLook();
      SetState(m_buttons[kRecord], 1);
      SetState(m_buttons[kPause], 0);
      SetState(m_buttons[kPlay], 0);
      SetRunning(TRUE);
      break;
    case SCPerform::kForward:
      // The button follows the sequence's own fast-forward flag rather than being flipped; without
      // an active document it is left as it is.
      if (MCOpusDoc* doc = MCOpusDoc::GetActiveDoc())
        SetState(m_buttons[kForward], doc->GetSequence()->TestState(CSequence::kFastForward) ? 1 : 0);
      break;
    default: break;
  }
}

// On codes 1300, 1301 and 1705 the bar catches up with the active document by replaying its last
// transport code through React, or a stop when there is no document. Other codes go to React
// directly.
void CTransport::OnStateChange(long code, SCBase*) {
  if (code == 1300 || code == 1301 || code == 1705) {
    MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
    int last = doc ? doc->GetPerformState().GetCode() : SCPerform::kStop;
    // A document that never played has no transport state yet: stopped.
    if (last == 0) last = SCPerform::kStop;
    React(last);
    return;
  }
  React((int)code);
}

void CTransport::SetLoopButton(BOOL on) {
  // Reduces any nonzero value to TRUE so that the comparison with the stored flag holds; 4 and
  // TRUE count as the same.
  on = on ? TRUE : FALSE;
  if (on == m_bLoop) return;
  m_bLoop = on;
  SetState(m_buttons[kLoop], on ? 1 : 0);
}

// Besides the button's look this sets m_bStep, which SetRunning consults when it chooses between
// the button pairs.
void CTransport::SetStepButton(BOOL on) {
  on = on ? TRUE : FALSE;
  if (on == m_bStep) return;
  m_bStep = on;
  SetState(m_buttons[kStep], on ? 1 : 0);
}

// --- time bar ------------------------------------------------------------------

namespace {

// No items: the display is created by CTimeBar::InitBar, and SizeToDisplay replaces this size.
const PfDialogTemplate kTimeTemplate[] = {
    {CTimeBar::IDD, WS_CHILD | DS_SETFONT, 0, 0, 0, 50, 24, nullptr, "Arial", 8, nullptr, 0, nullptr, 0},
};
const PfStringEntry kTimeStrings[] = {{CTimeBar::IDD, "Time"}};
// MF_END closes a menu level: once for the single top entry and once for the last item of its
// popup. The top entry is only a holder, since OnContextMenu shows its submenu 0.
const PfMenuEntry kTimeMenu[] = {
    {MF_POPUP | MF_END, 0, "Time"},
    {MF_STRING, CTimeBar::kCmdUnits, "Display &Units"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, CTimeBar::kCmdBackground, "&Background..."},
    {MF_STRING, CTimeBar::kCmdTimeFont, "&Time Font..."},
    {MF_STRING | MF_END, CTimeBar::kCmdUnitsFont, "U&nits Font..."},
};

void RegisterTimeBarResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable("corvale-timebar", kTimeStrings, 1);
  RegisterDialogTable("corvale-timebar", kTimeTemplate, 1);
  RegisterMenuTable("corvale-timebar", CTimeBar::kMenu, kTimeMenu, sizeof kTimeMenu / sizeof kTimeMenu[0]);
}

// The performance a state was sent to (null: every open document's).
struct StateTarget : SCBase {
  // Taken through the derived class, the member pointer still belongs to SCBase, so it can be
  // applied to a state of any class without casting the object.
  static ECPerformance* Of(SCBase* state) { return state ? state->*(&StateTarget::m_pTarget) : nullptr; }
};

// Whether a time state is one of the active document's performance.
MCOpusDoc* ActiveDocFor(SCBase* state) {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  if (!doc || !state) return nullptr;
  ECPerformance* target = StateTarget::Of(state);
  // A state without a target counts for every document, so the active one accepts it; a state
  // aimed at another document's performance yields null.
  return !target || target == doc->GetBaseEvent() ? doc : nullptr;
}

}  // namespace

IMPLEMENT_DYNAMIC(CTimeBar, MCDialogBar)

BEGIN_MESSAGE_MAP(CTimeBar, MCDialogBar)
ON_WM_PARENTNOTIFY()
ON_WM_CONTEXTMENU()
ON_COMMAND(CTimeBar::kCmdUnits, OnDisplayUnits)
ON_COMMAND(CTimeBar::kCmdBackground, OnBackground)
ON_COMMAND(CTimeBar::kCmdTimeFont, OnTimeFont)
ON_COMMAND(CTimeBar::kCmdUnitsFont, OnUnitsFont)
END_MESSAGE_MAP()

BOOL CTimeBar::Create(CWnd* parent) {
  RegisterTimeBarResources();
  return MCDialogBar::Create(parent, IDD);
}

void CTimeBar::InitBar() {
  // Without the display the bar keeps its template size, and the handlers that depend on the
  // window test its handle first.
  if (!m_wndTime.Create(this, WS_VISIBLE, kDisplay)) return;
  m_wndTime.SetWindowPos(nullptr, 5, 5, 100, 30, SWP_NOZORDER | SWP_NOACTIVATE);
  SizeToDisplay();
}

// Called after anything that can change the display's size. The display lays itself out first,
// then the bar takes its size plus 5 pixels on each side, so 100 by 30 becomes 110 by 40, and
// finally the frame makes room for the bar.
void CTimeBar::SizeToDisplay() {
  if (!m_wndTime.m_hWnd) return;
  m_wndTime.RecalcLayout();
  CRect r;
  m_wndTime.GetWindowRect(&r);
  ScreenToClient(&r);
  r.InflateRect(5, 5);
  m_sizeDefault = r.Size();
  SetWindowPos(nullptr, 0, 0, r.Width(), r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Invalidate();
  if (CFrameWnd* frame = GetParentFrame()) frame->RecalcLayout();
}

// Times are shown only for the active document, which ActiveDocFor checks; states of the wrong
// type fail the cast and are ignored. Codes 1300, 1301 and 1705 reset the display to zero, and
// 1303 sets the null time.
void CTimeBar::OnStateChange(long code, SCBase* state) {
  if (code < 1300 || !m_wndTime.m_hWnd) return;
  switch (code) {
    case 1300:
    case 1301:
    case 1705: m_wndTime.SetTime(MCTime::TimeZero(), 1); break;
    case 1303: m_wndTime.SetTime(MCTime::TimeNull(), 1); break;
    case 1900:
      if (auto* time = dynamic_cast<SCTime*>(state))
        if (ActiveDocFor(time)) m_wndTime.SetTime(time->GetTime(), 1);
      break;
    case 1902:
      if (auto* time = dynamic_cast<SCTime*>(state))
        if (ActiveDocFor(time))
          m_wndTime.SetTime(MCTime(time->GetLeadInMeasure(), time->GetLeadInPulse(), 0, (int)MCTime::GlobalPPQ), 1);
      break;
    default: break;
  }
}

// A click on the display reaches the bar as a parent notification, with the event in the low word
// and the position in the bar's client coordinates. The display's rectangle is therefore converted
// before the test.
void CTimeBar::OnParentNotify(UINT message, LPARAM lParam) {
  if (LOWORD(message) == WM_LBUTTONDOWN && m_wndTime.m_hWnd) {
    CRect r;
    m_wndTime.GetWindowRect(&r);
    ScreenToClient(&r);
    const CPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (r.PtInRect(at) && MCOpusDoc::GetActiveDoc()) {
      // The command goes to the bar's owner, or to the top-level frame when it has none.
      CWnd* target = GetOwner();
      if (!target) target = GetTopLevelFrame();
      if (target) target->SendMessage(WM_COMMAND, MAKEWPARAM(kGoTo, 0), 0);
    }
  }
  Default();
}

void CTimeBar::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  if (!menu.LoadMenu(kMenu)) return;
  // The popup belongs to the menu object, which has to live until tracking ends; the local does.
  HMENU popup = ::GetSubMenu(menu.m_hMenu, 0);
  if (!popup) return;
  ::CheckMenuItem(popup, kCmdUnits, MF_BYCOMMAND | (m_wndTime.GetUnitsVisible() ? MF_CHECKED : MF_UNCHECKED));
  // Windows passes -1, -1 when the menu is opened from the keyboard; it then appears at the bar's
  // top left corner.
  if (point.x == -1 && point.y == -1) {
    point = CPoint(0, 0);
    ClientToScreen(&point);
  }
  ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
}

void CTimeBar::OnDisplayUnits() {
  m_wndTime.SetUnitsVisible(!m_wndTime.GetUnitsVisible());
  SizeToDisplay();
}

// A new colour leaves the size alone, so a repaint is enough.
void CTimeBar::OnBackground() {
  CColorDialog dlg(m_wndTime.GetBackgroundColor(), 0, this);
  if (dlg.DoModal() != IDOK) return;
  m_wndTime.SetBackgroundColor(dlg.GetColor());
  m_wndTime.Invalidate();
}

// Returns TRUE only with a newly allocated font in chosen, which the caller then has to hand on or
// delete. On cancel or failure chosen is not left pointing at a font, and chosenColor is
// untouched.
BOOL CTimeBar::PickFont(CFont* current, COLORREF color, CFont*& chosen, COLORREF& chosenColor) {
  LOGFONT lf{};
  // Without a usable current font the dialog starts from an all-zero LOGFONT.
  if (current && current->GetSafeHandle()) current->GetObject(sizeof lf, &lf);
  CFontDialog dlg(&lf, CF_SCREENFONTS | CF_EFFECTS, nullptr, this);
  dlg.m_cf.rgbColors = color;
  if (dlg.DoModal() != IDOK) return FALSE;
  LOGFONT picked{};
  dlg.GetCurrentFont(&picked);
  chosen = new CFont;
  if (!chosen->CreateFontIndirect(&picked)) {
    delete chosen;
    chosen = nullptr;
    return FALSE;
  }
  chosenColor = dlg.GetColor();
  return TRUE;
}

// Font and colour are applied together, and only after the dialog succeeded; the new font can
// change the display's size, so the bar is fitted again.
void CTimeBar::OnTimeFont() {
  CFont* font = nullptr;
  COLORREF color = 0;
  if (!PickFont(m_wndTime.GetTimeFont(), m_wndTime.GetTimeColor(), font, color)) return;
  m_wndTime.SetTimeFont(font);
  m_wndTime.SetTimeColor(color);
  SizeToDisplay();
}

void CTimeBar::OnUnitsFont() {
  CFont* font = nullptr;
  COLORREF color = 0;
  if (!PickFont(m_wndTime.GetUnitsFont(), m_wndTime.GetUnitsColor(), font, color)) return;
  m_wndTime.SetUnitsFont(font);
  m_wndTime.SetUnitsColor(color);
  SizeToDisplay();
}

#include "app/ToolBars.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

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

const PfDialogItem kFileItems[] = {PICTURE("NEW", 657), PICTURE("OPEN", 658), PICTURE("SAVE", 659),
                                   PICTURE("PRINT", 660)};
const PfDialogItem kEditItems[] = {PICTURE("MODESELECT", 901), PICTURE("MODEEDIT", 902),
                                   PICTURE("MODEHOTKEY", 903), PICTURE("TOOLMUSIC", 912),
                                   PICTURE("TOOLMIXER", 913),  PICTURE("TOOLPROPERTIES", 914)};
const PfDialogItem kTransportItems[] = {PICTURE("LOOP", 773),     PICTURE("STEP", 774), PICTURE("RECORD", 775),
                                        PICTURE("PAUSE", 776),    PICTURE("STOP", 777), PICTURE("PLAY", 778),
                                        PICTURE("PREVIOUS", 779), PICTURE("NEXT", 780), PICTURE("REWIND", 781),
                                        PICTURE("FORWARD", 782)};
#undef PICTURE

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

// Indices of the pictures' colour table.
enum { kFace, kLight, kShadow, kInk, kGrey, kWhite, kRed, kDark, kColours };
const RGBQUAD kTable[kColours] = {{255, 0, 255, 0},   {0, 0, 255, 0},     {255, 0, 0, 0}, {0, 0, 0, 0},
                                  {128, 128, 128, 0}, {255, 255, 255, 0}, {0, 0, 192, 0}, {64, 64, 64, 0}};
const int kWidth = 24, kHeight = 22;

// Glyphs on a 24 x 22 face: 0 nothing, else a colour index. A glyph is
// asked at points of the face in units, the middle of the unit pixel (x, y)
// being (x, y); on a dense screen it is asked at the middle of every screen
// pixel, so slants and curves are drawn at the screen's pixels while edges
// along the unit grid stay where they are.
typedef int (*Glyph)(double x, double y);

int Triangle(double x, double y, int left, int right, int cy, int half, bool pointsRight) {
  if (x < left - 0.5 || x > right + 0.5) return 0;
  const double along = pointsRight ? right - x : x - left;
  return fabs(y - cy) * (right - left) <= along * half ? kInk : 0;
}
bool Box(double x, double y, int l, int t, int r, int b) {
  return x > l - 0.5 && x < r + 0.5 && y > t - 0.5 && y < b + 0.5;
}
bool Ring(double x, double y, int l, int t, int r, int b) {
  return Box(x, y, l, t, r, b) && !Box(x, y, l + 1, t + 1, r - 1, b - 1);
}
// The unit pixel a point lies in.
int Unit(double v) { return (int)floor(v + 0.5); }

int PlayGlyph(double x, double y) { return Triangle(x, y, 9, 16, 10, 5, true); }
int StopGlyph(double x, double y) { return Box(x, y, 8, 6, 15, 13) ? kInk : 0; }
int PauseGlyph(double x, double y) { return Box(x, y, 8, 5, 10, 14) || Box(x, y, 13, 5, 15, 14) ? kInk : 0; }
int RecordGlyph(double x, double y) {
  const double dx = x - 11.5, dy = y - 9.5;
  return dx * dx + dy * dy <= 22 ? kRed : 0;
}
int PreviousGlyph(double x, double y) {
  if (Box(x, y, 6, 5, 7, 14)) return kInk;
  return Triangle(x, y, 8, 12, 10, 5, false) ? kInk : Triangle(x, y, 13, 17, 10, 5, false);
}
int NextGlyph(double x, double y) {
  if (Box(x, y, 16, 5, 17, 14)) return kInk;
  return Triangle(x, y, 6, 10, 10, 5, true) ? kInk : Triangle(x, y, 11, 15, 10, 5, true);
}
int RewindGlyph(double x, double y) {
  return Triangle(x, y, 5, 11, 10, 5, false) ? kInk : Triangle(x, y, 12, 18, 10, 5, false);
}
int ForwardGlyph(double x, double y) {
  return Triangle(x, y, 5, 11, 10, 5, true) ? kInk : Triangle(x, y, 12, 18, 10, 5, true);
}
int LoopGlyph(double x, double y) {
  // A closed path with an arrowhead on its top side.
  if (Ring(x, y, 5, 6, 18, 14) && !Box(x, y, 11, 6, 12, 6)) return kInk;
  return Triangle(x, y, 11, 14, 6, 3, true);
}
int StepGlyph(double x, double y) {
  return Box(x, y, 5, 12, 9, 13) || Box(x, y, 9, 8, 13, 13) || Box(x, y, 13, 4, 18, 13) ? kInk : 0;
}
int NewGlyph(double x, double y) {
  if (x - 14 > y - 3 && x > 13.5 && y < 7.5) return 0;  // the folded corner
  if (Ring(x, y, 7, 3, 17, 17) || Box(x, y, 14, 3, 14, 7) || Box(x, y, 14, 7, 99, 7)) return kInk;
  return Box(x, y, 8, 4, 16, 16) ? kWhite : 0;
}
int OpenGlyph(double x, double y) {
  if (Box(x, y, 4, 6, 9, 7)) return kInk;
  if (Ring(x, y, 4, 8, 17, 16)) return kInk;
  return Box(x, y, 5, 9, 16, 15) ? kGrey : 0;
}
int SaveGlyph(double x, double y) {
  if (Ring(x, y, 5, 3, 18, 17)) return kInk;
  if (Box(x, y, 8, 4, 15, 8)) return kWhite;
  return Box(x, y, 8, 12, 15, 16) ? kDark : 0;
}
int PrintGlyph(double x, double y) {
  if (Box(x, y, 8, 3, 15, 8)) return Ring(x, y, 8, 3, 15, 8) ? kInk : kWhite;
  if (Box(x, y, 4, 9, 19, 15)) return Ring(x, y, 4, 9, 19, 15) ? kInk : kGrey;
  return Box(x, y, 7, 16, 16, 17) ? kInk : 0;
}
int SelectGlyph(double x, double y) {
  // An arrow pointer: its slanted side, then its tail.
  if (y > 2.5 && y < 14.5 && x > 7.5 && x - 8 <= (y - 3) * 2 / 3) return kInk;
  const int ux = Unit(x), uy = Unit(y);
  return (ux - 11 >= 0 && ux - 11 <= 2 && uy - 13 >= 0 && uy - 13 <= 4 && abs((ux - 11) - (uy - 13) / 2) <= 1) ? kInk
                                                                                                               : 0;
}
int EditGlyph(double x, double y) {
  // A quarter note: head, stem.
  const double dx = (x - 10.0) / 3.2, dy = (y - 14.0) / 2.3;
  if (dx * dx + dy * dy <= 1) return kInk;
  return Box(x, y, 12, 3, 13, 13) ? kInk : 0;
}
int HotKeyGlyph(double x, double y) {
  // A key: a ring and a shaft with teeth.
  const double dx = x - 8.5, dy = y - 10.5;
  const double r = dx * dx + dy * dy;
  if (r <= 12 && r >= 4) return kInk;
  return Box(x, y, 11, 10, 19, 11) || Box(x, y, 16, 12, 17, 14) || Box(x, y, 19, 12, 19, 13) ? kInk : 0;
}
int MusicGlyph(double x, double y) {
  // Two beamed eighths.
  auto head = [](double x0, double y0, int x1, int y1) {
    const double dx = (x1 - x0) / 2.8, dy = (y1 - y0) / 2.0;
    return dx * dx + dy * dy <= 1;
  };
  if (head(x, y, 7, 15) || head(x, y, 15, 13)) return kInk;
  if (Box(x, y, 9, 4, 9, 14) || Box(x, y, 17, 3, 17, 12)) return kInk;
  return Box(x, y, 9, 3, 17, 5) && Unit(y) - 3 <= 2 - (Unit(x) - 9) / 8 ? kInk : 0;
}
int MixerGlyph(double x, double y) {
  for (int i = 0; i < 3; ++i) {
    const int cx = 7 + i * 5, knob = 6 + i * 3;
    if (Box(x, y, cx - 2, knob, cx + 2, knob + 2)) return kInk;
    if (Box(x, y, cx, 3, cx, 17)) return kDark;
  }
  return 0;
}
int PropertiesGlyph(double x, double y) {
  if (Ring(x, y, 5, 3, 18, 17)) return kInk;
  for (int row = 6; row <= 14; row += 4) {
    if (Box(x, y, 7, row, 8, row + 1)) return kInk;
    if (Box(x, y, 10, row, 16, row)) return kDark;
  }
  return Box(x, y, 6, 4, 17, 16) ? kWhite : 0;
}

struct Picture {
  const char* name;
  Glyph glyph;
  int count;  // 3: up, down, disabled; 4 adds disabled down
};
const Picture kPictures[] = {
    {"NEW", NewGlyph, 3},           {"OPEN", OpenGlyph, 3},
    {"SAVE", SaveGlyph, 3},         {"PRINT", PrintGlyph, 3},
    {"MODESELECT", SelectGlyph, 3}, {"MODEEDIT", EditGlyph, 3},
    {"MODEHOTKEY", HotKeyGlyph, 3}, {"TOOLMUSIC", MusicGlyph, 3},
    {"TOOLMIXER", MixerGlyph, 3},   {"TOOLPROPERTIES", PropertiesGlyph, 3},
    {"LOOP", LoopGlyph, 4},         {"STEP", StepGlyph, 3},
    {"RECORD", RecordGlyph, 3},     {"PAUSE", PauseGlyph, 3},
    {"STOP", StopGlyph, 3},         {"PLAY", PlayGlyph, 3},
    {"PREVIOUS", PreviousGlyph, 3}, {"NEXT", NextGlyph, 3},
    {"REWIND", RewindGlyph, 3},     {"FORWARD", ForwardGlyph, 3},
};

// One picture of a button: 0 up, 1 down (sunken, glyph moved by a pixel),
// 2 disabled (grey glyph), 3 disabled and down; at the point (x, y) in units.
int PixelOf(Glyph glyph, int state, double x, double y) {
  const bool down = state == 1 || state == 3;
  const bool grey = state >= 2;
  const int r = kWidth - 1, b = kHeight - 1;
  if (x < 0.5 || y < 0.5) return down ? kShadow : kLight;
  if (x > r - 0.5 || y > b - 0.5) return down ? kLight : kShadow;
  const int g = glyph(down ? x - 1 : x, down ? y - 1 : y);
  if (!g) return kFace;
  if (!grey) return g;
  return g == kWhite ? kFace : kGrey;
}

// Each picture "<name><state>" at one pixel a unit, and for dense screens
// its forms at 1.25 to 3 pixels a unit in quarter steps (MCImageMgr::
// DenseName), each pixel the glyph at its middle: straight edges fall on the
// nearest pixel edge. A form's size is rounded up to whole pixels.
void RegisterPictures() {
  for (int quarters = 4; quarters <= 4 * MCImageMgr::kMaxDensity; ++quarters) {
    const double ratio = quarters / 4.0;
    const int w = (int)ceil(kWidth * ratio), h = (int)ceil(kHeight * ratio);
    const long row = MCBitmap::CalcScanWidth(w);
    for (const Picture& p : kPictures) {
      for (int state = 0; state < p.count; ++state) {
        std::string name = p.name + std::to_string(state);
        if (quarters > 4) name = MCImageMgr::DenseName(name, ratio);
        if (MCBitmapResources::Find(name.c_str())) continue;
        std::vector<BYTE> dib(40 + sizeof kTable + (size_t)(row * h));
        BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, kColours, 0};
        memcpy(dib.data(), &hd, 40);
        memcpy(dib.data() + 40, kTable, sizeof kTable);
        BYTE* px = dib.data() + 40 + sizeof kTable;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            px[(h - 1 - y) * row + x] = (BYTE)PixelOf(p.glyph, state, (x + 0.5) / ratio - 0.5, (y + 0.5) / ratio - 0.5);
        MCBitmapResources::Register(name.c_str(), dib.data(), dib.size());
      }
    }
  }
}

// The pictures come from the "Buttons.DLL" resource module when a folder of
// that name stands beside the program, else from the ones drawn above.
struct ButtonsModule {
  BOOL set = FALSE;
  ButtonsModule() {
    std::error_code error;
    const std::string folder = std::string((const char*)MCGetResourceRoot()) + "/Buttons";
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
  if (!button.AutoLoad(id, bar, kFaceKey, kLightKey, kShadowKey)) return 0;
  CRect r;
  button.GetWindowRect(&r);
  button.SetWindowPos(nullptr, x, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return r.Width();
}

int Height(MCButton2& button) {
  if (!button.m_hWnd) return 0;
  CRect r;
  button.GetWindowRect(&r);
  return r.Height();
}

void SizeBar(MCDialogBar* bar, int x, int height) {
  bar->m_sizeDefault = CSize(x + 7, height + 10);
  bar->SetWindowPos(nullptr, 0, 0, x + 7, height + 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetState(MCButton2& button, int state) {
  if (button.m_hWnd) button.SetButtonState(state);
}

}  // namespace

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
    m_buttons[i].SetDlgCtrlID((int)kCommands[i]);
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
    const int width = Place(m_buttons[i], (UINT)(kFirstId + i), this, x);
    m_buttons[i].SetDisabledState(2);
    // Rewind and fast-forward share the places of previous and next.
    if (i != kRewind && i != kForward) x += width;
    if (Height(m_buttons[i]) > height) height = Height(m_buttons[i]);
  }
  SizeBar(this, x, height);
  ShowChildren(TRUE);
  const int pairs[2][2] = {{kRewind, kPrevious}, {kForward, kNext}};
  for (const auto& pair : pairs) {
    MCButton2& moved = m_buttons[pair[0]];
    MCButton2& place = m_buttons[pair[1]];
    if (!moved.m_hWnd || !place.m_hWnd) continue;
    CRect r;
    place.GetWindowRect(&r);
    ScreenToClient(&r);
    moved.SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (int i : {kStep, kRecord, kPause, kPlay, kForward}) m_buttons[i].SetButtonStyle(MCButton2::kToggle);
  for (int i : {kRewind, kForward})
    if (m_buttons[i].m_hWnd) m_buttons[i].ShowWindow(SW_HIDE);
}

void CTransport::LoopLook() {
  MCButton2& loop = m_buttons[kLoop];
  loop.SetDisabledState(m_bLoop ? 3 : 2);
  if (loop.m_hWnd) loop.Invalidate(FALSE);
}

void CTransport::PlainLoopLook() {
  MCButton2& loop = m_buttons[kLoop];
  loop.SetDisabledState(2);
  if (loop.m_hWnd) loop.Invalidate(FALSE);
}

void CTransport::SetRunning(BOOL running) {
  if (running == m_bRunning) return;
  m_bRunning = running;
  const bool fast = running && !m_bStep;
  const int show[2] = {fast ? kRewind : kPrevious, fast ? kForward : kNext};
  const int hide[2] = {fast ? kPrevious : kRewind, fast ? kNext : kForward};
  for (int i : show) {
    MCButton2& b = m_buttons[i];
    if (!b.m_hWnd) continue;
    SetState(b, 0);
    b.EnableWindow(TRUE);
    b.ShowWindow(SW_SHOWNA);
  }
  for (int i : hide)
    if (m_buttons[i].m_hWnd) m_buttons[i].ShowWindow(SW_HIDE);
}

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
      if (MCOpusDoc* doc = MCOpusDoc::GetActiveDoc())
        SetState(m_buttons[kForward], doc->GetSequence()->TestState(CSequence::kFastForward) ? 1 : 0);
      break;
    default: break;
  }
}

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
  on = on ? TRUE : FALSE;
  if (on == m_bLoop) return;
  m_bLoop = on;
  SetState(m_buttons[kLoop], on ? 1 : 0);
}

void CTransport::SetStepButton(BOOL on) {
  on = on ? TRUE : FALSE;
  if (on == m_bStep) return;
  m_bStep = on;
  SetState(m_buttons[kStep], on ? 1 : 0);
}

// --- time bar ------------------------------------------------------------------

namespace {

const PfDialogTemplate kTimeTemplate[] = {
    {CTimeBar::IDD, WS_CHILD | DS_SETFONT, 0, 0, 0, 50, 24, nullptr, "Arial", 8, nullptr, 0, nullptr, 0},
};
const PfStringEntry kTimeStrings[] = {{CTimeBar::IDD, "Time"}};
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
  static ECPerformance* Of(SCBase* state) { return state ? state->*(&StateTarget::m_pTarget) : nullptr; }
};

// Whether a time state is one of the active document's performance.
MCOpusDoc* ActiveDocFor(SCBase* state) {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  if (!doc || !state) return nullptr;
  ECPerformance* target = StateTarget::Of(state);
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
  if (!m_wndTime.Create(this, WS_VISIBLE, kDisplay)) return;
  m_wndTime.SetWindowPos(nullptr, 5, 5, 100, 30, SWP_NOZORDER | SWP_NOACTIVATE);
  SizeToDisplay();
}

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

void CTimeBar::OnParentNotify(UINT message, LPARAM lParam) {
  if (LOWORD(message) == WM_LBUTTONDOWN && m_wndTime.m_hWnd) {
    CRect r;
    m_wndTime.GetWindowRect(&r);
    ScreenToClient(&r);
    const CPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (r.PtInRect(at) && MCOpusDoc::GetActiveDoc()) {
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
  HMENU popup = ::GetSubMenu(menu.m_hMenu, 0);
  if (!popup) return;
  ::CheckMenuItem(popup, kCmdUnits, MF_BYCOMMAND | (m_wndTime.GetUnitsVisible() ? MF_CHECKED : MF_UNCHECKED));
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

void CTimeBar::OnBackground() {
  CColorDialog dlg(m_wndTime.GetBackgroundColor(), 0, this);
  if (dlg.DoModal() != IDOK) return;
  m_wndTime.SetBackgroundColor(dlg.GetColor());
  m_wndTime.Invalidate();
}

BOOL CTimeBar::PickFont(CFont* current, COLORREF color, CFont*& chosen, COLORREF& chosenColor) {
  LOGFONT lf{};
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

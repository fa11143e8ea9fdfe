// The composition window through the editor's start-up: tracks, snap lines
// and undo, the work area's mouse and keys, zoom and scrolling, the file
// commands with their dialogs, the build, a wave kept open for a
// composition, and pictures.
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <cstring>
#include <functional>
#include <string>

#include "platform/path.h"
#include "platform/profile.h"
#include "platform/wave_testing.h"
#include "sonmira/bars.h"
#include "sonmira/composer.h"
#include "sonmira/controls.h"
#include "support.h"

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string ReadAll(const std::string& path) {
  std::string out;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
  }
  return out;
}

// Answers the modal dialog of that title once it shows.
void WhenShown(const char* title, std::function<void(HWND)> act, int tries = 200) {
  QTimer::singleShot(5, [title, act, tries] {
    if (HWND d = FindWindow(WC_DIALOG, title)) {
      act(d);
    } else if (tries > 0) {
      WhenShown(title, act, tries - 1);
    }
  });
}

void Click(HWND dlg, int id) { SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id)); }

// The file the next common dialog chooses (empty: Cancel).
std::string& NextFile() {
  static std::string file;
  return file;
}
BOOL ChooseFile(const char*, void* record) {
  auto* ofn = (OPENFILENAME*)record;
  if (NextFile().empty()) return FALSE;
  std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", NextFile().c_str());
  return TRUE;
}

struct Composer : ::testing::Test {
  std::string dir;
  EditorRun* run = nullptr;
  PfCommonDialogHook oldHook = nullptr;
  void SetUp() override {
    dir = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    WritePrivateProfileString("WaveEditor", "HasComposer", "Yes", LV_PROFILE);
    run = new EditorRun();
    ASSERT_EQ(run->started, 1);
    MoveWindow(Ed().frame, 0, 0, 1000, 700, TRUE);
    oldHook = PfSetCommonDialogHook(ChooseFile);
    Boxes().clear();
    Pump();
  }
  void TearDown() override {
    PfSetCommonDialogHook(oldHook);
    BoxAnswer() = 0;
    for (int i = 0; i < obj_GetWaveCount(); ++i) obj_GetWave(0, i)->modified = 0;
    for (HWND w : Ed().windows)
      if (IsComposerWindow(w)) SetModified(w, 0);
    delete run;
  }
  static void Command(UINT id) {
    SendMessage(Ed().frame, WM_COMMAND, id, 0);
    Pump();
  }
  std::string Sox(const std::string& name, const std::string& format, const std::string& effects) {
    const std::string path = dir + "/" + name;
    EXPECT_EQ(system(("sox -D -n " + format + " '" + path + "' " + effects).c_str()), 0);
    return path;
  }
  HWND OpenWave(const std::string& path) {
    OpenFiles({path});
    Pump();
    return ActiveChild();
  }
  // File New, answered "Wave Composition File".
  HWND NewComposition() {
    WhenShown("New", [](HWND d) {
      Click(d, 1003);
      Click(d, IDOK);
    });
    Command(100);
    HWND c = ActiveChild();
    EXPECT_TRUE(IsComposerWindow(c));
    MoveWindow(c, 0, 0, 800, 400, TRUE);
    Pump();
    return c;
  }
  // Edit Insert, choosing the list entry of the wave window number.
  static void Insert(HWND wave) {
    const int number = WindowNumber(wave);
    WhenShown("Insert Tracks", [number](HWND d) {
      // Every format shown.
      for (int id : {660, 661, 662, 663, 665, 666, 667, 668})
        if (IsDlgButtonChecked(d, id) != BST_CHECKED) Click(d, id);
      const std::string prefix = std::to_string(number) + ":";
      const int count = (int)SendDlgItemMessage(d, 281, LB_GETCOUNT, 0, 0);
      for (int i = 0; i < count; ++i) {
        char text[400] = {};
        SendDlgItemMessage(d, 281, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        if (std::string(text).rfind(prefix, 0) == 0) SendDlgItemMessage(d, 281, LB_SETCURSEL, (WPARAM)i, 0);
      }
      Click(d, IDOK);
    });
    Command(230);
  }
  static ComposerData Data(HWND c) {
    static ComposerData d;
    std::memset(&d, 0, sizeof d);
    EXPECT_TRUE(ComposerSnapshot(c, &d));
    return d;
  }
  static void SetModified(HWND c, int value) {
    HGLOBAL m = (HGLOBAL)GetProp(c, "SWVCMPRP");
    if (auto* d = m ? (ComposerData*)GlobalLock(m) : nullptr) {
      d->modified = value;
      GlobalUnlock(m);
    }
  }
  static void Mouse(HWND work, UINT message, int x, int y, WPARAM keys = 0) {
    SendMessage(work, message, keys, MAKELPARAM(x, y));
  }
};

}  // namespace

TEST_F(Composer, SixtyFourTracksSixteenSnapLinesAndTwelveUndoLevels) {
  HWND wave = OpenWave(Sox("a.wav", "-r 22050 -c 1 -b 16", "synth 1 sine 440"));
  HWND c = NewComposition();
  EXPECT_EQ(Ed().kind, 2);
  for (int i = 0; i < 65; ++i) Insert(wave);
  ComposerData d = Data(c);
  EXPECT_EQ(d.trackCount, 64) << "the 65th track is not added";
  EXPECT_EQ(d.undoCount, 12);
  EXPECT_EQ(d.format.samplesPerSec, 22050u) << "the first track's format";
  EXPECT_EQ(d.uniform, 1);
  // Twelve undos bring back twelve tracks; a thirteenth finds nothing.
  for (int i = 0; i < 13; ++i) Command(200);
  EXPECT_EQ(Data(c).trackCount, 52);
  // Snap lines: sixteen, the seventeenth refused; removing needs a selected one.
  for (int i = 0; i < 17; ++i) Command(361);
  EXPECT_EQ(Data(c).snapCount, 16);
  Boxes().clear();
  Command(362);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Please select a snap line first.");
  EXPECT_EQ(Data(c).snapCount, 16);
  // The Undo item names the last change.
  char text[64] = {};
  GetMenuString(Ed().menu, 200, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Undo Snap Line");
}

TEST_F(Composer, FormatChangesAndTrackChangesRecomputeTheUniformFlag) {
  HWND a = OpenWave(Sox("a.wav", "-r 22050 -c 1 -b 16", "synth 0.5 sine 440"));
  HWND b = OpenWave(Sox("b.wav", "-r 11025 -c 2 -b 8", "synth 0.5 sine 440"));
  HWND c = NewComposition();
  Insert(a);
  // A wave of another format is asked for: Cancel leaves it out.
  BoxAnswer() = IDCANCEL;
  Insert(b);
  EXPECT_EQ(Data(c).trackCount, 1);
  BoxAnswer() = IDOK;
  Insert(b);
  BoxAnswer() = 0;
  EXPECT_EQ(Data(c).trackCount, 2);
  EXPECT_EQ(Data(c).uniform, 0);
  // Removing the odd track (asked for each selected track) makes it uniform again.
  HWND work = Data(c).work;
  Mouse(work, WM_RBUTTONDOWN, 5, 14 + 5);
  Mouse(work, WM_RBUTTONUP, 5, 14 + 5);
  EXPECT_EQ(Data(c).tracks[1].state, kTrackSelected);
  BoxAnswer() = IDYES;
  Boxes().clear();
  Command(231);
  BoxAnswer() = 0;
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Data(c).trackCount, 1);
  EXPECT_EQ(Data(c).uniform, 1);
  // The composition's format set apart from its tracks: not uniform any more.
  WhenShown("Modify Format", [](HWND d) {
    SetDlgItemText(d, 711, "44100");
    Click(d, IDOK);
  });
  Command(214);
  EXPECT_EQ(Data(c).format.samplesPerSec, 44100u);
  EXPECT_EQ(Data(c).uniform, 0);
  Command(200);
  EXPECT_EQ(Data(c).format.samplesPerSec, 22050u);
  EXPECT_EQ(Data(c).uniform, 1);
}

TEST_F(Composer, DragsStopAtZeroKeepDistancesAndSnapByMode) {
  HWND wave = OpenWave(Sox("a.wav", "-r 8000 -c 1 -b 16", "synth 2 sine 440"));
  HWND c = NewComposition();
  Insert(wave);
  Insert(wave);
  const ComposerData d0 = Data(c);
  ASSERT_GT(d0.workWidth, 100);
  HWND work = d0.work;
  const double msPerColumn = (double)d0.viewSize / d0.workWidth;
  // Dragged right 50 columns, then far left: it stops at 0.
  Mouse(work, WM_LBUTTONDOWN, 2, 5);
  EXPECT_EQ(Data(c).tracks[0].state, kTrackDragged);
  Mouse(work, WM_MOUSEMOVE, 52, 5);
  EXPECT_NEAR(Data(c).tracks[0].start, 50 * msPerColumn, msPerColumn);
  // The bottom bar's fields while the track moves alone: its start and
  // length, the view's span, the tracks' span, the time under the pointer.
  CompositionDisplay shown;
  ASSERT_TRUE(CompositionDisplayOf(c, &shown));
  EXPECT_EQ(shown.moveStart, Data(c).tracks[0].start);
  EXPECT_EQ(shown.moveLength, 2000);
  EXPECT_EQ(shown.span, d0.viewSize);
  EXPECT_EQ(shown.buildLength, Data(c).tracks[0].start + 2000);
  EXPECT_EQ(shown.position, (long)(52 * msPerColumn));
  Mouse(work, WM_MOUSEMOVE, 0, 5);
  EXPECT_EQ(Data(c).tracks[0].start, 0);
  Mouse(work, WM_LBUTTONUP, 0, 5);
  EXPECT_EQ(Data(c).tracks[0].state, kTrackNormal);
  // Both selected with the right button move together and keep their distance.
  Mouse(work, WM_LBUTTONDOWN, 2, 14 + 5);
  Mouse(work, WM_MOUSEMOVE, 102, 14 + 5);
  Mouse(work, WM_LBUTTONUP, 102, 14 + 5);
  for (int row : {0, 1}) {
    Mouse(work, WM_RBUTTONDOWN, 5, row * 14 + 5);
    Mouse(work, WM_RBUTTONUP, 5, row * 14 + 5);
  }
  const int32_t gap = Data(c).tracks[1].start - Data(c).tracks[0].start;
  ASSERT_GT(gap, 0);
  const int x1 = CompColumn(&d0, Data(c).tracks[1].start) + 2;
  Mouse(work, WM_LBUTTONDOWN, x1, 14 + 5);
  Mouse(work, WM_MOUSEMOVE, x1 - 300, 14 + 5);
  Mouse(work, WM_LBUTTONUP, x1 - 300, 14 + 5);
  EXPECT_EQ(Data(c).tracks[0].start, 0);
  EXPECT_EQ(Data(c).tracks[1].start - Data(c).tracks[0].start, gap);
  // Deselected with Delete; a snap line at 10 s.
  SendMessage(c, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Data(c).tracks[0].state, kTrackNormal);
  Command(361);
  {
    HGLOBAL m = (HGLOBAL)GetProp(c, "SWVCMPRP");
    auto* d = (ComposerData*)GlobalLock(m);
    d->snapLines[0] = 10000;
    GlobalUnlock(m);
  }
  // Each mode snaps the dragged track's start, end or nothing when it comes
  // within 5 columns of the line.
  // A marker 500 ms into the wave for the Markers mode.
  {
    WaveObject* w = obj_GetWave(1, Data(c).tracks[0].objectId);
    ASSERT_TRUE(w);
    w->markers.count = 1;
    w->markers.position[0] = 4000;
  }
  struct Row {
    UINT mode;
    int32_t aim;    // the start the drag heads for, 3 columns short
    int32_t start;  // after the drag (-1: not snapped)
  } rows[] = {{761, 10000, 10000}, {762, 8000, 8000}, {763, 9500, 9500}, {764, 10000, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    Command(r.mode);
    const ComposerData d = Data(c);
    const int target = CompColumn(&d, r.aim);
    // Taken 10 columns in: away from the snap line, which a press within 3 columns would take.
    const int from = CompColumn(&d, d.tracks[0].start) + 10;
    Mouse(work, WM_LBUTTONDOWN, from, 5);
    Mouse(work, WM_MOUSEMOVE, from + (target - CompColumn(&d, d.tracks[0].start)) - 3, 5);
    Mouse(work, WM_LBUTTONUP, 0, 5);
    if (r.start >= 0)
      EXPECT_EQ(Data(c).tracks[0].start, r.start);
    else
      EXPECT_LT(Data(c).tracks[0].start, 10000 - 2 * msPerColumn);
    // Back to the start for the next mode.
    const int now = CompColumn(&d, Data(c).tracks[0].start) + 10;
    Mouse(work, WM_LBUTTONDOWN, now, 5);
    Mouse(work, WM_MOUSEMOVE, 0, 5);
    Mouse(work, WM_LBUTTONUP, 0, 5);
  }
  // A drag is one undo level, made when it starts.
  const int levels = Data(c).undoCount;
  Mouse(work, WM_LBUTTONDOWN, 1, 5);
  EXPECT_EQ(Data(c).undoCount, std::min(12, levels + 1));
  Mouse(work, WM_LBUTTONUP, 1, 5);
}

TEST_F(Composer, ZoomScrollBarsAndTheStrip) {
  HWND c = NewComposition();
  const ComposerData d0 = Data(c);
  ASSERT_GT(d0.workWidth, 0);
  // Zoom In halves down to one millisecond per column; Zoom Out shows the whole line.
  for (int i = 0; i < 20; ++i) Command(350);
  EXPECT_EQ(Data(c).viewSize, d0.workWidth);
  Command(351);
  EXPECT_EQ(Data(c).viewSize, 180000);
  EXPECT_EQ(Data(c).viewOffset, 0);
  // The build-size bar moves in seconds from 30 to 600 and shows the whole line.
  struct Row {
    int code, position, seconds;
  } rows[] = {{SB_LINERIGHT, 0, 181}, {SB_PAGELEFT, 0, 178}, {SB_THUMBPOSITION, 5, 30}, {SB_THUMBTRACK, 900, 600}};
  for (const Row& r : rows) {
    SendMessage(c, WM_HSCROLL, MAKEWPARAM(r.code, r.position), (LPARAM)d0.sizeBar);
    EXPECT_EQ(Data(c).buildSize, r.seconds * 1000) << r.code;
    EXPECT_EQ(Data(c).viewSize, r.seconds * 1000);
    EXPECT_EQ(GetScrollPos(d0.sizeBar, SB_CTL), r.seconds);
    EXPECT_EQ(StripOf(d0.strip)->length, r.seconds * 1000);
  }
  // The strip's steps and pages move the view within 0 .. 600000.
  SendMessage(c, WM_USER + 1, SCROLL_STEP_ON, 0);
  EXPECT_EQ(Data(c).viewOffset, 60000);
  SendMessage(c, WM_USER + 1, SCROLL_PAGE_BACK, 0);
  EXPECT_EQ(Data(c).viewOffset, 0);
  SendMessage(c, WM_USER + 1, SCROLL_BOX_MOVED, 30000);
  EXPECT_EQ(Data(c).viewOffset, 30000);
  EXPECT_EQ(StripOf(d0.strip)->end, 30000 + 600000);
  // The row bar does nothing while the tracks all fit.
  SendMessage(c, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), (LPARAM)d0.rowBar);
  EXPECT_EQ(Data(c).rowOffset, 0);
}

TEST_F(Composer, SaveAndOpenThroughTheirDialogsAndAFailedSaveKeepsUndo) {
  mkdir((dir + "/a folder").c_str(), 0755);
  HWND wave = OpenWave(Sox("a folder/a.wav", "-r 22050 -c 1 -b 16", "synth 0.5 sine 440"));
  HWND c = NewComposition();
  Insert(wave);
  Command(361);
  // Save As names the file; it is written and read back by key.
  const std::string path = dir + "/song.wac";
  NextFile() = path;
  Command(111);
  ComposerData d = Data(c);
  EXPECT_EQ(d.modified, 0);
  EXPECT_EQ(d.undoCount, 0);
  std::string upper = path;
  for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
  EXPECT_STREQ(d.name, upper.c_str());
  // The title and the Window menu's entry name the file once.
  char caption[400] = {};
  GetWindowText(c, caption, sizeof caption);
  const std::string title = "Composer " + std::to_string(d.number) + ":" + upper;
  EXPECT_EQ(std::string(caption), title);
  GetMenuString(Ed().menu, ID_WINDOW_FIRST + 1, caption, sizeof caption, MF_BYCOMMAND);
  EXPECT_EQ(std::string(caption), "&2) " + title);
  // The file names itself and its wave as their files are named.
  const std::string text = ReadAll(path);
  EXPECT_EQ(text.rfind("Wave Composition File: " + path + "\r\n\r\nBuildSize=180000\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nWaveTrack=0 0 " + dir + "/a folder/a.wav\r\n"), std::string::npos) << text;
  // A change that cannot be saved: the user is told, undo and modified stay.
  Command(361);
  ASSERT_EQ(mkdir((path + ".new").c_str(), 0755), 0);
  Boxes().clear();
  Command(110);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("cannot be created"), std::string::npos);
  EXPECT_EQ(Data(c).modified, 1);
  EXPECT_EQ(Data(c).undoCount, 1);
  EXPECT_EQ(ReadAll(path), text);
  rmdir((path + ".new").c_str());
  // Opened in a new window (File Open, answered "Wave Composition File"): the
  // tracks, their starts and the snap lines come back.
  WhenShown("Open", [](HWND d) {
    Click(d, 1003);
    Click(d, IDOK);
  });
  Command(103);
  HWND opened = ActiveChild();
  ASSERT_TRUE(IsComposerWindow(opened));
  ASSERT_NE(opened, c);
  const ComposerData o = Data(opened);
  EXPECT_EQ(o.trackCount, 1);
  EXPECT_EQ(o.snapCount, 1);
  EXPECT_EQ(o.tracks[0].objectId, d.tracks[0].objectId) << "the open wave is used again";
  EXPECT_STREQ(o.name, upper.c_str());
  // A file whose waves cannot be found loads nothing: the new window goes.
  const int windows = WindowCount();
  FILE* f = fopen((dir + "/gone.wac").c_str(), "wb");
  fputs("WaveTrack=0 0 /NO/SUCH/WAVE.WAV\r\n", f);
  fclose(f);
  NextFile() = dir + "/gone.wac";
  WhenShown("Open", [](HWND d) {
    Click(d, 1003);
    Click(d, IDOK);
  });
  Command(103);
  EXPECT_EQ(WindowCount(), windows);
}

// The New and Insert Tracks boxes open centred on the editor's frame, clear of
// its menu bar.
TEST_F(Composer, TheNewAndInsertTracksBoxesOpenCentredOnTheEditor) {
  MoveWindow(Ed().frame, 120, 90, 1000, 700, TRUE);
  Pump();
  OpenWave(Sox("a.wav", "-r 22050 -c 1 -b 16", "synth 0.5 sine 440"));
  RECT frame;
  GetWindowRect(Ed().frame, &frame);
  std::vector<RECT> boxes;
  WhenShown("New", [&boxes](HWND d) {
    RECT r;
    GetWindowRect(d, &r);
    boxes.push_back(r);
    Click(d, 1003);
    Click(d, IDOK);
  });
  ASSERT_TRUE(ClickMenu("&File", "&New..."));
  ASSERT_TRUE(IsComposerWindow(ActiveChild()));
  WhenShown("Insert Tracks", [&boxes](HWND d) {
    RECT r;
    GetWindowRect(d, &r);
    boxes.push_back(r);
    Click(d, IDCANCEL);
  });
  ASSERT_TRUE(ClickMenu("&Edit", "&Insert..."));
  ASSERT_EQ(boxes.size(), 2u);
  for (const RECT& r : boxes) {
    EXPECT_NEAR((r.left + r.right) / 2, (frame.left + frame.right) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, (frame.top + frame.bottom) / 2, 1);
  }
}

TEST_F(Composer, AWaveAUsedByACompositionStaysOpenUntilTheCompositionCloses) {
  HWND wave = OpenWave(Sox("a.wav", "-r 22050 -c 1 -b 16", "synth 0.5 sine 440"));
  HWND c = NewComposition();
  Insert(wave);
  // Closing the wave's window only minimises it: the track stays.
  SendMessage(wave, WM_CLOSE, 0, 0);
  Pump();
  ASSERT_TRUE(IsWindow(wave));
  EXPECT_TRUE(IsIconic(wave));
  EXPECT_EQ(obj_GetWaveCount(), 1);
  EXPECT_EQ(Data(c).trackCount, 1);
  // The composition closes (not saved): the wave goes with it.
  BoxAnswer() = IDNO;
  SendMessage(c, WM_CLOSE, 0, 0);
  Pump();
  BoxAnswer() = 0;
  EXPECT_FALSE(IsWindow(c));
  EXPECT_FALSE(IsWindow(wave));
  EXPECT_EQ(obj_GetWaveCount(), 0);
}

TEST_F(Composer, ComposeMixesTheTracksIntoANewWaveLikeSox) {
  const std::string a = Sox("a.wav", "-r 8000 -c 1 -b 16", "synth 0.5 sine 440 vol 0.4");
  const std::string b = Sox("b.wav", "-r 8000 -c 1 -b 16", "synth 0.25 sine 660 vol 0.4");
  HWND wa = OpenWave(a);
  HWND wb = OpenWave(b);
  HWND c = NewComposition();
  Insert(wa);
  Insert(wb);
  NextFile() = dir + "/built.wav";
  Command(232);
  HWND built = ActiveChild();
  ASSERT_TRUE(IsWaveWindow(built));
  const std::string out = PfResolvePath((dir + "/built.wav").c_str());
  EXPECT_EQ(Shell("soxi -s '" + out + "'"), "4000\n");
  ASSERT_EQ(system(("sox -m -v 1 '" + a + "' -v 1 '" + b + "' '" + dir + "/sox.wav'").c_str()), 0);
  EXPECT_EQ(Shell("sox '" + out + "' -t raw - | md5sum"), Shell("sox '" + dir + "/sox.wav' -t raw - | md5sum"));
  // The composition is not changed by building.
  EXPECT_EQ(Data(c).trackCount, 2);
}

TEST_F(Composer, Pictures) {
  HWND a = OpenWave(Sox("drums.wav", "-r 22050 -c 1 -b 16", "synth 20 sine 440"));
  HWND b = OpenWave(Sox("voice.wav", "-r 22050 -c 1 -b 16", "synth 35 sine 300"));
  HWND c = NewComposition();
  Insert(a);
  Insert(b);
  Insert(a);
  HWND work = Data(c).work;
  // The second track starts later, the third is selected; two snap lines.
  const ComposerData d = Data(c);
  const int x = CompColumn(&d, 0) + 2;
  Mouse(work, WM_LBUTTONDOWN, x, 14 + 5);
  Mouse(work, WM_MOUSEMOVE, x + 100, 14 + 5);
  Mouse(work, WM_LBUTTONUP, x + 100, 14 + 5);
  Mouse(work, WM_RBUTTONDOWN, x, 28 + 5);
  Mouse(work, WM_RBUTTONUP, x, 28 + 5);
  Command(361);
  Command(351);
  Command(361);
  Pump();
  // Saved apart for each screen scale the run has.
  const char* scale = getenv("QT_SCALE_FACTOR");
  const std::string suffix = scale && *scale ? std::string("-scale") + scale : "";
  EXPECT_TRUE(PfSaveWindowPng(c, PicturePath(("composer" + suffix + ".png").c_str()).c_str()));
  EXPECT_TRUE(PfSaveWindowPng(Ed().frame, PicturePath(("composer-frame" + suffix + ".png").c_str()).c_str()));
  // The work area shows the bars in their colours: a plain, a moved and a selected one.
  const int y0 = 2 + 5, y2 = 28 + 2 + 5;
  HDC dc = GetDC(work);
  EXPECT_EQ(GetPixel(dc, 3, y0), grp_BrushColour(804));
  EXPECT_EQ(GetPixel(dc, 3, y2), grp_BrushColour(808));
  ReleaseDC(work, dc);
}

TEST_F(Composer, KeysDoubleClickSnapLineDragsAndAnEmptyCompositionThatStaysOpen) {
  HWND wave = OpenWave(Sox("a.wav", "-r 8000 -c 1 -b 16", "synth 2 sine 440"));
  HWND c = NewComposition();
  Insert(wave);
  const ComposerData d0 = Data(c);
  HWND work = d0.work;
  // Shift over a track's bar presses there; the arrows drag it, faster and
  // faster; Shift up lets go.
  POINT p{10, 5};
  ClientToScreen(work, &p);
  SetCursorPos(p.x, p.y);
  SendMessage(c, WM_KEYDOWN, VK_SHIFT, 0);
  EXPECT_EQ(Data(c).dragMode, kDragTracks);
  // Eight steps of 1 column, then steps of 2: 12 columns, each step truncated to whole ms.
  for (int i = 0; i < 10; ++i) SendMessage(c, WM_KEYDOWN, VK_RIGHT, 0);
  SendMessage(c, WM_KEYUP, VK_SHIFT, 0);
  EXPECT_EQ(Data(c).dragMode, kDragNone);
  const double msPerColumn = (double)d0.viewSize / d0.workWidth;
  EXPECT_NEAR(Data(c).tracks[0].start, 12 * msPerColumn, 10);
  // Ctrl held: a press toggles the track's selection instead of dragging it.
  SendMessage(c, WM_KEYDOWN, VK_CONTROL, 0);
  const int x = CompColumn(&d0, Data(c).tracks[0].start) + 3;
  Mouse(work, WM_LBUTTONDOWN, x, 5);
  EXPECT_EQ(Data(c).dragMode, kDragCtrl);
  Mouse(work, WM_LBUTTONUP, x, 5);
  SendMessage(c, WM_KEYUP, VK_CONTROL, 0);
  EXPECT_EQ(Data(c).tracks[0].state, kTrackSelected);
  EXPECT_EQ(Data(c).ctrlMode, 0);
  // Two snap lines; the first dragged past the second: they are sorted again.
  Command(361);
  Command(350);
  Command(361);
  Command(351);
  ComposerData d = Data(c);
  ASSERT_EQ(d.snapCount, 2);
  const int32_t low = d.snapLines[0], high = d.snapLines[1];
  ASSERT_LT(low, high);
  const int from = CompColumn(&d, low);
  Mouse(work, WM_LBUTTONDOWN, from, 100);
  EXPECT_EQ(Data(c).dragMode, kDragSnapLine);
  Mouse(work, WM_MOUSEMOVE, CompColumn(&d, high) + 20, 100);
  Mouse(work, WM_LBUTTONUP, CompColumn(&d, high) + 20, 100);
  d = Data(c);
  EXPECT_EQ(d.snapLines[0], high);
  EXPECT_GT(d.snapLines[1], high);
  EXPECT_EQ(d.selectedSnap, 1) << "the dragged line stays selected";
  // A double click on the track's name brings its wave's window back.
  ShowWindow(wave, SW_MINIMIZE);
  SendMessage(c, WM_LBUTTONDBLCLK, 0, MAKELPARAM(40, 23 + 5));
  Pump();
  EXPECT_EQ(ActiveChild(), wave);
  EXPECT_FALSE(IsIconic(wave));
  // A composition without tracks is never written: Yes to the close question
  // keeps it open.
  HWND empty = NewComposition();
  Command(361);
  EXPECT_EQ(Data(empty).modified, 1);
  BoxAnswer() = IDYES;
  SendMessage(empty, WM_CLOSE, 0, 0);
  Pump();
  BoxAnswer() = 0;
  EXPECT_TRUE(IsWindow(empty));
}

// Closing the window of a wave that a composition uses, the ways a user
// closes it (File Close, the window's close box), minimises it.
TEST_F(Composer, ClosingAUsedWavesWindowFromTheMenuMinimisesIt) {
  HWND wave = OpenWave(Sox("a.wav", "-r 22050 -c 1 -b 16", "synth 0.5 sine 440"));
  HWND c = NewComposition();
  Insert(wave);
  ActivateWindow(wave, -1, true);
  Pump();
  ASSERT_EQ(ActiveChild(), wave);
  ASSERT_TRUE(ClickMenu("&File", "&Close"));
  ASSERT_TRUE(IsWindow(wave));
  EXPECT_TRUE(IsIconic(wave)) << "File Close";
  ActivateWindow(wave, -1, true);
  Pump();
  ASSERT_FALSE(IsIconic(wave));
  SendMessage(wave, WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump();
  ASSERT_TRUE(IsWindow(wave));
  EXPECT_TRUE(IsIconic(wave)) << "the close box";
  // Maximised first.
  ActivateWindow(wave, -1, true);
  ShowWindow(wave, SW_MAXIMIZE);
  Pump();
  ASSERT_TRUE(ClickMenu("&File", "&Close"));
  ASSERT_TRUE(IsWindow(wave));
  EXPECT_TRUE(IsIconic(wave)) << "File Close of the maximised window";
  EXPECT_EQ(Data(c).trackCount, 1);
}

namespace {

// The samples of a wave file as 16-bit values (through sox).
std::vector<int16_t> SoxSamples(const std::string& path) {
  const std::string raw = Shell("sox '" + path + "' -t raw -e signed -b 16 -");
  std::vector<int16_t> v(raw.size() / 2);
  std::memcpy(v.data(), raw.data(), v.size() * 2);
  return v;
}

void ClickButton(HWND bar, int id) {
  HWND b = GetDlgItem(bar, id);
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

bool PumpUntil(const std::function<bool()>& done, int ms = 8000) {
  for (int waited = 0; waited < ms; waited += 2) {
    Pump();
    if (done()) return true;
    usleep(2000);
  }
  return done();
}

// The test devices: the wave output writes what it plays into a file.
struct OutputFile {
  explicit OutputFile(const std::string& path) {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    setenv("PF_MEDIA_WAVE_OUT_FILE", path.c_str(), 1);
    // At the real rate: the play outlasts the pumps that start it.
    unsetenv("PF_MEDIA_WAVE_FILE_SPEED");
    EXPECT_TRUE(PfWaveTestReset());
  }
  // Closes the file.
  ~OutputFile() { Close(); }
  void Close() {
    unsetenv("PF_MEDIA_WAVE_OUT_FILE");
    unsetenv("PF_MEDIA_WAVE_FILE_SPEED");
    // The file is complete once the device has stopped.
    EXPECT_TRUE(PumpUntil([] { return PfWaveTestReset(); }));
  }
};

}  // namespace

// Play in a composition window plays its tracks mixed through the wave
// output, with the transport's displays as for a wave; what reaches the
// device is the composition's build. Stop ends it at once.
TEST_F(Composer, PlayMixesTheTracksThroughTheWaveOutputLikeTheBuild) {
  const std::string out = dir + "/played.wav";
  OutputFile device(out);
  HWND wa = OpenWave(Sox("a.wav", "-r 22050 -c 1 -b 16", "synth 0.5 sine 440 vol 0.4"));
  HWND wb = OpenWave(Sox("b.wav", "-r 22050 -c 1 -b 16", "synth 0.3 sine 660 vol 0.7"));
  HWND c = NewComposition();
  Insert(wa);
  Insert(wb);
  NextFile() = dir + "/built.wav";
  Command(232);
  NextFile().clear();
  ActivateWindow(c, -1, true);
  Pump();
  ASSERT_EQ(ActiveChild(), c);
  HWND bottom = Ed().bars[2];
  ASSERT_TRUE(ButtonOf(GetDlgItem(bottom, 151))->enabled);
  EXPECT_FALSE(ButtonOf(GetDlgItem(bottom, 154))->enabled);
  ClickButton(bottom, 151);
  Pump();
  ASSERT_EQ(CommonTrackState(c), 1) << "playing";
  EXPECT_TRUE(ButtonOf(GetDlgItem(bottom, 154))->enabled);
  EXPECT_TRUE(ButtonOf(GetDlgItem(bottom, 153))->enabled);
  EXPECT_FALSE(IsWindowEnabled(Ed().client));
  EXPECT_EQ(DisplayTimerCount(), 1);
  EXPECT_TRUE(PfSaveWindowPng(Ed().frame, PicturePath("composition_playing.png").c_str()));
  ASSERT_TRUE(PumpUntil([&] { return CommonTrackState(c) == 0; }));
  EXPECT_FALSE(ButtonOf(GetDlgItem(bottom, 154))->enabled);
  EXPECT_TRUE(IsWindowEnabled(Ed().client));
  EXPECT_EQ(DisplayTimerCount(), 0);
  device.Close();
  const std::vector<int16_t> built = SoxSamples(PfResolvePath((dir + "/built.wav").c_str()));
  std::vector<int16_t> played = SoxSamples(out);
  // The device's own start may write some silence first; the build's own
  // silent start is passed over too.
  size_t s = 0;
  while (s < played.size() && played[s] == 0) ++s;
  ASSERT_EQ(built.size(), 11025u);
  ASSERT_GE(played.size(), s + built.size());
  size_t b = 0;
  while (b < built.size() && built[b] == 0) ++b;
  for (size_t i = b; i < built.size(); ++i)
    ASSERT_EQ(played[s + i - b], built[i]) << i << " (played from " << s << ", " << played.size() << " samples)";

  // Stop from the bar ends a play at once.
  OutputFile again(dir + "/stopped.wav");
  ClickButton(bottom, 151);
  Pump();
  ASSERT_EQ(CommonTrackState(c), 1);
  ClickButton(bottom, 154);
  Pump();
  EXPECT_EQ(CommonTrackState(c), 0);
  EXPECT_FALSE(ButtonOf(GetDlgItem(bottom, 154))->enabled);
  EXPECT_TRUE(IsWindowEnabled(Ed().client));
}

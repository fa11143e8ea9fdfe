// The score view end to end on the anchor file (make_anchor_midi.py: 900
// bars of 4/4, 8,100 three-note chords on one staff, a melody and a bass;
// written into a temporary folder when the benchmark runs). One headless
// process with the plug-in loaded through the program's loader and files
// opened through the program's document manager, with the steps it takes
// after reading (staves named, the file announced, the views' frames made):
//   - the file opened in the score view (read, notated, paginated) and every
//     page printed to PDF, as in a process just started (after the threads
//     freeing documents closed before it have ended): goal under 0.32 s; its
//     parts printed beside it:
//     reading alone (the reference), notation (goal 0.1 s), layout (0.1 s),
//     the PDF (0.12 s);
//   - the read and the open once more, each after the threads freeing the
//     documents closed before it have ended (they share the allocator);
//   - a page redrawn at zoom 1: goal under 16 ms, beside a plain view of
//     cells of the same size;
//   - a note added in measure 450 in one undo step (prepare, notate, finish,
//     repaginate, invalidate): goal under 20 ms.
// --staves 16 copies the chord staff into 14 staves more: a size figure
// without goal. Every figure is printed with the machine's load.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

#include "app/AppSeams.h"
#include "app/MCHeap.h"
#include "grafton/CAutoNote.h"
#include "grafton/CGrafton.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CNotationHost.h"
#include "grafton/CPaginate.h"
#include "grafton/DisplayDump.h"
#include "grafton/MCLayout.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/midifile/MCMidiFile.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/registry/CPlugin.h"
#include "kernwood/spine/FCValues.h"
#include "platform/debug.h"
#include "platform/framework.h"
#include "platform/graphics_qt.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "sequencer/Sequencer.h"
#include "view_bench_host.h"

#ifndef SUITE_SOURCE_DIR
#define SUITE_SOURCE_DIR "."
#endif
#ifndef GRAFTON_PLUGIN
#define GRAFTON_PLUGIN "bin/PlugIns/Grafton.so"
#endif

namespace {

int g_staves = 3;
std::string g_midi;  // --midi FILE: opened in place of the anchor
std::string g_folder;
CWinApp* g_app = nullptr;
CMDIFrameWnd* g_main = nullptr;

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// Without a screen nobody answers a box: its text goes to standard error and
// it takes its default answer.
int QuietBox(HWND, const char* text, const char* caption, UINT type) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  return PfDefaultMessageBoxAnswer(type);
}

void Pump() {
  for (int i = 0; i < 3; ++i) PfUiProcessPending();
}

// The anchor file, written once per run; with 16 staves the chord track is
// copied 13 times.
const std::string& AnchorFile() {
  static std::string path;
  if (!path.empty() || g_folder.empty()) return path;
  if (!g_midi.empty()) return path = g_midi;
  const std::string out = g_folder + "/anchor.mid";
  std::string command =
      std::string("/usr/bin/python3 ") + SUITE_SOURCE_DIR + "/bench/make_anchor_midi.py '" + out + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return path;
  if (g_staves < 3) {
    command = "/usr/bin/python3 -c \"import mido, sys; f = mido.MidiFile(sys.argv[1]); f.tracks = f.tracks[:" +
              std::to_string(g_staves + 1) + "]; f.save(sys.argv[1])\" '" + out + "'";
    if (std::system(command.c_str()) != 0) return path;
  }
  if (g_staves > 3) {
    command =
        "/usr/bin/python3 -c \"import mido, sys; f = mido.MidiFile(sys.argv[1]); "
        "f.tracks += [mido.MidiTrack(m.copy() for m in f.tracks[1]) for _ in range(" +
        std::to_string(g_staves - 3) + ")]; f.save(sys.argv[1])\" '" + out + "'";
    if (std::system(command.c_str()) != 0) return path;
  }
  path = out;
  std::printf("anchor: %s (%d staves)\n", path.c_str(), g_staves);
  return path;
}

// The program's start: the window layer, the engine, the MIDI reader and the
// plug-in through the loader; a shown main frame of 1000 x 800.
bool StartHost() {
  static int started = 0;
  if (started) return started > 0;
  started = -1;
  char pattern[] = "/tmp/score-output-bench-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  g_folder = pattern;
  setenv("PF_PROFILE_DIR", (g_folder + "/profile").c_str(), 1);
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  PfProfileTestReset();
  PfMediaTestReset();
  PfUiInitialize();
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") PfSetMessageBoxHook(&QuietBox);
  if (PfRegisterSuiteFonts() < 2) return false;
  static const PfStringEntry kStrings[] = {
      {viewbench::IDR_MAIN, "Bench"},
      {viewbench::IDR_SONG, "\nSong\nSong\nSong Files (*.qzm)\n.qzm\nSuite.Song\nSong"},
  };
  static const PfMenuEntry kMenu[] = {
      {MF_POPUP | MF_END, 0, "&File"},
      {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
  };
  AfxRegisterFrameworkStrings();
  RegisterStringTable("score-output-bench", kStrings, std::size(kStrings));
  RegisterMenuTable("score-output-bench", viewbench::IDR_MAIN, kMenu, std::size(kMenu));
  RegisterMenuTable("score-output-bench", viewbench::IDR_SONG, kMenu, std::size(kMenu));
  InitSequencer();
  MCInstallMidiFiles();
  static std::string plugin = GRAFTON_PLUGIN;
  if (CPlugin::InitPlugin(plugin.data()) != 1) return false;
  g_app = new CWinApp("score-output-bench");
  g_main = new CMDIFrameWnd;
  g_main->LoadFrame(viewbench::IDR_MAIN);
  g_app->m_pMainWnd = g_main;
  g_main->MoveWindow(0, 0, 1000, 800);
  g_main->ShowWindow(SW_SHOWNORMAL);
  // The program's document manager and template: a file opens as in the
  // program.
  g_app->m_pDocManager = MCCreateDocManager();
  g_app->AddDocTemplate(MCCreateDocTemplate());
  started = 1;
  return true;
}

CGrafton* ViewOf(CDocument* doc) {
  for (POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr; pos;)
    if (auto* view = dynamic_cast<CGrafton*>(doc->GetNextView(pos))) return view;
  return nullptr;
}

MCOpusDoc* OpenAnchor(CGrafton** view) {
  auto* doc = dynamic_cast<MCOpusDoc*>(g_app->OpenDocumentFile(AnchorFile().c_str()));
  *view = ViewOf(doc);
  if (*view) {
    (*view)->GetParentFrame()->ActivateFrame(SW_SHOWMAXIMIZED);
    Pump();
  }
  return doc;
}

void Close(MCOpusDoc* doc) {
  if (doc) doc->OnCloseDocument();
  Pump();
}

// A closed document is freed on a thread of its own; the next iteration's
// reading then shares the allocator with it. The quiet variants wait for
// those threads (at most 30 s) before they time anything.
void WaitForClosedDocuments() {
  for (int i = 0; i < 30000 && MCOpusDoc::GetCloseThreadCount(); ++i) usleep(1000);
}

std::string g_pdf;
BOOL AnswerPrint(const char* kind, void* record) {
  if (!strcmp(kind, "print")) {
    // SCORE_OUTPUT_A4 prints on A4 paper, SCORE_OUTPUT_LETTER on Letter
    // (the score laid out again for it).
    const short paper = getenv("SCORE_OUTPUT_A4") ? DMPAPER_A4 : getenv("SCORE_OUTPUT_LETTER") ? DMPAPER_LETTER : 0;
    if (paper) {
      auto* pd = (PRINTDLG*)record;
      if (pd->hDevMode) {
        auto* dm = (DEVMODE*)GlobalLock(pd->hDevMode);
        if (dm) {
          dm->dmFields |= DM_PAPERSIZE;
          dm->dmPaperSize = paper;
          GlobalUnlock(pd->hDevMode);
        }
      } else {
        pd->hDevMode = GlobalAlloc(GHND, sizeof(DEVMODE));
        auto* dm = (DEVMODE*)GlobalLock(pd->hDevMode);
        dm->dmSize = sizeof(DEVMODE);
        dm->dmFields = DM_PAPERSIZE | DM_ORIENTATION;
        dm->dmOrientation = DMORIENT_PORTRAIT;
        dm->dmPaperSize = paper;
        GlobalUnlock(pd->hDevMode);
      }
    }
    return TRUE;
  }
  if (!strcmp(kind, "save")) {
    auto* ofn = (OPENFILENAME*)record;
    strncpy(ofn->lpstrFile, g_pdf.c_str(), ofn->nMaxFile - 1);
    return TRUE;
  }
  return FALSE;
}

// Every page of the view's layout printed to a PDF file.
void PrintAll(CGrafton* view) {
  g_pdf = g_folder + "/anchor.pdf";
  PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerPrint);
  view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
  PfSetCommonDialogHook(old);
}

#define NEED_HOST(state)                                                                         \
  if (!StartHost()) return state.SkipWithError("the plug-in or the fonts could not be started"); \
  if (AnchorFile().empty()) return state.SkipWithError("python3-mido could not write the anchor file")

// The reference: the file read into a document alone.
void BM_ReadAnchor(benchmark::State& state) {
  NEED_HOST(state);
  for (auto _ : state) {
    CNotationHost host;
    if (!host.OpenMidiFile(AnchorFile().c_str())) return state.SkipWithError("the anchor file was not read");
  }
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReadAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same with no document being freed meanwhile.
void BM_ReadAnchorQuiet(benchmark::State& state) {
  NEED_HOST(state);
  for (auto _ : state) {
    state.PauseTiming();
    WaitForClosedDocuments();
    auto host = std::make_unique<CNotationHost>();
    state.ResumeTiming();
    if (!host->OpenMidiFile(AnchorFile().c_str())) return state.SkipWithError("the anchor file was not read");
    state.PauseTiming();
    host.reset();
    state.ResumeTiming();
  }
  state.counters["load"] = Load();
}
BENCHMARK(BM_ReadAnchorQuiet)->Unit(benchmark::kMillisecond)->Iterations(3);

// Notation alone, after reading.
void BM_NotateAnchor(benchmark::State& state) {
  NEED_HOST(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<CNotationHost>();
    if (!host->OpenMidiFile(AnchorFile().c_str())) return state.SkipWithError("the anchor file was not read");
    state.ResumeTiming();
    host->Notate();
    state.PauseTiming();
    host.reset();
    state.ResumeTiming();
  }
  state.counters["load"] = Load();
}
BENCHMARK(BM_NotateAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opened in the score view: read, notated, paginated, shown; quiet, with
// no document being freed meanwhile.
void OpenInScoreView(benchmark::State& state, bool quiet) {
  NEED_HOST(state);
  int pages = 0;
  for (auto _ : state) {
    if (quiet) {
      state.PauseTiming();
      WaitForClosedDocuments();
      state.ResumeTiming();
    }
    CGrafton* view = nullptr;
    MCOpusDoc* doc = OpenAnchor(&view);
    state.PauseTiming();
    if (!view) return state.SkipWithError("the score view did not open");
    pages = view->GetSelectedLayout() ? view->GetSelectedLayout()->GetNumberOfPages() : 0;
    Close(doc);
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
  state.counters["load"] = Load();
}
void BM_OpenInScoreView(benchmark::State& state) { OpenInScoreView(state, false); }
BENCHMARK(BM_OpenInScoreView)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_OpenInScoreViewQuiet(benchmark::State& state) { OpenInScoreView(state, true); }
BENCHMARK(BM_OpenInScoreViewQuiet)->Unit(benchmark::kMillisecond)->Iterations(3);

// The layout alone: the opened score paginated again from the start.
void BM_LayoutAnchor(benchmark::State& state) {
  NEED_HOST(state);
  CGrafton* view = nullptr;
  MCOpusDoc* doc = OpenAnchor(&view);
  if (!view) return state.SkipWithError("the score view did not open");
  for (auto _ : state) {
    CClientDC dc(view);
    view->OnPrepareDC(&dc, nullptr);
    CPaginate* paginate = view->GetPaginate();
    paginate->SetCurrentLayout(view->GetSelectedLayout(), (unsigned char)view->GetSelectedLayoutIndex());
    paginate->SetNotateInfo(&view->GetAutoNote()->GetNotateInfo(), &view->GetAutoNote()->GetDirtyRect());
    paginate->SetRepaginateAll(1);
    ECPerformanceLock lock(doc->GetBaseEvent());
    paginate->Prepare(&dc);
    paginate->BeginPaginate(1);
  }
  state.counters["load"] = Load();
  Close(doc);
}
BENCHMARK(BM_LayoutAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every page of the opened score printed to PDF.
void BM_PrintAnchorToPdf(benchmark::State& state) {
  NEED_HOST(state);
  CGrafton* view = nullptr;
  MCOpusDoc* doc = OpenAnchor(&view);
  if (!view) return state.SkipWithError("the score view did not open");
  for (auto _ : state) PrintAll(view);
  // SCORE_OUTPUT_PDF names a file the printed PDF is copied to, to compare
  // the pages of two builds.
  if (const char* keep = getenv("SCORE_OUTPUT_PDF")) {
    std::error_code ignored;
    std::filesystem::copy_file(g_pdf, keep, std::filesystem::copy_options::overwrite_existing, ignored);
  }
  state.counters["pages"] = view->GetSelectedLayout()->GetNumberOfPages();
  state.counters["load"] = Load();
  Close(doc);
}
BENCHMARK(BM_PrintAnchorToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole road: opened in the score view and printed, as in a process
// that has just started: no document closed before it is still being freed.
void BM_OpenAndPrintAnchor(benchmark::State& state) {
  NEED_HOST(state);
  for (auto _ : state) {
    state.PauseTiming();
    WaitForClosedDocuments();
    state.ResumeTiming();
    CGrafton* view = nullptr;
    MCOpusDoc* doc = OpenAnchor(&view);
    if (!view) return state.SkipWithError("the score view did not open");
    PrintAll(view);
    state.PauseTiming();
    Close(doc);
    state.ResumeTiming();
  }
  state.counters["goal_ms"] = 320;
  state.counters["load"] = Load();
}
BENCHMARK(BM_OpenAndPrintAnchor)->Unit(benchmark::kMillisecond)->Iterations(1);

// A page of the notated score redrawn at zoom 1, and the plain view of
// cells of the same size beside it.
void BM_RedrawPageAtZoom1(benchmark::State& state) {
  NEED_HOST(state);
  CGrafton* view = nullptr;
  MCOpusDoc* doc = OpenAnchor(&view);
  if (!view) return state.SkipWithError("the score view did not open");
  view->SetZoom(100);
  Pump();
  for (auto _ : state) viewbench::Redraw(view);
  CRect client;
  view->GetClientRect(&client);
  state.counters["width"] = client.Width();
  state.counters["height"] = client.Height();
  state.counters["load"] = Load();
  Close(doc);
}
BENCHMARK(BM_RedrawPageAtZoom1)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RedrawCellsReference(benchmark::State& state) {
  NEED_HOST(state);
  viewbench::Cells* cells = viewbench::MakeCells(g_main, 980, 700);
  for (auto _ : state) viewbench::Redraw(cells);
  state.counters["load"] = Load();
  cells->DestroyWindow();
}
BENCHMARK(BM_RedrawCellsReference)->Unit(benchmark::kMillisecond)->Iterations(20);

// A quarter note added at the start of measure 450 of staff 1 in one undo
// step: the view prepares and notates the batch, finishes, repaginates and
// invalidates on the state that ends it.
void BM_AddNoteInMeasure450(benchmark::State& state) {
  NEED_HOST(state);
  CGrafton* view = nullptr;
  MCOpusDoc* doc = OpenAnchor(&view);
  if (!view) return state.SkipWithError("the score view did not open");
  ECPerformance* perf = doc->GetBaseEvent();
  ECMeasure* measure = perf->GetConductor()->GetMeasure(1, 450);
  if (!measure) return state.SkipWithError("no measure 450");
  for (auto _ : state) {
    auto* note = new ECNote(*measure->GetTime(), MCTime(1.0f));
    note->SetVoiceTrack(0, 1);
    auto* add = new CCAdd(note, measure, FCMidi::MidiNull());
    add->SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "Add Note");
    add->Apply(perf);
    MCCommandMgr::EndUndo(perf);
  }
  // SCORE_OUTPUT_DUMP=FILE writes every display object's place after the
  // edits, to check that a change to the layout's speed moves nothing.
  if (const char* dump = getenv("SCORE_OUTPUT_DUMP")) {
    if (FILE* f = fopen(dump, "w")) {
      const std::string text = DumpDisplayData(perf, 0);
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
    }
  }
  state.counters["goal_ms"] = 20;
  state.counters["load"] = Load();
  Close(doc);
}
BENCHMARK(BM_AddNoteInMeasure450)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

// --staves N before the benchmark's own options: 1 or 2 keep the chord
// staff and the melody, more than 3 copy the chord staff. --midi FILE opens
// that file in place of the anchor.
int main(int argc, char** argv) {
  // The anchor, its PDF and the profile go with the run, after the profile
  // is written back at exit.
  std::atexit([] {
    std::error_code ignored;
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ignored);
  });
  for (int i = 1; i + 1 < argc;)
    if (!strcmp(argv[i], "--staves") || !strcmp(argv[i], "--midi")) {
      if (!strcmp(argv[i], "--staves"))
        g_staves = std::max(1, atoi(argv[i + 1]));
      else
        g_midi = std::filesystem::absolute(argv[i + 1]).string();
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
    } else {
      ++i;
    }
  // The heap set up as the program's start sets it up.
  PrepareHeap();
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

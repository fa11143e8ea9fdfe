// The whole-score check: every element's display data, position and frame of
// the engraving fixtures and the anchor file, opened in the score view at
// zoom 1, compared with the texts under dumps/. An engraving change that is
// meant shows as a difference there; the actual text is kept as an artifact.
//
// To write the expected texts again from this build (after a change that is
// meant to move things), run
//   scripts/update-score-dumps [build folder]
// which runs them as CI does with SCORE_DUMP_UPDATE=1: each test then writes its
// text (and the printed pages' pictures) into the source tree instead of
// comparing.
#include <QImage>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "grafton/CPaginate.h"
#include "grafton/DisplayDump.h"
#include "score_support.h"

using namespace scoretest;

namespace {

const std::string kDumps = std::string(SUITE_SOURCE_DIR) + "/grafton/view/tests/score/dumps/";
// The scripts that write the score fixtures, from the source tree.
const std::string kFixtures = "grafton/view/tests/score/";

bool Updating() {
  const char* v = getenv("SCORE_DUMP_UPDATE");
  return v && *v && strcmp(v, "0") != 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string g_pdf;
int g_lastPage = 0;

// The print dialog answered with pages 1 to g_lastPage, and the PDF's name.
BOOL AnswerPrint(const char* kind, void* record) {
  if (!strcmp(kind, "print")) {
    auto* pd = (PRINTDLG*)record;
    pd->Flags |= PD_PAGENUMS;
    pd->nFromPage = 1;
    pd->nToPage = (WORD)g_lastPage;
    return TRUE;
  }
  if (!strcmp(kind, "save")) {
    auto* ofn = (OPENFILENAME*)record;
    strncpy(ofn->lpstrFile, g_pdf.c_str(), ofn->nMaxFile - 1);
    return TRUE;
  }
  return FALSE;
}

// The ink of a PDF page at 100 dpi, by pdftoppm: dark pixels black, the rest
// white.
QImage InkOfPage(const std::string& pdf, int page) {
  const std::string out = g_dir + "/inkpage";
  const std::string command = "pdftoppm -r 100 -png -singlefile -f " + std::to_string(page) + " -l " +
                              std::to_string(page) + " '" + pdf + "' '" + out + "'";
  if (system(command.c_str()) != 0) return QImage();
  const QImage image = QImage(QString::fromStdString(out + ".png")).convertToFormat(QImage::Format_RGB32);
  QImage ink(image.size(), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ink.setPixel(x, y, qGray(image.pixel(x, y)) < 128 ? 0xff000000 : 0xffffffff);
  return ink;
}

bool Dark(const QImage& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qRed(image.pixel(x, y)) < 128;
}

// Dark pixels of a with no dark pixel of b within one pixel; each marked red
// in marks.
int InkApart(const QImage& a, const QImage& b, QImage& marks) {
  int apart = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (!Dark(a, x, y)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = Dark(b, x + dx, y + dy);
      if (near) continue;
      ++apart;
      if (x < marks.width() && y < marks.height()) marks.setPixel(x, y, 0xffff0000);
    }
  return apart;
}

}  // namespace

class ScoreDump : public ZoomKeptScoreView {
 protected:
  ECBase* root = nullptr;
  CGrafton* view = nullptr;
  BYTE layout = 0;

  // The file opened as the user opens it, shown maximised at zoom 1.
  void Open(const std::string& path) {
    auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr) << path;
    view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    auto* main = static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd);
    view->GetParentFrame()->ActivateFrame(SW_SHOW);
    main->MDIActivate(view->GetParentFrame());
    main->MDIMaximize(view->GetParentFrame());
    Pump();
    view->SetZoom(100);
    Pump();
    root = doc->GetBaseEvent();
    layout = (BYTE)view->GetSelectedLayoutIndex();
  }
  // The dump of the opened score's layout; dumping changes nothing.
  std::string Dump(int lastMeasure = 0) {
    const std::string text = DumpDisplayData(root, layout, lastMeasure);
    EXPECT_EQ(text, DumpDisplayData(root, layout, lastMeasure));
    return text;
  }

  // The text against the expected one; with SCORE_DUMP_UPDATE the expected
  // one is written instead.
  void Check(const std::string& text, const std::string& name) {
    ASSERT_FALSE(text.empty());
    const std::string actual = ArtifactPath("dump_" + name);
    std::ofstream(actual, std::ios::binary) << text;
    if (Updating()) {
      std::filesystem::create_directories(kDumps);
      std::ofstream(kDumps + name, std::ios::binary) << text;
      std::printf("wrote %s%s\n", kDumps.c_str(), name.c_str());
      return;
    }
    std::ifstream in(kDumps + name, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(expected.empty()) << "no expected text " << kDumps << name
                                   << ": write it with scripts/update-score-dumps";
    if (text == expected) return;
    const std::vector<std::string> want = Lines(expected), got = Lines(text);
    size_t first = 0, differ = 0;
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i)
      if (i >= want.size() || i >= got.size() || want[i] != got[i]) {
        if (!differ++) first = i;
      }
    ADD_FAILURE() << name << ": " << differ << " of " << want.size() << " lines differ (now " << got.size()
                  << "); the first, line " << first + 1 << ":\n  expected "
                  << (first < want.size() ? want[first] : "(none)") << "\n  actual   "
                  << (first < got.size() ? got[first] : "(none)") << "\nthe whole text: " << actual
                  << "\nif the change is meant: scripts/update-score-dumps";
  }

  // A file written by a script of the source tree (its arguments before
  // the file's path), opened.
  void OpenWritten(const std::string& script, const std::string& arguments, const std::string& file) {
    const std::string path = g_dir + "/" + file;
    ASSERT_EQ(system((std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR + "/" + script + "' " + arguments + " '" +
                      path + "' >/dev/null")
                         .c_str()),
              0);
    Open(path);
  }
  // The benchmarks' anchor file, written by its script, opened.
  void OpenAnchor(const std::string& name) { OpenWritten("bench/make_anchor_midi.py", "", name); }

  // The anchor file opened and its first pages printed to PDF (g_pdf)
  // through File > Print.
  void OpenAnchorAndPrint(int pages, std::string* before = nullptr, QImage* screen = nullptr) {
    OpenAnchor("print_anchor.mid");
    if (HasFatalFailure()) return;
    ASSERT_GE(view->GetSelectedLayout()->GetNumberOfPages(), pages);
    if (before) *before = Dump();
    if (screen) *screen = Grab(view);
    Print(pages);
  }

  // Pages 1 to pages printed to PDF (g_pdf) through File > Print.
  void Print(int pages) {
    g_pdf = g_dir + "/anchor_print.pdf";
    g_lastPage = pages;
    remove(g_pdf.c_str());
    PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerPrint);
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    PfSetCommonDialogHook(old);
    Pump();
  }

  // The score's whole text and the window's pixels as they were before a
  // print; what differs is kept under the name in the artifacts.
  void ExpectAsBefore(const std::string& before, const QImage& screen, const std::string& name) {
    const std::string printed = Dump();
    if (printed != before) {
      std::ofstream(ArtifactPath("dump_" + name + "before.txt"), std::ios::binary) << before;
      std::ofstream(ArtifactPath("dump_" + name + "after.txt"), std::ios::binary) << printed;
    }
    EXPECT_TRUE(printed == before) << "the score's text after printing: " << ArtifactPath("dump_" + name + "after.txt");
    const QImage after = Grab(view);
    screen.save(QString::fromStdString(ArtifactPath(name + "screen_before.png")));
    after.save(QString::fromStdString(ArtifactPath(name + "screen_after.png")));
    EXPECT_TRUE(after == screen) << "the screen after printing";
  }

  // The text's line count and 64-bit FNV-1a hash against the expected ones.
  void CheckHash(const std::string& text, const std::string& name) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    char line[64];
    std::snprintf(line, sizeof line, "%zu %016llx\n", Lines(text).size(), (unsigned long long)hash);
    // The whole text beside it, to compare with that of another build.
    std::ofstream(ArtifactPath("dump_" + name.substr(0, name.find('_')) + ".txt"), std::ios::binary) << text;
    Check(line, name);
  }
};

// A score opened again in the same process is laid out as at its first open:
// nothing measured or kept by the first open moves the second. Its own ctest
// entry runs it alone, so that the first open here is the process's first.
TEST_F(ScoreDump, ASecondOpenLaysOutAsTheFirst) {
  std::string first;
  for (const char* open : {"first", "second"}) {
    SCOPED_TRACE(open);
    OpenWritten(kFixtures + "engraving_fixtures.py", "marks", "twice_marks.mid");
    if (HasFatalFailure()) return;
    const std::string text = Dump();
    if (first.empty()) {
      first = text;
    } else if (text != first) {
      std::ofstream(ArtifactPath("dump_first_marks.txt"), std::ios::binary) << first;
      std::ofstream(ArtifactPath("dump_again_marks.txt"), std::ios::binary) << text;
      ADD_FAILURE() << "the second open differs from the first: " << ArtifactPath("dump_first_marks.txt") << " and "
                    << ArtifactPath("dump_again_marks.txt");
    }
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// The engraving fixtures: signs changing mid-score, whole-bar rests, drums,
// chords whose stems their beams turn, and lines moved apart for what they
// draw (with lyrics, with key signatures and a change of key, with rests of
// several voices).
TEST_F(ScoreDump, EngravingFixturesAsExpected) {
  for (const char* name : {"changes", "rests", "drums", "beamchords", "deep", "deep-keys", "voices"}) {
    SCOPED_TRACE(name);
    OpenWritten(kFixtures + "engraving_fixtures.py", std::string("'") + name + "'",
                std::string("dump_") + name + ".mid");
    if (HasFatalFailure()) return;
    Check(Dump(), std::string("engraving_") + name + ".txt");
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// The benchmarks' anchor file (900 bars on three staves): the text of its
// first 20 bars, and a hash of the whole text, which would be too large to
// keep.
TEST_F(ScoreDump, AnchorAsExpected) {
  OpenAnchor("dump_anchor.mid");
  if (HasFatalFailure()) return;
  Check(Dump(20), "anchor_20_bars.txt");
  CheckHash(Dump(), "anchor_hash.txt");
}

// Quarter notes added at the start of bar 450 of the anchor, one of whose
// first pages is short of room and hands a line on. The first edit after
// the open lays out every page from the short one on, twice. So do the
// next while each leaves the room above the lines other than the edit
// before left it (the second note of the chord moves the ink of its line);
// the fourth, which leaves it as the third did, lays out again only the
// pages about the edited line. The score is then as when all four notes
// come in one edit, laid out the full way.
TEST_F(ScoreDump, AnEditInTheAnchorLaysOutOnlyThePagesAboutIt) {
  auto bar450 = [&] {
    ECMeasure* measure = static_cast<ECPerformance*>(root)->GetConductor()->GetMeasure(1, 450);
    EXPECT_NE(measure, nullptr);
    return measure;
  };
  OpenAnchor("edit_anchor.mid");
  if (HasFatalFailure()) return;
  auto* perf = static_cast<ECPerformance*>(root);
  CPaginate* paginate = view->GetPaginate();
  int before = paginate->LinesLaidOut();
  AddNoteAtStart(perf, bar450(), 1.0f);
  EXPECT_GT(paginate->LinesLaidOut() - before, 300) << "the first edit lays out the pages from the short one on";
  AddNoteAtStart(perf, bar450(), 1.0f);
  AddNoteAtStart(perf, bar450(), 1.0f);
  // The anchor has some 900 lines; a page holds about five.
  before = paginate->LinesLaidOut();
  AddNoteAtStart(perf, bar450(), 1.0f);
  EXPECT_LE(paginate->LinesLaidOut() - before, 20) << "the fourth edit";
  const std::string twice = Dump();
  g_template->CloseAllDocuments(TRUE);
  Pump();

  OpenAnchor("edit_anchor_once.mid");
  if (HasFatalFailure()) return;
  perf = static_cast<ECPerformance*>(root);
  MCCommandMgr::BeginUndo(perf, "Add Note");
  for (int k = 0; k < 4; ++k) {
    ECMeasure* measure = bar450();
    AddNote(perf, measure, *measure->GetTime(), MCTime(1.0f));
  }
  MCCommandMgr::EndUndo(perf);
  Pump();
  const std::string once = Dump();
  if (once != twice) {
    std::ofstream(ArtifactPath("dump_edit_anchor_twice.txt"), std::ios::binary) << twice;
    std::ofstream(ArtifactPath("dump_edit_anchor_once.txt"), std::ios::binary) << once;
  }
  EXPECT_TRUE(once == twice) << "four notes added one by one and in one edit differ: "
                             << ArtifactPath("dump_edit_anchor_twice.txt");
  g_template->CloseAllDocuments(TRUE);
  Pump();
}

// The anchor's first 10 pages printed to PDF through File > Print, at 100
// dpi: each page's ink within one pixel of the expected page's, both ways
// (dumps/anchor_print_N.png).
TEST_F(ScoreDump, AnchorPrintsItsFirstPagesAsExpected) {
  const int pages = 10;
  OpenAnchorAndPrint(pages);
  if (HasFatalFailure()) return;
  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE(page);
    const QImage ink = InkOfPage(g_pdf, page);
    ASSERT_FALSE(ink.isNull()) << "pdftoppm read page " << page;
    const std::string name = "anchor_print_" + std::to_string(page) + ".png";
    if (Updating()) {
      ink.convertToFormat(QImage::Format_Mono).save(QString::fromStdString(kDumps + name));
      std::printf("wrote %s%s\n", kDumps.c_str(), name.c_str());
      continue;
    }
    const QImage expected = QImage(QString::fromStdString(kDumps + name)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << "no expected page " << kDumps << name
                                    << ": write it with scripts/update-score-dumps";
    EXPECT_EQ(ink.size(), expected.size());
    QImage marks = ink.copy();
    const int extra = InkApart(ink, expected, marks), missing = InkApart(expected, ink, marks);
    EXPECT_EQ(extra, 0) << "dark pixels more than one pixel from the expected ink";
    EXPECT_EQ(missing, 0) << "expected ink more than one pixel from the printed";
    if (extra || missing) marks.save(QString::fromStdString(ArtifactPath("print_anchor_apart_" + name)));
  }
}

// After printing 2 or 10 pages, the score is what it was before: its whole
// text and the screen's pixels.
TEST_F(ScoreDump, AnchorIsTheSameAfterPrinting) {
  for (const int pages : {2, 10}) {
    SCOPED_TRACE(pages);
    std::string before;
    QImage screen;
    OpenAnchorAndPrint(pages, &before, &screen);
    if (HasFatalFailure()) return;
    ExpectAsBefore(before, screen, "print_" + std::to_string(pages) + "_anchor_");
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// The fixtures with keys and their changes, meters, tempo marks, texts,
// markers, lyrics, pedal marks, triplets, ties, voices and drums: every
// page printed, the score is what it was before.
TEST_F(ScoreDump, FixturesAreTheSameAfterPrinting) {
  const struct {
    const char* script;
    const char* name;
  } fixtures[] = {{"engraving_fixtures.py", "marks"},   {"engraving_fixtures.py", "changes"},
                  {"engraving_fixtures.py", "ties"},    {"engraving_fixtures.py", "voices"},
                  {"engraving_fixtures.py", "crowded"}, {"engraving_fixtures.py", "drums"},
                  {"engraving_fixtures.py", "rests"},   {"output_fixtures.py", "engrave"}};
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    OpenWritten(kFixtures + fixture.script, std::string("'") + fixture.name + "'",
                std::string("print_") + fixture.name + ".mid");
    if (HasFatalFailure()) return;
    const std::string before = Dump();
    const QImage screen = Grab(view);
    Print(view->GetSelectedLayout()->GetNumberOfPages());
    ExpectAsBefore(before, screen, std::string("print_") + fixture.name + "_");
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// A zoom draws the one layout at another size: in and out through the
// zoom commands, every position and frame stays as the open left it, the
// window shows the score at the new size, and back at the first size it
// shows what it showed.
TEST_F(ScoreDump, AZoomMovesNothing) {
  OpenWritten(kFixtures + "engraving_fixtures.py", "crowded", "zoom_crowded.mid");
  if (HasFatalFailure()) return;
  const std::string opened = Dump();
  const QImage before = Grab(view);
  QImage previous = before;
  const int zoom = view->GetZoom();
  for (const UINT command : {CGrafton::ID_ZOOM_IN, CGrafton::ID_ZOOM_IN, CGrafton::ID_ZOOM_OUT, CGrafton::ID_ZOOM_OUT,
                             CGrafton::ID_ZOOM_OUT, CGrafton::ID_ZOOM_OUT}) {
    const int was = view->GetZoom();
    view->SendMessage(WM_COMMAND, command, 0);
    Pump();
    SCOPED_TRACE(view->GetZoom());
    EXPECT_NE(was, view->GetZoom());
    const QImage shown = Grab(view);
    shown.save(QString::fromStdString(ArtifactPath("zoom_crowded_" + std::to_string(view->GetZoom()) + ".png")));
    EXPECT_NE(previous, shown) << "the window shows the new size";
    // Back at the first size, the window is what it was.
    if (view->GetZoom() == zoom) {
      EXPECT_EQ(before, shown);
    }
    previous = shown;
    const std::string now = Dump();
    if (now != opened) std::ofstream(ArtifactPath("dump_zoom_" + std::to_string(view->GetZoom()) + ".txt")) << now;
    EXPECT_TRUE(now == opened) << "the score's text at zoom " << view->GetZoom();
  }
  view->SendMessage(WM_COMMAND, CGrafton::ID_ZOOM_IN, 0);
  view->SendMessage(WM_COMMAND, CGrafton::ID_ZOOM_IN, 0);
  Pump();
  EXPECT_EQ(zoom, view->GetZoom());
  g_template->CloseAllDocuments(TRUE);
  Pump();
}

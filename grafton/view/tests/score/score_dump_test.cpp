// The whole-score check: every element's display data, position and frame of
// the engraving fixtures and the anchor file, opened in the score view at
// zoom 1, compared with the texts under dumps/. An engraving change that is
// meant shows as a difference there; the actual text is kept as an artifact.
//
// To write the expected texts again from this build (after a change that is
// meant to move things), run
//   scripts/update-score-dumps [build folder]
// which runs them as CI does with SCORE_DUMP_UPDATE=1: each test then writes its
// text into the source tree instead of comparing.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "grafton/DisplayDump.h"
#include "score_support.h"

using namespace scoretest;

namespace {

const std::string kDumps = std::string(SUITE_SOURCE_DIR) + "/grafton/view/tests/score/dumps/";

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

}  // namespace

class ScoreDump : public ZoomKeptScoreView {
 protected:
  ECBase* root = nullptr;
  BYTE layout = 0;

  // The file opened as the user opens it, shown maximised at zoom 1.
  void Open(const std::string& path) {
    auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr) << path;
    CGrafton* view = ViewOf(doc);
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

// The engraving fixtures: signs changing mid-score, whole-bar rests, drums.
TEST_F(ScoreDump, EngravingFixturesAsExpected) {
  for (const char* name : {"changes", "rests", "drums"}) {
    SCOPED_TRACE(name);
    const std::string path = g_dir + "/dump_" + name + ".mid";
    ASSERT_EQ(system((std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                      "/grafton/view/tests/score/engraving_fixtures.py' '" + name + "' '" + path + "'")
                         .c_str()),
              0);
    Open(path);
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
  const std::string path = g_dir + "/dump_anchor.mid";
  ASSERT_EQ(system((std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR + "/bench/make_anchor_midi.py' '" + path +
                    "' >/dev/null")
                       .c_str()),
            0);
  Open(path);
  if (HasFatalFailure()) return;
  Check(Dump(20), "anchor_20_bars.txt");
  CheckHash(Dump(), "anchor_hash.txt");
}

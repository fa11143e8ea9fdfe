// The document manager: the steps after opening (names for unnamed staves,
// the wave files of wave tracks checked and re-linked), paths from the
// command line, and File Open.
#include <sys/stat.h>
#include <unistd.h>

#include <deque>

#include "app/COpenDialog.h"
#include "app/MCDocManager.h"
#include "document_support.h"
#include "kernwood/kinds/ECText.h"
#include "platform/dialogs.h"
#include "platform/wave_file_testing.h"

using namespace doctest;

namespace {

// What the common dialogs answer: each entry the paths chosen (none: Cancel)
// and the filter chosen (0: as shown).
struct FileAnswer {
  // Paths must be absolute, as the hook splits them at their last slash. Several paths must share
  // one folder, since only the first one's is passed on.
  std::vector<std::string> paths;
  int filter = 0;
};
// Taken from the front, one entry for each open dialog. An empty queue answers like Cancel, so a
// dialog that a test did not foresee cannot block it.
std::deque<FileAnswer> g_fileAnswers;
// Copied before the answer is written, so nFilterIndex here is the filter the dialog was shown
// with, not the one chosen. The copy is shallow: its string pointers still refer to the storage of
// whoever opened the dialog.
std::vector<OPENFILENAME> g_fileAsked;
std::vector<std::string> g_fileFilters;

// Stands in for the common file dialog. The request is recorded before the answer is looked up, so
// a cancelled dialog also counts as asked; for a kind other than "open" nothing is recorded and no
// answer is used up.
BOOL AnswerFileDialog(const char* kind, void* record) {
  if (strcmp(kind, "open") != 0) return FALSE;
  auto* ofn = static_cast<OPENFILENAME*>(record);
  g_fileAsked.push_back(*ofn);
  std::string filters;
  // The filter is a run of NUL-ended strings closed by an empty one, so each step skips the text
  // and its NUL. "A\0*.a\0\0" is kept as "A|*.a|".
  for (const char* p = ofn->lpstrFilter; p && *p; p += strlen(p) + 1) filters += std::string(p) + "|";
  g_fileFilters.push_back(filters);
  if (g_fileAnswers.empty()) return FALSE;
  FileAnswer answer = g_fileAnswers.front();
  g_fileAnswers.pop_front();
  if (answer.paths.empty()) return FALSE;
  std::string buffer;
  if (answer.paths.size() == 1) {
    buffer = answer.paths[0];
    buffer.push_back('\0');
  } else {
    // The folder, then each name.
    const std::string& first = answer.paths[0];
    // With several files the folder stands once and the bare names follow: /d/a.mid and /d/b.mid
    // become "/d\0a.mid\0b.mid\0\0".
    buffer = first.substr(0, first.rfind('/'));
    buffer.push_back('\0');
    for (const std::string& p : answer.paths) {
      buffer += p.substr(p.rfind('/') + 1);
      buffer.push_back('\0');
    }
  }
  // The second NUL in a row ends the list; a reader that walks the names stops there.
  buffer.push_back('\0');
  // The size counts both closing NULs. A choice that does not fit leaves the caller's buffer
  // untouched and returns FALSE as Cancel does, but its answer has already left the queue.
  if (buffer.size() > ofn->nMaxFile) return FALSE;
  memcpy(ofn->lpstrFile, buffer.data(), buffer.size());
  // The offset points at the first file name: 3 for "/d/a.mid", after the last slash, and 3 for
  // "/d\0a.mid", after the folder's NUL. The character before it tells one path from a folder with
  // names.
  ofn->nFileOffset = answer.paths.size() == 1 ? (WORD)(answer.paths[0].rfind('/') + 1) : (WORD)(buffer.find('\0') + 1);
  if (answer.filter) ofn->nFilterIndex = (DWORD)answer.filter;
  return TRUE;
}

// One channel of 16 bits makes 2 bytes a sample, which fixes both the block size and the byte
// rate: 8000 samples a second are 16000 bytes.
WAVEFORMATEX Pcm16(DWORD rate) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = rate * 2;
  return f;
}

// Fixture that scripts both kinds of prompt: message boxes through TheAnswers(), file dialogs
// through the queue above. A test loads the answers, calls the manager, then checks what was asked
// and what became of the clips.
class DocManagerTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // These lists are globals, so an answer left unused by one test would otherwise reach the next
    // one's dialog.
    g_fileAnswers.clear();
    g_fileAsked.clear();
    g_fileFilters.clear();
    m_previousFileHook = PfSetCommonDialogHook(&AnswerFileDialog);
  }
  void TearDown() override {
    PfSetCommonDialogHook(m_previousFileHook);
    DocumentTest::TearDown();
  }

  // A wave file of a length in ms (8000 samples a second).
  std::string Wave(const std::string& name, int ms, WORD tag = WAVE_FORMAT_PCM) {
    WAVEFORMATEX f = Pcm16(8000);
    f.wFormatTag = tag;
    const std::string path = Path(name);
    // 8000 samples of 2 bytes are 16 bytes a millisecond, so 1500 ms gives 24000 bytes. A
    // different tag changes only the format field; the data stays the same.
    EXPECT_TRUE(PfWriteTestWav(path, f, std::vector<BYTE>((size_t)ms * 16, 1)));
    return path;
  }

  // A document of two staves with a clip of the file at 2 quarters on wave track 1.
  MCOpusDoc* DocWithClip(const std::string& file) {
    // The document lives on the heap and is ended by the test with OnCloseDocument; neither it nor
    // its clips may be used after that.
    auto* doc = new MCOpusDoc;
    EXPECT_TRUE(doc->OnNewDocument());
    Fill(*doc, 2, 2, 2);
    ECTrack* track = doc->GetBaseEvent()->GetConductor()->GetTrack(2, 1, 1);
    CString name(file.c_str());
    MCTime at(2.0f);
    auto* clip = new ECWave(at, name);
    clip->SetVoiceTrack(0, 1);
    track->AddChild(clip, 1);
    // Filling the document counts as a change. Clearing the flag here lets a later IsModified()
    // speak for the manager's work alone.
    doc->SetModifiedFlag(FALSE);
    return doc;
  }

  // The pointers are borrowed from the track, in list order. A missing track or child list gives
  // an empty result, and children that are not wave clips are passed over.
  static std::vector<ECWave*> Clips(MCOpusDoc* doc) {
    std::vector<ECWave*> out;
    ECTrack* track = doc->GetBaseEvent()->GetConductor()->GetTrack(2, 1, 0);
    if (!track) return out;
    CTypedPtrList<MCEventList, ECBase*>* children = track->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
      if (auto* clip = dynamic_cast<ECWave*>(children->GetNext(pos))) out.push_back(clip);
    return out;
  }

  MCDocManager manager;

 private:
  PfCommonDialogHook m_previousFileHook = nullptr;
};

}  // namespace

TEST_F(DocManagerTest, AMovedWaveFileIsRelinkedAtTheSameTimeAndTrack) {
  const std::string moved = Wave("moved.wav", 1500);
  MCOpusDoc* doc = DocWithClip(Path("gone.wav"));
  TheAnswers().boxes = {IDYES};
  // Used only after the box is answered with IDYES: first the question, then the file dialog.
  g_fileAnswers.push_back({{moved}});
  manager.CheckWaveFiles(doc);

  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_EQ(TheAnswers().asked[0], "The wave file, " + Path("gone.wav") +
                                       ", located on track 1 cannot be found.  Would you like to specify a new path "
                                       "for the wave file?");
  ASSERT_EQ(g_fileAsked.size(), 1u);
  const std::vector<ECWave*> clips = Clips(doc);
  // Still one clip: the re-linked one takes the place of the old and is not added beside it.
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0]->GetFileName(), moved.c_str());
  EXPECT_EQ(*clips[0]->GetTime(), MCTime(2.0f));
  EXPECT_EQ(clips[0]->GetTrack(), 1);
  // The length comes from the new file in clock time, 1.5 seconds for 1500 ms, while the start
  // stays at 2 quarters.
  EXPECT_EQ(clips[0]->GetDuration()->GetMode(), MCTime::kClock);
  EXPECT_FLOAT_EQ(clips[0]->GetDuration()->GetSeconds(), 1.5f);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), 0) << "opening is not an edit";
  EXPECT_FALSE(MCIsWaveOffline(clips[0]));
  doc->OnCloseDocument();
}

// Declining in any way keeps the clip as it was, offline, and leaves the
// document unmodified; saved and read back, the clip is still there.
TEST_F(DocManagerTest, ADeclinedRelinkKeepsTheClipOffline) {
  const std::string notPcm = Wave("float.wav", 500, 3);
  const std::string junk = Path("junk.wav");
  WriteFile(junk, Bytes(100, 'x'));
  struct Case {
    const char* what;
    std::deque<int> boxes;
    std::vector<std::string> chosen;  // empty: the dialog is cancelled
    std::vector<std::string> told;    // texts after the question
  } cases[] = {
      {"no", {IDNO}, {}, {}},
      {"cancelled", {IDYES}, {}, {}},
      {"not pcm", {IDYES}, {notPcm}, {"Wave files must be in standard PCM format."}},
      {"unreadable", {IDYES}, {junk}, {"Error opening file " + junk + "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheAnswers().Reset();
    g_fileAnswers.clear();
    const std::string gone = Path("gone.wav");
    MCOpusDoc* doc = DocWithClip(gone);
    // Kept to compare by address later: the declined clip must be the same object, not an equal
    // copy.
    ECWave* before = Clips(doc).at(0);
    TheAnswers().boxes = c.boxes;
    // An empty list makes this a Cancel entry. Whatever a case leaves in the queue is cleared at
    // the top of the next round.
    g_fileAnswers.push_back({c.chosen});
    manager.CheckWaveFiles(doc);
    ASSERT_EQ(TheAnswers().asked.size(), 1u + c.told.size());
    for (size_t i = 0; i < c.told.size(); ++i) EXPECT_EQ(TheAnswers().asked[1 + i], c.told[i]);
    ASSERT_EQ(Clips(doc), std::vector<ECWave*>{before});
    EXPECT_EQ(before->GetFileName(), gone.c_str());
    EXPECT_TRUE(MCIsWaveOffline(before));
    EXPECT_FALSE(doc->IsModified());

    if (c.boxes.front() == IDNO) {
      const std::string saved = Path("kept.qzm");
      doc->GetHeader()->SetFormat(0);
      ASSERT_TRUE(doc->DoSave(saved.c_str()));
      doc->OnCloseDocument();
      auto* read = new MCOpusDoc;
      ASSERT_TRUE(read->OnOpenDocument(saved.c_str()));
      TheAnswers().Reset();
      // The file is still missing after reading back, so the refusal has to be scripted again for
      // the reopened document.
      TheAnswers().boxes = {IDNO};
      manager.CheckWaveFiles(read);
      const std::vector<ECWave*> clips = Clips(read);
      ASSERT_EQ(clips.size(), 1u);
      EXPECT_EQ(clips[0]->GetFileName(), gone.c_str());
      EXPECT_EQ(*clips[0]->GetTime(), MCTime(2.0f));
      EXPECT_FALSE(read->IsModified());
      read->OnCloseDocument();
    } else {
      doc->OnCloseDocument();
    }
  }
}

// A file that is there but cannot be played is reported and kept; one that
// plays gets its length.
TEST_F(DocManagerTest, WaveFilesPresentAreMeasuredOrReportedAndKept) {
  const std::string junk = Path("junk.wav");
  WriteFile(junk, Bytes(64, 'x'));
  struct Case {
    std::string file;
    std::string told;
    float seconds;
  } cases[] = {
      {Wave("good.wav", 250), "", 0.25f},
      {Wave("float.wav", 250, 3), "Wave file " + Path("float.wav") + " is not in standard PCM format.", 0.0f},
      {junk, "Error opening file " + junk + ".", 0.0f},
  };
  // An empty told means the file plays: no box appears, the clip is online and its length is 0.25
  // seconds. The other two give one message each and a length of zero. Measuring, unlike
  // re-linking, leaves the document unmodified.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TheAnswers().Reset();
    MCOpusDoc* doc = DocWithClip(c.file);
    manager.CheckWaveFiles(doc);
    EXPECT_EQ(TheAnswers().asked, c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told});
    const std::vector<ECWave*> clips = Clips(doc);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->GetFileName(), c.file.c_str());
    EXPECT_FLOAT_EQ(clips[0]->GetDuration()->GetSeconds(), c.seconds);
    EXPECT_EQ(MCIsWaveOffline(clips[0]), c.told.empty() ? 0 : 1);
    EXPECT_FALSE(doc->IsModified());
    doc->OnCloseDocument();
  }
}

TEST_F(DocManagerTest, UnnamedStavesAreNamedAfterTheirTrack) {
  auto* doc = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  Fill(*doc, 3, 1, 1);
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  // Staff 2 has its name already.
  auto* own = new ECText(3, CString("Violin"));
  MCTime zero(0.0f);
  own->SetTime(&zero);
  own->SetVoiceTrack(0, 2);
  conductor->GetTrack(1, 2, 0)->AddChild(own, 1);
  manager.NameStaves(doc);
  for (int staff = 1; staff <= 3; ++staff) {
    SCOPED_TRACE(staff);
    std::vector<std::string> names;
    CTypedPtrList<MCEventList, ECBase*>* children = conductor->GetTrack(1, staff, 0)->GetChildren();
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      auto* text = dynamic_cast<ECText*>(children->GetNext(pos));
      if (!text || text->GetTextType() != 3) continue;
      names.push_back(text->GetText().c_str());
      EXPECT_EQ(*text->GetTime(), MCTime::TimeZero());
      EXPECT_EQ(text->GetTrack(), staff);
    }
    // Comparing the whole list also catches a second name put beside "Violin", not just a wrong
    // one.
    EXPECT_EQ(names, std::vector<std::string>{staff == 2 ? "Violin" : "Track " + std::to_string(staff)});
  }
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), 0);
  doc->OnCloseDocument();
}

TEST_F(DocManagerTest, CommandLinePathsAreCleanedAndLinksFollowed) {
  const std::string file = Path("song.qzm");
  WriteFile(file, Bytes(4, 0));
  ASSERT_EQ(symlink(file.c_str(), Path("link.qzm").c_str()), 0);
  struct Case {
    std::string given, cleaned;
  } cases[] = {
      {file, file},
      {"\"" + file + "\"", file},
      {"\"" + file + "\" -x", file},
      {Path("link.qzm"), file},
      {Path("missing.qzm"), Path("missing.qzm")},
      {"", ""},
  };
  // Quotes go, along with what follows the closing one; a link gives its target; a path that does
  // not exist comes back unchanged, and an empty one stays empty.
  for (const Case& c : cases) EXPECT_EQ(MCDocManager::CleanPath(c.given.c_str()), c.cleaned.c_str()) << c.given;
  const std::string longPath = "/" + std::string(400, 'a');
  // The 401 characters are cut to 259, which with the closing NUL fill a buffer of 260.
  EXPECT_EQ(MCDocManager::CleanPath(longPath.c_str()).GetLength(), 259);
}

// The open dialog's filters, the filter and folder it remembers.
TEST_F(DocManagerTest, OpenDialogRemembersFilterAndFolder) {
  COpenDialog& open = manager.GetOpenDialog();
  CString name;
  const std::string one = Path("a.mid"), two = Path("b.mid");
  WriteFile(one, Bytes(4, 0));
  WriteFile(two, Bytes(4, 0));
  // Filter numbers start at 1, so 3 picks the Midi entry of the list checked below.
  g_fileAnswers.push_back({{one}, 3});
  ASSERT_EQ(open.PromptForFile(name, AFX_IDS_OPENFILE, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT), 1);
  ASSERT_EQ(g_fileAsked.size(), 1u);
  EXPECT_EQ(g_fileFilters[0],
            "All Music Files (*.qzm; *.mid; *.rmi)|*.qzm;*.mid;*.rmi|Corvale Music Files (*.qzm)|*.qzm|"
            "Midi Files (*.mid; *.rmi)|*.mid;*.rmi|All Files (*.*)|*.*|");
  EXPECT_EQ(g_fileAsked[0].nFilterIndex, 2u) << "the native filter is the default";
  EXPECT_STREQ(g_fileAsked[0].lpstrDefExt, "qzm");
  EXPECT_STREQ(g_fileAsked[0].lpstrTitle, "Open");
  EXPECT_EQ(name, one.c_str());
  // The profile holds 357, not the index 3 of the answer; the next prompt must turn it back into
  // that index.
  EXPECT_EQ(PfGetProfileInt("Settings\\Open", "Extension", 0), 357u);
  EXPECT_EQ(PfGetProfileString("Settings\\Open", "Directory", ""), dir.c_str());

  // The next prompt starts there; two files of one folder keep that folder.
  const std::string elsewhere = Path("elsewhere");
  mkdir(elsewhere.c_str(), 0700);
  // Changed behind the dialog's back, so the same object must read the folder from the profile at
  // each prompt.
  PfWriteProfileString("Settings\\Open", "Directory", elsewhere.c_str());
  g_fileAnswers.push_back({{one, two}});
  ASSERT_EQ(open.PromptForFile(name, AFX_IDS_OPENFILE, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT), 1);
  EXPECT_EQ(g_fileAsked[1].nFilterIndex, 3u);
  EXPECT_STREQ(g_fileAsked[1].lpstrDefExt, "mid") << "the first pattern's extension";
  EXPECT_STREQ(g_fileAsked[1].lpstrInitialDir, elsewhere.c_str());
  EXPECT_EQ(open.GetChosenPaths(), (std::vector<CString>{one.c_str(), two.c_str()}));
  // The folder of the chosen files replaces the one written above.
  EXPECT_EQ(PfGetProfileString("Settings\\Open", "Directory", ""), dir.c_str());

  // Cancel changes nothing.
  g_fileAnswers.push_back({});
  EXPECT_EQ(open.PromptForFile(name, AFX_IDS_OPENFILE, 0), 0);
  EXPECT_EQ(PfGetProfileInt("Settings\\Open", "Extension", 0), 357u);
}

// Choices whose names need more room than one path: many files of a folder
// are all opened; names that do not fit even so are told, not dropped as
// if cancelled.
TEST_F(DocManagerTest, OpenDialogTakesLongChoicesOrSaysTheyDoNotFit) {
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) {
    // Each name takes 37 or 38 bytes with its NUL, so the forty need 1510 bytes besides the
    // folder.
    many.push_back(Path("a fairly long song name number " + std::to_string(i) + ".mid"));
    WriteFile(many.back(), Bytes(4, 0));
  }
  // One path longer than a single name's buffer.
  std::string deep = dir;
  // Each level adds 101 characters, 303 in all, and "/song.mid" 9 more. Folders are made from the
  // outside in, since mkdir creates one level only.
  for (int i = 0; i < 3; ++i) {
    deep += "/" + std::string(100, (char)('a' + i));
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  deep += "/song.mid";
  WriteFile(deep, Bytes(4, 0));
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    DWORD flags;
    int answer;
    size_t told;
  } cases[] = {
      {"forty files", many, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT, 1, 0},
      {"a long path, several allowed", {deep}, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT, 1, 0},
      {"a long path, one allowed", {deep}, OFN_FILEMUSTEXIST, 0, 1},
  };
  for (const Case& k : cases) {
    // A new dialog for each case, so that paths chosen in the last one cannot pass for this one's.
    COpenDialog open;
    CString name;
    TheAnswers().asked.clear();
    g_fileAnswers.push_back({k.paths});
    EXPECT_EQ(open.PromptForFile(name, AFX_IDS_OPENFILE, k.flags), k.answer) << k.name;
    ASSERT_EQ(TheAnswers().asked.size(), k.told) << k.name;
    // The return value 0 is also what Cancel gives; only the message shows that the choice was
    // refused for its length.
    if (k.told) {
      EXPECT_NE(TheAnswers().asked[0].find("too long to open"), std::string::npos) << TheAnswers().asked[0];
      continue;
    }
    std::vector<CString> expected;
    for (const std::string& p : k.paths) expected.push_back(p.c_str());
    EXPECT_EQ(open.GetChosenPaths(), expected) << k.name;
  }
}

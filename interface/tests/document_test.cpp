// The document: its native file written and read back, the format question,
// backups and the auto-save, saves that fail, opens that fail.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "document_support.h"
#include "platform/path.h"
#include "structure_support.h"

using namespace doctest;

namespace {

// The header of a new document: magic, version 4, two empty passwords, time
// 0, level 0, print count -1.
const char kNewHeader[] = "515a4d460400000000000000000000000000ffffffff";

std::string PictureOf(MCOpusDoc& doc) { return structure::Picture(doc.GetBaseEvent()).text; }

MCOpusDoc* NewDoc(int staves = 2, int measures = 4, int notes = 4) {
  MCOpusDoc* doc = new MCOpusDoc;
  EXPECT_TRUE(doc->OnNewDocument());
  Fill(*doc, staves, measures, notes);
  return doc;
}

// A document whose writing fails half way: the header and part of the tree
// are in the stream when the write fails.
class FailingDoc : public MCOpusDoc {
 public:
  void Write(CArchive& ar) override {
    if (!fail) return MCOpusDoc::Write(ar);
    WriteHeader(ar);
    const char junk[5000] = {};
    ar.Write(junk, sizeof junk);
    ar.Flush();
    AfxThrowFileException(CFileException::diskFull, 28, ar.m_strFileName);
  }
  bool fail = false;
};

// A document that notes how many trees were being destroyed when its reading
// began.
class CountingDoc : public MCOpusDoc {
 public:
  void Read(CArchive& ar) override {
    freeingAtRead = (int)GetCloseThreadCount();
    MCOpusDoc::Read(ar);
  }
  int freeingAtRead = -1;
};

}  // namespace

TEST_F(DocumentTest, SavedAndReadBackEqualThroughTheCompoundFile) {
  MCOpusDoc* doc = NewDoc(3, 6, 4);
  const std::string path = Path("song.qzm");
  doc->GetHeader()->SetFormat(0);
  ASSERT_TRUE(doc->DoSave(path.c_str()));
  EXPECT_EQ(doc->GetPathName(), path.c_str());
  EXPECT_FALSE(doc->IsModified());
  const std::string before = PictureOf(*doc);

  const Bytes contents = ContentsOf(path);
  ASSERT_GT(contents.size(), 22u);
  EXPECT_EQ(Hex(contents, 22), kNewHeader);
  // Open in one document at a time: the file is held while it is open.
  MCOpusDoc* second = new MCOpusDoc;
  TheAnswers().Reset();
  EXPECT_FALSE(second->OnOpenDocument(path.c_str()));
  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_EQ(TheAnswers().asked[0], "The file, " + path + ", is already open for editing.");
  delete second;
  doc->OnCloseDocument();

  MCOpusDoc* read = new MCOpusDoc;
  ASSERT_TRUE(read->OnOpenDocument(path.c_str()));
  ASSERT_NE(read->GetBaseEvent(), nullptr);
  EXPECT_EQ(PictureOf(*read), before);
  EXPECT_EQ(read->GetHeader()->GetVersion(), 4);
  EXPECT_EQ(read->GetHeader()->GetFormat(), 0);
  EXPECT_EQ(read->GetSequence()->GetPerformance(), read->GetBaseEvent());
  EXPECT_EQ(MCOpusDoc::GetActiveDoc(), read);
  // Written again, the stream holds the same tree; reading gave each staff
  // its transposition filter, so from then on a save reads back byte for byte.
  const std::string again = Path("again.qzm");
  ASSERT_TRUE(read->DoSave(again.c_str()));
  read->OnCloseDocument();
  MCOpusDoc* third = new MCOpusDoc;
  ASSERT_TRUE(third->OnOpenDocument(again.c_str()));
  EXPECT_EQ(PictureOf(*third), before);
  const std::string thirdPath = Path("third.qzm");
  ASSERT_TRUE(third->DoSave(thirdPath.c_str()));
  EXPECT_EQ(ContentsOf(thirdPath), ContentsOf(again));
  third->OnCloseDocument();
}

TEST_F(DocumentTest, OurFilesReadByOlefile) {
  if (system("/usr/bin/python3 -c 'import olefile' 2>/dev/null") != 0) GTEST_SKIP() << "python3-olefile is missing";
  MCOpusDoc* doc = NewDoc(1, 2, 2);
  doc->GetHeader()->SetFormat(0);
  const std::string path = Path("ole.qzm");
  ASSERT_TRUE(doc->DoSave(path.c_str()));
  const std::string script = Path("read.py");
  {
    std::ofstream out(script);
    out << "import olefile, sys\n"
           "ole = olefile.OleFileIO(sys.argv[1])\n"
           "print(' '.join('/'.join(e) for e in ole.listdir()))\n"
           "data = ole.openstream('Contents').read()\n"
           "print(data[:22].hex(), len(data))\n";
  }
  const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' > '" + Path("out.txt") + "'";
  ASSERT_EQ(system(command.c_str()), 0);
  std::ifstream in(Path("out.txt"));
  std::string streams, header;
  size_t length = 0;
  std::getline(in, streams);
  in >> header >> length;
  EXPECT_EQ(streams, "Contents");
  EXPECT_EQ(header, kNewHeader);
  EXPECT_EQ(length, ContentsOf(path).size());
  doc->OnCloseDocument();
}

TEST_F(DocumentTest, BackupBesideTheFileWhileItIsOpen) {
  EXPECT_EQ(MCOpusDoc::BackupPathOf("/a/b/song.qzm"), "/a/b/~song.qzm");
  EXPECT_EQ(MCOpusDoc::BackupPathOf("a\\b\\song.mid"), "a/b/~song.mid");
  EXPECT_EQ(MCOpusDoc::BackupPathOf("song"), "~song");

  MCOpusDoc* doc = NewDoc();
  doc->GetHeader()->SetFormat(0);
  const std::string path = Path("song.qzm");
  ASSERT_TRUE(doc->DoSave(path.c_str()));
  doc->OnCloseDocument();
  const Bytes original = FileBytes(path);

  MCOpusDoc* read = new MCOpusDoc;
  ASSERT_TRUE(read->OnOpenDocument(path.c_str()));
  EXPECT_EQ(read->GetBackupPath(), Path("~song.qzm").c_str());
  EXPECT_EQ(FileBytes(Path("~song.qzm")), original);
  read->OnCloseDocument();
  EXPECT_NE(access(Path("~song.qzm").c_str(), F_OK), 0) << "the backup goes with the document";

  PfWriteProfileInt("Settings\\Save", "CreateBackup", 0);
  read = new MCOpusDoc;
  ASSERT_TRUE(read->OnOpenDocument(path.c_str()));
  EXPECT_TRUE(read->GetBackupPath().IsEmpty());
  EXPECT_NE(access(Path("~song.qzm").c_str(), F_OK), 0);
  read->OnCloseDocument();
}

// The auto-save pass, run as the main frame's timer runs it: a native copy
// in the backup file, silent, whatever the document's format and the
// settings; the document keeps its path, format, storage and modified flag.
TEST_F(DocumentTest, AutoSaveOnATimerWritesASilentNativeBackup) {
  struct Case {
    int format;
    int createBackup;
    int promptQzm;
  };
  for (const Case c : {Case{0, 1, 1}, Case{0, 0, 1}, Case{1, 1, 1}, Case{1, 0, 1}, Case{2, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " CreateBackup " << c.createBackup);
    PfWriteProfileInt("Settings\\Save", "CreateBackup", c.createBackup);
    PfWriteProfileInt("Settings\\Save", "PromptQZM", c.promptQzm);
    TheAnswers().Reset();
    const std::string path = Path(c.format ? "tune.mid" : "tune.qzm");
    MCOpusDoc* doc = NewDoc(2, 2, 2);
    doc->GetHeader()->SetFormat(c.format);
    TheAnswers().boxes = {IDNO};
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    const Bytes saved = FileBytes(path);
    TheAnswers().Reset();

    // Changed after the save, so the pass takes it.
    doc->GetBaseEvent()->GetConductor()->GetTrack(1, 3, 1);
    doc->SetModifiedFlag(TRUE);
    const std::string picture = PictureOf(*doc);
    MCOpusDoc::AutoSaveAll();

    EXPECT_TRUE(TheAnswers().asked.empty()) << "the auto-save asks nothing";
    EXPECT_EQ(TheAnswers().saveDialogs, 0);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path.c_str());
    EXPECT_EQ(doc->GetHeader()->GetFormat(), c.format);
    EXPECT_EQ(FileBytes(path), saved) << "the document's own file is untouched";
    const std::string backup = Path(c.format ? "~tune.mid" : "~tune.qzm");
    EXPECT_EQ(doc->GetBackupPath(), backup.c_str());
    EXPECT_EQ(StgIsStorageFile(PfUtf8ToUtf16(backup).c_str()), S_OK) << "a native file";
    EXPECT_EQ(access(Path("~tune.qzm").c_str(), F_OK) == 0, c.format == 0) << "nothing else beside it";

    MCOpusDoc* copy = new MCOpusDoc;
    ASSERT_TRUE(copy->OnOpenDocument(backup.c_str()));
    EXPECT_EQ(PictureOf(*copy), picture);
    copy->OnCloseDocument();

    // The next save still writes the document's own format under its name.
    TheAnswers().boxes = {IDNO};
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_EQ(StgIsStorageFile(PfUtf8ToUtf16(path).c_str()), c.format ? S_FALSE : S_OK);
    doc->OnCloseDocument();
    EXPECT_NE(access(backup.c_str(), F_OK), 0);
  }
}

TEST_F(DocumentTest, FormatQuestionAnsweredEachWay) {
  const std::string mid = Path("tune.mid");
  const std::string qzm = Path("tune.qzm");
  {
    // No: the MIDI file, under its name; the document keeps both.
    MCOpusDoc* doc = NewDoc(2, 1, 1);
    doc->GetHeader()->SetFormat(1);
    TheAnswers().boxes = {IDNO};
    ASSERT_TRUE(doc->DoSave(mid.c_str()));
    ASSERT_EQ(TheAnswers().asked.size(), 1u);
    EXPECT_NE(TheAnswers().asked[0].find("lose all notation"), std::string::npos);
    EXPECT_EQ(FileBytes(mid).size(), 12u);
    EXPECT_EQ(doc->GetHeader()->GetFormat(), 1);
    EXPECT_EQ(doc->GetPathName(), mid.c_str());
    EXPECT_NE(access(qzm.c_str(), F_OK), 0);

    // Cancel: nothing written, nothing changed.
    TheAnswers().Reset();
    TheAnswers().boxes = {IDCANCEL};
    const Bytes before = FileBytes(mid);
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_EQ(FileBytes(mid), before);
    EXPECT_EQ(doc->GetHeader()->GetFormat(), 1);

    // Yes: the native file beside it, which the document now is.
    TheAnswers().Reset();
    TheAnswers().boxes = {IDYES};
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_EQ(FileBytes(mid), before) << "the MIDI file stays as it was";
    EXPECT_EQ(StgIsStorageFile(PfUtf8ToUtf16(qzm).c_str()), S_OK);
    EXPECT_EQ(doc->GetPathName(), qzm.c_str());
    EXPECT_EQ(doc->GetHeader()->GetFormat(), 0);

    // The next save writes the native file again, without a question.
    TheAnswers().Reset();
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_TRUE(TheAnswers().asked.empty());
    EXPECT_EQ(FileBytes(mid), before);
    doc->OnCloseDocument();
  }
  {
    // "PromptQZM" 0 writes the MIDI file without asking; a path without an
    // extension keeps its name when the answer is Yes.
    PfWriteProfileInt("Settings\\Save", "PromptQZM", 0);
    MCOpusDoc* doc = NewDoc(1, 1, 1);
    doc->GetHeader()->SetFormat(2);
    ASSERT_TRUE(doc->DoSave(Path("plain.mid").c_str()));
    EXPECT_TRUE(TheAnswers().asked.empty());
    EXPECT_EQ(FileBytes(Path("plain.mid"))[4], 1) << "type 1";
    PfWriteProfileInt("Settings\\Save", "PromptQZM", 1);
    TheAnswers().boxes = {IDYES};
    const std::string bare = Path("dot.dir/bare");
    ASSERT_EQ(mkdir(Path("dot.dir").c_str(), 0777), 0);
    ASSERT_TRUE(doc->DoSave(bare.c_str()));
    EXPECT_EQ(doc->GetPathName(), bare.c_str());
    EXPECT_EQ(StgIsStorageFile(PfUtf8ToUtf16(bare).c_str()), S_OK);
    doc->OnCloseDocument();
  }
  {
    // A MIDI file opens through the same stream and saves back as one.
    MCOpusDoc* doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnOpenDocument(mid.c_str()));
    EXPECT_EQ(doc->GetHeader()->GetFormat(), 1);
    EXPECT_EQ(doc->GetBaseEvent()->GetConductor()->GetMaxTrackNumber(1), 2);
    doc->OnCloseDocument();
  }
}

TEST_F(DocumentTest, SaveAsThroughTheDialog) {
  MCOpusDoc* doc = NewDoc(1, 1, 1);
  doc->SetTitle("My song #2");
  // Cancelled: nothing happens.
  TheAnswers().saveAs = {""};
  EXPECT_FALSE(doc->DoSave(nullptr));
  EXPECT_EQ(TheAnswers().saveDialogs, 1);
  // Chosen: the file in the chosen format; the document takes both.
  TheAnswers().saveAs = {Path("chosen.qzm")};
  TheAnswers().saveFormats = {0};
  ASSERT_TRUE(doc->DoSave(nullptr));
  EXPECT_EQ(doc->GetPathName(), Path("chosen.qzm").c_str());
  EXPECT_EQ(doc->GetHeader()->GetFormat(), 0);
  // A copy saved elsewhere is not the document's file: it is not held, and
  // the document keeps its path.
  ASSERT_TRUE(doc->DoSave(Path("copy.qzm").c_str(), FALSE));
  EXPECT_EQ(doc->GetPathName(), Path("chosen.qzm").c_str());
  MCOpusDoc* copy = new MCOpusDoc;
  EXPECT_TRUE(copy->OnOpenDocument(Path("copy.qzm").c_str()));
  copy->OnCloseDocument();
  // A failed Save As keeps the document's format.
  TheMidi().failSave = true;
  TheAnswers().saveAs = {Path("other.mid")};
  TheAnswers().saveFormats = {1};
  TheAnswers().boxes = {IDNO};
  EXPECT_FALSE(doc->DoSave(nullptr));
  EXPECT_EQ(doc->GetHeader()->GetFormat(), 0);
  EXPECT_EQ(doc->GetPathName(), Path("chosen.qzm").c_str());
  EXPECT_NE(access(Path("other.mid").c_str(), F_OK), 0);
  doc->OnCloseDocument();
}

// A save whose stream write fails half way leaves the old file as it was,
// native or MIDI, in place or over another file chosen in Save As.
TEST_F(DocumentTest, SaveThatFailsHalfWayLeavesTheOldFile) {
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    const std::string path = Path(format ? "keep.mid" : "keep.qzm");
    const std::string other = Path(format ? "other.mid" : "other.qzm");
    WriteFile(other, Bytes{'o', 'l', 'd'});
    FailingDoc* doc = new FailingDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    Fill(*doc, 1, 2, 2);
    doc->GetHeader()->SetFormat(format);
    TheAnswers().boxes = {IDNO};
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    const Bytes before = FileBytes(path);

    doc->fail = true;
    TheMidi().failSave = format == 1;
    TheAnswers().Reset();
    TheAnswers().boxes = {IDNO};
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_EQ(FileBytes(path), before);
    // Save As over another file, which stays too.
    TheAnswers().boxes = {IDNO};
    TheAnswers().saveAs = {other};
    TheAnswers().saveFormats = {format};
    EXPECT_FALSE(doc->DoSave(nullptr));
    EXPECT_EQ(FileBytes(other), (Bytes{'o', 'l', 'd'}));
    // Nothing left beside them.
    int entries = 0;
    for (const char* name : {".keep", ".other"}) {
      const std::string command = "ls -a '" + dir + "' | grep -q '^\\" + name + "'";
      entries += system(command.c_str()) == 0;
    }
    EXPECT_EQ(entries, 0);
    // And the document can still save.
    doc->fail = false;
    TheMidi().failSave = false;
    TheAnswers().boxes = {IDNO};
    EXPECT_TRUE(doc->DoFileSave());
    doc->OnCloseDocument();
  }
}

// Saving over a file keeps its permissions and owner and writes through a
// link to the file it names, in the native format and in a plain one.
TEST_F(DocumentTest, SavingKeepsTheFilesModeOwnerAndLinks) {
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    const std::string real = Path(format ? "real.mid" : "real.qzm"), link = Path(format ? "link.mid" : "link.qzm");
    MCOpusDoc* doc = NewDoc(1, 2, 2);
    doc->GetHeader()->SetFormat(format);
    TheAnswers().boxes = {IDNO};
    ASSERT_TRUE(doc->DoSave(real.c_str()));
    doc->OnCloseDocument();
    ASSERT_TRUE(MCOpusDoc::WaitThreadsFinished(FALSE));
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    doc = NewDoc(2, 3, 2);
    doc->GetHeader()->SetFormat(format);
    TheAnswers().Reset();
    TheAnswers().boxes = {IDNO};
    ASSERT_TRUE(doc->DoSave(link.c_str()));
    doc->OnCloseDocument();
    ASSERT_TRUE(MCOpusDoc::WaitThreadsFinished(FALSE));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "a link stays a link";
    ASSERT_EQ(lstat(real.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u);
    }
    // The file holds the second document.
    MCOpusDoc* read = new MCOpusDoc;
    ASSERT_TRUE(read->OnOpenDocument(real.c_str()));
    EXPECT_EQ(read->GetBaseEvent()->GetConductor()->GetMaxTrackNumber(1), 2);
    read->OnCloseDocument();
    ASSERT_TRUE(MCOpusDoc::WaitThreadsFinished(FALSE));
  }
}

// A file that is not ours, or is cut short anywhere, fails to open: the
// document is left empty, its storage released, and the document that was
// active before is active again.
TEST_F(DocumentTest, FailedOpensLeaveNothingBehind) {
  MCOpusDoc* doc = NewDoc(2, 3, 3);
  doc->GetHeader()->SetFormat(0);
  ASSERT_TRUE(doc->DoSave(Path("whole.qzm").c_str()));
  MCOpusDoc::SetActiveDoc(doc);
  const Bytes whole = ContentsOf(Path("whole.qzm"));
  ASSERT_GT(whole.size(), 100u);

  std::vector<size_t> cuts = {0, 3, 10, 22, 30, whole.size() / 3, whole.size() / 2, whole.size() - 5};
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const std::string path = Path("cut.qzm");
    WriteCompound(path, Bytes(whole.begin(), whole.begin() + (long)cut));
    MCOpusDoc* read = new MCOpusDoc;
    EXPECT_FALSE(read->OnOpenDocument(path.c_str()));
    EXPECT_EQ(read->GetBaseEvent(), nullptr);
    EXPECT_EQ(read->GetRootStorage(), nullptr);
    EXPECT_EQ(MCOpusDoc::GetActiveDoc(), doc);
    EXPECT_EQ(ECPerformance::GetActivePerformance(), doc->GetBaseEvent());
    delete read;
  }
  // A file that is not there: the report names the error, not a file in use.
  TheAnswers().Reset();
  MCOpusDoc* missing = new MCOpusDoc;
  EXPECT_FALSE(missing->OnOpenDocument(Path("missing.qzm").c_str()));
  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_EQ(TheAnswers().asked[0].find("already open"), std::string::npos) << TheAnswers().asked[0];
  delete missing;
  // Not ours at all: the header refuses it with its box.
  WriteFile(Path("junk.qzm"), Bytes{'R', 'I', 'F', 'X', 1, 2, 3, 4, 5});
  TheAnswers().Reset();
  MCOpusDoc* read = new MCOpusDoc;
  EXPECT_FALSE(read->OnOpenDocument(Path("junk.qzm").c_str()));
  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_NE(TheAnswers().asked[0].find("cannot be opened"), std::string::npos);
  delete read;
  doc->OnCloseDocument();
}

TEST_F(DocumentTest, TreesAreDestroyedOnWorkerThreads) {
  std::vector<MCOpusDoc*> docs;
  for (int i = 0; i < 3; ++i) docs.push_back(NewDoc(4, 20, 8));
  for (MCOpusDoc* doc : docs) doc->OnCloseDocument();
  EXPECT_TRUE(MCOpusDoc::WaitThreadsFinished(FALSE));
  EXPECT_EQ(MCOpusDoc::GetCloseThreadCount(), 0u);
  // The active document follows SetActiveDoc; the same one changes nothing.
  MCOpusDoc* a = NewDoc(1, 1, 1);
  MCOpusDoc* b = NewDoc(1, 1, 1);
  EXPECT_EQ(MCOpusDoc::SetActiveDoc(a), nullptr);
  EXPECT_EQ(MCOpusDoc::SetActiveDoc(a), a);
  EXPECT_EQ(ECPerformance::GetActivePerformance(), a->GetBaseEvent());
  EXPECT_EQ(MCOpusDoc::SetActiveDoc(b), a);
  EXPECT_EQ(ECPerformance::GetActivePerformance(), b->GetBaseEvent());
  a->OnCloseDocument();
  b->OnCloseDocument();
  EXPECT_EQ(MCOpusDoc::GetActiveDoc(), nullptr);
}

// A file opened right after documents are closed is read once their trees
// are freed, not beside them, and reads as it was saved.
TEST_F(DocumentTest, AFileIsReadAfterTheTreesOfClosedDocumentsAreFreed) {
  const std::string path = Path("after.qzm");
  MCOpusDoc* saved = NewDoc(2, 3, 2);
  saved->GetHeader()->SetFormat(0);
  ASSERT_TRUE(saved->DoSave(path.c_str()));
  const std::string before = PictureOf(*saved);
  saved->OnCloseDocument();
  ASSERT_TRUE(MCOpusDoc::WaitThreadsFinished(FALSE));
  for (int i = 0; i < 2; ++i) NewDoc(16, 100, 8)->OnCloseDocument();
  auto* read = new CountingDoc;
  ASSERT_TRUE(read->OnOpenDocument(path.c_str()));
  EXPECT_EQ(read->freeingAtRead, 0);
  EXPECT_EQ(PictureOf(*read), before);
  read->OnCloseDocument();
  EXPECT_TRUE(MCOpusDoc::WaitThreadsFinished(FALSE));
}

// Files this user may not write, opened as an ordinary user (a child process
// that leaves root, when the tests run as root): a plain file through a copy
// in the temporary folder, which goes with the document; a native file
// read-only, whose save in place then fails and leaves it as it was.
TEST_F(DocumentTest, ReadOnlyFiles) {
  const std::string mid = Path("ro.mid"), qzm = Path("ro.qzm");
  WriteFile(mid, Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 0, 1, 0, 0, 0});
  MCOpusDoc* doc = NewDoc(1, 1, 1);
  doc->GetHeader()->SetFormat(0);
  ASSERT_TRUE(doc->DoSave(qzm.c_str()));
  doc->OnCloseDocument();
  ASSERT_TRUE(MCOpusDoc::WaitThreadsFinished(FALSE));
  const Bytes native = FileBytes(qzm);
  ASSERT_EQ(chmod(mid.c_str(), 0444), 0);
  ASSERT_EQ(chmod(qzm.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  // The child reads as another user in a process of its own: a fork that
  // went on running here would inherit locks that this process's other
  // threads held at that moment and could wait for them forever.
  setenv("DOCUMENT_READ_ONLY_MIDI", mid.c_str(), 1);
  setenv("DOCUMENT_READ_ONLY_NATIVE", qzm.c_str(), 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(INTERFACE_TEST_BIN, INTERFACE_TEST_BIN, "--gtest_filter=DocumentTest.ReadOnlyFilesAsAnotherUser", nullptr);
    _exit(127);
  }
  unsetenv("DOCUMENT_READ_ONLY_MIDI");
  unsetenv("DOCUMENT_READ_ONLY_NATIVE");
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits)";
  EXPECT_EQ(FileBytes(qzm), native);
  chmod(dir.c_str(), 0700);
}

// Run in the child only: opens the read-only files of ReadOnlyFiles as
// another user and exits with the checks that failed, one bit each.
TEST_F(DocumentTest, ReadOnlyFilesAsAnotherUser) {
  const char* midi = getenv("DOCUMENT_READ_ONLY_MIDI");
  const char* native = getenv("DOCUMENT_READ_ONLY_NATIVE");
  if (!midi || !native) GTEST_SKIP() << "run by ReadOnlyFiles";
  const std::string mid = midi, qzm = native;
  // The process ends with _exit: its own folder goes now.
  if (system(("rm -rf '" + dir + "'").c_str()) != 0) _exit(101);
  char tempFolder[MAX_PATH];
  GetTempPath(sizeof tempFolder, tempFolder);
  int failures = 0;
  auto check = [&failures](bool ok, int code) {
    if (!ok) failures |= code;
  };
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
  setenv("PF_PROFILE_DIR", "/tmp", 1);
  MCOpusDoc* read = new MCOpusDoc;
  check(read->OnOpenDocument(mid.c_str()), 1);
  const std::string copy = read->GetTempCopyPath().str();
  check(!copy.empty() && copy.rfind(std::string(tempFolder) + "QZM", 0) == 0, 2);
  check(access(copy.c_str(), F_OK) == 0, 4);
  check(read->GetBaseEvent() && read->GetBaseEvent()->GetConductor()->GetMaxTrackNumber(1) == 1, 8);
  read->OnCloseDocument();
  check(access(copy.c_str(), F_OK) != 0, 16);

  read = new MCOpusDoc;
  check(read->OnOpenDocument(qzm.c_str()), 32);
  TheAnswers().Reset();
  check(!read->DoFileSave(), 64);
  check(TheAnswers().asked.size() == 1, 128);
  read->OnCloseDocument();
  MCOpusDoc::WaitThreadsFinished(FALSE);
  _exit(failures);
}

namespace {

// A view without a window that records what reaches it.
class RecordingView : public CView {
 public:
  void OnDraw(CDC*) override {}
  void OnUpdate(CView*, LPARAM hint, CObject* object) override {
    hints.push_back((long)hint);
    objects.push_back(object);
  }
  std::vector<long> hints;
  std::vector<CObject*> objects;
};

}  // namespace

TEST_F(DocumentTest, TheDocumentIsTheFrameworksDocument) {
  MCOpusDoc* doc = NewDoc(1, 1, 1);
  EXPECT_TRUE(doc->IsKindOf(RUNTIME_CLASS(CDocument)));
  // States reach the views as hints, with the state as the hint object.
  RecordingView view;
  doc->AddView(&view);
  SCBase* state = nullptr;
  doc->UpdateAllViews(1306, state);
  ASSERT_EQ(view.hints.size(), 1u);
  EXPECT_EQ(view.hints[0], 1306);
  // Its commands are found through the framework's routing.
  AFX_CMDHANDLERINFO info{nullptr};
  for (UINT id :
       {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE, ID_EDIT_UNDO, ID_EDIT_REDO, ID_EDIT_COPY, ID_EDIT_PASTE})
    EXPECT_TRUE(doc->OnCmdMsg(id, CN_COMMAND, nullptr, &info)) << id;
  EXPECT_EQ(info.pTarget, doc);
  // The undo item is disabled while there is nothing to undo.
  struct Probe : CCmdUI {
    BOOL enabled = TRUE;
    void Enable(BOOL on) override { enabled = on; }
    void SetText(LPCTSTR) override {}
  } probe;
  probe.m_nID = ID_EDIT_UNDO;
  EXPECT_TRUE(doc->OnCmdMsg(ID_EDIT_UNDO, CN_UPDATE_COMMAND_UI, &probe, nullptr));
  EXPECT_FALSE(probe.enabled);
  // Its last view going closes the document through the framework, which
  // deletes it.
  doc->RemoveView(&view);
}

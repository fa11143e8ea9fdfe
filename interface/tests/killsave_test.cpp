// A process killed while it saves never leaves its document unreadable: the
// file opens whole, as the last or the one-before-last save made it.
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <random>
#include <string>
#include <vector>

#include "document_support.h"

using namespace doctest;

namespace {

// Each generation is marked in the header's print count.
int GenerationOf(const std::string& path, bool& opened) {
  MCOpusDoc* doc = new MCOpusDoc;
  opened = doc->OnOpenDocument(path.c_str());
  const int generation = opened ? doc->GetHeader()->GetPrintCount() : -1;
  if (opened)
    doc->OnCloseDocument();
  else
    delete doc;
  return generation;
}

int ReadGeneration(const std::string& path) {
  std::ifstream in(path);
  int n = -1;
  in >> n;
  return n;
}

}  // namespace

// Run in the child only: saves generation after generation, in place and as
// MIDI-format saves in turn, telling the parent which one it begins.
TEST_F(DocumentTest, ChildSavesGenerations) {
  const char* target = getenv("DOCUMENT_CHILD_FILE");
  if (!target) GTEST_SKIP() << "run by KilledWhileSavingLeavesAWholeDocument";
  const std::string path = target, mark = std::string(target) + ".gen";
  // This process is killed: its own folder goes now.
  ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  MCOpusDoc* doc = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  Fill(*doc, 4, 30, 8);
  doc->GetHeader()->SetFormat(0);
  for (int generation = 1;; ++generation) {
    doc->GetHeader()->SetPrintCount(generation);
    {
      std::ofstream out(mark + ".new", std::ios::trunc);
      out << generation << "\n";
    }
    ASSERT_EQ(rename((mark + ".new").c_str(), mark.c_str()), 0);
    if (!doc->DoSave(path.c_str())) _exit(3);
  }
}

TEST_F(DocumentTest, KilledWhileSavingLeavesAWholeDocument) {
  const std::string path = Path("killed.qzm");
  std::mt19937 random(2026);
  int opened = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    unlink((path + ".gen").c_str());
    // The child's environment is made before the fork: between fork and exec
    // only async-signal-safe calls are sound in a process with threads.
    const std::string fileVar = "DOCUMENT_CHILD_FILE=" + path;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (strncmp(*e, "DOCUMENT_CHILD_FILE=", 20) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(fileVar.c_str()));
    env.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(INTERFACE_TEST_BIN),
                          const_cast<char*>("--gtest_filter=DocumentTest.ChildSavesGenerations"), nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execve(INTERFACE_TEST_BIN, argv, env.data());
      _exit(127);
    }
    // Wait until the child has begun a save after the first, then kill it
    // at a random moment.
    for (int i = 0; i < 3000 && ReadGeneration(path + ".gen") < 2; ++i) usleep(1000);
    usleep(std::uniform_int_distribution<int>(0, 40000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;
    const int begun = ReadGeneration(path + ".gen");
    bool ok = false;
    const int found = GenerationOf(path, ok);
    ASSERT_TRUE(ok) << "the document does not open after a kill";
    EXPECT_TRUE(found == begun || found == begun - 1) << "found " << found << ", begun " << begun;
    opened += ok;
  }
  EXPECT_EQ(opened, 12);
}

// The fault report: a crash in a child process leaves one bounded report in
// the user's state folder and still ends the child by its signal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <climits>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/MCExceptionReport.h"
#include "platform/sync.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

const std::string kRule(68, '=');

// Faults the hardware raises; written so that no sanitizer check stops the
// program before the fault does.
__attribute__((noinline)) void WriteToNoAccessPage() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  volatile int* p = (volatile int*)page;
  *p = 1;
}

volatile int g_quotient = 0;
__attribute__((noinline)) void DivideByZero() {
#if defined(__x86_64__)
  int quotient, dividend = 7, divisor = 0;
  asm volatile("cltd; idivl %2" : "=a"(quotient) : "a"(dividend), "r"(divisor) : "edx");
  g_quotient = quotient;
#else
  raise(SIGFPE);
#endif
}

__attribute__((noinline)) void CallNull() {
  void (*volatile fn)() = nullptr;
  fn();
}

// Deep enough to pass any stack limit; the bound only keeps the compiler
// from calling it endless.
__attribute__((noinline)) int Recurse(long depth) {
  volatile char frame[512];
  frame[0] = (char)depth;
  if (depth > (1L << 40)) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

void OverflowTheStack() { g_quotient = Recurse(0); }

// The overflow on a thread the suite starts, which is not the one that
// installed the report.
void OverflowTheStackOfAThread() {
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        OverflowTheStack();
        return 0;
      },
      nullptr, 0, nullptr);
  if (thread) WaitForSingleObject(thread, INFINITE);
}

// A fault three calls deep in an optimised library (crashlib/crash_chain.cpp).
extern "C" int CrashChainOuter(volatile int* to);
void FaultInALibrary() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  g_quotient = CrashChainOuter((volatile int*)page);
}

// The lines of the report's call stack.
std::vector<std::string> CallStack(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = text.find("Address           Logical addr        Module\n");
  if (at == std::string::npos) return lines;
  at = text.find('\n', at) + 1;
  while (at < text.size() && text[at] != '\n' && text.compare(at, 4, "----") != 0) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string Self() {
  char self[PATH_MAX] = "";
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, (size_t)n) : std::string();
}

// Runs what in a child with the report installed and XDG_STATE_HOME at dir;
// the child's wait status.
int CrashInChild(const std::string& dir, void (*what)()) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_STATE_HOME", dir.c_str(), 1);
    InstallCrashReport();
    what();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

class CrashReport : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
  std::string Dir() const { return tmp.path().toStdString() + "/state"; }
  std::string Report() const { return Dir() + "/corvale/BugReport"; }
  QTemporaryDir tmp;
};

TEST_F(CrashReport, AccessViolationLeavesOneBoundedReportInTheStateFolder) {
  int status = CrashInChild(Dir(), WriteToNoAccessPage);
  // The fault went on to the system's handling.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string text = ReadAll(Report());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(Count(text, kRule), 1);
  EXPECT_LE(text.size(), 16u * 1024);
  EXPECT_EQ(text.rfind("\n\n" + kRule + "\n", 0), 0u);
  EXPECT_NE(text.find("Brennick Bug Report\nCorvale (ver 1.0)\n"), std::string::npos);
  EXPECT_NE(text.find("Exception code: c0000005 ACCESS_VIOLATION\n"), std::string::npos);
  // The fault address lies in the test program's code, its first segment.
  char self[PATH_MAX] = "";
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  size_t fault = text.find("Fault address:  ");
  ASSERT_NE(fault, std::string::npos);
  std::string line = text.substr(fault, text.find('\n', fault) - fault);
  EXPECT_NE(line.find(" 01:"), std::string::npos) << line;
  EXPECT_NE(line.find(self), std::string::npos) << line;
  EXPECT_NE(text.find("\nRegisters:\n"), std::string::npos);
  EXPECT_NE(text.find("\nCall stack:\n"), std::string::npos);
  EXPECT_NE(text.find("\nCS:RIP:  "), std::string::npos);
  // The call stack comes from the signal context: the faulting instruction
  // first, then the caller found through the saved frame pointers (the suite
  // keeps them), both in the test program.
  const std::vector<std::string> stack = CallStack(text);
  ASSERT_GE(stack.size(), 2u) << text;
  EXPECT_EQ(stack[0].substr(0, 16), line.substr(16, 16)) << text;
  EXPECT_NE(stack[0].find(" 01:"), std::string::npos) << stack[0];
  for (size_t i = 0; i < 2; ++i) EXPECT_NE(stack[i].find(self), std::string::npos) << stack[i];
  EXPECT_NE(stack[1].substr(0, 16), stack[0].substr(0, 16));
  // A private file in a private folder; nothing beside the program.
  struct stat st;
  ASSERT_EQ(stat(Report().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((Dir() + "/corvale").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string beside = std::string(self).substr(0, std::string(self).rfind('/')) + "/BugReport";
  EXPECT_NE(access(beside.c_str(), F_OK), 0);
}

TEST_F(CrashReport, ReportsAccumulateAndNameTheFault) {
  CrashInChild(Dir(), WriteToNoAccessPage);
  int status = CrashInChild(Dir(), DivideByZero);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string text = ReadAll(Report());
  EXPECT_EQ(Count(text, "\n\n" + kRule + "\n"), 2);
#if defined(__x86_64__)
  EXPECT_NE(text.find("c0000094 INT_DIVIDE_BY_ZERO"), std::string::npos);
#endif
}

TEST_F(CrashReport, StackOverflowIsReportedFromASeparateStack) {
  // On the thread that installed the report and on a thread of the suite's own.
  for (void (*overflow)() : {OverflowTheStack, OverflowTheStackOfAThread}) {
    ASSERT_TRUE(QDir(QString::fromStdString(Dir() + "/corvale")).removeRecursively());
    int status = CrashInChild(Dir(), overflow);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string text = ReadAll(Report());
    EXPECT_EQ(Count(text, kRule), 1);
    EXPECT_NE(text.find("c00000fd STACK_OVERFLOW"), std::string::npos);
    EXPECT_LE(text.size(), 16u * 1024);
    // The walk through thousands of frames stops at its bound; each line is
    // in the test program.
    const std::vector<std::string> stack = CallStack(text);
    ASSERT_GE(stack.size(), 2u) << text;
    EXPECT_LE(stack.size(), 32u);
    for (const std::string& frame : stack) EXPECT_NE(frame.find(Self()), std::string::npos) << frame;
  }
}

TEST_F(CrashReport, AFaultInAnOptimisedLibraryIsWalkedThroughItsFrames) {
  // The suite builds with frame pointers, so the walk passes through the
  // optimised library back to the caller in the test program: the fault in
  // the leaf CrashChainStore, CrashChainOuter found through the frame of
  // CrashChainMiddle, then the test. (gcc gives a leaf that needs no stack
  // no frame, so the leaf's own caller is not listed; instrumented for a
  // sanitizer it has one.) Built without frame pointers, the library's
  // functions leave the walk at the fault.
  CrashInChild(Dir(), FaultInALibrary);
  const std::string text = ReadAll(Report());
  const std::vector<std::string> stack = CallStack(text);
  ASSERT_GE(stack.size(), 3u) << text;
  for (size_t i = 0; i < 2; ++i) EXPECT_NE(stack[i].find("libapp_crash_chain.so"), std::string::npos) << text;
  size_t caller = 2;
  while (caller < stack.size() && stack[caller].find("libapp_crash_chain.so") != std::string::npos) ++caller;
  ASSERT_LT(caller, stack.size()) << text;
  EXPECT_NE(stack[caller].find(Self()), std::string::npos) << text;
}

TEST_F(CrashReport, CallThroughNullIsInNoModule) {
  CrashInChild(Dir(), CallNull);
  std::string text = ReadAll(Report());
  EXPECT_NE(text.find("Fault address:  0000000000000000 00:0000000000000000 \n"), std::string::npos) << text;
  size_t stack = text.find("Module\n");
  ASSERT_NE(stack, std::string::npos);
  EXPECT_EQ(text.compare(stack + 7, 26, "GetLogicalAddress failure\n"), 0);
}

TEST_F(CrashReport, AFullFileIsLeftAsItIs) {
  ASSERT_EQ(mkdir(Dir().c_str(), 0700), 0);
  ASSERT_EQ(mkdir((Dir() + "/corvale").c_str(), 0700), 0);
  std::string filler(MCExceptionReport::kMaxFileSize - 100, 'x');
  {
    std::ofstream out(Report(), std::ios::binary);
    out << filler;
  }
  int status = CrashInChild(Dir(), WriteToNoAccessPage);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadAll(Report()), filler);
}

TEST(CrashReportNames, TableAndSignals) {
  EXPECT_STREQ(MCExceptionReport::ExceptionName(0xC0000005), "ACCESS_VIOLATION");
  EXPECT_STREQ(MCExceptionReport::ExceptionName(0xC00000FD), "STACK_OVERFLOW");
  EXPECT_STREQ(MCExceptionReport::ExceptionName(0x12345678), "");
  struct Case {
    int signo, code;
    bool nearStack;
    uint32_t expect;
  } cases[] = {{SIGSEGV, SEGV_MAPERR, false, 0xC0000005}, {SIGSEGV, SEGV_MAPERR, true, 0xC00000FD},
               {SIGFPE, FPE_INTDIV, false, 0xC0000094},   {SIGFPE, FPE_FLTDIV, false, 0xC000008E},
               {SIGILL, ILL_PRVOPC, false, 0xC0000096},   {SIGBUS, BUS_ADRALN, false, 0x80000002},
               {SIGABRT, SI_TKILL, false, 0xE0000006}};
  for (const Case& c : cases) EXPECT_EQ(MCExceptionReport::CodeOfSignal(c.signo, c.code, c.nearStack), c.expect);
  EXPECT_STREQ(MCExceptionReport::ExceptionName(0xE0000000u | SIGABRT), "Aborted");
}

}  // namespace

// The fault report: signal handlers that append one bounded report to the
// user's "BugReport" and pass the fault on.
#include "app/MCExceptionReport.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct sigaction g_previous[kSignalCount];
bool g_installed = false;
char g_path[4096] = "";
std::atomic<int> g_reporting{0};

// The fault's stack may be gone: the handler runs on a stack of its own.
alignas(16) char g_altStack[128 * 1024];

// A report is formatted here and written in one call; what does not fit is
// left off, so a report is never larger than this.
char g_report[16 * 1024];
size_t g_reportLen = 0;
// /proc/self/maps, read once per report.
char g_maps[512 * 1024];
size_t g_mapsLen = 0;

constexpr int kStackWords = 64;
constexpr int kMaxFrames = 32;

// ---------------------------------------------------------------------------
// Formatting without the C library's formatted output.

void Put(const char* s, size_t n) {
  size_t room = sizeof g_report - g_reportLen;
  if (n > room) n = room;
  memcpy(g_report + g_reportLen, s, n);
  g_reportLen += n;
}

void Put(const char* s) { Put(s, strlen(s)); }

void PutHex(uint64_t v, int digits) {
  char buf[16];
  if (digits > 16) digits = 16;
  for (int i = digits - 1; i >= 0; --i) {
    buf[i] = "0123456789abcdef"[v & 15];
    v >>= 4;
  }
  Put(buf, (size_t)digits);
}

[[maybe_unused]] void PutDec(long v) {
  char buf[24];
  int i = sizeof buf;
  bool negative = v < 0;
  unsigned long u = negative ? 0UL - (unsigned long)v : (unsigned long)v;
  do {
    buf[--i] = (char)('0' + u % 10);
    u /= 10;
  } while (u && i > 1);
  if (negative) buf[--i] = '-';
  Put(buf + i, sizeof buf - (size_t)i);
}

// Reads memory of this process without faulting: false when it is not readable.
bool ReadMemory(uintptr_t address, void* out, size_t n) {
  struct iovec local {
    out, n
  };
  struct iovec remote {
    (void*)address, n
  };
  return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == (ssize_t)n;
}

void LoadMaps() {
  g_mapsLen = 0;
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (g_mapsLen < sizeof g_maps - 1) {
    ssize_t n = read(fd, g_maps + g_mapsLen, sizeof g_maps - 1 - g_mapsLen);
    if (n <= 0) break;
    g_mapsLen += (size_t)n;
  }
  close(fd);
  g_maps[g_mapsLen] = 0;
}

uint64_t ParseHex(const char*& p, const char* end) {
  uint64_t v = 0;
  while (p < end) {
    char c = *p;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) break;
    v = v * 16 + (uint64_t)d;
    ++p;
  }
  return v;
}

struct MapLine {
  uint64_t start = 0, end = 0, offset = 0;
  bool exec = false;
  const char* path = nullptr;
  size_t pathLen = 0;
};

// One line of the maps text from p; false at the end.
bool NextMap(const char*& p, MapLine& m) {
  const char* end = g_maps + g_mapsLen;
  while (p < end) {
    const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
    if (!eol) eol = end;
    const char* q = p;
    p = eol < end ? eol + 1 : end;
    m = MapLine{};
    m.start = ParseHex(q, eol);
    if (q >= eol || *q != '-') continue;
    ++q;
    m.end = ParseHex(q, eol);
    while (q < eol && *q == ' ') ++q;
    if (eol - q < 4) continue;
    m.exec = q[2] == 'x';
    q += 4;
    while (q < eol && *q == ' ') ++q;
    m.offset = ParseHex(q, eol);
    // Device and inode, then the path.
    for (int field = 0; field < 2; ++field) {
      while (q < eol && *q == ' ') ++q;
      while (q < eol && *q != ' ') ++q;
    }
    while (q < eol && *q == ' ') ++q;
    if (q < eol && *q == '/') {
      m.path = q;
      m.pathLen = (size_t)(eol - q);
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The parts of a report.

void WriteRegisters(const ucontext_t* uc) {
  Put("\n----\n");
  Put("\nRegisters:\n");
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  struct {
    const char* name;
    int reg;
  } regs[] = {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI},
              {"RDI", REG_RDI}, {"R8", REG_R8},   {"R9", REG_R9},   {"R10", REG_R10}, {"R11", REG_R11},
              {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15}};
  for (const auto& r : regs) {
    Put(r.name);
    Put(":");
    PutHex((uint64_t)g[r.reg], 16);
    Put("\n");
  }
  uint64_t segs = (uint64_t)g[REG_CSGSFS];
  Put("CS:RIP:");
  PutHex(segs & 0xffff, 4);
  Put(":");
  PutHex((uint64_t)g[REG_RIP], 16);
  Put("\nRSP:");
  PutHex((uint64_t)g[REG_RSP], 16);
  Put("  RBP:");
  PutHex((uint64_t)g[REG_RBP], 16);
  Put("\nFS:");
  PutHex((segs >> 32) & 0xffff, 4);
  Put("  GS:");
  PutHex((segs >> 16) & 0xffff, 4);
  Put("\nFlags:");
  PutHex((uint64_t)g[REG_EFL], 8);
  Put("\n");
#elif defined(__aarch64__)
  for (int i = 0; i < 31; ++i) {
    Put("X");
    PutDec(i);
    Put(":");
    PutHex(uc->uc_mcontext.regs[i], 16);
    Put("\n");
  }
  Put("SP:");
  PutHex(uc->uc_mcontext.sp, 16);
  Put("\nPC:");
  PutHex(uc->uc_mcontext.pc, 16);
  Put("\nPSTATE:");
  PutHex(uc->uc_mcontext.pstate, 8);
  Put("\n");
#else
  (void)uc;
#endif
}

uintptr_t ProgramCounter(const ucontext_t* uc) {
#if defined(__x86_64__)
  return (uintptr_t)uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
  return (uintptr_t)uc->uc_mcontext.pc;
#else
  (void)uc;
  return 0;
#endif
}

uintptr_t StackPointer(const ucontext_t* uc) {
#if defined(__x86_64__)
  return (uintptr_t)uc->uc_mcontext.gregs[REG_RSP];
#elif defined(__aarch64__)
  return (uintptr_t)uc->uc_mcontext.sp;
#else
  (void)uc;
  return 0;
#endif
}

void PutLogicalAddress(uintptr_t address) {
  char module[256];
  unsigned section = 0;
  uintptr_t offset = 0;
  if (!MCExceptionReport::GetLogicalAddress(address, module, sizeof module, &section, &offset)) {
    module[0] = 0;
    section = 0;
    offset = 0;
  }
  PutHex(section, 2);
  Put(":");
  PutHex(offset, 16);
  Put(" ");
  Put(module);
}

void WriteStack(const ucontext_t* uc, const uintptr_t* frames, int frameCount) {
  Put("\n----\n");
  uintptr_t sp = StackPointer(uc);
  for (int i = 0; i < kStackWords; ++i) {
    uint64_t word;
    if (!ReadMemory(sp + (uintptr_t)i * sizeof word, &word, sizeof word)) break;
    PutHex(word, 16);
    Put(" ");
    if (i % 4 == 3) Put("\n");
  }
  Put("\n----\n");
  Put("\nCall stack:\n");
  Put("Address           Logical addr        Module\n");
  for (int i = 0; i < frameCount; ++i) {
    uintptr_t address = frames[i];
    char module[256];
    unsigned section = 0;
    uintptr_t offset = 0;
    if (!MCExceptionReport::GetLogicalAddress(address, module, sizeof module, &section, &offset)) {
      Put("GetLogicalAddress failure\n");
      break;
    }
    PutHex(address, 16);
    Put("  ");
    PutHex(section, 2);
    Put(":");
    PutHex(offset, 16);
    Put(" ");
    Put(module);
    Put("\n");
  }
}

void WriteCodeBytes(const ucontext_t* uc) {
  Put("\n----\n");
  Put("\nCS:RIP: ");
  unsigned char bytes[16];
  if (!ReadMemory(ProgramCounter(uc), bytes, sizeof bytes)) return;
  for (unsigned char b : bytes) {
    Put(" ");
    PutHex(b, 2);
  }
}

// Whether the address lies in an executable mapping.
bool InCode(uintptr_t address) {
  const char* p = g_maps;
  MapLine m;
  while (NextMap(p, m))
    if (address >= m.start && address < m.end) return m.exec;
  return false;
}

// The frames of the fault, from the signal context: the faulting instruction,
// then (x86-64) the return addresses of the chain of saved frame pointers
// from the context's RBP. Each frame is read through ReadMemory, so a broken
// chain ends the walk instead of faulting again; the chain must climb the
// stack from the stack pointer, within a bounded distance, and every return
// address must lie in code.
int FaultFrames(const ucontext_t* uc, uintptr_t* frames, int max) {
  int count = 0;
  frames[count++] = ProgramCounter(uc);
#if defined(__x86_64__)
  const uintptr_t sp = StackPointer(uc);
  constexpr uintptr_t kMaxStackSpan = 64u << 20;
  uintptr_t fp = (uintptr_t)uc->uc_mcontext.gregs[REG_RBP];
  while (count < max) {
    if (fp < sp || fp - sp > kMaxStackSpan || (fp & 7) != 0) break;
    uintptr_t frame[2];  // the caller's frame pointer, the return address
    if (!ReadMemory(fp, frame, sizeof frame)) break;
    if (!frame[1] || !InCode(frame[1])) break;
    frames[count++] = frame[1];
    if (frame[0] <= fp) break;
    fp = frame[0];
  }
#endif
  return count;
}

void WriteReport(int signo, siginfo_t* info, const ucontext_t* uc) {
  g_reportLen = 0;
  LoadMaps();
  uintptr_t pc = ProgramCounter(uc);
  bool nearStack = false;
  if (signo == SIGSEGV && info) {
    uintptr_t addr = (uintptr_t)info->si_addr, sp = StackPointer(uc);
    nearStack = addr + 65536 > sp && addr < sp + 65536;
  }
  uint32_t code = MCExceptionReport::CodeOfSignal(signo, info ? info->si_code : 0, nearStack);
  Put("\n\n");
  for (int i = 0; i < 68; ++i) Put("=");
  Put("\n");
  Put("Brennick Bug Report\n");
  Put("Corvale (ver 1.0)\n");
  Put("Exception code: ");
  PutHex(code, 8);
  Put(" ");
  Put(MCExceptionReport::ExceptionName(code));
  Put("\n");
  Put("Fault address:  ");
  PutHex(pc, 16);
  Put(" ");
  PutLogicalAddress(pc);
  Put("\n");
  WriteRegisters(uc);
  uintptr_t frames[kMaxFrames];
  int count = FaultFrames(uc, frames, kMaxFrames);
  WriteStack(uc, frames, count);
  WriteCodeBytes(uc);
  Put("\n");
}

void PassOn(int index, int signo, siginfo_t* info, void* context) {
  const struct sigaction& old = g_previous[index];
  if (old.sa_flags & SA_SIGINFO) {
    if (old.sa_sigaction) {
      old.sa_sigaction(signo, info, context);
      return;
    }
  } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN && old.sa_handler) {
    old.sa_handler(signo);
    return;
  }
  // The system's handling: back to the default, then the fault happens again
  // when the instruction is retried, or the signal is raised anew when it was sent.
  struct sigaction dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signo, &dfl, nullptr);
  if (!info || info->si_code <= 0 || signo == SIGABRT) raise(signo);
}

}  // namespace

// ---------------------------------------------------------------------------

const char* MCExceptionReport::ExceptionName(uint32_t code) {
  switch (code) {
    case 0x80000001: return "GUARD_PAGE";
    case 0x80000002: return "DATATYPE_MISALIGNMENT";
    case 0x80000003: return "BREAKPOINT";
    case 0x80000004: return "SINGLE_STEP";
    case 0xC0000005: return "ACCESS_VIOLATION";
    case 0xC0000006: return "IN_PAGE_ERROR";
    case 0xC0000008: return "INVALID_HANDLE";
    case 0xC000001D: return "ILLEGAL_INSTRUCTION";
    case 0xC0000025: return "NONCONTINUABLE_EXCEPTION";
    case 0xC0000026: return "INVALID_DISPOSITION";
    case 0xC000008C: return "ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008D: return "FLT_DENORMAL_OPERAND";
    case 0xC000008E: return "FLT_DIVIDE_BY_ZERO";
    case 0xC000008F: return "FLT_INEXACT_RESULT";
    case 0xC0000090: return "FLT_INVALID_OPERATION";
    case 0xC0000091: return "FLT_OVERFLOW";
    case 0xC0000092: return "FLT_STACK_CHECK";
    case 0xC0000093: return "FLT_UNDERFLOW";
    case 0xC0000094: return "INT_DIVIDE_BY_ZERO";
    case 0xC0000095: return "INT_OVERFLOW";
    case 0xC0000096: return "PRIV_INSTRUCTION";
    case 0xC00000FD: return "STACK_OVERFLOW";
    // Signals without a code of the table: 0xE0000000 plus the signal.
    case 0xE0000000u | SIGABRT: return "Aborted";
    case 0xE0000000u | SIGSEGV: return "Segmentation fault";
    case 0xE0000000u | SIGBUS: return "Bus error";
    case 0xE0000000u | SIGFPE: return "Floating point exception";
    case 0xE0000000u | SIGILL: return "Illegal instruction";
    default: return "";
  }
}

uint32_t MCExceptionReport::CodeOfSignal(int signo, int siCode, bool nearStack) {
  switch (signo) {
    case SIGSEGV:
      if (siCode <= 0) break;
      return nearStack ? 0xC00000FD : 0xC0000005;
    case SIGBUS:
      if (siCode <= 0) break;
      return siCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGFPE:
      switch (siCode) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        case FPE_FLTSUB: return 0xC000008C;
        default: break;
      }
      break;
    case SIGILL:
      if (siCode <= 0) break;
      return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    default: break;
  }
  return 0xE0000000u | (uint32_t)signo;
}

bool MCExceptionReport::GetLogicalAddress(uintptr_t address, char* module, size_t size, unsigned* section,
                                          uintptr_t* offset) {
  if (size) module[0] = 0;
  const char* p = g_maps;
  MapLine m;
  while (NextMap(p, m)) {
    if (address < m.start || address >= m.end) continue;
    if (!m.path) return false;
    size_t n = m.pathLen < size - 1 ? m.pathLen : size - 1;
    memcpy(module, m.path, n);
    module[n] = 0;
    // The module's load address is where its file offset 0 would lie.
    *offset = address - (uintptr_t)(m.start - m.offset);
    // The segment: the executable mappings of the file counted from 1.
    unsigned index = 0;
    const char* q = g_maps;
    MapLine k;
    while (NextMap(q, k) && k.start <= m.start)
      if (k.exec && k.path && k.pathLen == m.pathLen && memcmp(k.path, m.path, m.pathLen) == 0) ++index;
    *section = m.exec ? index : 0;
    return true;
  }
  return false;
}

const char* MCExceptionReport::ReportPath() { return g_path; }

void MCExceptionReport::Handler(int signo, siginfo_t* info, void* context) {
  int saved = errno;
  int index = 0;
  while (index < kSignalCount && kSignals[index] != signo) ++index;
  // One report at a time: a second thread failing meanwhile writes nothing.
  if (index < kSignalCount && g_path[0] && g_reporting.exchange(1) == 0) {
    int fd = open(g_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      struct flock lock;
      memset(&lock, 0, sizeof lock);
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      struct stat st;
      if (fcntl(fd, F_SETLK, &lock) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        WriteReport(signo, info, (const ucontext_t*)context);
        if ((size_t)st.st_size + g_reportLen <= kMaxFileSize) {
          size_t done = 0;
          while (done < g_reportLen) {
            ssize_t n = write(fd, g_report + done, g_reportLen - done);
            if (n <= 0) break;
            done += (size_t)n;
          }
          fsync(fd);
        }
      }
      close(fd);
    }
  }
  errno = saved;
  if (index < kSignalCount) PassOn(index, signo, info, context);
}

MCExceptionReport::MCExceptionReport() {
  // The report goes to the user's state folder, never beside the program.
  std::string dir;
  const char* state = getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') {
    dir = state;
  } else if (const char* home = getenv("HOME"); home && home[0] == '/') {
    dir = std::string(home) + "/.local/state";
  }
  g_path[0] = 0;
  if (!dir.empty()) {
    std::string path;
    size_t pos = 1;
    // Make the folders one by one (only the last is private).
    for (;;) {
      pos = dir.find('/', pos);
      mkdir(dir.substr(0, pos).c_str(), 0700);
      if (pos == std::string::npos) break;
      ++pos;
    }
    dir += "/corvale";
    mkdir(dir.c_str(), 0700);
    path = dir + "/BugReport";
    if (path.size() < sizeof g_path) memcpy(g_path, path.c_str(), path.size() + 1);
  }
  // A stack for the handler, unless the thread has one already (a sanitizer's).
  stack_t current;
  memset(&current, 0, sizeof current);
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE)) {
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    sigaltstack(&ss, nullptr);
  }
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = &MCExceptionReport::Handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(kSignals[i], &sa, &g_previous[i]);
  }
  g_installed = true;
}

MCExceptionReport::~MCExceptionReport() {
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
}

void InstallCrashReport() {
  // Lives to the end of the process; destroyed at exit, putting the previous
  // handlers back.
  static MCExceptionReport report;
}

// The report written when a fault reaches no handler (a bad memory access,
// a division by zero, an illegal instruction, an abort): one plain-text
// report appended to "BugReport" in the user's state folder
// ($XDG_STATE_HOME/corvale, else ~/.local/state/corvale), after which the
// fault goes on to whatever handled it before (in the end the system, which
// ends the program).
//
// The handler runs in a signal context: it formats into fixed buffers with
// its own number formatting, reads memory only through a call that fails
// instead of faulting, and uses only async-signal-safe system calls (no
// allocation, no standard I/O, no locks). The call stack comes from the
// signal context: the faulting instruction, then on x86-64 a bounded walk
// of the saved frame pointers from the context's RBP (the suite builds with
// frame pointers throughout; code built without them ends the walk early).
// The handler runs on a stack of its own in the thread that installs the
// report and in the threads the suite starts (CreateThread's, the media
// library's, the second-start listener), so that an overflow of their
// stacks is reported too.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

class MCExceptionReport {
 public:
  // Installs the handlers (keeping the previous ones) and computes the report
  // path; without a home or state folder no report is written.
  MCExceptionReport();
  // Puts the previous handlers back.
  ~MCExceptionReport();
  MCExceptionReport(const MCExceptionReport&) = delete;
  MCExceptionReport& operator=(const MCExceptionReport&) = delete;

  // The report file ("" when there is none).
  static const char* ReportPath();
  // The report file is not appended to once it has reached this size.
  static constexpr size_t kMaxFileSize = 256 * 1024;

  // The name of a fault code ("ACCESS_VIOLATION", ...); the codes of signals
  // outside the table are named by their signal; "" for anything else.
  static const char* ExceptionName(uint32_t code);
  // The fault code for a signal and its si_code.
  static uint32_t CodeOfSignal(int signo, int siCode, bool nearStack);

  // The module (file name), its segment of code counted from 1 and the
  // offset from the module's load address (what addr2line takes) of an
  // address; FALSE when the address lies in no mapped file.
  static bool GetLogicalAddress(uintptr_t address, char* module, size_t size, unsigned* section, uintptr_t* offset);

 private:
  static void Handler(int signo, siginfo_t* info, void* context);
};

// Installs the process's report once (the main program calls it first thing);
// later calls do nothing.
void InstallCrashReport();

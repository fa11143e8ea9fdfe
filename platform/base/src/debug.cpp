/*
 * Provides trace output, assertion failure, message boxes and the application title without a user
 * interface of its own. A program can install hooks to receive traces and to answer boxes; without
 * a box hook the text goes to stderr and the default button is the answer. The hooks are atomics
 * and the title has a mutex, so threads can change them while others read.
 */
#include "platform/debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/cstring.h"

namespace {
std::atomic<PfTraceHook> g_traceHook{nullptr};
std::atomic<PfMessageBoxHook> g_boxHook{nullptr};
std::mutex g_titleMutex;
std::string g_title = "Music Suite";

bool TraceToStderr() {
#ifdef NDEBUG
  // The environment is read once, at the first call; later changes have no effect.
  static const bool on = std::getenv("PF_TRACE") != nullptr;
  return on;
#else
  return true;
#endif
}
}  // namespace

void PfTrace(const char* format, ...) {
  PfTraceHook hook = g_traceHook.load();
  // Leaves before formatting, so an unheard trace costs little.
  if (!hook && !TraceToStderr()) return;
  CString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  if (hook) hook(text);
  if (TraceToStderr()) std::fputs(text, stderr);
}

// Returns the previous hook, so a caller can put it back.
PfTraceHook PfSetTraceHook(PfTraceHook hook) { return g_traceHook.exchange(hook); }

#ifndef NDEBUG
void PfAssertFailed(const char* expr, const char* file, int line) {
  std::fprintf(stderr, "Assertion failed: %s (%s:%d)\n", expr, file, line);
  std::abort();
}
#endif

int PfDefaultMessageBoxAnswer(UINT type) {
  int def = (int)((type & MB_DEFMASK) >> 8);  // 0, 1 or 2
  // Rows are the button sets, columns the default button. Yes/No/Cancel with the second button as
  // default is row 3, column 1, which gives IDNO. Values outside the table fall back to 0.
  static const int answers[6][3] = {
      {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
  };
  UINT set = type & MB_TYPEMASK;
  if (set > 5) set = 0;
  if (def > 2) def = 0;
  return answers[set][def];
}

PfMessageBoxHook PfSetMessageBoxHook(PfMessageBoxHook hook) { return g_boxHook.exchange(hook); }

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  PfMessageBoxHook hook = g_boxHook.load();
  if (hook) return hook(owner, text ? text : "", caption ? caption : "", type);
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  return PfDefaultMessageBoxAnswer(type);
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  std::string title = PfGetAppTitle();
  return MessageBox(nullptr, text, title.c_str(), type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT) {
  CString text;
  text.LoadString(promptId);
  return AfxMessageBox(text, type, 0);
}

void PfSetAppTitle(const char* title) {
  std::lock_guard<std::mutex> lock(g_titleMutex);
  g_title = title ? title : "";
}

const char* PfGetAppTitle() {
  std::lock_guard<std::mutex> lock(g_titleMutex);
  // Each thread has its own copy, so the pointer outlives the lock, but only until the same thread
  // asks again.
  static thread_local std::string copy;
  copy = g_title;
  return copy.c_str();
}

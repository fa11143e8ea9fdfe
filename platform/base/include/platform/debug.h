// Debug trace, assertions and the message-box hook.
#pragma once

#include "platform/types.h"

// Writes a trace line. Every line goes to the trace hook when one is set (tests
// use it); it reaches standard error in debug builds, or when the environment
// variable PF_TRACE is set.
void PfTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
typedef void (*PfTraceHook)(const char* text);
PfTraceHook PfSetTraceHook(PfTraceHook hook);

#define TRACE(...) PfTrace(__VA_ARGS__)
#define TRACE0(s) PfTrace("%s", s)
#define TRACE1(f, a) PfTrace(f, a)
#define TRACE2(f, a, b) PfTrace(f, a, b)
#define TRACE3(f, a, b, c) PfTrace(f, a, b, c)

#ifdef NDEBUG
#define ASSERT(e) ((void)0)
#define VERIFY(e) ((void)(e))
#else
void PfAssertFailed(const char* expr, const char* file, int line);
#define ASSERT(e) ((e) ? (void)0 : PfAssertFailed(#e, __FILE__, __LINE__))
#define VERIFY(e) ASSERT(e)
#endif
#define ASSERT_VALID(p) ((void)0)

// Message boxes. The button sets, icons and answers carry the platform's values.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFMASK 0x00000F00u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// The answer a box gives without a user: its default button.
int PfDefaultMessageBoxAnswer(UINT type);

// The user-interface layer replaces the hook; the default writes the text to
// standard error and answers with the default button.
typedef int (*PfMessageBoxHook)(HWND owner, const char* text, const char* caption, UINT type);
PfMessageBoxHook PfSetMessageBoxHook(PfMessageBoxHook hook);

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = (UINT)-1);
// The caption of message boxes without one of their own (the application title).
void PfSetAppTitle(const char* title);
const char* PfGetAppTitle();

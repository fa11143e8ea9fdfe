// Help and the shell, kept to what the suite may open.
#include <strings.h>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <atomic>
#include <cstring>

#include "ui_internal.h"

namespace {

// Opens web addresses and existing local .wav files through a replaceable hook, and answers other
// help and launch requests with an error code.
BOOL DesktopOpen(const char* url) { return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url))) ? TRUE : FALSE; }

std::atomic<PfShellOpenHook> g_open{DesktopOpen};

HINSTANCE Code(int code) { return (HINSTANCE)(INT_PTR)code; }

bool StartsWithNoCase(const char* s, const char* prefix) { return strncasecmp(s, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// Null restores DesktopOpen, so g_open always holds a callable function. The previous hook is
// returned for the caller to put back.
PfShellOpenHook PfSetShellOpenHook(PfShellOpenHook hook) { return g_open.exchange(hook ? hook : DesktopOpen); }

BOOL WinHelp(HWND, LPCTSTR, UINT, ULONG_PTR) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

HINSTANCE ShellExecute(HWND, LPCTSTR verb, LPCTSTR file, LPCTSTR parameters, LPCTSTR, int) {
  if (!file || (verb && *verb && strcasecmp(verb, "open") != 0) || (parameters && *parameters))
    return Code(SE_ERR_ACCESSDENIED);
  std::string url;
  if (StartsWithNoCase(file, "http://") || StartsWithNoCase(file, "https://")) {
    url = file;
  } else {
    QFileInfo info(QString::fromUtf8(file).replace('\\', '/'));
    // The suffix is tested before existence, so a .txt path is denied whether or not the file is
    // there.
    if (info.suffix().compare("wav", Qt::CaseInsensitive) != 0) return Code(SE_ERR_ACCESSDENIED);
    if (!info.isFile()) return Code(SE_ERR_FNF);
    url = QUrl::fromLocalFile(info.absoluteFilePath()).toString().toStdString();
  }
  // ShellExecute reports success by a value above 32, hence 33.
  return g_open.load()(url.c_str()) ? Code(33) : Code(SE_ERR_ACCESSDENIED);
}

UINT WinExec(LPCTSTR, UINT) { return ERROR_ACCESS_DENIED; }

// Registered window messages: one number per name for the whole process.
// (The window layer has none of its own; this is the one the controls need.)
#include <QString>
#include <map>
#include <mutex>

#include "platform/controls.h"

UINT RegisterWindowMessage(LPCTSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static std::mutex lock;
  static std::map<QString, UINT> numbers;
  std::lock_guard<std::mutex> guard(lock);
  QString key = QString::fromUtf8(name).toCaseFolded();
  auto it = numbers.find(key);
  if (it != numbers.end()) return it->second;
  UINT next = 0xC000 + (UINT)numbers.size();
  if (next > 0xFFFF) return 0;
  numbers.emplace(key, next);
  return next;
}

// The message boxes a test's pages show, recorded instead of shown.
#pragma once

#include <string>
#include <vector>

#include "platform/debug.h"

namespace penworktest {

inline std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}

// Records the messages while it lives.
class MessageLog {
 public:
  MessageLog() : m_old(PfSetMessageBoxHook(&Record)) { Messages().clear(); }
  ~MessageLog() { PfSetMessageBoxHook(m_old); }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

 private:
  static int Record(HWND, const char* text, const char*, UINT) {
    Messages().push_back(text ? text : "");
    return IDOK;
  }
  PfMessageBoxHook m_old;
};

}  // namespace penworktest

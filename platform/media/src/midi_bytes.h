// Helpers for MIDI bytes: message lengths and the splitting of long data into
// complete messages.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/types.h"

namespace pfmedia {

// Length of the message that begins with this status byte; 0 for a byte that
// cannot begin a short message (a data byte, 0xF0 or 0xF7).
inline size_t ShortLength(BYTE status) {
  if (status < 0x80) return 0;
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
  switch (status) {
    case 0xF0:
    case 0xF7: return 0;
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    default: return 1;
  }
}

// Splits long data into complete messages, each with its status byte.
// Real-time bytes come out at once, also from within system exclusive data;
// system exclusive data comes out whole (F0 to F7), or as far as it goes when
// another status byte or the end of the data cuts it short; data bytes
// without a status use the running status, or are dropped when there is none;
// an incomplete short message at the end is dropped.
class MessageSplitter {
 public:
  explicit MessageSplitter(BYTE& runningStatus) : m_running(runningStatus) {}

  template <class Emit>
  void Split(const BYTE* data, size_t size, Emit emit) {
    std::vector<BYTE> sysex;
    bool inSysex = false;
    BYTE message[3];
    size_t have = 0, need = 0;
    for (size_t i = 0; i < size; ++i) {
      BYTE b = data[i];
      if (b >= 0xF8) {
        emit(&b, 1);
        continue;
      }
      if (inSysex) {
        if (b < 0x80 || b == 0xF7) {
          sysex.push_back(b);
          if (b == 0xF7) {
            emit(sysex.data(), sysex.size());
            sysex.clear();
            inSysex = false;
          }
          continue;
        }
        emit(sysex.data(), sysex.size());
        sysex.clear();
        inSysex = false;
      }
      if (b == 0xF0) {
        inSysex = true;
        sysex.push_back(b);
        have = need = 0;
        m_running = 0;
        continue;
      }
      if (b >= 0x80) {
        need = ShortLength(b);
        have = 0;
        if (need == 0) {  // a stray end of exclusive
          m_running = 0;
          continue;
        }
        m_running = b < 0xF0 ? b : 0;
        message[have++] = b;
      } else if (have > 0 && have < need) {
        message[have++] = b;
      } else if (m_running) {
        need = ShortLength(m_running);
        have = 0;
        message[have++] = m_running;
        message[have++] = b;
      } else {
        continue;  // a data byte with no status
      }
      if (have == need) {
        emit(message, have);
        have = need = 0;
      }
    }
    if (inSysex && !sysex.empty()) emit(sysex.data(), sysex.size());
  }

 private:
  BYTE& m_running;
};

}  // namespace pfmedia

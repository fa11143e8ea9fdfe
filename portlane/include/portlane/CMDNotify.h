// CMDNotify: turns the numeric failure codes of the device layer into
// diagnostic texts on the debug trace.
//
// Codes come in families of hundreds, each with its arguments:
//   1-4      performance and recording notices (a: the tag)
//   100-199  sound buffer objects   (a: the result, b: the device)
//   200-299  MIDI input             (a: the system error, b: the device)
//   300-399  MIDI output streams    (a: the system error, b: the device)
//   400-499  wave input             (a: the system error, b: the device)
//   500-599  wave output            (a: the system error, b: the device)
//   600-614  wave files             (a: the error or 0, b: the file name, const char*)
//   800      the media event timer could not be created
//   801-802  (b: the file name)     803-804 (b: the device)
// Any other code is written as "ERROR code (a b)".
#pragma once

#include "platform/types.h"

typedef void (*MD_NotifyProc)(DWORD code, DWORD_PTR a, DWORD_PTR b);

class CMDNotify {
 public:
  // Stores a receiver for notifications; nothing in the layer calls it.
  void SetNotificationCallback(MD_NotifyProc callback, DWORD_PTR user) {
    m_pCallback = callback;
    m_dwUser = user;
  }
  // Writes the diagnostic text of the code to the debug trace.
  void Notify(DWORD code, DWORD_PTR a, DWORD_PTR b);

  // The text of a sound buffer result, cut to size - 1 characters and terminated.
  static void GetDSErrorText(int result, char* buffer, int size);

 private:
  MD_NotifyProc m_pCallback = nullptr;
  DWORD_PTR m_dwUser = 0;
};

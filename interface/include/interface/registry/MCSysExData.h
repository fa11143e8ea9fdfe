// The data bytes of system-exclusive messages: their hexadecimal text, the
// checks that keep typed or imported bytes within the rules of complete
// messages, and dump files (".syx", the bytes exactly).
#pragma once

#include <string>
#include <vector>

#include "platform/framework.h"

// The most bytes a message may hold; more is refused, typed or imported.
const size_t kMaxSysExBytes = 1u << 20;

// Why bytes were refused.
enum class MCSysExFault {
  kNone = 0,
  kEmpty,     // no byte at all
  kTooLarge,  // more than kMaxSysExBytes
  kNoStart,   // a message does not begin with F0
  kNoEnd,     // the last message does not end with F7
  kBadByte,   // a byte inside a message is not a data byte (00 to 7F)
  kBadPiece,  // a piece of the text is not one or two hexadecimal digits
};

struct MCSysExCheck {
  MCSysExFault fault = MCSysExFault::kNone;
  size_t offset = 0;  // the byte at fault, 0-based; for kBadPiece the piece's first character
  BYTE value = 0;
  std::string piece;  // kBadPiece: the piece (its first 16 characters)
  bool ok() const { return fault == MCSysExFault::kNone; }
};

// Each byte as two lower-case hexadecimal digits followed by a blank.
CString MCSysExToText(const BYTE* bytes, size_t length);
inline CString MCSysExToText(const std::vector<BYTE>& bytes) { return MCSysExToText(bytes.data(), bytes.size()); }

// Reads the text: pieces split at any white space (line breaks too) and
// commas, each one or two hexadecimal digits of either case. Any other piece
// is refused (kBadPiece, with its place), as is text without a piece (kEmpty);
// nothing is read then. Stops with kTooLarge once more than kMaxSysExBytes
// bytes were read.
MCSysExCheck MCSysExFromText(const CString& text, std::vector<BYTE>& bytes);

// Checks that the bytes are one or more complete messages back to back:
// F0, data bytes 00 to 7F, F7.
MCSysExCheck MCCheckSysEx(const std::vector<BYTE>& bytes);

// Reads the text and checks the bytes.
MCSysExCheck MCSysExFromCheckedText(const CString& text, std::vector<BYTE>& bytes);

// The message telling why bytes were refused.
CString MCSysExFaultText(const MCSysExCheck& check);

// A dump file. Reading refuses a file that cannot be read, is larger than
// kMaxSysExBytes, or whose bytes are not complete messages; *error gets the
// system's error code (0 for refused contents) and *check the fault.
bool MCReadSysExFile(const char* path, std::vector<BYTE>& bytes, int* error, MCSysExCheck* check);
// Writes the bytes exactly, replacing the file (through a symbolic link, and
// keeping an existing file's permissions); *error gets the system's error code.
bool MCWriteSysExFile(const char* path, const std::vector<BYTE>& bytes, int* error);

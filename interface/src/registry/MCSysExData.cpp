/*
 * Converts system exclusive data between bytes, hexadecimal text and files, and checks how the
 * messages are framed. Text is parsed and then checked, while a file is capped in size and put
 * through the same check, so both routes accept the same byte sequences. Findings travel in an
 * MCSysExCheck, which MCSysExFaultText turns into a sentence for the user. Writing goes to a side
 * file that replaces the target only once it is complete.
 */
#include "interface/registry/MCSysExData.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/replace.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSeparator(char c) {
  return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// Each byte becomes two lower-case digits and a space, hence three characters reserved per byte.
// The trailing space does no harm when MCSysExFromText reads the text back.
CString MCSysExToText(const BYTE* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xF]);
    text.push_back(' ');
  }
  return CString(text.c_str());
}

// Splits the text at separators and turns each piece into one byte, so "f0 5 f7" gives f0, 05, f7
// while "f0f7" is refused as one piece of four characters. The offset is a character position for
// a bad piece but a byte count for a message that is too large.
MCSysExCheck MCSysExFromText(const CString& text, std::vector<BYTE>& bytes) {
  bytes.clear();
  MCSysExCheck check;
  const char* start = text.c_str();
  const char* end = start + text.GetLength();
  const char* s = start;
  while (s < end) {
    while (s < end && IsSeparator(*s)) ++s;
    if (s == end) break;
    const char* piece = s;
    while (s < end && !IsSeparator(*s)) ++s;
    // Only one or two hexadecimal digits make a byte: a longer number would
    // lose its high digits and anything else would vanish from the message.
    const int high = HexDigit(piece[0]);
    // A single digit gets a low part of 0 merely to pass the test below; its value is then taken
    // from high alone, so "7" becomes 07 and not 70.
    const int low = s - piece == 2 ? HexDigit(piece[1]) : 0;
    if (s - piece > 2 || high < 0 || low < 0) {
      check.fault = MCSysExFault::kBadPiece;
      check.offset = (size_t)(piece - start);
      // At most 16 characters are kept, so a long run of text cannot swell the error message.
      check.piece.assign(piece, (size_t)std::min<ptrdiff_t>(s - piece, 16));
      bytes.clear();
      return check;
    }
    // Tested before the byte is added: exactly kMaxSysExBytes bytes pass, and the next one fails.
    if (bytes.size() >= kMaxSysExBytes) {
      check.fault = MCSysExFault::kTooLarge;
      check.offset = bytes.size();
      bytes.clear();
      return check;
    }
    bytes.push_back((BYTE)(s - piece == 2 ? (high << 4) | low : high));
  }
  if (bytes.empty()) check.fault = MCSysExFault::kEmpty;
  return check;
}

// Walks the bytes with one flag for being inside a message. Several messages may follow each other
// directly: f0 01 f7 f0 02 f7 passes, while f0 01 f7 05 fails with kNoStart at offset 3.
MCSysExCheck MCCheckSysEx(const std::vector<BYTE>& bytes) {
  MCSysExCheck check;
  if (bytes.empty()) {
    check.fault = MCSysExFault::kEmpty;
    return check;
  }
  if (bytes.size() > kMaxSysExBytes) {
    check.fault = MCSysExFault::kTooLarge;
    check.offset = kMaxSysExBytes;
    return check;
  }
  bool inside = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const BYTE b = bytes[i];
    if (!inside) {
      if (b != 0xF0) {
        check.fault = MCSysExFault::kNoStart;
        check.offset = i;
        check.value = b;
        return check;
      }
      inside = true;
    } else if (b == 0xF7) {
      inside = false;
    } else if (b & 0x80) {
      // Any byte from 80 up except f7 ends here, including a second f0 before the first message
      // has ended.
      check.fault = MCSysExFault::kBadByte;
      check.offset = i;
      check.value = b;
      return check;
    }
  }
  if (inside) {
    check.fault = MCSysExFault::kNoEnd;
    // A set flag means at least one byte was read, so size() - 1 cannot wrap.
    check.offset = bytes.size() - 1;
    check.value = bytes.back();
  }
  return check;
}

// When the text parses but the framing is wrong, bytes keeps the parsed data, so the caller must
// go by the returned check and not by an empty vector.
MCSysExCheck MCSysExFromCheckedText(const CString& text, std::vector<BYTE>& bytes) {
  MCSysExCheck check = MCSysExFromText(text, bytes);
  if (check.ok()) check = MCCheckSysEx(bytes);
  return check;
}

// Offsets count from 0 and are shown from 1, so offset 3 reads as byte 4. A check without a fault
// gives an empty text.
CString MCSysExFaultText(const MCSysExCheck& check) {
  CString text;
  switch (check.fault) {
    case MCSysExFault::kNone: break;
    case MCSysExFault::kEmpty: text = "The message holds no data."; break;
    case MCSysExFault::kBadPiece:
      text.Format("\"%s\" at character %u is not a byte: each byte must be one or two hexadecimal digits (00 to ff).",
                  check.piece.c_str(), (unsigned)check.offset + 1);
      break;
    case MCSysExFault::kTooLarge:
      text.Format("The message is too large: a system exclusive message may hold at most %u bytes.",
                  (unsigned)kMaxSysExBytes);
      break;
    case MCSysExFault::kNoStart:
      text.Format("Byte %u (%02x) does not begin a message: each message must begin with f0.",
                  (unsigned)check.offset + 1, check.value);
      break;
    case MCSysExFault::kNoEnd: text = "The last message does not end: each message must end with f7."; break;
    case MCSysExFault::kBadByte:
      text.Format("Byte %u (%02x) is not allowed inside a message: only 00 to 7f may stand between f0 and f7.",
                  (unsigned)check.offset + 1, check.value);
      break;
  }
  return text;
}

// System failures come back as a code in error; faults of size or content come back in check with
// error 0. Either pointer may be null, and bytes is empty after each failure.
bool MCReadSysExFile(const char* path, std::vector<BYTE>& bytes, int* error, MCSysExCheck* check) {
  bytes.clear();
  if (error) *error = 0;
  if (check) *check = MCSysExCheck{};
  auto fail = [&](int code) {
    if (error) *error = code;
    bytes.clear();
    return false;
  };
  if (!path || !*path) return fail(ENOENT);
  // Not blocking on a pipe without writer; only plain files are read.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int code = errno;
    ::close(fd);
    return fail(code);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(EINVAL);
  }
  if ((unsigned long long)info.st_size > kMaxSysExBytes) {
    ::close(fd);
    if (check) {
      check->fault = MCSysExFault::kTooLarge;
      check->offset = kMaxSysExBytes;
    }
    return fail(0);
  }
  // The file may change while it is read: never more than the cap plus one.
  // The buffer starts at the file's size (and one byte to see it grew) and
  // grows only when the file does, so a small file costs little.
  const size_t limit = kMaxSysExBytes + 1;
  // A 5-byte file gets a 6-byte buffer: one read returns 5, the next returns 0 and ends the loop.
  // If the file has grown, the buffer fills and doubles to 12, and so on up to the limit.
  bytes.resize(std::min(limit, (size_t)info.st_size + 1));
  size_t got = 0;
  while (got < limit) {
    if (got == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2));
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return fail(code);
    }
    if (n == 0) break;
    got += (size_t)n;
  }
  ::close(fd);
  bytes.resize(got);
  // If the loop stopped at the limit, bytes holds one more than the cap and this check reports
  // kTooLarge.
  const MCSysExCheck result = MCCheckSysEx(bytes);
  if (check) *check = result;
  if (!result.ok()) return fail(0);
  return true;
}

// The framing is not checked here: the bytes are written as given, even when there are none.
bool MCWriteSysExFile(const char* path, const std::vector<BYTE>& bytes, int* error) {
  if (error) *error = 0;
  if (!path || !*path) {
    if (error) *error = ENOENT;
    return false;
  }
  // Written beside the target and renamed into place, so a failed write
  // leaves an existing file as it was; a link is written through and the
  // file keeps its permissions and owner.
  PfSideFile out(path);
  // A side file that could not be set up skips both the writing and the commit, and its code goes
  // to the caller.
  int code = out.error();
  size_t done = 0;
  while (!code && done < bytes.size()) {
    const ssize_t n = ::write(out.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      code = errno;
      break;
    }
    // write may take fewer bytes than offered, so the loop goes on from what was accepted.
    done += (size_t)n;
  }
  if (!code) code = out.Commit();
  if (code) {
    if (error) *error = code;
    return false;
  }
  return true;
}

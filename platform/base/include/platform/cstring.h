// CString: a growable text string. Holds UTF-8; byte formats of the suite
// carry the single-byte Western code page (windows-1252), converted by the
// helpers at the end of this header.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/types.h"

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(const char* text) : m_str(text ? text : "") {}  // NOLINT: implicit as on the platform
  CString(const char* text, int length) : m_str(text ? std::string(text, length > 0 ? length : 0) : std::string()) {}
  CString(char ch, int repeat = 1) : m_str(repeat > 0 ? repeat : 0, ch) {}
  CString(const std::string& s) : m_str(s) {}        // NOLINT
  CString(std::string&& s) : m_str(std::move(s)) {}  // NOLINT
  CString(std::string_view s) : m_str(s) {}          // NOLINT

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const char* text) {
    m_str = text ? text : "";
    return *this;
  }
  CString& operator=(char ch) {
    m_str.assign(1, ch);
    return *this;
  }

  // Length in bytes.
  int GetLength() const { return (int)m_str.size(); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }

  char GetAt(int index) const;
  void SetAt(int index, char ch);
  char operator[](int index) const { return GetAt(index); }

  operator LPCTSTR() const { return m_str.c_str(); }  // NOLINT
  const char* c_str() const { return m_str.c_str(); }
  const std::string& str() const { return m_str; }
  std::string& str() { return m_str; }

  CString& operator+=(const CString& s) {
    m_str += s.m_str;
    return *this;
  }
  CString& operator+=(const char* s) {
    if (s) m_str += s;
    return *this;
  }
  CString& operator+=(char ch) {
    m_str += ch;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
  friend CString operator+(const CString& a, const char* b) { return CString(a.m_str + (b ? b : "")); }
  friend CString operator+(const char* a, const CString& b) { return CString(std::string(a ? a : "") + b.m_str); }
  friend CString operator+(const CString& a, char b) { return CString(a.m_str + b); }
  friend CString operator+(char a, const CString& b) { return CString(std::string(1, a) + b.m_str); }

  // Comparison: byte order (strcmp), and without regard to case (ASCII and Latin-1 letters).
  int Compare(const char* s) const;
  int CompareNoCase(const char* s) const;
  int Collate(const char* s) const { return Compare(s); }
  int CollateNoCase(const char* s) const { return CompareNoCase(s); }

  friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
  friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
  friend bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator!=(const char* a, const CString& b) { return !(b == a); }
  friend bool operator<(const CString& a, const CString& b) { return a.m_str < b.m_str; }
  friend bool operator>(const CString& a, const CString& b) { return a.m_str > b.m_str; }
  friend bool operator<=(const CString& a, const CString& b) { return a.m_str <= b.m_str; }
  friend bool operator>=(const CString& a, const CString& b) { return a.m_str >= b.m_str; }

  // Extraction; counts and indexes are in bytes and clamped to the string.
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString SpanIncluding(const char* charSet) const;
  CString SpanExcluding(const char* charSet) const;
  // Next token separated by any of the delimiters, starting at start; start is
  // moved past it and set to -1 when there are no more tokens.
  CString Tokenize(const char* delimiters, int& start) const;

  // Searching: byte index of the first match, -1 when none.
  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* charSet) const;

  // Changes in place; Replace and Remove return the number of replacements.
  int Replace(char oldCh, char newCh);
  int Replace(const char* oldText, const char* newText);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char* text);
  int Delete(int index, int count = 1);
  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();
  CString& TrimLeft();
  CString& TrimLeft(char target);
  CString& TrimLeft(const char* targets);
  CString& TrimRight();
  CString& TrimRight(char target);
  CString& TrimRight(const char* targets);
  CString& Trim() { return TrimRight().TrimLeft(); }
  CString& Trim(const char* targets) { return TrimRight(targets).TrimLeft(targets); }

  // printf formatting.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Format from a string-table entry; returns FALSE when the id is unknown.
  BOOL FormatId(UINT formatId, ...);

  // Loads the text of a string-table entry (see RegisterStringTable); FALSE and
  // an empty string when no library registered the id.
  BOOL LoadString(UINT id);

  // Direct buffer access: GetBuffer returns a writable buffer of at least
  // minLength bytes plus a terminator; ReleaseBuffer(-1) ends the string at the
  // first zero byte, ReleaseBuffer(n) at n bytes.
  char* GetBuffer(int minLength = 0);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);
  void FreeExtra() { m_str.shrink_to_fit(); }

 private:
  std::string m_str;
};

// Windows-1252 <-> UTF-8. Encoding fails (returns false) when a character has no
// windows-1252 byte; bytes that are not valid UTF-8 are taken as windows-1252 bytes.
std::string PfCp1252ToUtf8(std::string_view bytes);
bool PfUtf8ToCp1252(std::string_view utf8, std::string& out);
// UTF-16LE code units <-> UTF-8.
std::u16string PfUtf8ToUtf16(std::string_view utf8);
std::string PfUtf16ToUtf8(std::u16string_view utf16);

// String tables: each library registers its own when it is loaded; look-ups
// search the tables in registration order.
struct PfStringEntry {
  UINT id;
  const char* text;
};
void RegisterStringTable(const char* module, const PfStringEntry* entries, size_t count);
// Removes a module's table (for libraries that go away, and tests).
void UnregisterStringTable(const char* module);
// The text of an id, or nullptr when no table has it.
const char* PfLookupString(UINT id);

// Replaces %1 (and %2) in a string-table text.
void AfxFormatString1(CString& result, UINT id, const char* arg1);
void AfxFormatString2(CString& result, UINT id, const char* arg1, const char* arg2);

/*
 * Implements a byte string that holds UTF-8 text, together with conversions to and from
 * windows-1252 and UTF-16 and a registry of string tables looked up by id. Indexes and lengths
 * count bytes; only case mapping, reversal and the conversions decode whole characters, and they
 * accept invalid bytes instead of failing. Loading and formatting by id go through PfLookupString,
 * which searches an index built from the registered tables. One mutex guards the tables, the index
 * and its stale flag, and it is not recursive, so helpers called under it must not lock again.
 */
#include "platform/cstring.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// strchr also finds the terminator, so without the test for '\0' an embedded NUL would belong to
// every set. A null set has no members.
bool InSet(char ch, const char* set) { return set && ch != '\0' && std::strchr(set, ch) != nullptr; }

// Decodes one UTF-8 sequence at s[i]; returns its length (0 when invalid).
int DecodeUtf8(std::string_view s, size_t i, char32_t& cp) {
  unsigned char c = (unsigned char)s[i];
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  // The lead byte gives the length, its payload bits and the smallest code point that needs that
  // length. For E2 82 AC the payload is 2, then 0x82, then 0x20AC, with a length of 3.
  int len;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this test also keeps the loop below from
  // reading past the view.
  if (i + len > s.size()) return 0;
  for (int k = 1; k < len; ++k) {
    unsigned char cc = (unsigned char)s[i + k];
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates. C0 80 decodes to 0, below its
  // minimum of 0x80, so it returns 0 and the caller handles the lead byte alone.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Does no checking of its own: cp must already be a valid code point, as DecodeUtf8 and the
// conversion functions here provide.
void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += (char)cp;
  } else if (cp < 0x800) {
    out += (char)(0xC0 | (cp >> 6));
    out += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += (char)(0xE0 | (cp >> 12));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  } else {
    out += (char)(0xF0 | (cp >> 18));
    out += (char)(0x80 | ((cp >> 12) & 0x3F));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  }
}

// windows-1252 bytes 0x80..0x9F; the five undefined bytes map to the C1 code
// point of the same value, as the platform's conversion does.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80..0x9F a windows-1252 byte equals its code point, so only that range needs the
// table.
char32_t Cp1252ToCodePoint(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return kCp1252High[b - 0x80];
  return b;
}

bool CodePointToCp1252(char32_t cp, unsigned char& b) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    b = (unsigned char)cp;
    return true;
  }
  // Searches the table backwards, from code point to byte: U+20AC is entry 0 and gives 0x80. The
  // five undefined bytes are found as well, so they survive a round trip.
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == cp) {
      b = (unsigned char)(0x80 + i);
      return true;
    }
  }
  return false;
}

// Calls f(codepoint) for each character; invalid bytes count as windows-1252.
template <class F>
void ForEachCodePoint(std::string_view s, F f) {
  // The step is at least one byte even for invalid input, so the loop ends.
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    int n = DecodeUtf8(s, i, cp);
    if (n == 0) {
      cp = Cp1252ToCodePoint((unsigned char)s[i]);
      n = 1;
    }
    f(cp);
    i += n;
  }
}

char32_t ToUpperCp(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 32;
  // The Latin-1 small letters lie 32 above their capitals, but 0xF7 is the division sign. U+00FF
  // is left out because its capital, U+0178, is outside the block. Letters beyond Latin-1 stay
  // unchanged.
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 32;
  return cp;
}
char32_t ToLowerCp(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  // The mirror of ToUpperCp; 0xD7 is the multiplication sign, not a letter.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  return cp;
}

// Case mapping keeps every byte that is not part of a valid letter sequence as it was.
template <class Map>
std::string MapCase(const std::string& s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    int n = DecodeUtf8(s, i, cp);
    if (n == 0) {
      out += s[i];
      ++i;
      continue;
    }
    EncodeUtf8(map(cp), out);
    i += n;
  }
  return out;
}

struct StringTable {
  std::string module;
  std::vector<PfStringEntry> entries;
};
// Function-local statics are made on first use, so a table can be registered while the statics of
// other source files are still being initialised.
std::mutex& TablesMutex() {
  static std::mutex m;
  return m;
}
std::vector<StringTable>& Tables() {
  static std::vector<StringTable> t;
  return t;
}
// The text of each id as the tables in their order give it first; emptied
// when a table goes, and made again at the next look-up.
std::unordered_map<UINT, const char*>& Index() {
  static std::unordered_map<UINT, const char*> index;
  return index;
}
// Guarded by TablesMutex. While it is set the index is empty, and the next look-up must rebuild it
// before searching.
bool g_indexStale = false;
void IndexTable(const StringTable& t) {
  // emplace leaves an id that is already present alone, so the earliest registered table wins. The
  // index holds bare pointers, so the texts must outlive their use by callers of PfLookupString.
  for (const PfStringEntry& e : t.entries) Index().emplace(e.id, e.text);
}

}  // namespace

char CString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return '\0';
  return m_str[index];
}

void CString::SetAt(int index, char ch) {
  if (index >= 0 && index < GetLength()) m_str[index] = ch;
}

// strcmp compares bytes as unsigned and stops at the first NUL. The result is reduced to -1, 0 or
// 1, and a null argument compares as empty text.
int CString::Compare(const char* s) const {
  int r = std::strcmp(m_str.c_str(), s ? s : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* s) const {
  // Both sides are folded to lower case first, so the order is that of the lower-case forms, and
  // accented Latin-1 letters match their capitals.
  std::string a = MapCase(m_str, ToLowerCp);
  std::string b = MapCase(s ? s : "", ToLowerCp);
  int r = std::strcmp(a.c_str(), b.c_str());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// A negative first moves to 0 without shortening count, so Mid(-2, 3) of "abcdef" is "abc".
// Comparing count with the remaining length avoids the overflow that first + count could cause:
// Mid(4, 10) takes min(10, 2) and gives "ef".
CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first >= GetLength()) return CString();
  return CString(m_str.substr(first, std::min(count, GetLength() - first)));
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  return CString(m_str.substr(0, std::min(count, GetLength())));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  if (count >= GetLength()) return *this;
  return CString(m_str.substr(GetLength() - count));
}

// With a null set nothing matches, so this returns an empty string while SpanExcluding returns the
// whole text.
CString CString::SpanIncluding(const char* set) const {
  size_t i = 0;
  while (i < m_str.size() && InSet(m_str[i], set)) ++i;
  return CString(m_str.substr(0, i));
}

CString CString::SpanExcluding(const char* set) const {
  size_t i = 0;
  while (i < m_str.size() && !InSet(m_str[i], set)) ++i;
  return CString(m_str.substr(0, i));
}

// start is both input and output, and the caller passes it back unchanged. For "a,,b" with "," the
// calls give "a" with start 2, then "b" with start 4, then an empty string with start -1. Runs of
// delimiters are skipped, so no empty token comes out before the end.
CString CString::Tokenize(const char* delims, int& start) const {
  if (start < 0) return CString();
  size_t i = (size_t)start;
  while (i < m_str.size() && InSet(m_str[i], delims)) ++i;
  if (i >= m_str.size()) {
    start = -1;
    return CString();
  }
  size_t j = i;
  while (j < m_str.size() && !InSet(m_str[j], delims)) ++j;
  // Steps over the delimiter that ended the token. A token that reaches the end leaves start at
  // the length, and the next call turns that into -1.
  start = (int)(j < m_str.size() ? j + 1 : j);
  return CString(m_str.substr(i, j - i));
}

int CString::Find(char ch, int start) const {
  if (start < 0) start = 0;
  if (start >= GetLength()) return -1;
  size_t p = m_str.find(ch, start);
  return p == std::string::npos ? -1 : (int)p;
}

int CString::Find(const char* sub, int start) const {
  if (!sub) return -1;
  if (start < 0) start = 0;
  // Unlike the search for a character, a start equal to the length is allowed, because empty text
  // can be found there.
  if (start > GetLength()) return -1;
  size_t p = m_str.find(sub, start);
  return p == std::string::npos ? -1 : (int)p;
}

int CString::ReverseFind(char ch) const {
  size_t p = m_str.rfind(ch);
  return p == std::string::npos ? -1 : (int)p;
}

int CString::FindOneOf(const char* set) const {
  if (!set) return -1;
  size_t p = m_str.find_first_of(set);
  return p == std::string::npos ? -1 : (int)p;
}

int CString::Replace(char oldCh, char newCh) {
  int n = 0;
  for (char& c : m_str) {
    if (c == oldCh) {
      c = newCh;
      ++n;
    }
  }
  return n;
}

int CString::Replace(const char* oldText, const char* newText) {
  // Empty search text would match at every position without advancing, and the loop would not end.
  if (!oldText || !*oldText) return 0;
  std::string from(oldText), to(newText ? newText : "");
  std::string out;
  int n = 0;
  size_t pos = 0;
  for (;;) {
    size_t p = m_str.find(from, pos);
    if (p == std::string::npos) break;
    out.append(m_str, pos, p - pos);
    out += to;
    // The search goes on after the match in the old text, so inserted text is not searched again:
    // replacing "a" by "aa" ends, and "aaa" with "aa" replaced by "b" gives "ba" and a count of 1.
    pos = p + from.size();
    ++n;
  }
  // m_str stays untouched until here, and without a match it is not rewritten at all.
  if (n) {
    out.append(m_str, pos, std::string::npos);
    m_str.swap(out);
  }
  return n;
}

int CString::Remove(char ch) {
  size_t before = m_str.size();
  m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
  return (int)(before - m_str.size());
}

int CString::Insert(int index, char ch) {
  // An index outside the text is moved to the nearest end, so a negative one inserts at the front
  // and a large one appends.
  index = std::clamp(index, 0, GetLength());
  m_str.insert(m_str.begin() + index, ch);
  return GetLength();
}

int CString::Insert(int index, const char* text) {
  index = std::clamp(index, 0, GetLength());
  if (text) m_str.insert(index, text);
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  // The count is limited to what is left after index, so a huge count deletes to the end without
  // overflow. Zero or negative counts delete nothing.
  if (count > 0 && index < GetLength()) m_str.erase(index, std::min(count, GetLength() - index));
  return GetLength();
}

CString& CString::MakeUpper() {
  m_str = MapCase(m_str, ToUpperCp);
  return *this;
}

CString& CString::MakeLower() {
  m_str = MapCase(m_str, ToLowerCp);
  return *this;
}

CString& CString::MakeReverse() {
  // Reverse by characters so that multi-byte characters stay whole.
  std::vector<std::string> chars;
  for (size_t i = 0; i < m_str.size();) {
    char32_t cp;
    int n = DecodeUtf8(m_str, i, cp);
    // An invalid byte is moved as a unit of its own. For the bytes 61 C3 A9 the units are 61 and
    // C3 A9, and the result is C3 A9 61.
    if (n == 0) n = 1;
    chars.emplace_back(m_str, i, n);
    i += n;
  }
  std::string out;
  out.reserve(m_str.size());
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) out += *it;
  m_str.swap(out);
  return *this;
}

// A fixed list instead of std::isspace, so the result does not depend on the locale, and bytes of
// 0x80 and above need no cast.
static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < m_str.size() && IsSpace(m_str[i])) ++i;
  m_str.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(char target) {
  size_t i = 0;
  while (i < m_str.size() && m_str[i] == target) ++i;
  m_str.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(const char* targets) {
  size_t i = 0;
  while (i < m_str.size() && InSet(m_str[i], targets)) ++i;
  m_str.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  while (!m_str.empty() && IsSpace(m_str.back())) m_str.pop_back();
  return *this;
}

CString& CString::TrimRight(char target) {
  while (!m_str.empty() && m_str.back() == target) m_str.pop_back();
  return *this;
}

CString& CString::TrimRight(const char* targets) {
  while (!m_str.empty() && InSet(m_str.back(), targets)) m_str.pop_back();
  return *this;
}

void CString::FormatV(const char* format, va_list args) {
  if (!format) {
    m_str.clear();
    return;
  }
  // vsnprintf uses up its argument list, so the measuring pass works on a copy and leaves args for
  // the real one.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    m_str.clear();
    return;
  }
  // One byte more than the text, because vsnprintf also writes a terminator; the resize drops it
  // again. Writing to a separate string lets an argument point into this string's own text until
  // the swap.
  std::string out((size_t)n + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize((size_t)n);
  m_str.swap(out);
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
  CString tail;
  va_list args;
  va_start(args, format);
  // Formatted apart from m_str, so a failed format gives an empty tail and the existing text is
  // kept.
  tail.FormatV(format, args);
  va_end(args);
  m_str += tail.m_str;
}

BOOL CString::FormatId(UINT formatId, ...) {
  // An unknown id empties the string and returns FALSE, so the old text does not linger.
  const char* format = PfLookupString(formatId);
  if (!format) {
    m_str.clear();
    return FALSE;
  }
  va_list args;
  va_start(args, formatId);
  FormatV(format, args);
  va_end(args);
  return TRUE;
}

BOOL CString::LoadString(UINT id) {
  const char* text = PfLookupString(id);
  m_str = text ? text : "";
  return text != nullptr;
}

char* CString::GetBuffer(int minLength) {
  // Extends with NULs and never shrinks. The length now includes that padding, so call
  // ReleaseBuffer after writing: after GetBuffer(260) and writing "abc", ReleaseBuffer(-1) brings
  // the length back to 3.
  if (minLength > GetLength()) m_str.resize((size_t)minLength, '\0');
  return m_str.data();
}

char* CString::GetBufferSetLength(int length) {
  m_str.resize((size_t)std::max(length, 0), '\0');
  return m_str.data();
}

void CString::ReleaseBuffer(int newLength) {
  // A negative length means up to the first NUL. A length beyond the present size is ignored,
  // since those bytes were never part of the buffer.
  if (newLength < 0) {
    size_t n = std::strlen(m_str.c_str());
    m_str.resize(n);
  } else if ((size_t)newLength <= m_str.size()) {
    m_str.resize((size_t)newLength);
  }
}

std::string PfCp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) EncodeUtf8(Cp1252ToCodePoint(b), out);
  return out;
}

bool PfUtf8ToCp1252(std::string_view utf8, std::string& out) {
  // out is emptied before utf8 is read, so utf8 must not view the text of out.
  out.clear();
  out.reserve(utf8.size());
  bool ok = true;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp;
    int n = DecodeUtf8(utf8, i, cp);
    if (n == 0) {  // a stray byte stands for itself
      out += utf8[i];
      ++i;
      continue;
    }
    unsigned char b;
    if (!CodePointToCp1252(cp, b)) {
      // The conversion goes on after a character that has no windows-1252 byte. The caller gets
      // the whole text with '?' in such places, and false as the sign of loss.
      ok = false;
      b = '?';
    }
    out += (char)b;
    i += n;
  }
  return ok;
}

std::u16string PfUtf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  ForEachCodePoint(utf8, [&](char32_t cp) {
    // Code points past U+FFFF become a surrogate pair of ten bits each. U+1F600 less 0x10000 is
    // 0xF600, which gives D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += (char16_t)(0xD800 + (cp >> 10));
      out += (char16_t)(0xDC00 + (cp & 0x3FF));
    } else {
      out += (char16_t)cp;
    }
  });
  return out;
}

std::string PfUtf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    // A high surrogate counts only with a low one right after it; the pair is joined and the extra
    // step skips its second half.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate has no character
    }
    EncodeUtf8(cp, out);
  }
  return out;
}

void RegisterStringTable(const char* module, const PfStringEntry* entries, size_t count) {
  std::lock_guard<std::mutex> lock(TablesMutex());
  StringTable t;
  t.module = module ? module : "";
  t.entries.assign(entries, entries + count);
  Tables().push_back(std::move(t));
  // While the index is stale nothing is added. Otherwise this newer table would enter first and
  // win over older tables at the rebuild.
  if (!g_indexStale) IndexTable(Tables().back());
}

void UnregisterStringTable(const char* module) {
  std::lock_guard<std::mutex> lock(TablesMutex());
  auto& tables = Tables();
  std::string name(module ? module : "");
  tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const StringTable& t) { return t.module == name; }),
               tables.end());
  // Entries cannot be removed singly, because an id of the lost table may also be in a later one
  // that must now supply the text. The rebuild waits for the next look-up, so several removals in
  // a row cost one rebuild.
  Index().clear();
  g_indexStale = true;
}

const char* PfLookupString(UINT id) {
  std::lock_guard<std::mutex> lock(TablesMutex());
  if (g_indexStale) {
    for (const StringTable& t : Tables()) IndexTable(t);
    g_indexStale = false;
  }
  auto found = Index().find(id);
  return found == Index().end() ? nullptr : found->second;
}

static void FormatStringN(CString& result, UINT id, const char* const* args, int n) {
  result.LoadString(id);
  for (int i = 0; i < n; ++i) {
    // Builds "%1", "%2" and so on; with a single digit, n may be at most 9. Each occurrence of a
    // marker is replaced, and a null argument removes it.
    char marker[4] = {'%', (char)('1' + i), 0, 0};
    result.Replace(marker, args[i] ? args[i] : "");
  }
}

void AfxFormatString1(CString& result, UINT id, const char* arg1) {
  const char* args[1] = {arg1};
  FormatStringN(result, id, args, 1);
}

void AfxFormatString2(CString& result, UINT id, const char* arg1, const char* arg2) {
  const char* args[2] = {arg1, arg2};
  FormatStringN(result, id, args, 2);
}

/*
 * Holds a registry root as a tree of keys in memory, applies changes to it, and turns it into text
 * and back. Keys and values are found by the folded form of their names, while the first spelling
 * is kept for output. Changes arrive as RegOps that ApplyOp carries out through the RegKey
 * methods, so a list of them can be run again on a newly read tree. SerializeTree writes what
 * ParseTree reads, and ParseTree rebuilds the tree with GetOrCreateSubkey and SetValue. No
 * function here takes a lock, so the caller must keep other threads off a tree in use.
 */
#include "regtree.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "fileio.h"
#include "platform/cstring.h"
#include "platform/registry.h"

namespace pfprofile {

std::string Fold(std::string_view name) {
  // Most names are ASCII: lowered in place, as the full mapping lowers them.
  std::string folded(name);
  for (char& c : folded) {
    // The first byte beyond ASCII ends the quick way: the whole string, its start already lowered,
    // goes through CString, because such letters can take several bytes.
    if ((unsigned char)c >= 0x80) {
      CString s{std::move(folded)};
      s.MakeLower();
      return std::move(s.str());
    }
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
  }
  return folded;
}

int64_t FileTimeNow() {
  using namespace std::chrono;
  // Nanoseconds divided by 100 give the file-time unit. The constant added below is the distance
  // from 1601 to 1970, 11644473600 seconds times 10000000.
  int64_t unix100ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return unix100ns + 116444736000000000LL;
}

// Returns null when there is no such key. The map keeps ownership, so the pointer holds until that
// key or one above it is erased.
RegKey* RegKey::FindSubkey(std::string_view name) const {
  auto it = subkeys.find(Fold(name));
  return it == subkeys.end() ? nullptr : it->second.get();
}

// An existing key keeps the spelling it was made with, even when name differs in case. The created
// argument may be null.
RegKey* RegKey::GetOrCreateSubkey(std::string_view name, bool* created) {
  std::string folded = Fold(name);
  auto it = subkeys.find(folded);
  if (it != subkeys.end()) {
    if (created) *created = false;
    return it->second.get();
  }
  auto key = std::make_unique<RegKey>();
  key->name = std::string(name);
  key->lastWrite = FileTimeNow();
  // The raw pointer is taken before the move below; the RegKey stays at the same address when the
  // map takes over the unique_ptr.
  RegKey* raw = key.get();
  subkeys.emplace(std::move(folded), std::move(key));
  // A new sub-key counts as a write to its parent, and both get the same time.
  lastWrite = raw->lastWrite;
  if (created) *created = true;
  return raw;
}

namespace {

// Whether name folds to folded; an ASCII name is compared as it is lowered,
// without a folded copy made.
bool FoldsTo(std::string_view name, std::string_view folded) {
  for (char c : name)
    if ((unsigned char)c >= 0x80) return Fold(name) == folded;
  // Lowering ASCII keeps the length, so names of different sizes cannot match. This test also
  // keeps the index into folded within range below.
  if (name.size() != folded.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'A' && c <= 'Z' ? (char)(c + 32) : c) != folded[i]) return false;
  }
  return true;
}

}  // namespace

// The result points into the values vector, so a later SetValue or DeleteValue on this key can
// make it invalid.
const RegValue* RegKey::FindValue(std::string_view name) const {
  for (const RegValue& v : values)
    if (FoldsTo(name, v.folded)) return &v;
  return nullptr;
}

void RegKey::SetValue(std::string_view name, DWORD type, std::string data) {
  std::string folded = Fold(name);
  lastWrite = FileTimeNow();
  for (RegValue& v : values) {
    // A value that exists keeps its place in the order and its first spelling; only type and data
    // change.
    if (v.folded == folded) {
      v.type = type;
      v.data = std::move(data);
      return;
    }
  }
  values.push_back(RegValue{std::string(name), std::move(folded), type, std::move(data)});
}

// The write time moves only when a value was really removed; a missing name returns false and
// leaves the key as it was.
bool RegKey::DeleteValue(std::string_view name) {
  std::string folded = Fold(name);
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (it->folded == folded) {
      values.erase(it);
      lastWrite = FileTimeNow();
      return true;
    }
  }
  return false;
}

std::vector<std::string> SplitPath(const char* path) {
  std::vector<std::string> parts;
  if (!path) return parts;
  std::string_view p(path);
  // There can be at most one part more than there are separators, so the vector does not grow
  // while it is filled.
  parts.reserve((size_t)std::count(p.begin(), p.end(), '\\') + 1);
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('\\', start);
    if (end == std::string_view::npos) end = p.size();
    // Empty parts are dropped: "a\\b" with two separators gives "a" and "b", and a separator at
    // either end adds nothing.
    if (end > start) parts.emplace_back(p.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Walks the text without building a vector of parts. An empty path gives the root itself, and the
// loop ends as soon as a part is not found.
const RegKey* FindPath(const RegKey& root, std::string_view path) {
  const RegKey* key = &root;
  size_t start = 0;
  while (key && start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) key = key->FindSubkey(path.substr(start, end - start));
    start = end + 1;
  }
  return key;
}

RegKey* FindPath(RegKey& root, const std::vector<std::string>& path) {
  RegKey* key = &root;
  for (const std::string& part : path) {
    key = key->FindSubkey(part);
    if (!key) return nullptr;
  }
  return key;
}

void ApplyOp(RegKey& root, const RegOp& op) {
  if (op.kind == RegOp::kCreateKey || op.kind == RegOp::kSetValue) {
    RegKey* key = &root;
    // An empty path leaves key at the root, so a value can be set on the root itself.
    for (const std::string& part : op.path) key = key->GetOrCreateSubkey(part, nullptr);
    // The data is copied, not moved, because the same op may be applied again to another tree.
    if (op.kind == RegOp::kSetValue) key->SetValue(op.name, op.type, op.data);
    return;
  }
  if (op.kind == RegOp::kDeleteValue) {
    if (RegKey* key = FindPath(root, op.path)) key->DeleteValue(op.name);
    return;
  }
  if (op.kind == RegOp::kClearKey) {
    // The key itself stays, so clearing also works on the root, which kDeleteTree below leaves
    // alone.
    if (RegKey* key = FindPath(root, op.path)) {
      key->subkeys.clear();
      key->values.clear();
      key->lastWrite = FileTimeNow();
    }
    return;
  }
  // kDeleteTree: the root itself is never deleted.
  if (op.path.empty()) return;
  // Path "a\b\c" is split into the parent "a\b" and the last part "c", since the entry to erase is
  // in the parent's map. Erasing it frees the key with its whole subtree.
  std::vector<std::string> parentPath(op.path.begin(), op.path.end() - 1);
  if (RegKey* parent = FindPath(root, parentPath)) {
    if (parent->subkeys.erase(Fold(op.path.back()))) parent->lastWrite = FileTimeNow();
  }
}

// ---------------------------------------------------------------------------
// Text form. One "[ROOT\key\sub]" line per key, then its values:
//   "name"="text"        REG_SZ (the data without its one terminating zero)
//   "name"=expand:"text" REG_EXPAND_SZ, likewise
//   "name"=dword:0000000a REG_DWORD of four bytes
//   "name"=hex:01,02     REG_BINARY
//   "name"=hex(7):61,00  any other type or form, the type in hexadecimal
// @ names the default value. In quoted text \" \\ \n \r \t and \xHH stand for
// bytes; long hex data goes on over lines ending with '\'. Lines beginning
// with ';' or '#' are comments.

namespace {

const char kHex[] = "0123456789abcdef";

void AppendQuoted(std::string& out, std::string_view s) {
  // Decided once for the whole text: a single malformed sequence makes AppendQuoted escape every
  // byte from 0x80 up. The line written is then valid UTF-8, without which ParseTree would refuse
  // it.
  bool utf8 = IsValidUtf8(s);
  out += '"';
  for (char ch : s) {
    unsigned char c = (unsigned char)ch;
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

// lineStart is the offset in out where the current line begins, so the name already written counts
// towards the width.
void AppendHex(std::string& out, std::string_view data, size_t lineStart) {
  for (size_t i = 0; i < data.size(); ++i) {
    unsigned char c = (unsigned char)data[i];
    out += kHex[c >> 4];
    out += kHex[c & 15];
    if (i + 1 < data.size()) {
      out += ',';
      // The break comes after a comma, once the line has passed 76 characters. With "@=hex:" (6
      // characters) and 3 for each byte, 24 bytes reach 78 and the line breaks; a following line
      // starts at 2 and breaks after 25 bytes, at 77.
      if (out.size() - lineStart > 76) {
        out += "\\\n  ";
        // The two blanks of the new line count towards its width.
        lineStart = out.size() - 2;
      }
    }
  }
}

// Only text that ends in a zero may be written quoted, because reading adds that zero back. Text
// without it goes out as hex with its type, so the exact bytes survive.
bool IsString(const RegValue& v) {
  return (v.type == REG_SZ || v.type == REG_EXPAND_SZ) && !v.data.empty() && v.data.back() == '\0';
}

void AppendValue(std::string& out, const RegValue& v) {
  size_t lineStart = out.size();
  if (v.name.empty())
    out += '@';
  else
    AppendQuoted(out, v.name);
  out += '=';
  if (IsString(v)) {
    if (v.type == REG_EXPAND_SZ) out += "expand:";
    // Takes off just the last zero; zeros further inside are written as \x00.
    AppendQuoted(out, std::string_view(v.data).substr(0, v.data.size() - 1));
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    const unsigned char* b = (const unsigned char*)v.data.data();
    char text[16];
    // The data holds the lowest byte first, so 0a 00 00 00 prints as 0000000a. The top byte is
    // widened to unsigned first, as shifting it by 24 in an int could run into the sign bit.
    std::snprintf(text, sizeof text, "dword:%08x", (unsigned)(b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24));
    out += text;
  } else {
    if (v.type == REG_BINARY) {
      out += "hex:";
    } else {
      char text[24];
      // Also taken by a REG_DWORD that is not four bytes long and by text without its terminating
      // zero, so odd data keeps its type.
      std::snprintf(text, sizeof text, "hex(%x):", (unsigned)v.type);
      out += text;
    }
    AppendHex(out, v.data, lineStart);
  }
  out += '\n';
}

// A key without values that has sub-keys needs no line of its own: the
// lines of its sub-keys make it.
void AppendKey(std::string& out, const RegKey& key, const std::string& path, bool isRoot) {
  // A root with no values gets no line, even when it is wholly empty. A leaf key without values
  // does need one, or it would be lost on reading.
  if (!key.values.empty() || (!isRoot && key.subkeys.empty())) {
    out += '\n';
    out += '[';
    out += path;
    out += "]\n";
    for (const RegValue& v : key.values) AppendValue(out, v);
  }
  // The path is built from the names as spelled, while the order is that of the folded names.
  // Write times are not part of the text.
  for (const auto& [folded, sub] : key.subkeys) AppendKey(out, *sub, path + "\\" + sub->name, false);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(std::string_view s, size_t& pos, std::string& out, std::string& why) {
  out.clear();
  if (pos >= s.size() || s[pos] != '"') {
    why = "a quoted text was expected";
    return false;
  }
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character leaves nothing to escape and is reported as an unclosed
    // text.
    if (++pos >= s.size()) break;
    switch (s[pos]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': {
        int hi = pos + 1 < s.size() ? HexDigit(s[pos + 1]) : -1;
        int lo = pos + 2 < s.size() ? HexDigit(s[pos + 2]) : -1;
        if (hi < 0 || lo < 0) {
          why = "a bad \\x escape";
          return false;
        }
        // For \x4a the digits 4 and 10 give 74. The loop's own step then moves past the second
        // digit.
        out += (char)(hi * 16 + lo);
        pos += 2;
        break;
      }
      default: why = "an unknown escape"; return false;
    }
  }
  why = "a quoted text is not closed";
  return false;
}

bool ReadHexBytes(std::string_view s, std::string& out, std::string& why) {
  out.clear();
  size_t pos = 0;
  // Line breaks and the backslashes before them are still in the text, as ParseTree joins lines
  // without removing them, so they are passed over like blanks.
  auto skip = [&] {
    while (pos < s.size() && (IsBlank(s[pos]) || s[pos] == '\n' || s[pos] == '\\')) ++pos;
  };
  skip();
  // No digits at all is valid and gives empty data, which is how AppendHex writes an empty value.
  if (pos == s.size()) return true;
  for (;;) {
    skip();
    int hi = pos < s.size() ? HexDigit(s[pos]) : -1;
    int lo = pos + 1 < s.size() ? HexDigit(s[pos + 1]) : -1;
    if (hi < 0 || lo < 0) {
      why = "bad hexadecimal data";
      return false;
    }
    out += (char)(hi * 16 + lo);
    pos += 2;
    skip();
    if (pos == s.size()) return true;
    if (s[pos] != ',') {
      why = "bad hexadecimal data";
      return false;
    }
    // After a comma another byte must follow, so "01," fails at the top of the loop.
    ++pos;
  }
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The line must not be empty, since its first character is read unchecked; ParseTree makes sure of
// that with IsValueLine. On false, v may be partly filled and must be dropped.
bool ParseValueLine(std::string_view line, RegValue& v, std::string& why) {
  size_t pos = 0;
  std::string name;
  if (line[0] == '@') {
    pos = 1;
  } else if (!ReadQuoted(line, pos, name, why)) {
    return false;
  }
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos >= line.size() || line[pos] != '=') {
    why = "'=' is missing";
    return false;
  }
  ++pos;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  std::string_view rest = line.substr(pos);
  v.name = name;
  v.folded = Fold(name);
  auto quotedToEnd = [&](std::string_view text, DWORD type) {
    size_t p = 0;
    if (!ReadQuoted(text, p, v.data, why)) return false;
    if (!TrimBlanks(text.substr(p)).empty()) {
      why = "text after the closing quote";
      return false;
    }
    v.type = type;
    // Puts back the terminating zero that AppendValue left out, so "ab" becomes three bytes of
    // data.
    v.data += '\0';
    return true;
  };
  if (StartsWith(rest, "\"")) return quotedToEnd(rest, REG_SZ);
  if (StartsWith(rest, "expand:")) return quotedToEnd(rest.substr(7), REG_EXPAND_SZ);
  if (StartsWith(rest, "dword:")) {
    std::string_view digits = TrimBlanks(rest.substr(6));
    // Eight digits fill 32 bits exactly, so n cannot overflow. Fewer are accepted: "dword:a" is
    // 10.
    if (digits.empty() || digits.size() > 8) {
      why = "a bad dword";
      return false;
    }
    uint32_t n = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) {
        why = "a bad dword";
        return false;
      }
      n = n * 16 + (uint32_t)d;
    }
    v.type = REG_DWORD;
    // Stored lowest byte first, the order in which AppendValue reads it back.
    v.data.assign({(char)(n & 0xFF), (char)((n >> 8) & 0xFF), (char)((n >> 16) & 0xFF), (char)(n >> 24)});
    return true;
  }
  if (StartsWith(rest, "hex:")) {
    v.type = REG_BINARY;
    return ReadHexBytes(rest.substr(4), v.data, why);
  }
  if (StartsWith(rest, "hex(")) {
    size_t close = rest.find("):");
    // The digits start at index 4, so close at 4 means there are none and close at 12 means eight,
    // the most that fit the type.
    if (close == std::string_view::npos || close == 4 || close > 12) {
      why = "a bad value type";
      return false;
    }
    uint32_t type = 0;
    for (char c : rest.substr(4, close - 4)) {
      int d = HexDigit(c);
      if (d < 0) {
        why = "a bad value type";
        return false;
      }
      type = type * 16 + (uint32_t)d;
    }
    v.type = type;
    return ReadHexBytes(rest.substr(close + 2), v.data, why);
  }
  why = "an unknown kind of value";
  return false;
}

bool IsValueLine(std::string_view line) { return !line.empty() && (line[0] == '"' || line[0] == '@'); }

}  // namespace

std::string SerializeTree(const RegKey& root, const char* rootName) {
  std::string out;
  out += "; Registry of ";
  out += rootName;
  out += ". One [key] line per key, then its values:\n";
  out += "; \"name\"=\"text\", \"name\"=dword:0000000a, \"name\"=hex:01,02 ...; @ is the default value.\n";
  AppendKey(out, root, rootName, true);
  return out;
}

// Key lines for the same key add to one key, and of two values with the same name the later one
// wins. The tree is filled even when the report says damaged.
ParseReport ParseTree(std::string_view text, const char* rootName, RegKey& root, int64_t loadTime) {
  ParseReport report;
  auto bad = [&](int line, const std::string& why) {
    // Only the first problem is recorded; reading goes on after it.
    if (!report.damaged) {
      report.damaged = true;
      report.line = line;
      report.reason = why;
    }
  };
  if (text.find('\0') != std::string_view::npos) bad(1, "it holds zero bytes");
  root.lastWrite = loadTime;
  RegKey* current = nullptr;
  bool inBadKey = false;
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string logical(text.substr(pos, end - pos));
    pos = end + 1;
    // A value that runs over several lines is reported by the number of its first one.
    int firstLine = ++lineNo;
    // Hex data goes on over lines that end with a backslash.
    while (IsValueLine(TrimBlanks(logical)) && !TrimBlanks(logical).empty() && TrimBlanks(logical).back() == '\\' &&
           pos < text.size()) {
      size_t e = text.find('\n', pos);
      if (e == std::string_view::npos) e = text.size();
      // The line break is kept in the joined text so that ReadHexBytes can skip it together with
      // the backslash.
      logical += '\n';
      logical.append(text.substr(pos, e - pos));
      pos = e + 1;
      ++lineNo;
    }
    std::string_view line = TrimBlanks(logical);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (!IsValidUtf8(line)) {
      bad(firstLine, "it is not UTF-8 text");
      continue;
    }
    if (line[0] == '[') {
      // Cleared before the checks, so that values below a refused key line are dropped and do not
      // land in the key before it.
      current = nullptr;
      inBadKey = true;
      if (line.back() != ']') {
        bad(firstLine, "a key line without ']'");
        continue;
      }
      // The line starts with '[' and ends with ']', so it has at least two characters and the
      // length cannot wrap.
      std::string_view inner = line.substr(1, line.size() - 2);
      std::vector<std::string> parts;
      size_t start = 0;
      bool emptyPart = false;
      while (start <= inner.size()) {
        size_t sep = inner.find('\\', start);
        if (sep == std::string_view::npos) sep = inner.size();
        // Unlike SplitPath, empty parts count as damage here, so "[]" and a doubled separator are
        // refused.
        if (sep == start) emptyPart = true;
        parts.emplace_back(inner.substr(start, sep - start));
        start = sep + 1;
      }
      if (emptyPart || parts.empty() || Fold(parts[0]) != Fold(rootName)) {
        bad(firstLine, "a key outside " + std::string(rootName));
        continue;
      }
      // The names are checked before a key is made, so a bad line leaves no half-built path
      // behind. The length limit counts bytes.
      bool badName = false;
      for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].size() > PF_REG_MAX_KEY_NAME) badName = true;
        for (char c : parts[i])
          if ((unsigned char)c < 0x20 || c == 0x7F) badName = true;
      }
      if (badName) {
        bad(firstLine, "a bad key name");
        continue;
      }
      RegKey* key = &root;
      for (size_t i = 1; i < parts.size(); ++i) {
        // Parents without a line of their own are made here, which is what lets AppendKey leave
        // them out.
        key = key->GetOrCreateSubkey(parts[i], nullptr);
        key->lastWrite = loadTime;
      }
      current = key;
      inBadKey = false;
      continue;
    }
    if (IsValueLine(line)) {
      if (!current) {
        // Values under a refused key are skipped silently, as the key line has been reported
        // already.
        if (!inBadKey) bad(firstLine, "a value before the first key");
        continue;
      }
      RegValue v;
      std::string why;
      if (!ParseValueLine(line, v, why)) {
        bad(firstLine, why);
        continue;
      }
      current->SetValue(v.name, v.type, std::move(v.data));
      // SetValue stamped the key with the present time; a value read from disk should carry the
      // load time.
      current->lastWrite = loadTime;
      continue;
    }
    bad(firstLine, "a line that is neither a key nor a value");
  }
  return report;
}

}  // namespace pfprofile

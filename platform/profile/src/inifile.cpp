// Private profile (INI) files. A file is parsed once and kept, with an index
// of its sections and keys, until its identity, size or modification time
// changes; writing changes only the lines it must, replaces the file
// atomically under its lock and keeps what it wrote.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "fileio.h"
#include "inifile.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/profile_content.h"
#include "regtree.h"

using namespace pfprofile;

namespace {

struct Line {
  enum Kind { kOther, kBlank, kComment, kSection, kEntry };
  std::string text;  // the bytes as in the file, without the line end
  std::string eol;   // "\n", "\r\n" or "" for a last line without one
  Kind kind = kOther;
  std::string name;   // section name or key, UTF-8
  std::string value;  // the value without surrounding blanks, UTF-8
  bool hasValue = false;
  size_t equals = 0;  // where '=' is in text
};

// Where the entries of each section are, by folded names; built after the
// lines are read or changed.
struct Index {
  struct Section {
    std::vector<size_t> entries;                    // every entry line, over every header of the name
    std::unordered_map<std::string, size_t> first;  // folded key -> its first entry line
    std::vector<size_t> keys;                       // the first line of each folded key, in file order
  };
  std::vector<size_t> sectionHeaders;  // the first header of each folded name, in file order
  std::unordered_map<std::string, Section> sections;
};

struct Ini {
  std::vector<Line> lines;
  std::string newline = "\n";
  Index index;
};

const char kBom[] = "\xEF\xBB\xBF";

void Classify(Line& line, bool first) {
  std::string_view raw = line.text;
  size_t offset = 0;
  if (first && raw.substr(0, 3) == kBom) offset = 3;
  bool utf8 = IsValidUtf8(raw.substr(offset));
  auto decode = [&](std::string_view s) { return utf8 ? std::string(s) : PfCp1252ToUtf8(s); };
  std::string_view body = raw.substr(offset);
  size_t lead = 0;
  while (lead < body.size() && IsBlank(body[lead])) ++lead;
  std::string_view t = TrimBlanks(body);
  line.hasValue = false;
  line.name.clear();
  line.value.clear();
  if (t.empty()) {
    line.kind = Line::kBlank;
  } else if (t[0] == ';') {
    line.kind = Line::kComment;
  } else if (t[0] == '[') {
    line.kind = Line::kSection;
    size_t close = t.find(']');
    line.name = decode(TrimBlanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
  } else {
    size_t eq = t.find('=');
    std::string_view key = TrimBlanks(t.substr(0, eq));
    if (key.empty()) {
      line.kind = Line::kOther;
      return;
    }
    line.kind = Line::kEntry;
    line.name = decode(key);
    if (eq != std::string_view::npos) {
      line.hasValue = true;
      line.value = decode(TrimBlanks(t.substr(eq + 1)));
      line.equals = offset + lead + eq;
    }
  }
}

void Reindex(Ini& ini) {
  Index index;
  Index::Section* section = nullptr;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    const Line& l = ini.lines[i];
    if (l.kind == Line::kSection) {
      auto [it, added] = index.sections.try_emplace(Fold(l.name));
      if (added) index.sectionHeaders.push_back(i);
      section = &it->second;
    } else if (section && l.kind == Line::kEntry) {
      section->entries.push_back(i);
      if (section->first.try_emplace(Fold(l.name), i).second) section->keys.push_back(i);
    }
  }
  ini.index = std::move(index);
}

void ParseIni(const std::string& text, Ini& ini) {
  ini.lines.clear();
  // One allocation for the lines, not one for every doubling.
  ini.lines.reserve((size_t)std::count(text.begin(), text.end(), '\n') + 1);
  size_t pos = 0;
  bool newlineSeen = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    Line line;
    if (end == std::string::npos) {
      line.text = text.substr(pos);
      pos = text.size();
    } else {
      line.text = text.substr(pos, end - pos);
      line.eol = "\n";
      if (!line.text.empty() && line.text.back() == '\r') {
        line.text.pop_back();
        line.eol = "\r\n";
      }
      pos = end + 1;
      if (!newlineSeen) {
        ini.newline = line.eol;
        newlineSeen = true;
      }
    }
    Classify(line, ini.lines.empty());
    ini.lines.push_back(std::move(line));
  }
  Reindex(ini);
}

std::string Serialize(const Ini& ini) {
  std::string out;
  for (const Line& l : ini.lines) {
    out += l.text;
    out += l.eol;
  }
  return out;
}

const Index::Section* FindSection(const Ini& ini, const char* section) {
  auto it = ini.index.sections.find(Fold(section));
  return it == ini.index.sections.end() ? nullptr : &it->second;
}

// The entry lines of a section, over every header of that name, in file order.
template <class Fn>
void ForEachEntry(const Ini& ini, const char* section, Fn fn) {
  if (const Index::Section* s = FindSection(ini, section))
    for (size_t i : s->entries) fn(i);
}

const Line* FindEntry(const Ini& ini, const char* section, const char* key) {
  const Index::Section* s = FindSection(ini, section);
  if (!s) return nullptr;
  auto it = s->first.find(Fold(key));
  return it == s->first.end() ? nullptr : &ini.lines[it->second];
}

std::string StripQuotes(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

bool IsBareName(const char* name) { return !std::strchr(name, '/') && !std::strchr(name, '\\'); }

// The path a file name stands for, and the stamp of what is there now. A
// name that exists as written costs one stat.
std::string IniPath(const char* fileName, FileStamp* stamp = nullptr) {
  std::string given = IsBareName(fileName) ? PfProfileFolder().str() + "/" + fileName : std::string(fileName);
  std::string native = PfNativePath(given.c_str());
  FileStamp found = StampOf(native);
  if (!found.exists) {
    native = PfResolvePath(native.c_str());
    found = StampOf(native);
  }
  if (stamp) *stamp = found;
  return native;
}

// ---------------------------------------------------------------------------
// The parsed files, shared by every thread. An entry is used while the file's
// stamp is unchanged. A file changed within kRacySeconds before it was read
// may change again within the same tick of the file system's clock without a
// new stamp, so its bytes are read again and compared at each use until its
// time is older than that.

constexpr long long kRacySeconds = 2;
constexpr size_t kMaxCachedFiles = 64;
constexpr size_t kMaxCachedBytes = 16u << 20;  // the text of every file kept, together

struct CachedIni {
  FileStamp stamp;
  std::shared_ptr<const Ini> ini;
  std::shared_ptr<const std::string> text;  // kept while the file is racy, to compare
  bool racy = true;
  uint64_t lastUse = 0;
  size_t bytes = 0;
};

struct IniCache {
  std::mutex mutex;
  std::unordered_map<std::string, CachedIni> files;
  size_t bytes = 0;
  uint64_t clock = 0;
};

IniCache& TheCache() {
  static IniCache* cache = new IniCache;  // never destroyed: readers may run while statics are torn down
  return *cache;
}

long long NowSeconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return (long long)now.tv_sec;
}

bool IsRacy(const FileStamp& stamp, long long readAt) { return stamp.mtimeSec + kRacySeconds >= readAt; }

// Keeps a parsed file; the least recently used go when the cache is full.
void Keep(const std::string& path, const FileStamp& stamp, std::shared_ptr<const Ini> ini, std::string text,
          long long readAt) {
  if (text.size() > kMaxCachedBytes / 4) return;
  IniCache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto old = c.files.find(path);
  if (old != c.files.end()) {
    c.bytes -= old->second.bytes;
    c.files.erase(old);
  }
  while (!c.files.empty() && (c.files.size() >= kMaxCachedFiles || c.bytes + text.size() > kMaxCachedBytes)) {
    auto oldest = c.files.begin();
    for (auto it = c.files.begin(); it != c.files.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    c.bytes -= oldest->second.bytes;
    c.files.erase(oldest);
  }
  CachedIni& e = c.files[path];
  e.stamp = stamp;
  e.ini = std::move(ini);
  e.racy = IsRacy(stamp, readAt);
  e.bytes = text.size();
  if (e.racy) e.text = std::make_shared<const std::string>(std::move(text));
  e.lastUse = ++c.clock;
  c.bytes += e.bytes;
}

void Forget(const std::string& path) {
  IniCache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.files.find(path);
  if (it == c.files.end()) return;
  c.bytes -= it->second.bytes;
  c.files.erase(it);
}

// The file's parsed content as it is now; an empty file and an errno value
// when it cannot be read (ENOENT when it is missing).
std::shared_ptr<const Ini> LoadIni(const std::string& path, const FileStamp& stamp, int& err) {
  err = 0;
  static const std::shared_ptr<const Ini> kEmpty = std::make_shared<Ini>();
  if (!stamp.exists) {
    Forget(path);
    err = ENOENT;
    return kEmpty;
  }
  IniCache& c = TheCache();
  std::shared_ptr<const Ini> known;
  std::shared_ptr<const std::string> knownText;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.files.find(path);
    if (it != c.files.end() && it->second.stamp == stamp) {
      it->second.lastUse = ++c.clock;
      if (!it->second.racy) return it->second.ini;
      known = it->second.ini;
      knownText = it->second.text;
    }
  }
  long long readAt = NowSeconds();
  std::string text;
  err = ReadWholeFile(path, text);
  if (err) {
    Forget(path);
    return kEmpty;
  }
  // A file that changed while it was read is used once and not kept.
  bool steady = StampOf(path) == stamp;
  std::shared_ptr<const Ini> ini = known && knownText && text == *knownText ? known : nullptr;
  if (!ini) {
    auto parsed = std::make_shared<Ini>();
    ParseIni(text, *parsed);
    ini = std::move(parsed);
  }
  if (steady)
    Keep(path, stamp, ini, std::move(text), readAt);
  else
    Forget(path);
  return ini;
}

// The file for reading; a missing or unreadable file reads as empty.
std::shared_ptr<const Ini> LoadForReading(const char* fileName, bool& exists) {
  exists = false;
  if (!fileName || !*fileName) return std::make_shared<Ini>();
  FileStamp stamp;
  std::string path = IniPath(fileName, &stamp);
  int err;
  std::shared_ptr<const Ini> ini = LoadIni(path, stamp, err);
  exists = err == 0;
  return ini;
}

DWORD CopyValue(const std::string& s, LPTSTR buffer, DWORD size) {
  if (s.size() >= size) {
    std::memcpy(buffer, s.data(), size - 1);
    buffer[size - 1] = '\0';
    return size - 1;
  }
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return (DWORD)s.size();
}

DWORD CopyList(const std::vector<std::string>& items, LPTSTR buffer, DWORD size) {
  std::string all;
  for (const std::string& item : items) {
    all += item;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = '\0';
    if (all.empty() && size > 1) buffer[1] = '\0';
    return (DWORD)all.size();
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, all.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

std::vector<std::string> SectionNames(const Ini& ini) {
  std::vector<std::string> names;
  for (size_t i : ini.index.sectionHeaders) names.push_back(ini.lines[i].name);
  return names;
}

std::vector<std::string> KeyNames(const Ini& ini, const char* section) {
  std::vector<std::string> names;
  if (const Index::Section* s = FindSection(ini, section))
    for (size_t i : s->keys) names.push_back(ini.lines[i].name);
  return names;
}

std::string DefaultText(const char* defaultValue) {
  std::string d = defaultValue ? defaultValue : "";
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
  return d;
}

bool HasLineBreak(const char* s) { return std::strchr(s, '\n') || std::strchr(s, '\r'); }

size_t SectionEnd(const Ini& ini, size_t header) {
  size_t i = header + 1;
  while (i < ini.lines.size() && ini.lines[i].kind != Line::kSection) ++i;
  return i;
}

Line MakeLine(const std::string& text, const std::string& eol) {
  Line l;
  l.text = text;
  l.eol = eol;
  Classify(l, false);
  return l;
}

// Gives the last line a line end before something is added after it.
void EndLastLine(Ini& ini) {
  if (!ini.lines.empty() && ini.lines.back().eol.empty()) ini.lines.back().eol = ini.newline;
}

bool DeleteSection(Ini& ini, const std::string& folded) {
  bool changed = false;
  for (size_t h = ini.lines.size(); h-- > 0;) {
    if (ini.lines[h].kind != Line::kSection || Fold(ini.lines[h].name) != folded) continue;
    // The header and the lines up to its last entry go; comments and blank
    // lines after that may belong to what follows and stay.
    size_t end = SectionEnd(ini, h), last = h;
    for (size_t i = h + 1; i < end; ++i)
      if (ini.lines[i].kind == Line::kEntry) last = i;
    ini.lines.erase(ini.lines.begin() + (long)h, ini.lines.begin() + (long)last + 1);
    changed = true;
  }
  return changed;
}

bool DeleteKey(Ini& ini, const char* section, const std::string& foldedKey) {
  std::vector<size_t> doomed;
  ForEachEntry(ini, section, [&](size_t i) {
    if (Fold(ini.lines[i].name) == foldedKey) doomed.push_back(i);
  });
  for (size_t k = doomed.size(); k-- > 0;) ini.lines.erase(ini.lines.begin() + (long)doomed[k]);
  return !doomed.empty();
}

bool SetKey(Ini& ini, const char* section, const char* key, const char* value) {
  std::string foldedKey = Fold(key);
  std::string foldedSection = Fold(section);
  bool done = false, changed = false;
  ForEachEntry(ini, section, [&](size_t i) {
    Line& l = ini.lines[i];
    if (done || Fold(l.name) != foldedKey) return;
    done = true;
    // Keep the key as written, and the blanks around '='.
    std::string prefix;
    if (l.hasValue) {
      size_t p = l.equals + 1;
      while (p < l.text.size() && (l.text[p] == ' ' || l.text[p] == '\t')) ++p;
      prefix = l.text.substr(0, p);
    } else {
      std::string_view t = TrimBlanks(l.text);
      prefix = l.text.substr(0, (size_t)(t.data() - l.text.data()) + t.size()) + "=";
    }
    if (!IsValidUtf8(prefix)) prefix = PfCp1252ToUtf8(prefix);
    std::string text = prefix + value;
    if (text != l.text) {
      bool first = i == 0;
      l.text = text;
      Classify(l, first);
      changed = true;
    }
  });
  if (done) return changed;
  std::string entry = std::string(key) + "=" + value;
  for (size_t h = 0; h < ini.lines.size(); ++h) {
    if (ini.lines[h].kind != Line::kSection || Fold(ini.lines[h].name) != foldedSection) continue;
    size_t end = SectionEnd(ini, h), after = h;
    for (size_t i = h + 1; i < end; ++i)
      if (ini.lines[i].kind == Line::kEntry) after = i;
    if (ini.lines[after].eol.empty()) ini.lines[after].eol = ini.newline;
    ini.lines.insert(ini.lines.begin() + (long)after + 1, MakeLine(entry, ini.newline));
    return true;
  }
  EndLastLine(ini);
  if (!ini.lines.empty() && ini.lines.back().kind != Line::kBlank) ini.lines.push_back(MakeLine("", ini.newline));
  ini.lines.push_back(MakeLine("[" + std::string(section) + "]", ini.newline));
  ini.lines.push_back(MakeLine(entry, ini.newline));
  return true;
}

// Names are read from the file without surrounding blanks, so a name given
// by a caller is taken the same way, on writing as on reading.
struct Name {
  explicit Name(const char* name)
      : given(name != nullptr), text(name ? std::string(TrimBlanks(name)) : std::string()) {}
  const char* get() const { return given ? text.c_str() : nullptr; }
  bool given;
  std::string text;
};

bool ValidKey(const char* key) {
  std::string_view k = TrimBlanks(key);
  return !k.empty() && !HasLineBreak(key) && !std::strchr(key, '=') && k[0] != '[' && k[0] != ';';
}

}  // namespace

CString PfPrivateProfilePath(LPCTSTR fileName) { return CString(IniPath(fileName ? fileName : "")); }

std::shared_ptr<const void> PfPrivateProfileContent(LPCTSTR fileName) {
  bool exists;
  std::shared_ptr<const Ini> held = LoadForReading(fileName, exists);
  if (!exists) return nullptr;
  return held;
}

namespace {

// GetPrivateProfileString on a file's content.
DWORD StringOf(const Ini& ini, bool exists, LPCTSTR sectionName, LPCTSTR keyName, LPCTSTR defaultValue, LPTSTR buffer,
               DWORD size) {
  const Name sectionText(sectionName), keyText(keyName);
  const char* section = sectionText.get();
  const char* key = keyText.get();
  SetLastError(exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  if (!section) return CopyList(SectionNames(ini), buffer, size);
  if (!key) {
    std::vector<std::string> keys = KeyNames(ini, section);
    if (!keys.empty()) return CopyList(keys, buffer, size);
    SetLastError(ERROR_FILE_NOT_FOUND);
    DWORD n = CopyValue(DefaultText(defaultValue), buffer, size);
    if (n + 1 < size) buffer[n + 1] = '\0';  // also a list
    return n;
  }
  const Line* line = FindEntry(ini, section, key);
  if (line && line->hasValue) return CopyValue(StripQuotes(line->value), buffer, size);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(DefaultText(defaultValue), buffer, size);
}

}  // namespace

DWORD GetPrivateProfileString(LPCTSTR sectionName, LPCTSTR keyName, LPCTSTR defaultValue, LPTSTR buffer, DWORD size,
                              LPCTSTR fileName) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool exists;
  std::shared_ptr<const Ini> held = LoadForReading(fileName, exists);
  return StringOf(*held, exists, sectionName, keyName, defaultValue, buffer, size);
}

DWORD PfPrivateProfileContentString(const std::shared_ptr<const void>& content, LPCTSTR sectionName, LPCTSTR keyName,
                                    LPCTSTR defaultValue, LPTSTR buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static const Ini kEmpty;
  const Ini* ini = content ? static_cast<const Ini*>(content.get()) : &kEmpty;
  return StringOf(*ini, content != nullptr, sectionName, keyName, defaultValue, buffer, size);
}

UINT GetPrivateProfileInt(LPCTSTR sectionName, LPCTSTR keyName, INT defaultValue, LPCTSTR fileName) {
  const Name sectionText(sectionName), keyText(keyName);
  const char* section = sectionText.get();
  const char* key = keyText.get();
  if (!section || !key) return (UINT)defaultValue;
  bool exists;
  std::shared_ptr<const Ini> held = LoadForReading(fileName, exists);
  const Ini& ini = *held;
  const Line* line = FindEntry(ini, section, key);
  SetLastError(exists && line ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  UINT value;
  if (line && line->hasValue && ParseProfileInt(StripQuotes(line->value), value)) return value;
  return (UINT)defaultValue;
}

DWORD GetPrivateProfileSection(LPCTSTR sectionName, LPTSTR buffer, DWORD size, LPCTSTR fileName) {
  const Name sectionText(sectionName);
  const char* section = sectionText.get();
  if (!buffer || size == 0 || !section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool exists;
  std::shared_ptr<const Ini> held = LoadForReading(fileName, exists);
  const Ini& ini = *held;
  SetLastError(exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  std::vector<std::string> items;
  ForEachEntry(ini, section, [&](size_t i) {
    const Line& l = ini.lines[i];
    items.push_back(l.hasValue ? l.name + "=" + l.value : l.name);
  });
  return CopyList(items, buffer, size);
}

DWORD GetPrivateProfileSectionNames(LPTSTR buffer, DWORD size, LPCTSTR fileName) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool exists;
  std::shared_ptr<const Ini> held = LoadForReading(fileName, exists);
  const Ini& ini = *held;
  SetLastError(exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return CopyList(SectionNames(ini), buffer, size);
}

BOOL WritePrivateProfileString(LPCTSTR sectionName, LPCTSTR keyName, LPCTSTR value, LPCTSTR fileName) {
  const Name sectionText(sectionName), keyText(keyName);
  const char* section = sectionText.get();
  const char* key = keyText.get();
  if (!section) {
    // All three null asks to write cached changes; every change is written at once.
    if (!key && !value) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!fileName || !*fileName || HasLineBreak(sectionName) || std::strchr(section, ']') ||
      (key && (HasLineBreak(keyName) || !ValidKey(key))) || (value && HasLineBreak(value))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = IniPath(fileName);
  if (IsBareName(fileName)) {
    int err = MakeFolders(FolderOf(path));
    if (err) {
      SetLastError(ErrorFromErrno(err));
      return FALSE;
    }
  }
  FileLock lock(path);
  // With the lock held, what is on disk now is the base of the change.
  int err;
  const FileStamp before = StampOf(path);
  Ini ini = *LoadIni(path, before, err);
  if (err && err != ENOENT) {
    SetLastError(ErrorFromErrno(err));
    return FALSE;
  }
  bool changed;
  if (!key)
    changed = DeleteSection(ini, Fold(section));
  else if (!value)
    changed = DeleteKey(ini, section, Fold(key));
  else
    changed = SetKey(ini, section, key, value);
  if (!changed) {
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  Reindex(ini);
  std::string text = Serialize(ini);
  FileStamp written;
  long long writtenAt = NowSeconds();
  err = WriteFileAtomic(path, text, 0644, &written);
  if (err == 0)
    Keep(path, written, std::make_shared<const Ini>(std::move(ini)), std::move(text), writtenAt);
  else
    Forget(path);
  SetLastError(ErrorFromErrno(err));
  return err == 0;
}

namespace pfprofile {

struct IniText::Data {
  Ini ini;
};

IniText::IniText(const std::string& text) : m_data(new Data) { ParseIni(text, m_data->ini); }

IniText::~IniText() = default;

std::vector<std::string> IniText::SectionNames() const { return ::SectionNames(m_data->ini); }

std::vector<std::string> IniText::KeyNames(const char* section) const { return ::KeyNames(m_data->ini, section); }

std::vector<std::string> IniText::SectionEntries(const char* section) const {
  std::vector<std::string> items;
  const Ini& ini = m_data->ini;
  ForEachEntry(ini, section, [&](size_t i) {
    const Line& l = ini.lines[i];
    items.push_back(l.hasValue ? l.name + "=" + l.value : l.name);
  });
  return items;
}

bool IniText::Value(const char* section, const char* key, std::string& value) const {
  const Line* line = FindEntry(m_data->ini, section, key);
  if (!line || !line->hasValue) return false;
  value = StripQuotes(line->value);
  return true;
}

bool IniText::Number(const char* section, const char* key, unsigned& value) const {
  const Line* line = FindEntry(m_data->ini, section, key);
  UINT number = 0;
  if (!line || !line->hasValue || !ParseProfileInt(StripQuotes(line->value), number)) return false;
  value = number;
  return true;
}

bool IniText::Set(const char* section, const char* key, const char* value) {
  if (!SetKey(m_data->ini, section, key, value)) return false;
  Reindex(m_data->ini);
  return true;
}

std::string IniText::Text() const { return Serialize(m_data->ini); }

void ForgetPrivateProfileFiles() {
  IniCache& c = TheCache();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.files.clear();
  c.bytes = 0;
}

}  // namespace pfprofile

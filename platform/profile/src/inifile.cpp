// Private profile (INI) files. Each call reads the file; writing changes only
// the lines it must and replaces the file atomically under its lock.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fileio.h"
#include "platform/path.h"
#include "platform/profile.h"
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

struct Ini {
  std::vector<Line> lines;
  std::string newline = "\n";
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

int LoadIni(const std::string& path, Ini& ini) {
  ini.lines.clear();
  std::string text;
  int err = ReadWholeFile(path, text);
  if (err) return err;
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
  return 0;
}

std::string Serialize(const Ini& ini) {
  std::string out;
  for (const Line& l : ini.lines) {
    out += l.text;
    out += l.eol;
  }
  return out;
}

// The lines of a section, over every header of that name, in file order.
template <class Fn>
void ForEachEntry(const Ini& ini, const std::string& section, Fn fn) {
  std::string folded = Fold(section);
  bool in = false;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    const Line& l = ini.lines[i];
    if (l.kind == Line::kSection)
      in = Fold(l.name) == folded;
    else if (in && l.kind == Line::kEntry)
      fn(i);
  }
}

const Line* FindEntry(const Ini& ini, const char* section, const char* key) {
  const Line* found = nullptr;
  std::string folded = Fold(key);
  ForEachEntry(ini, section, [&](size_t i) {
    if (!found && Fold(ini.lines[i].name) == folded) found = &ini.lines[i];
  });
  return found;
}

std::string StripQuotes(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

bool IsBareName(const char* name) { return !std::strchr(name, '/') && !std::strchr(name, '\\'); }

std::string IniPath(const char* fileName) {
  if (IsBareName(fileName)) {
    std::string folder = PfProfileFolder().str();
    return PfResolvePath((folder + "/" + fileName).c_str());
  }
  return PfResolvePath(fileName);
}

// Loads the file for reading; a missing or unreadable file reads as empty.
bool LoadForReading(const char* fileName, Ini& ini) {
  if (!fileName || !*fileName) return false;
  return LoadIni(IniPath(fileName), ini) == 0;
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
  std::vector<std::string> names, folded;
  for (const Line& l : ini.lines) {
    if (l.kind != Line::kSection) continue;
    std::string f = Fold(l.name);
    bool seen = false;
    for (const std::string& x : folded) seen = seen || x == f;
    if (seen) continue;
    folded.push_back(f);
    names.push_back(l.name);
  }
  return names;
}

std::vector<std::string> KeyNames(const Ini& ini, const char* section) {
  std::vector<std::string> names, folded;
  ForEachEntry(ini, section, [&](size_t i) {
    std::string f = Fold(ini.lines[i].name);
    for (const std::string& x : folded)
      if (x == f) return;
    folded.push_back(f);
    names.push_back(ini.lines[i].name);
  });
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
  explicit Name(const char* name) : given(name != nullptr), text(name ? std::string(TrimBlanks(name)) : std::string()) {}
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

DWORD GetPrivateProfileString(LPCTSTR sectionName, LPCTSTR keyName, LPCTSTR defaultValue, LPTSTR buffer, DWORD size,
                              LPCTSTR fileName) {
  const Name sectionText(sectionName), keyText(keyName);
  const char* section = sectionText.get();
  const char* key = keyText.get();
  if (!buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Ini ini;
  bool exists = LoadForReading(fileName, ini);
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

UINT GetPrivateProfileInt(LPCTSTR sectionName, LPCTSTR keyName, INT defaultValue, LPCTSTR fileName) {
  const Name sectionText(sectionName), keyText(keyName);
  const char* section = sectionText.get();
  const char* key = keyText.get();
  if (!section || !key) return (UINT)defaultValue;
  Ini ini;
  bool exists = LoadForReading(fileName, ini);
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
  Ini ini;
  SetLastError(LoadForReading(fileName, ini) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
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
  Ini ini;
  SetLastError(LoadForReading(fileName, ini) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return CopyList(SectionNames(ini), buffer, size);
}

BOOL WritePrivateProfileString(LPCTSTR sectionName, LPCTSTR keyName, LPCTSTR value, LPCTSTR fileName) {
  const Name sectionText(sectionName), keyText(keyName);
  const char* section = sectionText.get();
  const char* key = keyText.get();
  if (!section) {
    // All three null asks to write cached changes; nothing is cached here.
    if (!key && !value) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!fileName || !*fileName || HasLineBreak(sectionName) || std::strchr(section, ']') ||
      (key && (HasLineBreak(keyName) || !ValidKey(key))) ||
      (value && HasLineBreak(value))) {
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
  Ini ini;
  int err = LoadIni(path, ini);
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
  err = WriteFileAtomic(path, Serialize(ini), 0644);
  SetLastError(ErrorFromErrno(err));
  return err == 0;
}

// The private profile reader's work on a file's text, without the file: what
// the profile calls find in it and what a write makes of it. For the fuzz
// harness, which gives it outside bytes many times a second.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pfprofile {

class IniText {
 public:
  explicit IniText(const std::string& text);
  ~IniText();
  IniText(const IniText&) = delete;
  IniText& operator=(const IniText&) = delete;

  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(const char* section) const;
  // The section's entries as GetPrivateProfileSection lists them.
  std::vector<std::string> SectionEntries(const char* section) const;
  // A key's value as GetPrivateProfileString gives it; false when it has none.
  bool Value(const char* section, const char* key, std::string& value) const;
  // A key's number as GetPrivateProfileInt reads it; false when it has none.
  bool Number(const char* section, const char* key, unsigned& value) const;
  // Sets a key as WritePrivateProfileString does; true when the text changed.
  bool Set(const char* section, const char* key, const char* value);
  // The text as it would be written.
  std::string Text() const;

 private:
  struct Data;
  std::unique_ptr<Data> m_data;
};

}  // namespace pfprofile

// A temporary profile folder for each test, and small helpers.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/profile.h"

// The profile settings belong to the whole process, so each test starts by pointing them at a new
// folder of its own and ends by removing it.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/pf_profile_test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    m_dir = templ;
    // Overwrites the folder of the previous test. A child process started with this environment
    // inherits it and so works on the same files.
    setenv("PF_PROFILE_DIR", m_dir.c_str(), 1);
    PfProfileTestReset();
    PfProfileSetRegistryKey("Talvoro");
    PfProfileSetAppName("Tests");
    PfProfileTestReset();
  }
  void TearDown() override {
    PfProfileTestFailBeforeRename(FALSE);
    PfProfileTestReset();
    std::filesystem::remove_all(m_dir);
  }

  std::string Path(const std::string& name) const { return m_dir + "/" + name; }
  // The file name comes from the application name set in SetUp, so the two must change together.
  std::string RegFile() const { return Path("Tests.reg"); }

  // Opened in binary so that line ends compare byte for byte. A missing file gives an empty
  // string.
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::vector<std::string> FilesStartingWith(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) {
      std::string n = e.path().filename().string();
      if (n.rfind(prefix, 0) == 0) names.push_back(n);
    }
    return names;
  }
  // Waits for a condition with a generous limit.
  static bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::string m_dir;
};

// Reads a value whole.
inline LONG QueryValue(HKEY key, const char* name, DWORD& type, std::string& data) {
  DWORD size = 0;
  // The first call, without a buffer, asks for the size; the second fetches the bytes.
  LONG r = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size);
  if (r != ERROR_SUCCESS) return r;
  data.assign(size, '\0');
  r = RegQueryValueEx(key, name, nullptr, &type, size ? (LPBYTE)data.data() : nullptr, &size);
  data.resize(size);
  return r;
}

// Stores exactly data.size() bytes: a string gets an ending zero just when data holds one.
inline LONG SetBytes(HKEY key, const char* name, DWORD type, const std::string& data) {
  return RegSetValueEx(key, name, 0, type, (const BYTE*)data.data(), (DWORD)data.size());
}

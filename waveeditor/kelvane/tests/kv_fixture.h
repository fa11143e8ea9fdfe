// Shared helpers of the library's tests: a private profile folder and
// temporary folder per test, scripted message boxes and file dialogs.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "kelvane/kelvane.h"
#include "platform/profile.h"

struct ShownBox {
  std::string text, caption;
  UINT type;
};

struct DialogAnswer {
  bool ok;
  std::string folder, fileBox;
};

class KvTest : public ::testing::Test {
 public:
  static inline std::vector<ShownBox> boxes;
  static inline std::deque<int> answers;
  static inline std::deque<DialogAnswer> dialogAnswers;
  static inline std::vector<std::string> dialogTitles;

 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvaneXXXXXX";
    folder = mkdtemp(pattern);
    mkdir((folder + "/profile").c_str(), 0755);
    mkdir((folder + "/tmp").c_str(), 0755);
    setenv("PF_PROFILE_DIR", (folder + "/profile").c_str(), 1);
    WritePrivateProfileString("Setup", "TempDir", (folder + "/tmp").c_str(), LV_PROFILE);
    boxes.clear();
    answers.clear();
    dialogAnswers.clear();
    dialogTitles.clear();
    oldBox = PfSetMessageBoxHook(&KvTest::Box);
    oldDialog = kv_SetFileDialog(&KvTest::Dialog);
    ASSERT_EQ(obj_Initialize(), 1);
  }
  void TearDown() override {
    while (obj_GetUserCount(0) > 0) obj_Terminate();
    PfSetMessageBoxHook(oldBox);
    kv_SetFileDialog(oldDialog);
    std::string cmd = "chmod -R u+w '" + folder + "' && rm -rf '" + folder + "'";
    (void)std::system(cmd.c_str());
  }


 public:
  static int Box(HWND, const char* text, const char* caption, UINT type) {
    boxes.push_back({text, caption, type});
    if (answers.empty()) return PfDefaultMessageBoxAnswer(type);
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  static BOOL Dialog(KvFileDialogRequest* r) {
    dialogTitles.push_back(r->title ? r->title : "");
    if (dialogAnswers.empty()) return FALSE;
    DialogAnswer a = dialogAnswers.front();
    dialogAnswers.pop_front();
    if (!a.ok) return FALSE;
    std::snprintf(r->folder, sizeof r->folder, "%s", a.folder.c_str());
    std::snprintf(r->fileBox, (size_t)r->fileBoxSize, "%s", a.fileBox.c_str());
    return TRUE;
  }

  static std::string Upper(std::string s) {
    for (char& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
  }
  static std::string ReadBytes(const std::string& path) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    char b[4096];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0) out.append(b, (size_t)n);
    close(fd);
    return out;
  }
  static uint32_t U32(const std::string& s, size_t at) {
    if (at + 4 > s.size()) return 0xFFFFFFFFu;
    return (uint32_t)(unsigned char)s[at] | (uint32_t)(unsigned char)s[at + 1] << 8 |
           (uint32_t)(unsigned char)s[at + 2] << 16 | (uint32_t)(unsigned char)s[at + 3] << 24;
  }


 protected:
  std::string folder;
  PfMessageBoxHook oldBox = nullptr;
  KvFileDialogFn oldDialog = nullptr;
};

// Little-endian chunk building for file fixtures.
inline std::string Le16(uint16_t v) { return std::string{(char)(v & 0xFF), (char)(v >> 8)}; }
inline std::string Le32(uint32_t v) {
  return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF), (char)(v >> 24)};
}
inline std::string Chunk(const std::string& id, const std::string& body, bool pad = true) {
  std::string c = id + Le32((uint32_t)body.size()) + body;
  if (pad && (body.size() & 1)) c += '\0';
  return c;
}
inline std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  uint16_t align = (uint16_t)(channels * bits / 8);
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}
inline std::string Riff(const std::string& chunks) { return "RIFF" + Le32((uint32_t)chunks.size() + 4) + "WAVE" + chunks; }

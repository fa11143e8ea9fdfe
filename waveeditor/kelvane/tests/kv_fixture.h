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
#include "platform/dialogs.h"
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
  // Static because the hooks are plain function pointers and carry no test instance. The lists
  // therefore outlive a test, and SetUp has to clear them.
  static inline std::vector<ShownBox> boxes;
  static inline std::deque<int> answers;
  static inline std::deque<DialogAnswer> dialogAnswers;
  static inline std::vector<std::string> dialogTitles;

 protected:
  void SetUp() override {
    // An array and not a literal, because mkdtemp writes the final name over the X characters.
    char pattern[] = "/tmp/kelvaneXXXXXX";
    folder = mkdtemp(pattern);
    mkdir((folder + "/profile").c_str(), 0755);
    mkdir((folder + "/tmp").c_str(), 0755);
    // Must be set before the profile write below, so that the write lands in this test's folder.
    setenv("PF_PROFILE_DIR", (folder + "/profile").c_str(), 1);
    WritePrivateProfileString("Setup", "TempDir", (folder + "/tmp").c_str(), LV_PROFILE);
    boxes.clear();
    answers.clear();
    dialogAnswers.clear();
    dialogTitles.clear();
    // Both hooks go in before obj_Initialize, so a box or dialog raised from there on reaches the
    // scripted answers.
    oldBox = PfSetMessageBoxHook(&KvTest::Box);
    oldDialog = PfSetCommonDialogHook(&KvTest::Dialog);
    ASSERT_EQ(obj_Initialize(), 1);
  }
  void TearDown() override {
    while (obj_GetUserCount(0) > 0) obj_Terminate();
    // Restored only after the loop above has ended the library, so boxes shown while it ends are
    // still answered by the script.
    PfSetMessageBoxHook(oldBox);
    PfSetCommonDialogHook(oldDialog);
    // The chmod comes first because rm cannot empty a folder that a test left without write
    // permission.
    std::string cmd = "chmod -R u+w '" + folder + "' && rm -rf '" + folder + "'";
    (void)std::system(cmd.c_str());
  }

 public:
  static int Box(HWND, const char* text, const char* caption, UINT type) {
    boxes.push_back({text, caption, type});
    // A box without a scripted answer is still recorded, then gets the default for its button
    // type, so a test scripts only the answers it cares about.
    if (answers.empty()) return PfDefaultMessageBoxAnswer(type);
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  // Answers a file dialog as a user would: one name as a path, several
  // (quoted between blanks) as the folder and then each name.
  static BOOL Dialog(const char* kind, void* record) {
    // Other kinds of dialog count as cancelled and use up neither a title nor an answer.
    if (std::strcmp(kind, "open") != 0 && std::strcmp(kind, "save") != 0) return FALSE;
    OPENFILENAME* ofn = (OPENFILENAME*)record;
    dialogTitles.push_back(ofn->lpstrTitle ? ofn->lpstrTitle : "");
    if (dialogAnswers.empty()) return FALSE;
    DialogAnswer a = dialogAnswers.front();
    dialogAnswers.pop_front();
    if (!a.ok) return FALSE;
    std::vector<std::string> names;
    // Takes the text between each pair of quotes. With "bad.mid" "a.mid" the first pair is at 0
    // and 8, giving bad.mid, and the search resumes at 9. The quotes must be paired.
    if (!a.fileBox.empty() && a.fileBox[0] == '"') {
      size_t at = 0;
      while ((at = a.fileBox.find('"', at)) != std::string::npos) {
        size_t end = a.fileBox.find('"', at + 1);
        names.push_back(a.fileBox.substr(at + 1, end - at - 1));
        at = end + 1;
      }
    } else {
      names.push_back(a.fileBox);
    }
    // One name gives folder/a.mid and two zero bytes. Several give the folder, then each name,
    // each closed by a zero byte, and one more zero to end the list.
    std::string out;
    if (names.size() == 1) {
      out = a.folder + "/" + names[0];
      out.push_back('\0');
    } else {
      out = a.folder;
      out.push_back('\0');
      for (const std::string& n : names) {
        out += n;
        out.push_back('\0');
      }
    }
    out.push_back('\0');
    // The size counts the closing zeros. A result too long for the caller's buffer looks like a
    // cancelled dialog, though its answer is already used up.
    if (out.size() > ofn->nMaxFile) return FALSE;
    std::memcpy(ofn->lpstrFile, out.data(), out.size());
    return TRUE;
  }
  static std::string Upper(std::string s) {
    for (char& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    // ASSERT leaves only this function, so the calling test runs on after a failed write.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
  }
  static std::string ReadBytes(const std::string& path) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY);
    // A file that cannot be opened gives the same empty string as an empty file.
    if (fd < 0) return out;
    char b[4096];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0) out.append(b, (size_t)n);
    close(fd);
    return out;
  }
  static uint32_t U32(const std::string& s, size_t at) {
    // A read past the end gives all ones, which a stored 0xFFFFFFFF gives too. Bytes 44 AC 00 00
    // give 44100.
    if (at + 4 > s.size()) return 0xFFFFFFFFu;
    return (uint32_t)(unsigned char)s[at] | (uint32_t)(unsigned char)s[at + 1] << 8 |
           (uint32_t)(unsigned char)s[at + 2] << 16 | (uint32_t)(unsigned char)s[at + 3] << 24;
  }

 protected:
  std::string folder;
  PfMessageBoxHook oldBox = nullptr;
  PfCommonDialogHook oldDialog = nullptr;
};

// Little-endian chunk building for file fixtures.
inline std::string Le16(uint16_t v) { return std::string{(char)(v & 0xFF), (char)(v >> 8)}; }
inline std::string Le32(uint32_t v) {
  return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF), (char)(v >> 24)};
}
inline std::string Chunk(const std::string& id, const std::string& body, bool pad = true) {
  // The size field holds the length without padding: a body of 3 bytes says 3 but takes up 4.
  // Passing pad as false leaves the odd byte out.
  std::string c = id + Le32((uint32_t)body.size()) + body;
  if (pad && (body.size() & 1)) c += '\0';
  return c;
}
inline std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  // Two channels of 16 bits give 4 bytes a frame, and at 22050 frames a second 88200 bytes a
  // second.
  uint16_t align = (uint16_t)(channels * bits / 8);
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}
inline std::string Riff(const std::string& chunks) {
  // The added 4 covers the WAVE tag; the RIFF tag and the size field itself are not counted.
  return "RIFF" + Le32((uint32_t)chunks.size() + 4) + "WAVE" + chunks;
}

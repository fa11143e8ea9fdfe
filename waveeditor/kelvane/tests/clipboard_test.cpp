/*
 * Checks the clipboard record against its file on disk. The tests cover what obj_GetClipboard
 * reports when the file is there, vanishes or cannot be made, when emptying deletes it, and how
 * the name dialog repeats. They work in the fixture's folder and queue the dialog and message box
 * answers beforehand, in the order they are used.
 */
#include "kv_fixture.h"

namespace {

using Clip = KvTest;

// Four data bytes of 8-bit mono PCM, which is where the dataLength of 4 below comes from.
const std::string kWave = Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", "\x01\x02\x03\x04"));

TEST_F(Clip, TheRecordFollowsTheFile) {
  std::string path = folder + "/clip.wav";
  WriteBytes(path, kWave);
  EXPECT_NE(obj_LoadAsClipboard(0, path.c_str()), 0);
  WaveObject w;
  ASSERT_EQ(obj_GetClipboard(nullptr, 0, &w, 0), 1);
  EXPECT_STREQ(w.displayName, Upper(path).c_str());
  EXPECT_EQ(w.clipboardValid, 1);
  EXPECT_EQ(w.format.dataLength, 4u);
  EXPECT_EQ(w.id, -1);
  // Deleted meanwhile: still the clipboard, no longer a wave.
  unlink(path.c_str());
  ASSERT_EQ(obj_GetClipboard(nullptr, 0, &w, 0), 1);
  EXPECT_EQ(w.clipboardValid, 0);
  EXPECT_STREQ(w.displayName, Upper(path).c_str());
  EXPECT_EQ(obj_GetClipboard(nullptr, 1, &w, 0), 0);  // other modes do nothing
}

TEST_F(Clip, AStaleNameWhereNoFileCanBeMadeIsCleared) {
  // A folder that is a plain file: nothing can be made inside it.
  std::string notAFolder = folder + "/plain";
  WriteBytes(notAFolder, "x");
  obj_LoadAsClipboard(0, (notAFolder + "/clip.wav").c_str());
  WaveObject w;
  EXPECT_EQ(obj_GetClipboard(nullptr, 0, &w, 0), 0);
  EXPECT_STREQ(w.displayName, "");
}

TEST_F(Clip, EmptyingDeletesTheFileUnlessAWaveHasIt) {
  std::string path = folder + "/clip.wav";
  WriteBytes(path, kWave);
  obj_LoadAsClipboard(0, path.c_str());
  EXPECT_EQ(obj_EmptyClipboard(1, 1), 0);
  WaveObject w;
  EXPECT_EQ(obj_GetClipboard(nullptr, 0, &w, 0), 1);  // unchanged
  // With the file loaded as a wave too, emptying forgets the clipboard but leaves the file to the
  // wave.
  obj_LoadWave(nullptr, path.c_str());
  EXPECT_EQ(obj_EmptyClipboard(0, 1), 0);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(obj_GetClipboard(nullptr, 0, &w, 0), 0);
  // Once no wave holds the file, the same call deletes it.
  obj_EmptyWave(0, 0);
  obj_LoadAsClipboard(0, path.c_str());
  obj_EmptyClipboard(0, 1);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(Clip, TheNameDialogChecksWithRetry) {
  WaveObject w;
  // No dialog answer is queued yet, which counts as cancelling.
  EXPECT_EQ(obj_RedefineClipboard(nullptr, 0, &w), 0);  // cancelled
  std::string existing = folder + "/old.wav";
  WriteBytes(existing, kWave);
  dialogAnswers.push_back({true, folder, "clip.txt"});
  dialogAnswers.push_back({true, folder, "old.wav"});
  // The first name fails on its extension and Retry reopens the dialog; the second exists, and Yes
  // accepts it.
  answers = {IDRETRY, IDYES};
  ASSERT_EQ(obj_GetClipboard(nullptr, 0, &w, 1), 1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("does not end in .WAV"), std::string::npos);
  EXPECT_EQ(boxes[0].type, MB_RETRYCANCEL | MB_ICONASTERISK);
  EXPECT_NE(boxes[1].text.find("exists already"), std::string::npos);
  EXPECT_EQ(w.clipboardValid, 1);
  EXPECT_STREQ(w.displayName, Upper(existing).c_str());
  // A new file leaves the flag 0; the old clipboard file stays.
  dialogAnswers.push_back({true, folder, "new.wav"});
  ASSERT_EQ(obj_RedefineClipboard(nullptr, 0, &w), 1);
  EXPECT_EQ(w.clipboardValid, 0);
  EXPECT_EQ(access(existing.c_str(), F_OK), 0);
}

}  // namespace

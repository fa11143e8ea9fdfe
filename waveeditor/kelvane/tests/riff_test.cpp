/*
 * Drives saving, updating, reloading, deleting and closing of waves against real files, and checks
 * the bytes on disk as well as the record in the table. MakeWave supplies a changed wave whose
 * samples lie in a working file, and obj_SaveWave copies them into a target. User input is queued
 * beforehand: dialogAnswers feeds the file dialogs and answers feeds the message boxes, so entries
 * must be pushed in the order the code will ask. What was asked is then read from boxes and
 * dialogTitles. Tests that check a round trip empty the wave before loading, so the values come
 * from disk.
 */
#include "kv_fixture.h"

namespace {

using Riffs = KvTest;

// A wave in the table that works on a file holding the given sample bytes.
int MakeWave(const std::string& folder, const std::string& samples, int rate, int channels, int bits) {
  std::string work = folder + "/tmp/work.raw";
  KvTest::WriteBytes(work, "HEAD" + samples);
  int i = obj_NewWave(nullptr);
  WaveObject* w = obj_GetWave(0, i);
  obj_FillWaveDataBlock(&w->format, rate, channels, bits);
  std::strcpy(w->workName, KvTest::Upper(work).c_str());
  // The samples start after the four bytes of "HEAD". A save that ignored dataOffset would copy
  // those bytes into the target and be noticed.
  w->format.dataOffset = 4;
  // The length is in samples over all channels: 200 bytes at 16 bits give 100, whether mono or
  // stereo.
  w->format.dataLength = (uint32_t)samples.size() / (bits / 8);
  w->modified = 1;
  return i;
}

// Each writer returns the bytes it wrote, padding included, or 0 on failure. The last argument of
// the format, alias, marker and data writers says whether the 8-byte chunk header goes first: 8 +
// 16 = 24 for a format with it and 16 without, 8 + 34 = 42 for an alias with it, and 68 for bare
// markers.
TEST_F(Riffs, WritersReturnTheirByteCounts) {
  std::string path = folder + "/w.bin";
  int fd = open(path.c_str(), O_CREAT | O_RDWR, 0644);
  unsigned char fmt[16] = {1, 0, 1, 0};
  char alias[34] = "x";
  MarkerBlock m = {};
  EXPECT_EQ(riff_WriteProof(fd, 10, "WAVE"), 12);
  EXPECT_EQ(riff_WriteFormat(fd, fmt, 1), 24);
  EXPECT_EQ(riff_WriteFormat(fd, fmt, 0), 16);
  EXPECT_EQ(riff_WriteHeader(fd, "LIST", 2), 8);
  EXPECT_EQ(riff_WriteAlias(fd, alias, 1), 42);
  EXPECT_EQ(riff_WriteMarker(fd, &m, 0), 68);
  std::string src = folder + "/src.bin";
  WriteBytes(src, "abc");
  int in = open(src.c_str(), O_RDONLY);
  EXPECT_EQ(riff_WriteData(fd, in, 3, 1), 12u);  // header, three bytes, pad
  // Rewinding puts the three source bytes on offer again, so the next call falls short by exactly
  // one byte and not by all four.
  lseek(in, 0, SEEK_SET);
  EXPECT_EQ(riff_WriteData(fd, in, 4, 0), 0u);  // fewer bytes than asked for
  close(in);
  close(fd);
  // A descriptor opened for reading makes the write itself fail.
  int ro = open(src.c_str(), O_RDONLY);
  EXPECT_EQ(riff_WriteHeader(ro, "data", 0), 0);  // a write failure
  close(ro);
  std::string bytes = ReadBytes(path);
  // The length passed in was 10; the stored one also covers the four bytes of "WAVE", hence 14.
  EXPECT_EQ(U32(bytes, 4), 14u);
  size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(U32(bytes, data + 4), 3u);  // the true length; the pad is outside it
  // The pad follows the 8-byte header and the three sample bytes, at data + 11. Its value 0x80 is
  // the midpoint of unsigned 8-bit sound, so it would be silent if played.
  EXPECT_EQ((unsigned char)bytes[data + 11], 0x80);
}

TEST_F(Riffs, NewFilesHaveTheTrueDataLengthAndAWordAlignedPad) {
  // The sizes add up from the chunks: 12 for the RIFF header, 24 for the format, 8 for the data
  // header, the samples with their pad, 42 for the alias and 76 for the markers. Three 8-bit
  // samples give 12 + 24 + 8 + 4 + 42 + 76 = 166, and the RIFF length is 8 less, 158. Here
  // dataLength is in bytes, as in the file, while the record counts samples.
  struct Case {
    int bits;
    std::string samples;
    size_t fileSize;
    uint32_t riffLength, dataLength;
  } cases[] = {
      {8, std::string("\x10\x20\x30", 3), 166, 158, 3},
      {16, std::string("\x01\x00\x02\x00\x03\x00", 6), 168, 160, 6},
  };
  for (const Case& c : cases) {
    int i = MakeWave(folder, c.samples, 11025, 1, c.bits);
    std::string target = Upper(folder + "/out" + std::to_string(c.bits) + ".wav");
    dialogAnswers.push_back({true, folder, "out" + std::to_string(c.bits) + ".wav"});
    // With 1 as the last argument the save asks for a name, taken here from dialogAnswers; the
    // result is 0 when the file was written and -1 when it was not.
    ASSERT_EQ(obj_SaveWave(nullptr, 0, i, 1), 0);
    std::string bytes = ReadBytes(folder + "/out" + std::to_string(c.bits) + ".wav");
    ASSERT_EQ(bytes.size(), c.fileSize) << c.bits;
    EXPECT_EQ(U32(bytes, 4), c.riffLength);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(U32(bytes, 40), c.dataLength);
    EXPECT_EQ(bytes.substr(44, c.samples.size()), c.samples);
    WaveObject* w = obj_GetWave(0, i);
    EXPECT_STREQ(w->displayName, target.c_str());
    // After a save the wave works on the saved file, so workName and dataOffset must move
    // together: the samples now start at 12 + 24 + 8 = 44 instead of 4.
    EXPECT_STREQ(w->workName, target.c_str());
    EXPECT_EQ(w->format.dataOffset, 44u);
    EXPECT_EQ(w->modified, 0);
    // Saving again and reading back keeps the length: no sample grows on.
    w->modified = 1;
    ASSERT_EQ(obj_SaveWave(nullptr, 0, i, 0), 0);
    WaveObject again = {};
    std::strcpy(again.displayName, target.c_str());
    char name[300];
    std::strcpy(name, target.c_str());
    // The file is still open in the table, so loading it again gives back the same index.
    ASSERT_EQ(obj_LoadWave(nullptr, name), i);
    // Both rows hold three samples, 3 / 1 and 6 / 2. If the pad were taken for a sample, the 8-bit
    // wave would come back with four.
    EXPECT_EQ(obj_GetWave(0, i)->format.dataLength, c.samples.size() / (c.bits / 8));
  }
}

TEST_F(Riffs, MarkersAndAliasRoundTrip) {
  int i = MakeWave(folder, std::string(200, '\x40'), 22050, 2, 16);
  WaveObject* w = obj_GetWave(0, i);
  std::strcpy(w->alias, "Take 3");
  w->markers.count = 3;
  w->markers.position[0] = 0;
  w->markers.position[1] = 50;
  w->markers.position[2] = 98;
  dialogAnswers.push_back({true, folder, "marks.wav"});
  ASSERT_EQ(obj_SaveWave(nullptr, 0, i, 1), 0);
  // Emptying the wave makes the following load build its record from the file, so the alias and
  // markers compared below have really been on disk.
  obj_EmptyWave(0, i);
  std::string path = folder + "/marks.wav";
  int j = obj_LoadWave(nullptr, path.c_str());
  ASSERT_GE(j, 0);
  WaveObject* r = obj_GetWave(0, j);
  EXPECT_STREQ(r->displayName, Upper(path).c_str());
  EXPECT_STREQ(r->alias, "Take 3");
  ASSERT_EQ(r->markers.count, 3);
  EXPECT_EQ(r->markers.position[1], 50);
  EXPECT_EQ(r->markers.position[2], 98);
  EXPECT_EQ(r->format.channels, 2);
  EXPECT_EQ(r->format.bitsPerSample, 16);
  EXPECT_EQ(r->format.dataLength, 100u);
  EXPECT_EQ(r->format.dataOffset, 44u);
  EXPECT_EQ(r->modified, 0);

  // Saving a wave whose samples are its own file rewrites only the records.
  std::strcpy(r->alias, "Take 4");
  r->markers.count = 1;
  r->modified = 1;
  ASSERT_EQ(obj_SaveWave(nullptr, 0, j, 0), 0);
  obj_EmptyWave(0, j);
  j = obj_LoadWave(nullptr, path.c_str());
  EXPECT_STREQ(obj_GetWave(0, j)->alias, "Take 4");
  EXPECT_EQ(obj_GetWave(0, j)->markers.count, 1);
  // The size is that of a file holding one alias chunk of 42 bytes and one marker chunk of 76. Had
  // the second save appended instead of replacing, it would be 118 bytes larger.
  EXPECT_EQ(ReadBytes(path).size(), 44u + 200 + 42 + 76);
}

TEST_F(Riffs, UpdatingAFileWithoutOurChunksAppendsThemAndKeepsOthers) {
  std::string path = folder + "/plain.wav";
  std::string chunks = Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", "\x01\x02\x03") + Chunk("LIST", "INFOab");
  WriteBytes(path, Riff(chunks));
  int i = obj_LoadWave(nullptr, path.c_str());
  ASSERT_GE(i, 0);
  WaveObject* w = obj_GetWave(0, i);
  EXPECT_EQ(w->format.dataLength, 3u);
  std::strcpy(w->alias, "new");
  w->modified = 1;
  ASSERT_EQ(obj_SaveWave(nullptr, 0, i, 0), 0);
  std::string bytes = ReadBytes(path);
  // The chunks take 24 + 12 + 14 = 50 bytes, and the new alias and marker chunks 42 + 76 = 118, so
  // the RIFF length becomes 4 + 50 + 118 = 172.
  EXPECT_EQ(U32(bytes, 4), 4 + chunks.size() + 118);
  // The first 12 bytes are left out of the comparison because the RIFF length among them has
  // changed.
  EXPECT_EQ(bytes.substr(0, 12 + chunks.size()).substr(12), chunks);  // samples and LIST as they were
  obj_EmptyWave(0, i);
  i = obj_LoadWave(nullptr, path.c_str());
  EXPECT_STREQ(obj_GetWave(0, i)->alias, "new");
}

// Both ways a wave is saved (a new file over an old one, and the records of a
// wave updated in its own file) keep the file's permissions and owner, and
// write through a link to the file it names.
TEST_F(Riffs, SavingKeepsTheFilesModeOwnerAndLinks) {
  mkdir((folder + "/store").c_str(), 0700);
  const std::string real = folder + "/store/take.wav", link = folder + "/take.wav";
  WriteBytes(real, "old");
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  // Giving a file to another user takes root's rights, so the owner is set and compared just when
  // the test runs as root.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
  }
  // The link's target is relative and resolves from the folder the link lies in.
  ASSERT_EQ(symlink("store/take.wav", link.c_str()), 0);
  // Uses lstat so that the link and the file are each seen as themselves. A save that renamed a
  // new file onto the link's path would turn the link into a regular file, and one that made a
  // fresh target could lose the mode 0600 or the owner.
  auto check = [&](const char* step) {
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0) << step;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << step;
    ASSERT_EQ(lstat(real.c_str(), &st), 0) << step;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << step;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << step;
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u) << step;
    }
  };
  // A new wave saved over the link's file, after the question.
  int i = MakeWave(folder, "\x01\x02", 8000, 1, 8);
  answers.push_back(IDYES);
  dialogAnswers.push_back({true, folder, "take.wav"});
  ASSERT_EQ(obj_SaveWave(nullptr, 0, i, 1), 0);
  check("new file");
  // Two samples need no pad: 44 + 2 + 42 + 76 = 164.
  EXPECT_EQ(ReadBytes(real).size(), 164u);
  // Its records saved again: the file is updated in place of itself.
  std::strcpy(obj_GetWave(0, i)->alias, "again");
  obj_GetWave(0, i)->modified = 1;
  ASSERT_EQ(obj_SaveWave(nullptr, 0, i, 0), 0);
  check("update");
  obj_EmptyWave(0, i);
  i = obj_LoadWave(nullptr, link.c_str());
  ASSERT_GE(i, 0);
  EXPECT_STREQ(obj_GetWave(0, i)->alias, "again");
}

TEST_F(Riffs, SavingOverALongerFileLeavesOnlyTheNewFile) {
  std::string target = folder + "/long.wav";
  WriteBytes(target, std::string(10000, 'z'));
  int i = MakeWave(folder, "\x01\x02", 8000, 1, 8);
  answers.push_back(IDYES);  // replace the existing file
  dialogAnswers.push_back({true, folder, "long.wav"});
  ASSERT_EQ(obj_SaveWave(nullptr, 0, i, 1), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("exists already"), std::string::npos);
  // Writing over the 10000 old bytes without cutting the file would leave their tail behind the
  // 164 new ones.
  EXPECT_EQ(ReadBytes(target).size(), 164u);
  // Nothing is left beside it.
  int files = 0;
  std::string cmd = "ls -A '" + folder + "' | grep -q '^[.]'";
  // This is the shell's exit status, not a number of files. grep gives 0 when it finds a name
  // beginning with a dot, so anything but 0 means that no such file stayed in the folder.
  files = std::system(cmd.c_str());
  EXPECT_NE(files, 0);
}

TEST_F(Riffs, AFailedSaveLeavesTheTargetAsItWas) {
  std::string target = folder + "/keep.wav";
  WriteBytes(target, "old contents");
  int i = MakeWave(folder, "\x01\x02", 8000, 1, 8);
  // The working file vanished: the copy fails half way.
  unlink((folder + "/tmp/work.raw").c_str());
  answers.push_back(IDYES);
  dialogAnswers.push_back({true, folder, "keep.wav"});
  // Permission to replace was already given, yet the old contents must survive, so the target may
  // not be touched until the copy is complete. The wave also stays marked as modified, so its
  // changes still count as unsaved.
  EXPECT_EQ(obj_SaveWave(nullptr, 0, i, 1), -1);
  EXPECT_EQ(ReadBytes(target), "old contents");
  EXPECT_EQ(obj_GetWave(0, i)->modified, 1);
}

TEST_F(Riffs, CancelAtTheReadOnlyPromptKeepsTheChanges) {
  std::string path = folder + "/ro.wav";
  WriteBytes(path, Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", "\x01\x02")));
  int i = obj_LoadWave(nullptr, path.c_str());
  ASSERT_GE(i, 0);
  obj_GetWave(0, i)->modified = 1;
  chmod(path.c_str(), 0444);
  answers.push_back(IDCANCEL);
  EXPECT_EQ(obj_SaveWave(nullptr, 0, i, 0), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The file " + Upper(path) + " is read-only.");
  EXPECT_EQ(obj_GetWave(0, i)->modified, 1);
  // Retry asks for another name.
  answers.push_back(IDRETRY);
  dialogAnswers.push_back({true, folder, "other.wav"});
  // The last argument is 0, so no name would normally be asked for; Retry at the prompt is what
  // brings up the dialog, and the wave takes over the new name.
  EXPECT_EQ(obj_SaveWave(nullptr, 0, i, 0), 0);
  EXPECT_STREQ(obj_GetWave(0, i)->displayName, Upper(folder + "/other.wav").c_str());
}

// A new wave has no samples and no file, so even a plain save needs a name from the dialog. Cancel
// at the question about the empty wave gives -1, and OK writes a file with an empty data chunk: 4
// + 24 + 8 + 118 = 154 for the RIFF length.
TEST_F(Riffs, EmptyWavesAskFirstAndWriteALengthOfZero) {
  int i = obj_NewWave(nullptr);
  dialogAnswers.push_back({true, folder, "empty.wav"});
  answers.push_back(IDCANCEL);
  EXPECT_EQ(obj_SaveWave(nullptr, 0, i, 0), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("empty"), std::string::npos);
  dialogAnswers.push_back({true, folder, "empty.wav"});
  answers.push_back(IDOK);
  EXPECT_EQ(obj_SaveWave(nullptr, 0, i, 0), 0);
  std::string bytes = ReadBytes(folder + "/empty.wav");
  EXPECT_EQ(U32(bytes, 4), 154u);
  EXPECT_EQ(U32(bytes, 40), 0u);
}

TEST_F(Riffs, SaveNamesAreCheckedWithRetry) {
  int i = MakeWave(folder, "\x01\x02", 8000, 1, 8);
  int other = MakeWave(folder, "\x01\x02", 8000, 1, 8);
  // Just the record gets this name; the test writes no taken.wav. The clash must therefore be
  // found by looking through the open waves, not on disk.
  std::strcpy(obj_GetWave(0, other)->displayName, Upper(folder + "/taken.wav").c_str());
  obj_LoadAsClipboard(0, (folder + "/clip.wav").c_str());
  dialogAnswers.push_back({true, folder, "notes.txt"});
  dialogAnswers.push_back({true, folder, "clip.wav"});
  dialogAnswers.push_back({true, folder, "taken.wav"});
  dialogAnswers.push_back({true, folder, "fine.wav"});
  // One Retry for each of the three bad names, in the order they are queued. Each brings the
  // dialog up again, which makes four dialogs for one save.
  answers = {IDRETRY, IDRETRY, IDRETRY};
  EXPECT_EQ(obj_SaveWave(nullptr, 0, i, 1), 0);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[0].text.find("does not end in .WAV"), std::string::npos);
  EXPECT_NE(boxes[1].text.find("clipboard"), std::string::npos);
  EXPECT_NE(boxes[2].text.find("Another open wave"), std::string::npos);
  EXPECT_EQ(dialogTitles.size(), 4u);
  dialogAnswers.push_back({false, "", ""});
  EXPECT_EQ(obj_SaveWave(nullptr, 0, i, 1), -1);
}

// The question depends on the modified flag. No keeps the open wave with its changes and still
// returns its index, while Yes reads the file again into the same place, clears the flag and keeps
// the id.
TEST_F(Riffs, LoadingAWaveOpenWithChangesAsksFirst) {
  std::string path = folder + "/a.wav";
  WriteBytes(path, Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", "\x01\x02")));
  int i = obj_LoadWave(nullptr, path.c_str());
  ASSERT_GE(i, 0);
  int32_t id = obj_GetWave(0, i)->id;
  // Unchanged: read again without a question.
  EXPECT_EQ(obj_LoadWave(nullptr, path.c_str()), i);
  EXPECT_TRUE(boxes.empty());
  obj_GetWave(0, i)->modified = 1;
  answers.push_back(IDNO);
  EXPECT_EQ(obj_LoadWave(nullptr, path.c_str()), i);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("has changes"), std::string::npos);
  EXPECT_EQ(obj_GetWave(0, i)->modified, 1);  // kept
  answers.push_back(IDYES);
  EXPECT_EQ(obj_LoadWave(nullptr, path.c_str()), i);
  EXPECT_EQ(obj_GetWave(0, i)->modified, 0);
  EXPECT_EQ(obj_GetWave(0, i)->id, id);
  EXPECT_EQ(obj_GetWaveCount(), 1);
}

TEST_F(Riffs, TheOpenDialogTakesSeveralNamesAndRefusesTheClipboard) {
  for (const char* n : {"one.wav", "two words.wav", "clip.wav"})
    WriteBytes(folder + "/" + n, Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", "\x01\x02")));
  obj_LoadAsClipboard(0, (folder + "/clip.wav").c_str());
  // Several names come back quoted and separated by blanks, so a blank inside the quotes belongs
  // to the name. The clipboard's file is passed over without stopping the others, which is why two
  // waves are counted.
  dialogAnswers.push_back({true, folder, "\"clip.wav\" \"one.wav\" \"two words.wav\""});
  EXPECT_EQ(obj_LoadWave(nullptr, nullptr), 0);
  EXPECT_EQ(obj_GetWaveCount(), 2);
  EXPECT_STREQ(obj_GetWave(0, 1)->displayName, Upper(folder + "/two words.wav").c_str());
  char dir[300];
  obj_GetUserDir(OBJ_KIND_WAVE, dir);
  EXPECT_EQ(std::string(dir), folder);
  dialogAnswers.push_back({true, folder, "list.wvs"});
  EXPECT_EQ(obj_LoadWave(nullptr, nullptr), -1);
  // With nothing left in dialogAnswers the dialog counts as cancelled.
  EXPECT_EQ(obj_LoadWave(nullptr, nullptr), -1);  // cancelled
}

TEST_F(Riffs, DeletingClosesTheOpenWaveAndRemovesTheFile) {
  std::string path = folder + "/gone.wav";
  WriteBytes(path, Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", "\x01\x02")));
  obj_LoadWave(nullptr, path.c_str());
  std::string other = folder + "/other.wav";
  // The contents are no wave at all; deleting goes by name and does not need a readable file.
  WriteBytes(other, "x");
  chmod(other.c_str(), 0444);
  dialogAnswers.push_back({true, folder, "\"gone.wav\" \"other.wav\""});
  answers.push_back(IDNO);
  EXPECT_EQ(obj_DeleteWave(nullptr), 0);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  dialogAnswers.push_back({true, folder, "\"gone.wav\" \"other.wav\""});
  // The first answer covers the deletion as a whole, the second the read-only file alone. Refusing
  // the second keeps other.wav while gone.wav is still removed and its wave closed.
  answers = {IDYES, IDNO};  // delete them; not the read-only one
  EXPECT_EQ(obj_DeleteWave(nullptr), 0);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(access(other.c_str(), F_OK), 0);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[2].text.find("read-only"), std::string::npos);
  EXPECT_EQ(obj_GetWaveCount(), 0);
}

TEST_F(Riffs, ClosingDeletesOnlyATemporaryWorkingFile) {
  std::string path = folder + "/keepme.wav";
  WriteBytes(path, Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("data", "\x01\x02")));
  int i = obj_LoadWave(nullptr, path.c_str());
  obj_EmptyWave(0, i);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  i = obj_LoadWave(nullptr, path.c_str());
  char temp[300];
  ASSERT_EQ(obj_MakeTempname(temp, "WAV", 0), 0);
  // The record now names a working file apart from the wave's own. obj_MakeTempname has already
  // created it, so its absence below shows that closing removed it.
  std::strcpy(obj_GetWave(0, i)->workName, temp);
  obj_EmptyWave(0, i);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  EXPECT_NE(access(temp, F_OK), 0);
}

}  // namespace

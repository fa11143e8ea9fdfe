// Hexadecimal text of system-exclusive data, the checks of typed and
// imported bytes, and dump files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "interface/registry/MCSysExData.h"

namespace {

using Bytes = std::vector<BYTE>;

// mkdtemp fills in the six X's in place and returns the same pointer, so the pattern is a writable
// local array, and returning a std::string copies the name out before the array goes. When no
// directory can be made, the result is /tmp itself.
std::string TempDir() {
  char pattern[] = "/tmp/sysexXXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

// Puts the bytes on disk without going through MCWriteSysExFile, so a test can also lay down
// content that is not a well-formed message.
void WriteRaw(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

// A file that cannot be opened reads as an empty vector, so the caller's comparison fails with a
// readable message. Each char becomes a BYTE modulo 256, so a stored F0 compares equal to 0xF0
// even where char is signed.
Bytes ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SysExText, ReadsPiecesOfOneOrTwoDigitsSplitAtWhiteSpaceAndCommas) {
  const Bytes on = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  struct Case {
    const char* text;
    Bytes bytes;
    MCSysExFault fault;
    size_t offset;      // the refused piece's first character
    const char* piece;  // the refused piece
  } cases[] = {
      {"F0 7E 7F 09 01 F7", on, MCSysExFault::kNone, 0, ""},
      {"f0,7e,7f,9,1,f7", on, MCSysExFault::kNone, 0, ""},
      // A line break separates like a blank: no number is lost.
      {"f0 7e 7f\n09 01 f7", on, MCSysExFault::kNone, 0, ""},
      {"f0,7e,7f\r\n9,1,f7\n", on, MCSysExFault::kNone, 0, ""},
      {" \tf0 ,, 7e\t7f 09 01 f7 ", on, MCSysExFault::kNone, 0, ""},
      // What was skipped or cut before is refused with its place.
      {"f0 zz f7", {}, MCSysExFault::kBadPiece, 3, "zz"},
      {"f0 100 f7", {}, MCSysExFault::kBadPiece, 3, "100"},
      {"f0 0x09 f7", {}, MCSysExFault::kBadPiece, 3, "0x09"},
      {"f0 41g f7", {}, MCSysExFault::kBadPiece, 3, "41g"},
      {"f0\n-1 f7", {}, MCSysExFault::kBadPiece, 3, "-1"},
      {"   ", {}, MCSysExFault::kEmpty, 0, ""},
      {"", {}, MCSysExFault::kEmpty, 0, ""},
      {",\n,", {}, MCSysExFault::kEmpty, 0, ""},
  };
  for (const Case& c : cases) {
    // The filler byte shows that the output is replaced and not appended to, and that a refusal
    // empties it: the refused rows expect an empty vector.
    Bytes bytes = {0x55};
    const MCSysExCheck check = MCSysExFromText(CString(c.text), bytes);
    EXPECT_EQ(check.fault, c.fault) << c.text;
    EXPECT_EQ(bytes, c.bytes) << c.text;
    // Only a refused piece has a place and a text to compare; for an empty text the table's offset
    // and piece are not looked at.
    if (c.fault == MCSysExFault::kBadPiece) {
      EXPECT_EQ(check.offset, c.offset) << c.text;
      EXPECT_EQ(check.piece, c.piece) << c.text;
      const std::string why = MCSysExFaultText(check).c_str();
      // The offset counts characters from 0 while the message counts from 1. For "f0 zz f7" the
      // offset is 3, and the message must contain "zz" in quotes followed by "at character 4".
      EXPECT_NE(why.find(std::string("\"") + c.piece + "\" at character " + std::to_string(c.offset + 1)),
                std::string::npos)
          << why;
    }
  }
}

// The blank after the last pair is part of the format, so six bytes give 18 characters. Reading
// the text back shows that this trailing blank is taken as a separator and not as an empty piece.
TEST(SysExText, WritesLowerCasePairsEachFollowedByABlank) {
  const Bytes on = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  EXPECT_STREQ(MCSysExToText(on).c_str(), "f0 7e 7f 09 01 f7 ");
  EXPECT_STREQ(MCSysExToText(Bytes{}).c_str(), "");
  Bytes back;
  EXPECT_TRUE(MCSysExFromCheckedText(MCSysExToText(on), back).ok());
  EXPECT_EQ(back, on);
}

TEST(SysExText, BytesOutsideTheRulesOfMessagesAreRefused) {
  struct Case {
    const char* text;
    MCSysExFault fault;
    // Counts bytes here, not characters as for a refused piece: in "f0 01 f7 05" the stray 05 is
    // at 3, although its text starts at character 9. A missing end is reported at the last byte, 2
    // for "f0 7e 7f".
    size_t offset;
  } cases[] = {
      {"f0 7e 7f 09 01 f7", MCSysExFault::kNone, 0},
      {"f0 f7", MCSysExFault::kNone, 0},
      // Two messages back to back.
      {"f0 01 f7 f0 02 03 f7", MCSysExFault::kNone, 0},
      {"7e 7f f7", MCSysExFault::kNoStart, 0},
      {"7e 7f", MCSysExFault::kNoStart, 0},
      {"f0 01 f7 05", MCSysExFault::kNoStart, 3},
      {"f0 7e 7f", MCSysExFault::kNoEnd, 2},
      {"f0 7e 90 01 f7", MCSysExFault::kBadByte, 2},
      {"f0 f0 f7", MCSysExFault::kBadByte, 1},
      {"f0 01 fe f7", MCSysExFault::kBadByte, 2},
      {" , ", MCSysExFault::kEmpty, 0},
  };
  for (const Case& c : cases) {
    Bytes bytes;
    const MCSysExCheck check = MCSysExFromCheckedText(CString(c.text), bytes);
    EXPECT_EQ(check.fault, c.fault) << c.text;
    if (!check.ok()) {
      EXPECT_EQ(check.offset, c.offset) << c.text;
      EXPECT_GT(MCSysExFaultText(check).GetLength(), 0) << c.text;
    }
  }
}

TEST(SysExText, TextOfMoreThanTheCapIsRefused) {
  std::string text = "f0 ";
  // The leading f0 and the closing f7 take two of the allowed bytes, so this many data bytes make
  // a message of exactly the cap, the largest that must still pass.
  for (size_t i = 0; i < kMaxSysExBytes - 2; ++i) text += "01 ";
  text += "f7";
  Bytes bytes;
  EXPECT_TRUE(MCSysExFromCheckedText(CString(text.c_str()), bytes).ok());
  EXPECT_EQ(bytes.size(), kMaxSysExBytes);
  // Inserted just after "f0 ", the extra data byte leaves the message well formed and one byte
  // over the cap, so its size is the only ground for refusal.
  text.insert(3, "02 ");
  const MCSysExCheck check = MCSysExFromCheckedText(CString(text.c_str()), bytes);
  EXPECT_EQ(check.fault, MCSysExFault::kTooLarge);
  // The vector still held the whole accepted message from the call before, so this shows that a
  // refusal clears old content too.
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(MCSysExFaultText(check).Find("1048576"), -1);
}

TEST(SysExFile, ExportThenImportGivesTheSameBytes) {
  const std::string dir = TempDir();
  const std::string path = dir + "/Two.syx";
  // Two messages back to back stay one run of bytes.
  const Bytes bytes = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  // Starts at a value that success must overwrite, so the 0 expected below has to come from the
  // call.
  int error = -1;
  ASSERT_TRUE(MCWriteSysExFile(path.c_str(), bytes, &error));
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadRaw(path), bytes);  // no header, no length
  Bytes read;
  MCSysExCheck check;
  ASSERT_TRUE(MCReadSysExFile(path.c_str(), read, &error, &check));
  EXPECT_EQ(read, bytes);
  // Replacing keeps nothing of the longer file.
  ASSERT_TRUE(MCWriteSysExFile(path.c_str(), Bytes{0xF0, 0xF7}, &error));
  EXPECT_EQ(ReadRaw(path), (Bytes{0xF0, 0xF7}));
}

TEST(SysExFile, ReplacingKeepsTheModeAndWritesThroughLinks) {
  const std::string dir = TempDir();
  const Bytes old = {0xF0, 0x01, 0xF7}, now = {0xF0, 0x02, 0xF7};
  // A new file gets what the umask leaves of 0666.
  const mode_t mask = umask(0);
  // The umask can only be read by setting it, so the first call put in 0 and this one restores the
  // old value. With a umask of 022, a new file is expected to have mode 0644.
  umask(mask);
  const mode_t fresh = 0666 & ~mask;
  // The rows share one folder and depend on their order: "chain.syx" points to "link.syx", which
  // the row before it made, so that write has to pass through two links to reach "real.syx".
  struct Case {
    const char* name;
    const char* link;  // the link's text, or nullptr for a plain file
    mode_t mode;       // of the existing file; 0 when there is none
    const char* file;  // the file that holds the bytes afterwards
    mode_t after;
  } cases[] = {
      {"private.syx", nullptr, 0600, "private.syx", 0600}, {"shared.syx", nullptr, 0664, "shared.syx", 0664},
      {"new.syx", nullptr, 0, "new.syx", fresh},           {"link.syx", "real.syx", 0640, "real.syx", 0640},
      {"chain.syx", "link.syx", 0640, "real.syx", 0640},   {"dangling.syx", "made.syx", 0, "made.syx", fresh},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name, file = dir + "/" + c.file;
    if (c.link) {
      ASSERT_EQ(symlink(c.link, path.c_str()), 0) << c.name;
    }
    // Rows with mode 0 start without the target file, so the writer has to create it; for
    // "dangling.syx" that means creating "made.syx" at the far end of the link.
    if (c.mode) {
      WriteRaw(file, old);
      // Set explicitly because the umask trims the mode of a file as it is created: under 022,
      // 0664 would come out as 0644.
      ASSERT_EQ(chmod(file.c_str(), c.mode), 0) << c.name;
    }
    int error = -1;
    ASSERT_TRUE(MCWriteSysExFile(path.c_str(), now, &error)) << c.name << " " << error;
    struct stat st;
    // lstat looks at the link itself, where stat would follow it and report the target. A writer
    // that replaced the link with a plain file would be caught here.
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << c.name;
    EXPECT_EQ(S_ISLNK(st.st_mode), c.link != nullptr) << c.name << ": a link stays a link";
    ASSERT_EQ(lstat(file.c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 0777, c.after) << c.name;
    // Reads through the original name, so for a link this also shows that it still leads to the
    // new bytes.
    EXPECT_EQ(ReadRaw(path), now) << c.name;
  }
  // Links that go round are refused with their code.
  const std::string loop = dir + "/loop.syx";
  // The link's text is resolved relative to its own folder, so this link points to itself.
  ASSERT_EQ(symlink("loop.syx", loop.c_str()), 0);
  int error = 0;
  EXPECT_FALSE(MCWriteSysExFile(loop.c_str(), now, &error));
  EXPECT_EQ(error, ELOOP);
}

TEST(SysExFile, DamagedOrUnreadableFilesAreRefused) {
  const std::string dir = TempDir();
  struct Case {
    const char* name;
    Bytes bytes;
    MCSysExFault fault;
  } cases[] = {
      {"cut.syx", {0xF0, 0x7E, 0x7F, 0x09}, MCSysExFault::kNoEnd},
      {"noise.syx", {0x4D, 0x54, 0x68, 0x64, 0x00}, MCSysExFault::kNoStart},
      {"status.syx", {0xF0, 0x7E, 0x90, 0x3C, 0xF7}, MCSysExFault::kBadByte},
      {"empty.syx", {}, MCSysExFault::kEmpty},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    WriteRaw(path, c.bytes);
    // Filled beforehand so that the check for an empty result proves that a refusal clears the
    // caller's vector.
    Bytes read = {1, 2, 3};
    int error = -1;
    MCSysExCheck check;
    EXPECT_FALSE(MCReadSysExFile(path.c_str(), read, &error, &check)) << c.name;
    EXPECT_EQ(check.fault, c.fault) << c.name;
    // The two outputs tell the kinds of failure apart: content that was read and refused sets the
    // fault and leaves the error at 0, while a failure to read at all gives a nonzero system
    // error.
    EXPECT_EQ(error, 0) << c.name;
    EXPECT_TRUE(read.empty()) << c.name;
  }
  // Larger than the cap: refused by its size.
  Bytes big(kMaxSysExBytes + 1, 0x01);
  // With a valid start, end and data bytes, nothing but the length of one byte over the cap can
  // cause the refusal.
  big.front() = 0xF0;
  big.back() = 0xF7;
  WriteRaw(dir + "/big.syx", big);
  Bytes read;
  int error = -1;
  MCSysExCheck check;
  EXPECT_FALSE(MCReadSysExFile((dir + "/big.syx").c_str(), read, &error, &check));
  EXPECT_EQ(check.fault, MCSysExFault::kTooLarge);
  // Missing files, folders and pipes give the system's error, never a wait.
  EXPECT_FALSE(MCReadSysExFile((dir + "/missing.syx").c_str(), read, &error, &check));
  EXPECT_NE(error, 0);
  EXPECT_FALSE(MCReadSysExFile(dir.c_str(), read, &error, &check));
  EXPECT_NE(error, 0);
  const std::string fifo = dir + "/pipe.syx";
  // Opening a pipe for reading normally blocks until somebody opens it for writing, and nobody
  // does here, so a reader that simply opened it would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(MCReadSysExFile(fifo.c_str(), read, &error, &check));
  EXPECT_NE(error, 0);
  // A folder that cannot be written to: the write fails with its code.
  EXPECT_FALSE(MCWriteSysExFile((dir + "/none/x.syx").c_str(), Bytes{0xF0, 0xF7}, &error));
  EXPECT_NE(error, 0);
}

}  // namespace

namespace {

// Returns only what the command writes to its standard output, or an empty string if it cannot be
// started. Lines longer than the buffer arrive in pieces and are joined again. pclose waits for
// the command to end, so a file it writes is complete when this returns.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

}  // namespace

// Dump files are read and written by python3-mido the same way, both ways.
TEST(SysExFile, MidoReadsOursAndWeReadMido) {
  // The shell also returns nonzero when the interpreter itself is absent, so either gap skips the
  // test instead of failing it.
  if (system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string dir = TempDir();
  const std::string ours = dir + "/ours.syx";
  int error = 0;
  ASSERT_TRUE(MCWriteSysExFile(
      ours.c_str(),
      Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7},
      &error));
  // The script prints one line of hex for each message, so the expected text also shows that mido
  // finds two messages in our unseparated run of bytes.
  EXPECT_EQ(Shell("/usr/bin/python3 -c \"import mido,sys\nfor m in mido.read_syx_file(sys.argv[1]): "
                  "print(bytes(m.bytes()).hex())\" '" +
                  ours + "'"),
            "f07e7f0901f7\nf04110421240007f0041f7\n");

  const std::string theirs = dir + "/theirs.syx";
  // mido takes the data without F0 and F7 and adds them itself, so the 7 and 3 data bytes come
  // back as 9 and 5 file bytes. The command's output is not used; if it fails, the read below
  // fails.
  Shell(
      "/usr/bin/python3 -c \"import mido,sys\nmido.write_syx_file(sys.argv[1], [mido.Message('sysex', "
      "data=[0x43, 0x10, 0x4c, 0, 0, 0x7e, 0]), mido.Message('sysex', data=[1, 2, 3])])\" '" +
      theirs + "'");
  Bytes read;
  MCSysExCheck check;
  ASSERT_TRUE(MCReadSysExFile(theirs.c_str(), read, &error, &check));
  EXPECT_EQ(read, (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7, 0xF0, 0x01, 0x02, 0x03, 0xF7}));
}

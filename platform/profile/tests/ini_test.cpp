// Private profile files: look-up, lists, truncation and writing.
#include <cstring>

#include "profile_fixture.h"

namespace {

// One entry for each reading rule: blanks around the equals sign, matched and unmatched quotes, an
// empty value, a line without an equals sign, and a section that repeats Banks in another
// spelling. The Lists test expects these names in this order, so a line added here changes its
// lists and byte counts.
const char kFixture[] =
    "; Instrument definition\n"
    "[Info]\n"
    "Name = General Midi \n"
    "Type=BankMSB\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Mixed=\"a'\n"
    "Empty=\n"
    "NoEquals\n"
    "  Indented = 1   ; not a comment  \n"
    "\n"
    "[Banks]\n"
    "0=Capital Tones\n"
    "8=Variation\n"
    "[ banks ]\n"
    "16=Later section of the same name\n"
    "0=Second key of the same name\n"
    "[Numbers]\n"
    "plus=+12\n"
    "minus=-7\n"
    "lead= 42abc\n"
    "letters=abc\n"
    "empty=\n"
    "quoted=\"15\"\n"
    "big=4294967295\n"
    "[Empty Section]\n"
    "; only a comment\n";

// Builds the form in which lists are returned: a zero after each item and one more at the end. The
// items 0, 8 and 16 give 2 + 2 + 3 + 1 = 8 bytes, for which the calls return 7, as they leave out
// the last zero.
std::string List(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += i + '\0';
  return s + '\0';
}

}  // namespace

class IniTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    WriteText(Path("General Midi.INI"), kFixture);
  }
  // A bare name, without the folder. The file is written through Path() but read by this name, so
  // bare names must be looked up in the profile folder.
  const char* File() const { return "General Midi.INI"; }
};

TEST_F(IniTest, ValuesAndDefaults) {
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    DWORD size;
    DWORD result;
    const char* text;
  };
  // The result counts the characters copied, without the ending zero: General Midi has 12, so size
  // 13 holds it whole and size 12 cuts it to 11. A key with nothing after the equals sign gives an
  // empty string, a line without that sign the default. The default loses its trailing blanks and
  // is cut like a value. Of two keys of one name the first counts.
  const Case cases[] = {
      {"Info", "Name", nullptr, 64, 12, "General Midi"},
      {"INFO", "nAmE", nullptr, 64, 12, "General Midi"},
      {"Info", "Quoted", nullptr, 64, 10, "  spaced  "},
      {"Info", "Single", nullptr, 64, 1, "x"},
      {"Info", "Mixed", nullptr, 64, 3, "\"a'"},
      {"Info", "Empty", "dflt", 64, 0, ""},
      {"Info", "NoEquals", "dflt", 64, 4, "dflt"},
      {"Info", "Indented", nullptr, 64, 19, "1   ; not a comment"},
      {"Info", "Missing", "def  \t", 64, 3, "def"},
      {"Info", "Missing", nullptr, 64, 0, ""},
      {"Nope", "Name", "d", 64, 1, "d"},
      {"Banks", "0", nullptr, 64, 13, "Capital Tones"},
      {"banks", "16", nullptr, 64, 30, "Later section of the same name"},
      // Truncation: size - 1, ended by a zero.
      {"Info", "Name", nullptr, 13, 12, "General Midi"},
      {"Info", "Name", nullptr, 12, 11, "General Mid"},
      {"Info", "Name", nullptr, 5, 4, "Gene"},
      {"Info", "Name", nullptr, 1, 0, ""},
      {"Info", "Missing", "a long default", 5, 4, "a lo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
    char buffer[64];
    // With the buffer full of # signs, a missing ending zero makes the comparison below fail
    // instead of passing by luck.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.def, buffer, c.size, File()), c.result);
    EXPECT_STREQ(buffer, c.text);
  }
  char buffer[8];
  EXPECT_EQ(GetPrivateProfileString("Info", "Name", "d", buffer, 0, File()), 0u);
  EXPECT_EQ(GetPrivateProfileString("Info", "Name", "dflt", buffer, sizeof buffer, "no such file.ini"), 4u);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(IniTest, Lists) {
  struct Case {
    const char* what;
    const char* section;
    const char* def;
    DWORD size;
    DWORD result;
    std::string bytes;  // the buffer up to the list's second zero
  };
  const std::string names = List({"Info", "Banks", "Numbers", "Empty Section"});
  const std::string infoKeys = List({"Name", "Type", "Quoted", "Single", "Mixed", "Empty", "NoEquals", "Indented"});
  // A cut list still ends in two zeros, so size - 2 bytes of names fit and that is the result.
  // Size 10 takes Info, its zero and Ban, 8 bytes, then both zeros. The keys of Info need 55
  // bytes; with 54 the result is 52. The default stands in when there are no keys to list, and key
  // 0, present twice in Banks, is listed once.
  const Case cases[] = {
      {"section names", nullptr, nullptr, 100, (DWORD)names.size() - 1, names},
      {"section names cut", nullptr, nullptr, 10, 8, std::string("Info\0Ban\0\0", 10)},
      {"keys", "Info", nullptr, 100, (DWORD)infoKeys.size() - 1, infoKeys},
      {"keys exactly fitting", "Info", nullptr, (DWORD)infoKeys.size(), (DWORD)infoKeys.size() - 1, infoKeys},
      {"keys one short", "Info", nullptr, (DWORD)infoKeys.size() - 1, (DWORD)infoKeys.size() - 3,
       infoKeys.substr(0, infoKeys.size() - 3) + std::string(2, '\0')},
      {"keys cut after a name", "Info", nullptr, 12, 10, std::string("Name\0Type\0\0\0", 12)},
      {"keys of sections of one name", "BANKS", nullptr, 100, 7, List({"0", "8", "16"})},
      {"keys of a section without keys", "Empty Section", "none ", 100, 4, std::string("none\0\0", 6)},
      {"keys of a missing section", "Nope", nullptr, 100, 0, std::string(2, '\0')},
      {"a list in two bytes", "Info", nullptr, 2, 0, std::string(2, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char buffer[100];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileString(c.section, nullptr, c.def, buffer, c.size, File()), c.result);
    EXPECT_EQ(std::string(buffer, c.bytes.size()), c.bytes);
  }

  char buffer[200];
  DWORD n = GetPrivateProfileSectionNames(buffer, sizeof buffer, File());
  EXPECT_EQ(std::string(buffer, n + 1), names);
  // Entries come back as key=value. The blank in front of 42abc is gone but the quotes around 15
  // stay, unlike the reading of a single value, which removes a matched pair.
  n = GetPrivateProfileSection("Numbers", buffer, sizeof buffer, File());
  EXPECT_EQ(std::string(buffer, n + 1),
            List({"plus=+12", "minus=-7", "lead=42abc", "letters=abc", "empty=", "quoted=\"15\"", "big=4294967295"}));
  // 12 bytes take plus=+12 with its zero (9 bytes), one letter of the next entry and the two
  // ending zeros.
  n = GetPrivateProfileSection("Numbers", buffer, 12, File());
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(std::string(buffer, 12), std::string("plus=+12\0m\0\0", 12));
}

TEST_F(IniTest, Numbers) {
  struct Case {
    const char* key;
    INT def;
    UINT result;
  };
  // Digits are read up to the first other character, so 42abc gives 42. Text without digits gives
  // 0, but an empty value or a missing key gives the default. The result is unsigned: -7 comes
  // back as 4294967289 and a default of -1 as 4294967295.
  const Case cases[] = {
      {"plus", 5, 12}, {"minus", 5, (UINT)-7}, {"lead", 5, 42},         {"letters", 5, 0},
      {"empty", 5, 5}, {"quoted", 5, 15},      {"big", 5, 4294967295u}, {"missing", -1, (UINT)-1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetPrivateProfileInt("Numbers", c.key, c.def, File()), c.result);
  }
  EXPECT_EQ(GetPrivateProfileInt("Numbers", "plus", 3, "missing.ini"), 3u);
}

TEST_F(IniTest, WritingKeepsTheRestOfTheFile) {
  const char* file = "SMPROFIL.INI";
  WriteText(Path(file),
            "; top comment\n"
            "\n"
            "[Setup]\n"
            "Verbosity = 1\n"
            "RunWaveEditor=old\n"
            "\n"
            "; about WaveEditor\n"
            "[WaveEditor]\n"
            "DrawMode=Envelope\n"
            "[Wave]\n"
            "SamplerMin=1\n");
  // An existing key is found without regard to case, and just the text after the equals sign is
  // replaced: the file's spelling RunWaveEditor and the blanks around the sign after Verbosity
  // stay.
  EXPECT_TRUE(WritePrivateProfileString("setup", "RUNWAVEEDITOR", "/usr/bin/new", file));
  EXPECT_TRUE(WritePrivateProfileString("Setup", "Verbosity", "2", file));
  // A new key goes after the last entry of its section, before the next header.
  EXPECT_TRUE(WritePrivateProfileString("WaveEditor", "OnTop", "Yes", file));
  EXPECT_TRUE(WritePrivateProfileString("New Section", "Key", "v", file));
  EXPECT_EQ(ReadText(Path(file)),
            "; top comment\n"
            "\n"
            "[Setup]\n"
            "Verbosity = 2\n"
            "RunWaveEditor=/usr/bin/new\n"
            "\n"
            "; about WaveEditor\n"
            "[WaveEditor]\n"
            "DrawMode=Envelope\n"
            "OnTop=Yes\n"
            "[Wave]\n"
            "SamplerMin=1\n"
            "\n"
            "[New Section]\n"
            "Key=v\n");
  // A null value deletes the key, and a key that is not there counts as deleted. A null key
  // deletes the section's header and entries, but the empty line and the comment after its last
  // entry stay.
  EXPECT_TRUE(WritePrivateProfileString("Wave", "SamplerMin", nullptr, file));
  EXPECT_TRUE(WritePrivateProfileString("Wave", "Absent", nullptr, file));
  EXPECT_TRUE(WritePrivateProfileString("Setup", nullptr, nullptr, file));
  EXPECT_EQ(ReadText(Path(file)),
            "; top comment\n"
            "\n"
            "\n"
            "; about WaveEditor\n"
            "[WaveEditor]\n"
            "DrawMode=Envelope\n"
            "OnTop=Yes\n"
            "[Wave]\n"
            "\n"
            "[New Section]\n"
            "Key=v\n");
  char buffer[32];
  GetPrivateProfileString("wave", nullptr, "", buffer, sizeof buffer, file);
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(FilesStartingWith("SMPROFIL.INI.tmp").empty());

  // Line ends of the file are kept; a last line without one gets one when
  // something follows it.
  WriteText(Path("crlf.ini"), "[A]\r\nx=1\r\n");
  EXPECT_TRUE(WritePrivateProfileString("A", "y", "2", "crlf.ini"));
  EXPECT_TRUE(WritePrivateProfileString("B", "z", "3", "crlf.ini"));
  EXPECT_EQ(ReadText(Path("crlf.ini")), "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  WriteText(Path("open.ini"), "[A]\nx=1");
  EXPECT_TRUE(WritePrivateProfileString("A", "x", "2", "open.ini"));
  EXPECT_EQ(ReadText(Path("open.ini")), "[A]\nx=2");
  EXPECT_TRUE(WritePrivateProfileString("A", "y", "3", "open.ini"));
  EXPECT_EQ(ReadText(Path("open.ini")), "[A]\nx=2\ny=3\n");
}

TEST_F(IniTest, FilesAndNames) {
  // A missing file is made; deleting from one makes nothing.
  EXPECT_TRUE(WritePrivateProfileString("S", "gone", nullptr, "never.ini"));
  EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, "never.ini"));
  EXPECT_FALSE(std::filesystem::exists(Path("never.ini")));
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", "new.ini"));
  EXPECT_EQ(ReadText(Path("new.ini")), "[S]\nk=v\n");
  // With all three names null the call succeeds and writes nothing; the last check of this test
  // finds the file unchanged.
  EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "new.ini"));

  // Both separators, and names found without regard to case.
  std::filesystem::create_directories(Path("Instruments"));
  WriteText(Path("Instruments/roland sc-88 pro.ini"), "[Info]\nName=Roland\n");
  std::string windowsStyle = Path("INSTRUMENTS\\Roland SC-88 Pro.INI");
  char buffer[32];
  EXPECT_EQ(GetPrivateProfileString("Info", "Name", "", buffer, sizeof buffer, windowsStyle.c_str()), 6u);
  EXPECT_STREQ(buffer, "Roland");
  EXPECT_TRUE(WritePrivateProfileString("Info", "Type", "NoBank", windowsStyle.c_str()));
  EXPECT_EQ(ReadText(Path("Instruments/roland sc-88 pro.ini")), "[Info]\nName=Roland\nType=NoBank\n");

  // Lines of another code page read as windows-1252.
  WriteText(Path("latin.ini"), "[Info]\nName=Fl\xFCgelhorn\n");
  // The single byte FC becomes two bytes in UTF-8, so the ten characters give a count of 11.
  EXPECT_EQ(GetPrivateProfileString("Info", "Name", "", buffer, sizeof buffer, "latin.ini"), 11u);
  EXPECT_STREQ(buffer, "Fl\xC3\xBCgelhorn");

  // What would break the file's lines is refused and changes nothing.
  struct Bad {
    const char* section;
    const char* key;
    const char* value;
  };
  // Most of these would read back as something else: a line break ends the line early, an equals
  // sign in a key moves the split, a key starting with [ or ; turns into a header or a comment,
  // and ] ends a section name too soon.
  const Bad bad[] = {{"S", "k", "two\nlines"}, {"S", "a=b", "v"}, {"S", "[x", "v"}, {"S", ";k", "v"},
                     {"S]", "k", "v"},         {"S\r", "k", "v"}, {"S", "", "v"},   {"S", "k\r\n", "v"}};
  for (const Bad& b : bad) {
    // Cleared so that the code left by the previous case cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileString(b.section, b.key, b.value, "new.ini"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(ReadText(Path("new.ini")), "[S]\nk=v\n");
}

// Names are taken without surrounding blanks when written as when read, so a
// name written with blanks reads back by itself and with the same blanks.
TEST_F(IniTest, NamesWithSurroundingBlanks) {
  ASSERT_TRUE(WritePrivateProfileString("  Spaced Section\t", " Key ", "42", File()));
  char buffer[32];
  // The first pair has the names as stored, the second as given to the write; both must find the
  // entry.
  for (auto [section, key] : {std::pair{"Spaced Section", "Key"}, std::pair{"  Spaced Section\t", " Key "}}) {
    SCOPED_TRACE(std::string("[") + section + "] " + key);
    EXPECT_EQ(GetPrivateProfileString(section, key, "dflt", buffer, sizeof buffer, File()), 2u);
    EXPECT_STREQ(buffer, "42");
    EXPECT_EQ(GetPrivateProfileInt(section, key, 7, File()), 42u);
  }
  EXPECT_EQ(GetPrivateProfileString(" Banks ", " 8", "dflt", buffer, sizeof buffer, File()), 9u);
  EXPECT_STREQ(buffer, "Variation");
  // Replacing and deleting reach the same entry.
  ASSERT_TRUE(WritePrivateProfileString("Spaced Section", "Key ", "other", File()));
  // Key=other and its zero are 10 bytes, so a second entry left beside the replaced one would
  // raise the count.
  EXPECT_EQ(GetPrivateProfileSection(" Spaced Section", buffer, sizeof buffer, File()), 10u);
  EXPECT_EQ(std::string(buffer, 10), std::string("Key=other\0", 10));
  ASSERT_TRUE(WritePrivateProfileString(" Spaced Section ", nullptr, nullptr, File()));
  EXPECT_EQ(GetPrivateProfileString("Spaced Section", "Key", "gone", buffer, sizeof buffer, File()), 4u);
  EXPECT_FALSE(WritePrivateProfileString("Info", "   ", "x", File()));  // only blanks: no key
}

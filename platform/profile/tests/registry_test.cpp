/*
 * Checks the registry calls, which keep their keys in text files of the profile folder. Several
 * tests write through key handles, flush, reset the state held in memory and open the keys again,
 * so that what they then read has come from the files. Others stay in memory and check the rules
 * of single calls: case of names, order of enumeration, buffer sizes and access rights. A table of
 * samples with unusual bytes and lengths is the data for the round trip, and the fixture's helpers
 * pass values by exact length.
 */
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "profile_fixture.h"

namespace {

// One value to store. data is the exact bytes, so an ending zero is part of it where the sample
// has one.
struct Sample {
  const char* name;
  DWORD type;
  std::string data;
};

std::string Dword(DWORD v) { return std::string((const char*)&v, 4); }

std::vector<Sample> Samples() {
  std::string binary;
  // The cast keeps the low byte: i = 37 gives 259, stored as 3. As 7 is odd, the first 256 steps
  // go through every byte value once.
  for (int i = 0; i < 300; ++i) binary += (char)(i * 7);
  // Chosen to strain the text form of the file: quotes, backslashes, a tab and a line break, a
  // string without an ending zero, one with a zero inside and a byte that is not UTF-8, a
  // REG_DWORD of two bytes, values of no bytes, and a name with quotes and an equals sign. The
  // empty name is the default value of the key.
  return {
      {"Text", REG_SZ, std::string("Grand \"Piano\"\\ C:\\x\tline\nnext \xC3\xA9\xE2\x82\xAC", 35) + '\0'},
      {"", REG_SZ, std::string("default", 8)},
      {"Empty", REG_SZ, std::string(1, '\0')},
      {"Raw", REG_SZ, std::string("no terminator")},
      {"Odd bytes", REG_SZ, std::string("\xFF\x01 x\0y", 6) + '\0'},
      {"Expand", REG_EXPAND_SZ, std::string("%HOME%\\a", 9)},
      {"Count", REG_DWORD, Dword(10)},
      {"Minus", REG_DWORD, Dword(0xFFFFFFFF)},
      {"Short dword", REG_DWORD, std::string("\x01\x02", 2)},
      {"Blob", REG_BINARY, binary},
      {"No bytes", REG_BINARY, std::string()},
      {"List", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
      {"None", REG_NONE, std::string()},
      {"Name \"with\" = and \\", REG_DWORD, Dword(3)},
  };
}

}  // namespace

TEST_F(ProfileTest, ValuesOfEveryTypeSurviveTheFile) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Talvoro\\Kernwood\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const Sample& s : Samples()) ASSERT_EQ(SetBytes(key, s.name, s.type, s.data), ERROR_SUCCESS) << s.name;
  RegCloseKey(key);
  HKEY empty, machine;
  // A key without values gets a header line of its own in the file, or it would be lost at the
  // reset.
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Talvoro\\Empty Key", &empty), ERROR_SUCCESS);
  RegCloseKey(empty);
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Talvoro", &machine), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(machine, "Machine", REG_SZ, std::string("wide", 5)), ERROR_SUCCESS);
  RegCloseKey(machine);
  ASSERT_TRUE(PfProfileFlush());

  // The file is text a person can read.
  std::string text = ReadText(RegFile());
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Talvoro\\Kernwood\\Settings]\n"), std::string::npos);
  EXPECT_NE(text.find("\"Count\"=dword:0000000a\n"), std::string::npos);
  EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Talvoro\\Empty Key]\n"), std::string::npos);
  EXPECT_NE(ReadText(Path("Tests-machine.reg")).find("\"Machine\"=\"wide\""), std::string::npos);

  // Drops what is held in memory, so the reads below are served from the file written by the
  // flush.
  PfProfileTestReset();
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\talvoro\\KERNWOOD\\settings", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const Sample& s : Samples()) {
    // A type none of the samples has, so a call that leaves it unset shows.
    DWORD type = 99;
    std::string data;
    ASSERT_EQ(QueryValue(key, s.name, type, data), ERROR_SUCCESS) << s.name;
    EXPECT_EQ(type, s.type) << s.name;
    EXPECT_EQ(data, s.data) << s.name;
  }
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Talvoro\\empty key", 0, KEY_READ, &empty), ERROR_SUCCESS);
  RegCloseKey(empty);
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "Software\\Talvoro", &machine), ERROR_SUCCESS);
  DWORD type;
  std::string data;
  EXPECT_EQ(QueryValue(machine, "machine", type, data), ERROR_SUCCESS);
  RegCloseKey(machine);
  // Nothing was damaged.
  EXPECT_TRUE(FilesStartingWith("Tests.reg.damaged").empty());
}

TEST_F(ProfileTest, NamesIgnoreCaseAndKeepTheFirstCase) {
  HKEY key;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\MixedCase", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(key, "Volume", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(key, "VOLUME", REG_DWORD, Dword(2)), ERROR_SUCCESS);
  RegCloseKey(key);
  HKEY again;
  DWORD disposition = 0;
  // Backslashes at both ends of the path are ignored, and the other case still reaches the
  // existing key.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "\\software\\MIXEDCASE\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again,
                           &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
  char name[64];
  DWORD length = sizeof name;
  DWORD type;
  BYTE data[8];
  DWORD size = sizeof data;
  // The second write replaced the data but not the name: one entry, Volume, with 2. With index 1
  // there is nothing more, which shows that VOLUME made no second value.
  ASSERT_EQ(RegEnumValue(again, 0, name, &length, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Volume");
  EXPECT_EQ(data[0], 2);
  EXPECT_EQ(RegEnumValue(again, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(again);
  HKEY software;
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "SOFTWARE", &software), ERROR_SUCCESS);
  ASSERT_EQ(RegEnumKey(software, 0, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "MixedCase");
  RegCloseKey(software);
}

TEST_F(ProfileTest, DeletingAKeyWithSubkeys) {
  HKEY key;
  for (const char* path : {"Software\\T\\Chords\\Major", "Software\\T\\Chords\\Minor\\Deep", "Software\\T\\Keep"}) {
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    SetBytes(key, "Flavor", REG_DWORD, Dword(28));
    RegCloseKey(key);
  }
  HKEY chords, minor;
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\T\\Chords", &chords), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\T\\Chords\\Minor", &minor), ERROR_SUCCESS);

  // RegDeleteKey removes only a key without subkeys: Chords still has two and Minor has Deep,
  // while Major has none and goes.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\T\\Chords"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(chords, "Minor"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(chords, "Major"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(chords, "Major"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTree(chords, "Nothing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\T\\Chords"), ERROR_SUCCESS);
  // Handles to deleted keys fail without harm.
  EXPECT_EQ(RegSetValueEx(minor, "x", 0, REG_DWORD, (const BYTE*)"\0\0\0\0", 4), ERROR_KEY_DELETED);
  // The arguments are checked before the key: a null buffer gives the parameter error even though
  // the key is deleted.
  EXPECT_EQ(RegEnumKey(chords, 0, nullptr, 0), ERROR_INVALID_PARAMETER);
  char name[16];
  EXPECT_EQ(RegEnumKey(chords, 0, name, sizeof name), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(minor), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(chords), ERROR_SUCCESS);

  // A subtree deleted one leaf at a time, the way a caller without
  // RegDeleteTree does it.
  for (const char* path : {"Software\\T\\A\\B\\C", "Software\\T\\A\\D"}) {
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // A std::function, so that the lambda can call itself by name. It empties a key from its leaves
  // up and then deletes it: for A the order is C, B, D and then A.
  std::function<void(const std::string&)> deleteKey = [&](const std::string& path) {
    HKEY k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
    DWORD count = 0;
    ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr),
              ERROR_SUCCESS);
    while (count > 0) {
      char sub[256];
      // Index 0 is right on every pass: deleting the first subkey moves the next one into its
      // place. The count is read again afterwards.
      ASSERT_EQ(RegEnumKey(k, 0, sub, sizeof sub), ERROR_SUCCESS);
      deleteKey(path + "\\" + sub);
      RegQueryInfoKey(k, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    }
    RegCloseKey(k);
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, path.c_str()), ERROR_SUCCESS);
  };
  deleteKey("Software\\T\\A");

  ASSERT_TRUE(PfProfileFlush());
  PfProfileTestReset();
  // Checked after a reload, so the deletions must have reached the file, not just memory.
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\T\\Chords", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\T\\A", &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\T\\Keep", &key), ERROR_SUCCESS);
  RegCloseKey(key);

  // A null subkey empties the key itself and keeps it.
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\T", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTree(key, nullptr), ERROR_SUCCESS);
  // Start values other than 0, so the zeros below must come from the call.
  DWORD subkeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
  EXPECT_EQ(values, 0u);
  RegCloseKey(key);
}

TEST_F(ProfileTest, EnumerationAndBufferSizes) {
  HKEY key, sub;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Enum", &key), ERROR_SUCCESS);
  for (const char* name : {"beta", "Alpha", "gamma-long-name"}) {
    ASSERT_EQ(RegCreateKey(key, name, &sub), ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  ASSERT_EQ(SetBytes(key, "Zeta", REG_SZ, std::string("0123456789", 11)), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(key, "Eta", REG_DWORD, Dword(7)), ERROR_SUCCESS);

  // Sub-keys in name order without regard to case.
  std::vector<std::string> names;
  char name[64];
  for (DWORD i = 0;; ++i) {
    // The length is the buffer size going in and the name length coming out, so it has to be set
    // again for each call.
    DWORD length = sizeof name;
    LONG r = RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    EXPECT_EQ(length, std::strlen(name));
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma-long-name"}));

  DWORD subkeys, maxSub, values, maxName, maxData;
  // Name lengths leave out the ending zero, data sizes include it when it was stored:
  // gamma-long-name is 15, Zeta 4, and the ten digits with their zero 11.
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr, &values, &maxName, &maxData,
                            nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  EXPECT_EQ(maxSub, 15u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 4u);
  EXPECT_EQ(maxData, 11u);

  // A name buffer one short of the zero.
  DWORD length = 15;
  // The name of 15 characters needs 16 bytes with its zero, so 15 is too small and the 16 in the
  // next call suffices.
  EXPECT_EQ(RegEnumKeyEx(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(length, 15u);
  EXPECT_EQ(RegEnumKey(key, 2, name, 16), ERROR_SUCCESS);

  // Values: in the order written; data too small reports the size needed.
  char data[16];
  DWORD size = 4, type = 0;
  length = sizeof name;
  // Four bytes cannot take the 11 of data, yet the name, the type and the needed size are still
  // filled in.
  EXPECT_EQ(RegEnumValue(key, 0, name, &length, nullptr, &type, (LPBYTE)data, &size), ERROR_MORE_DATA);
  EXPECT_STREQ(name, "Zeta");
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  // Now the data fits but the name does not: Zeta needs 5 bytes with its zero.
  length = 4;
  size = sizeof data;
  EXPECT_EQ(RegEnumValue(key, 0, name, &length, nullptr, &type, (LPBYTE)data, &size), ERROR_MORE_DATA);
  length = sizeof name;
  EXPECT_EQ(RegEnumValue(key, 1, name, &length, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Eta");
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(RegEnumValue(key, 2, name, &length, nullptr, &type, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Query: size only, too small, exact.
  size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "zeta", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 11u);
  std::memset(data, 'X', sizeof data);
  size = 10;
  EXPECT_EQ(RegQueryValueEx(key, "zeta", nullptr, &type, (LPBYTE)data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(data[0], 'X');  // untouched
  // This call works without setting size, since the failed one before left the needed 11 in it.
  EXPECT_EQ(RegQueryValueEx(key, "zeta", nullptr, &type, (LPBYTE)data, &size), ERROR_SUCCESS);
  EXPECT_STREQ(data, "0123456789");
  EXPECT_EQ(RegQueryValueEx(key, "zeta", nullptr, &type, (LPBYTE)data, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueEx(key, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(key, "ETA"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "Eta"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(ProfileTest, HandlesAndAccessAreChecked) {
  HKEY key;
  BYTE data[4] = {0};
  DWORD size = 4;
  HKEY invented = (HKEY)(uintptr_t)0x12345678;
  EXPECT_EQ(RegQueryValueEx(invented, "x", nullptr, nullptr, data, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueEx(nullptr, "x", 0, REG_BINARY, data, 4), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(invented), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKey((HKEY)(uintptr_t)0x80000003, "x", &key), ERROR_INVALID_HANDLE);

  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Access", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // A closed handle must not stay valid: closing it again and writing through it both fail.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueEx(key, "x", 0, REG_BINARY, data, 4), ERROR_INVALID_HANDLE);

  HKEY readOnly;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Access", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(readOnly, "x", 0, REG_BINARY, data, 4), ERROR_ACCESS_DENIED);
  // The rights asked for do not help: what counts is that the parent handle was opened with
  // KEY_READ.
  EXPECT_EQ(RegCreateKeyEx(readOnly, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);

  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Bad\nName", &key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, ("Software\\" + std::string(256, 'k')).c_str(), &key),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "x", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);

  // An empty subkey gives the same handle back (RegOpenKey) or a new one (RegOpenKeyEx).
  HKEY same, other;
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "", &same), ERROR_SUCCESS);
  EXPECT_EQ(same, HKEY_CURRENT_USER);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyEx(key, nullptr, 0, KEY_READ, &other), ERROR_SUCCESS);
  EXPECT_NE(other, key);
  RegCloseKey(other);
  RegCloseKey(key);
}

TEST_F(ProfileTest, ManyThreadsAtOnce) {
  constexpr int kThreads = 4, kRounds = 200;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // Each thread has a key of its own, so it must read back what it just wrote, while the store
    // and the file behind it are shared by all.
    threads.emplace_back([t, &failures] {
      std::string path = "Software\\Threads\\T" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        HKEY key;
        if (RegCreateKey(HKEY_CURRENT_USER, path.c_str(), &key) != ERROR_SUCCESS) {
          ++failures;
          continue;
        }
        DWORD v = (DWORD)i, got = 0, size = 4;
        if (RegSetValueEx(key, "n", 0, REG_DWORD, (const BYTE*)&v, 4) != ERROR_SUCCESS) ++failures;
        if (RegQueryValueEx(key, "n", nullptr, nullptr, (LPBYTE)&got, &size) != ERROR_SUCCESS || got != v) ++failures;
        // Runs at i = 0, 50, 100 and 150, so that flushes can fall among the writes of the other
        // threads.
        if (i % 50 == 0) PfProfileFlush();
        RegCloseKey(key);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // Writes what came after the last flush in the loops; the reset then makes the check read the
  // file, where the last round left 199.
  ASSERT_TRUE(PfProfileFlush());
  PfProfileTestReset();
  for (int t = 0; t < kThreads; ++t) {
    HKEY key;
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, ("Software\\Threads\\T" + std::to_string(t)).c_str(), &key), ERROR_SUCCESS);
    DWORD got = 0, size = 4;
    EXPECT_EQ(RegQueryValueEx(key, "n", nullptr, nullptr, (LPBYTE)&got, &size), ERROR_SUCCESS);
    EXPECT_EQ(got, (DWORD)kRounds - 1);
    RegCloseKey(key);
  }
}

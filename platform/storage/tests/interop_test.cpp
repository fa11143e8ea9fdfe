// Files written here are read by independent tools (python3-olefile and the
// gsf tool of libgsf), and files written by gsf are read here, with the same
// names, sizes and bytes. A test skips when its tool is missing.
#include <cstdio>
#include <sstream>

#include "test_util.h"

using namespace stgtest;

namespace {

// Bit by bit CRC-32 with the reflected polynomial, the same sum as Python's zlib.crc32, so a value
// printed by the script compares directly. Empty data gives 0, the complement of the untouched
// start value.
uint32_t Crc32(const std::vector<uint8_t>& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    crc ^= b;
    // Subtracting the low bit from zero gives a mask of all ones when the bit is set and of zeros
    // when it is not, so the polynomial is mixed in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Runs a command and returns its standard output; false when it failed.
bool RunCommand(const std::string& command, std::string& out) {
  out.clear();
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose gives the shell's wait status, which is zero only for a normal exit with code 0. The
  // output read so far stays in out even on failure, so callers can print it with a failed check.
  return ::pclose(p) == 0;
}

// Returns the first interpreter that can import the module, or an empty string when none can. A
// python3 found through PATH may be another installation with other modules, so the system's own
// is tried first.
std::string PythonWithOlefile() {
  std::string out;
  for (const char* py : {"/usr/bin/python3", "python3"})
    if (RunCommand(std::string(py) + " -c 'import olefile' 2>/dev/null", out)) return py;
  return "";
}

bool HaveGsf() {
  std::string out;
  return RunCommand("command -v gsf >/dev/null 2>&1", out);
}

// Streams by path ("Sub/Inner") with their content.
using Tree = std::map<std::string, std::vector<uint8_t>>;

// Ten streams whose sizes lie on both sides of the 4096-byte limit below which the format keeps
// data in the mini-stream. The seeds differ, so streams mixed up with each other show as wrong
// bytes.
Tree SampleTree() {
  Tree t;
  for (size_t size : {0, 1, 64, 4095, 4096, 70000}) t["s" + std::to_string(size)] = Bytes(size, uint32_t(size + 1));
  t["Contents"] = Bytes(12345, 99);
  t["Sub/Inner"] = Bytes(5000, 7);
  t["Sub/Deeper/Leaf"] = Bytes(33, 8);
  // With 512-byte sectors, 8 MB take 16384 sectors; at 128 entries a sector that is 128 allocation
  // table sectors, and the header has room for only 109.
  t["Big"] = Bytes(8 << 20, 3);  // enough for extension sectors of the allocation table
  return t;
}

void WriteTree(const std::string& path, const Tree& tree) {
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW | STGM_TRANSACTED, 0, &root));
  for (const auto& [name, data] : tree) {
    // The chain of storages from the root to the current one. Entry 0 is borrowed from the smart
    // pointer, the later ones are owned here.
    std::vector<IStorage*> open{root.get()};
    std::string rest = name;
    // "Sub/Deeper/Leaf" takes two turns, entering Sub and then Deeper, and leaves "Leaf" in rest
    // as the stream's name.
    for (size_t slash; (slash = rest.find('/')) != std::string::npos; rest = rest.substr(slash + 1)) {
      IStorage* next = nullptr;
      std::u16string part = W(rest.substr(0, slash));
      // An earlier stream may have made the storage already: the map yields "Sub/Deeper/Leaf"
      // before "Sub/Inner", so the first creates Sub and the second opens it.
      if (FAILED(open.back()->OpenStorage(part.c_str(), nullptr, kRW, nullptr, 0, &next))) {
        ASSERT_EQ(S_OK, open.back()->CreateStorage(part.c_str(), kRW, 0, 0, &next));
      }
      open.push_back(next);
    }
    ASSERT_EQ(S_OK, PutStream(open.back(), rest, data));
    // Innermost first, stopping before index 0, which the root pointer releases itself.
    for (size_t i = open.size() - 1; i > 0; --i) open[i]->Release();
  }
  ASSERT_EQ(S_OK, root->Commit(STGC_DEFAULT));
}

// Walks the storage depth first and files each stream under its full path. Storages only add to
// the prefix, so an empty one leaves no trace in out.
void ReadTree(IStorage* stg, const std::string& prefix, Tree& out) {
  Ptr<IEnumSTATSTG> e;
  ASSERT_EQ(S_OK, stg->EnumElements(0, nullptr, 0, &e));
  STATSTG st;
  ULONG n;
  while (e->Next(1, &st, &n) == S_OK) {
    std::string name = PfUtf16ToUtf8(st.pwcsName);
    // The enumerator allocates the name and the caller frees it, which is why it is converted
    // first.
    CoTaskMemFree(st.pwcsName);
    if (st.type == STGTY_STREAM) {
      ASSERT_EQ(S_OK, GetStream(stg, name, out[prefix + name]));
      EXPECT_EQ(st.cbSize.QuadPart, out[prefix + name].size());
    } else {
      Ptr<IStorage> sub;
      ASSERT_EQ(S_OK, stg->OpenStorage(W(name).c_str(), nullptr, kRead, nullptr, 0, &sub));
      ReadTree(sub.get(), prefix + name + "/", out);
    }
  }
}

TEST(Interop, OlefileReadsOurFiles) {
  std::string py = PythonWithOlefile();
  if (py.empty()) GTEST_SKIP() << "python3-olefile is not installed";
  TempDir dir;
  std::string path = dir.File("ours.stg");
  const Tree tree = SampleTree();
  WriteTree(path, tree);
  std::string script =
      "import olefile, sys, zlib\n"
      "o = olefile.OleFileIO(sys.argv[1])\n"
      "for e in o.listdir(streams=True, storages=False):\n"
      "    d = o.openstream(e).read()\n"
      "    print('/'.join(e), o.get_size(e), len(d), zlib.crc32(d) & 0xffffffff)\n";
  WriteFileBytes(dir.File("read.py"), std::vector<uint8_t>(script.begin(), script.end()));
  std::string out;
  ASSERT_TRUE(RunCommand(py + " " + dir.File("read.py") + " " + path, out)) << out;
  std::istringstream lines(out);
  std::string name;
  uint64_t size, read;
  uint32_t crc;
  std::map<std::string, bool> seen;
  // Fields are split at white space, so this works only while no sample name holds a blank.
  while (lines >> name >> size >> read >> crc) {
    ASSERT_TRUE(tree.count(name)) << name;
    EXPECT_EQ(tree.at(name).size(), size) << name;
    EXPECT_EQ(tree.at(name).size(), read) << name;
    EXPECT_EQ(Crc32(tree.at(name)), crc) << name;
    seen[name] = true;
  }
  // Each name seen was found in the tree, so equal counts mean that no stream was left out of the
  // listing.
  EXPECT_EQ(tree.size(), seen.size()) << out;
}

TEST(Interop, GsfReadsOurFiles) {
  if (!HaveGsf()) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
  TempDir dir;
  std::string path = dir.File("ours.stg");
  Tree tree = SampleTree();
  tree.erase("Big");  // gsf cat of 8 MB adds nothing to the other checks here
  WriteTree(path, tree);
  std::string out;
  ASSERT_TRUE(RunCommand("gsf list '" + path + "' 2>&1", out)) << out;
  for (const auto& [name, data] : tree) {
    // "f  <time>  <size> <name>" lines; the size stands before the name.
    EXPECT_NE(std::string::npos, out.find(" " + std::to_string(data.size()) + " " + name + "\n")) << name << "\n"
                                                                                                  << out;
    std::string bytes;
    // Error output is dropped here, as it would otherwise mix with the stream's bytes.
    ASSERT_TRUE(RunCommand("gsf cat '" + path + "' '" + name + "' 2>/dev/null", bytes)) << name;
    EXPECT_TRUE(std::vector<uint8_t>(bytes.begin(), bytes.end()) == data) << name;
  }
}

TEST(Interop, WeReadFilesWrittenByGsf) {
  if (!HaveGsf()) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
  TempDir dir;
  Tree tree = SampleTree();
  tree["Big"] = Bytes(9 << 20, 4);
  fs::create_directories(dir.File("in"));
  for (const auto& [name, data] : tree) {
    fs::create_directories(fs::path(dir.File("in/" + name)).parent_path());
    WriteFileBytes(dir.File("in/" + name), data);
  }
  // Running inside the folder keeps the arguments relative, so the names stored are "Sub" and not
  // the whole temporary path.
  std::string command = "cd '" + dir.File("in") + "' && gsf createole '" + dir.File("gsf.stg") + "'";
  for (const auto& entry : fs::directory_iterator(dir.File("in")))
    command += " '" + entry.path().filename().string() + "'";
  std::string out;
  ASSERT_TRUE(RunCommand(command + " 2>&1", out)) << out;
  EXPECT_EQ(S_OK, StgIsStorageFile(W(dir.File("gsf.stg")).c_str()));
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgOpenStorage(W(dir.File("gsf.stg")).c_str(), nullptr, kRead, nullptr, 0, &root));
  Tree got;
  ReadTree(root.get(), "", got);
  // Compared before the loop below, where got[name] adds an empty entry for a missing name; a lost
  // "s0" would then look right.
  EXPECT_EQ(tree.size(), got.size());
  for (const auto& [name, data] : tree) EXPECT_TRUE(got[name] == data) << name;
}

// A file that gsf wrote, kept as a fixture, reads without the tool.
TEST(Interop, FixtureWrittenByGsf) {
  Ptr<IStorage> root;
  std::string path = std::string(PF_STORAGE_TEST_DATA) + "/written-by-gsf.cfb";
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root));
  Tree got;
  ReadTree(root.get(), "", got);
  ASSERT_EQ(4u, got.size());
  EXPECT_TRUE(got["empty"].empty());
  ASSERT_EQ(3000u, got["small"].size());
  ASSERT_EQ(6000u, got["large"].size());
  // The patterns wrap at 256: byte 37 of "small" is 259 - 256 = 3, and byte 20 of "large" is 265 -
  // 256 = 9.
  for (size_t i = 0; i < 3000; ++i) ASSERT_EQ(uint8_t(i * 7), got["small"][i]);
  for (size_t i = 0; i < 6000; ++i) ASSERT_EQ(uint8_t(i * 13 + 5), got["large"][i]);
  EXPECT_EQ("inner text", std::string(got["Folder/Note"].begin(), got["Folder/Note"].end()));
}

}  // namespace

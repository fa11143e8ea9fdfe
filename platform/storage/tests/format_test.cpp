// The file format: the shape of what is written (red-black directory trees,
// extension sectors of large tables, version-4 files on reading), and the
// reader's answer to damaged and hostile files: an error, never a crash, a
// hang or a read past the data.
#include <cstring>
#include <functional>
#include <map>

#include "compound.h"
#include "test_util.h"

using namespace stgtest;

namespace {

uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  uint32_t x;
  std::memcpy(&x, v.data() + at, 4);
  return x;
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); }
uint16_t Get16(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v[at] | (v[at + 1] << 8)); }

constexpr uint32_t kEnd = 0xFFFFFFFE;
constexpr uint32_t kNone = 0xFFFFFFFF;

// Reading a file of our own making with the sector size of version 3.
struct Layout {
  const std::vector<uint8_t>& img;
  uint32_t Fat(uint32_t sector) const {
    uint32_t fatSector = Get32(img, 76 + 4 * (sector / 128));
    return Get32(img, (fatSector + 1) * 512 + (sector % 128) * 4);
  }
  size_t FatAt(uint32_t sector) const { return (Get32(img, 76 + 4 * (sector / 128)) + 1) * 512 + (sector % 128) * 4; }
  // Offset of directory entry i (follows the directory chain).
  size_t Entry(uint32_t i) const {
    uint32_t s = Get32(img, 48);
    for (uint32_t k = 0; k < i / 4; ++k) s = Fat(s);
    return (s + 1) * 512 + (i % 4) * 128;
  }
  std::u16string Name(uint32_t i) const {
    size_t e = Entry(i);
    std::u16string n;
    for (int k = 0; k < Get16(img, e + 64) / 2 - 1; ++k) n += char16_t(Get16(img, e + 2 * k));
    return n;
  }
};

std::vector<uint8_t> MakeFile(const TempDir& dir, const std::function<void(IStorage*)>& fill) {
  std::string path = dir.File("made.stg");
  {
    Ptr<IStorage> root;
    EXPECT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW, 0, &root));
    fill(root.get());
  }
  return ReadFileBytes(path);
}

// Checks the red-black tree below entry `top`: names in order, no red node
// with a red child, the same number of black nodes on every path. Returns the
// black height, -1 on a fault.
int CheckTree(const Layout& l, uint32_t top, std::vector<uint32_t>& order, int depth = 0) {
  if (top == kNone) return 1;
  if (depth > 64) return -1;
  size_t e = l.Entry(top);
  bool red = l.img[e + 67] == 0;
  uint32_t left = Get32(l.img, e + 68), right = Get32(l.img, e + 72);
  for (uint32_t c : {left, right})
    if (red && c != kNone && l.img[l.Entry(c) + 67] == 0) return -1;
  int hl = CheckTree(l, left, order, depth + 1);
  order.push_back(top);
  int hr = CheckTree(l, right, order, depth + 1);
  if (hl < 0 || hr < 0 || hl != hr) return -1;
  return hl + (red ? 0 : 1);
}

TEST(Format, DirectoryTreesAreRedBlackInNameOrder) {
  TempDir dir;
  for (int count : {1, 2, 3, 6, 7, 8, 100}) {
    std::vector<uint8_t> img = MakeFile(dir, [&](IStorage* root) {
      for (int i = 0; i < count; ++i) ASSERT_EQ(S_OK, PutStream(root, "n" + std::to_string(i * 37 % 101), {1}));
    });
    Layout l{img};
    uint32_t top = Get32(img, l.Entry(0) + 76);
    ASSERT_EQ(1, img[l.Entry(top) + 67]) << "the top is black";
    std::vector<uint32_t> order;
    ASSERT_GT(CheckTree(l, top, order), 0) << count;
    ASSERT_EQ(size_t(count), order.size());
    for (size_t i = 1; i < order.size(); ++i)
      EXPECT_LT(pfstg::CompareNames(l.Name(order[i - 1]), l.Name(order[i])), 0) << count;
  }
  // Upper-case order of letters beyond ASCII.
  EXPECT_EQ(0, pfstg::CompareNames(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
  EXPECT_EQ(0, pfstg::CompareNames(u"\u03b1\u0431", u"\u0391\u0411"));
  EXPECT_LT(pfstg::CompareNames(u"zz", u"aaa"), 0);
}

TEST(Format, HeaderOfAVersion3File) {
  TempDir dir;
  std::vector<uint8_t> img = MakeFile(dir, [](IStorage* root) { ASSERT_EQ(S_OK, PutStream(root, "A", {1, 2})); });
  EXPECT_EQ(0xE011CFD0u, Get32(img, 0));
  EXPECT_EQ(0x3E, Get16(img, 24));
  EXPECT_EQ(3, Get16(img, 26));
  EXPECT_EQ(0xFFFE, Get16(img, 28));
  EXPECT_EQ(9, Get16(img, 30));
  EXPECT_EQ(6, Get16(img, 32));
  EXPECT_EQ(4096u, Get32(img, 56));
  EXPECT_EQ(0u, img.size() % 512);
  Layout l{img};
  EXPECT_EQ(u"Root Entry", l.Name(0));
  EXPECT_EQ(5, img[l.Entry(0) + 66]);
  EXPECT_EQ(64u, Get32(img, l.Entry(0) + 120)) << "one mini sector in the mini stream";
}

// Tables past 109 sectors of the allocation table need extension sectors.
TEST(Format, LargeFileWithExtensionSectorsRoundTrips) {
  TempDir dir;
  const std::vector<uint8_t> big = Bytes(9 << 20, 5);
  std::vector<uint8_t> img = MakeFile(dir, [&](IStorage* root) { ASSERT_EQ(S_OK, PutStream(root, "Big", big)); });
  EXPECT_GT(Get32(img, 44), 109u);
  EXPECT_EQ(1u, Get32(img, 72));
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgOpenStorage(W(dir.File("made.stg")).c_str(), nullptr, kRead, nullptr, 0, &root));
  std::vector<uint8_t> got;
  ASSERT_EQ(S_OK, GetStream(root.get(), "Big", got));
  EXPECT_TRUE(got == big);
}

// A version-4 file (4096-byte sectors): FAT in sector 0, directory in 1, a
// 5000-byte stream in 2 and 3, the mini stream in 4 and the mini FAT in 5.
std::vector<uint8_t> Version4File() {
  std::vector<uint8_t> f(4096 * 7, 0);
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(f.data(), sig, 8);
  f[24] = 0x3E;
  f[26] = 4;
  f[28] = 0xFE;
  f[29] = 0xFF;
  f[30] = 12;
  f[32] = 6;
  Put32(f, 40, 1);  // directory sectors
  Put32(f, 44, 1);
  Put32(f, 48, 1);
  Put32(f, 56, 4096);
  Put32(f, 60, 5);
  Put32(f, 64, 1);
  Put32(f, 68, kEnd);
  Put32(f, 76, 0);
  for (int i = 1; i < 109; ++i) Put32(f, 76 + 4 * i, kNone);
  size_t fat = 4096;
  for (uint32_t i = 0; i < 1024; ++i) Put32(f, fat + 4 * i, kNone);
  Put32(f, fat + 0, 0xFFFFFFFD);
  Put32(f, fat + 4, kEnd);
  Put32(f, fat + 8, 3);
  Put32(f, fat + 12, kEnd);
  Put32(f, fat + 16, kEnd);
  Put32(f, fat + 20, kEnd);
  size_t minifat = 4096 * 6;
  for (uint32_t i = 0; i < 1024; ++i) Put32(f, minifat + 4 * i, kNone);
  Put32(f, minifat, kEnd);
  size_t d = 4096 * 2;
  auto entry = [&](int i, const std::u16string& name, uint8_t type, uint32_t left, uint32_t right, uint32_t child,
                   uint32_t start, uint32_t size) {
    size_t e = d + 128 * i;
    for (size_t k = 0; k < name.size(); ++k) {
      f[e + 2 * k] = uint8_t(name[k]);
      f[e + 2 * k + 1] = uint8_t(name[k] >> 8);
    }
    f[e + 64] = uint8_t((name.size() + 1) * 2);
    f[e + 66] = type;
    f[e + 67] = 1;
    Put32(f, e + 68, left);
    Put32(f, e + 72, right);
    Put32(f, e + 76, child);
    Put32(f, e + 116, start);
    Put32(f, e + 120, size);
  };
  for (int i = 0; i < 32; ++i) entry(i, u"", 0, kNone, kNone, kNone, 0, 0);
  for (int i = 0; i < 32; ++i) f[d + 128 * i + 67] = 0;
  entry(0, u"Root Entry", 5, kNone, kNone, 1, 4, 64);
  entry(1, u"Large", 2, 2, kNone, kNone, 2, 5000);
  entry(2, u"Tiny", 2, kNone, kNone, kNone, 0, 10);
  for (int i = 0; i < 5000; ++i) f[4096 * 3 + i] = uint8_t(i * 7);
  std::memcpy(f.data() + 4096 * 5, "0123456789", 10);
  return f;
}

TEST(Format, ReadsVersion4Files) {
  TempDir dir;
  WriteFileBytes(dir.File("v4.stg"), Version4File());
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgOpenStorage(W(dir.File("v4.stg")).c_str(), nullptr, kRead, nullptr, 0, &root));
  std::vector<uint8_t> got;
  ASSERT_EQ(S_OK, GetStream(root.get(), "Tiny", got));
  EXPECT_EQ(std::string("0123456789"), std::string(got.begin(), got.end()));
  ASSERT_EQ(S_OK, GetStream(root.get(), "Large", got));
  ASSERT_EQ(5000u, got.size());
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(uint8_t(i * 7), got[i]) << i;
}

// Two large streams "A" (sectors 0-8) and "B" (9-17), a small stream "c" in
// the mini stream and a storage "D" holding a small stream "e".
std::vector<uint8_t> Sample(const TempDir& dir) {
  return MakeFile(dir, [](IStorage* root) {
    ASSERT_EQ(S_OK, PutStream(root, "A", Bytes(4500, 1)));
    ASSERT_EQ(S_OK, PutStream(root, "B", Bytes(4500, 2)));
    ASSERT_EQ(S_OK, PutStream(root, "c", Bytes(200, 3)));
    Ptr<IStorage> d;
    ASSERT_EQ(S_OK, root->CreateStorage(u"D", kRW, 0, 0, &d));
    ASSERT_EQ(S_OK, PutStream(d.get(), "e", Bytes(100, 4)));
  });
}

uint32_t FindEntry(const Layout& l, const std::u16string& name) {
  for (uint32_t i = 0; i < 8; ++i)
    if (l.Name(i) == name) return i;
  ADD_FAILURE() << "no entry";
  return 0;
}

struct Damage {
  const char* file;
  HRESULT expected;
  std::function<void(std::vector<uint8_t>&)> apply;
};

// Damaged files, each made from the sample by one change.
std::vector<Damage> Damages() {
  return {
      {"fat-self-loop.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         Put32(f, l.FatAt(3), 3);
       }},
      {"fat-loop-back.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         Put32(f, l.FatAt(4), 2);
       }},
      {"chain-outside-file.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         Put32(f, l.FatAt(2), 900000);
       }},
      {"streams-share-sectors.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         Put32(f, l.Entry(FindEntry(l, u"B")) + 116, 0);
       }},
      {"stream-in-fat-sector.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         Put32(f, l.Entry(FindEntry(l, u"B")) + 116, Get32(f, 76));
       }},
      {"size-beyond-file.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         Put32(f, l.Entry(FindEntry(l, u"A")) + 120, 0x7FFFFFF0);
       }},
      {"entry-out-of-range.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         Put32(f, l.Entry(FindEntry(l, u"e")) + 68, 5000);
       }},
      {"entry-cycle.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         Put32(f, l.Entry(FindEntry(l, u"e")) + 72, FindEntry(l, u"D"));
       }},
      {"child-is-root.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         Put32(f, l.Entry(FindEntry(l, u"D")) + 76, 0);
       }},
      {"unallocated-entry.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         f[l.Entry(FindEntry(l, u"e")) + 66] = 0;
       }},
      {"name-too-long.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         f[l.Entry(FindEntry(l, u"c")) + 64] = 200;
       }},
      {"mini-chain-loop.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         uint32_t miniFat = Get32(f, 60);
         size_t start = Get32(f, l.Entry(FindEntry(l, u"c")) + 116);
         Put32(f, (miniFat + 1) * 512 + 4 * (start + 1), uint32_t(start));
       }},
      {"mini-beyond-mini-stream.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         Put32(f, l.Entry(FindEntry(l, u"c")) + 116, 90);
       }},
      {"directory-chain-loop.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         Layout l{f};
         uint32_t dir = Get32(f, 48);
         Put32(f, l.FatAt(dir), dir);
       }},
      {"fat-count-huge.cfb", STG_E_DOCFILECORRUPT, [](std::vector<uint8_t>& f) { Put32(f, 44, 0xFFFFFFF0); }},
      {"difat-loop.cfb", STG_E_DOCFILECORRUPT,
       [](std::vector<uint8_t>& f) {
         // More FAT sectors than the header lists; the rest would come from a
         // chain of extension sectors that points back at itself.
         f.resize(301 * 512);
         Put32(f, 44, 240);
         Put32(f, 68, 250);
         Put32(f, 72, 2);
         for (int i = 0; i < 127; ++i) Put32(f, 251 * 512 + 4 * i, 0xFFFFFFFF);
         Put32(f, 251 * 512 + 508, 250);
       }},
      {"bad-byte-order.cfb", STG_E_INVALIDHEADER, [](std::vector<uint8_t>& f) { f[28] = 0xFF; }},
      {"bad-sector-size.cfb", STG_E_INVALIDHEADER, [](std::vector<uint8_t>& f) { f[30] = 12; }},
      {"truncated-header.cfb", STG_E_INVALIDHEADER, [](std::vector<uint8_t>& f) { f.resize(300); }},
      {"truncated-data.cfb", STG_E_DOCFILECORRUPT, [](std::vector<uint8_t>& f) { f.resize(9 * 512); }},
      {"not-compound.cfb", STG_E_FILEALREADYEXISTS, [](std::vector<uint8_t>& f) { f[0] = 'M'; }},
  };
}

// Fixtures in tests/data are the damaged files of the table; set
// PF_STORAGE_WRITE_FIXTURES=1 to write them again.
TEST(Format, DamagedFilesFailWithTheirError) {
  TempDir dir;
  const std::vector<uint8_t> sample = Sample(dir);
  const bool writeFixtures = std::getenv("PF_STORAGE_WRITE_FIXTURES") != nullptr;
  for (const Damage& d : Damages()) {
    std::vector<uint8_t> f = sample;
    d.apply(f);
    std::string fixture = std::string(PF_STORAGE_TEST_DATA) + "/" + d.file;
    if (writeFixtures) WriteFileBytes(fixture, f);
    for (const std::string& path : {dir.File(d.file), fixture}) {
      if (path == dir.File(d.file)) WriteFileBytes(path, f);
      ASSERT_TRUE(fs::exists(path)) << path;
      Ptr<IStorage> root;
      EXPECT_EQ(d.expected, StgOpenStorage(W(path).c_str(), nullptr, kRead, nullptr, 0, &root)) << path;
      EXPECT_FALSE(root);
    }
  }
  // The untouched sample still opens.
  WriteFileBytes(dir.File("good.cfb"), sample);
  Ptr<IStorage> root;
  EXPECT_EQ(S_OK, StgOpenStorage(W(dir.File("good.cfb")).c_str(), nullptr, kRead, nullptr, 0, &root));
}

// A chain of storages nested deeper than the reader follows.
TEST(Format, DeepNestingIsRefused) {
  TempDir dir;
  std::vector<uint8_t> img = MakeFile(dir, [](IStorage* root) {
    std::vector<IStorage*> chain{root};
    for (int i = 0; i < 300; ++i) {
      IStorage* next = nullptr;
      ASSERT_EQ(S_OK, chain.back()->CreateStorage(u"n", kRW, 0, 0, &next));
      chain.push_back(next);
    }
    for (size_t i = chain.size() - 1; i > 0; --i) chain[i]->Release();
  });
  Ptr<IStorage> root;
  EXPECT_EQ(STG_E_DOCFILECORRUPT, StgOpenStorage(W(dir.File("made.stg")).c_str(), nullptr, kRead, nullptr, 0, &root));
}

// Reads every stream of a parsed tree whole, so that a bad run would show.
uint64_t ReadAllStreams(const pfstg::Node& node) {
  uint64_t sum = 0;
  std::vector<uint8_t> buf;
  for (const auto& [name, child] : node.children) {
    if (child->type == STGTY_STREAM) {
      buf.resize(size_t(child->Size()));
      EXPECT_TRUE(child->blob->Read(0, buf.data(), buf.size()));
      for (uint8_t b : buf) sum += b;
    } else {
      sum += ReadAllStreams(*child);
    }
  }
  return sum;
}

// Mutated files with a fixed seed: the reader answers each, and every stream
// of a file it accepts reads within the data. PF_STORAGE_FUZZ_ITERATIONS runs
// it longer.
TEST(Format, MutatedFilesNeverCrashTheReader) {
  TempDir dir;
  std::vector<std::vector<uint8_t>> seeds{Sample(dir), Version4File(),
                                          ReadFileBytes(std::string(PF_STORAGE_TEST_DATA) + "/written-by-gsf.cfb")};
  ASSERT_FALSE(seeds.back().empty());
  long iterations = 20000;
  if (const char* n = std::getenv("PF_STORAGE_FUZZ_ITERATIONS")) iterations = std::atol(n);
  std::mt19937 rng(1234);
  std::map<HRESULT, int> answers;
  for (long it = 0; it < iterations; ++it) {
    auto image = std::make_shared<pfstg::Image>(seeds[size_t(it) % seeds.size()]);
    pfstg::Image& f = *image;
    int changes = 1 + int(rng() % 4);
    for (int c = 0; c < changes; ++c) {
      switch (rng() % 6) {
        case 0:  // one byte
          f[rng() % f.size()] = uint8_t(rng());
          break;
        case 1:  // a 32-bit value of the header, where counts and starts live
          Put32(f, (rng() % 127) * 4, rng() % 3 ? uint32_t(rng() % 64) : uint32_t(rng()));
          break;
        case 2: {  // a small number at a 4-byte boundary (sector numbers, ids, sizes)
          size_t at = (rng() % (f.size() / 4)) * 4;
          Put32(f, at, rng() % 2 ? uint32_t(rng() % 64) : 0xFFFFFFFE - rng() % 4);
          break;
        }
        case 3:  // cut the file
          f.resize(rng() % (f.size() + 1));
          if (f.size() < 8) f.resize(8);
          break;
        case 4:  // grow it with noise
          for (int k = int(rng() % 1024); k > 0; --k) f.push_back(uint8_t(rng()));
          break;
        default:  // a bit
          f[rng() % f.size()] ^= uint8_t(1u << (rng() % 8));
          break;
      }
    }
    pfstg::NodePtr root;
    HRESULT hr = pfstg::ParseImage(image, root);
    ++answers[hr];
    if (hr == S_OK) {
      ReadAllStreams(*root);
      // What was read can be written and read again.
      pfstg::NodePtr again;
      ASSERT_EQ(S_OK, pfstg::ParseImage(pfstg::BuildImage(*root), again));
      ASSERT_EQ(ReadAllStreams(*root), ReadAllStreams(*again));
    } else {
      ASSERT_TRUE(hr == STG_E_DOCFILECORRUPT || hr == STG_E_INVALIDHEADER || hr == STG_E_FILEALREADYEXISTS)
          << std::hex << hr;
    }
  }
  EXPECT_GT(answers[S_OK], 0);
  EXPECT_GT(answers[STG_E_DOCFILECORRUPT], 0);
}

}  // namespace

// Reading and writing the compound file format.
//
// A file is a header sector followed by sectors of 512 bytes (4096 in
// version 4, which is read but not written). The sector allocation table
// (FAT) chains the sectors of each stream; the FAT's own sectors are listed in
// the header and, past 109 of them, in a chain of extension (DIFAT) sectors.
// The directory is a chain of 128-byte entries: each storage's elements form
// a red-black tree ordered by name length, then by uppercase name. Streams
// under 4096 bytes live in 64-byte mini sectors of the mini stream (held by
// the root entry), chained by the mini FAT.
//
// The reader trusts nothing: every sector number is checked against the file
// size, every sector is used at most once (which also ends loops), every
// directory entry is visited at most once, and every size must be covered by
// its chain and lie within the file.
#include "compound.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns a compound file into a tree of Node objects and such a tree back into file bytes.
// ParseSource runs one Parser, which loads the tables first and then walks the directory; a stream
// gets a Blob holding extents into the shared Source, so its data is read only on demand.
// WriteTree and BuildImage both go through Emit, which fixes the whole layout before the first
// byte goes to a Sink, because the header already names sectors that follow later. Both directions
// turn failures into HRESULT values or null pointers.
static_assert(std::endian::native == std::endian::little, "the compound file format is little-endian");

namespace pfstg {
namespace {

// The markers below lie above this number, so a range check against the sector count also refuses
// them when they turn up as a sector number.
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// A stream of exactly 4096 bytes already goes to ordinary sectors; 4095 bytes still go to the mini
// stream.
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSize = 64;
constexpr uint32_t kEntrySize = 128;
// The list starts at byte 76 of the 512-byte header: (512 - 76) / 4 = 109 slots.
constexpr uint32_t kHeaderDifat = 109;
// CloneTree and KillChildren recurse once per level of nesting, so this also bounds their stack
// use on a tree that was read from a file.
constexpr int kMaxDepth = 256;  // storages nested deeper than this are refused
const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum : BYTE { kTypeEmpty = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// memcpy allows any alignment of p. It takes the bytes in host order, which is why the
// little-endian assertion is needed; Emit relies on it too when it writes its tables as raw
// memory.
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint64_t Get64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The first three fields are little-endian numbers, the last eight bytes are plain bytes.
void GetGuid(const uint8_t* p, GUID& g) {
  g.Data1 = Get32(p);
  g.Data2 = Get16(p + 4);
  g.Data3 = Get16(p + 6);
  std::memcpy(g.Data4, p + 8, 8);
}
void PutGuid(uint8_t* p, const GUID& g) {
  Put32(p, g.Data1);
  Put16(p + 4, g.Data2);
  Put16(p + 6, g.Data3);
  std::memcpy(p + 8, g.Data4, 8);
}
FILETIME GetTime(const uint8_t* p) { return FILETIME{Get32(p), Get32(p + 4)}; }
void PutTime(uint8_t* p, const FILETIME& t) {
  Put32(p, t.dwLowDateTime);
  Put32(p + 4, t.dwHighDateTime);
}

// Appends a run, joining it to the previous one when they touch.
void AddExtent(std::vector<Extent>& extents, uint64_t offset, uint64_t length) {
  // Sectors 3 and 4 of a 512-byte-sector file give runs at 2048 and 2560; the second touches the
  // first, so one run of 1024 bytes at 2048 remains. The order of calls is the order of the
  // stream's bytes, so runs are never sorted.
  if (!extents.empty() && extents.back().offset + extents.back().length == offset)
    extents.back().length += length;
  else
    extents.push_back(Extent{offset, length});
}

class Parser {
 public:
  // A parser serves one Run: the tables and the used marks are filled as it goes and are not all
  // cleared for a second one.
  explicit Parser(const SourcePtr& source) : src_(source), fileSize_(source->Size()) {}
  HRESULT Run(NodePtr& root);

 private:
  // The header takes the first sector's place, so sector 0 starts at byte 512, or at 4096 in
  // version 4. Widening id before the shift keeps large files from overflowing 32 bits.
  uint64_t SectorOffset(uint32_t id) const { return (uint64_t(id) + 1) << shift_; }
  // Copies n bytes from offset; what lies past the end of the file reads as 0.
  bool CopyBytes(uint64_t offset, uint8_t* out, size_t n) const {
    // An offset at or past the end gives 0 here, which also keeps the subtraction from wrapping.
    size_t have = offset >= fileSize_ ? 0 : size_t(std::min<uint64_t>(n, fileSize_ - offset));
    if (have && !src_->ReadAt(offset, out, have)) return false;
    std::memset(out + have, 0, n - have);
    return true;
  }
  // Claims a sector for one use. All chains and tables share the same marks, so a second claim
  // means a loop or two owners, and callers treat false as damage.
  bool TakeSector(uint32_t id) {
    if (id >= nSectors_ || used_[id]) return false;
    used_[id] = 1;
    return true;
  }
  // The whole chain from start (ENDOFCHAIN: empty), at most `limit` sectors.
  HRESULT Chain(uint32_t start, std::vector<uint32_t>& out, uint64_t limit = UINT64_MAX);
  // The bytes of a chain's sectors.
  HRESULT ChainBytes(const std::vector<uint32_t>& sectors, std::vector<uint8_t>& out) const;
  HRESULT ReadFat(const uint8_t* h);
  HRESULT StreamBlob(const uint8_t* e, std::shared_ptr<Blob>& blob);

  SourcePtr src_;
  uint64_t fileSize_;
  // The shift and the sector size always describe the same size; Run sets both from the header
  // before any sector is located.
  uint32_t shift_ = 9;
  uint32_t sectorSize_ = 512;
  uint32_t version_ = 3;
  uint64_t nSectors_ = 0;
  std::vector<uint8_t> used_;
  std::vector<uint32_t> fat_;
  std::vector<uint8_t> dir_;
  uint64_t nEntries_ = 0;
  std::vector<uint32_t> miniFat_;
  std::vector<uint8_t> miniUsed_;
  // The sectors of the mini stream in order, so that a position in the mini stream can be turned
  // into a position in the file.
  std::vector<uint32_t> miniStreamSectors_;
  uint64_t miniSectors_ = 0;  // mini sectors that the mini stream holds
};

// Appends to out, and the limit counts what out already holds, so callers pass an empty vector.
// Reaching the limit ends the walk without looking at the next link. A chain that ends early is no
// error here; a caller that needs a certain length checks the size itself.
HRESULT Parser::Chain(uint32_t start, std::vector<uint32_t>& out, uint64_t limit) {
  uint32_t cur = start;
  while (cur != kEndOfChain && out.size() < limit) {
    if (cur >= fat_.size() || !TakeSector(cur)) return STG_E_DOCFILECORRUPT;
    out.push_back(cur);
    cur = fat_[cur];
  }
  return S_OK;
}

HRESULT Parser::ChainBytes(const std::vector<uint32_t>& sectors, std::vector<uint8_t>& out) const {
  out.resize(sectors.size() << shift_);
  for (size_t i = 0; i < sectors.size(); ++i) {
    // Neighbouring sectors are read in one go.
    size_t run = 1;
    while (i + run < sectors.size() && sectors[i + run] == sectors[i] + run) ++run;
    // For sectors 5, 6, 7, 20 this reads three sectors at once and then one. The destination
    // follows the index in the chain, not the sector number.
    if (!CopyBytes(SectorOffset(sectors[i]), out.data() + (i << shift_), run << shift_)) return STG_E_READFAULT;
    i += run - 1;
  }
  return S_OK;
}

HRESULT Parser::ReadFat(const uint8_t* h) {
  uint32_t nFat = Get32(h + 44);
  uint32_t firstDifat = Get32(h + 68);
  // Checked before the reserve, so a false count in the header cannot ask for more entries than
  // the file has sectors.
  if (nFat > nSectors_) return STG_E_DOCFILECORRUPT;
  std::vector<uint32_t> fatIds;
  fatIds.reserve(nFat);
  for (uint32_t i = 0; i < kHeaderDifat && fatIds.size() < nFat; ++i) fatIds.push_back(Get32(h + 76 + 4 * i));
  // The last number of each extension sector links to the next one: 127 FAT sectors per 512-byte
  // sector, 1023 per 4096-byte one.
  uint32_t perDifat = sectorSize_ / 4 - 1;
  std::vector<uint8_t> sector(sectorSize_);
  uint32_t cur = firstDifat;
  while (fatIds.size() < nFat) {
    if (!TakeSector(cur)) return STG_E_DOCFILECORRUPT;  // also ends a loop of DIFAT sectors
    if (!CopyBytes(SectorOffset(cur), sector.data(), sectorSize_)) return STG_E_READFAULT;
    for (uint32_t i = 0; i < perDifat && fatIds.size() < nFat; ++i) fatIds.push_back(Get32(sector.data() + 4 * i));
    cur = Get32(sector.data() + 4 * perDifat);
  }
  // If the count promises more FAT sectors than the list names, the filler numbers reach this
  // check and fail it. The claim also keeps streams from using these sectors later.
  for (uint32_t id : fatIds)
    if (!TakeSector(id)) return STG_E_DOCFILECORRUPT;
  std::vector<uint8_t> bytes;
  if (HRESULT hr = ChainBytes(fatIds, bytes); FAILED(hr)) return hr;
  fat_.resize(bytes.size() / 4);
  if (!bytes.empty()) std::memcpy(fat_.data(), bytes.data(), bytes.size());
  return S_OK;
}

HRESULT Parser::StreamBlob(const uint8_t* e, std::shared_ptr<Blob>& blob) {
  uint64_t size = Get64(e + 120);
  if (version_ == 3) size &= 0xFFFFFFFFull;  // the high half is not used in version 3
  // Bounds the sector counts worked out below by what the file could hold, before any memory is
  // spent on them.
  if (size > fileSize_) return STG_E_DOCFILECORRUPT;
  uint32_t start = Get32(e + 116);
  std::vector<Extent> extents;
  uint64_t left = size;
  if (size == 0) {
    // no data; the start sector is not looked at
  } else if (size < kMiniCutoff) {
    // 100 bytes need (100 + 63) / 64 = 2 mini sectors. Only that many links are followed; an end
    // marker met sooner is out of range and fails the check in the loop.
    uint64_t need = (size + kMiniSize - 1) / kMiniSize;
    uint32_t cur = start;
    for (uint64_t i = 0; i < need; ++i) {
      // The marks are shared by all small streams, just as used_ is by the ordinary sectors, so
      // neither a loop nor a shared mini sector passes.
      if (cur >= miniSectors_ || cur >= miniFat_.size() || miniUsed_[cur]) return STG_E_DOCFILECORRUPT;
      miniUsed_[cur] = 1;
      uint64_t pos = uint64_t(cur) * kMiniSize;
      // With 512-byte sectors, mini sector 10 starts at 640: that is entry 1 of
      // miniStreamSectors_, 128 bytes in. A mini sector never straddles two sectors, since the
      // sector size is a multiple of 64.
      uint64_t offset = SectorOffset(miniStreamSectors_[pos >> shift_]) + (pos & (sectorSize_ - 1));
      uint64_t length = std::min<uint64_t>(kMiniSize, left);
      // Blob data has to be in the file in full; unlike the tables, it is not filled up with
      // zeros.
      if (offset + length > fileSize_) return STG_E_DOCFILECORRUPT;
      AddExtent(extents, offset, length);
      left -= length;
      cur = miniFat_[cur];
    }
  } else {
    std::vector<uint32_t> sectors;
    uint64_t need = (size + sectorSize_ - 1) >> shift_;
    HRESULT hr = Chain(start, sectors, need);
    if (FAILED(hr)) return hr;
    // Chain stops quietly at an end marker, so a chain too short for the stated size shows only
    // here.
    if (sectors.size() < need) return STG_E_DOCFILECORRUPT;
    for (uint32_t s : sectors) {
      uint64_t offset = SectorOffset(s);
      uint64_t length = std::min<uint64_t>(sectorSize_, left);
      if (offset + length > fileSize_) return STG_E_DOCFILECORRUPT;
      AddExtent(extents, offset, length);
      left -= length;
    }
  }
  blob = Blob::FromSource(src_, std::move(extents), size);
  return S_OK;
}

HRESULT Parser::Run(NodePtr& rootOut) {
  uint8_t h[512];
  // Without the signature the file is not a compound file at all. With it, anything wrong from
  // here on counts as damage, which is why the signature is tested before the 512-byte minimum.
  if (fileSize_ < 8) return STG_E_FILEALREADYEXISTS;
  if (!CopyBytes(0, h, sizeof h)) return STG_E_READFAULT;
  if (!HasSignature(h, 8)) return STG_E_FILEALREADYEXISTS;
  if (fileSize_ < 512) return STG_E_INVALIDHEADER;
  version_ = Get16(h + 26);
  shift_ = Get16(h + 30);
  // The mini sector shift of 6 (64 bytes) and the cutoff must match kMiniSize and kMiniCutoff,
  // since the rest of the reader uses those constants and not the header's values.
  if (Get16(h + 28) != 0xFFFE || !((version_ == 3 && shift_ == 9) || (version_ == 4 && shift_ == 12)) ||
      Get16(h + 32) != 6 || Get32(h + 56) != kMiniCutoff)
    return STG_E_INVALIDHEADER;
  sectorSize_ = 1u << shift_;
  if (fileSize_ < sectorSize_) return STG_E_INVALIDHEADER;
  // A last sector cut short still counts; what is missing of it reads as 0,
  // except where a stream's data would come from it.
  nSectors_ = std::min<uint64_t>((fileSize_ - sectorSize_ + sectorSize_ - 1) >> shift_, uint64_t(kMaxRegSect) + 1);
  used_.assign(nSectors_, 0);

  // The FAT comes first because Chain follows links through it; the directory and the mini FAT are
  // then loaded as ordinary chains.
  HRESULT hr = ReadFat(h);
  if (FAILED(hr)) return hr;

  std::vector<uint32_t> sectors;
  if (FAILED(hr = Chain(Get32(h + 48), sectors))) return hr;
  if (FAILED(hr = ChainBytes(sectors, dir_))) return hr;
  nEntries_ = dir_.size() / kEntrySize;
  if (nEntries_ == 0) return STG_E_DOCFILECORRUPT;

  // Chain appends, so the directory's sectors have to go before the vector is used again.
  sectors.clear();
  if (FAILED(hr = Chain(Get32(h + 60), sectors))) return hr;
  std::vector<uint8_t> bytes;
  if (FAILED(hr = ChainBytes(sectors, bytes))) return hr;
  miniFat_.resize(bytes.size() / 4);
  if (!bytes.empty()) std::memcpy(miniFat_.data(), bytes.data(), bytes.size());

  const uint8_t* e = dir_.data();
  // Entry 0 must be the root: its start and size describe the mini stream, which has to be located
  // before any small stream is resolved.
  if (e[66] != kTypeRoot) return STG_E_DOCFILECORRUPT;
  uint64_t miniStreamSize = Get64(e + 120);
  if (version_ == 3) miniStreamSize &= 0xFFFFFFFFull;
  if (miniStreamSize > fileSize_) return STG_E_DOCFILECORRUPT;
  if (miniStreamSize > 0) {
    if (FAILED(hr = Chain(Get32(e + 116), miniStreamSectors_))) return hr;
    if ((uint64_t(miniStreamSectors_.size()) << shift_) < miniStreamSize) return STG_E_DOCFILECORRUPT;
  }
  // A mini stream whose size is not a whole number of mini sectors still
  // holds its last one, as far as its sectors reach.
  miniSectors_ = std::min<uint64_t>((miniStreamSize + kMiniSize - 1) / kMiniSize,
                                    (uint64_t(miniStreamSectors_.size()) << shift_) / kMiniSize);
  // Covers just the mini sectors that both the stream and its table reach; StreamBlob tests both
  // limits before it uses an index.
  miniUsed_.assign(std::min<uint64_t>(miniSectors_, miniFat_.size()), 0);

  auto root = std::make_shared<Node>();
  root->type = STGTY_STORAGE;
  root->name = u"Root Entry";
  GetGuid(e + 80, root->clsid);
  root->stateBits = Get32(e + 96);
  root->ctime = GetTime(e + 100);
  root->mtime = GetTime(e + 108);

  std::vector<uint8_t> visited(nEntries_, 0);
  // The root is marked beforehand, so an entry that links back to entry 0 is refused.
  visited[0] = 1;
  struct Pending {
    Node* storage;
    uint32_t tree;
    int depth;
  };
  // Explicit stacks replace recursion, so a sibling tree that is one long line costs heap memory
  // and no call depth. The raw Node pointers stay valid because each storage is put into its
  // parent's children before it is popped here.
  std::vector<Pending> storages{{root.get(), Get32(e + 76), 0}};
  std::vector<uint32_t> ids;
  while (!storages.empty()) {
    Pending p = storages.back();
    storages.pop_back();
    ids.assign(1, p.tree);
    while (!ids.empty()) {
      uint32_t id = ids.back();
      ids.pop_back();
      if (id == kNoStream) continue;
      if (id >= nEntries_ || visited[id]) return STG_E_DOCFILECORRUPT;
      visited[id] = 1;
      e = dir_.data() + uint64_t(id) * kEntrySize;
      BYTE type = e[66];
      if (type != kTypeStorage && type != kTypeStream) return STG_E_DOCFILECORRUPT;
      uint16_t nameBytes = Get16(e + 64);
      // The length counts bytes including the closing zero: "abc" is stored as 8, and 8 / 2 - 1
      // gives 3 characters. The upper bound of 64 leaves 31.
      if (nameBytes < 4 || nameBytes > 64 || (nameBytes & 1)) return STG_E_DOCFILECORRUPT;
      auto node = std::make_shared<Node>();
      for (int i = 0; i < nameBytes / 2 - 1; ++i) {
        char16_t c = Get16(e + 2 * i);
        if (c == 0) break;
        node->name += c;
      }
      if (node->name.empty()) return STG_E_DOCFILECORRUPT;
      GetGuid(e + 80, node->clsid);
      node->stateBits = Get32(e + 96);
      if (type == kTypeStream) {
        node->type = STGTY_STREAM;
        hr = StreamBlob(e, node->blob);
        if (FAILED(hr)) return hr;
      } else {
        node->type = STGTY_STORAGE;
        node->ctime = GetTime(e + 100);
        node->mtime = GetTime(e + 108);
        // The root has depth 0, so a storage at level 256 is still accepted and one at level 257
        // is not.
        if (p.depth + 1 > kMaxDepth) return STG_E_DOCFILECORRUPT;
        storages.push_back(Pending{node.get(), Get32(e + 76), p.depth + 1});
      }
      if (!p.storage->children.emplace(node->name, node).second) return STG_E_DOCFILECORRUPT;  // same name twice
      // Both siblings belong to the same storage. Neither their order nor their colours are
      // checked, because the elements are collected in the children map by name.
      ids.push_back(Get32(e + 68));
      ids.push_back(Get32(e + 72));
    }
  }
  // The caller's pointer is set only after the whole directory has passed, so a failed parse
  // leaves it as it was.
  rootOut = std::move(root);
  return S_OK;
}

// Builds the red-black tree of entries [lo, hi) (sorted by name): the middle
// entry at the top, so every level but the last is full; the nodes of an
// incomplete last level are red, all others black.
uint32_t BuildTree(std::vector<uint32_t>& left, std::vector<uint32_t>& right, std::vector<uint8_t>& red, size_t lo,
                   size_t hi, int depth, int redDepth) {
  // The indices are directory entry numbers, so the returned middle is the link to store. For
  // entries 1 to 5 the top is 3, with 2 and 5 below it, then 1 and 4.
  if (lo >= hi) return kNoStream;
  size_t mid = lo + (hi - lo) / 2;
  left[mid] = BuildTree(left, right, red, lo, mid, depth + 1, redDepth);
  right[mid] = BuildTree(left, right, red, mid + 1, hi, depth + 1, redDepth);
  red[mid] = depth == redDepth;
  return uint32_t(mid);
}

}  // namespace

namespace {

class MemorySourceImpl final : public Source {
 public:
  explicit MemorySourceImpl(ImagePtr image) : image_(std::move(image)) {}
  uint64_t Size() const override { return image_->size(); }
  bool ReadAt(uint64_t offset, void* out, size_t n) const override {
    // Testing the offset first keeps the subtraction from wrapping, and no sum that could overflow
    // is formed.
    if (offset > image_->size() || n > image_->size() - offset) return false;
    std::memcpy(out, image_->data() + offset, n);
    return true;
  }

 private:
  ImagePtr image_;
};

class FileSourceImpl final : public Source {
 public:
  FileSourceImpl(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSourceImpl() override { ::close(fd_); }
  uint64_t Size() const override { return size_; }
  // pread takes its own offset, so reads do not depend on or move the descriptor's position. A
  // short read is continued until n bytes are there; on false the buffer may be partly filled.
  bool ReadAt(uint64_t offset, void* out, size_t n) const override {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
      ssize_t got = ::pread(fd_, p, n, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // an error, or the file was cut by someone else
      p += got;
      offset += uint64_t(got);
      n -= size_t(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace

SourcePtr MemorySource(ImagePtr image) { return std::make_shared<MemorySourceImpl>(std::move(image)); }

// The caller keeps fd and still closes it; the source owns a descriptor of its own and closes it
// when the last blob using it goes. The size is taken once, here. Returns null when no descriptor
// can be had or its size cannot be read.
SourcePtr FileSource(int fd) {
  // A new open file description of the same file: its own position and no
  // share locks, which stay with fd and go when fd is closed.
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  int own = ::open(self, O_RDONLY | O_CLOEXEC);
  if (own < 0) own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  struct stat st;
  if (own < 0 || ::fstat(own, &st) != 0) {
    if (own >= 0) ::close(own);
    return nullptr;
  }
  return std::make_shared<FileSourceImpl>(own, uint64_t(st.st_size));
}

// The caller keeps pos + n within the blob; for bytes held in memory this is not checked.
bool Blob::Read(uint64_t pos, void* out, size_t n) const {
  uint8_t* dst = static_cast<uint8_t*>(out);
  if (!source) {
    std::memcpy(dst, bytes.data() + pos, n);
    return true;
  }
  // The run that holds pos.
  size_t i = size_t(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin());
  // The first run starts at 0, so i is 0 only for a blob without runs, where nothing but an empty
  // read can succeed.
  if (i == 0) return n == 0;
  uint64_t runStart = starts[--i];
  while (n > 0 && i < extents.size()) {
    // With runs starting at 0 and 1024, position 1100 falls in the second, 76 bytes in. After the
    // first piece pos sits exactly on the next run's start, so this becomes 0.
    uint64_t within = pos - runStart;
    size_t take = size_t(std::min<uint64_t>(n, extents[i].length - within));
    if (!source->ReadAt(extents[i].offset + within, dst, take)) return false;
    dst += take;
    pos += take;
    n -= take;
    runStart += extents[i++].length;
  }
  return n == 0;
}

// Nothing is read here. The starts hold each run's position within the stream, as running sums of
// the lengths, which lets Read find a run by binary search.
std::shared_ptr<Blob> Blob::FromSource(SourcePtr source, std::vector<Extent> extents, uint64_t size) {
  auto b = std::make_shared<Blob>();
  b->source = std::move(source);
  b->extents = std::move(extents);
  b->size = size;
  b->starts.reserve(b->extents.size());
  uint64_t pos = 0;
  for (const Extent& x : b->extents) {
    b->starts.push_back(pos);
    pos += x.length;
  }
  return b;
}

// Reads the whole content into memory, so the copy no longer depends on the source. Returns null
// when the source cannot deliver it.
std::shared_ptr<Blob> Blob::MakeOwned() const {
  auto b = std::make_shared<Blob>();
  b->size = size;
  b->bytes.resize(size);
  if (size && !Read(0, b->bytes.data(), size_t(size))) return nullptr;
  return b;
}

char16_t UpperNameChar(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  if (c < 0x100) {
    // 0xF7 is the division sign and has no capital. The capital of 0xFF lies outside this block,
    // so it is mapped by hand.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    if (c == 0xFF) return 0x178;
    return c;
  }
  if (c < 0x180) {  // Latin Extended-A: pairs of capital and small letters
    if (c == 0x131) return u'I';
    if (c == 0x17F) return u'S';
    if (c == 0x138 || c == 0x149 || c == 0x178) return c;
    // In these two stretches the capitals have odd codes, elsewhere in the block even ones: 0x13A
    // becomes 0x139, while 0x101 becomes 0x100.
    bool oddCapital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    bool small = oddCapital ? (c % 2 == 0) : (c % 2 == 1);
    return small ? char16_t(c - 1) : c;
  }
  // The final sigma 0x3C2 shares its capital with the ordinary sigma; subtracting 0x20 would give
  // 0x3A2, which is no letter.
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? char16_t(0x3A3) : char16_t(c - 0x20);  // Greek
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 0x20);                                 // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
  return c;
}

// Length decides first, so "B" comes before "AA". This is the order the format prescribes for its
// sibling trees, not an alphabetical one.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = UpperNameChar(a[i]), y = UpperNameChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

NodePtr CloneTree(const Node& node, bool ownBlobs) {
  auto copy = std::make_shared<Node>();
  copy->name = node.name;
  copy->type = node.type;
  copy->clsid = node.clsid;
  copy->stateBits = node.stateBits;
  copy->ctime = node.ctime;
  copy->mtime = node.mtime;
  // Blobs that refer to a source are shared even when ownBlobs is set; only bytes held in memory
  // are duplicated. Without ownBlobs both trees point to the same blobs.
  if (node.blob) copy->blob = (ownBlobs && node.blob->Owned()) ? node.blob->MakeOwned() : node.blob;
  for (const auto& [name, child] : node.children) copy->children.emplace(name, CloneTree(*child, ownBlobs));
  return copy;
}

// Marks everything below node but not node itself, and leaves the elements in their maps.
void KillChildren(Node& node) {
  for (auto& [name, child] : node.children) {
    child->dead = true;
    KillChildren(*child);
  }
}

bool HasSignature(const uint8_t* data, size_t size) {
  return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

// Running out of memory becomes a result code here, so bad_alloc from the parser does not reach
// the caller.
HRESULT ParseSource(const SourcePtr& source, NodePtr& root) {
  try {
    Parser parser(source);
    return parser.Run(root);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

HRESULT ParseImage(const ImagePtr& image, NodePtr& root) { return ParseSource(MemorySource(image), root); }

namespace {

// Where the bytes of a file go, in order.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual HRESULT Put(const void* p, size_t n) = 0;
  // To be called once after the last Put. FileSink holds back bytes until then and does not write
  // them on destruction.
  virtual HRESULT Finish() { return S_OK; }
  HRESULT Zeros(size_t n) {
    static const uint8_t zero[4096] = {};
    while (n > 0) {
      size_t k = std::min(n, sizeof zero);
      if (HRESULT hr = Put(zero, k); FAILED(hr)) return hr;
      n -= k;
    }
    return S_OK;
  }
};

class MemorySink final : public Sink {
 public:
  explicit MemorySink(Image& out) : out_(out) {}
  HRESULT Put(const void* p, size_t n) override {
    auto* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
    return S_OK;
  }

 private:
  Image& out_;
};

// Writes from the start of a file, gathering small pieces into large writes.
class FileSink final : public Sink {
 public:
  explicit FileSink(int fd) : fd_(fd) { buf_.reserve(kBuffer); }
  HRESULT Put(const void* p, size_t n) override {
    if (buf_.size() + n > kBuffer)
      if (HRESULT hr = Flush(); FAILED(hr)) return hr;
    if (n >= kBuffer / 2) return WriteOut(static_cast<const uint8_t*>(p), n);
    auto* b = static_cast<const uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
    return S_OK;
  }
  HRESULT Finish() override { return Flush(); }

 private:
  static constexpr size_t kBuffer = 1 << 20;
  HRESULT Flush() {
    HRESULT hr = WriteOut(buf_.data(), buf_.size());
    // Clearing keeps the reserved capacity for the next pieces. The bytes are dropped even when
    // the write failed, so after an error the file being written is of no use.
    buf_.clear();
    return hr;
  }
  HRESULT WriteOut(const uint8_t* p, size_t n) {
    while (n > 0) {
      // A write may take fewer bytes than asked, so the loop goes on from where it stopped. The
      // cap of 1 GB stays below the most Linux transfers in one call.
      ssize_t put = ::pwrite(fd_, p, std::min<size_t>(n, 1 << 30), off_t(offset_));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        switch (errno) {
          case ENOSPC:
          case EDQUOT:
          case EFBIG: return STG_E_MEDIUMFULL;
          case EACCES:
          case EPERM:
          case EROFS: return STG_E_ACCESSDENIED;
          default: return STG_E_WRITEFAULT;
        }
      }
      p += put;
      n -= size_t(put);
      offset_ += uint64_t(put);
    }
    // Start writing back what is written so far, so that the flush at the end
    // of a commit has less to wait for.
    if (offset_ - started_ >= (8u << 20)) {
      (void)::sync_file_range(fd_, off_t(started_), off_t(offset_ - started_), SYNC_FILE_RANGE_WRITE);
      // The next request begins here, so no range is submitted twice. The call's result is ignored
      // because it only starts the transfer; it does not make the data durable.
      started_ = offset_;
    }
    return S_OK;
  }

  int fd_;
  uint64_t offset_ = 0;
  uint64_t started_ = 0;
  std::vector<uint8_t> buf_;
};

HRESULT PutBlob(Sink& sink, const Blob& b) {
  if (b.Owned()) return sink.Put(b.bytes.data(), size_t(b.size));
  // Data still in a source passes through a buffer of at most 1 MB, so copying a large stream does
  // not load it whole: 2.5 MB go out as 1, 1 and 0.5 MB.
  std::vector<uint8_t> chunk(size_t(std::min<uint64_t>(b.size, 1 << 20)));
  for (uint64_t pos = 0; pos < b.size; pos += chunk.size()) {
    size_t k = size_t(std::min<uint64_t>(chunk.size(), b.size - pos));
    if (!b.Read(pos, chunk.data(), k)) return STG_E_READFAULT;
    if (HRESULT hr = sink.Put(chunk.data(), k); FAILED(hr)) return hr;
  }
  return S_OK;
}

// The tree must not change during the call, since sizes are used for the layout and again for the
// data. Placements, when asked for, get one entry for each stream that has data. They are added
// while writing, so the list counts only if the call succeeds.
HRESULT Emit(const Node& root, Sink& sink, std::vector<Placement>* placements) {
  constexpr uint32_t kSector = 512;
  constexpr uint32_t kPerSector = kSector / 4;

  // Directory entries: the root first, then each storage's elements in name
  // order, storage by storage.
  std::vector<const Node*> nodes{&root};
  std::vector<uint32_t> child{kNoStream};
  // The list grows while it is walked, hence the index. A root with three elements gives entries 1
  // to 3; if entry 2 is a storage with two elements, they become 4 and 5. Each storage's elements
  // are thus contiguous, as BuildTree needs.
  for (size_t q = 0; q < nodes.size(); ++q) {
    const Node* n = nodes[q];
    if (n->type != STGTY_STORAGE || n->children.empty()) continue;
    size_t first = nodes.size();
    for (const auto& [name, c] : n->children) nodes.push_back(c.get());
    child.resize(nodes.size(), kNoStream);
    child[q] = uint32_t(first);  // replaced below by the top of the tree
  }
  size_t nEntries = nodes.size();
  std::vector<uint32_t> left(nEntries, kNoStream), right(nEntries, kNoStream);
  std::vector<uint8_t> red(nEntries, 0);
  for (size_t q = 0; q < nEntries; ++q) {
    if (child[q] == kNoStream) continue;
    size_t first = child[q], count = nodes[q]->children.size();
    // 3 or 7 elements fill every level, so nothing is red. For 5 elements bit_width is 3, the red
    // depth 2, and the two entries on the third level turn red.
    int redDepth = std::has_single_bit(count + 1) ? -1 : int(std::bit_width(count) - 1);
    child[q] = BuildTree(left, right, red, first, first + count, 0, redDepth);
  }
  auto sizeOf = [&](size_t i) { return nodes[i]->type == STGTY_STREAM ? nodes[i]->Size() : 0; };

  // Sectors: large streams, the mini stream, the mini FAT, the directory, the
  // FAT and the DIFAT, in this order, each contiguous.
  std::vector<uint32_t> start(nEntries, kEndOfChain);
  // start holds a sector number for large streams and a mini sector number for small ones; empty
  // streams and storages keep the end marker. 5000 bytes take 10 sectors, 100 bytes take 2 mini
  // sectors.
  uint64_t nData = 0, nMini = 0;
  for (size_t i = 1; i < nEntries; ++i) {
    uint64_t size = sizeOf(i);
    if (size >= kMiniCutoff) {
      start[i] = uint32_t(nData);
      nData += (size + kSector - 1) / kSector;
    } else if (size > 0) {
      start[i] = uint32_t(nMini);
      nMini += (size + kMiniSize - 1) / kMiniSize;
    }
  }
  uint64_t miniStreamBytes = nMini * kMiniSize;
  uint64_t nMiniStream = (miniStreamBytes + kSector - 1) / kSector;
  uint64_t nMiniFat = (nMini + kPerSector - 1) / kPerSector;
  uint64_t nDir = (nEntries + 3) / 4;
  uint64_t base = nData + nMiniStream + nMiniFat + nDir;
  uint64_t nFat = 0, nDif = 0;
  // The FAT has to describe its own sectors and the DIFAT's, so the counts are repeated until they
  // hold still. With 128 other sectors the first pass gives 1 FAT sector, the second counts 129
  // and gives 2, and the third confirms 2. The counts only rise, so the loop ends.
  for (;;) {
    uint64_t total = base + nFat + nDif;
    uint64_t fat = (total + kPerSector - 1) / kPerSector;
    uint64_t dif = fat > kHeaderDifat ? (fat - kHeaderDifat + kPerSector - 2) / (kPerSector - 1) : 0;
    if (fat == nFat && dif == nDif) break;
    nFat = fat;
    nDif = dif;
  }
  // Sector numbers must stay clear of the reserved markers.
  if (base + nFat + nDif > kMaxRegSect) return STG_E_MEDIUMFULL;
  uint32_t miniStreamStart = uint32_t(nData);
  uint32_t miniFatStart = uint32_t(miniStreamStart + nMiniStream);
  uint32_t dirStart = uint32_t(miniFatStart + nMiniFat);
  uint32_t fatStart = uint32_t(dirStart + nDir);
  uint32_t difStart = uint32_t(fatStart + nFat);
  // Links count neighbouring entries, each to the next and the last to the end marker; with a
  // count of 0 the table is left alone.
  auto chain = [](std::vector<uint32_t>& table, uint64_t first, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? uint32_t(first + i + 1) : kEndOfChain;
  };

  // Header.
  uint8_t h[kSector] = {};
  std::memcpy(h, kSignature, 8);
  Put16(h + 24, 0x003E);
  Put16(h + 26, 3);
  Put16(h + 28, 0xFFFE);
  Put16(h + 30, 9);
  Put16(h + 32, 6);
  Put32(h + 44, uint32_t(nFat));
  Put32(h + 48, dirStart);
  Put32(h + 56, kMiniCutoff);
  // A table that does not exist is given as an empty chain, not as sector 0, which is a real
  // sector.
  Put32(h + 60, nMiniFat ? miniFatStart : kEndOfChain);
  Put32(h + 64, uint32_t(nMiniFat));
  Put32(h + 68, nDif ? difStart : kEndOfChain);
  Put32(h + 72, uint32_t(nDif));
  for (uint32_t i = 0; i < kHeaderDifat; ++i) Put32(h + 76 + 4 * i, i < nFat ? fatStart + i : kFreeSect);
  if (HRESULT hr = sink.Put(h, kSector); FAILED(hr)) return hr;

  // Large streams, then the small ones in the mini stream.
  for (size_t i = 1; i < nEntries; ++i) {
    uint64_t size = sizeOf(i);
    // The streams go out in the same order in which their starts were handed out above; a
    // different order or filter here would make the directory point at the wrong data.
    if (size < kMiniCutoff) continue;
    if (HRESULT hr = PutBlob(sink, *nodes[i]->blob); FAILED(hr)) return hr;
    // The unsigned negation gives the distance to the next multiple of 512: 120 for 5000 bytes, 0
    // for 5120.
    if (HRESULT hr = sink.Zeros(size_t(-size & (kSector - 1))); FAILED(hr)) return hr;
    if (placements)
      placements->push_back(Placement{const_cast<Node*>(nodes[i]), Extent{uint64_t(start[i] + 1) * kSector, size}});
  }
  uint64_t miniBase = uint64_t(miniStreamStart + 1) * kSector;
  for (size_t i = 1; i < nEntries; ++i) {
    uint64_t size = sizeOf(i);
    if (size == 0 || size >= kMiniCutoff) continue;
    if (HRESULT hr = PutBlob(sink, *nodes[i]->blob); FAILED(hr)) return hr;
    if (HRESULT hr = sink.Zeros(size_t(-size & (kMiniSize - 1))); FAILED(hr)) return hr;
    if (placements)
      placements->push_back(
          Placement{const_cast<Node*>(nodes[i]), Extent{miniBase + uint64_t(start[i]) * kMiniSize, size}});
  }
  // Small streams fill the mini stream in steps of 64 bytes; this brings it up to a whole sector,
  // so that the mini FAT starts where the header says.
  if (HRESULT hr = sink.Zeros(size_t(nMiniStream * kSector - miniStreamBytes)); FAILED(hr)) return hr;

  // Mini FAT.
  if (nMiniFat) {
    std::vector<uint32_t> miniFat(nMiniFat * kPerSector, kFreeSect);
    for (size_t i = 1; i < nEntries; ++i) {
      uint64_t size = sizeOf(i);
      if (size > 0 && size < kMiniCutoff) chain(miniFat, start[i], (size + kMiniSize - 1) / kMiniSize);
    }
    if (HRESULT hr = sink.Put(miniFat.data(), miniFat.size() * 4); FAILED(hr)) return hr;
  }

  // Directory.
  std::vector<uint8_t> dir(nDir * kSector, 0);
  for (uint64_t i = 0; i < nDir * 4; ++i) {
    uint8_t* e = dir.data() + i * kEntrySize;
    // A sector holds four entries, so up to three are left over. Their type stays 0, but their
    // links need the no-entry marker, because 0 would name the root.
    if (i >= nEntries) {
      Put32(e + 68, kNoStream);
      Put32(e + 72, kNoStream);
      Put32(e + 76, kNoStream);
      continue;
    }
    const Node& n = *nodes[i];
    std::u16string_view name = i == 0 ? std::u16string_view(u"Root Entry") : std::u16string_view(n.name);
    // 31 characters and the closing zero fill the 64-byte name field. The zero itself comes from
    // the cleared buffer.
    name = name.substr(0, 31);
    for (size_t k = 0; k < name.size(); ++k) Put16(e + 2 * k, name[k]);
    Put16(e + 64, uint16_t((name.size() + 1) * 2));
    e[66] = i == 0 ? kTypeRoot : n.type == STGTY_STREAM ? kTypeStream : kTypeStorage;
    e[67] = red[i] ? 0 : 1;
    Put32(e + 68, left[i]);
    Put32(e + 72, right[i]);
    Put32(e + 76, child[i]);
    if (n.type == STGTY_STORAGE) {
      PutGuid(e + 80, n.clsid);
      Put32(e + 96, n.stateBits);
      if (i != 0) PutTime(e + 100, n.ctime);  // the root has no creation time
      PutTime(e + 108, n.mtime);
    }
    if (i == 0) {
      // The root's start and size stand for the mini stream, which is how Parser::Run finds it
      // again. The size is a multiple of 64, not the sum of the stream sizes.
      Put32(e + 116, nMini ? miniStreamStart : kEndOfChain);
      Put64(e + 120, miniStreamBytes);
    } else if (n.type == STGTY_STREAM) {
      Put32(e + 116, start[i]);
      Put64(e + 120, n.Size());
    }
  }
  if (HRESULT hr = sink.Put(dir.data(), dir.size()); FAILED(hr)) return hr;

  // FAT.
  std::vector<uint32_t> fat(nFat * kPerSector, kFreeSect);
  for (size_t i = 1; i < nEntries; ++i) {
    uint64_t size = sizeOf(i);
    // Small streams are left out, since their start is a mini sector number and would overwrite
    // the chain of another stream here.
    if (size >= kMiniCutoff) chain(fat, start[i], (size + kSector - 1) / kSector);
  }
  chain(fat, miniStreamStart, nMiniStream);
  chain(fat, miniFatStart, nMiniFat);
  chain(fat, dirStart, nDir);
  // The table's own sectors are marked and not chained; they are found through the header and the
  // DIFAT.
  for (uint64_t i = 0; i < nFat; ++i) fat[fatStart + i] = kFatSect;
  for (uint64_t i = 0; i < nDif; ++i) fat[difStart + i] = kDifSect;
  if (HRESULT hr = sink.Put(fat.data(), fat.size() * 4); FAILED(hr)) return hr;

  // DIFAT: the FAT sectors past the 109 of the header.
  std::vector<uint32_t> dif(nDif * kPerSector, kFreeSect);
  for (uint64_t d = 0; d < nDif; ++d) {
    for (uint32_t i = 0; i < kPerSector - 1; ++i) {
      // The first extension sector starts at FAT sector 109 and the second at 109 + 127 = 236. The
      // 128th slot of each holds the link to the next.
      uint64_t k = kHeaderDifat + d * (kPerSector - 1) + i;
      if (k < nFat) dif[d * kPerSector + i] = uint32_t(fatStart + k);
    }
    dif[d * kPerSector + kPerSector - 1] = d + 1 < nDif ? uint32_t(difStart + d + 1) : kEndOfChain;
  }
  if (HRESULT hr = sink.Put(dif.data(), dif.size() * 4); FAILED(hr)) return hr;
  return sink.Finish();
}

}  // namespace

// Writes from offset 0 whatever the position of fd, and neither shortens the file nor flushes it
// to the disk; both are left to the caller, as is closing fd.
HRESULT WriteTree(const Node& root, int fd, std::vector<Placement>* placements) {
  try {
    FileSink sink(fd);
    return Emit(root, sink, placements);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

// Builds the same bytes in memory. A null result means that Emit failed, for instance because a
// blob's source could not be read.
ImagePtr BuildImage(const Node& root) {
  auto image = std::make_shared<Image>();
  MemorySink sink(*image);
  if (FAILED(Emit(root, sink, nullptr))) return nullptr;
  return image;
}

}  // namespace pfstg

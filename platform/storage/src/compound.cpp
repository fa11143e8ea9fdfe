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
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the compound file format is little-endian");

namespace pfstg {
namespace {

constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kMiniSize = 64;
constexpr uint32_t kEntrySize = 128;
constexpr uint32_t kHeaderDifat = 109;
constexpr int kMaxDepth = 256;  // storages nested deeper than this are refused
const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum : BYTE { kTypeEmpty = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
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
  if (!extents.empty() && extents.back().offset + extents.back().length == offset)
    extents.back().length += length;
  else
    extents.push_back(Extent{offset, length});
}

class Parser {
 public:
  explicit Parser(const ImagePtr& image) : image_(image), img_(*image) {}
  HRESULT Run(NodePtr& root);

 private:
  uint64_t SectorOffset(uint32_t id) const { return (uint64_t(id) + 1) << shift_; }
  // Copies n bytes from offset; what lies past the end of the file reads as 0.
  void CopyBytes(uint64_t offset, uint8_t* out, size_t n) const {
    size_t have = offset >= img_.size() ? 0 : size_t(std::min<uint64_t>(n, img_.size() - offset));
    if (have) std::memcpy(out, img_.data() + offset, have);
    std::memset(out + have, 0, n - have);
  }
  bool TakeSector(uint32_t id) {
    if (id >= nSectors_ || used_[id]) return false;
    used_[id] = 1;
    return true;
  }
  // The whole chain from start (ENDOFCHAIN: empty), at most `limit` sectors
  // when limit is given.
  HRESULT Chain(uint32_t start, std::vector<uint32_t>& out, uint64_t limit = UINT64_MAX);
  HRESULT ReadFat();
  HRESULT ReadEntry(uint32_t id, uint8_t* e) const;
  HRESULT StreamBlob(const uint8_t* e, std::shared_ptr<Blob>& blob);

  ImagePtr image_;
  const Image& img_;
  uint32_t shift_ = 9;
  uint32_t sectorSize_ = 512;
  uint32_t version_ = 3;
  uint64_t nSectors_ = 0;
  std::vector<uint8_t> used_;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> dirSectors_;
  uint64_t nEntries_ = 0;
  std::vector<uint32_t> miniFat_;
  std::vector<uint8_t> miniUsed_;
  std::vector<uint32_t> miniStreamSectors_;
  uint64_t miniSectors_ = 0;  // mini sectors that the mini stream holds
};

HRESULT Parser::Chain(uint32_t start, std::vector<uint32_t>& out, uint64_t limit) {
  uint32_t cur = start;
  while (cur != kEndOfChain && out.size() < limit) {
    if (cur >= fat_.size() || !TakeSector(cur)) return STG_E_DOCFILECORRUPT;
    out.push_back(cur);
    cur = fat_[cur];
  }
  return S_OK;
}

HRESULT Parser::ReadFat() {
  const uint8_t* h = img_.data();
  uint32_t nFat = Get32(h + 44);
  uint32_t firstDifat = Get32(h + 68);
  if (nFat > nSectors_) return STG_E_DOCFILECORRUPT;
  std::vector<uint32_t> fatIds;
  fatIds.reserve(nFat);
  for (uint32_t i = 0; i < kHeaderDifat && fatIds.size() < nFat; ++i) fatIds.push_back(Get32(h + 76 + 4 * i));
  uint32_t perDifat = sectorSize_ / 4 - 1;
  std::vector<uint8_t> sector(sectorSize_);
  uint32_t cur = firstDifat;
  while (fatIds.size() < nFat) {
    if (!TakeSector(cur)) return STG_E_DOCFILECORRUPT;  // also ends a loop of DIFAT sectors
    CopyBytes(SectorOffset(cur), sector.data(), sectorSize_);
    for (uint32_t i = 0; i < perDifat && fatIds.size() < nFat; ++i) fatIds.push_back(Get32(sector.data() + 4 * i));
    cur = Get32(sector.data() + 4 * perDifat);
  }
  fat_.assign(size_t(nFat) * (sectorSize_ / 4), kFreeSect);
  for (size_t i = 0; i < fatIds.size(); ++i) {
    if (!TakeSector(fatIds[i])) return STG_E_DOCFILECORRUPT;
    CopyBytes(SectorOffset(fatIds[i]), sector.data(), sectorSize_);
    std::memcpy(fat_.data() + i * (sectorSize_ / 4), sector.data(), sectorSize_);
  }
  return S_OK;
}

HRESULT Parser::ReadEntry(uint32_t id, uint8_t* e) const {
  if (id >= nEntries_) return STG_E_DOCFILECORRUPT;
  uint64_t pos = uint64_t(id) * kEntrySize;
  uint32_t sector = dirSectors_[pos >> shift_];
  CopyBytes(SectorOffset(sector) + (pos & (sectorSize_ - 1)), e, kEntrySize);
  return S_OK;
}

HRESULT Parser::StreamBlob(const uint8_t* e, std::shared_ptr<Blob>& blob) {
  uint64_t size = Get64(e + 120);
  if (version_ == 3) size &= 0xFFFFFFFFull;  // the high half is not used in version 3
  if (size > img_.size()) return STG_E_DOCFILECORRUPT;
  uint32_t start = Get32(e + 116);
  std::vector<Extent> extents;
  uint64_t left = size;
  if (size == 0) {
    // no data; the start sector is not looked at
  } else if (size < kMiniCutoff) {
    uint64_t need = (size + kMiniSize - 1) / kMiniSize;
    uint32_t cur = start;
    for (uint64_t i = 0; i < need; ++i) {
      if (cur >= miniSectors_ || cur >= miniFat_.size() || miniUsed_[cur]) return STG_E_DOCFILECORRUPT;
      miniUsed_[cur] = 1;
      uint64_t pos = uint64_t(cur) * kMiniSize;
      uint64_t offset = SectorOffset(miniStreamSectors_[pos >> shift_]) + (pos & (sectorSize_ - 1));
      uint64_t length = std::min<uint64_t>(kMiniSize, left);
      if (offset + length > img_.size()) return STG_E_DOCFILECORRUPT;
      AddExtent(extents, offset, length);
      left -= length;
      cur = miniFat_[cur];
    }
  } else {
    std::vector<uint32_t> sectors;
    uint64_t need = (size + sectorSize_ - 1) >> shift_;
    HRESULT hr = Chain(start, sectors, need);
    if (FAILED(hr)) return hr;
    if (sectors.size() < need) return STG_E_DOCFILECORRUPT;
    for (uint32_t s : sectors) {
      uint64_t offset = SectorOffset(s);
      uint64_t length = std::min<uint64_t>(sectorSize_, left);
      if (offset + length > img_.size()) return STG_E_DOCFILECORRUPT;
      AddExtent(extents, offset, length);
      left -= length;
    }
  }
  blob = Blob::FromImage(image_, std::move(extents), size);
  return S_OK;
}

HRESULT Parser::Run(NodePtr& rootOut) {
  if (!HasSignature(img_.data(), img_.size())) return STG_E_FILEALREADYEXISTS;
  if (img_.size() < 512) return STG_E_INVALIDHEADER;
  const uint8_t* h = img_.data();
  version_ = Get16(h + 26);
  shift_ = Get16(h + 30);
  if (Get16(h + 28) != 0xFFFE || !((version_ == 3 && shift_ == 9) || (version_ == 4 && shift_ == 12)) ||
      Get16(h + 32) != 6 || Get32(h + 56) != kMiniCutoff)
    return STG_E_INVALIDHEADER;
  sectorSize_ = 1u << shift_;
  if (img_.size() < sectorSize_) return STG_E_INVALIDHEADER;
  // A last sector cut short still counts; what is missing of it reads as 0,
  // except where a stream's data would come from it.
  nSectors_ = std::min<uint64_t>((img_.size() - sectorSize_ + sectorSize_ - 1) >> shift_, uint64_t(kMaxRegSect) + 1);
  used_.assign(nSectors_, 0);

  HRESULT hr = ReadFat();
  if (FAILED(hr)) return hr;

  hr = Chain(Get32(h + 48), dirSectors_);
  if (FAILED(hr)) return hr;
  nEntries_ = (uint64_t(dirSectors_.size()) << shift_) / kEntrySize;
  if (nEntries_ == 0) return STG_E_DOCFILECORRUPT;

  std::vector<uint32_t> miniFatSectors;
  hr = Chain(Get32(h + 60), miniFatSectors);
  if (FAILED(hr)) return hr;
  miniFat_.resize(miniFatSectors.size() * (sectorSize_ / 4));
  for (size_t i = 0; i < miniFatSectors.size(); ++i)
    CopyBytes(SectorOffset(miniFatSectors[i]), reinterpret_cast<uint8_t*>(miniFat_.data() + i * (sectorSize_ / 4)),
              sectorSize_);

  uint8_t e[kEntrySize];
  hr = ReadEntry(0, e);
  if (FAILED(hr)) return hr;
  if (e[66] != kTypeRoot) return STG_E_DOCFILECORRUPT;
  uint64_t miniStreamSize = Get64(e + 120);
  if (version_ == 3) miniStreamSize &= 0xFFFFFFFFull;
  if (miniStreamSize > img_.size()) return STG_E_DOCFILECORRUPT;
  if (miniStreamSize > 0) {
    hr = Chain(Get32(e + 116), miniStreamSectors_);
    if (FAILED(hr)) return hr;
    if ((uint64_t(miniStreamSectors_.size()) << shift_) < miniStreamSize) return STG_E_DOCFILECORRUPT;
  }
  miniSectors_ = miniStreamSize / kMiniSize;
  miniUsed_.assign(std::min<uint64_t>(miniSectors_, miniFat_.size()), 0);

  auto root = std::make_shared<Node>();
  root->type = STGTY_STORAGE;
  root->name = u"Root Entry";
  GetGuid(e + 80, root->clsid);
  root->stateBits = Get32(e + 96);
  root->ctime = GetTime(e + 100);
  root->mtime = GetTime(e + 108);

  std::vector<uint8_t> visited(nEntries_, 0);
  visited[0] = 1;
  struct Pending {
    Node* storage;
    uint32_t tree;
    int depth;
  };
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
      hr = ReadEntry(id, e);
      if (FAILED(hr)) return hr;
      BYTE type = e[66];
      if (type != kTypeStorage && type != kTypeStream) return STG_E_DOCFILECORRUPT;
      uint16_t nameBytes = Get16(e + 64);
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
        if (p.depth + 1 > kMaxDepth) return STG_E_DOCFILECORRUPT;
        storages.push_back(Pending{node.get(), Get32(e + 76), p.depth + 1});
      }
      if (!p.storage->children.emplace(node->name, node).second) return STG_E_DOCFILECORRUPT;  // same name twice
      ids.push_back(Get32(e + 68));
      ids.push_back(Get32(e + 72));
    }
  }
  rootOut = std::move(root);
  return S_OK;
}

// Builds the red-black tree of entries [lo, hi) (sorted by name): the middle
// entry at the top, so every level but the last is full; the nodes of an
// incomplete last level are red, all others black.
uint32_t BuildTree(std::vector<uint32_t>& left, std::vector<uint32_t>& right, std::vector<uint8_t>& red, size_t lo,
                   size_t hi, int depth, int redDepth) {
  if (lo >= hi) return kNoStream;
  size_t mid = lo + (hi - lo) / 2;
  left[mid] = BuildTree(left, right, red, lo, mid, depth + 1, redDepth);
  right[mid] = BuildTree(left, right, red, mid + 1, hi, depth + 1, redDepth);
  red[mid] = depth == redDepth;
  return uint32_t(mid);
}

}  // namespace

void Blob::Read(uint64_t pos, void* out, size_t n) const {
  uint8_t* dst = static_cast<uint8_t*>(out);
  if (!image) {
    std::memcpy(dst, bytes.data() + pos, n);
    return;
  }
  // The run that holds pos.
  size_t i = size_t(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin());
  if (i == 0) return;
  uint64_t runStart = starts[--i];
  while (n > 0 && i < extents.size()) {
    uint64_t within = pos - runStart;
    size_t take = size_t(std::min<uint64_t>(n, extents[i].length - within));
    std::memcpy(dst, image->data() + extents[i].offset + within, take);
    dst += take;
    pos += take;
    n -= take;
    runStart += extents[i++].length;
  }
}

std::shared_ptr<Blob> Blob::FromImage(ImagePtr image, std::vector<Extent> extents, uint64_t size) {
  auto b = std::make_shared<Blob>();
  b->image = std::move(image);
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

std::shared_ptr<Blob> Blob::MakeOwned() const {
  auto b = std::make_shared<Blob>();
  b->size = size;
  b->bytes.resize(size);
  if (size) Read(0, b->bytes.data(), size_t(size));
  return b;
}

char16_t UpperNameChar(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  if (c < 0x100) {
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    if (c == 0xFF) return 0x178;
    return c;
  }
  if (c < 0x180) {  // Latin Extended-A: pairs of capital and small letters
    if (c == 0x131) return u'I';
    if (c == 0x17F) return u'S';
    if (c == 0x138 || c == 0x149 || c == 0x178) return c;
    bool oddCapital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    bool small = oddCapital ? (c % 2 == 0) : (c % 2 == 1);
    return small ? char16_t(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? char16_t(0x3A3) : char16_t(c - 0x20);  // Greek
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 0x20);                                // Cyrillic
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
  return c;
}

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
  if (node.blob) copy->blob = (ownBlobs && node.blob->Owned()) ? node.blob->MakeOwned() : node.blob;
  for (const auto& [name, child] : node.children) copy->children.emplace(name, CloneTree(*child, ownBlobs));
  return copy;
}

void KillChildren(Node& node) {
  for (auto& [name, child] : node.children) {
    child->dead = true;
    KillChildren(*child);
  }
}

bool HasSignature(const uint8_t* data, size_t size) {
  return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

HRESULT ParseImage(const ImagePtr& image, NodePtr& root) {
  try {
    Parser parser(image);
    return parser.Run(root);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

ImagePtr BuildImage(const Node& root, std::vector<Placement>* placements) {
  constexpr uint32_t kSector = 512;
  constexpr uint32_t kPerSector = kSector / 4;

  // Directory entries: the root first, then each storage's elements in name
  // order, storage by storage.
  std::vector<const Node*> nodes{&root};
  std::vector<uint32_t> child{kNoStream};
  for (size_t q = 0; q < nodes.size(); ++q) {
    const Node* n = nodes[q];
    if (n->type != STGTY_STORAGE || n->children.empty()) continue;
    size_t first = nodes.size();
    for (const auto& [name, c] : n->children) nodes.push_back(c.get());
    child.resize(nodes.size(), kNoStream);
    child[q] = uint32_t(first);  // fixed up below with the tree's top
  }
  size_t nEntries = nodes.size();
  std::vector<uint32_t> left(nEntries, kNoStream), right(nEntries, kNoStream);
  std::vector<uint8_t> red(nEntries, 0);
  for (size_t q = 0; q < nEntries; ++q) {
    if (child[q] == kNoStream) continue;
    size_t first = child[q], count = nodes[q]->children.size();
    int redDepth = std::has_single_bit(count + 1) ? -1 : int(std::bit_width(count) - 1);
    child[q] = BuildTree(left, right, red, first, first + count, 0, redDepth);
  }

  // Sectors: large streams, the mini stream, the mini FAT, the directory, the
  // FAT and the DIFAT, in this order, each contiguous.
  std::vector<uint32_t> start(nEntries, kEndOfChain);
  uint64_t nData = 0, nMini = 0;
  for (size_t i = 1; i < nEntries; ++i) {
    uint64_t size = nodes[i]->type == STGTY_STREAM ? nodes[i]->Size() : 0;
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
  for (;;) {
    uint64_t total = base + nFat + nDif;
    uint64_t fat = (total + kPerSector - 1) / kPerSector;
    uint64_t dif = fat > kHeaderDifat ? (fat - kHeaderDifat + kPerSector - 2) / (kPerSector - 1) : 0;
    if (fat == nFat && dif == nDif) break;
    nFat = fat;
    nDif = dif;
  }
  uint64_t total = base + nFat + nDif;
  uint32_t miniStreamStart = uint32_t(nData);
  uint32_t miniFatStart = uint32_t(miniStreamStart + nMiniStream);
  uint32_t dirStart = uint32_t(miniFatStart + nMiniFat);
  uint32_t fatStart = uint32_t(dirStart + nDir);
  uint32_t difStart = uint32_t(fatStart + nFat);

  auto image = std::make_shared<Image>((total + 1) * kSector);
  uint8_t* out = image->data();
  auto sector = [&](uint64_t id) { return out + (id + 1) * kSector; };

  // FAT.
  std::vector<uint32_t> fat(nFat * kPerSector, kFreeSect);
  auto chain = [](std::vector<uint32_t>& table, uint64_t first, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? uint32_t(first + i + 1) : kEndOfChain;
  };
  for (size_t i = 1; i < nEntries; ++i) {
    uint64_t size = nodes[i]->type == STGTY_STREAM ? nodes[i]->Size() : 0;
    if (size >= kMiniCutoff) chain(fat, start[i], (size + kSector - 1) / kSector);
  }
  chain(fat, miniStreamStart, nMiniStream);
  chain(fat, miniFatStart, nMiniFat);
  chain(fat, dirStart, nDir);
  for (uint64_t i = 0; i < nFat; ++i) fat[fatStart + i] = kFatSect;
  for (uint64_t i = 0; i < nDif; ++i) fat[difStart + i] = kDifSect;
  std::memcpy(sector(fatStart), fat.data(), fat.size() * 4);

  // Mini FAT.
  if (nMiniFat) {
    std::vector<uint32_t> miniFat(nMiniFat * kPerSector, kFreeSect);
    for (size_t i = 1; i < nEntries; ++i) {
      uint64_t size = nodes[i]->type == STGTY_STREAM ? nodes[i]->Size() : 0;
      if (size > 0 && size < kMiniCutoff) chain(miniFat, start[i], (size + kMiniSize - 1) / kMiniSize);
    }
    std::memcpy(sector(miniFatStart), miniFat.data(), miniFat.size() * 4);
  }

  // Header and DIFAT.
  std::memcpy(out, kSignature, 8);
  Put16(out + 24, 0x003E);
  Put16(out + 26, 3);
  Put16(out + 28, 0xFFFE);
  Put16(out + 30, 9);
  Put16(out + 32, 6);
  Put32(out + 44, uint32_t(nFat));
  Put32(out + 48, dirStart);
  Put32(out + 56, kMiniCutoff);
  Put32(out + 60, nMiniFat ? miniFatStart : kEndOfChain);
  Put32(out + 64, uint32_t(nMiniFat));
  Put32(out + 68, nDif ? difStart : kEndOfChain);
  Put32(out + 72, uint32_t(nDif));
  for (uint32_t i = 0; i < kHeaderDifat; ++i) Put32(out + 76 + 4 * i, i < nFat ? fatStart + i : kFreeSect);
  for (uint64_t d = 0; d < nDif; ++d) {
    uint8_t* s = sector(difStart + d);
    for (uint32_t i = 0; i < kPerSector - 1; ++i) {
      uint64_t k = kHeaderDifat + d * (kPerSector - 1) + i;
      Put32(s + 4 * i, k < nFat ? uint32_t(fatStart + k) : kFreeSect);
    }
    Put32(s + 4 * (kPerSector - 1), d + 1 < nDif ? uint32_t(difStart + d + 1) : kEndOfChain);
  }

  // Directory.
  for (uint64_t i = 0; i < nDir * 4; ++i) {
    uint8_t* e = sector(dirStart) + i * kEntrySize;
    if (i >= nEntries) {
      Put32(e + 68, kNoStream);
      Put32(e + 72, kNoStream);
      Put32(e + 76, kNoStream);
      continue;
    }
    const Node& n = *nodes[i];
    std::u16string_view name = i == 0 ? std::u16string_view(u"Root Entry") : std::u16string_view(n.name);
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
      Put32(e + 116, nMini ? miniStreamStart : kEndOfChain);
      Put64(e + 120, miniStreamBytes);
    } else if (n.type == STGTY_STREAM) {
      Put32(e + 116, start[i]);
      Put64(e + 120, n.Size());
    }
  }

  // Stream data.
  uint64_t miniBase = uint64_t(miniStreamStart + 1) * kSector;
  for (size_t i = 1; i < nEntries; ++i) {
    const Node& n = *nodes[i];
    uint64_t size = n.type == STGTY_STREAM ? n.Size() : 0;
    if (size == 0) continue;
    uint64_t offset = size >= kMiniCutoff ? uint64_t(start[i] + 1) * kSector : miniBase + uint64_t(start[i]) * kMiniSize;
    n.blob->Read(0, out + offset, size_t(size));
    if (placements) placements->push_back(Placement{const_cast<Node*>(&n), Extent{offset, size}});
  }
  return image;
}

}  // namespace pfstg

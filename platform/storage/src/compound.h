// The in-memory tree of a compound file and its conversion from and to the
// bytes of the file format. Internal to the storage layer.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage.h"

namespace pfstg {

// The bytes of a whole file in memory.
using Image = std::vector<uint8_t>;
using ImagePtr = std::shared_ptr<const Image>;

// Largest stream the version-3 format can hold.
constexpr uint64_t kMaxStreamSize = 0x80000000ull;

// Bytes that streams are read from: a file (read when asked) or an image.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t Size() const = 0;
  // Copies n bytes from offset; false when they cannot all be read.
  virtual bool ReadAt(uint64_t offset, void* out, size_t n) const = 0;
};
using SourcePtr = std::shared_ptr<const Source>;

SourcePtr MemorySource(ImagePtr image);
// A source over an open file; it opens the file again for its own use (so
// that it holds none of the locks of fd) and closes that when it goes.
SourcePtr FileSource(int fd);

// A run of a stream's bytes inside a source.
struct Extent {
  uint64_t offset;
  uint64_t length;
};

// The bytes of a stream: either runs of a source (shared, read-only) or a
// buffer of its own. Blobs are shared between copies of a tree and copied
// before a change when shared.
struct Blob {
  SourcePtr source;
  std::vector<Extent> extents;   // of the source, in stream order
  std::vector<uint64_t> starts;  // stream position of each extent
  std::vector<uint8_t> bytes;    // the content when there is no source
  uint64_t size = 0;

  // A blob of runs of a source.
  static std::shared_ptr<Blob> FromSource(SourcePtr source, std::vector<Extent> extents, uint64_t size);
  bool Owned() const { return !source; }
  // Copies n bytes from pos (pos + n <= size); false when the source failed.
  bool Read(uint64_t pos, void* out, size_t n) const;
  // A blob with its own copy of this one's bytes; null when they cannot be read.
  std::shared_ptr<Blob> MakeOwned() const;
};

// Uppercase form of a name's code unit for ordering and comparing names.
char16_t UpperNameChar(char16_t c);
// Order of element names: shorter names first, then by uppercase code units.
int CompareNames(std::u16string_view a, std::u16string_view b);
struct NameLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const { return CompareNames(a, b) < 0; }
};

struct Node;
using NodePtr = std::shared_ptr<Node>;

struct Node {
  std::u16string name;
  DWORD type = STGTY_STORAGE;  // STGTY_STORAGE (also the root) or STGTY_STREAM
  CLSID clsid = CLSID_NULL;
  DWORD stateBits = 0;
  FILETIME ctime = {0, 0};
  FILETIME mtime = {0, 0};
  std::shared_ptr<Blob> blob;                            // streams
  std::map<std::u16string, NodePtr, NameLess> children;  // storages
  int openCount = 0;                                     // open objects on this element
  bool dead = false;                                     // destroyed or reverted: open objects on it fail

  uint64_t Size() const { return blob ? blob->size : 0; }
};

// A deep copy of the tree (streams share their blobs). With ownBlobs the
// copy's stream buffers are copied too, so that the copy may be used under
// another lock.
NodePtr CloneTree(const Node& node, bool ownBlobs = false);
// Marks every node below node (not node itself) dead.
void KillChildren(Node& node);

// Reads the structure of a compound file. S_OK and the root;
// STG_E_FILEALREADYEXISTS when the bytes are not a compound file;
// STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT when damaged; STG_E_READFAULT
// when the source fails. Stream contents stay in the source.
HRESULT ParseSource(const SourcePtr& source, NodePtr& root);
HRESULT ParseImage(const ImagePtr& image, NodePtr& root);

// Whether the bytes begin with the compound file signature.
bool HasSignature(const uint8_t* data, size_t size);

// Where a stream's bytes were placed in a written file.
struct Placement {
  Node* node;
  Extent extent;
};
// Writes the file of a tree (version 3, 512-byte sectors) from the start of
// fd. Each stream with data is written as one run; placements says where.
// S_OK, or the error of the write (or STG_E_READFAULT).
HRESULT WriteTree(const Node& root, int fd, std::vector<Placement>* placements);
// The same file in memory.
ImagePtr BuildImage(const Node& root);

}  // namespace pfstg

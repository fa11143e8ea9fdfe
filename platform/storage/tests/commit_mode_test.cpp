// A commit replaces the file a document names: it keeps that file's
// permissions and owner, and a link to it stays a link.
#include <sys/stat.h>
#include <unistd.h>

#include "test_util.h"

using namespace stgtest;

namespace {

HRESULT SaveContents(const std::string& path, uint32_t seed) {
  Ptr<IStorage> root;
  HRESULT hr = StgOpenStorage(W(path).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &root);
  if (FAILED(hr)) return hr;
  hr = PutStream(root.get(), "Contents", Bytes(3000, seed));
  // The storage is opened transacted, so the new stream reaches the file only through this commit;
  // an early return above leaves the file as it was.
  return FAILED(hr) ? hr : root->Commit(STGC_DEFAULT);
}

// Returns an empty vector if the open fails, which the caller's comparison with 3000 bytes then
// reports.
std::vector<uint8_t> Contents(const std::string& path) {
  Ptr<IStorage> root;
  std::vector<uint8_t> data;
  if (SUCCEEDED(StgOpenStorage(W(path).c_str(), nullptr, kRead, nullptr, 0, &root)))
    (void)GetStream(root.get(), "Contents", data);
  return data;
}

TEST(CommitMode, ReplacedDocumentKeepsModeOwnerAndLinks) {
  TempDir dir;
  const std::string real = dir.File("real.stg"), link = dir.File("link.stg");
  {
    // The inner block releases the storage before the mode changes and the file is reopened.
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgCreateDocfile(W(real).c_str(), STGM_CREATE | kRW, 0, &root));
    ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Bytes(10, 1)));
  }
  ASSERT_EQ(0, ::chmod(real.c_str(), 0600));
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown(real.c_str(), 65534, 65534));
  }
  // The relative target resolves against the link's own directory, so it names the file beside it.
  ASSERT_EQ(0, ::symlink("real.stg", link.c_str()));
  for (const std::string& path : {real, link}) {
    SCOPED_TRACE(path);
    const uint32_t seed = path == real ? 2 : 3;
    ASSERT_EQ(S_OK, SaveContents(path, seed));
    // Read through the real name on both passes: a save through the link must land in its target.
    EXPECT_EQ(Contents(real), Bytes(3000, seed));
    struct stat st;
    // lstat looks at the link itself; stat would follow it and S_ISLNK could never hold.
    ASSERT_EQ(0, ::lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(0, ::lstat(real.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
    }
  }
}

}  // namespace

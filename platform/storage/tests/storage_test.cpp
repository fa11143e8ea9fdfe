// Storages and streams through the interfaces: what is written comes back,
// transactions keep the file as it was until a commit, elements follow the
// rules of names, access and sharing, and COleStreamFile carries an archive.
#include <sys/stat.h>

#include <thread>

#include "platform/archive.h"
#include "test_util.h"

using namespace stgtest;

namespace {

// Set on a storage and compared after reading back; the value has no meaning beyond being
// recognisable.
const CLSID kClass = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// A tree with streams on both sides of the mini-stream limit and a storage
// inside a storage.
void WriteSample(IStorage* root) {
  // 64 is the size of a mini sector and 4096 the limit of the mini-stream, so each is tried one
  // below, exactly and one above. The size is also the seed, which lets CheckSample rebuild the
  // bytes without a stored copy.
  for (size_t size : {0, 1, 63, 64, 65, 4095, 4096, 4097, 100000})
    ASSERT_EQ(S_OK, PutStream(root, "s" + std::to_string(size), Bytes(size, uint32_t(size))));
  Ptr<IStorage> sub;
  ASSERT_EQ(S_OK, root->CreateStorage(u"Sub", kRW, 0, 0, &sub));
  ASSERT_EQ(S_OK, sub->SetClass(kClass));
  ASSERT_EQ(S_OK, PutStream(sub.get(), "Inner", Bytes(5000, 7)));
  Ptr<IStorage> deeper;
  ASSERT_EQ(S_OK, sub->CreateStorage(u"Deeper", kRW, 0, 0, &deeper));
  ASSERT_EQ(S_OK, PutStream(deeper.get(), "Leaf", Bytes(10, 8)));
}

// Counterpart of WriteSample: rebuilds each content from its size and seed and compares. Pass
// false for withEmpty when "s0" was left out of the tree on purpose, as in the copy test.
void CheckSample(IStorage* root, bool withEmpty = true) {
  for (size_t size : {0, 1, 63, 64, 65, 4095, 4096, 4097, 100000}) {
    if (size == 0 && !withEmpty) continue;
    std::vector<uint8_t> got;
    ASSERT_EQ(S_OK, GetStream(root, "s" + std::to_string(size), got)) << size;
    EXPECT_EQ(Bytes(size, uint32_t(size)), got) << size;
  }
  Ptr<IStorage> sub;
  ASSERT_EQ(S_OK, root->OpenStorage(u"SUB", nullptr, kRead, nullptr, 0, &sub));  // names ignore case
  STATSTG st;
  // Stat must give the name as it was created, not as it was spelled in the open call.
  ASSERT_EQ(S_OK, sub->Stat(&st, STATFLAG_DEFAULT));
  EXPECT_EQ(u"Sub", std::u16string(st.pwcsName));
  CoTaskMemFree(st.pwcsName);
  EXPECT_TRUE(st.clsid == kClass);
  std::vector<uint8_t> got;
  ASSERT_EQ(S_OK, GetStream(sub.get(), "Inner", got));
  EXPECT_EQ(Bytes(5000, 7), got);
  Ptr<IStorage> deeper;
  ASSERT_EQ(S_OK, sub->OpenStorage(u"Deeper", nullptr, kRead, nullptr, 0, &deeper));
  ASSERT_EQ(S_OK, GetStream(deeper.get(), "Leaf", got));
  EXPECT_EQ(Bytes(10, 8), got);
}

TEST(Storage, WrittenTreeReadsBackInBothModes) {
  TempDir dir;
  for (DWORD txn : {STGM_DIRECT, STGM_TRANSACTED}) {
    // STGM_DIRECT is zero, so txn also tells the two modes apart here and each gets a file of its
    // own.
    std::string path = dir.File(txn ? "t.stg" : "d.stg");
    {
      // The inner scope releases the root before the file is opened again; while it lived, its
      // exclusive sharing would refuse the second opener.
      Ptr<IStorage> root;
      ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW | txn, 0, &root));
      WriteSample(root.get());
      ASSERT_EQ(S_OK, root->Commit(STGC_DEFAULT));
    }
    EXPECT_EQ(S_OK, StgIsStorageFile(W(path).c_str()));
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &root));
    CheckSample(root.get());
    // Elements come in the format's order: shorter names first, then by uppercase name.
    EXPECT_EQ((std::vector<std::string>{"s0", "s1", "s63", "s64", "s65", "Sub", "s4095", "s4096", "s4097", "s100000"}),
              Names(root.get()));
  }
}

TEST(Storage, TransactedChangesReachTheFileOnlyOnCommit) {
  TempDir dir;
  std::string path = dir.File("doc.stg");
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW | STGM_TRANSACTED, 0, &root));
    ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Bytes(300, 1)));
    ASSERT_EQ(S_OK, root->Commit(STGC_DEFAULT));
  }
  // The committed file's bytes. Comparing the whole file, not just its streams, also catches a
  // write that changes nothing visible through the interfaces.
  const std::vector<uint8_t> before = ReadFileBytes(path);
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &root));
    // Growing from 300 to 9000 bytes takes the stream across the 4096-byte limit, so the revert
    // below has to undo a change of where the data is kept as well.
    ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Bytes(9000, 2)));
    ASSERT_EQ(S_OK, PutStream(root.get(), "Other", Bytes(10, 3)));
    EXPECT_EQ(before, ReadFileBytes(path));
    // Revert brings back the committed state.
    ASSERT_EQ(S_OK, root->Revert());
    std::vector<uint8_t> got;
    ASSERT_EQ(S_OK, GetStream(root.get(), "Contents", got));
    EXPECT_EQ(Bytes(300, 1), got);
    // "Other" was never committed, so the revert removes the element itself and not only its
    // content.
    EXPECT_EQ(STG_E_FILENOTFOUND, GetStream(root.get(), "Other", got));
    // Released without a commit: the file stays as it was.
    ASSERT_EQ(S_OK, root->DestroyElement(u"Contents"));
  }
  EXPECT_EQ(before, ReadFileBytes(path));
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &root));
    ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Bytes(9000, 2)));
    // Passes because nobody else has committed to the file since this root was opened;
    // ShareModesHoldAcrossOpeners has the refused case.
    ASSERT_EQ(S_OK, root->Commit(STGC_ONLYIFCURRENT));
    EXPECT_NE(before, ReadFileBytes(path));
    // The root stays usable after a commit and reads what it committed.
    std::vector<uint8_t> got;
    ASSERT_EQ(S_OK, GetStream(root.get(), "Contents", got));
    EXPECT_EQ(Bytes(9000, 2), got);
  }
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRead, nullptr, 0, &root));
  std::vector<uint8_t> got;
  ASSERT_EQ(S_OK, GetStream(root.get(), "Contents", got));
  EXPECT_EQ(Bytes(9000, 2), got);
}

TEST(Storage, DirectChangesAreWrittenWhenTheRootIsReleased) {
  TempDir dir;
  std::string path = dir.File("direct.stg");
  {
    Ptr<IStorage> root;
    // Without STGM_CREATE this works only because the path is new; an existing file would give
    // STG_E_FILEALREADYEXISTS.
    ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), kRW, 0, &root));
    ASSERT_EQ(S_OK, PutStream(root.get(), "A", Bytes(5, 1)));
    ASSERT_EQ(S_OK, root->Revert());  // nothing to take back in direct mode
  }
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRead, nullptr, 0, &root));
  // No Commit was called above, so finding "A" shows that the release alone wrote it, and that
  // Revert did not drop it.
  EXPECT_EQ(std::vector<std::string>{"A"}, Names(root.get()));
}

// Two levels of transaction: a commit of the sub-storage goes only as far as the root's
// uncommitted state, and the root decides whether it ever reaches the file.
TEST(Storage, TransactedSubStorageCommitsIntoItsParent) {
  TempDir dir;
  std::string path = dir.File("nested.stg");
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW | STGM_TRANSACTED, 0, &root));
  {
    Ptr<IStorage> sub;
    ASSERT_EQ(S_OK, root->CreateStorage(u"Item", kRW | STGM_TRANSACTED, 0, 0, &sub));
    ASSERT_EQ(S_OK, PutStream(sub.get(), "A", Bytes(10, 1)));
    ASSERT_EQ(S_OK, sub->Commit(STGC_DEFAULT));
    ASSERT_EQ(S_OK, PutStream(sub.get(), "B", Bytes(10, 2)));
    // Goes back to the sub-storage's last commit, not to its creation, so "B" is lost and "A"
    // stays.
    ASSERT_EQ(S_OK, sub->Revert());
    EXPECT_EQ(std::vector<std::string>{"A"}, Names(sub.get()));
    ASSERT_EQ(S_OK, PutStream(sub.get(), "C", Bytes(10, 3)));
    // Released without a commit: C is dropped.
  }
  Ptr<IStorage> sub;
  // Opened anew from the parent, so this sees only what the first opener committed. That opener
  // had to be released before, as an element takes one opener at a time.
  ASSERT_EQ(S_OK, root->OpenStorage(u"Item", nullptr, kRW, nullptr, 0, &sub));
  EXPECT_EQ(std::vector<std::string>{"A"}, Names(sub.get()));
  sub.Reset();
  // The root's revert takes back what the sub-storage committed into it.
  ASSERT_EQ(S_OK, root->Revert());
  // The root itself has never committed, so its last state is the empty document and "Item" goes
  // along with its content.
  EXPECT_TRUE(Names(root.get()).empty());
}

TEST(Storage, ElementRules) {
  TempDir dir;
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgCreateDocfile(W(dir.File("e.stg")).c_str(), STGM_CREATE | kRW, 0, &root));
  ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Bytes(100, 1)));
  Ptr<IStream> s;
  // Names that differ only in case clash, and streams and storages share one set of names, so the
  // storage below is refused for the same reason.
  EXPECT_EQ(STG_E_FILEALREADYEXISTS, root->CreateStream(u"CONTENTS", kRW, 0, 0, &s));
  Ptr<IStorage> stg;
  EXPECT_EQ(STG_E_FILEALREADYEXISTS, root->CreateStorage(u"contents", kRW, 0, 0, &stg));
  EXPECT_EQ(STG_E_FILENOTFOUND, root->OpenStream(u"Missing", nullptr, kRW, 0, &s));
  // An element inside a storage does not accept STGM_SHARE_DENY_NONE, even for reading; the
  // sharing modes tried in ShareModesHoldAcrossOpeners are for root files.
  EXPECT_EQ(STG_E_INVALIDFLAG, root->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_DENY_NONE, 0, &s));
  // The last name has 32 characters. A directory entry has room for 32 UTF-16 units including the
  // terminating null, which leaves 31 for the name.
  for (const char16_t* bad : {u"", u"a/b", u"a\\b", u"a:b", u"a!b", u"12345678901234567890123456789012"})
    EXPECT_EQ(STG_E_INVALIDNAME, root->CreateStream(bad, kRW, 0, 0, &s)) << PfUtf16ToUtf8(bad);
  ASSERT_EQ(S_OK, root->CreateStream(u"1234567890123456789012345678901", kRW, 0, 0, &s));  // 31 is the longest

  // One opener per element.
  Ptr<IStream> a, b;
  // This opener stays alive through the next checks; each refusal below, even the one with
  // STGM_CREATE, comes from it.
  ASSERT_EQ(S_OK, root->OpenStream(u"contents", nullptr, kRW, 0, &a));
  EXPECT_EQ(STG_E_ACCESSDENIED, root->OpenStream(u"Contents", nullptr, kRW, 0, &b));
  EXPECT_EQ(STG_E_ACCESSDENIED, root->CreateStream(u"Contents", STGM_CREATE | kRW, 0, 0, &b));
  EXPECT_EQ(STG_E_ACCESSDENIED, root->RenameElement(u"Contents", u"Other"));
  // Destroying an open element leaves its opener reverted.
  ASSERT_EQ(S_OK, root->DestroyElement(u"Contents"));
  char buf[4];
  ULONG got;
  // The stream object itself outlives its element: calls on it return an error, and it still has
  // to be released.
  EXPECT_EQ(STG_E_REVERTED, a->Read(buf, 4, &got));
  a.Reset();
  EXPECT_EQ(STG_E_FILENOTFOUND, root->DestroyElement(u"Contents"));

  // Rename: into a free name, not onto another element, and to another case of itself.
  ASSERT_EQ(S_OK, PutStream(root.get(), "x", Bytes(3, 1)));
  ASSERT_EQ(S_OK, PutStream(root.get(), "y", Bytes(3, 2)));
  // "Y" collides with "y" although the spelling differs.
  EXPECT_EQ(STG_E_FILEALREADYEXISTS, root->RenameElement(u"x", u"Y"));
  ASSERT_EQ(S_OK, root->RenameElement(u"x", u"z"));
  // The only element matching the new name is the one being renamed, so it must not count as a
  // collision. The bytes checked below came through both renames.
  ASSERT_EQ(S_OK, root->RenameElement(u"z", u"Z"));
  std::vector<uint8_t> data;
  ASSERT_EQ(S_OK, GetStream(root.get(), "Z", data));
  EXPECT_EQ(Bytes(3, 1), data);
  // STGM_CREATE replaces an element of another kind.
  Ptr<IStorage> st;
  ASSERT_EQ(S_OK, root->CreateStorage(u"y", STGM_CREATE | kRW, 0, 0, &st));
  // The name now belongs to the empty storage, and a storage is not found when a stream is asked
  // for.
  EXPECT_EQ(STG_E_FILENOTFOUND, GetStream(root.get(), "y", data));

  // A stream opened for reading does not write.
  ASSERT_EQ(S_OK, root->OpenStream(u"Z", nullptr, kRead, 0, &a));
  EXPECT_EQ(STG_E_ACCESSDENIED, a->Write("ab", 2, &got));
}

TEST(Storage, ReadOnlyRootRefusesChanges) {
  TempDir dir;
  std::string path = dir.File("ro.stg");
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW, 0, &root));
    ASSERT_EQ(S_OK, PutStream(root.get(), "A", Bytes(3, 1)));
  }
  Ptr<IStorage> root;
  // Transacted mode does not turn a read-only root into a scratch copy: changes are refused when
  // they are tried, not first at the commit.
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED, nullptr,
                                 0, &root));
  Ptr<IStream> s;
  EXPECT_EQ(STG_E_ACCESSDENIED, root->CreateStream(u"B", kRW, 0, 0, &s));
  EXPECT_EQ(STG_E_ACCESSDENIED, root->OpenStream(u"A", nullptr, kRW, 0, &s));
  EXPECT_EQ(STG_E_ACCESSDENIED, root->DestroyElement(u"A"));
  // Refused for the access mode alone, as there is no change to write here.
  EXPECT_EQ(STG_E_ACCESSDENIED, root->Commit(STGC_DEFAULT));
}

TEST(Storage, StreamSeekSizeCloneAndCopy) {
  TempDir dir;
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgCreateDocfile(W(dir.File("s.stg")).c_str(), STGM_CREATE | kRW, 0, &root));
  Ptr<IStream> s;
  ASSERT_EQ(S_OK, root->CreateStream(u"S", kRW, 0, 0, &s));
  LARGE_INTEGER off;
  ULARGE_INTEGER pos;
  off.QuadPart = -1;
  // A target before the start of the stream is an error and is not clamped to zero.
  EXPECT_EQ(STG_E_INVALIDFUNCTION, s->Seek(off, STREAM_SEEK_SET, &pos));
  // 7 is none of the origins, which are 0 for the start, 1 for the current position and 2 for the
  // end.
  EXPECT_EQ(STG_E_INVALIDFUNCTION, s->Seek(off, 7, &pos));
  // Writing past the end fills the gap with zeros.
  off.QuadPart = 5000;
  ASSERT_EQ(S_OK, s->Seek(off, STREAM_SEEK_SET, &pos));
  ULONG n;
  ASSERT_EQ(S_OK, s->Write("xy", 2, &n));
  STATSTG st;
  ASSERT_EQ(S_OK, s->Stat(&st, STATFLAG_NONAME));
  // The seek alone does not lengthen the stream; the write of 2 bytes at 5000 does, giving 5002.
  EXPECT_EQ(5002u, st.cbSize.QuadPart);
  // Shrink below the mini-stream limit and read across the end.
  ULARGE_INTEGER size;
  // This also cuts off the "xy" at 5000, so everything left in the stream is zeros from the filled
  // gap.
  size.QuadPart = 4001;
  ASSERT_EQ(S_OK, s->SetSize(size));
  off.QuadPart = 3999;
  ASSERT_EQ(S_OK, s->Seek(off, STREAM_SEEK_SET, &pos));
  // Filled with ones so that a zero found afterwards must have come from the read.
  char buf[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(S_OK, s->Read(buf, 8, &n));
  // Only bytes 3999 and 4000 are left before the end at 4001. A short read is still S_OK, so
  // callers must look at the count.
  EXPECT_EQ(2u, n);
  EXPECT_EQ(0, buf[0]);
  // A clone shares the data and has its own position.
  Ptr<IStream> c;
  ASSERT_EQ(S_OK, s->Clone(&c));
  off.QuadPart = 0;
  // Moving by 0 from the current position only reports it. The clone starts where the original
  // stood after the read, at 4001.
  ASSERT_EQ(S_OK, c->Seek(off, STREAM_SEEK_CUR, &pos));
  EXPECT_EQ(4001u, pos.QuadPart);
  ASSERT_EQ(S_OK, c->Seek(off, STREAM_SEEK_SET, &pos));
  ASSERT_EQ(S_OK, c->Write("abc", 3, &n));
  ASSERT_EQ(S_OK, s->Seek(off, STREAM_SEEK_SET, &pos));
  ASSERT_EQ(S_OK, s->Read(buf, 3, &n));
  // Written through the clone and read through the original, so both work on the same data and not
  // on copies.
  EXPECT_EQ(0, std::memcmp(buf, "abc", 3));
  // CopyTo carries the rest of the stream into another.
  Ptr<IStream> t;
  ASSERT_EQ(S_OK, root->CreateStream(u"T", kRW, 0, 0, &t));
  ULARGE_INTEGER all, r, w;
  // The largest count asks for everything up to the end. The read above left s at 3, so 4001 - 3 =
  // 3998 bytes are copied.
  all.QuadPart = ~0ull;
  ASSERT_EQ(S_OK, s->CopyTo(t.get(), all, &r, &w));
  EXPECT_EQ(3998u, r.QuadPart);
  EXPECT_EQ(3998u, w.QuadPart);
  EXPECT_EQ(STG_E_INVALIDFUNCTION, s->LockRegion(ULARGE_INTEGER{}, all, 0));
  // The format holds streams up to 2 GB.
  size.QuadPart = 0x80000001ull;
  EXPECT_EQ(STG_E_MEDIUMFULL, s->SetSize(size));
  off.QuadPart = 0x7FFFFFFF;
  ASSERT_EQ(S_OK, s->Seek(off, STREAM_SEEK_SET, &pos));
  // Two bytes from 0x7FFFFFFF would end at 0x80000001, past the limit. The write is refused by its
  // end position, before a gap of that size is filled.
  EXPECT_EQ(STG_E_MEDIUMFULL, s->Write("ab", 2, &n));
}

TEST(Storage, ShareModesHoldAcrossOpeners) {
  TempDir dir;
  std::string path = dir.File("share.stg");
  Ptr<IStorage> first;
  ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW | STGM_TRANSACTED, 0, &first));
  ASSERT_EQ(S_OK, PutStream(first.get(), "A", Bytes(3, 1)));
  ASSERT_EQ(S_OK, first->Commit(STGC_DEFAULT));  // the file is replaced; the locks move with it
  Ptr<IStorage> other;
  EXPECT_EQ(STG_E_SHAREVIOLATION, StgOpenStorage(W(path).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &other));
  EXPECT_EQ(STG_E_SHAREVIOLATION,
            StgOpenStorage(W(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED, nullptr, 0,
                           &other));
  // STGM_CREATE may replace a file, but not one that another opener holds.
  EXPECT_EQ(STG_E_SHAREVIOLATION, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW, 0, &other));
  first.Reset();

  // Readers that deny writing share the file with each other, not with a writer.
  Ptr<IStorage> r1, r2, w;
  DWORD reader = STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED;
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, reader, nullptr, 0, &r1));
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, reader, nullptr, 0, &r2));
  // This writer denies nothing to others; it is refused because the readers already there deny
  // writing.
  EXPECT_EQ(STG_E_SHAREVIOLATION,
            StgOpenStorage(W(path).c_str(), nullptr, STGM_READWRITE | STGM_SHARE_DENY_NONE | STGM_TRANSACTED, nullptr,
                           0, &w));
  r1.Reset();
  r2.Reset();

  // Two writers that share: the second commit "only if current" is refused
  // once the first has committed; a plain commit goes through.
  Ptr<IStorage> w2;
  DWORD shared = STGM_READWRITE | STGM_SHARE_DENY_NONE | STGM_TRANSACTED;
  // Both roots start from the same committed file, which holds only "A", and neither sees the
  // other's later changes.
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, shared, nullptr, 0, &w));
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, shared, nullptr, 0, &w2));
  ASSERT_EQ(S_OK, PutStream(w.get(), "First", Bytes(3, 1)));
  ASSERT_EQ(S_OK, w->Commit(STGC_ONLYIFCURRENT));
  ASSERT_EQ(S_OK, PutStream(w2.get(), "Second", Bytes(3, 1)));
  EXPECT_EQ(STG_E_NOTCURRENT, w2->Commit(STGC_ONLYIFCURRENT));
  EXPECT_EQ(S_OK, w2->Commit(STGC_DEFAULT));
  w.Reset();
  w2.Reset();
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &w));
  // A commit writes the whole document as its root sees it and does not merge. The second writer
  // never saw "First", so its plain commit removed it.
  EXPECT_EQ((std::vector<std::string>{"A", "Second"}), Names(w.get()));
}

TEST(Storage, CreateAndConvertKeepAnExistingFileUntilCommit) {
  TempDir dir;
  std::string path = dir.File("plain.mid");
  const std::vector<uint8_t> plain = Bytes(7000, 9);
  WriteFileBytes(path, plain);
  // S_FALSE says that the file exists but is not a compound file; a missing file is an error
  // instead. As S_FALSE passes SUCCEEDED, compare with S_OK.
  EXPECT_EQ(S_FALSE, StgIsStorageFile(W(path).c_str()));
  EXPECT_EQ(STG_E_FILENOTFOUND, StgIsStorageFile(W(dir.File("none")).c_str()));
  Ptr<IStorage> root;
  // For an open, this code means that a file is there but is not a storage, which sets it apart
  // from the missing file on the next line.
  EXPECT_EQ(STG_E_FILEALREADYEXISTS, StgOpenStorage(W(path).c_str(), nullptr, kRead, nullptr, 0, &root));
  EXPECT_EQ(STG_E_FILENOTFOUND, StgOpenStorage(W(dir.File("none")).c_str(), nullptr, kRead, nullptr, 0, &root));
  EXPECT_EQ(STG_E_FILEALREADYEXISTS, StgCreateDocfile(W(path).c_str(), kRW, 0, &root));
  // Creating discards the old content and converting keeps it, so the two flags exclude each
  // other. Creating also needs write access, hence the refusal with kRead below.
  EXPECT_EQ(STG_E_INVALIDFLAG, StgCreateDocfile(W(path).c_str(), STGM_CREATE | STGM_CONVERT | kRW, 0, &root));
  EXPECT_EQ(STG_E_INVALIDFLAG, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRead, 0, &root));

  // Convert: the file's bytes are the stream "CONTENTS"; the file is untouched until a commit.
  ASSERT_EQ(STG_S_CONVERTED, StgCreateDocfile(W(path).c_str(), STGM_CONVERT | STGM_TRANSACTED | kRW, 0, &root));
  std::vector<uint8_t> got;
  ASSERT_EQ(S_OK, GetStream(root.get(), "Contents", got));
  EXPECT_EQ(plain, got);
  EXPECT_EQ(std::vector<std::string>{"CONTENTS"}, Names(root.get()));
  // Released without a commit, so the conversion existed only in the root and the file keeps its
  // plain bytes.
  root.Reset();
  EXPECT_EQ(plain, ReadFileBytes(path));

  // Create over it: still the old bytes until the commit.
  ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | STGM_TRANSACTED | kRW, 0, &root));
  EXPECT_TRUE(Names(root.get()).empty());
  EXPECT_EQ(plain, ReadFileBytes(path));
  // Nothing was put into the root, yet the commit still writes: the plain bytes give way to a
  // valid compound file without elements.
  ASSERT_EQ(S_OK, root->Commit(STGC_DEFAULT));
  root.Reset();
  EXPECT_EQ(S_OK, StgIsStorageFile(W(path).c_str()));
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRead, nullptr, 0, &root));
  EXPECT_TRUE(Names(root.get()).empty());
  root.Reset();

  // A converted file saved in the native form to its own path: "Contents"
  // replaces the converted stream and the commit turns the file into a compound file.
  std::string midi = dir.File("other.mid");
  WriteFileBytes(midi, plain);
  ASSERT_EQ(STG_S_CONVERTED, StgCreateDocfile(W(midi).c_str(), STGM_CONVERT | STGM_TRANSACTED | kRW, 0, &root));
  ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Bytes(50, 1)));
  // A single element in the new spelling: "Contents" matched "CONTENTS" without regard to case and
  // took its place.
  EXPECT_EQ(std::vector<std::string>{"Contents"}, Names(root.get()));
  ASSERT_EQ(S_OK, root->Commit(STGC_ONLYIFCURRENT));
  root.Reset();
  ASSERT_EQ(S_OK, StgOpenStorage(W(midi).c_str(), nullptr, kRead, nullptr, 0, &root));
  ASSERT_EQ(S_OK, GetStream(root.get(), "Contents", got));
  EXPECT_EQ(Bytes(50, 1), got);
}

// Paths that are not regular files, folders that do not exist, and the
// platform's separators.
TEST(Storage, OddPaths) {
  TempDir dir;
  // An ordinary blocking open of a pipe for reading waits for a writer, and there is none here.
  // The calls must come back with an error instead of hanging the test.
  ASSERT_EQ(0, ::mkfifo(dir.File("pipe").c_str(), 0600));
  Ptr<IStorage> root;
  EXPECT_EQ(STG_E_ACCESSDENIED, StgIsStorageFile(W(dir.File("pipe")).c_str()));
  EXPECT_EQ(STG_E_ACCESSDENIED, StgOpenStorage(W(dir.File("pipe")).c_str(), nullptr, kRead, nullptr, 0, &root));
  EXPECT_EQ(STG_E_ACCESSDENIED, StgOpenStorage(W(dir.Path()).c_str(), nullptr, kRead, nullptr, 0, &root));
  // A missing folder gets a code of its own, different from the one for a missing file in an
  // existing folder.
  EXPECT_EQ(STG_E_PATHNOTFOUND, StgCreateDocfile(W(dir.File("no/such.stg")).c_str(), kRW, 0, &root));
  EXPECT_EQ(STG_E_INVALIDNAME, StgOpenStorage(u"", nullptr, kRead, nullptr, 0, &root));
  ASSERT_EQ(S_OK, StgCreateDocfile(W(dir.File("Mixed.stg")).c_str(), STGM_CREATE | kRW, 0, &root));
  root.Reset();
  // Differs from the created path in both separator and case, and must still lead to "Mixed.stg"
  // on a file system that tells case apart.
  std::string backslashed = dir.Path() + "\\MIXED.STG";
  EXPECT_EQ(S_OK, StgOpenStorage(W(backslashed).c_str(), nullptr, kRead, nullptr, 0, &root));
}

// Threads may use the objects of one file at once.
TEST(Storage, ThreadsShareAFile) {
  TempDir dir;
  std::string path = dir.File("threads.stg");
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW | STGM_TRANSACTED, 0, &root));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run. root is taken by
    // reference, which is sound as every thread is joined before it is reset.
    threads.emplace_back([&, t] {
      IStream* s = nullptr;
      // A thread that cannot create its stream just ends; the failure shows later, when its
      // content is read back.
      if (FAILED(root->CreateStream(W("T" + std::to_string(t)).c_str(), kRW, 0, 0, &s))) return;
      for (int i = 0; i < 200; ++i) {
        ULONG n;
        std::vector<uint8_t> chunk = Bytes(100, uint32_t(t * 1000 + i));
        s->Write(chunk.data(), ULONG(chunk.size()), &n);
      }
      s->Release();
    });
  }
  // These commits run against the writers and may catch the streams at any length, so only their
  // result is checked.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(S_OK, root->Commit(STGC_DEFAULT));
  for (auto& t : threads) t.join();
  // Needed after the join: the commits above may all have run before the last chunks were written,
  // and in transacted mode uncommitted data is lost with the root.
  ASSERT_EQ(S_OK, root->Commit(STGC_DEFAULT));
  root.Reset();
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRead, nullptr, 0, &root));
  for (int t = 0; t < 4; ++t) {
    // Rebuilt from the seeds the thread used: 200 chunks of 100 bytes, 20000 in all. A chunk lost,
    // doubled or torn by another thread breaks the match.
    std::vector<uint8_t> got, want;
    for (int i = 0; i < 200; ++i) {
      std::vector<uint8_t> chunk = Bytes(100, uint32_t(t * 1000 + i));
      want.insert(want.end(), chunk.begin(), chunk.end());
    }
    ASSERT_EQ(S_OK, GetStream(root.get(), "T" + std::to_string(t), got));
    EXPECT_TRUE(got == want) << t;
  }
}

TEST(Storage, CopyAndMoveElements) {
  TempDir dir;
  Ptr<IStorage> a, b;
  ASSERT_EQ(S_OK, StgCreateDocfile(W(dir.File("a.stg")).c_str(), STGM_CREATE | kRW, 0, &a));
  ASSERT_EQ(S_OK, StgCreateDocfile(W(dir.File("b.stg")).c_str(), STGM_CREATE | kRW | STGM_TRANSACTED, 0, &b));
  WriteSample(a.get());
  ASSERT_EQ(S_OK, a->SetClass(kClass));
  // An array and not a literal, because the exclusion list takes pointers to writable characters.
  OLECHAR skip[] = u"s0";
  LPOLESTR exclude[] = {skip, nullptr};
  // The list of names ends with a null pointer. The count of 0 with a null list leaves out no kind
  // of element, so sub-storages are copied with their content.
  ASSERT_EQ(S_OK, a->CopyTo(0, nullptr, exclude, b.get()));
  CheckSample(b.get(), false);
  std::vector<uint8_t> got;
  EXPECT_EQ(STG_E_FILENOTFOUND, GetStream(b.get(), "s0", got));
  // Move within one file, and a copy to another name.
  ASSERT_EQ(S_OK, a->MoveElementTo(u"s65", a.get(), u"Moved", STGMOVE_MOVE));
  // b already has a "Sub" from the CopyTo above, so the copy gets a free name.
  ASSERT_EQ(S_OK, a->MoveElementTo(u"Sub", b.get(), u"Sub2", STGMOVE_COPY));
  EXPECT_EQ(STG_E_FILENOTFOUND, GetStream(a.get(), "s65", got));
  ASSERT_EQ(S_OK, GetStream(a.get(), "Moved", got));
  EXPECT_EQ(Bytes(65, 65), got);
  Ptr<IStorage> sub2;
  ASSERT_EQ(S_OK, b->OpenStorage(u"Sub2", nullptr, kRead, nullptr, 0, &sub2));
  ASSERT_EQ(S_OK, GetStream(sub2.get(), "Inner", got));
  EXPECT_EQ(Bytes(5000, 7), got);
}

TEST(Storage, ObjectsOfAReleasedRootAreReverted) {
  TempDir dir;
  Ptr<IStorage> root, sub;
  Ptr<IStream> s;
  ASSERT_EQ(S_OK, StgCreateDocfile(W(dir.File("r.stg")).c_str(), STGM_CREATE | kRW | STGM_TRANSACTED, 0, &root));
  ASSERT_EQ(S_OK, root->CreateStream(u"S", kRW, 0, 0, &s));
  ASSERT_EQ(S_OK, root->CreateStorage(u"T", kRW, 0, 0, &sub));
  STATSTG st;
  ASSERT_EQ(S_OK, root->Stat(&st, STATFLAG_DEFAULT));
  // For the root, Stat gives the path of the file, as a root has no element name.
  EXPECT_EQ(dir.File("r.stg"), PfUtf16ToUtf8(st.pwcsName));
  CoTaskMemFree(st.pwcsName);
  // The stream and the sub-storage are still held here. They do not keep the document open; they
  // stay valid objects that only report STG_E_REVERTED.
  root.Reset();
  ULONG n;
  EXPECT_EQ(STG_E_REVERTED, s->Write("a", 1, &n));
  EXPECT_EQ(STG_E_REVERTED, sub->Stat(&st, STATFLAG_NONAME));
}

TEST(Storage, TemporaryDocfileGoesOnRelease) {
  Ptr<IStorage> root;
  // With a null name the library picks the path, and Stat on the root is the way to learn it, so
  // it has to be asked before the release.
  ASSERT_EQ(S_OK, StgCreateDocfile(nullptr, STGM_CREATE | kRW | STGM_DELETEONRELEASE, 0, &root));
  STATSTG st;
  ASSERT_EQ(S_OK, root->Stat(&st, STATFLAG_DEFAULT));
  std::string path = PfUtf16ToUtf8(st.pwcsName);
  CoTaskMemFree(st.pwcsName);
  // The file is there from the start, before anything is written to the root.
  EXPECT_TRUE(fs::exists(path));
  ASSERT_EQ(S_OK, PutStream(root.get(), "A", Bytes(3, 1)));
  root.Reset();
  EXPECT_FALSE(fs::exists(path));
}

// The framework's stream file: an archive written into "Contents" and read back.
TEST(OleStreamFile, CarriesAnArchive) {
  TempDir dir;
  std::string path = dir.File("arc.stg");
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW | STGM_TRANSACTED, 0, &root));
    COleStreamFile file;
    CFileException error;
    ASSERT_TRUE(file.CreateStream(root.get(), "Contents",
                                  CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate, &error));
    CArchive ar(&file, CArchive::store);
    ar << CString("QZMF") << LONG(4);
    // 3000 values of 2 bytes are 6000 bytes, enough to put the stream over the 4096-byte limit of
    // the mini-stream.
    for (int i = 0; i < 3000; ++i) ar << WORD(i);
    // Closing the archive flushes what it still buffers into the stream; the length and position
    // compared next are only final after that.
    ar.Close();
    EXPECT_EQ(file.GetLength(), file.GetPosition());
    file.Close();
    ASSERT_EQ(S_OK, root->Commit(STGC_ONLYIFCURRENT));
  }
  Ptr<IStorage> root;
  ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &root));
  COleStreamFile file;
  CFileException error;
  // A failed open returns false and fills in error without throwing. It leaves the file object
  // unopened, so the same one serves for the next open.
  ASSERT_FALSE(file.OpenStream(root.get(), "Missing", CFile::modeRead | CFile::shareExclusive, &error));
  EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
  EXPECT_EQ(STG_E_FILENOTFOUND, error.m_lOsError);
  ASSERT_TRUE(file.OpenStream(root.get(), "CONTENTS", CFile::modeRead | CFile::shareExclusive, &error));
  CFileStatus status;
  ASSERT_TRUE(file.GetStatus(status));
  // The status carries the name stored in the document and not the "CONTENTS" passed to the open.
  EXPECT_STREQ("Contents", status.m_szFullName);
  EXPECT_EQ(file.GetLength(), status.m_size);
  CArchive ar(&file, CArchive::load);
  CString magic;
  LONG version;
  // Must follow the order and types of the store above, as the archive keeps no marks between
  // plain values.
  ar >> magic >> version;
  EXPECT_EQ(CString("QZMF"), magic);
  EXPECT_EQ(4, version);
  WORD w = 0;
  for (int i = 0; i < 3000; ++i) ar >> w;
  // w keeps only the last value read. A value lost or added on the way would shift the sequence
  // and leave something other than 2999.
  EXPECT_EQ(2999, w);
  ar.Close();
  // A stream whose element is gone throws the file exception of its result.
  ASSERT_EQ(S_OK, root->DestroyElement(u"Contents"));
  char buf[4];
  try {
    // Unlike the failed open above, a failed read has no error parameter to fill and reports by
    // throwing.
    file.Read(buf, 4);
    ADD_FAILURE() << "no exception";
  } catch (CFileException* e) {
    EXPECT_EQ(STG_E_REVERTED, e->m_lOsError);
    // These exceptions are thrown as pointers, and whoever catches one ends its life with Delete.
    e->Delete();
  }
  try {
    AfxThrowOleException(STG_E_SHAREVIOLATION);
  } catch (COleException* e) {
    // Process turns a caught exception back into a result code, here the very one that was thrown.
    EXPECT_EQ(STG_E_SHAREVIOLATION, COleException::Process(e));
    char text[100];
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
    e->Delete();
  }
}

}  // namespace

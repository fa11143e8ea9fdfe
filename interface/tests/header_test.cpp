// The header of the native file: each version's bytes read from fixtures,
// what is written, and the passwords kept as salted hashes.
#include <chrono>

#include "document_support.h"
#include "interface/document/MCOpusHeader.h"
#include "interface/document/MCPasswordHash.h"

using namespace doctest;

namespace {

// Little-endian byte fixtures.
struct B {
  Bytes b;
  B& raw(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  B& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((unsigned char)(v >> (8 * i)));
    return *this;
  }
  // A framework string of one-byte length.
  B& str(const std::string& s) {
    b.push_back((unsigned char)s.size());
    return raw(s);
  }
};

std::string HexOf(const std::vector<uint8_t>& v) { return Hex(Bytes(v.begin(), v.end()), v.size()); }

// Reads the header from the bytes; returns the bytes left, or -1 when the
// read throws.
long ReadHeader(const Bytes& bytes, MCOpusHeader& header) {
  Bytes copy = bytes;
  CMemFile file(copy.empty() ? nullptr : copy.data(), (UINT)copy.size());
  CArchive ar(&file, CArchive::load);
  try {
    header.Serialize(ar);
  } catch (CArchiveException* e) {
    e->Delete();
    ar.Abort();
    return -1;
  }
  const long left = (long)ar.GetBytesRemaining();
  ar.Close();
  return left;
}

Bytes WriteHeader(MCOpusHeader& header) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    header.Serialize(ar);
    ar.Close();
  }
  Bytes bytes((size_t)file.GetLength());
  file.SeekToBegin();
  file.Read(bytes.data(), (UINT)bytes.size());
  return bytes;
}

}  // namespace

TEST(PasswordHash, StandardVectors) {
  using namespace MCPasswordHash;
  EXPECT_EQ(HexOf(Sha256("abc", 3)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(HexOf(Sha256(two.data(), two.size())), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(HexOf(Sha256("", 0)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::vector<uint8_t> salt = {'s', 'a', 'l', 't'};
  EXPECT_EQ(HexOf(Pbkdf2("password", salt, 4096, 32)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
  const std::string longSalt = "saltSALTsaltSALTsaltSALTsaltSALTsalt";
  EXPECT_EQ(HexOf(Pbkdf2("passwordPASSWORDpassword", std::vector<uint8_t>(longSalt.begin(), longSalt.end()), 4096, 40)),
            "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
}

TEST(PasswordHash, RecordsAreSaltedAndChecked) {
  using namespace MCPasswordHash;
  EXPECT_TRUE(MakeRecord("").IsEmpty());
  const CString a = MakeRecord("secret"), b = MakeRecord("secret");
  EXPECT_NE(a, b) << "each record has its own salt";
  EXPECT_TRUE(IsRecord(a));
  EXPECT_EQ(a.Find("secret"), -1);
  EXPECT_TRUE(Matches(a, "secret"));
  EXPECT_TRUE(Matches(b, "secret"));
  EXPECT_FALSE(Matches(a, "Secret"));
  EXPECT_FALSE(Matches(a, ""));
  // Damaged records match nothing, and never take long.
  const auto start = std::chrono::steady_clock::now();
  for (const char* bad : {"", "secret", "pbkdf2-sha256$", "pbkdf2-sha256$99999999$00$00",
                          "pbkdf2-sha256$0$0011$00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
                          "pbkdf2-sha256$10$zz$00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
                          "pbkdf2-sha256$10$0011$0011"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsRecord(bad));
    EXPECT_FALSE(Matches(bad, "secret"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Each version's header from its bytes: the fields, what is left unread,
// and the passwords as records of the clear text.
TEST(Header, EachVersionFromFixtures) {
  const Bytes tail = {0xAA, 0xBB};
  struct Case {
    const char* name;
    Bytes bytes;
    int format, version;
    const char* password;  // the text the stored record must match; null: none
    int level, print;
    long left;
  };
  const Bytes block3 = B().str("creator").str("user").u32(0x5F000000).u32(3).u32(7).b;
  auto with = [&](Bytes head, const Bytes& rest) {
    head.insert(head.end(), rest.begin(), rest.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const CString record = MCPasswordHash::MakeRecord("creator");
  const CString userRecord = MCPasswordHash::MakeRecord("user");
  const Bytes block5 = B().str(record.str()).str(userRecord.str()).u32(0x5F000000).u32(3).u32(7).b;
  const std::vector<Case> cases = {
      {"OPUS", with(B().raw("OPUS").b, {}), 0, 0, nullptr, 0, -1, 2},
      {"version 1", with(B().raw("QZMF").u32(1).b, {}), 0, 1, nullptr, 0, -1, 2},
      {"version 2", with(B().raw("QZMF").u32(2).b, {}), 0, 2, nullptr, 0, -1, 2},
      {"version 3", with(B().raw("QZMF").u32(3).b, block3), 0, 3, "creator", 3, 7, 2},
      {"version 4", with(B().raw("QZMF").u32(4).b, block3), 0, 4, "creator", 3, 7, 2},
      {"version 5", with(B().raw("QZMF").u32(5).b, block5), 0, 5, "creator", 3, 7, 2},
      {"version 6", with(B().raw("QZMF").u32(6).b, block3), 0, 6, nullptr, 0, -1, (long)block3.size() + 2},
      {"other magic", with(B().raw("MThd").u32(6).b, {}), -1, -1, nullptr, 0, -1, 6},
      {"two bytes", B().raw("QZ").b, -1, -1, nullptr, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MCOpusHeader header;
    EXPECT_EQ(ReadHeader(c.bytes, header), c.left);
    EXPECT_EQ(header.GetFormat(), c.format);
    EXPECT_EQ(header.GetVersion(), c.version);
    EXPECT_EQ(header.GetProtectionLevel(), c.level);
    EXPECT_EQ(header.GetPrintCount(), c.print);
    if (c.password) {
      EXPECT_TRUE(MCPasswordHash::Matches(header.GetPassword(), c.password));
      EXPECT_TRUE(MCPasswordHash::Matches(header.GetUserID(), "user"));
      EXPECT_EQ(header.GetProtectionTime().GetTime(), 0x5F000000);
    } else {
      EXPECT_TRUE(header.GetPassword().IsEmpty());
      EXPECT_TRUE(header.GetUserID().IsEmpty());
    }
  }
  // Cut inside the protection block: the archive's end-of-file.
  MCOpusHeader header;
  EXPECT_EQ(ReadHeader(B().raw("QZMF").u32(4).str("creator").b, header), -1);
}

TEST(Header, WrittenForms) {
  // A new header: 22 bytes.
  MCOpusHeader header;
  EXPECT_EQ(Hex(WriteHeader(header), 100), "515a4d460400000000000000000000000000ffffffff");
  // An old version without passwords is written as it stands, with the block.
  header.SetVersion(2);
  EXPECT_EQ(Hex(WriteHeader(header), 100), "515a4d460200000000000000000000000000ffffffff");
  // Passwords: version 5, records only; read back, the same records.
  header.SetVersion(4);
  header.SetPassword("creator");
  header.SetUserID("user");
  header.SetProtectionLevel(MCOpusHeader::kOpen | MCOpusHeader::kPrint);
  const Bytes bytes = WriteHeader(header);
  EXPECT_EQ(Hex(bytes, 8), "515a4d4605000000");
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.find("creator"), std::string::npos);
  EXPECT_EQ(text.find("user"), std::string::npos);
  MCOpusHeader read;
  EXPECT_EQ(ReadHeader(bytes, read), 0);
  EXPECT_EQ(read.GetVersion(), 5);
  EXPECT_EQ(read.GetElementVersion(), 4);
  EXPECT_EQ(read.GetPassword(), header.GetPassword());
  EXPECT_EQ(read.GetUserID(), header.GetUserID());
  EXPECT_EQ(read.GetProtectionLevel(), 5);
}

class ProtectedDocument : public DocumentTest {};

// A protected document asks for its password before it opens, compares it
// with the stored hash, and is written back with hashes only.
TEST_F(ProtectedDocument, OpensOnlyWithThePassword) {
  MCOpusDoc* doc = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  Fill(*doc, 1, 1, 1);
  doc->GetHeader()->SetFormat(0);
  ASSERT_TRUE(doc->DoSave(Path("new.qzm").c_str()));
  doc->OnCloseDocument();
  Bytes contents = ContentsOf(Path("new.qzm"));
  ASSERT_EQ(Hex(contents, 22), "515a4d460400000000000000000000000000ffffffff");
  // The same document with a version-4 header in clear: open protected.
  const Bytes body(contents.begin() + 22, contents.end());
  Bytes old = B().raw("QZMF").u32(4).str("creator").str("letmein").u32(0).u32(MCOpusHeader::kOpen).u32(2).b;
  old.insert(old.end(), body.begin(), body.end());
  WriteCompound(Path("old.qzm"), old);

  // Wrong, then cancelled: refused.
  TheAnswers().passwords = {"wrong", ""};
  MCOpusDoc* read = new MCOpusDoc;
  EXPECT_FALSE(read->OnOpenDocument(Path("old.qzm").c_str()));
  EXPECT_EQ(TheAnswers().prompts, 1);
  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_NE(TheAnswers().asked[0].find("cannot be opened"), std::string::npos);
  delete read;

  // Wrong, then right: open.
  TheAnswers().Reset();
  TheAnswers().passwords = {"wrong", "letmein"};
  read = new MCOpusDoc;
  ASSERT_TRUE(read->OnOpenDocument(Path("old.qzm").c_str()));
  EXPECT_TRUE(TheAnswers().asked.empty());
  // Saved: version 5, and neither password in clear.
  ASSERT_TRUE(read->DoSave(Path("saved.qzm").c_str(), FALSE));
  read->OnCloseDocument();
  const Bytes saved = ContentsOf(Path("saved.qzm"));
  EXPECT_EQ(Hex(saved, 8), "515a4d4605000000");
  const std::string text(saved.begin(), saved.end());
  EXPECT_EQ(text.find("letmein"), std::string::npos);
  EXPECT_EQ(text.find("creator"), std::string::npos);

  // Version 5 asks again and takes the same password.
  TheAnswers().Reset();
  TheAnswers().passwords = {"letmein"};
  read = new MCOpusDoc;
  ASSERT_TRUE(read->OnOpenDocument(Path("saved.qzm").c_str()));
  EXPECT_EQ(TheAnswers().prompts, 1);
  EXPECT_TRUE(read->GetHeader()->VerifyOperation(MCOpusHeader::kEdit)) << "edit is not protected";
  read->OnCloseDocument();

  // The open bit without a user ID opens without a prompt.
  Bytes open = B().raw("QZMF").u32(4).str("").str("").u32(0).u32(MCOpusHeader::kOpen).u32(2).b;
  open.insert(open.end(), body.begin(), body.end());
  WriteCompound(Path("noid.qzm"), open);
  TheAnswers().Reset();
  read = new MCOpusDoc;
  ASSERT_TRUE(read->OnOpenDocument(Path("noid.qzm").c_str()));
  EXPECT_EQ(TheAnswers().prompts, 0);
  read->OnCloseDocument();
}

// Older versions open with a note; newer ones are refused.
TEST_F(ProtectedDocument, VersionsOfTheWholeFile) {
  MCOpusDoc* doc = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  doc->GetHeader()->SetFormat(0);
  ASSERT_TRUE(doc->DoSave(Path("new.qzm").c_str()));
  doc->OnCloseDocument();
  const Bytes contents = ContentsOf(Path("new.qzm"));
  const Bytes body(contents.begin() + 22, contents.end());
  for (int version : {6, 7, -1}) {
    SCOPED_TRACE(version);
    Bytes bytes = B().raw("QZMF").u32((uint32_t)version).str("").str("").u32(0).u32(0).u32(0).b;
    bytes.insert(bytes.end(), body.begin(), body.end());
    WriteCompound(Path("v.qzm"), bytes);
    TheAnswers().Reset();
    MCOpusDoc* read = new MCOpusDoc;
    EXPECT_FALSE(read->OnOpenDocument(Path("v.qzm").c_str()));
    ASSERT_EQ(TheAnswers().asked.size(), 1u);
    EXPECT_NE(TheAnswers().asked[0].find(version > 0 ? "newer version" : "cannot be opened"), std::string::npos);
    delete read;
  }
}

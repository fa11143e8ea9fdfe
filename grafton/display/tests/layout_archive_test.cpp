// The layout archive chain: manager, layouts, pages, systems, title records,
// as hand-written bytes of the current (file version 4) and the older
// (version 3) form; round trips; damaged and hostile archives refused.
#include <gtest/gtest.h>

#include "archive_support.h"
#include "display_support.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "interface/registry/MCRegistry.h"

namespace {

class LayoutArchiveTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    MCRegistry::s_strAppKey.Empty();
  }
  void TearDown() override {
    MCRegistry::s_strAppKey.Empty();
    ProfileTest::TearDown();
  }
};

// What a fixture layout holds; the hostile cases change one value.
struct Shape {
  int version = 4;
  unsigned pageCount = 1;
  unsigned trackCount = 2;  // track records of the system
  unsigned visibleCount = 2;
  int staffSize = 3;
  int tileColumns = 2;
  int tileRows = 1;
  unsigned fontCount = 1;
  int layoutType = 0;
};

ByteWriter& Str(ByteWriter& w, const char* s) {
  w.u8((unsigned)strlen(s));
  for (const char* p = s; *p; ++p) w.u8((BYTE)*p);
  return w;
}

void Count(ByteWriter& w, unsigned n) {
  if (n < 0xFFFF)
    w.u16(n);
  else
    w.u16(0xFFFF).u32(n);
}

void WriteLayout(ByteWriter& w, const Shape& s) {
  Count(w, s.pageCount);
  for (unsigned p = 0; p < std::min(s.pageCount, 1u); ++p) {
    w.u16(1);  // one system
    Count(w, s.trackCount);
    for (unsigned t = 0; t < std::min(s.trackCount, 2u); ++t) {
      if (s.version >= 4) {
        // delta 900, above 3, below 2; ledgers 4, 5, 6, lyric above 1, below 2, visible; word 2 kept
        w.u32(900 | 3u << 16 | 2u << 23).u32(4 | 5u << 6 | 6u << 12 | 1u << 18 | 2u << 24 | 1u << 30).u32(0xABCD);
      } else {
        // old record: delta 900, lyric below 2, above 3 | below 2, ledgers 70 (-> 63), 5, 6, visible
        w.u32(900 | 2u << 16 | 3u << 23).u32(2 | 70u << 7 | 5u << 14 | 6u << 21 | 1u << 28).u32(0);
      }
    }
    w.i32(10000).i32(-2500).i32(0).i32(-300);  // size, position
    w.u8(0x21);                                // type 1 (s.version 3: type 1, unused via bit 5)
    w.u16(4);                                  // measures
    w.u16(1);                                  // one title record
    w.u8(6).u8(1).u8(2).u8(3).i32(100).i32(-200).i32(3000).i32(-400);
    w.i32(0).i32(-17280);                      // background position
    w.u8(s.version >= 4 ? 0x62 : 0x69).u8(4);  // flags, systems per page
  }
  Count(w, s.visibleCount);
  for (unsigned i = 0; i < std::min(s.visibleCount, 2u); ++i) w.i32(i == 0 ? 1 : 0);
  Str(w, "Strings");
  w.u8(s.staffSize).i32(5).i32(3).u8(s.layoutType);
  w.i32(1080).i32(-2520);
  w.i32(1140).i32(-720).i32(-1080).i32(720);
  w.i32(1500).i32(-720).i32(-1080).i32(720);
  w.i32(s.tileColumns).i32(s.tileRows);
  if (s.version >= 4)
    w.u16(0x2ABC);
  else
    w.u8(0xFF);
  w.i32(5).i32(2).i32(10).i32(3);
  if (s.version < 4) w.u8(0x01);
  w.u16(9);                               // paper: A4
  w.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);  // spacing bytes
  w.u32(0x00112233);                      // staff colour
  if (s.version >= 4) {
    w.u8(7).u8(2);  // lyric above, title style
    Count(w, s.fontCount);
    for (unsigned i = 0; i < std::min(s.fontCount, 1u); ++i) Str(w, "Arial, -12, 0, 0, 0, 1");
  }
}

Bytes Manager(const Shape& s, unsigned layouts = 1) {
  ByteWriter w;
  Count(w, layouts);
  for (unsigned i = 0; i < std::min(layouts, 102u); ++i) WriteLayout(w, s);
  w.u16(0);  // no track layout
  return w.get();
}

}  // namespace

TEST_F(LayoutArchiveTest, CurrentFormReadAndWrittenBack) {
  ActiveVersion version(4);
  MCLayoutMgr mgr;
  const Bytes bytes = Manager(Shape());
  ASSERT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { mgr.Serialize(ar); }));
  ASSERT_EQ(1, mgr.GetNumberOfLayouts());
  MCLayout* l = mgr.GetLayout(0);
  EXPECT_EQ(CString("Strings"), l->GetName());
  EXPECT_EQ(3, l->GetStaffSize());
  EXPECT_EQ(5, l->GetSystemsPerPage());
  EXPECT_EQ(CPoint(1080, -2520), l->GetFirstSystemIndent());
  EXPECT_EQ(2, l->GetTileArrangment().nColumns);
  EXPECT_EQ(0x2ABC, l->GetOptions());
  EXPECT_EQ(9, l->GetPaperSize());
  EXPECT_EQ(6, l->GetLyricBelow());
  EXPECT_EQ(7, l->GetLyricAbove());
  EXPECT_EQ(2, l->GetTitlePageStyle());
  EXPECT_EQ(0x00112233u, l->GetStaffColor());
  EXPECT_EQ(CString("Arial, -12, 0, 0, 0, 1"), *l->GetFontString(0));
  MCPage* page = l->GetPage(0, 0);
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(l, page->GetLayout());
  EXPECT_EQ(2, page->GetPageType());
  EXPECT_EQ(1, page->GetJustify());
  EXPECT_EQ(1, page->IsSystemsPerPageOverride());
  EXPECT_EQ(4, page->GetSystemsPerPage(0));
  EXPECT_EQ(6, page->GetTitles()[0].slot);
  EXPECT_EQ(CSize(3000, -400), page->GetTitles()[0].size);
  MCSystem* sys = page->GetSystem(0, 0);
  EXPECT_EQ(1, sys->GetSystemType());
  EXPECT_EQ(4, sys->GetNumberOfMeasures());
  EXPECT_EQ(6, sys->GetLedgersBetweenStaff(1));
  EXPECT_EQ(2, sys->GetLyricDeltaBelow(0));
  EXPECT_EQ(0xABCDu, sys->GetTrackInfo(1)->w[2]);
  // Written back: the same bytes, every stored field kept.
  EXPECT_EQ(bytes, StoreBytes([&](CArchive& ar) { mgr.Serialize(ar); }));
}

TEST_F(LayoutArchiveTest, OlderFormConverted) {
  ActiveVersion version(3);
  MCLayoutMgr mgr;
  Shape s;
  s.version = 3;
  ASSERT_EQ(0u, LoadBytes(Manager(s), [&](CArchive& ar) { mgr.Serialize(ar); }));
  MCLayout* l = mgr.GetLayout(0);
  ASSERT_NE(nullptr, l);
  // Options 0xFF and the second byte 0x01: bits 0-6 set, portrait, keys and
  // courtesy shown, paginate, page number location 0.
  EXPECT_EQ(1, l->GetMultiRests());
  EXPECT_EQ(1, l->GetFlipPages());
  EXPECT_EQ(0, l->GetPageOrientation());
  EXPECT_EQ(1, l->GetDisplayKeysClefs());
  EXPECT_EQ(1, l->GetDisplayCourtesyKeysClefs());
  EXPECT_EQ(1, l->IsPaginate());
  EXPECT_EQ(0, l->GetPageNumLocation());
  EXPECT_EQ(0, l->GetLyricAbove());
  EXPECT_EQ(0, l->GetNumberOfFonts());
  MCPage* page = l->GetPage(0, 0);
  // Old page flags 0x69: type 9 reads 0, unused, override; titles dirty, spread.
  EXPECT_EQ(0, page->GetPageType());
  EXPECT_EQ(1, page->IsUnused());
  EXPECT_EQ(1, page->IsSystemsPerPageOverride());
  EXPECT_EQ(1, page->IsTitlePageDirty());
  EXPECT_EQ(3, page->GetJustify());
  MCSystem* sys = page->GetSystem(0, 0);
  EXPECT_EQ(63, sys->GetLedgersAboveStaff(0));  // 70 does not fit six bits
  EXPECT_EQ(5, sys->GetLedgersBelowStaff(0));
  EXPECT_EQ(6, sys->GetLedgersBetweenStaff(0));
  EXPECT_EQ(3, sys->GetAboveStaffDelta(0));
  EXPECT_EQ(2, sys->GetBelowStaffDelta(0));
  EXPECT_EQ(2, sys->GetLyricDeltaBelow(0));
  EXPECT_EQ(0, sys->GetLyricDeltaAbove(0));
  EXPECT_EQ(900, sys->GetStaffOffset(0));
  EXPECT_EQ(1, sys->IsTrackVisible(1));

  // A track layout never paginates.
  s.layoutType = 1;
  MCLayoutMgr other;
  ASSERT_EQ(0u, LoadBytes(Manager(s), [&](CArchive& ar) { other.Serialize(ar); }));
  EXPECT_EQ(0, other.GetLayout(0)->IsPaginate());
}

// Damaged counts and values fail the load with an archive error and leave
// the manager without layouts; nothing is read past the data.
TEST_F(LayoutArchiveTest, HostileArchivesRefused) {
  ActiveVersion version(4);
  struct Case {
    const char* name;
    Shape shape;
    unsigned layouts;
  };
  std::vector<Case> cases;
  cases.push_back({"102 layouts", Shape(), 102});
  Shape s;
  s.staffSize = 9;
  cases.push_back({"staff size 9", s, 1});
  s = Shape();
  s.tileColumns = 0;
  cases.push_back({"zero tile columns", s, 1});
  s = Shape();
  s.tileRows = -3;
  cases.push_back({"negative tile rows", s, 1});
  s = Shape();
  s.pageCount = 0x7FFFFFFF;
  cases.push_back({"huge page count", s, 1});
  s = Shape();
  s.trackCount = 0xFFFFFFF0;
  cases.push_back({"huge track record count", s, 1});
  s = Shape();
  s.visibleCount = 0x40000000;
  cases.push_back({"huge visible count", s, 1});
  s = Shape();
  s.fontCount = 0x20000000;
  cases.push_back({"huge font count", s, 1});
  cases.push_back({"huge layout count", Shape(), 0x7FFFFFFF});
  for (const Case& c : cases) {
    MCLayoutMgr mgr;
    CArray<int, int&> v;
    mgr.AddLayout("kept?", v, -1, -1, -1, 0);
    const Bytes bytes = Manager(c.shape, c.layouts);
    EXPECT_NE(-1, ArchiveFailure([&] { LoadBytes(bytes, [&](CArchive& ar) { mgr.Serialize(ar); }); })) << c.name;
    EXPECT_EQ(0, mgr.GetNumberOfLayouts()) << c.name;
  }
  // Cut short anywhere: refused.
  const Bytes whole = Manager(Shape());
  for (size_t n = 0; n < whole.size(); n += 7) {
    MCLayoutMgr mgr;
    const Bytes part(whole.begin(), whole.begin() + (long)n);
    EXPECT_NE(-1, ArchiveFailure([&] { LoadBytes(part, [&](CArchive& ar) { mgr.Serialize(ar); }); })) << n;
  }
}

TEST_F(LayoutArchiveTest, RoundTripOfBuiltLayouts) {
  ActiveVersion version(4);
  MCLayoutMgr mgr;
  mgr.AddDefaultTrackLayout(2, 0);
  mgr.AddDefaultPageLayout(2, 0);
  MCLayout* l = mgr.GetLayout(0);
  l->InitFonts();
  l->SetViewStyle(2);
  l->SetUpdatePages(1);
  l->AddPage(1, 3, -1, 4);
  l->GetPage(1, 0)->AddTitlePageText(CSize(10, -20), 1);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { mgr.Serialize(ar); });
  MCLayoutMgr back;
  ASSERT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar); }));
  EXPECT_EQ(bytes, StoreBytes([&](CArchive& ar) { back.Serialize(ar); }));
  MCLayout* b = back.GetLayout(0);
  EXPECT_EQ(0, b->GetViewStyle());  // not stored
  EXPECT_EQ(0, b->IsUpdatePages());
  EXPECT_EQ(2, b->GetNumberOfVirtualPages());
  EXPECT_EQ(3, b->GetPage(1, 0)->GetSystemsPerPage(1));
  EXPECT_EQ(CString("Track Layout 1"), back.GetTrackLayout(0)->GetName());
}

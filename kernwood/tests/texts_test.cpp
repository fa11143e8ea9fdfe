// Texts, lyrics and frames: point sizes and places by text type, lines,
// style bits, copies and comparisons, archive records (old lyrics from byte
// fixtures), and frames with and without an embedded item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "support.h"

// Stands in for the user interface's embedded-object item, which this
// library only knows by name.
class COleClientItem : public CObject {
  DECLARE_SERIAL(COleClientItem)
 public:
  // Constructor and destructor keep s_live equal to the number of items that exist, so a test can
  // tell a leaked or twice deleted item from one that went with its frame.
  COleClientItem() { ++s_live; }
  ~COleClientItem() override { --s_live; }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << m_nValue;
    else
      ar >> m_nValue;
  }
  int m_nValue = 0;
  static int s_live;
};
IMPLEMENT_SERIAL(COleClientItem, CObject, 1)
int COleClientItem::s_live = 0;

namespace texts_test {

namespace {

// The functions are, in order, item to archived object, archived object back to item, and
// disposal. The cast back is a dynamic_cast, so an object of another class gives null instead of a
// wrongly typed pointer.
const ECFrameItemClass kTestItems = {
    RUNTIME_CLASS(COleClientItem),
    [](COleClientItem* item) -> CObject* { return item; },
    [](CObject* object) -> COleClientItem* { return dynamic_cast<COleClientItem*>(object); },
    [](COleClientItem* item) { delete item; },
};

// Installs the stand-in item class for the scope.
class TestItemClass {
 public:
  // SetItemClass hands back the class it replaces. Keeping that lets the destructor restore it,
  // even when an ASSERT leaves the test early.
  TestItemClass() : m_previous(ECFrame::SetItemClass(&kTestItems)) {}
  ~TestItemClass() { ECFrame::SetItemClass(m_previous); }

 private:
  const ECFrameItemClass* m_previous;
};

// Goes through the pointer operators, so the class is stored with the object and loading creates a
// new one, which the caller must delete. Calling Serialize directly, as other tests here do,
// handles the object's fields alone.
template <class T>
T* RoundTrip(T* e) {
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << e; });
  // Stays null if loading creates nothing, which is why callers assert on the result before they
  // dereference it.
  T* back = nullptr;
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }), 0u);
  return back;
}

// Passes the return value of GetParentTypes out through result, and copies the types into a
// std::vector so that they compare directly with a list of ids.
std::vector<int> ParentsOf(ECBase& e, int* result) {
  CArray<int, int> types;
  *result = e.GetParentTypes(types);
  std::vector<int> ids;
  for (INT_PTR i = 0; i < types.GetSize(); ++i) ids.push_back(types[i]);
  return ids;
}

}  // namespace

TEST(ECText, TypesDecideSizePlaceAndTitlePage) {
  struct {
    int type;
    int size;
    bool titlePage;
    std::vector<int> parents;
    const char* name;
  } rows[] = {
      {0, 10, false, {55}, ""},
      {1, 9, true, {17}, "Copyright Information"},
      {2, 10, false, {}, "Sequence Name"},
      {3, 10, true, {55}, "Track Name"},
      {4, 10, true, {55}, "Instrument Name"},
      {5, 10, false, {17}, "Marker"},
      {6, 10, false, {17}, "Cue Point"},
      {7, 12, true, {17}, "Dedication Information"},
      {8, 24, true, {17}, "Title"},
      {9, 14, true, {17}, "Subtitle"},
      {10, 10, true, {17}, "Composer"},
      {13, 24, true, {17}, "Opus Number"},
      {14, 12, false, {17}, "Rehearsal Number"},
      {15, 12, false, {17}, "Rehearsal Letter"},
      {16, 12, true, {17}, "Subject Header"},
      {20, 10, true, {17}, "Tune"},
      {21, 10, false, {}, ""},  // beyond the table: the size of plain text
      {255, 10, false, {}, ""},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(ECText::GetDefaultPointSize((BYTE)r.type), r.size);
    EXPECT_EQ(ECText::IsTitlePageText((BYTE)r.type), r.titlePage ? 1 : 0);
    ECText text((BYTE)r.type, CString("x"));
    EXPECT_EQ(text.GetPointSize(), r.size);
    EXPECT_FALSE(text.IsBold() || text.IsItalic() || text.IsUnderline());
    int result;
    EXPECT_EQ(ParentsOf(text, &result), r.parents);
    // The return value tells whether the type has parents at all: 1 for type 8 with {17}, 0 for
    // type 2 with an empty list.
    EXPECT_EQ(result, r.parents.empty() ? 0 : 1);
    EXPECT_EQ(GetEventString(&text), r.name);
  }
  ECText plain;
  EXPECT_EQ(plain.GetTextType(), 0);
  EXPECT_EQ(plain.GetPointSize(), 10);
  EXPECT_EQ(plain.GetText(), "");
}

TEST(ECText, ChangedDefaultSizeCountsForNewTextsOnly) {
  ECText before(8, CString("Sonata"));
  ECText::SetDefaultPointSize(8, 30);
  ECText after(8, CString("Sonata"));
  ECText::SetDefaultPointSize(200, 50);  // no such type: ignored
  EXPECT_EQ(ECText::GetDefaultPointSize(200), 10);
  // The default sizes are shared by the whole process, so 24 goes back before the checks.
  // Otherwise the table test, which expects 24 for type 8, would depend on the order of the tests.
  ECText::SetDefaultPointSize(8, 24);
  // The size is fixed when the text is constructed: this one was built under 24 and keeps it,
  // while the later one took 30.
  EXPECT_EQ(before.GetPointSize(), 24);
  EXPECT_EQ(after.GetPointSize(), 30);
}

TEST(ECText, LinesAndStyle) {
  // Either \r or \n ends a line and empty lines are dropped, so the four break characters in the
  // first row yield two lines, not three.
  struct {
    const char* text;
    std::vector<std::string> lines;
  } rows[] = {
      {"Allegro\r\n\r\nvivace", {"Allegro", "vivace"}},
      {"", {}},
      {"\n\r\n", {}},
      {"one\ntwo\rthree\n", {"one", "two", "three"}},
      {"single", {"single"}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.text);
    ECText text(0, CString(r.text));
    CStringArray lines;
    // An entry already in the array must be gone afterwards, since GetTextLines replaces the
    // contents and does not append.
    lines.Add(CString("left over"));
    EXPECT_EQ(text.GetTextLines(lines), (int)r.lines.size());
    std::vector<std::string> got;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) got.push_back(lines[i].str());
    EXPECT_EQ(got, r.lines);
  }

  ECText text;
  // 3 is binary 11, whose low bit is set, so bold reads back as 1; 2 is binary 10, so italic reads
  // back as 0.
  text.SetBold(3);
  text.SetItalic(2);  // the low bit only
  text.SetUnderline(1);
  // The size is held in one byte: 0x12C (300) loses its high part and reads back as 0x2C (44).
  text.SetPointSize(0x12C);
  EXPECT_EQ(text.IsBold(), 1);
  EXPECT_EQ(text.IsItalic(), 0);
  EXPECT_EQ(text.IsUnderline(), 1);
  EXPECT_EQ(text.GetPointSize(), 0x2C);
}

TEST(ECText, CopiesAndComparisons) {
  ECText a(10, CString("J. Doe"));
  a.SetBold(1);
  a.SetVoiceTrack(1, 3);
  MCTime t(2.0f);
  a.SetTime(&t);
  ECText b;
  // Copy brings the text, style and voice track but not the time, and equality holds although the
  // times differ.
  b.Copy(&a);
  EXPECT_TRUE(b == a);
  EXPECT_EQ(b.GetVoiceTrack()->GetValue(), a.GetVoiceTrack()->GetValue());
  EXPECT_EQ(*b.GetTime(), MCTime::TimeNull());
  b.GetText() = "j. doe";  // character for character
  EXPECT_TRUE(b != a);

  ECLyric la(CString("la"));
  // 70 is 64 + 6 and only the 6 is kept. The verse is read again after SetAuxType to show that
  // setting one leaves the other alone.
  la.SetVerse(70);
  EXPECT_EQ(la.GetVerse(), 6);
  la.SetAuxType(7);
  EXPECT_EQ(la.GetAuxType(), 3);
  EXPECT_EQ(la.GetVerse(), 6);
  MCTime half(0.5f);
  la.SetDuration(&half);
  ECLyric lb;
  lb.Copy(&la);
  EXPECT_EQ(lb.GetVerse(), 6);
  EXPECT_EQ(lb.GetAuxType(), 3);
  EXPECT_EQ(*lb.GetDuration(), MCTime(0.0f));  // not the duration
  EXPECT_TRUE(lb != la);
  lb.SetDuration(&half);
  EXPECT_TRUE(lb == la);

  ECLyricBlock block(CString("words"));
  ECLyricBlock copy(block);
  EXPECT_TRUE(copy == block);
  EXPECT_EQ(block.GetEventId(), 31);
  int result;
  EXPECT_EQ(ParentsOf(block, &result), std::vector<int>{44});
  EXPECT_EQ(ParentsOf(la, &result), std::vector<int>{32});
  EXPECT_EQ(GetEventString(&la), "Lyric");
}

TEST(ECText, RecordsAndRoundTrips) {
  ActiveVersion version(4);
  ECText text(8, CString("Klänge über 寺"));
  text.SetItalic(1);
  ECText* t = RoundTrip(&text);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(*t == text);
  EXPECT_EQ(t->GetStyle(), text.GetStyle());
  delete t;

  // The style bits without meaning are kept as they stand.
  ByteWriter w;
  // Base flags, time and word come first, then type 5, length 2 and the letters. In the style
  // value the low byte 0x05 has bits 0 and 2 set, for bold and underline, with bit 1 for italic
  // clear. The next byte, 0x0C, is the point size 12.
  w.u8(0).u8(0).f32(1.0f).u16(0x7FFF).u8(5).u8(2).u8('A').u8('B').u32(0xAB0F0C05);
  ECText marker;
  EXPECT_EQ(LoadBytes(w.get(), [&](CArchive& ar) { marker.Serialize(ar); }), 0u);
  EXPECT_EQ(marker.GetTextType(), 5);
  EXPECT_EQ(marker.GetText(), "AB");
  EXPECT_EQ(marker.GetPointSize(), 0x0C);
  EXPECT_EQ(marker.IsBold(), 1);
  EXPECT_EQ(marker.IsItalic(), 0);
  EXPECT_EQ(marker.IsUnderline(), 1);
  const Bytes again = StoreBytes([&](CArchive& ar) { marker.Serialize(ar); });
  EXPECT_EQ(again, w.get());

  ECLyric lyric(CString("Ky"));
  lyric.SetVerse(2);
  lyric.SetAuxType(1);
  MCTime len(1.5f);
  lyric.SetDuration(&len);
  ECLyric* l = RoundTrip(&lyric);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(*l == lyric);
  delete l;
  ECLyricBlock block(CString("Kyrie eleison"));
  ECLyricBlock* b = RoundTrip(&block);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(*b == block);
  delete b;
}

TEST(ECText, OldLyricRecords) {
  // A version 1 record has one more leading byte than version 0. Neither holds lyric fields, so
  // the verse must come out as 1, and the aux type and duration as 0.
  for (int v : {0, 1}) {
    SCOPED_TRACE(v);
    ActiveVersion version(v);
    ByteWriter w;
    w.u8(0);
    if (v >= 1) w.u8(0);
    w.f32(3.0f).u16(0x7FFF).u8(0).u8(2).u8('l').u8('a').u32(0x0A00);  // the text's record only
    ECLyric lyric;
    EXPECT_EQ(LoadBytes(w.get(), [&](CArchive& ar) { lyric.Serialize(ar); }), 0u);
    EXPECT_EQ(lyric.GetText(), "la");
    EXPECT_EQ(lyric.GetVerse(), 1);
    EXPECT_EQ(lyric.GetAuxType(), 0);
    EXPECT_EQ(*lyric.GetDuration(), MCTime(0.0f));
    EXPECT_EQ(*lyric.GetTime(), MCTime(3.0f));
  }
}

TEST(ECFrame, WithoutAnItem) {
  ActiveVersion version(4);
  // 0x85 is 0x80 + 5, and the top bit does not become part of the frame type.
  ECFrame frame(0x85);
  EXPECT_EQ(frame.GetFrameType(), 5);
  EXPECT_EQ(frame.GetClientItem(), nullptr);
  EXPECT_EQ(frame.GetEventId(), 25);
  int result;
  EXPECT_EQ(ParentsOf(frame, &result), std::vector<int>{44});
  // The record: the kind byte, then the null tag for the missing item.
  const Bytes own = StoreBytes([&](CArchive& ar) { frame.Serialize(ar); });
  // A bare base element is stored just for its length, which marks where the frame's own bytes
  // begin.
  ECWithTime base;
  const Bytes head = StoreBytes([&](CArchive& ar) { base.Serialize(ar); });
  EXPECT_EQ(Bytes(own.begin() + (long)head.size(), own.end()), (Bytes{0x05, 0x00, 0x00}));
  ECFrame* back = RoundTrip(&frame);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(*back == frame);
  delete back;
  ECFrame copy(frame);
  EXPECT_TRUE(copy == frame);

  // An item in a document while no container has installed its class is
  // refused, as an unknown class would be.
  COleClientItem* item = new COleClientItem;
  Bytes withItem;
  {
    TestItemClass items;
    frame.SetClientItem(item);
    withItem = StoreBytes([&](CArchive& ar) { frame.Serialize(ar); });
    // The item is detached before it is deleted below, so the frame is not left pointing at freed
    // memory.
    frame.SetClientItem(nullptr);
  }
  delete item;
  ECFrame refused;
  EXPECT_EQ(ArchiveFailure([&] { LoadBytes(withItem, [&](CArchive& ar) { refused.Serialize(ar); }); }),
            CArchiveException::badClass);
}

TEST(ECFrame, EmbeddedItemIsOwnedAndNeverShared) {
  ActiveVersion version(4);
  // Declared before the frames, so it is destroyed after those on the stack and the item class
  // stays installed for as long as they exist.
  TestItemClass items;
  const int live = COleClientItem::s_live;
  ECFrame* frame = new ECFrame(3);
  COleClientItem* item = new COleClientItem;
  item->m_nValue = 42;
  frame->SetClientItem(item);

  ECFrame* back = RoundTrip(frame);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetFrameType(), 3);
  ASSERT_NE(back->GetClientItem(), nullptr);
  EXPECT_NE(back->GetClientItem(), item);
  EXPECT_EQ(back->GetClientItem()->m_nValue, 42);
  EXPECT_TRUE(*back != *frame);  // not the very same item

  // Copying leaves the item behind, by constructor and by Copy alike. Two frames owning one item
  // would both delete it.
  ECFrame copy(*frame);
  EXPECT_EQ(copy.GetClientItem(), nullptr);
  EXPECT_TRUE(copy != *frame);
  ECFrame target;
  target.Copy(frame);
  EXPECT_EQ(target.GetClientItem(), nullptr);
  // A frame assigned to keeps its own item.
  back->Copy(&copy);
  ASSERT_NE(back->GetClientItem(), nullptr);
  EXPECT_EQ(back->GetClientItem()->m_nValue, 42);

  // The two are the original item and the one loaded into back; the copies added none. Deleting
  // both frames must bring the count down to where it started.
  EXPECT_EQ(COleClientItem::s_live, live + 2);
  delete back;
  delete frame;
  EXPECT_EQ(COleClientItem::s_live, live);

  // A reference to an object that is no item is refused.
  CByteArray notItem;
  ByteWriter w;
  // A valid frame start of base fields and kind 1, followed by a serialized CByteArray where the
  // item belongs.
  w.u8(0).u8(0).f32(0.0f).u16(0x7FFF).u8(1);
  const Bytes record = w.bytes(StoreBytes([&](CArchive& ar) { ar << &notItem; })).get();
  ECFrame wrong;
  EXPECT_EQ(ArchiveFailure([&] { LoadBytes(record, [&](CArchive& ar) { wrong.Serialize(ar); }); }),
            CArchiveException::badClass);
  EXPECT_EQ(wrong.GetClientItem(), nullptr);
}

}  // namespace texts_test

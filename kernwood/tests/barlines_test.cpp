// Barlines, brackets and flow-control marks: fields, copies, archive records
// (old ones from byte fixtures), and the bracket's group id and the mark's
// text, which their records have no room for, kept through saving.
#include <gtest/gtest.h>

#include "kernwood/kinds/ECBarline.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/DCKeptValues.h"
#include "support.h"

namespace barlines_test {

namespace {

// The bytes an element writes after the record of its base part.
template <class Base>
Bytes OwnRecord(ECBase& e) {
  Base base;
  const Bytes all = StoreBytes([&](CArchive& ar) { e.Serialize(ar); });
  const Bytes head = StoreBytes([&](CArchive& ar) { base.Serialize(ar); });
  return Bytes(all.begin() + (long)head.size(), all.end());
}

template <class T>
T* RoundTrip(T* e) {
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << e; });
  T* back = nullptr;
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { ar >> back; }), 0u);
  return back;
}

int OnlyParent(ECBase& e) {
  CArray<int, int> types;
  if (e.GetParentTypes(types) != 1 || types.GetSize() != 1) return -1;
  return types[0];
}

}  // namespace

TEST(ECBarline, FieldsAndRecords) {
  ActiveVersion version(4);
  ECBarline barline;
  EXPECT_EQ(barline.GetBarlineType(), 0);
  EXPECT_EQ(barline.GetBarlinePos(), 0);
  barline.SetBarlineType(0x45);  // low 6 bits
  barline.SetBarlinePos(6);      // low 2 bits
  EXPECT_EQ(barline.GetBarlineType(), 5);
  EXPECT_EQ(barline.GetBarlinePos(), 2);
  EXPECT_EQ(OwnRecord<ECBase>(barline), Bytes{0x85});
  EXPECT_EQ(barline.GetEventId(), 5);
  EXPECT_EQ(OnlyParent(barline), 16);
  EXPECT_EQ(GetEventString(&barline), "Barline");

  ECBarline copy(barline), other;
  EXPECT_TRUE(copy == barline);
  other.Copy(&barline);
  EXPECT_TRUE(other == barline);
  other.SetBarlinePos(1);
  EXPECT_TRUE(other != barline);
  ECBarline* back = RoundTrip(&barline);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(*back == barline);
  delete back;

  struct {
    int version;
    Bytes fields;
    int type, pos;
  } old[] = {{1, {0x45, 6}, 5, 2}, {0, {0x3F, 3}, 63, 3}, {3, {0x85}, 5, 2}};
  for (auto& o : old) {
    SCOPED_TRACE(o.version);
    ActiveVersion v(o.version);
    ECBarline read;
    EXPECT_EQ(LoadBytes(ByteWriter().u8(0).bytes(o.fields).get(), [&](CArchive& ar) { read.Serialize(ar); }), 0u);
    EXPECT_EQ(read.GetBarlineType(), o.type);
    EXPECT_EQ(read.GetBarlinePos(), o.pos);
  }
}

TEST(ECBrac, FieldsAndRecords) {
  ActiveVersion version(4);
  ECBrac brac(0x81);
  EXPECT_EQ(brac.GetBracType(), 1);
  EXPECT_EQ(brac.GetPrimary(), 0);
  EXPECT_EQ(brac.GetGroupID(), 0);
  EXPECT_EQ(brac.GetEventId(), 8);
  EXPECT_EQ(OnlyParent(brac), 16);
  EXPECT_EQ(OwnRecord<ECBase>(brac), Bytes{0x01});
  brac.SetGroupID(7, 3);
  EXPECT_EQ(brac.GetGroupID(), 7);
  EXPECT_EQ(brac.GetPrimary(), 1);
  brac.SetBracType(0xFF);
  EXPECT_EQ(brac.GetBracType(), 0x7F);
  EXPECT_EQ(brac.GetPrimary(), 1);

  ECBrac copy(brac), other(2);
  EXPECT_TRUE(copy == brac);
  other.Copy(&brac);
  EXPECT_TRUE(other == brac);
  other.SetGroupID(8, 1);
  EXPECT_TRUE(other != brac);

  for (int v : {0, 1, 3}) {
    ActiveVersion old(v);
    ECBrac read;
    EXPECT_EQ(LoadBytes(Bytes{0x00, 0x83}, [&](CArchive& ar) { read.Serialize(ar); }), 0u);
    EXPECT_EQ(read.GetBracType(), 3);
    EXPECT_EQ(read.GetPrimary(), 1);
    EXPECT_EQ(read.GetGroupID(), 0);
  }
}

TEST(ECBrac, GroupIdSurvivesSaving) {
  ActiveVersion version(4);
  ECBrac plain(2);
  plain.SetGroupID(0, 1);
  // Without a group id the element is written exactly as its record says.
  EXPECT_EQ(StoreBytes([&](CArchive& ar) { plain.Serialize(ar); }), (Bytes{0x00, 0x82}));

  ECBrac brac(2);
  brac.SetGroupID(200, 1);
  ECBrac* back = RoundTrip(&brac);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetGroupID(), 200);
  EXPECT_TRUE(*back == brac);
  // Its own record keeps its layout: the last byte is the type and flag.
  const Bytes bytes = StoreBytes([&](CArchive& ar) { brac.Serialize(ar); });
  EXPECT_EQ(bytes.back(), 0x82);
  delete back;

  // Back to 0: nothing is carried any more.
  brac.SetGroupID(0, 1);
  EXPECT_EQ(DCKeptValues::Find(brac.GetData()), nullptr);
  EXPECT_EQ(StoreBytes([&](CArchive& ar) { brac.Serialize(ar); }), (Bytes{0x00, 0x82}));
}

TEST(ECFlowControl, FieldsTextAndCopies) {
  ECFlowControl flow;
  EXPECT_EQ(flow.GetFlowControlType(), 0);
  EXPECT_EQ(flow.GetEndingNumber(), 1);
  EXPECT_EQ(flow.GetSequenceNumber(), 0);
  EXPECT_EQ(flow.GetText(), "");
  EXPECT_EQ(flow.GetEventId(), 24);
  EXPECT_EQ(OnlyParent(flow), 17);

  ECFlowControl dc(6);
  EXPECT_EQ(dc.GetEndingNumber(), 1);
  EXPECT_EQ(dc.GetText(), "D.C.");
  EXPECT_EQ(GetEventString(&dc), "D.C.");
  dc.SetText(CString("da capo"));
  EXPECT_EQ(dc.GetText(), "da capo");
  dc.SetText(CString());
  EXPECT_EQ(dc.GetText(), "D.C.");

  ECFlowControl a(2);
  a.SetEndingNumber(3);
  a.SetSequenceNumber(4);
  a.SetText(CString("1.-3."));
  a.SetVoiceTrack(14, 0);
  MCTime t(8.0f);
  a.SetTime(&t);
  ECFlowControl b;
  b.Copy(&a);
  EXPECT_TRUE(b == a);
  EXPECT_EQ(b.GetVoiceTrack()->GetValue(), a.GetVoiceTrack()->GetValue());
  EXPECT_EQ(*b.GetTime(), MCTime::TimeNull());
  ECFlowControl c(a);
  EXPECT_TRUE(c == a);
  EXPECT_EQ(*c.GetTime(), t);
  c.SetText(CString("1.-3.").MakeUpper() + "x");
  EXPECT_TRUE(c != a);
}

TEST(ECFlowControl, Records) {
  ActiveVersion version(4);
  struct {
    BYTE type;
    Bytes record;
  } rows[] = {
      {0, {0x00}},
      {2, {0x02, 0x03, 0x00, 0x00, 0x00}},   // the ending number
      {14, {0x0E, 0x04, 0x00, 0x00, 0x00}},  // the sequence number
      {6, {0x06}},
  };
  for (auto& r : rows) {
    SCOPED_TRACE((int)r.type);
    ECFlowControl flow(r.type);
    flow.SetEndingNumber(3);
    flow.SetSequenceNumber(4);
    EXPECT_EQ(OwnRecord<ECWithTimeChild>(flow), r.record);
    ECFlowControl* back = RoundTrip(&flow);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFlowControlType(), r.type);
    EXPECT_EQ(back->GetEndingNumber(), r.type == 2 ? 3 : 1);
    EXPECT_EQ(back->GetSequenceNumber(), r.type == 14 ? 4 : 0);
    delete back;
  }

  // Old documents: a version 0 ending holds one byte for its number.
  struct {
    int version;
    Bytes fields;
    int type, ending, sequence;
  } old[] = {{0, {0x02, 0x03}, 2, 3, 0}, {1, {0x02, 0x05, 0, 0, 0}, 2, 5, 0}, {0, {0x0E, 9, 0, 0, 0}, 14, 1, 9}};
  for (auto& o : old) {
    SCOPED_TRACE(o.version);
    ActiveVersion v(o.version);
    ByteWriter w;
    w.u8(0);
    if (o.version >= 1) w.u8(0);
    w.f32(4.0f).u16(0x7FFF).bytes(o.fields);
    ECFlowControl flow;
    EXPECT_EQ(LoadBytes(w.get(), [&](CArchive& ar) { flow.Serialize(ar); }), 0u);
    EXPECT_EQ(flow.GetFlowControlType(), o.type);
    EXPECT_EQ(flow.GetEndingNumber(), o.ending);
    EXPECT_EQ(flow.GetSequenceNumber(), o.sequence);
    EXPECT_EQ(*flow.GetTime(), MCTime(4.0f));
  }

  // An ending cut short is an archive error.
  ECFlowControl cut;
  EXPECT_EQ(ArchiveFailure([&] {
              LoadBytes(ByteWriter().u8(0).u8(0).f32(0).u16(0x7FFF).u8(2).u8(1).get(),
                        [&](CArchive& ar) { cut.Serialize(ar); });
            }),
            CArchiveException::endOfFile);
}

TEST(ECFlowControl, TextSurvivesSaving) {
  ActiveVersion version(4);
  ECFlowControl flow(7);
  flow.SetText(CString("D.C. al Fine (2x)"));
  ECFlowControl* back = RoundTrip(&flow);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetText(), "D.C. al Fine (2x)");
  EXPECT_TRUE(*back == flow);
  // The record after the element's part keeps its layout.
  const Bytes bytes = StoreBytes([&](CArchive& ar) { flow.Serialize(ar); });
  EXPECT_EQ(bytes.back(), 0x07);
  delete back;

  // Without a text of its own the mark is written exactly as its record
  // says: the element's 8 bytes and the type.
  ECFlowControl plain(5);
  EXPECT_EQ(StoreBytes([&](CArchive& ar) { plain.Serialize(ar); }),
            (Bytes{0x00, 0x00, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x7F, 0x05}));
}

}  // namespace barlines_test

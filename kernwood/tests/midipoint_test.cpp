/*
 * Puts MIDI points and envelopes through creation by id and by name, saving and loading, copying,
 * comparing and their range-checked setters. In the saving tests an event is made, timed and held,
 * written through a CArchive into bytes, read back as a second object and compared with the first
 * before both are let go. Round trips compare through getters and operators, while the byte tests
 * spell out the expected record by hand, so a mistake made alike in writing and reading still
 * shows. Held points are let go with Unref(1) and held envelopes with Dispose, while events that
 * were never held are deleted directly.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <type_traits>

#include "envelope_support.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/registry/EventRegistry.h"

namespace midipoint_test {

using namespace envelope;

namespace {

// Gives an event its time and, if it is a point, its value, then passes it through Held, so the
// caller has to let it go. The branch is settled at compile time from the static type T, so a kind
// outside ECEnvPoint needs no SetValue to be used here.
template <class T>
T* Timed(T* e, float time, float value = 5.0f) {
  MCTime t(time);
  e->SetTime(&t);
  if constexpr (std::is_base_of_v<ECEnvPoint, T>) e->SetValue(value);
  return Held(e);
}

// The point part that every point kind writes and reads back.
void ExpectSamePoint(ECEnvPoint* a, ECEnvPoint* b) {
  // Voice and track are compared as one packed word, the form in which the records hold them.
  EXPECT_EQ(TimeOf(a), TimeOf(b));
  EXPECT_EQ(a->GetVoiceTrack()->GetValue(), b->GetVoiceTrack()->GetValue());
  EXPECT_EQ(a->GetPointFlags(), b->GetPointFlags());
  EXPECT_EQ(a->GetValue(), b->GetValue());
}

// The size covers everything that storing e writes, the class header included. It is therefore
// used for differences: two events of one class have the same header, which cancels out.
size_t RecordSize(ECBase* e) {
  return StoreBytes([&](CArchive& ar) { ar << e; }).size();
}

}  // namespace

// Every kind of these families is made by name, and from its id where the
// registry makes that kind; each answers its own id and permitted parents.
TEST(MidiPoints, KindsAreCreatable) {
  // These ids all stand in byName below as well. The envelope ids checked in RangesAndParameters
  // (11, 19, 38, 42, 46, 48 and 52) are only in that longer list.
  const int byId[] = {9, 10, 18, 21, 33, 41, 43, 45, 47, 49, 56, 57, 62};
  for (int id : byId) {
    ECBase* e = CreateEvent(id);
    ASSERT_NE(e, nullptr) << id;
    EXPECT_EQ(e->GetEventId(), id);
    // The event was never passed to Held, so it is deleted directly instead of through Unref.
    delete e;
  }
  const int byName[] = {3,  4,  9,  10, 11, 18, 19, 21, 22, 23, 33, 34, 38, 39,
                        41, 42, 43, 45, 46, 47, 48, 49, 52, 53, 56, 57, 58, 62};
  for (int id : byName) {
    CRuntimeClass* cls = CRuntimeClass::FromName(GetEventClassName(id));
    ASSERT_NE(cls, nullptr) << id;
    // CreateObject returns a CObject pointer, null for a class without dynamic creation.
    // dynamic_cast turns both that null and an object outside ECBase into null, so the next
    // assertion catches either.
    ECBase* e = dynamic_cast<ECBase*>(cls->CreateObject());
    ASSERT_NE(e, nullptr) << id;
    EXPECT_EQ(e->GetEventId(), id);
    CArray<int, int> mine, listed;
    EXPECT_EQ(e->GetParentTypes(mine), 1) << id;
    GetEventParentTypes(id, listed);
    // The sizes must match before the loop, which indexes both arrays by the count of mine. The
    // order of the parent types has to agree too, not just the set.
    ASSERT_EQ(mine.GetSize(), listed.GetSize()) << id;
    for (INT_PTR i = 0; i < mine.GetSize(); ++i) EXPECT_EQ(mine[i], listed[i]) << id;
    delete e;
  }
  // Tempo marks and dynamics are named by their type.
  ECTempo* allegro = Held(new ECTempo);
  MCTime none(0.0f);
  allegro->SetTempoType(22, none);
  EXPECT_EQ(GetEventString(allegro), CString("rall."));
  ECDynamic* forte = Held(new ECDynamic(6, none));
  EXPECT_EQ(GetEventString(forte), CString("f"));
  allegro->Unref(1);
  forte->Unref(1);
}

TEST(MidiPoints, ArchiveRoundTripsOfEveryKind) {
  MCTime two(2.0f);
  // One row for each kind. make builds the event with its own fields filled in, and same compares
  // those fields after ExpectSamePoint has compared the shared ones. The casts inside same are
  // unchecked, so they must name a class that make really produces.
  struct Kind {
    const char* name;
    std::function<ECEnvPoint*()> make;
    std::function<void(ECEnvPoint*, ECEnvPoint*)> same;
  };
  // Shared by the rows whose kind derives from ECControlChange. The static_cast does not verify
  // this, so another kind must not use it.
  auto cc = [](ECEnvPoint* a, ECEnvPoint* b) {
    EXPECT_EQ(static_cast<ECControlChange*>(a)->GetControllerNum(),
              static_cast<ECControlChange*>(b)->GetControllerNum());
  };
  const Kind kinds[] = {
      {"control change", [] { return new ECControlChange(74); }, cc},
      {"bank MSB",
       [] {
         auto* p = new ECBankMSB;
         p->SetControllerNum(0);
         return p;
       },
       cc},
      {"bank LSB",
       [] {
         auto* p = new ECBankLSB;
         p->SetControllerNum(32);
         return p;
       },
       cc},
      {"pan",
       [] {
         auto* p = new ECPan;
         p->SetControllerNum(10);
         return p;
       },
       cc},
      {"channel mode",
       [] {
         auto* p = new ECChannelMode;
         p->SetChannelModeType(ECChannelMode::kOmniOffMono);
         return p;
       },
       [&](ECEnvPoint* a, ECEnvPoint* b) {
         // Capturing cc by reference is fine because the table and cc live in the same scope.
         cc(a, b);
         EXPECT_EQ(static_cast<ECChannelMode*>(b)->GetChannelModeType(),
                   static_cast<ECChannelMode*>(a)->GetChannelModeType());
       }},
      {"dynamic",
       [&] {
         auto* p = new ECDynamic(12, two);
         p->SetText(CString("poco a poco"));
         return p;
       },
       [](ECEnvPoint* a, ECEnvPoint* b) { EXPECT_TRUE(*static_cast<ECDynamic*>(a) == *static_cast<ECDynamic*>(b)); }},
      {"pedal", [&] { return new ECPedal(3, two); },
       [](ECEnvPoint* a, ECEnvPoint* b) { EXPECT_TRUE(*static_cast<ECPedal*>(a) == *static_cast<ECPedal*>(b)); }},
      {"transposition", [&] { return new ECTranspose(2, two); },
       [](ECEnvPoint* a, ECEnvPoint* b) {
         EXPECT_TRUE(*static_cast<ECTranspose*>(a) == *static_cast<ECTranspose*>(b));
       }},
      {"channel pressure", [] { return new ECChannelPressure; }, [](ECEnvPoint*, ECEnvPoint*) {}},
      {"pitch bend", [] { return new ECPitchBend; }, [](ECEnvPoint*, ECEnvPoint*) {}},
      {"poly pressure", [] { return new ECPolyPressure(61); },
       [](ECEnvPoint*, ECEnvPoint* b) { EXPECT_EQ(static_cast<ECPolyPressure*>(b)->GetKey(), 61); }},
      {"NRPN", [] { return new ECNRPNPoint(1, 8); },
       [](ECEnvPoint* a, ECEnvPoint* b) {
         EXPECT_TRUE(*static_cast<ECNRPNPoint*>(a) == *static_cast<ECNRPNPoint*>(b));
       }},
      {"RPN", [] { return new ECRPNPoint(0, 2); },
       [](ECEnvPoint* a, ECEnvPoint* b) { EXPECT_TRUE(*static_cast<ECRPNPoint*>(a) == *static_cast<ECRPNPoint*>(b)); }},
      {"program change",
       [] {
         auto* p = new ECProgramChange;
         // The bank bytes repeat the 3 and 5 packed into the value below. Loading rebuilds them
         // from that value, so a different pair would not come back.
         p->SetBankMSB(3);
         p->SetBankLSB(5);
         p->SetValue(ECPatchEnv::MakePatchValue(3, 5, 7));
         return p;
       },
       [](ECEnvPoint* a, ECEnvPoint* b) {
         EXPECT_TRUE(*static_cast<ECProgramChange*>(a) == *static_cast<ECProgramChange*>(b));
       }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    ECEnvPoint* made = k.make();
    // A point that has no value yet reports FLT_MAX and gets 100 instead. Any other value is
    // passed on unchanged, because Timed would otherwise overwrite it with its default of 5: the
    // program change keeps 3 * 16384 + 5 * 128 + 7 = 49799.
    ECEnvPoint* point = Timed(made, 3.5f, made->GetValue() == FLT_MAX ? 100.0f : made->GetValue());
    point->SetVoiceTrack(2, 7);
    point->SetStyle(1);
    point->SetAnchor(1);
    ECEnvPoint* back = RoundTrip(point);
    ASSERT_NE(back, nullptr);
    // Both pointers are plain ECEnvPoint here, so the runtime class is what shows that the archive
    // rebuilt the concrete kind, before the unchecked casts in same are applied.
    EXPECT_EQ(back->GetRuntimeClass(), point->GetRuntimeClass());
    ExpectSamePoint(point, back);
    k.same(point, back);
    back->Unref(1);
    point->Unref(1);
  }

  // The system message is checked apart from the table, whose callbacks take ECEnvPoint. Its
  // record has a type and a name where a point has flags and a value.
  ECSystemMessage* message = Timed(new ECSystemMessage(3), 1.0f);
  message->SetMessageName(CString("Start"));
  ECSystemMessage* back = RoundTrip(message);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetMessageType(), 3);
  EXPECT_EQ(back->GetMessageName(), CString("Start"));
  EXPECT_EQ(TimeOf(back), 1.0f);
  back->Unref(1);
  message->Unref(1);
}

// Each kind's whole record byte for byte (current form): the element part
// (flags byte, time, voice/track word), the point part (point flags, value),
// then the kind's own fields. The record is written so, and read back into the
// same fields (written again, it is the same).
TEST(MidiPoints, RecordsByteForByte) {
  // The object has a name so that it lives until the test ends; a temporary would be gone after
  // this line. The expected bytes below belong to version 4, which is also passed to ReadAs, so
  // the numbers have to change together.
  ActiveVersion version(4);
  const MCTime two(2.0f);
  // Appends a string as a length byte and its characters, without a terminator: "poco" becomes 4
  // and four bytes. This holds for fewer than 255 characters, since MFC uses a length byte of 0xFF
  // to announce a longer form.
  auto text = [](ByteWriter& w, const char* s) {
    w.u8((unsigned)strlen(s));
    for (const char* c = s; *c; ++c) w.u8((BYTE)*c);
  };
  // own appends just the fields that follow the shared element and point parts. An empty own
  // states that the kind adds nothing to them.
  struct Row {
    const char* cls;
    std::function<ECBase*()> make;
    std::function<void(ByteWriter&)> own;
  };
  const Row rows[] = {
      {"ECControlChange", [] { return new ECControlChange(74); }, [](ByteWriter& w) { w.u8(74); }},
      {"ECBankMSB", [] { return new ECBankMSB; }, [](ByteWriter& w) { w.u8(0); }},
      {"ECBankLSB",
       [] {
         auto* p = new ECBankLSB;
         p->SetControllerNum(32);
         return p;
       },
       [](ByteWriter& w) { w.u8(32); }},
      {"ECPan",
       [] {
         auto* p = new ECPan;
         p->SetControllerNum(10);
         return p;
       },
       [](ByteWriter& w) { w.u8(10); }},
      {"ECChannelMode",
       [] {
         auto* p = new ECChannelMode;
         p->SetControllerNum(124);
         p->SetChannelModeType(ECChannelMode::kOmniOffMono);
         return p;
       },
       [](ByteWriter& w) { w.u8(124).u8(ECChannelMode::kOmniOffMono); }},
      {"ECDynamic",
       [&] {
         auto* p = new ECDynamic(12, two);
         p->SetControllerNum(7);
         p->SetText(CString("poco"));
         return p;
       },
       [&](ByteWriter& w) {
         // The duration has the same shape as the element's time, a zero byte and a 32-bit float.
         // Those are the 5 bytes by which a lasting dynamic is longer in DurationsTextsAndTypes.
         w.u8(7).u8(12).u8(0).f32(2.0f);
         text(w, "poco");
       }},
      {"ECDynamic", [] { return new ECDynamic(3, MCTime(0.0f)); },  // a type without a duration
       [&](ByteWriter& w) {
         w.u8(0).u8(3);
         text(w, "");
       }},
      {"ECPedal",
       [&] {
         auto* p = new ECPedal(3, two);
         p->SetControllerNum(64);
         return p;
       },
       [](ByteWriter& w) { w.u8(64).u8(3).u8(0).f32(2.0f); }},
      {"ECTranspose", [&] { return new ECTranspose(2, two); }, [](ByteWriter& w) { w.u8(2).u8(0).f32(2.0f); }},
      {"ECChannelPressure", [] { return new ECChannelPressure; }, [](ByteWriter&) {}},
      {"ECPitchBend", [] { return new ECPitchBend; }, [](ByteWriter&) {}},
      {"ECPolyPressure", [] { return new ECPolyPressure(61); }, [](ByteWriter& w) { w.u8(61); }},
      {"ECNRPNPoint", [] { return new ECNRPNPoint(1, 8); }, [](ByteWriter& w) { w.u8(1).u8(8); }},
      {"ECRPNPoint", [] { return new ECRPNPoint(0, 2); }, [](ByteWriter& w) { w.u8(0).u8(2); }},
      {"ECProgramChange", [] { return new ECProgramChange; }, [](ByteWriter&) {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cls);
    // With ECEnvPoint as the static type Timed takes its point branch, so every row ends up with
    // the value 100 that is written into the expected bytes below.
    ECEnvPoint* point = Timed(static_cast<ECEnvPoint*>(row.make()), 3.5f, 100.0f);
    point->SetVoiceTrack(2, 7);
    ByteWriter w;
    // The voice/track word, like the point flags below, is asked from the point itself. The test
    // thus fixes where these fields stand and how wide they are, but not how their bits are
    // packed.
    w.cls(row.cls).u8(0).u8(0).f32(3.5f).u16(point->GetVoiceTrack()->GetValue());
    w.u8(point->GetPointFlags()).f32(100.0f);
    row.own(w);
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { ar << point; }), w.get());
    // Starting at 99 shows that ReadAs really reports a count. A result of 0 means the reader took
    // exactly the bytes the writer made, which matters because a field left unread would shift
    // whatever follows in a document.
    ULONGLONG left = 99;
    ECBase* back = ReadAs<ECBase>(w.get(), 4, &left);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { ar << back; }), w.get());
    back->Unref(1);
    point->Unref(1);
  }

  ECSystemMessage* message = Timed(new ECSystemMessage(3), 1.0f);
  message->SetMessageName(CString("Start"));
  ByteWriter w;
  // There are no point flags and no value here: the type byte follows the voice/track word
  // directly.
  w.cls("ECSystemMessage").u8(0).u8(0).f32(1.0f).u16(message->GetVoiceTrack()->GetValue()).u8(3);
  text(w, "Start");
  EXPECT_EQ(StoreBytes([&](CArchive& ar) { ar << message; }), w.get());
  ECSystemMessage* back = ReadAs<ECSystemMessage>(w.get(), 4);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetMessageType(), 3);
  EXPECT_EQ(back->GetMessageName(), CString("Start"));
  back->Unref(1);
  message->Unref(1);
}

// Loads hand-built records of earlier versions, passing the version to ReadAs. Each must be used
// up exactly, and the fields it lacks must come back in a defined state.
TEST(MidiPoints, OlderDocuments) {
  // A version 3 channel-mode record holds only the time and the word.
  ByteWriter mode;
  // The two bytes of the word differ, so reading them in the wrong order would show in the
  // voice/track check.
  mode.cls("ECChannelMode").u8(0).u8(0).f32(2.0f).u16(0x1234);
  ULONGLONG left = 99;
  ECChannelMode* old = ReadAs<ECChannelMode>(mode.get(), 3, &left);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(left, 0u);
  // With neither type nor value in the record, the event loads as kOmniOnPoly and with FLT_MAX,
  // the mark of a point without a value.
  EXPECT_EQ(old->GetChannelModeType(), ECChannelMode::kOmniOnPoly);
  EXPECT_EQ(old->GetValue(), FLT_MAX);
  EXPECT_EQ(old->GetVoiceTrack()->GetValue(), 0x1234);
  // Written again it gains the point part, the controller and the type.
  EXPECT_EQ(RecordSize(old), mode.get().size() + 1 + 4 + 1 + 1);
  ECChannelMode* again = RoundTrip(old);
  EXPECT_EQ(again->GetChannelModeType(), ECChannelMode::kOmniOnPoly);
  again->Unref(1);
  old->Unref(1);

  // Version 1: a control change without point part and controller, a system
  // message without name.
  ByteWriter control;
  control.cls("ECControlChange").u8(0).u8(0).f32(1.0f).u16(0x7FFF);
  ECControlChange* cc = ReadAs<ECControlChange>(control.get(), 1, &left);
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(left, 0u);
  // The controller number is missing from the record and reads as 0; the style is missing with the
  // point part and reads as 1.
  EXPECT_EQ(cc->GetControllerNum(), 0);
  EXPECT_EQ(cc->GetStyle(), 1);
  cc->Unref(1);
  ByteWriter system;
  system.cls("ECSystemMessage").u8(0).u8(0).f32(1.0f).u16(0x7FFF).u8(4);
  ECSystemMessage* message = ReadAs<ECSystemMessage>(system.get(), 1, &left);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(message->GetMessageType(), 4);
  EXPECT_TRUE(message->GetMessageName().IsEmpty());
  message->Unref(1);
}

TEST(MidiPoints, DurationsTextsAndTypes) {
  MCTime two(2.0f);
  ECDynamic* lasting = Held(new ECDynamic(12, two));
  // This mark gets the same duration of 2 as the lasting dynamic, so the type alone decides
  // whether it is saved. For type 5 it is not, and the loaded copy has a duration of 0.
  ECDynamic* mark = Held(new ECDynamic(5, two));
  EXPECT_EQ(RecordSize(lasting), RecordSize(mark) + 5);  // only a lasting type writes its duration
  ECDynamic* back = RoundTrip(mark);
  EXPECT_EQ(back->GetDuration()->GetSeconds(), 0.0f);
  back->Unref(1);
  ECDynamic plain;
  EXPECT_EQ(plain.GetDynamicType(), 5);
  EXPECT_EQ(plain.GetText(), CString("mf"));
  // The lasting types run from 10 to 15 inclusive. The loop goes past both ends, so 9 and 16 test
  // the borders.
  for (int type = 0; type < 20; ++type) EXPECT_EQ(ECDynamic::HasDuration((BYTE)type), type >= 10 && type <= 15) << type;
  lasting->Unref(1);
  mark->Unref(1);

  // 0x85 is 0x80 + 5 and reads back as 5, so the high bit is not kept as part of the type.
  ECPedal pedal(0x85, two);
  EXPECT_EQ(pedal.GetPedalType(), 5);
  EXPECT_EQ(ECPedal().GetDuration()->GetSeconds(), 4.0f);
  EXPECT_EQ(ECTranspose().GetDuration()->GetSeconds(), 4.0f);
  ECChannelMode channel;
  // 9 lies just past the accepted types and leaves this fresh event at kOmniOnPoly, while 8, at
  // the border, is taken as given.
  channel.SetChannelModeType(9);
  EXPECT_EQ(channel.GetChannelModeType(), ECChannelMode::kOmniOnPoly);
  channel.SetChannelModeType(8);
  EXPECT_EQ(channel.GetChannelModeType(), 8);
}

TEST(MidiPoints, CopiesAndComparisons) {
  ECControlChange a(7), b(7);
  a.SetValue(1);
  b.SetValue(100);
  EXPECT_TRUE(a == b);  // the controller numbers alone
  b.SetControllerNum(8);
  EXPECT_TRUE(a != b);

  MCTime one(1.0f), two(2.0f);
  ECDynamic loud(7, two);
  loud.SetText(CString("ff!"));
  loud.SetControllerNum(11);
  ECDynamic quiet(1, one);
  quiet = loud;
  EXPECT_EQ(quiet.GetDynamicType(), 7);
  EXPECT_EQ(quiet.GetText(), CString("ff!"));
  EXPECT_EQ(quiet.GetControllerNum(), 11);
  EXPECT_EQ(quiet.GetDuration()->GetSeconds(), 1.0f);  // not assigned
  // Type, text and controller number now agree, and the durations are 1 and 2. The duration
  // therefore takes part in the comparison, and setting it alone makes the two equal.
  EXPECT_TRUE(quiet != loud);
  quiet.SetDuration(&two);
  EXPECT_TRUE(quiet == loud);
  // Unlike assignment, the copy constructor takes the duration along, so the copy is equal at
  // once.
  ECDynamic copy(loud);
  EXPECT_TRUE(copy == loud);

  ECPedal down(1, one), up(2, two);
  // As with dynamics, assignment brings the type over but leaves the pair unequal: up was built
  // with a duration of 2 and down with 1.
  up = down;
  EXPECT_EQ(up.GetPedalType(), 1);
  EXPECT_TRUE(up != down);
  // Both transpositions are built with a duration of 1, so assigning is enough to make them equal.
  ECTranspose t1(3, one), t2(0, one);
  t2 = t1;
  EXPECT_TRUE(t2 == t1);

  ECPolyPressure k1(60), k2(60);
  // The values differ from here on and the events still compare equal, because the key decides.
  k2.SetValue(9);
  EXPECT_TRUE(k1 == k2);
  ECPolyPressure k3(k1);
  EXPECT_EQ(k3.GetKey(), 60);

  ECProgramChange p1, p2;
  p1.SetBankMSB(1);
  p2 = p1;
  EXPECT_EQ(p2.GetBankMSB(), 1);
  EXPECT_TRUE(p1 == p2);
  ECNRPNPoint n1(1, 2), n2;
  n2 = n1;
  BYTE first, second;
  n2.GetNRPNValue(first, second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);

  // Assigning a system message keeps the target's type; a copy is whole.
  ECSystemMessage three(3), zero(0);
  three.SetMessageName(CString("Stop"));
  three.SetVoiceTrack(1, 1);
  zero = three;
  EXPECT_EQ(zero.GetMessageType(), 0);
  EXPECT_EQ(zero.GetMessageName(), CString("Stop"));
  EXPECT_EQ(zero.GetTrack(), 1);
  ECSystemMessage copied(three);
  EXPECT_EQ(copied.GetMessageType(), 3);
}

// The bank bytes of a program change are not in its record: they come back
// from the patch its value packs.
TEST(MidiPoints, ProgramChangeBanksThroughSaving) {
  // msb and lsb serve twice, as the bytes set before saving and as those expected after loading,
  // so they must match what value packs. A value that holds no patch, FLT_MAX or a negative one,
  // has to give 0, 0.
  struct {
    float value;
    BYTE msb, lsb;
  } cases[] = {
      {ECPatchEnv::MakePatchValue(3, 5, 7), 3, 5},
      {ECPatchEnv::MakePatchValue(127, 127, 127), 127, 127},
      {ECPatchEnv::MakePatchValue(0, 0, 42), 0, 0},
      {FLT_MAX, 0, 0},  // never given a patch
      {-1.0f, 0, 0},
  };
  for (const auto& c : cases) {
    ECProgramChange* change = Timed(new ECProgramChange, 0.0f, c.value);
    change->SetBankMSB(c.msb);
    change->SetBankLSB(c.lsb);
    ECProgramChange* back = RoundTrip(change);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetBankMSB(), c.msb) << c.value;
    EXPECT_EQ(back->GetBankLSB(), c.lsb) << c.value;
    EXPECT_EQ(back->GetValue(), c.value);
    back->Unref(1);
    change->Unref(1);
  }
}

TEST(MidiEnvelopes, RangesAndParameters) {
  // An upper limit of 127 is the 7-bit range and 16383 the 14-bit one, 2^14 - 1; pitch bend rests
  // in the middle at 8192. Patch envelopes span the whole float range, since a packed patch can
  // reach 2097151.
  struct {
    ECEnvelope* env;
    int id;
    float lower, upper, defaultValue;
  } kinds[] = {
      {new ECControllerEnv, 19, 0, 127, 0},
      {new ECChanPressureEnv, 11, 0, 127, 0},
      {new ECPatchEnv, 42, -FLT_MAX, FLT_MAX, 0},
      {new ECPitchBendEnv, 46, 0, 16383, 8192},
      {new ECPolyPressureEnv, 48, 0, 127, 0},
      {new ECNRPNEnv, 38, 0, 16383, 0},
      {new ECRPNEnv, 52, 0, 16383, 0},
  };
  for (const auto& k : kinds) {
    // These checks are EXPECT and not ASSERT so that the loop goes on to the delete below, the one
    // place where the envelopes are freed.
    EXPECT_EQ(k.env->GetEventId(), k.id);
    EXPECT_EQ(k.env->GetLowerLimit(), k.lower) << k.id;
    EXPECT_EQ(k.env->GetUpperLimit(), k.upper) << k.id;
    EXPECT_EQ(k.env->GetDefaultValue(), k.defaultValue) << k.id;
    delete k.env;
  }

  ECControllerEnv controller;
  controller.SetControllerType(10);
  EXPECT_EQ(controller.GetControllerType(), 10);
  EXPECT_EQ(controller.GetDefaultValue(), 64.0f);
  // 130 is refused as a controller number and the type stays 10, but the default value still goes
  // from 64 to 0. Both results are fixed here.
  controller.SetControllerType(130);
  EXPECT_EQ(controller.GetControllerType(), 10);
  EXPECT_EQ(controller.GetDefaultValue(), 0.0f);
  for (auto [type, value] : std::vector<std::pair<int, float>>{{7, 127}, {11, 127}, {8, 64}, {1, 0}, {119, 0}}) {
    controller.SetControllerType(type);
    EXPECT_EQ(controller.GetDefaultValue(), value) << type;
  }
  controller.SetControllerType(74);
  controller.Set14Bit(3);  // the low bit
  EXPECT_EQ(controller.Is14Bit(), 1);
  // The 14-bit flag moves the upper limit, from 127 to 16383 and back again when it is cleared
  // below, and leaves the controller number alone.
  EXPECT_EQ(controller.GetUpperLimit(), 16383.0f);
  EXPECT_EQ(controller.GetControllerType(), 74);
  ECControllerEnv copy(controller);
  EXPECT_EQ(copy.GetControllerType(), 74);
  EXPECT_EQ(copy.Is14Bit(), 1);
  controller.Set14Bit(0);
  EXPECT_EQ(controller.GetUpperLimit(), 127.0f);

  ECPolyPressureEnv poly;
  poly.SetKey(60);
  // Keys on either side of 0 to 127 are refused and the earlier key stays.
  poly.SetKey(-1);
  poly.SetKey(128);
  EXPECT_EQ(poly.GetKey(), 60);

  ECNRPNEnv nrpn;
  EXPECT_EQ(nrpn.Is14Bit(), 1);
  nrpn.SetNRPNType(1, 8);
  // One number out of range refuses the pair as a whole: the valid 5 is not taken either, and 1, 8
  // remain.
  nrpn.SetNRPNType(128, 5);
  int first, second;
  nrpn.GetNRPNType(first, second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 8);
  nrpn.Set14Bit(0x100);  // the low byte: 0
  EXPECT_EQ(nrpn.Is14Bit(), 0);
  EXPECT_EQ(nrpn.GetUpperLimit(), 127.0f);
  ECNRPNEnv nrpnCopy(nrpn);
  nrpnCopy.GetNRPNType(first, second);
  EXPECT_EQ(second, 8);
  ECRPNEnv rpn;
  rpn.SetRPNType(0, 2);
  rpn.SetRPNType(-1, 2);
  rpn.GetRPNType(first, second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 2);
}

TEST(MidiEnvelopes, PatchPacking) {
  // A patch packs as msb * 16384 + lsb * 128 + program, seven bits each: 1, 2, 3 gives 16384 + 256
  // + 3 = 16643. Larger inputs lose their high bit, so 200 becomes 72. The largest patch, 2097151,
  // is 2^21 - 1, which a float still holds exactly.
  struct {
    BYTE msb, lsb, program;
    float value;
    DWORD parts[3];
  } cases[] = {
      {1, 2, 3, 16643, {1, 2, 3}},
      {200, 0, 0, 72 * 16384, {72, 0, 0}},
      {127, 127, 127, 2097151, {127, 127, 127}},
      {0, 0, 0, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const float value = ECPatchEnv::MakePatchValue(c.msb, c.lsb, c.program);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(ECPatchEnv::GetBankMSB(value), c.parts[0]);
    EXPECT_EQ(ECPatchEnv::GetBankLSB(value), c.parts[1]);
    EXPECT_EQ(ECPatchEnv::GetProgram(value), c.parts[2]);
  }
  EXPECT_EQ(ECPatchEnv::GetProgram(16643.9f), 3u);  // truncated
  // Converting a negative number or NaN to an unsigned integer is undefined in C++, so GetProgram
  // has to settle these cases before it converts.
  EXPECT_EQ(ECPatchEnv::GetProgram(-5.0f), 0u);
  EXPECT_EQ(ECPatchEnv::GetProgram(NAN), 0u);

  ECPatchEnv* env = Held(new ECPatchEnv);
  ECProgramChange* change = new ECProgramChange;
  MCTime two(2.0f);
  change->SetTime(&two);
  change->SetValue(ECPatchEnv::MakePatchValue(1, 2, 3));
  env->AddChild(change, 1);
  DWORD msb = 9, lsb = 9, program = 9;
  MCTime three(3.0f);
  // Asked for time 3, the envelope answers with the program change at 2, so a patch stays in force
  // after its point. The variables start at 9 to show that all three are filled in.
  EXPECT_EQ(env->GetPatch(three, msb, lsb, program), 1);
  EXPECT_EQ(msb, 1u);
  EXPECT_EQ(lsb, 2u);
  EXPECT_EQ(program, 3u);
  EXPECT_EQ(env->GetPatch(three, msb, lsb, program), 0);  // no change since
  DWORD m = 5, l = 6, p = 7;
  env->SetPatch(three, m, l, p);
  EXPECT_EQ(env->GetPointCount(), 1);
  EXPECT_EQ(change->GetValue(), ECPatchEnv::MakePatchValue(1, 2, 3));
  Dispose(env);
}

TEST(MidiEnvelopes, ArchiveRoundTrips) {
  ECControllerEnv* controller = Held(new ECControllerEnv);
  controller->SetControllerType(74);
  controller->Set14Bit(1);
  // 9000 lies above the 7-bit limit of 127, so the flag is set first to give the envelope a range
  // that holds it.
  controller->AddChild(Timed(new ECControlChange(74), 1.0f, 9000.0f), 1);
  // The point came through Timed and already carries the test's own hold, which is given up once
  // the envelope has it. The points made with plain new further down need no such step.
  controller->GetPointAtIndex(0)->Unref(0);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << controller; });
  // The record's last byte shares its bits: the top one is the 14-bit flag and the lower seven are
  // the controller number, here 0x80 + 74 = 202.
  EXPECT_EQ(bytes.back(), 0x80 | 74);
  ECControllerEnv* back = RoundTrip(controller);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetControllerType(), 74);
  EXPECT_EQ(back->Is14Bit(), 1);
  EXPECT_EQ(back->GetUpperLimit(), 16383.0f);
  EXPECT_EQ(back->GetPointCount(), 1);
  Dispose(back);
  Dispose(controller);

  ECPolyPressureEnv* poly = Held(new ECPolyPressureEnv);
  poly->SetKey(61);
  ECPolyPressureEnv* polyBack = RoundTrip(poly);
  EXPECT_EQ(polyBack->GetKey(), 61);
  Dispose(polyBack);
  Dispose(poly);

  for (ECEnvelope* plain :
       std::initializer_list<ECEnvelope*>{new ECChanPressureEnv, new ECPatchEnv, new ECPitchBendEnv}) {
    Held(plain);
    ECEnvelope* plainBack = RoundTrip(plain);
    ASSERT_NE(plainBack, nullptr);
    EXPECT_EQ(plainBack->GetRuntimeClass(), plain->GetRuntimeClass());
    EXPECT_EQ(plainBack->GetUpperLimit(), plain->GetUpperLimit());
    EXPECT_EQ(plainBack->GetDefaultValue(), plain->GetDefaultValue());
    Dispose(plainBack);
    Dispose(plain);
  }

  // The parameter number is not in the record: a loaded envelope takes it
  // from its points, and has 0, 0 without points. The flag byte is kept.
  ECNRPNEnv* nrpn = Held(new ECNRPNEnv);
  nrpn->SetNRPNType(1, 8);
  nrpn->Set14Bit(0);
  // This round trip has to come before the point is added, since it shows what an envelope without
  // points loads as.
  ECNRPNEnv* empty = RoundTrip(nrpn);
  int first = 9, second = 9;
  empty->GetNRPNType(first, second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(empty->Is14Bit(), 0);
  Dispose(empty);
  ECNRPNPoint* point = new ECNRPNPoint(1, 8);
  MCTime zero(0.0f);
  point->SetTime(&zero);
  nrpn->AddChild(point, 1);
  ECNRPNEnv* withPoint = RoundTrip(nrpn);
  withPoint->GetNRPNType(first, second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 8);
  Dispose(withPoint);
  Dispose(nrpn);

  ECRPNEnv* rpn = Held(new ECRPNEnv);
  ECRPNPoint* rpnPoint = new ECRPNPoint(0, 2);
  rpnPoint->SetTime(&zero);
  rpn->AddChild(rpnPoint, 1);
  rpn->SetRPNType(0, 2);
  ECRPNEnv* rpnBack = RoundTrip(rpn);
  // first and second still hold 1 and 8 from the NRPN part, so 0 and 2 can only come from this
  // call.
  rpnBack->GetRPNType(first, second);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 2);
  // The flag was never touched on this envelope and comes back set, whereas the NRPN envelope
  // above had it cleared and came back with 0.
  EXPECT_EQ(rpnBack->Is14Bit(), 1);
  Dispose(rpnBack);
  Dispose(rpn);
}

}  // namespace midipoint_test

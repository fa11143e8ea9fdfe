// The pitch-bend and system-exclusive performance pages.
#include "engine_support.h"
#include "inspector/PCsqPitchBend.h"
#include "inspector/PCsqSysEx.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "sequencer/DCsqData.h"

namespace inspectortest {
namespace {

using Bytes = std::vector<BYTE>;

// Drives the pitch-bend and system-exclusive pages against real events of a performance. The
// fixture puts bends into the bend envelope and messages on the conductor staff, and each test
// hands a selection of them to the sheet, types into the page's controls and applies. The events
// are then read back directly, since the page's own text would not prove that anything was
// written. Where an edit makes a step, a test can undo it and so start its next round from the old
// values.
class PitchBendSysExTest : public EnginePageTest {
 protected:
  ECPitchBend* Bend(float time, float value) {
    return Point(manager->GetPitchBendEnv(1), new ECPitchBend, time, value);
  }
  // The message joins the conductor staff before its bytes are set, because the bytes live in its
  // engine data and a message left outside the staff has none. If that data is not found, the
  // message comes back without the bytes.
  ECSystemMessage* Message(float time, const char* name, Bytes bytes) {
    auto* message = new ECSystemMessage(0);
    MCTime t(time);
    message->SetTime(&t);
    message->SetMessageName(name);
    message->SetVoiceTrack(0, 0);
    doc->GetBaseEvent()->GetConductor()->GetConductorStaff()->AddChild(message, 1);
    if (auto* data = dynamic_cast<DCsqSysMsg*>(message->GetData(0, 1))) {
      FCMidiSysEx sysEx(bytes.data(), (unsigned int)bytes.size());
      data->SetSysExData(sysEx);
    }
    return message;
  }
  // An empty result means either no engine data or no bytes, so a comparison with a non-empty list
  // also proves that the data is there.
  static Bytes BytesOf(ECBase* message) {
    DCsqSysMsg* data = PCsqSysEx::MessageData(message);
    if (!data) return {};
    FCMidiSysEx& sysEx = data->GetSysExData();
    return Bytes(sysEx.GetSysExBuf(), sysEx.GetSysExBuf() + sysEx.GetSysExBufLength());
  }
  // Types into a plain edit as the keyboard would: its text, then EN_CHANGE.
  void TypeText(CWnd* page, int id, const char* text) {
    HWND edit = ::GetDlgItem(page->m_hWnd, id);
    ::SetWindowText(edit, text);
    ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), (LPARAM)edit);
  }
};

TEST_F(PitchBendSysExTest, PitchBendsMergeAndATimeEditKeepsTheirValues) {
  ECPitchBend* up = Bend(1.0f, 100.0f);
  ECPitchBend* down = Bend(1.0f, -100.0f);
  ASSERT_EQ(up->GetEventId(), 45);
  MCInspectorEvents both;
  both.AddTail(up);
  both.AddTail(down);
  ASSERT_EQ(sheet->ShowProperties(both), 1);
  auto* page = dynamic_cast<PCsqPitchBend*>(sheet->GetActivePage());
  ASSERT_NE(page, nullptr);
  // The values 100 and -100 differ while both times are 1.0, so just the value field is
  // indeterminate.
  EXPECT_TRUE(Indeterminate(page, IDC_PB_VALUE));
  EXPECT_FALSE(Indeterminate(page, IDC_PB_TIME));
  Picture("inspector_pitch_bend.png");

  Type(page, IDC_PB_TIME, "001:02:000");
  // Field 1 is the value. Typing a time must leave it mixed, or Apply would write one value to
  // both bends. The typed text is bar 1, beat 2, one quarter from the start, which is the 1.0 both
  // bends already have.
  EXPECT_EQ(page->GetStates().Get(1), MCFieldStates::kMixed);
  Apply();
  EXPECT_FLOAT_EQ(up->GetTime()->GetSeconds(), 1.0f);
  EXPECT_EQ(up->GetValue(), 100.0f);
  EXPECT_EQ(down->GetValue(), -100.0f);

  // The range ends, written to both; undo puts the old values back.
  ECPerformance* perf = doc->GetBaseEvent();
  // The signed 14-bit bend range has 16384 steps, so it runs from -8192 to 8191 and is not
  // symmetric around zero.
  for (auto [text, value] : {std::pair{"-8192", -8192.0f}, std::pair{"8191", 8191.0f}}) {
    ASSERT_EQ(sheet->ShowProperties(both), 1);
    Type(page, IDC_PB_VALUE, text);
    Apply();
    EXPECT_EQ(up->GetValue(), value) << text;
    EXPECT_EQ(down->GetValue(), value) << text;
    ASSERT_EQ(perf->Undo(1), 1);
    EXPECT_EQ(up->GetValue(), 100.0f);
    EXPECT_EQ(down->GetValue(), -100.0f);
  }
}

TEST_F(PitchBendSysExTest, TheSysExTextIsReadByTheSharedRules) {
  const Bytes old = {0xF0, 0x01, 0xF7};
  const Bytes on = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  ECSystemMessage* message = Message(1.0f, "Reset", old);
  ASSERT_EQ(message->GetEventId(), 56);
  MCInspectorEvents one;
  one.AddTail(message);
  ECPerformance* perf = doc->GetBaseEvent();
  // Commas and line breaks separate bytes as blanks do, and a single digit is a whole byte: "9"
  // gives 09. Positions in the reasons count from one: in "f0 zz f7" the "z" follows two digits
  // and a blank, so it is character 4. "100" has too many digits for one byte.
  struct Case {
    const char* text;
    const char* told;  // part of the reason told, or nullptr when accepted
  } cases[] = {
      {"F0 7E 7F 09 01 F7", nullptr},
      {"f0,7e,7f,9,1,f7", nullptr},
      {"f0 7e 7f\r\n09 01 f7", nullptr},
      {"f0 zz f7", "\"zz\" at character 4"},
      {"f0 100 f7", "\"100\" at character 4"},
      {"7e 7f", "does not begin a message"},
      {"", "no data"},
  };
  for (const Case& c : cases) {
    // Emptied in each round, so that the count of one below covers this case alone.
    doctest::TheAnswers().asked.clear();
    ASSERT_EQ(sheet->ShowProperties(one), 1);
    auto* page = dynamic_cast<PCsqSysEx*>(sheet->GetActivePage());
    ASSERT_NE(page, nullptr);
    // The page writes two lower-case digits and a blank for each byte, the last one included.
    EXPECT_EQ(Text(page, IDC_SX_DATA), "f0 01 f7 ") << c.text;
    EXPECT_FALSE(page->AnyChanged()) << "showing is no edit";
    TypeText(page, IDC_SX_DATA, c.text);
    EXPECT_EQ(page->GetStates().Get(2), MCFieldStates::kChanged) << c.text;
    Apply();
    if (!c.told) {
      EXPECT_TRUE(doctest::TheAnswers().asked.empty()) << c.text;
      EXPECT_EQ(BytesOf(message), on) << c.text;
      ASSERT_EQ(sheet->ShowProperties(one), 1);
      EXPECT_EQ(Text(page, IDC_SX_DATA), "f0 7e 7f 09 01 f7 ") << c.text;
      if (!strcmp(c.text, "f0,7e,7f,9,1,f7")) Picture("inspector_sysex.png");
      ASSERT_EQ(perf->Undo(1), 1);
      EXPECT_EQ(BytesOf(message), old) << c.text;
    } else {
      ASSERT_EQ(doctest::TheAnswers().asked.size(), 1u) << c.text;
      EXPECT_NE(doctest::TheAnswers().asked[0].find(c.told), std::string::npos) << doctest::TheAnswers().asked[0];
      EXPECT_EQ(BytesOf(message), old) << c.text;
      // The accepted cases have undone their own steps, so the history is empty here and a refused
      // text must keep it so.
      EXPECT_EQ(perf->Undo(1), 0) << "no step was made: " << c.text;
      EXPECT_TRUE(page->IsModified()) << c.text;
      EXPECT_EQ(Text(page, IDC_SX_DATA), c.text) << "the page keeps its text";
    }
  }
  doctest::TheAnswers().asked.clear();
}

TEST_F(PitchBendSysExTest, TwoDifferentMessagesShowAnEmptyTextAndKeepTheirBytes) {
  ECSystemMessage* a = Message(1.0f, "Dump", {0xF0, 0x01, 0xF7});
  ECSystemMessage* b = Message(2.0f, "Dump", {0xF0, 0x02, 0x03, 0xF7});
  auto* loose = new ECSystemMessage(0);  // no engine data: neither read nor written
  loose->SetMessageName("Other");
  MCInspectorEvents two;
  two.AddTail(a);
  two.AddTail(b);
  two.AddTail(loose);
  ASSERT_EQ(sheet->ShowProperties(two), 1);
  auto* page = dynamic_cast<PCsqSysEx*>(sheet->GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_SX_DATA), "");
  // The message without engine data is named "Other", yet the field shows the name the other two
  // share: it takes no part in the merge.
  EXPECT_EQ(Text(page, IDC_SX_NAME), "Dump");
  EXPECT_TRUE(Indeterminate(page, IDC_SX_TIME));
  Picture("inspector_sysex_mixed.png");

  TypeText(page, IDC_SX_NAME, "Patch");
  Apply();
  EXPECT_STREQ(a->GetMessageName().c_str(), "Patch");
  EXPECT_STREQ(b->GetMessageName().c_str(), "Patch");
  EXPECT_STREQ(loose->GetMessageName().c_str(), "Other");
  EXPECT_EQ(BytesOf(a), (Bytes{0xF0, 0x01, 0xF7}));
  EXPECT_EQ(BytesOf(b), (Bytes{0xF0, 0x02, 0x03, 0xF7}));
  EXPECT_FLOAT_EQ(a->GetTime()->GetSeconds(), 1.0f);
  EXPECT_FLOAT_EQ(b->GetTime()->GetSeconds(), 2.0f);
}

}  // namespace
}  // namespace inspectortest

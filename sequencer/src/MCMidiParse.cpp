/*
 * Turns MIDI messages into single lines of readable text with aligned columns. The one-argument
 * ParseMidi builds the message text in m_strMessage, trying SysEx first, then channel messages,
 * then system messages. The longer overload calls it and puts time, track, voice and number in
 * front, in m_strLine. Both return references to these members, so a later call on the same object
 * overwrites the text a caller still holds by reference.
 */
#include "sequencer/MCMidiParse.h"

namespace {

// Controller names, each 20 characters wide.
const char* const kControllers[128] = {
    "Bank Select      MSB", "Modulation Wheel MSB", "Breath Ctrl.     MSB", "Undefined Ctrl.  MSB",
    "Foot Controller  MSB", "Portamento Time  MSB", "Data Entry       MSB", "Volume           MSB",
    "Balance          MSB", "Undefined Ctrl.  MSB", "Pan              MSB", "Expression Ctrl. MSB",
    "Effect 1         MSB", "Effect 2         MSB", "Undefined Ctrl.  MSB", "Undefined Ctrl.  MSB",
    "Gen. Purpose 1   MSB", "Gen. Purpose 2   MSB", "Gen. Purpose 3   MSB", "Gen. Purpose 4   MSB",
    "Undefined Ctrl.  MSB", "Undefined Ctrl.  MSB", "Undefined Ctrl.  MSB", "Undefined Ctrl.  MSB",
    "Undefined Ctrl.  MSB", "Undefined Ctrl.  MSB", "Undefined Ctrl.  MSB", "Undefined Ctrl.  MSB",
    "Undefined Ctrl.  MSB", "Undefined Ctrl.  MSB", "Undefined Ctrl.  MSB", "Undefined Ctrl.  MSB",
    "Bank Select      LSB", "Modulation Wheel LSB", "Breath Ctrl.     LSB", "Undefined Ctrl.  LSB",
    "Foot Controller  LSB", "Portamento Time  LSB", "Data Entry       LSB", "Volume           LSB",
    "Balance          LSB", "Undefined Ctrl.  LSB", "Pan              LSB", "Expression Ctrl. LSB",
    "Effect 1         LSB", "Effect 2         LSB", "Undefined Ctrl.  LSB", "Undefined Ctrl.  LSB",
    "Gen. Purpose 1   LSB", "Gen. Purpose 2   LSB", "Gen. Purpose 3   LSB", "Gen. Purpose 4   LSB",
    "Undefined Ctrl.  LSB", "Undefined Ctrl.  LSB", "Undefined Ctrl.  LSB", "Undefined Ctrl.  LSB",
    "Undefined Ctrl.  LSB", "Undefined Ctrl.  LSB", "Undefined Ctrl.  LSB", "Undefined Ctrl.  LSB",
    "Undefined Ctrl.  LSB", "Undefined Ctrl.  LSB", "Undefined Ctrl.  LSB", "Undefined Ctrl.  LSB",
    "Damper Pedal        ", "Portamento Switch   ", "Sostenuto           ", "Soft Pedal          ",
    "Legato Footswitch   ", "Hold 2              ", "Sound Variation     ", "Sound Timbre        ",
    "Sound Release Time  ", "Sound Attack Time   ", "Sound Brightness    ", "Sound Ctrl. 6       ",
    "Sound Ctrl. 7       ", "Sound Ctrl. 8       ", "Sound Ctrl. 9       ", "Sound Ctrl. 10      ",
    "General Purpose 5   ", "General Purpose 6   ", "General Purpose 7   ", "General Purpose 8   ",
    "Portamento Control  ", "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Undefined Ctrl.     ",
    "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Effect 1 Depth      ",
    "Effect 2 Depth      ", "Effect 3 Depth      ", "Effect 4 Depth      ", "Effect 5 Depth      ",
    "Data Increment      ", "Data Decrement      ", "NRPN LSB            ", "NRPN MSB            ",
    "RPN LSB             ", "RPN MSB             ", "Undefined Ctrl.     ", "Undefined Ctrl.     ",
    "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Undefined Ctrl.     ",
    "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Undefined Ctrl.     ",
    "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Undefined Ctrl.     ",
    "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Undefined Ctrl.     ", "Undefined Ctrl.     ",
    "All Sound Off       ", "Reset Controllers   ", "Local Control       ", "All Notes Off       ",
    "Omni Mode Off       ", "Omni Mode On        ", "Poly Mode Off       ", "Poly Mode On        ",
};

// System messages from 0xF1 on that carry no fields.
const char* SystemText(unsigned status) {
  // Null means the status has no text here. The caller deals with 0xF1 to 0xF3 itself, because
  // those carry data bytes to print.
  switch (status) {
    case 0xF4:
    case 0xF5: return "Undefined Sys/Common";
    case 0xF6: return "Tune Request         ";
    // 0xF7 normally closes a SysEx message, so it is reported as an error when it turns up as a
    // status of its own.
    case 0xF7: return "ERROR: End of Sys/Ex ";
    case 0xF8: return "Timing Clock";
    case 0xF9: return "Undefined Sys/Realtime";
    case 0xFA: return "Start";
    case 0xFB: return "Continue";
    case 0xFC: return "Stop";
    case 0xFD: return "Undefined Sys/Realtime";
    case 0xFE: return "Active Sensing";
    case 0xFF: return "System Reset";
    default: return nullptr;
  }
}

}  // namespace

MCMidiParse::MCMidiParse() : m_pSequence(nullptr) {
  // Asks for room for 256 characters up front, then sets the length back to 0 so that the line
  // starts out empty.
  m_strLine.GetBuffer(256);
  m_strLine.ReleaseBuffer(0);
}

MCMidiParse::MCMidiParse(CSequence* sequence) : MCMidiParse() { m_pSequence = sequence; }

// The mask keeps the index inside the 128 names even if the data byte has its top bit set: 0x87
// becomes 7, the Volume MSB entry.
CString MCMidiParse::ParseController(FCMidi& midi) { return kControllers[midi.GetDataByte1() & 0x7F]; }

CString MCMidiParse::ParseSysEx(FCMidiSysEx& sysEx) {
  CString text;
  // The first matching test picks the label. Each label is padded to 33 characters so that the hex
  // bytes after it start in the same column; keep that width when adding one.
  if (sysEx.IsGMSystemOnMsg())
    text = "Sys/Ex      General MIDI ON:     ";
  else if (sysEx.IsGMSystemOffMsg())
    text = "Sys/Ex      General MIDI OFF:    ";
  else if (sysEx.IsGSSystemOnMsg())
    text = "Sys/Ex      Roland GS ON    :    ";
  else if (sysEx.IsXGSystemOnMsg())
    text = "Sys/Ex      Yamaha XG ON:        ";
  else if (sysEx.IsMasterVolumeMsg())
    text = "Sys/Ex      Master Volume:       ";
  else if (sysEx.IsMasterBalanceMsg())
    text = "Sys/Ex      Master Balance:      ";
  else
    text = "Sys/Ex      Message:             ";
  const unsigned length = sysEx.GetSysExBufLength();
  const unsigned char* bytes = sysEx.GetSysExBuf();
  // Long messages are cut to 20 bytes with a count of the rest: 25 bytes print as 20 and "...(5
  // more bytes)", while exactly 20 print with no tail.
  const unsigned shown = length < 20 ? length : 20;
  for (unsigned i = 0; bytes && i < shown; ++i) text.AppendFormat("%02X ", bytes[i]);
  if (length > shown) text.AppendFormat("...(%d more bytes)", (int)(length - shown));
  return text;
}

CString& MCMidiParse::ParseMidi(FCMidi& midi) {
  const unsigned status = midi.GetStatusByte();
  const unsigned d1 = midi.GetDataByte1();
  const unsigned d2 = midi.GetDataByte2();
  // The low four bits hold channels 0 to 15, shown as 1 to 16, so status 0x93 is channel 4.
  const int channel = (int)(status & 0x0F) + 1;
  CString& t = m_strMessage;
  // SysEx leaves before the three-byte prefix is written, since ParseSysEx prints the message's
  // own bytes. If the object is not an FCMidiSysEx, a default-constructed one stands in for it.
  if (status == 0xF0) {
    FCMidiSysEx* sysEx = dynamic_cast<FCMidiSysEx*>(&midi);
    FCMidiSysEx none;
    t = ParseSysEx(sysEx ? *sysEx : none);
    return t;
  }
  // Format replaces the text of the previous message; the branches below only append to it.
  t.Format("%02X %02X %02X -- ", status, d1, d2);
  switch (status & 0xF0) {
    case 0x80: t.AppendFormat("Note OFF             ch %2d key %3d rel %3d", channel, d1, d2); return t;
    case 0x90:
      // In MIDI a Note On with velocity 0 means Note Off, so it is listed as one, without a
      // release value.
      if (d2 > 0)
        t.AppendFormat("Note ON              ch %2d key %3d vel %3d", channel, d1, d2);
      else
        t.AppendFormat("Note OFF             ch %2d key %3d", channel, d1);
      return t;
    case 0xA0: t.AppendFormat("Poly Pressure        ch %2d key %3d prs %3d", channel, d1, d2); return t;
    // The name is 20 characters wide and a space follows, which puts "ch" in the same column as
    // the 21-character labels of the other channel messages.
    case 0xB0: t.AppendFormat("%s ch %2d typ %3d val %3d", ParseController(midi).c_str(), channel, d1, d2); return t;
    case 0xC0: t.AppendFormat("Program Change       ch %2d prg %3d", channel, d1); return t;
    case 0xD0: t.AppendFormat("Channel Pressure     ch %2d prs %3d", channel, d1); return t;
    case 0xE0: {
      // Joins two 7-bit halves, the second byte being the high one. Bytes 0 and 64 give 8192, the
      // centre, shown as +0; the full range of 0 to 16383 shows as -8192 to +8191.
      const int bend = (int)(d2 * 128 + d1);
      t.AppendFormat("Pitch Bend           ch %2d bnd %5d (%+5d)", channel, bend, bend - 8192);
      return t;
    }
    default: break;
  }
  // For system messages the low four bits are part of the message type and not a channel, so the
  // whole status is compared. A status below 0x80 also gets here and keeps just its hex prefix.
  switch (status) {
    // One data byte holds both fields, the type in bits 4 to 6 and the value in the low four: 0x35
    // gives type 3, value 5.
    case 0xF1: t.AppendFormat("Time Code Qrtr. Frm. type %d val %d", (d1 >> 4) & 0x7, d1 & 0xF); return t;
    case 0xF2: t.AppendFormat("Song Position Ptr.   lsb %3d msb %3d", d1, d2); return t;
    case 0xF3: t.AppendFormat("Song Select          sng %3d", d1); return t;
    default: break;
  }
  if (const char* text = SystemText(status)) t += text;
  return t;
}

CString& MCMidiParse::ParseMidi(MCTime& time, MCVoiceTrack& word, unsigned number, FCMidi& midi) {
  // The track number sits in the 11 bits above the low four: a word value of 0x123 gives 0x12,
  // track 18. A converted word shows 2047, the largest number that field can hold.
  const unsigned track = word.IsConverted() ? 2047u : ((unsigned)word.GetValue() >> 4) & 0x7FF;
  // Must run before the line is formatted, because it fills the m_strMessage that is read there.
  ParseMidi(midi);
  m_strLine.Format("%f trk %2d(%d) -- %d: %s", (double)time.GetSeconds(), (int)track, (int)word.GetVoice(), (int)number,
                   m_strMessage.c_str());
  return m_strLine;
}

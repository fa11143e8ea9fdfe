// One patch of an instrument definition file: its MIDI program (0..127) and
// its bank as the file numbers banks. The file's bank scheme says how that
// number becomes the 14-bit MIDI bank word (bank select MSB * 128 + LSB):
//   "NoBank"     (0) MCProgramEntryNoBank:     no banks; the word is 0
//   "BankMSB"    (1) MCProgramEntryBankMSB:    the file bank is the MSB
//   "BankMSBLSB" (2) MCProgramEntryBankMSBLSB: the file bank is the word
//   anything else (3) MCProgramEntry:          the file bank is the word
// A chosen entry is sent as bank select MSB (GetMidiBank() >> 7) & 0x7F,
// LSB GetMidiBank() & 0x7F and program change GetProgram().
#pragma once

#include "platform/cstring.h"

class MCProgramEntry {
 public:
  MCProgramEntry() = default;
  MCProgramEntry(unsigned char program, int bank) : m_program(program), m_bank(bank) {}
  MCProgramEntry(const MCProgramEntry& other) = default;
  MCProgramEntry& operator=(const MCProgramEntry& other) = default;
  virtual ~MCProgramEntry() = default;

  // The MIDI bank word of the entry's bank.
  virtual int GetMidiBank() const { return m_bank; }
  // The file's bank number for a MIDI bank word.
  virtual int GetBankFromMidi(unsigned midiBank) const { return (int)midiBank; }

  unsigned char GetProgram() const { return m_program; }
  void SetProgram(unsigned char program) { m_program = program; }
  int GetBank() const { return m_bank; }
  void SetBank(int bank) { m_bank = bank; }

 protected:
  unsigned char m_program = 0;
  int m_bank = 0;
};

class MCProgramEntryNoBank : public MCProgramEntry {
 public:
  using MCProgramEntry::MCProgramEntry;
  int GetMidiBank() const override { return 0; }
  int GetBankFromMidi(unsigned) const override { return 0; }
};

class MCProgramEntryBankMSB : public MCProgramEntry {
 public:
  using MCProgramEntry::MCProgramEntry;
  int GetMidiBank() const override { return (int)(((unsigned)m_bank << 7) & 0x3F80u); }
  int GetBankFromMidi(unsigned midiBank) const override { return (int)(midiBank >> 7); }
};

class MCProgramEntryBankMSBLSB : public MCProgramEntry {
 public:
  using MCProgramEntry::MCProgramEntry;
};

// The folder of the instrument definition files: "Instruments" beside the
// program. Tests may point it elsewhere (an empty path restores it).
CString MCGetInstrumentFolder();
void MCSetInstrumentFolder(const char* folder);

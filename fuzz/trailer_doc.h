// A document read from a small MIDI file, for the harness of the blocks a
// document keeps after its engine's state (the MIDI file's end, the messages
// of its parameter values, the order of the envelopes and the places of the
// values of each tick): a pitch-bend range and controllers of one tick in no
// sorted order, in another order at a later tick, on a channel with notes.
// The seeds in seeds/fuzz_trailer are its blocks, whole and damaged.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "interface/document/MCOpusDoc.h"
#include "interface/midifile/MCMidiFile.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "sequencer/CSequence.h"
#include "sequencer/Sequencer.h"
#include "temp_file.h"

inline std::vector<uint8_t> TrailerMidiFile() {
  const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
  const uint8_t tempo[] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
  const uint8_t music[] = {0x00, 0xC0, 0x00,                                                  // program
                           0x00, 0xB0, 0x65, 0x00, 0x00, 0x64, 0x00, 0x00, 0x06, 0x0C,        // bend range 12
                           0x00, 0x5D, 0x28, 0x00, 0x0A, 0x1E, 0x00, 0x07, 0x64,              // 93, 10, 7
                           0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00,              // a quarter
                           0x83, 0x60, 0xB0, 0x0A, 0x5A, 0x00, 0x5D, 0x0A, 0x00, 0x07, 0x50,  // 10, 93, 7
                           0x00, 0x90, 0x3E, 0x64, 0x83, 0x60, 0x80, 0x3E, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  std::vector<uint8_t> file(header, header + sizeof header);
  for (const auto& chunk :
       {std::vector<uint8_t>(tempo, tempo + sizeof tempo), std::vector<uint8_t>(music, music + sizeof music)}) {
    const uint8_t head[] = {'M', 'T', 'r', 'k', 0, 0, (uint8_t)(chunk.size() >> 8), (uint8_t)chunk.size()};
    file.insert(file.end(), head, head + sizeof head);
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  return file;
}

// The document, made once; null when the file could not be read.
inline MCOpusDoc* TrailerDocument() {
  static MCOpusDoc* doc = [] {
    setenv("PF_PROFILE_DIR", (FuzzFolder() + "/profile").c_str(), 1);
    PfProfileTestReset();
    InitSequencer();
    MCInstallMidiFiles();
    const std::vector<uint8_t> bytes = TrailerMidiFile();
    TempFile file("trailer.mid", bytes.data(), bytes.size());
    auto* made = new MCOpusDoc;
    if (!made->OnOpenDocument(file.path())) return (MCOpusDoc*)nullptr;
    made->GetSequence()->OnFileInit(1301);
    return made;
  }();
  return doc;
}

// The blocks the document writes after its engine's state.
inline std::vector<uint8_t> TrailerBytes(MCOpusDoc* doc) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    doc->WriteFileEnd(ar);
    ar.Close();
  }
  std::vector<uint8_t> bytes((size_t)file.GetLength());
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), (UINT)bytes.size());
  return bytes;
}

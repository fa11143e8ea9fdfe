// The text of a composition file (".wac"): its lines read by key in any
// order and letter case, and written in order with CR LF. The composition
// window reads and writes through these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum { kMaxSnapLines = 16, kMaxTracks = 64, kMaxTrackStart = 600000 };

struct CompositionFile {
  long buildSize = 180000, viewSize = 60000, viewOffset = 0;  // ms
  int rowOffset = 0;
  std::vector<long> snapLines;  // at most 16, in file order
  int channels = 0, bits = 0;   // 0: not given
  long rate = 0;
  struct Track {
    long start = 0;  // ms, 0 .. 600000
    int state = 0;
    std::string path;  // as written, blanks included
  };
  std::vector<Track> tracks;  // at most 64
};

// Parses the text of a composition file. Lines longer than 260 characters
// are cut there; "," and "=" separate like blanks; a bad start or state
// becomes 0. Format values outside channels 1-2, bits 8 or 16 and rate
// 1000-199999 are taken from the profile's recording format instead.
CompositionFile ParseCompositionText(const std::string& text);
// The text for a file of that (upper-cased) path.
std::string CompositionText(const std::string& path, const CompositionFile& file);
// Writes the text beside the file and renames it into place; false, with
// the old file untouched, when that fails.
bool WriteCompositionFile(const std::string& nativePath, const std::string& text);

// --- the build ---------------------------------------------------------------
#include "kelvane/kelvane.h"
#include "platform/ui.h"
struct CompositionTrack;
// The span of the tracks whose waves exist: the last end less the earliest
// start in ms (0 when there is nothing), and the earliest start.
long CompositionSpan(const CompositionTrack* tracks, int count, long* earliest);
// Builds the tracks mixed into a new wave file at nativePath in the format
// of block (its data length becomes the build's): silence first, then each
// track converted to that format and added at its start from the earliest
// start on, in whole frames, sums held at the sample range. True when done;
// a failed build deletes the file.
bool BuildCompositionFile(HWND owner, const CompositionTrack* tracks, int count, WaveDataBlock* block,
                          const std::string& nativePath);
// Writes a wave of block's format and data length (samples) to the new file
// fd: its header and silence (pad byte included); the block's data offset
// becomes 44. False, after message 770, when a write fails.
bool WriteSilentWave(HWND owner, int fd, WaveDataBlock* block);

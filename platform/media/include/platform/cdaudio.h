// Audio CD drive: what is in it and playing its tracks. The Linux back end
// asks the CD-ROM driver of the first drive; a machine without a drive, or a
// drive without a disc, answers "no disc". A back end can be replaced (tests).
#pragma once

#include <cstdint>

enum PfCdMode { PF_CD_NOT_READY = 0, PF_CD_STOPPED, PF_CD_PLAYING, PF_CD_DOOR_OPEN };

struct PfCdMsf {
  int minutes = 0, seconds = 0, frames = 0;
};

struct PfCdBackend {
  bool (*open)();  // the drive can be used
  void (*close)();
  PfCdMode (*mode)();
  bool (*mediaPresent)();
  int (*trackCount)();     // 0 when unknown
  uint32_t (*identity)();  // the disc's identity number
  bool (*trackLength)(int track, PfCdMsf* length);
  bool (*isAudio)(int track);
  // Plays from track/position to track/position (positions inside tracks).
  bool (*play)(int fromTrack, PfCdMsf from, int toTrack, PfCdMsf to);
  bool (*stop)();
  bool (*door)(bool open);
};

// The back end in use (the Linux CD-ROM driver unless replaced).
const PfCdBackend& PfCdAudio();
// Replaces the back end; null puts the built-in one back.
void PfCdSetBackend(const PfCdBackend* backend);

// Internal parts of the media layer shared by its source files.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi.h"

namespace pfmedia {

// Nanoseconds of std::chrono::steady_clock, the clock of every time here.
inline int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
inline std::chrono::steady_clock::time_point TimePointNs(int64_t ns) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
}

// Prepares the calling thread for timed work: the smallest timer slack, and
// a real-time priority where the process may have one.
void SetupTimingThread();

// ALSA: a quiet error handler (installed once, before any ALSA call of this
// layer), whether the sequencer can be opened, and whether a sound card exists.
void InstallAlsaQuietHandler();
bool AlsaSequencerAvailable();
bool SoundCardPresent();

// ---------------------------------------------------------------------------
// Ports: the open side of a device. Destroying a port closes it and frees the
// device for the next open.

class OutPort {
 public:
  virtual ~OutPort() = default;
  // Sends one complete message with an explicit status byte. dueNs is the
  // time it was due (recorded by the recording device).
  virtual MMRESULT Send(const BYTE* data, size_t size, int64_t dueNs) = 0;
};

class InSink {
 public:
  virtual ~InSink() = default;
  // One complete message (or a piece of system exclusive data), from any thread.
  virtual void Receive(const BYTE* data, size_t size, int64_t arrivalNs) = 0;
};

class InPort {
 public:
  virtual ~InPort() = default;
};

// The device lists (built at the first call, then fixed for the run).
UINT OutDeviceCount();
UINT InDeviceCount();
bool GetOutCaps(UINT device, MIDIOUTCAPS* caps);
bool GetInCaps(UINT device, MIDIINCAPS* caps);
MMRESULT OpenOutPort(UINT device, std::unique_ptr<OutPort>* port);
MMRESULT OpenInPort(UINT device, InSink* sink, std::unique_ptr<InPort>* port);

// The software synthesizer (synth.cpp).
std::unique_ptr<OutPort> OpenSynthPort(bool silentOnly, std::function<void()> onClose, MMRESULT* result);
float SynthPeak();

// ---------------------------------------------------------------------------
// Handles of open MIDI devices: pointer-wide values looked up in one table,
// so that a stale or invented handle is refused rather than followed.

class MediaObject {
 public:
  enum Kind { kOut, kIn };
  explicit MediaObject(Kind kind) : m_kind(kind) {}
  virtual ~MediaObject() = default;
  Kind m_kind;
  uintptr_t m_id = 0;
};

uintptr_t AddHandle(std::shared_ptr<MediaObject> object);
std::shared_ptr<MediaObject> FindHandle(uintptr_t id, MediaObject::Kind kind);
std::shared_ptr<MediaObject> TakeHandle(uintptr_t id, MediaObject::Kind kind);

// How a handle reports to its owner.
struct Notifier {
  DWORD type = CALLBACK_NULL;
  DWORD_PTR callback = 0;
  DWORD_PTR instance = 0;
  uintptr_t handle = 0;
  // Checks the open call's flags and callback value (otherFlags: flag bits
  // allowed besides the callback type).
  static MMRESULT Make(DWORD flags, DWORD_PTR callback, DWORD_PTR instance, bool allowEvent, DWORD otherFlags,
                       Notifier* out);
  void Send(UINT message, DWORD_PTR param1, DWORD_PTR param2) const;
};

struct Notice {
  UINT message;
  DWORD_PTR param1;
  DWORD_PTR param2;
};

}  // namespace pfmedia

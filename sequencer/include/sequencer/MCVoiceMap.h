// MCVoiceMap: the MIDI output device and channel of one voice of a track; and
// MCConflictMgr, which finds the voices of a performance that share a device
// and channel, and a device and channel that no voice uses yet.
#pragma once

#include "kernwood/spine/FCValues.h"
#include "platform/collections.h"
#include "platform/object.h"

class CSequence;

class MCVoiceMap : public CObject {
 public:
  // Device 0, channel 0.
  MCVoiceMap() : m_device(0), m_channel(0) {}
  MCVoiceMap(const MCVoiceMap& other) : CObject(), m_device(other.m_device), m_channel(other.m_channel) {}
  MCVoiceMap& operator=(const MCVoiceMap& other) {
    m_device = other.m_device;
    m_channel = other.m_channel;
    return *this;
  }

  unsigned GetDevice() const { return m_device; }
  // Keeps the low 8 bits.
  void SetDevice(unsigned device) { m_device = (BYTE)device; }
  unsigned GetChannel() const { return m_channel; }
  // Channels of 16 and above are ignored.
  void SetChannel(unsigned channel) {
    if (channel < 16) m_channel = (BYTE)channel;
  }

  // The device byte, then the channel byte.
  void Serialize(CArchive& ar) override;

  int operator==(const MCVoiceMap& other) const { return m_device == other.m_device && m_channel == other.m_channel; }
  int operator!=(const MCVoiceMap& other) const { return !(*this == other); }

 private:
  BYTE m_device;
  BYTE m_channel;
};

typedef CList<MCVoiceTrack, MCVoiceTrack&> MCVoiceTrackList;

class MCConflictMgr : public CPtrArray {
 public:
  enum : unsigned long {
    kSkipPercussion = 0x1,  // channel 9 is not offered
    kDefaultDevice = 0x4,   // only the default device is searched
  };

  MCConflictMgr() : m_pSequence(nullptr) {}
  explicit MCConflictMgr(CSequence* sequence) : m_pSequence(sequence) {}
  ~MCConflictMgr() override;
  MCConflictMgr(const MCConflictMgr&) = delete;
  MCConflictMgr& operator=(const MCConflictMgr&) = delete;

  // The voices (voice/track words) of every staff that play on the device and
  // channel as the voice maps are now; null when none does, or when the device
  // or channel does not exist. The list belongs to the manager.
  MCVoiceTrackList* CheckConflicts(int device, int channel, unsigned long flags);
  // A device and channel that no voice uses: 1 with them set, else 0.
  int GetNextAvailable(int& device, int& channel, unsigned long flags);

 protected:
  // One entry per MIDI output, each sixteen lists of voices, one per channel.
  void _MakeConflictList();
  void _FreeConflictList();
  MCVoiceTrackList* _ListOf(int device, int channel) const;

  CSequence* m_pSequence;  // not owned
};

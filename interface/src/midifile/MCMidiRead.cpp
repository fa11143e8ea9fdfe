// Reading standard MIDI files (formats 0, 1 and 2) and RIFF MIDI files. The
// decoding hands every event to a sink; for a document the sink is the
// engine's score manager, which builds the elements as it does for recorded
// input. Every length and count of the file is checked before it is used.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "interface/document/MCOpusDoc.h"
#include "interface/midifile/MCMidiFile.h"
#include "kernwood/commands/MCCommandBatch.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqBase.h"

namespace {

DWORD BigEndian32(const BYTE* p) { return ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | p[3]; }
WORD BigEndian16(const BYTE* p) { return (WORD)((p[0] << 8) | p[1]); }
DWORD LittleEndian32(const BYTE* p) { return ((DWORD)p[3] << 24) | ((DWORD)p[2] << 16) | ((DWORD)p[1] << 8) | p[0]; }

// Data bytes that follow a system common or real-time status byte.
int SystemDataLength(BYTE status) {
  switch (status) {
    case 0xF1:
    case 0xF3: return 1;
    case 0xF2: return 2;
    default: return 0;
  }
}

// Hands the events to the engine's score manager.
class ScoreSink : public MCMidiSink {
 public:
  ScoreSink(CSequence* sequence, ECPerformance* performance)
      : m_sequence(sequence), m_manager(sequence->GetMidiScoreMgr()), m_performance(performance) {}
  void BeginTrack(int) override { m_sequence->SetRecordPosition(m_sequence->GetHead()); }
  void EndTrack(int track) override {
    if (ECConductor* conductor = m_performance->GetConductor()) conductor->GetTrack(1, track, 1);
  }
  void Progress(long position) override {
    auto* status = new SCStatus(1802);
    status->SetProgressStep((int)position);
    status->SetSynchronous(1);
    status->Apply(m_performance);
  }
  void AddMidiEvent(MCTime& time, MCVoiceTrack word, FCMidi& message) override {
    m_manager->AddMidiEvent(time, word, message, 0, m_noLength);
  }
  void AddSequenceNumber(MCTime& time, MCVoiceTrack word, int number) override {
    m_manager->AddSequenceNumber(time, word, number);
  }
  void AddTextEvent(MCTime& time, MCVoiceTrack word, const BYTE* text, int length, int type) override {
    m_manager->AddTextEvent(time, word, text, length, type);
  }
  void AddLyricEvent(MCTime& time, MCVoiceTrack word, const BYTE* text, int length) override {
    m_manager->AddLyricEvent(time, word, text, length);
  }
  // Tempo points are kept until the file is read and then go into the map
  // together (see AddTempos).
  void AddTempoEvent(MCTime& time, MCVoiceTrack, float tempo, float) override {
    m_tempos.emplace_back(time.GetSeconds(), tempo);
  }
  // The file's tempo map in one batch, with one recalculation of the clock
  // times. Several tempos at one time: the last is in force. A file without
  // a tempo at its start plays at 120 quarters a minute until its first one.
  void AddTempos() {
    std::stable_sort(
        m_tempos.begin(), m_tempos.end(),
        [](const std::pair<float, float>& a, const std::pair<float, float>& b) { return a.first < b.first; });
    std::vector<std::pair<float, float>> map;
    map.reserve(m_tempos.size() + 1);
    if (m_tempos.empty() || m_tempos.front().first > 0.0f) map.emplace_back(0.0f, 120.0f);
    for (const auto& tempo : m_tempos) {
      if (!map.empty() && map.back().first == tempo.first)
        map.back() = tempo;
      else
        map.push_back(tempo);
    }
    m_tempos.clear();
    m_manager->AddTempoEvents(map);
  }
  void AddMeterEvent(MCTime& time, MCVoiceTrack word, unsigned numerator, unsigned denominator) override {
    m_manager->AddMeterEvent(time, word, numerator, denominator);
  }
  void AddKeySignature(MCTime& time, MCVoiceTrack word, BYTE sharps, BYTE flats, BYTE mode) override {
    // A key may come before the first note of its track: the staff is made
    // for it, as it would be at the chunk's end.
    if (ECConductor* conductor = m_performance->GetConductor())
      conductor->GetTrack(1, (int)((word.GetValue() >> 4) & 0x7FF), 1);
    m_manager->AddKeySignature(time, word, sharps, flats, mode);
  }
  void CapMeasures(MCTime& time) override { m_manager->CapMeasures(time); }
  // A note without its note-off lasts to the end of its chunk, and never
  // waits for a note-off of another chunk.
  void EndChunk(MCTime& end) override { m_manager->ClosePendingNotes(end); }

 private:
  CSequence* m_sequence;
  CMidiScoreMgr* m_manager;
  ECPerformance* m_performance;
  std::vector<std::pair<float, float>> m_tempos;
  // A file's notes take their lengths from their note-offs.
  MCTime m_noLength = MCTime::TimeNull();
};

}  // namespace

const char* GetMidiErrorText(int error) {
  switch (error) {
    case MIDIFILE_OK: return "";
    case MIDIFILE_NOTRACKS: return "The MIDI file has no tracks, or a track is shorter than its length says.";
    case MIDIFILE_NOCHUNK: return "The MIDI file ends where a chunk should begin.";
    case MIDIFILE_NOTHEADER: return "The file is not a MIDI file.";
    case MIDIFILE_BADHEADER: return "The MIDI file's header is damaged or of an unknown format.";
    case MIDIFILE_NOTTRACK: return "The MIDI file holds a chunk that is not a track.";
    case MIDIFILE_BADEVENT: return "The MIDI file holds a damaged event.";
    case MIDIFILE_TOOLATE: return "The MIDI file holds an event later than a score can reach.";
    case MIDIFILE_TOOMANYTRACKS: return "The MIDI file holds more tracks than a score can.";
    default: return "The MIDI file is damaged.";
  }
}

// ---------------------------------------------------------------------------
// Texts

namespace {

// Whether the bytes are UTF-8: shortest forms only, no surrogates, nothing
// above U+10FFFF.
bool IsUtf8(const BYTE* p, long length) {
  long i = 0;
  while (i < length) {
    const BYTE b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int more = 0;
    unsigned cp = 0, least = 0;
    if ((b & 0xE0) == 0xC0) {
      more = 1, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3, cp = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + more >= length) return false;
    for (int k = 1; k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

std::string MCMidiRead::FileText(const BYTE* data, long length) {
  if (!data || length <= 0) return std::string();
  const std::string_view bytes(reinterpret_cast<const char*>(data), (size_t)length);
  if (IsUtf8(data, length)) return std::string(bytes);
  // Older programs wrote the Western code page.
  std::string text = PfCp1252ToUtf8(bytes);
  m_legacyTexts.insert(text);
  return text;
}

// ---------------------------------------------------------------------------
// MCMidiBuf

// Left unfilled: the chunk is read over it whole before any byte is used.
MCMidiBuf::MCMidiBuf(unsigned long size) {
  m_pStart = new BYTE[size ? size : 1];
  m_pCursor = m_pStart;
  m_pEnd = m_pStart + size;
}

MCMidiBuf::~MCMidiBuf() { delete[] m_pStart; }

BYTE MCMidiBuf::ReadByte() {
  if (m_pCursor >= m_pEnd) {
    m_bOverrun = 1;
    return 0;
  }
  return *m_pCursor++;
}

BYTE* MCMidiBuf::ReadByteArray(unsigned long count) {
  if (count > GetRemaining()) {
    m_bOverrun = 1;
    m_pCursor = m_pEnd;
    return nullptr;
  }
  BYTE* at = m_pCursor;
  m_pCursor += count;
  return at;
}

long MCMidiBuf::ReadVariLength() {
  long value = 0;
  for (int i = 0; i < 4; ++i) {
    if (m_pCursor >= m_pEnd) {
      m_bOverrun = 1;
      return -1;
    }
    const BYTE b = *m_pCursor++;
    value = (value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return value;
  }
  // A fifth byte would be needed: not a number of this format.
  m_bOverrun = 1;
  return -1;
}

// ---------------------------------------------------------------------------
// MCMidiRead

MCMidiRead::MCMidiRead(CFile* file, MCMidiSink* sink) : m_pFile(file), m_pSink(sink) {
  for (int& entry : m_channelMap) entry = -1;
  for (int& entry : m_chunkChannelTrack) entry = -1;
}

CString MCMidiRead::GetErrorText() const { return CString(GetMidiErrorText(m_nError)); }

CString MCMidiRead::GetDamageText() const {
  char where[96];
  if (m_nErrorChunk > 0)
    snprintf(where, sizeof(where), " It is in track chunk %d at offset %lld.", m_nErrorChunk, m_nErrorOffset);
  else
    snprintf(where, sizeof(where), " It is in the header chunk at offset %lld.", m_nErrorOffset);
  return CString("The MIDI file is damaged: ") + GetMidiErrorText(m_nError) + where;
}

int MCMidiRead::Fail(int error, long long offset) {
  if (error && !m_nErrorOffset && !m_nErrorChunk) {
    m_nErrorChunk = m_nChunkOrdinal;
    m_nErrorOffset = offset;
  }
  return error;
}

long long MCMidiRead::Remaining() const {
  const long long position = (long long)m_pFile->GetPosition();
  long long end = (long long)m_pFile->GetLength();
  if (m_limit >= 0 && m_limit < end) end = m_limit;
  return end > position ? end - position : 0;
}

int MCMidiRead::ReadFile(long long limit) {
  m_limit = limit;
  m_nError = ReadHeaderChunk();
  if (m_nError) return m_nError;
  return ReadTracks();
}

int MCMidiRead::ReadHeader() {
  m_nError = ReadHeaderChunk();
  return m_nError;
}

int MCMidiRead::ReadTracks() {
  // Format 1 numbers its chunks from 0 (the conductor's), the others from 1.
  const int first = m_nFormat == 1 ? 0 : 1;
  for (int i = 0; i < m_nTrackCount; ++i) {
    m_nTrackIndex = first + i;
    m_nChunkOrdinal = i + 1;
    if (m_nTrackIndex + m_nExtraTracks > kMaxTrack) {
      m_nError = Fail(MIDIFILE_TOOMANYTRACKS, (long long)m_pFile->GetPosition());
      break;
    }
    if (m_pSink) m_pSink->BeginTrack(m_nTrackIndex);
    m_nError = ReadTrackChunk();
    if (m_nError) break;
  }
  return m_nError;
}

int MCMidiRead::ReadHeaderChunk() {
  m_nChunkOrdinal = 0;
  m_nErrorOffset = (long long)m_pFile->GetPosition();
  const int error = ReadHeaderBytes();
  if (!error) {
    m_bHeaderRead = 1;
    m_nErrorOffset = 0;
  }
  return error;
}

int MCMidiRead::ReadHeaderBytes() {
  BYTE head[8];
  if (Remaining() < 8 || m_pFile->Read(head, 8) != 8) return MIDIFILE_NOCHUNK;
  if (memcmp(head, "MThd", 4) != 0) return MIDIFILE_NOTHEADER;
  const DWORD length = BigEndian32(head + 4);
  if (length < 6) return MIDIFILE_BADHEADER;
  if ((long long)length > Remaining()) return MIDIFILE_BADHEADER;
  BYTE data[6];
  if (m_pFile->Read(data, 6) != 6) return MIDIFILE_BADHEADER;
  // Bytes of the header beyond the six known ones are skipped.
  if (length > 6) m_pFile->Seek((LONGLONG)(length - 6), CFile::current);
  m_nFormat = BigEndian16(data);
  m_nTrackCount = BigEndian16(data + 2);
  const WORD division = BigEndian16(data + 4);
  if (division & 0x8000) {
    // Frames per second (negative, 29 for 29.97) and ticks per frame: the
    // ticks of half a second, which is a quarter note at the starting tempo.
    const int frames = -(int)(signed char)(division >> 8);
    const int ticks = division & 0xFF;
    m_nDivision = frames > 0 ? frames * ticks / 2 : 0;
  } else {
    m_nDivision = division;
  }
  if (m_nDivision <= 0) return MIDIFILE_BADHEADER;
  if (m_nFormat < 0 || m_nFormat > 2) return MIDIFILE_BADHEADER;
  if (m_nTrackCount == 0) return MIDIFILE_NOTRACKS;
  return MIDIFILE_OK;
}

int MCMidiRead::ReadTrackChunk() {
  const long long start = (long long)m_pFile->GetPosition();
  BYTE head[8];
  if (Remaining() < 8 || m_pFile->Read(head, 8) != 8) return Fail(MIDIFILE_NOCHUNK, start);
  if (memcmp(head, "MTrk", 4) != 0) return Fail(MIDIFILE_NOTTRACK, start);
  const DWORD length = BigEndian32(head + 4);
  // Checked before anything is allocated: a length is only a claim.
  if ((long long)length > Remaining()) return Fail(MIDIFILE_NOTRACKS, start);
  m_nChunkDataOffset = (long)m_pFile->GetPosition();
  MCMidiBuf buf(length);
  if (length && m_pFile->Read(buf.GetData(), length) != length) return Fail(MIDIFILE_NOTRACKS, start);
  m_nTickCount = 0;
  ScanChunk(buf);
  HandOutChunkTracks();
  const int staves = m_chunkChannels.empty() ? 1 : (int)m_chunkChannels.size();
  if (m_nChunkTrack + staves - 1 > kMaxTrack) return Fail(MIDIFILE_TOOMANYTRACKS, start);
  if (m_pSink && staves > 1) {
    // The staves of a chunk of several channels are named after the chunk
    // and the channel: "Band (channel 10)".
    for (int i = 0; i < staves; ++i) {
      char channel[32];
      snprintf(channel, sizeof(channel), " (channel %d)", m_chunkChannels[(size_t)i] + 1);
      CString name = m_chunkName;
      if (name.IsEmpty()) {
        char chunk[32];
        snprintf(chunk, sizeof(chunk), "Track %d", m_nTrackIndex);
        name = chunk;
      }
      name += channel;
      // Written back in the code page of the chunk's own name.
      if (m_legacyTexts.count(m_chunkName.str())) m_legacyTexts.insert(name.str());
      MCTime zero(0.0f);
      m_pSink->AddTextEvent(zero, MCVoiceTrack(0, (unsigned)(m_nChunkTrack + i)),
                            reinterpret_cast<const BYTE*>((LPCTSTR)name), name.GetLength(), 0x03);
    }
  }
  unsigned long mark = 0;
  int first = 1;
  while (!buf.AtEnd()) {
    const long long at = m_nChunkDataOffset + (long long)buf.GetConsumed();
    const int error = ReadTrackEvent(buf);
    if (error) return Fail(error, at);
    const unsigned long consumed = buf.GetConsumed();
    if (first || consumed > mark) {
      if (m_pSink) m_pSink->Progress(m_nChunkDataOffset + (long)consumed);
      while (mark < consumed) mark += 100;
      first = 0;
    }
  }
  // The chunk ends with its last tick (its end-of-track, or its last event
  // when it has none); a format 2 chunk after the one before it.
  const double chunkEnd = (double)m_nTickCount / m_nDivision + (m_nFormat == 2 ? m_type2Offset : 0.0);
  if (chunkEnd > m_fileEnd) m_fileEnd = chunkEnd;
  m_type2Offset = (double)m_nTickCount / m_nDivision;
  if (m_pSink) {
    MCTime end((float)chunkEnd);
    m_pSink->EndChunk(end);
    if (staves == 1) {
      m_pSink->EndTrack(m_nFormat == 1 ? m_nChunkTrack : m_nTrackIndex);
    } else {
      for (int i = 0; i < staves; ++i) m_pSink->EndTrack(m_nChunkTrack + i);
    }
    // The conductor's keys hold for every staff; a key of the staff's own
    // chunk at the same time was added first and stays.
    if (m_nFormat == 1 && m_nTrackIndex > 0)
      for (int i = 0; i < staves; ++i)
        for (const ConductorKey& key : m_conductorKeys) {
          MCTime at(key.time);
          m_pSink->AddKeySignature(at, MCVoiceTrack(0, (unsigned)(m_nChunkTrack + i)), key.sharps, key.flats, key.mode);
        }
  }
  m_nExtraTracks += staves - 1;
  return MIDIFILE_OK;
}

void MCMidiRead::ScanChunk(const MCMidiBuf& buf) {
  m_chunkChannels.clear();
  m_chunkName.Empty();
  if (m_nFormat != 1 || m_nTrackIndex == 0) return;
  // A look ahead that stops quietly at anything malformed: the reading
  // proper finds and reports it.
  MCMidiBuf& chunk = const_cast<MCMidiBuf&>(buf);
  const BYTE* p = chunk.GetData();
  const BYTE* end = p + chunk.GetSize();
  BYTE running = m_runningStatus;
  bool seen[16] = {};
  auto number = [&](long& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (p >= end) return false;
      const BYTE b = *p++;
      value = (value << 7) | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  };
  while (p < end) {
    long value = 0;
    if (!number(value) || p >= end) break;
    BYTE status = *p++;
    if (status == 0xFF) {
      if (p >= end) break;
      const BYTE type = *p++;
      if (!number(value) || value > end - p) break;
      if (type == 0x03 && value > 0 && m_chunkName.IsEmpty()) m_chunkName = CString(FileText(p, value));
      p += value;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      if (!number(value) || value > end - p) break;
      p += value;
      continue;
    }
    if (status >= 0xF1) {
      const int skip = SystemDataLength(status);
      if (skip > end - p) break;
      p += skip;
      continue;
    }
    BYTE data1 = 0;
    if (status & 0x80) {
      running = status;
      if (p >= end) break;
      data1 = *p++;
    } else {
      if (!running) break;
      data1 = status;
      status = running;
    }
    BYTE data2 = 0;
    const BYTE kind = status & 0xF0;
    if (kind != 0xC0 && kind != 0xD0) {
      if (p >= end) break;
      data2 = *p++;
    }
    (void)data1;
    const int channel = status & 0x0F;
    if (kind == 0x90 && data2 > 0 && !seen[channel]) {
      seen[channel] = true;
      m_chunkChannels.push_back(channel);
    }
  }
  if (m_chunkChannels.size() < 2) m_chunkChannels.clear();
}

void MCMidiRead::HandOutChunkTracks() {
  for (int& entry : m_chunkChannelTrack) entry = -1;
  if (m_nFormat != 1) {
    m_nChunkTrack = m_nTrackIndex;
    return;
  }
  m_nChunkTrack = m_nTrackIndex + m_nExtraTracks;
  for (size_t i = 0; i < m_chunkChannels.size(); ++i) m_chunkChannelTrack[m_chunkChannels[i]] = m_nChunkTrack + (int)i;
}

double MCMidiRead::CalcMCTime(long& delta, MCTime& time) {
  m_nTickCount += delta;
  if (m_nDivision <= 0) return (double)m_nTickCount / m_nDivision;
  double quarters = (double)m_nTickCount / m_nDivision;
  // Each chunk of a format 2 file follows the one before it.
  if (m_nFormat == 2) quarters += m_type2Offset;
  time.SetSeconds((float)quarters);
  return quarters;
}

int MCMidiRead::ReadTrackEvent(MCMidiBuf& buf) {
  long delta = buf.ReadVariLength();
  if (delta < 0) return MIDIFILE_BADEVENT;
  MCTime time(0.0f);
  if (CalcMCTime(delta, time) > kMaxQuarters) return MIDIFILE_TOOLATE;
  const BYTE status = buf.ReadByte();
  if (buf.Overrun()) return MIDIFILE_BADEVENT;
  if (status == 0xF0 || status == 0xF7) return ReadSysExEvent(buf, status, time);
  if (status == 0xFF) return ReadMetaEvent(buf, time);
  return ReadMidiEvent(buf, status, time);
}

int MCMidiRead::GetTrack(BYTE status, BYTE) {
  if (m_nFormat == 1) {
    // Channel messages of the conductor's chunk go to the first staff.
    if (m_nTrackIndex == 0 && status >= 0x80 && status <= 0xEF) return 1;
    // A chunk of several channels has a staff for each; a channel without
    // notes there goes to its first staff.
    if (status >= 0x80 && status <= 0xEF && m_chunkChannelTrack[status & 0x0F] >= 0)
      return m_chunkChannelTrack[status & 0x0F];
    return m_nChunkTrack;
  }
  const int channel = status & 0x0F;
  if (m_channelMap[channel] < 0) m_channelMap[channel] = ++m_nChannelTracks;
  return m_channelMap[channel];
}

int MCMidiRead::ReadMidiEvent(MCMidiBuf& buf, BYTE status, MCTime& time) {
  m_nPrefixTrack = -1;
  if (status >= 0xF1) {
    // System common and real-time bytes have no place in a file's channel
    // data: they are passed over by their own lengths and never become the
    // running status.
    buf.ReadByteArray((unsigned long)SystemDataLength(status));
    return buf.Overrun() ? MIDIFILE_BADEVENT : MIDIFILE_OK;
  }
  BYTE data1 = 0;
  if (status & 0x80) {
    m_runningStatus = status;
    data1 = buf.ReadByte();
  } else {
    // A data byte: the running status applies; without one the event is damaged.
    if (!m_runningStatus) return MIDIFILE_BADEVENT;
    data1 = status;
    status = m_runningStatus;
  }
  BYTE data2 = 0;
  const BYTE kind = status & 0xF0;
  if (kind != 0xC0 && kind != 0xD0) data2 = buf.ReadByte();
  if (buf.Overrun() || (data1 & 0x80) || (data2 & 0x80)) return MIDIFILE_BADEVENT;
  FCMidi message((DWORD)status | ((DWORD)data1 << 8) | ((DWORD)data2 << 16));
  const int track = GetTrack(status, data1);
  if (m_pSink) m_pSink->AddMidiEvent(time, MCVoiceTrack(0, (unsigned)track), message);
  return MIDIFILE_OK;
}

int MCMidiRead::ReadSysExEvent(MCMidiBuf& buf, BYTE status, MCTime& time) {
  const long length = buf.ReadVariLength();
  if (length < 0) return MIDIFILE_BADEVENT;
  const BYTE* bytes = buf.ReadByteArray((unsigned long)length);
  if (!bytes && length > 0) return MIDIFILE_BADEVENT;
  // 0xF0 carries the bytes after its status; 0xF7 (an escape) the bytes alone.
  const unsigned total = (unsigned)length + (status == 0xF0 ? 1u : 0u);
  if (total == 0) return MIDIFILE_OK;
  auto* copy = new BYTE[total];
  unsigned at = 0;
  if (status == 0xF0) copy[at++] = 0xF0;
  if (length > 0) memcpy(copy + at, bytes, (size_t)length);
  FCMidiSysEx message;
  message.SetSysExBuf(copy, total, 0);
  if (m_pSink) m_pSink->AddMidiEvent(time, MCVoiceTrack(0, 0), message);
  return MIDIFILE_OK;
}

int MCMidiRead::ReadMetaEvent(MCMidiBuf& buf, MCTime& time) {
  const BYTE type = buf.ReadByte();
  const long length = buf.ReadVariLength();
  if (buf.Overrun() || length < 0) return MIDIFILE_BADEVENT;
  const BYTE* data = buf.ReadByteArray((unsigned long)length);
  if (!data && length > 0) return MIDIFILE_BADEVENT;
  const int trackT = m_nPrefixTrack >= 0 ? m_nPrefixTrack : m_nChunkTrack;
  if (!m_pSink) return MIDIFILE_OK;
  // An empty text carries nothing (the writer's filler of long gaps is one).
  if (type >= 0x01 && type <= 0x0F && length == 0) return MIDIFILE_OK;
  // Texts are decoded once, here: every view shows the same characters.
  std::string decoded;
  if (type >= 0x01 && type <= 0x0F) decoded = FileText(data, length);
  const BYTE* text = reinterpret_cast<const BYTE*>(decoded.data());
  const int textLength = (int)decoded.size();
  switch (type) {
    case 0x00:
      if (m_nTickCount == 0 && length >= 2)
        m_pSink->AddSequenceNumber(time, MCVoiceTrack(0, 0), data[0] * 256 + data[1]);
      break;
    case 0x01:
    case 0x04:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F: m_pSink->AddTextEvent(time, MCVoiceTrack(0, (unsigned)trackT), text, textLength, type); break;
    case 0x02:
    case 0x06:
    case 0x07: m_pSink->AddTextEvent(time, MCVoiceTrack(0, 0), text, textLength, type); break;
    case 0x03: {
      // The staves of a chunk of several channels have their names already.
      if (!m_chunkChannels.empty()) break;
      const int track = (m_nFormat == 1 && m_nTrackIndex != 0) ? trackT : 0;
      m_pSink->AddTextEvent(time, MCVoiceTrack(0, (unsigned)track), text, textLength, type);
      break;
    }
    case 0x05: m_pSink->AddLyricEvent(time, MCVoiceTrack(0, (unsigned)trackT), text, textLength); break;
    case 0x20:
      // The map has sixteen channels: any other prefix names no track.
      if (length >= 1 && data[0] < 16)
        m_nPrefixTrack = m_channelMap[data[0]];
      else
        m_nPrefixTrack = -1;
      break;
    case 0x2F: {
      // The measures reach the last instant before the end: a file ending on
      // a barline ends with the bar before it.
      const float at = time.GetSeconds();
      MCTime end(at > 0.0f ? std::nextafter(at, 0.0f) : 0.0f);
      m_pSink->CapMeasures(end);
      break;
    }
    case 0x51:
      if (length >= 3) {
        m_nTempo = (data[0] << 16) | (data[1] << 8) | data[2];
        if (m_nTempo == 0) m_nTempo = 1;
        m_fTempoBeats = (float)(60.0 * (1000000.0 / m_nTempo));
        m_pSink->AddTempoEvent(time, MCVoiceTrack(0, 0), m_fTempoBeats, 1.0f);
      }
      break;
    case 0x58:
      // Numerators from 1; powers 0 to 7 (denominators 1 to 128) fit the
      // meter's byte. Anything else is passed over.
      if (length >= 2 && data[0] >= 1 && data[1] <= 7)
        m_pSink->AddMeterEvent(time, MCVoiceTrack(0, 0), data[0], 1u << data[1]);
      break;
    case 0x59:
      if (length >= 2) {
        const int fifths = (signed char)data[0];
        const BYTE sharps = (BYTE)(fifths > 0 ? fifths : 0);
        const BYTE flats = (BYTE)(fifths < 0 ? -fifths : 0);
        if (trackT == 0) {
          // The conductor's keys go to every staff as its chunk ends.
          if (m_nFormat == 1 && m_nTrackIndex == 0)
            m_conductorKeys.push_back({time.GetSeconds(), sharps, flats, data[1]});
        } else if (!m_chunkChannels.empty() && m_nPrefixTrack < 0) {
          for (size_t i = 0; i < m_chunkChannels.size(); ++i)
            m_pSink->AddKeySignature(time, MCVoiceTrack(0, (unsigned)(m_nChunkTrack + (int)i)), sharps, flats, data[1]);
        } else {
          m_pSink->AddKeySignature(time, MCVoiceTrack(0, (unsigned)trackT), sharps, flats, data[1]);
        }
      }
      break;
    default:
      // SMPTE offset, sequencer-specific and unknown kinds are passed over.
      break;
  }
  return MIDIFILE_OK;
}

int MCMidiRead::LoadMidiFile(CArchive& ar, MCOpusDoc* doc) {
  ar.Flush();
  m_pFile = ar.GetFile();
  const ULONGLONG start = m_pFile->GetPosition();
  m_nError = ReadHeaderChunk();
  if (m_nError) {
    m_pFile->Seek((LONGLONG)start, CFile::begin);
    return 0;
  }
  ECPerformance* performance = doc->CreatePerformance(TRUE);
  CSequence* sequence = doc->GetSequence();
  sequence->Attach(performance);
  sequence->GetMidiScoreMgr()->SetFileLoading(1);
  // The file's entries join the play list together once all are read.
  sequence->DeferInserts(1);
  ScoreSink sink(sequence, performance);
  m_pSink = &sink;
  // The file's commands run as one batch, and the views hear of them
  // together once it is read. Its notes, points and texts are gathered into
  // as few adds as its other commands allow (CMidiScoreMgr::ApplyGatheredAdds).
  MCCommandMgr::BeginNotify(performance);
  MCCommandBatch::Begin(performance);
  performance->Lock();
  {
    char text[64];
    snprintf(text, sizeof(text), "Loading Type %d MIDI file...\n", m_nFormat);
    auto* status = new SCStatus(1801, CString(text));
    status->SetProgressRange(0, (int)m_pFile->GetLength());
    status->SetSynchronous(1);
    status->Apply(performance);
  }
  try {
    ReadTracks();
    if (!m_nError) sink.AddTempos();
    if (!m_nError) sequence->GetMidiScoreMgr()->AddLoneSelects();
    // A file without a time signature at its start is in 4/4 from there
    // until its first one. The meter is marked as the file's default, which
    // is not written back unless it changes.
    MCTime zero(0.0f);
    ECConductor* conductor = performance->GetConductor();
    if (!m_nError && conductor && !conductor->GetMeterAtTime(zero)) {
      auto* meter = dynamic_cast<ECMeter*>(sequence->GetMidiScoreMgr()->AddMeterEvent(zero, MCVoiceTrack(0, 0), 4, 4));
      if (meter) meter->SetFileImplied(1);
    }
    // What was gathered since the last other command gets its engine data
    // before the play list takes the deferred entries.
    sequence->GetMidiScoreMgr()->ApplyGatheredAdds();
    sequence->DeferInserts(0);
    // The measures reach the file's end (the bar of its last instant), so
    // they hold every event before it and add none after.
    if (m_fileEnd > 0.0) {
      MCTime last(std::nextafter((float)m_fileEnd, 0.0f));
      sink.CapMeasures(last);
    }
  } catch (...) {
    // What was read before the fault is applied, as it was when each event
    // ran by itself.
    try {
      sequence->GetMidiScoreMgr()->ApplyGatheredAdds();
    } catch (...) {
    }
    sequence->DeferInserts(0);
    sequence->GetMidiScoreMgr()->ClearPendingEvents();
    sequence->GetMidiScoreMgr()->SetFileLoading(0);
    performance->Unlock();
    MCCommandBatch::End(performance);
    MCCommandMgr::EndNotify(performance);
    m_pSink = nullptr;
    throw;
  }
  {
    auto* status = new SCStatus(1804);
    status->SetSynchronous(1);
    status->Apply(performance);
  }
  // Notes whose note-off never came end with the file.
  sequence->GetMidiScoreMgr()->ClearPendingEvents();
  sequence->GetMidiScoreMgr()->SetFileLoading(0);
  sequence->GetMidiScoreMgr()->SetMidiFileRead(m_nError ? 0 : 1);
  sequence->GetMidiScoreMgr()->SetFileLegacyTexts(m_nError ? std::unordered_set<std::string>() : m_legacyTexts);
  {
    ECConductor* conductor = performance->GetConductor();
    const float measures = conductor ? conductor->GetMaxMeasureEndTime().GetSeconds() : 0.0f;
    sequence->GetMidiScoreMgr()->SetFileEnd(m_nError ? 0.0f : (float)m_fileEnd, m_nError ? 0.0f : measures);
  }
  performance->Unlock();
  MCCommandBatch::End(performance);
  MCCommandMgr::EndNotify(performance);
  m_pSink = nullptr;
  if (m_nError) {
    TRACE("MIDI file refused: %s\n", GetMidiErrorText(m_nError));
    m_pFile->Seek((LONGLONG)start, CFile::begin);
    return 0;
  }
  doc->GetHeader()->SetFormat(m_nFormat + 1);
  return 1;
}

// ---------------------------------------------------------------------------
// MCRmiRead

int MCRmiRead::OpenChunk(CFile* file) {
  m_bRmi = 0;
  const long long length = (long long)file->GetLength();
  file->Seek(0, CFile::begin);
  BYTE head[12];
  if (length < 12 || file->Read(head, 12) != 12) return 0;
  if (memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "RMID", 4) != 0) return 0;
  m_bRmi = 1;
  // The form's sub-chunks lie inside both the form and the file.
  long long end = 8 + (long long)LittleEndian32(head + 4);
  if (end > length) end = length;
  long long at = 12;
  while (at + 8 <= end) {
    BYTE chunk[8];
    file->Seek(at, CFile::begin);
    if (file->Read(chunk, 8) != 8) return 0;
    const long long size = LittleEndian32(chunk + 4);
    if (at + 8 + size > end) return 0;
    if (memcmp(chunk, "data", 4) == 0) {
      m_dataOffset = at + 8;
      m_dataLength = size;
      return 1;
    }
    at += 8 + size + (size & 1);
  }
  return 0;
}

int MCRmiRead::LoadRmiFile(CArchive& ar, MCOpusDoc* doc) {
  ar.Flush();
  CFile* file = ar.GetFile();
  const ULONGLONG start = file->GetPosition();
  int result = 0;
  m_damage.Empty();
  try {
    if (OpenChunk(file)) {
      // The MIDI file inside is read from the data chunk and may not reach past it.
      file->Seek(m_dataOffset, CFile::begin);
      MCMidiRead reader(file, nullptr);
      reader.m_limit = m_dataOffset + m_dataLength;
      result = reader.LoadMidiFile(ar, doc);
      m_nError = reader.GetError();
      if (!result) m_damage = reader.GetDamageText();
    } else if (m_bRmi) {
      m_damage =
          "The MIDI file is damaged: its RIFF form holds no whole \"data\" chunk. It is in the RIFF form at offset 0.";
    }
  } catch (...) {
    file->Seek((LONGLONG)start, CFile::begin);
    throw;
  }
  file->Seek((LONGLONG)start, CFile::begin);
  return result;
}

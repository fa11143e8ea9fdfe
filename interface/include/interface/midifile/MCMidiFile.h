// Standard MIDI files and RIFF MIDI files: the reader decodes a file into
// times, voice/track words and messages and hands each event to a sink (the
// engine's score manager when a document is loaded); the writer turns the
// engine's MIDI-file stream into a file of type 0 or 1.
//
// The reader takes every file as hostile: each length, count and index is
// checked against the bytes that remain and against its table before use, and
// a file that does not check out is refused with an error code and a text.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "kernwood/spine/FCValues.h"
#include "kernwood/spine/MCTime.h"
#include "platform/archive.h"
#include "platform/cstring.h"
#include "platform/file.h"
#include "portlane/CMDEventData.h"

class CSequence;
class ECPerformance;
class ECMeter;
class MCOpusDoc;

// Result of the readers' steps. Only zero and non-zero matter to callers;
// GetMidiErrorText gives the reason in words.
enum MIDIFILE_ERR {
  MIDIFILE_OK = 0,
  MIDIFILE_NOTRACKS = 1,      // no tracks, or a track chunk shorter than its length
  MIDIFILE_NOCHUNK = 3,       // fewer than 8 bytes left for a chunk's type and length
  MIDIFILE_NOTHEADER = 4,     // the first chunk is not "MThd"
  MIDIFILE_BADHEADER = 5,     // short header, division 0 or format outside 0..2
  MIDIFILE_NOTTRACK = 6,      // a track chunk's type is not "MTrk"
  MIDIFILE_BADEVENT = 7,      // an event runs past its chunk or is malformed
  MIDIFILE_TOOLATE = 8,       // an event lies beyond the longest score
  MIDIFILE_TOOMANYTRACKS = 9  // more tracks than a score can number
};
const char* GetMidiErrorText(int error);

// One chunk held in memory. The block is owned: copies are not allowed.
class MCMidiBuf {
 public:
  explicit MCMidiBuf(unsigned long size);
  ~MCMidiBuf();
  MCMidiBuf(const MCMidiBuf&) = delete;
  MCMidiBuf& operator=(const MCMidiBuf&) = delete;

  BYTE* GetData() { return m_pStart; }
  unsigned long GetSize() const { return (unsigned long)(m_pEnd - m_pStart); }
  unsigned long GetConsumed() const { return (unsigned long)(m_pCursor - m_pStart); }
  unsigned long GetRemaining() const { return (unsigned long)(m_pEnd - m_pCursor); }
  int AtEnd() const { return m_pCursor >= m_pEnd; }
  // Set once a read wanted more bytes than remain; such reads return 0 or
  // null and leave the cursor at the end.
  int Overrun() const { return m_bOverrun; }

  BYTE ReadByte();
  // The cursor as a pointer to count bytes, then advanced; null when fewer remain.
  BYTE* ReadByteArray(unsigned long count);
  // A variable-length number (at most 4 bytes, so at most 0x0FFFFFFF); -1
  // when it runs past the end or is longer than 4 bytes.
  long ReadVariLength();

 private:
  BYTE* m_pStart;
  BYTE* m_pCursor;
  BYTE* m_pEnd;
  int m_bOverrun = 0;
};

// Where the decoded events go. The score sink forwards to the engine's score
// manager; tests and the fuzzer use their own.
class MCMidiSink {
 public:
  virtual ~MCMidiSink() = default;
  // A track chunk begins and ends (its number as the reader numbers them).
  virtual void BeginTrack(int) {}
  virtual void EndTrack(int) {}
  // A track chunk ends at the time (its end-of-track, else its last event):
  // its notes still sounding end there.
  virtual void EndChunk(MCTime&) {}
  // Bytes of the file read so far.
  virtual void Progress(long) {}
  virtual void AddMidiEvent(MCTime& time, MCVoiceTrack word, FCMidi& message) = 0;
  virtual void AddSequenceNumber(MCTime& time, MCVoiceTrack word, int number) = 0;
  virtual void AddTextEvent(MCTime& time, MCVoiceTrack word, const BYTE* text, int length, int metaType) = 0;
  virtual void AddLyricEvent(MCTime& time, MCVoiceTrack word, const BYTE* text, int length) = 0;
  virtual void AddTempoEvent(MCTime& time, MCVoiceTrack word, float tempo, float beat) = 0;
  virtual void AddMeterEvent(MCTime& time, MCVoiceTrack word, unsigned numerator, unsigned denominator) = 0;
  virtual void AddKeySignature(MCTime& time, MCVoiceTrack word, BYTE sharps, BYTE flats, BYTE mode) = 0;
  virtual void CapMeasures(MCTime& time) = 0;
};

class MCMidiRead {
 public:
  // The latest event time a file may hold, in quarter notes: the score
  // makes measures up to every event, so a hostile file could otherwise ask
  // for millions of them.
  static constexpr double kMaxQuarters = 200000.0;
  // Score tracks are numbered in 11 bits; 2047 means none.
  static const int kMaxTrack = 2046;

  MCMidiRead(CFile* file, MCMidiSink* sink);
  virtual ~MCMidiRead() = default;

  // Reads the whole file into a new performance of the document; 1 on
  // success, 0 with the file position restored otherwise (GetError tells).
  int LoadMidiFile(CArchive& ar, MCOpusDoc* doc);
  // Decodes the file from its current position into the sink: header, then
  // every track chunk; limit is the file offset the file must not be read
  // past (the end of a RIFF "data" chunk), -1 for the file's end.
  int ReadFile(long long limit = -1);
  int ReadHeader();
  int ReadTracks();

  int GetError() const { return m_nError; }
  // Where the error was met: the track chunk (counted from 1; 0 for the
  // header) and the file offset of the chunk or of the event that failed.
  int GetErrorChunk() const { return m_nErrorChunk; }
  long long GetErrorOffset() const { return m_nErrorOffset; }
  // 1 once the header checked out: any later error is a damaged file, not a
  // file of another kind.
  int HeaderRead() const { return m_bHeaderRead; }
  // The error in words with its place: "... It is in track chunk 2 at offset 33."
  CString GetDamageText() const;
  int GetFormat() const { return m_nFormat; }
  int GetTrackCount() const { return m_nTrackCount; }
  int GetDivision() const { return m_nDivision; }
  // Where the file ends: the latest end of its track chunks, in quarter notes.
  double GetFileEnd() const { return m_fileEnd; }
  // A text of the file as UTF-8: its bytes when they are UTF-8, else read
  // as Windows-1252 (and noted among the texts written back so).
  std::string FileText(const BYTE* data, long length);
  const std::unordered_set<std::string>& GetLegacyTexts() const { return m_legacyTexts; }
  CString GetErrorText() const;

  static WORD wSwap(WORD w) { return (WORD)((w >> 8) | (w << 8)); }
  static DWORD dwSwap(DWORD d) {
    return ((d >> 24) & 0xFF) | ((d >> 8) & 0xFF00) | ((d << 8) & 0xFF0000) | ((d << 24) & 0xFF000000u);
  }

 protected:
  int ReadHeaderChunk();
  int ReadHeaderBytes();
  int ReadTrackChunk();
  int ReadTrackEvent(MCMidiBuf& buf);
  int ReadMidiEvent(MCMidiBuf& buf, BYTE status, MCTime& time);
  int ReadSysExEvent(MCMidiBuf& buf, BYTE status, MCTime& time);
  int ReadMetaEvent(MCMidiBuf& buf, MCTime& time);
  // Advances the tick count; the time in quarters (that of the chunk's
  // place in a format 2 file included), which also goes into time.
  double CalcMCTime(long& delta, MCTime& time);
  int GetTrack(BYTE status, BYTE data1);
  long long Remaining() const;
  // Format 1: the channels of the chunk's notes in order of first sound, and
  // the chunk's first name, read ahead of its events.
  void ScanChunk(const MCMidiBuf& buf);
  // The score tracks of the chunk being read (format 1: one per channel of
  // its notes when they are on more than one).
  void HandOutChunkTracks();
  int Fail(int error, long long offset);

  CFile* m_pFile;
  MCMidiSink* m_pSink;
  int m_nFormat = 0;
  int m_nTrackCount = 0;
  int m_nDivision = 0;
  BYTE m_runningStatus = 0;
  int m_nTempo = 500000;
  float m_fTempoBeats = 120.0f;
  long long m_nTickCount = 0;
  int m_nTrackIndex = 0;
  int m_nChannelTracks = 0;
  int m_channelMap[16];
  int m_nPrefixTrack = -1;
  double m_type2Offset = 0.0;
  double m_fileEnd = 0.0;
  std::unordered_set<std::string> m_legacyTexts;
  long long m_limit = -1;
  long m_nChunkDataOffset = 0;
  int m_nError = 0;
  int m_nErrorChunk = 0;
  long long m_nErrorOffset = 0;
  int m_bHeaderRead = 0;
  int m_nChunkOrdinal = 0;
  // Format 1: score tracks handed out beyond one a chunk, the first score
  // track of the chunk being read, its channels (-1: not one of its staves'),
  // and the staves of a chunk of several channels.
  int m_nExtraTracks = 0;
  int m_nChunkTrack = 0;
  int m_chunkChannelTrack[16];
  std::vector<int> m_chunkChannels;
  CString m_chunkName;
  // Keys of the conductor's chunk, for every staff: time, sharps, flats, mode.
  struct ConductorKey {
    float time;
    BYTE sharps, flats, mode;
  };
  std::vector<ConductorKey> m_conductorKeys;

  friend class MCRmiRead;
};

// A RIFF "RMID" file: the standard MIDI file in its "data" chunk.
class MCRmiRead {
 public:
  MCRmiRead() = default;
  // 1 when the file was an RMID file and its MIDI file loaded; 0 otherwise,
  // with the file position restored in either case.
  int LoadRmiFile(CArchive& ar, MCOpusDoc* doc);
  // Positions the file at the "data" chunk's contents; 1 when found.
  int OpenChunk(CFile* file);
  int IsRmiFile() const { return m_bRmi; }
  int GetError() const { return m_nError; }
  // How and where the file is damaged (offsets count from the RIFF file's start).
  const CString& GetDamageText() const { return m_damage; }
  long long GetDataOffset() const { return m_dataOffset; }
  long long GetDataLength() const { return m_dataLength; }

 private:
  int m_bRmi = 0;
  int m_nError = 0;
  CString m_damage;
  long long m_dataOffset = 0;
  long long m_dataLength = 0;
};

class MCMidiWrite {
 public:
  MCMidiWrite() = default;

  // 1 when written; 0 when the format is not 0 or 1 or the ticks per
  // quarter are not 1 to 32767 (nothing written). File errors throw.
  int SaveMidiFile(CArchive& ar, MCOpusDoc* doc, int format, int ppq);
  // The same onto a file, for a performance and its attached engine.
  int SaveMidiFile(CFile* file, ECPerformance* performance, CSequence* sequence, int format, int ppq);
  // Why the last save refused, or empty.
  const CString& GetRefusal() const { return m_refusal; }
  int GetTrackCount() const { return m_nTrackCount; }

  // The bytes of a variable-length number (at most 0x0FFFFFFF) into out; the count.
  static int EncodeVarLength(unsigned long value, BYTE out[4]);

 protected:
  void WriteHeaderChunk();
  void WriteTrackChunk(int trackIndex);
  void PatchTrackChunk();
  void CheckSysExPreStart();
  void WriteList(MD_EventList& list);
  void WriteMidiEvent(const MCTime& time, DWORD message);
  // 0 for a bank select of bank 0 on a channel that has had no other bank.
  int KeepBankSelect(DWORD message);
  void WriteSysExEvent(const MCTime& time, const BYTE* bytes, DWORD length);
  void WriteTempoEvent(const MCTime& time, float quartersPerMinute);
  void WriteMeterEvent(const MCTime& time, ECMeter* meter);
  void WriteMeterEvent(const MCTime& time, BYTE numerator, BYTE denominator);
  void WriteKeyEvent(const MCTime& time, int sharps, int flats, int mode);
  void WriteMetaText(const MCTime& time, BYTE type, const CString& text);
  void WriteEndOfTrack(const MCTime& time);
  void WriteDeltaTime(const MCTime& time);
  void WriteVarLength(unsigned long value);
  void Put(const void* bytes, UINT count);
  // The conductor's tempo points, written in time order among the events.
  // With repeats and jumps written out, each pass of the music gets the
  // points of the score it plays, and each jump target the tempo in force
  // there.
  void CollectTempos();
  void QueueTempos(double until, int inclusive);
  void WriteTempos(double until, int inclusive);

  CFile* m_pFile = nullptr;
  ECPerformance* m_pPerformance = nullptr;
  CSequence* m_pSequence = nullptr;
  int m_nFormat = 0;
  int m_nTrackCount = 0;
  int m_nDivision = 0;
  BYTE m_runningStatus = 0;
  unsigned m_bankUsed = 0;  // channels of the chunk that had a bank other than 0
  int m_bBankStated = 0;    // the bank select being written was stated by the file read
  int m_nTrackIndex = 0;
  long long m_writtenTicks = 0;
  double m_lastTime = 0.0;
  double m_leadIn = 0.0;
  int m_bLeadInOn = 0;
  ECMeter* m_pLastMeter = nullptr;
  int m_nLastNum = -1, m_nLastDen = -1;
  CString m_refusal;
  std::vector<std::pair<double, float>> m_scoreTempos;  // score time, tempo
  std::vector<std::pair<double, float>> m_tempos;       // unwrapped time, tempo: to write
  size_t m_nNextTempo = 0;
  // The pass being laid out: its unwrapped and score start, the next score
  // point to queue, and the jumps taken into account.
  double m_passStart = 0.0, m_passScore = 0.0;
  size_t m_nNextScoreTempo = 0;
  size_t m_nJumpsSeen = 0;
  // The chunk being written; its length is known before it goes to the file.
  std::vector<BYTE> m_chunk;
};

// The document's MIDI-file readers and writer (see MCDocumentSeams.h).
void MCInstallMidiFiles();

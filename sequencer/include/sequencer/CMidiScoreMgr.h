// CMidiScoreMgr: gives the elements that enter a score their engine data.
// AddEventData makes the data of a new element, fills its messages from the
// message that brought the element, links it into the engine's play list
// where the kind plays by itself, and registers envelopes with their
// envelope manager. The channel-mode masks follow omni and poly per channel.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernwood/spine/FCValues.h"
#include "kernwood/spine/MCTime.h"

class CCAdd;
class CSequence;
class ECConductor;
class ECConductorStaff;
class ECStaff;
class DCsqBase;
class ECBase;
class ECPerformance;

class CMidiScoreMgr {
 public:
  explicit CMidiScoreMgr(CSequence* sequence = nullptr);
  // Releases the pending elements.
  virtual ~CMidiScoreMgr();
  CMidiScoreMgr(const CMidiScoreMgr&) = delete;
  CMidiScoreMgr& operator=(const CMidiScoreMgr&) = delete;

  void Attach(CSequence* sequence) { m_pSequence = sequence; }
  CSequence* GetSequence() const { return m_pSequence; }

  // The element's engine data, or null: for a null element, for kinds that
  // carry none of their own (points, tuplets, envelopes), and for a note
  // whose message is neither a note-on nor a note-off.
  DCsqBase* AddEventData(ECBase* element, FCMidi& message);
  // Higher comes first among engine data at one time.
  static int GetPrecedence(DCsqBase* data);

  // A MIDI file starts loading: every channel in omni and poly mode.
  void SetFileLoading(int loading);
  unsigned short GetOmniMask() const { return m_omniMask; }
  unsigned short GetPolyMask() const { return m_polyMask; }
  // Set while the recorder takes input in Poly mode: new staves then keep
  // their voice maps and gain as the recorder made them.
  void SetPolyRecording(int on) { m_bPolyRecording = on ? 1 : 0; }
  int IsPolyRecording() const { return m_bPolyRecording; }

  // --- Events into elements (recorded input and decoded MIDI files) ---
  // Each runs on the user-interface thread: it builds the element, finds or
  // makes its parent and applies the add there. The new element, or null
  // when nothing was added (a note-off always gives null). A duration of
  // MCTime::TimeNull() leaves a note open until its note-off.
  ECBase* AddMidiEvent(MCTime& time, MCVoiceTrack word, FCMidi& message, unsigned device, MCTime& duration);
  // Step recording with a tuplet as the entry kind.
  ECBase* AddTupletEvent(MCTime& time, MCVoiceTrack word, FCMidi& message, unsigned device, MCTime& duration);
  ECBase* AddSequenceNumber(MCTime& time, MCVoiceTrack word, int number);
  ECBase* AddTextEvent(MCTime& time, MCVoiceTrack word, const unsigned char* text, int length, int metaType);
  ECBase* AddLyricEvent(MCTime& time, MCVoiceTrack word, const unsigned char* text, int length);
  ECBase* AddTempoEvent(MCTime& time, MCVoiceTrack word, float tempo, float beat);
  // A file's tempo map: (time in quarter notes, quarters a minute) in time
  // order, added to the conductor's map in one command with one
  // recalculation of its clock times. The number of marks added.
  int AddTempoEvents(const std::vector<std::pair<float, float>>& marks);
  ECBase* AddMeterEvent(MCTime& time, MCVoiceTrack word, unsigned numerator, unsigned denominator);
  ECBase* AddKeySignature(MCTime& time, MCVoiceTrack word, unsigned char sharps, unsigned char flats,
                          unsigned char mode);
  ECBase* AddTrackEnd(MCTime& time, MCVoiceTrack word);
  ECBase* AddSMPTEOffset(MCTime& time, MCVoiceTrack word, int hours, int minutes, int seconds, int frames,
                         int subframes);
  // The element for a message, not added; null for a note-off (which ends
  // its pending note) and for what makes no element.
  ECBase* GetEventForData(FCMidi& message, unsigned device, MCTime& time, MCVoiceTrack word, MCTime& duration);
  // Finds or makes the parent of an element; null when there is none.
  ECBase* GetParent(ECBase* element);
  // A file's parameter selects and resets (controllers 98-101) that no value
  // took, because none followed or another select came first, and its bank
  // selects that no program of their time took, become plain controller
  // points at their times: the file is written back as it held them. Called
  // once its tracks are read.
  void AddLoneSelects();
  // Forgets the notes waiting for their note-off.
  void ClearPendingEvents();
  // While a file loads in a command batch, its notes, points and texts are
  // linked at once but their add runs later, gathered into one command:
  // before any other command of the batch, when this is called and when the
  // batch ends. Off (for comparing), each runs by itself as recorded input does.
  void ApplyGatheredAdds();
  void SetGatherFileAdds(int on) { m_bGatherFileAdds = on ? 1 : 0; }
  // Ends the notes still waiting for their note-off at the time (a played
  // one at least 0.1 beat long), then forgets them.
  void ClosePendingNotes(const MCTime& time);
  int GetPendingNoteCount() const;
  // Measures reach the time (in blocks of 10 while recording).
  void CapMeasures(MCTime& time);
  int GetFileLoading() const { return m_bFileLoading; }
  // Set once a MIDI file has been read into the performance: its staves
  // hold only what the file gave them (no program 0 is made up for them).
  void SetMidiFileRead(int read) { m_bMidiFileRead = read ? 1 : 0; }
  int IsMidiFileRead() const { return m_bMidiFileRead; }
  // Where the MIDI file read ends (its last end-of-track, in quarter notes)
  // and where its measures ended when it was read: a file written again ends
  // there while the measures do. 0 and 0 for a document not read from one.
  void SetFileEnd(float end, float measureEnd) {
    m_fFileEnd = end;
    m_fFileMeasureEnd = measureEnd;
  }
  float GetFileEnd() const { return m_fFileEnd; }
  float GetFileMeasureEnd() const { return m_fFileMeasureEnd; }
  // The texts of the MIDI file read that were Windows-1252 bytes (held as
  // UTF-8 like every text): a file written again gives them those bytes.
  void SetFileLegacyTexts(std::unordered_set<std::string> texts) { m_fileLegacyTexts = std::move(texts); }
  int IsFileLegacyText(const std::string& text) const { return m_fileLegacyTexts.count(text) ? 1 : 0; }
  const std::unordered_set<std::string>& GetFileLegacyTexts() const { return m_fileLegacyTexts; }

 protected:
  // Applies the add of the element (a file's note, point or text: links it
  // and gathers its add); 0 (the element released) when it has no parent or
  // the parent did not take it.
  int _DoAdd(ECBase* element, FCMidi* message);
  static DWORD _GetMatchKey(unsigned device, unsigned channel, unsigned key);
  // A file's closing select of 127 (controllers 98-101): marks the last
  // parameter point it closes as holding it.
  // True when it did.
  bool _NoteParameterReset(MCTime& time, MCVoiceTrack& word, FCMidi& message);
  // A select or reset of a file no value has taken yet: it waits; the
  // earlier ones it makes lone (of its number, or of the other kind) stay.
  void _HoldSelect(MCTime& time, MCVoiceTrack& word, FCMidi& message);
  // A parameter value took the waiting selects of its kind.
  void _TakeSelects(MCVoiceTrack& word, bool nrpn);
  // A program of a file takes the bank selects of its channel given at its
  // own time; earlier ones stay controllers and state no bank for it.
  void _TakeBanks(MCTime& time, MCVoiceTrack& word);
  // The next place among a file's values of the time on the channel of the
  // envelope manager (from 1; it stays at the highest once that is reached).
  WORD _NextFileOrder(const void* manager, const MCTime& time);
  // The map holds a reference on the element until it is taken or forgotten.
  void _SetPendingNote(ECBase* element, unsigned device, FCMidi& message);
  // The waiting element (its reference passes to the caller), or null.
  ECBase* _GetPendingNote(unsigned device, FCMidi& message);
  void _SetPendingPedal(ECBase* element, unsigned device, FCMidi& message);
  ECBase* _GetPendingPedal(unsigned device, FCMidi& message);
  // The note ends at the time: its duration (and with quantising its start)
  // changes through commands; a note read from a file takes it in place.
  void _EndNote(ECBase* note, const MCTime& time, int quantize);
  ECBase* _AddMeta(ECBase* element, MCTime& time, MCVoiceTrack word);
  // The measure of the track at a note's time, as the conductor's look-up
  // finds (and makes) it: searched from where the track's last note found
  // its own.
  ECBase* _NoteMeasure(ECConductor* conductor, int track, MCTime& time);
  // Links the element to the parent and gathers its add; 1 when linked.
  int _GatherAdd(ECBase* element, ECBase* parent, const FCMidi& message, ECPerformance* performance);
  static void _ApplyGathered(void* self);

  int m_bFileLoading = 0;
  int m_bMidiFileRead = 0;
  float m_fFileEnd = 0.0f;
  float m_fFileMeasureEnd = 0.0f;
  std::unordered_set<std::string> m_fileLegacyTexts;
  // The notes of a key waiting for their note-offs, oldest first. A file
  // may sound a key again before it ends: the note-offs end them in turn.
  std::unordered_map<DWORD, std::deque<ECBase*>> m_pendingNotes;
  std::unordered_map<DWORD, ECBase*> m_pendingPedals;
  struct HeldSelect {
    MCTime time;
    MCVoiceTrack word;
    FCMidi message;
    const void* manager;  // the envelope manager of its channel
    bool lone;            // no value can take it any more
    WORD order;           // its place among the values of its time
  };
  std::vector<HeldSelect> m_selects;  // in the file's order
  // A file's bank selects that no program of their time has taken yet:
  // those a program follows at their time go into it, the others stay
  // plain controllers where the file had them.
  std::vector<HeldSelect> m_banks;
  // The places handed out while a file loads, by manager and time.
  std::map<std::pair<const void*, float>, WORD> m_fileOrders;
  // The gathered adds (held), and the performance whose batch holds them.
  CCAdd* m_pGathered = nullptr;
  ECPerformance* m_pGatherTarget = nullptr;
  int m_bGatherFileAdds = 1;
  // Where the last note's measure stands: the search of the next note's
  // starts there, and the tables are read again for it.
  struct NoteMeasure {
    int track = -1;
    int index = -1;  // in the measure table
    ECConductorStaff* staves = nullptr;
    ECStaff* staff = nullptr;  // the track's staff, whose number is the track
  } m_noteMeasure;

 protected:
  DCsqBase* _AddNote(ECBase* element, FCMidi& message);
  DCsqBase* _AddChannelMode(ECBase* element, FCMidi& message);
  DCsqBase* _AddSystemMessage(ECBase* element, FCMidi& message);
  DCsqBase* _AddStaff(ECBase* element);
  void _AddTuplet(ECBase* element, FCMidi& message);
  void _AddEnvelope(ECBase* element);

  CSequence* m_pSequence;
  unsigned short m_omniMask;
  unsigned short m_polyMask;
  int m_bPolyRecording;
};

// ANMultivoice: the second notation pass. It decides the voice (0 to 7) of
// each note, chord, rest and tuplet of a staff measure and then, voice by
// voice, shortens notated lengths so that the elements of one voice do not
// overlap; it ends by rebuilding the measure's voice table.
//
// Drum staves take voices from the percussion map (0 or 1); a grand staff
// uses 0 to 3 for the upper hand and 4 to 7 for the lower, split by the
// user's voices or by a split pitch; a normal staff keeps the user's voices
// or guesses them from the highest note down, a note lying wholly inside or
// around one of the current voice starting a new voice (at most 0 to 2).
// Voices are guessed only while input is not 0 (0 at construction).
#pragma once

#include "grafton/ANBase.h"
#include "platform/collections.h"

#include <algorithm>
#include <functional>
#include <vector>

class ANMultivoice : public ANBase {
 public:
  struct tag_singlevoice {
    unsigned int tupletStart;  // a tuplet's own start; 0 for others
    unsigned int start;
    unsigned int duration;
    ECBase* element;
    bool tuplet;  // the element is a tuplet
  };

  ANMultivoice();
  ~ANMultivoice() override;
  ANMultivoice(const ANMultivoice&) = delete;
  ANMultivoice& operator=(const ANMultivoice&) = delete;

  void DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) override;

  void SetSplit(unsigned char pitch) { m_split = pitch; }
  unsigned char GetSplit() const { return m_split; }
  void SetGuessVoice(int on) { m_guessVoice = on; }
  int IsGuessVoice() const { return m_guessVoice; }
  void SetInput(unsigned char input) { m_input = input; }
  // 0 for a voice below 4, else 4.
  void SetVoiceHint(unsigned int voice) { m_voiceHint = voice < 4 ? 0 : 4; }
  void SetSingleMultivoice(int on) { m_singleMultivoice = on; }
  // A staff whose notes already hold voices the user gave (a native file
  // read before any notation) keeps them even while voices are guessed.
  void KeepVoicesOf(const ECBase* staff) { m_keepVoices.push_back(staff); }
  void ClearKeptVoices() { m_keepVoices.clear(); }

  // Whether the pass may give an element another voice of its own accord
  // (a note that starts with a longer one); without the test, always. One
  // that may not is cut to the shorter length with the other.
  void SetMayMove(std::function<bool(ECBase*)> test) { m_mayMove = std::move(test); }
  // A voice the pass gave an element of its own accord: the element's
  // voice/track word before and after. The pass holds a reference on the
  // element until the list is taken.
  struct VoiceMove {
    ECBase* element;
    unsigned short before;
    unsigned short after;
  };
  // The moves since the last call, in the order made; the caller takes
  // over their references.
  std::vector<VoiceMove> TakeVoiceMoves();
  // Appends moves after those held, taking over their references.
  void AddVoiceMoves(std::vector<VoiceMove>&& moves);
  // The settings of another pass (its staves kept, its test of moves), for
  // a pass that works on other staves at the same time.
  void TakeSettings(const ANMultivoice& other);

 protected:
  typedef std::vector<tag_singlevoice> Records;

  int Multivoice(EventList& list, int staffType);
  int VoiceDrumStaff(EventList& list);
  // A drum staff's hits are written as long as a copyist writes them: each
  // up to the next onset of its voice, not past its beat when a beat or more
  // of silence follows, never past the bar, in a length written without a
  // tie. Hits only grow. For played music (input 1) only.
  void LengthenDrumHits(EventList& list, unsigned int voice);
  int VoiceGrandStaff(EventList& list);
  int VoiceNormalStaff(EventList& list);
  int UserVoiceStaff(EventList& list);
  int GuessVoice() const { return m_input != 0 && m_guessVoice == 1; }
  void OrderPitches(EventList& list);
  void InsertNote(ECBase* note);
  void GetPitches(EventList& in, EventList& out, unsigned char split, int below);
  int TimeConflict(ECBase* element, int collectAll, int containment);
  void FixTimeConflict(ECBase* element);
  // Gives an element a voice of its hand that has nothing where it sounds;
  // false when every such voice has.
  bool MoveToFreeVoice(ECBase* element);
  void SingleVoiceVoice(unsigned int first, unsigned int end, EventList& list);
  void SingleVoiceDurations(EventList& list, unsigned int voice);
  unsigned int GetNewVoice();
  void SetNewVoiceStart(unsigned int voice) { m_voiceCounter = voice; }
  void AddToList(ECBase* element, Records& records);
  // Empties the records and keeps their room: they are refilled for every
  // note of every measure.
  static void DestroyList(Records& records) { records.clear(); }
  static unsigned int GetTupletTickStart(ECBase* tuplet, int firstChild);

  // Voices the notes of the pitch-ordered list from the counter up, a new
  // voice for a note in containment conflict while the counter is below
  // limit.
  void GuessVoices(unsigned int limit);
  // Start and duration as the records hold them; 0 when not handled.
  int Measure(ECBase* element, tag_singlevoice& record);
  static void SetVoice(ECBase* element, unsigned int voice, int deep);

  // The notes of a measure highest first, by address: the measure's list
  // holds them while the pass runs, and the pass empties this at its end.
  std::vector<ECBase*> m_pitchOrdered;
  std::vector<const ECBase*> m_keepVoices;
  int m_keepThisStaff = 0;
  Records m_voiceList;
  Records m_conflicts;
  Records m_byStart;                // GuessVoices' records in order of start
  EventList* m_settling = nullptr;  // the list SingleVoiceDurations settles
  unsigned int m_movedTop = 0;      // the highest voice an element moved to
  unsigned int m_voiceCap = 7;      // the highest voice one may move to
  ECMeter* m_meter = nullptr;       // the meter of the measure in DoMeasure
  // While SingleVoiceDurations settles records that hold no tuplet and lie
  // in order of start: the longest duration among them, else 0. A record
  // in conflict then starts less than that before the element.
  unsigned int m_orderedLongest = 0;
  std::vector<VoiceMove> m_moves;
  std::function<bool(ECBase*)> m_mayMove;
  int m_singleMultivoice = 0;
  unsigned char m_split = 255;
  unsigned int m_voiceCounter = 0;
  int m_guessVoice = 1;
  unsigned char m_input = 0;
  unsigned int m_voiceHint = 0;
};

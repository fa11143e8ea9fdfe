// MCIdentifyChord: names the chord that a set of sounding notes makes. It
// finds a root among the notes' spelled pitches (the spelling the notation
// view keeps), classifies every note as a degree above that root, derives the
// chord's facts and runs a fixed cascade of rule sets that writes a quality
// text in the chord-symbol markup ("^" and a letter for a glyph, "[" opening
// the raised alterations). Several rules re-root the chord on another of its
// notes and name it again.
//
// Calling order per chord: the option setters, Identify, GetChordName, then
// GetRootPitch, HasBassNote and GetBassPitch (naming may move the root). The
// analyser holds element pointers without references: the performance must
// not change between those calls.
//
// Every rule has an id "set.quality.number" (set 1 to 9; quality min, dim,
// aug, maj, or dom for the dominant sevenths of set 1); the last naming keeps
// the ids of the rules that fired, the builders used and each re-rooting as
// its rule path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "grafton/MCByteSizedArray.h"
#include "grafton/MCPitch.h"
#include "grafton/MCPitchUtils.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class ECBase;

class MCIdentifyChord {
 public:
  typedef CTypedPtrList<MCEventList, ECBase*> NoteList;
  typedef MCPitchUtils::INTERVAL INTERVAL;

  // Bits 0-3 the quality of the interval from the root, bits 4-14 the roles
  // the note can play (kRoot ... kThirteenth).
  struct DEGREE {
    WORD m_word = 0;

    int GetQuality() const { return m_word & 0x0F; }
    int GetRoles() const { return (m_word >> 4) & 0x7FF; }
    int Has(int role) const { return (GetRoles() & role) != 0; }
    void Set(int quality, int roles) { m_word = (WORD)((quality & 0x0F) | ((roles & 0x7FF) << 4)); }
  };
  enum Role {
    kRoot = 0x001,
    kThird = 0x002,
    kFifth = 0x004,
    kSeventh = 0x008,
    kSecond = 0x010,
    kFourth = 0x020,
    kSixth = 0x040,
    kNinth = 0x080,
    kEleventh = 0x100,
    kThirteenth = 0x200,
  };

  // The facts word: one bit per fact, Quality in bits 18-21 and BassDegree
  // in bits 22-24.
  struct CHORDINFO {
    DWORD m_word = 0;

    int Bit(int bit) const { return (int)((m_word >> bit) & 1); }
    void SetBit(int bit, int on) { m_word = on ? (m_word | (1u << bit)) : (m_word & ~(1u << bit)); }
    int GetQuality() const { return (int)((m_word >> 18) & 0x0F); }
    void SetQuality(int q) { m_word = (m_word & ~(0x0Fu << 18)) | ((DWORD)(q & 0x0F) << 18); }
    int GetBassDegree() const { return (int)((m_word >> 22) & 0x07); }
    void SetBassDegree(int d) { m_word = (m_word & ~(0x07u << 22)) | ((DWORD)(d & 0x07) << 22); }
  };
  enum Fact {
    kHasThird = 0,
    kHasFifth = 1,
    kHasSeventh = 2,
    kHasNinth = 3,
    kHasSecond = 4,
    kHasEleventh = 5,
    kHasFourth = 6,
    kHasThirteenth = 7,
    kHasSixth = 8,
    kMinorSharpFive = 9,
    kMajorFlatFive = 10,
    kMinorMajorSeventh = 11,
    kMajorSeventh = 12,
    kFlatNine = 14,
    kSharpNine = 15,
    kSharpEleven = 16,
    kFlatThirteen = 17,
    kDuplicatesRemoved = 25,
    kSlashBass = 26,
  };
  enum Quality { kQualityMajor = 1, kQualityMinor = 2, kQualityAugmented = 3, kQualityDiminished = 4 };
  // BassDegree values: the role of the lowest note.
  enum BassDegree { kBassRoot, kBassThird, kBassFifth, kBassSeventh, kBassSecond, kBassFourth, kBassSixth };

  MCIdentifyChord();
  MCIdentifyChord(const MCIdentifyChord&) = delete;
  MCIdentifyChord& operator=(const MCIdentifyChord&) = delete;
  virtual ~MCIdentifyChord();

  // Takes the notes of the list that have display data, lowest first, and
  // finds the root; 1 when there is one (two or more notes).
  int Identify(NoteList& notes);
  // Names the chord on the current root and appends its quality text; 1 when
  // named. The root may change.
  int GetChordName(CString& text);
  // The root (null without one); its spelling goes into pitch.
  ECBase* GetRootPitch(MCPitch& pitch);
  // 1 when the bass note is to be shown beside the root.
  int HasBassNote();
  // The lowest note; its spelling goes into pitch when it is not the root.
  ECBase* GetBassPitch(MCPitch& pitch);

  void SetIdentifySixth(int on) { m_options.sixth = on != 0; }
  void SetIdentifyFlatSixth(int on) { m_options.flatSixth = on != 0; }
  void SetIdentifySlash(int on) { m_options.slash = on != 0; }
  void SetIdentifyUnalteredExtensions(int on) { m_options.unaltered = on != 0; }
  void SetShorthandFlat(int on) { m_options.shorthandFlat = on != 0; }
  void SetShorthandAlt(int on) { m_options.shorthandAlt = on != 0; }
  void SetShorthandHalfDim(int on) { m_options.shorthandHalfDim = on != 0; }
  void SetIdentifyInversions(int on) { m_options.inversions = on != 0; }

  // The code of a spelled pitch as a chord symbol's root or bass: 1 C ... 21
  // C flat; double accidentals give their plain enharmonic name; 0 for a
  // degree beyond B.
  static int PitchToChordCode(const MCPitch& pitch);

  // What the last GetChordName did: rule ids, builder names, "reroot" at
  // each re-rooting and "guard" when the re-rooting bound stopped it.
  const std::vector<std::string>& GetRulePath() const { return m_path; }
  // Every rule id in cascade order.
  static std::vector<std::string> GetRuleIds();
  // The re-rooting bound: at most this many re-rootings in one naming; 0
  // (the default) means as many as the chord has notes.
  void SetRerootLimit(int limit) { m_rerootLimit = limit; }

  // The analysis state, for tests and for the forms.
  NoteList& GetNotes() { return m_notes; }
  ECBase* GetRoot() const { return m_root; }
  const CHORDINFO& GetInfo() const { return m_info; }
  const MCByteSizedArray<DEGREE>& GetDegrees() const { return m_degrees; }

  // Interval helpers: mode 0 everywhere, mode 1 when searching a note.
  static INTERVAL NormalizeInterval(INTERVAL interval, int mode);
  // 0 to 5 for a normalised interval.
  static int RootStrength(INTERVAL interval);

  // A rule: its id, its condition over the facts and its action, which
  // returns 1 named, 0 not named, or kNext to let the next rule try.
  enum { kNext = -1 };
  struct Rule {
    const char* id;
    std::function<bool(const MCIdentifyChord&)> when;
    std::function<int(MCIdentifyChord&, CString&)> act;
  };
  typedef std::vector<Rule> RuleSet;

 protected:
  // The note's display spelling; null without display data.
  static MCPitch* SpellingOf(ECBase* note);
  // The root of a pair: the lower note for a unison, third, fifth or
  // seventh, else the upper one.
  ECBase* IntervalRoot(ECBase* lower, ECBase* upper);
  void FindRoot();
  void RemoveDuplicates();
  void BuildDegrees(ECBase* root, int reroot);
  ECBase* GetLowestNote();
  // A dominant seventh with at least one extension stands over the note.
  bool IsDominantOver(ECBase* bass);
  ECBase* FindNoteAtInterval(int steps, int quality);
  // Re-roots on the note at the interval; kNext when there is none.
  int RerootOn(int steps, int quality, CString& text);
  int Reroot(ECBase* note, CString& text);
  // The analysis and the cascade on the current root and degrees.
  int NameChord(CString& text);
  // The facts of the current degrees (they change: a minor third beside a
  // major one becomes a sharp nine, and so on).
  void Analyze();
  void AnalyzeBass();
  void AnalyzeThird();
  void AnalyzeFifth();
  void AnalyzeSeventh();
  void AnalyzeSecond();
  void AnalyzeFourth();
  void AnalyzeSixth();
  int RunCascade(CString& text);
  int RunRules(const RuleSet& rules, CString& text);
  void MakeLowestRoot();
  void Fired(const char* step) { m_path.emplace_back(step); }

  // Facts as the rules read them.
  int F(int fact) const { return m_info.Bit(fact); }
  int Q() const { return m_info.GetQuality(); }
  int Bass() const { return m_info.GetBassDegree(); }
  int Ext() const { return F(kHasNinth) || F(kHasEleventh) || F(kHasThirteenth); }
  int Alt() const { return F(kFlatNine) || F(kSharpNine) || F(kSharpEleven) || F(kFlatThirteen); }
  int SlashAllowed() const { return m_options.slash && !Ext(); }
  int Rerooted() const { return m_rerooted; }

  // Text builders (each records its name in the path).
  void AppendSymbol(CString& text, char letter, int number);
  void AppendExtension(CString& text);
  void FormatMajorSeventh(CString& text);
  void FormatDominant(CString& text);
  void FormatMinorSeventh(CString& text);
  void FormatMinorMajorSeventh(CString& text);
  void FormatAugmentedSeventh(CString& text);
  void FormatDiminishedSeventh(CString& text);
  void FormatSixth(CString& text);
  void FormatMinorSixth(CString& text);
  void FormatSusFlatNine(CString& text);
  // The raised flat-five list shared by the dominant and minor sevenths.
  void AppendFlatFiveAlterations(CString& text);
  void AppendAlterations(CString& text);

  static const std::vector<RuleSet>& SeventhRules();
  static const std::vector<std::vector<RuleSet>>& LaterRules();

  struct Options {
    bool sixth = false, flatSixth = false, slash = false, unaltered = false;
    bool shorthandFlat = false, shorthandAlt = false, shorthandHalfDim = false, inversions = false;
  };

  NoteList m_notes;
  ECBase* m_root = nullptr;
  Options m_options;
  MCByteSizedArray<DEGREE> m_degrees;
  CHORDINFO m_info;
  int m_rerooted = 0;
  int m_rerootCount = 0;
  int m_rerootLimit = 0;
  std::vector<std::string> m_path;
};

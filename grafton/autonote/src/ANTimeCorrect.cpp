/*
 * Snaps played times to a notation grid and stores them as start and duration ticks, fitting notes
 * into tuplets where these exist or are looked for. DoMeasure is the main path: it agrees on a
 * grid with the measure's ruler, refreshes pulses and tables, corrects dirty notes and rests,
 * works through tuplets voice by voice, separates notes that landed together and passes notes
 * rounded beyond the bar line to the next measure. The tables, pulses and m_resolution are shared
 * state, so SetBase and the table check must come before a note is corrected. DoSelection makes
 * the same preparations but corrects just the notes it is given.
 */
#include "grafton/ANTimeCorrect.h"

#include "AutonoteIds.h"
#include "AutonoteTies.h"
#include "AutonoteWalk.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "AutonoteLock.h"
#include "grafton/ACPosition.h"
#include "grafton/CTie.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/KindCast.h"
#include "grafton/MCGeometry.h"
#include "grafton/MCPitch.h"
#include "grafton/MCRuler.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "sequencer/DCsqData.h"

namespace an = autonote;

namespace {

const char kTcSection[] = "Settings\\Notation";
// The finest step a note is moved to when two would share one.
const int kTcSmallestStep = 32;

DCsvNotate* TcNotate(ECBase* e, int create = 0) { return KindCast<DCsvNotate>(e->GetData(2, create)); }
DCsvTuplet* TcTupletData(ECBase* e, int create = 0) { return KindCast<DCsvTuplet>(e->GetData(2, create)); }

// What the display data can hold: 0 to 65535.
unsigned short TcNarrow(unsigned int ticks) { return (unsigned short)std::min<unsigned int>(ticks, 0xFFFF); }

// A negative time counts as tick 0; cast straight to unsigned it would wrap to a huge tick.
unsigned int TcTicksAt(const MCTime& t, int rate) {
  const LONG ticks = t.GetTicks(rate);
  return ticks < 0 ? 0u : (unsigned int)ticks;
}

// The MIDI pitch of a note from its engine data or its tie chain's head;
// -1 without either.
int TcMidiPitch(ECBase* note) {
  auto* engine = KindCast<DCsqMidi>(note->GetData(0, 0));
  if (!engine && note->GetEventId() == an::kNoteId && an::HasTieParent(note)) {
    CTie tie;
    ECNote* head = tie.GetHeadOfTie(static_cast<ECNote*>(note));
    if (head) engine = KindCast<DCsqMidi>(head->GetData(0, 0));
  }
  return engine ? engine->GetMidiData().GetDataByte1() : -1;
}

// Moves an element between parents; it leaves the old one only once the new
// one holds it, so that a refused add loses nothing.
void TcMove(ECBase* e, ECBase* from, ECBase* to) {
  to->AddChild(e, 1);
  // When from and to are the same parent the removal is skipped, as it would take e out of the
  // place it was just added to.
  if (from && from != to && e->GetParents().Find(to)) from->RemoveChild(e, 0);
}

void TcMarkDeep(ECBase* e, int kind) {
  ACDirty dirty(1);
  dirty.AddDirtyType(kind);
  dirty.Apply(e);
}

}  // namespace

// The biases are bit sets read by IsWeightTick, the levels percentages that EffectiveLevel moves
// halfway towards 100 before use: the default start level of 75 works as 88, the duration level of
// 80 as 90.
ANTimeCorrect::ANTimeCorrect()
    : m_startBias((unsigned short)LoadIntPreference(kTcSection, "StartBias", 1)),
      m_durationBias((unsigned short)LoadIntPreference(kTcSection, "DurationBias", 2)),
      m_startLevel((unsigned char)LoadIntPreference(kTcSection, "StartLevel", 75)),
      m_durationLevel((unsigned char)LoadIntPreference(kTcSection, "DurationLevel", 80)),
      m_borrowedStartLevel((unsigned char)LoadIntPreference(kTcSection, "BorrowedStartLevel", 98)),
      m_borrowedDurationLevel((unsigned char)LoadIntPreference(kTcSection, "BorrowedDurationLevel", 98)),
      m_overflow(10) {}

ANTimeCorrect::~ANTimeCorrect() {
  if (m_pulseMeter) m_pulseMeter->Unref(1);
}

// Takes tables, levels and tuplet shape, but not the pulse cache or the working lists. The cached
// meter is held by a reference that the destructor gives back, so a plain copy of that pointer
// would release it twice.
void ANTimeCorrect::TakeSettings(const ANTimeCorrect& other) {
  ANBase::operator=(other);
  m_startTable.Copy(other.m_startTable);
  m_borrowedStartTable.Copy(other.m_borrowedStartTable);
  m_durationTable.Copy(other.m_durationTable);
  m_borrowedDurationTable.Copy(other.m_borrowedDurationTable);
  m_tableTicks = other.m_tableTicks;
  m_tableResolution = other.m_tableResolution;
  m_startBias = other.m_startBias;
  m_durationBias = other.m_durationBias;
  m_startLevel = other.m_startLevel;
  m_durationLevel = other.m_durationLevel;
  m_borrowedStartLevel = other.m_borrowedStartLevel;
  m_borrowedDurationLevel = other.m_borrowedDurationLevel;
  m_base = other.m_base;
  m_borrowedPulse = other.m_borrowedPulse;
  m_tupletSpan = other.m_tupletSpan;
  m_lookForBorrowed = other.m_lookForBorrowed;
  m_tupletCount = other.m_tupletCount;
  m_tupletNormal = other.m_tupletNormal;
  m_tupletUnit = other.m_tupletUnit;
  m_split = other.m_split;
}

// The tuplet shape is replaced only when look is 1; with another value the former count, normal
// and unit stay as they were.
void ANTimeCorrect::SetLookForBorrowed(int look, int count, int unitCode) {
  m_lookForBorrowed = look;
  if (look != 1) return;
  m_tupletCount = (unsigned short)count;
  m_tupletNormal = (unsigned short)PowerOfTwoAtMost(count, 0);
  m_tupletUnit = (unsigned short)ECTuplet::GetUnitsAsTime(unitCode).GetTicks(an::kNotationPPQ);
}

// Maps 0 to 100 onto 50 to 100, and larger levels count as 100. The result never falls below 50,
// so a weighted grid step is never given less than half of the gap to its neighbour.
unsigned int ANTimeCorrect::EffectiveLevel(unsigned char level) {
  const unsigned int l = std::min<unsigned int>(level, 100);
  return 100 - (100 - l) / 2;
}

// Bits 1, 2, 4 and 8 of the flags give weight to multiples of 64, 128, 256 and 512 ticks. Tick 0
// has weight whatever the flags: with flags 2, ticks 0 and 128 have it and 64 does not.
int ANTimeCorrect::IsWeightTick(unsigned int tick, unsigned short flags) {
  if (tick == 0) return 1;
  return ((flags & 1) && tick % 64 == 0) || ((flags & 2) && tick % 128 == 0) || ((flags & 4) && tick % 256 == 0) ||
         ((flags & 8) && tick % 512 == 0);
}

int ANTimeCorrect::GetBorrowedPPQ() const { return GetBorrowedPPQ(m_tupletSpan, m_borrowedPulse); }

// Ticks per quarter inside a tuplet: a pulse of 384 over a span of 256 gives 384. A span of 0,
// when no tuplet shape is set, falls back to the plain 256 and avoids the division.
int ANTimeCorrect::GetBorrowedPPQ(unsigned int span, unsigned int pulse) {
  return span ? (int)(pulse * 256u / span) : 256;
}

// Entry i is the tick from which a time belongs to step i + 1 instead of step i. Neighbours of
// equal weight meet halfway; otherwise the weighted one gets level percent of the gap. With a grid
// of 32, flags 1 and level 88 the first two start entries are 28 and 36, so ticks 0 to 27 become
// 0, 28 to 35 become 32, and 36 goes on to 64.
void ANTimeCorrect::SetupQuantizeTable(unsigned int startLevel, unsigned int durationLevel, unsigned int m,
                                       unsigned short startFlags, unsigned short durationFlags, Table& starts,
                                       Table& durations) {
  const unsigned int r = m_resolution ? m_resolution : 64;
  const unsigned int n = m / r;
  auto threshold = [r](unsigned int lo, unsigned int level, unsigned short flags) {
    const int loWeighted = IsWeightTick(lo, flags), hiWeighted = IsWeightTick(lo + r, flags);
    if (loWeighted == hiWeighted) return lo + r / 2;
    return loWeighted ? lo + r * level / 100 : lo + r - r * level / 100;
  };
  starts.SetSize((INT_PTR)n);
  durations.SetSize((INT_PTR)n);
  for (unsigned int i = 0; i < n; ++i) {
    starts[(INT_PTR)i] = threshold(i * r, startLevel, startFlags);
    // A first entry of 0 is passed by every tick, so the shortest duration the table can give is
    // one grid step.
    durations[(INT_PTR)i] = i == 0 ? 0 : threshold(i * r, durationLevel, durationFlags);
  }
}

// Counts the thresholds at or below t; the count is the grid step. This needs a table in rising
// order that was built for the present m_resolution. A time beyond the last threshold ends on the
// last step, the end of the measure when the grid divides it. The error is overwritten, not added
// to.
unsigned int ANTimeCorrect::QuantizeTick(unsigned int t, Table& table, unsigned int* error) {
  const unsigned int r = m_resolution;
  const INT_PTR n = table.GetSize();
  INT_PTR i = 0;
  while (i < n && table[i] <= t) ++i;
  const unsigned int result = (unsigned int)i * r;
  if (error) *error = result > t ? result - t : t - result;
  return result;
}

// Halves go up: with a grid of 64, 31 becomes 0 and 32 becomes 64. A grid of 0 returns the value
// unchanged and leaves the error untouched.
unsigned int ANTimeCorrect::RoundToResolution(unsigned int a, unsigned int r, unsigned int* error) {
  if (r == 0) return a;
  const unsigned int result = r * ((a + r / 2) / r);
  if (error) *error = result > a ? result - a : a - result;
  return result;
}

// Adds its distance to the error, unlike QuantizeTick, which sets it, and leaves it alone for tick
// 0. A caller that passes an error must therefore start it at a known value.
unsigned int ANTimeCorrect::TimeCorrectStart(unsigned int ticks, unsigned int* error) {
  if (ticks == 0) return 0;
  unsigned int distance = 0;
  const unsigned int result = RoundToResolution(ticks, m_resolution, &distance);
  if (error) *error += distance;
  return result;
}

// The rate picks the table: the notation rate takes the plain one, any other rate the borrowed
// one. The offset must be counted from the same origin as the table, the start of the measure or
// of the tuplet.
unsigned int ANTimeCorrect::QuantizeStart(MCTime offset, int rate, int useTables, unsigned int* error) {
  const unsigned int t = TcTicksAt(offset, rate);
  if (useTables == 1) return QuantizeTick(t, rate == an::kNotationPPQ ? m_startTable : m_borrowedStartTable, error);
  return TimeCorrectStart(t, error);
}

unsigned int ANTimeCorrect::TimeCorrectDuration(MCTime duration, int rate) {
  MCTime notated = ECNote::ScaleDuration(&duration, 1);
  return RoundToResolution(TcTicksAt(notated, rate), m_resolution);
}

// Apart from the early return of 0, the result is at least one grid step, so a very short note
// still has a written length. The parameter m is the measure length in ticks of the same rate; a
// value of 0 switches off the splitting into whole measures.
unsigned int ANTimeCorrect::QuantizeDuration(ECBase* element, MCTime duration, unsigned short base1,
                                             unsigned short base0, int rate, unsigned int m, int useTables) {
  const unsigned int r = m_resolution;
  LONG raw = duration.GetTicks(rate);
  unsigned int t = raw < 0 ? 256u : (unsigned int)raw;
  unsigned int result;
  if (t == 0) {
    // An element without a played length, such as a written tie continuation, keeps its stored
    // duration, rescaled to the new base. A stored 256 with base 384 over 256 becomes 384 on a
    // grid of 64. Without base0 there is nothing to scale by.
    if (base0 == 0) return 0;
    DCsvNotate* data = TcNotate(element);
    const unsigned int old = data ? data->GetTickDuration(0) : 0;
    result = RoundToResolution(old * base1 / base0, r);
  } else if (useTables == 1) {
    Table& table = rate == an::kNotationPPQ ? m_durationTable : m_borrowedDurationTable;
    if (element->GetEventId() == an::kNoteId || element->GetEventId() == an::kChordId) {
      MCTime notated = ECNote::ScaleDuration(&duration, 1);
      t = TcTicksAt(notated, rate);
      // DoMeasure picks this up after the call, so that SettleOnsets need not work out the same
      // length again. It is set at the notation rate only, as the played positions there are
      // counted at that rate.
      if (rate == an::kNotationPPQ) m_heard = (int)t;
    }
    if (m && t > m) {
      // Whole measures stay; the rest goes through the table unless it is
      // less than half a grid step, which the table would make a whole step
      // (a whole note ending on the barline read as one tied to a sixteenth).
      const unsigned int k = t / m;
      // With m 1024 and a grid of 64, a length of 1050 leaves 26, less than half a step, and is
      // written as 1024. A length of 1064 leaves 40, which the table turns into 64, and is written
      // as 1088.
      unsigned int rest = t % m;
      if (rest < r / 2) rest = 0;
      result = (rest ? QuantizeTick(rest, table, nullptr) : 0) + k * m;
    } else {
      result = QuantizeTick(t, table, nullptr);
    }
  } else {
    result = TimeCorrectDuration(duration, rate);
  }
  return result < r ? r : result;
}

// A chord is as long as the shortest note found below it, grace notes included. An element without
// a length, or a chord in which no note has one, gives zero, which QuantizeDuration takes as the
// sign to keep the stored value.
MCTime ANTimeCorrect::GetDuration(ECBase* element) {
  if (element->GetEventId() != an::kChordId) {
    MCTime* d = element->GetDuration();
    return d ? *d : MCTime(0.0f);
  }
  MCTime shortest = MCTime::TimeMax();
  bool any = false;
  auto note = [&](ECBase* e, int id) {
    if (id != an::kNoteId && id != an::kGraceNoteId) return;
    MCTime* d = e->GetDuration();
    if (d && *d < shortest) {
      shortest = *d;
      any = true;
    }
  };
  an::Walk(element, -1, note);
  return any ? shortest : MCTime(0.0f);
}

unsigned int ANTimeCorrect::GetRestTickDuration(ECBase* rest) {
  static const unsigned short kTicks[] = {0,   2048, 1024, 1536, 1792, 512, 768, 896, 256, 384, 448, 128,
                                          192, 224,  64,   96,   112,  32,  48,  56,  16,  24,  8};
  auto* r = KindCast<ECRest>(rest);
  const int type = r ? r->GetRestType() : 0;
  // Types 1 to 22 read the table. Other types, and elements that are no rest, use the stored
  // duration, or 256 when there is no display record.
  if (type >= 1 && type <= 22) return kTicks[type];
  DCsvNotate* data = TcNotate(rest);
  return data ? data->GetTickDuration(1) : 256u;
}

// The element itself is marked whatever its kind; below it just notes, rests, chords, tuplets and
// graces are touched. Elements without a display record are passed over.
void ANTimeCorrect::SetTimeDirty(ECBase* element, int on) {
  if (auto* data = KindCast<DCsvBase>(element->GetData(2, 0))) data->SetTimeDirty(on);
  auto mark = [on](ECBase* e, int id) {
    if (id != an::kNoteId && id != an::kRestId && id != an::kChordId && id != an::kTupletId && id != an::kGraceNoteId)
      return;
    if (auto* data = KindCast<DCsvBase>(e->GetData(2, 0))) data->SetTimeDirty(on);
  };
  an::Walk(element, -1, mark);
}

// Works out start and duration without storing them, so FillTupletList can try a reading before it
// is chosen. It still has a side effect: a start on or beyond the bar line puts the element on
// m_overflow, and repeated calls may put it there more than once.
void ANTimeCorrect::TimeCorrectValues(ECBase* element, ECMeasure* measure, ECMeter* meter, int rate,
                                      unsigned short base1, unsigned short base0, int useTables, unsigned int& start,
                                      unsigned int& duration) {
  MCTime offset = *element->GetTime() - *measure->GetTime();
  // A note played slightly ahead of its bar line is written on the first tick of the measure.
  if (offset < MCTime::TimeZero()) offset = MCTime::TimeZero();
  start = QuantizeStart(offset, rate, useTables);
  const unsigned int m = RoundToResolution(meter->GetTicksPerMeasure((unsigned short)rate), m_resolution);
  // With m 1024 and a grid of 64, a note played at 1010 rounds to 1024. That is the first tick of
  // the next measure, where DoMeasure may move it later.
  if (start >= m) m_overflow.AddTail(element);
  duration = QuantizeDuration(element, GetDuration(element), base1, base0, rate, m, useTables);
}

void ANTimeCorrect::TimeCorrectNote(ECBase* element, ECMeasure* measure, ECMeter* meter, int rate, unsigned short base1,
                                    unsigned short base0, int useTables) {
  unsigned int start = 0, duration = 0;
  TimeCorrectValues(element, measure, meter, rate, base1, base0, useTables, start, duration);
  if (DCsvNotate* data = TcNotate(element)) {
    data->SetTickStart(TcNarrow(start));
    data->SetTickDuration(TcNarrow(duration));
    data->SetBase(base1, base0);
  }
  SetTimeDirty(element, 0);
}

// Rests go through plain rounding and not through the weighted tables, and their length comes from
// the rest type, not from a played time.
void ANTimeCorrect::TimeCorrectRest(ECBase* rest, ECMeasure* measure, ECMeter*, int rate, unsigned short base1,
                                    unsigned short base0) {
  MCTime offset = *rest->GetTime() - *measure->GetTime();
  if (offset < MCTime::TimeZero()) offset = MCTime::TimeZero();
  const unsigned int start = TimeCorrectStart(TcTicksAt(offset, rate), nullptr);
  const unsigned int duration = GetRestTickDuration(rest);
  if (DCsvNotate* data = TcNotate(rest)) {
    data->SetTickStart(TcNarrow(start));
    data->SetTickDuration(TcNarrow(duration));
    data->SetBase(base1, base0);
  }
  SetTimeDirty(rest, 0);
}

// Measures how far a note lies from the grid under two readings: e1 and e2 are the start and
// duration errors on the plain grid, e3 and e4 the same on the borrowed one. Each pair is counted
// in ticks of its own rate. All four tables must be up to date.
void ANTimeCorrect::WeightStartAndDuration(ECBase* note, ECMeasure* measure, unsigned int& e1, unsigned int& e2,
                                           unsigned int& e3, unsigned int& e4) {
  MCTime offset = *note->GetTime() - *measure->GetTime();
  if (offset < MCTime::TimeZero()) offset = MCTime::TimeZero();
  MCTime played = GetDuration(note);
  MCTime notated = ECNote::ScaleDuration(&played, 1);
  const int rate = GetBorrowedPPQ();
  QuantizeTick(TcTicksAt(offset, an::kNotationPPQ), m_startTable, &e1);
  QuantizeTick(TcTicksAt(notated, an::kNotationPPQ), m_durationTable, &e2);
  QuantizeTick(TcTicksAt(offset, rate), m_borrowedStartTable, &e3);
  QuantizeTick(TcTicksAt(notated, rate), m_borrowedDurationTable, &e4);
}

// Sets the plain pulse, the borrowed pulse and the tuplet span that GetBorrowedPPQ divides by. It
// must run before the tables are checked or built, since the length of the borrowed tables follows
// from that rate.
void ANTimeCorrect::SetBase(ECMeter* meter, MCRuler& ruler) {
  MCRuler::RulerGroup* group = ruler.GetPulseGroup(0);
  m_base = group ? group->m_pulse : (unsigned short)an::kNotationPPQ;
  if (m_base == 0) m_base = an::kNotationPPQ;
  const unsigned short key[3] = {m_tupletCount, m_tupletNormal, m_tupletUnit};
  // The last borrowed pulse is kept together with the meter and tuplet shape it was worked out
  // for, and is used again while both stay equal. Without a meter there is nothing to compare, so
  // the cache is left alone.
  if (!meter) {
    m_borrowedPulse = (unsigned short)MCRuler::GetBorrowedPulse2(meter, key[0], key[1], key[2]);
  } else if (m_pulseMeter && *m_pulseMeter == *meter && std::equal(key, key + 3, m_pulseKey)) {
    m_borrowedPulse = m_pulseAnswer;
  } else {
    m_borrowedPulse = (unsigned short)MCRuler::GetBorrowedPulse2(meter, key[0], key[1], key[2]);
    if (!m_pulseMeter) {
      // The cache owns a meter of its own and copies values into it. Keeping the caller's pointer
      // would compare a meter with itself, and a change made to it in place would go unnoticed.
      m_pulseMeter = new ECMeter(4, 4, 255);
      m_pulseMeter->Ref();
    }
    *m_pulseMeter = *meter;
    std::copy(key, key + 3, m_pulseKey);
    m_pulseAnswer = m_borrowedPulse;
  }
  m_tupletSpan = (unsigned short)(m_tupletUnit * m_tupletNormal);
}

// Notes the measure length and grid the tables are built for, which IsUpdateQuantizeTables
// compares later. The borrowed tables are built only when tuplets are looked for.
void ANTimeCorrect::UpdateQuantizeTables(ECMeter* meter) {
  const unsigned int m = meter->GetTicksPerMeasure(an::kNotationPPQ);
  m_tableTicks = m;
  m_tableResolution = m_resolution ? m_resolution : 64;
  SetupQuantizeTable(EffectiveLevel(m_startLevel), EffectiveLevel(m_durationLevel), m, m_startBias, m_durationBias,
                     m_startTable, m_durationTable);
  if (m_lookForBorrowed != 1) return;
  const unsigned int mb = meter->GetTicksPerMeasure((unsigned short)GetBorrowedPPQ());
  // The borrowed measure must hold a whole number of grid steps: 1536 ticks on a grid of 64 give
  // 24 entries. If it does not, the search for tuplets is switched off, and it stays off for later
  // measures until it is set again.
  if (m_resolution == 0 || mb % m_resolution != 0) {
    m_lookForBorrowed = 0;
    return;
  }
  if (m_tupletUnit == 64) m_startBias |= 1;
  if (m_tupletUnit == 128) m_startBias |= 2;
  SetupQuantizeTable(EffectiveLevel(m_borrowedStartLevel), EffectiveLevel(m_borrowedDurationLevel), mb, m_startBias,
                     m_durationBias, m_borrowedStartTable, m_borrowedDurationTable);
}

// Compares measure length, grid and table sizes, not levels or biases, so a change to those alone
// does not cause a rebuild. The call can itself switch off the search for tuplets, when the grid
// does not divide the borrowed measure.
int ANTimeCorrect::IsUpdateQuantizeTables(ECMeter* meter) {
  const unsigned int r = m_resolution ? m_resolution : 64;
  const unsigned int m = meter->GetTicksPerMeasure(an::kNotationPPQ);
  if (m != m_tableTicks || r != m_tableResolution) return 1;
  const unsigned int n = m / r;
  if (n != (unsigned int)m_startTable.GetSize() || n != (unsigned int)m_durationTable.GetSize()) return 1;
  if (m_lookForBorrowed == 0) return 0;
  const unsigned int mb = meter->GetTicksPerMeasure((unsigned short)GetBorrowedPPQ());
  if (mb % r != 0) {
    m_lookForBorrowed = 0;
    return 1;
  }
  return mb / r != (unsigned int)m_borrowedStartTable.GetSize() ||
         mb / r != (unsigned int)m_borrowedDurationTable.GetSize();
}

void ANTimeCorrect::Report(ECBase* element) {
  if (m_pUpdateRect) m_pUpdateRect->AddEvent(element);
}

// Repairs two effects of rounding each note by itself: notes played apart that share one start,
// and notes that rounding made longer than they were played. Only fresh notes are changed; the
// others serve as neighbours to compare with. Borrowed notes and those taken into a tuplet are
// left out, as their ticks follow another grid.
void ANTimeCorrect::SettleOnsets(const std::vector<const ECBase*>& fresh, const std::vector<int>& heardOf,
                                 EventList& work, ECMeasure* measure, ECMeter* meter) {
  struct Item {
    ECBase* e;
    DCsvNotate* d;
    int played, playedEnd;
    bool fresh;
    int start;  // the notated start, read again after every change
  };
  const int r = m_resolution ? m_resolution : 64;
  const int m = (int)RoundToResolution(meter->GetTicksPerMeasure(an::kNotationPPQ), (unsigned)r);
  const MCTime origin = *measure->GetTime();
  std::vector<Item> items;
  auto nextFresh = fresh.begin();
  for (POSITION pos = work.GetHeadPosition(); pos;) {
    ECBase* e = work.GetNext(pos);
    // The fresh ones come in the order of the work: the next one is
    // usually the one to compare.
    const bool nextIsFresh = nextFresh != fresh.end() && *nextFresh == e;
    const size_t at = (size_t)(nextFresh - fresh.begin());
    // The heard lengths run parallel to fresh. A value of -1, or a list that was cleared because
    // tuplets changed chords, means the length is worked out here.
    const int known = nextIsFresh && at < heardOf.size() ? heardOf[at] : -1;
    if (nextIsFresh) ++nextFresh;
    const int id = e->GetEventId();
    DCsvNotate* d = TcNotate(e);
    if ((id != an::kNoteId && id != an::kChordId) || !d || d->IsBorrowed() || !e->GetTime()) continue;
    if (!e->GetParents().Find(measure)) continue;  // taken into a tuplet
    MCTime offset = *e->GetTime() - origin;
    // A note played before the measure keeps a negative position, so it still sorts ahead of one
    // played on the bar line. TcTicksAt alone would give 0 for both.
    const int played = offset < MCTime::TimeZero() ? -(int)TcTicksAt(origin - *e->GetTime(), an::kNotationPPQ)
                                                   : (int)TcTicksAt(offset, an::kNotationPPQ);
    int heard = known;
    if (heard < 0) {
      MCTime length = GetDuration(e);
      MCTime notated = ECNote::ScaleDuration(&length, 1);
      heard = (int)TcTicksAt(notated, an::kNotationPPQ);
    }
    // A written continuation of a tie (no length of its own) is left as it is.
    const bool isFresh = heard > 0 && (nextIsFresh || std::find(fresh.begin(), fresh.end(), e) != fresh.end());
    items.push_back({e, d, played, played + heard, isFresh, 0});
  }
  // The work is mostly in played order already (a measure keeps its
  // children by time).
  auto byPlayed = [](const Item& a, const Item& b) { return a.played < b.played; };
  // A stable sort keeps notes played at the same tick in the order of the work list.
  if (!std::is_sorted(items.begin(), items.end(), byPlayed)) std::stable_sort(items.begin(), items.end(), byPlayed);
  // The starts are compared pair by pair; each is read once, and all again
  // after a change (a record may serve more than one item). While they rise
  // with the played order, the scans below read only the neighbours that
  // decide.
  bool rising = true;
  // Has to run after every change to a start or duration, since it also decides whether the
  // searches that rely on rising starts may be used.
  auto readStarts = [&items, &rising] {
    rising = true;
    for (size_t k = 0; k < items.size(); ++k) {
      items[k].start = items[k].d->GetTickStart(1);
      if (k > 0 && items[k].start < items[k - 1].start) rising = false;
    }
  };
  readStarts();
  // Played apart: at least half a grid step after.
  auto later = [&](const Item& a, const Item& b) { return b.played - a.played >= r / 2; };
  // A note on its step where it was played: no other note is moved onto it.
  auto anchored = [&](const Item& k) { return std::abs(k.start - k.played) < r / 2; };
  for (size_t i = 0; i < items.size(); ++i) {
    Item& it = items[i];
    if (!it.fresh) continue;
    const int start = it.start;
    bool taken = false;
    if (rising) {
      // Those played apart before it are a prefix, their starts no later
      // than its own: the last of them has the highest.
      const auto apart = std::partition_point(items.begin(), items.begin() + (std::ptrdiff_t)i,
                                              [&](const Item& k) { return later(k, it); });
      // On a grid of 64 with even thresholds, notes played at 40 and 90 both round to 64. They lie
      // 50 ticks apart, at least half a step, so the second one counts as standing on a taken
      // start.
      taken = apart != items.begin() && (apart - 1)->start == start;
    } else {
      for (size_t j = 0; j < i && !taken; ++j) taken = later(items[j], it) && items[j].start == start;
    }
    if (!taken) continue;
    // The next free step, else half a step on: free when no note moved
    // before, and no note that stays, stands there.
    auto free = [&](int at) {
      if (at >= m) return false;
      for (size_t k = 0; k < items.size(); ++k)
        if (k != i && (k < i || anchored(items[k])) && items[k].start == at) return false;
      return true;
    };
    // In that example the second note goes to 128. If 128 is taken it goes to 96, as half of 64
    // still reaches the smallest step of 32. If neither is free it shares the start.
    const int step = free(start + r) ? r : r / 2 >= kTcSmallestStep && free(start + r / 2) ? r / 2 : 0;
    if (!step) continue;
    // The written end stays where it was and the duration gives way, but not below the step moved.
    // A note at 64 with duration 128 ends at 192; moved to 128 it keeps 64.
    const int end = start + it.d->GetTickDuration(1);
    it.d->SetTickStart(TcNarrow((unsigned)(start + step)));
    it.d->SetTickDuration(TcNarrow((unsigned)std::max(step, end - start - step)));
    readStarts();
  }
  // Rounding carries no note past a bar line or onset that it was played
  // to end at or before.
  for (Item& it : items) {
    if (!it.fresh) continue;
    const int start = it.start;
    // The bar line limits only notes that ended near it. With m 1024 and a grid of 64, a note
    // played until 1040 and written from 960 for 128 ticks is cut to 64. One played beyond 1056
    // was held over the bar and keeps its length.
    int limit = it.playedEnd <= m + r / 2 ? m : INT_MAX;
    // The items are in played order: those played apart after it follow,
    // and of those the ones played from its end on.
    auto from = std::partition_point(items.begin(), items.end(), [&](const Item& k) { return !later(it, k); });
    if (rising) {
      from = std::partition_point(from, items.end(), [&](const Item& k) { return it.playedEnd > k.played + r / 2; });
      // The first onset after its start is the nearest.
      auto next = std::find_if(from, items.end(), [&](const Item& k) { return k.start > start; });
      // This is the same rule for onsets: a later note limits this one only if this one stopped no
      // more than half a grid step after the later one was played.
      if (next != items.end()) limit = std::min(limit, next->start);
    } else {
      for (auto k = from; k != items.end(); ++k) {
        const int onset = k->start;
        if (onset > start && it.playedEnd <= k->played + r / 2) limit = std::min(limit, onset);
      }
    }
    if (limit != INT_MAX && start < limit && start + it.d->GetTickDuration(1) > limit) {
      it.d->SetTickDuration(TcNarrow((unsigned)(limit - start)));
      readStarts();
    }
  }
}

// Does nothing without a measure, a meter, a display record and its ruler. m_resolution may change
// for the length of this call and is put back on the last line, so an early return added in
// between would leave the wrong grid for the next measure.
void ANTimeCorrect::DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) {
  auto* data = measure && meter ? KindCast<DCsvMeasure>(measure->GetData(2, 0)) : nullptr;
  if (!data || !data->GetRuler()) return;
  m_overflow.RemoveAll();
  MCRuler& ruler = *data->GetRuler();

  // The finer of the pass's grid and the ruler's serves this measure.
  const unsigned short own = m_resolution;
  int pulse = 0, borrowed = 0;
  ruler.GetGroupPulse2(0, pulse, borrowed);
  const int rulerResolution = ruler.GetResolution2(pulse, borrowed);
  if (rulerResolution <= 0 || own < rulerResolution)
    ruler.SetResolution2(own, pulse, borrowed);
  else
    m_resolution = (unsigned short)rulerResolution;

  // The table check below asks for the borrowed rate, so the pulses must be known first. After a
  // change of meter they are read a second time, because the ruler's pulse group may then be a
  // different one.
  SetBase(meter, ruler);
  if (!ruler.IsMeterSame(meter)) {
    ruler.ChangeMeter(meter, 1);
    UpdateQuantizeTables(meter);
    SetBase(meter, ruler);
  } else if (IsUpdateQuantizeTables(meter)) {
    UpdateQuantizeTables(meter);
  }

  EventList work(10);
  m_fresh.clear();
  m_freshHeard.clear();
  // The children as they are now; none leaves the measure below.
  CTypedPtrList<MCEventList, ECBase*>* children = measure->GetChildren();
  std::vector<ECBase*>& snapshot = m_children;
  snapshot.clear();
  if (children)
    for (POSITION pos = children->GetHeadPosition(); pos;) snapshot.push_back(children->GetNext(pos));
  bool tuplets = false;
  for (ECBase* e : snapshot) {
    switch (e->GetEventId()) {
      case an::kNoteId:
      case an::kChordId: {
        DCsvNotate* notate = TcNotate(e, 1);
        if (!notate) break;
        if (notate->TimeDirty()) {
          // Reset for each note, so that one whose length does not pass through the table path
          // reports -1 and not the value of the note before it.
          m_heard = -1;
          TimeCorrectNote(e, measure, meter, an::kNotationPPQ, m_base, m_base, 1);
          m_fresh.push_back(e);
          m_freshHeard.push_back(m_heard);
        }
        // Clean notes join the work as well: they can still be taken into a tuplet, and
        // SettleOnsets needs their onsets as neighbours.
        work.AddTail(e);
        break;
      }
      case an::kRestId: {
        auto* rest = KindCast<DCsvRest>(e->GetData(2, 0));
        // Only dirty rests that carry the user override are corrected. Rests do not join the work,
        // so the voice, tuplet and onset steps below do not see them.
        if (rest && rest->TimeDirty() && rest->GetUserOverride())
          TimeCorrectRest(e, measure, meter, an::kNotationPPQ, m_base, m_base);
        break;
      }
      case an::kTupletId: {
        tuplets = true;
        DCsvTuplet* tuplet = TcTupletData(e, 1);
        if (tuplet && tuplet->TimeDirty()) work.AddTail(e);
        break;
      }
      default: break;
    }
  }
  snapshot.clear();

  const int staffType = staff ? staff->GetStaffType() : 0;
  data->AddToVoiceTable(work, staffType);
  CArray<BYTE, BYTE> voices;
  // The loop below runs over a copy, so a change to the measure's own voice table cannot disturb
  // it.
  voices.Copy(data->GetVoiceTable());
  // Voice by voice, the tuplets the measure holds take their notes, and
  // new ones are looked for. Without a tuplet, with no search for them and
  // with the split already unset, that changes nothing.
  const bool tupletWork = tuplets || m_lookForBorrowed == 1 || (m_split != 255 && staffType != an::kGrandStaff);
  EventList voiceList(10);
  for (INT_PTR i = 0; tupletWork && i < voices.GetSize(); ++i) {
    GetDataByVoice(voiceList, work, voices[i], 1);
    if (voiceList.IsEmpty()) continue;
    // The order matters: existing tuplets are corrected and merged and leave the voice list first.
    // DoTuplets then sets the remaining notes against the ranges of the tuplets in the measure and
    // searches for new ones among what is left.
    DoExistingTuplets(voiceList, measure, meter, ruler);
    if (staffType != an::kGrandStaff) m_split = 255;
    DoTuplets(voiceList, measure, meter, ruler);
  }
  // Tuplets that took notes may have changed a chord: its length is read again.
  if (tupletWork) m_freshHeard.clear();
  SettleOnsets(m_fresh, m_freshHeard, work, measure, meter);
  m_fresh.clear();
  m_freshHeard.clear();

  if (!m_overflow.IsEmpty()) {
    // A note can be listed twice, for example once by TimeCorrectNote and once when FillTupletList
    // tried another reading. It must be moved only once.
    EventList unique(10);
    for (POSITION pos = m_overflow.GetHeadPosition(); pos;) {
      ECBase* e = m_overflow.GetNext(pos);
      if (!unique.Find(e)) unique.AddTail(e);
    }
    const int track = measure->GetTrack();
    MCTime next = *measure->GetTime() + MCTime(meter->GetMeasureLength());
    ECMeasure* following = GetMeasure(m_pStaffParent, track, next);
    // Without a following measure the late notes stay where they are, with a start on or beyond
    // the bar line.
    if (following && following != measure) {
      an::PassLock lock(GetBaseEvent());
      for (POSITION pos = unique.GetHeadPosition(); pos;) {
        ECBase* e = unique.GetNext(pos);
        DCsvNotate* notate = TcNotate(e);
        if (!notate) continue;
        const bool inTuplet = notate->IsBorrowed() != 0;
        const unsigned int limit =
            meter->GetTicksPerMeasure(inTuplet ? (unsigned short)GetBorrowedPPQ() : (unsigned short)an::kNotationPPQ);
        // The list tells what rounded over the bar at some moment, not what is so now. NormalRange
        // or a tuplet may have pulled the note back since, and then it stays here.
        if (notate->GetTickStart(1) < limit) continue;
        ECBase* parent = measure;
        if (inTuplet)
          if (ECBase* tuplet = e->GetAncestor(an::kTupletId, 1)) parent = tuplet;
        // The extra reference keeps the note alive while it changes parents.
        e->Ref();
        TcMove(e, parent, following);
        e->Unref(0);
        // The stored ticks still count from the old measure. The mark makes a later pass correct
        // the note against its new one.
        SetTimeDirty(e, 1);
      }
    }
  }
  m_resolution = own;
}

// Corrects the given notes whether or not they are dirty. There is no tuplet search and no
// settling of onsets, and chords and rests in the list are passed over. The grid is agreed with
// the ruler as in DoMeasure and put back at the end.
void ANTimeCorrect::DoSelection(ECConductor* conductor, ECBase* measure, EventList& list) {
  if (!conductor || !measure || !measure->GetTime()) return;
  auto* data = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  if (!data || !data->GetRuler()) return;
  MCTime at = *measure->GetTime();
  ECMeter* meter = conductor->GetMeterAtTime(at);
  if (!meter) return;
  m_overflow.RemoveAll();
  MCRuler& ruler = *data->GetRuler();
  const unsigned short own = m_resolution;
  int pulse = 0, borrowed = 0;
  ruler.GetGroupPulse2(0, pulse, borrowed);
  const int rulerResolution = ruler.GetResolution2(pulse, borrowed);
  if (rulerResolution <= 0 || own < rulerResolution)
    ruler.SetResolution2(own, pulse, borrowed);
  else
    m_resolution = (unsigned short)rulerResolution;
  SetBase(meter, ruler);
  if (!ruler.IsMeterSame(meter)) {
    ruler.ChangeMeter(meter, 1);
    UpdateQuantizeTables(meter);
    SetBase(meter, ruler);
  } else if (IsUpdateQuantizeTables(meter)) {
    UpdateQuantizeTables(meter);
  }
  auto* m = static_cast<ECMeasure*>(measure);
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (e->GetEventId() == an::kNoteId && TcNotate(e))
      TimeCorrectNote(e, m, meter, an::kNotationPPQ, m_base, m_base, 1);
  }
  // Notes rounded onto the bar line are not moved on from here; dropping the list leaves them in
  // their measure.
  m_overflow.RemoveAll();
  m_resolution = own;
}

// ---- Tuplets -------------------------------------------------------------

int ANTimeCorrect::TupletRangeTicks(ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, int notated,
                                    unsigned int& start, unsigned int& end) {
  MCTime s, e;
  if (!tuplet->GetTupletRange(measure, meter, s, e, notated)) return 0;
  start = TcTicksAt(s, an::kNotationPPQ);
  end = TcTicksAt(e, an::kNotationPPQ);
  return 1;
}

// The note stays referenced while it changes parents. The tuplet takes over the note's voice word,
// so after several moves it carries that of the last note that had one.
void ANTimeCorrect::MoveNoteToTuplet(ECTuplet* tuplet, ECBase* note, ECBase* oldParent, int) {
  {
    an::PassLock lock(GetBaseEvent());
    note->Ref();
    TcMove(note, oldParent, tuplet);
    note->Unref(0);
  }
  if (MCVoiceTrack* word = note->GetVoiceTrack()) tuplet->SetVoiceTrack(word);
  if (DCsvTuplet* data = TcTupletData(tuplet)) data->SetPositionDirty(1);
}

void ANTimeCorrect::MoveTupletChildren(ECTuplet* to, ECTuplet* from) {
  an::PassLock lock(GetBaseEvent());
  from->Ref();
  // The children are gathered first, because moving one changes the list being walked.
  EventList moving(10);
  if (CTypedPtrList<MCEventList, ECBase*>* children = from->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) moving.AddTail(children->GetNext(pos));
  for (POSITION pos = moving.GetHeadPosition(); pos;) {
    ECBase* child = moving.GetNext(pos);
    child->Ref();
    TcMove(child, from, to);
    child->Unref(0);
  }
  from->Unref(1);
}

// Places one element inside its tuplet. The played offset is taken from the sounding start,
// rounded at the tuplet's rate, and then added to the written start, so both ranges are needed.
void ANTimeCorrect::TimeCorrectTupletNote(ECBase* element, ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter,
                                          int rate, unsigned short base1, unsigned short base0, int useTables) {
  unsigned int realStart = 0, realEnd = 0, borrowedStart = 0, borrowedEnd = 0;
  TupletRangeTicks(tuplet, measure, meter, 0, realStart, realEnd);
  TupletRangeTicks(tuplet, measure, meter, 1, borrowedStart, borrowedEnd);
  MCTime offset = *element->GetTime() - *measure->GetTime();
  MCTime from;
  from.SetTicks((LONG)realStart, an::kNotationPPQ);
  offset -= from;
  if (offset < MCTime::TimeZero()) offset = MCTime::TimeZero();
  unsigned int start = QuantizeStart(offset, rate, useTables);
  const unsigned int length = borrowedEnd - borrowedStart;
  // A start that rounds onto the end of the tuplet is drawn back by one grid step to stay inside.
  // With a written length of 384 and a grid of 64, 384 becomes 320. The comparison also keeps the
  // subtraction from wrapping below 0.
  if (start >= length) start = start >= m_resolution ? start - m_resolution : 0;
  start += borrowedStart;
  const unsigned int m = RoundToResolution(meter->GetTicksPerMeasure((unsigned short)rate), m_resolution);
  unsigned int duration = 0;
  const int id = element->GetEventId();
  // Notes and chords take their played length, rests the length of their type. Other kinds, such
  // as graces, are stored with 0.
  if (id == an::kNoteId || id == an::kChordId)
    duration = QuantizeDuration(element, GetDuration(element), base1, base0, rate, m, useTables);
  else if (id == an::kRestId)
    duration = GetRestTickDuration(element);
  if (DCsvNotate* data = TcNotate(element)) {
    data->SetTickStart(TcNarrow(start));
    data->SetTickDuration(TcNarrow(duration));
    data->SetBase(base1, base0);
  }
  SetTimeDirty(element, 0);
}

// Settles the tuplet itself: its base, its first child, its sounding time and its written start.
// The other children are left to TimeCorrectTupletChildren, which reads the base stored here. An
// empty tuplet is skipped and stays dirty.
void ANTimeCorrect::TimeCorrectTuplet(ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, MCRuler&, int useTables) {
  DCsvTuplet* data = TcTupletData(tuplet, 1);
  CTypedPtrList<MCEventList, ECBase*>* children = tuplet->GetChildren();
  if (!data || !children || children->IsEmpty()) return;
  ECBase* first = children->GetHead();
  // Track 2047 or voice 15 is taken to mean that the tuplet has no place of its own yet, so it
  // adopts the voice word of its first child.
  if (tuplet->GetTrack() == 2047 || tuplet->GetVoice() == 15)
    if (MCVoiceTrack* word = first->GetVoiceTrack()) tuplet->SetVoiceTrack(word);
  const unsigned short base1 = (unsigned short)MCRuler::GetBorrowedPulse2(meter, tuplet);
  const unsigned short base0 = (unsigned short)(tuplet->GetNormal() * GetTupletUnitDuration(tuplet));
  data->SetBase(base1, base0);
  if (base0) TimeCorrectTupletNote(first, tuplet, measure, meter, base1 * 256 / base0, base1, base0, useTables);
  MCTime s, e;
  if (tuplet->GetTupletRange(measure, meter, s, e, 0)) {
    MCTime at = *measure->GetTime() + s;
    tuplet->SetTime(&at);
  }
  if (tuplet->GetTupletRange(measure, meter, s, e, 1)) data->SetTickStart(TcNarrow(TcTicksAt(s, an::kNotationPPQ)));
  data->SetTimeDirty(0);
}

void ANTimeCorrect::TimeCorrectTupletChildren(ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, MCRuler&,
                                              int useTables) {
  DCsvTuplet* data = TcTupletData(tuplet);
  CTypedPtrList<MCEventList, ECBase*>* children = tuplet->GetChildren();
  if (!data || !children) return;
  const unsigned short base1 = data->GetBase(1), base0 = data->GetBase(0);
  // The base is that stored by TimeCorrectTuplet, which must have run before. A base0 of 0 would
  // divide by zero in the rate below.
  if (!base0) return;
  EventList list(10);
  for (POSITION pos = children->GetHeadPosition(); pos;) list.AddTail(children->GetNext(pos));
  for (POSITION pos = list.GetHeadPosition(); pos;)
    TimeCorrectTupletNote(list.GetNext(pos), tuplet, measure, meter, base1 * 256 / base0, base1, base0, useTables);
}

// Takes the tuplets out of the voice list one after the other, leaving just the loose notes. The
// tuplet is removed before AddToTuplet searches the rest, so that it cannot meet itself. pos goes
// along by reference, since that call may remove the entry it points to.
void ANTimeCorrect::DoExistingTuplets(EventList& list, ECMeasure* measure, ECMeter* meter, MCRuler& ruler) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    POSITION at = pos;
    ECBase* e = list.GetNext(pos);
    if (e->GetEventId() != an::kTupletId) continue;
    auto* tuplet = static_cast<ECTuplet*>(e);
    DCsvTuplet* data = TcTupletData(tuplet, 1);
    if (data && data->TimeDirty()) TimeCorrectTuplet(tuplet, measure, meter, ruler, 0);
    list.RemoveAt(at);
    AddToTuplet(tuplet, list, measure, meter, pos, ruler);
  }
}

// Merges tuplets that start within the written range of this one; the longer of the two survives
// and the children of the other move into it. The tuplet returned need not be the one passed in.
// At the end the survivor's children are corrected and its division marks added to the ruler.
ECTuplet* ANTimeCorrect::AddToTuplet(ECTuplet* tuplet, EventList& list, ECMeasure* measure, ECMeter* meter,
                                     POSITION& pos, MCRuler& ruler) {
  DCsvTuplet* data = TcTupletData(tuplet);
  if (!data) return tuplet;
  unsigned int s = 0, end = 0;
  TupletRangeTicks(tuplet, measure, meter, 1, s, end);
  unsigned int e = s + data->GetTickDuration(1);
  for (POSITION walk = pos; walk;) {
    POSITION at = walk;
    ECBase* x = list.GetNext(walk);
    if (x->GetEventId() != an::kTupletId) continue;
    auto* other = static_cast<ECTuplet*>(x);
    DCsvTuplet* otherData = TcTupletData(other);
    if (!otherData) continue;
    if (otherData->TimeDirty()) TimeCorrectTuplet(other, measure, meter, ruler, 0);
    unsigned int c = 0, cEnd = 0;
    TupletRangeTicks(other, measure, meter, 1, c, cEnd);
    if (c < s || c >= e) continue;
    const unsigned int span = data->GetTickDuration(1), otherSpan = otherData->GetTickDuration(1);
    // Two tuplets with the same start and span are merged without correcting the children here, as
    // the call after the loop does that.
    if (c == s && span == otherSpan) {
      MoveTupletChildren(tuplet, other);
      Report(tuplet);
    } else if (span < otherSpan) {
      TcMarkDeep(tuplet, 0);
      MoveTupletChildren(other, tuplet);
      TimeCorrectTupletChildren(other, measure, meter, ruler, 0);
      Report(other);
      // The longer tuplet takes over, so the range must be read anew. A tuplet at 0 with span 256
      // that meets one at 0 with span 512 now looks for others up to 512.
      tuplet = other;
      data = otherData;
      s = c;
      e = s + data->GetTickDuration(1);
    } else {
      TcMarkDeep(other, 0);
      MoveTupletChildren(tuplet, other);
      TimeCorrectTupletChildren(tuplet, measure, meter, ruler, 0);
      Report(tuplet);
    }
    // If the caller's cursor stands on the entry about to be removed, it is moved on first; it
    // would otherwise point to a freed node.
    if (pos == at) pos = walk;
    list.RemoveAt(at);
  }
  TimeCorrectTupletChildren(tuplet, measure, meter, ruler, 0);
  ruler.AddBorrowedDivMarks2(meter, tuplet);
  return tuplet;
}

// Puts loose notes of the list into tuplets that already cover them, then looks for new tuplets if
// that is asked for. The tuplets come from the whole measure while the list belongs to one voice,
// hence the comparison of voices.
void ANTimeCorrect::DoTuplets(EventList& list, ECMeasure* measure, ECMeter* meter, MCRuler& ruler) {
  EventList tuplets(10);
  if (CTypedPtrList<MCEventList, ECBase*>* children = measure->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* e = children->GetNext(pos);
      if (e->GetEventId() == an::kTupletId) tuplets.AddTail(e);
    }
  for (POSITION tp = tuplets.GetHeadPosition(); tp;) {
    auto* tuplet = static_cast<ECTuplet*>(tuplets.GetNext(tp));
    unsigned int s = 0, e = 0;
    if (!TupletRangeTicks(tuplet, measure, meter, 0, s, e)) continue;
    const unsigned voice = VoiceOf(tuplet);
    int moved = 0;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      POSITION at = pos;
      ECBase* el = list.GetNext(pos);
      if (el->GetEventId() == an::kTupletId) continue;
      DCsvNotate* notate = TcNotate(el);
      if (!notate || VoiceOf(el) != voice) continue;
      const unsigned int start = notate->GetTickStart(0);
      // The end is not part of the range, so a note that starts exactly where the tuplet ends
      // stays outside.
      if (start < s || start >= e) continue;
      MoveNoteToTuplet(tuplet, el, measure, 0);
      // The element now counts on the tuplet's grid. Its time is marked dirty, and the value of
      // everything found with it, because the written value can change along with the ticks.
      SetTimeDirty(el, 1);
      ACFindEvents find(4);
      for (int id : {an::kNoteId, an::kRestId, an::kChordId, an::kGraceNoteId}) find.AddEvtType(id);
      find.Apply(el);
      for (POSITION f = find.GetEvents().GetHeadPosition(); f;)
        if (auto* d = KindCast<DCsvBase>(find.GetEvents().GetNext(f)->GetData(2, 0))) d->SetValueDirty(1);
      // Removed notes are no longer offered to GuessTuplets, which might put them into a second
      // tuplet.
      list.RemoveAt(at);
      moved = 1;
    }
    if (moved) TimeCorrectTupletChildren(tuplet, measure, meter, ruler, 0);
  }
  if (m_lookForBorrowed == 1) GuessTuplets(list, measure, meter, ruler);
}

// FillTupletList allocates the records and DeleteTupletList frees them. The lists made in between
// only borrow the pointers and must not outlive this call.
void ANTimeCorrect::GuessTuplets(EventList& list, ECMeasure* measure, ECMeter* meter, MCRuler& ruler) {
  TupletList candidates(10);
  FillTupletList(list, candidates, measure, meter);
  _GuessTuplet(candidates, measure, meter, ruler);
  DeleteTupletList(candidates);
}

// Gives each single note a record with the reading that fits its start better; chords are not
// considered. The duration errors are worked out too but do not take part in the choice.
void ANTimeCorrect::FillTupletList(EventList& list, TupletList& candidates, ECMeasure* measure, ECMeter* meter) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* note = list.GetNext(pos);
    if (note->GetEventId() != an::kNoteId) continue;
    DCsvNotate* data = TcNotate(note);
    MCTime* duration = note->GetDuration();
    const bool played = duration && duration->GetTicks(an::kNotationPPQ) != 0;
    if (played) {
      unsigned int e1 = 0, e2 = 0, e3 = 0, e4 = 0;
      WeightStartAndDuration(note, measure, e1, e2, e3, e4);
      auto* record = new tag_tuplet{};
      record->note = note;
      record->borrowedError = e3;
      record->normalError = e1;
      if (e1 < e3) {
        record->kind = 1;
        record->base1 = record->base0 = m_base;
        TimeCorrectValues(note, measure, meter, an::kNotationPPQ, m_base, m_base, 1, record->start, record->duration);
      } else {
        // Equal errors are marked 2 and take the borrowed reading for the time being. _GuessTuplet
        // still decides on the sums of a whole range, so this does not yet make the note part of a
        // tuplet.
        record->kind = e3 < e1 ? 0 : 2;
        record->base1 = m_borrowedPulse;
        record->base0 = m_tupletSpan;
        TimeCorrectValues(note, measure, meter, GetBorrowedPPQ(), m_borrowedPulse, m_tupletSpan, 1, record->start,
                          record->duration);
      }
      candidates.AddTail(record);
    } else if (data && data->GetTickDuration(1) != 0) {
      // A note without a played length is taken as it is already written. Both of its errors stay
      // 0, so it does not sway the comparison of sums.
      auto* record = new tag_tuplet{};
      record->note = note;
      record->kind = data->IsBorrowed() ? 0 : 1;
      record->start = data->GetTickStart(1);
      record->duration = data->GetTickDuration(1);
      record->base1 = data->GetBase(1);
      record->base0 = data->GetBase(0);
      candidates.AddTail(record);
    }
  }
}

// Converts each start to plain ticks before comparing: 384 with base 384 over 256 becomes 256. The
// upper bound is left out, so a note on the border of two ranges falls into the later one. A
// record with base1 0 ends the collecting, as it cannot be converted.
void ANTimeCorrect::GetTupletListInRange(TupletList& candidates, TupletList& out, unsigned int from, unsigned int to) {
  for (POSITION pos = candidates.GetHeadPosition(); pos;) {
    tag_tuplet* record = candidates.GetNext(pos);
    if (record->base1 == 0) return;
    const unsigned int normal = record->start * record->base0 / record->base1;
    if (normal >= from && normal < to) out.AddTail(record);
  }
}

void ANTimeCorrect::DeleteTupletList(TupletList& candidates) {
  for (POSITION pos = candidates.GetHeadPosition(); pos;) delete candidates.GetNext(pos);
  candidates.RemoveAll();
}

// Tells how many plain units the tuplet replaces. For the powers of two the table gives 3 for 2, 6
// for 4 and 12 for 8. Larger powers, and counts below 2, give 0, on which TupletRange makes no
// tuplet.
int ANTimeCorrect::GetNormalFromBorrowed() const {
  const int count = m_tupletCount;
  if (count < 2) return 0;
  if (IsPowerOfTwo(count)) return count == 2 ? 3 : count == 4 ? 6 : count == 8 ? 12 : 0;
  return PowerOfTwoAtMost(count, 0);
}

// Cuts the measure into ranges along the stresses of the borrowed meter and decides for each
// whether its notes become a tuplet or stay plain. The probe tuplet serves only to build that
// meter. If the shape does not fit the meter, no range is touched.
void ANTimeCorrect::_GuessTuplet(TupletList& candidates, ECMeasure* measure, ECMeter* meter, MCRuler& ruler) {
  const BYTE unitCode = DCsvTuplet::ConvertToUnit(m_tupletUnit);
  auto* probe = new ECTuplet((BYTE)m_tupletCount, (BYTE)m_tupletNormal, unitCode);
  probe->Ref();
  probe->SetTime(measure->GetTime());
  auto* borrowed = new ECMeter;
  borrowed->Ref();
  const int fits = probe->SetupBorrowedMeter(meter, borrowed);
  probe->Unref(1);
  if (fits) {
    CArray<UINT, UINT> stresses;
    borrowed->GetSubdivision(1, stresses, 256);
    unsigned int p = 0;
    for (INT_PTR i = 0; i < stresses.GetSize(); ++i) {
      const unsigned int q = p + stresses[i];
      // p and q are borrowed ticks, the collected notes are compared in plain ones. For 3 in the
      // place of 2, the range 384 to 768 becomes 256 to 512.
      const unsigned int from = p * m_tupletNormal / m_tupletCount, to = q * m_tupletNormal / m_tupletCount;
      TupletList collected(10);
      GetTupletListInRange(candidates, collected, from, to);
      unsigned int borrowedSum = 0, normalSum = 0;
      for (POSITION pos = collected.GetHeadPosition(); pos;) {
        tag_tuplet* record = collected.GetNext(pos);
        borrowedSum += record->borrowedError;
        normalSum += record->normalError;
      }
      // The borrowed reading must be strictly better; a tie stays plain. An empty range has two
      // sums of 0 and so never makes a tuplet.
      if (borrowedSum < normalSum && FilterTuplet(collected) == 0)
        TupletRange(collected, measure, meter, ruler, p, q);
      else
        NormalRange(collected, measure, meter, from, to);
      p = q;
    }
  }
  borrowed->Unref(1);
}

// Returns 1 to refuse the tuplet: when there are no notes, no unit, or a start that does not stand
// on a multiple of the unit. With unit 128, a start of 256 passes and 192 does not.
int ANTimeCorrect::FilterTuplet(TupletList& collected) {
  if (collected.IsEmpty() || m_tupletUnit == 0) return 1;
  for (POSITION pos = collected.GetHeadPosition(); pos;)
    if (collected.GetNext(pos)->start % m_tupletUnit != 0) return 1;
  return 0;
}

// Checks the finished tuplet again, since correcting its children may have moved their starts. A
// single start off the unit dissolves it: the children go back to the measure and are rounded as
// plain notes, and 1 is returned. A result of 0 means that it stays.
int ANTimeCorrect::FilterTuplet(ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter) {
  CTypedPtrList<MCEventList, ECBase*>* children = tuplet->GetChildren();
  if (!children || children->IsEmpty() || m_tupletUnit == 0) return 0;
  bool dissolve = false;
  for (POSITION pos = children->GetHeadPosition(); pos && !dissolve;) {
    DCsvNotate* data = TcNotate(children->GetNext(pos));
    if (data && data->GetTickStart(1) % m_tupletUnit != 0) dissolve = true;
  }
  if (!dissolve) return 0;
  // Holds the tuplet until its children have left it; the reference is given back before
  // returning.
  tuplet->Ref();
  EventList moving(10);
  for (POSITION pos = children->GetHeadPosition(); pos;) moving.AddTail(children->GetNext(pos));
  for (POSITION pos = moving.GetHeadPosition(); pos;) {
    ECBase* child = moving.GetNext(pos);
    {
      an::PassLock lock(GetBaseEvent());
      child->Ref();
      TcMove(child, tuplet, measure);
      child->Unref(0);
    }
    TimeCorrectNote(child, measure, meter, an::kNotationPPQ, m_base, m_base, 1);
  }
  tuplet->Unref(1);
  return 1;
}

// Makes one tuplet, or two when the notes divide by pitch, from the notes of one range. collected
// must not be empty, as its head supplies the voice; the list form of FilterTuplet has already
// turned empty ranges away.
void ANTimeCorrect::TupletRange(TupletList& collected, ECMeasure* measure, ECMeter* meter, MCRuler& ruler,
                                unsigned int p, unsigned int q) {
  const int n = GetNormalFromBorrowed();
  if (n <= 0) return;
  auto* tuplet = new ECTuplet;
  tuplet->Ref();
  MCTime at;
  // p counts at the tuplet's rate. With 3 in the place of 2 that is 384 ticks to the quarter, so p
  // 384 lies one quarter after the start of the measure.
  at.SetTicks((LONG)p, (LONG)(m_tupletCount * 256 / n));
  at += *measure->GetTime();
  tuplet->SetTime(&at);
  tuplet->SetVoiceTrack(collected.GetHead()->note->GetVoiceTrack());
  tuplet->SetTuplet((BYTE)m_tupletCount, (BYTE)n, DCsvTuplet::ConvertToUnit(m_tupletUnit));
  tuplet->GetData(2, 1);
  ECTuplet* second = SplitTupletByPitch(collected, measure, tuplet);
  ECTuplet* kept[2] = {nullptr, nullptr};
  int k = 0;
  for (ECTuplet* t : {second, tuplet}) {
    if (!t) continue;
    TimeCorrectTupletAndChildren(t, measure, meter, ruler, p, q);
    if (!FilterTuplet(t, measure, meter)) kept[k++] = t;
  }
  // kept holds the second before the first; the first that remains gets the
  // division marks.
  ECTuplet* marked = kept[k - 1 >= 0 ? k - 1 : 0];
  for (int i = 0; i < k; ++i) Report(kept[i]);
  if (k && marked) ruler.AddBorrowedDivMarks2(meter, marked);
  if (second) second->Unref(1);
  tuplet->Unref(1);
}

// Moves the notes into the tuplet, or shares them out between it and a second one on drum staves
// and on grand staves with a split. The second tuplet is returned with a reference that the caller
// must give back. All notes are sorted before the first is moved, since a second tuplet is made
// only when both sides have notes.
ECTuplet* ANTimeCorrect::SplitTupletByPitch(TupletList& collected, ECMeasure* measure, ECTuplet* tuplet) {
  ECStaff* staff = GetStaff(m_pStaffParent, measure->GetTrack());
  if (!staff) return nullptr;
  const int type = staff->GetStaffType();
  const bool byPitch = type == an::kDrumStaff || (type == an::kGrandStaff && m_split != 255);
  std::vector<int> upper;  // per record: 1 into the first tuplet
  bool anyUpper = false, anyLower = false;
  for (POSITION pos = collected.GetHeadPosition(); pos;) {
    ECBase* note = collected.GetNext(pos)->note;
    int up = 1;
    if (byPitch) {
      const int pitch = TcMidiPitch(note);
      if (pitch >= 0 && type == an::kDrumStaff) {
        DCsvNotate* data = TcNotate(note);
        MCPitch spelled;
        spelled.SetPitch((BYTE)pitch, 0, 1);
        spelled.SetPercussion(1);
        if (data) data->GetSpelling() = spelled;
        up = spelled.GetVoiceFromPercussionPitch() == 0 || spelled.IsDirty();
      } else if (pitch >= 0) {
        // A note at the split pitch itself belongs to the upper part. Notes without a known pitch
        // keep the value 1 and go into the first tuplet.
        up = pitch >= m_split;
      }
    }
    upper.push_back(up);
    (up ? anyUpper : anyLower) = true;
  }
  ECTuplet* second = nullptr;
  if (byPitch && anyUpper && anyLower) {
    // Copied while the first tuplet is still empty, so the second shares its time and shape but
    // none of the notes.
    second = new ECTuplet(*tuplet);
    second->Ref();
    second->GetData(2, 1);
  }
  size_t i = 0;
  for (POSITION pos = collected.GetHeadPosition(); pos; ++i) {
    ECBase* note = collected.GetNext(pos)->note;
    ECBase* from = note->GetAncestor(an::kMeasureId, 1) == measure ? measure : nullptr;
    MoveNoteToTuplet(second && !upper[i] ? second : tuplet, note, from ? from : measure, 0);
  }
  return second;
}

// Corrects the tuplet first, as its children need the base it stores, and adds it to the measure
// only afterwards. Then starts that left the range are drawn back into it, so that neighbouring
// ranges do not overlap.
void ANTimeCorrect::TimeCorrectTupletAndChildren(ECTuplet* tuplet, ECMeasure* measure, ECMeter* meter, MCRuler& ruler,
                                                 unsigned int from, unsigned int to) {
  CTypedPtrList<MCEventList, ECBase*>* children = tuplet->GetChildren();
  if (!children || children->IsEmpty()) return;
  TimeCorrectTuplet(tuplet, measure, meter, ruler, 1);
  TcMarkDeep(tuplet, 0);
  TimeCorrectTupletChildren(tuplet, measure, meter, ruler, 1);
  {
    an::PassLock lock(GetBaseEvent());
    measure->AddChild(tuplet, 1);
  }
  DCsvTuplet* own = TcTupletData(tuplet);
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    DCsvNotate* data = TcNotate(children->GetNext(pos));
    if (!data) continue;
    const unsigned int start = data->GetTickStart(1);
    // A start on or beyond the end goes one grid step before it: with an end of 768 and a grid of
    // 64 that is 704. The test avoids a wrap below 0.
    if (start >= to) data->SetTickStart(TcNarrow(to > m_resolution ? to - m_resolution : 0));
    if (start < from) {
      data->SetTickStart(TcNarrow(from));
      // The tuplet may not start before the range either. Its tick start has then changed while it
      // is already a child of the measure, so the children are sorted again.
      if (own && own->GetTickStart(1) < from) {
        own->SetTickStart(TcNarrow(from));
        an::PassLock lock(GetBaseEvent());
        if (auto* list = dynamic_cast<MCEventList*>(measure->GetChildren())) list->Sort();
      }
    }
  }
}

// Keeps a range plain. Notes still written as borrowed, or still dirty, are rounded on the plain
// grid; the others keep their ticks.
void ANTimeCorrect::NormalRange(TupletList& collected, ECMeasure* measure, ECMeter* meter, unsigned int,
                                unsigned int to) {
  for (POSITION pos = collected.GetHeadPosition(); pos;) {
    ECBase* note = collected.GetNext(pos)->note;
    DCsvNotate* data = TcNotate(note);
    if (!data) continue;
    if (data->IsBorrowed() || data->TimeDirty())
      TimeCorrectNote(note, measure, meter, an::kNotationPPQ, m_base, m_base, 1);
    // A note that rounded to the end of the range is kept inside it, one grid step earlier, and
    // does not land in the next range. In the last range this can also take back a note that had
    // rounded onto the bar line.
    if (data->GetTickStart(1) >= to) data->SetTickStart(TcNarrow(to > m_resolution ? to - m_resolution : 0));
  }
}

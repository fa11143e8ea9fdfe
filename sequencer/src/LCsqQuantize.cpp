/*
 * Moves event times toward a grid inside the beat, made of a primary and an optional secondary
 * division. The setters rebuild the line list and closeness table of a division and decide whether
 * one grid serves for every event. If not, _Quantize picks the closer grid and remembers the
 * choice per voice and track, so that events in the same beat stay on one grid. Both QuantizeEvent
 * forms, for MIDI messages and for score elements, apply the mode bits and then call _Quantize.
 * PrepareQuantization clears the memory before a new pass.
 */
#include "sequencer/LCsqQuantize.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(LCsqQuantize, LCsqBase, VERSIONABLE_SCHEMA | 2)

namespace {

const int kNoteEventId = 37;

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2.
int RoundHalfUp(float value) { return (int)std::floor(value + 0.5f); }

}  // namespace

LCsqQuantize::LCsqQuantize()
    : m_fStrength(1.0f), m_nPrimaryDivision(4), m_nSecondaryDivision(0), m_nPercent(100), m_flags(0) {
  for (auto& memory : m_memories) memory.assign(kMemoryStep, Memory{INT_MIN, 1});
  SetPrimaryDivision(4);
  SetSecondaryDivision(0);
  SetQuantizationPercent(100);
  SetQuantizationMode(0);
}

// The tables are rebuilt through the setters in operator=, and the per-track memory starts empty
// instead of being copied.
LCsqQuantize::LCsqQuantize(const LCsqQuantize& other) : LCsqQuantize() { *this = other; }

LCsqQuantize& LCsqQuantize::operator=(const LCsqQuantize& other) {
  if (this != &other) {
    LCsqBase::operator=(other);
    SetPrimaryDivision(other.m_nPrimaryDivision);
    SetSecondaryDivision(other.m_nSecondaryDivision);
    SetQuantizationPercent(other.m_nPercent);
    SetQuantizationMode(other.GetQuantizationMode());
  }
  return *this;
}

LCsqQuantize::~LCsqQuantize() = default;

LCBase* LCsqQuantize::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCsqQuantize*>(other)) *this = *filter;
  return this;
}

// Events are not changed on this path; quantizing goes through QuantizeEvent.
void LCsqQuantize::ProcessEvent(CSeqEvent*, CSeqEventList&) {}

void LCsqQuantize::SetPrimaryDivision(int division) {
  m_nPrimaryDivision = division < 0 ? 0 : division;
  _BuildQList(m_primaryList, m_nPrimaryDivision);
  _BuildQArray(m_primaryCloseness, m_primaryList);
  _SetListUsage();
}

void LCsqQuantize::SetSecondaryDivision(int division) {
  m_nSecondaryDivision = division < 0 ? 0 : division;
  _BuildQList(m_secondaryList, m_nSecondaryDivision);
  _BuildQArray(m_secondaryCloseness, m_secondaryList);
  _SetListUsage();
}

void LCsqQuantize::SetQuantizationPercent(int percent) {
  // The value is kept as given for copying and comparing; only the strength is limited. 150 gives
  // a strength of 1.0.
  m_nPercent = percent;
  const int limited = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  m_fStrength = (float)limited / 100.0f;
  _UpdateEnabled();
}

void LCsqQuantize::SetQuantizationMode(unsigned mode) {
  m_flags = (m_flags & ~kModeMask) | (mode & kModeMask);
  _UpdateEnabled();
}

void LCsqQuantize::_UpdateEnabled() { m_bEnabled = (GetQuantizationMode() != 0 && m_nPercent != 0) ? 1 : 0; }

void LCsqQuantize::PrepareQuantization() {
  // No beat equals INT_MIN, so the next event of a track chooses its grid afresh.
  for (auto& memory : m_memories)
    for (Memory& pair : memory) pair = Memory{INT_MIN, 1};
}

// Positions are thousandths of a beat. 255 means on a grid line and 0 means midway between two.
BYTE LCsqQuantize::GetCloseness(int secondary, int position) const {
  if (position < 0 || position >= 1000) return 0;
  return secondary ? m_secondaryCloseness[position] : m_primaryCloseness[position];
}

void LCsqQuantize::_BuildQList(std::vector<CQPoint>& list, int division) {
  _CleanQList(list);
  const int d = division <= 0 ? 1 : division;
  const float step = 1000.0f / (float)d;
  float line = 0.0f;
  for (int i = 0; i <= d; ++i) {
    list.push_back(CQPoint{RoundHalfUp(line + step / 2.0f), RoundHalfUp(line)});
    line += step;
  }
}

void LCsqQuantize::_BuildQArray(BYTE* table, const std::vector<CQPoint>& list) {
  if (list.size() < 2) {
    memset(table, 0, 1000);
    return;
  }
  const int n = (int)list.size() - 1;
  // One period between two lines is computed and repeated. For 4 divisions L is 250 and h is 125:
  // the value falls from 255 to 0 at 125 and rises again. For 3, L is 333, which fills 999
  // positions and leaves the last to be set to 255.
  const int L = RoundHalfUp(1000.0f / (float)n);
  const int h = RoundHalfUp((float)L / 2.0f);
  const int r = RoundHalfUp((float)(L - h));
  std::vector<BYTE> period((size_t)L);
  for (int k = 0; k < L; ++k) {
    float value = k < h ? 1.0f - (float)k / (float)h : (r > 0 ? (float)(k - h) / (float)r : 1.0f);
    float scaled = value * 255.0f;
    period[(size_t)k] = (BYTE)(scaled < 0.0f ? 0 : (scaled > 255.0f ? 255 : (int)scaled));
  }
  int position = 0;
  for (int p = 0; p < n && position < 1000; ++p)
    for (int k = 0; k < L && position < 1000; ++k) table[position++] = period[(size_t)k];
  while (position < 1000) table[position++] = 255;
}

void LCsqQuantize::_SetListUsage() {
  const int p = m_nPrimaryDivision;
  const int s = m_nSecondaryDivision;
  unsigned usage = 0;
  // With 4 and 2 each secondary line is also a primary one, so the primary grid is enough. With 4
  // and 8 the secondary grid contains the primary one. With 4 and 3 usage stays 0 and _Quantize
  // decides per event.
  if (s <= 1 || p % s == 0)
    usage = kAlwaysPrimary;
  else if (p > 0 && s % p == 0)
    usage = kAlwaysSecondary;
  m_flags = (m_flags & ~kUsageMask) | usage;
}

LCsqQuantize::Memory* LCsqQuantize::_MemoryOf(unsigned voice, unsigned track) {
  if (voice >= (unsigned)kVoices) return nullptr;
  if (track >= m_memories[0].size()) {
    const size_t size = ((size_t)track / kMemoryStep + 1) * kMemoryStep;
    // All voices grow together, so the size of the first stands for the rest. Growing can move the
    // entries, so a pointer from an earlier call must not be kept.
    for (auto& memory : m_memories) memory.resize(size, Memory{INT_MIN, 1});
  }
  return &m_memories[voice][track];
}

int LCsqQuantize::_Quantize(MCTime& time, MCVoiceTrack& word, int endKey, int isEnd) {
  // Nothing lies before time 0: earlier times count as 0.
  float value = time.GetSeconds();
  // Written as a negated test so that NaN also becomes 0.
  if (!(value > 0.0f)) value = 0.0f;
  int b = (int)value;
  int x = RoundHalfUp(value * 1000.0f) - b * 1000;
  // Rounding can reach the next beat: 2.9996 gives beat 2 and x 1000, which becomes beat 3 and x
  // 0.
  if (x >= 1000) {
    b += 1;
    x -= 1000;
  }
  if (x < 0) x = 0;
  // An end is matched by the beat of its note's start, which the caller packs above the low 8 bits
  // of endKey.
  const int key = isEnd ? (endKey >> 8) : b;

  unsigned usage = GetGridUsage();
  int useSecondary = usage == kAlwaysSecondary;
  Memory* memory = nullptr;
  if (usage == 0) {
    memory = _MemoryOf(word.GetVoice(), (unsigned)(word.GetValue() >> 4) & 0x7FF);
    if (!memory) return 0;
    if (key != memory->beat)
      useSecondary = m_secondaryCloseness[x] > m_primaryCloseness[x];
    else
      useSecondary = memory->primary != 1;
  }
  const std::vector<CQPoint>& list = useSecondary ? m_secondaryList : m_primaryList;
  // A start takes the nearest line: with division 4, x 130 goes to 250. An end takes the first
  // line after x, so 260 goes to 500.
  size_t index = 0;
  while (index < list.size() && (isEnd ? list[index].line : list[index].bound) <= x) ++index;
  if (index >= list.size()) return 0;  // beyond the last line: cannot happen for x below 1000

  const int moved = x - (int)((float)(x - list[index].line) * m_fStrength);
  const float result = (float)b + (float)moved / 1000.0f;
  time = MCTime(result);
  // The first and last lines are beat lines, which both grids share, so landing on one says
  // nothing about the grid and leaves the memory alone.
  if (memory && !isEnd && index != 0 && index + 1 != list.size()) {
    memory->beat = (int)result;
    memory->primary = useSecondary ? 0 : 1;
  }
  return 1;
}

int LCsqQuantize::QuantizeEvent(FCMidi& message, MCTime& time, MCVoiceTrack& word) {
  const unsigned mode = GetQuantizationMode();
  if (message.IsNoteOn() && (mode & kStarts)) return _Quantize(time, word, 0, 0);
  if (message.IsNoteOff() && (mode & kEnds)) return _Quantize(time, word, 1, 1);
  // A note message whose own mode bit is off also reaches this test.
  if (mode & kOthers) return _Quantize(time, word, 0, 0);
  return 0;
}

int LCsqQuantize::QuantizeEvent(ECBase* element, MCTime& newStart, MCTime& newDuration) {
  // A null time tells the caller that this value was not quantized.
  newStart = MCTime::TimeNull();
  newDuration = MCTime::TimeNull();
  if (!element) return 0;
  const unsigned mode = GetQuantizationMode();
  MCTime* time = element->GetTime();
  MCVoiceTrack* word = element->GetVoiceTrack();
  MCVoiceTrack fallback;
  if (!word) word = &fallback;
  if (element->GetEventId() == kNoteEventId) {
    int made = 0;
    if ((mode & kStarts) && time) {
      MCTime start = *time;
      if (_Quantize(start, *word, 0, 0)) {
        newStart = start;
        made = 1;
      }
    }
    MCTime* duration = element->GetDuration();
    if ((mode & kEnds) && duration) {
      // The start is handled first because the end looks up the grid by the beat of the new start,
      // where _Quantize may just have stored the choice.
      const MCTime& from = made ? newStart : (time ? *time : MCTime::TimeZero());
      float fromValue = from.GetSeconds();
      const int beat = fromValue > 0.0f ? (int)fromValue : 0;
      MCTime end = *duration;
      if (_Quantize(end, *word, (beat << 8) + 1, 1)) {
        newDuration = ECNote::ScaleDuration(&end, 0);
        made = 1;
      }
    }
    return made;
  }
  // Elements at time 0 or without a time stay where they are.
  if (!(mode & kOthers) || !time || *time == MCTime::TimeNull() || time->GetSeconds() == 0.0f) return 0;
  if (element->GetVoice() < 0 || element->GetVoice() >= kVoices) return 0;
  MCTime start = *time;
  if (!_Quantize(start, *word, 0, 0)) return 0;
  newStart = start;
  return 1;
}

int LCsqQuantize::operator==(const LCsqQuantize& other) const {
  // Compares settings only; the grid memory does not count.
  return m_nPrimaryDivision == other.m_nPrimaryDivision && m_nSecondaryDivision == other.m_nSecondaryDivision &&
         m_nPercent == other.m_nPercent && m_flags == other.m_flags;
}

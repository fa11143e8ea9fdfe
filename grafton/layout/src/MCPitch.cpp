#include "grafton/MCPitch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/path.h"
#include "platform/profile.h"

namespace {

// A spelling of a pitch class with one accidental: the degree and the octave
// adjustment (C flat lies in the octave above its pitch, B sharp below).
struct Spelling {
  signed char degree;  // -1: the pitch class has no spelling with the accidental
  signed char adjust;
};

constexpr Spelling kNone = {-1, 0};

// Rows: accidental -2 to +2; columns: pitch class 0 to 11.
constexpr Spelling kSpelling[5][12] = {
    {{1, 0}, kNone, {2, 0}, {3, 0}, kNone, {4, 0}, kNone, {5, 0}, kNone, {6, 0}, {0, 1}, kNone},
    {kNone, {1, 0}, kNone, {2, 0}, {3, 0}, kNone, {4, 0}, kNone, {5, 0}, kNone, {6, 0}, {0, 1}},
    {{0, 0}, kNone, {1, 0}, kNone, {2, 0}, {3, 0}, kNone, {4, 0}, kNone, {5, 0}, kNone, {6, 0}},
    {{6, -1}, {0, 0}, kNone, {1, 0}, kNone, {2, 0}, {3, 0}, kNone, {4, 0}, kNone, {5, 0}, kNone},
    {kNone, {6, -1}, {0, 0}, kNone, {1, 0}, kNone, {2, 0}, {3, 0}, kNone, {4, 0}, kNone, {5, 0}},
};

const Spelling& SpellingOf(int accidental, int pitchClass) { return kSpelling[accidental + 2][pitchClass]; }

bool HasSpelling(int accidental, int pitchClass) {
  return accidental >= -2 && accidental <= 2 && SpellingOf(accidental, pitchClass).degree >= 0;
}

// The accidental a degree needs for a pitch class (-5 to +6) and the octave
// adjustment: the pitch class is reached from the degree's natural in the
// nearest direction, a tritone up rather than down.
void DegreeNeeds(int degree, int pitchClass, int& accidental, int& adjust) {
  accidental = pitchClass - MCPitch::s_naturalPitch[degree];
  adjust = 0;
  if (accidental > 6) {
    accidental -= 12;
    adjust = 1;
  } else if (accidental < -5) {
    accidental += 12;
    adjust = -1;
  }
}

bool IsBlackKey(int pitchClass) {
  return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

// The built-in percussion map: notehead, staff position and voice of a pitch.
struct DrumEntry {
  BYTE notehead;
  BYTE position;
  BYTE voice;
};

DrumEntry BuiltInDrum(int pitch) {
  switch (pitch) {
    case 31: return {1, 18, 0};
    case 35:
    case 36: return {0, 10, 1};
    case 37: return {1, 14, 0};
    case 38:
    case 40: return {0, 14, 0};
    case 39: return {0, 18, 0};
    case 41:
    case 60:
    case 63: return {0, 12, 0};
    case 42:
    case 46:
    case 54:
    case 59: return {1, 17, 0};
    case 43:
    case 48:
    case 50:
    case 61:
    case 62:
    case 64: return {0, 16, 0};
    case 44: return {1, 8, 1};
    case 45: return {0, 13, 0};
    case 47: return {0, 15, 0};
    case 49: return {1, 19, 0};
    case 51: return {1, 18, 0};
    case 52:
    case 57: return {1, 20, 0};
    case 53: return {2, 18, 0};
    case 55: return {1, 21, 0};
    case 56: return {2, 22, 0};
    case 58:
    case 66: return {3, 17, 0};
    case 65: return {3, 12, 0};
    case 67:
    case 68: return {2, 17, 0};
    default: return pitch >= 120 ? DrumEntry{0, 0, 0} : DrumEntry{0, 17, 0};
  }
}

struct BuiltInMap {
  BuiltInMap() {
    for (int pitch = 0; pitch < 128; ++pitch) {
      const DrumEntry e = BuiltInDrum(pitch);
      MCPitch::PercussionMap& entry = MCPitch::s_percussionMap[pitch];
      entry.m_word = 0;
      entry.SetNotehead(e.notehead);
      entry.SetPosition(e.position);
      entry.SetVoice(e.voice);
    }
  }
};

// A number of a map file value, as atoi reads it (leading blanks, a sign and
// digits; 0 when there are none), kept within int.
int ReadNumber(const std::string& field) {
  errno = 0;
  long v = strtol(field.c_str(), nullptr, 10);
  return (int)std::clamp(v, (long)INT_MIN, (long)INT_MAX);
}

}  // namespace

MCPitch::PercussionMap MCPitch::s_percussionMap[128];
static const BuiltInMap s_builtInMap;

const BYTE MCPitch::s_naturalPitch[7] = {0, 2, 4, 5, 7, 9, 11};

MCPitch::MCPitch() : m_flags(0x0001 | 0x0008 | (2 << 7)), m_midiPitch(0) {}

MCPitch::MCPitch(BYTE midiPitch, char accidental) : MCPitch() { SetPitch(midiPitch, accidental, 1); }

MCPitch::MCPitch(const MCPitch& other) : m_flags(0), m_midiPitch(0) { *this = other; }

MCPitch& MCPitch::operator=(const MCPitch& other) {
  const WORD userSpelled = m_flags & 0x0002;
  m_flags = (WORD)((other.m_flags & ~0x0002) | userSpelled);
  m_midiPitch = other.m_midiPitch;
  return *this;
}

bool MCPitch::Spell(BYTE midiPitch, int accidental) {
  const int pitchClass = midiPitch % 12;
  if (!HasSpelling(accidental, pitchClass)) return false;
  const Spelling& s = SpellingOf(accidental, pitchClass);
  const int octave = midiPitch / 12 + s.adjust;
  // B sharp below MIDI pitch 0 and octaves beyond the field have no place.
  if (octave < 0 || octave > 15) return false;
  SetAccidental((char)accidental);
  SetDegreeBits(s.degree);
  SetOctave((BYTE)octave);
  m_midiPitch = midiPitch;
  return true;
}

void MCPitch::SetPitch(BYTE midiPitch, char wanted, int showAccidental) {
  const int accidental = std::clamp((int)wanted, -2, 2);
  // A sharp or flat that the pitch class lacks falls back to its natural, a
  // natural on a black key to its sharp.
  const int fallback = accidental == 0 ? 1 : 0;
  bool spelled = Spell(midiPitch, accidental) || Spell(midiPitch, fallback);
  // Double flats on C sharp, F sharp and G sharp and double sharps on D sharp,
  // G sharp and A sharp have no natural either: take the nearest accidental
  // that spells the pitch, towards the natural first.
  for (int distance = 1; !spelled && distance <= 4; ++distance) {
    const int toward = accidental > 0 ? accidental - distance : accidental + distance;
    const int away = accidental > 0 ? accidental + distance : accidental - distance;
    spelled = Spell(midiPitch, toward) || Spell(midiPitch, away);
  }
  if (!spelled) {
    // Only MIDI pitches beyond 191 get here: the natural or sharp spelling in
    // the highest octave.
    const int pitchClass = midiPitch % 12;
    const int acc = HasSpelling(0, pitchClass) ? 0 : 1;
    SetAccidental((char)acc);
    SetDegreeBits(SpellingOf(acc, pitchClass).degree);
    SetOctave(15);
    m_midiPitch = midiPitch;
  }
  SetShowAccidental(showAccidental);
  SetDirty(0);
}

void MCPitch::SetPitchByDegree(BYTE midiPitch, BYTE wantedDegree) {
  const int pitchClass = midiPitch % 12;
  int degree = wantedDegree % 7;
  int accidental, adjust;
  DegreeNeeds(degree, pitchClass, accidental, adjust);
  while (accidental > 2) {
    degree = (degree + 1) % 7;
    DegreeNeeds(degree, pitchClass, accidental, adjust);
  }
  while (accidental < -2) {
    degree = (degree + 6) % 7;
    DegreeNeeds(degree, pitchClass, accidental, adjust);
  }
  const int octave = midiPitch / 12 + adjust;
  if (octave >= 0 && octave <= 15) {
    SetAccidental((char)accidental);
    SetDegreeBits(degree);
    SetOctave((BYTE)octave);
    m_midiPitch = midiPitch;
  } else {
    // The letter lies outside the octaves (B sharp below MIDI pitch 0): the
    // nearest spelling with that accidental.
    SetPitch(midiPitch, (char)accidental, 1);
  }
  SetShowAccidental(1);
  SetDirty(0);
}

void MCPitch::SetDegree(BYTE d) {
  SetOctave((BYTE)(d / 7));
  SetDegreeBits(d % 7);
}

void MCPitch::ToggleEnharmonic() {
  const int pitchClass = m_midiPitch % 12;
  int accidental = GetAccidental();
  // A spelling that lies outside the octaves is passed over as if taken.
  for (int step = 0; step < 4; ++step) {
    int first, second;
    if (accidental > 0) {
      if (pitchClass == 0 || pitchClass == 5) {
        first = accidental - 2;
        second = accidental - 3;
      } else if (pitchClass == 2 || pitchClass == 7 || pitchClass == 9) {
        first = accidental - 4;
        second = accidental - 5;
      } else {
        first = accidental - 1;
        second = accidental - 2;
      }
    } else if (accidental < 0) {
      if (pitchClass == 4 || pitchClass == 11) {
        first = accidental + 2;
        second = accidental + 3;
      } else {
        first = accidental + 1;
        second = accidental + 2;
      }
    } else {
      if (IsBlackKey(pitchClass)) return;
      if (pitchClass == 4 || pitchClass == 11) {
        first = -1;
        second = -2;
      } else {
        first = 1;
        second = 2;
      }
    }
    if (HasSpelling(first, pitchClass))
      accidental = first;
    else if (HasSpelling(second, pitchClass))
      accidental = second;
    else
      return;  // a spelling no operation makes: left as it is
    if (Spell(m_midiPitch, accidental)) return;
  }
}

void MCPitch::UpdateMidiPitch() {
  m_midiPitch = (BYTE)(DegreeToPitch(GetDegree()) + 12 * GetOctave() + GetAccidental());
}

BYTE MCPitch::DegreeToPitch(BYTE degree) { return degree < 7 ? s_naturalPitch[degree] : 0; }

BYTE MCPitch::PitchToDegree(BYTE pitchClass) {
  static const BYTE kDegree[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  return pitchClass < 12 ? kDegree[pitchClass] : 0;
}

int MCPitch::Compare(const MCPitch& other) const {
  int a, b;
  if (IsPercussion()) {
    a = GetOctave() * 7 + GetDegree();
    b = other.GetOctave() * 7 + other.GetDegree();
  } else {
    a = m_midiPitch * 8 + GetDegree();
    b = other.m_midiPitch * 8 + other.GetDegree();
  }
  return a < b ? -1 : (a > b ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Percussion

void MCPitch::SetPercussion(int on) {
  SetBit(2, on);
  if (on == 1 && m_midiPitch < 128) SetDegree(s_percussionMap[m_midiPitch].GetPosition());
}

BYTE MCPitch::GetVoiceFromPercussionPitch() const {
  return m_midiPitch < 128 ? s_percussionMap[m_midiPitch].GetVoice() : 0;
}

BYTE MCPitch::GetNoteheadFromPercussionPitch() const {
  return m_midiPitch < 128 ? s_percussionMap[m_midiPitch].GetNotehead() : 0;
}

BYTE MCPitch::StaffDegreeToMidiPitch(int position, int notehead) {
  int best = 255;
  int bestDistance = INT_MAX;
  for (int pitch = 0; pitch < 128; ++pitch) {
    const PercussionMap& e = s_percussionMap[pitch];
    if (e.GetNotehead() != notehead) continue;
    const int distance = std::abs(e.GetPosition() - position);
    if (distance == 0) return (BYTE)pitch;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = pitch;
    }
  }
  return (BYTE)best;
}

void MCPitch::SetPercussionMapEntry(BYTE midiPitch, BYTE staffDegree, BYTE notehead, int voice) {
  if (midiPitch >= 128) return;
  PercussionMap& e = s_percussionMap[midiPitch];
  e.SetPosition(staffDegree + 8);
  e.SetNotehead(notehead);
  e.SetVoice(voice);
}

int MCPitch::LoadPercussionMap() {
  // The user's own copy (the percussion preference page writes there, as the
  // shipped map may be read-only and is shared) comes before the shipped map.
  if (LoadPercussionMapFrom(PfProfileFolder())) return 1;
  CString folder = PfProgramDir();
  folder += "\\Instruments";
  return LoadPercussionMapFrom(folder);
}

int MCPitch::LoadPercussionMapFrom(const char* folder) {
  CString pattern;
  pattern.Format("%s\\PercussionMap.INI", folder);
  CFileFind find;
  BOOL more = find.FindFile(pattern);
  while (more) {
    more = find.FindNextFile();
    if (find.IsDirectory()) continue;
    // The name as the file system spells it.
    CString path;
    path.Format("%s\\%s", folder, find.GetFileName().c_str());
    LoadPercussionNote(path);
    return 1;
  }
  return 0;
}

void MCPitch::LoadPercussionNote(const char* path) {
  char key[8];
  char value[256];
  for (int pitch = 0; pitch < 128; ++pitch) {
    snprintf(key, sizeof key, "%d", pitch);
    GetPrivateProfileString("PercussionMap", key, "", value, sizeof value, path);
    if (value[0] == '\0') continue;
    // Notehead, staff position and voice; a shorter list changes only the
    // fields it gives, and further numbers are ignored.
    PercussionMap& e = s_percussionMap[pitch];
    const std::string text(value);
    size_t start = 0;
    for (int field = 0; field < 3; ++field) {
      const size_t comma = text.find(',', start);
      const int number = ReadNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (field == 0)
        e.SetNotehead(number);
      else if (field == 1)
        e.SetPosition(number);
      else
        e.SetVoice(number);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
}

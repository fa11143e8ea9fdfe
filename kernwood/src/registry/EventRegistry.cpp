/*
 * Ties event ids to class names and permitted parents in a fixed table, and turns ids, type bytes
 * and MIDI numbers into display text from string resources. Creation goes from the id to a class
 * name, then to a runtime class found by that name, then to an object. Naming an element goes
 * through a table of type readers, which InitKernwood fills once, either when the library loads or
 * at the first call that needs it. Tempo and dynamic values come from the preferences, with
 * built-in values for types not stored there yet.
 */
#include "kernwood/registry/EventRegistry.h"

#include <iterator>
#include <mutex>

#include "kernwood/registry/KernwoodStrings.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/states/Preferences.h"
#include "kinds/KindLinks.h"
#include "platform/debug.h"

namespace {

// One row per event id: the class, whether it is made from its id, and the
// permitted parent ids (-1 ends the list).
struct EventKind {
  // Null marks an id without a class. Such rows are also not creatable, which keeps
  // GetEventRuntimeClass from looking up a null name.
  const char* className;
  // When false, CreateEvent gives null for the id, though GetEventClassName still answers with the
  // name.
  bool creatable;
  // Room for four parents and the end mark; rows 22 and 37 use it all. Shorter lists are filled up
  // with 0, which is itself a valid id, so the -1 must not be left out.
  signed char parents[5];
};

// The position of a row is its id, and the number in front is only a comment. Ids without a class,
// such as 63, need their placeholder row, or the rows after it would shift to wrong ids.
const EventKind kKinds[kEventIdCount] = {
    /* 0 */ {"ECAccent", true, {37, 12, 27, -1}},
    /* 1 */ {"ECAccidental", true, {37, 27, -1}},
    /* 2 */ {"ECArpeggio", true, {12, -1}},
    /* 3 */ {"ECBankLSB", false, {55, -1}},
    /* 4 */ {"ECBankMSB", false, {55, -1}},
    /* 5 */ {"ECBarline", true, {16, -1}},
    /* 6 */ {"ECBase", true, {-1}},
    /* 7 */ {"ECBeam", true, {32, -1}},
    /* 8 */ {"ECBrac", true, {16, -1}},
    /* 9 */ {"ECChannelMode", true, {55, -1}},
    /* 10 */ {"ECChannelPressure", true, {11, -1}},
    /* 11 */ {"ECChanPressureEnv", false, {55, -1}},
    /* 12 */ {"ECChord", true, {32, 7, 66, -1}},
    /* 13 */ {"ECChordSymbol", true, {32, -1}},
    /* 14 */ {"ECClef", true, {32, -1}},
    /* 15 */ {"ECConductor", true, {44, -1}},
    /* 16 */ {"ECConductorMeasure", true, {17, -1}},
    /* 17 */ {"ECConductorStaff", true, {15, -1}},
    /* 18 */ {"ECControlChange", true, {19, -1}},
    /* 19 */ {"ECControllerEnv", false, {55, 61, -1}},
    /* 20 */ {"ECDot", true, {37, 12, 51, -1}},
    /* 21 */ {"ECDynamic", true, {22, 19, -1}},
    /* 22 */ {"ECEnvelope", false, {17, 55, 61, 71, -1}},
    /* 23 */ {"ECEnvPoint", false, {22, -1}},
    /* 24 */ {"ECFlowControl", true, {17, -1}},
    /* 25 */ {"ECFrame", true, {44, -1}},
    /* 26 */ {"ECGlissando", false, {55, -1}},
    /* 27 */ {"ECGraceNote", true, {37, -1}},
    /* 28 */ {"ECGroup", true, {55, -1}},
    /* 29 */ {"ECKey", true, {32, -1}},
    /* 30 */ {"ECLyric", true, {32, -1}},
    /* 31 */ {"ECLyricBlock", true, {44, -1}},
    /* 32 */ {"ECMeasure", true, {55, -1}},
    /* 33 */ {"ECMeter", true, {17, -1}},
    /* 34 */ {"ECMeterEnv", false, {17, -1}},
    /* 35 */ {"ECMirror", true, {32, -1}},
    /* 36 */ {"ECMordent", true, {37, 12, -1}},
    /* 37 */ {"ECNote", true, {32, 12, 7, 66, -1}},
    /* 38 */ {"ECNRPNEnv", false, {55, 61, -1}},
    /* 39 */ {"ECNRPNPoint", false, {38, -1}},
    /* 40 */ {"ECOrnament", true, {37, -1}},
    /* 41 */ {"ECPan", true, {22, 19, -1}},
    /* 42 */ {"ECPatchEnv", false, {55, -1}},
    /* 43 */ {"ECPedal", true, {22, 19, -1}},
    /* 44 */ {"ECPerformance", true, {-1}},
    /* 45 */ {"ECPitchBend", true, {46, -1}},
    /* 46 */ {"ECPitchBendEnv", false, {55, -1}},
    /* 47 */ {"ECPolyPressure", true, {48, -1}},
    /* 48 */ {"ECPolyPressureEnv", false, {55, -1}},
    /* 49 */ {"ECProgramChange", true, {42, -1}},
    /* 50 */ {"ECRepeat", true, {32, -1}},
    /* 51 */ {"ECRest", true, {32, 7, 66, -1}},
    /* 52 */ {"ECRPNEnv", false, {55, -1}},
    /* 53 */ {"ECRPNPoint", false, {52, -1}},
    /* 54 */ {"ECSlur", true, {55, -1}},
    /* 55 */ {"ECStaff", true, {15, -1}},
    /* 56 */ {"ECSystemMessage", true, {17, -1}},
    /* 57 */ {"ECTempo", true, {58, -1}},
    /* 58 */ {"ECTempoEnv", false, {17, -1}},
    /* 59 */ {"ECText", true, {55, 17, -1}},
    /* 60 */ {"ECTie", true, {55, -1}},
    /* 61 */ {"ECTrack", true, {15, -1}},
    /* 62 */ {"ECTranspose", true, {22, 19, -1}},
    /* 63 */ {nullptr, false, {-1}},
    /* 64 */ {"ECTremolo", true, {37, 12, -1}},
    /* 65 */ {"ECTrill", true, {37, 12, -1}},
    /* 66 */ {"ECTuplet", true, {32, -1}},
    /* 67 */ {"ECTurn", true, {37, 12, -1}},
    /* 68 */ {nullptr, false, {-1}},
    /* 69 */ {nullptr, false, {-1}},
    /* 70 */ {"ECWave", true, {71, -1}},
    /* 71 */ {"ECWaveTrack", true, {15, -1}},
    /* 72 */ {"ECWithChild", true, {-1}},
    /* 73 */ {"ECWithTime", true, {-1}},
    /* 74 */ {"ECWithTimeChild", true, {-1}},
};

bool ValidId(int id) { return id >= 0 && id < kEventIdCount; }

// Type readers of the kinds named by their type; a plain array, zero before
// any code runs, so that InitKernwood may fill it at any time.
PFNEVENTTYPEREADER s_typeReaders[kEventIdCount];

CString LoadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// The value of a tempo or dynamic type from the preferences. A type with a
// name has a place of its own ("<section>\<name>"), which gets the built-in
// value on first use. A type without a name has none (they would all share
// one place and overwrite each other's values), so it keeps its built-in value.
int LoadTypeValue(const char* section, const char* key, const CString& name, int builtIn) {
  if (name.IsEmpty()) return builtIn;
  CString place;
  place.Format("%s\\%s", section, name.c_str());
  // Here -1 means that nothing is stored, so a stored -1 is replaced by the built-in value as
  // well.
  int value = LoadIntPreference(place, key, -1);
  if (value == -1) {
    value = builtIn;
    SaveIntPreference(place, key, value);
  }
  return value;
}

// The range test comes before the cast, because 258 would otherwise wrap to 2 and borrow that
// type's name and preference. The empty name makes LoadTypeValue keep the built-in value.
CString TypeName(CString (*nameOf)(BYTE), int type) {
  return type >= 0 && type <= 255 ? nameOf((BYTE)type) : CString();
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry

const char* GetEventClassName(int id) { return ValidId(id) ? kKinds[id].className : nullptr; }

// Finds the class by name at run time, so an id can be valid and creatable and still give null
// while no class of that name is registered.
CRuntimeClass* GetEventRuntimeClass(int id) {
  if (!ValidId(id) || !kKinds[id].creatable) return nullptr;
  CRuntimeClass* pClass = CRuntimeClass::FromName(kKinds[id].className);
  if (!pClass) return nullptr;
  if (!pClass->IsDerivedFrom(RUNTIME_CLASS(ECBase))) {
    TRACE("GetEventRuntimeClass -- class %s is not an element\n", kKinds[id].className);
    return nullptr;
  }
  return pClass;
}

ECBase* CreateEvent(int id) {
  CRuntimeClass* pClass = GetEventRuntimeClass(id);
  if (!pClass) return nullptr;
  CObject* object = pClass->CreateObject();
  // Casting null gives null and deleting null does nothing, so the one test below covers both a
  // failed creation and an object of another class.
  ECBase* event = dynamic_cast<ECBase*>(object);
  if (!event) delete object;
  return event;
}

// Appends to the caller's array without clearing it. The result is a flag and not a count: id 0
// adds 37, 12 and 27 and returns 1, while id 44, which has no parents, adds nothing and returns 0.
int GetEventParentTypes(int id, CArray<int, int>& types) {
  if (!ValidId(id)) return 0;
  int added = 0;
  for (signed char parent : kKinds[id].parents) {
    if (parent < 0) break;
    types.Add(parent);
    added = 1;
  }
  return added;
}

// May be called repeatedly and from several threads. The readers are set a single time, so one
// replaced later through SetEventTypeReader is not overwritten.
void InitKernwood() {
  static std::once_flag once;
  std::call_once(once, [] {
    s_typeReaders[13] = &ReadChordFlavor;
    s_typeReaders[21] = &ReadDynamicType;
    s_typeReaders[24] = &ReadFlowType;
    s_typeReaders[57] = &ReadTempoType;
    s_typeReaders[59] = &ReadTextType;
    StoreStaffSignCache(&CacheSignInStaff, &UncacheSignInStaff, nullptr, nullptr);
  });
}

PFNEVENTTYPEREADER SetEventTypeReader(int id, PFNEVENTTYPEREADER reader) {
  // Has to come before the exchange; a first initialisation afterwards would put the built-in
  // reader back over the caller's.
  InitKernwood();
  if (!ValidId(id)) return nullptr;
  PFNEVENTTYPEREADER previous = s_typeReaders[id];
  s_typeReaders[id] = reader;
  return previous;
}

CString GetEventString(int id) {
  // The bound is 71 and not kEventIdCount: ids 72 to 74 have a class in the table but get an empty
  // text here.
  if (id < 0 || id > 71) return CString();
  return LoadText(IDS_EVENT_FIRST + (UINT)id);
}

CString GetEventString(ECBase* event) {
  if (!event) return CString();
  InitKernwood();
  const int id = event->GetEventId();
  PFNEVENTTYPEREADER reader = ValidId(id) ? s_typeReaders[id] : nullptr;
  const BYTE type = reader ? reader(event) : 0;
  // These names do not depend on the type, so they are given even without a reader, when type is
  // just 0.
  switch (id) {
    case 0: return GetAccentString(type);
    case 1: return GetAccidentalString(type);
    case 14: return GetClefString(type);
    case 20: return GetDotString(type);
    case 36: return GetMordentString(type);
    case 40: return GetOrnamentString(type);
    case 50: return GetRepeatString(type);
    default: break;
  }
  // Without a reader, type 0 would pass for a real one: for an element of id 21 it would name the
  // first dynamic. Such an element gets the general name of its kind instead. With a reader, a
  // type out of range gives an empty text and not the general name.
  if (reader) {
    switch (id) {
      case 13: return GetChordSymbolString(type);
      case 21: return GetDynamicString(type);
      case 24: return GetFlowString(type);
      case 57: return GetTempoString(type);
      case 59: return GetTextString(type);
      default: break;
    }
  }
  return GetEventString(id);
}

// ---------------------------------------------------------------------------
// Type names

CString GetAccentString(BYTE) { return GetEventString(0); }
CString GetAccidentalString(BYTE) { return GetEventString(1); }
CString GetClefString(BYTE) { return GetEventString(14); }
CString GetDotString(BYTE) { return GetEventString(20); }
CString GetMordentString(BYTE) { return GetEventString(36); }
CString GetOrnamentString(BYTE) { return GetEventString(40); }
// The word of the flow-control kind ("Repeat"), not the repeat pattern's.
CString GetRepeatString(BYTE) { return GetEventString(24); }

CString GetChordSymbolString(BYTE flavor) {
  return flavor >= 1 && flavor <= 27 ? LoadText(IDS_CHORD_FIRST + flavor) : CString();
}

CString GetDynamicString(BYTE type) { return type <= 16 ? LoadText(IDS_DYNAMIC_FIRST + type) : CString(); }
// The offset counts from type 0, so the first flow text used is IDS_FLOW_FIRST + 5.
CString GetFlowString(BYTE type) { return type >= 5 && type <= 12 ? LoadText(IDS_FLOW_FIRST + type) : CString(); }
// This range also decides which tempo types have a place in the preferences, since LoadTypeValue
// skips types without a name.
CString GetTempoString(BYTE type) { return type >= 2 && type <= 28 ? LoadText(IDS_TEMPO_FIRST + type) : CString(); }
CString GetTextString(BYTE type) { return type >= 1 && type <= 20 ? LoadText(IDS_TEXT_FIRST + type) : CString(); }

// ---------------------------------------------------------------------------
// MIDI names

CString GetPitchString(BYTE note, int spelling) {
  // Both tables are indexed by pitch class. They differ at the black keys: pitch class 1 is D with
  // a flat in this one and C with a sharp in the other.
  static const char kFlatLetters[] = "CDDEEFGGAABB";
  static const char kSharpLetters[] = "CCDDEFFGGAAB";
  // Note 60 gives octave 4 and notes 0 to 11 give -1. Note 61 thus becomes "Db4" with spelling 1,
  // "C#4" with spelling 2 and "61" with any other.
  const int octave = note / 12 - 1;
  const int pitchClass = note % 12;
  const bool black = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
  CString text;
  if (spelling == 1)
    text.Format(black ? "%cb%d" : "%c%d", kFlatLetters[pitchClass], octave);
  else if (spelling == 2)
    text.Format(black ? "%c#%d" : "%c%d", kSharpLetters[pitchClass], octave);
  else
    text.Format("%d", note);
  return text;
}

// Form 0 gives the bare number, form 2 the number padded to three places and then the name, any
// other form the name alone. A number above 127 has an empty name.
CString GetControllerString(BYTE number, int form) {
  CString text;
  if (form == 0) {
    text.Format("%d", number);
    return text;
  }
  const CString name = number <= 127 ? LoadText(IDS_CONTROLLER_FIRST + number) : CString();
  if (form == 2) {
    text.Format("%3d)  %s", number, name.c_str());
    return text;
  }
  return name;
}

CString GetPolyPressureString(BYTE key) {
  CString text;
  // The loaded text is itself the format, so it must contain one integer conversion for the key.
  text.Format(LoadText(IDS_POLYPRESSURE).c_str(), key);
  return text;
}

CString GetPatchString() { return LoadText(IDS_PATCH); }
CString GetPitchBendString() { return LoadText(IDS_PITCHBEND); }
CString GetChanPressureString() { return LoadText(IDS_CHANPRESSURE); }

CString GetRPNString(int msb, int lsb, unsigned long) {
  if (msb == 0 && lsb >= 0 && lsb <= 4) return LoadText(IDS_RPN_FIRST + (UINT)lsb);
  return LoadText(IDS_UNKNOWN_FUNCTION);
}

// For msb 1 the known lsb values are scattered, hence the search. For msb 20 to 31 the msb picks
// the text and the lsb is formatted into it: msb 24 uses IDS_NRPN_DRUM_FIRST + 4. An empty format
// falls through to the unknown name.
CString GetNRPNString(int msb, int lsb, unsigned long) {
  if (msb == 1) {
    static const struct {
      int lsb;
      UINT id;
    } kNames[] = {{8, IDS_NRPN_VIBRATO_RATE},   {9, IDS_NRPN_VIBRATO_DEPTH},     {10, IDS_NRPN_VIBRATO_DELAY},
                  {32, IDS_NRPN_FILTER_CUTOFF}, {33, IDS_NRPN_FILTER_RESONANCE}, {99, IDS_NRPN_ATTACK},
                  {100, IDS_NRPN_DECAY},        {102, IDS_NRPN_RELEASE}};
    for (const auto& name : kNames)
      if (name.lsb == lsb) return LoadText(name.id);
  } else if (msb >= 20 && msb <= 31) {
    const CString format = LoadText(IDS_NRPN_DRUM_FIRST + (UINT)(msb - 20));
    if (!format.IsEmpty()) {
      CString text;
      text.Format(format.c_str(), lsb);
      return text;
    }
  }
  return LoadText(IDS_UNKNOWN_FUNCTION);
}

// ---------------------------------------------------------------------------
// Value maps

int GetTempoValue(int type) {
  // Indexed by type. Types 0 and 1 have no name and keep their 60; types 21 to 28 have a name but
  // no entry, so they start at 60 too.
  static const int kBuiltIn[] = {60, 60, 40,  43,  47,  50,  52,  54,  56,  58, 60,
                                 70, 80, 100, 120, 150, 160, 190, 210, 220, 240};
  const int builtIn = type >= 0 && type < (int)std::size(kBuiltIn) ? kBuiltIn[type] : 60;
  return LoadTypeValue("Settings\\Tempo", "BPM", TypeName(GetTempoString, type), builtIn);
}

// Takes the highest type whose value does not exceed bpm, and 2 when none fits. With the built-in
// values 110 gives type 13, because type 13 is 100 and type 14 is 120. Since the last match wins,
// values changed in the preferences should still rise with the type.
int GetTempoType(int bpm) {
  int result = 2;
  for (int type = 2; type <= 20; ++type)
    if (GetTempoValue(type) <= bpm) result = type;
  return result;
}

int GetDynamicValue(int type) {
  static const int kBuiltIn[] = {1, 15, 29, 43, 57, 71, 85, 99, 113, 127, 85};
  int builtIn = 100;
  if (type >= 0 && type < (int)std::size(kBuiltIn)) builtIn = kBuiltIn[type];
  return LoadTypeValue("Settings\\Dynamics", "Midi Value", TypeName(GetDynamicString, type), builtIn);
}

// Works like GetTempoType: with the built-in values velocity 64 gives type 4, from 57, and
// velocity 0 falls back to type 0. The search stops at 9 because the values rise only that far;
// type 10 repeats the 85 of type 6.
int GetDynamicType(int velocity) {
  int result = 0;
  for (int type = 0; type <= 9; ++type)
    if (GetDynamicValue(type) <= velocity) result = type;
  return result;
}

// GetTextType goes the other way, but not exactly. Types 3 and 8 share the value 3 and need its
// title argument to be told apart, and an unlisted type such as 2 becomes 1, which comes back as
// 0.
int GetTextValue(BYTE textType) {
  switch (textType) {
    case 1: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 6;
    case 6: return 7;
    case 8: return 3;
    default: return 1;
  }
}

BYTE GetTextType(int metaType, int title) {
  switch (metaType) {
    case 2: return 1;
    case 3: return title ? 8 : 3;
    case 4: return 4;
    case 6: return 5;
    case 7: return 6;
    default: return 0;
  }
}

namespace {

// The library's links are made when it loads too, so that a plug-in sees them
// before it calls anything.
const bool s_kernwoodLinked = (InitKernwood(), true);

}  // namespace

// The event registry: every element kind's numeric event id (0 to 74, the
// alphabetical places of the class names without their "EC"; 63, 68 and 69
// name no class), the kinds that can be made from an id, their permitted
// parents, and the display names of kinds, types and MIDI values. The value
// maps between tempo and dynamic types and MIDI values live in the
// preferences, where a user can change them.
#pragma once

#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/object.h"

class ECBase;

enum { kEventIdCount = 75 };

// The run-time class of a kind that can be made from its id, or null (also
// for ids outside 0 to 74 and for kinds whose class is not loaded). Classes
// are found by name among the registered run-time classes, so a kind becomes
// available as soon as the library that defines it is loaded.
CRuntimeClass* GetEventRuntimeClass(int id);
// A new element of that kind (count 0, held by nobody), or null.
ECBase* CreateEvent(int id);
// The class name of an id ("ECNote" for 37), or null for ids without a class.
const char* GetEventClassName(int id);
// Appends the permitted parent ids of a kind; 1 when it appended any, else 0.
// The kinds' GetParentTypes answer with this.
int GetEventParentTypes(int id, CArray<int, int>& types);

// The display name of an id; empty for ids without one and outside 0 to 71.
CString GetEventString(int id);
// The name of an element as the user sees it; empty for null. Chord symbols,
// dynamics, flow controls, tempo marks and texts are named by their type.
CString GetEventString(ECBase* event);

// Makes the links between the parts of the library that the registry and the
// element kinds rely on: the type readers of the kinds named by their type and
// the staff's sign cache. Runs once, when the library loads and at the first
// use of either; later calls do nothing.
void InitKernwood();

// The type byte that names an element of a kind named by its type (chord
// symbol flavour, dynamic, flow-control, tempo or text type). The library's
// own readers are in place from its initialisation (InitKernwood); a kind
// without one is named by its id. Returns the reader replaced (null for ids
// outside 0 to 74).
typedef BYTE (*PFNEVENTTYPEREADER)(ECBase* event);
PFNEVENTTYPEREADER SetEventTypeReader(int id, PFNEVENTTYPEREADER reader);

// Type names.
CString GetAccentString(BYTE type);
CString GetAccidentalString(BYTE type);
CString GetClefString(BYTE type);
CString GetDotString(BYTE type);
CString GetMordentString(BYTE type);
CString GetOrnamentString(BYTE type);
CString GetRepeatString(BYTE type);
CString GetChordSymbolString(BYTE flavor);
CString GetDynamicString(BYTE type);
CString GetFlowString(BYTE type);
CString GetTempoString(BYTE type);
CString GetTextString(BYTE type);

// MIDI names.
// Spelling 1 flats ("Db4"), 2 sharps ("C#4"), anything else the number.
CString GetPitchString(BYTE note, int spelling);
// Form 0 the number, 2 the number and the name ("%3d)  %s"), else the name.
CString GetControllerString(BYTE number, int form);
CString GetPolyPressureString(BYTE key);
CString GetPatchString();
CString GetPitchBendString();
CString GetChanPressureString();
CString GetRPNString(int msb, int lsb, unsigned long value);
CString GetNRPNString(int msb, int lsb, unsigned long value);

// Value maps, kept in the preferences ("Settings\Tempo\<name>" "BPM" and
// "Settings\Dynamics\<name>" "Midi Value"); the first call for a named type
// without a stored value stores the built-in value.
int GetTempoValue(int type);
// The last of the tempo types 2 to 20 whose value is at most bpm; 2 below all.
int GetTempoType(int bpm);
int GetDynamicValue(int type);
// The last of the dynamic types 0 to 9 whose value is at most the velocity; 0 below all.
int GetDynamicType(int velocity);
// The standard MIDI file meta-event type that carries a text type.
int GetTextValue(BYTE textType);
// The text type of a meta-event type; meta type 3 is a title when title is set.
BYTE GetTextType(int metaType, int title);

/*
 * Turns measures into a line of text by walking the element tree and reading the display data.
 * NotationText writes a header with number, clefs, keys and meter, sorts the rhythmic elements by
 * time, then goes through them once per voice with a fresh Writer. The Writer appends to the
 * caller's string and remembers the open beam between elements, so they must arrive in time order
 * and Finish must come last. The small helpers ahead of it spell single pitches, values, dots and
 * keys.
 */
#include "notation_text.h"

#include <algorithm>
#include <set>
#include <vector>

#include "grafton/CTie.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"

namespace {

// These are compared with GetEventId, and a match is what permits the static_cast that follows, so
// each must agree with the id its class reports.
enum : int {
  kAccidentalId = 1,
  kBeamId = 7,
  kChordId = 12,
  kClefId = 14,
  kConductorId = 15,
  kDotId = 20,
  kGraceNoteId = 27,
  kKeyId = 29,
  kNoteId = 37,
  kRestId = 51,
  kStaffId = 55,
  kTupletId = 66,
};

// Copies the child pointers so that callers can sort and filter without touching the tree's own
// list. A null element or a missing list gives an empty vector.
std::vector<ECBase*> Children(ECBase* e) {
  std::vector<ECBase*> out;
  if (auto* list = e ? e->GetChildren() : nullptr)
    for (POSITION pos = list->GetHeadPosition(); pos;) out.push_back(list->GetNext(pos));
  return out;
}

float StartOf(ECBase* e) { return e->GetTime() ? e->GetTime()->GetSeconds() : 0.0f; }

// The voice is the low four bits; a missing track or a set 0x8000 bit both give 15.
unsigned VoiceIn(ECBase* e) {
  MCVoiceTrack* word = e->GetVoiceTrack();
  return !word || (word->GetValue() & 0x8000) ? 15u : (word->GetValue() & 0xFu);
}

bool IsRhythmic(ECBase* e) {
  const int id = e->GetEventId();
  return id == kNoteId || id == kChordId || id == kRestId || id == kTupletId;
}

DCsvNotate* Notation(ECBase* e) { return dynamic_cast<DCsvNotate*>(e->GetData(2, 0)); }

std::string ClefName(int type) {
  static const char* const kNames[] = {"G", "G^8", "G_8", "F", "F^8", "F_8", "C4", "C3", "perc"};
  return type >= 0 && type < 9 ? kNames[type] : "clef" + std::to_string(type);
}

std::string KeyName(ECKey* key) {
  // Sharps are tested first, then flats; with neither the key is 0, so two sharps in minor give
  // 2#m.
  std::string s = key->GetNumSharps()  ? std::to_string(key->GetNumSharps()) + "#"
                  : key->GetNumFlats() ? std::to_string(key->GetNumFlats()) + "b"
                                       : "0";
  return key->GetMode() ? s + "m" : s;
}

std::string MeterName(ECMeter* meter) {
  const CByteArray& parts = meter->GetCompoundNumerator();
  std::string numerator;
  // Parts 3 and 2 join to 3+2; without parts the plain numerator is used.
  for (INT_PTR i = 0; i < parts.GetSize(); ++i) numerator += (i ? "+" : "") + std::to_string(parts[i]);
  if (numerator.empty()) numerator = std::to_string(meter->GetNumerator());
  return numerator + "/" + std::to_string(meter->GetDenominator());
}

// Letter, alteration and octave of a spelling; the octave is that of the
// written letter, so B#3 and Cb4 keep theirs.
std::string SpelledName(const MCPitch& p) {
  static const char kLetters[] = "CDEFGAB";
  static const char* const kAlterations[] = {"bb", "b", "", "#", "x"};
  const int alteration = p.GetAccidental();
  // Taking the alteration off first gives the written letter's pitch: B#3 sounds 60, 59 / 12 - 1 =
  // 3; Cb4 sounds 59, 60 / 12 - 1 = 4.
  const int octave = ((int)p.GetMidiPitch() - alteration) / 12 - 1;
  return std::string(1, kLetters[p.GetDegree() % 7]) + kAlterations[alteration + 2] + std::to_string(octave);
}

std::string ValueName(DCsvNotate* d) {
  switch (d->GetValueCode()) {
    case 0: return "/breve";
    case 9: return "/-";
    // Codes 1 to 8 are powers of two: 1 gives 1, 3 gives 4, 8 gives 128.
    default: return "/" + std::to_string(1 << (d->GetValueCode() - 1));
  }
}

int DotsOf(ECBase* e) {
  int dots = 0;
  // One dot child carries the number of dots in its type, so the largest type is taken and the
  // children are not counted.
  for (ECBase* c : Children(e))
    if (c->GetEventId() == kDotId) dots = std::max(dots, (int)static_cast<ECDot*>(c)->GetDotType());
  return dots;
}

bool AccidentalShown(ECBase* note) {
  for (ECBase* c : Children(note))
    if (c->GetEventId() == kAccidentalId) {
      auto* data = dynamic_cast<DCsvBase*>(c->GetData(2, 0));
      // An accidental without display data counts as shown; only one marked hidden is passed over.
      if (!data || !data->IsHidden()) return true;
    }
  return false;
}

// A note's pitch with its shown accidental and its tie, without the value.
std::string NoteHead(ECNote* note) {
  DCsvNotate* d = Notation(note);
  if (!d) return "?";
  std::string s = SpelledName(d->GetSpelling());
  if (AccidentalShown(note)) s += "*";
  // The tie mark must stay the last character, because WithValue looks for it there.
  if (CTie().GetNext(note, 0)) s += "~";
  return s;
}

// The head's text with the value and dots put before the tie mark.
std::string WithValue(std::string head, DCsvNotate* d, int dots) {
  const bool tied = !head.empty() && head.back() == '~';
  if (tied) head.pop_back();
  head += ValueName(d) + std::string(dots, '.');
  return tied ? head + "~" : head;
}

// Writes one voice. The open beam and the pending glue are its state, so a Writer must not be
// shared between voices.
class Writer {
 public:
  explicit Writer(std::string& out) : m_out(out) {}

  void Element(ECBase* e) {
    if (e->GetEventId() == kTupletId) {
      auto* tuplet = static_cast<ECTuplet*>(e);
      std::vector<ECBase*> inside = Sorted(Children(e));
      Token(std::to_string(tuplet->GetIrregular()) + "(");
      // Drops the space before the first token inside, giving 3(A4/8 and not 3( A4/8.
      m_glue = true;
      for (ECBase* c : inside)
        if (IsRhythmic(c)) Element(c);
      m_out += ")";
      return;
    }
    ECBase* beam = BeamOf(e);
    // Closing comes before the new token is written, so the bracket sits directly behind the
    // previous element. An element without a beam closes an open one too.
    if (m_beam && beam != m_beam) CloseBeam();
    std::string prefix;
    if (beam && beam != m_beam) {
      prefix = "[";
      m_beam = beam;
    }
    Token(prefix + Leaf(e));
    // Closing at the last member, without waiting for the next element, puts the bracket inside a
    // tuplet's parenthesis: 3([A4/8 B4/8 C#5/8]).
    if (beam && IsLastOf(beam, e)) CloseBeam();
  }
  void Token(const std::string& text) {
    if (!m_glue) m_out += " ";
    m_out += text;
    m_glue = false;
  }
  void CloseBeam() {
    m_out += "]";
    m_beam = nullptr;
  }
  void Finish() {
    if (m_beam) CloseBeam();
  }

  static std::vector<ECBase*> Sorted(std::vector<ECBase*> v) {
    // The sort is stable, so elements starting together keep their order in the tree.
    std::stable_sort(v.begin(), v.end(), [](ECBase* a, ECBase* b) { return StartOf(a) < StartOf(b); });
    return v;
  }

 private:
  // An element can have several parents; the beam is one of them, beside the measure or tuplet
  // that holds it.
  static ECBase* BeamOf(ECBase* e) {
    CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
    for (POSITION pos = parents.GetHeadPosition(); pos;) {
      ECBase* p = parents.GetNext(pos);
      if (p->GetEventId() == kBeamId) return p;
    }
    return nullptr;
  }
  static bool IsLastOf(ECBase* beam, ECBase* e) {
    std::vector<ECBase*> members = Sorted(Children(beam));
    return !members.empty() && members.back() == e;
  }
  static std::string Graces(ECBase* note) {
    std::vector<ECBase*> graces;
    for (ECBase* c : Children(note))
      if (c->GetEventId() == kGraceNoteId) graces.push_back(c);
    if (graces.empty()) return "";
    // Grace notes beamed together show in `[...]` inside the braces.
    std::string s = "{";
    ECBase* open = nullptr;
    for (ECBase* g : Sorted(graces)) {
      DCsvNotate* d = Notation(g);
      ECBase* beam = BeamOf(g);
      if (open && beam != open) {
        s += "]";
        open = nullptr;
      }
      // The order of these steps places the marks: a closing bracket before the space, an opening
      // one after it, as in {[D4/16 E4/16] F4/16}.
      if (s.size() > 1) s += " ";
      if (beam && beam != open) {
        s += "[";
        open = beam;
      }
      s += d ? WithValue(NoteHead(static_cast<ECNote*>(g)), d, DotsOf(g)) : "?";
    }
    if (open) s += "]";
    return s + "} ";
  }
  static std::string Leaf(ECBase* e) {
    DCsvNotate* d = Notation(e);
    if (!d) return "?";
    switch (e->GetEventId()) {
      case kNoteId: return Graces(e) + WithValue(NoteHead(static_cast<ECNote*>(e)), d, DotsOf(e));
      case kRestId: {
        auto* rest = dynamic_cast<DCsvRest*>(d);
        // A whole-measure rest shows neither value nor dots.
        if (rest && rest->IsWholeRest()) return "R";
        return "r" + ValueName(d) + std::string(DotsOf(e), '.');
      }
      case kChordId: {
        std::vector<ECBase*> notes;
        for (ECBase* c : Children(e))
          if (c->GetEventId() == kNoteId) notes.push_back(c);
        // Notes without display data get -1 and so sort below every real pitch.
        auto pitch = [](ECBase* n) { return Notation(n) ? (int)Notation(n)->GetSpelling().GetMidiPitch() : -1; };
        std::stable_sort(notes.begin(), notes.end(), [&](ECBase* a, ECBase* b) { return pitch(a) < pitch(b); });
        std::string s = "<";
        int dots = DotsOf(e);
        for (ECBase* n : notes) {
          s += (s.size() > 1 ? " " : "") + NoteHead(static_cast<ECNote*>(n));
          // Dots may hang on the chord or on its notes; the largest number found is written once,
          // after the shared value.
          dots = std::max(dots, DotsOf(n));
        }
        return s + ">" + ValueName(d) + std::string(dots, '.');
      }
      default: return "?";
    }
  }

  std::string& m_out;
  ECBase* m_beam = nullptr;
  bool m_glue = false;
};

void WriteHeader(ECMeasure* measure, std::string& out) {
  MCTime time = *measure->GetTime();
  auto* conductor = dynamic_cast<ECConductor*>(measure->GetAncestor(kConductorId, -1));
  auto* staff = dynamic_cast<ECStaff*>(measure->GetAncestor(kStaffId, -1));
  out += "m" + std::to_string(conductor ? conductor->GetMeasureNumberAtTime(time) : 0);
  std::vector<ECClef*> clefs;
  std::vector<ECKey*> keys;
  for (ECBase* c : Children(measure)) {
    // Only what stands exactly at the measure's start belongs in the header, so a clef change
    // later in the measure is left out.
    if (!(*c->GetTime() == time)) continue;
    if (c->GetEventId() == kClefId) clefs.push_back(static_cast<ECClef*>(c));
    if (c->GetEventId() == kKeyId) keys.push_back(static_cast<ECKey*>(c));
  }
  // Sorting by hand puts the upper staff's clef before the lower one's, whatever their order in
  // the tree.
  std::stable_sort(clefs.begin(), clefs.end(), [](ECClef* a, ECClef* b) { return a->GetHand() < b->GetHand(); });
  std::stable_sort(keys.begin(), keys.end(), [](ECKey* a, ECKey* b) { return a->GetHand() < b->GetHand(); });
  for (ECClef* clef : clefs) out += " clef:" + ClefName(clef->GetClefType());
  for (ECKey* key : keys) {
    out += " key:" + KeyName(key);
    auto* data = dynamic_cast<DCsvKey*>(key->GetData(2, 0));
    // The earlier key is looked up for the same hand, and without one there is nothing to cancel,
    // so no note is added.
    ECKey* before = staff ? staff->GetKeyBeforeTime(time, key->GetHand()) : nullptr;
    if (data && data->GetCancelPreviousKey() && before) out += "(cancels " + KeyName(before) + ")";
  }
  ECMeter* meter = conductor ? conductor->GetMeterAtTime(time) : nullptr;
  // The meter found is the one in force, which may have begun measures ago; it is written only
  // where it begins.
  if (meter && meter->GetTime() && *meter->GetTime() == time) out += " meter:" + MeterName(meter);
}

}  // namespace

std::string NotationText(ECMeasure* measure) {
  if (!measure) return "(no measure)";
  std::string out;
  WriteHeader(measure, out);
  std::vector<ECBase*> items;
  std::set<unsigned> present;
  for (ECBase* c : Children(measure))
    if (IsRhythmic(c)) {
      items.push_back(c);
      present.insert(VoiceIn(c));
    }
  items = Writer::Sorted(items);
  std::vector<unsigned> voices;
  auto* data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0));
  // The table fixes which voices appear and in what order, so a listed voice with no elements
  // still prints its label. The fallback set gives the voices found, in ascending order.
  if (data)
    for (INT_PTR i = 0; i < data->GetVoiceTable().GetSize(); ++i) voices.push_back(data->GetVoiceTable()[i]);
  if (voices.empty()) voices.assign(present.begin(), present.end());
  // A consolidated rest stands for the rest of every voice of its hand.
  auto* staff = dynamic_cast<ECStaff*>(measure->GetAncestor(kStaffId, -1));
  const bool grand = staff && staff->GetStaffType() == 1;
  // On a grand staff voices 0 to 3 form one hand and those above 3 the other; on other staves all
  // voices count as one hand. A consolidated rest in voice 1 of a grand staff thus also shows
  // under voice 0, but not under voice 4.
  auto sameHand = [&](unsigned a, unsigned b) { return !grand || (a > 3) == (b > 3); };
  auto standsFor = [&](ECBase* e, unsigned v) {
    if (VoiceIn(e) == v) return true;
    auto* rest = e->GetEventId() == kRestId ? dynamic_cast<DCsvRest*>(e->GetData(2, 0)) : nullptr;
    return rest && rest->GetConsolidated() && sameHand(VoiceIn(e), v);
  };
  for (unsigned v : voices) {
    out += " v" + std::to_string(v) + ":";
    Writer writer(out);
    for (ECBase* e : items)
      if (standsFor(e, v)) writer.Element(e);
    writer.Finish();
  }
  return out;
}

std::string NotationText(ECMeasure* first, ECMeasure* last) {
  std::string out;
  auto* staff = first ? first->GetAncestor(kStaffId, -1) : nullptr;
  bool in = false;
  // A null first measure leaves the staff null, so the loop does not run and the text is empty.
  for (ECBase* c : Children(staff)) {
    if (c == first) in = true;
    // The staff holds other children too, such as ties, which are skipped. If last does not come
    // at or after first, the loop runs to the end of the staff.
    if (!in || !dynamic_cast<ECMeasure*>(c)) continue;
    if (!out.empty()) out += " | ";
    out += NotationText(static_cast<ECMeasure*>(c));
    if (c == last) break;
  }
  return out;
}

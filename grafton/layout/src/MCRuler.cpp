/*
 * Spaces a measure horizontally by cutting it into divisions, each with a tick, an x and an
 * occupied state. Group 0 divides the meter itself; further groups divide tuplets and are found by
 * their pair of pulse and borrowed length. CreateDivMarks must build group 0 before
 * AddBorrowedDivMarks2 can place a tuplet group against it, and MergeRulers2 then brings the
 * groups to common x values wherever their real times agree. Division x values count from the end
 * of the prolog, which holds clef, key and meter, while an optional postlog takes up the right end
 * of m_width. Plain layouts are shared between rulers through a template list guarded by a lock.
 */
#include "grafton/MCRuler.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "grafton/MCEngraverSettings.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECBase.h"

// Finished layouts of group 0, matched by numerator, denominator, resolution and stress lengths.
// CreateDivMarks holds TemplateLock whenever it searches, copies or extends the list.
MCByteSizedArray<MCRuler::RulerTemplate> MCRuler::s_template;

namespace {

// The templates are shared by every ruler, and rulers of different staves
// are made on different threads (the notation of a system's staves).
std::mutex& TemplateLock() {
  // A local static is built on the first call, and the language makes that first call safe between
  // threads.
  static std::mutex lock;
  return lock;
}

// The index in this table is the code kept in the low four bits of a group's m_codes, so
// reordering the values changes what existing codes mean.
const int kResolutions[6] = {8, 16, 32, 64, 128, 256};

// Positions and widths are 16 bits wide. Callers compute in a wider type and clamp here, so -5
// becomes 0 and 70000 becomes 65535 instead of wrapping round.
WORD ClampWord(long long v) { return (WORD)(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

void CopyDivs(CArray<MCRuler::RulerDiv, MCRuler::RulerDiv>& to,
              const CArray<MCRuler::RulerDiv, MCRuler::RulerDiv>& from) {
  to.SetSize(from.GetSize());
  std::copy_n(from.GetData(), from.GetSize(), to.GetData());
}

// The stress lengths of a meter at 256 ticks per quarter.
void StressLengths(ECMeter* meter, CArray<WORD, WORD>& out) {
  const int n = meter->GetStressPulsesPerMeasure();
  out.SetSize(n);
  for (int i = 0; i < n; ++i) out[i] = ClampWord(meter->GetStressTicks((unsigned short)i, 256));
}

}  // namespace

// ---------------------------------------------------------------------------
// Groups and templates

MCRuler::RulerGroup& MCRuler::RulerGroup::operator=(const RulerGroup& other) {
  if (this == &other) return *this;
  m_pulse = other.m_pulse;
  m_borrowed = other.m_borrowed;
  m_codes = other.m_codes;
  CopyDivs(m_divs, other.m_divs);
  m_endX = other.m_endX;
  return *this;
}

// Codes 6 to 15 have no table entry and read as 64.
int MCRuler::RulerGroup::GetResolution() const {
  const int code = m_codes & 0xF;
  return code < 6 ? kResolutions[code] : 64;
}

// A resolution outside the table is stored as code 3, which is 64, so callers read the value back
// rather than rely on what they passed. The higher bits of m_codes are kept.
void MCRuler::RulerGroup::SetResolution(int resolution) {
  int code = 3;
  for (int i = 0; i < 6; ++i)
    if (kResolutions[i] == resolution) code = i;
  m_codes = (WORD)((m_codes & ~0xF) | code);
}

MCRuler::RulerTemplate& MCRuler::RulerTemplate::operator=(const RulerTemplate& other) {
  if (this == &other) return *this;
  CopyDivs(m_divs, other.m_divs);
  m_prolog = other.m_prolog;
  m_divWidth = other.m_divWidth;
  m_scale = other.m_scale;
  m_width = other.m_width;
  m_minWidthLeft = other.m_minWidthLeft;
  m_numerator = other.m_numerator;
  m_denominator = other.m_denominator;
  m_resolution = other.m_resolution;
  m_stresses.SetSize(other.m_stresses.GetSize());
  for (INT_PTR i = 0; i < other.m_stresses.GetSize(); ++i) m_stresses[i] = other.m_stresses[i];
  return *this;
}

// ---------------------------------------------------------------------------
// Life

int MCRuler::NoteheadHeight() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

// Multiplying before halving keeps the odd half: a height of 7 and a setting of 3 give 21 / 2 =
// 10.
int MCRuler::BarlineGap() { return NoteheadHeight() * MCEngraverSettings::GetEngraverSettings().GetBarline() / 2; }

// Prolog entries 0 to 2 are clef, key and meter, entry 3 is one more item without a gap of its
// own, and entry 4 marks the end, from which division x values are counted. Other methods index
// entry 4 unchecked, so the array must keep its five entries.
MCRuler::MCRuler() {
  m_prolog.SetSize(5);
  for (int i = 0; i < 5; ++i) m_prolog[i] = PrologDiv();
  const int h = NoteheadHeight();
  m_divWidth = ClampWord(h / 4);
  m_minWidthLeft = ClampWord(h / 2);
}

MCRuler::MCRuler(const MCRuler& other) : MCRuler() { *this = other; }

// The postlog is left out because each ruler owns and deletes its own; sharing the pointer would
// delete it twice. The active group also stays as it was.
MCRuler& MCRuler::operator=(const MCRuler& other) {
  if (this == &other) return *this;
  m_groups = other.m_groups;
  m_prolog = other.m_prolog;
  m_divWidth = other.m_divWidth;
  m_scale = other.m_scale;
  m_width = other.m_width;
  m_minWidthLeft = other.m_minWidthLeft;
  return *this;
}

MCRuler::~MCRuler() { delete m_pPostlog; }

void MCRuler::Serialize(CArchive&) {}

// ---------------------------------------------------------------------------
// Building

int MCRuler::GetPulse(ECMeter* meter) {
  if (!meter) return 256;
  switch (meter->GetMeterType()) {
    case 0:
    case 1:
    case 2: {
      const int pulses = meter->GetPulsesPerStress(0);
      return pulses ? (int)(meter->GetStressTicks(0, 256) / pulses) : 0;
    }
    case 3: return (int)meter->GetStressTicks(0, 256);
    case 4:
    case 5: return (int)meter->GetPulseTicks(256);
    case 6: {
      const int n = meter->GetStressPulsesPerMeasure();
      if (n == 0) return 0;
      const UINT first = meter->GetStressTicks(0, 256);
      // The stress length serves as pulse only when the stresses are equal; with 256 and 384 in
      // one measure, the meter's own pulse is used.
      for (int i = 1; i < n; ++i)
        if (meter->GetStressTicks((unsigned short)i, 256) != first) return (int)meter->GetPulseTicks(256);
      return (int)first;
    }
    default: return 256;
  }
}

// Walks stresses, then pulses, then divisions, giving type 0 to the start of a stress, 1 to the
// start of a later pulse and 2 to the rest. A stress of 512 ticks with 2 pulses at resolution 64
// yields ticks 0, 64, 128 and 192 with types 0, 2, 2, 2, then 256 to 448 with types 1, 2, 2, 2.
void MCRuler::_CreateDivMarks(ECMeter* meter, int r, CArray<RulerDiv, RulerDiv>& divs) {
  if (r <= 0 || !meter) return;
  // An array that already has a size is filled as it is, which AddBorrowedDivMarks2 relies on. An
  // empty one is sized from the meter: 256 / 64 * 4 makes 16 divisions.
  if (divs.GetSize() == 0) {
    const long long count = (long long)meter->GetPulseTicks(256) / r * meter->GetNumerator();
    divs.SetSize((INT_PTR)std::min<long long>(count, 0x7FFF));
  }
  const INT_PTR size = divs.GetSize();
  INT_PTR index = 0;
  long long sum = 0;
  const int stresses = meter->GetStressPulsesPerMeasure();
  for (int s = 0; s < stresses; ++s) {
    const long long t = meter->GetStressTicks((unsigned short)s, 256);
    const int p = meter->GetPulsesPerStress((unsigned short)s);
    if (p <= 0) return;
    const long long e = t / p;
    const long long n = e / r;
    for (int pulse = 0; pulse < p; ++pulse) {
      // A pulse shorter than one division ends the walk, as e / n below would divide by zero.
      if (n == 0) return;
      for (long long d = 0; d < n; ++d) {
        if (index >= size) return;
        RulerDiv& div = divs[index++];
        // The step is e / n rather than r, which spreads the divisions over a pulse that r doesn't
        // divide: 100 ticks at resolution 32 give 3 divisions 33 ticks apart.
        div.SetTick((int)std::min<long long>(sum + d * (e / n), 0x7FFF));
        div.SetType(d == 0 ? (pulse == 0 ? 0 : 1) : 2);
      }
      sum += e;
    }
  }
}

// Spaces the divisions evenly by m_divWidth, counted from the end of the prolog. With 16 divisions
// of width 5 the last stands at 75 and m_endX is 80.
void MCRuler::InitDivPositions(RulerGroup& group) {
  for (INT_PTR i = 0; i < group.m_divs.GetSize(); ++i) {
    group.m_divs[i].m_x = ClampWord((long long)i * m_divWidth);
    group.m_divs[i].SetRightWidth(m_divWidth);
  }
  group.m_endX = ClampWord((long long)group.m_divs.GetSize() * m_divWidth);
}

// Returns the index of the matching template or -1. The caller must hold TemplateLock, as another
// thread could otherwise change the list during the search.
int MCRuler::TemplateExists(ECMeter* meter, int resolution) {
  // The stress lengths are read from the meter as StressLengths makes them:
  // every measure asks, and few templates get that far.
  const int stresses = meter->GetStressPulsesPerMeasure();
  for (int i = 0; i < s_template.GetSize(); ++i) {
    const RulerTemplate& t = s_template[i];
    if (t.m_numerator != meter->GetNumerator() || t.m_denominator != meter->GetDenominator() ||
        t.m_resolution != resolution || t.m_stresses.GetSize() != stresses)
      continue;
    bool same = true;
    for (int s = 0; s < stresses && same; ++s)
      same = t.m_stresses[s] == ClampWord(meter->GetStressTicks((unsigned short)s, 256));
    if (same) return i;
  }
  return -1;
}

// Group 0 must exist. Its pulse and resolution are not touched, so the caller sets them before
// this call.
void MCRuler::CopyTemplate(int index) {
  const RulerTemplate& t = s_template[index];
  RulerGroup& main = m_groups[0];
  CopyDivs(main.m_divs, t.m_divs);
  for (int i = 0; i < 5; ++i) m_prolog[i] = t.m_prolog[i];
  m_divWidth = t.m_divWidth;
  m_scale = t.m_scale;
  m_width = t.m_width;
  m_minWidthLeft = t.m_minWidthLeft;
  // Templates don't store the end. It can be worked out because they are taken from evenly spaced
  // divisions.
  main.m_endX = ClampWord((long long)main.GetCount() * m_divWidth);
}

// Takes the state of group 0 as it stands, so it has to run after the positions and m_width are
// set and before symbols move anything. The caller must hold TemplateLock.
void MCRuler::AddToTemplate(ECMeter* meter, int resolution) {
  // The compact array holds 1023 entries; past that rulers lay their
  // divisions out themselves.
  if (s_template.GetSize() >= MCByteSizedArray<RulerTemplate>::kMaxSize) return;
  RulerTemplate t;
  CopyDivs(t.m_divs, m_groups[0].m_divs);
  for (int i = 0; i < 5; ++i) t.m_prolog[i] = m_prolog[i];
  t.m_divWidth = m_divWidth;
  t.m_scale = m_scale;
  t.m_width = m_width;
  t.m_minWidthLeft = m_minWidthLeft;
  t.m_numerator = meter->GetNumerator();
  t.m_denominator = meter->GetDenominator();
  t.m_resolution = (WORD)resolution;
  StressLengths(meter, t.m_stresses);
  s_template.Add(t);
}

// Returns 0 and changes nothing when there is no meter or when group 0 already has divisions. A
// rebuild therefore has to empty the divisions first, as ChangeMeter does.
int MCRuler::CreateDivMarks(ECMeter* meter, int resolution) {
  if (!meter) return 0;
  if (m_groups.GetSize() > 0 && m_groups[0].GetCount() > 0) return 0;
  // A new ruler's group is made fresh by the sizing.
  const bool fresh = m_groups.GetSize() == 0;
  // Sizing to one also drops tuplet groups, which were placed against the old divisions.
  m_groups.SetSize(1);
  if (!fresh) m_groups[0] = RulerGroup();
  RulerGroup& main = m_groups[0];
  const int pulse = GetPulse(meter);
  // Equal pulse and borrowed values are the keys under which group 0 is later found.
  main.m_pulse = main.m_borrowed = ClampWord(pulse);
  main.SetResolution(resolution);
  // Divisions have to meet the pulse, so a pulse of 96 with resolution 64 falls to their common
  // divisor 32.
  if (main.m_pulse % main.GetResolution() != 0)
    main.SetResolution(GreatestCommonDivisor(main.m_pulse, main.GetResolution()));
  const int r = main.GetResolution();
  {
    std::lock_guard<std::mutex> hold(TemplateLock());
    const int index = TemplateExists(meter, r);
    if (index >= 0) {
      // The template's prolog and width replace what a reset would leave.
      CopyTemplate(index);
      return 1;
    }
  }
  // The prolog is reset first because m_width below is the prolog's end plus the division area.
  ResetProlog();
  _CreateDivMarks(meter, r, main.m_divs);
  InitDivPositions(main);
  m_width = ClampWord((long long)m_prolog[4].GetX() + main.m_endX);
  std::lock_guard<std::mutex> hold(TemplateLock());
  // The lock was free while the divisions were laid out, so another thread may have added the same
  // template meanwhile; the second search avoids a duplicate.
  if (TemplateExists(meter, r) < 0) AddToTemplate(meter, r);
  return 1;
}

void MCRuler::ChangeMeter(ECMeter* meter, int mode) {
  for (int g = 0; g < m_groups.GetSize(); ++g) m_groups[g].m_divs.RemoveAll();
  ResetProlog();
  // In mode 1 a group with a borrowed length of 0 stays without divisions.
  if (mode == 1 && m_groups.GetSize() > 0 && m_groups[0].m_borrowed == 0) return;
  // The resolution survives the change of meter because only the divisions were removed above;
  // without a group it starts at 64.
  const int r = m_groups.GetSize() > 0 ? m_groups[0].GetResolution() : 64;
  CreateDivMarks(meter, r);
}

// Compares pulse and division count, not the meter itself. A ruler without groups agrees with
// whatever it is asked about, and a null meter matches no ruler that has groups.
int MCRuler::IsMeterSame(ECMeter* meter) {
  if (m_groups.GetSize() == 0) return 1;
  if (!meter) return 0;
  const RulerGroup& main = m_groups[0];
  const int r = main.GetResolution();
  if (r == 0 || main.m_pulse != GetPulse(meter)) return 0;
  return main.GetCount() == (long long)meter->GetPulseTicks(256) / r * meter->GetNumerator() ? 1 : 0;
}

// Empties the divisions but keeps their number, so the ruler can be fed again without
// CreateDivMarks. The meter is not used.
void MCRuler::ResetRuler(ECMeter*) {
  if (m_groups.GetSize() == 0) return;
  ResetProlog();
  DeletePostlog();
  for (int g = 0; g < m_groups.GetSize(); ++g)
    for (INT_PTR i = 0; i < m_groups[g].m_divs.GetSize(); ++i) m_groups[g].m_divs[i].Empty();
  m_empty = 1;
  m_dirty = 1;
}

int MCRuler::GetResolution2(int pulse, int borrowed) {
  const int g = ResolveKeys(pulse, borrowed);
  return g < 0 ? 64 : m_groups[g].GetResolution();
}

// Values are ticks per division, so a larger r2 is coarser. Unknown keys, a resolution outside the
// table or the present one change nothing.
void MCRuler::SetResolution2(int r2, int pulse, int borrowed) {
  const int g = ResolveKeys(pulse, borrowed);
  if (g < 0) return;
  RulerGroup& group = m_groups[g];
  const int r1 = group.GetResolution();
  bool known = false;
  for (int r : kResolutions) known = known || r == r2;
  if (!known || r2 == r1) return;
  CArray<RulerDiv, RulerDiv>& divs = group.m_divs;
  const int count = (int)divs.GetSize();
  if (r1 < r2) {
    // Going from 64 to 128 keeps divisions 0, 2, 4 and so on, with their x and contents, so 16
    // become 8.
    const int step = r2 / r1;
    const int newCount = count / step;
    for (int i = 0; i < newCount; ++i) divs[i] = divs[step * i];
    divs.SetSize(newCount);
  } else if (count > 0) {
    const int k = r1 / r2;
    CArray<RulerDiv, RulerDiv> old;
    CopyDivs(old, divs);
    divs.SetSize((INT_PTR)count * k);
    // Division x values start at the prolog's end, so the right bound for the last gap must be
    // measured from there too.
    const int areaEnd = std::max(0, (int)m_width - m_prolog[4].GetX());
    // The extra round at i == count fills the gap after the last old division, which has no right
    // neighbour and runs to the area's end.
    for (int i = 0; i <= count; ++i) {
      if (i < count) divs[(INT_PTR)k * i] = old[i];
      if (i == 0) continue;
      const RulerDiv& before = old[i - 1];
      const int x0 = before.m_x;
      const int x1 = i < count ? old[i].m_x : std::max(areaEnd, x0);
      for (int j = k * (i - 1) + 1; j < k * i; ++j) {
        RulerDiv d;
        // New divisions are interpolated: between x 100 and 130 with k = 2, the one in the middle
        // gets 115. They start unoccupied but take over the borrowed flag of the old division
        // before them, so real time still works out.
        d.m_x = ClampWord(x0 + Scale(j % k, k, x1 - x0));
        d.SetTick(r2 * j);
        d.SetType(2);
        d.SetBorrowed(before.IsBorrowed());
        divs[j] = d;
      }
    }
  }
  group.SetResolution(r2);
  // Resolutions finer than 64 narrow the default width in proportion: 32 gives an eighth of the
  // notehead height and 16 a sixteenth.
  if (r2 < 64) m_divWidth = ClampWord(NoteheadHeight() / ((64 / r2) * 4));
}

// ---------------------------------------------------------------------------
// Feeding

int MCRuler::ConvertDuration(int ticks) {
  // __builtin_clz is undefined for 0, so such values must leave here.
  if (ticks <= 0) return 0;
  // The largest power of two within the ticks, 2 to the k: a dotted value
  // when the ticks are more.
  const int k = 31 - __builtin_clz((unsigned)ticks);
  const int plain = ticks == 1 << k;
  if (k == 3) return 1;
  // Plain values get even codes and longer ones the next odd code: 16 gives 2, 24 gives 3, 256
  // gives 10 and 384 gives 11. Lengths under 8 ticks or from 4096 up end in the final 10.
  if (k >= 4 && k <= 9) return 2 * (k - 3) + (plain ? 0 : 1);
  if (k == 10 || k == 11) return plain ? 14 : 15;
  return 10;
}

// Answers 0 without marking the ruler dirty when the group or division doesn't exist; otherwise
// the result is that of Occupy.
int MCRuler::SetDivOccupied2(int div, int kind, int leftWidth, int rightWidth, int durationTicks, int group) {
  const int g = ResolveIndex(group);
  if (g < 0 || div < 0 || div >= m_groups[g].GetCount()) return 0;
  m_dirty = 1;
  return m_groups[g].m_divs[div].Occupy(kind, leftWidth, rightWidth, durationTicks);
}

// ---------------------------------------------------------------------------
// Prolog and postlog

void MCRuler::MoveEntries(MCByteSizedArray<PrologDiv>& entries, int e, int x) {
  const int diff = x - entries[e].GetX();
  entries[e].SetX(x);
  for (int i = e + 1; i < entries.GetSize(); ++i) entries[i].SetX(entries[i].GetX() + diff);
}

// Leaves a bare barline gap and carries the change of the prolog's end over to m_width: an end
// going from 60 to 12 takes a width of 400 to 352. A result below zero leaves m_width alone.
void MCRuler::ResetProlog() {
  const int oldEnd = m_prolog[4].GetX();
  for (int i = 0; i < 5; ++i) m_prolog[i] = PrologDiv();
  m_prolog[4].SetX(BarlineGap());
  const int width = (int)m_width + m_prolog[4].GetX() - oldEnd;
  if (width >= 0) m_width = ClampWord(width);
}

void MCRuler::SetPrologX(int entry, int x) {
  if (entry < 0 || entry > 4) return;
  const int diff = x - m_prolog[entry].GetX();
  MoveEntries(m_prolog, entry, x);
  m_width = ClampWord((long long)m_width + diff);
}

void MCRuler::SetPrologWidth(int entry, int w) {
  if (entry < 0 || entry > 3) return;
  const int oldEnd = m_prolog[4].GetX();
  // What lies right of the prolog keeps its width; it is measured now, before the entries move,
  // and added again at the end.
  const int beyond = (int)m_width - oldEnd;
  const int h = NoteheadHeight();
  const MCEngraverSettings& es = MCEngraverSettings::GetEngraverSettings();
  // An x of 0 in entry 0 means no clef, key or meter has been placed yet, so the entries first
  // move right by the barline gap.
  if (entry <= 2 && m_prolog[0].GetX() == 0) {
    // After a reset the end already stands at the gap. It goes back to 0 so that the move doesn't
    // count the gap twice.
    if (!m_prolog[3].IsPresent()) m_prolog[4].SetX(0);
    MoveEntries(m_prolog, 0, BarlineGap());
  }
  switch (entry) {
    case 0:
      // For a clef the setting is a minimum width, while key and meter below add theirs to w as a
      // gap.
      w = std::max(w, h * es.GetClef() / 2);
      MoveEntries(m_prolog, 1, m_prolog[0].GetX() + w);
      break;
    case 1: MoveEntries(m_prolog, 2, m_prolog[1].GetX() + w + h * es.GetKey() / 2); break;
    case 2: MoveEntries(m_prolog, 3, m_prolog[2].GetX() + w + h * es.GetMeter() / 2); break;
    case 3: MoveEntries(m_prolog, 4, m_prolog[3].GetX() + w); break;
  }
  m_prolog[entry].SetPresent(1);
  m_width = ClampWord((long long)m_prolog[4].GetX() + std::max(0, beyond));
}

void MCRuler::RemoveProlog(int entry) {
  if (entry < 0 || entry > 3) return;
  m_prolog[entry].SetPresent(0);
  // The width of the entry has to be read before later entries close up over it.
  const int dist = m_prolog[entry + 1].GetX() - m_prolog[entry].GetX();
  for (int i = entry + 1; i < 5; ++i)
    if (m_prolog[i].GetX() - dist >= 0) m_prolog[i].SetX(m_prolog[i].GetX() - dist);
  if ((int)m_width - dist >= 0) m_width = (WORD)(m_width - dist);
  // With clef, key and meter all gone the prolog returns to the bare gap, and the reset clears
  // entry 3 as well.
  if (!IsClefInProlog() && !IsKeyInProlog() && !IsMeterInProlog()) ResetProlog();
}

// Entries 0 and 1 are items and entry 2 marks the end. They start together one gap right of the
// barline, and m_width grows by that gap once, however often this is called.
void MCRuler::AddPostlog() {
  if (m_pPostlog) return;
  const int gap = BarlineGap();
  m_pPostlog = new MCByteSizedArray<PrologDiv>;
  m_pPostlog->SetSize(3);
  for (int i = 0; i < 3; ++i) {
    (*m_pPostlog)[i] = PrologDiv();
    (*m_pPostlog)[i].SetX(gap);
  }
  m_width = ClampWord((long long)m_width + gap);
}

void MCRuler::SetPostlog(int entry, int w) {
  if (w == 0 || entry < 0 || entry > 1) return;
  AddPostlog();
  MCByteSizedArray<PrologDiv>& p = *m_pPostlog;
  const int oldEnd = p[2].GetX();
  // With a gap of 12 and w of 30, entry 0 stays at 12 and entry 1 moves to 54. Entry 2 moves by
  // the same 42, which is what m_width gains below.
  MoveEntries(p, entry + 1, w + BarlineGap() + p[entry].GetX());
  p[entry].SetPresent(1);
  m_width = ClampWord((long long)m_width + p[2].GetX() - oldEnd);
}

// Unlike SetPrologX this leaves m_width unchanged, so moving the end shifts the result of
// GetBarlineX the other way.
void MCRuler::SetPostlogX(int entry, int x) {
  if (!m_pPostlog || entry < 0 || entry > 2) return;
  MoveEntries(*m_pPostlog, entry, x);
}

int MCRuler::GetPostlogX(int entry, int absolute) const {
  if (!m_pPostlog || entry < 0 || entry > 2) return m_width;
  const MCByteSizedArray<PrologDiv>& p = *m_pPostlog;
  // Postlog x values count from the barline; adding m_width less the postlog's end turns them into
  // ruler positions.
  return absolute ? p[entry].GetX() + (int)m_width - p[2].GetX() : p[entry].GetX();
}

void MCRuler::RemovePostlog(int entry) {
  if (!m_pPostlog || entry < 0 || entry > 1) return;
  MCByteSizedArray<PrologDiv>& p = *m_pPostlog;
  p[entry].SetPresent(0);
  const int dist = p[entry + 1].GetX() - p[entry].GetX();
  for (int i = entry + 1; i < 3; ++i) p[i].SetX(p[i].GetX() - dist);
  m_width = ClampWord((long long)m_width - dist);
  // When both items are gone the array goes too, and m_width gives back the gap that AddPostlog
  // had added.
  if (!p[0].IsPresent() && !p[1].IsPresent()) {
    DeletePostlog();
    m_width = ClampWord((long long)m_width - BarlineGap());
  }
}

void MCRuler::DeletePostlog() {
  delete m_pPostlog;
  m_pPostlog = nullptr;
}

int MCRuler::GetBarlineX() const { return m_pPostlog ? (int)m_width - (*m_pPostlog)[2].GetX() : m_width; }

// ---------------------------------------------------------------------------
// Queries

int MCRuler::ResolveIndex(int group) {
  if (group == kActive) group = m_activeGroup;
  return group >= 0 && group < m_groups.GetSize() ? group : -1;
}

// With kActive as pulse the borrowed length is ignored.
int MCRuler::ResolveKeys(int pulse, int borrowed) {
  if (pulse == kActive) return ResolveIndex(kActive);
  for (int g = 0; g < m_groups.GetSize(); ++g)
    if (m_groups[g].m_pulse == pulse && m_groups[g].m_borrowed == borrowed) return g;
  return -1;
}

MCRuler::RulerGroup* MCRuler::GetPulseGroup(int index) {
  return index >= 0 && index < m_groups.GetSize() ? &m_groups[index] : nullptr;
}

MCRuler::RulerGroup* MCRuler::FindPulseGroup2(int pulse, int borrowed) {
  const int g = ResolveKeys(pulse, borrowed);
  return g < 0 ? nullptr : &m_groups[g];
}

// Unknown keys answer 0, the same as the main group, so a caller can't recognise a miss here;
// FindPulseGroup2 gives null instead.
int MCRuler::GetGroupIndex(int pulse, int borrowed) {
  const int g = ResolveKeys(pulse, borrowed);
  return g < 0 ? 0 : g;
}

int MCRuler::GetGroupPulse2(int index, int& pulse, int& borrowed) {
  const int g = ResolveIndex(index);
  if (g < 0) return 0;
  pulse = m_groups[g].m_pulse;
  borrowed = m_groups[g].m_borrowed;
  return 1;
}

// Keys that match no group fall back to the main group.
void MCRuler::SetActiveRuler2(int pulse, int borrowed) {
  m_activeGroup = 0;
  if (pulse == 0 && borrowed == 0) return;
  for (int g = 0; g < m_groups.GetSize(); ++g)
    if (m_groups[g].m_pulse == pulse && m_groups[g].m_borrowed == borrowed) {
      m_activeGroup = (BYTE)g;
      return;
    }
}

// Also answers the mark after the last division by repeating the last step: ticks ending in 896
// and 960 give 1024. That end mark stays in the group's own ticks even with translate set, which
// is why MergeRulers2 asks the main group for its end.
int MCRuler::GetTickForDivMark2(int div, int pulse, int borrowed, int translate) {
  const int g = ResolveKeys(pulse, borrowed);
  if (g < 0) return 0;
  const RulerGroup& group = m_groups[g];
  const int count = group.GetCount();
  if (div < 0 || div > count) return 0;
  if (div == count) {
    // A group without divisions answers one step, its resolution.
    if (count == 0) return group.GetResolution();
    const int last = group.m_divs[count - 1].GetTick();
    const int step = count < 2 ? group.GetResolution() : last - group.m_divs[count - 2].GetTick();
    return last + step;
  }
  if (g == 0 || !translate || group.m_pulse == 0) return group.m_divs[div].GetTick();
  // Real time: borrowed runs advance at m_borrowed / m_pulse of their ticks.
  long long tick = 0;
  for (int i = div; i > 0;) {
    if (group.m_divs[i - 1].IsBorrowed()) {
      // A run of borrowed divisions is summed before it is scaled, so rounding happens once per
      // run. With m_borrowed 256 and m_pulse 384, a run of 192 ticks lasts 128 in real time.
      long long run = 0;
      while (i > 0 && group.m_divs[i - 1].IsBorrowed()) {
        run += group.m_divs[i].GetTick() - group.m_divs[i - 1].GetTick();
        --i;
      }
      tick += run * group.m_borrowed / group.m_pulse;
    } else {
      tick += group.m_divs[i].GetTick() - group.m_divs[i - 1].GetTick();
      --i;
    }
  }
  return (int)std::min<long long>(tick + group.m_divs[0].GetTick(), 0xFFFF);
}

int MCRuler::GetDivMarkForTick2(int tick, int pulse, int borrowed) {
  const int g = ResolveKeys(pulse, borrowed);
  return g < 0 ? 0 : m_groups[g].DivAt(tick);
}

int MCRuler::IsLastDiv2(int div, int group) {
  const int g = ResolveIndex(group);
  return g >= 0 && m_groups[g].GetCount() > 0 && div == m_groups[g].GetCount() - 1 ? 1 : 0;
}

int MCRuler::IsDivOccupied2(int div, int lookBack, int group) {
  const int g = ResolveIndex(group);
  if (g < 0 || div < 0 || div >= m_groups[g].GetCount()) return 0;
  const RulerGroup& own = m_groups[g];
  if (!lookBack) return own.m_divs[div].GetOccupied() ? 1 : 0;
  // With lookBack the question is about the division before div. Division 0 has none and counts as
  // occupied.
  if (div == 0) return 1;
  if (own.m_divs[div - 1].GetOccupied()) return 1;
  for (int o = 0; o < m_groups.GetSize(); ++o) {
    if (o == g) continue;
    const RulerGroup& other = m_groups[o];
    const int n = std::min(own.GetCount(), other.GetCount());
    for (int i = 0; i < n; ++i)
      if (own.m_divs[i].m_x < other.m_divs[i].m_x) {
        if (i > 0 && other.m_divs[i - 1].GetOccupied()) return 1;
        break;
      }
  }
  return 0;
}

// Adds the prolog's end, since the stored x values are relative to it.
int MCRuler::GetCurrentX2(int div, int group) {
  const int g = ResolveIndex(group);
  if (g < 0 || div < 0 || div >= m_groups[g].GetCount()) return 0;
  return m_groups[g].m_divs[div].m_x + m_prolog[4].GetX();
}

int MCRuler::GetPrevX2(int div, int group) {
  // Before the first division the neighbour is prolog entry 2, the meter.
  if (div == 0) return m_prolog[2].GetX();
  return GetCurrentX2(div - 1, group);
}

int MCRuler::GetNextX2(int div, int group) {
  const int g = ResolveIndex(group);
  if (g < 0) return 0;
  // After the last division the neighbour is the ruler's right edge.
  if (div + 1 >= m_groups[g].GetCount()) return m_width;
  return GetCurrentX2(div + 1, group);
}

// ---------------------------------------------------------------------------
// Moving divisions

void MCRuler::DeltaDivArray(RulerGroup& group, int from, int delta) {
  for (int i = std::max(0, from); i < group.GetCount(); ++i)
    group.m_divs[i].m_x = ClampWord((long long)group.m_divs[i].m_x + delta);
  group.m_endX = ClampWord((long long)group.m_endX + delta);
}

void MCRuler::AdjustDiv2(int div, int delta, int group) {
  const int g = ResolveIndex(group);
  if (delta == 0 || g < 0) return;
  // The end mark belongs to the groups together, so their ends all move and no division does.
  if (div == m_groups[g].GetCount()) {
    for (int o = 0; o < m_groups.GetSize(); ++o) m_groups[o].m_endX = ClampWord((long long)m_groups[o].m_endX + delta);
    return;
  }
  if (div < 0 || div > m_groups[g].GetCount()) return;
  DeltaDivArray(m_groups[g], div, delta);
  // Groups count ticks differently, so the others are searched by real time. The ticks don't
  // depend on x, so reading them after the move is fine.
  const int tick = GetTickForDivMark2(div, m_groups[g].m_pulse, m_groups[g].m_borrowed, 1);
  for (int o = 0; o < m_groups.GetSize(); ++o) {
    if (o == g) continue;
    RulerGroup& other = m_groups[o];
    int from = other.GetCount();
    for (int i = 0; i < other.GetCount(); ++i)
      if (GetTickForDivMark2(i, other.m_pulse, other.m_borrowed, 1) >= tick) {
        from = i;
        break;
      }
    DeltaDivArray(other, from, delta);
  }
}

// ---------------------------------------------------------------------------
// Arithmetic

int MCRuler::GreatestCommonDivisor(int a, int b) {
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  while (b) {
    const int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

int MCRuler::LeastCommonMultiple(int a, int b) {
  const int g = GreatestCommonDivisor(a, b);
  if (g == 0) return 1;
  // Dividing first keeps the product small, and the result stops at the largest int. For 6 and 4
  // it is 6 / 2 * 4 = 12.
  const long long l = (long long)a / g * b;
  return (int)std::min<long long>(l < 0 ? -l : l, 0x7FFFFFFF);
}

// Computes a / b of c with the product taken first, so the fraction isn't lost. A zero divisor
// answers -1.
long long MCRuler::Scale(long long a, long long b, long long c) { return b == 0 ? -1 : a * c / b; }

// ---------------------------------------------------------------------------
// Feeding symbols (the display data's part is in the display library)

MCRuler::FeedFn MCRuler::s_pfnFeed = nullptr;

// Needs groups, so CreateDivMarks has to come first, and answers 0 as long as s_pfnFeed isn't set.
int MCRuler::UpdateRuler(ECBase* element, int remove, int edit) {
  if (!element || m_groups.GetSize() == 0 || !s_pfnFeed) return 0;
  return s_pfnFeed(*this, element, remove, edit);
}

int MCRuler::EndClefGap() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3) / 2; }

// Each code halves the length, from 1024 for code 0 to 8 for code 7. A null tuplet or a code out
// of range counts as 128, and TupletUnitCode likewise falls back to code 3 for other lengths.
unsigned short MCRuler::TupletUnitTicks(ECTuplet* tuplet) {
  static const unsigned short kTicks[8] = {1024, 512, 256, 128, 64, 32, 16, 8};
  const int code = tuplet ? tuplet->GetUnits() : 3;
  return code >= 0 && code < 8 ? kTicks[code] : 128;
}

BYTE MCRuler::TupletUnitCode(unsigned short ticks) {
  switch (ticks) {
    case 1024: return 0;
    case 512: return 1;
    case 256: return 2;
    case 64: return 4;
    case 32: return 5;
    case 16: return 6;
    case 8: return 7;
    default: return 3;
  }
}

// ---------------------------------------------------------------------------
// Tuplet groups

namespace {

// Pairs Ref with Unref over a scope, so early returns release the meter too.
struct MeterHold {
  ECMeter* m = new ECMeter;
  MeterHold() { m->Ref(); }
  ~MeterHold() { m->Unref(1); }
};

// The x of main division k, or the end of the main division area.
long long MainX(const MCRuler::RulerGroup& main, int k) {
  return k < main.GetCount() ? main.m_divs[k].m_x : main.m_endX;
}

}  // namespace

// Looks in the borrowed meter for the stress that has as many pulses as the tuplet has irregular
// notes, and returns its length in ticks: three pulses of 128 give 384. When there is none, the
// meter's own pulse is the answer.
int MCRuler::GetBorrowedPulse2(ECMeter* meter, ECTuplet* tuplet) {
  const int pulse = GetPulse(meter);
  if (!meter || !tuplet) return pulse;
  MeterHold borrowed;
  if (!tuplet->SetupBorrowedMeter(meter, borrowed.m)) return pulse;
  CArray<UINT, UINT> sub;
  borrowed.m->GetSubdivision(1, sub, 256);
  const int stresses = borrowed.m->GetStressPulsesPerMeasure();
  for (int i = 0; i < stresses && i < sub.GetSize(); ++i)
    if (borrowed.m->GetPulsesPerStress((unsigned short)i) == tuplet->GetIrregular() &&
        borrowed.m->GetStressTicks((unsigned short)i, 256) == sub[i])
      return (int)sub[i];
  return pulse;
}

// Builds a temporary tuplet from the numbers; if SetTuplet refuses them, the meter's own pulse is
// returned.
int MCRuler::GetBorrowedPulse2(ECMeter* meter, int irregular, int normal, int unitTicks) {
  ECTuplet* tuplet = new ECTuplet;
  tuplet->Ref();
  int pulse = GetPulse(meter);
  if (tuplet->SetTuplet((BYTE)irregular, (BYTE)normal, TupletUnitCode((unsigned short)unitTicks)))
    pulse = GetBorrowedPulse2(meter, tuplet);
  tuplet->Unref(1);
  return pulse;
}

int MCRuler::AddBorrowedDivMarks2(ECMeter* meter, ECTuplet* tuplet) {
  if (!meter || !tuplet || m_groups.GetSize() == 0) return 0;
  int r = m_groups[0].GetResolution();
  if (r <= 0) return 0;
  const int b = GetBorrowedPulse2(meter, tuplet);
  const int unit = TupletUnitTicks(tuplet);
  // The real time the tuplet fills: a unit of 128 with 2 normal notes makes 256.
  const long long length = (long long)unit * tuplet->GetNormal();
  // Tuplets with the same pulse and length share one group, which is only refined when the main
  // group has become finer.
  if (RulerGroup* existing = FindPulseGroup2(b, (int)std::min<long long>(length, 0xFFFF))) {
    if (r < existing->GetResolution()) SetResolution2(r, existing->m_pulse, existing->m_borrowed);
    return 1;
  }
  MeterHold borrowed;
  if (!tuplet->SetupBorrowedMeter(meter, borrowed.m)) return 0;
  if (m_groups.GetSize() >= MCByteSizedArray<RulerGroup>::kMaxSize) return 0;
  const int pulseTicks = (int)borrowed.m->GetPulseTicks(256);
  // A tuplet pulse shorter than a main division refines the main group first, because the new
  // group is placed against its divisions. The value is read back as SetResolution2 may refuse it.
  if (pulseTicks > 0 && pulseTicks < r) {
    r = pulseTicks;
    SetResolution2(r, m_groups[0].m_pulse, m_groups[0].m_borrowed);
    r = m_groups[0].GetResolution();
  }
  RulerGroup group;
  group.m_pulse = ClampWord(b);
  group.m_borrowed = ClampWord(length);
  group.SetResolution(r);
  r = group.GetResolution();
  group.SetCounts(tuplet->GetNormal(), tuplet->GetIrregular());
  long long count = 0;
  const int stresses = borrowed.m->GetStressPulsesPerMeasure();
  for (int i = 0; i < stresses; ++i) count += borrowed.m->GetStressTicks((unsigned short)i, 256) / r;
  // Sized from the stresses beforehand, as _CreateDivMarks would otherwise derive the count from
  // pulse and numerator.
  group.m_divs.SetSize((INT_PTR)std::min<long long>(count, 0x7FFF));
  _CreateDivMarks(borrowed.m, r, group.m_divs);
  PlaceBorrowedGroup(group, borrowed.m, tuplet->GetIrregular(), b);
  const int index = m_groups.Add(group);
  // A unit finer than the resolution needs more divisions. This waits until the group is in the
  // array, since SetResolution2 finds it there by its keys.
  if (unit < 64 && unit < r) SetResolution2(unit, m_groups[index].m_pulse, m_groups[index].m_borrowed);
  return 1;
}

// Walks the borrowed meter's stresses with two counters: a is the next division of the group and j
// the main division where the stress begins. The main group must already have its positions.
void MCRuler::PlaceBorrowedGroup(RulerGroup& group, ECMeter* borrowed, int irregular, int borrowedPulse) {
  const RulerGroup& main = m_groups[0];
  const int r = group.GetResolution(), r0 = main.GetResolution();
  CArray<UINT, UINT> sub;
  borrowed->GetSubdivision(1, sub, 256);
  const int count = group.GetCount();
  int a = 0, j = 0;
  for (INT_PTR i = 0; i < sub.GetSize() && a < count; ++i) {
    const long long ticks = sub[i];
    const bool tupletStress =
        borrowed->GetPulsesPerStress((unsigned short)i) == irregular && ticks == (long long)borrowedPulse;
    // A stress takes d divisions of its own and spans c main ones. A tuplet stress of 384 ticks in
    // the time of 256 gives d = 6 and c = 4 at resolution 64.
    const int d = (int)(ticks / r);
    const int c = (int)(tupletStress ? (long long)group.m_borrowed / r0 : ticks / r0);
    if (d <= 0) continue;
    // The scale only records the common multiple; placement works with the
    // counts themselves, so a scale past 32 bits changes nothing.
    const long long scale = (long long)LeastCommonMultiple(
        LeastCommonMultiple((int)std::min<long long>(m_scale, 0x7FFFFFFF), d), std::max(c, 1));
    m_scale = (DWORD)std::min<long long>(scale, 0xFFFFFFFFLL);
    for (int e = 0; e < d && a + e < count; ++e) {
      RulerDiv& div = group.m_divs[a + e];
      long long x;
      if (c <= 0) {
        x = MainX(main, j);
      } else if (!tupletStress && c == d) {
        x = MainX(main, j + e);
      } else {
        // Division e lies at fraction e / d of the stress, between main
        // divisions k and k + 1 of the c it spans.
        const long long pos = (long long)e * c;
        const int k = j + (int)(pos / d);
        const long long x0 = MainX(main, k), x1 = std::max(x0, MainX(main, k + 1));
        x = x0 + Scale(pos % d, d, x1 - x0);
      }
      div.m_x = ClampWord(x);
      div.SetTick(r * (a + e));
      // This flag tells GetTickForDivMark2 which ticks to scale to real time.
      div.SetBorrowed(tupletStress ? 1 : 0);
    }
    a += d;
    j += std::max(c, 0);
  }
  group.m_endX = main.m_endX;
}

// Gives the real time of a division; the main group's ticks are real time already.
int MCRuler::ScaleTick(int div, int group) {
  const int g = ResolveIndex(group);
  if (g < 0) return 0;
  return GetTickForDivMark2(div, m_groups[g].m_pulse, m_groups[g].m_borrowed, g != 0);
}

void MCRuler::MergeRulers2() {
  if (m_groups.GetSize() < 2) return;
  for (int gi = 1; gi < m_groups.GetSize(); ++gi) {
    RulerGroup& g = m_groups[gi];
    const int count = g.GetCount();
    if (count == 0) continue;
    // Common time points: a tuplet division whose real time equals a main
    // division's. Both take the larger x (the main group moving with every
    // group after that time); the divisions between two common points are
    // spread over the main range by real time.
    int prevG = -1, prevMain = -1;
    // The extra round at j == count treats the end of the group as a time point, compared with the
    // main group's end.
    for (int j = 0; j <= count; ++j) {
      const int tick = j < count
                           ? ScaleTick(j, gi)
                           : GetTickForDivMark2(m_groups[0].GetCount(), m_groups[0].m_pulse, m_groups[0].m_borrowed, 0);
      int k = -1;
      const RulerGroup& main = m_groups[0];
      for (int m = 0; m <= main.GetCount(); ++m) {
        const int t =
            m < main.GetCount() ? main.m_divs[m].GetTick() : GetTickForDivMark2(m, main.m_pulse, main.m_borrowed, 0);
        if (t == tick) {
          k = m;
          break;
        }
        // Main ticks ascend, so once they pass the wanted time there is no common point left to
        // find.
        if (t > tick) break;
      }
      if (k < 0) continue;
      const long long gx = j < count ? g.m_divs[j].m_x : g.m_endX;
      const long long mx = k < m_groups[0].GetCount() ? m_groups[0].m_divs[k].m_x : m_groups[0].m_endX;
      if (gx < mx) {
        if (j < count)
          DeltaDivArray(g, j, (int)(mx - gx));
        else
          g.m_endX = ClampWord(mx);
      } else if (mx < gx) {
        // The main group and every other tuplet group move from that time;
        // this group is already there.
        const int delta = (int)std::min<long long>(gx - mx, 0xFFFF);
        DeltaDivArray(m_groups[0], k, delta);
        for (int o = 1; o < m_groups.GetSize(); ++o) {
          if (o == gi) continue;
          RulerGroup& other = m_groups[o];
          int from = other.GetCount();
          for (int i = 0; i < other.GetCount(); ++i)
            if (ScaleTick(i, o) >= tick) {
              from = i;
              break;
            }
          DeltaDivArray(other, from, delta);
        }
      }
      // Divisions between the last common point and this one get new x values. From time 0 at x 0
      // to time 256 at x 90, a division at time 85 lands at 29.
      if (prevG >= 0 && j - prevG > 1) {
        // Spread the divisions between by real time over the main range.
        const long long t0 = ScaleTick(prevG, gi), t1 = tick;
        const long long x0 = g.m_divs[prevG].m_x;
        const long long x1 = j < count ? g.m_divs[j].m_x : g.m_endX;
        for (int e = prevG + 1; e < j && e < count; ++e) {
          const long long te = ScaleTick(e, gi);
          g.m_divs[e].m_x = ClampWord(x0 + (t1 > t0 ? Scale(te - t0, t1 - t0, x1 - x0) : 0));
        }
      }
      prevG = j;
      prevMain = k;
    }
    (void)prevMain;
    // Never decreasing within the group.
    for (int j = 1; j < count; ++j)
      if (g.m_divs[j].m_x < g.m_divs[j - 1].m_x) g.m_divs[j].m_x = g.m_divs[j - 1].m_x;
    // The end may not lie left of the last division.
    if (g.m_endX < g.m_divs[count - 1].m_x) g.m_endX = g.m_divs[count - 1].m_x;
  }
  // Every group ends where the widest does.
  WORD end = 0;
  for (int gi = 0; gi < m_groups.GetSize(); ++gi) end = std::max(end, m_groups[gi].m_endX);
  for (int gi = 0; gi < m_groups.GetSize(); ++gi) m_groups[gi].m_endX = end;
}

// ---------------------------------------------------------------------------
// Searching by real time

int MCRuler::GetDivMarkForTranslatedTick(int tick, int pulse, int borrowed, int end) {
  const int g = ResolveKeys(pulse, borrowed);
  if (g < 0 || m_groups[g].m_pulse == 0) return 0;
  const RulerGroup& group = m_groups[g];
  // Only divisions less than 0x4000 ticks away count; if none is that near, division 0 is the
  // answer.
  int best = 0, distance = 0x4000;
  for (int i = 0; i < group.GetCount(); ++i) {
    const int t = ScaleTick(i, g);
    const int d = std::abs(t - tick);
    // The strict comparison lets the earlier of two equally near divisions win.
    if (d < distance) {
      distance = d;
      best = i;
    }
    if (t > tick) break;
  }
  if (end && m_groups.GetSize() > 0) {
    const RulerGroup& main = m_groups[0];
    const int endTick = GetTickForDivMark2(main.GetCount(), main.m_pulse, main.m_borrowed, 0);
    // With end set, the main group's end competes too, and the answer may then be the group's
    // count, one past its last division.
    if (std::abs(endTick - tick) < distance) best = group.GetCount();
  }
  return best;
}

// Searches the groups by real time and reports the nearest division with its group's keys. The
// outputs start as division 0 of the main group and stay so when 0 is returned. Group 0 is
// searched first, so it wins ties against tuplet groups.
int MCRuler::GetDivMarkForTick2(int tick, int& div, int& pulse, int& borrowed, int end) {
  div = 0;
  pulse = m_groups.GetSize() ? m_groups[0].m_pulse : 0;
  borrowed = m_groups.GetSize() ? m_groups[0].m_borrowed : 0;
  int distance = 0x4000;
  bool hit = false;
  for (int g = 0; g < m_groups.GetSize(); ++g) {
    const RulerGroup& group = m_groups[g];
    if (group.m_pulse == 0) continue;
    for (int i = 0; i < group.GetCount(); ++i) {
      const int t = ScaleTick(i, g);
      const int d = std::abs(t - tick);
      if (d < distance) {
        distance = d;
        div = i;
        pulse = group.m_pulse;
        borrowed = group.m_borrowed;
        hit = true;
      }
      // Times ascend within a group, so the first one past the tick is the last that could be
      // nearest.
      if (t > tick) break;
    }
  }
  if (end && m_groups.GetSize() > 0) {
    const RulerGroup& main = m_groups[0];
    const int endTick = GetTickForDivMark2(main.GetCount(), main.m_pulse, main.m_borrowed, 0);
    if (std::abs(endTick - tick) < distance) {
      div = main.GetCount();
      pulse = main.m_pulse;
      borrowed = main.m_borrowed;
      hit = true;
    }
  }
  return hit ? 1 : 0;
}

void MCRuler::AdjustNextDiv2(int div, int delta, int group) {
  const int g = ResolveIndex(group);
  if (g < 0) return;
  // After the last division only this group's end moves, whereas AdjustDiv2 would move the ends of
  // the groups together.
  if (IsLastDiv2(div, g)) {
    m_groups[g].m_endX = ClampWord((long long)m_groups[g].m_endX + delta);
    return;
  }
  AdjustDiv2(div + 1, delta, g);
}

/*
 * Implements tempo marks and the envelope that holds them, and converts between notated time in
 * quarter notes and clock time in seconds. Each mark carries its tempo along with two derived
 * forms, quarters per second and seconds per quarter. Whenever its marks change, the envelope
 * walks them in list order and stores a clock time in each, adding up the seconds between
 * neighbours. GetClockTime and GetNormalizedTime then start from the nearest earlier mark and
 * apply the same segment formula or its inverse, so they rely on those stored times being current.
 */
#include "kernwood/kinds/ECTempo.h"

#include <cmath>

#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kinds/KindLinks.h"
#include "kinds/SignMirrors.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "spine/ElementHold.h"
#include "spine/ElementShared.h"

IMPLEMENT_SERIAL(ECTempo, ECEnvPoint, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECTempoEnv, ECEnvelope, VERSIONABLE_SCHEMA | 2)

namespace {

bool IsPositive(float v) { return std::isfinite(v) && v > 0.0f; }

double TimeOf(ECBase* e) { return e->GetTime()->GetSeconds(); }

// How the tempo goes from mark p to the next mark q: a ramp with rate
// gradient k, or a step. A ramp that cannot reach q (no gradient, q at p's
// time, or a slowing ramp whose rate would fall to nothing first) steps: the
// step is the limit of the ramp as k goes to 0, and keeps clock time rising.
struct Segment {
  bool ramp;
  double k;
};

// A null q stands for the open stretch after the last mark, which runs on at p's tempo.
Segment SegmentOf(ECTempo* p, ECTempo* q) {
  if (!q || p->GetStyle() == ECEnvPoint::kStep) return {false, 0.0};
  const double span = TimeOf(q) - TimeOf(p);
  // Written as a negated comparison so that a NaN span steps too.
  if (!(span > 0.0)) return {false, 0.0};
  const double r = p->GetRate();
  const double k = ((double)q->GetRate() - r) / span;
  // The last test looks at the value under the square root at q. From rate 1 to 0.25 over 4
  // quarters, k is -0.1875 and the value is 1 - 1.5 = -0.5, so the segment steps.
  if (k == 0.0 || !std::isfinite(k) || !(r * r + 2.0 * k * span >= 0.0)) return {false, 0.0};
  return {true, k};
}

// Seconds from p to dx quarter notes after it. The ramp's
// (sqrt(r^2 + 2 k dx) - r) / k is taken in its rationalised form, which has
// no cancellation for small k.
double SecondsAfter(ECTempo* p, const Segment& s, double dx) {
  // Speed is seconds per quarter note, so a step is a plain product.
  if (!s.ramp) return dx * p->GetSpeed();
  const double r = p->GetRate();
  double radicand = r * r + 2.0 * s.k * dx;
  // SegmentOf has already checked the far end of the ramp, so inside the segment only rounding
  // could bring this below zero; the clamp keeps sqrt from returning NaN.
  if (radicand < 0.0) radicand = 0.0;
  return 2.0 * dx / (std::sqrt(radicand) + r);
}

// Quarter notes from p to dt seconds after it.
double QuartersAfter(ECTempo* p, const Segment& s, double dt) {
  // The inverse of SecondsAfter, and the two must change together. With rate 1 and k 0.25, 6
  // quarters take 12 / (2 + 1) = 4 seconds, and 4 seconds give back 4 + 0.25 * 16 / 2 = 6
  // quarters.
  if (!s.ramp) return dt / p->GetSpeed();
  return p->GetRate() * dt + s.k * dt * dt / 2.0;
}

MCTime ClockTime(double seconds) {
  MCTime t((float)seconds);
  t.SetMode(MCTime::kClock);
  return t;
}

}  // namespace

// Gives 0 for an event that is not a tempo mark, as well as for a mark whose type is 0.
BYTE ReadTempoType(ECBase* event) {
  ECTempo* tempo = dynamic_cast<ECTempo*>(event);
  return tempo ? (BYTE)tempo->GetTempoType() : 0;
}

// ---------------------------------------------------------------------------
// ECTempo

ECTempo::ECTempo()
    : m_duration(0.0f),
      m_clockTime(0.0f),
      m_fTempo(60.0f),
      m_fRate(1.0f),
      m_fSpeed(1.0f),
      m_fBeat(1.0f),
      m_fPausePercent(100.0f) {
  m_clockTime.SetMode(MCTime::kClock);
  SetType(kFigure);
  m_fValue = 60.0f;
}

// A type out of range is refused by SetTempoType, and the mark then stays the default figure at
// 60.
ECTempo::ECTempo(unsigned char type, MCTime duration) : ECTempo() { SetTempoType(type, duration); }

ECTempo::ECTempo(const ECTempo& other) : ECTempo() {
  m_time = other.m_time;
  *this = other;
  // The assignment operator does not carry the duration over, so the copy constructor takes it
  // separately.
  m_duration = other.m_duration;
}

ECTempo::~ECTempo() { RemoveMirrors(); }

ECTempo& ECTempo::operator=(const ECTempo& other) {
  if (this == &other) return *this;
  ECEnvPoint::operator=(other);
  SetType(other.GetTempoType());
  m_strText = other.m_strText;
  m_fTempo = other.m_fTempo;
  m_fRate = other.m_fRate;
  m_fSpeed = other.m_fSpeed;
  m_fBeat = other.m_fBeat;
  m_fPausePercent = other.m_fPausePercent;
  // m_fValue repeats the tempo for the envelope point base and has to follow m_fTempo.
  m_fValue = m_fTempo;
  return *this;
}

ECBase* ECTempo::Copy(CObject* source) {
  if (ECTempo* other = dynamic_cast<ECTempo*>(source)) *this = *other;
  return this;
}

int ECTempo::GetEventId() const { return 57; }

void ECTempo::SetDuration(MCTime* duration) {
  if (!duration) return;
  m_duration = *duration;
  for (POSITION pos = m_parents.GetHeadPosition(); pos;) {
    ECBase* parent = m_parents.GetNext(pos);
    // 58 is the id ECTempoEnv returns. The first such parent is recalculated and the search ends
    // there.
    if (parent->GetEventId() != 58) continue;
    if (ECTempoEnv* env = dynamic_cast<ECTempoEnv*>(parent)) {
      env->RecalculateClockTimes();
      break;
    }
  }
}

float ECTempo::GetValue() { return m_fTempo; }

// The value is in quarter notes per minute, so the mark's beat goes back to 1. A value SetTempo
// refuses leaves the old tempo standing.
void ECTempo::SetValue(float value) { SetTempo(value, 1.0f); }

int ECTempo::SetTempo(float tempo, float beat) {
  // The beat is a length in quarter notes: 80 dotted quarters, with beat 1.5, are stored as tempo
  // 120, rate 2 and speed 0.5.
  const float quarters = tempo * beat;
  // The reciprocal is tested as well, since a tiny tempo can pass the first test and still
  // overflow the speed to infinity. Nothing has been assigned yet, so a refused tempo leaves the
  // mark whole.
  if (!IsPositive(quarters) || !IsPositive(60.0f / quarters)) return 0;
  m_fTempo = quarters;
  m_fRate = m_fTempo / 60.0f;
  m_fSpeed = 60.0f / m_fTempo;
  m_fBeat = beat;
  m_fValue = m_fTempo;
  return 1;
}

float ECTempo::GetTempo(float beat) {
  if (m_fBeat == 0.0f) return 0.0f;
  if (beat == 1.0f) return m_fTempo;
  // A beat other than 1 gets the tempo counted in the mark's own beat: 120 / 1.5 = 80.
  return m_fTempo / m_fBeat;
}

int ECTempo::SetTempoType(unsigned char type, MCTime duration) {
  if (type >= kTypeCount) return 0;
  SetType(type);
  if (type >= kFirstWord && type <= kLastWord) {
    const int tempo = GetTempoValue(type);
    // A word without a positive table value keeps the tempo the mark already had.
    if (tempo > 0) SetTempo((float)tempo, 1.0f);
  } else if (type >= kAccelerando && type <= kRitardando) {
    m_duration = duration;
  }
  return 1;
}

float ECTempo::GetPausePercent() const { return IsPauseTempo((BYTE)GetTempoType()) ? m_fPausePercent : 0.0f; }

void ECTempo::SetPausePercent(float percent) {
  // The negated test sends NaN to 0 along with negative values, so the stored percentage stays
  // within 0 to 400.
  if (!(percent > 0.0f))
    m_fPausePercent = 0.0f;
  else if (percent >= 400.0f)
    m_fPausePercent = 400.0f;
  else
    m_fPausePercent = percent;
}

CString ECTempo::GetText() { return m_strText.IsEmpty() ? GetTempoString((BYTE)GetTempoType()) : m_strText; }

void ECTempo::AddMirror(ECMirror* mirror) { AddSignMirror(m_mirrors, mirror, this); }

void ECTempo::RemoveMirror(ECMirror* mirror) { RemoveSignMirror(m_mirrors, mirror); }

void ECTempo::RemoveMirrors() { RemoveSignMirrors(m_mirrors); }

int ECTempo::operator==(const ECTempo& other) const {
  return GetTempoType() == other.GetTempoType() && m_duration == other.m_duration && m_strText == other.m_strText &&
         m_fTempo == other.m_fTempo && m_fSpeed == other.m_fSpeed && m_fBeat == other.m_fBeat &&
         m_fPausePercent == other.m_fPausePercent;
}

void ECTempo::Serialize(CArchive& ar) {
  ECEnvPoint::Serialize(ar);
  if (ar.IsStoring()) {
    // The type goes out before the duration because the loader needs it to decide, through
    // HasDuration, whether a duration follows.
    const BYTE type = (BYTE)GetTempoType();
    ar << m_fTempo << m_fRate << m_fSpeed << m_fBeat << type;
    if (HasDuration(type)) m_duration.Serialize(ar, -1);
    ar << m_strText << m_fPausePercent;
    return;
  }
  const int version = ReadVersion(ar);
  BYTE type;
  ar >> m_fTempo >> m_fRate >> m_fSpeed >> m_fBeat >> type;
  SetType(type);
  if (HasDuration(type)) m_duration.Serialize(ar, version);
  ar >> m_strText;
  // Older records end before the percentage, and the mark then keeps the one it had, 100 for a
  // newly built mark.
  if (version >= 3) {
    float percent;
    ar >> percent;
    SetPausePercent(percent);
  }
  // Clock times divide by these; a mark without a usable tempo is damaged.
  if (!IsPositive(m_fTempo) || !IsPositive(m_fRate) || !IsPositive(m_fSpeed)) {
    TRACE("ECTempo::Serialize -- the tempo mark has no usable tempo\n");
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  }
}

// ---------------------------------------------------------------------------
// ECTempoEnv

ECTempoEnv::ECTempoEnv() {
  SetDefaultValue(60.0f);
  SetLimits(20.0f, 400.0f);
  SetIntValued(0);
}

ECTempoEnv::ECTempoEnv(const ECTempoEnv& other) : ECEnvelope(other) {}

ECTempoEnv::~ECTempoEnv() = default;

ECTempoEnv& ECTempoEnv::operator=(const ECTempoEnv& other) {
  ECEnvelope::operator=(other);
  return *this;
}

ECBase* ECTempoEnv::Copy(CObject* source) {
  if (ECTempoEnv* other = dynamic_cast<ECTempoEnv*>(source)) *this = *other;
  return this;
}

int ECTempoEnv::GetEventId() const { return 58; }

int ECTempoEnv::AddChild(ECBase* child, int sorted) {
  // Refusing other classes here is what lets the methods below cast children to ECTempo without a
  // test.
  if (!dynamic_cast<ECTempo*>(child)) return 0;
  const int added = ECEnvelope::AddChild(child, sorted);
  if (added) {
    child->SetVoiceTrack(GetVoiceTrack());
    if (!m_bDeferClockTimes) RecalculateClockTimes();
  }
  return added;
}

void ECTempoEnv::DeferClockTimes(int defer) {
  const int was = m_bDeferClockTimes;
  // This is a flag and not a count: the first call with 0 ends the deferral and recalculates once,
  // however many calls turned it on.
  m_bDeferClockTimes = defer ? 1 : 0;
  if (was && !defer) RecalculateClockTimes();
}

int ECTempoEnv::RemoveChild(ECBase* child, int recurse) {
  // The envelope is used again after the base has removed the child, so the hold spans both steps.
  ElementHold hold(this);
  const int removed = ECEnvelope::RemoveChild(child, recurse);
  if (removed && !m_bDeferClockTimes) RecalculateClockTimes();
  return removed;
}

int ECTempoEnv::RemoveChildren(int recurse) {
  ElementHold hold(this);
  const int removed = ECEnvelope::RemoveChildren(recurse);
  if (removed) RecalculateClockTimes();
  return removed;
}

void ECTempoEnv::Serialize(CArchive& ar) {
  ECEnvelope::Serialize(ar);
  if (ar.IsLoading()) {
    // The check has to come first, because RecalculateClockTimes casts every child unchecked.
    // Clock times are not part of a mark's record and are rebuilt here.
    CheckLoadedPoints(ar, RUNTIME_CLASS(ECTempo));
    RecalculateClockTimes();
  }
}

void ECTempoEnv::RecalculateClockTimes() {
  // Pauses: an anchor head slows the tempo before it by 2^(percent / 100);
  // the other marks of its group restore the tempo in force before the group.
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    ECTempo* mark = static_cast<ECTempo*>(m_children.GetNext(pos));
    if (!ECTempo::IsPauseTempo((BYTE)mark->GetTempoType())) continue;
    // Used when no mark precedes the pause.
    float v = GetDefaultValue();
    if (mark->IsAnchorHead()) {
      if (ECTempo* before = dynamic_cast<ECTempo*>(GetPointBefore(*mark->GetTime()))) v = before->GetTempo(1.0f);
      // At 100 percent a tempo of 120 becomes 60; at the limit of 400 percent it becomes 120 / 16
      // = 7.5.
      v = (float)(v / std::pow(2.0, mark->GetPausePercent() / 100.0));
    } else if (MCEventList* group = GetAnchorGroup(mark)) {
      ECBase* head = group->IsEmpty() ? nullptr : static_cast<ECBase*>(group->GetHead());
      if (head && head != mark && head->GetTime())
        if (ECTempo* before = dynamic_cast<ECTempo*>(GetPointBefore(*head->GetTime()))) v = before->GetTempo(1.0f);
    }
    mark->SetValue(v);
  }

  // The second pass needs the pause tempos settled by the first, since they set the length of the
  // segments. With steps of 60 at quarter 0 and 120 at quarter 4, a mark at quarter 8 gets 4 * 1 +
  // 4 * 0.5 = 6 seconds.
  ECTempo* prev = nullptr;
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    ECTempo* mark = static_cast<ECTempo*>(m_children.GetNext(pos));
    if (!prev) {
      // A first mark that starts late is moved to time zero, so that clock time 0 and notated time
      // 0 coincide.
      if (*mark->GetTime() > MCTime::TimeZero()) {
        MCTime zero = MCTime::TimeZero();
        mark->SetTime(&zero);
      }
      mark->SetClockTime(ClockTime(0.0));
    } else {
      const double seconds =
          prev->GetClockTime().GetSeconds() + SecondsAfter(prev, SegmentOf(prev, mark), TimeOf(mark) - TimeOf(prev));
      mark->SetClockTime(ClockTime(seconds));
    }
    prev = mark;
  }
}

void ECTempoEnv::GetClockTime(MCTime& t) {
  // Converts in place; a time in any other mode is left as it is.
  if (t.GetMode() != MCTime::kNormalized) return;
  ECTempo* p = static_cast<ECTempo*>(GetPointBeforeEqual(t));
  if (!p) {
    t.SetMode(MCTime::kClock);
    return;
  }
  // On a mark the stored clock time is returned as it stands, which avoids another round of float
  // arithmetic.
  if (*p->GetTime() == t) {
    t = p->GetClockTime();
    return;
  }
  ECTempo* q = static_cast<ECTempo*>(GetPointAfter(t));
  const double seconds =
      p->GetClockTime().GetSeconds() + SecondsAfter(p, SegmentOf(p, q), (double)t.GetSeconds() - TimeOf(p));
  t = ClockTime(seconds);
}

void ECTempoEnv::GetNormalizedTime(MCTime& t) {
  if (t.GetMode() != MCTime::kClock) return;
  // Searches backwards for the last mark whose clock time is not later than t. Where several marks
  // share a clock time, the last in the list wins.
  POSITION at = m_children.GetTailPosition();
  while (at && static_cast<ECTempo*>(m_children.GetAt(at))->GetClockTime() > t) m_children.GetPrev(at);
  if (!at) {
    t.SetMode(MCTime::kNormalized);
    return;
  }
  ECTempo* q = static_cast<ECTempo*>(m_children.GetAt(at));
  if (q->GetClockTime() == t) {
    t = *q->GetTime();
    return;
  }
  // GetNext advances the position it is given, so it works on a copy.
  POSITION after = at;
  m_children.GetNext(after);
  ECTempo* r = after ? static_cast<ECTempo*>(m_children.GetAt(after)) : nullptr;
  const double x =
      TimeOf(q) + QuartersAfter(q, SegmentOf(q, r), (double)t.GetSeconds() - q->GetClockTime().GetSeconds());
  t = MCTime((float)x);
}

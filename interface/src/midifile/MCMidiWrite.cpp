// Writing standard MIDI files of type 0 and 1 from the engine's MIDI-file
// stream: the engine plays the performance window by window into lists of
// device events, and the writer lays them out as chunks with delta times,
// running status and meta events.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "interface/document/MCOpusDoc.h"
#include "interface/midifile/MCMidiFile.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"

namespace {

const int kAllTracks = 2046;
const float kWindow = 5.0f;
const unsigned long kMaxDelta = 0x0FFFFFFF;

void PutBig32(std::vector<BYTE>& out, DWORD value) {
  out.push_back((BYTE)(value >> 24));
  out.push_back((BYTE)(value >> 16));
  out.push_back((BYTE)(value >> 8));
  out.push_back((BYTE)value);
}

// Meta type of a text by its text type.
BYTE MetaTypeOfText(int textType, int format) {
  switch (textType) {
    case 1: return 0x02;
    case 2:
    case 8: return 0x03;
    case 3: return format == 1 ? 0x03 : 0x04;
    case 4: return 0x04;
    case 5:
    case 6: return 0x07;
    case 14:
    case 15: return 0x06;
    default: return 0x01;
  }
}

int PowerOfDenominator(int denominator) {
  for (int power = 1; power <= 7; ++power)
    if ((1 << power) == denominator) return power;
  return 0;
}

}  // namespace

int MCMidiWrite::EncodeVarLength(unsigned long value, BYTE out[4]) {
  value &= kMaxDelta;
  BYTE reversed[4];
  int count = 0;
  reversed[count++] = (BYTE)(value & 0x7F);
  value >>= 7;
  while (value > 0 && count < 4) {
    reversed[count++] = (BYTE)((value & 0x7F) | 0x80);
    value >>= 7;
  }
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

void MCMidiWrite::Put(const void* bytes, UINT count) {
  const BYTE* p = static_cast<const BYTE*>(bytes);
  m_chunk.insert(m_chunk.end(), p, p + count);
}

void MCMidiWrite::WriteVarLength(unsigned long value) {
  BYTE bytes[4];
  const int count = EncodeVarLength(value, bytes);
  Put(bytes, (UINT)count);
}

void MCMidiWrite::WriteDeltaTime(const MCTime& time) {
  double t = time.GetSeconds();
  if (m_bLeadInOn) t += m_leadIn;
  double d = t - m_lastTime;
  if (d < 0.0) d = 0.0;
  m_lastTime = t;
  long long delta = (long long)std::llround(d * m_nDivision);
  m_writtenTicks += delta;
  // The deltas follow the rounded absolute tick of every event, so rounding
  // errors never add up.
  const long long e = (long long)std::llround(t * m_nDivision) - m_writtenTicks;
  if (e != 0) {
    if (delta + e < 0) {
      m_writtenTicks -= delta;
      delta = 0;
    } else {
      delta += e;
      m_writtenTicks += e;
    }
  }
  // A gap longer than a number of four bytes holds goes out as end-less
  // pieces: empty text events that carry the rest of the gap.
  while (delta > (long long)kMaxDelta) {
    WriteVarLength(kMaxDelta);
    const BYTE filler[3] = {0xFF, 0x01, 0x00};
    Put(filler, 3);
    m_runningStatus = 0;
    delta -= (long long)kMaxDelta;
  }
  WriteVarLength((unsigned long)delta);
}

void MCMidiWrite::WriteMidiEvent(const MCTime& time, DWORD message) {
  const BYTE status = (BYTE)(message & 0xFF);
  if ((status & 0xF0) == 0xB0 && !KeepBankSelect(message)) return;
  int length = 3;
  if (status >= 0xC0 && status <= 0xDF) {
    length = 2;
  } else if (status >= 0xF0) {
    length = (status == 0xF1 || status == 0xF3) ? 2 : status == 0xF2 ? 3 : 1;
  }
  WriteDeltaTime(time);
  const BYTE bytes[3] = {status, (BYTE)((message >> 8) & 0x7F), (BYTE)((message >> 16) & 0x7F)};
  if (status < 0xF0 && status == m_runningStatus) {
    Put(bytes + 1, (UINT)(length - 1));
    return;
  }
  Put(bytes, (UINT)length);
  if (status < 0xF0) m_runningStatus = status;
}

int MCMidiWrite::KeepBankSelect(DWORD message) {
  // The engine sends a bank with every program; a staff whose programs name
  // no bank (0, the bank every device starts in) gets no bank select until
  // a channel of the chunk has had another bank.
  const int channel = (int)(message & 0x0F);
  const int controller = (int)((message >> 8) & 0x7F);
  const int value = (int)((message >> 16) & 0x7F);
  if (controller != 0 && controller != 32) return 1;
  if (m_bBankStated) return 1;
  if (value != 0) m_bankUsed |= 1u << channel;
  return (m_bankUsed >> channel) & 1u;
}

void MCMidiWrite::WriteSysExEvent(const MCTime& time, const BYTE* bytes, DWORD length) {
  if (!bytes || length == 0) return;
  // The stored message begins with its 0xF0.
  const BYTE* body = bytes[0] == 0xF0 ? bytes + 1 : bytes;
  const DWORD count = bytes[0] == 0xF0 ? length - 1 : length;
  WriteDeltaTime(time);
  const BYTE status = 0xF0;
  Put(&status, 1);
  WriteVarLength(count);
  Put(body, count);
  m_runningStatus = 0;
}

void MCMidiWrite::WriteTempoEvent(const MCTime& time, float quartersPerMinute) {
  double value = quartersPerMinute > 0.0f ? quartersPerMinute : 1.0;
  // Rounded, not cut: 571428 microseconds read as 105.00005 quarters a
  // minute come back as 571428, so a file written again stays the same.
  double micro = std::round(60.0 * (1000000.0 / value));
  if (micro > 0xFFFFFF) micro = 0xFFFFFF;
  if (micro < 1.0) micro = 1.0;
  const DWORD us = (DWORD)micro;
  WriteDeltaTime(time);
  const BYTE bytes[6] = {0xFF, 0x51, 0x03, (BYTE)(us >> 16), (BYTE)(us >> 8), (BYTE)us};
  Put(bytes, 6);
  m_runningStatus = 0;
}

void MCMidiWrite::WriteMeterEvent(const MCTime& time, ECMeter* meter) {
  if (!meter) return;
  // The 4/4 a file without a time signature was read in stays unstated
  // while it is as it was read (after a lead-in the music needs it).
  if (meter->IsFileImplied() && !m_bLeadInOn && meter->GetNumerator() == 4 && meter->GetDenominator() == 4 &&
      meter->GetTime() && meter->GetTime()->GetSeconds() == 0.0f)
    return;
  // A meter written last in this chunk is not written again.
  if (m_pLastMeter == meter || (m_nLastNum == meter->GetNumerator() && m_nLastDen == meter->GetDenominator())) return;
  m_pLastMeter = meter;
  m_nLastNum = meter->GetNumerator();
  m_nLastDen = meter->GetDenominator();
  WriteMeterEvent(time, meter->GetNumerator(), meter->GetDenominator());
}

void MCMidiWrite::WriteMeterEvent(const MCTime& time, BYTE numerator, BYTE denominator) {
  WriteDeltaTime(time);
  const BYTE bytes[7] = {0xFF, 0x58, 0x04, numerator, (BYTE)PowerOfDenominator(denominator), 24, 8};
  Put(bytes, 7);
  m_runningStatus = 0;
}

void MCMidiWrite::WriteKeyEvent(const MCTime& time, int sharps, int flats, int mode) {
  const int fifths = sharps > 0 ? sharps : flats > 0 ? -flats : 0;
  WriteDeltaTime(time);
  const BYTE bytes[5] = {0xFF, 0x59, 0x02, (BYTE)(signed char)fifths, (BYTE)mode};
  Put(bytes, 5);
  m_runningStatus = 0;
}

void MCMidiWrite::WriteMetaText(const MCTime& time, BYTE type, const CString& text) {
  if (text.IsEmpty()) return;
  // A text the file read gave in the Western code page goes back in it;
  // every other text is written as UTF-8.
  std::string bytes = text.str();
  CMidiScoreMgr* manager = m_pSequence ? m_pSequence->GetMidiScoreMgr() : nullptr;
  std::string legacy;
  if (manager && manager->IsFileLegacyText(bytes) && PfUtf8ToCp1252(bytes, legacy)) bytes.swap(legacy);
  WriteDeltaTime(time);
  const BYTE head[2] = {0xFF, type};
  Put(head, 2);
  WriteVarLength((unsigned long)bytes.size());
  Put(bytes.data(), (UINT)bytes.size());
  m_runningStatus = 0;
}

void MCMidiWrite::WriteEndOfTrack(const MCTime& time) {
  WriteDeltaTime(time);
  const BYTE bytes[3] = {0xFF, 0x2F, 0x00};
  Put(bytes, 3);
}

void MCMidiWrite::CollectTempos() {
  // The engine's stream carries no tempo events: the conductor's tempo
  // points are written into the conductor's chunk (or the only chunk).
  m_tempos.clear();
  m_scoreTempos.clear();
  m_nNextTempo = 0;
  m_passStart = m_passScore = 0.0;
  m_nNextScoreTempo = 0;
  m_nJumpsSeen = 0;
  if (m_nTrackIndex != 0) return;
  ECConductor* conductor = m_pPerformance->GetConductor();
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  ECBase* tempos = staff ? static_cast<ECBase*>(staff->GetTempoEnv()) : nullptr;
  CTypedPtrList<MCEventList, ECBase*>* points = tempos ? tempos->GetChildren() : nullptr;
  if (!points) return;
  for (POSITION pos = points->GetHeadPosition(); pos;) {
    auto* tempo = dynamic_cast<ECTempo*>(points->GetNext(pos));
    MCTime* at = tempo ? tempo->GetTime() : nullptr;
    if (!at) continue;
    const double t = at->GetSeconds() < 0.0f ? 0.0 : at->GetSeconds();
    m_scoreTempos.emplace_back(t, tempo->GetTempo(1.0f));
  }
  std::stable_sort(
      m_scoreTempos.begin(), m_scoreTempos.end(),
      [](const std::pair<double, float>& a, const std::pair<double, float>& b) { return a.first < b.first; });
}

void MCMidiWrite::QueueTempos(double until, int inclusive) {
  auto reached = [&](double u) { return u < until || (inclusive && u <= until); };
  static const std::vector<std::pair<double, double>> none;
  const std::vector<std::pair<double, double>>& jumps = m_pSequence ? m_pSequence->GetMidiWritingJumps() : none;
  for (;;) {
    const bool jumpAhead = m_nJumpsSeen < jumps.size();
    const double passEnd = jumpAhead ? jumps[m_nJumpsSeen].first : 0.0;
    // The points the pass plays, up to its jump.
    while (m_nNextScoreTempo < m_scoreTempos.size()) {
      const double u = m_passStart + (m_scoreTempos[m_nNextScoreTempo].first - m_passScore);
      if (jumpAhead && u >= passEnd) break;
      if (!reached(u)) return;
      m_tempos.emplace_back(u, m_scoreTempos[m_nNextScoreTempo].second);
      ++m_nNextScoreTempo;
    }
    if (!jumpAhead || !reached(passEnd)) return;
    // The jump: the next pass starts at its target, in the tempo in force
    // there (a point at the target itself is queued with the pass).
    const double target = jumps[m_nJumpsSeen].second;
    ++m_nJumpsSeen;
    m_passStart = passEnd;
    m_passScore = target;
    auto first = std::lower_bound(m_scoreTempos.begin(), m_scoreTempos.end(), target,
                                  [](const std::pair<double, float>& p, double t) { return p.first < t; });
    m_nNextScoreTempo = (size_t)(first - m_scoreTempos.begin());
    const bool pointAtTarget = first != m_scoreTempos.end() && first->first == target;
    if (!pointAtTarget && first != m_scoreTempos.begin()) m_tempos.emplace_back(passEnd, (first - 1)->second);
  }
}

void MCMidiWrite::WriteTempos(double until, int inclusive) {
  QueueTempos(until, inclusive);
  while (m_nNextTempo < m_tempos.size() &&
         (m_tempos[m_nNextTempo].first < until || (inclusive && m_tempos[m_nNextTempo].first <= until))) {
    WriteTempoEvent(MCTime((float)m_tempos[m_nNextTempo].first), m_tempos[m_nNextTempo].second);
    ++m_nNextTempo;
  }
}

void MCMidiWrite::WriteList(MD_EventList& list) {
  while (!list.IsEmpty()) {
    CMDEventData* item = list.RemoveHead();
    MCTime time;
    time.SetMSec((long)item->m_dwTimeStamp);
    // Tempo points go ahead of the events at their time.
    WriteTempos(time.GetSeconds(), 1);
    switch (item->m_nType) {
      case CMDEventData::TypeMidi:
        // A parameter's message that the file it came from did not hold.
        if (item->m_dwExtra == CSeqEvent::kNotInFile) break;
        // A bank select the file stated is written even for bank 0.
        m_bBankStated = item->m_dwExtra == CSeqEvent::kBankStated;
        WriteMidiEvent(time, (DWORD)item->m_dwData);
        m_bBankStated = 0;
        break;
      case CMDEventData::TypeSysEx:
        WriteSysExEvent(time, reinterpret_cast<const BYTE*>(item->m_dwData), (DWORD)item->m_dwExtra);
        break;
      case CMDEventData::TypeFileMeta: {
        auto* data = reinterpret_cast<DCsqBase*>(item->m_dwData);
        ECBase* owner = data ? data->GetOwner() : nullptr;
        if (!owner) break;
        switch (data->GetClassType()) {
          case DataKey:
            if (auto* key = dynamic_cast<ECKey*>(owner))
              WriteKeyEvent(time, key->GetNumSharps(), key->GetNumFlats(), key->GetMode());
            break;
          case DataMeter: WriteMeterEvent(time, dynamic_cast<ECMeter*>(owner)); break;
          case DataLyric:
            if (auto* lyric = dynamic_cast<ECText*>(owner)) WriteMetaText(time, 0x05, lyric->GetText());
            break;
          case DataText:
            if (auto* text = dynamic_cast<ECText*>(owner)) {
              const int type = text->GetTextType();
              if (type == 3 && m_nFormat == 0) {
                // A track's name in a single chunk: its channel prefix first.
                DCsqTrack* track = DCsqTrack::GetTrackData(owner, DCsqTrack::kStaff, m_pSequence);
                if (track && text->GetText().GetLength() > 0) {
                  WriteDeltaTime(time);
                  const BYTE prefix[4] = {0xFF, 0x20, 0x01, (BYTE)(track->GetVoiceMap(0)->GetChannel() & 0x0F)};
                  Put(prefix, 4);
                  m_runningStatus = 0;
                }
              }
              WriteMetaText(time, MetaTypeOfText(type, m_nFormat), text->GetText());
            }
            break;
          default: break;
        }
        break;
      }
      default: break;
    }
    delete item;
  }
}

void MCMidiWrite::CheckSysExPreStart() {
  ECConductor* conductor = m_pPerformance->GetConductor();
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetChildren() : nullptr;
  if (!children) return;
  std::vector<ECSystemMessage*> messages;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    auto* message = dynamic_cast<ECSystemMessage*>(children->GetNext(pos));
    if (message && message->GetTime() && message->GetTime()->GetSeconds() < 0.0f) messages.push_back(message);
  }
  if (messages.empty()) return;
  int n = (int)messages.size();
  int group = n < 12 ? n : 12;
  m_leadIn = 0.0;
  m_bLeadInOn = 1;
  size_t next = 0;
  while (n > 0 && group <= n) {
    // The lead-in counts from 0 of the file: the shift applies after it.
    const double at = m_leadIn;
    m_bLeadInOn = 0;
    WriteMeterEvent(MCTime((float)at), (BYTE)group, 4);
    WriteTempoEvent(MCTime((float)at), 120.0f);
    for (int i = 0; i < group && next < messages.size(); ++i, ++next) {
      auto* data = dynamic_cast<DCsqSysMsg*>(messages[next]->GetData(0, 0));
      FCMidiSysEx* bytes = data ? &data->GetSysExData() : nullptr;
      if (bytes && bytes->GetSysExBuf() && bytes->GetSysExBufLength()) {
        WriteSysExEvent(MCTime((float)m_leadIn), bytes->GetSysExBuf(), bytes->GetSysExBufLength());
        m_leadIn += 1.0;
      }
    }
    m_bLeadInOn = 1;
    n -= group;
    group = n < 12 ? n : 12;
  }
  // The score's own meter follows at its start.
  m_pLastMeter = nullptr;
  m_nLastNum = m_nLastDen = -1;
}

void MCMidiWrite::WriteHeaderChunk() {
  BYTE header[14] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  header[8] = 0;
  header[9] = (BYTE)m_nFormat;
  header[10] = (BYTE)(m_nTrackCount >> 8);
  header[11] = (BYTE)m_nTrackCount;
  header[12] = (BYTE)(m_nDivision >> 8);
  header[13] = (BYTE)m_nDivision;
  m_pFile->Write(header, 14);
}

void MCMidiWrite::WriteTrackChunk(int trackIndex) {
  m_nTrackIndex = trackIndex;
  m_chunk.clear();
  m_lastTime = 0.0;
  m_writtenTicks = 0;
  m_runningStatus = 0;
  m_bankUsed = 0;
  m_pLastMeter = nullptr;
  m_nLastNum = m_nLastDen = -1;
  // Play starts past the entries before the score's start.
  DCsqBase* position = m_pSequence->GetHead();
  while (position && position->GetOwner() && position->GetOwner()->GetTime() &&
         position->GetOwner()->GetTime()->GetSeconds() < 0.0f)
    position = position->GetNext();
  m_pSequence->SetPlayPosition(position);
  const int track = m_nFormat == 0 ? kAllTracks : trackIndex;
  if (trackIndex == 0) CheckSysExPreStart();
  CollectTempos();
  float from = 0.0f;
  float lastEnd = 0.0f;
  for (;;) {
    MCTime a(from), b(from + kWindow);
    a.SetMode(MCTime::kUnwrapped);
    b.SetMode(MCTime::kUnwrapped);
    MD_EventList list;
    const int last = m_pSequence->GetMidiFileEvents(a, b, track, list);
    lastEnd = b.GetSeconds();
    WriteList(list);
    WriteTempos(lastEnd, last);
    if (last) break;
    from = lastEnd;
  }
  if (m_pSequence->MidiWritingWasCut())
    TRACE("MIDI file: track %d was cut at %.3f where its repeats would not end\n", trackIndex,
          (double)m_pSequence->GetMidiWritingCutTime().GetSeconds());
  double end = lastEnd;
  if (ECConductor* conductor = m_pPerformance->GetConductor()) {
    const float measures = conductor->GetMaxMeasureEndTime().GetSeconds();
    if (measures > end) end = measures;
    // A document read from a MIDI file ends where the file did while its
    // measures are those it was given.
    CMidiScoreMgr* manager = m_pSequence->GetMidiScoreMgr();
    if (manager && manager->GetFileEnd() > 0.0f && manager->GetFileMeasureEnd() == measures)
      end = manager->GetFileEnd();
  }
  const double lastTime = m_lastTime - (m_bLeadInOn ? m_leadIn : 0.0);
  if (lastTime > end) end = lastTime;
  WriteEndOfTrack(MCTime((float)end));
}

void MCMidiWrite::PatchTrackChunk() {
  // The chunk's length is known once its events are laid out.
  std::vector<BYTE> head;
  head.insert(head.end(), {'M', 'T', 'r', 'k'});
  PutBig32(head, (DWORD)m_chunk.size());
  m_pFile->Write(head.data(), (UINT)head.size());
  if (!m_chunk.empty()) m_pFile->Write(m_chunk.data(), (UINT)m_chunk.size());
  m_chunk.clear();
}

int MCMidiWrite::SaveMidiFile(CFile* file, ECPerformance* performance, CSequence* sequence, int format, int ppq) {
  m_refusal.Empty();
  if (format == 2) {
    m_refusal = "Saving of MIDI Type 2 files is not supported yet";
    return 0;
  }
  if (format != 0 && format != 1) {
    m_refusal = "A MIDI file is saved as type 0 or type 1.";
    return 0;
  }
  if (ppq < 1 || ppq > 32767) {
    m_refusal = "The ticks per quarter note of a MIDI file are 1 to 32767.";
    return 0;
  }
  if (!file || !performance || !sequence) return 0;
  m_pFile = file;
  m_pPerformance = performance;
  m_pSequence = sequence;
  m_nFormat = format;
  m_nDivision = ppq;
  m_leadIn = 0.0;
  m_bLeadInOn = 0;
  performance->Lock();
  struct Unlock {
    ECPerformance* p;
    CSequence* s;
    ~Unlock() {
      s->SetMidiWriting(0);
      s->SetPlayPosition(s->GetHead());
      p->Unlock();
    }
  } unlock{performance, sequence};
  sequence->SetMidiWriting(1);
  ECConductor* conductor = performance->GetConductor();
  const int staves = conductor ? conductor->GetMaxTrackNumber(1) : 0;
  // The chunks to write; the header counts exactly these.
  std::vector<int> tracks;
  if (format == 0) {
    tracks.push_back(0);
  } else {
    for (int t = 0; t <= staves; ++t) {
      if (!sequence->IgnoreTrackStates()) {
        DCsqTrack* data =
            DCsqTrack::GetTrackData((unsigned)t, t == 0 ? DCsqTrack::kConductorStaff : DCsqTrack::kStaff, sequence);
        if (data && !data->IsActive()) continue;
      }
      tracks.push_back(t);
    }
  }
  m_nTrackCount = (int)tracks.size();
  {
    char text[64];
    snprintf(text, sizeof(text), "Saving Type %d MIDI file...", format);
    auto* status = new SCStatus(1801, CString(text));
    const double end = conductor ? conductor->GetMaxMeasureEndTime().GetSeconds() : 0.0;
    status->SetProgressRange(0, (int)(end * 1000.0 / 100.0));
    status->SetSynchronous(1);
    status->Apply(performance);
  }
  WriteHeaderChunk();
  for (int t : tracks) {
    WriteTrackChunk(t);
    PatchTrackChunk();
  }
  auto* status = new SCStatus(1804);
  status->SetSynchronous(1);
  status->Apply(performance);
  return 1;
}

int MCMidiWrite::SaveMidiFile(CArchive& ar, MCOpusDoc* doc, int format, int ppq) {
  ar.Flush();
  const int result = SaveMidiFile(ar.GetFile(), doc->GetBaseEvent(), doc->GetSequence(), format, ppq);
  if (result) doc->GetHeader()->SetFormat(format + 1);
  return result;
}

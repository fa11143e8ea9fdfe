// CMidiEnvelopeMgr: for one voice of one staff, the index of its envelopes of
// continuous MIDI data (controllers 0-119, pitch bend, channel and poly
// pressure, registered and non-registered parameters, the patch). It turns
// incoming messages into envelope points, parsing the parameter and bank
// selects, finds or makes the envelope a point belongs to, and turns the
// envelopes into timed events for a play window or as a snapshot of every
// value at one time. The envelopes are elements of the score; the manager
// only indexes them.
#pragma once

#include <vector>

#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"
#include "platform/object.h"
#include "sequencer/DCsqBase.h"

class CSequence;
class DCsqStaff;
class ECEnvPoint;
class ECEnvelope;

class CMidiEnvelopeMgr : public CObject {
  DECLARE_SERIAL(CMidiEnvelopeMgr)
 public:
  enum { kControllers = 120, kKeys = 128 };

  CMidiEnvelopeMgr();
  CMidiEnvelopeMgr(DCsqStaff* staff, int voice);
  // Forgets the envelopes (they are the score's) and frees the tables.
  ~CMidiEnvelopeMgr() override;
  CMidiEnvelopeMgr(const CMidiEnvelopeMgr&) = delete;
  CMidiEnvelopeMgr& operator=(const CMidiEnvelopeMgr&) = delete;

  // The controller table (119 down to 0) and the poly pressure table (127
  // down to 0), each after a word that says whether it exists; the patch,
  // pitch-bend and channel-pressure envelopes; the staff data; the voice;
  // the RPN and NRPN lists.
  void Serialize(CArchive& ar) override;

  // The manager of the word's staff and voice; null without an engine or a
  // conductor, or where the staff, its data or the manager is missing and
  // create is 0.
  static CMidiEnvelopeMgr* GetEnvMgr(CSequence* sequence, MCVoiceTrack& word, int create);

  // A new, unattached point for the message, or null when it makes none
  // (bank and parameter selects are remembered instead).
  ECEnvPoint* GetEnvPoint(FCMidi& message);

  // The envelope of the parameter (RPN or NRPN) of the last value made, or
  // null; a closing select of 127 belongs to its last point.
  ECEnvelope* GetLastParameterEnv();

  // The envelope, made (and added to the staff) when create is 1, or null.
  ECControllerEnv* GetControllerEnv(int number, int create);
  ECPolyPressureEnv* GetPolyPressureEnv(int key, int create);
  ECRPNEnv* GetRPNEnv(int msb, int lsb, int create);
  ECNRPNEnv* GetNRPNEnv(int msb, int lsb, int create);
  ECPatchEnv* GetPatchEnv(int create);
  ECPitchBendEnv* GetPitchBendEnv(int create);
  ECChanPressureEnv* GetChanPressureEnv(int create);

  // Registers an envelope that joined the score; returns the envelope of
  // the same identity it displaces, or null. Other kinds are ignored.
  ECEnvelope* AddEnvelope(ECEnvelope* envelope);
  // 0 when the envelope is not registered.
  int RemoveEnvelope(ECEnvelope* envelope);
  CTypedPtrList<CPtrList, ECEnvelope*>& GetEnvelopeList() { return m_allEnvs; }

  // The values of one time go out envelope by envelope in the order of the
  // envelope list (the order the envelopes were made in), which the archive
  // does not keep; those a MIDI file placed go in the file's order among
  // them. For each envelope in the order the archive reads them back, its
  // place in the envelope list.
  std::vector<WORD> GetSendingOrder();
  // Puts the envelope list in that order (count places, as GetSendingOrder
  // gave them) when apply is set. 0, changing nothing, when the places are
  // not one for each of this manager's envelopes.
  int SetSendingOrder(const WORD* places, size_t count, bool apply);
  // The points' places among the values of their time as a MIDI file gave
  // them (ECEnvPoint::GetFileOrder), which the archive does not keep either:
  // envelope by envelope in the order the archive reads them, each envelope's
  // points in time order. A place the sending order makes needless (a
  // value alone at its time, values of a time sent in the file's order
  // anyway) is given as 0.
  std::vector<WORD> GetFileOrders();
  // Gives the points those places when apply is set. 0, changing nothing,
  // when count is not the number of points.
  int SetFileOrders(const WORD* orders, size_t count, bool apply);

  // Every enabled envelope's value at the time (and the track's own mixer
  // settings where no envelope sets them).
  void GetMidiData(CSeqEventList& list, MCTime& time);
  // The timed values of every enabled envelope in [from, to).
  void GetMidiData(CSeqEventList& list, MCTime& from, MCTime& to);

  DCsqStaff* GetStaffData() const { return m_pStaffData; }
  void SetStaffData(DCsqStaff* staff) { m_pStaffData = staff; }
  int GetVoice() const { return m_nVoice; }

  // A value of the envelope adjusted by the track's mixer settings (gain
  // factor, pan, modulation, reverb, chorus), within 0..127 for those.
  float AdjustValue(ECEnvelope* envelope, float value);
  // The bank selects given so far state no bank for the next program (it
  // still takes their bank).
  void ForgetBankGiven() {
    m_nBankMsb &= 0x7F;
    m_nBankLsb &= 0x7F;
  }

 protected:
  // Gives a new envelope the staff's track and this voice and adds it to
  // the staff; registers it.
  void _NotifyCreate(ECEnvelope* envelope);
  void _RemoveAllEnvelopes();
  void _ClearState();
  // Consumes the bank and parameter selects; 1 when the controller was one.
  int _ControllerSpecialCase(int number, int value);
  ECEnvPoint* _ControllerRPNData(int number, int value);
  ECEnvPoint* _ControllerNRPNData(int number, int value);
  void _MakeEventData(ECEnvelope* envelope, MCTime& time, float value, CSeqEventList& list);
  // Moves the events made to the list; the values of one time that a MIDI
  // file gave go in the file's order (ECEnvPoint::GetFileOrder).
  void _AppendInFileOrder(CSeqEventList& made, CSeqEventList& list);
  int _TrackNumber() const;
  ECEnvelope* _Displace(ECEnvelope* old);
  // The envelopes in the order the archive writes and reads them.
  std::vector<ECEnvelope*> _StoredOrder();

  ECControllerEnv** m_pControllerEnvs;
  ECPolyPressureEnv** m_pPolyPressureEnvs;
  CTypedPtrList<CPtrList, ECRPNEnv*> m_rpnEnvs;
  CTypedPtrList<CPtrList, ECNRPNEnv*> m_nrpnEnvs;
  ECPatchEnv* m_pPatchEnv;
  ECPitchBendEnv* m_pPitchBendEnv;
  ECChanPressureEnv* m_pChanPressureEnv;
  CTypedPtrList<CPtrList, ECEnvelope*> m_allEnvs;
  int m_nRpnMsb;
  int m_nRpnLsb;
  int m_nNrpnMsb;
  int m_nNrpnLsb;
  int m_nDataEntry;
  // The selects (kHeldSelect*) given since the last parameter value, and
  // the parameter of that value: -1, or NRPN << 14 | MSB << 7 | LSB.
  int m_nSelectHeld = 0;
  int m_nLastParameter = -1;
  int m_nBankMsb;
  int m_nBankLsb;
  DCsqStaff* m_pStaffData;
  int m_nVoice;
};

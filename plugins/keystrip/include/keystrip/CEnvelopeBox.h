// The envelope box of the piano roll's strip and the record it hands to the
// envelope panes: which kind of envelope is shown, for which staff and voice,
// and the envelope itself.
#pragma once

#include "platform/framework.h"

class CKeystripWnd;
class ECBase;
class ECEnvelope;
class MCOpusDoc;

struct EnvelopeInfo {
  int kind = -1;  // event id of the kind; -1 none
  int voice = 0;
  CRuntimeClass* envelopeClass = nullptr;
  CRuntimeClass* pointClass = nullptr;
  ECEnvelope* envelope = nullptr;  // referenced by the box
  ECBase* staff = nullptr;
  // 1 while the envelope is a private object that no staff holds yet.
  int phantom = 0;
};

// An owner-drawn drop-down list of the envelopes of one kind of the window's
// staff and voice; the selected one is drawn bold.
class CEnvelopeBox : public CComboBox {
 public:
  CEnvelopeBox() = default;
  ~CEnvelopeBox() override;

  int GetType() const { return m_info.kind; }
  // Fills the list for a kind and selects the envelope whose number is
  // `select` (controller number, or MSB x 128 + LSB), else the saved index.
  void SetType(int kind, int select);
  void OnSelChange();
  void ReleaseEnvelope(BOOL clearKind);
  void EnsureEnvelope();
  void Reset();
  // Runs the add dialog of the kind; 1 when an envelope was added.
  int AddEnvelope();
  // Removes the shown envelope in one undo step; a phantom stays.
  void DeleteEnvelope();
  BOOL CanAddEnvelope() const { return m_info.kind == 19 || m_info.kind == 38 || m_info.kind == 52; }
  BOOL CanRemoveEnvelope() const { return CanAddEnvelope() && m_info.envelope && !m_info.phantom; }
  EnvelopeInfo& GetInfo() { return m_info; }
  int GetSelectedIndex() const { return m_nSelected; }
  // The staff's envelope of a kind, voice and number (controller number,
  // key), or null.
  static ECEnvelope* FindEnvelope(ECBase* staff, int kind, int voice, int number);

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
  int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 protected:
  CKeystripWnd* FindFrame();

  int m_nVoice = 0;
  int m_nSelected = -1;
  ECBase* m_pStaff = nullptr;
  void* m_pStaffData = nullptr;
  EnvelopeInfo m_info;
  CFont* m_pBoldFont = nullptr;
};

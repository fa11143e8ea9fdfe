// The appearance page of staves: their name and staff type.
#pragma once

#include "inspector/InspectorPages.h"

class DCsqTrack;

class PCsqStaffAppearance : public PCsqPage {
  DECLARE_DYNCREATE(PCsqStaffAppearance)
  DECLARE_MESSAGE_MAP()
 public:
  PCsqStaffAppearance();

  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  // The list index of a staff type (0 normal, 1 grand, 3 drum, 6 vocal);
  // -1 for any other type, which the list does not offer.
  static int IndexOfType(int type);
  static int TypeOfIndex(int index);
  static DCsqTrack* TrackData(ECBase* event);

  CString m_strName;
  int m_nType = -1;  // the list index

 protected:
  afx_msg void OnChangeName() { OnChange(0); }
  afx_msg void OnChangeType() { OnChange(1); }
  void OnChange(int field);
  BOOL m_bLoading = FALSE;
};

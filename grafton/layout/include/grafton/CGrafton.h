// The notation view as the layout engine sees it: a scrolling view that
// shows one performance's conductor in page view (1) or track view (0). A
// small stand-in until the score view is built; tests drive its passes.
#pragma once

#include "interface/controls/MCScrollView.h"
#include "kernwood/spine/ECPerformance.h"

class CGrafton : public MCScrollView {
 public:
  CGrafton() = default;
  ECPerformance* GetBaseEvent() const { return m_pPerformance; }
  ECConductor* GetConductor() const { return m_pPerformance ? m_pPerformance->GetConductor() : nullptr; }
  int GetViewMode() const { return m_nViewMode; }
  void SetPerformance(ECPerformance* performance) { m_pPerformance = performance; }
  void SetViewMode(int mode) { m_nViewMode = mode ? 1 : 0; }

 private:
  ECPerformance* m_pPerformance = nullptr;
  int m_nViewMode = 1;
};

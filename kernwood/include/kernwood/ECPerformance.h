// ECPerformance: the root element of one document's performance, and the
// active performance of the application, whose file version the archive
// readers ask for.
#pragma once

#include "kernwood/ECBase.h"

class ECPerformance : public ECWithTimeChild {
  DECLARE_SERIAL(ECPerformance)
 public:
  // A performance starts at time 0.0 with version 0.
  ECPerformance();
  // Stops being the active performance when it goes.
  ~ECPerformance() override;

  int GetEventId() const override;

  int GetVersion() const { return m_nVersion; }
  void SetVersion(int version) { m_nVersion = version; }

  static ECPerformance* GetActivePerformance() { return s_pActivePerformance; }
  // Returns the previous active performance.
  static ECPerformance* SetActivePerformance(ECPerformance* performance);
  // The version of the active performance; 0x7FFFFFFF (the newest form) when
  // none is active.
  static int GetActiveVersion();

  int operator==(const ECPerformance& other) const { return this == &other; }
  int operator!=(const ECPerformance& other) const { return this != &other; }

  static ECPerformance* s_pActivePerformance;

 protected:
  int m_nVersion;
};

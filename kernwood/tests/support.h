// Helpers shared by the element-model tests: archives in memory, byte fixtures
// in the archive format, the active document version, and test kinds.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive_support.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCLoadScope.h"
#include "platform/archive.h"
#include "platform/file.h"

// An element kind with a chosen event id (written with it), so that tests can
// build measures, notes, beams and envelopes. Counts the live instances.
class TestKind : public ECWithTimeChild {
  DECLARE_SERIAL(TestKind)
 public:
  TestKind() : m_id(0) { ++s_live; }
  explicit TestKind(int id, float time = -1.0f) : m_id(id) {
    ++s_live;
    if (time >= 0) m_time = time;
  }
  ~TestKind() override { --s_live; }
  int GetEventId() const override { return m_id; }
  void Serialize(CArchive& ar) override {
    ECWithTimeChild::Serialize(ar);
    if (ar.IsStoring())
      ar << m_id;
    else
      ar >> m_id;
  }

  static int s_live;

 private:
  int m_id;
};

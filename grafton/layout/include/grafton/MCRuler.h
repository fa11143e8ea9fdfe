// The staff ruler: the horizontal grid of one staff measure, owned by the
// measure's display data (DCsvMeasure). Rulers are never saved; a loaded
// score rebuilds them.
#pragma once

#include "platform/types.h"

class CArchive;

class MCRuler {
 public:
  MCRuler();
  virtual ~MCRuler();
  // Reads and writes nothing.
  virtual void Serialize(CArchive& ar);

  unsigned short GetWidth() const { return m_width; }

 protected:
  unsigned short m_width = 0;
};

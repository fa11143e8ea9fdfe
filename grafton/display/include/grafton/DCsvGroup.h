// Display data of a group (event id 28) that holds a stand-alone fragment of
// notation (a palette button's staff and measure, a private score): it owns
// the fragment's measure-wide ruler. The ruler is made with the data and is
// neither stored nor copied; the archive and copies carry the base part only.
#pragma once

#include "grafton/DCsvBase.h"

class MCRulerRuler;

class DCsvGroup : public DCsvBase {
  DECLARE_SERIAL(DCsvGroup)
  DCSV_KIND_TAG(DCsvGroup, kGroup, kGroup)
 public:
  DCsvGroup();
  // The base part, with a ruler of its own.
  DCsvGroup(const DCsvGroup& other);
  ~DCsvGroup() override;
  DCsvGroup& operator=(const DCsvGroup& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;

  // Owned; never null.
  MCRulerRuler* GetRuler() { return m_pRuler; }
  ECMeasure* GetMeasure(int, MCTime&) { return nullptr; }

 private:
  MCRulerRuler* m_pRuler;  // owned
};

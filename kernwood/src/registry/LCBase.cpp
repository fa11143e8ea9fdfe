/*
 * Holds an enabled flag and a priority, and copies, stores and loads the two together.
 */
#include "kernwood/registry/LCBase.h"

#include "platform/archive.h"

IMPLEMENT_SERIAL(LCBase, CObject, VERSIONABLE_SCHEMA | 2)

LCBase& LCBase::operator=(const LCBase& other) {
  if (this != &other) {
    m_bEnabled = other.m_bEnabled;
    m_nPriority = other.m_nPriority;
  }
  return *this;
}

void LCBase::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << m_bEnabled << m_nPriority;
  else
    ar >> m_bEnabled >> m_nPriority;
}

// Null or an object of another class leaves this filter as it was.
LCBase* LCBase::Copy(CObject* other) {
  if (LCBase* filter = dynamic_cast<LCBase*>(other)) *this = *filter;
  return this;
}

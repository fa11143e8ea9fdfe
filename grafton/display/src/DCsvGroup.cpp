/*
 * Holds a group's display data: each object owns a ruler of its own, made on construction and
 * deleted with it, and copying does not carry the ruler over.
 */
#include "grafton/DCsvGroup.h"

#include "grafton/MCRulerRuler.h"

IMPLEMENT_SERIAL(DCsvGroup, DCsvBase, VERSIONABLE_SCHEMA | 2)

DCsvGroup::DCsvGroup() : m_pRuler(new MCRulerRuler) {}

DCsvGroup::DCsvGroup(const DCsvGroup& other) : DCsvBase(other), m_pRuler(new MCRulerRuler) {}

DCsvGroup::~DCsvGroup() { delete m_pRuler; }

DCsvGroup& DCsvGroup::operator=(const DCsvGroup& other) {
  DCsvBase::operator=(other);
  return *this;
}

void DCsvGroup::Serialize(CArchive& ar) { DCsvBase::Serialize(ar); }

DCBase* DCsvGroup::Copy(CObject* other) { return DCsvBase::Copy(other); }

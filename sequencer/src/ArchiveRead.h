// Reading helpers shared by the engine data archives.
#pragma once

#include "platform/archive.h"

// Reads an object that the reader will own: a new object of the class (or a
// class derived from it), or null. A reference to an object read before is
// refused (badIndex): two owners of one object would both delete it.
CObject* SeqReadOwnedObject(CArchive& ar, const CRuntimeClass* pClass);

// Takes over an object the archive made for the reader, so that a failed load
// does not delete it under its owner; a second claim (an object named twice
// in a damaged document) is refused (badIndex).
void SeqClaimObject(CArchive& ar, CObject* object);

// The file version of the document being read.
int SeqDocumentVersion();

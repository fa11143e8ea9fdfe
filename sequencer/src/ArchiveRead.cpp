#include "ArchiveRead.h"

#include "kernwood/spine/ECPerformance.h"
#include "platform/debug.h"
#include "platform/exceptions.h"

CObject* SeqReadOwnedObject(CArchive& ar, const CRuntimeClass* pClass) {
  UINT schema = 0;
  DWORD objectTag = 0;
  CRuntimeClass* cls = ar.ReadClass(pClass, &schema, &objectTag);
  if (!cls) {
    if (objectTag == 0) return nullptr;
    TRACE("SeqReadOwnedObject -- an owned object is referred to a second time\n");
    AfxThrowArchiveException(CArchiveException::badIndex);
  }
  CObject* object = cls->CreateObject();
  if (!object) AfxThrowArchiveException(CArchiveException::badClass);
  // Entered in the map before its fields, as any object read; when its fields
  // throw, it stays with the map (other objects may point to it by then).
  ar.MapObject(object);
  const UINT saved = ar.GetObjectSchema();
  ar.SetObjectSchema(schema);
  object->Serialize(ar);
  ar.SetObjectSchema(saved);
  return object;
}

void SeqClaimObject(CArchive& ar, CObject* object) {
  if (!ar.ClaimObject(object)) {
    TRACE("SeqClaimObject -- an object is claimed by a second owner\n");
    AfxThrowArchiveException(CArchiveException::badIndex);
  }
}

int SeqDocumentVersion() { return ECPerformance::GetActiveVersion(); }

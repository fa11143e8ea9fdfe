/*
 * Moves blocks of plain bytes through an archive, and gives the collection classes their shared
 * template code and run-time class records. The serial classes can be re-created by class from an
 * archive. Those registered as dynamic only carry type information, and their Serialize passes
 * straight to CObject.
 */
#include "platform/collections.h"

#include <algorithm>

void PfSerializeRaw(CArchive& ar, void* p, size_t nBytes) {
  // An archive call counts in UINT, so a larger size_t would be cut. Blocks go in steps of 2^30
  // bytes: 2.5 GiB takes two full steps and one of half a GiB. No length is stored, so a loader
  // must know nBytes beforehand.
  constexpr size_t kChunk = 1u << 30;
  char* s = (char*)p;
  while (nBytes > 0) {
    UINT k = (UINT)std::min(nBytes, kChunk);
    if (ar.IsStoring())
      ar.Write(s, k);
    else if (ar.Read(s, k) != k)
      AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    s += k;
    nBytes -= k;
  }
}

// Explicit instantiation compiles every member here, so an element type must support all of them,
// even members that nobody calls.
template class CList<void*, void*>;
template class CList<CObject*, CObject*>;
template class CList<CString, const CString&>;
template class CArray<BYTE, BYTE>;
template class CArray<WORD, WORD>;
template class CArray<DWORD, DWORD>;
template class CArray<void*, void*>;
template class CArray<CObject*, CObject*>;
template class CArray<CString, const CString&>;
template class CMap<WORD, WORD, void*, void*>;
template class CMap<void*, void*, void*, void*>;
template class CMap<CString, LPCTSTR, void*, void*>;
template class CMap<CString, LPCTSTR, CObject*, CObject*>;
template class CMap<CString, LPCTSTR, CString, LPCTSTR>;

IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)

// Pointers are not archived; as CObject, these store and load nothing.
void CPtrList::Serialize(CArchive& ar) { CObject::Serialize(ar); }
void CUIntArray::Serialize(CArchive& ar) { CObject::Serialize(ar); }
void CPtrArray::Serialize(CArchive& ar) { CObject::Serialize(ar); }
void CMapWordToPtr::Serialize(CArchive& ar) { CObject::Serialize(ar); }
void CMapPtrToPtr::Serialize(CArchive& ar) { CObject::Serialize(ar); }
void CMapStringToPtr::Serialize(CArchive& ar) { CObject::Serialize(ar); }

// A whole document from outside bytes. The first byte picks the document
// version (its low two bits: 4, 3, 2 or 0); the rest is read as a document
// reads it: the performance, then the second pass. A failed read lets go of
// what it made; a read one is taken apart again.
#include <cstddef>
#include <cstdint>

#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCLoadScope.h"
#include "platform/archive.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int kVersions[4] = {4, 3, 2, 0};
  ECPerformance* perf = new ECPerformance;
  perf->Ref();
  perf->SetVersion(kVersions[data[0] & 3]);
  ECPerformance* previous = ECPerformance::SetActivePerformance(perf);
  {
    CMemFile file(const_cast<BYTE*>(data + 1), (UINT)(size - 1));
    CArchive ar(&file, CArchive::load);
    try {
      LoadPerformance(ar, perf);
    } catch (CException* e) {
      e->Delete();
    }
  }
  ECPerformance::SetActivePerformance(previous);
  DismantleTree(perf);
  perf->Unref(1);
  return 0;
}

// The transfer formats from outside bytes: the first byte picks the format
// (even: the elements, odd: the description), the rest is what a data object
// offers under it. Elements read are taken apart again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/MCLoadScope.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "kernwood/transfer/MCTransfer.h"
#include "platform/clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool events = (data[0] & 1) == 0;
  COleDataSource source;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size - 1);
  if (size > 1) std::memcpy(GlobalLock(h), data + 1, size - 1);
  GlobalUnlock(h);
  source.CacheGlobalData(MCClipFormat(events ? MC_MUSIC_DATA_FORMAT : MC_MUSIC_INFO_FORMAT), h);
  MCOleDataIn reader;
  reader.GetDataObject()->Attach(&source, FALSE);
  if (events) {
    CTypedPtrList<MCEventList, ECBase*>& read = reader.GetEvents();
    // Taken apart as what a transfer holds: trees that need not follow the
    // rules of the kinds.
    for (POSITION pos = read.GetHeadPosition(); pos;) DismantleTree(read.GetNext(pos));
    read.RemoveAll();
  } else if (MCOleDataInfo* info = reader.GetInfo()) {
    void* bytes;
    int length;
    for (int key = 0; key < 4; ++key)
      if (info->GetInfo(key, bytes, length) && length > 0) (void)static_cast<volatile BYTE*>(bytes)[length - 1];
  }
  return 0;
}

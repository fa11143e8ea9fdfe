// The blocks a document keeps after its engine's state, from outside bytes:
// read into a document made from a MIDI file (trailer_doc.h), as a document
// reads them after its engine. Whatever was read, the blocks the document
// then writes read back into the same document unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "trailer_doc.h"

namespace {

void ReadInto(MCOpusDoc* doc, const uint8_t* data, size_t size) {
  CMemFile file(const_cast<BYTE*>(data), (UINT)size);
  CArchive ar(&file, CArchive::load);
  try {
    doc->ReadFileEnd(ar);
  } catch (CException* e) {
    e->Delete();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MCOpusDoc* doc = TrailerDocument();
  if (!doc) abort();
  ReadInto(doc, data, size);
  const std::vector<uint8_t> written = TrailerBytes(doc);
  ReadInto(doc, written.data(), written.size());
  if (TrailerBytes(doc) != written) abort();
  return 0;
}

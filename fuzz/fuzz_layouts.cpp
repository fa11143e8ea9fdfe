// The score layouts from outside bytes: the layout manager with its page and
// track layouts, pages, systems and title records. The first byte picks the
// document version (its low two bits: 4, 3, 2 or 0). Layouts that were read
// are written again; that must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "grafton/MCLayoutMgr.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "temp_file.h"

namespace {

bool Read(MCLayoutMgr& mgr, BYTE* bytes, size_t size) {
  CMemFile file(bytes, (UINT)size);
  CArchive ar(&file, CArchive::load);
  try {
    mgr.Serialize(ar);
  } catch (CException* e) {
    e->Delete();
    return false;
  }
  return true;
}

std::vector<BYTE> Write(MCLayoutMgr& mgr) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    mgr.Serialize(ar);
    ar.Close();
  }
  std::vector<BYTE> bytes((size_t)file.GetLength());
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), (UINT)bytes.size());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The managers write preferences as they are made: a profile of the
  // harness's own. Made once (making one writes much of the profile): a read
  // replaces every layout, so nothing of one input reaches the next.
  static const bool profile = (setenv("PF_PROFILE_DIR", FuzzFolder().c_str(), 1), true);
  (void)profile;
  static MCLayoutMgr& mgr = *new MCLayoutMgr;
  static MCLayoutMgr& again = *new MCLayoutMgr;
  if (size < 1) return 0;
  static const int kVersions[4] = {4, 3, 2, 0};
  ECPerformance* perf = new ECPerformance;
  perf->Ref();
  perf->SetVersion(kVersions[data[0] & 3]);
  ECPerformance* previous = ECPerformance::SetActivePerformance(perf);
  if (Read(mgr, const_cast<BYTE*>(data + 1), size - 1)) {
    // Written in the current form, which the current version reads.
    perf->SetVersion(4);
    std::vector<BYTE> bytes = Write(mgr);
    if (!Read(again, bytes.data(), bytes.size()) || again.GetNumberOfLayouts() != mgr.GetNumberOfLayouts()) abort();
  }
  ECPerformance::SetActivePerformance(previous);
  perf->Unref(1);
  return 0;
}

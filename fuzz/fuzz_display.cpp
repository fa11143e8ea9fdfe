// The notation view's display data from outside bytes, with the display
// kinds registered as the program registers them. The first byte picks the
// document version (its low two bits: 4, 3, 2 or 0) and the reader (the rest):
// a whole document, whose elements read their display data and are given it
// after the second pass; one display object of any class named in the bytes;
// or the fields of a display object of one registered kind. What a failed
// read made is let go; what was read is taken apart again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvArpeggio.h"
#include "grafton/DCsvBarline.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvChordSymbol.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvDynamic.h"
#include "grafton/DCsvFlowControl.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCLoadScope.h"
#include "own_profile.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"

namespace {

typedef DCsvBase* (*Make)();
template <class T>
DCsvBase* New() {
  return new T;
}
// In the order of the seeds' kinds (fuzz_seeds.cpp).
const Make kKinds[] = {
    New<DCsvConductorStaff>,
    New<DCsvConductorMeasure>,
    New<DCsvClef>,
    New<DCsvMeasure>,
    New<DCsvNote>,
    New<DCsvRest>,
    New<DCsvNotate>,
    New<DCsvKey>,
    New<DCsvMeter>,
    New<DCsvMirror>,
    New<DCsvTuplet>,
    New<DCsvLyric>,
    New<DCsvGroup>,
    New<DCsvConductor>,
    New<DCsvStaff>,
    New<DCsvPerformance>,
    New<DCsvChord>,
    New<DCsvAccidental>,
    New<DCsvDot>,
    New<DCsvArpeggio>,
    New<DCsvBrac>,
    New<DCsvBarline>,
    New<DCsvDynamic>,
    New<DCsvChordSymbol>,
    New<DCsvFlowControl>,
};
const int kKindCount = (int)(sizeof kKinds / sizeof kKinds[0]);

void ReadDocument(CArchive& ar, ECPerformance* perf) {
  try {
    LoadPerformance(ar, perf);
  } catch (CException* e) {
    e->Delete();
  }
}

void ReadObject(CArchive& ar) {
  MCLoadScope scope(ar);
  try {
    // Taken over as an element takes its data, unless an element read with
    // it took it over already; what else was made and not taken over goes
    // with the scope.
    CObject* object = ar.ReadObject(RUNTIME_CLASS(DCBase));
    const bool mine = object && ar.ClaimObject(object);
    scope.ReleaseAll();
    if (mine) delete object;
  } catch (CException* e) {
    scope.ReleaseAll();
    e->Delete();
  }
}

void ReadKind(CArchive& ar, int kind) {
  std::unique_ptr<DCsvBase> data(kKinds[kind]());
  MCLoadScope scope(ar);
  try {
    data->Serialize(ar);
    data->PostSerialize(ar);
  } catch (CException* e) {
    e->Delete();
  }
  scope.ReleaseAll();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Set up once for the process, as the program is: the display kinds, and a
  // profile of the harness's own, which the first conductor staff's layouts
  // fill with their styles (a fresh profile for each input had every input
  // write them all again).
  UseOwnProfile("fuzz_display");
  RegisterDisplayData();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int kVersions[4] = {4, 3, 2, 0};
  const int reader = (data[0] >> 2) % (kKindCount + 2);
  ECPerformance* perf = new ECPerformance;
  perf->Ref();
  perf->SetVersion(kVersions[data[0] & 3]);
  ECPerformance* previous = ECPerformance::SetActivePerformance(perf);
  {
    CMemFile file(const_cast<BYTE*>(data + 1), (UINT)(size - 1));
    // A buffer of the input's size, up to the archive's own: the input comes
    // in one piece, as with the archive's buffer, without 4 KB filled anew
    // for each small input.
    CArchive ar(&file, CArchive::load, (int)std::min<size_t>(size - 1, 4096));
    if (reader == 0)
      ReadDocument(ar, perf);
    else if (reader == 1)
      ReadObject(ar);
    else
      ReadKind(ar, reader - 2);
  }
  ECPerformance::SetActivePerformance(previous);
  DismantleTree(perf);
  perf->Unref(1);
  // A conductor staff's layouts save their preference when it changed (the
  // first input that makes one): the profile holds the change until its
  // writer thread writes it, moments later. Written now, it is let go within
  // the input that made it (else the input looks like a leak to the fuzzer,
  // which then scans). With nothing to write this costs nothing.
  PfProfileFlush();
  return 0;
}

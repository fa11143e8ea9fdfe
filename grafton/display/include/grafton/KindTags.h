// Kind tags of the display kinds that the passes ask KindCast about: the
// tags are numbered so that a kind's range (its own tag to its last) holds
// exactly the tags of the kinds derived from it. A kind without a tag of its
// own answers with the tag of its nearest tagged base, which lies in the
// ranges of that base's bases only: KindCast<T> for a tagged T is a range
// test on the object's tag.
#pragma once

namespace dcsvkind {
enum : int {
  kBase = 1,
  kNotate,
  kChord,
  kNote,
  kGraceNote,
  kRest,  // last of Notate
  kSplit,
  kTempo,
  kLyric,
  kFlowControl,
  kDynamic,  // last of Split
  kText,
  kMeasure,
  kTuplet,
  kClef,
  kKey,
  kStaff,
  kConductorMeasure,
  kMirror,
  kChordSymbol,
  kBeam,
  kAccidental,
  kGroup,
  kDot,
  kConductorStaff,  // last of Base
};
}  // namespace dcsvkind

// In the class, after its DECLARE_ macro (it leaves the class in public access).
#define DCSV_KIND_TAG(class_name, first, last)                                         \
 public:                                                                               \
  typedef class_name KindTagClass;                                                     \
  static constexpr int kKindTagFirst = dcsvkind::first, kKindTagLast = dcsvkind::last; \
  int GetKindTag() const override { return kKindTagFirst; }

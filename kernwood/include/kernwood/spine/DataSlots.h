// The slot of the data array that holds a view code's record: view codes
// 0, 2, 5, 1, 3, 4 live in slots 0 to 5; anything else in slot 0. Shared by
// the array and the element's lookup, which is asked for a record millions
// of times while a score is notated.
#pragma once

namespace dataslots {

inline constexpr unsigned char kIndex[6] = {0, 3, 1, 4, 5, 2};

constexpr unsigned char ViewCodeToIndex(int viewCode) { return viewCode >= 0 && viewCode < 6 ? kIndex[viewCode] : 0; }

}  // namespace dataslots

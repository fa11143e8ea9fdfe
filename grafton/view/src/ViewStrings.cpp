// The texts of the editing tools: undo labels and the status format.
#include <iterator>

#include "platform/cstring.h"

namespace {

// clang-format off
const PfStringEntry kStrings[] = {
  {13330, "The tuplet spans more beats than are in the measure"},
  {13622, "%s - %s"},
  {14100, "Delete %s"},
  {14104, "Change Stem Direction"},
  {14106, "Consolidate Ties"},
  {14107, "Add Beam"},
  {14108, "Remove Beam"},
  {14112, "Edit Layout"},
  {14116, "Add %s"},
  {14123, "Add Slur"},
  {14125, "Add Tie"},
  {14126, "Add Transposition"},
  {14127, "Add Tuplet"},
  {14128, "Add Glissando"},
};
// clang-format on

struct ViewStrings {
  ViewStrings() { RegisterStringTable("grafton-view", kStrings, std::size(kStrings)); }
  ~ViewStrings() { UnregisterStringTable("grafton-view"); }
} s_viewStrings;

}  // namespace

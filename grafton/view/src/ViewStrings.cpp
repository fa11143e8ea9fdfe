// The texts of the editing tools: undo labels and the status format.
#include <iterator>

#include "platform/cstring.h"

namespace {

// clang-format off
const PfStringEntry kStrings[] = {
  {13622, "%s - %s"},
  {14100, "Delete %s"},
  {14116, "Add %s"},
};
// clang-format on

struct ViewStrings {
  ViewStrings() { RegisterStringTable("grafton-view", kStrings, std::size(kStrings)); }
  ~ViewStrings() { UnregisterStringTable("grafton-view"); }
} s_viewStrings;

}  // namespace

// The automatic notation's texts in the library's string table.
#include <iterator>

#include "platform/cstring.h"

namespace {

// clang-format off
const PfStringEntry kStrings[] = {
  {14096, "Notating file..."},
};
// clang-format on

struct AutonoteStrings {
  AutonoteStrings() { RegisterStringTable("grafton-autonote", kStrings, std::size(kStrings)); }
  ~AutonoteStrings() { UnregisterStringTable("grafton-autonote"); }
} s_autonoteStrings;

}  // namespace

// The library's string table, registered when the library is loaded.
#include <iterator>

#include "grafton/GraftonStrings.h"
#include "platform/cstring.h"

namespace {

// clang-format off
const PfStringEntry kStrings[] = {
  {IDS_TOO_MANY_TRACKS, "This file contains more tracks than the current page settings can display.\nTry a smaller font or a different page size."},
  {IDS_PAGINATING, "Paginating..."},
  {IDS_TRACKS_HIDDEN, "Unable to display all of the requested tracks on the page.  Switch to Track Mode to view all tracks\n"},
};
// clang-format on

struct StringTableRegistration {
  StringTableRegistration() { RegisterStringTable("grafton", kStrings, std::size(kStrings)); }
  ~StringTableRegistration() { UnregisterStringTable("grafton"); }
};

const StringTableRegistration s_registration;

}  // namespace

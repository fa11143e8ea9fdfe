// Placeholder registration of the list and tree views (filled in below).
#include "ctl_internal.h"
namespace pfctl {
void RegisterTreeListClasses() {}
}  // namespace pfctl

// The main program's side of the link between a running copy and a second
// start (platform/instance_link.h): the running copy takes only the lines
// that ask what a second start may ask (MCCheckHandedOverLine).
#pragma once

#include "platform/instance_link.h"

class MCInstanceLink : public PfInstanceLink {
 public:
  // Listens as PfInstanceLink does, refusing lines that MCCheckHandedOverLine refuses.
  BOOL Listen(const char* title, HWND target, UINT message);
};

// ANFragment: the notation of a stand-alone fragment held by a group (a
// palette button, a drawing in a rectangle). Every measure below the group
// runs the measure passes in their order with the group as staff parent,
// its first staff and the meter in force (4/4 when the group holds none).
// Install hands Notate to the drawing action that draws such fragments.
#pragma once

#include "grafton/ANBase.h"

class ANFragment : public ANBase {
 public:
  static void Notate(ECBase* group);
  static void Install();
};

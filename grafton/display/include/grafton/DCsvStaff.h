// Display data of a staff.
//
// Stand-in until the view actions land: only the class-wide colour of staff
// lines, ruler ticks and staff items without a colour of their own, which the
// paginator sets from the layout, and the verse count the lyric lines read
// (no staff carries this stand-in, so they count one verse).
#pragma once

#include "platform/types.h"

class DCsvStaff {
 public:
  static COLORREF s_staffColor;
  unsigned char GetNumberOfVerses() const { return 1; }
};

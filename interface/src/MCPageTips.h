// Tool tips of the child controls of pages, forms and bars: the control
// under the mouse names a string whose part after the first newline (or the
// whole string) is the tip, when it is at most 79 characters long.
#pragma once

#include "platform/framework.h"

namespace mcpagetips {

// The id of the visible child under a client point, filling the tool record;
// -1 when there is none.
INT_PTR HitTest(const CWnd* owner, CPoint point, TOOLINFO* info);
// Answers a tool-tip text request for a tool named by its window.
BOOL NeedText(NMHDR* hdr, LRESULT* result);

}  // namespace mcpagetips

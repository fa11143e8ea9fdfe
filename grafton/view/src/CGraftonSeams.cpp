// What the score view installs in the libraries below it when its library is
// loaded: the notation controller's request to redraw the view's margin.
#include "grafton/CAutoNote.h"
#include "grafton/CGrafton.h"

namespace {

void UpdateViewMargin(CGrafton* view) { view->SetUpdateMargin(1); }

const bool s_viewSeamsInstalled = (CAutoNote::s_pfnUpdateMargin = &UpdateViewMargin, true);

}  // namespace

// kernwood's tree picture, in a file of its own: its helpers and those of
// the conductor tests share names that clash when both are seen at once.
#include "structure_support.h"

std::string TreePicture(ECPerformance* performance) { return structure::Picture(performance).text; }

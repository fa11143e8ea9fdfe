// kernwood's tree picture as text, for the renotate tests.
#include "structure_support.h"

std::string TreePicture(ECPerformance* performance) { return structure::Picture(performance).text; }
